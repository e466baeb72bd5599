#include "Vehicle.h"

CQTargetable* ObserverVehicle() { return nullptr; }
void InOutRouteFree(CQInOutRoute*) {}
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

CQBrainWeapons* BasicBrainWeapons(CQBasicVehicleController*) { return nullptr; }
void RunCollisionPass() {}
void VehicleFrame(float) {}
CQVehicle* CreateAiVehicleFromRecord(QRdrNode*, CQAivRecord*) { return nullptr; }
