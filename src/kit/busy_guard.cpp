#include "kit/busy_guard.h"

#include "core/api/request_key.h"
#include "core/async.h"

#include <QAbstractButton>
#include <QAction>
#include <QList>
#include <QWidget>

namespace {
int s_held = 0; // the GUI thread's holds; guards live there only
} // namespace

struct BusyGuard::State
{
    bool busy = false;
    // The request keys of the work started through the guard (a form's "Save"): a press after an
    // answer that did not arrive is the same action again and sends the same keys; any other press
    // is a new action.
    std::shared_ptr<RequestKeys> keys;
    // Each with the enabled state it had when the hold began.
    QList<QPair<QPointer<QWidget>, bool>> widgets;
    QList<QPair<QPointer<QAction>, bool>> actions;
    // The control that had the keyboard when it was disabled, and where Qt moved the focus then:
    // the focus comes back to it afterwards unless the user has moved on meanwhile.
    QPointer<QWidget> hadFocus;
    QPointer<QWidget> movedTo;
    // Their names: a page redrawn meanwhile (a refusal's message) has built both again.
    QString hadFocusName;
    QString movedToName;
    QPointer<QWidget> focusWindow;

    void disableAll()
    {
        hadFocus = nullptr;
        movedTo = nullptr;
        QWidget *focused = nullptr;
        for (const auto &entry : std::as_const(widgets))
            if (entry.first && entry.first->window()->focusWidget() == entry.first)
                focused = entry.first;
        for (auto &[widget, wasEnabled] : widgets)
            if (widget) {
                wasEnabled = widget->isEnabled();
                widget->setEnabled(false);
            }
        // Where Qt moved the focus once all are disabled: with several buttons held (a rating's
        // two), it passes through the others first.
        if (focused) {
            hadFocus = focused;
            hadFocusName = focused->objectName();
            focusWindow = focused->window();
            movedTo = focusWindow->focusWidget();
            movedToName = movedTo ? movedTo->objectName() : QString();
        }
        for (auto &[action, wasEnabled] : actions)
            if (action) {
                wasEnabled = action->isEnabled();
                action->setEnabled(false);
            }
    }
    void restoreAll()
    {
        for (const auto &[widget, wasEnabled] : std::as_const(widgets))
            if (widget)
                widget->setEnabled(wasEnabled);
        for (const auto &[action, wasEnabled] : std::as_const(actions))
            if (action)
                action->setEnabled(wasEnabled);
        QWidget *back = hadFocus.data();
        if ((!back || !back->isVisible()) && !hadFocusName.isEmpty() && focusWindow) {
            // Built again while the work ran: the control of the same name now shown.
            back = nullptr;
            for (QWidget *w : focusWindow->findChildren<QWidget *>(hadFocusName))
                if (w->isVisible() && w->isEnabled())
                    back = w;
        }
        if (back && back->isEnabled() && back->isVisible()) {
            QWidget *now = back->window()->focusWidget();
            const bool movedByUs = !now || now == movedTo.data() || (!movedToName.isEmpty() && now->objectName() == movedToName);
            if (movedByUs)
                back->setFocus(Qt::OtherFocusReason);
        }
        hadFocus = nullptr;
        movedTo = nullptr;
        hadFocusName.clear();
        movedToName.clear();
        focusWindow = nullptr;
    }
};

BusyGuard::BusyGuard() : m_state(std::make_shared<State>()) {}

BusyGuard::~BusyGuard() = default;

void BusyGuard::add(QWidget *widget)
{
    if (!widget)
        return;
    // A screen that redraws adds its new buttons each time: the gone ones are dropped here.
    m_state->widgets.removeIf([](const auto &entry) { return entry.first.isNull(); });
    m_state->widgets.append({widget, widget->isEnabled()});
    if (m_state->busy)
        widget->setEnabled(false);
}

void BusyGuard::add(QAction *action)
{
    if (!action)
        return;
    m_state->actions.removeIf([](const auto &entry) { return entry.first.isNull(); });
    m_state->actions.append({action, action->isEnabled()});
    if (m_state->busy)
        action->setEnabled(false);
}

bool BusyGuard::isBusy() const { return m_state->busy; }

int BusyGuard::heldAnywhere() { return s_held; }

BusyGuard::Hold &BusyGuard::Hold::operator=(Hold &&other) noexcept
{
    if (this != &other) {
        release();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void BusyGuard::Hold::release()
{
    if (!m_state)
        return;
    m_state->busy = false;
    --s_held;
    m_state->restoreAll();
    m_state.reset();
}

std::optional<BusyGuard::Hold> BusyGuard::holdOf(const std::shared_ptr<State> &state)
{
    if (state->busy)
        return std::nullopt;
    state->busy = true;
    ++s_held;
    state->disableAll();
    return Hold(state);
}

std::optional<BusyGuard::Hold> BusyGuard::tryHold() { return holdOf(m_state); }

namespace {

// Keeps the hold for as long as the work runs, whether it ends, fails or unwinds.
QCoro::Task<void> underHold(BusyGuard::Hold hold, BusyGuard::Work work)
{
    Q_UNUSED(hold);
    co_await work();
}

} // namespace

bool BusyGuard::startWith(const std::shared_ptr<State> &state, QObject *context, Work work)
{
    std::optional<Hold> hold = holdOf(state);
    if (!hold)
        return false;
    if (state->keys && state->keys->outcome() == RequestKeys::Outcome::Uncertain)
        state->keys->beginTry();
    else
        state->keys = std::make_shared<RequestKeys>();
    // Only the work's first stretch runs under the scope: the writes it starts there take the keys.
    RequestKeyScope scope(state->keys);
    spawn(context, underHold(std::move(*hold), std::move(work)));
    return true;
}

bool BusyGuard::start(QObject *context, Work work) { return startWith(m_state, context, std::move(work)); }

void BusyGuard::attach(QAbstractButton *button, QObject *context, Work work)
{
    add(button);
    // The button may outlive the guard by a moment when its screen is destroyed: it keeps the
    // guard's state, not the guard.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [state = m_state, owner = QPointer<QObject>(context), work] {
                         if (owner)
                             startWith(state, owner, work);
                     });
}
