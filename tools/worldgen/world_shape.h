// The shape of the databases' grounds: the battle maps c1-c4, the training
// ground t1, the lab's floor and the developers' dev1 and dev2, each a
// 2048 m square of ground with a flat arena in its middle, and which surface
// covers each place. They share the layout but not the ground: each has its
// own hills (height and waviness) and its own soil mix. Shared by the world
// maker, the record maker and their tests, so all agree on the ground.
#pragma once

namespace worldshape {

constexpr float kSize = 2048.0f;      // metres on each side, from (0, 0) to (2048, -2048)
constexpr float kCell = 128.0f;       // partition cell and terrain node
constexpr int kCells = 16;            // per side
constexpr int kQuads = 8;             // per cell side: 16 m quads
constexpr float kArenaX = 1024.0f, kArenaZ = -1024.0f, kArenaRadius = 320.0f;
constexpr int kDatabases = 4;         // the battle operations c1 to c4
constexpr int kGrounds = 8;           // every database with a ground: c1-c4, t1, lab, dev1, dev2

// The ground number (1-8) of a database name "c1".."c4", "t1", "lab",
// "dev1", "dev2"; 0 for any other.
int databaseOfName(const char* name);
// The name of ground number 1-8; null for any other.
const char* databaseName(int database);
// The game's database id (its table of database names) of ground 1-8.
int gameDatabaseId(int database);

// Ground height at (x, z) of a database: hills toward the edges, the arena
// flat at 0.
float height(float x, float z, int database = 1);

// Surface kinds of the ground, by the soil names of the surface table.
enum Surface { kGrass, kDirt, kMud, kConcrete, kSurfaceKinds };
const char* surfaceName(Surface s);  // "grass", "dirt", "mud", "concrete"
const char* textureName(Surface s);  // "ter_grass", ...
// The surface of the quad whose centre is (x, z).
Surface surfaceAt(float x, float z, int database = 1);

}  // namespace worldshape
