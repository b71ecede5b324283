// "Updates": the installed version, a check for a newer one, its download and installation (the
// program then ends and the agent updates and reopens it), the update preferences and history.
// The agent does everything; the page shows its update status and sends it commands. Also the
// one routine that installs an update and ends the program.
#pragma once

#include "core/json.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <functional>
#include <optional>

class AgentClient;
class QTimer;
class QVBoxLayout;

// Asks the agent to install the downloaded update; unless it says the system package manager
// installs it (`manual`), asks the agent to shut down and ends the program's process with exit
// code 0 at once. A failure is told for 4 s as a toast on `context` (while it is shown) and the
// program keeps running.
QCoro::Task<void> installUpdateAndExit(AgentClient *agent, QWidget *context);

class UpdateScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit UpdateScreen(AgentClient *agent, QWidget *parent = nullptr);
    ~UpdateScreen() override;

    // A download size in whole megabytes (1,048,576 bytes), rounded: "50", "1".
    static QString megabytes(double bytes);

    bool isBusy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }
    QTimer *refreshTimer() const { return m_timer; }
    const json::object &status() const { return m_status; }

private:
    QCoro::Task<void> _load();
    // Runs a check or a download under the busy flag; its reply becomes the status.
    QCoro::Task<void> _do(std::function<QCoro::Task<json::object>()> action);
    QCoro::Task<void> _set(json::object change);
    QCoro::Task<void> confirmInstall();
    void redraw();
    QWidget *offerCard();
    QWidget *preferences();
    QWidget *history();

    AgentClient *m_agent;
    json::object m_status;
    std::optional<QString> m_error;
    bool m_busy = false;
    QTimer *m_timer = nullptr;
    QVBoxLayout *m_body = nullptr;
};
