// The only two ways screens start and await work.
//
//   spawn(this, load());                       // starts a task nobody awaits
//   auto call = guarded(this, api->sendJson(...));
//   auto reply = co_await std::move(call);
//
// guarded() returns the awaited result, or throws ScreenClosed when the context object is gone by
// the time the result arrives, so code after a guarded await may use `this`; a failure it stands in
// for rides along inside it, so a write runner can still tell the write's outcome. spawn() swallows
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
#include <optional>
#include <type_traits>
#include <utility>

// The context of a guarded await was destroyed while it waited. Not a failure: nothing is logged
// or shown for it. Deliberately no std::exception: a screen's `catch (const std::exception &)`
// around a guarded await must not catch it and go on with a screen that is gone. A `catch (...)`
// around one rethrows it first:
//
//     try { reply = co_await std::move(call); }
//     catch (const ScreenClosed &) { throw; }
//     catch (...) { failure = std::current_exception(); }
class ScreenClosed
{
public:
    ScreenClosed() = default;
    // Stands in for `failure`, the failure the awaited work ended with after its screen closed.
    explicit ScreenClosed(std::exception_ptr failure) : m_failure(std::move(failure)) {}
    const char *what() const noexcept { return "screen closed"; }
    // What the awaited work ended with when it failed; none when it ended well (or the screen
    // closed before anything was awaited). The write runner reports it: a write refused while its
    // screen closed is told as refused, never as done.
    std::exception_ptr failure() const { return m_failure; }

private:
    std::exception_ptr m_failure;
};

namespace async_detail {

void reportFailure(QObject *context, std::exception_ptr failure);

// The ScreenClosed to throw for the exception being handled once the context is gone: a
// ScreenClosed again as it is, any other failure carried inside a new one.
[[noreturn]] void throwClosed();

template<typename T>
QCoro::Task<T> awaitPending(Pending<T> pending)
{
    co_return co_await pending;
}

template<typename T>
QCoro::Task<void> discardValue(QCoro::Task<T> task)
{
    co_await std::move(task);
}

} // namespace async_detail

// Awaits a task (or a Pending) and checks that `context` still exists afterwards. When it does
// not, ScreenClosed is thrown in place of the result, and in place of any failure too, so no
// handler of the screen's runs on a screen that is gone. The failure stays inside it
// (ScreenClosed::failure): a read's failure is nobody's news then, but a write's outcome is.
template<typename T>
QCoro::Task<T> guarded(QObject *context, QCoro::Task<T> task)
{
    QPointer<QObject> alive(context);
    if constexpr (std::is_void_v<T>) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!alive)
                async_detail::throwClosed();
            throw;
        }
        if (!alive)
            throw ScreenClosed();
    } else {
        std::optional<T> result;
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            if (!alive)
                async_detail::throwClosed();
            throw;
        }
        if (!alive)
            throw ScreenClosed();
        co_return std::move(*result);
    }
}

template<typename T>
QCoro::Task<T> guarded(QObject *context, Pending<T> pending)
{
    return guarded(context, async_detail::awaitPending(std::move(pending)));
}

// Awaits a task for its end alone, its value unread: the request an action sends when the action
// takes no value back (the kit's run and attempt, which await a Task<void>).
template<typename T>
QCoro::Task<void> discarded(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// What a guarded await ended with: its value, or the failure a screen shows (never ScreenClosed,
// which still ends the caller quietly). For loads that apply a reply or a message, not both.
template<typename T>
struct Outcome
{
    std::optional<T> value;
    std::exception_ptr failure;
};

template<typename T>
QCoro::Task<Outcome<T>> outcome(QObject *context, QCoro::Task<T> task)
{
    Outcome<T> out;
    try {
        auto waiting = guarded(context, std::move(task));
        out.value = co_await std::move(waiting);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        out.failure = std::current_exception();
    }
    co_return out;
}

// Starts a task that nobody awaits. `context` is the object the work belongs to (a screen, the
// start-up state …); a failure is reported against it as described above. In debug builds it
// asserts that it is called with a context on the object's own thread.
void spawn(QObject *context, QCoro::Task<void> task);
// The same for a task with a value nobody wants.
template<typename T>
    requires(!std::is_void_v<T>)
void spawn(QObject *context, QCoro::Task<T> task)
{
    spawn(context, async_detail::discardValue(std::move(task)));
}

// Where failures of spawned tasks go. The program installs the kit's reporter (kitFailureReporter:
// the log, and a toast on a screen still shown) at start, tests through support/failure_log.h;
// without one, failures are written with qWarning. Returns the previous reporter.
using FailureReporter = std::function<void(QObject *context, const QString &text)>;
FailureReporter setFailureReporter(FailureReporter reporter);
// Reports the outcome of work whose screen has gone (a write that ended after its screen was
// closed) to the same reporter, as it is: the log, and the window now shown.
void reportLateOutcome(const QString &text);
// The text a failure is reported with (the same rules as the screens' messages).
QString spawnFailureText(std::exception_ptr failure);
