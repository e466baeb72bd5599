// Weapon groups: each fire mode's trigger behaviour, the group volley's
// order and muzzle choices, the mode cue, group selection, fire-all, critical
// hits and the HUD queries.
#include <gtest/gtest.h>

#include "Inventory.h"
#include "qent.h"
#include "weapon_fixture.h"

namespace {

using gameweapontest::clockValue;
using gameweapontest::playedCues;
using gameweapontest::WeaponRig;

// Drives a CQWeaponGroups frame by frame and checks which weapons fire, how the trigger state
// moves and what the group queries answer. Most tests add weapons to the muzzle, set an aim point
// and call step(), which advances the clock, sets the trigger and updates the groups. The trigger
// runs from pulled to held, released and idle. Weapons of one type draw on one ammunition counter,
// so a shot by one shows in the count of the others. The later fixtures cover salvage, target
// locks and remote triggers.
class WeaponGroupsTest : public WeaponRig {
 protected:
  // Three cannons of one group, ready, aimed ahead.
  void threeCannons(int mode) {
    for (int i = 0; i < 3; ++i) cannons[i] = add("AC20", 0, 20);
    groups->fireMode = mode;
    groups->SetAimPoint(&ahead);
  }
  // Shots of the three cannons, which share one counter of 60 units.
  int fired() const { return 60 - cannons[0]->GetAmmoCount(); }
  // Null until threeCannons has run, so fired() may only be called after it.
  CQWeapon* cannons[3] = {};
};

TEST_F(WeaponGroupsTest, LinkedModeFiresTheCurrentWeaponAndMovesOnAtRelease) {
  threeCannons(kFireLinked);
  step(true);
  EXPECT_EQ(groups->triggerState, kTriggerPulled);
  EXPECT_EQ(fired(), 1);
  EXPECT_GT(cannons[0]->refireTimer, 0.0f);
  // Held for longer than its refire interval: the current cannon fires again when ready.
  for (int i = 0; i < 50; ++i) step(true);
  EXPECT_EQ(groups->triggerState, kTriggerHeld);
  // Fifty held frames of 0.05 s make 2.5 s. The cannon refires after 2 s, so there is time for a
  // second shot but not for a third.
  EXPECT_EQ(fired(), 2);
  EXPECT_EQ(cannons[1]->refireTimer, 0.0f) << "the others stayed idle";
  EXPECT_EQ(cannons[2]->refireTimer, 0.0f);
  // Letting go is what moves linked fire to the next weapon; while the trigger is held the same
  // cannon keeps its turn.
  step(false);
  EXPECT_EQ(groups->triggerState, kTriggerReleased);
  EXPECT_EQ(groups->GetCurrentWeapon(), cannons[1]) << "the next ready cannon";
  step(false);
  EXPECT_EQ(groups->triggerState, kTriggerIdle);
  // The new pull fires the second cannon, bringing the shared count to three shots.
  step(true);
  EXPECT_EQ(fired(), 3);
  EXPECT_GT(cannons[1]->refireTimer, 0.0f);
}

TEST_F(WeaponGroupsTest, EachModesRetryRuleWhenAPullFiresNothing) {
  const struct {
    const char* label;
    int mode;
    bool unusable;  // the current weapon cannot be used from the current view
    int secondState;  // the state of the frame after the failed pull, trigger still down
  } cases[] = {
      {"linked with an unusable weapon counts as held", kFireLinked, true, kTriggerHeld},
      {"linked with a cooling weapon pulls again", kFireLinked, false, kTriggerPulled},
      {"single pulls again", kFireSingle, false, kTriggerPulled},
      {"group pulls again", kFireGroup, false, kTriggerPulled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    groups->RemoveAllWeapons();
    // The previous row ends with the trigger down. Without this release the first step below would
    // not count as a fresh pull.
    groups->ReleaseTrigger();
    threeCannons(c.mode);
    for (CQWeapon* w : cannons) {
      if (c.unusable) w->usable = 0;
      // At 0.05 s a frame 0.12 s lasts into the third frame, so neither of the two steps checked
      // below can fire.
      w->refireTimer = 0.12f;
    }
    step(true);
    EXPECT_EQ(groups->triggerState, kTriggerPulled);
    EXPECT_EQ(fired(), 0);
    step(true);
    EXPECT_EQ(groups->triggerState, c.secondState);
    if (!c.unusable) {
      // Three more frames bring the total to 0.25 s, past the 0.12 s of cooling, and the trigger
      // is never let go. The shot therefore comes from the repeated pull; group fire empties all
      // three cannons at once, the other modes one.
      for (int i = 0; i < 3; ++i) step(true);
      EXPECT_EQ(fired(), c.mode == kFireGroup ? 3 : 1) << "the retried pull fires once the weapons are ready";
    }
  }
}

TEST_F(WeaponGroupsTest, GroupVolleyStartsWithTheStrongestBeamAndTrimsRepeatedMuzzles) {
  CQWeapon* launcher = add("LRM10", 0, 24);
  CQWeapon* pulse = add("PulseLaser_Large", 0, 0);
  CQWeapon* laserA = add("ERLaser_Medium", 0, 0);
  CQWeapon* laserB = add("ERLaser_Medium", 0, 0);
  // The expected order rests on this: were the pulse laser stronger, it would lead the volley.
  ASSERT_GT(laserA->damageRate, pulse->damageRate);
  groups->fireMode = kFireGroup;
  groups->SetAimPoint(&ahead);
  step(true);
  CQWeaponGroup* g = groups->groups[0];
  ASSERT_EQ(g->volleyCount, 4);
  // The weapons were added as launcher, pulse, laserA, laserB. The strongest beam moves to the
  // front and the rest keep their order; of the two equal lasers the one added first leads. Only
  // laserB, the second of its type, gets muzzle 1.
  const struct {
    CQWeapon* weapon;
    int muzzle;
  } expected[] = {{laserA, 0}, {launcher, 0}, {pulse, 0}, {laserB, 1}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g->volley[i], expected[i].weapon);
    EXPECT_EQ(g->volleyMuzzle[i], expected[i].muzzle);
  }
  EXPECT_TRUE(pulse->IsFiring());
  EXPECT_TRUE(laserA->IsFiring());
  EXPECT_TRUE(laserB->IsFiring());
  // The launcher pays for its whole salvo when it is pulled, after a single frame.
  EXPECT_EQ(launcher->GetAmmoCount(), 24 - launcher->Info()->salvoTrueCount);
}

TEST_F(WeaponGroupsTest, CyclingModesThreeTimesPlaysOneCueASecondAfterTheLastChange) {
  add("AC20", 0, 5);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(groups->CycleFireMode());
    // The changes fall at 0, 0.5 and 1.0 s and this loop ends at 1.5 s. A wait counted from the
    // first change would already have played a cue, so each change must restart it.
    step(false, 0.5f);
  }
  EXPECT_EQ(groups->fireMode, kFireLinked);
  EXPECT_TRUE(playedCues().empty()) << "half a second after the last change";
  step(false, 0.4f);
  EXPECT_TRUE(playedCues().empty());
  // Now 1.1 s after the last change: 0.5 from the loop, 0.4 and 0.2.
  step(false, 0.2f);
  ASSERT_EQ(playedCues().size(), 1u);
  EXPECT_EQ(playedCues()[0], kCueLinkedFire);
  // Five more seconds without a change must not repeat the cue.
  for (int i = 0; i < 10; ++i) step(false, 0.5f);
  EXPECT_EQ(playedCues().size(), 1u);
}

TEST_F(WeaponGroupsTest, GroupSelection) {
  CQWeapon* current = add("AC20", 1, 5);
  add("AC20", 3, 0);  // shares the counter, so it is fed too
  CQWeapon* dead = add("LB10XAC", 4, 5);
  // A damage of 1.0 destroys the weapon, so group 4 is not empty but has nothing that can fire.
  dead->AddDamage(1.0f);
  EXPECT_FALSE(groups->SelectGroup(0)) << "an empty group";
  EXPECT_FALSE(groups->SelectGroup(7));
  ASSERT_TRUE(groups->SelectGroup(1));
  EXPECT_EQ(groups->GetCurrentWeapon(), current);
  EXPECT_TRUE(groups->NextGroup());
  EXPECT_EQ(groups->currentGroup, 3);
  EXPECT_TRUE(groups->NextGroup()) << "past the dead group 4 and the empty 0 to 1";
  EXPECT_EQ(groups->currentGroup, 1);
  // Going back from 1 wraps round past the empty group 0 and the dead group 4 to 3.
  EXPECT_TRUE(groups->PreviousGroup());
  EXPECT_EQ(groups->currentGroup, 3);
}

TEST_F(WeaponGroupsTest, NextGroupFailsWhenNoOtherGroupCanFire) {
  add("ERLaser_Medium", 2, 0);
  // Group 0 has a weapon without ammunition and group 4 a destroyed weapon with ammunition;
  // neither may be selected.
  CQWeapon* dry = add("LB10XAC", 0, 0);
  CQWeapon* dead = add("AC20", 4, 5);
  dead->AddDamage(1.0f);
  ASSERT_TRUE(groups->SelectGroup(2));
  // The 5 units of the AC20 do not feed this weapon, because the two types have separate counters.
  EXPECT_EQ(dry->GetAmmoCount(), 0);
  EXPECT_FALSE(groups->NextGroup());
  EXPECT_FALSE(groups->PreviousGroup());
  // A failed search leaves the selection where it was.
  EXPECT_EQ(groups->currentGroup, 2);
}

TEST_F(WeaponGroupsTest, FireAllHoldsForItsDurationThenReleasesEverything) {
  CQWeapon* cannon = add("AC20", 0, 5);
  CQWeapon* laser = add("ERLaser_Medium", 3, 0);
  // With a fire time of 0.6 a beam stops at release, while at 0.5 it burns on until its charge is
  // gone. The test needs the first kind to see the release at the end.
  laser->Info()->fireTime = 0.6f;
  // The charge is made large enough to last, so that the beam is stopped by the release and not by
  // running empty.
  laser->counter->count = laser->counter->capacity = 40;
  groups->SetAimPoint(&ahead);
  // Fires at once, without a step, and in all groups: the cannon is in group 0 and the laser in
  // group 3.
  groups->FireAll(0.2f);
  EXPECT_EQ(groups->triggerState, kTriggerPulled);
  EXPECT_EQ(cannon->GetAmmoCount(), 4);
  EXPECT_TRUE(laser->IsFiring());
  for (float t : {0.05f, 0.05f, 0.05f}) {
    step(true, t);
    EXPECT_EQ(groups->triggerState, kTriggerHeld);
  }
  // The three frames before add up to 0.15 s and this one makes 0.21, past the 0.2 s asked for.
  // The release comes although the step still holds the trigger down.
  step(true, 0.06f);
  EXPECT_EQ(groups->triggerState, kTriggerReleased);
  EXPECT_FALSE(laser->IsFiring());
  EXPECT_EQ(groups->fireAllEnd, 0.0f);
  EXPECT_EQ(groups->triggerNow, 0);
  // Info() is the record of the weapon type, not of this one weapon, so the changed fire time is
  // put back.
  laser->Info()->fireTime = 0.5f;
}

TEST_F(WeaponGroupsTest, CriticalHits) {
  CQWeapon* big = add("AC20", 0, 10);
  CQWeapon* small = add("LB10XAC", 1, 2);
  CQWeapon* laser = add("ERLaser_Medium", 2, 0);
  // The first argument is a location, and -1 below means any. A hit that finds no weapon must
  // leave all of them undamaged.
  EXPECT_FALSE(groups->ApplyCriticalHit(6, false)) << "no weapon at that location";
  EXPECT_EQ(big->GetDamage() + small->GetDamage() + laser->GetDamage(), 0.0f);
  // Smallest value wins: the beam (its damage rate) against rate x ammunition.
  const float values[] = {laser->damageRate, small->damageRate * 2, big->damageRate * 10};
  ASSERT_LT(values[0], values[1]);
  // Without the ammunition path the hit destroys the weapon of least value, here the laser.
  EXPECT_TRUE(groups->ApplyCriticalHit(-1, false));
  EXPECT_EQ(laser->GetDamage(), 1.0f);
  // With the ammunition path the hit empties a counter instead, again from the least value up:
  // first the LB10XAC with 2 units, then the AC20 with 10. The laser has no ammunition to lose and
  // is passed over.
  EXPECT_TRUE(groups->ApplyCriticalHit(-1, true)) << "the ammunition path";
  EXPECT_EQ(small->GetAmmoCount(), 0);
  EXPECT_EQ(small->GetDamage(), 0.0f) << "losing ammunition does not destroy the weapon";
  EXPECT_TRUE(groups->ApplyCriticalHit(-1, true));
  EXPECT_EQ(big->GetAmmoCount(), 0);
  EXPECT_FALSE(groups->ApplyCriticalHit(-1, true)) << "no ammunition left";
}

TEST_F(WeaponGroupsTest, JettisonUnlimitedAmmunitionAndHudQueries) {
  CQWeapon* cannon = add("AC20", 0, 5);
  add("ERLaser_Medium", 0, 0);
  EXPECT_TRUE(groups->GroupHasAmmo());
  // Linked mode reports the current weapon, here the cannon; group mode below takes all weapons of
  // the group into account.
  EXPECT_FLOAT_EQ(groups->GetGroupRange(), cannon->GetRange());
  groups->fireMode = kFireGroup;
  EXPECT_FLOAT_EQ(groups->GetGroupRange(), 300.0f) << "the longest range of the group";
  EXPECT_TRUE(groups->JettisonAmmo());
  EXPECT_EQ(cannon->GetAmmoCount(), 0);
  EXPECT_FALSE(groups->JettisonAmmo()) << "nothing left to empty";
  EXPECT_TRUE(groups->GroupHasAmmo()) << "the beam";
  groups->fireMode = kFireLinked;
  // The same rule applies to ammunition: the beam keeps group mode supplied, but in linked mode
  // only the empty cannon counts.
  EXPECT_FALSE(groups->GroupHasAmmo());
  groups->SetUnlimitedAmmo(true);
  // -1 stands for no limit, so callers must not treat it as a small number of units. The counter
  // was emptied above and the cannon can still fire.
  EXPECT_EQ(cannon->GetAmmoCount(), -1);
  EXPECT_TRUE(cannon->CanFire());
  EXPECT_FALSE(groups->GroupHasLockOn());
}

TEST_F(WeaponGroupsTest, DestroyAllAndDisabledGroupsFireNothing) {
  threeCannons(kFireSingle);
  groups->SetEnabled(false);
  step(true);
  EXPECT_EQ(fired(), 0);
  // Disabling also drops the aim point, which is why it is set again after enabling.
  EXPECT_EQ(groups->aimPointSet, 0);
  groups->SetEnabled(true);
  groups->SetAimPoint(&ahead);
  // The trigger was down while the groups were disabled. A released frame comes first so that the
  // next step is a new pull.
  step(false);
  step(true);
  EXPECT_EQ(fired(), 1);
  // The result tells whether the trigger was down, not whether weapons were destroyed; their
  // number is in destroyedCount.
  EXPECT_TRUE(groups->DestroyAll()) << "the trigger was down";
  EXPECT_EQ(groups->destroyedCount, 3);
  EXPECT_EQ(groups->triggerNow, 0);
}

TEST_F(WeaponGroupsTest, AGroupHoldsAtMostSixteenWeapons) {
  for (int i = 0; i < kWeaponsMax; ++i) ASSERT_NE(add("AC20", 2, 0), nullptr);
  EXPECT_EQ(groups->AddWeapon(TrovLibFindWeapon("AC20"), muzzle, nullptr, 2), nullptr);
  // The refused seventeenth weapon must not have raised either count.
  EXPECT_EQ(groups->count, static_cast<uint32_t>(kWeaponsMax));
  EXPECT_EQ(groups->groups[2]->count, static_cast<uint32_t>(kWeaponsMax));
  EXPECT_EQ(groups->AddWeapon(TrovLibFindWeapon("nosuchweapon"), muzzle, nullptr, 0), nullptr);
  EXPECT_EQ(groups->AddWeapon(TrovLibFindWeapon("AC20"), muzzle, "nosuchnode", 0), nullptr);
}

}  // namespace

namespace {

class WeaponSalvage : public gameweapontest::WeaponRig {};

TEST_F(WeaponSalvage, WreckWeaponsAndTheirAmmunitionGoToTheInventory) {
  // The loop below compares with the bare number 44, so the catalogue index is pinned here first.
  ASSERT_EQ(TrovLibFindWeapon("TAG"), 44);
  CQWeapon* cannon = add("AC20", 0, 7);
  // Both cannons point at one counter of 7 units. Taking it once per weapon would yield 14.
  add("AC20", 1, 0);
  add("ERLaser_Medium", 2, 0);
  add("TAG", 3, 0);
  CQInventory inventory;
  inventory.AddSalvageWeapons(groups, 1);
  int weapons = 0, ammo = 0;
  for (int i = 0; i < inventory.Count(); ++i) {
    const CQInventoryItem* item = inventory.Item(i);
    if (item->GetKind() == kItemWeapon) {
      // Counts are added up because one inventory item can stand for several weapons. The two
      // cannons and the laser make 3.
      weapons += item->count;
      EXPECT_NE(item->GetIndex(), 44) << "the designator stays behind";
    }
    if (item->GetKind() == kItemAmmo) {
      ammo += item->count;
      EXPECT_EQ(item->GetIndex(), cannon->weaponIndex);
    }
  }
  EXPECT_EQ(weapons, 3);
  EXPECT_EQ(ammo, 7) << "the shared counter is taken once";
  EXPECT_EQ(cannon->GetAmmoCount(), 0);
  EXPECT_FLOAT_EQ(groups->ammoFirepower, 0.0f);
}

}  // namespace

namespace {

class WeaponLocks : public gameweapontest::WeaponRig {};

TEST_F(WeaponLocks, OnlyLockOnTypesLockAndForgettingATargetClearsIt) {
  CQEntityNode target(muzzle);
  CQWeapon* cannon = add("AC20", 0, 5);
  CQWeapon* missiles = add("LRM10", 1, 5);
  // The flag is set on the shared type and taken off again at the end, so that it does not reach
  // other weapons of the type.
  missiles->type->flags |= kQWepLockOn;
  uint8_t guided = 0;
  EXPECT_FALSE(cannon->LockIfAllowed(&target, &guided)) << "locking is not allowed yet";
  // The same call on the cannon is refused before and after this line, for different reasons:
  // first the groups forbid locking, then the type cannot lock.
  groups->lockingAllowed = 1;
  EXPECT_FALSE(cannon->LockIfAllowed(&target, &guided)) << "not a lock-on type";
  EXPECT_TRUE(missiles->LockIfAllowed(&target, &guided));
  EXPECT_EQ(missiles->lockActive, 1);
  EXPECT_NE(missiles->lockTarget.node, nullptr);
  groups->fireMode = kFireLinked;
  ASSERT_TRUE(groups->SelectGroup(1));
  EXPECT_TRUE(groups->GroupHasLockOn());
  // The target is a local of this test, so weapons must drop their pointer to it before it goes.
  groups->ClearLocksOn(&target);
  EXPECT_EQ(missiles->lockActive, 0);
  EXPECT_EQ(missiles->lockTarget.node, nullptr);
  qWepSetNextShotLock(nullptr, nullptr);
  missiles->type->flags &= ~kQWepLockOn;
}

TEST_F(WeaponLocks, RemoteTriggersReplayOneWeapon) {
  CQWeapon* cannon = add("AC20", 0, 5);
  CQWeapon* laser = add("ERLaser_Medium", 0, 0);
  // As in the fire-all test, 0.6 makes a beam that can be stopped before its charge runs out.
  laser->Info()->fireTime = 0.6f;
  groups->SetAimPoint(&ahead);
  // Positions count from 0 over the weapons in the order they were added, so with two weapons only
  // 0 and 1 are valid.
  EXPECT_FALSE(groups->TriggerWeapon(2, nullptr, 1)) << "no weapon at that position";
  EXPECT_FALSE(groups->TriggerWeapon(-1, nullptr, 1));
  const struct {
    int kind;
    bool firing;
  } beamKinds[] = {{1, true}, {2, true}, {3, false}, {2, true}, {0, false}};
  for (const auto& k : beamKinds) {
    SCOPED_TRACE(k.kind);
    // The timer is cleared so that each result depends on the kind alone.
    laser->refireTimer = 0.0f;
    EXPECT_EQ(groups->TriggerWeapon(1, nullptr, k.kind), k.firing);
  }
  cannon->refireTimer = 1.0f;
  EXPECT_TRUE(groups->TriggerWeapon(0, nullptr, 0)) << "a remote shot is forced past the refire timer";
  EXPECT_EQ(cannon->GetAmmoCount(), 4);
  laser->Info()->fireTime = 0.5f;
}

}  // namespace
