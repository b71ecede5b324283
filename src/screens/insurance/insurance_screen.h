// The insurance companies the hospital bills, for every site or for one, and the group and
// corporate billing accounts: two tabs, each with a site filter, kept for as long as the screen.
#pragma once

#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class MessageBar;
class QVBoxLayout;
class WebTabs;

namespace insurance {
// "1 provider across all sites", "0 providers at Town Clinic".
QString providerCount(int count, const QString &filter, const QString &siteName);
// The status an account's button moves it to: SUSPENDED from ACTIVE (or none), else ACTIVE.
QString nextAccountStatus(const json::object &account);
// The accounts whose name or owner holds the search text, any case.
Records searchedAccounts(const Records &accounts, const QString &search);
} // namespace insurance

class InsuranceScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit InsuranceScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~InsuranceScreen() override;

    QCoro::Task<void> _loadIns();
    QCoro::Task<void> _loadGa();
    QCoro::Task<void> _insForm(std::optional<json::object> insurer);
    QCoro::Task<void> _gaForm(std::optional<json::object> account);
    QCoro::Task<void> _toggleInsurer(json::object insurer);
    QCoro::Task<void> _deleteInsurer(json::object insurer);
    QCoro::Task<void> _toggleAccount(json::object account);
    QCoro::Task<bool> _confirm(QString text);

    void selectTab(int index);
    void setInsurerFilter(const QString &value);
    void setAccountFilter(const QString &value);
    const Records &insurers() const { return m_insurers; }
    const Records &accounts() const { return m_accounts; }
    const QString &organizationId() const { return m_org; }
    const std::optional<QString> &message() const { return m_message; }

private:
    QCoro::Task<void> _init();
    void redraw();
    void redrawAccountTable();
    QWidget *insTab();
    QWidget *gaTab();
    QString _siteName(const QString &id) const;

    Records m_sites;
    QString m_org;
    Records m_insurers;
    Records m_accounts;
    QString m_insFilter = QStringLiteral("all");
    QString m_gaFilter = QStringLiteral("all");
    int m_tab = 0;
    std::optional<QString> m_message;
    LoadTicket m_insLoads;
    LoadTicket m_gaLoads;

    MessageBar *m_messageBar = nullptr;
    WebTabs *m_tabs = nullptr;
    QVBoxLayout *m_tabSlot = nullptr;
    QVBoxLayout *m_body = nullptr;
    QVBoxLayout *m_accountTable = nullptr;
    TextField *m_search = nullptr;
};
