// The fire plan (which weapons fire together at the current target, within
// the heat the vehicle can still take) and the aiming error of a computer
// pilot (the aim point wanders within a circle around the true one).
#pragma once

#include <cstdint>

#include "qmath.h"

class CQAiPilot;
class CQAttackPlan;
class CQWeapon;
class CQWeaponGroups;

// One weapon's figures for the fire plan.
struct CQFirePlanEntry {
  CQWeapon* weapon = nullptr;
  uint8_t usable = 0;
  float heatRate = 0.0f;
  float heatPerShot = 0.0f;
  float damageRate = 0.0f;
  uint8_t ammoOk = 0;
  uint8_t bothOk = 0;
  uint8_t shotOk = 0;
};

// The headrooms of one plan: heat rate, heat per shot, and the ammunition
// fraction a weapon must exceed (0 or less: the rule is off).
struct CQFirePlanLimits {
  float rateHeadroom = 0.0f;
  float shotHeadroom = 0.0f;
  float ammoThreshold = 0.0f;
};

// What a weapon offers before the headrooms are applied.
struct CQFirePlanInput {
  bool usable = false;
  float ammoFraction = 1.0f;
  float heatRate = 0.0f;
  float heatPerShot = 0.0f;
  float damageRate = 0.0f;
};

// Fills the entries' flags from the inputs and picks the weapons that fire
// together; their indexes (into the inputs) go to out in firing order.
// The count chosen, 0 when no weapon may fire.
int FirePlanSelect(const CQFirePlanInput* inputs, int n, const CQFirePlanLimits& limits, int* out);

// The ammunition fraction of a weapon for the ammunition rule.
float FirePlanAmmoFraction(CQWeapon* weapon);

// Assisted-aim equipment: a targeting computer and fire control.
constexpr int kEquipTargetingComputer = 14;
constexpr int kEquipFireControl = 3;
// A Trov of this chassis is never locked on.
constexpr int kChassisNoLock = 11;
// The aiming error's slope per unit of distance and the distance cap.
constexpr float kAimErrorSlope = 0.02f;
constexpr float kAimErrorDistanceCap = 100.0f;

// A unit axis perpendicular to the unit vector d: from the coordinate of d
// smallest in size (the first on ties).
QVec3 AimPerpendicular(const QVec3& d);

class CQAimJitter {
 public:
  void Start(CQAttackPlan* plan, CQWeapon* weapon, CQAiPilot* pilot);
  void Apply(float dt, CQAttackPlan* plan, CQWeapon* weapon, CQWeaponGroups* groups, CQAiPilot* pilot);

  // The scale s, the muzzle, the direction d and the capped distance D of
  // the current aim; false (and inactive) when s is 0.
  bool Measure(CQAttackPlan* plan, CQWeapon* weapon, CQAiPilot* pilot);
  void SetDrift(const QVec3& a, const QVec3& b, float s, float distance);
  // Draws a new drift once the point left the circle; a point behind the
  // muzzle is brought forward (point may move).
  void Redraw(CQAttackPlan* plan, CQWeapon* weapon, CQAiPilot* pilot, QVec3* point);
  // Start's offset and drift once measured (scale, muzzle, direction and
  // distance given).
  void StartMeasured();

  QVec3 offset{0, 0, 0};
  QVec3 drift{0, 0, 0};
  uint8_t active = 0;
  float radiusSquared = 1.0f;

  // The last measure.
  float scale = 0.0f;
  QVec3 muzzle{0, 0, 0};
  QVec3 direction{0, 0, -1};
  float distance = 0.0f;
  QVec3 aim{0, 0, 0};
};
