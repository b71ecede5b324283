// The accounts of the finance office's Group Accounts tab: a panel of three tabs, "Group
// Accounts", "ANC Accounts" and "Wallet Accounts"; a tab's view is made anew each time it is
// chosen.
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class DesktopApi;
class QVBoxLayout;
class WebTabs;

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
