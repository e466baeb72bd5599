// The torso's lean into a turn.
#include <gtest/gtest.h>

#include <cmath>

#include "../trovbody/walker_support.h"
#include "TrovDefinition.h"
#include "TrovLib.h"

namespace {

// The goal is turn * |throttle| * speed factor * lean angle: 0.5 * 1.0 * 0.6 * 0.4 = 0.12.
TEST(TorsoLean, GoalFromTurnThrottleAndSpeedFactor) {
  struct Case {
    float u, t, m;
    bool turning, legs;
    float want;
  } const cases[] = {
      {1.0f, 1.0f, 1.0f, true, true, 0.4f},     {-1.0f, 0.5f, 1.0f, true, true, -0.2f},
      {0.5f, -1.0f, 0.6f, true, true, 0.12f},   // reverse leans the same way
      {1.0f, 1.0f, 1.0f, false, true, 0.0f},    // no yaw rate
      {1.0f, 1.0f, 1.0f, true, false, 0.0f},    // a leg lost
  };
  for (const Case& c : cases)
    EXPECT_NEAR(TrovLeanGoal(c.u, c.t, c.m, 0.4f, c.turning, c.legs), c.want, 1e-6f) << c.u << " " << c.t;
}

// Each step covers factor * dt of the remaining way: 0.4 * 2.0 * 0.1 = 0.08. From 0.015 half is
// left, 0.0075, which snaps to 0.
TEST(TorsoLean, StepsTowardTheGoalAndSnapsToNothing) {
  struct Case {
    float lean, goal, factor, dt, want;
  } const cases[] = {
      {0.0f, 0.4f, 2.0f, 0.1f, 0.08f},
      {0.3f, 0.0f, 1.0f, 0.5f, 0.15f},
      {0.015f, 0.0f, 1.0f, 0.5f, 0.0f},  // below 0.01
      {0.0f, -0.4f, 1.0f, 0.1f, -0.04f},
  };
  for (const Case& c : cases) EXPECT_NEAR(TrovLeanStep(c.lean, c.goal, c.factor, c.dt), c.want, 1e-6f) << c.lean;
}

class LeanTest : public walkertest::WalkerTest {};

TEST_F(LeanTest, TurningTrovLeansOnlyWithTheSwayDetail) {
  struct Case {
    bool sway;
    bool leans;
  } const cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sway);
    trovs.clear();
    CQTrov* t = standing();
    ASSERT_NE(t, nullptr);
    const CQTrovDefinition* def = TrovLibGetDefinition(t->Chassis());
    ASSERT_NE(def, nullptr);
    // With no lean angle the goal would be 0 and the first case could not lean.
    ASSERT_GT(def->leanAngle, 0.0f);
    // The flag is only cleared here; the first case relies on a new Trov having it set.
    if (!c.sway) t->detailFlags &= ~kTrovDetailSway;
    t->controller->SetThrottle(1.0f);
    t->controller->SetTurn(1.0f);
    for (int i = 0; i < 30; ++i) {
      // Update is not run, so the yaw rate is set by hand; without one the goal is 0.
      t->angularVelocity.y = 1.0f;
      t->UpdateTorsoSway(1.0f / 30.0f);
    }
    EXPECT_EQ(t->lean > 0.0f, c.leans);
    EXPECT_EQ(std::fabs(t->leanRotation.z) > 0.0f, c.leans);
    // Straight on again, the lean dies away.
    t->angularVelocity.y = 0.0f;
    for (int i = 0; i < 300; ++i) t->UpdateTorsoSway(1.0f / 30.0f);
    // An exact zero is possible only through the snap, as the decay alone would merely approach
    // it.
    EXPECT_EQ(t->lean, 0.0f);
  }
}

}  // namespace
