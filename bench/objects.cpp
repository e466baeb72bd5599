// Game objects in the reference scene: 64 vehicles stand on the terrain
// among the scene's 64 objects, 32 of each side. One iteration is one frame
// of targeting work: each of the 32 shooters tests line of sight to its
// nearest enemy and solves a lead-aim point for it. The second benchmark
// times one owner lookup of a hit node.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "NodeOwner.h"
#include "Vehicle.h"
#include "gcls.h"
#include "refscene.h"

namespace {

constexpr int kPerSide = 32;

class Walker : public CQVehicle {
 public:
  explicit Walker(uint32_t team) { SetTeams(team); }
  void TakeCamera() override {}
  CQCamera* GetCamera(int) override { return nullptr; }
  CQCamera* GetDefaultCamera() override { return nullptr; }
  float GetSpeed() override { return 0; }
  float ThrottleToSpeed(float) override { return 0; }
  float SpeedToThrottle(float) override { return 0; }
  float TimeToReachSpeed(float) override { return 0; }
  float TimeToReachCurrentSpeed() override { return 0; }
  float TimeToReachThrottle(float) override { return 0; }
  float ThrottleReachableIn(float) override { return 0; }
  float TurnRadius(float, float) override { return 0; }
  float CurrentTurnRadius() override { return 0; }
  float TurnRadiusAtThrottle(float, float) override { return 0; }
  float ThrottleForTurnRadius(float, float) override { return 0; }
  bool IsJumping() override { return false; }
  bool TestAimLimit(float) override { return true; }
};

// The seed is fixed but not reset, so a second Field takes the next stretch of the sequence and
// gets a different layout.
uint32_t gSeed = 77;
float nextUnit() {
  gSeed = gSeed * 1103515245u + 12345u;
  // Drops the low 8 bits, the least random ones in this kind of generator. The result runs from 0
  // to 1 with both ends possible.
  return static_cast<float>((gSeed >> 8) & 0xFFFF) / 65535.0f;
}

struct Field {
  // Declared first, so it exists before nodes are added to its world and is destroyed after the
  // aims and walkers.
  refscene::Scene scene;
  std::vector<std::unique_ptr<Walker>> walkers;
  std::vector<CQTargetRef> aims;  // shooter i against its nearest enemy

  Field() : scene(makeOptions()) {
    for (int i = 0; i < 2 * kPerSide; ++i) {
      // Indices 0 to 31 are team 1 and 32 to 63 team 2; the pairing loops below rely on this
      // split.
      auto w = std::make_unique<Walker>(i < kPerSide ? 1 : 2);
      gwNode* n = gwObject3DNew();
      const float x = 2000.0f + 800.0f * nextUnit(), z = -2000.0f - 800.0f * nextUnit();
      gwObject3DTranslate(n, x, refscene::Scene::groundHeight(x, z) + 3.0f, z);
      gwSceneUpdate();
      gwNodeAddChild(scene.world(), n);
      w->SetNode(n);
      w->velocity = QVec3{8.0f * nextUnit() - 4.0f, 0.0f, 8.0f * nextUnit() - 4.0f};
      walkers.push_back(std::move(w));
    }
    gwSceneUpdate();
    // Runs only once all walkers are placed, because distanceSquared is read straight from each
    // new reference.
    for (int i = 0; i < kPerSide; ++i) {
      Walker* best = nullptr;
      CQTargetRef bestRef;
      for (int j = kPerSide; j < 2 * kPerSide; ++j) {
        CQTargetRef r(walkers[i].get(), walkers[j].get());
        // A null best accepts the first enemy without reading the empty bestRef. The strict
        // comparison keeps the lower index on a tie.
        if (!best || r.distanceSquared < bestRef.distanceSquared) {
          best = walkers[j].get();
          bestRef = r;
        }
      }
      aims.push_back(bestRef);
    }
  }
  static refscene::Options makeOptions() {
    refscene::Options o;
    o.objects = 64;
    return o;
  }
};

void BM_TargetingFrame(benchmark::State& state) {
  // Built outside the timed loop. The loop moves no walker, so the pairs chosen in Field stay the
  // nearest ones.
  Field field;
  int visible = 0, solved = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPerSide; ++i) {
      CQTargetRef& r = field.aims[static_cast<size_t>(i)];
      CQTargetable* shooter = r.source;
      CQTargetable* target = r.GetTarget();
      visible += shooter->LineOfSightInWorld(field.scene.world(), target, nullptr) ? 1 : 0;
      QVec3 aim;
      shooter->ComputeAimPoint(&r, nullptr, &aim);
      const QVec3 d{aim.x - shooter->GetWorldPosition()[0], aim.y - shooter->GetWorldPosition()[1],
                    aim.z - shooter->GetWorldPosition()[2]};
      // Starts at zero so that DoNotOptimize reads a defined value even if no solution is written.
      float t = 0.0f;
      solved += SolveLeadTime(d, target->velocity, 300.0f, &t) ? 1 : 0;
      benchmark::DoNotOptimize(t);
    }
  }
  // Mean per frame, between 0 and 32: 640 sightings over 40 iterations give 16.
  state.counters["visible"] = static_cast<double>(visible) / static_cast<double>(state.iterations());
  state.counters["solved"] = static_cast<double>(solved) / static_cast<double>(state.iterations());
}

void BM_OwnerLookup(benchmark::State& state) {
  Field field;
  // Two entries per walker, 128 in all, so lookups alternate between a vehicle's own node and its
  // centroid node.
  std::vector<gwNode*> nodes;
  for (auto& w : field.walkers) {
    nodes.push_back(w->node);
    nodes.push_back(w->GetCentroidNode());
  }
  size_t i = 0;
  for (auto _ : state) {
    CQTargetable* owner = CQNodeOwner(nodes[i]).GetEntity();
    benchmark::DoNotOptimize(owner);
    // Wraps by comparison, since a division would weigh on a timing this short.
    if (++i == nodes.size()) i = 0;
  }
}

}  // namespace

BENCHMARK(BM_TargetingFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OwnerLookup)->Unit(benchmark::kNanosecond);
