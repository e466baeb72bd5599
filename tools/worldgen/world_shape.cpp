#include "world_shape.h"

#include <algorithm>
#include <cmath>

namespace worldshape {

float height(float x, float z) {
  const float dx = x - kArenaX, dz = z - kArenaZ;
  const float r = std::sqrt(dx * dx + dz * dz);
  // 0 inside the arena, rising smoothly to full hills 400 m beyond its rim.
  const float t = std::clamp((r - kArenaRadius) / 400.0f, 0.0f, 1.0f);
  const float blend = t * t * (3.0f - 2.0f * t);
  const float hills = 18.0f * std::sin(x * 0.0061f) * std::cos(z * 0.0047f) + 9.0f * std::sin((x + z) * 0.013f) + 14.0f;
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

Surface surfaceAt(float x, float z) {
  const float dx = x - kArenaX, dz = z - kArenaZ;
  // A concrete pad at the arena's centre, a dirt track crossing the map, mud
  // in the hollows.
  if (std::fabs(dx) < 48.0f && std::fabs(dz) < 48.0f) return kConcrete;
  if (std::fabs(dz + 0.35f * dx) < 14.0f) return kDirt;
  const float r = std::sqrt(dx * dx + dz * dz);
  if (r > kArenaRadius + 200.0f && height(x, z) < 6.0f) return kMud;
  return kGrass;
}

}  // namespace worldshape
