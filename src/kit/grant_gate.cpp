/*
 * Turns a refusal into a disabled control and a false answer; when nothing is refused, the control
 * is left untouched.
 */
#include "kit/grant_gate.h"

#include "core/api/desktop_api.h"
#include "core/session.h"

#include <QVariant>
#include <QWidget>

bool gateByGrants(QWidget *control, const DesktopApi *api, const Needs &needs)
{
    // Without a client nothing is judged here.
    if (!api)
        return true;
    const std::optional<QString> why = refusal(Grants::of(api), roleFromToken(api->accessToken()), needs);
    if (!why)
        return true;
    if (control) {
        control->setEnabled(false);
        control->setToolTip(*why);
        control->setProperty("refusedBecause", *why);
    }
    return false;
}
