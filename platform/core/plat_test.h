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
