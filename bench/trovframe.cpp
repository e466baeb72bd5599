// The whole update of 32 Trovs (the generated walker) walking, turning and
// firing on the reference scene's terrain: gaits, placement, collision
// passes, skis, weapons and heat. One iteration is one frame of all 32.
// Goal: under 2.5 ms per frame on one core.
#include "walker_bench.h"

namespace {

// Drives every frame: walks at a steady throttle with a gentle turn and the
// trigger held.
class WalkingController : public CQController {
 public:
  int Update(float) override { return 1; }
  float GetThrottle() override { return throttle; }
  void SetThrottle(float v) override { throttle = v; }
  float GetThrottleTarget() override { return 0.6f; }
  float GetTurn() override { return 0.2f; }
  float throttle = 0.6f;
};

void BM_FrameUpdateOf32Trovs(benchmark::State& state) {
  walkerbench::withWalkers(
      state, "trov-frame", [] { return std::make_unique<WalkingController>(); },
      [&state](walkerbench::Trovs& trovs) {
        for (auto& t : trovs) {
          t->detailFlags |= kTrovDetailGait;
          t->triggerByte = 1;
        }
        const size_t before = TrovContactPool::Allocated();
        for (auto _ : state)
          for (auto& t : trovs) t->Update(1.0f / 30.0f);
        state.counters["contacts"] = static_cast<double>(TrovContactPool::Allocated() - before);
      });
}
BENCHMARK(BM_FrameUpdateOf32Trovs)->Unit(benchmark::kMicrosecond);

}  // namespace
