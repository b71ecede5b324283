#include "shell/screen_areas.h"

namespace Navigation {

void registerAreaScreens()
{
    registerHomeScreens();
    registerPatientsScreens();
}

} // namespace Navigation
