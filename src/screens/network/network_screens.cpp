// The healthcare network page in the navigation table.
#include "screens/network/healthcare_network_screen.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

void registerNetworkScreens()
{
    Navigation::registerScreen(QStringLiteral("network"),
                               [](const HomeContext &c) -> QWidget * { return new ZezazocareNetworkScreen(c.api); });
}
