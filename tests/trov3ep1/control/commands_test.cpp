// The command table (ids, groups, display messages, name order, default
// bindings) and the key-map files (exact text, round trips, damaged maps).
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "control_support.h"
#include "plat_files.h"
#include "qin.h"
#include "qloc.h"

namespace {

using ctltest::ControlTest;
using Commands = ControlTest;

// Exercises the command table and the text key maps that store bindings and axes. The fixture
// defines the default map and resets the axis table before each test, so a test starts from known
// defaults and changes only what it names. A Binding gathers the four codes of one command, and
// its equality lets a test compare one command or a whole map at once. The key-map tests write the
// live state out or feed text in, then read the result back through the input module and the
// global axis table.
struct Binding {
  int32_t key1, key2, joy, mouse;
  bool operator==(const Binding&) const = default;
};

Binding bindingOf(int32_t id) {
  return {qInCmdGetKey1(id), qInCmdGetKey2(id), qInCmdGetJoyButton(id), qInCmdGetMouseButton(id)};
}

// The vector index is the command id, so after[1] in the round-trip test is quick exit. Ids
// without a name are included too.
std::vector<Binding> allBindings() {
  std::vector<Binding> out;
  for (int32_t id = 0; id < kCommandCount; ++id) out.push_back(bindingOf(id));
  return out;
}

TEST_F(Commands, GroupsComeInTheirOrderWithTheirCommands) {
  struct GroupCase {
    const char* text;
    int32_t size, first, last;
  };
  // First and last are ids in the group's own order, not its smallest and largest: Weapon Controls
  // starts at 62 and ends at 59.
  const GroupCase groups[] = {{"Movement Controls", 32, 24, 118},   {"Weapon Controls", 21, 62, 59},
                              {"View Controls", 8, 105, 134},       {"Targeting Controls", 19, 72, 104},
                              {"Cockpit Controls", 13, 20, 63},     {"Communications", 14, 88, 127},
                              {"Mission Controls", 3, 68, 120}};
  ASSERT_EQ(CommandGroupCount(), 7);
  int32_t total = 0;
  for (int32_t g = 0; g < 7; ++g) {
    SCOPED_TRACE(g);
    EXPECT_STREQ(CommandGroupName(g), groups[g].text);
    EXPECT_EQ(CommandGroupSize(g), groups[g].size);
    EXPECT_EQ(CommandGroupCommand(g, 0), groups[g].first);
    EXPECT_EQ(CommandGroupCommand(g, groups[g].size - 1), groups[g].last);
    total += CommandGroupSize(g);
  }
  // 32 + 21 + 8 + 19 + 13 + 14 + 3 = 110, the same number as the named rows counted in the next
  // test.
  EXPECT_EQ(total, 110);
  // Indexes one past the end are answered rather than read: group 7 has a null name, and entry 32
  // of the 32-entry group 0 gives command 0.
  EXPECT_EQ(CommandGroupName(7), nullptr);
  EXPECT_EQ(CommandGroupCommand(0, 32), 0);
  // Defining again rebuilds rather than appends.
  CommandMapDefine();
  EXPECT_EQ(CommandGroupCount(), 7);
  EXPECT_EQ(CommandGroupSize(6), 3);
}

TEST_F(Commands, EveryCommandShowsTheMessageNamedAfterIt) {
  int32_t named = 0;
  for (int32_t id = 0; id < kCommandCount; ++id) {
    const CommandInfo& row = gCommandTable[id];
    // The id range has gaps. A row without a name has no message or name-index entry to check.
    if (!row.name) continue;
    ++named;
    SCOPED_TRACE(row.name);
    // The table stores a resolved id, so it must agree with a lookup by name: CMD_TRIGGER1 needs
    // the id of MSG_CMD_TRIGGER1.
    EXPECT_EQ(row.messageId, qLocGetIdByName((std::string("MSG_") + row.name).c_str()));
    EXPECT_GE(row.messageId, 2048);
    EXPECT_LE(row.messageId, 2222);
    EXPECT_EQ(CommandFindByName(row.name), id);
    char name[kQInCmdNameSize];
    EXPECT_STREQ(qInCmdGetName(id, name, sizeof name), qLocText(row.messageId));
    EXPECT_FALSE(row.isAxis);
  }
  EXPECT_EQ(named, 110);
  EXPECT_EQ(CommandNameCount(), 110);
  EXPECT_EQ(gCommandTable[1].name, nullptr);  // quick exit has no row
  // The name lookup returns 0 for no match, and it is case-sensitive: cmd_trigger1 does not find
  // CMD_TRIGGER1.
  EXPECT_EQ(CommandFindByName("CMD_QUICK_EXIT"), 0);
  EXPECT_EQ(CommandFindByName("cmd_trigger1"), 0);
  EXPECT_EQ(CommandFindByName(nullptr), 0);
  // Each pair is a command id and its axis row. Two commands share a row, as 24 and 25 share row
  // 0.
  const int32_t axisRows[][2] = {{24, 0}, {25, 0}, {8, 1}, {9, 1}, {4, 2}, {5, 2}, {2, 3}, {3, 3}};
  for (const auto& a : axisRows) EXPECT_EQ(gCommandTable[a[0]].axisRow, a[1]) << a[0];
}

TEST_F(Commands, NamesAreIndexedInByteOrder) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < CommandNameCount(); ++i) names.push_back(CommandNameAt(i));
  // Strictly less also rules out a name that is listed twice.
  for (size_t i = 1; i < names.size(); ++i) EXPECT_LT(std::strcmp(names[i - 1].c_str(), names[i].c_str()), 0);
  auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(at("CMD_ALPHASTRIKE"), at("CMD_AMS_TOGGLE"));
  // In byte order 'G' (0x47) comes before '_' (0x5F). A comparison that folds to lower case would
  // swap these two, because 'g' is 0x67.
  EXPECT_LT(at("CMD_WEPGRP_NEXT"), at("CMD_WEP_NEXT"));
  EXPECT_EQ(CommandNameAt(110), nullptr);
}

TEST_F(Commands, DefaultBindings) {
  struct Row {
    int32_t id;
    Binding b;
  };
  // The codes run key 1, key 2, joystick button, mouse button, so command 62 has key 0x39 plus
  // button 1 on both devices.
  std::vector<Row> rows = {
      {24, {0xC8, 0, 0, 0}},  {25, {0xD0, 0, 0, 0}},  {2, {0xCB, 0xD2, 0, 0}}, {3, {0xCD, 0xC9, 0, 0}},
      {8, {0x33, 0, 0, 0}},   {9, {0x34, 0, 0, 0}},   {4, {0xC, 0, 0, 0}},     {5, {0xD, 0, 0, 0}},
      {62, {0x39, 0, 1, 1}},  {23, {0x26, 0, 0, 2}},  {21, {0x52, 0, 2, 0}},   {72, {0x12, 0, 3, 0}},
      {42, {0x1B, 0, 4, 0}},  {40, {0x2B, 0, 5, 0}},  {57, {0x9C, 0, 6, 0}},   {12, {0x24, 0, 7, 0}},
      {7, {0x35, 0, 8, 0}},   {26, {0xE, 0, 10, 0}},  {36, {0xB, 0, 0, 0}},    {91, {0x457, 0, 0, 0}},
      {92, {0x257, 0, 0, 0}}, {83, {0x57, 0, 0, 0}},  {17, {0xD2, 0, 0, 0}},   {18, {0xC9, 0, 0, 0}},
      {109, {0x148, 0, 0, 0}}, {108, {0x150, 0, 0, 0}}, {6, {0x435, 0, 0, 0}},  {63, {0x129, 0, 0, 0}},
      {134, {0x219, 0, 0, 0}}, {121, {0x210, 0, 0, 0}}, {120, {0x29, 0, 0, 0}}, {118, {0x2F, 0, 0, 0}},
      {1, {0x13E, 0, 0, 0}}};
  // The patterns: presets on the digits, weapon groups on F1-F5 (Shift to move),
  // the orders on F6-F10, the three cycles of each target kind on one letter.
  for (int32_t i = 0; i < 9; ++i) rows.push_back({27 + i, {0x2 + i, 0, 0, 0}});
  // Commands 44 to 48 take 0x3B to 0x3F, and 49 to 53 take the same keys with 0x400 added.
  for (int32_t i = 0; i < 5; ++i) {
    rows.push_back({44 + i, {0x3B + i, 0, 0, 0}});
    rows.push_back({49 + i, {0x43B + i, 0, 0, 0}});
  }
  // The array follows the keys, not the ids: 88 is on 0x40, 89 on 0x41, 86 on 0x42, 85 on 0x43 and
  // 90 on 0x44.
  const int32_t orders[] = {88, 89, 86, 85, 90};
  for (int32_t i = 0; i < 5; ++i) rows.push_back({orders[i], {0x40 + i, 0, 0, 0}});
  // Each row holds a key code, then the commands on the plain key, with Shift and with Ctrl. Key
  // 0x12 gives 72, 78 and 75.
  const int32_t cycles[][4] = {{0x12, 72, 78, 75}, {0x11, 71, 77, 74}, {0x15, 73, 79, 76}};
  for (const auto& c : cycles) {
    if (c[1] != 72) rows.push_back({c[1], {c[0], 0, 0, 0}});  // 72 also has joystick button 3
    rows.push_back({c[2], {c[0] | kQInShift, 0, 0, 0}});
    rows.push_back({c[3], {c[0] | kQInCtrl, 0, 0, 0}});
  }
  for (const Row& r : rows) EXPECT_EQ(bindingOf(r.id), r.b) << r.id;
  // Every command has a key 1 and no key 1 is shared.
  std::vector<int32_t> owner(kQInKeyCodes, 0);
  for (int32_t id = 0; id < kCommandCount; ++id) {
    // Quick exit has a default key but no name, so it takes no part in the uniqueness check.
    if (!gCommandTable[id].name) continue;
    int32_t k = qInCmdGetKey1(id);
    // This must stop the test, because k indexes owner on the next line.
    ASSERT_GT(k, 0) << id;
    EXPECT_EQ(owner[k], 0) << id;
    owner[k] = id;
    EXPECT_EQ(qInCmdForKey1(k), id);
  }
}

// ---- key-map files ---------------------------------------------------------------

using KeyMaps = ControlTest;

TEST_F(KeyMaps, WrittenTextByteForByte) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string that the returned pointer
  // refers to.
  std::string saved = previous ? previous : "C";
  // A locale with a decimal comma must not reach the file.
  bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  // With everything cleared, command 62 is the only row that writes fields.
  qInCmdClearBindings(0);
  qInCmdDefine(62, "fire", 0x39, 0x21A, 1, 1);
  AxisApplyMouseLayout();
  gAxisTable.rows[kAxisPitch].slope = -1.25f;
  ASSERT_EQ(platMakeFolder("keys"), PlatStatus::Ok);
  CommandMapWriteFile("keys\\small.qrd");
  // Restored before the checks, so a failure here cannot leave the changed locale to later tests.
  std::setlocale(LC_NUMERIC, saved.c_str());
  std::string expected = "(\n\tKEYS (\n";
  for (int32_t i = 0; i < CommandNameCount(); ++i) {
    // Unbound commands are still written, as a bare (NAME) row in name-index order. Codes that are
    // 0 produce no field.
    expected += std::string("\t\t(") + CommandNameAt(i);
    if (std::strcmp(CommandNameAt(i), "CMD_TRIGGER1") == 0)
      expected += "\tkeya(0x39)\tkeyb(0x21a)\tmousebtn(0x1)\tjoybtn(0x1)";
    expected += ")\n";
  }
  // The mouse layout gives only Twist and Pitch a source, and the other two rows are left out of
  // the text.
  expected +=
      "\t)\n\tAXES (\n"
      "\t\t(Twist\tmouse(X)\tslope(1.000000)\tintercept(0.000000)\tdeadzone(0.000000))\n"
      "\t\t(Pitch\tmouse(Y)\tslope(-1.250000)\tintercept(0.000000)\tdeadzone(0.000000))\n"
      "\t)\n)\n";
  // If the German locale is not installed, the comparison still runs in the current locale. The
  // message tells which case failed.
  EXPECT_EQ(readGameFile("keys/small.qrd"), expected) << (comma ? "with a decimal-comma locale" : "");
  EXPECT_FALSE(platPathExists("keys\\small.qrd.new"));
}

TEST_F(KeyMaps, WriteThenReadGivesTheSameBindingsAndAxes) {
  // All four codes are non-zero, so each kind of field has to survive the round trip.
  qInCmdDefine(40, "fire mode", 0x2B, 0x45B, 9, 3);
  const std::vector<Binding> before = allBindings();
  ASSERT_EQ(platMakeFolder("keys"), PlatStatus::Ok);
  CommandMapWriteFile("keys\\joy.qrd");
  // Bindings and axes are both moved away from the saved state, so a match afterwards can only
  // come from the file.
  qInCmdClearBindings(0);
  AxisApplyMouseLayout();
  CommandMapReadFile("keys\\joy.qrd");
  std::vector<Binding> after = allBindings();
  // Quick exit has no name, so a key map cannot hold it: KEYS leaves it unbound.
  EXPECT_EQ(after[1], (Binding{0, 0, 0, 0}));
  // Quick exit was checked on its own above. Copying its old value lets one comparison cover the
  // other ids.
  after[1] = before[1];
  EXPECT_EQ(after, before);
  // The file holds the joystick layout, so the reader sets the match flag, yet a layout read from
  // a file is no longer automatic.
  EXPECT_TRUE(gAxisTable.matchJoystickDefaults);
  EXPECT_FALSE(gAxisTable.automatic);
  EXPECT_EQ(gAxisTable.rows[kAxisThrottle].source, 3);
  EXPECT_FLOAT_EQ(gAxisTable.rows[kAxisThrottle].slope, -0.5f);
  EXPECT_EQ(gAxisTable.rows[kAxisLR].source, 1);
  // Without a joystick at the next start the layout becomes automatic again.
  EXPECT_TRUE(AxisNoJoystickAtStart());
  EXPECT_TRUE(gAxisTable.automatic);

  // The mouse layout goes round too and does not match the joystick defaults.
  AxisApplyMouseLayout();
  CommandMapWriteFile("keys\\mouse.qrd");
  // Starting from the joystick layout shows that the read replaces the sources and drops the
  // throttle's.
  AxisApplyJoystickLayout();
  CommandMapReadFile("keys\\mouse.qrd");
  EXPECT_EQ(gAxisTable.rows[kAxisTwist].source, kAxisSourceMouseX);
  EXPECT_EQ(gAxisTable.rows[kAxisPitch].source, kAxisSourceMouseX + 1);
  EXPECT_EQ(gAxisTable.rows[kAxisThrottle].source, 0);
  EXPECT_FALSE(gAxisTable.matchJoystickDefaults);
  EXPECT_FALSE(AxisNoJoystickAtStart());
}

TEST_F(KeyMaps, AMissingFileChangesNothing) {
  const std::vector<Binding> before = allBindings();
  const QAxisTable axes = gAxisTable;
  CommandMapReadFile("keys\\absent.qrd");
  readText("(KEYS (");  // unbalanced: no tree
  EXPECT_EQ(allBindings(), before);
  // Comparing the bytes covers each field of the table, including ones added later.
  EXPECT_EQ(std::memcmp(&axes, &gAxisTable, sizeof axes), 0);
}

TEST_F(KeyMaps, ReaderCases) {
  struct Case {
    const char* what;
    const char* text;
    int32_t id;
    Binding expected;
  };
  // Bare hex such as 0x39 is a code, while a decimal one must be quoted. 0x7dd is the last key
  // code accepted and 0x7de the first refused. 0x100000024 has 0x24 in its low 32 bits, so cutting
  // it short would bind a real key, and the case expects 0 instead.
  const Case cases[] = {
      {"empty KEYS unbinds everything", "(KEYS ())", 62, {0, 0, 0, 0}},
      {"KEYS clears first", "(KEYS ((CMD_TRIGGER1 keya(0x39) joybtn(0x1))))", 62, {0x39, 0, 1, 0}},
      {"integer token reads 0", "(KEYS ((CMD_TRIGGER1 keya(12) keyb(0x2b))))", 62, {0, 0x2B, 0, 0}},
      {"quoted decimal string", "(KEYS ((CMD_TRIGGER1 keya(\"57\"))))", 62, {57, 0, 0, 0}},
      {"later elements win a code", "(KEYS ((CMD_TRIGGER1 keya(0x39)) (CMD_JJ_UP keya(0x39))))", 62, {0, 0, 0, 0}},
      {"a name twice: the last", "(KEYS ((CMD_JJ_UP keya(0x24)) (CMD_JJ_UP keya(0x25))))", 12, {0x25, 0, 0, 0}},
      {"other strings read 0", "(KEYS ((CMD_JJ_UP keya(space) keyb(0xZZ))))", 12, {0, 0, 0, 0}},
      {"unknown names are skipped", "(KEYS ((CMD_NOPE keya(0x24)) (12 keya(0x24)) (CMD_JJ_UP keyb(0x24))))", 12,
       {0, 0x24, 0, 0}},
      // Codes outside the engine's tables are refused rather than masked.
      {"key code past the table", "(KEYS ((CMD_JJ_UP keya(0x7de) keyb(0x7dd))))", 12, {0, 0x7DD, 0, 0}},
      {"huge key code", "(KEYS ((CMD_JJ_UP keya(0x100000024))))", 12, {0, 0, 0, 0}},
      {"joystick button past 10", "(KEYS ((CMD_JJ_UP keya(0x24) joybtn(0x11) mousebtn(0x4))))", 12,
       {0x24, 0, 0, 0}},
      {"buttons in range", "(KEYS ((CMD_JJ_UP joybtn(0xa) mousebtn(0x3))))", 12, {0, 0, 10, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case's KEYS list cleared the map, so the defaults are restored first. CMD_JJ_UP
    // then starts with key 0x24 and joystick button 7, which a case must see replaced.
    CommandMapDefine();
    readText(c.text);
    EXPECT_EQ(bindingOf(c.id), c.expected);
    char name[kQInCmdNameSize];
    // A key map carries no display names, so the read has to leave the command's message text in
    // place.
    EXPECT_STREQ(qInCmdGetName(c.id, name, sizeof name), qLocText(gCommandTable[c.id].messageId));
  }
  // Bound keys fire again after the read (handler tables rebuilt).
  CommandMapDefine();
  readText("(KEYS ((CMD_JJ_UP keya(0x24))))");
  EXPECT_EQ(qInCmdForKey1(0x24), 12);
  EXPECT_EQ(qInCmdForKey1(0x39), 0);
}

TEST_F(KeyMaps, AxesCases) {
  // A row named twice keeps the last element's values.
  readText("(AXES ((LR joystick(X) slope(2.0)) (LR joystick(Rz) slope(-3) intercept(0.25) deadzone(0.1))))");
  EXPECT_EQ(gAxisTable.rows[kAxisLR].source, 6);
  // Axis numbers accept a plain integer token such as -3, unlike key codes, where keya(12) reads
  // 0.
  EXPECT_FLOAT_EQ(gAxisTable.rows[kAxisLR].slope, -3.0f);
  EXPECT_FLOAT_EQ(gAxisTable.rows[kAxisLR].intercept, 0.25f);
  EXPECT_FLOAT_EQ(gAxisTable.rows[kAxisLR].deadZone, 0.1f);
  EXPECT_FALSE(gAxisTable.automatic);
  EXPECT_FALSE(gAxisTable.matchJoystickDefaults);

  // Twist alone: the other rows lose their source but keep their numbers.
  AxisTableReset();
  readText("(AXES ((Twist mouse(X))))");
  EXPECT_EQ(gAxisTable.rows[kAxisTwist].source, kAxisSourceMouseX);
  EXPECT_FLOAT_EQ(gAxisTable.rows[kAxisTwist].slope, 1.0f);
  for (int32_t r : {kAxisThrottle, kAxisPitch, kAxisLR}) EXPECT_EQ(gAxisTable.rows[r].source, 0) << r;
  EXPECT_FLOAT_EQ(gAxisTable.rows[kAxisThrottle].slope, -0.5f);

  // Names match exactly; unknown sources give none.
  readText("(AXES ((twist mouse(X)) (Pitch mouse(Rz)) (Throttle joystick(Slider1)) (LR)))");
  // Lower-case twist matches no row, the mouse has no Rz axis, and (LR) gives no source, so these
  // three rows end without one.
  EXPECT_EQ(gAxisTable.rows[kAxisTwist].source, 0);
  EXPECT_EQ(gAxisTable.rows[kAxisPitch].source, 0);
  EXPECT_EQ(gAxisTable.rows[kAxisThrottle].source, 8);
  EXPECT_EQ(gAxisTable.rows[kAxisLR].source, 0);

  // An empty AXES list matches nothing; without AXES the flag stays.
  gAxisTable.matchJoystickDefaults = true;
  readText("(KEYS ())");
  EXPECT_TRUE(gAxisTable.matchJoystickDefaults);
  readText("(AXES ())");
  EXPECT_FALSE(gAxisTable.matchJoystickDefaults);
}

}  // namespace
