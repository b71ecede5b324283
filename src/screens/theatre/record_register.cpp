/*
 * Swaps a register's page between its list and the detail of one record, and picks the days of its
 * range. m_selected tells which is up: openDetail() sets it before the detail is made, and
 * closeDetail() clears it.
 */
#include "screens/theatre/record_register.h"

#include "kit/columns.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/theatre/detail_hooks.h"
#include "screens/theatre/record_detail.h"

#include <QDate>
#include <QVBoxLayout>

RecordRegister::RecordRegister(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    m_page = scrollingPage(this);
}

void RecordRegister::openDetail(const json::object &record, const QString &name, const MakeDetail &make)
{
    m_selected = record;
    // _load is virtual, so the hook runs the derived register's own load.
    const DetailHooks hooks = detailHooks(this, &RecordRegister::closeDetail, &RecordRegister::_load);
    RecordDetail *detail = make(hooks.back, hooks.changed);
    detail->setObjectName(name);
    m_body = swapView(m_page, m_body, detail, 1);
}

void RecordRegister::closeDetail()
{
    // Cleared first, since PhysioScreen's rebuild() returns early while a record is selected.
    m_selected.reset();
    rebuild();
}

QCoro::Task<bool> RecordRegister::pickRangeDay(bool from)
{
    // An empty or unreadable day is invalid, and the picker then starts from today.
    const QDate current = QDate::fromString(from ? m_from : m_to, Qt::ISODate);
    auto picking = guarded(this, pickDay(this, current.isValid() ? current : QDate::currentDate(),
                                         DayRange{QDate(2020, 1, 1), QDate::currentDate().addDays(365)}));
    const std::optional<QDate> day = co_await std::move(picking);
    if (!day)
        co_return false;
    (from ? m_from : m_to) = day->toString(Qt::ISODate);
    co_return true;
}
