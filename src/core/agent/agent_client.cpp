/*
 * Runs the agent as a child process and exchanges lines of JSON with it: commands go to its
 * standard input under a numeric id, replies and events come back on its standard output. launch()
 * has to succeed before a command can be sent. send() keeps a Pending for each id in `m_pending`,
 * and handleLine(), expire() or failAllPending() removes the entry before settling it, so a
 * command gets one outcome. The named commands only build arguments and await send(). To stop,
 * shutdown() asks the agent to end and dispose() then waits for the process, killing it after a
 * grace time.
 */
#include "core/agent/agent_client.h"

#include "core/agent/agent_failure.h"
#include "core/agent/startup_log.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>


namespace {

// A line longer than this without a line end is not a message; it is dropped so that a runaway
// writer cannot exhaust memory.
constexpr qsizetype maxLineBytes = 32 * 1024 * 1024;

using namespace std::chrono_literals;

// What an unanswered command may cost the user's wait. Most answer at once; these do real work.
std::chrono::milliseconds defaultCommandLimit(const QString &cmd)
{
    // The table is built on the first call and then reused.
    static const QHash<QString, std::chrono::milliseconds> limits = {
        // The agent brings up the database and the records service before it answers.
        {QStringLiteral("start"), 180s},
        // Restarts the records service for the chosen clinic.
        {QStringLiteral("selectClinic"), 120s},
        // Asks the update server over the internet.
        {QStringLiteral("updateCheck"), 120s},
        // Copy, check or bring back all the records: hours are not expected, an hour is possible.
        {QStringLiteral("backup"), 60min},
        {QStringLiteral("backupNow"), 60min},
        {QStringLiteral("verifyBackup"), 60min},
        {QStringLiteral("restore"), 60min},
        // A download over a slow line, then the installer.
        {QStringLiteral("updateDownload"), 60min},
        {QStringLiteral("updateInstall"), 30min},
    };
    // Commands that are not listed, such as `backupStatus` or `clinicStatus`, get 30 seconds.
    return limits.value(cmd, 30s);
}

// What the agent wrote, as the log quotes it: a piece of it only, decoded from no more bytes than
// that piece can take.
QString forLog(const QByteArray &bytes)
{
    // A character takes at most four bytes in UTF-8, so four times the quoted length is enough
    // whatever the text. This keeps a line of many megabytes from being decoded for a short quote.
    const qsizetype room = 4 * StartupLog::quotedChars;
    if (bytes.size() <= room)
        return StartupLog::excerpt(QString::fromUtf8(bytes));
    // The full size is passed along because the shortened piece no longer shows how long the text
    // was.
    return StartupLog::excerpt(QString::fromUtf8(bytes.left(room)), StartupLog::quotedChars, bytes.size());
}

// Whole seconds for the user; a limit below one second (tests) reads as one.
QString within(std::chrono::milliseconds limit)
{
    // duration_cast drops the fraction: 1500 ms reads as 1 second, 200 ms would be 0 and is raised
    // to 1. Longer limits stay in seconds too, so 60 minutes reads as "3600 seconds".
    const auto seconds = std::max<qint64>(1, std::chrono::duration_cast<std::chrono::seconds>(limit).count());
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

} // namespace

// Paths relative to resourcesDir(). The last entry is a folder; the existence test in
// missingFiles() accepts files and folders alike.
const QStringList AgentClient::requiredFiles = {
    QStringLiteral("node/node"),
    QStringLiteral("agent/agent.cjs"),
    QStringLiteral("backend/index.cjs"),
    QStringLiteral("postgres/bin"),
};

// `log` may be null, so every write in this class is guarded by a test of `m_log`.
AgentClient::AgentClient(Settings settings, StartupLog *log, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_log(log)
{
}

AgentClient::~AgentClient()
{
    // The last resort when nobody disposed the agent: never leave it running without us.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // Disconnected before the kill: otherwise the `finished` handler would run during the wait
        // below and emit exited() from an object that is being destroyed.
        m_process->disconnect(this);
        m_process->kill();
        // kill() does not wait for the process to end. This gives it up to two seconds, so that
        // the QProcess is not normally destroyed while its process still runs.
        m_process->waitForFinished(2000);
    }
    // Callers still waiting for an answer get a failure here; nothing would settle their commands
    // after this.
    failAllPending(notRunningMessage());
}

QString AgentClient::notRunningMessage()
{
    return QStringLiteral("The Veltora Darire service is not running.");
}

// Both values are read when they are needed: the first when `shutdown` is sent, the second when
// dispose() is called. A change does not affect a timer that is already running.
void AgentClient::setLimits(std::chrono::milliseconds shutdownLimit, std::chrono::milliseconds disposeGrace)
{
    m_shutdownLimit = shutdownLimit;
    m_disposeGrace = disposeGrace;
}

std::chrono::milliseconds AgentClient::commandLimit(const QString &cmd) const
{
    // A limit set with setCommandLimit() comes first, even for `shutdown`. Next comes the shutdown
    // limit, and last the table of defaults.
    if (auto it = m_commandLimits.constFind(cmd); it != m_commandLimits.cend())
        return *it;
    if (cmd == QLatin1String("shutdown"))
        return m_shutdownLimit;
    return defaultCommandLimit(cmd);
}

void AgentClient::setCommandLimit(const QString &cmd, std::chrono::milliseconds limit)
{
    m_commandLimits.insert(cmd, limit);
}

QString AgentClient::resourcesDir() const
{
    return QDir(m_settings.installDir).filePath(QStringLiteral("data/resources"));
}

QStringList AgentClient::missingFiles() const
{
    const QDir resources(resourcesDir());
    QStringList missing;
    // All missing entries are collected in the order of the list, so launch() can log every one
    // and name the first to the user.
    for (const QString &file : requiredFiles) {
        if (!QFileInfo::exists(resources.filePath(file)))
            missing.append(QDir::cleanPath(resources.filePath(file)));
    }
    return missing;
}

QProcessEnvironment AgentClient::agentEnvironment() const
{
    const QDir resources(resourcesDir());
    // The agent inherits the rest of the program's environment. keys() returns a separate list,
    // which is why entries can be removed while the loop goes over it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only our own values reach the agent: it runs what these name.
    for (const QString &key : env.keys())
        if (key.startsWith(QLatin1String("VELTORA_")))
            env.remove(key);
    json::array serverArgs;
    serverArgs.push_back(json::value_from(resources.filePath(QStringLiteral("backend/index.cjs"))));
    env.insert(QStringLiteral("VELTORA_DATA_DIR"), m_settings.dataDir);
    env.insert(QStringLiteral("VELTORA_PG_BIN"), resources.filePath(QStringLiteral("postgres/bin")));
    // The same node program that runs the agent is named here as the command for the records
    // service.
    env.insert(QStringLiteral("VELTORA_SERVER_CMD"), resources.filePath(QStringLiteral("node/node")));
    // A JSON list, so blanks in the install path cannot split an argument.
    env.insert(QStringLiteral("VELTORA_SERVER_ARGS"), QString::fromUtf8(jsonio::serialize(serverArgs)));
    env.insert(QStringLiteral("VELTORA_SERVER_CWD"), resources.filePath(QStringLiteral("backend")));
    env.insert(QStringLiteral("VELTORA_BASELINE_DIR"), resources.filePath(QStringLiteral("baseline")));
    env.insert(QStringLiteral("VELTORA_MIGRATIONS_DIR"), resources.filePath(QStringLiteral("migrations")));
    env.insert(QStringLiteral("VELTORA_INSTALL_DIR"), m_settings.installDir);
    env.insert(QStringLiteral("VELTORA_APP_VERSION"), m_settings.appVersion);
    return env;
}

// Returns once the process has started, which does not yet mean that the agent is ready for work;
// that is what the `start` command is for. Throws AgentFailure if files are missing, if it was
// called before, or if the process cannot start.
QCoro::Task<void> AgentClient::launch()
{
    const QStringList missing = missingFiles();
    if (!missing.isEmpty()) {
        if (m_log)
            m_log->write(QStringLiteral("Missing service file: ") + missing.join(QStringLiteral(", ")));
        throw AgentFailure(QStringLiteral("A file that the Veltora Darire service needs is missing: %1. "
                                          "Reinstall the program.")
                               .arg(missing.first()));
    }
    // `m_process` is not cleared after the agent ends, so one client starts one process at most. A
    // launch that failed on missing files stops before this point and can be tried again.
    if (m_process)
        throw AgentFailure(QStringLiteral("The Veltora Darire service has already been started."));

    m_process = new QProcess(this);
    m_process->setProgram(QDir(resourcesDir()).filePath(QStringLiteral("node/node")));
    // This path is relative and is found through the working directory set on the next line.
    m_process->setArguments({QStringLiteral("agent/agent.cjs")});
    m_process->setWorkingDirectory(resourcesDir());
    m_process->setProcessEnvironment(agentEnvironment());
    // The two outputs must stay apart: standard output carries the messages, and error text mixed
    // into it would break their lines.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);

    connect(m_process, &QProcess::readyReadStandardOutput, this, &AgentClient::readStdout);
    connect(m_process, &QProcess::readyReadStandardError, this, &AgentClient::readStderr);
    // The order matters: the remaining output is read before the pending commands are failed, so a
    // reply written just before the exit still reaches its caller.
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        // Whatever it wrote last still counts, even without a final line end.
        readStdout();
        readStderr();
        // exchange() empties the buffer before the line is handled, so the same text cannot be
        // taken up a second time.
        if (!m_stdoutBuffer.isEmpty())
            handleLine(std::exchange(m_stdoutBuffer, {}));
        if (!m_stderrBuffer.isEmpty() && m_log)
            m_log->write(QStringLiteral("service: ") + forLog(std::exchange(m_stderrBuffer, {})));
        // Set before the commands are failed and exited() is emitted, so code run by either finds
        // isRunning() false and a new send() is refused at once.
        m_exited = true;
        if (m_log)
            m_log->write(status == QProcess::CrashExit
                             ? QStringLiteral("The service stopped abnormally.")
                             : QStringLiteral("The service stopped (exit code %1).").arg(exitCode));
        failAllPending(notRunningMessage());
        Q_EMIT exited();
    });

    // Both handlers and the co_await below work with copies of this Pending, which share one
    // outcome: `started` resolves it, a failed start rejects it.
    Pending<bool> started;
    connect(m_process, &QProcess::started, this, [started]() mutable { started.resolve(true); });
    connect(m_process, &QProcess::errorOccurred, this, [this, started](QProcess::ProcessError error) mutable {
        // Other errors, such as a crash, are followed by `finished` and dealt with there. A
        // process that never started emits no `finished`, so this case has to do the clean-up
        // itself.
        if (error != QProcess::FailedToStart)
            return;
        m_exited = true;
        const QString reason = m_process->errorString();
        if (m_log)
            m_log->write(QStringLiteral("The service could not be started: ") + reason);
        failAllPending(notRunningMessage());
        started.reject(AgentFailure(QStringLiteral("The Veltora Darire service could not be started: %1").arg(reason)));
    });

    if (m_log)
        m_log->write(QStringLiteral("Starting the service in ") + resourcesDir());
    // Started only after all handlers are connected, since a failure may be reported from within
    // start() itself.
    m_process->start();
    co_await started;
}

bool AgentClient::isRunning() const
{
    // Requires the Running state, so a process that is still starting counts as not running and
    // send() refuses commands until launch() has succeeded.
    return m_process && !m_exited && m_process->state() == QProcess::Running;
}

void AgentClient::readStdout()
{
    if (!m_process)
        return;
    m_stdoutBuffer += m_process->readAllStandardOutput();
    qsizetype newline;
    // Output arrives in arbitrary pieces. Two and a half lines in the buffer mean two calls of
    // handleLine(), with the half line kept until the rest of it comes.
    while ((newline = m_stdoutBuffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_stdoutBuffer.left(newline);
        // The line leaves the buffer before it is handled, because handling it can run callers'
        // code and the buffer must already be in order by then.
        m_stdoutBuffer.remove(0, newline + 1);
        handleLine(line);
    }
    // Checked after the loop, so only an unfinished line counts towards the limit. Once it is
    // dropped, the rest of that line is read as a line of its own and normally ends up logged as
    // not a message.
    if (m_stdoutBuffer.size() > maxLineBytes) {
        if (m_log)
            m_log->write(QStringLiteral("The service wrote an overlong line; it was dropped."));
        m_stdoutBuffer.clear();
    }
}

// Splits the error output into lines just as readStdout() does, but its lines are only logged,
// never parsed.
void AgentClient::readStderr()
{
    if (!m_process)
        return;
    m_stderrBuffer += m_process->readAllStandardError();
    qsizetype newline;
    while ((newline = m_stderrBuffer.indexOf('\n')) >= 0) {
        QByteArray line = m_stderrBuffer.left(newline);
        m_stderrBuffer.remove(0, newline + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty() && m_log)
            m_log->write(QStringLiteral("service: ") + forLog(line));
    }
    if (m_stderrBuffer.size() > maxLineBytes)
        m_stderrBuffer.clear();
}

// Sorts one line by its `id`: a numeric id makes it the reply to a command, no id at all makes it
// an event. An id of any other kind, null included, is ignored.
void AgentClient::handleLine(const QByteArray &rawLine)
{
    QByteArray line = rawLine;
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.trimmed().isEmpty())
        return;
    auto parsed = jsonio::parse(line);
    if (!parsed || !parsed->is_object()) {
        // Never logged verbatim beyond a short piece: it may hold anything.
        if (m_log)
            m_log->write(QStringLiteral("The service wrote a line that is not a message: ") + forLog(line.left(200)));
        return;
    }
    const json::object &message = parsed->get_object();
    const json::value *id = message.if_contains("id");
    if (id && id->is_number()) {
        // Only an exact integer can be one of our ids: 1.5 must not answer command 1, and a number
        // beyond 64 bits must not throw out of the reader.
        json::error_code ec;
        const qint64 key = id->to_number<qint64>(ec);
        auto it = ec ? m_pending.end() : m_pending.find(key);
        // No command waits under this id, for instance because expire() has already given it up.
        // The late reply is dropped.
        if (it == m_pending.end())
            return;
        // Taken out of the map before it is settled: a caller that wakes up may send its next
        // command, and inserting that would make the iterator invalid.
        Pending<json::object> pending = *it;
        m_pending.erase(it);
        const json::value *ok = message.if_contains("ok");
        // Success needs a boolean true. A missing `ok`, or the text "true", counts as failure.
        if (ok && ok->is_bool() && ok->get_bool()) {
            // Callers always get an object: an object result as it is, an empty one for null or no
            // result, and anything else under "data", so [1,2] becomes {"data":[1,2]}.
            json::object result;
            if (const json::value *r = message.if_contains("result")) {
                if (r->is_object())
                    result = r->get_object();
                else if (!r->is_null())
                    result["data"] = *r;
            }
            pending.resolve(std::move(result));
        } else {
            QString error = jsonio::str(message.if_contains("error"));
            if (error.isEmpty())
                error = QStringLiteral("Unknown error");
            pending.reject(AgentFailure(error));
        }
        return;
    }
    if (!id) {
        const QString event = jsonio::str(message.if_contains("event"));
        if (!event.isEmpty()) {
            // The payload can carry the desktop token: only the name is logged.
            if (m_log)
                m_log->write(QStringLiteral("Service event: ") + event);
            // Passes on the whole message, not just a part of it, so receivers pick out their own
            // fields.
            Q_EMIT eventReceived(event, message);
        }
    }
}

void AgentClient::failAllPending(const QString &message)
{
    // The map is emptied first, so that code woken by a rejection can neither find nor settle
    // these commands again.
    const auto pending = std::exchange(m_pending, {});
    for (auto p : pending)
        p.reject(AgentFailure(message));
}

// Does not throw when the agent is not running: the returned Pending is already rejected, so
// callers meet that failure where they await it, like any other.
Pending<json::object> AgentClient::send(const QString &cmd, const json::object &arguments)
{
    Pending<json::object> pending;
    if (!isRunning()) {
        pending.reject(AgentFailure(notRunningMessage()));
        return pending;
    }
    // Ids only go up and are not reused, so a late reply to an expired command cannot be taken for
    // the answer to a newer one.
    const qint64 id = m_nextId++;
    json::object request;
    request["id"] = id;
    request["cmd"] = json::value_from(cmd);
    // Copied after `id` and `cmd`, so an argument with either name would replace it. Commands must
    // not use those two as argument names.
    for (const auto &entry : arguments)
        request[entry.key()] = entry.value();
    // Stored before the request is written, so the reply finds its entry however soon it comes.
    m_pending.insert(id, pending);
    // Arguments may hold passphrases and the wrap key: only the command's name is logged.
    if (m_log)
        m_log->write(QStringLiteral("Service command: ") + cmd);
    // The line end closes the message. JSON escapes line breaks inside strings, so a value that
    // contains one cannot split the request.
    m_process->write(jsonio::serialize(request) + '\n');
    const std::chrono::milliseconds limit = commandLimit(cmd);
    // The timer is not stopped when an answer comes; expire() then finds the id gone and does
    // nothing. With `this` as context it does not fire after the client is destroyed.
    QTimer::singleShot(limit, this, [this, id, cmd, limit] { expire(id, cmd, limit); });
    return pending;
}

// Only the waiting ends here. The agent is not told, so it may still finish the work, and
// handleLine() then drops its reply.
void AgentClient::expire(qint64 id, const QString &cmd, std::chrono::milliseconds limit)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return; // answered in time
    Pending<json::object> pending = *it;
    m_pending.erase(it);
    if (m_log)
        m_log->write(QStringLiteral("Service command unanswered: ") + cmd);
    pending.reject(AgentFailure(QStringLiteral("The Veltora Darire service did not answer within %1. Try again; if it "
                                               "keeps happening, restart the program.")
                                    .arg(within(limit))));
}

// Takes its arguments by value, as the other commands do: a coroutine keeps them across its waits,
// when a caller's temporaries may be gone.
QCoro::Task<json::object> AgentClient::command(QString cmd, json::object arguments)
{
    co_return co_await send(cmd, arguments);
}

QCoro::Task<json::object> AgentClient::start(QString wrapKey)
{
    json::object args;
    args["wrapKey"] = json::value_from(wrapKey);
    co_return co_await send(QStringLiteral("start"), args);
}

QCoro::Task<json::object> AgentClient::backupStatus() { co_return co_await send(QStringLiteral("backupStatus"), {}); }

QCoro::Task<json::object> AgentClient::backup(QString path, QString passphrase)
{
    json::object args;
    args["path"] = json::value_from(path);
    args["passphrase"] = json::value_from(passphrase);
    co_return co_await send(QStringLiteral("backup"), args);
}

QCoro::Task<json::object> AgentClient::verifyBackup(QString path, QString passphrase)
{
    json::object args;
    args["path"] = json::value_from(path);
    args["passphrase"] = json::value_from(passphrase);
    co_return co_await send(QStringLiteral("verifyBackup"), args);
}

QCoro::Task<json::object> AgentClient::restore(QString path, QString passphrase)
{
    json::object args;
    args["path"] = json::value_from(path);
    args["passphrase"] = json::value_from(passphrase);
    co_return co_await send(QStringLiteral("restore"), args);
}

// The numbers are sent as given; no range is checked on this side.
QCoro::Task<json::object> AgentClient::setBackupSchedule(QString folder, QString passphrase, int intervalHours,
                                                         int keep)
{
    json::object args;
    args["folder"] = json::value_from(folder);
    args["passphrase"] = json::value_from(passphrase);
    args["intervalHours"] = intervalHours;
    args["keep"] = keep;
    co_return co_await send(QStringLiteral("setBackupSchedule"), args);
}

QCoro::Task<json::object> AgentClient::backupNow() { co_return co_await send(QStringLiteral("backupNow"), {}); }
QCoro::Task<json::object> AgentClient::stopBackupSchedule() { co_return co_await send(QStringLiteral("stopBackupSchedule"), {}); }
QCoro::Task<json::object> AgentClient::updateStatus() { co_return co_await send(QStringLiteral("updateStatus"), {}); }
QCoro::Task<json::object> AgentClient::updateCheck() { co_return co_await send(QStringLiteral("updateCheck"), {}); }
QCoro::Task<json::object> AgentClient::updateDownload() { co_return co_await send(QStringLiteral("updateDownload"), {}); }
QCoro::Task<json::object> AgentClient::updateInstall() { co_return co_await send(QStringLiteral("updateInstall"), {}); }

// The settings travel as one nested object, so none of their names can clash with the request's
// own `id` and `cmd`.
QCoro::Task<json::object> AgentClient::updateSettings(json::object settings)
{
    json::object args;
    args["settings"] = std::move(settings);
    co_return co_await send(QStringLiteral("updateSettings"), args);
}

QCoro::Task<json::object> AgentClient::clinicStatus() { co_return co_await send(QStringLiteral("clinicStatus"), {}); }

QCoro::Task<json::object> AgentClient::selectClinic(QString siteId)
{
    json::object args;
    args["siteId"] = json::value_from(siteId);
    // The agent answers, then restarts the records service and announces it with `ready`. The
    // choice is made only once that has come: pages opened before it would ask the service that
    // just stopped. Listening starts first, as the announcement may follow the reply at once.
    Pending<bool> restarted;
    const QMetaObject::Connection listening =
        connect(this, &AgentClient::eventReceived, this, [restarted](const QString &name, const json::object &) mutable {
            if (name == QLatin1String("ready"))
                restarted.resolve(true);
        });
    // Runs on every way out, including a failed reply or a missed limit, so no handler stays
    // connected after the call.
    const auto stopListening = qScopeGuard([listening] { QObject::disconnect(listening); });
    Pending<json::object> answer = send(QStringLiteral("selectClinic"), args);
    // Throws if the agent refuses or does not answer, and then `ready` is not waited for.
    json::object reply = co_await answer;
    // `ready` may already have arrived while the reply was awaited. If not, a second full limit
    // starts now, so with 120 seconds each the whole call can take up to 240.
    if (!restarted.isSettled()) {
        const std::chrono::milliseconds limit = commandLimit(QStringLiteral("selectClinic"));
        // This timer is not stopped when `ready` comes in time. It relies on a settled Pending
        // keeping its first outcome.
        QTimer::singleShot(limit, this, [restarted, limit]() mutable {
            restarted.reject(AgentFailure(QStringLiteral("The Veltora Darire service did not become ready within %1. "
                                                         "Try again; if it keeps happening, restart the program.")
                                              .arg(within(limit))));
        });
    }
    co_await restarted;
    co_return reply;
}

// Asks the agent to end by itself and waits for its answer. If it exits without one, the
// `finished` handler rejects the command and the wait is over as well. The process may still be
// running afterwards; dispose() sees to that.
QCoro::Task<void> AgentClient::shutdown()
{
    if (!isRunning())
        co_return;
    // Waits at most the shutdown limit (the command's own limit).
    Pending<json::object> reply = send(QStringLiteral("shutdown"), {});
    try {
        co_await reply;
    } catch (...) {
        // Stopping never fails: whatever went wrong, the program goes on to dispose the agent.
    }
}

// Returns only once the process has ended. A process that never ran or is already gone returns at
// once, as `finished` would not come again.
QCoro::Task<void> AgentClient::dispose()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        co_return;
    Pending<bool> gone;
    connect(m_process, &QProcess::finished, this, [gone]() mutable { gone.resolve(true); });
    QPointer<QProcess> process = m_process;
    // The pointer and the state are tested again when the timer fires, as the process may have
    // ended in the meantime.
    QTimer::singleShot(m_disposeGrace, m_process, [this, process] {
        if (process && process->state() != QProcess::NotRunning) {
            if (m_log)
                m_log->write(QStringLiteral("The service did not stop in time; ending it."));
            process->kill();
        }
    });
    // Closing its input lets the agent see the end of the commands and leave by itself within the
    // grace time.
    m_process->closeWriteChannel();
    // `finished` is emitted after a kill too, so this wait covers both ways of ending.
    co_await gone;
}
