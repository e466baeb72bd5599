#include "Hud.h"
#include "HudRoot.h"

CQHud* HudCreateForType(CQTrovData*) { return nullptr; }
void HudDestroy(CQHud*) {}
void HudMessagePrintText(float, const char*) {}
void HudResetLayout(CQVehicle*) {}
