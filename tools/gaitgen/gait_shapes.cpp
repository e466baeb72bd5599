// The gait and one-shot shapes: closed-form foot paths (a planted stretch
// moving backward at the stride's speed, then a raised cosine swing), a hip
// that carries the stride and bobs twice per loop, and arms swinging against
// the legs.
#include "gait_shapes.h"

#include <cmath>
#include <cstdio>

namespace gaitgen {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kKeysPerSecond = 30.0f;

struct Pose {
  const char* name;
  float ax = 0, ay = 0, az = 0;  // rotation angles about x, y, z
  float x = 0, y = 0, z = 0;
};

class TextWriter {
 public:
  void Frame(uint32_t index, const std::vector<Pose>& poses) {
    char line[192];
    std::snprintf(line, sizeof line, "Frame %u\n", index);
    text += line;
    for (const Pose& p : poses) {
      std::snprintf(line, sizeof line, "Object %s Scaling 1 1 1 Rotation %.6f %.6f %.6f Translation %.6f %.6f %.6f\n",
                    p.name, p.ax, p.ay, p.az, p.x, p.y, p.z);
      text += line;
    }
  }
  std::string text;
};

float lift(const LegGeometry& g) { return g.footLift > 0.0f ? g.footLift : g.hipHeight * 0.25f; }

// A foot at a phase of its own cycle: planted from 0 to duty, swinging after.
Pose footAt(const char* name, float x, float phase, float duty, float stride, float height) {
  Pose p{name};
  p.x = x;
  phase -= std::floor(phase);
  const float reach = stride * duty * 0.5f;
  if (phase < duty) {
    p.z = -reach + stride * phase;
  } else {
    const float s = (phase - duty) / (1.0f - duty);
    p.z = reach - 2.0f * reach * (1.0f - std::cos(kPi * s)) * 0.5f;
    p.y = height * std::sin(kPi * s);
    p.ax = -0.3f * std::sin(kPi * s);  // toes down through the swing
  }
  return p;
}

// Arms and hands swinging against the legs by the same phase.
void addUpperBody(const LegGeometry& g, float phase, float swing, float hipY, float hipZ, float twist,
                  std::vector<Pose>* poses) {
  const float h = g.hipHeight, w = g.hipWidth;
  const float a = swing * std::sin(2.0f * kPi * phase);
  Pose torso{"torso"};
  torso.y = hipY + 0.3f * h;
  torso.z = hipZ;
  torso.ay = -twist;
  poses->push_back(torso);
  const float shoulder = hipY + 0.55f * h, armLength = 0.45f * h;
  // The left arm swings forward while the left foot is planted.
  Pose larm{"larm", -a, 0, 0, -1.4f * w, shoulder, hipZ};
  Pose rarm{"rarm", a, 0, 0, 1.4f * w, shoulder, hipZ};
  Pose lhand{"lhand", -a, 0, 0, -1.4f * w, shoulder - armLength * std::cos(a), hipZ - armLength * std::sin(a)};
  Pose rhand{"rhand", a, 0, 0, 1.4f * w, shoulder - armLength * std::cos(a), hipZ + armLength * std::sin(a)};
  poses->insert(poses->end(), {larm, rarm, lhand, rhand});
}

std::string oneShotText(const LegGeometry& g, const char* kind) {
  const std::string k = kind;
  const uint32_t frames = 30;
  const float h = g.hipHeight, w = g.hipWidth;
  TextWriter out;
  for (uint32_t f = 0; f < frames; ++f) {
    float u = static_cast<float>(f) / static_cast<float>(frames - 1);
    if (k.rfind("getup", 0) == 0) u = 1.0f - u;  // a get-up is its fall played back
    const float e = (1.0f - std::cos(kPi * u)) * 0.5f, bump = std::sin(kPi * u);
    float hipY = h, hipX = 0, hipZ = 0, pitch = 0, roll = 0;
    if (k == "fallf" || k == "getupf") {
      hipY = h - 0.65f * h * e, hipZ = -0.3f * h * e, pitch = -1.3f * e;
    } else if (k == "fallb" || k == "getupb") {
      hipY = h - 0.65f * h * e, hipZ = 0.3f * h * e, pitch = 1.3f * e;
    } else if (k == "landf" || k == "landb") {
      hipY = h - 0.3f * h * bump, pitch = (k == "landf" ? -0.2f : 0.2f) * bump;
    } else {  // collapser: down onto the right side
      hipY = h - 0.7f * h * e, hipX = 0.4f * h * e, roll = -1.4f * e;
    }
    std::vector<Pose> poses;
    poses.push_back(footAt("lfoot", -w, 0.0f, 1.0f, 0.0f, 0.0f));
    poses.push_back(footAt("rfoot", w, 0.0f, 1.0f, 0.0f, 0.0f));
    poses.push_back(Pose{"hip", pitch, 0, roll, hipX, hipY, hipZ});
    // Thighs and calves between the hip and the planted feet.
    const float knee = (hipY) * 0.5f;
    poses.push_back(Pose{"lthigh", pitch * 0.5f, 0, roll, hipX - w, (hipY + knee) * 0.5f, hipZ * 0.75f});
    poses.push_back(Pose{"rthigh", pitch * 0.5f, 0, roll, hipX + w, (hipY + knee) * 0.5f, hipZ * 0.75f});
    poses.push_back(Pose{"lcalf", -pitch * 0.5f, 0, 0, -w, knee * 0.5f, hipZ * 0.25f});
    poses.push_back(Pose{"rcalf", -pitch * 0.5f, 0, 0, w, knee * 0.5f, hipZ * 0.25f});
    addUpperBody(g, 0.0f, 0.0f, hipY, hipZ, 0.0f, &poses);
    poses[7].ax = pitch;  // the torso leans with the hip
    poses[7].az = roll;
    out.Frame(f, poses);
  }
  return out.text;
}

}  // namespace

std::vector<GaitShape> GaitShapes(const LegGeometry& g) {
  const float h = g.hipHeight * g.strideScale;
  return {
      {"stand", 0.0f, 1.0f, 30, 0.0f, 0.0f},       {"step", 0.0f, 0.6f, 30, 0.5f, 0.0f},
      {"walk", 0.9f * h, 0.6f, 40, 1.0f, 0.0f},    {"trot", 1.3f * h, 0.45f, 30, 1.0f, 0.0f},
      {"run", 1.8f * h, 0.35f, 24, 1.2f, 0.0f},    {"limp", 0.6f * h, 0.7f, 48, 0.6f, 0.45f},
  };
}

bool CheckGeometry(const LegGeometry& g, std::string* why) {
  auto fail = [why](const char* text) {
    if (why) *why = text;
    return false;
  };
  if (!(g.hipHeight >= 1.0f && g.hipHeight <= 100.0f)) return fail("the hip height must be between 1 and 100");
  if (!(g.hipWidth > 0.0f && g.hipWidth <= g.hipHeight)) return fail("the hip width must be above 0 and at most the hip height");
  if (!(g.footLift >= 0.0f && g.footLift <= g.hipHeight)) return fail("the foot lift must be between 0 and the hip height");
  if (!(g.strideScale > 0.0f && g.strideScale <= 4.0f)) return fail("the stride scale must be above 0 and at most 4");
  for (const GaitShape& s : GaitShapes(g))
    if (s.stride > 0.0f && !(s.stride > 1.0f)) return fail("the legs are too short: every moving gait needs a stride above 1");
  return true;
}

float NominalSpeed(const GaitShape& s) { return s.stride * kKeysPerSecond / static_cast<float>(s.frames); }

std::string GaitText(const LegGeometry& g, const GaitShape& s) {
  TextWriter out;
  const float h = g.hipHeight, w = g.hipWidth, up = lift(g) * s.lift;
  const float rightDuty = s.rightDuty > 0.0f ? s.rightDuty : s.duty;
  for (uint32_t f = 0; f < s.frames; ++f) {
    const float phase = static_cast<float>(f) / static_cast<float>(s.frames);
    std::vector<Pose> poses;
    poses.push_back(footAt("lfoot", -w, phase, s.duty, s.stride, up));
    // The right foot is at the top of its swing while the left one is halfway
    // through its planted stretch: the feet pass there.
    const float offset = (1.0f + rightDuty) * 0.5f - s.duty * 0.5f;
    poses.push_back(footAt("rfoot", w, phase + offset, rightDuty, s.stride, up));
    // The hip travels one stride over the loop's keys and dips at each footfall.
    const float hipZ = -s.stride * static_cast<float>(f) / static_cast<float>(s.frames - 1);
    const float bob = s.lift > 0.0f ? 0.04f * h * (1.0f - std::cos(4.0f * kPi * phase)) * 0.5f : 0.0f;
    const float sway = s.lift > 0.0f ? 0.1f * w * std::sin(2.0f * kPi * phase) : 0.0f;
    const float twist = 0.05f * std::sin(2.0f * kPi * phase) * (s.stride > 0.0f ? 1.0f : 0.0f);
    poses.push_back(Pose{"hip", 0, twist, 0, sway, h - bob, hipZ});
    addUpperBody(g, phase, s.stride > 0.0f ? 0.35f : 0.0f, h - bob, 0.0f, twist, &poses);
    out.Frame(f, poses);
  }
  return out.text;
}

std::vector<Script> MakeScripts(const LegGeometry& g) {
  std::vector<Script> all;
  for (const GaitShape& s : GaitShapes(g)) all.push_back({s.name, GaitText(g, s)});
  for (const char* k : {"fallf", "fallb", "landf", "landb", "getupf", "getupb", "collapser"})
    all.push_back({k, oneShotText(g, k)});
  return all;
}

}  // namespace gaitgen
