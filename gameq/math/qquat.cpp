// Rotation quaternions.
#include <cmath>

#include "qmath.h"

namespace {

// Cosine between the two quaternions above which slerp blends linearly. 0.95 is about 18 degrees
// between them, or 36 degrees of actual turn.
constexpr float kSlerpLinear = 0.95f;

// Half the turn of q (never above pi/2: a negative w stands for the same turn
// as its negative).
float halfAngle(float s, float w) { return w >= 0.0f ? std::atan2(s, w) : -std::atan2(s, -w); }

}  // namespace

// The product of yaw, pitch and roll quaternions with roll acting first, matching the matrix of
// qMtxFromEuler.
void qQuatFromEuler(float yaw, float pitch, float roll, QQuat* out) {
  float sy = std::sin(yaw * 0.5f), cy = std::cos(yaw * 0.5f);
  float sp = std::sin(pitch * 0.5f), cp = std::cos(pitch * 0.5f);
  float sr = std::sin(roll * 0.5f), cr = std::cos(roll * 0.5f);
  *out = QQuat{cr * cp * cy + sr * sp * sy, cr * sp * cy + sr * cp * sy, cr * cp * sy - sr * sp * cy,
               sr * cp * cy - cr * sp * sy};
}

void qQuatFromYawPitch(float yaw, float pitch, QQuat* out) {
  float sy = std::sin(yaw * 0.5f), cy = std::cos(yaw * 0.5f);
  float sp = std::sin(pitch * 0.5f), cp = std::cos(pitch * 0.5f);
  *out = QQuat{cp * cy, sp * cy, cp * sy, -sp * sy};
}

void qQuatFromAxisAngle(const QVec3* axis, float angle, QQuat* out) {
  float s = std::sin(angle * 0.5f), c = std::cos(angle * 0.5f);
  *out = QQuat{c, axis->x * s, axis->y * s, axis->z * s};
}

void qQuatNormalize(const QQuat* src, QQuat* dst) {
  QQuat q = *src;
  // The source must not be zero, as its length is the divisor. Working from a copy lets src and
  // dst be the same.
  float k = 1.0f / qMathFastSqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  *dst = QQuat{q.w * k, q.x * k, q.y * k, q.z * k};
}

void qQuatConjugate(const QQuat* src, QQuat* dst) {
  *dst = QQuat{src->w, -src->x, -src->y, -src->z};
}

void qQuatMultiply(const QQuat* a, const QQuat* b, QQuat* out) {
  // Copies let out be either input. As a rotation, b acts first and a second, the reverse of the
  // reading order in the matrix functions.
  QQuat p = *a, q = *b;
  *out = QQuat{p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z,
               p.x * q.w + p.w * q.x + p.y * q.z - p.z * q.y,
               p.y * q.w + p.w * q.y + p.z * q.x - p.x * q.z,
               p.z * q.w + p.w * q.z + p.x * q.y - p.y * q.x};
}

void qQuatMulConj(const QQuat* a, const QQuat* b, QQuat* out) {
  // For unit quaternions this is the turn that leads from b to a: multiplying the result by b
  // gives a again.
  QQuat c{b->w, -b->x, -b->y, -b->z};
  qQuatMultiply(a, &c, out);
}

// Writes nine floats, with rows as the images of the axes, and expects a unit quaternion. A
// quarter turn about z (w = z = 0.7071) gives row 0 as (0, 1, 0).
void qQuatToMatrix(const QQuat* q, float* m) {
  float w = q->w, x = q->x, y = q->y, z = q->z;
  m[0] = 1.0f - 2.0f * (y * y + z * z);
  m[1] = 2.0f * (x * y + w * z);
  m[2] = 2.0f * (x * z - w * y);
  m[3] = 2.0f * (x * y - w * z);
  m[4] = 1.0f - 2.0f * (x * x + z * z);
  m[5] = 2.0f * (y * z + w * x);
  m[6] = 2.0f * (x * z + w * y);
  m[7] = 2.0f * (y * z - w * x);
  m[8] = 1.0f - 2.0f * (x * x + y * y);
}

void qQuatRotate(const QQuat* q, const QVec3* v, QVec3* out) {
  QVec3 u{q->x, q->y, q->z}, p = *v;
  float w = q->w;
  // For a unit quaternion, w squared minus the squared vector part equals 2w^2 - 1, so the vector
  // part's length need not be computed.
  float k = 2.0f * w * w - 1.0f;
  float d = 2.0f * (u.x * p.x + u.y * p.y + u.z * p.z);
  float w2 = 2.0f * w;
  *out = QVec3{k * p.x + d * u.x + w2 * (u.y * p.z - u.z * p.y),
               k * p.y + d * u.y + w2 * (u.z * p.x - u.x * p.z),
               k * p.z + d * u.z + w2 * (u.x * p.y - u.y * p.x)};
}

void qQuatExp(const QVec3* v, QQuat* out) {
  // The length of v is half the turn angle: (0, 0, pi/4) gives a quarter turn about z.
  float theta = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  if (theta == 0.0f) {
    *out = QQuat{1.0f, 0.0f, 0.0f, 0.0f};
    return;
  }
  float k = std::sin(theta) / theta;
  *out = QQuat{std::cos(theta), v->x * k, v->y * k, v->z * k};
}

void qQuatLog(const QQuat* q, QVec3* out) {
  float s2 = q->x * q->x + q->y * q->y + q->z * q->z;
  if (s2 == 0.0f) {
    *out = QVec3{0.0f, 0.0f, 0.0f};
    return;
  }
  float s = qMathFastSqrt(s2);
  // A negative w makes the half angle negative, which reverses the axis. For s = 0.6 and w = -0.8
  // it is about -0.64 rather than 2.50, the same turn taken the short way.
  float k = halfAngle(s, q->w) / s;
  *out = QVec3{q->x * k, q->y * k, q->z * k};
}

// With unit a and b, the dot and cross products of a with the halfway vector are the cosine and
// sine parts of half the angle, so no trigonometry is needed. From x to y, w and z both come out
// as 0.7071.
void qQuatFromTo(const QVec3* a, const QVec3* b, QQuat* out) {
  QVec3 h{a->x + b->x, a->y + b->y, a->z + b->z};
  QVec3 p;
  if (h.x == 0.0f && h.y == 0.0f && h.z == 0.0f) {
    // Opposite directions: half a turn about any perpendicular.
    qVec2Perp(a, &p);
    *out = QQuat{0.0f, p.x, p.y, p.z};
    return;
  }
  qVecNormalize(&h);
  QVec3 c{a->y * h.z - a->z * h.y, a->z * h.x - a->x * h.z, a->x * h.y - a->y * h.x};
  // Rounding can leave a tiny sum for nearly opposite vectors, parallel to a once normalised. The
  // cross product is then zero and would yield no turn, so the negative dot product selects the
  // half turn.
  if (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f &&
      a->x * b->x + a->y * b->y + a->z * b->z < 0.0f) {
    qVec2Perp(a, &p);
    *out = QQuat{0.0f, p.x, p.y, p.z};
    return;
  }
  *out = QQuat{a->x * h.x + a->y * h.y + a->z * h.z, c.x, c.y, c.z};
}

void qQuatPow(const QQuat* q, float t, QQuat* out) {
  float s2 = q->x * q->x + q->y * q->y + q->z * q->z;
  // Without a vector part there is no axis to scale, and dividing by s would fail.
  if (s2 == 0.0f) {
    *out = *q;
    return;
  }
  float s = qMathFastSqrt(s2);
  // Scales the turn while keeping its axis: t = 0.5 gives half the turn. For a negative w, t = 1
  // returns the negated quaternion, which is the same rotation.
  float phi = halfAngle(s, q->w) * t;
  float k = std::sin(phi) / s;
  *out = QQuat{std::cos(phi), q->x * k, q->y * k, q->z * k};
}

void qQuatSlerp(const QQuat* a, const QQuat* b, float t, QQuat* out) {
  // The ends return the inputs exactly, including b's own sign even when the path in between uses
  // its negative.
  if (t == 0.0f) {
    *out = *a;
    return;
  }
  if (t == 1.0f) {
    *out = *b;
    return;
  }
  QQuat p = *a, q = *b;
  float c = p.w * q.w + p.x * q.x + p.y * q.y + p.z * q.z;
  // q and -q are the same rotation; taking the one nearer to p makes the blend follow the shorter
  // arc.
  if (c < 0.0f) {
    q = QQuat{-q.w, -q.x, -q.y, -q.z};
    c = -c;
  }
  float ka, kb;
  if (c <= kSlerpLinear) {
    float s = qMathFastSqrt(1.0f - c * c);
    float theta = std::atan2(s, c);
    float inv = 1.0f / s;
    ka = std::sin((1.0f - t) * theta) * inv;
    kb = std::sin(t * theta) * inv;
  } else {
    // Close together, s nears zero and its reciprocal grows without bound, so plain weights are
    // used. The result is slightly shorter than unit length, about 0.987 at worst, and is not
    // normalised here.
    ka = 1.0f - t;
    kb = t;
  }
  *out = QQuat{ka * p.w + kb * q.w, ka * p.x + kb * q.x, ka * p.y + kb * q.y, ka * p.z + kb * q.z};
}

void qQuatToEuler(const QQuat* q, QVec3* out) {
  float m[9];
  qQuatToMatrix(q, m);
  // Going through the matrix reuses its handling of straight up and down. The result holds pitch,
  // yaw and roll in x, y and z.
  qMtxToEuler(m, out);
}
