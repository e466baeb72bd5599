// Comparison helpers for the math tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "qmath.h"

namespace mathtest {

constexpr float kPi = 3.14159265f;

inline ::testing::AssertionResult vecNear(const QVec3& got, const QVec3& want, float tol) {
  // A NaN component makes its comparison false, so the check fails instead of slipping through.
  // With tol 0 the values must be equal, though -0 still matches 0.
  if (std::fabs(got.x - want.x) <= tol && std::fabs(got.y - want.y) <= tol &&
      std::fabs(got.z - want.z) <= tol) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z
                                       << "), want (" << want.x << ", " << want.y << ", " << want.z
                                       << ") within " << tol;
}

inline ::testing::AssertionResult quatNear(const QQuat& got, const QQuat& want, float tol) {
  // The four components are compared directly, so q and -q count as different although they
  // describe the same rotation.
  if (std::fabs(got.w - want.w) <= tol && std::fabs(got.x - want.x) <= tol &&
      std::fabs(got.y - want.y) <= tol && std::fabs(got.z - want.z) <= tol) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got (" << got.w << ", " << got.x << ", " << got.y << ", "
                                       << got.z << "), want (" << want.w << ", " << want.x << ", "
                                       << want.y << ", " << want.z << ") within " << tol;
}

// The first `count` floats of two arrays.
inline ::testing::AssertionResult floatsNear(const float* got, const float* want, int count, float tol) {
  for (int i = 0; i < count; ++i) {
    // Written as a negated <= because a plain > would be false for NaN and let it pass.
    if (!(std::fabs(got[i] - want[i]) <= tol)) {
      return ::testing::AssertionFailure() << "element " << i << ": got " << got[i] << ", want "
                                           << want[i] << " within " << tol;
    }
  }
  return ::testing::AssertionSuccess();
}

// Stricter than a zero tolerance: -0 and 0 differ here, while identical NaN patterns match.
inline bool sameBits(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

// Takes its argument by value, so normalizing in place leaves the caller's vector alone.
inline QVec3 unit(QVec3 v) {
  qVecNormalize(&v);
  return v;
}

inline float dot(const QVec3& a, const QVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// p . R + t with the rotation rows of m.
inline QVec3 apply(const QMatrix& m, const QVec3& p) {
  // Points are row vectors, so m[0..2], m[3..5] and m[6..8] are the images of the x, y and z axes
  // and m[9..11] is the translation.
  return QVec3{p.x * m.m[0] + p.y * m.m[3] + p.z * m.m[6] + m.m[9],
               p.x * m.m[1] + p.y * m.m[4] + p.z * m.m[7] + m.m[10],
               p.x * m.m[2] + p.y * m.m[5] + p.z * m.m[8] + m.m[11]};
}

inline QMatrix identity() { return QMatrix{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}; }

}  // namespace mathtest
