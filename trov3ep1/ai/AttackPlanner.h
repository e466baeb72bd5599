// What the AI pilot asks of its attack planner: the combat code fills it in.
#pragma once

class CQAiPilot;
class CQTargetable;

class CQAttackPlanner {
 public:
  CQAttackPlanner();
  ~CQAttackPlanner();
  CQAttackPlanner(const CQAttackPlanner&) = delete;
  CQAttackPlanner& operator=(const CQAttackPlanner&) = delete;

  void Bind(CQAiPilot* pilot);
  // Plans again from the current contacts.
  void HoldFire();
  // A hint about whom to attack, then a new plan.
  void SetPreferredTarget(CQTargetable* object);
  void Step(float dt);
  // Drops object when it is the current or the secondary target.
  void Forget(CQTargetable* object);

  CQAiPilot* pilot = nullptr;
  CQTargetable* commandedTarget = nullptr;
  CQTargetable* preferredTarget = nullptr;
};
