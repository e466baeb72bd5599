// The generated walker: a Trov model tree built in the engine's scene from a
// few measures. Every body zone has its node under its default name; the
// torso carries its outline box "torso_polys", the arms their fire points,
// the feet their shadows and toes, the hip its "butt". The feet hang beside
// the thighs under the hip, so a foot's translation and the hip joint share
// one frame.
#pragma once

#include <string>
#include <vector>

struct gwNode;
struct QModel3D;

namespace trovgen {

// The texture a box wears and the metres one repeat of it covers across
// and down each face.
struct BoxSkin {
  std::string texture;
  float metresU = 2.0f;
  float metresV = 2.0f;
};

// A closed box of six quads between the two corners: what the generated
// vehicles are built of. In the default material without a skin; with one,
// textured by it, each face mapped flat along its own two axes.
QModel3D* BoxModel(float x0, float y0, float z0, float x1, float y1, float z1, const BoxSkin* skin = nullptr);

struct WalkerShape {
  float hipHeight = 6.5f;    // hip above the root (the ground when standing)
  float hipWidth = 1.2f;     // half the distance between the feet
  float thighDrop = 3.0f;    // knee below the hip joint
  float kneeForward = 0.0f;  // knee ahead of the hip joint (toward -z)
  float calfDrop = 2.8f;     // ankle below the knee
  float sole = 0.7f;         // foot origin above the sole
  float torsoHalfWidth = 2.0f;
  float torsoHalfDepth = 1.5f;
  // Above 0: that many fire points firepoint01.. straight under the torso
  // (the staged walkers, whose definitions give every fire point to the
  // torso) instead of one in each hand.
  int torsoFirePoints = 0;
};

// The staged walker of a chassis from its leg lengths in metres (thigh,
// calf, foot) and half the distance between its hip joints: the catalogue's
// leg geometry. The feet stand at least 2 m apart, so a narrow chassis gets
// its hip joints widened to 1 m; the torso carries four fire points.
WalkerShape ShapeFromLegs(float thigh, float calf, float foot, float hip);

// The tree of one model level (entry, vehicle node, body, hip...), named "trov_<chassis>.flt" (level 0) or
// "trov_<chassis>_1.flt" (level 1), not yet in any world. The hull (hip,
// torso and its sides, head, outline) wears the standard skin's hull
// texture, the arms and legs its limb texture.
gwNode* BuildWalker(const std::string& chassis, int level, const WalkerShape& shape = {});

// A world named "walker" holding both model levels, in the engine's scene,
// ready to be written as a scene archive.
gwNode* BuildWalkerWorld(const std::string& chassis, const WalkerShape& shape = {});

// One world "walkers" holding both model levels of every chassis given, in
// the engine's scene: the source of the game's model library.
struct NamedShape {
  std::string chassis;
  WalkerShape shape;
};
gwNode* BuildWalkersWorld(const std::vector<NamedShape>& walkers);

// A chassis definition text the walker satisfies: part records by default
// names, two fire points on the arms, a headlight off, one configuration.
std::string WalkerDefinition(const std::string& chassis);

// The ankle's drop below the hip joint when the walker stands on its rest pose.
inline float RestAnkleDrop(const WalkerShape& s) { return s.hipHeight - s.sole; }

}  // namespace trovgen
