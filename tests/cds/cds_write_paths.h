// One write of the decision-support screens pressed through a fault on its way: sent once under
// one request key, the user told what happened, and, where the write was not surely done, pressed
// again: the very same request, under the first key after an answer that did not arrive (so the
// backend cannot do it twice) and under a new one after a refusal.
#pragma once

#include "support/kit_screen.h"
#include "support/write_faults.h"

#include <functional>

namespace cdstest {

// What the kit tells after an unclear answer when the write has no check of its own and the
// screen's list was reloaded.
inline const QString kListReloaded = QStringLiteral("The answer did not arrive. The list has been reloaded: check it before trying again.");

// The faults of a write with a check, each with what the read after it finds: the write saved
// or not (addWriteFaultRowsWithSavedTimeout's rows, for tables that add a column of their own).
struct FaultRow
{
    const char *name;
    WriteFault fault;
    bool savedOnReload;
};
inline const FaultRow kFaultRows[] = {
    {"500", WriteFault::ServerError, false},
    {"close after read, resend accepted", WriteFault::DropThenAnswer, true},
    {"cut body, saved", WriteFault::CutBody, true},
    {"no reply in time, not saved", WriteFault::NoReply, false},
    {"2xx not JSON, saved", WriteFault::NotJson, true},
    {"no reply in time, saved", WriteFault::NoReply, true},
};

struct WritePath
{
    FakeBackend *backend = nullptr;
    QString method;
    QString path;
    json::value saved;                  // the reply of a write that was done
    std::function<void()> press;        // presses the write as a user does (again: the same button)
    std::function<QString()> told;      // what the user was told last
    QString success;                    // the path's own success text
};

// `afterUnclear`: what the user is told after an unclear answer; `doneAfterUnclear`: whether the
// check after it found the write done (the next press is then a new action, not tried here).
inline void pressThroughFault(const WritePath &w, WriteFault fault, const QString &afterUnclear, bool doneAfterUnclear)
{
    w.press();
    checkSentOnce(*w.backend, w.method, w.path, fault);
    const QString expected = fault == WriteFault::ServerError ? QStringLiteral("Error: ") + QString::fromLatin1(kServerErrorMessage)
                             : uncertain(fault)               ? afterUnclear
                                                              : w.success;
    QTRY_COMPARE_WITH_TIMEOUT(w.told(), expected, 15000);
    if (fault == WriteFault::DropThenAnswer || (uncertain(fault) && doneAfterUnclear))
        return;
    w.backend->reply(w.method, w.path, 200, w.saved);
    w.press();
    QTRY_COMPARE_WITH_TIMEOUT(w.backend->requestsTo(w.method, w.path).size(), 2, 10000);
    const auto both = w.backend->requestsTo(w.method, w.path);
    QCOMPARE(both.at(1).body, both.at(0).body);
    QCOMPARE(keysOf(both).at(1) == keysOf(both).at(0), uncertain(fault));
    QTRY_COMPARE_WITH_TIMEOUT(w.told(), w.success, 10000);
}

} // namespace cdstest
