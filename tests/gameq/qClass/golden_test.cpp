// Golden images of the reference scene at 64 x 48: views along the camera
// path, a steep view that clips the terrain at the near plane, close and
// distant views of a tower that pick its two levels of detail, and views
// that take the scene's lights and fog apart: fog with no light at all, the
// sun alone, one lamp alone. Set TROV_UPDATE_GOLDEN=1 to write the images
// anew (see golden/README.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gcls.h"
#include "gmod_clip.h"
#include "qimg.h"
#include "qrndr.h"
#include "qvid.h"
#include "golden.h"
#include "refscene.h"
#include "trov_test.h"

#ifdef TROV_GOLDEN_DIR

namespace {

constexpr int kW = 64, kH = 48;

// The golden image `name` of this folder against the pixels.
int compareGolden(const std::string& name, const std::vector<uint16_t>& pixels) {
  return trovtest::compareGolden(std::string(TROV_GOLDEN_DIR) + "/" + name + ".trg", pixels, kW, kH);
}

// Sum of the three channels of a 565 pixel, each scaled to 0..255.
int brightness(uint16_t p) { return ((p >> 11) << 3) + (((p >> 5) & 63) << 2) + ((p & 31) << 3); }

struct View {
  const char* name;
  bool onPath;
  int frame, frames;  // on the path
  float x, y, z, pitch, yaw;  // else
};

class Golden : public trovtest::HeadlessTest {};

TEST_F(Golden, ReferenceSceneViews) {
  refscene::Options o;
  o.width = kW;
  o.height = kH;
  refscene::Scene scene(o);
  gwNode* tower = gwListFindByName(kGwListAll, "tower0");
  ASSERT_NE(tower, nullptr);
  float tx = 0, ty = 0, tz = 0;
  gwObject3DGetTranslate(tower, &tx, &ty, &tz);
  const float side = tz < -3200 ? 1.0f : -1.0f;  // yaw 0 looks along -z
  const float yaw = side > 0 ? 0.0f : 3.14159265f;
  const View views[] = {
      {"path0", true, 0, 4, 0, 0, 0, 0, 0},
      {"path1", true, 1, 4, 0, 0, 0, 0, 0},
      {"steep", false, 0, 0, 3200, refscene::Scene::groundHeight(3200, -3200) + 3, -3200, -1.2f, 0.5f},
      // The tower from 40 m (near model) and, zoomed in, from 300 m (far
      // model), seen from the side of the world's middle.
      {"tower_near", false, 0, 0, tx, ty + 10, tz + 40 * side, 0, yaw},
      {"tower_far", false, 0, 0, tx, ty + 10, tz + 300 * side, 0, yaw},
  };
  for (const View& v : views) {
    if (v.onPath)
      scene.placeCamera(v.frame, v.frames);
    else
      scene.placeCamera(v.x, v.y, v.z, v.pitch, v.yaw);
    const float zoom = std::string(v.name) == "tower_far" ? 6.0f : 1.0f;
    gwCameraSetZoom(scene.camera(), zoom, zoom);
    scene.render();
    EXPECT_EQ(compareGolden(v.name, scene.pixels()), 0) << v.name;
  }
}

// A smaller world (16 x 16 cells, no towers, no small polygons dropped)
// with its lights and fog taken apart. Each picture is checked against its
// golden image, and against the same view without the effect, so that an
// effect that silently did nothing could not be written into a golden image
// unnoticed.
class GoldenEffects : public trovtest::HeadlessTest {
 protected:
  virtual bool onDevice() const { return false; }
  void SetUp() override {
    HeadlessTest::SetUp();
    refscene::Options o;
    o.width = kW;
    o.height = kH;
    o.cells = 16;
    o.objects = 0;
    o.device3D = onDevice();
    scene_ = std::make_unique<refscene::Scene>(o);
    ASSERT_TRUE(scene_->ok());
    // At this size the distant ground is all below a pixel: keep every
    // polygon so that the effects reach the far plane.
    gModSetSmallPolygonReject(0.0f);
    world_ = scene_->world();
    sun_ = gwListFindByName(kGwListAll, "sun");
    lamp_ = gwListFindByName(kGwListAll, "lamp7");  // the white one
    ASSERT_NE(sun_, nullptr);
    ASSERT_NE(lamp_, nullptr);
  }
  void TearDown() override {
    scene_.reset();
    HeadlessTest::TearDown();
  }
  // Takes every light but `keep` (may be null) out of the world.
  void keepOnly(gwNode* keep) {
    for (const char* name : {"sun", "lamp0", "lamp1", "lamp2", "lamp3", "lamp4", "lamp5", "lamp6", "lamp7"}) {
      gwNode* l = gwListFindByName(kGwListAll, name);
      ASSERT_NE(l, nullptr) << name;
      if (l != keep) {
        ASSERT_EQ(gwWorldRemoveLight(world_, l), 0) << name;
      }
    }
  }
  // World settings take effect at the world's next update.
  void setFog(int32_t state) {
    gwWorldSetFogState(world_, state);
    gwWorldUpdate(world_);
  }
  std::vector<uint16_t> draw() {
    scene_->render();
    return scene_->pixels();
  }
  // Mean brightness of the lower half of the picture (the ground).
  static double groundBrightness(const std::vector<uint16_t>& px) {
    double sum = 0;
    for (int y = kH / 2; y < kH; ++y)
      for (int x = 0; x < kW; ++x) sum += brightness(px[static_cast<size_t>(y * kW + x)]);
    return sum / (kW * kH / 2);
  }

  std::unique_ptr<refscene::Scene> scene_;
  gwNode* world_ = nullptr;
  gwNode* sun_ = nullptr;
  gwNode* lamp_ = nullptr;
};

TEST_F(GoldenEffects, FogWithoutLights) {
  keepOnly(nullptr);
  // High over one edge, looking across the ground to the far plane, so that
  // the fog's whole range is in view.
  const float x = 800, z = -50;
  scene_->placeCamera(x, refscene::Scene::groundHeight(x, z) + 150, z, -0.12f, 0.0f);
  setFog(0);
  const std::vector<uint16_t> clear = draw();
  setFog(1);
  const std::vector<uint16_t> fogged = draw();
  EXPECT_EQ(compareGolden("fog_only", fogged), 0);
  // Fog leaves the near ground as it is and greys the distance towards the
  // fog colour (pale blue: more blue than red).
  int changed = 0;
  for (size_t i = 0; i < clear.size(); ++i) changed += clear[i] != fogged[i];
  EXPECT_GT(changed, kW * kH / 20);
  const auto row = [&](const std::vector<uint16_t>& px, int y) {
    double s = 0;
    for (int x2 = 0; x2 < kW; ++x2) s += brightness(px[static_cast<size_t>(y * kW + x2)]);
    return s;
  };
  EXPECT_EQ(row(clear, kH - 1), row(fogged, kH - 1)) << "the nearest row lies short of the fog";
}

TEST_F(GoldenEffects, SunAlone) {
  keepOnly(sun_);
  setFog(0);
  const float x = 800, z = -800;
  scene_->placeCamera(x, refscene::Scene::groundHeight(x, z) + 20, z, -0.4f, 0.8f);
  const std::vector<uint16_t> lit = draw();
  EXPECT_EQ(compareGolden("sun_only", lit), 0);
  gwWorldRemoveLight(world_, sun_);
  const std::vector<uint16_t> unlit = draw();
  EXPECT_NE(lit, unlit) << "the sun changes the ground's shade";
}

TEST_F(GoldenEffects, OneLampAlone) {
  keepOnly(lamp_);
  setFog(0);
  gwLightData placement{};  // a point source: flags 0
  ASSERT_EQ(gwLightGetWorldPlacement(lamp_, &placement), 0);
  const float lx = placement.worldPosition.x, ly = placement.worldPosition.y, lz = placement.worldPosition.z;
  // From 30 m south of the lamp and above it, looking down at its pool of light.
  scene_->placeCamera(lx, ly + 25, lz + 30, -0.7f, 0.0f);
  const std::vector<uint16_t> lit = draw();
  EXPECT_EQ(compareGolden("lamp_only", lit), 0);
  gwWorldRemoveLight(world_, lamp_);
  const std::vector<uint16_t> dark = draw();
  EXPECT_GT(groundBrightness(lit), groundBrightness(dark) + 10) << "the lamp brightens the ground beneath it";
}

// ---- the same scene through the 3D device --------------------------------------------

// The picture in the render buffer's top-left corner (where the scene draws).
std::vector<uint16_t> renderCorner() {
  std::vector<uint16_t> px(static_cast<size_t>(kW * kH), 0);
  if (qVidLockRenderBuffer() != 0) return px;
  const auto* base = reinterpret_cast<const uint8_t*>(qVidRenderBufferDesc.pixels);
  for (int y = 0; y < kH; ++y)
    std::memcpy(&px[static_cast<size_t>(y * kW)], base + static_cast<ptrdiff_t>(y) * qVidRenderBufferDesc.pitch,
                kW * sizeof(uint16_t));
  qVidUnlockRenderBuffer();
  return px;
}

int pixelsDiffering(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

TEST_F(Golden, ReferenceSceneOnTheDevice) {
  refscene::Options o;
  o.width = kW;
  o.height = kH;
  o.device3D = true;
  refscene::Scene scene(o);
  ASSERT_TRUE(scene.ok());
  ASSERT_NE(qVidGetDevice3D(), nullptr);
  scene.placeCamera(0, 4);
  scene.render();
  const std::vector<uint16_t> path0 = scene.pixels();
  EXPECT_EQ(compareGolden("device_path0", path0), 0);
  // The lower half is ground, not sky.
  const uint16_t sky = path0[0];
  int ground = 0;
  for (int i = kW * kH / 2; i < kW * kH; ++i) ground += path0[static_cast<size_t>(i)] != sky;
  EXPECT_GT(ground, kW * kH / 2 * 9 / 10);
  scene.placeCamera(1, 4);
  scene.render();
  EXPECT_EQ(compareGolden("device_path1", scene.pixels()), 0);
}

// A small world (no towers) drawn opaque, then translucent (sorted far to
// near), then additive, then under the screen tint, on the device.
TEST_F(Golden, TranslucentAdditiveAndTintOnTheDevice) {
  refscene::Options o;
  o.width = kW;
  o.height = kH;
  o.cells = 16;
  o.objects = 0;
  o.device3D = true;
  refscene::Scene scene(o);
  ASSERT_TRUE(scene.ok());
  const float x = 800, z = -800;
  scene.placeCamera(x, refscene::Scene::groundHeight(x, z) + 20, z, -0.4f, 0.8f);
  scene.render();
  const std::vector<uint16_t> opaque = scene.pixels();

  gModSetOpacity(0.5f);
  scene.render();
  const std::vector<uint16_t> translucent = scene.pixels();
  EXPECT_EQ(compareGolden("device_translucent", translucent), 0);
  EXPECT_GT(pixelsDiffering(opaque, translucent), kW * kH / 4) << "the sky shows through the ground";

  gwNode* cell = gwListFindByName(kGwListAll, "cell8_8");
  ASSERT_NE(cell, nullptr);
  QImage* grass = gModPolyMaterial(&cell->model->polygons[0])->texture->image;
  const int16_t kept = grass->textureFlags;
  grass->textureFlags |= kQImgTexAdditive;
  scene.render();
  const std::vector<uint16_t> additive = scene.pixels();
  grass->textureFlags = kept;
  gModSetOpacity(1.0f);
  EXPECT_EQ(compareGolden("device_additive", additive), 0);
  EXPECT_GT(pixelsDiffering(translucent, additive), kW * kH / 8) << "added, not blended";

  scene.render();
  const QVidRect rect{0, 0, kW, kH};
  qVidD3DSetViewportTint(0xF800, 0.5f, &rect);
  qVidBeginScene();
  qVidHookTable.drawTint();
  qVidEndScene();
  const std::vector<uint16_t> tinted = renderCorner();
  EXPECT_EQ(compareGolden("device_tint", tinted), 0);
  for (size_t i = 0; i < tinted.size(); i += 97) EXPECT_GE(tinted[i] >> 11, opaque[i] >> 11) << "redder";
}

// ---- shadows, light maps and subdivision through the 3D device --------------------------

// The small world of the effects views on the 3D device, the sun alone, no fog.
class GoldenDeviceEffects : public GoldenEffects {
 protected:
  bool onDevice() const override { return true; }
  void SetUp() override {
    GoldenEffects::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(qVidGetDevice3D(), nullptr);
    setFog(0);
  }
  void TearDown() override {
    while (QShadow* s = gModShadowFirst()) {
      gModShadowReleaseTexture(s);
      gModShadowFree(s);
    }
    gModSetShadows(0);
    if (pool_.hwTexture) qVidFreeTexture(pool_.hwTexture);
    qVidSetLightMapTexture(nullptr);
    qVidLightMapMode = -1;
    GoldenEffects::TearDown();
  }

  // A square plate of half size h floating `above` metres over the ground at
  // (x, z), facing up, in the ground's own material.
  gwNode* plate(float x, float z, float h, float above) {
    gwNode* cell = gwListFindByName(kGwListAll, "cell8_8");
    EXPECT_NE(cell, nullptr);
    QMaterial* mat = gModPolyMaterial(&cell->model->polygons[0]);
    const QVec3 q[4] = {{-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h}};
    static const QTexCoord uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const QTexCoord* layers[1] = {uv};
    const QIdSet any{0, {kQIdAny, kQIdAny, kQIdAny}};
    QModel3D* m = gModNewModel();
    gModAddPolygon(m, 4, q, nullptr, layers, 0, nullptr, 1, &mat, 0, 0, 0, &any, nullptr);
    gModSetLightingFlag(m, 1);
    gwNode* n = gwObject3DNew();
    gwNodeSetName(n, "plate");
    gwNodeSetModel(n, m);
    gwObject3DTranslate(n, x, refscene::Scene::groundHeight(x, z) + above, z);
    gwWorldAddChild(world_, n);
    gwSceneUpdate();
    gwWorldUpdate(world_);
    return n;
  }

  // A radial pool: white in the middle, falling to black at the edge.
  void makePool() {
    constexpr int kPool = 32;
    poolTexels_.resize(kPool * kPool);
    for (int y = 0; y < kPool; ++y)
      for (int x = 0; x < kPool; ++x) {
        const float dx = (static_cast<float>(x) + 0.5f) / kPool - 0.5f, dy = (static_cast<float>(y) + 0.5f) / kPool - 0.5f;
        const float f = std::max(0.0f, 1.0f - 2.0f * std::sqrt(dx * dx + dy * dy));
        const int v = static_cast<int>(f * 255.0f);
        poolTexels_[static_cast<size_t>(y * kPool + x)] = qVidPackColor(v, v, v);
      }
    poolImage_.width = poolImage_.height = kPool;
    poolImage_.pixelCount = kPool * kPool;
    poolImage_.pitch = kPool;
    poolImage_.flags = kQImgFlag16Bit;
    poolImage_.pixels = poolTexels_.data();
    qRndrSetTextureMetrics(&poolImage_);
    pool_.image = &poolImage_;
    pool_.hwTexture = qVidCreateTexture(&pool_);
    ASSERT_NE(pool_.hwTexture, nullptr);
    qVidSetLightMapTexture(&pool_);
    qVidLightMapMode = 0;
  }

  // The white lamp under a dim sun, so that what the lamp adds shows.
  void lampUnderDimSun() {
    for (const char* name : {"lamp0", "lamp1", "lamp2", "lamp3", "lamp4", "lamp5", "lamp6"})
      ASSERT_EQ(gwWorldRemoveLight(world_, gwListFindByName(kGwListAll, name)), 0) << name;
    gwLightSetAmbient(sun_, 0.2f);
    gwLightSetDiffuse(sun_, 0.2f);
    gwWorldUpdate(world_);
  }

  QImage poolImage_{};
  QTextureEntry pool_{};
  std::vector<uint16_t> poolTexels_;
};

// Pixels of b darker than the same pixel of a (by the channels' sum).
int darker(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += brightness(b[i]) + 24 < brightness(a[i]);
  return n;
}

TEST_F(GoldenDeviceEffects, ShadowOnTexturedGround) {
  keepOnly(sun_);
  const float x = 800, z = -800;
  // Steeply down at the ground 12 m ahead, where a plate floats 6 m up.
  scene_->placeCamera(x, refscene::Scene::groundHeight(x, z) + 30, z, -1.2f, 0.0f);
  const float px = x, pz = z - 12;
  gwNode* caster = plate(px, pz, 3, 6);
  const std::vector<uint16_t> plain = draw();

  gModShadowInit();
  ASSERT_EQ(gModGetShadows(), 1) << "the reference device takes shadows";
  QShadow* s = gModShadowNew();
  gModShadowSetSize(s, 32, 32);
  gModShadowSetOwner(s, caster);
  gModShadowSetEnabled(s, 1);
  gModShadowSetColor(s, qVidPackColor(0, 0, 0));
  const QVec3 at{px, refscene::Scene::groundHeight(px, pz) + 6, pz};
  gModShadowSetPosition(s, &at);
  const QVec3 light{0.4f, -1.0f, 0.3f};
  ASSERT_EQ(gModShadowRender(s, &light, refscene::Scene::groundHeight(px, pz)), 0);
  gModShadowUpload(s);
  ASSERT_NE(s->texture->hwTexture, nullptr);
  const std::vector<uint16_t> shadowed = draw();
  EXPECT_EQ(compareGolden("device_shadow", shadowed), 0);
  EXPECT_GT(darker(plain, shadowed), 20) << "the shadow darkens the ground";
  EXPECT_EQ(darker(shadowed, plain), 0) << "and lightens nothing";

  // Shadows switched off: the ground is as it was.
  gModSetShadows(0);
  EXPECT_EQ(pixelsDiffering(draw(), plain), 0);
}

TEST_F(GoldenDeviceEffects, LightMapPool) {
  lampUnderDimSun();
  gwLightData placement{};
  ASSERT_EQ(gwLightGetWorldPlacement(lamp_, &placement), 0);
  const float lx = placement.worldPosition.x, ly = placement.worldPosition.y, lz = placement.worldPosition.z;
  // A small lamp 15 m up: its pool is some 40 m across on the ground.
  gwLightSetRanges(lamp_, 10.0f, 25.0f);
  scene_->placeCamera(lx, ly + 25, lz + 30, -0.9f, 0.0f);
  const std::vector<uint16_t> vertexLit = draw();
  makePool();
  if (HasFatalFailure()) return;
  gwLightSetLightMap(lamp_, 1);
  gwWorldUpdate(world_);
  const std::vector<uint16_t> pooled = draw();
  EXPECT_EQ(compareGolden("device_lightmap", pooled), 0);
  EXPECT_GT(pixelsDiffering(vertexLit, pooled), kW * kH / 20) << "the pool is drawn over the ground";
}

TEST_F(GoldenDeviceEffects, SubdividedLight) {
  lampUnderDimSun();
  gwLightData placement{};
  ASSERT_EQ(gwLightGetWorldPlacement(lamp_, &placement), 0);
  const float lx = placement.worldPosition.x, ly = placement.worldPosition.y, lz = placement.worldPosition.z;
  // A lamp low over the ground with a reach well inside one ground quad's
  // size: vertex lighting alone barely shows it.
  gwLightSetTranslate(lamp_, lx, refscene::Scene::groundHeight(lx, lz) + 2, lz);
  gwLightSetRanges(lamp_, 4.0f, 12.0f);
  gwLightSetDiffuse(lamp_, 1.0f);
  gwWorldUpdate(world_);
  scene_->placeCamera(lx, ly + 10, lz + 15, -0.8f, 0.0f);
  const std::vector<uint16_t> coarse = draw();
  gwLightSetSubdivide(lamp_, 1);
  gwWorldUpdate(world_);
  const std::vector<uint16_t> fine = draw();
  EXPECT_EQ(compareGolden("device_subdivided", fine), 0);
  EXPECT_GT(pixelsDiffering(coarse, fine), 20) << "the split ground shows the lamp's pool";
}

}  // namespace

#endif
