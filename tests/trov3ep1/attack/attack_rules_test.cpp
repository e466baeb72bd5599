// The attack's rules that need no world: the heat monitor, the line-of-fire
// cone, the parts of the target score, the body part by aim mode, the fire
// plan's weapon selection and the aiming error's axes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "AiFirePlan.h"
#include "AiTargetChoice.h"
#include "AttackPlanner.h"
#include "Targetable.h"
#include "WeaponGroups.h"
#include "qutl_misc.h"

namespace {

// ---- heat monitor ----

struct CoolantCase {
  const char* name;
  // The first three and the incoming deadline are the call's inputs; the heat limit of 1.1 and the
  // delay of 1 second are fixed in the call itself.
  float time, heat, coolant, deadline;
  bool flush;
  // Checked in every case, because the call may move the deadline without flushing.
  float deadlineAfter;
};

// At or below the limit the deadline moves to time plus delay: 5 + 1 = 6. Above it the deadline
// stands, and a flush needs a time strictly past it, so 6.0 still waits while 6.5 flushes and
// renews to 7.5. Without coolant there is neither a flush nor a renewal.
TEST(AttackCoolant, FlushesOnlyAfterTheDelayAndRenewsTheDeadline) {
  const CoolantCase cases[] = {
      {"cool renews", 5.0f, 1.0f, 1.0f, FLT_MAX, false, 6.0f},
      {"exactly at the limit renews", 5.0f, 1.1f, 1.0f, FLT_MAX, false, 6.0f},
      {"hot before the deadline waits", 5.0f, 1.2f, 1.0f, 6.0f, false, 6.0f},
      {"hot at the deadline waits", 6.0f, 1.2f, 1.0f, 6.0f, false, 6.0f},
      {"hot past the deadline flushes", 6.5f, 1.2f, 0.5f, 6.0f, true, 7.5f},
      {"no coolant left", 6.5f, 1.2f, 0.0f, 6.0f, false, 6.0f},
  };
  for (const CoolantCase& c : cases) {
    // A copy, since the call writes through the pointer and the table is const.
    float deadline = c.deadline;
    EXPECT_EQ(AttackCoolantDue(c.time, c.heat, c.coolant, 1.1f, 1.0f, &deadline), c.flush) << c.name;
    EXPECT_FLOAT_EQ(deadline, c.deadlineAfter) << c.name;
  }
}

TEST(AttackCoolant, ATrovThatStaysHotFlushesOncePerDelayNotEveryFrame) {
  float deadline = FLT_MAX;
  // One cool call replaces FLT_MAX with a real deadline of 1.0; without it the hot frames would
  // wait forever.
  AttackCoolantDue(0.0f, 0.5f, 1.0f, 1.1f, 1.0f, &deadline);
  int flushes = 0;
  // The frames run from 0.05 to 3.0 seconds. A third flush would need a time past 3.05 at the
  // earliest, so the count stays at two even if rounding moves the second flush by a frame.
  for (int frame = 1; frame <= 60; ++frame)
    flushes += AttackCoolantDue(frame * 0.05f, 1.6f, 1.0f, 1.1f, 1.0f, &deadline) ? 1 : 0;
  EXPECT_EQ(flushes, 2) << "three seconds hot: flushes after 1.05 s and 2.1 s";
}

// ---- line of fire ----

CQTargetRef refAt(QVec3 delta) {
  CQTargetRef r;
  // Only the geometry is filled in, so the line-of-fire tests need no objects behind their
  // references.
  r.delta = delta;
  r.distanceSquared = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
  return r;
}

// A reference at distance d, lateral units beside the -z axis.
CQTargetRef beside(float d, float lateral) { return refAt(QVec3{lateral, 0.0f, -std::sqrt(d * d - lateral * lateral)}); }

TEST(LineOfFire, ThresholdHoldsTheClearanceAtThirtyAndTwoHundred) {
  // Each threshold is the cosine of the angle at which a point lies 10 units off the line: 10
  // aside at 30 along, and 10 aside at 200 along.
  const float nearCos = 30.0f / std::hypot(10.0f, 30.0f), farCos = 200.0f / std::hypot(10.0f, 200.0f);
  // Below 30 and above 200 the threshold is clamped; between them it is linear in distance. 115 is
  // the midpoint of 30 and 200, hence the plain average.
  const struct {
    float distance, threshold;
  } cases[] = {{0.0f, nearCos},   {25.0f, nearCos}, {30.0f, nearCos}, {115.0f, (nearCos + farCos) / 2.0f},
               {200.0f, farCos}, {250.0f, farCos}};
  for (const auto& c : cases) EXPECT_NEAR(LineOfFireThreshold(c.distance), c.threshold, 1e-6f) << c.distance;
  // Literal values pin the formula above, so a slip in the expected expressions can't go
  // unnoticed.
  EXPECT_NEAR(nearCos, 0.9486833f, 1e-6f);
  EXPECT_NEAR(farCos, 0.9987523f, 1e-6f);
}

// The same angle can block near and clear far: 1.5 aside at 25 and 15 aside at 250 both have
// cosine 0.9982, above the near threshold of 0.9487 but below the far one of 0.9988. At 100 units
// the threshold is about 0.969, and 30 aside gives only 0.954.
TEST(LineOfFire, ContactsBesideTheLineBlockByTheirDistance) {
  const struct {
    float distance, lateral;
    bool blocks;
  } cases[] = {
      {25.0f, 1.5f, true},   {25.0f, 9.0f, false}, {250.0f, 15.0f, false},
      {250.0f, 5.0f, true},  {100.0f, 0.0f, true}, {100.0f, 30.0f, false},
  };
  // The target stands beyond every contact in the table, so each contact lies between the shooter
  // and it.
  CQTargetRef target = refAt(QVec3{0.0f, 0.0f, -400.0f});
  for (const auto& c : cases) {
    CQTargetRef contact = beside(c.distance, c.lateral);
    EXPECT_EQ(LineOfFireBlocks(&contact, &target), c.blocks) << c.distance << " units, " << c.lateral << " aside";
  }
  EXPECT_TRUE(LineOfFireBlocks(&target, &target)) << "the target's own reference always reports";
}

// ---- target score ----

TEST(TargetScore, DistanceWeightHasNoStepAtFortyUnits) {
  // The weight is the squared distance with a floor of 1600, which is 40 squared. The rows at 1599
  // and 1601 would show a jump on either side of the floor.
  const struct {
    float d2, w;
  } cases[] = {{1.0f, 1600.0f}, {1599.0f, 1600.0f}, {1600.0f, 1600.0f}, {1601.0f, 1601.0f}, {10000.0f, 10000.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(TargetDistanceWeight(c.d2), c.w) << c.d2;
}

// The score divides by the square of 0.25 - uy * uy, which reaches zero at an elevation of 0.5.
// The limit is therefore inclusive and holds for both signs.
TEST(TargetScore, ElevationOfHalfOrMoreIsRejectedSoTheScoreNeverDividesByZero) {
  const struct {
    float uy;
    bool steep;
  } cases[] = {{0.0f, false}, {0.49f, false}, {-0.4999f, false}, {0.5f, true}, {-0.5f, true}, {0.9f, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(TargetTooSteep(c.uy), c.steep) << c.uy;
    // Rejected elevations are not scored: a caller has to ask TargetTooSteep first.
    if (!c.steep) {
      EXPECT_TRUE(std::isfinite(TargetBearingScore(c.uy, 1.0f, 1600.0f))) << c.uy;
    }
  }
}

TEST(TargetScore, BearingHealthAndHeatFactors) {
  EXPECT_FLOAT_EQ(TargetBearingScore(0.0f, 1.0f, 2500.0f), 2500.0f) << "straight ahead, level";
  // Nine times the weight equals three times the distance, so a target straight behind scores like
  // one ahead at three times its range, as long as both are past the 40-unit floor.
  EXPECT_FLOAT_EQ(TargetBearingScore(0.0f, -1.0f, 2500.0f), 9.0f * 2500.0f) << "straight behind";
  // With uy = 0.3 the divisor is 0.25 - 0.09 = 0.16, and the ratio is squared.
  EXPECT_NEAR(TargetBearingScore(0.3f, 1.0f, 1.0f), (0.25f / 0.16f) * (0.25f / 0.16f), 1e-5f);
  EXPECT_NEAR(TargetHealthFactor(1.0f), 1.0f, 1e-6f);
  // A quarter of the health gives half the factor, as a square root does.
  EXPECT_NEAR(TargetHealthFactor(0.25f), 0.5f, 1e-6f);
  // The factor loses a third for every 0.75 of heat and stops at one third from 1.5 upwards, so it
  // never reaches zero.
  const struct {
    float heat, factor;
  } heat[] = {{0.0f, 1.0f}, {0.75f, 2.0f / 3.0f}, {1.5f, 1.0f / 3.0f}, {2.0f, 1.0f / 3.0f}};
  for (const auto& c : heat) EXPECT_NEAR(TargetHeatFactor(c.heat), c.factor, 1e-5f) << c.heat;
}

TEST(TargetScore, FriendlyVictimNearTheLineOfFire) {
  const QVec3 u{0, 0, -1};
  // Normalises in the ground plane. The length is lost here, which is why each case passes its
  // distance separately as dv.
  auto dir = [](float x, float z) {
    const float n = std::sqrt(x * x + z * z);
    return QVec3{x / n, 0.0f, z / n};
  };
  // At 5 units only front or behind matters; at 50 the offset from the line decides. The z values
  // are chosen so that the vector's length is exactly 50 before normalising.
  const struct {
    const char* name;
    QVec3 v;
    float dv;
    int result;
  } cases[] = {
      {"close in front", dir(0, -1), 5.0f, 1},
      {"close behind", dir(0, 1), 5.0f, 0},
      {"50 away, 2 off the line", dir(2.0f, -std::sqrt(2500.0f - 4.0f)), 50.0f, 1},
      {"50 away, 25 aside", dir(25.0f, -std::sqrt(2500.0f - 625.0f)), 50.0f, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FriendlyVictimTest(u, c.v, c.dv), c.result) << c.name;
}

// ---- body part ----

TEST(AimPart, WeakestAndStrongestCompareInOrderAndKeepTheEarlierOnTies) {
  const float equal[kAimPartCount] = {4, 4, 4, 4, 4, 4};
  // The weakest entry is the left leg with 2 and the strongest the right leg with 6.
  const float mixed[kAimPartCount] = {5, 3, 4, 4, 2, 6};
  // A negative armour value marks a part that can't be chosen: the left leg's -1 is passed over,
  // and the weakest part left is the head with 3.
  const float missing[kAimPartCount] = {5, 3, 4, 4, -1, 6};
  const float weights[4] = {1, 1, 1, 1};
  const struct {
    int mode;
    const float* armour;
    int part;
  } cases[] = {
      {1, equal, kAimTorso},       {2, equal, kAimTorso},    {1, mixed, kAimLeftLeg}, {2, mixed, kAimRightLeg},
      {1, missing, kAimHead},      {4, mixed, kAimTorso},    {-1, mixed, kAimTorso},
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseAimPart(c.mode, c.armour, weights, 0), c.part) << "mode " << c.mode;
}

TEST(AimPart, WeightedChoice) {
  const float whole[kAimPartCount] = {1, 1, 1, 1, 1, 1};
  const float noLeftLeg[kAimPartCount] = {1, 1, 1, 1, 0, 1};
  const float noTorso[kAimPartCount] = {0, 1, 1, 1, 1, 1};
  // Entry 0 weighs the torso, entry 1 both legs together and entry 3 the head.
  const float none[4] = {0, 0, 0, 0}, legs[4] = {0, 1, 0, 0}, torso[4] = {1, 0, 0, 0}, head[4] = {0, 0, 0, 1};
  const struct {
    const char* name;
    const float* armour;
    const float* weights;
    // Rolls span 0 to 32767. Within the legs' share a low roll takes the left leg and a high one
    // the right.
    int32_t roll;
    int part;
  } cases[] = {
      {"no weights", whole, none, 100, kAimTorso},
      {"legs, low roll", whole, legs, 0, kAimLeftLeg},
      {"legs, high roll", whole, legs, 32767, kAimRightLeg},
      {"left leg bare passes its share on", noLeftLeg, legs, 0, kAimRightLeg},
      {"torso bare passes its share on", noTorso, torso, 0, kAimLeftLeg},
      {"head", whole, head, 20000, kAimHead},
      {"mode 3 weighs too", whole, legs, 32767, kAimRightLeg},
  };
  for (const auto& c : cases) {
    // The mode comes from the first letter of the case's name, so a new case whose name starts
    // with 'm' runs in mode 3.
    const int mode = c.name[0] == 'm' ? 3 : 0;
    EXPECT_EQ(ChooseAimPart(mode, c.armour, c.weights, c.roll), c.part) << c.name;
  }
}

TEST(AimPart, LegsOnlyWeightsSplitBetweenBothCalvesWithAFixedSeed) {
  qUtlSeedRand(12345);
  const float whole[kAimPartCount] = {1, 1, 1, 1, 1, 1};
  // A weight of 2 shows that the weights need not add up to one.
  const float legs[4] = {0, 2, 0, 0};
  int left = 0, right = 0, other = 0;
  for (int i = 0; i < 2000; ++i) {
    const int p = ChooseAimPart(0, whole, legs, qUtlRand());
    (p == kAimLeftLeg ? left : p == kAimRightLeg ? right : other)++;
  }
  EXPECT_EQ(other, 0);
  // About 1000 draws are expected on each side with a standard deviation near 22, so a margin of
  // 150 fails only for a real bias.
  EXPECT_GT(left, 850);
  EXPECT_GT(right, 850);
}

// ---- fire plan selection ----

struct PlanCase {
  const char* name;
  std::vector<CQFirePlanInput> inputs;
  CQFirePlanLimits limits;
  // Indices into inputs in the order they are picked, highest damage rate first, so the order
  // matters as well as the set.
  std::vector<int> chosen;
};

CQFirePlanInput weapon(float rate, float shot, float damage, float ammo = 1.0f, bool usable = true) {
  CQFirePlanInput in;
  in.usable = usable;
  in.ammoFraction = ammo;
  in.heatRate = rate;
  in.heatPerShot = shot;
  in.damageRate = damage;
  return in;
}

TEST(FirePlan, SelectionRules) {
  // The three limits are the headroom for the summed heat rate, the headroom for the summed heat
  // per shot, and the least ammunition fraction, where 0 turns that rule off. Under roomy, two
  // rates of 0.35 fit into 0.9 but a third makes 1.05; two shots of 0.7 fit into 1.5 but a third
  // makes 2.1.
  const CQFirePlanLimits roomy{0.9f, 1.5f, 0.2f}, ammoOff{0.9f, 1.5f, 0.0f}, tight{0.1f, 1.0f, 0.2f};
  const PlanCase cases[] = {
      {"short of ammunition is left out", {weapon(0.1f, 0.1f, 3), weapon(0.1f, 0.1f, 9, 0.1f), weapon(0.1f, 0.1f, 5)},
       roomy, {2, 0}},
      {"ammunition rule off keeps it", {weapon(0.1f, 0.1f, 3), weapon(0.1f, 0.1f, 9, 0.1f), weapon(0.1f, 0.1f, 5)},
       ammoOff, {1, 2, 0}},
      {"all short of ammunition: all stay", {weapon(0.1f, 0.1f, 3, 0.1f), weapon(0.1f, 0.1f, 9, 0.0f)}, roomy, {1, 0}},
      {"every rate too high: least heat per shot", {weapon(0.5f, 0.3f, 9), weapon(0.6f, 0.2f, 1)}, tight, {1}},
      {"one fits both: the least heat rate", {weapon(0.05f, 0.3f, 1), weapon(0.6f, 0.2f, 9)}, tight, {0}},
      {"running heat rate cuts the list", {weapon(0.35f, 0.1f, 3), weapon(0.35f, 0.1f, 2), weapon(0.35f, 0.1f, 1)},
       roomy, {0, 1}},
      {"running heat per shot cuts the list", {weapon(0.1f, 0.7f, 1), weapon(0.1f, 0.7f, 2), weapon(0.1f, 0.7f, 3)},
       roomy, {2, 1}},
      {"nothing under the shot headroom", {weapon(0.1f, 1.6f, 1), weapon(0.1f, 2.0f, 2)}, roomy, {}},
      {"nothing usable", {weapon(0.1f, 0.1f, 1, 1.0f, false)}, roomy, {}},
      {"unusable ones never join", {weapon(0.1f, 0.1f, 9, 1.0f, false), weapon(0.1f, 0.1f, 1)}, roomy, {1}},
  };
  for (const PlanCase& c : cases) {
    int out[kWeaponsMax] = {};
    const int n = FirePlanSelect(c.inputs.data(), static_cast<int>(c.inputs.size()), c.limits, out);
    // Only the first n entries are results; the rest of the buffer is left out of the comparison.
    EXPECT_EQ(std::vector<int>(out, out + n), c.chosen) << c.name;
  }
}

// ---- aiming error axes ----

TEST(AimJitterAxes, PerpendicularFromTheSmallestCoordinate) {
  // In these rows the smallest coordinate is zero, so its axis is already perpendicular and comes
  // back unchanged. When x ties with another coordinate, x wins.
  const struct {
    QVec3 d, axis;
  } cases[] = {{{0, 0, -1}, {1, 0, 0}}, {{0.6f, 0, -0.8f}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}}};
  for (const auto& c : cases) {
    const QVec3 a = AimPerpendicular(c.d);
    EXPECT_NEAR(a.x, c.axis.x, 1e-6f);
    EXPECT_NEAR(a.y, c.axis.y, 1e-6f);
    EXPECT_NEAR(a.z, c.axis.z, 1e-6f);
  }
  // No coordinate is zero here, so a bare axis would not be perpendicular; the result has to be
  // corrected and brought back to unit length.
  QVec3 d{1, 2, 3};
  qVecNormalize(&d);
  const QVec3 a = AimPerpendicular(d);
  EXPECT_NEAR(a.x * d.x + a.y * d.y + a.z * d.z, 0.0f, 1e-6f);
  EXPECT_NEAR(a.x * a.x + a.y * a.y + a.z * a.z, 1.0f, 1e-5f);
}

}  // namespace
