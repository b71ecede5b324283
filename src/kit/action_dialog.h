// A dialog that stays open while its action runs. Pressing an action button holds every button
// (and Escape, Ctrl+W and the window's close) until the action ends; an action that answers true
// closes the dialog, one that answers false (a refusal, an answer that did not arrive) leaves it
// open with everything as typed, redrawn so a message the action set shows. The writes an action
// sends through WebKit::run carry the dialog's request keys: a press after an answer that did not
// arrive sends the same keys again, so the backend writes once.
//
// WebKit::dialog closes first and opens again after a failure; this one is for forms whose
// failure the user reads in the form itself (a notice, a button that follows it).
#pragma once

#include "kit/web_kit.h"

#include <QList>
#include <QString>

#include <functional>

struct HeldAction
{
    enum class Look
    {
        Outlined,
        Primary,
        Danger,
    };
    QString label;
    Look look = Look::Primary;
    // Asked again at every redraw; none: always enabled.
    std::function<bool()> enabled;
    // The action; true when it is done and the dialog may close. Called while the dialog's keys
    // are current: start the write before the first await of its own. It must not throw what it
    // wants the user to read (run() never does); a failure it lets through closes the dialog and
    // reaches the caller of actionDialog.
    std::function<QCoro::Task<bool>()> run;
};

// The body builder: `redraw` builds the body again, `close` closes the dialog (a button of the
// body that leads elsewhere). Either may be called from a signal inside the body.
using HeldBody = std::function<QWidget *(std::function<void()> redraw, std::function<void()> close)>;

struct ActionDialogOptions
{
    int width = 440;
    std::optional<QColor> titleColor;
    // The button that closes without acting ("Back" where "Cancel" would read as the action).
    QString cancelLabel = QStringLiteral("Cancel");
};

// Modal over the kit's screen, with "Cancel" first and then the actions left to right (the last
// is the default). Completes when the dialog has closed: true when an action closed it, false for
// "Cancel", Escape, the body's `close` or the screen going (then ScreenClosed, as guarded awaits).
QCoro::Task<bool> actionDialog(WebKit &kit, QString title, HeldBody body, QList<HeldAction> actions,
                               ActionDialogOptions options = {});

// How a write that words its own messages ended.
struct QuietOutcome
{
    bool done = false;               // written (also when an answer that did not arrive was found saved)
    std::optional<QString> refusal;  // the failure's text when the backend refused it or it failed
};
// WebKit::run for a form that tells its own success and refusal: the same request keys and, after
// an answer that did not arrive, the same check and the same toast telling what it found; neither
// a success nor a refusal is toasted. When the screen is gone by the end, the outcome is told as
// run() tells it (check.what + " was saved.", the unclear outcome, or the refusal) and ScreenClosed
// follows.
QCoro::Task<QuietOutcome> runQuietly(WebKit &kit, Action action, WriteCheck check);
