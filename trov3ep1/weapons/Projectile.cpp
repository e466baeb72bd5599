// LaunchProjectile, the per-frame projectile registry and the anti-missile
// search over it.
#include "Projectile.h"

#include <cmath>

#include "WeaponType.h"
#include "gcls.h"
#include "qerr.h"

namespace {

// Launches projectiles and keeps a list of those that radar and anti-missile searches may see.
// Launching attaches a callback that adds the projectile to the list under its shooter's side, and
// the registry node's action empties the list again. The entries are plain pointers that the
// registry does not own, so they hold only until the next clearing. An anti-missile system first
// searches the list for a target and then engages it.
std::vector<ProjectileRegistryEntry> g_registry;
gwNode* g_registryNode = nullptr;

}  // namespace

QWepProjectile* LaunchProjectile(QWepType* type, gwNode* shooter, const QIdSet* shooterTag, const QVec3* position,
                                 const QVec3* direction, const QVec3* shooterVelocity, int32_t launchWord,
                                 QWepProjectile* projectile, bool hostile) {
  QWepProjectile* p =
      qWepLaunch(type, shooter, shooterTag, position, direction, shooterVelocity, launchWord, projectile);
  CQWeaponTypeInfo* info = WeaponTypeInfo(type);
  // The callback is the only mark of the side, so a type that is not shown on radar never enters
  // the registry through this path.
  if (p && info && info->showOnRadar) p->callback = hostile ? RegisterHostileProjectile : RegisterFriendlyProjectile;
  return p;
}

int RegisterProjectile(QWepProjectile* projectile, int hostile) {
  g_registry.push_back(ProjectileRegistryEntry{projectile, static_cast<uint8_t>(hostile ? 1 : 0)});
  return static_cast<int>(g_registry.size());
}

void RegisterFriendlyProjectile(QWepProjectile* projectile) { RegisterProjectile(projectile, 0); }
void RegisterHostileProjectile(QWepProjectile* projectile) { RegisterProjectile(projectile, 1); }
void ClearProjectileRegistry() { g_registry.clear(); }
const std::vector<ProjectileRegistryEntry>& ProjectileRegistry() { return g_registry; }

gwNode* CreateProjectileRegistryNode() {
  g_registryNode = gwObject3DNew();
  if (!g_registryNode) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Error allocating the projectile registry node");
    return nullptr;
  }
  gwNodeSetName(g_registryNode, "projectile_registry");
  gwNodeSetActionPriority(g_registryNode, 2);
  gwNodeSetActionCallback(g_registryNode, ProjectileRegistryTick);
  return g_registryNode;
}

void ProjectileRegistryTick(gwNode*) { ClearProjectileRegistry(); }

void FreeProjectileRegistryNode() {
  ClearProjectileRegistry();
  // A scene freed before the unload took the node with it.
  if (g_registryNode && gwNodeGetPoolIndex(g_registryNode) >= 0) {
    // The callback is removed before the node is deleted, so the tick cannot be called through it
    // any more.
    gwNodeSetActionCallback(g_registryNode, nullptr);
    gwNodeDelete(g_registryNode);
  }
  g_registryNode = nullptr;
}

void CQAntiMissile::Init(float distance, float shotInterval, int32_t roundCount) {
  enabled = 1;
  searchDistance = distance;
  interval = shotInterval;
  rounds = roundCount;
  nextAllowedTime = 0.0f;
  target = nullptr;
}

bool CQAntiMissile::FindIncomingProjectile(int wantedSide, const QVec3* point) {
  // A projectile of an earlier frame may be spent or reused by now.
  target = nullptr;
  if (rounds < 1 || !point) return false;
  float best = searchDistance;
  for (const ProjectileRegistryEntry& e : g_registry) {
    // Side 0 skips hostile entries and side 1 friendly ones; another value accepts both.
    if (wantedSide == 0 && e.hostile) continue;
    if (wantedSide == 1 && !e.hostile) continue;
    const QVec3& at = e.projectile->position;
    // The distance is the sum of the x and z offsets, not the straight line, and height is
    // ignored. A projectile 30 and 40 units away counts as 70, so a search distance of 60 misses
    // it.
    const float d = std::fabs(at.z - point->z) + std::fabs(at.x - point->x);
    if (d < best) {
      best = d;
      target = e.projectile;
    }
  }
  return target != nullptr;
}

const QVec3* CQAntiMissile::GetTargetPosition() const { return target ? &target->position : nullptr; }

void CQAntiMissile::Engage(float rate) {
  const float now = WeaponClock();
  if (target && rounds > 0 && now >= nextAllowedTime) {
    target->state = 0;
    --rounds;
    // The rate divides the wait: an interval of 2 at rate 0.5 gives 4 seconds until the next shot.
    nextAllowedTime = now + interval / rate;
  }
  // Dropped even when no shot was due, so each engagement needs a new search and no pointer is
  // carried into a later frame.
  target = nullptr;
}
