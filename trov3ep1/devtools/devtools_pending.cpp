#include "DevTools.h"

CQVehicle* VehiclePickDialogRun() { return nullptr; }
bool DevMenuInvincible() { return false; }

void DevConsoleTextSetup() {}
void DevConsoleDraw(float) {}
