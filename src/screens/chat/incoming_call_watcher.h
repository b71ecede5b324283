// The incoming-call watcher: while a user is signed in it polls for a call addressed to them every
// 4 seconds, rings with the alert sound every 2 seconds while it asks "Answer" or "Decline", and
// opens the call panel on an answer. The home screen builds it (through its hook) and deletes it
// with itself, which is also the place for its dialogs, so changing page never ends a call.
#pragma once

#include "core/json.h"
#include "shell/home_context.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

class DesktopApi;
class QTimer;
class QWidget;

class IncomingCallWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPollMs = 4000;
    static constexpr int kRingMs = 2000;

    IncomingCallWatcher(std::function<HomeContext()> context, DesktopApi *api, QObject *parent = nullptr);
    ~IncomingCallWatcher() override;

    void start();
    void stop();
    bool isBusy() const { return m_busy; }
    std::optional<QString> lastSeenId() const { return m_lastId; }

    // The ringing dialog's text for a call record.
    static QString ringingText(const json::object &call);

private:
    QCoro::Task<void> _poll();
    QWidget *_place() const;

    std::function<HomeContext()> m_context;
    DesktopApi *m_api;
    QTimer *m_pollTimer = nullptr;
    bool m_busy = false;
    std::optional<QString> m_lastId;
    QTimer *m_ringTimer = nullptr;
};
