// Screen effects on a small effect target.
#include "draw_support.h"

using namespace drawtest;

namespace {

// Effects run on the fixture's 16 x 12 target unless a test calls start again. A test fills the
// target, applies one effect and reads single pixels back, so the expected values follow from
// channel arithmetic.
class Effect : public DrawTest {};

TEST_F(Effect, TintIntensityZeroOneAndHalf) {
  qRndrSetTint(0xF800, 0.0, nullptr);
  qRndrApplyTint();
  EXPECT_TRUE(drawn().empty());
  qRndrSetTint(0x1234, 1.0, nullptr);
  qRndrApplyTint();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) ASSERT_EQ(at(x, y), 0x1234) << x << "," << y;  // right column, bottom row too
  EXPECT_TRUE(paddingClean());
  fill(0x001F);
  // Columns 1 and 2 of row 1 are tinted, which is why (3, 1) and (1, 2) keep their blue.
  const int32_t r[4] = {1, 1, 2, 2};  // right inclusive, bottom exclusive
  qRndrSetTint(0xF800, 0.5, r);
  qRndrApplyTint();
  // Halving drops the fraction: red 31 becomes 15 (0x7800) and blue 31 becomes 15 (0x000F),
  // together 0x780F.
  EXPECT_EQ(at(1, 1), 0x780F);
  EXPECT_EQ(at(2, 1), 0x780F);
  EXPECT_EQ(at(1, 2), 0x001F);
  EXPECT_EQ(at(3, 1), 0x001F);
  // Filled again so that a tint still in force would show at (1, 1), inside the last rectangle.
  fill(0x001F);
  qRndrClearTint();
  qRndrApplyTint();
  EXPECT_EQ(at(1, 1), 0x001F);
}

TEST_F(Effect, TintIn555) {
  // Green has five bits here, so red sits at bit 10 and half of 31 gives 15 << 10 = 0x3C00.
  start(5, 4, 2);
  fill(0x001F);
  qRndrSetTint(0x7C00, 0.5, nullptr);
  qRndrApplyTint();
  EXPECT_EQ(at(0, 0), 0x3C0F);
}

TEST_F(Effect, StaticDensity) {
  qRndrStaticNoise(0.0, nullptr, 1, 2, 3);
  EXPECT_TRUE(drawn().empty());
  qRndrStaticNoise(1.0, nullptr, 1, 2, 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool covered = x < width - 1 && y < height - 1;
      if (covered) {
        ASSERT_TRUE(at(x, y) >= 1 && at(x, y) <= 3) << x << "," << y;
      } else {
        ASSERT_EQ(at(x, y), kBack) << x << "," << y;  // the last row and column stay
      }
    }
  fill(kBack);
  const int32_t r[4] = {-5, 2, 4, 100};  // held to the target
  qRndrStaticNoise(1.0, r, 1, 1, 1);
  // Columns 0 to 3 in rows 2 to 11 make 4 x 10 = 40 pixels.
  EXPECT_EQ(drawn().size(), static_cast<size_t>(4 * (height - 2)));
  EXPECT_TRUE(paddingClean());
}

TEST_F(Effect, BlurKeepsAUniformImageAndSpreadsAPoint) {
  for (int mode : {1, 2, 3}) {
    // Channels 15, 31 and 15 are odd on purpose: truncating a quarter, a half and a quarter of 15
    // separately would give 3 + 7 + 3 = 13 and darken the image.
    fill(0x7BEF);
    qRndrBlur(nullptr, mode);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) ASSERT_EQ(at(x, y), 0x7BEF) << mode;
  }
  fill(0x0000);
  at(5, 5) = 0x8410;  // 16, 32, 16
  qRndrBlur(nullptr, 1);
  EXPECT_EQ(at(4, 5), 0x2104);  // a quarter
  EXPECT_EQ(at(5, 5), 0x4208);  // a half
  EXPECT_EQ(at(6, 5), 0x2104);
  EXPECT_EQ(at(5, 4), 0x0000);
  fill(0x0000);
  at(5, 5) = 0x8410;
  // Mode 2 spreads up and down, mode 1 sideways.
  qRndrBlur(nullptr, 2);
  EXPECT_EQ(at(5, 4), 0x2104);
  EXPECT_EQ(at(4, 5), 0x0000);
  fill(0x0000);
  at(5, 5) = 0x8410;
  qRndrBlur(nullptr, 3);
  EXPECT_EQ(at(5, 5), 0x2104);  // half of a half
  // A quarter of a quarter: 16, 32, 16 become 1, 2, 1.
  EXPECT_EQ(at(4, 4), 0x0841);
  EXPECT_TRUE(paddingClean());
}

TEST_F(Effect, RippleRing) {
  start(6, 40, 40);
  // Values run from 0 to 1599 without repeating, so a pixel copied from elsewhere is recognised.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) at(x, y) = static_cast<uint16_t>(y * 40 + x);
  const std::vector<uint16_t> before = pixels;
  qRndrRipple(20, 20, 8, 8, 3, 2.0f, 0.0f, nullptr);
  EXPECT_EQ(pixels, before);  // inner equals outer
  qRndrRipple(20, 20, 4, 10, 2, 1.5f, 0.5f, nullptr);
  int moved = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const int dx = x - 20, dy = y - 20, d2 = dx * dx + dy * dy;
      // Unmoved are the disc of inner radius 4 (4 x 4 = 16) and whatever lies more than 10 away on
      // either axis.
      if (d2 <= 16 || std::abs(dx) > 10 || std::abs(dy) > 10) {
        ASSERT_EQ(at(x, y), y * 40 + x) << x << "," << y;
      }
      if (at(x, y) != y * 40 + x) ++moved;
    }
  EXPECT_GT(moved, 20);
  // Near an edge every access is checked.
  qRndrRipple(1, 1, 0, 6, 4, 1.0f, 1.0f, nullptr);
  EXPECT_TRUE(paddingClean());
}

TEST_F(Effect, GreenFilterAndRedGreenHalving) {
  fill(0xFFFF);
  qRndrGreenFilter(nullptr);
  EXPECT_EQ(at(0, 0), 0x07E0);
  EXPECT_EQ(at(width - 2, 0), 0x07E0);
  const int32_t odd[4] = {0, 0, 2, 1};  // three columns: the last left out
  fill(0xFFFF);
  qRndrGreenFilter(odd);
  EXPECT_EQ(at(1, 0), 0x07E0);
  EXPECT_EQ(at(2, 0), 0xFFFF);
  EXPECT_EQ(at(0, 1), 0xFFFF);
  fill(0xFFFF);
  qRndrDimRedGreen(odd);
  // Red 31 becomes 15, green 63 becomes 31, and blue stays 31.
  EXPECT_EQ(at(0, 0), 0x7BFF);
}

TEST_F(Effect, FurtherEffects) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) at(x, y) = static_cast<uint16_t>(y * 100 + x);
  std::vector<uint16_t> half(8 * 6, 0);
  qRndrHalfWidthCopy(half.data(), 8);
  EXPECT_EQ(half[0], 0);
  // Column 3 of row 1 comes from pixel (6, 1), which holds 1 x 100 + 6.
  EXPECT_EQ(half[1 * 8 + 3], 106);
  qRndrWaveColumns(3, 4, 0, nullptr);  // amplitude x sin(i / 4): column offsets 0, 0, 1, 2
  EXPECT_EQ(at(0, 0), 0);
  // Column 2 is shifted by 3 x sin(0.5) = 1.4, cut to 1, so row 0 shows row 1.
  EXPECT_EQ(at(2, 0), 102);
  EXPECT_EQ(at(2, 9), 1002);
  EXPECT_TRUE(paddingClean());
  qRndrGreyNoise(0.0, nullptr);
  qRndrGreyNoise(1.0, nullptr);
  for (int x = 0; x < width - 1; ++x) {
    const uint16_t p = at(x, 0), v = p & 31;
    // Green has six bits, so grey level v sits there as 2v, with bit 5 clear.
    EXPECT_EQ(p, v << 11 | v << 6 | v);
  }
}

}  // namespace
