// The instant-action battle on c1: who stands where. The player and the
// observer's start records first, then the player's lancemates (team 1) and
// the enemies (team 2), each of the two AI sides on its own patrol net: a
// loop of ground nodes around its start. Everything stands inside the flat
// arena of the battle map, on its ground.
#pragma once

#include <string>
#include <vector>

#include "catalogue_table.h"

namespace battle {

// Values every enemy's "params" carries: the activation range reaches over
// the whole arena, so each enemy wakes at the start.
constexpr float kActivationRange = 900.0f;
constexpr float kParamsTail[3] = {200.0f, 2.0f, 1.0f};
constexpr int kEnemies = 6;
constexpr int kAllies = 3;
constexpr int kPlayerChassis = 5;
constexpr size_t kRecordNameLimit = 19;
constexpr int kNetVersion = 106;

struct Point {
  float x, y, z;
};

struct Unit {
  std::string name;     // record name: "<chassis>_<suffix>", or player / stealth
  std::string chassis;  // empty for player and stealth
  int team = 0;
  int net = 0;  // 0: no net
  Point at{};
  float heading = 0.0f;  // degrees
};

struct Net {
  int id = 0;
  std::vector<Point> nodes;  // a closed loop: each node links to the next
};

struct Layout {
  std::vector<Unit> units;  // player, stealth, allies, enemies
  std::vector<Net> nets;
};

// The layout for the game's chassis listing; false with the reason when the
// listing lacks a chassis of some weight class or the player's chassis.
bool MakeLayout(const std::vector<catalogue::ListedChassis>& chassis, Layout* out, std::string* why);

// The aiv file's text: one top-level list of records.
std::string AivText(const Layout& layout);

// A net's source text, in the record form the net reader takes.
std::string NetText(const Net& net);

// "net_NN" of a net id.
std::string NetName(int id);

}  // namespace battle
