// Water, lava and the ambient temperature in a Trov's heat: how fast it
// sheds heat, what lava adds, and drowning.
#include <gtest/gtest.h>

#include "../trovbody/walker_support.h"
#include "Detail.h"
#include "MissionLoad.h"
#include "TrovSkis.h"

namespace {

class SurroundingsTest : public walkertest::WalkerTest {
 protected:
  void SetUp() override {
    WalkerTest::SetUp();
    DetailSetHeatMgmt(1);
    savedTemperature = gAmbientTemperature;
    gAmbientTemperature = 20.0f;
  }
  void TearDown() override {
    gAmbientTemperature = savedTemperature;
    WalkerTest::TearDown();
  }
  // Water whose surface stands depth above the Trov under every ski point.
  static void flood(CQTrov* t, float depth) {
    const float y = t->GetWorldPosition()[1];
    for (int i = 0; i < kSkiPoints; ++i) {
      t->skis->water[i] = y + depth;
      t->skis->inWater[i] = 1;
    }
  }
  // The dissipation rate of one quiet heat step.
  static float rateOf(CQTrov* t) {
    t->heat = 0.5f;
    t->UpdateHeat(0.001f);
    return t->heatModel.rate;
  }
  float savedTemperature = 20.0f;
};

TEST_F(SurroundingsTest, WaterDepthSpeedsCoolingAndDrownsBeyondTwentyFive) {
  struct Case {
    float depth;
    float factor;  // the dry rate's multiple
    bool drowns;
  } const cases[] = {{-5.0f, 1.0f, false}, {1.0f, 8.0f, false}, {24.0f, 8.0f, false}, {30.0f, 8.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    trovs.clear();
    CQTrov* t = standing();
    ASSERT_NE(t, nullptr);
    t->flag = 1;
    t->invincible = 1;
    const float dry = rateOf(t);
    ASSERT_GT(dry, 0.0f);
    flood(t, c.depth);
    EXPECT_NEAR(t->WaterDepth(), c.depth, 1e-3f);
    EXPECT_NEAR(rateOf(t) / dry, c.factor, 1e-4f);
    EXPECT_EQ(t->invincible == 0, c.drowns) << "drowning takes invincibility away";
    EXPECT_EQ(t->GetHealthRatio() < 1.0f, c.drowns);
    // Staying that deep destroys it within a few frames.
    for (int i = 0; i < 10; ++i) t->UpdateHeat(1.0f / 30.0f);
    EXPECT_EQ(t->torso->IsDestroyed(), c.drowns);
  }
}

TEST_F(SurroundingsTest, DeadOrInactiveTrovDoesNotDrown) {
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way);
    trovs.clear();
    CQTrov* t = standing();
    ASSERT_NE(t, nullptr);
    t->flag = way == 0 ? 0 : 1;
    if (way == 1) t->state = 10;
    flood(t, 40.0f);
    const float before = t->torso->GetInternal(0);
    t->UpdateHeat(1.0f / 30.0f);
    EXPECT_FLOAT_EQ(t->torso->GetInternal(0), before);
  }
}

TEST_F(SurroundingsTest, LavaUnderEitherFootAddsOneTwentiethOncePerFrame) {
  struct Case {
    bool left, right;
    float added;
  } const cases[] = {{false, false, 0.0f}, {true, false, 0.05f}, {false, true, 0.05f}, {true, true, 0.05f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << c.right);
    trovs.clear();
    CQTrov* t = standing();
    ASSERT_NE(t, nullptr);
    t->GetFoot(0)->soil = c.left ? kTerrainLava : 2;
    t->GetFoot(1)->soil = c.right ? kTerrainLava : 2;
    t->heat = 0.3f;
    // A step so short that nothing is shed: the lava's share is not scaled by it.
    t->UpdateHeat(1e-6f);
    EXPECT_NEAR(t->heat - 0.3f, c.added, 1e-5f);
  }
}

TEST_F(SurroundingsTest, AmbientTemperatureDividesTheRate) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  struct Case {
    float temperature;
    float factor;  // the heat factor the rate carries
  } const cases[] = {{20.0f, 0.05f}, {10.0f, 0.1f}, {40.0f, 0.025f}, {0.0f, 0.05f}, {-3.0f, 0.05f}};
  gAmbientTemperature = 1.0f;
  const float unit = rateOf(t);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.temperature);
    gAmbientTemperature = c.temperature;
    EXPECT_NEAR(rateOf(t) / unit, c.factor, 1e-5f);
  }
}

}  // namespace
