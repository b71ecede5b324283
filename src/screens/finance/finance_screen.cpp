// The finance screen's frame: start, the message line, the tab row, the export bar and the group
// accounts tab. Each tab's content is in a source of its own.
#include "screens/finance/finance_screen.h"

#include "core/api/desktop_api.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/plain_text.h"
#include "kit/web_ui.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Holds the seven tab pages in one column and shows one at a time. The constructor builds the
// shift page and draws, then _init() asks for the sites, keeps the first site's id and starts the
// shift load. selectTab() swaps a placeholder for the real page at its first showing, redraws, and
// starts the loads that belong to the tab. List loads pass through loadList(), which redraws their
// tab when they start and end. The accounts panel comes from one link shared by the whole program,
// which must be set before that tab is selected or the tab stays empty.
AccountsPanelLink &panelLink()
{
    // Made on the first call, so a setter running during static start-up in another source still
    // finds it constructed.
    static AccountsPanelLink link;
    return link;
}

// Calls back when the watched field is clicked with the left button (after the click's event).
class DateClick : public QObject
{
public:
    // The watched widget becomes the parent, so the filter goes when it goes and the caller need
    // not keep the pointer.
    DateClick(QWidget *watched, std::function<void()> onClick) : QObject(watched), m_onClick(std::move(onClick))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The zero timer puts the callback behind the current event, so the field finishes its own
        // release handling first. With `this` as context, a pending call is dropped if the filter
        // is destroyed.
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            QTimer::singleShot(0, this, [this] { m_onClick(); });
        // False lets the event go on to the field.
        return false;
    }

private:
    std::function<void()> m_onClick;
};

// The callback is taken by value because the coroutine is still using it after the wait, when the
// caller's copy may be gone. It may be empty.
QCoro::Task<void> pickAndTell(QWidget *screen, TextField *field, std::function<void()> onPicked)
{
    const bool picked = co_await pickDateInto(screen, field);
    if (picked && onPicked)
        onPicked();
}

} // namespace

void setAccountsPanelLink(AccountsPanelLink link) { panelLink() = std::move(link); }
const AccountsPanelLink &accountsPanelLink() { return panelLink(); }

const QStringList &FinanceScreen::tabLabels()
{
    // The order must match the Tab enum, as m_tab indexes this list directly: AccountsTab is 5 and
    // finds "Group Accounts".
    static const QStringList labels = {QStringLiteral("Cashier Shift"),  QStringLiteral("Daily Cashbook"),
                                       QStringLiteral("Other Income"),   QStringLiteral("Refund Ledger"),
                                       QStringLiteral("Invoice Search"), QStringLiteral("Group Accounts"),
                                       QStringLiteral("Sales Report")};
    return labels;
}

// Only the shift page is built here. The other places get hidden placeholders, so no entry of
// m_pages is null by the time redraw() walks them.
FinanceScreen::FinanceScreen(DesktopApi *api, QString role, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(std::move(role))
{
    setObjectName(QStringLiteral("financeScreen"));
    QVBoxLayout *page = scrollingPage(this);
    m_messageBar = messageBar(std::nullopt);
    m_messageBar->setObjectName(QStringLiteral("financeMessage"));
    page->addWidget(m_messageBar);
    m_tabs = webTabs(tabLabels(), m_tab, [this](int index) { selectTab(index); });
    m_tabs->setObjectName(QStringLiteral("financeTabs"));
    page->addWidget(m_tabs);
    m_exportSlot = new QVBoxLayout;
    m_exportSlot->setContentsMargins(0, 0, 0, 0);
    page->addLayout(m_exportSlot);
    for (QWidget *&slot : m_pages)
        slot = nullptr;
    auto *pages = new QVBoxLayout;
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(0);
    page->addLayout(pages);
    page->addStretch(1);
    // The tabs' pages are made when first shown, so their date defaults are taken then.
    m_pages[ShiftTab] = buildShiftTab();
    for (int i = 0; i < int(m_pages.size()); ++i) {
        if (!m_pages[size_t(i)]) {
            auto *placeholder = new QWidget;
            // This name is the mark by which selectTab() and redrawTab() know a page that is not
            // built yet, so a real page must not carry it.
            placeholder->setObjectName(QStringLiteral("unbuiltTab"));
            placeholder->hide();
            m_pages[size_t(i)] = placeholder;
        }
        pages->addWidget(m_pages[size_t(i)]);
    }
    redraw();
    spawn(this, _init());
}

FinanceScreen::~FinanceScreen() = default;

QCoro::Task<void> FinanceScreen::_init()
{
    Outcome<json::object> got = co_await outcome(this, api()->listSites());
    if (got.value) {
        const Records sites = rows(*got.value);
        // An empty list, or a first site without an id, leaves m_siteId unset and shows no
        // message.
        if (!sites.empty() && J(sites.front())["id"].has())
            m_siteId = J(sites.front())["id"].str();
    } else {
        setMessage(attemptMessage(got.failure));
    }
    redraw();
    // The accounts tab may have been opened while the sites were still on their way. Its panel was
    // then made without a site id and gets it here.
    if (m_accountsPanel && accountsPanelLink().setSiteId)
        accountsPanelLink().setSiteId(m_accountsPanel, m_siteId);
    // Started whether or not the sites came, but after m_siteId is settled.
    spawn(this, _loadShift());
}

std::function<void(const QString &)> FinanceScreen::toMessage()
{
    return [this](const QString &text) { setMessage(text); };
}

void FinanceScreen::setMessage(const QString &text)
{
    // Kept as well as shown, because redraw() sets the bar from m_message again.
    m_message = text;
    m_messageBar->setMessage(m_message);
}

QCoro::Task<bool> FinanceScreen::_run(Action action, QString successText, WriteCheck check)
{
    co_return co_await run(std::move(action), std::move(successText), std::move(check));
}

// The list is held by reference across the wait, so it must outlive the load; pass a member of the
// screen, not a local.
QCoro::Task<void> FinanceScreen::loadList(FinanceList &list, int tab, QCoro::Task<json::object> request, OnFailure onFailure,
                                          ReadList read)
{
    // Taken before the wait. If a second load starts meanwhile, the first one's late reply is no
    // longer the newest and leaves the list still loading for the second.
    const LoadTicket::Ticket ticket = list.loads.take();
    list.loading = true;
    // Set at the start, not at the reply, so coming back to the tab during the first request does
    // not begin another.
    list.loaded = true;
    redrawTab(tab);
    Outcome<json::object> got = co_await outcome(this, std::move(request));
    // Only the newest load's reply applies, and only it ends the loading.
    if (!list.loads.isNewest(ticket))
        co_return;
    if (got.value) {
        list.take(read ? read(std::move(*got.value)) : rows(std::move(*got.value)));
    } else {
        setMessage(attemptMessage(got.failure));
        if (onFailure == OnFailure::Clear)
            list.clear();
    }
    list.loading = false;
    redrawTab(tab);
}

void FinanceScreen::selectTab(int index)
{
    if (index < 0 || index >= int(m_pages.size()))
        return;
    // Remembered because leaving the accounts tab has to be noticed after m_tab has changed.
    const int before = m_tab;
    m_tab = index;
    if (m_pages[size_t(index)]->objectName() == QLatin1String("unbuiltTab")) {
        QWidget *old = m_pages[size_t(index)];
        QWidget *built = nullptr;
        switch (index) {
        case CashbookTab: built = buildCashbookTab(); break;
        case OtherIncomeTab: built = buildOtherIncomeTab(); break;
        case RefundsTab: built = buildRefundsTab(); break;
        case SearchTab: built = buildSearchTab(); break;
        case AccountsTab: built = buildAccountsTab(); break;
        case SalesTab: built = buildSalesTab(); break;
        default: break;
        }
        if (built) {
            delete old->parentWidget()->layout()->replaceWidget(old, built); // the placeholder's item is ours to free
            // Out of the layout, the placeholder is still a child of the same parent, so it would
            // stay until the screen closes.
            old->deleteLater();
            m_pages[size_t(index)] = built;
        }
    }
    // Leaving drops the panel, so each visit makes a new one with the site id known by then.
    if (before == AccountsTab && index != AccountsTab)
        showAccountsPanel(false);
    // Must follow the building above, which creates the slot the panel goes into.
    if (index == AccountsTab)
        showAccountsPanel(true);
    redraw();
    // Unlike the cashbook and other income, requests load again at each selection, the ledger only
    // while its view is the one showing.
    if (index == RefundsTab) {
        spawn(this, _loadRequests());
        if (m_refundsView == 1)
            spawn(this, _loadLedger());
    }
    // Tested again inside the timer, because a load may begin before it fires; two quick
    // selections queue two timers.
    if (index == CashbookTab && !m_cb.loaded) {
        // The first showing loads the period once, right after the page is drawn.
        QTimer::singleShot(0, this, [this] {
            if (!m_cb.loaded)
                spawn(this, _loadCb());
        });
    }
    if (index == OtherIncomeTab && !m_oi.loaded) {
        QTimer::singleShot(0, this, [this] {
            if (!m_oi.loaded)
                spawn(this, _loadOi());
        });
    }
}

void FinanceScreen::redraw()
{
    m_messageBar->setMessage(m_message);
    m_tabs->setSelected(m_tab);
    clear(m_exportSlot);
    // The accounts tab has no export bar, and exportRows() has no case for it.
    if (m_tab != AccountsTab)
        m_exportSlot->addWidget(exportBar());
    for (int i = 0; i < int(m_pages.size()); ++i)
        m_pages[size_t(i)]->setVisible(i == m_tab);
    redrawTab(m_tab);
}

void FinanceScreen::redrawTab(int index)
{
    // A placeholder has none of the widgets a redraw would fill.
    if (m_pages[size_t(index)]->objectName() == QLatin1String("unbuiltTab"))
        return;
    switch (index) {
    case ShiftTab: redrawShift(); break;
    case CashbookTab: redrawCashbook(); break;
    case OtherIncomeTab: redrawOtherIncome(); break;
    case RefundsTab: redrawRefunds(); break;
    case SearchTab: redrawSearch(); break;
    case SalesTab: redrawSales(); break;
    default: break;
    }
}

void FinanceScreen::clear(QVBoxLayout *layout)
{
    if (!layout)
        return;
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop, so the widget is hidden now to keep it from
            // showing beside its replacement. Waiting also matters when the redraw comes from a
            // click on a button in this very layout.
            w->hide();
            w->deleteLater();
        } else if (auto *inner = qobject_cast<QVBoxLayout *>(item->layout())) {
            clear(inner);
            delete inner;
            // A nested layout is its own layout item, so it is already deleted here and must not
            // reach the delete at the end of the loop.
            continue;
        } else if (QLayout *other = item->layout()) {
            while (QLayoutItem *child = other->takeAt(0)) {
                if (QWidget *w = child->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete child;
            }
            delete other;
            continue;
        }
        delete item;
    }
}

TextField *FinanceScreen::dateField(int width, std::function<void()> onPicked)
{
    auto *field = new TextField(1);
    // No typing, so the text can only come from the picker or from code.
    field->setReadOnly(true);
    field->setHint(QStringLiteral("Pick a date"));
    // Zero or less leaves the width to the layout.
    if (width > 0)
        field->setFixedWidth(width);
    QAction *pick = field->lineEdit()->addAction(KitIcons::icon(Icon::Calendar, KitColors::grey), QLineEdit::TrailingPosition);
    pick->setObjectName(QStringLiteral("pickDate"));
    pick->setToolTip(QStringLiteral("Pick a date"));
    auto open = [this, field, onPicked] { spawn(this, pickAndTell(this, field, onPicked)); };
    connect(pick, &QAction::triggered, field, open);
    new DateClick(field->lineEdit(), open);
    return field;
}

QWidget *FinanceScreen::captioned(const QString &caption, QWidget *field)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(kitText(caption, TextRole::Note));
    column->addWidget(field);
    return box;
}

// ---- Export ----------------------------------------------------------------------------------------

QWidget *FinanceScreen::exportBar()
{
    // The label is fixed when the bar is made, while the rows are read through the callback when
    // it runs, so data loaded after the last redraw is included.
    const QString label = tabLabels().at(m_tab);
    return exportButtons(QStringLiteral("Finance - ") + label, QStringLiteral("Finance — ") + label,
                         [this] { return exportRows(); });
}

Rows FinanceScreen::exportRows() const
{
    Rows out;
    auto append = [&out](const Rows &more) { out.append(more); };
    switch (m_tab) {
    case ShiftTab: {
        append(autoRows(m_recentShifts));
        // An empty row parts the two blocks.
        out.append(QStringList());
        append(autoRows(m_shiftTx));
        break;
    }
    case CashbookTab: {
        if (!m_cbReply)
            break;
        const J reply(*m_cbReply);
        out.append(QStringList{QStringLiteral("Daily Cashbook")});
        // The totals come from "summary" when that is an object, otherwise from "totals", and are
        // written as a block of one record.
        const json::object &totals = reply["summary"].isObject() ? reply["summary"].object() : reply["totals"].object();
        append(autoRows(Records{totals}));
        out.append(QStringList());
        append(autoRows(m_cb.records()));
        break;
    }
    case OtherIncomeTab: append(autoRows(m_oi.records())); break;
    // Follows the view on show, 0 being the requests. It takes the loaded records, not just those
    // that pass the filters.
    case RefundsTab: append(autoRows((m_refundsView == 0 ? m_reqs : m_ledger).records())); break;
    case SearchTab: append(autoRows(m_search.records())); break;
    case SalesTab: {
        if (!m_srReport)
            break;
        const J report(*m_srReport);
        append(autoRows(Records{report["summary"].object()}));
        out.append(QStringList());
        append(autoRows(jl(report["rows"].value())));
        break;
    }
    default: break;
    }
    return out;
}

// ---- Group accounts --------------------------------------------------------------------------------

QWidget *FinanceScreen::buildAccountsTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("accountsTab"));
    m_accountsSlot = new QVBoxLayout(tab);
    m_accountsSlot->setContentsMargins(0, 0, 0, 0);
    return tab;
}

void FinanceScreen::showAccountsPanel(bool shown)
{
    if (!m_accountsSlot)
        return;
    if (!shown) {
        clear(m_accountsSlot);
        // Nulled at once: the old panel lives until the event loop deletes it, and a quick return
        // to the tab would otherwise find it and make no new one.
        m_accountsPanel = nullptr;
        return;
    }
    if (m_accountsPanel)
        return;
    const AccountsPanelLink &link = accountsPanelLink();
    if (link.make) {
        // m_siteId may still be unset here; _init() passes it on later.
        m_accountsPanel = link.make(api(), m_role, m_siteId);
        if (m_accountsPanel)
            m_accountsSlot->addWidget(m_accountsPanel);
    }
}
