// The game in the test's process, started as the program starts it (without
// the slide shows) over a copy of the staged tree, and run by an input script
// on the manual clock until it quits.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "GameState.h"
#include "MissionLoad.h"
#include "Trov.h"
#include "TrovApp.h"
#include "TrovStates.h"
#include "golden.h"
#include "menu_path.h"
#include "plat_core.h"
#include "qent.h"
#include "trov_test.h"

namespace gametest {

namespace fs = std::filesystem;

inline const fs::path kStage = TROV_STAGE_DIR;

// An input script of the fixtures.
inline std::string fixtureScript(const char* name) {
  return trovtest::readFile(std::string(TROV_FIXTURES_DIR) + "/scripts/" + name);
}

// The enemies of the player's Trov destroyed by it: each is credited to the
// player as a shot of its own would be. Gives how many went down.
inline int destroyEnemies() {
  CQVehicle* player = GamePlayerVehicle();
  CQTrov* own = player ? player->AsTrov() : nullptr;
  if (!own) return 0;
  std::vector<CQTrov*> enemies;
  for (CQEntity* e : qEntList().Entities())
    if (auto* target = dynamic_cast<CQTargetable*>(e))
      if (CQTrov* t = target->AsTrov(); t && t != own && t->alive && !(t->teamMask & own->teamMask))
        enemies.push_back(t);
  for (CQTrov* t : enemies) {
    t->lastAttacker = own;
    t->Die();
  }
  return static_cast<int>(enemies.size());
}

class TestApp : public CQTrovApp {
 public:
  using CQGameApp::RunPass;
};

class GameRunTest : public trovtest::HeadlessTest {
 protected:
  // Software rendering only; the hardware bits 0x07 choose the 3D device.
  virtual const char* installOptions() const { return "0x0000FF00"; }
  PlatTestOptions options() const override {
    PlatTestOptions o = HeadlessTest::options();
    o.machineSettingsFile = machineFile_.c_str();
    return o;
  }
  void SetUp() override {
    trovtest::copyStagedTree(tree, kStage);
    // The install's options, whatever the run command left in the stage.
    machineFile_ = tree.write("game/machine.reg", std::string("[SOFTWARE\\Halcyra\\Trovlancer 3 EP1\\1.0]\n"
                                                              "\"InstallOptions\"=dword:") +
                                                      installOptions() + "\n")
                       .string();
    HeadlessTest::SetUp();
  }

  // Starts the game, plays the script until the game quits (or the limit),
  // and gives what the game logged on its standard output.
  trovtest::MenuRunResult play(const std::string& script, const std::function<void(const std::string&)>& onMark,
                               uint32_t limitMs, std::string* log) {
    // The game runs alone per runtime folder: each test has its own, so
    // tests may run side by side.
    const fs::path runtime = tree.root() / "run";
    fs::create_directories(runtime);
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    const bool hadRuntime = previous != nullptr;
    const std::string keptRuntime = hadRuntime ? previous : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    char arg0[] = "trov3ep1", arg1[] = "-nofmv";
    char* argv[] = {arg0, arg1, nullptr};
    platSysSetCommandLine(2, argv);
    // The game sends its output and errors to its log files; the capture
    // gives the test's streams back afterwards.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const trovtest::MenuRunResult result = runApp(script, onMark, limitMs);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    *log = trovtest::readFile(tree.game() / "trov3.out");
    if (hadRuntime)
      setenv("XDG_RUNTIME_DIR", keptRuntime.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    return result;
  }

 public:
  // The picture of the screen now, kept by name for expectGoldens.
  void keepPicture(const std::string& name) {
    int w = 0, h = 0;
    pictures_[name] = trovtest::halfScreen(&w, &h);
    pictureWidth_ = w;
    pictureHeight_ = h;
  }
  // Every kept picture against golden/<name>.trg of this folder.
  void expectGoldens() {
    for (const auto& [name, pixels] : pictures_) {
      SCOPED_TRACE(name);
      ASSERT_FALSE(pixels.empty());
      EXPECT_EQ(trovtest::compareGolden(std::string(TROV_SOURCE_DIR) + "/tests/trov3ep1/startpath/golden/" + name +
                                            ".trg",
                                        pixels, pictureWidth_, pictureHeight_),
                0);
    }
  }
  // Only the reader archive's copies are left: every reader file the
  // archive holds goes from the loose folder.
  void keepOnlyReaderArchive() {
    for (const auto& e : fs::directory_iterator(fs::path(TROV_SOURCE_DIR) / "data" / "common" / "qrdr"))
      fs::remove(tree.data() / "common" / "qrdr" / e.path().filename());
  }
  // The part of a run's marks every test shares: each mark noted with the
  // state on top then, "shot <name>" kept as the picture prefix + name, and
  // beside the note a "briefing" whose mission did not load and an "ending"
  // with the objectives still open. The test's own handler acts after it.
  std::function<void(const std::string&)> noteMarks(std::vector<std::string>* marks,
                                                    std::function<void(const std::string&)> own = nullptr,
                                                    const std::string& prefix = "") {
    return [this, marks, own, prefix](const std::string& mark) {
      marks->push_back(mark + ": " + currentStateName());
      if (mark.rfind("shot ", 0) == 0) keepPicture(prefix + mark.substr(5));
      if (mark == "briefing" && !gUnload.LoadSucceeded()) marks->back() += " (not loaded)";
      if (mark == "ending" && !gUnload.Ending() && !gUnload.ObjectivesClosed()) marks->back() += " (objectives open)";
      if (own) own(mark);
    };
  }
  // The name of the state on top now.
  static std::string currentStateName() {
    CQState* state = theTrovApp().CurrentState();
    return state && state->Name() ? state->Name() : "(none)";
  }

 protected:
  std::string machineFile_;
  std::map<std::string, std::vector<uint16_t>> pictures_;
  int pictureWidth_ = 0, pictureHeight_ = 0;

 private:
  static trovtest::MenuRunResult runApp(const std::string& script,
                                        const std::function<void(const std::string&)>& onMark, uint32_t limitMs) {
    TestApp app;
    trovtest::MenuRunResult result;
    if (!app.InitInstance()) {
      result.error = "the game did not start";
      return result;
    }
    trovtest::MenuRunOptions options;
    options.limitMs = limitMs;
    options.holdClock = [] { return gUnload.LoaderWorking(); };
    options.onMark = onMark;
    result = trovtest::runWithScript([&app](int* code) { return app.RunPass(code); }, script, options);
    if (!result.ended) {
      // Out of script: the game is closed as its quit question would.
      app.ReplaceState(app.GetState(kStateExit), 0);
      int code = 0;
      for (int i = 0; i < 100 && app.RunPass(&code); ++i) platTestAdvanceClock(33);
    }
    return result;
  }
};

}  // namespace gametest
