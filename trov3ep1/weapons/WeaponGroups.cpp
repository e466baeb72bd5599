// A vehicle's weapon groups: selection, fire modes, the trigger state
// machine, volleys, fire-all, critical hits and the ammunition totals.
#include "WeaponGroups.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "CameraManager.h"
#include "GameState.h"
#include "Hud.h"
#include "Trov.h"
#include "TrovLib.h"
#include "TrovConfig.h"
#include "TrovDefinition.h"
#include "TrovController.h"
#include "TrovParts.h"
#include "Vehicle.h"
#include "WeaponType.h"
#include "qent.h"

// ---- one group ----

void CQWeaponGroup::Add(CQWeapon* weapon) {
  // Null, a weapon already in the group and a full group are ignored without a result. Each
  // accepted weapon also resets the selection to the first one, so a choice made earlier with
  // Select is lost when another weapon joins.
  if (!weapon || IndexOf(weapon) >= 0 || count >= kWeaponsMax) return;
  weapons[count++] = weapon;
  currentIndex = 0;
  current = weapons[0];
}

bool CQWeaponGroup::Remove(CQWeapon* weapon) {
  const int at = IndexOf(weapon);
  if (at < 0) return false;
  // The later weapons shift down one slot, which keeps their order and leaves no gap in the first
  // count entries. Removing any weapon, not just the current one, puts the selection back on the
  // first.
  for (uint32_t i = static_cast<uint32_t>(at); i + 1 < count; ++i) weapons[i] = weapons[i + 1];
  weapons[--count] = nullptr;
  currentIndex = count > 0 ? 0 : -1;
  current = count > 0 ? weapons[0] : nullptr;
  return true;
}

int CQWeaponGroup::IndexOf(const CQWeapon* weapon) const {
  for (uint32_t i = 0; i < count; ++i)
    if (weapons[i] == weapon) return static_cast<int>(i);
  return -1;
}

bool CQWeaponGroup::Select(CQWeapon* weapon) {
  const int at = IndexOf(weapon);
  if (at < 0) return false;
  currentIndex = at;
  current = weapon;
  return true;
}

// Walks the ring from the current weapon until one can fire. Adding n before the modulo keeps a
// backward step in range: with n = 3, i = 0 and step = -1 the next index is 2. The starting weapon
// is tested last, so when none can fire the loop still ends and the selection stays where it was.
void CQWeaponGroup::StepReady(int step) {
  if (count < 2) return;
  const int n = static_cast<int>(count);
  const int start = currentIndex < 0 ? 0 : (currentIndex >= n ? n - 1 : currentIndex);
  int i = start;
  do {
    i = (i + step + n) % n;
    if (weapons[i]->CanFire()) break;
  } while (i != start);
  currentIndex = i;
  current = weapons[i];
}

void CQWeaponGroup::NextReady() { StepReady(1); }
void CQWeaponGroup::PreviousReady() { StepReady(-1); }

// Outside group fire only the current weapon is pulled. In group fire each weapon is pulled once,
// and the result is true when at least one of them fired.
bool CQWeaponGroup::Pull() {
  if (!owner || owner->fireMode != kFireGroup) return current ? current->Pull() : false;
  // The strongest beam opens the volley.
  CQWeapon* first = nullptr;
  // Only a beam with a damage rate above zero can become the opener. If there is none, first stays
  // null and the loop at the end pulls the whole group in its stored order.
  float best = 0.0f;
  int beams = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (weapons[i]->IsBeam()) {
      ++beams;
      if (weapons[i]->damageRate > best) {
        best = weapons[i]->damageRate;
        first = weapons[i];
      }
    }
  volleyCount = 0;
  QWepType* firedTypes[kWeaponsMax] = {};
  int firedCount = 0;
  bool any = false, beamFired = false;
  auto pullOne = [&](CQWeapon* w) {
    // Seen means that a weapon of this type has already fired in this volley. With three weapons
    // of one type where the first refuses and the other two fire, the values are 0, 0 and 1,
    // because a refused pull does not record its type.
    bool seen = false;
    for (int k = 0; k < firedCount; ++k) seen = seen || firedTypes[k] == w->type;
    if (beams > 1 && w->IsBeam() && beamFired) {
      // A later beam of the volley does not replay the single-shot beam effects.
      if (CQBeamWeapon* b = w->AsBeam(); b && b->launcher) b->launcher->flags &= ~2u;
    }
    // The selection is made on the type, which several weapons may share, so it is set again just
    // before each weapon's own pull.
    if (w->type) qWepTypeSelectMuzzleAnim(w->type, seen ? 1 : 0);
    // The volley list is filled before the pull, so it also holds weapons that then refuse to
    // fire.
    if (volleyCount < kWeaponsMax) {
      volley[volleyCount] = w;
      volleyMuzzle[volleyCount++] = seen ? 1 : 0;
    }
    if (w->Pull()) {
      any = true;
      if (w->IsBeam()) beamFired = true;
      if (!seen && firedCount < kWeaponsMax) firedTypes[firedCount++] = w->type;
    }
  };
  if (first) pullOne(first);
  for (uint32_t i = 0; i < count; ++i)
    if (weapons[i] != first) pullOne(weapons[i]);
  return any;
}

void CQWeaponGroup::Hold() {
  if (owner && owner->fireMode == kFireGroup) {
    for (uint32_t i = 0; i < count; ++i) weapons[i]->Hold();
  } else if (current) {
    current->Hold();
  }
}

void CQWeaponGroup::Release() {
  // Add and Remove keep current set while the group holds weapons, so a null here means that there
  // is nothing to release.
  if (!current) return;
  if (owner && owner->fireMode == kFireGroup) {
    for (uint32_t i = 0; i < count; ++i) weapons[i]->Release();
  } else {
    current->Release();
  }
}

// The shortest refire time among the weapons that could still fire: typed, usable, not destroyed
// and fed. An ammunition count of -1 stands for unlimited or a beam. The result stays at 100000
// when no weapon qualifies.
float CQWeaponGroup::GetTimeToReady() {
  float best = 100000.0f;
  for (uint32_t i = 0; i < count; ++i) {
    CQWeapon* w = weapons[i];
    const int ammo = w->GetAmmoCount();
    if (w->HasType() && w->usable && (ammo > 0 || ammo == -1) && w->damage < 1.0f && w->refireTimer < best)
      best = w->refireTimer;
  }
  return best;
}

// ---- the groups ----

CQWeaponGroups::CQWeaponGroups(CQVehicle* vehicle) : owner(vehicle) {
  ownerTrov = vehicle ? vehicle->AsTrov() : nullptr;
  NewGroups();
}

CQWeaponGroups::~CQWeaponGroups() {
  // The flat weapons list owns the weapons. The groups hold pointers to the same objects, so
  // deleting through the groups as well would free a weapon twice.
  for (uint32_t i = 0; i < count; ++i) delete weapons[i];
  for (auto*& g : groups) {
    delete g;
    g = nullptr;
  }
}

// Replaces each group with an empty one, so a CQWeaponGroup pointer kept from before the call is
// no longer valid. The value of currentGroup is not changed.
void CQWeaponGroups::NewGroups() {
  for (int i = 0; i < kWeaponGroupCount; ++i) {
    delete groups[i];
    groups[i] = new CQWeaponGroup(this, i);
  }
}

void CQWeaponGroups::RemoveAllWeapons() {
  for (uint32_t i = 0; i < count; ++i) {
    delete weapons[i];
    weapons[i] = nullptr;
  }
  count = 0;
  // The counters went with the weapons: nothing is left to count.
  ammoFirepower = 0.0f;
  // Zero marks that there is no capacity to measure against, and GetAmmoFraction then answers 1
  // instead of 0.
  inverseCapacity = 0.0f;
  NewGroups();
}

float CQWeaponGroups::Now() const { return WeaponClock(); }

void CQWeaponGroups::RefreshHud() {
  if (ownerTrov && ownerTrov->IsPlayer()) HudRefreshWeaponDisplay(owner);
}

// Takes ownership of the weapon even when it fails: with the list full the weapon is deleted, so
// the caller must not touch it after a false result. The group is clamped to 0-4, so -1 becomes 0
// and 7 becomes 4.
bool CQWeaponGroups::Append(CQWeapon* weapon, int group) {
  if (!weapon) return false;
  if (count >= kWeaponsMax) {
    delete weapon;
    return false;
  }
  weapons[count++] = weapon;
  weapon->MoveToGroup(group < 0 ? 0 : (group > 4 ? 4 : group));
  return true;
}

bool CQWeaponGroups::Adopt(CQWeapon* weapon, int group) { return Append(weapon, group); }

CQWeapon* CQWeaponGroups::AddConfiguredWeapon(int weaponIndex, int firePoint, int group) {
  CQWeapon* w = CreateWeaponFromConfig(weaponIndex, firePoint, this);
  // When Append refuses, w is either null or already deleted, so the pointer must not be handed
  // on.
  return Append(w, group) ? w : nullptr;
}

namespace {
gwNode* firstDescendant(gwNode* node) { return node && node->childCount > 0 ? node->children[0] : nullptr; }

// Depth-first search below node, which is not tested itself. Only the first length characters are
// compared, and a child is checked before its own subtree. A null node gives null.
gwNode* findByPrefix(gwNode* node, const char* prefix, size_t length) {
  for (int i = 0; node && i < node->childCount; ++i) {
    gwNode* c = node->children[i];
    if (std::strncmp(c->name, prefix, length) == 0) return c;
    if (gwNode* f = findByPrefix(c, prefix, length)) return f;
  }
  return nullptr;
}
}  // namespace

CQWeapon* CQWeaponGroups::AddWeapon(int weaponIndex, gwNode* node, const char* prefix, int group) {
  if (prefix) {
    // With a prefix the weapon goes on the first child of the matching node, not on the match
    // itself. A match without children therefore counts as no fire point.
    node = firstDescendant(findByPrefix(node, prefix, std::strlen(prefix)));
    if (!node) return nullptr;
  }
  CQWeapon* w = CreateWeaponOnNode(weaponIndex, node, this);
  return Append(w, group) ? w : nullptr;
}

// Returns the first match at or after start, a position in the flat list; a negative start
// searches from the beginning. To go on to the next match, pass the position after the last one
// found.
CQWeapon* CQWeaponGroups::FindWeapon(int weaponIndex, int start) {
  for (uint32_t i = start < 0 ? 0 : static_cast<uint32_t>(start); i < count; ++i)
    if (weapons[i]->weaponIndex == weaponIndex) return weapons[i];
  return nullptr;
}

CQWeapon* CQWeaponGroups::GetCurrentWeapon() { return groups[currentGroup]->current; }

// ---- selection ----

bool CQWeaponGroups::SelectGroup(int index) {
  if (index < 0 || index >= kWeaponGroupCount || groups[index]->count == 0) return false;
  // The release must come before currentGroup changes, because ReleaseTrigger acts on the group
  // that currentGroup names. In the other order the old group would never hear of the release.
  ReleaseTrigger();
  currentGroup = index;
  CQWeaponGroup* g = groups[index];
  // Moves off a weapon that cannot fire. If none in the group can, NextReady leaves the selection
  // as it was and the group is still selected.
  if (!g->current || !g->current->CanFire()) g->NextReady();
  RefreshHud();
  return true;
}

bool CQWeaponGroups::StepGroup(int step) {
  int g = currentGroup;
  // Four steps visit the four other groups once each. The current one is not tried, and it stays
  // selected when none of the others qualifies.
  for (int k = 0; k < 4; ++k) {
    g = (g + step) % kWeaponGroupCount;
    CQWeaponGroup* group = groups[g];
    for (uint32_t i = 0; i < group->count; ++i) {
      CQWeapon* w = group->weapons[i];
      if (w->damage >= 1.0f) continue;
      // A weapon counts as fed if it is a beam, has no weapon index, uses no ammunition, or has a
      // counter that is unlimited or above zero. The refire timer plays no part, so a group that
      // is only reloading can still be chosen.
      const bool fed = w->IsBeam() || w->weaponIndex < 0 || !TrovLibWeaponUsesAmmo(w->weaponIndex) ||
                       (w->counter && (w->counter->unlimited || w->counter->count > 0));
      if (fed) return SelectGroup(g);
    }
  }
  return false;
}

bool CQWeaponGroups::NextGroup() { return StepGroup(1); }
// Four steps forward among five groups equal one step back: from group 2, (2 + 4) % 5 gives 1.
// This keeps the modulo away from negative numbers.
bool CQWeaponGroups::PreviousGroup() { return StepGroup(4); }

void CQWeaponGroups::NextWeapon() {
  // Outside group fire a release reaches only the current weapon, so it has to happen before the
  // step makes another weapon current.
  ReleaseTrigger();
  groups[currentGroup]->NextReady();
  RefreshHud();
}

void CQWeaponGroups::PreviousWeapon() {
  ReleaseTrigger();
  groups[currentGroup]->PreviousReady();
  RefreshHud();
}

bool CQWeaponGroups::CycleFireMode() {
  fireMode = (fireMode + 1) % 3;
  // Selecting the same group again releases the trigger and moves off a weapon that cannot fire.
  // An empty group makes the result false, although the mode has changed.
  const bool selected = SelectGroup(currentGroup);
  // Each change pushes the cue back to one second from now, so stepping quickly through the modes
  // plays only the cue of the last one.
  modeCueTime = Now() + 1.0f;
  return selected;
}

// ---- trigger ----

void CQWeaponGroups::SetTrigger(bool pressed) {
  // Update finds presses and releases by comparing these two values, so this must run once before
  // each Update. A second Update without it would see the same press or release again.
  triggerBefore = triggerNow;
  triggerNow = pressed ? 1 : 0;
}

void CQWeaponGroups::Update(float dt) {
  if (count == 0) return;
  // A zero modeCueTime means that no cue is waiting.
  if (modeCueTime != 0.0f && Now() > modeCueTime) {
    static const int cues[3] = {kCueLinkedFire, kCueSingleFire, kCueGroupFire};
    if (owner == GamePlayerVehicle()) WeaponPlayCue(cues[fireMode]);
    modeCueTime = 0.0f;
  }
  // The weapons are updated before the trigger is looked at, and also while the groups are
  // disabled or a fire-all window is running.
  for (uint32_t i = 0; i < count; ++i) weapons[i]->Update(dt);
  // While a fire-all window is open the normal trigger handling is skipped and the state reads as
  // held. At its end ReleaseAll clears both trigger values, so a button still down counts as a new
  // press on the next frame.
  if (fireAllEnd != 0.0f) {
    if (Now() < fireAllEnd) {
      triggerState = kTriggerHeld;
    } else {
      triggerState = kTriggerReleased;
      ReleaseAll();
      fireAllEnd = 0.0f;
    }
    return;
  }
  triggerState = kTriggerIdle;
  CQWeaponGroup* g = groups[currentGroup];
  if (!enabled) return;
  if (triggerNow && !triggerBefore) {
    triggerState = kTriggerPulled;
    if (!g->Pull()) {
      // Nothing fired: pull again next frame, unless a linked group waits on
      // a weapon that cannot be used from here, which then counts as held.
      const bool waitHeld = fireMode == kFireLinked && g->current && !g->current->usable;
      // With triggerNow cleared, the next SetTrigger copies 0 into triggerBefore, and a button
      // still down looks newly pressed. Left at 1, it would go to Hold instead of a second Pull.
      if (!waitHeld) triggerNow = 0;
    }
  } else if (triggerNow && triggerBefore) {
    triggerState = kTriggerHeld;
    g->Hold();
  } else if (!triggerNow && triggerBefore) {
    triggerState = kTriggerReleased;
    // Kept aside because NextReady may make another weapon current before the usable test below.
    CQWeapon* released = g->current;
    g->Release();
    // In linked fire each release passes the turn to the next weapon that can fire, so repeated
    // presses walk through the group.
    if (fireMode == kFireLinked) g->NextReady();
    if (released && !released->usable) RefreshHud();
  }
}

bool CQWeaponGroups::ReleaseTrigger() {
  const bool down = triggerNow || triggerBefore;
  if (down) groups[currentGroup]->Release();
  // Clearing both values prevents a second release on the next Update. A button that is physically
  // still down then starts a new pull. The result tells whether the trigger had been down.
  triggerNow = triggerBefore = 0;
  return down;
}

void CQWeaponGroups::FireAll(float duration) {
  triggerState = kTriggerPulled;
  // Pulls the weapons of all groups, whatever the fire mode. Update keeps the state held until
  // fireAllEnd and then releases them.
  for (uint32_t i = 0; i < count; ++i) weapons[i]->Pull();
  fireAllEnd = Now() + duration;
}

void CQWeaponGroups::ReleaseAll() {
  for (uint32_t i = 0; i < count; ++i) weapons[i]->Release();
  triggerNow = triggerBefore = 0;
}

const QVec3* CQWeaponGroups::SetAimPoint(const QVec3* point) {
  if (point) {
    // The point is copied, so the caller's vector need not outlive the call. Null only clears the
    // flag; the old coordinates stay in aimPoint and must not be read without checking
    // aimPointSet.
    aimPoint = *point;
    aimPointSet = 1;
  } else {
    aimPointSet = 0;
  }
  return point;
}

void CQWeaponGroups::SetEnabled(bool on) {
  if (!on) {
    // Released while the groups are still enabled, since Update returns early once they are not
    // and would not deliver the release. Enabling again does not bring the aim point back.
    ReleaseTrigger();
    SetAimPoint(nullptr);
  }
  enabled = on ? 1 : 0;
}

// The position counts in the flat weapons list, not within a group. The kind matters only to
// beams: 1 pulls, 2 holds, 0 and 3 release, and 0 also steps the current group in linked fire.
// Other weapons aim and fire at once, whatever the kind.
bool CQWeaponGroups::TriggerWeapon(int position, CQEntityNode* target, int kind) {
  if (position < 0 || static_cast<uint32_t>(position) >= count) return false;
  CQWeapon* w = weapons[position];
  if (CQBeamWeapon* beam = w->AsBeam()) {
    switch (kind) {
      case 0:
        beam->Release();
        if (fireMode == kFireLinked) groups[currentGroup]->NextReady();
        break;
      case 1: beam->Pull(); break;
      case 2: beam->Hold(); break;
      case 3: beam->Release(); break;
      default: break;
    }
    return beam->IsFiring();
  }
  if (target) {
    w->lockedEntity = target;
    w->lockTarget.node = target->GetTargetNode() ? target->GetTargetNode() : target->GetNode();
    w->lockTarget.position = nullptr;
    // The lock keeps a pointer to the target's velocity, so it follows the moving target but must
    // be dropped with ClearLocksOn before the target goes away.
    w->lockTarget.velocity = target->GetVelocityPtr();
    w->lockActive = 1;
    // The lock has to be set before AimAndFire, because it applies to the next shot.
    qWepSetNextShotLock(&w->lockActive, &w->lockTarget);
  }
  return w->AimAndFire(aimPointSet ? &aimPoint : nullptr, true);
}

bool CQWeaponGroups::JettisonAmmo() {
  bool emptied = false;
  CQWeaponGroup* g = groups[currentGroup];
  auto empty = [&](CQWeapon* w) {
    if (w && !w->IsBeam() && w->counter && w->counter->count > 0) {
      // Weapons of one type share a counter, so this also empties those in other groups. A later
      // weapon on the same counter finds 0 and is skipped.
      w->counter->SetCount(0);
      emptied = true;
    }
  };
  if (fireMode == kFireGroup) {
    for (uint32_t i = 0; i < g->count; ++i) empty(g->weapons[i]);
  } else {
    empty(g->current);
  }
  if (emptied) {
    RefreshHud();
    ReleaseTrigger();
  }
  return emptied;
}

// ---- damage and bookkeeping ----

namespace {
int locationOf(const CQWeapon* w) { return w->part ? w->part->Zone() : -1; }
}  // namespace

// Takes the weapon with the least firepower left at the location, where -1 means anywhere, and
// destroys it or, with ammunitionOnly, empties its counter. The result is false when nothing
// qualified. On a tie the weapon found first is taken.
bool CQWeaponGroups::ApplyCriticalHit(int location, bool ammunitionOnly) {
  CQWeapon* chosen = nullptr;
  float best = std::numeric_limits<float>::infinity();
  if (!ammunitionOnly) {
    for (uint32_t i = 0; i < count; ++i) {
      CQWeapon* w = weapons[i];
      if (w->damage >= 1.0f || (location != -1 && locationOf(w) != location)) continue;
      // An ordinary beam is worth its damage rate, other weapons their rate times the rounds left.
      // A rate of 5 with 10 rounds gives 50, so a beam with rate 30 is taken first. The absolute
      // value is needed because unlimited ammunition reads -1; an empty weapon is worth 0.
      const float value = (w->IsBeam() && !(w->type && (w->type->flags & kQWepTimedDamage)))
                              ? w->damageRate
                              : std::fabs(w->damageRate * static_cast<float>(w->GetAmmoCount()));
      if (value < best) {
        best = value;
        chosen = w;
      }
    }
    if (!chosen) return false;
    chosen->AddDamage(1.0f);
  } else {
    auto consider = [&](int weaponIndex) {
      // The first weapon of the index can stand for all of them, as they draw on one shared
      // counter. Types that are already empty are passed over.
      CQWeapon* w = FindWeapon(weaponIndex, 0);
      if (!w || w->IsBeam() || w->GetAmmoCount() == 0) return;
      const float value = std::fabs(w->damageRate * static_cast<float>(w->GetAmmoCount()));
      if (value < best) {
        best = value;
        chosen = w;
      }
    };
    const CQTrovConfig* cfg = ownerTrov ? ownerTrov->config : nullptr;
    if (cfg) {
      // A Trov keeps its ammunition in bins of its configuration's locations.
      for (int i = 0; i < cfg->Count(); ++i) {
        const CQInventoryItem* item = cfg->Item(i);
        if (item->GetKind() == kItemAmmo && (location == -1 || item->position == location)) consider(item->GetIndex());
      }
    } else {
      for (uint32_t i = 0; i < count; ++i)
        if (location == -1 || locationOf(weapons[i]) == location) consider(weapons[i]->weaponIndex);
    }
    if (!chosen || !chosen->counter) return false;
    chosen->counter->SetCount(0);
  }
  ReleaseTrigger();
  return true;
}

void CQWeaponGroups::DestroyWeaponsOnPart(int location) {
  if (ownerTrov && !ownerTrov->alive) return;
  for (uint32_t i = 0; i < count; ++i) {
    CQWeapon* w = weapons[i];
    // The zone is compared with that of the fire point, so a weapon without one is never matched
    // here. Weapons already destroyed are skipped and not counted again.
    if (w->damage < 1.0f && w->firePoint && w->firePoint->fileZone == location) {
      w->Destroy();
      ++destroyedCount;
    }
  }
  if (groups[currentGroup]->count == 0) NextGroup();
  RefreshHud();
  ReleaseTrigger();
}

// Counts and silences the weapons that are not yet destroyed, stopping beams outright. The result
// tells only whether the trigger was down, not whether a weapon was lost.
bool CQWeaponGroups::DestroyAll() {
  for (uint32_t i = 0; i < count; ++i) {
    CQWeapon* w = weapons[i];
    if (w->damage >= 1.0f) continue;
    ++destroyedCount;
    w->Release();
    if (CQBeamWeapon* b = w->AsBeam()) b->StopBeam();
  }
  return ReleaseTrigger();
}

void CQWeaponGroups::ClearLocksOn(const void* target) {
  for (uint32_t i = 0; i < count; ++i) {
    CQWeapon* w = weapons[i];
    if (w->lockActive && w->lockedEntity == target) {
      w->lockActive = 0;
      w->lockedEntity = nullptr;
      // The lock target holds pointers into the target, so it is reset together with the flag and
      // the entity.
      w->lockTarget = QWepLockTarget{};
    }
  }
}

void CQWeaponGroups::SetUnlimitedAmmo(bool on) {
  for (uint32_t i = 0; i < count; ++i) {
    CQWeapon* w = weapons[i];
    // Only the flag changes, so the stored count is there again when unlimited ammunition is
    // switched off. A weapon without an index is treated as using ammunition.
    if (w->counter && !w->IsBeam() && (w->weaponIndex < 0 || TrovLibWeaponUsesAmmo(w->weaponIndex)))
      w->counter->unlimited = on ? 1 : 0;
  }
  RefreshHud();
}

float CQWeaponGroups::GetAmmoFraction() const {
  // The reciprocal turns the division into a product: 30 of 120 gives 30 * (1/120) = 0.25. Without
  // any capacity the answer is full.
  return inverseCapacity == 0.0f ? 1.0f : ammoFirepower * inverseCapacity;
}

// In free look, looking more than 35 degrees off the torso's aim leaves only
// the weapons on that side usable; -1 when every zone may fire.
int CQWeaponGroups::FreeLookZone(CQVehicle* vehicle) {
  CQTrov* trov = vehicle ? vehicle->AsTrov() : nullptr;
  if (!trov || !trov->torso || trov->torso->IsDestroyed()) return -1;
  CQController* controller = trov->GetController();
  CQTrovController* trovController = controller ? controller->AsTrovController() : nullptr;
  if (!trovController || trovController->viewMode != 1) return -1;
  static const float kCos35 = std::cos(35.0f * 3.14159265f / 180.0f);
  const QVec3 forward{0, 0, -1};
  const QQuat aimRotation = trov->torso->GetAimMatrix();
  QVec3 a, b;
  qQuatRotate(&aimRotation, &forward, &a);
  qQuatRotate(&trov->torso->look, &forward, &b);
  // Both vectors are rotated unit vectors, so the dot product is the cosine of the angle between
  // them. It shrinks as the angle grows: at or above about 0.819 the look is within 35 degrees.
  if (a.x * b.x + a.y * b.y + a.z * b.z >= kCos35) return -1;
  // The sign of the vertical part of the cross product tells the side. With the aim at (0, 0, -1)
  // and the look at (-1, 0, 0) it is (-1)(-1) - 0 = 1, which is the left.
  const float crossY = a.z * b.x - a.x * b.z;
  return crossY > 0.0f ? kZoneLeftArm : kZoneRightArm;
}

bool CQWeaponGroups::UpdateUsable() {
  // Looking out of a side of the cockpit leaves only that side's weapons usable.
  int zone = -1;
  // Only the player's vehicle is restricted by where the camera looks. A side view takes
  // precedence, and free look is consulted only when there is none.
  if (owner && owner == GamePlayerVehicle()) {
    const int look = CameraLookDirection();
    if (look == 0) zone = kZoneLeftArm;
    if (look == 1) zone = kZoneRightArm;
    if (zone == -1) zone = FreeLookZone(owner);
  }
  bool changed = false;
  // UpdateUsable stands before changed in the expression so that it runs for each weapon. The
  // other way round, the first change would cut the remaining calls short.
  for (uint32_t i = 0; i < count; ++i) changed = weapons[i]->UpdateUsable(zone, false) || changed;
  return changed;
}

// The HUD's own per-frame update already hands the reticle whether it sits
// over the target display (HudWidgetsUpdate); doing it here as well would run
// the reticle's lock timers twice a frame.
void CQWeaponGroups::UpdateHudReticle() {}

// ---- what the HUD reticle reads ----

float CQWeaponGroups::GetGroupRange() {
  CQWeaponGroup* g = groups[currentGroup];
  // Group fire reports the longest range in the group, other modes that of the current weapon. An
  // empty group gives 0.
  if (fireMode != kFireGroup) return g->current ? g->current->GetRange() : 0.0f;
  float best = 0.0f;
  for (uint32_t i = 0; i < g->count; ++i) best = std::fmax(best, g->weapons[i]->GetRange());
  return best;
}

bool CQWeaponGroups::GroupHasLockOn() {
  CQWeaponGroup* g = groups[currentGroup];
  auto lockOn = [](CQWeapon* w) { return w && w->type && (w->type->flags & kQWepLockOn); };
  if (fireMode != kFireGroup) return lockOn(g->current);
  for (uint32_t i = 0; i < g->count; ++i)
    if (lockOn(g->weapons[i])) return true;
  return false;
}

bool CQWeaponGroups::GroupHasAmmo() {
  CQWeaponGroup* g = groups[currentGroup];
  auto fed = [](CQWeapon* w) {
    if (!w) return false;
    const int n = w->GetAmmoCount();
    return n > 0 || n == -1;
  };
  if (fireMode != kFireGroup) return fed(g->current);
  for (uint32_t i = 0; i < g->count; ++i)
    if (fed(g->weapons[i])) return true;
  return false;
}

// ---- basic vehicles ----

void BasicVehicleUpdateWeapons(CQVehicle* vehicle, bool fire, float dt) {
  if (!vehicle || !vehicle->weaponGroups) return;
  vehicle->weaponGroups->SetTrigger(fire);
  vehicle->weaponGroups->Update(dt);
}

void BasicVehicleDestroyWeapons(CQVehicle* vehicle) {
  if (!vehicle || !vehicle->weaponGroups) return;
  vehicle->weaponGroups->DestroyAll();
  delete vehicle->weaponGroups;
  // Cleared so that a later BasicVehicleUpdateWeapons or a second call here returns early instead
  // of using freed groups.
  vehicle->weaponGroups = nullptr;
}

// ---- what vehicles, targeting and the game call ----

bool WeaponIsInstantOrBeam(CQWeapon* weapon) {
  return weapon && weapon->type && (weapon->type->flags & (kQWepInstant | kQWepBeam));
}
float WeaponProjectileSpeed(CQWeapon* weapon) { return weapon && weapon->type ? weapon->type->velocity : 0.0f; }
bool WeaponGetFirePosition(CQWeapon* weapon, QVec3* out) { return weapon && weapon->GetMuzzlePosition(out); }
bool WeaponIsDestroyed(CQWeapon* weapon) { return weapon && weapon->damage >= 1.0f; }
void WeaponMoveToGroup(CQWeapon* weapon, int group) {
  // The index is passed on as it is, without the clamping to 0-4 that Append does.
  if (weapon) weapon->MoveToGroup(group);
}
void WeaponAddAmmo(CQWeapon* weapon, int units) {
  // Beams are left out because their counter holds charge, not rounds.
  if (weapon && weapon->counter && !weapon->IsBeam()) weapon->counter->Add(units);
}
void WeaponSetUnlimitedAmmoIfNotBeam(CQWeapon* weapon) {
  if (weapon && weapon->counter && !weapon->IsBeam()) weapon->counter->unlimited = 1;
}

CQWeaponGroups* WeaponGroupsNew(CQVehicle* vehicle) { return new CQWeaponGroups(vehicle); }
CQWeaponGroups* WeaponGroupsCreate(CQVehicle* vehicle) { return new CQWeaponGroups(vehicle); }
void WeaponGroupsDelete(CQWeaponGroups* groups) { delete groups; }
void WeaponGroupsReset(CQWeaponGroups* groups) {
  if (groups) groups->RemoveAllWeapons();
}
bool WeaponGroupsAddConfigured(CQWeaponGroups* groups, int weapon, int firePoint, int group) {
  return groups && groups->AddConfiguredWeapon(weapon, firePoint, group) != nullptr;
}
CQWeapon* WeaponGroupsAddWeapon(CQWeaponGroups* groups, int weaponIndex, gwNode* node, const char* prefix, int group) {
  return groups ? groups->AddWeapon(weaponIndex, node, prefix, group) : nullptr;
}
void WeaponGroupsDropLocks(CQWeaponGroups* groups, CQTargetable* object) {
  // ClearLocksOn compares raw addresses, and the lock was stored from a CQEntityNode pointer. The
  // cast yields the address of that same part of the object, which can differ from the
  // CQTargetable one.
  if (groups) groups->ClearLocksOn(static_cast<CQEntityNode*>(object));
}
float WeaponGroupsAmmoFraction(CQWeaponGroups* groups) { return groups ? groups->GetAmmoFraction() : 1.0f; }
void WeaponGroupsAimAt(CQWeaponGroups* groups, const QVec3* point, int) {
  if (groups) groups->SetAimPoint(point);
}
int WeaponGroupsCurrentWeapon(CQWeaponGroups* groups) {
  CQWeapon* w = groups ? groups->GetCurrentWeapon() : nullptr;
  return w ? w->weaponIndex : -1;
}
int WeaponGroupsCurrentGroup(CQWeaponGroups* groups) { return groups ? groups->currentGroup : -1; }
void WeaponGroupsSaveFireMode(CQWeaponGroups* groups) {
  if (groups) groups->savedFireMode = groups->fireMode;
}
void WeaponGroupsRestoreFireMode(CQWeaponGroups* groups) {
  // There is a single saved slot, and the mode is written directly: no trigger release, no
  // reselection and no cue as in CycleFireMode.
  if (groups) groups->fireMode = groups->savedFireMode;
}
int WeaponGroupsDestroyOnPart(CQWeaponGroups* groups, int zone, bool single) {
  if (!groups) return 0;
  if (single) {
    // One weapon of the zone, the one a critical hit would take.
    return groups->ApplyCriticalHit(zone, false) ? 1 : 0;
  }
  // destroyedCount is a running total, so the difference gives the weapons lost in this call. It
  // is 0 for a Trov that is no longer alive.
  const int before = groups->destroyedCount;
  groups->DestroyWeaponsOnPart(zone);
  return groups->destroyedCount - before;
}
int WeaponGroupsFirstNonEmpty(CQWeaponGroups* groups) {
  // A result of 0 can mean group 0 or no weapons at all, so callers that care must check the
  // count.
  for (int g = 0; groups && g < kWeaponGroupCount; ++g)
    if (groups->groups[g]->count > 0) return g;
  return 0;
}
CQWeapon* WeaponGroupsCurrentWeaponObject(CQWeaponGroups* groups) {
  return groups ? groups->GetCurrentWeapon() : nullptr;
}
bool WeaponGroupsAimPoint(CQWeaponGroups* groups, QVec3* out) {
  if (!groups || !groups->aimPointSet) return false;
  if (out) *out = groups->aimPoint;
  return true;
}

// ---- what a Trov's commands ask of its weapon groups ----

void WeaponGroupsStepWeapon(CQWeaponGroups* groups, int direction) {
  if (!groups) return;
  // A direction of 0 steps backward, just like a negative one.
  if (direction > 0)
    groups->NextWeapon();
  else
    groups->PreviousWeapon();
}
void WeaponGroupsCycleFireMode(CQWeaponGroups* groups) {
  if (groups) groups->CycleFireMode();
}
void WeaponGroupsStepGroup(CQWeaponGroups* groups, int direction) {
  if (!groups) return;
  if (direction > 0)
    groups->NextGroup();
  else
    groups->PreviousGroup();
}
bool WeaponGroupsSelectGroup(CQWeaponGroups* groups, int group) { return groups && groups->SelectGroup(group); }
void WeaponGroupsSetCurrentWeapon(CQWeaponGroups* groups, CQWeapon* weapon) {
  if (!groups || !weapon) return;
  const int group = weapon->GetGroup();
  // Changes the selection inside the weapon's own group only; currentGroup stays as it is.
  if (group >= 0 && group < kWeaponGroupCount && groups->groups[group]) groups->groups[group]->Select(weapon);
}
void WeaponGroupsAlphaStrike(CQWeaponGroups* groups, float window) {
  if (groups) groups->FireAll(window);
}
bool WeaponGroupsJettisonAmmo(CQWeaponGroups* groups) { return groups && groups->JettisonAmmo(); }
bool WeaponGroupsUpdate(CQWeaponGroups* groups, int trigger, float dt) {
  if (!groups) return false;
  const int32_t before = groups->triggerState;
  groups->SetTrigger(trigger != 0);
  groups->Update(dt);
  // Reports a change of the trigger state, for example idle to pulled or pulled to held. A trigger
  // that is simply kept held gives false, and so do groups without weapons, where Update returns
  // at once.
  return groups->triggerState != before;
}
