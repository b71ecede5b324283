// The theatre area's pages in the navigation table.
#include "screens/theatre/home_visits_screen.h"
#include "screens/theatre/mortuary_screen.h"
#include "screens/theatre/physio_screen.h"
#include "screens/theatre/specialty_screen.h"
#include "screens/theatre/theatre_screen.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

// Adds five page factories to the navigation table, each under its own string key and each
// building a new screen from the HomeContext it is handed.
void registerTheatreScreens()
{
    using Navigation::registerScreen;
    // A context without a role passes an empty string, so the screen takes a plain QString either
    // way; the specialty page does the same.
    registerScreen(QStringLiteral("theatre"), [](const HomeContext &c) -> QWidget * { return new TheatreScreen(c.api, c.role.value_or(QString()), c.siteId); });
    registerScreen(QStringLiteral("physio"), [](const HomeContext &c) -> QWidget * { return new PhysioScreen(c.api); });
    registerScreen(QStringLiteral("mortuary"), [](const HomeContext &c) -> QWidget * { return new MortuaryScreen(c.api); });
    registerScreen(QStringLiteral("specialty"), [](const HomeContext &c) -> QWidget * { return new SpecialtyScreen(c.api, c.role.value_or(QString()), c.siteId); });
    registerScreen(QStringLiteral("home-visits"), [](const HomeContext &c) -> QWidget * { return new HomeVisitsScreen(c.api); });
}
