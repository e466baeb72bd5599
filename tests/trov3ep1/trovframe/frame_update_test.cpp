// The generated walker under a held controller: gaits from stand to run and
// back, turning on the spot, jump-jet counts.
#include <gtest/gtest.h>

#include <cmath>

#include "../trovbody/walker_support.h"
#include "TrovConfig.h"

namespace {

using walkertest::HeldController;

// A held controller that asks the Trov to drive every frame.
class DrivingController : public HeldController {
 public:
  int Update(float) override { return 1; }
  float GetThrottleTarget() override { return throttle; }
  float GetJump() override { return jump; }
  float jump = 0.0f;
};

class FrameTest : public walkertest::WalkerTest {
 protected:
  // A Trov standing on level ground under a driving controller.
  CQTrov* driven() {
    CQTrov* t = standing();
    if (!t) return nullptr;
    auto c = std::make_unique<DrivingController>();
    t->controller = c.get();
    controllers.push_back(std::move(c));
    return t;
  }
  HeldController* held(CQTrov* t) { return static_cast<HeldController*>(t->controller); }
  static void run(CQTrov* t, int frames) {
    for (int i = 0; i < frames; ++i) t->Update(1.0f / 30.0f);
  }
};

TEST_F(FrameTest, GaitsClimbFromStandToRunAndBack) {
  CQTrov* t = driven();
  ASSERT_NE(t, nullptr);
  t->detailFlags |= kTrovDetailGait;
  EXPECT_EQ(t->state, 1);
  held(t)->throttle = 1.0f;
  // The walker's engine is slower than its gaits' reference speed, so full
  // throttle reaches the gait the scaled table gives for it.
  const int top = TrovChooseGait(t->gaitTable, 1.0f, 1.0f, false, false, false, 0.0f).state;
  ASSERT_GE(top, 5);
  int highest = 1;
  for (int i = 0; i < 300 && t->state != top; ++i) {
    run(t, 1);
    // Gaits only climb while the throttle is held.
    EXPECT_GE(t->state, highest) << i;
    highest = std::max(highest, t->state);
  }
  EXPECT_EQ(t->state, top);
  EXPECT_LT(t->localVelocity.z, 0.0f);  // forward is -z
  held(t)->throttle = 0.0f;
  run(t, 5);
  EXPECT_EQ(t->state, 1);
  EXPECT_FLOAT_EQ(t->localVelocity.z, 0.0f);
}

TEST_F(FrameTest, TurningAtZeroThrottleWalks) {
  CQTrov* t = driven();
  ASSERT_NE(t, nullptr);
  held(t)->turn = 1.0f;
  const QQuat before = t->orientation;
  run(t, 10);
  EXPECT_NEAR(held(t)->throttle, t->gaitTable[kTrovMotionWalk].min * 0.99f, 1e-6f);
  EXPECT_GT(std::fabs(t->angularVelocity.y), 0.0f);
  EXPECT_NE(before.y, t->orientation.y);
}

TEST_F(FrameTest, JumpJetCountStaysWithinTheConfigurationsLimit) {
  CQTrov* t = driven();
  ASSERT_NE(t, nullptr);
  const int limit = t->config->GetJumpJetLimit();
  for (int i = 0; i < limit + 3; ++i) t->ChangeJumpJets(1);
  EXPECT_EQ(t->jumpJets, std::max(limit, 0));
  for (int i = 0; i < limit + 3; ++i) t->ChangeJumpJets(-1);
  EXPECT_EQ(t->jumpJets, 0);
  EXPECT_EQ(t->burnRate, 0.0f);
}

TEST_F(FrameTest, FallenTrovGetsUpAfterItsTimer) {
  CQTrov* t = driven();
  ASSERT_NE(t, nullptr);
  t->state = 13;
  t->fallTimer = 0.1f;
  run(t, 5);
  // The get-up is queued (when the walker has it) and the Trov stays down
  // until it plays.
  if (t->specials[kTrovOneShotGetUpF]) {
    EXPECT_FALSE(t->animationQueue.empty());
  } else {
    EXPECT_EQ(t->state, 13);
  }
}

}  // namespace

namespace {

class LimpTest : public walkertest::WalkerTest {};

TEST_F(LimpTest, LostLegLimpsSlowerAndARepairRestoresTheSpeed) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  const float top = t->maxSpeed;
  t->leftLeg->SetInternal(0.3125f, 0);
  t->LoseLeg(0, false);
  ASSERT_EQ(t->legLoss, 0);
  EXPECT_EQ(t->limping != 0, t->motions[11] != nullptr);
  EXPECT_NEAR(t->limpFactor, 0.65f, 1e-4f);
  const float walk = std::min(t->data->gaits[kTrovMotionWalk].max, t->data->gaits[kTrovMotionTrot].min);
  EXPECT_NEAR(t->maxSpeed, top * 0.35f * walk + t->data->limpSpeed, 1e-3f);
  // A second loss changes nothing.
  t->LoseLeg(1, false);
  EXPECT_EQ(t->legLoss, 0);
  t->ClearLimp();
  EXPECT_EQ(t->legLoss, -1);
  EXPECT_EQ(t->motions[11], nullptr);
  EXPECT_FLOAT_EQ(t->maxSpeed, top);
}

TEST_F(LimpTest, MascRaisesTheTopSpeedByAQuarterButNotWhileLimping) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  const float top = t->maxSpeed;
  t->SetMasc(true);
  EXPECT_FLOAT_EQ(t->maxSpeed, top);  // no MASC fitted
  t->equipment[kTrovEquipMasc] = 1;
  t->StartMasc();
  EXPECT_FLOAT_EQ(t->maxSpeed, std::min(top * 1.25f, 60.0f));
  EXPECT_NE(t->mascMarker, 0.0f);
  t->StartMasc();
  EXPECT_FLOAT_EQ(t->maxSpeed, top);
  EXPECT_EQ(t->mascMarker, 0.0f);
  t->StartMasc();
  t->LoseLeg(1, false);
  EXPECT_EQ(t->mascMarker, 0.0f);
  // Limping, MASC stays off.
  const float limping = t->maxSpeed;
  t->StartMasc();
  EXPECT_EQ(t->mascMarker, 0.0f);
  EXPECT_FLOAT_EQ(t->maxSpeed, limping);
}

}  // namespace

namespace {

class JetTest : public walkertest::WalkerTest {
 protected:
  CQTrov* jetted(DrivingController** out) {
    CQTrov* t = standing();
    if (!t) return nullptr;
    auto c = std::make_unique<DrivingController>();
    *out = c.get();
    t->controller = c.get();
    controllers.push_back(std::move(c));
    t->jumpJets = 3;
    t->burnRate = TrovBurnRate(60.0f, 3);
    return t;
  }
};

TEST_F(JetTest, ALowTankCannotStartFromTheGroundButBurnsOnOnceUp) {
  DrivingController* c = nullptr;
  CQTrov* t = jetted(&c);
  ASSERT_NE(t, nullptr);
  c->jump = 1.0f;
  t->jetFuel = 0.2f;
  t->airborne = 0;
  EXPECT_FALSE(t->UpdateJumpJets(1.0f / 30.0f));
  EXPECT_EQ(t->jetLift, 0.0f);
  t->airborne = 1;
  EXPECT_TRUE(t->UpdateJumpJets(1.0f / 30.0f));
  EXPECT_NEAR(t->jetLift, kTrovLift / 30.0f, 1e-5f);
  t->jetFuel = 0.0f;
  EXPECT_FALSE(t->UpdateJumpJets(1.0f / 30.0f));
}

TEST_F(JetTest, FullTankLastsFiveSecondsAtThreeJetsOnSixtyTons) {
  DrivingController* c = nullptr;
  CQTrov* t = jetted(&c);
  ASSERT_NE(t, nullptr);
  c->jump = 1.0f;
  t->jetFuel = 1.0f;
  int frames = 0;
  while (t->jetFuel > 0.0f && frames < 1000) {
    t->Update(1.0f / 30.0f);
    ++frames;
  }
  EXPECT_NEAR(frames / 30.0f, 5.0f, 0.1f);
  // On the ground again it refills at half the burn rate.
  c->jump = 0.0f;
  for (int i = 0; i < 900 && t->airborne; ++i) t->Update(1.0f / 30.0f);
  ASSERT_EQ(t->airborne, 0);
  t->jetFuel = 0.5f;
  for (int i = 0; i < 30; ++i) t->Update(1.0f / 30.0f);
  EXPECT_NEAR(t->jetFuel, 0.6f, 1e-3f);
}

}  // namespace
