// Entry/exit fences: 32 AI vehicles asking for their steering point each
// frame among 20 fences of 400 corners (goal: under 0.5 ms a frame).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "InOutFence.h"
#include "qutl_misc.h"

namespace {

constexpr int kFences = 20;
constexpr int kCorners = 400;
constexpr int kVehicles = 32;

// Round red fences of radius 150 on a 5 x 4 grid, 1000 apart.
void buildFences(CQInOutGroup* group) {
  for (int f = 0; f < kFences; ++f) {
    const float cx = static_cast<float>(f % 5) * 1000.0f, cz = static_cast<float>(f / 5) * 1000.0f;
    std::vector<QVec3> v;
    for (int i = 0; i < kCorners; ++i) {
      // Clockwise seen from above, so the inside is the forbidden side.
      const float a = -6.2831853f * static_cast<float>(i) / kCorners;
      v.push_back({cx + 150.0f * std::cos(a), 0.0f, cz + 150.0f * std::sin(a)});
    }
    const float red[3] = {255, 0, 0};
    group->Add(InOutFenceBuild(v.data(), kCorners, red, "inoutm1Ring"));
  }
}

struct Vehicle {
  QVec3 position, goal;
  CQInOutRoute route;
};

void BM_InOutRouteTargets(benchmark::State& state) {
  CQInOutGroup group;
  buildFences(&group);
  qUtlSeedRand(4242);
  auto coordinate = [] { return static_cast<float>(qUtlRand() % 5000) - 500.0f; };
  std::vector<Vehicle> vehicles(kVehicles);
  for (Vehicle& v : vehicles) {
    v.position = {coordinate(), 0.0f, coordinate() * 0.8f};
    v.goal = {coordinate(), 0.0f, coordinate() * 0.8f};
  }
  uint32_t frame = 0;
  int64_t detours = 0;
  for (auto _ : state) {
    ++frame;
    for (Vehicle& v : vehicles) {
      QVec3 out;
      detours += InOutGroupRoute(&group, &v.route, v.position, v.goal, &out, 0, false, frame, v.position);
      // Each vehicle creeps toward its steering point, so the ways change.
      v.position.x += (out.x - v.position.x) * 0.001f;
      v.position.z += (out.z - v.position.z) * 0.001f;
    }
  }
  state.counters["detours/frame"] =
      benchmark::Counter(static_cast<double>(detours) / static_cast<double>(state.iterations() ? state.iterations() : 1));
}
BENCHMARK(BM_InOutRouteTargets)->Unit(benchmark::kMicrosecond);

}  // namespace
