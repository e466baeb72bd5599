// Text lists, list boxes and blinking text: scrolling, clearing, layout,
// selection, and the flash timing stepped by hand.
#include <memory>
#include <string>
#include <vector>

#include "twod_support.h"

namespace {

// Checks text lists, list boxes and flashing text by calling them directly and reading back their
// text, positions and hidden state. The text list tests fold a list into one vector of strings, so
// that text and visibility are compared together. The list box tests share a five-item box built
// afresh for each test, and the last one lays out its boxes from a dialog definition on disk.
// Where a test calls Update, it does so between qTwoDBeginDraw and qTwoDEndDraw.
class TextList : public twodtest::TwoDTest {
 protected:
  // A hidden line reads as "-" whatever text it still holds, so no test here may use "-" as a
  // visible text.
  static std::vector<std::string> shown(CQTwoDTextList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.LineCount(); ++i)
      out.push_back(list.Line(i)->IsHidden() ? "-" : std::string(list.Line(i)->text));
    return out;
  }
};

TEST_F(TextList, FreshListWritesLineZeroThenScrollsKeepingTheNewestLast) {
  CQTwoDTextList list(5);
  list.SetTextF("line %d", 1);
  EXPECT_EQ(list.current, 0);  // the first line is hidden: no advance
  EXPECT_EQ(shown(list), (std::vector<std::string>{"line 1", "-", "-", "-", "-"}));
  for (int i = 2; i <= 7; ++i) list.SetTextF("line %d", i);
  EXPECT_EQ(shown(list), (std::vector<std::string>{"line 3", "line 4", "line 5", "line 6", "line 7"}));
  EXPECT_EQ(list.current, 4);
  EXPECT_STREQ(list.GetCurrentLineText(), "line 7");
}

TEST_F(TextList, AddedTextIsDataEvenWhenItLooksLikeAFormat) {
  CQTwoDTextList list(3);
  list.SetTextF("%s", "100% %n %s");
  list.AddLineAtTopF("%s", "50%d");
  EXPECT_STREQ(list.Line(0)->text, "50%d");
  EXPECT_STREQ(list.Line(1)->text, "100% %n %s");
}

TEST_F(TextList, AddingAtTheTopPushesTheOthersDown) {
  CQTwoDTextList list(3);
  // Four texts go into three lines, so the fourth pushes "a" off the bottom.
  for (const char* t : {"a", "b", "c", "d"}) list.AddLineAtTopF("%s", t);
  EXPECT_EQ(shown(list), (std::vector<std::string>{"d", "c", "b"}));
  EXPECT_EQ(list.current, 2);
}

TEST_F(TextList, ClearRangeAdjustsItsBoundsAndTheCurrentLine) {
  struct Case {
    // last is exclusive: 1..3 clears "b" and "c" and keeps "d". Bounds outside the list are cut to
    // it, so -4 counts as 0 and 99 as 5.
    int first, last;
    std::vector<std::string> want;
    int current;
  } cases[] = {
      {3, 1, {"a", "b", "c", "d", "e"}, 1},  // last before first: nothing cleared
      {1, 3, {"a", "-", "-", "d", "e"}, 1},
      {-4, 2, {"-", "-", "c", "d", "e"}, 0},
      {3, 99, {"a", "b", "c", "-", "-"}, 3},
      {7, 9, {"a", "b", "c", "d", "e"}, 4},  // past the end: the current line stays a line of the list
  };
  for (const Case& c : cases) {
    // Each case needs a full list of its own: five texts leave current at 4, so any other expected
    // value shows that ClearRange moved it.
    CQTwoDTextList list(5);
    for (const char* t : {"a", "b", "c", "d", "e"}) list.SetTextF("%s", t);
    list.ClearRange(c.first, c.last);
    EXPECT_EQ(shown(list), c.want) << c.first << ".." << c.last;
    EXPECT_EQ(list.current, c.current) << c.first << ".." << c.last;
  }
}

TEST_F(TextList, LinesStackByTheListsLineHeightEitherWay) {
  CQTwoDTextList list(4);
  list.SetPosition(10, 20);
  const int h = list.GetHeight();
  // With a height of 0 the lines could all sit at y 20 and still meet the expectations below.
  ASSERT_GT(h, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list.Line(i)->y, 20 + i * h);
  EXPECT_EQ(list.GetVisibleHeight(), 4 * h);

  CQTwoDTextList newest(4);
  newest.newestFirst = 1;
  newest.SetPosition(10, 20);
  for (const char* t : {"a", "b", "c"}) newest.SetTextF("%s", t);
  // The positions are due but not yet applied; Update lays the lines out and resets relayout, so y
  // is read only after it.
  EXPECT_EQ(newest.relayout, 1);
  qTwoDBeginDraw();
  newest.Update(0.0f);
  qTwoDEndDraw();
  EXPECT_EQ(newest.relayout, 0);
  EXPECT_EQ(newest.Line(2)->y, 20);  // the newest at the top
  EXPECT_EQ(newest.Line(1)->y, 20 + h);
  EXPECT_EQ(newest.Line(0)->y, 20 + 2 * h);
}

TEST_F(TextList, LineCountChangesKeepTheCurrentLineInside) {
  CQTwoDTextList list(5);
  for (const char* t : {"a", "b", "c", "d", "e"}) list.SetTextF("%s", t);
  // Shrinking keeps the first lines, "a" and "b", and pulls current from 4 back to 1; the next
  // text therefore scrolls "a" out.
  list.SetLineCount(2);
  EXPECT_EQ(list.LineCount(), 2);
  EXPECT_EQ(list.current, 1);
  list.SetTextF("f");
  EXPECT_EQ(shown(list), (std::vector<std::string>{"b", "f"}));
  list.SetLineCount(4);
  EXPECT_EQ(shown(list), (std::vector<std::string>{"b", "f", "-", "-"}));
  // A list without lines must accept both kinds of adding and simply have no current line.
  list.SetLineCount(0);
  list.SetTextF("nothing to hold it");
  list.AddLineAtTopF("nor this");
  EXPECT_EQ(list.GetCurrentLine(), nullptr);
}

// A box of five items with two of its five lines above the selected line, which is a separate
// object and not part of lines.
class ListBox : public twodtest::TwoDTest {
 protected:
  void SetUp() override {
    TwoDTest::SetUp();
    // The records are made from c_str() pointers. Growing the vector would move the strings, and
    // the characters of a short string can move with them.
    names.reserve(5);
    for (int i = 0; i < 5; ++i) {
      names.push_back("item " + std::to_string(i));
      records.push_back(QTwoDListItem{names.back().c_str()});
    }
    box = std::make_unique<CQTwoDListBox>();
    // Pointers to the records are taken only once records has stopped growing.
    for (auto& r : records) box->items.push_back(&r);
    box->baseX = 100;
    box->baseY = 200;
    // Comes after the base position because this call places the lines.
    box->SetListSize(5, 2);
  }
  void TearDown() override {
    // The box must go while the video is still open; as a member it would otherwise outlive the
    // base TearDown.
    box.reset();
    TwoDTest::TearDown();
  }
  std::vector<std::string> names;
  std::vector<QTwoDListItem> records;
  std::unique_ptr<CQTwoDListBox> box;
};

TEST_F(ListBox, LinesAboveAndBelowTheSelectionByTheSpacing) {
  // The spacing is 15 around y 200: 200 - 30 and 200 - 15 above, then 215, 230 and 245 below. The
  // 200 itself belongs to selectedLine.
  const int want[5] = {170, 185, 215, 230, 245};
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(box->lines[j]->y, want[j]) << j;
    EXPECT_EQ(box->lines[j]->x, 100) << j;
  }
  EXPECT_EQ(box->selectedLine.y, 200);
  box->aboveX = 4;
  box->belowY = 2.5f;
  box->SetListSize(3, 9);  // more above than lines: all above
  EXPECT_EQ(box->linesAbove, 3);
  EXPECT_EQ(box->lines[0]->x, 104);
  box->SetListSize(1000, 0);
  EXPECT_EQ(box->lineCount, kQTwoDListMaxLines);
}

TEST_F(ListBox, SelectingScrollsTheItemsAroundTheSelectedLine) {
  // Nothing precedes item 0, so both lines above are hidden, and the three lines below show items
  // 1 to 3.
  box->SelectItem(0);
  EXPECT_TRUE(box->lines[0]->IsHidden());
  EXPECT_TRUE(box->lines[1]->IsHidden());
  EXPECT_STREQ(box->selectedLine.text, "item 0");
  EXPECT_STREQ(box->lines[2]->text, "item 1");
  EXPECT_STREQ(box->lines[4]->text, "item 3");

  box->SelectItem(3);
  EXPECT_STREQ(box->lines[0]->text, "item 1");
  EXPECT_STREQ(box->lines[1]->text, "item 2");
  EXPECT_STREQ(box->selectedLine.text, "item 3");
  EXPECT_STREQ(box->lines[2]->text, "item 4");
  EXPECT_TRUE(box->lines[3]->IsHidden());
  EXPECT_TRUE(box->lines[4]->IsHidden());
  EXPECT_EQ(box->selected, 3);

  box->SelectItem(9);  // no such item: the selected line keeps its text
  EXPECT_EQ(box->selected, 9);
  EXPECT_STREQ(box->selectedLine.text, "item 3");

  // Brings the selection back from 9, so that lines[0], two above the selected line, stands for
  // item 1.
  box->SelectItem(3);
  box->lines[0]->OnClick();  // a click on a line selects its item
  EXPECT_EQ(box->selected, 1);
  EXPECT_STREQ(box->selectedLine.text, "item 1");
}

// Mode 1 blinks: the timer runs down by the frame times given, the phase
// turns each time it falls below zero, and the other half draws nothing.
TEST_F(TextList, BlinkingTextTurnsEachHalfPeriod) {
  CQTwoDFlashText t("blink", 0, 0, nullptr);
  t.SetFlashRate(0.5f);
  t.mode = 1;
  struct Step {
    float seconds;
    int phase;
  } steps[] = {{0.2f, 1}, {0.1f, -1}, {0.1f, -1}, {0.125f, 1}, {0.25f, -1}};
  qTwoDBeginDraw();
  // The time past zero is carried over. After the first step 0.05 of the 0.25 half period is left;
  // 0.1 takes it to -0.05, a turn, and adding 0.25 gives 0.2. The next steps leave 0.1, then
  // -0.025, which turns again. A timer restarted at 0.25 would miss that turn.
  for (const Step& s : steps) {
    t.Update(s.seconds);
    EXPECT_EQ(t.phase, s.phase) << s.seconds;
  }
  // Of the 0.3 seconds, 0.1 is left after the first update; the second one uses it up and hides
  // the text.
  t.SetDisplayTime(0.3f);
  t.Update(0.2f);
  EXPECT_FALSE(t.IsHidden());
  t.Update(0.2f);
  EXPECT_TRUE(t.IsHidden());
  qTwoDEndDraw();
}

}  // namespace

namespace {

class ListBoxFile : public twodtest::TwoDTest {};

TEST_F(ListBoxFile, DefinitionLaysOutItsLinesInTheDialog) {
  tree.write("game/dlg.qrd", R"((MAIN (
    FONTS ((0 "Sans" 12 (255 0 0) 1))
    BUTTONS (L (POSITION (100 200) SPACING 20 LIST_OFFSET ((5 0) (0 3)) LISTSIZE (3 1)
                ACTIVE_RECT (90 150 300 280) LISTWIDTH 40 SELECTED_FONT 0)
             HUGE (POSITION (0 0) LISTSIZE (100000 -5))))))");
  CQTwoDDialog dialog;
  ASSERT_TRUE(dialog.Load("dlg.qrd", "MAIN", false));
  // Declared after the dialog and so destroyed before it, since the lines of the box point to the
  // dialog.
  CQTwoDListBox box;
  ASSERT_TRUE(dialog.BindButton(&box, "L"));
  ASSERT_EQ(box.lines.size(), 3u);
  EXPECT_EQ(box.spacing, 20);
  // The first LIST_OFFSET pair shifts the lines above, the second those below: x is 100 + 5, y is
  // 200 - 20 above, and 200 + 20 + 3 = 223 for the first line below.
  EXPECT_EQ(box.lines[0]->x, 105);
  EXPECT_EQ(box.lines[0]->y, 180);
  EXPECT_EQ(box.selectedLine.y, 200);
  EXPECT_EQ(box.lines[1]->y, 223);
  EXPECT_EQ(box.lines[2]->y, 243);
  for (CQTwoDListLine* line : box.lines) {
    EXPECT_EQ(line->owner, &dialog);
    EXPECT_EQ(line->box, &box);
    EXPECT_EQ(line->maxWidth, 40);
    EXPECT_EQ(line->background, dialog.composed);
  }
  EXPECT_EQ(box.selectedLine.owner, &dialog);
  // The font's (255 0 0) is stored with red in the lowest byte.
  EXPECT_EQ(box.selectedLine.colour, 0x0000FFu);
  EXPECT_EQ(box.selectedLine.shadow, 1);
  EXPECT_EQ(box.bounds.right, 300);
  EXPECT_EQ(box.GetBounds()->top, 150);

  CQTwoDListBox huge;
  dialog.BindButton(&huge, "HUGE");
  // Sizes from a file are cut to the same limits as those set in code: 100000 to the maximum, -5
  // to 0.
  EXPECT_EQ(huge.lineCount, kQTwoDListMaxLines);
  EXPECT_EQ(huge.linesAbove, 0);
}

}  // namespace
