// Actions the signed-in user may not take, shown as such: disabled, the tooltip saying why.
#pragma once

#include "core/grants.h"

class DesktopApi;
class QWidget;

// Shows `control` disabled, its tooltip saying why, when the grants of the session `api` carries
// (or the roles the work is kept to) refuse what it does, so no one fills a form the backend then
// turns down; answers whether it is allowed. Call it before a busy guard takes the control, so the
// guard gives it back as it was.
bool gateByGrants(QWidget *control, const DesktopApi *api, const Needs &needs);
