#include "Hud.h"
#include "HudRoot.h"

CQHud* HudCreateForType(CQTrovData*) { return nullptr; }
void HudDestroy(CQHud*) {}
void HudMessagePrintText(float, const char*) {}
void HudResetLayout(CQVehicle*) {}
void HudAddFuzz(CQVehicle*, float, int, float) {}
bool HudStateBit4(CQVehicle*) { return false; }
