// The organisation set-up pages in the navigation table.
#include "screens/orgsetup/config_builder_screen.h"
#include "screens/orgsetup/departments_screen.h"
#include "screens/orgsetup/practice_screen.h"
#include "screens/orgsetup/providers_screen.h"
#include "screens/orgsetup/services_screen.h"
#include "screens/orgsetup/sites_screen.h"
#include "screens/orgsetup/templates_screen.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

// Registers a function for each page under its navigation id. Nothing is built here: a page comes
// into being when its function is called, with the api taken from the context given then.
void registerOrgsetupScreens()
{
    using Navigation::registerScreen;
    // The administrators' landing page; its header button adds a clinic on the page shown.
    registerScreen(Navigation::Id::Sites, [](const HomeContext &c) -> QWidget * { return new SitesScreen(c.api); },
                   {Navigation::HeaderButton{
                       .label = QStringLiteral("Add Satellite"),
                       .onPressed = [](QWidget *page) {
                           // The button receives its page as a plain QWidget. If it is not a
                           // SitesScreen the cast gives null and the press does nothing.
                           if (auto *sites = qobject_cast<SitesScreen *>(page))
                               spawn(sites, sites->addSatellite());
                       },
                       .icon = Icon::Plus,
                   }});
    // The ids from here on are plain text, so one spelled differently from its row in the
    // navigation table still compiles. Change both together.
    registerScreen(QStringLiteral("departments"), [](const HomeContext &c) -> QWidget * { return new DepartmentsScreen(c.api); });
    registerScreen(QStringLiteral("providers"), [](const HomeContext &c) -> QWidget * { return new ProvidersScreen(c.api); });
    // Two rows open the same builder, each on its first tab.
    registerScreen(QStringLiteral("config-builder"), [](const HomeContext &c) -> QWidget * { return new ConfigBuilderScreen(c.api, 0); });
    registerScreen(QStringLiteral("config-builder-37"), [](const HomeContext &c) -> QWidget * { return new ConfigBuilderScreen(c.api, 0); });
    registerScreen(QStringLiteral("templates"), [](const HomeContext &c) -> QWidget * { return new TemplatesScreen(c.api); });
    registerScreen(QStringLiteral("practice"), [](const HomeContext &c) -> QWidget * { return new PracticeScreen(c.api); });
    registerScreen(QStringLiteral("services"), [](const HomeContext &c) -> QWidget * { return new ServicesScreen(c.api); });
}
