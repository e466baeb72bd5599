// The generated battle with the player's own Trov: loaded and launched by
// the game's mission loader from the staged tree.
#include "../battle/battle_fixture.h"

namespace {

using battletest::BattleLoad;

// With a pilot the player's own Trov is made from the staged library,
// definition and motions (their folder on the script path, as the program
// will put it); the pilot's game takes the lancemates into its squad, the
// enemies stand as Trovs.
TEST_F(BattleLoad, ThePlayersTrovStandsAmongTheEnemies) {
  game.typeId = kGameCampaign;
  qSIScriptPaths = qUtlPathListNew("..\\data\\common\\trovs\\animations");
  CurrentPilot = &pilot;
  engine.host.realVehicle = true;
  ASSERT_TRUE(engine.LoadOnLoaderThread());
  int enemies = 0, allies = 0;
  ASSERT_NO_FATAL_FAILURE(countTrovs(&enemies, &allies));
  EXPECT_EQ(enemies, battle::kEnemies);
  ASSERT_TRUE(engine.Launch(&core));
  EXPECT_EQ(engine.host.vehiclesMade, 1);
  ASSERT_NE(pilot.GetVehicle(), nullptr);
  EXPECT_TRUE(playFrames(30));
  EXPECT_NE(pilot.GetVehicle(), nullptr);
}

}  // namespace
