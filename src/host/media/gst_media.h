// The media stack of staff calls on GStreamer: one pipeline per connection around webrtcbin,
// Opus over RTP, ICE through libnice, DTLS-SRTP (webrtcbin's default). GStreamer raises its
// signals and answers its promises on threads of its own; every one of them is queued to the UI
// thread before it touches a connection, and a closed connection takes no more.
#pragma once

#include "core/platform/platform_services.h"
#include "media_settings.h"

#include <functional>
#include <memory>

class GstRealtimeMedia final : public RealtimeMedia
{
public:
    explicit GstRealtimeMedia(MediaSettings settings);
    ~GstRealtimeMedia() override;

    // GStreamer started and every element a call needs is installed.
    bool isAvailable() const override;
    // Why not, for the log; empty when available.
    QString unavailableReason() const;

    PeerConfiguration configuration() const override;
    Pending<std::shared_ptr<MediaStream>> getUserAudio() override;
    std::shared_ptr<PeerConnection> createPeerConnection(const PeerConfiguration &configuration) override;
    std::shared_ptr<AudioRenderer> createAudioRenderer() override;

    // The loudness of the colleague's audio as played (RMS of the first channel in dB, 0 the
    // loudest), about ten times a second while a call plays; only with the level meter output.
    void setLevelHandler(std::function<void(double decibels)> handler);

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};
