// Request keys and the write runners' answer to an outcome that did not arrive, below any one
// screen: which requests carry a key and which key, how keys follow one user action and no other,
// which failures count as uncertain, and what a write path with no check of its own tells the user.
#include "core/api/api_exception.h"
#include "core/api/request_key.h"
#include "kit/busy_guard.h"
#include "kit/web_kit.h"
#include "support/failure_log.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/write_faults.h"

#include <QCoroTimer>
#include <QDialog>
#include <QPushButton>
#include <QtTest>

namespace {

QString keyOf(const FakeBackend::Request &r) { return r.header(QStringLiteral("Idempotency-Key")); }

// Shows `window` as the one the user has in front once a screen closes; false when it never shows.
bool showInFront(QWidget &window)
{
    window.resize(800, 600);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    QApplication::setActiveWindow(&window);
    return true;
}

} // namespace

class TestWriteRunners : public QObject
{
    Q_OBJECT

private slots:
    // Every write carries a fresh UUID; reads carry none.
    void writesCarryAKeyAndReadsNone()
    {
        FakeBackend backend;
        backend.reply("*", "/api/things*", 200, json::object{});
        auto api = backend.makeApi();
        for (const char *method : {"GET", "POST", "PUT", "PATCH", "DELETE", "POST"})
            QVERIFY(settle(api->sendJson(QString::fromLatin1(method), ApiPath("/api/things/1"), false, json::object{})).finished);
        const auto &sent = backend.requests();
        QCOMPARE(sent.size(), 6);
        QVERIFY(!sent.at(0).hasHeader(QStringLiteral("Idempotency-Key")));
        QStringList keys;
        for (qsizetype i = 1; i < sent.size(); ++i) {
            QVERIFY(QUuid::fromString(keyOf(sent.at(i))).isNull() == false);
            keys << keyOf(sent.at(i));
        }
        // Two sends of the same body outside any action are two actions.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    }

    // Qt sends a request again by itself when the connection closes after the backend read it:
    // both sends carry the one key, so the backend can do the write once.
    void qtsResendCarriesTheSameKey()
    {
        FakeBackend backend;
        backend.dropThenAnswer("POST", "/api/payments", 201, json::object{{"id", "PM1"}});
        auto api = backend.makeApi();
        const auto sent = settle(api->sendJson("POST", ApiPath("/api/payments"), false, json::object{{"amount", "100"}}));
        QVERIFY(sent.finished && !sent.error);
        const auto received = backend.requestsTo("POST", "/api/payments");
        QCOMPARE(received.size(), 2);
        QCOMPARE(distinctKeys(received), 1);
        QCOMPARE(received.at(1).body, received.at(0).body);
    }

    // Keys of one action: the same request again in a retry after an uncertain outcome has the
    // same key; after a refusal a new one; a changed body, or the second of two identical requests
    // within one try, another.
    void keysFollowTheAction()
    {
        RequestKeys keys;
        const QByteArray first = keys.keyFor("POST", "/api/a", "{\"x\":1}");
        const QByteArray twin = keys.keyFor("POST", "/api/a", "{\"x\":1}");
        const QByteArray other = keys.keyFor("POST", "/api/a", "{\"x\":2}");
        QVERIFY(first != twin && first != other && twin != other);
        QVERIFY(!QUuid::fromString(QString::fromLatin1(first)).isNull());

        keys.noteOutcome(RequestKeys::Outcome::Uncertain);
        keys.noteOutcome(RequestKeys::Outcome::Refused); // never hides that the write may have happened
        QCOMPARE(keys.outcome(), RequestKeys::Outcome::Uncertain);
        keys.beginTry();
        QCOMPARE(keys.keyFor("POST", "/api/a", "{\"x\":1}"), first);
        QCOMPARE(keys.keyFor("POST", "/api/a", "{\"x\":1}"), twin);

        keys.noteOutcome(RequestKeys::Outcome::Refused);
        keys.beginTry();
        QVERIFY(keys.keyFor("POST", "/api/a", "{\"x\":1}") != first);
    }

    // Two actions whose coroutines interleave each send their own key, and a write an action
    // starts after an await of its own never picks up another action's key.
    void interleavedActionsKeepTheirOwnKeys()
    {
        FakeBackend backend;
        backend.reply("POST", "/api/a", 201, json::object{}).delay(150);
        backend.reply("POST", "/api/b", 201, json::object{});
        backend.reply("POST", "/api/late", 201, json::object{});
        auto api = backend.makeApi();
        Screen screen(api.get());
        screen.show();
        Screen *s = &screen;
        // A: writes at once, then again after an await.
        auto a = screen.run(
            [s]() -> QCoro::Task<void> {
                co_await s->call("POST", "/api/a", json::object{});
                co_await s->call("POST", "/api/late", json::object{});
            },
            "A");
        // B starts while A waits.
        auto b = screen.run([s]() -> QCoro::Task<void> { co_await s->call("POST", "/api/b", json::object{}); }, "B");
        QVERIFY(settle(std::move(b)).finished);
        QVERIFY(settle(std::move(a)).finished);
        const QString keyA = keyOf(backend.requestsTo("POST", "/api/a").at(0));
        const QString keyB = keyOf(backend.requestsTo("POST", "/api/b").at(0));
        const QString keyLate = keyOf(backend.requestsTo("POST", "/api/late").at(0));
        QVERIFY(!keyA.isEmpty() && !keyB.isEmpty() && !keyLate.isEmpty());
        QVERIFY(keyA != keyB && keyLate != keyA && keyLate != keyB);
        QVERIFY(!RequestKeyScope::current());
    }

    // Which failures of a write leave its outcome unknown; no read ever does, nor a connection
    // that was never made.
    void whatCountsAsUncertain_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<WriteFault>("fault");
        QTest::addColumn<bool>("uncertain");
        QTest::newRow("write, 500") << "POST" << WriteFault::ServerError << false;
        QTest::newRow("write, cut body") << "POST" << WriteFault::CutBody << true;
        QTest::newRow("write, no reply") << "PATCH" << WriteFault::NoReply << true;
        QTest::newRow("write, not JSON") << "PUT" << WriteFault::NotJson << true;
        QTest::newRow("read, cut body") << "GET" << WriteFault::CutBody << false;
        QTest::newRow("read, no reply") << "GET" << WriteFault::NoReply << false;
    }
    void whatCountsAsUncertain()
    {
        QFETCH(QString, method);
        QFETCH(WriteFault, fault);
        QFETCH(bool, uncertain);
        FakeBackend backend;
        scriptWriteFault(backend, method, "/api/x", fault, json::object{{"id", "X1"}});
        auto api = backend.makeApi();
        api->setHeadTimeouts(kShortLimit, kShortLimit);
        api->setReplyTimeouts(kShortLimit, kShortLimit);
        const auto sent = settle(api->sendJson(method, ApiPath("/api/x"), false,
                                               method == QLatin1String("GET") ? std::nullopt : std::optional<json::value>(json::object{})));
        QVERIFY(sent.finished && sent.error);
        bool flagged = false;
        try {
            std::rethrow_exception(sent.error);
        } catch (const ApiTransportError &e) {
            flagged = e.uncertain;
        } catch (...) {
        }
        QCOMPARE(flagged, uncertain);

        // A refused connection carried nothing.
        const quint16 port = backend.port();
        backend.stop();
        ApiBase closed(port, QStringLiteral("t"));
        const auto refused = settle(closed.sendJson("POST", ApiPath("/api/x"), false, json::object{}));
        try {
            std::rethrow_exception(refused.error);
        } catch (const ApiTransportError &e) {
            QVERIFY(!e.uncertain);
        }
    }

    // A write path with no check of its own: the runner reloads the screen's list (its "refresh")
    // and says it could not tell; without a list to reload it only says to check.
    void aPathWithoutACheckReloadsTheList()
    {
        FakeBackend backend;
        backend.reply("POST", "/api/notes", 201, json::object{}).cutAfter(1);
        auto api = backend.makeApi();
        Screen screen(api.get());
        screen.resize(800, 600);
        int reloads = 0;
        QPushButton *refresh = screen.refreshBtn([&reloads] { ++reloads; });
        refresh->setParent(&screen);
        screen.show();
        Screen *s = &screen;
        const auto action = [s]() -> QCoro::Task<void> { co_await s->call("POST", "/api/notes", json::object{{"t", "x"}}); };
        auto ran = settle(screen.run(action, "Saved"));
        QVERIFY(ran.finished && !*ran.value);
        QCOMPARE(reloads, 1);
        QCOMPARE(toastOf(&screen), QStringLiteral("The answer did not arrive. The list has been reloaded: check it before trying again."));

        delete refresh;
        ran = settle(screen.run(action, "Saved"));
        QCOMPARE(lastToast(&screen), QStringLiteral("The answer did not arrive. Check the list before trying again."));

        // attempt() tells its caller the same.
        QStringList told;
        const auto attempted = settle(attempt(&screen, action, [&told](const QString &m) { told << m; }));
        QVERIFY(attempted.finished && !*attempted.value);
        QCOMPARE(told, QStringList{QStringLiteral("The answer did not arrive. Check the list before trying again.")});
    }

    // A form's Save under a busy guard: a press after an uncertain outcome is the same action
    // (same key); a press after a success is a new one.
    void aGuardedFormRepeatsItsKeyOnlyAfterAnUncertainOutcome()
    {
        FakeBackend backend;
        backend.reply("POST", "/api/forms", 201, json::object{}).cutAfter(1).then(201, json::object{});
        auto api = backend.makeApi();
        Screen screen(api.get());
        screen.show();
        BusyGuard saving;
        auto *save = new QPushButton(&screen);
        Screen *s = &screen;
        saving.attach(save, &screen, [s]() -> QCoro::Task<void> {
            return discarded(s->run([s]() -> QCoro::Task<void> { return discarded(s->call("POST", "/api/forms", json::object{{"a", 1}})); },
                                    "Saved"));
        });
        for (int press = 1; press <= 3; ++press) {
            QTRY_VERIFY(save->isEnabled());
            save->click();
            QTRY_COMPARE(backend.requestsTo("POST", "/api/forms").size(), press);
        }
        const QStringList keys = keysOf(backend.requestsTo("POST", "/api/forms"));
        QCOMPARE(keys.at(1), keys.at(0)); // after the cut answer: the same request
        QVERIFY(keys.at(2) != keys.at(1)); // after the success: a new one
        // The last write ends here, not after the screen has gone (its outcome would reach the
        // next test's log).
        QTRY_VERIFY(save->isEnabled());
    }

    // A write whose screen is gone by its end is still told: through the reporter, to the log
    // and the window now shown.
    void anOutcomeAfterTheScreenClosedGoesToTheReporter()
    {
        FailureLog failures;
        FakeBackend backend;
        backend.reply("POST", "/api/slow", 500, json::object{{"message", "Disk full"}}).delay(200);
        auto api = backend.makeApi();
        QWidget window;
        QVERIFY(showInFront(window));
        auto *screen = new Screen(api.get());
        screen->show();
        auto ran = screen->run([screen]() -> QCoro::Task<void> { co_await screen->call("POST", "/api/slow", json::object{}); }, "Saved");
        QVERIFY(backend.waitForRequests(1));
        delete screen;
        QApplication::setActiveWindow(&window); // the window the user now has in front
        const auto settled = settle(std::move(ran));
        QVERIFY(settled.errorAs<ScreenClosed>());
        QCOMPARE(failures.lines(), QStringList{QStringLiteral("Error: Disk full")});
        QCOMPARE(lastToast(&window), QStringLiteral("Error: Disk full"));
    }

    // A write awaited through guarded() (as the screens await theirs) whose screen closes while it
    // is on its way: the reporter is told what became of the write, never "done" for a refusal.
    void aGuardedWriteIsToldAsItEndedAfterTheScreenClosed_data()
    {
        QTest::addColumn<int>("status");   // 0: the reply is cut short
        QTest::addColumn<QString>("told");
        QTest::newRow("saved") << 201 << "Saved";
        QTest::newRow("refused") << 500 << "Error: Disk full";
        QTest::newRow("refused as not allowed") << 403 << "Error: Not allowed";
        QTest::newRow("answer cut short") << 0 << "The answer did not arrive. Check the list before trying again.";
        QTest::newRow("no success text: the check's words") << -201 << "The note was saved.";
    }
    void aGuardedWriteIsToldAsItEndedAfterTheScreenClosed()
    {
        QFETCH(int, status);
        QFETCH(QString, told);
        FailureLog failures;
        FakeBackend backend;
        if (status == 0)
            backend.reply("POST", "/api/slow", 201, json::object{{"id", "N1"}}).delay(200).cutAfter(1);
        else if (status >= 400)
            backend.reply("POST", "/api/slow", status, json::object{{"message", status == 500 ? "Disk full" : "Not allowed"}}).delay(200);
        else
            backend.reply("POST", "/api/slow", 201, json::object{{"id", "N1"}}).delay(200);
        auto api = backend.makeApi();
        QWidget window;
        QVERIFY(showInFront(window));
        auto *screen = new Screen(api.get());
        screen->show();
        auto ran = screen->run([screen]() -> QCoro::Task<void> {
            auto posting = guarded(screen, screen->call("POST", "/api/slow", json::object{}));
            co_await std::move(posting);
            auto reloading = guarded(screen, screen->call("GET", "/api/slow"));
            co_await std::move(reloading);
        }, status == -201 ? QString() : QStringLiteral("Saved"), WriteCheck{.what = QStringLiteral("the note")});
        QVERIFY(backend.waitForRequests(1));
        delete screen;
        QApplication::setActiveWindow(&window);
        const auto settled = settle(std::move(ran));
        QVERIFY(settled.errorAs<ScreenClosed>());
        QCOMPARE(failures.lines(), QStringList{told});
        QCOMPARE(lastToast(&window), told);
        QVERIFY(backend.requestsTo("GET", "/api/slow").isEmpty());
    }

    // An action that reloads its screen after the write: the screen closing while the write runs
    // ends the action at the answer (nothing after it touches the freed screen), and the write's
    // success is still told.
    void anActionStopsAtTheAnswerWhenItsScreenClosed()
    {
        FailureLog failures;
        FakeBackend backend;
        backend.reply("POST", "/api/slow", 201, json::object{}).delay(200);
        auto api = backend.makeApi();
        QWidget window;
        QVERIFY(showInFront(window));
        auto *screen = new Screen(api.get());
        screen->setObjectName(QStringLiteral("closing"));
        screen->show();
        auto reloaded = std::make_shared<bool>(false);
        auto ran = screen->run([screen, reloaded]() -> QCoro::Task<void> {
            co_await screen->call("POST", "/api/slow", json::object{});
            *reloaded = true;
            screen->setWindowTitle(screen->objectName()); // the screen's reload would go here
        }, "Saved");
        QVERIFY(backend.waitForRequests(1));
        delete screen;
        QApplication::setActiveWindow(&window);
        const auto settled = settle(std::move(ran));
        QVERIFY(settled.errorAs<ScreenClosed>());
        QVERIFY(!*reloaded);
        QCOMPARE(failures.lines(), QStringList{QStringLiteral("Saved")});
    }
};

QTEST_MAIN(TestWriteRunners)
#include "tst_write_runners.moc"
