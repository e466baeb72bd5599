// The names the walkers' models, definition files and skin archives share:
// the fire-point nodes under a walker's torso and the skin textures of a
// chassis. The model maker, the definition maker, the texture maker and the
// checks all take them from here, so a name cannot drift between them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace walker {

// Fire-point nodes a walker's torso carries: firepoint01 .. firepoint04.
constexpr int kFirePoints = 4;
inline std::string firePointName(int i) {  // i from 1
  char s[16];
  std::snprintf(s, sizeof s, "firepoint%02d", i);
  return s;
}
// The body part that holds every fire-point node.
constexpr const char* kFirePointPart = "torso";

// Whether a name is one of the fire-point nodes.
inline bool isFirePointName(const std::string& name) {
  for (int i = 1; i <= kFirePoints; ++i)
    if (name == firePointName(i)) return true;
  return false;
}

// Skin textures: the standard skin of a chassis (hull and limbs), the same
// with the dusk suffix, and the damage skin every chassis shares.
constexpr const char* kDuskSuffix = "_dk";
inline std::vector<std::string> standardSkin(const std::string& chassis) {
  return {chassis + "_hull", chassis + "_limb"};
}
inline std::vector<std::string> damageSkin() { return {"dmg_hull", "dmg_limb"}; }
// Every skin texture of a chassis (without the shared damage skin).
inline std::vector<std::string> skinTextures(const std::string& chassis) {
  std::vector<std::string> out = standardSkin(chassis);
  for (const std::string& s : standardSkin(chassis)) out.push_back(s + kDuskSuffix);
  return out;
}

}  // namespace walker
