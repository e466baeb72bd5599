#include "AiTargetChoice.h"

#include <algorithm>
#include <cmath>

#include "AiPilot.h"
#include "AttackPlanner.h"
#include "Trov.h"
#include "TrovParts.h"
#include "Vehicle.h"
#include "qutl_misc.h"

namespace {

float now() { return AiWorld().Clock(); }

QVec3 worldPosition(CQTargetable* object) {
  const float* p = object ? object->GetTargetableWorldPosition() : nullptr;
  return p ? QVec3{p[0], p[1], p[2]} : QVec3{0, 0, 0};
}

// An object takes part in the game while its active byte is set.
bool present(const CQTargetable* t) { return t && t->flag != 0; }

CQCmdTarget* commandTargetOf(CQTargetable* t) {
  CQNamedTarget* named = t ? t->AsNamedTarget() : nullptr;
  return named ? named->AsCmdTarget() : nullptr;
}

}  // namespace

// ---- the score's parts ----

float TargetDistanceWeight(float distanceSquared) { return std::max(distanceSquared, 1600.0f); }

bool TargetTooSteep(float uy) { return std::fabs(uy) >= 0.5f; }

float TargetBearingScore(float uy, float h, float w) {
  const float e = 0.25f / (0.25f - uy * uy) * (2.0f - h);
  return e * e * w;
}

float TargetHealthFactor(float health) { return (health + 0.5f) * 0.6666667f; }

float TargetHeatFactor(float heat) {
  const float q = heat > 1.5f ? 1.0f : heat * 0.6666667f;
  return (1.5f - q) * 0.6666667f;
}

int FriendlyVictimTest(const QVec3& u, const QVec3& v, float dv) {
  const float c = u.x * v.x + u.y * v.y + u.z * v.z;
  if (c <= 0.0f) return 0;
  if (dv < 10.0f) return 1;
  if ((1.0f - c * c) / c * dv * dv < 400.0f) return 1;
  return 0;
}

// ---- candidates ----

const CQTargetCandidate& CQTargetCandidate::Empty() {
  static CQTargetRef* none = nullptr;
  static const CQTargetCandidate empty{&none, 0.0f, 0, 0};
  return empty;
}

bool CQTargetCandidate::Accept(CQTargetCandidate* candidate, CQVehicle* vehicle) {
  CQTargetRef* ref = candidate ? candidate->Ref() : nullptr;
  if (!ref || !vehicle) return false;
  CQTargetRef* current = vehicle->currentTarget;
  if (!(current && current->GetTarget() == ref->GetTarget()) && !vehicle->SetTarget(ref, false)) return false;
  // The plan follows the vehicle's field, which the contact pass keeps fresh.
  candidate->slot = &vehicle->currentTarget;
  return true;
}

// ---- the filter ----

CQTargetFilter::CQTargetFilter(CQAttackPlanner* planner, CQVehicle* shooter, int32_t limit)
    : planner(planner), shooter(shooter), pilot(planner->Pilot()), marker(AiPilotCommandMarker(pilot)),
      limit(limit) {
  constexpr uint8_t kEverything = 0x04 | 0x20 | 0x40 | 0x80;
  attackEverything = (planner->TargetKinds() & kEverything) == kEverything && planner->MissionTargetBit();
}

bool CQTargetFilter::Reject(CQTargetRef* ref) {
  if (count >= limit || !ref) return true;
  CQTargetable* t = ref->GetTarget();
  if (!present(t)) return true;
  if (t->teamMask & shooter->friendMask) return true;
  CQCmdTarget* command = commandTargetOf(t);
  if (command && command != marker) return true;
  if (ref->GetDistance() > planner->engagementRange) return true;
  bool accepted = attackEverything != 0;
  if (!accepted) {
    const uint8_t kinds = planner->TargetKinds();
    CQVehicle* v = t->AsVehicle();
    CQNamedTarget* named = t->AsNamedTarget();
    accepted = (command && command == marker) || ((kinds & 0x04) && t->AsTrov()) ||
               ((kinds & 0x08) && v && v == AiWorld().PlayerVehicle()) ||
               ((kinds & 0x10) && (t->targetFlags & kTargetLancemate)) ||
               ((kinds & 0x20) && v && !v->AsTrov() && !v->AsMobileFieldBase()) ||
               ((kinds & 0x40) && v && v->AsMobileFieldBase()) || ((kinds & 0x80) && t->AsTurret()) ||
               (planner->MissionTargetBit() && named && named->AsTarget());
  }
  if (!accepted) return true;
  ++count;
  return false;
}

// ---- the scorer ----

CQTargetScorer::CQTargetScorer(CQVehicle* shooter, CQAttackPlanner* planner, float range)
    : shooter(shooter), planner(planner), rangeSquared(range * range) {}

bool CQTargetScorer::Score(CQTargetCandidate* candidate) {
  CQTargetRef* ref = candidate ? candidate->Ref() : nullptr;
  CQTargetable* target = ref ? ref->GetTarget() : nullptr;
  if (!active || !target || ref->distanceSquared < 1.0f) return false;
  // Contacts come nearest first: the first beyond the range ends the scoring.
  if (ref->distanceSquared > rangeSquared) {
    active = 0;
    return false;
  }
  const float w = TargetDistanceWeight(ref->distanceSquared);
  ref->GetDistance();
  const QVec3 u = ref->direction;
  if (TargetTooSteep(u.y)) return false;
  if (CQTargetable* victim = planner->friendlyVictim) {
    if (!present(victim)) {
      planner->friendlyVictim = nullptr;
    } else {
      const QVec3 from = worldPosition(shooter), to = worldPosition(victim);
      QVec3 v{0, 0, 0};
      const float dv = qVecDirection(&from, &to, &v);
      if (FriendlyVictimTest(u, v, dv) == 1) return false;
      planner->friendlyVictim = nullptr;
    }
  }
  QVec3 f{0, 0, -1};
  shooter->GetHeading(&f);
  const float h = u.x * f.x + u.z * f.z;
  float s = TargetBearingScore(u.y, h, w);
  const bool inArc = shooter->InDirectionRangeWorld(&u);
  if (!inArc) s *= 2.0f;
  s *= TargetHealthFactor(target->GetHealthRatio());
  if (target->AsTrov()) s *= TargetHeatFactor(target->GetHeat());
  const bool sight = AiWorld().LineOfSight(shooter, target);
  if (!sight) s *= 10.0f;
  candidate->score = s;
  candidate->inArc = inArc ? 1 : 0;
  candidate->lineOfSight = sight ? 1 : 0;
  return true;
}

// ---- the target part ----

int ChooseAimPart(int aimMode, const float armour[kAimPartCount], const float weights[4], int32_t roll) {
  if (aimMode == 1 || aimMode == 2) {
    int best = kAimTorso;
    for (int i = 1; i < kAimPartCount; ++i) {
      if (armour[i] < 0.0f) continue;  // the part is missing
      if (armour[best] < 0.0f || (aimMode == 1 ? armour[i] < armour[best] : armour[i] > armour[best])) best = i;
    }
    return best;
  }
  if (aimMode != 0 && aimMode != 3) return kAimTorso;
  const float wt = weights[0], wl = weights[1], wa = weights[2];
  const float total = weights[0] + weights[1] + weights[2] + weights[3];
  if (total == 0.0f) return kAimTorso;
  // A part without armour passes its share on to the next one.
  float r = static_cast<float>(roll) * total / 32768.0f - wt;
  if (r < 0.0f && armour[kAimTorso] > 0.0f) return kAimTorso;
  r -= wl / 2.0f;
  if (r < 0.0f && armour[kAimLeftLeg] > 0.0f) return kAimLeftLeg;
  r -= wl / 2.0f;
  if (r < 0.0f && armour[kAimRightLeg] > 0.0f) return kAimRightLeg;
  r -= wa / 2.0f;
  if (r < 0.0f && armour[kAimLeftArm] > 0.0f) return kAimLeftArm;
  if (r - wa / 2.0f < 0.0f && armour[kAimRightArm] > 0.0f) return kAimRightArm;
  return armour[kAimHead] > 0.0f ? kAimHead : kAimTorso;
}

CQTrovPart* AimPartOf(CQTrov* trov, int part) {
  if (!trov) return nullptr;
  switch (part) {
    case kAimHead: return trov->head;
    case kAimLeftArm: return trov->GetPart(kZoneLeftArm);
    case kAimRightArm: return trov->GetPart(kZoneRightArm);
    case kAimLeftLeg: return trov->GetCalf(0);
    case kAimRightLeg: return trov->GetCalf(1);
    default: return trov->torso;
  }
}

namespace {

CQTrovPart* chooseTargetPart(CQAttackPlanner* planner, CQTrov* trov) {
  float armour[kAimPartCount];
  CQTrovPart* parts[kAimPartCount] = {trov->torso, trov->head, trov->GetPart(kZoneLeftArm),
                                      trov->GetPart(kZoneRightArm), trov->GetPart(kZoneLeftLeg),
                                      trov->GetPart(kZoneRightLeg)};
  for (int i = 0; i < kAimPartCount; ++i) armour[i] = parts[i] ? parts[i]->GetArmour(0) : -1.0f;
  float weights[4];
  planner->PartWeights(weights);
  const int mode = planner->AimMode();
  const int32_t roll = (mode == 0 || mode == 3) ? qUtlRand() : 0;
  return AimPartOf(trov, ChooseAimPart(mode, armour, weights, roll));
}

}  // namespace

// ---- the choice ----

CQTargetCandidate* CQAttackPlanner::TryTarget(CQAttackFrame* frame, CQTargetable* object, CQTargetCandidate* out) {
  CQVehicle* vehicle = frame->vehicle;
  if (!object || !vehicle || !out) return nullptr;
  auto& contacts = vehicle->contacts;
  auto it = std::find_if(contacts.begin(), contacts.end(), [object](CQTargetRef* c) {
    return c && c->GetTarget() == object;
  });
  if (it == contacts.end()) return nullptr;
  CQTargetFilter filter(this, vehicle, 1);
  if (filter.Reject(*it)) return nullptr;
  CQTargetScorer scorer(vehicle, this, values.baseAttackRange);
  *out = CQTargetCandidate::Empty();
  out->slot = &*it;
  if (!scorer.Score(out) || !CQTargetCandidate::Accept(out, vehicle)) {
    *out = CQTargetCandidate::Empty();
    return nullptr;
  }
  return out;
}

CQTargetCandidate* CQAttackPlanner::TryLatestAttacker(CQAttackFrame* frame, CQTargetCandidate* out) {
  return pilot ? TryTarget(frame, pilot->threats.GetLatestAttacker(), out) : nullptr;
}

CQTargetCandidate* CQAttackPlanner::TryStrongestAttacker(CQAttackFrame* frame, CQTargetCandidate* out) {
  return pilot ? TryTarget(frame, pilot->threats.GetStrongestAttacker(), out) : nullptr;
}

CQTargetCandidate* CQAttackPlanner::ChooseBestTarget(CQAttackFrame* frame, CQTargetCandidate* out) {
  CQVehicle* vehicle = frame->vehicle;
  if (!vehicle || !out) return nullptr;
  auto& contacts = vehicle->contacts;
  const int n = static_cast<int>(std::min<size_t>(contacts.size(), kTargetChoiceMax));
  CQTargetCandidate list[kTargetChoiceMax];
  int count = 0;
  CQTargetFilter filter(this, vehicle, n);
  for (size_t i = 0; i < contacts.size() && filter.count < n; ++i)
    if (!filter.Reject(contacts[i])) {
      list[count] = CQTargetCandidate::Empty();
      list[count++].slot = &contacts[i];
    }
  CQTargetScorer scorer(vehicle, this, values.baseAttackRange);
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (scorer.Score(&list[i])) list[kept++] = list[i];
  std::stable_sort(list, list + kept,
                   [](const CQTargetCandidate& a, const CQTargetCandidate& b) { return a.score < b.score; });
  for (int i = 0; i < kept; ++i)
    if (CQTargetCandidate::Accept(&list[i], vehicle)) {
      *out = list[i];
      return out;
    }
  return nullptr;
}

CQAttackPlan* CQAttackPlanner::ChooseTarget(CQAttackFrame* frame) {
  CQVehicle* vehicle = frame->vehicle;
  if (!vehicle) return nullptr;
  const float t = now();
  if (t < rechooseTime && plan && plan->Target()) {
    frame->target = vehicle->currentTarget;
    return plan;
  }
  rechooseTime = 0.0f;
  delete plan;
  plan = nullptr;
  CQTargetCandidate candidate = CQTargetCandidate::Empty();
  CQTargetCandidate* chosen = nullptr;
  if (!vehicle->contacts.empty()) {
    chosen = TryTarget(frame, commandedTarget, &candidate);
    if (!chosen && preferredTarget) {
      if (preferredTarget != commandedTarget) chosen = TryTarget(frame, preferredTarget, &candidate);
      preferredTarget = nullptr;  // one choice only, taken or not
    }
    if (!chosen) {
      const int32_t mode = TargetMode();
      if (mode == 0 || mode == 1)
        chosen = TryLatestAttacker(frame, &candidate);
      else if (mode == 2 || mode == 3)
        chosen = TryStrongestAttacker(frame, &candidate);
      if (!chosen && mode >= 0 && mode <= 5) chosen = ChooseBestTarget(frame, &candidate);
    }
    if (chosen) {
      plan = new CQAttackPlan();
      plan->targetSlot = chosen->slot;
      plan->score = chosen->score;
      plan->inArc = chosen->inArc;
      plan->lineOfSight = chosen->lineOfSight;
      plan->shooter = vehicle;
      if (CQTrov* trov = TrovChecked(chosen->Ref()->GetTargetTrov())) plan->targetPart = chooseTargetPart(this, trov);
      rechooseTime = t + RechooseInterval();
    }
  }
  if (!chosen) vehicle->SetTarget(nullptr, false);
  frame->target = vehicle->currentTarget;
  return plan;
}
