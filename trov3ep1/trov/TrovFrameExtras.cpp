// The Trov's surroundings and extras of its frame: water and lava under the
// feet, drowning, ammunition top-up, the anti-missile system, torso lean and
// the effects and cues around them.
#include <algorithm>
#include <cmath>

#include "Camera.h"
#include "CameraManager.h"
#include "Detail.h"
#include "ForceFeedback.h"
#include "Inventory.h"
#include "Mission.h"
#include "MissionLoad.h"
#include "Projectile.h"
#include "Trov.h"
#include "TrovData.h"
#include "TrovDefinition.h"
#include "TrovParts.h"
#include "TrovLib.h"
#include "TrovSkis.h"
#include "Weapon.h"
#include "WeaponGroups.h"

// ---- water, lava and drowning ----

float CQTrov::WaterDepth() {
  // Averages the water surface under both feet and subtracts the Trov's own height: surfaces at 12
  // and 10 with the Trov at 5 give 6. UpdateHeat takes a result above 0 as standing in water and
  // one above 25 as drowning.
  if (!skis) return kSkiNoWater;
  float sum = 0.0f;
  for (int side = 0; side < 2; ++side) {
    const CQTrovFootPart* foot = GetFoot(side);
    // The sentinel is set before the call, so a foot for which WaterAt writes nothing still adds a
    // defined value to the sum.
    float surface = kSkiNoWater;
    skis->WaterAt(side, foot ? foot->Translation().z : 0.0f, &surface);
    sum += surface;
  }
  const float* at = GetWorldPosition();
  return sum * 0.5f - (at ? at[1] : 0.0f);
}

bool CQTrov::FootOnLava() {
  for (int side = 0; side < 2; ++side) {
    const CQTrovFootPart* foot = GetFoot(side);
    // One foot in lava is enough, whereas FeetInWater asks for both feet.
    if (foot && foot->soil == kTerrainLava) return true;
  }
  return false;
}

void CQTrov::Drown() {
  // Invincibility goes first, because GetHealthRatio recomputes to a flat 1 while it is set.
  invincible = 0;
  // UpdateHeat calls this on every step spent too deep, so the loss compounds. From a ratio of 1
  // the internals go to 0.75; the ratio is a product over the parts, so the next h is far below
  // 0.75 of that, and once h is under 0.2 the Trov is destroyed.
  const float h = GetHealthRatio() * 0.75f;
  if (h >= 0.2f)
    SetInternalAll(h);
  else
    DestroyAll();
  healthDirty = 1;
}

// ---- ammunition at the field base ----

int TrovAmmoTopUp(int missing, bool campaign, CQInventory* stock, int weaponIndex) {
  if (missing <= 0) return 0;
  if (!campaign) return missing;
  CQAmmoItem key;
  key.weapon = weaponIndex;
  CQInventoryItem* item = stock ? stock->Locate(&key) : nullptr;
  if (!item) return 0;
  if (item->unlimited) return missing;
  // The inner max keeps a negative stock count from turning into a negative top-up. With 30
  // missing and 12 in stock, 12 are removed here, so the caller must add exactly the returned
  // number to the bin.
  const int n = std::min(missing, std::max(item->count, 0));
  if (n > 0) stock->RemoveItem(&key, n);
  return n;
}

void CQTrov::TopUpAmmunition(bool campaign, CQInventory* stock) {
  if (!weaponGroups) return;
  const int count = std::min<int>(static_cast<int>(weaponGroups->count), kWeaponsMax);
  for (int i = 0; i < count; ++i) {
    CQWeapon* w = weaponGroups->weapons[i];
    // Weapons without a bin, or with an unlimited one, are skipped before any stock is touched.
    if (!w || w->weaponIndex < 0 || !w->counter || w->counter->unlimited) continue;
    if (!TrovLibWeaponUsesAmmo(w->weaponIndex)) continue;
    const int missing = w->counter->capacity - w->counter->count;
    const int n = TrovAmmoTopUp(missing, campaign, stock, w->weaponIndex);
    if (n > 0) w->counter->Add(n);
  }
}

// ---- anti-missile system, NARC beacon, lock warning ----

void CQTrov::UpdateAntiMissile(CQVehicle* player) {
  const int count = equipment[kTrovEquipAntiMissile];
  if (!player || count <= 0 || !amsActive || antiMissileRounds <= 0) return;
  // The system is rebuilt on each call, so its rounds and next firing time live in the Trov. They
  // are loaded here and must be written back after Engage, or ammunition and delay would reset
  // every time.
  CQAntiMissile ams;
  ams.Init(150.0f, 0.6f / static_cast<float>(count), antiMissileRounds);
  ams.nextAllowedTime = amsNextShot;
  const int side = IsEnemy(player) ? 0 : 1;
  const float* at = GetWorldPosition();
  if (!at) return;
  const QVec3 here{at[0], at[1], at[2]};
  if (!ams.FindIncomingProjectile(side, &here)) return;
  ams.Engage(1.0f);
  antiMissileRounds = ams.rounds;
  amsNextShot = ams.nextAllowedTime;
}

void CQTrov::SetNarcBeacon(bool on) {
  // A new beacon restarts the 30 rather than adding to it. With ECM fitted the timer becomes 0,
  // even if one was running.
  narcTimer = on && equipment[kTrovEquipEcm] <= 0 ? 30.0f : 0.0f;
}

void CQTrov::OnMissileLock(CQWeapon*, CQEntityNode* lockedTarget) {
  if (lockedTarget && CameraFollowedVehicle() == this) TrovPlayCue(this, kTrovSoundLockWarning, 1.0f);
}

// ---- torso lean ----

float TrovLeanGoal(float turn, float throttle, float m, float leanAngle, bool turning, bool legsWhole) {
  // The throttle's sign is dropped, so a turn leans to the same side in reverse. A turn of 0.5 at
  // throttle -0.8, m of 1 and a lean angle of 0.2 gives 0.08.
  return turning && legsWhole ? turn * std::fabs(throttle) * m * leanAngle : 0.0f;
}

float TrovLeanStep(float lean, float goal, float factor, float dt) {
  // Covers a share of the remaining gap: from 0.1 towards 0.3 with factor 1 and dt 0.1 it reaches
  // 0.12. The share, factor times dt, must stay below 1 or the lean overshoots. Tiny leans snap to
  // 0 so that the caller can report that the sway has ended.
  lean += (goal - lean) * factor * dt;
  return std::fabs(lean) < 0.01f ? 0.0f : lean;
}

bool CQTrov::UpdateTorsoSway(float dt) {
  if (!(detailFlags & kTrovDetailSway)) {
    lean = 0.0f;
    leanRotation = {1, 0, 0, 0};
    return false;
  }
  const CQTrovDefinition* def = TrovLibGetDefinition(Chassis());
  // A leg pointer that is null does not count as destroyed here; legLoss covers the loss of a leg
  // separately.
  const bool legsWhole = legLoss < 0 && !(leftLeg && leftLeg->IsDestroyed()) && !(rightLeg && rightLeg->IsDestroyed());
  const float u = controller ? controller->GetTurn() : 0.0f;
  const float t = controller ? controller->GetThrottle() : 0.0f;
  const float goal =
      TrovLeanGoal(u, t, speedFactor, def ? def->leanAngle : 0.0f, angularVelocity.y != 0.0f, legsWhole);
  const bool halved = IsPlayer() && CameraCurrentIndex() == kCameraAttach;
  lean = TrovLeanStep(lean, goal, def ? def->leanFactor : 1.0f, dt);
  // Forward is -z: a lean of a turns the torso by a about it; the cockpit
  // view shows half of it.
  const float h = 0.5f * (halved ? 0.5f * lean : lean);
  // A quaternion takes half the rotation angle, so a lean of 0.2 uses 0.1, or 0.05 in the cockpit
  // view. Only the shown rotation is halved; the lean member keeps its full value for the next
  // step.
  leanRotation = {std::cos(h), 0.0f, 0.0f, -std::sin(h)};
  return lean != 0.0f;
}

// ---- ejection and force feedback ----

bool CQTrov::Eject() {
  // This return comes before MissionValveAbort, so a fallen player's Trov does not end the mission
  // through here.
  if (Fallen()) return false;
  const bool player = IsPlayer();
  bool started = false;
  if ((player || DetailGetObjectLOD() != kTrovLowObjectDetail) && data && hip && hip->node) {
    QVec3 at{0, 0, 0};
    gwNodeGetWorldPosition(hip->node, &at);
    if (data->StartCannedEffect(kTrovCannedEject, nullptr, at, QVec3{0, 0, 0})) {
      started = true;
      // Pushes the hip down by three quarters of the crouch depth, but no lower than the full
      // depth: with a depth of 4, an offset of 0 becomes -3 and one of -2 becomes -4.
      hip->offset.y = std::clamp(hip->offset.y - 0.75f * crouchDepth, -crouchDepth, 0.0f);
      if (detailFlags & kTrovDetailSounds) TrovPlayCue(this, kTrovSoundEject, 1.0f);
    }
  }
  // The player's mission is aborted whether or not the effect started; the return value speaks of
  // the effect alone.
  if (player) MissionValveAbort();
  return started;
}

CQForceFeedback* CQTrov::Feedback() { return gForceFeedback && IsPlayer() ? gForceFeedback : nullptr; }

bool CQTrov::FeetInWater() {
  const CQTrovFootPart* l = GetFoot(0);
  const CQTrovFootPart* r = GetFoot(1);
  return l && r && l->inWater && r->inWater;
}

QVec3 TrovHitKnockback(const QVec3& from, const QVec3& to, float force) {
  const float dx = to.x - from.x, dz = to.z - from.z;
  const float d = std::sqrt(dx * dx + dz * dz);
  // Two points on the same vertical line have no horizontal direction, so there is no push instead
  // of a division by zero. Otherwise the length is the force: from (0, 0) to (3, 4) with force 10
  // gives x 6 and z 8.
  if (!(d > 1e-6f)) return {0, 0, 0};
  return {dx / d * force, 0.0f, dz / d * force};
}

void CQTrov::KnockBack(const QVec3& from, const QVec3& to, float force) {
  if (invincible || !(force > 0.0f) || state < 1 || state > 9) return;
  const QVec3 k = TrovHitKnockback(from, to, force);
  if (k.x == 0.0f && k.z == 0.0f) return;
  // Pushes add up until something else clears them, so hits from opposite sides cancel. The size
  // is therefore recomputed from the sum, while the force feedback gets this hit's push alone.
  knockback = {knockback.x + k.x, knockback.y, knockback.z + k.z};
  knockbackSize = std::sqrt(knockback.x * knockback.x + knockback.y * knockback.y + knockback.z * knockback.z);
  if (CQForceFeedback* ff = Feedback()) ff->PlayImpact(k, force);
}
