// Vector operations and the guarded runtime math functions.
#include <cmath>
#include <cstdio>

#include "qmath.h"

namespace {

// The runtime's error number for an argument outside a function's domain.
constexpr int kMathErrDomain = 1;

// Only logs; the caller carries on and picks its own fallback result.
void reportMathError(int type, const char* name, double arg1, double arg2) {
  std::fprintf(stderr, "Math Exception: type=%d, [%s(%.8f, %.8f)]\n", type, name, arg1, arg2);
}

// Cosine limit, used with both signs by qVecSlerpDir: 0.96 is an angle of about 16 degrees.
constexpr float kSlerpLinear = 0.96f;
constexpr float kPi = 3.1415927f;

// Works in double so that squaring large float components cannot overflow.
float lengthOf(double x, double y, double z) {
  return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

}  // namespace

// An argument just past the range, such as 1.0000001, is reported and then clamped, giving pi/2.
// NaN also fails the range test, but neither clamp catches it, so the result stays NaN.
double qMathAsin(double x) {
  if (x >= -1.0 && x <= 1.0) return std::asin(x);
  reportMathError(kMathErrDomain, "asin", x, 0.0);
  if (x > 1.0) x = 1.0;
  if (x < -1.0) x = -1.0;
  return std::asin(x);
}

// Infinities pass straight through; only NaN is reported and turned into 0.
double qMathCeil(double x) {
  if (!std::isnan(x)) return std::ceil(x);
  reportMathError(kMathErrDomain, "ceil", x, 0.0);
  return 0.0;
}

double qMathFloor(double x) {
  if (!std::isnan(x)) return std::floor(x);
  reportMathError(kMathErrDomain, "floor", x, 0.0);
  return 0.0;
}

// Normalizes in place and returns the former length: (3, 0, 4) becomes (0.6, 0, 0.8) and returns
// 5. A zero vector is left as it is and returns 0, which callers use as their test for "no
// direction".
float qVecNormalize(QVec3* v) {
  double x = v->x, y = v->y, z = v->z;
  double len = std::sqrt(x * x + y * y + z * z);
  float rounded = static_cast<float>(len);
  if (rounded == 0.0f) return 0.0f;
  double inv = 1.0 / len;
  v->x = static_cast<float>(x * inv);
  v->y = static_cast<float>(y * inv);
  v->z = static_cast<float>(z * inv);
  return rounded;
}

float qVecDistSq(const QVec3* a, const QVec3* b) {
  double dx = double(a->x) - b->x, dy = double(a->y) - b->y, dz = double(a->z) - b->z;
  return static_cast<float>(dx * dx + dy * dy + dz * dz);
}

float qVecDist(const QVec3* a, const QVec3* b) {
  return lengthOf(double(a->x) - b->x, double(a->y) - b->y, double(a->z) - b->z);
}

float qVecDistSqXZ(const QVec3* a, const QVec3* b) {
  double dx = double(a->x) - b->x, dz = double(a->z) - b->z;
  return static_cast<float>(dx * dx + dz * dz);
}

float qVecDistXZ(const QVec3* a, const QVec3* b) {
  return lengthOf(double(a->x) - b->x, 0.0, double(a->z) - b->z);
}

void qVecAddScaled(const QVec3* a, const QVec3* b, float s, QVec3* out) {
  // Built in a local first, so out may be the same vector as a or b.
  QVec3 r{a->x + s * b->x, a->y + s * b->y, a->z + s * b->z};
  *out = r;
}

void qVecDiv(const QVec3* v, float s, QVec3* out) {
  // A zero divisor yields v unchanged instead of infinities.
  if (s == 0.0f) {
    if (out != v) *out = *v;
    return;
  }
  float inv = 1.0f / s;
  QVec3 r{v->x * inv, v->y * inv, v->z * inv};
  *out = r;
}

// Writes only x and z: out->y keeps whatever it held, so a caller passing a separate out must set
// y itself.
QVec3* qVecNormalizeXZ(const QVec3* v, QVec3* out) {
  double x = v->x, z = v->z;
  double len = std::sqrt(x * x + z * z);
  if (static_cast<float>(len) == 0.0f) {
    out->x = 0.0f;
    out->z = 0.0f;
  } else {
    out->x = static_cast<float>(x / len);
    out->z = static_cast<float>(z / len);
  }
  return out;
}

void qVecReflect(const QVec3* n, const QVec3* v, QVec3* out) {
  float d = n->x * v->x + n->y * v->y + n->z * v->z;
  if (d == 0.0f) {
    QVec3 r{-v->x, -v->y, -v->z};
    *out = r;
    return;
  }
  // Adding e twice gives v - 2(n.v)n, which is a mirror image only for a unit n. With n = (0, 1,
  // 0) and v = (1, -1, 0), d is -1 and the result is (1, 1, 0).
  QVec3 e{-d * n->x, -d * n->y, -d * n->z};
  QVec3 r{(v->x + e.x) + e.x, (v->y + e.y) + e.y, (v->z + e.z) + e.z};
  *out = r;
}

// Overwrites a, and t is the weight of a, not of b: t = 1 keeps a and t = 0 gives b. With a.x = 0,
// b.x = 8 and t = 0.25 the result is 6. qVecSlerpDir weights the other way round.
QVec3* qVecLerp(QVec3* a, const QVec3* b, float t) {
  float u = 1.0f - t;
  QVec3 r{t * a->x + u * b->x, t * a->y + u * b->y, t * a->z + u * b->z};
  *a = r;
  return a;
}

float qVecDirection(const QVec3* from, const QVec3* to, QVec3* out) {
  QVec3 d{to->x - from->x, to->y - from->y, to->z - from->z};
  float dist = qVecNormalize(&d);
  if (dist == 0.0f) d = QVec3{0.0f, 0.0f, 0.0f};
  *out = d;
  return dist;
}

float qVecDirectionXZ(const QVec3* from, const QVec3* to, QVec3* out) {
  QVec3 d{to->x - from->x, 0.0f, to->z - from->z};
  float dist = qVecNormalize(&d);
  if (dist == 0.0f) d = QVec3{0.0f, 0.0f, 0.0f};
  *out = d;
  return dist;
}

void qVec2Perp(const QVec3* v, QVec3* out) {
  // With x at 0 the x axis is already perpendicular, and taking it here avoids a division by zero
  // for a vector along z.
  if (v->x == 0.0f) {
    *out = QVec3{1.0f, 0.0f, 0.0f};
    return;
  }
  float k = 1.0f / qMathFastSqrt(v->x * v->x + v->y * v->y);
  QVec3 r{v->y * k, -v->x * k, 0.0f};
  *out = r;
}

// Expects unit vectors, because their dot product is taken as the cosine of the angle between
// them. t runs from a at 0 to b at 1.
void qVecSlerpDir(const QVec3* a, const QVec3* b, float t, QVec3* out) {
  if (t <= 0.0f) {
    *out = *a;
    return;
  }
  if (t >= 1.0f) {
    *out = *b;
    return;
  }
  float d = a->x * b->x + a->y * b->y + a->z * b->z;
  QVec3 r;
  // For close directions a straight blend is near enough. It is not renormalized, so the result
  // can be slightly short, about 0.99 long halfway at the limit.
  if (d > kSlerpLinear) {
    float u = 1.0f - t;
    r = QVec3{u * a->x + t * b->x, u * a->y + t * b->y, u * a->z + t * b->z};
  } else if (d >= -kSlerpLinear) {
    // Within this band s is at least 0.28, so the divisions below stay well conditioned. At d = 0
    // and t = 0.5 both weights are about 0.707.
    double s = std::sqrt(1.0 - double(d) * d);
    double theta = std::atan2(s, double(d));
    double ka = std::sin((1.0 - t) * theta) / s;
    double kb = std::sin(t * theta) / s;
    r = QVec3{static_cast<float>(ka * a->x + kb * b->x), static_cast<float>(ka * a->y + kb * b->y),
              static_cast<float>(ka * a->z + kb * b->z)};
  } else {
    // Nearly opposite: no plane is defined by a and b, so swing through a
    // fixed perpendicular of a.
    QVec3 p;
    qVec2Perp(a, &p);
    // The half turn runs from a through p at t = 0.5 towards -a, which lies within about 16
    // degrees of b.
    float phi = t * kPi;
    float c = std::cos(phi), s = std::sin(phi);
    // z has no p.z term because qVec2Perp always returns a z of 0.
    r = QVec3{c * a->x + s * p.x, c * a->y + s * p.y, c * a->z};
  }
  *out = r;
}

void qVecArrayAddScaled(QVec3* out, const QVec3* a, const QVec3* b, uint32_t n, float s) {
  for (uint32_t i = 0; i < n; ++i) {
    // Each element is read in full before it is stored, so out may be the same array as a or b,
    // but not one shifted to overlap later elements.
    QVec3 r{a[i].x + s * b[i].x, a[i].y + s * b[i].y, a[i].z + s * b[i].z};
    out[i] = r;
  }
}

// Takes pitch from x and yaw from y, in radians, and ignores z. Zero angles look along -z, and a
// yaw of pi/2 looks along -x.
void qVecFromAngles(const QVec3* angles, QVec3* out) {
  double p = angles->x, w = angles->y;
  double cp = std::cos(p);
  QVec3 r{static_cast<float>(-cp * std::sin(w)), static_cast<float>(std::sin(p)),
          static_cast<float>(-cp * std::cos(w))};
  *out = r;
}

void qVecFromYaw(float yaw, QVec3* out) {
  double w = yaw;
  *out = QVec3{static_cast<float>(-std::sin(w)), 0.0f, static_cast<float>(-std::cos(w))};
}

QVec3* qVecPerpXZ(const QVec3* v, QVec3* out) {
  QVec3 r{-v->z, 0.0f, v->x};
  *out = r;
  return out;
}

// The inverse of qVecFromAngles: the negated dx and dz match its -z forward direction, so a target
// towards -x gives a yaw of pi/2. Roll is set to 0.
QVec3* qVecAnglesTo(QVec3* out, const QVec3* from, const QVec3* to) {
  double dx = double(to->x) - from->x, dy = double(to->y) - from->y, dz = double(to->z) - from->z;
  out->x = static_cast<float>(std::atan2(dy, std::sqrt(dx * dx + dz * dz)));
  out->y = static_cast<float>(std::atan2(-dx, -dz));
  out->z = 0.0f;
  return out;
}

float qVecPitchTo(const QVec3* from, const QVec3* to) {
  double dx = double(to->x) - from->x, dz = double(to->z) - from->z;
  return static_cast<float>(std::atan2(double(to->y) - from->y, std::sqrt(dx * dx + dz * dz)));
}

// The order of the points decides the side: the normal is (b - a) x (c - a), so swapping b and c
// flips it.
void qVecPlaneNormal(const QVec3* a, const QVec3* b, const QVec3* c, QVec3* out) {
  float ux = b->x - a->x, uy = b->y - a->y, uz = b->z - a->z;
  float vx = c->x - a->x, vy = c->y - a->y, vz = c->z - a->z;
  QVec3 n{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
  qVecNormalize(&n);  // a zero normal stays zero
  *out = n;
}

// Finds the unit direction in which something leaving p at speed r meets a target at c moving with
// velocity v. Returns 0 and leaves out untouched when there is no meeting. With p at the origin, c
// = (10, 0, 0), v zero and r = 5, h is about 0.5, a flight time of 2, and the direction is (1, 0,
// 0).
int qVecInterceptDir(const QVec3* p, float r, const QVec3* c, const QVec3* v, QVec3* out) {
  // h = 1 / flight time solves A h^2 - 2 B h + C = 0, i.e. |v - h d| = r.
  QVec3 d{p->x - c->x, p->y - c->y, p->z - c->z};
  float A = d.x * d.x + d.y * d.y + d.z * d.z;
  if (A == 0.0f) return 0;
  float C = v->x * v->x + v->y * v->y + v->z * v->z - r * r;
  float B = d.x * v->x + d.y * v->y + d.z * v->z;
  float h;
  if (C != 0.0f) {
    float D = B * B - A * C;
    // No real root: the target is too fast to be met from here at any time.
    if (D < 0.0f) return 0;
    float S = qMathFastSqrt(D);
    // The larger root, the earliest meeting, is (B + S) / A, rewritten as C / (B - S). L and R
    // carry the sign of C so that h comes out as |C| / R, and an R that is not positive means no
    // meeting in the future.
    float L = C >= 0.0f ? B : -B;
    float R;
    if (S < L) {
      R = L - S;
    } else {
      R = S + L;
      if (R <= 0.0f) return 0;
    }
    h = std::fabs(C) / R;
  } else {
    // Equal speeds leave only the root 2B / A, which is positive only when the target is closing
    // in on p.
    if (!(B > 0.0f)) return 0;
    h = 2.0f * B / A;
  }
  QVec3 dir{v->x - h * d.x, v->y - h * d.y, v->z - h * d.z};
  qVecNormalize(&dir);
  *out = dir;
  return 1;
}
