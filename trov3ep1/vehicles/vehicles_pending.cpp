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
void VehicleFrame(float) {}

// Placeholders until the basic ground vehicle and the field base are built.
void BasicVehiclePlayEngineSound(CQBasicVehicle*) {}
CQBasicVehicle* CreateBasicVehicle(CQController*, const char*, const char*) { return nullptr; }
CQVehicle* BasicVehicleAsVehicle(CQBasicVehicle*) { return nullptr; }
void BasicVehicleSetCommon(CQBasicVehicle*, int32_t, const char*, int32_t) {}
bool BasicVehicleReadDynamics(CQBasicVehicle*, QRdrNode*, int32_t*) { return false; }
void BasicVehiclePlaceOnGround(CQBasicVehicle*) {}
void BasicVehicleInstallHitCallback(CQBasicVehicle*) {}
CQBasicVehicle* CreateMobileFieldBase(CQController*, const char*) { return nullptr; }
void VehicleDynamicsAction(gwNode*) {}
