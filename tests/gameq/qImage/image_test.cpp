// One image: the default checkerboard, the stream form and its checks,
// format conversion, resampling.
#include "img_support.h"

using namespace imgtest;

namespace {

class Image : public ImageTest {};

// The default image is one shared object that callers never own. Both free calls below have to
// leave it alone, so its first pixel is read once more afterwards.
TEST_F(Image, DefaultIsARedGreenCheckerboardShiftingTwoPixelsARow) {
  const QImage* d = qImgGetDefaultImage();
  ASSERT_EQ(d->width, 8);
  ASSERT_EQ(d->height, 8);
  const uint16_t R = 0xF800, G = 0x03E0;
  const std::vector<uint16_t> row0 = {R, R, G, G, R, R, G, G}, row1 = {G, G, R, R, G, G, R, R};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(px(d, x, y), (y % 2 ? row1 : row0)[x]) << x << "," << y;
  EXPECT_EQ(qImgFreeUnlessDefault(const_cast<QImage*>(d)), nullptr);
  EXPECT_EQ(qImgFree(const_cast<QImage*>(d)), 0);
  EXPECT_EQ(px(qImgGetDefaultImage(), 0, 0), R);  // still there
}

TEST_F(Image, StreamRoundTripKeepsSizeFlagsAndPixels) {
  QImage* a = image16(3, 2, [](int x, int y) { return 0x1000 * y + x + 1; });
  a->textureFlags = kQImgTexClampV;
  // The word goes into the header at offset 8 in little-endian order: 0x1A7 puts its low byte 0xA7
  // first, which is the byte checked below.
  qImgSetStoredWord(a, 0x1A7);
  const std::string s = streamOf(a);
  ASSERT_EQ(s.size(), 16u + 12u);
  EXPECT_EQ(static_cast<uint8_t>(s[0]), kQImgFlag16Bit);  // ownership never written
  EXPECT_EQ(static_cast<uint8_t>(s[8]), 0xA7);
  FILE* f = memFile(s);
  QImage* b = qImgRead(f);
  std::fclose(f);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->width, 3);
  EXPECT_EQ(b->height, 2);
  EXPECT_EQ(b->pixelCount, 6);
  EXPECT_EQ(b->pitch, 3);
  EXPECT_EQ(b->textureFlags, kQImgTexClampV);
  EXPECT_EQ(b->flags, kQImgFlag16Bit | kQImgFlagOwnsPixels);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(px(b, x, y), px(a, x, y));
  qImgFree(a);
  qImgFree(b);
}

// The stream is written on a 5-6-5 display and read after the switch, so the conversion has to
// happen in qImgRead. Red moves down one bit (0xF800 to 0x7C00), green loses its lowest bit (63 to
// 31) and blue stays where it is.
TEST_F(Image, SixteenBitPixelsBecome555OnA555Display) {
  const std::vector<uint16_t> in = {0xFFFF, 0xF800, 0x07E0, 0x001F};
  QImage* a = image16(4, 1, [&](int x, int) { return in[x]; });
  const std::string s = streamOf(a);
  qImgFree(a);
  use555();
  FILE* f = memFile(s);
  QImage* b = qImgRead(f);
  std::fclose(f);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(px(b, 0, 0), 0x7FFF);
  EXPECT_EQ(px(b, 1, 0), 0x7C00);
  EXPECT_EQ(px(b, 2, 0), 0x03E0);
  EXPECT_EQ(px(b, 3, 0), 0x001F);
  qImgFree(b);
}

// Each pixel is a one-byte index, so running the 16-bit conversion over the pixel buffer would
// scramble it. The formula gives indices 0, 1, 1, 2, and they must come back as they were.
TEST_F(Image, PalettisedImageOn555ConvertsThePaletteNotTheIndices) {
  QImage* a = image8(2, 2, {0xF800, 0x07E0, 0xFFFF}, [](int x, int y) { return (x + y) % 3; });
  const std::string s = streamOf(a);
  qImgFree(a);
  use555();
  FILE* f = memFile(s);
  QImage* b = qImgRead(f);
  std::fclose(f);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->paletteCount, 3);
  EXPECT_EQ(b->palette[0], 0x7C00);
  EXPECT_EQ(b->palette[1], 0x03E0);
  EXPECT_EQ(b->palette[2], 0x7FFF);
  const auto* idx = static_cast<const uint8_t*>(b->pixels);
  EXPECT_EQ(idx[0], 0);
  EXPECT_EQ(idx[1], 1);
  EXPECT_EQ(idx[3], 2);
  qImgFree(b);
}

TEST_F(Image, AShortPaletteStillGivesEveryIndexAColour) {
  // Index 200 with a two-colour palette reads a black entry, never past it.
  QImage* a = image8(2, 1, {0x1234, 0x4321}, [](int x, int) { return x ? 200 : 1; });
  const std::string s = streamOf(a);
  qImgFree(a);
  FILE* f = memFile(s);
  QImage* b = qImgRead(f);
  std::fclose(f);
  ASSERT_NE(b, nullptr);
  // Only two colours are set, yet a byte index can reach 255. The palette built on reading must
  // therefore have 256 entries, with zeros after the stored colours.
  EXPECT_EQ(b->palette[1], 0x4321);
  EXPECT_EQ(b->palette[200], 0);
  EXPECT_EQ(b->palette[255], 0);
  qImgFree(b);
}

TEST_F(Image, SharedPaletteStreamIsNeitherReadNorConverted) {
  QImage* a = image8(2, 1, {0xF800}, [](int, int) { return 0; });
  std::free(a->palette);  // an archive's palette stands in
  a->palette = nullptr;
  a->flags |= kQImgFlagSharedPalette;
  const std::string s = streamOf(a);
  EXPECT_EQ(s.size(), 16u + 2u);  // no palette written
  qImgFree(a);
  use555();
  FILE* f = memFile(s);
  QImage* b = qImgRead(f);
  std::fclose(f);
  ASSERT_NE(b, nullptr);
  // With no palette in the stream the reader has nothing to convert to 5-5-5. It leaves the
  // pointer null and keeps the flag, so the archive's palette can be attached later.
  EXPECT_EQ(b->palette, nullptr);
  EXPECT_TRUE(b->flags & kQImgFlagSharedPalette);
  qImgFree(b);
}

TEST_F(Image, AlphaPlaneIsReadAndOwned) {
  QImage* a = solid(2, 2, 0x1111);
  auto* plane = static_cast<uint8_t*>(std::malloc(4));
  const uint8_t values[4] = {0, 64, 128, 255};
  std::memcpy(plane, values, 4);
  a->alpha = plane;
  a->flags |= kQImgFlagOwnsAlpha;
  const std::string s = streamOf(a);
  qImgFree(a);
  FILE* f = memFile(s);
  QImage* b = qImgRead(f);
  std::fclose(f);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->alpha, nullptr);
  EXPECT_EQ(b->flags & (kQImgFlagAlpha | kQImgFlagStreamAlpha | kQImgFlagOwnsAlpha),
            kQImgFlagAlpha | kQImgFlagStreamAlpha | kQImgFlagOwnsAlpha);
  EXPECT_EQ(0, std::memcmp(b->alpha, values, 4));
  // qImgFreeData drops the buffers but keeps the QImage itself, so its fields can still be read.
  // It also clears the pointers and ownership flags, which keeps the final qImgFree from releasing
  // the same buffers twice.
  qImgFreeData(b);
  EXPECT_EQ(b->alpha, nullptr);
  EXPECT_EQ(b->pixels, nullptr);
  EXPECT_EQ(b->flags & (kQImgFlagOwnsAlpha | kQImgFlagOwnsPixels), 0);
  qImgFree(b);
}

// Pixels in rows padded past the width (as in a display surface) keep an
// alpha plane of width-long rows: the stream takes each by its own rows.
TEST_F(Image, PaddedPixelRowsWriteTheAlphaPlaneByItsOwnRows) {
  // Pixel row y starts at y * 5 but alpha row y at y * 2. Stepping through the alpha plane by the
  // pitch would take row 1 from offset 5 and run past the six bytes at row 2.
  constexpr int kW = 2, kH = 3, kPitch = 5;
  QImage* a = qImgNew();
  qImgSetSize(a, kW, kH);
  auto* px = static_cast<uint16_t*>(std::calloc(kPitch * kH, 2));
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) px[y * kPitch + x] = static_cast<uint16_t>(0x100 + y * 16 + x);
  auto* plane = static_cast<uint8_t*>(std::malloc(kW * kH));
  const uint8_t values[kW * kH] = {1, 2, 3, 4, 5, 6};
  std::memcpy(plane, values, sizeof values);
  qImgSetFlags(a, kQImgFlag16Bit | kQImgFlagOwnsPixels | kQImgFlagOwnsAlpha);
  qImgSetPixels(a, px, plane);
  a->pitch = kPitch;
  const std::string s = streamOf(a);
  // Resampled, each alpha byte still goes with its own pixel.
  qImgResampleSquare(a, 3);  // rows 0, 1, 2; columns 0, 0, 1
  ASSERT_NE(a->alpha, nullptr);
  const uint8_t resampled[9] = {1, 1, 2, 3, 3, 4, 5, 5, 6};
  EXPECT_EQ(0, std::memcmp(a->alpha, resampled, sizeof resampled));
  // The local pointer px hides the helper of the same name, so the helper needs its namespace.
  // Pixel (2, 2) comes from source (1, 2): 0x100 + 2 * 16 + 1 = 0x121.
  EXPECT_EQ(imgtest::px(a, 2, 2), 0x121);
  qImgFree(a);
  FILE* f = memFile(s);
  QImage* b = qImgRead(f);
  std::fclose(f);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->alpha, nullptr);
  EXPECT_EQ(0, std::memcmp(b->alpha, values, sizeof values));
  EXPECT_EQ(imgtest::px(b, 1, 2), 0x121);
  qImgFree(b);
}

// Streams that are cut short, or whose sizes no file could hold, load nothing.
TEST_F(Image, BadStreamsFailTheirLoad) {
  QImage* a = image8(4, 4, {1, 2, 3}, [](int x, int) { return x % 3; });
  auto* plane = static_cast<uint8_t*>(std::calloc(16, 1));
  a->alpha = plane;
  a->flags |= kQImgFlagOwnsAlpha;
  const std::string good = streamOf(a);
  qImgFree(a);
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"header cut", good.substr(0, 10)});
  // The stream holds header, indices, alpha and palette in that order. The cuts keep 8 of 16 index
  // bytes, then 4 of 16 alpha bytes, then all but the palette's last byte, so each part's read
  // fails in turn.
  cases.push_back({"pixels cut", good.substr(0, 16 + 8)});
  cases.push_back({"alpha cut", good.substr(0, 16 + 16 + 4)});
  cases.push_back({"palette cut", good.substr(0, good.size() - 1)});
  std::string negative = good;
  negative[5] = '\xFF';  // width -252
  cases.push_back({"negative width", negative});
  std::string huge = good;
  // 32767 * 32767 is 1073676289, which still fits a signed 32-bit integer. An overflow check alone
  // would let this size through.
  huge[4] = '\xFF';
  huge[5] = '\x7F';
  huge[6] = '\xFF';
  huge[7] = '\x7F';  // 32767 x 32767
  cases.push_back({"huge size", huge});
  std::string badPalette = good;
  badPalette[13] = '\x80';  // negative count
  cases.push_back({"negative palette count", badPalette});
  for (const Case& c : cases) {
    FILE* f = memFile(c.bytes);
    EXPECT_EQ(qImgRead(f), nullptr) << c.what;
    std::fclose(f);
  }
  FILE* f = memFile(good);
  QImage* ok = qImgRead(f);
  std::fclose(f);
  EXPECT_NE(ok, nullptr);
  qImgFree(ok);
}

TEST_F(Image, ReadDataWithAWantedSize) {
  QImage* a = solid(2, 1, 0x2222);
  const std::string s = streamOf(a);
  qImgFree(a);
  QImage* b = qImgNew();
  FILE* f = memFile(s);
  ASSERT_EQ(qImgReadHeader(f, b), 0);
  b->pixels = std::malloc(4);
  b->flags |= kQImgFlagOwnsPixels;
  // The last argument is the wanted number of bytes per pixel. Neither this call nor the next
  // moves the file position, so the matching call after them can still read the data.
  EXPECT_EQ(qImgReadData(f, b, 1), -1);  // 2 bytes a pixel where 1 was wanted
  EXPECT_EQ(qImgReadData(f, b, 4), 0);   // smaller than wanted: nothing read
  EXPECT_EQ(std::ftell(f), 16);
  EXPECT_EQ(qImgReadData(f, b, 2), 0);
  EXPECT_EQ(px(b, 1, 0), 0x2222);
  std::fclose(f);
  EXPECT_EQ(qImgReadHeader(nullptr, b), -1);
  qImgFree(b);
}

TEST_F(Image, SizesAndBytesPerPixel) {
  QImage* a = solid(5, 3, 1);
  EXPECT_EQ(qImgGetBytesPerPixel(a), 2);
  EXPECT_EQ(qImgGetPixelBytes(a), 30);
  EXPECT_EQ(qImgGetDataSize(a, 1), 15);
  // A palette count above zero makes the image count as one byte a pixel, so the same 5 x 3 pixels
  // drop from 30 bytes to 15.
  a->paletteCount = 16;
  EXPECT_EQ(qImgGetPixelBytes(a), 15);
  qImgFree(a);
}

TEST_F(Image, ResampleSquareTakesNearestRowsAndColumns) {
  QImage* a = image16(64, 16, [](int x, int y) { return y * 256 + x; });
  auto* plane = static_cast<uint8_t*>(std::malloc(64 * 16));
  for (int i = 0; i < 64 * 16; ++i) plane[i] = static_cast<uint8_t>(i);
  a->alpha = plane;
  a->flags |= kQImgFlagOwnsAlpha;
  qImgResampleSquare(a, 32);
  ASSERT_EQ(a->width, 32);
  ASSERT_EQ(a->height, 32);
  EXPECT_EQ(a->pitch, 32);
  EXPECT_EQ(a->pixelCount, 1024);
  for (int i = 0; i < 32; ++i)
    for (int j = 0; j < 32; ++j) {
      // Going from 16 rows to 32 repeats each row, and from 64 columns to 32 skips every second
      // one. Output (5, 7) takes row 3, column 10: pixel 778, alpha 202.
      const int sy = i / 2, sx = j * 2;
      ASSERT_EQ(px(a, j, i), sy * 256 + sx) << i << "," << j;
      ASSERT_EQ(a->alpha[i * 32 + j], static_cast<uint8_t>(sy * 64 + sx));
    }
  qImgFree(a);
}

}  // namespace
