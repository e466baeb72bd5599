#include "Hud.h"

void HudDevLineSet(int, const char*) {}
void HudMessagePrintPlain(const char*, ...) {}

bool HudPresent(CQVehicle*) { return false; }
bool HudZoomLocked(CQVehicle*) { return false; }
bool HudZoomShown(CQVehicle*) { return false; }
void HudZoomShow(CQVehicle*, bool) {}
void HudRefreshWeaponDisplay(CQVehicle*) {}

CQHud* HudCreateForType(CQTrovData*) { return nullptr; }
void HudDestroy(CQHud*) {}
void HudMessagePrintText(float, const char*) {}
void HudObjectivesBuild() {}
gwNode* HudReticleAimNode() { return nullptr; }
bool HudWeaponsHasWeaponNode(int) { return false; }
void HudAddFuzz(CQVehicle*, float, int, float) {}
bool HudStateBit4(CQVehicle*) { return false; }
