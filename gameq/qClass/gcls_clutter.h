// Clutter: small scenery scattered over the terrain at mission load by the
// ground textures' templates, filed as instances in the world's cells; some
// can be destroyed by weapon hits or collisions, and craters remove them.
#pragma once

struct QWepType;

#include <cstdint>
#include <string>
#include <vector>

#include "gcls.h"

struct QAnimDef;
struct gwDIHit;

struct ClutterSubstitute {
  float weight;  // share of the placements, the weights summing to 1
  gwNode* node;  // null places nothing
};

// What one reaction section ("OnWeaponHit", "OnCrater", "OnCollide") holds.
struct ClutterReaction {
  float health;
  QAnimDef* anim;
  gwNode* model;
};

struct ClutterParams {
  std::string name;
  std::vector<ClutterSubstitute> substitutes;
  float scale[2] = {1.0f, 1.0f};
  float translateU[2] = {0, 0};
  float translateV[2] = {0, 0};
  float fadeStart[2] = {0, 0};
  float fadeEnd[2] = {0, 0};
  uint8_t alignNormal = 0;
  float rotation[6] = {0, 0, 0, 0, 0, 0};  // x min, x max, y min, y max, z min, z max (radians)
  float cosMaxSlope = -1.0f;
  float cosMinSlope = 1.0f;
  int32_t destructible = 0;
  ClutterReaction onWeaponHit{0, nullptr, nullptr};
  ClutterReaction onCrater{0, nullptr, nullptr};
  ClutterReaction onCollide{0, nullptr, nullptr};
};

struct ClutterPlacement {
  float u, v;  // in [0, 1)
  gwNode* node;
  ClutterParams* params;  // or null
};

int ClutterSetFlag(int on);
int ClutterReadParams(const char* fileName);
// Reads parameters from a reader tree (the file's top-level list).
int ClutterReadParamsTree(struct QRdrNode* tree);
int ClutterAddTemplate(const char* nodeName);
int ClutterLoadTemplates();
int LoadTemplates(gwNode* node);
int LoadTemplate(gwNode* node);
int ClutterPlace(gwNode* world);
int ClutterRemoveInRadius(gwNode* world, const float* centre, float radius);
int ClutterFree();

int ClutterOnWeaponHit(void* user, QWepType* weapon, gwDIHit* hit, float damage);
// The health the collision left.
float ClutterOnCollide(void* user, gwDIHit* hit, float amount);

// What the module holds, for tests and the console.
const std::vector<ClutterParams*>& ClutterParamsList();
const std::vector<ClutterPlacement>* ClutterPlacementsFor(const QTextureEntry* texture);
