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

// Skin textures: the standard skin of a chassis (hull and limbs), the team
// liveries 1-8 derived from it by their suffixes, and the damage skin every
// chassis shares. A team livery is skin k of the set (the standard one is
// skin 0), named by the message MSG_SKIN_<k>: the multiplayer teams and the
// new-team box choose skins by that number.
constexpr int kTeamSkins = 8;
inline std::string teamSkinSuffix(int k) { return "_s" + std::to_string(k); }  // k from 1
inline std::string teamSkinName(int k) { return "MSG_SKIN_" + std::to_string(k); }
inline std::vector<std::string> standardSkin(const std::string& chassis) {
  return {chassis + "_hull", chassis + "_limb"};
}
inline std::vector<std::string> teamSkin(const std::string& chassis, int k) {
  std::vector<std::string> out = standardSkin(chassis);
  for (std::string& s : out) s += teamSkinSuffix(k);
  return out;
}
inline std::vector<std::string> damageSkin() { return {"dmg_hull", "dmg_limb"}; }
// Every skin texture of a chassis (without the shared damage skin).
inline std::vector<std::string> skinTextures(const std::string& chassis) {
  std::vector<std::string> out = standardSkin(chassis);
  for (int k = 1; k <= kTeamSkins; ++k)
    for (const std::string& s : teamSkin(chassis, k)) out.push_back(s);
  return out;
}

}  // namespace walker
