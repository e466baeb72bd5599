#include "Hud.h"
#include "HudRoot.h"

void HudMessagePrintText(float, const char*) {}
void HudResetLayout(CQVehicle*) {}
void HudAddFuzz(CQVehicle*, float, int, float) {}
bool HudStateBit4(CQVehicle*) { return false; }
