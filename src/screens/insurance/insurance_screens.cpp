// The payer desk's pages in the navigation table, and the accounts panel of the finance screen's
// Group Accounts tab.
#include "screens/finance/finance_screen.h"
#include "screens/insurance/custom_fees_screen.h"
#include "screens/insurance/finance_accounts.h"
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
    setAccountsPanelLink({
        .make = [](DesktopApi *api, const QString &role, const std::optional<QString> &siteId) -> QWidget * {
            return new AccountsPanel(api, role, siteId);
        },
        .setSiteId = [](QWidget *panel, const std::optional<QString> &siteId) {
            if (auto *accounts = qobject_cast<AccountsPanel *>(panel))
                accounts->setSiteId(siteId);
        },
    });
}
