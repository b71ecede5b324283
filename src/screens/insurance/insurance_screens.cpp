// The payer desk's pages in the navigation table.
#include "screens/insurance/schemes_screen.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

void registerInsuranceScreens()
{
    using Navigation::registerScreen;
    // Titles and gates are the navigation rows'.
    registerScreen(QStringLiteral("schemes"), [](const HomeContext &c) -> QWidget * { return new SchemesScreen(c.api); });
}
