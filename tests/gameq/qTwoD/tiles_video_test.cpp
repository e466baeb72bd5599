// The 2D layer on the 3D device: images drawn as textured power-of-two
// tiles, whole or by a source rectangle, pixel for pixel; changed pixels
// uploaded again once marked; the tiles freed with the image.
#include "../qVideo/qvid_fixture.h"
#include "qtwod.h"

#include <vector>

namespace {

// Every pixel names its place: no two of a 300 x 100 image alike.
uint16_t named(int x, int y) { return static_cast<uint16_t>(y * 300 + x + 1); }

class TileVideo : public qvidtest::VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    ASSERT_EQ(qVidSelectDevice(0), 1);
    ASSERT_EQ(open(5, 1), 0);
    ASSERT_NE(qVidGetDevice3D(), nullptr);
    qTwoD_Init();
    ASSERT_TRUE(qTwoDIsHardware());
    qVidSetClearColor(0);
    qVidClearRenderBuffer(nullptr);
    image = qvidtest::makeImage(300, 100, named);
  }
  void TearDown() override {
    qImgFree(image);  // frees its tiles too
    VideoTest::TearDown();
  }
  void draw(int x, int y, const QVidRect* source = nullptr) {
    qTwoDBeginDraw();
    EXPECT_EQ(qTwoDDrawImage(image, x, y, 0, source), 0);
    qTwoDEndDraw();
  }
  uint16_t at(int x, int y) {
    EXPECT_EQ(qVidLockRenderBuffer(), 0);
    const uint16_t v = qvidtest::pixel(qVidRenderBufferDesc, x, y);
    qVidUnlockRenderBuffer();
    return v;
  }
  QImage* image = nullptr;
};

TEST_F(TileVideo, AWholeImageLandsPixelForPixelAcrossItsTiles) {
  draw(10, 20);
  ASSERT_NE(image->twoD, nullptr);
  ASSERT_EQ(qVidLockRenderBuffer(), 0);
  int wrong = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 300; ++x) wrong += qvidtest::pixel(qVidRenderBufferDesc, x + 10, y + 20) != named(x, y);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(qvidtest::pixel(qVidRenderBufferDesc, 9, 20), 0) << "nothing left of the image";
  EXPECT_EQ(qvidtest::pixel(qVidRenderBufferDesc, 310, 20), 0) << "nothing right of it";
  EXPECT_EQ(qvidtest::pixel(qVidRenderBufferDesc, 10, 120), 0) << "nor below";
  qVidUnlockRenderBuffer();
}

TEST_F(TileVideo, ASourceRectangleAcrossTileSeamsDrawsOnlyItsPart) {
  const QVidRect source{250, 60, 270, 70};  // crosses the 256 column and the 64 row
  draw(0, 0, &source);
  EXPECT_EQ(at(0, 0), named(250, 60));
  EXPECT_EQ(at(19, 9), named(269, 69));
  EXPECT_EQ(at(6, 4), named(256, 64));
  EXPECT_EQ(at(20, 0), 0);
  EXPECT_EQ(at(0, 10), 0);
}

TEST_F(TileVideo, MarkedImagesAreUploadedAgainAtTheirNextDraw) {
  draw(0, 0);
  auto* px = static_cast<uint16_t*>(image->pixels);
  px[0] = 0xF800;
  draw(0, 0);
  EXPECT_EQ(at(0, 0), named(0, 0)) << "unmarked: the tiles keep the old pixels";
  qTwoDMarkImageTiles(image);
  draw(0, 0);
  EXPECT_EQ(at(0, 0), 0xF800);
}

}  // namespace
