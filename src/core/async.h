// The only two ways screens start and await work.
//
//   spawn(this, load());                       // starts a task nobody awaits
//   auto reply = co_await guarded(this, api->sendJson(...));
//
// guarded() returns the awaited result, or throws ScreenClosed when the context object is gone by
// the time the result arrives, so code after a guarded await may use `this`. spawn() swallows
// ScreenClosed silently; any other failure is reported once (logged, and shown by the kit as
// "Something went wrong: …" while the context is a screen still shown), never dropped.
#pragma once

#include "core/pending.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

// The context of a guarded await was destroyed while it waited. Not a failure: nothing is logged
// or shown for it.
class ScreenClosed : public std::exception
{
public:
    const char *what() const noexcept override { return "screen closed"; }
};

namespace async_detail {

template<typename T>
struct AwaitResult
{
    using type = std::remove_cvref_t<decltype(std::declval<T &&>().await_resume())>;
};
template<typename T>
struct AwaitResult<QCoro::Task<T>>
{
    using type = T;
};

void reportFailure(QObject *context, std::exception_ptr failure);

} // namespace async_detail

// Awaits a task (or a Pending) and checks that `context` still exists afterwards.
template<typename T>
QCoro::Task<T> guarded(QObject *context, QCoro::Task<T> task)
{
    QPointer<QObject> alive(context);
    if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        if (!alive)
            throw ScreenClosed();
    } else {
        T result = co_await std::move(task);
        if (!alive)
            throw ScreenClosed();
        co_return result;
    }
}

template<typename T>
QCoro::Task<T> guarded(QObject *context, Pending<T> pending)
{
    QPointer<QObject> alive(context);
    T result = co_await pending;
    if (!alive)
        throw ScreenClosed();
    co_return result;
}

// Starts a task that nobody awaits. `context` is the object the work belongs to (a screen, the
// start-up state …); a failure is reported against it as described above. In debug builds it
// asserts that it is called with a context on the object's own thread.
void spawn(QObject *context, QCoro::Task<void> task);

// Where failures of spawned tasks go. The kit installs the reporter that logs and toasts; until
// then failures are written with qWarning. Returns the previous reporter.
using FailureReporter = std::function<void(QObject *context, const QString &text)>;
FailureReporter setFailureReporter(FailureReporter reporter);
// The text a failure is reported with (the same rules as the screens' messages).
QString spawnFailureText(std::exception_ptr failure);
