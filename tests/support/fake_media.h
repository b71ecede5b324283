// A media stack with no devices and no network. A test scripts its failures, drives the events a
// real connection would raise (local candidates, the remote track) and checks what the call did
// with it: the tracks muted or stopped, the descriptions set, the remote candidates added.
//
//     auto *media = FakeRealtimeMedia::install();
//     media->gatherOnLocalDescription = {{"candidate:1 1 udp 1 127.0.0.1 5000 typ host", "0", 0}};
//     … open the call …
//     media->lastPeer()->emitTrack();
#pragma once

#include "core/platform/platform_services.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class FakeMediaTrack : public MediaTrack
{
public:
    bool enabled = true;
    bool stopped = false;
    QList<bool> enabledChanges; // every setEnabled, in order

    bool isEnabled() const override { return enabled; }
    void setEnabled(bool on) override
    {
        enabledChanges.append(on);
        enabled = on;
    }
    void stop() override { stopped = true; }
};

class FakeMediaStream : public MediaStream
{
public:
    QList<std::shared_ptr<MediaTrack>> list;

    FakeMediaStream() { list.append(std::make_shared<FakeMediaTrack>()); }
    QList<std::shared_ptr<MediaTrack>> tracks() const override { return list; }
    FakeMediaTrack *track(int i = 0) const { return static_cast<FakeMediaTrack *>(list.value(i).get()); }
};

class FakeAudioRenderer : public AudioRenderer
{
public:
    QString prepareError; // when not empty, prepare fails with this text
    bool prepared = false;
    bool released = false;
    QList<std::shared_ptr<MediaStream>> attached;

    Pending<MediaDone> prepare() override
    {
        Pending<MediaDone> done;
        if (!prepareError.isEmpty()) {
            done.reject(MediaError(prepareError));
        } else {
            prepared = true;
            done.resolve({});
        }
        return done;
    }
    void attach(std::shared_ptr<MediaStream> stream) override { attached.append(std::move(stream)); }
    void release() override { released = true; }
};

class FakePeerConnection : public PeerConnection
{
public:
    struct AddedTrack
    {
        std::shared_ptr<MediaTrack> track;
        std::shared_ptr<MediaStream> stream;
    };

    PeerConfiguration configuration;
    QList<AddedTrack> addedTracks;
    std::optional<SessionDescription> local;
    std::optional<SessionDescription> remote;
    QList<SessionDescription> remoteSets;   // every setRemoteDescription, refused ones included
    QList<IceCandidate> candidates;         // remote candidates accepted, in order
    QList<IceCandidate> refusedCandidates;  // remote candidates refused
    QStringList refuseCandidates;           // candidate texts addIceCandidate refuses
    QList<IceCandidate> gatherOnLocalDescription; // local candidates raised after each local description
    QString offerError;                     // when not empty, createOffer fails with this text
    QString answerError;                    // when not empty, createAnswer fails with this text
    QString remoteError;                    // when not empty, setRemoteDescription fails with this text
    int closeCount = 0;
    bool closed() const { return closeCount > 0; }

    Pending<SessionDescription> createOffer() override
    {
        return settle<SessionDescription>(offerError, {QStringLiteral("offer"), QStringLiteral("v=0 fake offer")});
    }

    Pending<SessionDescription> createAnswer() override
    {
        if (answerError.isEmpty() && !remote)
            return settle<SessionDescription>(QStringLiteral("Cannot create an answer without a remote offer"), {});
        return settle<SessionDescription>(answerError, {QStringLiteral("answer"), QStringLiteral("v=0 fake answer")});
    }

    Pending<MediaDone> setLocalDescription(SessionDescription description) override
    {
        local = description;
        // As a real connection does: the candidates come after the description is set.
        if (!gatherOnLocalDescription.isEmpty()) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [alive = std::weak_ptr<bool>(m_alive), this, list = gatherOnLocalDescription] {
                    if (alive.lock())
                        for (const IceCandidate &c : list)
                            emitCandidate(c);
                },
                Qt::QueuedConnection);
        }
        return settle<MediaDone>(QString(), {});
    }

    Pending<MediaDone> setRemoteDescription(SessionDescription description) override
    {
        remoteSets.append(description);
        if (remoteError.isEmpty())
            remote = description;
        return settle<MediaDone>(remoteError, {});
    }

    std::optional<SessionDescription> remoteDescription() const override { return remote; }

    Pending<MediaDone> addIceCandidate(IceCandidate candidate) override
    {
        if (closed() || refuseCandidates.contains(candidate.candidate.value_or(QString()))) {
            refusedCandidates.append(candidate);
            return settle<MediaDone>(QStringLiteral("The connection refused the candidate"), {});
        }
        candidates.append(candidate);
        return settle<MediaDone>(QString(), {});
    }

    void setIceCandidateHandler(std::function<void(const IceCandidate &)> handler) override
    {
        m_onCandidate = std::move(handler);
    }
    void setTrackHandler(std::function<void(const QList<std::shared_ptr<MediaStream>> &)> handler) override
    {
        m_onTrack = std::move(handler);
    }
    void addTrack(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream> stream) override
    {
        addedTracks.append({std::move(track), std::move(stream)});
    }
    void close() override
    {
        ++closeCount;
        m_onCandidate = nullptr;
        m_onTrack = nullptr;
    }

    // The events a real connection raises; nothing once closed.
    void emitCandidate(const IceCandidate &candidate)
    {
        if (m_onCandidate)
            m_onCandidate(candidate);
    }
    // The colleague's audio arriving: one remote stream unless given.
    void emitTrack(QList<std::shared_ptr<MediaStream>> streams = {std::make_shared<FakeMediaStream>()})
    {
        if (m_onTrack)
            m_onTrack(streams);
    }

private:
    template<typename T>
    static Pending<T> settle(const QString &error, T value)
    {
        Pending<T> done;
        if (!error.isEmpty())
            done.reject(MediaError(error));
        else
            done.resolve(std::move(value));
        return done;
    }

    std::function<void(const IceCandidate &)> m_onCandidate;
    std::function<void(const QList<std::shared_ptr<MediaStream>> &)> m_onTrack;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class FakeRealtimeMedia : public RealtimeMedia
{
public:
    bool available = true;
    PeerConfiguration settings{{QStringLiteral("stun:stun1.example.test:19302"),
                                QStringLiteral("stun:stun2.example.test:19302")}};
    QString microphoneError;     // when not empty, getUserAudio fails with this text
    QString connectionError;     // when not empty, createPeerConnection throws this text
    // Applied to each new connection: scripted failures and the candidates it gathers.
    std::function<void(FakePeerConnection &)> setUpPeer;
    QString rendererError;       // when not empty, each new renderer's prepare fails with this text

    QList<std::shared_ptr<FakeMediaStream>> microphones; // every stream getUserAudio gave
    QList<std::shared_ptr<FakePeerConnection>> peers;    // every connection made, closed ones included
    QList<std::shared_ptr<FakeAudioRenderer>> renderers; // every renderer made

    // Registers a new fake as the program's media stack; the services own it.
    static FakeRealtimeMedia *install()
    {
        auto media = std::make_unique<FakeRealtimeMedia>();
        FakeRealtimeMedia *raw = media.get();
        PlatformServices::setRealtimeMedia(std::move(media));
        return raw;
    }

    FakePeerConnection *lastPeer() const { return peers.isEmpty() ? nullptr : peers.last().get(); }
    FakeMediaStream *lastMicrophone() const { return microphones.isEmpty() ? nullptr : microphones.last().get(); }

    bool isAvailable() const override { return available; }
    PeerConfiguration configuration() const override { return settings; }

    Pending<std::shared_ptr<MediaStream>> getUserAudio() override
    {
        Pending<std::shared_ptr<MediaStream>> done;
        if (!microphoneError.isEmpty()) {
            done.reject(MediaError(microphoneError));
        } else {
            microphones.append(std::make_shared<FakeMediaStream>());
            done.resolve(microphones.last());
        }
        return done;
    }

    std::shared_ptr<PeerConnection> createPeerConnection(const PeerConfiguration &configuration) override
    {
        if (!connectionError.isEmpty())
            throw MediaError(connectionError);
        auto peer = std::make_shared<FakePeerConnection>();
        peer->configuration = configuration;
        if (setUpPeer)
            setUpPeer(*peer);
        peers.append(peer);
        return peer;
    }

    std::shared_ptr<AudioRenderer> createAudioRenderer() override
    {
        auto renderer = std::make_shared<FakeAudioRenderer>();
        renderer->prepareError = rendererError;
        renderers.append(renderer);
        return renderer;
    }
};
