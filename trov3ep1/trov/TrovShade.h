// Trovs standing in the shade of buildings or hills are drawn darker: each
// Trov in turn casts a segment toward the sun, and its own light level fades
// toward dark or lit. While a Trov's level differs from the sun's, render
// hooks set the sun to that level for the Trov's drawing only.
#pragma once

#include <cstdint>

struct gwNode;
class CQTrov;
class CQTrovParts;

constexpr float kShadeLitLevel = 1.0f;
constexpr float kShadeFadeSpeed = 1.0f;  // level per second
constexpr float kShadeRayLength = -150.0f;  // times the sun's direction
// Nodes that never shade a Trov (the targeting-free flag).
constexpr int kShadeExcludeFlags = 0x40000;

class CQOccluderFade {
 public:
  // Both levels become the sun's intensity (lit without a sun); a node's
  // render hooks are switched off.
  void Reset(gwNode* node);

  float savedIntensity = 0.0f;
  float targetLevel = kShadeLitLevel;
  float currentLevel = kShadeLitLevel;
};

class CQTrovOccluder {
 public:
  CQTrovOccluder(CQTrov* trov, CQTrovParts* parts);
  virtual ~CQTrovOccluder();
  CQTrovOccluder(const CQTrovOccluder&) = delete;
  CQTrovOccluder& operator=(const CQTrovOccluder&) = delete;

  // The Trov's node (the hooks go on it); the test starts from its "centroid"
  // descendant, or from the node itself without one.
  void Bind(gwNode* node);
  // One frame: the shade test when it is this record's turn, the fade, the hooks.
  void Update(float dt);
  // Back to the sun's level, hooks off.
  void Reset();

  CQTrov* trov;
  CQTrovParts* parts;
  uint8_t shaded = 0;
  CQOccluderFade fade;
  int32_t index;
  gwNode* node = nullptr;
  gwNode* centroid = nullptr;
};

// The "ShadowParts" detail setting: stored, and applied at once while a
// mission runs.
void ShadingSetEnabled(bool on);
// Installs (with a sun) or removes the render hooks and resets every Trov's
// record; true when shading is in force.
bool ShadingEnable(bool on);
// The Core State's resume: applies the stored request again.
bool ShadingResume();
bool ShadingRequested();
bool ShadingActive();
// The sun in use (null when none).
gwNode* ShadingSunLight();

// The render hooks, exposed for the renderer's tests.
void ShadingPreRender(gwNode* node);
void ShadingPostRender(gwNode* node);

// Counts of the shade tests run (one segment query each) since start.
int64_t ShadingQueryCount();
// The records' numbering restarts once no record is left (a mission's end).
int32_t ShadingRecordCounter();

// Where the loaded world comes from (the mission's by default; tests give
// their own). Null restores the default.
void ShadingSetWorldSource(gwNode* (*world)());
