// Running a coroutine to its end inside a test: the one helper every test uses, since
// QCoro::waitFor never returns when the task throws.
#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

// How an awaited call ended: its value (std::monostate for a Task<void>), or what it threw.
template<typename T>
struct Settled
{
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    bool finished = false;
    bool immediate = false; // ended before the event loop ran once
    std::optional<Value> value;
    std::exception_ptr error;

    // The exception when it is an E (a copy); none when it is another kind or there is none.
    template<typename E>
    std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

namespace settle_detail {
template<typename T>
struct Run
{
    Settled<T> settled;
    QEventLoop *loop = nullptr; // the loop waiting for the end, while it waits
};

template<typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<Run<T>> run)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            run->settled.value.emplace();
        } else {
            run->settled.value = co_await task;
        }
    } catch (...) {
        run->settled.error = std::current_exception();
    }
    run->settled.finished = true;
    if (run->loop)
        run->loop->quit();
}
} // namespace settle_detail

// Runs the event loop until the task ends or the time is up (then `finished` is false).
template<typename T>
Settled<T> settle(QCoro::Task<T> task, int timeoutMs = 5000)
{
    auto run = std::make_shared<settle_detail::Run<T>>();
    // Left to run on when the time is up; `run` lives as long as the coroutine does.
    QCoro::Task<> running = settle_detail::runInto(std::move(task), run);
    run->settled.immediate = run->settled.finished;
    if (!run->settled.finished) {
        QEventLoop loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        run->loop = &loop;
        loop.exec();
        run->loop = nullptr;
    }
    return run->settled;
}
