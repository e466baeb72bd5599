// The free game on dev1, which no screen of the game asks for, started by
// the launcher: the pilot's sandbox record on the developers' database, its
// mission "default" loaded and launched, its one objective won, command 121
// fading to the debriefing, which the launcher leaves for the main menu.
// Pictures of the screen at fixed frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "MissionLoad.h"
#include "Pilot.h"
#include "SandboxGame.h"
#include "TrovStates.h"
#include "battle_driver.h"
#include "golden.h"
#include "launcher.h"
#include "menu_path.h"
#include "plat_video_test.h"
#include "trov_test.h"

namespace {

namespace fs = std::filesystem;

const fs::path kStage = fs::path(TROV_STAGE_DIR);
constexpr int kFrameLimit = 1200;  // frames of 33 ms; the free game is won after 4 s
constexpr int kCtrl = 0x1D, kQ = 0x10;

class SandboxRun : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    fs::copy(kStage / "game", tree.game(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy(kStage / "data", tree.data(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Software rendering only, whatever the run command left in the stage.
    tree.write("game/machine.reg", "[SOFTWARE\\Halcyra\\Trovlancer 3 EP1\\1.0]\n\"InstallOptions\"=dword:0x0000FF00\n");
    machine_ = (tree.game() / "machine.reg").string();
    // The program's single-instance check meets no other run of the machine.
    fs::create_directories(tree.root() / "run");
    setenv("XDG_RUNTIME_DIR", (tree.root() / "run").c_str(), 1);
    HeadlessTest::SetUp();
  }
  void TearDown() override {
    // The program sends its output to its log files: the test's streams come back.
    streams_.restore();
    if (HasFailure()) {
      const std::string text = trovtest::readFile(tree.game() / "trov3.out");
      std::printf("---- trov3.out (last part)\n%s\n", text.substr(text.size() > 4000 ? text.size() - 4000 : 0).c_str());
    }
    HeadlessTest::TearDown();
    unsetenv("XDG_RUNTIME_DIR");
  }
  PlatTestOptions options() const override {
    PlatTestOptions o = HeadlessTest::options();
    o.machineSettingsFile = machine_.c_str();
    return o;
  }
  void expectPicture(const std::string& name) {
    // At half size, as the screen goldens keep it.
    int w = 0, h = 0;
    const std::vector<uint16_t> px = trovtest::halfScreen(&w, &h);
    ASSERT_FALSE(px.empty());
    const std::string file = std::string(TROV_LAUNCH_GOLDEN_DIR) + "/" + name + ".trg";
    EXPECT_EQ(trovtest::compareGolden(file, px, w, h), 0) << file;
  }
  std::string machine_;
  battletest::KeptStreams streams_;
};

TEST_F(SandboxRun, TheFreeGameOnDev1IsWonAndLeftThroughTheDebriefing) {
  auto app = std::make_unique<CQBattleLauncher>();
  ASSERT_TRUE(app->StartToMainState());
  SandboxChoice choice;
  std::string why;
  ASSERT_TRUE(app->BeginSandbox(choice, &why)) << why;
  ASSERT_NE(CurrentPilot, nullptr);
  EXPECT_EQ(CurrentPilot->GetCurrent(), CurrentPilot->GetSandboxGame());
  EXPECT_EQ(gUnload.CurrentDatabase(), kDatabaseDev1);
  ASSERT_NE(gUnload.primary, nullptr) << "the free game's objective";
  int frame = 0, wonAt = -1, debriefAt = -1;
  for (; frame < kFrameLimit && !app->BattleClosed(); ++frame) {
    platTestAdvanceClock(33);
    ASSERT_TRUE(app->Pass()) << "the program quit at frame " << frame;
    if (wonAt < 0 && gUnload.Loaded() && gUnload.ObjectivesClosed()) wonAt = frame;
    if (frame == 90) expectPicture("sandbox_dev1");
    // The objective won: the mission-complete key, Ctrl+Q.
    if (wonAt >= 0 && frame == wonAt + 15) {
      platTestInjectKey(kCtrl, true);
      platTestInjectKey(kQ, true);
    }
    if (wonAt >= 0 && frame == wonAt + 17) {
      platTestInjectKey(kQ, false);
      platTestInjectKey(kCtrl, false);
    }
    if (debriefAt < 0 && app->CurrentState() == app->GetState(kStateWin)) debriefAt = frame;
    if (debriefAt >= 0 && frame == debriefAt + 10) expectPicture("sandbox_debriefing");
  }
  EXPECT_GE(wonAt, 0) << "the objective was never won";
  EXPECT_GE(debriefAt, 0) << "no debriefing";
  ASSERT_TRUE(app->BattleClosed()) << "frames: " << frame;
  EXPECT_TRUE(app->InMainState());
  EXPECT_FALSE(gUnload.Loaded());
  EXPECT_EQ(app->Quit(), 0);
  CurrentPilot = nullptr;
  PilotFreeAll();
  app.reset();
}

// The launcher's command line: a free game only on a developers' database.
TEST(SandboxLaunch, BadArguments) {
  trovtest::TempDir dir;
  for (const char* args : {"--sandbox", "--sandbox lab", "--sandbox dev1 a b", "--frob"}) {
    SCOPED_TRACE(args);
    const trovtest::ToolRun r = trovtest::runTool("trovlaunch", args, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(r.err.empty());
  }
}

}  // namespace
