// The generated mobile field base: the "mobilehq" model tree built of boxes
// in the engine's scene, and the keyframe script "mobilehq" that folds its
// four arms and three roof covers out (time 0 folded, the script's end
// unfolded). The model holds every node the game's field base binds: the
// arms "arm01".."arm04" and the covers "cover_left", "cover_right",
// "cover_middle", each at the place and turn the script's first key gives it.
#pragma once

#include <string>

struct gwNode;

namespace trovgen {

constexpr const char* kFieldBaseModel = "mobilehq";
constexpr int kFieldBaseArmNodes = 7;
extern const char* const kFieldBaseArmNames[kFieldBaseArmNodes];
// Keys of the arms script: frame 0 folded, the last one unfolded.
constexpr int kFieldBaseArmFrames = 11;

// The tree "mobilehq" (not in any world): hull, cab, wheels, the arms and
// the covers, about 6 m wide and 13 m long, standing on y = 0, facing -z.
gwNode* BuildFieldBase();

// The arms script's text, as the keyframe script loader reads it.
std::string FieldBaseArmsScript();

}  // namespace trovgen
