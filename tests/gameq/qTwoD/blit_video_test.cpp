// With the back buffer as the target, an image that has its own display
// surface is drawn by the display's blit, keyed by the surface's black.
#include "../qVideo/qvid_fixture.h"
#include "qrndr_2d.h"

#include <cstdlib>
#include <vector>

namespace {

class BlitVideo : public qvidtest::VideoTest {};

TEST_F(BlitVideo, SurfaceImagesGoToTheDisplayBlitAndIgnoreTheKey) {
  ASSERT_EQ(open(5), 0);
  QImage* img = qvidtest::makeImage(4, 1, [](int x, int) { return x < 2 ? 0x0000 : 0x1234; });
  img->flags |= kQImgFlagAlpha;
  ASSERT_NE(qVidCreateImageSurface(img, QVidMemory::System), nullptr);
  ASSERT_EQ(qVidLockBackBuffer(), 0);
  ASSERT_EQ(qRndrTarget.pixels, qVidGetBackBufferPixels());
  qvidtest::pixel(qVidBackBufferDesc, 10, 10) = 0x7777;
  qvidtest::pixel(qVidBackBufferDesc, 12, 10) = 0x7777;
  qRndrBlitImage(img, 10, 10, 0x1234, nullptr);  // the key argument would leave 0x1234 alone
  EXPECT_EQ(qvidtest::pixel(qVidBackBufferDesc, 10, 10), 0x7777);  // black is the surface's key
  EXPECT_EQ(qvidtest::pixel(qVidBackBufferDesc, 12, 10), 0x1234);
  qVidUnlockBackBuffer();
  qImgFree(img);
}

// Once an image's pixels live in a surface with padded rows, its pitch is
// the surface's while its alpha plane keeps rows of the image's width; the
// software blit (any target but the back buffer) reads each by its own rows.
TEST_F(BlitVideo, AlphaPlaneOfASurfaceImageKeepsItsOwnRows) {
  PlatTestVideoOptions padded;
  padded.pitchPadBytes = 16;
  start(padded);
  ASSERT_EQ(open(5), 0);
  constexpr int kW = 4, kH = 4;
  QImage* img = qvidtest::makeImage(kW, kH, [](int x, int y) { return static_cast<uint16_t>(0x0100 + y * 16 + x); });
  // Row 1 is fully transparent, every other row opaque.
  auto* alpha = static_cast<uint8_t*>(std::malloc(kW * kH));
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) alpha[y * kW + x] = y == 1 ? 0 : 255;
  img->alpha = alpha;
  img->flags |= kQImgFlagAlpha | kQImgFlagOwnsAlpha;
  ASSERT_NE(qVidCreateImageSurface(img, QVidMemory::System), nullptr);
  ASSERT_GT(img->pitch, img->width) << "the surface's rows are padded";

  constexpr int kTw = 8, kTh = 4;
  constexpr uint16_t kBack = 0x4208;
  std::vector<uint16_t> target(kTw * kTh, kBack);
  qRndrInit();
  QVidRect clip{0, 0, kTw, kTh};
  qRndrSetTarget(target.data(), &clip, 16, kTw * 2);
  qRndrOpen();
  qRndrBlitImage(img, 0, 0, 0, nullptr);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint16_t want = y == 1 ? kBack : static_cast<uint16_t>(0x0100 + y * 16 + x);
      EXPECT_EQ(target[y * kTw + x], want) << x << "," << y;
    }
  qRndrShutdown();
  qRndrSetTarget(nullptr, nullptr, 0, 0);
  qImgFree(img);
}

}  // namespace
