// A page made of tabs, one screen per tab: the "shifts" group (shifts and rosters, alerts,
// coverage, attendance) and the "sla" group (rules, metrics). Only the chosen tab's screen
// exists; choosing a tab builds its screen anew. Tabs whose screens are not part of the program
// yet are not shown.
#pragma once

#include "shell/home_context.h"
#include "shell/navigation.h"
#include "kit/web_kit.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;
class WebTabs;

class GroupTabsScreen : public QWidget, public WebKit, public RefreshablePage
{
    Q_OBJECT
public:
    GroupTabsScreen(const HomeContext &context, const QString &group, QWidget *parent = nullptr);
    ~GroupTabsScreen() override;

    QString group() const { return m_group; }
    QStringList tabTitles() const; // the tabs shown, in order
    int currentTab() const { return m_current; }
    QWidget *currentPage() const { return m_page; }
    // Builds the tab's screen anew, dropping the one shown.
    void choose(int index);
    // Passes the home screen's refresh on to the tab's screen when it takes one.
    void refresh() override;

private:
    HomeContext m_context;
    QString m_group;
    QList<Navigation::Tab> m_shown; // the group's tabs that have a screen, in order
    WebTabs *m_tabs = nullptr;
    QVBoxLayout *m_body = nullptr;
    QPointer<QWidget> m_page;
    QList<QPointer<QWidget>> m_dropped; // screens taken out and not yet deleted
    int m_current = -1;
};
