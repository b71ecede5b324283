// The accounts panel's Group Accounts tab: group accounts (families, employers and other payers)
// with their arrears, the new-account dialog, and each account's detail (money position, members,
// statement, deposits) in place of the list.
#pragma once

#include "core/money.h"
#include "screens/accounts/account_tab.h"

#include <optional>

class QPushButton;
class QVBoxLayout;

// The group accounts list, its arrears box and the new-account dialog.
class GroupAccounts : public AccountTab
{
    Q_OBJECT
public:
    GroupAccounts(DesktopApi *api, bool canManage, QWidget *parent = nullptr);
    ~GroupAccounts() override;

    QCoro::Task<void> _load() override;
    void _open(const QString &id);
    QCoro::Task<void> _loadDetail(QString id);
    QCoro::Task<void> _create();
    QCoro::Task<void> _removeMember(QString patientId);
    QCoro::Task<void> _toggleSuspend();
    QCoro::Task<void> _addMember();
    QCoro::Task<void> _deposit();
    void setCanManage(bool canManage);
    const std::optional<QString> &selected() const { return m_selected; }
    const std::optional<json::object> &detail() const { return m_detail; }

private:
    void redraw() override;
    void redrawList() override;
    QWidget *_detailView() override;
    QWidget *detailFace();
    QWidget *depositPreview(Money opening, const QString &amountText);
    // After a deposit whose answer did not arrive: whether the account's balance moved by it.
    QCoro::Task<std::optional<bool>> _findDeposit(QString id, Money opening, Money amount);
    void closeDetail();

    LoadTicket m_detailLoads;
    bool m_detailFailed = false;
    bool m_detailLoading = false;
    std::optional<QString> m_selected;
    std::optional<json::object> m_detail;
    QPushButton *m_newAccount = nullptr;
    QVBoxLayout *m_arrears = nullptr;
};
