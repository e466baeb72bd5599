/*
 * Checks the projection between camera space and the screen, the table-based exponential, and the
 * gradient functions for planes and triangles. qProjSetViewport fills the global qProjection,
 * partly according to qVidRenderMode, and the projection calls and the triangle gradients then
 * work from that record. A test therefore picks the mode first, sets the viewport second and
 * projects last. Camera space has x right, y down and z forward, and inverse functions are mostly
 * checked by sending points out and back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math_check.h"
#include "qmath.h"
#include "qvid.h"

using namespace mathtest;

namespace {

// Projection tests choose the render mode; the previous one is put back.
class Projection : public ::testing::Test {
 protected:
  // The mode is a global that other tests share, so it is saved for each test and restored even
  // when a check fails.
  void SetUp() override { savedMode_ = qVidRenderMode; }
  void TearDown() override { qVidRenderMode = savedMode_; }
  void software() { qVidRenderMode = 0; }
  void direct3D() { qVidRenderMode = 1; }

 private:
  int savedMode_ = 0;
};

TEST_F(Projection, ViewportFillsTheRecord) {
  struct Case {
    const char* name;
    int mode;
    float depthFactor;
  } cases[] = {{"software", 0, 1.0f}, {"Direct3D", 1, 0.25f}};
  for (const Case& c : cases) {
    qVidRenderMode = c.mode;
    // The scale is half size times factor, 160 * 2 = 320 and 100 * 0.5 = 50; the centre is offset
    // plus half size, 10 + 160 = 170 and 20 + 100 = 120.
    qProjSetViewport(10, 20, 160, 100, 2, 0.5f, 4, 500);
    const QProjection& p = qProjection;
    EXPECT_EQ(p.offsetX, 10) << c.name;
    EXPECT_EQ(p.offsetY, 20) << c.name;
    EXPECT_EQ(p.halfWidth, 160) << c.name;
    EXPECT_EQ(p.halfHeight, 100) << c.name;
    EXPECT_EQ(p.invFactorX, 0.5f) << c.name;
    EXPECT_EQ(p.invFactorY, 2.0f) << c.name;
    EXPECT_EQ(p.scaleX, 320) << c.name;
    EXPECT_EQ(p.scaleY, 50) << c.name;
    EXPECT_FLOAT_EQ(p.invScaleX, 1.0f / 320) << c.name;
    EXPECT_FLOAT_EQ(p.invScaleY, 1.0f / 50) << c.name;
    EXPECT_EQ(p.centreX, 170) << c.name;
    EXPECT_EQ(p.centreY, 120) << c.name;
    EXPECT_EQ(p.nearZ, 4) << c.name;
    EXPECT_EQ(p.farZ, 500) << c.name;
    // 1 in software mode and 1 / nearZ = 1 / 4 in Direct3D mode. This is why the mode must be set
    // before the viewport.
    EXPECT_EQ(p.depthFactor, c.depthFactor) << c.name;
    // In Direct3D mode this is 320 * 0.25 = 80. Multiplied by a depth of nearZ / z it gives 320 /
    // z again, so both modes reach the same screen position.
    EXPECT_EQ(p.perspScaleX, 320 * c.depthFactor) << c.name;
    EXPECT_EQ(p.perspScaleY, 50 * c.depthFactor) << c.name;
    QProjScale s = qProjGetScale();
    EXPECT_EQ(s.x, 320) << c.name;
    EXPECT_EQ(s.y, 50) << c.name;
  }
  qProjSetCameraRange(3, 7);
  EXPECT_EQ(qProjection.rangeA, 3);
  EXPECT_EQ(qProjection.rangeB, 7);
}

TEST_F(Projection, SoftwareProjectionAndItsInverse) {
  software();
  qProjSetViewport(0, 0, 320, 240, 1, 1, 1, 1000);
  const QVec3 cam[2] = {{0, 0, 10}, {10, -10, 10}};
  // The second point has x / z = 1 and y / z = -1, so it lands at 320 + 320 = 640 and 240 - 240 =
  // 0. The third value is 1 / z = 0.1.
  const QVec3 screen[2] = {{320, 240, 0.1f}, {640, 0, 0.1f}};
  QVec3 out[2];
  qProjProjectPoints(cam, out, 2);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(vecNear(out[i], screen[i], 1e-5f)) << i;
  qProjScreenToCamera(screen, out, 2);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(vecNear(out[i], cam[i], 1e-5f)) << i;
}

TEST_F(Projection, Direct3DDepthIsNearOverZ) {
  direct3D();
  qProjSetViewport(0, 0, 320, 240, 1, 1, 2, 1000);
  const QVec3 cam{10, -10, 10};
  QVec3 persp, plain, back;
  qProjProjectPointsPersp(&cam, &persp, 1);
  // The depth is nearZ / z = 2 / 10 = 0.2, while x and y are the same as in software mode.
  EXPECT_TRUE(vecNear(persp, {640, 0, 0.2f}, 1e-5f));
  qProjProjectPoints(&cam, &plain, 1);
  // Only x and y are compared between the two forms.
  EXPECT_NEAR(plain.x, persp.x, 1e-4f);
  EXPECT_NEAR(plain.y, persp.y, 1e-4f);
  qProjScreenToCameraPersp(&persp, &back, 1);
  EXPECT_TRUE(vecNear(back, cam, 1e-5f));
}

TEST_F(Projection, RoundTripsOffCentre) {
  struct Case {
    // Offsets, half sizes and factors differ between the axes, so a mix-up of x and y or a dropped
    // offset shows.
    int mode;
    float ox, oy, hw, hh, fx, fy, nearZ;
  } cases[] = {{0, 40, 30, 200, 150, 1.7f, 2.2f, 1}, {1, 40, 30, 200, 150, 1.7f, 2.2f, 3}};
  const QVec3 pts[4] = {{0, 0, 5}, {-3, 2, 7.5f}, {12, -40, 300}, {0.25f, 0.5f, 3}};
  for (const Case& c : cases) {
    qVidRenderMode = c.mode;
    qProjSetViewport(c.ox, c.oy, c.hw, c.hh, c.fx, c.fy, c.nearZ, 1000);
    QVec3 screen[4], back[4], screenP[4], backP[4];
    qProjProjectPoints(pts, screen, 4);
    qProjScreenToCamera(screen, back, 4);
    qProjProjectPointsPersp(pts, screenP, 4);
    qProjScreenToCameraPersp(screenP, backP, 4);
    for (int i = 0; i < 4; ++i) {
      // z is recovered from its reciprocal, so the error grows with distance: at z = 300 this
      // allows about 0.003.
      float tol = 1e-5f * std::fabs(pts[i].z) + 1e-5f;
      EXPECT_TRUE(vecNear(back[i], pts[i], tol)) << i;
      EXPECT_TRUE(vecNear(backP[i], pts[i], tol)) << i;
      // A point on the frustum's edge x = z / factor lands on the viewport's edge.
      QVec3 edge{pts[i].z / c.fx, -pts[i].z / c.fy, pts[i].z}, s;
      // x = z / fx projects to centre + halfWidth, which is ox + 2 * hw = 440, and y = -z / fy
      // projects to the top edge oy = 30.
      qProjProjectPoints(&edge, &s, 1);
      EXPECT_NEAR(s.x, c.ox + 2 * c.hw, 1e-3f);
      EXPECT_NEAR(s.y, c.oy, 1e-3f);
    }
  }
}

TEST_F(Projection, ProjectionMayWriteOverItsSource) {
  software();
  qProjSetViewport(0, 0, 320, 240, 1, 1, 1, 1000);
  QVec3 p[2] = {{10, -10, 10}, {0, 0, 10}};
  // Source and destination are the same array, so a point's x, y and z must be read before its
  // result is stored.
  qProjProjectPoints(p, p, 2);
  EXPECT_TRUE(vecNear(p[0], {640, 0, 0.1f}, 1e-5f));
  EXPECT_TRUE(vecNear(p[1], {320, 240, 0.1f}, 1e-5f));
}

TEST_F(Projection, NoPointsDoNothing) {
  software();
  qProjSetViewport(0, 0, 320, 240, 1, 1, 1, 1000);
  QVec3 src{1, 2, 3}, dst{9, 9, 9};
  qProjProjectPoints(&src, &dst, 0);
  // A negative count must behave like zero.
  qProjProjectPointsPersp(&src, &dst, -1);
  qProjScreenToCamera(&src, &dst, 0);
  qProjScreenToCamera(&src, &dst, -5);
  qProjScreenToCameraPersp(&src, &dst, 0);
  qProjUnprojectPoints(&src, &dst, 0);
  qProjScalePoints(&dst, 0);
  qProjScalePointsInv(&dst, 0);
  // Each call above was given dst to write to, so the 9s prove that none of them did.
  EXPECT_TRUE(vecNear(dst, {9, 9, 9}, 0));
}

TEST_F(Projection, ScaledSpaceHasTheFrustumSidesAtZ) {
  software();
  qProjSetViewport(0, 0, 320, 240, 1.5f, 2.0f, 1, 1000);
  // Both points lie on frustum edges: x is z / 1.5 or its negative, and y is z / 2 or its
  // negative.
  QVec3 corners[2] = {{8 / 1.5f, -4, 8}, {-2 / 1.5f, 1, 2}};
  const QVec3 orig[2] = {corners[0], corners[1]};
  qProjScalePoints(corners, 2);
  // Scaling multiplies x by 1.5 and y by 2 and keeps z, so (8 / 1.5, -4, 8) becomes (8, -8, 8). In
  // this space a side test is a plain comparison of x or y with z.
  EXPECT_TRUE(vecNear(corners[0], {8, -8, 8}, 1e-5f));
  EXPECT_TRUE(vecNear(corners[1], {-2, 2, 2}, 1e-5f));
  qProjScalePointsInv(corners, 2);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(vecNear(corners[i], orig[i], 1e-5f));
}

TEST_F(Projection, UnprojectReturnsTheWorldPoint) {
  software();
  qProjSetViewport(16, 8, 320, 240, 1.2f, 1.6f, 1, 1000);
  QMatrix cameraNode;
  qMtxPush(&cameraNode);
  qMtxLoadIdentity();
  QVec3 angles{-0.2f, 0.7f, 0.1f}, pos{5, 3, -20}, one{1, 1, 1};
  qMtxFromEuler(&angles, &pos, &one);
  qMtxPop();
  // Sets both matrices this test depends on: the view that takes the points into camera space and
  // the camera matrix that takes them back.
  qMtxSetCamera(&cameraNode);

  const QVec3 world[3] = {{0, 0, -40}, {10, 5, -60}, {-4, 2, -33}};
  for (const QVec3& w : world) {
    QVec3 cam = apply(*qMtxGetViewMatrix(), w);
    // The round trip is meant for points in front of the camera. It stands at z = -20 and looks
    // roughly down -z, so the points have z from -33 to -60.
    ASSERT_GT(cam.z, 0) << "test point behind the camera";
    QVec3 screen, back;
    qProjProjectPoints(&cam, &screen, 1);
    qProjUnprojectPoints(&screen, &back, 1);
    // Looser than the camera-space checks, because the error of the reciprocal depth is followed
    // by a rotation and a translation.
    EXPECT_TRUE(vecNear(back, w, 1e-3f));
  }
  EXPECT_EQ(qMtxGetTop(), nullptr);  // the matrix stack is as it was
}

TEST(ExpNeg, TableSteps) {
  // One table step is 1 / 51, so x = 1 falls on entry 51 and x = 5 on entry 255, the last one.
  // 5.01 is beyond it and gives 0.
  const float step = 0.019607844f;
  struct Case {
    float x, want, tol;
  } cases[] = {
      {0.0f, 1.0f, 0},
      {-0.5f, 1.0f, 0},
      {0.019f, 1.0f, 0},                             // still entry 0
      {1.0f, std::exp(-51 * step), 1e-6f},           // 0.3679
      {5.0f, std::exp(-255 * step), 1e-6f},          // entry 255
      {5.01f, 0.0f, 0},
      {1e30f, 0.0f, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0},
      {std::numeric_limits<float>::infinity(), 0.0f, 0},
  };
  // Zero and negative input give 1, while NaN, infinity and huge values give 0, so none of them
  // may turn into a table index.
  for (const Case& c : cases) EXPECT_NEAR(qMathExpNeg(c.x), c.want, c.tol) << c.x;
  EXPECT_NEAR(qMathExpNeg(1.0f), 0.3679f, 1e-4f);
  EXPECT_NEAR(qMathExpNeg(5.0f), 0.0067f, 1e-4f);
  // A step function: constant across each interval, at the interval's lower end.
  EXPECT_EQ(qMathExpNeg(10 * step + step * 0.1f), qMathExpNeg(10 * step + step * 0.9f));
  // Halfway between entries 10 and 11 the result is entry 10, exp(-10 / 51) or about 0.822, with
  // no interpolation or rounding up.
  EXPECT_NEAR(qMathExpNeg(10.5f * step), std::exp(-10 * step), 1e-6f);
}

TEST(Gradient2D, PlaneThroughThreePoints) {
  struct Case {
    float x1, y1, x0, y0, x2, y2, h1, h0, h2, gx, gy;
  } cases[] = {
      {1, 0, 0, 0, 0, 1, 2, 0, 3, 2, 3},
      {1, 1, 0, 0, 2, 2, 5, 1, 7, 0, 0},  // collinear
      // h = 4x - y + 1 at three scattered points.
      {3, 1, -1, 2, 0, -2, 12, -5, 3, 4, -1},
  };
  for (const Case& c : cases) {
    // Start values that match no expected result, so an output left unwritten fails.
    float gx = 99, gy = 99;
    qMathGradient2D(c.x1, c.y1, c.x0, c.y0, c.x2, c.y2, c.h1, c.h0, c.h2, &gx, &gy);
    EXPECT_NEAR(gx, c.gx, 1e-5f);
    EXPECT_NEAR(gy, c.gy, 1e-5f);
  }
}

// Checks the gradients against the values found by casting rays through the
// screen into the triangle's plane.
void checkAgainstRays(const QVec3* tri, const float* uv) {
  float dInvZ[2], invZ, dUZ[2], uZ, dVZ[2], vZ;
  // Returns 1/z, u/z and v/z at the screen centre together with their change per pixel in x and y.
  // These three are linear across the screen, whereas u and v themselves are not.
  qMathTrianglePlaneGradients(tri, uv, dInvZ, &invZ, dUZ, &uZ, dVZ, &vZ);
  const QProjection& p = qProjection;
  const QVec3 a{tri[0].x - tri[1].x, tri[0].y - tri[1].y, tri[0].z - tri[1].z};
  const QVec3 b{tri[2].x - tri[1].x, tri[2].y - tri[1].y, tri[2].z - tri[1].z};
  // The normal as b cross a. Its sign does not matter, since it appears in both halves of the
  // division for z.
  const QVec3 n{b.y * a.z - b.z * a.y, b.z * a.x - b.x * a.z, b.x * a.y - b.y * a.x};
  const float offsets[][2] = {{0, 0}, {37, -12}, {-100, 80}, {5, 150}};
  for (const auto& o : offsets) {
    // Offsets are pixels from the viewport centre; dividing by the scale undoes the projection at
    // depth 1.
    QVec3 ray{o[0] * p.invScaleX, o[1] * p.invScaleY, 1};
    // A point z * ray lies on the plane when n . (z * ray) equals n . P0, and solving that for z
    // gives the depth of the hit.
    float z = dot(n, tri[0]) / dot(n, ray);
    QVec3 hit{ray.x * z, ray.y * z, z};
    // Barycentric weights of the hit relative to P1 along a and b.
    QVec3 d{hit.x - tri[1].x, hit.y - tri[1].y, hit.z - tri[1].z};
    float aa = dot(a, a), ab = dot(a, b), bb = dot(b, b), da = dot(d, a), db = dot(d, b);
    // Determinant of the two equations for d = wa * a + wb * b. It is zero for a triangle without
    // area, so this helper needs a real one.
    float den = aa * bb - ab * ab;
    float wa = (da * bb - db * ab) / den, wb = (db * aa - da * ab) / den;
    // uv holds one pair for each corner, so P1's pair is uv[2] and uv[3], and the weights add the
    // differences towards P0 and P2.
    float u = uv[2] + wa * (uv[0] - uv[2]) + wb * (uv[4] - uv[2]);
    float v = uv[3] + wa * (uv[1] - uv[3]) + wb * (uv[5] - uv[3]);
    float want1z = 1 / z;
    // Relative tolerance with a small absolute floor, so values near zero do not demand more
    // precision than a float has.
    EXPECT_NEAR(invZ + dInvZ[0] * o[0] + dInvZ[1] * o[1], want1z, 1e-5f * std::fabs(want1z) + 1e-7f);
    EXPECT_NEAR(uZ + dUZ[0] * o[0] + dUZ[1] * o[1], u / z, 1e-4f * std::fabs(u / z) + 1e-6f);
    EXPECT_NEAR(vZ + dVZ[0] * o[0] + dVZ[1] * o[1], v / z, 1e-4f * std::fabs(v / z) + 1e-6f);
  }
}

TEST_F(Projection, TriangleGradientsMatchCastRays) {
  software();
  qProjSetViewport(0, 0, 320, 240, 1, 1.333f, 1, 1000);
  // The first triangle faces the camera at constant depth; the other two slope, so their 1/z
  // really changes across the screen.
  const QVec3 tris[][3] = {
      {{-5, -5, 10}, {5, -5, 10}, {0, 5, 10}},
      {{-5, -5, 8}, {5, -4, 12}, {0, 6, 20}},
      {{1, 2, 3}, {-4, 0.5f, 9}, {2, -3, 15}},
  };
  const float uv[6] = {0, 0, 1, 0, 0.5f, 1};
  for (const auto& tri : tris) checkAgainstRays(tri, uv);
}

TEST_F(Projection, TriangleGradientsEdgeCases) {
  software();
  qProjSetViewport(0, 0, 320, 240, 1, 1, 1, 1000);
  const float uv[6] = {0, 0, 1, 0, 0, 1};
  float dInvZ[2], invZ, dUZ[2], uZ, dVZ[2], vZ;

  const QVec3 facing[3] = {{-5, -5, 10}, {5, -5, 10}, {0, 5, 10}};
  qMathTrianglePlaneGradients(facing, uv, dInvZ, &invZ, dUZ, &uZ, dVZ, &vZ);
  // At constant z = 10 the reciprocal depth is 0.1 everywhere, and its gradients must be exactly 0
  // rather than rounding residue.
  EXPECT_EQ(dInvZ[0], 0);
  EXPECT_EQ(dInvZ[1], 0);
  EXPECT_NEAR(invZ, 0.1f, 1e-7f);

  const QVec3 edgeOn[3] = {{1, 0, 5}, {-1, 0, 5}, {0, 0, 10}};  // the plane y = 0 holds the eye
  qMathTrianglePlaneGradients(edgeOn, uv, dInvZ, &invZ, dUZ, &uZ, dVZ, &vZ);
  EXPECT_EQ(dInvZ[0], 0);
  EXPECT_EQ(dInvZ[1], 0);
  // A plane through the eye is seen as a line and has no usable depth per pixel. The function then
  // returns the fixed value 1000 with flat gradients instead of dividing by zero.
  EXPECT_EQ(invZ, 1000);

  // The edges from P1 are (-1, -1, -1) and (1, 1, 1), which are parallel, so the normal is zero.
  // The u and v outputs must then be 0 as well.
  const QVec3 line[3] = {{0, 0, 5}, {1, 1, 6}, {2, 2, 7}};
  qMathTrianglePlaneGradients(line, uv, dInvZ, &invZ, dUZ, &uZ, dVZ, &vZ);
  EXPECT_EQ(invZ, 1000);
  const float zeros[6] = {0, 0, 0, 0, 0, 0};
  const float got[6] = {dUZ[0], dUZ[1], uZ, dVZ[0], dVZ[1], vZ};
  EXPECT_TRUE(floatsNear(got, zeros, 6, 0));
}

}  // namespace
