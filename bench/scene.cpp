// One frame of the scene graph: a world of 10,000 nodes filed in its
// partition cells, 1,000 of them moved by their action callbacks, then the
// per-frame run (callbacks by priority, update queue flushed children before
// parents, movers refiled, dirty cells updated).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gcls.h"
#include "gmod.h"
#include "qvid.h"

namespace {

constexpr int kNodes = 10000;
constexpr int kMovers = 1000;
constexpr float kWorldSize = 4096;
constexpr float kCell = 64;

uint32_t gSeed = 12345;
float nextUnit() {
  gSeed = gSeed * 1103515245u + 12345u;
  return static_cast<float>((gSeed >> 8) & 0xFFFF) / 65535.0f;
}

struct Mover {
  gwNode* node;
  float x, z, dx, dz;
};
std::vector<Mover> gMovers;

// The movers' driver: every mover drives around inside the world, turning
// back at its edges, so that some cross into other cells every frame.
void drive(gwNode*) {
  for (Mover& m : gMovers) {
    m.x += m.dx;
    m.z += m.dz;
    if (m.x < 8 || m.x > kWorldSize - 8) m.dx = -m.dx;
    if (m.z > -8 || m.z < -kWorldSize + 8) m.dz = -m.dz;
    gwObject3DTranslate(m.node, m.x, 0, m.z);
  }
}

QModel3D* boxModel() {
  QModel3D* m = gModNewModel();
  QMaterial t{};
  gModMaterialDefaults(&t);
  QMaterial* mat = gModInternMaterial(&t);
  const QVec3 pos[3] = {{-2, 0, -2}, {2, 0, -2}, {2, 3, 2}};
  QIdSet id{0, {kQIdAny, kQIdAny, kQIdAny}};
  gModAddPolygon(m, 3, pos, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 1, 0, &id, nullptr);
  return m;
}

void buildScene() {
  gModInit();
  gModStart();
  gClsInit();
  gwNode* world = gwWorldNew();
  gwWorldSetExtents(world, kWorldSize, -kWorldSize);
  gwWorldSetPartition(world, kCell, -kCell);
  QModel3D* model = boxModel();
  gMovers.clear();
  for (int i = 0; i < kNodes; ++i) {
    gwNode* n = gwObject3DNew();
    gwNodeSetModel(n, model);
    const float x = 8 + nextUnit() * (kWorldSize - 16), z = -8 - nextUnit() * (kWorldSize - 16);
    gwObject3DTranslate(n, x, 0, z);
    gwNodeAddChild(world, n);
    if (i < kMovers) gMovers.push_back({n, x, z, nextUnit() * 4 - 2, nextUnit() * 4 - 2});
  }
  gwNode* driver = gwNodeNew();
  gwNodeSetActionCallback(driver, drive);
  gwSceneUpdate();
}

void BM_SceneFrame(benchmark::State& state) {
  buildScene();
  for (auto _ : state) {
    ++qVidFrameCount;
    gwSceneRunActions();
  }
  state.counters["nodes"] = kNodes;
  state.counters["moving"] = kMovers;
  gClsSceneFree();
  gModShutdown();
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMicrosecond);

// The same frame's update alone, with the movers placed beforehand.
void BM_SceneUpdateOnly(benchmark::State& state) {
  buildScene();
  for (auto _ : state) {
    state.PauseTiming();
    ++qVidFrameCount;
    drive(nullptr);
    state.ResumeTiming();
    gwSceneUpdate();
  }
  gClsSceneFree();
  gModShutdown();
}
BENCHMARK(BM_SceneUpdateOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
