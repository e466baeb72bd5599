/*
 * Each function here ignores its arguments: the bool ones answer false, the int ones 0, and a
 * QVec3 passed for output keeps its old contents.
 */
#include "Trov.h"

bool TrovVelocityEstimate(CQTrov*, CQTargetable*, QVec3*) { return false; }
bool TrovHudAimPoint(CQTrov*, QVec3*) { return false; }

int TrovJumpJetCount(CQTrov*) { return 0; }
void TrovShowCockpit(CQTrov*) {}
void TrovSetCameraOrientationRate(CQTrov*, int, float) {}

void TrovTorsoResetAimView(CQTrov*) {}
bool TrovBodyMotion(CQTrov*, QVec3*) { return false; }
void TrovSetViewedFromOutside(CQTrov*, bool) {}
void TrovClearWeaponGroupLock(CQTrov*) {}
void TrovSetCameraOn(CQTrov*, bool) {}
int TrovHeatWarning(CQTrov*) { return 0; }
