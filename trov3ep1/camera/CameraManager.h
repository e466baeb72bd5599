// What other areas ask of the camera manager.
#pragma once

class CQVehicle;
struct gwNode;

// The vehicle the camera manager follows; null when it follows none.
CQVehicle* CameraFollowedVehicle();
// The camera manager's scene camera node; null without one.
gwNode* CameraSceneNode();
