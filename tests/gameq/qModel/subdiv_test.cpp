// Light subdivision: which polygons a subdividing point light reaches, the
// split threshold and its floor, a mesh without T-junctions, boundary
// vertices pushed outward on the screen, stores that stop splitting when
// full, and the squared falloff between the light's two ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gmod_clip.h"
#include "model_support.h"

namespace {

std::vector<QVidTLVertex> gSent;
void captureTextured(int32_t count, QTextureEntry*, float, int32_t) {
  gSent.insert(gSent.end(), qVidVertexArray, qVidVertexArray + count);
}
void captureOpaque(int32_t, int32_t count, int32_t) { gSent.insert(gSent.end(), qVidVertexArray, qVidVertexArray + count); }
int gLitSent = 0;
void captureLit(int32_t, int32_t count, QTextureEntry*, float, int32_t) {
  ++gLitSent;
  gSent.insert(gSent.end(), qVidVertexArray, qVidVertexArray + count);
}

class Subdivision : public modtest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    savedProjection_ = qProjection;
    savedHooks_ = qVidHookTable;
    qVidRenderMode = 1;
    qProjSetViewport(0, 0, 50, 50, 1, 1, 1, 1000);
    qVidHookTable.texturedPoly = captureTextured;  // must stay unused: it drops the vertex colours
    qVidHookTable.opaquePoly = captureOpaque;
    qVidHookTable.litPolyD = captureLit;
    gSent.clear();
    gLitSent = 0;
    material = modtest::flat(100, 100, 100);
    polygon.priority = 0;
    polygon.layerCount = 1;
    polygon.layerMaterials = &material;
  }
  void TearDown() override {
    gModSubdivTestLimit(-1, -1);
    gModCollectLights(nullptr, nullptr, 0);
    qVidHookTable = savedHooks_;
    qProjection = savedProjection_;
    ModelTest::TearDown();
  }

  // A square of side 2h at depth z facing the camera, as the Direct3D
  // drawing's record: camera positions, screen vertices, material colour 100.
  void square(float h, float z = 10) {
    const QVec3 corners[4] = {{-h, -h, z}, {h, -h, z}, {h, h, z}, {-h, h, z}};
    for (int i = 0; i < 4; ++i) {
      positions[i] = corners[i];
      QVec3 s;
      qProjProjectPointsPersp(&corners[i], &s, 1);
      // The drawing packs the reciprocal w only after subdivision: left 0.
      hw[i] = QVidTLVertex{s.x, s.y, s.z, 0, 0, 0, 0, 0};
      attrs[i] = QClipAttr{};
      for (int k = 0; k < 3; ++k) attrs[i].word[kQClipWordStored + k] = 100;
    }
    rec = QClipPolygon{};
    rec.polygon = &polygon;
    rec.positions = positions;
    rec.attributes = attrs;
    rec.hwVertices = hw;
    rec.vertexCount = 4;
  }

  // One white subdividing point light at (x, y, z) in eye space that reaches the model.
  void light(float x, float y, float z, float range1, float range2) {
    lightData = gwLightData{};
    lightData.flags = kGwLightPoint | kGwLightRangeLimited | kGwLightSubdivide;
    lightData.viewPosition = QVec3{x, y, z};
    lightData.range1 = range1;
    lightData.range2 = range2;
    lightData.range1Sq = range1 * range1;
    lightData.range2Sq = range2 * range2;
    lightData.ambientIntensity = 0.25f;
    lightData.diffuseIntensity = 0.75f;
    lightData.color[0] = lightData.color[1] = lightData.color[2] = 1;
    only.set(&lightData);
  }

  // Every shared edge is shared both ways; an unshared edge joins two
  // vertices on the incoming polygon's outline.
  static void expectNoTJunctions() {
    int32_t tc = 0, vc = 0;
    const gModSubdivTriangle* t = gModSubdivTriangles(&tc);
    const gModSubdivVertex* v = gModSubdivVertices(&vc);
    auto onOutline = [&](int32_t i) { return i < 4 || v[i].boundary; };
    for (int32_t i = 0; i < tc; ++i) {
      for (int e = 0; e < 3; ++e) {
        const int32_t a = t[i].v[e], b = t[i].v[(e + 1) % 3];
        const int32_t u = t[i].neighbour[e];
        if (u < 0) {
          EXPECT_TRUE(onOutline(a) && onOutline(b)) << "triangle " << i << " edge " << e;
          continue;
        }
        bool back = false;
        for (int f = 0; f < 3; ++f)
          back = back || (t[u].v[f] == b && t[u].v[(f + 1) % 3] == a && t[u].neighbour[f] == i);
        EXPECT_TRUE(back) << "triangle " << i << " edge " << e << " and triangle " << u;
      }
    }
  }

  QMaterial* material = nullptr;
  QPolygon polygon{};
  QVec3 positions[4]{};
  QVidTLVertex hw[4]{};
  QClipAttr attrs[4]{};
  QClipPolygon rec{};
  gwLightData lightData{};
  modtest::OnlyLight only;

 private:
  QProjection savedProjection_{};
  QVidHookTable savedHooks_{};
};

TEST_F(Subdivision, PolygonOutOfEveryLightsReachIsDrawnNormally) {
  square(10);
  light(100, 0, 10, 2, 6);
  EXPECT_EQ(gModNeedsSubdivision(&rec), 0);
  EXPECT_EQ(gModDrawSubdividedDirect3D(&rec), 0);
  EXPECT_TRUE(gSent.empty());
  light(0, 0, 9, 2, 6);
  EXPECT_EQ(gModNeedsSubdivision(&rec), 1);
  // A light without the subdivide flag is not asked.
  lightData.flags &= ~kGwLightSubdivide;
  EXPECT_EQ(gModNeedsSubdivision(&rec), 0);
}

TEST_F(Subdivision, SplitsNearTheLightLeaveNoTJunctions) {
  square(10);
  light(0, 0, 9, 2, 6);
  ASSERT_EQ(gModDrawSubdividedDirect3D(&rec), 1);
  int32_t tc = 0, vc = 0;
  gModSubdivTriangles(&tc);
  gModSubdivVertices(&vc);
  EXPECT_GT(tc, 4);
  EXPECT_GT(vc, 5);
  EXPECT_EQ(gSent.size(), static_cast<size_t>(3 * tc));
  expectNoTJunctions();
}

TEST_F(Subdivision, ThresholdNeverFallsBelowThirty) {
  struct Case {
    const char* name;
    float half, range1, range2;
    bool splits;
  };
  const Case cases[] = {
      // Fan triangles of squared size 4.4 stay whole under a tiny light...
      {"small polygon, tiny light", 2, 0.25f, 1, false},
      // ...and so do ones of 28.9 (below the floor of 30) ...
      {"below the floor", 5.1f, 0.25f, 1, false},
      // ...while ones of 31.2 are split.
      {"above the floor", 5.3f, 0.25f, 1, true},
      // A larger light raises the threshold: 0.2 x 20^2 = 80 keeps size 31.2 whole.
      {"raised threshold", 5.3f, 19, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    square(c.half);
    light(0, 0, 10, c.range1, c.range2);
    ASSERT_EQ(gModDrawSubdividedDirect3D(&rec), 1);
    int32_t tc = 0;
    gModSubdivTriangles(&tc);
    EXPECT_EQ(tc > 4, c.splits);
  }
}

TEST_F(Subdivision, BoundaryVerticesMoveOnePixelOutward) {
  square(10);
  light(0, 0, 9, 2, 6);
  ASSERT_EQ(gModDrawSubdividedDirect3D(&rec), 1);
  int32_t vc = 0;
  const gModSubdivVertex* v = gModSubdivVertices(&vc);
  const QVec3 mid = v[4].screen;
  int boundary = 0;
  for (int32_t i = 5; i < vc; ++i) {
    QVec3 s;
    qProjProjectPointsPersp(&v[i].position, &s, 1);
    const float before = std::hypot(s.x - mid.x, s.y - mid.y);
    const float after = std::hypot(v[i].screen.x - mid.x, v[i].screen.y - mid.y);
    EXPECT_NEAR(after, v[i].boundary ? before + 1 : before, 1e-3f) << i;
    boundary += v[i].boundary;
  }
  EXPECT_GT(boundary, 0);
}

TEST_F(Subdivision, FullStoresStopTheSplittingAndWhatWasMadeIsDrawn) {
  square(10);
  light(0, 0, 9, 2, 6);
  gModSubdivTestLimit(8, 9);
  ASSERT_EQ(gModDrawSubdividedDirect3D(&rec), 1);
  int32_t tc = 0, vc = 0;
  gModSubdivTriangles(&tc);
  gModSubdivVertices(&vc);
  EXPECT_LE(vc, 8);
  EXPECT_LE(tc, 9);
  EXPECT_GT(tc, 4);
  EXPECT_EQ(gSent.size(), static_cast<size_t>(3 * tc));
  expectNoTJunctions();
}

TEST_F(Subdivision, FalloffIsFullAtTheInnerRangeAndNothingAtTheOuter) {
  square(10);
  light(0, 0, 0, 2, 6);
  ASSERT_EQ(gModNeedsSubdivision(&rec), 1);  // collects the light
  struct Case {
    const char* name;
    float distance;
    float lit;  // base 10 + f x (0.25 + 0.75) x material 100
  };
  const Case cases[] = {{"inner range", 2, 110}, {"halfway", 4, 35}, {"outer range", 6, 10}, {"beyond", 7, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gModSubdivVertex v{};
    v.position = QVec3{c.distance, 0, 0};
    for (int k = 0; k < 3; ++k) {
      v.base[k] = 10;
      v.material[k] = 100;
    }
    gModLightSubdivVertex(&v);
    EXPECT_NEAR(v.lit[0], c.lit, 1e-3f);
  }
}

}  // namespace

namespace {

struct LayeredCall {
  int32_t count;
  QClipLayers layers;
  std::vector<QVidTLVertex> v;
};
std::vector<LayeredCall> gLayered;
void captureBatch(int32_t count, QTextureEntry*) {
  ASSERT_NE(gModBatchLayers, nullptr);
  gLayered.push_back(LayeredCall{count, *gModBatchLayers, {qVidVertexArray, qVidVertexArray + count}});
}

// A polygon with a shadow layer and a light-map layer is subdivided like any
// other, and each triangle goes through the layered hook with both layers,
// their coordinates (and the pool's colours) carried to the new vertices.
TEST_F(Subdivision, LayeredPolygonsAreSubdividedWithTheirLayers) {
  square(10);
  light(0, 0, 9, 2, 6);
  QClipLayers layers{};
  layers.count = 2;
  layers.kinds[0] = kQClipLayerShadow;
  layers.kinds[1] = kQClipLayerLightMap;
  layers.alphas[1] = 0x80000000u;
  // Layer coordinates follow the screen: u = x / 50, v = y / 50 (shadow), and
  // the reverse (pool), whose colour runs with x.
  for (int i = 0; i < 4; ++i) {
    layers.coords[0][i] = QTexCoord{hw[i].x / 50, hw[i].y / 50};
    layers.coords[1][i] = QTexCoord{1 - hw[i].x / 50, 1 - hw[i].y / 50};
    for (int c = 0; c < 3; ++c) layers.colors[1][i][c] = hw[i].x;
  }
  rec.layers = &layers;
  gLayered.clear();
  qVidHookTable.drawBatch = captureBatch;
  ASSERT_EQ(gModDrawSubdividedDirect3D(&rec), 1);
  int32_t tc = 0;
  gModSubdivTriangles(&tc);
  EXPECT_GT(tc, 4);
  EXPECT_TRUE(gSent.empty()) << "no triangle goes through the single-texture hooks";
  ASSERT_EQ(gLayered.size(), static_cast<size_t>(tc));
  for (const LayeredCall& c : gLayered) {
    ASSERT_EQ(c.count, 3);
    ASSERT_EQ(c.layers.count, 2);
    EXPECT_EQ(c.layers.kinds[0], kQClipLayerShadow);
    EXPECT_EQ(c.layers.kinds[1], kQClipLayerLightMap);
    EXPECT_EQ(c.layers.alphas[1], 0x80000000u);
    for (int k = 0; k < 3; ++k) {
      // Interpolated on the camera-space plane, which maps to the screen
      // linearly at a constant depth; boundary vertices moved a pixel outward
      // keep the coordinates of their unmoved place.
      EXPECT_NEAR(c.layers.coords[0][k].u * 50, c.v[k].x, 1.01f);
      EXPECT_NEAR(c.layers.coords[0][k].v * 50, c.v[k].y, 1.01f);
      EXPECT_NEAR(c.layers.coords[1][k].u, 1 - c.layers.coords[0][k].u, 1e-4f);
      EXPECT_NEAR(c.layers.colors[1][k][0], c.v[k].x, 1.01f);
    }
  }
}

}  // namespace

namespace {

// A textured polygon's triangles go through the lit hook, which keeps each
// vertex's lit colour; the plain textured hook would paint them white.
TEST_F(Subdivision, TexturedTrianglesKeepTheirLitColours) {
  modtest::TestTexture texture;
  material = modtest::textured(&texture.entry);
  square(10);
  light(0, 0, 9, 2, 6);
  ASSERT_EQ(gModDrawSubdividedDirect3D(&rec), 1);
  int32_t tc = 0;
  gModSubdivTriangles(&tc);
  EXPECT_EQ(gLitSent, tc);
  ASSERT_EQ(gSent.size(), static_cast<size_t>(3 * tc));
  bool brighter = false, unlit = false;
  for (const QVidTLVertex& v : gSent) {
    const uint32_t red = (v.diffuse >> 16) & 0xFF;
    brighter = brighter || red > 100;  // near the light
    unlit = unlit || red == 100;  // the corners, beyond its reach
  }
  EXPECT_TRUE(brighter && unlit);
}

}  // namespace
