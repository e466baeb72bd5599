// With video open: the fade's frames and its last picture, and video mode
// switches that take and that are refused.
#include <gtest/gtest.h>

#include <vector>

#include "Detail.h"
#include "DialogState.h"
#include "TrovUtil.h"
#include "plat_app.h"
#include "plat_video_test.h"
#include "qrndr.h"
#include "qutl_sys.h"
#include "qvid.h"
#include "trov_test.h"

namespace {

class Video : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    qSysSetRegistryPath("Halcyra", "Trovlancer 3 EP1", "1.0");
    ASSERT_EQ(DetailInit(nullptr), 1);
    DetailSetHWCardDev(-1);
    qVidInitGlobals();
    ASSERT_TRUE(frame.Create("T", "t", 640, 480, 0, 0));
    ASSERT_EQ(qVidOpen(frame.Window(), 0, 1, 5), 0);
    qRndrInit();
    ASSERT_EQ(qRndrHseOpen(480), 0);
  }
  void TearDown() override {
    qRndrHseClose();
    qRndrShutdown();
    qVidClose();
    qVidFreeWorkBuffer();
    frame.DestroyWindow();
    qSysFreeSettings();
    HeadlessTest::TearDown();
  }
  // Fills the back buffer with one colour and presents it.
  void showColour(uint16_t pixel) {
    ASSERT_EQ(qVidLockBackBuffer(), 0);
    for (int y = 0; y < qVidBackBufferDesc.height; ++y) {
      auto* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(qVidBackBufferDesc.pixels) +
                                              static_cast<ptrdiff_t>(y) * qVidBackBufferDesc.pitch);
      for (int x = 0; x < qVidBackBufferDesc.width; ++x) row[x] = pixel;
    }
    qVidUnlockBackBuffer();
    qVidPresent(nullptr, nullptr, 1, 0);
  }
  std::vector<uint16_t> front() {
    std::vector<uint16_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(platTestFrontBuffer(&px, &w, &h));
    return px;
  }
  PlatFrame frame;
};

TEST_F(Video, FadeToBlackEndsOnFullBlack) {
  showColour(0xFFFF);
  CQFadeState fade;
  fade.Arm(nullptr, 0, 1, 2, 2.0f, 0, 0, 0);
  fade.OnEnterRequested();
  ASSERT_NE(fade.Captured(), nullptr);
  fade.Enter();
  int frames = 0;
  bool over = false;
  while (!over && frames < 100) {
    over = fade.Step(0.5f);
    ++frames;
    if (frames == 2) {
      // Half way: neither white nor black.
      const uint16_t p = front()[0];
      EXPECT_NE(p, 0xFFFF);
      EXPECT_NE(p, 0);
    }
  }
  EXPECT_EQ(frames, 5);  // 0.25, 0.5, 0.75, 1.0, then past the end
  for (uint16_t p : front()) ASSERT_EQ(p, 0);
  fade.Exit();
  EXPECT_EQ(fade.Captured(), nullptr);
}

TEST_F(Video, FadeWithoutCaptureEndsAtOnce) {
  CQFadeState fade;
  fade.Arm(nullptr, 0, -1, 2, 0.0f, 0, 0, 0);  // a zero duration is the default two seconds
  EXPECT_TRUE(fade.Step(0.0f));
}

TEST_F(Video, ModeSwitchesThatTakeAndThatAreRefused) {
  // A display of two modes.
  qVidClose();
  PlatTestVideoOptions options;
  options.displays[0].modes = {{640, 480, 16}, {800, 600, 16}};
  platTestSetVideoOptions(options);
  qVidInitGlobals();
  ASSERT_EQ(qVidOpen(frame.Window(), 0, 1, 5), 0);
  EXPECT_EQ(VideoModeSwitch(6), 6);
  EXPECT_EQ(DetailGetVMode(), 6);
  EXPECT_EQ(DetailGetDisplayWidth(), 800);
  EXPECT_EQ(qVidGetFrontBufferWidth(), 800);
  // A mode the display does not have: everything stays as it was.
  EXPECT_EQ(VideoModeSwitch(7), 6);
  EXPECT_EQ(DetailGetVMode(), 6);
  EXPECT_EQ(DetailGetDisplayWidth(), 800);
  EXPECT_EQ(qVidGetFrontBufferWidth(), 800);
  EXPECT_EQ(VideoModeSwitch(6), 6);
  EXPECT_EQ(VideoModeSwitch(5), 5);
  EXPECT_EQ(qVidGetFrontBufferWidth(), 640);
}

}  // namespace
