#include "Hud.h"
#include "HudRoot.h"

void HudResetLayout(CQVehicle*) {}
void HudAddFuzz(CQVehicle*, float, int, float) {}
bool HudStateBit4(CQVehicle*) { return false; }
