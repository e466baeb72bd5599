// Sun pre-lighting ("MakeShadows"): vertex colours under a blocker fall to
// a fifth, once; nothing happens without the sun light or the world.
#include <gtest/gtest.h>

#include <vector>

#include "scene_model_support.h"

namespace {

using modtest::Poly;

class PreLight : public modtest::SceneModelTest {
 protected:
  void SetUp() override {
    SceneModelTest::SetUp();
    world = gwWorldNew();
    gwNodeSetName(world, "world1");
    gwWorldSetExtents(world, 256, -256);
    ASSERT_EQ(gwWorldSetPartition(world, 64, -64), 0);
    sun = gwLightNew();
    gwNodeSetName(sun, "sunlight");
    static_cast<gwLightData*>(sun->classData)->worldDirection = QVec3{0, -1, 0};  // straight down
    // A floor of four corners, and a block hanging over its corner at the origin.
    floor = modelNode("floor", {floorSquare()});
    gwNodeAddChild(world, floor);
    QMaterial t = modtest::flatTemplate(1, 2, 3);
    Poly block = modtest::groundSquare(-2, 2, 5, gModInternMaterial(&t));
    block.twoSided = true;  // seen from below too
    blocker = modelNode("block", {block});
    gwNodeAddChild(world, blocker);
    gwSceneUpdate();
  }

  static Poly floorSquare() {
    QMaterial t = modtest::flatTemplate(4, 5, 6);
    Poly p;
    p.pos = {{0, 0, 0}, {0, 0, -20}, {20, 0, -20}, {20, 0, 0}};
    p.mats = {gModInternMaterial(&t)};
    p.colors = {{200, 100, 50}, {200, 100, 50}, {200, 100, 50}, {200, 100, 50}};
    return p;
  }

  // The floor's colour at the corner at position pos.
  QVec3 colourAt(const QVec3& pos) const {
    const QModel3D* m = floor->model;
    const QPolygon& p = m->polygons[0];
    for (int32_t j = 0; j < gModPolyVertexCount(&p); ++j) {
      const QVec3& v = m->vertices[p.vertexIndices[j]];
      if (v.x == pos.x && v.y == pos.y && v.z == pos.z) return p.colors[j];
    }
    ADD_FAILURE() << "no such corner";
    return QVec3{};
  }

  void expectColours(const QVec3& origin, const QVec3& others) const {
    const QVec3 o = colourAt({0, 0, 0});
    EXPECT_FLOAT_EQ(o.x, origin.x);
    EXPECT_FLOAT_EQ(o.y, origin.y);
    EXPECT_FLOAT_EQ(o.z, origin.z);
    for (const QVec3& at : {QVec3{0, 0, -20}, QVec3{20, 0, -20}, QVec3{20, 0, 0}}) {
      const QVec3 c = colourAt(at);
      EXPECT_FLOAT_EQ(c.x, others.x);
      EXPECT_FLOAT_EQ(c.y, others.y);
      EXPECT_FLOAT_EQ(c.z, others.z);
    }
  }

  gwNode* world = nullptr;
  gwNode* sun = nullptr;
  gwNode* floor = nullptr;
  gwNode* blocker = nullptr;
};

TEST_F(PreLight, ShadowedVerticesDarkenOnceHoweverOftenItRuns) {
  const QVec3 lit{200, 100, 50}, dark{40, 20, 10};
  EXPECT_EQ(gModPreLightWorld(), 0);
  expectColours(dark, lit);
  EXPECT_TRUE(floor->model->flags & kQModPreLit);
  // A second run changes nothing: 0.2 x 0.2 would ruin the colours.
  EXPECT_EQ(gModPreLightWorld(), 0);
  expectColours(dark, lit);
}

TEST_F(PreLight, WithoutTheSunLightOrTheWorldNothingChanges) {
  const QVec3 lit{200, 100, 50};
  gwNodeSetName(world, "world2");
  EXPECT_EQ(gModPreLightWorld(), 1);
  expectColours(lit, lit);
  gwNodeSetName(world, "world1");
  gwNodeSetName(sun, "moonlight");
  // A node of another class by the sun's name is not the sun.
  gwNode* impostor = gwObject3DNew();
  gwNodeSetName(impostor, "sunlight");
  EXPECT_EQ(gModPreLightWorld(), 1);
  expectColours(lit, lit);
}

TEST_F(PreLight, InactiveOrNonIntersectingNodesAreSkipped) {
  const QVec3 lit{200, 100, 50};
  floor->flags &= ~kGwNodeIntersectSurface;
  EXPECT_EQ(gModPreLightWorld(), 0);
  expectColours(lit, lit);
  EXPECT_FALSE(floor->model->flags & kQModPreLit);
}

}  // namespace
