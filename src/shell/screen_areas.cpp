#include "shell/screen_areas.h"

namespace Navigation {

void registerAreaScreens()
{
    registerHomeScreens();
    registerVisitsScreens();
}

} // namespace Navigation
