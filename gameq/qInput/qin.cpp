// The input module: opening and closing the three devices, their enable
// counts, suspend and resume with the window's activation, the per-frame poll
// and the names of the device results.
#include <cstdio>

#include "plat_core.h"
#include "qerr.h"
#include "qin_internal.h"

// Runs the keyboard, mouse and joystick through one shared gModule, which holds flags and an
// enable count for each device. qInInit resets it, starts the devices and enables them;
// qInShutdown closes them and resets it again. In between, qInPoll serves only devices that are
// present, enabled and not suspended. qInSuspend and qInResume switch the suspended flag without
// touching the enable counts. The remaining functions turn platform statuses into result codes and
// those codes into names for the trace.
#define QIN_SOURCE "qin"

namespace qin {
Module gModule;
}  // namespace qin

using qin::gModule;

namespace {

struct ErrorName {
  uint32_t code;
  const char* name;
};

const ErrorName kErrorNames[] = {
    {0x80004001u, "DIERR_UNSUPPORTED"},
    {0x80004002u, "DIERR_NOINTERFACE"},
    {0x80004005u, "DIERR_GENERIC"},
    {0x80040110u, "DIERR_NOAGGREGATION"},
    {0x80040154u, "DIERR_DEVICENOTREG"},
    {0x80070002u, "DIERR_OBJECTNOTFOUND"},
    {0x80070005u, "DIERR_READONLY"},
    {0x8007000Cu, "DIERR_NOTACQUIRED"},
    {0x8007000Eu, "DIERR_OUTOFMEMORY"},
    {0x80070015u, "DIERR_NOTINITIALIZED"},
    {0x8007001Eu, "DIERR_INPUTLOST"},
    {0x80070057u, "DIERR_INVALIDPARAM"},
    {0x80070077u, "DIERR_BADDRIVERVER"},
    {0x800700AAu, "DIERR_ACQUIRED"},
    {0x8007047Eu, "DIERR_OLDDIRECTINPUTVERSION"},
    {0x80070481u, "DIERR_BETADIRECTINPUTVERSION"},
    {0x800704DFu, "DIERR_ALREADYINITIALIZED"},
};

}  // namespace

const char* qInErrorName(int32_t code) {
  for (const ErrorName& e : kErrorNames)
    if (e.code == static_cast<uint32_t>(code)) return e.name;
  return "Unknown Error";
}

int qInReportError(int32_t code, const char* source, int line) {
  // Failure codes have the top bit set and so are negative as signed values; zero and above count
  // as success.
  if (code >= 0) return 1;
  char message[96];
  std::snprintf(message, sizeof message, "DirectInput Error [%s]\n", qInErrorName(code));
  qTrace(kQErrLevel, source, line, message);
  return 0;
}

int32_t qin::resultOf(PlatStatus status) {
  switch (status) {
    case PlatStatus::Ok: return 0;
    case PlatStatus::InputLost:
    // A missing device is reported as lost input, so callers handle both the same way.
    case PlatStatus::NoDevice: return kQInErrInputLost;
    case PlatStatus::NotAcquired: return kQInErrNotAcquired;
    case PlatStatus::InvalidArg: return kQInErrInvalidParam;
    case PlatStatus::NoMemory: return kQInErrOutOfMemory;
    case PlatStatus::Unsupported: return kQInErrUnsupported;
    default: return kQInErrGeneric;
  }
}

int qin::enableDevice(Device device, bool present, void (*reset)()) {
  uint16_t& count = gModule.enabled[device];
  if (!present) return count;
  // The reset runs only on the step from 0 to 1, so a nested enable does not discard state already
  // in use.
  if (count == 0) reset();
  return ++count;
}

int qin::disableDevice(Device device) {
  uint16_t& count = gModule.enabled[device];
  // Stopping at zero keeps an extra disable from wrapping the unsigned count to 65535.
  if (count) --count;
  return count;
}

// Does one step of a wait and returns true while the caller may go on. Pending messages are
// dispatched first, and a quit message or the time limit ends the wait.
bool qin::waitStep(uint32_t startMs) {
  PlatMsg msg;
  while (platMsgPeek(&msg, true)) {
    if (msg.id == kPlatMsgQuit) {
      platMsgPostQuit(static_cast<int>(msg.wparam));  // the main loop still has to see it
      return false;
    }
    platMsgDispatch(msg);
  }
  if (platClockTickMs() - startMs >= kQInWaitLimitMs) return false;
  platMsgWaitInput(10);
  return platClockTickMs() - startMs < kQInWaitLimitMs;
}

// ---- module ------------------------------------------------------------------

int qInInit(PlatWindow* window, void*) {
  // A repeated call returns 1 and changes nothing, while a first opening returns 0.
  if (gModule.opened) return 1;
  // The platform's input system always exists; devices may not.
  gModule = qin::Module{};
  gModule.opened = true;
  gModule.window = window;
  if (qInKbdInit() == 0) gModule.flags[qin::kKeyboard] = qin::kPresent;
  qInMouseInit();
  qInJoyInit(window);
  qInKbdEnable();
  qInMouseEnable();
  qInJoyEnable();
  return 0;
}

int qInShutdown() {
  if (!gModule.opened) return 1;
  qInJoyShutdown();
  qInKbdShutdown();
  qInMouseShutdown();
  // Cleared last, since the device shutdowns may still need the module's state.
  gModule = qin::Module{};
  return 0;
}

void qInPoll(int dispatch) {
  auto live = [](int device) {
    // Compares the whole flag value rather than one bit, so a present device that is also
    // suspended does not count as live.
    return gModule.flags[device] == qin::kPresent && gModule.enabled[device] != 0;
  };
  if (live(qin::kMouse)) qInMousePoll(dispatch);
  if (live(qin::kJoystick)) qInJoyPoll(dispatch);
  if (live(qin::kKeyboard)) qInKbdPoll(dispatch);
}

void qInFlush() {
  qInKbdFlush();
  qInJoyResetButtons();
  qInMouseResetDeltas();
}

int qInSuspend() {
  // Read before the flags change: the first suspend returns 1, and a second one without a resume
  // returns 0.
  int keyboardWasLive = (gModule.flags[qin::kKeyboard] & qin::kSuspended) == 0;
  for (uint8_t& f : gModule.flags) f |= qin::kSuspended;
  return keyboardWasLive;
}

void qInResume() {
  if (!gModule.opened) return;
  // Each device drops its old input before its suspended flag is cleared, so nothing from before
  // the suspension shows up afterwards. Devices that were not suspended keep their state.
  if (gModule.flags[qin::kJoystick] & qin::kSuspended) {
    qInJoyResetButtons();
    gModule.flags[qin::kJoystick] &= static_cast<uint8_t>(~qin::kSuspended);
  }
  if (gModule.flags[qin::kKeyboard] & qin::kSuspended) {
    qInKbdFlush();
    gModule.flags[qin::kKeyboard] &= static_cast<uint8_t>(~qin::kSuspended);
  }
  if (gModule.flags[qin::kMouse] & qin::kSuspended) {
    qInMouseResetDeltas();
    gModule.flags[qin::kMouse] &= static_cast<uint8_t>(~qin::kSuspended);
  }
}
