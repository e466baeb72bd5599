// The reference scene along its fixed camera path, one frame per iteration,
// at 640x480 and 1024x768, with the frame rate as a counter. The timed run
// (`timedrun`) draws the same frames and prints frames, seconds, frames per
// second and the fastest, mean and slowest frame.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "refscene.h"

namespace {

constexpr int32_t kPathFrames = 300;

void BM_ReferenceScene(benchmark::State& state) {
  refscene::Options options;
  options.width = static_cast<int32_t>(state.range(0));
  options.height = static_cast<int32_t>(state.range(1));
  refscene::Scene scene(options);
  int32_t frame = 0;
  for (auto _ : state) {
    scene.placeCamera(frame, kPathFrames);
    scene.render();
    frame = (frame + 1) % kPathFrames;
    benchmark::DoNotOptimize(scene.pixels().data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ReferenceScene)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMillisecond);
