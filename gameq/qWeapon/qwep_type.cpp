// Weapon types: reading "weapons.qrd" into QWepType records, finding and
// freeing them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gmod.h"
#include "qdec.h"
#include "qeff.h"
#include "qerr.h"
#include "qloc.h"
#include "qrdr.h"
#include "qsnd.h"
#include "qvid.h"
#include "qwep_internal.h"

namespace {

// Turns a parsed weapon file into the table of weapon type records in gWep, and hands those
// records out by name or index until they are unloaded. A load checks the file version, drops the
// previous table, then gives each name and definition pair a record that starts from defaults and
// is overwritten only by the keys present. Key order inside a definition does not matter, but the
// order in which the code asks for keys does, because later steps test flags and pointers set by
// earlier ones. Names in the records point into the parsed tree, so the tree is kept for as long
// as the types. The load also sizes the projectile pool and creates the glow lights and the tick
// node.
const char* const kSurfaceNames[kQWepSurfaceKinds] = {"default", "water", "seafloor", "quicksand", "lava", "fire"};

// Values in a list start at slot 1, so index 0 is refused like one past the end. A list holding n
// values therefore has size n + 1, which is why size tests in the callers look one too high.
QRdrNode* item(QRdrNode* list, int32_t i) {
  if (!list || list->type != kQRdrList || i < 1 || i >= qRdrListSize(list)) return nullptr;
  return &list->value.list[i];
}

const char* stringOf(QRdrNode* n) { return n && n->type == kQRdrString ? n->value.s : nullptr; }

QRdrNode* listKey(QRdrNode* tree, const char* key) {
  QRdrNode* n = qRdrFindKey(tree, key);
  return n && n->type == kQRdrList ? n : nullptr;
}

// A length read from the file: finite and at most the largest the queries
// are asked to cover; anything else is reported and held to that.
float checkedLength(float value, float fallback, const char* typeName, const char* key) {
  // Tested before the magnitude, because a comparison with NaN is false and would let it through
  // the check below.
  if (!std::isfinite(value)) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s: %s is not a number; %g used", typeName, key,
                static_cast<double>(fallback));
    return fallback;
  }
  if (std::fabs(value) > kQWepMaxLength) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s: %s %g beyond %g; held there", typeName, key,
                static_cast<double>(value), static_cast<double>(kQWepMaxLength));
    // The sign survives the clamp, so a negative length beyond the limit becomes minus the limit.
    return std::copysign(kQWepMaxLength, value);
  }
  return value;
}

// A missing key leaves the bit as it was, so defaults such as kQWepDetonateOnWater hold until the
// file says otherwise. A key that is present can clear a bit as well as set it.
void flagFromBool(QRdrNode* def, const char* key, uint32_t bit, uint32_t* flags) {
  int32_t on = 0;
  if (!qRdrKeyBool(def, key, &on)) return;
  if (on)
    *flags |= bit;
  else
    *flags &= ~bit;
}

QAnimDef* animKey(QRdrNode* tree, const char* key) {
  const char* name = qRdrGetString(tree, key);
  return name ? qEffAnimFindByName(name) : nullptr;
}

// Accepts one name or a list of names and returns how many sounds were found. Names that do not
// resolve are skipped without leaving a gap, so the first n slots are filled; names past
// kQWepMaxSounds are dropped.
int32_t readSounds(QRdrNode* tree, const char* key, QSound** out) {
  QRdrNode* list = qRdrFindKey(tree, key);
  int32_t n = 0;
  if (const char* one = stringOf(list)) {
    if ((out[0] = qSndFind(one))) n = 1;
    return n;
  }
  for (int32_t i = 1; list && list->type == kQRdrList && i < qRdrListSize(list) && n < kQWepMaxSounds; ++i) {
    const char* name = stringOf(item(list, i));
    QSound* s = name ? qSndFind(name) : nullptr;
    if (s) out[n++] = s;
  }
  return n;
}

// Crater or quicksand ranges: both ends start from the defaults; the minima
// and spans are kept. Rim counts outside what the builder accepts are refused.
void readCraterRange(QRdrNode* list, const char* typeName, QWepCraterRange* min, QWepCraterRange* span) {
  QDecCraterSettings d;
  qDecGetCraterDefaults(&d);
  int32_t points[2] = {d.points, d.points};
  float radius[2] = {d.radius, d.radius};
  float depth[2] = {d.depth, d.depth};
  qRdrKeyInt2(list, "points", points);
  qRdrKeyFloat2(list, "radius", radius);
  qRdrKeyFloat2(list, "depth", depth);
  for (int i = 0; i < 2; ++i) {
    if (points[i] < kQDecMinRimPoints || points[i] > kQDecMaxRimPoints) {
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s: crater rim count %d outside %d..%d, default used", typeName,
                  static_cast<int>(points[i]), static_cast<int>(kQDecMinRimPoints),
                  static_cast<int>(kQDecMaxRimPoints));
      points[i] = d.points;
    }
    // Written as a negated test so that NaN fails it too; infinity passes the comparison and needs
    // the separate check.
    if (!(radius[i] > 0) || !std::isfinite(radius[i])) radius[i] = d.radius;
    if (!(depth[i] >= 0) || !std::isfinite(depth[i])) depth[i] = d.depth;
  }
  // Sorting comes after bad values were replaced, since a default may land on the wrong side of
  // the other end. The spans then cannot be negative: radii 6 and 4 are kept as minimum 4 and span
  // 2.
  if (points[1] < points[0]) std::swap(points[0], points[1]);
  if (radius[1] < radius[0]) std::swap(radius[0], radius[1]);
  if (depth[1] < depth[0]) std::swap(depth[0], depth[1]);
  *min = QWepCraterRange{points[0], depth[0], radius[0]};
  *span = QWepCraterRange{points[1] - points[0], depth[1] - depth[0], radius[1] - radius[0]};
}

// Puts beam values over the general defaults first, so an empty BEAM list still gives a complete
// beam. TIMED_DAMAGE starts on and must be switched off explicitly.
void readBeam(QRdrNode* beam, QWepType* t) {
  t->flags |= kQWepBeam | kQWepTimedDamage;
  t->velocity = 10000.0f;
  t->energy = 1.0f;
  t->damageAtMaxRange = 0.25f;
  t->pulseRate = 1.0f;
  t->pulseLow = 0.5f;
  t->pulseHigh = 0.75f;
  flagFromBool(beam, "BOUNCES", kQWepBounces, &t->flags);
  flagFromBool(beam, "TIMED_DAMAGE", kQWepTimedDamage, &t->flags);
  qRdrGetFloat(beam, "ENERGY", &t->energy);
  float time = 0;
  // Stored as a reciprocal: a time of 0.5 gives 2. Zero or a negative time falls back to 10000
  // instead of dividing.
  if (qRdrGetFloat(beam, "TIME_TO_MAX_RANGE", &time)) t->velocity = time > 0 ? 1.0f / time : 10000.0f;
  qRdrGetFloat(beam, "DAMAGE_AT_MAX_RANGE", &t->damageAtMaxRange);
  QRdrNode* pulse = listKey(beam, "PULSE");
  // Size above 3 means at least three values, as slot 0 is not one of them.
  if (pulse && qRdrListSize(pulse) > 3) {
    float v[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) qRdrNodeFloat(item(pulse, i + 1), &v[i]);
    // The first value is a period and is kept as a rate, so 0.25 becomes 4.
    t->pulseRate = v[0] > 0 ? 1.0f / v[0] : 0.125f;
    t->pulseLow = v[1];
    t->pulseHigh = v[2];
  }
}

// Six floats of a glow key; false when fewer are given.
bool glowValues(QRdrNode* impact, const char* key, float* v) {
  QRdrNode* list = listKey(impact, key);
  // Six values need size 7. On false the array may be partly written, so callers use it only after
  // true.
  if (!list || qRdrListSize(list) < 7) return false;
  for (int i = 0; i < 6; ++i)
    if (!qRdrNodeFloat(item(list, i + 1), &v[i])) return false;
  return true;
}

void copyMissing(QWepImpactItem* to, const QWepImpactItem& from) {
  if (!to->minRangeAnim) to->minRangeAnim = from.minRangeAnim;
}

// Fills one item per surface kind. The default item has to be read first: a kind that is absent
// from the file becomes a full copy of it, while a kind that is present inherits just its
// minRangeAnim and leaves its other gaps empty.
void readImpact(QRdrNode* impact, QWepType* t) {
  QRdrNode* def = listKey(impact, kSurfaceNames[0]);
  if (def) qWepReadImpactItem(def, &t->impact[0], 1);
  for (int k = 1; k < kQWepSurfaceKinds; ++k) {
    QRdrNode* kind = listKey(impact, kSurfaceNames[k]);
    if (kind) {
      qWepReadImpactItem(kind, &t->impact[k], 1);
      copyMissing(&t->impact[k], t->impact[0]);
    } else {
      t->impact[k] = t->impact[0];
    }
  }
  if (qRdrFindKey(impact, "ANIMATION_ALWAYS")) t->flags |= kQWepAnimationAlways;
  float v[6];
  // The three glow keys share the same glow fields, so when several are given the last one read
  // here decides the light.
  if (glowValues(impact, "FREEZE", v)) {
    t->flags |= kQWepNoDamageTexture | kQWepFreeze;
    t->glowNear = v[0], t->glowFar = v[1], t->glowSpare = v[2];
    t->glowColor[0] = v[3], t->glowColor[1] = v[4], t->glowColor[2] = v[5];
  }
  if (glowValues(impact, "HEAT", v)) {
    t->flags |= kQWepNoDamageTexture | kQWepHeat;
    t->glowNear = v[0], t->glowFar = v[1], t->glowSpare = v[2];
    t->glowColor[0] = v[3], t->glowColor[1] = v[4], t->glowColor[2] = v[5];
  }
  if (glowValues(impact, "DESIGNATE", v)) {
    t->flags = (t->flags | kQWepDesignate) & ~(kQWepNoDamageTexture | kQWepHeat);
    t->glowNear = v[0], t->glowFar = v[1], t->glowSpare = 0;
    t->glowColor[0] = v[2], t->glowColor[1] = v[3], t->glowColor[2] = v[4];
    t->detonationDistanceSq = v[5];
  }
  t->killAnim = animKey(impact, "KILL_ANIMATION");
  // A single animation is stored as a one-entry table with threshold 1, the same form the health
  // list below uses.
  if (QAnimDef* a = animKey(impact, "DAMAGE_ANIMATION")) {
    t->damageAnimCount = 1;
    t->damageThreshold[0] = 1.0f;
    t->damageAnim[0] = a;
  }
  QRdrNode* onHealth = listKey(impact, "DAMAGE_ANIM_ON_HEALTH");
  // Overwrites the single animation from slot 0 and replaces the count, even with 0 when no pair
  // is usable. In other render modes the list is ignored and the single animation stays.
  if (onHealth && qVidRenderMode == 1) {
    int32_t n = 0;
    for (int32_t i = 1; i < qRdrListSize(onHealth) && n < kQWepMaxDamageAnims; ++i) {
      QRdrNode* pair = item(onHealth, i);
      float threshold = 0;
      if (!pair || pair->type != kQRdrList || qRdrListSize(pair) < 3) continue;
      if (!qRdrNodeFloat(item(pair, 1), &threshold)) continue;
      const char* name = stringOf(item(pair, 2));
      // Only a malformed pair is skipped. An unknown animation name still takes a slot, with a
      // null animation beside its threshold.
      t->damageThreshold[n] = threshold;
      t->damageAnim[n] = name ? qEffAnimFindByName(name) : nullptr;
      ++n;
    }
    t->damageAnimCount = n;
  }
}

bool hasEffectModel(gwNode* node) { return gwNodeVisitUntil(node, gwNodeHasBasicModel) == 1; }

// Applies a definition to a record that already holds defaults. BEAM is read before VELOCITY,
// CRATER before QUICKSAND and FLYOUT before FLYOUT_HEALTH, because the later key of each pair
// depends on what the earlier one left in the record.
void readType(QRdrNode* def, QWepType* t, QWepTypeReader reader) {
  if (const char* name = qRdrGetString(def, "NAME")) t->displayName = name;
  // The description and military name are heap copies that freeType releases; the display name
  // above is borrowed and must not be freed.
  if (const char* desc = qRdrGetString(def, "DESC")) t->description = strdup(qLocTextByName(desc));
  if (const char* mil = qRdrGetString(def, "MILITARY_NAME")) t->militaryName = strdup(qLocTextByName(mil));
  qRdrGetFloat(def, "ACCELERATION", &t->acceleration);
  qRdrGetFloat(def, "AMMO_LIMIT", &t->ammoLimit);
  if (QRdrNode* beam = listKey(def, "BEAM")) readBeam(beam, t);
  flagFromBool(def, "CATCHES_FIRE", kQWepCatchesFire, &t->flags);
  if (QRdrNode* crater = listKey(def, "CRATER")) {
    t->flags |= kQWepCrater;
    readCraterRange(crater, t->name, &t->craterMin, &t->craterSpan);
  }
  qRdrGetFloat(def, "DAMAGE", &t->damage);
  float d = 0;
  // Kept squared: a distance of 5 is stored as 25.
  if (qRdrGetFloat(def, "DETONATION_DISTANCE", &d)) t->detonationDistanceSq = d * d;
  flagFromBool(def, "DETONATE_AT_RANGE", kQWepDetonateAtRange, &t->flags);
  flagFromBool(def, "DETONATE_ON_WATER", kQWepDetonateOnWater, &t->flags);
  t->destroyAnim = animKey(def, "DESTROY_ANIMATION");
  flagFromBool(def, "RANDOM_DEVIATION", kQWepRandomDeviation, &t->flags);
  flagFromBool(def, "EXPIRES", kQWepExpires, &t->flags);
  float rate = 0;
  // Shots per unit of time become the time between shots, so a rate of 4 gives 0.25. A rate of
  // zero or less leaves the interval alone.
  if (qRdrGetFloat(def, "FIRE_RATE", &rate) && rate > 0) t->fireInterval = 1.0f / rate;
  flagFromBool(def, "FIXED_ROTATE", kQWepFixedRotate, &t->flags);
  qRdrGetFloat(def, "GRAVITY", &t->gravity);
  flagFromBool(def, "HIT_OWNER", kQWepHitOwner, &t->flags);
  float p = 0;
  if (qRdrGetFloat(def, "IMPACT_PROXIMITY", &p)) {
    p = checkedLength(p, 0.0f, t->name, "IMPACT_PROXIMITY");
    t->impactProximity = p;
    t->impactProximitySq = p * p;
  }
  qRdrGetInt(def, "IMPACT_TYPE", &t->impactType);
  flagFromBool(def, "INSTANT", kQWepInstant, &t->flags);
  if (qRdrGetFloat(def, "LOCK_ON", &t->lockOnTime)) t->flags |= kQWepLockOn;
  if (QRdrNode* lead = qRdrFindKey(def, "LOCK_ON_LEAD")) {
    t->flags |= kQWepLockOnLead;
    if (lead->type == kQRdrList && qRdrListSize(lead) > 2) {
      float start = 0, full = 0;
      qRdrNodeFloat(item(lead, 1), &start);
      qRdrNodeFloat(item(lead, 2), &full);
      t->leadStart = start;
      // The factor is the reciprocal of the distance between start and full: 1 and 3 give 0.5. A
      // start beyond full is pulled back to it, and the test for equal ends then avoids dividing
      // by zero.
      if (start > 0) t->leadFull = full;
      if (t->leadStart > t->leadFull) t->leadStart = t->leadFull;
      if (t->leadFull != t->leadStart) t->leadFactor = 1.0f / (t->leadFull - t->leadStart);
    }
  }
  flagFromBool(def, "MINE", kQWepMine, &t->flags);
  flagFromBool(def, "MULTI_TARGET", kQWepMultiTarget, &t->flags);
  if (QRdrNode* qs = listKey(def, "QUICKSAND")) {
    t->flags |= kQWepQuickSand;
    // Crater ranges given under CRATER win. The quicksand list supplies them only when that key
    // was absent, and then sets the crater flag itself.
    if (!(t->flags & kQWepCrater)) {
      t->flags |= kQWepCrater;
      readCraterRange(qs, t->name, &t->craterMin, &t->craterSpan);
    }
  }
  if (qRdrGetFloat(def, "RANGE", &t->range)) {
    // range and rangeSq must change together. A value that is not finite falls back to 500, the
    // same as the default.
    t->range = checkedLength(t->range, 500.0f, t->name, "RANGE");
    t->rangeSq = t->range * t->range;
  }
  if (QRdrNode* rm = listKey(def, "RANGE_MINIMUM")) {
    qRdrNodeFloat(item(rm, 1), &t->minRange);
    qRdrNodeFloat(item(rm, 2), &t->minRangeFactor);
    t->flags |= kQWepRangeMinimum;
  }
  flagFromBool(def, "RELATIVE_SPEED", kQWepRelativeSpeed, &t->flags);
  flagFromBool(def, "REMOTE_DETONATE", kQWepRemoteDetonate, &t->flags);
  flagFromBool(def, "TETHER_GUIDED", kQWepTetherGuided, &t->flags);
  qRdrGetFloat(def, "TURN_RATE", &t->turnRate);
  qRdrGetFloat(def, "TURN_SUSPEND_TIME", &t->turnSuspendTime);
  qRdrGetFloat(def, "PITCH_RATE", &t->pitchRate);
  float v = 0;
  // A beam already has its velocity from readBeam, so the key is not consulted for it.
  if (!(t->flags & kQWepBeam) && qRdrGetFloat(def, "VELOCITY", &v)) t->velocity = v;
  flagFromBool(def, "RELOAD", kQWepReload, &t->flags);
  // Cleared before the reader runs, so a type without a reader has a null extension. The reader
  // sees the general keys already applied, but the fire, flyout and impact items are still unread
  // at that point.
  t->extension = nullptr;
  if (reader) reader(def, t);
  // With fire effects switched off, the model, rotation and sounds of this item are still read.
  if (QRdrNode* fire = listKey(def, "FIRE")) qWepReadImpactItem(fire, &t->fire, gWep.loadFireEffects);
  if (QRdrNode* flyout = listKey(def, "FLYOUT")) qWepReadImpactItem(flyout, &t->flyout, 1);
  int32_t health = 0;
  if (qRdrGetInt(def, "FLYOUT_HEALTH", &health)) {
    t->flags |= kQWepFlyoutHealth;
    t->flyoutHealth = health;
    // Needs the flyout model, which the FLYOUT key just above has looked up.
    if (t->flyout.model) gwNodeSetIntersectSurface(t->flyout.model, 0);
  }
  flagFromBool(def, "SHOW_ON_RADAR", kQWepShowOnRadar, &t->flags);
  if (QRdrNode* impact = listKey(def, "IMPACT")) readImpact(impact, t);
}

// Assigns the whole record, so it has to run before the name, index and impact table are set;
// running it later would wipe them and lose the allocation.
void setDefaults(QWepType* t) {
  *t = QWepType{};
  t->ammoLimit = 50.0f;
  t->range = 500.0f;
  t->rangeSq = t->range * t->range;
  t->velocity = 120.0f;
  t->turnRate = t->pitchRate = 0.16f;
  t->damage = 0.1f;
  t->energy = 1.0f;
  t->pulseLow = 0.5f;
  t->pulseHigh = 0.75f;
  t->pulseRate = 1.0f;
  t->damageAtMaxRange = 0.25f;
  t->flags = kQWepDetonateOnWater;
  t->flyoutHealth = -1;
  // An effect of -1 stands for none, so the zero from value initialisation will not do here.
  t->fire.effect = t->flyout.effect = -1;
  QDecCraterSettings d;
  qDecGetCraterDefaults(&d);
  t->craterMin = QWepCraterRange{d.points, d.depth, d.radius};
}

// Shots of one launcher that can be in flight at once.
int32_t poolShare(const QWepType& t) {
  // Both are divisors below; when either is zero one projectile is assumed.
  if (t.velocity == 0 || t.fireInterval == 0) return 1;
  // Flight time divided by the time between shots. Range 500, velocity 120 and interval 0.5 give
  // about 8.3, which truncates to 8 and returns 9.
  const float n = t.range / t.velocity / t.fireInterval;
  // The negated test sends NaN and negative results to the cap as well, before the cast to int
  // could overflow.
  if (!(n >= 0) || n > static_cast<float>(kQWepMaxPool)) return kQWepMaxPool;
  return static_cast<int32_t>(n) + 1;
}

// Clears the pointers after freeing, so a second call on the same record does nothing.
void freeType(QWepType* t) {
  std::free(t->description);
  std::free(t->militaryName);
  std::free(t->impact);
  t->description = t->militaryName = nullptr;
  t->impact = nullptr;
}

}  // namespace

// Resets the item before reading, so nothing from an earlier read survives. With withEffects zero,
// the effect and animation keys are passed over.
int qWepReadImpactItem(QRdrNode* list, QWepImpactItem* it, int withEffects) {
  *it = QWepImpactItem{};
  it->effect = -1;
  bool effectRead = false;
  if (withEffects) {
    if (const char* e = qRdrGetString(list, "EFFECT")) {
      it->effect = qEffFindEffect(e);
      // Set by the presence of the key, even if the effect is not found; that alone keeps MODEL
      // from being read further down.
      effectRead = true;
    }
    it->attached = animKey(list, "ANIMATION_ATTACHED");
    it->minRangeAnim = animKey(list, "ANIMATION_MIN_RANGE");
    it->modelAnim = animKey(list, "MODEL_ANIMATION");
    it->surfaceAnim = animKey(list, "SURFACE_ANIMATION");
    QRdrNode* anims = qRdrFindKey(list, "ANIMATION");
    if (const char* one = stringOf(anims)) {
      it->anims[0] = qEffAnimFindByName(one);
    } else if (anims && anims->type == kQRdrList) {
      int named = 0;
      for (int32_t i = 1; i < qRdrListSize(anims); ++i) {
        QRdrNode* n = item(anims, i);
        // Numbers and names may be mixed in the list. The low bit of a number goes to flag bit 1,
        // so 1 sets it, 0 clears it and the last number wins. The first two names fill the
        // animation slots, and an unknown name still uses one up.
        if (n->type == kQRdrInt) {
          it->flags = (it->flags & ~2u) | ((n->value.i & 1) << 1);
        } else if (const char* s = stringOf(n)) {
          if (named < 2) it->anims[named] = qEffAnimFindByName(s);
          ++named;
        }
      }
    }
  }
  if (!effectRead) {
    if (const char* m = qRdrGetString(list, "MODEL")) it->model = gwListFindByName(kGwListAll, m);
  }
  int32_t roll = 0;
  // Rotation uses flag bit 0, next to the bit taken from the animation list, so each update masks
  // out just its own bit.
  if (qRdrGetInt(list, "RANDOM_ROTATE", &roll)) it->flags = (it->flags & ~1u) | (roll ? 1u : 0u);
  it->soundCount = readSounds(list, "SOUND", it->sounds);
  it->bounceCount = readSounds(list, "BOUNCE_SOUND", it->bounceSounds);
  return 0;
}

// Ownership of the tree passes to qWepLoadTypesFromTree, which keeps it or frees it, so there is
// nothing to release here.
int qWepLoadTypes(gwNode* weaponParent, const char* file, int, QWepTypeReader reader) {
  QRdrNode* tree = file ? qRdrReadFile(file, nullptr) : nullptr;
  if (!tree) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Failed to read %s", file ? file : "(null)");
    return -1;
  }
  return qWepLoadTypesFromTree(weaponParent, tree, reader);
}

// Takes ownership of the tree: it is freed when the version is missing or wrong and otherwise held
// until unload. The version is checked before the old types are dropped, so a rejected tree leaves
// the current table in place.
int qWepLoadTypesFromTree(gwNode* weaponParent, QRdrNode* tree, QWepTypeReader reader) {
  if (!tree) return -1;
  int32_t version = 0;
  if (!qRdrGetInt(tree, "VERSION", &version)) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "No QWEP version found");
    qRdrFree(tree);
    return -1;
  }
  if (version != kQWepFileVersion) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Incorrect QWEP version (found %d, wanted %d)",
                static_cast<int>(version), kQWepFileVersion);
    qRdrFree(tree);
    return -1;
  }
  // A second load replaces the first.
  if (gWep.tree || !gWep.types.empty()) qWepUnloadTypes(nullptr);
  gWep.tree = tree;
  gWep.parent = weaponParent;
  gWep.world = nullptr;
  // Follows the first parent upwards from the weapon parent to find its world. If that chain has
  // none, the first world in the global list that still has a node and is not marked removed is
  // taken.
  for (gwNode* n = weaponParent; n; n = n->parentCount > 0 ? n->parents[0] : nullptr) {
    if (n->classType == kGwClassWorld) {
      gWep.world = n;
      break;
    }
  }
  if (!gWep.world) {
    gwListEntry* e = gwListFirst(kGwListWorlds);
    while (e && (!e->node || e->removed)) e = e->next;
    gWep.world = e ? e->node : nullptr;
  }
  static const char* const kWarnings[4] = {"LOCK_ON_WARNING", "NO_AMMO_WARNING", "TRIGGER_INACTIVE",
                                           "WEAPON_INACTIVE"};
  for (int i = 0; i < 4; ++i) {
    const char* s = qRdrGetString(tree, kWarnings[i]);
    gWep.warnings[i] = s ? qSndFind(s) : nullptr;
  }
  gWep.maxCraterRadius = 30.0f;
  qRdrGetFloat(tree, "MAX_CRATER_RADIUS", &gWep.maxCraterRadius);
  // Each light goes into both lists: glowAll keeps the full set, while glowFree holds those
  // available to hand out.
  for (int i = 0; i < kQWepGlowLights; ++i) {
    gwNode* light = gwLightNew();
    gwNodeSetName(light, "Thermal glow");
    gwLightSetRanges(light, 0.1f, 0.2f);
    gWep.glowAll.push_back(light);
    gWep.glowFree.push_back(light);
  }
  QRdrNode* list = listKey(tree, "BALLISTICS");
  // Slot 0 is not a value, so size 5 holds two pairs, at slots 1 and 2 and at 3 and 4. A name left
  // over without a definition is ignored by the division.
  const int32_t pairs = list ? (qRdrListSize(list) - 1) / 2 : 0;
  // Reserving for the full pair count keeps emplace_back from reallocating. The reader is given
  // the address of a record, and that address has to stay good while later types are added.
  gWep.types.reserve(static_cast<size_t>(pairs));
  int32_t wanted = 0;
  for (int32_t k = 0; k < pairs; ++k) {
    QRdrNode* key = item(list, 1 + 2 * k);
    QRdrNode* def = item(list, 2 + 2 * k);
    if (!stringOf(key) || !def || def->type != kQRdrList) {
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "weapon entry %d is not a name and a definition list; skipped",
                  static_cast<int>(k));
      continue;
    }
    gWep.types.emplace_back();
    QWepType* t = &gWep.types.back();
    setDefaults(t);
    t->name = t->displayName = key->value.s;
    // Counts the records made so far, so skipped entries leave no holes and the index matches
    // qWepTypeAt.
    t->index = static_cast<int32_t>(gWep.types.size() - 1);
    // Allocated with calloc because freeType releases it with free. The effects are set to -1 here
    // so that a type without an IMPACT list has none.
    t->impact = static_cast<QWepImpactItem*>(std::calloc(kQWepSurfaceKinds, sizeof(QWepImpactItem)));
    for (int i = 0; i < kQWepSurfaceKinds; ++i) t->impact[i].effect = -1;
    readType(def, t, reader);
    if (t->gravity != 0) {
      // Has to come first, as it uses the velocity from the file, which the next line replaces
      // with one derived from gravity and range.
      t->peakHeight = t->velocity * t->velocity / (2 * t->gravity);
      t->velocity = qwepRoot(2 * t->gravity * t->range);
    }
    if (t->flyout.model) {
      gwNodeSetActive(t->flyout.model, 1);
      if (!hasEffectModel(t->flyout.model)) t->flags |= kQWepOrientFlyout;
    }
    // Beams take no share of the pool. The running sum is held at one above the limit: it cannot
    // overflow, yet still shows below that the limit was passed.
    if (!(t->flags & kQWepBeam)) wanted = std::min(wanted + poolShare(*t), kQWepMaxPool + 1);
  }
  if (wanted > kQWepMaxPool) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "weapons want %d projectiles; the pool holds %d",
                static_cast<int>(wanted), kQWepMaxPool);
    wanted = kQWepMaxPool;
  }
  gWep.poolWanted = wanted;
  qWepSetProjectilePool(1);
  gWep.tick = gwObject3DNew();
  // Failure here is only reported; the types stay loaded and the function still returns 0.
  if (!gWep.tick) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Error allocating weapon_tick callback");
  } else {
    gwNodeSetName(gWep.tick, "weapon_tick");
    gwNodeSetActionPriority(gWep.tick, 3);
    gwNodeSetActionCallback(gWep.tick, weapon_tick);
  }
  return 0;
}

// Calls freeFn, when given, on each type while its strings and impact table are still intact. The
// fire-effect and impact-animation switches are left alone, so they carry over to the next load.
int qWepUnloadTypes(QWepTypeFree freeFn) {
  qwepDestroyPool();
  for (QWepType& t : gWep.types) {
    if (freeFn) freeFn(&t);
    freeType(&t);
  }
  gWep.types.clear();
  gWep.pool.clear();
  gWep.pool.shrink_to_fit();
  gWep.freeList = nullptr;
  gWep.poolWanted = 0;
  // Freed after the types are cleared, because their names point into this tree.
  gWep.tree = qRdrFree(gWep.tree);
  gWep.splashOn = 1;
  gWep.recording = 1;
  gWep.nextLock = nullptr;
  gWep.nextLockTarget = nullptr;
  gWep.splashCount = 0;
  gWep.hitCount = 0;
  for (QSound*& s : gWep.warnings) s = nullptr;
  // The scene may have removed the tick node already, so it is touched only if it still exists
  // under the expected name.
  if (qwepOwnNode(gWep.tick, "weapon_tick")) {
    gwNodeSetActionCallback(gWep.tick, nullptr);
    gwNodeDelete(gWep.tick);
  }
  gWep.tick = nullptr;
  gWep.parent = nullptr;
  gWep.world = nullptr;
  return 0;
}

// The match is case-sensitive, and with duplicate names the first one in the file is returned.
QWepType* qWepFindType(const char* name) {
  if (!name) return nullptr;
  for (QWepType& t : gWep.types)
    if (t.name && std::strcmp(t.name, name) == 0) return &t;
  return nullptr;
}

int qWepTypeCount() { return static_cast<int>(gWep.types.size()); }
// The pointer refers into the type table and is valid until the types are unloaded or loaded
// again.
QWepType* qWepTypeAt(int index) {
  return index >= 0 && index < qWepTypeCount() ? &gWep.types[static_cast<size_t>(index)] : nullptr;
}

int qWepTypeSetImpactCallback(QWepType* type, QWepImpactCallback fn) {
  if (!type) return -1;
  type->impactCallback = fn;
  return 0;
}

// Consulted while a FIRE list is read, so it has to be set before loading; types already loaded
// keep what they have.
int qWepSetLoadFireEffects(int on) {
  gWep.loadFireEffects = on;
  return 0;
}

int qWepSetImpactAnimations(int on) {
  gWep.impactAnimations = on;
  return 0;
}

float qWepLargestCraterRadius() { return gWep.maxCraterRadius; }
// The index follows the key order used in loading: 0 lock-on, 1 no ammo, 2 trigger inactive, 3
// weapon inactive. A sound that was not named or not found gives null, as does an index out of
// range.
QSound* qWepWarningSound(int index) { return index >= 0 && index < 4 ? gWep.warnings[index] : nullptr; }
