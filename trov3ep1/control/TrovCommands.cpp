/*
 * Defines the game's commands with their default bindings, registers them with the input engine
 * and keeps the lists the controls screen asks for. It also holds the axis table and reads and
 * writes both as a key map with a KEYS and an AXES list. CommandMapDefine must run before a key
 * map is read, because the reader finds commands through the name index that only the defining
 * step fills. The axis table gets its defaults earlier, during static initialisation.
 */
#include "TrovCommands.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "plat_files.h"
#include "qin.h"
#include "qloc.h"
#include "qrdr.h"

// Indexed by command id. Message and name come from defineCommand, the axis row from initialTables
// and the axis flag from CommandMarkAxisCommands.
CommandInfo gCommandTable[kCommandCount];
QAxisTable gAxisTable;

namespace {

// A 0 in a key or button column means no binding.
struct CommandDefault {
  int32_t id;
  int32_t message;
  int32_t key1, key2, joyButton, mouseButton;
  const char* name;
};

struct GroupDefault {
  int32_t message;
  std::vector<CommandDefault> commands;
};

// The groups in the order the controls screen lists them, each command with
// its display message and default key 1, key 2, joystick and mouse button.
const GroupDefault kGroups[kCommandGroupCount] = {
    {1796, {  // MSG_MOVEMENT_CONTROLS
        {24, 2048, 0xC8, 0x0, 0, 0, "CMD_THROTTLE_UP"},
        {25, 2051, 0xD0, 0x0, 0, 0, "CMD_THROTTLE_DN"},
        {2, 2049, 0xCB, 0xD2, 0, 0, "CMD_TURN_LEFT"},
        {3, 2050, 0xCD, 0xC9, 0, 0, "CMD_TURN_RIGHT"},
        {8, 2055, 0x33, 0x0, 0, 0, "CMD_TWIST_LEFT"},
        {9, 2056, 0x34, 0x0, 0, 0, "CMD_TWIST_RIGHT"},
        {4, 2052, 0xC, 0x0, 0, 0, "CMD_PITCH_UP"},
        {5, 2053, 0xD, 0x0, 0, 0, "CMD_PITCH_DN"},
        {6, 2054, 0x435, 0x0, 0, 0, "CMD_CENTER_TORSO"},
        {7, 2215, 0x35, 0x0, 8, 0, "CMD_CENTER_LEGS"},
        {26, 2067, 0xE, 0x0, 10, 0, "CMD_THROTTLE_REV"},
        {27, 2057, 0x2, 0x0, 0, 0, "CMD_THROTTLE1"},
        {28, 2058, 0x3, 0x0, 0, 0, "CMD_THROTTLE2"},
        {29, 2059, 0x4, 0x0, 0, 0, "CMD_THROTTLE3"},
        {30, 2060, 0x5, 0x0, 0, 0, "CMD_THROTTLE4"},
        {31, 2061, 0x6, 0x0, 0, 0, "CMD_THROTTLE5"},
        {32, 2062, 0x7, 0x0, 0, 0, "CMD_THROTTLE6"},
        {33, 2063, 0x8, 0x0, 0, 0, "CMD_THROTTLE7"},
        {34, 2064, 0x9, 0x0, 0, 0, "CMD_THROTTLE8"},
        {35, 2065, 0xA, 0x0, 0, 0, "CMD_THROTTLE9"},
        {36, 2066, 0xB, 0x0, 0, 0, "CMD_THROTTLE0"},
        {12, 2146, 0x24, 0x0, 7, 0, "CMD_JJ_UP"},
        {13, 2147, 0xC7, 0x0, 0, 0, "CMD_JJ_FORWARD"},
        {14, 2148, 0xCF, 0x0, 0, 0, "CMD_JJ_BACKWARD"},
        {15, 2149, 0xD3, 0x0, 0, 0, "CMD_JJ_LEFT"},
        {16, 2150, 0xD1, 0x0, 0, 0, "CMD_JJ_RIGHT"},
        {17, 2216, 0xD2, 0x0, 0, 0, "CMD_JJ_ROTLEFT"},
        {18, 2217, 0xC9, 0x0, 0, 0, "CMD_JJ_ROTRIGHT"},
        {69, 2162, 0x22, 0x0, 0, 0, "CMD_GETUP"},
        {19, 2151, 0x2E, 0x0, 0, 0, "CMD_CROUCH"},
        {64, 2160, 0x1F, 0x0, 0, 0, "CMD_SHUTDOWN"},
        {118, 2175, 0x2F, 0x0, 0, 0, "CMD_MASC"},
    }},
    {1798, {  // MSG_WEAPON_CONTROLS
        {62, 2135, 0x39, 0x0, 1, 1, "CMD_TRIGGER1"},
        {42, 2075, 0x1B, 0x0, 4, 0, "CMD_WEPGRP_NEXT"},
        {43, 2076, 0x1A, 0x0, 0, 0, "CMD_WEPGRP_PREV"},
        {38, 2071, 0x21A, 0x0, 0, 0, "CMD_WEP_PREV"},
        {37, 2070, 0x21B, 0x0, 0, 0, "CMD_WEP_NEXT"},
        {39, 2166, 0x1C, 0x0, 0, 0, "CMD_NEXT_WEAPON"},
        {44, 2081, 0x3B, 0x0, 0, 0, "CMD_WEPGRP_1"},
        {45, 2082, 0x3C, 0x0, 0, 0, "CMD_WEPGRP_2"},
        {46, 2083, 0x3D, 0x0, 0, 0, "CMD_WEPGRP_3"},
        {47, 2084, 0x3E, 0x0, 0, 0, "CMD_WEPGRP_4"},
        {48, 2085, 0x3F, 0x0, 0, 0, "CMD_WEPGRP_5"},
        {49, 2086, 0x43B, 0x0, 0, 0, "CMD_MOVETOWG_1"},
        {50, 2087, 0x43C, 0x0, 0, 0, "CMD_MOVETOWG_2"},
        {51, 2088, 0x43D, 0x0, 0, 0, "CMD_MOVETOWG_3"},
        {52, 2089, 0x43E, 0x0, 0, 0, "CMD_MOVETOWG_4"},
        {53, 2090, 0x43F, 0x0, 0, 0, "CMD_MOVETOWG_5"},
        {40, 2074, 0x2B, 0x0, 5, 0, "CMD_FIREMODE"},
        {57, 2072, 0x9C, 0x0, 6, 0, "CMD_ALPHASTRIKE"},
        {66, 2161, 0x21, 0x0, 0, 0, "CMD_COOLANTFLUSH"},
        {65, 2171, 0x18, 0x0, 0, 0, "CMD_SHUT_OVER"},
        {59, 2198, 0x425, 0x0, 0, 0, "CMD_JETTISON_AMMO"},
    }},
    {1800, {  // MSG_VIEW_CONTROLS
        {105, 2176, 0x2D, 0x0, 0, 0, "CMD_CYCLE_CAM"},
        {106, 2152, 0x14B, 0x0, 0, 0, "CMD_LOOK_LEFT"},
        {107, 2153, 0x14D, 0x0, 0, 0, "CMD_LOOK_RIGHT"},
        {108, 2154, 0x150, 0x0, 0, 0, "CMD_LOOK_UP"},
        {109, 2155, 0x148, 0x0, 0, 0, "CMD_LOOK_DOWN"},
        {110, 2156, 0x14C, 0x0, 0, 0, "CMD_LOOK_FRONT"},
        {116, 2069, 0x42F, 0x0, 0, 0, "CMD_VMODE_TOGGLE"},
        {134, 2213, 0x219, 0x0, 0, 0, "CMD_SNAPSHOT"},
    }},
    {1808, {  // MSG_TARGETING_CONTROLS
        {72, 2138, 0x12, 0x0, 3, 0, "CMD_TARGET_NEXT_E"},
        {78, 2194, 0x412, 0x0, 0, 0, "CMD_TARGET_PREV_E"},
        {75, 2181, 0x212, 0x0, 0, 0, "CMD_TARGET_CLOSE_E"},
        {71, 2137, 0x11, 0x0, 0, 0, "CMD_TARGET_NEXT_F"},
        {77, 2193, 0x411, 0x0, 0, 0, "CMD_TARGET_PREV_F"},
        {74, 2182, 0x211, 0x0, 0, 0, "CMD_TARGET_CLOSE_F"},
        {73, 2221, 0x15, 0x0, 0, 0, "CMD_TARGET_NEXT_L"},
        {79, 2220, 0x415, 0x0, 0, 0, "CMD_TARGET_PREV_L"},
        {76, 2222, 0x215, 0x0, 0, 0, "CMD_TARGET_CLOSE_L"},
        {80, 2139, 0x10, 0x0, 0, 0, "CMD_TARGET_CURSOR"},
        {81, 2164, 0x14, 0x0, 0, 0, "CMD_TARGET_NONE"},
        {97, 2184, 0x48, 0x0, 0, 0, "CMD_TARGET_HEAD"},
        {101, 2188, 0x47, 0x0, 0, 0, "CMD_TARGET_LARM"},
        {102, 2189, 0x49, 0x0, 0, 0, "CMD_TARGET_RARM"},
        {98, 2185, 0x4C, 0x0, 0, 0, "CMD_TARGET_TORSO"},
        {99, 2186, 0x4B, 0x0, 0, 0, "CMD_TARGET_LTORSO"},
        {100, 2187, 0x4D, 0x0, 0, 0, "CMD_TARGET_RTORSO"},
        {103, 2190, 0x4F, 0x0, 0, 0, "CMD_TARGET_LLEG"},
        {104, 2191, 0x51, 0x0, 0, 0, "CMD_TARGET_RLEG"},
    }},
    {1797, {  // MSG_COCKPIT_CONTROLS
        {20, 2163, 0x2C, 0x0, 0, 0, "CMD_RETICULE_ZOOM"},
        {21, 2207, 0x52, 0x0, 2, 0, "CMD_ZOOM_LOCK"},
        {22, 2211, 0x252, 0x0, 0, 0, "CMD_TOGGLE_TMODE"},
        {23, 2212, 0x26, 0x0, 0, 2, "CMD_FREELOOK"},
        {124, 2192, 0x20, 0x0, 0, 0, "CMD_DAMAGE_TOGGLE"},
        {125, 2214, 0x220, 0x0, 0, 0, "CMD_EDAMAGE_TOGGLE"},
        {112, 2140, 0x13, 0x0, 0, 0, "CMD_RADAR_TOGGLE"},
        {113, 2141, 0x113, 0x0, 0, 0, "CMD_RADAR_RANGE"},
        {173, 2179, 0x413, 0x0, 0, 0, "CMD_RADAR_MAP_TOGGLE"},
        {115, 2133, 0x23, 0x0, 0, 0, "CMD_HUD_TOGGLE"},
        {58, 2178, 0x1E, 0x0, 0, 0, "CMD_AMS_TOGGLE"},
        {60, 2106, 0x223, 0x0, 0, 0, "CMD_HEADLIGHT_TOGGLE"},
        {63, 2158, 0x129, 0x0, 0, 0, "CMD_EJECT"},
    }},
    {1799, {  // MSG_COMMUNICATIONS
        {88, 2195, 0x40, 0x0, 0, 0, "CMD_DIRECT_ATTACKT"},
        {89, 2196, 0x41, 0x0, 0, 0, "CMD_DIRECT_DEFENDT"},
        {86, 2142, 0x42, 0x0, 0, 0, "CMD_DIRECT_FOLLOW"},
        {85, 2143, 0x43, 0x0, 0, 0, "CMD_DIRECT_PAUSE"},
        {90, 2197, 0x44, 0x0, 0, 0, "CMD_DIRECT_REFITT"},
        {83, 2144, 0x57, 0x0, 0, 0, "CMD_DIRECT_POCKET"},
        {91, 2199, 0x457, 0x0, 0, 0, "CMD_DIRECT_AWAITCMD"},
        {92, 2200, 0x257, 0x0, 0, 0, "CMD_DIRECT_AWAITCMDCANCEL"},
        {123, 2173, 0x32, 0x0, 0, 0, "CMD_MCB_COMMAND"},
        {54, 2169, 0x31, 0x0, 0, 0, "CMD_NAVPT_NEXT"},
        {55, 2170, 0x431, 0x0, 0, 0, "CMD_NAVPT_PREV"},
        {56, 2203, 0x231, 0x0, 0, 0, "CMD_NAVPT_NEAR"},
        {126, 2201, 0x4A, 0x0, 0, 0, "CMD_CHAT_TEAM"},
        {127, 2202, 0x37, 0x0, 0, 0, "CMD_CHAT_ALL"},
    }},
    {1801, {  // MSG_MISSION_CONTROLS
        {68, 2168, 0x58, 0x0, 0, 0, "CMD_OBJECTIVES"},
        {121, 2172, 0x210, 0x0, 0, 0, "CMD_MISSION_COMPLETE"},
        {120, 2210, 0x29, 0x0, 0, 0, "CMD_MESSAGE_TOGGLE"},
    }},
};

// This command is registered outside the groups and the name index, so the controls lists do not
// show it and a key map can neither name nor store it.
constexpr int32_t kQuickExitCommand = 1;
constexpr int32_t kQuickExitMessage = 2209;  // MSG_CMD_QUICK_EXIT
constexpr int32_t kQuickExitKey = 0x13E;  // Alt+F4

// The text is fetched when the group is made, so a change of language needs a new
// CommandMapDefine.
struct Group {
  std::string text;
  int32_t message;
  std::vector<int32_t> commands;
};

std::vector<Group> gGroups;
// The group that defineCommand appends to; -1 before the first one and after a clear.
int32_t gCurrentGroup = -1;
// Byte order of the names (std::string compares as unsigned bytes).
std::map<std::string, int32_t> gNameIndex;

// Falls back to the given text when the message has none, so a command without a translation shows
// its internal name.
const char* messageText(int32_t message, const char* fallback) {
  const char* text = qLocText(message);
  return text ? text : fallback;
}

int32_t newGroup(int32_t message) {
  gGroups.push_back({messageText(message, ""), message, {}});
  gCurrentGroup = static_cast<int32_t>(gGroups.size()) - 1;
  return gCurrentGroup;
}

// Enters one command in four places: the input engine, the current group, the command table and
// the name index. The id is used as an index without a check, so every id in kGroups must be below
// kCommandCount.
void defineCommand(const CommandDefault& c) {
  qInCmdDefine(c.id, messageText(c.message, c.name), c.key1, c.key2, c.joyButton, c.mouseButton);
  if (gCurrentGroup >= 0) gGroups[gCurrentGroup].commands.push_back(c.id);
  gCommandTable[c.id].messageId = c.message;
  gCommandTable[c.id].name = c.name;
  gNameIndex[c.name] = c.id;
}

// Rows follow the order of kRowNames, each as source, slope, intercept and dead zone. The sources
// 3, 6, 2 and 1 are the joystick's Z, Rz, Y and X in kSourceNames.
constexpr QAxisRow kJoystickLayout[kAxisRows] = {
    {3, -0.5f, 0.5f, 0.05f}, {6, -1.0f, 0.0f, 0.0f}, {2, 1.0f, 0.0f, 0.0f}, {1, -1.0f, 0.0f, 0.0f}};

const char* const kRowNames[kAxisRows] = {"Throttle", "Twist", "Pitch", "LR"};
// Index 0 is no source, 1 to 8 are joystick axes and 9 onward mouse axes. X, Y and Z occur twice,
// so a name alone does not identify a source; the device must be known as well.
const char* const kSourceNames[kAxisSourceLast + 1] = {nullptr, "X",       "Y",       "Z", "Rx", "Ry",
                                                       "Rz",    "Slider0", "Slider1", "X", "Y",  "Z"};

// The commands that drive an axis, with their axis row.
constexpr int32_t kAxisCommands[][2] = {{24, kAxisThrottle}, {25, kAxisThrottle}, {8, kAxisTwist},
                                        {9, kAxisTwist},     {4, kAxisPitch},     {5, kAxisPitch},
                                        {2, kAxisLR},        {3, kAxisLR}};

// The result carries no information; it exists so that the call can initialise a constant. Both
// tables it fills are defined above it in the same file and are therefore initialised first.
bool initialTables() {
  for (const auto& a : kAxisCommands) gCommandTable[a[0]].axisRow = a[1];
  AxisTableReset();
  return true;
}

const bool gTablesReady = initialTables();

// A key-map binding value: a text "0x.." read as hexadecimal or one starting
// with a digit read as decimal; anything else (an integer token too) is 0, and
// so is a value outside 0..limit, so no code outside the engine's tables is
// ever bound.
int32_t bindingValue(QRdrNode* element, const char* key, int32_t limit) {
  const char* text = qRdrGetString(element, key);
  if (!text) return 0;
  int base = 10;
  // The text "0x1B" gives 27 and "12" gives 12. Only a small x marks hexadecimal; "0X1B" is read
  // as the decimal 0.
  if (text[0] == '0' && text[1] == 'x') {
    base = 16;
    text += 2;
  } else if (text[0] < '0' || text[0] > '9') {
    return 0;
  }
  uint64_t value = 0;
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value, base);
  // Conversion stops at the first character that is no digit, so "12abc" still gives 12. A bare
  // "0x" and a number too large for 64 bits both fail here and give 0.
  if (ec != std::errc() || ptr == text || value > static_cast<uint64_t>(limit)) return 0;
  return static_cast<int32_t>(value);
}

// Items of a list start at index 1 and the size counts slot 0, so a size below 2 means an empty
// list. The string belongs to the tree and is valid only until the tree is freed.
const char* firstString(QRdrNode* element) {
  if (!element || element->type != kQRdrList || qRdrListSize(element) < 2) return nullptr;
  QRdrNode* first = &element->value.list[1];
  return first->type == kQRdrString ? first->value.s : nullptr;
}

// Clears before reading, since a clear afterwards would drop what was just bound, and rebuilds
// once after the last entry. An entry with an unknown name is skipped and the rest still apply.
void readKeys(QRdrNode* keys) {
  qInCmdClearBindings(0);
  for (int32_t i = 1; i < qRdrListSize(keys); ++i) {
    QRdrNode* element = &keys->value.list[i];
    const char* name = firstString(element);
    int32_t command = name ? CommandFindByName(name) : 0;
    if (!command) continue;
    // Key codes count from 0, so the highest is one below their number. Buttons count from 1, with
    // 0 for none, so their limit is the number itself.
    int32_t key1 = bindingValue(element, "keya", kQInKeyCodes - 1);
    int32_t key2 = bindingValue(element, "keyb", kQInKeyCodes - 1);
    int32_t mouse = bindingValue(element, "mousebtn", kQInMouseButtons);
    int32_t joy = bindingValue(element, "joybtn", kQInJoyButtons);
    // Defining a command again also sets its display name, so the present one is fetched and
    // passed back unchanged.
    char display[kQInCmdNameSize] = "";
    qInCmdGetName(command, display, sizeof display);
    qInCmdDefine(command, display, key1, key2, joy, mouse);
  }
  qInCmdRebuild();
}

// Finds the source by device and axis name: joystick X gives 1, mouse X gives 9. A joystick field
// decides alone; if its name is unknown the result is 0 and a mouse field is not tried.
int32_t sourceFor(QRdrNode* element) {
  if (const char* joystick = qRdrGetString(element, "joystick")) {
    for (int32_t s = 1; s <= 8; ++s)
      if (std::strcmp(joystick, kSourceNames[s]) == 0) return s;
    return 0;
  }
  if (const char* mouse = qRdrGetString(element, "mouse")) {
    for (int32_t s = 9; s <= kAxisSourceLast; ++s)
      if (std::strcmp(mouse, kSourceNames[s]) == 0) return s;
  }
  return 0;
}

void readAxes(QRdrNode* axes) {
  // Only the sources are cleared, so an axis the list leaves out is driven by nothing, while its
  // slope and other numbers stay.
  for (QAxisRow& row : gAxisTable.rows) row.source = 0;
  gAxisTable.automatic = false;
  bool seen[kAxisRows] = {};
  for (int32_t i = 1; i < qRdrListSize(axes); ++i) {
    QRdrNode* element = &axes->value.list[i];
    const char* name = firstString(element);
    if (!name) continue;
    int32_t row = -1;
    // The names are compared exactly, including case. An unknown name leaves row at -1 and the
    // entry is skipped.
    for (int32_t r = 0; r < kAxisRows; ++r)
      if (std::strcmp(name, kRowNames[r]) == 0) row = r;
    if (row < 0) continue;
    // Starts from slope 1 with no offset and no dead zone, then reads the fields over these
    // values. If a row is listed twice, the later one replaces the earlier.
    QAxisRow value{sourceFor(element), 1.0f, 0.0f, 0.0f};
    qRdrGetFloat(element, "slope", &value.slope);
    qRdrGetFloat(element, "intercept", &value.intercept);
    qRdrGetFloat(element, "deadzone", &value.deadZone);
    gAxisTable.rows[row] = value;
    seen[row] = true;
  }
  // True only when all rows were listed and equal the joystick layout, with the dead zone compared
  // for the throttle alone. Exact comparison works because the layout's numbers survive being
  // written with six decimals and read again. AxisNoJoystickAtStart depends on this flag.
  bool match = true;
  for (int32_t r = 0; r < kAxisRows; ++r) {
    const QAxisRow& a = gAxisTable.rows[r];
    const QAxisRow& j = kJoystickLayout[r];
    match = match && seen[r] && a.source == j.source && a.slope == j.slope && a.intercept == j.intercept &&
            (r != kAxisThrottle || a.deadZone == j.deadZone);
  }
  gAxisTable.matchJoystickDefaults = match;
}

// Takes over the tree and frees it, so nothing read from it may be kept as a pointer. A missing
// KEYS or AXES list leaves that part as it was, and the result is still true.
bool readTree(QRdrNode* tree) {
  if (!tree) return false;
  QRdrNode* keys = qRdrFindKey(tree, "KEYS");
  if (keys && keys->type == kQRdrList) readKeys(keys);
  QRdrNode* axes = qRdrFindKey(tree, "AXES");
  if (axes && axes->type == kQRdrList) readAxes(axes);
  qRdrFree(tree);
  return true;
}

// "%f" with a decimal point whatever the locale.
void appendFloat(std::string* out, float value) {
  // The longest float needs 47 characters here: a sign, 39 digits, the point and six decimals.
  char buffer[64];
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                 std::chars_format::fixed, 6);
  if (ec == std::errc()) out->append(buffer, ptr);
}

// Zero is left out because the reader takes a missing field as 0. The value 27 for keya becomes
// keya(0x1b), with the small x that bindingValue expects.
void appendHexField(std::string* out, const char* field, int32_t value) {
  if (!value) return;
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "\t%s(0x%x)", field, static_cast<unsigned>(value));
  *out += buffer;
}

}  // namespace

// ---- axis table ----------------------------------------------------------------

const char* AxisSourceName(int32_t source) {
  return source > 0 && source <= kAxisSourceLast ? kSourceNames[source] : nullptr;
}

const char* AxisRowName(int32_t row) { return row >= 0 && row < kAxisRows ? kRowNames[row] : nullptr; }

void AxisApplyJoystickLayout() {
  for (int32_t r = 0; r < kAxisRows; ++r) gAxisTable.rows[r] = kJoystickLayout[r];
}

// Twist follows mouse X and pitch the source after it, mouse Y. Throttle and LR only lose their
// source and keep their other numbers.
void AxisApplyMouseLayout() {
  gAxisTable.rows[kAxisThrottle].source = kAxisSourceNone;
  gAxisTable.rows[kAxisTwist] = {kAxisSourceMouseX, 1.0f, 0.0f, 0.0f};
  gAxisTable.rows[kAxisPitch] = {kAxisSourceMouseX + 1, 1.0f, 0.0f, 0.0f};
  gAxisTable.rows[kAxisLR].source = kAxisSourceNone;
}

// Leaves the table automatic; reading an AXES list is what turns that off.
void AxisTableReset() {
  AxisApplyJoystickLayout();
  gAxisTable.automatic = true;
  gAxisTable.matchJoystickDefaults = false;
}

// Goes back to automatic only when the loaded axes are just the joystick defaults, so axes the
// player has changed are kept. The rows themselves are not altered here. Returns whether it
// switched.
bool AxisNoJoystickAtStart() {
  if (!gAxisTable.matchJoystickDefaults) return false;
  gAxisTable.automatic = true;
  return true;
}

// ---- commands --------------------------------------------------------------------

int CommandMapDefine() {
  (void)gTablesReady;
  // Without this a second call would list every group twice.
  CommandMapClear();
  for (const GroupDefault& group : kGroups) {
    newGroup(group.message);
    for (const CommandDefault& c : group.commands) defineCommand(c);
  }
  qInCmdDefine(kQuickExitCommand, messageText(kQuickExitMessage, ""), kQuickExitKey, 0, 0, 0);
  return 1;
}

// Empties the groups only. The name index and the command table stay, and the next
// CommandMapDefine writes over the same entries.
void CommandMapClear() {
  gGroups.clear();
  gCurrentGroup = -1;
}

int32_t CommandGroupCount() { return static_cast<int32_t>(gGroups.size()); }

// The text belongs to the group, so the pointer is good only until the groups are cleared or
// defined again.
const char* CommandGroupName(int32_t index) {
  return index >= 0 && index < CommandGroupCount() ? gGroups[index].text.c_str() : nullptr;
}

int32_t CommandGroupSize(int32_t index) {
  return index >= 0 && index < CommandGroupCount() ? static_cast<int32_t>(gGroups[index].commands.size()) : 0;
}

// A bad group index has size 0, so this one test rejects both a wrong group and a wrong position.
// 0 means no command.
int32_t CommandGroupCommand(int32_t index, int32_t position) {
  if (position < 0 || position >= CommandGroupSize(index)) return 0;
  return gGroups[index].commands[position];
}

// Matches the whole name, including case. 0 stands for not found, so it can't serve as the id of a
// named command.
int32_t CommandFindByName(const char* name) {
  if (!name) return 0;
  auto it = gNameIndex.find(name);
  return it == gNameIndex.end() ? 0 : it->second;
}

int32_t CommandNameCount() { return static_cast<int32_t>(gNameIndex.size()); }

// Positions follow the sorted order of the names, not the order of definition or the ids. Each
// call walks from the beginning of the index.
const char* CommandNameAt(int32_t position) {
  if (position < 0 || position >= CommandNameCount()) return nullptr;
  auto it = gNameIndex.begin();
  std::advance(it, position);
  return it->first.c_str();
}

// Builds the whole text in memory before any file is opened. Bindings are taken from the input
// engine, so they are the ones in force now and not the defaults.
void CommandMapWriteFile(const char* path) {
  if (!path) return;
  std::string text = "(\n\tKEYS (\n";
  // Every named command gets a line, even one with no binding. With its default key,
  // CMD_THROTTLE_UP is written with the single field keya(0xc8).
  for (const auto& [name, id] : gNameIndex) {
    text += "\t\t(" + name;
    appendHexField(&text, "keya", qInCmdGetKey1(id));
    appendHexField(&text, "keyb", qInCmdGetKey2(id));
    appendHexField(&text, "mousebtn", qInCmdGetMouseButton(id));
    appendHexField(&text, "joybtn", qInCmdGetJoyButton(id));
    text += ")\n";
  }
  text += "\t)\n\tAXES (\n";
  for (int32_t r = 0; r < kAxisRows; ++r) {
    const QAxisRow& row = gAxisTable.rows[r];
    // A row without a source is left out; readAxes turns a missing row back into source 0, though
    // its slope, intercept and dead zone are not stored.
    if (!AxisSourceName(row.source)) continue;
    text += std::string("\t\t(") + kRowNames[r] + "\t" + (row.source <= 8 ? "joystick" : "mouse") + "(" +
            kSourceNames[row.source] + ")\tslope(";
    appendFloat(&text, row.slope);
    text += ")\tintercept(";
    appendFloat(&text, row.intercept);
    text += ")\tdeadzone(";
    appendFloat(&text, row.deadZone);
    text += "))\n";
  }
  text += "\t)\n)\n";
  // Written beside and moved into place, so a failed write leaves the old map.
  const std::string temporary = std::string(path) + ".new";
  FILE* f = platFOpen(temporary.c_str(), "wb");
  if (!f) return;
  bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The close comes first in the expression so that it happens even after a short write. It can
  // fail itself when buffered data does not reach the disk.
  written = std::fclose(f) == 0 && written;
  // The replacement is tried only after a complete write. If either step fails, the temporary file
  // is removed.
  if (!written || platReplaceFile(temporary.c_str(), path) != PlatStatus::Ok) platDeleteFile(temporary.c_str());
}

bool CommandMapReadFile(const char* path) {
  if (!path) return false;
  return readTree(qRdrReadFile(path, "."));
}

// Takes the same path as a file, so a key map held in memory follows the same rules.
bool CommandMapReadText(const char* name, const void* text, size_t size) {
  return readTree(qRdrParseMemory(name, text, size));
}

// Separate from initialTables, which sets only the axis rows: until this is called, these commands
// are not flagged as axis commands.
void CommandMarkAxisCommands() {
  for (const auto& a : kAxisCommands) gCommandTable[a[0]].isAxis = true;
}
