// Camera objects: the follow camera family that places the scene camera
// behind, inside or above a Trov, and the list of them one Trov type owns.
#pragma once

#include <cstdint>
#include <vector>

#include "SceneNode.h"
#include "qmath.h"

struct QRdrNode;
struct gwNode;
class CQCameraManager;
class CQFollowCamera;

// Camera ids of a Trov type.
constexpr int kCameraTether = 0;
constexpr int kCameraAttach = 1;  // the cockpit camera
constexpr int kCameraQuavel = 2;
constexpr int kCameraGodseye = 3;
constexpr int kCameraMcbTether = 4;
constexpr int kCameraArea = 5;  // the fixed-angle camera
constexpr int kCameraCount = 6;

// Look directions.
constexpr int kLookLeft = 0;
constexpr int kLookRight = 1;
constexpr int kLookFront = 2;
constexpr int kLookBack = 3;
constexpr int kLookUp = 4;
constexpr int kLookDown = 5;

// What a camera reads of the Trov it follows in one frame.
struct CQCameraSubject {
  QVec3 position{0, 0, 0};
  QQuat orientation{1, 0, 0, 0};
  float speed = 0.0f;  // forward
  bool hasTorsoAim = false;
  QQuat torsoAim{1, 0, 0, 0};
  bool hasAimMatrix = false;  // the torso's own aim frame (cockpit)
  QQuat aimMatrix{1, 0, 0, 0};
  QVec3 bodyMotion{0, 0, 0};
  float twist = 0.0f, pitch = 0.0f;  // the torso's twist and pitch rates
};

class CQCamera {
 public:
  explicit CQCamera(int id);
  virtual ~CQCamera() = default;
  CQCamera(const CQCamera&) = delete;
  CQCamera& operator=(const CQCamera&) = delete;

  virtual void Attach(CQCameraManager* manager);
  virtual void Detach(CQCameraManager* manager);
  // Places the scene camera for this frame; false when there was nothing to follow.
  virtual bool Update(float dt, CQCameraManager* manager);
  virtual void SetLook(int direction);
  // Places the camera at once, without smoothing.
  virtual void Apply(CQCameraManager* manager);
  virtual bool Accepts(CQCameraManager* manager);
  virtual CQFollowCamera* AsFollowCamera() { return nullptr; }
  virtual void SetInside(CQCameraManager* manager, bool inside);

  // The delta rotation from angles in degrees about x, y and z.
  void SetDeltaAngles(float x, float y, float z);
  void GetDeltaAngles(float* x, float* y, float* z) const;

  int32_t id;
  QQuat deltaRot{1, 0, 0, 0};
  QVec3 desiredPos{0, 0, 0};
  float distVaryFactor = 0.0f;
  float dist = 15.0f;
  float distFactor = 0.1f;
  float distVary = 0.1f;
  float distCatchUp = 1.0f;
  float positionRate = 2.0f;
  float orientationRate = 3.0f;
  int32_t look = kLookFront;
  float deltaAngles[3] = {0, 0, 0};  // degrees, as last set
};

class CQFollowCamera : public CQCamera {
 public:
  explicit CQFollowCamera(int id);

  void Attach(CQCameraManager* manager) override;
  void Detach(CQCameraManager* manager) override;
  bool Update(float dt, CQCameraManager* manager) override;
  void SetLook(int direction) override;
  void Apply(CQCameraManager* manager) override;
  bool Accepts(CQCameraManager* manager) override;
  CQFollowCamera* AsFollowCamera() override { return this; }
  void SetInside(CQCameraManager*, bool) override {}
  // The definition's keys override the defaults; false for no list.
  virtual bool ReadKeys(QRdrNode* list);

  // One frame from what the followed Trov gives.
  virtual void UpdateFrom(float dt, CQCameraManager* manager, const CQCameraSubject& subject);

  QQuat lookRot{1, 0, 0, 0};
  bool torsoRelative = false;
  CQCameraManager* manager = nullptr;
  float initialDist;
  float laggedSpeed = 0.0f;
  bool inside = false;
  float limitLeft = 1.5533f, limitRight = -1.5533f, limitDown = -0.2618f, limitUp = 0.7854f;

 protected:
  // The lagged speed and distance; the distance d to place at.
  float LaggedDistance(float dt, CQCameraManager* manager, float speed, bool slowFall, bool floor);
  // The Trov's orientation, turned by the torso's aim when torso-relative.
  QQuat FollowOrientation(const CQCameraSubject& subject) const;
  bool Subject(CQCameraManager* manager, CQCameraSubject* out) const;
};

class CQCockpitCamera : public CQFollowCamera {
 public:
  CQCockpitCamera();
  void UpdateFrom(float dt, CQCameraManager* manager, const CQCameraSubject& subject) override;
  bool Accepts(CQCameraManager* manager) override;
  void SetInside(CQCameraManager* manager, bool inside) override;
  void Apply(CQCameraManager* manager) override;
  float bobFactor = 1.0f;
};

class CQFixedAngleCamera : public CQFollowCamera {
 public:
  explicit CQFixedAngleCamera(float fovRadians);
  void UpdateFrom(float dt, CQCameraManager* manager, const CQCameraSubject& subject) override;
  void SetLook(int direction) override;
};

// The cameras of one Trov type, in creation order.
class CQCameraList {
 public:
  CQCameraList() = default;
  ~CQCameraList() { DeleteAll(); }
  CQCameraList(const CQCameraList&) = delete;
  CQCameraList& operator=(const CQCameraList&) = delete;

  void Add(CQCamera* camera) { cameras.push_back(camera); }
  CQCamera* FindById(int id) const;
  CQCamera* GetDefault() const { return FindById(defaultId); }
  void DeleteAll();

  std::vector<CQCamera*> cameras;
  int32_t defaultId = 0;
};

// The six cameras of a chassis with their defaults, then the keys of the
// definition's "camera" section.
CQCameraList* CameraListCreate(const char* chassisName);
void CameraListDestroy(CQCameraList* list);
// The same for a chassis id and a camera section (null: defaults only).
CQCameraList* CameraListBuild(int chassisId, QRdrNode* cameraSection);
// The chase camera's height factor of a chassis.
float CameraChaseHeight(int chassisId);

// ---- a CQNodeHandle: a held scene node without fields of its own ----
class CQNodeHandle : public CQSceneNode {
 public:
  explicit CQNodeHandle(gwNode* n = nullptr) : CQSceneNode(n) {}
};
