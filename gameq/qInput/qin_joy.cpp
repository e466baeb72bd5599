// The joystick: the first attached joystick or game controller, its axis
// configuration (range and dead zone per axis) and ten buttons with states.
#include <cstdio>
#include <cstring>

#include "plat_force.h"
#include "plat_input.h"
#include "qin_internal.h"

// Keeps one device with its last two snapshots and derives button states by comparing them. Init
// opens and sets up the device, each poll shifts the current snapshot into the previous one, and
// dispatch then lets the current command map act on the new presses. A failed read leaves both
// snapshots as they were. Shutdown resets everything, after which polls return null.
#define QIN_SOURCE "qin_joy"

namespace {

struct Joystick {
  PlatJoystick* device = nullptr;
  bool present = false;
  int axes = 0;
  bool force = false, forceAttack = false, forceFade = false;
  QInJoyState current{}, previous{};
  QInJoyAxisConfig axes6{};
};
Joystick gJoy;

void centrePovs(QInJoyState& s) {
  // A zeroed state is not a centred one, so each hat needs this value set explicitly.
  for (uint32_t& p : s.pov) p = 0xFFFF;
}

}  // namespace

int qInJoyInit(PlatWindow*) {
  gJoy = Joystick{};
  int count = platJoystickCount();
  for (int i = 0; i < count && !gJoy.device; ++i) gJoy.device = platJoystickOpen(i);
  if (!gJoy.device) return 0;
  PlatJoystickCaps caps;
  platJoystickCaps(gJoy.device, &caps);
  gJoy.axes = caps.axes;
  gJoy.force = caps.force;
  gJoy.forceAttack = caps.forceAttack;
  gJoy.forceFade = caps.forceFade;
  // A force-feedback device plays its effects only in front; a plain one is
  // read in the background too.
  unsigned level = kPlatMouseExclusive | (gJoy.force ? kPlatMouseForeground : kPlatMouseBackground);
  QInJoyAxisConfig config{};
  // In ten-thousandths: 10% for X and Y, none for Z, 25% for the three rotations.
  const int32_t deadZones[6] = {1000, 1000, 0, 2500, 2500, 2500};
  for (int a = 0; a < 6; ++a) {
    config.axis[a].min = -1000;
    config.axis[a].max = 1000;
    config.axis[a].deadZone = deadZones[a];
  }
  qInJoySetAxes(&config);
  PlatStatus st = platJoystickAcquire(gJoy.device, level);
  // A lost device is not reported, because the poll tries to acquire it again. Other failures are
  // reported, but the joystick still counts as present.
  if (st != PlatStatus::Ok && st != PlatStatus::InputLost) QIN_REPORT(qin::resultOf(st));
  centrePovs(gJoy.current);
  centrePovs(gJoy.previous);
  gJoy.present = true;
  qin::gModule.flags[qin::kJoystick] |= qin::kPresent;
  return 1;
}

int qInJoySetAxes(const QInJoyAxisConfig* config) {
  if (!config) return 0;
  // Works on a copy and stores it only when complete, so passing the pointer from qInGetJoyAxes is
  // fine.
  QInJoyAxisConfig c = *config;
  for (int a = 0; a < 6; ++a) {
    QInJoyAxis& e = c.axis[a];
    platJoystickAxisName(gJoy.device, a, e.name, sizeof e.name);
    // If the device refuses the range, its actual one is read back so that scale and centre match
    // the values it delivers.
    if (e.name[0] && !platJoystickSetRange(gJoy.device, a, e.min, e.max))
      platJoystickGetRange(gJoy.device, a, &e.min, &e.max);
    platJoystickSetDeadZone(gJoy.device, a, e.deadZone);
  }
  for (QInJoyAxis& e : c.axis) {
    e.centre = (static_cast<float>(e.min) + static_cast<float>(e.max)) / 2.0f;
    // Subtracting the centre and multiplying by the scale maps the range to -1..1: with
    // -1000..1000 the scale is 0.001 and 500 becomes 0.5. An empty range gets 0 instead of a
    // division by zero.
    e.scale = e.max != e.min ? 2.0f / (static_cast<float>(e.max) - static_cast<float>(e.min)) : 0.0f;
  }
  gJoy.axes6 = c;
  return 1;
}

const QInJoyAxisConfig* qInGetJoyAxes() { return &gJoy.axes6; }

QInJoyState* qInJoyPoll(int dispatch) {
  if (!gJoy.present) return nullptr;
  QInJoyState fresh{};
  PlatStatus st = platJoystickRead(gJoy.device, &fresh);
  if (st == PlatStatus::InputLost || st == PlatStatus::NotAcquired) {
    unsigned level = kPlatMouseExclusive | (gJoy.force ? kPlatMouseForeground : kPlatMouseBackground);
    // Only acquires again; fresh data has to wait for the next poll.
    platJoystickAcquire(gJoy.device, level);
    return nullptr;
  }
  if (st != PlatStatus::Ok) return nullptr;
  // Rotations the device lacks read 0 whatever its driver reports.
  if (!gJoy.axes6.axis[3].name[0]) fresh.rx = 0;
  if (!gJoy.axes6.axis[4].name[0]) fresh.ry = 0;
  if (!gJoy.axes6.axis[5].name[0]) fresh.rz = 0;
  // Both snapshots must be in place before the dispatch, which reads button states from them.
  gJoy.previous = gJoy.current;
  gJoy.current = fresh;
  if (dispatch)
    if (CQCmdMap* map = qInGetCmdMap()) map->DispatchJoystick();
  return &gJoy.current;
}

QInJoyState* qInGetJoyState() { return &gJoy.current; }

int32_t qInJoyButtonState(int32_t button) {
  if (button < 1 || button > kQInJoyButtons) return 0;
  // The top bit of each button byte means down.
  return qin::buttonState(gJoy.current.buttons[button - 1] & 0x80, gJoy.previous.buttons[button - 1] & 0x80);
}

int32_t qInWaitJoyButton(int wait) {
  if (wait) qInJoyPoll(0);
  uint32_t start = platClockTickMs();
  for (;;) {
    int32_t found = 0;
    for (int32_t b = 1; b <= kQInJoyButtons && !found; ++b)
      if (qInJoyButtonState(b) == 1) found = b;
    // Clearing both snapshots makes a button that is still down read as newly pressed after the
    // next poll.
    qInJoyResetButtons();
    if (found || !wait) return found;
    if (!gJoy.present || !qin::waitStep(start)) return 0;
    qInJoyPoll(0);
  }
}

void qInJoyResetButtons() {
  if (!gJoy.present) return;
  for (int b = 0; b < kQInJoyButtons; ++b) gJoy.current.buttons[b] = gJoy.previous.buttons[b] = 0;
  centrePovs(gJoy.current);
  centrePovs(gJoy.previous);
}

int qInJoyEnable() { return qin::enableDevice(qin::kJoystick, gJoy.present, qInJoyResetButtons); }

int qInJoyDisable() { return qin::disableDevice(qin::kJoystick); }

int qInHasJoystick() { return gJoy.present ? 1 : 0; }

// The order matters: the device is only asked once it is known to be present.
int qInJoyHasForceFeedback() { return gJoy.present && gJoy.force && platForceDevicePresent(gJoy.device) ? 1 : 0; }

PlatJoystick* qInGetJoyDevice() { return gJoy.present ? gJoy.device : nullptr; }

int qInJoyShutdown() {
  if (gJoy.device) {
    platJoystickUnacquire(gJoy.device);
    platJoystickClose(gJoy.device);
  }
  // Nothing may reach the closed device afterwards.
  gJoy = Joystick{};
  qin::gModule.flags[qin::kJoystick] = 0;
  return 1;
}
