#include "Vehicle.h"

CQTargetable* ObserverVehicle() { return nullptr; }
bool VehicleExcludedFromObjectives(CQVehicle*) { return false; }
int MfbCommanderCountAvailable() { return 0; }
int MfbCommanderMode() { return 0; }
void MfbCommanderDeploy(CQVehicle*) {}
void MfbCommanderNextStep() {}
bool MfbCommanderAccepts(CQVehicle*) { return false; }
void MfbCommanderPlayCue(int) {}

// Placeholders until the vehicle types and kill counts are built: no chassis, no count.
int VehicleChassisId(CQVehicle*) { return -1; }
int32_t* VehicleKillCount(CQVehicle*) { return nullptr; }
void VehicleTakeCamera(CQTargetable*) {}
int VehicleUpdateCounter() { return 0; }
int VehicleActiveCount() { return 0; }

// Placeholder until the field base is built.
CQBasicVehicle* CreateMobileFieldBase(CQController*, const char*) { return nullptr; }

// Placeholders until the ground vehicles answer a Trov's shove: no impact, no push.
bool BasicVehicleTakeImpact(CQBasicVehicle*, const QVec3&, float) { return false; }
float BasicVehiclePushFactor(CQBasicVehicle*) { return 0.0f; }
