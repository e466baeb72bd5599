// A vehicle's weapons sorted into five groups, with the fire mode, the
// trigger state machine run once a frame, the aim point and the vehicle's
// ammunition totals.
#pragma once

#include <cstdint>

#include "Weapon.h"

struct CQTargetRef;

constexpr int kWeaponsMax = 16;
constexpr int kWeaponGroupCount = 5;

// Fire modes: the current weapon then the next ready one, the current weapon
// only, every weapon of the group together.
constexpr int kFireLinked = 0;
constexpr int kFireSingle = 1;
constexpr int kFireGroup = 2;

// Trigger states of a frame.
constexpr int kTriggerIdle = 0;
constexpr int kTriggerPulled = 1;
constexpr int kTriggerHeld = 2;
constexpr int kTriggerReleased = 3;

// Voice cues of the mode changes and of an empty weapon.
constexpr int kCueNoAmmo = 14;
constexpr int kCueSingleFire = 20;
constexpr int kCueGroupFire = 21;
constexpr int kCueLinkedFire = 22;

class CQWeaponGroup {
 public:
  CQWeaponGroup(CQWeaponGroups* owner, int index) : owner(owner), index(index) {}

  void Add(CQWeapon* weapon);
  bool Remove(CQWeapon* weapon);
  int IndexOf(const CQWeapon* weapon) const;
  bool Select(CQWeapon* weapon);
  void NextReady();
  void PreviousReady();
  bool Pull();
  void Hold();
  void Release();
  float GetTimeToReady();

  CQWeaponGroups* owner;
  int32_t index;
  uint32_t count = 0;
  int32_t currentIndex = -1;
  CQWeapon* current = nullptr;
  CQWeapon* weapons[kWeaponsMax] = {};
  // The last group volley in pull order, with each weapon's muzzle choice
  // (0 every barrel, 1 the first only).
  CQWeapon* volley[kWeaponsMax] = {};
  int32_t volleyMuzzle[kWeaponsMax] = {};
  int32_t volleyCount = 0;

 private:
  void StepReady(int step);
};

class CQWeaponGroups {
 public:
  explicit CQWeaponGroups(CQVehicle* vehicle);
  ~CQWeaponGroups();
  CQWeaponGroups(const CQWeaponGroups&) = delete;
  CQWeaponGroups& operator=(const CQWeaponGroups&) = delete;

  void RemoveAllWeapons();
  CQWeapon* AddConfiguredWeapon(int weaponIndex, int firePoint, int group);
  CQWeapon* AddWeapon(int weaponIndex, gwNode* node, const char* prefix, int group);
  // Takes a weapon made elsewhere (tests, remote mounts) into a group; false
  // when the groups are full.
  bool Adopt(CQWeapon* weapon, int group);
  CQWeapon* FindWeapon(int weaponIndex, int start);
  CQWeapon* GetCurrentWeapon();

  bool SelectGroup(int index);
  bool NextGroup();
  bool PreviousGroup();
  void NextWeapon();
  void PreviousWeapon();
  bool CycleFireMode();

  void SetTrigger(bool pressed);
  void Update(float dt);
  bool ReleaseTrigger();
  void FireAll(float duration);
  void ReleaseAll();
  const QVec3* SetAimPoint(const QVec3* point);
  void SetEnabled(bool on);
  bool TriggerWeapon(int position, CQEntityNode* target, int kind);
  bool JettisonAmmo();

  bool ApplyCriticalHit(int location, bool ammunitionOnly);
  void DestroyWeaponsOnPart(int location);
  bool DestroyAll();
  void ClearLocksOn(const void* target);
  void SetUnlimitedAmmo(bool on);
  float GetAmmoFraction() const;
  bool UpdateUsable();
  // The zone free look leaves usable for a Trov (-1: every zone).
  static int FreeLookZone(CQVehicle* vehicle);
  void UpdateHudReticle();

  float GetGroupRange();
  bool GroupHasLockOn();
  bool GroupHasAmmo();

  // The weapon of the longest reach that can shoot; null without weapons.
  CQWeapon* GetLongestRangeWeapon();
  // The attack planner's fire plan: group 0 gets the weapons that may fire
  // together at the target (aim point a or none) within the heat the
  // vehicle can take; fire mode becomes group fire. False when none may.
  bool PlanAttack(CQTargetRef* t, const QVec3* a, float factor, float coneLimit);

  CQTrov* OwnerTrov() const { return ownerTrov; }
  float Now() const;
  // Rebuilds the HUD's weapon list when these are the player's weapons.
  void RefreshHud();

  uint8_t triggerNow = 0, triggerBefore = 0;
  int32_t triggerState = kTriggerIdle;
  float fireAllEnd = 0.0f;
  QVec3 aimPoint{0, 0, 0};
  uint8_t aimPointSet = 0;
  int32_t fireMode = kFireLinked;
  float modeCueTime = 0.0f;
  int32_t destroyedCount = 0;
  uint32_t count = 0;
  int32_t currentGroup = 0;
  CQWeaponGroup* groups[kWeaponGroupCount] = {};
  CQWeapon* weapons[kWeaponsMax] = {};
  CQTrov* ownerTrov = nullptr;
  CQVehicle* owner = nullptr;
  uint8_t lockingAllowed = 0;
  uint8_t enabled = 1;
  float ammoFirepower = 0.0f;
  float inverseCapacity = 0.0f;
  int32_t savedFireMode = kFireLinked;

 private:
  bool Append(CQWeapon* weapon, int group);
  bool StepGroup(int step);
  void NewGroups();
};

// A basic vehicle's weapons each frame: the trigger is its brain's fire flag.
void BasicVehicleUpdateWeapons(CQVehicle* vehicle, bool fire, float dt);
// Stops every weapon, then frees the vehicle's groups.
void BasicVehicleDestroyWeapons(CQVehicle* vehicle);
