// The program's failure reporter for a test: what spawned work reports is logged here (in memory)
// and toasted on its screen as in the program. Restores the previous reporter at the end.
//
//     FailureLog failures;
//     spawn(&screen, work());
//     QTRY_COMPARE(failures.lines().size(), 1);
#pragma once

#include "kit/failure_reporter.h"

#include <QString>
#include <QStringList>

#include <memory>

class FailureLog
{
public:
    FailureLog() : m_lines(std::make_shared<QStringList>())
    {
        m_previous = setFailureReporter(kitFailureReporter([lines = m_lines](const QString &line) { lines->append(line); }));
    }
    ~FailureLog() { setFailureReporter(std::move(m_previous)); }
    FailureLog(const FailureLog &) = delete;
    FailureLog &operator=(const FailureLog &) = delete;

    QStringList lines() const { return *m_lines; }

private:
    std::shared_ptr<QStringList> m_lines;
    FailureReporter m_previous;
};
