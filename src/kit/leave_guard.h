// What would be lost if the user left now: unsaved input a screen reports, and writes still on
// their way. The shell asks before it closes the window, signs out or leaves a visit:
//
//     LeaveGuard::watch(this, [this] { return triageTyped() ? QStringList{"Triage"} : QStringList(); });
//     ...
//     if (!co_await LeaveGuard::confirm(home, page))
//         co_return; // the user stays
//
// A watch lives as long as its screen; a hidden screen (another tab) still counts.
#pragma once

#include <QCoroTask>
#include <QStringList>

#include <functional>

class QWidget;
class WebKit;

namespace LeaveGuard {
// The screen reports its unsaved forms by name ("Triage"); none when nothing would be lost.
void watch(QWidget *screen, std::function<QStringList()> unsaved);
// Every unsaved form under `root` (itself included), in the order the screens were made.
QStringList unsavedUnder(QWidget *root);
// Writes under a busy guard that have not been answered yet, in the whole program.
int writesInFlight();
// Whether to leave `root`. A write still on its way is waited for first (with a note on `kit`'s
// window), up to `writeWait`; one that outlasts it is reported and the user chooses. Unsaved
// forms are named in a dialog and the user chooses between staying and `leaveLabel`. True at once
// when nothing would be lost.
QCoro::Task<bool> confirm(WebKit *kit, QWidget *root, QString leaveLabel, int writeWaitMs = 130000);
} // namespace LeaveGuard
