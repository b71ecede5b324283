#include "core/agent/startup_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

const QString kRedacted = QStringLiteral("[redacted]");

QString rotatedPath(const QString &path) { return path + QStringLiteral(".1"); }

constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFolder = kOwnerOnlyFile | QFileDevice::ExeOwner;

// The folder, made when missing, and kept the owner's alone.
void ownerOnlyFolder(const QString &path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, kOwnerOnlyFolder);
}

QString readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// The index of the quote that closes the value opened at `open`, or the end of the text when it
// never closes. A backslash always takes the next character with it, so an escaped quote never
// ends the value early.
qsizetype closingQuote(const QString &s, qsizetype open)
{
    const QChar quote = s.at(open);
    for (qsizetype i = open + 1; i < s.size(); ++i) {
        if (s.at(i) == u'\\')
            ++i;
        else if (s.at(i) == quote)
            return i;
    }
    return s.size();
}

// Where a JSON-like object or array opened at `open` ends; brackets inside strings do not count.
qsizetype nestedEnd(const QString &s, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == u'"') {
            i = closingQuote(s, i);
        } else if (c == u'{' || c == u'[') {
            ++depth;
        } else if ((c == u'}' || c == u']') && --depth == 0) {
            return i + 1;
        }
    }
    return s.size();
}

// An unquoted value runs to a blank or to what separates it from its neighbours in a query string,
// a JSON object or a sentence.
qsizetype bareEnd(const QString &s, qsizetype start)
{
    static const QString stops = QStringLiteral("&\",;)]}");
    qsizetype i = start;
    while (i < s.size()) {
        if (QStringView(s).mid(i).startsWith(kRedacted)) {
            i += kRedacted.size(); // hidden by an earlier rule, but what follows may not be
            continue;
        }
        const QChar c = s.at(i);
        if (c.isSpace() || stops.contains(c))
            break;
        i += (c == u'\\' && i + 1 < s.size()) ? 2 : 1; // keeps \" inside a JSON string with the value
    }
    return i;
}

// Replaces the value that follows each word holding token/password/passphrase/secret/key and a
// `=` or `:`. Quoted values keep their quotes; objects and arrays go whole.
QString redactKeyedValues(const QString &text)
{
    static const QRegularExpression keyWord(
        QStringLiteral(R"([\w.\-]*(?:token|password|passphrase|secret|key)[\w.\-]*)"),
        QRegularExpression::CaseInsensitiveOption);

    QString out;
    qsizetype copied = 0; // text before this index is already in `out`
    qsizetype from = 0;
    while (from < text.size()) {
        const QRegularExpressionMatch m = keyWord.match(text, from);
        if (!m.hasMatch())
            break;
        qsizetype i = m.capturedEnd();
        from = i;
        if (i < text.size() && (text.at(i) == u'"' || text.at(i) == u'\''))
            ++i; // the closing quote of a JSON key
        while (i < text.size() && isBlank(text.at(i)))
            ++i;
        if (i >= text.size() || (text.at(i) != u'=' && text.at(i) != u':'))
            continue;
        ++i;
        while (i < text.size() && isBlank(text.at(i)))
            ++i;
        if (i >= text.size())
            break;

        qsizetype start = i;
        qsizetype end = i;
        const QChar first = text.at(i);
        if (first == u'"' || first == u'\'') {
            start = i + 1;
            end = closingQuote(text, i);
        } else if ((first == u'{' || first == u'[') && !QStringView(text).mid(i).startsWith(kRedacted)) {
            end = nestedEnd(text, i);
        } else {
            end = bareEnd(text, i);
            // "token: Bearer abc": the scheme is no secret, the word after it is.
            if (QStringView(text).mid(start, end - start).compare(u"Bearer", Qt::CaseInsensitive) == 0) {
                qsizetype next = end;
                while (next < text.size() && isBlank(text.at(next)))
                    ++next;
                if (next > end)
                    end = qMax(end, bareEnd(text, next));
            }
        }
        if (end > start) {
            out += QStringView(text).mid(copied, start - copied);
            out += kRedacted;
            copied = end;
        }
        from = qMax(from, end);
    }
    out += QStringView(text).mid(copied);
    return out;
}

// The first `maxChars` characters, less any word cut in two at the end: half a token or key must
// not be left behind where the redaction would no longer recognise it.
QString cutAt(const QString &text, qsizetype maxChars)
{
    qsizetype end = qMin(maxChars, text.size());
    if (end < text.size()) {
        while (end > 0 && (text.at(end - 1).isLetterOrNumber() || text.at(end - 1).isMark()))
            --end;
        if (end > 0 && text.at(end - 1).isHighSurrogate())
            --end;
    }
    return text.left(end);
}

} // namespace

QString StartupLog::excerpt(const QString &text, qsizetype maxChars, qsizetype wholeSize)
{
    if (wholeSize < 0 && text.size() <= maxChars)
        return text;
    return cutAt(text, maxChars) + QStringLiteral(" … (%1 characters)").arg(wholeSize < 0 ? text.size() : wholeSize);
}

QString StartupLog::escapeControls(const QString &text)
{
    const auto isControl = [](char16_t c) {
        return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
    };
    qsizetype i = 0;
    while (i < text.size() && !isControl(text.at(i).unicode()))
        ++i;
    if (i == text.size())
        return text;
    QString out = text.left(i);
    out.reserve(text.size() + 16);
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!isControl(c))
            out += QChar(c);
        else if (c <= 0xFF)
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    }
    return out;
}

StartupLog::StartupLog(QString path) : m_path(std::move(path)) {}

QString StartupLog::defaultPath()
{
    return programFolder() + QStringLiteral("/logs/startup.log");
}

QString StartupLog::programFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/VeltoraZezazo");
}

void StartupLog::restrictAccess(const QString &programFolder, const QString &logPath)
{
    ownerOnlyFolder(programFolder);
    ownerOnlyFolder(QFileInfo(logPath).absolutePath());
    for (const QString &file : {logPath, rotatedPath(logPath)})
        if (QFileInfo::exists(file))
            QFile::setPermissions(file, kOwnerOnlyFile);
}

void StartupLog::write(const QString &text)
{
    // Logging must never take the program down, whatever the disk or the text does.
    try {
        const QString folder = QFileInfo(m_path).absolutePath();
        if (!QFileInfo::exists(folder))
            ownerOnlyFolder(folder);

        if (QFileInfo(m_path).size() >= rotateAtBytes) {
            const QString old = rotatedPath(m_path);
            QFile::remove(old);
            QFile::rename(m_path, old);
        }

        // Cut before anything else looks at it: a megabyte line costs the redaction seconds.
        QString flat = text.size() > maxLineChars ? cutAt(text, maxLineChars) + QStringLiteral(" …") : text;
        flat.replace(u'\r', u' ').replace(u'\n', u' ');
        const QString line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)
                             + u' ' + redact(escapeControls(flat)) + u'\n';

        // Opened and closed per line so that what was written survives a crash.
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append, kOwnerOnlyFile))
            file.write(line.toUtf8());
    } catch (...) {
    }
}

QString StartupLog::diagnostics(qsizetype maxChars) const
{
    if (maxChars <= 0)
        return {};
    const QString all = readAll(rotatedPath(m_path)) + readAll(m_path);
    QString tail = all.right(maxChars);
    if (!tail.isEmpty() && tail.front().isLowSurrogate())
        tail.remove(0, 1); // never start on half a character
    return tail;
}

QString StartupLog::redact(const QString &text)
{
    // Credentials in URLs: everything between "scheme://" and the last '@' of the authority.
    static const QRegularExpression urlCredentials(
        QStringLiteral(R"(\b([A-Za-z][A-Za-z0-9+.\-]*://)[^\s/?#"'<>]*@)"));
    static const QRegularExpression bearer(QStringLiteral(R"(\b(Bearer\s+)[^\s"]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Wrap keys, database keys and the like; UUID groups and ordinary numbers are shorter.
    static const QRegularExpression longHex(QStringLiteral("[0-9A-Fa-f]{20,}"));

    QString s = text;
    s.replace(urlCredentials, QStringLiteral("\\1[redacted]@"));
    s.replace(bearer, QStringLiteral("\\1[redacted]"));
    s.replace(longHex, kRedacted);
    return redactKeyedValues(s);
}
