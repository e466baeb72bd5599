// Targetable objects: teams, target references, cycling, the targeting
// order of the entity list, line of sight, lead aim and sensor ranges.
#include "Targetable.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "AiPilot.h"
#include "CoreState.h"
#include "GameState.h"
#include "Mission.h"
#include "NodeOwner.h"
#include "Trov.h"
#include "Vehicle.h"
#include "Weapon.h"
#include "gcls.h"
#include "qloc.h"

// Decides who counts as friend or enemy, which contact is the current target and where to aim at
// it. Team tests AND one object's team bits with another's friend or enemy bits, and changing
// those masks drops teamRelationsCurrent until the entity list is sorted again. Cycling commands
// walk the contacts vector, filter it through Matches and end in SetTarget, which also records the
// last ally and last enemy that later commands jump back to. SortEntitiesForTargeting refreshes
// lancemate flags, orders the list and leaves an index range that TurnFriendlyTrovsOf walks, so a
// sort has to come first.
bool teamRelationsCurrent = false;
size_t friendlyTrovFirst = 0, friendlyTrovEnd = 0;

namespace {

// Built on first use, so a named target constructed during static initialisation still finds a
// live registry.
std::vector<CQNamedTarget*>& namedRegistry() {
  static std::vector<CQNamedTarget*> registry = [] {
    std::vector<CQNamedTarget*> r;
    r.reserve(16);
    return r;
  }();
  return registry;
}
// True while FreeAllNamedTargets walks the registry; destructors then leave the vector alone,
// which keeps that loop's iterators valid.
bool namedClearing = false;

// InterfaceC returns void*, so the cast back makes no pointer adjustment: an override has to
// return exactly a CQTargetable pointer.
CQTargetable* targetableOf(CQEntity* e) { return e ? static_cast<CQTargetable*>(e->InterfaceC()) : nullptr; }

// The world position in a node's cached world matrix, rebuilt when stale.
const float* nodeWorldPosition(gwNode* node) {
  if (!node) return nullptr;
  CQEntityNode probe;
  probe.node = node;
  const float* p = probe.GetWorldPosition();
  // Detached before probe leaves scope, so its destructor sees no node.
  probe.node = nullptr;
  return p;
}

// A missing position becomes the origin and can't be told from a real one there;
// LineOfSightInWorld therefore tests for null before converting.
QVec3 toVec(const float* p) { return p ? QVec3{p[0], p[1], p[2]} : QVec3{0, 0, 0}; }

}  // namespace

// ---- packed team lists -----------------------------------------------------------------------

uint32_t TeamMaskOfSpec(uint32_t spec) {
  // The first group always counts, even when zero, so spec 0 means team 0. Later groups are read
  // until the remaining bits are zero: spec 65 is 1 + (2 << 5), teams 1 and 2, mask 6.
  uint32_t mask = 1u << (spec & 31);
  for (uint32_t rest = spec >> 5; rest != 0; rest >>= 5) mask |= 1u << (rest & 31);
  return mask;
}

// Teams go in from the lowest number up, and any beyond the sixth are dropped because six 5-bit
// groups fill 30 bits. Mask 6 packs to 65. An empty mask packs to 0, which TeamMaskOfSpec reads
// back as team 0.
uint32_t PackTeamMask(uint32_t mask) {
  uint32_t spec = 0;
  int groups = 0;
  for (int bit = 0; bit < 32 && groups < 6; ++bit) {
    if (mask & (1u << bit)) spec |= static_cast<uint32_t>(bit) << (5 * groups++);
  }
  return spec;
}

// Sides count from 0 while team 0 is neutral, hence the shift by one; any other side gives
// neutral.
int TeamOfSide(int side) { return side == 0 ? 1 : side == 1 ? 2 : 0; }

// The result is a team number: 0 for null or "stealth", 1 for "player" and 2 for any other word,
// unknown ones included.
int SideOfTeamWord(const char* word) {
  if (!word || std::strcmp(word, "stealth") == 0) return 0;
  if (std::strcmp(word, "player") == 0) return TeamOfSide(0);
  return 2;
}

// ---- target references -------------------------------------------------------------------------

CQTargetRef::CQTargetRef(CQTargetable* s, CQEntity* t) {
  target = t;
  targetEntity = t ? static_cast<CQEntity*>(t->InterfaceA()) : nullptr;
  // Without a source there is nothing to measure from, so delta and distanceSquared stay zero.
  if (!s) return;
  source = s;
  CQTargetable* tt = targetableOf(t);
  const QVec3 from = toVec(s->GetTargetableWorldPosition());
  // A targetable supplies its own aiming position, which a subclass may override; other entities
  // fall back to their plain world position.
  const QVec3 to = toVec(tt ? tt->GetTargetableWorldPosition() : (t ? t->GetWorldPosition() : nullptr));
  delta = QVec3{to.x - from.x, to.y - from.y, to.z - from.z};
  distanceSquared = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
}

CQTargetable* CQTargetRef::GetTarget() const { return targetableOf(targetEntity); }

CQTrov* CQTargetRef::GetTargetTrov() const {
  CQTargetable* t = GetTarget();
  return t ? t->AsTrov() : nullptr;
}

CQRemoteTrov* CQTargetRef::GetTargetRemoteTrov() const {
  CQTargetable* t = GetTarget();
  return t ? t->AsRemoteTrov() : nullptr;
}

// A negative distance means not computed yet. Until the first call direction is still zero, so
// call this before reading it; delta itself stays unscaled. A delta of (3, 0, 4) gives about 5.
float CQTargetRef::GetDistance() {
  if (distance < 0.0f) {
    direction = delta;
    distance = qVecNormalize(&direction);
  }
  return distance;
}

// A target that is not a CQTargetable has no radius field, so 5 stands in.
float CQTargetRef::GetTargetRadius() const {
  const CQTargetable* t = GetTarget();
  return t ? t->radius : 5.0f;
}

// ---- the targetable ----------------------------------------------------------------------------

CQTargetable::CQTargetable() : CQEntity(nullptr) {
  SetTeams(0);
  teamRelationsCurrent = false;
}

// The contacts and shadow go while the node is still attached; detaching then clears the node's
// owner record. Naming CQTargetable::SetNode states plainly that subclass overrides no longer take
// part during destruction.
CQTargetable::~CQTargetable() {
  ClearContacts();
  // The shadow names this object's node as its caster.
  VehicleShadowFree(this);
  if (node) {
    CQTargetable::SetNode(nullptr);
    qEntUnregister(this);
  }
  defaultProgram = nullptr;
}

gwNode* CQTargetable::SetNode(gwNode* n, const char* name, const char* centroidName, const char* targetName) {
  // The old node's owner record must go before the base call replaces node, after which the old
  // pointer is no longer at hand. A null n just detaches; passing the same node again ends with
  // the owner set.
  if (node) CQNodeOwner(node).ClearOwner(this);
  gwNode* result = CQEntity::SetNode(n, name, centroidName, targetName);
  if (n) CQNodeOwner(n).SetOwner(this);
  return result;
}

QImage* CQTargetable::GetHudIcon(int) { return nullptr; }
void CQTargetable::SetDamageShading(bool) {}

// Switching off leaves the stored colour in place, since switching on sets it again first.
void CQTargetable::SetHighlight(bool on) {
  if (!node) return;
  if (on) {
    const float green[3] = {0.0f, 1.0f, 0.0f};
    gwObject3DSetTint(node, green, 0.6f);
    gwObject3DSetTintOn(node, 1);
  } else {
    gwObject3DSetTintOn(node, 0);
  }
}

void CQTargetable::Destroy() {}

// Routes two codes to their own virtual hooks and ignores the rest, so a subclass can override one
// hook without replacing the dispatch.
void CQTargetable::HandleEvent(int code) {
  if (code == 0)
    OnEvent0();
  else if (code == 56)
    OnEvent56();
}

void CQTargetable::OnEvent56() {}
void CQTargetable::OnEvent0() {}
void CQTargetable::CreditKill(CQTargetable*) {}

// Gives -1 for a null vehicle and for one that is not a Trov.
int VehicleChassisId(CQVehicle* vehicle) {
  CQTrov* trov = vehicle ? vehicle->AsTrov() : nullptr;
  return trov ? trov->Chassis() : -1;
}

// Hands out the address, so the caller can read and reset the count in place; null when there is
// no vehicle.
int32_t* VehicleKillCount(CQVehicle* vehicle) { return vehicle ? &vehicle->killCount : nullptr; }
float CQTargetable::GetTonnage() { return 0.0f; }
bool CQTargetable::InDirectionRange(const QVec3*) { return false; }
bool CQTargetable::InDirectionRangeWorld(const QVec3*) { return false; }
// Returns false without writing the output vector, so a caller must check the result before
// reading it.
bool CQTargetable::ClampToDirectionRange(const QVec3*, QVec3*) { return false; }
bool CQTargetable::ClampToDirectionRangeWorld(const QVec3*, QVec3*) { return false; }
// All or nothing in the base class, taken from the same flag that IsActive reads.
float CQTargetable::GetHealthRatio() { return flag ? 1.0f : 0.0f; }
float CQTargetable::GetHeat() { return 0.0f; }
bool CQTargetable::IsShutDown() { return false; }
const char* CQTargetable::GetDisplayName() { return nullptr; }
bool CQTargetable::IsHiddenFromDisplays() { return false; }
bool CQTargetable::IsSkippedByZoomTargeting() { return false; }
bool CQTargetable::IsSkippedByCursorTargeting() { return false; }
bool CQTargetable::IsExcludedFromCollisions() { return false; }
void CQTargetable::OnSensorRangeChanged() {}
const float* CQTargetable::GetTargetableWorldPosition() { return GetWorldPosition(); }
gwNode* CQTargetable::GetBoundNode() { return node; }
void CQTargetable::OnTargetingReset() {}
bool CQTargetable::IsActive() { return flag != 0; }
bool CQTargetable::KeepUpdating() { return true; }
// Created on first request and kept, so later calls return the same program.
CQAiProgram* CQTargetable::GetDefaultProgram() {
  if (!defaultProgram) defaultProgram = AiDefaultProgramCreate(this);
  return defaultProgram;
}

// ForgetObject and the other contact operations live with the contact pass.

// ---- teams -----------------------------------------------------------------------------------------

CQTargetable* CQTargetable::SetTeams(uint32_t spec) {
  // Replaces all three masks, discarding earlier single-team changes. Bit 0 is cut from both
  // relation masks, so neutral objects start as neither friend nor enemy. Spec 1 gives team mask
  // 0x2, friend mask 0x2 and enemy mask 0xFFFFFFFC.
  teamMask = TeamMaskOfSpec(spec);
  friendMask = teamMask & ~1u;
  enemyMask = ~teamMask & ~1u;
  teamRelationsCurrent = false;
  return this;
}

// The friend and enemy masks are independent: adding a team here does not remove it from
// enemyMask, so callers that switch sides pair this with RemoveEnemyTeam. Team numbers wrap at 32.
CQTargetable* CQTargetable::AddFriendTeam(int n) {
  friendMask |= 1u << (n & 31);
  teamRelationsCurrent = false;
  return this;
}

CQTargetable* CQTargetable::RemoveFriendTeam(int n) {
  friendMask &= ~(1u << (n & 31));
  teamRelationsCurrent = false;
  return this;
}

CQTargetable* CQTargetable::AddEnemyTeam(int n) {
  enemyMask |= 1u << (n & 31);
  teamRelationsCurrent = false;
  return this;
}

CQTargetable* CQTargetable::RemoveEnemyTeam(int n) {
  enemyMask &= ~(1u << (n & 31));
  teamRelationsCurrent = false;
  return this;
}

// The relation is one-way, testing the other's teams against this object's mask. One object can
// see a friend in another that sees it as an enemy. Null is neither.
bool CQTargetable::IsFriend(const CQTargetable* other) const { return other && (other->teamMask & friendMask); }
bool CQTargetable::IsEnemy(const CQTargetable* other) const { return other && (other->teamMask & enemyMask); }

bool CQTargetable::TargetKindMatches(int kind, const CQTargetable* other) const {
  switch (kind) {
    case kKindFriend:
      return IsFriend(other);
    case kKindEnemy:
      return IsEnemy(other);
    case kKindNeither:
      // Also true for a null target, as both tests fail on null.
      return !IsFriend(other) && !IsEnemy(other);
    // An unknown kind matches everything, so the NotOf family then matches nothing.
    default:
      return true;
  }
}

// ---- current target and cycling -----------------------------------------------------------------

bool CQTargetable::SetTarget(CQTargetRef* ref, bool quiet) {
  // A quiet change sets currentTarget alone and leaves the remembered targets untouched.
  if (!quiet) {
    if (ref) {
      CQTargetable* t = ref->GetTarget();
      if (IsFriend(t)) {
        lastAllyTarget = ref;
        // The commanded lancemate follows the chosen ally until LockCommandedLancemate pins it.
        // IsFriend has already ruled out a null t.
        if (!(targetFlags & kTargetLancemateLocked) && (t->targetFlags & kTargetLancemate)) commandedLancemate = ref;
      } else if (IsEnemy(t)) {
        lastEnemyTarget = ref;
      }
    } else {
      // Dropping the target also forgets it as a remembered one, or cycling would jump straight
      // back to it. The comparison needs the old currentTarget, so it must precede the assignment
      // below.
      if (lastAllyTarget == currentTarget) lastAllyTarget = nullptr;
      if (lastEnemyTarget == currentTarget) lastEnemyTarget = nullptr;
    }
  }
  currentTarget = ref;
  return true;
}

// Contacts are kept nearest first, so the first match is the nearest. Unlike Matches, this ignores
// refFlags and changes no target.
CQTargetRef* CQTargetable::FindFirstTarget(int kind) {
  for (CQTargetRef* r : contacts) {
    if (TargetKindMatches(kind, r->GetTarget())) return r;
  }
  return nullptr;
}

bool CQTargetable::Matches(Family family, int kind, const CQTargetRef* ref) const {
  if (!ref || !(ref->refFlags & 1)) return false;
  const CQTargetable* t = ref->GetTarget();
  switch (family) {
    case Family::Of:
      return TargetKindMatches(kind, t);
    case Family::NotOf:
      // A reference whose target is not targetable passes here for the friend and enemy kinds,
      // because those tests are false on null.
      return !TargetKindMatches(kind, t);
    case Family::Lancemate:
      return t && (t->targetFlags & kTargetLancemate);
  }
  return false;
}

// Tries to return to a remembered target before cycling steps through contacts. The jump makes
// that target current, so repeating an Of or lancemate command finds it already current and steps
// on from there. The neither kind has no memory and always steps.
bool CQTargetable::RememberedJump(Family family, int kind, bool previous) {
  CQTargetRef* jump = nullptr;
  if (family == Family::Of) {
    jump = kind == kKindFriend ? lastAllyTarget : kind == kKindEnemy ? lastEnemyTarget : nullptr;
    if (jump == currentTarget) jump = nullptr;
  } else if (family == Family::NotOf) {
    if (kind == kKindFriend) {
      if (previous) {
        jump = lastEnemyTarget != currentTarget ? lastEnemyTarget : nullptr;
      } else if (currentTarget == lastAllyTarget) {
        // Going forward, the jump happens just when the last ally is current; from any other
        // target the command steps normally. Going backward, any current target but the last enemy
        // itself triggers it.
        jump = lastEnemyTarget;
      }
    } else if (kind == kKindEnemy) {
      jump = lastAllyTarget != currentTarget ? lastAllyTarget : nullptr;
    }
  } else {
    CQTargetable* player = GamePlayerVehicle();
    // Lancemates are remembered as allies by objects on the player's side and as enemies by the
    // others, which decides the memory to consult.
    const bool playerSide = player && (player == this || IsFriend(player));
    jump = playerSide ? lastAllyTarget : lastEnemyTarget;
    if (jump == currentTarget) jump = nullptr;
    if (jump) {
      const CQTargetable* t = jump->GetTarget();
      // The remembered object may have lost its lancemate flag since it was stored.
      if (!t || !(t->targetFlags & kTargetLancemate)) jump = nullptr;
    }
  }
  if (!jump) return false;
  SetTarget(jump);
  return true;
}

// Takes the first match in the nearest-first list; with no match the current target stays.
void CQTargetable::SelectClosest(Family family, int kind) {
  for (CQTargetRef* r : contacts) {
    if (Matches(family, kind, r)) {
      SetTarget(r);
      return;
    }
  }
}

void CQTargetable::Cycle(Family family, int kind, bool previous) {
  if (RememberedJump(family, kind, previous)) return;
  const ptrdiff_t n = static_cast<ptrdiff_t>(contacts.size());
  ptrdiff_t at = -1;
  if (currentTarget) {
    auto same = [this](const CQTargetRef* r) {
      // Compares the two ends rather than the reference pointers, because the contact pass
      // replaces references with fresh ones for the same target.
      return r->target == currentTarget->target && r->source == currentTarget->source;
    };
    if (!previous) {
      for (ptrdiff_t i = 0; i < n && at < 0; ++i)
        if (same(contacts[i])) at = i;
    } else {
      // Searching from the far end makes a backward cycle start at the last duplicate of the
      // current target, where a forward one starts at the first.
      for (ptrdiff_t i = n - 1; i >= 0 && at < 0; --i)
        if (same(contacts[i])) at = i;
    }
  }
  // With no current target, or one that is not among the contacts, cycling starts at the nearest
  // match. An empty list also ends here.
  if (at < 0) {
    SelectClosest(family, kind);
    return;
  }
  // Everything but the current position, in cycling order, wrapping once.
  for (ptrdiff_t step = 1; step < n; ++step) {
    // Adding n keeps the dividend from going negative, since % in C++ takes the dividend's sign.
    // With n = 5 and at = 1, the second step back gives (1 - 2 + 5) % 5 = 4.
    const ptrdiff_t i = previous ? (at - step + n) % n : (at + step) % n;
    if (Matches(family, kind, contacts[i])) {
      SetTarget(contacts[i]);
      return;
    }
  }
}

void CQTargetable::CycleNextOfKind(int kind) { Cycle(Family::Of, kind, false); }
void CQTargetable::CycleNextNotOfKind(int kind) { Cycle(Family::NotOf, kind, false); }
// The lancemate family ignores kind, so the 0 is a filler.
void CQTargetable::CycleNextLancemate() { Cycle(Family::Lancemate, 0, false); }
void CQTargetable::CyclePrevOfKind(int kind) { Cycle(Family::Of, kind, true); }
void CQTargetable::CyclePrevNotOfKind(int kind) { Cycle(Family::NotOf, kind, true); }
void CQTargetable::CyclePrevLancemate() { Cycle(Family::Lancemate, 0, true); }
void CQTargetable::SelectClosestOfKind(int kind) { SelectClosest(Family::Of, kind); }
void CQTargetable::SelectClosestNotOfKind(int kind) { SelectClosest(Family::NotOf, kind); }
void CQTargetable::SelectClosestLancemate() { SelectClosest(Family::Lancemate, 0); }

void CQTargetable::TargetNearestVisibleEnemy() {
  for (CQTargetRef* r : contacts) {
    CQTargetable* t = r->GetTarget();
    // The mask test comes first so that the costlier segment query runs for enemies alone.
    if (IsEnemy(t) && HasLineOfSight(t, nullptr)) {
      SetTarget(r);
      return;
    }
  }
}

void CQTargetable::LockCommandedLancemate() {
  CQTargetable* t = currentTarget ? currentTarget->GetTarget() : nullptr;
  // If the current target is no lancemate, the earlier commanded one is kept and locked instead;
  // with neither, the lock flag is cleared.
  if (t && (t->targetFlags & kTargetLancemate)) commandedLancemate = currentTarget;
  if (commandedLancemate)
    targetFlags |= kTargetLancemateLocked;
  else
    targetFlags &= ~kTargetLancemateLocked;
}

// The commanded lancemate itself stays until SetTarget picks another.
void CQTargetable::UnlockCommandedLancemate() { targetFlags &= ~kTargetLancemateLocked; }

// Returns the commanded lancemate whether or not the lock flag is set, and otherwise the current
// target if that is a lancemate.
CQTargetRef* CQTargetable::GetLockedTarget() {
  if (commandedLancemate) return commandedLancemate;
  CQTargetable* t = currentTarget ? currentTarget->GetTarget() : nullptr;
  if (t && (t->targetFlags & kTargetLancemate)) return currentTarget;
  return nullptr;
}

// ---- line of sight -----------------------------------------------------------------------------------

bool CQTargetable::HasLineOfSight(CQTargetable* other, const QVec3* point) {
  return LineOfSightInWorld(MissionGetWorld(), other, point);
}

bool CQTargetable::LineOfSightInWorld(gwNode* world, CQTargetable* other, const QVec3* point) {
  if (!other || !world) return false;
  QVec3 end;
  if (point) {
    end = *point;
  } else {
    const float* c = nodeWorldPosition(other->GetCentroidNode());
    if (!c) return false;
    end = toVec(c);
  }
  // Objects that share no zone can't see each other, which also spares the query.
  if (!gModIdSetsIntersect(&zone, &other->zone)) return false;
  const float* s = nodeWorldPosition(GetCentroidNode());
  if (!s) return false;
  const QVec3 start = toVec(s);
  gwNode* mine = node;
  gwNode* theirs = other->node;
  // Both flags are saved before either is cleared, so restoring works even when the two nodes are
  // the same. Clearing them keeps the two objects' own surfaces from blocking the segment, and a
  // bit that was clear before stays clear afterwards.
  const uint32_t mineFlag = mine ? (mine->flags & kGwNodeIntersectSurface) : 0;
  const uint32_t theirFlag = theirs ? (theirs->flags & kGwNodeIntersectSurface) : 0;
  if (mine) mine->flags &= ~kGwNodeIntersectSurface;
  if (theirs) theirs->flags &= ~kGwNodeIntersectSurface;
  // One hit is enough to answer the question. The setting outlives the query, so it is switched
  // back right after.
  gwDISetFirstHitOnly(1);
  gwDISetExcludeFlags(static_cast<int>(kGwNodeNoTargeting));
  gwDIResult result;
  result.count = 0;
  const int status = gwDIQuerySegment(world, start.x, start.y, start.z, end.x, end.y, end.z, &result);
  gwDISetFirstHitOnly(0);
  if (theirs) theirs->flags |= theirFlag;
  if (mine) mine->flags |= mineFlag;
  // A nonzero status from the query counts as a clear line, just like zero hits.
  return status != 0 || result.count == 0;
}

// ---- lead aim ---------------------------------------------------------------------------------------

bool SolveLeadTime(const QVec3& d, const QVec3& v, float s, float* t) {
  // Squaring |d + v t| = s t gives A t² - 2 B t - C = 0, with roots (B ± sqrt(B² + A C)) / A. For
  // d = (100, 0, 0), v = (0, 0, 30) and s = 50: A = 1600, B = 0, C = 10000, the root is 4000 and t
  // = 2.5. Check: |(100, 0, 75)| = 125 = 50 * 2.5.
  const float A = s * s - (v.x * v.x + v.y * v.y + v.z * v.z);
  const float B = d.x * v.x + d.y * v.y + d.z * v.z;
  const float C = d.x * d.x + d.y * d.y + d.z * d.z;
  float time;
  // At equal speeds the quadratic term vanishes and the equation is linear; its time is positive
  // just when B is negative, that is, when the target is closing in.
  if (A == 0.0f) {
    if (B == 0.0f) return false;
    time = -C / (2.0f * B);
  } else {
    const float disc = B * B + A * C;
    if (disc < 0.0f) return false;
    if (disc == 0.0f) {
      time = B / A;
    } else {
      const float r = qMathFastSqrt(disc);
      const float first = (B - r) / A;
      time = first > 0.0f ? first : (B + r) / A;
    }
  }
  // Written as a negation so that NaN fails too; *t is left unwritten on failure.
  if (!(time > 0.0f)) return false;
  *t = time;
  return true;
}

bool LeadAimPoint(const QVec3& fire, const QVec3& v, float s, QVec3* point) {
  // A target that keeps its place relative to the shooter needs no lead.
  if (v.x * v.x + v.y * v.y + v.z * v.z < 0.001f) return true;
  // Measured from the muzzle to the target. With fire at the origin, point (100, 0, 0), v = (0, 0,
  // 30) and s = 50, the 2.5 of flight time moves the point to (100, 0, 75).
  const QVec3 d{point->x - fire.x, point->y - fire.y, point->z - fire.z};
  float t;
  if (!SolveLeadTime(d, v, s, &t)) return false;
  point->x += v.x * t;
  point->y += v.y * t;
  point->z += v.z * t;
  return true;
}

bool CQTargetable::ComputeAimPoint(CQTargetRef* ref, CQWeapon* weapon, QVec3* out) {
  CQTargetable* target = ref ? ref->GetTarget() : nullptr;
  if (!target || !out) return false;
  const QVec3 trueVelocity = *target->GetVelocityPtr();
  QVec3 vTarget = trueVelocity;
  // A Trov aims with its own estimate of the target's velocity when it has one; other shooters use
  // the true velocity.
  if (CQTrov* trov = AsTrov()) {
    QVec3 estimate;
    if (TrovVelocityEstimate(trov, target, &estimate)) vTarget = estimate;
  }
  *out = toVec(target->GetTargetPosition());
  QVec3 fire;
  float s = 0.0f;
  // The chain's order matters: the speed is asked for after instant and beam weapons are ruled
  // out, and s and fire are both set once it succeeds.
  if (weapon && !WeaponIsInstantOrBeam(weapon) && (s = WeaponProjectileSpeed(weapon)) != 0.0f &&
      WeaponGetFirePosition(weapon, &fire)) {
    const QVec3& own = *GetVelocityPtr();
    const QVec3 v{vTarget.x - own.x, vTarget.y - own.y, vTarget.z - own.z};
    // When no lead exists this returns false, though out already holds the target's unled
    // position.
    return LeadAimPoint(fire, v, s, out);
  }
  // Without a lead, the estimate's error shifts the point directly: a true x velocity of 10
  // estimated as 8 moves it by -2. With no estimate the shift is zero.
  out->x -= trueVelocity.x - vTarget.x;
  out->y -= trueVelocity.y - vTarget.y;
  out->z -= trueVelocity.z - vTarget.z;
  return true;
}

// ---- sensor range ------------------------------------------------------------------------------------

float EffectiveSensorRangeFor(float range, bool playerOrRemoteTrov, int gameType, bool unlimitedSensors) {
  // The unlimited range replaces the request whatever its size; elsewhere a request of 1500 is
  // capped to 1000.
  if (playerOrRemoteTrov &&
      (gameType == kGameInstantAction || (gameType == kGameMultiplayer && unlimitedSensors)))
    return kUnlimitedSensorRange;
  return std::min(range, kMaxSensorRange);
}

// Keeps the request in sensorRange and the resolved value beside it. The player, game type and
// sensor setting are read at the time of the call, so a change in them needs another call to take
// effect.
void CQTargetable::SetSensorRange(float range) {
  sensorRange = range;
  CQVehicle* player = GamePlayerVehicle();
  const bool playerTrov = (AsTrov() && player && static_cast<CQTargetable*>(player) == this) || AsRemoteTrov();
  const float r = EffectiveSensorRangeFor(range, playerTrov, GameTypeId(), GameUnlimitedSensors());
  effectiveSensorRange = r;
  effectiveSensorRangeSq = r * r;
}

// Bypasses the cap and leaves the requested sensorRange alone; the square must be updated along
// with the range.
void CQTargetable::SetEffectiveSensorRange(float range) {
  effectiveSensorRange = range;
  effectiveSensorRangeSq = range * range;
}

// ---- the targeting order of the entity list ------------------------------------------------------------

namespace {

// The rank is the position in kRanked; a null or unmatched name gets 3 and sorts after those.
// Names are matched against localized text, so the result depends on the loaded strings.
int pilotRank(const char* name) {
  if (!name) return 3;
  static const int kRanked[3] = {3604, 3605, 3585};
  for (int i = 0; i < 3; ++i) {
    const char* text = qLocText(kRanked[i]);
    if (text && std::strcmp(text, name) == 0) return i;
  }
  return 3;
}

CQAiPilot* pilotOf(CQTargetable* t) {
  CQVehicle* v = t ? t->AsVehicle() : nullptr;
  CQController* c = v ? v->GetController() : nullptr;
  return c ? c->AsAiPilot() : nullptr;
}

// Judged by the player's friend mask, not by the object's own; without a player nobody is a
// friend. t must not be null.
bool friendOfPlayer(const CQTargetable* t, const CQTargetable* player) {
  return player && (t->teamMask & player->friendMask);
}

}  // namespace

// Must stay a strict ordering, because std::sort relies on it. The player comes first and the
// observer last, then each test settles a tie left by the one before: targetables, friends,
// lancemates, Trovs, those without an AI pilot, ranked pilot names.
bool TargetingOrderBefore(CQEntity* a, CQEntity* b, CQTargetable* player, CQTargetable* observer) {
  if (a == b) return false;
  CQTargetable* ta = targetableOf(a);
  CQTargetable* tb = targetableOf(b);
  // Tested before the player, so an object that is both goes last.
  if (observer) {
    if (ta == observer) return false;
    if (tb == observer) return true;
  }
  if (player) {
    if (ta == player) return true;
    if (tb == player) return false;
  }
  if (!ta || !tb) {
    if (ta != tb) return ta != nullptr;
    return a < b;
  }
  const bool fa = friendOfPlayer(ta, player), fb = friendOfPlayer(tb, player);
  if (fa != fb) return fa;
  if (fa) {
    const bool la = ta->targetFlags & kTargetLancemate, lb = tb->targetFlags & kTargetLancemate;
    if (la != lb) return la;
    if (la) {
      const bool ra = ta->AsTrov() != nullptr, rb = tb->AsTrov() != nullptr;
      if (ra != rb) return ra;
      if (ra) {
        CQAiPilot* pa = pilotOf(ta);
        CQAiPilot* pb = pilotOf(tb);
        if ((pa == nullptr) != (pb == nullptr)) return pa == nullptr;
        if (pa && pb) {
          const int ka = pilotRank(AiPilotGetName(pa)), kb = pilotRank(AiPilotGetName(pb));
          if (ka != kb) return ka < kb;
        }
      }
    }
  }
  // The address breaks remaining ties, so distinct entities never compare equal.
  return std::less<CQEntity*>()(a, b);
}

void SortEntitiesForTargeting(std::vector<CQEntity*>& list, CQTargetable* player, CQTargetable* observer) {
  // Lancemate flags feed the comparison, so they must be settled before sorting.
  for (CQEntity* e : list) UpdateLancemateTeams(targetableOf(e), player);
  // Lists with fewer than two entries keep this empty range.
  friendlyTrovFirst = friendlyTrovEnd = 0;
  if (list.size() >= 2) {
    std::sort(list.begin(), list.end(),
              [&](CQEntity* a, CQEntity* b) { return TargetingOrderBefore(a, b, player, observer); });
    // Index 0 is the player's place, so counting starts after it and stops at the first entry that
    // is not a friendly Trov. Player, two friendly Trovs, then an enemy gives [1, 3).
    size_t end = 1;
    while (end < list.size()) {
      CQTargetable* t = targetableOf(list[end]);
      if (!t || !t->AsTrov() || !friendOfPlayer(t, player)) break;
      ++end;
    }
    friendlyTrovFirst = 1;
    friendlyTrovEnd = end;
  }
  // Set last, because UpdateLancemateTeams changes team masks and so clears it.
  teamRelationsCurrent = true;
}

void SortVehiclesForTargeting() {
  CQVehicle* player = GamePlayerVehicle();
  SortEntitiesForTargeting(qEntList().entities, player, ObserverVehicle());
}

void UpdateLancemateTeams(CQTargetable* object, CQTargetable* player) {
  if (!object) return;
  CQAiPilot* pilot = pilotOf(object);
  bool lancemate = false;
  if (pilot) {
    const uint8_t f = AiPilotGetFlags(pilot);
    // The conditional flag takes precedence: when it is set, the always flag is not consulted.
    if (f & kAiPilotLancemateWhenFriendlyTrov)
      lancemate = object->AsTrov() && object != player && friendOfPlayer(object, player);
    else
      lancemate = f & kAiPilotAlwaysLancemate;
  }
  if (lancemate) {
    object->targetFlags |= kTargetLancemate;
    // A lancemate sees one marker team as friend and the other as enemy. Each addition is paired
    // with a removal so that no team stays in both masks.
    object->AddFriendTeam(kTeamMarkerFriend)->RemoveEnemyTeam(kTeamMarkerFriend);
    object->AddEnemyTeam(kTeamMarkerEnemy)->RemoveFriendTeam(kTeamMarkerEnemy);
    // The check keeps repeated sorts from creating a second marker.
    if (!AiPilotHasCommandMarker(pilot)) AiPilotCreateCommandMarker(pilot);
  } else {
    object->targetFlags &= ~kTargetLancemate;
    // For anyone else both marker teams are friends, so neither is taken for an enemy.
    object->AddFriendTeam(kTeamMarkerFriend)->AddFriendTeam(kTeamMarkerEnemy);
    object->RemoveEnemyTeam(kTeamMarkerFriend)->RemoveEnemyTeam(kTeamMarkerEnemy);
    if (pilot) AiPilotDeleteCommandMarker(pilot);
  }
}

void TurnFriendlyTrovs() { TurnFriendlyTrovsOf(GamePlayerVehicle()); }

void TurnFriendlyTrovsOf(CQTargetable* player) {
  // The player goes on seeing the turned Trovs as friends, while their own masks below make the
  // player's teams enemies.
  if (player) player->AddFriendTeam(kTeamTurnedTrovs)->RemoveEnemyTeam(kTeamTurnedTrovs);
  std::vector<CQEntity*>& list = qEntList().entities;
  // The range dates from the last sort, so it is also bounded by the present list size.
  for (size_t i = friendlyTrovFirst; i < friendlyTrovEnd && i < list.size(); ++i) {
    CQTargetable* t = targetableOf(list[i]);
    if (!t) continue;
    t->teamMask = 1u << kTeamTurnedTrovs;
    t->friendMask = 1u << kTeamTurnedTrovs;
    // Teams 1 to 30 become enemies; neutral and the turned team itself are left out.
    t->enemyMask = 0x7FFFFFFEu;
    teamRelationsCurrent = false;
    if (t->AsTrov()) {
      if (CQAiPilot* p = pilotOf(t)) AiPilotSetFlags(p, AiPilotGetFlags(p) | kAiPilotTurnedByFriendlyFire);
    }
  }
}

CQTargetable* FindTargetableByName(const char* name) {
  if (!name) return nullptr;
  // An entity with that name ends the search even if it is not targetable, giving null; named
  // targets are tried when no entity matches.
  if (CQEntity* e = qEntFindByName(name)) return targetableOf(e);
  for (CQNamedTarget* t : namedRegistry()) {
    if (t->node && std::strcmp(t->node->name, name) == 0) return t;
  }
  return nullptr;
}

// ---- named targets -----------------------------------------------------------------------------------

CQNamedTarget::CQNamedTarget(gwNode* n) {
  // A target without a node is registered as well, which is why lookups test node first.
  if (n) SetNode(n);
  namedRegistry().push_back(this);
}

CQNamedTarget::~CQNamedTarget() {
  if (node) CQNamedTarget::SetNode(nullptr);
  if (!namedClearing) {
    auto& r = namedRegistry();
    auto it = std::find(r.begin(), r.end(), this);
    // Overwriting the slot with the last element avoids shifting the rest but does not keep the
    // registry's order.
    if (it != r.end()) {
      *it = r.back();
      r.pop_back();
    }
  }
}

gwNode* CQNamedTarget::SetNode(gwNode* n, const char* name, const char* centroidName, const char* targetName) {
  return CQTargetable::SetNode(n, name, centroidName, targetName);
}

// Uses the centroid node instead of the plain world position; null when there is none.
const float* CQNamedTarget::GetTargetableWorldPosition() { return nodeWorldPosition(GetCentroidNode()); }

// This is the live registry: creating or deleting a named target while iterating over it
// invalidates the iterators.
const std::vector<CQNamedTarget*>& NamedTargets() { return namedRegistry(); }

void FreeAllNamedTargets() {
  namedClearing = true;
  auto& r = namedRegistry();
  // Registered targets are freed with delete, so they must have been allocated with new.
  for (CQNamedTarget* t : r) delete t;
  namedClearing = false;
  r.clear();
}

// ---- deferred calls ----------------------------------------------------------------------------------

void CQDeferredCallList::Drain() {
  // Runs calls first in, first out. One added by a running call goes to the back and runs in this
  // same drain, so a call that always adds another would never let it end. The call objects are
  // not deleted here.
  while (!calls.empty()) {
    CQDeferredCall* c = calls.front();
    calls.erase(calls.begin());
    c->Run();
  }
}

CQDeferredCallList& DeferredCallList(int i) {
  static CQDeferredCallList lists[kDeferredCallLists];
  // An index out of range falls back to list 0.
  return lists[(i >= 0 && i < kDeferredCallLists) ? i : 0];
}
