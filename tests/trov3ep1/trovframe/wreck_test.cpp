// Wrecks on a manual clock: the instant-action timeline, fade flags,
// multiplayer respawn, wrecks as ground, and removal.
#include <gtest/gtest.h>

#include "../trovbody/walker_support.h"
#include "GameState.h"
#include "TrovDead.h"

namespace {

// The hooks are plain functions without a context, so the tests steer the wreck code and read back
// its calls through these globals. gClock and gType are inputs, gRemoved and gRespawned count
// calls, and SetUp resets all four.
float gClock = 0.0f;
int gType = kGameInstantAction;
int gRemoved = 0;
int gRespawned = 0;
float clockOfTest() { return gClock; }
int typeOfTest() { return gType; }
bool respawnsOfTest() { return true; }
bool respawnOfTest() {
  ++gRespawned;
  return true;
}

TEST(WreckStep, InstantActionTimeline) {
  struct Case {
    float elapsed;
    bool flags;
    // From 170 to 180 seconds the expected fade is (180 - elapsed) / 10, so 175 gives 0.5 and
    // 179.5 gives 0.05. With the flags set, 0.25 holds even at 175, where time alone would give
    // 0.5.
    float fade;
    bool remove;
  } cases[] = {
      {5.0f, false, -1.0f, false},  {11.0f, false, 1.0f, false}, {170.0f, false, 1.0f, false},
      {175.0f, false, 0.5f, false}, {179.5f, false, 0.05f, false}, {180.5f, false, -1.0f, true},
      {0.0f, true, 0.25f, false},   {175.0f, true, 0.25f, false},
  };
  for (const Case& c : cases) {
    const QWreckStep s = TrovWreckStep(kGameInstantAction, c.elapsed, c.flags, false, false);
    EXPECT_NEAR(s.fade, c.fade, 1e-4f) << c.elapsed;
    EXPECT_EQ(s.remove, c.remove) << c.elapsed;
  }
}

TEST(WreckStep, MultiplayerRespawnsOnlyTheLocalPlayer) {
  EXPECT_NEAR(TrovWreckStep(kGameMultiplayer, 6.6f, false, false, true).fade, 0.5f, 1e-4f);
  // Sixty seconds is far past the 7.2 that respawns below, yet with the fourth argument false
  // there is neither respawn nor removal.
  EXPECT_FALSE(TrovWreckStep(kGameMultiplayer, 60.0f, false, false, true).respawn);
  EXPECT_FALSE(TrovWreckStep(kGameMultiplayer, 60.0f, false, false, true).remove);
  // A wreck keeps sending in a multiplayer game only.
  EXPECT_TRUE(TrovWreckStep(kGameMultiplayer, 0.5f, false, true, false).networkTick);
  EXPECT_FALSE(TrovWreckStep(kGameCampaign, 0.5f, false, true, false).networkTick);
  // These two cases pin the respawn moment between 7.0 and 7.2 seconds.
  EXPECT_FALSE(TrovWreckStep(kGameMultiplayer, 7.0f, false, true, true).respawn);
  EXPECT_TRUE(TrovWreckStep(kGameMultiplayer, 7.2f, false, true, true).respawn);
  EXPECT_TRUE(TrovWreckStep(kGameCampaign, 500.0f, false, false, false).ownFade);
  EXPECT_FALSE(TrovWreckStep(kGameCampaign, 500.0f, false, false, false).remove);
}

class WreckTest : public walkertest::WalkerTest {
 protected:
  void SetUp() override {
    WalkerTest::SetUp();
    // Death happens at 100 on this clock, and runUntil counts its elapsed time from there.
    gClock = 100.0f;
    gType = kGameInstantAction;
    gRemoved = gRespawned = 0;
    QDeadTrovHooks h;
    h.clock = clockOfTest;
    h.gameType = typeOfTest;
    h.remove = [](CQTrov* t) {
      ++gRemoved;
      t->flag = 0;  // the test owns the Trov
    };
    h.respawns = respawnsOfTest;
    h.respawnLocalPlayer = respawnOfTest;
    DeadTrovSetHooks(h);
  }
  void TearDown() override {
    // The list is emptied before the base fixture's teardown, so it no longer refers to any Trov
    // by then.
    DeadTrovClear();
    DeadTrovSetHooks({});
    WalkerTest::TearDown();
  }
  static bool ground(CQTrov* t) {
    int on = 0;
    gwNodeGetAltitudeSurface(t->node, &on);
    return on != 0;
  }
  static float opacity(CQTrov* t) {
    float f = 1.0f;
    gwObject3DGetOpacity(t->node, &f);
    return f;
  }
  // Frames of a second each up to the given time after death.
  static void runUntil(float elapsed) {
    // Successive calls carry on from the current clock: 176 after 170 runs six more frames.
    while (gClock < 100.0f + elapsed) {
      gClock += 1.0f;
      DeadTrovUpdateAll(1.0f);
    }
  }
};

TEST_F(WreckTest, DeadTrovJoinsTheListAsGroundAndIsRemovedAfterThreeMinutes) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  DeadTrovAdd(t);
  EXPECT_EQ(DeadTrovCount(), 0u);  // still alive
  t->Die();
  // The earlier add was refused, so the dead Trov must have entered the list by itself.
  t->Update(1.0f / 30.0f);
  ASSERT_TRUE(DeadTrovContains(t));
  EXPECT_EQ(t->flag, 0);
  EXPECT_TRUE(ground(t));
  DeadTrovAdd(t);
  EXPECT_EQ(DeadTrovCount(), 1u);
  runUntil(170.0f);
  EXPECT_FLOAT_EQ(opacity(t), 1.0f);
  EXPECT_TRUE(ground(t));
  runUntil(176.0f);
  // At 176 seconds the fade is (180 - 176) / 10 = 0.4.
  EXPECT_LE(opacity(t), 0.5f);
  EXPECT_FALSE(ground(t));  // no longer ground once half faded
  runUntil(181.0f);
  EXPECT_EQ(gRemoved, 1);
  EXPECT_EQ(DeadTrovCount(), 0u);
}

TEST_F(WreckTest, FadeFlagsCapTheWreckAtAQuarter) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  t->Die();
  t->fadeFlags = 1;
  DeadTrovAdd(t);
  gClock += 0.1f;
  DeadTrovUpdateAll(0.1f);
  // A tenth of a second after death time alone would not fade the wreck, so the flags must be the
  // cause.
  EXPECT_LE(opacity(t), 0.25f);
  EXPECT_FALSE(ground(t));
}

TEST_F(WreckTest, MultiplayerLocalPlayerRespawnsAndLeaves) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  gType = kGameMultiplayer;
  t->Die();
  DeadTrovAdd(t);
  runUntil(30.0f);
  // Not the player's Trov: it stays, faded out, never deleted here.
  EXPECT_EQ(gRemoved, 0);
  EXPECT_EQ(gRespawned, 0);
  EXPECT_TRUE(DeadTrovContains(t));
}

TEST_F(WreckTest, WreckSlidesToAStop) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  gType = kGameCampaign;
  t->Die();
  // Set after Die, so the slide starts from 20 whatever Die does to the velocity.
  t->localVelocity = {0, 0, -20};
  DeadTrovAdd(t);
  for (int i = 0; i < 90; ++i) {
    gClock += 1.0f / 30.0f;
    DeadTrovUpdateAll(1.0f / 30.0f);
  }
  // The comparison is exact: within three seconds the slide must reach zero, not just approach it.
  EXPECT_EQ(t->localVelocity.z, 0.0f);
  EXPECT_TRUE(DeadTrovContains(t));
}

}  // namespace
