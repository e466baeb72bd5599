// The timed run of each database with a mission, headless at 640 x 480: the
// staged tree copied aside, the instant-action battle (ia1) of c1 to c4, and
// the one mission "default" of the training ground t1 and the developers'
// dev1 and dev2, loaded on the loader thread (its load time printed, goal
// under 2 s), then the Core State's frame with the camera circling the
// arena, one frame an iteration. The databases load in turn: each benchmark
// first unloads the one before.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "battle_layout.h"
#include "mission_fixture.h"
#include "world_shape.h"

namespace {

namespace fs = std::filesystem;

// The instant-action battle of one operation, or the one mission of another
// database (by its ground number, world_shape.h).
class ActionGame : public missionharness::FixtureGame {
 public:
  int GetDatabase() override { return worldshape::gameDatabaseId(database); }
  const char* GetMissionName() override { return database <= worldshape::kDatabases ? "ia1" : "default"; }
  int GetMissionIndex() override { return 1; }
  int database = 1;
};
constexpr int kTraining = 5, kDev1 = 7, kDev2 = 8;

struct Run {
  fs::path root;
  std::string game;
  missionharness::FixtureEngine engine;
  ActionGame action;
  CQCoreState core;
  int loaded = 0;  // the database up now, 0 for none
  int step = 0;

  Run() {
    root = fs::temp_directory_path() / ("trov_worlds_bench_" + std::to_string(::getpid()));
    fs::create_directories(root);
    const fs::path stage = TROV_STAGE_DIR;
    fs::copy(stage / "game", root / "game", fs::copy_options::recursive);
    fs::copy(stage / "data", root / "data", fs::copy_options::recursive);
    game = (root / "game").string();
    PlatTestOptions options;
    options.gameFolder = game.c_str();
    platTestBegin(options);
    if (!engine.Open()) std::fprintf(stderr, "the engine did not open\n");
    action.typeId = kGameInstantAction;
    engine.host.game = &action;
  }
  ~Run() {
    if (loaded) core.Exit();
    engine.Close();
    platTestEnd();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  bool Load(int database) {
    if (loaded == database) return true;
    if (loaded) {
      core.Exit();
      gUnload.UnloadMission(true);
      loaded = 0;
    }
    action.database = database;
    action.typeId = database <= worldshape::kDatabases ? kGameInstantAction : kGameSandbox;
    const battle::Point p = database <= worldshape::kDatabases ? battle::PlayerStart(database, battle::kBattle)
                                                              : battle::Point{1024.0f, 0.0f, -1000.0f};
    char line[160];
    std::snprintf(line, sizeof line, "player ( position ( %.1f %.1f %.1f ) heading 0.0 team 1 flags 0 )\n", p.x, p.y,
                  p.z);
    const std::string name = worldshape::databaseName(database);
    std::ofstream(root / "data" / name / "qrdr" / "vehicles.qrd") << line;
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = engine.LoadOnLoaderThread();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%s %s load: %.1f ms (%s)\n", name.c_str(), action.GetMissionName(), ms, ok ? "loaded" : "FAILED");
    std::fflush(stdout);
    if (!ok || !engine.Launch(&core)) return false;
    loaded = database;
    step = 0;
    return true;
  }
  // A slow circle over the arena, looking at its centre.
  void MoveCamera() {
    const float a = static_cast<float>(step++) * 0.02f;
    gwCameraSetTranslate(gUnload.camera, worldshape::kArenaX + 250.0f * std::sin(a), 20.0f,
                         worldshape::kArenaZ + 250.0f * std::cos(a));
    gwCameraSetRotate(gUnload.camera, -0.05f, a + 3.1415927f, 0.0f);
  }
};

// The run is closed by the last benchmark, not at exit: the game's own
// statics made while loading are gone by the time exit handlers run.
Run*& runSlot() {
  static Run* r = nullptr;
  return r;
}
Run& run() {
  if (!runSlot()) runSlot() = new Run();
  return *runSlot();
}
void closeRun() {
  delete runSlot();
  runSlot() = nullptr;
}

void BM_OperationFrame(benchmark::State& state) {
  Run& r = run();
  if (!r.Load(static_cast<int>(state.range(0)))) {
    state.SkipWithError("the mission did not load");
    return;
  }
  for (auto _ : state) {
    r.MoveCamera();
    platTestAdvanceClock(33);
    qUtlClockTick();
    benchmark::DoNotOptimize(r.core.Frame());
  }
  if (state.range(0) == kDev2) closeRun();
}
BENCHMARK(BM_OperationFrame)
    ->DenseRange(1, worldshape::kDatabases)
    ->Arg(kTraining)
    ->Arg(kDev1)
    ->Arg(kDev2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
