// A fixture for the model tests that need scene nodes: the model module and
// the scene on the headless platform, in software mode.
#pragma once

#include "gcls.h"
#include "model_support.h"

namespace modtest {

class SceneModelTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    gClsInit();
    gwSetDeferredDelete(1);
  }
  void TearDown() override {
    gClsSceneFree();
    gwSetDeferredDelete(1);
    ModelTest::TearDown();
  }

  // An object3d carrying a model made of the given polygons, placed at (x, y, z).
  static gwNode* modelNode(const char* name, const std::vector<Poly>& polys, float x = 0, float y = 0, float z = 0) {
    QModel3D* m = gModNewModel();
    for (const Poly& p : polys) EXPECT_EQ(p.add(m), 0);
    gwNode* n = gwObject3DNew();
    gwNodeSetName(n, name);
    gwNodeSetModel(n, m);
    if (x != 0 || y != 0 || z != 0) gwObject3DTranslate(n, x, y, z);
    gwSceneUpdate();
    return n;
  }
};

}  // namespace modtest
