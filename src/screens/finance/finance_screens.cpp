// The finance office's pages in the navigation table.
#include "screens/finance/expenditures_screen.h"
#include "screens/finance/finance_screen.h"
#include "screens/finance/settlements_screen.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

// Registers three pages under their keys, each with a factory that makes a new widget from the
// context it is given. Where a page takes a role, a context without one gives it an empty string.
void registerFinanceScreens()
{
    using Navigation::registerScreen;
    registerScreen(QStringLiteral("finance"), [](const HomeContext &c) -> QWidget * {
        return new FinanceScreen(c.api, c.role.value_or(QString()));
    });
    registerScreen(QStringLiteral("expenditures"), [](const HomeContext &c) -> QWidget * { return new ExpendituresScreen(c.api); });
    registerScreen(QStringLiteral("settlements"), [](const HomeContext &c) -> QWidget * {
        return new SettlementsScreen(c.api, c.role.value_or(QString()));
    });
}
