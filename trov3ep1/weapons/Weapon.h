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
