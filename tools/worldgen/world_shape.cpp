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
// with a broad dirt road and no mud; c4 a built-up plateau with a large pad.
constexpr Terrain kTerrains[kDatabases] = {
    {18.0f, 9.0f, 14.0f, 0.0061f, 0.0047f, 0.013f, 0.0f, 0.35f, 14.0f, 48.0f, 6.0f},
    {9.0f, 4.0f, 5.0f, 0.0043f, 0.0071f, 0.019f, 1.3f, -0.6f, 10.0f, 40.0f, 5.0f},
    {34.0f, 12.0f, 26.0f, 0.0078f, 0.0039f, 0.011f, 2.1f, 0.1f, 22.0f, 36.0f, -100.0f},
    {14.0f, 6.0f, 30.0f, 0.0052f, 0.0058f, 0.016f, 0.7f, 1.2f, 16.0f, 96.0f, 22.0f},
};

const Terrain& terrain(int database) { return kTerrains[std::clamp(database, 1, kDatabases) - 1]; }

}  // namespace

int databaseOfName(const char* name) {
  if (!name || std::strlen(name) != 2 || name[0] != 'c' || name[1] < '1' || name[1] > '0' + kDatabases) return 0;
  return name[1] - '0';
}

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
