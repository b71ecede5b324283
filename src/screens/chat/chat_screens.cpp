// The staff communication area: the telemedicine page and the incoming-call watcher on the home
// screen. The chat panel has no page of its own: the staff screen opens it.
#include "screens/chat/incoming_call_watcher.h"
#include "screens/chat/telemed_screen.h"
#include "shell/home_hooks.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

void registerChatScreens()
{
    // No title or gate of its own: the navigation row's ("Telemedicine", behind telemedEnabled).
    Navigation::registerScreen(QStringLiteral("telemedicine"), [](const HomeContext &c) -> QWidget * {
        return new TelemedScreen(c.api, c.role.value_or(QString()));
    });
    HomeHooks::registerIncomingCallWatcher([](std::function<HomeContext()> context, DesktopApi *api) -> QObject * {
        auto *watcher = new IncomingCallWatcher(std::move(context), api);
        watcher->start();
        return watcher;
    });
}
