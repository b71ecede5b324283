#include "screens/cds/cds_rules.h"

#include "core/common.h"

namespace cdsrules {

const QByteArray kbBoundary = QByteArrayLiteral("----veltorakb7d3f");

QString kbContentType() { return QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(kbBoundary); }

QString kbFileNameParam(const QString &name)
{
    QString kept;
    kept.reserve(name.size());
    for (const QChar c : name)
        if (c != QLatin1Char('"') && c.category() != QChar::Other_Control)
            kept.append(c);
    return kept;
}

QByteArray kbUploadBody(const QString &title, const QString &departmentId, const QString &fileName, const QByteArray &bytes)
{
    const QByteArray crlf = QByteArrayLiteral("\r\n");
    const QByteArray open = QByteArrayLiteral("--") + kbBoundary + crlf;
    QByteArray body;
    body.reserve(bytes.size() + 512);
    body += open + QByteArrayLiteral("Content-Disposition: form-data; name=\"title\"") + crlf + crlf + title.toUtf8() + crlf;
    if (!departmentId.isEmpty())
        body += open + QByteArrayLiteral("Content-Disposition: form-data; name=\"departmentId\"") + crlf + crlf + departmentId.toUtf8() + crlf;
    body += open + QByteArrayLiteral("Content-Disposition: form-data; name=\"file\"; filename=\"") + kbFileNameParam(fileName).toUtf8()
            + QByteArrayLiteral("\"") + crlf + QByteArrayLiteral("Content-Type: application/octet-stream") + crlf + crlf;
    body += bytes;
    body += crlf + QByteArrayLiteral("--") + kbBoundary + QByteArrayLiteral("--") + crlf;
    return body;
}

QString titleFromFileName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == name.size() - 1)
        return name;
    return name.left(dot);
}

QString chunkCountText(const json::object &document)
{
    if (const json::value *count = jf(document, "chunkCount"); count && !count->is_null())
        return jtext(count);
    if (const json::value *chunks = jf(document, "chunks"); chunks && chunks->is_array())
        return QString::number(chunks->as_array().size());
    return QStringLiteral("0");
}

} // namespace cdsrules
