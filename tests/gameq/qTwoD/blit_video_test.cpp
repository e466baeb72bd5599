// With the back buffer as the target, an image that has its own display
// surface is drawn by the display's blit, keyed by the surface's black.
#include "../qVideo/qvid_fixture.h"
#include "qrndr_2d.h"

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

}  // namespace
