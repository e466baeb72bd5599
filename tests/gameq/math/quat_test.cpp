/*
 * Checks the quaternion functions of qmath.h against three kinds of reference: literal results,
 * the matrix functions given the same angles, and other quaternion functions that must agree.
 * Quaternions are written out with w first or built from angles such as those in kAngleTable,
 * passed through a function, and compared within a tolerance by the helpers of math_check.h. A
 * tolerance of 0 marks results that must come out exact. The tests share just constants and
 * helpers, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math_check.h"
#include "qmath.h"

using namespace mathtest;

namespace {

constexpr float kR = 0.70710678f;  // sqrt(1/2)

// The matrix pushed is the one the later calls write to, so m holds the result once it is popped.
// Zero translation and unit scale leave a pure rotation in the first nine floats, the part the
// tests compare.
QMatrix eulerMatrix(QVec3 angles) {
  QMatrix m;
  QVec3 t{0, 0, 0}, s{1, 1, 1};
  qMtxPush(&m);
  qMtxLoadIdentity();
  qMtxFromEuler(&angles, &t, &s);
  qMtxPop();
  return m;
}

// Treats p as a row vector, so each group of three floats is the image of one axis: p = (1, 0, 0)
// gives m[0], m[1], m[2]. Reading columns instead would turn the opposite way.
QVec3 rotateByMatrix(const float* m, const QVec3& p) {
  return QVec3{p.x * m[0] + p.y * m[3] + p.z * m[6], p.x * m[1] + p.y * m[4] + p.z * m[7],
               p.x * m[2] + p.y * m[5] + p.z * m[8]};
}

QQuat negated(const QQuat& q) { return QQuat{-q.w, -q.x, -q.y, -q.z}; }

QQuat unitQ(const QQuat& q) {
  float n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  return QQuat{q.w / n, q.x / n, q.y / n, q.z / n};
}

// The same rotation: q or -q.
::testing::AssertionResult sameTurn(const QQuat& got, const QQuat& want, float tol) {
  if (quatNear(got, want, tol) || quatNear(got, negated(want), tol)) return ::testing::AssertionSuccess();
  // Neither sign matched; comparing with want once more yields a failure whose message is about
  // want itself and not its negative.
  return quatNear(got, want, tol);
}

// x is pitch, y yaw and z roll, which is why the tests pass a.y, a.x, a.z to qQuatFromEuler. The
// last row looks straight up, the pole where yaw and roll turn about the same axis.
const QVec3 kAngleTable[] = {
    {0.3f, 1.2f, -0.5f}, {-1.0f, 2.5f, 0.1f}, {1.4f, -0.4f, 2.9f}, {0, 0, 0}, {kPi / 2, 0.6f, 0},
};

TEST(Quat, NormalizeUsesTheFastRoot) {
  struct Case {
    QQuat in, want;
  } cases[] = {
      {{2, 0, 0, 0}, {1, 0, 0, 0}},                     // root of 4 is exact
      {{1, 1, 0, 0}, {1 / 1.5f, 1 / 1.5f, 0, 0}},       // root of 2 taken as 1.5
      {{0, 0, 0, 0.5f}, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    QQuat out;
    qQuatNormalize(&c.in, &out);
    EXPECT_TRUE(quatNear(out, c.want, 1e-6f));
  }
  QQuat q{2, 0, 0, 0};
  qQuatNormalize(&q, &q);
  EXPECT_TRUE(quatNear(q, {1, 0, 0, 0}, 0));
}

TEST(Quat, FromEulerMatchesTheMatrixOfTheSameAngles) {
  QQuat q;
  qQuatFromEuler(0, kPi / 2, 0, &q);
  EXPECT_TRUE(quatNear(q, {kR, kR, 0, 0}, 1e-6f));
  float m[9];
  qQuatToMatrix(&q, m);
  const float rows[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
  EXPECT_TRUE(floatsNear(m, rows, 9, 1e-6f));

  for (const QVec3& a : kAngleTable) {
    qQuatFromEuler(a.y, a.x, a.z, &q);
    EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1.0f, 1e-6f);
    qQuatToMatrix(&q, m);
    QMatrix want = eulerMatrix(a);
    EXPECT_TRUE(floatsNear(m, want.m, 9, 2e-6f)) << a.x << " " << a.y << " " << a.z;

    QQuat yp, ypWant;
    qQuatFromYawPitch(a.y, a.x, &yp);
    qQuatFromEuler(a.y, a.x, 0, &ypWant);
    EXPECT_TRUE(quatNear(yp, ypWant, 1e-7f));
  }
}

TEST(Quat, RotateAgreesWithTheMatrix) {
  QQuat q{kR, 0, 0, kR};
  QVec3 v{1, 0, 0}, out;
  qQuatRotate(&q, &v, &out);
  EXPECT_TRUE(vecNear(out, {0, 1, 0}, 1e-6f));

  const QVec3 vecs[] = {{1, 2, 3}, {-0.5f, 0, 4}, {0, -1, 0}};
  for (const QVec3& a : kAngleTable) {
    qQuatFromEuler(a.y, a.x, a.z, &q);
    float m[9];
    qQuatToMatrix(&q, m);
    for (const QVec3& p : vecs) {
      qQuatRotate(&q, &p, &out);
      EXPECT_TRUE(vecNear(out, rotateByMatrix(m, p), 1e-5f));
    }
  }
  QVec3 axis{0, 1, 0};
  qQuatFromAxisAngle(&axis, kPi / 2, &q);
  EXPECT_TRUE(quatNear(q, {kR, 0, kR, 0}, 1e-6f));
  QVec3 fwd{0, 0, -1};
  qQuatRotate(&q, &fwd, &out);
  EXPECT_TRUE(vecNear(out, {-1, 0, 0}, 1e-6f));  // a yaw to the left, as for vectors and matrices
}

TEST(Quat, ProductAppliesTheRightFactorFirst) {
  QQuat a, b, ab, ba;
  qQuatFromEuler(0.7f, 0, 0, &a);
  qQuatFromEuler(0, 0.9f, 0.2f, &b);
  qQuatMultiply(&a, &b, &ab);
  qQuatMultiply(&b, &a, &ba);
  const QVec3 p{1, -2, 0.5f};
  QVec3 viaB, want, got;
  qQuatRotate(&b, &p, &viaB);
  qQuatRotate(&a, &viaB, &want);
  qQuatRotate(&ab, &p, &got);
  EXPECT_TRUE(vecNear(got, want, 1e-5f));
  // The two turns have different axes and do not commute, so the swapped product has to miss by
  // more than 1e-3. This shows that the tolerance above can tell the two orders apart.
  qQuatRotate(&ba, &p, &got);
  EXPECT_FALSE(vecNear(got, want, 1e-3f));

  // Output over an input.
  QQuat inPlace = a;
  qQuatMultiply(&inPlace, &b, &inPlace);
  EXPECT_TRUE(quatNear(inPlace, ab, 0));

  QQuat conjB, viaConj, mulConj;
  qQuatConjugate(&b, &conjB);
  EXPECT_TRUE(quatNear(conjB, {b.w, -b.x, -b.y, -b.z}, 0));
  qQuatMultiply(&a, &conjB, &viaConj);
  qQuatMulConj(&a, &b, &mulConj);
  EXPECT_TRUE(quatNear(mulConj, viaConj, 1e-7f));
  QQuat none;
  qQuatMulConj(&b, &b, &none);
  EXPECT_TRUE(quatNear(none, {1, 0, 0, 0}, 1e-6f));
}

TEST(Quat, FromToCases) {
  struct Case {
    QVec3 a, b;
    QQuat want;
  } cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {kR, 0, 0, kR}},
      {{1, 0, 0}, {-1, 0, 0}, {0, 0, -1, 0}},  // half-turn about the x-y perpendicular
      {{0, 0, 1}, {0, 0, -1}, {0, 1, 0, 0}},   // a.x = 0: about x
      {{0, 1, 0}, {0, 1, 0}, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    QQuat q;
    qQuatFromTo(&c.a, &c.b, &q);
    EXPECT_TRUE(quatNear(q, c.want, 1e-6f));
  }
}

TEST(Quat, FromToTurnsAOntoB) {
  // Opposite ends leave the choice of axis open, so the turn is judged by where it carries a and
  // not by its components. unit() first removes the rounding in literals such as 0.99995.
  const QVec3 pairs[][2] = {
      {{1, 0, 0}, {0, 0, -1}},
      {{0.6f, 0.8f, 0}, {0, 0.6f, 0.8f}},
      {{0, 0, -1}, {0.01f, 0, 0.99995f}},  // nearly opposite
      {{0.48f, 0.6f, 0.64f}, {-0.48f, -0.6f, -0.64f}},
  };
  for (const auto& ab : pairs) {
    QVec3 a = unit(ab[0]), b = unit(ab[1]), got;
    QQuat q;
    qQuatFromTo(&a, &b, &q);
    qQuatRotate(&q, &a, &got);
    EXPECT_TRUE(vecNear(got, b, 1e-4f)) << a.x << " " << a.y << " " << a.z;
  }
}

TEST(Quat, SlerpCases) {
  const QQuat a{1, 0, 0, 0};
  QQuat b{kR, 0, 0, kR}, out;

  // odd is not of unit length (its squares add up to about 0.85). An end that comes back bit for
  // bit has to be copied, since normalising it would change it.
  QQuat odd{0.123456789f, -0.5f, 0.3f, 0.7f};
  qQuatSlerp(&odd, &b, 0.0f, &out);
  EXPECT_TRUE(sameBits(&out, &odd, sizeof out));
  qQuatSlerp(&odd, &b, 1.0f, &out);
  EXPECT_TRUE(sameBits(&out, &b, sizeof out));

  // Symmetric halfway: the approximate root cancels once renormalised.
  qQuatSlerp(&a, &b, 0.5f, &out);
  QQuat want;
  QVec3 z{0, 0, 1};
  qQuatFromAxisAngle(&z, kPi / 4, &want);
  EXPECT_TRUE(quatNear(unitQ(out), want, 1e-5f));

  // The far side of the sphere: heads for -b, the same turn by the shorter arc.
  QQuat farB = negated(b);
  QQuat near, far;
  qQuatSlerp(&a, &b, 0.3f, &near);
  qQuatSlerp(&a, &farB, 0.3f, &far);
  EXPECT_TRUE(quatNear(far, near, 1e-6f));

  // Equal and opposite ends are the same turn: it stays put.
  QQuat turn{0.6f, 0, 0.8f, 0}, opposite = negated(turn);
  qQuatSlerp(&turn, &turn, 0.4f, &out);
  EXPECT_TRUE(quatNear(out, turn, 1e-6f));
  qQuatSlerp(&turn, &opposite, 0.4f, &out);
  EXPECT_TRUE(quatNear(out, turn, 1e-6f));

  // Close quaternions blend linearly, without renormalising.
  QQuat c{0.99f, 0.14106736f, 0, 0};
  qQuatSlerp(&a, &c, 0.25f, &out);
  // Traced: w = 0.75 * 1 + 0.25 * 0.99 = 0.9975 and x = 0.25 * 0.14106736 = 0.03526684.
  EXPECT_TRUE(quatNear(out, {0.9975f, 0.03526684f, 0, 0}, 1e-6f));

  // t outside [0, 1] is not clamped.
  qQuatSlerp(&a, &c, 2.0f, &out);
  EXPECT_TRUE(quatNear(out, {0.98f, 0.28213472f, 0, 0}, 1e-6f));
}

TEST(Quat, ExpLogAndPow) {
  QQuat q;
  QVec3 zero{0, 0, 0}, v;
  qQuatExp(&zero, &q);
  EXPECT_TRUE(quatNear(q, {1, 0, 0, 0}, 0));
  QQuat ident{1, 0, 0, 0};
  qQuatLog(&ident, &v);
  EXPECT_TRUE(vecNear(v, {0, 0, 0}, 0));

  // Vector parts of length 1/2: the fast root is exact there.
  struct Case {
    QQuat q;
    QVec3 log;
  } cases[] = {
      {{0.8660254f, 0.5f, 0, 0}, {kPi / 6, 0, 0}},
      {{-0.8660254f, 0.5f, 0, 0}, {-kPi / 6, 0, 0}},  // treated as its negative
      {{0.8660254f, 0, 0.3f, -0.4f}, {0, 0.6f * kPi / 6, -0.8f * kPi / 6}},
  };
  // The log is the axis times half the angle: w = cos(kPi / 6) and x = sin(kPi / 6) give (kPi / 6,
  // 0, 0). For the row with negative w, exp returns the negated quaternion, hence sameTurn and not
  // quatNear.
  for (const Case& c : cases) {
    qQuatLog(&c.q, &v);
    EXPECT_TRUE(vecNear(v, c.log, 1e-6f));
    qQuatExp(&v, &q);
    EXPECT_TRUE(sameTurn(q, c.q, 1e-6f));

    QQuat p;
    qQuatPow(&c.q, 1.0f, &p);
    EXPECT_TRUE(sameTurn(p, c.q, 1e-6f));
    QQuat squared;
    qQuatMultiply(&c.q, &c.q, &squared);
    qQuatPow(&c.q, 2.0f, &p);
    EXPECT_TRUE(sameTurn(p, squared, 1e-5f));
    qQuatPow(&c.q, 0.5f, &p);
    qQuatMultiply(&p, &p, &squared);
    EXPECT_TRUE(sameTurn(squared, c.q, 1e-5f));
  }

  // With no vector part there is no axis to scale, so the input comes back bit for bit, here even
  // with length 3.
  QQuat plain{-3, 0, 0, 0}, p;
  qQuatPow(&plain, 0.37f, &p);
  EXPECT_TRUE(sameBits(&p, &plain, sizeof p));
}

TEST(Quat, ToEulerRoundTrips) {
  for (const QVec3& a : kAngleTable) {
    QQuat q;
    qQuatFromEuler(a.y, a.x, a.z, &q);
    QVec3 out, viaMatrix;
    qQuatToEuler(&q, &out);
    float m[9];
    qQuatToMatrix(&q, m);
    qMtxToEuler(m, &viaMatrix);
    EXPECT_TRUE(vecNear(out, viaMatrix, 0));
    // The kPi / 2 row is left out: at the pole many pairs of yaw and roll give the same turn, so
    // the angles put in cannot be recovered.
    if (std::fabs(a.x) < 1.5f) {
      EXPECT_TRUE(vecNear(out, a, 5e-4f)) << a.x << " " << a.y << " " << a.z;
    }
  }
  // Straight up or down the turn is all yaw, and rounding past the pole must
  // not reach the arc sine.
  struct Pole {
    QQuat q;
    float pitch, yaw;
  } poles[] = {
      {{0.5f, 0.5f, 0.5f, -0.5f}, 1.570796326795f, kPi / 2},
      {{0.5f, -0.5f, 0.5f, 0.5f}, -1.570796326795f, kPi / 2},
      {{0.50000006f, 0.50000006f, 0.50000006f, -0.50000006f}, 1.570796326795f, kPi / 2},
  };
  // The sine of the pitch is 2 * (w * x - y * z). The third row makes it about 1.0000002, for
  // which a plain arc sine gives NaN; the pitch must still equal the constant exactly and the roll
  // must be 0.
  for (const Pole& p : poles) {
    QVec3 out;
    qQuatToEuler(&p.q, &out);
    EXPECT_EQ(out.x, p.pitch);
    EXPECT_NEAR(out.y, p.yaw, 1e-6f);
    EXPECT_EQ(out.z, 0);
  }
}

}  // namespace
