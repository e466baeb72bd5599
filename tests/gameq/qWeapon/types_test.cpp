// Weapon types read from "weapons.qrd": keys, defaults, computed fields,
// refused versions and checked counts.
#include <gtest/gtest.h>

#include <string>

#include "weapon_support.h"

namespace {

using weapontest::WeaponWorld;

// Loads small weapon definitions given as reader text and checks the QWepType records the loader
// makes from them, and then what it refuses, skips or passes to callbacks. The helper wraps one
// definition list in a version 2 file, loads it under the fixture's parent node and looks the
// record up by the name T. Loading a second definition puts a new T in place, so the tests finish
// checking one record before they load the next. The fixture unloads the types after each test.
class Types : public WeaponWorld {
 protected:
  // Loads one type named T with the given definition list.
  QWepType* one(const std::string& definition) {
    // EXPECT rather than ASSERT, because GoogleTest's fatal checks can only be used in functions
    // that return void.
    EXPECT_EQ(load("(VERSION 2) (BALLISTICS (T (" + definition + ")))"), 0);
    return qWepFindType("T");
  }
};

TEST_F(Types, VersionsOtherThanTwoAndMissingFilesAreRefused) {
  // A file without a VERSION entry is refused with the same -1 as one with the wrong number.
  EXPECT_EQ(load("(BALLISTICS (T ((DAMAGE 1))))"), -1);
  EXPECT_EQ(load("(VERSION 3) (BALLISTICS (T ((DAMAGE 1))))"), -1);
  EXPECT_EQ(qWepTypeCount(), 0);
  EXPECT_EQ(qWepLoadTypes(parent, "no_such_weapons.qrd", 0, nullptr), -1);
  EXPECT_EQ(qWepFindType("T"), nullptr);
  // A null name must be answered with null, so the lookup has to test it before comparing names.
  EXPECT_EQ(qWepFindType(nullptr), nullptr);
}

TEST_F(Types, TheFileIsFoundByNameAndItsTypesInOrder) {
  tree.write("game/weapons.qrd", "(VERSION 2) (MAX_CRATER_RADIUS 12) (BALLISTICS (A ((DAMAGE 1)) B ((DAMAGE 2))))");
  ASSERT_EQ(qWepLoadTypes(parent, "weapons.qrd", 0, nullptr), 0);
  ASSERT_EQ(qWepTypeCount(), 2);
  // The index is the place in the BALLISTICS list counted from 0, so A is 0 and B is 1.
  EXPECT_EQ(qWepFindType("B")->index, 1);
  EXPECT_STREQ(qWepFindType("A")->displayName, "A") << "the key until NAME says otherwise";
  // MAX_CRATER_RADIUS stands beside VERSION at the top of the file and belongs to no single type.
  // Without it the value is 30, as the next test shows.
  EXPECT_FLOAT_EQ(qWepLargestCraterRadius(), 12.0f);
}

TEST_F(Types, DefaultsOfAnEmptyDefinition) {
  QWepType* t = one("NAME \"Plain\"");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->displayName, "Plain");
  EXPECT_FLOAT_EQ(t->ammoLimit, 50.0f);
  EXPECT_FLOAT_EQ(t->range, 500.0f);
  // The square is kept beside the range: 500 * 500 = 250000.
  EXPECT_FLOAT_EQ(t->rangeSq, 250000.0f);
  EXPECT_FLOAT_EQ(t->velocity, 120.0f);
  EXPECT_FLOAT_EQ(t->turnRate, 0.16f);
  EXPECT_FLOAT_EQ(t->damage, 0.1f);
  EXPECT_EQ(t->flyoutHealth, -1);
  // Compares the whole flag word, so a further flag that became set by default would fail here.
  EXPECT_EQ(t->flags, kQWepDetonateOnWater);
  EXPECT_FLOAT_EQ(qWepLargestCraterRadius(), 30.0f);
}

TEST_F(Types, GravityGivesThePeakHeightAndTheFastRootVelocity) {
  QWepType* t = one("GRAVITY 9.8 VELOCITY 100 RANGE 1000 FIRE_RATE 2");
  // The height comes from the VELOCITY as given: 100 * 100 / (2 * 9.8) = 510.2. It must be worked
  // out before the velocity is replaced, since the new one would give about 1008.
  EXPECT_NEAR(t->peakHeight, 510.2f, 0.05f);
  // The given 100 is replaced by the fast root of 2 * 9.8 * 1000 = 19600. The true root is 140;
  // the approximation takes 19600 as 1.1963 * 2^14 and gives 128 * 1.09814 = 140.5625.
  EXPECT_FLOAT_EQ(t->velocity, 140.5625f);
  EXPECT_FLOAT_EQ(t->fireInterval, 0.5f);
  EXPECT_FLOAT_EQ(qMathFastSqrt(4.0f), 2.0f);
  // The true root is 1.414. The test pins the rough result, because a more exact root would change
  // the velocities computed with it.
  EXPECT_FLOAT_EQ(qMathFastSqrt(2.0f), 1.5f);
}

struct FlagCase {
  const char* definition;
  // Bits that must all be on after the load.
  uint32_t set;
  // Bits that must all be off; 0 makes this half of the check pass by itself.
  uint32_t clear;
};

// Deriving from both gives each case its own fixture, with a new world and an empty type table.
class TypeFlags : public Types, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(TypeFlags, KeysSetAndClearTheirFlags) {
  QWepType* t = one(GetParam().definition);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->flags & GetParam().set, GetParam().set) << GetParam().definition;
  EXPECT_EQ(t->flags & GetParam().clear, 0u) << GetParam().definition;
}

// The cases also fix how keys act on each other. BEAM brings timed damage unless TIMED_DAMAGE 0
// takes it away, QUICKSAND sets the crater flag too, and DESIGNATE given after HEAT leaves the
// heat flag off. A HEAT list of three numbers is too short and sets nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, TypeFlags,
    ::testing::Values(FlagCase{"MINE true EXPIRES on INSTANT 1", kQWepMine | kQWepExpires | kQWepInstant, 0},
                      FlagCase{"DETONATE_ON_WATER off", 0, kQWepDetonateOnWater},
                      FlagCase{"LOCK_ON 0.5 LOCK_ON_LEAD (1 3)", kQWepLockOn | kQWepLockOnLead, 0},
                      FlagCase{"CRATER (radius (2 4))", kQWepCrater, kQWepQuickSand},
                      FlagCase{"QUICKSAND (radius (2 4))", kQWepCrater | kQWepQuickSand, 0},
                      FlagCase{"FLYOUT_HEALTH 4", kQWepFlyoutHealth, 0},
                      FlagCase{"RANGE_MINIMUM (10 0.5)", kQWepRangeMinimum, 0},
                      FlagCase{"BEAM (BOUNCES 1)", kQWepBeam | kQWepTimedDamage | kQWepBounces, 0},
                      FlagCase{"BEAM (TIMED_DAMAGE 0)", kQWepBeam, kQWepTimedDamage},
                      FlagCase{"IMPACT (HEAT (1 2 0 255 128 0))", kQWepHeat | kQWepNoDamageTexture, kQWepFreeze},
                      FlagCase{"IMPACT (FREEZE (1 2 0 0 0 255))", kQWepFreeze | kQWepNoDamageTexture, kQWepHeat},
                      FlagCase{"IMPACT (HEAT (1 2 0 1 1 1) DESIGNATE (1 2 0 255 0 3))", kQWepDesignate,
                               kQWepHeat | kQWepNoDamageTexture},
                      FlagCase{"IMPACT (HEAT (1 2 0))", 0, kQWepHeat},
                      FlagCase{"IMPACT (ANIMATION_ALWAYS 1)", kQWepAnimationAlways, 0}));

TEST_F(Types, BeamsTakeTheirOwnVelocityAndPulse) {
  QWepType* t = one("VELOCITY 50 BEAM (TIME_TO_MAX_RANGE 0.5 PULSE (2 0.2 0.9) DAMAGE_AT_MAX_RANGE 0.4)");
  // For beams the velocity is the reciprocal of TIME_TO_MAX_RANGE: 1 / 0.5 = 2.
  EXPECT_FLOAT_EQ(t->velocity, 2.0f) << "VELOCITY is ignored for beams";
  EXPECT_FLOAT_EQ(t->pulseRate, 0.5f);
  EXPECT_FLOAT_EQ(t->pulseLow, 0.2f);
  EXPECT_FLOAT_EQ(t->pulseHigh, 0.9f);
  EXPECT_FLOAT_EQ(t->damageAtMaxRange, 0.4f);
  // Zero has no reciprocal, so each of the two zeros gets a fixed result instead of a division.
  QWepType* u = one("BEAM (TIME_TO_MAX_RANGE 0 PULSE (0 0.1 0.2))");
  EXPECT_FLOAT_EQ(u->velocity, 10000.0f);
  EXPECT_FLOAT_EQ(u->pulseRate, 0.125f);
  EXPECT_EQ(stats()[0], 0) << "beams take no projectiles";
}

TEST_F(Types, LockOnLeadKeepsStartAtOrBelowFull) {
  // The factor is one over the span from start to full: 1 / (3 - 1) = 0.5.
  EXPECT_FLOAT_EQ(one("LOCK_ON 1 LOCK_ON_LEAD (1 3)")->leadFactor, 0.5f);
  // With the ends reversed, start is pulled down to full. The span is then 0 and the factor is set
  // to 0 instead of dividing by it.
  QWepType* t = one("LOCK_ON 1 LOCK_ON_LEAD (4 2)");
  EXPECT_FLOAT_EQ(t->leadStart, 2.0f);
  EXPECT_FLOAT_EQ(t->leadFull, 2.0f);
  EXPECT_FLOAT_EQ(t->leadFactor, 0.0f);
}

TEST_F(Types, CraterRangesKeepMinimaAndSpansAndRefuseImpossibleRims) {
  QWepType* t = one("CRATER (points (5 9) radius (3 3) depth (2 1))");
  EXPECT_EQ(t->craterMin.points, 5);
  // Ranges are stored as a minimum and a span, so 5 to 9 becomes 5 and 4.
  EXPECT_EQ(t->craterSpan.points, 4);
  EXPECT_FLOAT_EQ(t->craterMin.radius, 3.0f);
  EXPECT_FLOAT_EQ(t->craterSpan.radius, 0.0f);
  EXPECT_FLOAT_EQ(t->craterMin.depth, 1.0f) << "the ends given the wrong way round are swapped";
  EXPECT_FLOAT_EQ(t->craterSpan.depth, 1.0f);
  QDecCraterSettings d;
  // The expected count is asked of the crater code, so this test follows that default if it
  // changes.
  qDecGetCraterDefaults(&d);
  QWepType* u = one("CRATER (points (1 5000))");
  EXPECT_EQ(u->craterMin.points, d.points);
  EXPECT_EQ(u->craterSpan.points, 0) << "rim counts the builder would refuse take the default";
}

TEST_F(Types, ImpactItemsWithoutTheirOwnKeyCopyTheDefault) {
  QWepType* t = one("IMPACT (default (RANDOM_ROTATE 1) water (RANDOM_ROTATE 0))");
  EXPECT_EQ(t->impact[0].flags & 1u, 1u);
  // Water has its own key, and its 0 wins over the default's 1.
  EXPECT_EQ(t->impact[1].flags & 1u, 0u);
  for (int k = 2; k < kQWepSurfaceKinds; ++k) EXPECT_EQ(t->impact[k].flags & 1u, 1u) << k;
}

TEST_F(Types, DamageAnimationsOnHealthCountOnlyUnderDirect3DAndAtMostFour) {
  const char* def = "IMPACT (DAMAGE_ANIM_ON_HEALTH ((0.1 a) (0.2 b) (0.3 c) (0.4 d) (0.5 e) (0.6 f)))";
  EXPECT_EQ(one(def)->damageAnimCount, 0) << "software rendering ignores them";
  // The mode counts while the type is being loaded. It is global, so it is put back straight after
  // the load for the tests that follow.
  qVidRenderMode = 1;
  QWepType* t = one(def);
  qVidRenderMode = 0;
  EXPECT_EQ(t->damageAnimCount, 4);
  // The first four of the six entries are kept in file order, so the last slot holds 0.4.
  EXPECT_FLOAT_EQ(t->damageThreshold[3], 0.4f);
}

TEST_F(Types, RangesAndSplashRadiiBeyondAHundredKilometresAreHeldThere) {
  QWepType* t = one("RANGE 1e12 IMPACT_PROXIMITY -1e20");
  EXPECT_FLOAT_EQ(t->range, kQWepMaxLength);
  // Squared after the limit is applied; the raw 1e12 would give 1e24.
  EXPECT_FLOAT_EQ(t->rangeSq, kQWepMaxLength * kQWepMaxLength);
  EXPECT_FLOAT_EQ(t->impactProximity, -kQWepMaxLength);
  EXPECT_FLOAT_EQ(one("RANGE 2500")->range, 2500.0f);
}

TEST_F(Types, MalformedEntriesAreSkippedAndTheRestLoad) {
  // Entries are read as pairs of name and definition. The 5 is no name, B has no list and D has
  // nothing after it, so A and C remain.
  ASSERT_EQ(load("(VERSION 2) (BALLISTICS (A ((DAMAGE 1)) 5 ((DAMAGE 2)) B notalist C ((DAMAGE 3)) D))"), 0);
  EXPECT_EQ(qWepTypeCount(), 2);
  ASSERT_NE(qWepFindType("A"), nullptr);
  ASSERT_NE(qWepFindType("C"), nullptr);
  // Skipped entries leave no gap in the numbering.
  EXPECT_EQ(qWepFindType("C")->index, 1);
}

TEST_F(Types, ThePoolHoldsEachTypesShotsInFlight) {
  // 200 / 100 / 0.1 = 20, plus 1; 100 / 10 / 0.5 = 20, plus 1; and one for a type without a fire rate.
  ASSERT_EQ(load("(VERSION 2) (BALLISTICS (A ((RANGE 200) (VELOCITY 100) (FIRE_RATE 10))"
                 " B ((RANGE 100) (VELOCITY 10) (FIRE_RATE 2)) C ((RANGE 50))))"),
            0);
  EXPECT_EQ(stats()[0], 21 + 21 + 1);
  EXPECT_EQ(stats()[1], 43);
  // 43 projectiles numbered from 0 end at 42.
  EXPECT_NE(gwListFindByName(kGwListAll, "Projectile_42"), nullptr);
}

TEST_F(Types, TheGamesReaderAndFreeSeeEveryType) {
  // Static, because lambdas passed as plain function pointers cannot capture locals. They are set
  // again below so that a repeated run starts from 0.
  static int read = 0, freed = 0;
  read = freed = 0;
  const std::string text = "(VERSION 2) (BALLISTICS (A ((X 1)) B ((X 2))))";
  QRdrNode* tree = qRdrParseMemory("w", text.data(), text.size());
  ASSERT_EQ(qWepLoadTypesFromTree(parent, tree,
                                  [](QRdrNode* def, QWepType* t) {
                                    int32_t x = 0;
                                    qRdrGetInt(def, "X", &x);
                                    // The game owns what it hangs on a type: allocated here,
                                    // released in the unload callback below.
                                    t->extension = new int(x);
                                    ++read;
                                  }),
            0);
  EXPECT_EQ(read, 2);
  EXPECT_EQ(*static_cast<int*>(qWepFindType("B")->extension), 2);
  // Must run before the fixture's own unload, which passes no callback and would leave the
  // integers behind.
  qWepUnloadTypes([](QWepType* t) {
    delete static_cast<int*>(t->extension);
    ++freed;
  });
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(qWepTypeCount(), 0);
  EXPECT_EQ(stats()[0], 0);
}

}  // namespace
