/*
 * Builds a MediaSettings from stored values and turns its server list into the forms the ICE setup
 * needs. load() takes each value through valueOf(), splits lists with listOf() and changes an enum
 * only for a word it knows. stunUrls() then adds scheme and port, the form stunServerFor() picks
 * from.
 */
#include "media_settings.h"

#include <QSettings>
#include <QUrl>
#include <QVariant>

namespace {

constexpr int kStunPort = 19302;

// The environment's value when the variable is set (even empty), else the setting's.
QString valueOf(const QSettings &settings, const char *key, const char *variable, const QString &fallback)
{
    if (qEnvironmentVariableIsSet(variable))
        return qEnvironmentVariable(variable).trimmed();
    const QVariant value = settings.value(QLatin1String(key));
    // Only a missing key falls back; one stored empty counts as set and clears the default.
    if (!value.isValid())
        return fallback;
    // QSettings reads an unquoted "a,b" in an INI file as a string list, which toString() would
    // turn into an empty text.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString().trimmed();
}

QStringList listOf(const QString &text)
{
    QStringList list;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString item = part.trimmed();
        if (!item.isEmpty())
            list.append(item);
    }
    return list;
}

} // namespace

QStringList MediaSettings::defaultStunServers()
{
    return {QStringLiteral("stun.l.google.com"), QStringLiteral("stun1.l.google.com")};
}

MediaSettings MediaSettings::load(const QSettings &settings)
{
    MediaSettings s;
    // The defaults are joined so they pass through the same split; mid() drops a third server and
    // accepts a shorter list.
    s.stunServers = listOf(valueOf(settings, "media/stunServers", "VELTORA_MEDIA_STUN", defaultStunServers().join(QLatin1Char(','))))
                        .mid(0, 2);
    const QString capture = valueOf(settings, "media/capture", "VELTORA_MEDIA_CAPTURE", QString()).toLower();
    if (capture == QLatin1String("tone"))
        s.capture = Capture::TestTone;
    s.captureDevice = valueOf(settings, "media/captureDevice", "VELTORA_MEDIA_CAPTURE_DEVICE", QString());
    const QString output = valueOf(settings, "media/output", "VELTORA_MEDIA_OUTPUT", QString()).toLower();
    if (output == QLatin1String("level"))
        s.output = Output::LevelMeter;
    s.localAddresses = listOf(valueOf(settings, "media/localAddresses", "VELTORA_MEDIA_LOCAL_ADDRESSES", QString()));
    return s;
}

QStringList MediaSettings::stunUrls() const
{
    QStringList urls;
    for (const QString &server : stunServers) {
        // An IPv6 address comes in brackets ("[2001:db8::1]:3478"), so its colons are no port.
        const bool hasPort = server.startsWith(QLatin1Char('[')) ? server.contains(QLatin1String("]:"))
                                                                  : server.count(QLatin1Char(':')) == 1;
        // "host" becomes "stun:host:19302", while "host:3478" keeps its port.
        urls.append(QStringLiteral("stun:") + (hasPort ? server : server + QLatin1Char(':') + QString::number(kStunPort)));
    }
    return urls;
}

QString MediaSettings::stunHost(const QString &url)
{
    // Without the "//" QUrl would see a path and host() would be empty. "stun:host:3478" gives
    // "host"; an IPv6 host comes back without brackets.
    return QUrl(QStringLiteral("stun://") + url.mid(url.indexOf(QLatin1Char(':')) + 1)).host();
}

QString MediaSettings::stunServerFor(const QStringList &urls, const QHash<QString, bool> &resolves)
{
    // A host with no entry yet counts as usable, so an empty hash selects the first URL.
    for (const QString &url : urls)
        if (resolves.value(stunHost(url), true))
            return QStringLiteral("stun://") + url.mid(url.indexOf(QLatin1Char(':')) + 1);
    return QString();
}
