#include "Vehicle.h"

CQTargetable* ObserverVehicle() { return nullptr; }
void InOutRouteFree(CQInOutRoute*) {}

CQBrainWeapons* BasicBrainWeapons(CQBasicVehicleController*) { return nullptr; }
