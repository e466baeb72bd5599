// The mouse: a software cursor in the window's client area with speed
// factors and normalised coordinates, a wheel position, and three buttons.
#include <cmath>

#include "plat_input.h"
#include "qin_internal.h"

// Keeps a cursor position of its own by adding scaled device movement to it and clamping it to the
// client area. Each successful poll shifts the last button sample into previous, stores the new
// one, and derives normalised coordinates and button states from them before the command map is
// called. The public state and the private device record are both global, so setters and polls act
// on the same cursor. The area has to be set before centring or normalising gives useful values,
// and qInMouseInit sees to that order.
#define QIN_SOURCE "qin_mouse"

QInMouseState qInMouseState;

namespace {

struct Mouse {
  bool created = false, acquired = false;
  int32_t width = 0, height = 0, halfW = 0, halfH = 0;
  float invHalfW = 0, invHalfH = 0;
  // With these two values a wheel position of 500 normalises to 0 and 1000 to (1000 - 500) * 0.002
  // = 1.
  int32_t wheelCentre = 500;
  float wheelFactor = 0.002f;
  float speedX = 1.3f, speedY = 1.3f;
  uint32_t level = kPlatMouseExclusive | kPlatMouseForeground;
  PlatMouseDelta current{}, previous{};
  int32_t result = 0;
};
Mouse gMouse;

// Maps the area to about -1..1 around its centre. For a width of 640, x = 0 gives -1, 320 gives 0
// and 639 gives 319/320. Call it after changing the position or deltas directly.
void normalise() {
  QInMouseState& s = qInMouseState;
  s.nx = static_cast<float>(s.x - gMouse.halfW) * gMouse.invHalfW;
  s.ny = static_cast<float>(s.y - gMouse.halfH) * gMouse.invHalfH;
  s.nz = static_cast<float>(s.z - gMouse.wheelCentre) * gMouse.wheelFactor;
  s.ndx = static_cast<float>(s.dx) * gMouse.invHalfW;
  s.ndy = static_cast<float>(s.dy) * gMouse.invHalfH;
  s.ndz = static_cast<float>(s.dz) * gMouse.wheelFactor;
}

void deriveButtons() {
  QInMouseState& s = qInMouseState;
  // The order must match the device's button indices 0, 1 and 2.
  int32_t* states[3] = {&s.left, &s.right, &s.middle};
  for (int b = 0; b < 3; ++b)
    *states[b] = qin::buttonState(gMouse.current.buttons[b] & 0x80, gMouse.previous.buttons[b] & 0x80);
}

void moveSystemCursor() {
  int x = qInMouseState.x, y = qInMouseState.y;
  platWindowClientToScreen(qin::gModule.window, &x, &y);
  platCursorSetPos(x, y);
}

float clampUnit(float v) {
  if (!(v >= -1.0f)) return -1.0f;  // NaN too
  return v > 1.0f ? 1.0f : v;
}

}  // namespace

// Only stored here; it takes effect the next time the mouse is acquired.
uint32_t qInSetMouseCoopLevel(uint32_t level) {
  uint32_t previous = gMouse.level;
  gMouse.level = level;
  return previous;
}

int qInMouseInit() {
  qInMouseState.left = qInMouseState.right = qInMouseState.middle = 0;
  gMouse.created = true;
  // Failing to acquire does not fail the init: qInMousePoll tries again while acquired is false.
  gMouse.acquired = platMouseAcquire(gMouse.level) == PlatStatus::Ok;
  qin::gModule.flags[qin::kMouse] |= qin::kPresent;
  // An area set earlier is kept, also across a shutdown, which does not reset it.
  if (gMouse.width < 1) {
    PlatRect r = platWindowClientOnScreen(qin::gModule.window);
    qInMouseSetArea(r.right - r.left, r.bottom - r.top);
  }
  qInMouseCenter();
  return 0;
}

// Position, area, speed and cooperative level survive; deltas, buttons and device samples do not.
int qInMouseShutdown() {
  if (gMouse.created) platMouseUnacquire();
  gMouse.created = gMouse.acquired = false;
  gMouse.current = gMouse.previous = PlatMouseDelta{};
  gMouse.result = 0;
  qInMouseState.dx = qInMouseState.dy = qInMouseState.dz = 0;
  qInMouseState.left = qInMouseState.right = qInMouseState.middle = 0;
  qin::gModule.flags[qin::kMouse] = 0;
  qin::gModule.enabled[qin::kMouse] = 0;
  return 1;
}

void qInMouseSetArea(int32_t width, int32_t height) {
  gMouse.width = width;
  gMouse.height = height;
  gMouse.halfW = width / 2;
  gMouse.halfH = height / 2;
  // A width below 2 halves to 0; the factor is then 0 and normalised values become 0 instead of
  // dividing by zero.
  gMouse.invHalfW = gMouse.halfW > 0 ? 1.0f / static_cast<float>(gMouse.halfW) : 0.0f;
  gMouse.invHalfH = gMouse.halfH > 0 ? 1.0f / static_cast<float>(gMouse.halfH) : 0.0f;
  gMouse.wheelCentre = 500;
  gMouse.wheelFactor = 0.002f;
}

void qInMouseCenter() {
  qInMouseState.x = gMouse.halfW;
  qInMouseState.y = gMouse.halfH;
  qInMouseState.nx = qInMouseState.ny = 0;
  moveSystemCursor();
}

void qInMouseSetNormPos(float nx, float ny) {
  nx = clampUnit(nx);
  ny = clampUnit(ny);
  qInMouseState.nx = nx;
  qInMouseState.ny = ny;
  // With a half width of 320, nx = 0.5 gives 160 + 320 = 480.
  qInMouseState.x = static_cast<int32_t>(static_cast<float>(gMouse.halfW) * nx) + gMouse.halfW;
  qInMouseState.y = static_cast<int32_t>(static_cast<float>(gMouse.halfH) * ny) + gMouse.halfH;
  moveSystemCursor();
}

// Takes the position as given, without moving the system cursor or clamping; the next successful
// poll clamps it.
void qInMouseSetScreenPos(int32_t sx, int32_t sy) {
  int x = sx, y = sy;
  platWindowScreenToClient(qin::gModule.window, &x, &y);
  qInMouseState.x = x;
  qInMouseState.y = y;
  normalise();
}

void qInMouseSetSpeed(float horizontal, float vertical) {
  gMouse.speedX = horizontal;
  gMouse.speedY = vertical;
}

QInMouseState* qInGetMouseState() { return &qInMouseState; }

// The result is the status of the latest poll, 0 for success, and is returned even when no
// destination is given.
int32_t qInCopyMouseState(QInMouseState* destination) {
  if (destination) *destination = qInMouseState;
  return gMouse.result;
}

int32_t qInMouseButtonState(int32_t button) {
  switch (button) {
    case 1: return qInMouseState.left;
    case 2: return qInMouseState.right;
    case 3: return qInMouseState.middle;
  }
  return 0;
}

int qInMouseEnable() { return qin::enableDevice(qin::kMouse, gMouse.created, qInMouseResetDeltas); }

int qInMouseDisable() { return qin::disableDevice(qin::kMouse); }

void qInMousePoll(int dispatch) {
  QInMouseState& s = qInMouseState;
  s.dx = s.dy = 0;
  if (!gMouse.acquired) {
    if (platMouseAcquire(gMouse.level) != PlatStatus::Ok) {
      gMouse.result = kQInErrInputLost;
      return;
    }
    gMouse.acquired = true;
  }
  // Read into a local first, so a failed read leaves both button samples as they were.
  PlatMouseDelta fresh{};
  PlatStatus st = platMouseRead(&fresh);
  if (st == PlatStatus::InputLost) {
    gMouse.acquired = platMouseAcquire(gMouse.level) == PlatStatus::Ok;
    gMouse.result = kQInErrInputLost;
    return;
  }
  if (st != PlatStatus::Ok) {
    gMouse.result = qin::resultOf(st);
    QIN_REPORT(gMouse.result);
    return;
  }
  gMouse.previous = gMouse.current;
  gMouse.current = fresh;
  // Truncated towards zero, as the cursor has always moved.
  s.dx = static_cast<int32_t>(static_cast<float>(fresh.dx) * gMouse.speedX);
  s.dy = static_cast<int32_t>(static_cast<float>(fresh.dy) * gMouse.speedY);
  s.dz = fresh.dz;
  s.x += s.dx;
  s.y += s.dy;
  s.z += s.dz;
  // The upper bound goes first: with a width of 0 it gives -1, which the next line lifts to 0.
  if (s.x > gMouse.width - 1) s.x = gMouse.width - 1;
  if (s.x < 0) s.x = 0;
  if (s.y > gMouse.height - 1) s.y = gMouse.height - 1;
  if (s.y < 0) s.y = 0;
  normalise();
  deriveButtons();
  gMouse.result = 0;
  // Dispatch comes last so that the map's handlers see the finished state.
  if (dispatch)
    if (CQCmdMap* map = qInGetCmdMap()) map->DispatchMouse();
}

void qInMouseResetDeltas() {
  if (!gMouse.created) return;
  qInMouseState.dx = qInMouseState.dy = qInMouseState.dz = 0;
  qInMouseState.left = qInMouseState.right = qInMouseState.middle = 0;
  // The next poll then sees a button that stays down as held, not pressed.
  gMouse.previous = gMouse.current;
  normalise();
}

// Looks for a button in state 2 and returns the lowest such number, or 0. Without wait it examines
// the state left by an earlier poll, once. Each pass resets deltas and buttons, so a press found
// here is not reported by the getters afterwards.
int32_t qInWaitMouseButton(int wait) {
  if (wait) qInMousePoll(0);
  uint32_t start = platClockTickMs();
  for (;;) {
    int32_t found = 0;
    for (int32_t b = 1; b <= 3 && !found; ++b)
      if (qInMouseButtonState(b) == 2) found = b;
    qInMouseResetDeltas();
    if (found || !wait) return found;
    if (!qin::waitStep(start)) return 0;
    qInMousePoll(0);
  }
}
