// What the player's Trov makes the joystick feel, through the headless
// platform's force log, and the pilot's ejection.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../control/force_project.h"
#include "../trovbody/walker_support.h"
#include "ForceFeedback.h"
#include "Pilot.h"
#include "TrovAnim.h"
#include "TrovParts.h"
#include "qin.h"

namespace {

// Runs events on a Trov and looks in the headless platform's force log for the effect set they
// should start. The fixture brings up input, the force engine and a current pilot, in that order,
// and a Trov counts as the player's once pilot->vehicle points at it. Tests call started once
// before the event to skip older log entries and once after it to look for new ones. Ejection and
// the arithmetic of a hit's shove are checked as well, without the log.
class FeedbackTest : public walkertest::WalkerTest {
 protected:
  PlatTestOptions options() const override {
    PlatTestOptions o = WalkerTest::options();
    o.joysticks = 1;
    o.joystickForce = true;
    return o;
  }
  void SetUp() override {
    WalkerTest::SetUp();
    // The effect project has to be on disk before the force engine starts further down.
    std::ofstream(tree.game() / "force_eff.ifr") << kProject;
    ASSERT_EQ(qInInit(nullptr, nullptr), 0);
    ForceFeedbackEngineStart();
    ASSERT_NE(gForceFeedback, nullptr);
    pilot = std::make_unique<CQPilot>("Tamsin Corvel");
    CurrentPilot = pilot.get();
  }
  void TearDown() override {
    // The global pointer is cleared before the pilot it points to is destroyed; the force engine
    // then goes down before the input it was started on.
    CurrentPilot = nullptr;
    pilot.reset();
    ForceFeedbackShutdown();
    qInShutdown();
    WalkerTest::TearDown();
  }
  // Whether the log since the last look started the set.
  bool started(const char* set) {
    const auto& log = platTestForceLog();
    bool found = false;
    for (size_t i = seen; i < log.size(); ++i)
      if (log[i].name == set && log[i].what == "start") found = true;
    // Moving the mark to the end makes each call cover only entries added since the last one, even
    // when the set was not found.
    seen = log.size();
    return found;
  }
  size_t seen = 0;
  std::unique_ptr<CQPilot> pilot;
};

TEST_F(FeedbackTest, OnlyThePlayersTrovIsFelt) {
  struct Case {
    const char* what;
    const char* set;
    void (*act)(CQTrov*);
  } const cases[] = {
      {"fall", "i_fall", [](CQTrov* t) { t->StartFall(3); }},
      {"landing", "impact land",
       [](CQTrov* t) {
         // The landing case needs a downward speed, since a freshly placed Trov has none to land
         // with.
         t->localVelocity.y = -30.0f;
         t->OnLanded();
       }},
      {"death", "dead dance", [](CQTrov* t) { t->Die(); }},
      {"death spring", "dead spring", [](CQTrov* t) { t->Die(); }},
  };
  for (const Case& c : cases) {
    for (const bool player : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.what << " player " << player);
      trovs.clear();
      CQTrov* t = standing();
      ASSERT_NE(t, nullptr);
      pilot->vehicle = player ? t : nullptr;
      // The answer is ignored; the call only skips what building the Trov may have logged.
      started(c.set);
      c.act(t);
      EXPECT_EQ(started(c.set), player);
      // The next pass destroys this Trov, so the pilot must not go on pointing at it.
      pilot->vehicle = nullptr;
    }
  }
}

TEST_F(FeedbackTest, WallBounceSpinsTheStick) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  pilot->vehicle = t;
  gwNode* w = walkertest::testWorld();
  // This first frame builds the collision volume before the wall exists, so the wall is met only
  // by the stride below.
  t->collision.Frame(t, w);
  const float x = kCentreX, z = kCentreZ;
  const QVec3 wall[4] = {{x + 20, -5, z - 3}, {x + 20, 30, z - 3}, {x - 20, 30, z - 3}, {x - 20, -5, z - 3}};
  addSurface(w, "wall", wall, 0);
  started("Spin Move");
  t->localVelocity = {0, 0, -10};
  t->velocity = {0, 0, -10};
  t->collision.MovePoints(*t->matrix, true);
  // Shifting the previous points back by 10 makes the next frame see a stride of 10 toward -z,
  // which crosses the wall 3 ahead.
  for (QVec3& p : t->collision.previous) p.z += 10.0f;
  t->collision.Frame(t, w);
  // Without an answered collision the missing effect would say nothing about the joystick, so this
  // stops the test first.
  ASSERT_TRUE(t->collision.blockingAnswered);
  EXPECT_TRUE(started("Spin Move"));
  pilot->vehicle = nullptr;
}

TEST_F(FeedbackTest, EjectionNeedsATrovOnItsFeetAndCostsTheHead) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  t->state = 12;  // lying on its back
  EXPECT_FALSE(t->Eject());
  t->state = 1;
  t->flag = 1;
  // Command 63 ejects the pilot of an active Trov. The Trov becomes its own last attacker, and
  // CreditKill gives nothing for killing oneself.
  t->HandleCommand(63);
  EXPECT_EQ(t->lastAttacker, t);
  EXPECT_TRUE(t->head->IsDestroyed());
}

}  // namespace

namespace {

TEST(HitKnockback, ShotDirectionInTheGroundPlaneTimesTheForce) {
  struct Case {
    QVec3 from, to;
    float force;
    QVec3 want;
  } const cases[] = {
      {{0, 0, 0}, {10, 5, 0}, 2.0f, {2, 0, 0}},
      {{3, 0, 4}, {0, 0, 0}, 5.0f, {-3, 0, -4}},
      {{1, 0, 1}, {1, 9, 1}, 5.0f, {0, 0, 0}},  // straight down: no shove
  };
  for (const Case& c : cases) {
    const QVec3 k = TrovHitKnockback(c.from, c.to, c.force);
    EXPECT_NEAR(k.x, c.want.x, 1e-5f);
    EXPECT_EQ(k.y, 0.0f);
    EXPECT_NEAR(k.z, c.want.z, 1e-5f);
  }
}

// A Trov lying in state 12 or marked invincible is not shoved, and then the stick stays still even
// for the player. The second case is shoved but belongs to nobody, so it moves without being felt.
TEST_F(FeedbackTest, HitShovesAStandingTrovAndThePlayerFeelsIt) {
  struct Case {
    int state;
    bool invincible;
    bool player;
    bool shoved;
  } const cases[] = {
      {1, false, true, true}, {5, false, false, true}, {12, false, true, false}, {1, true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << c.invincible << c.player);
    trovs.clear();
    CQTrov* t = standing();
    ASSERT_NE(t, nullptr);
    pilot->vehicle = c.player ? t : nullptr;
    t->state = c.state;
    t->invincible = c.invincible ? 1 : 0;
    started("impact force");
    t->KnockBack({0, 0, 0}, {0, 0, -10}, 2.5f);
    // The shove's size equals the force of 2.5, whatever the distance of 10 between the two
    // points.
    EXPECT_NEAR(t->knockbackSize, c.shoved ? 2.5f : 0.0f, 1e-5f);
    EXPECT_EQ(started("impact force"), c.shoved && c.player);
    pilot->vehicle = nullptr;
  }
}

}  // namespace
