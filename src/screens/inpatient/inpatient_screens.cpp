// The inpatient pages in the navigation table.
#include "screens/inpatient/handover_screen.h"
#include "screens/inpatient/inpatient_screen.h"
#include "screens/inpatient/wards_screen.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

void registerInpatientScreens()
{
    using Navigation::registerScreen;
    registerScreen(QStringLiteral("inpatient"), [](const HomeContext &c) -> QWidget * {
        return new InpatientScreen(c.api, std::nullopt, c.role);
    });
    // Its key, title and gate are the navigation row's ("Wards & Beds", the inpatient grant).
    registerScreen(QStringLiteral("wards"), [](const HomeContext &c) -> QWidget * { return new WardsScreen(c.api, c.role); });
    // "Shift Handover": the row's own gate (the handover grant).
    registerScreen(QStringLiteral("handover"), [](const HomeContext &c) -> QWidget * { return new HandoverScreen(c.api); });
}
