// The accounts panel's ANC Accounts tab: antenatal package accounts with the due-date countdown,
// the enrolment of a mother, and one account's detail (package, covered services, history,
// deposits) in place of the list.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>
#include <vector>

class AncPackageManager;
class MessageBar;
class QLabel;
class QPushButton;
class QVBoxLayout;
class RecordsTable;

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
