#include "CameraManager.h"

CQVehicle* CameraFollowedVehicle() { return nullptr; }
gwNode* CameraSceneNode() { return nullptr; }

int CameraLookDirection() { return 2; }
int CameraCurrentType() { return -1; }
bool CameraCurrentIsFollow() { return false; }
void CameraSetCurrentTorsoRelative(bool) {}
bool CameraCurrentForward(QVec3*) { return false; }
