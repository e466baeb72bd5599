// View-frustum culling of bounding spheres, the span-buffer occlusion test
// and the fog factors of spheres, polygons and model vertices.
#include "gmod_cull.h"
#include "gmod_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "gcls.h"
#include "gmod_clip.h"
#include "qrndr.h"
#include "qvid.h"

// Answers two questions for the drawing code: whether a bounding sphere can be skipped, and how
// much fog lies on what is drawn. gModSetupFrustum makes the plane normals in camera axes and
// gModTransformFrustum turns them into world axes; both must have run before the sphere tests,
// which read the world normals of gModView.camera. A rejecting test also repoints gModCullSphere,
// so state carries over from one sphere to the next. The fog functions share the settings in
// gModFog and take distance in camera space but height in world space.
float gModVertexFog[kQModMaxVertices];

namespace {

constexpr float kFogVisible = 0.003921569f;  // 1/255: less is no fog at all

// trunc toward zero, held inside the int range so that a huge value stays
// defined (screen coordinates of sane scenes are far below the bound).
int32_t truncInt(float v) {
  constexpr float kBound = 1.0e9f;
  // The comparison is negated so that NaN, which fails every comparison, also ends here and never
  // reaches the cast, where it would be undefined.
  if (!(v > -kBound)) return -1000000000;
  if (!(v < kBound)) return 1000000000;
  return static_cast<int32_t>(v);
}

// World height of a camera-space point: the y of its camera-to-world image.
float worldHeight(const QVec3& p) {
  // Points are row vectors here: entries 1, 4 and 7 form the y column of the rotation and entry 10
  // is the y translation.
  const float* m = qMtxGetCameraMatrix()->m;
  return p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10];
}

float clamp01(float f) { return f > 1.0f ? 1.0f : (f < 0.0f ? 0.0f : f); }

// ---- the sphere-test ring ---------------------------------------------------------------

const QVec3& planePoint(const gwCameraData* cam, int plane) {
  if (plane == kQModPlaneNear) return cam->nearPoint;
  if (plane == kQModPlaneFar) return cam->farPoint;
  // The four side planes pass through the eye, so the camera's position is a point on each of
  // them.
  return cam->worldPosition;
}

// The ring member whose order begins with a plane (none for the far plane,
// which never changes the member).
QModCullSphereFn memberFor(int plane) {
  switch (plane) {
    case kQModPlaneLeft: return gModSphereTestLeft;
    case kQModPlaneRight: return gModSphereTestRight;
    case kQModPlaneTop: return gModSphereTestTop;
    case kQModPlaneBottom: return gModSphereTestBottom;
    case kQModPlaneNear: return gModSphereTestNear;
    default: return nullptr;
  }
}

template <int P0, int P1, int P2, int P3, int P4, int P5>
uint32_t testInOrder(const QVec3* c, float r, uint32_t* flags) {
  static constexpr int kOrder[6] = {P0, P1, P2, P3, P4, P5};
  const gwCameraData* cam = gModView.camera;
  // The same word is input and output, so the planes to test must be copied out before it is
  // cleared.
  const uint32_t test = *flags;
  *flags = 0;
  for (int plane : kOrder) {
    const uint32_t bit = 1u << plane;
    if (!(test & bit)) continue;
    const QVec3& p = planePoint(cam, plane);
    const QVec3& n = cam->worldPlaneNormals[plane];
    const float d = (c->x - p.x) * n.x + (c->y - p.y) * n.y + (c->z - p.z) * n.z;
    // d is the signed distance of the centre along the inward normal. With r = 5, d = -5 rejects
    // the sphere, d = -3 marks the plane as straddled, and d = 5 leaves its bit clear because the
    // sphere lies wholly inside.
    if (d <= -r) {
      if (QModCullSphereFn next = memberFor(plane)) gModCullSphere = next;
      return bit;
    }
    if (d < r) *flags |= bit;
  }
  return 0;
}

}  // namespace

QModCullSphereFn gModCullSphere = gModSphereTestNear;

// The members differ only in test order. Order decides the cost, and which bit comes back when a
// sphere is outside several planes, but not whether it is rejected.
uint32_t gModSphereTestNear(const QVec3* c, float r, uint32_t* flags) {
  return testInOrder<kQModPlaneNear, kQModPlaneLeft, kQModPlaneTop, kQModPlaneBottom, kQModPlaneRight,
                     kQModPlaneFar>(c, r, flags);
}

uint32_t gModSphereTestLeft(const QVec3* c, float r, uint32_t* flags) {
  return testInOrder<kQModPlaneLeft, kQModPlaneTop, kQModPlaneBottom, kQModPlaneRight, kQModPlaneNear,
                     kQModPlaneFar>(c, r, flags);
}

uint32_t gModSphereTestRight(const QVec3* c, float r, uint32_t* flags) {
  return testInOrder<kQModPlaneRight, kQModPlaneTop, kQModPlaneBottom, kQModPlaneLeft, kQModPlaneNear,
                     kQModPlaneFar>(c, r, flags);
}

uint32_t gModSphereTestTop(const QVec3* c, float r, uint32_t* flags) {
  return testInOrder<kQModPlaneTop, kQModPlaneRight, kQModPlaneLeft, kQModPlaneBottom, kQModPlaneNear,
                     kQModPlaneFar>(c, r, flags);
}

uint32_t gModSphereTestBottom(const QVec3* c, float r, uint32_t* flags) {
  return testInOrder<kQModPlaneBottom, kQModPlaneRight, kQModPlaneLeft, kQModPlaneTop, kQModPlaneNear,
                     kQModPlaneFar>(c, r, flags);
}

// ---- frustum planes ---------------------------------------------------------------------

void gModSetupFrustum(gwCameraData* cam) {
  QMatrix base, turned;
  QVec3* n = cam->planeNormals;
  // Two levels are pushed and two popped, so the caller's matrix is on top again at the end. The
  // inner level takes the turn about y, and popping it brings back the identity for the turn about
  // x.
  qMtxPush(&base);
  qMtxLoadIdentity();
  qMtxPushCopy(&turned);
  qMtxRotateY(cam->halfAngles[0]);
  n[kQModPlaneLeft] = QVec3{1, 0, 0};
  qMtxRotatePoints(&n[kQModPlaneLeft], 1);
  qMtxPop();
  // Right and bottom are mirror images of left and top, which holds because one half angle serves
  // both sides of an axis.
  n[kQModPlaneRight] = QVec3{-n[kQModPlaneLeft].x, n[kQModPlaneLeft].y, n[kQModPlaneLeft].z};
  qMtxRotateX(cam->halfAngles[1]);
  n[kQModPlaneTop] = QVec3{0, -1, 0};
  qMtxRotatePoints(&n[kQModPlaneTop], 1);
  qMtxPop();
  n[kQModPlaneBottom] = QVec3{n[kQModPlaneTop].x, -n[kQModPlaneTop].y, n[kQModPlaneTop].z};
  n[kQModPlaneNear] = QVec3{0, 0, -1};
  n[kQModPlaneFar] = QVec3{0, 0, 1};
}

// Normals are directions, so they are rotated without translation. This has to be repeated
// whenever the camera's world matrix changes, or the sphere tests go on using the old directions.
void gModTransformFrustum(gwCameraData* cam) {
  qMtxPush(&cam->worldMatrix);
  qMtxRotatePointsTo(cam->planeNormals, cam->worldPlaneNormals, 6);
  qMtxPop();
}

// ---- occlusion ----------------------------------------------------------------------------

int gModIsSphereVisible(const QVec3* centre, float radius) {
  const float* m = qMtxGetViewMatrix()->m;
  const QVec3 c{centre->x * m[0] + centre->y * m[3] + centre->z * m[6] + m[9],
                centre->x * m[1] + centre->y * m[4] + centre->z * m[7] + m[10],
                centre->x * m[2] + centre->y * m[5] + centre->z * m[8] + m[11]};
  const float d = c.z - radius;
  // The eye is in or nearly touching the sphere, or the sphere reaches behind it. Returning here
  // also keeps the divisions by d below away from zero and negative values.
  if (d <= 0.0001f) return 1;
  QVec3 s;
  qProjProjectPoints(&c, &s, 1);
  // The radius is projected at the depth of the nearest point, which gives the larger size. With a
  // scale of 300, radius 2 and d = 100 it is 6 pixels; below one pixel the sphere counts as
  // hidden.
  const int32_t r = truncInt(qProjGetScale().x * radius / d);
  if (r < 1) return 0;

  const QModViewState& v = gModView;
  const int32_t sx = truncInt(s.x), sy = truncInt(s.y);
  const int32_t x0 = sx - r, x1 = sx + r, y0 = sy - r, y1 = sy + r;
  if (!(static_cast<float>(x0) < v.viewRight) || static_cast<float>(x1) < v.viewLeft ||
      static_cast<float>(y0) > v.viewBottom - 2 || static_cast<float>(y1) <= v.viewTop)
    return 0;

  // Without a span buffer nothing can hide the sphere.
  QHseSpan* span = qRndrHseNext;
  if (!span) return 1;
  const int32_t start = std::max(x0, truncInt(v.viewLeft));
  span->next = nullptr;
  span->x1 = std::min(x1, truncInt(v.viewRight - 2));
  span->z0 = span->z1 = 1.0f / d;  // the sphere's nearest point
  span->dz = 0;
  // A test may narrow the span; every row starts from the whole of it.
  auto rowVisible = [&](int32_t row) {
    span->x0 = start;
    int32_t visible = 0;
    qRndrHseSpanVisible(row, &visible);
    return visible != 0;
  };

  // The top and bottom rows go first, clamped to the view. For b = 100 and e = 140 the rows that
  // follow are 120, then 112 and 104, then 128 and 136.
  const int32_t b = std::max(y0, truncInt(v.viewTop + 1));
  if (rowVisible(b)) return 1;
  const int32_t e = std::min(y1, truncInt(v.viewBottom - 2));
  if (rowVisible(e)) return 1;
  if (e - b <= 1) return 0;
  // Rows 8 apart from the middle outward stand for the rest.
  const int32_t mid = b + ((e - b) >> 1);
  if (rowVisible(mid)) return 1;
  for (int32_t row = mid - 8; row > b; row -= 8) {
    if (rowVisible(row)) return 1;
  }
  for (int32_t row = mid + 8; row < e; row += 8) {
    if (rowVisible(row)) return 1;
  }
  return 0;
}

// ---- fog ----------------------------------------------------------------------------------

float gModFogFactor(const QVec3* p, float radius) {
  const QModFogState& f = gModFog;
  const float h = qMathFastSqrt(p->x * p->x + p->z * p->z);
  if (h + radius <= f.nearDist) return 0;
  const float y = worldHeight(*p);
  if (y - radius >= f.altHigh) return 0;
  // Distance and height each give a share, and the shares multiply. With nearDist 100, invRange
  // 0.005, h = 180 and radius 20 the distance share is (200 - 100) * 0.005 = 0.5; a height share
  // of 0.5 then makes 0.25.
  const float distance = h - radius >= f.farDist ? 1.0f : (std::min(h + radius, f.farDist) - f.nearDist) * f.invRange;
  const float height = y + radius <= f.altLow ? 1.0f : (f.altHigh - std::max(y - radius, f.altLow)) * f.invHeight;
  return clamp01(distance * height);
}

namespace {

// A vertex's fog before clamping; false when it lies inside the near ring.
bool vertexFog(const QVec3& p, float* factor) {
  const QModFogState& f = gModFog;
  const float s = p.x * p.x + p.z * p.z;
  if (s < f.nearSq) {
    *factor = 0;
    // False is not the same as a factor of 0: a vertex beyond the ring but above the fog also gets
    // 0, yet returns true. Callers stop early only when no vertex got past the ring.
    return false;
  }
  float k = s >= f.farSq ? 1.0f : (qMathFastSqrt(s) - f.nearDist) * f.invRange;
  const float y = worldHeight(p);
  if (y >= f.altHigh) k = 0;
  else if (y > f.altLow) k *= (f.altHigh - y) * f.invHeight;
  *factor = k;
  return true;
}

// Factors kept per transformed vertex of the current model; an entry holds
// when its stamp matches gKeptStamp.
struct KeptFog {
  float factor;
  bool reached;
};
KeptFog gKept[kQModMaxVertices];
uint32_t gKeptAt[kQModMaxVertices];
// Starts at 1 while gKeptAt starts as zeros, so no entry counts as valid before it has been worked
// out.
uint32_t gKeptStamp = 1;

// The levels from the unclamped factors of the polygon's vertices.
int fogLevels(int32_t count, float* factor, int32_t* varies) {
  bool fogged = false;
  for (int32_t i = 0; i < count; ++i) {
    factor[i] = clamp01(factor[i]);
    // Each factor is compared with the first vertex's, not with its neighbour's.
    if (std::fabs(factor[i] - factor[0]) > kFogVisible) *varies = 1;
    if (factor[i] > kFogVisible) fogged = true;
  }
  if (!fogged) {
    *varies = 0;
    return 0;
  }
  float scale = 0;
  qRndrGetColorScale(&scale);
  QClipAttr* attr = gModSoftPolygon.attributes;
  for (int32_t i = 0; i < count; ++i) {
    // Vertices at or below the threshold keep the level they already had.
    if (factor[i] > kFogVisible) attr[i].word[kQClipWordLevel] = factor[i] * scale;
  }
  return 1;
}

}  // namespace

int gModFogPoints(int32_t count, int32_t* varies) {
  if (count <= 0 || count > kQClipMaxVertices) return 0;
  const QVec3* pos = gModSoftPolygon.positions;
  float factor[kQClipMaxVertices];
  bool reached = false;
  for (int32_t i = 0; i < count; ++i) reached |= vertexFog(pos[i], &factor[i]);
  if (!reached) return 0;
  return fogLevels(count, factor, varies);
}

void gModFogForgetVertices() {
  // Raising the stamp makes every kept entry stale at once. When it wraps to 0, old stamps could
  // match again, so the table is cleared and counting restarts at 1.
  if (++gKeptStamp == 0) {
    std::fill(std::begin(gKeptAt), std::end(gKeptAt), 0u);
    gKeptStamp = 1;
  }
}

int gModFogPolygonVertices(int32_t count, const int32_t* indices, int32_t* varies) {
  if (count <= 0 || count > kQClipMaxVertices || !indices) return 0;
  float factor[kQClipMaxVertices];
  bool reached = false;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t at = indices[i];
    // A bad index ends the call before any level is written, so the polygon's attributes stay
    // untouched.
    if (at < 0 || at >= kQModMaxVertices) return 0;
    KeptFog& kept = gKept[at];
    if (gKeptAt[at] != gKeptStamp) {
      kept.reached = vertexFog(gModXformVertices[at], &kept.factor);
      gKeptAt[at] = gKeptStamp;
    }
    factor[i] = kept.factor;
    reached |= kept.reached;
  }
  if (!reached) return 0;
  return fogLevels(count, factor, varies);
}

int gModFogVertices(int32_t count) {
  const QModFogState& f = gModFog;
  if (count <= 0 || count > kQModMaxVertices) return 0;
  bool fogged = false;
  for (int32_t i = count - 1; i >= 0; --i) {
    const QVec3& p = gModXformVertices[i];
    const float s = p.x * p.x + p.z * p.z;
    float k = 0;
    if (s > f.nearSq) {
      const float y = worldHeight(p);
      if (y >= f.altHigh) {
        k = 0;
      } else if (s >= f.farSq) {
        k = y <= f.altLow ? 1.0f : clamp01((f.altHigh - y) * f.invHeight);
      } else {
        k = (qMathFastSqrt(s) - f.nearDist) * f.invRange;
        if (y > f.altLow) k *= (f.altHigh - y) * f.invHeight;
        k = clamp01(k);
      }
    }
    // Written for every vertex, zeros included, so no factor of an earlier model is left among the
    // first count entries.
    gModVertexFog[i] = k;
    if (k > kFogVisible) fogged = true;
  }
  if (!fogged) return 0;
  gModSendDeviceFogColor(gModFog.color);
  return 1;
}
