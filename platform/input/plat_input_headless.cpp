// The headless back end of input: keys, mouse motion, joystick positions and
// focus changes come from tests (plat_test.h) or from the input script named
// by TROV_INPUT_SCRIPT, so timed runs and demo reels can play input.
//
// Script: text, one event a line, a time in milliseconds after the script
// started, then the event; '#' starts a comment:
//   500 key 0x1C down            540 key 0x1C up
//   900 mouse 12 -3 0 1          (dx dy dz buttons: bits left, right, middle)
//   950 joy 0 axis 0 -32768      (axes 0..7: x y z rx ry rz slider0 slider1)
//   960 joy 0 button 3 down      (buttons 1..128)
//   970 joy 0 pov 0 9000         (hundredths of a degree, or "centre")
//   1000 focus off               1100 focus on
//   1200 close
// Times never go back. A script with a bad line is refused whole, with the
// line's number on the error stream.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "plat_core_internal.h"
#include "plat_input_internal.h"
#include "plat_test.h"

namespace {

constexpr int kMaxFakeJoysticks = 8;
constexpr size_t kMaxScriptBytes = 16u << 20;
constexpr size_t kMaxLineBytes = 256;

enum class Kind { Key, Mouse, JoyAxis, JoyButton, JoyPov, Focus, Close };

struct ScriptEvent {
  uint32_t timeMs;
  Kind kind;
  int a = 0, b = 0, c = 0, d = 0;
};

struct Headless {
  PlatJoyRaw joy[kMaxFakeJoysticks];
  unsigned mouseButtons = 0;
  std::vector<ScriptEvent> script;
  size_t next = 0;
  uint32_t startMs = 0;
  bool envChecked = false;
  bool pumping = false;
};

Headless& headless() {
  static Headless* s = new Headless;
  return *s;
}

void centreJoysticks() {
  for (PlatJoyRaw& r : headless().joy) {
    r = PlatJoyRaw{};
    for (uint32_t& p : r.pov) p = kPlatPovCentred;
  }
}

void postToMain(uint32_t id, uintptr_t wparam) {
  if (PlatWindow* w = platMainWindow()) platMsgPost(w, id, wparam, 0);
}

void setFocus(bool focused) {
  if (focused == platinput::focused()) return;
  platinput::focusChanged(focused);
  // As the SDL back end does: the window hears it as activation and focus.
  if (PlatWindow* w = platMainWindow()) w->focus = focused;
  postToMain(kPlatMsgActivate, static_cast<uintptr_t>(focused ? kPlatActive : kPlatInactive));
  postToMain(focused ? kPlatMsgSetFocus : kPlatMsgKillFocus, 0);
}

void setMouseButtons(unsigned buttons) {
  for (int b = 0; b < 3; ++b) platinput::mouseButton(b, (buttons >> b) & 1u);
  headless().mouseButtons = buttons & 7u;
}

bool parseInt(const std::string& word, long long lo, long long hi, int* out) {
  if (word.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(word.c_str(), &end, 0);
  if (errno || *end || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

// One line to an event; false when the line is not one of the forms above.
bool parseLine(const std::string& line, ScriptEvent* e) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string word; in >> word;) w.push_back(word);
  int time = 0;
  if (w.size() < 2 || !parseInt(w[0], 0, INT_MAX, &time)) return false;
  e->timeMs = static_cast<uint32_t>(time);
  const std::string& verb = w[1];
  auto upDown = [](const std::string& s, int* out) {
    if (s == "down") *out = 1;
    else if (s == "up") *out = 0;
    else return false;
    return true;
  };
  if (verb == "key" && w.size() == 4) {
    e->kind = Kind::Key;
    return parseInt(w[2], 1, 255, &e->a) && upDown(w[3], &e->b);
  }
  if (verb == "mouse" && w.size() == 6) {
    e->kind = Kind::Mouse;
    return parseInt(w[2], -65536, 65536, &e->a) && parseInt(w[3], -65536, 65536, &e->b) &&
           parseInt(w[4], -65536, 65536, &e->c) && parseInt(w[5], 0, 7, &e->d);
  }
  if (verb == "joy" && w.size() >= 5) {
    if (!parseInt(w[2], 0, kMaxFakeJoysticks - 1, &e->a)) return false;
    const std::string& what = w[3];
    if (what == "axis" && w.size() == 6) {
      e->kind = Kind::JoyAxis;
      return parseInt(w[4], 0, 7, &e->b) && parseInt(w[5], -32768, 32767, &e->c);
    }
    if (what == "button" && w.size() == 6) {
      e->kind = Kind::JoyButton;
      return parseInt(w[4], 1, 128, &e->b) && upDown(w[5], &e->c);
    }
    if (what == "pov" && w.size() == 6) {
      e->kind = Kind::JoyPov;
      if (!parseInt(w[4], 0, 3, &e->b)) return false;
      if (w[5] == "centre") {
        e->c = -1;
        return true;
      }
      return parseInt(w[5], 0, 35999, &e->c);
    }
    return false;
  }
  if (verb == "focus" && w.size() == 3) {
    e->kind = Kind::Focus;
    if (w[2] == "on") e->a = 1;
    else if (w[2] == "off") e->a = 0;
    else return false;
    return true;
  }
  if (verb == "close" && w.size() == 2) {
    e->kind = Kind::Close;
    return true;
  }
  return false;
}

bool parseScript(const std::string& text, std::vector<ScriptEvent>* out, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  uint32_t last = 0;
  while (std::getline(in, line)) {
    ++number;
    auto fail = [&](const char* why) {
      if (error) *error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    if (line.size() > kMaxLineBytes) return fail("too long");
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    ScriptEvent e{};
    if (!parseLine(line, &e)) return fail("not an input event");
    if (e.timeMs < last) return fail("time goes back");
    last = e.timeMs;
    out->push_back(e);
  }
  return true;
}

void play(const ScriptEvent& e) {
  Headless& h = headless();
  switch (e.kind) {
    case Kind::Key: platinput::keyEvent(e.a, e.b != 0); break;
    case Kind::Mouse:
      platinput::mouseMotion(e.a, e.b, e.c);
      setMouseButtons(static_cast<unsigned>(e.d));
      break;
    case Kind::JoyAxis: h.joy[e.a].axis[e.b] = e.c; break;
    case Kind::JoyButton: h.joy[e.a].buttons[e.b - 1] = e.c ? 0x80 : 0; break;
    case Kind::JoyPov: h.joy[e.a].pov[e.b] = e.c < 0 ? kPlatPovCentred : static_cast<uint32_t>(e.c); break;
    case Kind::Focus: setFocus(e.a != 0); break;
    case Kind::Close: postToMain(kPlatMsgClose, 0); break;
  }
}

bool startScript(const std::string& text, std::string* error) {
  std::vector<ScriptEvent> events;
  if (!parseScript(text, &events, error)) return false;
  Headless& h = headless();
  h.script = std::move(events);
  h.next = 0;
  h.startMs = platClockTickMs();
  return true;
}

void loadScriptFromEnvironment() {
  const char* path = std::getenv("TROV_INPUT_SCRIPT");
  if (!path || !*path) return;
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (in) {
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  std::string error;
  if (!in) {
    error = std::string("cannot be read: ") + std::strerror(errno);
  } else if (text.size() > kMaxScriptBytes) {
    error = "larger than 16 MiB";
  } else if (startScript(text, &error)) {
    return;
  }
  std::fprintf(stderr, "platform: input script %s refused, %s\n", path, error.c_str());
}

void pumpScriptForCore() { platinput::headlessPumpScript(); }
[[maybe_unused]] const bool gPumpHooked = (platcore::addHeadlessPump(pumpScriptForCore), true);

}  // namespace

// ---- the back end ---------------------------------------------------------

int platinput::headlessJoystickCount() {
  if (!platTestActive()) return 0;
  return std::min(platTestOptions().joysticks, kMaxFakeJoysticks);
}

bool platinput::headlessJoystickOpen(int index, JoyDevice* out) {
  if (index < 0 || index >= headlessJoystickCount()) return false;
  const PlatTestOptions& o = platTestOptions();
  out->name = "Test Joystick " + std::to_string(index + 1);
  out->axisMask = o.joystickAxisMask & 0xFFu;
  out->buttons = 12;
  out->povs = 1;
  out->force = o.joystickForce;
  return true;
}

bool platinput::headlessJoystickRead(int index, PlatJoyRaw* out) {
  if (index < 0 || index >= headlessJoystickCount()) return false;
  *out = headless().joy[index];
  return true;
}

void platinput::headlessPumpScript() {
  Headless& h = headless();
  if (h.pumping) return;  // a played event may peek the queue again
  if (!h.envChecked) {
    h.envChecked = true;
    if (!platTestActive()) loadScriptFromEnvironment();
  }
  h.pumping = true;
  uint32_t now = platClockTickMs() - h.startMs;
  while (h.next < h.script.size() && h.script[h.next].timeMs <= now) play(h.script[h.next++]);
  h.pumping = false;
}

void platinput::headlessReset() {
  Headless& h = headless();
  centreJoysticks();
  h.mouseButtons = 0;
  h.script.clear();
  h.next = 0;
  h.startMs = 0;
  h.envChecked = true;  // under a test only the test's script plays
}

// ---- test hooks -----------------------------------------------------------

void platTestInjectKey(int scan, bool down) { platinput::keyEvent(scan, down); }

void platTestInjectMouse(int dx, int dy, int dz, unsigned buttons) {
  platinput::mouseMotion(dx, dy, dz);
  setMouseButtons(buttons);
}

void platTestInjectJoystick(int index, const PlatJoyState& raw) {
  if (index < 0 || index >= kMaxFakeJoysticks) return;
  PlatJoyRaw& r = headless().joy[index];
  const int32_t axes[8] = {raw.x, raw.y, raw.z, raw.rx, raw.ry, raw.rz, raw.slider[0], raw.slider[1]};
  std::memcpy(r.axis, axes, sizeof r.axis);
  std::memcpy(r.pov, raw.pov, sizeof r.pov);
  std::memcpy(r.buttons, raw.buttons, sizeof r.buttons);
}

void platTestSetFocus(bool focused) { setFocus(focused); }

bool platTestPlayInputScript(const std::string& text, std::string* error) { return startScript(text, error); }
