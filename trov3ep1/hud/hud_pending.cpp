#include "Hud.h"
#include "HudRoot.h"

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
void HudResetLayout(CQVehicle*) {}
void HudReticleShow(CQHud*, bool) {}
void HudWidgetsReadLayout(CQHud*) {}
void HudWidgetsUpdate(CQHud*, float) {}
void HudWidgetsDraw(CQHud*, float) {}
void HudWidgetsDrawTranslucent(CQHud*, float) {}
void HudWidgetsDrawFuzz(CQHud*) {}
void HudWidgetsShowPanels(CQHud*, bool) {}
void HudWidgetsToggleDamage(CQHud*, bool) {}
