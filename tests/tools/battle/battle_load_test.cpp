// The generated battle database loaded by the game's own mission loader:
// the staged tree (scene archive and script, walkers' library and
// definitions, motions, records and nets, sound sets) copied into a game
// tree, the mission "ia1" of c1 prepared and loaded on the loader thread,
// a Trov made for every AI record, then the first frames played.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AivFile.h"
#include "battle_layout.h"
#include "mission_harness.h"
#include "qent.h"
#include "qwep.h"

namespace fs = std::filesystem;

namespace {

const fs::path kStage = fs::path(TROV_STAGE_DIR);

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
    // The AI Trovs made from the records outlive the mission's unload (the
    // unload frees no population yet), and with them their hit records;
    // the weapons module's reset frees those, as the other Trov tests do.
    qWepResetHitRecords();
    HeadlessTest::TearDown();
  }
  missionharness::FixtureEngine engine;
  BattleGame game;
  CQCoreState core;
};

TEST_F(BattleLoad, TheMissionLoadsWithATrovForEveryAiRecordAndPlays) {
  game.typeId = kGameCampaign;
  ASSERT_TRUE(engine.LoadOnLoaderThread());
  int trovs = 0;
  {
    CQAivRecord r;
    const int32_t count = AivFile().GetRecordCount();
    for (int32_t i = 2; i < count; ++i) {
      const char* name = nullptr;
      ASSERT_EQ(r.LoadByIndex(i, &name), &r);
      if (qEntFindByName(name)) ++trovs;
      else ADD_FAILURE() << name << " was not made";
    }
  }
  EXPECT_EQ(trovs, battle::kEnemies + battle::kAllies);
  ASSERT_TRUE(engine.Launch(&core));
  for (int i = 0; i < 30; ++i) {
    platTestAdvanceClock(33);
    qUtlClockTick();
    ASSERT_EQ(core.Frame(), 0) << "frame " << i;
  }
}

}  // namespace
