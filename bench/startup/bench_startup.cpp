// Start-up benchmark: runs the program several times on a fresh data folder and prints the median
// time from process start to the first painted window, to the service's ready event and to the
// start-up decision, and the program's peak resident memory; beside it the same figures for a bare
// Qt window of the same size (bench_bare_window), and the ratio of the two first paints. A second
// yardstick, the bare window drawing one line of text, shows what of the difference is the font
// database that any window with words loads before its first paint.
//   scripts/session --ephemeral -- build-release/bin/bench_startup [runs]
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {

struct Sample
{
    double painted = -1, ready = -1, decided = -1, peakMiB = -1;
};

std::optional<QDateTime> stamp(const QString &log, const QString &event)
{
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        if (line.mid(25).startsWith(event))
            return QDateTime::fromString(line.left(24), Qt::ISODateWithMs);
    }
    return std::nullopt;
}

double peakMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

double median(std::vector<double> values)
{
    values.erase(std::remove(values.begin(), values.end(), -1.0), values.end());
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Bare
{
    double painted = -1, peakMiB = -1;
};

// One run of the bare window: from process start to its first paint.
Bare bareRun(bool text = false)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), env.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")));
    program.setProcessEnvironment(env);
    program.setStandardErrorFile(QProcess::nullDevice());
    const QDateTime started = QDateTime::currentDateTimeUtc();
    program.start(QStringLiteral(VELTORA_BUILD_BIN_DIR "/bench_bare_window"),
                  text ? QStringList{QStringLiteral("--text")} : QStringList{});
    Bare bare;
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        return bare;
    }
    // "painted <ISO time> peak <MiB>"
    const QList<QByteArray> words = program.readAllStandardOutput().trimmed().split(' ');
    if (words.size() == 4) {
        const QDateTime at = QDateTime::fromString(QString::fromLatin1(words[1]), Qt::ISODateWithMs);
        bare.painted = double(started.msecsTo(at));
        bare.peakMiB = words[3].toDouble();
    }
    return bare;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::vector<double> painted, ready, decided, peak;
    std::vector<double> barePainted, barePeak, textPainted;
    for (int i = 0; i < runs; ++i) {
        // The bare window runs just before each run of the program, so a busy moment of a shared
        // machine weighs on both sides of the ratio alike.
        const Bare bare = bareRun();
        barePainted.push_back(bare.painted);
        barePeak.push_back(bare.peakMiB);
        const Bare withText = bareRun(true);
        textPainted.push_back(withText.painted);

        QTemporaryDir home;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), env.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")));
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        program.setProcessEnvironment(env);
        program.setStandardErrorFile(QProcess::nullDevice());
        const QDateTime started = QDateTime::currentDateTimeUtc();
        program.start(QStringLiteral(VELTORA_BUILD_BIN_DIR "/veltora_desktop"));
        program.waitForStarted();
        const QString logPath = home.path() + QStringLiteral("/VeltoraZezazo/logs/startup.log");
        QElapsedTimer waited;
        waited.start();
        Sample s;
        QString log;
        while (waited.elapsed() < 60000) {
            QFile file(logPath);
            if (file.open(QIODevice::ReadOnly))
                log = QString::fromUtf8(file.readAll());
            if (log.contains(QStringLiteral("Start-up decided")) || log.contains(QStringLiteral("Start-up failed")))
                break;
            QThread::msleep(20);
        }
        QThread::msleep(200); // let the first paint land if the decision came first
        QFile file(logPath);
        if (file.open(QIODevice::ReadOnly))
            log = QString::fromUtf8(file.readAll());
        auto since = [&](const QString &event) {
            auto at = stamp(log, event);
            return at ? double(started.msecsTo(*at)) : -1.0;
        };
        s.painted = since(QStringLiteral("First window painted"));
        s.ready = since(QStringLiteral("Service ready"));
        s.decided = since(QStringLiteral("Start-up decided"));
        s.peakMiB = peakMiB(program.processId());
        ::kill(pid_t(program.processId()), SIGTERM);
        program.waitForFinished(60000);
        std::printf("run %d: painted %.0f ms, ready %.0f ms, decided %.0f ms, peak %.1f MiB; bare window painted %.0f ms, "
                    "with text %.0f ms\n",
                    i + 1, s.painted, s.ready, s.decided, s.peakMiB, bare.painted, withText.painted);
        painted.push_back(s.painted);
        ready.push_back(s.ready);
        decided.push_back(s.decided);
        peak.push_back(s.peakMiB);
    }
    std::printf("median over %d runs: first painted window %.0f ms, ready %.0f ms, status decision %.0f ms, "
                "peak memory %.1f MiB\n",
                runs, median(painted), median(ready), median(decided), median(peak));
    const double program = median(painted), bare = median(barePainted), text = median(textPainted);
    std::printf("bare Qt window: first paint %.0f ms, peak memory %.1f MiB; program/bare first paint %.2f\n", bare,
                median(barePeak), bare > 0 && program > 0 ? program / bare : -1.0);
    std::printf("bare Qt window with a line of text: first paint %.0f ms; program/bare-with-text first paint %.2f\n",
                text, text > 0 && program > 0 ? program / text : -1.0);
    return 0;
}
