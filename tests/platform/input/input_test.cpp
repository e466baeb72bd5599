// The input layer on the headless back end: the scan-code table, the
// buffered keyboard, characters, the mouse, fake joysticks, focus loss and
// input scripts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "plat_app.h"
#include "plat_core.h"
#include "plat_force.h"
#include "plat_input.h"
#include "plat_test.h"
#include "trov_test.h"

namespace {

using trovtest::PlatformScope;

// SDL scancodes are USB keyboard usage numbers.
struct ScanCase {
  int usb;
  // Many paired keys differ by 0x80: Enter is 0x1C and pad Enter 0x9C, left Ctrl 0x1D and right
  // Ctrl 0x9D. The Shift keys do not follow this.
  int scan;
  // Used only in failure messages.
  const char* key;
};
const ScanCase kScanCases[] = {
    {41, 0x01, "Escape"},     {30, 0x02, "1"},           {39, 0x0B, "0"},          {42, 0x0E, "Backspace"},
    {40, 0x1C, "Enter"},      {88, 0x9C, "pad Enter"},   {224, 0x1D, "left Ctrl"}, {228, 0x9D, "right Ctrl"},
    {225, 0x2A, "left Shift"}, {229, 0x36, "right Shift"}, {226, 0x38, "left Alt"}, {230, 0xB8, "right Alt"},
    {4, 0x1E, "A"},           {29, 0x2C, "Z"},           {85, 0x37, "pad *"},      {84, 0xB5, "pad /"},
    {95, 0x47, "pad 7"},      {99, 0x53, "pad ."},       {58, 0x3B, "F1"},         {69, 0x58, "F12"},
    {104, 0x64, "F13"},       {82, 0xC8, "Up"},          {81, 0xD0, "Down"},       {75, 0xC9, "Page Up"},
    {78, 0xD1, "Page Down"},  {76, 0xD3, "Delete"},      {70, 0xB7, "Print Screen"}, {227, 0xDB, "left Windows"},
    {231, 0xDC, "right Windows"}, {101, 0xDD, "Application"}, {83, 0x45, "Num Lock"}, {71, 0x46, "Scroll Lock"},
    {57, 0x3A, "Caps Lock"},  {137, 0x7D, "Yen"},        {136, 0x70, "Kana"},      {138, 0x79, "Convert"},
    {139, 0x7B, "No Convert"}, {133, 0xB3, "pad comma"},  {103, 0x8D, "pad ="},
};

TEST(PlatScanTable, KeysMapToTheStoredScanCodes) {
  for (const ScanCase& c : kScanCases) {
    EXPECT_EQ(platScanFromSdlScancode(c.usb), c.scan) << c.key;
    EXPECT_EQ(platSdlScancodeFromScan(c.scan), c.usb) << c.key;
  }
}

TEST(PlatScanTable, EveryScanCodeGoesBackToAKeyThatGivesIt) {
  std::set<int> seen;
  for (int scan = 1; scan < 256; ++scan) {
    int usb = platSdlScancodeFromScan(scan);
    // Zero means that no key has this scan code, and gaps in the range are allowed.
    if (!usb) continue;
    EXPECT_EQ(platScanFromSdlScancode(usb), scan) << scan;
    // insert() reports false for a key already seen, so no two scan codes may lead to the same
    // key.
    EXPECT_TRUE(seen.insert(usb).second) << "two scan codes share key " << usb;
  }
  // The loop skips unmapped codes, so without this floor an empty table would pass.
  EXPECT_GE(seen.size(), 110u);
  // Zero, negative and too large values must all come back as 0, in both directions.
  EXPECT_EQ(platScanFromSdlScancode(0), 0);
  EXPECT_EQ(platScanFromSdlScancode(-5), 0);
  EXPECT_EQ(platScanFromSdlScancode(100000), 0);
  EXPECT_EQ(platSdlScancodeFromScan(0), 0);
  EXPECT_EQ(platSdlScancodeFromScan(300), 0);
}

// Drains the keyboard in one call, since the array has room for the whole buffer. The count must
// be 0 when the read fails, as the vector is built from ev to ev + n whatever the status.
std::vector<PlatKeyEvent> readAll(PlatStatus* status = nullptr) {
  PlatKeyEvent ev[kPlatKeyBufferSize];
  PlatStatus st;
  int n = platKeyboardRead(ev, kPlatKeyBufferSize, &st);
  if (status) *status = st;
  return std::vector<PlatKeyEvent>(ev, ev + n);
}

TEST(PlatKeyboard, BuffersChangesInOrderOnlyWhileAcquired) {
  PlatformScope scope;
  platTestInjectKey(0x1E, true);  // before the acquire: state only
  EXPECT_TRUE(platKeyDown(0x1E));
  PlatStatus st;
  EXPECT_TRUE(readAll(&st).empty());
  EXPECT_EQ(st, PlatStatus::NotAcquired);
  // Acquiring does not turn a key already held into an event: 0x1E went down earlier, and its
  // first buffered event is the release.
  ASSERT_EQ(platKeyboardAcquire(), PlatStatus::Ok);
  platTestInjectKey(0x1E, true);  // no change, no event
  platTestInjectKey(0x1E, false);
  platTestAdvanceClock(5);
  platTestInjectKey(0x1C, true);
  std::vector<PlatKeyEvent> ev = readAll(&st);
  EXPECT_EQ(st, PlatStatus::Ok);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].scan, 0x1E);
  EXPECT_FALSE(ev[0].down);
  // The test clock stands at 1000 when the scope starts, so the key pressed after the advance of 5
  // is stamped 1005.
  EXPECT_EQ(ev[0].timeMs, 1000u);
  EXPECT_EQ(ev[1].scan, 0x1C);
  EXPECT_TRUE(ev[1].down);
  EXPECT_EQ(ev[1].timeMs, 1005u);
  EXPECT_EQ(ev[1].sequence, ev[0].sequence + 1);
  EXPECT_TRUE(readAll().empty());
  // 0x1C was never released, so only the clear can make it read up.
  platKeyboardClearState();
  EXPECT_FALSE(platKeyDown(0x1C));
}

TEST(PlatKeyboard, AFullBufferKeepsTheFirst128Events) {
  PlatformScope scope;
  platKeyboardAcquire();
  // Each key is released before its next press, so every call is a real change and the loop offers
  // 200 events.
  for (int i = 0; i < 100; ++i) {
    platTestInjectKey(0x10 + i % 8, true);
    platTestInjectKey(0x10 + i % 8, false);
  }
  std::vector<PlatKeyEvent> ev = readAll();
  ASSERT_EQ(ev.size(), 128u);
  // Each pass adds a press and a release, so 128 events cover passes 0 to 63. The last one kept is
  // the release in pass 63, whose key is 0x10 + 7 = 0x17.
  EXPECT_EQ(ev[127].scan, 0x10 + 63 % 8);
  EXPECT_FALSE(ev[127].down);
  // The read above emptied the buffer, so this event is the one the flush has to discard.
  platTestInjectKey(0x20, true);
  platKeyboardFlush();
  EXPECT_TRUE(readAll().empty());
}

TEST(PlatKeyboard, CharactersFollowShiftCtrlAndCapsLock) {
  PlatformScope scope;
  struct Case {
    std::vector<int> held;
    int scan;
    int ch;
  };
  // Ctrl with a letter gives its place in the alphabet: A gives 1 and D gives 4. Pad keys give 0,
  // even pad Enter, where the main Enter gives a carriage return.
  const Case cases[] = {
      {{}, 0x1E, 'a'},           {{0x2A}, 0x1E, 'A'},       {{0x36}, 0x02, '!'},  {{}, 0x0C, '-'},
      {{0x2A}, 0x0C, '_'},       {{0x1D}, 0x1E, 1},         {{0x9D}, 0x20, 4},    {{}, 0x39, ' '},
      {{}, 0x1C, '\r'},          {{}, 0x0E, '\b'},          {{}, 0x01, 27},       {{0x2A}, 0x2B, '|'},
      {{}, 0x47, 0},             {{}, 0x9C, 0},             {{}, 0x3B, 0},        {{}, 0xC8, 0},
      {{}, 0x2A, 0},
  };
  for (const Case& c : cases) {
    for (int k : c.held) platTestInjectKey(k, true);
    EXPECT_EQ(platKeyToChar(c.scan), c.ch) << "scan " << c.scan;
    // The modifiers are let go after each case, or they would change the next one.
    for (int k : c.held) platTestInjectKey(k, false);
  }
  platTestInjectKey(0x3A, true);  // Caps Lock on
  platTestInjectKey(0x3A, false);
  // The lock is toggled by the press and outlasts the release.
  EXPECT_TRUE(platKeyLock(PlatLockKey::Caps));
  EXPECT_EQ(platKeyToChar(0x1E), 'A');
  EXPECT_EQ(platKeyToChar(0x02), '1');  // Caps Lock leaves digits alone
  // Shift undoes Caps Lock for letters.
  platTestInjectKey(0x2A, true);
  EXPECT_EQ(platKeyToChar(0x1E), 'a');
  EXPECT_FALSE(platKeyLock(PlatLockKey::Num));
}

TEST(PlatMouse, MotionAddsUpUntilReadAndButtonsAreHeldState) {
  PlatformScope scope;
  PlatMouseDelta d{};
  EXPECT_EQ(platMouseRead(&d), PlatStatus::NotAcquired);
  ASSERT_EQ(platMouseAcquire(kPlatMouseExclusive | kPlatMouseForeground), PlatStatus::Ok);
  platTestInjectMouse(3, -1, 0, 0);
  // The button argument is a bit mask: 5 sets bits 0 and 2, which are read back as buttons[0] and
  // buttons[2]. The motion sums to 3 + 4 = 7 and -1 + 2 = 1.
  platTestInjectMouse(4, 2, 120, 5);  // left and middle
  ASSERT_EQ(platMouseRead(&d), PlatStatus::Ok);
  EXPECT_EQ(d.dx, 7);
  EXPECT_EQ(d.dy, 1);
  EXPECT_EQ(d.dz, 120);
  EXPECT_EQ(d.buttons[0], 0x80);
  EXPECT_EQ(d.buttons[1], 0);
  EXPECT_EQ(d.buttons[2], 0x80);
  ASSERT_EQ(platMouseRead(&d), PlatStatus::Ok);
  // Reading takes the motion away but leaves the button state.
  EXPECT_EQ(d.dx, 0);
  EXPECT_EQ(d.buttons[0], 0x80);  // still down
  platCursorSetPos(300, 200);
  int x = 0, y = 0;
  platCursorGetPos(&x, &y);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 200);
}

TEST(PlatFocus, LosingTheWindowLosesTheForegroundDevices) {
  PlatformScope scope;
  PlatFrame frame;
  ASSERT_TRUE(frame.Create("T", "t", 640, 480, 0, 0));
  // Creating the window may post messages; they are drained so that the peeks below see only those
  // of the focus change.
  while (platMsgPeek(nullptr, true)) {
  }
  platKeyboardAcquire();
  ASSERT_EQ(platMouseAcquire(kPlatMouseExclusive | kPlatMouseForeground), PlatStatus::Ok);
  platTestInjectKey(0x11, true);
  platTestInjectMouse(0, 0, 0, 1);
  platTestSetFocus(false);
  PlatMsg m;
  ASSERT_TRUE(platMsgPeek(&m, true));
  EXPECT_EQ(m.id, kPlatMsgActivate);
  EXPECT_EQ(m.wparam, static_cast<uintptr_t>(kPlatInactive));
  ASSERT_TRUE(platMsgPeek(&m, true));
  EXPECT_EQ(m.id, kPlatMsgKillFocus);
  EXPECT_FALSE(platWindowHasFocus(frame.Window()));

  EXPECT_FALSE(platKeyDown(0x11));  // held keys read up
  PlatStatus st;
  // The press of 0x11 was buffered before the focus went, yet it is dropped with the device.
  EXPECT_TRUE(readAll(&st).empty());
  EXPECT_EQ(st, PlatStatus::InputLost);
  readAll(&st);
  EXPECT_EQ(st, PlatStatus::NotAcquired);  // lost once, then not acquired
  PlatMouseDelta d;
  EXPECT_EQ(platMouseRead(&d), PlatStatus::InputLost);
  // A foreground acquire is refused while the window has no focus, but a background one is
  // granted.
  EXPECT_EQ(platMouseAcquire(kPlatMouseExclusive | kPlatMouseForeground), PlatStatus::InputLost);
  EXPECT_EQ(platMouseAcquire(kPlatMouseNonExclusive | kPlatMouseBackground), PlatStatus::Ok);
  EXPECT_EQ(platMouseRead(&d), PlatStatus::Ok);  // a background mouse reads on

  platTestSetFocus(true);
  EXPECT_TRUE(platWindowHasFocus(frame.Window()));
  EXPECT_EQ(platMouseAcquire(kPlatMouseExclusive | kPlatMouseForeground), PlatStatus::Ok);
  ASSERT_EQ(platMouseRead(&d), PlatStatus::Ok);
  // No release was injected for the button pressed earlier; losing the device let it go.
  EXPECT_EQ(d.buttons[0], 0);
  frame.DestroyWindow();
}

TEST(PlatJoystick, NoneWithoutFakeDevices) {
  PlatformScope scope;
  EXPECT_EQ(platJoystickCount(), 0);
  EXPECT_EQ(platJoystickOpen(0), nullptr);
}

TEST(PlatJoystick, CapsNamesAndForce) {
  // Mask 0x07 has bits 0 to 2 set, which gives the three axes counted below.
  PlatformScope scope({.joysticks = 2, .joystickForce = true, .joystickAxisMask = 0x07});
  ASSERT_EQ(platJoystickCount(), 2);
  PlatJoystick* j = platJoystickOpen(1);
  ASSERT_NE(j, nullptr);
  PlatJoystickCaps caps;
  platJoystickCaps(j, &caps);
  EXPECT_EQ(caps.axes, 3);
  EXPECT_EQ(caps.buttons, 12);
  EXPECT_EQ(caps.povs, 1);
  EXPECT_TRUE(caps.force);
  // Devices are opened by a zero-based index but named from 1.
  EXPECT_STREQ(caps.name, "Test Joystick 2");
  EXPECT_TRUE(platForceDevicePresent(j));
  char name[32];
  EXPECT_TRUE(platJoystickAxisName(j, 2, name, sizeof name));
  EXPECT_STREQ(name, "Z Axis");
  EXPECT_FALSE(platJoystickAxisName(j, 3, name, sizeof name));
  // A failed lookup empties the buffer, so the "Z Axis" from the call before does not remain.
  EXPECT_STREQ(name, "");
  EXPECT_FALSE(platJoystickSetRange(j, 3, -10, 10));  // no such axis
  // A range whose ends are equal is refused.
  EXPECT_FALSE(platJoystickSetRange(j, 0, 10, 10));
  platJoystickClose(j);
  EXPECT_EQ(platJoystickOpen(2), nullptr);
}

TEST(PlatJoystick, AxesPassTheDeadZoneThenTheRange) {
  PlatformScope scope({.joysticks = 1, .joystickAxisMask = 0x37});  // no rx
  PlatJoystick* j = platJoystickOpen(0);
  ASSERT_NE(j, nullptr);
  PlatJoyState s{};
  EXPECT_EQ(platJoystickRead(j, &s), PlatStatus::NotAcquired);
  ASSERT_EQ(platJoystickAcquire(j, kPlatMouseExclusive | kPlatMouseBackground), PlatStatus::Ok);
  for (int a : {0, 1}) {
    ASSERT_TRUE(platJoystickSetRange(j, a, -1000, 1000));
    // A dead zone of 1000 is a tenth of the way from the centre, so raw 3276, just under 0.1 of
    // 32767, still reads 0.
    ASSERT_TRUE(platJoystickSetDeadZone(j, a, 1000));
  }
  int32_t lo, hi;
  platJoystickGetRange(j, 2, &lo, &hi);
  EXPECT_EQ(lo, 0);  // untouched axes keep the device's range
  EXPECT_EQ(hi, 65535);
  struct Case {
    int32_t raw, expected;
  };
  const Case cases[] = {
      {0, 0}, {3276, 0}, {-3276, 0}, {32767, 1000}, {-32768, -1000}, {18022, 500}, {-18022, -500},  // 0.55 of the way: (0.55 - 0.1) / 0.9 = 0.5
  };
  ASSERT_TRUE(platJoystickRead(j, &s) == PlatStatus::Ok);
  // Velocity is the change since the previous read, so the first case needs this earlier position.
  int32_t before = s.x;
  for (const Case& c : cases) {
    PlatJoyState raw{};
    raw.x = c.raw;
    // For raw -32768 this gives 32768, one past the top of the axis, which must still come out as
    // 1000.
    raw.y = -c.raw;
    raw.z = 32767;
    raw.rx = 12345;
    raw.pov[0] = 27000;
    raw.buttons[11] = 0x80;
    raw.buttons[12] = 0x80;  // beyond the device's 12 buttons
    platTestInjectJoystick(0, raw);
    ASSERT_EQ(platJoystickRead(j, &s), PlatStatus::Ok);
    // One unit of slack allows for rounding in the scaling.
    EXPECT_NEAR(s.x, c.expected, 1) << c.raw;
    EXPECT_NEAR(s.y, -c.expected, 1) << c.raw;
    // No range was set for z, so full deflection gives the upper end of 0 to 65535.
    EXPECT_EQ(s.z, 65535);
    EXPECT_EQ(s.rx, 0);  // absent
    EXPECT_EQ(s.pov[0], 27000u);
    EXPECT_EQ(s.pov[1], kPlatPovCentred);
    EXPECT_EQ(s.buttons[11], 0x80);
    EXPECT_EQ(s.buttons[12], 0);
    EXPECT_EQ(s.velocity[0], s.x - before);
    before = s.x;
  }
  platJoystickClose(j);
}

TEST(PlatJoystick, ForegroundJoystickIsLostWithTheFocus) {
  PlatformScope scope({.joysticks = 1});
  PlatJoystick* j = platJoystickOpen(0);
  ASSERT_EQ(platJoystickAcquire(j, kPlatMouseExclusive | kPlatMouseForeground), PlatStatus::Ok);
  // No window is created here; the focus hook alone takes the joystick away.
  platTestSetFocus(false);
  PlatJoyState s;
  EXPECT_EQ(platJoystickRead(j, &s), PlatStatus::InputLost);
  EXPECT_EQ(platJoystickAcquire(j, kPlatMouseExclusive | kPlatMouseForeground), PlatStatus::InputLost);
  platTestSetFocus(true);
  EXPECT_EQ(platJoystickAcquire(j, kPlatMouseExclusive | kPlatMouseForeground), PlatStatus::Ok);
  EXPECT_EQ(platJoystickRead(j, &s), PlatStatus::Ok);
  platJoystickClose(j);
}

TEST(PlatJoystick, AnOpenJoystickAtTheEndIsALeak) {
  PlatformScope scope({.joysticks = 1});
  ASSERT_NE(platJoystickOpen(0), nullptr);
  // Ending the scope by hand returns the number of leaks, here the one joystick left open.
  EXPECT_EQ(scope.end(), 1);
}

TEST(PlatInputScript, EventsPlayWhenTheClockReachesThem) {
  PlatformScope scope({.joysticks = 1});
  PlatFrame frame;
  ASSERT_TRUE(frame.Create("T", "t", 640, 480, 0, 0));
  while (platMsgPeek(nullptr, true)) {
  }
  platKeyboardAcquire();
  platMouseAcquire(kPlatMouseExclusive | kPlatMouseForeground);
  PlatJoystick* j = platJoystickOpen(0);
  platJoystickAcquire(j, kPlatMouseExclusive | kPlatMouseBackground);
  std::string error;
  ASSERT_TRUE(platTestPlayInputScript("# a short run\n"
                                      "0 key 0x1C down\n"
                                      "40 key 0x1C up   # Enter\n"
                                      "100 mouse 12 -3 0 1\n"
                                      "100 joy 0 button 3 down\n"
                                      "100 joy 0 axis 1 32767\n"
                                      "100 joy 0 pov 0 9000\n"
                                      "\n"
                                      "200 close\n",
                                      &error))
      << error;
  // Script times count from the moment the script is handed over, not from clock zero, so the line
  // at 0 plays before any advance.
  EXPECT_EQ(readAll().size(), 1u);  // only what is due at 0
  // At 99 only the release due at 40 has played, and the mouse line at 100 is still waiting.
  platTestAdvanceClock(99);
  EXPECT_EQ(readAll().size(), 1u);
  PlatMouseDelta d{};
  ASSERT_EQ(platMouseRead(&d), PlatStatus::Ok);
  EXPECT_EQ(d.dx, 0);
  EXPECT_FALSE(platMsgWaitInput(1));  // the clock reaches 100: input, no message
  ASSERT_EQ(platMouseRead(&d), PlatStatus::Ok);
  EXPECT_EQ(d.dx, 12);
  EXPECT_EQ(d.dy, -3);
  EXPECT_EQ(d.buttons[0], 0x80);
  PlatJoyState s;
  ASSERT_EQ(platJoystickRead(j, &s), PlatStatus::Ok);
  // Scripts number joystick buttons from 1, so button 3 is buttons[2].
  EXPECT_EQ(s.buttons[2], 0x80);
  // Axis 1 is y, and raw 32767 is the top of its default range.
  EXPECT_EQ(s.y, 65535);
  EXPECT_EQ(s.pov[0], 9000u);
  EXPECT_TRUE(platMsgWaitInput(100));  // the close falls due inside the wait
  PlatMsg m;
  ASSERT_TRUE(platMsgPeek(&m, true));
  EXPECT_EQ(m.id, kPlatMsgClose);
  platJoystickClose(j);
  frame.DestroyWindow();
}

TEST(PlatInputScript, ABadLineRefusesTheWholeScript) {
  PlatformScope scope;
  // The keyboard is acquired so that a key played from a refused script would show up in the final
  // read.
  platKeyboardAcquire();
  // Line numbers in the errors start at 1. Scan code 256 is one past the last, the short mouse
  // line lacks its button mask, and trailing blanks count towards a line's length.
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"0 key 0x1C down\n10 key 0x1C sideways\n", "line 2: not an input event"},
      {"0 key 256 down\n", "line 1: not an input event"},
      {"50 key 2 down\n10 key 2 up\n", "line 2: time goes back"},
      {"0 mouse 1 2 3\n", "line 1: not an input event"},
      {"0 joy 9 button 1 down\n", "line 1: not an input event"},
      {"0 joy 0 pov 0 36000\n", "line 1: not an input event"},
      {"x key 1 down\n", "line 1: not an input event"},
      {"0 focus off " + std::string(300, ' ') + "\n", "line 1: too long"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(platTestPlayInputScript(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // The first case opens with a good line due at 0, so an empty buffer shows that scripts are
  // checked whole before anything plays.
  EXPECT_TRUE(readAll().empty());
}

}  // namespace
