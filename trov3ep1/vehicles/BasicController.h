// The controller of a basic vehicle: its simulation record (inputs, motion
// state, node references, fire points, health and the type's tuning) and the
// operations the AI vehicle controller and the observer's controller
// override. The fields stay public: derived brains read and steer them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Vehicle.h"
#include "VehicleDynamics.h"
#include "qmath.h"

struct QRdrNode;
class CQAiVehicleController;
class CQBasicVehicle;

// Controller states.
constexpr int32_t kBasicStateRunning = 0;
constexpr int32_t kBasicStateActive = 2;
constexpr int32_t kBasicStateInactive = 4;

// The motion state of one ground vehicle, as the simulation steps it.
struct CQVehicleSimRecord {
  float throttle = 0.0f;  // -1..1; positive drives forward (local -z)
  float turn = 0.0f;
  int32_t instance = 0;
  int32_t state = kBasicStateRunning;
  int32_t frozen = 0;
  int32_t frozenNext = 0;
  int32_t trigger = 0;
  float gravity = 0.0f;
  int32_t airborne = 0, wasAirborne = 0;
  int32_t onSpecialSurface = 0;
  int32_t skidding = 0;
  float tiltRates[2] = {0, 0};  // pitch, roll
  float turnRateState = 0.0f;
  QVec3 velocity{0, 0, 0};
  float sideSpeed = 0.0f, verticalSpeed = 0.0f, forwardSpeed = 0.0f;
  QVec3 prevVelocity{0, 0, 0};
  float maxSpeedNow = 0.0f, maxTurnNow = 0.0f;
  // Support points in the world: height, ground under them, vertical speed.
  int32_t supportsPlaced = 0;
  QVec3 supportWorld[kDynSupportPoints] = {};
  float supportGround[kDynSupportPoints] = {};
  float supportSpeed[kDynSupportPoints] = {};
  int32_t supportAirborne[kDynSupportPoints] = {};
  // Collision points in the world this frame and last frame.
  int32_t collisionCount = 0;
  QVec3 collisionWorld[kDynCollisionPoints] = {};
  QVec3 collisionLast[kDynCollisionPoints] = {};
  QVec3 up{0, 1, 0};
  QVec3 angles{0, 0, 0};  // pitch, heading, roll
  QVec3 savedAngles{0, 0, 0};
  QVec3 headingVector{0, 0, -1};
  QMatrix nodeMatrix{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  float headingRequestX = 0.0f, headingRequestZ = 0.0f;
  int32_t headingRequested = 0;
  float headingRequestTurn = 0.0f;  // the turn input the request set
  QVec3 playerPosition{0, 0, 0};
  gwNode* body = nullptr;
  gwNode* turret = nullptr;
  gwNode* gun = nullptr;
  gwNode* shadow = nullptr;
  QVec3 gunTranslation{0, 0, 0};
  QVec3 fireCentre{0, 0, 0};
  QVec3 fireLeft{0, 0, 0};
  QVec3 fireRight{0, 0, 0};
  QVec3 gunDirection{0, 0, -1};
  float fireCentreInverseLength = 1.0f;
  float maxHealth = 0.0f, health = 0.0f;
  CQDynamicsBlock params;
  CQBrainWeapons weapons = {};
  // This frame's collisions bounced the vehicle (off a vehicle, wall or fence).
  int32_t bounced = 0;
};

class CQBasicVehicleController : public CQVehicleSimRecord, public virtual CQController {
 public:
  // One zero-filled block for the whole controller.
  static void* operator new(std::size_t size);
  static void operator delete(void* block);

  explicit CQBasicVehicleController(CQVehicle* vehicle = nullptr);
  ~CQBasicVehicleController() override;

  // The primary operations.
  virtual CQAiVehicleController* AsAiVehicleController() { return nullptr; }
  virtual int GetPathState() { return 0; }
  virtual int GetPathNodeIndex() { return -1; }
  virtual void ReadSetup(QRdrNode* tree);
  virtual void SetupModel();
  virtual void Steer(const CQDynamicsBlock* params);
  virtual int ResetState();
  virtual bool IsInactive() { return true; }
  virtual bool IgnoresCollisions() { return false; }
  virtual bool TestAimLimit(float) { return false; }
  virtual void SetAimTarget(const QVec3*) {}

  // The control operations.
  int Update(float) override { return 0; }
  void SetTrigger(bool pressed) override { trigger = pressed ? 1 : 0; }
  void Reset() override;
  bool IsReversed() override { return !(throttle >= 0.0f); }
  float GetThrottle() override { return throttle; }
  void SetThrottle(float value) override { throttle = value; }
  float GetTurn() override { return turn; }
  void SetTurn(float value) override { turn = value; }
  void SetJump(float) override {}
  float GetJump() override { return 0.0f; }
  void SetJetForward(float) override {}
  float GetJetForward() override { return 0.0f; }
  void SetJetSideways(float) override {}
  float GetJetSideways() override { return 0.0f; }
  const CQBasicVehicleController* AsBasicVehicleController() const override { return this; }
  CQBasicVehicleController* AsBasicVehicleController() override { return this; }

  CQBasicVehicle* BasicVehicle() const;
};

// The counter that numbers controllers as their models are set up.
int32_t BasicControllerInstanceCounter();
