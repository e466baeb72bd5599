// Hit callbacks: one record shared by a node subtree through every node's
// hit-callback word, and the delivery of weapon hits and collisions to it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "gmod.h"
#include "qeff.h"
#include "qwep_internal.h"

namespace {

// The hit-callback word has three states: null, this mark, or the address of a record. No
// allocated record can sit at address 1, so one comparison tells them apart.
constexpr uintptr_t kProjectileMark = 1;

void* word(gwNode* node) { return node->spare; }

// A real record (neither null nor the projectile mark).
QWepHitCallbacks* recordWord(gwNode* node) {
  const uintptr_t w = reinterpret_cast<uintptr_t>(word(node));
  return w > kProjectileMark ? static_cast<QWepHitCallbacks*>(word(node)) : nullptr;
}

// Children first, then the node: every node of the subtree still holding
// from takes to.
void replaceWord(gwNode* node, void* from, void* to) {
  for (int i = 0; i < node->childCount; ++i)
    if (node->children[i]) replaceWord(node->children[i], from, to);
  // A node with a different word keeps it, although its children have already been visited. from
  // may be null, in which case the nodes without a record are the ones filled.
  if (node->spare == from) node->spare = to;
}

// Slot 0 stores the hit callback and any other slot the collide callback. Returns 1 once stored, 0
// for a null node, an occupied slot or a failed allocation.
int install(gwNode* node, int slot, void* user, void* fn) {
  if (!node) return 0;
  QWepHitCallbacks* r = recordWord(node);
  // A record inherited from a parent does not count here. The node then gets a record of its own,
  // so the callback never spreads to the parent's other branches.
  if (r && qWepHitRecordIsTop(node, r)) {
    // A filled slot is refused rather than overwritten. The other slot can still be filled, so hit
    // and collide callbacks set on the same node share one record.
    if (slot == 0 ? r->hit != nullptr : r->collide != nullptr) return 0;
  } else {
    r = static_cast<QWepHitCallbacks*>(std::calloc(1, sizeof(QWepHitCallbacks)));
    if (!r) return 0;
    gWep.records.push_back(r);
    // If a tree shares record A and the callback is set on a child, the nodes below that child
    // holding A move to the new record and the rest keep A. The old word is passed by value, so it
    // stays comparable through the whole recursion.
    replaceWord(node, node->spare, r);
  }
  if (slot == 0) {
    r->hitUser = user;
    r->hit = reinterpret_cast<QWepHitCallback>(fn);
  } else {
    r->collideUser = user;
    r->collide = reinterpret_cast<QWepCollideCallback>(fn);
  }
  return 1;
}

bool hasParentWith(gwNode* node, void* record) {
  for (int i = 0; i < node->parentCount; ++i) {
    gwNode* p = node->parents[i];
    if (p && p->spare == record) return true;
  }
  return false;
}

}  // namespace

QWepHitCallbacks* qwepRecordOf(gwNode* node) { return node ? recordWord(node) : nullptr; }

int qWepSetHitCallback(void* user, gwNode* node, int mark, QWepHitCallback callback) {
  // Proximity is switched on only after a successful install, so a refused call leaves the node
  // unchanged.
  if (!install(node, 0, user, reinterpret_cast<void*>(callback))) return 0;
  if (mark) gwNodeSetProximity(node, 1);
  return 1;
}

int qWepSetCollideCallback(void* user, gwNode* node, QWepCollideCallback callback) {
  return install(node, 1, user, reinterpret_cast<void*>(callback));
}

// Looks at direct parents only and does not check that the node itself carries the record. Callers
// therefore read the record from the node first.
int qWepHitRecordIsTop(gwNode* node, QWepHitCallbacks* record) {
  return node && !hasParentWith(node, record) ? 1 : 0;
}

int qWepNodeHasHitRecord(gwNode* node) {
  QWepHitCallbacks* r = qwepRecordOf(node);
  return r && qWepHitRecordIsTop(node, r) ? 1 : 0;
}

int qWepRemoveHitCallbacks(gwNode* node) {
  // Only the top node of a record can remove it. Removal from a lower node would free a record
  // that its parents still point to.
  if (!qWepNodeHasHitRecord(node)) return 0;
  QWepHitCallbacks* r = recordWord(node);
  replaceWord(node, r, nullptr);
  auto it = std::find(gWep.records.begin(), gWep.records.end(), r);
  if (it != gWep.records.end()) gWep.records.erase(it);
  std::free(r);
  return 1;
}

int qWepResetHitRecords() {
  // Nodes may still carry a record: clear every word that points at one.
  for (gwListEntry* e = gwListFirst(kGwListAll); e; e = e->next) {
    if (!e->node || e->removed) continue;
    // Projectile marks are not records, so they survive the reset.
    if (recordWord(e->node)) e->node->spare = nullptr;
  }
  for (QWepHitCallbacks* r : gWep.records) std::free(r);
  gWep.records.clear();
  return 0;
}

void qwepResetHitState() {
  gWep.recording = 1;
  gWep.shooter = nullptr;
  gWep.killed = 0;
  gWep.killHit = nullptr;
  gWep.healthRatio = 1.0f;
  gWep.hitCount = 0;
  gWep.tracked = nullptr;
}

int qWepDispatchHit(QWepType* type, gwNode* shooter, const QVec3* origin, gwDIHit* hit, float damage,
                    QAnimDef* override) {
  // Cleared before the early returns, so a kill from an earlier hit is never taken for this one.
  // The callback sets both again through qWepReportKill.
  gWep.killed = 0;
  gWep.killHit = nullptr;
  if (!hit) return 0;
  if (type && !(type->flags & kQWepNoDamageTexture)) gModStampTexture(hit);
  gwNode* node = hit->node;
  if (!node || !node->spare) return 0;
  if (reinterpret_cast<uintptr_t>(node->spare) == kProjectileMark) {
    auto* p = static_cast<QWepProjectile*>(node->owner);
    // A hit on a projectile only lowers its health, with a floor of 0: health 5 and damage 8 leave
    // 0. Callbacks, animations and the hit count are not reached.
    if (p) p->health = std::max(0.0f, p->health - damage);
    return 0;
  }
  QWepHitCallbacks* r = recordWord(node);
  int result = 0;
  if (r->hit) {
    // qwepProjectileHit stores the positions itself and switches recording off, so the hits it
    // causes do not overwrite them.
    if (gWep.recording) {
      if (origin) gWep.hitPosition[0] = *origin;
      gWep.hitPosition[1] = hit->point;
    }
    gWep.shooter = shooter;
    gWep.healthRatio = 1.0f;
    result = r->hit(r->hitUser, type, hit, damage);
  }
  if (gWep.impactAnimations && type) {
    QAnimDef* anim = override;
    if (gWep.killed) {
      anim = type->killAnim;
    } else if (!anim) {
      for (int i = 0; i < type->damageAnimCount; ++i) {
        // The first threshold at or above the ratio wins, so table order matters. With thresholds
        // 0.3, 0.6 and 1.0, a ratio of 0.5 picks the second animation.
        if (type->damageThreshold[i] >= gWep.healthRatio) {
          anim = type->damageAnim[i];
          break;
        }
      }
      if (!anim && (type->flags & kQWepBeam) && type->damageAnimCount == 0 && gWep.showImpact)
        anim = type->impact[qwepSurfaceKind(hit)].anims[0];
    }
    if (anim) {
      const float zero[3] = {0, 0, 0};
      qEffAnimStart(anim, nullptr, &hit->point.x, zero, nullptr);
    }
  }
  if (shooter == gWep.tracked) ++gWep.hitCount;
  return result;
}

float qWepDispatchCollide(const QVec3* position, gwDIHit* hit, float amount) {
  if (!hit || !hit->node) return 0;
  QWepHitCallbacks* r = recordWord(hit->node);
  if (!r || !r->collide) return 0;
  if (gWep.recording) {
    if (position) gWep.hitPosition[0] = *position;
    gWep.hitPosition[1] = hit->point;
  }
  return r->collide(r->collideUser, hit, amount);
}

const QVec3* qWepGetHitPosition() { return gWep.hitPosition; }
gwNode* qWepGetHitShooter() { return gWep.shooter; }
gwNode* qWepGetImpactOwner() { return gWep.impactOwner; }

int qWepReportKill(int killed, gwDIHit* hit) {
  gWep.killed = killed;
  gWep.killHit = nullptr;
  if (hit && hit->node) {
    // Kept as a copy because the caller's hit may be gone by the time qWepImpact reads killHit.
    // Without a hit node killHit stays null, even when killed is set.
    gWep.killHitCopy = *hit;
    gWep.killHit = &gWep.killHitCopy;
  }
  return 0;
}

int qWepReportHealthRatio(float ratio) {
  gWep.healthRatio = ratio;
  return 0;
}

int32_t qWepGetHitCount() { return gWep.hitCount; }
int qWepSetTrackedShooter(gwNode* node) {
  gWep.tracked = node;
  return 0;
}
