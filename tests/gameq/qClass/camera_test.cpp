// Camera nodes: the record and its setters, zoom and field of view, zones,
// the update with the sound listener, the convex hull seen from above and
// the view footprint's cells and rings for known poses.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "gmod_cull.h"
#include "qsnd.h"
#include "scene_support.h"

namespace {

using scenetest::SceneTest;

class Camera : public SceneTest {
 protected:
  void TearDown() override {
    gwCameraSetObjectHSETest(1);
    SceneTest::TearDown();
  }
  static gwCameraData* data(gwNode* c) { return static_cast<gwCameraData*>(c->classData); }

  static gwNode* makeWorld(float size, float cell) {
    gwNode* w = gwWorldNew();
    gwWorldSetExtents(w, size, -size);
    EXPECT_EQ(gwWorldSetPartition(w, cell, -cell), 0);
    return w;
  }

  // A camera over world at (x, y, z) turned by (pitch, yaw, roll), with a
  // field of view of 90 by 60 degrees, updated.
  static gwNode* camera(gwNode* world, float x, float y, float z, float pitch, float yaw, float farDist) {
    gwNode* c = gwCameraNew();
    EXPECT_EQ(gwCameraSetWorld(c, world), 0);
    gwCameraSetFOV(c, static_cast<float>(M_PI / 2), static_cast<float>(M_PI / 3));
    gwCameraSetNearFarClip(c, 1, farDist);
    gwCameraSetTranslate(c, x, y, z);
    gwCameraSetRotate(c, pitch, yaw, 0);
    EXPECT_EQ(gwCameraUpdate(c), 0);
    return c;
  }

  using Cell = std::pair<int, int>;
  static std::vector<Cell> ring(int k) {
    std::vector<Cell> out;
    for (int i = 0; i < gwCameraFootprint.ringCount[k]; ++i)
      out.push_back({gwCameraFootprint.rings[k][i].column, gwCameraFootprint.rings[k][i].row});
    return out;
  }
  static int filed() {
    int n = 0;
    for (int k = 0; k < kGwFootprintRings; ++k) n += gwCameraFootprint.ringCount[k];
    return n;
  }
};

bool near(const QVec3& a, const QVec3& b, float tolerance = 1e-3f) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// ---- the record and its setters ------------------------------------------------------------

TEST_F(Camera, NewCameraDefaults) {
  gwNode* c = gwCameraNew();
  ASSERT_EQ(c->classType, kGwClassCamera);
  EXPECT_TRUE(onList(kGwListCameras, c));
  gwCameraData* d = data(c);
  EXPECT_FLOAT_EQ(d->zoom[0], 1);
  EXPECT_FLOAT_EQ(d->zoom[1], 1);
  EXPECT_FLOAT_EQ(d->fov[0], 0);  // no field of view until one is set
  EXPECT_FLOAT_EQ(d->lodFactor, 0);
  EXPECT_NE(d->frustumStale, 0);
  EXPECT_NE(d->projectionStale, 0);
  EXPECT_NE(d->matrixStale, 0);
  EXPECT_EQ(d->fixedZone, 0);
  EXPECT_EQ(d->zone.count, 0);
  EXPECT_EQ(d->zone.ids[0], kQIdAny);
  gwCameraSetLODMultiplier(c, 2);
  EXPECT_FLOAT_EQ(d->lodFactor, 0.25f);
  float m = 0;
  gwCameraGetLODMultiplier(c, &m);
  EXPECT_FLOAT_EQ(m, 2);
}

TEST_F(Camera, SettersRefuseNullNodesAndOtherClassesAndChangeNothing) {
  gwNode* obj = gwObject3DNew();
  gwNode* c = gwCameraNew();
  gwNode* bare = gwCameraNew();
  void* saved = bare->classData;
  bare->classData = nullptr;
  struct Case {
    gwNode* node;
    int expected;
  } cases[] = {{nullptr, kGwNull}, {bare, kGwNull}, {obj, kGwWrongClass}};
  for (const Case& k : cases) {
    EXPECT_EQ(gwCameraSetRotate(k.node, 1, 2, 3), k.expected);
    EXPECT_EQ(gwCameraSetTranslate(k.node, 1, 2, 3), k.expected);
    EXPECT_EQ(gwCameraSetZoom(k.node, 2, 2), k.expected);
    EXPECT_EQ(gwCameraSetFOV(k.node, 1, 1), k.expected);
    EXPECT_EQ(gwCameraSetNearFarClip(k.node, 1, 2), k.expected);
    EXPECT_EQ(gwCameraSetUnlit(k.node, 1), k.expected);
    EXPECT_EQ(gwCameraUpdate(k.node), k.expected);
    EXPECT_EQ(gwCameraGetWindow(k.node), nullptr);
  }
  // The object3d's data was not written through as camera data.
  float x = 1, y = 1, z = 1;
  gwObject3DGetTranslate(obj, &x, &y, &z);
  EXPECT_EQ(x, 0);
  bare->classData = saved;
  // The world must be a world.
  gwNode* w = makeWorld(256, 64);
  EXPECT_EQ(gwCameraSetWorld(c, obj), kGwWrongClass);
  EXPECT_EQ(gwCameraSetWorld(obj, w), kGwWrongClass);
  EXPECT_EQ(gwCameraSetWorld(c, nullptr), kGwNull);
  EXPECT_EQ(gwCameraGetWorld(c), nullptr);
  EXPECT_EQ(gwCameraSetWorld(c, w), 0);
  EXPECT_EQ(gwCameraGetWorld(c), w);
}

TEST_F(Camera, ZoomIsHeldButTheBaseFieldOfViewIsNot) {
  gwNode* c = gwCameraNew();
  gwCameraData* d = data(c);
  gwCameraSetFOV(c, 1.0f, 1.0f);
  d->projectionStale = d->frustumStale = 0;
  gwCameraSetZoom(c, 0.5f, 0.5f);
  EXPECT_FLOAT_EQ(d->fov[0], kGwCameraMaxZoomedFOV);
  EXPECT_FLOAT_EQ(d->fov[1], kGwCameraMaxZoomedFOV);
  EXPECT_FLOAT_EQ(d->halfAngles[0], kGwCameraMaxZoomedFOV / 2);
  EXPECT_FLOAT_EQ(d->projFactors[0], 1 / std::tan(kGwCameraMaxZoomedFOV / 2));
  EXPECT_NE(d->projectionStale, 0);
  EXPECT_NE(d->frustumStale, 0);
  gwCameraSetZoom(c, 2, 4);
  EXPECT_FLOAT_EQ(d->fov[0], 0.5f);
  EXPECT_FLOAT_EQ(d->fov[1], 0.25f);
  gwCameraSetZoom(c, 1, 1);
  gwCameraSetFOV(c, 2, 2);
  EXPECT_FLOAT_EQ(d->fov[0], 2);
  EXPECT_FLOAT_EQ(d->projFactors[1], 1 / std::tan(1.0f));
  float h = 0, v = 0;
  gwCameraGetFOV(c, &h, &v);
  EXPECT_FLOAT_EQ(h, 2);
  gwCameraGetZoom(c, &h, &v);
  EXPECT_FLOAT_EQ(v, 1);
}

TEST_F(Camera, ZoneRecordsThatRestrictNothingChangeNothing) {
  gwNode* c = gwCameraNew();
  struct Case {
    QIdSet zone;
    bool taken;
  } cases[] = {
      {{0, {4, kQIdAny, kQIdAny}}, false},
      {{2, {4, kQIdAny, kQIdAny}}, false},
      {{3, {1, 2, kQIdAny}}, false},
      {{4, {1, 2, 3}}, false},  // more ids than the record holds
      {{1, {7, kQIdAny, kQIdAny}}, true},
      {{3, {1, 2, 3}}, true},
  };
  for (const Case& k : cases) {
    gwCameraData* d = data(c);
    d->fixedZone = 0;
    gModIdSetReset(&d->zone);
    EXPECT_EQ(gwCameraSetZone(c, &k.zone), 0);
    EXPECT_EQ(d->fixedZone != 0, k.taken) << int(k.zone.count);
    EXPECT_EQ(d->zone.count, k.taken ? k.zone.count : 0) << int(k.zone.count);
  }
  QIdSet out{5, {1, 1, 1}};
  gwCameraCurrentZone = QIdSet{1, {9, kQIdAny, kQIdAny}};
  EXPECT_EQ(gwCameraGetCurrentZone(&out), 0);
  EXPECT_EQ(out.ids[0], 9);
  gModIdSetReset(&gwCameraCurrentZone);
}

TEST_F(Camera, TranslationGoesWhereTheLocalMatrixComesFrom) {
  gwNode* c = gwCameraNew();
  gwCameraData* d = data(c);
  gwCameraSetTranslate(c, 1, 2, 3);
  gwCameraAddTranslate(c, 1, 1, 1);
  EXPECT_TRUE(near(d->position, QVec3{2, 3, 4}));
  d->flags |= kGwCameraExplicit;
  gwCameraSetTranslate(c, 7, 8, 9);
  EXPECT_FLOAT_EQ(d->explicitMatrix.m[9], 7);
  EXPECT_FLOAT_EQ(d->explicitMatrix.m[11], 9);
  EXPECT_TRUE(near(d->position, QVec3{2, 3, 4}));
  float x = 0, y = 0, z = 0;
  gwCameraGetTranslate(c, &x, &y, &z);
  EXPECT_FLOAT_EQ(y, 8);
  gwCameraAddRotate(c, 0.1f, 0, 0);
  EXPECT_TRUE(d->flags & kGwCameraExplicit);
  gwCameraSetRotate(c, 0.1f, 0.2f, 0.3f);
  EXPECT_FALSE(d->flags & kGwCameraExplicit);
  gwCameraGetTranslate(c, &x, &y, &z);
  EXPECT_FLOAT_EQ(y, 3);
}

TEST_F(Camera, PlacementChangesQueueTheCameraAndStaleTheMatricesBelow) {
  gwNode* parent = group("parent");
  gwNode* c = gwCameraNew();
  gwNode* child = group("child");
  gwObject3DTranslate(child, 1, 0, 0);
  ASSERT_EQ(gwNodeAddChild(parent, c), 0);
  ASSERT_EQ(gwNodeAddChild(c, child), 0);
  gwSceneUpdate();
  // Bring the child's cached matrix up to date.
  QVec3 p;
  gwNodeGetWorldPosition(child, &p);
  auto* o = static_cast<gwObject3DData*>(child->classData);
  ASSERT_FALSE(o->flags & kGwObjCacheStale);
  gwCameraSetTranslate(c, 0, 5, 0);
  EXPECT_TRUE(data(c)->flags & kGwCameraPlaced);
  EXPECT_TRUE(c->flags & kGwNodeChanged);
  EXPECT_TRUE(onList(kGwListUpdate, c));
  EXPECT_TRUE(o->flags & kGwObjCacheStale);
  gwSceneUpdate();
  gwNodeGetWorldPosition(child, &p);
  EXPECT_TRUE(near(p, QVec3{1, 5, 0}));
}

TEST_F(Camera, ChildrenLinkAndUnlink) {
  gwNode* c = gwCameraNew();
  gwNode* child = group("child");
  EXPECT_EQ(gwCameraAddChild(c, child), 0);
  ASSERT_EQ(c->childCount, 1);
  EXPECT_TRUE(c->flags & kGwNodeVisit);  // its matrices are marked stale
  EXPECT_EQ(gwCameraRemoveChild(c, child), 0);
  EXPECT_EQ(c->childCount, 0);
  EXPECT_EQ(gwCameraRemoveChild(c, child), 1);
}

// ---- update -----------------------------------------------------------------------------------

TEST_F(Camera, UpdateBuildsTheWorldPlacementAndTheFrustum) {
  gwNode* holder = group("holder");
  gwObject3DTranslate(holder, 10, 0, 0);
  gwNode* c = gwCameraNew();
  ASSERT_EQ(gwNodeAddChild(holder, c), 0);
  gwCameraSetFOV(c, static_cast<float>(M_PI / 2), static_cast<float>(M_PI / 2));
  gwCameraSetNearFarClip(c, 2, 100);
  gwCameraSetTranslate(c, 0, 5, 0);
  gwCameraSetRotate(c, 0, static_cast<float>(M_PI / 2), 0);  // a quarter turn of yaw
  QMatrix level;
  qMtxPush(&level);
  qMtxLoadIdentity();
  ASSERT_EQ(gwCameraUpdate(c), 0);
  EXPECT_EQ(qMtxGetTop(), &level);
  EXPECT_NE(qMtxIsIdentity(), 0);  // the caller's level is as it was
  qMtxPop();
  gwCameraData* d = data(c);
  EXPECT_TRUE(near(d->worldPosition, QVec3{10, 5, 0}));
  // Yaw a quarter turn: looking along -x.
  EXPECT_TRUE(near(d->forward, QVec3{-1, 0, 0}));
  EXPECT_NEAR(d->worldAngles.y, M_PI / 2, 1e-5);
  EXPECT_TRUE(near(d->nearPoint, QVec3{8, 5, 0}));
  EXPECT_TRUE(near(d->farPoint, QVec3{-90, 5, 0}));
  EXPECT_EQ(d->frustumStale, 0);
  EXPECT_EQ(d->projectionStale, 0);
  EXPECT_EQ(d->matrixStale, 0);
  EXPECT_TRUE(near(d->farCorners[0], QVec3{100, -100, -100}));
  EXPECT_TRUE(near(d->farCorners[3], QVec3{-100, 100, -100}));
  // The near plane faces along the view in world space.
  EXPECT_TRUE(near(d->worldPlaneNormals[kQModPlaneNear], QVec3{-1, 0, 0}));
  // The view matrix takes the camera's position to the origin.
  const QMatrix* view = qMtxGetViewMatrix();
  const QVec3 p = d->worldPosition;
  const QVec3 inView{p.x * view->m[0] + p.y * view->m[3] + p.z * view->m[6] + view->m[9],
                     p.x * view->m[1] + p.y * view->m[4] + p.z * view->m[7] + view->m[10],
                     p.x * view->m[2] + p.y * view->m[5] + p.z * view->m[8] + view->m[11]};
  EXPECT_TRUE(near(inView, QVec3{0, 0, 0}));

  // A wrapped update moves the camera by the offset and remembers it.
  const QVec3 offset{-256, 0, 64};
  ASSERT_EQ(gwCameraUpdateWrapped(c, &offset), 0);
  EXPECT_TRUE(near(d->worldPosition, QVec3{-246, 5, 64}));
  EXPECT_TRUE(near(gwCameraWrapOffset, offset));
  ASSERT_EQ(gwCameraUpdate(c), 0);
  EXPECT_TRUE(near(gwCameraWrapOffset, QVec3{0, 0, 0}));
}

TEST_F(Camera, ListenerFollowsOncePerFrameAndIgnoresJumps) {
  gwNode* c = gwCameraNew();
  gwCameraSetSoundListener(c, 1);
  gwCameraSetTranslate(c, 0, 0, 0);
  ASSERT_EQ(gwCameraUpdate(c), 0);
  QVec3 position, velocity;
  gwCameraGetListener(&position, &velocity);
  EXPECT_TRUE(near(position, QVec3{0, 0, 0}));

  // Within the same frame the listener is not moved again.
  gwCameraSetTranslate(c, 1, 0, 0);
  gwCameraUpdate(c);
  gwCameraGetListener(&position, &velocity);
  EXPECT_TRUE(near(position, QVec3{0, 0, 0}));

  // Next frame, 0.5 s later: 1 unit in 0.5 s, unless sound is slower.
  ++qVidFrameCount;
  tick(500);
  gwCameraUpdate(c);
  gwCameraGetListener(&position, &velocity);
  EXPECT_TRUE(near(position, QVec3{1, 0, 0}));
  const QVec3 expected = 2.0f < qSndSpeedOfSound() ? QVec3{2, 0, 0} : QVec3{0, 0, 0};
  EXPECT_TRUE(near(velocity, expected));

  // A jump faster than sound between two frames is heard as standing still.
  ++qVidFrameCount;
  tick(10);
  gwCameraSetTranslate(c, 1.0e7f, 0, 0);
  gwCameraUpdate(c);
  gwCameraGetListener(&position, &velocity);
  EXPECT_TRUE(near(position, QVec3{1.0e7f, 0, 0}, 1));
  EXPECT_TRUE(near(velocity, QVec3{0, 0, 0}));

  // A camera that is not the listener leaves it alone.
  gwCameraSetSoundListener(c, 0);
  ++qVidFrameCount;
  gwCameraSetTranslate(c, 3, 0, 0);
  gwCameraUpdate(c);
  gwCameraGetListener(&position, &velocity);
  EXPECT_TRUE(near(position, QVec3{1.0e7f, 0, 0}, 1));
}

TEST_F(Camera, HorizonsFollowTheCamera) {
  gwNode* c = gwCameraNew();
  gwNode* sky = gwObject3DNew();
  gwNode* sea = gwObject3DNew();
  gwObject3DTranslate(sea, 0, -3, 0);
  gwSceneUpdate();
  gwCameraBindHorizon(c, sky);
  gwCameraBindHorizonXZ(c, sea);
  gwCameraSetTranslate(c, 10, 20, 30);
  gwCameraUpdate(c);
  EXPECT_EQ(gwCameraMoveHorizons(c), 0);
  float x, y, z;
  gwObject3DGetTranslate(sky, &x, &y, &z);
  EXPECT_TRUE(near(QVec3{x, y, z}, QVec3{10, 20, 30}));
  gwObject3DGetTranslate(sea, &x, &y, &z);
  EXPECT_TRUE(near(QVec3{x, y, z}, QVec3{10, -3, 30}));
  // The scene update ran: nothing waits on the queue.
  EXPECT_FALSE(onList(kGwListUpdate, sky));
}

// ---- convex hull seen from above -----------------------------------------------------------

TEST_F(Camera, HullGoesClockwiseFromTheTopAndDropsInnerAndRepeatedPoints) {
  struct Case {
    const char* name;
    std::vector<QVec3> points;
    std::vector<std::pair<float, float>> hull;  // x, z in order
  } cases[] = {
      {"square with an inner point",
       {{0, 0, 0}, {4, 0, 4}, {2, 0, 2}, {4, 0, 0}, {0, 0, 4}},
       {{0, 4}, {4, 4}, {4, 0}, {0, 0}}},
      {"two points coincide",
       {{0, 0, 0}, {3, 0, -3}, {3, 0, -3}, {-3, 0, -3}},
       {{0, 0}, {3, -3}, {-3, -3}}},
      {"collinear points on an edge",
       {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {2, 0, -4}},
       {{0, 0}, {4, 0}, {2, -4}}},
  };
  for (Case& k : cases) {
    std::vector<QVec3> p = k.points;
    p.push_back(QVec3{99, 99, 99});  // the spare slot
    const int n = find_convex_hull_xz(p.data(), static_cast<int32_t>(k.points.size()));
    ASSERT_EQ(n, static_cast<int>(k.hull.size())) << k.name;
    for (int i = 0; i < n; ++i) {
      EXPECT_FLOAT_EQ(p[i].x, k.hull[i].first) << k.name << " " << i;
      EXPECT_FLOAT_EQ(p[i].z, k.hull[i].second) << k.name << " " << i;
    }
  }
  QVec3 none[1];
  EXPECT_EQ(find_convex_hull_xz(none, 0), 0);
}

// ---- view footprint --------------------------------------------------------------------------------

TEST_F(Camera, LevelCameraFootprintCellsAndRings) {
  // 8 by 8 cells of 64; the camera stands in cell (4, 0) 10 above the
  // ground, looking along -z across the rows, 90 degrees wide, 128 far.
  gwNode* w = makeWorld(512, 64);
  gwNode* c = camera(w, 288, 10, -32, 0, 0, 128);
  ASSERT_EQ(gwCameraBuildFootprint(c), 0);
  const gwFootprint& f = gwCameraFootprint;
  ASSERT_EQ(f.pointCount, 3);  // the apex and the two lower far corners
  EXPECT_TRUE(near(f.points[0], QVec3{288, 10, -32}));
  EXPECT_TRUE(near(QVec3{f.points[1].x, 0, f.points[1].z}, QVec3{416, 0, -160}));
  EXPECT_TRUE(near(QVec3{f.points[2].x, 0, f.points[2].z}, QVec3{160, 0, -160}));
  EXPECT_EQ(f.firstColumn, 2);
  EXPECT_EQ(f.lastColumn, 6);
  EXPECT_EQ(f.firstRow, 0);
  EXPECT_EQ(f.lastRow, 2);
  // A cell counts while its centre lies within half a diagonal outside the
  // triangle; rings by column plus row distance from (4, 0), cells in each
  // ring column by column.
  EXPECT_EQ(ring(0), (std::vector<Cell>{{4, 0}}));
  EXPECT_EQ(ring(1), (std::vector<Cell>{{3, 0}, {4, 1}, {5, 0}}));
  EXPECT_EQ(ring(2), (std::vector<Cell>{{3, 1}, {4, 2}, {5, 1}}));
  EXPECT_EQ(ring(3), (std::vector<Cell>{{2, 1}, {3, 2}, {5, 2}, {6, 1}}));
  EXPECT_EQ(ring(4), (std::vector<Cell>{{2, 2}, {6, 2}}));
  EXPECT_EQ(filed(), 13);
  // The camera's own cell straddles all but the far plane; the last row
  // straddles the far plane.
  EXPECT_EQ(f.rings[0][0].clipFlags, kQModClipAll & ~kQModClipFar);
  EXPECT_TRUE(f.rings[2][1].clipFlags & kQModClipFar);
  EXPECT_EQ(f.rings[0][0].wrapped, 0);

  // A cell whose visibility mask shares nothing with the camera's cell's.
  gwWorldGetCell(w, 5, 1)->visibilityMask = 0;
  ASSERT_EQ(gwCameraBuildFootprint(c), 0);
  EXPECT_EQ(ring(2), (std::vector<Cell>{{3, 1}, {4, 2}}));

  // Without a world there are no cells to draw.
  gwNode* lost = gwCameraNew();
  EXPECT_EQ(gwCameraBuildFootprint(lost), 1);
  EXPECT_EQ(filed(), 0);
}

TEST_F(Camera, TurnedCameraFootprintIsTheHullOfFivePoints) {
  gwNode* w = makeWorld(512, 64);
  gwNode* c = camera(w, 256, 50, -256, -0.2f, 0.7f, 150);
  ASSERT_EQ(gwCameraBuildFootprint(c), 0);
  const gwFootprint& f = gwCameraFootprint;
  // Pitched beyond 10 degrees: the apex and all four far corners, of which
  // the hull keeps those on the outline.
  ASSERT_GE(f.pointCount, 3);
  ASSERT_LE(f.pointCount, 5);
  const gwCameraData* d = data(c);
  QMatrix m;
  qMtxPush(&m);
  qMtxLoadIdentity();
  qMtxTranslate(d->worldPosition.x, d->worldPosition.y, d->worldPosition.z);
  qMtxRotateY(d->worldAngles.y);
  qMtxRotateX(d->worldAngles.x);
  qMtxRotateZ(d->worldAngles.z);
  QVec3 all[5] = {d->apex, d->farCorners[0], d->farCorners[1], d->farCorners[2], d->farCorners[3]};
  qMtxTransformPoints(all, 5);
  qMtxPop();
  // Every point lies within the hull, and the hull turns one way only.
  ASSERT_EQ(gModDIPointInPolygonInit(f.points, f.pointCount), 1);
  for (const QVec3& p : all) EXPECT_TRUE(gModDIPointInPolygon(&p, -0.01f));
  for (int i = 0; i < f.pointCount; ++i) {
    const QVec3& a = f.points[i];
    const QVec3& b = f.points[(i + 1) % f.pointCount];
    const QVec3& e = f.points[(i + 2) % f.pointCount];
    const float turn = (b.x - a.x) * (e.z - b.z) - (b.z - a.z) * (e.x - b.x);
    EXPECT_LT(turn, 0) << i;
  }
  EXPECT_GT(filed(), 0);
  // The same camera nearly level uses the triangle.
  gwCameraSetRotate(c, -0.1f, 0.7f, 0);
  gwCameraUpdate(c);
  ASSERT_EQ(gwCameraBuildFootprint(c), 0);
  EXPECT_EQ(f.pointCount, 3);
}

TEST_F(Camera, RingsHoldThirtyCellsAndFiftyRingsAtMost) {
  // Cells of 8 in a world of 1024: a wide view reaches far past 50 rings.
  gwNode* w = makeWorld(1024, 8);
  gwNode* c = camera(w, 512, 5, -4, 0, 0, 900);
  ASSERT_EQ(gwCameraBuildFootprint(c), 0);
  const gwFootprint& f = gwCameraFootprint;
  int farthest = 0;
  for (int k = 0; k < kGwFootprintRings; ++k) {
    EXPECT_LE(f.ringCount[k], kGwFootprintRingCells);
    for (int i = 0; i < f.ringCount[k]; ++i) {
      const int d = std::abs(f.rings[k][i].column - 64) + std::abs(f.rings[k][i].row);
      EXPECT_EQ(d, k);
      farthest = std::max(farthest, d);
    }
  }
  EXPECT_EQ(farthest, kGwFootprintRings - 1);
  EXPECT_EQ(f.ringCount[40], kGwFootprintRingCells);  // full: the rest were dropped
}

TEST_F(Camera, WrappingWorldFootprintSeesCellsBeyondTheEdge) {
  gwNode* w = makeWorld(512, 64);
  ASSERT_EQ(gwWorldSetVirtualPartitionMapSize(w, 8, 8), 0);
  ASSERT_EQ(gwWorldSetVirtualPartition(w, 1), 0);
  // At the right edge looking along +x (yaw -90 degrees) past it.
  gwNode* c = camera(w, 500, 10, -224, 0, static_cast<float>(-M_PI / 2), 128);
  ASSERT_EQ(gwCameraBuildFootprint(c), 0);
  const gwFootprint& f = gwCameraFootprint;
  EXPECT_GT(f.lastColumn, 7);  // the range is not held to the grid
  bool sawWrapped = false;
  for (int k = 0; k < kGwFootprintRings; ++k) {
    for (int i = 0; i < f.ringCount[k]; ++i) {
      const gwFootprintCell& e = f.rings[k][i];
      EXPECT_GE(e.column, 0);
      EXPECT_LT(e.column, 8);
      if (!e.wrapped) continue;
      sawWrapped = true;
      EXPECT_FLOAT_EQ(e.offsetX, 512);  // one pattern to the right
      EXPECT_FLOAT_EQ(e.offsetZ, 0);
      EXPECT_EQ(e.clipFlags, kQModClipAll);
    }
  }
  EXPECT_TRUE(sawWrapped);
  // Column 8 maps to column 0 at ring distance 1 from the camera's (7, 3).
  bool found = false;
  for (int i = 0; i < f.ringCount[1]; ++i)
    if (f.rings[1][i].wrapped && f.rings[1][i].column == 0 && f.rings[1][i].row == 3) found = true;
  EXPECT_TRUE(found);
}

}  // namespace
