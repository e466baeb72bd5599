// The input devices' shared part: the keyboard buffer and key table, the
// mouse's motion and buttons, joysticks with their ranges and dead zones, and
// focus. The back ends feed it (plat_input_sdl.cpp, plat_input_headless.cpp).
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "plat_core_internal.h"
#include "plat_force.h"
#include "plat_input_internal.h"
#include "plat_test.h"

// Gathers what the SDL or headless back end reports and answers the game's input calls from it.
// The reports land in one shared Input state. The keyboard, mouse and joystick reads pump the
// headless script first, then check for lost focus and for acquisition, and only then hand out
// data. Events are therefore buffered only for an acquired keyboard, while key and button states
// are tracked regardless. A focus change cuts across all three devices and leaves a lost flag for
// later reads to report.
struct PlatJoystick {
  int index = 0;
  void* sdl = nullptr;  // the SDL back end's handle
  platinput::JoyDevice device;
  // Each array is indexed by axis number 0..7, in the order x, y, z, rx, ry, rz, slider 0, slider
  // 1. The last array holds scaled values, not raw ones.
  std::array<int32_t, 8> min{}, max{}, dead{}, last{};
  bool read = false;  // last holds a previous read
  bool acquired = false, lost = false;
  // The cooperative bits of the last successful acquire; focus loss takes the joystick away only
  // if the foreground bit is among them.
  unsigned level = 0;
};

namespace {

struct Keyboard {
  std::deque<PlatKeyEvent> buffer;
  bool acquired = false;
  bool lost = false;  // focus went while acquired
  // Counts only events that enter the buffer, so an event dropped because the buffer is full
  // leaves no gap in the numbers.
  uint32_t sequence = 0;
  std::array<bool, 256> down{};
  bool caps = false, num = false, scroll = false;  // headless lock keys
};

struct Mouse {
  bool acquired = false, lost = false;
  unsigned level = 0;
  // Motion added up since the last successful read or acquire; focus loss also zeroes it.
  int32_t dx = 0, dy = 0, dz = 0;
  std::array<uint8_t, 4> buttons{};
  int cursorX = 0, cursorY = 0;
};

struct Input {
  Keyboard keyboard;
  Mouse mouse;
  bool focus = true;
  bool sdlStarted = false;
  // Every open joystick, so that focus loss can reach it and a close can tell whether the pointer
  // is still live.
  std::vector<PlatJoystick*> joysticks;
};

// Created on first use and never deleted, so it does not depend on the order in which static
// objects are built or destroyed.
Input& input() {
  static Input* s = new Input;
  return *s;
}

bool foreground(unsigned level) { return (level & kPlatMouseForeground) != 0; }

// The SDL back end starts with the first input call, once its window exists.
void start() {
  Input& in = input();
  if (in.sdlStarted || platIsHeadless()) return;
  // Set before the call, so an input call made from inside the initialisation would not start it a
  // second time.
  in.sdlStarted = true;
  platinput::sdlInit();
}

void pump() {
  start();
  if (platIsHeadless()) platinput::headlessPumpScript();
}

// Deletes the joysticks still open, so pointers kept from before this call are dead afterwards.
// The back end is reset too, which drops any script still playing.
void testBegin(const PlatTestOptions&) {
  Input& in = input();
  for (PlatJoystick* j : in.joysticks) delete j;
  in.joysticks.clear();
  in.keyboard = Keyboard{};
  in.mouse = Mouse{};
  in.focus = true;
  platinput::headlessReset();
}

int testEnd() {
  Input& in = input();
  // Counted before the reset empties the list; the result is the number of joysticks the test left
  // open.
  int open = static_cast<int>(in.joysticks.size());
  testBegin(PlatTestOptions{});
  return open;
}

[[maybe_unused]] const bool gHooked = platTestRegisterHooks({testBegin, testEnd});

bool validAxis(PlatJoystick* j, int axis) {
  return j && axis >= 0 && axis < 8 && (j->device.axisMask & (1u << axis));
}

// Maps a raw position to the axis's own range, cutting out the dead zone and stretching the rest
// so that there is no jump at its edge. With a dead zone of 2000 and the range 0..65535, raw 16384
// gives f = 0.5, then (0.5 - 0.2) / 0.8 = 0.375, and the result is 45056.
int32_t scaleAxis(const PlatJoystick& j, int axis, int32_t raw) {
  // Raw -32768 divides to slightly less than -1; the clamp makes both ends of the travel land
  // exactly on the range's limits.
  double f = std::clamp(raw / 32767.0, -1.0, 1.0);
  double dead = std::clamp(j.dead[static_cast<size_t>(axis)], 0, 10000) / 10000.0;
  double magnitude = std::fabs(f);
  // The comparison includes equality, so a dead zone of 10000 always ends here and the division
  // below never sees a zero divisor.
  if (magnitude <= dead) {
    f = 0;
  } else if (dead > 0) {
    f = std::copysign((magnitude - dead) / (1.0 - dead), f);
  }
  double lo = j.min[static_cast<size_t>(axis)], hi = j.max[static_cast<size_t>(axis)];
  // The sum and difference are taken as doubles, so wide ranges do not overflow 32 bits. With
  // 0..65535 the centre is 32767.5, which rounds to 32768.
  return static_cast<int32_t>(std::lround((lo + hi) / 2.0 + f * (hi - lo) / 2.0));
}

}  // namespace

// ---- what the back ends report ------------------------------------------

void platinput::keyEvent(int scan, bool down) {
  if (scan <= 0 || scan > 255) return;
  Keyboard& k = input().keyboard;
  if (k.down[static_cast<size_t>(scan)] == down) return;  // only changes are events
  k.down[static_cast<size_t>(scan)] = down;
  if (down) {
    // Lock keys toggle on the press only. Auto-repeat has already been filtered out above, so
    // holding the key does not flip the lock again.
    if (scan == 0x3A) k.caps = !k.caps;
    if (scan == 0x45) k.num = !k.num;
    if (scan == 0x46) k.scroll = !k.scroll;
  }
  // A full buffer drops what comes after, as the device's own buffer does.
  if (!k.acquired || k.buffer.size() >= static_cast<size_t>(kPlatKeyBufferSize)) return;
  k.buffer.push_back(PlatKeyEvent{static_cast<uint8_t>(scan), down, platClockTickMs(), k.sequence++});
}

void platinput::mouseMotion(int dx, int dy, int dz) {
  Mouse& m = input().mouse;
  m.dx += dx;
  m.dy += dy;
  m.dz += dz;
  // Headless there is no system cursor to ask, so the motion itself moves the simulated one,
  // without limits.
  if (platIsHeadless()) {
    m.cursorX += dx;
    m.cursorY += dy;
  }
}

void platinput::mouseButton(int button, bool down) {
  if (button < 0 || button > 3) return;
  input().mouse.buttons[static_cast<size_t>(button)] = down ? 0x80 : 0;
}

void platinput::cursorMoved(int x, int y) {
  input().mouse.cursorX = x;
  input().mouse.cursorY = y;
}

// Acts only on a change, and gaining focus restores nothing: each device that was lost must be
// acquired again. The keyboard is lost whatever its level, but the mouse and joysticks only when
// acquired as foreground. A background mouse stays acquired, though its buttons and pending motion
// are cleared as well.
void platinput::focusChanged(bool focused) {
  Input& in = input();
  if (in.focus == focused) return;
  in.focus = focused;
  if (focused) return;
  // Keys and buttons held while the window goes to the back are never seen
  // going up: every one reads up, and the devices report the loss.
  Keyboard& k = in.keyboard;
  k.down.fill(false);
  k.buffer.clear();
  if (k.acquired) {
    k.acquired = false;
    k.lost = true;
  }
  Mouse& m = in.mouse;
  m.buttons.fill(0);
  m.dx = m.dy = m.dz = 0;
  if (m.acquired && foreground(m.level)) {
    m.acquired = false;
    m.lost = true;
    if (!platIsHeadless()) platinput::sdlSetRelativeMouse(false);
  }
  for (PlatJoystick* j : in.joysticks)
    if (j->acquired && foreground(j->level)) {
      j->acquired = false;
      j->lost = true;
    }
}

bool platinput::focused() { return input().focus; }

// ---- keyboard -----------------------------------------------------------

PlatStatus platKeyboardAcquire() {
  start();
  Keyboard& k = input().keyboard;
  k.acquired = true;
  k.lost = false;
  return PlatStatus::Ok;
}

void platKeyboardUnacquire() {
  Keyboard& k = input().keyboard;
  k.acquired = false;
  k.buffer.clear();
}

// A loss is reported once, because reading it clears the flag; the next read then gives
// NotAcquired until the keyboard is acquired again. With a null out, up to max events are still
// taken and discarded.
int platKeyboardRead(PlatKeyEvent* out, int max, PlatStatus* status) {
  pump();
  Keyboard& k = input().keyboard;
  PlatStatus st = PlatStatus::Ok;
  int n = 0;
  if (k.lost) {
    k.lost = false;
    st = PlatStatus::InputLost;
  } else if (!k.acquired) {
    st = PlatStatus::NotAcquired;
  } else {
    while (n < max && !k.buffer.empty()) {
      if (out) out[n] = k.buffer.front();
      k.buffer.pop_front();
      ++n;
    }
  }
  if (status) *status = st;
  return n;
}

void platKeyboardFlush() {
  pump();
  input().keyboard.buffer.clear();
}

// A key physically held at this moment produces no up event when released, because keyEvent sees
// no change. Events already buffered stay.
void platKeyboardClearState() { input().keyboard.down.fill(false); }

bool platKeyDown(int scan) { return scan > 0 && scan < 256 && input().keyboard.down[static_cast<size_t>(scan)]; }

bool platKeyLock(PlatLockKey key) {
  // The toggles kept by keyEvent serve headless runs only; with SDL the back end is asked for the
  // lock state.
  if (!platIsHeadless()) return platinput::sdlLockState(key);
  const Keyboard& k = input().keyboard;
  switch (key) {
    case PlatLockKey::Num: return k.num;
    case PlatLockKey::Caps: return k.caps;
    case PlatLockKey::Scroll: return k.scroll;
  }
  return false;
}

int platKeyToChar(int scan) {
  if (scan <= 0 || scan > 255) return 0;
  // The numeric pad's meaning depends on Num Lock; the caller decides.
  if (scan == 0x37 || (scan >= 0x47 && scan <= 0x53) || scan == 0x9C || scan == 0xB5) return 0;
  int base = platIsHeadless() ? platinput::headlessKeyChar(scan)
                              : platinput::sdlKeyChar(platSdlScancodeFromScan(scan));
  // A key without a character leaves here, before any modifier is applied.
  if (!base) return 0;
  bool shift = platKeyDown(0x2A) || platKeyDown(0x36);
  bool ctrl = platKeyDown(0x1D) || platKeyDown(0x9D);
  return platinput::applyModifiers(base, shift, ctrl, platKeyLock(PlatLockKey::Caps));
}

// ---- mouse --------------------------------------------------------------

PlatStatus platMouseAcquire(unsigned level) {
  start();
  Input& in = input();
  Mouse& m = in.mouse;
  // Refused before anything is changed, so a failed acquire keeps the earlier level and flags.
  if (foreground(level) && !in.focus) return PlatStatus::InputLost;
  m.acquired = true;
  m.lost = false;
  m.level = level;
  // Motion gathered before the acquire would otherwise show up as a jump in the first read.
  m.dx = m.dy = m.dz = 0;
  // Both bits are needed: level 5 (exclusive and foreground) turns relative motion on, level 6
  // (non-exclusive and foreground) turns it off.
  bool relative = (level & kPlatMouseExclusive) && foreground(level);
  if (!platIsHeadless()) platinput::sdlSetRelativeMouse(relative);
  return PlatStatus::Ok;
}

void platMouseUnacquire() {
  Mouse& m = input().mouse;
  if (m.acquired && !platIsHeadless()) platinput::sdlSetRelativeMouse(false);
  m.acquired = false;
  m.lost = false;
}

PlatStatus platMouseRead(PlatMouseDelta* out) {
  pump();
  Mouse& m = input().mouse;
  // Unlike the keyboard's, this flag is not cleared by reading; only an acquire or unacquire ends
  // the InputLost results.
  if (m.lost) return PlatStatus::InputLost;
  if (!m.acquired) return PlatStatus::NotAcquired;
  if (out) {
    out->dx = m.dx;
    out->dy = m.dy;
    out->dz = m.dz;
    std::memcpy(out->buttons, m.buttons.data(), 4);
  }
  // Motion is consumed even when out is null. Button states stay, since they describe what is held
  // now.
  m.dx = m.dy = m.dz = 0;
  return PlatStatus::Ok;
}

void platCursorSetPos(int x, int y) {
  start();
  Mouse& m = input().mouse;
  m.cursorX = x;
  m.cursorY = y;
  if (!platIsHeadless()) platinput::sdlWarpCursor(x, y);
}

void platCursorGetPos(int* x, int* y) {
  start();
  Mouse& m = input().mouse;
  // Refreshes the stored position from the system first, so the result does not rely on
  // cursorMoved having been called.
  if (!platIsHeadless()) platinput::sdlCursorPos(&m.cursorX, &m.cursorY);
  if (x) *x = m.cursorX;
  if (y) *y = m.cursorY;
}

// ---- joysticks ----------------------------------------------------------

int platJoystickCount() {
  start();
  return platIsHeadless() ? platinput::headlessJoystickCount() : platinput::sdlJoystickCount();
}

PlatJoystick* platJoystickOpen(int index) {
  start();
  auto* j = new PlatJoystick;
  j->index = index;
  bool ok = platIsHeadless() ? platinput::headlessJoystickOpen(index, &j->device)
                             : platinput::sdlJoystickOpen(index, &j->device, &j->sdl);
  if (!ok) {
    delete j;
    return nullptr;
  }
  j->min.fill(0);
  j->max.fill(65535);
  j->dead.fill(0);
  input().joysticks.push_back(j);
  return j;
}

// Looks the pointer up by address before touching it, so null, or a joystick already deleted by a
// test reset, is ignored.
void platJoystickClose(PlatJoystick* joystick) {
  auto& all = input().joysticks;
  auto it = std::find(all.begin(), all.end(), joystick);
  if (it == all.end()) return;
  all.erase(it);
  if (joystick->sdl) platinput::sdlJoystickClose(joystick->sdl);
  delete joystick;
}

void platJoystickCaps(PlatJoystick* joystick, PlatJoystickCaps* out) {
  if (!out) return;
  *out = PlatJoystickCaps{};
  if (!joystick) return;
  const platinput::JoyDevice& d = joystick->device;
  out->axes = std::popcount(d.axisMask);
  out->buttons = d.buttons;
  out->povs = d.povs;
  // The device record carries a single force flag, so attack and fade are reported together with
  // it.
  out->force = out->forceAttack = out->forceFade = d.force;
  std::snprintf(out->name, sizeof out->name, "%s", d.name.c_str());
}

bool platJoystickAxisName(PlatJoystick* joystick, int axis, char* name, int size) {
  static const char* const kNames[] = {"X Axis", "Y Axis", "Z Axis", "X Rotation", "Y Rotation", "Z Rotation",
                                       "Slider", "Slider"};
  bool present = validAxis(joystick, axis);
  // The name is looked up only when validAxis has accepted the axis, which keeps the index within
  // the table's eight entries. Both sliders share one name.
  if (name && size > 0) std::snprintf(name, static_cast<size_t>(size), "%s", present ? kNames[axis] : "");
  return present;
}

bool platJoystickSetRange(PlatJoystick* joystick, int axis, int32_t min, int32_t max) {
  if (!validAxis(joystick, axis) || min >= max) return false;
  joystick->min[static_cast<size_t>(axis)] = min;
  joystick->max[static_cast<size_t>(axis)] = max;
  return true;
}

// Leaves the outputs untouched for null or an axis outside 0..7. An axis the device lacks still
// reports the default 0..65535.
void platJoystickGetRange(PlatJoystick* joystick, int axis, int32_t* min, int32_t* max) {
  if (!joystick || axis < 0 || axis >= 8) return;
  if (min) *min = joystick->min[static_cast<size_t>(axis)];
  if (max) *max = joystick->max[static_cast<size_t>(axis)];
}

bool platJoystickSetDeadZone(PlatJoystick* joystick, int axis, int32_t tenThousandths) {
  if (!validAxis(joystick, axis) || tenThousandths < 0 || tenThousandths > 10000) return false;
  joystick->dead[static_cast<size_t>(axis)] = tenThousandths;
  return true;
}

PlatStatus platJoystickAcquire(PlatJoystick* joystick, unsigned level) {
  if (!joystick) return PlatStatus::InvalidArg;
  if (foreground(level) && !input().focus) return PlatStatus::InputLost;
  joystick->acquired = true;
  joystick->lost = false;
  joystick->level = level;
  return PlatStatus::Ok;
}

void platJoystickUnacquire(PlatJoystick* joystick) {
  if (!joystick) return;
  joystick->acquired = false;
  joystick->lost = false;
}

PlatStatus platJoystickRead(PlatJoystick* joystick, PlatJoyState* out) {
  if (!joystick) return PlatStatus::InvalidArg;
  // Pumped before the flags are checked, because a script event played here may take the focus and
  // with it this joystick.
  pump();
  if (joystick->lost) return PlatStatus::InputLost;
  if (!joystick->acquired) return PlatStatus::NotAcquired;
  PlatJoyRaw raw{};
  bool ok = platIsHeadless() ? platinput::headlessJoystickRead(joystick->index, &raw)
                             : platinput::sdlJoystickRead(joystick->sdl, &raw);
  if (!ok) return PlatStatus::NoDevice;
  PlatJoyState s{};
  int32_t* values[8] = {&s.x, &s.y, &s.z, &s.rx, &s.ry, &s.rz, &s.slider[0], &s.slider[1]};
  for (int a = 0; a < 8; ++a) {
    int32_t v = validAxis(joystick, a) ? scaleAxis(*joystick, a, raw.axis[a]) : 0;
    *values[a] = v;
    // The change is in scaled units and is 0 on the first read. Setting a new range between two
    // reads therefore shows up as velocity even if the stick did not move.
    s.velocity[a] = joystick->read ? v - joystick->last[static_cast<size_t>(a)] : 0;
    joystick->last[static_cast<size_t>(a)] = v;
  }
  joystick->read = true;
  // Hats beyond those the device has read as centred, because the zero left by the initialiser
  // would mean forward.
  for (int p = 0; p < 4; ++p) s.pov[p] = p < joystick->device.povs ? raw.pov[p] : kPlatPovCentred;
  for (int b = 0; b < joystick->device.buttons && b < 128; ++b) s.buttons[b] = raw.buttons[b] & 0x80;
  if (out) *out = s;
  return PlatStatus::Ok;
}

bool platForceDevicePresent(PlatJoystick* joystick) { return joystick && joystick->device.force; }

// Null for a headless joystick, which has no SDL handle.
void* platinput::joystickSdlDevice(PlatJoystick* joystick) {
  return joystick && joystick->sdl ? platinput::sdlJoystickDevice(joystick->sdl) : nullptr;
}
