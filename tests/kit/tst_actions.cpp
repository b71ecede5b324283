// run() and attempt(): what each shows for each kind of failure, and that neither touches a
// screen that has been closed while its request was on its way.
#include "core/agent/agent_failure.h"
#include "core/api/api_exception.h"
#include "kit/web_kit.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"

#include <QCoroTimer>
#include <QLabel>
#include <QtTest>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

using Failure = std::function<void()>; // throws the failure; does nothing for a success

Action actionOf(Failure failure)
{
    return [failure]() -> QCoro::Task<void> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1)); // fail after a suspension, as real calls do
        failure();
    };
}

} // namespace

Q_DECLARE_METATYPE(Failure)

class TestActions : public QObject
{
    Q_OBJECT

private slots:
    void messages_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("runToast");
        QTest::addColumn<QString>("attemptMessage"); // empty: onError is not called

        QTest::newRow("success") << Failure([] {}) << "Saved" << "";
        QTest::newRow("refusal") << Failure([] { throw ApiException("Visit already closed", QString("CONFLICT")); })
                                 << "Error: Visit already closed" << "Visit already closed";
        QTest::newRow("refusal needing the internet")
            << Failure([] { throw ApiException("Sign in online first", QString("NEEDS_INTERNET")); })
            << "Error: Sign in online first"
            << "This needs an internet connection: Sign in online first";
        QTest::newRow("refusal whose message holds Exception: ")
            << Failure([] { throw ApiException("Exception: kept"); }) << "Error: Exception: kept"
            << "Exception: kept";
        QTest::newRow("transport error")
            << Failure([] { throw ApiTransportError(ApiTransportError::Kind::Transport, "Exception: boom"); })
            << "Error: boom"
            << "Something went wrong: Exception: boom";
        QTest::newRow("runtime error") << Failure([] { throw std::runtime_error("Exception: boom"); }) << "Error: boom"
                                       << "Something went wrong: Exception: boom";
        QTest::newRow("only the first Exception: goes")
            << Failure([] { throw std::runtime_error("Failed: Exception: Exception: x"); })
            << "Error: Failed: Exception: x"
            << "Something went wrong: Failed: Exception: Exception: x";
        QTest::newRow("agent failure") << Failure([] { throw AgentFailure("Exception: agent stopped"); })
                                       << "Error: Exception: agent stopped"
                                       << "Something went wrong: Exception: agent stopped";
    }
    void messages()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, runToast);
        QFETCH(QString, attemptMessage);
        const bool ok = attemptMessage.isEmpty();

        Screen screen;
        screen.resize(800, 600);
        screen.show();
        const auto ran = settle(screen.run(actionOf(failure), "Saved"));
        QVERIFY(ran.finished);
        QVERIFY(!ran.error);
        QCOMPARE(*ran.value, ok);
        QCOMPARE(toastOf(&screen), runToast);

        QStringList errors;
        const auto attempted =
            settle(attempt(&screen, actionOf(failure), [&errors](const QString &message) { errors << message; }));
        QVERIFY(attempted.finished);
        QVERIFY(!attempted.error);
        QCOMPARE(*attempted.value, ok);
        QCOMPARE(errors, ok ? QStringList() : QStringList{attemptMessage});
        QCOMPARE(toastOf(&screen), runToast); // attempt shows nothing itself
    }

    // A refusal that really came from the backend, through the kit's call().
    // A message is not wiped out by the one that follows it: the warning of a partial removal
    // stays above the success after it, each for its own time. A repeated text replaces its older
    // copy, and no more than three show at once.
    void toastsStackRatherThanReplace()
    {
        Screen screen;
        screen.show();
        screen.toast(QStringLiteral("Could only remove 2 beds — some are occupied."));
        screen.toast(QStringLiteral("Ward updated"));
        QCOMPARE(toastsOf(&screen), (QStringList{"Could only remove 2 beds — some are occupied.", "Ward updated"}));
        QCOMPARE(toastOf(&screen), QStringLiteral("Ward updated"));
        QList<QLabel *> shown;
        for (QLabel *t : screen.findChildren<QLabel *>(QStringLiteral("toast")))
            if (!t->isHidden())
                shown << t;
        QCOMPARE(shown.size(), 2);
        // The newer at the foot, the warning above it, apart.
        QVERIFY(shown.at(0)->geometry().bottom() < shown.at(1)->geometry().top());

        screen.toast(QStringLiteral("Ward updated"));
        QCOMPARE(toastsOf(&screen), (QStringList{"Could only remove 2 beds — some are occupied.", "Ward updated"}));
        screen.toast(QStringLiteral("Bed deleted"));
        screen.toast(QStringLiteral("Bed updated"));
        QCOMPARE(toastsOf(&screen), (QStringList{"Ward updated", "Bed deleted", "Bed updated"}));
        // Each goes after its own time.
        QTRY_VERIFY_WITH_TIMEOUT(toastsOf(&screen).isEmpty(), 6000);
    }

    void runShowsTheBackendsMessage()
    {
        FakeBackend backend;
        backend.reply("POST", "/api/visits/v1/close", 409, json::object{{"message", "Visit has unpaid items"}});
        auto api = backend.makeApi();
        Screen screen(api.get());
        screen.resize(800, 600);
        screen.show();
        Screen *s = &screen;
        const auto ran = settle(screen.run(
            [s]() -> QCoro::Task<void> { co_await s->call("POST", "/api/visits/v1/close", json::object{}); },
            "Visit closed"));
        QVERIFY(ran.finished);
        QVERIFY(!*ran.value);
        QCOMPARE(toastOf(&screen), QString("Error: Visit has unpaid items"));
        QCOMPARE(backend.requests().size(), 1);
    }

    // The screen is closed while its request is on its way; the late reply finds no screen to
    // tell: no toast on the window, no onError call (AddressSanitizer watches for freed memory).
    // Both end as "screen closed", so the caller's code after them does not run either.
    void screenClosedWhileRequestInFlight_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("late success") << 200;
        QTest::newRow("late refusal") << 500;
    }
    void screenClosedWhileRequestInFlight()
    {
        QFETCH(int, status);
        FakeBackend backend;
        backend.reply("GET", "/api/slow", status, json::object{{"message", "late"}}).delay(300);
        auto api = backend.makeApi();
        QWidget window;
        window.resize(800, 600);
        window.show();
        auto *screen = new Screen(api.get(), &window);
        screen->show();

        auto runTask = screen->run([screen]() -> QCoro::Task<void> { co_await screen->call("GET", "/api/slow"); },
                                   "Loaded");
        bool errorCalled = false;
        auto attemptTask = attempt(
            screen, [screen]() -> QCoro::Task<void> { co_await screen->call("GET", "/api/slow"); },
            [&errorCalled](const QString &) { errorCalled = true; });
        QVERIFY(backend.waitForRequests(2));
        delete screen;

        const auto ran = settle(std::move(runTask));
        const auto attempted = settle(std::move(attemptTask));
        QVERIFY(ran.finished && attempted.finished);
        QVERIFY(ran.errorAs<ScreenClosed>() && attempted.errorAs<ScreenClosed>());
        QVERIFY(!ran.value && !attempted.value);
        QVERIFY(!errorCalled);
        QCOMPARE(toastOf(&window), QString());
        QVERIFY(window.findChildren<QWidget *>().isEmpty());
    }
};

QTEST_MAIN(TestActions)
#include "tst_actions.moc"
