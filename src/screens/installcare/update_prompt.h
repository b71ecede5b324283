// The update prompt after sign-in: when the agent knows of a newer version (after a check of its
// own when none is known and automatic checks are on), a dialog tells what it is and offers to
// download it, to install it (the program then ends and reopens) or to put it off. A required
// update cannot be put off or dismissed.
#pragma once

#include "core/json.h"
#include "kit/held_dialog.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

class AgentClient;
class QTimer;

// Completes once the dialog has closed, or at once when none is shown. Any failure before the
// dialog opens is silent.
QCoro::Task<void> promptForUpdateOnOpen(QWidget *context, AgentClient *agent);

class UpdateDialog : public HeldDialog
{
    Q_OBJECT
public:
    UpdateDialog(QWidget *parent, AgentClient *agent, json::object status);
    ~UpdateDialog() override;

    // " • <n> MB" for a numeric size; empty otherwise.
    static QString sizeText(const json::object &available);

    const json::object &shownStatus() const { return m_s; }
    bool isBusy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }
    QTimer *pollTimer() const { return m_timer; }

private:
    QCoro::Task<void> _download();
    QCoro::Task<void> _refresh();
    QCoro::Task<void> install();
    void render();

    AgentClient *m_agent;
    json::object m_s;
    std::optional<QString> m_error;
    bool m_busy = false;
    QTimer *m_timer;
};
