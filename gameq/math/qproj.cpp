// The viewport projection, the table exponential and the screen-space
// gradients the rasteriser sets its spans up with.
#include <array>
#include <cmath>

#include "qmath.h"
#include "qvid.h"

QProjection qProjection{};

// Builds the projection in a local and publishes it with one assignment. With offsetX 0, halfWidth
// 320 and factorX 1.5, scaleX is 480 and centreX is 320. The factors and half sizes must be
// nonzero because their reciprocals are stored.
void qProjSetViewport(float offsetX, float offsetY, float halfWidth, float halfHeight,
                      float factorX, float factorY, float nearZ, float farZ) {
  QProjection p{};
  p.offsetX = offsetX;
  p.offsetY = offsetY;
  p.halfWidth = halfWidth;
  p.halfHeight = halfHeight;
  p.factorX = factorX;
  p.factorY = factorY;
  p.invFactorX = 1.0f / factorX;
  p.invFactorY = 1.0f / factorY;
  p.scaleX = halfWidth * factorX;
  p.scaleY = halfHeight * factorY;
  p.invScaleX = 1.0f / p.scaleX;
  p.invScaleY = 1.0f / p.scaleY;
  p.centreX = offsetX + halfWidth;
  p.centreY = offsetY + halfHeight;
  p.nearZ = nearZ;
  p.farZ = farZ;
  // Direct3D keeps near/z as depth (1 at the near plane); software keeps 1/z.
  p.depthFactor = qVidRenderMode != 0 ? 1.0f / nearZ : 1.0f;
  // In Direct3D mode the factor 1/nearZ cancels the nearZ that qProjProjectPointsPersp puts into
  // w, so screen positions match those of qProjProjectPoints. The render mode is read here, so a
  // change of mode needs another call.
  p.perspScaleX = p.scaleX * p.depthFactor;
  p.perspScaleY = p.scaleY * p.depthFactor;
  // The camera range is set separately, so it is carried over rather than cleared by a new
  // viewport.
  p.rangeA = qProjection.rangeA;
  p.rangeB = qProjection.rangeB;
  qProjection = p;
}

void qProjSetCameraRange(float a, float b) {
  qProjection.rangeA = a;
  qProjection.rangeB = b;
}

QProjScale qProjGetScale() { return QProjScale{qProjection.scaleX, qProjection.scaleY}; }

// After this scaling, the viewport's side edges lie at |x| = z and |y| = z, whatever the factors
// are.
void qProjScalePoints(QVec3* points, uint32_t n) {
  const float fx = qProjection.factorX, fy = qProjection.factorY;
  for (uint32_t i = 0; i < n; ++i) {
    points[i].x *= fx;
    points[i].y *= fy;
  }
}

void qProjScalePointsInv(QVec3* points, uint32_t n) {
  const float fx = qProjection.invFactorX, fy = qProjection.invFactorY;
  for (uint32_t i = 0; i < n; ++i) {
    points[i].x *= fx;
    points[i].y *= fy;
  }
}

void qProjProjectPoints(const QVec3* src, QVec3* dst, int n) {
  const QProjection& p = qProjection;
  for (int i = 0; i < n; ++i) {
    QVec3 s = src[i];
    // The depth must be nonzero. The result keeps 1/z in its z, which is what the inverse
    // functions expect.
    float w = 1.0f / s.z;
    dst[i] = QVec3{s.x * w * p.scaleX + p.centreX, s.y * w * p.scaleY + p.centreY, w};
  }
}

void qProjProjectPointsPersp(const QVec3* src, QVec3* dst, int n) {
  const QProjection& p = qProjection;
  for (int i = 0; i < n; ++i) {
    QVec3 s = src[i];
    // Gives 1 at the near plane and falls with distance: with nearZ 4, a point at depth 8 gets
    // 0.5.
    float w = p.nearZ / s.z;
    dst[i] = QVec3{s.x * w * p.perspScaleX + p.centreX, s.y * w * p.perspScaleY + p.centreY, w};
  }
}

// Reverses qProjProjectPoints: the input z is 1/z, so its reciprocal is the camera depth. With
// scaleX 480 and centreX 320, the point x = 1, z = 2 projects to 560 with 0.5, and comes back as
// 240 * 2 / 480 = 1.
void qProjScreenToCamera(const QVec3* src, QVec3* dst, int n) {
  const QProjection& p = qProjection;
  for (int i = 0; i < n; ++i) {
    QVec3 s = src[i];
    float w = 1.0f / s.z;
    dst[i] = QVec3{(s.x - p.centreX) * w * p.invScaleX, (s.y - p.centreY) * w * p.invScaleY, w};
  }
}

void qProjScreenToCameraPersp(const QVec3* src, QVec3* dst, int n) {
  const QProjection& p = qProjection;
  for (int i = 0; i < n; ++i) {
    QVec3 s = src[i];
    // The input holds near/z here, so dividing nearZ by it recovers the camera depth.
    float w = p.nearZ / s.z;
    dst[i] = QVec3{(s.x - p.centreX) * w * p.invScaleX, (s.y - p.centreY) * w * p.invScaleY, w};
  }
}

// Goes on from camera space to world space through the camera matrix, so qMtxSetCamera must have
// run for the current frame. It expects 1/z as depth, not near/z.
void qProjUnprojectPoints(const QVec3* src, QVec3* dst, int n) {
  const QProjection& p = qProjection;
  const float* m = qMtxGetCameraMatrix()->m;
  for (int i = 0; i < n; ++i) {
    QVec3 s = src[i];
    float z = 1.0f / s.z;
    QVec3 c{(s.x - p.centreX) * z * p.invScaleX, (s.y - p.centreY) * z * p.invScaleY, z};
    dst[i] = QVec3{c.x * m[0] + c.y * m[3] + c.z * m[6] + m[9], c.x * m[1] + c.y * m[4] + c.z * m[7] + m[10],
                   c.x * m[2] + c.y * m[5] + c.z * m[8] + m[11]};
  }
}

namespace {

constexpr int kExpSteps = 256;
constexpr float kExpStepsPerUnit = 51.0f;
constexpr float kExpStep = 0.019607844f;  // 1/51

// Filled on the first call and shared from then on; the language makes this initialisation run
// once even across threads.
const std::array<float, kExpSteps>& expTable() {
  static const std::array<float, kExpSteps> table = [] {
    std::array<float, kExpSteps> t{};
    for (int i = 0; i < kExpSteps; ++i) t[i] = std::exp(-(static_cast<float>(i) * kExpStep));
    return t;
  }();
  return table;
}

}  // namespace

float qMathExpNeg(float x) {
  // Written so that a NaN also lands here, never in the index below.
  if (!(x <= 5.0f)) return 0.0f;
  if (x < 0.0f) return 1.0f;
  // At the limit, 5 * 51 = 255 is the last index. The index is truncated, so x = 0.5 reads entry
  // 25 and gives about 0.6125 instead of 0.6065.
  return expTable()[static_cast<int>(x * kExpStepsPerUnit)];
}

void qMathGradient2D(float x1, float y1, float x0, float y0, float x2, float y2,
                     float h1, float h0, float h2, float* gx, float* gy) {
  // Twice the signed area of the triangle. Zero means the points lie on a line, and the gradients
  // are then reported as flat. Either winding works, since the sign cancels in the quotients.
  float m = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  if (m == 0.0f) {
    *gx = 0.0f;
    *gy = 0.0f;
    return;
  }
  *gx = ((h1 - h0) * (y2 - y0) - (h2 - h0) * (y1 - y0)) / m;
  *gy = ((h2 - h0) * (x1 - x0) - (h1 - h0) * (x2 - x0)) / m;
}

namespace {

QVec3 cross(const QVec3& a, const QVec3& b) {
  return QVec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const QVec3& a, const QVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Gradients of one texture coordinate t (values t0, t1, t2 at P0, P1, P2).
void coordGradients(const QVec3& p0, const QVec3& a, const QVec3& b, const QVec3& n, float lenSq,
                    float t0, float t1, float t2, const float* dInvZ, float invZ, float* dTZ, float* tZ) {
  // g lies in the plane with g . a = t0 - t1 and g . b = t2 - t1.
  QVec3 nb = cross(n, b), an = cross(a, n);
  float ka = (t0 - t1) / lenSq, kb = (t2 - t1) / lenSq;
  QVec3 g{ka * nb.x + kb * an.x, ka * nb.y + kb * an.y, ka * nb.z + kb * an.z};
  // The coordinate is t = g . P + c over the triangle's plane. Dividing by z makes t/z linear on
  // the screen: c times 1/z, plus g.x and g.y per unit of x/z and y/z, plus g.z. The inverse
  // scales turn those units into pixels, and tZ is the value at the projection centre.
  float c = t0 - dot(g, p0);
  dTZ[0] = c * dInvZ[0] + g.x * qProjection.invScaleX;
  dTZ[1] = c * dInvZ[1] + g.y * qProjection.invScaleY;
  *tZ = g.z + c * invZ;
}

}  // namespace

void qMathTrianglePlaneGradients(const QVec3* tri, const float* uv, float* dInvZ, float* invZ,
                                 float* dUZ, float* uZ, float* dVZ, float* vZ) {
  const QVec3 p0 = tri[0], p1 = tri[1], p2 = tri[2];
  QVec3 a{p0.x - p1.x, p0.y - p1.y, p0.z - p1.z};
  QVec3 b{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
  QVec3 n = cross(b, a);
  // Points on the plane satisfy n . P = e; dividing by e and z gives 1/z as a linear function of
  // screen position. For a triangle facing the eye at depth 4, invZ is 0.25 and both gradients are
  // 0.
  float e = dot(n, p0);
  if (e != 0.0f) {
    dInvZ[0] = n.x / e * qProjection.invScaleX;
    dInvZ[1] = n.y / e * qProjection.invScaleY;
    *invZ = n.z / e;
  } else {
    // The plane passes through the eye: seen edge-on.
    dInvZ[0] = 0.0f;
    dInvZ[1] = 0.0f;
    *invZ = 1000.0f;
  }
  float lenSq = dot(n, n);
  // A triangle without area has no texture plane, and the division by lenSq would fail. Its n is
  // zero, so the edge-on values above apply as well.
  if (lenSq == 0.0f) {
    dUZ[0] = dUZ[1] = *uZ = 0.0f;
    dVZ[0] = dVZ[1] = *vZ = 0.0f;
    return;
  }
  // The uv array interleaves u and v for each vertex. This must follow the 1/z step, whose results
  // both calls use.
  coordGradients(p0, a, b, n, lenSq, uv[0], uv[2], uv[4], dInvZ, *invZ, dUZ, uZ);
  coordGradients(p0, a, b, n, lenSq, uv[1], uv[3], uv[5], dInvZ, *invZ, dVZ, vZ);
}
