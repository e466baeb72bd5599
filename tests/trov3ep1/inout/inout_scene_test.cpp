// Entry/exit fences built from the scene: the children of "inout" picked by
// the game type's names, one fence per polygon named after its node, the
// world transforms, and the "inout" group gone from the scene afterwards;
// then the developer walls of the current group.
#include <gtest/gtest.h>

#include "../../gameq/qClass/scene_support.h"
#include "InOutFence.h"
#include "InOutNets.h"

namespace {

class InOutScene : public scenetest::SceneTest {
 protected:
  void TearDown() override {
    InOutNetsFreeAll();
    scenetest::SceneTest::TearDown();
  }

  // An object carrying one square polygon of colour rgb (null: no material
  // colour given, the defaults).
  static gwNode* squareNode(const char* name, const float* rgb, float x = 0, float z = 0) {
    QMaterial t{};
    gModMaterialDefaults(&t);
    if (rgb)
      for (int i = 0; i < 3; ++i) t.color[i] = rgb[i];
    QMaterial* mat = gModInternMaterial(&t);
    QModel3D* m = gModNewModel();
    const QVec3 pos[4] = {{0, 0, 0}, {0, 0, 100}, {100, 0, 100}, {100, 0, 0}};
    QIdSet id{0, {kQIdAny, kQIdAny, kQIdAny}};
    EXPECT_EQ(gModAddPolygon(m, 4, pos, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 0, 0, &id, nullptr), 0);
    gwNode* n = gwObject3DNew();
    gwNodeSetName(n, name);
    gwNodeSetModel(n, m);
    if (x != 0 || z != 0) gwObject3DTranslate(n, x, 0, z);
    return n;
  }
};

TEST_F(InOutScene, GroupsFollowTheGameTypeAndTheSceneGroupGoes) {
  const float red[3] = {255, 0, 0}, yellow[3] = {255, 255, 0};
  gwNode* world = gwWorldNew();
  gwNode* inout = group("inout");
  gwNodeAddChild(world, inout);
  gwNode* campaign2 = group("inoutm2");
  gwNode* campaign3 = group("INOUTM3");
  gwNode* stray = group("inoutm12");
  for (gwNode* child : {campaign2, campaign3, stray}) gwNodeAddChild(inout, child);
  gwNodeAddChild(campaign2, squareNode("inoutm2Gate", yellow));
  gwNodeAddChild(campaign3, squareNode("inoutm3Wall", red, 1000, 0));
  gwNodeAddChild(stray, squareNode("inoutm12Lost", red));
  gwSceneUpdate();

  const CQInOutSelector selector = InOutSelectorFor(1, 3);
  InOutNetsBuildFrom(world, selector);
  ASSERT_EQ(InOutNetsGroupCount(), 10);
  ASSERT_EQ(InOutNetsGroup(1)->fences.size(), 1u);
  ASSERT_EQ(InOutNetsGroup(2)->fences.size(), 1u);
  for (int32_t g : {0, 3, 4, 9}) EXPECT_TRUE(InOutNetsGroup(g)->fences.empty()) << g;
  const CQInOutFence* gate = InOutNetsGroup(1)->fences[0];
  EXPECT_EQ(gate->name, "Gate");
  EXPECT_EQ(gate->colourClass, kInOutYellow);
  EXPECT_EQ(gate->active, 0);
  const CQInOutFence* wall = InOutNetsGroup(2)->fences[0];
  EXPECT_EQ(wall->name, "Wall");
  // Placed by its node's transform.
  EXPECT_NEAR(wall->corners[0].vertex.x, 1000.0f, 1e-3f);
  EXPECT_EQ(gwNodeFindDescendant(world, "inout"), nullptr);

  // The third mission uses group 2.
  InOutNetsSelectGroup(selector.selected);
  EXPECT_EQ(InOutNetsCurrentGroup(), InOutNetsGroup(2));
  gwNodeDeleteTree(world);
}

TEST_F(InOutScene, NoInOutGroupOrAGameWithoutFencesBuildsNothing) {
  gwNode* world = gwWorldNew();
  InOutNetsBuildFrom(world, InOutSelectorFor(2, 1));
  EXPECT_EQ(InOutNetsGroupCount(), 0);
  gwNode* inout = group("inout");
  gwNodeAddChild(world, inout);
  gwNodeAddChild(inout, group("inoutia"));
  InOutNetsBuildFrom(world, InOutSelectorFor(3, 1));  // no fences in this game type
  EXPECT_EQ(InOutNetsGroupCount(), 0);
  EXPECT_EQ(gwNodeFindDescendant(world, "inout"), nullptr);
  gwNodeDeleteTree(world);
}

}  // namespace
