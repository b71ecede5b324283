#include "core/api/form_query.h"

#include <QUrl>

QByteArray formEncodePart(const QString &text)
{
    // Blanks are kept through the percent-encoding and turned into "+" after it, when every "+" of
    // the text is already "%2B".
    return QUrl::toPercentEncoding(text, QByteArrayLiteral(" ")).replace(' ', '+');
}

QByteArray formEncoded(const Query &query)
{
    QByteArray out;
    for (const Query::Pair &pair : query) {
        if (!out.isEmpty())
            out += '&';
        out += formEncodePart(pair.first) + '=' + formEncodePart(pair.second);
    }
    return out;
}
