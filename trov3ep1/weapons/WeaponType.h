// The game's extension of an engine weapon type: the keys of "weapons.qrd"
// the engine does not know (heat, mass, salvo, burst, beam timing, sounds,
// airstrikes), the impact callbacks that need them, the player's hit
// callback, and the weapon set-up of a basic vehicle from its reader data.
#pragma once

#include <cstdint>
#include <vector>

#include "qmath.h"
#include "qwep.h"

struct QRdrNode;
struct QSound;
class CQVehicle;
struct CQBrainWeapons;

// A salvo impact that still holds off the splashes of its neighbours.
struct CQPendingSplash {
  QVec3 position;
  float expiry;  // mission time
};

// Tech bases of the mass table.
constexpr int kTechClan = 0;
constexpr int kTechSphere = 1;

// Impact-callback result bits.
constexpr int kImpactNoDecal = 1;
constexpr int kImpactNoSplash = 2;
constexpr int kImpactNoAnimation = 4;

class CQWeaponTypeInfo {
 public:
  CQWeaponTypeInfo* Read(QRdrNode* section, QWepType* type);

  struct TechMass {
    float tons = 0.0f;
    int32_t slots = 0;
    int32_t available = 0;
  };

  int32_t weaponIndex = -1;
  QWepType* type = nullptr;
  float heatPerShot = 0.0f;
  float hitHeat = 0.0f;
  int32_t showOnRadar = 0;
  float hudFuzzAmount = 0.0f;
  float hudFuzzDuration = 0.0f;
  TechMass tech[2];  // clan, sphere
  float tonsPerUnit = 0.0f;
  int32_t unitsPerTon = 0;
  int32_t salvoCount = 0;
  float salvoDelta = 0.0f;
  int32_t salvoTrueCount = 0;
  float impactForce = 0.0f;
  uint8_t isNarc = 0;
  float burstRadius = 0.0f;
  int32_t burstCount = 0;
  QWepType* burstType = nullptr;
  QSound* loopedSound = nullptr;
  QSound* rechargeSound = nullptr;
  QSound* nameSound = nullptr;
  QSound* partDamageSound = nullptr;
  QSound* partDestroySound = nullptr;
  float range = 0.0f, rangeSq = 0.0f, halfRange = 0.0f, halfRangeSq = 0.0f;
  std::vector<CQPendingSplash> pendingSplashes;
  float salvoRadiusSq = 0.0f;
  float salvoDelay = 0.0f;
  float recoil = 0.0f;
  float rechargeRate = 0.0f;
  float fireTime = 0.5f;
  QWepType* airstrikeType = nullptr;
  QVec3 designatedPoint{0, 0, 0};
  int32_t airstrikeLockActive = 1;
  QWepLockTarget airstrikeTarget{};
};

// The extension of a type; null without a type or an extension.
CQWeaponTypeInfo* WeaponTypeInfo(QWepType* type);

// The engine's creation and free callbacks of "weapons.qrd".
void CreateWeaponTypeInfo(QRdrNode* section, QWepType* type);
void FreeWeaponTypeInfo(QWepType* type);

int SalvoImpactCallback(QWepType* type, gwDIHit* hit, QWepProjectile* projectile);
int BurstImpactCallback(QWepType* type, gwDIHit* hit, QWepProjectile* projectile);
int AirstrikeImpactCallback(QWepType* type, gwDIHit* hit, QWepProjectile* projectile);

// The weapon-hit callback of the player's Trov (user data).
int PlayerHitCallback(void* trov, QWepType* weapon, gwDIHit* hit, float damage);

// A basic vehicle's weapon slots and weapon groups from its reader data.
void ReadVehicleWeaponList(CQVehicle* vehicle, QRdrNode* data);
void ReadVehicleFirepoints(CQVehicle* vehicle, QRdrNode* data);
// The slot filling itself, on a brain's weapon record, under the vehicle's node.
void ReadWeaponSlots(CQBrainWeapons* brain, gwNode* vehicleNode, QRdrNode* data);

// The units of ammunition the vehicle lab and salvage allow for a weapon.
int ClampAmmoForWeapon(int weaponIndex, int wanted);

// The mission clock the salvo splashes and anti-missile engagements read;
// the mission's time unless a test sets another.
float WeaponClock();
void WeaponSetClock(float (*now)());
