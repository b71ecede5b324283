// The register and the timeline in the navigation table.
#include "screens/patients/patients_screen.h"
#include "screens/patients/timeline_screen.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

// Registers two screen factories under the keys "patients" and "timeline"; both are built with the
// home context's API, the first also with the role, or an empty string without one.
void registerPatientsScreens()
{
    using Navigation::registerScreen;
    registerScreen(QStringLiteral("patients"),
                   [](const HomeContext &c) -> QWidget * { return new PatientsScreen(c.api, c.role.value_or(QString())); });
    registerScreen(QStringLiteral("timeline"), [](const HomeContext &c) -> QWidget * { return new TimelineScreen(c.api); });
}
