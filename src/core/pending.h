// A one-shot result that a coroutine can co_await and that callback code settles later.
// The waiting coroutine is resumed from the event loop, never from inside the code that settles
// it, so a reader loop or a signal handler never runs the caller's code re-entrantly.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

template<typename T>
class Pending
{
    struct State
    {
        std::optional<T> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
        bool settled = false;
    };

public:
    Pending() : m_state(std::make_shared<State>()) {}

    bool isSettled() const { return m_state->settled; }

    void resolve(T value)
    {
        if (m_state->settled)
            return;
        m_state->value = std::move(value);
        settle();
    }

    template<typename E>
    void reject(E error)
    {
        rejectWith(std::make_exception_ptr(std::move(error)));
    }

    void rejectWith(std::exception_ptr error)
    {
        if (m_state->settled)
            return;
        m_state->error = std::move(error);
        settle();
    }

    bool await_ready() const noexcept { return m_state->settled; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_state->waiter = waiter; }
    T await_resume()
    {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        return std::move(*m_state->value);
    }

private:
    void settle()
    {
        m_state->settled = true;
        if (auto waiter = std::exchange(m_state->waiter, {})) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }
    }

    std::shared_ptr<State> m_state;
};
