// Intersection queries over a terrain of 64 by 64 cells: each cell holds a
// terrain patch of 32 triangles with rolling heights, and 2,000 crates
// stand about. One iteration runs 10,000 ground queries (vehicles, objects,
// feet) or 10,000 segment queries (line of sight and projectiles, 30 to 300
// units long, sloping down toward the ground).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "gcls.h"
#include "gmod.h"
#include "qvid.h"

namespace {

// 64 cells of 64 units make a side of 4096. The world covers x from 0 to 4096 and z from 0 down to
// -4096, which is why z values are negated throughout.
constexpr int kCells = 64;
constexpr float kCell = 64;
constexpr float kWorldSize = kCells * kCell;
// 4 by 4 quads of two triangles give the 32 per patch, each quad 16 units wide.
constexpr int kPatch = 4;  // quads per cell side
constexpr int kCrates = 2000;
constexpr int kQueries = 10000;

uint32_t gSeed = 2024;
float nextUnit() {
  gSeed = gSeed * 1103515245u + 12345u;
  return static_cast<float>((gSeed >> 8) & 0xFFFF) / 65535.0f;
}

// Depends on world x and z alone, so neighbouring patches compute the same heights along their
// shared edge and leave no gap. Values stay within -12 and 12.
float terrainHeight(float x, float z) { return 12.0f * std::sin(x * 0.011f) * std::cos(z * 0.007f); }

QMaterial* material() {
  QMaterial t{};
  gModMaterialDefaults(&t);
  return gModInternMaterial(&t);
}

// The patch of one cell in world coordinates, triangles facing up.
QModel3D* patchModel(float x0, float z0, QMaterial* mat) {
  QModel3D* m = gModNewModel();
  const float step = kCell / kPatch;
  QIdSet zone{0, {kQIdAny, kQIdAny, kQIdAny}};
  for (int i = 0; i < kPatch; ++i) {
    for (int j = 0; j < kPatch; ++j) {
      const float xa = x0 + step * static_cast<float>(i), xb = xa + step;
      // Rows advance toward negative z. For x0 = z0 = 0 and i = j = 0, xa = 0, xb = 16, za = -16
      // and zb = 0.
      const float za = z0 - step * static_cast<float>(j + 1), zb = za + step;
      const QVec3 a{xa, terrainHeight(xa, za), za}, b{xa, terrainHeight(xa, zb), zb};
      const QVec3 c{xb, terrainHeight(xb, zb), zb}, d{xb, terrainHeight(xb, za), za};
      // Four rolling heights need not lie in one plane, so the quad is split along a-c. Both
      // triangles keep the winding whose right-hand normal points to +y; reordering the corners
      // would turn them face down.
      const QVec3 t1[3] = {a, b, c}, t2[3] = {a, c, d};
      gModAddPolygon(m, 3, t1, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 0, 0, &zone, nullptr);
      gModAddPolygon(m, 3, t2, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 0, 0, &zone, nullptr);
    }
  }
  return m;
}

// A crate of 4 by 3 by 4 with outward faces around its local origin.
QModel3D* crateModel(QMaterial* mat) {
  QModel3D* m = gModNewModel();
  // Minimum corner, then maximum. The base is at y = 0, so moving a node to the terrain height
  // stands the crate on the ground.
  const float box[6] = {-2, 0, -2, 2, 3, 2};
  QMatrix identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  QVec3 c[8];
  qMtxTransformBox(&identity, box, c);
  // Indices into the corners in the order qMtxTransformBox writes them; the table and that order
  // must change together or the faces no longer wind outward.
  static const int kFaces[6][4] = {{0, 4, 7, 3}, {0, 1, 5, 4}, {5, 1, 2, 6}, {7, 6, 2, 3}, {0, 3, 2, 1}, {4, 5, 6, 7}};
  QIdSet zone{0, {kQIdAny, kQIdAny, kQIdAny}};
  for (const auto& f : kFaces) {
    const QVec3 pos[4] = {c[f[0]], c[f[1]], c[f[2]], c[f[3]]};
    gModAddPolygon(m, 4, pos, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 0, 0, &zone, nullptr);
  }
  return m;
}

gwNode* buildTerrain() {
  gModInit();
  gModStart();
  gClsInit();
  gwNode* world = gwWorldNew();
  gwWorldSetExtents(world, kWorldSize, -kWorldSize);
  // Partition cells have the same size and origin as the patches, so each patch covers exactly one
  // cell.
  gwWorldSetPartition(world, kCell, -kCell);
  QMaterial* mat = material();
  for (int c = 0; c < kCells; ++c) {
    for (int r = 0; r < kCells; ++r) {
      gwNode* n = gwObject3DNew();
      // The patch vertices are already in world coordinates, so this node gets no translation,
      // unlike the crates.
      gwNodeSetModel(n, patchModel(kCell * static_cast<float>(c), -kCell * static_cast<float>(r), mat));
      gwSceneUpdate();
      gwNodeAddChild(world, n);
    }
  }
  // One model shared by all crate nodes, whereas each terrain cell has a model of its own.
  QModel3D* crate = crateModel(mat);
  for (int i = 0; i < kCrates; ++i) {
    gwNode* n = gwObject3DNew();
    gwNodeSetModel(n, crate);
    // The margin of 8 keeps x between 8 and 4088, so a crate reaching 2 units from its centre
    // stays inside the world.
    const float x = 8 + nextUnit() * (kWorldSize - 16), z = -8 - nextUnit() * (kWorldSize - 16);
    gwObject3DTranslate(n, x, terrainHeight(x, z), z);
    gwSceneUpdate();
    gwNodeAddChild(world, n);
  }
  gwSceneUpdate();
  return world;
}

void tearDown() {
  // Reverse of the set-up order: the scene's nodes go before the model module whose models they
  // use. Each buildTerrain call is paired with one tearDown, as the library may run a benchmark
  // function several times.
  gClsSceneFree();
  gModShutdown();
}

void BM_GroundQueries(benchmark::State& state) {
  gwNode* world = buildTerrain();
  // Drawn before the loop so that random numbers and sines are not timed.
  std::vector<QVec3> points(kQueries);
  for (QVec3& p : points) {
    p.x = nextUnit() * kWorldSize;
    p.z = -nextUnit() * kWorldSize;
    // 20 units up clears the crates, which are 3 high, so each query starts above whatever lies
    // beneath it.
    p.y = terrainHeight(p.x, p.z) + 20;
  }
  gwDIResult result{};
  int64_t hits = 0;
  for (auto _ : state) {
    for (const QVec3& p : points) {
      // The same result is reused by each query, and its count is read only after a return of 0.
      if (gwDIQueryGround(world, p.x, p.y, p.z, &result) == 0) hits += result.count;
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kQueries);
  // Sums the counts rather than the successful queries, so it can exceed 1 where a query reports
  // several hits.
  state.counters["hits_per_query"] =
      static_cast<double>(hits) / static_cast<double>(state.iterations() * kQueries);
  tearDown();
}
BENCHMARK(BM_GroundQueries)->Unit(benchmark::kMillisecond);

void BM_SegmentQueries(benchmark::State& state) {
  gwNode* world = buildTerrain();
  // Segment i is stored as a pair: its start at 2 * i and its end at 2 * i + 1.
  std::vector<QVec3> ends(2 * kQueries);
  for (int i = 0; i < kQueries; ++i) {
    // The margin of 300 equals the longest segment, so an end cannot leave the world: from x =
    // 300, heading straight toward -x for 300 units, it stops at the edge, 0.
    const float x = 300 + nextUnit() * (kWorldSize - 600), z = -300 - nextUnit() * (kWorldSize - 600);
    const float heading = nextUnit() * 6.2831853f, length = 30 + nextUnit() * 270;
    const float ex = x + std::cos(heading) * length, ez = z + std::sin(heading) * length;
    ends[2 * i] = QVec3{x, terrainHeight(x, z) + 15, z};
    // The end lies from 5 below to 15 above the ground, against a start 15 above it. About a
    // quarter of the ends are therefore underground, which mixes segments that must meet the
    // terrain with ones that may pass clear.
    ends[2 * i + 1] = QVec3{ex, terrainHeight(ex, ez) - 5 + nextUnit() * 20, ez};
  }
  gwDIResult result{};
  int64_t hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kQueries; ++i) {
      const QVec3& s = ends[2 * i];
      const QVec3& e = ends[2 * i + 1];
      if (gwDIQuerySegment(world, s.x, s.y, s.z, e.x, e.y, e.z, &result) == 0) hits += result.count;
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kQueries);
  state.counters["hits_per_query"] =
      static_cast<double>(hits) / static_cast<double>(state.iterations() * kQueries);
  tearDown();
}
BENCHMARK(BM_SegmentQueries)->Unit(benchmark::kMillisecond);

}  // namespace
