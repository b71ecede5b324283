// The Wallet Accounts tab's list: "With Balance" or "All", the three tiles and the wallet table
// with its search. A wallet's detail face is in wallet_detail.cpp.
#include "screens/accounts/wallet_accounts.h"
#include "screens/accounts/accounts_rules.h"

#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/kit_layout.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using KitLayout::slot;

} // namespace

// The transaction list starts as an empty list and not as a null pointer, because _detailView()
// calls empty() and size() on it unchecked.
WalletAccounts::WalletAccounts(DesktopApi *api, bool canManage, QString role, std::optional<QString> siteId, QWidget *parent)
    : AccountTab(api, canManage, QStringLiteral("walletAccounts"), parent), m_role(std::move(role)), m_siteId(std::move(siteId)),
      m_transactions(std::make_shared<const Records>())
{
    QVBoxLayout *list = listColumn();
    QHBoxLayout *row = toolRow(QStringLiteral("Search by patient name, code or phone…"), QStringLiteral("walletSearch"));
    // The choice buttons get a slot of their own inside the tool row: their captions carry counts,
    // so redraw() replaces them while the search field beside them stays.
    m_choice = slot(row);
    closeTools(list, row);
    m_tiles = slot(list);
    m_content = slot(list);
    // Comes after the slots are made, since redraw() fills m_choice and m_tiles without testing
    // them for null.
    start();
}

WalletAccounts::~WalletAccounts() = default;

QCoro::Task<void> WalletAccounts::_load()
{
    Query query;
    // A missing site and an empty one are treated alike: no site_id is sent with the request.
    if (m_siteId && !m_siteId->isEmpty())
        query.add(QStringLiteral("site_id"), *m_siteId);
    return readList(ApiPath("/api/wallet-accounts"), query);
}

// Prepares four lists that run parallel to m_records, so position 3 in each belongs to record 3.
// They must be rebuilt whenever the records are replaced, because filtered() and redraw() read
// them without looking at the records again.
void WalletAccounts::index()
{
    const size_t n = m_records->size();
    m_names.assign(n, QString());
    m_codes.assign(n, QString());
    m_phones.assign(n, QString());
    m_balances.assign(n, Money());
    for (size_t i = 0; i < n; ++i) {
        const json::object &w = (*m_records)[i];
        // Names and codes are folded once here, so that filtering on each search doesn't have to
        // repeat it for every wallet. The phone is kept as it is.
        m_names[i] = searchFold(accounts::walletName(w));
        m_codes[i] = searchFold(accounts::walletCode(w));
        m_phones[i] = accounts::walletPhone(w);
        m_balances[i] = J(w)["balance"].money();
    }
}

// Returns the positions of the wallets to show, in record order. It relies on index() having run
// for the present m_records, since it reads the parallel lists at those positions.
std::vector<int> WalletAccounts::filtered() const
{
    std::vector<int> out;
    const QString typed = m_search->text();
    const QString lower = typed.toLower();
    for (int i = 0; i < int(m_records->size()); ++i) {
        // "With Balance" means above zero, so both empty and overdrawn wallets are left out: of
        // 5000, 0 and -2000 only the first stays.
        if (!m_showAll && !m_balances[size_t(i)].isPositive())
            continue;
        // One match in name, phone or code is enough. Names and codes are compared with the
        // lower-cased text, phones with the text as typed; an empty search lets every wallet
        // through.
        if (!typed.isEmpty() && !m_names[size_t(i)].contains(lower) && !m_phones[size_t(i)].contains(typed)
            && !m_codes[size_t(i)].contains(lower))
            continue;
        out.push_back(i);
    }
    return out;
}

// A redraw is needed because the role and the right to manage decide which buttons _detailView()
// offers.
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

// The wallet is copied from its list row and the detail works from that copy. Loading the list
// again doesn't update it, which is why _creditLimit() and _deposit() write their results into
// m_selected themselves.
void WalletAccounts::_open(const json::object &wallet)
{
    m_selected = wallet;
    // Clears the last wallet's history before the page turns, so it isn't shown under this one's
    // name.
    m_transactions = std::make_shared<const Records>();
    redraw();
    // The id is read after m_selected has been set; before that it would be the previous wallet's,
    // or empty.
    spawn(this, _loadTx(selectedPatientId()));
}

// Rebuilds the choice buttons, the tiles and then the table. The figures are taken from all the
// wallets, whatever the search or the choice, so they don't move while someone is typing.
void WalletAccounts::redraw()
{
    turnPage(m_selected.has_value());
    if (m_selected)
        return;
    m_messageBar->setMessage(m_message);
    int withBalance = 0;
    int overdrafts = 0;
    Money total;
    // Balances of 5000, 0 and -2000 give one wallet with a balance, one overdraft and a total of
    // 3000: overdrafts are taken off the total, and a zero balance counts for neither.
    for (const Money &b : m_balances) {
        withBalance += b.isPositive() ? 1 : 0;
        overdrafts += b.isNegative() ? 1 : 0;
        total += b;
    }
    dropContents(m_choice);
    auto *choice = new QWidget;
    auto *parts = new QHBoxLayout(choice);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(0);
    // The button for the present choice is drawn as the primary one, and the two conditions are
    // opposites, so exactly one of them stands out.
    QPushButton *some = btn(QStringLiteral("With Balance (") + QString::number(withBalance) + QStringLiteral(")"), [this] { setShowAll(false); },
                            {.primary = !m_showAll});
    some->setObjectName(QStringLiteral("withBalance"));
    QPushButton *all = btn(QStringLiteral("All (") + QString::number(m_records->size()) + QStringLiteral(")"), [this] { setShowAll(true); },
                           {.primary = m_showAll});
    all->setObjectName(QStringLiteral("allWallets"));
    parts->addWidget(some);
    parts->addWidget(all);
    m_choice->addWidget(choice);
    dropContents(m_tiles);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    QWidget *count = stat(QStringLiteral("Total Wallets"), QString::number(m_records->size()), KitColors::blue, KitColors::chipBorder);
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
    // filtered() isn't asked while a load is running; the list shows the loading note instead.
    // Afterwards one note serves both for no wallets and for no matches.
    std::vector<int> shown = m_loading ? std::vector<int>() : filtered();
    if (m_loading || shown.empty()) {
        showNote(m_loading ? QStringLiteral("Loading wallet accounts…") : QStringLiteral("No patient wallets found."));
        return;
    }
    showRows(std::move(shown), [this] {
        const QList<Column> columns = {
            {.header = QStringLiteral("Patient"), .flex = 3,
             .text = [](const json::object &r) {
                 // The code follows the name after a dot, and a wallet without a code shows the
                 // name alone with no separator left hanging.
                 const QString code = accounts::walletCode(r);
                 return accounts::walletName(r) + (code.isEmpty() ? QString() : QStringLiteral("  ·  ") + code);
             },
             .bold = true},
            {.header = QStringLiteral("Phone"), .flex = 2, .text = [](const json::object &r) { return accounts::walletPhone(r); },
             .color = [](const json::object &) { return std::optional<QColor>(KitColors::grey); }},
            {.header = QStringLiteral("Balance"), .flex = 2,
             .text = [](const json::object &r) {
                 const Money b = J(r)["balance"].money();
                 // An overdrawn balance is marked in words as well as by colour, so the two states
                 // can be told apart without seeing the red.
                 return QStringLiteral("UGX ") + jfmt(b) + (b.isNegative() ? QStringLiteral("  Overdraft") : QString());
             },
             .bold = true,
             .color = [](const json::object &r) {
                 return std::optional<QColor>(J(r)["balance"].money().isNegative() ? KitColors::red : KitColors::moneyPaid);
             }},
            {.header = QStringLiteral("Overdraft Limit"), .flex = 2,
             .text = [](const json::object &r) {
                 const Money limit = J(r)["creditLimit"].money();
                 // A limit of zero means no overdraft is allowed, so it reads "None" instead of an
                 // amount.
                 return limit.isPositive() ? QStringLiteral("UGX ") + jfmt(limit) : QStringLiteral("None");
             },
             .align = Qt::AlignRight | Qt::AlignVCenter, .color = [](const json::object &) { return std::optional<QColor>(KitColors::grey); }},
            {.header = QStringLiteral("Action"), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Manage ›"); },
             .align = Qt::AlignCenter, .color = [](const json::object &) { return std::optional<QColor>(KitColors::blue); }},
        };
        // The whole record is passed on, not just its id, because the detail page is drawn from
        // the row's own data.
        RecordsTable *wallets = table(columns, Records(), {.onTap = tapOpens([this](const json::object &wallet) { _open(wallet); })});
        wallets->setObjectName(QStringLiteral("walletsTable"));
        return wallets;
    });
}
