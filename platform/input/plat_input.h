// Keyboard, mouse and joysticks.
//
// Keys are reported by their scan codes in the old numbering that key maps,
// the stored command map and the key-name messages carry (ESCAPE 1 ...
// APPS 221, NUMPADENTER 0x9C, UP 0xC8). The keyboard is buffered (128
// events); the mouse reports its motion since the last read and three
// buttons; joysticks and game controllers report the extended joystick record
// with per-axis ranges and dead zones.
//
// On SDL the devices follow SDL's keyboard, mouse, game-controller and
// joystick events. Headless they follow what tests inject (plat_test.h) and
// the input script named by TROV_INPUT_SCRIPT.
//
// Focus: while the window is not in front the keyboard's and the
// foreground mouse's reads fail with InputLost (once for the keyboard, which
// must then be acquired again; every read for a foreground mouse).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "plat_core.h"

// ---- keyboard -----------------------------------------------------------

constexpr int kPlatKeyBufferSize = 128;

struct PlatKeyEvent {
  uint8_t scan;
  bool down;
  uint32_t timeMs;  // platform clock
  uint32_t sequence;  // rises by one per event
};

PlatStatus platKeyboardAcquire();
void platKeyboardUnacquire();
// Takes up to max buffered events, oldest first; returns how many. *status is
// Ok, NotAcquired, or InputLost when focus went since the last read (the
// device is then unacquired and its buffer dropped).
int platKeyboardRead(PlatKeyEvent* out, int max, PlatStatus* status);
// Drops every buffered event.
void platKeyboardFlush();
// Every key reads up (until it goes down again).
void platKeyboardClearState();
bool platKeyDown(int scan);

enum class PlatLockKey { Num, Caps, Scroll };
bool platKeyLock(PlatLockKey key);

// The character the key gives now from the keyboard's layout with the Shift,
// Ctrl and Caps Lock state (code page 1252); 0 when it gives none. Keys of the
// numeric pad give 0: their meaning depends on Num Lock, which the caller reads.
int platKeyToChar(int scan);

// The scan-code table: an SDL scancode (a USB usage number) to the scan code
// key maps store, and back. 0 when the key has no counterpart.
int platScanFromSdlScancode(int sdlScancode);
int platSdlScancodeFromScan(int scan);

// ---- mouse --------------------------------------------------------------

// Cooperative bits kept by the game's mouse level.
constexpr unsigned kPlatMouseExclusive = 1;
constexpr unsigned kPlatMouseNonExclusive = 2;
constexpr unsigned kPlatMouseForeground = 4;
constexpr unsigned kPlatMouseBackground = 8;

struct PlatMouseDelta {
  int32_t dx, dy, dz;  // motion since the last read; dz 120 per wheel notch
  uint8_t buttons[4];  // 0x80 while down: left, right, middle, fourth
};

// Exclusive and foreground: relative motion, the cursor hidden and kept in the
// window. Anything else: shared, the cursor left alone.
PlatStatus platMouseAcquire(unsigned level);
void platMouseUnacquire();
// NotAcquired before an acquire; InputLost while a foreground mouse's window
// is not in front (the motion meanwhile is dropped).
PlatStatus platMouseRead(PlatMouseDelta* out);

// The system cursor in screen coordinates; a set moves (warps) it.
void platCursorSetPos(int x, int y);
void platCursorGetPos(int* x, int* y);

// ---- joysticks ----------------------------------------------------------

// The old extended record, in order. Axis blocks run x, y, z, rx, ry, rz,
// slider 0, slider 1. A centred point of view reads 0xFFFFFFFF, otherwise
// hundredths of a degree clockwise from forward.
struct PlatJoyState {
  int32_t x, y, z, rx, ry, rz, slider[2];
  uint32_t pov[4];
  uint8_t buttons[128];  // 0x80 while down
  int32_t velocity[8];  // each axis's change since the previous read
  int32_t accel[8], force[8];  // always 0
};

constexpr uint32_t kPlatPovCentred = 0xFFFFFFFFu;
constexpr int kPlatJoyAxes = 6;  // x, y, z, rx, ry, rz

struct PlatJoystick;  // opaque

struct PlatJoystickCaps {
  int axes, buttons, povs;
  bool force, forceAttack, forceFade;
  char name[128];
};

// Joysticks and game controllers attached now (0 without any, or headless
// without fake ones).
int platJoystickCount();
PlatJoystick* platJoystickOpen(int index);
void platJoystickClose(PlatJoystick* joystick);
void platJoystickCaps(PlatJoystick* joystick, PlatJoystickCaps* out);
// "X Axis" ... "Z Rotation" for axes 0..5 the device has; false and "" when
// it lacks the axis.
bool platJoystickAxisName(PlatJoystick* joystick, int axis, char* name, int size);
// The range an axis reports (0..65535 until set); false when min >= max or
// the axis is absent.
bool platJoystickSetRange(PlatJoystick* joystick, int axis, int32_t min, int32_t max);
void platJoystickGetRange(PlatJoystick* joystick, int axis, int32_t* min, int32_t* max);
// Dead zone in ten-thousandths of the half range around the centre; positions
// inside it read as the centre, the rest is spread over the whole range.
bool platJoystickSetDeadZone(PlatJoystick* joystick, int axis, int32_t tenThousandths);
// The cooperative bits as for the mouse: a foreground joystick reads
// InputLost while the window is not in front.
PlatStatus platJoystickAcquire(PlatJoystick* joystick, unsigned level);
void platJoystickUnacquire(PlatJoystick* joystick);
// NotAcquired before an acquire; InputLost as above; NoDevice after the device
// went away.
PlatStatus platJoystickRead(PlatJoystick* joystick, PlatJoyState* out);
