// What the list benchmarks share: the record counts to try, medians, the clock that starts as a
// reply leaves the fake backend, and the program's resident memory.
//
//     bench_x [runs] [count ...]      runs: 5 by default; counts: 1,000, 10,000 and 50,000
#pragma once

#include "support/fake_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace listbench {

struct Args
{
    int runs = 5;
    std::vector<int> counts{1000, 10000, 50000};
};

inline Args args(int argc, char **argv, int defaultRuns = 5)
{
    Args a;
    a.runs = defaultRuns;
    if (argc > 1)
        a.runs = std::max(1, std::atoi(argv[1]));
    if (argc > 2) {
        a.counts.clear();
        for (int i = 2; i < argc; ++i)
            a.counts.push_back(std::max(1, std::atoi(argv[i])));
    }
    return a;
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// Starts `clock` each time the backend answers `path`: the time a screen then takes is the
// client's alone, the reply's reading and application included.
inline void startOnAnswer(FakeBackend &backend, const QString &path, QElapsedTimer &clock)
{
    backend.onAnswer = [&clock, path](const QString &answered) {
        if (answered == path)
            clock.start();
    };
}

// Starts `clock` each time the backend answers any of `paths` (a path ending in "*" stands for
// every path it begins): a screen that waits for several replies is timed from the last of them.
inline void startOnAnswers(FakeBackend &backend, std::initializer_list<QString> paths, QElapsedTimer &clock)
{
    backend.onAnswer = [&clock, watched = std::vector<QString>(paths)](const QString &answered) {
        for (const QString &path : watched)
            if (path.endsWith(QLatin1Char('*')) ? answered.startsWith(QStringView(path).chopped(1)) : answered == path) {
                clock.start();
                return;
            }
    };
}

// One printed figure: the record count, what was timed, the median in milliseconds.
inline void report(int count, const char *what, const std::vector<double> &times)
{
    std::printf("%6d records: %-58s %8.1f ms\n", count, what, median(times));
    std::fflush(stdout);
}

// Turns the event loop until `done`, at most `limitMs`; false when time ran out.
template<typename Done>
bool until(Done done, int limitMs = 60000)
{
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// One key typed into a search, its redraw and paint included, in ms.
inline double keystroke(QWidget *edit, int key)
{
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(edit, Qt::Key(key));
    QCoreApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e6;
}

// Resident memory in MiB, from /proc (0 where there is none).
inline double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

} // namespace listbench
