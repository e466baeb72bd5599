// Direction windows for guns, fire points and turrets, and the vehicle
// module's debug aids.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qmath.h"

struct gwDIResult;
struct gwNode;
class CQEntity;
class CQVehicle;

// What Classify found out about a direction.
struct QValidateDirDetails {
  uint8_t inUpper, inLower, inPitch, hasHorizontal;
  float horizontalLength;
  QVec3 horizontalDirection;
  float marginLower, marginUpper;
};

// A yaw half-window: the middle direction (y always 0) and the cosine of the half width.
struct QYawWindow {
  float x, y, z, threshold;
};

// A window of pitch and yaw for unit directions in the owner's frame. A new
// window lets nothing pass until a set-up operation runs.
class CQValidateDir {
 public:
  CQValidateDir();
  void Set(float minPitch, float maxPitch, float minYaw, float maxYaw);
  void SetLimits(float minPitch, float maxPitch, float minYaw, float maxYaw);
  void SetSymmetric(float pitchHalf, float yawHalf);
  bool Classify(const QVec3* v, QValidateDirDetails* details) const;
  bool in(const QVec3* v) const;
  bool inFrame(const QVec3* v, const QMatrix* frame) const;
  bool Constrain(const QVec3* v, QVec3* out) const;
  bool ConstrainInFrame(const QVec3* v, const QMatrix* frame, QVec3* out) const;

  QYawWindow upperYaw;
  QYawWindow lowerYaw;
  QVec3 upperEdge;  // horizontal direction of the maximum yaw
  QVec3 lowerEdge;  // horizontal direction of the minimum yaw
  float sinMin, sinMax, cosMin, cosMax;
};

// What a basic vehicle's controller tells the debug readout.
struct QVehicleDebugState {
  bool ignoresCollisions;  // then the dynamics mode is shown
  bool airborne;
  const char* modeName;
  bool brainRunning;  // then the path state and goal node are shown
  int pathState, pathNode;
  bool inactive;
};
// Line 2 of the readout for the vehicle's node name.
std::string VehicleDebugLine2(const char* nodeName, const QVehicleDebugState& state);

// The basic vehicle's debug readout, developer lines 2 to 5. line2 is what
// VehicleDebugLine2 made of the controller's state.
void VehicleDebugReadout(CQEntity* vehicle, const char* line2, gwNode* cameraNode);
// The text of lines 3 to 5 for a vehicle and the scene camera's node.
void VehicleDebugLines(CQEntity* vehicle, gwNode* cameraNode, std::string lines[3]);

// The vehicle after followed in list order, wrapping; the first vehicle when
// followed is not in the list; null when the list holds no vehicle.
CQVehicle* NextCameraVehicle(const std::vector<CQEntity*>& list, CQVehicle* followed);
// Developer commands: 145 passes the camera on, 146 picks a vehicle for it,
// 156 prints a marker.
void CycleCameraVehicle();
void PickCameraVehicle();
void DumpCameraMarker();

// The counting hit nearest to point (water hits are dropped); false with none.
bool NearestSegmentHit(gwDIResult* results, int count, const QVec3* point, QVec3* out);
