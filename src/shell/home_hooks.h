// What later areas add to the home screen besides pages: the synchronisation strip under the
// header, the update prompt on open, the answer to the agent's install request and the
// incoming-call watcher. Each area registers its part from its registration function (see
// screen_areas.h), as it registers its pages:
//
//     void registerInstallCareScreens()
//     {
//         HomeHooks::registerSyncStrip([](const json::object &sync, bool online, std::function<void()> onTap) {
//             return new SyncStatusBar(sync, online, std::move(onTap));
//         });
//     }
//
// Nothing registered: the home screen shows no strip, prompts for nothing, leaves the install
// request unanswered and watches for no calls. Registering again replaces; an empty function
// removes the registration.
#pragma once

#include "core/json.h"
#include "shell/home_context.h"

#include <functional>

class AgentClient;
class DesktopApi;
class QObject;
class QWidget;

namespace HomeHooks {

// Builds the strip from the `sync` object of the last status reply (an empty object when it has
// none) and whether its `online` is true; `onTap` opens the synchronisation page. Built again
// after every status read; the old strip is dropped.
using SyncStrip = std::function<QWidget *(const json::object &sync, bool online, std::function<void()> onTap)>;
void registerSyncStrip(SyncStrip build);
const SyncStrip &syncStrip();

// Called once, after the home screen's first frame, while it is still shown, with the home
// screen as the place for dialogs; not awaited.
using UpdatePrompt = std::function<void(QWidget *place, AgentClient *agent)>;
void registerUpdatePrompt(UpdatePrompt prompt);
const UpdatePrompt &updatePrompt();

// Called on every agent event "update-install-request" while the home screen is shown.
using InstallRequestHandler = std::function<void(QWidget *place, AgentClient *agent)>;
void registerInstallRequestHandler(InstallRequestHandler handler);
const InstallRequestHandler &installRequestHandler();

// Builds the one incoming-call watcher of the signed-in user, given a getter of the home screen's
// current context and its client. The home screen owns what it returns (as a child) from its
// start to its end, so the watcher's timers stop with it.
using CallWatcher = std::function<QObject *(std::function<HomeContext()> context, DesktopApi *api)>;
void registerIncomingCallWatcher(CallWatcher build);
const CallWatcher &incomingCallWatcher();

} // namespace HomeHooks
