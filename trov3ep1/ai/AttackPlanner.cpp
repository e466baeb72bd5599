/*
 * Runs an AI pilot's attack as a state machine: successive calls to Update measure the reach,
 * choose a target, turn the aim, plan a weapon group and fire until the attack window closes. The
 * plan holds the target and the results of the aim checks between steps, while the planner holds
 * the timers. One timer, nextDecision, serves in turn as the deadline for getting a shot, the end
 * of the firing window and the end of the pause. Stop is the common way out of an attack; HoldFire
 * only leaves a mark that later steps turn into a Stop.
 */
#include "AttackPlanner.h"

#include <algorithm>
#include <cmath>

#include "AiFirePlan.h"
#include "AiPilot.h"
#include "AiTargetChoice.h"
#include "Trov.h"
#include "TrovParts.h"
#include "Vehicle.h"
#include "WeaponGroups.h"
#include "gcls.h"

namespace {

float now() { return AiWorld().Clock(); }

float dot(const QVec3& a, const QVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

QVec3 worldPosition(CQTargetable* object) {
  const float* p = object ? object->GetTargetableWorldPosition() : nullptr;
  return p ? QVec3{p[0], p[1], p[2]} : QVec3{0, 0, 0};
}

}  // namespace

// ---- the heat monitor and the line of fire ----

bool AttackCoolantDue(float time, float heat, float coolant, float coolantHeat, float coolantDelay, float* deadline) {
  // Each call at or below coolantHeat pushes the deadline ahead, so a flush needs heat that stays
  // above it for longer than the delay. With a delay of 3 and the last cool call at time 10, the
  // first flush can come just after 13.
  if (heat <= coolantHeat) {
    *deadline = time + coolantDelay;
    return false;
  }
  if (time > *deadline && coolant > 0.0f) {
    // A Trov that stays hot waits the delay again rather than flushing every frame.
    *deadline = time + coolantDelay;
    return true;
  }
  return false;
}

// Gives the cosine of the angle that the clearance spans at this distance, exact at the near and
// far ends and linear in between. Halfway along the span tau is 0.5 and the result is the mean of
// the two; outside the span it stays at the nearer end.
float LineOfFireThreshold(float distance) {
  static const float nearCos = kLineOfFireNear / std::hypot(kLineOfFireClearance, kLineOfFireNear);
  static const float farCos = kLineOfFireFar / std::hypot(kLineOfFireClearance, kLineOfFireFar);
  const float span = kLineOfFireFar - kLineOfFireNear;
  const float x = distance - kLineOfFireNear;
  const float tau = x <= 0.0f ? 0.0f : (x >= span ? 1.0f : x / span);
  return nearCos + tau * (farCos - nearCos);
}

// The target counts as blocking itself, so a search that reaches it first returns it. For other
// contacts the two directions are compared by angle only; the contact's distance sets the
// threshold but is not compared with the target's.
bool LineOfFireBlocks(CQTargetRef* contact, CQTargetRef* target) {
  if (!contact || !target) return false;
  if (contact == target) return true;
  const float d = contact->GetDistance();
  target->GetDistance();
  return dot(contact->direction, target->direction) > LineOfFireThreshold(d);
}

// Returns the first match in the order of the contact list, so that order decides what counts as
// being in front. FireStep treats both null and the target itself as a clear line.
CQTargetRef* LineOfFireFirst(CQTargetable* shooter, CQTargetRef* target) {
  if (!shooter || !target) return nullptr;
  for (CQTargetRef* c : shooter->contacts)
    if (LineOfFireBlocks(c, target)) return c;
  return nullptr;
}

// ---- the longest reach ----

CQWeapon* CQWeaponGroups::GetLongestRangeWeapon() {
  if (count == 0) return nullptr;
  const uint32_t n = std::min<uint32_t>(count, kWeaponsMax);
  // The first slot may be null; the loop then takes the next weapon it finds, and null comes back
  // only when none of the n slots holds one.
  CQWeapon* best = weapons[0];
  for (uint32_t i = 1; i < n; ++i) {
    CQWeapon* w = weapons[i];
    if (!w) continue;
    // A best weapon that cannot shoot gives way to anything.
    if (!best || !best->HasType() || best->GetAmmoCount() == 0 || best->GetDamage() >= 1.0f ||
        w->GetRangeSq() > best->GetRangeSq())
      best = w;
  }
  return best;
}

// ---- the plan ----

CQAttackPlan* CQAttackPlan::Validate(CQTargetable** gone) {
  // The caller's pointer is cleared only when the target no longer resolves; otherwise it is left
  // as it was.
  if (Target()) return this;
  if (gone) *gone = nullptr;
  return nullptr;
}

bool CQAttackPlan::TestAimLimit(float value) { return shooter && shooter->TestAimLimit(value); }

QVec3 CQAttackPlan::AimPoint() {
  CQTargetRef* ref = Target();
  CQTargetable* target = ref ? ref->GetTarget() : nullptr;
  // A chosen part comes before the target's own aim position. If its node gives no position this
  // time, the last one stored in partPoint is used again.
  if (targetPart && targetPart->node) {
    QVec3 p;
    if (gwNodeGetWorldPosition(targetPart->node, &p) == 0) partPoint = p;
    return partPoint;
  }
  const float* p = target ? target->GetTargetPosition() : nullptr;
  return p ? QVec3{p[0], p[1], p[2]} : worldPosition(target);
}

bool CQAttackPlan::TrackTarget(float cosine) {
  CQTargetRef* ref = Target();
  if (!ref || !ref->GetTarget() || !shooter) return false;
  CQWeaponGroups* groups = shooter->weaponGroups;
  // Until a fire plan is ready no weapon is picked, and the aim starts from the vehicle's position
  // instead of a muzzle.
  CQWeapon* weapon = firePlanReady && groups ? groups->GetCurrentWeapon() : nullptr;
  QVec3 aim;
  if (!shooter->ComputeAimPoint(ref, weapon, &aim)) return false;
  if (!weapon || !weapon->GetMuzzlePosition(&origin)) origin = worldPosition(shooter);
  QVec3 d{aim.x - origin.x, aim.y - origin.y, aim.z - origin.z};
  qVecNormalize(&d);
  QVec3 l = d;
  // Multiplying by the matrix rows turns the world direction into the vehicle's own axes, which
  // the direction limits and the aim target use.
  if (const QMatrix* m = shooter->matrix)
    l = QVec3{m->m[0] * d.x + m->m[1] * d.y + m->m[2] * d.z, m->m[3] * d.x + m->m[4] * d.y + m->m[5] * d.z,
              m->m[6] * d.x + m->m[7] * d.y + m->m[8] * d.z};
  QVec3 clamped{0, 0, 0};
  const bool within = shooter->ClampToDirectionRange(&l, &clamped);
  shooter->SetAimTarget(&l);
  if (groups) groups->SetAimPoint(&aim);
  // The aim is set even when this fails, so the vehicle keeps turning toward the target. A
  // direction beyond the limits still passes if clamping moved it little: with a cosine of 0.866,
  // about 20 degrees off passes and 40 does not.
  return within || dot(clamped, l) >= cosine;
}

// One weapon on target is enough. With a fire plan only the current group is tested, without one
// all the vehicle's weapons. It reads the aim point that TrackTarget stored, so TrackTarget must
// run first.
bool CQAttackPlan::AimCheck(CQAttackPlanner*, CQAttackFrame*, float cosine) {
  CQWeaponGroups* groups = shooter ? shooter->weaponGroups : nullptr;
  if (!groups) return false;
  CQWeapon* const* list = groups->weapons;
  uint32_t n = groups->count;
  if (firePlanReady) {
    const int g = groups->currentGroup;
    CQWeaponGroup* group = g >= 0 && g < kWeaponGroupCount ? groups->groups[g] : nullptr;
    if (!group) return false;
    list = group->weapons;
    n = group->count;
  }
  n = std::min<uint32_t>(n, kWeaponsMax);
  for (uint32_t i = 0; i < n; ++i) {
    CQWeapon* w = list[i];
    float raw = 0.0f, reported = 0.0f;
    if (!w || !w->ComputeAim(&groups->aimPoint, nullptr, nullptr, &raw, &reported)) continue;
    // A direction outside the fire point's cone is reported as the forward
    // axis (cosine 1): that weapon does not point at the target at all.
    if (reported == raw && reported > cosine) return true;
  }
  return false;
}

bool CQAttackPlan::LineOfSight() {
  CQTargetRef* ref = Target();
  CQTargetable* target = ref ? ref->GetTarget() : nullptr;
  // The result is kept in the plan, where FireStep reads it without testing again.
  lineOfSight = shooter && target && AiWorld().LineOfSight(shooter, target) ? 1 : 0;
  return lineOfSight != 0;
}

bool CQAttackPlan::AnyWeaponInArc() {
  CQWeaponGroups* groups = shooter ? shooter->weaponGroups : nullptr;
  if (!groups) return false;
  const QVec3 p = AimPoint();
  const uint32_t n = std::min<uint32_t>(groups->count, kWeaponsMax);
  for (uint32_t i = 0; i < n; ++i)
    if (groups->weapons[i] && groups->weapons[i]->InFiringArc(&p)) return true;
  return false;
}

// ---- the planner ----

CQAttackPlanner::CQAttackPlanner() {
  // The cosines of 20, 30 and 45 degrees, about 0.940, 0.866 and 0.707; a larger cosine means a
  // stricter check.
  static const float cosines[3] = {std::cos(0.3490658503988f), std::cos(0.5235987755982f),
                                   std::cos(0.7853981633973f)};
  cosAimCone = cosines[0];
  cosViewCone = cosines[1];
  cosFireViewCone = cosines[2];
  jitter = new CQAimJitter();
}

CQAttackPlanner::~CQAttackPlanner() {
  // Releasing the trigger goes through the pilot's controls, so a pilot that is still set must
  // outlive the planner.
  SetTrigger(false);
  delete plan;
  delete jitter;
}

void CQAttackPlanner::SetPilot(CQAiPilot* p) {
  pilot = p;
  SetTrigger(false);
}

CQVehicle* CQAttackPlanner::Vehicle() const { return pilot ? pilot->Vehicle() : nullptr; }

void CQAttackPlanner::SetTrigger(bool pressed) {
  if (pilot) pilot->Controls()->SetTrigger(pressed);
}

void CQAttackPlanner::HoldFire() {
  // The mark stays until Stop clears it. The trigger is not released here but when the next step
  // sees the mark.
  hold = 1;
  pause = basePause;
  rechooseTime = 0.0f;
}

void CQAttackPlanner::OnFriendlyFire(CQTargetable* victim) {
  friendlyVictim = victim;
  HoldFire();
}

void CQAttackPlanner::SetPreferredTarget(CQTargetable* object) { preferredTarget = object; }

void CQAttackPlanner::ForgetObject(CQTargetable* object) {
  if (!object) return;
  // These are plain pointers, so this must be called before the object is destroyed.
  if (commandedTarget == object) commandedTarget = nullptr;
  if (preferredTarget == object) preferredTarget = nullptr;
  if (friendlyVictim == object) friendlyVictim = nullptr;
}

// The values of the pilot's parameter block; the block's defaults without one.
float CQAttackPlanner::RechooseInterval() const {
  return (pilot ? pilot->block : kAiParamDefaults).targetValue[0];
}
float CQAttackPlanner::ThreatWindow() const { return (pilot ? pilot->block : kAiParamDefaults).targetValue[1]; }
int32_t CQAttackPlanner::TargetMode() const {
  return static_cast<int32_t>((pilot ? pilot->block : kAiParamDefaults).targetValue[2]);
}
int32_t CQAttackPlanner::AimMode() const {
  return static_cast<int32_t>((pilot ? pilot->block : kAiParamDefaults).targetValue[3]);
}
void CQAttackPlanner::PartWeights(float out[4]) const {
  const CQAiParamBlock& b = pilot ? pilot->block : kAiParamDefaults;
  // Slots 0 to 3 hold the interval, window and modes read above; the four weights follow in slots
  // 4 to 7.
  for (int i = 0; i < 4; ++i) out[i] = b.targetValue[4 + i];
}
uint8_t CQAttackPlanner::TargetKinds() const {
  // The low two bits are masked off: 0x17 gives 0x14.
  return static_cast<uint8_t>((pilot ? pilot->block : kAiParamDefaults).flags[1] & 0xFC);
}
bool CQAttackPlanner::MissionTargetBit() const {
  return ((pilot ? pilot->block : kAiParamDefaults).flags[2] & 0x01) != 0;
}

bool CQAttackPlanner::Expired(CQAttackFrame* frame) const {
  return hold || !frame->target || !plan || !plan->Target() || now() >= nextDecision;
}

void CQAttackPlanner::Stop(CQAttackFrame* frame) {
  const float t = now();
  hold = 0;
  // The pause is used once and then returns to basePause, so a special pause set beforehand
  // affects this stop only. At time 10 with a pause of 2 the planner waits until 12; with a pause
  // of 0 it goes straight back to measuring.
  nextDecision = t + pause;
  pause = basePause;
  SetTrigger(false);
  if (CQVehicle* v = frame->vehicle) {
    QVec3 scratch;
    v->AimAt(nullptr, &scratch, 1);
    if (CQTrov* trov = TrovChecked(v->AsTrov()); trov && trov->torso) {
      const QVec3 ahead{0.0f, 0.0f, -1.0f};
      trov->torso->AimAt(&ahead, false);
    }
  }
  if (pilot) pilot->ClearAttackMark();
  state = t < nextDecision ? kAttackPause : kAttackMeasure;
}

void CQAttackPlanner::StopAfterRun(CQAttackFrame* frame) {
  // Must be set before Stop, which uses up the value.
  pause = values.attackPause;
  Stop(frame);
}

void CQAttackPlanner::RefreshFirePlan(CQAttackFrame* frame) {
  CQTargetRef* ref = plan ? plan->Target() : nullptr;
  bool ready = false;
  if (ref && frame->groups) {
    const QVec3 aim = plan->AimPoint();
    ready = frame->groups->PlanAttack(ref, &aim, values.attackWindow, planConeLimit);
    // A failed plan leaves the expiry alone, but it clears firePlanReady, which ends the run in
    // FireStep.
    if (ready) firePlanExpiry = now() + firePlanLife;
  }
  if (plan) plan->firePlanReady = ready ? 1 : 0;
}

// One frame of firing. A hold, heat, a lost plan or target, or too little time ends the run; a
// poor aim or a blocked line only releases the trigger, so firing can resume next frame. With
// nextDecision at 12 and the time at 10, a group ready in 1.5 goes on and one ready in 2.5 stops.
void CQAttackPlanner::FireStep(CQAttackFrame* frame, float dt, bool heatOk) {
  if (hold || !heatOk || !plan) {
    StopAfterRun(frame);
    return;
  }
  if (now() > firePlanExpiry) RefreshFirePlan(frame);
  CQWeaponGroups* groups = frame->groups;
  const int g = groups->currentGroup;
  CQWeaponGroup* group = g >= 0 && g < kWeaponGroupCount ? groups->groups[g] : nullptr;
  // A group that cannot fire again before the window closes ends the run.
  if (!plan->firePlanReady || !group || nextDecision - group->GetTimeToReady() <= now()) {
    StopAfterRun(frame);
    return;
  }
  if (!plan->TrackTarget(cosFireViewCone)) {
    StopAfterRun(frame);
    return;
  }
  state = kAttackFire;
  if (!plan->AimCheck(this, frame, cosAimCone) || !plan->lineOfSight) {
    SetTrigger(false);
    return;
  }
  CQTargetRef* first = LineOfFireFirst(frame->vehicle, plan->Target());
  if (first && first != plan->Target()) {
    SetTrigger(false);
    return;
  }
  jitter->Apply(dt, plan, groups->GetCurrentWeapon(), groups, pilot);
  SetTrigger(true);
}

void CQAttackPlanner::Update(float dt) {
  CQAttackFrame frame;
  frame.vehicle = Vehicle();
  if (!frame.vehicle) return;
  frame.groups = frame.vehicle->weaponGroups;
  frame.target = frame.vehicle->currentTarget;
  const float t = now();

  bool heatOk = true;
  // Heat is handled before the state switch, so coolant can be flushed during a pause too. After a
  // flush the heat counts as 0 for this frame, and a vehicle that is no Trov always passes.
  if (CQTrov* trov = TrovChecked(frame.vehicle->AsTrov())) {
    float h = trov->GetHeat();
    if (AttackCoolantDue(t, h, trov->coolant, coolantHeat, coolantDelay, &coolantDeadline)) {
      trov->FlushCoolant();
      h = 0.0f;
    }
    heatOk = h < heatFireLimit;
  }
  if (!frame.groups) return;

  switch (state) {
    case kAttackReset:
      if (pilot) {
        pilot->threats.mergeWindow = ThreatWindow();
        pilot->threats.decayRate = threatDecay;
      }
      // Directly, without the cap the sensor-range setting applies.
      frame.vehicle->SetEffectiveSensorRange(values.baseAttackRange);
      pause = basePause;
      [[fallthrough]];
    case kAttackMeasure: {
      engagementRange = values.baseAttackRange;
      // The weapon can only extend the reach: with a base of 400, a range of 650 gives 650 and a
      // range of 300 leaves 400.
      if (CQWeapon* w = frame.groups->GetLongestRangeWeapon()) engagementRange = std::max(engagementRange, w->GetRange());
      frame.vehicle->SetEffectiveSensorRange(engagementRange);
      state = kAttackChoose;
      return;
    }
    case kAttackChoose: {
      rateFactor = std::min(values.attackWindow, 1.0f);
      if (hold) {
        Stop(&frame);
        return;
      }
      plan = ChooseTarget(&frame);
      if (!plan) {
        Stop(&frame);
        return;
      }
      // The result is ignored, as this call only starts the turn toward the target; the next state
      // tests it.
      plan->TrackTarget(cosViewCone);
      nextDecision = t + (plan->inArc || plan->AnyWeaponInArc() ? retryAfterPlan : retryAfterNoPlan);
      [[fallthrough]];
    }
    case kAttackPrepare: {
      if (Expired(&frame)) {
        Stop(&frame);
        return;
      }
      if (!plan->TrackTarget(cosViewCone) || !plan->AimCheck(this, &frame, cosAimCone)) {
        // Needed when control fell through from kAttackChoose; otherwise the next Update would
        // choose a target again.
        state = kAttackPrepare;
        return;
      }
      // Once ready, the plan narrows the tracking and aim checks to the current weapon and group,
      // which is why the aim is tested again in kAttackAim.
      RefreshFirePlan(&frame);
      if (!plan->firePlanReady) {
        Stop(&frame);
        return;
      }
      state = kAttackAim;
      return;
    }
    case kAttackAim:
    case kAttackAimAgain: {
      if (Expired(&frame)) {
        Stop(&frame);
        return;
      }
      if (!plan->TrackTarget(cosViewCone) || !plan->AimCheck(this, &frame, cosAimCone) || !plan->LineOfSight()) {
        state = kAttackAimAgain;
        return;
      }
      // From here nextDecision marks the end of the firing window. It must be set before FireStep,
      // which measures the group's ready time against it.
      nextDecision = t + values.attackWindow;
      jitter->Start(plan, nullptr, pilot);
      // Being too hot before the first shot costs the pause already set, not the attackPause that
      // follows a run.
      if (!heatOk) {
        Stop(&frame);
        return;
      }
      FireStep(&frame, dt, heatOk);
      return;
    }
    case kAttackFire:
      FireStep(&frame, dt, heatOk);
      return;
    case kAttackPause:
      if (t >= nextDecision) state = kAttackMeasure;
      return;
    default:
      state = kAttackMeasure;
      return;
  }
}
