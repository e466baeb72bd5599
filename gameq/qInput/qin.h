// Keyboard, mouse and joystick input, and the command map that turns them
// into the game's commands.
//
// Key codes are the keyboard's scan codes (0-255) plus 0x100 for Alt, 0x200
// for Ctrl and 0x400 for Shift; the modifier keys themselves always count
// under their plain scan codes. Key, mouse-button and joystick-button states:
// 0 up, 1 pressed in this poll, 2 held, bit 4 released in this poll (5
// pressed and released within one poll, 6 held then released); 3 a second
// press within one poll.
//
// Main thread only. Handlers and the text callback run inside qInPoll.
#pragma once

#include <cstdint>

#include "plat_input.h"

struct PlatWindow;

// ---- key codes and tables --------------------------------------------------

constexpr int32_t kQInAlt = 0x100;
constexpr int32_t kQInCtrl = 0x200;
constexpr int32_t kQInShift = 0x400;
// Key codes 0-2013 (2013 = APPS with all three modifiers) have a state.
constexpr int32_t kQInKeyCodes = 2014;
// Scan codes 0-221 may have a display name.
constexpr int32_t kQInKeyNames = 222;
constexpr int32_t kQInJoyButtons = 10;
constexpr int32_t kQInMouseButtons = 3;

// The device results callers see (the old input library's codes).
constexpr int32_t kQInErrInputLost = static_cast<int32_t>(0x8007001Eu);
constexpr int32_t kQInErrNotAcquired = static_cast<int32_t>(0x8007000Cu);
constexpr int32_t kQInErrGeneric = static_cast<int32_t>(0x80004005u);
constexpr int32_t kQInErrInvalidParam = static_cast<int32_t>(0x80070057u);
constexpr int32_t kQInErrOutOfMemory = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t kQInErrUnsupported = static_cast<int32_t>(0x80004001u);

// The longest a wait for a key or button (wait nonzero) lasts before it gives
// up and reports none; window messages are handled meanwhile.
constexpr uint32_t kQInWaitLimitMs = 10000;

using QInKeyHandler = void (*)(int32_t keyCode);
using QInTextCallback = void (*)(int32_t character, int32_t keyCode, void* context);

// ---- module ------------------------------------------------------------------

// 0 when opened, 1 when already open, -1 when the input system cannot start.
int qInInit(PlatWindow* window, void* instance);
// 0, or 1 when not open.
int qInShutdown();
// Polls the mouse, the joystick and the keyboard (each while present, not
// suspended and enabled). With dispatch, their presses fire command handlers.
void qInPoll(int dispatch);
void qInFlush();
// Returns 1 when the keyboard was not suspended before.
int qInSuspend();
void qInResume();
// Maps a failed device result to its name and reports it from the caller's
// place: 1 for a success code, 0 otherwise.
int qInReportError(int32_t code, const char* source, int line);
const char* qInErrorName(int32_t code);

// ---- keyboard ----------------------------------------------------------------

int qInKbdEnable();
int qInKbdInit();
int qInKbdShutdown();
void qInKbdFlush();
void qInKbdAgeStates();
void qInKbdPoll(int dispatch);

int32_t qInGetKeyState(int32_t keyCode);  // 0 outside 0-2013
// The last key that went down in the latest poll (0 for none or a modifier).
// With wait, polls until a key goes down, handling window messages, and gives
// 0 after kQInWaitLimitMs, on a quit request, or without a keyboard.
int32_t qInGetLastKey(int wait);
// The text callback gets each key that goes down and gives a character
// (qInScanToAscii), with that character and the key code; while it is set,
// no key handler but Alt+F4's runs.
void qInSetTextCallback(QInTextCallback callback, void* context);
// For a command line that recalls its last line: while on, Up (scan code
// 200, with any modifiers in the key code) reaches the text callback too,
// with character 0. Off unless asked for, and turned off again whenever the
// text callback is set, so no other text entry sees it.
void qInSetTextRecallKey(int on);
// -1 when the key already has a handler or the code is outside 0-2013.
int qInSetKeyHandler(int32_t keyCode, QInKeyHandler handler, const char* name);
void qInClearKeyHandlers();
int qInScanToAscii(int32_t keyCode);
// The first scan code whose display name is exactly text; -1 for none.
int32_t qInFindKeyByName(const char* text);
// The display name of a scan code 0-221 (null when it has none or the names
// are not loaded: they live with the command map).
const char* qInKeyName(int32_t scan);
// The key's name without its prefix ("ESCAPE" for 1); null for codes without one.
const char* qInKeyIdentifier(int32_t scan);

// ---- mouse -------------------------------------------------------------------

struct QInMouseState {
  int32_t x, y;  // client pixels
  int32_t z;  // accumulated wheel position
  float nx, ny;  // -1..1 across the area
  float nz;  // (z - 500) x 0.002
  int32_t dx, dy;  // the latest poll's motion after the speed factors
  int32_t dz;
  float ndx, ndy, ndz;
  int32_t left, right, middle;  // button states
};

extern QInMouseState qInMouseState;

// The cooperative level of the next mouse creation (exclusive foreground, 5,
// by default); returns the previous level.
uint32_t qInSetMouseCoopLevel(uint32_t level);
int qInMouseInit();
int qInMouseShutdown();
void qInMouseSetArea(int32_t width, int32_t height);
void qInMouseCenter();
void qInMouseSetNormPos(float nx, float ny);
void qInMouseSetScreenPos(int32_t sx, int32_t sy);
void qInMouseSetSpeed(float horizontal, float vertical);
QInMouseState* qInGetMouseState();
// The latest poll's result (0 or a device error such as kQInErrInputLost).
int32_t qInCopyMouseState(QInMouseState* destination);
int32_t qInMouseButtonState(int32_t button);  // 1 left, 2 right, 3 middle
int qInMouseEnable();
int qInMouseDisable();
void qInMousePoll(int dispatch);
void qInMouseResetDeltas();
// The first button held over two polls; without wait after one look, with
// wait (bounded like qInGetLastKey) once one is. 0 for none.
int32_t qInWaitMouseButton(int wait);

// ---- joystick ----------------------------------------------------------------

struct QInJoyAxis {
  int32_t min, max;
  float scale;  // 2 / (max - min)
  float centre;  // (min + max) / 2
  int32_t deadZone;  // ten-thousandths of the range
  char name[260];  // empty when the device lacks the axis
};

// X, Y, Z, Rx, Ry, Rz.
struct QInJoyAxisConfig {
  QInJoyAxis axis[6];
};

using QInJoyState = PlatJoyState;

int qInJoyInit(PlatWindow* window);
int qInJoySetAxes(const QInJoyAxisConfig* config);
const QInJoyAxisConfig* qInGetJoyAxes();
QInJoyState* qInJoyPoll(int dispatch);
QInJoyState* qInGetJoyState();
int32_t qInJoyButtonState(int32_t button);  // 1-10
// The first button pressed (after a reset, one already down counts); bounded
// like qInGetLastKey when waiting. 0 for none.
int32_t qInWaitJoyButton(int wait);
void qInJoyResetButtons();
int qInJoyEnable();
int qInJoyDisable();
int qInHasJoystick();
int qInJoyHasForceFeedback();
PlatJoystick* qInGetJoyDevice();
int qInJoyShutdown();

// ---- command map -------------------------------------------------------------

using QInCmdHandler = void (*)(int32_t command);

// Binding word: key 1 in bits 0-10, key 2 in bits 11-21, joystick button in
// 22-25, mouse button in 26-27.
uint32_t qInPackBinding(int32_t key1, int32_t key2, int32_t joyButton, int32_t mouseButton);

constexpr int32_t kQInCmdNameSize = 80;
constexpr int32_t kQInJoyButtonSlots = 16;
constexpr int32_t kQInMouseButtonSlots = 4;

class CQCmdMap {
 public:
  CQCmdMap();
  // A copy of source: count, bindings (in an array of its own), handlers and
  // names, then rebuilt.
  explicit CQCmdMap(const CQCmdMap* source);
  ~CQCmdMap();
  CQCmdMap(const CQCmdMap&) = delete;
  CQCmdMap& operator=(const CQCmdMap&) = delete;

  // The bindings live in the user setting settingName ("CmdMap" when null),
  // count x 4 bytes, so they are read and written with the other settings.
  int Init(int32_t count, const char* settingName);
  void Rebuild();
  void ClearBindings(int clearHandlers);
  int32_t Define(int32_t command, const char* name, int32_t key1, int32_t key2, int32_t joyButton,
                 int32_t mouseButton);
  // Binding a code takes it from the command that held it in the same field;
  // command 0 unbinds the code, code 0 clears the command's field. Codes
  // outside the tables and commands outside the map are refused.
  void BindKey1(int32_t code, int32_t command);
  void BindKey2(int32_t code, int32_t command);
  void BindJoyButton(int32_t code, int32_t command);
  void BindMouseButton(int32_t code, int32_t command);
  int SetHandler(int32_t command, QInCmdHandler handler);
  int32_t IsActive(int32_t command) const;
  int Invoke(int32_t command);

  int32_t GetKey1(int32_t command) const;
  int32_t GetKey2(int32_t command) const;
  int32_t GetKey(int32_t command) const;
  int32_t GetJoyButton(int32_t command) const;
  int32_t GetMouseButton(int32_t command) const;
  int32_t ForKey1(int32_t keyCode) const;
  int32_t ForKey2(int32_t keyCode) const;
  int32_t ForKey(int32_t keyCode) const;
  int32_t ForJoyButton(int32_t button) const;
  int32_t ForMouseButton(int32_t button) const;
  QInCmdHandler GetHandler(int32_t command) const;
  char* GetName(int32_t command, char* buffer, int32_t size) const;
  const char* GetKeyDisplayName(int32_t keyCode, char* buffer, int32_t size) const;
  char* GetJoyButtonName(int32_t button, char* buffer, int32_t size) const;
  char* GetMouseButtonName(int32_t button, char* buffer, int32_t size) const;

  void DispatchMouse();
  void DispatchJoystick();
  void Release();

  int32_t m_owned = 0;  // a copy made by qInCmdMapPush, freed by qInCmdMapPop
  int32_t m_count = 0;
  uint32_t* m_bindings = nullptr;  // the setting's data, or m_ownedBindings
  uint32_t* m_ownedBindings = nullptr;
  QInCmdHandler* m_handlers = nullptr;
  char (*m_names)[kQInCmdNameSize] = nullptr;
  int32_t m_key1Commands[kQInKeyCodes] = {};
  int32_t m_key2Commands[kQInKeyCodes] = {};
  int32_t m_joyCommands[kQInJoyButtonSlots] = {};
  int32_t m_mouseCommands[kQInMouseButtonSlots] = {};
  uint8_t m_enabled = 1;  // while 0 every command reads inactive (handlers still fire)

 private:
  bool ValidCommand(int32_t command) const { return command >= 0 && command < m_count && m_bindings; }
  void Bind(int field, int32_t code, int32_t command);
};

// The key handler the command map registers for every bound key: looks the
// key up in the current map and calls that command's handler.
void qInCmdKeyCallback(int32_t keyCode);

CQCmdMap* qInCmdMapCreate(int32_t count, const char* settingName);
void qInCmdMapDestroyAll();
CQCmdMap* qInGetCmdMap();
// Null pushes a copy of the current map (freed again by the pop).
CQCmdMap* qInCmdMapPush(CQCmdMap* map);
// Returns the map current afterwards; with nothing pushed the current map stays.
CQCmdMap* qInCmdMapPop();
int qInCmdMapDepth();
void qInCmdRebuild();
void qInCmdClearBindings(int clearHandlers);
int32_t qInCmdDefine(int32_t command, const char* name, int32_t key1, int32_t key2, int32_t joyButton,
                     int32_t mouseButton);
int qInCmdSetHandler(int32_t command, QInCmdHandler handler);
int32_t qInCmdIsActive(int32_t command);
int qInCmdInvoke(int32_t command);
int32_t qInCmdGetKey(int32_t command);
int32_t qInCmdGetKey1(int32_t command);
int32_t qInCmdGetKey2(int32_t command);
int32_t qInCmdGetJoyButton(int32_t command);
int32_t qInCmdGetMouseButton(int32_t command);
int32_t qInCmdForKey1(int32_t keyCode);
int32_t qInCmdForKey2(int32_t keyCode);
int32_t qInCmdForJoyButton(int32_t button);
int32_t qInCmdForMouseButton(int32_t button);
void qInCmdBindKey1(int32_t code, int32_t command);
void qInCmdBindKey2(int32_t code, int32_t command);
void qInCmdBindJoyButton(int32_t code, int32_t command);
void qInCmdBindMouseButton(int32_t code, int32_t command);
char* qInCmdGetName(int32_t command, char* buffer, int32_t size);
const char* qInCmdGetKeyDisplayName(int32_t keyCode, char* buffer, int32_t size);
char* qInCmdGetJoyButtonName(int32_t button, char* buffer, int32_t size);
char* qInCmdGetMouseButtonName(int32_t button, char* buffer, int32_t size);
