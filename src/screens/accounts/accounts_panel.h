// The accounts of the finance office's Group Accounts tab: group accounts (families, employers and
// other payers) with their arrears, the new-account dialog and each account's detail (money
// position, members, statement, deposits), and patient wallets with their balances and overdrafts.
// The panel holds three tabs; a tab's view is made anew each time it is chosen.
#pragma once

#include "core/money.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/look.h"
#include "kit/web_kit.h"

#include <QDateTime>
#include <QWidget>

#include <optional>
#include <vector>

class MessageBar;
class QPushButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class RecordsTable;
class WebTabs;

namespace accounts {
// Whether the role may manage accounts (deposits, new accounts, suspensions).
bool canManage(const QString &role);
// "1 account in arrears", "2 accounts in arrears".
QString arrearsHeading(int count);
// The accounts whose name or owner holds the search text, any case; all for an empty search.
std::vector<int> searched(const Records &accounts, const QString &search);
// A wallet's patient name ("Unknown Patient" when none), phone ("—" when none) and code.
QString walletName(const json::object &wallet);
QString walletPhone(const json::object &wallet);
QString walletCode(const json::object &wallet);

// A deposit's amount: the text read as a number above 0, else none ("12,500", "abc" and "0" are
// none), so no deposit of nothing is ever sent.
std::optional<Money> depositAmount(const QString &text);
// How a deposit into an overdrawn account clears its debt; none when the account owes nothing or
// the amount is no deposit.
struct DepositBreakdown
{
    Money owed;    // the debt before the deposit, above 0
    Money deposit; // above 0
    Money cleared; // the part of the deposit that goes to the debt
    Money after;   // the new balance
};
std::optional<DepositBreakdown> depositBreakdown(Money opening, const QString &amountText);
// An amount with its sign before the currency: "−UGX 20,000" (U+2212) or "UGX 30,000".
QString signedUgx(Money amount);
// The receipt number of a deposit's reply: the transaction id's first 8 characters, upper-cased;
// "—" without one.
QString receiptNumber(const json::object &reply);

// Antenatal accounts.
// The holder: the mother's name, else the account's owner.
QString ancName(const json::object &account);
// The mother's id the account is read by: `linkedPatientId`, else her `patient.id`, else empty.
QString ancPatientId(const json::object &account);
// Whole days from `now` to the date in the value (a bare date is local midnight): the hours between
// them divided by 24, rounded half away from zero; none when the value reads as no date.
std::optional<int> days(const json::value *value, const QDateTime &now);
// The countdown under a due date: in the list ("3d", "Due today", "3d past EDD") and in the
// detail ("3d to go", "Due today!", "3d overdue"), with its colour.
QPair<QString, QColor> eddListLine(int days);
QPair<QString, QColor> eddDetailLine(int days);
// The package column's funding line: "Still due: UGX …" or "Package fully funded ✓", with its
// colour; none without a package amount.
std::optional<QPair<QString, QColor>> fundingLine(const json::object &account);
// An enrolment amount: empty, or a number of 0 or more.
bool enrolmentAmountReads(const QString &text);
// An account detail's header: the way back to its list ("All …"), a chevron and the account's
// name (objects "backToList" and "detailName").
QHBoxLayout *detailCrumb(WebKit &kit, const QString &backLabel, const QString &name, TextRole role,
                         std::function<void()> onBack);
// The current local date and time as the receipts show it.
QString nowText();
// The objects of a JSON list, in its order.
Records objectsOf(const J &list);
// A statement's amount ("+UGX 30,000" in, "UGX 20,000" out in red) and the balance after it.
Column amountColumn();
Column balanceAfterColumn();
// A deposit dialog's fields (named "depositAmount", "depositReference" and "depositNotes") and its
// method, in a hidden holder of their own under `owner`: the dialog borrows them, and the caller
// frees the holder once the dialog has closed for good (or `owner` does, before the dialog).
struct DepositFields
{
    QPointer<QWidget> home;
    QPointer<TextField> amount;
    QPointer<TextField> reference;
    QPointer<TextField> notes;
    std::shared_ptr<QString> method;
    // The kit's deposit form over these fields.
    QWidget *form(WebKit &kit, std::function<void()> redraw) const;
    // Whether the amount reads as a deposit, so "Deposit" may be pressed.
    bool ready() const;
    // An account deposit's body: the amount as typed, the method, the reference and the notes.
    json::object sent() const;
    // A field's text; empty once the field is gone.
    static QString textOf(const QPointer<TextField> &field);
};
DepositFields depositFields(WebKit &kit, QWidget *owner);
} // namespace accounts

// The group accounts list, its arrears box and the new-account dialog.
class GroupAccounts : public QWidget, public WebKit
{
    Q_OBJECT
public:
    GroupAccounts(DesktopApi *api, bool canManage, QWidget *parent = nullptr);
    ~GroupAccounts() override;

    QCoro::Task<void> _load();
    void _open(const QString &id);
    QCoro::Task<void> _loadDetail(QString id);
    QCoro::Task<void> _create();
    QCoro::Task<void> _removeMember(QString patientId);
    QCoro::Task<void> _toggleSuspend();
    QCoro::Task<void> _addMember();
    QCoro::Task<void> _deposit();
    void setCanManage(bool canManage);
    const Records &loaded() const { return *m_accounts; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &selected() const { return m_selected; }
    const std::optional<json::object> &detail() const { return m_detail; }

private:
    void redraw();
    void redrawList();
    QWidget *_detailView();
    QWidget *detailFace();
    QWidget *depositPreview(Money opening, const QString &amountText);
    // After a deposit whose answer did not arrive: whether the account's balance moved by it.
    QCoro::Task<std::optional<bool>> _findDeposit(QString id, Money opening, Money amount);
    void closeDetail();

    bool m_canManage;
    // One write at a time: from the press until its request and the reloads after it have ended.
    BusyGuard m_writing;
    LoadTicket m_detailLoads;
    bool m_detailFailed = false;
    SharedRecords m_accounts;
    bool m_loading = true;
    bool m_detailLoading = false;
    std::optional<QString> m_selected;
    std::optional<json::object> m_detail;
    std::optional<QString> m_message;
    LoadTicket m_loads;
    TextField *m_search = nullptr;
    QPushButton *m_newAccount = nullptr;
    QWidget *m_listPage = nullptr;
    QVBoxLayout *m_arrears = nullptr;
    QVBoxLayout *m_content = nullptr;
    MessageBar *m_messageBar = nullptr;
    QVBoxLayout *m_page = nullptr;
    QWidget *m_detailPage = nullptr;
    RecordsTable *m_table = nullptr;
};

// The patient wallets: search, "With Balance" or "All", the three tiles and the wallet table.
class WalletAccounts : public QWidget, public WebKit
{
    Q_OBJECT
public:
    WalletAccounts(DesktopApi *api, bool canManage, QString role, std::optional<QString> siteId, QWidget *parent = nullptr);
    ~WalletAccounts() override;

    QCoro::Task<void> _load();
    void _open(const json::object &wallet);
    void setSiteId(std::optional<QString> siteId) { m_siteId = std::move(siteId); }
    void setRole(QString role, bool canManage);
    void setShowAll(bool all);
    const Records &loaded() const { return *m_wallets; }
    std::vector<int> filtered() const;
    bool loading() const { return m_loading; }
    QCoro::Task<void> _loadTx(QString patientId);
    QCoro::Task<void> _creditLimit();
    QCoro::Task<void> _drain();
    QCoro::Task<void> _deposit();
    // Only these roles may drain a balance.
    bool _isAdmin() const;
    const std::optional<json::object> &selected() const { return m_selected; }
    bool transactionsLoading() const { return m_txLoading; }

private:
    void redraw();
    void redrawList();
    void index();
    QWidget *_detailView();
    void closeDetail();
    QString selectedPatientId() const;

    bool m_canManage;
    QString m_role;
    std::optional<QString> m_siteId;
    SharedRecords m_wallets;
    // Per wallet, worked out once per load: the lower-cased name and code, the phone, the balance.
    std::vector<QString> m_names;
    std::vector<QString> m_codes;
    std::vector<QString> m_phones;
    std::vector<Money> m_balances;
    bool m_loading = true;
    bool m_showAll = true;
    std::optional<QString> m_message;
    std::optional<json::object> m_selected;
    SharedRecords m_transactions;
    bool m_txLoading = false;
    LoadTicket m_loads;
    LoadTicket m_txLoads;
    // One write at a time: from the press until its request and the reloads after it have ended.
    BusyGuard m_writing;
    TextField *m_search = nullptr;
    QVBoxLayout *m_page = nullptr;
    QWidget *m_listPage = nullptr;
    QWidget *m_detailPage = nullptr;
    MessageBar *m_messageBar = nullptr;
    QVBoxLayout *m_choice = nullptr;
    QVBoxLayout *m_tiles = nullptr;
    QVBoxLayout *m_content = nullptr;
    RecordsTable *m_table = nullptr;
    // What the table was last given: a keystroke that leaves the same wallets passing leaves it be.
    SharedRecords m_tableOf;
    std::vector<int> m_tableRows;
};

class AncPackageManager;

// The antenatal package accounts: list with the due-date countdown, enrolment, and one account's
// detail with its package, covered services, history and deposits.
class AncAccounts : public QWidget, public WebKit
{
    Q_OBJECT
public:
    AncAccounts(DesktopApi *api, bool canManage, QWidget *parent = nullptr);
    ~AncAccounts() override;

    QCoro::Task<void> _load();
    QCoro::Task<void> _enroll();
    QCoro::Task<void> _openAcc(json::object account);
    QCoro::Task<void> _loadPkgServices(QString name);
    QCoro::Task<void> _deposit();
    QCoro::Task<void> _addService();
    QCoro::Task<void> _removeService(QString id);
    void setCanManage(bool canManage);
    const Records &loaded() const { return *m_accounts; }
    bool loading() const { return m_loading; }
    bool opening() const { return m_opening; }
    const std::optional<json::object> &selected() const { return m_selected; }
    const Records &covered() const { return *m_covered; }
    // The places of the accounts the search keeps, in the reply's order.
    std::vector<int> filtered() const;

private:
    void redraw();
    void redrawList();
    void index();
    QWidget *_detailView();
    void closeDetail();

    bool m_canManage;
    SharedRecords m_accounts;
    // Per account, worked out once per load: the lower-cased holder and account name.
    std::vector<QString> m_holders;
    std::vector<QString> m_names;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<json::object> m_selected;
    // Why the open account's own read failed (its list record is shown instead).
    std::optional<QString> m_openFailure;
    bool m_opening = false;
    SharedRecords m_covered;
    LoadTicket m_loads;
    LoadTicket m_opens;
    LoadTicket m_serviceLoads;
    // One write at a time: from the press until its request and the reloads after it have ended.
    BusyGuard m_writing;
    TextField *m_search = nullptr;
    QPushButton *m_enroll = nullptr;
    QVBoxLayout *m_page = nullptr;
    QWidget *m_listPage = nullptr;
    QWidget *m_detailPage = nullptr;
    MessageBar *m_messageBar = nullptr;
    QLabel *m_count = nullptr;
    QVBoxLayout *m_managerSlot = nullptr;
    AncPackageManager *m_manager = nullptr;
    QVBoxLayout *m_content = nullptr;
    RecordsTable *m_table = nullptr;
    SharedRecords m_tableOf;
    std::vector<int> m_tableRows;
};

// The panel: "Group Accounts", "ANC Accounts" and "Wallet Accounts".
class AccountsPanel : public QWidget
{
    Q_OBJECT
public:
    AccountsPanel(DesktopApi *api, QString role, std::optional<QString> siteId, QWidget *parent = nullptr);
    int selectedTab() const { return m_tab; }
    void selectTab(int index);
    QWidget *current() const { return m_current; }
    void setSiteId(std::optional<QString> siteId);
    // A new role reaches the tab shown, which keeps its state; the next tab is made with it.
    void setRole(QString role);

private:
    DesktopApi *m_api;
    QString m_role;
    std::optional<QString> m_siteId;
    int m_tab = -1;
    WebTabs *m_tabs = nullptr;
    QVBoxLayout *m_slot = nullptr;
    QWidget *m_current = nullptr;
};
