/*
 * Checks the scalar and vector functions of qmath.h, mostly with tables of inputs and hand-worked
 * results. The cases fix what callers can rely on at the edges: zero vectors, division by zero,
 * coincident points, NaN, and outputs that overwrite an input. Some expected values carry the
 * error of the fast square root on purpose, so an accurate root there would fail the test. The
 * tests share no state; those for the guarded functions capture stderr to check the log text as
 * well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "math_check.h"
#include "qmath.h"

using namespace mathtest;

namespace {

TEST(FastSqrt, ExactAtEvenPowersAndBoundedAbove) {
  struct Case {
    float x, want;
  } cases[] = {{1.0f, 1.0f}, {4.0f, 2.0f}, {16.0f, 4.0f}, {0.25f, 0.5f}, {2.0f, 1.5f}, {25.0f, 5.125f}};
  // The root is exact at powers of four and runs in a straight line between them. 25 lies between
  // 16 and 64: 4 * (1 + (25 / 16 - 1) / 2) = 5.125. The worst case is 2, taken as 1.5, about 6.07%
  // too high, which is where the bound 1.0615 below comes from.
  for (const Case& c : cases) EXPECT_EQ(qMathFastSqrt(c.x), c.want) << c.x;

  // Zero gives a tiny positive root, so a division by the result is not a division by zero.
  EXPECT_GT(qMathFastSqrt(0.0f), 0.0f);
  EXPECT_NEAR(qMathFastSqrt(0.0f), 8.1e-20f, 0.1e-20f);

  for (float x = 1e-6f; x < 1e6f; x *= 1.37f) {
    float root = std::sqrt(x);
    EXPECT_GE(qMathFastSqrt(x), root * (1.0f - 1e-6f)) << x;
    EXPECT_LE(qMathFastSqrt(x), root * 1.0615f) << x;
  }
}

TEST(GuardedMath, AsinClampsAndLogsOneLine) {
  constexpr double kHalfPi = std::numbers::pi / 2;
  struct Case {
    double x, want;
    const char* line;
  } cases[] = {
      {double(1.0000001f), kHalfPi, "Math Exception: type=1, [asin(1.00000012, 0.00000000)]\n"},
      {-2.0, -kHalfPi, "Math Exception: type=1, [asin(-2.00000000, 0.00000000)]\n"},
      {0.5, std::asin(0.5), ""},
      {1.0, kHalfPi, ""},
  };
  // Values outside [-1, 1] are pulled to the nearer end and logged once. The ends themselves are
  // legal: 1.0 must leave stderr empty.
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    double got = qMathAsin(c.x);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_DOUBLE_EQ(got, c.want) << c.x;
    EXPECT_EQ(err, c.line) << c.x;
  }
}

TEST(GuardedMath, CeilAndFloorOfNaNGiveZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(qMathCeil(nan), 0.0);
  EXPECT_EQ(qMathFloor(nan), 0.0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Math Exception: type=1, [ceil(nan, 0.00000000)]\n"
                 "Math Exception: type=1, [floor(nan, 0.00000000)]\n");

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(qMathCeil(2.25), 3.0);
  EXPECT_EQ(qMathFloor(-2.25), -3.0);
  // Infinity is returned as it is and not logged, unlike NaN.
  EXPECT_EQ(qMathFloor(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(VecNormalize, ScalesToUnitOrLeavesZeroAlone) {
  QVec3 v{3, 0, 4};
  // The exact 5 shows that an accurate root is used here; the fast one would give 5.125 for 25.
  EXPECT_EQ(qVecNormalize(&v), 5.0f);
  EXPECT_TRUE(vecNear(v, {0.6f, 0, 0.8f}, 1e-7f));

  for (QVec3 zero : {QVec3{0, 0, 0}, QVec3{-0.0f, 0, -0.0f}}) {
    QVec3 before = zero;
    EXPECT_EQ(qVecNormalize(&zero), 0.0f);
    EXPECT_TRUE(sameBits(&zero, &before, sizeof zero));
  }

  // Tiny components whose squares vanish in single precision still normalise.
  QVec3 tiny{3e-25f, 0, -4e-25f};
  // The square of 3e-25 is 9e-50, below the smallest single-precision value of about 1.4e-45. The
  // sum has to be formed in a wider type, or the vector would be taken for zero.
  EXPECT_NEAR(qVecNormalize(&tiny), 5e-25f, 1e-31f);
  EXPECT_TRUE(vecNear(tiny, {0.6f, 0, -0.8f}, 1e-6f));
}

TEST(VecDistances, FullAndHorizontal) {
  QVec3 a{1, 2, 3}, b{4, -2, 15};
  EXPECT_FLOAT_EQ(qVecDistSq(&a, &b), 9 + 16 + 144);
  EXPECT_FLOAT_EQ(qVecDist(&a, &b), 13.0f);
  EXPECT_FLOAT_EQ(qVecDistSqXZ(&a, &b), 9 + 144);
  EXPECT_FLOAT_EQ(qVecDistXZ(&a, &b), std::sqrt(153.0f));
}

TEST(VecComponentwise, OutputMayBeAnInput) {
  QVec3 a{1, 2, 3}, b{-1, 0.5f, 2};
  qVecAddScaled(&a, &b, 2.0f, &a);
  EXPECT_TRUE(vecNear(a, {-1, 3, 7}, 0));

  QVec3 v{2, -4, 8};
  qVecDiv(&v, 4.0f, &v);
  EXPECT_TRUE(vecNear(v, {0.5f, -1, 2}, 0));

  QVec3 n{0, 1, 0}, r{1, -1, 0};
  qVecReflect(&n, &r, &r);
  EXPECT_TRUE(vecNear(r, {1, 1, 0}, 0));
  QVec3 nn{0, 1, 0};
  QVec3 in{3, -2, 1};
  // Traced: n.v = -2, so y = -2 + 4 * 1 = 2. Storing x = 3 before n.x has been read for the last
  // time would spoil the result.
  qVecReflect(&nn, &in, &nn);  // over the normal itself
  EXPECT_TRUE(vecNear(nn, {3, 2, 1}, 0));

  QVec3 from{1, 1, 1}, to{1, 1, -9};
  EXPECT_FLOAT_EQ(qVecDirection(&from, &to, &to), 10.0f);
  EXPECT_TRUE(vecNear(to, {0, 0, -1}, 0));
}

TEST(VecDiv, ByZeroCopies) {
  QVec3 v{1, -2, 3}, out{9, 9, 9};
  qVecDiv(&v, 0.0f, &out);
  EXPECT_TRUE(vecNear(out, v, 0));
  qVecDiv(&v, 0.0f, &v);
  EXPECT_TRUE(vecNear(v, {1, -2, 3}, 0));
}

TEST(VecReflect, Cases) {
  struct Case {
    QVec3 n, v, want;
  } cases[] = {
      {{0, 1, 0}, {1, -1, 0}, {1, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {-1, 0, 0}},  // in the plane: reversed, not kept
      {{1, 0, 0}, {-2, 3, 4}, {2, 3, 4}},
      {{0.6f, 0.8f, 0}, {0, -5, 0}, {4.8f, 1.4f, 0}},
  };
  for (const Case& c : cases) {
    QVec3 out;
    qVecReflect(&c.n, &c.v, &out);
    EXPECT_TRUE(vecNear(out, c.want, 1e-6f));
  }
}

TEST(VecLerp, FirstArgumentCarriesTheWeight) {
  // The result is a * t + b * (1 - t), written into a: for t = 0.25, x = 0.25 * 1 + 0.75 * 4 =
  // 3.25. So t = 1 keeps a and t = 0 gives b.
  const QVec3 b{4, 8, -4};
  struct Case {
    float t;
    QVec3 want;
  } cases[] = {{0.25f, {3.25f, 6.5f, -2.75f}}, {1.0f, {1, 2, 1}}, {0.0f, {4, 8, -4}}};
  for (const Case& c : cases) {
    QVec3 a{1, 2, 1};
    EXPECT_EQ(qVecLerp(&a, &b, c.t), &a);
    EXPECT_TRUE(vecNear(a, c.want, 1e-6f)) << c.t;
  }
}

TEST(VecDirection, CoincidentPointsGiveZero) {
  QVec3 p{2, 3, 4}, out{9, 9, 9};
  EXPECT_EQ(qVecDirection(&p, &p, &out), 0.0f);
  EXPECT_TRUE(vecNear(out, {0, 0, 0}, 0));

  QVec3 q{2, 100, 4};
  out = {9, 9, 9};
  EXPECT_EQ(qVecDirectionXZ(&p, &q, &out), 0.0f);
  EXPECT_TRUE(vecNear(out, {0, 0, 0}, 0));
}

TEST(VecDirection, HorizontalIgnoresHeight) {
  QVec3 from{1, 0, 1}, to{4, 50, -3}, out;
  EXPECT_FLOAT_EQ(qVecDirectionXZ(&from, &to, &out), 5.0f);
  EXPECT_TRUE(vecNear(out, {0.6f, 0, -0.8f}, 1e-7f));
}

TEST(VecNormalizeXZ, LeavesYAlone) {
  QVec3 v{3, 7, -4}, out{0, 42, 0};
  EXPECT_EQ(qVecNormalizeXZ(&v, &out), &out);
  EXPECT_TRUE(vecNear(out, {0.6f, 42, -0.8f}, 1e-7f));
  QVec3 up{0, 5, 0};
  // A vertical vector has no horizontal direction: x and z, still 0.6 and -0.8 from the call
  // before, become 0, while y keeps its 42.
  qVecNormalizeXZ(&up, &out);
  EXPECT_TRUE(vecNear(out, {0, 42, 0}, 0));
}

TEST(Vec2Perp, FastRootAndVerticalCase) {
  struct Case {
    QVec3 v, want;
  } cases[] = {
      {{0, 5, 0}, {1, 0, 0}},
      {{0, -3, 9}, {1, 0, 0}},
      {{3, 4, 0}, {4 / 5.125f, -3 / 5.125f, 0}},
      {{2, 0, 7}, {0, -1, 0}},  // z is never carried over
  };
  // The result is (y, -x, 0) over the fast root of x * x + y * y, hence 5.125 for (3, 4). With x =
  // 0 it is (1, 0, 0), whatever the sign of y.
  for (const Case& c : cases) {
    QVec3 out{9, 9, 9};
    qVec2Perp(&c.v, &out);
    EXPECT_TRUE(vecNear(out, c.want, 1e-6f));
  }
}

TEST(VecSlerpDir, Cases) {
  struct Case {
    QVec3 a, b;
    float t;
    QVec3 want;
  } cases[] = {
      {{0, 0, -1}, {-1, 0, 0}, 0.5f, {-0.70710678f, 0, -0.70710678f}},
      {{0, 0, -1}, {-1, 0, 0}, -0.5f, {0, 0, -1}},
      {{0, 0, -1}, {-1, 0, 0}, 1.5f, {-1, 0, 0}},
      {{1, 0, 0}, {0, 1, 0}, 1.0f / 3.0f, {0.8660254f, 0.5f, 0}},
      // Nearly opposite: swings through the x-y perpendicular (0, -1, 0).
      {{1, 0, 0}, {-1, 0, 0}, 0.5f, {0, -1, 0}},
      {{1, 0, 0}, {-1, 0, 0}, 0.25f, {0.70710678f, -0.70710678f, 0}},
      // Close directions blend linearly, without renormalising.
      {{1, 0, 0}, {0.98f, 0.19899749f, 0}, 0.5f, {0.99f, 0.099498745f, 0}},
  };
  // Here t is clamped to [0, 1], unlike in qQuatSlerp: -0.5 gives a and 1.5 gives b. A third of
  // the way through a quarter turn is 30 degrees, hence (0.866, 0.5, 0).
  for (const Case& c : cases) {
    QVec3 out;
    qVecSlerpDir(&c.a, &c.b, c.t, &out);
    EXPECT_TRUE(vecNear(out, c.want, 2e-6f)) << "t=" << c.t;
  }
}

TEST(VecAngles, ConventionsAndRoundTrip) {
  const QVec3 origin{0, 0, 0};
  struct Case {
    QVec3 to, angles;
  } cases[] = {
      {{0, 0, -10}, {0, 0, 0}},           // forward is -z
      {{-10, 0, 0}, {0, kPi / 2, 0}},     // positive yaw turns toward -x
      {{10, 0, 0}, {0, -kPi / 2, 0}},
      {{-10, 0, 10}, {0, 0.75f * kPi, 0}},
      {{0, 10, -10}, {kPi / 4, 0, 0}},    // positive pitch looks up
      {{-3, -4, 0}, {-0.9272952f, kPi / 2, 0}},
  };
  for (const Case& c : cases) {
    QVec3 angles{9, 9, 9};
    EXPECT_EQ(qVecAnglesTo(&angles, &origin, &c.to), &angles);
    EXPECT_TRUE(vecNear(angles, c.angles, 1e-6f));
    EXPECT_NEAR(qVecPitchTo(&origin, &c.to), c.angles.x, 1e-6f);

    QVec3 dir;
    qVecFromAngles(&angles, &dir);
    EXPECT_TRUE(vecNear(dir, unit(c.to), 1e-6f));
    // qVecFromYaw makes level directions, so it can match the target just where the pitch is 0.
    if (c.angles.x == 0) {
      qVecFromYaw(angles.y, &dir);
      EXPECT_TRUE(vecNear(dir, unit(c.to), 1e-6f));
    }
  }
}

TEST(VecPerpXZ, QuarterTurnInThePlane) {
  QVec3 v{1, 5, 2}, out;
  EXPECT_EQ(qVecPerpXZ(&v, &out), &out);
  EXPECT_TRUE(vecNear(out, {-2, 0, 1}, 0));
  EXPECT_EQ(dot(out, QVec3{v.x, 0, v.z}), 0.0f);
}

TEST(VecArrayAddScaled, EveryElementAndNoneForZero) {
  QVec3 a[3] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  QVec3 b[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  QVec3 out[3] = {};
  qVecArrayAddScaled(out, a, b, 3, -2.0f);
  EXPECT_TRUE(vecNear(out[0], {-1, 1, 1}, 0));
  EXPECT_TRUE(vecNear(out[1], {2, 0, 2}, 0));
  EXPECT_TRUE(vecNear(out[2], {3, 3, 1}, 0));

  qVecArrayAddScaled(a, a, b, 0, 5.0f);
  EXPECT_TRUE(vecNear(a[0], {1, 1, 1}, 0));
  qVecArrayAddScaled(a, a, b, 2, 1.0f);  // in place
  EXPECT_TRUE(vecNear(a[1], {2, 3, 2}, 0));
}

TEST(VecPlaneNormal, RightHandedAndDegenerate) {
  QVec3 a{0, 0, 0}, b{2, 0, 0}, c{0, 0, -3}, out;
  // The normal is (b - a) x (c - a): (2, 0, 0) x (0, 0, -3) = (0, 6, 0), scaled to length 1.
  // Swapping two points flips it, and points on one line give zero.
  qVecPlaneNormal(&a, &b, &c, &out);
  EXPECT_TRUE(vecNear(out, {0, 1, 0}, 0));
  qVecPlaneNormal(&a, &c, &b, &out);
  EXPECT_TRUE(vecNear(out, {0, -1, 0}, 0));
  QVec3 d{4, 0, 0};
  qVecPlaneNormal(&a, &b, &d, &out);
  EXPECT_TRUE(vecNear(out, {0, 0, 0}, 0));
}

TEST(VecInterceptDir, Cases) {
  // Numbers chosen so that the discriminant is an even power of two, where
  // the fast root is exact.
  struct Case {
    const char* name;
    QVec3 p, c, v;
    float r;
    int result;
    QVec3 want;
  } cases[] = {
      {"target at rest", {1, 2, 3}, {4, 6, 3}, {0, 0, 0}, 10, 1, {0.6f, 0.8f, 0}},
      {"crossing, slower than the shot", {0, 0, 0}, {0, 0, -8}, {3, 0, 0}, 5, 1, {0.6f, 0, -0.8f}},
      {"closing, faster than the shot", {0, 0, 0}, {0, 0, -8}, {3, 0, 8}, 5, 1, {0.6f, 0, -0.8f}},
      {"receding, faster than the shot", {0, 0, 0}, {0, 0, -8}, {3, 0, -8}, 5, 0, {}},
      {"too fast sideways", {0, 0, 0}, {0, 0, -8}, {6, 0, 8}, 5, 0, {}},
      {"as fast as the shot, closing", {0, 0, 0}, {0, 0, -8}, {3, 0, 4}, 5, 1, {0.6f, 0, -0.8f}},
      {"as fast as the shot, receding", {0, 0, 0}, {0, 0, -8}, {3, 0, -4}, 5, 0, {}},
      {"target on the gun", {1, 1, 1}, {1, 1, 1}, {1, 0, 0}, 5, 0, {}},
  };
  // The time solves |c - p + v * t| = r * t, and the aim is at the target's place then. In the
  // crossing case t = 2: the target is at (6, 0, -8), 10 away, as far as the shot flies. At equal
  // speeds the squared term drops out: closing with (3, 0, 4) gives t = 64 / 64 = 1. No real or no
  // positive time means result 0.
  for (const Case& c : cases) {
    const QVec3 untouched{7, 7, 7};
    QVec3 out = untouched;
    EXPECT_EQ(qVecInterceptDir(&c.p, c.r, &c.c, &c.v, &out), c.result) << c.name;
    if (c.result) {
      EXPECT_TRUE(vecNear(out, c.want, 1e-6f)) << c.name;
    } else {
      // On failure the output keeps its old contents, so a caller must check the result before
      // using it.
      EXPECT_TRUE(sameBits(&out, &untouched, sizeof out)) << c.name;
    }
  }
}

TEST(VecInterceptDir, ShotMeetsTheTarget) {
  // Wherever the root is exact the shot and the target arrive together.
  QVec3 p{0, 0, 0}, c{0, 0, -8}, v{3, 0, 8}, dir;
  const float r = 5;
  // dir is set just on success, so the test has to stop here otherwise.
  ASSERT_EQ(qVecInterceptDir(&p, r, &c, &v, &dir), 1);
  // The closing case meets at t = 2/3.
  const float t = 2.0f / 3.0f;
  QVec3 shot{p.x + r * dir.x * t, p.y + r * dir.y * t, p.z + r * dir.z * t};
  QVec3 target{c.x + v.x * t, c.y + v.y * t, c.z + v.z * t};
  EXPECT_TRUE(vecNear(shot, target, 1e-5f));
}

}  // namespace
