// The accounts panel, shown in the finance screen's Group Accounts tab: it has no page of its own
// in the navigation table, so its registration hands the finance screen the way to make it.
#include "screens/accounts/accounts_panel.h"
#include "screens/finance/finance_screen.h"
#include "shell/screen_areas.h"

void registerAccountsScreens()
{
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
