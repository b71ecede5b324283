/*
 * Runs the areas' registration functions one after another, which gives the navigation rows the
 * factories that build their pages; a new area needs a call here as well as a declaration, or its
 * rows stay unlisted.
 */
#include "shell/screen_areas.h"

namespace Navigation {

void registerAreaScreens()
{
    registerHomeScreens();
    registerBillingScreens();
    registerLabScreens();
    registerPharmacyScreens();
    registerPatientsScreens();
    registerFrontDeskScreens();
    registerVisitsScreens();
    registerFinanceScreens();
    registerInpatientScreens();
    registerTheatreScreens();
    registerOrgsetupScreens();
    registerInsuranceScreens();
    registerReportsScreens();
    registerAccountsScreens();
    registerStaffScreens();
    registerInstallCareScreens();
    registerNetworkScreens();
    registerAuditScreens();
    registerWorkflowsScreens();
    registerChatScreens();
    registerCdsScreens();
    registerPlatformScreens();
}

} // namespace Navigation
