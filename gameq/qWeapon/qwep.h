// The weapon engine: weapon types read from "weapons.qrd", projectiles from
// one pool that fly, guide, wobble and hit, beams that reflect off surfaces,
// impacts with splash, craters and quicksand, and the hit callbacks that
// carry a hit to the node subtree it struck.
#pragma once

#include <cstdint>

#include "gcls.h"
#include "gmod_idset.h"
#include "qmath.h"

int qWepInit();
int qWepShutdown();

struct QAnimDef;
struct QRdrNode;
struct QSound;
struct QSndVoice;

// ---- weapon types -------------------------------------------------------------

// Flags of a type.
constexpr uint32_t kQWepBounces = 0x1;
constexpr uint32_t kQWepBeam = 0x2;
constexpr uint32_t kQWepTimedDamage = 0x4;
constexpr uint32_t kQWepFlyoutHealth = 0x8;
constexpr uint32_t kQWepCrater = 0x10;
constexpr uint32_t kQWepHeat = 0x40;
constexpr uint32_t kQWepExpires = 0x80;
constexpr uint32_t kQWepFixedRotate = 0x100;
constexpr uint32_t kQWepOrientFlyout = 0x200;
constexpr uint32_t kQWepFreeze = 0x400;
constexpr uint32_t kQWepInstant = 0x800;
constexpr uint32_t kQWepDesignate = 0x1000;
constexpr uint32_t kQWepCatchesFire = 0x2000;
constexpr uint32_t kQWepMine = 0x4000;
constexpr uint32_t kQWepLockOn = 0x8000;
constexpr uint32_t kQWepLockOnLead = 0x10000;
constexpr uint32_t kQWepMultiTarget = 0x20000;
constexpr uint32_t kQWepQuickSand = 0x40000;
constexpr uint32_t kQWepReload = 0x80000;
constexpr uint32_t kQWepRemoteDetonate = 0x100000;
constexpr uint32_t kQWepTetherGuided = 0x200000;
constexpr uint32_t kQWepNoDamageTexture = 0x400000;
constexpr uint32_t kQWepAnimationAlways = 0x800000;
constexpr uint32_t kQWepRelativeSpeed = 0x1000000;
constexpr uint32_t kQWepDetonateAtRange = 0x2000000;
constexpr uint32_t kQWepHitOwner = 0x4000000;
constexpr uint32_t kQWepRandomDeviation = 0x8000000;
constexpr uint32_t kQWepShowOnRadar = 0x10000000;
constexpr uint32_t kQWepDetonateOnWater = 0x40000000;
constexpr uint32_t kQWepRangeMinimum = 0x80000000;

// Surface kinds: the impact item of a hit is chosen by its material's kind.
constexpr int kQWepSurfaceKinds = 6;  // default, water, seafloor, quicksand, lava, fire
constexpr int kQWepSurfaceWater = 1;
constexpr int kQWepMaxSounds = 4;
constexpr int kQWepMaxDamageAnims = 4;
constexpr int kQWepGlowLights = 8;
constexpr int kQWepSplashQueueMax = 31;
constexpr int kQWepMaxBarrels = 8;
// The most projectiles one pool holds, whatever the weapon file's ranges,
// speeds and fire rates ask for.
constexpr int32_t kQWepMaxPool = 4096;
// The longest range or splash radius a weapon file may give, in metres.
constexpr float kQWepMaxLength = 100000.0f;
constexpr int kQWepFileVersion = 2;
// Node flag of a projectile other weapons can shoot down.
constexpr uint32_t kQWepShootableNode = 0x8000000;
// The save section the hit counter goes into.
constexpr int32_t kQWepSaveKind = 1000;

struct QWepImpactItem {
  uint32_t flags;  // bit 0 random roll, bit 1 attach the muzzle animation to the muzzle node
  QAnimDef* anims[2];
  QAnimDef* muzzle[2];  // running muzzle animations (beams)
  QAnimDef* attached;
  QAnimDef* modelAnim;
  QAnimDef* surfaceAnim;
  QAnimDef* minRangeAnim;
  int32_t effect;  // -1: none
  gwNode* model;
  int32_t soundCount;
  QSound* sounds[kQWepMaxSounds];
  int32_t bounceCount;
  QSound* bounceSounds[kQWepMaxSounds];
  // One-shot settings for the next shot (fire item only).
  int32_t chosenSound;  // -1: none
  int32_t muzzleChoice;  // -1 none, 0 both, 1 the first
  gwNode* muzzleNode;
  QVec3 muzzleOffset;
};

struct QWepProjectile;
struct QWepLauncher;
struct QWepType;

// (type, hit, projectile) -> bits: 1 no sound, 2 no crater, quicksand or effect, 4 no animation.
using QWepImpactCallback = int (*)(QWepType* type, gwDIHit* hit, QWepProjectile* projectile);
// The game's reader of its own keys (definition list, type) and the function
// that frees what it stored.
using QWepTypeReader = void (*)(QRdrNode* definition, QWepType* type);
using QWepTypeFree = void (*)(QWepType* type);

struct QWepCraterRange {
  int32_t points;
  float depth;
  float radius;
};

struct QWepType {
  const char* name;  // key in the file
  const char* displayName;
  char* description;  // owned
  char* militaryName;  // owned
  int32_t index;
  float fireInterval;
  float ammoLimit;
  float range, rangeSq;
  float minRange, minRangeFactor;
  float velocity;
  float turnRate, pitchRate;
  float acceleration;
  float impactProximity, impactProximitySq;
  float detonationDistanceSq;  // designators: the designation time
  float damage;
  float gravity;
  float lockOnTime, turnSuspendTime;
  float energy, pulseLow, pulseHigh, pulseRate, damageAtMaxRange;
  uint32_t flags;
  float leadStart, leadFull, leadFactor;
  void* live;  // first live projectile, or first active launcher for beams
  int32_t flyoutHealth;
  QWepImpactItem fire;
  QWepImpactItem flyout;
  QWepImpactItem* impact;  // owned, kQWepSurfaceKinds items
  int32_t damageAnimCount;
  float damageThreshold[kQWepMaxDamageAnims];
  QAnimDef* damageAnim[kQWepMaxDamageAnims];
  QAnimDef* destroyAnim;
  QAnimDef* killAnim;
  int32_t impactType;
  QWepCraterRange craterMin, craterSpan;
  float glowNear, glowFar, glowSpare, glowColor[3];
  float peakHeight;
  float terrainClearance;
  QWepImpactCallback impactCallback;
  void* extension;
};

// What a lock hands to the next shot.
struct QWepLockTarget {
  gwNode* node;
  const QVec3* position;
  const QVec3* velocity;
};

using QWepProjectileCallback = void (*)(QWepProjectile* projectile);

struct QWepProjectile {
  QWepProjectile* link;
  gwNode* owner;
  QIdSet idSet;  // count 4: the set in force when the tick began
  gwNode* node;
  QAnimDef* trail;
  QAnimDef* attached;
  QAnimDef* modelAnim;
  gwNode* modelNode;
  int32_t state;  // 0 spent, 1 flying, 2 resting
  QVec3 launchPoint, direction, baseVelocity;
  QVec3 position, nextPosition, velocity;
  gwNode* target;
  const QVec3* targetPosition;
  const QVec3* targetVelocity;
  int32_t precomputed;
  uint32_t launchFrame;
  gwDIResult path;
  int32_t pathNext;
  float flightTime, speed, maxSpeed;
  QVec3 wobbleVelocity, wobble;
  float distance, timeAlive;
  uint32_t frameStamp;
  float health;
  float damageScale, turnScale, followFactor;
  int32_t follow;
  int32_t user;
  QWepProjectileCallback callback;
  void* gameWord;
};

// Reading and freeing the types. 0, or -1 when the file is missing or its
// version is wrong.
int qWepLoadTypes(gwNode* weaponParent, const char* file, int reserved, QWepTypeReader reader);
int qWepUnloadTypes(QWepTypeFree freeFn);
// The same from a tree already read (takes ownership of it); used by the
// loader and by the fuzz target.
int qWepLoadTypesFromTree(gwNode* weaponParent, QRdrNode* tree, QWepTypeReader reader);
QWepType* qWepFindType(const char* name);
int qWepTypeCount();
QWepType* qWepTypeAt(int index);
int qWepTypeSetImpactCallback(QWepType* type, QWepImpactCallback fn);
int qWepSetLoadFireEffects(int on);
int qWepSetImpactAnimations(int on);
int qWepReadImpactItem(QRdrNode* list, QWepImpactItem* item, int withEffects);
float qWepLargestCraterRadius();
QSound* qWepWarningSound(int index);  // 0..3

// ---- firing and projectiles -------------------------------------------------------

QWepProjectile* qWepLaunch(QWepType* type, gwNode* owner, const QIdSet* idSet, const QVec3* firepoint,
                           const QVec3* direction, const QVec3* launcherVelocity, int32_t user,
                           QWepProjectile* projectile);
float qWepAimPitchForTarget(QWepType* type, const QVec3* from, int spare, const QVec3* to, float* distance);
int qWepSetNextShotLock(const int32_t* lockCount, const QWepLockTarget* target);
int qWepClearProjectileTarget(gwNode* node);
int qWepTypeSelectFireSound(QWepType* type, int32_t index);
int qWepTypeSelectMuzzleAnim(QWepType* type, int32_t choice);
int qWepTypeSetMuzzleNode(QWepType* type, gwNode* node);
int qWepTypeSetMuzzleNodeOffset(QWepType* type, gwNode* node, const QVec3* offset);
// Next-shot settings, put back to their defaults by the launch or beam start that takes them.
int qWepSetNextShotDamageScale(float scale);
int qWepSetNextShotRangeScale(float scale);
int qWepSetNextShotTurnScale(float scale);
int qWepSetNextShotTerrainFollow(int on, float factor);
int qWepSetNextShotShowImpact(int on);
// Pool size, free records, live projectiles, 0.
int qWepGetStats(int32_t* out);
int qWepSetProjectilePool(int create);
QWepProjectile* qWepAllocProjectile(QWepType* type);
int qWepReleaseProjectile(QWepType* type, QWepProjectile* projectile);
int qWepRemoveProjectile(QWepType* type, QWepProjectile* projectile);
int qWepClearTypeProjectiles(QWepType* type);
int qWepClearAllProjectiles();
// The tick node's action: one frame of every weapon.
void weapon_tick(gwNode* node);
gwNode* qWepTickNode();

// ---- impacts, splash and detonation ------------------------------------------------

int qWepImpact(QWepType* type, gwDIHit* hit, QWepProjectile* projectile, QAnimDef* override);
int qWepSplashQuery(QWepType* type, QWepProjectile* projectile, int ignoreOwner, gwDIResult* out);
int qWepSplashDamage(QWepType* type, QWepProjectile* projectile, gwDIResult* result, void* skip);
int qWepImpactAtProjectile(QWepType* type, QWepProjectile* projectile);
int qWepDetonateProjectile(QWepType* type, QWepProjectile* projectile);
int qWepDetonateAt(QWepType* type, const QVec3* position);
int qWepRemoteDetonate(QWepType* type, const QVec3* position, gwNode* owner);
int qWepSplashQueueCount();

// ---- launchers and beams -------------------------------------------------------------

struct QWepSegment {
  gwNode* node;
  QVec3 start, direction;
  float length;
};

struct QWepLauncher {
  QWepLauncher* next;
  QWepLauncher* prev;
  QWepType* type;
  gwNode* owner;
  const QIdSet* idSet;
  QSndVoice* voice;
  gwNode* glow;
  const QVec3* position;
  const QVec3* direction;
  float length, timer, beamTime;
  float damageScale, rangeScale;
  int32_t capacity, used;
  QWepSegment segments[kQWepMaxBarrels];
  int32_t lockCount;
  QWepLockTarget locks[kQWepMaxBarrels];
  uint32_t flags;  // bit 0 show impacts, bit 1 single hit dealt
  int32_t active;  // on its type's active list
};

QWepLauncher* qWepCreateLauncher(QWepType* type, gwNode* owner, const QIdSet* idSet, int spare,
                                 const QVec3* position, const QVec3* direction, int32_t barrels);
QWepLauncher* qWepFreeLauncher(QWepLauncher* launcher);
int qWepBeamStart(QWepLauncher* launcher);
int qWepBeamStop(QWepLauncher* launcher);
void qWepBeamUpdate(QWepType* type);
float qWepBeamDamage(QWepLauncher* launcher);

// ---- hit callbacks -------------------------------------------------------------------

// Called with (user data, weapon type, the hit, damage) and with (user data,
// the hit, amount).
// A nonzero hit result suppresses the impact animation; a collision answers
// the health it left.
using QWepHitCallback = int (*)(void* user, QWepType* weapon, gwDIHit* hit, float damage);
using QWepCollideCallback = float (*)(void* user, gwDIHit* hit, float amount);

// Shared by a node subtree through each node's hit-callback word (its spare
// word): null, 1 for a projectile that can be shot down, or a record.
struct QWepHitCallbacks {
  void* hitUser;
  QWepHitCallback hit;
  void* collideUser;
  QWepCollideCallback collide;
};

// Install a node subtree's weapon-hit or collide callback unless one is
// installed; with mark the node becomes a proximity node. 1 when installed.
int qWepSetHitCallback(void* user, gwNode* node, int mark, QWepHitCallback callback);
int qWepSetCollideCallback(void* user, gwNode* node, QWepCollideCallback callback);
int qWepRemoveHitCallbacks(gwNode* node);
int qWepNodeHasHitRecord(gwNode* node);
int qWepHitRecordIsTop(gwNode* node, QWepHitCallbacks* record);
int qWepResetHitRecords();
int qWepDispatchHit(QWepType* type, gwNode* shooter, const QVec3* origin, gwDIHit* hit, float damage,
                    QAnimDef* override);
float qWepDispatchCollide(const QVec3* position, gwDIHit* hit, float amount);
// Origin then hit point.
const QVec3* qWepGetHitPosition();
gwNode* qWepGetHitShooter();
// The owner of the projectile whose impact is being handled (craters and
// quicksand it cuts ask for it); null outside an impact.
gwNode* qWepGetImpactOwner();
int qWepReportKill(int killed, gwDIHit* hit);
int qWepReportHealthRatio(float ratio);
int32_t qWepGetHitCount();

// ---- module ----------------------------------------------------------------------------

int qWepSetSaveEnabled(int on);
// The shooter whose hits the saved hit counter counts; null (the start
// value) counts the hits delivered without a shooter.
int qWepSetTrackedShooter(gwNode* node);
