// Staff audio calls: the call panel that dials a colleague or answers a call. The audio runs
// between the two computers through the media stack; the backend carries only the signalling,
// which each side polls every 2.5 seconds.
#pragma once

#include "core/json.h"
#include "core/platform/platform_services.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DesktopApi;
class QLabel;
class QPushButton;
class QTimer;

class CallPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPollMs = 2500;
    static constexpr int kCloseAfterMs = 1000;

    // With `incoming` (the incoming call record) the panel answers it; otherwise it dials
    // `callee` (a staff member record). `close` closes the dialog holding it.
    CallPanel(DesktopApi *api, std::optional<json::object> callee, std::optional<json::object> incoming,
              std::function<void()> close, QWidget *parent = nullptr);
    ~CallPanel() override;

    QString statusText() const { return m_status; }
    bool isFinished() const { return m_finished; }
    bool isMuted() const { return m_muted; }
    std::optional<QString> callId() const { return m_callId; }
    QString otherName() const;

    void toggleMute();
    void hangUp();

    // The description text sent for an offer or answer: {"type", "sdp"} as JSON.
    static QString descriptionText(const SessionDescription &description);
    // A description read back from that text; none when it is not such JSON.
    static std::optional<SessionDescription> descriptionFrom(const QString &text);

private:
    QCoro::Task<void> _start();
    QCoro::Task<void> _peer(bool isCaller);
    QCoro::Task<void> _dial();
    QCoro::Task<void> _answer();
    QCoro::Task<void> _poll(bool isCaller);
    QCoro::Task<void> _applyRemote(json::value list);
    QCoro::Task<void> _sendCandidates();
    void _onLocalCandidate(const IceCandidate &candidate);
    void _startPolling(bool isCaller);
    void _finish(const QString &text, bool hangUp = false);
    void _setStatus(const QString &text);
    void _stopLocal();
    void _redraw();

    DesktopApi *m_api;
    std::optional<json::object> m_callee;
    std::optional<json::object> m_incoming;
    std::function<void()> m_close;
    std::shared_ptr<PeerConnection> m_peer;
    std::shared_ptr<MediaStream> m_local;
    std::shared_ptr<AudioRenderer> m_renderer;
    QTimer *m_poll = nullptr;
    QString m_status;
    std::optional<QString> m_callId;
    bool m_isCaller = false;
    bool m_muted = false;
    bool m_finished = false;
    int m_applied = 0;
    // Local candidates waiting to be sent, in the order gathered (those found before the call
    // has its id wait here until it has one), and whether one is on its way.
    QList<IceCandidate> m_outbox;
    bool m_sending = false;

    QLabel *m_nameLabel;
    QLabel *m_statusLabel;
    QWidget *m_audioView;
    QPushButton *m_muteButton;
    QPushButton *m_hangUpButton;
};

// A modal dialog 340 pixels wide holding a CallPanel, which only the call's end closes; completes
// when it has closed.
QCoro::Task<void> showCallDialog(QWidget *context, DesktopApi *api, std::optional<json::object> callee,
                                 std::optional<json::object> incoming = std::nullopt);

// Closes every call dialog still open (signing out ends the calls before the session, so their
// hang-up still carries the user's token).
void closeOpenCallDialogs();
