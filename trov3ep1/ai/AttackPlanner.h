// The fighting part of an AI pilot's brain: it measures the weapons' reach,
// chooses a target and a body part, keeps torso and weapons on it, plans
// which weapons fire together, holds fire while something stands in the line
// of fire, adds the pilot's aiming error and pulls the trigger.
#pragma once

#include <cfloat>
#include <cstdint>

#include "qmath.h"

class CQAiPilot;
class CQTargetable;
class CQTrovPart;
class CQVehicle;
class CQWeapon;
class CQWeaponGroups;
struct CQTargetRef;
class CQAttackPlanner;
class CQAimJitter;

// What one Update works on.
struct CQAttackFrame {
  CQVehicle* vehicle = nullptr;
  CQWeaponGroups* groups = nullptr;
  CQTargetRef* target = nullptr;
};

// The current target and the aim at it; replaced on every new choice.
class CQAttackPlan {
 public:
  virtual ~CQAttackPlan() = default;

  // The plan while its target slot still holds a reference, else null.
  virtual CQAttackPlan* Validate(CQTargetable** gone);
  // Some weapon (of the current group once the fire plan is ready) points
  // at the groups' aim point within the cone: cosine strictly above.
  virtual bool AimCheck(CQAttackPlanner* planner, CQAttackFrame* frame, float cosine);
  virtual bool TestAimLimit(float value);
  virtual bool CheckView(float cosine) { return TrackTarget(cosine); }
  virtual bool CheckViewExact() { return CheckView(1.0f); }
  // Points vehicle and weapons at the target; whether the direction lies
  // within the vehicle's limits or within the cone of the cosine.
  virtual bool TrackTarget(float cosine);
  virtual bool TrackTargetExact() { return TrackTarget(1.0f); }
  virtual bool LineOfSight();
  virtual QVec3 AimPoint();

  // Some weapon has the aim point in its firing arc.
  bool AnyWeaponInArc();
  CQTargetRef* Target() const { return targetSlot ? *targetSlot : nullptr; }

  CQTargetRef** targetSlot = nullptr;
  float score = 0.0f;
  uint8_t inArc = 0;
  uint8_t lineOfSight = 0;
  int32_t firePlanReady = 0;
  CQVehicle* shooter = nullptr;
  QVec3 origin{0, 0, 0};
  CQTrovPart* targetPart = nullptr;
  QVec3 partPoint{0, 0, 0};
};

// The pilot's values that tune the attack and that its parameter block has
// no word for.
struct CQAttackPilotValues {
  float baseAttackRange = 150.0f;
  float attackWindow = 2.0f;  // seconds of a run; also the fire plan's rate factor
  float attackPause = 1.5f;   // seconds of rest after a run
  float aimError = 1.0f;
  float assistedAimFactor = 0.5f;  // with a targeting computer or fire control
};

// Attack states, stored as these numbers.
enum CQAttackState : int32_t {
  kAttackMeasure = 1,
  kAttackPause = 2,
  kAttackPrepare = 3,
  kAttackAim = 4,
  kAttackAimAgain = 5,
  kAttackFire = 6,
  kAttackChoose = 7,
  kAttackReset = 8,
};

struct CQTargetCandidate;

class CQAttackPlanner {
 public:
  CQAttackPlanner();
  ~CQAttackPlanner();
  CQAttackPlanner(const CQAttackPlanner&) = delete;
  CQAttackPlanner& operator=(const CQAttackPlanner&) = delete;

  void SetPilot(CQAiPilot* pilot);
  void Bind(CQAiPilot* p) { SetPilot(p); }
  // The attack-state machine, once a frame.
  void Update(float dt);
  void Step(float dt) { Update(dt); }
  // Ends the run at the next update and makes the next choice look afresh.
  void HoldFire();
  void OnFriendlyFire(CQTargetable* victim);
  // A hint about whom to attack, used by the next choice only.
  void SetPreferredTarget(CQTargetable* object);
  // Drops object where it is the commanded or the preferred target.
  void ForgetObject(CQTargetable* object);
  void Forget(CQTargetable* object) { ForgetObject(object); }

  // ---- target choice ----
  CQAttackPlan* ChooseTarget(CQAttackFrame* frame);
  CQTargetCandidate* TryTarget(CQAttackFrame* frame, CQTargetable* object, CQTargetCandidate* out);
  CQTargetCandidate* TryLatestAttacker(CQAttackFrame* frame, CQTargetCandidate* out);
  CQTargetCandidate* TryStrongestAttacker(CQAttackFrame* frame, CQTargetCandidate* out);
  CQTargetCandidate* ChooseBestTarget(CQAttackFrame* frame, CQTargetCandidate* out);

  // The pilot's targeting values (from its parameter block).
  float RechooseInterval() const;
  float ThreatWindow() const;
  int32_t TargetMode() const;
  int32_t AimMode() const;
  // Torso, legs, arms, head.
  void PartWeights(float out[4]) const;
  uint8_t TargetKinds() const;
  bool MissionTargetBit() const;
  CQAiPilot* Pilot() const { return pilot; }
  CQVehicle* Vehicle() const;
  CQAimJitter* Jitter() const { return jitter; }

  // ---- the constant block ----
  int32_t state = kAttackReset;
  float nextDecision = FLT_MAX;
  float retryAfterPlan = 3.0f;
  float retryAfterNoPlan = 6.0f;
  float basePause = 1.0f;
  CQAttackPlan* plan = nullptr;
  float cosAimCone = 0.0f;
  float cosViewCone = 0.0f;
  float cosFireViewCone = 0.0f;
  CQTargetable* friendlyVictim = nullptr;
  float engagementRange = 0.0f;
  float pause = 0.0f;
  uint8_t hold = 0;
  float heatFireLimit = 0.9f;
  float heatShotLimit = 1.5f;
  float rateFactor = 1.0f;
  float ammoRuleHealth = 0.3f;
  float ammoRuleFraction = 0.2f;
  float rechooseTime = 0.0f;
  float threatDecay = 0.3f;
  float planConeLimit = 0.473451f;
  float coolantDelay = 1.0f;
  float coolantDeadline = FLT_MAX;
  float coolantHeat = 1.1f;
  float firePlanLife = 0.5f;
  float firePlanExpiry = 0.0f;

  CQAiPilot* pilot = nullptr;
  CQTargetable* commandedTarget = nullptr;
  CQTargetable* preferredTarget = nullptr;
  CQAttackPilotValues values;

 private:
  void Stop(CQAttackFrame* frame);
  void StopAfterRun(CQAttackFrame* frame);
  void FireStep(CQAttackFrame* frame, float dt, bool heatOk);
  void RefreshFirePlan(CQAttackFrame* frame);
  bool Expired(CQAttackFrame* frame) const;
  void SetTrigger(bool pressed);

  CQAimJitter* jitter = nullptr;
};

// The heat monitor of one frame: renews the deadline while heat is at most
// coolantHeat, flushes once it has passed (and renews it, so that a Trov
// that stays hot waits again before the next flush). Whether a flush is due.
bool AttackCoolantDue(float now, float heat, float coolant, float coolantHeat, float coolantDelay, float* deadline);

// The line-of-fire clearance: a lateral clearance of 10 units at 30 and at
// 200 units, held at those values nearer and farther.
constexpr float kLineOfFireNear = 30.0f;
constexpr float kLineOfFireFar = 200.0f;
constexpr float kLineOfFireClearance = 10.0f;
// The cosine a contact at that distance must exceed to block the line of fire.
float LineOfFireThreshold(float distance);
// Whether contact stands in the line of fire toward target (the target's own
// reference always does).
bool LineOfFireBlocks(CQTargetRef* contact, CQTargetRef* target);
// The first contact, nearest first, that the clearance cone reports; it is
// the target's own reference when nothing nearer blocks.
CQTargetRef* LineOfFireFirst(CQTargetable* shooter, CQTargetRef* target);
