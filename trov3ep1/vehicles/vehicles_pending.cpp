#include "Vehicle.h"

bool VehicleExcludedFromObjectives(CQVehicle*) { return false; }

// Placeholders until the vehicle types and kill counts are built: no chassis, no count.
int VehicleChassisId(CQVehicle*) { return -1; }
int32_t* VehicleKillCount(CQVehicle*) { return nullptr; }
void VehicleTakeCamera(CQTargetable*) {}

// Placeholders until the ground vehicles answer a Trov's shove: no impact, no push.
bool BasicVehicleTakeImpact(CQBasicVehicle*, const QVec3&, float) { return false; }
float BasicVehiclePushFactor(CQBasicVehicle*) { return 0.0f; }
