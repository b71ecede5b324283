// The workspace after sign-in: a header, the status banners, a sidebar built from the navigation
// table for the signed-in role, and one content area showing the chosen item's page. What later
// areas add besides pages (the synchronisation strip, the update prompt, the install request, the
// incoming-call watcher) they register in home_hooks.h.
#pragma once

#include "shell/home_context.h"
#include "core/session.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <chrono>
#include <memory>

class AgentClient;
class DesktopApi;

class HomeScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    HomeScreen(DesktopApi *api, AgentClient *agent, SignedInSession session, QWidget *parent = nullptr);
    ~HomeScreen() override;

    // How often the status (and the banners' agent reads) is read again: 20 s unless changed.
    void setRefreshInterval(std::chrono::milliseconds interval);
    int currentItem() const;      // the item shown
    QWidget *currentPage() const; // the page shown (built anew each time an item is chosen)
    void open(int item);          // switch the content area to an item

Q_SIGNALS:
    // The window clears the session and shows the sign-in screen.
    void signOutRequested();

protected:
    bool event(QEvent *event) override;

private Q_SLOTS:
    // The agent asked to install a downloaded update now: the registered handler does it.
    void onUpdateInstallRequested();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
