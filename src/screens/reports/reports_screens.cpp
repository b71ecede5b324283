// The reports page in the navigation table.
#include "screens/reports/data_browser_screen.h"
#include "screens/reports/data_import_screen.h"
#include "screens/reports/reports_screen.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

// Registers three page keys with Navigation, each with a captureless factory that builds its
// screen from the HomeContext it is handed; the import screen gets an empty string for an absent
// role, while ReportsScreen receives the optional itself.
void registerReportsScreens()
{
    Navigation::registerScreen(QStringLiteral("reports"),
                               [](const HomeContext &c) -> QWidget * { return new ReportsScreen(c.api, c.role); });
    Navigation::registerScreen(QStringLiteral("data-browser"),
                               [](const HomeContext &c) -> QWidget * { return new DataBrowserScreen(c.api); });
    Navigation::registerScreen(QStringLiteral("data-import"), [](const HomeContext &c) -> QWidget * {
        return new DataImportScreen(c.api, c.role.value_or(QString()));
    });
}
