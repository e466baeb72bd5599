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

// Placeholder until the field base is built.
CQBasicVehicle* CreateMobileFieldBase(CQController*, const char*) { return nullptr; }
void MfbPlayStationFor(CQVehicle*, int) {}
