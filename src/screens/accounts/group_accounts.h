// The accounts panel's Group Accounts tab: group accounts (families, employers and other payers)
// with their arrears, the new-account dialog, and each account's detail (money position, members,
// statement, deposits) in place of the list.
#pragma once

#include "core/money.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class MessageBar;
class QPushButton;
class QVBoxLayout;
class RecordsTable;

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
