// A computer pilot's Trov and the player's Trov on open ground: the AI's
// attack planner chooses the player's Trov, aims, pulls the trigger, and its
// cannon's shells hit the player's Trov.
#include <gtest/gtest.h>

#include <vector>

#include "AiTrovPilot.h"
#include "AiFirePlan.h"
#include "AttackPlanner.h"
#include "WeaponGroups.h"
#include "TrovParts.h"
#include "walker_weapons.h"

namespace {

// The mission clock of the test and a line of sight over its world.
class FightWorld : public CQAiWorld {
 public:
  FightWorld() { AiSetWorld(this); }
  ~FightWorld() override { AiSetWorld(nullptr); }
  float Clock() override { return clock; }
  bool LineOfSight(CQTargetable* from, CQTargetable* to) override {
    return from && from->LineOfSightInWorld(walkertest::testWorld(), to, nullptr);
  }
  float clock = 5.0f;
};

class AttackFight : public walkertest::WalkerWeaponsTest {
 protected:
  void TearDown() override {
    trovs.clear();
    pilot.reset();
    WalkerWeaponsTest::TearDown();
  }

  // The AI's Trov (raider) 60 units behind the player's (marshal), facing
  // it, with one cannon; its contact on the player's Trov.
  void arena() {
    gwNode* world = ground(0.0f);
    loadWeapons(world);
    CQAiParams record;
    pilot = std::make_unique<CQAiTrovPilot>(nullptr, nullptr, &record);
    CQTrovData* d = data();
    ASSERT_NE(d, nullptr);
    raider = CQTrov::Create(d, pilot.get(), d->GetConfiguration(0), "raider01");
    d->Release();
    ASSERT_NE(raider, nullptr);
    trovs.emplace_back(raider);
    ASSERT_EQ(pilot->Vehicle(), raider);
    marshal = make("marshal01");
    ASSERT_NE(marshal, nullptr);
    // Both stand in the world the shells' query searches.
    ASSERT_EQ(gwWorldAddChild(world, raider->GetNode()), 0);
    ASSERT_EQ(gwWorldAddChild(world, marshal->GetNode()), 0);
    raider->SetTeams(kTeamOpposingSide);
    marshal->SetTeams(kTeamPlayerSide);
    const QVec3 from{kCentreX, 0.0f, kCentreZ + 40.0f}, to{kCentreX, 0.0f, kCentreZ - 20.0f};
    raider->SetPlacement(&from, 0.0f);
    marshal->SetPlacement(&to, 0.0f);
    settle(raider, 3);
    settle(marshal, 3);

    groups = raider->weaponGroups;
    ASSERT_NE(groups, nullptr);
    groups->RemoveAllWeapons();
    cannon = groups->AddConfiguredWeapon(TrovLibFindWeapon("AC20"), 0, 0);
    ASSERT_NE(cannon, nullptr);
    WeaponAddAmmo(cannon, 20);
    // The fixture's heat figures are far above a Trov's scale (heat 0 to 2):
    // a cannon of a tenth of the heat a Trov can take per shot.
    cannon->Info()->heatPerShot = 0.1f;
    cannon->heatRate = cannon->GetHeatRate();
    gwNodeUpdateSubtree(gwNodeGetRoot(raider->GetNode()));
    // The generated walker's fire points carry no aim window: give this one
    // a window of 30 degrees each way, as a chassis definition would.
    ASSERT_NE(cannon->firePoint, nullptr);
    const_cast<CQTrovFirePoint*>(cannon->firePoint)->range.SetSymmetric(0.5235988f, 0.5235988f);
    // The contact pass's part: one contact on the player's Trov, kept fresh.
    raider->contacts.push_back(new CQTargetRef(raider, marshal));
    contact = raider->contacts.back();
  }

  // One frame of the planner, the weapons and both bodies; whether the
  // trigger was pulled.
  bool frame() {
    clock.clock += kDt;
    *contact = CQTargetRef(raider, marshal);
    pilot->Planner()->Update(kDt);
    groups->SetTrigger(pilot->trigger);
    groups->Update(kDt);
    // The frame's queries see vehicles by their boxes.
    marshal->PreUpdate(0);
    tick();
    marshal->PostUpdate(0);
    settle(raider, 1, kDt);
    settle(marshal, 1, kDt);
    return pilot->trigger;
  }

  static constexpr float kDt = 1.0f / 30.0f;
  FightWorld clock;
  std::unique_ptr<CQAiTrovPilot> pilot;
  CQTrov* raider = nullptr;
  CQTrov* marshal = nullptr;
  CQWeaponGroups* groups = nullptr;
  CQWeapon* cannon = nullptr;
  CQTargetRef* contact = nullptr;
};

TEST_F(AttackFight, AnAiTrovFiresAtThePlayersTrovAndHitsIt) {
  arena();
  bool fired = false;
  for (int i = 0; i < 300 && marshal->GetHealthRatio() == 1.0f; ++i) fired = frame() || fired;
  ASSERT_NE(raider->currentTarget, nullptr);
  EXPECT_EQ(raider->currentTarget->GetTarget(), marshal);
  EXPECT_TRUE(fired) << "state " << pilot->Planner()->state;
  EXPECT_LT(marshal->GetHealthRatio(), 1.0f) << "no shell reached the player's Trov";
}

// Held at heat 1.5: the first flush comes just after a second above 1.1,
// counts as cold for that frame, and the next waits another second.
TEST_F(AttackFight, AHotTrovFlushesCoolantOncePerDelay) {
  arena();
  raider->heat = 0.5f;
  frame();
  const float cool = clock.clock;
  std::vector<float> flushes;
  bool firedWhileHot = false;
  for (int i = 0; i < 90; ++i) {
    raider->heat = 1.5f;
    const float before = raider->coolant;
    const bool fired = frame();
    if (raider->coolant < before) {
      flushes.push_back(clock.clock - cool);
    } else {
      firedWhileHot = firedWhileHot || fired;
    }
  }
  ASSERT_EQ(flushes.size(), 2u);
  EXPECT_NEAR(flushes[0], 1.0f + kDt, kDt);
  EXPECT_NEAR(flushes[1] - flushes[0], 1.0f + kDt, kDt) << "the deadline is renewed after a flush";
  EXPECT_FALSE(firedWhileHot);
  EXPECT_EQ(raider->coolant, 0.0f);
}

TEST_F(AttackFight, WithoutCoolantItHoldsFireUntilHeatFallsBelowTheLimit) {
  arena();
  raider->coolant = 0.0f;
  bool fired = false;
  for (int i = 0; i < 120; ++i) {
    raider->heat = 0.95f;
    fired = frame() || fired;
  }
  EXPECT_FALSE(fired);
  for (int i = 0; i < 150 && !fired; ++i) {
    raider->heat = 0.85f;
    fired = frame();
  }
  EXPECT_TRUE(fired);
}

// A stop releases the trigger, clears the weapons' aim point and turns the
// torso back to straight ahead.
TEST_F(AttackFight, AStopReleasesTheTriggerClearsTheAimAndRecentresTheTorso) {
  arena();
  bool fired = false;
  for (int i = 0; i < 120 && !fired; ++i) fired = frame();
  ASSERT_TRUE(fired);
  ASSERT_EQ(groups->aimPointSet, 1);
  pilot->Planner()->HoldFire();
  EXPECT_FALSE(frame());
  EXPECT_EQ(pilot->Planner()->state, kAttackPause);
  EXPECT_EQ(groups->aimPointSet, 0);
  ASSERT_NE(raider->torso, nullptr);
  EXPECT_TRUE(raider->torso->hasAimPoint);
  EXPECT_FALSE(raider->torso->localAim);
  EXPECT_EQ(raider->torso->aimPoint.z, -1.0f);
  EXPECT_EQ(raider->torso->aimPoint.x, 0.0f);
}

// Locking on is allowed against any Trov but one of chassis 11.
TEST_F(AttackFight, ATrovOfChassisElevenIsNeverLockedOn) {
  arena();
  bool fired = false;
  for (int i = 0; i < 120 && !fired; ++i) fired = frame();
  ASSERT_TRUE(fired);
  EXPECT_EQ(groups->lockingAllowed, 1);
  CQTrovData* shared = marshal->data;
  ASSERT_NE(shared, nullptr);
  const int chassis = shared->chassis;
  shared->chassis = kChassisNoLock;
  while (frame()) {
  }
  fired = false;
  for (int i = 0; i < 200 && !fired; ++i) fired = frame();
  ASSERT_TRUE(fired);
  EXPECT_EQ(groups->lockingAllowed, 0);
  shared->chassis = chassis;
}

// Aim mode 0 with only the legs weighted: the plan aims at a calf.
TEST_F(AttackFight, LegsAreAimedThroughTheCalves) {
  arena();
  pilot->block.targetValue[3] = 0.0f;
  const float legs[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  for (int i = 0; i < 4; ++i) pilot->block.targetValue[4 + i] = legs[i];
  frame();
  frame();
  CQAttackPlan* plan = pilot->Planner()->plan;
  ASSERT_NE(plan, nullptr);
  ASSERT_NE(plan->targetPart, nullptr);
  EXPECT_TRUE(plan->targetPart == static_cast<CQTrovPart*>(marshal->GetCalf(0)) ||
              plan->targetPart == static_cast<CQTrovPart*>(marshal->GetCalf(1)));
  const QVec3 p = plan->AimPoint();
  EXPECT_LT(p.y, 6.0f) << "below the torso";
}

}  // namespace
