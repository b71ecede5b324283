// The accounts of the finance office's Group Accounts tab: group accounts (families, employers and
// other payers) with their arrears and the new-account dialog, and patient wallets with their
// balances and overdrafts. The panel holds three tabs; a tab's view is made anew each time it is
// chosen. An account's or a wallet's detail shows its frame only: its name, "Loading account…"
// and the way back.
#pragma once

#include "core/money.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>
#include <vector>

class MessageBar;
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
    const Records &loaded() const { return *m_accounts; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &selected() const { return m_selected; }

private:
    void redraw();
    void redrawList();
    QWidget *detailView();

    bool m_canManage;
    SharedRecords m_accounts;
    bool m_loading = true;
    bool m_detailLoading = false;
    std::optional<QString> m_selected;
    std::optional<json::object> m_detail;
    std::optional<QString> m_message;
    LoadTicket m_loads;
    TextField *m_search = nullptr;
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
    void setShowAll(bool all);
    const Records &loaded() const { return *m_wallets; }
    std::vector<int> filtered() const;
    bool loading() const { return m_loading; }

private:
    void redraw();
    void redrawList();
    void index();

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
    LoadTicket m_loads;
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

private:
    DesktopApi *m_api;
    QString m_role;
    std::optional<QString> m_siteId;
    int m_tab = -1;
    WebTabs *m_tabs = nullptr;
    QVBoxLayout *m_slot = nullptr;
    QWidget *m_current = nullptr;
};
