// The game's message box: each button set and its results, driven through
// the box's own frame loop by a scripted mouse.
#include <string>

#include "twod_support.h"

namespace {

using twodtest::mouseAt;
using Box = CQTwoDMessageBox;

// The buttons sit in a row, 50 pixels apart, each 40 x 20.
int buttonX(Box::Button b) { return 20 + 50 * b; }
// Shared by the dialog file and the click helper, so that scripted clicks land on the buttons the
// file describes.
constexpr int kButtonY = 400;

// Writes a dialog file with the full set of buttons and lets each test script its input in
// advance. Run has its own frame loop and returns once the box is answered, so clicks and keys
// must be queued before it is called.
class MessageBox : public twodtest::TwoDTest {
 protected:
  void SetUp() override {
    TwoDTest::SetUp();
    writeImages({{"mbtn", imgtest::solid(40, 20, 0x07E0)}});
    // In the order of Box::Button: the same index picks the name and, through buttonX, the
    // position.
    const char* names[] = {"MB_OK", "MB_CANCEL", "MB_YES", "MB_NO", "MB_ABORT", "MB_RETRY", "MB_IGNORE", "MB_USERBTN"};
    std::string buttons;
    for (int b = 0; b < Box::kButtons; ++b)
      buttons += std::string(names[b]) + " (POSITION (" + std::to_string(buttonX(static_cast<Box::Button>(b))) + " " +
                 std::to_string(kButtonY) + ") BITMAP (\"mbtn\"))\n";
    tree.write("game/dlgMessage.qrd", "(MESSAGEBOX (BUTTONS (" + buttons +
                                          ") PRIMITIVES (TITLE (POSITION (20 20)) MESSAGE (POSITION (20 60)))))");
  }
  // Moves onto the point, presses and releases there.
  static void clickAt(int x, int y) {
    // Events left from an earlier box would be played first, so the script starts empty.
    twodtest::mouseScript().clear();
    // The pointer arrives before it presses, and moves away after the release.
    twodtest::queueMouse({mouseAt(x, y), mouseAt(x, y, kQTwoDButtonPressed), mouseAt(x, y, kQTwoDButtonReleased),
                          mouseAt(0, 0)});
  }
  static void click(Box::Button b) { clickAt(buttonX(b) + 5, kButtonY + 5); }
};

TEST_F(MessageBox, EachButtonSetAnswersWithItsButtonsResults) {
  struct Case {
    int type;
    Box::Button press;
    int result;
  };
  // The last row is type 4 with bit 0x20 added and answers as plain 4 does.
  const Case cases[] = {
      {0, Box::kOk, kQTwoDResultOk},         {1, Box::kOk, kQTwoDResultOk},
      {1, Box::kCancel, kQTwoDResultCancel}, {2, Box::kAbort, kQTwoDResultAbort},
      {2, Box::kRetry, kQTwoDResultRetry},   {2, Box::kIgnore, kQTwoDResultIgnore},
      {3, Box::kYes, kQTwoDResultYes},       {3, Box::kNo, kQTwoDResultNo},
      {3, Box::kCancel, kQTwoDResultCancel}, {4, Box::kYes, kQTwoDResultYes},
      {4, Box::kNo, kQTwoDResultNo},         {5, Box::kRetry, kQTwoDResultRetry},
      {5, Box::kCancel, kQTwoDResultCancel}, {0x24, Box::kNo, kQTwoDResultNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " button " << c.press);
    Box box("dlgMessage.qrd", "MESSAGEBOX", false);
    // One bit for each of the eight buttons found in the file.
    EXPECT_EQ(box.bound, 0xFF);
    click(c.press);
    // Afterwards the hidden state of the buttons is compared with ButtonSet, a mask with one bit
    // per button.
    EXPECT_EQ(box.Run("Proceed?", "Question", c.type), c.result);
    // Only the set's buttons were shown.
    for (int b = 0; b < Box::kButtons; ++b)
      EXPECT_EQ(!box.buttons[b].IsHidden(), (Box::ButtonSet(c.type) >> b & 1) != 0) << b;
  }
}

TEST_F(MessageBox, ButtonsOutsideTheSetAreNotHeard) {
  Box box("dlgMessage.qrd", "MESSAGEBOX", false);
  // The first click falls where OK would be, which type 4 does not show. Had it counted, the
  // result would not be No.
  twodtest::queueMouse({mouseAt(buttonX(Box::kOk) + 5, kButtonY + 5, kQTwoDButtonPressed),
                        mouseAt(buttonX(Box::kOk) + 5, kButtonY + 5, kQTwoDButtonReleased),
                        mouseAt(buttonX(Box::kNo) + 5, kButtonY + 5, kQTwoDButtonPressed),
                        mouseAt(buttonX(Box::kNo) + 5, kButtonY + 5, kQTwoDButtonReleased), mouseAt(0, 0)});
  EXPECT_EQ(box.Run("Sure?", "Question", 4), kQTwoDResultNo);
}

TEST_F(MessageBox, TextsAreShownUnchangedAndTheScreenAndSettingsComeBack) {
  // A pattern that changes from pixel to pixel, so leftovers of the box would stand out from the
  // restored screen.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) qvidtest::pixel(qVidBackBufferDesc, x, y) = static_cast<uint16_t>(x ^ y);
  qTwoDSetDoubleBuffered(true);
  const int swap = qVidSetBufferSwap(1);
  Box box("dlgMessage.qrd", "MESSAGEBOX", false);
  click(Box::kOk);
  // The per cent signs must survive: the text is shown as it is and not used as a format.
  EXPECT_EQ(box.Run("100% sure %s", "Note", 0), kQTwoDResultOk);
  EXPECT_STREQ(box.messageText.text, "100% sure %s");
  EXPECT_STREQ(box.titleText.text, "Note");
  EXPECT_EQ(box.messageText.x, 20);
  EXPECT_EQ(box.messageText.y, 60);
  EXPECT_EQ(qTwoDGetRedrawMask(), 12);
  // The call returns the previous setting, so one line checks that Run left it at 1 and puts the
  // old value back.
  EXPECT_EQ(qVidSetBufferSwap(swap), 1);
  // A pixel under the OK button, which would be green if the screen had not been restored.
  EXPECT_EQ(back(buttonX(Box::kOk) + 5, kButtonY + 5), (buttonX(Box::kOk) + 5) ^ (kButtonY + 5));
}

TEST_F(MessageBox, UserButtonEndsTheLoopAfterOneMoreFrame) {
  Box box("dlgMessage.qrd", "MESSAGEBOX", false);
  box.framesLeft = 50;
  box.OnUser();
  // The count drops to 1 whatever it was, and no result is set.
  EXPECT_EQ(box.framesLeft, 1);
  EXPECT_EQ(box.result, 0);
}

// A box whose file cannot be read, or a type that names no set, still shows
// an OK button and so can be answered.
TEST_F(MessageBox, UnreadableFilesAndUnknownTypesShowAnOkButton) {
  {
    Box box("nothing.qrd", "MESSAGEBOX", false);
    EXPECT_EQ(box.bound, 0);
    // The stand-by OK button is hit at this point, since no file gives it a position.
    clickAt(320, 320 + 2);
    EXPECT_EQ(box.Run("Disk full", "Error", 0), kQTwoDResultOk);
    EXPECT_FALSE(box.buttons[Box::kOk].IsHidden());
    EXPECT_EQ(box.titleText.owner, &box);
  }
  {
    Box box("dlgMessage.qrd", "MESSAGEBOX", false);
    click(Box::kOk);
    // Type 9 names no set, yet the file's own OK button is shown and answers.
    EXPECT_EQ(box.Run("Odd type", "Error", 9), kQTwoDResultOk);
  }
  {
    Box box("dlgMessage.qrd", "MISSING", true);
    clickAt(320, 320 + 2);
    // Type 3 would offer Yes, No and Cancel, but without its section the box falls back to OK.
    EXPECT_EQ(box.Run("No dialog", "Error", 3), kQTwoDResultOk);
  }
}

// Enter takes the first answer of the set, Escape its way out.
TEST_F(MessageBox, EnterAndEscapeAnswerFromTheKeyboard) {
  ASSERT_EQ(qInInit(nullptr, nullptr), 0);
  struct Case {
    int type;
    int scan;
    int result;
  };
  // 0x1C and 0x9C are the two Enter keys and 0x01 is Escape. Escape gives Cancel where the set has
  // it, No in a Yes and No box, and OK when that is the sole button.
  const Case cases[] = {
      {0, 0x1C, kQTwoDResultOk},    {0, 0x01, kQTwoDResultOk},     {1, 0x9C, kQTwoDResultOk},
      {1, 0x01, kQTwoDResultCancel}, {2, 0x1C, kQTwoDResultAbort}, {3, 0x1C, kQTwoDResultYes},
      {3, 0x01, kQTwoDResultCancel}, {4, 0x01, kQTwoDResultNo},    {5, 0x1C, kQTwoDResultRetry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " key " << c.scan);
    Box box("dlgMessage.qrd", "MESSAGEBOX", false);
    // No mouse events remain, so the answer has to come from the injected key.
    twodtest::mouseScript().clear();
    platTestInjectKey(c.scan, true);
    platTestInjectKey(c.scan, false);
    EXPECT_EQ(box.Run("Proceed?", "Question", c.type), c.result);
  }
  qInShutdown();
}

}  // namespace
