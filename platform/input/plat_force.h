// Force feedback: projects of named effects read from our own text file, played
// on a joystick that can push back (SDL haptics; headless: recorded in the
// test log).
//
// Project file: one effect per line,
//   effect "<name>" <type> duration=<ms|inf> magnitude=<0..10000>
//          [period=<ms>] [attack=<ms>] [fade=<ms>] [direction=<hundredths>]
// types constant sine square triangle sawup sawdown spring damper rumble;
// blank lines and lines starting with # are skipped. Several lines with one
// name make a name with several effects. A malformed file loads no project.
//
// Each effect keeps its own parameters: a gain or direction change alters only
// that value of that effect. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plat_core.h"
#include "plat_input.h"

struct PlatForceProject;  // opaque
struct PlatForceEffect;  // opaque, owned by its project

enum class PlatForceType : int32_t { Constant, Sine, Square, Triangle, SawUp, SawDown, Spring, Damper, Rumble };

constexpr int32_t kPlatForceInfinite = -1;  // duration "inf"
constexpr int32_t kPlatForceGainMax = 10000;
constexpr size_t kPlatForceFileMax = 64 * 1024;
constexpr size_t kPlatForceEffectsMax = 256;
constexpr size_t kPlatForceNameMax = 63;

struct PlatForceSpec {
  std::string name;
  PlatForceType type;
  int32_t durationMs;  // kPlatForceInfinite or 0..kPlatForceDurationMax
  int32_t magnitude;  // 0..10000
  int32_t periodMs = 0;
  int32_t attackMs = 0;
  int32_t fadeMs = 0;
  int32_t direction = 0;  // hundredths of a degree, 0..35999
};

// Parses a project text. False with a one-line reason ("line 3: ...") and no
// effects when any line is malformed.
bool platForceParseProject(const char* text, size_t size, std::vector<PlatForceSpec>* out, std::string* error);

// Can this joystick play effects? (SDL: it has haptics; headless: the fake
// joystick was made with force feedback.)
bool platForceDevicePresent(PlatJoystick* joystick);
// Null when there is no such file, the file is malformed (one line on the
// error stream), or the joystick cannot play effects.
PlatForceProject* platForceLoadProject(const char* path, PlatJoystick* joystick);
// Writes up to max effects of that name to out and returns how many the name
// has (0: no such name). The effects live until released.
int platForceCreateEffects(PlatForceProject* project, const char* name, PlatForceEffect** out, int max);
void platForceReleaseEffects(PlatForceProject* project, const char* name);
void platForceReleaseProject(PlatForceProject* project);
PlatStatus platForceGain(PlatForceEffect* effect, int gain);  // 0..10000, scales the magnitude
PlatStatus platForceDirection(PlatForceEffect* effect, int hundredthsOfDegree);
PlatStatus platForceStart(PlatForceEffect* effect, int iterations);
PlatStatus platForceStop(PlatForceEffect* effect);
