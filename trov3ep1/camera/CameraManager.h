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

// Whether a camera manager exists; its current camera's index (-1 with none);
// tells the current camera to detach; selects a camera by index.
bool CameraManagerExists();
int CameraCurrentIndex();
void CameraCurrentDetach();
void CameraSelect(int index);
