// Frustum planes, the sphere-test ring, the span-buffer occlusion test and the
// fog factors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gcls.h"
#include "gmod.h"
#include "gmod_clip.h"
#include "gmod_cull.h"
#include "qmath.h"
#include "qrndr.h"
#include "qvid.h"

namespace {

constexpr float kQuarterTurn = 0.78539816f;  // 45 degrees: side planes at x = +-z, y = +-z

QMatrix translation(float x, float y, float z) {
  QMatrix m{};
  m.m[0] = m.m[4] = m.m[8] = 1;
  m.m[9] = x;
  m.m[10] = y;
  m.m[11] = z;
  return m;
}

// A camera node matrix turned about y by a quarter circle: it looks along -x
// and its right (local x) is world -z.
QMatrix facingMinusX(float x, float y, float z) {
  QMatrix m{};
  m.m[2] = -1;  // local x -> world -z
  m.m[4] = 1;
  m.m[6] = 1;  // local z -> world +x
  m.m[9] = x;
  m.m[10] = y;
  m.m[11] = z;
  return m;
}

// Saves and restores the process-wide state the helpers read.
class ModuleState : public ::testing::Test {
 protected:
  void SetUp() override {
    savedView_ = gModView;
    savedFog_ = gModFog;
    savedProj_ = qProjection;
    savedRing_ = gModCullSphere;
    savedPoly_ = gModSoftPolygon;
    savedMode_ = qVidRenderMode;
    qVidRenderMode = 0;
    gModCullSphere = gModSphereTestNear;
  }
  void TearDown() override {
    gModView = savedView_;
    gModFog = savedFog_;
    qProjection = savedProj_;
    gModCullSphere = savedRing_;
    gModSoftPolygon = savedPoly_;
    qVidRenderMode = savedMode_;
    const QMatrix id = translation(0, 0, 0);
    qMtxSetCamera(&id);
  }

  // A camera with the given node matrix, half angles and clip distances,
  // updated as the camera node's update does it and made current.
  void placeCamera(const QMatrix& world, float halfX, float halfY, float nearZ, float farZ) {
    cam = gwCameraData{};
    cam.worldMatrix = world;
    cam.worldPosition = QVec3{world.m[9], world.m[10], world.m[11]};
    cam.forward = QVec3{-world.m[6], -world.m[7], -world.m[8]};
    cam.halfAngles[0] = halfX;
    cam.halfAngles[1] = halfY;
    cam.nearDist = nearZ;
    cam.farDist = farZ;
    gModSetupFrustum(&cam);
    gModTransformFrustum(&cam);
    const QVec3& p = cam.worldPosition;
    const QVec3& f = cam.forward;
    cam.nearPoint = QVec3{p.x + f.x * nearZ, p.y + f.y * nearZ, p.z + f.z * nearZ};
    cam.farPoint = QVec3{p.x + f.x * farZ, p.y + f.y * farZ, p.z + f.z * farZ};
    gModView.camera = &cam;
    gModView.nearDist = nearZ;
    gModView.farDist = farZ;
    qMtxSetCamera(&cam.worldMatrix);
  }

  gwCameraData cam{};

 private:
  QModViewState savedView_{};
  QModFogState savedFog_{};
  QProjection savedProj_{};
  QModCullSphereFn savedRing_ = nullptr;
  QClipPolygon savedPoly_{};
  int savedMode_ = 0;
};

void expectVec(const QVec3& got, float x, float y, float z) {
  EXPECT_NEAR(got.x, x, 1e-6f);
  EXPECT_NEAR(got.y, y, 1e-6f);
  EXPECT_NEAR(got.z, z, 1e-6f);
}

// ---- frustum planes ---------------------------------------------------------------------

using FrustumPlanes = ModuleState;

TEST_F(FrustumPlanes, LocalNormalsPointInwardFromTheHalfAngles) {
  const QMatrix* before = qMtxGetTop();
  placeCamera(translation(0, 0, 0), 0.5f, 0.3f, 1, 100);
  const QVec3* n = cam.planeNormals;
  expectVec(n[kQModPlaneLeft], std::cos(0.5f), 0, -std::sin(0.5f));
  expectVec(n[kQModPlaneRight], -std::cos(0.5f), 0, -std::sin(0.5f));
  expectVec(n[kQModPlaneTop], 0, -std::cos(0.3f), -std::sin(0.3f));
  expectVec(n[kQModPlaneBottom], 0, std::cos(0.3f), -std::sin(0.3f));
  expectVec(n[kQModPlaneNear], 0, 0, -1);
  expectVec(n[kQModPlaneFar], 0, 0, 1);
  EXPECT_EQ(qMtxGetTop(), before) << "the matrix stack is left as it was";
}

TEST_F(FrustumPlanes, WorldNormalsFollowTheCameraTurn) {
  placeCamera(facingMinusX(100, 5, 50), 0.5f, 0.3f, 1, 100);
  const QVec3* w = cam.worldPlaneNormals;
  // Local (x, y, z) lands on world (z, y, -x).
  expectVec(w[kQModPlaneLeft], -std::sin(0.5f), 0, -std::cos(0.5f));
  expectVec(w[kQModPlaneTop], -std::sin(0.3f), -std::cos(0.3f), 0);
  expectVec(w[kQModPlaneNear], -1, 0, 0);
  expectVec(w[kQModPlaneFar], 1, 0, 0);
}

// ---- the sphere test --------------------------------------------------------------------

using SphereCull = ModuleState;

struct CullCase {
  const char* what;
  QVec3 centre;
  float radius;
  uint32_t test;  // planes asked for
  uint32_t result;
  uint32_t flags;  // meaningful when the result is 0
};

// Camera at the origin looking along -z, 90 degrees both ways, near 1, far 100.
TEST_F(SphereCull, ResultsAtThePlanes) {
  placeCamera(translation(0, 0, 0), kQuarterTurn, kQuarterTurn, 1, 100);
  const CullCase cases[] = {
      {"inside every plane", {0, 0, -10}, 1, 0x3F, 0, 0},
      {"touching the near plane from outside (d = -r)", {0, 0, 0}, 1, 0x3F, kQModClipNear, 0},
      {"touching the near plane from inside (d = r)", {0, 0, -2}, 1, 0x3F, 0, 0},
      {"straddling the near plane", {0, 0, -1.5f}, 1, 0x3F, 0, kQModClipNear},
      {"straddling the left and near planes", {-1.5f, 0, -1.5f}, 1, 0x3F, 0, kQModClipLeft | kQModClipNear},
      {"straddling bottom and right", {10, -10, -10}, 1, 0x3F, 0, kQModClipRight | kQModClipBottom},
      {"touching the far plane from outside", {0, 0, -101}, 1, 0x3F, kQModClipFar, 0},
      {"straddling the far plane", {0, 0, -100}, 1, 0x3F, 0, kQModClipFar},
      {"off to the right", {10, 0, -5}, 1, 0x3F, kQModClipRight, 0},
      {"above the top", {0, 10, -5}, 1, 0x3F, kQModClipTop, 0},
      {"nothing asked", {0, 0, 50}, 1, 0, 0, 0},
      {"behind, but only the left plane asked", {5, 0, 1}, 1, kQModClipLeft, 0, 0},
      {"straddles the near plane, which is not asked", {0, 0, -1.5f}, 1, kQModClipFar | kQModClipLeft, 0, 0},
  };
  for (const CullCase& c : cases) {
    gModCullSphere = gModSphereTestNear;
    uint32_t flags = c.test;
    const uint32_t got = gModCullSphere(&c.centre, c.radius, &flags);
    EXPECT_EQ(got, c.result) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(flags, c.flags) << c.what;
    }
  }
}

TEST_F(SphereCull, TurnedCameraCullsInWorldSpace) {
  placeCamera(facingMinusX(100, 5, 50), kQuarterTurn, kQuarterTurn, 1, 100);
  const QVec3 ahead{90, 5, 50}, behind{110, 5, 50}, right{90, 5, 20}, left{90, 5, 80};
  uint32_t flags = 0x3F;
  EXPECT_EQ(gModCullSphere(&ahead, 1, &flags), 0u);
  EXPECT_EQ(flags, 0u);
  flags = 0x3F;
  EXPECT_EQ(gModCullSphere(&behind, 1, &flags), kQModClipNear);
  flags = 0x3F;
  EXPECT_EQ(gModCullSphere(&right, 1, &flags), kQModClipRight);
  flags = 0x3F;
  EXPECT_EQ(gModCullSphere(&left, 1, &flags), kQModClipLeft);
}

// A sphere behind the camera is outside all four side planes and the near
// plane at once, so each member reports the first plane of its own order.
TEST_F(SphereCull, EachRingMemberTestsInItsOwnOrder) {
  placeCamera(translation(0, 0, 0), kQuarterTurn, kQuarterTurn, 1, 100);
  struct Member {
    QModCullSphereFn fn;
    uint32_t order[5];
  };
  const Member members[] = {
      {gModSphereTestNear, {0x10, 0x01, 0x04, 0x08, 0x02}},
      {gModSphereTestLeft, {0x01, 0x04, 0x08, 0x02, 0x10}},
      {gModSphereTestRight, {0x02, 0x04, 0x08, 0x01, 0x10}},
      {gModSphereTestTop, {0x04, 0x02, 0x01, 0x08, 0x10}},
      {gModSphereTestBottom, {0x08, 0x02, 0x01, 0x04, 0x10}},
  };
  const QVec3 behind{0, 0, 10};
  for (const Member& m : members) {
    uint32_t asked = 0x3F;
    for (uint32_t expected : m.order) {
      uint32_t flags = asked;
      EXPECT_EQ(m.fn(&behind, 1, &flags), expected) << "asked " << asked;
      asked &= ~expected;
    }
    uint32_t flags = asked;
    EXPECT_EQ(m.fn(&behind, 1, &flags), 0u) << "only the far plane is left, and the sphere is inside it";
  }
}

TEST_F(SphereCull, TheRejectingSidePlaneIsTestedFirstNextTime) {
  placeCamera(translation(0, 0, 0), kQuarterTurn, kQuarterTurn, 1, 100);
  // Behind the camera and off to the right: outside both near and right.
  const QVec3 behindRight{10, 0, 5};
  const QVec3 right{10, 0, -5}, tooFar{0, 0, -200};
  // Between the eye and the near plane: outside the near plane only.
  const QVec3 tooNear{0, 0, -0.2f};

  uint32_t flags = 0x3F;
  EXPECT_EQ(gModCullSphere(&behindRight, 1, &flags), kQModClipNear);
  flags = 0x3F;
  EXPECT_EQ(gModCullSphere(&right, 1, &flags), kQModClipRight);
  EXPECT_EQ(gModCullSphere, gModSphereTestRight);
  flags = 0x3F;
  EXPECT_EQ(gModCullSphere(&behindRight, 1, &flags), kQModClipRight) << "the right plane now comes first";

  flags = 0x3F;
  EXPECT_EQ(gModCullSphere(&tooFar, 1, &flags), kQModClipFar);
  EXPECT_EQ(gModCullSphere, gModSphereTestRight) << "the far plane never changes the member";

  flags = 0x3F;
  EXPECT_EQ(gModCullSphere(&tooNear, 0.1f, &flags), kQModClipNear);
  EXPECT_EQ(gModCullSphere, gModSphereTestNear);

  // A sphere that is not rejected leaves the member alone.
  const QVec3 ahead{0, 0, -10};
  gModCullSphere = gModSphereTestTop;
  flags = 0x3F;
  EXPECT_EQ(gModCullSphere(&ahead, 1, &flags), 0u);
  EXPECT_EQ(gModCullSphere, gModSphereTestTop);
}

// ---- occlusion against the span buffer ---------------------------------------------------

// A 64 x 48 software viewport with a 90-degree camera at the origin looking
// along -z, and the span buffer open over its rows.
class SphereOcclusion : public ModuleState {
 protected:
  static constexpr int kLines = 48;
  void SetUp() override {
    ModuleState::SetUp();
    qRndrInit();
    ASSERT_EQ(qRndrHseOpen(kLines), 0);
    placeCamera(translation(0, 0, 0), kQuarterTurn, kQuarterTurn, 1, 1000);
    qProjSetViewport(0, 0, 32, 24, 1, 1, 1, 1000);
    gModView.viewLeft = -0.499f;
    gModView.viewTop = -0.499f;
    gModView.viewRight = 65.499f;
    gModView.viewBottom = 49.499f;
  }
  void TearDown() override {
    qRndrHseClose();
    qRndrShutdown();
    ModuleState::TearDown();
  }

  // Covers whole rows of the buffer with an opaque span at inverse depth z.
  static void cover(int line, float z) {
    QHseSpan* s = qRndrHseNext;
    s->next = nullptr;
    s->x0 = 0;
    s->x1 = 63;
    s->z0 = s->z1 = z;
    s->dz = 0;
    std::vector<QHseSpan*> pieces(kQHseMaxPieces);
    int32_t count = 0;
    qRndrHseInsertOpaque(pieces.data(), line, &count);
  }
  static void coverAllBut(int skipped, float z) {
    for (int line = 0; line < kLines; ++line) {
      if (line != skipped) cover(line, z);
    }
  }
};

TEST_F(SphereOcclusion, EmptyBufferShowsTheSphere) {
  const QVec3 c{0, 0, -10};
  EXPECT_EQ(gModIsSphereVisible(&c, 3), 1);
}

TEST_F(SphereOcclusion, NearerSpansHideItAndFartherOnesDoNot) {
  const QVec3 c{0, 0, -10};
  coverAllBut(-1, 0.001f);
  EXPECT_EQ(gModIsSphereVisible(&c, 3), 1) << "spans behind the sphere hide nothing";
  qRndrHseReset();
  coverAllBut(-1, 1.0f);
  EXPECT_EQ(gModIsSphereVisible(&c, 3), 0);
}

// Radius 3 at depth 10 covers rows 11..37 (projected radius 13 around row 24):
// rows 11, 37, 24 and then 8 apart from the middle (16, 32) are sampled.
TEST_F(SphereOcclusion, SamplesRowsEightApartFromTheMiddle) {
  const QVec3 c{0, 0, -10};
  struct Row {
    int uncovered;
    int visible;
  };
  const Row rows[] = {{11, 1}, {37, 1}, {24, 1}, {16, 1}, {32, 1}, {17, 0}, {31, 0}, {10, 0}, {38, 0}};
  for (const Row& r : rows) {
    qRndrHseReset();
    coverAllBut(r.uncovered, 1.0f);
    EXPECT_EQ(gModIsSphereVisible(&c, 3), r.visible) << "row " << r.uncovered << " left open";
  }
}

TEST_F(SphereOcclusion, NearTheEyeOrBelowAPixel) {
  coverAllBut(-1, 100.0f);
  const QVec3 atEye{0, 0, -1.00005f};
  EXPECT_EQ(gModIsSphereVisible(&atEye, 1), 1) << "reaches within 0.0001 of the depth origin";
  qRndrHseReset();
  const QVec3 far{0, 0, -500};
  EXPECT_EQ(gModIsSphereVisible(&far, 1), 0) << "a projected radius below one pixel, even over an empty buffer";
}

TEST_F(SphereOcclusion, OutsideTheViewportIsHidden) {
  const QVec3 right{200, 0, -10}, below{0, -200, -10};
  EXPECT_EQ(gModIsSphereVisible(&right, 3), 0);
  EXPECT_EQ(gModIsSphereVisible(&below, 3), 0);
}

// ---- fog ----------------------------------------------------------------------------------

// The default fog record (near 500, far 700, heights 200 to 300), camera
// looking along -z from height `height`: a camera-space point (x, y, z) then
// has world height height - y.
class Fog : public ModuleState {
 protected:
  void SetUp() override {
    ModuleState::SetUp();
    gModFog = QModFogState{};
    gModFog.state = 1;
    gModFog.color[0] = 1.0f;
    gModFog.color[2] = 1.0f;
    gModFog.nearDist = 500;
    gModFog.nearSq = 500 * 500;
    gModFog.farDist = 700;
    gModFog.farSq = 700 * 700;
    gModFog.invRange = 0.005f;
    gModFog.altHigh = 300;
    gModFog.altLow = 200;
    gModFog.invHeight = 0.01f;
    cameraAt(0);
  }
  static void cameraAt(float height) {
    const QMatrix m = translation(0, height, 0);
    qMtxSetCamera(&m);
  }
};

TEST_F(Fog, SphereFactorByDistanceAndHeight) {
  const QVec3 p{0, 0, -600};  // h = fast root of 600^2 = 607.5625
  struct HeightCase {
    float height, factor;
  };
  const HeightCase cases[] = {{100, 0.5378125f}, {250, 0.26890625f}, {300, 0}, {400, 0}};
  for (const HeightCase& c : cases) {
    cameraAt(c.height);
    EXPECT_NEAR(gModFogFactor(&p, 0), c.factor, 1e-6f) << "world height " << c.height;
  }
}

TEST_F(Fog, SphereAtTheEdgesOfTheBands) {
  cameraAt(100);
  gModFog.nearDist = 512;  // the fast root is exact at 512
  const QVec3 atNear{0, 0, -512};
  EXPECT_EQ(gModFogFactor(&atNear, 0), 0.0f) << "h + radius exactly at near";
  gModFog.nearDist = 500;
  const QVec3 beyond{0, 0, -1024};
  EXPECT_EQ(gModFogFactor(&beyond, 10), 1.0f) << "wholly beyond far and below the low altitude";
  // The sphere's far side and lowest point count: a sphere reaching below
  // the band and past far is fogged fully although its centre is not.
  cameraAt(250);
  const QVec3 mid{0, 0, -650};
  EXPECT_NEAR(gModFogFactor(&mid, 60), 1.0f, 1e-6f);
  cameraAt(400);
  EXPECT_EQ(gModFogFactor(&mid, 60), 0.0f) << "its lowest point is above the band";
}

// gModFogPoints works on the software drawing's current polygon.
class FogPoints : public Fog {
 protected:
  void SetUp() override {
    Fog::SetUp();
    std::memset(attrs, 0, sizeof attrs);
    gModSoftPolygon = QClipPolygon{};
    gModSoftPolygon.positions = pos;
    gModSoftPolygon.attributes = attrs;
  }
  QVec3 pos[kQClipMaxVertices]{};
  QClipAttr attrs[kQClipMaxVertices];
};

TEST_F(FogPoints, AllNearerThanNearTouchesNothing) {
  pos[0] = {0, 0, -10};
  pos[1] = {10, 0, -10};
  pos[2] = {0, 5, -499};
  for (QClipAttr& a : attrs) a.word[kQClipWordLevel] = 77;
  int32_t varies = 5;
  EXPECT_EQ(gModFogPoints(3, &varies), 0);
  EXPECT_EQ(varies, 5);
  EXPECT_EQ(attrs[2].word[kQClipWordLevel], 77);
}

// Beyond far the distance factor is 1, so the height alone sets the factor:
// (300 - height) / 100.
TEST_F(FogPoints, VariesOnlyBeyondOneLevelStep) {
  cameraAt(250);
  struct Case {
    float secondY;  // camera-space y of the second vertex
    int varies;
  };
  // 0.5 against 0.502, then 0.5 against 0.51.
  const Case cases[] = {{0.2f, 0}, {1.0f, 1}};
  for (const Case& c : cases) {
    pos[0] = {0, 0, -800};
    pos[1] = {0, c.secondY, -800};
    pos[2] = {0, 0, -900};
    int32_t varies = 0;
    ASSERT_NE(gModFogPoints(3, &varies), 0);
    EXPECT_EQ(varies, c.varies) << "second vertex at camera y " << c.secondY;
    EXPECT_NEAR(attrs[0].word[kQClipWordLevel], 0.5f * 255, 1e-3f);
  }
}

TEST_F(FogPoints, WritesLevelsOfFoggedVerticesOnly) {
  cameraAt(100);
  pos[0] = {0, 0, -10};  // nearer than near: keeps its level
  pos[1] = {0, 0, -800};  // beyond far: 1
  pos[2] = {0, 0, -600};  // 0.5378125
  attrs[0].word[kQClipWordLevel] = 42;
  int32_t varies = 0;
  EXPECT_NE(gModFogPoints(3, &varies), 0);
  EXPECT_EQ(varies, 1);
  EXPECT_EQ(attrs[0].word[kQClipWordLevel], 42);
  EXPECT_FLOAT_EQ(attrs[1].word[kQClipWordLevel], 255);
  EXPECT_NEAR(attrs[2].word[kQClipWordLevel], 0.5378125f * 255, 1e-3f);
}

TEST_F(FogPoints, NothingFoggedClearsTheVariesWord) {
  cameraAt(400);  // above the band: every factor 0
  pos[0] = {0, 0, -10};
  pos[1] = {0, 0, -800};
  pos[2] = {0, 0, -600};
  attrs[1].word[kQClipWordLevel] = 9;
  int32_t varies = 1;
  EXPECT_EQ(gModFogPoints(3, &varies), 0);
  EXPECT_EQ(varies, 0);
  EXPECT_EQ(attrs[1].word[kQClipWordLevel], 9);
}

TEST_F(FogPoints, CountBeyondThePolygonArraysIsRefused) {
  for (QVec3& p : pos) p = {0, 0, -800};
  int32_t varies = 0;
  EXPECT_EQ(gModFogPoints(kQClipMaxVertices + 1, &varies), 0);
  EXPECT_EQ(varies, 0);
}

// gModFogVertices works on the model's transformed vertices and hands the
// fog colour to the device when any vertex is fogged.
class FogVertices : public Fog {
 protected:
  void SetUp() override {
    Fog::SetUp();
    savedHook_ = qVidHookTable.applyFogColour;
    std::memcpy(savedSetup_, qVidFogColorSetup, sizeof savedSetup_);
    std::memcpy(savedInForce_, qVidFogColorInForce, sizeof savedInForce_);
    qVidHookTable.applyFogColour = [] { ++applied; };
    applied = 0;
    for (float& c : qVidFogColorInForce) c = 0;
  }
  void TearDown() override {
    qVidHookTable.applyFogColour = savedHook_;
    std::memcpy(qVidFogColorSetup, savedSetup_, sizeof savedSetup_);
    std::memcpy(qVidFogColorInForce, savedInForce_, sizeof savedInForce_);
    Fog::TearDown();
  }
  static inline int applied = 0;

 private:
  void (*savedHook_)() = nullptr;
  float savedSetup_[3]{}, savedInForce_[3]{};
};

TEST_F(FogVertices, FactorPerVertexAndTheDeviceColour) {
  cameraAt(250);
  gModXformVertices[0] = {0, 0, -10};  // nearer than near
  gModXformVertices[1] = {0, 0, -800};  // beyond far, height 250: 0.5
  gModXformVertices[2] = {0, -100, -800};  // height 350: above the band
  gModXformVertices[3] = {0, 60, -800};  // height 190: below the band, 1
  gModXformVertices[4] = {0, 0, -512};  // (512 - 500) / 200 x 0.5 = 0.03
  ASSERT_EQ(gModFogVertices(5), 1);
  EXPECT_EQ(gModVertexFog[0], 0.0f);
  EXPECT_NEAR(gModVertexFog[1], 0.5f, 1e-6f);
  EXPECT_EQ(gModVertexFog[2], 0.0f);
  EXPECT_EQ(gModVertexFog[3], 1.0f);
  EXPECT_NEAR(gModVertexFog[4], 0.03f, 1e-6f);
  EXPECT_FLOAT_EQ(qVidFogColorInForce[0], 255);
  EXPECT_FLOAT_EQ(qVidFogColorInForce[1], 0);
  EXPECT_FLOAT_EQ(qVidFogColorInForce[2], 255);
  EXPECT_EQ(applied, 1);
  ASSERT_EQ(gModFogVertices(5), 1);
  EXPECT_EQ(applied, 1) << "an unchanged colour is not applied again";
}

TEST_F(FogVertices, NothingFoggedLeavesTheDeviceAlone) {
  cameraAt(250);
  gModXformVertices[0] = {0, 0, -10};
  gModXformVertices[1] = {0, 0, -500};  // exactly at near: no fog
  EXPECT_EQ(gModFogVertices(2), 0);
  EXPECT_EQ(applied, 0);
  EXPECT_EQ(gModFogVertices(kQModMaxVertices + 1), 0) << "a count beyond the arrays is refused";
}

}  // namespace
