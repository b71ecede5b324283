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
    registerOrgsetupScreens();
}

} // namespace Navigation
