// The SDL2 back end of input: keyboard and mouse events from the core's event
// pump, joysticks and game controllers read when the engine reads them.
#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "plat_core_internal.h"
#include "plat_input_internal.h"

namespace {

// Turns SDL's events and device state into the input layer's own terms. Keyboard, mouse and focus
// changes are pushed: once sdlInit has registered onEvent, they are forwarded to the platinput
// callbacks as the core pumps events. Joysticks are pulled: their events are swallowed, and
// sdlJoystickRead samples the device on demand through the Handle that sdlJoystickOpen allocates
// and sdlJoystickClose frees. Opening depends on sdlInit having brought the joystick subsystem up;
// without it the count is zero and opens fail. The cursor, key layout and lock queries ask SDL
// directly and keep no state here.
struct Handle {
  // Null for a plain joystick. It decides both which layout sdlJoystickRead fills in and which SDL
  // close call is made.
  SDL_GameController* controller = nullptr;
  SDL_Joystick* joystick = nullptr;  // the controller's own, or a plain joystick
};

bool gJoystickSubsystem = false;

int mouseButtonIndex(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
  }
  return -1;
}

// True marks the event as consumed. False does not mean that nothing was done: a focus change is
// forwarded here and still passed on.
bool onEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // The device reports changes only: the system's key repeat is not input.
      if (!e.key.repeat) platinput::keyEvent(platScanFromSdlScancode(e.key.keysym.scancode), e.type == SDL_KEYDOWN);
      return true;
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
      return true;  // text comes from the keys and their layout
    case SDL_MOUSEMOTION:
      platinput::mouseMotion(e.motion.xrel, e.motion.yrel, 0);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      platinput::mouseButton(mouseButtonIndex(e.button.button), e.type == SDL_MOUSEBUTTONDOWN);
      return true;
    case SDL_MOUSEWHEEL: {
      // A flipped wheel reports its sign reversed, so it is negated back. Two notches towards the
      // user (y = -2, not flipped) arrive as dz = -240.
      int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      platinput::mouseMotion(0, 0, notches * 120);
      return true;
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) platinput::focusChanged(true);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) platinput::focusChanged(false);
      return false;  // the core turns it into window messages too
    case SDL_JOYAXISMOTION: case SDL_JOYBALLMOTION: case SDL_JOYHATMOTION: case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: case SDL_JOYDEVICEADDED: case SDL_JOYDEVICEREMOVED: case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN: case SDL_CONTROLLERBUTTONUP: case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED: case SDL_CONTROLLERDEVICEREMAPPED:
      return true;  // read when the engine reads the device
  }
  return false;
}

// Angles run clockwise from up, so right is 9000. A combination without a case, such as up and
// down together, counts as centred.
uint32_t hatToPov(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
  }
  return kPlatPovCentred;
}

// A game controller's buttons in the order players expect them numbered.
constexpr SDL_GameControllerButton kControllerButtons[] = {
    SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE};

// Triggers rest at 0 and press to 32767: spread over the whole axis so a
// released trigger reads as the axis minimum.
int32_t trigger(Sint16 v) { return std::clamp(static_cast<int32_t>(v) * 2 - 32767, -32768, 32767); }

}  // namespace

void platinput::sdlInit() {
  // Registered before the joystick subsystem is tried, so keyboard and mouse work even when
  // joysticks are unavailable.
  platcore::addSdlEventHandler(onEvent);
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0) {
    gJoystickSubsystem = true;
    // Haptics are started separately so that a failure costs force feedback alone and leaves
    // joysticks usable.
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0)
      std::fprintf(stderr, "platform: no force feedback: %s\n", SDL_GetError());
  } else {
    std::fprintf(stderr, "platform: joysticks unavailable: %s\n", SDL_GetError());
  }
}

// SDL_NumJoysticks is negative on error; the clamp turns that into "none".
int platinput::sdlJoystickCount() { return gJoystickSubsystem ? std::max(SDL_NumJoysticks(), 0) : 0; }

// On success the caller owns the handle and must give it to sdlJoystickClose. On failure neither
// out nor handle is written.
bool platinput::sdlJoystickOpen(int index, JoyDevice* out, void** handle) {
  if (!gJoystickSubsystem || index < 0 || index >= SDL_NumJoysticks()) return false;
  auto* h = new Handle;
  if (SDL_IsGameController(index)) {
    h->controller = SDL_GameControllerOpen(index);
    // This joystick belongs to the controller and goes away with it, so it must not be closed on
    // its own.
    if (h->controller) h->joystick = SDL_GameControllerGetJoystick(h->controller);
  }
  // Also the fallback for a device SDL knows as a controller but could not open as one.
  if (!h->controller) h->joystick = SDL_JoystickOpen(index);
  if (!h->joystick) {
    std::fprintf(stderr, "platform: cannot open joystick %d: %s\n", index, SDL_GetError());
    delete h;
    return false;
  }
  if (h->controller) {
    const char* name = SDL_GameControllerName(h->controller);
    out->name = name ? name : "Game controller";
    // Bits 0 to 5: two sticks and two triggers. The slider bits stay clear.
    out->axisMask = 0x3F;
    out->buttons = static_cast<int>(std::size(kControllerButtons));
    out->povs = 1;
  } else {
    const char* name = SDL_JoystickName(h->joystick);
    out->name = name ? name : "Joystick";
    int axes = std::clamp(SDL_JoystickNumAxes(h->joystick), 0, 8);
    // The lowest bits, one per axis: three axes give 0b111. The clamps here and below keep the
    // counts within the arrays of PlatJoyRaw.
    out->axisMask = (1u << axes) - 1u;
    out->buttons = std::clamp(SDL_JoystickNumButtons(h->joystick), 0, 128);
    out->povs = std::clamp(SDL_JoystickNumHats(h->joystick), 0, 4);
  }
  // The query can also return -1 for an error, so the test is for exactly 1.
  out->force = SDL_JoystickIsHaptic(h->joystick) == 1;
  *handle = h;
  return true;
}

void* platinput::sdlJoystickDevice(void* handle) {
  return handle ? static_cast<Handle*>(handle)->joystick : nullptr;
}

// Closing the controller releases its joystick too, hence one close or the other. The handle must
// not be null.
void platinput::sdlJoystickClose(void* handle) {
  auto* h = static_cast<Handle*>(handle);
  if (h->controller) SDL_GameControllerClose(h->controller);
  else if (h->joystick) SDL_JoystickClose(h->joystick);
  delete h;
}

// A null handle or an unplugged device gives false and leaves out as it was.
bool platinput::sdlJoystickRead(void* handle, PlatJoyRaw* out) {
  auto* h = static_cast<Handle*>(handle);
  if (!h || !SDL_JoystickGetAttached(h->joystick)) return false;
  *out = PlatJoyRaw{};
  // Zero would mean "pointing up", so unused points of view have to be set to centred explicitly.
  for (uint32_t& p : out->pov) p = kPlatPovCentred;
  if (SDL_GameController* c = h->controller) {
    out->axis[0] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    out->axis[1] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
    out->axis[2] = trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    out->axis[3] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    out->axis[4] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY);
    out->axis[5] = trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    for (size_t b = 0; b < std::size(kControllerButtons); ++b)
      out->buttons[b] = SDL_GameControllerGetButton(c, kControllerButtons[b]) ? 0x80 : 0;
    // A controller's d-pad is four buttons. They are rebuilt into hat bits so that hatToPov serves
    // both kinds of device: up with right gives 4500.
    Uint8 hat = 0;
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
    out->pov[0] = hatToPov(hat);
    return true;
  }
  SDL_Joystick* j = h->joystick;
  // A negative count, SDL's error result, makes the loop run zero times; the axes then stay at 0.
  int axes = std::min(SDL_JoystickNumAxes(j), 8);
  for (int a = 0; a < axes; ++a) out->axis[a] = SDL_JoystickGetAxis(j, a);
  int buttons = std::min(SDL_JoystickNumButtons(j), 128);
  for (int b = 0; b < buttons; ++b) out->buttons[b] = SDL_JoystickGetButton(j, b) ? 0x80 : 0;
  int hats = std::min(SDL_JoystickNumHats(j), 4);
  for (int p = 0; p < hats; ++p) out->pov[p] = hatToPov(SDL_JoystickGetHat(j, p));
  return true;
}

void platinput::sdlSetRelativeMouse(bool on) { SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE); }

void platinput::sdlWarpCursor(int x, int y) {
  PlatWindow* main = platMainWindow();
  if (!main || !main->sdl) {
    SDL_WarpMouseGlobal(x, y);
    return;
  }
  // Warped inside the window, SDL knows where the cursor went and reports the
  // jump as one motion event, which is dropped: the program moved the cursor,
  // the player did not move the mouse.
  int wx = 0, wy = 0;
  // SDL wants window coordinates here: screen x 500 with the window at 100 becomes 400.
  SDL_GetWindowPosition(main->sdl, &wx, &wy);
  SDL_WarpMouseInWindow(main->sdl, x - wx, y - wy);
  SDL_FlushEvent(SDL_MOUSEMOTION);
}

void platinput::sdlCursorPos(int* x, int* y) { SDL_GetGlobalMouseState(x, y); }

// Function keys and other keys without a character have keycodes far above 0xFF, so they fall
// through both ranges and the switch and give 0.
int platinput::sdlKeyChar(int sdlScancode) {
  if (sdlScancode <= 0 || sdlScancode >= SDL_NUM_SCANCODES) return 0;
  SDL_Keycode k = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sdlScancode));
  // Keys of the layout that give a character in the 8-bit code page.
  if (k >= 0x20 && k < 0x7F) return k;
  if (k >= 0xA0 && k <= 0xFF) return k;
  switch (k) {
    case SDLK_RETURN: return '\r';
    case SDLK_BACKSPACE: return '\b';
    case SDLK_TAB: return '\t';
    case SDLK_ESCAPE: return 27;
  }
  return 0;
}

bool platinput::sdlLockState(PlatLockKey key) {
  // These modifier bits hold the toggled state of the locks, not whether the key is down at the
  // moment.
  SDL_Keymod m = SDL_GetModState();
  switch (key) {
    case PlatLockKey::Num: return (m & KMOD_NUM) != 0;
    case PlatLockKey::Caps: return (m & KMOD_CAPS) != 0;
    case PlatLockKey::Scroll: return (m & KMOD_SCROLL) != 0;
  }
  return false;
}
