#include "Vehicle.h"

CQTargetable* ObserverVehicle() { return nullptr; }
void InOutRouteFree(CQInOutRoute*) {}
int VehicleUpdateCounter() { return 0; }
int VehicleActiveCount() { return 0; }
