#include "world_shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace worldshape {

namespace {

// What sets one database's ground apart from the others'.
struct Terrain {
  float swell, ripple, lift;  // metres: the long hills, the short ones, the base of the hills
  float fx, fz, fr;           // waviness of the long hills across x and z, of the short ones
  float phase;                // shifts the hills so no two maps share a crest
  float trackSlope, trackHalfWidth;
  float padHalf;              // the concrete pad's half side
  float mudBelow;             // hollows below this height outside the arena are mud
};

// c1 rolling farmland; c2 low wet country with wide mud; c3 high dry ridges
// with a broad dirt road and no mud; c4 a built-up plateau with a large pad;
// t1 a gentle training meadow with a wide pad and a straight dirt lane; lab a
// flat proving floor all of concrete; dev1 soft marsh, mud wherever the ground
// dips; dev2 steep broken hills crossed by a steep dirt cut.
constexpr Terrain kTerrains[kGrounds] = {
    {18.0f, 9.0f, 14.0f, 0.0061f, 0.0047f, 0.013f, 0.0f, 0.35f, 14.0f, 48.0f, 6.0f},
    {9.0f, 4.0f, 5.0f, 0.0043f, 0.0071f, 0.019f, 1.3f, -0.6f, 10.0f, 40.0f, 5.0f},
    {34.0f, 12.0f, 26.0f, 0.0078f, 0.0039f, 0.011f, 2.1f, 0.1f, 22.0f, 36.0f, -100.0f},
    {14.0f, 6.0f, 30.0f, 0.0052f, 0.0058f, 0.016f, 0.7f, 1.2f, 16.0f, 96.0f, 22.0f},
    {6.0f, 2.0f, 3.0f, 0.0031f, 0.0029f, 0.021f, 0.4f, 0.0f, 18.0f, 64.0f, -100.0f},
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2048.0f, -100.0f},
    {5.0f, 3.0f, 1.0f, 0.0067f, 0.0083f, 0.027f, 2.7f, -1.4f, 6.0f, 20.0f, 4.0f},
    {46.0f, 18.0f, 20.0f, 0.0091f, 0.0087f, 0.009f, 3.3f, 2.4f, 12.0f, 24.0f, -100.0f},
};

const Terrain& terrain(int database) { return kTerrains[std::clamp(database, 1, kGrounds) - 1]; }

// The names by ground number - 1, and each one's id in the game's table of
// databases (c4b, id 4, has no ground of its own).
constexpr const char* kNames[kGrounds] = {"c1", "c2", "c3", "c4", "t1", "lab", "dev1", "dev2"};
constexpr int kGameIds[kGrounds] = {0, 1, 2, 3, 5, 6, 7, 8};

}  // namespace

int databaseOfName(const char* name) {
  if (!name) return 0;
  for (int i = 0; i < kGrounds; ++i)
    if (std::strcmp(name, kNames[i]) == 0) return i + 1;
  return 0;
}

const char* databaseName(int database) {
  return database >= 1 && database <= kGrounds ? kNames[database - 1] : nullptr;
}

int gameDatabaseId(int database) { return database >= 1 && database <= kGrounds ? kGameIds[database - 1] : -1; }

float height(float x, float z, int database) {
  const Terrain& t = terrain(database);
  const float dx = x - kArenaX, dz = z - kArenaZ;
  const float r = std::sqrt(dx * dx + dz * dz);
  // 0 inside the arena, rising smoothly to full hills 400 m beyond its rim.
  const float s = std::clamp((r - kArenaRadius) / 400.0f, 0.0f, 1.0f);
  const float blend = s * s * (3.0f - 2.0f * s);
  const float hills = t.swell * std::sin(x * t.fx + t.phase) * std::cos(z * t.fz) +
                      t.ripple * std::sin((x + z) * t.fr + t.phase) + t.lift;
  return blend * hills;
}

const char* surfaceName(Surface s) {
  static const char* const kNames[kSurfaceKinds] = {"grass", "dirt", "mud", "concrete"};
  return kNames[s];
}

const char* textureName(Surface s) {
  static const char* const kNames[kSurfaceKinds] = {"ter_grass", "ter_dirt", "ter_mud", "ter_concrete"};
  return kNames[s];
}

Surface surfaceAt(float x, float z, int database) {
  const Terrain& t = terrain(database);
  const float dx = x - kArenaX, dz = z - kArenaZ;
  // A concrete pad at the arena's centre, a dirt track crossing the map, mud
  // in the hollows.
  if (std::fabs(dx) < t.padHalf && std::fabs(dz) < t.padHalf) return kConcrete;
  if (std::fabs(dz + t.trackSlope * dx) < t.trackHalfWidth) return kDirt;
  const float r = std::sqrt(dx * dx + dz * dz);
  if (r > kArenaRadius + 200.0f && height(x, z, database) < t.mudBelow) return kMud;
  return kGrass;
}

}  // namespace worldshape
