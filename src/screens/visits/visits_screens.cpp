// The visits area in the navigation table: the front desk's queue.
#include "screens/visits/visits_screen.h"
#include "screens/patients/visit_links.h"
#include "screens/visits/visit_workspace.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

void registerVisitsScreens()
{
    Navigation::registerScreen(QStringLiteral("visits"),
                               [](const HomeContext &c) -> QWidget * { return new VisitsScreen(c.api, c.role); });
    // The patient profile opens a visit from its history in the workspace. The register's
    // new-visit form is still the queue's own, so its link stays unset.
    VisitLinks links = visitLinks();
    links.workspace = [](DesktopApi *api, const QString &visitId, const QString &role,
                         std::function<void()> onBack) -> QWidget * {
        return new VisitWorkspace(api, visitId, role, std::move(onBack));
    };
    setVisitLinks(std::move(links));
}
