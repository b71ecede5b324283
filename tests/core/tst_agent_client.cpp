// AgentClient against the fake agent (tests/support/fake_agent.cjs) run by the real `node`.

#include "core/agent/agent_client.h"
#include "core/agent/agent_failure.h"
#include "core/agent/startup_log.h"
#include "core/json.h"
#include "support/agent_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Initialized before main runs, so `notRunningMessage` must work without an application object.
const QString notRunning = AgentClient::notRunningMessage();

// The order matters: a call that did not finish has no outcome yet, so that is asked before the
// failure and the foreign exception.
template<typename T>
QByteArray describe(const AgentCall<T> &call)
{
    if (!call.finished)
        return "did not finish";
    if (call.failure)
        return "failed: " + call.failure->toUtf8();
    if (call.otherError)
        return "threw something other than AgentFailure";
    return "succeeded";
}

// Runs `call` once and fails the test unless it succeeded.
#define VERIFY_OK(call)                                                                                      \
    do {                                                                                                     \
        const auto outcome_ = (call);                                                                        \
        QVERIFY2(outcome_.ok(), describe(outcome_).constData());                                             \
    } while (false)
// The QVERIFY2 inside returns from the enclosing function when it fails, so both macros fit only
// functions returning void. Helpers with a result, such as `agentPid`, have to test `ok()`
// themselves.
#define VERIFY_LAUNCHED(agent) VERIFY_OK(runCall((agent).launch()))

// The agent's own process id, as it reports it.
qint64 agentPid(AgentClient &agent)
{
    const auto self = runCall(agent.command(QStringLiteral("self")));
    if (!self.ok())
        return 0;
    // A missing or non-integer pid gives 0, the same value as for a failed command, so callers
    // have one case to check.
    const json::value *pid = self.value->if_contains("pid");
    return pid && pid->is_int64() ? pid->get_int64() : 0;
}

// Every event the client delivers, in order.
struct EventLog
{
    // The connection keeps this object's address, so a log has to stay where it was built and must
    // not be copied. Create it before the launch to catch the agent's earliest events.
    explicit EventLog(AgentClient &agent)
    {
        QObject::connect(&agent, &AgentClient::eventReceived, &agent,
                         [this](const QString &name, const json::object &payload) { events.append({name, payload}); });
    }
    bool has(const QString &name) const
    {
        return std::any_of(events.cbegin(), events.cend(), [&](const auto &event) { return event.first == name; });
    }
    QList<std::pair<QString, json::object>> events;
};

// The empty piece after the final line break is dropped. A file that cannot be opened gives an
// empty list, which then fails the caller's comparison.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

// The tests lay out a FakeInstall, point an AgentClient at it and drive its asynchronous calls
// with `runCall`, which reports whether a call finished, failed or was settled at once. The fake
// agent takes its behaviour from environment variables, so these are set before the launch; the
// child gets its environment when it starts. Commands and replies are matched by id, while events
// reach listeners through a signal. The limits are shortened where a test has to see one run out.
class AgentClientTest : public QObject
{
    Q_OBJECT

private slots:
    void missingFileStopsLaunch_data();
    void missingFileStopsLaunch();
    void unstartableNodeFailsLaunch();
    void environmentIsOurOwn();
    void commandsAreJsonLines();
    void failedReplyBecomesAgentFailure_data();
    void failedReplyBecomesAgentFailure();
    void eventsReachListeners_data();
    void eventsReachListeners();
    void awkwardOutputIsStillRead();
    void strangeLinesAreIgnored_data();
    void strangeLinesAreIgnored();
    void agentExitFailsPendingAndLaterCommands_data();
    void agentExitFailsPendingAndLaterCommands();
    void shutdownAlwaysCompletes_data();
    void shutdownAlwaysCompletes();
    void unansweredCommandFailsAtItsLimit();
    void disposeEndsTheAgent_data();
    void disposeEndsTheAgent();
    void destroyingTheClientKillsTheAgent();
    void logHoldsNoSecrets();
};

void AgentClientTest::missingFileStopsLaunch_data()
{
    QTest::addColumn<QString>("file");
    // One row for each part that a launch cannot do without, two programs' folders and two
    // scripts, as paths below the resources folder.
    for (const char *file : {"node/node", "agent/agent.cjs", "backend/index.cjs", "postgres/bin"})
        QTest::newRow(file) << QString::fromLatin1(file);
}

void AgentClientTest::missingFileStopsLaunch()
{
    QFETCH(QString, file);
    // The list names what the fixture leaves out; everything else is in place.
    FakeInstall install({file});
    QVERIFY(install.isValid());
    AgentClient agent(install.settings(), nullptr);

    // Exactly one entry, as a full path: the check must neither stop short nor report files that
    // are there.
    QCOMPARE(agent.missingFiles(), QStringList{install.resource(file)});

    const auto launched = runCall(agent.launch());
    QVERIFY(launched.finished);
    // The message has to name the missing path, so that the user can see what is wrong with the
    // installation.
    QVERIFY2(launched.failure && launched.failure->contains(install.resource(file)), describe(launched).constData());
    QVERIFY(!agent.isRunning());
    QCOMPARE(runCall(agent.command(QStringLiteral("probe"))).failure, notRunning);
}

void AgentClientTest::unstartableNodeFailsLaunch()
{
    FakeInstall install;
    QVERIFY(install.isValid());
    // Present but not a program: the check passes and the start itself fails.
    const QString node = install.resource(QStringLiteral("node/node"));
    QVERIFY(QFile::remove(node));
    QFile notAProgram(node);
    QVERIFY(notAProgram.open(QIODevice::WriteOnly));
    notAProgram.write("not a program\n");
    notAProgram.close();
    // Without the execute permission the system refuses to start the file, although it exists and
    // so passes the check for missing files.
    QVERIFY(notAProgram.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

    AgentClient agent(install.settings(), nullptr);
    QVERIFY(agent.missingFiles().isEmpty());
    const auto launched = runCall(agent.launch());
    QVERIFY(launched.finished);
    QVERIFY2(launched.failure && launched.failure->contains(QLatin1String("could not be started")),
             describe(launched).constData());
    QVERIFY(!agent.isRunning());
    const auto later = runCall(agent.command(QStringLiteral("probe")));
    // `immediate` asks that the refusal is there as soon as the call is made, with no wait for a
    // reply or a limit.
    QVERIFY(later.immediate);
    QCOMPARE(later.failure, notRunning);
}

void AgentClientTest::environmentIsOurOwn()
{
    // Inherited values must not steer what the agent runs.
    ScopedEnv inheritedCmd("VELTORA_SERVER_CMD", "/usr/bin/false");
    // This name is not among the expected nine, so if it were passed on, the comparison of the
    // name lists would fail.
    ScopedEnv inheritedOther("VELTORA_DEBUG", "1");
    ScopedEnv mode("FAKE_AGENT_MODE", "ready");
    FakeInstall install;
    QVERIFY(install.isValid());
    AgentClient agent(install.settings(QStringLiteral("3.1.4")), nullptr);
    QVERIFY(agent.missingFiles().isEmpty());

    const QDir resources(install.resourcesDir());
    // The complete set, not a sample: the names are compared as a whole below, so a variable added
    // to the client must be added here too.
    const QList<std::pair<QString, QString>> expected = {
        {QStringLiteral("VELTORA_DATA_DIR"), install.dataDir()},
        {QStringLiteral("VELTORA_PG_BIN"), resources.filePath(QStringLiteral("postgres/bin"))},
        {QStringLiteral("VELTORA_SERVER_CMD"), resources.filePath(QStringLiteral("node/node"))},
        {QStringLiteral("VELTORA_SERVER_ARGS"),
         QString::fromUtf8(jsonio::serialize(json::array{json::value_from(resources.filePath(QStringLiteral("backend/index.cjs")))}))},
        {QStringLiteral("VELTORA_SERVER_CWD"), resources.filePath(QStringLiteral("backend"))},
        {QStringLiteral("VELTORA_BASELINE_DIR"), resources.filePath(QStringLiteral("baseline"))},
        {QStringLiteral("VELTORA_MIGRATIONS_DIR"), resources.filePath(QStringLiteral("migrations"))},
        {QStringLiteral("VELTORA_INSTALL_DIR"), install.installDir()},
        {QStringLiteral("VELTORA_APP_VERSION"), QStringLiteral("3.1.4")},
    };

    const QProcessEnvironment env = agent.agentEnvironment();
    QStringList names;
    // Only our own prefix is collected. The rest of the environment is inherited and differs
    // between machines.
    for (const QString &key : env.keys())
        if (key.startsWith(QLatin1String("VELTORA_")))
            names.append(key);
    QStringList expectedNames;
    for (const auto &[name, value] : expected) {
        expectedNames.append(name);
        QCOMPARE(env.value(name), value);
    }
    names.sort();
    expectedNames.sort();
    // The loop above finds wrong or missing values; this finds additional names. Both lists are
    // sorted because their orders are unrelated.
    QCOMPARE(names, expectedNames);
    // The install path holds a blank; the list form keeps it one argument.
    const auto args = jsonio::parse(env.value(QStringLiteral("VELTORA_SERVER_ARGS")).toUtf8());
    QVERIFY(args && args->is_array() && args->get_array().size() == 1);
    // Guards the fixture: without a blank in the path, the check of the single argument would
    // prove nothing.
    QVERIFY(install.installDir().contains(u' '));
    QCOMPARE(jsonio::str(args->get_array().at(0)), resources.filePath(QStringLiteral("backend/index.cjs")));
    // The remaining environment must be kept; only the variables with our prefix are replaced.
    QVERIFY(env.contains(QStringLiteral("PATH")));

    // What the running agent sees: the same nine, in the resources folder.
    VERIFY_LAUNCHED(agent);
    const auto self = runCall(agent.command(QStringLiteral("self")));
    VERIFY_OK(self);
    // A process reports its working directory with symbolic links resolved, and temporary folders
    // can lie behind one, so the expected path is resolved as well.
    QCOMPARE(jsonio::str(self.value->at("cwd")), QFileInfo(install.resourcesDir()).canonicalFilePath());
    const json::object &seen = self.value->at("env").as_object();
    // The count catches a variable too many and the loop a wrong or missing one.
    QCOMPARE(qsizetype(seen.size()), expected.size());
    for (const auto &[name, value] : expected)
        QCOMPARE(jsonio::str(jsonio::find(seen, name.toUtf8().constData())), value);
}

void AgentClientTest::commandsAreJsonLines()
{
    QTemporaryDir recordDir;
    QVERIFY(recordDir.isValid());
    const QString record = recordDir.filePath(QStringLiteral("received.jsonl"));
    // Makes the fake agent write down the lines it receives, so the test sees the requests
    // themselves and not only the replies.
    ScopedEnv recording("FAKE_AGENT_RECORD", record.toUtf8());
    ScopedEnv mode("FAKE_AGENT_MODE", "ready");
    FakeInstall install;
    QVERIFY(install.isValid());
    AgentClient agent(install.settings(), nullptr);
    VERIFY_LAUNCHED(agent);

    // Arguments keep their order; a line break inside a value must not end the request line.
    json::object args;
    // "zeta" goes in before "alpha" so that a client sorting the keys would be noticed.
    args["zeta"] = 1;
    args["alpha"] = json::value_from(QStringLiteral("line\nbreak é"));
    args["nested"] = json::object{{"k", true}};
    const auto echoed = runCall(agent.command(QStringLiteral("probe"), args));
    VERIFY_OK(echoed);
    // The reply's result comes back as it was sent.
    QCOMPARE(jsonio::serialize(echoed.value->at("echo")),
             QByteArray(R"({"id":1,"cmd":"probe","zeta":1,"alpha":"line\nbreak é","nested":{"k":true}})"));

    // The caller gives only the folder and the passphrase; the interval of 24 and the count of 14
    // expected below are filled in by the client.
    VERIFY_OK(runCall(agent.setBackupSchedule(QStringLiteral("/backups/clinic"), QStringLiteral("pass phrase"))));
    VERIFY_OK(runCall(agent.updateSettings(json::object{{"channel", "testing"}})));
    VERIFY_OK(runCall(agent.backupStatus()));

    // Compared as one text, so that a mismatch shows the lines themselves.
    QCOMPARE(readLines(record).join(u'\n'),
             (QStringList{
                 QStringLiteral(R"({"id":1,"cmd":"probe","zeta":1,"alpha":"line\nbreak é","nested":{"k":true}})"),
                 QStringLiteral(R"({"id":2,"cmd":"setBackupSchedule","folder":"/backups/clinic",)"
                                R"("passphrase":"pass phrase","intervalHours":24,"keep":14})"),
                 QStringLiteral(R"({"id":3,"cmd":"updateSettings","settings":{"channel":"testing"}})"),
                 QStringLiteral(R"({"id":4,"cmd":"backupStatus"})"),
             })
                 .join(u'\n'));
}

void AgentClientTest::failedReplyBecomesAgentFailure_data()
{
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QString>("message");
    QTest::newRow("with error") << "fail" << "It broke.";
    // A refusal without an error text still needs a message, so the client supplies one.
    QTest::newRow("without error") << "fail-bare" << "Unknown error";
}

void AgentClientTest::failedReplyBecomesAgentFailure()
{
    QFETCH(QString, cmd);
    QFETCH(QString, message);
    ScopedEnv mode("FAKE_AGENT_MODE", "ready");
    FakeInstall install;
    QVERIFY(install.isValid());
    AgentClient agent(install.settings(), nullptr);
    VERIFY_LAUNCHED(agent);

    const auto failed = runCall(agent.command(cmd));
    QVERIFY(failed.finished);
    // The agent's own text must arrive unchanged, with nothing put before or after it.
    QCOMPARE(failed.failure, message);
    // One failed command leaves the agent usable.
    QVERIFY(agent.isRunning());
    VERIFY_OK(runCall(agent.command(QStringLiteral("probe"))));
}

void AgentClientTest::eventsReachListeners_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("known") << "update-install-request";
    // The client keeps no list of permitted names: an event it does not know is passed on like any
    // other.
    QTest::newRow("unknown") << "no-such-event-yet";
}

void AgentClientTest::eventsReachListeners()
{
    QFETCH(QString, name);
    ScopedEnv mode("FAKE_AGENT_MODE", "ready");
    FakeInstall install;
    QVERIFY(install.isValid());
    AgentClient agent(install.settings(), nullptr);
    EventLog log(agent);
    VERIFY_LAUNCHED(agent);

    json::object args;
    // The fake agent sends back an event with this name and detail, so the row decides what the
    // listener should see.
    args["name"] = json::value_from(name);
    args["detail"] = json::object{{"n", 7}};
    const auto reply = runCall(agent.command(QStringLiteral("emit"), args));
    VERIFY_OK(reply);
    // That reply has no result at all.
    QVERIFY(reply.value->empty());
    // The agent wrote the event first, so it is delivered by the time the reply is.
    QCOMPARE(log.events.size(), qsizetype(1));
    QCOMPARE(log.events.at(0).first, name);
    QCOMPARE(jsonio::serialize(log.events.at(0).second.at("detail")), QByteArray(R"({"n":7})"));
}

// Replies and events come in pieces that need not end at a line or even a character. The client
// must collect bytes until a line is complete and decode only then.
void AgentClientTest::awkwardOutputIsStillRead()
{
    ScopedEnv mode("FAKE_AGENT_MODE", "awkward");
    FakeInstall install;
    QVERIFY(install.isValid());
    AgentClient agent(install.settings(), nullptr);
    EventLog log(agent);
    VERIFY_LAUNCHED(agent);

    // Three-byte characters filling most of the line, so the agent's byte split mostly falls
    // inside one of them.
    const QString text = QStringLiteral("€").repeated(60);
    // Twice: what is left in the buffer after the first must not spoil the second.
    for (int n : {1, 2}) {
        // The rounds differ in length, 59 characters (177 bytes in UTF-8) and then 58 (174 bytes),
        // so a remainder of the first reply could not pass for the second.
        json::object args;
        args["n"] = n;
        args["text"] = json::value_from(text.left(60 - n));
        const auto reply = runCall(agent.command(QStringLiteral("probe"), args));
        VERIFY_OK(reply);
        const json::object &echo = reply.value->at("echo").as_object();
        QCOMPARE(echo.at("n").as_int64(), n);
        QCOMPARE(jsonio::str(echo.at("text")), text.left(60 - n));
        // One event per command is expected, hence n after round n. It is polled because it may
        // come later than the reply.
        QTRY_COMPARE(log.events.size(), qsizetype(n));
        QCOMPARE(log.events.last().first, QStringLiteral("tick"));
    }
    QVERIFY(agent.isRunning());
}

void AgentClientTest::strangeLinesAreIgnored_data()
{
    // Written by the agent just before its reply to the command with id 1.
    QTest::addColumn<QString>("line");
    QTest::newRow("reply to an id never sent") << R"({"id":999,"ok":false,"error":"Wrong reply"})";
    // Cut to an integer this would be 1, the id that is waiting, and the command would fail with
    // the wrong reply.
    QTest::newRow("fractional id") << R"({"id":1.5,"ok":false,"error":"Wrong reply"})";
    // The text "1" must not be converted to the number; ids are matched only as integers.
    QTest::newRow("text id") << R"({"id":"1","ok":false,"error":"Wrong reply"})";
    // This is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed one; a plain cast
    // would turn it into -1.
    QTest::newRow("id beyond 64 bits") << R"({"id":18446744073709551615,"ok":false,"error":"Wrong reply"})";
    // Parsed as a floating-point number. Converting one this large to an integer is undefined in
    // C++, so its type has to be checked before any conversion.
    QTest::newRow("id beyond any integer") << R"({"id":1e300,"ok":false,"error":"Wrong reply"})";
    QTest::newRow("negative id") << R"({"id":-1,"ok":false,"error":"Wrong reply"})";
    // The object inside carries the waiting id, so a client that looked into arrays would fail the
    // command.
    QTest::newRow("not an object") << R"([{"id":1,"ok":false,"error":"Wrong reply"}])";
    QTest::newRow("event without a name") << R"({"event":""})";
    QTest::newRow("event name not text") << R"({"event":7})";
}

void AgentClientTest::strangeLinesAreIgnored()
{
    QFETCH(QString, line);
    ScopedEnv mode("FAKE_AGENT_MODE", "ready");
    FakeInstall install;
    QVERIFY(install.isValid());
    AgentClient agent(install.settings(), nullptr);
    EventLog log(agent);
    VERIFY_LAUNCHED(agent);

    json::object args;
    args["text"] = json::value_from(line);
    // "say" is itself the command with id 1. A stray line taken for its reply would make this call
    // fail with "Wrong reply".
    VERIFY_OK(runCall(agent.command(QStringLiteral("say"), args)));
    // The two rows with malformed events must not reach the listeners, not even under an empty
    // name.
    QVERIFY(log.events.isEmpty());
    QVERIFY(agent.isRunning());
    VERIFY_OK(runCall(agent.command(QStringLiteral("probe"))));
}

void AgentClientTest::agentExitFailsPendingAndLaterCommands_data()
{
    QTest::addColumn<QByteArray>("mode");
    // The agent may leave while commands are waiting or before they are sent. The caller must get
    // the same message either way.
    QTest::newRow("exits on start") << QByteArray("exit-on-start");
    QTest::newRow("exits at once") << QByteArray("exit-at-once");
}

void AgentClientTest::agentExitFailsPendingAndLaterCommands()
{
    QFETCH(QByteArray, mode);
    ScopedEnv agentMode("FAKE_AGENT_MODE", mode);
    FakeInstall install;
    QVERIFY(install.isValid());
    AgentClient agent(install.settings(), nullptr);
    // Attached before the launch, since an agent that leaves at once could otherwise be gone
    // before anyone listens.
    QSignalSpy exited(&agent, &AgentClient::exited);
    VERIFY_LAUNCHED(agent);

    // Both in flight when the agent goes (or refused at once if it is already gone).
    auto start = agent.start(QStringLiteral("ab").repeated(32));
    // Both commands are issued before either is awaited, so neither can profit from the other
    // having failed already.
    auto probe = agent.command(QStringLiteral("probe"));
    QCOMPARE(runCall(std::move(start)).failure, notRunning);
    QCOMPARE(runCall(std::move(probe)).failure, notRunning);
    // One exit gives one signal, however many commands it brings down.
    QTRY_COMPARE(exited.count(), 1);
    QVERIFY(!agent.isRunning());

    const auto later = runCall(agent.backupStatus());
    // Once the exit is known, a new command is refused on the spot instead of being queued for a
    // process that is gone.
    QVERIFY(later.immediate);
    QCOMPARE(later.failure, notRunning);
}

void AgentClientTest::shutdownAlwaysCompletes_data()
{
    QTest::addColumn<QByteArray>("mode"); // empty: never launched
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<int>("atLeastMs");
    QTest::addColumn<bool>("agentLeaves");
    QTest::newRow("agent answers") << QByteArray("ready") << 10000 << 0 << true;
    // Here the limit has to run out in full, and the shutdown still counts as completed. The agent
    // stays alive, because this call only asks it to leave.
    QTest::newRow("agent never answers") << QByteArray("silent-shutdown") << 300 << 300 << false;
    QTest::newRow("agent already gone") << QByteArray("exit-at-once") << 10000 << 0 << true;
    QTest::newRow("never launched") << QByteArray() << 10000 << 0 << true;
}

void AgentClientTest::shutdownAlwaysCompletes()
{
    QFETCH(QByteArray, mode);
    QFETCH(int, limitMs);
    QFETCH(int, atLeastMs);
    QFETCH(bool, agentLeaves);
    ScopedEnv agentMode("FAKE_AGENT_MODE", mode);
    FakeInstall install;
    QVERIFY(install.isValid());
    AgentClient agent(install.settings(), nullptr);
    // The first value limits the wait for the shutdown reply, the second is the grace period of
    // `dispose`, which this test does not reach.
    agent.setLimits(std::chrono::milliseconds(limitMs), 5s);
    if (!mode.isEmpty())
        VERIFY_LAUNCHED(agent);
    // Waits until the client has noticed the exit; otherwise the row might test an agent that is
    // just leaving.
    if (mode == "exit-at-once")
        QTRY_VERIFY(!agent.isRunning());

    QElapsedTimer elapsed;
    elapsed.start();
    const auto stopped = runCall(agent.shutdown());
    VERIFY_OK(stopped);
    // The 20 ms allow for timers that fire a little early: Qt's coarse ones may be off by 5%,
    // which is 15 ms for 300. In rows with a minimum of 0 the check holds by itself.
    QVERIFY2(elapsed.elapsed() >= atLeastMs - 20, QByteArray::number(elapsed.elapsed()));
    // Far below the 10 s limit of the other rows, so those can pass only if the shutdown ends for
    // its proper reason and not by running out of time.
    QVERIFY2(elapsed.elapsed() < 3000, QByteArray::number(elapsed.elapsed()));
    if (agentLeaves)
        QTRY_VERIFY(!agent.isRunning());
    else
        QVERIFY(agent.isRunning()); // ending it is dispose's work
}

// A command the agent takes and never answers fails at its limit with a message for the user; the
// agent and its other commands go on. The work that takes long keeps long limits.
void AgentClientTest::unansweredCommandFailsAtItsLimit()
{
    ScopedEnv agentMode("FAKE_AGENT_MODE", "ready");
    // Names the one command the fake agent leaves unanswered, so the others can show that it still
    // works.
    ScopedEnv silent("FAKE_AGENT_SILENT", "backupStatus");
    FakeInstall install;
    QVERIFY(install.isValid());
    AgentClient agent(install.settings(), nullptr);
    // Only this command's limit is shortened; `updateStatus` below keeps its own.
    agent.setCommandLimit(QStringLiteral("backupStatus"), 300ms);
    VERIFY_LAUNCHED(agent);

    QElapsedTimer elapsed;
    elapsed.start();
    const auto unanswered = runCall(agent.backupStatus());
    QVERIFY(unanswered.finished);
    // The limit of 300 ms is told as "1 second": the message counts whole seconds and must not say
    // 0.
    QCOMPARE(unanswered.failure, QStringLiteral("The Veltora Darire service did not answer within 1 second. Try "
                                                "again; if it keeps happening, restart the program."));
    QVERIFY2(elapsed.elapsed() >= 280, QByteArray::number(elapsed.elapsed()));
    QVERIFY(agent.isRunning());
    VERIFY_OK(runCall(agent.updateStatus()));

    // Not launched, as the limits can be read without an agent. The shutdown limit follows
    // `setLimits`, while `selectClinic` and the long work keep values of their own.
    AgentClient fresh(install.settings(), nullptr);
    fresh.setLimits(90s, 30s);
    QVERIFY(fresh.commandLimit(QStringLiteral("clinicStatus")) == 30s);
    QVERIFY(fresh.commandLimit(QStringLiteral("shutdown")) == 90s);
    QVERIFY(fresh.commandLimit(QStringLiteral("selectClinic")) == 120s);
    // Backups, restores and updates may run for a long time on real data. An ordinary limit would
    // report them as failed while the agent was still at work.
    for (const char *longWork : {"backup", "backupNow", "verifyBackup", "restore", "updateDownload", "updateInstall"})
        QVERIFY2(fresh.commandLimit(QString::fromLatin1(longWork)) >= 30min, longWork);
}

void AgentClientTest::disposeEndsTheAgent_data()
{
    QTest::addColumn<QByteArray>("mode"); // empty: never launched
    QTest::addColumn<int>("graceMs");
    QTest::addColumn<int>("atLeastMs");
    QTest::newRow("closing stdin is enough") << QByteArray("ready") << 10000 << 0;
    // Neither polite request works here, so the grace period has to pass before the process is
    // ended by force.
    QTest::newRow("agent ignores stdin and SIGTERM") << QByteArray("ignore-stdin") << 300 << 300;
    QTest::newRow("agent already gone") << QByteArray("exit-at-once") << 10000 << 0;
    QTest::newRow("never launched") << QByteArray() << 10000 << 0;
}

void AgentClientTest::disposeEndsTheAgent()
{
    QFETCH(QByteArray, mode);
    QFETCH(int, graceMs);
    QFETCH(int, atLeastMs);
    ScopedEnv agentMode("FAKE_AGENT_MODE", mode);
    FakeInstall install;
    QVERIFY(install.isValid());
    AgentClient agent(install.settings(), nullptr);
    agent.setLimits(5s, std::chrono::milliseconds(graceMs));
    // 0 stands for no process to look for, as in the rows where the agent was not launched or has
    // already left.
    qint64 pid = 0;
    if (!mode.isEmpty()) {
        VERIFY_LAUNCHED(agent);
        if (mode == "exit-at-once") {
            // An agent that has left cannot tell its process id, so this row only waits for the
            // exit.
            QTRY_VERIFY(!agent.isRunning());
        } else {
            pid = agentPid(agent);
            QVERIFY(processExists(pid));
        }
    }

    QElapsedTimer elapsed;
    elapsed.start();
    const auto disposed = runCall(agent.dispose());
    VERIFY_OK(disposed);
    QVERIFY2(elapsed.elapsed() >= atLeastMs - 20, QByteArray::number(elapsed.elapsed()));
    QVERIFY2(elapsed.elapsed() < 3000, QByteArray::number(elapsed.elapsed()));
    // Checked without polling: when `dispose` completes, the process must already have ended.
    QVERIFY(!agent.isRunning());
    // Gone and reaped, not a zombie.
    if (pid)
        QVERIFY(!processExists(pid));
    // The client object may still be used after `dispose`; it refuses commands in the usual way.
    QCOMPARE(runCall(agent.command(QStringLiteral("probe"))).failure, notRunning);
}

void AgentClientTest::destroyingTheClientKillsTheAgent()
{
    // An agent that would outlive a polite stop, with a command that is never answered.
    ScopedEnv mode("FAKE_AGENT_MODE", "ignore-stdin,silent-shutdown");
    FakeInstall install;
    QVERIFY(install.isValid());
    // Held by pointer so that the client can be destroyed in the middle of the test, while the
    // unanswered call lives on.
    auto agent = std::make_unique<AgentClient>(install.settings(), nullptr);
    VERIFY_LAUNCHED(*agent);
    const qint64 pid = agentPid(*agent);
    QVERIFY(processExists(pid));
    auto unanswered = agent->command(QStringLiteral("shutdown"));
    // Makes sure the command is really waiting; had it failed already, the check after the
    // destruction would show nothing.
    QVERIFY(!unanswered.isReady());

    // The destructor has to end the process and collect it before returning. The next line looks
    // at once, and no event loop runs in between.
    agent.reset();
    QVERIFY(!processExists(pid));
    // The waiting caller is told, after the client is gone.
    QCOMPARE(runCall(std::move(unanswered)).failure, notRunning);
}

void AgentClientTest::logHoldsNoSecrets()
{
    QTemporaryDir logDir;
    QVERIFY(logDir.isValid());
    // Declared outside the inner block because the client gets a pointer to it, so the log must
    // outlive the client.
    StartupLog log(logDir.filePath(QStringLiteral("startup.log")));
    const QString token = QStringLiteral("desktop-token-Zq81x");
    // Both modes together: normal replies, and the awkward output whose text on stderr is looked
    // for in the log below.
    ScopedEnv mode("FAKE_AGENT_MODE", "ready,awkward");
    ScopedEnv agentToken("FAKE_AGENT_TOKEN", token.toUtf8());
    FakeInstall install;
    QVERIFY(install.isValid());
    QString key;
    // Eight random 32-bit numbers of eight hex digits each make 64 characters. The zero padding
    // keeps the length fixed: 0x1f becomes "0000001f". With a random key, a piece of it found in
    // the log is no coincidence.
    for (int i = 0; i < 8; ++i)
        key += QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    QCOMPARE(key.size(), 64);

    {
        AgentClient agent(install.settings(), &log);
        EventLog events(agent);
        VERIFY_LAUNCHED(agent);
        VERIFY_OK(runCall(agent.start(key)));
        // Polled, because the event may follow the reply to `start`. Waiting for it matters, since
        // it carries the token the log must not contain.
        QTRY_VERIFY(events.has(QStringLiteral("ready")));
        // The token did pass through the client.
        const auto ready = std::find_if(events.events.cbegin(), events.events.cend(),
                                        [](const auto &event) { return event.first == QLatin1String("ready"); });
        QCOMPARE(jsonio::str(ready->second.at("desktopToken")), token);
        VERIFY_OK(runCall(agent.shutdown()));
        // The client is stopped and destroyed before the log is read, so lines written while
        // stopping are checked as well.
        VERIFY_OK(runCall(agent.dispose()));
    }

    QFile file(log.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The log was written to, just never with the secrets.
    QVERIFY2(text.contains(QLatin1String("noise on stderr")), qPrintable(text));
    // Looks for pieces of the key, not just the whole. Windows of 16 characters begin at 0, 8 and
    // so on up to 48, so any unbroken run of 23 or more contains one of them. Case is ignored
    // because hex digits may be written either way.
    for (qsizetype at = 0; at + 16 <= key.size(); at += 8)
        QVERIFY2(!text.contains(key.mid(at, 16), Qt::CaseInsensitive), qPrintable(text));
    QVERIFY2(!text.contains(token), qPrintable(text));
}

// Needs only a core application with an event loop, so these tests run without a display.
QTEST_GUILESS_MAIN(AgentClientTest)
#include "tst_agent_client.moc"
