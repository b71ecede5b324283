/*
 * Builds the address of a request: fill() puts encoded ids into the places of a pattern, and Query
 * turns its pairs into "key=value" text. A bad id does not make fill() throw; it records a refusal
 * and goes on, and the refusal becomes an exception only in verify(). Code that sends a path has
 * to check it before using text().
 */
#include "core/api/api_path.h"

#include "core/api/api_exception.h"

#include <QUrl>

QString ApiPath::segment(const QString &id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

void ApiPath::fill(QStringView pattern, const QString *ids, qsizetype count)
{
    qsizetype used = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = pattern.indexOf(QLatin1String("{}"), from);
        if (at < 0)
            break;
        m_text += pattern.mid(from, at - from);
        // Steps over the two characters of "{}"; otherwise the same place would be found again and
        // the loop would not end.
        from = at + 2;
        if (used >= count) {
            m_refusal = QStringLiteral("The request was not sent: its address lacks an id.");
            continue;
        }
        const QString &id = ids[used++];
        // Encoded dots are still dots to the HTTP layer, which would resolve them against the
        // path; an empty segment would name the list instead of the record.
        if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
            m_refusal = QStringLiteral("The request was not sent: its address holds an empty, \".\" or \"..\" segment.");
        m_text += segment(id);
    }
    m_text += pattern.mid(from);
    if (used < count && m_refusal.isEmpty())
        m_refusal = QStringLiteral("The request was not sent: its address has more ids than places for them.");
}

void ApiPath::verify() const
{
    if (!m_refusal.isEmpty())
        throw ApiTransportError(ApiTransportError::Kind::Transport, m_refusal);
}

QByteArray Query::encodePart(const QString &text) { return QUrl::toPercentEncoding(text); }

QByteArray Query::encoded() const
{
    QByteArray out;
    for (const Pair &pair : m_pairs) {
        // Each pair leaves at least a "=" behind, so the separator comes before the second pair
        // even when the first has a blank key and value.
        if (!out.isEmpty())
            out += '&';
        out += encodePart(pair.first) + '=' + encodePart(pair.second);
    }
    return out;
}

QString Query::appendTo(const QString &path) const
{
    if (m_pairs.isEmpty())
        return path;
    const QChar joiner = path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return path + joiner + QString::fromLatin1(encoded());
}
