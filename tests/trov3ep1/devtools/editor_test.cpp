// The game editor's console (hover, clicks, menus, leaving) and the
// developer keys with and without the developer switch.
#include <gtest/gtest.h>

#include <cstdlib>

#include "DevKeys.h"
#include "DevTools.h"
#include "GameEditor.h"
#include "HudText.h"
#include "Teleport.h"
#include "devtools_support.h"
#include "plat_test.h"
#include "qin.h"

namespace {

// Plain globals because a menu command is a bare function pointer; SetUp resets both.
int gCalls = 0;
int gLastLine = -1;
void countCommand(int line, int, int) {
  ++gCalls;
  gLastLine = line;
}

// One line of each kind: a heading that has a command, an ordinary command, an empty line, and a
// text without a command. The leading 4 is the number of lines and must agree with the list.
const GameEditorMenu kTestMenu = {4,
                                  {{"HEADING", countCommand},
                                   {" ONE", countCommand},
                                   {"", nullptr},
                                   {" NONE", nullptr}}};

// Runs the console on scripted mouse positions and injected keys. A test calls enter() once, then
// frame() for each step, and reads the result from EditorOverlay() or the counters above.
class Editor : public devtest::DevToolsTest {
 protected:
  void SetUp() override {
    DevToolsTest::SetUp();
    ASSERT_EQ(qInInit(nullptr, nullptr), 0);
    qInMouseSetArea(640, 480);
    ASSERT_EQ(HudMessagesCreate(), 1);
    gCalls = 0;
    gLastLine = -1;
  }
  void TearDown() override {
    // A test that stops early may leave the console open, so it is left first, while the input and
    // messages it uses still exist.
    if (GameEditorActive()) GameEditorExit(0, 0, 0);
    HudMessagesDestroy();
    qInCmdMapDestroyAll();
    qInShutdown();
    unsetenv("TROV_DEVELOPER");
    // Called after the variable is removed so that the change takes effect; the key test does the
    // same after setting it.
    DevKeysEnabled(true);
    DevToolsTest::TearDown();
  }
  // One frame with the mouse at (x, y), pressing the select button when asked.
  void frame(int x, int y, bool press = false) {
    // Drops positions left from an earlier frame, so the poll reads the one queued here.
    twodtest::mouseScript().clear();
    twodtest::queueMouse({twodtest::mouseAt(x, y)});
    if (press) platTestInjectKey(57, true);
    qInPoll(0);
    GameEditorUpdate();
    // The release is polled as well, so the next frame's press counts as a new one and not as a
    // key held down.
    if (press) {
      platTestInjectKey(57, false);
      qInPoll(0);
    }
  }
  void enter() {
    qInCmdMapCreate(176, "TestCmdMap");
    GameEditorEnter();
  }
  // A point three pixels below the top of a line, safely inside it.
  static int lineY(int line) { return kEditorOriginY + kEditorLineStep * line + 3; }
};

TEST_F(Editor, HoverFollowsTheLinesUnderTheMouse) {
  enter();
  CQEditorOverlay& console = EditorOverlay();
  const uint32_t normal = console.normal;
  struct Case {
    int y;
    int hovered;
  } cases[] = {
      {94, -1}, {95, 0}, {lineY(1), 1}, {lineY(2), 2}, {lineY(3), 3}, {lineY(4), -1},  // empty line
      {lineY(7), 7}, {lineY(25), -1}, {lineY(30), -1},
  };
  for (const Case& c : cases) {
    frame(10, c.y);
    EXPECT_EQ(console.hovered, c.hovered) << c.y;
  }
  frame(500, lineY(1));  // right of the text
  EXPECT_EQ(console.hovered, -1);
  // The heading never lights; moving from 2 to 3 gives 2 its colours back.
  frame(10, 95);
  EXPECT_EQ(console.lines[0]->colour, normal);
  frame(10, lineY(2));
  EXPECT_EQ(console.lines[2]->colour, kEditorHighlight);
  EXPECT_EQ(console.lines[2]->colour2, kEditorHighlight);
  frame(10, lineY(3));
  EXPECT_EQ(console.lines[2]->colour, normal);
  EXPECT_EQ(console.lines[3]->colour, kEditorHighlight);
}

TEST_F(Editor, ClicksRunTheLinesCommands) {
  enter();
  GameEditorShowMenu(0, &kTestMenu, "unseen");
  struct Case {
    int line;
    // Commands, not position, decide: the heading runs because it has a function, while the empty
    // line and the line without one do nothing.
    int calls;
  } cases[] = {{0, 1}, {1, 1}, {2, 0}, {3, 0}};
  for (const Case& c : cases) {
    gCalls = 0;
    frame(10, lineY(c.line), true);
    EXPECT_EQ(gCalls, c.calls) << c.line;
    if (c.calls) {
      EXPECT_EQ(gLastLine, c.line);
    }
  }
  // Hovering alone runs nothing.
  gCalls = 0;
  frame(10, lineY(1));
  EXPECT_EQ(gCalls, 0);
  // The console's lower edge follows the number of lines in the menu, four here.
  EXPECT_EQ(EditorOverlay().bottom, kEditorOriginY + 4 * kEditorLineStep);
}

TEST_F(Editor, MainMenuAndLeavingRestoresTheHudWindows) {
  // Entering hides the HUD windows in both passes. Starting once shown and once hidden proves that
  // leaving restores the earlier state instead of just showing them.
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown);
    if (shown)
      HudTextWindowsShow();
    else
      HudTextWindowsHide();
    const int depth = qInCmdMapDepth();
    enter();
    EXPECT_TRUE(GameEditorActive());
    EXPECT_FALSE(HudTextWindowsShown());
    // The editor adds one command map of its own, and leaving must take it off again so the
    // previous keys work.
    EXPECT_EQ(qInCmdMapDepth(), depth + 1);
    EXPECT_EQ(qInCmdGetKey1(kCmdEditorSelect), 57);
    EXPECT_EQ(qInCmdGetKey1(kCmdEditorAlternate), kQInShift | 57);
    EXPECT_EQ(qInCmdGetMouseButton(kCmdEditorSelect), 1);
    EXPECT_EQ(qInCmdGetMouseButton(kCmdEditorAlternate), 2);
    EXPECT_STREQ(EditorOverlay().lines[0]->GetText(), "PICK A COMMAND");
    EXPECT_STREQ(EditorOverlay().lines[7]->GetText(), " EXIT GAME EDIT");
    EXPECT_STREQ(EditorOverlay().lines[8]->GetText(), "");
    frame(10, lineY(3), true);  // EDIT WEAPONS does nothing
    EXPECT_TRUE(GameEditorActive());
    frame(10, lineY(7), true);
    EXPECT_FALSE(GameEditorActive());
    EXPECT_EQ(HudTextWindowsShown(), shown);
    EXPECT_EQ(qInCmdMapDepth(), depth);
    // No overlay text may stay active over the game once the console is gone.
    EXPECT_EQ(EditorOverlay().group.active, 0);
  }
}

TEST_F(Editor, PictureOfTheConsoleWithAHoveredLine) {
  enter();
  frame(10, lineY(2));
  // A stand-in for the mission below: bands of colour.
  for (int y = 0; y < 220; ++y)
    for (int x = 0; x < 200; ++x) qvidtest::pixel(qVidBackBufferDesc, x, y) = static_cast<uint16_t>((y / 10) * 0x0841);
  qTwoDBeginDraw();
  EditorOverlay().UpdateGroup(0.0f);
  qTwoDEndDraw();
  EXPECT_EQ(trovtest::compareGolden(std::string(TROV_SOURCE_DIR) + "/tests/trov3ep1/devtools/golden/console_hover.trg",
                                    region(200, 220), 200, 220),
            0);
}

// ---- developer keys ----

void pressDevKey(int scan) {
  platTestInjectKey(0x1D, true);  // Ctrl
  platTestInjectKey(0x2A, true);  // Shift
  platTestInjectKey(scan, true);
  // Polled while all three keys are down, so the combination is what DevKeysPoll() sees. The
  // releases are queued after it and take effect at the next poll.
  qInPoll(0);
  platTestInjectKey(scan, false);
  platTestInjectKey(0x2A, false);
  platTestInjectKey(0x1D, false);
}

struct Moved {
  bool done = false;
  QVec3 to{};
};
Moved gMoved;
// Any non-null address will do: the other callbacks here never look at the vehicle, and it must
// not be dereferenced.
CQVehicle* someVehicle() { return reinterpret_cast<CQVehicle*>(&gMoved); }
bool atOrigin(CQVehicle*, QVec3* out) {
  *out = QVec3{0, 0, 0};
  return true;
}
CQWaynet* noWaynet() { return nullptr; }
// Keeps the destination instead of moving anything, so the test can tell whether a teleport
// happened and where to.
void record(CQVehicle*, const QVec3* p, float) { gMoved = Moved{true, *p}; }

TEST_F(Editor, DeveloperKeysActOnlyWithTheSwitch) {
  int count = 0;
  const DevKeyRow* table = DevKeyTable(&count);
  ASSERT_EQ(count, 9);
  // Gives the teleport dialog one place to list, which the script below picks by name.
  tree.write("data/mission1/location.qrd", "( \"gate\" ( ( 10 0 20 ) 90.0 ) )\n");
  TeleportWorld world{someVehicle, atOrigin, noWaynet, record};
  TeleportSetWorld(&world);
  int dialogs = 0;
  devtest::modalScript() = [&](CQToolDialog* d, int) {
    ++dialogs;
    d->Click(1073, d->FindItem(1073, "gate"));
    d->Click(kToolIdOk);
  };
  qInCmdMapCreate(176, "TestCmdMap");
  // The pass without the switch comes first, while the variable is still unset; after setenv it
  // stays set until TearDown.
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    if (on) setenv("TROV_DEVELOPER", "1", 1);
    DevKeysEnabled(true);
    gMoved = Moved{};
    dialogs = 0;
    pressDevKey(0x14);  // T
    DevKeysPoll();
    EXPECT_EQ(gMoved.done, on);
    if (on) {
      EXPECT_FLOAT_EQ(gMoved.to.x, 10);
    }
    pressDevKey(0x12);  // E
    DevKeysPoll();
    EXPECT_EQ(GameEditorActive(), on);
    // Without Ctrl and Shift the letters are the player's.
    platTestInjectKey(0x14, true);
    qInPoll(0);
    platTestInjectKey(0x14, false);
    DevKeysPoll();
    // One dialog in the developer pass means the plain T did not open a second. Without the switch
    // there is none at all.
    EXPECT_EQ(dialogs, on ? 1 : 0);
    // Leaves the console opened by the E key, so it does not stay open past this pass.
    if (GameEditorActive()) GameEditorExit(0, 0, 0);
  }
  for (int i = 0; i < count; ++i) EXPECT_NE(table[i].what, nullptr);
  // The world is a local, so the pointer to it is withdrawn before it goes out of scope.
  TeleportSetWorld(nullptr);
}

}  // namespace
