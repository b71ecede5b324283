// The pharmacy pages in the navigation table.
#include "screens/pharmacy/pharmacy_screen.h"
#include "screens/pharmacy/stock_screen.h"
#include "shell/home_context.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

// Ties the page keys "pharmacy" and "stock" to factories that build a fresh screen from the
// HomeContext they are given; the pharmacy page also receives the role.
void registerPharmacyScreens()
{
    using Navigation::registerScreen;
    registerScreen(QStringLiteral("pharmacy"), [](const HomeContext &c) -> QWidget * { return new PharmacyScreen(c.api, c.role); });
    registerScreen(QStringLiteral("stock"), [](const HomeContext &c) -> QWidget * { return new StockScreen(c.api); });
}
