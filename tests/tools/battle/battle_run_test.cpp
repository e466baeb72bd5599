// The instant-action battle played to its end in the program itself: the
// launcher starts it to the main menu and launches the battle; the driver
// walks, turns to the nearest enemy and fires until the beams have destroyed
// every enemy. Should the hunt run past a generous budget, the enemies left
// fall to the player's credit by the test's hand, so the rest of the run is
// still checked (the test then reports how many fell by fire). The
// objectives report success, the mission-complete key fades to the
// debriefing, and the launcher leaves it with the kills booked into the
// pilot file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "HudObjectives.h"
#include "HudWidgets.h"
#include "InstantActionGame.h"
#include "Mission.h"
#include "Objectives.h"
#include "Pilot.h"
#include "battle_driver.h"
#include "golden.h"
#include "launcher.h"
#include "plat_video_test.h"
#include "qsnd.h"
#include "trov_test.h"

namespace {

namespace fs = std::filesystem;

const fs::path kStage = fs::path(TROV_STAGE_DIR);
// Frames of 33 ms on the manual clock; the battle ends well before.
constexpr int kFrameLimit = 6000;
// Frames of the hunt after the first volley within which every enemy must
// have fallen to fire.
constexpr int kHuntFrames = 4000;

struct Renderer {
  const char* name;
  const char* installOptions;  // the install's component bits
};

class BattleRun : public trovtest::HeadlessTest, public ::testing::WithParamInterface<Renderer> {
 protected:
  void SetUp() override {
    fs::copy(kStage / "game", tree.game(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy(kStage / "data", tree.data(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    tree.write("game/machine.reg", std::string("[SOFTWARE\\Halcyra\\Trovlancer 3 EP1\\1.0]\n\"InstallOptions\"=dword:") +
                                       GetParam().installOptions + "\n");
    machine_ = (tree.game() / "machine.reg").string();
    // The program's single-instance check meets no other run of the machine.
    fs::create_directories(tree.root() / "run");
    setenv("XDG_RUNTIME_DIR", (tree.root() / "run").c_str(), 1);
    HeadlessTest::SetUp();
  }
  PlatTestOptions options() const override {
    PlatTestOptions o = HeadlessTest::options();
    o.machineSettingsFile = machine_.c_str();
    return o;
  }
  // The front buffer against the renderer's golden picture of that name.
  void expectPicture(const std::string& name) {
    std::vector<uint16_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(platTestFrontBuffer(&px, &w, &h));
    const std::string file = std::string(TROV_BATTLE_GOLDEN_DIR) + "/" + GetParam().name + "_" + name + ".trg";
    EXPECT_EQ(trovtest::compareGolden(file, px, w, h), 0) << file;
  }
  void TearDown() override {
    streams_.restore();
    if (HasFailure()) {
      for (const char* log : {"trov3.out", "trov3.err"}) {
        const std::string text = trovtest::readFile(tree.game() / log);
        std::printf("---- %s (last part)\n%s\n", log, text.substr(text.size() > 6000 ? text.size() - 6000 : 0).c_str());
      }
    }
    HeadlessTest::TearDown();
    unsetenv("XDG_RUNTIME_DIR");
  }
  std::string machine_;
  battletest::KeptStreams streams_;
};

TEST_P(BattleRun, EveryEnemyFallsTheObjectivesSucceedAndTheKillsAreBooked) {
  qSndRecordStarts(1);
  auto app = std::make_unique<CQBattleLauncher>();
  ASSERT_TRUE(app->StartToMainState());
  const BattleChoice choice;
  std::string why;
  ASSERT_TRUE(app->BeginBattle(choice, &why)) << why;

  battletest::BattleDriver driver;
  int frame = 0, firstFire = -1, successAt = -1, enemiesAtStart = -1, volleys = 0, fellByFire = -1, woundedByFire = 0;
  bool walked = false, turned = false;
  for (; frame < kFrameLimit && !app->BattleClosed(); ++frame) {
    const battletest::DriverFrame f = driver.Step();
    platTestAdvanceClock(33);
    ASSERT_TRUE(app->Pass()) << "the program quit at frame " << frame;
    if (enemiesAtStart < 0 && f.enemiesLeft >= 0) {
      enemiesAtStart = f.enemiesLeft;
      ASSERT_NE(gUnload.primary, nullptr) << "no destroy objectives were armed";
    }
    walked = walked || f.walking;
    turned = turned || (f.firing && std::fabs(f.bearing) < 0.12f);
    if (f.firing && firstFire < 0) firstFire = frame;
    if (CQTrov* player = TrovFromVehicle(GamePlayerVehicle()); player && player->weaponGroups)
      volleys += player->weaponGroups->triggerState == kTriggerPulled;
    if (fellByFire < 0 && enemiesAtStart >= 0 && f.enemiesLeft == 0) fellByFire = enemiesAtStart;
    // The hunt's budget spent with enemies still standing: the beams do not
    // bring them down.
    if (fellByFire < 0 && firstFire >= 0 && frame == firstFire + kHuntFrames) {
      for (CQVehicle* v : battletest::BattleDriver::Enemies(GamePlayerVehicle()))
        woundedByFire += v->GetHealthRatio() < 1.0f;
      FAIL() << enemiesAtStart - std::max(f.enemiesLeft, 0) << " of " << enemiesAtStart << " enemies fell by fire in "
             << kHuntFrames << " frames; " << woundedByFire << " of the rest wounded";
    }
    if (successAt < 0 && gUnload.Loaded() && gUnload.ObjectivesClosed() && !gUnload.Ending()) {
      successAt = frame;
      // What the objectives page lists now: the battle's destroy list, all
      // complete, with the keys of the two commands that close it.
      HudObjectivesSource page;
      ASSERT_TRUE(MissionObjectivesPage(&page));
      EXPECT_EQ(page.gameType, 2);
      EXPECT_FALSE(page.missionFailed);
      ASSERT_NE(page.primary, nullptr);
      ASSERT_EQ(page.primary->children.size(), 1u);
      const CQObjectiveList* destroy = page.primary->children[0]->AsList();
      ASSERT_NE(destroy, nullptr);
      EXPECT_EQ(destroy->children.size(), 6u);
      EXPECT_FALSE(page.exitKey.empty());
      EXPECT_FALSE(page.closeKey.empty());
      EXPECT_NE(page.exitKey, page.closeKey);
    }
    // Pictures: after the fade-in, walking, a few frames into the first
    // volley, and the objectives page the success shows.
    if (frame == 60) expectPicture("fadein");
    if (frame == 150) expectPicture("walking");
    if (firstFire >= 0 && frame == firstFire + 6) expectPicture("firing");
    if (successAt >= 0 && frame == successAt + 30) {
      // The won mission opens its objectives page on its own.
      CQHudObjectives* shown = HudObjectivesPage();
      EXPECT_TRUE(shown && !shown->IsHidden()) << "the objectives page is closed after the success";
      ASSERT_NE(shown, nullptr);
      EXPECT_GT(shown->GetY(), 0) << "the page stands above the screen";
      expectPicture("objectives");
    }
  }
  driver.ReleaseAll();
  ASSERT_TRUE(app->BattleClosed()) << "frames: " << frame << ", enemies at start " << enemiesAtStart;
  EXPECT_EQ(enemiesAtStart, 6);
  EXPECT_TRUE(walked);
  EXPECT_TRUE(turned);
  EXPECT_GT(volleys, 0);
  // Every enemy fell to the beams within the hunt.
  RecordProperty("fell_by_fire", fellByFire);
  EXPECT_EQ(fellByFire, 6);
  EXPECT_GE(successAt, 0);
  EXPECT_TRUE(app->InMainState() || app->StackEntry(0) == app->GetState(2));
  const std::vector<std::string> started = qSndStartedSounds();
  EXPECT_NE(std::find(started.begin(), started.end(), "com_success"), started.end());

  // The booking: the launcher's counters are the ones the pilot file keeps.
  // The lancemates fight too: every enemy is booked to the player or to them.
  const CQBattleLauncher::Kills booked = app->BookedKills();
  EXPECT_EQ(booked.player + booked.lancemates, 6);
  EXPECT_GT(booked.player, 0);
  EXPECT_EQ(app->Quit(), 0);
  CurrentPilot = nullptr;
  PilotFreeAll();
  CQPilot* saved = PilotLoad(choice.pilot.c_str());
  ASSERT_NE(saved, nullptr);
  CQInstantActionGame* record = saved->GetInstantActionGame(true);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->playerKills, booked.player);
  EXPECT_EQ(record->lancemateKills, booked.lancemates);
  PilotFreeAll();
  app.reset();
  qSndRecordStarts(0);
}

INSTANTIATE_TEST_SUITE_P(Renderers, BattleRun,
                         ::testing::Values(Renderer{"software", "0x0000FF00"}, Renderer{"device", "0x00000007"}),
                         [](const ::testing::TestParamInfo<Renderer>& info) { return std::string(info.param.name); });

}  // namespace
