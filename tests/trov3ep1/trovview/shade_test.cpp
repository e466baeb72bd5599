// Shading of Trovs by occluders: darkening and brightening over a second, the
// turn of tests (one query per presented frame), numbering restarting after
// a mission, no sun keeping the default hooks, and the render hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "../camera/view_support.h"
#include "TrovShade.h"

namespace {

using namespace viewtest;

gwNode* gWorld = nullptr;

class Shade : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    world = gWorld = makeWorld();
    ShadingSetWorldSource([] { return gWorld; });
  }
  void TearDown() override {
    ShadingEnable(false);
    ShadingSetWorldSource(nullptr);
    gWorld = nullptr;
    SceneTest::TearDown();
  }

  // A sun shining straight down at full strength.
  gwNode* addSun() {
    gwNode* sun = gwLightNew();
    gwLightSetDirectional(sun, 1);
    gwLightSetOrientation(sun, -1.5707963f, 0, 0);
    gwLightSetDiffuse(sun, 1.0f);
    gwNodeSetActive(sun, 1);
    gwLightUpdate(sun);
    const auto* d = static_cast<gwLightData*>(sun->classData);
    if (d->worldDirection.y > 0) {
      gwLightSetOrientation(sun, 1.5707963f, 0, 0);
      gwLightUpdate(sun);
    }
    EXPECT_NEAR(d->worldDirection.y, -1.0f, 1e-3);
    EXPECT_EQ(gwWorldAddLight(world, sun), 0);
    return sun;
  }

  // A Trov's node standing at (x, 0, z) with its centre 5 up.
  static gwNode* trovNode(float x, float z) {
    gwNode* n = gwObject3DNew();
    gwObject3DTranslate(n, x, 0, z);
    gwNode* c = gwObject3DNew();
    gwNodeSetName(c, "centroid");
    gwObject3DTranslate(c, 0, 5, 0);
    gwNodeAddChild(n, c);
    gwSceneUpdate();
    return n;
  }

  static float sunLevel(gwNode* sun) { return static_cast<gwLightData*>(sun->classData)->diffuseIntensity; }

  void frame(std::vector<CQTrovOccluder*> records, float dt) {
    ++qVidFrameCount;
    for (CQTrovOccluder* r : records) r->Update(dt);
  }

  gwNode* world = nullptr;
};

TEST_F(Shade, ATrovDarkensOverOneSecondInShadeAndBrightensOutOfIt) {
  addSun();
  gwNode* roof = solidBox(world, "roof", 40, 30, -80, 80, 40, -40);
  CQTrovOccluder rec(nullptr, nullptr);
  rec.Bind(trovNode(60, -60));
  ASSERT_TRUE(ShadingEnable(true));
  const float dark[] = {0.75f, 0.5f, 0.25f, 0.0f, 0.0f};
  for (int i = 0; i < 5; ++i) {
    frame({&rec}, 0.25f);
    EXPECT_NEAR(rec.fade.currentLevel, dark[i], 1e-5);
    EXPECT_EQ(rec.fade.targetLevel, 0.0f);
    // The hooks follow from the next test on, once the level has left the sun's.
    const bool hooked = i > 0;
    EXPECT_EQ(rec.shaded, hooked ? 1 : 0) << i;
    EXPECT_EQ((rec.node->flags2 & kGwNode2PreRender) != 0, hooked) << i;
    EXPECT_EQ((rec.node->flags2 & kGwNode2PostRender) != 0, hooked) << i;
  }
  // The roof goes: the same rate back up.
  gwWorldRemoveChild(world, roof);
  const float lit[] = {0.25f, 0.5f, 0.75f, 1.0f};
  for (float level : lit) {
    frame({&rec}, 0.25f);
    EXPECT_NEAR(rec.fade.currentLevel, level, 1e-5);
    EXPECT_EQ(rec.fade.targetLevel, 1.0f);
  }
  // Back at the sun's own level the hooks come off at the next test.
  frame({&rec}, 0.25f);
  EXPECT_EQ(rec.shaded, 0);
  EXPECT_FALSE(rec.node->flags2 & kGwNode2PreRender);
}

TEST_F(Shade, EachOfNTrovsIsTestedEveryNPresentedFrames) {
  addSun();
  std::vector<std::unique_ptr<CQTrovOccluder>> owned;
  std::vector<CQTrovOccluder*> records;
  for (int i = 0; i < 3; ++i) {
    owned.push_back(std::make_unique<CQTrovOccluder>(nullptr, nullptr));
    owned.back()->Bind(trovNode(20.0f + 40 * i, -60));
    records.push_back(owned.back().get());
  }
  EXPECT_EQ(records[2]->index, records[0]->index + 2);
  ASSERT_TRUE(ShadingEnable(true));
  const int64_t before = ShadingQueryCount();
  // Only the middle Trov stands under a roof; moving it out and back shows
  // on which frames it is tested.
  gwNode* roof = solidBox(world, "roof", 50, 30, -80, 70, 40, -40);
  std::vector<int> testedDark;
  for (int f = 1; f <= 9; ++f) {
    if (f > 1 && f % 3 == 1) gwWorldAddChild(world, roof);
    frame(records, 0.01f);
    EXPECT_EQ(ShadingQueryCount() - before, f);  // one query a frame, whatever the count
    if (records[1]->fade.targetLevel == 0.0f) {
      testedDark.push_back(f);
      records[1]->fade.targetLevel = 1.0f;
      gwWorldRemoveChild(world, roof);
    }
    EXPECT_EQ(records[0]->fade.targetLevel, 1.0f);
    EXPECT_EQ(records[2]->fade.targetLevel, 1.0f);
  }
  ASSERT_EQ(testedDark.size(), 3u);
  EXPECT_EQ(testedDark[1] - testedDark[0], 3);
  EXPECT_EQ(testedDark[2] - testedDark[1], 3);
  // A record updated twice in one presented frame is not tested twice.
  records[0]->Update(0.01f);
  records[0]->Update(0.01f);
  EXPECT_EQ(ShadingQueryCount() - before, 9);
}

TEST_F(Shade, NumberingRestartsOnceTheLastTrovOfAMissionIsGone) {
  addSun();
  {
    CQTrovOccluder a(nullptr, nullptr), b(nullptr, nullptr), c(nullptr, nullptr);
    EXPECT_EQ(ShadingRecordCounter(), c.index + 1);
  }
  EXPECT_EQ(ShadingRecordCounter(), 0);
  // The next mission's two Trovs take turns every second frame, not every fifth.
  CQTrovOccluder a(nullptr, nullptr), b(nullptr, nullptr);
  EXPECT_EQ(a.index, 0);
  EXPECT_EQ(b.index, 1);
  a.Bind(trovNode(60, -60));
  b.Bind(trovNode(100, -60));
  ASSERT_TRUE(ShadingEnable(true));
  solidBox(world, "roof", 40, 30, -80, 120, 40, -40);
  frame({&a, &b}, 0.0f);
  frame({&a, &b}, 0.0f);
  EXPECT_EQ(a.fade.targetLevel, 0.0f);
  EXPECT_EQ(b.fade.targetLevel, 0.0f);
}

TEST_F(Shade, WithoutASunShadingStaysOffWithTheDefaultHooks) {
  CQTrovOccluder rec(nullptr, nullptr);
  rec.Bind(trovNode(60, -60));
  const gwRenderHook defaultPre = gwSetPreRenderHook(nullptr);
  const gwRenderHook defaultPost = gwSetPostRenderHook(nullptr);
  EXPECT_FALSE(ShadingEnable(true));
  EXPECT_EQ(ShadingSunLight(), nullptr);
  EXPECT_EQ(gwSetPreRenderHook(nullptr), defaultPre);
  EXPECT_EQ(gwSetPostRenderHook(nullptr), defaultPost);
  const int64_t before = ShadingQueryCount();
  frame({&rec}, 0.5f);
  EXPECT_EQ(ShadingQueryCount(), before);
  EXPECT_EQ(rec.fade.currentLevel, 1.0f);
  EXPECT_FALSE(rec.node->flags2 & kGwNode2PreRender);
  // With a sun the hooks are the shading's.
  addSun();
  EXPECT_TRUE(ShadingEnable(true));
  EXPECT_EQ(gwSetPreRenderHook(ShadingPreRender), ShadingPreRender);
}

TEST_F(Shade, SwitchingOffResetsEveryTrovAndRemovesTheHooks) {
  gwNode* sun = addSun();
  solidBox(world, "roof", 40, 30, -80, 80, 40, -40);
  CQTrovOccluder rec(nullptr, nullptr);
  rec.Bind(trovNode(60, -60));
  const gwRenderHook defaultPre = gwSetPreRenderHook(nullptr);
  ASSERT_TRUE(ShadingEnable(true));
  frame({&rec}, 0.25f);
  frame({&rec}, 0.25f);
  ASSERT_EQ(rec.fade.currentLevel, 0.5f);
  ASSERT_TRUE(rec.node->flags2 & kGwNode2PreRender);
  EXPECT_FALSE(ShadingEnable(false));
  EXPECT_EQ(rec.fade.currentLevel, 1.0f);  // the sun's level without a sun in use
  EXPECT_FALSE(rec.node->flags2 & kGwNode2PreRender);
  EXPECT_EQ(gwSetPreRenderHook(nullptr), defaultPre);
  // Turned on again every record starts from the sun's intensity.
  gwLightSetDiffuse(sun, 0.8f);
  ASSERT_TRUE(ShadingEnable(true));
  EXPECT_FLOAT_EQ(rec.fade.currentLevel, 0.8f);
  EXPECT_FLOAT_EQ(rec.fade.targetLevel, 0.8f);
}

TEST_F(Shade, RenderHooksLendTheSunTheTrovsLevelAndGiveItBack) {
  gwNode* sun = addSun();
  CQTrovOccluder rec(nullptr, nullptr);
  rec.Bind(trovNode(60, -60));
  ASSERT_TRUE(ShadingEnable(true));
  rec.fade.currentLevel = 0.3f;
  ShadingPreRender(rec.node);
  EXPECT_FLOAT_EQ(sunLevel(sun), 0.3f);
  EXPECT_EQ(gwLightGetChangeLock(), 1);
  ShadingPostRender(rec.node);
  EXPECT_FLOAT_EQ(sunLevel(sun), 1.0f);
  EXPECT_EQ(gwLightGetChangeLock(), 0);
}

}  // namespace
