// The billing pages in the navigation table.
#include "screens/billing/billing_screen.h"
#include "screens/billing/pesapal_screen.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

void registerBillingScreens()
{
    using Navigation::registerScreen;
    registerScreen(QStringLiteral("billing"), [](const HomeContext &c) -> QWidget * {
        return new BillingScreen(c.api, c.role.value_or(QString()));
    });
    // No title or gate of its own: the navigation row's ("Payment Gateway", the administration audience).
    registerScreen(QStringLiteral("payment-gateway"), [](const HomeContext &c) -> QWidget * { return new PesapalScreen(c.api); });
}
