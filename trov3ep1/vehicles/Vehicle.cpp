// Vehicle and controller bases: box intersection for the frame, the pilot's
// answers, the kill zone, and the threat memory behind hit reactions.
#include "Vehicle.h"

#include <bit>

#include "AiPilot.h"
#include "Mission.h"
#include "Weapon.h"
#include "gcls.h"
#include "qutl_clock.h"

// ---- CQVehicle -----------------------------------------------------------------------------------------

CQVehicle::CQVehicle() = default;

// A vehicle that has no node skips the detach and the unregistering. The weapon groups and the
// route record belong to the vehicle and end with it, so no other owner may free them.
CQVehicle::~CQVehicle() {
  if (node) {
    CQTargetable::SetNode(nullptr);
    qEntUnregister(this);
  }
  WeaponGroupsDelete(weaponGroups);
  weaponGroups = nullptr;
  InOutRouteFree(pushRecord);
  pushRecord = nullptr;
}

CQAiPilot* CQVehicle::Pilot() {
  CQController* c = GetController();
  return c ? c->AsAiPilot() : nullptr;
}

// Must be paired with PostUpdate: a second call before it would save the bit this one has just
// set, and the node's own setting would be lost.
void CQVehicle::PreUpdate(int32_t) {
  if (!IsActive() || !node) return;
  savedBoxIntersect = node->flags & kGwNodeIntersectBox;
  node->flags |= kGwNodeIntersectBox;
}

void CQVehicle::PostUpdate(int32_t) {
  if (!node) return;
  // Only the box bit is put back; changes made to other flags during the update survive.
  node->flags = (node->flags & ~kGwNodeIntersectBox) | (savedBoxIntersect & kGwNodeIntersectBox);
}

const char* CQVehicle::GetDisplayName() {
  CQAiPilot* p = Pilot();
  return p ? AiPilotGetName(p) : nullptr;
}

void CQVehicle::OnTargetingReset() {
  if (CQAiPilot* p = Pilot()) AiPilotOnTargetingReset(p);
}

// A cleared flag settles the answer without asking the pilot; with no pilot, the flag alone
// decides.
bool CQVehicle::IsActive() {
  if (!flag) return false;
  CQAiPilot* p = Pilot();
  return !p || AiPilotIsActive(p);
}

// More than a query: the kill zone test runs first and may destroy the vehicle before the pilot is
// asked.
bool CQVehicle::KeepUpdating() {
  CheckKillZone();
  CQAiPilot* p = Pilot();
  return !p || AiPilotKeepsRunning(p);
}

void CQVehicle::ForgetObject(CQTargetable* object) {
  if (weaponGroups) WeaponGroupsDropLocks(weaponGroups, object);
  if (CQController* c = GetController()) c->ForgetObject(object);
  CQTargetable::ForgetObject(object);
}

void CQVehicle::SetPlacement(const QVec3*, float) {}
void CQVehicle::DrawHud(int) {}
void CQVehicle::UpdateHud(int) {}
bool CQVehicle::IsTrovKind() { return false; }
const QVec3* CQVehicle::GetReticulePoint(QVec3*) { return nullptr; }
void CQVehicle::HandleCommand(int) {}
void CQVehicle::SetCameraFocus() {}
void CQVehicle::ClearCameraFocus() {}
CQController* CQVehicle::GetController() { return nullptr; }
float CQVehicle::GetJumpJetFuel() { return 0.0f; }
void CQVehicle::RefreshTargetNode() {}
void CQVehicle::SetAimTarget(const QVec3*) {}

// No aim limit is applied here: out receives the requested point unchanged. A null point leaves
// out untouched but is still passed on to the weapons.
bool CQVehicle::AimAt(const QVec3* point, QVec3* out, int flag) {
  if (point && out) *out = *point;
  return AimWeaponsAt(point, flag);
}

bool CQVehicle::AimWeaponsAt(const QVec3* point, int flag) {
  if (weaponGroups) WeaponGroupsAimAt(weaponGroups, point, flag);
  return true;
}

void CQVehicle::CheckKillZone() {
  if (!flag) return;
  gwNode* c = GetCentroidNode();
  CQEntityNode probe;
  probe.node = c;
  const float* p = c ? probe.GetWorldPosition() : nullptr;
  // The probe only borrows the centroid node, so it is detached before the first return can end
  // the probe's scope.
  probe.node = nullptr;
  const QMissionKillZone& zone = MissionKillZone();
  if (!p || !zone.enabled || !zone.armed) return;
  // Both bounds are exclusive: with a zone from -50 to -10, -30 destroys the vehicle while exactly
  // -10 does not.
  if (p[1] > zone.lower && p[1] < zone.upper) Destroy();
}

// ---- the threat memory ---------------------------------------------------------------------------------

namespace {
float frameNow() { return qUtlFrameTotal(); }
// One clock serves all threat memories. Times already stored are not converted when it is
// switched.
float (*threatClock)() = frameNow;
}  // namespace

// 12102200 is about 2^23 / ln 2 and 0x3F800000 is the bit pattern of 1.0f, so each ln 2 of x
// lowers the exponent by one and halves the result. Between those steps the curve is linear and
// reads up to about 6% high: x = 0.3 gives 0.784, not 0.741. x must stay below about 88, where the
// bits reach zero.
float FastDecayFactor(float x) {
  const int32_t bits = static_cast<int32_t>(-x * 12102200.0f) + 0x3F800000;
  return std::bit_cast<float>(bits);
}

void CQThreatMemory::SetClock(float (*now)()) { threatClock = now ? now : frameNow; }

CQThreatMemory::CQThreatMemory() { Init(0.3f, 5.0f); }

void CQThreatMemory::Init(float rate, float window) {
  entries.clear();
  decayRate = rate;
  mergeWindow = window;
  lastDecay = threatClock();
}

// Ages the entries, drops expired ones and merges a new hit in a single pass. The result tells Add
// whether the attacker already had a live entry. At rate 0.3, 100 damage one second old becomes
// about 78, and a new hit of 20 makes it 98.
bool CQThreatMemory::Decay(CQTargetable* attacker, float amount) {
  const float now = threatClock();
  bool found = false;
  const float elapsed = now - lastDecay;
  if (!entries.empty() && elapsed > 0.0f) {
    const float factor = FastDecayFactor(decayRate * elapsed);
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      CQThreatEntry e = entries[i];
      e.damage *= factor;
      // Expiry comes before the merge, so an attacker returning after the window is not found and
      // Add starts a fresh entry with a new firstHit. Age counts from the last hit, so steady fire
      // keeps an entry alive.
      if (now - e.lastHit > mergeWindow) continue;
      if (attacker && e.attacker == attacker) {
        e.damage += amount;
        e.lastHit = now;
        found = true;
      }
      // Compacts in place; kept never exceeds i, so no unread entry is overwritten.
      entries[kept++] = e;
    }
    entries.resize(kept);
  } else if (!entries.empty() && attacker) {
    // Reached when no time has passed since the last decay, as with several hits in one frame:
    // damage adds up without decay or expiry.
    for (CQThreatEntry& e : entries) {
      if (e.attacker == attacker) {
        e.damage += amount;
        e.lastHit = now;
        found = true;
        break;
      }
    }
  }
  // Stored even when the list is empty, so a later first entry is not decayed for time before it
  // existed.
  lastDecay = now;
  return found;
}

void CQThreatMemory::Add(int, int, float amount, CQTargetable* attacker) {
  // Decay runs first, so a hit without an attacker still ages the list, though it leaves no entry.
  if (Decay(attacker, amount) || !attacker) return;
  const float now = threatClock();
  entries.push_back(CQThreatEntry{amount, now, now, attacker});
}

// Looking back further than mergeWindow finds nothing more, since Decay has removed older entries.
bool CQThreatMemory::HitWithin(float seconds) {
  Decay(nullptr, 0.0f);
  const float since = threatClock() - seconds;
  for (const CQThreatEntry& e : entries)
    if (e.lastHit > since) return true;
  return false;
}

CQTargetable* CQThreatMemory::GetLatestAttacker() {
  Decay(nullptr, 0.0f);
  const CQThreatEntry* best = nullptr;
  for (const CQThreatEntry& e : entries)
    if (!best || e.lastHit > best->lastHit) best = &e;
  return best ? best->attacker : nullptr;
}

// All entries shrink by the same factor, so decay alone does not reorder them; new hits and expiry
// do. On a tie the earlier entry wins.
CQTargetable* CQThreatMemory::GetStrongestAttacker() {
  Decay(nullptr, 0.0f);
  const CQThreatEntry* best = nullptr;
  for (const CQThreatEntry& e : entries)
    if (!best || e.damage > best->damage) best = &e;
  return best ? best->attacker : nullptr;
}

// The pointer goes into the vector and holds only until the next call that decays or adds. Without
// decayFirst, damage is as of the last decay and expired entries may still be found.
CQThreatEntry* CQThreatMemory::Find(CQTargetable* attacker, bool decayFirst) {
  if (decayFirst) Decay(nullptr, 0.0f);
  for (CQThreatEntry& e : entries)
    if (e.attacker == attacker) return &e;
  return nullptr;
}

// ---- CQController --------------------------------------------------------------------------------------

CQController::CQController(CQVehicle* v) : vehicle(v) { threats.Init(0.3f, 5.0f); }
CQController::~CQController() = default;

bool CQController::SetProgram(CQAiProgram*) { return false; }
void CQController::SetVehicle(CQVehicle* v) { vehicle = v; }
int CQController::Update(float) { return 0; }
void CQController::SetTrigger(bool) {}
void CQController::Reset() {}
bool CQController::IsReversed() { return false; }
float CQController::GetThrottle() { return 0.0f; }
void CQController::SetThrottle(float) {}
float CQController::GetTurn() { return 0.0f; }
void CQController::SetTurn(float) {}
float CQController::GetThrottleTarget() { return GetThrottle(); }
float CQController::GetTurnTarget() { return GetTurn(); }
void CQController::SetJump(float) {}
float CQController::GetJump() { return 0.0f; }
void CQController::SetJetForward(float) {}
float CQController::GetJetForward() { return 0.0f; }
void CQController::SetJetSideways(float) {}
float CQController::GetJetSideways() { return 0.0f; }
void CQController::SetJumpNow(float) {}
void CQController::StopAll() {}
CQTrovController* CQController::AsTrovController() { return nullptr; }
CQAiPilot* CQController::AsAiPilot() { return nullptr; }
const CQBasicVehicleController* CQController::AsBasicVehicleController() const { return nullptr; }
CQBasicVehicleController* CQController::AsBasicVehicleController() { return nullptr; }
void CQController::ForgetObject(CQTargetable*) {}
bool CQController::DropProgram(CQAiProgram*) { return false; }
bool CQController::PushOrder(void*) { return false; }
bool CQController::PushOrderFirst(void*) { return false; }
bool CQController::IsBrainRunning() { return false; }
bool CQController::Predicate() { return false; }
bool CQController::OnObjectRemoved(CQTargetable*) { return true; }
void CQController::SetParameters(const CQAiParams*) {}
const CQAiParams* CQController::GetParameters() const { return nullptr; }
CQAiParams* CQController::GetParameters() { return nullptr; }

// The threat is recorded before the friendly-fire checks, so self-inflicted hits count as well.
void CQController::OnHit(int detail1, int detail2, float damage, CQTargetable* attacker) {
  threats.Add(detail1, detail2, damage, attacker);
  if (!attacker || !vehicle || attacker == vehicle) return;
  // One-way test: the attacker's friendMask must include the victim's team; the victim's own
  // friendMask plays no part.
  if (!(vehicle->teamMask & attacker->friendMask)) return;
  CQVehicle* shooter = attacker->AsVehicle();
  CQController* c = shooter ? shooter->GetController() : nullptr;
  // It is the shooter's controller that is told, with the victim as argument.
  if (c) c->OnFriendlyFire(vehicle);
}

void CQController::OnFriendlyFire(CQVehicle*) {}

float CQController::GetAmmoFraction(CQVehicle* v) {
  if (!v) v = vehicle;
  // Without weapon groups the answer is a full 1.0, so an unarmed vehicle does not appear to be
  // out of ammunition.
  if (!v || !v->weaponGroups) return 1.0f;
  return WeaponGroupsAmmoFraction(v->weaponGroups);
}

bool CQController::WasHitRecently() { return threats.HitWithin(1.0f); }
void CQController::RunTriggers() {}
void CQController::OnVehicleDestroyed() { RunTriggers(); }
void CQController::ReservedHook() {}
void CQController::ClearInputs() {}
void CQController::OnKill(CQTargetable*) {}
