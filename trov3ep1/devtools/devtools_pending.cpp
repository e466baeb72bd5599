#include "DevTools.h"

CQVehicle* VehiclePickDialogRun() { return nullptr; }
