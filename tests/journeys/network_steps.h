// The step the network journeys share: the network page's tab opened as its administrator opens
// it, the network switched on first where the organisation has it off.
#pragma once

#include "kit/small_controls.h"
#include "screens/network/healthcare_network_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QPushButton>
#include <QtTest>

namespace journey {

// The tab `label` of the network page, once the page shows it as a `View`; nullptr when the
// switch or the tab never answers.
template<typename View>
View *openNetworkTab(ZezazocareNetworkScreen *network, const QString &label, int wait = 20000)
{
    if (!QTest::qWaitFor([&] { return network->enabled().has_value(); }, wait))
        return nullptr;
    if (!*network->enabled()) {
        clickAsUser(shown<Switch>(network, QStringLiteral("networkSwitch")));
        if (!QTest::qWaitFor([&] { return network->enabled().value_or(false); }, wait))
            return nullptr;
    }
    QPushButton *tabButton = nullptr;
    if (!QTest::qWaitFor([&] { return (tabButton = buttonWithText(network, label)) != nullptr; }, wait))
        return nullptr;
    clickAsUser(tabButton);
    View *view = nullptr;
    (void)QTest::qWaitFor([&] { return (view = qobject_cast<View *>(network->currentView())) != nullptr; }, wait);
    return view;
}

} // namespace journey
