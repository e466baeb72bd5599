#include "Trov.h"

bool TrovVelocityEstimate(CQTrov*, CQTargetable*, QVec3*) { return false; }
int TrovEquipmentCount(CQTrov*, int) { return 0; }
bool TrovHudAimPoint(CQTrov*, QVec3*) { return false; }
CQTargetable* TrovPartOwner(CQTrovPart*) { return nullptr; }

CQTrov* TrovFromVehicle(CQVehicle*) { return nullptr; }
bool TrovIsShutDown(CQTrov*) { return false; }
int TrovGetState(CQTrov*) { return 0; }
int TrovJumpJetCount(CQTrov*) { return 0; }
bool TrovTorsoAutoReturn(CQTrov*) { return false; }
void TrovTorsoSetFreeLook(CQTrov*, bool) {}
void TrovShowCockpit(CQTrov*) {}
float TrovAccelerationRate(CQTrov*) { return 0.0f; }
float TrovDecelerationRate(CQTrov*) { return 0.0f; }
float TrovTurnResponse(CQTrov*) { return 0.0f; }
void TrovPlayCue(CQTrov*, int, float) {}
void TrovSetCameraOrientationRate(CQTrov*, int, float) {}
float TrovDivideByUnitFactor(float) { return 0.0f; }
int TrovHeatWarning(CQTrov*) { return 0; }
int TrovTargetedZone(CQTrov*) { return -1; }
