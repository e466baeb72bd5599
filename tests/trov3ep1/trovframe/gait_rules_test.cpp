// The locomotion rules on their own: gait choice, speed factor, turning,
// landings, queued special animations, jump jets and stability.
#include <gtest/gtest.h>

#include "Trov.h"
#include "TrovData.h"

namespace {

// A gait table in throttle fractions, as the type data scales it.
struct Table {
  // Indexed by motion number. The constructor fills only the five plain gaits; the blends 8, 9 and
  // 10 take their limits from the rows on either side.
  CQGaitTableRow rows[13];
  Table() {
    rows[kTrovMotionStand] = {0.0f, 0.01f};
    rows[kTrovMotionStep] = {0.0f, 0.05f};
    // Neighbouring ranges overlap, and two gaits blend inside the overlap. Moving either limit
    // changes the mixes expected below.
    rows[kTrovMotionWalk] = {0.02f, 0.45f};
    rows[kTrovMotionTrot] = {0.41f, 0.85f};
    rows[kTrovMotionRun] = {0.75f, 1.0f};
  }
};

TEST(GaitChoice, ThrottleThresholdsPickStatesMotionsAndBlends) {
  const Table t;
  struct Case {
    float K;
    bool stand;
    int state, motion;
    float mix;
  } cases[] = {
      {0.0f, true, 1, kTrovMotionStand, 0.0f},
      {0.01f, false, 3, kTrovMotionStep, 0.0f},
      {0.02f, false, 4, 8, 0.0f},
      {0.035f, false, 4, 8, 0.5f},
      {0.2f, false, 5, kTrovMotionWalk, 0.0f},
      {0.43f, false, 6, 9, 0.5f},
      {0.6f, false, 7, kTrovMotionTrot, 0.0f},
      {0.8f, false, 8, 10, 0.5f},
      {0.85f, false, 9, kTrovMotionRun, 0.0f},
      {1.0f, false, 9, kTrovMotionRun, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.K);
    const QTrovGait g = TrovChooseGait(t.rows, c.K, c.K, c.stand, false, false, 0.0f);
    EXPECT_EQ(g.state, c.state);
    EXPECT_EQ(g.motion, c.motion);
    EXPECT_NEAR(g.mix, c.mix, 1e-4f);
  }
  // The step plays faster than the throttle to keep the feet moving.
  EXPECT_NEAR(TrovChooseGait(t.rows, 0.01f, 0.01f, false, false, false, 0).argument, 1.025f, 1e-5f);
}

TEST(GaitChoice, LostLegLimpsWithTheBlendHeldAtSixTenths) {
  const Table t;
  const QTrovGait limp = TrovChooseGait(t.rows, 0.3f, 0.3f, false, true, true, 0.9f);
  EXPECT_EQ(limp.state, 0);
  EXPECT_EQ(limp.motion, 11);
  EXPECT_FLOAT_EQ(limp.mix, 0.6f);
  // Standing wins over limping, even with a leg lost and a limp motion at hand.
  EXPECT_EQ(TrovChooseGait(t.rows, 0.0f, 0.0f, true, true, true, 0.9f).state, 1);
  // Without a limp motion the Trov walks as usual.
  EXPECT_EQ(TrovChooseGait(t.rows, 0.3f, 0.3f, false, true, false, 0.9f).state, 5);
}

// Heat 1.2 alone gives 0.6 and water brings another 0.6, hence 0.6 * 0.6 = 0.36 for both.
TEST(SpeedFactor, HeatWaterAndReverseMultiply) {
  struct Case {
    float heat;
    bool water, reverse;
    float goal;
  } cases[] = {
      {0.0f, false, false, 1.0f}, {0.6f, false, false, 1.0f}, {0.75f, false, false, 0.8f},
      {1.2f, false, false, 0.6f}, {1.2f, true, false, 0.36f}, {0.0f, false, true, 0.6f},
  };
  for (const Case& c : cases) EXPECT_NEAR(TrovSpeedFactorGoal(c.heat, c.water, c.reverse), c.goal, 1e-5f) << c.heat;
}

// The rate fits turn * full rate * (1 - 0.8 * throttle): -0.5 * 2.0 * 0.6 = -0.6 at half throttle.
TEST(Turning, FullThrottleTurnsAtOneFifthOfStandstillRate) {
  EXPECT_FLOAT_EQ(TrovYawRate(1.0f, 0.0f, 2.0f), 2.0f);
  EXPECT_FLOAT_EQ(TrovYawRate(1.0f, 1.0f, 2.0f), 0.4f);
  EXPECT_FLOAT_EQ(TrovYawRate(-0.5f, 0.5f, 2.0f), -0.6f);
}

// Impact is the falling speed over 80, capped at 1; damage is 0.005 times the impact but still
// nothing at 0.5. Only the case beyond 80 sets the held flag, and a rising Trov gets no impact.
TEST(Landing, ImpactAndLegDamageByVerticalSpeed) {
  struct Case {
    float vy, impact, damage;
    bool held;
  } cases[] = {{-40.0f, 0.5f, 0.0f, false},
               {-60.0f, 0.75f, 0.00375f, false},
               {-80.0f, 1.0f, 0.005f, false},
               {-120.0f, 1.0f, 0.005f, true},
               {5.0f, 0.0f, 0.0f, false}};
  for (const Case& c : cases) {
    // Reset for each case, so that a true can only come from this call.
    bool held = false;
    const float i = TrovLandingImpact(c.vy, &held);
    EXPECT_FLOAT_EQ(i, c.impact) << c.vy;
    EXPECT_FLOAT_EQ(TrovLandingLegDamage(i), c.damage) << c.vy;
    EXPECT_EQ(held, c.held) << c.vy;
  }
}

// Runs a queue as the update does: the head finishes, the rest is filtered
// from the head on, the next head starts and sets the state.
std::vector<int> playQueue(std::vector<int> queue, int* state) {
  std::vector<int> played;
  int finished = 0;
  while (!queue.empty()) {
    // Each entry is judged against the state and the last animation that really played. A dropped
    // entry changes neither, so in {2, 4, 1, 3} the 3 is still measured against the finished 4.
    while (!queue.empty() && !TrovQueueKeeps(queue.front(), *state, finished, false, true))
      queue.erase(queue.begin());
    if (queue.empty()) break;
    const int a = queue.front();
    *state = TrovStateAfterAnimation(a, false, *state);
    played.push_back(a);
    // Starting a get-up leaves the state as it was, so standing is set here as it ends. That is
    // also why the second 6 in {2, 4, 6, 6} is refused: the Trov is already in state 1.
    if (a == kTrovOneShotGetUpF || a == kTrovOneShotGetUpB) *state = 1;
    finished = a;
    queue.erase(queue.begin());
  }
  return played;
}

TEST(AnimationQueue, FallsLandOnTheirOwnSide) {
  struct Case {
    std::vector<int> queue;
    std::vector<int> played;
    int state;
  } cases[] = {
      {{1, 3}, {1, 3}, 13},
      {{2, 4}, {2, 4}, 12},
      // Two falls in one frame: once the Trov lies on its back the second
      // fall is dropped, and so is its forward landing.
      {{2, 4, 1, 3}, {2, 4}, 12},
      {{1, 3, 2, 4}, {1, 3}, 13},
      {{2, 4, 6}, {2, 4, 6}, 1},
      {{2, 4, 6, 6}, {2, 4, 6}, 1},
  };
  for (const Case& c : cases) {
    int state = 5;
    EXPECT_EQ(playQueue(c.queue, &state), c.played);
    EXPECT_EQ(state, c.state);
  }
}

TEST(AnimationQueue, WreckedTrovsDieAndNeverGetUp) {
  EXPECT_EQ(TrovStateAfterAnimation(kTrovOneShotFallF, true, 5), 10);
  EXPECT_EQ(TrovStateAfterAnimation(kTrovOneShotLandB, true, 11), 10);
  EXPECT_EQ(TrovStateAfterAnimation(kTrovOneShotCollapseL, false, 5), 10);
  // Starting to get up keeps the fallen state.
  EXPECT_EQ(TrovStateAfterAnimation(kTrovOneShotGetUpF, false, 13), 13);
  EXPECT_FALSE(TrovQueueKeeps(kTrovOneShotGetUpF, 13, kTrovOneShotLandF, true, true));
  // With the last flag false even a fall is refused; playQueue passes true throughout.
  EXPECT_FALSE(TrovQueueKeeps(kTrovOneShotFallF, 5, 0, false, false));
}

TEST(JumpJets, BurnRateAndStability) {
  // The rate is a share of the tank per second: at 0.2 a full tank of 1.0 lasts five seconds.
  EXPECT_FLOAT_EQ(TrovBurnRate(60.0f, 3), 0.2f);
  EXPECT_FLOAT_EQ(TrovBurnRate(60.0f, 0), 0.0f);
  EXPECT_FLOAT_EQ(TrovStabilityThreshold(5.0f), 3.76f);
  EXPECT_FLOAT_EQ(TrovStabilityThreshold(100.0f), 15.04f);
}

// The factor falls in a straight line between 0.125 and 0.5: 0.3125 lies midway, and 0.65 is
// midway between 1.0 and 0.3. With the flag false it is 0.
TEST(Limp, LegDamageFactorByWeakerLeg) {
  struct Case {
    float h, f;
  } cases[] = {{0.0f, 1.0f}, {0.124f, 1.0f}, {0.3125f, 0.65f}, {0.5f, 0.3f}, {0.9f, 0.3f}};
  for (const Case& c : cases) EXPECT_NEAR(TrovLegDamageFactor(c.h, true), c.f, 1e-5f) << c.h;
  EXPECT_EQ(TrovLegDamageFactor(0.0f, false), 0.0f);
}

TEST(StartWalking, WaitsForAFootMarkWithinTolerance) {
  const float marks[2] = {0.2f, 0.7f};
  // Starts outside the valid indices, so the 1 and the 0 below must come from the call.
  int foot = -1;
  EXPECT_FALSE(TrovFootMarkReached(0.4f, 1.0f, marks, 0.05f, &foot));
  EXPECT_TRUE(TrovFootMarkReached(0.68f, 1.0f, marks, 0.05f, &foot));
  EXPECT_EQ(foot, 1);
  EXPECT_TRUE(TrovFootMarkReached(0.17f, 1.0f, marks, 0.05f, &foot));
  EXPECT_EQ(foot, 0);
}

// Numbers beyond either end of the states get a fixed name.
TEST(StateNames, DebugNames) {
  EXPECT_STREQ(TrovStateName(1), "stand");
  EXPECT_STREQ(TrovStateName(13), "fallenfront");
  EXPECT_STREQ(TrovStateName(14), "unknown");
  EXPECT_STREQ(TrovStateName(-1), "unknown");
}

}  // namespace

namespace {

TEST(FallView, CockpitFallsAreSeenFromTheChaseCamera) {
  EXPECT_EQ(TrovFallViewCamera(1), 2);
  EXPECT_EQ(TrovFallViewCamera(2), -1);
  EXPECT_EQ(TrovFallViewCamera(-1), -1);
}

}  // namespace
