// Weapon instances: shared fire points, salvos, ammunition, beams' fire
// times and recharge, the fire point's cone, damage, and the rates the AI
// and critical hits compare.
#include <gtest/gtest.h>

#include "TrovDefinition.h"
#include "weapon_fixture.h"

namespace {

using gameweapontest::clockValue;
using gameweapontest::WeaponRig;

// Works on single weapons through Pull, Hold, Release and Update, without the groups' trigger, and
// checks shots, ammunition, beam charge, aim and damage. The groups are still needed, since they
// hold the aim point that Pull fires at and the ammunition totals. Counters and type records are
// shared between weapons, so a test that alters a type's interval or fire time sets it back.
// Timers are often run down or zeroed before a second pull, to leave one single reason for a
// refusal.
class WeaponInstance : public WeaponRig {};

TEST_F(WeaponInstance, SecondPlainWeaponOnASharedFirePointIsSpread) {
  CQTrovFirePoint point;
  point.share = 0.8f;
  CQWeapon* first = add("AC20");
  CQWeapon* second = add("AC20");
  CQWeapon* salvo = add("LRM10");
  // The order matters: the first weapon is asked while it is alone on the point, and the others
  // are put there only afterwards.
  first->firePoint = &point;
  EXPECT_FALSE(first->SpreadOnSharedFirePoint()) << "the first weapon on a point keeps its place";
  second->firePoint = &point;
  salvo->firePoint = &point;
  EXPECT_TRUE(second->SpreadOnSharedFirePoint());
  EXPECT_FALSE(salvo->SpreadOnSharedFirePoint()) << "salvo launchers spread each shot instead";
  // The point's share of 0.8 bounds the shift in x and y. At least one of the two must really
  // move, and z stays untouched so the muzzle does not slide along the line of fire.
  EXPECT_LE(std::fabs(second->fixedOffset.x), 0.8f);
  EXPECT_LE(std::fabs(second->fixedOffset.y), 0.8f);
  EXPECT_GT(std::fabs(second->fixedOffset.x) + std::fabs(second->fixedOffset.y), 0.0f);
  EXPECT_EQ(second->fixedOffset.z, 0.0f);
  EXPECT_EQ(first->fixedOffset.x, 0.0f);
}

TEST_F(WeaponInstance, WeaponsOfATypeShareOneCounter) {
  CQWeapon* a = add("AC20", 0, 5);
  CQWeapon* b = add("AC20", 1, 0);
  CQWeapon* laser = add("ERLaser_Medium", 2, 0);
  EXPECT_EQ(a->counter, b->counter);
  // This weapon was added with no units and still reads 5, because the count belongs to the shared
  // counter.
  EXPECT_EQ(b->GetAmmoCount(), 5);
  // One reference for each of the two weapons using the counter.
  EXPECT_EQ(a->counter->references, 2);
  EXPECT_EQ(laser->GetAmmoCount(), -1) << "a beam holds a charge, not ammunition";
  EXPECT_NE(laser->counter, a->counter);
}

TEST_F(WeaponInstance, SalvoFiresOneFollowUpPerFrameAndPaysOnce) {
  CQWeapon* w = add("LRM10", 0, 40);
  w->salvoCount = 3;
  const int truecount = w->Info()->salvoTrueCount;
  ASSERT_GT(truecount, 0);
  QWepType* type = w->type;
  groups->SetAimPoint(&ahead);
  ASSERT_TRUE(w->Pull());
  EXPECT_EQ(live(type), 1);
  // Of three shots one leaves with the pull and two wait for later updates.
  EXPECT_EQ(w->salvoPending, 2);
  EXPECT_EQ(w->GetAmmoCount(), 40 - truecount);
  // One follow-up leaves with each update, however short: 0.01 s is enough. The third update finds
  // none pending.
  w->Update(0.01f);
  EXPECT_EQ(live(type), 2);
  w->Update(0.01f);
  EXPECT_EQ(live(type), 3);
  w->Update(0.01f);
  EXPECT_EQ(live(type), 3) << "three shots for one pull";
  EXPECT_EQ(w->GetAmmoCount(), 40 - truecount) << "follow-up shots use no ammunition";
}

TEST_F(WeaponInstance, AmmunitionNeverGoesNegative) {
  const struct {
    const char* label;
    const char* name;
    int units;
    int salvo;
    int left;
  } cases[] = {
      {"one unit, one shot", "AC20", 1, 0, 0},
      {"one unit left for a salvo paying several", "LRM10", 1, 2, 0},
      {"three units for a salvo paying several", "LRM10", 3, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    groups->RemoveAllWeapons();
    CQWeapon* w = add(c.name, 0, c.units);
    if (c.salvo) {
      w->salvoCount = c.salvo;
      // A salvo now costs 4 units. With 1 or 3 left the weapon still fires, and the count must
      // stop at 0 instead of falling to -3 or -1.
      w->Info()->salvoTrueCount = 4;
    }
    groups->SetAimPoint(&ahead);
    EXPECT_TRUE(w->Pull());
    EXPECT_EQ(w->GetAmmoCount(), c.left);
    EXPECT_GE(w->counter->count, 0);
    cool(w);
    // With the timer run down and no follow-ups pending, only the empty counter can refuse the
    // next pull.
    w->salvoPending = 0;
    EXPECT_FALSE(w->Pull()) << "an empty counter does not fire";
    EXPECT_EQ(w->counter->count, 0);
    // The total is a float changed by additions and subtractions, so a tiny rounding error below
    // zero is allowed.
    EXPECT_GE(groups->ammoFirepower, -0.001f);
  }
}

TEST_F(WeaponInstance, NoAmmunitionCueIsPlayedOnceUntilTheCounterRefills) {
  CQWeapon* w = add("AC20", 0, 0);
  CQWeapon* laser = add("ERLaser_Medium", 1, 0);
  groups->SetAimPoint(&ahead);
  EXPECT_FALSE(w->Pull());
  // Holding on an empty counter must not repeat the cue either: two pulls and a hold give one cue
  // in all.
  w->Hold();
  EXPECT_FALSE(w->Pull());
  ASSERT_EQ(gameweapontest::playedCues().size(), 1u);
  EXPECT_EQ(gameweapontest::playedCues()[0], kCueNoAmmo);
  // New ammunition arms the warning again. The single unit is fired at once, and the next pull on
  // the empty counter plays the second cue.
  WeaponAddAmmo(w, 1);
  EXPECT_TRUE(w->Pull());
  cool(w);
  EXPECT_FALSE(w->Pull());
  EXPECT_EQ(gameweapontest::playedCues().size(), 2u) << "warned again once emptied again";
  laser->AsBeam()->counter->count = 0;
  EXPECT_FALSE(laser->Pull());
  EXPECT_EQ(laser->GetAmmoCount(), -1);
  EXPECT_EQ(gameweapontest::playedCues().size(), 2u) << "a beam never warns of ammunition";
}

TEST_F(WeaponInstance, BeamFireTimeDecidesWhetherReleaseStopsIt) {
  const struct {
    float fireTime;
    bool firingAfterRelease;
  } cases[] = {{0.5f, true}, {0.6f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fireTime);
    groups->RemoveAllWeapons();
    CQWeapon* w = add("ERLaser_Medium", 0, 0);
    CQBeamWeapon* beam = w->AsBeam();
    ASSERT_NE(beam, nullptr);
    beam->Info()->fireTime = c.fireTime;
    // Three units are few enough to run out within the ten updates below, whichever way the
    // release went.
    beam->counter->count = beam->counter->capacity = 3;
    groups->SetAimPoint(&ahead);
    ASSERT_TRUE(beam->Pull());
    EXPECT_TRUE(beam->IsFiring());
    // At 0.5 the beam ignores the release and burns until its charge is gone; at 0.6 the release
    // ends it at once.
    beam->Release();
    EXPECT_EQ(beam->IsFiring(), c.firingAfterRelease);
    for (int i = 0; i < 10; ++i) beam->Update(0.05f);
    EXPECT_FALSE(beam->IsFiring()) << "an empty charge stops every beam";
    beam->Info()->fireTime = 0.5f;
  }
}

TEST_F(WeaponInstance, BeamWithRechargeTimeRestartsOnlyFromAFullCharge) {
  CQBeamWeapon* beam = add("PulseLaser_Large", 0, 0)->AsBeam();
  ASSERT_NE(beam, nullptr);
  const int capacity = beam->counter->capacity;
  ASSERT_GE(capacity, 1);
  groups->SetAimPoint(&ahead);
  ASSERT_TRUE(beam->Pull());
  for (int i = 0; i < 20 && beam->IsFiring(); ++i) beam->Update(0.05f);
  ASSERT_FALSE(beam->IsFiring());
  // One more update lets recharging begin but leaves the charge short of full, which is the state
  // to be tested.
  beam->Update(0.05f);
  ASSERT_LT(beam->counter->count, capacity);
  // The timer is zeroed so that the partial charge is the only thing that can refuse the pull.
  beam->refireTimer = 0.0f;
  EXPECT_FALSE(beam->Pull()) << "a partial charge does not start";
  EXPECT_LT(beam->GetCharge(), 1.0f);
  // The limit of 200 updates, 10 s, keeps a beam that never recharges from hanging the test.
  for (int i = 0; i < 200 && beam->counter->count < capacity; ++i) beam->Update(0.05f);
  EXPECT_EQ(beam->counter->count, capacity);
  EXPECT_EQ(beam->GetCharge(), 1.0f);
  beam->refireTimer = 0.0f;
  EXPECT_TRUE(beam->Pull());
}

TEST_F(WeaponInstance, ConeRefusesUnforcedFireAndBendsForcedFire) {
  const struct {
    const char* label;
    bool behind;
    bool force;
    bool fired;
    float dirZ;  // of the shot
  } cases[] = {
      {"ahead, unforced", false, false, true, -1.0f},
      {"behind, unforced", true, false, false, 0.0f},
      {"behind, forced along the forward axis", true, true, true, -1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    groups->RemoveAllWeapons();
    CQWeapon* w = add("AC20", 0, 5);
    const QVec3& point = c.behind ? behind : ahead;
    float raw = 0.0f, cosine = 0.0f;
    ASSERT_TRUE(w->ComputeAim(&point, nullptr, nullptr, &raw, &cosine));
    // The two cosines are equal while the point lies inside the cone and differ once the aim has
    // been bent. The muzzle is at z -10, so z -60 is 50 ahead of it and z 40 is 50 behind.
    EXPECT_EQ(cosine == raw, !c.behind);
    EXPECT_EQ(w->AimAndFire(&point, c.force), c.fired);
    // A refused shot costs nothing: 5 units stay 5.
    EXPECT_EQ(w->GetAmmoCount(), c.fired ? 4 : 5);
    if (c.fired) {
      // The forced shot at a point behind still leaves along -z, the forward axis, and not towards
      // the point.
      EXPECT_NEAR(w->direction.z, c.dirZ, 0.01f);
    }
  }
}

TEST_F(WeaponInstance, DamageClampsAndDestroysOnce) {
  CQWeapon* w = add("AC20", 0, 5);
  CQWeapon* other = add("AC20", 0, 0);
  ASSERT_EQ(groups->GetCurrentWeapon(), w);
  // Three hits of 0.4 would make 1.2; the damage stops at 1.0.
  const float expected[] = {0.4f, 0.8f, 1.0f};
  for (float e : expected) {
    w->AddDamage(0.4f);
    EXPECT_FLOAT_EQ(w->GetDamage(), e);
  }
  EXPECT_FALSE(w->CanFire());
  EXPECT_EQ(groups->GetCurrentWeapon(), other) << "the groups moved off the destroyed weapon";
  // Negative damage does not bring a destroyed weapon back.
  w->AddDamage(-0.5f);
  EXPECT_FLOAT_EQ(w->GetDamage(), 1.0f) << "a destroyed weapon stays destroyed";
  QVec3 m;
  EXPECT_EQ(w->GetMuzzlePosition(&m), nullptr);
}

TEST_F(WeaponInstance, RatesOfZeroIntervalsAndTimedDamageBeams) {
  CQWeapon* cannon = add("AC20", 0, 5);
  // 20 damage every 2 s is a rate of 10.
  EXPECT_FLOAT_EQ(cannon->GetDamageRate(), 20.0f / 2.0f);
  // A zero interval must not be divided by; the rate is then the damage of one shot.
  cannon->type->fireInterval = 0.0f;
  EXPECT_FLOAT_EQ(cannon->GetDamageRate(), 20.0f) << "no refire interval: damage per shot";
  cannon->type->fireInterval = 2.0f;
  CQBeamWeapon* beam = add("ERLaser_Medium", 1, 0)->AsBeam();
  const float cycle = beam->Cycle();
  ASSERT_GT(cycle, 0.0f);
  EXPECT_FLOAT_EQ(beam->GetDamageRate(), 5.0f * beam->Info()->fireTime / cycle) << "DAMAGE, not its square";
  CQWeapon* burst = add("LB10XAC", 2, 5);
  // A shot counts as 10 times the damage of 1.0, divided by the refire interval.
  EXPECT_FLOAT_EQ(burst->GetDamageRate(), 1.0f * 10 / burst->RefireInterval());
}

TEST_F(WeaponInstance, CounterKeepsTheCarrierTotals) {
  CQWeapon* a = add("AC20", 0, 0);
  EXPECT_FLOAT_EQ(groups->GetAmmoFraction(), 1.0f) << "no ammunition at all";
  WeaponAddAmmo(a, 10);
  // 10 units of 20 damage each make 200.
  EXPECT_FLOAT_EQ(groups->ammoFirepower, 200.0f);
  EXPECT_FLOAT_EQ(groups->GetAmmoFraction(), 1.0f);
  // Lowering the count leaves the capacity at 10, so the fraction falls to 5 / 10, and to 4 / 10
  // after the shot below.
  a->counter->SetCount(5);
  EXPECT_FLOAT_EQ(groups->GetAmmoFraction(), 0.5f);
  EXPECT_EQ(a->counter->capacity, 10);
  groups->SetAimPoint(&ahead);
  ASSERT_TRUE(a->Pull());
  EXPECT_FLOAT_EQ(groups->GetAmmoFraction(), 0.4f);
  // A new configuration starts from its own ammunition only.
  groups->RemoveAllWeapons();
  EXPECT_FLOAT_EQ(groups->GetAmmoFraction(), 1.0f);
  CQWeapon* b = add("AC20", 0, 4);
  EXPECT_FLOAT_EQ(groups->ammoFirepower, 80.0f);
  b->counter->SetCount(1);
  // 1 of 4 units. Had the 10 units of the removed cannon stayed in the totals, the fraction would
  // be far lower.
  EXPECT_FLOAT_EQ(groups->GetAmmoFraction(), 0.25f);
}

}  // namespace

namespace {

using gameweapontest::WeaponRig;

class WeaponUsable : public WeaponRig {};

TEST_F(WeaponUsable, ZoneAndForceDecideTheUsableFlag) {
  const struct {
    const char* label;
    bool withRecord;
    int location;
    // -1 accepts any zone; other values must equal the fire point's fileZone.
    int zone;
    bool force;
    bool usable;
  } cases[] = {
      {"any zone", true, 2, -1, false, true},
      {"the weapon's zone", true, 2, 2, false, true},
      {"another zone", true, 3, 2, false, false},
      {"no record never matches a zone", false, 0, 2, false, false},
      {"forced", true, 3, 2, true, true},
  };
  CQTrovFirePoint point;
  CQWeapon* w = add("AC20", 0, 5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    point.fileZone = c.location;
    w->firePoint = c.withRecord ? &point : nullptr;
    const uint8_t before = w->usable;
    // The result tells whether the flag changed, not what it is now. From the third row to the
    // fourth the weapon stays unusable, so the call returns false there.
    EXPECT_EQ(w->UpdateUsable(c.zone, c.force), before != (c.usable ? 1 : 0));
    EXPECT_EQ(w->usable != 0, c.usable);
  }
  // The fire point is a local, so the weapon is detached from it before the test ends.
  w->firePoint = nullptr;
  w->usable = 0;
  EXPECT_FALSE(w->CanFire()) << "an unusable weapon does not fire";
}

}  // namespace
