// The laboratory pages in the navigation table.
#include "screens/lab/critical_results_screen.h"
#include "screens/lab/lab_inventory_screen.h"
#include "screens/lab/lab_screen.h"
#include "screens/lab/radiology_screen.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

// Ties four page keys to factories that take a HomeContext. Each lambda captures nothing and
// builds its screen only when it runs, from that context's api and without a parent, so whoever
// runs the factory has to place the widget.
void registerLabScreens()
{
    using Navigation::registerScreen;
    registerScreen(QStringLiteral("lab-queue"), [](const HomeContext &c) -> QWidget * { return new LabScreen(c.api); });
    registerScreen(QStringLiteral("radiology"), [](const HomeContext &c) -> QWidget * { return new RadiologyScreen(c.api); });
    registerScreen(QStringLiteral("critical-results"), [](const HomeContext &c) -> QWidget * { return new CriticalResultsScreen(c.api); });
    registerScreen(QStringLiteral("lab-inventory"), [](const HomeContext &c) -> QWidget * { return new LabInventoryScreen(c.api); });
}
