// Impacts, splash and detonation: direct hits, craters and quicksand, impact
// sounds, animations and effects, splash damage (partly deferred to the next
// tick) and remote detonation.
#include <algorithm>
#include <cmath>

#include "gmod.h"
#include "qdec.h"
#include "qeff.h"
#include "qutl_misc.h"
#include "qwep_internal.h"

namespace {

float randomFraction() { return static_cast<float>(qUtlRand()) / static_cast<float>(kQUtlRandMax); }

// Minimum plus a random part of the span; a span of 0 gives the minimum,
// which is the default when the file gave none.
template <typename Settings>
void randomise(const QWepType* type, Settings* s) {
  const QWepCraterRange& lo = type->craterMin;
  const QWepCraterRange& span = type->craterSpan;
  // The cast drops the fraction: a minimum of 8, a span of 5 and a random 0.5 give 8 + 2 = 10
  // points.
  s->points = lo.points + (span.points != 0 ? static_cast<int32_t>(randomFraction() * static_cast<float>(span.points)) : 0);
  s->radius = lo.radius + (span.radius > 0 ? randomFraction() * span.radius : 0.0f);
  s->depth = lo.depth + (span.depth > 0 ? randomFraction() * span.depth : 0.0f);
}

bool makeCrater(QWepType* type, const gwDIHit* hit) {
  if (!hit->node || !(hit->node->flags & kGwNodeCanModify)) return false;
  QDecCraterSettings s;
  qDecGetCraterDefaults(&s);
  randomise(type, &s);
  s.x = hit->point.x, s.y = hit->point.y, s.z = hit->point.z;
  if (hit->material) s.material = gModMaterialIndex(hit->material);
  return qDecCreateCrater(&s) == 0;
}

bool makeQuickSand(QWepType* type, const gwDIHit* hit) {
  if (!hit->node || !(hit->node->flags & kGwNodeCanModify) || qwepSurfaceKind(hit) != 0) return false;
  QDecQuickSandSettings s;
  qDecGetQuickSandDefaults(&s);
  randomise(type, &s);
  s.x = hit->point.x, s.y = hit->point.y, s.z = hit->point.z;
  return qDecCreateQuickSand(&s) == 0;
}

// Builds a projectile for a detonation that has no live one. Scales of 1 leave damage and splash
// radius as the type defines them. position must not be null.
QWepProjectile temporary(gwNode* owner, const QVec3* position) {
  QWepProjectile p{};
  p.owner = owner;
  p.position = p.nextPosition = p.launchPoint = *position;
  p.damageScale = p.turnScale = p.followFactor = 1.0f;
  p.health = -1;
  p.idSet = QIdSet{4, {kQIdAny, kQIdAny, kQIdAny}};
  return p;
}

void splashAfter(QWepType* type, QWepProjectile* p, const QVec3* moveTo, void* skip) {
  if (!gWep.splashOn || type->impactProximity <= 0) return;
  gwDIResult r;
  // The search runs around the projectile's current position. moveTo is applied only afterwards,
  // so it changes the origin reported with the damage but not which nodes are found.
  if (!qWepSplashQuery(type, p, 1, &r)) return;
  if (moveTo) p->position = *moveTo;
  qWepSplashDamage(type, p, &r, skip);
}

}  // namespace

void qwepProjectileHit(QWepType* type, QWepProjectile* p, gwDIHit* hit) {
  // Must run before the projectile is moved to the impact point below, or the first entry would
  // lose the position it came from.
  if (gWep.recording) {
    gWep.hitPosition[0] = p->position;
    gWep.hitPosition[1] = hit->point;
  }
  QAnimDef* override = nullptr;
  if ((type->flags & kQWepRangeMinimum) && p->distance < type->minRange) {
    // A factor of 0 makes a hit that is too close end the projectile without any impact or splash.
    if (type->minRangeFactor == 0) {
      p->health = 0;
      return;
    }
    override = type->impact[qwepSurfaceKind(hit)].minRangeAnim;
    if (!override) override = type->destroyAnim;
    // This weakens the direct hit and also shrinks the splash radius, since both are multiplied by
    // damageScale. Damage 40 with a factor of 0.25 gives 10.
    p->damageScale *= type->minRangeFactor;
  }
  p->state = 0;
  gWep.recording = 0;
  p->position = p->nextPosition = hit->point;
  if (p->node) gwObject3DTranslate(p->node, hit->point.x, hit->point.y, hit->point.z);
  // The impact passes hit to callbacks through a non-const pointer, so the struck node is
  // remembered here for the splash call.
  const gwDIHit struck = *hit;
  qWepImpact(type, hit, p, override);
  // Nodes sharing the struck node's record are skipped, so a direct hit is not followed by splash
  // damage to the same target. If that node has no record, nothing is skipped.
  splashAfter(type, p, nullptr, qwepRecordOf(struck.node));
  gWep.recording = 1;
}

int qWepImpact(QWepType* type, gwDIHit* hit, QWepProjectile* p, QAnimDef* override) {
  if (!type || !hit || !p) return 0;
  // The terrain features this impact cuts are asked who caused them.
  struct OwnerScope {
    gwNode* saved;
    // Saving the previous owner lets impacts nest: the destructor restores the outer one on every
    // return path.
    explicit OwnerScope(gwNode* owner) : saved(gWep.impactOwner) { gWep.impactOwner = owner; }
    ~OwnerScope() { gWep.impactOwner = saved; }
  } scope(p->owner);
  // Bit 1 suppresses the impact sound, bit 2 craters, quicksand and the effect, and bit 4 the
  // regular impact animation.
  const int bits = type->impactCallback ? type->impactCallback(type, hit, p) : 0;
  // Must come before the killHit test below, because the dispatch clears the kill report and the
  // callback fills it in again.
  const int result = qWepDispatchHit(type, p->owner, &p->position, hit, p->damageScale * type->damage, override);
  bool made = false;
  // A crater that was dug replaces the impact animations below, unless the type asks for them
  // always. The crater is cut in both cases.
  if ((type->flags & kQWepCrater) && !(bits & 2))
    made = makeCrater(type, hit) && !(type->flags & kQWepAnimationAlways);
  if (gWep.killHit && !(bits & 2)) {
    const gwDIHit kill = *gWep.killHit;
    // A quicksand weapon carries the crater flag too; a crater dug first
    // would leave no room for its quicksand at the same spot.
    if (type->flags & kQWepQuickSand) {
      makeQuickSand(type, &kill);
      // Leaves before sounds, animations and effects, whether or not the quicksand could be made.
      return result;
    }
    if (gWep.killed && (type->flags & kQWepCrater)) makeCrater(type, &kill);
  }
  const QWepImpactItem& item = type->impact[qwepSurfaceKind(hit)];
  if (!(bits & 1)) qwepPlayRandom(item.sounds, item.soundCount, &hit->point, 1.0f);
  if (!gWep.impactAnimations) return result;
  if (!made) {
    const float zero[3] = {0, 0, 0};
    // The override takes the place of the surface's own animation, so it plays only where the
    // surface has one. A nonzero callback result suppresses both.
    if (!(bits & 4) && result == 0 && item.anims[0])
      qEffAnimStart(override ? override : item.anims[0], nullptr, &hit->point.x, zero, nullptr);
    if (item.surfaceAnim) {
      const QVec3 up{0, 1, 0};
      QQuat q;
      // Tilts the animation from straight up to the surface normal; on level ground the rotation
      // is the identity.
      qQuatFromTo(&up, &hit->normal, &q);
      QVec3 angles;
      qQuatToEuler(&q, &angles);
      qEffAnimStart(item.surfaceAnim, nullptr, &hit->point.x, &angles.x, nullptr);
    }
  }
  if (!(bits & 2) && item.effect >= 0) qEffSpawn(item.effect, &hit->point);
  return result;
}

int qWepSplashQuery(QWepType* type, QWepProjectile* p, int ignoreOwner, gwDIResult* out) {
  if (!type || !p || !out || !gWep.world) return 0;
  out->count = 0;
  const float radius = type->impactProximity * p->damageScale;
  int found;
  {
    QWepHidden hidden;
    // Hides the projectile's own node so the query does not return it as a target. The inner block
    // ends hidden's lifetime right after the query.
    if (p->node && (p->node->flags & kGwNodeIntersectSurface)) hidden.hide(p->node);
    found = gwDIQueryNamedInRadius(gWep.world, &p->position, nullptr, radius, 1, 1, out) == 0;
  }
  // When the owner counts, finding nobody but the owner is treated as finding nothing. With
  // further hits the owner stays in the list.
  if (found && !ignoreOwner && out->count == 1 && p->owner && out->hits[0].node == p->owner) found = 0;
  return found ? 1 : 0;
}

int qWepSplashDamage(QWepType* type, QWepProjectile* p, gwDIResult* r, void* skip) {
  if (!type || !p || !r) return 0;
  int any = 0;
  const int n = std::min<int>(r->count, kGwDIMaxHits);
  for (int i = 0; i < n; ++i) {
    gwDIHit& h = r->hits[i];
    if (skip && qwepRecordOf(h.node) == skip) continue;
    float damage = type->damage;
    if (!(type->flags & kQWepMine)) {
      // Damage falls off linearly with this quotient. A distance value of 25 against 100 gives
      // 0.75, so damage 40 becomes 30; past the limit the factor is held at 0. Mines skip this and
      // deal full damage.
      const float factor = type->impactProximitySq > 0 ? 1.0f - h.distance / type->impactProximitySq : 0.0f;
      damage *= std::max(0.0f, factor);
    }
    damage *= p->damageScale;
    any = 1;
    // With the queue full, the hit is delivered at once instead of being dropped.
    if ((type->flags & kQWepCatchesFire) || gWep.splashCount >= kQWepSplashQueueMax) {
      qWepDispatchHit(type, p->owner, &p->position, &h, damage, nullptr);
      continue;
    }
    QWepSplashEntry& e = gWep.splash[gWep.splashCount++];
    e.type = type;
    e.shooter = p->owner;
    e.origin = p->position;
    // Stored by value, since the result list is a local of splashAfter and is gone when the queue
    // is delivered.
    e.hit = h;
    e.damage = damage;
  }
  return any;
}

void qwepDeliverSplashQueue() {
  while (gWep.splashCount > 0) {
    // Copied out and popped before the dispatch, because a callback may queue new splash into the
    // freed slot. Such entries are delivered in this same loop, newest first.
    QWepSplashEntry e = gWep.splash[--gWep.splashCount];
    qWepDispatchHit(e.type, e.shooter, &e.origin, &e.hit, e.damage, nullptr);
  }
}

int qWepSplashQueueCount() { return gWep.splashCount; }

int qWepDetonateProjectile(QWepType* type, QWepProjectile* p) {
  if (!type || !p) return 0;
  const QVec3 start{p->position.x, p->position.y + 1.0f, p->position.z};
  // The ground probe runs from one unit above to a tenth of the proximity below. At height 5 with
  // proximity 20 it spans 6 down to 3.
  const QVec3 end{p->position.x, p->position.y - 0.1f * type->impactProximity, p->position.z};
  int hitGround = 0;
  gwDIHit hit;
  if (qwepSegmentHit(type, &start, &end, &hit)) {
    qWepImpact(type, &hit, p, nullptr);
    hitGround = 1;
  }
  // Splash follows even when no ground was hit, and its damage is reported from the raised start
  // point.
  splashAfter(type, p, &start, nullptr);
  return hitGround;
}

int qWepImpactAtProjectile(QWepType* type, QWepProjectile* p) {
  if (!type || !p) return 0;
  // Stands in for a traced hit: the projectile strikes its own node at its own position, with the
  // normal pointing up.
  gwDIHit hit{};
  hit.normal = QVec3{0, 1, 0};
  hit.point = p->position;
  hit.node = p->node;
  hit.owner = p->node ? p->node->owner : nullptr;
  qWepImpact(type, &hit, p, nullptr);
  splashAfter(type, p, nullptr, nullptr);
  return 0;
}

int qWepDetonateAt(QWepType* type, const QVec3* position) {
  if (!type || !position) return 0;
  QWepProjectile p = temporary(nullptr, position);
  return qWepDetonateProjectile(type, &p);
}

int qWepRemoteDetonate(QWepType* type, const QVec3* position, gwNode* owner) {
  if (!type) return 0;
  if (position) {
    QWepProjectile p = temporary(owner, position);
    return qWepDetonateProjectile(type, &p);
  }
  int n = 0;
  // Points at the link that leads to the current projectile, so the first entry and later ones are
  // unlinked the same way.
  auto** at = reinterpret_cast<QWepProjectile**>(&type->live);
  while (*at) {
    QWepProjectile* p = *at;
    // Projectiles still moving are left alone. A null owner matches every projectile at rest.
    if (p->speed != 0 || (owner && p->owner != owner)) {
      at = &p->link;
      continue;
    }
    *at = p->link;
    p->link = nullptr;
    // Adds 1 only when ground was hit, so the result can be lower than the number of projectiles
    // removed.
    n += qWepDetonateProjectile(type, p);
    qWepRemoveProjectile(type, p);
  }
  return n;
}
