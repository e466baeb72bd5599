// A headless platform with a game tree, a window, and the video module
// started on the test's displays.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "plat_app.h"
#include "plat_video.h"
#include "plat_video_test.h"
#include "qimg.h"
#include "qvid.h"
#include "trov_test.h"

namespace qvidtest {

inline uint16_t& pixel(qVidBufferDesc& b, int x, int y) {
  return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(b.pixels) + static_cast<ptrdiff_t>(y) * b.pitch)[x];
}

// A 16-bit image that owns its pixels, filled by fn(x, y).
template <typename Fn>
QImage* makeImage(int w, int h, Fn fn) {
  QImage* image = qImgNew();
  qImgSetSize(image, w, h);
  auto* px = static_cast<uint16_t*>(std::malloc(static_cast<size_t>(w) * h * 2));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * w + x] = fn(x, y);
  qImgSetFlags(image, kQImgFlag16Bit | kQImgFlagOwnsPixels);
  qImgSetPixels(image, px, nullptr);
  return image;
}

inline std::vector<uint16_t> screen(int* w = nullptr, int* h = nullptr) {
  std::vector<uint16_t> px;
  int sw = 0, sh = 0;
  EXPECT_TRUE(platTestFrontBuffer(&px, &sw, &sh));
  if (w) *w = sw;
  if (h) *h = sh;
  return px;
}

class VideoTest : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    start(PlatTestVideoOptions{});
  }
  // Starts the video module afresh on these displays.
  void start(const PlatTestVideoOptions& o) {
    qVidClose();
    platTestSetVideoOptions(o);
    qVidInitGlobals();
    if (!frame.Window()) {
      ASSERT_TRUE(frame.Create("T", "t", 640, 480, 0, 0));
    }
  }
  int32_t open(int modeType, int renderMode = 0, int fullScreen = 1) {
    return qVidOpen(frame.Window(), renderMode, fullScreen, modeType);
  }
  void TearDown() override {
    qVidClose();
    qVidFreeWorkBuffer();
    frame.DestroyWindow();
    HeadlessTest::TearDown();
  }
  PlatFrame frame;
};

}  // namespace qvidtest
