// Text entry: the line editor's editing, cursor and limits, the console's
// prompt, history and command map, and the edit box's filter, focus and caret.
#include <string>

#include "plat_test.h"
#include "twod_support.h"

namespace {

// Editing keys reach OnChar as plain character codes in the same stream as text. Codes 2 and 6
// move the cursor, while 1 is handed back as a control character.
constexpr int kEsc = 27, kEnter = 13, kBack = 8, kDel = 127, kLeft = 2, kRight = 6;

// The overrides record the editor's notifications instead of acting on them, so a test can tell
// how often each came and, for end characters, in which order.
class CountingEdit : public CQTwoDLineEdit {
 public:
  using CQTwoDLineEdit::CQTwoDLineEdit;
  void OnFull() override { ++full; }
  void OnEndChar(int ch) override { ends += static_cast<char>(ch); }
  void OnEnterKey() override { ++enters; }
  int full = 0, enters = 0;
  std::string ends;
};

void type(CQTwoDLineEdit& e, const char* s) {
  // The cast keeps bytes above 127 positive. Where char is signed they would otherwise arrive as
  // negative codes, which OnChar ignores.
  for (; *s; ++s) e.OnChar(static_cast<unsigned char>(*s));
}

TEST(LineEdit, InsertDeleteAndCursorMoves) {
  CQTwoDLineEdit e(32);
  type(e, "trov");
  EXPECT_STREQ(e.GetText(), "trov");
  EXPECT_EQ(e.GetCursor(), 4);
  // One character with the text and cursor expected after it. The steps share one editor, so each
  // starts from the state the step before left, and a new step in the middle shifts those that
  // follow.
  struct Step {
    int ch;
    const char* text;
    int cursor;
  } steps[] = {
      {kLeft, "trov", 3},   {kLeft, "trov", 2},  {'X', "trXov", 3}, {kBack, "trov", 2},
      {kDel, "trv", 2},     {kRight, "trv", 3},  {kRight, "trv", 3},  // not beyond the text
      {kDel, "trv", 3},     {kLeft, "trv", 2},   {kLeft, "trv", 1},   {kLeft, "trv", 0},
      {kLeft, "trv", 0},    {kBack, "trv", 0},   // nothing before the start
      {'!', "!trv", 1},
  };
  for (const Step& s : steps) {
    e.OnChar(s.ch);
    EXPECT_STREQ(e.GetText(), s.text) << s.ch;
    EXPECT_EQ(e.GetCursor(), s.cursor) << s.ch;
  }
  EXPECT_EQ(e.OnChar(kEsc), kQTwoDCharEscape);
  EXPECT_EQ(e.OnChar(1), kQTwoDCharControl);  // Home stays a control character
  EXPECT_EQ(e.OnChar(200), kQTwoDCharPrintable);
  EXPECT_EQ(e.OnChar(0x1234), 0);  // outside the table: ignored
  EXPECT_EQ(e.OnChar(-3), 0);
  // The four characters of "!trv" plus code 200 make 5, so Escape, the control character and the
  // two codes outside the table added nothing.
  EXPECT_EQ(e.Length(), 5);
}

TEST(LineEdit, TheBufferNeverTakesMoreThanItsCapacity) {
  // Capacity counts the terminator: 8 leaves room for seven characters, and the eighth is refused
  // and reported through OnFull.
  CountingEdit e(8);
  type(e, "1234567");
  EXPECT_EQ(e.full, 0);
  e.OnChar('8');
  EXPECT_EQ(e.full, 1);
  EXPECT_STREQ(e.GetText(), "1234567");
  e.SetCursor(0);
  // An insertion at the front is refused as well, rather than pushing the last character out. This
  // is the second OnFull.
  e.OnChar('0');
  EXPECT_STREQ(e.GetText(), "1234567");

  e.SetText("a text far longer than eight");
  EXPECT_STREQ(e.GetText(), "a text ");
  // A cursor position past the end is held to the text length, here 7.
  e.SetCursor(99);
  EXPECT_EQ(e.GetCursor(), 7);
  e.SetCapacity(4);  // shrinking keeps a terminated head of the text
  EXPECT_STREQ(e.GetText(), "a t");
  EXPECT_EQ(e.GetCursor(), 3);
  // Capacity does not fall below 1, the room for the terminator of an empty text.
  e.SetCapacity(0);
  EXPECT_EQ(e.Capacity(), 1);
  EXPECT_STREQ(e.GetText(), "");
  e.OnChar('x');
  // The three refused characters were '8', '0' and 'x'. Cutting a long text in SetText or
  // SetCapacity does not count as full.
  EXPECT_EQ(e.full, 3);
  e.SetCapacity(16);
  e.SetText(nullptr);
  EXPECT_STREQ(e.GetText(), "");
}

TEST(LineEdit, EndCharactersFinishInputWithoutEnteringIt) {
  CountingEdit e(16);
  e.SetEndChars(";\t");
  // Input goes on after an end character: 'c' still lands in the text behind the reported
  // semicolon.
  type(e, "ab;c\t");
  EXPECT_STREQ(e.GetText(), "abc");
  EXPECT_EQ(e.ends, ";\t");
  // A null set removes the end characters, so the semicolon becomes ordinary text.
  e.SetEndChars(nullptr);
  type(e, ";");
  EXPECT_STREQ(e.GetText(), "abc;");
  e.OnChar(kEnter);
  EXPECT_EQ(e.enters, 1);
}

class Console : public twodtest::TwoDTest {
 protected:
  void SetUp() override {
    TwoDTest::SetUp();
    ASSERT_EQ(qInInit(nullptr, nullptr), 0);
  }
  // The command maps and the text callback go before the input system is shut down, and the base
  // fixture comes last, the reverse of SetUp. Nothing set here carries over into the next test.
  void TearDown() override {
    qInCmdMapDestroyAll();
    qInSetTextCallback(nullptr, nullptr);
    qInShutdown();
    TwoDTest::TearDown();
  }
  // The second argument of OnChar is the key code. Zero sends the character alone, as opposed to
  // Enter or Up, which the tests pass with their key.
  static void typeInto(CQTwoDConsole& c, const char* s) {
    for (; *s; ++s) c.OnChar(static_cast<unsigned char>(*s), 0);
  }
};

TEST_F(Console, EnterKeepsTheLineForRecallAndStartsANewPrompt) {
  CQTwoDConsole console;
  EXPECT_EQ(qTwoDGetConsole(), &console);
  // The prompt is part of the line's text, so lengths and cursor positions in these tests start at
  // 2.
  EXPECT_STREQ(console.GetCurrentLineText(), "> ");
  typeInto(console, "ab");
  EXPECT_STREQ(console.GetCurrentLineText(), "> ab");
  console.OnChar(kEnter, 0x1C);
  EXPECT_STREQ(console.commandLine, "> ab");
  EXPECT_EQ(console.current, 1);
  EXPECT_STREQ(console.Line(0)->text, "> ab");
  EXPECT_STREQ(console.GetCurrentLineText(), "> ");
  // Up arrives with character 0 and is known by its key code. It copies the last entered line into
  // the prompt line and puts the cursor behind it, at 2 + 2 = 4.
  EXPECT_EQ(console.OnChar(0, kQTwoDKeyUp), 0);
  EXPECT_STREQ(console.GetCurrentLineText(), "> ab");
  EXPECT_EQ(console.editor->GetCursor(), 4);
  // This key is swallowed, so its '|' does not appear in the line.
  EXPECT_EQ(console.OnChar('|', kQTwoDKeySpecial), 0);
  EXPECT_STREQ(console.GetCurrentLineText(), "> ab");
}

TEST_F(Console, EscapeResetsTheLineAndEmptyEntersAddNoLines) {
  CQTwoDConsole console;
  typeInto(console, "xyz");
  console.OnChar(kEsc, 1);
  EXPECT_STREQ(console.GetCurrentLineText(), "> ");
  EXPECT_EQ(console.current, 0);
  console.OnChar(kEnter, 0x1C);
  console.OnChar(kEnter, 0x1C);
  EXPECT_EQ(console.current, 0);
  EXPECT_TRUE(console.Line(1)->IsHidden());
  // Printing moves the prompt below the printed line.
  console.SetTextF("%s", "ready 100%");
  EXPECT_STREQ(console.Line(0)->text, "ready 100%");
  EXPECT_STREQ(console.Line(1)->text, "> ");
  EXPECT_EQ(console.current, 1);
}

TEST_F(Console, ThePromptCannotBeEditedAndLongInputStopsAtTheBuffer) {
  CQTwoDConsole console;
  typeInto(console, "a");
  // The first Backspace removes the 'a'. The other two and both Left moves must then stop at
  // column 2, behind the prompt.
  for (int ch : {kBack, kBack, kBack, kLeft, kLeft}) console.OnChar(ch, 0);
  EXPECT_STREQ(console.GetCurrentLineText(), "> ");
  EXPECT_EQ(console.editor->GetCursor(), 2);
  const std::string flood(700, 'w');
  typeInto(console, flood.c_str());
  // Two limits apply to the same input: the editor stops at kQTwoDCommandMax - 1 characters, and
  // the visible line is cut at kQTwoDTextMax - 1. Both counts include the prompt.
  EXPECT_EQ(console.editor->Length(), kQTwoDCommandMax - 1);
  EXPECT_EQ(std::string(console.GetCurrentLineText()).size(), static_cast<size_t>(kQTwoDTextMax - 1));
  console.OnChar(kEnter, 0x1C);
  EXPECT_LT(std::string(console.commandLine).size(), static_cast<size_t>(kQTwoDCommandMax));
  console.RecallLine();
  EXPECT_EQ(console.editor->GetCursor(), console.editor->Length());
}

TEST_F(Console, TheKeyboardTypesIntoItWhileItExistsAndControlsReadInactive) {
  // A map of the test's own is made current first, so that the end of the test can check that
  // exactly this one comes back.
  CQCmdMap* map = qInCmdMapCreate(4, nullptr);
  ASSERT_NE(map, nullptr);
  const int depth = qInCmdMapDepth();
  {
    CQTwoDConsole console;
    // Constructing the console pushes a command map of its own, and that map is disabled. Game
    // controls therefore read inactive while text is typed.
    EXPECT_EQ(qInCmdMapDepth(), depth + 1);
    EXPECT_EQ(qInGetCmdMap()->m_enabled, 0);
    for (int scan : {0x1E, 0x30}) {  // A, B
      platTestInjectKey(scan, true);
      platTestInjectKey(scan, false);
    }
    // Injected keys are delivered to the console by this poll, so the line is read after it.
    qInPoll(0);
    std::string line = console.GetCurrentLineText();
    // Two prompt characters plus one for each key. Which letters arrived is left unchecked.
    ASSERT_EQ(line.size(), 4u);
    EXPECT_EQ(line.substr(0, 2), "> ");

    // The backdrop is filtered on the back buffer; the rest is left alone.
    clearBack(0xFFFF);
    qTwoDBeginDraw();
    console.Draw();
    qTwoDEndDraw();
    // The filtered area covers x = 470 but ends before x = 500 on the same row.
    EXPECT_NE(back(470, console.y + 2), 0xFFFF);
    EXPECT_EQ(back(10, 10), 0xFFFF);
    EXPECT_EQ(back(500, console.y + 2), 0xFFFF);
  }
  // Leaving the scope destroys the console, which unregisters it and pops its command map.
  EXPECT_EQ(qTwoDGetConsole(), nullptr);
  EXPECT_EQ(qInCmdMapDepth(), depth);
  EXPECT_EQ(qInGetCmdMap(), map);
  EXPECT_EQ(qTwoDGetConsoleOverlay()->Count(), 1 + kQTwoDRipples);  // the backdrop left, tint and ripples stay
  EXPECT_EQ(qTwoDGetConsoleOverlay()->rects[0], nullptr);
  platTestInjectKey(0x1E, true);
  qInPoll(0);  // no console to call any more
}

// Up from the keyboard recalls the last line; an edit box taking the
// keyboard afterwards does not get it.
TEST_F(Console, UpFromTheKeyboardRecallsTheLastLine) {
  auto tap = [](int scan) {
    platTestInjectKey(scan, true);
    platTestInjectKey(scan, false);
  };
  CQTwoDConsole console;
  for (int scan : {0x1E, 0x30, 0x1C}) tap(scan);  // A, B, Enter
  qInPoll(0);
  // The entered line is taken from the console instead of being spelled out, so the test does not
  // depend on which letters the scan codes give.
  const std::string entered = console.commandLine;
  ASSERT_EQ(entered.size(), 4u);
  EXPECT_STREQ(console.GetCurrentLineText(), "> ");
  tap(0xC8);
  qInPoll(0);
  EXPECT_EQ(console.GetCurrentLineText(), entered);
  EXPECT_EQ(console.editor->GetCursor(), 4);
  tap(0x2E);  // C goes behind the recalled text
  qInPoll(0);
  // The fifth character is compared with itself. What this proves is that the recalled four are
  // intact and exactly one character follows them.
  EXPECT_EQ(console.GetCurrentLineText(), entered + console.GetCurrentLineText()[4]);
  // Shift+Up is not a recall and types nothing.
  platTestInjectKey(0x2A, true);
  tap(0xC8);
  platTestInjectKey(0x2A, false);
  qInPoll(0);
  EXPECT_EQ(std::string(console.GetCurrentLineText()).size(), 5u);

  // The console still exists here, so the box has to take the keyboard over from a live owner.
  CQTwoDEditBox box;
  box.SetFocus(1);
  tap(0x1E);
  tap(0xC8);
  qInPoll(0);
  // One character from A and none from Up.
  EXPECT_EQ(std::string(box.editor.GetText()).size(), 1u);
  box.SetFocus(0);
}

class EditBox : public twodtest::TwoDTest {};

// Counts Enter and Escape, which the box passes on as events even while its digit filter is on.
class RecordingBox : public CQTwoDEditBox {
 public:
  void OnEnter() override { ++enters; }
  void OnEscape() override { ++escapes; }
  int enters = 0, escapes = 0;
};

TEST_F(EditBox, DigitsOnlyTakesNumbersAndTheEditingKeys) {
  RecordingBox box;
  box.digitsOnly = 1;
  // The filter lets the sign and the point through and drops 'a' and 'Z'.
  for (const char* s = "-12a.5Z"; *s; ++s) box.OnChar(*s, 0);
  EXPECT_STREQ(box.GetText(), "-12.5");
  // Backspace takes the 5, Left steps before the point and Delete removes it: "-12.5", "-12.",
  // "-12".
  box.OnChar(kBack, 0);
  box.OnChar(kLeft, 0);
  box.OnChar(kDel, 0);
  EXPECT_STREQ(box.GetText(), "-12");
  box.OnChar(kEnter, 0);
  box.OnChar(kEsc, 0);
  EXPECT_EQ(box.enters, 1);
  EXPECT_EQ(box.escapes, 1);
  // The maximum includes the terminator, so 3 keeps two characters.
  box.SetMaxLength(3);
  box.SetText("98765");
  EXPECT_STREQ(box.GetText(), "98");
  EXPECT_EQ(box.editor.GetCursor(), 2);
}

TEST_F(EditBox, TheCaretFollowsTheCursorWhileTheBoxHasFocus) {
  CQTwoDEditBox box;
  auto* label = new CQTwoDFlashText("", 40, 50, nullptr);
  box.labels[CQTwoDButton::kNormal].push_back(label);  // the box deletes its labels
  box.SetText("ab");
  EXPECT_STREQ(label->text, "ab");
  box.SetFocus(true);
  box.SetFocus(true);
  qTwoDBeginDraw();
  box.Update(0.02f);
  // Starts as an empty rectangle at the label's position. MeasurePrefix widens it over the first
  // two characters, and its right side is where the caret belongs.
  QVidRect r{40, 50, 40, 50};
  ASSERT_TRUE(label->MeasurePrefix(2, &r));
  EXPECT_GT(r.right, 40);
  EXPECT_FALSE(box.caret.IsHidden());
  EXPECT_EQ(box.caret.points[0][0], r.right);  // caret width 0: a plain bar
  EXPECT_EQ(box.caret.points[0][1], 50);
  // Point 0 lies at the top of the caret and point 6 at the bottom of the measured text.
  EXPECT_EQ(box.caret.points[6][1], r.bottom);
  box.editor.SetCursor(0);
  // The caret is placed by Update, so a cursor or focus change is checked after the next one.
  box.Update(0.02f);
  EXPECT_EQ(box.caret.points[0][0], 40);
  box.SetFocus(false);
  box.Update(0.02f);
  EXPECT_TRUE(box.caret.IsHidden());
  box.Hide();
  box.Update(0.02f);
  EXPECT_TRUE(label->IsHidden());
  qTwoDEndDraw();
  EXPECT_EQ(box.clicked, 1);
}

}  // namespace
