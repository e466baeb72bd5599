// The multiplayer quit box driven headless: its fixed content, mouse button
// 1 unbound while it is open and given back after OK and Cancel, bindings
// left alone without a command on it, OK's requests, a second Escape, and a
// closed box that neither draws nor answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FrontEndStates.h"
#include "MessageDialog.h"
#include "TrovCommands.h"
#include "entry_support.h"
#include "qin.h"
#include "qloc.h"

namespace {

constexpr int32_t kFire = 40;   // any command of the map
constexpr int32_t kOther = 41;
constexpr int kOkX = 210, kOkY = 275, kCancelX = 410, kCancelY = 275;

class QuitBox : public entrytest::EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    ASSERT_NE(qInCmdMapCreate(kCommandCount, "DefaultCmdMap"), nullptr);
    ASSERT_EQ(CommandMapDefine(), 1);
    tree.write("game/dlgMessage.qrd", entrytest::fixture("dlgMessage.qrd"));
  }
  void TearDown() override {
    MessageDialogDelete(box);
    box = nullptr;
    CommandMapClear();
    qInCmdMapDestroyAll();
    EntryTest::TearDown();
  }
  // One frame of the box with a click of the left button at the point.
  void clickAt(int x, int y) {
    twodtest::mouseScript().clear();
    twodtest::queueMouse({twodtest::mouseAt(x, y, kQTwoDButtonReleased, 0), twodtest::mouseAt(x, y)});
    MessageDialogRun(box, 0.02f);
  }
  // Each command's mouse button, for the commands 1..n.
  static std::vector<int32_t> mouseBindings() {
    std::vector<int32_t> out;
    for (int32_t c = 1; c < kCommandCount; ++c) out.push_back(qInCmdGetMouseButton(c));
    return out;
  }
  CQMessageDialog* box = nullptr;
};

TEST_F(QuitBox, ShowsTheQuestionWithOkAndCancelOnly) {
  box = MessageDialogCreate();
  EXPECT_FALSE(MessageDialogIsOpen(box));
  EXPECT_STREQ(box->messageText.GetText(), qLocText(3553));
  EXPECT_STREQ(box->titleText.GetText(), qLocText(5));
  for (int i = 0; i < CQTwoDMessageBox::kButtons; ++i)
    EXPECT_EQ(box->buttons[i].IsHidden(), i != CQTwoDMessageBox::kOk && i != CQTwoDMessageBox::kCancel) << i;
  EXPECT_TRUE(box->frontBitmap.IsHidden());
  EXPECT_EQ(box->dialogCursor.capture, 0);
  EXPECT_EQ(box->frontCapture, nullptr);  // drawn over the game, not over a still of it
}

TEST_F(QuitBox, MouseButtonOneIsFreedWhileOpenAndGivenBackOnEitherAnswer) {
  struct Case {
    const char* answer;
    int x, y;
    int result;
    std::vector<std::string> requests;
  } cases[] = {
      {"Cancel", kCancelX, kCancelY, 2, {}},
      {"OK", kOkX, kOkY, 1, {"Replace:Fade State"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    stack->ClearRequests();
    stack->EnableNetwork(1);
    qInCmdBindMouseButton(1, kFire);
    qInCmdBindMouseButton(2, kOther);
    box = MessageDialogCreate();
    MessageDialogOpen(box);
    ASSERT_TRUE(MessageDialogIsOpen(box));
    EXPECT_EQ(qInCmdForMouseButton(1), 0);
    EXPECT_EQ(qInCmdGetMouseButton(kFire), 0);
    EXPECT_EQ(qInCmdGetMouseButton(kOther), 2);
    // A second Escape while it is open changes nothing.
    MessageDialogOpen(box);
    EXPECT_EQ(box->savedCommand, kFire);

    clickAt(c.x, c.y);
    EXPECT_FALSE(MessageDialogIsOpen(box));
    EXPECT_EQ(box->result, c.result);
    EXPECT_EQ(qInCmdForMouseButton(1), kFire);
    EXPECT_EQ(qInCmdGetMouseButton(kOther), 2);
    EXPECT_EQ(stack->Described(), c.requests);
    EXPECT_EQ(stack->NetworkOn(), c.result == 1 ? 0 : 1);
    MessageDialogDelete(box);
    box = nullptr;
  }
}

TEST_F(QuitBox, WithoutACommandOnButtonOneNoBindingChanges) {
  while (int32_t c = qInCmdForMouseButton(1)) qInCmdBindMouseButton(0, c);
  qInCmdBindMouseButton(2, kOther);
  const std::vector<int32_t> before = mouseBindings();
  box = MessageDialogCreate();
  MessageDialogOpen(box);
  EXPECT_EQ(mouseBindings(), before);
  clickAt(kCancelX, kCancelY);
  EXPECT_FALSE(MessageDialogIsOpen(box));
  EXPECT_EQ(mouseBindings(), before);
}

TEST_F(QuitBox, AClosedBoxNeitherDrawsNorAnswers) {
  qInCmdBindMouseButton(1, kFire);
  box = MessageDialogCreate();
  clearBack(0x1234);
  clickAt(kOkX, kOkY);
  EXPECT_EQ(back(kOkX, kOkY), 0x1234);
  EXPECT_TRUE(stack->Described().empty());
  EXPECT_EQ(qInCmdForMouseButton(1), kFire);
  // Deleting an open box gives the button back too.
  MessageDialogOpen(box);
  MessageDialogDelete(box);
  box = nullptr;
  EXPECT_EQ(qInCmdForMouseButton(1), kFire);
}

TEST_F(QuitBox, NullBoxIsNoBox) {
  MessageDialogOpen(nullptr);
  MessageDialogRun(nullptr, 0.02f);
  EXPECT_FALSE(MessageDialogIsOpen(nullptr));
  MessageDialogDelete(nullptr);
}

}  // namespace

namespace {

TEST_F(QuitBox, PictureOverAMission) {
  // A stand-in for the running mission: bands of colour the box draws over.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      qvidtest::pixel(qVidBackBufferDesc, x, y) = static_cast<uint16_t>(((y / 40) & 1) ? 0x2945 : (x / 5) << 5);
  box = MessageDialogCreate();
  MessageDialogOpen(box);
  twodtest::mouseScript().clear();
  twodtest::queueMouse({twodtest::mouseAt(600, 20)});
  MessageDialogRun(box, 0.02f);
  MessageDialogRun(box, 0.02f);
  expectGolden("quit_box");
}

}  // namespace
