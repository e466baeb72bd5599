// The reference scene along its fixed camera path, one frame per iteration,
// at 640x480 and 1024x768, by the software renderer and by the 3D device,
// with the frame rate as a counter. The timed run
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
  options.device3D = state.range(2) != 0;
  options.pointSampling = state.range(2) == 2;
  refscene::Scene scene(options);
  if (!scene.ok()) {
    state.SkipWithError("the 3D device cannot draw this picture");
    return;
  }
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

// Width, height and path: 0 the software renderer, 1 the 3D device with its
// own (filtered) texture sampling, 2 the 3D device point-sampling as the
// software renderer does.
BENCHMARK(BM_ReferenceScene)
    ->ArgNames({"w", "h", "device3d"})
    ->Args({640, 480, 0})
    ->Args({640, 480, 1})
    ->Args({640, 480, 2})
    ->Args({1024, 768, 0})
    ->Args({1024, 768, 1})
    ->Unit(benchmark::kMillisecond);
