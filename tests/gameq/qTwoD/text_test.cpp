// System-font text rendered into its own image: single lines, word wrap,
// shadow, gradient, cut widths, and drawing by alignment.
#include <set>
#include <string>

#include "twod_support.h"

namespace {

class Text : public twodtest::TwoDTest {
 protected:
  static uint16_t at(const QImage* image, int x, int y) { return imgtest::px(image, x, y); }
  // The rows of the rendered rectangle that hold ink, first and last.
  static std::pair<int, int> inkRows(CQTwoDText& t) {
    // Zero pixels count as background. An image without ink gives -1 for both rows.
    int first = -1, last = -1;
    for (int y = 0; y < t.height; ++y)
      for (int x = 0; x < t.width; ++x)
        if (at(t.image, x, y) != 0) {
          if (first < 0) first = y;
          last = y;
        }
    return {first, last};
  }
  // Gathers the distinct non-zero colours, so a test can show that no unexpected mixture was
  // drawn.
  static std::set<uint16_t> inks(CQTwoDText& t) {
    std::set<uint16_t> out;
    for (int y = 0; y < t.height; ++y)
      for (int x = 0; x < t.width; ++x)
        if (at(t.image, x, y) != 0) out.insert(at(t.image, x, y));
    return out;
  }
};

TEST_F(Text, SingleLineIsOneColourOnZeroAndDrawsKeyed) {
  CQTwoDText t("Trov 42", 10, 20);
  ASSERT_EQ(t.CreateFont("Arial", 16, 400, 0, 0, 0, 2), 0);
  // Red is the low byte here, so 0x00FFFF is red plus green.
  t.SetColours(0x00FFFF, 0x00FFFF);  // yellow
  t.Render();
  ASSERT_NE(t.image, nullptr);
  EXPECT_EQ(t.width, t.measuredWidth);
  // A loose lower bound of three pixels for each of the seven characters, which does not depend on
  // the exact font.
  EXPECT_GT(t.width, 3 * 7);
  EXPECT_EQ(inks(t), std::set<uint16_t>{qVidPackColor(255, 255, 0)});
  const auto [top, bottom] = inkRows(t);
  EXPECT_GE(top, 0);
  EXPECT_LT(bottom, t.height);

  // The background is not zero, so a zero pixel copied by mistake would be seen.
  clearBack(0x0841);
  qTwoDBeginDraw();
  t.Draw();
  qTwoDEndDraw();
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) {
      const uint16_t ink = at(t.image, x, y);
      // Ink replaces the background and zero leaves it alone.
      ASSERT_EQ(back(10 + x, 20 + y), ink ? ink : 0x0841) << x << "," << y;
    }
}

TEST_F(Text, SameTextRendersOnceAndLongTextsKeep511Characters) {
  CQTwoDText t;
  t.SetText("same");
  t.Render();
  // Setting an identical text leaves the image valid, so callers can set it every frame without a
  // new render.
  t.SetText("same");
  EXPECT_EQ(t.dirty, 0);
  t.SetText("other");
  EXPECT_EQ(t.dirty, 1);
  // The 600 characters are cut to 511.
  t.SetText(std::string(600, 'x').c_str());
  EXPECT_EQ(std::string(t.text).size(), 511u);
  t.SetTextF("%d%%", 50);
  EXPECT_STREQ(t.text, "50%");
}

TEST_F(Text, ShadowAddsItsOffsetAndItsColour) {
  CQTwoDText plain("Shade", 0, 0), shaded("Shade", 0, 0);
  for (CQTwoDText* t : {&plain, &shaded}) {
    ASSERT_EQ(t->CreateFont("Arial", 14, 700, 0, 0, 0, 2), 0);
    t->SetColours(0xFFFFFF, 0xFFFFFF);
  }
  shaded.shadow = 1;
  shaded.shadowX = shaded.shadowY = 1;
  plain.Render();
  shaded.Render();
  EXPECT_EQ(shaded.width, plain.width + 1);
  EXPECT_EQ(shaded.height, plain.height + 1);
  // Exactly two colours are allowed, the text's white and the dark grey that the shadow has
  // without being set.
  const std::set<uint16_t> want{qVidPackColor(255, 255, 255), qVidPackColor(0x14, 0x14, 0x14)};
  EXPECT_EQ(inks(shaded), want);
  // The shadow sits one pixel right and down of the text: the text's last
  // ink row has shadow below it.
  const int last = inkRows(plain).second;
  bool below = false;
  // A single match in the row is enough, since not every column has a letter above it.
  for (int x = 0; x < shaded.width; ++x)
    below |= at(shaded.image, x, last + 1) == qVidPackColor(0x14, 0x14, 0x14);
  EXPECT_TRUE(below);
}

TEST_F(Text, GradientRunsFromTheFirstColourAtTheTopToTheSecondAtTheBaseline) {
  CQTwoDText t("HHHH", 0, 0);
  ASSERT_EQ(t.CreateFont("Arial", 24, 400, 0, 0, 0, 2), 0);
  t.SetColours(0x0000FF, 0xFF0000);  // red to blue
  t.Render();
  const auto [top, bottom] = inkRows(t);
  ASSERT_LT(top, bottom);
  // Returns the first inked pixel of a row, unpacked, or 0 for a row without ink.
  auto rowInk = [&](int y) {
    for (int x = 0; x < t.width; ++x)
      if (at(t.image, x, y) != 0) return qVidUnpackColor(at(t.image, x, y), 0);
    return 0u;
  };
  const uint32_t high = rowInk(top), low = rowInk(bottom);
  // Unpacked as 0x00RRGGBB.
  EXPECT_GT((high >> 16) & 0xFF, high & 0xFF);
  // The red and blue bytes have swapped their order of size between the top and bottom rows, which
  // shows the direction of the gradient without fixing exact shades.
  EXPECT_GT(low & 0xFF, (low >> 16) & 0xFF);
  // White is neither of the two colours nor a mixture of them, so it must not appear.
  EXPECT_EQ(inks(t).count(qVidPackColor(255, 255, 255)), 0u);
  // Equal colours draw plainly.
  t.SetColours(0x0000FF, 0x0000FF);
  t.Render();
  EXPECT_EQ(inks(t), std::set<uint16_t>{qVidPackColor(255, 0, 0)});
}

TEST_F(Text, WrappedTextFillsItsBoxLineByLine) {
  CQTwoDText one("alpha beta gamma delta epsilon", 0, 0), wrapped("alpha beta gamma delta epsilon", 0, 0);
  for (CQTwoDText* t : {&one, &wrapped}) ASSERT_EQ(t->CreateFont("Arial", 14, 400, 0, 0, 0, 2), 0);
  const QVidRect box{0, 0, 80, 200};
  wrapped.SetArea(&box);
  one.Render();
  wrapped.Render();
  // With an area set, the image takes the size of the box and not that of the text.
  EXPECT_EQ(wrapped.width, 80);
  EXPECT_EQ(wrapped.height, 200);
  // The same text unwrapped has one line, so its height serves as the line height.
  const int lineHeight = one.height;
  const auto [top, bottom] = inkRows(wrapped);
  // Two lines cannot hold ink that spans more than two line heights.
  EXPECT_GT(bottom - top, 2 * lineHeight);  // at least three lines
  for (int y = 0; y < wrapped.height; ++y)
    for (int x = 0; x < wrapped.width; ++x)
      if (at(wrapped.image, x, y)) {
        ASSERT_LT(x, 80);
      }
}

TEST_F(Text, MaximumWidthCutsAndAlignmentMovesTheDraw) {
  CQTwoDText t("A rather long caption", 200, 50);
  ASSERT_EQ(t.CreateFont("Arial", 14, 400, 0, 0, 0, 2), 0);
  t.Render();
  const int full = t.width;
  ASSERT_GT(full, 50);
  t.maxWidth = 50;
  // maxWidth is a plain field and writing it does not mark the text as changed, so Invalidate has
  // to ask for the new render.
  t.Invalidate();
  t.Render();
  EXPECT_EQ(t.width, 50);
  EXPECT_EQ(t.renderRect.right, 50);

  // -1 lifts the limit, so the caption has its full width again when it is centred.
  t.maxWidth = -1;
  t.alignment = 1;
  t.Invalidate();
  clearBack(0);
  qTwoDBeginDraw();
  // No Render call comes first: Draw itself renders the invalidated text.
  t.Draw();
  qTwoDEndDraw();
  // Starts at the screen width, so if nothing were drawn the upper bound below would fail.
  int leftmost = 640;
  for (int y = 50; y < 50 + t.height; ++y)
    for (int x = 0; x < 640; ++x)
      if (back(x, y)) leftmost = std::min(leftmost, x);
  EXPECT_GE(leftmost, 200 - full / 2);
  // Centred text starts half its width left of 200. Up to four pixels are allowed for the blank
  // space before the first letter.
  EXPECT_LT(leftmost, 200 - full / 2 + 4);
}

TEST_F(Text, ImagesLargerThanTheScreenRenderWithinTheirBlocks) {
  // A text of the greatest length in a large font makes the image wider than the screen. The area
  // below does the same for the height.
  CQTwoDText t(std::string(511, 'W').c_str(), 0, 0);
  ASSERT_EQ(t.CreateFont("Arial", 40, 700, 0, 0, 0, 2), 0);
  t.Render();
  EXPECT_GT(t.width, qVidGetFrontBufferWidth());
  EXPECT_FALSE(inks(t).empty());
  const QVidRect tall{0, 0, 100, 2000};
  t.SetArea(&tall);
  t.Render();
  EXPECT_EQ(t.height, 2000);
  EXPECT_FALSE(inks(t).empty());
}

TEST_F(Text, FlashingColoursSwapEachHalfPeriodAndStopPutsThemBack) {
  CQTwoDFlashText t;
  t.SetText("blink");
  t.SetColours(0x0000FF, 0x0000FF);
  t.SetFlashColour(0x00FF00, 0.5f);
  // Update also draws the text, so it needs the drawing bracket.
  qTwoDBeginDraw();
  // A period of 0.5 means a swap every 0.25 seconds, and each step of 0.3 passes one of them, at
  // 0.3, 0.6 and 0.9.
  t.Update(0.3f);
  EXPECT_EQ(t.colour, 0x00FF00u);
  t.Update(0.3f);
  EXPECT_EQ(t.colour, 0x0000FFu);
  t.Update(0.3f);
  EXPECT_EQ(t.colour, 0x00FF00u);
  // Stopped while the flash colour is showing, which is when the original colour really has to be
  // put back.
  t.StopFlash();
  EXPECT_EQ(t.colour, 0x0000FFu);
  qTwoDEndDraw();
}

}  // namespace
