// The healthcare network page in the navigation table.
#include "screens/network/healthcare_network_screen.h"
#include "screens/network/hospital_verification.h"
#include "screens/network/my_agreements.h"
#include "screens/network/my_network_profile.h"
#include "screens/network/network_consent_tab.h"
#include "screens/network/network_continuity_tab.h"
#include "screens/network/network_hospitals_tab.h"
#include "screens/network/network_providers_tab.h"
#include "screens/network/network_referrals_tab.h"
#include "screens/network/network_responsibility_ai_tabs.h"
#include "screens/network/network_rules.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"
#include "screens/network/network_agreements_tabs.h"
#include "screens/network/service_directory_tab.h"
#include "screens/network/network_finance_rules.h"
#include "screens/network/network_finance_tab.h"
#include "screens/network/network_bookings_screen.h"
#include "screens/network/finance_claims_disputes.h"
#include "screens/network/finance_settlements.h"

// Fills two lookup tables at startup time: whole pages go to Navigation under a string key, and
// tabs inside the network page go to Network under a tab constant. What is stored is a factory
// lambda, so no widget is built here; construction waits until a factory is called with its
// context or api. The finance sub-views are added at the end through their own register functions,
// which are called directly.
void registerNetworkScreens()
{
    // The lambda captures nothing and takes the api from the context passed at call time, so
    // registration needs no live api. Each call returns a new widget with no parent given here, so
    // the caller has to parent it or delete it.
    Navigation::registerScreen(QStringLiteral("network"),
                               [](const HomeContext &c) -> QWidget * { return new ZezazocareNetworkScreen(c.api); });
    // The second parameter is left unnamed because this tab takes no focus, but it must stay in
    // the list so that the lambda matches the signature shared by the hosted tabs.
    Network::setHostedTab(Network::kConsentTab, [](DesktopApi *api, const std::optional<QString> &) -> QWidget * { return new ConsentTab(api); });
    // The optional focus string is forwarded here, and again for the providers tab; it may be
    // empty, so the tab has to cope with having no value.
    Network::setHostedTab(Network::kReferralsTab, [](DesktopApi *api, const std::optional<QString> &focus) -> QWidget * { return new ReferralsTab(api, focus); });
    Network::setHostedTab(Network::kResponsibilityTab, [](DesktopApi *api, const std::optional<QString> &) -> QWidget * { return new ResponsibilityTab(api); });
    Network::setHostedTab(Network::kAiTab, [](DesktopApi *api, const std::optional<QString> &) -> QWidget * { return new AiAdvisoryTab(api); });
    Network::setHostedTab(Network::kContinuityTab, [](DesktopApi *api, const std::optional<QString> &) -> QWidget * { return new ContinuityTab(api); });
    Network::setHostedTab(Network::kProvidersTab, [](DesktopApi *api, const std::optional<QString> &focus) -> QWidget * { return new ProvidersTab(api, focus); });
    Network::setHostedTab(Network::kAgreementsTab, [](DesktopApi *api, const std::optional<QString> &) -> QWidget * { return new AgreementsTab(api); });
    Network::setHostedTab(Network::kDirectoryTab, [](DesktopApi *api, const std::optional<QString> &) -> QWidget * { return new ServiceDirectoryTab(api); });

    // The hospital's own verification, behind the online gate.
    Navigation::registerScreen(QStringLiteral("hospital-verification"),
                               [](const HomeContext &c) -> QWidget * { return new HospitalVerificationScreen(c.api); });
    // The online pages of the organisation's representatives and of a network practitioner.
    Navigation::registerScreen(QStringLiteral("my-agreements"),
                               [](const HomeContext &c) -> QWidget * { return new MyAgreementsScreen(c.api); });
    Navigation::registerScreen(QStringLiteral("my-network-profile"),
                               [](const HomeContext &c) -> QWidget * { return new MyNetworkProfileScreen(c.api); });
    Network::setHostedTab(Network::kHospitalsTab, [](DesktopApi *api, const std::optional<QString> &) -> QWidget * { return new HospitalsTab(api); });

    // Network finance: the page's "Finance" tab.
    Network::setHostedTab(NetFinance::kFinanceTab, [](DesktopApi *api, const std::optional<QString> &) -> QWidget * { return new FinanceTab(api); });
    // Online bookings and service requests; "Open visit" leads to the visit queue (no visit id).
    Navigation::registerScreen(QStringLiteral("network-bookings"), [](const HomeContext &c) -> QWidget * {
        // Copies the callback out of the context, since the inner lambda can run long after this
        // factory returns and must not hold on to the reference c.
        const std::function<void(int)> open = c.open;
        return new NetworkBookingsScreen(c.api, c.role, [open] {
            // Calling an empty std::function throws std::bad_function_call, so without a callback
            // in the context the action does nothing.
            if (open)
                open(1);
        });
    });
    // The finance tab's settlements, claims, disputes and exceptions views.
    FinanceSettlements::registerView();
    // Runs immediately, like the call above, and is given no api because none is at hand during
    // registration.
    FinanceClaimsDisputes::registerViews();
}
