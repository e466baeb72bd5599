// The render walk: cells near to far, the world's spanning children by cell
// range, dynamic level of detail, zone choice from the ground below the
// camera and the distance fade of clutter instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render_support.h"

namespace {

using rendertest::drawn;
using rendertest::drawnNames;
using rendertest::RenderTest;
using Names = std::vector<std::string>;

class Walk : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    gwCameraSetObjectHSETest(0);
  }
  // 100 m square, cells of 10 m, z running from 0 to -100.
  static gwNode* world() {
    gwNode* w = gwWorldNew();
    gwWorldSetExtents(w, 100, -100);
    gwWorldSetPartition(w, 10, -10);
    return w;
  }
  // A flat square ground polygon over the whole world at height 0 with a zone record.
  static gwNode* ground(gwNode* w, QIdSet zone) {
    QModel3D* m = gModNewModel();
    QMaterial t{};
    gModMaterialDefaults(&t);
    QMaterial* mat = gModInternMaterial(&t);
    const QVec3 pos[4] = {{0, 0, 0}, {100, 0, 0}, {100, 0, -100}, {0, 0, -100}};
    gModAddPolygon(m, 4, pos, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 1, 0, &zone, nullptr);
    gwNode* n = gwObject3DNew();
    gwNodeSetName(n, "ground");
    gwNodeSetModel(n, m);
    gwNodeSetAltitudeSurface(n, 1);
    gwWorldAddChild(w, n);
    gwSceneUpdate();
    return n;
  }
};

TEST_F(Walk, CellsNearToFarThenSpanningChildrenInRange) {
  gwNode* w = world();
  gwWorldAddChild(w, boxNode("far", 49, 0, -76, 51, 2, -74));
  gwWorldAddChild(w, boxNode("near", 49, 0, -66, 51, 2, -64));
  gwNode* inRange = boxNode("wide", 20, 0, -99, 80, 2, -61);
  gwNode* outside = boxNode("outside", 1, 0, -25, 15, 2, -5);
  gwNode* landmark = boxNode("landmark", 1, 0, -25, 15, 2, -5);
  gwNodeSetLandmark(landmark, 1);
  for (gwNode* n : {inRange, outside, landmark}) gwWorldAddChild(w, n);
  gwSceneUpdate();
  ASSERT_GE(w->childCount, 3);
  gwNode* cam = camera(w, 50, 5, -60, 30);
  ASSERT_EQ(gwCameraRender(cam, 0, 0), 0);
  Names names = drawnNames();
  // The landmark lies behind the camera: the view rejects it by its side planes.
  EXPECT_EQ(names, (Names{"near", "far", "wide"}));
  EXPECT_EQ(gwCameraRender(nullptr, 0, 0), kGwNull);
}

// What the Direct3D frame asked of the video hooks, in order.
std::vector<std::string>& hookLog() {
  static std::vector<std::string> log;
  return log;
}

// Puts hooks that log the flushes and the tint into the video table; gives
// back the table as it was.
QVidHookTable loggingHooks() {
  const QVidHookTable saved = qVidHookTable;
  qVidHookTable.flushTransparent = [] { hookLog().push_back("transparent"); };
  qVidHookTable.flushOverwrite = [] { hookLog().push_back("overwrite"); };
  qVidHookTable.drawTint = [] { hookLog().push_back("tint"); };
  hookLog().clear();
  return saved;
}

TEST_F(Walk, Direct3DFrameWalksTheSameCellsAndFlushesTransparentTwiceThenOverwrite) {
  gwNode* w = world();
  gwWorldAddChild(w, boxNode("far", 49, 0, -76, 51, 2, -74));
  gwWorldAddChild(w, boxNode("near", 49, 0, -66, 51, 2, -64));
  gwSceneUpdate();
  gwNode* cam = camera(w, 50, 5, -60, 30);
  const QVidHookTable saved = loggingHooks();
  EXPECT_EQ(gwCameraRenderDirect3D(cam, 0), 0);
  qVidHookTable = saved;
  EXPECT_EQ(drawnNames(), (Names{"near", "far"}));
  EXPECT_EQ(hookLog(), (std::vector<std::string>{"transparent", "transparent", "overwrite"}));
  EXPECT_EQ(gwCameraRenderDirect3D(nullptr, 0), kGwNull);
  EXPECT_EQ(qMtxGetTop(), nullptr) << "the frame leaves the matrix stack as it found it";
}

TEST_F(Walk, TreeOnTheDeviceFlushesTransparentThenOverwriteThenTint) {
  gwNode* w = world();
  gwNode* tree = boxNode("menu piece", 49, 0, -66, 51, 2, -64);
  gwNode* cam = camera(w, 50, 5, -60, 30);
  const QVidHookTable saved = loggingHooks();
  EXPECT_EQ(gwCameraRenderTree(cam, tree, 1), 0);
  qVidHookTable = saved;
  EXPECT_EQ(drawnNames(), (Names{"menu piece"}));
  EXPECT_EQ(hookLog(), (std::vector<std::string>{"transparent", "overwrite", "tint"}));
  EXPECT_EQ(gwCameraRenderTree(cam, nullptr, 1), 1);
  EXPECT_EQ(qMtxGetTop(), nullptr);
}

TEST_F(Walk, LandmarkOutsideTheFootprintIsStillVisited) {
  gwNode* w = world();
  gwNode* mark = boxNode("landmark", 40, 0, -99, 60, 2, -81);
  gwNode* plain = boxNode("plain", 40, 0, -99, 60, 2, -81);
  gwNodeSetLandmark(mark, 1);
  gwWorldAddChild(w, mark);
  gwWorldAddChild(w, plain);
  gwSceneUpdate();
  gwNode* cam = camera(w, 50, 5, -30, 20);  // the footprint ends at about z = -50
  gwCameraRender(cam, 0, 0);
  EXPECT_EQ(drawnNames(), (Names{"landmark"}));
}

TEST_F(Walk, DynamicLODSettlesAtItsBounds) {
  gwNode* w = world();
  gwNode* cam = camera(w, 50, 5, -60, 30);
  gwCameraSetDynamicLOD(1, 25);  // 40 ms a frame
  for (int i = 0; i < 12; ++i) {
    tick(100);
    gwCameraRender(cam, 0, 0);
  }
  float m = 0;
  gwCameraGetLODMultiplier(cam, &m);
  EXPECT_FLOAT_EQ(m, kGwDynamicLODMin);
  for (int i = 0; i < 12; ++i) {
    tick(10);
    gwCameraRender(cam, 0, 0);
  }
  gwCameraGetLODMultiplier(cam, &m);
  EXPECT_FLOAT_EQ(m, 1.0f);
}

TEST_F(Walk, ZonesFromTheGroundBelowTheCamera) {
  gwNode* w = world();
  gwNode* g = ground(w, QIdSet{1, {7, kQIdAny, kQIdAny}});
  gwNode* cam = camera(w, 50, 5, -60, 30);
  auto* data = static_cast<gwCameraData*>(cam->classData);
  const QIdSet fixed{1, {3, kQIdAny, kQIdAny}};
  gwCameraSetZone(cam, &fixed);

  gModZoneSwitching = 0;
  gModActiveIdSet = QIdSet{1, {9, kQIdAny, kQIdAny}};
  gwCameraRender(cam, 0, 0);
  EXPECT_EQ(gModActiveIdSet.ids[0], 9);  // switching off changes nothing

  gModZoneSwitching = 1;
  gwCameraRender(cam, 0, 0);
  EXPECT_EQ(gModActiveIdSet.ids[0], 3);  // the fixed zone

  gModZoneSwitching = 2;
  gwCameraRender(cam, 0, 0);
  EXPECT_EQ(gModActiveIdSet.ids[0], 7);  // the ground decides
  EXPECT_EQ(data->zone.ids[0], 7);
  QIdSet current{};
  gwCameraGetCurrentZone(&current);
  EXPECT_EQ(current.ids[0], 7);

  // Ground whose record names no zone: the camera keeps its zone.
  gwNodeSetAltitudeSurface(g, 0);
  ground(w, QIdSet{0, {kQIdAny, kQIdAny, kQIdAny}});
  gModActiveIdSet = QIdSet{1, {9, kQIdAny, kQIdAny}};
  gwCameraRender(cam, 0, 0);
  EXPECT_EQ(data->zone.ids[0], 7);
  EXPECT_EQ(gModActiveIdSet.ids[0], 9);

  // No ground at all: the zone is reset.
  gwCameraSetTranslate(cam, 50, -5, -60);
  gwCameraRender(cam, 0, 0);
  EXPECT_EQ(data->zone.count, 0);
  EXPECT_EQ(gModActiveIdSet.count, 0);
}

TEST_F(Walk, ClutterFadesBySquaredDistance) {
  gwNode* w = world();
  gwNode* shared = boxNode("rock", -0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
  // The camera at (50, 0, -20); instances straight ahead at squared
  // distances 100 (fade start), 150 (halfway) and 199.7 (alpha 0.003).
  const float d2s[] = {100, 150, 199.7f};
  for (float d2 : d2s) {
    ClutterInstance inst{};
    inst.node = shared;
    inst.placement = QMatrix{{1, 0, 0, 0, 1, 0, 0, 0, 1, 50, 0, -20 - std::sqrt(d2)}};
    inst.fadeStartSq = 100;
    inst.fadeEndSq = 200;
    inst.inverseFadeSpan = 1.0f / 100;
    inst.zoneId = kQIdAny;
    ASSERT_EQ(gwWorldAddCellClutter(w, &inst, 5, 3), 0);
  }
  gwNode* cam = camera(w, 50, 0, -20, 50);
  gwCameraRender(cam, 0, 0);
  ASSERT_EQ(drawn().size(), 2u);
  EXPECT_FLOAT_EQ(drawn()[0].opacity, 1.0f);
  EXPECT_NEAR(drawn()[1].opacity, 0.5f, 1e-4f);
  EXPECT_NEAR(drawn()[1].at.z, -20 - std::sqrt(150.0f), 1e-4f);
  EXPECT_FLOAT_EQ(gModRender.opacity, 1.0f);
}

}  // namespace

// ---- shadows and the Direct3D frame --------------------------------------------------

namespace {

std::vector<std::string>& events() {
  static std::vector<std::string> list;
  return list;
}
void flushTransparentHook() { events().push_back("transparent"); }
void flushOverwriteHook() { events().push_back("overwrite"); }
// Records, for each model drawn, how many shadows the camera's list holds.
int recordShadows(gwNode* node, uint32_t) {
  events().push_back(std::string(node->name) + ":" + std::to_string(gModShadowCameraCount));
  return 0;
}

class WalkShadows : public Walk {
 protected:
  void SetUp() override {
    Walk::SetUp();
    savedHooks_ = qVidHookTable;
    qVidHookTable.flushTransparent = flushTransparentHook;
    qVidHookTable.flushOverwrite = flushOverwriteHook;
    events().clear();
  }
  void TearDown() override {
    while (QShadow* s = gModShadowFirst()) gModShadowFree(s);
    gModShadowCollect();
    gModShadowSelectCollected();
    gModSetShadows(0);
    qVidHookTable = savedHooks_;
    Walk::TearDown();
  }
  QVidHookTable savedHooks_{};
};

}  // namespace

TEST_F(WalkShadows, Direct3DFrameFlushesTheTransparentBucketBeforeTheOverwriteOne) {
  gwNode* w = world();
  gwNode* cam = camera(w, 50, 5, -60, 30);
  ASSERT_EQ(gwCameraRenderDirect3D(cam, 0), 0);
  EXPECT_EQ(events(), (Names{"transparent", "transparent", "overwrite"}));
  events().clear();
  ASSERT_EQ(gwCameraRenderDirect3D(cam, 1), 0);
  EXPECT_EQ(events(), (Names{"transparent", "transparent", "overwrite"}));
}

TEST_F(WalkShadows, EachCellsModelsSeeOnlyTheShadowsOverTheCell) {
  gwNode* w = world();
  gwWorldAddChild(w, boxNode("near", 49, 0, -66, 51, 2, -64));
  gwWorldAddChild(w, boxNode("far", 49, 0, -76, 51, 2, -74));
  gwWorldAddChild(w, boxNode("wide", 20, 0, -99, 80, 2, -61));
  gwSceneUpdate();
  // One shadow over the near box's cell (x 40..50 and 50..60, z -70..-60).
  QShadow* s = gModShadowNew();
  gModShadowSetEnabled(s, 1);
  s->minX = 48;
  s->maxX = 52;
  s->minZ = -66;
  s->maxZ = -64;
  gModShadowNew();  // disabled: never listed
  gModSetShadows(1);
  gModDrawHook = recordShadows;
  gwNode* cam = camera(w, 50, 5, -60, 30);
  ASSERT_EQ(gwCameraRenderDirect3D(cam, 0), 0);
  const std::vector<std::string>& e = events();
  EXPECT_NE(std::find(e.begin(), e.end(), "near:1"), e.end());
  EXPECT_NE(std::find(e.begin(), e.end(), "far:0"), e.end());
  // The nodes spanning several cells see the whole collected list.
  EXPECT_NE(std::find(e.begin(), e.end(), "wide:1"), e.end());
}
