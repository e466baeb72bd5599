#include "Hud.h"
#include "HudRoot.h"

bool HudZoomLocked(CQVehicle*) { return false; }
bool HudZoomShown(CQVehicle*) { return false; }
void HudZoomShow(CQVehicle*, bool) {}
void HudRefreshWeaponDisplay(CQVehicle*) {}

void HudReticleShow(CQHud*, bool) {}
void HudWidgetsReadLayout(CQHud*) {}
void HudWidgetsUpdate(CQHud*, float) {}
void HudWidgetsDraw(CQHud*, float) {}
void HudWidgetsDrawTranslucent(CQHud*, float) {}
void HudWidgetsDrawFuzz(CQHud*) {}
void HudWidgetsShowPanels(CQHud*, bool) {}
void HudWidgetsToggleDamage(CQHud*, bool) {}
