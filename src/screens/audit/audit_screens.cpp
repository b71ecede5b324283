// The audit area's pages in the navigation table.
#include "screens/audit/audit_screen.h"
#include "screens/audit/incidents_screen.h"
#include "screens/audit/review_screen.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

// Enters this area's three pages in the navigation table, each under its key with a factory that
// builds a new parentless screen from the context's backend handle whenever the factory is called.
void registerAuditScreens()
{
    Navigation::registerScreen(QStringLiteral("audit-logs"), [](const HomeContext &c) -> QWidget * { return new AuditScreen(c.api); });
    Navigation::registerScreen(QStringLiteral("incidents"),
                               [](const HomeContext &c) -> QWidget * { return new IncidentsAdminScreen(c.api); });
    Navigation::registerScreen(QStringLiteral("record-review"), [](const HomeContext &c) -> QWidget * { return new ReviewScreen(c.api); });
}
