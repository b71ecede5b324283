/*
 * Draws the administration view of insurers and group accounts and sends the edits made there to
 * the backend. The constructor puts up an empty frame, then _init() fetches the sites and starts
 * both list loads; a list that arrives replaces its member and redraw() rebuilds the tab bar and
 * the chosen view from the members. Writes go through run(), and when one reports success the
 * matching list is fetched again, so rows are not patched locally. The two forms serve adding and
 * editing alike, told apart by whether a record is passed in. Handlers whose work drops the
 * control that fired them are queued, and the account search field is moved between views instead
 * of being made anew.
 */
#include "screens/insurance/insurance_screen.h"
#include "screens/insurance/payer_forms.h"

#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using PayerForms::labelled;

// Filter value for "no site chosen". It is also the value of the dropdowns' first option, and the
// loads compare against it to leave the site out of the query, so it must not reach the backend as
// an id.
const QString kAll = QStringLiteral("all");

// Empty text becomes JSON null, so a cleared optional field is sent as null and not as an empty
// string.
json::value textOrNull(const QString &s) { return s.isEmpty() ? json::value(nullptr) : json::value(s.toStdString()); }

// The one place where a missing status is read as ACTIVE. The table's text and colour, the status
// toggle and the form's first choice all go through it, so they agree on such a record.
QString accountStatus(const json::object &a)
{
    const J s = J(a)["status"];
    return s.has() ? s.str() : QStringLiteral("ACTIVE");
}

} // namespace

namespace insurance {

// With the filter on all sites, 1 gives "1 provider across all sites"; with a site chosen, 3 gives
// "3 providers at " and the site's name. Zero takes the plural too.
QString providerCount(int count, const QString &filter, const QString &siteName)
{
    return QString::number(count) + QStringLiteral(" provider") + (count == 1 ? QString() : QStringLiteral("s"))
           + (filter == kAll ? QStringLiteral(" across all sites") : QStringLiteral(" at ") + siteName);
}

// ACTIVE goes to SUSPENDED and everything else goes to ACTIVE, so pressing the status of a CLOSED
// or OVERDUE account makes it ACTIVE. A record without a status counts as ACTIVE and is suspended.
QString nextAccountStatus(const json::object &account)
{
    return accountStatus(account) == QLatin1String("ACTIVE") ? QStringLiteral("SUSPENDED") : QStringLiteral("ACTIVE");
}

// Keeps the accounts whose name or owner contains the text, in their given order. The result holds
// copies, so it stays valid when the source list is replaced.
Records searchedAccounts(const Records &accounts, const QString &search)
{
    // An empty search passes every account. The text is not trimmed, so a single space is a real
    // search for a space.
    if (search.isEmpty())
        return accounts;
    // Both sides are lower-cased, which makes the match ignore case.
    const QString needle = search.toLower();
    Records out;
    for (const json::object &a : accounts)
        if (J(a)["name"].str().toLower().contains(needle) || J(a)["ownerName"].str().toLower().contains(needle))
            out.push_back(a);
    return out;
}

} // namespace insurance

// The order matters: redraw() uses the message bar, both slots and the search field, so they must
// exist before its first call. That first call shows the frame with empty lists, and _init() then
// fills it.
InsuranceScreen::InsuranceScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(QStringLiteral("insuranceScreen"));
    QVBoxLayout *page = scrollingPage(this);
    page->addWidget(webTitle(QStringLiteral("Insurance & Accounts"), QStringLiteral("Manage insurance providers and corporate billing accounts")));
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);
    m_tabSlot = PayerForms::slot(page);
    m_body = PayerForms::slot(page);
    page->addStretch(1);
    // Made once here and not in gaTab(), because the tab is rebuilt on every redraw while the
    // typed text has to survive.
    m_search = tf({.hint = QStringLiteral("Search accounts..."), .width = 240});
    m_search->setObjectName(QStringLiteral("accountSearch"));
    // Typing rebuilds the table alone. A full redraw() would also take the search field out of its
    // row at every key.
    connect(m_search, &TextField::textChanged, this, [this] { redrawAccountTable(); });
    redraw();
    spawn(this, _init());
}

InsuranceScreen::~InsuranceScreen() = default;

// The sites come first because the dropdowns and the Site columns turn ids into names through
// them. The two list loads start whether or not the sites arrived, and then run side by side.
QCoro::Task<void> InsuranceScreen::_init()
{
    Outcome<json::object> got = co_await outcome(this, api()->listSites());
    if (got.value) {
        m_sites = rows(*got.value);
        // The organisation is taken from the first site and sent when an insurer is created. With
        // no sites it keeps the value it had.
        if (!m_sites.empty())
            m_org = J(m_sites.front())["organizationId"].str();
    }
    redraw();
    spawn(this, _loadIns());
    spawn(this, _loadGa());
}

QString InsuranceScreen::_siteName(const QString &id) const { return siteNameIn(m_sites, id); }

// Switching tabs sends no request: both lists are already held in members, and redraw() builds the
// other view from them.
void InsuranceScreen::selectTab(int index)
{
    m_tab = index;
    redraw();
}

// ---- Loads -------------------------------------------------------------------------------------------

QCoro::Task<void> InsuranceScreen::_loadIns()
{
    // The ticket is taken before the first wait, so that a later call, for instance after a filter
    // change, makes this one outdated while its request is still under way.
    const LoadTicket::Ticket ticket = m_insLoads.take();
    Query query;
    // For all sites the parameter is left out altogether. Its name here is siteId, while the group
    // accounts request calls it site_id; the two are not interchangeable in this code.
    if (m_insFilter != kAll)
        query.add(QStringLiteral("siteId"), m_insFilter);
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/insurers"), query));
    // Only the newest load, for the filter now chosen, fills the list.
    if (!m_insLoads.isNewest(ticket))
        co_return;
    // A good load replaces the rows and clears an earlier message. A failed one sets the message
    // and keeps the rows already there; both end in a redraw.
    if (got.value) {
        m_insurers = rows(*got.value);
        m_message.reset();
    } else {
        m_message = failureText(got.failure);
    }
    redraw();
}

// Works like _loadIns() with its own ticket counter, so a reload of one list never outdates a
// reload of the other. An outdated or failed reply returns before the list or the view is touched.
QCoro::Task<void> InsuranceScreen::_loadGa()
{
    const LoadTicket::Ticket ticket = m_gaLoads.take();
    Query query;
    if (m_gaFilter != kAll)
        query.add(QStringLiteral("site_id"), m_gaFilter);
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/group-accounts"), query));
    if (!m_gaLoads.isNewest(ticket) || !got.value)
        co_return;
    m_accounts = rows(*got.value);
    redraw();
}

// An empty value stands for all sites. The redraw shows the new choice at once, without waiting
// for the load that follows.
void InsuranceScreen::setInsurerFilter(const QString &value)
{
    m_insFilter = value.isEmpty() ? kAll : value;
    redraw();
    spawn(this, _loadIns());
}

// The same steps as for insurers, but on the accounts' own filter, so each tab remembers its site
// separately.
void InsuranceScreen::setAccountFilter(const QString &value)
{
    m_gaFilter = value.isEmpty() ? kAll : value;
    redraw();
    spawn(this, _loadGa());
}

// ---- Drawing -----------------------------------------------------------------------------------------

void InsuranceScreen::redraw()
{
    // Taken before the account search leaves the old view: a list that lands while a search is
    // typed must not send the next keys elsewhere.
    const KeepFocus keepFocus(this);
    m_messageBar->setMessage(m_message);
    dropContents(m_tabSlot);
    // The second label carries the number of loaded accounts, which is why the bar is rebuilt with
    // each redraw. The callback is queued because selectTab() redraws and so drops this very bar,
    // which must first finish handling the click.
    m_tabs = webTabs({QStringLiteral("Insurance Providers"),
                      QStringLiteral("Group / Corporate Accounts (") + QString::number(m_accounts.size()) + QStringLiteral(")")},
                     m_tab, [this](int index) { QMetaObject::invokeMethod(this, [this, index] { selectTab(index); }, Qt::QueuedConnection); });
    m_tabSlot->addWidget(m_tabs);
    // The search field must leave the old tab before m_body is emptied, or it would go with that
    // tab. It stays hidden unless gaTab() takes it in again.
    m_search->setParent(this);
    m_search->hide();
    // This pointed into the tab about to be dropped. While it is null, as on the insurers tab,
    // redrawAccountTable() does nothing.
    m_accountTable = nullptr;
    dropContents(m_body);
    // Index 1 is the accounts tab; any other index shows the insurers.
    swapView(m_body, nullptr, m_tab == 1 ? gaTab() : insTab()); // shown at once, so the search typed in has its focus back
}

// Builds the tab from the members alone: filter and add button, then the count, then either the
// empty text or the table.
QWidget *InsuranceScreen::insTab()
{
    QWidget *tab = column(8);
    QVBoxLayout *c = columnOf(tab);
    auto *row = new QHBoxLayout;
    const Options options = PayerForms::siteOptions(kAll, QStringLiteral("All Sites (org-wide)"), m_sites);
    // setInsurerFilter() redraws and drops this dropdown, so the call is queued until the
    // dropdown's own signal has returned. The choice is captured by value because the argument is
    // gone by then.
    QComboBox *filter = dd(m_insFilter, options, [this](std::optional<QString> v) {
        const QString chosen = v.value_or(kAll);
        QMetaObject::invokeMethod(this, [this, chosen] { setInsurerFilter(chosen); }, Qt::QueuedConnection);
    });
    filter->setObjectName(QStringLiteral("insurerSiteFilter"));
    filter->setFixedWidth(260);
    QLabel *caption = kitText(QStringLiteral("Filter by Site:  "), TextRole::Value);
    // Ties the caption to the dropdown, so assistive tools can announce it as the dropdown's
    // label.
    caption->setBuddy(filter);
    row->addWidget(caption);
    row->addWidget(filter);
    row->addStretch(1);
    QPushButton *add = btn(QStringLiteral("Add Insurer"), [this] { spawn(this, _insForm(std::nullopt)); },
                           {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    add->setObjectName(QStringLiteral("addInsurer"));
    row->addWidget(add);
    c->addLayout(row);
    c->addWidget(heading(QStringLiteral("Registered Insurers")));
    QLabel *count = kitText(insurance::providerCount(int(m_insurers.size()), m_insFilter, _siteName(m_insFilter)), TextRole::Hint);
    count->setObjectName(QStringLiteral("providerCount"));
    c->addWidget(count);
    // The early return comes after the filter row is placed, so a site without insurers still
    // leaves the filter and the add button in reach.
    if (m_insurers.empty()) {
        QLabel *none = center(QStringLiteral("No insurers registered yet") + (m_insFilter == kAll ? QString() : QStringLiteral(" for this site"))
                              + QStringLiteral("."));
        none->setObjectName(QStringLiteral("emptyText"));
        c->addWidget(none);
        return tab;
    }
    // The column functions run after this method has returned, so they hold their own copy of the
    // sites and not a reference to a local.
    const Records sites = m_sites;
    // Tests for false and not for the lack of true, so a record without isActive shows as Active.
    // _toggleInsurer() uses the same test, which keeps the label and the action in step.
    auto inactive = [](const json::object &r) { return J(r)["isActive"].isFalse(); };
    QList<Column> columns = {
        {.header = QStringLiteral("Name"), .flex = 3, .text = [](const json::object &r) { return J(r)["name"].str(); }, .bold = true},
        {.header = QStringLiteral("Site"), .flex = 2,
         .text = [sites](const json::object &r) { return J(r)["siteId"].has() ? siteNameIn(sites, J(r)["siteId"].str()) : QStringLiteral("All Sites"); },
         .color = [](const json::object &r) { return J(r)["siteId"].has() ? std::nullopt : std::optional<QColor>(KitColors::grey); }},
        {.header = QStringLiteral("Email"), .flex = 3,
         .text = [](const json::object &r) { return J(r)["contactEmail"].has() ? J(r)["contactEmail"].str() : QStringLiteral("—"); }},
        {.header = QStringLiteral("Phone"), .flex = 2,
         .text = [](const json::object &r) { return J(r)["contactPhone"].has() ? J(r)["contactPhone"].str() : QStringLiteral("—"); }},
        {.header = QStringLiteral("Status"), .flex = 2,
         .text = [inactive](const json::object &r) { return inactive(r) ? QStringLiteral("Inactive") : QStringLiteral("Active"); },
         .color = [inactive](const json::object &r) { return std::optional<QColor>(inactive(r) ? KitColors::red : KitColors::moneyPaid); },
         .kind = CellKind::Button, .onPress = [this](int, const json::object &r) { spawn(this, _toggleInsurer(r)); }},
        {.header = QStringLiteral("Actions"), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Edit"); },
         .kind = CellKind::Button, .onPress = [this](int, const json::object &r) { spawn(this, _insForm(r)); }},
        {.header = QString(), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Delete"); },
         .color = [](const json::object &) { return std::optional<QColor>(KitColors::red); },
         .kind = CellKind::Button, .onPress = [this](int, const json::object &r) { spawn(this, _deleteInsurer(r)); }},
    };
    // Pressing a cell hands the row's record to the coroutine by value, so the work goes on with
    // its own copy even when a reload replaces m_insurers meanwhile.
    RecordsTable *view = table(columns, m_insurers);
    view->setObjectName(QStringLiteral("insurersTable"));
    c->addWidget(view);
    return tab;
}

// Places the filter, the shared search field and a slot for the table. The table has a slot of its
// own so that typing can refresh it without rebuilding this row.
QWidget *InsuranceScreen::gaTab()
{
    QWidget *tab = column(12);
    QVBoxLayout *c = columnOf(tab);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    const Options options = PayerForms::siteOptions(kAll, QStringLiteral("All Sites (org-wide)"), m_sites);
    // Queued for the same reason as the insurers' filter: the handler drops the dropdown that is
    // still sending its signal.
    QComboBox *filter = dd(m_gaFilter, options, [this](std::optional<QString> v) {
        const QString chosen = v.value_or(kAll);
        QMetaObject::invokeMethod(this, [this, chosen] { setAccountFilter(chosen); }, Qt::QueuedConnection);
    });
    filter->setObjectName(QStringLiteral("accountSiteFilter"));
    filter->setFixedWidth(240);
    row->addWidget(filter);
    row->addWidget(m_search);
    // redraw() hid the field when it took it out of the old view, so it has to be shown again
    // here.
    m_search->show();
    row->addStretch(1);
    QPushButton *add = btn(QStringLiteral("Add Account"), [this] { spawn(this, _gaForm(std::nullopt)); },
                           {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    add->setObjectName(QStringLiteral("addAccount"));
    row->addWidget(add);
    c->addLayout(row);
    // The slot must be set before the next call, which returns at once when it is null.
    m_accountTable = PayerForms::slot(c);
    redrawAccountTable();
    return tab;
}

// Called from gaTab() and at each change of the search text. It filters the accounts already
// loaded and sends no request.
void InsuranceScreen::redrawAccountTable()
{
    if (!m_accountTable)
        return;
    dropContents(m_accountTable);
    const Records shown = insurance::searchedAccounts(m_accounts, m_search->text());
    // The empty text appears when no accounts are loaded at all. If accounts exist but the search
    // matches none, the table is drawn with its headers and no rows.
    if (shown.empty() && m_accounts.empty()) {
        QLabel *none = center(QStringLiteral("No group accounts found") + (m_gaFilter == kAll ? QString() : QStringLiteral(" for this site"))
                              + QStringLiteral("."));
        none->setObjectName(QStringLiteral("emptyText"));
        m_accountTable->addWidget(none);
        return;
    }
    const Records sites = m_sites;
    auto active = [](const json::object &r) { return accountStatus(r) == QLatin1String("ACTIVE"); };
    QList<Column> columns = {
        {.header = QStringLiteral("Account Name"), .flex = 3, .text = [](const json::object &r) { return J(r)["name"].str(); }, .bold = true},
        {.header = QStringLiteral("Type"), .flex = 2, .text = [](const json::object &r) { return J(r)["type"].str(); }},
        {.header = QStringLiteral("Site"), .flex = 2,
         .text = [sites](const json::object &r) { return J(r)["siteId"].has() ? siteNameIn(sites, J(r)["siteId"].str()) : QStringLiteral("—"); }},
        {.header = QStringLiteral("Owner / Contact"), .flex = 3,
         .text = [](const json::object &r) {
             // The separator is added together with the phone, so a record without one shows the
             // bare name with no trailing dot.
             const J a(r);
             return a["ownerName"].str() + (a["ownerPhone"].has() ? QStringLiteral("  ·  ") + a["ownerPhone"].str() : QString());
         }},
        {.header = QStringLiteral("Balance"), .flex = 2, .text = [](const json::object &r) { return jfmt(J(r)["balance"].money()); }},
        {.header = QStringLiteral("Credit Limit"), .flex = 2, .text = [](const json::object &r) { return jfmt(J(r)["creditLimit"].money()); }},
        {.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &r) { return accountStatus(r); },
         .color = [active](const json::object &r) { return std::optional<QColor>(active(r) ? KitColors::moneyPaid : KitColors::red); },
         .kind = CellKind::Button, .onPress = [this](int, const json::object &r) { spawn(this, _toggleAccount(r)); }},
        {.header = QStringLiteral("Actions"), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Edit"); },
         .kind = CellKind::Button, .onPress = [this](int, const json::object &r) { spawn(this, _gaForm(r)); }},
    };
    RecordsTable *view = table(columns, shown);
    view->setObjectName(QStringLiteral("accountsTable"));
    m_accountTable->addWidget(view);
}

// ---- Insurer writes ----------------------------------------------------------------------------------

QCoro::Task<bool> InsuranceScreen::_confirm(QString text)
{
    // The question is captured by value, since the dialog may build its body after this call's
    // argument has gone out of use.
    BodyBuilder body = [text](std::function<void()>) -> QWidget * {
        QLabel *question = kitText(text, TextRole::Body);
        question->setObjectName(QStringLiteral("question"));
        question->setWordWrap(true);
        return question;
    };
    auto asking = ask(QString(), body, QStringLiteral("OK"));
    co_return co_await guarded(this, std::move(asking));
}

// Flips the state found in the row that was pressed, not one read afresh from the backend.
QCoro::Task<void> InsuranceScreen::_toggleInsurer(json::object insurer)
{
    const QString id = J(insurer)["id"].str();
    // The new state is true exactly when the present one is false: an inactive insurer is switched
    // on, and one that is active or lacks the field is switched off.
    const bool next = J(insurer)["isActive"].isFalse();
    const bool done = co_await guarded(this, run([this, id, next]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("PATCH"), ApiPath("/api/insurers/{}", id), json::value(json::object{{"isActive", next}}));
    }, QStringLiteral("Insurer updated")));
    // The reload brings the changed row back from the backend and clears a message left by an
    // earlier failed load.
    if (done)
        co_await _loadIns();
}

// Nothing is sent until the question, which names the insurer, has been answered with yes.
QCoro::Task<void> InsuranceScreen::_deleteInsurer(json::object insurer)
{
    const bool yes = co_await _confirm(QStringLiteral("Delete insurer \"") + J(insurer)["name"].str() + QStringLiteral("\"?"));
    if (!yes)
        co_return;
    const QString id = J(insurer)["id"].str();
    const bool done = co_await guarded(this, run([this, id]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("DELETE"), ApiPath("/api/insurers/{}", id));
    }, QStringLiteral("Insurer deleted")));
    if (done)
        co_await _loadIns();
}

// Without a record the form adds an insurer by POST; with one it edits that insurer by PATCH.
QCoro::Task<void> InsuranceScreen::_insForm(std::optional<json::object> insurer)
{
    const bool editing = insurer.has_value();
    // An empty object stands in when adding, so the lines that fill the fields need no separate
    // branch and yield empty text.
    const json::object r = insurer.value_or(json::object());
    // Shared between the dialog body and the save action. It lives outside the body, so the choice
    // survives when the body is built again.
    auto site = std::make_shared<QString>(J(r)["siteId"].str());
    // The fields are made once, outside the body, so a rebuilt body keeps the typed text. Once
    // placed they belong to a parent widget that may delete them, and QPointer then reads as null.
    QPointer<TextField> name = tf({.hint = QStringLiteral("e.g. National Darire Insurance")});
    QPointer<TextField> email = tf({.hint = QStringLiteral("e.g. claims@insurer.example")});
    QPointer<TextField> phone = tf();
    name->setObjectName(QStringLiteral("insurerName"));
    email->setObjectName(QStringLiteral("insurerEmail"));
    phone->setObjectName(QStringLiteral("insurerPhone"));
    name->setText(J(r)["name"].str());
    email->setText(J(r)["contactEmail"].str());
    phone->setText(J(r)["contactPhone"].str());
    // Holds the dialog's redraw function, which is known only when the body is first built. Until
    // then it is empty, hence the test before the call. Typing in the name redraws the dialog,
    // whose button depends on that name.
    auto redrawNow = std::make_shared<std::function<void()>>();
    connect(name, &TextField::textChanged, name, [redrawNow] {
        if (*redrawNow)
            (*redrawNow)();
    });
    const Records sites = m_sites;
    BodyBuilder body = [this, editing, name, email, phone, site, sites, redrawNow](std::function<void()> redraw) -> QWidget * {
        *redrawNow = redraw;
        QWidget *box = column(8);
        QVBoxLayout *c = columnOf(box);
        if (!editing)
            c->addWidget(kitText(QStringLiteral("Register a new insurance company."), TextRole::Hint));
        c->addWidget(labelled(*this, editing ? QStringLiteral("Name") : QStringLiteral("Insurer Name"), name));
        // Here the "all sites" option has an empty value, not the filter's "all", because
        // textOrNull() turns the empty text into the null siteId that is sent.
        const Options options = PayerForms::siteOptions(QString(), QStringLiteral("All Sites (org-wide)"), sites);
        QComboBox *choice = dd(*site, options, [site](std::optional<QString> v) { *site = v.value_or(QString()); });
        choice->setObjectName(QStringLiteral("insurerSite"));
        c->addWidget(labelled(*this, QStringLiteral("Site (leave blank for all sites)"), choice));
        c->addWidget(labelled(*this, QStringLiteral("Contact Email"), email));
        c->addWidget(labelled(*this, QStringLiteral("Contact Phone"), phone));
        return box;
    };
    const QString id = J(r)["id"].str();
    // Reads the fields when the button is pressed, not when the form opens. The null checks cover
    // a field deleted with its parent.
    Action save = [this, editing, id, name, email, phone, site]() -> QCoro::Task<void> {
        json::object sent;
        // The organisation and the active flag go out only with a new insurer; an edit leaves both
        // out of the request.
        if (!editing)
            sent["organizationId"] = m_org.toStdString();
        sent["siteId"] = textOrNull(*site);
        sent["name"] = (name ? name->text() : QString()).toStdString();
        sent["contactEmail"] = textOrNull(email ? email->text() : QString());
        sent["contactPhone"] = textOrNull(phone ? phone->text() : QString());
        if (!editing)
            sent["isActive"] = true;
        const bool saved = co_await guarded(this, run([this, sent, editing, id]() -> QCoro::Task<void> {
            if (editing)
                co_await call(QStringLiteral("PATCH"), ApiPath("/api/insurers/{}", id), json::value(sent));
            else
                co_await call(QStringLiteral("POST"), ApiPath("/api/insurers"), json::value(sent));
        }, editing ? QStringLiteral("Insurer updated") : QStringLiteral("Insurer added")));
        if (saved)
            co_await _loadIns();
    };
    // The null test comes first because the button's state may be asked for after the field is
    // gone.
    DialogOptions options{.enabled = [name] { return name && !name->text().isEmpty(); }, .width = 440, .awaitAction = true};
    co_await guarded(this, dialog(editing ? QStringLiteral("Edit Insurer") : QStringLiteral("Add Insurance Provider"), body,
                                  editing ? QStringLiteral("Save Changes") : QStringLiteral("Add Insurer"), save, options));
    // A field with a parent is deleted by that parent under Qt's ownership rule. One that has none
    // when the dialog ends has no other owner, so it is deleted here.
    for (const QPointer<TextField> &f : {name, email, phone})
        if (f && !f->parentWidget())
            delete f.data();
}

// ---- Account writes ----------------------------------------------------------------------------------

QCoro::Task<void> InsuranceScreen::_toggleAccount(json::object account)
{
    // The id and the next status are worked out before the request and captured by value, so the
    // request does not depend on the row.
    const QString id = J(account)["id"].str();
    const QString next = insurance::nextAccountStatus(account);
    // The success text is built from the new status: SUSPENDED gives "Account suspended" and
    // ACTIVE gives "Account active".
    const bool done = co_await guarded(this, run([this, id, next]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("PATCH"), ApiPath("/api/group-accounts/{}", id), json::value(json::object{{"status", next.toStdString()}}));
    }, QStringLiteral("Account ") + next.toLower()));
    if (done)
        co_await _loadGa();
}

// The account counterpart of _insForm(), with the same split between adding and editing and the
// same handling of fields that outlive a rebuilt body.
QCoro::Task<void> InsuranceScreen::_gaForm(std::optional<json::object> account)
{
    const bool editing = account.has_value();
    const json::object a = account.value_or(json::object());
    auto type = std::make_shared<QString>(J(a)["type"].has() ? J(a)["type"].str() : QStringLiteral("CORPORATE"));
    // A new account starts from ACTIVE here, but the status is neither shown nor sent unless an
    // existing account is edited.
    auto status = std::make_shared<QString>(accountStatus(a));
    QPointer<TextField> name = tf({.hint = QStringLiteral("e.g. Riverside Traders Staff")});
    QPointer<TextField> owner = tf();
    QPointer<TextField> phone = tf();
    QPointer<TextField> email = tf();
    QPointer<TextField> limit = tf({.number = true});
    QPointer<TextField> notes = tf();
    // These three lists run in parallel: position 4, for example, is the limit field, "gaLimit"
    // and "creditLimit". The body and the save action also use fixed positions 0 to 5, so a new or
    // moved field must be changed in all of them.
    const QList<QPointer<TextField>> fields = {name, owner, phone, email, limit, notes};
    const QStringList names = {QStringLiteral("gaName"), QStringLiteral("gaOwner"), QStringLiteral("gaPhone"),
                               QStringLiteral("gaEmail"), QStringLiteral("gaLimit"), QStringLiteral("gaNotes")};
    const QList<const char *> keys = {"name", "ownerName", "ownerPhone", "ownerEmail", "creditLimit", "notes"};
    for (int i = 0; i < fields.size(); ++i) {
        fields[i]->setObjectName(names[i]);
        fields[i]->setText(J(a)[keys[i]].str());
    }
    // Must follow the loop, which sets empty text for a missing limit and would overwrite this
    // zero.
    if (!editing || !J(a)["creditLimit"].has())
        limit->setText(QStringLiteral("0"));
    auto redrawNow = std::make_shared<std::function<void()>>();
    // Only these two fields redraw the dialog while typing, since they are the ones its button
    // depends on.
    for (const QPointer<TextField> &f : {name, owner})
        connect(f, &TextField::textChanged, f, [redrawNow] {
            if (*redrawNow)
                (*redrawNow)();
        });
    BodyBuilder body = [this, editing, fields, type, status, redrawNow](std::function<void()> redraw) -> QWidget * {
        *redrawNow = redraw;
        QWidget *box = column(8);
        QVBoxLayout *c = columnOf(box);
        c->addWidget(labelled(*this, editing ? QStringLiteral("Account Name") : QStringLiteral("Account Name *"), fields[0]));
        QComboBox *kind = dd(*type,
                             {{QStringLiteral("CORPORATE"), QStringLiteral("Corporate")}, {QStringLiteral("FAMILY"), QStringLiteral("Family")},
                              {QStringLiteral("NGO"), QStringLiteral("NGO")}, {QStringLiteral("GOVERNMENT"), QStringLiteral("Government")}},
                             [type](std::optional<QString> v) {
                                 // Without a value the former type stays, so the request always
                                 // carries one.
                                 if (v)
                                     *type = *v;
                             });
        kind->setObjectName(QStringLiteral("gaType"));
        c->addWidget(labelled(*this, QStringLiteral("Type"), kind));
        c->addWidget(labelled(*this, editing ? QStringLiteral("Owner / Contact Name") : QStringLiteral("Owner / Contact Name *"), fields[1]));
        c->addWidget(labelled(*this, QStringLiteral("Phone"), fields[2]));
        c->addWidget(labelled(*this, QStringLiteral("Email"), fields[3]));
        c->addWidget(labelled(*this, QStringLiteral("Credit Limit (UGX)"), fields[4]));
        // The form offers all four states, while the status button in the table can reach only
        // ACTIVE and SUSPENDED.
        if (editing) {
            QComboBox *state = dd(*status,
                                  {{QStringLiteral("ACTIVE"), QStringLiteral("Active")}, {QStringLiteral("SUSPENDED"), QStringLiteral("Suspended")},
                                   {QStringLiteral("CLOSED"), QStringLiteral("Closed")}, {QStringLiteral("OVERDUE"), QStringLiteral("Overdue")}},
                                  [status](std::optional<QString> v) {
                                      if (v)
                                          *status = *v;
                                  });
            state->setObjectName(QStringLiteral("gaStatus"));
            c->addWidget(labelled(*this, QStringLiteral("Status"), state));
        }
        c->addWidget(labelled(*this, QStringLiteral("Notes"), fields[5]));
        return box;
    };
    // A field already deleted reads as empty text.
    auto textOf = [](const QPointer<TextField> &f) { return f ? f->text() : QString(); };
    const QString id = J(a)["id"].str();
    Action save = [this, editing, id, fields, type, status, textOf]() -> QCoro::Task<void> {
        json::object sent;
        sent["name"] = textOf(fields[0]).toStdString();
        sent["type"] = type->toStdString();
        sent["ownerName"] = textOf(fields[1]).toStdString();
        sent["ownerPhone"] = textOrNull(textOf(fields[2]));
        sent["ownerEmail"] = textOrNull(textOf(fields[3]));
        // The limit is sent as text, not as a JSON number: "50000" goes out as it stands, and an
        // emptied field goes out as "0" and not as null.
        const QString limit = textOf(fields[4]);
        sent["creditLimit"] = (limit.isEmpty() ? QStringLiteral("0") : limit).toStdString();
        sent["notes"] = textOrNull(textOf(fields[5]));
        if (editing)
            sent["status"] = status->toStdString();
        const bool saved = co_await guarded(this, run([this, sent, editing, id]() -> QCoro::Task<void> {
            if (editing)
                co_await call(QStringLiteral("PATCH"), ApiPath("/api/group-accounts/{}", id), json::value(sent));
            else
                co_await call(QStringLiteral("POST"), ApiPath("/api/group-accounts"), json::value(sent));
        }, editing ? QStringLiteral("Account updated") : QStringLiteral("Account created")));
        if (saved)
            co_await _loadGa();
    };
    // Both the account name and the owner must be filled before the button is enabled, when
    // editing as well as when adding.
    DialogOptions options{.enabled = [name, owner] { return name && owner && !name->text().isEmpty() && !owner->text().isEmpty(); },
                          .width = 440, .awaitAction = true};
    co_await guarded(this, dialog(editing ? QStringLiteral("Edit Account — ") + J(a)["name"].str() : QStringLiteral("New Group / Corporate Account"),
                                  body, editing ? QStringLiteral("Save Changes") : QStringLiteral("Create Account"), save, options));
    // Deletes the fields that no widget owns at the end; those with a parent are left to it, and
    // those already deleted read as null.
    for (const QPointer<TextField> &f : fields)
        if (f && !f->parentWidget())
            delete f.data();
}
