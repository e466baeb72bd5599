#include "CameraManager.h"

CQVehicle* CameraFollowedVehicle() { return nullptr; }
gwNode* CameraSceneNode() { return nullptr; }
