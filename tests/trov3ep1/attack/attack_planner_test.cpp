// The attack planner on a shooter with real weapons in the weapons' small
// world: the state machine from reset to firing, the fire step's checks
// (hold, group readiness, aim, line of sight, the line-of-fire cone), the
// aim check's cone, the weapons' reach and the fire plan on group 0.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "AiFirePlan.h"
#include "AiTargetChoice.h"
#include "TrovLib.h"
#include "WeaponGroups.h"
#include "attack_support.h"
#include "game_weapon_support.h"

namespace {

using attacktest::Trigger;
using attacktest::Unit;
using attacktest::World;
using gameweapontest::clockValue;

// The shooter is on kFriend and the target on kEnemy; the cone test also uses team 0, which is
// neither.
constexpr uint32_t kEnemy = 2;
constexpr uint32_t kFriend = 1;

// Joins two worlds: the weapons' scene, where units and muzzle have nodes, and aiWorld, which
// serves the planner's clock and sight. A test arms the shooter, lets it see contacts and then
// updates the planner step by step.
class Planner : public gameweapontest::GameWeaponWorld {
 protected:
  void SetUp() override {
    GameWeaponWorld::SetUp();
    ASSERT_EQ(loadGame(gameweapontest::fixtureFile()), 0);
    shooter = unit(kFriend, QVec3{50, 0, -20});
    muzzle = group("muzzle");
    // The muzzle sits 2 units above the unit's origin and hangs on its node, so fire points follow
    // the shooter.
    gwObject3DTranslate(muzzle, 0, 2, 0);
    gwNodeSetActive(muzzle, 1);
    ASSERT_EQ(gwNodeAddChild(shooter->GetNode(), muzzle), 0);
    // 60 units straight ahead of the shooter, the distance behind the expected aiming error.
    target = unit(kEnemy, QVec3{50, 0, -80});
    freshPilot();
    shooter->weaponGroups = new CQWeaponGroups(shooter);
    gwSceneUpdate();
    // Expected times count from 10: the window closes at 12, an attack pause ends at 11.5 and a
    // base pause at 11.
    setClock(10.0f);
  }
  void TearDown() override {
    // The pilot holds a pointer to the shooter and goes first; the units refer to scene nodes and
    // go before the scene is torn down.
    pilot.reset();
    units.clear();
    GameWeaponWorld::TearDown();
  }

  // A new pilot and planner; the shooter forgets its contacts and target.
  void freshPilot() {
    // The old pilot goes before the contacts are freed, and the current target is cleared with
    // them because it points to one of them. Weapon groups are left alone, so a test can arm once
    // and renew the pilot many times.
    pilot.reset();
    for (CQTargetRef* r : shooter->contacts) delete r;
    shooter->contacts.clear();
    shooter->currentTarget = nullptr;
    trigger.pressed = false;
    pilot = std::make_unique<CQAiPilot>(shooter, &trigger);
    shooter->controller = pilot.get();
    // Fixed values, so that the times and ranges expected below do not hang on the planner's
    // defaults.
    planner().values.baseAttackRange = 150.0f;
    planner().values.attackWindow = 2.0f;
    planner().values.attackPause = 1.5f;
  }
  Unit* unit(uint32_t team, QVec3 at) {
    // Held by pointer so that the returned Unit stays in place when the vector grows. Its node
    // gets the same position, since weapons aim through the scene.
    units.push_back(std::make_unique<Unit>(team, at));
    Unit* u = units.back().get();
    gwNode* n = group("unit");
    gwObject3DTranslate(n, at.x, at.y, at.z);
    gwNodeSetActive(n, 1);
    EXPECT_EQ(gwNodeAddChild(world, n), 0);
    u->SetNode(n);
    gwSceneUpdate();
    return u;
  }
  // With units left at 0 no ammunition is loaded: enough for the laser, and the way to get a
  // launcher that cannot shoot. The parameter hides the fixture's vector of the same name.
  CQWeapon* arm(const char* name, int units = 0) {
    CQWeapon* w = shooter->weaponGroups->AddWeapon(TrovLibFindWeapon(name), muzzle, nullptr, 0);
    EXPECT_NE(w, nullptr) << name;
    if (w && units) WeaponAddAmmo(w, units);
    return w;
  }
  // Weapons and planner read different clocks; moving only one would set refire times against
  // decision times.
  void setClock(float t) { clockValue() = aiWorld.clock = t; }
  void advance(float dt) { setClock(aiWorld.clock + dt); }
  CQAttackPlanner& planner() { return *pilot->Planner(); }
  // Updates until the planner fires, at most n frames; the states seen.
  std::vector<int> run(int n, float dt = 0.05f) {
    std::vector<int> states;
    for (int i = 0; i < n; ++i) {
      planner().Update(dt);
      states.push_back(planner().state);
      // The state is recorded before leaving, so the firing state is the last entry, and the clock
      // is not moved past the moment of the shot.
      if (trigger.pressed) break;
      advance(dt);
    }
    return states;
  }
  // Armed with one laser, the target seen: the run up to the first shot.
  void firing() {
    // A step of 0 keeps the clock at 10 through all three updates, so callers can compare decision
    // times exactly. A failed ASSERT here returns from this helper only, not from the calling
    // test.
    arm("ERLaser_Medium");
    shooter->See(target);
    EXPECT_EQ(run(3, 0.0f), (std::vector<int>{kAttackChoose, kAttackAim, kAttackFire}));
    ASSERT_TRUE(trigger.pressed);
  }

  World aiWorld;
  Trigger trigger;
  std::vector<std::unique_ptr<Unit>> units;
  Unit* shooter = nullptr;
  Unit* target = nullptr;
  gwNode* muzzle = nullptr;
  std::unique_ptr<CQAiPilot> pilot;
};

TEST_F(Planner, FromResetToTheFirstShot) {
  firing();
  CQWeaponGroups* g = shooter->weaponGroups;
  EXPECT_FLOAT_EQ(shooter->effectiveSensorRange, 300.0f) << "the laser reaches farther than the base range";
  EXPECT_FLOAT_EQ(planner().engagementRange, 300.0f);
  EXPECT_EQ(g->groups[0]->count, 1u);
  EXPECT_EQ(g->fireMode, kFireGroup);
  EXPECT_EQ(shooter->currentTarget->GetTarget(), target);
  EXPECT_FLOAT_EQ(planner().nextDecision, 12.0f) << "the attack window is open";
  ASSERT_EQ(g->aimPointSet, 1);
  const float off = std::hypot(g->aimPoint.x - 50.0f, g->aimPoint.y - 0.0f, g->aimPoint.z + 80.0f);
  EXPECT_LE(off, 0.02f * 60.0f * 1.06f) << "within the aiming error of 60 units";
  // It keeps firing while nothing changes.
  advance(0.05f);
  planner().Update(0.05f);
  EXPECT_EQ(planner().state, kAttackFire);
  EXPECT_TRUE(trigger.pressed);
}

TEST_F(Planner, NoWeaponGroupsDoNothing) {
  // The planner must check for missing groups before anything else: it stays in reset and does not
  // even choose the target it sees.
  delete shooter->weaponGroups;
  shooter->weaponGroups = nullptr;
  shooter->See(target);
  planner().Update(0.05f);
  EXPECT_EQ(planner().state, kAttackReset);
  EXPECT_EQ(shooter->currentTarget, nullptr);
}

TEST_F(Planner, NoTargetStopsAndPausesThenMeasuresAgain) {
  arm("ERLaser_Medium");
  planner().Update(0.05f);
  planner().Update(0.05f);
  EXPECT_EQ(planner().state, kAttackPause);
  // The wait is the base pause of one second, not the attack pause of 1.5, since no attack had
  // begun.
  EXPECT_FLOAT_EQ(planner().nextDecision, 11.0f);
  advance(0.99f);
  planner().Update(0.05f);
  EXPECT_EQ(planner().state, kAttackPause);
  // Set outright instead of advanced by 0.01, so rounding cannot miss the boundary: the pause ends
  // at exactly 11.
  setClock(11.0f);
  planner().Update(0.05f);
  EXPECT_EQ(planner().state, kAttackMeasure);
}

TEST_F(Planner, HoldFireEndsTheRunAtTheNextUpdate) {
  firing();
  // Only marks the wish. The trigger is released by the next Update, which also clears the mark,
  // so one call stops one run.
  planner().HoldFire();
  EXPECT_EQ(planner().rechooseTime, 0.0f) << "the next choice looks afresh";
  planner().Update(0.05f);
  EXPECT_FALSE(trigger.pressed);
  EXPECT_EQ(planner().state, kAttackPause);
  EXPECT_EQ(planner().hold, 0);
  EXPECT_FLOAT_EQ(planner().nextDecision, 10.0f + 1.5f) << "a stop from the fire step waits the attack pause";
  EXPECT_EQ(shooter->weaponGroups->aimPointSet, 0) << "the aim point is cleared";
}

TEST_F(Planner, HoldFireWhileAimingPausesTheBasePause) {
  arm("ERLaser_Medium");
  shooter->See(target);
  aiWorld.blind.insert(target);
  run(3, 0.0f);
  ASSERT_EQ(planner().state, kAttackAimAgain) << "no line of sight: aiming again";
  planner().HoldFire();
  planner().Update(0.05f);
  EXPECT_EQ(planner().state, kAttackPause);
  EXPECT_FLOAT_EQ(planner().nextDecision, 11.0f);
}

TEST_F(Planner, WithoutLineOfSightItAimsUntilTheWindowExpires) {
  arm("ERLaser_Medium");
  shooter->See(target);
  aiWorld.blind.insert(target);
  // Ten steps of 0.05 bring the clock only to 10.5, well inside the wait that began at 10.
  const std::vector<int> states = run(10);
  EXPECT_EQ(states.back(), kAttackAimAgain);
  EXPECT_FALSE(trigger.pressed);
  setClock(13.1f);  // the choice's wait of 3 s has run out
  planner().Update(0.05f);
  EXPECT_EQ(planner().state, kAttackPause);
  aiWorld.blind.clear();
}

TEST_F(Planner, AGroupThatCannotFireBeforeTheWindowClosesEndsTheRun) {
  firing();
  // Five seconds to reload against two left in the window: the group cannot be ready in time, so
  // the planner stops at once and does not wait for the window to close.
  shooter->weaponGroups->weapons[0]->refireTimer = 5.0f;
  planner().Update(0.05f);
  EXPECT_FALSE(trigger.pressed);
  EXPECT_EQ(planner().state, kAttackPause);
  EXPECT_FLOAT_EQ(planner().nextDecision, 10.0f + 1.5f);
}

TEST_F(Planner, FirePlanIsRefreshedAfterHalfASecond) {
  firing();
  const float expiry = planner().firePlanExpiry;
  EXPECT_FLOAT_EQ(expiry, 10.5f);
  // The plan made at 10 lasts until 10.5. At 10.6 a new one is made, good until 11.1, and the
  // trigger stays down because the window is open until 12.
  setClock(10.6f);
  planner().Update(0.05f);
  EXPECT_FLOAT_EQ(planner().firePlanExpiry, 11.1f);
  EXPECT_TRUE(trigger.pressed);
}

// A contact nearer than the target within the cone holds the trigger,
// whatever its team; the same contact beyond the target does not.
TEST_F(Planner, LineOfFireConeOnlyCountsNearerContacts) {
  const struct {
    uint32_t team;
    bool nearer;
    bool fires;
  } cases[] = {{kEnemy, true, false}, {kFriend, true, false}, {0, true, false}, {kEnemy, false, true}};
  arm("ERLaser_Medium");
  for (const auto& c : cases) {
    freshPilot();
    // The nearer contact is 1.5 units aside at 25 units, about 3.4 degrees off the line. The
    // farther one, at 180 units, is only about half a degree off and still does not count.
    Unit* other = c.nearer ? unit(c.team, QVec3{51.5f, 0, -45}) : unit(c.team, QVec3{51.5f, 0, -200});
    // Contacts are added nearest first in either case, the order the planner's range checks rely
    // on.
    if (c.nearer) {
      shooter->See(other);
      shooter->See(target);
    } else {
      shooter->See(target);
      shooter->See(other);
    }
    // The command keeps the choice on the target, which a nearer enemy would otherwise win by its
    // score.
    planner().commandedTarget = target;
    run(3, 0.0f);
    ASSERT_EQ(shooter->currentTarget ? shooter->currentTarget->GetTarget() : nullptr, target);
    // A blocked line does not end the run: the planner stays in the fire state and merely keeps
    // the trigger up.
    EXPECT_EQ(planner().state, kAttackFire);
    EXPECT_EQ(trigger.pressed, c.fires) << "team " << c.team << (c.nearer ? " nearer" : " farther");
  }
}

TEST_F(Planner, AimCheckNeedsACosineStrictlyAbove) {
  CQWeapon* laser = arm("ERLaser_Medium");
  shooter->See(target);
  // Normally measured during Update; here ChooseTarget is called directly, so the range is
  // supplied by hand.
  planner().engagementRange = 300.0f;
  CQAttackFrame f;
  f.vehicle = shooter;
  CQAttackPlan* plan = planner().ChooseTarget(&f);
  ASSERT_NE(plan, nullptr);
  plan->TrackTarget(0.0f);
  float raw = 0.0f, reported = 0.0f;
  ASSERT_TRUE(laser->ComputeAim(&shooter->weaponGroups->aimPoint, nullptr, nullptr, &raw, &reported));
  ASSERT_EQ(raw, reported);
  EXPECT_FALSE(plan->AimCheck(&planner(), &f, reported));
  // A limit equal to the reported cosine fails, and the next smaller float passes, which pins the
  // comparison down to a single step.
  EXPECT_TRUE(plan->AimCheck(&planner(), &f, std::nextafter(reported, -1.0f)));
  // A point outside the fire point's cone is not aimed at, whatever the cosine.
  const QVec3 behind{50, 2, 40};
  // Behind the shooter, who fires toward negative z. The limit of -1 is the lowest cosine there
  // is, so only the cone can refuse this point.
  shooter->weaponGroups->SetAimPoint(&behind);
  EXPECT_FALSE(plan->AimCheck(&planner(), &f, -1.0f));
}

TEST_F(Planner, LongestRangeWeaponSkipsOnesThatCannotShoot) {
  CQWeaponGroups* g = shooter->weaponGroups;
  EXPECT_EQ(g->GetLongestRangeWeapon(), nullptr);
  CQWeapon* laser = arm("ERLaser_Medium");
  EXPECT_EQ(g->GetLongestRangeWeapon(), laser);
  CQWeapon* cannon = arm("AC20", 5);
  EXPECT_EQ(g->GetLongestRangeWeapon(), laser) << "a shorter reach does not take over";
  CQWeapon* missiles = arm("LRM10", 12);
  EXPECT_EQ(g->GetLongestRangeWeapon(), missiles);
  g->RemoveAllWeapons();
  // Added first and without rounds, so the cannon must displace it although the launcher reaches
  // farther.
  missiles = arm("LRM10");
  cannon = arm("AC20", 5);
  EXPECT_EQ(g->GetLongestRangeWeapon(), cannon) << "missiles without rounds give way";
}

// ---- the fire plan on the groups ----

class FirePlanGroups : public Planner {
 protected:
  // A reference from the shooter at a squared distance.
  CQTargetRef at(float distanceSquared) {
    // Overwrites the distance in the reference alone, so a range can be tried without moving the
    // target.
    CQTargetRef r(shooter, target);
    r.distanceSquared = distanceSquared;
    return r;
  }
};

TEST_F(FirePlanGroups, ExactRangeLimitsAreOutOfReach) {
  CQWeapon* laser = arm("ERLaser_Medium");
  CQWeapon* cannon = arm("AC20", 5);
  // The minimum belongs to the weapon's type and not to this one cannon, so it is put back at the
  // end.
  cannon->type->minRange = 30.0f;
  // Both ends are exclusive. The cannon works between 30 and 270: 900 is exactly 30 squared and
  // fails, 901 passes. The laser ends at 300, so at that distance nothing is left and planning
  // fails.
  const struct {
    float d2;
    bool laser, cannon;
  } cases[] = {{900.0f, true, false},     {901.0f, true, true}, {270.0f * 270.0f, true, false},
               {300.0f * 300.0f, false, false}, {100.0f, true, false}};
  for (const auto& c : cases) {
    CQTargetRef r = at(c.d2);
    const bool any = c.laser || c.cannon;
    EXPECT_EQ(shooter->weaponGroups->PlanAttack(&r, nullptr, 1.0f, 0.5f), any) << c.d2;
    // A failed plan leaves group 0 with its earlier weapons, so its members say nothing about this
    // distance.
    if (!any) continue;
    CQWeaponGroup* first = shooter->weaponGroups->groups[0];
    EXPECT_EQ(first->IndexOf(laser) >= 0, c.laser) << c.d2;
    EXPECT_EQ(first->IndexOf(cannon) >= 0, c.cannon) << c.d2;
  }
  cannon->type->minRange = 0.0f;
}

TEST_F(FirePlanGroups, ATrovShooterLeavesOutWhatItCannotAffordAndKeepsGroupZeroOnFailure) {
  // The same unit posing as a Trov: its heat sets the headrooms.
  auto hot = std::make_unique<Unit>(kFriend, QVec3{0, 0, 0}, true);
  hot->controller = pilot.get();
  CQWeaponGroups* g = shooter->weaponGroups;
  CQWeapon* laser = arm("ERLaser_Medium");
  // The groups belong to the cool shooter, but the reference names the hot unit, and it is that
  // unit's heat that counts.
  CQTargetRef r(hot.get(), target);
  r.distanceSquared = 3600.0f;
  const float shot = laser->GetHeatPerShot();
  ASSERT_GT(shot, 0.0f);
  // Heat plus shot comes to 1.51 here and to 1.49 in the second attempt, either side of the limit
  // of 1.5.
  hot->heat = 1.5f - shot + 0.01f;  // the shot no longer fits
  EXPECT_FALSE(g->PlanAttack(&r, nullptr, 1.0f, 0.5f));
  EXPECT_EQ(g->groups[0]->count, 1u) << "group 0 is left as it was";
  // Changed first so that the return to kFireGroup shows the successful plan setting the mode
  // itself.
  g->fireMode = kFireLinked;
  hot->heat = 1.5f - shot - 0.01f;
  EXPECT_TRUE(g->PlanAttack(&r, nullptr, 1.0f, 0.5f));
  EXPECT_EQ(g->fireMode, kFireGroup);
}

}  // namespace
