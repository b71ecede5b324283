// The two steps before a supervised change of an invoice (a line void or reduction, a refund): the
// step dialog that collects the reason, and a supervisor's one-time verification. The invoice
// workspace and a visit's billing panel both run them, each over its own screen.
#pragma once

#include "kit/web_kit.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace Billing {

// The step dialog: true only when "Next: supervisor approval" was pressed. The body is built once;
// `proceed` is asked again whenever it calls its redraw. `context` is the screen that owns `kit`.
QCoro::Task<bool> confirmStep(WebKit &kit, QObject *context, QString title, WebKit::BodyBuilder body,
                              std::function<bool()> proceed);

// The change a supervisor is asked to approve. The backend gives a token good for this change
// alone, spent by this user: `action` is VOID_LINE or REDUCE_LINE (of the line `subjectId`) or
// REFUND (of the invoice `subjectId`, by `amount`, the text the refund sends).
struct SupervisedChange
{
    QString action;
    QString subjectId;
    std::optional<QString> amount;
};

// A supervisor's one-time verification token for `change`; none when the dialog was left without
// one, or with "Cancel" after one was obtained (the change is abandoned).
QCoro::Task<std::optional<QString>> supervisorToken(WebKit &kit, QObject *context, SupervisedChange change);

} // namespace Billing
