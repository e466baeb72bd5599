/*
 * Reads a text list of force effects and plays them on a joystick through SDL haptics, or only
 * logs the calls when headless. platForceLoadProject turns the file into specs and makes one
 * effect object for each; platForceCreateEffects readies those of a given name, and gain,
 * direction, start and stop then work on them until they are released. A null haptic handle in the
 * project marks the headless case and sends calls to the log instead of a device.
 */
#include "plat_force.h"

#include <SDL.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "plat_files.h"
#include "plat_input_internal.h"
#include "plat_test.h"

constexpr int32_t kPlatForceDurationMax = 3600000;

// Owned by its project and not freed on its own, so pointers handed out stay valid until the
// project is released, though calls are refused while created is false. On a device a created
// effect has either sdlId >= 0 or simpleRumble, never both.
struct PlatForceEffect {
  PlatForceProject* project = nullptr;
  PlatForceSpec spec;
  int index = 0;  // among the effects of its name
  int gain = kPlatForceGainMax;
  bool created = false;  // handed out and not released
  int sdlId = -1;  // the haptic effect, -1 when none
  bool simpleRumble = false;  // played with the device's plain rumble
};

// Holds the effects through unique_ptr, so their addresses stay put while the vector grows.
// rumbleReady is set once the plain rumble is initialised and is shared by the project's effects.
struct PlatForceProject {
  PlatJoystick* joystick = nullptr;
  SDL_Haptic* haptic = nullptr;  // null when headless
  bool rumbleReady = false;
  std::vector<std::unique_ptr<PlatForceEffect>> effects;
};

namespace {

std::vector<PlatTestForceEvent> gLog;

void testBegin(const PlatTestOptions&) { gLog.clear(); }
int testEnd() {
  gLog.clear();
  return 0;
}
[[maybe_unused]] const bool gHooked = platTestRegisterHooks({testBegin, testEnd});

void record(const PlatForceEffect* e, const char* what, int value) {
  if (!e->project->haptic) gLog.push_back({e->spec.name, e->index, what, value});
}

struct TypeName {
  std::string_view word;
  PlatForceType type;
};
constexpr TypeName kTypes[] = {{"constant", PlatForceType::Constant}, {"sine", PlatForceType::Sine},
                               {"square", PlatForceType::Square},     {"triangle", PlatForceType::Triangle},
                               {"sawup", PlatForceType::SawUp},       {"sawdown", PlatForceType::SawDown},
                               {"spring", PlatForceType::Spring},     {"damper", PlatForceType::Damper},
                               {"rumble", PlatForceType::Rumble}};

// Takes whole decimal numbers only: from_chars must use up the text, so "12x" and an empty value
// fail. Parsing into 64 bits lets the range check come before the narrowing to 32.
bool number(std::string_view text, int32_t low, int32_t high, int32_t* out) {
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size() || v < low || v > high) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// One line; empty error when it is fine. Blank and comment lines give no spec.
std::string parseLine(std::string_view line, std::vector<PlatForceSpec>* out) {
  auto skipSpace = [&] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  // Cuts the next word off the front of the line; an empty result means the line is used up, which
  // ends the key loop below.
  auto word = [&] {
    skipSpace();
    size_t n = 0;
    while (n < line.size() && line[n] != ' ' && line[n] != '\t') ++n;
    std::string_view w = line.substr(0, n);
    line.remove_prefix(n);
    return w;
  };
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  skipSpace();
  if (line.empty() || line.front() == '#') return {};
  if (word() != "effect") return "expected effect";
  skipSpace();
  if (line.empty() || line.front() != '"') return "expected a quoted name";
  // The name runs to the next quote and has no escapes, so it cannot contain a quote itself.
  size_t close = line.find('"', 1);
  if (close == std::string_view::npos) return "unterminated name";
  PlatForceSpec spec{};
  spec.name = std::string(line.substr(1, close - 1));
  line.remove_prefix(close + 1);
  if (spec.name.empty() || spec.name.size() > kPlatForceNameMax) return "bad name length";
  for (unsigned char c : spec.name)
    if (c < 0x20 || c > 0x7E) return "bad character in name";
  std::string_view type = word();
  auto t = std::find_if(std::begin(kTypes), std::end(kTypes), [&](const TypeName& k) { return k.word == type; });
  if (t == std::end(kTypes)) return "unknown type";
  spec.type = t->type;
  bool haveDuration = false, haveMagnitude = false;
  unsigned seen = 0;
  for (std::string_view w = word(); !w.empty(); w = word()) {
    size_t eq = w.find('=');
    if (eq == std::string_view::npos) return "expected key=value";
    std::string_view key = w.substr(0, eq), value = w.substr(eq + 1);
    static constexpr std::string_view kKeys[] = {"duration", "magnitude", "period", "attack", "fade", "direction"};
    auto k = std::find(std::begin(kKeys), std::end(kKeys), key);
    if (k == std::end(kKeys)) return "unknown key";
    // One bit per key by its place in kKeys: period is third, so its bit is 1 << 2 = 4, and a
    // second period on the line finds it set.
    unsigned bit = 1u << (k - std::begin(kKeys));
    if (seen & bit) return "key given twice";
    seen |= bit;
    bool ok = false;
    if (key == "duration") {
      haveDuration = true;
      if (value == "inf") {
        spec.durationMs = kPlatForceInfinite;
        ok = true;
      } else {
        ok = number(value, 0, kPlatForceDurationMax, &spec.durationMs);
      }
    } else if (key == "magnitude") {
      haveMagnitude = true;
      ok = number(value, 0, kPlatForceGainMax, &spec.magnitude);
    } else if (key == "period") {
      ok = number(value, 1, 60000, &spec.periodMs);
    } else if (key == "attack") {
      ok = number(value, 0, 60000, &spec.attackMs);
    } else if (key == "fade") {
      ok = number(value, 0, 60000, &spec.fadeMs);
    } else {
      ok = number(value, 0, 35999, &spec.direction);
    }
    if (!ok) return "bad value of " + std::string(key);
  }
  if (!haveDuration || !haveMagnitude) return "duration and magnitude are required";
  if (out->size() >= kPlatForceEffectsMax) return "too many effects";
  out->push_back(std::move(spec));
  return {};
}

// ---- SDL haptics ----

Uint16 sdlType(PlatForceType t) {
  switch (t) {
    case PlatForceType::Constant: return SDL_HAPTIC_CONSTANT;
    case PlatForceType::Sine: return SDL_HAPTIC_SINE;
    case PlatForceType::Triangle: return SDL_HAPTIC_TRIANGLE;
    case PlatForceType::SawUp: return SDL_HAPTIC_SAWTOOTHUP;
    case PlatForceType::SawDown: return SDL_HAPTIC_SAWTOOTHDOWN;
    case PlatForceType::Spring: return SDL_HAPTIC_SPRING;
    case PlatForceType::Damper: return SDL_HAPTIC_DAMPER;
    case PlatForceType::Square:  // SDL has no square wave: rumble stands in
    case PlatForceType::Rumble: break;
  }
  // 0 means no SDL type fits, which sends sdlCreate and sdlUpdate to left-right rumble.
  return 0;
}

// Magnitude scaled by gain, both out of kPlatForceGainMax: with 10000 as the maximum, magnitude
// 8000 at gain 5000 gives 4000. The product comes first, since gain divided by the maximum would
// be 0 in integers below full gain.
int32_t level(const PlatForceEffect& e) { return e.spec.magnitude * e.gain / kPlatForceGainMax; }

// The SDL effect record of e at its current gain and direction.
SDL_HapticEffect sdlEffect(const PlatForceEffect& e, Uint16 type) {
  SDL_HapticEffect h;
  std::memset(&h, 0, sizeof h);
  h.type = type;
  const Uint32 length = e.spec.durationMs < 0 ? SDL_HAPTIC_INFINITY : static_cast<Uint32>(e.spec.durationMs);
  // Maps the level onto SDL's signed 16-bit range: 5000 of 10000 gives 16383, and the full level
  // gives 32767.
  const Sint16 strength = static_cast<Sint16>(std::min(level(e) * 32767 / kPlatForceGainMax, 32767));
  SDL_HapticDirection dir{};
  dir.type = SDL_HAPTIC_POLAR;
  dir.dir[0] = e.spec.direction;
  switch (type) {
    case SDL_HAPTIC_CONSTANT:
      h.constant.direction = dir;
      h.constant.length = length;
      h.constant.level = strength;
      h.constant.attack_length = static_cast<Uint16>(e.spec.attackMs);
      h.constant.fade_length = static_cast<Uint16>(e.spec.fadeMs);
      break;
    case SDL_HAPTIC_SINE: case SDL_HAPTIC_TRIANGLE: case SDL_HAPTIC_SAWTOOTHUP: case SDL_HAPTIC_SAWTOOTHDOWN:
      h.periodic.type = type;
      h.periodic.direction = dir;
      h.periodic.length = length;
      h.periodic.period = static_cast<Uint16>(std::max(e.spec.periodMs, 1));
      h.periodic.magnitude = strength;
      h.periodic.attack_length = static_cast<Uint16>(e.spec.attackMs);
      h.periodic.fade_length = static_cast<Uint16>(e.spec.fadeMs);
      break;
    case SDL_HAPTIC_SPRING: case SDL_HAPTIC_DAMPER:
      h.condition.type = type;
      h.condition.direction = dir;
      h.condition.length = length;
      for (int a = 0; a < 3; ++a) {
        // Saturation is unsigned 16-bit where the coefficient is signed, so it gets twice the
        // strength: 16383 becomes 32766, and 32767 becomes 65534, which still fits.
        h.condition.right_sat[a] = h.condition.left_sat[a] = static_cast<Uint16>(strength * 2);
        h.condition.right_coeff[a] = h.condition.left_coeff[a] = strength;
      }
      break;
    case SDL_HAPTIC_LEFTRIGHT:
      h.leftright.length = e.spec.durationMs < 0 ? 0xFFFFFFFFu : length;
      h.leftright.large_magnitude = h.leftright.small_magnitude = static_cast<Uint16>(strength * 2);
      break;
  }
  return h;
}

// Creates e on the device, falling back to left-right rumble and then to the
// plain rumble; false when the device can play none of them.
bool sdlCreate(PlatForceEffect* e) {
  SDL_Haptic* haptic = e->project->haptic;
  const unsigned supported = SDL_HapticQuery(haptic);
  for (Uint16 type : {sdlType(e->spec.type), static_cast<Uint16>(SDL_HAPTIC_LEFTRIGHT)}) {
    // SDL_HapticQuery reports features as bits with the same values as the effect types, so a type
    // can be tested directly.
    if (!type || !(supported & type)) continue;
    SDL_HapticEffect h = sdlEffect(*e, type);
    e->sdlId = SDL_HapticNewEffect(haptic, &h);
    // A device may list a type and still refuse the effect, so a failure moves on to the next
    // type.
    if (e->sdlId >= 0) return true;
  }
  if (!e->project->rumbleReady && SDL_HapticRumbleSupported(haptic) == SDL_TRUE)
    e->project->rumbleReady = SDL_HapticRumbleInit(haptic) == 0;
  e->simpleRumble = e->project->rumbleReady;
  return e->simpleRumble;
}

PlatStatus sdlUpdate(PlatForceEffect* e) {
  // Plain rumble has no effect record to change; platForceStart works out its strength from the
  // gain at that time.
  if (e->simpleRumble || e->sdlId < 0) return PlatStatus::Ok;
  SDL_HapticEffect current;
  std::memset(&current, 0, sizeof current);
  const unsigned supported = SDL_HapticQuery(e->project->haptic);
  Uint16 type = sdlType(e->spec.type);
  if (!type || !(supported & type)) type = SDL_HAPTIC_LEFTRIGHT;
  SDL_HapticEffect h = sdlEffect(*e, type);
  return SDL_HapticUpdateEffect(e->project->haptic, e->sdlId, &h) == 0 ? PlatStatus::Ok : PlatStatus::Failed;
}

// Guards the control calls against null and released effects; the pointer must still belong to a
// live project.
bool usable(const PlatForceEffect* e) { return e && e->created && e->project; }

}  // namespace

const std::vector<PlatTestForceEvent>& platTestForceLog() { return gLog; }

// Parses into a local list and hands it over only if all lines pass. The first bad line stops the
// work, empties *out and puts its number, counted from 1, in *error. Empty text is a valid project
// with no effects. Both out and error may be null.
bool platForceParseProject(const char* text, size_t size, std::vector<PlatForceSpec>* out, std::string* error) {
  std::vector<PlatForceSpec> specs;
  std::string reason;
  if (!text && size) reason = "no text";
  else if (size > kPlatForceFileMax) reason = "file too large";
  std::string_view rest(text ? text : "", text ? size : 0);
  for (int line = 1; reason.empty() && !rest.empty(); ++line) {
    size_t end = rest.find('\n');
    std::string_view l = rest.substr(0, end);
    // The last line may lack a newline: end is then npos, substr has taken all that is left, and
    // rest becomes empty, ending the loop.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (l.find('\0') != std::string_view::npos) reason = "line " + std::to_string(line) + ": bad character";
    else if (std::string why = parseLine(l, &specs); !why.empty()) reason = "line " + std::to_string(line) + ": " + why;
  }
  if (!reason.empty()) {
    if (error) *error = reason;
    if (out) out->clear();
    return false;
  }
  if (out) *out = std::move(specs);
  return true;
}

// Null when the joystick has no force device, the file cannot be opened or parsed, or the haptic
// device does not open. The caller owns the result and gives it back through
// platForceReleaseProject. No effect is put on the device yet.
PlatForceProject* platForceLoadProject(const char* path, PlatJoystick* joystick) {
  if (!path || !platForceDevicePresent(joystick)) return nullptr;
  FILE* f = platFOpen(path, "rb");
  if (!f) return nullptr;
  std::string text;
  char buffer[4096];
  size_t n;
  // Stops once the text is over kPlatForceFileMax; the parser then turns it down without the whole
  // of a huge file being read.
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() <= kPlatForceFileMax)
    text.append(buffer, n);
  std::fclose(f);
  std::vector<PlatForceSpec> specs;
  std::string error;
  if (!platForceParseProject(text.data(), text.size(), &specs, &error)) {
    std::fprintf(stderr, "platform: force project %s not loaded: %s\n", path, error.c_str());
    return nullptr;
  }
  auto project = std::make_unique<PlatForceProject>();
  project->joystick = joystick;
  if (!platIsHeadless()) {
    SDL_Joystick* device = static_cast<SDL_Joystick*>(platinput::joystickSdlDevice(joystick));
    project->haptic = device ? SDL_HapticOpenFromJoystick(device) : nullptr;
    if (!project->haptic) return nullptr;
  }
  for (PlatForceSpec& spec : specs) {
    auto e = std::make_unique<PlatForceEffect>();
    e->project = project.get();
    // Counts earlier effects of the same name: "hit", "boom", "hit" get 0, 0 and 1. It must run
    // before the move below, which takes spec.name away.
    for (const auto& other : project->effects) e->index += other->spec.name == spec.name;
    e->spec = std::move(spec);
    project->effects.push_back(std::move(e));
  }
  return project.release();
}

// Returns how many effects of that name are ready, which may exceed max: with three playable ones
// and max 2, all three are created, out gets two and 3 is returned. Effects already created are
// handed out again, not made twice; those the device cannot play are left out of the count.
int platForceCreateEffects(PlatForceProject* project, const char* name, PlatForceEffect** out, int max) {
  if (!project || !name) return 0;
  int count = 0;
  for (auto& e : project->effects) {
    if (e->spec.name != name) continue;
    if (!e->created) {
      if (project->haptic && !sdlCreate(e.get())) continue;
      e->created = true;
    }
    if (out && count < max) out[count] = e.get();
    ++count;
  }
  return count;
}

void platForceReleaseEffects(PlatForceProject* project, const char* name) {
  if (!project || !name) return;
  for (auto& e : project->effects) {
    if (e->spec.name != name || !e->created) continue;
    if (project->haptic && e->sdlId >= 0) SDL_HapticDestroyEffect(project->haptic, e->sdlId);
    e->sdlId = -1;
    e->simpleRumble = false;
    e->created = false;
    e->gain = kPlatForceGainMax;
  }
}

// Frees the effects as well, so pointers from platForceCreateEffects must not be used afterwards.
void platForceReleaseProject(PlatForceProject* project) {
  if (!project) return;
  if (project->haptic) SDL_HapticClose(project->haptic);  // destroys its effects too
  delete project;
}

PlatStatus platForceGain(PlatForceEffect* effect, int gain) {
  if (!usable(effect)) return PlatStatus::InvalidArg;
  effect->gain = std::clamp(gain, 0, kPlatForceGainMax);
  record(effect, "gain", effect->gain);
  return effect->project->haptic ? sdlUpdate(effect) : PlatStatus::Ok;
}

PlatStatus platForceDirection(PlatForceEffect* effect, int hundredthsOfDegree) {
  if (!usable(effect)) return PlatStatus::InvalidArg;
  // Wraps into 0..35999, negatives included, since % keeps the sign: -9000 becomes 27000 and 36000
  // becomes 0. The log keeps the value as given.
  effect->spec.direction = ((hundredthsOfDegree % 36000) + 36000) % 36000;
  record(effect, "direction", hundredthsOfDegree);
  return effect->project->haptic ? sdlUpdate(effect) : PlatStatus::Ok;
}

PlatStatus platForceStart(PlatForceEffect* effect, int iterations) {
  if (!usable(effect) || iterations < 1) return PlatStatus::InvalidArg;
  record(effect, "start", iterations);
  SDL_Haptic* haptic = effect->project->haptic;
  if (!haptic) return PlatStatus::Ok;
  if (effect->simpleRumble) {
    const Uint32 length = effect->spec.durationMs < 0 ? SDL_HAPTIC_INFINITY : static_cast<Uint32>(effect->spec.durationMs);
    // SDL takes the rumble strength as a fraction from 0 to 1, so the division is done in float:
    // 4000 of 10000 gives 0.4.
    return SDL_HapticRumblePlay(haptic, static_cast<float>(level(*effect)) / kPlatForceGainMax, length) == 0
               ? PlatStatus::Ok
               : PlatStatus::Failed;
  }
  return SDL_HapticRunEffect(haptic, effect->sdlId, static_cast<Uint32>(iterations)) == 0 ? PlatStatus::Ok
                                                                                         : PlatStatus::Failed;
}

PlatStatus platForceStop(PlatForceEffect* effect) {
  if (!usable(effect)) return PlatStatus::InvalidArg;
  record(effect, "stop", 0);
  SDL_Haptic* haptic = effect->project->haptic;
  if (!haptic) return PlatStatus::Ok;
  // Has to mirror the choice made in platForceStart: a plain rumble effect has sdlId -1 and cannot
  // be stopped through it.
  if (effect->simpleRumble) return SDL_HapticRumbleStop(haptic) == 0 ? PlatStatus::Ok : PlatStatus::Failed;
  return SDL_HapticStopEffect(haptic, effect->sdlId) == 0 ? PlatStatus::Ok : PlatStatus::Failed;
}
