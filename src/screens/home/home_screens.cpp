// The home pages in the navigation table: dashboard, help, monitoring and profile.
#include "screens/home/dashboard_screen.h"
#include "screens/home/help_screen.h"
#include "screens/home/monitoring_screen.h"
#include "screens/home/profile_screen.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

// Enters four home pages in the navigation table, each as a text key with a function that builds
// the page. No page is built here: a function makes its screen from the HomeContext it is given,
// with no parent, so ownership passes to the caller.
void registerHomeScreens()
{
    using Navigation::registerScreen;
    registerScreen(QStringLiteral("dashboard"), [](const HomeContext &c) -> QWidget * { return new DashboardScreen(c); });
    registerScreen(QStringLiteral("help"), [](const HomeContext &c) -> QWidget * { return new HelpScreen(c); });
    registerScreen(QStringLiteral("monitoring"), [](const HomeContext &c) -> QWidget * { return new MonitoringScreen(c); });
    registerScreen(QStringLiteral("profile"), [](const HomeContext &c) -> QWidget * { return new ProfileScreen(c); });
}
