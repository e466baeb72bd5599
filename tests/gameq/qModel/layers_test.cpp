// Shadow and light-map layers of Direct3D records: which polygons a shadow
// falls on and their texture coordinates, the seven-layer limit, light-map
// pools with their coordinates, colours and alpha, and the layer cursor.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gmod_clip.h"
#include "model_support.h"

namespace {

QHwTexture* fake(int n) { return reinterpret_cast<QHwTexture*>(static_cast<uintptr_t>(0x2000 + n)); }

class Layers : public modtest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // The shadows here carry made-up texture handles: nothing may free them.
    savedFree_ = qVidHookTable.freeTexture;
    qVidHookTable.freeTexture = nullptr;
    savedCursor_ = gModLayerCursor;
    savedOffset_ = gwCameraWrapOffset;
    gwCameraWrapOffset = QVec3{0, 0, 0};
    const QMatrix id{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    qMtxSetCamera(&id);
    gModLayerCursor = QClipLayerCursor{store.data(), store.data() + store.size()};
  }
  void TearDown() override {
    while (QShadow* s = gModShadowFirst()) gModShadowFree(s);
    gModShadowCollect();
    gModShadowSelectCollected();
    gModCollectLights(nullptr, nullptr, 0);
    gModLayerCursor = savedCursor_;
    gwCameraWrapOffset = savedOffset_;
    qVidHookTable.freeTexture = savedFree_;
    ModelTest::TearDown();
  }

  // A record of the horizontal square over x, z in [x0, x1] at world height
  // y, its face normal up (as the shadows' view direction is set below).
  void groundRecord(float x0, float x1, float y) {
    const QMatrix& view = *qMtxGetViewMatrix();
    const QVec3 world[4] = {{x0, y, x0}, {x0, y, x1}, {x1, y, x1}, {x1, y, x0}};
    for (int i = 0; i < 4; ++i) {
      const QVec3& w = world[i];
      positions[i] = QVec3{w.x * view.m[0] + w.y * view.m[3] + w.z * view.m[6] + view.m[9],
                           w.x * view.m[1] + w.y * view.m[4] + w.z * view.m[7] + view.m[10],
                           w.x * view.m[2] + w.y * view.m[5] + w.z * view.m[8] + view.m[11]};
    }
    normal = QVec3{0, 1, 0};
    rec = QClipPolygon{};
    rec.positions = positions;
    rec.faceNormal = &normal;
    rec.attributes = attrs;
    rec.vertexCount = 4;
  }

  // A shadow over x, z in [0, 10], top 5, ground height g, slope x sx.
  QShadow* shadow(int n, float g = 0, float sx = 0) {
    QShadow* s = gModShadowNew();
    gModShadowSetEnabled(s, 1);
    s->minX = s->minZ = 0;
    s->maxX = s->maxZ = 10;
    s->top = 5;
    s->groundHeight = g;
    s->slopeX = sx;
    s->slopeLength = sx < 0 ? -sx : sx;
    s->invWidth = s->invDepth = 0.1f;
    s->viewDirection = QVec3{0, 1, 0};
    s->texture->hwTexture = fake(n);
    return s;
  }

  static void select() {
    gModShadowCollect();
    gModShadowSelectCollected();
  }

  std::vector<QClipLayers> store = std::vector<QClipLayers>(4);
  QVec3 positions[4]{};
  QVec3 normal{};
  QClipAttr attrs[4]{};
  QClipPolygon rec{};

 private:
  QClipLayerCursor savedCursor_{};
  QVec3 savedOffset_{};
  void (*savedFree_)(QHwTexture*) = nullptr;
};

TEST_F(Layers, ShadowFallsOnThePolygonsBelowIt) {
  struct Case {
    const char* name;
    float x0, x1, y;
    QVec3 faceNormal;
    float groundHeight, slopeX;
    bool layer;
    float firstU;  // of the first vertex
  };
  const Case cases[] = {
      {"ground under the shadow", 2, 6, 0, {0, 1, 0}, 0, 0, true, 0.2f},
      {"above the shadow's top", 2, 6, 10, {0, 1, 0}, 0, 0, false, 0},
      {"facing away from the light", 2, 6, 0, {0, -1, 0}, 0, 0, false, 0},
      {"beside the shadow", 20, 24, 0, {0, 1, 0}, 0, 0, false, 0},
      // Under the ground height: carried along the light by 1 x 0.5 first.
      {"under the ground height", 2, 6, 0, {0, 1, 0}, 1, 0.5f, true, 0.25f},
      // Above it and past the line k = 2 x 0.5: keeps its own x.
      {"above the ground, past the line", 4, 8, 3, {0, 1, 0}, 1, 0.5f, true, 0.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shadow(1, c.groundHeight, c.slopeX);
    select();
    gModLayerCursor.next = store.data();
    groundRecord(c.x0, c.x1, c.y);
    normal = c.faceNormal;
    gModAddShadowLayers(&rec, 1);
    if (!c.layer) {
      EXPECT_TRUE(rec.layers == nullptr || rec.layers->count == 0);
    } else {
      ASSERT_NE(rec.layers, nullptr);
      ASSERT_EQ(rec.layers->count, 1);
      EXPECT_EQ(rec.layers->kinds[0], kQClipLayerShadow);
      EXPECT_EQ(rec.layers->textures[0], fake(1));
      EXPECT_NEAR(rec.layers->coords[0][0].u, c.firstU, 1e-5f);
    }
    while (QShadow* s = gModShadowFirst()) gModShadowFree(s);
  }
}

TEST_F(Layers, RecordsHoldAtMostSevenLayers) {
  for (int i = 0; i < 8; ++i) shadow(i);
  select();
  groundRecord(2, 6, 0);
  gModAddShadowLayers(&rec, 1);
  ASSERT_NE(rec.layers, nullptr);
  EXPECT_EQ(rec.layers->count, kQClipMaxLayers);
  // Walked from the last of the camera's list to the first: the first is left out.
  EXPECT_EQ(rec.layers->textures[0], gModShadowCameraList[gModShadowCameraCount - 1]->texture->hwTexture);
  // A full record takes no light map either.
  rec.flags = 0x400;
  gwLightData light{};
  light.flags = kGwLightPoint | kGwLightLightMap;
  light.viewPosition = QVec3{4, 1, -4};
  light.range1 = 1;
  light.range2 = 4;
  light.range2Sq = 16;
  modtest::OnlyLight only;
  only.set(&light);
  gModAddLightMapLayers(&rec, 1, 0);
  EXPECT_EQ(rec.layers->count, kQClipMaxLayers);
}

class LightMaps : public Layers {
 protected:
  // A square of side 2 at eye depth 10 facing the eye, flagged for light maps.
  void facingSquare() {
    const QVec3 p[4] = {{-1, -1, 10}, {1, -1, 10}, {1, 1, 10}, {-1, 1, 10}};
    for (int i = 0; i < 4; ++i) positions[i] = p[i];
    normal = QVec3{0, 0, -1};
    rec = QClipPolygon{};
    rec.positions = positions;
    rec.faceNormal = &normal;
    rec.attributes = attrs;
    rec.vertexCount = 4;
    rec.flags = 0x400;
  }
  void lightAt(float x, float y, float z) {
    light = gwLightData{};
    light.flags = kGwLightPoint | kGwLightLightMap;
    light.viewPosition = QVec3{x, y, z};
    light.range1 = 1;
    light.range2 = 4;
    light.range1Sq = 1;
    light.range2Sq = 16;
    light.inverseSpan = 1.0f / 3;
    light.combined[0] = 0.5f;
    light.combined[1] = 1;
    light.combined[2] = 0.25f;
    only.set(&light);
  }
  gwLightData light{};
  modtest::OnlyLight only;
};

TEST_F(LightMaps, PoolCoordinatesColoursAndAlpha) {
  facingSquare();
  lightAt(0, 0, 8);  // 2 from the plane: alpha (4 - 2) / 3 x 255 = 170
  gModAddLightMapLayers(&rec, 1, 0);
  ASSERT_NE(rec.layers, nullptr);
  ASSERT_EQ(rec.layers->count, 1);
  EXPECT_EQ(rec.layers->kinds[0], kQClipLayerLightMap);
  EXPECT_EQ(rec.layers->alphas[0], 170u << 24);
  // The pool's radius on the plane is sqrt(16 - 4): a vertex 1 to the side
  // sits 0.5 / sqrt(12) from the pool's centre in texture units.
  const float s = 0.5f / std::sqrt(12.0f);
  EXPECT_NEAR(rec.layers->coords[0][0].u, 0.5f + s, 1e-5f);
  EXPECT_NEAR(rec.layers->coords[0][1].u, 0.5f - s, 1e-5f);
  EXPECT_NEAR(rec.layers->colors[0][0][0], 127.5f, 1e-4f);
  EXPECT_NEAR(rec.layers->colors[0][0][1], 255, 1e-4f);
  EXPECT_NEAR(rec.layers->colors[0][0][2], 63.75f, 1e-4f);

  // Textured: through the vertices' stored colours.
  facingSquare();
  for (QClipAttr& a : attrs)
    for (int c = 0; c < 3; ++c) a.word[kQClipWordStored + c] = 100;
  gModAddLightMapLayers(&rec, 1, 1);
  ASSERT_NE(rec.layers, nullptr);
  EXPECT_NEAR(rec.layers->colors[0][2][0], 50, 1e-4f);
}

TEST_F(LightMaps, LightsAtTheEdgesOfTheirReach) {
  struct Case {
    const char* name;
    QVec3 at;
    uint32_t flags;
    bool layer;
    uint32_t alpha;
  };
  const Case cases[] = {
      {"exactly at the far range", {0, 0, 6}, 0x400, false, 0},
      {"within the near range", {0, 0, 9.5f}, 0x400, true, 255u << 24},
      {"off to one side of the pool", {10, 0, 8}, 0x400, false, 0},
      {"record not flagged for light maps", {0, 0, 8}, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gModLayerCursor.next = store.data();
    facingSquare();
    rec.flags = c.flags;
    lightAt(c.at.x, c.at.y, c.at.z);
    gModAddLightMapLayers(&rec, 1, 0);
    if (!c.layer) {
      EXPECT_TRUE(rec.layers == nullptr || rec.layers->count == 0);
    } else {
      ASSERT_NE(rec.layers, nullptr);
      EXPECT_EQ(rec.layers->alphas[0], c.alpha);
    }
  }
  // No layer record left at the cursor: nothing is added, nothing overruns.
  facingSquare();
  lightAt(0, 0, 8);
  gModLayerCursor.next = gModLayerCursor.end;
  gModAddLightMapLayers(&rec, 1, 0);
  EXPECT_EQ(rec.layers, nullptr);
}

}  // namespace
