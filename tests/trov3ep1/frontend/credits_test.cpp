// The credits screen driven headless: the loop over the groups, lines shown
// only while wholly inside the window, joined message texts, the scroll rate
// fallback, re-entry, and the two ways out.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CreditsState.h"
#include "Detail.h"
#include "FrontEndStates.h"
#include "screen_support.h"
#include "shipped_support.h"

namespace {

// Each test gets a fresh temporary tree, a state built over it and no entered screen. Tests may
// rewrite dlgCredits.qrd before calling enter(), because the dialog reads it on entry and not when
// the state is created.
class Credits : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    // The base must be set up first, since the images and the layout file are written through it.
    ScreenTest::SetUp();
    writeImages({{"cr_back", imgtest::solid(640, 480, 0x0841)},
                 {"cr_lines", imgtest::solid(420, 4, 0x001F)}, {"cr_btn", imgtest::solid(40, 20, 0x07E0)}});
    tree.write("game/dlgCredits.qrd", screentest::fixture("dlgCredits.qrd"));
    state.reset(static_cast<CQCreditsState*>(CreateCreditsState()));
  }
  void TearDown() override {
    // Exit has to run before the state is destroyed, and both before the base takes the tree away.
    if (entered) state->Exit();
    state.reset();
    ScreenTest::TearDown();
  }
  CQCreditsDialog* enter() {
    // EXPECT and not ASSERT, because ASSERT returns void and this function returns the dialog. The
    // flag below is set even when Enter fails, so TearDown still calls Exit.
    EXPECT_EQ(state->Enter(), 1);
    entered = true;
    return state->Credits();
  }
  void leave() {
    state->Exit();
    // Clearing the flag keeps TearDown from calling Exit a second time.
    entered = false;
  }
  // The text of every line in block order.
  static std::vector<std::string> texts(const CQCreditsScroller& s) {
    std::vector<std::string> out;
    for (const auto& g : s.groups)
      for (const auto& l : g) out.push_back(l.text->GetText());
    return out;
  }
  std::unique_ptr<CQCreditsState> state;
  bool entered = false;
};

TEST_F(Credits, LinesJoinTheirTextsAndFallBackToTheName) {
  CQCreditsDialog* d = enter();
  ASSERT_TRUE(d->loaded);
  EXPECT_EQ(std::string(state->Name()), "Credits State");
  // Texts are joined with nothing between them, hence "SoftwareOn". A message that can't be found
  // shows its own name, as the fourth line does.
  const std::vector<std::string> expected = {"Producer", "Game Design", "SoftwareOn", "MSG_CREDITS_ABSENT_NAME",
                                             "3D Artists"};
  EXPECT_EQ(texts(d->scroller), expected);
  const CQCreditsScroller& s = d->scroller;
  EXPECT_EQ(s.GroupCount(), 3);
  EXPECT_EQ(s.x1, 100);
  EXPECT_EQ(s.y2, 300);
  EXPECT_FLOAT_EQ(s.scrollRate, 10.0f);
  // Layout: each group as tall as its lowest line; offsets measured from the block's top.
  const int h = s.groups[0][0].text->GetHeight();
  ASSERT_GT(h, 0);
  // The second line of the first group starts 30 below the group's top, so the group ends at 30
  // plus that line's height, or at h if that is lower.
  const int g0 = std::max(h, 30 + s.groups[0][1].text->GetHeight());
  const int g1 = 10 + s.groups[1][0].text->GetHeight();
  EXPECT_EQ(s.groups[1][0].offsetY, g0 + 10);
  EXPECT_EQ(s.groups[2][1].offsetY, g0 + g1 + 60);
  EXPECT_EQ(s.totalHeight, g0 + g1 + std::max(h, 60 + s.groups[2][1].text->GetHeight()));
}

TEST_F(Credits, ThreeGroupsLoopInThirtySecondsShowingOnlyWholeLines) {
  CQCreditsDialog* d = enter();
  CQCreditsScroller& s = d->scroller;
  // One counter for each line: the three groups hold 2, 1 and 2 lines.
  std::vector<int> seen(5, 0);
  // 240 frames of 0.125 s: one pass of 30 s.
  for (int frameIndex = 1; frameIndex <= 240; ++frameIndex) {
    // 0.125 has an exact binary form, so 240 steps add up to exactly 30 and the later comparison
    // needs no tolerance.
    frame(*d, 0.125f);
    const float f = d->elapsed / 30.0f;
    // The block's top runs from 300 at f = 0 to 100 - totalHeight at f = 1, where its bottom meets
    // the window's top. A block 150 high would stand at 125 halfway.
    const int yb = static_cast<int>(static_cast<float>(100 - s.totalHeight) * f + (1.0f - f) * 300.0f);
    int index = 0;
    for (auto& g : s.groups) {
      for (auto& l : g) {
        SCOPED_TRACE(testing::Message() << "frame " << frameIndex << " line " << index);
        const int top = yb + l.offsetY, bottom = top + l.text->GetHeight();
        EXPECT_EQ(l.text->y, top);
        EXPECT_EQ(l.text->x, 100 + l.offsetX);
        // Both comparisons are strict: a line that touches 100 or 300 is still hidden.
        const bool inside = top > 100 && bottom < 300;
        EXPECT_EQ(!l.text->IsHidden(), inside);
        seen[index++] += inside;
      }
    }
  }
  // Without this check the loop would also pass if the lines were hidden in every frame.
  for (int i = 0; i < 5; ++i) EXPECT_GT(seen[i], 0) << i;
  // At 30 s the block has just left through the top: nothing shows.
  EXPECT_EQ(d->elapsed, 30.0f);
  for (auto& g : s.groups)
    for (auto& l : g) EXPECT_TRUE(l.text->IsHidden());
  // Past the end it starts again with the block's top at the window's bottom.
  frame(*d, 0.125f);
  // The frame that runs past the end resets the clock to 0; its 0.125 s are not carried into the
  // new pass.
  EXPECT_EQ(d->elapsed, 0.0f);
  EXPECT_EQ(s.groups[0][0].text->y, 300);
}

TEST_F(Credits, ReentryStartsOver) {
  CQCreditsDialog* d = enter();
  for (int i = 0; i < 120; ++i) frame(*d, 0.1f);
  EXPECT_GT(d->elapsed, 11.0f);
  leave();
  EXPECT_EQ(state->Credits(), nullptr);
  // Exit dropped the old dialog, so the pointer has to be fetched again.
  d = enter();
  EXPECT_EQ(d->elapsed, 0.0f);
  frame(*d, 0.1f);
  EXPECT_NEAR(d->elapsed, 0.1f, 1e-6f);
}

TEST_F(Credits, UnusableScrollRateFallsBackToTenSecondsAGroup) {
  struct Case {
    const char* key;
    float rate;
    bool logged;
  };
  const Case cases[] = {{"", 10.0f, true}, {"SCROLL_RATE 0.0", 10.0f, true}, {"SCROLL_RATE -3.0", 10.0f, true},
                        {"SCROLL_RATE 4.0", 4.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::string file = screentest::fixture("dlgCredits.qrd");
    // The 16 characters are the whole "SCROLL_RATE 10.0" entry, so the first case removes the key
    // altogether.
    file.replace(file.find("SCROLL_RATE 10.0"), 16, c.key);
    tree.write("game/dlgCredits.qrd", file);
    // Debug output accumulates, so only what is added from here on belongs to this case.
    const size_t before = platTestDebugOutput().size();
    CQCreditsDialog* d = enter();
    EXPECT_FLOAT_EQ(d->scroller.scrollRate, c.rate);
    const std::string log = platTestDebugOutput().substr(before);
    EXPECT_EQ(log.find("SCROLL_RATE") != std::string::npos, c.logged) << log;
    for (int i = 0; i < 3; ++i) frame(*d, 1.0f);
    EXPECT_FLOAT_EQ(d->elapsed, 3.0f);
    leave();
  }
}

TEST_F(Credits, ScreenWithoutGroupsScrollsNothingAndStillLeaves) {
  std::string file = screentest::fixture("dlgCredits.qrd");
  const size_t from = file.find("SCROLLING_TEXT");
  // Everything from the key up to the closing brackets is replaced by an empty list, which keeps
  // the rest of the file well formed.
  file.replace(from, file.find("\n    )))") - from, "SCROLLING_TEXT ())");
  tree.write("game/dlgCredits.qrd", file);
  CQCreditsDialog* d = enter();
  ASSERT_TRUE(d->loaded);
  EXPECT_EQ(d->scroller.GroupCount(), 0);
  EXPECT_EQ(d->scroller.totalHeight, 0);
  frame(*d, 5.0f);
  // With no groups the clock stands still, even over a 5 s frame.
  EXPECT_EQ(d->elapsed, 0.0f);
  screentest::pressKeys(state.get(), {0x01});
  EXPECT_EQ(app->Described(), std::vector<std::string>{"Pop:1"});
}

TEST_F(Credits, CancelAndEscapePopOne) {
  CQCreditsDialog* d = enter();
  click(*d, 560, 440);
  EXPECT_EQ(app->Described(), std::vector<std::string>{"Pop:1"});
  // The click's request is cleared so that the next check sees only the one from the key.
  app->ClearRequests();
  screentest::pressKeys(state.get(), {0x01});
  EXPECT_EQ(app->Described(), std::vector<std::string>{"Pop:1"});
}

TEST_F(Credits, PictureHalfwayThrough) {
  CQCreditsDialog* d = enter();
  // At half time the block's middle sits at 200, the middle of the window, whatever its height.
  for (int i = 0; i < 120; ++i) frame(*d, 0.125f);  // 15 s: the middle group in the window
  expectGolden("credits");
}

// The shipped file: the roles scroll through the panel as the player sees them.
TEST_F(Credits, PictureWithTheShippedFiles) {
  // Must come before enter(), which loads the files.
  shippedtest::ShippedData shipped(tree);
  ASSERT_TRUE(shipped.fontsLoaded);
  CQCreditsDialog* d = enter();
  ASSERT_TRUE(d->loaded);
  EXPECT_EQ(d->scroller.GroupCount(), 5);
  EXPECT_GT(d->scroller.scrollRate, 0.0f);
  for (int i = 0; i < 48; ++i) frame(*d, 0.125f);  // 6 s: one group's time
  expectGolden("shipped_credits");
  // Leaves here because TearDown runs only after the local shipped data has been destroyed.
  leave();
}

}  // namespace
