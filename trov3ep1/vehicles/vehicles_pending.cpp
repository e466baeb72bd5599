#include "Vehicle.h"

CQTargetable* ObserverVehicle() { return nullptr; }
void InOutRouteFree(CQInOutRoute*) {}
