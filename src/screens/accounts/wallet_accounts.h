// The accounts panel's Wallet Accounts tab: patient wallets with their balances and overdrafts,
// and each wallet's detail (history, deposits, overdraft limit, draining) in place of the list.
#pragma once

#include "core/money.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>
#include <vector>

class MessageBar;
class QVBoxLayout;
class RecordsTable;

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
