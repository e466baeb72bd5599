// Every shot of the game goes out through LaunchProjectile, which marks the
// shooter's side; radar types enter the projectile registry each frame they
// fly, for the radar and the anti-missile searches.
#pragma once

#include <cstdint>
#include <vector>

#include "qmath.h"
#include "qwep.h"

struct ProjectileRegistryEntry {
  QWepProjectile* projectile;
  uint8_t hostile;  // 1: the shooter counts the local vehicle's team as an enemy
};

QWepProjectile* LaunchProjectile(QWepType* type, gwNode* shooter, const QIdSet* shooterTag, const QVec3* position,
                                 const QVec3* direction, const QVec3* shooterVelocity, int32_t launchWord,
                                 QWepProjectile* projectile, bool hostile);

// The new entry count.
int RegisterProjectile(QWepProjectile* projectile, int hostile);
void RegisterFriendlyProjectile(QWepProjectile* projectile);
void RegisterHostileProjectile(QWepProjectile* projectile);
void ClearProjectileRegistry();
const std::vector<ProjectileRegistryEntry>& ProjectileRegistry();

// The registry's node lives from mission load to unload; its action empties
// the registry before the weapon engine's projectile pass refills it.
gwNode* CreateProjectileRegistryNode();
void ProjectileRegistryTick(gwNode* node);
void FreeProjectileRegistryNode();

class CQAntiMissile {
 public:
  void Init(float searchDistance, float interval, int32_t rounds);
  // The nearest registered projectile of the wanted side (0 the local
  // vehicle's side, 1 hostile to it, else either) strictly within the search
  // distance over the ground plane.
  bool FindIncomingProjectile(int wantedSide, const QVec3* point);
  const QVec3* GetTargetPosition() const;
  // Strikes the found projectile when rounds remain and the next shot is due.
  void Engage(float rate);

  int32_t enabled = 0;
  float searchDistance = 0.0f;
  float nextAllowedTime = 0.0f;
  float interval = 0.0f;
  QWepProjectile* target = nullptr;
  int32_t rounds = 0;
};
