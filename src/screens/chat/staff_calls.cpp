/*
 * Runs one staff audio call inside a modal dialog, from dialling or answering until either side
 * ends it. The constructor starts _start, which prepares the renderer and then runs _dial or
 * _answer; both get their connection from _peer, exchange descriptions with the backend and hand
 * over to a timer that polls the signal. Local candidates leave through m_outbox once m_callId is
 * set, and remote ones come in with the poll replies. A hang-up can arrive while any of these
 * coroutines is suspended, so they test m_finished again after their awaits. _finish sets that
 * flag once and closes the dialog.
 */
#include "screens/chat/staff_calls.h"

#include "core/api/api_exception.h"
#include "core/api/desktop_api.h"
#include "core/async.h"
#include "core/common.h"
#include "core/json_view.h"
#include "kit/held_dialog.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/plain_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// showCallDialog names the dialog with this and closeOpenCallDialogs finds it by the same name, so
// both have to use the one constant.
const char *const kDialogName = "callDialog";

// A signalling write whose failure changes nothing: a candidate, a hang-up.
QCoro::Task<void> sendQuietly(DesktopApi *api, QString method, ApiPath path, json::value body)
{
    // The parameters are held by value because the request may still be running when the caller's
    // strings and body are gone.
    try {
        co_await api->sendJson(std::move(method), std::move(path), true, std::move(body));
    } catch (...) {
    }
}

// Builds the body for one local candidate. The isCaller flag goes with it because the two sides'
// candidates come back in separate lists, caller_ice and callee_ice.
json::object candidateBody(const IceCandidate &c, bool isCaller)
{
    json::object candidate = jobject({{"candidate", c.candidate}, {"sdpMid", c.sdpMid}});
    // The test is for presence, not for zero: index 0 is sent as 0, and an absent index as an
    // explicit null, so the key is in the body either way.
    if (c.sdpMLineIndex)
        candidate["sdpMLineIndex"] = *c.sdpMLineIndex;
    else
        candidate["sdpMLineIndex"] = nullptr;
    json::object body;
    body["iceCandidate"] = std::move(candidate);
    body["isCaller"] = isCaller;
    return body;
}

QPushButton *roundButton(const QString &variant, const QString &name)
{
    auto *button = new QPushButton;
    button->setObjectName(name);
    button->setProperty("kit", "btn");
    button->setProperty("variant", variant);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(56, 44);
    return button;
}

} // namespace

CallPanel::CallPanel(DesktopApi *api, std::optional<json::object> callee, std::optional<json::object> incoming,
                     std::function<void()> close, QWidget *parent)
    : QWidget(parent), m_api(api), m_callee(std::move(callee)), m_incoming(std::move(incoming)), m_close(std::move(close)),
      m_status(QStringLiteral("Starting…"))
{
    setObjectName(QStringLiteral("callPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(10);
    QLabel *face = avatar(otherName(), 72);
    column->addWidget(face, 0, Qt::AlignHCenter);
    m_nameLabel = kitText(otherName(), TextRole::NameTitle);
    m_nameLabel->setObjectName(QStringLiteral("callName"));
    m_nameLabel->setAlignment(Qt::AlignCenter);
    m_nameLabel->setWordWrap(true);
    column->addWidget(m_nameLabel);
    m_statusLabel = kitText(m_status, TextRole::Note);
    m_statusLabel->setObjectName(QStringLiteral("callStatus"));
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setWordWrap(true);
    column->addWidget(m_statusLabel);
    // The remote audio plays through the renderer; this is its place in the panel.
    m_audioView = new QWidget;
    m_audioView->setObjectName(QStringLiteral("callAudio"));
    m_audioView->setFixedSize(1, 1);
    column->addWidget(m_audioView, 0, Qt::AlignHCenter);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addStretch(1);
    m_muteButton = roundButton(QStringLiteral("outlined"), QStringLiteral("callMute"));
    connect(m_muteButton, &QPushButton::clicked, this, &CallPanel::toggleMute);
    buttons->addWidget(m_muteButton);
    m_hangUpButton = roundButton(QStringLiteral("danger"), QStringLiteral("callHangUp"));
    m_hangUpButton->setToolTip(QStringLiteral("Hang up"));
    connect(m_hangUpButton, &QPushButton::clicked, this, &CallPanel::hangUp);
    buttons->addWidget(m_hangUpButton);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // _redraw writes to both labels and both buttons, so it has to come after the layout is built.
    // The call starts last, since _start can lead to a status change that redraws them again.
    _redraw();
    spawn(this, _start());
}

// After _finish only the timer and the renderer are left to deal with. Otherwise the media is
// stopped here directly and not through _finish, which would also redraw the widgets and set a
// closing timer on a panel that is going away.
CallPanel::~CallPanel()
{
    if (m_poll)
        m_poll->stop();
    if (m_renderer)
        m_renderer->release();
    if (!m_finished) {
        m_finished = true;
        _stopLocal();
        // A panel torn down mid-call (sign-out, quit) tells the colleague, who would otherwise stay
        // on a dead line; the request outlives the panel.
        if (m_callId && m_api)
            spawn(m_api, sendQuietly(m_api, QStringLiteral("PATCH"), ApiPath("/api/site-chat/calls/{}", *m_callId),
                                     jobject({{"status", QStringLiteral("ended")}})));
    }
}

// The incoming record takes precedence over the callee. The fallback name covers an empty name as
// well as having neither record.
QString CallPanel::otherName() const
{
    const QString name = m_incoming ? J(*m_incoming)["caller_name"].str()
                                    : (m_callee ? J(*m_callee)["full_name"].str() : QString());
    return name.isEmpty() ? QStringLiteral("Colleague") : name;
}

QString CallPanel::descriptionText(const SessionDescription &description)
{
    // descriptionFrom reads these same two keys back, so a change here has to be made there too.
    return QString::fromUtf8(jsonio::serialize(jobject({{"type", description.type}, {"sdp", description.sdp}})));
}

// Text that is not a JSON object, or one whose type or sdp is not a string, gives none. The
// callers treat that differently: _answer ends the call with an error, while _poll waits for the
// next reply.
std::optional<SessionDescription> CallPanel::descriptionFrom(const QString &text)
{
    const std::optional<json::value> parsed = jsonio::parse(text.toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const J d(parsed->get_object());
    if (!d["type"].isString() || !d["sdp"].isString())
        return std::nullopt;
    return SessionDescription{d["type"].str(), d["sdp"].str()};
}

void CallPanel::_setStatus(const QString &text)
{
    m_status = text;
    _redraw();
}

void CallPanel::_redraw()
{
    m_statusLabel->setText(m_status);
    const QColor ink = m_finished ? KitColors::disabledText : KitColors::ink;
    m_muteButton->setIcon(KitIcons::icon(m_muted ? Icon::MicOff : Icon::Mic, ink));
    m_muteButton->setToolTip(m_muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
    m_hangUpButton->setIcon(KitIcons::icon(Icon::PhoneOff, KitColors::white));
    m_muteButton->setEnabled(!m_finished);
    m_hangUpButton->setEnabled(!m_finished);
}

QCoro::Task<void> CallPanel::_start()
{
    RealtimeMedia *media = PlatformServices::realtimeMedia();
    if (!media)
        co_return; // nothing to call with: "Starting…" until the user hangs up
    m_renderer = media->createAudioRenderer();
    try {
        co_await guarded(this, m_renderer->prepare());
    } catch (const ScreenClosed &) {
        // ScreenClosed is passed on ahead of the catch-all, here and in the other coroutines, so a
        // closed panel is not handled as a failed call.
        throw;
    } catch (...) {
        co_return; // neither dialling nor answering starts; "Starting…" until hang-up
    }
    // The user may have hung up while the renderer was being prepared; going on would place a call
    // that is already over.
    if (m_finished)
        co_return;
    if (m_incoming)
        co_await _answer();
    else
        co_await _dial();
}

// Gets the local audio, creates the connection and sets its handlers. The tracks are added here,
// before the offer or answer is created, so that the description covers them. Failures are thrown
// to _dial or _answer, which turn them into the final status.
QCoro::Task<void> CallPanel::_peer(bool isCaller)
{
    RealtimeMedia *media = PlatformServices::realtimeMedia();
    m_isCaller = isCaller;
    std::shared_ptr<MediaStream> local = co_await guarded(this, media->getUserAudio());
    // The stream is not in m_local yet, so _stopLocal could not reach it and its tracks are
    // stopped here. The throw lands in the caller's catch-all, where _finish returns at once
    // because the call is already finished, and the hang-up text stays.
    if (m_finished) {
        for (const auto &track : local->tracks())
            track->stop();
        throw MediaError(QStringLiteral("The call has ended."));
    }
    m_local = local;
    m_peer = media->createPeerConnection(media->configuration());
    for (const auto &track : m_local->tracks())
        m_peer->addTrack(track, m_local);
    // The handlers are stored in the connection, so they hold a guarded pointer: one that fires
    // after the panel is deleted does nothing.
    QPointer<CallPanel> self(this);
    m_peer->setTrackHandler([self](const QList<std::shared_ptr<MediaStream>> &streams) {
        if (self && !streams.isEmpty() && self->m_renderer)
            self->m_renderer->attach(streams.first());
    });
    m_peer->setIceCandidateHandler([self](const IceCandidate &candidate) {
        if (self)
            self->_onLocalCandidate(candidate);
    });
}

void CallPanel::_onLocalCandidate(const IceCandidate &candidate)
{
    // The end of gathering is not sent. A candidate found before the call has its id waits for it
    // (on a fast machine that is every candidate the caller has); one found after the call
    // finished is dropped.
    if (!candidate.candidate || m_finished)
        return;
    // If a send is already running, its loop picks this candidate up, and the extra run started
    // below returns at once.
    m_outbox.append(candidate);
    if (m_callId)
        spawn(this, _sendCandidates());
}

QCoro::Task<void> CallPanel::_sendCandidates()
{
    // A second run beside the first would send two candidates at a time and lose their order.
    if (m_sending)
        co_return;
    m_sending = true;
    // One at a time, so the colleague receives them in the order gathered.
    while (!m_outbox.isEmpty() && m_callId && !m_finished) {
        // Removed from the queue before it is sent, so a candidate whose send fails is not tried
        // again.
        const IceCandidate next = m_outbox.takeFirst();
        co_await guarded(this, sendQuietly(m_api, QStringLiteral("PATCH"), ApiPath("/api/site-chat/calls/{}", *m_callId),
                                           candidateBody(next, m_isCaller)));
    }
    m_sending = false;
}

QCoro::Task<void> CallPanel::_dial()
{
    try {
        co_await _peer(true);
        const SessionDescription offer = co_await guarded(this, m_peer->createOffer());
        if (m_finished)
            co_return;
        // Setting the local description starts the gathering of candidates, while the call gets
        // its id only from the POST below. Candidates found in between wait in m_outbox.
        co_await guarded(this, m_peer->setLocalDescription(offer));
        if (m_finished)
            co_return;
        json::object body = jobject({{"calleeId", m_callee ? J(*m_callee)["id"].str() : QString()},
                                     {"offer", descriptionText(offer)}});
        const json::object reply = co_await guarded(
            this, m_api->sendJson(QStringLiteral("POST"), ApiPath("/api/site-chat/calls"), true, json::value(std::move(body))));
        if (m_finished)
            co_return; // hung up before the call had an id: nothing to tell the backend
        // From here on a hang-up or a torn-down panel can report the end of the call to the
        // backend.
        m_callId = J(reply)["id"].str();
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        _finish(QStringLiteral("Could not start the call: ") + failureText(std::current_exception()));
        co_return;
    }
    _setStatus(QStringLiteral("Ringing…"));
    // Sends what was gathered before the id was known; later candidates start their own sending
    // from _onLocalCandidate.
    spawn(this, _sendCandidates());
    _startPolling(true);
}

QCoro::Task<void> CallPanel::_answer()
{
    // The id is known before anything else happens, so candidates go out as they are found, and a
    // hang-up reaches the backend even before the answer does.
    m_callId = J(*m_incoming)["id"].str();
    try {
        co_await _peer(false);
        if (J(*m_incoming)["offer"].has()) {
            const std::optional<SessionDescription> offer = descriptionFrom(J(*m_incoming)["offer"].str());
            if (!offer)
                throw MediaError(QStringLiteral("The caller's offer cannot be read."));
            // The offer has to be in place before createAnswer, which builds its reply from it.
            co_await guarded(this, m_peer->setRemoteDescription(*offer));
            if (m_finished)
                co_return;
        }
        const SessionDescription answer = co_await guarded(this, m_peer->createAnswer());
        if (m_finished)
            co_return;
        co_await guarded(this, m_peer->setLocalDescription(answer));
        if (m_finished)
            co_return;
        co_await guarded(this, m_api->sendJson(QStringLiteral("PATCH"), ApiPath("/api/site-chat/calls/{}", *m_callId), true,
                                               json::value(jobject({{"status", QStringLiteral("active")},
                                                                    {"answer", descriptionText(answer)}}))));
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        _finish(QStringLiteral("Could not answer the call: ") + failureText(std::current_exception()));
        co_return;
    }
    // A hang-up during the request has already set the final text, which "Connected" would
    // overwrite.
    if (m_finished)
        co_return;
    _setStatus(QStringLiteral("Connected"));
    _startPolling(false);
}

// Starts the single timer of the call, and does nothing if the call has ended or a timer exists.
// The first poll runs one interval later, after 2.5 seconds.
void CallPanel::_startPolling(bool isCaller)
{
    if (m_finished || m_poll)
        return;
    m_poll = new QTimer(this);
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, [this, isCaller] {
        // Not serialised: a slow poll may still run when the next starts.
        spawn(this, _poll(isCaller));
    });
    m_poll->start();
}

// One poll of the signal. The caller acts on every status and takes the answer; the callee acts
// only on "ended". Each applies the other side's new candidates. A failed poll changes nothing;
// the next one tries again.
QCoro::Task<void> CallPanel::_poll(bool isCaller)
{
    if (m_finished || !m_callId)
        co_return;
    try {
        const json::object reply = co_await guarded(
            this, m_api->sendJson(QStringLiteral("GET"), ApiPath("/api/site-chat/calls/{}/signal", *m_callId), true));
        // A hang-up or an overlapping poll may have ended the call while this reply was on its
        // way.
        if (m_finished)
            co_return;
        const QString status = J(reply)["status"].str();
        if (status == QLatin1String("ended")) {
            _finish(QStringLiteral("Call ended"));
            co_return;
        }
        if (isCaller) {
            if (status == QLatin1String("declined") || status == QLatin1String("missed")) {
                _finish(status == QLatin1String("declined") ? QStringLiteral("Call declined") : QStringLiteral("No answer"));
                co_return;
            }
            // The remote description is empty until the first readable answer is set, so later
            // replies that still carry the answer do not set it again.
            if (J(reply)["answer"].has() && m_peer && !m_peer->remoteDescription()) {
                const std::optional<SessionDescription> answer = descriptionFrom(J(reply)["answer"].str());
                if (!answer)
                    co_return; // not readable yet: the next poll tries again
                co_await guarded(this, m_peer->setRemoteDescription(*answer));
                if (m_finished)
                    co_return;
            }
            if (status == QLatin1String("active"))
                _setStatus(QStringLiteral("Connected"));
        }
        // Each side reads the other's list. A reply without it passes a null value, which
        // _applyRemote ignores because it is not an array.
        const json::value *ice = jsonio::find(reply, isCaller ? "callee_ice" : "caller_ice");
        co_await _applyRemote(ice ? *ice : json::value());
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
    }
}

// Adds the remote candidates not handled yet. m_applied counts the entries already taken, so the
// list must only grow at its end: with 3 handled and 5 in the reply, the entries at indexes 3 and
// 4 are taken. Malformed entries count too and are not looked at again. The list is a copy, since
// references into it are used across the awaits.
QCoro::Task<void> CallPanel::_applyRemote(json::value list)
{
    if (!list.is_array())
        co_return;
    const json::array &entries = list.get_array();
    while (m_applied < int(entries.size()) && m_peer && !m_finished) {
        // Counted before it is added, so a poll running beside this one never adds it again.
        const json::value &entry = entries[std::size_t(m_applied++)];
        if (!entry.is_object())
            continue;
        const J e(entry.get_object());
        const bool midOk = !e["sdpMid"].has() || e["sdpMid"].isString();
        const json::value *line = e["sdpMLineIndex"].value();
        // Both integer kinds of the parser are accepted; a fraction or a string in this field
        // rejects the entry. An absent index is allowed.
        const bool lineOk = !e["sdpMLineIndex"].has() || (line && (line->is_int64() || line->is_uint64()));
        if (!e["candidate"].isString() || !midOk || !lineOk)
            continue;
        IceCandidate candidate;
        candidate.candidate = e["candidate"].str();
        if (e["sdpMid"].has())
            candidate.sdpMid = e["sdpMid"].str();
        if (e["sdpMLineIndex"].has())
            candidate.sdpMLineIndex = int(line->is_int64() ? line->get_int64() : qint64(line->get_uint64()));
        try {
            co_await guarded(this, m_peer->addIceCandidate(candidate));
        } catch (const ScreenClosed &) {
            throw;
        } catch (...) {
            // Refused by the connection: skipped.
        }
    }
}

void CallPanel::toggleMute()
{
    if (m_finished || !m_local)
        return;
    // Uses the old value of m_muted, before the flip below: a muted call (true) gets its tracks
    // enabled, an unmuted one (false) gets them disabled.
    for (const auto &track : m_local->tracks())
        track->setEnabled(m_muted);
    m_muted = !m_muted;
    _redraw();
}

void CallPanel::hangUp() { _finish(QStringLiteral("Call ended"), true); }

// Stops the local audio and drops the connection. An empty m_peer is also what ends the loop in
// _applyRemote.
void CallPanel::_stopLocal()
{
    if (m_local)
        for (const auto &track : m_local->tracks())
            track->stop();
    if (m_peer)
        m_peer->close();
    m_peer.reset();
}

// The first call decides the final text and later ones return without effect, for example when a
// pending request fails after a hang-up. Only hangUp() asks for the backend to be told from here.
void CallPanel::_finish(const QString &text, bool hangUp)
{
    if (m_finished)
        return;
    // Set before the rest, so that the redraw in _setStatus disables both buttons and the
    // suspended coroutines stop when they resume.
    m_finished = true;
    if (m_poll)
        m_poll->stop();
    m_outbox.clear();
    // Tied to m_api and not to the panel, which is about to close; the request has to outlive it.
    if (hangUp && m_callId)
        spawn(m_api, sendQuietly(m_api, QStringLiteral("PATCH"), ApiPath("/api/site-chat/calls/{}", *m_callId),
                                 jobject({{"status", QStringLiteral("ended")}})));
    _stopLocal();
    _setStatus(text);
    // The final status stays on show for one second. With the panel as context, Qt drops the
    // callback if the panel is deleted sooner.
    QTimer::singleShot(kCloseAfterMs, this, [this] {
        if (m_close)
            m_close();
    });
}

QCoro::Task<void> showCallDialog(QWidget *context, DesktopApi *api, std::optional<json::object> callee,
                                 std::optional<json::object> incoming)
{
    // 340 pixels wide with the dialog's own margins.
    auto *dialog = new HeldDialog(context ? context->window() : nullptr, QString(), 292);
    dialog->setObjectName(QLatin1String(kDialogName));
    dialog->setWindowTitle(QStringLiteral("Call"));
    dialog->setDismissable(false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself on closing, so the panel's callback checks a guarded pointer
    // before using it.
    QPointer<HeldDialog> held(dialog);
    dialog->setBody(new CallPanel(api, std::move(callee), std::move(incoming), [held] {
        if (held)
            held->done(QDialog::Accepted);
    }));
    Pending<bool> closed;
    // Closing the dialog emits finished. Deleting it directly, as closeOpenCallDialogs does, goes
    // past that signal, so destroyed completes the wait as well.
    QObject::connect(dialog, &QDialog::finished, dialog, [closed](int) mutable { closed.resolve(true); });
    QObject::connect(dialog, &QObject::destroyed, [closed]() mutable { closed.resolve(true); });
    dialog->open();
    co_await closed;
}

void closeOpenCallDialogs()
{
    // Deleting a dialog runs the panel's destructor within this loop, so the hang-up request is
    // started before the function returns.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(kDialogName))
            delete w;
}
