// The payer desk's pages in the navigation table.
#include "screens/insurance/custom_fees_screen.h"
#include "screens/insurance/insurance_screen.h"
#include "screens/insurance/schemes_screen.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

void registerInsuranceScreens()
{
    using Navigation::registerScreen;
    // Titles and gates are the navigation rows'.
    registerScreen(QStringLiteral("schemes"), [](const HomeContext &c) -> QWidget * { return new SchemesScreen(c.api); });
    registerScreen(QStringLiteral("insurance"), [](const HomeContext &c) -> QWidget * { return new InsuranceScreen(c.api); });
    registerScreen(QStringLiteral("custom-fees"), [](const HomeContext &c) -> QWidget * { return new CustomFeesScreen(c.api, c.role); });
}
