// The headless mission: the player's Trov walks up to the enemy and opens fire.
#include <gtest/gtest.h>

#include "mission_support.h"

namespace {

class HeadlessMission : public missiontest::MissionTest {};

TEST_F(HeadlessMission, PlayerWalksToTheEnemyAndFires) {
  build();
  ASSERT_NE(player, nullptr);
  ASSERT_NE(enemy, nullptr);
  player->detailFlags |= kTrovDetailGait;
  run(1);
  const float start = script->distance;
  ASSERT_GT(start, 100.0f);
  bool walked = false;
  for (int i = 0; i < 30 * 60 && !script->firing; ++i) {
    run(1);
    walked = walked || player->state >= 5;
  }
  EXPECT_TRUE(walked);
  EXPECT_TRUE(script->firing);
  EXPECT_LT(script->distance, script->fireRange);
  EXPECT_EQ(player->triggerByte, 1);
  // Feet stay on the ground on the way.
  QVec3 at{0, 0, 0};
  TrovGetPosition(player, &at);
  EXPECT_NEAR(at.y, 0.0f, 0.5f);
}

}  // namespace
