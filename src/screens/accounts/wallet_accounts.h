// The accounts panel's Wallet Accounts tab: patient wallets with their balances and overdrafts,
// and each wallet's detail (history, deposits, overdraft limit, draining) in place of the list.
#pragma once

#include "core/money.h"
#include "screens/accounts/account_tab.h"

#include <optional>
#include <vector>

class QVBoxLayout;

// The patient wallets: search, "With Balance" or "All", the three tiles and the wallet table.
class WalletAccounts : public AccountTab
{
    Q_OBJECT
public:
    WalletAccounts(DesktopApi *api, bool canManage, QString role, std::optional<QString> siteId, QWidget *parent = nullptr);
    ~WalletAccounts() override;

    QCoro::Task<void> _load() override;
    void _open(const json::object &wallet);
    void setSiteId(std::optional<QString> siteId) { m_siteId = std::move(siteId); }
    void setRole(QString role, bool canManage);
    void setShowAll(bool all);
    std::vector<int> filtered() const;
    QCoro::Task<void> _loadTx(QString patientId);
    QCoro::Task<void> _creditLimit();
    QCoro::Task<void> _drain();
    QCoro::Task<void> _deposit();
    // Only these roles may drain a balance.
    bool _isAdmin() const;
    const std::optional<json::object> &selected() const { return m_selected; }
    bool transactionsLoading() const { return m_txLoading; }

private:
    void redraw() override;
    void redrawList() override;
    void index() override;
    QWidget *_detailView() override;
    void closeDetail();
    QString selectedPatientId() const;

    QString m_role;
    std::optional<QString> m_siteId;
    // Per wallet, worked out once per load: the lower-cased name and code, the phone, the balance.
    std::vector<QString> m_names;
    std::vector<QString> m_codes;
    std::vector<QString> m_phones;
    std::vector<Money> m_balances;
    bool m_showAll = true;
    std::optional<json::object> m_selected;
    SharedRecords m_transactions;
    bool m_txLoading = false;
    LoadTicket m_txLoads;
    QVBoxLayout *m_choice = nullptr;
    QVBoxLayout *m_tiles = nullptr;
};
