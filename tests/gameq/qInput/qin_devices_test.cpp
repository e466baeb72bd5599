// The input module's devices on the headless platform: key states and their
// handlers, the text callback, characters, the mouse record, the joystick
// configuration and states, suspend and resume, and the bounded waits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plat_app.h"
#include "plat_core.h"
#include "qin.h"
#include "qin_support.h"

namespace {

using qintest::InputTest;

// Plain scan codes without modifier bits. A modifier held during a press is added to the code as
// kQInShift, kQInCtrl or kQInAlt.
constexpr int kW = 0x11, kA = 0x1E, kShift = 0x2A, kAlt = 0x38, kF4 = 0x3E;

// Global because a key handler gets only the key code. There is no fixture here to empty it, so
// the tests that read it clear it first.
std::vector<int32_t> gFired;
void record(int32_t code) { gFired.push_back(code); }

using Keys = InputTest;

// The state is a set of bits: 1 pressed in this poll, 2 held, 4 released. The poll that sees the
// release keeps the held bit, giving 2 + 4 = 6, and only the poll after it brings the key back to
// 0.
TEST_F(Keys, HeldKeyReadsPressedHeldReleasedThenUp) {
  key(kW, true);
  const int32_t expected[] = {1, 2, 2};
  for (int32_t state : expected) {
    qInPoll(0);
    EXPECT_EQ(qInGetKeyState(kW), state);
  }
  key(kW, false);
  qInPoll(0);
  EXPECT_EQ(qInGetKeyState(kW), 6);
  qInPoll(0);
  EXPECT_EQ(qInGetKeyState(kW), 0);
}

// Keyboard events are buffered between polls, so a quick tap is not lost: both edges land in one
// poll and read 1 + 4 = 5. The handler runs for the press, not again for the release.
TEST_F(Keys, PressAndReleaseInOnePollFiresItsHandlerOnce) {
  gFired.clear();
  ASSERT_EQ(qInSetKeyHandler(kW, record, "W"), 0);
  EXPECT_EQ(qInSetKeyHandler(kW, record, "W"), -1);  // one handler per key
  // kQInKeyCodes is the size of the key table, so it is the first code refused.
  EXPECT_EQ(qInSetKeyHandler(kQInKeyCodes, record, nullptr), -1);
  tap(kW);
  qInPoll(1);
  EXPECT_EQ(qInGetKeyState(kW), 5);
  EXPECT_EQ(gFired, std::vector<int32_t>{kW});
  qInPoll(1);
  EXPECT_EQ(qInGetKeyState(kW), 0);
  EXPECT_EQ(gFired.size(), 1u);
  tap(kW);
  qInPoll(0);  // no dispatch, no handler
  EXPECT_EQ(gFired.size(), 1u);
  qInClearKeyHandlers();
  tap(kW);
  qInPoll(1);
  EXPECT_EQ(gFired.size(), 1u);
}

// A press is filed under the code with the modifiers down at that moment, and a release likewise.
// When Shift goes up first, the release lands on plain W, which reads 4 without ever having been
// pressed, and the Shift code keeps its held state.
TEST_F(Keys, ModifiersMakeTheirOwnKeyCodes) {
  key(kShift, true);
  key(kW, true);
  qInPoll(0);
  EXPECT_EQ(qInGetKeyState(kQInShift | kW), 1);
  EXPECT_EQ(qInGetKeyState(kW), 0);
  EXPECT_EQ(qInGetKeyState(kShift), 1);  // the modifier under its plain code
  EXPECT_EQ(qInGetLastKey(0), kQInShift | kW);
  // Shift goes up first: W's release arrives without Shift.
  key(kShift, false);
  key(kW, false);
  qInPoll(0);
  EXPECT_EQ(qInGetKeyState(kW), 4);
  EXPECT_EQ(qInGetKeyState(kQInShift | kW), 2);
  qInPoll(0);
  EXPECT_EQ(qInGetKeyState(kW), 0);
  EXPECT_EQ(qInGetKeyState(kQInShift | kW), 2);  // held until a flush
  qInFlush();
  EXPECT_EQ(qInGetKeyState(kQInShift | kW), 0);
}

// Shift is still physically down, but the flush clears the module's memory of it. The next press
// therefore counts as plain W until Shift is pressed anew.
TEST_F(Keys, AFlushForgetsAHeldModifier) {
  key(kShift, true);
  qInPoll(0);
  qInFlush();
  key(kW, true);
  qInPoll(0);
  EXPECT_EQ(qInGetKeyState(kW), 1);
  EXPECT_EQ(qInGetKeyState(kQInShift | kW), 0);
}

// Ctrl stays down throughout and still shows up as part of the code of A. The last key belongs to
// the latest poll only: one more poll without a press and it is 0 again.
TEST_F(Keys, AModifierAloneIsNoLastKey) {
  key(0x1D, true);
  qInPoll(0);
  EXPECT_EQ(qInGetLastKey(0), 0);
  tap(kA);
  qInPoll(0);
  EXPECT_EQ(qInGetLastKey(0), kQInCtrl | kA);
  qInPoll(0);
  EXPECT_EQ(qInGetLastKey(0), 0);
}

// The callback appends to both members together, so text[i] and codes[i] describe the same key
// press.
struct Typed {
  std::string text;
  std::vector<int32_t> codes;
};
// The context pointer comes back exactly as it was given to qInSetTextCallback, so it must point
// to a Typed that outlives the registration.
void typeInto(int32_t ch, int32_t code, void* context) {
  auto* t = static_cast<Typed*>(context);
  t->text += static_cast<char>(ch);
  t->codes.push_back(code);
}

// While a text callback is set, A goes to the callback and not to its handler, though the key
// states are still updated. Alt-F4 is the one handler that keeps working. Shift changes are spread
// over separate polls because each poll applies one Shift state to the characters it reads.
TEST_F(Keys, TextEntryGetsCharactersAndSilencesEveryHandlerButAltF4) {
  gFired.clear();
  qInSetKeyHandler(kA, record, nullptr);
  qInSetKeyHandler(kQInAlt | kF4, record, nullptr);
  Typed typed;
  qInSetTextCallback(typeInto, &typed);
  // Characters follow the keyboard's Shift state when the poll reads them.
  key(kShift, true);
  tap(0x23);  // H
  qInPoll(1);
  key(kShift, false);
  tap(0x17);  // i
  tap(kA);
  qInPoll(1);
  EXPECT_EQ(qInGetKeyState(kA), 5);  // the states move on
  key(kShift, true);
  tap(0x02);  // !
  qInPoll(1);
  key(kShift, false);
  tap(0xCB);  // left arrow
  qInPoll(1);
  // Editing keys arrive as low character values, here 2 for the left arrow, in the same stream as
  // the letters.
  EXPECT_EQ(typed.text, std::string("Hia!\x02"));
  EXPECT_EQ(typed.codes[0], kQInShift | 0x23);
  EXPECT_TRUE(gFired.empty());
  key(kAlt, true);
  tap(kF4);
  key(kAlt, false);
  qInPoll(0);  // even without dispatch
  EXPECT_EQ(gFired, std::vector<int32_t>{kQInAlt | kF4});
  qInSetTextCallback(nullptr, nullptr);
  tap(kA);
  qInPoll(1);
  EXPECT_EQ(gFired.back(), kA);
}

// Up gives no character: only a text callback that asked for the recall key
// gets it (with character 0), and only until the callback is set again.
TEST_F(Keys, UpReachesTextEntryOnlyWhenTheRecallKeyIsAskedFor) {
  Typed typed;
  qInSetTextCallback(typeInto, &typed);
  tap(0xC8);
  qInPoll(1);
  EXPECT_TRUE(typed.codes.empty());
  qInSetTextRecallKey(1);
  tap(0xC8);
  tap(0xD0);  // Down stays out
  tap(kA);
  qInPoll(1);
  EXPECT_EQ(typed.codes, (std::vector<int32_t>{0xC8, kA}));
  // The explicit length is needed: the first character is 0, and a plain literal would end there
  // and compare as an empty string.
  EXPECT_EQ(typed.text, std::string("\0a", 2));
  Typed other;
  qInSetTextCallback(typeInto, &other);
  tap(0xC8);
  qInPoll(1);
  EXPECT_TRUE(other.codes.empty());
  qInSetTextCallback(nullptr, nullptr);
  qInSetTextRecallKey(1);  // nothing to reach
  qInSetTextCallback(typeInto, &other);
  tap(0xC8);
  qInPoll(1);
  EXPECT_TRUE(other.codes.empty());
  qInSetTextCallback(nullptr, nullptr);
}

// Covers the editing keys and the numeric pad. A pad key gives its digit with Num Lock on and its
// editing value with it off: 0x47 is '7' or 1, the same 1 as the separate key 0xC7. The last row
// shows that modifier bits do not change the result.
TEST_F(Keys, ScanToAsciiTable) {
  struct Case {
    int32_t code;
    bool numLock;
    int ch;
  };
  const Case cases[] = {
      {0xC7, false, 1},   {0xCB, false, 2},   {0xCD, false, 6},  {0xCF, false, 4},  {0xD3, false, 127},
      {kA, false, 'a'},   {0x1C, false, 13},  {0x47, true, '7'}, {0x47, false, 1},  {0x48, false, 0},
      {0x4B, false, 2},   {0x4D, false, 6},   {0x4F, false, 4},  {0x52, true, '0'}, {0x53, true, '.'},
      {0x53, false, 127}, {0x37, false, '*'}, {0x4A, true, '-'}, {0x4E, false, '+'}, {0x9C, false, 13},
      {0xB5, true, '/'},  {0x3B, false, 0},   {0xC8, false, 0},  {kQInCtrl | 0xC7, false, 1},
  };
  for (const Case& c : cases) {
    // Num Lock toggles with each tap, so it is tapped only when its state differs from what the
    // case wants. That keeps the cases independent of their order.
    if (platKeyLock(PlatLockKey::Num) != c.numLock) tap(0x45);
    EXPECT_EQ(qInScanToAscii(c.code), c.ch) << std::hex << c.code << " num " << c.numLock;
  }
}

// Suspending twice reports 0 the second time. W goes down during the suspension and its press is
// thrown away on resume, so it does not appear as a late press; A, tapped afterwards, reads
// normally.
TEST_F(Keys, SuspendedKeyboardIsNotPolledAndResumeDropsWhatCameMeanwhile) {
  EXPECT_EQ(qInSuspend(), 1);
  EXPECT_EQ(qInSuspend(), 0);
  key(kW, true);
  qInPoll(0);
  EXPECT_EQ(qInGetKeyState(kW), 0);
  qInResume();
  qInPoll(0);
  EXPECT_EQ(qInGetKeyState(kW), 0);  // the press was flushed
  key(kW, false);
  tap(kA);
  qInPoll(0);
  EXPECT_EQ(qInGetKeyState(kA), 5);
}

// The keyboard is re-acquired in the poll that finds it lost, so the first poll after the focus
// returns already sees the tap.
TEST_F(Keys, WindowLosingFocusIsInputLostThenTheKeyboardRecovers) {
  key(kW, true);
  qInPoll(0);
  platTestSetFocus(false);
  qInPoll(0);  // lost: re-acquired, nothing read
  platTestSetFocus(true);
  tap(kA);
  qInPoll(0);
  EXPECT_EQ(qInGetKeyState(kA), 5);
}

// ---- waits ---------------------------------------------------------------

TEST_F(Keys, WaitingForAKeyPlaysInputUntilOneComes) {
  std::string error;
  ASSERT_TRUE(platTestPlayInputScript("250 key 0x1E down\n", &error)) << error;
  uint32_t start = platClockTickMs();
  EXPECT_EQ(qInGetLastKey(1), kA);
  EXPECT_GE(platClockTickMs() - start, 250u);
  EXPECT_LT(platClockTickMs() - start, 1000u);
}

// A wait with no input ends by itself with 0, never before the limit. The extra 100 ms allow for
// the granularity of the loop.
TEST_F(Keys, WaitingForAKeyGivesUpAfterTheLimit) {
  uint32_t start = platClockTickMs();
  EXPECT_EQ(qInGetLastKey(1), 0);
  EXPECT_GE(platClockTickMs() - start, kQInWaitLimitMs);
  EXPECT_LT(platClockTickMs() - start, kQInWaitLimitMs + 100);
}

// Counts paint calls, so a test can tell whether a wait dispatched window messages instead of
// leaving them in the queue.
class CountingFrame : public PlatFrame {
 public:
  void OnPaint() override { ++paints; }
  int paints = 0;
};

// The paint is posted ahead of the quit, so it must be handled before the quit ends the wait. The
// quit itself is only noticed, not consumed, and keeps its exit code 3 for the main loop.
TEST_F(Keys, WaitsHandleWindowMessagesAndStopAtAQuit) {
  CountingFrame frame;
  ASSERT_TRUE(frame.Create("T", "t", 64, 64, 0, 0));
  platMsgPost(frame.Window(), kPlatMsgPaint, 0, 0);
  platMsgPostQuit(3);
  uint32_t start = platClockTickMs();
  EXPECT_EQ(qInGetLastKey(1), 0);
  EXPECT_EQ(frame.paints, 1);
  EXPECT_LT(platClockTickMs() - start, 100u);
  PlatMsg m;
  ASSERT_TRUE(platMsgPeek(&m, true));  // the quit stays for the main loop
  EXPECT_EQ(m.id, kPlatMsgQuit);
  EXPECT_EQ(m.wparam, 3u);
  frame.DestroyWindow();
}

// ---- mouse -----------------------------------------------------------------

using Mouse = InputTest;

// The cursor starts at 320, 240 in a 640 by 480 area. The numbers fit a speed of 1.3 with the
// fraction cut toward zero: 3 becomes 3.9 and then 3, -1 becomes -1, and 10 becomes 13. Normalised
// values are relative to the centre, so x = 323 gives 3 / 320 = 0.009375. The wheel is not scaled
// by the speed.
TEST_F(Mouse, MotionMovesTheCursorBySpeedTruncated) {
  platTestInjectMouse(3, -1, 0, 0);
  qInPoll(0);
  QInMouseState s;
  EXPECT_EQ(qInCopyMouseState(&s), 0);
  EXPECT_EQ(s.dx, 3);
  EXPECT_EQ(s.dy, -1);
  EXPECT_EQ(s.x, 323);
  EXPECT_EQ(s.y, 239);
  EXPECT_NEAR(s.nx, 0.009375f, 1e-6f);
  EXPECT_NEAR(s.ny, -0.0041667f, 1e-6f);
  EXPECT_NEAR(s.ndx, 3.0f / 320.0f, 1e-6f);
  platTestInjectMouse(-10, 10, 240, 0);
  qInPoll(0);
  EXPECT_EQ(qInMouseState.dx, -13);
  EXPECT_EQ(qInMouseState.dy, 13);
  EXPECT_EQ(qInMouseState.z, 240);
  EXPECT_NEAR(qInMouseState.nz, (240 - 500) * 0.002f, 1e-6f);
  EXPECT_NEAR(qInMouseState.ndz, 240 * 0.002f, 1e-6f);
}

// Motion stops at the last pixel, 639 and 479, not at the width and height.
TEST_F(Mouse, TheCursorStaysInsideTheArea) {
  platTestInjectMouse(-5000, 5000, 0, 0);
  qInPoll(0);
  EXPECT_EQ(qInMouseState.x, 0);
  EXPECT_EQ(qInMouseState.y, 479);
  platTestInjectMouse(5000, -5000, 0, 0);
  qInPoll(0);
  EXPECT_EQ(qInMouseState.x, 639);
  EXPECT_EQ(qInMouseState.y, 0);
}

// Out-of-range values are cut to -1 and 1, and a NaN ends up at -1. The screen position is (n + 1)
// times half the size, so 0.5 gives 1.5 * 240 = 360 and 1 gives the full 640, one more than motion
// can reach.
TEST_F(Mouse, NormalisedPositionsAreClamped) {
  qInMouseSetNormPos(2.0f, -3.0f);
  EXPECT_EQ(qInMouseState.x, 640);
  EXPECT_EQ(qInMouseState.y, 0);
  EXPECT_EQ(qInMouseState.nx, 1.0f);
  EXPECT_EQ(qInMouseState.ny, -1.0f);
  qInMouseSetNormPos(std::nanf(""), 0.5f);
  EXPECT_EQ(qInMouseState.nx, -1.0f);
  EXPECT_EQ(qInMouseState.y, 360);
  int x = 0, y = 0;
  platCursorGetPos(&x, &y);  // the system cursor followed
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 360);
  qInMouseSetScreenPos(480, 120);
  EXPECT_EQ(qInMouseState.x, 480);
  EXPECT_NEAR(qInMouseState.nx, 0.5f, 1e-6f);
  EXPECT_NEAR(qInMouseState.ny, -0.5f, 1e-6f);
}

// Each injection replaces the whole button mask: bit 1 is left, 2 right, 4 middle. In the third
// step the mask 6 drops left (4), keeps right (2) and adds middle (1). Unlike a key, a released
// button reads 4 without the held bit.
TEST_F(Mouse, ButtonsReadPressedHeldReleased) {
  struct Step {
    unsigned buttons;
    int32_t left, right, middle;
  };
  const Step steps[] = {{1, 1, 0, 0}, {3, 2, 1, 0}, {6, 4, 2, 1}, {0, 0, 4, 4}, {0, 0, 0, 0}};
  for (const Step& s : steps) {
    platTestInjectMouse(0, 0, 0, s.buttons);
    qInPoll(0);
    EXPECT_EQ(qInMouseButtonState(1), s.left) << s.buttons;
    EXPECT_EQ(qInMouseButtonState(2), s.right) << s.buttons;
    EXPECT_EQ(qInMouseButtonState(3), s.middle) << s.buttons;
  }
  EXPECT_EQ(qInMouseButtonState(4), 0);
}

// The mouse is sampled at each poll, not buffered, so a click that starts and ends between two
// polls leaves no trace. A key tapped the same way would read 5.
TEST_F(Mouse, AButtonBetweenTwoPollsIsNotSeen) {
  platTestInjectMouse(0, 0, 0, 1);
  platTestInjectMouse(0, 0, 0, 0);
  qInPoll(0);
  EXPECT_EQ(qInMouseButtonState(1), 0);
}

// While the mouse is lost, the copy call returns the error but still fills the record, with no
// motion and the old button states. A null record just asks for the status. After the focus
// returns, dx is 5 from the last 4 counts alone (5.2 cut down); the 50 moved meanwhile do not
// show.
TEST_F(Mouse, LostWhileTheWindowIsBehindThenBack) {
  platTestInjectMouse(0, 0, 0, 1);
  qInPoll(0);
  platTestSetFocus(false);
  platTestInjectMouse(50, 50, 0, 0);
  qInPoll(0);
  QInMouseState s;
  EXPECT_EQ(qInCopyMouseState(&s), kQInErrInputLost);
  EXPECT_EQ(s.x, 320);
  EXPECT_EQ(s.dx, 0);
  EXPECT_EQ(s.left, 1);  // as the last good poll left it
  qInPoll(0);
  EXPECT_EQ(qInCopyMouseState(nullptr), kQInErrInputLost);
  platTestSetFocus(true);
  qInPoll(0);  // acquires the mouse again
  EXPECT_EQ(qInCopyMouseState(&s), 0);
  platTestInjectMouse(4, 0, 0, 0);
  qInPoll(0);
  EXPECT_EQ(qInCopyMouseState(&s), 0);
  EXPECT_EQ(s.dx, 5);
}

// A button in its first, pressed poll does not satisfy the wait; it has to read as held. This is
// the opposite of the joystick wait, which takes a fresh press. The result is the button number,
// so mask 4 comes back as 3, and 0 means that none came within the limit.
TEST_F(Mouse, WaitForAButtonWantsItHeldOverTwoPolls) {
  platTestInjectMouse(0, 0, 0, 2);
  qInPoll(0);  // pressed
  EXPECT_EQ(qInWaitMouseButton(0), 0);
  qInPoll(0);  // held after the reset
  EXPECT_EQ(qInWaitMouseButton(0), 2);
  platTestInjectMouse(0, 0, 0, 0);
  qInPoll(0);
  std::string error;
  ASSERT_TRUE(platTestPlayInputScript("300 mouse 0 0 0 4\n", &error)) << error;
  EXPECT_EQ(qInWaitMouseButton(1), 3);
  platTestInjectMouse(0, 0, 0, 0);
  uint32_t start = platClockTickMs();
  EXPECT_EQ(qInWaitMouseButton(1), 0);
  EXPECT_GE(platClockTickMs() - start, kQInWaitLimitMs);
}

// The enable count starts at 1, so one disable brings it to 0 and stops the polling. Motion made
// meanwhile is not discarded: it arrives after enabling, moving x from 320 to 333. The cooperative
// level call returns the previous level.
TEST_F(Mouse, EnableCountsAndDisabledMouseIsNotPolled) {
  EXPECT_EQ(qInMouseDisable(), 0);
  platTestInjectMouse(10, 0, 0, 0);
  qInPoll(0);
  EXPECT_EQ(qInMouseState.x, 320);
  EXPECT_EQ(qInMouseEnable(), 1);
  EXPECT_EQ(qInMouseEnable(), 2);
  qInPoll(0);
  EXPECT_EQ(qInMouseState.x, 333);
  EXPECT_EQ(qInSetMouseCoopLevel(10), 5u);
  EXPECT_EQ(qInSetMouseCoopLevel(5), 10u);
}

// ---- joystick --------------------------------------------------------------

using Joystick = InputTest;

// The scale is 2 / (max - min), here 2 / 2000 = 0.001, and the centre is the middle of the range.
// Raw 2000 of 32767 maps to 61 of 1000, which Z reports as it is, while the dead zone of Y turns
// it into 0.
TEST_F(Joystick, DefaultConfigurationNamesRangesAndDeadZones) {
  ASSERT_EQ(qInHasJoystick(), 1);
  EXPECT_EQ(qInJoyHasForceFeedback(), 0);
  EXPECT_NE(qInGetJoyDevice(), nullptr);
  const QInJoyAxisConfig* c = qInGetJoyAxes();
  const char* names[6] = {"X Axis", "Y Axis", "Z Axis", "X Rotation", "Y Rotation", "Z Rotation"};
  const int32_t dead[6] = {1000, 1000, 0, 2500, 2500, 2500};
  for (int a = 0; a < 6; ++a) {
    EXPECT_STREQ(c->axis[a].name, names[a]);
    EXPECT_EQ(c->axis[a].min, -1000);
    EXPECT_EQ(c->axis[a].max, 1000);
    EXPECT_EQ(c->axis[a].deadZone, dead[a]);
    EXPECT_FLOAT_EQ(c->axis[a].scale, 0.001f);
    EXPECT_FLOAT_EQ(c->axis[a].centre, 0.0f);
  }
  joy.x = 32767;
  joy.y = 2000;  // inside X and Y's dead zone
  joy.z = 2000;  // Z has none
  platTestInjectJoystick(0, joy);
  QInJoyState* s = qInJoyPoll(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->x, 1000);
  EXPECT_EQ(s->y, 0);
  EXPECT_EQ(s->z, 61);
  EXPECT_EQ(qInGetJoyState(), s);
}

// A range with equal ends would make the scale divide by zero. The call still succeeds as a whole:
// the stored configuration takes the device's actual range for that axis, and the other axis gets
// its new one.
TEST_F(Joystick, ARefusedRangeKeepsTheDevicesOwn) {
  QInJoyAxisConfig c = *qInGetJoyAxes();
  c.axis[0].min = 50;
  c.axis[0].max = 50;  // refused
  c.axis[1].min = 0;
  c.axis[1].max = 255;
  ASSERT_EQ(qInJoySetAxes(&c), 1);
  EXPECT_EQ(qInJoySetAxes(nullptr), 0);
  const QInJoyAxisConfig* kept = qInGetJoyAxes();
  EXPECT_EQ(kept->axis[0].min, -1000);  // what the device kept
  EXPECT_EQ(kept->axis[0].max, 1000);
  EXPECT_EQ(kept->axis[1].max, 255);
  EXPECT_FLOAT_EQ(kept->axis[1].centre, 127.5f);
  EXPECT_FLOAT_EQ(kept->axis[1].scale, 2.0f / 255.0f);
}

// Mask 0x37 has bit 3 clear, so axis 3, the X rotation, is missing. Its name is empty, and the
// injected 30000 must not come through. The same value on the Y rotation does, with only a lower
// bound checked because that axis has a dead zone.
TEST_F(Joystick, AMissingRotationReadsZero) {
  begin(PlatTestOptions{.joysticks = 1, .joystickAxisMask = 0x37});
  EXPECT_STREQ(qInGetJoyAxes()->axis[3].name, "");
  joy.rx = 30000;
  joy.ry = 30000;
  platTestInjectJoystick(0, joy);
  QInJoyState* s = qInJoyPoll(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->rx, 0);
  EXPECT_GT(s->ry, 800);
}

// The wait needs the pressed state, so a button already held gives 0 on the first look. That look
// also resets the states, which makes the still-held button read as pressed in the next poll and
// satisfy the second wait.
TEST_F(Joystick, ButtonsReadPressedHeldReleasedAndWaitWantsAPress) {
  joyButton(3, true);
  qInPoll(0);
  EXPECT_EQ(qInJoyButtonState(3), 1);
  qInPoll(0);
  EXPECT_EQ(qInJoyButtonState(3), 2);
  EXPECT_EQ(qInWaitJoyButton(0), 0);  // held is not pressed; the look resets
  qInPoll(0);
  EXPECT_EQ(qInWaitJoyButton(0), 3);  // after the reset it reads pressed again
  joyButton(3, false);
  qInPoll(0);
  qInPoll(0);
  EXPECT_EQ(qInJoyButtonState(3), 0);
  joyButton(11, true);  // beyond the ten the module reads
  qInPoll(0);
  EXPECT_EQ(qInJoyButtonState(11), 0);
  EXPECT_EQ(qInJoyButtonState(0), 0);
  std::string error;
  ASSERT_TRUE(platTestPlayInputScript("120 joy 0 button 7 down\n", &error)) << error;
  EXPECT_EQ(qInWaitJoyButton(1), 7);
}

// The flush writes the centred value 0xFFFF into the state at once, without a poll, though the
// device still has its hat at 9000.
TEST_F(Joystick, ResetCentresThePointsOfView) {
  joy.pov[0] = 9000;
  platTestInjectJoystick(0, joy);
  qInPoll(0);
  EXPECT_EQ(qInGetJoyState()->pov[0], 9000u);
  qInFlush();
  EXPECT_EQ(qInGetJoyState()->pov[0], 0xFFFFu);
}

TEST_F(Joystick, ForceFeedbackDeviceIsReported) {
  begin(PlatTestOptions{.joysticks = 1, .joystickForce = true});
  EXPECT_EQ(qInJoyHasForceFeedback(), 1);
}

// With no device the joystick calls answer with null or 0, and the blocking wait returns 0. The
// final poll runs with dispatch on to show that the general poll copes without a joystick.
TEST_F(Joystick, NoneAttached) {
  begin(PlatTestOptions{});
  EXPECT_EQ(qInHasJoystick(), 0);
  EXPECT_EQ(qInGetJoyDevice(), nullptr);
  EXPECT_EQ(qInJoyPoll(0), nullptr);
  EXPECT_EQ(qInJoyEnable(), 0);
  EXPECT_EQ(qInWaitJoyButton(1), 0);
  qInPoll(1);
}

// Shutdown returns 1 when nothing is open, and a second init returns 1 without opening again.
// Opening is not counted: after two inits a single shutdown closes the module. The keyboard's
// enable count is separate and stands at 1 after init, so enabling once more gives 2.
TEST(InputModule, OpensOnceAndShutsDownOnce) {
  trovtest::PlatformScope scope;
  EXPECT_EQ(qInShutdown(), 1);
  EXPECT_EQ(qInInit(nullptr, nullptr), 0);
  EXPECT_EQ(qInInit(nullptr, nullptr), 1);
  EXPECT_EQ(qInKbdEnable(), 2);
  EXPECT_EQ(qInShutdown(), 0);
  EXPECT_EQ(qInShutdown(), 1);
  qInResume();  // closed: nothing
  qInPoll(1);
}

// The cast is needed because the code has its top bit set and does not fit a positive int32_t. The
// reporter returns 1 for code 0 and 0 for an error, so its result can be used directly as a
// success test.
TEST(InputModule, ErrorNamesAndReporter) {
  EXPECT_STREQ(qInErrorName(kQInErrInputLost), "DIERR_INPUTLOST");
  EXPECT_STREQ(qInErrorName(kQInErrNotAcquired), "DIERR_NOTACQUIRED");
  EXPECT_STREQ(qInErrorName(static_cast<int32_t>(0x800704DFu)), "DIERR_ALREADYINITIALIZED");
  EXPECT_STREQ(qInErrorName(-1), "Unknown Error");
  EXPECT_EQ(qInReportError(0, "t", 1), 1);
  EXPECT_EQ(qInReportError(kQInErrGeneric, "t", 1), 0);
}

}  // namespace
