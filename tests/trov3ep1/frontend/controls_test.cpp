// The controls screen driven headless: the columns, every way of binding an
// input (keys, buttons, axes) with its questions, the waits and their ends,
// the stock layouts, ACCEPT and CANCEL, and the key maps saved and loaded
// through the key-map popup; the axis popup with and without a joystick.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "AxisSources.h"
#include "ControlPopups.h"
#include "ControlsState.h"
#include "FrontEndStates.h"
#include "TrovCommands.h"
#include "screen_support.h"
#include "shipped_support.h"

namespace {

using Dialog = CQControlsDialog;

// Keyboard scan codes. Escape ends a wait instead of being bound; F12 is the key the tests bind to
// make a map differ from the stock one.
constexpr int32_t kEscape = 0x01, kF12 = 0x58;

// The n-th key code (from F1 on) that no command holds.
int32_t freeKey(int n) {
  // The count n goes down just for keys that are free, because && stops at the first failing test.
  // With 0x40 and 0x45 as the lowest free keys, freeKey(1) skips the first and answers 0x45. The
  // result depends on the bindings at the time of the call, and 0 means there is no such key.
  for (int32_t key = 0x3B; key < 0x100; ++key)
    if (!qInCmdForKey1(key) && !qInCmdForKey2(key) && n-- == 0) return key;
  return 0;
}
// Buttons are numbered from 1, which leaves 0 to mean that none is free.
int32_t freeJoyButton() {
  for (int32_t b = 1; b <= kQInJoyButtons; ++b)
    if (!qInCmdForJoyButton(b)) return b;
  return 0;
}

// The buffer starts out empty, so a command without a name gives an empty string.
std::string name(int32_t command) {
  char text[kQInCmdNameSize] = "";
  qInCmdGetName(command, text, sizeof text);
  return text;
}

// The name is copied into a string before the local buffer goes away; null becomes empty text, so
// the result can be compared directly.
std::string keyNameOf(int32_t key) {
  char text[64] = "";
  const char* n = qInCmdGetKeyDisplayName(key, text, sizeof text);
  return n ? n : "";
}

// Runs a real controls state with its dialog and popups. Tests select a command with show, feed
// input through the platform's injection calls and advance the dialog with frame. Bindings, axis
// table and active map are global, so tests that loop over cases put the stock ones back for each
// case.
class Controls : public screentest::ControlsScreenTest {
 protected:
  void SetUp() override {
    ControlsScreenTest::SetUp();
    // The screen files have to exist before CreateControlsState builds the dialogs from them.
    writeOptionScreens();
    DetailSetActiveCtlCfg("keys\\DefaultCtlConfig.qrd");
    // The lockout is a static counter; one left running by an earlier test would make the mouse
    // column ignore clicks here.
    Dialog::SetMouseColumnLockout(0);
    state.reset(static_cast<CQControlsState*>(CreateControlsState()));
    // Just a view of the dialog: the state owns it, so d is valid no longer than state is.
    d = state->Controls();
  }
  void TearDown() override {
    // The state goes before the base takes down what its dialogs were built on.
    state.reset();
    ControlsScreenTest::TearDown();
  }
  // Shows the command's group and selects its row; answers the row.
  int show(int32_t command) {
    // Searches the groups in order and uses the first place that holds the command. The list is
    // filled before the row is selected, since the row number means nothing until that group is
    // shown.
    for (int32_t g = 0; g < CommandGroupCount(); ++g)
      for (int32_t p = 0; p < CommandGroupSize(g); ++p)
        if (CommandGroupCommand(g, p) == command) {
          d->groupButton.SelectByValue(g);
          d->FillLists(g);
          d->SelectCommand(p);
          return p;
        }
    // ADD_FAILURE is used because ASSERT macros cannot return from a function with a result; the
    // test is marked as failed and goes on with row 0.
    ADD_FAILURE() << "no command " << command;
    return 0;
  }
  // A key going down during one frame of the screen.
  void pressKey(int32_t key) {
    // The key is down for exactly one frame. The second poll registers the release, so that
    // pressing the same key later counts as a new press.
    platTestInjectKey(key, true);
    qInPoll(0);
    frame(*d);
    platTestInjectKey(key, false);
    qInPoll(0);
  }
  // The log only grows, so tests take this count beforehand and compare the difference.
  size_t boxes() const { return platTestBoxLog().size(); }
  std::string fileName() { return d->currentFileName.GetText(); }

  std::unique_ptr<CQControlsState> state;
  Dialog* d = nullptr;
};

// The columns are parallel lists: row n belongs to the same command in all of them. An axis is
// written into the column of the device it comes from, so changing the layout moves the text from
// one column to another.
TEST_F(Controls, ColumnsShowTheGroupWithAxesInTheirColumns) {
  ASSERT_TRUE(d->loaded);
  EXPECT_EQ(std::string(state->Name()), "Controls Configure State");
  EXPECT_EQ(d->groupButton.Count(), CommandGroupCount());
  // Group 0 begins with the throttle commands; the stock axes are the joystick's.
  ASSERT_GT(d->columns[Dialog::kCommandColumn].RowCount(), 10);
  // A row's value is the command number, not its position: row 0 stands for command 24.
  EXPECT_EQ(d->columns[Dialog::kCommandColumn].RowValue(0), 24);
  for (auto& c : d->columns) EXPECT_EQ(c.RowCount(), d->columns[0].RowCount());
  EXPECT_STREQ(d->columns[Dialog::kJoyColumn].RowText(0), "Joystick Z axis");
  EXPECT_STREQ(d->columns[Dialog::kJoyColumn].RowText(2), "Joystick X axis");  // turn: LR
  EXPECT_STREQ(d->columns[Dialog::kKey1Column].RowText(0), keyNameOf(0xC8).c_str());
  // The mouse layout moves twist and pitch to the mouse column.
  AxisApplyMouseLayout();
  // The layout call changes the axis table alone; the column texts follow when the lists are
  // filled again.
  d->FillLists(0);
  const int twist = show(8);
  EXPECT_STREQ(d->columns[Dialog::kMouseColumn].RowText(twist), "Mouse X axis");
  EXPECT_STREQ(d->columns[Dialog::kJoyColumn].RowText(0), "");  // throttle: no axis, no button
  // Description, arrows and the axis button follow the selection.
  d->SelectCommand(0);
  // The first row has nothing before it, so just the arrow to the next command is on.
  EXPECT_FALSE(d->previousCommand.enabled);
  EXPECT_TRUE(d->nextCommand.enabled);
  EXPECT_TRUE(d->assignAxis.enabled);
  // A command's description lies 256 message ids after its name. Where the text is missing, an
  // empty description is expected.
  const char* description = qLocText(gCommandTable[24].messageId + 256);
  EXPECT_STREQ(d->description.GetText(), description ? description : "");
  show(7);  // centre legs: no axis
  EXPECT_FALSE(d->assignAxis.enabled);
  // The trailing blank is part of the text: an asterisk follows it once the map has been modified.
  EXPECT_EQ(fileName(), "Current Configuration: DefaultCtlConfig ");
}

// Covers a key that is free, held by another command in either slot, declined, refused or already
// the command's own. A key belongs to one command slot, so an agreed reassignment has to empty the
// holder's slot as well.
TEST_F(Controls, KeyAssignmentPaths) {
  // Both keys are looked up in the stock map, which every case restores, so they remain free for
  // the whole loop.
  const int32_t kFree = freeKey(0), kSecondOnly = freeKey(1);
  ASSERT_NE(kSecondOnly, 0);
  struct Case {
    const char* what;
    bool first;
    int32_t key;
    int answer;
    int32_t holder;  // command asked about, 0 when nothing is asked
    bool bound;
  };
  const Case cases[] = {
      {"free key", true, kFree, 1, 0, true},
      {"another's first key", true, 0x33, 1, 8, true},
      {"another's second key", true, kSecondOnly, 1, 9, true},
      {"declined", true, 0x33, 2, 8, false},
      {"escape", true, kEscape, 1, 0, false},
      {"own key", true, 0xC8, 1, 0, true},
      {"second column, another's first key", false, 0xCB, 1, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Back to the stock bindings, then command 9 gets a second key, since one row needs a key held
    // in that slot.
    CommandMapDefine();
    qInCmdRebuild();
    qInCmdBindKey2(kSecondOnly, 9);
    d->modified = false;
    d->UpdateFileName();
    d->FillLists(0);
    // Remembered because a declined or escaped wait must leave the old key in place.
    const int32_t before = c.first ? qInCmdGetKey1(24) : qInCmdGetKey2(24);
    const int column = c.first ? Dialog::kKey1Column : Dialog::kKey2Column;
    d->ColumnClicked(column, 0);
    EXPECT_EQ(d->waitMode, c.first ? Dialog::kWaitKey1 : Dialog::kWaitKey2);
    EXPECT_TRUE(d->columns[column].checked);
    const size_t asked = boxes();
    // An answer is queued just for the rows that expect a question, and before the key arrives,
    // because the box is answered during that frame.
    if (c.holder) platTestAnswerBoxes({c.answer});
    pressKey(c.key);
    EXPECT_EQ(d->waitMode, Dialog::kIdle);
    // The check mark shows which column is waiting, so it has to go out with the wait, whether or
    // not a key was bound.
    EXPECT_FALSE(d->columns[column].checked);
    ASSERT_EQ(boxes() - asked, c.holder ? 1u : 0u);
    if (c.holder) {
      EXPECT_EQ(platTestBoxLog().back().caption, "Reassign Key");
      const std::string text = platTestBoxLog().back().text;
      // The text must name both sides: the command that would lose the key and the one that would
      // get it.
      EXPECT_NE(text.find("is currently assigned to Command:\r\n   " + name(c.holder)), std::string::npos) << text;
      EXPECT_NE(text.find("reassign it to:\r\n   " + name(24)), std::string::npos) << text;
    }
    EXPECT_EQ(c.first ? qInCmdGetKey1(24) : qInCmdGetKey2(24), c.bound ? c.key : before);
    if (c.holder) {
      // Commands 8 and 2 hold the disputed key in their first slot, command 9 in its second, so
      // the slot to inspect depends on the holder.
      const bool holderFirst = c.holder == 8 || c.holder == 2;
      const int32_t kept = holderFirst ? qInCmdGetKey1(c.holder) : qInCmdGetKey2(c.holder);
      // Agreeing leaves the holder's slot at 0; declining leaves the key where it was.
      EXPECT_EQ(kept, c.bound ? 0 : c.key);
    }
    // The command's own key, 0xC8, counts as an assignment too: no question is asked, yet the map
    // becomes modified.
    EXPECT_EQ(d->modified, c.bound);
    EXPECT_EQ(fileName().back() == '*', c.bound);
  }
}

// Calls the assign functions directly, without a wait, for both kinds of button. Their result
// tells whether the button was bound, and a declined question must change neither command.
TEST_F(Controls, ButtonAssignmentPaths) {
  struct Case {
    const char* what;
    bool joystick;
    int32_t button;
    int answer;
    int32_t holder;
    bool bound;
  };
  // Stock: centre legs (7) has joystick button 8; fire (62) has mouse button 1.
  const int32_t kFreeButton = freeJoyButton();
  ASSERT_NE(kFreeButton, 0);
  const Case cases[] = {
      {"free joystick button", true, kFreeButton, 1, 0, true},
      {"held joystick button", true, 8, 1, 7, true},
      {"held joystick button declined", true, 8, 2, 7, false},
      {"held mouse button", false, 1, 1, 62, true},
      {"held mouse button declined", false, 1, 2, 62, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandMapDefine();
    qInCmdRebuild();
    // A row whose own bindings differ from the buttons tried, so a match afterwards can come from
    // this assignment alone.
    const int row = show(26);  // reverse throttle: joystick button 10, no mouse button
    d->modified = false;
    const size_t asked = boxes();
    if (c.holder) platTestAnswerBoxes({c.answer});
    const bool done = c.joystick ? d->AssignJoyButton(c.button, row) : d->AssignMouseButton(c.button, row);
    EXPECT_EQ(done, c.bound);
    ASSERT_EQ(boxes() - asked, c.holder ? 1u : 0u);
    if (c.holder) {
      EXPECT_EQ(platTestBoxLog().back().caption, c.joystick ? "Reassign Joystick Button" : "Reassign Mouse Button");
    }
    const int32_t now = c.joystick ? qInCmdGetJoyButton(26) : qInCmdGetMouseButton(26);
    EXPECT_EQ(now == c.button, c.bound);
    if (c.holder) {
      // The holder keeps its button exactly when the new command did not get it.
      EXPECT_EQ((c.joystick ? qInCmdGetJoyButton(c.holder) : qInCmdGetMouseButton(c.holder)) == c.button, !c.bound);
    }
    EXPECT_EQ(d->modified, c.bound);
  }
}

// Three ways for a wait to end: with the input it waits for, with Escape, and by selecting another
// row. In all three the column's check mark must go too.
TEST_F(Controls, WaitingColumnsTakeTheNextInput) {
  // A joystick button pressed while the joystick column waits.
  int row = show(26);
  // Puts the stick at rest with no button down before the wait begins, so that the press
  // afterwards is something new.
  joystick(0, 0, 0, 0);
  d->ColumnClicked(Dialog::kJoyColumn, row);
  EXPECT_EQ(d->waitMode, Dialog::kWaitJoystick);
  joystick(0, 0, 0, 0, 4);
  frame(*d);
  EXPECT_EQ(qInCmdGetJoyButton(26), 4);
  EXPECT_EQ(d->waitMode, Dialog::kIdle);
  // Escape ends a joystick wait without binding.
  joystick(0, 0, 0, 0);
  d->ColumnClicked(Dialog::kJoyColumn, row);
  pressKey(kEscape);
  EXPECT_EQ(d->waitMode, Dialog::kIdle);
  EXPECT_FALSE(d->columns[Dialog::kJoyColumn].checked);
  // Selecting another row ends a wait too.
  d->ColumnClicked(Dialog::kKey1Column, row);
  // The neighbouring row will do; what counts is that the selection leaves the row the wait was
  // for.
  d->SelectCommand(row - 1);
  EXPECT_EQ(d->waitMode, Dialog::kIdle);
  EXPECT_FALSE(d->columns[Dialog::kKey1Column].checked);
}

// After a mouse button has been bound, the mouse column ignores left and right clicks for ten
// frames, so mouse input right after an assignment can neither start another wait nor clear the
// new binding.
TEST_F(Controls, MouseColumnRestsTenFramesAfterAssigning) {
  const int row = show(26);
  d->ColumnClicked(Dialog::kMouseColumn, row);
  ASSERT_EQ(d->waitMode, Dialog::kWaitMouse);
  // The value is a mask, so 0x2 is the second button, and it is bound as number 2.
  platTestInjectMouse(0, 0, 0, 0x2);  // the right button, held over two polls
  qInPoll(0);
  frame(*d);
  qInPoll(0);
  frame(*d);
  platTestInjectMouse(0, 0, 0, 0);
  qInPoll(0);
  EXPECT_EQ(qInCmdGetMouseButton(26), 2);
  EXPECT_EQ(Dialog::MouseColumnLockout(), 10);
  // Both kinds of click are tried before each frame counts the lockout down, so they meet the
  // values 10 to 1; the click after the loop meets 0 and is accepted.
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    d->ColumnClicked(Dialog::kMouseColumn, row);
    d->ColumnRightClicked(Dialog::kMouseColumn);
    EXPECT_EQ(d->waitMode, Dialog::kIdle);
    EXPECT_EQ(qInCmdGetMouseButton(26), 2);
    frame(*d);
  }
  d->ColumnClicked(Dialog::kMouseColumn, row);
  EXPECT_EQ(d->waitMode, Dialog::kWaitMouse);
}

// A right click clears the binding shown in that column and no other. In the joystick and mouse
// columns that includes the role's axis, if its source is of that device.
TEST_F(Controls, RightClicksClearTheirColumn) {
  struct Case {
    int column;
    int x;
  };
  const Case cases[] = {{Dialog::kKey1Column, 210}, {Dialog::kKey2Column, 300},
                        {Dialog::kJoyColumn, 390},  {Dialog::kMouseColumn, 510}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    CommandMapDefine();
    qInCmdRebuild();
    AxisApplyJoystickLayout();
    // Fills the remaining slots of command 2, so that each column has something to lose and a
    // click that cleared too much would show.
    qInCmdBindKey2(kF12, 2);
    qInCmdBindJoyButton(6, 2);
    qInCmdBindMouseButton(3, 2);
    const int row = show(2);  // turn left: key 1, key 2, buttons, joystick X as its LR axis
    // For the mouse column the LR role is moved from joystick X to mouse X; an axis shown in the
    // joystick column would not be touched by this click.
    if (c.column == Dialog::kMouseColumn) gAxisTable.rows[kAxisLR] = {9, 1.0f, 0.0f, 0.0f};
    // Set beforehand, because taking an axis away has to switch it off, while clearing a key must
    // leave it on.
    gAxisTable.automatic = true;
    frame(*d);
    click(*d, c.x, 105, true);
    EXPECT_EQ(qInCmdGetKey1(2) == 0, c.column == Dialog::kKey1Column);
    EXPECT_EQ(qInCmdGetKey2(2) == 0, c.column == Dialog::kKey2Column);
    EXPECT_EQ(qInCmdGetJoyButton(2) == 0, c.column == Dialog::kJoyColumn);
    EXPECT_EQ(qInCmdGetMouseButton(2) == 0, c.column == Dialog::kMouseColumn);
    const bool axisGone = c.column == Dialog::kJoyColumn || c.column == Dialog::kMouseColumn;
    EXPECT_EQ(gAxisTable.rows[kAxisLR].source == 0, axisGone);
    EXPECT_EQ(gAxisTable.automatic, !axisGone);
    EXPECT_TRUE(d->modified);
    EXPECT_EQ(d->Selected(), row);
  }
}

// A waiting joystick column takes an axis when it is swept over more than half of its travel. From
// rest to -32768 is just half, so the wait goes on; from there to 20000 makes 52768 of about
// 65536, and the popup opens.
TEST_F(Controls, JoystickSweepOpensTheAxisPopup) {
  const int row = show(24);  // throttle
  joystick(0, 0, 0, 0);
  d->ColumnClicked(Dialog::kJoyColumn, row);
  joystick(0, 0, -32768, 0);  // Z through half its travel: not yet
  frame(*d);
  EXPECT_EQ(d->waitMode, Dialog::kWaitJoystick);
  EXPECT_EQ(app->PendingRequests(), 0u);
  joystick(0, 0, 20000, 0);
  frame(*d);
  EXPECT_EQ(d->waitMode, Dialog::kIdle);
  EXPECT_FALSE(d->columns[Dialog::kJoyColumn].checked);
  EXPECT_EQ(app->Described(), std::vector<std::string>{"Push:Assign Axis Popup State"});
  // The swept axis, Z, is passed as source 3, and the role comes from the selected command.
  EXPECT_EQ(d->AxisPopup()->source, 3);
  EXPECT_EQ(d->AxisPopup()->role, kAxisThrottle);
  // The assign-axis button asks for the role's own source.
  app->ClearRequests();
  // Opened by the button there is no swept axis, so 0 is passed and Enter replaces it with the
  // source the role already has, 3 for the stock throttle.
  d->OnCommand(Dialog::kAssignAxis, 1, 0);
  EXPECT_EQ(d->AxisPopup()->source, 0);
  d->AxisPopup()->Enter();
  EXPECT_EQ(d->AxisPopup()->Popup()->source.CurrentValue(), 3);
  d->AxisPopup()->Exit();
}

// Assigning takes the lever's position at that moment as the zero point: the intercept is chosen
// so that slope * position + intercept is 0.
TEST_F(Controls, AxisPopupAssignsSoTheLeverReadsZeroWhereItStands) {
  show(24);
  CQAxisPopupState* popup = d->AxisPopup();
  CQAxisPopupDialog* p = popup->Popup();
  // Sources offered: the joystick's X, Y, Z and Rz and the mouse axes; never the sliders.
  std::vector<int32_t> offered;
  for (const auto& item : p->source.items) offered.push_back(item.value);
  EXPECT_EQ(offered, (std::vector<int32_t>{1, 2, 3, 6, 9, 10, 11}));
  EXPECT_EQ(p->source.items[2].text, "Joystick Z axis");
  EXPECT_EQ(p->source.items[4].text, "Mouse X axis");
  // The check box's label ends where the file places it (the box's own position).
  CQTwoDFlashText* label = p->invert.labels[CQTwoDButton::kNormal].at(0);
  // The label is set flush right, so its start depends on the text's width while its end is fixed
  // at 400.
  EXPECT_GT(label->width, 0);
  EXPECT_EQ(label->GetX() + label->width, 400);
  // Clicking the box toggles it.
  const bool was = p->invert.checked != 0;
  p->invert.OnClick();
  EXPECT_EQ(p->invert.checked != 0, !was);
  // With clickable at 0 a click has to leave the mark alone; it is set back to 1 for the cases
  // below.
  p->invert.clickable = 0;
  p->invert.OnClick();
  EXPECT_EQ(p->invert.checked != 0, !was);
  p->invert.clickable = 1;
  struct Case {
    int32_t z;  // raw lever position
    bool invert;
    float slope, intercept, shown;
  };
  // A raw 16384 is half of the way from the middle, 0.5. With slope 1 the intercept becomes -0.5
  // and the bar shows (0.5 + 1) / 2 = 0.75. Inverted, the slope is -1, the intercept 0.5 and the
  // bar shows (-0.5 + 1) / 2 = 0.25.
  const Case cases[] = {{0, false, 1.0f, 0.0f, 0.5f},  // the lever's middle
                        {16384, false, 1.0f, -0.5f, 0.75f},
                        {16384, true, -1.0f, 0.5f, 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.z << c.invert);
    // Each OK overwrites the throttle's row, so the stock one is restored before the popup reads
    // it again.
    AxisApplyJoystickLayout();
    popup->role = kAxisThrottle;
    // Zero makes Enter look up the role's own source, Z.
    popup->source = 0;
    joystick(0, 0, c.z, 0);
    popup->Enter();
    EXPECT_TRUE(p->invert.checked);  // the stock throttle's slope is negative
    p->invert.SetChecked(c.invert);
    // The live value is worked out during a frame, so one has to pass after the box is changed.
    frame(*p);
    EXPECT_TRUE(p->value.enabled);
    EXPECT_NEAR(p->value.value, c.shown, 1e-3f);
    app->ClearRequests();
    click(*p, 220, 290);  // MB_OK
    EXPECT_EQ(app->Described(), std::vector<std::string>{"Pop:1"});
    const QAxisRow& row = gAxisTable.rows[kAxisThrottle];
    EXPECT_EQ(row.source, 3);
    EXPECT_FLOAT_EQ(row.slope, c.slope);
    EXPECT_NEAR(row.intercept, c.intercept, 1e-3f);
    // The stock throttle's dead zone of 0.05 is not carried over.
    EXPECT_EQ(row.deadZone, 0.0f);
    EXPECT_FALSE(gAxisTable.automatic);
    // Maps the lever where it still stands through the new row; this is the zero the test is named
    // for.
    EXPECT_NEAR(AxisMapValue(kAxisThrottle, qInGetJoyState(), nullptr), 0.0f, 1e-3f);
    popup->Exit();
  }
}

// An axis serves one role at a time. Agreeing gives it to the selected command's role and leaves
// the former one with source 0; declining leaves both as they were.
TEST_F(Controls, AxisTakenFromAnotherRoleAsksFirst) {
  show(2);  // turn: LR
  AxisApplyJoystickLayout();
  // Declining comes first because it changes nothing, so the second pass starts from the same
  // stock layout.
  for (int answer : {2, 1}) {
    SCOPED_TRACE(answer);
    const size_t asked = boxes();
    platTestAnswerBoxes({answer});
    d->AssignAxis(6, 1.0f, 0.0f);  // Rz, the twist's axis
    ASSERT_EQ(boxes() - asked, 1u);
    EXPECT_EQ(platTestBoxLog().back().caption, "Reassign Axis");
    EXPECT_EQ(platTestBoxLog().back().text,
              "The Joystick Rz axis is already assigned to Twist, are you sure you want to reassign it to LR?");
    // LR goes from X, source 1, to Rz, source 6, only with answer 1.
    EXPECT_EQ(gAxisTable.rows[kAxisLR].source, answer == 1 ? 6 : 1);
    EXPECT_EQ(gAxisTable.rows[kAxisTwist].source, answer == 1 ? 0 : 6);
  }
}

// Both reset buttons restore the stock keys as well, then differ in the axis layout and the
// joystick setting. Each also writes the default map at once, which is why the screen is
// unmodified afterwards.
TEST_F(Controls, ResetButtonsPutTheStockLayoutsInPlaceAndSaveThem) {
  struct Case {
    int x;
    bool joystick;
    // Indexed by role: throttle, twist, pitch, LR. In a row whose source is 0 the other numbers
    // are not compared.
    QAxisRow rows[4];
  };
  const Case cases[] = {
      {220, false, {{0, 0, 0, 0}, {9, 1.0f, 0, 0}, {10, 1.0f, 0, 0}, {0, 0, 0, 0}}},
      {300, true, {{3, -0.5f, 0.5f, 0.05f}, {6, -1.0f, 0, 0}, {2, 1.0f, 0, 0}, {1, -1.0f, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.joystick);
    // Key, axis row, automatic flag, modified flag and joystick setting are all put wrong first,
    // so that each has to be corrected by the click.
    qInCmdBindKey1(kF12, 24);
    gAxisTable.rows[kAxisTwist] = {4, 2.0f, 0.1f, 0.2f};
    gAxisTable.automatic = false;
    d->modified = true;
    DetailSetUseJoystick(c.joystick ? 0 : 1);
    frame(*d);
    click(*d, c.x, 430);
    EXPECT_EQ(qInCmdGetKey1(24), 0xC8);
    for (int r = 0; r < 4; ++r) {
      EXPECT_EQ(gAxisTable.rows[r].source, c.rows[r].source) << r;
      if (!c.rows[r].source) continue;
      EXPECT_FLOAT_EQ(gAxisTable.rows[r].slope, c.rows[r].slope) << r;
      EXPECT_FLOAT_EQ(gAxisTable.rows[r].intercept, c.rows[r].intercept) << r;
      EXPECT_FLOAT_EQ(gAxisTable.rows[r].deadZone, c.rows[r].deadZone) << r;
    }
    EXPECT_TRUE(gAxisTable.automatic);
    EXPECT_EQ(DetailGetUseJoystick() != 0, c.joystick);
    EXPECT_STREQ(DetailGetActiveCtlCfg(), "keys\\DefaultCtlConfig.qrd");
    EXPECT_FALSE(d->modified);
    // The written map reads back as the stock one.
    ASSERT_TRUE(std::filesystem::exists(tree.game() / "keys" / "DefaultCtlConfig.qrd"));
    // Upset once more, so that the values checked below can come from nowhere but the file.
    qInCmdBindKey1(kF12, 24);
    gAxisTable.rows[kAxisTwist].source = 0;
    ASSERT_TRUE(CommandMapReadFile("keys\\DefaultCtlConfig.qrd"));
    EXPECT_EQ(qInCmdGetKey1(24), 0xC8);
    EXPECT_EQ(gAxisTable.rows[kAxisTwist].source, c.rows[kAxisTwist].source);
  }
}

// ACCEPT on a changed map asks whether to save: yes opens the key-map popup, no closes the screen.
// CANCEL does not ask and takes the changes back.
TEST_F(Controls, AcceptAndCancel) {
  struct Case {
    const char* what;
    int x;  // ACCEPT 60, CANCEL 140
    bool modified;
    int answer;
    // The key-map popup answers to the same state name as the axis popup, which is why saving
    // shows up as a push of "Assign Axis Popup State".
    std::vector<std::string> requests;
    bool asked;
  };
  const Case cases[] = {
      {"accept unchanged", 60, false, 1, {"Pop:1"}, false},
      {"accept changed, save", 60, true, 1, {"Push:Assign Axis Popup State"}, true},
      {"accept changed, no save", 60, true, 2, {"Pop:1"}, true},
      {"cancel unchanged", 140, false, 1, {"Pop:1"}, false},
      {"cancel changed", 140, true, 1, {"Pop:1"}, false},
  };
  // Saves the stock map under a name of its own. Each case loads it again, which clears the
  // modified flag and gives CANCEL a file to go back to.
  ASSERT_TRUE(d->SaveOrLoadKeyMap("Orrinvale", true));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app->ClearRequests();
    CommandMapDefine();
    qInCmdRebuild();
    ASSERT_TRUE(d->SaveOrLoadKeyMap("Orrinvale", false));
    if (c.modified) {
      // Binding F12 is the change; it takes the place of the stock key 0xC8 on command 24.
      ASSERT_TRUE(d->AssignKey1(kF12, show(24)));
    }
    const size_t asked = boxes();
    if (c.asked) platTestAnswerBoxes({c.answer});
    frame(*d);
    click(*d, c.x, 430);
    EXPECT_EQ(app->Described(), c.requests);
    EXPECT_EQ(boxes() - asked, c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(platTestBoxLog().back().caption, "Save Changes");
    }
    const bool cancelled = c.x == 140 && c.modified;
    // ACCEPT keeps the bindings in memory either way; CANCEL goes back to the saved map.
    EXPECT_EQ(qInCmdGetKey1(24), c.modified && !cancelled ? kF12 : 0xC8);
    if (cancelled) {
      EXPECT_FALSE(d->modified);
    }
  }
}

// A failed load has to leave the player's unsaved work as it was: bindings, active map, modified
// flag and title.
TEST_F(Controls, UnreadableKeyMapChangesNothing) {
  ASSERT_TRUE(d->AssignKey1(kF12, show(24)));
  // The parentheses are not all closed, so the text does not parse; "Missing" has no file at all.
  // Both must fail in the same way.
  tree.write("game/keys/Broken.qrd", "(KEYS ((CMD_THROTTLE_UP keya(\"0x2\"))");
  // Marks where this test's debug output begins, so that an older message cannot satisfy the
  // search at the end.
  const size_t log = platTestDebugOutput().size();
  for (const char* bad : {"Broken", "Missing"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(d->SaveOrLoadKeyMap(bad, false));
    EXPECT_STREQ(DetailGetActiveCtlCfg(), "keys\\DefaultCtlConfig.qrd");
    EXPECT_TRUE(d->modified);
    EXPECT_EQ(fileName(), "Current Configuration: DefaultCtlConfig *");
    EXPECT_EQ(qInCmdGetKey1(24), kF12);
  }
  EXPECT_NE(platTestDebugOutput().find("could not be read", log), std::string::npos);
}

// Saves a changed map under a new name through the popup, proves the file by reading it back over
// stock bindings, then loads it again by picking it from the list.
TEST_F(Controls, KeyMapsSavedAndLoadedThroughThePopup) {
  CQKeyMapPopupState* popup = d->KeyMapPopup();
  CQKeyMapPopupDialog* p = popup->Popup();
  EXPECT_EQ(std::string(popup->Name()), "Assign Axis Popup State");
  // Save: the field starts with the active map's name.
  d->OnCommand(Dialog::kExport, 1, 0);
  EXPECT_EQ(app->Described(), std::vector<std::string>{"Push:Assign Axis Popup State"});
  ASSERT_TRUE(d->AssignKey1(kF12, show(24)));
  // Enter prepares the popup according to its save flag, which the export command has set. It also
  // reads the folder, so maps written later need another Enter to be listed.
  popup->Enter();
  EXPECT_EQ(p->save, 1);
  EXPECT_STREQ(p->field.GetText(), "DefaultCtlConfig");
  EXPECT_EQ(p->files.Count(), 0);  // no folder yet
  p->field.SetText("Tessaly Ridge");
  app->ClearRequests();
  click(*p, 220, 290);  // MB_OK
  EXPECT_EQ(app->Described(), std::vector<std::string>{"Pop:1"});
  popup->Exit();
  EXPECT_STREQ(DetailGetActiveCtlCfg(), "keys\\Tessaly Ridge.qrd");
  EXPECT_EQ(fileName(), "Current Configuration: Tessaly Ridge ");
  // The controls' own reader reads it back.
  CommandMapDefine();
  qInCmdRebuild();
  ASSERT_TRUE(CommandMapReadFile("keys\\Tessaly Ridge.qrd"));
  EXPECT_EQ(qInCmdGetKey1(24), kF12);
  // Load: the list holds the maps; picking one fills the field and OK loads it.
  CommandMapDefine();
  qInCmdRebuild();
  // Adds a second entry and makes Brandfell the active map with stock keys, so that loading
  // Tessaly Ridge has a visible effect.
  ASSERT_TRUE(d->SaveOrLoadKeyMap("Brandfell", true));
  // Zero turns the popup into the load variant.
  popup->save = 0;
  popup->Enter();
  ASSERT_EQ(p->files.Count(), 2);
  int ridge = -1;
  // The row is looked up by its text, so the test does not rely on the order in which the folder's
  // files are listed.
  for (int i = 0; i < 2; ++i)
    if (p->files.items[i].text == "Tessaly Ridge") ridge = i;
  ASSERT_GE(ridge, 0);
  EXPECT_EQ(p->files.items[ridge].value, ridge);
  // A frame is run before the click so that the rows have been laid out.
  frame(*p);
  p->files.Rows()[ridge]->GetHeight();
  // The rows are 20 pixels apart: row 0 is clicked at 175, row 1 at 195.
  click(*p, 204, 175 + 20 * ridge);
  EXPECT_EQ(p->files.Selected(), ridge);
  EXPECT_STREQ(p->field.GetText(), "Tessaly Ridge");
  // Picking the row has only filled the field; OK is what loads the map of that name.
  click(*p, 220, 290);
  popup->Exit();
  EXPECT_EQ(qInCmdGetKey1(24), kF12);
  EXPECT_STREQ(DetailGetActiveCtlCfg(), "keys\\Tessaly Ridge.qrd");
  EXPECT_FALSE(d->modified);
}

// Without a joystick the axis popup still opens, shows no live value and
// assigns with an intercept of 0.
class ControlsWithoutJoystick : public Controls {
 protected:
  // Changes one value of the parent's options, so everything else about the platform stays the
  // same as in the Controls tests.
  PlatTestOptions options() const override {
    PlatTestOptions o = Controls::options();
    o.joysticks = 0;
    return o;
  }
};

// With no device just the mouse axes are offered. There is no live position to take as the zero
// point, so the intercept is 0.
TEST_F(ControlsWithoutJoystick, AxisPopupWithoutAJoystick) {
  show(8);  // twist
  CQAxisPopupState* popup = d->AxisPopup();
  CQAxisPopupDialog* p = popup->Popup();
  std::vector<int32_t> offered;
  for (const auto& item : p->source.items) offered.push_back(item.value);
  EXPECT_EQ(offered, (std::vector<int32_t>{9, 10, 11}));
  // Role and source are set before Enter, which reads them to fill the popup.
  popup->role = kAxisTwist;
  popup->source = 9;
  popup->Enter();
  frame(*p);
  EXPECT_FALSE(p->value.enabled);
  click(*p, 220, 290);
  popup->Exit();
  EXPECT_EQ(gAxisTable.rows[kAxisTwist].source, 9);
  // The invert box starts from the role's present slope, and OK writes it back as -1 for the new
  // source.
  EXPECT_FLOAT_EQ(gAxisTable.rows[kAxisTwist].slope, -1.0f);  // stock twist is inverted
  EXPECT_EQ(gAxisTable.rows[kAxisTwist].intercept, 0.0f);
}

// Compares drawn pictures with stored ones: the screen first, then each popup over it.
TEST_F(Controls, PicturesOfTheScreenAndItsPopups) {
  show(3);  // turn right, in the middle of the first group
  frame(*d);
  expectGolden("controls");
  qTwoDPresent();  // the popups open over what the screen shows
  CQAxisPopupState* axis = d->AxisPopup();
  axis->role = kAxisLR;
  axis->source = 0;
  // The stick stands half way to one side, so the popup's live value is drawn away from the
  // middle.
  joystick(16384, 0, 0, 0);
  axis->Enter();
  frame(*axis->Popup());
  expectGolden("axis_popup");
  axis->Exit();
  // Gives the popup's list a file to show.
  ASSERT_TRUE(d->SaveOrLoadKeyMap("Harrowmere", true));
  CQKeyMapPopupState* keys = d->KeyMapPopup();
  keys->save = 0;
  keys->Enter();
  frame(*keys->Popup());
  expectGolden("key_map_popup");
  keys->Exit();
}

// The same three pictures, drawn with the shipped screens and fonts instead of the fixture's.
TEST_F(Controls, PicturesWithTheShippedFiles) {
  shippedtest::ShippedData shipped(tree);
  ASSERT_TRUE(shipped.fontsLoaded);
  // The dialogs made in SetUp came from the fixture files, so a new state is needed for the
  // shipped ones to be read.
  state.reset(static_cast<CQControlsState*>(CreateControlsState()));
  // Replacing the state destroyed the old dialog, so d has to be fetched again before it is used.
  d = state->Controls();
  show(3);
  frame(*d);
  expectGolden("shipped_controls");
  qTwoDPresent();
  CQAxisPopupState* axis = d->AxisPopup();
  axis->role = kAxisLR;
  axis->source = 0;
  joystick(16384, 0, 0, 0);
  axis->Enter();
  frame(*axis->Popup());
  expectGolden("shipped_axis_popup");
  axis->Exit();
  ASSERT_TRUE(d->SaveOrLoadKeyMap("Harrowmere", true));
  CQKeyMapPopupState* keys = d->KeyMapPopup();
  keys->save = 0;
  keys->Enter();
  frame(*keys->Popup());
  expectGolden("shipped_key_map_popup");
  keys->Exit();
}

}  // namespace
