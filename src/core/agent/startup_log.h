#pragma once

#include <QString>

// The program's only log: <application support>/VeltoraZezazo/logs/startup.log, one line per event
// ("<UTC ISO-8601 time> <text>"), secrets redacted, rotated to startup.log.1 at 512 KiB.
class StartupLog
{
public:
    static constexpr qint64 rotateAtBytes = 512 * 1024;
    static constexpr qsizetype diagnosticsChars = 20000;
    // No line is longer than this: whatever a caller passes, the rest is cut off.
    static constexpr qsizetype maxLineChars = 4000;
    // How much of one text from outside (an agent's line, a backend's message) a line quotes.
    static constexpr qsizetype quotedChars = 500;

    explicit StartupLog(QString path);

    // <generic data location>/VeltoraZezazo/logs/startup.log (QStandardPaths).
    static QString defaultPath();
    // <generic data location>/VeltoraZezazo: the program's folder (logs/, the agent's data/).
    static QString programFolder();

    // Makes `programFolder` and the folder of `logPath` the user's alone (0700) and the log with
    // its rotated copy 0600, creating the folders when missing. Run at every start: an older
    // version made them 0755 and 0644, and a folder that exists is never made again.
    static void restrictAccess(const QString &programFolder, const QString &logPath);

    QString path() const { return m_path; }

    // Appends one line with the text redacted; line breaks inside the text become blanks, other
    // control characters are written as escapes (\x1b, \x00, \u2028 …), and a text longer than
    // maxLineChars is cut there.
    void write(const QString &text);

    // A text from outside as a line quotes it: at most `maxChars` characters, and when it was
    // longer, how long it was ("… (5242880 characters)"). `wholeSize`, when given, is the size of
    // the whole of which `text` is the start (the text is then always marked as cut).
    static QString excerpt(const QString &text, qsizetype maxChars = quotedChars, qsizetype wholeSize = -1);

    // Control characters (C0, DEL, C1, the Unicode line and paragraph separators) as escapes, so
    // that a log viewer or terminal shows them and does not act on them.
    static QString escapeControls(const QString &text);

    // The last `maxChars` characters of the log (the rotated file first, then the current one),
    // for "Copy diagnostics".
    QString diagnostics(qsizetype maxChars = diagnosticsChars) const;

    // Hides long hex runs, credentials in URLs, bearer tokens, and the values after keys or words
    // holding token/password/passphrase/secret/key (any case, plain or JSON forms).
    static QString redact(const QString &text);

private:
    QString m_path;
};
