// The battle's staged tree loaded by the game's mission loader. One mission
// load per test program: the unload leaves the records' AI Trovs behind,
// which a second load in the same process trips over.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AivFile.h"
#include "battle_layout.h"
#include "mission_harness.h"
#include "qent.h"
#include "qwep.h"

namespace battletest {

namespace fs = std::filesystem;

inline const fs::path kStage = fs::path(TROV_STAGE_DIR);

class BattleGame : public missionharness::FixtureGame {
 public:
  const char* GetMissionName() override { return "ia1"; }
};

class BattleLoad : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    fs::copy(kStage / "game", tree.game(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy(kStage / "data", tree.data(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The test host reads the player's start from here; the record is the
    // battle's own "player".
    tree.write("data/c1/qrdr/vehicles.qrd", "player ( position ( 1024.0 0.0 -824.0 ) heading 0.0 team 1 flags 0 )\n");
    ASSERT_TRUE(engine.Open());
    engine.host.game = &game;
  }
  void TearDown() override {
    engine.Close();
    // A test that stops before the unload leaves its Trovs' hit records;
    // the weapons module's reset frees those, as the other Trov tests do.
    qWepResetHitRecords();
    HeadlessTest::TearDown();
  }
  // The records' AI Trovs standing after the load, by team.
  void countTrovs(int* enemies, int* allies) {
    *enemies = *allies = 0;
    CQAivRecord r;
    const int32_t count = AivFile().GetRecordCount();
    for (int32_t i = 2; i < count; ++i) {
      const char* name = nullptr;
      ASSERT_EQ(r.LoadByIndex(i, &name), &r);
      if (qEntFindByName(name)) ++(r.block.team == 2 ? *enemies : *allies);
    }
  }
  // Loads the mission on the loader thread and finds a Trov for every AI record.
  void loadAndCount() {
    ASSERT_TRUE(engine.LoadOnLoaderThread());
    int enemies = 0, allies = 0;
    ASSERT_NO_FATAL_FAILURE(countTrovs(&enemies, &allies));
    EXPECT_EQ(enemies, battle::kEnemies);
    EXPECT_EQ(allies, battle::kAllies);
  }
  // The battle loaded on the loader thread and launched for a campaign, so
  // the lancemates on the player's side stand as the squad's own walkers.
  void launchAsCampaign() {
    game.typeId = kGameCampaign;
    ASSERT_TRUE(engine.LoadOnLoaderThread());
    ASSERT_TRUE(engine.Launch(&core));
  }
  // The mission left and unloaded.
  void endMission() {
    core.Exit();
    ASSERT_TRUE(gUnload.UnloadMission(true));
  }
  bool playFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
      platTestAdvanceClock(33);
      qUtlClockTick();
      if (core.Frame()) return false;
    }
    return true;
  }
  missionharness::FixtureEngine engine;
  BattleGame game;
  CQCoreState core;
};

}  // namespace battletest
