// The developer dialog layer: values both ways, every control kind driven
// by the pointer and keys, modal and modeless runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DebugDialogs.h"
#include "Detail.h"
#include "devtools_support.h"
#include "plat_test.h"

namespace {

// The radio value counts from kR0, so those three ids have to stay consecutive: a value of 1
// checks kR1, and a click on kR2 reads back as 2.
enum : int32_t { kX = 10, kN = 11, kName = 12, kPick = 13, kLines = 14, kOn = 15, kTri = 16, kR0 = 17, kR1 = 18,
                 kR2 = 19, kGo = 20, kPages = 21, kTreeId = 22, kSlide = 23, kOnPage2 = 24 };

// kTreeId and kOnPage2 share the cell at 0, 11 and differ in their last value, the tab page (1 or
// 2), so only one of them is up at a time. Rows that leave the page out stay usable whichever tab
// is chosen, as kGo does below. The three radios carry the same group number, which makes them
// exclude each other.
const ToolControlDef kLayout[] = {
    {ToolKind::kFloatEdit, kX, 0, 0, 8, nullptr, -360.0f, 360.0f},
    {ToolKind::kIntEdit, kN, 10, 0, 8, nullptr, 0.0f, 31.0f},
    {ToolKind::kTextEdit, kName, 20, 0, 10, nullptr},
    {ToolKind::kCombo, kPick, 0, 1, 12, nullptr},
    {ToolKind::kList, kLines, 14, 1, 12, nullptr},
    {ToolKind::kCheck, kOn, 0, 7, 8, "on"},
    {ToolKind::kCheck3, kTri, 10, 7, 8, "tri"},
    {ToolKind::kRadio, kR0, 0, 8, 6, "a", 0, 0, 1},
    {ToolKind::kRadio, kR1, 7, 8, 6, "b", 0, 0, 1},
    {ToolKind::kRadio, kR2, 14, 8, 6, "c", 0, 0, 1},
    {ToolKind::kButton, kGo, 0, 9, 6, "Go"},
    {ToolKind::kTab, kPages, 0, 10, 20, "one|two"},
    {ToolKind::kTree, kTreeId, 0, 11, 12, nullptr, 0, 0, 0, 1},
    {ToolKind::kTextEdit, kOnPage2, 0, 11, 12, nullptr, 0, 0, 0, 2},
    {ToolKind::kSlider, kSlide, 0, 17, 21, nullptr, 0.0f, 20.0f},
    {ToolKind::kButton, kToolIdOk, 22, 17, 6, "OK"},
    {ToolKind::kButton, kToolIdCancel, 29, 17, 6, "Cancel"},
};

class Probe : public CQToolDialog {
 public:
  // The row count is taken from the array, so a control added to kLayout needs no change here. It
  // does have to fit: Cancel ends at 29 + 6 = 35 of the 36 columns.
  Probe() : CQToolDialog(900, kLayout, static_cast<int>(std::size(kLayout)), "Probe", 36, 18) {}
  // One routine serves both directions: Create fills the controls from these members, and
  // UpdateData(true) reads them back through the same calls. The list, the tree and the edit on
  // page two are not exchanged, so the tests ask those controls directly.
  void DoDataExchange(CQToolExchange* dx) override {
    dx->Float(kX, &x);
    dx->Int(kN, &n);
    dx->Text(kName, &name);
    dx->Check(kOn, &on);
    dx->Check(kTri, &tri);
    dx->Radio(kR0, &radio);
    dx->Selection(kPick, &pick);
    dx->Slider(kSlide, &slide);
  }
  void OnCommand(int32_t id, int32_t code) override {
    // Recorded before the base class acts, so the events stay in order of arrival even if its
    // handling raises further commands.
    events.push_back({id, code});
    CQToolDialog::OnCommand(id, code);
  }
  float x = 1.5f;
  // These defaults are the starting state the tests count on: both checks off, the second radio
  // set, and -1 for a combo with nothing chosen.
  int32_t n = 3, on = 0, tri = 0, radio = 1, pick = -1, slide = 0;
  std::string name = "keep";
  std::vector<std::pair<int32_t, int32_t>> events;
  // The events are not cleared between steps, so this tells that a notification came at some
  // point, not when or how often.
  bool saw(int32_t id, int32_t code) const {
    for (auto& e : events)
      if (e.first == id && e.second == code) return true;
    return false;
  }
};

class ToolDialog : public devtest::DevToolsTest {};

TEST_F(ToolDialog, ValuesGoToTheControlsAndComeBackChecked) {
  Probe d;
  ASSERT_TRUE(d.Create());
  EXPECT_STREQ(d.GetText(kX), "1.5");
  EXPECT_STREQ(d.GetText(kN), "3");
  EXPECT_STREQ(d.GetText(kName), "keep");
  EXPECT_EQ(d.GetCheck(kR1), 1);
  // Both ends of a range are allowed: 360, -360 and 31 pass, while 360.5, 32 and -1 fail. Numbers
  // must also be complete, so an empty field and "7x" are refused, as are values too large for the
  // type. An empty text is a valid text.
  struct Case {
    int32_t id;
    const char* text;
    bool ok;
  } cases[] = {
      {kX, "360", true},   {kX, "-360", true}, {kX, "360.5", false}, {kX, "abc", false}, {kX, "", false},
      {kX, "1e40", false}, {kN, "31", true},   {kN, "32", false},    {kN, "-1", false},  {kN, "7x", false},
      {kN, "99999999999", false}, {kName, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Both number fields go back to a valid value first. Otherwise a bad kX left by one case would
    // fail the next one and take the focus from the field under test.
    d.SetText(kX, "0");
    d.SetText(kN, "0");
    d.SetText(c.id, c.text);
    EXPECT_EQ(d.UpdateData(true), c.ok);
    if (!c.ok) {
      EXPECT_EQ(d.Focus(), c.id);  // the bad field gets the focus back
    }
  }
  d.SetText(kX, "12.25");
  d.SetText(kN, "30");
  ASSERT_TRUE(d.UpdateData(true));
  EXPECT_FLOAT_EQ(d.x, 12.25f);
  EXPECT_EQ(d.n, 30);
  d.DestroyWindow();
}

TEST_F(ToolDialog, PointerDrivesEveryControlKind) {
  Probe d;
  ASSERT_TRUE(d.Create());
  for (const char* t : {"red", "green", "blue"}) d.AddItem(kPick, t, 7);
  for (const char* t : {"l0", "l1", "l2"}) d.AddItem(kLines, t, 0);
  // Rows count from 0 in the order they are added, so row 1, clicked further down, is "leaf".
  d.AddItem(kTreeId, "root", 0, 0);
  d.AddItem(kTreeId, "leaf", 0, 1);

  // A click with a row number does the whole gesture: it opens the list, picks the row and closes
  // it again, hence three notifications from one call.
  d.Click(kPick, 2);
  EXPECT_TRUE(d.saw(kPick, kToolDropDown));
  EXPECT_TRUE(d.saw(kPick, kToolCloseUp));
  EXPECT_TRUE(d.saw(kPick, kToolSelChange));
  EXPECT_EQ(d.GetSelection(kPick), 2);
  EXPECT_STREQ(d.GetText(kPick), "blue");

  d.Click(kLines, 1, true);
  EXPECT_EQ(d.GetSelection(kLines), 1);
  EXPECT_TRUE(d.saw(kLines, kToolDblClick));

  // Two states cycle, three states cycle through undecided.
  const int32_t two[] = {1, 0}, three[] = {1, 2, 0};
  // Both loops rely on Probe starting the checks at 0; each ends at 0 again, after 1, 0 for the
  // first and 1, 2, 0 for the second.
  for (int32_t want : two) {
    d.Click(kOn);
    EXPECT_EQ(d.GetCheck(kOn), want);
  }
  for (int32_t want : three) {
    d.Click(kTri);
    EXPECT_EQ(d.GetCheck(kTri), want);
  }
  // kR1 was checked from the initial radio value of 1. Choosing another button of its group has to
  // clear it.
  d.Click(kR2);
  EXPECT_EQ(d.GetCheck(kR1), 0);
  EXPECT_EQ(d.GetCheck(kR2), 1);

  // The tab shows its page's controls only.
  int px, py, pw, ph;
  ASSERT_TRUE(d.ControlRect(kTreeId, &px, &py, &pw, &ph));
  // This must come before the page change, because the tree's cell belongs to the edit once page
  // two is up.
  d.Click(kTreeId, 1);
  EXPECT_EQ(d.GetSelection(kTreeId), 1);
  // Tabs are clicked by an index from 0 but Page() counts from 1, matching the layout's page
  // numbers: index 1 gives page 2.
  d.Click(kPages, 1);
  EXPECT_EQ(d.Page(), 2);
  d.Click(kOnPage2);
  EXPECT_EQ(d.Focus(), kOnPage2);
  for (char ch : std::string("ab")) d.Char(ch);
  // Character 8 is backspace and takes off the "b" just typed.
  d.Char(8);
  EXPECT_STREQ(d.GetText(kOnPage2), "a");
  EXPECT_TRUE(d.saw(kOnPage2, kToolChanged));
  // The button takes the focus from the edit, so one click yields both the edit's kill-focus and
  // the button's own notification.
  d.Click(kGo);
  EXPECT_TRUE(d.saw(kOnPage2, kToolKillFocus));
  EXPECT_TRUE(d.saw(kGo, kToolClicked));

  ASSERT_TRUE(d.ControlRect(kSlide, &px, &py, &pw, &ph));
  // The last pixel inside the control gives the top of the range. The second drag ends 50 pixels
  // left of it and must stop at 0 and not go negative.
  d.PointerDrag(kSlide, px + pw - 1);
  EXPECT_EQ(d.GetSliderPos(kSlide), 20);
  d.PointerDrag(kSlide, px - 50);
  EXPECT_EQ(d.GetSliderPos(kSlide), 0);

  ASSERT_TRUE(d.UpdateData(true));
  EXPECT_EQ(d.radio, 2);
  EXPECT_EQ(d.pick, 2);
  d.Click(kToolIdOk);  // modeless OK closes the window
  EXPECT_FALSE(d.open);
  EXPECT_EQ(ToolDialogsOpenCount(), 0);
}

TEST_F(ToolDialog, ModalRunsEndByTheirButtonsAndKeys) {
  // DoModal does not return until the run ends, so the input has to come from a script called once
  // a frame with the frame number.
  struct Case {
    const char* what;
    std::function<void(CQToolDialog*, int)> script;
    int result;
  } cases[] = {
      {"ok", [](CQToolDialog* d, int) { d->Click(kToolIdOk); }, kToolIdOk},
      {"cancel", [](CQToolDialog* d, int) { d->Click(kToolIdCancel); }, kToolIdCancel},
      {"escape", [](CQToolDialog* d, int) { d->Char(27); }, kToolIdCancel},
      // A value out of range keeps the dialog open until it is mended.
      {"bad then good",
       [](CQToolDialog* d, int frame) {
         // On frame 0 the 999 is above the limit of 360, so OK is refused and the loop goes on. On
         // frame 1 the 5 passes, which makes two frames in all.
         d->SetText(kX, frame == 0 ? "999" : "5");
         d->Click(kToolIdOk);
       },
       kToolIdOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Probe d;
    int frames = 0;
    // The hook captures the locals by reference, so it is valid only within this pass and is set
    // anew before each DoModal.
    devtest::modalScript() = [&](CQToolDialog* dialog, int frame) {
      frames = frame + 1;
      c.script(dialog, frame);
    };
    EXPECT_TRUE(ToolDialogCursorShown() == false);
    EXPECT_EQ(d.DoModal(), c.result);
    EXPECT_FALSE(d.open);
    EXPECT_FALSE(ToolDialogCursorShown());
    EXPECT_EQ(frames, std::string(c.what) == "bad then good" ? 2 : 1);
  }
}

TEST_F(ToolDialog, ModalRunTakesInjectedPointerAndKeys) {
  ASSERT_EQ(qInInit(nullptr, nullptr), 0);
  Probe d;
  // The mouse positions must be queued before DoModal starts, so the dialog is created once just
  // to learn where the edit lies, then closed for the modal run to open it itself.
  d.Create();
  int ox, oy, w, h;
  ASSERT_TRUE(d.ControlRect(kName, &ox, &oy, &w, &h));
  d.DestroyWindow();
  // Frame 0 clicks the text edit; then typed keys reach it; Enter is OK.
  twodtest::queueMouse({twodtest::mouseAt(ox + 2, oy + 2, 1), twodtest::mouseAt(ox + 2, oy + 2, 0)});
  devtest::modalScript() = [](CQToolDialog*, int frame) {
    // The keys wait for frame 1 so that the click has given the edit its focus. Enter follows two
    // frames later, after both letters have been taken.
    if (frame == 1) {
      for (int scan : {0x1E, 0x30}) {  // a, b
        platTestInjectKey(scan, true);
        platTestInjectKey(scan, false);
      }
    }
    if (frame == 3) {
      platTestInjectKey(0x1C, true);  // Enter
      platTestInjectKey(0x1C, false);
    }
  };
  EXPECT_EQ(d.DoModal(), kToolIdOk);
  // Typing appended to the initial "keep", and OK copied the control back into the member.
  EXPECT_EQ(d.name, "keepab");
  qInShutdown();
}

TEST_F(ToolDialog, ModelessDialogTakesThePointerAndKeysOnlyWhileItHasThem) {
  ASSERT_EQ(qInInit(nullptr, nullptr), 0);
  Probe d;
  ASSERT_TRUE(d.Create());
  int ox, oy, w, h;
  ASSERT_TRUE(d.ControlRect(kName, &ox, &oy, &w, &h));
  // One frame with a single mouse state: old states are dropped first, and the poll comes before
  // ToolDialogsFrame so that the dialogs see the new input.
  auto frameAt = [](int x, int y, int left) {
    twodtest::mouseScript().clear();
    twodtest::queueMouse({twodtest::mouseAt(x, y, left)});
    qInPoll(0);
    qTwoDBeginDraw();
    ToolDialogsFrame();
    qTwoDEndDraw();
  };
  auto type = [](int scan) {
    platTestInjectKey(scan, true);
    platTestInjectKey(scan, false);
  };
  type(0x1E);  // nothing focused: the key is not the dialog's
  frameAt(600, 470, 0);
  EXPECT_STREQ(d.GetText(kName), "keep");
  // A click takes two frames, one with the button down and one with it up.
  frameAt(ox + 2, oy + 2, 1);
  frameAt(ox + 2, oy + 2, 0);
  EXPECT_EQ(d.Focus(), kName);
  type(0x1E);
  frameAt(600, 470, 0);  // the pointer away: the focused edit still types
  EXPECT_STREQ(d.GetText(kName), "keepa");
  d.Char(27);  // Escape closes a modeless dialog
  EXPECT_FALSE(d.open);
  // The dialog is closed, so this key must not reach its edit, and the text stays as it was.
  type(0x30);
  frameAt(600, 470, 0);
  EXPECT_STREQ(d.GetText(kName), "keepa");
  qInShutdown();
}

TEST_F(ToolDialog, SliderPairKeepsTheSumWithinTheLimit) {
  struct Case {
    // The sum may reach 100 and the slider being moved wins. With A at 60, B dragged to 50 would
    // make 110, so A drops to 50; B at 40 makes exactly 100 and A stays.
    int32_t a, b, moved, to, wantA, wantB;
  } cases[] = {
      {60, 0, CQSliderPairDialog::kSliderB, 50, 50, 50},
      {60, 0, CQSliderPairDialog::kSliderB, 40, 60, 40},
      {10, 30, CQSliderPairDialog::kSliderA, 90, 90, 10},
      {0, 0, CQSliderPairDialog::kSliderA, 100, 100, 0},
  };
  for (const Case& c : cases) {
    CQSliderPairDialog d;
    ASSERT_TRUE(d.Create());
    d.SetSliderPos(CQSliderPairDialog::kSliderA, c.a);
    d.SetSliderPos(CQSliderPairDialog::kSliderB, c.b);
    int px, py, pw, ph;
    d.ControlRect(c.moved, &px, &py, &pw, &ph);
    // Multiplying before the integer division keeps the precision, and pw - 1 puts a target of 100
    // on the last pixel inside the slider.
    d.PointerDrag(c.moved, px + (pw - 1) * c.to / 100);
    EXPECT_EQ(d.GetSliderPos(CQSliderPairDialog::kSliderA), c.wantA);
    EXPECT_EQ(d.GetSliderPos(CQSliderPairDialog::kSliderB), c.wantB);
    d.DestroyWindow();
  }
}

TEST_F(ToolDialog, TextureMemoryChoiceIsStoredAtOnce) {
  CQTextureMemoryDialog d;
  ASSERT_TRUE(d.Create());
  d.Click(1096, 3);
  EXPECT_EQ(DetailGetTextureMemory(), 3);  // the index as it stands
  d.Click(1096, 0);
  EXPECT_EQ(DetailGetTextureMemory(), 0);
  d.DestroyWindow();
}

TEST_F(ToolDialog, VehiclePanelCopiesOnlyChangedValues) {
  VehicleControlValues record;
  record.power = 1;
  // The panel gets a pointer to the record and writes each change there at once; the checks below
  // need neither OK nor UpdateData.
  CQVehicleControlDialog d(nullptr, &record);
  ASSERT_TRUE(d.Create());
  for (const char* t : {"idle", "walk", "run"}) d.AddItem(CQVehicleControlDialog::kChoice, t, 0);
  d.Click(CQVehicleControlDialog::kSetOn);
  EXPECT_EQ(record.parameter, 1);
  d.Click(CQVehicleControlDialog::kPowerCheck);  // on -> off
  EXPECT_EQ(record.power, 0);
  // Without a row number the click only opens the list. The next click names row 2, which picks
  // "run" and closes it.
  d.Click(CQVehicleControlDialog::kChoice);
  EXPECT_TRUE(d.comboOpen);
  d.Click(CQVehicleControlDialog::kChoice, 2);
  EXPECT_FALSE(d.comboOpen);
  EXPECT_EQ(record.choice, 2);
  d.Click(CQVehicleControlDialog::kRun);  // no vehicle: nothing runs
  EXPECT_EQ(d.runs, 0);
  d.DestroyWindow();
}

TEST_F(ToolDialog, ChassisListCancelGivesMinusOne) {
  devtest::modalScript() = [](CQToolDialog* d, int) { d->Click(kToolIdCancel); };
  // Rows count from 0, so -1 cannot be mistaken for a choice.
  EXPECT_EQ(ChassisListDialogRun(0), -1);
}

TEST_F(ToolDialog, NodeDialogIsOneInstance) {
  NodeDialogShow(nullptr);
  CQNodeDialog* first = NodeDialogCurrent();
  ASSERT_NE(first, nullptr);
  // A made-up address, used only for comparing pointers; nothing may read through it.
  auto* node = reinterpret_cast<CQAiObject*>(0x10);
  // A second show keeps the open dialog and only gives it the new node, so the count of open
  // dialogs stays at 1.
  NodeDialogShow(node);
  EXPECT_EQ(NodeDialogCurrent(), first);
  EXPECT_EQ(first->node, node);
  EXPECT_EQ(ToolDialogsOpenCount(), 1);
  first->Click(kToolIdOk);
  EXPECT_EQ(NodeDialogCurrent(), nullptr);
  EXPECT_EQ(ToolDialogsOpenCount(), 0);
}

}  // namespace
