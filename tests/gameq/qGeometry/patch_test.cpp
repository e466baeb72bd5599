// Model patches cut from a flat terrain of 10 m quads.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../qClass/scene_support.h"
#include "terrain_support.h"
#include "qgeo_model.h"
#include "qvid.h"

namespace {

using scenetest::SceneTest;
using namespace terraintest;

// The terrain tests lay flat ground over a small partitioned world, cut an outline out of it with
// ClipPatch and measure the models the patch then holds. A cut is built as a second model beside
// the node's own, and qGeoCommitPatch puts it into the node. A test that stops before the commit
// therefore frees the cut models itself, while the committing test leaves its model to the node.
class PatchTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    world = gwWorldNew();
    // The extents and the 50 m partition give two cells each way: cell(0, 0) lies over x 0..50 and
    // z 0..-50, cell(1, 1) over x 50..100 and z -50..-100.
    gwWorldSetExtents(world, 100, -100);
    ASSERT_EQ(gwWorldSetPartition(world, 50, -50), 0);
    qGeoSetWorld(world);
  }
  void TearDown() override {
    // Cleared before the base teardown, so that the geometry module does not keep pointing at the
    // world of a finished test.
    qGeoSetWorld(nullptr);
    SceneTest::TearDown();
  }
  // The node is made modifiable and active, and the scene update runs after it joins the world, so
  // a test can clip against it at once. Bounds should be multiples of 10, as flatTerrain lays
  // whole quads.
  gwNode* terrain(const char* name, float x0, float z0, float x1, float z1) {
    gwNode* n = gwObject3DNew();
    gwNodeSetName(n, name);
    gwNodeSetModel(n, flatTerrain(x0, z0, x1, z1));
    gwNodeSetCanModify(n, 1);
    gwNodeSetActive(n, 1);
    EXPECT_EQ(gwNodeAddChild(world, n), 0);
    gwSceneUpdate();
    return n;
  }
  gwPartitionCell* cell(int c, int r) { return gwWorldGetCell(world, c, r); }
  gwNode* world = nullptr;
};

TEST_F(PatchTest, OutlineAcrossThePartitionEdgeIsCutFromTheSpanningTerrain) {
  gwNode* ground = terrain("ground", 0, -100, 100, 0);
  // The ground covers four cells but has a single parent, so a clip that starts from cell(0, 0)
  // must still find it.
  ASSERT_EQ(ground->parentCount, 1);
  // Radius 6 around x = 48 reaches from 42 to 54, across the cell edge at 50. Twelve points
  // enclose 108 square metres, so 9892 of the 10000 should remain.
  std::vector<float> rim = circle(48, -25, 6, 12);
  QGeoPatch* patch = qGeoPatchNew();
  ASSERT_EQ(ClipPatch(12, rim.data(), cell(0, 0), patch), 1);
  ASSERT_EQ(patch->cellCount, 1);
  ASSERT_EQ(patch->cells[0].pairCount, 1);
  EXPECT_EQ(patch->cells[0].pairs[0].node, ground);
  QModel3D* cut = patch->cells[0].pairs[0].model;
  EXPECT_NEAR(areaXZ(cut), 100.0 * 100.0 - outlineArea(rim), 0.05);
  // The points where the rim crosses the quads' edges joined the outline.
  EXPECT_GT(patch->outlineCount, 12u);
  for (uint32_t i = 0; i < patch->outlineCount; ++i) EXPECT_NEAR(patch->outline[3 * i + 1], 0, 1e-4);
  // Texture coordinates and colours carried over by the gradients.
  for (int32_t k = 0; k < cut->polygonCount; ++k) {
    const QPolygon& p = cut->polygons[k];
    for (int i = 0; i < gModPolyVertexCount(&p); ++i) {
      const QVec3& v = cut->vertices[p.vertexIndices[i]];
      ASSERT_NE(p.layerCoords, nullptr);
      // The model keeps each polygon's coordinates near 0 (whole tiles off).
      EXPECT_NEAR(std::remainder(p.layerCoords[0][i].u - v.x / 10, 1.0), 0, 1e-3);
      // The remainder is the distance to the nearest whole number: at z = -25 the plain v is -2.5,
      // and a stored 0.5 is three tiles off, which counts as 0.
      EXPECT_NEAR(std::remainder(p.layerCoords[0][i].v - v.z / 10, 1.0), 0, 1e-3);
      ASSERT_NE(p.colors, nullptr);
      // flatTerrain sets red to x, so a vertex made by the cut must have a red equal to its own x
      // if the colour was interpolated properly.
      EXPECT_NEAR(p.colors[i].x, v.x, 1e-2);
    }
  }
  qGeoCommitPatch(patch);
  EXPECT_EQ(ground->model, cut);
  EXPECT_EQ(cell(0, 0)->featureCount, 1);
  std::free(patch->outline);
  qGeoPatchFree(patch);
}

TEST_F(PatchTest, OutlineInsideOnePolygonIsTriangulatedAsAHole) {
  gwNode* ground = terrain("ground", 0, -50, 50, 0);
  std::vector<float> rim = circle(25, -25, 3, 7);
  QGeoPatch* patch = qGeoPatchNew();
  ASSERT_EQ(ClipPatch(7, rim.data(), cell(0, 0), patch), 1);
  QModel3D* cut = patch->cells[0].pairs[0].model;
  // The outline with its seam has 4 + 7 + 2 = 13 points, the seam's two ends counting twice, and
  // 13 points split into 11 triangles. The 24 untouched quads bring the total to 35.
  EXPECT_EQ(cut->polygonCount, 24 + 4 + 7) << "the quad around the hole becomes (4 + 7) triangles";
  EXPECT_NEAR(areaXZ(cut), 50.0 * 50.0 - outlineArea(rim), 0.05);
  EXPECT_EQ(ground->model->polygonCount, 25) << "nothing changes before the commit";
  std::free(patch->outline);
  // The models are reached through the patch, so they go before the patch itself.
  for (int i = 0; i < patch->cells[0].pairCount; ++i) gModFreeModel(patch->cells[0].pairs[i].model);
  qGeoPatchFree(patch);
}

TEST_F(PatchTest, PolygonsInsideTheOutlineDisappear) {
  terrain("ground", 0, -50, 50, 0);
  // A square outline around the quad 20..30 x -30..-20, larger by 2 (turning
  // as a crater's rim does).
  std::vector<float> rim{18, 0, -18, 32, 0, -18, 32, 0, -32, 18, 0, -32};
  QGeoPatch* patch = qGeoPatchNew();
  ASSERT_EQ(ClipPatch(4, rim.data(), cell(0, 0), patch), 1);
  QModel3D* cut = patch->cells[0].pairs[0].model;
  // The 196 square metres are the middle quad's 100, four side strips of 10 x 2 and four corners
  // of 2 x 2.
  EXPECT_NEAR(areaXZ(cut), 2500.0 - 14.0 * 14.0, 0.05);
  std::free(patch->outline);
  gModFreeModel(cut);
  qGeoPatchFree(patch);
}

TEST_F(PatchTest, AnExistingFeatureUnderTheOutlineRefusesTheCut) {
  gwNode* ground = terrain("ground", 0, -50, 50, 0);
  gwNode* feature = gwObject3DNew();
  gwNodeSetModel(feature, flatTerrain(20, -30, 30, -20));
  // The feature covers the quad 20..30 x -30..-20 and has the user flag set; unlike the ground it
  // is not marked modifiable.
  gwNodeSetUserFlag(feature, 1);
  gwNodeSetActive(feature, 1);
  gwNodeAddChild(world, feature);
  gwSceneUpdate();
  // Reaches from about x 26 to 34, so half of it lies over plain ground. The partial overlap is
  // enough to refuse the whole cut.
  std::vector<float> rim = circle(30, -25, 4, 7);
  QGeoPatch* patch = qGeoPatchNew();
  EXPECT_EQ(ClipPatch(7, rim.data(), cell(0, 0), patch), 0);
  EXPECT_EQ(patch->cellCount, 0);
  EXPECT_EQ(patch->cells, nullptr);
  EXPECT_EQ(ground->model->polygonCount, 25);
  // An outline away from the feature cuts.
  std::vector<float> away = circle(5, -5, 3, 7);
  // The refused call left the patch empty, so the same patch can take this cut.
  EXPECT_EQ(ClipPatch(7, away.data(), cell(0, 0), patch), 1);
  std::free(patch->outline);
  gModFreeModel(patch->cells[0].pairs[0].model);
  qGeoPatchFree(patch);
  EXPECT_EQ(ClipPatch(7, nullptr, cell(0, 0), patch), -1);
}

TEST_F(PatchTest, NoTerrainUnderTheOutlineKeepsNoCell) {
  terrain("ground", 0, -50, 50, 0);
  std::vector<float> rim = circle(75, -75, 4, 7);
  QGeoPatch* patch = qGeoPatchNew();
  // Finding nothing to cut gives 0 and an empty patch, unlike the -1 for a null outline.
  EXPECT_EQ(ClipPatch(7, rim.data(), cell(1, 1), patch), 0);
  EXPECT_EQ(patch->cellCount, 0);
  qGeoPatchFree(patch);
}

TEST(GeoColours, CacheKeepsAtMostItsSizeAndNoTwinPoints) {
  qGeoColorCacheReset(0, 0, 0, 100);
  const float c[3] = {10, 20, 30};
  // The 80 points differ and lie within the radius of 100, so neither the twin check nor the
  // distance check turns one away and the count stops at the capacity.
  for (int i = 0; i < 80; ++i) {
    const float p[3] = {float(i), 0, 0};
    qGeoColorCacheAdd(p, nullptr, c);
  }
  EXPECT_EQ(qGeoColorCacheCount(), kQGeoColorCacheSize);
  qGeoColorCacheReset(0, 0, 0, 100);
  const float p[3] = {1, 5, 1};
  qGeoColorCacheAdd(p, nullptr, c);
  qGeoColorCacheAdd(p, nullptr, c);
  const float outside[3] = {200, 0, 0};
  qGeoColorCacheAdd(outside, nullptr, c);
  // One entry from three calls: the second is a twin of the first, and the third lies 200 from the
  // centre, past the radius of 100.
  EXPECT_EQ(qGeoColorCacheCount(), 1);
  float out[3];
  EXPECT_EQ(qGeoColorCacheLookup(outside, nullptr, out), 1) << "the first entry when none is near";
  EXPECT_EQ(out[2], 30);
  qGeoColorCacheReset(0, 0, 0, 1);
  // The reset emptied the cache, so there is no first entry to fall back on and the lookup reports
  // 0.
  EXPECT_EQ(qGeoColorCacheLookup(p, nullptr, out), 0);
}

TEST_F(PatchTest, ColourMaterialsPackScaledChannels) {
  qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  EXPECT_EQ(qGeoMaterialFromColor(255, 0, 0)->packedColor, 0xF800);
  EXPECT_EQ(qGeoMaterialFromColor(0, 0, 255)->packedColor, 0x001F);
  // Red has 5 bits here: 128 scales to 16, and 16 shifted up by 11 is 0x8000. The low five bits of
  // 128 would give 0.
  EXPECT_EQ(qGeoMaterialFromColor(128, 0, 0)->packedColor, 0x8000) << "half the red, not the low bits of 128";
}

}  // namespace
