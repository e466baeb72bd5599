// The shape of the battle map c1: a 2048 m square of rolling ground with a
// flat arena in its middle, and which surface covers each place. Shared by
// the world maker and its tests, so both agree on the ground.
#pragma once

namespace worldshape {

constexpr float kSize = 2048.0f;      // metres on each side, from (0, 0) to (2048, -2048)
constexpr float kCell = 128.0f;       // partition cell and terrain node
constexpr int kCells = 16;            // per side
constexpr int kQuads = 8;             // per cell side: 16 m quads
constexpr float kArenaX = 1024.0f, kArenaZ = -1024.0f, kArenaRadius = 320.0f;

// Ground height at (x, z): hills toward the edges, the arena flat at 0.
float height(float x, float z);

// Surface kinds of the ground, by the soil names of the surface table.
enum Surface { kGrass, kDirt, kMud, kConcrete, kSurfaceKinds };
const char* surfaceName(Surface s);  // "grass", "dirt", "mud", "concrete"
const char* textureName(Surface s);  // "ter_grass", ...
// The surface of the quad whose centre is (x, z).
Surface surfaceAt(float x, float z);

}  // namespace worldshape
