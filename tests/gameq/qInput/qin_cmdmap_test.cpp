// The command map: binding words, binding rules, handlers fired by keys and
// buttons, held commands, the map stack, display names from the message
// library, and the bindings' round trip through the settings store.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plat_input.h"
#include "plat_settings.h"
#include "qin.h"
#include "qin_support.h"
#include "qloc.h"
#include "qutl_sys.h"

namespace {

// Each command is one 32-bit binding word, so 176 commands make the 704-byte block that the
// persistence tests check. The valid command numbers end at 175, and kCommands itself serves as
// the first one out of range.
constexpr int32_t kCommands = 176;
constexpr int kW = 0x11, kA = 0x1E, kSpace = 0x39;
// Must spell the same three path parts that SetUp gives to qSysSetRegistryPath. Otherwise the
// damaged words written straight to the store would land where qSysReadSettings does not look.
constexpr const char* kSettingsKey = "SOFTWARE\\Duskfen Works\\Trov Test\\1.0";

// Handlers are plain function pointers with no context argument, so what they record has to live
// in a global. It outlasts each test, which is why SetUp empties it.
std::vector<int32_t> gFired;
void record(int32_t command) { gFired.push_back(command); }

class CmdMap : public qintest::InputTest {
 protected:
  // The option struct holds bare char pointers, so the two folder names are kept as members and
  // stay valid for the whole test. The registry path is set before the map is created under its
  // setting name.
  void SetUp() override {
    game = tree.game().string();
    config = tree.config().string();
    PlatTestOptions o{.joysticks = 1};
    o.gameFolder = game.c_str();
    o.userSettingsFolder = config.c_str();
    begin(o);
    ASSERT_EQ(qLocLoadLibrary("trov3Msg.dll"), 1);
    qSysSetRegistryPath("Duskfen Works", "Trov Test", "1.0");
    ASSERT_NE(qInCmdMapCreate(kCommands, "DefaultCmdMap"), nullptr);
    gFired.clear();
  }
  // The map goes before the settings, because its binding words can live in the setting's own
  // block. The base fixture is torn down last, once nothing above it is still open.
  void TearDown() override {
    qInCmdMapDestroyAll();
    qSysFreeSettings();
    qLocFreeLibrary();
    InputTest::TearDown();
  }
  trovtest::GameTree tree;
  std::string game, config;
};

// From the low bit up, a word holds key 1 (11 bits), key 2 (11), joystick button (4) and mouse
// button (2). So 0x13E, 0x20 << 11 = 0x10000, 3 << 22 = 0xC00000 and 2 << 26 = 0x8000000 add up to
// 0x08C1013E. The top four bits stay zero.
TEST_F(CmdMap, BindingWordsPackEachFieldInItsBits) {
  EXPECT_EQ(qInPackBinding(0x13E, 0x20, 3, 2), 0x08C1013Eu);
  EXPECT_EQ(qInPackBinding(0x7FF, 0x7FF, 0xF, 3), 0x0FFFFFFFu);
  EXPECT_EQ(qInPackBinding(0x800, 0, 0x10, 4), 0u);  // each value masked to its width
}

// A code has at most one owner per field when bound through the calls. Command 5 takes W from
// command 7 as key 1, yet A can be key 2 of command 9 and key 1 of command 4 at once, since the
// two key fields have separate reverse lookups.
TEST_F(CmdMap, BindingACodeTakesItFromItsOwnerInTheSameFieldOnly) {
  qInCmdDefine(7, "Fire", kW, 0, 2, 1);
  qInCmdDefine(5, "Walk", kW, 0, 0, 0);
  EXPECT_EQ(qInCmdGetKey1(7), 0);
  EXPECT_EQ(qInCmdForKey1(kW), 5);
  EXPECT_EQ(qInCmdGetJoyButton(7), 2);  // other fields stay
  qInCmdDefine(9, nullptr, 0, kA, 0, 0);
  qInCmdDefine(4, nullptr, kA, 0, 0, 0);
  EXPECT_EQ(qInCmdGetKey2(9), kA);  // key 1 of one command, key 2 of another
  EXPECT_EQ(qInCmdForKey1(kA), 4);
  EXPECT_EQ(qInCmdForKey2(kA), 9);
  qInCmdSetHandler(4, record);
  qInCmdSetHandler(9, record);
  tap(kA);
  qInPoll(1);
  EXPECT_EQ(gFired, std::vector<int32_t>{4});  // the key-1 owner hears it

  qInCmdBindKey1(0, 4);  // code 0 clears the field
  EXPECT_EQ(qInCmdGetKey1(4), 0);
  EXPECT_EQ(qInCmdForKey1(kA), 0);
  qInCmdBindJoyButton(2, 0);  // command 0 unbinds the button
  EXPECT_EQ(qInCmdGetJoyButton(7), 0);
  EXPECT_EQ(qInCmdForJoyButton(2), 0);
  qInCmdBindKey1(kSpace, 7);
  qInCmdBindKey1(0x20, 7);  // rebinding frees the old code
  EXPECT_EQ(qInCmdForKey1(kSpace), 0);
  EXPECT_EQ(qInCmdGetKey(7), 0x20);
  EXPECT_EQ(qInCmdGetKey(9), kA);  // no key 1: the first bound key is key 2
}

// Refusal is silent for the bind calls: the old binding simply stays, here W on command 3. Lookups
// and queries with a bad number answer 0, the same value as for nothing bound, so callers cannot
// tell the two apart.
TEST_F(CmdMap, CodesAndCommandsOutsideTheTablesAreRefused) {
  qInCmdDefine(3, nullptr, kW, 0, 0, 0);
  qInCmdBindKey1(kQInKeyCodes, 3);  // Ctrl+Alt+Shift with a code past APPS
  qInCmdBindKey1(0x7FF, 3);
  EXPECT_EQ(qInCmdGetKey1(3), kW);
  qInCmdBindKey1(kA, kCommands);  // no such command
  qInCmdBindKey1(kA, -1);
  EXPECT_EQ(qInCmdForKey1(kA), 0);
  EXPECT_EQ(qInCmdGetKey1(kCommands), 0);
  EXPECT_EQ(qInCmdForKey1(-1), 0);
  EXPECT_EQ(qInCmdForJoyButton(16), 0);
  EXPECT_EQ(qInCmdIsActive(kCommands), 0);
  EXPECT_EQ(qInCmdInvoke(-3), 0);
}

// qInCmdSetHandler returns 0 while the command has no key, even if a button is bound. It registers
// the keys bound at that moment; a key added later does nothing until qInCmdRebuild registers it
// as well.
TEST_F(CmdMap, HandlersNeedAKeyAndANewBindingFiresAfterARebuild) {
  qInCmdDefine(12, nullptr, 0, 0, 4, 0);
  EXPECT_EQ(qInCmdSetHandler(12, record), 0);  // only a joystick button
  joyButton(4, true);
  qInPoll(1);
  EXPECT_TRUE(gFired.empty());
  qInCmdBindKey1(kW, 12);
  EXPECT_EQ(qInCmdSetHandler(12, record), 1);
  qInCmdBindKey2(kA, 12);
  tap(kA);
  qInPoll(1);
  EXPECT_TRUE(gFired.empty());  // not registered yet
  qInCmdRebuild();
  tap(kA);
  qInPoll(1);
  EXPECT_EQ(gFired, std::vector<int32_t>{12});
  // Invoking calls the handler directly, with no key involved, and reports 1. Command 13 has no
  // handler, so it reports 0 and the record grows by one entry only.
  EXPECT_EQ(qInCmdInvoke(12), 1);
  EXPECT_EQ(qInCmdInvoke(13), 0);
  EXPECT_EQ(gFired.size(), 2u);
}

// Both commands get a key as well, because qInCmdSetHandler refuses a command without one. The
// keys themselves are never pressed here, so whatever is recorded comes from the buttons.
TEST_F(CmdMap, MouseAndJoystickPressesFireTheirCommands) {
  qInCmdDefine(20, nullptr, kW, 0, 3, 0);
  qInCmdDefine(21, nullptr, kA, 0, 0, 2);
  qInCmdSetHandler(20, record);
  qInCmdSetHandler(21, record);
  joyButton(3, true);
  platTestInjectMouse(0, 0, 0, 2);  // right
  qInPoll(1);
  EXPECT_EQ(gFired, (std::vector<int32_t>{21, 20}));  // the mouse is polled first
  qInPoll(1);  // held: nothing more
  EXPECT_EQ(gFired.size(), 2u);
  joyButton(3, false);
  platTestInjectMouse(0, 0, 0, 0);
  qInPoll(1);
  joyButton(3, true);
  qInPoll(0);  // no dispatch
  EXPECT_EQ(gFired.size(), 2u);
}

// The result is the bitwise OR of the states of the bound key and buttons: 1 pressed, 2 held, 4
// released. A key let go after being held reads 6 and a button reads 4, so the release poll gives
// 6 in all, and the next one 0.
TEST_F(CmdMap, HeldCommandsCombineEveryBoundState) {
  qInCmdDefine(30, nullptr, kW, 0, 2, 0);
  key(kW, true);
  qInPoll(0);
  qInPoll(0);
  EXPECT_EQ(qInCmdIsActive(30), 2);
  joyButton(2, true);
  qInPoll(0);
  EXPECT_EQ(qInCmdIsActive(30), 3);  // key held, button just pressed
  key(kW, false);
  joyButton(2, false);
  qInPoll(0);
  EXPECT_EQ(qInCmdIsActive(30), 4 | 2 | 4);
  qInPoll(0);
  EXPECT_EQ(qInCmdIsActive(30), 0);
  qInCmdDefine(31, nullptr, 0, 0, 0, 1);
  platTestInjectMouse(0, 0, 0, 1);
  qInPoll(0);
  EXPECT_EQ(qInCmdIsActive(31), 1);
  // Disabling the map silences the query even though the mouse button is still down.
  qInGetCmdMap()->m_enabled = 0;
  EXPECT_EQ(qInCmdIsActive(31), 0);
}

// Pushing null copies the current map, names and handlers included, and makes the copy current.
// Edits through the qInCmd calls then reach the copy alone, which the unchanged Space binding of
// the base map shows.
TEST_F(CmdMap, APushedCopyIsEditedAloneAndThePopRestoresTheKeys) {
  qInCmdDefine(40, "Jump", kSpace, 0, 0, 0);
  qInCmdSetHandler(40, record);
  CQCmdMap* base = qInGetCmdMap();
  CQCmdMap* copy = qInCmdMapPush(nullptr);
  ASSERT_NE(copy, base);
  EXPECT_EQ(copy->m_owned, 1);
  EXPECT_EQ(qInCmdMapDepth(), 1);
  char name[80];
  EXPECT_STREQ(qInCmdGetName(40, name, sizeof name), "Jump");
  qInCmdBindKey1(kA, 40);
  qInCmdRebuild();
  EXPECT_EQ(base->GetKey1(40), kSpace);
  tap(kSpace);
  qInPoll(1);
  EXPECT_TRUE(gFired.empty());  // Space belongs to the copy no more
  copy->m_enabled = 0;  // as a console does: held controls go quiet, presses still fire
  tap(kA);
  qInPoll(1);
  EXPECT_EQ(gFired, std::vector<int32_t>{40});
  // The pop returns the map that is current again and registers its keys without a separate
  // rebuild, so Space fires at once.
  EXPECT_EQ(qInCmdMapPop(), base);
  EXPECT_EQ(qInCmdMapDepth(), 0);
  EXPECT_EQ(qInCmdGetKey1(40), kSpace);
  tap(kSpace);
  qInPoll(1);
  EXPECT_EQ(gFired, (std::vector<int32_t>{40, 40}));
}

// With nothing pushed, a pop returns the base map and leaves it current. The key press afterwards
// checks that the extra pops did not drop the registered handlers either.
TEST_F(CmdMap, AnUnmatchedPopKeepsTheCurrentMap) {
  qInCmdDefine(41, nullptr, kW, 0, 0, 0);
  qInCmdSetHandler(41, record);
  CQCmdMap* base = qInGetCmdMap();
  EXPECT_EQ(qInCmdMapPop(), base);
  EXPECT_EQ(qInCmdMapPop(), base);
  EXPECT_EQ(qInGetCmdMap(), base);
  key(kW, true);
  qInPoll(1);
  EXPECT_EQ(qInCmdIsActive(41), 1);
  EXPECT_EQ(gFired, std::vector<int32_t>{41});
}

// The first push puts the caller's own object on the stack, the second a copy of it, hence depth
// 2. The object is local to this test, so it has to be off the stack before the test returns and
// TearDown destroys the maps.
TEST_F(CmdMap, ACallersMapIsPushedAndPoppedButNotFreed) {
  CQCmdMap own;
  own.Init(4, "ScratchMap");
  own.Define(1, "Own", kW, 0, 0, 0);
  qInCmdMapPush(&own);
  qInCmdMapPush(nullptr);
  EXPECT_EQ(qInCmdMapDepth(), 2);
  EXPECT_EQ(qInCmdForKey1(kW), 1);
  qInCmdMapDestroyAll();  // pops both; frees only the copy and the base map
  EXPECT_EQ(qInGetCmdMap(), nullptr);
  EXPECT_EQ(own.GetKey1(1), kW);
  EXPECT_EQ(qInCmdIsActive(1), 0);  // no map: nothing active, nothing crashes
  EXPECT_EQ(qInCmdMapPop(), nullptr);
}

// Argument 0 clears every binding field but leaves the handler, so the command can still be
// invoked without a key. Argument 1 drops the handler too.
TEST_F(CmdMap, ClearingBindingsKeepsOrDropsHandlers) {
  qInCmdDefine(50, nullptr, kW, kA, 1, 1);
  qInCmdSetHandler(50, record);
  qInCmdClearBindings(0);
  EXPECT_EQ(qInCmdGetKey1(50), 0);
  EXPECT_EQ(qInCmdForMouseButton(1), 0);
  EXPECT_EQ(qInCmdInvoke(50), 1);
  qInCmdClearBindings(1);
  EXPECT_EQ(qInCmdInvoke(50), 0);
}

// ---- names -------------------------------------------------------------------

TEST_F(CmdMap, KeyDisplayNamesCarryTheirModifierPrefixes) {
  char buf[64];
  const std::pair<int32_t, const char*> cases[] = {
      {0x61E, "Ctrl-Shift-A"}, {0x13E, "Alt-F4"}, {0x700 | 0xDD, "Ctrl-Alt-Shift-APPS"},
      {0xC9, "PAGE UP"},       {0xD1, "PAGE DOWN"}, {0x9C, "NUMPADENTER"}, {0x01, "ESCAPE"},
  };
  // The low byte of a code is the scan code and the three bits above it are the modifiers: 0x61E
  // is 0x600 (Ctrl and Shift) plus 0x1E, the A key. The prefixes come out in the order Ctrl, Alt,
  // Shift.
  for (const auto& [code, text] : cases) EXPECT_STREQ(qInCmdGetKeyDisplayName(code, buf, sizeof buf), text);
  std::strcpy(buf, "kept");
  EXPECT_STREQ(qInCmdGetKeyDisplayName(0x56, buf, sizeof buf), "");  // no name: the buffer stays
  EXPECT_STREQ(buf, "kept");
  // Six bytes hold the five characters of the first prefix and the terminator; the rest of the
  // name is cut off, not written past the end.
  char small[6];
  EXPECT_STREQ(qInCmdGetKeyDisplayName(0x61E, small, sizeof small), "Ctrl-");
}

// The search is case-sensitive and knows only the display name. The key whose identifier is PRIOR
// is shown as PAGE UP, so only the latter finds it.
TEST_F(CmdMap, KeysAreFoundByTheirExactDisplayName) {
  EXPECT_EQ(qInFindKeyByName("F4"), 62);
  EXPECT_EQ(qInFindKeyByName("f4"), -1);
  EXPECT_EQ(qInFindKeyByName("PAGE UP"), 0xC9);
  EXPECT_EQ(qInFindKeyByName("PRIOR"), -1);
  EXPECT_EQ(qInFindKeyByName(nullptr), -1);
}

// There are names for ten joystick buttons and three mouse buttons. Numbers outside those ranges,
// 0 included, give an empty string.
TEST_F(CmdMap, ButtonNamesComeFromTheLibraryOrTheirFallbacks) {
  char buf[32];
  EXPECT_STREQ(qInCmdGetJoyButtonName(1, buf, sizeof buf), "Button 1");
  EXPECT_STREQ(qInCmdGetJoyButtonName(10, buf, sizeof buf), "Button 10");
  EXPECT_STREQ(qInCmdGetJoyButtonName(11, buf, sizeof buf), "");
  EXPECT_STREQ(qInCmdGetMouseButtonName(3, buf, sizeof buf), "Middle");
  EXPECT_STREQ(qInCmdGetMouseButtonName(0, buf, sizeof buf), "");
}

// Every key the key-name messages list: its message text is the key's
// fallback name, the key has that display name, and the keyboard's scan-code
// table reaches it (except keys of keyboards SDL does not describe).
TEST_F(CmdMap, EveryKeyNameMessageNamesAKeyTheKeyboardReports) {
  std::ifstream in(std::string(TROV_SOURCE_DIR) + "/trov3Msg/trov3msg_texts.inc");
  ASSERT_TRUE(in);
  std::stringstream all;
  all << in.rdbuf();
  // The regex iterators point into this string, so it must be a named object that lives as long as
  // the loop, not a temporary.
  const std::string text = all.str();
  std::map<std::string, std::string> messages;  // id -> text
  // Captures the part of the identifier after MSG_KEY_ and the last quoted text of the row. The
  // custom raw-string delimiter is needed because the pattern itself contains a closing
  // parenthesis followed by a quote, which would end a plain raw string.
  std::regex row(R"re(TROV_MSG\(\s*\d+,\s*MSG_KEY_(\w+),\s*"[^"]*",\s*"([^"]*)"\))re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator(); ++it)
    messages[(*it)[1]] = (*it)[2];
  // These three are modifier prefixes, not keys of the table, so they would never be matched by a
  // scan code below.
  messages.erase("CTRL");
  messages.erase("ALT");
  messages.erase("SHIFT");
  ASSERT_EQ(messages.size(), 120u);
  const std::set<std::string> noSdlKey = {"CIRCUMFLEX", "AT", "COLON", "UNDERLINE", "AX", "UNLABELED"};
  int named = 0;
  for (int32_t scan = 0; scan < 256; ++scan) {
    const char* id = qInKeyIdentifier(scan);
    if (!id) {
      EXPECT_EQ(qInKeyName(scan), nullptr) << scan;
      continue;
    }
    ++named;
    auto m = messages.find(id);
    ASSERT_NE(m, messages.end()) << "no message for " << id;
    const char* fallback = std::string(id) == "PRIOR" ? "PAGE UP" : std::string(id) == "NEXT" ? "PAGE DOWN" : id;
    EXPECT_EQ(m->second, fallback) << id;
    ASSERT_NE(qInKeyName(scan), nullptr) << id;
    EXPECT_STREQ(qInKeyName(scan), fallback) << id;
    EXPECT_EQ(qInFindKeyByName(fallback), scan) << id;
    int usb = platSdlScancodeFromScan(scan);
    if (noSdlKey.count(id)) {
      EXPECT_EQ(usb, 0) << id;
    } else {
      EXPECT_NE(usb, 0) << "the keyboard never reports " << id;
      EXPECT_EQ(platScanFromSdlScancode(usb), scan) << id;
    }
  }
  // Each name was found to lead back to its own scan code, so no two keys share a message. 120
  // named keys against 120 messages therefore leaves no message without a key.
  EXPECT_EQ(named, 120);
}

// The library is freed before the new map is made, so names can only come from the built-in
// fallbacks. They match the library's texts: 0x1C9 is the Alt bit 0x100 plus 0xC9.
TEST_F(CmdMap, WithoutTheLibraryTheFallbackNamesServe) {
  qInCmdMapDestroyAll();
  qLocFreeLibrary();
  qInCmdMapCreate(8, "SmallMap");
  char buf[32];
  EXPECT_STREQ(qInCmdGetKeyDisplayName(0x61E, buf, sizeof buf), "Ctrl-Shift-A");
  EXPECT_STREQ(qInCmdGetKeyDisplayName(0x1C9, buf, sizeof buf), "Alt-PAGE UP");
  EXPECT_STREQ(qInCmdGetJoyButtonName(2, buf, sizeof buf), "Button 2");
  EXPECT_STREQ(qInCmdGetMouseButtonName(1, buf, sizeof buf), "Left");
  EXPECT_EQ(qInFindKeyByName("PAGE DOWN"), 0xD1);
}

// ---- persistence -----------------------------------------------------------

TEST_F(CmdMap, BindingsSurviveASettingsRoundTrip) {
  // Command 1 has the second word of the block, command 175 the last, so both ends of the array go
  // through the store. 0x411 and 0x13E check that modifier bits survive as well.
  qInCmdDefine(1, nullptr, kW, 0x411, 1, 0);
  qInCmdDefine(2, nullptr, kSpace, 0, 0, 1);
  qInCmdDefine(175, nullptr, 0x13E, 0, 10, 3);
  ASSERT_EQ(qSysWriteSettings(), 1);
  const std::string stored = trovtest::readFile(platSettingsHiveFile(PlatHive::User));
  EXPECT_NE(stored.find("\"DefaultCmdMap\"=hex:"), std::string::npos);

  qInCmdMapDestroyAll();
  qSysFreeSettings();
  qSysSetRegistryPath("Duskfen Works", "Trov Test", "1.0");
  qInCmdMapCreate(kCommands, "DefaultCmdMap");
  EXPECT_EQ(qInCmdGetKey1(1), 0);  // a new map starts clear
  ASSERT_EQ(qSysReadSettings(), 1);
  // The read fills in the stored words; the lookups by code are relied on only after this rebuild.
  qInCmdRebuild();
  EXPECT_EQ(qInCmdGetKey1(1), kW);
  EXPECT_EQ(qInCmdGetKey2(1), 0x411);
  EXPECT_EQ(qInCmdForKey2(0x411), 1);
  EXPECT_EQ(qInCmdForMouseButton(1), 2);
  EXPECT_EQ(qInCmdForKey1(0x13E), 175);
  EXPECT_EQ(qInCmdForJoyButton(10), 175);
  EXPECT_EQ(qInCmdGetMouseButton(175), 3);
  QSetting* s = qSysFindSetting("DefaultCmdMap");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->size, 704);
  EXPECT_EQ(static_cast<uint32_t*>(s->value.block)[1], qInPackBinding(kW, 0x411, 1, 0));
}

TEST_F(CmdMap, StoredCodesOutsideTheTablesAreKeptButNeverIndexed) {
  // A damaged or hand-edited settings file: codes past the key table, the
  // top joystick slot, the spare high bits.
  std::vector<uint32_t> words(kCommands, 0);
  // Both key fields are past the key table, 0x7FF and 0x7DE, while joystick button 15 is still a
  // valid slot. The four spare bits are set to show that they do not disturb the fields below
  // them.
  words[1] = 0x7FF | (0x7DE << 11) | (15u << 22) | (3u << 26) | 0xF0000000u;
  words[2] = qInPackBinding(kW, 0, 0, 0);
  // Shares W with command 2, a state that the bind calls would prevent but a file can hold. Its
  // second key is the last code inside the table, so that boundary is checked too.
  words[3] = qInPackBinding(kW, kQInKeyCodes - 1, 0, 0);
  PlatKey* hive = nullptr;
  ASSERT_EQ(platSettingsOpen(PlatHive::User, kSettingsKey, true, &hive), PlatStatus::Ok);
  ASSERT_EQ(platSettingsWrite(hive, "DefaultCmdMap", PlatValueType::Binary, words.data(), 704), PlatStatus::Ok);
  ASSERT_EQ(platSettingsClose(hive), PlatStatus::Ok);
  ASSERT_EQ(qSysReadSettings(), 1);
  qInCmdRebuild();
  EXPECT_EQ(qInCmdGetKey1(1), 0x7FF);  // stored as it was
  EXPECT_EQ(qInCmdForKey1(0x7FF), 0);
  EXPECT_EQ(qInCmdForJoyButton(15), 1);
  EXPECT_EQ(qInCmdForKey1(kW), 3);  // the later holder wins the reverse entry
  EXPECT_EQ(qInCmdForKey2(kQInKeyCodes - 1), 3);
  EXPECT_EQ(qInCmdSetHandler(1, record), 1);  // its keys are past the table: no key handler
  EXPECT_EQ(qInCmdSetHandler(3, record), 1);
  key(kW, true);
  qInPoll(1);
  EXPECT_EQ(gFired, std::vector<int32_t>{3});
  EXPECT_EQ(qInCmdIsActive(1), 0);
  qInCmdBindKey1(0, 1);  // clearing a damaged field works
  EXPECT_EQ(qInCmdGetKey1(1), 0);
}

// The existing setting has 16 bytes where 176 commands need 704. The map then uses its own array
// instead of the setting's block, and the setting keeps its size.
TEST_F(CmdMap, ASettingOfAnotherSizeLeavesTheMapWorkingUnstored) {
  qInCmdMapDestroyAll();
  ASSERT_NE(qSysAddSetting("OtherCmdMap", kQSettingBlockFirst, 16, kQScopeUser), nullptr);
  CQCmdMap* map = qInCmdMapCreate(kCommands, "OtherCmdMap");
  ASSERT_NE(map, nullptr);
  qInCmdDefine(100, nullptr, kW, 0, 0, 0);
  EXPECT_EQ(qInCmdForKey1(kW), 100);
  EXPECT_EQ(map->m_bindings, map->m_ownedBindings);
  EXPECT_EQ(qSysFindSetting("OtherCmdMap")->size, 16);
}

}  // namespace
