// Work on a worker thread: its value and its failure reach the awaiting coroutine on the event
// loop's thread, and the loop keeps running while the work does.
#include "core/worker.h"

#include <QThread>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

namespace {

// work is taken by value, so the coroutine frame owns it across the suspension. The three pointers
// are only borrowed: their targets must outlive the task.
QCoro::Task<void> awaitInto(std::function<int()> work, int *value, QString *failure, QThread **resumedOn)
{
    try {
        *value = co_await onWorker<int>(std::move(work));
    } catch (const std::exception &e) {
        *failure = QString::fromUtf8(e.what());
    }
    *resumedOn = QThread::currentThread();
}

} // namespace

class WorkerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valueAndFailureComeBackOnTheLoopsThread()
    {
        // resumedOn is written in the same resumption as value, with no suspension between them,
        // so it is set once the wait for 42 ends.
        int value = 0;
        QString failure;
        QThread *ranOn = nullptr;
        QThread *resumedOn = nullptr;
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
        tick.start(5);
        auto task = awaitInto([&ranOn] { ranOn = QThread::currentThread(); QThread::msleep(150); return 42; }, &value, &failure, &resumedOn);
        // The wait spins the event loop, which the timer needs in order to fire.
        QTRY_COMPARE(value, 42);
        QVERIFY(ranOn && ranOn != QThread::currentThread());
        QCOMPARE(resumedOn, QThread::currentThread());
        // 150 ms of work at a 5 ms interval leaves room for about 30 ticks, so a slow machine
        // still passes.
        QVERIFY2(ticks > 3, "the event loop ran while the work did");

        auto failing = awaitInto([]() -> int { throw std::runtime_error("file unreadable"); }, &value, &failure, &resumedOn);
        QTRY_COMPARE(failure, QStringLiteral("file unreadable"));
        QCOMPARE(resumedOn, QThread::currentThread());
    }
};

QTEST_MAIN(WorkerTest)
#include "tst_worker.moc"
