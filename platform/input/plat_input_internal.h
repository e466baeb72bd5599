// Shared between the input module's own files; nothing outside platform/
// includes it.
#pragma once

#include <cstdint>
#include <string>

#include "plat_input.h"

// A joystick's raw position as the device gives it: axes and sliders in
// -32768..32767, points of view in hundredths of a degree (centred
// 0xFFFFFFFF), buttons 0x80 while down.
struct PlatJoyRaw {
  int32_t axis[8];  // x, y, z, rx, ry, rz, slider 0, slider 1
  uint32_t pov[4];
  uint8_t buttons[128];
};

namespace platinput {

// Both back ends report what happened through these.
void keyEvent(int scan, bool down);
void mouseMotion(int dx, int dy, int dz);
void mouseButton(int button, bool down);  // 0 left, 1 right, 2 middle, 3 fourth
void cursorMoved(int x, int y);  // screen coordinates
void focusChanged(bool focused);
bool focused();

// A device found at start, as either back end describes it.
struct JoyDevice {
  std::string name;
  unsigned axisMask = 0;  // bit n: axis n (x, y, z, rx, ry, rz, slider 0, slider 1) present
  int buttons = 0, povs = 0;
  bool force = false;
};

// The SDL back end (plat_input_sdl.cpp); only called when not headless.
void sdlInit();  // hooks SDL's events, opens the joystick subsystem
int sdlJoystickCount();
bool sdlJoystickOpen(int index, JoyDevice* out, void** handle);
void sdlJoystickClose(void* handle);
bool sdlJoystickRead(void* handle, PlatJoyRaw* out);  // false when the device is gone
void sdlSetRelativeMouse(bool on);
void* sdlJoystickDevice(void* handle);  // the SDL_Joystick behind a handle
// The SDL_Joystick of an open joystick; null when headless.
void* joystickSdlDevice(PlatJoystick* joystick);
void sdlWarpCursor(int x, int y);
void sdlCursorPos(int* x, int* y);
int sdlKeyChar(int sdlScancode);  // the layout's unshifted character of the key, 0 when none
bool sdlLockState(PlatLockKey key);

// The headless back end (plat_input_headless.cpp).
int headlessJoystickCount();
bool headlessJoystickOpen(int index, JoyDevice* out);
bool headlessJoystickRead(int index, PlatJoyRaw* out);
void headlessPumpScript();  // plays the input script's events that are due
void headlessReset();

// The unshifted character of a main-block key on a US keyboard (the headless
// layout), 0 when none.
int headlessKeyChar(int scan);
// The character of a key from an unshifted character and the modifiers, with
// the usual US shift pairs ('1' -> '!', '[' -> '{' ...).
int applyModifiers(int base, bool shift, bool ctrl, bool caps);

}  // namespace platinput
