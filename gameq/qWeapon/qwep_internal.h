// The weapon engine's shared state and helpers between its files.
#pragma once

#include <vector>

#include "qwep.h"

struct QWepSplashEntry {
  QWepType* type;
  gwNode* shooter;
  QVec3 origin;
  gwDIHit hit;
  float damage;
};

struct QWepState {
  // Types.
  std::vector<QWepType> types;
  QRdrNode* tree = nullptr;
  QSound* warnings[4] = {};
  float maxCraterRadius = 30.0f;
  gwNode* parent = nullptr;
  gwNode* world = nullptr;
  gwNode* tick = nullptr;
  int32_t loadFireEffects = 1;
  int32_t impactAnimations = 1;
  // Pool.
  std::vector<QWepProjectile> pool;
  QWepProjectile* freeList = nullptr;
  int32_t poolWanted = 0;
  int32_t poolCreated = 0;
  std::vector<std::vector<gwNode*>> spareModels;  // per type index: flyout model copies for reuse
  std::vector<gwNode*> glowFree;
  std::vector<gwNode*> glowAll;
  QIdSet tickIdSet{};
  // Next-shot settings.
  float nextDamageScale = 1.0f, nextRangeScale = 1.0f, nextTurnScale = 1.0f, nextFollowFactor = 1.0f;
  int32_t nextFollow = 0;
  int32_t nextShowImpact = 1;
  const int32_t* nextLock = nullptr;
  const QWepLockTarget* nextLockTarget = nullptr;
  // Impacts.
  int32_t splashOn = 1;
  int32_t recording = 1;
  QWepSplashEntry splash[kQWepSplashQueueMax];
  int32_t splashCount = 0;
  int32_t showImpact = 1;  // of the beam being updated
  float followCeiling = 30.0f;
  // Hits.
  std::vector<QWepHitCallbacks*> records;
  QVec3 hitPosition[2] = {};
  gwNode* shooter = nullptr;
  gwNode* impactOwner = nullptr;  // of the impact being handled
  int32_t killed = 0;
  gwDIHit* killHit = nullptr;
  gwDIHit killHitCopy{};
  float healthRatio = 1.0f;
  int32_t hitCount = 0;
  gwNode* tracked = nullptr;
  // Module.
  int32_t saveEnabled = 1;
};

extern QWepState gWep;

// Approximate square root on the float's bits.
inline float qwepRoot(float x) { return qMathFastSqrt(x); }

// The surface kind of a hit (0 for none or an unknown kind).
int qwepSurfaceKind(const gwDIHit* hit);
// Leaves the nodes out of queries while held.
struct QWepHidden {
  gwNode* nodes[2] = {};
  uint32_t was[2] = {};
  void hide(gwNode* node);
  ~QWepHidden();
};
// Nearest hit of a segment for the type (its damage-texture slot, nodes
// kept out of weapon queries left out), with the water rule; false when none.
bool qwepSegmentHit(QWepType* type, const QVec3* from, const QVec3* to, gwDIHit* out);
// The water rule on a nearest-segment result: unless the type goes off on
// water, a nearest hit on water plays the water item and the nearest dry hit
// counts instead. False when none remains.
bool qwepWaterRule(QWepType* type, gwDIResult* result, int nearest, gwDIHit* out);
void qwepProjectileHit(QWepType* type, QWepProjectile* projectile, gwDIHit* hit);
void qwepDeliverSplashQueue();
void qwepPlayRandom(QSound* const* sounds, int32_t count, const QVec3* at, float volume);
void qwepOrient(gwNode* node, const QVec3* direction);
QWepHitCallbacks* qwepRecordOf(gwNode* node);
void qwepDestroyPool();
// True while the node is still in the scene's pool (and named with prefix, when given).
bool qwepOwnNode(gwNode* node, const char* prefix);
gwNode* qwepTakeGlow(const float* color, float nearRange, float farRange);
void qwepReturnGlow(gwNode* light);
void qwepResetHitState();
void qwepStartMuzzle(QWepType* type, const QVec3* at, const QVec3* dir, QAnimDef** slots);
