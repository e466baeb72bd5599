/*
 * Gives the weapon and weapon-group calls fixed results: the bodies ignore their arguments, keep
 * no state and return a constant or nothing, so call order and null pointers make no difference
 * here.
 */
#include "Weapon.h"

bool WeaponIsInstantOrBeam(CQWeapon*) { return false; }
// Zero is a possible divisor for a caller that works out flight time as distance over speed.
float WeaponProjectileSpeed(CQWeapon*) { return 0.0f; }
// On false the output vector is left unwritten, so the caller must not read it unless it set it
// beforehand.
bool WeaponGetFirePosition(CQWeapon*, QVec3*) { return false; }
void WeaponGroupsDropLocks(CQWeaponGroups*, CQTargetable*) {}
float WeaponGroupsAmmoFraction(CQWeaponGroups*) { return 1.0f; }
void WeaponGroupsAimAt(CQWeaponGroups*, const QVec3*, int) {}
void WeaponGroupsDelete(CQWeaponGroups*) {}

int WeaponGroupsCurrentWeapon(CQWeaponGroups*) { return -1; }
int WeaponGroupsCurrentGroup(CQWeaponGroups*) { return -1; }
void WeaponGroupsSaveFireMode(CQWeaponGroups*) {}
void WeaponGroupsRestoreFireMode(CQWeaponGroups*) {}
// Null means nothing was allocated and no ownership passes to the caller, which matches the delete
// call freeing nothing.
CQWeaponGroups* WeaponGroupsNew(CQVehicle*) { return nullptr; }
CQWeapon* WeaponGroupsAddWeapon(CQWeaponGroups*, int, gwNode*, const char*, int) { return nullptr; }
void WeaponMoveToGroup(CQWeapon*, int) {}
void WeaponAddAmmo(CQWeapon*, int) {}
void WeaponSetUnlimitedAmmoIfNotBeam(CQWeapon*) {}

CQWeaponGroups* WeaponGroupsCreate(CQVehicle*) { return nullptr; }
void WeaponGroupsReset(CQWeaponGroups*) {}
bool WeaponGroupsAddConfigured(CQWeaponGroups*, int, int, int) { return false; }
int WeaponGroupsDestroyOnPart(CQWeaponGroups*, int, bool) { return 0; }
// Returns 0, not the -1 that the current-weapon and current-group queries return, so a test for a
// negative result does not catch it.
int WeaponGroupsFirstNonEmpty(CQWeaponGroups*) { return 0; }
CQWeapon* WeaponGroupsCurrentWeaponObject(CQWeaponGroups*) { return nullptr; }
bool WeaponGroupsAimPoint(CQWeaponGroups*, QVec3*) { return false; }
bool WeaponIsDestroyed(CQWeapon*) { return false; }

void WeaponGroupsStepWeapon(CQWeaponGroups*, int) {}
void WeaponGroupsCycleFireMode(CQWeaponGroups*) {}
void WeaponGroupsStepGroup(CQWeaponGroups*, int) {}
bool WeaponGroupsSelectGroup(CQWeaponGroups*, int) { return false; }
void WeaponGroupsSetCurrentWeapon(CQWeaponGroups*, CQWeapon*) {}
void WeaponGroupsAlphaStrike(CQWeaponGroups*, float) {}
bool WeaponGroupsJettisonAmmo(CQWeaponGroups*) { return false; }
bool WeaponGroupsUpdate(CQWeaponGroups*, int, float) { return false; }
