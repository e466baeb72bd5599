// Golden images of the reference scene at 64 x 48: views along the camera
// path, a steep view that clips the terrain at the near plane, close and
// distant views of a tower that pick its two levels of detail, and views
// that take the scene's lights and fog apart: fog with no light at all, the
// sun alone, one lamp alone. Set TROV_UPDATE_GOLDEN=1 to write the images
// anew (see golden/README.md).
#include <gtest/gtest.h>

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
  void SetUp() override {
    HeadlessTest::SetUp();
    refscene::Options o;
    o.width = kW;
    o.height = kH;
    o.cells = 16;
    o.objects = 0;
    scene_ = std::make_unique<refscene::Scene>(o);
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

}  // namespace

#endif
