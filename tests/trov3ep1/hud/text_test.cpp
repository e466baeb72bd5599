// The backdrop panel, the message window (timer, open flag, slide, text
// taken as text), the developer commands and the loading progress step.
#include <gtest/gtest.h>

#include <string>

#include "HudPanel.h"
#include "HudText.h"
#include "hud_support.h"

namespace {

class HudText : public hudtest::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    ASSERT_EQ(HudMessagesCreate(), 1);
    window = HudMessageWindow();
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    HudMessagesDestroy();
    HudTest::TearDown();
  }
  // Frames of the given length until the window stops moving; the count.
  int slide(float seconds, int limit = 1000) {
    int frames = 0;
    for (int last = -1; frames < limit && window->currentY != last; ++frames) {
      last = window->currentY;
      HudUpdate(seconds);
    }
    return frames;
  }
  CQHudMessageWindow* window = nullptr;
};

TEST_F(HudText, PanelOpacityAndBuffers) {
  struct Case {
    float alpha;
    uint8_t byte;
    bool opaque;
  };
  for (const Case c : {Case{1.0f, 255, true}, Case{254.0f / 255.0f + 1e-4f, 254, true}, Case{253.0f / 255.0f + 1e-4f, 253, false},
                       Case{0.6f, 153, false}, Case{0.0f, 0, false}}) {
    SCOPED_TRACE(c.alpha);
    CQHudPanel panel;
    panel.SetRect(QVidRect{10, 20, 40, 30});
    panel.SetAlpha(c.alpha);
    EXPECT_EQ(panel.opacity, c.byte);
    EXPECT_EQ(panel.Opaque(), c.opaque);
    ASSERT_NE(panel.image, nullptr);
    EXPECT_EQ(panel.image->flags, c.opaque ? kHudPanelOpaqueFlags : kHudPanelTranslucentFlags);
    EXPECT_EQ(panel.image->alpha == nullptr, c.opaque);
  }
  CQHudPanel panel;
  panel.SetRect(QVidRect{10, 20, 40, 30});
  EXPECT_EQ(panel.GetRect().right, 40);
  EXPECT_FLOAT_EQ(panel.corners[2].x, 40.0f);
  EXPECT_FLOAT_EQ(panel.corners[2].y, 30.0f);
  EXPECT_FLOAT_EQ(panel.corners[0].z, 0.9f);
  // The same pixel count keeps the picture; a new count makes it anew.
  panel.SetColour(255, 0, 0);
  panel.Resize(10, 30);
  EXPECT_EQ(panel.image->width, 10);
  EXPECT_EQ(static_cast<const uint16_t*>(panel.image->pixels)[299], qVidPackColor(255, 0, 0));
  panel.Resize(5, 5);
  EXPECT_EQ(panel.image->pixelCount, 25);
  // The software renderer draws it as an opaque bitmap.
  panel.Place(100, 100);
  qTwoDBeginDraw();
  panel.Update(0.02f);
  qTwoDEndDraw();
  EXPECT_EQ(back(102, 102), qVidPackColor(255, 0, 0));
  EXPECT_EQ(back(105, 102), 0);
}

TEST_F(HudText, ShowTimerRules) {
  struct Step {
    float seconds;
    bool open;
    float timer;
  };
  // Opened for 5 s; 8 s extends; 3 s keeps the longer time; 0 s only shows.
  const Step steps[] = {{5.0f, true, 5.0f}, {8.0f, true, 8.0f}, {3.0f, true, 8.0f}, {0.0f, true, 8.0f}};
  for (const Step& s : steps) {
    HudMessagePrintTimed(s.seconds, "line %d", 1);
    EXPECT_EQ(window->open != 0, s.open) << s.seconds;
    EXPECT_FLOAT_EQ(window->timer, s.timer) << s.seconds;
    EXPECT_FALSE(window->IsHidden());
  }
  // A 0 s call on a closed window shows it without opening it.
  HudMessagesReset();
  HudMessagePrintTimed(0.0f, "quiet");
  EXPECT_FALSE(window->open);
  EXPECT_FLOAT_EQ(window->timer, -1.0f);
  EXPECT_FALSE(window->IsHidden());
  // A window left open without a timer keeps having none.
  HudMessagesSetOpen(1);
  window->Show(4.0f);
  EXPECT_FLOAT_EQ(window->timer, -1.0f);
  EXPECT_TRUE(window->open);
  HudMessagesToggle();
  EXPECT_FALSE(window->open);
  EXPECT_FLOAT_EQ(window->timer, -1.0f);
}

TEST_F(HudText, SlidesInWholePixelsAndClosesWhenTheTimerRunsOut) {
  const int visible = window->GetVisibleHeight();
  ASSERT_GT(visible, 0);
  EXPECT_EQ(window->hiddenY, 481);
  EXPECT_EQ(window->shownY, 480 - visible);
  EXPECT_EQ(window->shownX, 160);
  HudMessagePrintTimed(1.0f, "hello");
  // Below a sixtieth of a second a frame moves nothing.
  HudUpdate(1.0f / 61.0f);
  EXPECT_EQ(window->currentY, 481);
  // 0.05 s gives 3 pixels a frame.
  HudUpdate(0.05f);
  EXPECT_EQ(window->currentY, 478);
  slide(0.05f);
  EXPECT_EQ(window->currentY, window->shownY);
  EXPECT_FALSE(window->backdrop.IsHidden());
  EXPECT_EQ(window->backdrop.GetRect().left, 156);
  EXPECT_STREQ(window->GetCurrentLineText(), "hello");
  // The timer ran down while sliding; the window closes, slides away, and
  // its lines are gone once it is hidden.
  for (int i = 0; i < 20 && window->open; ++i) HudUpdate(0.05f);
  EXPECT_FALSE(window->open);
  slide(0.05f);
  EXPECT_EQ(window->currentY, 481);
  EXPECT_TRUE(window->IsHidden());
  EXPECT_TRUE(window->backdrop.IsHidden());
  EXPECT_STREQ(window->Line(0)->GetText(), "");
}

TEST_F(HudText, OutsideTextIsAddedAsText) {
  // A player's chosen name goes into a message insert; its % signs stay text.
  HudMessagePrint(3.0f, qLocGetIdByName("MSG_DESTROY_PILOT"), "%s%n%x");
  EXPECT_STREQ(window->GetCurrentLineText(), "Destroy %s%n%x");
  HudMessagePrintPlain("%s", "100%");
  EXPECT_STREQ(window->GetCurrentLineText(), "100%");
  // A line from a peer opens the window and stays text too; no text adds nothing.
  window->SetOpen(false);
  HudMessagePrintText(4.0f, "%n%s 50%");
  EXPECT_STREQ(window->GetCurrentLineText(), "%n%s 50%");
  EXPECT_TRUE(window->open);
  HudMessagePrintText(4.0f, nullptr);
  EXPECT_STREQ(window->GetCurrentLineText(), "%n%s 50%");
  // A message that does not exist adds nothing.
  const std::string before = window->GetCurrentLineText();
  HudMessagePrint(3.0f, 999999);
  EXPECT_EQ(before, window->GetCurrentLineText());
}

TEST_F(HudText, DeveloperCommandsAndOverlay) {
  EXPECT_TRUE(HudFrameRateText().IsHidden());
  EXPECT_TRUE(HudDeveloperCommand(kHudCommandFrameRate));
  EXPECT_FALSE(HudFrameRateText().IsHidden());
  EXPECT_EQ(HudDebugLines().active, 1);
  EXPECT_TRUE(HudDeveloperCommand(kHudCommandFrameRate));
  EXPECT_TRUE(HudFrameRateText().IsHidden());
  EXPECT_EQ(HudDebugLines().active, 0);
  EXPECT_FALSE(HudDeveloperCommand(140));

  EXPECT_TRUE(HudDeveloperCommand(kHudCommandStats));
  EXPECT_TRUE(HudStatsOverlayOn());
  HudStatsOverlay(2);
  EXPECT_EQ(std::string(HudDebugLine(0)->GetText()).rfind("Last Camera zones", 0), 0u);
  EXPECT_EQ(std::string(HudDebugLine(1)->GetText()).rfind("node/m3d/matl: ", 0), 0u);
  EXPECT_EQ(std::string(HudDebugLine(2)->GetText()).rfind("weapons: ", 0), 0u);
  EXPECT_FALSE(HudDebugLine(1)->IsHidden());
  EXPECT_TRUE(HudDeveloperCommand(kHudCommandStats));
  EXPECT_FALSE(HudStatsOverlayOn());
  EXPECT_STREQ(HudDebugLine(1)->GetText(), "");
  EXPECT_TRUE(HudDebugLine(1)->IsHidden());
}

TEST_F(HudText, LoaderKeepsTheTextUntilItsEventIsSeen) {
  HudMessagePrintTimed(2.0f, "during load");
  HudTextLoadBegin();
  // The loader thread's own set-up runs; the main thread's frames leave the
  // window where it is.
  EXPECT_EQ(HudTextSetup(nullptr, nullptr), 1);
  HudMessagePrintTimed(2.0f, "after setup");
  for (int i = 0; i < 10; ++i) HudUpdate(0.1f);
  EXPECT_EQ(window->currentY, 481);
  EXPECT_FLOAT_EQ(window->timer, 2.0f);
  HudTextLoadEnd();
  HudUpdate(0.1f);
  EXPECT_EQ(window->currentY, 475);
}

TEST_F(HudText, ProgressStepOnlyWithTheTable) {
  HudProgressTable& t = HudLoadProgress();
  t = HudProgressTable{};
  LoadProgressStep("Dummy Frame");
  EXPECT_EQ(t.position, 0);
  EXPECT_FLOAT_EQ(t.last, 0.0f);
  t.enabled = true;
  t.count = 2;
  t.fractions[0] = 0.25f;
  t.fractions[1] = 0.5f;
  t.fractions[2] = 1.0f;
  const float expected[] = {0.25f, 0.5f, 1.0f, 1.0f};
  for (float e : expected) {
    LoadProgressStep(" L e t s  P l a y ! ");
    EXPECT_FLOAT_EQ(t.last, e);
  }
  EXPECT_EQ(t.position, 2);
  t = HudProgressTable{};
}

TEST_F(HudText, PictureOfTheMessageWindow) {
  HudMessagePrintTimed(5.0f, "Objective complete: %s", "Relay tower");
  HudMessagePrintTimed(5.0f, "Lance: %s", "Moving to nav Kestrel");
  for (int i = 0; i < 40; ++i) HudUpdate(0.1f);
  clearBack();
  qTwoDBeginDraw();
  HudDraw(0.02f);
  qTwoDEndDraw();
  // The lower part of the screen where the window sits.
  constexpr int kW = 640, kH = 80;
  std::vector<uint16_t> px(static_cast<size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) px[static_cast<size_t>(y) * kW + x] = back(x, 400 + y);
  EXPECT_EQ(trovtest::compareGolden(std::string(TROV_SOURCE_DIR) + "/tests/trov3ep1/hud/golden/message_window.trg", px,
                                    kW, kH),
            0);
}

}  // namespace
