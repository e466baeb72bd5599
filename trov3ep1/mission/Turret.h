// Turrets: fixed gun emplacements of the mission world, brought to life by
// the mission's turret file. A turret picks the nearest visible enemy vehicle
// among its contacts, turns toward it within its limits, fires its weapon
// type in bursts or as a beam, can shoot down the player side's projectiles,
// takes weapon damage and plays its destroy animation when its health is gone.
#pragma once

#include <cstdint>
#include <vector>

#include "promote1.h"
#include "qwep.h"
#include "Targetable.h"

struct QAnimDef;
struct QIdSet;
struct QRdrNode;
struct QSound;
class CQAntiMissile;

// The most turrets one mission builds, and the longest node name part a
// turret record may give; the turret file is outside input.
constexpr int kTurretMaxPerMission = 4096;
constexpr int kTurretMaxRecords = 1024;

class CQTurret : public CQTargetable {
 public:
  CQTurret(gwNode* node, QAnimDef* genericDestroyAnim, QRdrNode* record);
  ~CQTurret() override;

  // Targetable overrides.
  gwNode* SetNode(gwNode* node, const char* name = nullptr, const char* centroidName = nullptr,
                  const char* targetName = nullptr) override;
  void Integrate(float dt) override { Update(dt); }
  QImage* GetHudIcon(int kind) override;
  const CQTurret* AsTurret() const override { return this; }
  CQTurret* AsTurret() override { return this; }
  void SetDamageShading(bool on) override;
  void Destroy() override;
  void HandleEvent(int code) override;
  float GetTonnage() override { return 0.0f; }
  float GetHeat() override { return 0.0f; }
  bool InDirectionRange(const QVec3* local) override;
  bool InDirectionRangeWorld(const QVec3* world) override;
  bool ClampToDirectionRange(const QVec3* local, QVec3* out) override;
  bool ClampToDirectionRangeWorld(const QVec3* world, QVec3* out) override;
  float GetHealthRatio() override { return flag ? 1.0f : 0.0f; }
  bool IsShutDown() override { return idle == 1; }
  bool IsActive() override;
  bool KeepUpdating() override;

  void Update(float dt);
  bool AcquireTarget();
  bool Aim(const QVec3* point);
  int OnHit(float damage);
  void Deactivate(bool destroyed);
  void ResumeAuxAnims();

  // The frame step Aim smooths with (the last Update's).
  float frameStep = 0.0f;

  CQTargetable* killer = nullptr;
  uint32_t turretIndex = 0;
  gwNode* healthyNode = nullptr;
  QVec3 worldPosition{0, 0, 0};
  gwNode* deactivationNode = nullptr;
  gwNode* baseNode = nullptr;
  QMatrix* baseMatrix = nullptr;
  gwNode* gunNode = nullptr;
  QVec3 firePointPositions[2]{{0, 0, 0}, {0, 0, 0}};
  QMatrix* gunMatrix = nullptr;
  QVec3 aimDirection{0, 0, -1};
  gwNode* effectNode = nullptr;
  float effectDuration = 0.0f;
  uint8_t hasAntiMissile = 0;
  uint8_t antiMissileFound = 0;
  CQAntiMissile* antiMissile = nullptr;
  QWepType* weaponType = nullptr;
  int32_t ammoCount = 50;
  float detectionRange = 200.0f;
  uint8_t fireEnabled = 0;
  int32_t firePointIndex = 0;
  int32_t firePointCount = 0;
  gwNode* firePointNodes[2] = {nullptr, nullptr};
  QVec3 fireDirection{0, 0, -1};
  QVec3 muzzlePoint{0, 0, 0};
  QVec3 launchVelocity{0, 0, 0};
  float fireInterval = 1.0f;
  float nextFireTime = 1.0f;
  float burstEnd = 0.0f;
  float burstDuration = 0.0f;
  float burstPause = 0.0f;
  QWepLauncher* beamLauncher = nullptr;
  uint8_t beamOn = 0;
  int32_t lockActive = 0;
  QVec3 targetPoint{0, 0, 0};
  QWepLockTarget lockTarget{nullptr, nullptr, nullptr};
  CQValidateDir directionRange;
  QAnimDef* destroyAnim = nullptr;
  float healthFraction = 1.0f;
  float damageScale = 1.0f;
  uint8_t hasTarget = 0;
  std::vector<QAnimDef*> wakeupAnims, onFireAnims, auxAnims, sleepAnims;
  uint8_t idle = 0;
  QSound* fireSound = nullptr;

 private:
  void Read(gwNode* node, QAnimDef* genericDestroyAnim, QRdrNode* record);
  void Fire(float now);
};

// Reads the turret file and builds a turret on every node named with a
// record's prefix that has an active "healthy" descendant. False when the
// file cannot be read. zones: the mission's zone table (null: none).
bool LoadTurretsForMission(const char* fileName, const QIdSet* zones);
// The same over a tree already read; the tree becomes the turrets' (freed by
// the unload).
bool LoadTurretsFromTree(QRdrNode* tree, const QIdSet* zones);
// Deletes the icons, the turrets still alive and the reader tree.
void UnloadTurretsForMission();

// The turrets built since the mission's turrets were loaded (the counter the
// retargeting turns go round); live turrets in construction order.
uint32_t TurretCount();
const std::vector<CQTurret*>& Turrets();
// The world whose ground gives a new turret its zone; null (the start) takes
// the mission's world.
void TurretsSetWorld(gwNode* world);

int TurretHitCallback(void* turret, QWepType* weapon, gwDIHit* hit, float damage);
