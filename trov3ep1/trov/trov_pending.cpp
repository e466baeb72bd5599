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

CQTrovSkin* TrovGetSkin(CQTrov*) { return nullptr; }
void TrovSetSkin(CQTrov*, CQTrovSkin*) {}
gwNode* TrovGetModelTree(CQTrov*, int) { return nullptr; }
bool TrovGetPosition(CQTrov*, QVec3*) { return false; }
bool TrovGetOrientation(CQTrov*, QQuat*) { return false; }
float TrovGetForwardSpeed(CQTrov*) { return 0.0f; }
gwNode* TrovGetNode(CQTrov*) { return nullptr; }
bool TrovIsAlive(CQTrov*) { return false; }
gwNode* TrovTorsoNode(CQTrov*) { return nullptr; }
bool TrovTorsoAimRotation(CQTrov*, QQuat*) { return false; }
bool TrovTorsoAimMatrix(CQTrov*, QQuat*) { return false; }
float TrovTorsoTwistRate(CQTrov*) { return 0.0f; }
float TrovTorsoPitchRate(CQTrov*) { return 0.0f; }
void TrovTorsoShowCockpitFrame(CQTrov*, bool) {}
void TrovTorsoClearLook(CQTrov*) {}
void TrovTorsoResetAimView(CQTrov*) {}
bool TrovBodyMotion(CQTrov*, QVec3*) { return false; }
void TrovSetViewedFromOutside(CQTrov*, bool) {}
void TrovClearWeaponGroupLock(CQTrov*) {}
void TrovSetCameraOn(CQTrov*, bool) {}
int TrovHeatWarning(CQTrov*) { return 0; }
int TrovTargetedZone(CQTrov*) { return -1; }
// Placeholders until the Trov's body and frame are built: no Trov to move.
CQVehicle* TrovAsVehicle(CQTrov*) { return nullptr; }
CQWeaponGroups* TrovWeaponGroups(CQTrov*) { return nullptr; }
void TrovSnapToGround(CQTrov*, const QVec3*, float) {}
void TrovSetInvincible(CQTrov*, bool) {}
void TrovSetControlFlags(CQTrov*, unsigned, bool) {}
void TrovUpdate(CQTrov*, float) {}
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
bool TrovRadarAlertMode(CQTrov*) { return false; }
float TrovHealthRatio(CQTrov*) { return 1.0f; }
bool TrovGetDevInfo(CQTrov*, QTrovDevInfo*) { return false; }

int TrovOnWeaponHit(CQTrov*, QWepType*, gwDIHit*, float) { return 0; }

void TrovSetJumpJetFuel(CQTrov*, float) {}
float TrovSpeedOfFraction(CQTrov*, float) { return 0.0f; }
float TrovScaleByUnitFactor(float) { return 0.0f; }
void TrovStopCue(CQTrov*, int) {}
bool TrovCueRunning(CQTrov*, int) { return false; }
bool TrovHudState(CQTrov*, HudVehicleState*) { return false; }
// Placeholders until the Trov object is built: no player Trov.
CQTrov* TrovCreatePlayer(CQTrovData*, const CQTrovSlot*, const char*) { return nullptr; }
void TrovPlace(CQTrov*, const float[3], float) {}
void TrovDelete(CQTrov*) {}
