// One submit at a time. While a request runs, the buttons and actions added to the guard are
// disabled, and a second start (a double click, Enter pressed twice) does nothing:
//
//     m_saving.attach(saveButton, this, [this] { return save(); });
//
// or, inside a coroutine that is already running:
//
//     auto hold = m_saving.tryHold();
//     if (!hold)
//         co_return;  // the first one is still on its way
//     co_await guarded(this, call("POST", …));
//
// A hold ends with the coroutine that keeps it, however it ends; it may outlive the screen (a
// closed screen's coroutine unwinds later), so it touches nothing that has gone.
#pragma once

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QAction;
class QObject;
class QWidget;

class BusyGuard
{
    struct State;

public:
    BusyGuard();
    ~BusyGuard();
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

    // Disabled while busy; given back the enabled state it had before when the hold ends.
    void add(QWidget *widget);
    void add(QAction *action);
    bool isBusy() const;
    // Holds taken and not yet ended, across every guard of the program (writes on their way).
    static int heldAnywhere();

    class Hold
    {
    public:
        Hold(Hold &&other) noexcept : m_state(std::move(other.m_state)) {}
        Hold &operator=(Hold &&other) noexcept;
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        ~Hold() { release(); }

    private:
        friend class BusyGuard;
        explicit Hold(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        void release();
        std::shared_ptr<State> m_state;
    };
    // A hold while none is held; none when busy.
    std::optional<Hold> tryHold();

    using Work = std::function<QCoro::Task<void>()>;
    // Starts the work under a hold (through spawn, against `context`) unless busy; answers whether
    // it started. The work's writes carry the guard's request keys: the same ones again on a press
    // after an answer that did not arrive, new ones otherwise.
    bool start(QObject *context, Work work);
    // The button is added, and each click starts the work.
    void attach(QAbstractButton *button, QObject *context, Work work);

private:
    static std::optional<Hold> holdOf(const std::shared_ptr<State> &state);
    static bool startWith(const std::shared_ptr<State> &state, QObject *context, Work work);
    std::shared_ptr<State> m_state;
};
