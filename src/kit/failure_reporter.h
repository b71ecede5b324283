// How the program reports the failure of work nobody awaited (spawn): a line in the log, and a
// toast "Something went wrong: …" on the window of the screen the work belonged to, while that
// screen is still shown.
#pragma once

#include "core/async.h"

#include <functional>

class QString;

// The reporter to give setFailureReporter; `log` writes one line to the program's log.
FailureReporter kitFailureReporter(std::function<void(const QString &line)> log);
