// 2D primitives: the line walk, dashes, clipping, circles, scattering, the
// fading thick lines and point sprites.
#include "draw_support.h"

using namespace drawtest;

namespace {

using Pixels = std::vector<std::pair<int, int>>;

class Prim : public DrawTest {};

TEST_F(Prim, LineWalks) {
  struct Case {
    int x0, y0, x1, y1;
    Pixels want;
  } cases[] = {
      {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {4, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},  // the error term runs from the start
      {2, 5, 2, 5, {{2, 5}}},
  };
  for (const Case& c : cases) {
    fill(kBack);
    qRndrLine(c.x0, c.y0, c.x1, c.y1, 0xFFFF);
    EXPECT_EQ(drawn(), c.want) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
  }
}

TEST_F(Prim, DashedRunsHaveLPlusOnePixels) {
  qRndrDashedLine(0, 0, 9, 0, 0xFFFF, 2);  // L = 5
  EXPECT_EQ(drawn(), (Pixels{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
  fill(kBack);
  qRndrDashedLine(0, 1, 5, 1, 0xFFFF, 7);  // L = 0: every other pixel
  EXPECT_EQ(drawn(), (Pixels{{0, 1}, {2, 1}, {4, 1}}));
}

TEST_F(Prim, ClippedLinesStayInTheRectangle) {
  const QRndrRect r{2, 2, 10, 8};
  const int32_t left[] = {-5, 3, 1, 6};
  qRndrPolyline(left, 1, &r, 0xFFFF);
  EXPECT_TRUE(drawn().empty());
  const int32_t crossing[] = {-4, 5, 6, 5, 6, -3, 6, 20};
  qRndrPolyline(crossing, 3, &r, 0xFFFF);
  const Pixels got = drawn();
  ASSERT_FALSE(got.empty());
  for (auto [x, y] : got) {
    EXPECT_GE(x, 2);
    EXPECT_LE(x, 10);
    EXPECT_GE(y, 2);
    EXPECT_LE(y, 8);
  }
  EXPECT_EQ(at(2, 5), 0xFFFF);  // starts exactly at the left edge
  EXPECT_EQ(at(1, 5), kBack);
  EXPECT_EQ(at(6, 2), 0xFFFF);
  EXPECT_EQ(at(6, 8), 0xFFFF);
}

TEST_F(Prim, Circles) {
  qRndrCircle(5, 5, 0, 0xFFFF, nullptr);
  EXPECT_TRUE(drawn().empty());
  qRndrCircle(5, 5, 1, 0xFFFF, nullptr);
  EXPECT_EQ(drawn(), (Pixels{{5, 4}, {4, 5}, {6, 5}, {5, 6}}));
  fill(kBack);
  const QRndrRect r{0, 0, 5, 11};
  qRndrCircle(5, 5, 3, 0xFFFF, &r);
  for (auto [x, y] : drawn()) EXPECT_LE(x, 5);
  EXPECT_EQ(at(2, 5), 0xFFFF);
  // No noise scatters nothing: the same pixels as the plain circle.
  fill(kBack);
  qRndrCircle(7, 6, 4, 0xFFFF, nullptr);
  const Pixels plain = drawn();
  fill(kBack);
  qRndrNoisyCircle(7, 6, 4, 0xFFFF, 0.0f, nullptr);
  EXPECT_EQ(drawn(), plain);
  fill(kBack);
  qRndrLineJitter(0, 0, 9, 4, 0xFFFF, 0.0f, nullptr);
  const Pixels jitter = drawn();
  fill(kBack);
  qRndrLine(0, 0, 9, 4, 0xFFFF);
  EXPECT_EQ(drawn(), jitter);
}

TEST_F(Prim, ScatteredPixelsStayInTheirRectangle) {
  const QRndrRect r{3, 3, 12, 8};
  for (int i = 0; i < 20; ++i) {
    qRndrNoisyCircle(8, 6, 5, 0xFFFF, 3.0f, &r);
    qRndrLineJitter(0, 0, 15, 11, 0xFFFF, 2.0f, &r);
  }
  ASSERT_FALSE(drawn().empty());
  for (auto [x, y] : drawn()) {
    EXPECT_TRUE(x >= 3 && x <= 12 && y >= 3 && y <= 8) << x << "," << y;
  }
}

TEST_F(Prim, ApproxSqrtAndRandomRange) {
  EXPECT_NEAR(qRndrApproxSqrt(100.0f), 10.0f, 0.7f);
  EXPECT_NEAR(qRndrApproxSqrt(2.0f), 1.414f, 0.1f);
  for (int i = 0; i < 1000; ++i) {
    const int32_t r = qRndrRand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
  }
}

TEST_F(Prim, FadingLineRisesFromNothingToTheColour) {
  start(6, 120, 8);
  fill(0x0000);
  QRndrLineRecord rec{109, 3, -100, 0, 0xFFFF, 1.0f, 0.0f, 1};  // from (9, 3) to (109, 3)
  qRndrDrawLineList(&rec, 1, nullptr);
  EXPECT_EQ(at(9, 3), 0x0000);
  EXPECT_EQ(at(10, 3), 0x0000);
  EXPECT_EQ(at(109, 3), 0xFFFF);
  EXPECT_NE(at(60, 3), 0x0000);
  EXPECT_NE(at(60, 3), 0xFFFF);
  EXPECT_EQ(at(60, 2), 0x0000);
  // Thick: two pixels side by side on the minor axis, toward its motion.
  fill(0x0000);
  QRndrLineRecord thick{20, 5, -10, 0, 0xFFFF, 1.0f, 1.0f, 2};
  qRndrDrawLineList(&thick, 1, nullptr);
  EXPECT_EQ(at(15, 5), 0xFFFF);
  EXPECT_EQ(at(15, 6), 0xFFFF);
  EXPECT_EQ(at(15, 4), 0x0000);
  // Lines wholly outside are dropped; nothing lands in the row padding.
  QRndrLineRecord out{-50, -50, -10, 0, 0xFFFF, 1.0f, 1.0f, 3};
  qRndrDrawLineList(&out, 1, nullptr);
  EXPECT_TRUE(paddingClean());
}

TEST_F(Prim, PointSpritesClipFadeAndTint) {
  QRndrSprite s{{0, 0, 0}, static_cast<float>(width), 2.0f, 0.5f, 0x07E0, nullptr};
  qRndrDrawPointSprite(&s, 1.0f, 0);
  EXPECT_TRUE(drawn().empty());  // column equal to the clip width
  s.x = 3.0f;
  qRndrDrawPointSprite(&s, 1.0f, 1);
  EXPECT_EQ(at(3, 3), 0x07E0);
  // Beyond the far distance nothing; between, a blend.
  const QRndrHalo h{2.0f, 10.0f, 25.0f, 0, 0, 0, 0};
  s.halo = &h;
  s.depth = 0.05f;  // 20 away
  s.x = 5.0f;
  qRndrDrawPointSprite(&s, 1.0f, 0);
  EXPECT_EQ(at(5, 2), kBack);
  s.depth = 0.2f;  // 5 away: alpha (10 - 5) x 25 = 125
  qRndrDrawPointSprite(&s, 1.0f, 0);
  EXPECT_EQ(at(5, 2), qRndrBlendPixel565(kBack, 0x07E0, 125));
  s.depth = 1.0f;  // nearer than the fade start: the colour
  s.x = 6.0f;
  qRndrDrawPointSprite(&s, 1.0f, 0);
  EXPECT_EQ(at(6, 2), 0x07E0);
  // An armed tint at full strength turns the colour into the tint's.
  qRndrSetTint(0xF800, 1.0, nullptr);
  s.x = 7.0f;
  qRndrDrawPointSprite(&s, 1.0f, 0);
  EXPECT_EQ(at(7, 2), 0xF800);
  qRndrClearTint();
}

TEST_F(Prim, EightBitLines) {
  std::vector<uint8_t> bytes(8 * 8, 0);
  QVidRect clip{0, 0, 8, 8};
  qRndrSetTarget(reinterpret_cast<uint16_t*>(bytes.data()), &clip, 8, 8);
  qRndrLine8(bytes.data(), 0, 0, 2, 4, 5);
  // y-major: a minor step whenever the error after adding dx is above 0.
  std::vector<std::pair<int, int>> got;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (bytes[y * 8 + x] == 5) got.emplace_back(x, y);
  EXPECT_EQ(got, (Pixels{{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}));
}

}  // namespace
