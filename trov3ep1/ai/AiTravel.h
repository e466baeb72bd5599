// Travel: the movers that turn the pilot's track follower into turn and
// throttle commands for one frame, and the travel state that brings a
// vehicle within a band of distances of a moving target, plans legs of at
// most 200 units, stops to face the target inside the band, replans every
// second and hands fence gates to the pilot.
#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>

#include "AiState.h"
#include "AiTrack.h"

class CQAiTravelState;
class CQController;
class CQTargetable;
class CQVehicle;

// Built on the stack for one frame.
class CQAiMover {
 public:
  explicit CQAiMover(CQAiOrder* order);
  virtual ~CQAiMover() = default;

  virtual void FollowTrack();
  virtual void FollowTrackChecked();
  virtual void FollowTrackDirect();
  virtual void FaceAndBrake();
  virtual void UpdateErrors();
  virtual void AimAtPoint();
  virtual void AimDirect();
  virtual void Steer();
  virtual void ComputeThrottle();

  CQController* Controls() const;

  CQAiPilot* pilot = nullptr;
  CQVehicle* vehicle = nullptr;
  QVec3 position{0.0f, 0.0f, 0.0f};
  bool hasPosition = false;
  QVec3 forward{0.0f, 0.0f, -1.0f};
  CQAiTrack* track = nullptr;
  float alongError = 0.0f, lateralError = 0.0f, errorSum = 0.0f;
  QVec3 aim{0.0f, 0.0f, 0.0f};
  QVec3 wanted{0.0f, 0.0f, 0.0f};
  uint8_t reversing = 0;
  float dot = 0.0f;
  float cross = 0.0f;
  float turn = 0.0f;
  float throttle = 0.0f;
};

// The stopped-throttle value of a vehicle: for a Trov (1 - c) / c with c the
// fast e^(-0.125 a) of its throttle acceleration rate a; 0.1 otherwise.
float AiStoppedThrottle(CQVehicle* vehicle);

// A mover that also knows the point it approaches.
class CQAiApproachMover : public CQAiMover {
 public:
  CQAiApproachMover(CQAiOrder* order, CQAiTravelState* travel, const QVec3* target);

  void UpdateErrors() override;
  void UpdateTarget();
  void UpdateHold();

  CQAiTravelState* travel;
  QVec3 target{0.0f, 0.0f, 0.0f};
  bool hasTarget = false;
  QVec3 targetDirection{0.0f, 0.0f, 0.0f};
  float targetDistance = 0.0f;
  uint8_t inBand = 0;
  uint8_t arrived = 0;
  uint8_t noTarget = 0;
  uint8_t hold = 0;
  QVec3 endPoint{0.0f, 0.0f, 0.0f};
  QVec3 endDirection{0.0f, 0.0f, 0.0f};
  float endDistance = 0.0f;
  uint8_t endFar = 0;
};

// Approaches the owner of the order's default program; no target also when
// the owner is inactive.
class CQAiOwnerApproachMover : public CQAiApproachMover {
 public:
  CQAiOwnerApproachMover(CQAiOrder* order, CQAiTravelState* travel);
};

// The owner of the default program an order runs; null outside one.
CQTargetable* AiOrderOwner(CQAiOrder* order);

// What a subclass may hang on a travel state; destroyed with it.
class CQAiTravelExtra {
 public:
  virtual ~CQAiTravelExtra() = default;
};

class CQAiTravelState : public CQAiState {
 public:
  static constexpr uint32_t kStepMask = 0xF;

  explicit CQAiTravelState(CQAiOrder* order) : CQAiState(order) {}

  bool AllowsEngage() override { return true; }
  bool AllowsHitReaction() override { return true; }
  void OnResumed() override;
  void Update(float) override {}
  virtual void PlanLeg(CQAiApproachMover& mover);
  // A lateral offset no travel state supplies.
  virtual const float* LateralOffset() { return nullptr; }

  void BeginTravel(CQAiApproachMover& mover);
  void RunTravel(CQAiApproachMover& mover);
  int32_t Step() const { return static_cast<int32_t>(flags & kStepMask); }
  void SetStep(int32_t step) { flags = (flags & ~kStepMask) | (static_cast<uint32_t>(step) & kStepMask); }

  uint32_t flags = 0;
  float stoppingDistance = FLT_MAX;
  float farDistance = FLT_MAX;
  float nearDistance = 0.0f;
  float midDistance = 0.0f;
  float legCap = 0.0f;
  float speed = 0.0f;
  float holdUntil = 0.0f;
  float replanTime = FLT_MAX;
  uint8_t detour = 0;
  uint8_t routeMode = 0;
  std::unique_ptr<CQAiTravelExtra> extra;
};

// Element 0 of a default program: travel toward the program's owner.
class CQAiOwnerTravelState : public CQAiTravelState {
 public:
  CQAiOwnerTravelState(CQAiStateDef* def, CQAiOrder* order);
  void Update(float dt) override;
  CQAiStateDef* Definition() override { return def; }

 private:
  CQAiStateDef* def;
};
