// The visits area in the navigation table: the front desk's queue.
#include "screens/visits/visits_screen.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

void registerVisitsScreens()
{
    Navigation::registerScreen(QStringLiteral("visits"),
                               [](const HomeContext &c) -> QWidget * { return new VisitsScreen(c.api, c.role); });
}
