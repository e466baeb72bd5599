// What other areas ask of the camera manager.
#pragma once

class CQVehicle;
struct gwNode;

// The vehicle the camera manager follows; null when it follows none.
CQVehicle* CameraFollowedVehicle();
// The camera manager's scene camera node; null without one.
gwNode* CameraSceneNode();

// The current camera's look direction: 0 left, 1 right, 2 front, 3 back, 4 up, 5 down.
int CameraLookDirection();
// The current camera's type (1 the free-look camera); -1 without one.
int CameraCurrentType();
bool CameraCurrentIsFollow();
void CameraSetCurrentTorsoRelative(bool on);

#include "qmath.h"
// The current camera's forward direction in the world; false without a camera.
bool CameraCurrentForward(QVec3* out);
