// Weapon instances: aim within the fire point's cone, shots through
// LaunchProjectile, beams that hold a charge, the shared ammunition counters.
#include "Weapon.h"

#include <algorithm>
#include <cmath>

#include "ForceFeedback.h"
#include "GameState.h"
#include "Projectile.h"
#include "Trov.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "TrovParts.h"
#include "WeaponGroups.h"
#include "WeaponType.h"
#include "gcls.h"
#include "qent.h"
#include "qsnd.h"
#include "qutl_misc.h"

namespace {

// The cone a weapon without a fire-point record may aim in (about 61.7 degrees).
constexpr float kDefaultConeLimit = 0.473451f;

// While this is null, cues go to TrovCuePlay at full volume.
void (*cuePlayer)(int) = nullptr;

// Maps the random range onto -1 to 1: 0 gives -1 and kQUtlRandMax gives 1.
float uniformSigned() { return static_cast<float>(qUtlRand()) * 2.0f / static_cast<float>(kQUtlRandMax) - 1.0f; }

// The player's vehicle hears the weapons' cues and sounds. Groups without a
// vehicle (tools, tests) stand for the player's own.
bool isLocalVehicle(const CQWeaponGroups* groups) { return groups && groups->owner == GamePlayerVehicle(); }

// Forward axis of a node: the reverse of its world z row.
bool forwardOf(gwNode* node, QVec3* out) {
  QMatrix m;
  // A nonzero return from the matrix call means failure and leaves out unwritten.
  if (!node || gwNodeGetWorldMatrix(node, &m) != 0) return false;
  *out = QVec3{-m.m[6], -m.m[7], -m.m[8]};
  return qVecNormalize(out) > 0.0f;
}

// The zone of the part carrying a fire point; the file's part until the
// chassis's fire points are fixed against the model.
int partZoneOf(const CQTrovFirePoint* fp) { return fp->zone >= 0 ? fp->zone : fp->fileZone; }

// Takes the pointer by reference and nulls it, so repeated calls do nothing and the tests for a
// null voice can start the sound again.
void stopVoice(QSndVoice*& voice) {
  if (voice) qSndStop(voice);
  voice = nullptr;
}

}  // namespace

void WeaponSetCuePlayer(void (*play)(int cue)) { cuePlayer = play; }
void WeaponPlayCue(int cue) {
  if (cuePlayer)
    cuePlayer(cue);
  else
    TrovCuePlay(cue, 1.0f);
}

// ---- ammunition ----

int CQAmmoCounter::SetCount(int n) {
  if (n < 0) n = 0;  // a counter never goes below empty
  if (n != count) {
    // A count above the capacity raises the capacity instead of being cut off.
    if (n > capacity) {
      if (carrier) {
        // The carrier stores the reciprocal of its total, so it is inverted, increased and
        // inverted back. At 0.01 the total is 100; ten more units of weight 2 make it 120, stored
        // as about 0.0083.
        const float old = carrier->inverseCapacity;
        const float total = (old > 0.0f ? 1.0f / old : 0.0f) + static_cast<float>(n - capacity) * weightPerUnit;
        carrier->inverseCapacity = total > 0.0f ? 1.0f / total : 0.0f;
      }
      capacity = n;
    }
    // Uses the old count, so it must come before the assignment. A lower count gives a negative
    // change and takes firepower away.
    if (carrier) carrier->ammoFirepower += static_cast<float>(n - count) * weightPerUnit;
    count = n;
  }
  // With ammunition back in the counter, the empty warning may sound once more the next time it
  // runs out.
  if (count != 0) warned = 0;
  return count;
}

bool CQAmmoCounter::AttachCarrier(CQWeapon* weapon) {
  // The first weapon with an owner fixes the carrier and the weight per unit. Weapons that share
  // the counter later leave both unchanged, so its ammunition is credited to one carrier only.
  if (carrier || !weapon) return false;
  carrier = weapon->owner;
  weightPerUnit = weapon->type ? weapon->type->damage : 0.0f;
  return true;
}

// ---- construction ----

CQWeapon::CQWeapon(CQWeaponGroups* owner, QWepType* type, int slot) : slot(slot), type(type), owner(owner) {
  if (const CQWeaponTypeInfo* info = Info()) salvoCount = info->salvoCount;
}

CQWeapon::~CQWeapon() {
  StopVoices();
  // Weapons of the same type may share this counter, so only the last one to go deletes it.
  if (counter && --counter->references <= 0) delete counter;
}

void CQWeapon::StopVoices() {
  stopVoice(loopedVoice);
  stopVoice(rechargeVoice);
}

CQWeaponTypeInfo* CQWeapon::Info() const { return WeaponTypeInfo(type); }

bool CQWeapon::OwnerIsTrov() const { return owner && owner->ownerTrov; }

CQBeamWeapon::CQBeamWeapon(CQWeaponGroups* owner, QWepType* type, int slot) : CQWeapon(owner, type, slot) {}

CQBeamWeapon::~CQBeamWeapon() {
  // The beam has to stop while its launcher still exists; the launcher is freed right after.
  StopBeam();
  if (launcher) qWepFreeLauncher(launcher);
  launcher = nullptr;
}

namespace {

CQWeapon* makeWeapon(QWepType* type, CQWeaponGroups* groups) {
  // The slot is the number of weapons the groups hold at this moment, or 0 without groups.
  const int slot = groups ? static_cast<int>(groups->count) : 0;
  if (type->flags & kQWepBeam) return new CQBeamWeapon(groups, type, slot);
  return new CQWeapon(groups, type, slot);
}

// Rates, counters and the salvo once the weapon index, type and fire point are known.
void finishWeapon(CQWeapon* w, CQWeaponGroups* groups) {
  w->damageRate = w->GetDamageRate();
  w->heatRate = w->GetHeatRate();
  CQWeaponTypeInfo* info = w->Info();
  if (CQBeamWeapon* beam = w->AsBeam()) {
    // A beam never shares its counter, because the counter holds its charge rather than
    // ammunition.
    auto* c = new CQAmmoCounter;
    c->references = 1;
    const float fireTime = info ? info->fireTime : 0.0f;
    // For a beam the refire interval acts as units drained per second. An interval of 30 with a
    // fire time of 2 seconds gives a charge of 60 units.
    c->count = c->capacity = std::max(0, static_cast<int>(w->RefireInterval() * fireTime));
    beam->counter = c;
    return;
  }
  CQWeapon* sharer = nullptr;
  // Plain weapons of one type draw on a common counter: the new weapon joins the first one found,
  // and a fresh counter is made only when there is none.
  for (uint32_t i = 0; groups && i < groups->count && !sharer; ++i)
    if (groups->weapons[i] && groups->weapons[i]->type == w->type && groups->weapons[i]->counter)
      sharer = groups->weapons[i];
  if (sharer) {
    w->counter = sharer->counter;
    ++w->counter->references;
  } else {
    w->counter = new CQAmmoCounter;
    w->counter->references = 1;
  }
  // Does nothing on a shared counter that already has a carrier.
  w->counter->AttachCarrier(w);
  if (w->weaponIndex >= 0 && !TrovLibWeaponUsesAmmo(w->weaponIndex)) w->counter->unlimited = 1;
  if (info && info->salvoCount > 0) w->salvoCount = info->salvoCount;
}

// Two plain weapons on one fire point: the later ones are spread around it.
void spreadOnSharedPoint(CQWeapon* w, CQWeaponGroups*) { w->SpreadOnSharedFirePoint(); }

}  // namespace

bool CQWeapon::SpreadOnSharedFirePoint() {
  const CQWeaponTypeInfo* info = Info();
  // Types with a salvoTrueCount are not spread here, nor are weapons without a fire point or an
  // owner.
  if (!firePoint || (info && info->salvoTrueCount > 0) || !owner) return false;
  for (uint32_t i = 0; i < owner->count; ++i)
    if (owner->weapons[i] && owner->weapons[i] != this && owner->weapons[i]->firePoint == firePoint) {
      const float u1 = uniformSigned(), u2 = uniformSigned();
      // Drawn once and kept, so the weapon fires from the same shifted spot each time. The offset
      // reaches up to the fire point's share on x and y.
      fixedOffset = QVec3{u1 * firePoint->share, u2 * firePoint->share, 0.0f};
      return true;
    }
  return false;
}

CQWeapon* CreateWeaponFromConfig(int weaponIndex, int firePoint, CQWeaponGroups* groups) {
  const char* name = TrovLibGetWeaponName(weaponIndex);
  QWepType* type = name ? qWepFindType(name) : nullptr;
  // An unknown weapon name or a negative index yields null before anything is allocated.
  if (!type || weaponIndex < 0) return nullptr;
  CQWeapon* w = makeWeapon(type, groups);
  w->weaponIndex = weaponIndex;
  w->firePointIndex = firePoint;
  CQTrov* trov = groups ? groups->ownerTrov : nullptr;
  if (trov) {
    CQTrovDefinition* def = TrovLibGetDefinition(trov->Chassis());
    // An index out of range leaves the weapon without a fire-point record, and aiming falls back
    // to the default cone. The record is pointed at inside the definition's vector, so that vector
    // must not grow or shrink while weapons use it.
    if (def && firePoint >= 0 && static_cast<size_t>(firePoint) < def->firePoints.size())
      w->firePoint = &def->firePoints[static_cast<size_t>(firePoint)];
  }
  // The fire point must be set before this call, because sharing is detected by comparing
  // fire-point pointers.
  spreadOnSharedPoint(w, groups);
  if (trov && w->firePoint) {
    w->part = trov->GetPart(partZoneOf(w->firePoint));
    w->firePointNode = w->part ? w->part->node : nullptr;
  }
  finishWeapon(w, groups);
  return w;
}

CQWeapon* CreateWeaponOnNode(int weaponIndex, gwNode* node, CQWeaponGroups* groups) {
  const char* name = TrovLibGetWeaponName(weaponIndex);
  QWepType* type = name ? qWepFindType(name) : nullptr;
  if (!type || weaponIndex < 0 || !node) return nullptr;
  CQWeapon* w = makeWeapon(type, groups);
  w->weaponIndex = weaponIndex;
  w->firePointNode = node;
  if (CQTrov* trov = groups ? groups->ownerTrov : nullptr) {
    CQTrovDefinition* def = TrovLibGetDefinition(trov->Chassis());
    const char* nodeName = node->name;
    if (def && nodeName) {
      // Here the node's name leads to the fire-point record. Without a match the weapon still
      // works from the bare node, with no record and no part.
      const int i = def->FindFirePoint(nodeName);
      if (i >= 0) w->firePoint = &def->firePoints[static_cast<size_t>(i)];
    }
    if (w->firePoint) w->part = trov->GetPart(partZoneOf(w->firePoint));
  }
  spreadOnSharedPoint(w, groups);
  finishWeapon(w, groups);
  return w;
}

// ---- state ----

bool CQWeapon::CanFire() {
  if (!type || !usable || !owner || !owner->enabled) return false;
  if (refireTimer > 0.0f) return false;
  const int ammo = GetAmmoCount();
  // A count of -1 passes as well as a positive one. A weapon without a counter reports 0 and
  // cannot fire.
  return (ammo >= 1 || ammo == -1) && damage < 1.0f;
}

int CQWeapon::GetAmmoCount() {
  if (!counter) return 0;
  return counter->GetCount();
}

float CQWeapon::GetReadiness() {
  const float interval = RefireInterval();
  // Runs from 0 just after a shot to 1 when ready: with 1 second left of an interval of 4 it is
  // 0.75. An interval of zero counts as ready and avoids the division.
  return interval == 0.0f ? 1.0f : 1.0f - refireTimer / interval;
}

// ---- aim ----

const QVec3* CQWeapon::GetMuzzlePosition(QVec3* out) {
  if (damage >= 1.0f || !out) return nullptr;
  gwNode* node = firePointNode;
  QVec3 p{0, 0, 0};
  // With a part and a record, the muzzle is an offset in the part's space; otherwise it is the
  // origin of the fire-point node.
  if (part && part->node && firePoint) {
    node = part->node;
    p = QVec3{firePoint->translation[0], firePoint->translation[1], firePoint->translation[2]};
  }
  if (!node) return nullptr;
  // While a salvo is pending each call draws a new random offset, so two calls return different
  // muzzles. Outside a salvo the fixed offset applies.
  if (salvoPending > 0 && firePoint) {
    const float u1 = uniformSigned(), u2 = uniformSigned();
    p.x += u1 * firePoint->radius;
    p.y += u2 * firePoint->radius;
  } else {
    p.x += fixedOffset.x;
    p.y += fixedOffset.y;
    p.z += fixedOffset.z;
  }
  if (gwNodeLocalToWorld(node, &p) != 0) return nullptr;
  *out = p;
  return out;
}

bool CQWeapon::ComputeAim(const QVec3* target, QVec3* muzzleOut, QVec3* directionOut, float* rawCosine,
                          float* cosine, bool skipCone) {
  QVec3 m, d;
  if (!GetMuzzlePosition(&m)) return false;
  gwNode* axisNode = part && part->node ? part->node : firePointNode;
  QVec3 forward{0, 0, -1};
  const bool haveForward = forwardOf(axisNode, &forward);
  if (target) {
    // A target right at the muzzle gives no direction, so the forward axis is used.
    if (qVecDirection(&m, target, &d) <= 0.0f) d = forward;
  } else {
    if (!forwardOf(firePointNode, &d)) return false;
  }
  float raw = 1.0f, reported = 1.0f;
  // With the cone skipped or no usable forward axis, both cosines stay 1 and callers read that as
  // inside the cone.
  if (!skipCone && haveForward) {
    raw = reported = d.x * forward.x + d.y * forward.y + d.z * forward.z;
    const float limit = firePoint ? firePoint->aimTolerance : kDefaultConeLimit;
    // Outside the cone the direction becomes the forward axis and the reported cosine 1, while raw
    // keeps the true value. With a limit of 0.5 and a target at 0.3, raw is 0.3 and cosine 1. That
    // difference is how callers recognise a target outside the cone.
    if (raw < limit) {
      d = forward;
      reported = 1.0f;
    }
  }
  if (muzzleOut) *muzzleOut = m;
  if (directionOut) *directionOut = d;
  if (rawCosine) *rawCosine = raw;
  if (cosine) *cosine = reported;
  return true;
}

bool CQWeapon::AimCheck(const QVec3* target) {
  float raw = 0.0f, cosine = 0.0f;
  // The members muzzle and direction are overwritten even when the target is then refused.
  if (!ComputeAim(target, &muzzle, &direction, &raw, &cosine)) return false;
  // A target outside the fire point's cone is refused; only forced fire
  // shoots along the forward axis instead.
  return cosine == raw && cosine >= aimConeLimit;
}

void CQWeapon::SetAimConeLimit(float cosine) {
  const bool centre = part && part->Zone() == 1;
  // -1 lies at the bottom of the cosine range and so removes the extra limit. It applies to
  // weapons without a part and to those on a part of zone 1.
  aimConeLimit = (!part || centre) ? -1.0f : cosine;
}

bool CQWeapon::AimAndFire(const QVec3* point, bool force) {
  // Forced fire skips this check, so it also shoots with an empty counter or a running refire
  // timer.
  if (!force && !CanFire()) return false;
  if (point) aimTarget = *point;
  if (force) {
    if (!ComputeAim(point, &muzzle, &direction, nullptr, nullptr)) return false;
  } else if (!AimCheck(point)) {
    return false;
  }
  fireCounter = 0;
  QVec3 velocity{0, 0, 0};
  // Without a vehicle the shot starts from zero shooter velocity.
  if (owner && owner->owner) owner->owner->GetVelocity(&velocity);
  return Fire(&velocity);
}

// ---- firing ----

bool CQWeapon::Fire(const QVec3* shooterVelocity) {
  locked = 0;
  CQTrov* trov = owner ? owner->ownerTrov : nullptr;
  // Fire control counts only when it sits in the zone the file gives for this fire point.
  // LockTarget reads the flag later in this call.
  guided = (trov && firePoint && trov->HasEquipmentOfType(3, firePoint->fileZone)) ? 1 : 0;
  lockedEntity = nullptr;
  CQVehicle* vehicle = owner ? owner->owner : nullptr;
  if (trov && vehicle && vehicle->currentTarget)
    locked = LockIfAllowed(vehicle->currentTarget->target, &guided) ? 1 : 0;
  if (firePoint) {
    const QVec3 offset{firePoint->translation[0], firePoint->translation[1], firePoint->translation[2]};
    // The offset is stored on the type, which other weapons may share, so it is set again before
    // each launch.
    qWepTypeSetMuzzleNodeOffset(type, firePointNode, &offset);
  }
  CQVehicle* local = GamePlayerVehicle();
  // The shot is hostile when the local vehicle's team is among the shooter's enemies.
  const bool hostile = local && vehicle && (local->teamMask & vehicle->enemyMask) != 0;
  LaunchProjectile(type, vehicle ? vehicle->GetNode() : nullptr, vehicle ? &vehicle->zone : nullptr, &muzzle,
                   &direction, shooterVelocity, 0, nullptr, hostile);
  // The lock applies to the next shot launched, whoever fires it. Clearing it here keeps it from
  // passing to another weapon.
  qWepSetNextShotLock(nullptr, nullptr);
  refireTimer = RefireInterval();
  // Ammunition is charged only when no salvo is pending. The opening shot pays for the whole
  // salvo, and the shots that Update adds are free.
  if (salvoPending == 0 && counter) {
    const CQWeaponTypeInfo* info = Info();
    int units = (salvoCount > 0 && info && info->salvoTrueCount > 0) ? info->salvoTrueCount : 1;
    if (!counter->unlimited) {
      // The charge is capped at what is left, so a salvo of 4 with 3 units takes 3 and the counter
      // cannot go negative.
      units = std::min(units, counter->count);
      counter->count -= units;
      if (counter->carrier) counter->carrier->ammoFirepower -= static_cast<float>(units) * counter->weightPerUnit;
    }
  }
  ++fireCounter;
  // The player's shots travel to the other players with its next state message.
  if (trov && trov->IsPlayer()) trov->SendNetworkMessage(22, 0, this);
  if (isLocalVehicle(owner) && gForceFeedback) gForceFeedback->PlayForEvent(weaponIndex);
  if (part) {
    const CQWeaponTypeInfo* info = Info();
    part->OnWeaponFired(GetHeatPerShot(), info ? info->recoil : 0.0f, type->flags, 0.0f);
  }
  return true;
}

bool CQWeapon::LockIfAllowed(CQEntityNode* target, uint8_t* guidedFlag) {
  // Unlike LockTarget, this treats a null target as a failure.
  if (!target || !owner || !owner->lockingAllowed) return false;
  return LockTarget(target, guidedFlag);
}

bool CQWeapon::LockTarget(CQEntityNode* target, uint8_t* guidedFlag) {
  if (!type || !(type->flags & kQWepLockOn)) return false;
  // A null target clears the lock for the next shot and counts as success.
  if (!target) {
    qWepSetNextShotLock(nullptr, nullptr);
    return true;
  }
  lockedEntity = target;
  // A target may name a separate node to aim at; its own node is the fallback.
  lockTarget.node = target->GetTargetNode() ? target->GetTargetNode() : target->GetNode();
  lockTarget.position = nullptr;
  lockTarget.velocity = target->GetVelocityPtr();
  lockActive = 1;
  // The engine receives the addresses of members, not locals, so they stay valid after this method
  // returns.
  qWepSetNextShotLock(&lockActive, &lockTarget);
  // A Trov locked on hears its warning.
  if (auto* locked = dynamic_cast<CQTargetable*>(target); locked && locked->AsVehicle())
    if (CQTrov* victim = locked->AsVehicle()->AsTrov()) victim->OnMissileLock(this, target);
  // Fire control at the weapon's location steers the next missile harder.
  if (guidedFlag && *guidedFlag) {
    qWepSetNextShotTurnScale(2.0f);
    qWepSetNextShotTerrainFollow(1, 3.5f);
  }
  return true;
}

bool CQWeapon::Pull() {
  if (AimAndFire(owner && owner->aimPointSet ? &owner->aimPoint : nullptr, false)) {
    // Set after the shot, because Fire charges ammunition only while this is 0. A salvo of 4
    // leaves 3 shots for Update.
    if (salvoCount > 0) salvoPending = salvoCount - 1;
    const CQWeaponTypeInfo* info = Info();
    if (info && info->loopedSound && !loopedVoice)
      loopedVoice = qSndPlayAt(info->loopedSound, 1.0f, &muzzle.x, nullptr);
    return true;
  }
  // The warned flag belongs to the counter, so weapons sharing it give one warning between them
  // until it is refilled.
  if (counter && !counter->unlimited && counter->count == 0 && !counter->warned && isLocalVehicle(owner)) {
    counter->warned = 1;
    WeaponPlayCue(kCueNoAmmo);
  }
  return false;
}

void CQWeapon::Hold() {
  if (salvoCount > 0) {
    // A salvo weapon begins again through Pull, which sets up the pending shots. A plain weapon
    // can call AimAndFire directly, as that checks the refire timer itself.
    if (refireTimer <= 0.0f) Pull();
  } else {
    AimAndFire(owner && owner->aimPointSet ? &owner->aimPoint : nullptr, false);
    if (counter && !counter->unlimited && counter->count == 0 && !counter->warned && isLocalVehicle(owner)) {
      counter->warned = 1;
      WeaponPlayCue(kCueNoAmmo);
    }
  }
  if (GetAmmoCount() == 0) stopVoice(loopedVoice);
}

// Pending salvo shots are left alone, so a salvo that has begun continues after the trigger is let
// go.
void CQWeapon::Release() { stopVoice(loopedVoice); }

void CQWeapon::Update(float dt) {
  if (damage >= 1.0f) {
    Release();
    return;
  }
  if (GetAmmoCount() == 0 || (owner && owner->triggerState == kTriggerIdle)) stopVoice(loopedVoice);
  if (CQTrov* trov = owner ? owner->ownerTrov : nullptr) {
    if (firePoint) {
      // Looked up again on each update, since the part and its node can change during the weapon's
      // life.
      part = trov->GetPart(partZoneOf(firePoint));
      if (part) firePointNode = part->node;
    }
  }
  // The timer ends at exactly 0 and never goes negative, which CanFire and GetReadiness rely on.
  if (refireTimer > dt) {
    refireTimer -= dt;
    const CQWeaponTypeInfo* info = Info();
    if (isLocalVehicle(owner) && info && info->rechargeSound && !rechargeVoice)
      rechargeVoice = qSndPlay(info->rechargeSound, 1.0f);
  } else {
    refireTimer = 0.0f;
    stopVoice(rechargeVoice);
  }
  // At most one pending shot leaves per update, without regard to the refire timer or the
  // ammunition. Each shot restarts the timer, so the full interval runs from the last one.
  if (salvoPending > 0) {
    qWepTypeSelectFireSound(type, -1);
    qWepTypeSelectMuzzleAnim(type, -1);
    const QVec3* point = owner && owner->aimPointSet ? &owner->aimPoint : nullptr;
    if (point) aimTarget = *point;
    // A refused aim keeps the shot pending, and the next update tries again.
    if (AimCheck(point)) {
      QVec3 velocity{0, 0, 0};
      if (owner && owner->owner) owner->owner->GetVelocity(&velocity);
      Fire(&velocity);
      // Lowered only after Fire, so the last shot still counts as part of the salvo and costs no
      // ammunition.
      --salvoPending;
    }
  }
}

// ---- rates and ranges ----

float CQWeapon::GetDamageRate() {
  if (!type) return 0.0f;
  const CQWeaponTypeInfo* info = Info();
  float base = type->damage;
  // A burst type replaces the weapon's own damage with that of its pieces.
  if (info && info->burstType && info->burstCount > 0)
    base = info->burstType->damage * static_cast<float>(info->burstCount);
  // A salvo counts as one shot per interval: damage 10 with 4 rounds every 2 seconds is rated 20.
  if (salvoCount > 0 && info && info->salvoTrueCount > 0) base *= static_cast<float>(info->salvoTrueCount);
  // A weapon that may fire every frame is rated by its damage per shot.
  const float interval = RefireInterval();
  return interval > 0.0f ? base / interval : base;
}

float CQWeapon::GetHeatRate() {
  if (!type) return 0.0f;
  const CQWeaponTypeInfo* info = Info();
  float heat = info ? info->heatPerShot : 0.0f;
  if (salvoCount > 0 && info && info->salvoTrueCount > 0) heat *= static_cast<float>(info->salvoTrueCount);
  const float interval = RefireInterval();
  // Follows the damage rate, including the fallback to heat per shot when the interval is zero.
  return interval > 0.0f ? heat / interval : heat;
}

float CQWeapon::GetHeatPerShot() {
  const CQWeaponTypeInfo* info = Info();
  return info ? info->heatPerShot : 0.0f;
}

float CQBeamWeapon::Cycle() const {
  const CQWeaponTypeInfo* info = Info();
  if (!info) return 0.0f;
  const float fireTime = info->fireTime;
  const float rate = info->rechargeRate;
  // Length of one full discharge and recharge. The charge is fireTime times the interval in units:
  // 2 seconds at 30 is 60 units, which at a rate of 15 takes 4 seconds to return, so the cycle is
  // 6 seconds. The slower recharge of a hot Trov is not counted.
  return rate > 0.0f ? fireTime + fireTime * RefireInterval() / rate : fireTime;
}

float CQBeamWeapon::GetDamageRate() {
  if (!type) return 0.0f;
  const float cycle = Cycle();
  const CQWeaponTypeInfo* info = Info();
  // A timed-damage beam deals DAMAGE per second while on.
  float dealt = type->damage;
  // With damage 50, a fire time of 2 seconds and a cycle of 6, the rate is 100 / 6, or about 16.7.
  if ((type->flags & kQWepTimedDamage) && info) dealt = type->damage * info->fireTime;
  return cycle != 0.0f ? dealt / cycle : dealt;
}

float CQBeamWeapon::GetHeatRate() {
  const CQWeaponTypeInfo* info = Info();
  const float heat = info ? info->heatPerShot : 0.0f;
  const float cycle = Cycle();
  return cycle != 0.0f ? heat / cycle : heat;
}

float CQWeapon::GetRange() {
  const CQWeaponTypeInfo* info = Info();
  if (!info) return type ? type->range : 0.0f;
  // Only a beam on a submerged part is cut to halfRange; other weapons keep their full range.
  if (IsBeam() && part && part->submerged) return info->halfRange;
  return info->range;
}

float CQWeapon::GetRangeSq() {
  const float r = GetRange();
  return r * r;
}

float CQWeapon::GetMinRangeSq() { return type ? type->minRange * type->minRange : 0.0f; }

// ---- usable flag, arc, groups, damage ----

bool CQWeapon::UpdateUsable(int zone, bool force) {
  // The result tells whether the flag changed, not whether the weapon is usable. Force marks it
  // usable without any test.
  bool now = force;
  if (!force) {
    // Under water only beams stay usable.
    now = !(part && part->submerged) || IsBeam();
    // Zone -1 stands for any zone; another value also requires a fire point filed under that zone.
    if (now && zone != -1) now = firePoint && firePoint->fileZone == zone;
    // Only for the player's vehicle must the aim point lie in the cone as well. If no aim can be
    // computed, the earlier verdict stands.
    if (now && isLocalVehicle(owner) && owner->aimPointSet) {
      float raw = 0.0f, cosine = 0.0f;
      if (ComputeAim(&owner->aimPoint, nullptr, nullptr, &raw, &cosine)) now = cosine == raw;
    }
  }
  const uint8_t value = now ? 1 : 0;
  const bool changed = value != usable;
  usable = value;
  return changed;
}

bool CQWeapon::InFiringArc(const QVec3* point) {
  if (!type || damage >= 1.0f || GetAmmoCount() == 0 || !point) return false;
  CQVehicle* vehicle = owner ? owner->owner : nullptr;
  QMatrix frame;
  if (!vehicle || !vehicle->GetNode() || gwNodeGetWorldMatrix(vehicle->GetNode(), &frame) != 0) return false;
  QVec3 m;
  if (!GetMuzzlePosition(&m)) return false;
  const QVec3 d{point->x - m.x, point->y - m.y, point->z - m.z};
  // Turns the offset into the vehicle's own axes, so the arc follows the hull rather than the part
  // that carries the weapon.
  QVec3 local{d.x * frame.m[0] + d.y * frame.m[1] + d.z * frame.m[2],
              d.x * frame.m[3] + d.y * frame.m[4] + d.z * frame.m[5],
              d.x * frame.m[6] + d.y * frame.m[7] + d.z * frame.m[8]};
  if (qVecNormalize(&local) <= 0.0f) return false;
  if (firePoint) return firePoint->range.in(&local);
  // With unit length, -z is the cosine of the angle to straight ahead.
  return -local.z >= kDefaultConeLimit;
}

void CQWeapon::MoveToGroup(int index) {
  if (index == group || !owner) return;
  if (index < -1 || index >= kWeaponGroupCount) return;
  // Group -1 means no group, so removal and adding are each skipped for it. The old group is left
  // first, so the weapon is not listed in two at once.
  if (group >= 0) owner->groups[group]->Remove(this);
  if (index >= 0) owner->groups[index]->Add(this);
  group = index;
  owner->RefreshHud();
}

void CQWeapon::AddDamage(float amount) {
  if (damage >= 1.0f) return;  // destroyed once
  // The clamp yields exactly 1 at the top, which makes the equality test below reliable. A
  // negative amount repairs, though not once the weapon is destroyed.
  damage = std::clamp(damage + amount, 0.0f, 1.0f);
  if (damage == 1.0f) Destroy();
}

void CQWeapon::Destroy() {
  damage = 1.0f;
  Release();
  // Release lets short beams run on, and the beam's Update does nothing once the weapon is
  // destroyed, so the beam has to be stopped here.
  if (CQBeamWeapon* beam = AsBeam()) beam->StopBeam();
  if (owner && owner->GetCurrentWeapon() == this) owner->NextWeapon();
  if (owner) owner->RefreshHud();
  StopVoices();
}

// ---- beams ----

float CQBeamWeapon::GetCharge() const {
  // A missing counter or a capacity of zero with nothing in it also reads as fully charged.
  if (!counter || counter->count == counter->capacity) return 1.0f;
  return counter->capacity > 0 ? static_cast<float>(counter->count) / static_cast<float>(counter->capacity) : 0.0f;
}

bool CQBeamWeapon::AimAndFire(const QVec3* point, bool force) {
  if (!force && !CanFire()) return false;
  // The pointer itself is kept for Hold, so what it points to must outlive the beam's use of it.
  aimPointRef = point;
  if (point) aimTarget = *point;
  if (force) {
    if (!ComputeAim(point, &muzzle, &direction, nullptr, nullptr)) return false;
  } else if (!AimCheck(point)) {
    return false;
  }
  // Created at the first successful aim and then reused until the destructor frees it.
  if (!launcher) {
    CQVehicle* vehicle = owner ? owner->owner : nullptr;
    launcher = qWepCreateLauncher(type, vehicle ? vehicle->GetNode() : nullptr, vehicle ? &vehicle->zone : nullptr, 0,
                                  &muzzle, &direction, 1);
  }
  return true;
}

bool CQBeamWeapon::Pull() {
  const CQWeaponTypeInfo* info = Info();
  // A beam that recharges over time starts only from a full charge.
  if (info && info->rechargeRate > 0.0f) {
    // The full-charge rule also blocks a restart after a partial discharge until the recharge is
    // complete.
    if (counter->count < counter->capacity) return false;
    stopVoice(rechargeVoice);
  }
  if (beamOn) return false;
  if (!AimAndFire(owner && owner->aimPointSet ? &owner->aimPoint : nullptr, false) || !launcher) return false;
  if (counter->count <= 0) return false;
  if (part && part->submerged) launcher->damageScale = 0.5f;
  // One unit is paid at the start, and Update drains the rest while the beam is on.
  counter->count -= 1;
  qWepBeamStart(launcher);
  beamOn = 1;
  fireCounter = 0;
  CQTrov* trov = owner ? owner->OwnerTrov() : nullptr;
  if (trov && trov->IsPlayer()) trov->SendNetworkMessage(22, 0, this);
  // No heat is passed here; a timed-damage beam adds its heat in Update as the charge drains.
  if (part) part->OnWeaponFired(0.0f, info ? info->recoil : 0.0f, type->flags, 0.0f);
  if (isLocalVehicle(owner) && gForceFeedback) gForceFeedback->PlayForEvent(weaponIndex);
  return true;
}

void CQBeamWeapon::Hold() {
  if (!beamOn) {
    Pull();
    return;
  }
  // The verdict is ignored. The call is made because it refreshes muzzle and direction, whose
  // addresses were given to the launcher.
  AimCheck(aimPointRef);
}

void CQBeamWeapon::Release() {
  CQWeapon::Release();
  // Short beams run until their charge is gone.
  const CQWeaponTypeInfo* info = Info();
  // Beams with a fire time of up to half a second ignore the release and end when Update finds the
  // charge empty.
  if (info && info->fireTime > 0.5f) StopBeam();
}

void CQBeamWeapon::StopBeam() {
  // Makes a repeated stop harmless, as Destroy, Update and the destructor may each ask for one.
  if (!beamOn) return;
  if (launcher) qWepBeamStop(launcher);
  beamOn = 0;
}

void CQBeamWeapon::Update(float dt) {
  if (damage >= 1.0f) return;
  CQWeapon::Update(dt);
  const CQWeaponTypeInfo* info = Info();
  if (beamOn) {
    if (counter->count <= 0) {
      StopBeam();
      if (isLocalVehicle(owner) && info && info->rechargeSound && !rechargeVoice)
        rechargeVoice = qSndPlay(info->rechargeSound, 1.0f);
      return;
    }
    // At least one unit goes per update, and never more than is left. At 30 units per second, 0.1
    // seconds drain 3 units, while 0.01 seconds would give 0.3 and is raised to 1.
    const int units = std::min(counter->count, static_cast<int>(std::max(1.0f, RefireInterval() * dt)));
    counter->count -= units;
    CQTrov* trov = owner ? owner->ownerTrov : nullptr;
    // Heat follows the share of the charge used, so a whole discharge adds heatPerShot in total: 3
    // of 60 units add a twentieth of it.
    if (trov && (type->flags & kQWepTimedDamage) && counter->capacity > 0 && info)
      trov->AddHeat(static_cast<float>(units) / static_cast<float>(counter->capacity) * info->heatPerShot);
    return;
  }
  if (counter->count < counter->capacity) {
    float factor = 1.0f;
    if (CQTrov* trov = owner ? owner->ownerTrov : nullptr) {
      const float h = trov->GetHeat();
      // Heat above one half slows the recharge, down to half speed: 0.8 gives a factor of 0.625,
      // and from 1.0 upwards it stays at 0.5.
      if (h > 0.5f) factor = std::max(0.5f, std::min(1.0f, 0.5f / h));
    }
    const float rate = info ? info->rechargeRate : 0.0f;
    // Whole units are added as they accrue; the fraction of a frame is kept,
    // since at frame rates a frame alone rarely earns a whole unit.
    rechargeCarry += dt * factor * (rate > 0.0f ? rate : RefireInterval());
    // The cast drops the fraction, which stays in rechargeCarry for the next update: 2.7 adds 2
    // units and keeps 0.7.
    const int gained = static_cast<int>(rechargeCarry);
    rechargeCarry -= static_cast<float>(gained);
    counter->count = std::min(counter->capacity, counter->count + gained);
    // At full charge the leftover fraction is discarded, so it cannot speed up the next recharge.
    if (counter->count == counter->capacity) rechargeCarry = 0.0f;
    if (counter->count == counter->capacity) stopVoice(rechargeVoice);
  }
}
