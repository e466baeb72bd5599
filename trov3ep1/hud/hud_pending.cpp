#include "Hud.h"
#include "HudRoot.h"

