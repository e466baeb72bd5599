// Launchers and beams: a launcher binds a type to its owner's firing point;
// a beam on its type's active list lays out its segments every tick, reflects
// them off surfaces and damages what it touches.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gmod.h"
#include "qeff.h"
#include "qerr.h"
#include "qsnd.h"
#include "qutl_clock.h"
#include "qutl_misc.h"
#include "qwep_internal.h"

namespace {

// Launcher flag copied from gWep.nextShowImpact at each start; without it, a hit on a plain
// surface starts no animation.
constexpr uint32_t kShowImpact = 0x1;
// Set by qWepBeamDamage once a beam without kQWepTimedDamage has dealt its damage, and cleared by
// the next qWepBeamStart, so one firing deals damage once.
constexpr uint32_t kSingleHitDealt = 0x2;
constexpr float kPi = 3.1415927f;

float randomSigned() { return static_cast<float>(qUtlRand()) / static_cast<float>(kQUtlRandMax) * 2.0f - 1.0f; }

QVec3 along(const QVec3& a, const QVec3& d, float s) { return QVec3{a.x + d.x * s, a.y + d.y * s, a.z + d.z * s}; }

// The list head moves only when this launcher is the head. The links are cleared afterwards, so a
// loop that still needs the next launcher must have read it beforehand.
void unlinkLauncher(QWepLauncher* l) {
  QWepType* t = l->type;
  if (l->prev)
    l->prev->next = l->next;
  else if (t->live == l)
    t->live = l->next;
  if (l->next) l->next->prev = l->prev;
  l->next = l->prev = nullptr;
  l->active = 0;
}

// The geometry is stored even when the segment has no node. The length goes into the z scale after
// the node is turned along dir, so a length of 40 stretches the model 40 times along its own z
// axis.
void layoutSegment(QWepLauncher* l, int i, const QVec3& start, const QVec3& dir, float len) {
  QWepSegment& s = l->segments[i];
  s.start = start;
  s.direction = dir;
  s.length = len;
  if (!s.node) return;
  gwNodeSetActive(s.node, 1);
  gwObject3DTranslate(s.node, start.x, start.y, start.z);
  qwepOrient(s.node, &dir);
  gwObject3DScale(s.node, 1, 1, len);
}

void playImpactSound(QWepType* t, const gwDIHit& hit) {
  const QWepImpactItem& item = t->impact[qwepSurfaceKind(&hit)];
  qwepPlayRandom(item.sounds, item.soundCount, &hit.point, 1.0f);
}

// The owner is hidden for the first stretch alone, so a beam doesn't stop on the one who fires it,
// yet a reflected stretch can still hit the owner. QWepHidden shows the node again when this
// function returns.
bool queryFrom(QWepLauncher* l, const QVec3& start, const QVec3& end, bool first, gwDIHit* hit) {
  QWepHidden hidden;
  if (first) hidden.hide(l->owner);
  return qwepSegmentHit(l->type, &start, &end, hit);
}

void recordSegment(const QVec3& start, const QVec3& end) {
  if (!gWep.recording) return;
  gWep.hitPosition[0] = start;
  gWep.hitPosition[1] = end;
}

// qWepImpact expects a projectile, so a temporary one on the stack carries the launcher's owner,
// firing point and damage scale. It never enters the pool or a live list.
void designatorImpact(QWepLauncher* l, gwDIHit* hit) {
  QWepProjectile p{};
  p.owner = l->owner;
  p.position = p.nextPosition = p.launchPoint = *l->position;
  p.direction = *l->direction;
  p.damageScale = l->damageScale;
  p.turnScale = p.followFactor = 1.0f;
  p.health = -1;
  qWepImpact(l->type, hit, &p, nullptr);
}

void onTarget(QWepLauncher* l, gwDIHit* hit, const QVec3& start, float used, float dt) {
  QWepType* t = l->type;
  if (t->flags & kQWepDesignate) {
    // For a designator, detonationDistanceSq serves as the time the beam must stay on target. With
    // a threshold of 2 and a dt of 0.5, the fourth update reaches 2.0, triggers the impact and
    // starts the count again.
    l->timer += dt;
    if (l->timer >= t->detonationDistanceSq) {
      designatorImpact(l, hit);
      l->timer = 0;
      return;
    }
    // The target learns it is being designated.
    qWepDispatchHit(t, l->owner, &start, hit, 0.0f, nullptr);
    if (l->glow) {
      gwLightSetTranslate(l->glow, hit->point.x, hit->point.y, hit->point.z);
      gwNodeSetActive(l->glow, 1);
    }
    return;
  }
  // The length must be cut to the distance travelled before qWepBeamDamage runs, because the
  // falloff is computed from it. The next tick grows the beam again from this shorter length.
  l->length = used;
  const float damage = qWepBeamDamage(l);
  if (damage != 0) qWepDispatchHit(t, l->owner, &start, hit, damage, nullptr);
}

void onSurface(QWepLauncher* l, const gwDIHit& hit, float dt) {
  QWepType* t = l->type;
  if (t->flags & kQWepDesignate) {
    // Touching a plain surface drains the designation time at the rate it was gained, while
    // hitting nothing at all resets it in singleBeam. The voice follows the remaining fraction,
    // and the threshold is checked first to avoid dividing by zero.
    l->timer = std::max(0.0f, l->timer - dt);
    if (l->voice && t->detonationDistanceSq > 0) qSndSetFrequency(l->voice, l->timer / t->detonationDistanceSq);
  } else if (gWep.impactAnimations && (l->flags & kShowImpact)) {
    if (QAnimDef* a = t->impact[qwepSurfaceKind(&hit)].anims[0]) {
      const float zero[3] = {0, 0, 0};
      qEffAnimStart(a, nullptr, &hit.point.x, zero, nullptr);
    }
    l->timer += dt;
  }
}

void singleBeam(QWepLauncher* l, float dt) {
  QWepType* t = l->type;
  const float maxLen = t->range * l->rangeScale;
  // Each tick closes dt * velocity of the gap to the full length, and the last 0.1 is snapped.
  // With a full length of 100, velocity 10 and dt 0.05, a new beam reaches 50, then 75. The min
  // stops a long frame from overshooting.
  if (l->length < maxLen - 0.1f)
    l->length = std::min(maxLen, l->length + (maxLen - l->length) * dt * t->velocity);
  else
    l->length = maxLen;
  l->beamTime += dt;
  QVec3 start = *l->position;
  QVec3 dir = *l->direction;
  float used = 0;
  // A sine wave moves the opacity between pulseLow and pulseHigh. With 0.2 and 1.0 it starts at
  // 0.6, the middle, when beamTime is 0.
  const float opacity =
      t->pulseLow + (t->pulseHigh - t->pulseLow) * (std::sin(2 * kPi * t->pulseRate * l->beamTime) + 1) / 2;
  int seg = 0;
  // Each pass lays out one segment and goes on only after a reflection, with what is left of the
  // length. The capacity bounds the number of passes even between facing mirrors.
  while (seg < l->capacity) {
    const float remaining = l->length - used;
    const QVec3 end = along(start, dir, remaining);
    // The reflection below overwrites start and dir, so the values of this segment are kept for
    // layoutSegment.
    const QVec3 segStart = start, segDir = dir;
    gwDIHit hit;
    float segLen = remaining;
    bool reflected = false;
    if (queryFrom(l, start, end, seg == 0, &hit)) {
      segLen = std::sqrt(qVecDistSq(&start, &hit.point));
      used += segLen;
      playImpactSound(t, hit);
      // A node with a record counts as a target and ends the beam. Types with kQWepRemoteDetonate
      // treat even such nodes as surfaces, so they can bounce off them.
      if (qwepRecordOf(hit.node) && !(t->flags & kQWepRemoteDetonate)) {
        recordSegment(start, end);
        onTarget(l, &hit, start, used, dt);
      } else {
        if (t->flags & kQWepBounces) {
          qVecReflect(&hit.normal, &segDir, &dir);
          reflected = true;
          start = hit.point;
        }
        onSurface(l, hit, dt);
      }
    } else {
      if (t->flags & kQWepDesignate) {
        l->timer = 0;
        if (l->voice) qSndSetFrequency(l->voice, 0);
        if (l->glow) gwNodeSetActive(l->glow, 0);
      }
      used = l->length;
    }
    layoutSegment(l, seg, segStart, segDir, segLen);
    if (l->segments[seg].node) gwObject3DSetOpacity(l->segments[seg].node, opacity);
    ++seg;
    if (!reflected) break;
  }
  // Segments shown last tick but not reached in this one are hidden; those below seg were just
  // laid out.
  for (int i = seg; i < l->used; ++i)
    if (l->segments[i].node) gwNodeSetActive(l->segments[i].node, 0);
  l->used = seg;
}

// Runs one segment of a multi-target beam; false when it hit something.
bool multiSegment(QWepLauncher* l, int seg, const QVec3& from, const QVec3& to) {
  QVec3 dir;
  float len = qVecDirection(&from, &to, &dir);
  gwDIHit hit;
  bool hitSomething = false;
  // Passing true hides the owner for every segment here, unlike in singleBeam, since these
  // segments can start anywhere around the firing point.
  if (queryFrom(l, from, to, true, &hit)) {
    len = std::sqrt(qVecDistSq(&from, &hit.point));
    playImpactSound(l->type, hit);
    const float damage = qWepBeamDamage(l);
    if (damage != 0) qWepDispatchHit(l->type, l->owner, &from, &hit, damage, nullptr);
    hitSomething = true;
  }
  layoutSegment(l, seg, from, dir, len);
  return !hitSomething;
}

void multiBeam(QWepLauncher* l, float dt) {
  QWepType* t = l->type;
  l->beamTime += dt;
  const QVec3 start = *l->position;
  const QVec3 dir = *l->direction;
  int count = 0;
  const QVec3* targets[kQWepMaxBarrels];
  // Locks without a position are dropped, so targets is dense and count may be lower than
  // lockCount.
  for (int i = 0; i < std::min(l->lockCount, kQWepMaxBarrels); ++i)
    if (l->locks[i].position) targets[count++] = l->locks[i].position;
  int seg = 0;
  if (count == 0) {
    l->length = t->range * l->rangeScale;
    multiSegment(l, seg++, start, along(start, dir, l->length));
  } else if (count == 1 || l->capacity < 2) {
    const QVec3& target = *targets[0];
    // One target gets a beam bent at a jittered midpoint. At a distance of 40, half is 20 and the
    // midpoint shifts by up to 2 in x and z. The second half is skipped when the first one hits
    // something.
    const float half = std::sqrt(qVecDistSq(&start, &target)) / 2;
    QVec3 mid{(start.x + target.x) / 2, (start.y + target.y) / 2, (start.z + target.z) / 2};
    mid.x += randomSigned() * 0.1f * half;
    mid.z += randomSigned() * 0.1f * half;
    if (multiSegment(l, seg++, start, mid) && seg < l->capacity) multiSegment(l, seg++, mid, target);
  } else {
    count = std::min(count, 4);
    auto projection = [&](const QVec3* p) {
      return (p->x - start.x) * dir.x + (p->y - start.y) * dir.y + (p->z - start.z) * dir.z;
    };
    // At most four: an insertion sort by the projection along the beam.
    for (int i = 1; i < count; ++i)
      for (int j = i; j > 0 && projection(targets[j]) < projection(targets[j - 1]); --j)
        std::swap(targets[j], targets[j - 1]);
    const float last = projection(targets[count - 1]);
    QVec3 from = start;
    // Every target takes two segments, one to a bend and one to the target itself, so both must
    // fit. A capacity of 5 serves two targets.
    for (int i = 0; i < count && seg + 1 < l->capacity; ++i) {
      const float p = projection(targets[i]);
      // The bend lies on the beam's axis, at 0.4 of the target's projection, or level with it for
      // the last target. A projection of 50 puts it at 20, before a jitter of up to 5% of the
      // farthest projection.
      QVec3 point = along(start, dir, i == count - 1 ? p : 0.4f * p);
      point.x += randomSigned() * 0.05f * last;
      point.z += randomSigned() * 0.05f * last;
      // A hit on either segment ends the chain, so the targets sorted behind it get no segments
      // this tick.
      if (!multiSegment(l, seg++, from, point)) break;
      if (!multiSegment(l, seg++, point, *targets[i])) break;
      from = *targets[i];
    }
  }
  for (int i = seg; i < l->used; ++i)
    if (l->segments[i].node) gwNodeSetActive(l->segments[i].node, 0);
  l->used = seg;
}

}  // namespace

// Lends a light from the fixed set made with the pool. It returns null when all are lent out, so
// callers must manage without a glow.
gwNode* qwepTakeGlow(const float* color, float nearRange, float farRange) {
  if (gWep.glowFree.empty()) return nullptr;
  gwNode* light = gWep.glowFree.back();
  gWep.glowFree.pop_back();
  gwLightSetColor(light, color[0], color[1], color[2]);
  gwLightSetRanges(light, nearRange, farRange);
  if (gWep.world) gwWorldAddLight(gWep.world, light);
  return light;
}

void qwepReturnGlow(gwNode* light) {
  if (!light) return;
  if (gWep.world) gwWorldRemoveLight(gWep.world, light);
  gwLightSetRanges(light, 0.1f, 0.2f);
  gWep.glowFree.push_back(light);
}

// The position, direction and id set are kept as pointers and read again on later ticks, so the
// caller must keep them alive and may move the firing point through them. The result is released
// with qWepFreeLauncher.
QWepLauncher* qWepCreateLauncher(QWepType* type, gwNode* owner, const QIdSet* idSet, int, const QVec3* position,
                                 const QVec3* direction, int32_t barrels) {
  if (!type || !position || !direction) return nullptr;
  auto* l = static_cast<QWepLauncher*>(std::calloc(1, sizeof(QWepLauncher)));
  if (!l) return nullptr;
  l->type = type;
  l->owner = owner;
  l->idSet = idSet;
  l->position = position;
  l->direction = direction;
  l->damageScale = l->rangeScale = 1.0f;
  l->capacity = std::clamp(barrels, 1, kQWepMaxBarrels);
  // A designator keeps a single segment, so singleBeam stops at its first surface even for a type
  // that bounces.
  if (type->flags & kQWepDesignate) l->capacity = 1;
  for (int i = 0; i < l->capacity; ++i) {
    gwNode* n = gwObject3DNew();
    char name[kGwNameChars];
    std::snprintf(name, sizeof name, "BeamReflect_%d", i);
    gwNodeSetName(n, name);
    // Beam nodes must stay out of the segment queries, or a beam could hit its own segments.
    gwNodeSetIntersectSurface(n, 0);
    // The one flyout model of the type is a child of every segment node, not a copy.
    if (type->flyout.model) gwNodeAddChild(n, type->flyout.model);
    if (!(type->flags & kQWepMultiTarget)) gwObject3DSetOpacityIsSet(n, 1);
    if (gWep.parent) gwNodeAddChild(gWep.parent, n);
    gwNodeSetActive(n, 0);
    l->segments[i].node = n;
  }
  return l;
}

QWepLauncher* qWepFreeLauncher(QWepLauncher* l) {
  if (!l) return nullptr;
  // An active launcher is still linked in its type's live list. It must be stopped before the
  // memory goes, or the next update would walk into freed storage.
  if (l->active) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Releasing beam still on weapons list");
    qWepBeamStop(l);
  }
  for (QWepSegment& s : l->segments) {
    if (!s.node) continue;
    while (s.node->parentCount > 0) gwNodeRemoveChild(s.node->parents[s.node->parentCount - 1], s.node);
    while (s.node->childCount > 0) gwNodeRemoveChild(s.node, s.node->children[s.node->childCount - 1]);
    // The shared flyout model was detached just above, so deleting this tree leaves it to the type
    // and the other launchers.
    gwNodeDeleteTree(s.node);
    s.node = nullptr;
  }
  std::free(l);
  return nullptr;
}

int qWepBeamStart(QWepLauncher* l) {
  if (!l || l->active) return 0;
  QWepType* t = l->type;
  if (t->fire.soundCount > 0 && t->fire.sounds[0]) qSndPlayAt(t->fire.sounds[0], 1.0f, &l->position->x, nullptr);
  if (t->flyout.soundCount > 0 && t->flyout.sounds[0]) {
    l->voice = qSndPlayAt(t->flyout.sounds[0], 1.0f, &l->position->x, nullptr);
    if (l->voice && (t->flags & kQWepDesignate)) qSndSetFrequency(l->voice, 0);
  }
  // The animations go into the type's own muzzle slots, which is where qWepBeamStop looks for
  // them.
  qwepStartMuzzle(t, l->position, l->direction, t->fire.muzzle);
  l->length = l->timer = l->beamTime = 0;
  l->flags &= ~kSingleHitDealt;
  l->damageScale = gWep.nextDamageScale;
  l->rangeScale = gWep.nextRangeScale;
  l->flags = (l->flags & ~kShowImpact) | (gWep.nextShowImpact ? kShowImpact : 0);
  // The scales apply to one shot, so they go back to their defaults once taken over.
  gWep.nextDamageScale = gWep.nextRangeScale = 1.0f;
  gWep.nextShowImpact = 1;
  // The lock entries are copied here, but their position pointers still refer to the target's live
  // data. A type without kQWepLockOn leaves the pending lock for a later shot.
  if ((t->flags & kQWepLockOn) && gWep.nextLock) {
    l->lockCount = std::clamp(*gWep.nextLock, 0, kQWepMaxBarrels);
    for (int i = 0; i < l->lockCount; ++i)
      l->locks[i] = gWep.nextLockTarget ? gWep.nextLockTarget[i] : QWepLockTarget{};
    gWep.nextLock = nullptr;
    gWep.nextLockTarget = nullptr;
  }
  if (t->flags & kQWepDesignate) {
    l->glow = qwepTakeGlow(t->glowColor, t->glowNear, t->glowFar);
    if (l->glow) gwNodeSetActive(l->glow, 0);
  }
  l->prev = nullptr;
  l->next = static_cast<QWepLauncher*>(t->live);
  if (l->next) l->next->prev = l;
  t->live = l;
  l->active = 1;
  t->fire.chosenSound = 0;
  t->fire.muzzleChoice = 0;
  t->flyout.muzzleChoice = 0;
  return 0;
}

int qWepBeamStop(QWepLauncher* l) {
  if (!l || !l->active) return 0;
  QWepType* t = l->type;
  if (l->voice) qSndStop(l->voice);
  l->voice = nullptr;
  if (t->fire.soundCount > 0 && t->fire.sounds[0]) qSndPlayAt(t->fire.sounds[0], 1.0f, &l->position->x, nullptr);
  for (QAnimDef*& m : t->fire.muzzle) {
    if (m) qEffAnimStop(m);
    m = nullptr;
  }
  unlinkLauncher(l);
  qwepReturnGlow(l->glow);
  l->glow = nullptr;
  for (int i = 0; i < l->used; ++i)
    if (l->segments[i].node) gwNodeSetActive(l->segments[i].node, 0);
  l->used = 0;
  return 0;
}

void qWepBeamUpdate(QWepType* type) {
  const float dt = qUtlFrameDelta();
  for (auto* l = static_cast<QWepLauncher*>(type->live); l;) {
    // A hit may stop this launcher, and unlinkLauncher then clears its next pointer, so next is
    // read before the beam runs.
    QWepLauncher* next = l->next;
    gModActiveIdSet = l->idSet ? *l->idSet : gWep.tickIdSet;
    gWep.showImpact = (l->flags & kShowImpact) ? 1 : 0;
    if (type->flags & kQWepMultiTarget)
      multiBeam(l, dt);
    else
      singleBeam(l, dt);
    l = next;
  }
  gWep.showImpact = 1;
}

float qWepBeamDamage(QWepLauncher* l) {
  QWepType* t = l->type;
  // This call has a side effect: for a beam without timed damage, the first call marks the hit as
  // dealt and later calls return 0 until the beam is started again.
  if (!(t->flags & kQWepTimedDamage) && (l->flags & kSingleHitDealt)) return 0;
  float f = t->damage;
  if (t->damageAtMaxRange < 1.0f) {
    const float full = l->rangeScale * t->range;
    // Half a cosine wave falls from 1 at the muzzle to 0 at full range, with damageAtMaxRange as
    // the floor. With damage 20 and a floor of 0.25, half range gives 10 and full range 5.
    const float falloff = full > 0 ? (std::cos(kPi * l->length / full) + 1) / 2 : 1.0f;
    f = std::max(t->damageAtMaxRange, falloff) * t->damage;
  }
  if (t->flags & kQWepTimedDamage) return l->damageScale * f * qUtlFrameDelta();
  l->flags |= kSingleHitDealt;
  return f * l->damageScale;
}
