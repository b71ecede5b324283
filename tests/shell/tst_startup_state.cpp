// The start-up state machine: every failure ends on the error splash with its own message, and
// "Try again" starts over cleanly.
#include "core/agent/agent_client.h"
#include "core/agent/startup_log.h"
#include "core/common.h"
#include "core/api/desktop_api.h"
#include "shell/startup.h"
#include "core/platform/platform_services.h"
#include "shell/splash_screen.h"
#include "kit/kit_style.h"
#include "support/agent_fixture.h"
#include "support/fake_backend.h"
#include "support/memory_secure_storage.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

// Drives StartupState from begin() to Decided or Failed against a fake agent, steered by
// FAKE_AGENT_ environment variables, and a fake backend that answers the status call. The order of
// setup matters: the backend comes first because its port goes into the environment, and the
// environment is set before begin() so that the agent finds it. init() gives each test and data
// row its own key storage, reached through m_storage. The tests then wait for a phase or signal,
// check the state, window, log or process, and stop the agent. The last test needs none of this
// and compares pictures of the splash alone.
class TestStartupState : public QObject
{
    Q_OBJECT

    QTemporaryDir m_logDir;
    // Not owned: init() hands the storage to PlatformServices and keeps this pointer so that a
    // test can inject a read error or look at the writes. It points to a new object for each row.
    MemorySecureStorage *m_storage = nullptr;

    // The directories are taken from the install, so the FakeInstall must be created before the
    // options and outlive the StartupState that uses them.
    StartupState::Options options(const FakeInstall &install)
    {
        StartupState::Options o;
        o.installDir = install.installDir();
        o.dataDir = install.dataDir();
        o.appVersion = QStringLiteral("1.2.3");
        // Roomy enough for a loaded machine; the rows that test a limit shorten it (limited()).
        o.readyLimit = 30s;
        // Stopping has much shorter limits than starting, since the tests end by stopping an agent
        // and would otherwise add long waits when it does not go quietly.
        o.shutdownLimit = 2s;
        o.disposeGrace = 1s;
        o.startLimit = 30s;
        o.apiHeadLimit = 15s;
        o.apiReplyLimit = 30s;
        return o;
    }

    // The options of a row that waits for a limit to end start-up: 3 s each.
    StartupState::Options limited(const FakeInstall &install, const QString &expected)
    {
        // The limits are chosen by the expected text: a row whose message names 3 seconds gets
        // short limits, and any other row keeps the long ones of options(). Rewording such a
        // message in a data table therefore also changes the timing of its row.
        StartupState::Options o = options(install);
        if (expected.contains(QLatin1String("within 3 seconds"))) {
            o.readyLimit = 3s;
            o.startLimit = 3s;
            // The head limit stays below the reply limit, as in options(), so a reply whose head
            // arrives promptly can still run into the 3 second limit for the whole of it.
            o.apiHeadLimit = 2s;
            o.apiReplyLimit = 3s;
        }
        return o;
    }

    // Asks the running agent for its own process id with the "self" command. It returns 0 when the
    // call fails, so a caller that relies on the id should check that it is positive.
    // state.agent() must not be null here.
    qint64 agentPid(StartupState &state)
    {
        auto call = runCall(state.agent()->command(QStringLiteral("self")));
        if (!call.ok())
            return 0;
        return call.value->at("pid").to_number<qint64>();
    }

    // A start-up against a well-behaved agent and a backend whose status answers {}.
    struct Decided
    {
        // The member order below carries this constructor: install must be built before state,
        // because options(install) is evaluated while state is being initialised. The reply is
        // registered in the body, which is early enough because nothing is requested until
        // begin().
        explicit Decided(TestStartupState &test) : state(test.options(install), nullptr)
        {
            backend.reply(QStringLiteral("GET"), QStringLiteral("/api/desktop/status"), 200, json::object());
        }
        // Kept apart from the constructor so that a test can attach spies or a window to the state
        // before anything happens.
        void begin()
        {
            state.begin();
            QTRY_COMPARE_WITH_TIMEOUT(state.phase(), StartupState::Phase::Decided, 30000);
        }
        // Declared before port, whose initialiser reads backend.port(). Members are destroyed in
        // reverse order, so state goes first, while the backend, the environment and the install
        // still exist.
        FakeBackend backend;
        ScopedEnv mode{"FAKE_AGENT_MODE", "ready"};
        ScopedEnv port{"FAKE_AGENT_PORT", QByteArray::number(backend.port())};
        FakeInstall install;
        // Last on purpose: it needs install when it is built and must be the first to be
        // destroyed.
        StartupState state;
    };

private Q_SLOTS:
    // Qt Test calls this before every test function and again before each data row, so a key
    // written or a read error set by one row cannot reach the next.
    void init()
    {
        auto storage = std::make_unique<MemorySecureStorage>();
        // The raw pointer has to be taken before the move below, which leaves the unique_ptr
        // empty.
        m_storage = storage.get();
        PlatformServices::setSecureStorage(std::move(storage));
    }

    void decidesFromStatus_data()
    {
        QTest::addColumn<QByteArray>("status");
        // The enum travels as an int, so the column needs no metatype of its own; the test casts
        // the actual decision the same way.
        QTest::addColumn<int>("decision");
        QTest::newRow("fresh computer") << QByteArray(R"({"configured":false,"online":false})") << int(StartupState::Decision::Welcome);
        QTest::newRow("no key at all") << QByteArray(R"({})") << int(StartupState::Decision::Welcome);
        QTest::newRow("set up") << QByteArray(R"({"configured":true})") << int(StartupState::Decision::Login);
        // Only a JSON boolean true leads to the login; the string "true" is treated like a missing
        // key and leads to the welcome decision.
        QTest::newRow("true as text is not true") << QByteArray(R"({"configured":"true"})") << int(StartupState::Decision::Welcome);
    }

    void decidesFromStatus()
    {
        QFETCH(QByteArray, status);
        QFETCH(int, decision);
        FakeBackend backend;
        // Sends the row's bytes as they are, so the JSON types under test, such as "true" in
        // quotes, reach the client unchanged.
        backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/desktop/status"), 200, status,
                           QByteArrayLiteral("application/json"));
        ScopedEnv mode("FAKE_AGENT_MODE", "ready");
        ScopedEnv port("FAKE_AGENT_PORT", QByteArray::number(backend.port()));
        ScopedEnv token("FAKE_AGENT_TOKEN", "run-token-1");
        FakeInstall install;
        StartupLog log(m_logDir.filePath(QStringLiteral("decides.log")));
        StartupState state(options(install), &log);
        // The spy is attached before begin() so that the signal cannot be missed, and its count of
        // 1 also shows that the decision was announced once.
        QSignalSpy decided(&state, &StartupState::decided);
        state.begin();
        QTRY_COMPARE_WITH_TIMEOUT(decided.size(), 1, 30000);
        QCOMPARE(int(state.decision()), decision);
        QCOMPARE(state.phase(), StartupState::Phase::Decided);
        // Guards the next line, which uses the client without a further null check.
        QVERIFY(state.api());
        QCOMPARE(state.api()->port(), int(backend.port()));
        // The status call carried the token the agent announced.
        QVERIFY(backend.waitForRequests(1));
        QCOMPARE(backend.lastRequest().headers.value(QStringLiteral("x-desktop-token")), QStringLiteral("run-token-1"));
        // A first run created the key and kept it in the keychain.
        QCOMPARE(m_storage->writes.size(), 1);
        // The value stored is the key itself, so it must not turn up in diagnostics, which the
        // splash offers for copying. The size check above guarantees that first() has an entry.
        QVERIFY(!log.diagnostics().contains(m_storage->writes.first().value));
        runCall(state.stop());
    }

    void failuresEndOnTheErrorSplash_data()
    {
        // The mode steers the fake agent, omit names a file left out of the install, and expected
        // is a fragment to be found in the failure message rather than the whole of it.
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("omit");
        QTest::addColumn<bool>("keychainFails");
        QTest::addColumn<int>("statusCode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing agent file") << QByteArray("ready") << QStringLiteral("agent/agent.cjs") << false << 200
                                            << QStringLiteral("is missing: ");
        QTest::newRow("agent exits before ready") << QByteArray("exit-on-start") << QString() << false << 200
                                                  << QStringLiteral("The Veltora Darire service stopped before it was ready.");
        QTest::newRow("agent exits at once") << QByteArray("exit-at-once") << QString() << false << 200
                                             << QStringLiteral("The Veltora Darire service stopped before it was ready.");
        QTest::newRow("start refused") << QByteArray("start-fails") << QString() << false << 200
                                       << QStringLiteral("The records service could not start.");
        // The number in this text makes limited() cut the ready limit from 30 s to 3 s, so the
        // attempt ends well inside the test's 30 s wait.
        QTest::newRow("never ready") << QByteArray("never-ready") << QString() << false << 200
                                     << QStringLiteral("did not become ready within 3 seconds");
        // The word "locked" is the read error the test puts into the storage, so this row also
        // shows that the storage's own reason reaches the user.
        QTest::newRow("keychain error") << QByteArray("ready") << QString() << true << 200
                                        << QStringLiteral("The keychain could not be read: locked");
        // The 500 in the message comes from the status code column; the agent itself behaves well
        // here.
        QTest::newRow("status call fails") << QByteArray("ready") << QString() << false << 500
                                           << QStringLiteral("did not answer as expected: The request failed (500).");
    }

    void failuresEndOnTheErrorSplash()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QString, omit);
        QFETCH(bool, keychainFails);
        QFETCH(int, statusCode);
        QFETCH(QString, expected);

        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/desktop/status"), statusCode, json::object());
        ScopedEnv modeEnv("FAKE_AGENT_MODE", mode);
        ScopedEnv port("FAKE_AGENT_PORT", QByteArray::number(backend.port()));
        if (keychainFails)
            m_storage->readError = QStringLiteral("locked");
        // An empty omit must become an empty list, not a list holding one empty name.
        FakeInstall install(omit.isEmpty() ? QStringList() : QStringList{omit});
        StartupLog log(m_logDir.filePath(QStringLiteral("failures.log")));
        StartupState state(limited(install, expected), &log);
        // Created before begin() so that the window is attached when the first phase change comes,
        // and after state so that it is destroyed first.
        MainWindow window(&state);
        // The visibility checks below depend on this: a child widget counts as visible only when
        // its window is shown.
        window.show();
        state.begin();
        QTRY_COMPARE_WITH_TIMEOUT(state.phase(), StartupState::Phase::Failed, 30000);
        QVERIFY2(state.failureMessage().contains(expected), qPrintable(state.failureMessage()));
        QVERIFY(window.splash()->isShowingFailure());
        // The splash must show exactly the state's message, whereas the check on expected above
        // accepts a fragment.
        QCOMPARE(window.splash()->statusText(), state.failureMessage());
        QVERIFY(window.splash()->tryAgainButton()->isVisible());
        QVERIFY(window.splash()->copyDiagnosticsButton()->isVisible());
        if (keychainFails)
            QVERIFY(m_storage->writes.isEmpty()); // a read error never creates a new key
        QVERIFY(log.diagnostics().contains(QStringLiteral("Start-up failed: ")));
        runCall(state.stop(), 10000);
    }

    void tryAgainStartsOverWithoutOrphans()
    {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/desktop/status"), 200, json::object());
        ScopedEnv port("FAKE_AGENT_PORT", QByteArray::number(backend.port()));
        // Held by pointer so that this setting can be ended in the middle of the test, before the
        // second attempt.
        auto mode = std::make_unique<ScopedEnv>("FAKE_AGENT_MODE", "never-ready");
        FakeInstall install;
        StartupLog log(m_logDir.filePath(QStringLiteral("retry.log")));
        // The first attempt fails when its ready limit ends; the wait below outlasts it.
        StartupState::Options shortReady = options(install);
        // Only the ready limit is shortened. It also applies to the second attempt, which uses the
        // same state and so must get its agent ready within 3 s.
        shortReady.readyLimit = 3s;
        StartupState state(shortReady, &log);
        MainWindow window(&state);
        window.show();
        state.begin();
        // The agent may not exist yet right after begin(), so the null check has to come before
        // isRunning(), and both before asking for the process id.
        QTRY_VERIFY_WITH_TIMEOUT(state.agent() && state.agent()->isRunning(), 5000);
        const qint64 firstPid = agentPid(state);
        // Zero would mean that the call failed, and the later check that this process is gone
        // would then prove nothing.
        QVERIFY(firstPid > 0);
        QTRY_COMPARE_WITH_TIMEOUT(state.phase(), StartupState::Phase::Failed, 30000);

        // The old setting must end before the new one starts. The other way round, its destructor
        // would run while the new value is in use.
        mode.reset();
        ScopedEnv ready("FAKE_AGENT_MODE", "ready");
        // A real click tests the connection from the button to the state as well as the restart
        // itself.
        QTest::mouseClick(window.splash()->tryAgainButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(state.phase(), StartupState::Phase::Decided, 30000);
        QVERIFY(!window.splash()->isVisible());
        QVERIFY(window.decidedPage() && window.decidedPage()->isVisible());
        // Checked without waiting: by the time the second attempt has decided, the first agent
        // must already have ended.
        QVERIFY(!processExists(firstPid));
        runCall(state.stop(), 10000);
    }

    void backendRestartRetargetsTheClient()
    {
        Decided run(*this);
        StartupState &state = run.state;
        // Declared after run, so the window is destroyed before the state it refers to, and
        // created before run.begin(), so it is there to show the page for the decision.
        MainWindow window(&state);
        run.begin();
        // A QPointer turns null when its object is deleted, so a client that was destroyed and
        // rebuilt during the restart would not go unnoticed.
        QPointer<DesktopApi> api = state.api();
        // Stands for a signed-in session; finding the same text after the restart shows that only
        // port and desktop token were changed.
        api->setAccessToken(QStringLiteral("signed-in"));
        QPointer<QWidget> page = window.decidedPage();

        // The agent announces the restarted backend on another port with a new token.
        FakeBackend restarted;
        restarted.reply(QStringLiteral("GET"), QStringLiteral("/api/desktop/status"), 200, json::object());
        QSignalSpy replaced(&state, &StartupState::apiReplaced);
        json::object say;
        // The text is itself a JSON message packed in a JSON string. With the backend on port
        // 5000, %1 gives {"event":"ready","port":5000,"desktopToken":"run-token-2"}, which the
        // agent is told to say as if its backend had restarted.
        say["text"] = json::string(QStringLiteral(R"({"event":"ready","port":%1,"desktopToken":"run-token-2"})")
                                       .arg(restarted.port()).toStdString());
        QVERIFY(runCall(state.agent()->command(QStringLiteral("say"), say)).ok());
        QTRY_COMPARE(replaced.size(), 1);

        // The same client follows it: no screen holds a dead one, the session is kept.
        QCOMPARE(state.api(), api.data());
        QCOMPARE(api->port(), int(restarted.port()));
        QCOMPARE(api->accessToken().value_or(QString()), QStringLiteral("signed-in"));
        QVERIFY(page);
        // Makes one more call through the old pointer; the next line then reads from the new
        // backend which token that call carried.
        QVERIFY(settle(api->getStatus()).finished);
        QCOMPARE(restarted.lastRequest().headers.value(QStringLiteral("x-desktop-token")), QStringLiteral("run-token-2"));
        runCall(state.stop(), 10000);
    }

    // An agent that misbehaves at any step ends the attempt where it should, within the step's
    // (here shortened) limit; a ready announced during the status check is followed.
    void startupAgainstAMisbehavingAgent_data()
    {
        // A mode can join several behaviours with commas, such as a normal ready followed by an
        // exit.
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("statusDelayMs"); // -1: the first backend never answers
        QTest::addColumn<bool>("decides");
        QTest::addColumn<QString>("expected"); // the failure's text, or the decision's name
        QTest::newRow("never answers start") << QByteArray("silent-start") << 0 << false
                                             << QStringLiteral("did not answer the request to start within 3 seconds");
        // The 1500 ms delay holds the status check open long enough for the agent to exit in the
        // middle of it.
        QTest::newRow("exits during the status check") << QByteArray("ready,exit-after-ready") << 1500 << false
                                                       << QStringLiteral("The Veltora Darire service stopped unexpectedly.");
        // With the first backend silent, a decision can come only from the second one, whose
        // status says configured and therefore gives "login".
        QTest::newRow("announces ready again during the status check")
            << QByteArray("ready,ready-again") << -1 << true << QStringLiteral("login");
    }
    void startupAgainstAMisbehavingAgent()
    {
        QFETCH(QByteArray, mode);
        QFETCH(int, statusDelayMs);
        QFETCH(bool, decides);
        QFETCH(QString, expected);

        FakeBackend first;
        if (statusDelayMs < 0)
            first.silent(QStringLiteral("GET"), QStringLiteral("/api/desktop/status"));
        else
            first.reply(QStringLiteral("GET"), QStringLiteral("/api/desktop/status"), 200, json::object()).delay(statusDelayMs);
        FakeBackend second;
        json::object configured;
        configured["configured"] = true;
        second.reply(QStringLiteral("GET"), QStringLiteral("/api/desktop/status"), 200, configured);
        ScopedEnv modeEnv("FAKE_AGENT_MODE", mode);
        ScopedEnv port("FAKE_AGENT_PORT", QByteArray::number(first.port()));
        // The second port is set for every row, though only the row that announces ready again
        // expects the client to move there.
        ScopedEnv port2("FAKE_AGENT_PORT2", QByteArray::number(second.port()));
        FakeInstall install;
        StartupLog log(m_logDir.filePath(QStringLiteral("agent-%1.log").arg(QTest::currentDataTag())));
        // Only the row that never answers start names 3 seconds and gets short limits. The row
        // that decides keeps the 15 s head limit, which leaves time for the second ready to arrive
        // while the first backend is silent.
        StartupState state(limited(install, expected), &log);
        MainWindow window(&state);
        window.show();
        QSignalSpy decided(&state, &StartupState::decided);
        state.begin();

        if (decides) {
            QTRY_COMPARE_WITH_TIMEOUT(decided.size(), 1, 30000);
            QCOMPARE(StartupState::decisionName(state.decision()), expected);
            // The one client follows the new backend, with its token.
            QCOMPARE(state.api()->port(), int(second.port()));
            // Port and token are both checked because they must change together; a request to the
            // new backend with the old token would not match the announcement.
            QCOMPARE(state.api()->desktopToken(), QStringLiteral("fake-token-2"));
            QVERIFY(second.waitForRequests(1));
            QVERIFY(window.decidedPage() && window.decidedPage()->isVisible());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(state.phase(), StartupState::Phase::Failed, 30000);
            QVERIFY2(state.failureMessage().contains(expected), qPrintable(state.failureMessage()));
            QVERIFY(window.splash()->isShowingFailure());
            QVERIFY(window.splash()->tryAgainButton()->isVisible());
            // The late status reply of the old backend decides nothing.
            QTest::qWait(qMax(0, statusDelayMs) + 300);
            QCOMPARE(decided.size(), 0);
            QCOMPARE(state.phase(), StartupState::Phase::Failed);
        }
        runCall(state.stop(), 10000);
    }

    void controlBytesFromTheAgentReachTheLogEscaped()
    {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/desktop/status"), 200, json::object());
        ScopedEnv mode("FAKE_AGENT_MODE", "ready,control-bytes");
        ScopedEnv port("FAKE_AGENT_PORT", QByteArray::number(backend.port()));
        FakeInstall install;
        StartupLog log(m_logDir.filePath(QStringLiteral("control.log")));
        StartupState state(options(install), &log);
        state.begin();
        QTRY_COMPARE_WITH_TIMEOUT(state.phase(), StartupState::Phase::Decided, 30000);
        // The agent is stopped before the log is read, so what it wrote up to its end can be
        // looked at too.
        runCall(state.stop(), 10000);

        const QString text = log.diagnostics();
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            // Newline is the one control character allowed, as it separates the lines. Refused are
            // 0x00 to 0x1F, which includes tab and carriage return, and 0x7F to 0x9F, which is DEL
            // and the C1 range. An escape, 0x1B, would be reported as U+001b.
            QVERIFY2(u == u'\n' || !(u < 0x20 || (u >= 0x7F && u <= 0x9F)),
                     qPrintable(QStringLiteral("raw control character U+%1 in the log").arg(uint(u), 4, 16, QLatin1Char('0'))));
        }
        // A raw string literal, so \x07 here means a backslash, an x and two digits. The check is
        // that each control byte became readable text in its place and the words around it
        // survived.
        QVERIFY2(text.contains(QStringLiteral(R"(service: bell\x07 nul\x00 esc\x1b[31mred\x1b[0m del\x7f c1\x85\x9b end)")),
                 qPrintable(text));
        // Output that is no message is still logged, behind its own prefix and escaped in the same
        // way.
        QVERIFY2(text.contains(QStringLiteral(R"(not a message: not a message \x1b]0;title\x07)")), qPrintable(text));
    }

    // A backend that misbehaves while the status is checked: each case ends on its page within
    // the REST client's (shortened) limits, the log stays short and clean, and no label is handed
    // megabytes of text to lay out.
    void startupAgainstAMisbehavingBackend_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("decides");
        QTest::addColumn<QString>("expected");
        QTest::newRow("body trickles") << QStringLiteral("trickle") << false
                                       << QStringLiteral("did not finish its reply within 3 seconds");
        QTest::newRow("body cut short") << QStringLiteral("cut") << false << QStringLiteral("broke off before its end");
        QTest::newRow("multi-megabyte message") << QStringLiteral("message") << false
                                                << QStringLiteral("did not answer as expected: ");
        QTest::newRow("multi-megabyte organisation name") << QStringLiteral("name") << true << QStringLiteral("login");
    }
    void startupAgainstAMisbehavingBackend()
    {
        QFETCH(QString, fault);
        QFETCH(bool, decides);
        QFETCH(QString, expected);

        // 8,388,608 characters, 128 times the 64 KiB allowed for the whole log below, so passing
        // the text on in full even once would fail the test.
        constexpr qsizetype hugeChars = 8 * 1024 * 1024;
        FakeBackend backend;
        const QString status = QStringLiteral("/api/desktop/status");
        json::object body;
        body["configured"] = true;
        if (fault == QLatin1String("trickle")) {
            // Makes the body longer, so that sending it in small pieces lasts beyond the 3 second
            // reply limit.
            body["padding"] = json::string(64, 'x');
            backend.reply(QStringLiteral("GET"), status, 200, body).trickle(100);
        } else if (fault == QLatin1String("cut")) {
            // The body {"configured":true} has 19 bytes, so a cut after 5 ends it in the middle of
            // the key.
            backend.reply(QStringLiteral("GET"), status, 200, body).cutAfter(5);
        } else if (fault == QLatin1String("message")) {
            // Escapes and control characters all through it, as a hostile backend would send.
            json::object failure;
            failure["message"] = json::string(std::string(hugeChars, 'm') + "\x1b[2J\x00");
            backend.reply(QStringLiteral("GET"), status, 500, failure);
        } else {
            // The status stays valid and configured, so the oversized name must not keep start-up
            // from deciding for the login.
            body["organizationName"] = json::string(std::string(hugeChars, 'n'));
            backend.reply(QStringLiteral("GET"), status, 200, body);
        }
        ScopedEnv mode("FAKE_AGENT_MODE", "ready");
        ScopedEnv port("FAKE_AGENT_PORT", QByteArray::number(backend.port()));
        FakeInstall install;
        const QString logPath = m_logDir.filePath(QStringLiteral("backend-%1.log").arg(fault));
        StartupLog log(logPath);
        StartupState state(limited(install, expected), &log);
        MainWindow window(&state);
        window.show();
        state.begin();

        if (decides) {
            QTRY_COMPARE_WITH_TIMEOUT(state.phase(), StartupState::Phase::Decided, 15000);
            QCOMPARE(StartupState::decisionName(state.decision()), expected);
            // The sign-in page reads the status again and names the organisation, clipped.
            QTRY_VERIFY_WITH_TIMEOUT(backend.requests().size() >= 2, 10000);
            QTest::qWait(200);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(state.phase(), StartupState::Phase::Failed, 15000);
            // The printed message is clipped to 300 characters, so a failing row does not flood
            // the test output with the text it is about.
            QVERIFY2(state.failureMessage().contains(expected), qPrintable(state.failureMessage().left(300)));
            QVERIFY(window.splash()->isShowingFailure());
            QVERIFY(window.splash()->tryAgainButton()->isVisible());
        }
        // What the window shows is short enough to lay out at once, and it still paints.
        for (QLabel *label : window.findChildren<QLabel *>())
            QVERIFY2(label->text().size() <= 2 * kShownTextChars, qPrintable(label->objectName()));
        QVERIFY(!window.grab().isNull());

        // Stopping comes before reading the file, so that lines logged during shutdown are
        // measured as well.
        runCall(state.stop(), 10000);
        QFile file(logPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        // The bound covers the whole file, while the loop below bounds each line; many lines of
        // allowed length could still add up to too much.
        QVERIFY2(written.size() < 64 * 1024, qPrintable(QString::number(written.size())));
        for (const QByteArray &line : written.split('\n'))
            QVERIFY2(line.size() <= StartupLog::maxLineChars + 64, line.left(200).constData());
        QVERIFY(!written.contains('\x1b'));
        // QByteArray searches its full stored length, so a zero byte in the middle of the file is
        // found and does not end the search.
        QVERIFY(!written.contains('\0'));
    }

    void quittingIsNotAFailure()
    {
        Decided run(*this);
        StartupState &state = run.state;
        // Attached before the start, so a failure signal at any point from begin() to the end of
        // the stop is counted.
        QSignalSpy failed(&state, &StartupState::failed);
        run.begin();
        // Must be read before stop(), since afterwards there is no agent left to answer.
        const qint64 pid = agentPid(state);
        QVERIFY(runCall(state.stop(), 10000).ok());
        QVERIFY(!processExists(pid));
        // Runs the event loop a little longer, so that a failure signal still queued by the
        // agent's exit would be delivered before the count is checked.
        QTest::qWait(50);
        QCOMPARE(failed.size(), 0);
    }

    // The program paints its splash under the start sheet and then applies the whole one: the
    // splash must look the same under both, in progress and in failure.
    void splashLooksTheSameUnderTheStartSheet()
    {
        SplashScreen splash;
        splash.resize(900, 600);
        // Sets the sheet on the whole application and then renders the splash, so each call leaves
        // its sheet in force until the next one. The fixed size above keeps the images comparable
        // pixel by pixel.
        const auto picture = [&splash](const QString &sheet) {
            qApp->setStyleSheet(sheet);
            return splash.grab().toImage();
        };
        const auto whole = picture(KitStyle::styleSheet());
        // Keeps the start sheet under a fifth of the whole one; if it grew to nearly the full
        // size, a separate sheet would gain nothing.
        QVERIFY(KitStyle::startSheet().size() < KitStyle::styleSheet().size() / 5);
        QCOMPARE(picture(KitStyle::startSheet()), whole);
        splash.showFailure(QStringLiteral("The records service could not start."));
        const auto failedWhole = picture(KitStyle::styleSheet());
        // Proves that the failure view really differs from the progress view; otherwise the last
        // comparison could pass without covering it.
        QVERIFY(failedWhole != whole);
        QCOMPARE(picture(KitStyle::startSheet()), failedWhole);
        // Clears the sheet, which belongs to the application and would outlive this test.
        qApp->setStyleSheet(QString());
    }
};

// QTEST_MAIN supplies the application object and event loop that the widgets, qApp and the waiting
// macros above depend on.
QTEST_MAIN(TestStartupState)
#include "tst_startup_state.moc"
