// The movement states of the default behaviour program and of branch
// definitions: the shared default state, face-threat, escort (and its field
// base variant), follow, circle and branch.
#pragma once

#include <cstdint>

#include "AiState.h"

class CQTargetable;

// The base of the default program's own states: engages nothing, reacts to
// no hit, runs the plain update.
class CQAiDefaultState : public CQAiState {
 public:
  explicit CQAiDefaultState(CQAiOrder* order) : CQAiState(order) {}
  bool AllowsEngage() override { return false; }
  bool AllowsHitReaction() override { return false; }

  int32_t status = 0;
  float rememberedTurn = 0.0f;
  uint8_t flag = 0;
};

// Brakes, picks the object that threatens the vehicle, turns to face it
// (optionally hopping on the jets) and ends after a random time.
class CQAiFaceThreatState : public CQAiState {
 public:
  CQAiFaceThreatState(CQAiOrder* order, bool noJump);
  ~CQAiFaceThreatState() override;

  bool AllowsEngage() override { return false; }
  bool AllowsHitReaction() override { return false; }
  // Covered by another order: ends as soon as it is uncovered.
  void OnCovered() override;
  void Update(float dt) override;
  CQAiStateDef* Definition() override;

  bool noJump;
  float jumpIntensity;
  int32_t step = 0;
  float rememberedTurn = 0.0f;
  float endTime;
  // Cleared by the pilot when the object leaves the world.
  CQTargetable* threat = nullptr;
};

// The definition of the face-threat state; the ground one never jumps.
class CQAiFaceThreatStateDef : public CQAiStateDef {
 public:
  explicit CQAiFaceThreatStateDef(bool noJump, bool builtIn = false) : noJump(noJump), builtIn(builtIn) {}
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;
  void DestroySelf() override {
    if (!builtIn) delete this;
  }

 private:
  bool noJump;
  bool builtIn;
};

// Keeps the vehicle within a band of distances of the program's owner.
class CQAiEscortState : public CQAiDefaultState {
 public:
  CQAiEscortState(CQAiStateDef* def, CQAiOrder* order);
  bool AllowsEngage() override { return false; }
  bool AllowsHitReaction() override { return false; }
  void OnResumed() override;
  void Update(float dt) override;
  CQAiStateDef* Definition() override { return def; }

  CQAiStateDef* def;
  float throttle = 1.0f;
  float nearDistance = 0.0f;
  float leaveDistance = 0.0f;
  uint16_t framesLeft = 0;
  uint16_t mode = 0;  // 0 watch, 1 back off, 2 pull away, 3 slide sideways

 protected:
  void Reset();
};

// A field base escorting: stays while within the leave distance, never steers.
class CQAiFieldBaseEscortState : public CQAiEscortState {
 public:
  using CQAiEscortState::CQAiEscortState;
  void Update(float dt) override;
};

// Takes a slot behind the owner and follows it on the track.
class CQAiFollowState : public CQAiState {
 public:
  CQAiFollowState(CQAiStateDef* def, CQAiOrder* order);
  void Update(float dt) override;
  CQAiStateDef* Definition() override { return def; }
  // The slot 0.9 x radius behind an owner at position facing forward.
  static QVec3 SlotPoint(const QVec3& ownerPosition, const QVec3& ownerForward, float radius);

  CQAiStateDef* def;
  int32_t phase = 0;  // 0 and 3 plan, 1 and 2 drive
  QVec3 slot{0.0f, 0.0f, 0.0f};
  float turn = 0.0f;
  // The slot the track was planned for (slot itself may be a fence's
  // detour point), and whether it is one.
  QVec3 aimed{0.0f, 0.0f, 0.0f};
  bool detour = false;
  float throttle;
  float speed;
  float stoppingDistance;
  float inverseStoppingDistance;
};

// Circles the owner at the station radius, reversing at fences.
class CQAiCircleState : public CQAiDefaultState {
 public:
  CQAiCircleState(CQAiStateDef* def, CQAiOrder* order);
  void OnResumed() override;
  void Update(float dt) override;
  CQAiStateDef* Definition() override { return def; }
  // The tangent through a vehicle at distance t from the owner along the
  // unit r (owner minus vehicle), tilted by (t - radius) / radius.
  static QVec3 Tangent(const QVec3& r, float t, float radius, float orbit);
  // A fence in the way reverses the circle; a second one within a second of
  // the last reversal clears the pilot's can-leave switch, which ends it.
  void OnFenceContact(float now);

  CQAiStateDef* def;
  float speedFraction;
  // Sign: the direction about the owner; magnitude: the time of the last reversal.
  float orbit = 1.0f;

 private:
  void Reverse(float now);
};

// The running state of a branch definition: drive to its position, choose
// a link, wait and ask again every 5 seconds while none can be entered.
class CQAiBranchState : public CQAiState {
 public:
  CQAiBranchState(CQAiBranchStateDef* def, CQAiOrder* order);
  void OnResumed() override;
  void Update(float dt) override;
  CQAiStateDef* Definition() override { return def; }

  CQAiBranchStateDef* def;
  int32_t phase = 0;  // 0 and 1 drive, 2 wait
  float turn = 0.0f;
  float throttle = 0.0f;
  float stoppingDistance;
  float inverseStoppingDistance;
  float retryTime;
};

// The running state of default-program element place (0, 3, 4, 5 or 8);
// null when the element refuses the order (element 5) or the buffer is null.
CQAiState* AiDefaultElementState(int32_t place, CQAiStateDef* def, void* buffer, CQAiOrder* order);
