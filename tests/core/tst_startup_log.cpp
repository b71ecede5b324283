#include "core/agent/startup_log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

const QRegularExpression linePattern(
    QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z (.*)\n$)"));

// The permission bits of a file or folder, as `ls -l` shows them.
unsigned modeOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

const QString wrapKey = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");

} // namespace

class TestStartupLog : public QObject
{
    Q_OBJECT

private slots:
    void defaultPathIsUnderGenericDataLocation()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        const QString path = StartupLog::defaultPath();
        if (saved.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", saved);
        QCOMPARE(path, home.path() + QStringLiteral("/VeltoraZezazo/logs/startup.log"));
    }

    void writeCreatesFolderAndAppendsTimedRedactedLines()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/VeltoraZezazo/logs/startup.log");
        StartupLog log(path);
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        log.write(QStringLiteral("Agent started"));
        log.write(QStringLiteral("Agent said:\r\nkey=%1\nbye").arg(wrapKey));
        const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);

        const QList<QByteArray> lines = readFile(path).split('\n');
        QCOMPARE(lines.size(), 3); // two lines and the empty rest after the last newline
        QCOMPARE(lines.at(2), QByteArray());

        const QRegularExpressionMatch first = linePattern.match(QString::fromUtf8(lines.at(0) + '\n'));
        QVERIFY2(first.hasMatch(), lines.at(0).constData());
        QCOMPARE(first.captured(1), QStringLiteral("Agent started"));
        const QDateTime stamp = QDateTime::fromString(lines.at(0).left(24), Qt::ISODateWithMs);
        QVERIFY(stamp.isValid());
        QCOMPARE(stamp.timeSpec(), Qt::UTC);
        QVERIFY(stamp >= before && stamp <= after);

        const QRegularExpressionMatch second = linePattern.match(QString::fromUtf8(lines.at(1) + '\n'));
        QVERIFY2(second.hasMatch(), lines.at(1).constData());
        QCOMPARE(second.captured(1), QStringLiteral("Agent said:  key=[redacted] bye"));
    }

    // The program's folder, its logs folder and the logs are the user's alone, whether made now or
    // left wider by an older version: re-applied at every start.
    void foldersAndLogsAreTheUsersAlone()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const mode_t saved = ::umask(022);
        const QString program = home.path() + QStringLiteral("/VeltoraZezazo");
        const QString logs = program + QStringLiteral("/logs");
        const QString path = logs + QStringLiteral("/startup.log");

        StartupLog::restrictAccess(program, path);
        StartupLog(path).write(QStringLiteral("first start"));
        QCOMPARE(modeOf(program), 0700u);
        QCOMPARE(modeOf(logs), 0700u);
        QCOMPARE(modeOf(path), 0600u);

        // A log written before any start-up step ran is made private at once too.
        const QString elsewhere = home.path() + QStringLiteral("/other/logs/startup.log");
        StartupLog(elsewhere).write(QStringLiteral("line"));
        QCOMPARE(modeOf(elsewhere), 0600u);
        QCOMPARE(modeOf(QFileInfo(elsewhere).absolutePath()), 0700u);

        writeFile(path + QStringLiteral(".1"), "older lines\n");
        for (const QString &p : {path, path + QStringLiteral(".1")})
            ::chmod(QFile::encodeName(p).constData(), 0644);
        ::chmod(QFile::encodeName(program).constData(), 0755);
        ::chmod(QFile::encodeName(logs).constData(), 0755);
        QCOMPARE(modeOf(path), 0644u);

        StartupLog::restrictAccess(program, path);
        QCOMPARE(modeOf(program), 0700u);
        QCOMPARE(modeOf(logs), 0700u);
        QCOMPARE(modeOf(path), 0600u);
        QCOMPARE(modeOf(path + QStringLiteral(".1")), 0600u);
        ::umask(saved);
    }

    void writeToAnUnwritablePlaceIsSilent()
    {
        QTemporaryDir dir;
        const QString blocker = dir.path() + QStringLiteral("/file");
        writeFile(blocker, "not a folder");
        StartupLog log(blocker + QStringLiteral("/logs/startup.log"));
        log.write(QStringLiteral("lost"));
        QCOMPARE(log.diagnostics(), QString());
        QCOMPARE(readFile(blocker), QByteArray("not a folder"));
    }

    void rotation_data()
    {
        QTest::addColumn<qint64>("existingSize");
        QTest::addColumn<bool>("rotates");
        QTest::newRow("one byte under the limit") << StartupLog::rotateAtBytes - 1 << false;
        QTest::newRow("at the limit") << StartupLog::rotateAtBytes << true;
        QTest::newRow("just over the limit") << StartupLog::rotateAtBytes + 10 << true;
    }
    void rotation()
    {
        QFETCH(qint64, existingSize);
        QFETCH(bool, rotates);

        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/startup.log");
        const QByteArray old = QByteArray(existingSize - 1, 'o') + '\n';
        writeFile(path, old);
        writeFile(path + QStringLiteral(".1"), "an older rotation\n");

        StartupLog log(path);
        log.write(QStringLiteral("after rotation"));

        const QByteArray current = readFile(path);
        if (rotates) {
            QCOMPARE(readFile(path + QStringLiteral(".1")), old); // the older rotation is replaced
            QVERIFY(linePattern.match(QString::fromUtf8(current)).hasMatch());
            QVERIFY(current.endsWith(" after rotation\n"));
        } else {
            QCOMPARE(readFile(path + QStringLiteral(".1")), QByteArray("an older rotation\n"));
            QVERIFY(current.startsWith(old));
            QVERIFY(current.endsWith(" after rotation\n"));
        }
    }

    void diagnosticsTakesTheTailAcrossBothFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/startup.log");
        StartupLog log(path);
        QCOMPARE(log.diagnostics(), QString()); // no log yet

        // 15,000 + 15,000 characters: the last 20,000 start 10,000 into the rotated file.
        QByteArray rotated;
        for (int i = 0; i < 1500; ++i)
            rotated += QByteArray::number(i).rightJustified(9, '0') + '\n';
        QByteArray current = rotated;
        current.replace('0', 'c');
        writeFile(path + QStringLiteral(".1"), rotated);
        writeFile(path, current);

        const QString tail = log.diagnostics();
        QCOMPARE(tail.size(), StartupLog::diagnosticsChars);
        QCOMPARE(tail, QString::fromUtf8(rotated.mid(10000) + current));
        QCOMPARE(log.diagnostics(50), QString::fromUtf8(current.right(50)));

        // Characters, not bytes: a multi-byte tail is counted by what the user sees.
        writeFile(path, QStringLiteral("Grüße\n").toUtf8());
        QCOMPARE(log.diagnostics(6), QStringLiteral("Grüße\n"));

        QFile::remove(path);
        QCOMPARE(log.diagnostics(10), QString::fromUtf8(rotated.right(10)));
    }

    // Control characters from outside are written as escapes, so that a terminal or viewer shows
    // them and does not act on them; what a line quotes is capped.
    void controlCharactersAreEscaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("NUL and ESC") << QStringLiteral("a") + QChar(0) + QStringLiteral("b\x1b[31mc")
                                     << QStringLiteral(R"(a\x00b\x1b[31mc)");
        QTest::newRow("BEL, tab, DEL") << QStringLiteral("x\ay\tz\x7f") << QStringLiteral(R"(x\x07y\x09z\x7f)");
        QTest::newRow("C1 controls") << QStringLiteral("p") + QChar(0x85) + QChar(0x9b) + QStringLiteral("q")
                                     << QStringLiteral(R"(p\x85\x9bq)");
        QTest::newRow("Unicode line separators") << QStringLiteral("l") + QChar(0x2028) + QStringLiteral("m") + QChar(0x2029)
                                                 << QStringLiteral(R"(l\u2028m\u2029)");
        QTest::newRow("line breaks stay blanks") << QStringLiteral("one\r\ntwo") << QStringLiteral("one  two");
        QTest::newRow("plain text and accents unchanged") << QStringLiteral("Grüße, 東京 ok")
                                                          << QStringLiteral("Grüße, 東京 ok");
    }
    void controlCharactersAreEscaped()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        StartupLog log(dir.filePath(QStringLiteral("startup.log")));
        log.write(text);
        const QRegularExpressionMatch line = linePattern.match(QString::fromUtf8(readFile(log.path())));
        QVERIFY(line.hasMatch());
        QCOMPARE(line.captured(1), expected);
    }

    void longTextsAreCapped()
    {
        QTemporaryDir dir;
        StartupLog log(dir.filePath(QStringLiteral("startup.log")));
        // A 5 MB message ending in a secret: one short line, and no piece of the secret is left.
        const QString huge = QString(5 * 1024 * 1024, u'm') + QStringLiteral(" key=") + wrapKey;
        log.write(QStringLiteral("Start-up failed: ") + huge);
        const QByteArray written = readFile(log.path());
        QCOMPARE(written.count('\n'), 1);
        QVERIFY(written.size() <= StartupLog::maxLineChars + 64);
        QVERIFY(!written.contains(wrapKey.left(8).toUtf8()));

        // Cut inside a word: the word goes whole, so half a token is never left behind.
        const QString token = QStringLiteral("abcdefghijkl");
        const QString cut = StartupLog::excerpt(QStringLiteral("message ") + token + token, 14);
        QCOMPARE(cut, QStringLiteral("message  … (32 characters)"));
        QCOMPARE(StartupLog::excerpt(QStringLiteral("short")), QStringLiteral("short"));
        QCOMPARE(StartupLog::excerpt(QString(StartupLog::quotedChars * 3, u'x') + QStringLiteral(" y")).size() < 600, true);
    }

    void redact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // Long hex runs.
        QTest::newRow("wrap key alone") << wrapKey << QStringLiteral("[redacted]");
        QTest::newRow("upper-case hex in a sentence")
            << QStringLiteral("id ABCDEF0123456789ABCD done") << QStringLiteral("id [redacted] done");
        QTest::newRow("19 hex digits stay") << QStringLiteral("n=1234567890abcdef123")
                                            << QStringLiteral("n=1234567890abcdef123");
        QTest::newRow("short numbers and a UUID stay")
            << QStringLiteral("port 51234 pid 812 record 123e4567-e89b-12d3-a456-426614174000")
            << QStringLiteral("port 51234 pid 812 record 123e4567-e89b-12d3-a456-426614174000");

        // URLs and bearer tokens.
        QTest::newRow("URL credentials") << QStringLiteral("GET http://user:pw@host:5432/db ok")
                                         << QStringLiteral("GET http://[redacted]@host:5432/db ok");
        QTest::newRow("URL password holding @")
            << QStringLiteral("postgres://admin:p@ss@127.0.0.1/veltora")
            << QStringLiteral("postgres://[redacted]@127.0.0.1/veltora");
        QTest::newRow("URL without credentials") << QStringLiteral("http://127.0.0.1:8080/api/me?x=1")
                                                 << QStringLiteral("http://127.0.0.1:8080/api/me?x=1");
        QTest::newRow("bearer") << QStringLiteral("Authorization: Bearer eyJhbGciOi.eyJzdWIi.sig next")
                                << QStringLiteral("Authorization: Bearer [redacted] next");
        QTest::newRow("bearer lower case in JSON")
            << QStringLiteral(R"({"authorization":"bearer abc.def","x":1})")
            << QStringLiteral(R"({"authorization":"bearer [redacted]","x":1})");

        // Values after keys, plain forms.
        QTest::newRow("token=") << QStringLiteral("token=abc") << QStringLiteral("token=[redacted]");
        QTest::newRow("password: with blank") << QStringLiteral("password: abc rest")
                                              << QStringLiteral("password: [redacted] rest");
        QTest::newRow("desktop token header") << QStringLiteral("x-desktop-token: 3f9a.c1 sent")
                                              << QStringLiteral("x-desktop-token: [redacted] sent");
        QTest::newRow("header holding a bearer") << QStringLiteral("X-Api-Token: Bearer abc")
                                                 << QStringLiteral("X-Api-Token: [redacted]");
        QTest::newRow("wrapKey= with the key")
            << QStringLiteral("wrapKey=%1;").arg(wrapKey) << QStringLiteral("wrapKey=[redacted];");
        QTest::newRow("key= holding a hex run and more")
            << QStringLiteral("secret=%1zz/q end").arg(wrapKey) << QStringLiteral("secret=[redacted] end");
        QTest::newRow("mixed case words") << QStringLiteral("PassPhrase=x1 SECRET: y2 ApiKEY = z3")
                                          << QStringLiteral("PassPhrase=[redacted] SECRET: [redacted] ApiKEY = [redacted]");
        QTest::newRow("query string") << QStringLiteral("GET /api/x?token=abc&x=1&apiKey=q#top")
                                      << QStringLiteral("GET /api/x?token=[redacted]&x=1&apiKey=[redacted]");
        QTest::newRow("single-quoted value") << QStringLiteral("password='a b' ok")
                                             << QStringLiteral("password='[redacted]' ok");
        QTest::newRow("empty value") << QStringLiteral("token=&x=1") << QStringLiteral("token=&x=1");

        // Values after keys, JSON forms. Rows with escaped quotes, unpaired quotes or
        // brackets inside strings use plain literals, since moc misreads them inside raw strings.
        QTest::newRow("JSON with escaped quotes and blanks")
            << QStringLiteral("{\"recoveryPassphrase\":\"a b \\\" c\",\"next\":\"seen\"}")
            << QStringLiteral(R"({"recoveryPassphrase":"[redacted]","next":"seen"})");
        QTest::newRow("JSON escaped backslash before the closing quote")
            << QStringLiteral("{\"secret\":\"a\\\\\",\"x\":\"seen\"}")
            << QStringLiteral(R"({"secret":"[redacted]","x":"seen"})");
        QTest::newRow("JSON blank after colon") << QStringLiteral(R"({"desktopToken": "t0k3n", "port": 4321})")
                                                << QStringLiteral(R"({"desktopToken": "[redacted]", "port": 4321})");
        QTest::newRow("JSON number") << QStringLiteral(R"({"apiKey":123,"n":4})")
                                     << QStringLiteral(R"({"apiKey":[redacted],"n":4})");
        QTest::newRow("JSON number last") << QStringLiteral(R"({"apiKey":123})")
                                          << QStringLiteral(R"({"apiKey":[redacted]})");
        QTest::newRow("JSON array and object values")
            << QStringLiteral("{\"secrets\":[\"a\",\"b]\"],\"tokenInfo\":{\"v\":\"x}\"},\"ok\":true}")
            << QStringLiteral(R"({"secrets":[redacted],"tokenInfo":[redacted],"ok":true})");
        QTest::newRow("JSON key with a blank") << QStringLiteral(R"({"api key" : "v"})")
                                               << QStringLiteral(R"({"api key" : "[redacted]"})");
        QTest::newRow("JSON unterminated value") << QStringLiteral("{\"password\":\"abc \\\" def")
                                                 << QStringLiteral("{\"password\":\"[redacted]");
        QTest::newRow("key=value inside a JSON string")
            << QStringLiteral("{\"url\":\"/x?token=ab\\\"c\",\"y\":2}")
            << QStringLiteral(R"({"url":"/x?token=[redacted]","y":2})");
        QTest::newRow("wrap key as JSON value") << QStringLiteral(R"({"wrapKey":"%1"})").arg(wrapKey)
                                                << QStringLiteral(R"({"wrapKey":"[redacted]"})");

        // Words that only look like keys.
        QTest::newRow("keyboard shortcut") << QStringLiteral("keyboard shortcut Ctrl+K")
                                           << QStringLiteral("keyboard shortcut Ctrl+K");
        QTest::newRow("monkey and token without values")
            << QStringLiteral("monkey business; token expired at 03:11")
            << QStringLiteral("monkey business; token expired at 03:11");
        QTest::newRow("plain sentence") << QStringLiteral("Agent exited with code 1 after 2.5 s")
                                        << QStringLiteral("Agent exited with code 1 after 2.5 s");
    }
    void redact()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString once = StartupLog::redact(text);
        QCOMPARE(once, expected);
        QCOMPARE(StartupLog::redact(once), once); // a redacted text passes through unchanged
    }
};

QTEST_GUILESS_MAIN(TestStartupLog)
#include "tst_startup_log.moc"
