// Each screens area registers its pages with the navigation table from one function. The shell
// calls them all, once, when the table is first read: no static initialisers, so nothing depends on
// the order the library's files are linked or initialised in.
#pragma once

void registerHomeScreens();
void registerBillingScreens();
void registerLabScreens();
void registerPharmacyScreens();
void registerPatientsScreens();
void registerFrontDeskScreens();
void registerVisitsScreens();
void registerFinanceScreens();
void registerInpatientScreens();
void registerTheatreScreens();
void registerOrgsetupScreens();
void registerInsuranceScreens();
void registerReportsScreens();
void registerAccountsScreens();
void registerStaffScreens();
void registerInstallCareScreens();
void registerNetworkScreens();
void registerAuditScreens();
void registerWorkflowsScreens();
void registerChatScreens();
void registerCdsScreens();
void registerPlatformScreens();

namespace Navigation {
// Calls every area's registration function; later calls do nothing.
void registerAreaScreens();
} // namespace Navigation
