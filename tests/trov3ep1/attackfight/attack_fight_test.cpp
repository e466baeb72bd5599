// A computer pilot's Trov and the player's Trov on open ground: the AI's
// attack planner chooses the player's Trov, aims, pulls the trigger, and its
// cannon's shells hit the player's Trov.
#include <gtest/gtest.h>

#include <vector>

#include "AiTrovPilot.h"
#include "AttackPlanner.h"
#include "WeaponGroups.h"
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

  std::unique_ptr<CQAiTrovPilot> pilot;
};

TEST_F(AttackFight, AnAiTrovFiresAtThePlayersTrovAndHitsIt) {
  gwNode* world = ground(0.0f);
  loadWeapons(world);
  FightWorld clock;

  CQAiParams record;
  pilot = std::make_unique<CQAiTrovPilot>(nullptr, nullptr, &record);
  CQTrovData* d = data();
  ASSERT_NE(d, nullptr);
  CQTrov* raider = CQTrov::Create(d, pilot.get(), d->GetConfiguration(0), "raider01");
  d->Release();
  ASSERT_NE(raider, nullptr);
  trovs.emplace_back(raider);
  ASSERT_EQ(pilot->Vehicle(), raider);
  CQTrov* marshal = make("marshal01");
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

  CQWeaponGroups* groups = raider->weaponGroups;
  ASSERT_NE(groups, nullptr);
  groups->RemoveAllWeapons();
  CQWeapon* cannon = groups->AddConfiguredWeapon(TrovLibFindWeapon("AC20"), 0, 0);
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
  CQTargetRef* contact = raider->contacts.back();

  CQAttackPlanner* planner = pilot->Planner();
  const float dt = 1.0f / 30.0f;
  bool fired = false;
  for (int frame = 0; frame < 300 && marshal->GetHealthRatio() == 1.0f; ++frame) {
    clock.clock += dt;
    *contact = CQTargetRef(raider, marshal);
    planner->Update(dt);
    fired = fired || pilot->trigger;
    groups->SetTrigger(pilot->trigger);
    groups->Update(dt);
    // The frame's queries see vehicles by their boxes.
    marshal->PreUpdate(0);
    tick();
    marshal->PostUpdate(0);
    settle(raider, 1, dt);
    settle(marshal, 1, dt);
  }
  ASSERT_NE(raider->currentTarget, nullptr);
  EXPECT_EQ(raider->currentTarget->GetTarget(), marshal);
  EXPECT_TRUE(fired) << "state " << planner->state;
  EXPECT_LT(marshal->GetHealthRatio(), 1.0f) << "no shell reached the player's Trov";
}

}  // namespace
