// Work a screen starts with spawn() and awaits with guarded(): a failure nobody awaited is logged
// and toasted once, and the screen goes on working; a screen closed while its request is on its
// way is left alone and nothing is reported; an action given to a dialog that throws is reported.
#include "core/async.h"
#include "kit/web_kit.h"
#include "support/failure_log.h"
#include "support/fake_backend.h"

#include <QCoroTimer>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

class Screen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit Screen(DesktopApi *api = nullptr, QWidget *parent = nullptr) : QWidget(parent), WebKit(this, api)
    {
        auto *layout = new QVBoxLayout(this);
        shown = new QLabel;
        layout->addWidget(shown);
        save = btn(QStringLiteral("Save"), [this] { ++saves; });
        layout->addWidget(save);
    }

    // Reads a path and shows its "name": touches the screen after the await.
    QCoro::Task<void> load(QString path)
    {
        auto call = guarded(this, this->call(QStringLiteral("GET"), path));
        const json::object reply = co_await std::move(call);
        ++loads;
        shown->setText(jtext(jf(reply, "name")));
    }

    static QCoro::Task<void> fail(bool afterAnAwait)
    {
        if (afterAnAwait)
            co_await QCoro::sleepFor(1ms);
        throw std::runtime_error("the ledger is locked");
    }

    QLabel *shown;
    QPushButton *save;
    int saves = 0;
    int loads = 0;
};

// Counts the toasts shown on a window (a newer one replaces the older, so the count is kept here).
class ToastCounter : public QObject
{
public:
    explicit ToastCounter(QWidget *window) { window->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildPolished
            && static_cast<QChildEvent *>(event)->child()->objectName() == QLatin1String("toast"))
            ++count;
        return false;
    }
};

QString toastOf(QWidget *window)
{
    auto *toast = window->findChild<QLabel *>("toast", Qt::FindDirectChildrenOnly);
    return toast ? toast->text() : QString();
}

} // namespace

class TestSpawn : public QObject
{
    Q_OBJECT

private slots:
    void spawnedFailureIsReportedOnce_data()
    {
        QTest::addColumn<bool>("afterAnAwait");
        QTest::addColumn<bool>("shown");
        QTest::newRow("throws at once") << false << true;
        QTest::newRow("throws after an await") << true << true;
        QTest::newRow("screen not shown: logged only") << true << false;
    }
    void spawnedFailureIsReportedOnce()
    {
        QFETCH(bool, afterAnAwait);
        QFETCH(bool, shown);
        FailureLog failures;
        FakeBackend backend;
        backend.reply("GET", "/api/me", 200, json::object{{"name", "Amina"}});
        auto api = backend.makeApi();
        QWidget window;
        window.resize(800, 600);
        auto *screen = new Screen(api.get(), &window);
        ToastCounter toasts(&window);
        if (shown)
            window.show();

        spawn(screen, Screen::fail(afterAnAwait));
        QTRY_COMPARE(failures.lines().size(), 1);
        QCOMPARE(failures.lines().first(), QStringLiteral("Something went wrong: the ledger is locked (in Screen)"));
        QTest::qWait(50);
        QCOMPARE(failures.lines().size(), 1);
        QCOMPARE(toasts.count, shown ? 1 : 0);
        QCOMPARE(toastOf(&window), shown ? QStringLiteral("Something went wrong: the ledger is locked") : QString());

        // The screen goes on working.
        screen->save->click();
        QCOMPARE(screen->saves, 1);
        spawn(screen, screen->load(QStringLiteral("/api/me")));
        QTRY_COMPARE(screen->shown->text(), QStringLiteral("Amina"));
        QCOMPARE(failures.lines().size(), 1);
    }

    // Closed while its request is on its way: the code after the guarded await never runs, and a
    // late refusal is nobody's news either.
    void screenClosedMidRequest_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("late success") << 200;
        QTest::newRow("late refusal") << 500;
    }
    void screenClosedMidRequest()
    {
        QFETCH(int, status);
        FailureLog failures;
        FakeBackend backend;
        backend.reply("GET", "/api/slow", status, json::object{{"name", "late"}, {"message", "late"}}).delay(200);
        auto api = backend.makeApi();
        QWidget window;
        window.resize(800, 600);
        window.show();
        auto *screen = new Screen(api.get(), &window);
        screen->show();
        ToastCounter toasts(&window);

        spawn(screen, screen->load(QStringLiteral("/api/slow")));
        QVERIFY(backend.waitForRequests(1));
        delete screen;
        QTest::qWait(500); // the reply has come and gone
        QVERIFY(failures.lines().isEmpty());
        QCOMPARE(toasts.count, 0);
        QVERIFY(window.findChildren<QWidget *>().isEmpty());
    }

    // Pressing the action closes the dialog and starts the action; its failure is reported like
    // any spawned work's.
    void dialogActionFailureIsReported()
    {
        FailureLog failures;
        QWidget window;
        window.resize(800, 600);
        auto *screen = new Screen(nullptr, &window);
        window.show();
        ToastCounter toasts(&window);

        spawn(screen, screen->dialog(
                          QStringLiteral("Void invoice"), [](std::function<void()>) { return new QLabel("Sure?"); },
                          QStringLiteral("Void"), [] { return Screen::fail(true); }));
        QPushButton *action = nullptr;
        QTRY_VERIFY((action = screen->findChild<QPushButton *>("dialogAction")));
        action->click();
        QTRY_COMPARE(failures.lines().size(), 1);
        QCOMPARE(failures.lines().first(), QStringLiteral("Something went wrong: the ledger is locked (in Screen)"));
        QTRY_COMPARE(toastOf(&window), QStringLiteral("Something went wrong: the ledger is locked"));
        QCOMPARE(toasts.count, 1);
    }
};

QTEST_MAIN(TestSpawn)
#include "tst_spawn.moc"
