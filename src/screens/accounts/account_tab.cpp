/*
 * Runs a tab that switches between a list page and a detail page. The list page is put together
 * with listColumn(), toolRow() and closeTools(), then start() shows it and begins the first load.
 * readList() replaces the shared record set and redraws; showRows() passes it to the table only
 * when something changed. Work that may delete the widget it was called from is queued.
 */
#include "screens/accounts/account_tab.h"

#include "kit/columns.h"
#include "kit/kit_layout.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The records start as an empty set, not null, so a draw before the first reply has something to
// read.
AccountTab::AccountTab(DesktopApi *api, bool canManage, const QString &name, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_canManage(canManage), m_records(std::make_shared<const Records>())
{
    setObjectName(name);
    m_page = KitLayout::stack(this);
    m_listPage = new QWidget;
}

AccountTab::~AccountTab() = default;

QVBoxLayout *AccountTab::listColumn(const QString &barName)
{
    QVBoxLayout *list = KitLayout::stack(m_listPage);
    m_messageBar = messageBar(std::nullopt);
    if (!barName.isEmpty())
        m_messageBar->setObjectName(barName);
    list->addWidget(m_messageBar);
    return list;
}

QHBoxLayout *AccountTab::toolRow(const QString &hint, const QString &name)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_search = tf({.hint = hint});
    m_search->setObjectName(name);
    connect(m_search, &TextField::textChanged, this, [this] { redrawList(); });
    row->addWidget(m_search, 1);
    return row;
}

// Call it once the tab's own controls are in the row, so that refresh stands last.
void AccountTab::closeTools(QVBoxLayout *list, QHBoxLayout *row)
{
    row->addWidget(refreshBtn([this] { spawn(this, _load()); }, QString()));
    list->addLayout(row);
}

void AccountTab::start()
{
    m_page->addWidget(m_listPage);
    redraw();
    spawn(this, _load());
}

// The path and query are taken by value because the coroutine outlives the caller's arguments
// while it waits.
QCoro::Task<void> AccountTab::readList(ApiPath path, Query query)
{
    // If load B starts while A waits, A's reply is dropped at the ticket check, leaving the
    // records, message and loading flag to B.
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    redraw();
    std::optional<QString> failure;
    json::object reply;
    const bool ok = co_await attempt(this, [this, &reply, path, query]() -> QCoro::Task<void> {
        reply = co_await call(QStringLiteral("GET"), path, query);
    }, [&failure](const QString &text) { failure = text; });
    // Overlapping loads: the newest started is the one shown.
    if (!m_loads.isNewest(ticket))
        co_return;
    // After a failure the earlier records stay.
    if (ok) {
        m_records = std::make_shared<const Records>(rows(std::move(reply)));
        index();
    } else {
        m_message = failure;
    }
    m_loading = false;
    redraw();
}

void AccountTab::turnPage(bool detail)
{
    // The detail page is rebuilt on every turn. deleteLater lets a click handler inside the old
    // page finish first.
    if (m_detailPage) {
        m_detailPage->hide();
        m_detailPage->deleteLater();
        m_detailPage = nullptr;
    }
    if (!detail) {
        m_listPage->show();
        return;
    }
    m_listPage->hide();
    m_detailPage = _detailView();
    m_page->addWidget(m_detailPage);
}

void AccountTab::redrawSoon()
{
    QMetaObject::invokeMethod(this, [this] { redraw(); }, Qt::QueuedConnection);
}

void AccountTab::showNote(const QString &text)
{
    // Cleared because the table goes with the contents; showRows() then makes a new one.
    m_table = nullptr;
    dropContents(m_content);
    QLabel *note = center(text);
    note->setObjectName(QStringLiteral("emptyText"));
    m_content->addWidget(note);
}

void AccountTab::showRows(std::vector<int> shown, const std::function<RecordsTable *()> &make)
{
    if (!m_table) {
        dropContents(m_content);
        m_table = make();
        m_content->addWidget(m_table);
        m_tableOf.reset();
    }
    // Compares the set's pointer, not its contents: a search matching the same rows leaves the
    // table alone, while a reload always refills it.
    if (m_tableOf == m_records && shown == m_tableRows)
        return;
    m_tableOf = m_records;
    m_tableRows = shown;
    m_table->setRows(m_records, std::move(shown));
}

std::function<void(int)> AccountTab::tapOpens(std::function<void(const json::object &)> open)
{
    return [this, open = std::move(open)](int row) {
        if (!m_table || row < 0 || row >= m_table->model()->rowCount())
            return;
        // A copy, since the table may be refilled or gone by the time the queued call runs.
        const json::object record = m_table->recordsModel()->record(row);
        QMetaObject::invokeMethod(this, [open, record] { open(record); }, Qt::QueuedConnection);
    };
}
