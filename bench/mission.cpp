// The timed run of the fixture mission, headless at 640 x 480: the load on
// the loader thread (printed once), then the Core State's frame and the bare
// render walk of the same view, each iteration one frame with the camera a
// step further along a fixed path. The goal: the frame costs at most 1.25x
// the bare walk; the fixture loads in under 2 s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "mission_fixture.h"

namespace {

namespace fs = std::filesystem;

struct Run {
  fs::path root;
  std::string game;
  missionharness::FixtureEngine engine;
  CQCoreState core;
  int step = 0;

  Run() {
    root = fs::temp_directory_path() / ("trov_mission_bench_" + std::to_string(::getpid()));
    fs::create_directories(root / "game");
    missionharness::writeFixture(root);
    game = (root / "game").string();
    PlatTestOptions options;
    options.gameFolder = game.c_str();
    platTestBegin(options);
    if (!engine.Open()) std::fprintf(stderr, "the fixture engine did not open\n");
    const auto t0 = std::chrono::steady_clock::now();
    const bool loaded = engine.LoadOnLoaderThread();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("fixture mission load: %.2f ms (%s)\n", ms, loaded ? "loaded" : "FAILED");
    if (!loaded || !engine.Launch(&core)) std::fprintf(stderr, "the fixture mission did not launch\n");
  }
  ~Run() {
    core.Exit();
    engine.Close();
    platTestEnd();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // The next camera place of the fixed path: a slow circle about the marker.
  void moveCamera() {
    const float a = static_cast<float>(step++) * 0.02f;
    gwCameraSetTranslate(gUnload.camera, 200.0f + 60.0f * std::sin(a), 12.0f, -200.0f + 60.0f * std::cos(a));
    gwCameraSetRotate(gUnload.camera, -0.1f, a, 0.0f);
  }
};

Run& run() {
  static std::unique_ptr<Run> r = std::make_unique<Run>();
  return *r;
}

void BM_CoreStateFrame(benchmark::State& state) {
  Run& r = run();
  for (auto _ : state) {
    r.moveCamera();
    platTestAdvanceClock(33);
    qUtlClockTick();
    benchmark::DoNotOptimize(r.core.Frame());
  }
}
BENCHMARK(BM_CoreStateFrame)->Unit(benchmark::kMillisecond);

void BM_BareRenderWalk(benchmark::State& state) {
  Run& r = run();
  QVidRect screen{0, 0, 640, 480};
  for (auto _ : state) {
    r.moveCamera();
    // What any frame of this view does: clear, walk the scene, present.
    qVidClearBackBuffer(&screen);
    qVidLockBackBuffer();
    qRndrSetTarget(qVidGetBackBufferPixels(), &screen, 16, qVidGetBackBufferPitch());
    gwSceneRunActions();
    benchmark::DoNotOptimize(gwCameraRender(gUnload.camera, 0, 1));
    qVidUnlockBackBuffer();
    qVidPresent(nullptr, nullptr, 0, 0);
  }
}
BENCHMARK(BM_BareRenderWalk)->Unit(benchmark::kMillisecond);

}  // namespace
