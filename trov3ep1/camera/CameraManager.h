// The camera manager follows one vehicle with the scene camera, and what
// other areas ask of it.
#pragma once

#include <cstdint>

#include "Camera.h"
#include "SceneNode.h"
#include "qmath.h"

class CQVehicle;
struct gwNode;
struct gwDIResult;

// What the manager asks of the running mission; tests give their own.
struct QMissionFog;
struct CQCameraMissionLink {
  // External views locked by the current game.
  bool (*viewsLocked)();
  // Fog of the mission, underwater (1) or normal (0); false without one.
  bool (*fog)(int underwater, QMissionFog* out);
  // Height fade bounds, lowest first; false when none is configured.
  bool (*heightFade)(float bounds[4]);
  void (*setFade)(float value);
  // The exterior overlay: false when there is none, else its shown state.
  bool (*overlay)(bool* shown);
  void (*showOverlay)(bool show);
  // The head-bob setting.
  bool (*headBob)();
};
const CQCameraMissionLink& CameraDefaultMissionLink();

class CQCameraManager : public CQSceneCamera {
 public:
  static constexpr float kGroundClearance = 0.5f;
  static constexpr float kGroundProbeHeight = 1024.0f;
  static constexpr float kObstacleMargin = 1.0f;
  static constexpr float kOverlayProbe = 100.0f;

  // Adopts a scene camera (its window and world wrapped as it has them);
  // binds the world's "horizon" node to it. The newest manager is the global one.
  explicit CQCameraManager(gwNode* camera);
  ~CQCameraManager() override;

  virtual void Update(float dt);

  void SetTarget(CQVehicle* vehicle, CQCamera* camera);
  void SelectCamera(int index);
  void RefreshCamera();
  void CycleViewMode();

  // Places the scene camera: orbit toward o at the camera's position rate,
  // at distance d from target along the desired position, then the view.
  void Place(const QVec3& target, float d, const QQuat& o, const QVec3& desired, const QQuat& delta,
             bool immediate = false);
  // Keeps the camera out of the ground, switches underwater fog, takes zones.
  void GroundCheck();
  // The height fade value from the camera's height (0 when none is configured).
  float HeightFade() const;
  void UpdateOverlay(float fade);

  CQFollowCamera* CurrentFollow() const { return current ? current->AsFollowCamera() : nullptr; }
  float FieldOfView() const;

  float laggedDistance = 0.0f;
  QQuat orbit{1, 0, 0, 0};
  QQuat view{1, 0, 0, 0};
  QQuat finalRot{1, 0, 0, 0};
  QVec3 position{0, 0, 0};
  CQCamera* current = nullptr;
  int32_t previousId = 1;
  float currentDistance = 0.0f;
  CQVehicle* vehicle = nullptr;
  bool placed = false;
  bool underwater = false;
  float frameTime = 0.0f;
  CQCameraMissionLink link;

 private:
  void ObstacleCheck(const QVec3& target);
  gwNode* World() const;
  gwNode* VehicleNode() const;
};

// The global camera manager; null when none exists.
CQCameraManager* CameraManager();
// The camera-mode setting took a new value: the manager selects that camera.
void CameraApplyMode(int mode);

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
// Whether a camera manager exists; its current camera's index (-1 with none);
// tells the current camera to detach; selects a camera by index.
bool CameraManagerExists();
int CameraCurrentIndex();
void CameraCurrentDetach();
void CameraSelect(int index);
