// The timed mission run: the instant-action battle of the staged tree,
// headless at 640 x 480 on the software renderer, started by the launcher
// and flown by the battle driver (8 AI Trovs, the HUD and sound). The load
// prints its wall time and the CPU it took (the main thread only waits, so
// that is the loader thread's). Then whole frames of the Core State are
// timed, and the world pass, the HUD and the sound update alone on the same
// battle; simulation and AI are what the frame spends beyond those three.
// Each part prints min/avg/max ms. Goals: frame average under 4 ms on one
// core, loader thread under 1 s of CPU.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CameraManager.h"
#include "Hud.h"
#include "battle_driver.h"
#include "launcher.h"
#include "plat_test.h"
#include "qrndr.h"
#include "qrndr_2d.h"
#include "qsnd.h"
#include "qvid.h"

namespace {

namespace fs = std::filesystem;

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6;
}

struct Spread {
  std::vector<double> ms;
  double avg() const {
    double s = 0;
    for (double v : ms) s += v;
    return ms.empty() ? 0.0 : s / static_cast<double>(ms.size());
  }
  void print(const char* what) const {
    if (ms.empty()) return;
    std::printf("%-22s min %7.3f  avg %7.3f  max %7.3f ms  (%zu frames)\n", what,
                *std::min_element(ms.begin(), ms.end()), avg(), *std::max_element(ms.begin(), ms.end()), ms.size());
  }
};

// One launched battle for the whole program.
struct Battle {
  fs::path root;
  std::string game, config, machine;
  std::unique_ptr<CQBattleLauncher> app;
  battletest::BattleDriver driver;
  bool ok = false;

  Battle() {
    root = fs::temp_directory_path() / ("trov_battle_bench_" + std::to_string(::getpid()));
    const fs::path stage = TROV_STAGE_DIR;
    fs::create_directories(root / "config");
    fs::create_directories(root / "run");
    fs::copy(stage / "game", root / "game", fs::copy_options::recursive);
    fs::copy(stage / "data", root / "data", fs::copy_options::recursive);
    machine = (root / "game" / "machine.reg").string();
    if (FILE* f = std::fopen(machine.c_str(), "w")) {
      std::fputs("[SOFTWARE\\Halcyra\\Trovlancer 3 EP1\\1.0]\n\"InstallOptions\"=dword:0x0000FF00\n", f);
      std::fclose(f);
    }
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    game = (root / "game").string();
    config = (root / "config").string();
    PlatTestOptions options;
    options.gameFolder = game.c_str();
    options.userSettingsFolder = config.c_str();
    options.machineSettingsFile = machine.c_str();
    platTestBegin(options);
    // The program sends the standard streams to its log files; the run's
    // own report goes back to them once the battle is up.
    battletest::KeptStreams streams;
    app = std::make_unique<CQBattleLauncher>();
    const bool started = app->StartToMainState();
    streams.restore();
    if (!started) {
      std::fprintf(stderr, "the program did not reach its main menu\n");
      return;
    }
    std::string why;
    const double cpu0 = cpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    ok = app->BeginBattle(BattleChoice{}, &why);
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::fprintf(stderr, "battle load: %.1f ms wall, %.1f ms CPU (loader thread) %s\n", wall, cpuMs() - cpu0,
                 ok ? "" : why.c_str());
  }
  ~Battle() {
    app.reset();
    platTestEnd();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // One whole frame of the program, the driver's keys first.
  void frame() {
    driver.Step();
    platTestAdvanceClock(33);
    app->Pass();
  }
};

Battle& battle() {
  static Battle b;
  return b;
}

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

Spread gFrame, gWorld, gHud, gSound;

void BM_BattleFrame(benchmark::State& state) {
  Battle& b = battle();
  if (!b.ok) {
    state.SkipWithError("the battle did not launch");
    return;
  }
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    b.frame();
    gFrame.ms.push_back(msSince(t0));
  }
}
BENCHMARK(BM_BattleFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

// Plays a frame, then times one part of a frame alone (inside the back
// buffer's lock when it draws).
template <typename Part>
void timePart(benchmark::State& state, Spread* spread, bool draws, Part part) {
  Battle& b = battle();
  if (!b.ok) {
    state.SkipWithError("the battle did not launch");
    return;
  }
  for (auto _ : state) {
    b.frame();
    if (draws) qVidLockBackBuffer();
    const auto t0 = std::chrono::steady_clock::now();
    part();
    spread->ms.push_back(msSince(t0));
    if (draws) qVidUnlockBackBuffer();
  }
}

// The world pass of the frame's camera alone, into the back buffer.
void BM_WorldPass(benchmark::State& state) {
  timePart(state, &gWorld, true, [] {
    if (CQCameraManager* cm = CameraManager()) cm->RenderPass();
    qRndrClearSprites();
  });
}
BENCHMARK(BM_WorldPass)->Unit(benchmark::kMillisecond)->Iterations(100);

// The HUD's update and draw alone.
void BM_HudPass(benchmark::State& state) {
  timePart(state, &gHud, true, [] {
    HudUpdate(1.0f / 30.0f);
    HudDraw(1.0f / 30.0f);
  });
}
BENCHMARK(BM_HudPass)->Unit(benchmark::kMillisecond)->Iterations(100);

// The sound module's frame update alone; the report follows the last part.
void BM_SoundPass(benchmark::State& state) {
  timePart(state, &gSound, false, [] { qSndUpdate(0, 1); });
  gFrame.print("whole frame");
  gWorld.print("world");
  gHud.print("HUD");
  gSound.print("sound");
  if (!gFrame.ms.empty())
    std::printf("%-22s avg %7.3f ms (the frame less world, HUD and sound)\n", "simulation and AI",
                gFrame.avg() - gWorld.avg() - gHud.avg() - gSound.avg());
}
BENCHMARK(BM_SoundPass)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
