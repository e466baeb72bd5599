// The generated battle database loaded by the game's own mission loader:
// the staged tree (scene archive and script, walkers' library and
// definitions, motions, records and nets, sound sets) copied into a game
// tree, the mission "ia1" of c1 prepared and loaded on the loader thread,
// a Trov made for every AI record, then the first frames played.
#include <string>

#include "Targetable.h"
#include "TrovLib.h"
#include "Vehicle.h"
#include "battle_fixture.h"
#include "si_script.h"
#include "qutl_path.h"

namespace {

using battletest::BattleLoad;

TEST_F(BattleLoad, TheMissionLoadsWithATrovForEveryAiRecordAndPlays) {
  game.typeId = kGameCampaign;
  ASSERT_NO_FATAL_FAILURE(loadAndCount());
  ASSERT_TRUE(engine.Launch(&core));
  EXPECT_TRUE(playFrames(30));
}

// The unload takes the mission's vehicles with it: a second load of the same
// battle finds none of the first one's and makes its own.
TEST_F(BattleLoad, UnloadingTakesTheVehiclesAndTheBattleLoadsAgain) {
  game.typeId = kGameCampaign;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(loadAndCount());
    ASSERT_TRUE(engine.Launch(&core));
    EXPECT_TRUE(playFrames(10));
    core.Exit();
    ASSERT_TRUE(gUnload.UnloadMission(true));
    int vehicles = 0;
    for (CQEntity* e : qEntList().Entities()) {
      CQTargetable* t = dynamic_cast<CQTargetable*>(e);
      if (t && t->AsVehicle() && t != ObserverVehicle()) ++vehicles;
    }
    EXPECT_EQ(vehicles, 0);
  }
}

// The mission start puts the motion folder of the data on the script search
// path, so every motion of the battle's chassis is found there; the unload
// takes the path list with it.
TEST_F(BattleLoad, TheMotionsOfTheStagedDataAreFoundOnTheScriptPath) {
  game.typeId = kGameCampaign;
  ASSERT_TRUE(engine.LoadOnLoaderThread());
  ASSERT_NE(qSIScriptPaths, nullptr);
  const std::string chassis = TrovLibGetChassisName(battle::kPlayerChassis);
  for (const char* motion : {"stand", "step", "walk", "trot", "run", "limp", "fallb", "fallf", "getupb", "getupf",
                             "landb", "landf", "collapser"}) {
    const std::string file = chassis + "_" + motion + ".qan";
    EXPECT_NE(qUtlPathListFind(qSIScriptPaths, file.c_str()), nullptr) << file;
  }
  ASSERT_TRUE(engine.Launch(&core));
  core.Exit();
  ASSERT_TRUE(gUnload.UnloadMission(true));
  EXPECT_EQ(qSIScriptPaths, nullptr);
}

}  // namespace
