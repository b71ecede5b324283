// Where the call audio comes from and goes to, and how the two computers find each other. Read
// from the program's settings (group "media"); each value can be overridden by an environment
// variable, which wins even when empty (tests, CI and the demo set VELTORA_MEDIA_STUN to "" so
// nothing leaves the machine).
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class QSettings;

struct MediaSettings
{
    enum class Capture { Microphone, TestTone };
    enum class Output { Speaker, LevelMeter };

    // Up to two STUN servers as "host" or "host:port" (port 19302 when none is given); the first
    // is used, the second when the first cannot be resolved. Empty: no STUN, only local addresses.
    QStringList stunServers;
    Capture capture = Capture::Microphone;
    // The capture device: a PulseAudio source name; empty: the system's default source.
    QString captureDevice;
    // Speaker plays the colleague; LevelMeter only measures what arrives (no sound device needed).
    Output output = Output::Speaker;
    // The addresses ICE offers; empty: every address the computer has (loopback left out).
    QStringList localAddresses;

    static QStringList defaultStunServers();

    // Settings keys media/stunServers, media/capture ("microphone" or "tone"), media/captureDevice,
    // media/output ("speaker" or "level"), media/localAddresses; environment variables
    // VELTORA_MEDIA_STUN, VELTORA_MEDIA_CAPTURE, VELTORA_MEDIA_CAPTURE_DEVICE, VELTORA_MEDIA_OUTPUT,
    // VELTORA_MEDIA_LOCAL_ADDRESSES (lists separated by commas). Unknown capture or output words
    // keep the default.
    static MediaSettings load(const QSettings &settings);

    // "stun:host:19302" for each server, in order.
    QStringList stunUrls() const;

    // The host of a "stun:host:port" URL.
    static QString stunHost(const QString &url);
    // The one STUN server webrtcbin takes, as "stun://host:port": the first of `urls` whose host
    // is not known to fail to resolve (`resolves`: host → whether it did); empty when there are
    // none or every one failed.
    static QString stunServerFor(const QStringList &urls, const QHash<QString, bool> &resolves);
};
