// Vehicle and controller bases: the threat memory on a manual clock, hit and
// friendly-fire notices, the kill zone and box intersection for the frame.
#include <gtest/gtest.h>

#include <cmath>

#include "../../gameq/qClass/scene_support.h"
#include "Mission.h"
#include "objects_support.h"

namespace {

using objtest::Brain;
using objtest::Thing;
using objtest::Vehicle;

// Time in seconds as the threat memory sees it. It is a global because the clock is installed as a
// plain function pointer, and tests move it by hand so that ages are exact.
float gNow = 0.0f;
float manualNow() { return gNow; }

class Threats : public ::testing::Test {
 protected:
  // The time is put back to 100 for each test, since the global keeps its value between them. Init
  // takes the decay rate per second, 0.3, and then the number of seconds an entry lasts after its
  // last hit, 5.
  void SetUp() override {
    gNow = 100.0f;
    CQThreatMemory::SetClock(manualNow);
    memory.Init(0.3f, 5.0f);
  }
  // The clock belongs to the class, not to this fixture's memory object, so it would stay
  // installed for later tests if it were not reset.
  void TearDown() override { CQThreatMemory::SetClock(nullptr); }
  CQThreatMemory memory;
  Thing a, b;
};

// The fast version is an approximation, allowed to be 0.04 off the true exponential. The sample
// 1.47 is 0.3 times 4.9, the exponent that the next test produces.
TEST(DecayFactor, FollowsTheExponential) {
  for (float x : {0.0f, 0.1f, 0.5f, 1.0f, 1.47f, 3.0f}) EXPECT_NEAR(FastDecayFactor(x), std::exp(-x), 0.04f) << x;
}

TEST_F(Threats, HitsMergeWithinTheWindowAndExpireAfterIt) {
  struct Step {
    float dt;
    CQTargetable* attacker;
    float amount;
    size_t entries;
  };
  // 4.9 s apart merge; 5.1 s after the last hit the entry is gone and a new one starts.
  memory.Add(0, 0, 10.0f, &a);
  gNow += 4.9f;
  memory.Add(0, 0, 5.0f, &a);
  ASSERT_EQ(memory.entries.size(), 1u);
  // Old damage decays before the new hit is added: 10 times exp(-1.47) is about 2.3, plus 5 makes
  // about 7.3. The tolerance is wide because the decay factor is approximate.
  EXPECT_NEAR(memory.entries[0].damage, 10.0f * std::exp(-0.3f * 4.9f) + 5.0f, 0.3f);
  // A merged hit moves lastHit and leaves firstHit at the start of the exchange.
  EXPECT_EQ(memory.entries[0].firstHit, 100.0f);
  EXPECT_FLOAT_EQ(memory.entries[0].lastHit, 104.9f);
  gNow += 5.1f;
  memory.Add(0, 0, 7.0f, &a);
  // Still one entry, but a new one: the old entry expired before the hit was added, so the damage
  // is exactly 7 with no decayed remainder, and firstHit starts again.
  ASSERT_EQ(memory.entries.size(), 1u);
  EXPECT_EQ(memory.entries[0].damage, 7.0f);
  EXPECT_FLOAT_EQ(memory.entries[0].firstHit, gNow);
}

// The clock stands still, so no time passes between hits and the sums can be compared exactly.
// Entries are kept per attacker, in the order they first hit.
TEST_F(Threats, SameFrameHitsAddWithoutDecay) {
  memory.Add(0, 0, 10.0f, &a);
  memory.Add(0, 0, 4.0f, &a);
  memory.Add(0, 0, 1.0f, &b);
  ASSERT_EQ(memory.entries.size(), 2u);
  EXPECT_EQ(memory.entries[0].damage, 14.0f);
  EXPECT_EQ(memory.entries[1].damage, 1.0f);
}

TEST_F(Threats, LatestAndStrongestAttackers) {
  EXPECT_EQ(memory.GetLatestAttacker(), nullptr);
  EXPECT_EQ(memory.GetStrongestAttacker(), nullptr);
  EXPECT_FALSE(memory.HitWithin(10.0f));
  memory.Add(0, 0, 50.0f, &b);
  gNow += 2.0f;
  memory.Add(0, 0, 5.0f, &a);
  EXPECT_EQ(memory.GetLatestAttacker(), &a);
  // Strength is judged on decayed damage: after two seconds b's 50 has dropped to about 27, still
  // well above the 5 from a, although a hit last.
  EXPECT_EQ(memory.GetStrongestAttacker(), &b);
  EXPECT_EQ(memory.Find(&b, false)->attacker, &b);
  // A null attacker gets no entry, even with the second argument true.
  EXPECT_EQ(memory.Find(nullptr, true), nullptr);
  // A null attacker only decays the list.
  memory.Add(0, 0, 99.0f, nullptr);
  EXPECT_EQ(memory.entries.size(), 2u);
}

// The one-second limit is exclusive: 100.999 still counts and 101.0 does not. At 104 the entry is
// within its five-second life, so the false comes from the shorter limit and not from expiry.
TEST_F(Threats, WasHitRecentlyTurnsFalseOneSecondAfterTheLastHit) {
  CQController brain;
  brain.threats.Init(0.3f, 5.0f);
  struct Case {
    float at;
    bool recent;
  } cases[] = {{100.0f, true}, {100.5f, true}, {100.999f, true}, {101.0f, false}, {104.0f, false}};
  brain.threats.Add(0, 0, 3.0f, &a);
  for (const Case& c : cases) {
    gNow = c.at;
    EXPECT_EQ(brain.WasHitRecently(), c.recent) << c.at;
  }
}

// The victim's controller tells the shooter's controller when both vehicles were built with the
// same number, here 1. An enemy's hit, a hit by the victim itself and a hit with no attacker send
// no notice.
TEST_F(Threats, FriendlyFireNoticesGoToTheShooterOnly) {
  Vehicle victim(1), ally(1), enemy(2);
  Brain victimBrain(&victim), allyBrain(&ally), enemyBrain(&enemy);
  victim.controller = &victimBrain;
  ally.controller = &allyBrain;
  enemy.controller = &enemyBrain;
  victimBrain.OnHit(1, 2, 10.0f, &ally);
  victimBrain.OnHit(1, 2, 10.0f, &enemy);
  victimBrain.OnHit(1, 2, 10.0f, &victim);
  victimBrain.OnHit(1, 2, 10.0f, nullptr);
  ASSERT_EQ(allyBrain.victims.size(), 1u);
  EXPECT_EQ(allyBrain.victims[0], &victim);
  EXPECT_TRUE(enemyBrain.victims.empty());
  EXPECT_TRUE(victimBrain.victims.empty());
  // Ally, enemy and the victim itself are each remembered as attackers; the null one is not.
  // Suppressing a notice does not keep the hit out of the threat memory.
  EXPECT_EQ(victimBrain.threats.entries.size(), 3u);
  EXPECT_EQ(victimBrain.GetAmmoFraction(nullptr), 1.0f);
  EXPECT_EQ(victimBrain.GetThrottleTarget(), 0.0f);
  EXPECT_EQ(victimBrain.AsAiPilot(), nullptr);
}

// ---- kill zone and box intersection --------------------------------------------------------------------

class VehicleFrame : public scenetest::SceneTest {
 protected:
  // The kill zone is shared mission state, so it is cleared here to keep an armed zone from
  // destroying vehicles in later tests.
  void TearDown() override {
    MissionKillZone() = QMissionKillZone{};
    qEntDeleteAll();
    scenetest::SceneTest::TearDown();
  }
};

// Destruction needs both flags set and a height strictly between 0 and 10. Height 5 with both set
// is destroyed, while 0 and 10 exactly are spared.
TEST_F(VehicleFrame, KillZoneDestroysOnlyStrictlyInsideWhileEnabled) {
  struct Case {
    uint8_t enabled, armed;
    float height;
    int destroyed;
  } cases[] = {
      {0, 0, 5.0f, 0}, {1, 0, 5.0f, 0}, {1, 1, 5.0f, 1}, {1, 1, 0.0f, 0}, {1, 1, 10.0f, 0}, {1, 1, 11.0f, 0},
  };
  for (const Case& c : cases) {
    auto* v = (new Vehicle(1))->Bind("v");
    gwObject3DTranslate(v->node, 0, c.height, 0);
    gwSceneUpdate();
    MissionKillZone() = QMissionKillZone{c.enabled, c.armed, 0.0f, 10.0f};
    // The answer is true even when the vehicle has just been destroyed by the zone, so it cannot
    // be used to detect that.
    EXPECT_TRUE(v->KeepUpdating());
    EXPECT_EQ(v->destroyed, c.destroyed) << c.height;
    delete v;
  }
}

// Slot 13 switches box intersection on and slot 15 switches it off again, so the flag holds just
// between the two broadcasts. The flag is checked as clear beforehand to show that the broadcast
// is what sets it.
TEST_F(VehicleFrame, BoxIntersectionIsOnForTheFrameOfAnActiveVehicle) {
  auto* v = (new Vehicle(1))->Bind("v");
  const uint32_t before = v->node->flags & kGwNodeIntersectBox;
  ASSERT_EQ(before, 0u);
  qEntList().BroadcastSlot13(0);
  EXPECT_TRUE(v->node->flags & kGwNodeIntersectBox);
  qEntList().BroadcastSlot15(0);
  EXPECT_EQ(v->node->flags & kGwNodeIntersectBox, 0u);
  // Clearing this makes the vehicle inactive: its health ratio reads 0 and the next slot 13
  // broadcast leaves its node alone.
  v->flag = 0;
  EXPECT_FALSE(v->IsActive());
  EXPECT_EQ(v->GetHealthRatio(), 0.0f);
  qEntList().BroadcastSlot13(0);
  EXPECT_EQ(v->node->flags & kGwNodeIntersectBox, 0u);
}

// The highlight is written into the node's object data as a tint flag, a colour and a blend factor
// of 0.6. Switching it off has to clear the flag.
TEST_F(VehicleFrame, HighlightTintsTheNodeGreen) {
  auto* v = (new Vehicle(1))->Bind("v");
  auto* o = static_cast<gwObject3DData*>(v->node->classData);
  v->SetHighlight(true);
  EXPECT_TRUE(o->flags & kGwObjTint);
  EXPECT_EQ(o->tintColor[0], 0.0f);
  EXPECT_EQ(o->tintColor[1], 1.0f);
  EXPECT_FLOAT_EQ(o->tintFactor, 0.6f);
  v->SetHighlight(false);
  EXPECT_FALSE(o->flags & kGwObjTint);
}

}  // namespace
