/*
 * Gives the tabs their shared way to the server and to the page's message line. Reads and writes
 * both go out through the page's _call(); a write also takes the tab's hold and runs inside the
 * page's _run(). Because page and tab can be deleted while a request is open, awaits are wrapped
 * in guarded() or outcome() and the page is held by QPointer.
 */
#include "screens/theatre/specialty_tab.h"

#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/theatre/theatre_format.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SpecialtyTab::SpecialtyTab(SpecialtyScreen *page, json::object patient, bool canWrite, QWidget *parent)
    : QWidget(parent), m_page(page), m_patient(std::move(patient)), m_pid(jtext(jf(m_patient, "id"))), m_canWrite(canWrite)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

QCoro::Task<json::object> SpecialtyTab::call(QString method, ApiPath path, std::optional<json::value> body, Query query)
{
    auto sending = guarded(this, m_page->_call(std::move(method), std::move(path), std::move(body), std::move(query)));
    co_return co_await std::move(sending);
}

QCoro::Task<bool> SpecialtyTab::write(Action action, QString success)
{
    std::optional<BusyGuard::Hold> hold = m_writes.tryHold();
    if (!hold || !m_page)
        co_return false;
    writingChanged();
    auto running = guarded(this, m_page->_run(std::move(action), std::move(success)));
    const bool done = co_await std::move(running);
    // Released before the second writingChanged(), so that the redraw finds writing() false and
    // draws its buttons as usable again.
    hold.reset();
    writingChanged();
    co_return done;
}

QCoro::Task<std::optional<json::object>> SpecialtyTab::readRecord(ApiPath path)
{
    auto got = outcome(this, call(QStringLiteral("GET"), std::move(path)));
    Outcome<json::object> reply = co_await std::move(got);
    co_return std::move(reply.value);
}

QCoro::Task<bool> SpecialtyTab::postAndLoad(ApiPath path, std::optional<json::value> body, QString success)
{
    // The reload is part of the action: the tab has its new data before the page reports success,
    // and the hold lasts until then. A failed POST throws past the reload.
    const QPointer<SpecialtyTab> self(this);
    auto writing = write(
        [self, path, body]() -> QCoro::Task<void> {
            co_await self->call(QStringLiteral("POST"), path, body);
            co_await self->_load();
        },
        std::move(success));
    co_return co_await std::move(writing);
}

QPushButton *SpecialtyTab::writeButton(const QString &label, std::function<void()> onPressed, bool primary, bool enabled)
{
    QPushButton *b = m_page->btn(label, std::move(onPressed), WebKit::BtnOptions{.primary = primary});
    // Set before the guard notes it: the guard gives this state back when a write ends.
    b->setEnabled(enabled);
    m_writes.add(b);
    return b;
}

// The new content must be complete when it arrives here, as it replaces the old card in one step.
void SpecialtyTab::setContent(QWidget *content)
{
    const KeepFocus keepFocus(this);
    m_content = swapView(m_layout, m_content, webCard(content, 16));
}
