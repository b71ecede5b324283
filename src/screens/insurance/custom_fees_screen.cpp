/*
 * Lists custom fees by page with a search and three filters, and offers adding, editing, deleting,
 * importing and the setting of a site's USD rate according to the role. A change of search, filter
 * or page goes through _load(), whose tickets keep a late answer from replacing a newer one.
 * redraw() rebuilds the page from the members, while redrawBody() does so for the table and footer
 * alone and redrawRateCard() for the rate card. The search and rate fields are made once and moved
 * out of and back into their rows, so the text typed outlives each rebuild. A successful write to
 * the fees is followed by a reload.
 */
#include "screens/insurance/custom_fees_screen.h"
#include "screens/insurance/payer_forms.h"

#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using PayerForms::labelled;

// Stands for "no filter" in m_site, m_account and m_category. The setters turn an empty choice
// into it, and the queries leave out a parameter that has it.
const QString kAll = QStringLiteral("all");
// Must agree with the limit written out in listQuery(), or the page count and the range shown
// would no longer fit the rows received.
constexpr int kPageSize = 200;

// The choices of the category filter only. The fee form takes any text, so a fee can have a
// category that is not listed here.
const QStringList &categories()
{
    static const QStringList list = {QStringLiteral("Drug"),      QStringLiteral("Service"),      QStringLiteral("Test"),
                                     QStringLiteral("Procedure"), QStringLiteral("Radiology"),    QStringLiteral("Extra Charge"),
                                     QStringLiteral("Consumable")};
    return list;
}

} // namespace

// ---- Rules -------------------------------------------------------------------------------------------

namespace customFees {

// Decides whether the import, add, edit and delete controls are drawn. Without a role the answer
// is no.
bool canEdit(const std::optional<QString> &role)
{
    static const QStringList roles = {QStringLiteral("ORG_ADMIN"), QStringLiteral("INSTITUTIONAL_OWNER"), QStringLiteral("PLATFORM_SUPER_ADMIN"),
                                      QStringLiteral("PLATFORM_SUPPORT_ADMIN")};
    return role && roles.contains(*role);
}

// Wider than canEdit() by ACCOUNTANT and SITE_ADMIN: these two see the rate card but no controls
// for changing fees.
bool canRate(const std::optional<QString> &role)
{
    static const QStringList roles = {QStringLiteral("ACCOUNTANT"), QStringLiteral("SITE_ADMIN"), QStringLiteral("ORG_ADMIN"),
                                      QStringLiteral("INSTITUTIONAL_OWNER"), QStringLiteral("PLATFORM_SUPER_ADMIN"),
                                      QStringLiteral("PLATFORM_SUPPORT_ADMIN")};
    return role && roles.contains(*role);
}

// Turns the filters into request parameters. The account filter holds just a name, while the
// parameter to use depends on its kind, so the kind is looked up in accounts: a name listed there
// with source_type INSURANCE sends sourceType=INSURANCE and the name as insuranceName. A name not
// found adds neither parameter.
Query listQuery(const QString &search, int page, const QString &site, const QString &account, const QString &category,
                const Records &accounts)
{
    Query q;
    q.add(QStringLiteral("search"), search).add(QStringLiteral("page"), QString::number(page)).add(QStringLiteral("limit"), QStringLiteral("200"));
    if (account != kAll) {
        for (const json::object &a : accounts) {
            if (J(a)["name"].str() != account)
                continue;
            const QString source = J(a)["source_type"].str();
            q.add(QStringLiteral("sourceType"), source);
            q.add(source == QLatin1String("ACCOUNT") ? QStringLiteral("accountName") : QStringLiteral("insuranceName"), account);
            // The first entry with the name decides, and the parameters are added once even if the
            // name occurs again.
            break;
        }
    }
    if (category != kAll)
        q.add(QStringLiteral("itemCategory"), category);
    if (site != kAll)
        q.add(QStringLiteral("siteId"), site);
    return q;
}

// Rounds up and never goes below 1: a total of 0 or 200 gives 1 page, 201 gives 2.
int pageCount(int total) { return std::max(1, (total + kPageSize - 1) / kPageSize); }

// Page 2 of 450 records reads 201–400, and page 3 reads 401–450, because the end is cut to the
// total. Without fees the range starts at 0 instead of 1.
QString showing(int page, int total, bool hasFees)
{
    const int from = hasFees ? page * kPageSize - kPageSize + 1 : 0;
    const int to = std::max(0, std::min(page * kPageSize, total));
    return QStringLiteral("Showing ") + QString::number(from) + QStringLiteral("–") + QString::number(to) + QStringLiteral(" of ")
           + QString::number(total) + QStringLiteral(" records");
}

} // namespace customFees

// ---- The screen --------------------------------------------------------------------------------------

CustomFeesScreen::CustomFeesScreen(DesktopApi *api, std::optional<QString> role, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(std::move(role))
{
    setObjectName(QStringLiteral("customFeesScreen"));
    QVBoxLayout *page = scrollingPage(this);
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);
    // The slots fix the order down the page. Each is later emptied and refilled in place, so the
    // parts can be redrawn separately.
    m_rateCard = PayerForms::slot(page);
    m_head = PayerForms::slot(page);
    m_filters = PayerForms::slot(page);
    m_body = PayerForms::slot(page);
    m_footer = PayerForms::slot(page);
    page->addStretch(1);

    // Made here and not in redraw(), because the field has to keep its text and focus while the
    // list reloads under it.
    m_search = tf({.hint = QStringLiteral("Search by item name or code..."), .width = 280});
    m_search->setObjectName(QStringLiteral("feeSearch"));
    // Back to page 1, since the new search may have fewer pages than the one being looked at. Each
    // key starts a load, and _load() sorts out the answers.
    connect(m_search, &TextField::textChanged, this, [this] {
        m_page = 1;
        spawn(this, _load());
    });
    m_rateField = tf({.hint = QStringLiteral("Rate (UGX per $1) e.g. 3720"), .number = true, .width = 200});
    m_rateField->setObjectName(QStringLiteral("rateField"));
    // The button is made anew with every rate card and is absent until a site is chosen, so it is
    // looked up at each change instead of being kept as a pointer.
    connect(m_rateField, &TextField::textChanged, this, [this] {
        if (auto *set = findChild<QPushButton *>(QStringLiteral("setOfficial")))
            set->setEnabled(!m_rateField->text().isEmpty());
    });
    // Needs both fields to exist, since it moves them into their rows.
    redraw();
    spawn(this, _init());
}

CustomFeesScreen::~CustomFeesScreen() = default;

// The accounts and the fees load side by side with the sites. When the sites arrive, the redraw
// fills the site lists and puts names in the Site column; if they fail, the page goes on without
// them.
QCoro::Task<void> CustomFeesScreen::_init()
{
    spawn(this, _loadAccts());
    spawn(this, _load());
    Outcome<json::object> got = co_await outcome(this, api()->listSites());
    if (got.value) {
        m_sites = rows(*got.value);
        redraw();
    }
}

// ---- Loads -------------------------------------------------------------------------------------------

QCoro::Task<void> CustomFeesScreen::_load()
{
    // Taken before the request leaves, so tickets follow the order of the loads and not that of
    // the answers. With "a" and then "as" typed, the answer for "a" is dropped even when it comes
    // last.
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    // Only the table and footer change for the spinner; the search row is left alone while someone
    // types in it. With m_loading set, the page buttons get no handler either.
    redrawBody();
    // Built from the members as they are now. A filter changed during the wait starts a load of
    // its own.
    const Query query = customFees::listQuery(m_search->text(), m_page, m_site, m_account, m_category, m_accounts);
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/custom-fees"), query));
    // Only the newest load fills the table and ends the spinner.
    if (!m_loads.isNewest(ticket))
        co_return;
    if (got.value) {
        const J reply(*got.value);
        m_fees = jl(reply["customFees"].value());
        m_total = int(reply["total"].num());
        m_error.reset();
    } else {
        // Emptied so that rows from an earlier query do not stand under the error as if they were
        // its result.
        m_fees.clear();
        m_error = QStringLiteral("Failed to load custom fees: ") + failureText(got.failure);
    }
    m_loading = false;
    // The whole page this time, because the message, the total and the import button depend on the
    // answer too.
    redraw();
}

// Reads the accounts for the account filter, limited to the chosen site if there is one. It has a
// ticket counter of its own, so a load of the fees does not make an account answer count as
// outdated.
QCoro::Task<void> CustomFeesScreen::_loadAccts()
{
    const LoadTicket::Ticket ticket = m_accountLoads.take();
    Query query;
    if (m_site != kAll)
        query.add(QStringLiteral("siteId"), m_site);
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/custom-fees/accounts"), query));
    // A failure is silent and leaves the accounts read before in the filter.
    if (!m_accountLoads.isNewest(ticket) || !got.value)
        co_return;
    m_accounts = rows(*got.value);
    redraw();
}

// The accounts offered depend on the site, so this filter reloads them as well as the fees. The
// redraw before the loads shows the choice at once.
void CustomFeesScreen::setSiteFilter(const QString &value)
{
    m_site = value.isEmpty() ? kAll : value;
    m_page = 1;
    redraw();
    spawn(this, _loadAccts());
    spawn(this, _load());
}

// Reloads the fees only, since the list of accounts does not depend on which one is chosen.
void CustomFeesScreen::setAccountFilter(const QString &value)
{
    m_account = value.isEmpty() ? kAll : value;
    m_page = 1;
    redraw();
    spawn(this, _load());
}

void CustomFeesScreen::setCategoryFilter(const QString &value)
{
    m_category = value.isEmpty() ? kAll : value;
    m_page = 1;
    redraw();
    spawn(this, _load());
}

// Does not check the range itself. It relies on the footer, which offers a step back only above
// page 1 and a step forward only below the last page.
void CustomFeesScreen::goToPage(int page)
{
    m_page = page;
    spawn(this, _load());
}

// ---- Drawing -----------------------------------------------------------------------------------------

void CustomFeesScreen::redraw()
{
    // Taken before the search and the rate leave their rows: the search reloads the list at each
    // key, and its answer must not send the next keys elsewhere.
    const KeepFocus keepFocus(this);
    m_messageBar->setMessage(m_error);
    redrawRateCard();

    dropContents(m_head);
    QList<QWidget *> actions;
    QLabel *count = webBadge(QStringLiteral("Total Records: ") + QString::number(m_total));
    count->setObjectName(QStringLiteral("totalRecords"));
    actions << count;
    if (customFees::canEdit(m_role)) {
        // Offered only while the total stands at 0, so it disappears once a load has found fees.
        if (m_total == 0) {
            QPushButton *import = btn(QStringLiteral("Import from the previous system"), [this] { spawn(this, _import()); });
            import->setObjectName(QStringLiteral("importFees"));
            // Each redraw makes a new button, which therefore has to join the hold again.
            m_importing.add(import);
            actions << import;
        }
        QPushButton *add = btn(QStringLiteral("Add Fee"), [this] { spawn(this, _form(std::nullopt)); },
                               {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
        add->setObjectName(QStringLiteral("addFee"));
        actions << add;
    }
    m_head->addLayout(titleRow(QStringLiteral("Custom Fees & Tariffs"),
                               QStringLiteral("Manage customized pricing for specific corporate accounts and insurance schemes"), actions));

    // Taken out of the row before the row is cleared, or the field would be cleared away with it.
    // It goes into the new row below.
    m_search->setParent(this);
    dropContents(m_filters);
    auto *filters = new QHBoxLayout;
    filters->setSpacing(8);
    filters->addWidget(m_search);
    // Choosing a filter redraws the page and so replaces the drop-down whose handler is still
    // running. Queued, the change waits until that handler has returned. With this as the context,
    // Qt discards the call if the screen is destroyed first.
    auto queued = [this](std::function<void()> act) { QMetaObject::invokeMethod(this, std::move(act), Qt::QueuedConnection); };
    QComboBox *site = dd(m_site, PayerForms::siteOptions(kAll, QStringLiteral("All Sites"), m_sites), [this, queued](std::optional<QString> v) {
        const QString chosen = v.value_or(kAll);
        queued([this, chosen] { setSiteFilter(chosen); });
    });
    site->setObjectName(QStringLiteral("siteFilter"));
    site->setFixedWidth(200);
    Options accountOptions{{kAll, QStringLiteral("All Accounts")}};
    // The name is the value kept in m_account and matched in listQuery(). The count is only in the
    // label, as in "Riverside Traders (12)".
    for (const json::object &a : m_accounts)
        accountOptions.append({J(a)["name"].str(), J(a)["name"].str() + QStringLiteral(" (") + J(a)["item_count"].str() + QStringLiteral(")")});
    QComboBox *account = dd(m_account, accountOptions, [this, queued](std::optional<QString> v) {
        const QString chosen = v.value_or(kAll);
        queued([this, chosen] { setAccountFilter(chosen); });
    });
    account->setObjectName(QStringLiteral("accountFilter"));
    account->setFixedWidth(260);
    Options categoryOptions{{kAll, QStringLiteral("All Categories")}};
    for (const QString &c : categories())
        categoryOptions.append({c, c});
    QComboBox *category = dd(m_category, categoryOptions, [this, queued](std::optional<QString> v) {
        const QString chosen = v.value_or(kAll);
        queued([this, chosen] { setCategoryFilter(chosen); });
    });
    category->setObjectName(QStringLiteral("categoryFilter"));
    category->setFixedWidth(180);
    filters->addWidget(site);
    filters->addWidget(account);
    filters->addWidget(category);
    filters->addStretch(1);
    m_filters->addLayout(filters);
    // Joining the page's layout moved the search onto the page, which hides it until a queued
    // show: shown here, it never disappears between keys.
    m_search->show();
    redrawBody();
}

// Shows one of three things: the spinner, a line for an empty list, or the table. Loading is
// tested first, so the old rows are not shown while new ones are on the way.
void CustomFeesScreen::redrawBody()
{
    dropContents(m_body);
    if (m_loading) {
        QWidget *spin = centredSpinner();
        spin->setObjectName(QStringLiteral("feesLoading"));
        m_body->addWidget(spin);
    } else if (m_fees.empty()) {
        QLabel *none = center(QStringLiteral("No custom fee records found."));
        none->setObjectName(QStringLiteral("emptyText"));
        m_body->addWidget(none);
    } else {
        // The Site column's lambda gets its own copy, so what it reads does not change when
        // m_sites is replaced.
        const Records sites = m_sites;
        QList<Column> columns = {
            {.header = QStringLiteral("Account / Insurance"), .flex = 3,
             .text = [](const json::object &r) {
                 const J f(r);
                 // Any source type other than INSURANCE is read as an account.
                 return f["sourceType"].str() == QLatin1String("INSURANCE") ? f["insuranceName"].str() : f["accountName"].str();
             },
             .bold = true,
             .subline = greySubline([](const json::object &r) {
                 const J f(r);
                 const bool insurance = f["sourceType"].str() == QLatin1String("INSURANCE");
                 const J no = insurance ? f["insuranceNo"] : f["accountNo"];
                 // A missing number and an empty one both show as a dash.
                 const QString number = no.has() && !no.str().isEmpty() ? no.str() : QStringLiteral("—");
                 return (insurance ? QStringLiteral("No: ") : QStringLiteral("Acct: ")) + number;
             })},
            {.header = QStringLiteral("Item Name"), .flex = 3, .text = [](const json::object &r) { return J(r)["itemName"].str(); },
             .subline = greySubline([](const json::object &r) { return J(r)["itemCode"].str(); })},
            {.header = QStringLiteral("Category"), .flex = 2, .text = [](const json::object &r) { return J(r)["itemCategory"].str(); },
             .kind = CellKind::Badge, .badgeColors = [](const json::object &) { return qMakePair(KitColors::white, KitColors::ink); }},
            {.header = QStringLiteral("Custom Fee"), .flex = 2, .text = [](const json::object &r) { return jfmt(J(r)["customFee"].money()); },
             .bold = true},
            {.header = QStringLiteral("Currency"), .flex = 2, .text = [](const json::object &r) { return J(r)["currency"].str(); }},
            {.header = QStringLiteral("Site"), .flex = 2,
             .text = [sites](const json::object &r) {
                 const J site = J(r)["siteId"];
                 // A fee without a siteId applies to all sites, which is how the form saves one
                 // with the site left blank. The column greys such rows.
                 return site.has() ? siteNameIn(sites, site.str()) : QStringLiteral("All Sites");
             },
             .color = [](const json::object &r) { return J(r)["siteId"].has() ? std::nullopt : std::optional<QColor>(KitColors::grey); }},
        };
        // Other roles get the same table without these two columns.
        if (customFees::canEdit(m_role)) {
            columns.append({.header = QStringLiteral("Actions"), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Edit"); },
                            .kind = CellKind::Button,
                            .onPress = [this](int, const json::object &r) { spawn(this, _form(r)); }});
            columns.append({.header = QString(), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Delete"); },
                            .color = [](const json::object &) { return std::optional<QColor>(KitColors::red); },
                            .kind = CellKind::Button,
                            .onPress = [this](int, const json::object &r) { spawn(this, _confirm(r)); }});
        }
        RecordsTable *view = table(columns, m_fees);
        view->setObjectName(QStringLiteral("feesTable"));
        m_body->addWidget(view);
    }

    // Rebuilt in all three states, as its range and its buttons depend on m_loading and on the
    // fees.
    dropContents(m_footer);
    auto *footer = new QHBoxLayout;
    QLabel *showing = kitText(customFees::showing(m_page, m_total, !m_fees.empty()), TextRole::Hint);
    showing->setObjectName(QStringLiteral("showing"));
    footer->addWidget(showing);
    footer->addStretch(1);
    const int pages = customFees::pageCount(m_total);
    // Gets a handler only where there is an earlier page and no load is running, so m_page cannot
    // fall below 1 from here.
    QPushButton *previous = btn(QStringLiteral("Previous"), m_page > 1 && !m_loading ? std::function<void()>([this] { goToPage(m_page - 1); }) : nullptr);
    previous->setObjectName(QStringLiteral("previousPage"));
    QLabel *of = kitText(QStringLiteral("Page ") + QString::number(m_page) + QStringLiteral(" of ") + QString::number(pages), TextRole::Value);
    of->setObjectName(QStringLiteral("pageOf"));
    QPushButton *next = btn(QStringLiteral("Next"), m_page < pages && !m_loading ? std::function<void()>([this] { goToPage(m_page + 1); }) : nullptr);
    next->setObjectName(QStringLiteral("nextPage"));
    footer->addWidget(previous);
    footer->addWidget(of);
    footer->addWidget(next);
    m_footer->addLayout(footer);
}

// ---- Writes ------------------------------------------------------------------------------------------

QCoro::Task<void> CustomFeesScreen::_import()
{
    // One import at a time: a second press while it runs does nothing.
    const bool done = co_await guarded(this, runHeld(m_importing, [this]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("POST"), ApiPath("/api/admin/import-custom-fees"));
    }, QStringLiteral("Import complete")));
    // The list is read again only after a successful import; otherwise it stays as it was.
    if (done)
        co_await _load();
}

// The fee is taken by value because the dialog may stay open while the table, and with it the row
// pressed, is replaced.
QCoro::Task<void> CustomFeesScreen::_confirm(json::object fee)
{
    BodyBuilder body = [](std::function<void()>) -> QWidget * {
        QLabel *text = kitText(QStringLiteral("This will permanently remove this custom fee record. This action cannot be undone."), TextRole::Body);
        text->setWordWrap(true);
        return text;
    };
    auto asking = ask(QStringLiteral("Delete Custom Fee?"), body, QStringLiteral("Delete"), {.destructive = true});
    const bool yes = co_await guarded(this, std::move(asking));
    if (!yes)
        co_return;
    const QString id = J(fee)["id"].str();
    const bool done = co_await guarded(this, run([this, id]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("DELETE"), ApiPath("/api/custom-fees/{}", id));
    }, QStringLiteral("Fee deleted")));
    if (done) {
        // A deletion changes the item counts shown in the account filter, so the accounts are read
        // again beside the list.
        spawn(this, _loadAccts());
        co_await _load();
    }
}

// One dialog for both adding and editing; no fee means adding. The body is built again whenever
// the dialog redraws, so nothing entered may live in it alone: the text stays in nine fields made
// once here, and the other choices stay in the shared Form. Saving reads from those two places.
QCoro::Task<void> CustomFeesScreen::_form(std::optional<json::object> fee)
{
    // Shared by the lambdas of the dialog, which outlive any one body. redraw is empty until the
    // first body is built, so it is tested before each call.
    struct Form
    {
        QString site;
        QString type = QStringLiteral("ACCOUNT");
        bool requiresPayment = true;
        std::function<void()> redraw;
    };
    auto form = std::make_shared<Form>();
    const bool editing = fee.has_value();
    const json::object f = fee.value_or(json::object());
    // Weak pointers, because a field can be destroyed together with the body that holds it. Those
    // who use them later then find null.
    QPointer<TextField> accountName = tf({.hint = QStringLiteral("e.g. Riverside Traders Staff")});
    QPointer<TextField> accountNo = tf({.hint = QStringLiteral("e.g. A15-002")});
    QPointer<TextField> insuranceName = tf({.hint = QStringLiteral("e.g. Unity Mutual Cover")});
    QPointer<TextField> insuranceNo = tf({.hint = QStringLiteral("e.g. I15-001")});
    QPointer<TextField> itemCode = tf({.hint = QStringLiteral("e.g. T295")});
    QPointer<TextField> category = tf({.hint = QStringLiteral("e.g. Drug, Service, Lab Test…")});
    QPointer<TextField> itemName = tf({.hint = QStringLiteral("e.g. Hepatitis B core antibody Total")});
    QPointer<TextField> amount = tf({.number = true});
    QPointer<TextField> currency = tf();
    // This list and the two below run in step: index i is the same field, object name and JSON
    // key. The body and the enabled test also use fixed positions, with 0 and 1 for the account, 2
    // and 3 for the insurance and 4 onwards for the item, so a new field must not shift them.
    const QList<QPointer<TextField>> fields = {accountName, accountNo, insuranceName, insuranceNo, itemCode, category, itemName, amount, currency};
    const QStringList names = {QStringLiteral("feeAccountName"), QStringLiteral("feeAccountNo"), QStringLiteral("feeInsuranceName"),
                               QStringLiteral("feeInsuranceNo"), QStringLiteral("feeItemCode"), QStringLiteral("feeCategory"),
                               QStringLiteral("feeItemName"), QStringLiteral("feeAmount"), QStringLiteral("feeCurrency")};
    const QStringList keys = {QStringLiteral("accountName"), QStringLiteral("accountNo"), QStringLiteral("insuranceName"),
                              QStringLiteral("insuranceNo"), QStringLiteral("itemCode"), QStringLiteral("itemCategory"),
                              QStringLiteral("itemName"), QStringLiteral("customFee"), QStringLiteral("currency")};
    // The text is set before textChanged is connected below, so filling the form asks for no
    // redraw.
    for (int i = 0; i < fields.size(); ++i) {
        fields[i]->setObjectName(names[i]);
        if (editing)
            fields[i]->setText(J(f)[keys[i]].str());
    }
    if (editing) {
        form->site = J(f)["siteId"].str();
        form->type = J(f)["sourceType"].str();
        // Only an explicit false clears the tick. A fee that lacks the key counts as requiring
        // payment.
        form->requiresPayment = !J(f)["requiresPayment"].isFalse();
    } else {
        // A new fee starts with the site the list is filtered by. With no site filter it starts
        // blank, which means all sites.
        form->site = m_site == kAll ? QString() : m_site;
        category->setText(QStringLiteral("Service"));
        currency->setText(QStringLiteral("Uganda Shs."));
    }
    // These six take part in the test that enables the save button, so a change in one redraws the
    // dialog to have it tested again. The two numbers and the currency may stay empty and need no
    // redraw.
    for (const QPointer<TextField> &field : {accountName, insuranceName, itemCode, category, itemName, amount})
        connect(field, &TextField::textChanged, field, [form] {
            if (form->redraw)
                form->redraw();
        });
    const Records sites = m_sites;
    // Runs at every redraw and moves the same fields into a new box. Only the labels, the
    // drop-downs and the tick box are made anew, from the values in form.
    BodyBuilder body = [this, form, fields, sites](std::function<void()> redraw) -> QWidget * {
        form->redraw = redraw;
        auto *box = new QWidget;
        auto *c = new QVBoxLayout(box);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(8);
        c->addWidget(kitText(QStringLiteral("Set a custom price for a specific account or insurance scheme"), TextRole::Hint));
        const Options siteOptions = PayerForms::siteOptions(QString(), QStringLiteral("All Sites (org-wide)"), sites);
        QComboBox *site = dd(form->site, siteOptions, [form](std::optional<QString> v) {
            if (v)
                form->site = *v;
        });
        site->setObjectName(QStringLiteral("feeSite"));
        c->addWidget(labelled(*this, QStringLiteral("Site (leave blank for all sites)"), site));
        QComboBox *type = dd(form->type, {{QStringLiteral("ACCOUNT"), QStringLiteral("Corporate Account")}, {QStringLiteral("INSURANCE"), QStringLiteral("Insurance Scheme")}},
                             [form, fields](std::optional<QString> v) {
                                 if (!v)
                                     return;
                                 // Set before the fields are emptied: emptying a name sends
                                 // textChanged, which can redraw at once, and that body must
                                 // already see the new type.
                                 form->type = *v;
                                 // A new type starts with both names and numbers empty.
                                 for (int i = 0; i < 4; ++i)
                                     if (fields[i])
                                         fields[i]->setText(QString());
                                 // Queued because the redraw replaces this drop-down while its
                                 // handler is still running. The inner lambda tests redraw again,
                                 // as it runs later.
                                 if (form->redraw)
                                     QMetaObject::invokeMethod(qApp, [form] { if (form->redraw) form->redraw(); }, Qt::QueuedConnection);
                             });
        type->setObjectName(QStringLiteral("feeType"));
        c->addWidget(labelled(*this, QStringLiteral("Type"), type));
        const bool account = form->type == QLatin1String("ACCOUNT");
        // For INSURANCE this is 2, so the name comes from fields[2] and the number from fields[3].
        const int shownFrom = account ? 0 : 2;
        c->addWidget(labelled(*this, account ? QStringLiteral("Account Name *") : QStringLiteral("Insurance Name *"), fields[shownFrom]));
        c->addWidget(labelled(*this, account ? QStringLiteral("Account No") : QStringLiteral("Insurance No"), fields[shownFrom + 1]));
        // A field hidden by an earlier body stays hidden when it is moved, so it has to be shown
        // explicitly.
        for (int i = shownFrom; i < shownFrom + 2; ++i)
            if (fields[i])
                fields[i]->show();
        c->addWidget(labelled(*this, QStringLiteral("Item Code *"), fields[4]));
        c->addWidget(labelled(*this, QStringLiteral("Category *"), fields[5]));
        c->addWidget(kitText(QStringLiteral("Type any category, e.g. Drug, Service, Lab Test, Procedure, Radiology, Extra Charge, Consumable, "
                                            "Dental, General, Consultation"),
                             TextRole::Note));
        c->addWidget(labelled(*this, QStringLiteral("Item Name *"), fields[6]));
        c->addWidget(labelled(*this, QStringLiteral("Custom Fee (UGX) *"), fields[7]));
        c->addWidget(labelled(*this, QStringLiteral("Currency"), fields[8]));
        auto *pays = new TickBox(QStringLiteral("Requires Payment"));
        pays->setObjectName(QStringLiteral("feeRequiresPayment"));
        pays->setChecked(form->requiresPayment);
        connect(pays, &QCheckBox::toggled, pays, [form](bool on) { form->requiresPayment = on; });
        c->addWidget(pays);
        // The other type's fields stay with the body, out of sight, so a switch back finds them.
        const int hiddenFrom = form->type == QLatin1String("ACCOUNT") ? 2 : 0;
        for (int i = hiddenFrom; i < hiddenFrom + 2; ++i)
            if (fields[i]) {
                fields[i]->setParent(box);
                fields[i]->hide();
            }
        return box;
    };
    // A field already destroyed reads as empty text.
    auto textOf = [](const QPointer<TextField> &t) { return t ? t->text() : QString(); };
    const QString id = J(f)["id"].str();
    Action save = [this, form, fields, keys, textOf, editing, id]() -> QCoro::Task<void> {
        json::object sent;
        // A blank site is sent as null and not as empty text. The table shows such a fee under
        // "All Sites".
        sent["siteId"] = form->site.isEmpty() ? json::value(nullptr) : json::value(form->site.toStdString());
        sent["sourceType"] = form->type.toStdString();
        // All nine go as text, the amount included, and so does the pair of the type not shown.
        for (int i = 0; i < fields.size(); ++i)
            sent[keys[i].toStdString()] = textOf(fields[i]).toStdString();
        sent["requiresPayment"] = form->requiresPayment;
        const bool saved = co_await guarded(this, run([this, sent, editing, id]() -> QCoro::Task<void> {
            if (editing)
                co_await call(QStringLiteral("PATCH"), ApiPath("/api/custom-fees/{}", id), json::value(sent));
            else
                co_await call(QStringLiteral("POST"), ApiPath("/api/custom-fees"), json::value(sent));
        }, editing ? QStringLiteral("Fee updated") : QStringLiteral("Fee created")));
        if (saved) {
            // A saved fee can add an account or change its item count, so the account filter is
            // refreshed too.
            spawn(this, _loadAccts());
            co_await _load();
        }
    };
    // Tests only the name that belongs to the chosen type: for INSURANCE fields[2] must be filled,
    // whatever fields[0] holds. Item code, item name, category and amount are needed for both
    // types.
    DialogOptions options{.enabled = [form, fields, textOf] {
                              const QString name = textOf(form->type == QLatin1String("ACCOUNT") ? fields[0] : fields[2]);
                              return !textOf(fields[4]).isEmpty() && !textOf(fields[6]).isEmpty() && !textOf(fields[5]).isEmpty()
                                     && !textOf(fields[7]).isEmpty() && !name.isEmpty();
                          },
                          .width = 440,
                          .awaitAction = true};
    co_await guarded(this, dialog(editing ? QStringLiteral("Edit Custom Fee") : QStringLiteral("Add Custom Fee"), body,
                                  editing ? QStringLiteral("Update Fee") : QStringLiteral("Create Fee"), save, options));
    // A field with a parent is freed along with it. One left without a parent belongs to nobody
    // and is deleted here, after the dialog has finished with it.
    for (const QPointer<TextField> &t : fields)
        if (t && !t->parentWidget())
            delete t.data();
}

// ---- The rate card -----------------------------------------------------------------------------------

void CustomFeesScreen::redrawRateCard()
{
    const KeepFocus keepFocus(this); // a rate read that lands while the rate is typed
    // Moved onto the screen before the card is cleared, or the field would go with it. It waits
    // there hidden, and stays so if no card is drawn or no site is chosen.
    m_rateField->setParent(this);
    m_rateField->hide();
    dropContents(m_rateCard);
    // Tested after the slot has been emptied, so a role without the right sees no card at all.
    if (!customFees::canRate(m_role))
        return;
    auto *inner = new QWidget;
    auto *c = new QVBoxLayout(inner);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(8);
    c->addWidget(kitText(QStringLiteral("USD / UGX Exchange Rate"), TextRole::CardTitle));
    c->addWidget(kitText(QStringLiteral("Set today's official rate so all cashiers see the same value when accepting USD payments."), TextRole::Hint));
    auto *controls = new QHBoxLayout;
    controls->setSpacing(8);
    const Options options = PayerForms::siteOptions(QString(), QStringLiteral("— Select a site —"), m_sites);
    QComboBox *site = dd(m_rateSite, options, [this](std::optional<QString> v) {
        const QString chosen = v.value_or(QString());
        // Queued for the same reason as the filters: choosing a site rebuilds the card and this
        // drop-down with it.
        QMetaObject::invokeMethod(this, [this, chosen] { chooseRateSite(chosen); }, Qt::QueuedConnection);
    });
    site->setObjectName(QStringLiteral("rateSite"));
    site->setFixedWidth(260);
    controls->addWidget(site);
    // A rate belongs to a site, so without one there is neither a field nor a button.
    if (!m_rateSite.isEmpty()) {
        controls->addWidget(m_rateField);
        m_rateField->show();
        QPushButton *live = btn(QStringLiteral("↻ Live Rate"), [this] { spawn(this, _liveRate()); });
        live->setObjectName(QStringLiteral("liveRate"));
        controls->addWidget(live);
        QPushButton *set = btn(QStringLiteral("Set as Official"), [this] { spawn(this, _setOfficial()); }, {.primary = true});
        set->setObjectName(QStringLiteral("setOfficial"));
        // The button is new and has missed earlier changes of the text, so it starts from the rule
        // that the field's textChanged handler applies.
        set->setEnabled(!m_rateField->text().isEmpty());
        m_rating.add(set);
        controls->addWidget(set);
    }
    controls->addStretch(1);
    c->addLayout(controls);
    // Describes the rate last read or saved, not the text in the field, which may have been typed
    // over since.
    if (!m_rateSite.isEmpty() && m_rate) {
        const J r(*m_rate);
        QString note;
        if (r["source"].str() == QLatin1String("live")) {
            note = QStringLiteral("⚡ Live market rate: $1 = UGX ") + jfmt(r["rate"].money()) + QStringLiteral(" — auto-fetched, not yet locked in");
        } else {
            note = QStringLiteral("Current official: $1 = UGX ") + jfmt(r["rate"].money());
            // The name and the time are each added only if present, so the note also reads well
            // without them.
            if (r["setByName"].has())
                note += QStringLiteral(" — set by ") + r["setByName"].str();
            if (r["setAt"].has())
                note += QStringLiteral(" at ") + jd(r["setAt"].value(), true);
        }
        QLabel *label = kitText(note, TextRole::Hint);
        label->setObjectName(QStringLiteral("rateNote"));
        c->addWidget(label);
    }
    QFrame *card = webCard(inner, 16);
    card->setObjectName(QStringLiteral("rateCard"));
    swapView(m_rateCard, nullptr, card); // shown at once, so the rate typed in has its focus back
}

// The order matters: the site is set first because _loadRate() reads it, and the old rate, pending
// answers and text are gone before the card is drawn. An empty choice ends there, with a card
// without a field, since _loadRate() then returns at once.
void CustomFeesScreen::chooseRateSite(const QString &siteId)
{
    m_rateSite = siteId;
    m_rate.reset();
    // Another site's rate never stays in the field to be set for this one.
    m_rateLoads.dropAll();
    m_rateField->setText(QString());
    redrawRateCard();
    spawn(this, _loadRate());
}

QCoro::Task<void> CustomFeesScreen::_loadRate()
{
    if (m_rateSite.isEmpty())
        co_return;
    const LoadTicket::Ticket ticket = m_rateLoads.take();
    // Kept to compare with m_rateSite after the wait, when another site may have been chosen.
    const QString site = m_rateSite;
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/finance/usd-rate"),
                                                            Query().add(QStringLiteral("site_id"), site)));
    // A late answer, one for another site and a failure all end here without a message, leaving
    // the field and the note as they are.
    if (!m_rateLoads.isNewest(ticket) || site != m_rateSite || !got.value)
        co_return;
    const J reply(*got.value);
    if (reply["rate"].has()) {
        // Keeps the whole reply, because the note also needs its source, name and time.
        m_rate = *got.value;
        m_rateField->setText(reply["rate"].str());
    } else {
        // No rate set for the site: a starting proposal, and no rate record to describe.
        m_rate.reset();
        // Only fills the field. Nothing is stored for the site until the rate is set as official.
        m_rateField->setText(QStringLiteral("3700"));
    }
    redrawRateCard();
}

// Puts the market rate into the field as a proposal. It leaves m_rate alone, so the note goes on
// describing the earlier rate until _setOfficial() has saved the new one.
QCoro::Task<void> CustomFeesScreen::_liveRate()
{
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/finance/usd-rate/live")));
    if (!got.value) {
        toast(QStringLiteral("Could not fetch live rate: ") + failureText(got.failure));
        co_return;
    }
    const J reply(*got.value);
    m_rateField->setText(reply["rate"].str());
    toast(QStringLiteral("Live rate fetched: $1 USD = UGX ") + jfmt(reply["rate"].money()) + QStringLiteral(" (market rate)"));
}

// Saves the text of the field as the rate of the chosen site. On failure the field keeps its text,
// so the save can be tried again.
QCoro::Task<void> CustomFeesScreen::_setOfficial()
{
    // No hold means that a save is already running, and this press does nothing. The hold is a
    // local of the coroutine, so it covers the whole request.
    auto hold = m_rating.tryHold();
    if (!hold)
        co_return;
    // Site and rate are copied before the wait, as both can change while the request is under way.
    const QString site = m_rateSite;
    const QString rate = m_rateField->text();
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("PUT"), ApiPath("/api/finance/usd-rate"),
                                                            json::value(json::object{{"siteId", site.toStdString()}, {"rate", rate.toStdString()}})));
    if (!got.value) {
        toast(QStringLiteral("Save failed: ") + failureText(got.failure));
        co_return;
    }
    // If another site has been chosen meanwhile, the reply must not become that site's rate. The
    // toast still comes, since the save itself succeeded.
    if (site == m_rateSite) {
        m_rate = *got.value;
        redrawRateCard();
    }
    toast(QStringLiteral("Rate saved: $1 USD = UGX ") + jfmt(J(*got.value)["rate"].money()));
}
