/*
 * Polls the backend for an incoming call, asks the user about it in a ringing dialog, then opens
 * the call panel or reports the call as declined. One coroutine, _poll, does all of this from
 * request to answer, and m_busy keeps the timer's further polls out while it runs. m_lastId
 * remembers the last call seen, so the same call is not offered at each poll.
 */
#include "screens/chat/incoming_call_watcher.h"

#include "core/api/desktop_api.h"
#include "core/async.h"
#include "core/json_view.h"
#include "core/platform/alert_sound.h"
#include "kit/held_dialog.h"
#include "kit/look.h"
#include "screens/chat/staff_calls.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

QCoro::Task<void> declineQuietly(DesktopApi *api, QString id)
{
    try {
        co_await api->sendJson(QStringLiteral("PATCH"), ApiPath("/api/site-chat/calls/{}", id), true,
                               json::value(jobject({{"status", QStringLiteral("declined")}})));
    } catch (...) {
        // The caller's panel goes on polling until the backend reports the call missed.
    }
}

} // namespace

IncomingCallWatcher::IncomingCallWatcher(std::function<HomeContext()> context, DesktopApi *api, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_api(api)
{
    setObjectName(QStringLiteral("incomingCallWatcher"));
}

IncomingCallWatcher::~IncomingCallWatcher() { stop(); }

void IncomingCallWatcher::start()
{
    // A second start() keeps the running timer and only polls once more.
    if (!m_pollTimer) {
        m_pollTimer = new QTimer(this);
        m_pollTimer->setInterval(kPollMs);
        connect(m_pollTimer, &QTimer::timeout, this, [this] { spawn(this, _poll()); });
        m_pollTimer->start();
    }
    // Asks right away, as the timer first fires after a full interval.
    spawn(this, _poll());
}

void IncomingCallWatcher::stop()
{
    if (m_pollTimer) {
        m_pollTimer->stop();
        delete m_pollTimer;
        m_pollTimer = nullptr;
    }
    if (m_ringTimer)
        m_ringTimer->stop();
}

QString IncomingCallWatcher::ringingText(const json::object &call)
{
    const QString name = J(call)["caller_name"].str();
    return (name.isEmpty() ? QStringLiteral("A colleague") : name) + QStringLiteral(" is calling you");
}

QWidget *IncomingCallWatcher::_place() const
{
    // The home screen is the place for the dialogs while it is shown.
    auto *home = qobject_cast<QWidget *>(parent());
    // No place means no dialog: the parent is not a widget, is hidden, or the context has no api.
    if (!home || !home->isVisible() || (m_context && !m_context().api))
        return nullptr;
    return home;
}

QCoro::Task<void> IncomingCallWatcher::_poll()
{
    // The flag stays set through the dialog and the call panel, so the timer's polls in that time
    // end here.
    if (m_busy)
        co_return;
    m_busy = true;
    QString id;
    try {
        const json::object call = co_await guarded(
            this, m_api->sendJson(QStringLiteral("GET"), ApiPath("/api/site-chat/calls/incoming"), true));
        id = J(call)["id"].str();
        // No call, or the one already handled: both release the flag and wait for the next poll.
        if (id.isEmpty() || (m_lastId && *m_lastId == id)) {
            m_busy = false;
            co_return;
        }
        m_lastId = id; // remembered first: the call never rings twice
        QWidget *place = _place();
        if (!place) {
            m_busy = false;
            co_return;
        }
        auto *dialog = new HeldDialog(place->window(), QStringLiteral("Incoming call"), 360);
        dialog->setObjectName(QStringLiteral("incomingCallDialog"));
        dialog->setWindowTitle(QStringLiteral("Incoming call"));
        dialog->setDismissable(false);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QLabel *text = kitText(ringingText(call), TextRole::Body);
        text->setObjectName(QStringLiteral("incomingCallText"));
        text->setWordWrap(true);
        dialog->setBody(text);
        Pending<bool> answered;
        QPointer<HeldDialog> held(dialog);
        dialog->addButton(QStringLiteral("Decline"), false, [held] {
            if (held)
                held->done(QDialog::Rejected);
        });
        dialog->addButton(QStringLiteral("Answer"), true, [held] {
            if (held)
                held->done(QDialog::Accepted);
        });
        QObject::connect(dialog, &QDialog::finished, dialog, [answered](int result) mutable { answered.resolve(result == QDialog::Accepted); });
        // Covers a dialog that is deleted without finishing, for instance along with its window;
        // otherwise the wait below would have no answer.
        QObject::connect(dialog, &QObject::destroyed, [answered]() mutable { answered.resolve(false); });
        if (!m_ringTimer) {
            m_ringTimer = new QTimer(this);
            m_ringTimer->setInterval(kRingMs);
            connect(m_ringTimer, &QTimer::timeout, this, [] { AlertSound::playOnce(); });
        }
        m_ringTimer->start(); // the first ring 2 s after the dialog opens
        dialog->open();
        const bool yes = co_await guarded(this, answered);
        m_ringTimer->stop();
        if (yes) {
            // Asked again, because the home screen may have been hidden while the dialog was
            // ringing.
            if (QWidget *still = _place())
                co_await guarded(this, showCallDialog(still, m_api, std::nullopt, call));
        } else {
            // Tied to the api object and not to the watcher, and not waited for, so polling
            // resumes at once.
            spawn(m_api, declineQuietly(m_api, id));
        }
    } catch (const ScreenClosed &) {
        // Passed on before the general handler can swallow it, so the code below does not touch a
        // watcher that may be gone.
        throw;
    } catch (...) {
        // Unreachable backend, a failed read: the next poll tries again.
    }
    m_busy = false;
}
