// Firing and projectiles: the pool, launches, the per-frame flight with
// guidance, wobble, terrain following and mines, hit tests and retirement.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gmod.h"
#include "qeff.h"
#include "qsnd.h"
#include "qutl_clock.h"
#include "qutl_misc.h"
#include "qvid.h"
#include "qwep_internal.h"

namespace {

constexpr float kMineSpin = 3.4906585f;
constexpr float kHalfPi = 1.5707963f;

uint32_t frameNow() { return static_cast<uint32_t>(qVidFrameCount); }

float randomUnit() { return static_cast<float>(qUtlRand()) / static_cast<float>(kQUtlRandMax); }

float length(const QVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float dot(const QVec3& a, const QVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
QVec3 scaled(const QVec3& v, float s) { return QVec3{v.x * s, v.y * s, v.z * s}; }
QVec3 plus(const QVec3& a, const QVec3& b) { return QVec3{a.x + b.x, a.y + b.y, a.z + b.z}; }

void place(gwNode* node, const QVec3& p) { gwObject3DTranslate(node, p.x, p.y, p.z); }

// The loop ends only when no parent is left, so a refused removal falls back to a plain unlink
// instead of being tried forever.
void detachFromParents(gwNode* node) {
  while (node->parentCount > 0) {
    if (gwNodeRemoveChild(node->parents[node->parentCount - 1], node) != 0) {
      gwNodeUnlinkChild(node->parents[node->parentCount - 1], node);
    }
  }
}

void removeChildren(gwNode* node) {
  while (node->childCount > 0) {
    gwNode* c = node->children[node->childCount - 1];
    if (gwNodeRemoveChild(node, c) != 0) gwNodeUnlinkChild(node, c);
  }
}

void resetAnims(QWepProjectile* p) {
  if (p->trail) qEffAnimReset(p->trail, nullptr, 1);
  if (p->attached) qEffAnimReset(p->attached, nullptr, 1);
  p->trail = p->attached = nullptr;
}

// Called with the projectile as user data, so that qWepReleaseProjectile doesn't reset an
// animation that has already gone.
void clearModelAnim(QAnimDef*, void* user, int32_t) { static_cast<QWepProjectile*>(user)->modelAnim = nullptr; }

// Grows the table on demand. The growth can move the inner lists, so a returned reference must not
// be kept across a call for another type.
std::vector<gwNode*>& sparesOf(QWepType* type) {
  auto& all = gWep.spareModels;
  if (all.size() <= static_cast<size_t>(type->index)) all.resize(static_cast<size_t>(type->index) + 1);
  return all[static_cast<size_t>(type->index)];
}

void setQueryIdSet(const QWepProjectile* p) {
  // A count of 4 is the mark qWepLaunch writes when no id set was given; such a shot uses the set
  // that was active when the tick began.
  gModActiveIdSet = p->idSet.count == 4 ? gWep.tickIdSet : p->idSet;
}

// Nearest of the hits of a nearest-segment query that is not on water; the
// water item plays where the path crosses water.
bool nearestDry(gwDIResult* r, gwDIHit* out) {
  const int n = std::min<int>(r->secondCount, kGwDIMaxHits);
  // When each hit is on water, best stays -1 and out is left untouched.
  int best = -1;
  for (int i = 0; i < n; ++i) {
    if (qwepSurfaceKind(&r->hits[i]) == kQWepSurfaceWater) continue;
    if (best < 0 || r->hits[i].distance < r->hits[best].distance) best = i;
  }
  if (best < 0) return false;
  *out = r->hits[best];
  return true;
}

void playWater(QWepType* type, const gwDIHit& hit) {
  if (!type || !gWep.impactAnimations) return;
  if (QAnimDef* a = type->impact[kQWepSurfaceWater].anims[0]) {
    const float zero[3] = {0, 0, 0};
    qEffAnimStart(a, nullptr, &hit.point.x, zero, nullptr);
  }
}

// Returns the pitch and writes the heading. The direction must have unit length, as the pitch is
// the arcsine of its y. The direction (0, 0, -1) gives zero for both, so an unrotated node faces
// down -z.
float angleOf(const QVec3& d, float* heading) {
  *heading = std::atan2(-d.x, -d.z);
  return static_cast<float>(qMathAsin(d.y));
}

void startMuzzle(QWepType* type, const QVec3* at, const QVec3* dir, QAnimDef** slots) {
  QWepImpactItem& f = type->fire;
  // A particle effect replaces the animations altogether. Otherwise a muzzleChoice of -1 starts
  // nothing, 1 starts the first animation and 0 starts both.
  if (f.effect >= 0) {
    qEffSpawn(f.effect, at);
  } else if (f.muzzleChoice != -1) {
    const int count = f.muzzleChoice == 1 ? 1 : 2;
    for (int i = 0; i < count; ++i) {
      if (!f.anims[i]) continue;
      QAnimDef* inst = nullptr;
      if ((f.flags & 2) && f.muzzleNode) {
        inst = qEffAnimStartAttached(f.anims[i], nullptr, f.muzzleNode, &f.muzzleOffset, nullptr);
      } else {
        float rot[3];
        rot[0] = angleOf(*dir, &rot[1]);
        // The roll is random over half a turn from -kHalfPi; the upper end is folded back to the
        // lower one.
        rot[2] = (f.flags & 1) ? -kHalfPi + randomUnit() * 3.1415927f : 0.0f;
        if (rot[2] >= kHalfPi) rot[2] = -kHalfPi;
        inst = qEffAnimStart(f.anims[i], nullptr, &at->x, rot, nullptr);
      }
      if (slots) slots[i] = inst;
    }
  }
  // The muzzle node applies to one shot. It is cleared even when the shot didn't use it, so it
  // can't leak into the next.
  f.muzzleNode = nullptr;
  f.muzzleOffset = QVec3{0, 0, 0};
}

// ---- hit test --------------------------------------------------------------------------

bool hitTest(QWepType* type, QWepProjectile* p, gwDIHit* out) {
  gModSetWriteTextureType(type->impactType);
  gwNode* world = gWep.world;
  if (!world) return false;
  gwDIResult r;
  // Shots that can turn, fall or change speed test the stretch of this tick against the world. The
  // others use the hits stored by precomputePath, plus a query for nodes that moved after the
  // launch.
  if (!p->precomputed) {
    gwDISetExcludeFlags(static_cast<int>(kGwNodeNoTargeting));
    if (gwDIQuerySegmentNearest(world, &p->position, &p->nextPosition, &r) != 0) return false;
    return qwepWaterRule(type, &r, r.count, out);
  }
  bool found = false;
  // Stored hit distances are squared, so the travelled distance is squared too. After 12 units the
  // limit is 144: a hit at 10 units, stored as 100, is due, and one at 15, stored as 225, waits.
  const float travelledSq = p->distance * p->distance;
  while (p->pathNext < p->path.count) {
    gwDIHit& h = p->path.hits[p->pathNext];
    // The node has moved since the path was computed, so its stored hit is stale. The
    // changed-since query below finds it where it is now.
    if (h.node && h.node->moveStamp > p->launchFrame) {
      ++p->pathNext;
      continue;
    }
    // The hits are sorted by distance, so nothing behind this one is due either. pathNext stays
    // here for the next tick.
    if (h.distance > travelledSq) break;
    ++p->pathNext;
    if (qwepSurfaceKind(&h) == kQWepSurfaceWater && !(type->flags & kQWepDetonateOnWater)) {
      playWater(type, h);
      continue;
    }
    *out = h;
    found = true;
    break;
  }
  gwDISetExcludeFlags(static_cast<int>(kGwNodeNoTargeting));
  gwDISetChangedSince(1, static_cast<int>(p->launchFrame));
  gwDIHit moved;
  const bool movedHit = gwDIQuerySegmentNearest(world, &p->position, &p->nextPosition, &r) == 0 &&
                        qwepWaterRule(type, &r, r.count, &moved);
  // The filter is global to the query module and must be switched off again, or later queries
  // would miss nodes that haven't moved.
  gwDISetChangedSince(0, 0);
  // Both the stored and the moved hit can be valid; the one nearer to the start of this step wins.
  if (movedHit && (!found || qVecDistSq(&moved.point, &p->position) < qVecDistSq(&out->point, &p->position))) {
    *out = moved;
    found = true;
  }
  return found;
}

void precomputePath(QWepType* type, QWepProjectile* p, const QVec3* from) {
  p->path.count = 0;
  p->pathNext = 0;
  p->precomputed = 1;
  if (!gWep.world) return;
  const QVec3 to = plus(*from, scaled(p->direction, type->range));
  // The shot starts inside or next to its owner, so both the owner and the shot's own node are
  // hidden until this function returns.
  QWepHidden hidden;
  hidden.hide(p->owner);
  hidden.hide(p->node);
  gwDISetSkipFutureNodes(1);
  gwDISetExcludeFlags(static_cast<int>(kGwNodeNoTargeting));
  gwDIQuerySegment(gWep.world, from->x, from->y, from->z, to.x, to.y, to.z, &p->path);
  gwDISetSkipFutureNodes(0);
  // The query's distances are replaced by squared distances from the launch point, which is the
  // measure that hitTest compares and the sort needs.
  for (int i = 0; i < p->path.count; ++i) p->path.hits[i].distance = qVecDistSq(&p->path.hits[i].point, from);
  std::sort(p->path.hits, p->path.hits + p->path.count,
            [](const gwDIHit& a, const gwDIHit& b) { return a.distance < b.distance; });
}

// ---- flight ------------------------------------------------------------------------------

void guide(QWepType* type, QWepProjectile* p, float dt) {
  QVec3 desired;
  qVecDirection(&p->position, p->targetPosition, &desired);
  // Between leadStart and leadFull the aim swings from the target's position to the intercept
  // point. With leadStart 1 and leadFactor 0.5, the weight is 0.5 at a time of 2. Without an
  // intercept solution the direct aim stays.
  if ((type->flags & kQWepLockOnLead) && p->timeAlive >= type->leadStart && p->targetVelocity) {
    QVec3 lead;
    if (qVecInterceptDir(&p->position, p->speed, p->targetPosition, p->targetVelocity, &lead)) {
      if (p->timeAlive >= type->leadFull)
        desired = lead;
      else
        qVecSlerpDir(&desired, &lead, (p->timeAlive - type->leadStart) * type->leadFactor, &desired);
    }
  }
  // No turning happens before turnSuspendTime; then the turn rate ramps up over lockOnTime. With
  // 0.5 and 2, a flightTime of 1.5 gives half the rate. flightTime stops growing soon after
  // lockOnTime, which holds the factor too.
  float factor = 0;
  if (p->flightTime >= type->turnSuspendTime) {
    factor = type->turnSuspendTime > 0 && type->lockOnTime > 0
                 ? (p->flightTime - type->turnSuspendTime) / type->lockOnTime
                 : 1.0f;
  }
  const float maxTurn = factor * p->turnScale * type->turnRate * dt;
  if ((type->flags & kQWepTetherGuided) || p->follow) {
    gwDIResult g;
    gwDIQueryGroundBelow(gWep.world, &p->position, &g);
    if (g.count > 0) {
      // The clearance is stored on the type, not on the projectile. It is valid for this shot
      // because integrate reads it right after guide, before another shot of the type is handled.
      type->terrainClearance = p->position.y - g.hits[0].point.y;
      if ((type->flags & kQWepTetherGuided) && type->terrainClearance > gWep.followCeiling - 5.0f) {
        if (desired.y > 0) desired.y = 0;
      } else if (type->terrainClearance < 10.0f) {
        QWepHidden hidden;
        if (type->flags & kQWepFlyoutHealth) hidden.hide(p->node);
        gwDIResult r;
        // Close to the ground, the shot pulls up when the nearest thing on the line to the target
        // has no record, meaning that terrain or scenery blocks the way.
        if (gwDIQuerySegmentNearest(gWep.world, &p->position, p->targetPosition, &r) == 0 &&
            !qwepRecordOf(r.hits[r.count].node)) {
          desired.y += p->turnScale * type->pitchRate * 0.6366199f;
          qVecNormalize(&desired);
        }
      }
    } else {
      // Without ground below, the range counts as used up, so integrate retires the shot in this
      // same tick.
      p->distance = type->range;
    }
  }
  // The clamp keeps acos within its domain and treats a target behind the shot as 90 degrees off.
  float c = std::clamp(dot(p->direction, desired), 0.0f, 1.0f);
  float angle = std::acos(c);
  if (angle <= maxTurn) {
    p->direction = desired;
  } else {
    // Turns by a share of the arc: with maxTurn 0.05 and an angle of 0.2, the share is 0.25. The
    // angle is above maxTurn here, so it can't be zero.
    qVecSlerpDir(&p->direction, &desired, maxTurn / angle, &p->direction);
    qVecNormalize(&p->direction);
    angle = maxTurn;
  }
  // Turning costs speed. Straight flight keeps all of it, and a turn of 90 degrees in one tick
  // would leave 80%.
  p->speed *= 0.8f + 0.2f * std::cos(angle);
  if (p->flightTime > type->lockOnTime) {
    p->velocity = scaled(p->direction, p->speed);
  } else {
    p->flightTime += dt;
    // The launcher's velocity fades out over lockOnTime. With 2 and a flightTime of 0.5, three
    // quarters of it are still added.
    const float h = type->lockOnTime > 0 ? (type->lockOnTime - p->flightTime) / type->lockOnTime : 0.0f;
    p->velocity = plus(scaled(p->baseVelocity, h), scaled(p->direction, p->speed));
  }
  qwepOrient(p->node, &p->direction);
}

// One step of non-instant flight; false when the projectile was spent.
bool integrate(QWepType* type, QWepProjectile* p, float dt, QVec3* step) {
  // Advances speed and velocity, then wobble, ceiling and range. In the launch frame the step is
  // scaled to almost nothing, so the shot stays at the firing point. Ending here sets state to 0,
  // and retirePass unlinks the shot later.
  const bool mine = type->flags & kQWepMine;
  const bool guided = (type->flags & kQWepLockOn) && p->target;
  if (type->gravity != 0) p->velocity.y -= type->gravity * dt;
  if (!mine && p->speed < p->maxSpeed) {
    p->speed = std::min(p->maxSpeed, p->speed + type->acceleration * dt);
    if (!guided || (type->flags & kQWepTetherGuided)) {
      const QVec3 base = type->gravity != 0 ? p->velocity : p->baseVelocity;
      p->velocity = plus(base, scaled(p->direction, p->speed));
    }
  }
  *step = scaled(p->velocity, frameNow() == p->launchFrame ? 0.000001f : dt);
  if (type->flags & kQWepRandomDeviation) {
    // The limit is a squared distance: twice the detonation distance, but at least 20 units, which
    // is 400. Inside it a guided shot flies without wobble, so the wobble can't carry it past the
    // target.
    const float near = std::max(4.0f * type->detonationDistanceSq, 400.0f);
    const bool close = guided && qVecDistSq(&p->position, p->targetPosition) <= near;
    if (!close) {
      QVec3 r{(randomUnit() * 2 - 1) * 5 * dt, (randomUnit() * 2 - 1) * 5 * dt, (randomUnit() * 2 - 1) * 5 * dt};
      // A random push against the current drift is flipped, so the pushes build a smooth sway
      // instead of cancelling out.
      if (dot(r, p->wobbleVelocity) < 0) r = scaled(r, -1);
      p->wobbleVelocity = plus(p->wobbleVelocity, r);
      const float limits[3] = {1.0f, 0.75f, 1.0f};
      float* wv = &p->wobbleVelocity.x;
      const float* wd = &p->wobble.x;
      for (int i = 0; i < 3; ++i) {
        // Beyond its limit an axis is pushed back, which turns the sway around without a hard
        // stop.
        if (wd[i] > limits[i]) wv[i] -= 10 * dt;
        if (wd[i] < -limits[i]) wv[i] += 10 * dt;
      }
      p->wobble = plus(p->wobble, scaled(p->wobbleVelocity, dt));
      *step = plus(*step, scaled(p->wobbleVelocity, dt));
    }
  }
  if ((type->flags & kQWepTetherGuided) && step->y + type->terrainClearance > gWep.followCeiling)
    step->y = gWep.followCeiling - type->terrainClearance;
  // A mine counts half of each step toward its range.
  p->distance += mine ? length(*step) * 0.5f : length(*step);
  if (p->distance >= type->range) {
    // At the end of its range a lock-on shot explodes unless kQWepExpires is set. Other shots
    // vanish quietly unless kQWepDetonateAtRange asks for a detonation.
    const bool quiet = !(type->flags & kQWepLockOn) || (type->flags & kQWepExpires);
    if (!quiet || (type->flags & kQWepDetonateAtRange)) qWepDetonateProjectile(type, p);
    p->state = 0;
    return false;
  }
  if (guided && type->detonationDistanceSq != 0 &&
      qVecDistSq(&p->position, p->targetPosition) <= type->detonationDistanceSq) {
    qWepDetonateProjectile(type, p);
    p->state = 0;
    return false;
  }
  return true;
}

void mineBounce(QWepType* type, QWepProjectile* p, gwDIHit* hit) {
  if (qwepRecordOf(hit->node) && !(type->flags & kQWepRemoteDetonate)) {
    p->state = 0;
    qWepImpact(type, hit, p, nullptr);
    return;
  }
  // A slow mine comes to rest. With speed 0, flight hands it to mineRest on later ticks, and the
  // scale of 5 is the size that retirePass grows it to.
  if (p->speed <= 0.2f) {
    p->speed = 0;
    p->state = 2;
    p->distance = type->range;
    p->position = p->nextPosition = hit->point;
    gwObject3DScale(p->node, 5, 5, 5);
    return;
  }
  // Each bounce keeps a quarter of the speed. From 16 it goes to 4, 1, 0.25 and 0.0625, so the
  // fifth contact brings the mine to rest. The sound's volume uses the speed before the cut: full
  // at maxSpeed, 0.625 at a quarter of it.
  const float before = p->speed;
  p->speed *= 0.25f;
  p->velocity = scaled(p->direction, p->speed);
  const QWepImpactItem& item = type->impact[qwepSurfaceKind(hit)];
  const float volume = (p->maxSpeed > 0 ? before / p->maxSpeed + 1 : 1) * 0.5f;
  qwepPlayRandom(item.bounceSounds, item.bounceCount, &hit->point, volume);
  // Just above the surface, so that the next step meets it again.
  p->nextPosition = plus(hit->point, scaled(hit->normal, 0.01f));
}

void mineRest(QWepType* type, QWepProjectile* p, float dt) {
  gwDIResult r;
  // A resting mine watches its splash area and goes off when the query finds something. Types with
  // kQWepRemoteDetonate just keep spinning.
  if (!(type->flags & kQWepRemoteDetonate) && qWepSplashQuery(type, p, 0, &r)) {
    qWepSplashDamage(type, p, &r, nullptr);
    p->state = 0;
    // The splash damage was dealt just above, so it is switched off while the detonation runs and
    // switched on again at once.
    gWep.splashOn = 0;
    qWepDetonateProjectile(type, p);
    gWep.splashOn = 1;
    return;
  }
  gwObject3DAddRotate(p->node, 0, kMineSpin * dt, 0);
}

void flight(QWepType* type, float dt) {
  // A spent shot only gets state 0 here. Unlinking is left to retirePass, so the list isn't cut by
  // this loop while it is being walked.
  for (auto* p = static_cast<QWepProjectile*>(type->live); p; p = p->link) {
    if (p->state == 0) continue;
    p->state = 1;
    if (p->callback) p->callback(p);
    setQueryIdSet(p);
    QVec3 step{0, 0, 0};
    // Exactly 0 means shot down; shots that can't be damaged carry -1 and never match.
    if (p->health == 0) {
      if (type->destroyAnim) {
        const float zero[3] = {0, 0, 0};
        qEffAnimStart(type->destroyAnim, nullptr, &p->position.x, zero, nullptr);
      } else {
        qWepDetonateProjectile(type, p);
      }
      p->state = 0;
      continue;
    }
    if (p->speed != 0) {
      if ((type->flags & kQWepLockOn) && p->target) guide(type, p, dt);
      if (type->flags & kQWepInstant) {
        // An instant shot covers its whole range in one step and is retired after this single hit
        // test.
        step = scaled(p->direction, type->range);
      } else if (!integrate(type, p, dt, &step)) {
        continue;
      }
    } else if (type->flags & kQWepMine) {
      mineRest(type, p, dt);
      continue;
    }
    if (p->state == 1) {
      p->nextPosition = plus(p->position, step);
      gwDIHit hit;
      bool found;
      {
        QWepHidden hidden;
        // The owner can't be hit by its own shot, except with kQWepHitOwner once the shot is older
        // than 0.5. The block ends before the hit is handled, so the hidden nodes are active again
        // by the time the impact code runs.
        if (!((type->flags & kQWepHitOwner) && p->timeAlive > 0.5f)) hidden.hide(p->owner);
        if (type->flags & kQWepFlyoutHealth) hidden.hide(p->node);
        found = hitTest(type, p, &hit);
      }
      if (found) {
        if (type->flags & kQWepMine)
          mineBounce(type, p, &hit);
        else
          qwepProjectileHit(type, p, &hit);
      }
    }
    if (type->flags & kQWepInstant) p->state = 0;
  }
}

void retireOne(QWepType* type, QWepProjectile* p) {
  // qWepReleaseProjectile refuses a projectile that still has speed, so this must come first.
  p->speed = 0;
  resetAnims(p);
  if (gWep.parent) gwNodeRemoveChild(gWep.parent, p->node);
  // Tether-guided shots go back to the pool like any other.
  p->owner = nullptr;
  qWepReleaseProjectile(type, p);
}

void retirePass(QWepType* type, float dt) {
  const uint32_t now = frameNow();
  // Holds the address of the link that leads to the current shot, so that the head and the later
  // entries are unlinked in the same way.
  QWepProjectile** at = reinterpret_cast<QWepProjectile**>(&type->live);
  while (*at) {
    QWepProjectile* p = *at;
    if (p->state == 0) {
      // A spent shot stays for one more frame. Spent in frame 100, it is stamped 101 and goes when
      // frame 101 finds the stamp equal to now. A shot spent in its launch frame already carries
      // that stamp and goes at once.
      if (p->frameStamp != now) {
        p->frameStamp = now + 1;
        at = &p->link;
        continue;
      }
      *at = p->link;
      p->link = nullptr;
      retireOne(type, p);
      continue;
    }
    if (type->flags & kQWepMine) {
      if (p->timeAlive > 0) gwObject3DAddRotate(p->node, 0, kMineSpin * dt, 0);
      if (p->timeAlive < 1.0f) {
        // A mine grows from scale 1 to 5 during its first second; at 0.5 it is at 3.
        const float s = 1 + 4 * p->timeAlive;
        gwObject3DScale(p->node, s, s, s);
      }
    } else if (type->gravity != 0 && !(type->flags & kQWepFixedRotate)) {
      // Falling shots point along their velocity. At zero velocity there is no direction, so the
      // old orientation stays.
      QVec3 d = p->velocity;
      if (qVecNormalize(&d) > 0) qwepOrient(p->node, &d);
    }
    p->timeAlive += dt;
    // The node is placed before position moves on, so it shows where this tick's step began.
    place(p->node, p->position);
    p->position = p->nextPosition;
    at = &p->link;
  }
}

}  // namespace

// ---- shared helpers -----------------------------------------------------------------------

int qwepSurfaceKind(const gwDIHit* hit) {
  if (!hit || !hit->material) return 0;
  const int32_t k = hit->material->surfaceType;
  // A surface type out of range counts as kind 0, so the result can index the type's impact items
  // without a further check.
  return k >= 0 && k < kQWepSurfaceKinds ? k : 0;
}

void QWepHidden::hide(gwNode* node) {
  if (!node) return;
  for (int i = 0; i < 2; ++i) {
    // Hiding a node twice would save its already cleared flag and leave it inactive for good, so a
    // repeat is ignored. There are two slots; a third node stays visible.
    if (nodes[i] == node) return;
    if (!nodes[i]) {
      nodes[i] = node;
      was[i] = node->flags & kGwNodeActive;
      node->flags &= ~kGwNodeActive;
      return;
    }
  }
}

QWepHidden::~QWepHidden() {
  // Only the saved active bit is put back, so a node that was inactive before stays inactive.
  for (int i = 1; i >= 0; --i)
    if (nodes[i]) nodes[i]->flags |= was[i];
}

bool qwepWaterRule(QWepType* type, gwDIResult* r, int nearest, gwDIHit* out) {
  // After a nearest-segment query, count is the index of the nearest hit and secondCount the
  // number of hits stored. If the nearest is water and the type doesn't detonate on it, the splash
  // plays and the nearest dry hit is taken instead.
  const int n = std::min<int>(r->secondCount, kGwDIMaxHits);
  if (nearest < 0 || nearest >= n) return false;
  gwDIHit& h = r->hits[nearest];
  if (type && !(type->flags & kQWepDetonateOnWater) && qwepSurfaceKind(&h) == kQWepSurfaceWater) {
    playWater(type, h);
    return nearestDry(r, out);
  }
  *out = h;
  return true;
}

bool qwepSegmentHit(QWepType* type, const QVec3* from, const QVec3* to, gwDIHit* out) {
  if (!gWep.world) return false;
  gModSetWriteTextureType(type->impactType);
  gwDISetExcludeFlags(static_cast<int>(kGwNodeNoTargeting));
  gwDIResult r;
  if (gwDIQuerySegmentNearest(gWep.world, from, to, &r) != 0) return false;
  return qwepWaterRule(type, &r, r.count, out);
}

void qwepPlayRandom(QSound* const* sounds, int32_t count, const QVec3* at, float volume) {
  if (count <= 0) return;
  // Scales the random number to an index. With three sounds, a draw from the middle of the range
  // picks index 1; the min guards the upper end.
  const int32_t i = std::min(count - 1, qUtlRand() * count / (kQUtlRandMax + 1));
  if (sounds[i]) qSndPlayAt(sounds[i], volume, &at->x, nullptr);
}

void qwepOrient(gwNode* node, const QVec3* d) {
  float heading = 0;
  const float pitch = angleOf(*d, &heading);
  gwObject3DRotate(node, pitch, heading, 0);
}

// ---- pool ----------------------------------------------------------------------------------

bool qwepOwnNode(gwNode* node, const char* prefix) {
  // The pool index is found from the address alone, so a node of a scene
  // that was freed since is never read.
  if (!node || gwNodeGetPoolIndex(node) < 0) return false;
  // The prefix guards against a slot in the node pool that now holds some other node.
  return !prefix || std::strncmp(node->name, prefix, std::strlen(prefix)) == 0;
}

int qWepSetProjectilePool(int create) {
  if (!create) {
    qwepDestroyPool();
    return 0;
  }
  if (gWep.poolCreated) return 0;
  // The free list and the live lists hold raw pointers into this vector, so it must not be resized
  // while the pool exists.
  gWep.pool.assign(static_cast<size_t>(gWep.poolWanted), QWepProjectile{});
  gWep.freeList = nullptr;
  // Going backwards puts entry 0 at the head of the free list, so the first shots use the lowest
  // entries.
  for (int i = static_cast<int>(gWep.pool.size()) - 1; i >= 0; --i) {
    QWepProjectile& p = gWep.pool[static_cast<size_t>(i)];
    p.node = gwObject3DNew();
    char name[kGwNameChars];
    std::snprintf(name, sizeof name, "Projectile_%d", i);
    gwNodeSetName(p.node, name);
    gwNodeSetIntersectSurface(p.node, 0);
    gwNodeSetAltitudeSurface(p.node, 0);
    gwNodeSetIntersectBBOX(p.node, 1);
    gwNodeSetActive(p.node, 1);
    p.health = -1;
    p.link = gWep.freeList;
    gWep.freeList = &p;
  }
  for (int i = 0; i < kQWepGlowLights; ++i) {
    gwNode* light = gwLightNew();
    gwNodeSetName(light, "Thermal glow");
    gwLightSetRanges(light, 0.1f, 0.2f);
    // glowAll keeps every light for the teardown, while glowFree holds those not lent out at the
    // moment.
    gWep.glowAll.push_back(light);
    gWep.glowFree.push_back(light);
  }
  gWep.poolCreated = 1;
  return 0;
}

void qwepDestroyPool() {
  if (!gWep.poolCreated) return;
  const bool sceneThere = qwepOwnNode(gWep.world, nullptr);
  // With the scene still there, shots and beams are retired in the normal way first. That moves
  // model copies back into the spare lists and lights back into glowFree, so the loops below find
  // them.
  if (sceneThere) {
    qWepClearAllProjectiles();
    for (QWepType& t : gWep.types) {
      if (!(t.flags & kQWepBeam)) continue;
      while (t.live) qWepBeamStop(static_cast<QWepLauncher*>(t.live));
    }
  }
  for (auto& spares : gWep.spareModels) {
    for (gwNode* n : spares) {
      if (!qwepOwnNode(n, nullptr)) continue;
      detachFromParents(n);
      gwNodeDeleteTree(n);
    }
    spares.clear();
  }
  for (QWepProjectile& p : gWep.pool) {
    if (qwepOwnNode(p.node, "Projectile_")) {
      detachFromParents(p.node);
      // The flyout model can be shared with the type, so it is detached before the node's tree is
      // deleted.
      removeChildren(p.node);
      gwNodeSetModel(p.node, nullptr);
      gwNodeDeleteTree(p.node);
    }
    p.node = nullptr;
  }
  for (gwNode* light : gWep.glowAll) {
    if (!qwepOwnNode(light, "Thermal glow")) continue;
    if (sceneThere) gwWorldRemoveLight(gWep.world, light);
    gwNodeDeleteTree(light);
  }
  // If the scene was already gone, the live lists were not emptied above and would still point at
  // old entries.
  for (QWepType& t : gWep.types) t.live = nullptr;
  gWep.glowAll.clear();
  gWep.glowFree.clear();
  gWep.freeList = nullptr;
  gWep.poolCreated = 0;
}

QWepProjectile* qWepAllocProjectile(QWepType* type) {
  // Returns null when the pool is used up. The projectile is on no list after this; qWepLaunch
  // puts it on the type's live list.
  QWepProjectile* p = gWep.freeList;
  if (!p || !type) return nullptr;
  gWep.freeList = p->link;
  p->link = nullptr;
  gwNode* model = type->flyout.model;
  if (model) {
    // An animated model needs a private copy, because each shot plays its own animation on it.
    // Copies are reused from the spare list. A model without animation is shared by the shots of
    // the type.
    if (type->flyout.modelAnim) {
      auto& spares = sparesOf(type);
      gwNode* copy = nullptr;
      if (!spares.empty()) {
        copy = spares.back();
        spares.pop_back();
      } else {
        copy = gwNodeCopyTree(model, 0, 0);
      }
      if (copy) gwNodeAddChild(p->node, copy);
      p->modelNode = copy;
    } else {
      gwNodeAddChild(p->node, model);
    }
  }
  p->state = 1;
  p->speed = 0;
  p->callback = nullptr;
  p->precomputed = 0;
  return p;
}

int qWepReleaseProjectile(QWepType* type, QWepProjectile* p) {
  // The caller must have set the speed to 0 and taken the shot off its live list, as link is
  // reused for the free list below.
  if (!type || !p || p->speed > 0) return 0;
  detachFromParents(p->node);
  if (p->modelNode) {
    if (p->modelAnim) qEffAnimReset(p->modelAnim, nullptr, 1);
    p->modelAnim = nullptr;
    gwNodeRemoveChild(p->node, p->modelNode);
    // The copy is kept for the next launch of this type, not deleted.
    sparesOf(type).push_back(p->modelNode);
    p->modelNode = nullptr;
  } else if (type->flyout.model) {
    gwNodeRemoveChild(p->node, type->flyout.model);
  }
  removeChildren(p->node);
  p->link = gWep.freeList;
  gWep.freeList = p;
  p->state = 0;
  p->owner = nullptr;
  p->target = nullptr;
  p->targetPosition = p->targetVelocity = nullptr;
  // The next user gets this node as it is, so the mine's scale and the shot's rotation must not
  // survive.
  gwObject3DScale(p->node, 1, 1, 1);
  gwObject3DRotate(p->node, 0, 0, 0);
  gwObject3DTranslate(p->node, 0, 0, 0);
  gwNodeSetModel(p->node, nullptr);
  if (p->node->spare) p->node->spare = nullptr;
  p->node->owner = nullptr;
  return 1;
}

int qWepRemoveProjectile(QWepType* type, QWepProjectile* p) {
  if (!type || !p) return 0;
  // This doesn't touch the type's live list; the caller unlinks the shot first, as
  // qWepClearTypeProjectiles does.
  resetAnims(p);
  if (gWep.parent) gwNodeRemoveChild(gWep.parent, p->node);
  p->speed = 0;
  return qWepReleaseProjectile(type, p);
}

int qWepClearTypeProjectiles(QWepType* type) {
  // The live list of a beam type holds launchers, which must not be read as projectiles.
  if (!type || (type->flags & kQWepBeam)) return 0;
  int n = 0;
  while (auto* p = static_cast<QWepProjectile*>(type->live)) {
    type->live = p->link;
    p->link = nullptr;
    qWepRemoveProjectile(type, p);
    ++n;
  }
  return n;
}

int qWepClearAllProjectiles() {
  for (QWepType& t : gWep.types) qWepClearTypeProjectiles(&t);
  gWep.splashCount = 0;
  return 0;
}

int qWepGetStats(int32_t* out) {
  if (!out) return -1;
  int32_t free = 0, live = 0;
  for (QWepProjectile* p = gWep.freeList; p; p = p->link) ++free;
  for (QWepType& t : gWep.types) {
    if (t.flags & kQWepBeam) continue;
    for (auto* p = static_cast<QWepProjectile*>(t.live); p; p = p->link) ++live;
  }
  // The caller provides room for four values: pool size, free, live and a constant 0. A projectile
  // allocated but not yet launched counts as neither free nor live.
  out[0] = static_cast<int32_t>(gWep.pool.size());
  out[1] = free;
  out[2] = live;
  out[3] = 0;
  return 0;
}

// ---- launching --------------------------------------------------------------------------------

QWepProjectile* qWepLaunch(QWepType* type, gwNode* owner, const QIdSet* idSet, const QVec3* firepoint,
                           const QVec3* direction, const QVec3* launcherVelocity, int32_t user,
                           QWepProjectile* projectile) {
  // A beam type's live list holds its launchers: a projectile there would be
  // read as one.
  if (!type || !firepoint || !direction || (type->flags & kQWepBeam)) return nullptr;
  // A projectile passed in must come from qWepAllocProjectile for this type and must not be in
  // flight, since it is linked into the live list here.
  QWepProjectile* p = projectile ? projectile : qWepAllocProjectile(type);
  if (!p) return nullptr;
  p->link = static_cast<QWepProjectile*>(type->live);
  type->live = p;
  if (gWep.parent) gwNodeAddChild(gWep.parent, p->node);
  p->launchPoint = p->position = p->nextPosition = *firepoint;
  p->direction = *direction;
  p->owner = owner;
  p->launchFrame = p->frameStamp = frameNow();
  if (type->flags & kQWepRandomDeviation) p->wobble = p->wobbleVelocity = QVec3{0, 0, 0};
  p->distance = p->timeAlive = 0;
  p->user = user;
  // The set is copied, so the caller's may go away after the call.
  if (idSet)
    p->idSet = *idSet;
  else
    p->idSet = QIdSet{4, {kQIdAny, kQIdAny, kQIdAny}};
  p->damageScale = gWep.nextDamageScale;
  p->turnScale = gWep.nextTurnScale;
  p->followFactor = gWep.nextFollowFactor;
  p->follow = gWep.nextFollow;
  // These settings hold for a single launch, so they return to neutral as soon as they are taken.
  gWep.nextDamageScale = gWep.nextTurnScale = gWep.nextFollowFactor = 1.0f;
  gWep.nextFollow = 0;
  const QVec3 lv = launcherVelocity ? *launcherVelocity : QVec3{0, 0, 0};
  const float lvLen = length(lv);
  p->maxSpeed = type->velocity;
  p->precomputed = 0;
  // Accelerating and instant shots start near the launcher's speed. The small addition keeps the
  // speed above zero, which flight would take for a shot at rest. The launcher's speed also raises
  // the limit: velocity 50 from a launcher moving at 10 allows 60.
  if (type->acceleration != 0 || (type->flags & kQWepInstant)) {
    p->speed = 0.0001f + lvLen;
    p->maxSpeed += lvLen;
    p->velocity = plus(lv, scaled(*direction, -lvLen));
  } else {
    p->speed = type->velocity;
    p->velocity = plus(lv, scaled(*direction, p->speed));
    // Only an unguided shot of constant speed without gravity flies a line that is known now, so
    // only its hits can be computed ahead.
    if (type->gravity == 0 && !(type->flags & kQWepLockOn)) precomputePath(type, p, firepoint);
  }
  QWepImpactItem& f = type->fire;
  // An index of -1 mutes the shot.
  if (f.chosenSound != -1 && f.chosenSound < f.soundCount && f.sounds[f.chosenSound])
    qSndPlayAt(f.sounds[f.chosenSound], 1.0f, &firepoint->x, nullptr);
  startMuzzle(type, firepoint, direction, nullptr);
  const bool animated = type->flyout.anims[0] || type->flyout.attached || type->flyout.modelAnim;
  if (!(type->flags & kQWepMine) &&
      (((type->flags & kQWepOrientFlyout) && type->flyout.model) || (animated && !type->flyout.model)))
    qwepOrient(p->node, direction);
  place(p->node, p->position);
  if (type->flyout.muzzleChoice != -1) {
    if (type->flyout.anims[0])
      p->trail = qEffAnimStartBetween(type->flyout.anims[0], nullptr, p->node, nullptr, p->node, nullptr);
    if (type->flyout.attached)
      p->attached = qEffAnimStartAttached(type->flyout.attached, nullptr, p->node, nullptr, nullptr);
    // The callback clears modelAnim on the projectile, so the pointer isn't used after the
    // animation has ended.
    if (type->flyout.modelAnim && p->modelNode) {
      p->modelAnim = qEffAnimStartOnNode(type->flyout.modelAnim, p->modelNode, nullptr);
      if (p->modelAnim) qEffAnimSetCallback(p->modelAnim, clearModelAnim, p);
    }
  }
  p->baseVelocity = QVec3{0, 0, 0};
  p->flightTime = 0;
  p->target = nullptr;
  p->targetPosition = p->targetVelocity = nullptr;
  if ((type->flags & kQWepLockOn) && gWep.nextLock) {
    p->baseVelocity = lv;
    if (*gWep.nextLock > 0 && gWep.nextLockTarget) {
      p->target = gWep.nextLockTarget->node;
      p->targetPosition = gWep.nextLockTarget->position;
      p->targetVelocity = gWep.nextLockTarget->velocity;
      // guide and integrate read targetPosition whenever target is set, so a target without a
      // position is dropped.
      if (!p->targetPosition) p->target = nullptr;
    }
    gWep.nextLock = nullptr;
    gWep.nextLockTarget = nullptr;
  }
  if (type->flags & kQWepFlyoutHealth) {
    // A shot with health must be hittable by others, and the node's owner pointer leads from a hit
    // back to its projectile.
    gwNodeSetIntersectSurface(p->node, 1);
    p->node->flags |= kQWepShootableNode;
    p->node->spare = reinterpret_cast<void*>(uintptr_t{1});
    p->node->owner = p;
    p->health = static_cast<float>(type->flyoutHealth);
  } else {
    gwNodeSetIntersectSurface(p->node, 0);
    p->node->flags &= ~kQWepShootableNode;
    p->health = -1;
  }
  // The choices for this shot are reset last, because the sound and animation code above reads
  // them.
  f.chosenSound = 0;
  f.muzzleChoice = 0;
  type->flyout.muzzleChoice = 0;
  return p;
}

float qWepAimPitchForTarget(QWepType* type, const QVec3* from, int, const QVec3* to, float* distance) {
  if (!type || !from || !to) return -1;
  // The distance is reported even when the result is -1, which means no arc applies.
  const float d = qwepRoot(qVecDistSq(from, to));
  if (distance) *distance = d;
  if (type->gravity == 0) return -1;
  const float rise = d > 0 ? (to->y - from->y) / d : 0;
  // The pitch grows with distance up to 0.24 at full range, plus the rise. With range 100, a
  // target 50 away and 5 higher gives 0.12 + 0.1 = 0.22. Farther away, a mine gets the full 0.24
  // and other types -1.
  if (d < type->range) return d / type->range * 0.24f + rise;
  return (type->flags & kQWepMine) ? rise + 0.24f : -1;
}

int qWepSetNextShotLock(const int32_t* lockCount, const QWepLockTarget* target) {
  // Only the pointers are stored. Both must stay valid until the next lock-on launch or beam
  // start, which reads the count and clears them.
  gWep.nextLock = lockCount;
  gWep.nextLockTarget = target;
  return 0;
}

int qWepClearProjectileTarget(gwNode* node) {
  if (!node) return 0;
  int n = 0;
  for (QWepType& t : gWep.types) {
    if (t.flags & kQWepBeam) continue;
    for (auto* p = static_cast<QWepProjectile*>(t.live); p; p = p->link) {
      if (p->target != node) continue;
      // Without a target the shot flies on unguided. Clearing the pointers keeps guide from
      // reading the data of a node that is about to go.
      p->target = nullptr;
      p->targetPosition = p->targetVelocity = nullptr;
      ++n;
    }
  }
  return n;
}

int qWepTypeSelectFireSound(QWepType* type, int32_t index) {
  // Negative values pass, so -1 can be chosen to mute the next shot.
  if (!type || index >= type->fire.soundCount) return 0;
  type->fire.chosenSound = index;
  return 1;
}

int qWepTypeSelectMuzzleAnim(QWepType* type, int32_t choice) {
  if (!type || choice > 1 || choice < -1) return 0;
  type->fire.muzzleChoice = choice;
  return 1;
}

int qWepTypeSetMuzzleNode(QWepType* type, gwNode* node) {
  if (!type) return 0;
  type->fire.muzzleNode = node;
  type->fire.muzzleOffset = QVec3{0, 0, 0};
  return 1;
}

int qWepTypeSetMuzzleNodeOffset(QWepType* type, gwNode* node, const QVec3* offset) {
  if (!type) return 0;
  type->fire.muzzleNode = node;
  type->fire.muzzleOffset = offset ? *offset : QVec3{0, 0, 0};
  return 1;
}

int qWepSetNextShotDamageScale(float scale) {
  gWep.nextDamageScale = scale;
  return 0;
}
int qWepSetNextShotRangeScale(float scale) {
  // Taken over by qWepBeamStart; qWepLaunch leaves it pending.
  gWep.nextRangeScale = scale;
  return 0;
}
int qWepSetNextShotTurnScale(float scale) {
  gWep.nextTurnScale = scale;
  return 0;
}
int qWepSetNextShotTerrainFollow(int on, float factor) {
  gWep.nextFollow = on;
  gWep.nextFollowFactor = factor;
  return 0;
}
int qWepSetNextShotShowImpact(int on) {
  gWep.nextShowImpact = on;
  return 0;
}

// Public so that beams can start the fire item's muzzle animations too.
void qwepStartMuzzle(QWepType* type, const QVec3* at, const QVec3* dir, QAnimDef** slots) {
  startMuzzle(type, at, dir, slots);
}

// ---- the tick ----------------------------------------------------------------------------------

void weapon_tick(gwNode*) {
  const float dt = qUtlFrameDelta();
  // Each shot and beam may change the active id set, so the incoming one is saved first, used as
  // the default, and restored at the end.
  gWep.tickIdSet = gModActiveIdSet;
  qwepDeliverSplashQueue();
  for (QWepType& t : gWep.types) {
    if (!t.name) continue;
    if (t.flags & kQWepBeam)
      qWepBeamUpdate(&t);
    else
      flight(&t, dt);
  }
  // Nodes are moved in a second pass, after the shots of every type have done their hit tests, so
  // the tests don't depend on the order of the types.
  for (QWepType& t : gWep.types)
    if (!(t.flags & kQWepBeam)) retirePass(&t, dt);
  gModActiveIdSet = gWep.tickIdSet;
}

gwNode* qWepTickNode() { return gWep.tick; }
