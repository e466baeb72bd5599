// The shared screen widgets on a headless display: cycle buttons stepping
// with and without wrap and through their toggles, text fields with their
// limit and label, scroll lists selecting, scrolling and repeating while an
// arrow is held, and the still menu setting for the ticker and backdrop.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "../../gameq/qTwoD/twod_support.h"
#include "Detail.h"
#include "ScreenWidgets.h"
#include "ScrollList.h"
#include "qutl_sys.h"

namespace {

using twodtest::mouseAt;
constexpr int kDown = kQTwoDButtonPressed, kHeld = kQTwoDButtonHeld, kUp = kQTwoDButtonReleased;

using Command = std::tuple<int, int, int>;

// A screen that keeps what its widgets tell it.
class Recorder : public CQTwoDScreenDialog {
 public:
  void OnCommand(int id, int a, int b) override { commands.emplace_back(id, a, b); }
  std::vector<Command> commands;
};

class Widgets : public twodtest::TwoDTest {
 protected:
  void SetUp() override {
    TwoDTest::SetUp();
    qSysSetRegistryPath("Halcyra", "Trovlancer 3 EP1", "1.0");
    ASSERT_EQ(DetailInit(nullptr), 1);
    DetailSetDisplaySize(640, 480);
    DetailSetFastMenu(0);
    writeImages({{"arrow", imgtest::solid(10, 10, 0xFFFF)},
                 {"tog", imgtest::solid(10, 10, 0x07E0)},
                 {"body", imgtest::solid(60, 14, 0x001F)},
                 {"bar", imgtest::solid(80, 12, 0x8410)},
                 {"strip", imgtest::solid(100, 10, 0xFFE0)}});
  }
  void load(const std::string& buttons) {
    tree.write("game/w.qrd", "(W (FONTS ((0 \"Sans\" 12 (255 255 255))) BUTTONS (" + buttons + ")))");
    ASSERT_TRUE(dialog.Load("w.qrd", "W", true));
    dialog.Activate(true);
  }
  void frameAt(int x, int y, int left = 0, float seconds = 0.02f) {
    twodtest::mouseScript().clear();
    twodtest::queueMouse({mouseAt(x, y, left)});
    frame(dialog, seconds);
  }
  Recorder dialog;
};

TEST_F(Widgets, CycleButtonStepsWithAndWithoutWrap) {
  struct Case {
    bool wrap;
    int from, delta, to;
  };
  for (const Case c : {Case{true, 2, +1, 0}, Case{false, 2, +1, 2}, Case{true, 0, -1, 2}, Case{false, 0, -1, 0},
                       Case{true, 1, +1, 2}, Case{false, 1, -1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.wrap << " " << c.from << " " << c.delta);
    CQCycleButton cycle(9);
    cycle.wrap = c.wrap;
    EXPECT_EQ(cycle.Current(), -1);
    EXPECT_EQ(cycle.AddItem("Low", 10), 0);
    EXPECT_EQ(cycle.Current(), 0);  // the first item becomes current at once
    cycle.AddItem("Medium", 20);
    EXPECT_EQ(cycle.AddItem("High", 30), 2);
    EXPECT_EQ(cycle.Current(), 0);
    cycle.Select(c.from);
    cycle.Step(c.delta);
    EXPECT_EQ(cycle.Current(), c.to);
  }
  CQCycleButton cycle(9);
  cycle.AddItem("A", 5);
  cycle.AddItem("B", 7);
  EXPECT_EQ(cycle.SelectByValue(7), 1);
  EXPECT_EQ(cycle.SelectByValue(8), -1);
  EXPECT_EQ(cycle.Current(), 1);
  cycle.Select(99);
  EXPECT_EQ(cycle.Current(), 1);  // clamped to the last
  cycle.Clear();
  EXPECT_EQ(cycle.Current(), -1);
  EXPECT_EQ(cycle.Count(), 0);
}

TEST_F(Widgets, CycleButtonTogglesStepAndNotify) {
  load(R"(LEVEL (POSITION (200 100) BITMAP ("body") LABEL ("MSG_OK" 4 0 0)
                 TOGGLE_LEFT (POSITION (-20 2) BITMAP ("tog"))
                 TOGGLE_RIGHT (POSITION (70 2) BITMAP ("tog"))))");
  CQCycleButton cycle(4);
  ASSERT_TRUE(dialog.BindButton(&cycle, "LEVEL"));
  EXPECT_EQ(cycle.leftToggle.x, 180);
  EXPECT_EQ(cycle.rightToggle.x, 270);
  EXPECT_EQ(cycle.leftToggle.owner, nullptr);  // the cycle button draws them
  for (const char* t : {"Low", "Medium", "High"}) cycle.AddItem(t, 0);
  EXPECT_STREQ(cycle.labels[CQTwoDButton::kNormal][0]->GetText(), "Low");

  frameAt(275, 107, kUp);  // right toggle
  EXPECT_EQ(cycle.Current(), 1);
  EXPECT_STREQ(cycle.labels[CQTwoDButton::kNormal][0]->GetText(), "Medium");
  frameAt(185, 107, kUp);  // left toggle
  frameAt(185, 107, kUp);
  EXPECT_EQ(cycle.Current(), 2);  // wrapped back to the end
  EXPECT_EQ(cycle.hover, 2);
  frameAt(230, 107, kUp);  // the body: nothing steps unless asked
  EXPECT_EQ(cycle.Current(), 2);
  cycle.SetToggleMode(true, true, true);
  frameAt(230, 107, kUp);
  EXPECT_EQ(cycle.Current(), 0);
  EXPECT_EQ(dialog.commands, (std::vector<Command>(5, Command{4, 1, 0})));
}

TEST_F(Widgets, TextFieldKeepsItsLimitAndItsLabel) {
  load(R"(NAME (POSITION (100 200) BITMAP ("body") LABEL ("MSG_OK" -40 2 0)))");
  CQTextField field;
  ASSERT_TRUE(dialog.BindButton(&field, "NAME"));
  EXPECT_EQ(field.labelOffsetX, -40);
  EXPECT_EQ(field.labelOffsetY, 2);
  field.SetPosition(300, 50);
  EXPECT_EQ(field.labels[CQTwoDButton::kNormal][0]->GetX(), 260);
  EXPECT_EQ(field.labels[CQTwoDButton::kNormal][0]->GetY(), 52);
  field.SetMaxLength(5);
  for (char c : std::string("ABCDEFG")) field.OnChar(c, 0);
  EXPECT_STREQ(field.GetText(), "ABCD");
  EXPECT_NE(field.GetBounds(), nullptr);
}

class ScrollLists : public Widgets {
 protected:
  void SetUp() override {
    Widgets::SetUp();
    load(R"(LIST (POSITION (100 100) SIZE 8 SPACING (0 12) OFFSET (2 0)
                  BAR (BITMAP ("bar") OFFSET (-2 0))
                  UP (POSITION (90 -12) BITMAP ("arrow"))
                  DOWN (POSITION (90 100) BITMAP ("arrow"))))");
    ASSERT_TRUE(dialog.BindButton(&list, "LIST"));
    for (int i = 0; i < 20; ++i) list.AddItem(("Item " + std::to_string(i)).c_str(), 100 + i);
  }
  CQScrollList list{7};
};

TEST_F(ScrollLists, SelectionKeepsTheSelectedRowInView) {
  EXPECT_EQ(list.Rows().size(), 8u);
  list.Select(15);
  EXPECT_EQ(list.First(), 8);
  list.Select(3);
  EXPECT_EQ(list.First(), 3);
  list.Select(20);  // outside: ignored
  list.Select(-2);
  EXPECT_EQ(list.Selected(), 3);
  EXPECT_EQ(dialog.commands, (std::vector<Command>{{7, 10, 15}, {7, 10, 3}}));
  // The selected item's row is replaced by the selected-row object and the bar.
  EXPECT_TRUE(list.Rows()[0]->IsHidden());
  EXPECT_FALSE(list.selectedRow.IsHidden());
  EXPECT_EQ(list.selectedRow.y, 100);
  EXPECT_EQ(list.bar.x, 100);
  EXPECT_STREQ(list.Rows()[1]->GetText(), "Item 4");
  EXPECT_EQ(list.Rows()[1]->x, 102);
  EXPECT_EQ(list.Rows()[1]->y, 112);
  EXPECT_TRUE(list.SelectByValue(119));
  EXPECT_EQ(list.First(), 12);
  EXPECT_EQ(list.SelectByText("Item 2"), 2);
  EXPECT_EQ(list.SelectByText("item 2"), -1);
  EXPECT_EQ(list.GetItemValue(5), 105);
  EXPECT_EQ(list.GetItemValue(20), 0);
}

TEST_F(ScrollLists, ArrowsFollowTheWindow) {
  frameAt(600, 400);
  EXPECT_FALSE(list.up.enabled);
  EXPECT_TRUE(list.down.enabled);
  for (int first = 1; first <= 12; ++first) {
    list.ScrollDown();
    frameAt(600, 400);
    EXPECT_EQ(list.down.enabled != 0, first + 8 < 20) << first;
    EXPECT_TRUE(list.up.enabled);
  }
  list.ForceArrows(false, true);
  frameAt(600, 400);
  EXPECT_TRUE(list.down.enabled);
}

TEST_F(ScrollLists, HoldingDownRepeatsAfterTheDelay) {
  const int ax = 195, ay = 205;  // on the DOWN arrow (100 + 90, 100 + 100)
  frameAt(ax, ay);
  frameAt(ax, ay, kDown, 0.05f);
  EXPECT_EQ(list.First(), 1);  // once at the press
  // Held: the next step after 0.5 s, then every 0.15 s.
  std::vector<int> firsts;
  for (int i = 0; i < 20; ++i) {
    frameAt(ax, ay, kHeld, 0.05f);
    firsts.push_back(list.First());
  }
  const std::vector<int> expected = {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5};
  EXPECT_EQ(firsts, expected);
  frameAt(ax, ay, kUp, 0.05f);  // releasing does not add a step
  EXPECT_EQ(list.First(), 5);
  EXPECT_FALSE(list.Repeating());
  // A plain click steps once.
  frameAt(ax, ay, kDown, 0.05f);
  frameAt(ax, ay, kUp, 0.05f);
  EXPECT_EQ(list.First(), 6);
  // It stops once the arrow is disabled at the end of the list.
  for (int i = 0; i < 200; ++i) frameAt(ax, ay, kHeld, 0.05f);
  EXPECT_EQ(list.First(), 12);
}

TEST_F(ScrollLists, ClickingARowSelectsItAndReportsTheClick) {
  frameAt(600, 400);
  list.Rows()[2]->GetHeight();
  frameAt(104, 125, kUp);  // third row: item 2
  EXPECT_EQ(list.Selected(), 2);
  EXPECT_EQ(dialog.commands, (std::vector<Command>{{7, 10, 2}, {7, 1, 0}}));
  // Rollover: the row under the pointer is highlighted while the pointer is in the list.
  frameAt(104, 137);
  EXPECT_EQ(list.Highlighted(), 3);
  frameAt(600, 400);
  EXPECT_EQ(list.Highlighted(), -1);
  list.ClearItems();
  EXPECT_EQ(list.Selected(), -1);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(Widgets, StillMenuSettingStopsTickerAndBackdrop) {
  for (int fast : {0, 1}) {
    DetailSetFastMenu(fast);
    CQTickerBitmap ticker;
    ticker.LoadImage("strip");
    ticker.SetPosition(300, 10);
    CQDialogBackdrop backdrop;
    backdrop.LoadImage("strip");
    EXPECT_EQ(backdrop.Animated(), fast == 0);
    qTwoDBeginDraw();
    for (int i = 0; i < 10; ++i) {
      ticker.Update(0.01f);
      backdrop.Update(0.5f);
    }
    qTwoDEndDraw();
    EXPECT_EQ(ticker.x, fast ? 300 : 295);
    EXPECT_EQ(backdrop.View().left != 0, fast == 0);
    backdrop.SetAnimated(false);
    EXPECT_EQ(backdrop.View().left, 0);
    EXPECT_EQ(backdrop.View().right, 640);
    EXPECT_EQ(backdrop.View().bottom, 479);
  }
}

}  // namespace
