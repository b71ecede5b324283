// The accounts panel's ANC Accounts tab: antenatal package accounts with the due-date countdown,
// the enrolment of a mother, and one account's detail (package, covered services, history,
// deposits) in place of the list.
#pragma once

#include "screens/accounts/account_tab.h"

#include <optional>
#include <vector>

class AncPackageManager;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The antenatal package accounts: list with the due-date countdown, enrolment, and one account's
// detail with its package, covered services, history and deposits.
class AncAccounts : public AccountTab
{
    Q_OBJECT
public:
    AncAccounts(DesktopApi *api, bool canManage, QWidget *parent = nullptr);
    ~AncAccounts() override;

    QCoro::Task<void> _load() override;
    QCoro::Task<void> _enroll();
    QCoro::Task<void> _openAcc(json::object account);
    QCoro::Task<void> _loadPkgServices(QString name);
    QCoro::Task<void> _deposit();
    QCoro::Task<void> _addService();
    QCoro::Task<void> _removeService(QString id);
    void setCanManage(bool canManage);
    bool opening() const { return m_opening; }
    const std::optional<json::object> &selected() const { return m_selected; }
    const Records &covered() const { return *m_covered; }
    // The places of the accounts the search keeps, in the reply's order.
    std::vector<int> filtered() const;

private:
    void redraw() override;
    void redrawList() override;
    void index() override;
    QWidget *_detailView() override;
    void closeDetail();

    // Per account, worked out once per load: the lower-cased holder and account name.
    std::vector<QString> m_holders;
    std::vector<QString> m_names;
    std::optional<json::object> m_selected;
    // Why the open account's own read failed (its list record is shown instead).
    std::optional<QString> m_openFailure;
    bool m_opening = false;
    SharedRecords m_covered;
    LoadTicket m_opens;
    LoadTicket m_serviceLoads;
    QPushButton *m_enroll = nullptr;
    QLabel *m_count = nullptr;
    QVBoxLayout *m_managerSlot = nullptr;
    AncPackageManager *m_manager = nullptr;
};
