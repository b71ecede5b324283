#include "splash_screen.h"
