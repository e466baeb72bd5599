// The engagement state of a target's default program and its attack
// movements: Zig Zag, Random Move, Strafe and Ram. The engagement state chases
// the target with the travel machine, hands over to the movement that the
// pilot's attack strategy names, then drives back to where the chase began.
#pragma once

#include <cstdint>

#include "AiPilot.h"
#include "AiState.h"
#include "AiTravel.h"

class CQAiDefaultProgram;

// The default-program element of an attack strategy: 1..7 name elements 2, 3,
// 4, 6, 7, 8, 9; 0 and anything else (8 and above, negative) element 0.
int32_t AiAttackElementOfStrategy(int32_t strategy);

// Pops the top order (the engagement order returning home).
class AiPopAction : public CQAiAction {
 public:
  void Run(CQAiOrderQueue& queue) override { queue.PopOrder(); }
};

// Pushes program at start on the queue.
class AiPushProgramAtAction : public CQAiAction {
 public:
  AiPushProgramAtAction(CQAiProgram* program, CQAiStateDef* start) : program(program), start(start) {}
  void Run(CQAiOrderQueue& queue) override { queue.PushProgramAt(program, start); }

 private:
  CQAiProgram* program;
  CQAiStateDef* start;
};

// What the engagement state keeps beside the travel machine's fields.
struct CQAiEngageHome : CQAiTravelExtra {
  QVec3 home{0.0f, 0.0f, 0.0f};
  QVec3 returnPoint{0.0f, 0.0f, 0.0f};
  CQAiStateDef* returnDef = nullptr;
};

// Element 1. Phases: 0 enter, 1 chase, 2 turn home, 3 and 4 return, 5 home.
class CQAiEngageState : public CQAiTravelState {
 public:
  static constexpr uint32_t kPhaseShift = 4;
  static constexpr uint32_t kPhaseMask = 0xF0;

  CQAiEngageState(CQAiStateDef* def, CQAiOrder* order);
  ~CQAiEngageState() override;
  bool AllowsEngage() override { return true; }
  bool AllowsHitReaction() override { return true; }
  bool AcceptsCommands() override { return true; }
  // Resuming ends the movement sub-phase: the approach is not repeated.
  void OnResumed() override { SetStep(0); }
  void Update(float dt) override;
  CQAiStateDef* Definition() override { return def; }

  int32_t Phase() const { return static_cast<int32_t>((flags & kPhaseMask) >> kPhaseShift); }
  void SetPhase(int32_t phase) {
    flags = (flags & ~kPhaseMask) | ((static_cast<uint32_t>(phase) << kPhaseShift) & kPhaseMask);
  }
  CQAiEngageHome* Home();

 private:
  void Enter(CQAiPilot* pilot, CQVehicle* vehicle, const QVec3& at);
  // Runs one approach step toward point (the target when null); whether it ended.
  bool Approach(const QVec3* point, bool giveUp);

  CQAiStateDef* def;
};

// What every attack movement reads at the start of a tick.
struct CQAiAttackContext {
  // False when the order has no pilot or vehicle.
  bool Init(CQAiOrder* order);

  CQAiPilot* pilot = nullptr;
  CQVehicle* vehicle = nullptr;
  CQTargetable* target = nullptr;
  QVec3 at{0.0f, 0.0f, 0.0f};
  QVec3 forward{0.0f, 0.0f, -1.0f};
  QVec3 targetAt{0.0f, 0.0f, 0.0f};
  bool lost = true;
};

// The values every attack movement takes when it is created.
class CQAiAttackState : public CQAiState {
 public:
  CQAiAttackState(CQAiStateDef* def, CQAiOrder* order);
  bool AllowsEngage() override { return true; }
  bool AllowsHitReaction() override { return true; }
  bool AcceptsCommands() override { return true; }
  CQAiStateDef* Definition() override { return def; }

  CQAiStateDef* def;
  int32_t phase = 0;
  float speed = 0.0f;
  float arrival = 0.0f;
  float engageRadius = 0.0f;
  float minRange = 0.0f;
  float turn = 0.0f;
  float throttle = 0.0f;

 protected:
  // Finishes the order after putting the steering origin on the steered point.
  void Lose(CQAiPilot* pilot);
  void Aim(CQAiPilot* pilot, const QVec3& from, const QVec3& to);
};

// Element 2: weaves across the line to the target.
class CQAiZigZagState : public CQAiAttackState {
 public:
  CQAiZigZagState(CQAiStateDef* def, CQAiOrder* order);
  bool AllowsEngage() override { return false; }
  bool AllowsHitReaction() override { return false; }
  void Update(float dt) override;

  QVec3 axis{0.0f, 0.0f, -1.0f};
  uint8_t side = 0;
};

// Element 6: drives to random points around the target within the band.
class CQAiRandomMoveState : public CQAiAttackState {
 public:
  using CQAiAttackState::CQAiAttackState;
  void Update(float dt) override;

 private:
  bool Pick(const CQAiAttackContext& c);
};

// Element 7: runs past the target, 2 x minRange to one side.
class CQAiStrafeState : public CQAiAttackState {
 public:
  using CQAiAttackState::CQAiAttackState;
  void Update(float dt) override;
  // The strafe point of a vehicle at from past a target at to; side 0 or 1.
  static QVec3 StrafePoint(const QVec3& from, const QVec3& to, float minRange, int side);
};

// Element 9: charges the target; a Trov backs off after a contact.
class CQAiRamState : public CQAiAttackState {
 public:
  using CQAiAttackState::CQAiAttackState;
  void Update(float dt) override;
};

// The running state of default-program element place 1, 2, 6, 7 or 9; null
// for another place.
CQAiState* AiAttackElementState(int32_t place, CQAiStateDef* def, void* buffer, CQAiOrder* order);
