// The jump state: an AI Trov crosses to its successor on its jump jets along
// a planned vertical profile (boost, coast, hold the top, fall, brake), and
// the self-contained jump-to-a-point fragment.
#pragma once

#include "AiState.h"

// The vertical profile of one jump; up > 0 and down < 0 are the net
// vertical accelerations at full and at minimum thrust.
struct CQAiJumpProfile {
  float boostTime = 0.0f;
  float coastTime = 0.0f;
  float wait = 0.0f;
  float fallTime = 0.0f;
  float brakeTime = 0.0f;
  float horizontalSpeed = 0.0f;
  float rise = 0.0f;
  float drop = 0.0f;
  float top = 0.0f;
  float neededSpeed = 0.0f;
  float distance = 0.0f;
  float heightStep = 0.0f;
  float ratio = 0.0f;
  float timeFactor = 0.0f;
  float totalTime = 0.0f;

  void Plan(const QVec3& from, const QVec3& to, float up, float down, float clearance, float speed);
  // The speed flown: at most the needed speed; a slower one waits the difference.
  float SetSpeed(float speed);
};

class CQAiJumpStateDef : public CQAiLinkedStateDef {
 public:
  explicit CQAiJumpStateDef(float clearance) : clearance(clearance) {}
  // Only a Trov with jump jets.
  bool CanEnter(CQAiPilot* pilot, CQAiStateDef* from) override;
  float ScoreWithHeading(CQAiPilot* pilot, CQAiStateDef* from, CQAiHeadingRequest& request) override;
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;
  float clearance;
};

// The running jump, phases 0-7.
class CQAiJumpState : public CQAiState {
 public:
  CQAiJumpState(CQAiOrder* order, CQAiJumpStateDef* def);
  bool AllowsEngage() override { return false; }
  bool AllowsHitReaction() override { return false; }
  bool AcceptsCommands() override { return false; }
  bool AllowsTrackSlack() override { return false; }
  void Update(float dt) override;
  CQAiStateDef* Definition() override { return def; }

  int32_t Phase() const { return phase; }
  float Top() const { return top; }
  float LandingDistance() const { return landingDistance; }

 private:
  int32_t phase = 0;
  float boost, coast, wait, fall, brake, speed;
  float cruiseEnd = 0.0f;
  float landingDistance = 0.0f;
  float top = 0.0f;
  CQAiJumpStateDef* def;
};

// jump -> a point -> return: the order running it ends once the vehicle
// has landed at the point.
class CQAiJumpFragment {
 public:
  CQAiJumpFragment(float clearance, const QVec3& point);
  CQAiJumpFragment(const CQAiJumpFragment&) = delete;
  CQAiJumpFragment& operator=(const CQAiJumpFragment&) = delete;

  CQAiJumpStateDef* Start() { return &jump; }
  CQAiBranchStateDef* Point() { return &point; }
  CQAiStateDef* End() { return &end; }

 private:
  CQAiJumpStateDef jump;
  CQAiBranchStateDef point;
  CQAiReturnStateDef end;
};
