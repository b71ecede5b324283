#pragma once

#include "core/json.h"
#include "core/pending.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

class StartupLog;

// The local agent child process: one per program run, owned by the start-up state. Commands are
// JSON lines on its standard input, answered by the line with the same id; events are lines with
// "event" and no id.
class AgentClient : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        QString installDir; // <install dir>; the agent's files are under data/resources
        QString dataDir;    // where the agent keeps the records
        QString appVersion;
    };

    // The four files the agent needs, relative to <install dir>/data/resources.
    static const QStringList requiredFiles;

    AgentClient(Settings settings, StartupLog *log, QObject *parent = nullptr);
    ~AgentClient() override;

    QString resourcesDir() const;
    // The required files that are absent, as absolute paths.
    QStringList missingFiles() const;
    // The nine VELTORA_* variables, built only from the install directory and our own settings.
    QProcessEnvironment agentEnvironment() const;

    // Starts `node/node agent/agent.cjs`. Fails with AgentFailure when a file is missing or the
    // process cannot be started.
    QCoro::Task<void> launch();
    bool isRunning() const;

    // Sends one command. Fails with AgentFailure when the reply is not ok (its "error", else
    // "Unknown error"), the agent is not running, or no reply came within the command's limit
    // (commandLimit); a reply that comes later is ignored.
    QCoro::Task<json::object> command(QString cmd, json::object arguments = {});

    QCoro::Task<json::object> start(QString wrapKey);
    QCoro::Task<json::object> backupStatus();
    QCoro::Task<json::object> backup(QString path, QString passphrase);
    QCoro::Task<json::object> verifyBackup(QString path, QString passphrase);
    QCoro::Task<json::object> restore(QString path, QString passphrase);
    QCoro::Task<json::object> setBackupSchedule(QString folder, QString passphrase, int intervalHours = 24,
                                                int keep = 14);
    QCoro::Task<json::object> backupNow();
    QCoro::Task<json::object> stopBackupSchedule();
    QCoro::Task<json::object> updateStatus();
    QCoro::Task<json::object> updateCheck();
    QCoro::Task<json::object> updateDownload();
    QCoro::Task<json::object> updateInstall();
    QCoro::Task<json::object> updateSettings(json::object settings);
    // The clinic this computer works for: the agent remembers it and restarts the backend for it.
    QCoro::Task<json::object> clinicStatus();
    // Ends once the restarted backend has announced itself with `ready`, within the command's limit.
    QCoro::Task<json::object> selectClinic(QString siteId);

    // Asks the agent to stop; waits at most the shutdown limit and ignores every failure.
    QCoro::Task<void> shutdown();
    // Closes the agent's standard input, waits up to the dispose grace for it to exit, then kills
    // it. Completes once the process is gone.
    QCoro::Task<void> dispose();

    void setLimits(std::chrono::milliseconds shutdownLimit, std::chrono::milliseconds disposeGrace);

    // How long a command may go unanswered: 30 s for most; longer for those that restart the
    // records service, touch the network or copy the records (see agent_client.cpp); the shutdown
    // limit for `shutdown`. A limit set here replaces the default for that command.
    std::chrono::milliseconds commandLimit(const QString &cmd) const;
    void setCommandLimit(const QString &cmd, std::chrono::milliseconds limit);

    static QString notRunningMessage();

Q_SIGNALS:
    void eventReceived(const QString &name, const json::object &payload);
    void exited();

private:
    void readStdout();
    void readStderr();
    void handleLine(const QByteArray &line);
    void failAllPending(const QString &message);
    Pending<json::object> send(const QString &cmd, const json::object &arguments);
    void expire(qint64 id, const QString &cmd, std::chrono::milliseconds limit);

    Settings m_settings;
    StartupLog *m_log;
    QProcess *m_process = nullptr;
    QByteArray m_stdoutBuffer;
    QByteArray m_stderrBuffer;
    qint64 m_nextId = 1;
    QHash<qint64, Pending<json::object>> m_pending;
    bool m_exited = false;
    std::chrono::milliseconds m_shutdownLimit{90000};
    std::chrono::milliseconds m_disposeGrace{30000};
    QHash<QString, std::chrono::milliseconds> m_commandLimits;
};
