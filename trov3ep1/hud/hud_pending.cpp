#include "Hud.h"

void HudDevLineSet(int, const char*) {}
void HudMessagePrintPlain(const char*, ...) {}

bool HudPresent(CQVehicle*) { return false; }
bool HudZoomLocked(CQVehicle*) { return false; }
bool HudZoomShown(CQVehicle*) { return false; }
void HudZoomShow(CQVehicle*, bool) {}
void HudResetLayout(CQVehicle*) {}
