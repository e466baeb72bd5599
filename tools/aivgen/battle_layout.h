// The instant-action missions on the battle maps c1-c4: who stands where.
// The player and the observer's start records first, then the player's
// lancemates (team 1) and the enemies (team 2), each AI on its own net: a
// loop of ground nodes. Everything stands inside the flat arena of the
// map, on its ground. The kinds differ in where the sides start and where
// the enemies go: the battle (ia1) meets across the arena, the attack (ia2)
// finds the enemies guarding the pad, the defence (ia3) sees them march from
// the arena's far rim onto the pad the player holds.
#pragma once

#include <string>
#include <utility>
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
  Unit() = default;
  Unit(std::string n, std::string c, int t, int nt, Point p, float h)
      : name(std::move(n)), chassis(std::move(c)), team(t), net(nt), at(p), heading(h) {}
  std::string name;     // record name: "<chassis>_<suffix>", or player / stealth
  std::string chassis;  // empty for player and stealth
  int team = 0;
  int net = 0;  // 0: no net
  Point at{};
  float heading = 0.0f;  // degrees
  int config = 0;        // configuration index of the chassis definition
  std::string pilot;     // the pilot's message name; empty: none
  bool canConfigure = false;  // a squad slot the player fits out
};

struct Net {
  int id = 0;
  std::vector<Point> nodes;  // a closed loop: each node links to the next
};

struct Layout {
  std::vector<Unit> units;  // player, stealth, allies, enemies
  std::vector<Net> nets;
};

enum Mission { kBattle = 1, kAttack = 2, kDefend = 3 };  // ia1, ia2, ia3

// The mission of a name "ia1".."ia3"; 0 for any other.
int MissionOfName(const char* name);

// The layout for the game's chassis listing on a database (1-4) and mission;
// false with the reason when the listing lacks a chassis of some weight class
// or the player's chassis.
bool MakeLayout(const std::vector<catalogue::ListedChassis>& chassis, Layout* out, std::string* why,
                int database = 1, Mission mission = kBattle);

// The player's start of a database and mission.
Point PlayerStart(int database = 1, Mission mission = kBattle);

// The records as one top-level list, without a heading comment.
std::string RecordsText(const Layout& layout);

// The aiv file's text: one top-level list of records.
std::string AivText(const Layout& layout, int database = 1, Mission mission = kBattle);


// A net's source text, in the record form the net reader takes.
std::string NetText(const Net& net);

// The listing's chassis by weight class (light to assault); false with the
// reason when a class has none.
bool ByWeightClass(const std::vector<catalogue::ListedChassis>& chassis,
                   std::vector<const catalogue::ListedChassis*> pools[4], std::string* why);
// A point on a database's ground.
Point OnGround(float x, float z, int database);
// A patrol loop of three nodes on a circle around a centre.
Net LoopAround(int id, const Point& centre, float radius, int database);
// A float as the readers want it: digits on both sides of the point.
std::string Number(double v);
// "(x y z)" with one decimal each.
std::string Position(const Point& p);

// "net_NN" of a net id.
std::string NetName(int id);

}  // namespace battle
