/*
 * Decides which weapons fire together in an attack and how far an AI pilot's aim strays from the
 * target. PlanAttack turns the shooter's heat, health and range into limits and per-weapon
 * figures, lets FirePlanSelect choose, and refills weapon group 0 with the result. The aiming
 * error is an offset that drifts inside a circle around the aim point: Start measures the shot and
 * draws the first offset, Apply moves it each tick and hands the point to the weapon groups, and
 * Redraw measures again once the offset leaves the circle.
 */
#include "AiFirePlan.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "AiPilot.h"
#include "AttackPlanner.h"
#include "Detail.h"
#include "Trov.h"
#include "Vehicle.h"
#include "WeaponGroups.h"
#include "qutl_misc.h"

namespace {

constexpr float kPi = 3.14159265358979f;

float dot(const QVec3& a, const QVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
QVec3 cross(const QVec3& a, const QVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
QVec3 scaled(const QVec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
QVec3 add(const QVec3& a, const QVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
QVec3 sub(const QVec3& a, const QVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
QVec3 unit(QVec3 v) {
  qVecNormalize(&v);
  return v;
}

// A signed draw in [-1, 1].
float signedDraw() { return static_cast<float>(qUtlRand()) * 2.0f / static_cast<float>(kQUtlRandMax) - 1.0f; }

// Null as soon as a link is missing, for instance for a shooter without an AI pilot. PlanAttack
// then falls back to fixed values.
CQAttackPlanner* plannerOf(CQTargetable* shooter) {
  CQVehicle* v = shooter ? shooter->AsVehicle() : nullptr;
  CQController* c = v ? v->GetController() : nullptr;
  CQAiPilot* pilot = c ? c->AsAiPilot() : nullptr;
  return pilot ? pilot->Planner() : nullptr;
}

}  // namespace

// ---- the fire plan ----

float FirePlanAmmoFraction(CQWeapon* weapon) {
  if (!weapon || !weapon->counter) return 1.0f;
  const int n = weapon->GetAmmoCount();
  // Must come before the division: a count of -1 stands for no limit and would otherwise give a
  // negative fraction. A count of 30 with a capacity of 120 gives 0.25.
  if (n == -1) return 1.0f;
  const int capacity = weapon->counter->GetCapacity();
  if (n == capacity) return 1.0f;
  if (capacity <= 0) return n > 0 ? 1.0f : 0.0f;
  return static_cast<float>(n) / static_cast<float>(capacity);
}

// Writes the chosen indices to out, strongest damage first, and returns their number. A weapon
// must fit both headrooms by itself before it can be combined with others. out needs room for
// every candidate, not just for the number returned.
int FirePlanSelect(const CQFirePlanInput* inputs, int n, const CQFirePlanLimits& limits, int* out) {
  n = std::clamp(n, 0, kWeaponsMax);
  CQFirePlanEntry e[kWeaponsMax];
  // With a threshold of 0 the rule has to be off outright, since an empty weapon's fraction of 0
  // would fail the strict comparison.
  const bool ruleOff = !(limits.ammoThreshold > 0.0f);
  int usable = 0, shotOk = 0, bothOk = 0, bothAndAmmo = 0;
  int leastRate = -1, leastShot = -1;
  for (int i = 0; i < n; ++i) {
    const CQFirePlanInput& in = inputs[i];
    if (!in.usable) {
      e[i].heatRate = e[i].heatPerShot = FLT_MAX;
      continue;
    }
    e[i].usable = 1;
    e[i].ammoOk = ruleOff || in.ammoFraction > limits.ammoThreshold;
    e[i].heatRate = in.heatRate;
    e[i].heatPerShot = in.heatPerShot;
    e[i].damageRate = in.damageRate;
    e[i].shotOk = in.heatPerShot < limits.shotHeadroom;
    e[i].bothOk = e[i].shotOk && in.heatRate < limits.rateHeadroom;
    ++usable;
    shotOk += e[i].shotOk;
    bothOk += e[i].bothOk;
    bothAndAmmo += e[i].bothOk && e[i].ammoOk;
    if (e[i].bothOk && (leastRate < 0 || e[i].heatRate < e[leastRate].heatRate)) leastRate = i;
    if (leastShot < 0 || e[i].heatPerShot < e[leastShot].heatPerShot) leastShot = i;
  }
  if (usable == 0 || shotOk == 0) return 0;
  // No weapon can keep firing within the rate headroom, but at least one can afford a single shot,
  // so the one with the least heat per shot goes alone.
  if (bothOk == 0) {
    out[0] = leastShot;
    return 1;
  }
  if (bothOk == 1) {
    out[0] = leastRate;
    return 1;
  }
  int m = 0;
  for (int i = 0; i < n; ++i)
    if (e[i].bothOk && (bothAndAmmo == 0 || e[i].ammoOk)) out[m++] = i;
  if (m >= 2)
    std::stable_sort(out, out + m, [&e](int a, int b) { return e[a].damageRate > e[b].damageRate; });
  float rate = 0.0f, shot = 0.0f;
  for (int k = 0; k < m; ++k) {
    rate += e[out[k]].heatRate;
    shot += e[out[k]].heatPerShot;
    // Stops at the first weapon that oversteps and does not look for a smaller one behind it. With
    // a rate headroom of 0.5 and rates of 0.3, 0.3 and 0.1 the answer is 1.
    if (rate > limits.rateHeadroom || shot > limits.shotHeadroom) return k;
  }
  return m;
}

bool CQWeaponGroups::PlanAttack(CQTargetRef* t, const QVec3* a, float f, float c) {
  if (!t || !t->source) return false;
  CQTargetable* shooter = t->source;
  const float heat = shooter->GetHeat();
  const float health = shooter->GetHealthRatio();
  const float q = t->distanceSquared;
  CQAttackPlanner* p = plannerOf(shooter);
  // Heat is reckoned with at least the planner's own rate factor, while damage below uses f alone.
  const float g = p ? std::max(p->rateFactor, f) : 0.0f;
  CQFirePlanLimits limits;
  if (shooter->AsTrov()) {
    // A Trov without an AI pilot keeps the planner's own starting values.
    const float fire = p ? p->heatFireLimit : 0.9f, shotLimit = p ? p->heatShotLimit : 1.5f;
    const float ruleHealth = p ? p->ammoRuleHealth : 0.3f, ruleFraction = p ? p->ammoRuleFraction : 0.2f;
    // At a heat of 0.6 the fallback limits leave 0.3 for the sustained rate and 0.9 for the shots
    // together.
    limits.rateHeadroom = fire - heat;
    limits.shotHeadroom = shotLimit - heat;
    // Below the rule's health the threshold is 0, so a badly damaged Trov no longer saves
    // ammunition.
    limits.ammoThreshold = health >= ruleHealth ? ruleFraction : 0.0f;
  } else {
    limits.rateHeadroom = limits.shotHeadroom = FLT_MAX;
  }
  const int n = static_cast<int>(std::min<uint32_t>(count, kWeaponsMax));
  CQFirePlanInput inputs[kWeaponsMax];
  for (int i = 0; i < n; ++i) {
    CQWeapon* w = weapons[i];
    if (!w) continue;
    CQFirePlanInput& in = inputs[i];
    // Ranges are compared as squares, and both ends are excluded. A null a skips the arc test.
    in.usable = w->CanFire() && (!a || w->InFiringArc(a)) && w->GetMinRangeSq() < q && w->GetRangeSq() > q;
    in.ammoFraction = FirePlanAmmoFraction(w);
    in.heatRate = w->ScaledHeatRate(g);
    in.heatPerShot = w->GetHeatPerShot();
    in.damageRate = w->ScaledDamageRate(f);
  }
  int chosen[kWeaponsMax];
  const int m = FirePlanSelect(inputs, n, limits, chosen);
  // Returns before group 0 is touched, so a failed plan leaves the earlier grouping and fire mode
  // as they were.
  if (m == 0) return false;
  CQWeaponGroup* first = groups[0];
  if (!first) return false;
  while (first->count > 0) first->Remove(first->weapons[first->count - 1]);
  for (int k = 0; k < m; ++k) {
    first->Add(weapons[chosen[k]]);
    weapons[chosen[k]]->SetAimConeLimit(c);
  }
  fireMode = kFireGroup;
  return true;
}

// ---- the aiming error ----

QVec3 AimPerpendicular(const QVec3& d) {
  const float size[3] = {std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)};
  int k = 0;
  if (size[1] < size[k]) k = 1;
  if (size[2] < size[k]) k = 2;
  const float dk = k == 0 ? d.x : (k == 1 ? d.y : d.z);
  QVec3 e{k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f, k == 2 ? 1.0f : 0.0f};
  return unit(sub(e, scaled(d, dk)));
}

// A scale of 0 means no error and switches the jitter off. The aim, muzzle, direction and distance
// are refreshed only when it is active. Having both kinds of aiming equipment reduces the scale
// once, not twice.
bool CQAimJitter::Measure(CQAttackPlan* plan, CQWeapon* weapon, CQAiPilot* pilot) {
  CQTargetRef* ref = plan ? plan->Target() : nullptr;
  CQTargetable* target = ref ? ref->GetTarget() : nullptr;
  CQVehicle* shooter = plan ? plan->shooter : nullptr;
  CQAttackPlanner* planner = pilot ? pilot->Planner() : nullptr;
  scale = 0.0f;
  if (target && target->AsVehicle() && planner && shooter) {
    scale = DetailIntensity().aiAim * planner->values.aimError;
    CQTrov* trov = TrovChecked(shooter->AsTrov());
    if (trov && (TrovEquipmentCount(trov, kEquipTargetingComputer) > 0 ||
                 TrovEquipmentCount(trov, kEquipFireControl) > 0))
      scale *= planner->values.assistedAimFactor;
  }
  active = scale != 0.0f;
  if (!active) return false;
  aim = plan->AimPoint();
  // A destroyed weapon has no muzzle: the error is measured from the vehicle.
  if (!weapon || !weapon->ComputeAim(&aim, &muzzle, &direction, nullptr, nullptr)) {
    const float* p = shooter->GetTargetableWorldPosition();
    muzzle = p ? QVec3{p[0], p[1], p[2]} : QVec3{0, 0, 0};
    if (qVecDirection(&muzzle, &aim, &direction) <= 0.0f) direction = QVec3{0, 0, -1};
  }
  distance = std::min(ref->GetDistance(), kAimErrorDistanceCap);
  return true;
}

// a and b must be perpendicular and of length 1. The drift then has length r, one circle radius
// per unit of dt, and points at most 45 degrees to either side of a.
void CQAimJitter::SetDrift(const QVec3& a, const QVec3& b, float s, float d) {
  const float r = kAimErrorSlope * s * d;
  radiusSquared = r * r;
  const float theta = signedDraw() * kPi / 4.0f;
  drift = add(scaled(a, r * std::cos(theta)), scaled(b, r * std::sin(theta)));
}

void CQAimJitter::StartMeasured() {
  const QVec3 a = AimPerpendicular(direction);
  const QVec3 b = cross(direction, a);
  // The first offset lies between 0.6 and 1.0 of the circle's radius.
  const float r0 = (0.6f + static_cast<float>(qUtlRand()) * 0.4f / static_cast<float>(kQUtlRandMax)) *
                   kAimErrorSlope * scale * distance;
  const float phi = signedDraw() * kPi;
  offset = add(scaled(a, r0 * std::cos(phi)), scaled(b, r0 * std::sin(phi)));
  // The point starts off the target and drifts back across it.
  QVec3 back = scaled(offset, -1.0f);
  if (qVecNormalize(&back) <= 0.0f) back = a;
  SetDrift(back, cross(direction, back), scale, distance);
}

void CQAimJitter::Start(CQAttackPlan* plan, CQWeapon* weapon, CQAiPilot* pilot) {
  if (Measure(plan, weapon, pilot)) StartMeasured();
}

void CQAimJitter::Apply(float dt, CQAttackPlan* plan, CQWeapon* weapon, CQWeaponGroups* groups, CQAiPilot* pilot) {
  if (!groups || !plan) return;
  CQTargetRef* ref = plan->Target();
  CQTrov* target = ref ? TrovChecked(ref->GetTargetTrov()) : nullptr;
  // Set before the test for active, so it also holds for a shooter that aims without error.
  groups->lockingAllowed = !(target && target->Chassis() == kChassisNoLock);
  const QVec3 point = plan->AimPoint();
  if (!active) {
    groups->SetAimPoint(&point);
    return;
  }
  // The offset is added to the plan's current aim point, so the error travels along with a moving
  // target.
  offset = add(offset, scaled(drift, dt));
  QVec3 p = add(point, offset);
  if (dot(offset, offset) > radiusSquared) {
    Redraw(plan, weapon, pilot, &p);
  }
  groups->SetAimPoint(&p);
}

void CQAimJitter::Redraw(CQAttackPlan* plan, CQWeapon* weapon, CQAiPilot* pilot, QVec3* point) {
  // If the measurement fails, the point stays as it is for this tick; active is now off, so the
  // next Apply uses the exact aim point.
  if (!Measure(plan, weapon, pilot)) return;
  QVec3& p = *point;
  const float l = dot(sub(p, muzzle), direction);
  if (l >= 0.0f) {
    // The drift starts again from the centre, but the point itself is left alone, so this tick
    // still aims at the old place.
    offset = QVec3{0, 0, 0};
    const QVec3 a = AimPerpendicular(direction);
    SetDrift(a, cross(direction, a), scale, distance);
    return;
  }
  // The point lies behind the muzzle: bring it forward to the distance.
  if (-l != distance) p = add(muzzle, scaled(sub(p, muzzle), distance / -l));
  offset = sub(p, aim);
  if (dot(offset, offset) == 0.0f) offset = AimPerpendicular(direction);
  const QVec3 a = unit(scaled(offset, -1.0f));
  SetDrift(a, cross(direction, a), scale, distance);
}
