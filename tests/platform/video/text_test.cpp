// System-font text: faces by name, character and cell heights, monochrome
// ink, clipping to small targets, word breaking, and use from two threads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "plat_text.h"
#include "trov_test.h"

namespace {

// Creates fonts from descriptions and checks the file chosen, the metrics, the measured sizes and
// the pixels drawn. Drawing goes into Target, a 16-bit image whose visible area is cleared while
// the padding around it keeps a marker, so stray writes show up. The tests release the fonts they
// create.
class PlatText : public trovtest::HeadlessTest {};

PlatFontDesc desc(const char* face, int height, int weight = 400, uint8_t pitchAndFamily = 0) {
  PlatFontDesc d{};
  d.height = height;
  d.weight = weight;
  d.pitchAndFamily = pitchAndFamily;
  // Cuts a long face name to the array's size and still ends it with a null.
  std::snprintf(d.face, sizeof d.face, "%s", face);
  return d;
}

constexpr PlatPixelFormat k565{16, 0xF800, 0x07E0, 0x001F, 0};

// A target with padding past each row, filled with a marker.
struct Target {
  // The extra row guards the bottom edge as the padding guards the right: a 24 by 10 target has a
  // stride of 27 pixels and 297 in all, of which 240 are cleared.
  Target(int w, int h, int pad = 3) : width(w), height(h), stride(w + pad), px(static_cast<size_t>(stride) * (h + 1), 0xABCD) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) at(x, y) = 0;
  }
  // The stride is kept in pixels but handed over in bytes. The result points into px, so it is
  // valid only while this Target lives.
  PlatTextTarget target() { return PlatTextTarget{px.data(), width, height, stride * 2, k565}; }
  uint16_t& at(int x, int y) { return px[static_cast<size_t>(y) * stride + x]; }
  // Must stay declared before px: members are initialised in this order, and the size of px uses
  // stride.
  int width, height, stride;
  std::vector<uint16_t> px;
};

TEST_F(PlatText, FaceNamesMapToTheInstalledFamilies) {
  struct Case {
    const char* face;
    uint8_t pitch;
    const char* file;
  };
  // Known names decide the family alone; an unknown one falls back on the pitch and family byte,
  // which picks monospaced for 0x31 and serif for 0x12.
  const Case cases[] = {
      {"Arial", 0, "/DejaVuSans.ttf"},         {"Times New Roman", 0, "/DejaVuSerif.ttf"},
      {"Courier New", 0, "/DejaVuSansMono.ttf"}, {"Invented Face", 0x31, "/DejaVuSansMono.ttf"},
      {"Invented Face", 0x12, "/DejaVuSerif.ttf"}, {"", 0, "/DejaVuSans.ttf"},
  };
  for (const Case& c : cases) {
    PlatFont* f = platFontCreate(desc(c.face, 12, 400, c.pitch));
    ASSERT_NE(f, nullptr) << c.face;
    const std::string file = platFontFile(f);
    EXPECT_NE(file.find(c.file), std::string::npos) << c.face << " -> " << file;
    platFontRelease(f);
  }
  PlatFont* bold = platFontCreate(desc("Arial", 12, 700));
  EXPECT_NE(std::string(platFontFile(bold)).find("Bold"), std::string::npos);
  platFontRelease(bold);
  // Fails if any font above was not released.
  EXPECT_EQ(platFontCount(), 0);
}

TEST_F(PlatText, NegativeHeightsAreCharacterHeightsPositiveOnesCellHeights) {
  PlatFont* character = platFontCreate(desc("Arial", -20));
  PlatFont* cell = platFontCreate(desc("Arial", 20));
  const PlatFontMetrics a = platFontMetrics(character), b = platFontMetrics(cell);
  // A height of -20 leaves out the internal leading, so the whole cell is taller than 20; +20
  // sizes the cell itself.
  EXPECT_EQ(a.height - a.internalLeading, 20);
  EXPECT_EQ(a.height, a.ascent + a.descent);
  EXPECT_NEAR(b.height, 20, 1);
  EXPECT_LT(b.height, a.height);
  platFontRelease(character);
  platFontRelease(cell);
}

TEST_F(PlatText, InkIsExactlyTheColourAndStaysInsideTheTarget) {
  PlatFont* f = platFontCreate(desc("Arial", -30, 700));
  Target small(24, 10);
  // Starts above and left of the target and reaches far past it; with clipping to the rectangle
  // off, only the target's own bounds limit the drawing.
  const PlatRect r{-5, -8, 200, 60};
  ASSERT_TRUE(platTextDraw(f, small.target(), "WWW", 3, r, kPlatTextNoClip, 0x00FFFF, kPlatTextTransparent, 0));
  int ink = 0;
  for (int y = 0; y < small.height; ++y)
    for (int x = 0; x < small.width; ++x) {
      const uint16_t p = small.at(x, y);
      // The colour has red in its low byte, so 0x00FFFF is red plus green, 0xFFE0 in 565. Any
      // blended shade fails.
      ASSERT_TRUE(p == 0 || p == 0xFFE0) << x << "," << y;
      ink += p != 0;
    }
  // Without ink the checks on stray pixels would prove nothing.
  EXPECT_GT(ink, 0);
  for (int y = 0; y < small.height; ++y)
    for (int x = small.width; x < small.stride; ++x) ASSERT_EQ(small.at(x, y), 0xABCD);
  for (int x = 0; x < small.stride; ++x) ASSERT_EQ(small.at(x, small.height), 0xABCD);
  platFontRelease(f);
}

TEST_F(PlatText, WordBreakingFitsTheWidthAndKeepsAmpersands) {
  PlatFont* f = platFontCreate(desc("Arial", -14));
  const char* text = "one two three four five six";
  PlatRect single{0, 0, 0, 0}, broken{0, 0, 60, 0};
  ASSERT_TRUE(platTextMeasure(f, text, -1, &single, kPlatTextCalcRect | kPlatTextNoPrefix));
  ASSERT_TRUE(platTextMeasure(f, text, -1, &broken, kPlatTextCalcRect | kPlatTextWordBreak | kPlatTextNoPrefix));
  const int h = platFontMetrics(f).height;
  // Without word breaking the zero width is no limit and the text stays on one line.
  EXPECT_EQ(single.bottom, h);
  EXPECT_GT(broken.bottom, 2 * h);
  EXPECT_LE(broken.right, 60);
  // No prefix processing: "&&" is two characters wide, not one.
  int one = 0, two = 0;
  platTextExtent(f, "&", -1, &one, nullptr);
  platTextExtent(f, "&&", -1, &two, nullptr);
  EXPECT_EQ(two, 2 * one);
  platFontRelease(f);
}

TEST_F(PlatText, TwoThreadsDrawTheSamePixels) {
  PlatFont* f = platFontCreate(desc("Arial", -16));
  Target reference(200, 24);
  const PlatRect r{0, 0, 200, 24};
  platTextDraw(f, reference.target(), "Loader thread", -1, r, 0, 0xFFFFFF, kPlatTextTransparent, 0);
  std::vector<Target> results(2, Target(200, 24));
  std::vector<std::thread> threads;
  // The threads share the font but each has its own target. They hold references into results,
  // which must not be resized until they are joined.
  for (Target& t : results)
    threads.emplace_back([&t, f, r] {
      for (int i = 0; i < 50; ++i)
        platTextDraw(f, t.target(), "Loader thread", -1, r, 0, 0xFFFFFF, kPlatTextTransparent, 0);
    });
  for (std::thread& t : threads) t.join();
  // Compares padding and guard row as well as the visible pixels.
  for (Target& t : results) EXPECT_EQ(t.px, reference.px);
  platFontRelease(f);
}

}  // namespace
