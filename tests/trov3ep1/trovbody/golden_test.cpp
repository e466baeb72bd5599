// A golden image of the generated walker standing on sloped ground: body
// settled on its skis, feet on the slope. Set TROV_UPDATE_GOLDEN=1 to write
// it anew.
#include <vector>

#include "golden.h"
#include "qrndr.h"
#include "qvid.h"
#include "walker_support.h"

#ifdef TROV_BODY_GOLDEN_DIR

namespace {

using walkertest::WalkerTest;

constexpr int kW = 96, kH = 72;
constexpr uint16_t kSky = 0x867D;

class TrovGolden : public WalkerTest {
 protected:
  void TearDown() override {
    trovs.clear();
    qRndrHseClose();
    qRndrShutdown();
    WalkerTest::TearDown();
  }
};

TEST_F(TrovGolden, AWalkerStandingOnASlope) {
  std::vector<uint16_t> pixels(static_cast<size_t>(kW * kH), kSky);
  qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  qRndrInit();
  qRndrBindFlags(nullptr, -1);
  QVidRect rect{0, 0, kW, kH};
  qRndrSetTarget(pixels.data(), &rect, 16, kW * 2);
  qRndrOpen();
  qRndrHseOpen(kH);

  gwNode* world = ground(20.0f);
  CQTrov* t = make();
  ASSERT_NE(t, nullptr);
  const QVec3 at{kCentreX, groundAt(kCentreX, kCentreZ) + 0.3f, kCentreZ};
  t->SetPlacement(&at, 0.6f);
  for (int i = 0; i < 240; ++i) {
    t->push = {0, 0, 0};
    t->UpdateBody(1.0f / 30.0f);
  }
  ASSERT_EQ(t->airborne, 0);
  gwWorldAddChild(world, t->node);

  gwNode* sun = gwLightNew();
  gwNodeSetName(sun, "sun");
  gwLightSetDirectedSource(sun);
  gwLightSetOrientation(sun, -0.9f, 0.6f, 0);
  gwLightSetColor(sun, 1.0f, 0.95f, 0.85f);
  gwLightSetAmbient(sun, 0.35f);
  gwLightSetDiffuse(sun, 0.65f);
  gwWorldAddLight(world, sun);
  gwNode* window = gwWindowNew();
  gwWindowSetResolution(window, kW, kH);
  gwNode* camera = gwCameraNew();
  gwCameraSetWorld(camera, world);
  gwCameraSetWindow(camera, window);
  gwCameraSetFOV(camera, 1.2f, 1.2f * static_cast<float>(kH) / static_cast<float>(kW));
  gwCameraSetNearFarClip(camera, 1.0f, 500.0f);
  gwCameraSetLODMultiplier(camera, 1.0f);
  const float cx = kCentreX - 14.0f, cz = kCentreZ - 14.0f;
  gwCameraSetTranslate(camera, cx, groundAt(cx, cz) + 8.0f, cz);
  gwCameraSetRotate(camera, -0.35f, 3.14159265f + 0.785f, 0.0f);
  gwSceneUpdate();
  gwWorldUpdate(world);
  gwSceneRunActions();
  gwCameraRender(camera, 0, 1);

  int trovPixels = 0;
  for (uint16_t p : pixels) trovPixels += p != kSky ? 1 : 0;
  EXPECT_GT(trovPixels, kW * kH / 4);  // ground and walker fill much of the picture
  EXPECT_EQ(trovtest::compareGolden(std::string(TROV_BODY_GOLDEN_DIR) + "/trov_on_slope.trg", pixels, kW, kH), 0);
  gwWorldRemoveChild(world, t->node);
}

}  // namespace

#endif
