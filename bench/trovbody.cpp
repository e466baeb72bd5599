// The body update of 32 Trovs (the generated walker) on the reference
// scene's terrain: skis, hip and legs to the ground, every part's update,
// with each Trov lifting and planting a foot in turn as it steps. One
// iteration is one frame of all 32. Goal: under 1 ms per frame on one core.
#include <cmath>

#include "TrovParts.h"
#include "walker_bench.h"

namespace {

void BM_BodyUpdateOf32Trovs(benchmark::State& state) {
  walkerbench::withWalkers(
      state, "trov-body", [] { return std::make_unique<CQController>(); },
      [&state](walkerbench::Trovs& trovs) {
        int frame = 0;
        for (auto _ : state) {
          ++frame;
          for (size_t i = 0; i < trovs.size(); ++i) {
            CQTrov* t = trovs[i].get();
            t->push = {0, 0, 0};
            t->UpdateBody(1.0f / 30.0f);
            // Every other Trov steps: one foot lifted for half a second, then the other.
            if (i % 2 == 0) {
              CQTrovLegPart* leg = (frame / 15) % 2 ? t->leftLeg : t->rightLeg;
              const QVec3 rest = leg->foot->rest;
              const float lift = 0.8f * std::sin(static_cast<float>(frame % 15) * 3.14159265f / 15.0f);
              const QVec3 target{rest.x, leg->foot->Translation().y + lift, rest.z - 1.0f};
              leg->Reach(&target, nullptr);
              leg->UpdateFoot();
            }
          }
        }
        int footfalls = 0;
        for (const auto& t : trovs) footfalls += t->GetFoot(0)->footfalls + t->GetFoot(1)->footfalls;
        state.counters["footfalls"] = footfalls;
      });
}
BENCHMARK(BM_BodyUpdateOf32Trovs)->Unit(benchmark::kMicrosecond);

}  // namespace
