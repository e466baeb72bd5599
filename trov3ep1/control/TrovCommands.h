// The game's command table: every player command with its id, name, display
// message, group and default bindings, defined into the engine's command map;
// the axis table that maps joystick and mouse axes to the driving inputs; and
// the key-map files ("keys\<name>.qrd") that save and restore both.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kCommandCount = 176;
constexpr int32_t kCommandGroupCount = 7;

// One row of the command table, indexed by command id.
struct CommandInfo {
  int32_t messageId = 0;
  const char* name = nullptr;  // null for ids no command uses
  bool isAxis = false;  // set by the controls screen when the command drives an axis
  int32_t axisRow = 0;  // kAxisThrottle..kAxisLR, for the eight axis commands
};

extern CommandInfo gCommandTable[kCommandCount];

// ---- axis table ----------------------------------------------------------------

constexpr int32_t kAxisThrottle = 0;
constexpr int32_t kAxisTwist = 1;
constexpr int32_t kAxisPitch = 2;
constexpr int32_t kAxisLR = 3;
constexpr int32_t kAxisRows = 4;

// Sources: 0 none, 1-8 joystick X, Y, Z, Rx, Ry, Rz, Slider0, Slider1, 9-11
// mouse X, Y, Z.
constexpr int32_t kAxisSourceNone = 0;
constexpr int32_t kAxisSourceMouseX = 9;
constexpr int32_t kAxisSourceLast = 11;

struct QAxisRow {
  int32_t source;
  float slope;
  float intercept;
  float deadZone;
};

struct QAxisTable {
  QAxisRow rows[kAxisRows];
  bool automatic;  // still a layout the program chose, so a control-mode change may replace it
  bool matchJoystickDefaults;  // the last key map read held exactly the joystick layout
};

extern QAxisTable gAxisTable;

// "X", "Y", "Z", "Rx", "Ry", "Rz", "Slider0", "Slider1" for 1-8 and "X", "Y",
// "Z" for 9-11; null otherwise.
const char* AxisSourceName(int32_t source);
const char* AxisRowName(int32_t row);  // "Throttle", "Twist", "Pitch", "LR"
void AxisApplyJoystickLayout();
void AxisApplyMouseLayout();
// The table as at program start: joystick layout, automatic, not matching.
void AxisTableReset();
// Engine start without a joystick: a table that came from a key map holding
// the joystick layout becomes automatic again. True when the caller should
// switch the "UseJoystick" option off (which puts the mouse layout in place).
bool AxisNoJoystickAtStart();

// ---- commands --------------------------------------------------------------------

// Empties the groups, defines the 110 commands group by group with their
// default bindings, and command 1 (quick exit) on Alt+F4. Returns 1.
int CommandMapDefine();
void CommandMapClear();
int32_t CommandGroupCount();
const char* CommandGroupName(int32_t index);  // null outside the groups
int32_t CommandGroupSize(int32_t index);
int32_t CommandGroupCommand(int32_t index, int32_t position);  // 0 outside
// The id of a defined command name (exact, case-sensitive); 0 for none.
int32_t CommandFindByName(const char* name);
// Defined names in byte order (the order key maps list them); null past the end.
const char* CommandNameAt(int32_t position);
int32_t CommandNameCount();

// The key-map file. Writing replaces the file only once it is complete;
// reading changes nothing when the file cannot be read (and answers false).
void CommandMapWriteFile(const char* path);
bool CommandMapReadFile(const char* path);
// The reader's work on text already in memory (also the fuzz target's entry).
bool CommandMapReadText(const char* name, const void* text, size_t size);
// Sets the axis flag of the eight commands that drive an axis (the controls
// screen does, when it is made).
void CommandMarkAxisCommands();
