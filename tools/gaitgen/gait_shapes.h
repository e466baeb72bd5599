// Keyframe scripts of a walking chassis, made from its leg geometry: the
// looping gaits (stand, step, walk, trot, run, limp) and the one-shots (falls,
// landings, get-ups, the right collapse), as ".qan" texts the script loader
// reads.
//
// Space: x to the right, y up, z backward (the chassis walks toward -z).
// The feet are given relative to the chassis's root, so a planted foot slides
// backward at ground speed; the hip's z carries the stride (one stride per
// loop), which the game turns into its per-frame delta. At the nominal speed
// (stride / loop time at rate 1) a planted foot keeps its place on the ground.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gaitgen {

struct LegGeometry {
  float hipHeight = 6.0f;  // hip above the ground when standing
  float hipWidth = 1.2f;   // half the distance between the feet
  float footLift = 0.0f;   // swing height; 0 takes a quarter of the hip height
  float strideScale = 1.0f;  // scales every gait's stride
};

// One looping gait.
struct GaitShape {
  const char* name;
  float stride;     // hip travel per loop; 0 for gaits in place
  float duty;       // share of the loop a foot is planted
  uint32_t frames;  // keys per loop, played at 30 keys per second
  float lift;       // swing height as a share of the geometry's lift
  float rightDuty;  // the right foot's share when it differs (limp), else 0
};

// The gaits of a geometry, in the order stand, step, walk, trot, run, limp.
std::vector<GaitShape> GaitShapes(const LegGeometry& geometry);

// One script: its name without the chassis ("walk") and its text.
struct Script {
  std::string name;
  std::string text;
};

// False with the reason when the geometry cannot make a walking chassis
// (every moving gait needs a stride above 1).
bool CheckGeometry(const LegGeometry& geometry, std::string* why);

// Every script of a geometry: the six gaits then the seven one-shots
// (fallf, fallb, landf, landb, getupf, getupb, collapser). The geometry must
// have passed CheckGeometry.
std::vector<Script> MakeScripts(const LegGeometry& geometry);

// A single gait's text.
std::string GaitText(const LegGeometry& geometry, const GaitShape& shape);

// The planted-foot speed of a gait at rate 1: stride / loop time.
float NominalSpeed(const GaitShape& shape);

}  // namespace gaitgen
