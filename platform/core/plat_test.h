// Test hooks: a headless platform with a manual clock, injected window
// messages and queued message-box answers. Only tests include this.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct PlatTestOptions {
  uint32_t startTickMs = 1000;  // the manual clock; it moves only when told (and on sleeps and waits)
  const char* gameFolder = nullptr;  // root of the path mapper; default: beside the executable
  const char* userSettingsFolder = nullptr;  // where the user settings live; default: a fresh temporary folder
  const char* machineSettingsFile = nullptr;  // the machine settings; default: none
  uint16_t socketLayerVersion = 0x0202;  // highest socket-layer version offered (minor in the high byte)
  uint64_t seed = 1;
  const char* cpuVendor = "GenuineIntel";
  uint32_t cpuLeaf1Eax = 0x000906EA, cpuLeaf1Edx = 0x178BFBFF, cpuMhz = 3000;
  uint32_t memoryKB = 16u << 20;
  int joysticks = 0;  // fake joysticks (12 buttons, one point of view each)
  bool joystickForce = false;  // they offer force feedback
  unsigned joystickAxisMask = 0xFF;  // bit n: axis n present (x y z rx ry rz slider0 slider1)
  bool deviceWideVectors = true;  // the reference 3D device may use the processor's 8-lane loops
  bool deviceMaskedVectors = true;  // and its masked-lane loop over a triangle's rows (AVX-512 BW and VL)
};

// Forces the headless back end and resets every platform state.
void platTestBegin(const PlatTestOptions& options);
// Releases everything; returns the number of handles left open (a leak check).
int platTestEnd();
bool platTestActive();
const PlatTestOptions& platTestOptions();

void platTestAdvanceClock(uint32_t ms);
// Posts a message to the main window.
void platTestInjectMessage(uint32_t id, uintptr_t wparam, intptr_t lparam);
// As the user closing the main window.
void platTestCloseWindow();

struct PlatTestBox {
  std::string caption;
  std::string text;
  unsigned type;
  int answer;
};
void platTestAnswerBoxes(std::initializer_list<int> results);
const std::vector<PlatTestBox>& platTestBoxLog();
std::string platTestDebugOutput();

// Platform modules hook their own reset and leak count into platTestBegin
// and platTestEnd.
struct PlatTestHooks {
  void (*begin)(const PlatTestOptions&);
  int (*end)();  // handles left open
  // The manual clock moved by ms (an advance, a sleep or an idle wait); the
  // sound mixer mixes that much on it.
  void (*clockAdvanced)(uint32_t ms) = nullptr;
};
bool platTestRegisterHooks(const PlatTestHooks& hooks);

// ---- input (platform/input) ---------------------------------------------

// One call on a headless force effect: the effect's name, its place among the
// effects of that name, "start", "stop", "gain" or "direction", and the value
// passed (iterations, gain 0..10000, hundredths of a degree; 0 for a stop).
struct PlatTestForceEvent {
  std::string name;
  int index;
  std::string what;
  int value;
  bool operator==(const PlatTestForceEvent&) const = default;
};
const std::vector<PlatTestForceEvent>& platTestForceLog();

struct PlatJoyState;
// A key going down or up (its scan code), as the keyboard reports it.
void platTestInjectKey(int scan, bool down);
// Mouse motion (added to what the next read reports) and the buttons held
// now (bits 0..2 = left, right, middle).
void platTestInjectMouse(int dx, int dy, int dz, unsigned buttons);
// The position of fake joystick index as its device gives it: axes and
// sliders -32768..32767 (before range and dead zone), points of view, buttons.
void platTestInjectJoystick(int index, const PlatJoyState& raw);
// As the user switching to another window and back: the devices see it, and
// the main window gets activate and focus messages.
void platTestSetFocus(bool focused);
// Plays an input script (the TROV_INPUT_SCRIPT format) from now; false with
// the reason when a line is bad (nothing of it plays).
bool platTestPlayInputScript(const std::string& text, std::string* error);
