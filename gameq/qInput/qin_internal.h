// Shared between the input module's own files.
#pragma once

#include <cstdint>

#include "plat_core.h"
#include "qin.h"

namespace qin {

enum Device { kKeyboard = 0, kMouse = 1, kJoystick = 2 };
constexpr uint8_t kPresent = 1;
constexpr uint8_t kSuspended = 2;

struct Module {
  PlatWindow* window = nullptr;
  bool opened = false;
  uint8_t flags[3] = {};  // a device is polled only while its byte is exactly kPresent
  uint16_t enabled[3] = {};  // ... and its count is nonzero
};
extern Module gModule;

// Counted enabling: the first enable of a present device resets it; the
// count is returned (a device that is not present keeps its count).
int enableDevice(Device device, bool present, void (*reset)());
int disableDevice(Device device);

// A platform result as the input library's code (0 for Ok).
int32_t resultOf(PlatStatus status);

// One step of a bounded wait: handles the window messages that wait, then
// idles a little. False when the wait must end: the time since startMs is up,
// or the program is asked to quit (the request stays queued for the main loop).
bool waitStep(uint32_t startMs);

// State from two snapshots of a button: 2 down in both, 1 down now only, 4
// up now after down, 0 up in both.
inline int32_t buttonState(bool now, bool before) { return now ? (before ? 2 : 1) : (before ? 4 : 0); }

// The text of the message called messageName, else the fallback.
const char* localizedText(const char* messageName, const char* fallback);

// The display-name tables live with the command map.
void loadNames();
void freeNames();
const char* joyButtonName(int32_t button);
const char* mouseButtonName(int32_t button);

}  // namespace qin

#define QIN_REPORT(code) qInReportError((code), "gameq\\qInput\\" QIN_SOURCE, __LINE__)
