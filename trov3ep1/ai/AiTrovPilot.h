// The AI pilots of vehicles: CQAiTrovPilot drives a Trov through the same
// smoothed inputs as the player's controller; CQAiVehiclePilot drives a
// ground vehicle or a turret and turns its turret toward an aim point.
#pragma once

#include <cstdint>

#include "AiPilot.h"
#include "TrovController.h"

struct gwNode;

class CQAiTrovPilot : public CQTrovController, public CQAiPilot {
 public:
  // vehicle may be null: the Trov made afterwards attaches itself through
  // SetVehicle.
  CQAiTrovPilot(CQVehicle* vehicle, CQAiNetwork* network, const CQAiParams* record);

  // The vehicle's per-frame call: the think step.
  int Update(float dt) override { return Think(dt) ? 1 : 0; }
  void SetVehicle(CQVehicle* v) override { CQAiPilot::SetVehicle(v); }
  bool SetProgram(CQAiProgram* program) override { return CQAiPilot::SetProgram(program); }
  // The Trov controller's smoothing.
  int UpdateControls(float dt) override { return CQTrovController::Update(dt); }
  int ReactToAttacker(CQTargetable* attacker) override;
  // Someone aims at the vehicle: 1 when busy or when an aim scan starts.
  int OnAimedAt();
  // The vehicle leaves the field: region triggers pass to the player's
  // controller of the same team, then the pilot's own handling.
  void OnVehicleDestroyed() override;
};

// The share of a turret's remaining bearing left after dt seconds: half of
// it every 0.125 s, always within 0..1 (1 for no time or a bad dt, 0 once
// the exponent leaves the float's normal range).
float AiTurretDecay(float dt);

class CQAiVehiclePilot : public CQAiPilot {
 public:
  static constexpr int32_t kMode = 2;

  CQAiVehiclePilot(CQVehicle* vehicle, CQAiNetwork* network, const CQAiParams* record);

  // The inputs of a basic vehicle: a throttle (reversed below 0) and a turn.
  void Reset() override { throttle = turn = 0.0f; }
  bool IsReversed() override { return throttle < 0.0f; }
  float GetThrottle() override { return throttle; }
  void SetThrottle(float value) override { throttle = value; }
  float GetTurn() override { return turn; }
  void SetTurn(float value) override { turn = value; }
  int Update(float dt) override { return Think(dt) ? 1 : 0; }
  // The speed follows the throttle at once.
  float DirectSpeed(float maxSpeed) const { return throttle * maxSpeed; }
  // Whether the vehicle's active flag is clear.
  bool IsInactive() const;

  // The turret aiming.
  int UpdateControls(float dt) override;
  bool IsAimPointAhead(float limit);
  // Stores point turned into the vehicle's frame as the aim point.
  void SetAimPoint(const QVec3& point);
  void SetTurretNode(gwNode* node) { turretNode = node; }

  // Ground vehicles and turrets take no squad commands.
  int ReactToAttacker(CQTargetable*) override { return 0; }
  int RunTargetProgram(CQTargetRef*) override { return 0; }
  int CancelCommands() override { return 0; }
  int StopCommand(CQTargetRef*) override { return 0; }
  int EngageUnlessAlly(CQTargetRef*) override { return 0; }
  int EngageIfEnemy(CQTargetRef*) override { return 0; }
  int RunIfAlly(CQTargetRef*) override { return 0; }
  int DeployFieldBase() override { return 0; }

  int32_t mode = kMode;
  float throttle = 0.0f;
  float turn = 0.0f;
  QVec3 aimPoint{0.0f, 0.0f, 0.0f};
  int32_t aimPointSet = 0;
  gwNode* turretNode = nullptr;
};
