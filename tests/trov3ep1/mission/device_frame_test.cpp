// The mission frame on the reference 3D device over the fixture mission, and
// the vehicle shadows' strength and shade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CameraManager.h"
#include "Targetable.h"
#include "gcls.h"
#include "golden.h"
#include "gmod.h"
#include "qent.h"
#include "qvid.h"
#include "frame_shots.h"
#include "mission_harness.h"
#include "plat_video_test.h"

namespace {

using missionharness::MissionRun;

TEST(VehicleShadow, StrengthByOwnerAndDistance) {
  struct Case {
    bool own, observer;
    float d2, strength;
  } cases[] = {
      {true, false, 1e9f, 1.0f},      // the player's own vehicle, however far
      {false, true, 0.0f, 0.0f},      // the observer never casts
      {false, false, 0.0f, 1.0f},     {false, false, 2500.0f, 1.0f},
      {false, false, 6250.0f, 0.5f},  {false, false, 9250.0f, 0.1f},
      {false, false, 10000.0f, 0.0f}, {false, false, 1e9f, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(VehicleShadowStrength(c.own, c.observer, c.d2), c.strength, 1e-6f) << c.d2;
}

TEST(VehicleShadow, GreyFromTheSunsAmbientShare) {
  struct Case {
    float f, ambient, diffuse, sunY, strength;
    int grey;
  } cases[] = {
      // a = 0.35 / (0.35 + 0.65 x 0.5) = 0.5185..: 255.5 - 0.4815 x 255 = 132.7
      {1.0f, 0.35f, 0.65f, -0.5f, 1.0f, 132},
      // half strength: 255.5 - 0.4815 x 127.5 = 194.1
      {1.0f, 0.35f, 0.65f, -0.5f, 0.5f, 194},
      // no ambient light: a stays 0, the darkest shade
      {1.0f, 0.0f, 0.65f, -0.5f, 1.0f, 0},
      // ambient only: a is 1, no shadow at all
      {1.0f, 0.4f, 0.0f, -1.0f, 1.0f, 255},
      // a sun level with the ground: e equals a, a becomes 1
      {0.8f, 0.35f, 0.65f, 0.0f, 1.0f, 255},
      // a sun from below brightens past white: clamped
      {1.0f, 0.35f, 0.65f, 0.5f, 1.0f, 255},
      // nothing casts
      {1.0f, 0.35f, 0.65f, -0.5f, 0.0f, 255},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VehicleShadowGrey(c.f, c.ambient, c.diffuse, c.sunY, c.strength), c.grey)
        << c.f << " " << c.ambient << " " << c.sunY << " " << c.strength;
}

// The fixture mission on either path.
class FramePath : public MissionRun, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    engine.device3D = GetParam();
    MissionRun::SetUp();
  }
  std::vector<uint16_t> shown() {
    std::vector<uint16_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(platTestFrontBuffer(&px, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    return px;
  }
};

// Both paths start the mission from black and fade the world in; the device
// frame is its own renderer.
TEST_P(FramePath, StartsBlackAndFadesIn) {
  ASSERT_TRUE(LoadOnLoaderThread());
  ASSERT_TRUE(LaunchAndPlay(1, 33));
  ASSERT_NE(core.Renderer(), nullptr);
  EXPECT_EQ(core.Renderer()->Kind(), GetParam() ? 2 : 0);
  std::vector<uint16_t> first = shown();
  size_t lit = 0;
  for (uint16_t p : first) lit += p != 0;
  EXPECT_EQ(lit, 0u) << "the first frame is fully tinted black";
  for (int i = 0; i < 110; ++i) {
    platTestAdvanceClock(33);
    qUtlClockTick();
    ASSERT_FALSE(core.Frame());
  }
  EXPECT_EQ(MissionFadeOverlay().done, 1);
  std::vector<uint16_t> after = shown();
  lit = 0;
  for (uint16_t p : after) lit += p != 0;
  EXPECT_GT(lit, after.size() / 2) << "the world shows once faded in";
  // Both paths see the same horizon: the sky above it is the cleared black,
  // the ground starts within a row or two of the same place.
  int horizon = -1;
  for (int y = 0; y < 480 && horizon < 0; ++y)
    for (int x = 0; x < 640; ++x)
      if (after[static_cast<size_t>(y) * 640 + x] != 0) {
        horizon = y;
        break;
      }
  EXPECT_GE(horizon, 172);
  EXPECT_LE(horizon, 180);
  core.Exit();
}

INSTANTIATE_TEST_SUITE_P(Paths, FramePath, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Device" : "Software"; });

class DeviceFrame : public MissionRun {
 protected:
  void SetUp() override {
    engine.device3D = true;
    MissionRun::SetUp();
  }
};

// The world alone through the device, as the frame draws it.
std::vector<uint16_t> deviceWorld() {
  const QVidRect window{0, 0, 640, 480};
  qVidClearRenderBuffer(&window);
  if (CQCameraManager* cm = CameraManager()) cm->RenderPass();
  std::vector<uint16_t> px(640 * 480);
  EXPECT_EQ(qVidLockRenderBuffer(), 0);
  const auto* base = reinterpret_cast<const uint8_t*>(qVidGetRenderBufferPixels());
  for (int y = 0; y < 480; ++y)
    std::memcpy(&px[static_cast<size_t>(y) * 640], base + static_cast<size_t>(y) * qVidGetRenderBufferPitch(), 640 * 2);
  qVidUnlockRenderBuffer();
  return px;
}

// The marker stands in for the player's vehicle; other objects stand at
// distances along x. Each gets a shadow record by its strength, the marker's
// is rendered, uploaded and listed for the world pass, and with no player
// they all go.
TEST_F(DeviceFrame, VehicleShadowsByDistanceFromThePlayer) {
  ASSERT_TRUE(LoadOnLoaderThread());
  ASSERT_TRUE(LaunchAndPlay(110, 33));
  gwNode* marker = gwListFindByName(kGwListAll, "marker");
  ASSERT_NE(marker, nullptr);
  CQNamedTarget own(marker);
  qEntRegister(&own);
  ASSERT_NE(own.GetWorldPosition(), nullptr);
  MissionUpdateVehicleShadows(&own);
  EXPECT_EQ(own.shadow, nullptr) << "no shadows while they are off";

  gModShadowInit();
  ASSERT_EQ(gModGetShadows(), 1);
  ASSERT_NE(gUnload.Environment().sun, nullptr) << "the shadows fall along the mission's sun";
  struct Case {
    float dx;
    int size;  // 0: no shadow
  } cases[] = {{30, 32}, {79, 32}, {101, 0}, {150, 0}};
  std::vector<std::unique_ptr<CQNamedTarget>> others;
  for (const Case& c : cases) {
    gwNode* n = gwObject3DNew();
    gwObject3DTranslate(n, 200 + c.dx, 0, -200);
    gwWorldAddChild(gUnload.world, n);
    others.push_back(std::make_unique<CQNamedTarget>(n));
    qEntRegister(others.back().get());
  }
  gwSceneUpdate();
  gwWorldUpdate(gUnload.world);
  const std::vector<uint16_t> plain = deviceWorld();
  for (int pass = 0; pass < 2; ++pass) {  // the second pass reuses the records
    SCOPED_TRACE(pass);
    MissionUpdateVehicleShadows(&own);
    auto* s = static_cast<QShadow*>(own.shadow);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->texture->image, nullptr);
    EXPECT_EQ(s->texture->image->width, 64);
    EXPECT_NE(s->texture->hwTexture, nullptr) << "rendered and uploaded";
    EXPECT_NE(s->colour & 0xFFFF, qVidPackColor(255, 255, 255));
    for (size_t i = 0; i < others.size(); ++i) {
      auto* o = static_cast<QShadow*>(others[i]->shadow);
      if (!cases[i].size) {
        EXPECT_EQ(o, nullptr) << cases[i].dx;
        continue;
      }
      ASSERT_NE(o, nullptr) << cases[i].dx;
      EXPECT_EQ(o->texture->image->width, cases[i].size);
      EXPECT_EQ(o->owner, others[i]->GetNode());
    }
  }

  // The frame's world pass takes the shadows up; the fixture's ground is
  // untextured, and shadows are laid only over textured ground, so the
  // picture stays as it was.
  const std::vector<uint16_t> shaded = deviceWorld();
  EXPECT_EQ(shaded, plain);
  std::vector<QShadow*> listed(gModShadowCameraList, gModShadowCameraList + gModShadowCameraCount);
  EXPECT_NE(std::find(listed.begin(), listed.end(), static_cast<QShadow*>(own.shadow)), listed.end());
  // The marker's image holds its flattened outline: not one flat shade.
  const QImage* image = static_cast<QShadow*>(own.shadow)->texture->image;
  const auto* px = static_cast<const uint16_t*>(image->pixels);
  const std::vector<uint16_t> shades(px, px + image->width * image->height);
  EXPECT_GT(std::count_if(shades.begin(), shades.end(), [&](uint16_t p) { return p != shades[0]; }), 20);

  MissionUpdateVehicleShadows(nullptr);
  EXPECT_EQ(own.shadow, nullptr);
  for (auto& o : others) EXPECT_EQ(o->shadow, nullptr);
  EXPECT_EQ(gModShadowFirst(), nullptr) << "every record freed";
  EXPECT_EQ(deviceWorld(), plain);
  gModSetShadows(0);
  core.Exit();
}

// The mission's fog is on the ground from the first frame, and an empty node
// joining the world (as the observer's does) changes no pixel: the fog no
// longer waits for some change to the world's nodes to reach the renderer.
TEST_F(DeviceFrame, MissionFogDoesNotWaitForAWorldChange) {
  ASSERT_TRUE(LoadOnLoaderThread());
  ASSERT_TRUE(LaunchAndPlay(110, 33));
  const std::vector<uint16_t> plain = deviceWorld();
  EXPECT_EQ(gModGetFogState(), 1);
  EXPECT_EQ(gModGetFogNear(), 50.0f) << "the fixture mission's fog range";
  gwNode* empty = gwObject3DNew();
  gwNodeSetName(empty, "Stealth");
  ASSERT_EQ(gwNodeAddChild(gUnload.world, empty), 0);
  gwSceneUpdate();
  const std::vector<uint16_t> after = deviceWorld();
  size_t differing = 0;
  for (size_t i = 0; i < after.size(); ++i) differing += plain[i] != after[i];
  EXPECT_EQ(differing, 0u);
  // The ground far off takes the fog colour's share: bluer than near by.
  const uint16_t nearGround = plain[470 * 640 + 320], farGround = plain[232 * 640 + 100];
  EXPECT_GT(farGround & 31, nearGround & 31);
  core.Exit();
}

// The fixture world through the device, half faded in and then fully.
TEST_F(DeviceFrame, FramesMatchTheirGoldens) {
  ASSERT_TRUE(LoadOnLoaderThread());
  ASSERT_TRUE(LaunchAndPlay(0, 33));
  missiontest::expectFrameShots(core, {{50, "device_fade_mid.trg"}, {100, "device_fade_done.trg"}});
  core.Exit();
}

}  // namespace
