// Image blits: clipping, keys, palettes, alpha planes and the size limit.
#include "draw_support.h"

using namespace drawtest;

namespace {

class Blit : public DrawTest {};

TEST_F(Blit, ClipsOnTheLeftAndAtTheBottom) {
  // Each pixel value names its source column: with the image at x = -10, screen column 0 must show
  // column 10, which is 0x10A.
  QImage* img = image16(30, 4, [](int x, int) { return 0x100 + x; });
  qRndrBlitImage(img, -10, 9, 0, nullptr);  // rows 9..12: the last lands past the bottom
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint16_t want = y >= 9 ? static_cast<uint16_t>(0x100 + x + 10) : kBack;
      ASSERT_EQ(at(x, y), want) << x << "," << y;
    }
  EXPECT_TRUE(paddingClean());
  qImgFree(img);
}

TEST_F(Blit, SourceRectangleAndRejection) {
  QImage* img = image16(8, 8, [](int x, int y) { return y * 16 + x; });
  // The right and bottom edges are exclusive, so this takes 3 columns by 2 rows, 6 pixels. Source
  // (4, 4) lands at (4 + 2, 1 + 1) = (6, 2).
  const QVidRect src{2, 3, 5, 5};
  qRndrBlitImage(img, 4, 1, 0, &src);
  EXPECT_EQ(drawn().size(), 6u);
  EXPECT_EQ(at(4, 1), 3 * 16 + 2);
  EXPECT_EQ(at(6, 2), 4 * 16 + 4);
  const std::vector<std::pair<int, int>> before = drawn();
  // The next four blits lie just past the right, left, bottom and top edges. Like the null image
  // after them, they must leave the list of drawn pixels as it was.
  qRndrBlitImage(img, width, 0, 0, nullptr);
  qRndrBlitImage(img, -8, 0, 0, nullptr);
  qRndrBlitImage(img, 0, height, 0, nullptr);
  qRndrBlitImage(img, 0, -8, 0, nullptr);
  qRndrBlitImage(nullptr, 0, 0, 0, nullptr);
  const QVidRect outside{4, 4, 12, 12};  // reaches past the image: nothing read
  qRndrBlitImage(img, 0, 0, 0, &outside);
  EXPECT_EQ(drawn(), before);
  qImgFree(img);
}

TEST_F(Blit, SizeLimitIs2048) {
  QImage* ok = image16(2048, 1, [](int, int) { return 7; });
  QImage* wide = image16(2049, 1, [](int, int) { return 7; });
  // One pixel over the limit rejects the whole image instead of cutting it down to 2048.
  qRndrBlitImage(wide, 0, 0, 0, nullptr);
  EXPECT_TRUE(drawn().empty());
  // The image starts 1000 pixels to the left and still has 1048 columns from there on, enough to
  // fill the whole top row.
  qRndrBlitImage(ok, -1000, 0, 0, nullptr);
  EXPECT_EQ(drawn().size(), static_cast<size_t>(width));
  qImgFree(ok);
  qImgFree(wide);
}

TEST_F(Blit, KeysComparePixelsOrIndices) {
  QImage* keyed = image16(4, 1, [](int x, int) { return x % 2 ? 0x1234 : 0x0F0F; });
  // The key is compared only when this flag is set; the palette half below shows that without it
  // the same key is ignored.
  keyed->flags |= kQImgFlagAlpha;
  qRndrBlitImage(keyed, 0, 0, 0x1234, nullptr);
  EXPECT_EQ(at(0, 0), 0x0F0F);
  EXPECT_EQ(at(1, 0), kBack);
  EXPECT_EQ(at(2, 0), 0x0F0F);
  qImgFree(keyed);

  QImage* pal = qImgNew();
  qImgSetSize(pal, 3, 1);
  auto* idx = static_cast<uint8_t*>(std::malloc(3));
  idx[0] = 0;
  idx[1] = 1;
  idx[2] = 2;
  // Indices and palette both come from the C heap, because the ownership flags below hand them to
  // the image and qImgFree then releases them.
  auto* colours = static_cast<uint16_t*>(std::calloc(256, 2));
  colours[0] = 0x1111;
  colours[1] = 0x0000;  // black, but the key compares the index
  colours[2] = 0x3333;
  pal->paletteCount = 3;
  pal->palette = colours;
  qImgSetFlags(pal, kQImgFlag16Bit | kQImgFlagOwnsPixels | kQImgFlagOwnsPalette | kQImgFlagAlpha);
  qImgSetPixels(pal, idx, nullptr);
  // Key 2 means index 2 here, not colour 0x0002, so the third pixel is left out while black at
  // index 1 is drawn.
  qRndrBlitImage(pal, 0, 1, 2, nullptr);
  EXPECT_EQ(at(0, 1), 0x1111);
  EXPECT_EQ(at(1, 1), 0x0000);
  EXPECT_EQ(at(2, 1), kBack);
  pal->flags &= static_cast<uint8_t>(~kQImgFlagAlpha);
  qRndrBlitImage(pal, 0, 2, 2, nullptr);  // unkeyed: every index drawn
  EXPECT_EQ(at(2, 2), 0x3333);
  qImgFree(pal);
}

TEST_F(Blit, AlphaPlaneBlendsWithTheFlatBlendThresholds) {
  // Alpha near either end of the range is not blended: low values leave the target untouched and
  // high ones store the source unchanged. The cases cover targets with 5 and 6 bits of green.
  struct Case {
    int green;
    uint8_t alpha;
    bool leaves, stores;
  } cases[] = {{6, 0, true, false},   {6, 3, true, false},   {6, 128, false, false}, {6, 252, false, true},
               {6, 255, false, true}, {5, 7, true, false},   {5, 128, false, false}, {5, 252, false, true}};
  for (const Case& c : cases) {
    start(c.green, 4, 2);
    fill(0x0000);
    QImage* img = image16(1, 1, [](int, int) { return 0x7BEF; });
    auto* plane = static_cast<uint8_t*>(std::malloc(1));
    plane[0] = c.alpha;
    img->alpha = plane;
    img->flags |= kQImgFlagOwnsAlpha;
    qRndrBlitImage(img, 1, 1, 0, nullptr);
    if (c.leaves) {
      EXPECT_EQ(at(1, 1), 0x0000) << c.green << " " << int(c.alpha);
    } else if (c.stores) {
      EXPECT_EQ(at(1, 1), 0x7BEF) << c.green << " " << int(c.alpha);
    } else {
      // A middle alpha must give a real mixture, so the result may equal neither the black target
      // nor the source.
      EXPECT_NE(at(1, 1), 0x0000);
      EXPECT_NE(at(1, 1), 0x7BEF);
    }
    qImgFree(img);
  }
}

TEST_F(Blit, WholeRowsTakeTheFastPathWithTheSameResult) {
  start(6, 8, 4);
  pitch = 8;  // a target whose pitch equals the image's
  pixels.assign(32, kBack);
  QVidRect clip{0, 0, 8, 4};
  // The last argument counts bytes: 8 pixels of 2 bytes make 16, the same row length as the
  // image's.
  qRndrSetTarget(pixels.data(), &clip, 16, 16);
  QImage* img = image16(8, 6, [](int x, int y) { return y * 8 + x + 1; });
  // At y = -1 the first image row is cut off, so rows 1 to 4 land on 0 to 3 and at(0, 0) becomes
  // 9.
  qRndrBlitImage(img, 0, -1, 0, nullptr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(at(x, y), (y + 1) * 8 + x + 1);
  qImgFree(img);
}

TEST_F(Blit, EightBitBlitSkipsZeroWhenTransparent) {
  // The fill of 9 tells a skipped zero, which leaves 9, from a stored one.
  std::vector<uint8_t> bytes(16 * 4, 9);
  QVidRect clip{0, 0, 16, 4};
  qRndrSetTarget(reinterpret_cast<uint16_t*>(bytes.data()), &clip, 8, 16);
  QImage* img = qImgNew();
  qImgSetSize(img, 3, 1);
  auto* px = static_cast<uint8_t*>(std::malloc(3));
  px[0] = 1;
  px[1] = 0;
  px[2] = 3;
  qImgSetFlags(img, kQImgFlagOwnsPixels);
  qImgSetPixels(img, px, nullptr);
  // The last argument turns on skipping of zeros. From x = 14 the three pixels fall on 14, 15 and
  // 16, the last of them outside the 16-pixel row.
  qRndrBlitImage8(img, 14, 2, 1);
  EXPECT_EQ(bytes[2 * 16 + 14], 1);
  EXPECT_EQ(bytes[2 * 16 + 15], 9);  // zero skipped; the third pixel is clipped
  qRndrBlitImage8(img, 0, 0, 0);
  EXPECT_EQ(bytes[1], 0);
  qImgFree(img);
}

}  // namespace
