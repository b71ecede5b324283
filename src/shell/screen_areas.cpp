#include "shell/screen_areas.h"

namespace Navigation {

void registerAreaScreens()
{
    registerHomeScreens();
    registerFrontDeskScreens();
}

} // namespace Navigation
