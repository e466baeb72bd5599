// The skis a Trov rides on: two invisible bars under the feet and the
// Trov's centre, seven ground samples in one query, settling, tilting and
// pushing the Trov, and answering the feet's ground and water questions.
#pragma once

#include <cstdint>

#include "Camera.h"
#include "gcls.h"
#include "qmath.h"

class CQTrov;

// Terrain kinds the skis treat apart.
constexpr int kTerrainWater = 1;
constexpr int kTerrainTrov = 7;
constexpr int kTerrainLava = 8;
constexpr int kTerrainNoSlip = 10;
constexpr float kSkiPitchLimit = 0.5735760f;  // sine of 35 degrees
constexpr float kSkiNoWater = -300.0f;
constexpr int kSkiPoints = 7;


// Results of one point's ground pick.
struct CQSkiGround {
  float height = 0.0f;
  int hit = 0;  // index of the chosen hit
  bool inWater = false;
  float water = kSkiNoWater;
};

class CQTrovSkis {
 public:
  CQTrovSkis(CQTrov* trov, float halfSpacing, float length);
  ~CQTrovSkis();
  CQTrovSkis(const CQTrovSkis&) = delete;
  CQTrovSkis& operator=(const CQTrovSkis&) = delete;

  void Reset();
  // One frame's solve; the answer is the airborne state.
  bool Solve(float dt);
  void SetPointSpeeds(float v);
  float GroundHeightAt(int ski, float z, gwDIHit* out) const;
  float HeightAboveSki(int ski, float y, float z, gwDIHit* out) const;
  bool WaterAt(int ski, float z, float* waterHeight) const;
  bool AdjustFoot(int ski, QVec3* point) const;
  // The world position of a ski's middle point.
  QVec3 MiddlePoint(int ski) const { return world[ski * 3 + 1]; }

  // The pieces of the solve, kept apart so each rule can be checked alone.
  static CQSkiGround PickGround(const gwDIResult& result, float y, float step);
  static bool IntegratePoint(float dt, float* y, float* v, float ground, float gravity);
  static bool SlopeSlide(float dt, const gwDIHit& hit, QVec3* push);
  static bool AllowsSliding(const gwDIHit& hit);
  static int TerrainOf(const gwDIHit& hit);
  // Where terrain kinds come from: the material's surface type through the
  // game's terrain table (tests may replace it).
  static int (*terrainOfSurface)(int surfaceType);

  float ProfileHeight(int ski, float z) const {
    const float* p = profile[ski];
    return p[0] * z * z - p[1] * z + p[2];
  }
  int ChoosePoint(int ski, float z) const;

  CQTrov* owner;
  uint8_t pushed = 0;
  QMatrix placement{};
  CQNodeHandle* base = nullptr;
  CQNodeHandle* skiNodes[2] = {nullptr, nullptr};
  float skiSin[2] = {0, 0}, skiCos[2] = {1, 1};
  float profile[2][3] = {};
  uint8_t level[2] = {1, 1};
  float pitch[2] = {0, 0};
  float halfSpacing;
  QVec3 world[kSkiPoints] = {};
  QVec3 local[kSkiPoints] = {};
  float ground[kSkiPoints] = {};
  float speed[kSkiPoints] = {};
  float water[kSkiPoints] = {};
  int32_t inWater[kSkiPoints] = {};
  gwDIHit hits[kSkiPoints] = {};
  float above[kSkiPoints] = {};
  float height[kSkiPoints] = {};
  uint8_t fastRise[kSkiPoints] = {};
  float length;
  float half, quarter, inverse, inverseSquared;

 private:
  float offsets_[2] = {0, 0};
  void SetLocalPoints(int ski, float middleZ);
  void SetPose(int ski, float angle, float offset);
  void SolveSki(int ski, float dt, float middleZ, const QVec3* pushTarget, QVec3* push);
};

// The shared work area of the ground queries: one result per point.
gwDIResult* TrovSkiWorkArea();
