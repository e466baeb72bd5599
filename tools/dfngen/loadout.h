// The first configuration of each chassis, composed and proven with the
// game's own catalogue code: masses come from the weapon file read through
// the game's weapon-type reader, tonnage and critical slots from the game's
// configuration rules, and a definition is proven by parsing it the way the
// game does and asking the game's IsValid.
#pragma once

#include <string>
#include <vector>

struct QRdrNode;
struct gwNode;

namespace loadout {

// Starts the model module and the scene graph (the weapon engine needs
// them) and loads the weapon file through the game's reader; false with the
// reason when the file is missing, unreadable or refused.
bool loadWeapons(const std::string& path, std::string* why);
// Unloads the weapon types and stops what loadWeapons started.
void unloadWeapons();

struct Mount {
  int weapon = -1;     // catalogue index
  int firePoint = 1;   // firepointNN
  int ammoUnits = 0;   // one bin, in the left torso
};

struct Loadout {
  int rating = 0;
  float armourTons = 0.0f;
  // Points in the file's groups: torso (front rear), torsolr (front rear),
  // head, arms, legs.
  int torso[2] = {0, 0}, side[2] = {0, 0}, head = 0, arms = 0, legs = 0;
  std::vector<Mount> mounts;
  int sinks = 0;  // heat sinks beyond the engine's, alternating side torsos
  int jets = 0;   // jump jets, alternating side torsos
};

// The first configuration of a chassis, within its tonnage, critical slots
// and the armour limits of every location, with at least one weapon; false
// with the reason when none fits (the weapons must be loaded).
bool compose(int chassis, Loadout* out, std::string* why);

// The jumping variant of a first configuration: two jump jets, their mass
// and slots taken from the heat sinks, then the armour, then the last
// weapons; false with the reason when nothing leaves room.
bool withJumpJets(int chassis, const Loadout& first, Loadout* out, std::string* why);

// A first configuration that jumps as it stands: two jump jets in its free
// critical slots, their mass taken from the armour, its weapons and heat
// sinks kept; false with the reason when the slots or the armour are short.
bool jetsFromArmour(int chassis, const Loadout& first, Loadout* out, std::string* why);

// The text of "dfn_<chassis>.qrd" for a loadout, with the jumping variant
// as its second configuration (MSG_CONFIG_ALTERNATE_A) when given.
std::string definitionText(int chassis, const Loadout& l, const Loadout* jumping = nullptr);

// Parses a definition tree as the game does (the tree is taken over) and
// proves it: the first configuration is MSG_CONFIG_PRIMARY and none is
// discarded, every configuration passes IsValid with the loaded weapons'
// masses, armour stays within each location's limit, every fire point is a
// torso fire-point node and every weapon sits on a declared fire point.
// Each failure is one line in *problems; true when there is none.
// firePoints, when given, receives each declared fire point's node name and
// the name of its part's node.
struct FirePointNode {
  std::string node, part;
};
bool checkDefinition(int chassis, QRdrNode* tree, std::vector<std::string>* problems,
                     std::vector<FirePointNode>* firePoints = nullptr);

// Against a walker's model: every fire point's node is held by the node of
// its part (its nearest ancestor named as a part). Each failure is one line in *problems; true when there is none.
bool checkFirePointNodes(gwNode* model, const std::vector<FirePointNode>& firePoints,
                         std::vector<std::string>* problems);

}  // namespace loadout
