#include "Trov.h"

bool TrovVelocityEstimate(CQTrov*, CQTargetable*, QVec3*) { return false; }
bool TrovHudAimPoint(CQTrov*, QVec3*) { return false; }

int TrovJumpJetCount(CQTrov*) { return 0; }
void TrovShowCockpit(CQTrov*) {}
void TrovPlayCue(CQTrov*, int, float) {}
void TrovSetCameraOrientationRate(CQTrov*, int, float) {}

void TrovTorsoResetAimView(CQTrov*) {}
bool TrovBodyMotion(CQTrov*, QVec3*) { return false; }
void TrovSetViewedFromOutside(CQTrov*, bool) {}
void TrovClearWeaponGroupLock(CQTrov*) {}
void TrovSetCameraOn(CQTrov*, bool) {}
int TrovHeatWarning(CQTrov*) { return 0; }
// Placeholders until the Trov's body and frame are built: no Trov to move.
CQVehicle* TrovAsVehicle(CQTrov*) { return nullptr; }
CQWeaponGroups* TrovWeaponGroups(CQTrov*) { return nullptr; }
void TrovSnapToGround(CQTrov*, const QVec3*, float) {}
void TrovSetInvincible(CQTrov*, bool) {}
void TrovSetControlFlags(CQTrov*, unsigned, bool) {}
void TrovMarkShutDown(CQTrov*, int, bool) {}
void TrovSetShutdown(CQTrov*, int) {}
bool TrovWorldPosition(CQTrov*, QVec3*) { return false; }
bool TrovForward(CQTrov*, QVec3*) { return false; }
void TrovRebuild(CQTrov*, const CQTrovConfig*) {}
int TrovChassisId(CQTrov*) { return -1; }
void TrovChangeChassis(CQTrov*, int) {}
void TrovTakeCamera(CQTrov*) {}
void TrovSetLightMode(CQTrov*, int) {}
bool TrovTypeHasHud(CQTrov*) { return false; }

CQHud* TrovGetHud(CQTrov*) { return nullptr; }
bool TrovRadarScene(CQTrov*, HudRadarScene*) { return false; }
bool TrovGetDevInfo(CQTrov*, QTrovDevInfo*) { return false; }


void TrovSetJumpJetFuel(CQTrov*, float) {}
float TrovSpeedOfFraction(CQTrov*, float) { return 0.0f; }
void TrovStopCue(CQTrov*, int) {}
bool TrovCueRunning(CQTrov*, int) { return false; }
bool TrovHudState(CQTrov*, HudVehicleState*) { return false; }
// Placeholders until the Trov object is built: no player Trov.
CQTrov* TrovCreatePlayer(CQTrovData*, const CQTrovSlot*, const char*) { return nullptr; }
void TrovPlace(CQTrov*, const float[3], float) {}
void TrovDelete(CQTrov*) {}

// The Trov's update, locomotion, commands, falls and death.

// Network messages of a Trov.
void CQTrov::NetworkTick(float) {}
int CQTrov::NetworkIdentity() { return 0; }
void CQTrov::SendNetworkMessage(int, int) {}
