#pragma once

#include <QString>

// The program's only log: <application support>/VeltoraZezazo/logs/startup.log, one line per event
// ("<UTC ISO-8601 time> <text>"), secrets redacted, rotated to startup.log.1 at 512 KiB.
class StartupLog
{
public:
    static constexpr qint64 rotateAtBytes = 512 * 1024;
    static constexpr qsizetype diagnosticsChars = 20000;

    explicit StartupLog(QString path);

    // <generic data location>/VeltoraZezazo/logs/startup.log (QStandardPaths).
    static QString defaultPath();

    QString path() const { return m_path; }

    // Appends one line with the text redacted; line breaks inside the text become blanks.
    void write(const QString &text);

    // The last `maxChars` characters of the log (the rotated file first, then the current one),
    // for "Copy diagnostics".
    QString diagnostics(qsizetype maxChars = diagnosticsChars) const;

    // Hides long hex runs, credentials in URLs, bearer tokens, and the values after keys or words
    // holding token/password/passphrase/secret/key (any case, plain or JSON forms).
    static QString redact(const QString &text);

private:
    QString m_path;
};
