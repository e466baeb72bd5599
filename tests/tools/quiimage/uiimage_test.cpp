// The interface picture maker: every kind read back by the engine's image
// reader, keyed pictures with key pixels around their shapes, opaque ones
// without any.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pixel_support.h"
#include "qimg.h"
#include "trov_test.h"

namespace {

QImage* readStream(const std::filesystem::path& p) { return trovtest::readImageStream(p); }

// Counts the pixels whose 16-bit value is 0, the key colour. The cast needs a picture that stores
// two bytes a pixel.
int keyPixels(const QImage* image) {
  int n = 0;
  for (int i = 0; i < image->pixelCount; ++i) n += static_cast<const uint16_t*>(image->pixels)[i] == 0;
  return n;
}

TEST(UiImage, EveryKindReadsBackWithItsSizeAndKey) {
  struct Case {
    const char* args;
    int w, h;
    // Whether the picture must carry the alpha flag and hold key pixels; false means neither.
    bool keyed;
  } cases[] = {
      {"backdrop o.qis 640 480", 640, 480, false},       {"button o.qis 240 28 normal", 240, 28, true},
      {"button o.qis 100 26 disabled", 100, 26, true},   {"bullet o.qis 12 rollover", 12, 12, true},
      {"cursor o.qis", 16, 24, true},                    {"panel o.qis 360 170", 360, 170, false},
      {"title o.qis 400 48 'TROVLANCER 3'", 400, 48, true}, {"slide o.qis 320 240 HALCYRA presents", 320, 240, false},
      {"panel o.qis 280 260 single", 280, 260, false},   {"panel o.qis 280 260 double", 280, 260, false},
      {"panel o.qis 280 260 double2", 280, 260, false},  {"frame o.qis 600 4", 600, 4, true},
      {"frame o.qis 120 80", 120, 80, true},             {"glow o.qis 140 30", 140, 30, true},
      {"arrow o.qis 14 up normal", 14, 14, true},        {"arrow o.qis 14 left disabled", 14, 14, true},
      {"bar o.qis 220 20", 220, 20, false},              {"fill o.qis 160 12", 160, 12, false},
      {"icon o.qis 56 40 yellow Kestrune", 56, 40, false}, {"icon o.qis 24 24 green 3", 24, 24, false},
      {"check o.qis 14 on", 14, 14, true},               {"check o.qis 14 off", 14, 14, true},
  };
  trovtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const trovtest::ToolRun r = trovtest::runTool("quiimage", c.args, dir);
    // Every case writes the same o.qis, so a failed run has to stop the test here, or the checks
    // below could read the picture of the case before.
    ASSERT_EQ(r.status, 0) << r.err;
    QImage* image = readStream(dir.path() / "o.qis");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, c.w);
    EXPECT_EQ(image->height, c.h);
    EXPECT_EQ((image->flags & kQImgFlagAlpha) != 0, c.keyed);
    // The flag and the pixels are checked apart, since a picture could carry the flag with no key
    // pixel in it, or hold value 0 without the flag.
    const int keys = keyPixels(image);
    if (c.keyed) {
      EXPECT_GT(keys, 0) << "a keyed picture shows its shape";
      EXPECT_LT(keys, image->pixelCount) << "and has some";
    } else {
      EXPECT_EQ(keys, 0) << "an opaque picture never holds the key colour";
    }
    qImgFree(image);
  }
}

TEST(UiImage, ButtonLooksDifferAndCornersAreKey) {
  trovtest::TempDir dir;
  std::vector<std::vector<uint16_t>> looks;
  for (const char* look : {"normal", "rollover", "pressed", "disabled"}) {
    ASSERT_EQ(trovtest::runTool("quiimage", std::string("button b.qis 120 24 ") + look, dir).status, 0);
    QImage* image = readStream(dir.path() / "b.qis");
    ASSERT_NE(image, nullptr);
    const auto* px = static_cast<const uint16_t*>(image->pixels);
    // With a width of 120, indexes 0 and 119 are the two ends of the top row. Index 12 * 120 + 60
    // = 1500 is the middle of the 24 rows, which the button's face must cover.
    EXPECT_EQ(px[0], 0) << look;
    EXPECT_EQ(px[119], 0) << look;
    EXPECT_NE(px[12 * 120 + 60], 0) << look;
    // The pixels are copied out because px points into the image, which is freed on the next line.
    looks.emplace_back(px, px + image->pixelCount);
    qImgFree(image);
  }
  // Compares each pair once: four looks give six comparisons, and the message names the two that
  // came out alike.
  for (size_t a = 0; a < looks.size(); ++a)
    for (size_t b = a + 1; b < looks.size(); ++b) EXPECT_NE(looks[a], looks[b]) << a << " " << b;
}

// Runs the maker and returns a copy of its pixels. The arguments must name p.qis as the output,
// since that is the file read back. It returns a value, so it cannot use the ASSERT macros; a
// picture that does not load gives an empty vector instead.
std::vector<uint16_t> pixelsOf(const trovtest::TempDir& dir, const std::string& args) {
  EXPECT_EQ(trovtest::runTool("quiimage", args, dir).status, 0) << args;
  QImage* image = readStream(dir.path() / "p.qis");
  if (!image) return {};
  const auto* px = static_cast<const uint16_t*>(image->pixels);
  std::vector<uint16_t> out(px, px + image->pixelCount);
  qImgFree(image);
  return out;
}

// Arrows point where they are told: left mirrors right, up mirrors down; the
// tip is a single pixel column (row) while the base spans the picture.
TEST(UiImage, ArrowsPointTheirWayAndPanelsAndChecksDiffer) {
  trovtest::TempDir dir;
  // An odd size has a true middle row and column, number 7, where the checks on the arrows' bases
  // look.
  const int s = 15;
  const auto left = pixelsOf(dir, "arrow p.qis 15 left normal");
  const auto right = pixelsOf(dir, "arrow p.qis 15 right normal");
  const auto up = pixelsOf(dir, "arrow p.qis 15 up normal");
  const auto down = pixelsOf(dir, "arrow p.qis 15 down normal");
  ASSERT_EQ(left.size(), size_t(s * s));
  ASSERT_EQ(up.size(), size_t(s * s));
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) {
      // Column x of one arrow is column 14 - x of the other, so column 0 on the left arrow's row
      // is compared with column 14 on the right arrow's. The up and down pair does the same with
      // rows.
      EXPECT_EQ(left[y * s + x], right[y * s + (s - 1 - x)]) << x << "," << y;
      EXPECT_EQ(up[y * s + x], down[(s - 1 - y) * s + x]) << x << "," << y;
    }
  EXPECT_NE(right[7 * s + 0], 0) << "the base of a right arrow is on its left";
  EXPECT_EQ(right[0 * s + s - 1], 0) << "its tip's corner is key";
  EXPECT_NE(down[0 * s + 7], 0) << "the base of a down arrow is on top";
  EXPECT_NE(pixelsOf(dir, "check p.qis 14 on"), pixelsOf(dir, "check p.qis 14 off"));
  const auto single = pixelsOf(dir, "panel p.qis 64 64 single");
  const auto twice = pixelsOf(dir, "panel p.qis 64 64 double");
  const auto titled = pixelsOf(dir, "panel p.qis 64 64 double2");
  EXPECT_NE(single, twice);
  EXPECT_NE(twice, titled);
  // Row 3 at the middle column, index 3 * 64 + 32 = 224, lies inside the outer border, where a
  // double panel has its second line and a single one does not.
  EXPECT_NE(single[3 * 64 + 32], twice[3 * 64 + 32]) << "the second line";
  const auto f = pixelsOf(dir, "frame p.qis 40 20");
  EXPECT_NE(f[0], 0);
  EXPECT_EQ(f[10 * 40 + 20], 0) << "a frame is open inside";
  const auto f2 = pixelsOf(dir, "frame p.qis 40 20 double");
  // The outer line keeps its colour at the corner when a second is added. Row 3 then tells the two
  // frames apart: key in the plain one, drawn in the double one.
  EXPECT_EQ(f2[0], f[0]);
  EXPECT_EQ(f[3 * 40 + 20], 0);
  EXPECT_NE(f2[3 * 40 + 20], 0) << "the second line";
  EXPECT_EQ(f2[10 * 40 + 20], 0) << "a double frame is open inside too";
}

TEST(UiImage, SameArgumentsSameBytes) {
  trovtest::TempDir dir;
  // Two names for one picture: comparing the whole files shows that neither the output name nor
  // anything that changes between runs gets into the bytes.
  ASSERT_EQ(trovtest::runTool("quiimage", "backdrop a.qis 64 64", dir).status, 0);
  ASSERT_EQ(trovtest::runTool("quiimage", "backdrop b.qis 64 64", dir).status, 0);
  EXPECT_EQ(trovtest::readFile(dir.path() / "a.qis"), trovtest::readFile(dir.path() / "b.qis"));
}

TEST(UiImage, BadArgumentsWriteNothing) {
  trovtest::TempDir dir;
  // The cases cover missing words, unknown kinds, looks and colours, and sizes out of range. Some
  // sit next to a case accepted above: an icon may be yellow or green but not blue, and an arrow
  // needs its look as well as its direction.
  for (const char* args : {"", "sprite o.qis", "button o.qis 10 10 shiny", "button o.qis 0 10 normal",
                           "backdrop o.qis 4000 10", "cursor", "panel o.qis 8 8", "title o.qis 10 10",
                           "panel o.qis 64 64 triple", "arrow o.qis 14 sideways normal", "arrow o.qis 14 up",
                           "check o.qis 14 maybe", "check o.qis 2 on", "frame o.qis 1 10", "frame o.qis 40 20 triple", "glow o.qis 10",
                           "fill o.qis 10 0", "icon o.qis 56 40 blue Kestrune", "icon o.qis 56 40 green",
                           "icon o.qis 4 40 green Kestrune"}) {
    EXPECT_EQ(trovtest::runTool("quiimage", args, dir).status, 2) << args;
    // Checked after every run, because the folder is shared by all cases and a file left by one
    // would otherwise be blamed on a later one.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "o.qis")) << args;
  }
}

}  // namespace
