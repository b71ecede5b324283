// One busy guard per record of a list: the buttons of each card (an approval's "Approve" and
// "Reject", a rule's switch) are held while that record's write runs, and the others stay free.
//
//     m_deciding.of(id)->add(approveButton);
//     ...
//     const std::shared_ptr<BusyGuard> guard = m_deciding.of(id);
//     co_await guarded(this, runHeld(*guard, ...));
//
// A guard is made on first use and kept for the record's id, so a redraw that makes the card's
// buttons again adds them to the guard that is still held. It is handed out shared: a write on its
// way keeps its guard even if the holder is cleared meanwhile.
#pragma once

#include "kit/busy_guard.h"

#include <QHash>
#include <QString>

#include <memory>

class BusyGuards
{
public:
    std::shared_ptr<BusyGuard> of(const QString &id)
    {
        std::shared_ptr<BusyGuard> &slot = m_guards[id];
        if (!slot)
            slot = std::make_shared<BusyGuard>();
        return slot;
    }
    // Whether the record's write runs now, without making a guard for it (a painted card asks).
    bool isBusy(const QString &id) const
    {
        const auto it = m_guards.constFind(id);
        return it != m_guards.constEnd() && (*it)->isBusy();
    }

private:
    QHash<QString, std::shared_ptr<BusyGuard>> m_guards;
};
