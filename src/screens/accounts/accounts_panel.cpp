#include "screens/accounts/accounts_panel.h"
#include "screens/insurance/payer_forms.h"

#include "core/json_view.h"
#include "kit/icons.h"
#include "kit/list_row.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using PayerForms::clearLayout;
using PayerForms::labelled;
using PayerForms::stack;

QPair<QColor, QColor> tone(const KitColors::Tone &t) { return {t.bg, t.fg}; }

QPair<QColor, QColor> groupStatusColours(const QString &status)
{
    if (status == QLatin1String("ACTIVE"))
        return tone(KitColors::Tones::green);
    if (status == QLatin1String("SUSPENDED"))
        return tone(KitColors::Tones::red);
    if (status == QLatin1String("OVERDUE"))
        return tone(KitColors::Tones::orange);
    return tone(KitColors::Tones::grey);
}

} // namespace

// ---- Rules -------------------------------------------------------------------------------------------

namespace accounts {

bool canManage(const QString &role)
{
    static const QStringList roles = {QStringLiteral("CASHIER"), QStringLiteral("ACCOUNTANT"), QStringLiteral("SITE_ADMIN"),
                                      QStringLiteral("ORG_ADMIN"), QStringLiteral("INSTITUTIONAL_OWNER"), QStringLiteral("PLATFORM_SUPER_ADMIN")};
    return roles.contains(role);
}

QString arrearsHeading(int count)
{
    return QString::number(count) + QStringLiteral(" account") + (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" in arrears");
}

std::vector<int> searched(const Records &list, const QString &search)
{
    std::vector<int> out;
    out.reserve(list.size());
    const QString needle = search.toLower();
    for (int i = 0; i < int(list.size()); ++i) {
        const J r(list[size_t(i)]);
        if (needle.isEmpty() || r["name"].str().toLower().contains(needle) || r["ownerName"].str().toLower().contains(needle))
            out.push_back(i);
    }
    return out;
}

QString walletName(const json::object &wallet)
{
    const J w(wallet);
    QString name;
    if (w["patient"].isObject())
        name = pname(w["patient"].object());
    else if (w["firstName"].has())
        name = w["firstName"].str() + QStringLiteral(" ") + w["lastName"].str();
    return name.isEmpty() ? QStringLiteral("Unknown Patient") : name;
}

QString walletPhone(const json::object &wallet)
{
    const J w(wallet);
    if (w["patient"].isObject() && w["patient"]["phone"].has())
        return w["patient"]["phone"].str();
    if (w["phone"].has())
        return w["phone"].str();
    return QStringLiteral("—");
}

QString walletCode(const json::object &wallet)
{
    const J w(wallet);
    return w["patient"].isObject() ? w["patient"]["patientCode"].str() : QString();
}

} // namespace accounts

// ---- Group accounts ----------------------------------------------------------------------------------

GroupAccounts::GroupAccounts(DesktopApi *api, bool canManage, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_canManage(canManage), m_accounts(std::make_shared<const Records>())
{
    setObjectName(QStringLiteral("groupAccounts"));
    m_page = stack(this);
    m_listPage = new QWidget;
    QVBoxLayout *list = stack(m_listPage);
    m_messageBar = messageBar(std::nullopt);
    list->addWidget(m_messageBar);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_search = tf({.hint = QStringLiteral("Search accounts…")});
    m_search->setObjectName(QStringLiteral("accountSearch"));
    connect(m_search, &TextField::textChanged, this, [this] { redrawList(); });
    row->addWidget(m_search, 1);
    m_newAccount = btn(QStringLiteral("New Account"), [this] { spawn(this, _create()); },
                       {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    m_newAccount->setObjectName(QStringLiteral("newAccount"));
    m_newAccount->setVisible(m_canManage);
    row->addWidget(m_newAccount);
    QPushButton *refresh = refreshBtn([this] { spawn(this, _load()); }, QString());
    row->addWidget(refresh);
    list->addLayout(row);
    m_arrears = PayerForms::slot(list);
    m_content = PayerForms::slot(list);
    m_page->addWidget(m_listPage);
    redraw();
    spawn(this, _load());
}

GroupAccounts::~GroupAccounts() = default;

QCoro::Task<void> GroupAccounts::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    redraw();
    std::optional<QString> failure;
    json::object reply;
    const bool ok = co_await attempt(this, [this, &reply]() -> QCoro::Task<void> {
        reply = co_await call(QStringLiteral("GET"), ApiPath("/api/group-accounts"));
    }, [&failure](const QString &text) { failure = text; });
    if (!m_loads.isNewest(ticket))
        co_return;
    if (ok)
        m_accounts = std::make_shared<const Records>(rows(std::move(reply)));
    else
        m_message = failure;
    m_loading = false;
    redraw();
}

void GroupAccounts::_open(const QString &id)
{
    m_selected = id;
    m_detail.reset();
    redraw();
    spawn(this, _loadDetail(id));
}

QCoro::Task<void> GroupAccounts::_loadDetail(QString id)
{
    const LoadTicket::Ticket ticket = m_detailLoads.take();
    m_detailLoading = true;
    m_detailFailed = false;
    redraw();
    std::optional<QString> failure;
    json::object reply;
    const bool ok = co_await attempt(this, [this, &reply, id]() -> QCoro::Task<void> {
        reply = co_await call(QStringLiteral("GET"), ApiPath("/api/group-accounts/{}", id));
    }, [&failure](const QString &text) { failure = text; });
    // Only the newest load of the account still open is shown: never one account's figures under
    // another's name.
    if (!m_detailLoads.isNewest(ticket) || m_selected != id)
        co_return;
    if (ok) {
        m_detail = std::move(reply);
    } else {
        m_message = failure;
        // A detail already shown stays; without one the face says what went wrong.
        m_detailFailed = !m_detail.has_value();
    }
    m_detailLoading = false;
    redraw();
}

void GroupAccounts::redraw()
{
    if (m_selected) {
        PayerForms::turnPage(m_page, m_listPage, m_detailPage, [this] { return _detailView(); });
        return;
    }
    PayerForms::turnPage(m_page, m_listPage, m_detailPage, nullptr);
    m_newAccount->setVisible(m_canManage);
    m_messageBar->setMessage(m_message);
    clearLayout(m_arrears);
    if (!m_loading) {
        std::vector<int> owing;
        for (int i = 0; i < int(m_accounts->size()); ++i)
            if (J((*m_accounts)[size_t(i)])["balance"].money().isNegative())
                owing.push_back(i);
        if (!owing.empty()) {
            auto *lines = new QVBoxLayout;
            QFrame *box = PayerForms::notice(QStringLiteral("arrearsBox"), lines);
            QLabel *head = kitText(accounts::arrearsHeading(int(owing.size())), TextRole::CardTitle);
            head->setObjectName(QStringLiteral("arrearsHeading"));
            lines->addWidget(head);
            const SharedRecords all = m_accounts;
            for (int i : owing) {
                const J a((*all)[size_t(i)]);
                auto *line = new ListRow(a["name"].str());
                line->setObjectName(QStringLiteral("arrearsLine"));
                QLabel *owes = kitText(QStringLiteral("Owes UGX ") + jfmt(a["balance"].money().abs()), TextRole::Warn);
                owes->setObjectName(QStringLiteral("owes"));
                line->addTrailing(owes);
                const QString id = a["id"].str();
                line->setOnTap([this, id] { QMetaObject::invokeMethod(this, [this, id] { _open(id); }, Qt::QueuedConnection); });
                lines->addWidget(line);
            }
            m_arrears->addWidget(box);
        }
    }
    redrawList();
}

void GroupAccounts::redrawList()
{
    if (m_selected)
        return;
    if (m_loading || m_accounts->empty()) {
        m_table = nullptr;
        PayerForms::emptyNote(*this, m_content,
                              m_loading ? QStringLiteral("Loading…") : QStringLiteral("No group accounts yet. Create one to get started."));
        return;
    }
    std::vector<int> shown = accounts::searched(*m_accounts, m_search->text());
    if (shown.empty()) {
        m_table = nullptr;
        PayerForms::emptyNote(*this, m_content, QStringLiteral("No accounts match your search."));
        return;
    }
    if (!m_table) {
        clearLayout(m_content);
        QList<Column> columns = {
            {.header = QStringLiteral("Account Name"), .flex = 3, .text = [](const json::object &r) { return J(r)["name"].str(); }, .bold = true},
            {.header = QStringLiteral("Type"), .flex = 2, .text = [](const json::object &r) { return J(r)["type"].str(); },
             .color = [](const json::object &) { return std::optional<QColor>(KitColors::grey); }},
            {.header = QStringLiteral("Owner"), .flex = 2, .text = [](const json::object &r) { return J(r)["ownerName"].str(); },
             .color = [](const json::object &) { return std::optional<QColor>(KitColors::grey); }},
            {.header = QStringLiteral("Balance"), .flex = 2,
             .text = [](const json::object &r) { return QStringLiteral("UGX ") + jfmt(J(r)["balance"].money()); },
             .align = Qt::AlignRight | Qt::AlignVCenter, .bold = true,
             .color = [](const json::object &r) {
                 return std::optional<QColor>(J(r)["balance"].money().isNegative() ? KitColors::moneyDue : KitColors::moneyPaid);
             }},
            {.header = QStringLiteral("Credit Limit"), .flex = 2,
             .text = [](const json::object &r) { return QStringLiteral("UGX ") + jfmt(J(r)["creditLimit"].money()); },
             .align = Qt::AlignRight | Qt::AlignVCenter, .color = [](const json::object &) { return std::optional<QColor>(KitColors::grey); }},
            {.header = QStringLiteral("Members"), .flex = 1,
             .text = [](const json::object &r) { return J(r)["memberCount"].has() ? J(r)["memberCount"].str() : QStringLiteral("0"); },
             .align = Qt::AlignCenter},
            {.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &r) { return J(r)["status"].str(); },
             .kind = CellKind::Badge, .badgeColors = [](const json::object &r) { return groupStatusColours(J(r)["status"].str()); }},
        };
        m_table = table(columns, Records(),
                        {.onTap = PayerForms::tapOpens(this, m_table, [this](const json::object &account) { _open(J(account)["id"].str()); })});
        m_table->setObjectName(QStringLiteral("groupAccountsTable"));
        m_content->addWidget(m_table);
    }
    m_table->setRows(m_accounts, std::move(shown));
}

QCoro::Task<void> GroupAccounts::_create()
{
    auto type = std::make_shared<QString>(QStringLiteral("FAMILY"));
    QPointer<TextField> name = tf({.hint = QStringLiteral("e.g. Mukasa Family or Riverside Traders Ltd")});
    QPointer<TextField> limit = tf({.hint = QStringLiteral("0"), .number = true});
    QPointer<TextField> owner = tf({.hint = QStringLiteral("Full name")});
    QPointer<TextField> phone = tf({.hint = QStringLiteral("+256…")});
    QPointer<TextField> email = tf({.hint = QStringLiteral("Optional")});
    QPointer<TextField> notes = tf({.hint = QStringLiteral("Optional notes"), .lines = 2});
    limit->setText(QStringLiteral("0"));
    name->setObjectName(QStringLiteral("accountName"));
    limit->setObjectName(QStringLiteral("accountLimit"));
    owner->setObjectName(QStringLiteral("accountOwner"));
    phone->setObjectName(QStringLiteral("accountPhone"));
    email->setObjectName(QStringLiteral("accountEmail"));
    notes->setObjectName(QStringLiteral("accountNotes"));
    const QList<QPointer<TextField>> fields = {name, limit, owner, phone, email, notes};
    auto redrawNow = std::make_shared<std::function<void()>>();
    for (const QPointer<TextField> &f : {name, owner})
        connect(f, &TextField::textChanged, f, [redrawNow] {
            if (*redrawNow)
                (*redrawNow)();
        });
    BodyBuilder body = [this, fields, type, redrawNow](std::function<void()> redraw) -> QWidget * {
        *redrawNow = redraw;
        auto *box = new QWidget;
        QVBoxLayout *c = stack(box, 8);
        c->addWidget(labelled(*this, QStringLiteral("Account Name *"), fields[0]));
        QComboBox *kind = dd(*type,
                             {{QStringLiteral("FAMILY"), QStringLiteral("Family")}, {QStringLiteral("CORPORATE"), QStringLiteral("Corporate / Employer")},
                              {QStringLiteral("OTHER"), QStringLiteral("Other")}},
                             [type](std::optional<QString> v) {
                                 if (v)
                                     *type = *v;
                             });
        kind->setObjectName(QStringLiteral("accountType"));
        c->addWidget(labelled(*this, QStringLiteral("Account Type *"), kind));
        c->addWidget(labelled(*this, QStringLiteral("Credit Limit (UGX)"), fields[1]));
        c->addWidget(labelled(*this, QStringLiteral("Account Owner / Contact Name *"), fields[2]));
        c->addWidget(labelled(*this, QStringLiteral("Owner Phone"), fields[3]));
        c->addWidget(labelled(*this, QStringLiteral("Owner Email"), fields[4]));
        c->addWidget(labelled(*this, QStringLiteral("Notes"), fields[5]));
        return box;
    };
    auto textOf = [](const QPointer<TextField> &f) { return f ? f->text() : QString(); };
    Action save = [this, fields, type, textOf]() -> QCoro::Task<void> {
        json::object sent;
        sent["name"] = textOf(fields[0]).toStdString();
        sent["type"] = type->toStdString();
        sent["ownerName"] = textOf(fields[2]).toStdString();
        sent["ownerPhone"] = textOf(fields[3]).toStdString();
        sent["ownerEmail"] = textOf(fields[4]).toStdString();
        sent["creditLimit"] = textOf(fields[1]).toStdString();
        sent["notes"] = textOf(fields[5]).toStdString();
        const bool saved = co_await guarded(this, run([this, sent]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), ApiPath("/api/group-accounts"), json::value(sent));
            co_await _load();
        }, QStringLiteral("Account created")));
        (void)saved;
    };
    DialogOptions options{.enabled = [name, owner] { return name && owner && !name->text().trimmed().isEmpty() && !owner->text().trimmed().isEmpty(); },
                          .width = 440, .awaitAction = true};
    co_await guarded(this, dialog(QStringLiteral("New Group Account"), body, QStringLiteral("Create Account"), save, options));
    for (const QPointer<TextField> &f : fields)
        if (f && !f->parentWidget())
            delete f.data();
}

// ---- Wallets -----------------------------------------------------------------------------------------

WalletAccounts::WalletAccounts(DesktopApi *api, bool canManage, QString role, std::optional<QString> siteId, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_canManage(canManage), m_role(std::move(role)), m_siteId(std::move(siteId)),
      m_wallets(std::make_shared<const Records>()), m_transactions(std::make_shared<const Records>())
{
    setObjectName(QStringLiteral("walletAccounts"));
    m_page = stack(this);
    m_listPage = new QWidget;
    QVBoxLayout *list = stack(m_listPage);
    m_messageBar = messageBar(std::nullopt);
    list->addWidget(m_messageBar);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_search = tf({.hint = QStringLiteral("Search by patient name, code or phone…")});
    m_search->setObjectName(QStringLiteral("walletSearch"));
    connect(m_search, &TextField::textChanged, this, [this] { redrawList(); });
    row->addWidget(m_search, 1);
    m_choice = PayerForms::slot(row);
    row->addWidget(refreshBtn([this] { spawn(this, _load()); }, QString()));
    list->addLayout(row);
    m_tiles = PayerForms::slot(list);
    m_content = PayerForms::slot(list);
    m_page->addWidget(m_listPage);
    redraw();
    spawn(this, _load());
}

WalletAccounts::~WalletAccounts() = default;

QCoro::Task<void> WalletAccounts::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    redraw();
    Query query;
    if (m_siteId && !m_siteId->isEmpty())
        query.add(QStringLiteral("site_id"), *m_siteId);
    std::optional<QString> failure;
    json::object reply;
    const bool ok = co_await attempt(this, [this, &reply, query]() -> QCoro::Task<void> {
        reply = co_await call(QStringLiteral("GET"), ApiPath("/api/wallet-accounts"), query);
    }, [&failure](const QString &text) { failure = text; });
    if (!m_loads.isNewest(ticket))
        co_return;
    if (ok) {
        m_wallets = std::make_shared<const Records>(rows(std::move(reply)));
        index();
    } else {
        m_message = failure;
    }
    m_loading = false;
    redraw();
}

void WalletAccounts::index()
{
    const size_t n = m_wallets->size();
    m_names.assign(n, QString());
    m_codes.assign(n, QString());
    m_phones.assign(n, QString());
    m_balances.assign(n, Money());
    for (size_t i = 0; i < n; ++i) {
        const json::object &w = (*m_wallets)[i];
        m_names[i] = searchFold(accounts::walletName(w));
        m_codes[i] = searchFold(accounts::walletCode(w));
        m_phones[i] = accounts::walletPhone(w);
        m_balances[i] = J(w)["balance"].money();
    }
}

std::vector<int> WalletAccounts::filtered() const
{
    std::vector<int> out;
    const QString typed = m_search->text();
    const QString lower = typed.toLower();
    for (int i = 0; i < int(m_wallets->size()); ++i) {
        if (!m_showAll && !m_balances[size_t(i)].isPositive())
            continue;
        if (!typed.isEmpty() && !m_names[size_t(i)].contains(lower) && !m_phones[size_t(i)].contains(typed)
            && !m_codes[size_t(i)].contains(lower))
            continue;
        out.push_back(i);
    }
    return out;
}

void WalletAccounts::setRole(QString role, bool canManage)
{
    m_role = std::move(role);
    m_canManage = canManage;
    redraw();
}

void WalletAccounts::setShowAll(bool all)
{
    m_showAll = all;
    redraw();
}

void WalletAccounts::_open(const json::object &wallet)
{
    m_selected = wallet;
    m_transactions = std::make_shared<const Records>();
    redraw();
    spawn(this, _loadTx(selectedPatientId()));
}

void WalletAccounts::redraw()
{
    if (m_selected) {
        PayerForms::turnPage(m_page, m_listPage, m_detailPage, [this] { return _detailView(); });
        return;
    }
    PayerForms::turnPage(m_page, m_listPage, m_detailPage, nullptr);
    m_messageBar->setMessage(m_message);
    int withBalance = 0;
    int overdrafts = 0;
    Money total;
    for (const Money &b : m_balances) {
        withBalance += b.isPositive() ? 1 : 0;
        overdrafts += b.isNegative() ? 1 : 0;
        total += b;
    }
    clearLayout(m_choice);
    auto *choice = new QWidget;
    auto *parts = new QHBoxLayout(choice);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(0);
    QPushButton *some = btn(QStringLiteral("With Balance (") + QString::number(withBalance) + QStringLiteral(")"), [this] { setShowAll(false); },
                            {.primary = !m_showAll});
    some->setObjectName(QStringLiteral("withBalance"));
    QPushButton *all = btn(QStringLiteral("All (") + QString::number(m_wallets->size()) + QStringLiteral(")"), [this] { setShowAll(true); },
                           {.primary = m_showAll});
    all->setObjectName(QStringLiteral("allWallets"));
    parts->addWidget(some);
    parts->addWidget(all);
    m_choice->addWidget(choice);
    clearLayout(m_tiles);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    QWidget *count = stat(QStringLiteral("Total Wallets"), QString::number(m_wallets->size()), KitColors::blue, KitColors::chipBorder);
    count->setObjectName(QStringLiteral("totalWallets"));
    QWidget *sum = stat(QStringLiteral("Total Balance"), QStringLiteral("UGX ") + jfmt(total), KitColors::moneyPaid, KitColors::Tones::green.bg);
    sum->setObjectName(QStringLiteral("totalBalance"));
    QWidget *owing = stat(QStringLiteral("Overdrafts"), QString::number(overdrafts), KitColors::red, KitColors::Tones::red.bg);
    owing->setObjectName(QStringLiteral("overdrafts"));
    tiles->addWidget(count, 1);
    tiles->addWidget(sum, 1);
    tiles->addWidget(owing, 1);
    m_tiles->addLayout(tiles);
    redrawList();
}

void WalletAccounts::redrawList()
{
    if (m_selected)
        return;
    std::vector<int> shown = m_loading ? std::vector<int>() : filtered();
    if (m_loading || shown.empty()) {
        m_table = nullptr;
        PayerForms::emptyNote(*this, m_content, m_loading ? QStringLiteral("Loading wallet accounts…") : QStringLiteral("No patient wallets found."));
        return;
    }
    if (!m_table) {
        clearLayout(m_content);
        QList<Column> columns = {
            {.header = QStringLiteral("Patient"), .flex = 3,
             .text = [](const json::object &r) {
                 const QString code = accounts::walletCode(r);
                 return accounts::walletName(r) + (code.isEmpty() ? QString() : QStringLiteral("  ·  ") + code);
             },
             .bold = true},
            {.header = QStringLiteral("Phone"), .flex = 2, .text = [](const json::object &r) { return accounts::walletPhone(r); },
             .color = [](const json::object &) { return std::optional<QColor>(KitColors::grey); }},
            {.header = QStringLiteral("Balance"), .flex = 2,
             .text = [](const json::object &r) {
                 const Money b = J(r)["balance"].money();
                 return QStringLiteral("UGX ") + jfmt(b) + (b.isNegative() ? QStringLiteral("  Overdraft") : QString());
             },
             .bold = true,
             .color = [](const json::object &r) {
                 return std::optional<QColor>(J(r)["balance"].money().isNegative() ? KitColors::red : KitColors::moneyPaid);
             }},
            {.header = QStringLiteral("Overdraft Limit"), .flex = 2,
             .text = [](const json::object &r) {
                 const Money limit = J(r)["creditLimit"].money();
                 return limit.isPositive() ? QStringLiteral("UGX ") + jfmt(limit) : QStringLiteral("None");
             },
             .align = Qt::AlignRight | Qt::AlignVCenter, .color = [](const json::object &) { return std::optional<QColor>(KitColors::grey); }},
            {.header = QStringLiteral("Action"), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Manage ›"); },
             .align = Qt::AlignCenter, .color = [](const json::object &) { return std::optional<QColor>(KitColors::blue); }},
        };
        m_table = table(columns, Records(), {.onTap = PayerForms::tapOpens(this, m_table, [this](const json::object &wallet) { _open(wallet); })});
        m_table->setObjectName(QStringLiteral("walletsTable"));
        m_content->addWidget(m_table);
        m_tableOf.reset();
    }
    if (m_tableOf == m_wallets && shown == m_tableRows)
        return;
    m_tableOf = m_wallets;
    m_tableRows = shown;
    m_table->setRows(m_wallets, std::move(shown));
}

// ---- The panel ---------------------------------------------------------------------------------------

AccountsPanel::AccountsPanel(DesktopApi *api, QString role, std::optional<QString> siteId, QWidget *parent)
    : QWidget(parent), m_api(api), m_role(std::move(role)), m_siteId(std::move(siteId))
{
    setObjectName(QStringLiteral("accountsPanel"));
    QVBoxLayout *c = stack(this);
    m_tabs = iconTabs({{QStringLiteral("Group Accounts"), Icon::Users},
                       {QStringLiteral("ANC Accounts"), Icon::Heart},
                       {QStringLiteral("Wallet Accounts"), Icon::Wallet}},
                      0, [this](int index) { selectTab(index); });
    c->addWidget(m_tabs);
    m_slot = PayerForms::slot(c);
    c->addStretch(1);
    selectTab(0);
}

void AccountsPanel::selectTab(int index)
{
    // The tab already shown keeps its view and what it holds.
    if (index == m_tab)
        return;
    m_tab = index;
    m_tabs->setSelected(index);
    clearLayout(m_slot);
    const bool manage = accounts::canManage(m_role);
    if (index == 0) {
        m_current = new GroupAccounts(m_api, manage);
    } else if (index == 1) {
        m_current = new AncAccounts(m_api, manage);
    } else {
        m_current = new WalletAccounts(m_api, manage, m_role, m_siteId);
    }
    m_slot->addWidget(m_current);
}

void AccountsPanel::setRole(QString role)
{
    m_role = std::move(role);
    const bool manage = accounts::canManage(m_role);
    if (auto *group = qobject_cast<GroupAccounts *>(m_current))
        group->setCanManage(manage);
    else if (auto *anc = qobject_cast<AncAccounts *>(m_current))
        anc->setCanManage(manage);
    else if (auto *wallets = qobject_cast<WalletAccounts *>(m_current))
        wallets->setRole(m_role, manage);
}

void AccountsPanel::setSiteId(std::optional<QString> siteId)
{
    m_siteId = std::move(siteId);
    // The wallet list takes the new site at its next load.
    if (auto *wallets = qobject_cast<WalletAccounts *>(m_current))
        wallets->setSiteId(m_siteId);
}
