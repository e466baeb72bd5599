#include "DevTools.h"

CQVehicle* VehiclePickDialogRun() { return nullptr; }
bool DevMenuInvincible() { return false; }
