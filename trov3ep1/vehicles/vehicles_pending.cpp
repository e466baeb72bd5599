#include "Vehicle.h"

bool VehicleExcludedFromObjectives(CQVehicle*) { return false; }

void VehicleTakeCamera(CQTargetable*) {}

// Placeholders until the ground vehicles answer a Trov's shove: no impact, no push.
bool BasicVehicleTakeImpact(CQBasicVehicle*, const QVec3&, float) { return false; }
float BasicVehiclePushFactor(CQBasicVehicle*) { return 0.0f; }
