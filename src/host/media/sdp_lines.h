// The media lines of a session description, for the sdpMid that webrtcbin leaves to its caller:
// it names a candidate's line by index only, while a colleague may name it by mid only.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace SdpLines {

// The "a=mid:" of each "m=" line, in order; an empty text for a line without one.
inline QStringList mids(const QString &sdp)
{
    QStringList result;
    for (QString line : sdp.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1String("m=")))
            result.append(QString());
        else if (!result.isEmpty() && line.startsWith(QLatin1String("a=mid:")) && result.last().isEmpty())
            result.last() = line.mid(6).trimmed();
    }
    return result;
}

inline std::optional<QString> midOfLine(const QString &sdp, int index)
{
    const QStringList all = mids(sdp);
    if (index < 0 || index >= all.size() || all.at(index).isEmpty())
        return std::nullopt;
    return all.at(index);
}

inline std::optional<int> lineOfMid(const QString &sdp, const QString &mid)
{
    const qsizetype index = mids(sdp).indexOf(mid);
    if (mid.isEmpty() || index < 0)
        return std::nullopt;
    return int(index);
}

} // namespace SdpLines
