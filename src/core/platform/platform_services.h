// The services through which the library reaches the platform. The host program registers the
// Qt implementations at start; tests register fakes.
#pragma once

#include "core/pending.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

// Secure storage (the system keychain): one secret per item name.
class SecureStorage
{
public:
    struct ReadResult
    {
        enum class Status { Found, NotFound, Failed };
        Status status = Status::Failed;
        QString value;
        QString error; // why a read failed, for the user
    };
    virtual ~SecureStorage() = default;
    virtual QCoro::Task<ReadResult> read(QString item) = 0;
    // Answers an empty text on success, else why it failed.
    virtual QCoro::Task<QString> write(QString item, QString value) = 0;
};

// Native file dialogs. They never block in a nested event loop: each opens its dialog and answers
// through the Pending once it has closed (callers await it through guarded()). The answer is an
// empty text when the user cancels or the dialog goes away with its parent.
class FilePicker
{
public:
    virtual ~FilePicker() = default;
    virtual Pending<QString> openFile(QWidget *parent, const QString &title, const QStringList &extensions) = 0;
    virtual Pending<QString> saveFile(QWidget *parent, const QString &title, const QString &proposedPath) = 0;
    virtual Pending<QString> chooseDirectory(QWidget *parent, const QString &title) = 0;
};

// Printing: an HTML page to a PDF file, or through the system print dialog.
class Printing
{
public:
    virtual ~Printing() = default;
    // Writes the page as a PDF at the paper its @page rule asks for (A4 portrait with 2 cm margins
    // when it names none); answers an empty text or why it failed.
    virtual QString htmlToPdf(const QString &html, const QString &pdfPath) = 0;
    // Opens the print dialog (without blocking, like the file dialogs) and prints the page when
    // the user confirms; false when the user cancelled.
    virtual Pending<bool> printHtml(QWidget *parent, const QString &html, const QString &title) = 0;
};

// Real-time audio for staff calls: a peer connection straight to the colleague's computer, with
// the signalling left to the caller. Every operation answers on the UI thread, and every handler
// is called there; a connection that is closed or gone calls none of its handlers again.

// A failure of the media stack (no microphone, a description refused …). Its text form, wherever
// a screen shows it, is its message.
class MediaError : public std::exception
{
public:
    explicit MediaError(QString message) : message(std::move(message)), m_what(this->message.toStdString()) {}
    QString message;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

// What an operation that gives nothing back resolves with.
struct MediaDone
{
};

// An offer or an answer: `type` is "offer" or "answer", `sdp` the session description text.
struct SessionDescription
{
    QString type;
    QString sdp;
};

// A local or remote ICE candidate. A local one with no candidate text marks the end of gathering.
struct IceCandidate
{
    std::optional<QString> candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;
};

class MediaTrack
{
public:
    virtual ~MediaTrack() = default;
    virtual bool isEnabled() const = 0;
    // A disabled track sends silence (mute); enabling it again restores the sound.
    virtual void setEnabled(bool enabled) = 0;
    // Releases the device behind the track; final.
    virtual void stop() = 0;
};

class MediaStream
{
public:
    virtual ~MediaStream() = default;
    virtual QList<std::shared_ptr<MediaTrack>> tracks() const = 0;
};

// The ICE servers a connection uses: one STUN URL each ("stun:host:19302"); no TURN, no
// credentials. Empty: only the computer's own addresses are offered.
struct PeerConfiguration
{
    QStringList stunUrls;
};

class PeerConnection
{
public:
    virtual ~PeerConnection() = default;
    virtual void addTrack(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream> stream) = 0;
    virtual Pending<SessionDescription> createOffer() = 0;
    // Fails with a MediaError while no remote offer has been set.
    virtual Pending<SessionDescription> createAnswer() = 0;
    virtual Pending<MediaDone> setLocalDescription(SessionDescription description) = 0;
    virtual Pending<MediaDone> setRemoteDescription(SessionDescription description) = 0;
    // The remote description once setRemoteDescription has been asked for (and not refused); none
    // before, so two polls under way at once never set the answer twice.
    virtual std::optional<SessionDescription> remoteDescription() const = 0;
    // Fails with a MediaError when the connection refuses the candidate.
    virtual Pending<MediaDone> addIceCandidate(IceCandidate candidate) = 0;
    // Each local candidate as it is gathered, then one without candidate text.
    virtual void setIceCandidateHandler(std::function<void(const IceCandidate &)> handler) = 0;
    // The remote streams once the colleague's audio track has arrived.
    virtual void setTrackHandler(std::function<void(const QList<std::shared_ptr<MediaStream>> &)> handler) = 0;
    // Ends the connection; no handler is called after it. Safe to call twice.
    virtual void close() = 0;
};

// Plays a remote stream (on the speaker, or wherever the host's settings send it).
class AudioRenderer
{
public:
    virtual ~AudioRenderer() = default;
    virtual Pending<MediaDone> prepare() = 0;
    virtual void attach(std::shared_ptr<MediaStream> stream) = 0;
    virtual void release() = 0;
};

class RealtimeMedia
{
public:
    virtual ~RealtimeMedia() = default;
    virtual bool isAvailable() const = 0;
    // The configuration from the program's settings (its two STUN servers).
    virtual PeerConfiguration configuration() const = 0;
    // The microphone's audio (audio on, video off); fails with a MediaError when no microphone can
    // be opened.
    virtual Pending<std::shared_ptr<MediaStream>> getUserAudio() = 0;
    // Throws a MediaError when no connection can be made.
    virtual std::shared_ptr<PeerConnection> createPeerConnection(const PeerConfiguration &configuration) = 0;
    virtual std::shared_ptr<AudioRenderer> createAudioRenderer() = 0;
};

// Ending the program's own process at once with an exit code, without the usual quit path (the
// agent installs an update and opens the program again). Tests register one that records the exit.
class ProcessExit
{
public:
    virtual ~ProcessExit() = default;
    virtual void exitNow(int code) = 0;
};

class PlatformServices
{
public:
    static void setSecureStorage(std::unique_ptr<SecureStorage> service);
    static void setFilePicker(std::unique_ptr<FilePicker> service);
    static void setPrinting(std::unique_ptr<Printing> service);
    static void setRealtimeMedia(std::unique_ptr<RealtimeMedia> service);
    static void setProcessExit(std::unique_ptr<ProcessExit> service);

    // None until the host (or a test) has registered one.
    static SecureStorage *secureStorage();
    static FilePicker *filePicker();
    static Printing *printing();
    static RealtimeMedia *realtimeMedia();
    // Never none: until one is registered, the process's own immediate exit.
    static ProcessExit *processExit();
};
