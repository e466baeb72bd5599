// Whom the attack planner attacks: the filter over the contacts, the score
// that ranks them (lower is better), the hand-over to the vehicle's current
// target, and the body part of a Trov to aim at.
#pragma once

#include <cstdint>

#include "qmath.h"

class CQAttackPlanner;
class CQAiPilot;
class CQCmdTarget;
class CQTargetable;
class CQTrov;
class CQTrovPart;
class CQVehicle;
struct CQTargetRef;

// At most this many contacts, nearest first, are scored in one choice.
constexpr int kTargetChoiceMax = 8;

struct CQTargetCandidate {
  // The empty candidate: its slot addresses a null reference.
  static const CQTargetCandidate& Empty();
  bool IsEmpty() const { return !slot || !*slot; }
  CQTargetRef* Ref() const { return slot ? *slot : nullptr; }
  // Makes the candidate the vehicle's current target; its slot then becomes
  // the vehicle's current-target field. False when the vehicle refuses it.
  static bool Accept(CQTargetCandidate* candidate, CQVehicle* vehicle);

  CQTargetRef** slot = nullptr;
  float score = 0.0f;
  uint8_t inArc = 0;
  uint8_t lineOfSight = 0;
};

class CQTargetFilter {
 public:
  CQTargetFilter(CQAttackPlanner* planner, CQVehicle* shooter, int32_t limit);
  // Whether ref may not be attacked; each admitted reference counts.
  bool Reject(CQTargetRef* ref);

  CQAttackPlanner* planner;
  CQVehicle* shooter;
  CQAiPilot* pilot;
  CQCmdTarget* marker;
  int32_t limit;
  int32_t count = 0;
  uint8_t attackEverything = 0;
};

class CQTargetScorer {
 public:
  CQTargetScorer(CQVehicle* shooter, CQAttackPlanner* planner, float range);
  // Fills the candidate's score and bytes; false when it is rejected.
  bool Score(CQTargetCandidate* candidate);

  CQVehicle* shooter;
  CQAttackPlanner* planner;
  float rangeSquared;
  uint8_t active = 1;
};

// The distance weight of a squared distance: it never falls below 1600 (a
// target 40 units away), so nearer targets all weigh the same without a
// jump at 40 units.
float TargetDistanceWeight(float distanceSquared);
// Whether an elevation (the height of the unit direction) is too steep to
// score: |uy| of 0.5 or more.
bool TargetTooSteep(float uy);
// The elevation and heading part of the score: (0.25 / (0.25 - uy²) × (2 - h))² × w.
float TargetBearingScore(float uy, float h, float w);
// Health and heat factors: (health + 0.5) × 2/3, and for a Trov (1.5 - q) × 2/3
// with q = 1 above heat 1.5, else heat × 2/3.
float TargetHealthFactor(float health);
float TargetHeatFactor(float heat);
// Whether a friend recently hit stands near the line of fire: the victim's
// unit direction v and distance dv against the candidate's direction u.
// 1 rejects the candidate, 0 forgets the victim.
int FriendlyVictimTest(const QVec3& u, const QVec3& v, float dv);

// Parts compared by aim mode, in this order.
enum CQAimPart : int32_t { kAimTorso, kAimHead, kAimLeftArm, kAimRightArm, kAimLeftLeg, kAimRightLeg };
constexpr int kAimPartCount = 6;
// The part to aim at by the aim mode from the armour of each part (in
// CQAimPart order) and the pilot's weights (torso, legs, arms, head); roll is
// a draw of 0..32767, used by the weighted modes only.
int ChooseAimPart(int aimMode, const float armour[kAimPartCount], const float weights[4], int32_t roll);
// The Trov part for an aim part (a leg is aimed at through its calf); null
// when the Trov lacks it.
CQTrovPart* AimPartOf(CQTrov* trov, int part);
