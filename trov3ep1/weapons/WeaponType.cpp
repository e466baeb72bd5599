// The game's keys of a weapon type, its impact callbacks, the player's hit
// callback and a basic vehicle's weapon set-up.
#include "WeaponType.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Detail.h"
#include "GameState.h"
#include "Mission.h"
#include "NodeOwner.h"
#include "Projectile.h"
#include "Trov.h"
#include "TrovLib.h"
#include "Vehicle.h"
#include "Weapon.h"
#include "gcls.h"
#include "qerr.h"
#include "qrdr.h"
#include "qsnd.h"
#include "qutl_misc.h"

namespace {

// The clock behind WeaponClock. WeaponSetClock can swap it, so code that times itself by
// WeaponClock, such as the salvo expiry below, can run on a substitute clock.
float (*g_clock)() = MissionGetTime;

constexpr float kTwoPi = 6.28318530718f;

// Valid indices run from 1 to size - 1; index 0 is refused. A list of size 4 therefore offers
// items 1, 2 and 3, and a missing item comes back as null, which numberOf and intOf accept.
QRdrNode* listItem(QRdrNode* list, int32_t i) {
  if (!list || list->type != kQRdrList || !list->value.list || i < 1 || i >= qRdrListSize(list)) return nullptr;
  return &list->value.list[i];
}

// A key that is present but holds a plain value counts as absent, so callers can index the result
// with listItem without checking its type again.
QRdrNode* listValue(QRdrNode* tree, const char* key) {
  QRdrNode* n = qRdrFindKey(tree, key);
  return n && n->type == kQRdrList && n->value.list ? n : nullptr;
}

// An integer or a float item as a float.
bool numberOf(QRdrNode* n, float* out) {
  // On false *out is left untouched. Callers rely on this by storing the default first and
  // ignoring the result.
  if (!n) return false;
  if (n->type == kQRdrFloat) {
    *out = n->value.f;
    return true;
  }
  if (n->type == kQRdrInt) {
    *out = static_cast<float>(n->value.i);
    return true;
  }
  return false;
}

// Floats are not converted: an item written as 3.0 yields the fallback, not 3.
int32_t intOf(QRdrNode* n, int32_t fallback) { return n && n->type == kQRdrInt ? n->value.i : fallback; }

// Slot counts come as floats; truncated toward zero, held to the 32-bit range.
int32_t truncated(float f) {
  // NaN is the one value that differs from itself, and converting it to an integer is undefined.
  if (!(f == f)) return 0;
  // As a float, INT32_MAX rounds up to 2147483648, so this test catches every value too large for
  // the cast below.
  if (f >= 2147483647.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

// A count read from the file: below lowest is reported and taken as lowest,
// above highest reported and held there.
int32_t checkedCount(int32_t value, int32_t lowest, int32_t highest, const char* typeName, const char* key) {
  // With bounds 1 and 10, a value of 0 gives 1 and a value of 12 gives 10, each with a report; 1
  // and 10 themselves pass silently.
  if (value < lowest || value > highest) {
    const int32_t held = value < lowest ? lowest : highest;
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s: %s %d outside %d..%d; %d used", typeName, key,
                static_cast<int>(value), static_cast<int>(lowest), static_cast<int>(highest), static_cast<int>(held));
    return held;
  }
  return value;
}

void readTechMass(QRdrNode* mass, const char* key, CQWeaponTypeInfo::TechMass* out) {
  QRdrNode* list = listValue(mass, key);
  if (!list) return;
  float v[2] = {0, 0};
  // Both numbers must be readable. Otherwise the entry stays as it was, and available is not set.
  if (!qRdrNodeFloat2(list, v)) return;
  out->tons = v[0];
  out->slots = truncated(v[1]);
  out->available = 1;
}

QSound* soundKey(QRdrNode* section, const char* key) {
  const char* name = qRdrGetString(section, key);
  return name ? qSndFind(name) : nullptr;
}

// The result lies in 0..1, both ends included, as long as qUtlRand stays within 0..32767.
float randUnit() { return static_cast<float>(qUtlRand()) / 32767.0f; }

QVec3 add(const QVec3& a, const QVec3& b) { return QVec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
QVec3 scaled(const QVec3& a, float k) { return QVec3{a.x * k, a.y * k, a.z * k}; }

// A node name made from a weapon-type name and a suffix; false (reported)
// when it would not fit a node's name.
bool suffixedName(const char* vehicle, const char* typeName, const char* suffix, char (&out)[kGwNameChars]) {
  // snprintf returns the length the full text needs, not what it wrote, so a result of
  // kGwNameChars or more means the name was cut. One less still fits with its terminator.
  const int n = std::snprintf(out, sizeof out, "%s%s", typeName, suffix);
  if (n < 0 || n >= kGwNameChars) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "vehicle %s: weapon %s: node name %s%s longer than %d characters",
                vehicle, typeName, typeName, suffix, kGwNameChars - 1);
    return false;
  }
  return true;
}

// The entries of a "weapons" list: its list items, except the value of a
// "firepoint" key.
template <typename Fn>
void forEachWeaponEntry(QRdrNode* weapons, Fn fn) {
  // Expects a list that came through listValue, so listItem cannot return null inside the loop.
  const int32_t n = qRdrListSize(weapons);
  for (int32_t i = 1; i < n; ++i) {
    QRdrNode* item = listItem(weapons, i);
    if (item->type == kQRdrString && std::strcmp(item->value.s, "firepoint") == 0) {
      // Steps over the key's value as well. For the items "firepoint", X, (A), (B), only the last
      // two reach fn, even if X is itself a list.
      ++i;
      continue;
    }
    if (item->type == kQRdrList && item->value.list) fn(item);
  }
}

const char* nodeName(gwNode* node) { return node ? node->name : "(none)"; }

}  // namespace

float WeaponClock() { return g_clock ? g_clock() : MissionGetTime(); }
// Passing null puts the mission clock back.
void WeaponSetClock(float (*now)()) { g_clock = now ? now : MissionGetTime; }

// The cast is unchecked, so the extension must be null or have been set by CreateWeaponTypeInfo.
// Null covers both a null type and a failed allocation.
CQWeaponTypeInfo* WeaponTypeInfo(QWepType* type) {
  return type ? static_cast<CQWeaponTypeInfo*>(type->extension) : nullptr;
}

// Keys absent from the section mostly leave their fields as they are. The steps depend on their
// order: the mass step uses the salvo's true count, the burst step extends the range set first,
// and the recharge step needs the final fire time.
CQWeaponTypeInfo* CQWeaponTypeInfo::Read(QRdrNode* section, QWepType* t) {
  const char* name = t->name ? t->name : "(unnamed)";
  // 1. Identity and ranges.
  type = t;
  weaponIndex = TrovLibFindWeapon(t->name);
  range = t->range;
  rangeSq = range * range;
  halfRange = range / 2;
  halfRangeSq = halfRange * halfRange;
  // Default for U_FIRE_TIME, which step 8 may replace before step 9 divides it by the recharge
  // time.
  fireTime = 0.5f;
  pendingSplashes.clear();
  // 2. Heat of a shot and heat of a hit.
  if (QRdrNode* heat = qRdrFindKey(section, "HEAT")) {
    // Seeded with the present values, so a component the reader does not write keeps its old one.
    float v[2] = {heatPerShot, hitHeat};
    if (qRdrNodeFloat2(heat, v)) {
      heatPerShot = v[0];
      hitHeat = v[1];
    }
  }
  // 3. Only an integer list item counts.
  if (QRdrNode* radar = listValue(section, "SHOW_ON_RADAR")) {
    QRdrNode* first = listItem(radar, 1);
    if (first && first->type == kQRdrInt) showOnRadar = first->value.i != 0 ? 1 : 0;
  }
  // 4. HUD fuzz.
  if (QRdrNode* zaps = listValue(section, "ZAPS_HUD")) {
    numberOf(listItem(zaps, 1), &hudFuzzAmount);
    numberOf(listItem(zaps, 2), &hudFuzzDuration);
  }
  // 5. Salvo.
  const bool hasSalvo = listValue(section, "SALVO") != nullptr;
  if (QRdrNode* salvo = listValue(section, "SALVO")) {
    int32_t count = 1, trueCount = -1;
    float delta = 0.1f, radius = 0.0f, delay = 0.0f;
    qRdrGetInt(salvo, "count", &count);
    qRdrGetFloat(salvo, "delta", &delta);
    qRdrGetFloat(salvo, "radius", &radius);
    qRdrGetFloat(salvo, "delay", &delay);
    // Without its own key the true count follows the raw count, before clamping. A count of 0
    // alone is therefore reported twice, and both fields become 1.
    if (!qRdrGetInt(salvo, "truecount", &trueCount)) trueCount = count;
    salvoCount = checkedCount(count, 1, kQWepMaxPool, name, "SALVO count");
    salvoTrueCount = checkedCount(trueCount, 1, kQWepMaxPool, name, "SALVO truecount");
    salvoDelta = delta;
    // Kept squared so that SalvoImpactCallback can compare distances without a square root.
    salvoRadiusSq = radius * radius;
    salvoDelay = delay;
    // With a zero radius or delay no two impacts could be merged, so the callback is left out.
    if (salvoRadiusSq > 0 && salvoDelay > 0) qWepTypeSetImpactCallback(t, SalvoImpactCallback);
  }
  // 6. Mass and critical slots by tech base, ammunition per ton.
  if (QRdrNode* mass = listValue(section, "MASS")) {
    readTechMass(mass, "clan", &tech[kTechClan]);
    readTechMass(mass, "sphere", &tech[kTechSphere]);
    int32_t ammo = 0;
    if (qRdrGetInt(mass, "ammo", &ammo)) {
      // 64 bits wide because the product with the salvo count can exceed 32 bits before it is
      // capped. An ammo value of 10 with a true count of 5 gives 50 units per ton, and so 0.02
      // tons per unit.
      int64_t units = checkedCount(ammo, 0, INT32_MAX, name, "MASS ammo");
      if (hasSalvo) units *= salvoTrueCount;
      unitsPerTon = static_cast<int32_t>(std::min<int64_t>(units, INT32_MAX));
    }
    // Zero units per ton would divide by zero; the mass of a unit is then taken as 0.
    tonsPerUnit = unitsPerTon > 0 ? 1.0f / static_cast<float>(unitsPerTon) : 0.0f;
  }
  // 7. Burst.
  if (QRdrNode* burst = listValue(section, "BURST")) {
    int32_t count = 0;
    qRdrGetInt(burst, "count", &count);
    burstCount = checkedCount(count, 0, kQWepMaxPool, name, "BURST count");
    qRdrGetFloat(burst, "radius", &burstRadius);
    burstType = qWepFindType(qRdrGetString(burst, "wep"));
    if (burstType) {
      // The burst's projectiles carry on from where the shot ends, so their reach is added: 300
      // plus 50 gives a range of 350 and a square of 122500. The square must be worked out again
      // with it.
      range += burstType->range;
      rangeSq = range * range;
      t->flags |= kQWepDetonateAtRange;
      qWepTypeSetImpactCallback(t, BurstImpactCallback);
    }
  }
  // 8. Plain values.
  int32_t narc = 0;
  if (qRdrKeyBool(section, "ISNARC", &narc)) isNarc = narc ? 1 : 0;
  qRdrGetFloat(section, "IMPACT_FORCE", &impactForce);
  qRdrGetFloat(section, "RECOIL", &recoil);
  qRdrGetFloat(section, "U_FIRE_TIME", &fireTime);
  // 9. The charge refilled per second.
  float rechargeTime = 0;
  if (qRdrGetFloat(section, "U_RECHARGE_TIME", &rechargeTime)) {
    // The comparison is false for NaN as well as for zero and negatives; isfinite turns away
    // infinity. With an interval of 2, a fire time of 0.5 and a recharge time of 4, the rate is
    // 0.25.
    if (rechargeTime > 0 && std::isfinite(rechargeTime))
      rechargeRate = t->fireInterval * fireTime / rechargeTime;
    else
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s: U_RECHARGE_TIME %g is not a positive time; ignored", name,
                  static_cast<double>(rechargeTime));
  }
  // 10. Airstrike designation; the callback goes in even without the type.
  if (qRdrFindKey(section, "U_DESIGNATE_AIRSTRIKE")) {
    airstrikeType = qWepFindType(qRdrGetString(section, "U_DESIGNATE_AIRSTRIKE"));
    // Without a type the callback still records the designated point; it just launches nothing.
    qWepTypeSetImpactCallback(t, AirstrikeImpactCallback);
  }
  // 11. Sounds.
  loopedSound = soundKey(section, "U_LOOPED");
  rechargeSound = soundKey(section, "U_RECHARGE_SND");
  // 12. The spoken name and its two cues.
  if (QRdrNode* nameSoundKey = qRdrFindKey(section, "NAMESOUND")) {
    const char* sound = nullptr;
    if (qRdrNodeString(nameSoundKey, &sound) && sound) nameSound = qSndFind(sound);
    // Both cues are looked up whenever NAMESOUND is present, even if its own string could not be
    // read.
    partDamageSound = qSndFind("trov_part_damage");
    partDestroySound = qSndFind("trov_part_destroy");
  }
  // 13. The airstrike shells lock on nothing in particular.
  airstrikeLockActive = 1;
  airstrikeTarget = QWepLockTarget{};
  return this;
}

// The extension stays null until Read has finished, and stays null if the allocation fails; the
// mass and slot queries then answer 0. The type owns the info until FreeWeaponTypeInfo.
void CreateWeaponTypeInfo(QRdrNode* section, QWepType* type) {
  if (!type) return;
  auto* info = new (std::nothrow) CQWeaponTypeInfo;
  type->extension = nullptr;
  if (!info) return;
  info->Read(section, type);
  type->extension = info;
}

void FreeWeaponTypeInfo(QWepType* type) {
  if (!type) return;
  delete WeaponTypeInfo(type);
  // Cleared so that later lookups find no info and a repeated call deletes null, which does
  // nothing.
  type->extension = nullptr;
}

// Only tech base 1 selects the clan figures; every other value selects the sphere ones.
// WeaponTypeSlots follows the same rule.
float WeaponTypeMass(QWepType* type, int techBase) {
  CQWeaponTypeInfo* info = WeaponTypeInfo(type);
  return info ? info->tech[techBase == 1 ? kTechClan : kTechSphere].tons : 0.0f;
}

// This is the mass in tons of one unit of ammunition, the inverse of unitsPerTon.
float WeaponTypeAmmoMass(QWepType* type) {
  CQWeaponTypeInfo* info = WeaponTypeInfo(type);
  return info ? info->tonsPerUnit : 0.0f;
}

int WeaponTypeSlots(QWepType* type, int techBase) {
  CQWeaponTypeInfo* info = WeaponTypeInfo(type);
  return info ? info->tech[techBase == 1 ? kTechClan : kTechSphere].slots : 0;
}

// Merges the impact effects of a salvo: the first impact is remembered for salvoDelay, and later
// ones close to it are told to skip decal, splash and animation. With a radius of 5 and a delay of
// 0.2, an impact at time 10.0 mutes one 3 units away at 10.1, but not one at 10.3.
int SalvoImpactCallback(QWepType* type, gwDIHit* hit, QWepProjectile* projectile) {
  CQWeaponTypeInfo* info = WeaponTypeInfo(type);
  if (!info || !projectile) return 0;
  const float now = WeaponClock();
  const QVec3 p = projectile->position;
  auto& list = info->pendingSplashes;
  // Expired entries go first, so an old impact cannot mute a new one and the list does not keep
  // growing.
  list.erase(std::remove_if(list.begin(), list.end(), [now](const CQPendingSplash& s) { return s.expiry < now; }),
             list.end());
  bool match = false;
  for (const CQPendingSplash& s : list) {
    const float dx = s.position.x - p.x, dy = s.position.y - p.y, dz = s.position.z - p.z;
    if (dx * dx + dy * dy + dz * dz < info->salvoRadiusSq) {
      match = true;
      break;
    }
  }
  int result = 0;
  // A muted impact is not stored, so it neither extends the time window nor widens the area of the
  // first one.
  if (match)
    result = kImpactNoDecal | kImpactNoSplash | kImpactNoAnimation;
  else
    list.push_back(CQPendingSplash{p, now + info->salvoDelay});
  // No impact animation in the local vehicle's own face at the lowest object detail.
  if (DetailGetObjectLOD() == 2 && hit && hit->node) {
    CQTrov* own = TrovFromVehicle(GamePlayerVehicle());
    // Checking own first matters: without a player Trov, a hit node that belongs to no Trov would
    // otherwise compare equal to null. The flag is added to whatever the salvo test decided.
    if (own && CQNodeOwner(hit->node).GetTrov() == own) result |= kImpactNoAnimation;
  }
  return result;
}

// Replaces the spent shot with burstCount projectiles from its position and under its owner. Each
// keeps the shot's velocity and gains a random offset, made by turning one base vector around the
// flight axis.
int BurstImpactCallback(QWepType* type, gwDIHit*, QWepProjectile* projectile) {
  CQWeaponTypeInfo* info = WeaponTypeInfo(type);
  if (!info || !projectile || !info->burstType) return 0;
  const QVec3 v = scaled(projectile->direction, projectile->speed);
  QVec3 axis = projectile->direction;
  // A zero direction has no axis to turn about; the base vector is then used unturned.
  const bool hasAxis = qVecNormalize(&axis) > 0;
  QVec3 q{0, 0, 0};
  qVec2Perp(&projectile->direction, &q);
  for (int32_t i = 0; i < info->burstCount; ++i) {
    const float angle = randUnit() * kTwoPi;
    QVec3 r = q;
    if (hasAxis) {
      QQuat turn;
      qQuatFromAxisAngle(&axis, angle, &turn);
      qQuatRotate(&turn, &q, &r);
    }
    // The offset is added to a velocity, so burstRadius acts as a speed, not a distance. A
    // sideways part of 10 on a forward speed of 100 drifts 1 unit aside for every 10 travelled.
    r = scaled(r, randUnit() * info->burstRadius);
    const QVec3 velocity = add(v, r);
    QVec3 d = velocity;
    qVecNormalize(&d);
    qWepLaunch(info->burstType, projectile->owner, nullptr, &projectile->position, &d, &velocity, 0, nullptr);
  }
  return 0;
}

int AirstrikeImpactCallback(QWepType* type, gwDIHit* hit, QWepProjectile* projectile) {
  CQWeaponTypeInfo* info = WeaponTypeInfo(type);
  if (!info || !hit || !projectile) return 0;
  info->designatedPoint = hit->point;
  // The shells start 1500 units back along the shot's path and 400 higher in y. For a hit at the
  // origin with direction (0, 0, 1) the start is (0, 400, -1500), and the direction down to the
  // target is about (0, -0.26, 0.97).
  QVec3 start = add(hit->point, scaled(projectile->direction, -1500.0f));
  start.y += 400.0f;
  QVec3 dir{hit->point.x - start.x, hit->point.y - start.y, hit->point.z - start.z};
  qVecNormalize(&dir);
  const QVec3 still{0, 0, 0};
  if (info->airstrikeType) {
    for (int i = 0; i < 4; ++i) {
      // Each start is shifted by up to 50 units in x and y while dir stays the same, so the four
      // shells fly parallel and land scattered around the point instead of converging on it.
      const float u1 = randUnit() * 2 - 1, u2 = randUnit() * 2 - 1;
      const QVec3 at{start.x + u1 * 50, start.y + u2 * 50, start.z};
      // Set again before each launch, since the lock is meant for the next shot only. The pointers
      // lead into the type's info, which must stay alive while they are set.
      qWepSetNextShotLock(&info->airstrikeLockActive, &info->airstrikeTarget);
      LaunchProjectile(info->airstrikeType, projectile->owner, nullptr, &at, &dir, &still, 0, nullptr, false);
    }
  }
  // Withdraws the lock so that a later, unrelated shot does not pick up the airstrike's.
  qWepSetNextShotLock(nullptr, nullptr);
  return 0;
}

// The untyped pointer must be that of a CQTrov, as the cast does not check it.
int PlayerHitCallback(void* trov, QWepType* weapon, gwDIHit* hit, float damage) {
  // The game intensity already scaled the hit through the parts' factors.
  return TrovOnWeaponHit(static_cast<CQTrov*>(trov), weapon, hit, damage);
}

// Resets every slot, then fills them in list order. An entry holds, from item 1: type name, armed,
// paired, ammunition, interval, minimum range, maximum range and a flag. Missing items count as 0.
void ReadWeaponSlots(CQBrainWeapons* brain, gwNode* vehicleNode, QRdrNode* data) {
  if (!brain) return;
  const char* vehicle = nodeName(vehicleNode);
  for (int i = 0; i < kBrainWeaponSlots; ++i) {
    CQBrainWeaponSlot& s = brain->slots[i];
    s.slot = i;
    s.flags &= ~kBrainSlotArmed;
    s.word0 = s.word1 = 0;
    s.launcher = nullptr;
  }
  const int32_t barrels = brain->launcherMode == 1 ? 8 : 1;
  QRdrNode* weapons = listValue(data, "weapons");
  int k = 0;
  if (weapons) {
    forEachWeaponEntry(weapons, [&](QRdrNode* entry) {
      // Leaves the callback, not the loop: entries beyond the last slot are visited but ignored.
      if (k >= kBrainWeaponSlots) return;
      CQBrainWeaponSlot& s = brain->slots[k++];
      QRdrNode* first = listItem(entry, 1);
      const char* name = first && first->type == kQRdrString ? first->value.s : nullptr;
      // An unknown or missing name still uses up its slot, which then has no type and cannot be
      // armed, so later entries keep their positions.
      s.type = name ? qWepFindType(name) : nullptr;
      const int32_t armed = intOf(listItem(entry, 2), 0);
      const int32_t paired = intOf(listItem(entry, 3), 0);
      const int32_t ammo = intOf(listItem(entry, 4), 0);
      uint32_t flags = s.flags & ~(kBrainSlotFlag | kBrainSlotPaired | kBrainSlotArmed);
      // Only the lowest bit counts: 1 and 3 mean paired, 2 does not.
      if (paired & 1) flags |= kBrainSlotPaired;
      if (armed != 0 && s.type) flags |= kBrainSlotArmed;
      if (intOf(listItem(entry, 8), 0) & 1) flags |= kBrainSlotFlag;
      s.flags = flags;
      s.ammo = (flags & kBrainSlotArmed) ? static_cast<float>(ammo) : 0.0f;
      s.nextFireTime = 0.0f;
      // Zeroed first because numberOf writes nothing for a missing or non-numeric item.
      s.interval = s.minRange = s.maxRange = 0.0f;
      numberOf(listItem(entry, 5), &s.interval);
      numberOf(listItem(entry, 6), &s.minRange);
      numberOf(listItem(entry, 7), &s.maxRange);
      s.node = s.rightNode = nullptr;
      if (brain->gunNode && s.type) {
        if (flags & kBrainSlotPaired) {
          char left[kGwNameChars], right[kGwNameChars];
          // Both names must fit before either node is looked up, so a name that is too long leaves
          // the pair without nodes.
          if (suffixedName(vehicle, s.type->name, "_L", left) && suffixedName(vehicle, s.type->name, "_R", right)) {
            s.node = gwNodeFindDescendant(brain->gunNode, left);
            s.rightNode = gwNodeFindDescendant(brain->gunNode, right);
          }
        } else {
          s.node = gwNodeFindDescendant(brain->gunNode, s.type->name);
        }
        // Each slot's nodes are switched off here; after the loop only those of slot 0 are
        // switched on again.
        if (s.node) gwNodeSetActive(s.node, 0);
        if (s.rightNode) gwNodeSetActive(s.rightNode, 0);
      }
      if (s.type && (s.type->flags & kQWepBeam))
        s.launcher = qWepCreateLauncher(s.type, vehicleNode, nullptr, 0, &brain->muzzlePosition,
                                        &brain->muzzleDirection, barrels);
    });
  }
  // Slot 0 becomes current even when there is no weapons list, so current is not null after this
  // call.
  brain->current = &brain->slots[0];
  brain->modelFlag = 0;
  if (brain->current->node) gwNodeSetActive(brain->current->node, 1);
  if (brain->current->rightNode) gwNodeSetActive(brain->current->rightNode, 1);
}

void ReadVehicleWeaponList(CQVehicle* vehicle, QRdrNode* data) {
  if (!vehicle) return;
  CQController* controller = vehicle->GetController();
  CQBasicVehicleController* brain = controller ? controller->AsBasicVehicleController() : nullptr;
  // Without a basic vehicle brain the null passed on makes ReadWeaponSlots return at once.
  ReadWeaponSlots(brain ? BasicBrainWeapons(brain) : nullptr, vehicle->node, data);
}

void ReadVehicleFirepoints(CQVehicle* vehicle, QRdrNode* data) {
  if (!vehicle) return;
  if (vehicle->weaponGroups) WeaponGroupsDelete(vehicle->weaponGroups);
  // Cleared before the list is looked for, so a vehicle without one ends up with no groups instead
  // of a pointer to deleted ones.
  vehicle->weaponGroups = nullptr;
  QRdrNode* weapons = listValue(data, "weapons");
  if (!weapons) return;
  vehicle->weaponGroups = WeaponGroupsNew(vehicle);
  // One node name serves the whole list. This is the key and value pair that forEachWeaponEntry
  // steps over.
  const char* firepoint = qRdrGetString(weapons, "firepoint");
  if (!firepoint) firepoint = "firepoint";
  const char* vehicleName = nodeName(vehicle->node);
  forEachWeaponEntry(weapons, [&](QRdrNode* entry) {
    const char* name = nullptr;
    QRdrNode* first = listItem(entry, 1);
    if (first && first->type == kQRdrString) name = first->value.s;
    const char* shown = name ? name : "(none)";
    QWepType* type = name ? qWepFindType(name) : nullptr;
    gwNode* node = vehicle->node ? gwNodeFindDescendant(vehicle->node, firepoint) : nullptr;
    const int index = TrovLibFindWeapon(name);
    // The three lookups are reported separately before the entry is dropped, so one load shows
    // everything an entry lacks.
    if (!type) qErrReportf(kQErrLevel, __FILE__, __LINE__, "vehicle %s: weapon %s: no QWEP_ID", vehicleName, shown);
    if (index < 0)
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "vehicle %s: weapon %s: no TROV_WEAPON", vehicleName, shown);
    if (!node)
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "vehicle %s: weapon %s: no firepoint node named %s", vehicleName,
                  shown, firepoint);
    if (!type || index < 0 || !node) return;
    // The weapon enters through group 4, the last of the five, and is then moved to group 0.
    CQWeapon* weapon = WeaponGroupsAddWeapon(vehicle->weaponGroups, index, vehicle->node, firepoint, 4);
    if (!weapon) return;
    WeaponMoveToGroup(weapon, 0);
    const int32_t ammo = intOf(listItem(entry, 4), 0);
    // A missing or non-integer item reads as 0, and so gets the unlimited setting instead of an
    // empty weapon.
    if (ammo != 0)
      WeaponAddAmmo(weapon, ammo);
    else
      WeaponSetUnlimitedAmmoIfNotBeam(weapon);
  });
}

int ClampAmmoForWeapon(int weaponIndex, int wanted) {
  QWepType* type = qWepFindType(TrovLibGetWeaponName(weaponIndex));
  // With no type to ask, the wish falls to fixed steps: 200 gives 100, 150 gives 20, and 20 or
  // less gives 1.
  if (!type) return wanted > 150 ? 100 : wanted > 20 ? 20 : 1;
  CQWeaponTypeInfo* info = WeaponTypeInfo(type);
  if (!info) return 1;
  // Caps the wish at one ton's worth: with 50 units per ton, 120 becomes 50 and 30 stays 30. There
  // is no lower bound, so a type with no units per ton gives 0.
  return std::min(info->unitsPerTon, wanted);
}
