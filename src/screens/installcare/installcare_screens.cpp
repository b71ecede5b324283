// Installation care's pages in the navigation table, and its parts of the home screen: the
// synchronisation strip, the update prompt after sign-in and the answer to the agent's request to
// install an update.
#include "core/async.h"
#include "screens/installcare/backup_screen.h"
#include "screens/installcare/mail_settings_screen.h"
#include "screens/installcare/sync_screen.h"
#include "screens/installcare/sync_status_bar.h"
#include "screens/installcare/update_prompt.h"
#include "screens/installcare/update_screen.h"
#include "shell/home_hooks.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

void registerInstallCareScreens()
{
    Navigation::registerScreen(QStringLiteral("mail-settings"),
                               [](const HomeContext &c) -> QWidget * { return new MailSettingsScreen(c.api); });
    Navigation::registerScreen(QStringLiteral("backup"), [](const HomeContext &c) -> QWidget * { return new BackupScreen(c.agent); });
    Navigation::registerScreen(QStringLiteral("sync"), [](const HomeContext &c) -> QWidget * { return new SyncScreen(c.api); });
    Navigation::registerScreen(QStringLiteral("updates"), [](const HomeContext &c) -> QWidget * { return new UpdateScreen(c.agent); });
    HomeHooks::registerSyncStrip([](const json::object &sync, bool online, std::function<void()> onTap) -> QWidget * {
        return new SyncStatusBar(sync, online, std::move(onTap));
    });
    HomeHooks::registerUpdatePrompt([](QWidget *place, AgentClient *agent) { spawn(place, promptForUpdateOnOpen(place, agent)); });
    HomeHooks::registerInstallRequestHandler([](QWidget *place, AgentClient *agent) { spawn(place, installUpdateAndExit(agent, place)); });
}
