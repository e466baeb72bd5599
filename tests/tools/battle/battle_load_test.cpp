// The generated battle database loaded by the game's own mission loader:
// the staged tree (scene archive and script, walkers' library and
// definitions, motions, records and nets, sound sets) copied into a game
// tree, the mission "ia1" of c1 prepared and loaded on the loader thread,
// a Trov made for every AI record, then the first frames played.
#include "battle_fixture.h"

namespace {

using battletest::BattleLoad;

TEST_F(BattleLoad, TheMissionLoadsWithATrovForEveryAiRecordAndPlays) {
  game.typeId = kGameCampaign;
  ASSERT_TRUE(engine.LoadOnLoaderThread());
  int enemies = 0, allies = 0;
  ASSERT_NO_FATAL_FAILURE(countTrovs(&enemies, &allies));
  EXPECT_EQ(enemies, battle::kEnemies);
  EXPECT_EQ(allies, battle::kAllies);
  ASSERT_TRUE(engine.Launch(&core));
  EXPECT_TRUE(playFrames(30));
}

}  // namespace
