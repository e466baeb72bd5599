// The font-strip maker: its strips, read back and scanned by the engine's
// own font code, give every glyph '!' to '~' and the font's space.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "plat_text.h"
#include "pixel_support.h"
#include "qimg.h"
#include "trov_test.h"

namespace {

QImage* readStream(const std::filesystem::path& p) { return trovtest::readImageStream(p); }

// Whether column x of the glyph box holds a non-key pixel.
bool inkColumn(const QImage* s, int x) {
  for (int y = 0; y < s->height; ++y)
    if (static_cast<const uint16_t*>(s->pixels)[y * s->width + x]) return true;
  return false;
}

TEST(FontStrip, StripsScanToEveryGlyphWithTheFontsSpace) {
  struct Case {
    const char* face;
    int height;
    bool bold;
  } cases[] = {{"Sans", 14, false}, {"Mono", 11, false}, {"Sans", 20, true}, {"Serif", 9, false}};
  trovtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.height));
    const std::string args = std::string("s.qis ") + c.face + " " + std::to_string(c.height) + " 200 180 40" +
                             (c.bold ? " --bold" : "");
    const trovtest::ToolRun r = trovtest::runTool("qfontstrip", args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    QImage* strip = readStream(dir.path() / "s.qis");
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->flags & (kQImgFlag16Bit | kQImgFlagAlpha), kQImgFlag16Bit | kQImgFlagAlpha);
    QBitmapFont font{};
    ASSERT_EQ(qImgScanFontStrip(&font, strip), kQImgFontGlyphs) << "a glyph split or went missing";
    // Glyphs in order, each with ink in its first column and a key column
    // as its last (the letter spacing).
    for (int k = 0; k < kQImgFontGlyphs - 1; ++k) {
      const QVidRect& b = font.boxes[k];
      ASSERT_GE(b.right - b.left, 2) << "glyph " << char('!' + k);
      if (k) {
        EXPECT_GT(b.left, font.boxes[k - 1].left);
      }
      EXPECT_TRUE(inkColumn(strip, b.left)) << char('!' + k);
      EXPECT_FALSE(inkColumn(strip, b.right - 1)) << char('!' + k);
    }
    const QVidRect& i = font.boxes['i' - '!'];
    const QVidRect& w = font.boxes['W' - '!'];
    EXPECT_LT(i.right - i.left, w.right - w.left);
    PlatFontDesc d{};
    d.height = -c.height;
    d.weight = c.bold ? 700 : 400;
    std::snprintf(d.face, sizeof d.face, "%s", c.face);
    PlatFont* pf = platFontCreate(d);
    ASSERT_NE(pf, nullptr);
    int sw = 0, sh = 0;
    ASSERT_TRUE(platTextExtent(pf, " ", 1, &sw, &sh));
    EXPECT_EQ(strip->height, platFontMetrics(pf).height);
    platFontRelease(pf);
    // The space comes from the strip's width: at least the face's own; a
    // fixed-pitch face, whose glyphs fit in their advance, gets it exactly.
    EXPECT_GE(font.spaceWidth, std::max(sw, 2));
    if (std::string(c.face) == "Mono") {
      EXPECT_EQ(font.spaceWidth, sw);
    }
    qImgFree(strip);
  }
}

TEST(FontStrip, BadArgumentsWriteNothing) {
  trovtest::TempDir dir;
  for (const char* args : {"", "s.qis Sans 14 200 180", "s.qis Sans 3 200 180 40", "s.qis Sans 14 300 0 0",
                           "s.qis Sans 14 0 0 0", "s.qis Sans 14 200 180 40 --italic", "s.qis Sans x 1 2 3"}) {
    EXPECT_EQ(trovtest::runTool("qfontstrip", args, dir).status, 2) << args;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "s.qis")) << args;
  }
}

}  // namespace
