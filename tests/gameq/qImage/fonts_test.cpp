// Bitmap fonts (glyph boxes, measuring, drawing, the font file) and the
// Windows-font descriptions with their system-font handles.
#include "img_support.h"
#include "plat_text.h"
#include "qrndr.h"
#include "qrndr_2d.h"

using namespace imgtest;

namespace {

// A strip of 94 glyphs: glyph k is widths[k] ink columns of colour
// 0x100 + k, each followed by `gap` key columns; `lead` key columns first.
QImage* strip(const std::vector<int>& widths, int gap, int lead, int height, int extra = 0) {
  // The columns are planned first and painted afterwards by looking up each column's owner. The
  // width is the lead, the ink columns and their gaps, and then the extra key columns.
  std::vector<int> owner;  // glyph of each column, -1 for key
  for (int i = 0; i < lead; ++i) owner.push_back(-1);
  for (size_t k = 0; k < widths.size(); ++k) {
    for (int i = 0; i < widths[k]; ++i) owner.push_back(static_cast<int>(k));
    if (k + 1 < widths.size() || gap > 0)
      for (int i = 0; i < gap; ++i) owner.push_back(-1);
  }
  // Extra key columns widen the strip without adding a glyph, for tests that need a certain width.
  for (int i = 0; i < extra; ++i) owner.push_back(-1);
  return image16(static_cast<int>(owner.size()), height, [&](int x, int y) {
    // The last row of a glyph stays blank, as the boxes leave it out.
    return owner[x] < 0 || y == height - 1 ? 0 : 0x100 + owner[x];
  });
}

// Fonts are module state shared between tests, so they are freed after each test, before the base
// class takes its part down.
class Fonts : public ImageTest {
 protected:
  void TearDown() override {
    qImgFreeFonts();
    ImageTest::TearDown();
  }
  // Written under game/ in the test tree and loaded by the tests as plain "fonts.qrd".
  void writeFonts(const std::string& text) { tree.write("game/fonts.qrd", text); }
};

TEST_F(Fonts, ScanFindsEveryGlyphBoxWithOneKeyColumnOnItsRight) {
  std::vector<int> widths(94);
  for (int k = 0; k < 94; ++k) widths[k] = 1 + k % 3;
  QImage* s = strip(widths, 2, 1, 12);
  QBitmapFont f{};
  // The result is one more than the number of glyphs found: 95 for 94 here, and 2 for a single
  // glyph in the next test.
  EXPECT_EQ(qImgScanFontStrip(&f, s), 95);
  int left = 1;
  for (int k = 0; k < 94; ++k) {
    EXPECT_EQ(f.boxes[k].left, left) << k;
    // The right edge is exclusive and takes in one key column. Glyph 0 is one column wide at 1, so
    // its box is 1..3; glyph 1 starts at 4, is two wide and ends at 7.
    EXPECT_EQ(f.boxes[k].right, left + widths[k] + 1) << k;
    EXPECT_EQ(f.boxes[k].top, 0);
    // The strip is 12 high and the box ends at 11, leaving out the last row.
    EXPECT_EQ(f.boxes[k].bottom, 11);
    left += widths[k] + 2;
  }
  EXPECT_EQ(f.boxes[94].right, 0);  // the last box stays empty
  qImgFree(s);
}

TEST_F(Fonts, AGlyphAtTheRightEdgeEndsTheScan) {
  QImage* s = strip({3, 3, 2}, 0, 1, 4);  // no key column after the last glyph... nor between
  QBitmapFont f{};
  EXPECT_EQ(qImgScanFontStrip(&f, s), 2);  // one glyph: the columns run together to the edge
  EXPECT_EQ(f.boxes[0].left, 1);
  // The strip has 1 + 3 + 3 + 2 = 9 columns. Ink runs from column 1 to the edge, so the box closes
  // at the width itself, with no key column to include.
  EXPECT_EQ(f.boxes[0].right, s->width);
  qImgFree(s);
  QImage* t = strip({2, 2}, 1, 0, 4);
  t->width = static_cast<int16_t>(t->width - 1);  // cut the last key column off
  QBitmapFont g{};
  // Two glyphs in five columns: the first is closed by the key column 2, the second covers columns
  // 3 and 4 and is closed by the edge.
  EXPECT_EQ(qImgScanFontStrip(&g, t), 3);
  EXPECT_EQ(g.boxes[1].right, t->width);
  qImgFree(t);
}

TEST_F(Fonts, SpaceWidthComesFromTheStripWidth) {
  // 4 ink columns, 1 gap column and 945 extra ones make 950. The space width follows the full
  // width, blank part included, and not the single glyph.
  QImage* s = strip({4}, 1, 0, 3, 950 - 5);
  ASSERT_EQ(s->width, 950);
  QBitmapFont f{};
  qImgScanFontStrip(&f, s);
  EXPECT_EQ(f.spaceWidth, 9);
  qImgFree(s);
}

// Provides an archive with two strips that can be told apart by height, 12 for "small" and 8 for
// "other". No fonts are loaded yet: each test writes its own description and calls qImgLoadFonts.
class LoadedFonts : public Fonts {
 protected:
  void SetUp() override {
    Fonts::SetUp();
    std::vector<int> widths(94, 3);
    widths[0] = 5;  // '!'
    // The strip is 950 wide again: 94 glyphs of 4 columns, 2 more for the wider '!', and 572
    // extra. The subtracted 2 makes up for the '!'.
    writeArchive(qbd("image.qbd"), {{"small", strip(widths, 1, 0, 12, 950 - 94 * 4 - 2)},
                                    {"other", strip(std::vector<int>(94, 2), 1, 0, 8)}});
    // Comes after the archive is written, because the pool is opened on what is there.
    qImgOpenImagePool(1);
  }
};

TEST_F(LoadedFonts, ExtentCountsLinesAndTheWidestOne) {
  writeFonts("(FONTS (small))");
  ASSERT_EQ(qImgLoadFonts("fonts.qrd"), 0);
  ASSERT_NE(qImgGetFont(0), nullptr);
  EXPECT_TRUE(qImgGetFont(0)->strip->flags & kQImgFlagAlpha);  // black is transparent
  int32_t w = -1, h = -1;
  // The first line measures 4 + 4 = 8 and the second 6, so the wider first line sets the width,
  // and two lines of 12 give the height.
  qImgGetTextExtent("#\"\n!", 0, &w, &h);  // boxes are 4 wide, '!' 6
  EXPECT_EQ(h, 24);
  EXPECT_EQ(w, 8);
  // The carriage return adds neither width nor a line.
  qImgGetTextExtent("! !\r", 0, &w, &h);
  EXPECT_EQ(w, 6 + qImgGetFont(0)->spaceWidth + 6);
  EXPECT_EQ(h, 12);
  int32_t w200 = 0;
  const char high[] = {static_cast<char>(200), 0};
  qImgGetTextExtent(high, 0, &w200, &h);
  EXPECT_EQ(w200, 6);  // measured as '!'
  // The start value 77 shows whether the call wrote anything at all.
  int32_t keep = 77;
  qImgGetTextExtent("x", 7, &keep, &keep);  // id 7 empty: font 0 answers
  EXPECT_NE(keep, 77);
}

TEST_F(LoadedFonts, IdsOutOfRangeOrEmpty) {
  writeFonts("(FONTS (small other small))");
  qImgLoadFonts("fonts.qrd");
  // Ids outside 0..19 give null, while an id in range with no font of its own gives font 0, as id
  // 5 does below.
  EXPECT_EQ(qImgGetFont(20), nullptr);
  EXPECT_EQ(qImgGetFont(-1), nullptr);
  EXPECT_EQ(qImgGetFont(5), qImgGetFont(0));
  EXPECT_NE(qImgGetFont(1), qImgGetFont(0));
  EXPECT_EQ(qImgGetFont(1)->strip->height, 8);
}

TEST_F(LoadedFonts, AMissingStripLeavesTheOtherIdsInPlace) {
  writeFonts("(FONTS (small missing other))");
  qImgLoadFonts("fonts.qrd");
  ASSERT_NE(qImgGetFont(2), nullptr);
  EXPECT_EQ(qImgGetFont(2)->strip->height, 8);  // "other" keeps id 2
  EXPECT_EQ(qImgGetFont(1), qImgGetFont(0));  // the missing one answers font 0
}

TEST_F(LoadedFonts, NamesPastTheTwentiethAreLeftOut) {
  std::string names;
  // The one "other" stands at place 21, past the twenty that are kept.
  for (int i = 0; i < 25; ++i) names += i == 21 ? " other" : " small";
  writeFonts("(FONTS (" + names + "))");
  qImgLoadFonts("fonts.qrd");
  EXPECT_NE(qImgGetFont(19), nullptr);
  EXPECT_EQ(qImgGetFont(20), nullptr);
}

TEST_F(LoadedFonts, AMissingFileLeavesNoFonts) {
  // An absent description is not an error: the call returns 0 and just leaves no fonts.
  EXPECT_EQ(qImgLoadFonts("nofile.qrd"), 0);
  EXPECT_EQ(qImgGetFont(0), nullptr);
  int32_t w = 5, h = 6;
  // There is no font 0 to fall back on, so the outputs are left as they were. A caller that may
  // run without fonts has to set them beforehand.
  qImgGetTextExtent("abc", 0, &w, &h);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 6);
}

TEST_F(LoadedFonts, DrawTextBlitsGlyphsAndStopsAtTheBottom) {
  writeFonts("(FONTS (small))");
  qImgLoadFonts("fonts.qrd");
  std::vector<uint16_t> target(40 * 20, 0xAAAA);
  QVidRect clip{0, 0, 40, 20};
  // The pitch is in bytes: 40 pixels of 16 bits are 80.
  qRndrSetTarget(target.data(), &clip, 16, 80);
  // The test is on the strip's full height of 12, not the 11 rows drawn, so y = 8 is refused and y
  // = 7 is the lowest place that draws.
  qRndrDrawText("!", 0, 8, 0);  // 8 + 12 reaches the height: nothing
  EXPECT_EQ(std::count(target.begin(), target.end(), 0xAAAA), 800);
  qRndrDrawText("!\"", 2, 7, 0);
  // '!' is 5 ink columns then one key column; '"' starts 6 columns on.
  for (int x = 0; x < 40; ++x) {
    const uint16_t want = x >= 2 && x < 7 ? 0x100 : x >= 8 && x < 11 ? 0x101 : 0xAAAA;
    EXPECT_EQ(target[7 * 40 + x], want) << x;
  }
  EXPECT_EQ(target[17 * 40 + 2], 0x100);   // rows 0..10: the box ends above the strip's last row
  EXPECT_EQ(target[18 * 40 + 2], 0xAAAA);
  // The target points into a local vector, so it is taken away before the vector goes.
  qRndrSetTarget(nullptr, nullptr, 0, 0);
}

// ---- Windows fonts ----

TEST_F(Fonts, WindowsFontDescriptions) {
  writeFonts(
      "(WINDOWS_FONTS ("
      "  Title (face \"Nimbus Sans\" height -14 weight 700 italic 1 color (255 128 0) gradient (0 0 255)"
      "         shadow on align CENTER)"
      "  title (face Mono height 12 pitchfamily 49 align right color (1 2 3))"
      "  bare (height 10)"
      "  stray"
      "))");
  qImgLoadFonts("fonts.qrd");
  CQWinFontList* list = qImgWinFontList();
  ASSERT_NE(list, nullptr);
  // Four names are listed but three counted: "stray" has no parenthesised settings after it and is
  // left out.
  EXPECT_EQ(list->count, 3);
  CQWinFont* a = list->Find("Title");
  CQWinFont* b = list->Find("title");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Names that differ only in case are separate entries.
  EXPECT_NE(a, b);
  EXPECT_STREQ(a->desc.face, "Nimbus Sans");
  EXPECT_EQ(a->desc.height, -14);  // a character height keeps its sign
  EXPECT_EQ(a->desc.weight, 700);
  EXPECT_EQ(a->desc.italic, 1);
  EXPECT_EQ(a->desc.outPrecision, 4);
  EXPECT_EQ(a->desc.quality, 1);
  // Colours are stored with red in the lowest byte: (255 128 0) becomes 0x80FF, and the gradient
  // (0 0 255) becomes 0xFF0000.
  EXPECT_EQ(a->colour, 0x000080FFu);
  EXPECT_EQ(a->gradient, 0x00FF0000u);
  EXPECT_EQ(a->shadow, 1);
  EXPECT_EQ(a->align, kQWinFontAlignCenter);
  EXPECT_EQ(b->align, kQWinFontAlignRight);
  // Without a gradient setting the gradient takes the text colour, so the two can be compared to
  // tell whether there is one.
  EXPECT_EQ(b->gradient, b->colour);
  CQWinFont* bare = list->Find("bare");
  ASSERT_NE(bare, nullptr);
  EXPECT_STREQ(bare->desc.face, "");
  EXPECT_EQ(bare->colour, 0u);
  EXPECT_EQ(list->Find(nullptr), a);  // the first without a handle
  EXPECT_EQ(qImgWinFontsLoad(nullptr), 1);  // built once
  EXPECT_EQ(qImgWinFontList(), list);
}

TEST_F(Fonts, FindMakesTheHandleOnceAndCountsUses) {
  writeFonts("(WINDOWS_FONTS (body (face Sans height -12) mono (face Courier height -12)))");
  qImgLoadFonts("fonts.qrd");
  // Counted after loading, so the increase below comes from the lookup that creates the handle.
  const int before = platFontCount();
  CQWinFont* f = qImgWinFontFind("body");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->handle, nullptr) << "system fonts (fonts-dejavu-core) missing?";
  PlatFont* handle = f->handle;
  EXPECT_EQ(qImgWinFontFind("body"), f);
  EXPECT_EQ(f->handle, handle);
  EXPECT_EQ(f->useCount, 2);
  f->Release();
  EXPECT_EQ(f->useCount, 1);
  // Two lookups made one handle, and a release that leaves the use count at 1 keeps it.
  EXPECT_EQ(platFontCount(), before + 1);
  EXPECT_NE(std::string(platFontFile(qImgWinFontFind("mono")->handle)).find("Mono"), std::string::npos);
  EXPECT_EQ(qImgWinFontFind("BODY"), nullptr);
  qImgFreeFonts();
  // Freeing the fonts drops both handles, although "body" and "mono" each still have one use
  // counted.
  EXPECT_EQ(platFontCount(), before);
}

TEST(PlatText, MonochromeInkInTheTextColourOnly) {
  PlatFontDesc d{};
  // A negative height asks for the size of the characters without the internal leading, so the
  // leading is what the line height adds to 16.
  d.height = -16;
  PlatFont* font = platFontCreate(d);
  ASSERT_NE(font, nullptr);
  const PlatFontMetrics m = platFontMetrics(font);
  EXPECT_EQ(m.internalLeading, m.height - 16);
  EXPECT_GT(m.ascent, 10);
  int w = 0, h = 0;
  ASSERT_TRUE(platTextExtent(font, "Hello", -1, &w, &h));
  EXPECT_GT(w, 20);
  EXPECT_EQ(h, m.height);
  std::vector<uint16_t> px(64 * 32, 0);
  // The stride is in bytes, 64 pixels of 2 bytes each.
  PlatTextTarget t{px.data(), 64, 32, 128, PlatPixelFormat{16, 0xF800, 0x07E0, 0x001F, 0}};
  ASSERT_TRUE(platTextDraw(font, t, "Hello", -1, PlatRect{0, 0, 64, 32}, 0, 0x0000FF00, kPlatTextTransparent, 0));
  int ink = 0;
  for (uint16_t p : px) {
    // Full green or nothing: text is drawn without blended edges.
    EXPECT_TRUE(p == 0 || p == 0x07E0);
    ink += p != 0;
  }
  EXPECT_GT(ink, 30);
  // Nothing outside the rectangle.
  std::vector<uint16_t> clipped(64 * 32, 0);
  t.pixels = clipped.data();
  // The rectangle is narrower than the text, so both the glyphs and the opaque background have to
  // stop at column 8.
  platTextDraw(font, t, "Hello", -1, PlatRect{0, 0, 8, 32}, 0, 0x00FFFFFF, kPlatTextOpaque, 0x000000FF);
  for (int y = 0; y < 32; ++y)
    for (int x = 8; x < 64; ++x) ASSERT_EQ(clipped[y * 64 + x], 0) << x << "," << y;
  EXPECT_EQ(clipped[0], 0xF800);  // the opaque background in red
  platFontRelease(font);
}

TEST(PlatText, WordBreakFitsTheWidth) {
  PlatFontDesc d{};
  d.height = -12;
  PlatFont* font = platFontCreate(d);
  ASSERT_NE(font, nullptr);
  int one = 0, h = 0;
  platTextExtent(font, "word", -1, &one, &h);
  // Two words and the space between them need more than twice one word's width, so each word goes
  // on a line of its own.
  PlatRect r{0, 0, one * 2, 0};
  ASSERT_TRUE(platTextMeasure(font, "word word word", -1, &r, kPlatTextWordBreak));
  EXPECT_EQ(r.bottom, 3 * h);
  EXPECT_LE(r.right, one * 2);
  PlatRect lines{0, 0, 1000, 0};
  platTextMeasure(font, "a\r\nbb\nccc", -1, &lines, 0);
  // A carriage return with a line feed counts as a single break, giving three lines and not four.
  EXPECT_EQ(lines.bottom, 3 * h);
  PlatRect narrow{0, 0, 1, 0};  // a word wider than the line is cut, one character a line at least
  platTextMeasure(font, "abc", -1, &narrow, kPlatTextWordBreak);
  EXPECT_EQ(narrow.bottom, 3 * h);
  platFontRelease(font);
}

}  // namespace
