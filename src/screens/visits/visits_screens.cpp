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
    // The patient profile opens a visit from its history in the workspace; the register opens the
    // queue's new-visit dialog with its patient chosen.
    VisitLinks links = visitLinks();
    links.workspace = [](DesktopApi *api, const QString &visitId, const QString &role,
                         std::function<void()> onBack) -> QWidget * {
        return new VisitWorkspace(api, visitId, role, std::move(onBack));
    };
    links.newVisit = [](VisitLinks::NewVisit request) -> QCoro::Task<bool> {
        return VisitsScreen::newVisitDialog(request.screen, {.departments = std::move(request.departments),
                                                              .patient = std::move(request.patient),
                                                              .sites = std::move(request.sites)});
    };
    setVisitLinks(std::move(links));
}
