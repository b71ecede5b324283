#include "core/async.h"

#include "core/common.h"

#include <QThread>
#include <QtGlobal>

namespace {

FailureReporter &reporter()
{
    static FailureReporter r;
    return r;
}

// The coroutine that owns a spawned task: it runs to its end on its own (QCoro's tasks start
// eagerly and keep their frame alive while awaited), so nothing is discarded unobserved.
QCoro::Task<void> runSpawned(QPointer<QObject> context, QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (const ScreenClosed &) {
        // The screen went away while its work was waiting: nothing to report.
    } catch (...) {
        async_detail::reportFailure(context.data(), std::current_exception());
    }
}

} // namespace

QString spawnFailureText(std::exception_ptr failure)
{
    return QStringLiteral("Something went wrong: ") + failureText(failure);
}

namespace async_detail {

void throwClosed()
{
    try {
        throw;
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        throw ScreenClosed(std::current_exception());
    }
}

void reportFailure(QObject *context, std::exception_ptr failure)
{
    const QString text = spawnFailureText(failure);
    if (reporter())
        reporter()(context, text);
    else
        qWarning("%s", qPrintable(text));
}

} // namespace async_detail

void reportLateOutcome(const QString &text)
{
    if (reporter())
        reporter()(nullptr, text);
    else
        qWarning("%s", qPrintable(text));
}

FailureReporter setFailureReporter(FailureReporter r)
{
    return std::exchange(reporter(), std::move(r));
}

void spawn(QObject *context, QCoro::Task<void> task)
{
    Q_ASSERT_X(context, "spawn", "spawned work needs the object it belongs to");
    Q_ASSERT_X(!context || context->thread() == QThread::currentThread(), "spawn",
               "spawned work runs on its context's thread");
    // The wrapper task is itself eager: it has already started and keeps its own frame until the
    // spawned task ends. Dropping the returned handle here does not cancel or lose it.
    auto wrapper = runSpawned(QPointer<QObject>(context), std::move(task));
    Q_UNUSED(wrapper);
}
