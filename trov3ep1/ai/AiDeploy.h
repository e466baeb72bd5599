// The running states of net nodes that do more than pass on (backup,
// deploy, terminus), the mobile field base's deployment signals, and the
// order that drives an allied Trov to the field base for repairs.
#pragma once

#include <cfloat>
#include <cstdint>

#include "AiPilot.h"
#include "AiState.h"

class CQAiDeployStateDef;
class CQValve;

// ---- the field base's deployment signals ----
// The "mcbdeploy" valve (null until the first mission load) and the value the
// deploy nodes wait for.
CQValve* AiMcbDeployValve();
int32_t AiMcbDeployAwaited();
// The field base's two station flags (which 0 or 1; others read 0).
uint8_t AiMfbStationFlag(int which);
void AiMfbSetStationFlag(int which, uint8_t value);
// What the mission-load notification does: gets or makes "mcbdeploy",
// awaits 1, sets it to 0 and clears both station flags.
void AiMcbDeployReset();

// The common part of a node's running state: drives the pilot's path record
// to the node and takes the next node on arrival.
class CQAiNodeState : public CQAiState {
 public:
  CQAiNodeState(CQAiBranchStateDef* def, CQAiOrder* order);
  void OnResumed() override;
  CQAiStateDef* Definition() override { return def; }
  const QVec3& Node() const { return *def->Position(); }

  CQAiBranchStateDef* def;
  int32_t phase = 0;
  float turn = 0.0f;
  float throttle = 0.0f;
  float arrival = 0.0f;
  float inverseArrival = 0.0f;
  float timer = FLT_MAX;

 protected:
  // One steering step toward the path's destination with arrival radius;
  // sends turn and throttle and answers the remaining distance.
  float Steer(float dt, float radius);
  // The next node along the path's direction of travel: with one, the
  // steering origin becomes this node and the order switches (true); with
  // none the vehicle stops, waitPhase is set and a retry waits 5 s.
  bool GoOn(int32_t waitPhase);
  bool WaitOver() const;
};

// Drives onto the node and goes on to the next; without one it stands and
// asks again every 5 s.
class CQAiPlainNodeState : public CQAiNodeState {
 public:
  using CQAiNodeState::CQAiNodeState;
  void Update(float dt) override;
};

// The plain node step, neither engaging nor reacting to hits on the way.
class CQAiValveAssignNodeState : public CQAiPlainNodeState {
 public:
  using CQAiPlainNodeState::CQAiPlainNodeState;
  bool AllowsEngage() override { return false; }
  bool AllowsHitReaction() override { return false; }
  void OnResumed() override {}
};

// Turns its rear toward the node, backs onto it, turns round and goes on.
class CQAiBackupState : public CQAiNodeState {
 public:
  using CQAiNodeState::CQAiNodeState;
  void Update(float dt) override;
};

// The field base's own deployment on a node.
class CQAiDeployState : public CQAiNodeState {
 public:
  CQAiDeployState(CQAiDeployStateDef* def, CQAiOrder* order);
  void Update(float dt) override;

  CQAiDeployStateDef* deploy;
  QVec3 direction{0.0f, 0.0f, -1.0f};

 private:
  CQAiStateDef* NextNode();
};

// Ends the pushed program: the pilot returns to the order below in the same frame.
class CQAiTerminusState : public CQAiNodeState {
 public:
  using CQAiNodeState::CQAiNodeState;
  bool AllowsEngage() override { return false; }
  bool AllowsHitReaction() override { return false; }
  void OnResumed() override {}
  void Update(float dt) override;
};

// The order that takes an allied Trov to the field base's current nav point.
class CQAiFieldBaseDeployStateDef : public CQAiStateDef {
 public:
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;
  void DestroySelf() override {}
};
CQAiStateDef* AiFieldBaseDeployStateDef();

class CQAiFieldBaseDeployState : public CQAiState {
 public:
  CQAiFieldBaseDeployState(CQAiStateDef* def, CQAiOrder* order);
  ~CQAiFieldBaseDeployState() override;
  bool AllowsEngage() override { return false; }
  bool AllowsHitReaction() override { return false; }
  CQAiStateDef* Definition() override { return def; }
  void Update(float dt) override;
  // The point 40 units short of nav on the nearest of three bearings 120
  // degrees apart, on the side of from.
  static QVec3 DeployPoint(const QVec3& from, const QVec3& nav);

  CQAiStateDef* def;
  int32_t phase = 0;
  QVec3 nav{0.0f, 0.0f, 0.0f};
  QVec3 point{0.0f, 0.0f, 0.0f};
  float arrival = 0.0f;
  float speed = 0.0f;
  float serviceEnd = FLT_MAX;
  uint8_t savedFlag = 0;
  uint8_t saved = 0;  // p5Value3 was saved and must be given back

 private:
  float Steer(float dt);
  void PowerUp();
};

// Pushes the field-base deploy order on the pilot; false when it cannot apply.
bool AiPushFieldBaseDeploy(CQAiPilot* pilot);
