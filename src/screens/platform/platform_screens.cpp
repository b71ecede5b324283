// The platform console's pages in the navigation table: one page per console section, built
// afresh for each, and the cache and maintenance page.
#include "screens/platform/cache_reset_screen.h"
#include "screens/platform/platform_screen.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

void registerPlatformScreens()
{
    for (const int section : {101, 102, 103, 104, 105, 107, 108, 109, 110, 111, 112}) {
        Navigation::registerScreen(QStringLiteral("plat%1").arg(section), [section](const HomeContext &c) -> QWidget * {
            return new PlatformScreen(c.api, section, c.role.value_or(QString()));
        });
    }
    // Item 42 is the monitoring page for everyone else: this row is registered by its name.
    Navigation::registerScreen(QStringLiteral("cache-reset"), [](const HomeContext &c) -> QWidget * { return new CacheResetScreen(c.api); });
}
