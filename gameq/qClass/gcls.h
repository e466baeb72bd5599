// The scene graph's module life cycle.
#pragma once

int gClsInit();
int gClsShutdown();

#include <cstdint>

#include "gmod_idset.h"
#include "qmath.h"

struct gwNode;
struct QMaterial;
struct QTextureEntry;

// ---- camera class data ----------------------------------------------------

// A camera node's class data; the scene archive stores it as 488 bytes.
struct gwCameraData {
  gwNode* world;
  gwNode* window;
  gwNode* horizon;
  gwNode* flatHorizon;
  uint32_t flags;  // 1 sound listener, 2 explicit matrix, 4 placement changed, 8 unlit
  QVec3 position;
  QVec3 rotation;
  QVec3 worldPosition;
  QVec3 worldAngles;
  QMatrix worldMatrix;
  QVec3 forward;
  QMatrix explicitMatrix;
  float nearDist, farDist;
  QVec3 nearPoint, farPoint;
  float lodMultiplier;
  float lodFactor;
  float zoom[2];
  float baseFov[2];
  float fov[2];
  float halfAngles[2];
  int32_t frustumStale;
  QVec3 apex;
  QVec3 farCorners[4];
  int32_t projectionStale;
  QVec3 planeNormals[6];
  int32_t matrixStale;
  QVec3 worldPlaneNormals[6];
  int32_t reserved1;
  float projFactors[2];  // 1 / tan(half angle), horizontal and vertical
  int32_t reserved2;
  int32_t fixedZone;
  QIdSet zone;
};

// Window origin and size; 0, else a status (3 another class, 5 no node or data).
int gwWindowGetOrigin(gwNode* window, int32_t* x, int32_t* y);
int gwWindowGetResolution(gwNode* window, int32_t* w, int32_t* h);

// ---- intersection query results ---------------------------------------------

struct gwDIHit {
  QVec3 normal;
  QVec3 point;
  QIdSet zone;
  float distance;
  QMaterial* material;
  gwNode* node;
  void* owner;
};

constexpr int kGwDIMaxHits = 32;

struct gwDIResult {
  uint8_t count;
  uint8_t secondCount;
  gwDIHit hits[kGwDIMaxHits];
};

// The owner a hit on this node reports: its own owner pointer, or that of the
// first ancestor that has one while the owner-on-ancestor flag leads upward.
void* gwDIHitOwner(gwNode* node);

// ---- scene archive ------------------------------------------------------------

// The texture entry for a texture index of the scene archive being read.
QTextureEntry* gClsArchiveResolveTexture(int32_t index);
