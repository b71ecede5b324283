/*
 * Decides whether the user may leave a screen while writes are pending or typed input is unsaved.
 * Screens register a callback that names their unsaved items, stored in a child object of the
 * screen, so the widget tree itself is the registry and no separate list is kept. Before leaving,
 * confirm() first waits for pending writes, then gathers the names under a root widget, and asks
 * the user at each stage that is not clear.
 */
#include "kit/leave_guard.h"

#include "core/async.h"
#include "kit/busy_guard.h"
#include "kit/look.h"
#include "kit/web_kit.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>

namespace LeaveGuard {

namespace {

const QString kWatchName = QStringLiteral("leaveGuardWatch");

class Watch : public QObject
{
public:
    Watch(QWidget *screen, std::function<QStringList()> unsaved) : QObject(screen), m_unsaved(std::move(unsaved))
    {
        setObjectName(kWatchName);
    }
    // An empty std::function would throw when called, so a missing callback counts as nothing
    // unsaved.
    QStringList unsaved() const { return m_unsaved ? m_unsaved() : QStringList(); }

private:
    std::function<QStringList()> m_unsaved;
};

QWidget *noteBody(const QString &text)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    QLabel *line = kitText(text, TextRole::Body);
    line->setObjectName(QStringLiteral("leaveNote"));
    line->setWordWrap(true);
    column->addWidget(line);
    return body;
}

} // namespace

// The screen owns the watch, which goes when the screen is destroyed. A second call adds another
// watch rather than replacing the first, and both are then asked.
void watch(QWidget *screen, std::function<QStringList()> unsaved)
{
    if (screen)
        new Watch(screen, std::move(unsaved));
}

QStringList unsavedUnder(QWidget *root)
{
    QStringList out;
    if (!root)
        return out;
    // The search is recursive and covers children of root, so a watch set on root itself is found
    // too.
    QList<QObject *> watches = root->findChildren<QObject *>(kWatchName);
    for (QObject *object : std::as_const(watches))
        if (auto *w = dynamic_cast<Watch *>(object))
            out << w->unsaved();
    // Two screens reporting the same name yield one entry, at its first position.
    out.removeDuplicates();
    return out;
}

int writesInFlight() { return BusyGuard::heldAnywhere(); }

QCoro::Task<bool> confirm(WebKit *kit, QWidget *root, QString leaveLabel, int writeWaitMs)
{
    QWidget *screen = kit->screen();
    if (!screen)
        co_return false;
    if (writesInFlight() > 0) {
        // Leaving now would drop the answer, and the user would not learn whether it was saved.
        kit->toast(QStringLiteral("Waiting for a change to be saved…"));
        QElapsedTimer waited;
        waited.start();
        // The count is polled every 100 ms, so the wait can overrun slightly: with writeWaitMs at
        // 250, the checks near 0, 100 and 200 ms pass and the loop ends near 300.
        while (writesInFlight() > 0 && waited.elapsed() < writeWaitMs) {
            auto pause = guarded(screen, QCoro::sleepFor(std::chrono::milliseconds(100)));
            co_await std::move(pause);
        }
        if (writesInFlight() > 0) {
            auto asked = guarded(screen, kit->ask(
                QStringLiteral("A change is still being saved"),
                [](auto) { return noteBody(QStringLiteral("A change has not been answered yet. If you leave now you will "
                                                          "not learn whether it was saved; check it when you are back.")); },
                leaveLabel, WebKit::DialogOptions{.destructive = true}));
            // Agreeing here does not yet allow leaving; the unsaved check below still runs and may
            // ask a second question.
            if (!co_await std::move(asked))
                co_return false;
        }
    }
    // Collected only after the wait, so the list reflects what is unsaved now, not when leaving
    // was requested.
    const QStringList unsaved = unsavedUnder(root);
    if (unsaved.isEmpty())
        co_return true;
    auto asked = guarded(screen, kit->ask(
        QStringLiteral("Leave without saving?"),
        [unsaved](auto) {
            return noteBody(QStringLiteral("Not saved yet: %1. What was typed will be lost.").arg(unsaved.join(QStringLiteral(", "))));
        },
        leaveLabel, WebKit::DialogOptions{.destructive = true}));
    co_return co_await std::move(asked);
}

} // namespace LeaveGuard
