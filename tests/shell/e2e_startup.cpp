// Runs the real program offscreen against the real stand-in, as a user would start it.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// The folder is a compile-time macro of the build, so the test starts the program built beside it
// and not one found on the PATH.
QString programPath() { return QStringLiteral(VELTORA_BUILD_BIN_DIR "/veltora_desktop"); }

// One start of the program with a data folder of its own, which goes away with the object.
class Run
{
public:
    explicit Run(const QStringList &args = {})
    {
        // The child inherits the caller's environment, so the D-Bus address that initTestCase()
        // asks for reaches it too.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/share"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Without this a leak report from a sanitizer build could change the exit code that the
        // tests compare with 0.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(programPath(), args);
    }

    QString logPath() const { return home.path() + QStringLiteral("/share/VeltoraZezazo/logs/startup.log"); }

    // Reads the file anew at each call and gives an empty text while it does not exist, so callers
    // can poll before the first write.
    QString log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Polls every 100 ms. Once the program has ended, the log is read one last time, because the
    // text may have been written between the first read and the exit.
    bool waitForLog(const QString &text, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            if (log().contains(text))
                return true;
            if (process.state() == QProcess::NotRunning)
                return log().contains(text);
            QTest::qWait(100);
        }
        return false;
    }

    // Returns 0 while the log has no such line, which is why the caller checks for a port above 0.
    int port() const
    {
        const auto match = QRegularExpression(QStringLiteral("Service ready on port (\\d+)")).match(log());
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    }

    // Declared before the process so that it is destroyed after it: QProcess first kills a program
    // still running, then the folder is removed.
    QTemporaryDir home;
    QProcess process;
};

bool portAccepts(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(1000);
}

} // namespace

class EndToEndStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(programPath()), "build veltora_desktop first");
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"),
                 "needs a D-Bus session with a keychain: run through scripts/session or scripts/test");
    }

    void freshComputerReachesWelcomeAndQuitsCleanly()
    {
        Run run;
        QVERIFY(run.process.waitForStarted());
        // The long limit costs nothing when the program dies early, since waitForLog() stops as
        // soon as the process is gone.
        QVERIFY2(run.waitForLog(QStringLiteral("Start-up decided: welcome"), 90000), qPrintable(run.log()));
        const QString log = run.log();
        QVERIFY(log.contains(QStringLiteral("First window painted")));
        const int port = run.port();
        QVERIFY(port > 0);
        QVERIFY(portAccepts(port));

        // The secrets that crossed the start-up never reach the log.
        QVERIFY(!QRegularExpression(QStringLiteral("[0-9a-f]{32,}")).match(log).hasMatch());

        ::kill(pid_t(run.process.processId()), SIGTERM);
        QVERIFY(run.process.waitForFinished(60000));
        // A program killed by SIGTERM itself would count as CrashExit; NormalExit shows that it
        // caught the signal and quit.
        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.process.exitCode(), 0);
        QVERIFY(run.log().contains(QStringLiteral("Quitting")));
        // The agent took the backend down with it.
        QTRY_VERIFY_WITH_TIMEOUT(!portAccepts(port), 10000);
    }

    void missingServiceFileEndsOnTheErrorSplash()
    {
        // An install folder whose backend file is missing.
        QTemporaryDir install;
        const QString resources = install.path() + QStringLiteral("/data/resources");
        const QString real = QStringLiteral(VELTORA_BUILD_BIN_DIR "/data/resources");
        QVERIFY(QDir().mkpath(resources + QStringLiteral("/backend")));
        // These three are linked from the real build, while the backend folder made above stays
        // empty, so the start-up can only miss the backend's file.
        for (const char *entry : {"node", "agent", "postgres"})
            QVERIFY(QFile::link(real + QLatin1Char('/') + QLatin1String(entry), resources + QLatin1Char('/') + QLatin1String(entry)));

        Run run({QStringLiteral("--install-dir"), install.path()});
        QVERIFY(run.process.waitForStarted());
        QVERIFY2(run.waitForLog(QStringLiteral("Start-up failed"), 30000), qPrintable(run.log()));
        QVERIFY(run.log().contains(QStringLiteral("backend/index.cjs")));
        ::kill(pid_t(run.process.processId()), SIGTERM);
        QVERIFY(run.process.waitForFinished(30000));
        // Even after a failed start-up, ending the program from its error splash is an orderly
        // exit.
        QCOMPARE(run.process.exitCode(), 0);
    }
};

// The test itself needs just an event loop, for QProcess and qWait(); the windows belong to the
// child process.
QTEST_GUILESS_MAIN(EndToEndStartup)
#include "e2e_startup.moc"
