// What targeting and vehicles ask of weapon instances and weapon groups.
#pragma once

#include "qmath.h"

class CQWeapon;
class CQWeaponGroups;
class CQTargetable;

// Whether the weapon's type is instant or a beam (no lead applies).
bool WeaponIsInstantOrBeam(CQWeapon* weapon);
// The projectile speed of the weapon's type; 0 when it has none.
float WeaponProjectileSpeed(CQWeapon* weapon);
// The weapon's fire point in the world; false when it has none.
bool WeaponGetFirePosition(CQWeapon* weapon, QVec3* out);

// Drops every weapon lock on the object.
void WeaponGroupsDropLocks(CQWeaponGroups* groups, CQTargetable* object);
// The remaining-ammunition firepower fraction.
float WeaponGroupsAmmoFraction(CQWeaponGroups* groups);
// Every group aims at the point.
void WeaponGroupsAimAt(CQWeaponGroups* groups, const QVec3* point, int flag);
// Frees the groups with their weapons and counters.
void WeaponGroupsDelete(CQWeaponGroups* groups);

class CQVehicle;
struct gwNode;
// New, empty groups of a vehicle; null when they cannot be made.
CQWeaponGroups* WeaponGroupsNew(CQVehicle* vehicle);
// A weapon of the weapon index at the fire point under node whose name starts
// with prefix, in a group (0-4); null when none was added.
CQWeapon* WeaponGroupsAddWeapon(CQWeaponGroups* groups, int weaponIndex, gwNode* node, const char* prefix,
                                int group);
void WeaponMoveToGroup(CQWeapon* weapon, int group);
// Units added to the weapon's ammunition counter.
void WeaponAddAmmo(CQWeapon* weapon, int units);
// A non-beam weapon's counter never runs out; a beam's is left alone.
void WeaponSetUnlimitedAmmoIfNotBeam(CQWeapon* weapon);

struct QWepType;
// The weapon-type game extension's figures: tons of one weapon (clan for tech
// base 1, else sphere), tons per round, critical slots; 0 without a type or
// an extension.
float WeaponTypeMass(QWepType* type, int techBase);
float WeaponTypeAmmoMass(QWepType* type);
int WeaponTypeSlots(QWepType* type, int techBase);

// The weapon index of the groups' current weapon; -1 without one.
int WeaponGroupsCurrentWeapon(CQWeaponGroups* groups);
// The index of the current weapon group; -1 without groups.
int WeaponGroupsCurrentGroup(CQWeaponGroups* groups);
// Keeps the groups' fire mode as their saved fire mode, or takes it back.
void WeaponGroupsSaveFireMode(CQWeaponGroups* groups);
void WeaponGroupsRestoreFireMode(CQWeaponGroups* groups);

// ---- what a Trov and its parts ask of its weapon groups ----
class CQVehicle;
// New weapon groups for a vehicle; null when none can be made.
CQWeaponGroups* WeaponGroupsCreate(CQVehicle* vehicle);
// Empties the groups before a configuration is mounted.
void WeaponGroupsReset(CQWeaponGroups* groups);
// Mounts a configured weapon at a fire point in a group (0-4); false when refused.
bool WeaponGroupsAddConfigured(CQWeaponGroups* groups, int weapon, int firePoint, int group);
// Destroys the weapons mounted on a zone (only one with single set); the count destroyed.
int WeaponGroupsDestroyOnPart(CQWeaponGroups* groups, int zone, bool single);
// The first of the five groups holding a weapon (0 when none does).
int WeaponGroupsFirstNonEmpty(CQWeaponGroups* groups);
// The groups' current weapon; null without one.
CQWeapon* WeaponGroupsCurrentWeaponObject(CQWeaponGroups* groups);
// The groups' aim point; false without one.
bool WeaponGroupsAimPoint(CQWeaponGroups* groups, QVec3* out);
bool WeaponIsDestroyed(CQWeapon* weapon);

// ---- weapon instances ----
#include <cstdint>

#include "qwep.h"

class CQTrovFirePoint;
class CQEntityNode;
class CQTrovPart;
class CQTrov;
struct QSndVoice;
class CQWeaponTypeInfo;

// Units of ammunition one vehicle holds of one weapon type, shared by every
// weapon of that type (a beam keeps its charge in a private one). The carrier
// keeps the vehicle's firepower totals in step with every change.
class CQAmmoCounter {
 public:
  int GetCount() const { return unlimited ? -1 : count; }
  int GetCapacity() const { return unlimited ? -1 : capacity; }
  int SetCount(int n);
  int Add(int n) { return SetCount(count + n); }
  bool AttachCarrier(CQWeapon* weapon);

  int32_t references = 0;
  int32_t count = 0;
  int32_t capacity = 0;
  uint8_t unlimited = 0;
  uint8_t warned = 0;
  CQWeaponGroups* carrier = nullptr;
  float weightPerUnit = 0.0f;
};

class CQBeamWeapon;

// One weapon mounted at one fire point of one vehicle.
class CQWeapon {
 public:
  CQWeapon(CQWeaponGroups* owner, QWepType* type, int slot);
  virtual ~CQWeapon();
  CQWeapon(const CQWeapon&) = delete;
  CQWeapon& operator=(const CQWeapon&) = delete;

  virtual bool Fire(const QVec3* shooterVelocity);
  virtual bool IsBeam() const { return false; }
  virtual bool IsFiring() const { return false; }
  virtual CQBeamWeapon* AsBeam() { return nullptr; }
  virtual float GetDamageRate();
  virtual float GetHeatRate();
  virtual float GetHeatPerShot();
  virtual int GetAmmoCount();
  virtual void Update(float dt);
  virtual bool LockTarget(CQEntityNode* target, uint8_t* guided);
  virtual bool LockIfAllowed(CQEntityNode* target, uint8_t* guided);
  virtual bool AimAndFire(const QVec3* point, bool force);
  virtual bool Pull();
  virtual void Release();
  virtual void Hold();
  virtual float GetReadiness();

  float GetDamage() const { return damage; }
  void AddDamage(float amount);
  void Destroy();
  bool CanFire();
  const QVec3* GetMuzzlePosition(QVec3* out);
  // Aims at target (or along the fire point without one); false when no aim
  // can be had. rawCosine keeps the cone cosine before the cone limit.
  bool ComputeAim(const QVec3* target, QVec3* muzzle, QVec3* direction, float* rawCosine, float* cosine,
                  bool skipCone = false);
  bool AimCheck(const QVec3* target);
  void SetAimConeLimit(float cosine);
  float GetRange();
  float GetRangeSq();
  float GetMinRangeSq();
  int GetGroup() const { return group; }
  void MoveToGroup(int index);
  bool HasType() const { return type != nullptr; }
  bool UpdateUsable(int zone, bool force);
  bool InFiringArc(const QVec3* point);
  float ScaledDamageRate(float f) const { return damageRate * f; }
  float ScaledHeatRate(float f) const { return heatRate * f; }
  float RefireInterval() const { return type ? type->fireInterval : 0.0f; }
  CQWeaponTypeInfo* Info() const;
  bool OwnerIsTrov() const;
  // A plain weapon on a fire point an earlier weapon already uses is moved
  // off it by a random offset within the point's shared spread; true when moved.
  bool SpreadOnSharedFirePoint();
  void StopVoices();

  int32_t lockActive = 0;
  QWepLockTarget lockTarget{};
  void* lockedEntity = nullptr;
  float damageRate = 0.0f;
  float heatRate = 0.0f;
  int32_t slot = 0;
  gwNode* firePointNode = nullptr;
  CQTrovPart* part = nullptr;
  int32_t weaponIndex = -1;
  QWepType* type = nullptr;
  float refireTimer = 0.0f;
  QVec3 aimTarget{0, 0, 0}, muzzle{0, 0, 0}, direction{0, 0, 0};
  CQAmmoCounter* counter = nullptr;
  uint8_t locked = 0;
  uint8_t guided = 0;
  int32_t group = -1;
  int32_t salvoCount = 0;
  int32_t salvoPending = 0;
  int32_t fireCounter = 0;
  float damage = 0.0f;
  uint8_t usable = 1;
  QSndVoice* loopedVoice = nullptr;
  QSndVoice* rechargeVoice = nullptr;
  const CQTrovFirePoint* firePoint = nullptr;
  QVec3 fixedOffset{0, 0, 0};
  int32_t firePointIndex = -1;
  float aimConeLimit = -1.0f;
  CQWeaponGroups* owner;
};

class CQBeamWeapon : public CQWeapon {
 public:
  CQBeamWeapon(CQWeaponGroups* owner, QWepType* type, int slot);
  ~CQBeamWeapon() override;

  bool IsBeam() const override { return true; }
  bool IsFiring() const override { return beamOn != 0; }
  CQBeamWeapon* AsBeam() override { return this; }
  float GetDamageRate() override;
  float GetHeatRate() override;
  float GetHeatPerShot() override { return heatRate * 0.125f; }
  int GetAmmoCount() override { return -1; }
  void Update(float dt) override;
  bool AimAndFire(const QVec3* point, bool force) override;
  bool Pull() override;
  void Release() override;
  void Hold() override;
  float GetReadiness() override { return GetCharge(); }
  void StopBeam();
  float GetCharge() const;
  float Cycle() const;

  uint8_t beamOn = 0;
  const QVec3* aimPointRef = nullptr;
  QWepLauncher* launcher = nullptr;
  float rechargeCarry = 0.0f;  // part of a unit of charge earned so far
};

// A weapon of the weapon index at a fire point of the groups' Trov (the
// index into its chassis's fire points), or on a node for other vehicles;
// null without a weapon type, a weapon index or a node.
CQWeapon* CreateWeaponFromConfig(int weaponIndex, int firePoint, CQWeaponGroups* groups);
CQWeapon* CreateWeaponOnNode(int weaponIndex, gwNode* node, CQWeaponGroups* groups);

// Voice cues of the weapons (mode changes, no ammunition); the HUD owner's
// cue player unless a test sets another.
void WeaponSetCuePlayer(void (*play)(int cue));
void WeaponPlayCue(int cue);
// ---- what a Trov's commands ask of its weapon groups ----
// Steps the current group's current weapon forward (+1) or back (-1).
void WeaponGroupsStepWeapon(CQWeaponGroups* groups, int direction);
void WeaponGroupsCycleFireMode(CQWeaponGroups* groups);
// Steps the current group forward (+1) or back (-1).
void WeaponGroupsStepGroup(CQWeaponGroups* groups, int direction);
// Selects a group (0-4); false when it cannot be selected (empty).
bool WeaponGroupsSelectGroup(CQWeaponGroups* groups, int group);
// Makes a weapon its group's current weapon.
void WeaponGroupsSetCurrentWeapon(CQWeaponGroups* groups, CQWeapon* weapon);
// Every weapon fires within a window of seconds.
void WeaponGroupsAlphaStrike(CQWeaponGroups* groups, float window);
// Dumps the ammunition; whether anything went.
bool WeaponGroupsJettisonAmmo(CQWeaponGroups* groups);
// The frame's weapon work with the trigger byte; whether a weapon changed state.
bool WeaponGroupsUpdate(CQWeaponGroups* groups, int trigger, float dt);
