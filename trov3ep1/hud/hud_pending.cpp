#include "Hud.h"
#include "HudRoot.h"

void HudMessagePrintText(float, const char*) {}
