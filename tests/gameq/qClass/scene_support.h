// Helpers for the scene graph's tests: a fixture that runs the model module
// and the scene on the headless platform, box models, and list readers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gcls.h"
#include "gmod.h"
#include "plat_test.h"
#include "qimg.h"
#include "qutl_clock.h"
#include "qvid.h"
#include "trov_test.h"

namespace scenetest {

class SceneTest : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    trovtest::HeadlessTest::SetUp();
    savedFrame_ = qVidFrameCount;
    savedMode_ = qVidRenderMode;
    qVidRenderMode = 0;
    qVidFrameCount = 1000;
    gModInit();
    ASSERT_EQ(gModStart(), 0);
    gClsInit();
    gwSetDeferredDelete(1);
    gClsSetWorldSaving(1);
    qUtlClockReset();
  }
  void TearDown() override {
    gClsSceneFree();
    gwSetDeferredDelete(1);
    gModShutdown();
    qUtlClockEnableClamp(1);
    qVidFrameCount = savedFrame_;
    qVidRenderMode = savedMode_;
    trovtest::HeadlessTest::TearDown();
  }

  // A model whose bounds are exactly the box: one triangle through the
  // minimum corner and the far corner.
  static QModel3D* boxModel(float x0, float y0, float z0, float x1, float y1, float z1) {
    QModel3D* m = gModNewModel();
    QMaterial t{};
    gModMaterialDefaults(&t);
    QMaterial* mat = gModInternMaterial(&t);
    const QVec3 pos[3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z1}};
    QIdSet id{0, {kQIdAny, kQIdAny, kQIdAny}};
    EXPECT_EQ(gModAddPolygon(m, 3, pos, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 1, 0, &id, nullptr), 0);
    return m;
  }

  // An object3d carrying a box model, placed at (x, y, z).
  static gwNode* boxNode(const char* name, float x0, float y0, float z0, float x1, float y1, float z1, float x = 0,
                         float y = 0, float z = 0) {
    gwNode* n = gwObject3DNew();
    gwNodeSetName(n, name);
    gwNodeSetModel(n, boxModel(x0, y0, z0, x1, y1, z1));
    if (x != 0 || y != 0 || z != 0) gwObject3DTranslate(n, x, y, z);
    gwSceneUpdate();
    return n;
  }

  // A plain object3d without a model.
  static gwNode* group(const char* name) {
    gwNode* n = gwObject3DNew();
    gwNodeSetName(n, name);
    return n;
  }

  // The names on a list from the front, removed entries shown as "-".
  static std::vector<std::string> names(int list) {
    std::vector<std::string> out;
    for (gwListEntry* e = gwListFirst(list); e; e = e->next) out.push_back(e->node ? e->node->name : "-");
    return out;
  }

  static bool onList(int list, const gwNode* node) {
    for (gwListEntry* e = gwListFirst(list); e; e = e->next)
      if (e->node == node && !e->removed) return true;
    return false;
  }

  // One frame of the frame clock, ms long, with no clamp.
  static void tick(uint32_t ms) {
    qUtlClockEnableClamp(0);
    platTestAdvanceClock(ms);
    qUtlClockTick();
  }

 private:
  int32_t savedFrame_ = 0;
  int savedMode_ = 0;
};

// Scenes written to files and read back: the texture directory goes with
// the scene.
class StoredSceneTest : public SceneTest {
 protected:
  void TearDown() override {
    gClsSceneFree();
    qImgFreeTextureDirectory();
    SceneTest::TearDown();
  }
  // Scene, model store and texture directory as at start.
  void freshScene() {
    gClsSceneFree();
    gModStop();
    qImgFreeTextureDirectory();
    ASSERT_EQ(gModStart(), 0);
  }
  // An interned material showing the named texture.
  static QMaterial* texturedMaterial(const char* texture) {
    QMaterial t{};
    gModMaterialDefaults(&t);
    t.flags |= kQMatTextured;
    t.texture = qImgGetTexture(texture);
    return gModInternMaterial(&t);
  }
};

inline std::vector<std::string> childNames(const gwNode* n) {
  std::vector<std::string> out;
  for (int i = 0; i < n->childCount; ++i) out.push_back(n->children[i]->name);
  return out;
}

}  // namespace scenetest
