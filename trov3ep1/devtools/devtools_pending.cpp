#include "DevTools.h"

CQVehicle* VehiclePickDialogRun() { return nullptr; }

void DevConsoleTextSetup() {}
void DevConsoleDraw(float) {}
