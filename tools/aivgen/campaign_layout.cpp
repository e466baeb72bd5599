/*
 * Lays out a campaign mission from its number alone and writes its record, objective and valve
 * texts. The number picks the map, a bearing across the arena, and the size and weight of the
 * enemy force. MakeMission places everyone along that bearing with the battle layout's helpers and
 * keeps the names of the force, scout and mate, which ObjectivesText then quotes. The objectives
 * and valves texts are tied together by valve names built from the number, so the same number must
 * go to each of these functions.
 */
#include "campaign_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "mission_sites.h"
#include "site_files.h"
#include "world_shape.h"

namespace campaign {

namespace {

// The squad's chassis are the campaign's starting walkers; the squad mate
// walks the player's chassis.
constexpr int kSquadChassis[kSquad] = {7, 17};
// Given to the squad and the mate; enemies keep an empty pilot, so their records have no pilot
// group.
constexpr const char* kSquadPilot = "MSG_AIV_LANCEMATE";

// Returns the first match as a pointer into the caller's vector, or null when the id is absent.
const catalogue::ListedChassis* chassisById(const std::vector<catalogue::ListedChassis>& chassis, int id) {
  for (const catalogue::ListedChassis& c : chassis)
    if (c.id == id) return &c;
  return nullptr;
}

// Each mission's bearing across the arena, so no two are fought alike.
float bearingOf(int mission) { return 0.6f * static_cast<float>(mission - 1); }

// Steps from the arena's centre along a bearing in radians, where 0 points north (-z). Positive
// distance is the far side, negative the player's near side; positive sideways is to the right
// when looking along the bearing. At bearing 0, distance -240 and sideways 50 give a point 240
// south and 50 east of the centre.
battle::Point around(float bearing, float distance, float sideways, int database) {
  const float fx = std::sin(bearing), fz = -std::cos(bearing);
  return battle::OnGround(worldshape::kArenaX + fx * distance - fz * sideways,
                          worldshape::kArenaZ + fz * distance + fx * sideways, database);
}

// Degrees with 0 facing north and 90 facing east, in the range -180 to 180. For a point on the
// near side it gives back the bearing: mission 4's 1.8 radians become about 103.
float headingTowardsCentre(const battle::Point& p) {
  return std::atan2(worldshape::kArenaX - p.x, -(worldshape::kArenaZ - p.z)) * 57.29578f;
}

// Both the objectives and the valves text get their names here, for example "m3_clear"; spelled
// differently in one of them, the link between the two would break.
std::string valveName(int mission, const char* what) { return "m" + std::to_string(mission) + "_" + what; }

}  // namespace

int DatabaseOfMission(int mission) {
  switch (mission) {
    case 1: case 2: case 5: return 1;
    case 3: case 4: case 8: return 2;
    case 6: case 7: return 3;
    case 9: case 10: return 4;
    default: return 0;
  }
}

bool NeedsJumpJets(int mission) { return mission == 2 || mission == 5; }

int MissionOfName(const char* name) {
  if (!name || name[0] != 'm') return 0;
  // "10" is the one two-digit name accepted, so "m01" and "m11" give 0, as does a bare "m".
  const char* digits = name + 1;
  if (std::strcmp(digits, "10") == 0) return 10;
  return std::strlen(digits) == 1 && digits[0] >= '1' && digits[0] <= '9' ? digits[0] - '0' : 0;
}

// Does not check the number: outside 1 to 10 the ground would be looked up for database 0.
battle::Point PlayerStart(int mission) { return around(bearingOf(mission), -220.0f, 0.0f, DatabaseOfMission(mission)); }

// Like the battle's MakeLayout, fills a local result and moves it to *out only when every check
// has passed.
bool MakeMission(const std::vector<catalogue::ListedChassis>& chassis, int mission, Mission* out, std::string* why) {
  const int database = DatabaseOfMission(mission);
  // Must come first, as every placement below looks up ground heights in this database.
  if (database == 0) {
    *why = "there is no campaign mission " + std::to_string(mission);
    return false;
  }
  const catalogue::ListedChassis* player = chassisById(chassis, battle::kPlayerChassis);
  if (!player) {
    *why = "the listing has no chassis " + std::to_string(battle::kPlayerChassis) + " for the player";
    return false;
  }
  std::vector<const catalogue::ListedChassis*> byClass[4];
  if (!battle::ByWeightClass(chassis, byClass, why)) return false;
  Mission m;
  battle::Layout& l = m.layout;
  const float bearing = bearingOf(mission);
  // The player starts on the near side of the arena facing across it.
  const battle::Point start = PlayerStart(mission);
  // One heading serves the whole lance, whose members all look along the bearing; the enemies'
  // headings are turned from it.
  const float facing = headingTowardsCentre(start);
  l.units.push_back({"player", "", 1, 0, start, facing});
  l.units.push_back({"stealth", "", 0, 0, start, facing});
  // The squad takes nets 1 and 2 and the mate 3. Each unit is built with the current number before
  // LoopAround's argument moves it on, so that order must hold.
  int net = 1;
  for (int i = 0; i < kSquad; ++i) {
    const catalogue::ListedChassis* c = chassisById(chassis, kSquadChassis[i]);
    if (!c) {
      *why = "the listing has no chassis " + std::to_string(kSquadChassis[i]) + " for the squad";
      return false;
    }
    // Twenty behind the player and 50 to the left or right; the mate goes 40 behind, in the
    // middle.
    const battle::Point at = around(bearing, -240.0f, i == 0 ? -50.0f : 50.0f, database);
    battle::Unit u{c->name + "_sq" + std::to_string(i + 1), c->name, 1, net, at, facing};
    u.pilot = kSquadPilot;
    u.canConfigure = true;
    // A configuration other than 0 makes RecordsText add the "p10" group. The mate keeps 0 even in
    // these missions.
    if (NeedsJumpJets(mission)) u.config = kJumpConfig;
    l.units.push_back(u);
    l.nets.push_back(battle::LoopAround(net++, at, 25.0f, database));
  }
  {
    const battle::Point at = around(bearing, -260.0f, 0.0f, database);
    m.mate = player->name + "_mate";
    battle::Unit u{m.mate, player->name, 1, net, at, facing};
    u.pilot = kSquadPilot;
    l.units.push_back(u);
    l.nets.push_back(battle::LoopAround(net++, at, 20.0f, database));
  }
  // The force grows with the campaign, and so does its weight: the first
  // missions meet light walkers, the last the assault classes.
  const int forceSize = 3 + (mission - 1) / 3;
  // The force has 3 enemies in missions 1 to 3, 4 up to mission 6, 5 up to mission 9 and 6 in
  // mission 10. Its nets start at 10, and the scout takes the number after the last.
  net = 10;
  for (int i = 0; i < forceSize; ++i) {
    // Alternates between a base class and the next heavier one: mission 1 gives 0, 1, 0 and
    // mission 7 gives 2, 3, 2, 3, 2. The cap matters in mission 10, where the sum reaches 4 but
    // the pools end at 3.
    const int cls = std::min(3, (mission - 1) / 3 + i % 2);
    const auto& pool = byClass[cls];
    // Adding the mission number shifts the pick, so missions sharing a class can start at
    // different chassis; the modulo wraps short pools.
    const catalogue::ListedChassis* c = pool[static_cast<size_t>(mission + i) % pool.size()];
    // Centres the line on the bearing, 60 apart: three stand at -60, 0 and 60, four at -90, -30,
    // 30 and 90.
    const float side = (static_cast<float>(i) - static_cast<float>(forceSize - 1) / 2.0f) * 60.0f;
    const battle::Point at = around(bearing, 140.0f + 20.0f * static_cast<float>(i % 2), side, database);
    const std::string name = c->name + "_e" + std::to_string(i + 1);
    l.units.push_back({name, c->name, 2, net, at, facing + 180.0f});
    l.nets.push_back(battle::LoopAround(net++, at, 35.0f, database));
    // The objective finds its targets by record name, so this must be the very name given to the
    // unit.
    m.force.push_back(name);
  }
  {
    const catalogue::ListedChassis* c = byClass[0][static_cast<size_t>(mission) % byClass[0].size()];
    // Turned 1.2 radians, about 69 degrees, off the main bearing, which puts the scout well to the
    // right of the force.
    const battle::Point at = around(bearing + 1.2f, 200.0f, 0.0f, database);
    m.scout = c->name + "_scout";
    l.units.push_back({m.scout, c->name, 2, net, at, facing + 90.0f});
    l.nets.push_back(battle::LoopAround(net++, at, 45.0f, database));
  }
  // Runs over all units, so the longest suffix decides: "_scout" leaves 13 characters for the
  // chassis name.
  for (const battle::Unit& u : l.units)
    if (u.name.size() > battle::kRecordNameLimit) {
      *why = "the record name " + u.name + " is longer than " + std::to_string(battle::kRecordNameLimit) + " characters";
      return false;
    }
  *out = std::move(m);
  return true;
}

std::string AivText(const Mission& m, int mission) {
  return "; Campaign mission " + std::to_string(mission) + " on c" + std::to_string(DatabaseOfMission(mission)) +
         ": the player's and the observer's start, the squad the player fits\n; out, the squad mate, the enemy "
         "force and its scout, each AI on its net.\n" +
         battle::RecordsText(m.layout);
}

// The mission number must be the one the Mission was made with, since the section key, the valves
// and the salvage depend on it.
std::string ObjectivesText(const Mission& m, int mission) {
  const std::string key = "m" + std::to_string(mission);
  std::string force;
  for (const std::string& name : m.force) force += " \"" + name + "\"";
  // The first mission's force guards the jump jets the lance fits before
  // the missions that ask for them (2 and 5): two for each walker of the
  // lance (the player's and the squad's), of either technology.
  if (mission == 1) {
    // With a squad of two this lists six "clan" entries and then six "sphere" ones, inside the
    // same destroy_entity as the force's names.
    force += " salvage ( equipment (";
    for (const char* tech : {"clan", "sphere"})
      for (int i = 0; i < 2 * (1 + kSquad); ++i) force += std::string(" ( \"jjets\" \"") + tech + "\" )";
    force += " ) )";
  }
  // Where the power station is a bonus too, the secondary group holds both.
  const std::string station =
      sites::StationIsSecondary(mission)
          ? std::string(" destroy_entity ( desc \"MSG_OBJ_0xA06\" \"") + worldshape::kPowerHouse.node + "\" )"
          : "";
  return "; Campaign mission " + std::to_string(mission) +
         ": the force destroyed opens the way home (the valve\n; file's " + valveName(mission, "clear") +
         "), which the final group waits for; the scout is a\n; bonus; losing the squad mate loses the mission.\n" +
         key + " (\n  primary ( destroy_entity ( desc \"MSG_OBJ_0xA1D\"" + force + " set_valve ( \"" +
         valveName(mission, "swept") + "\" 1 ) ) )\n  secondary ( destroy_entity ( desc \"MSG_OBJ_0xA00\" \"" +
         m.scout + "\" )" + station + " )\n  final ( valve_change ( valve \"" + valveName(mission, "clear") +
         "\" value 1 ) )\n  fail ( destroy_entity ( \"" + m.mate + "\" ) )\n)\n";
}

// The swept valve starts at 0 and the primary objective sets it to 1. The clear valve is derived
// from it through all_nonzero, and the final objective waits for clear to be 1.
std::string ValvesText(int mission) {
  return "; Campaign mission " + std::to_string(mission) + ": the primary objective sets " +
         valveName(mission, "swept") + "; the way home\n; opens when it is set.\n(\n  " + valveName(mission, "swept") +
         " ( value 0 )\n  " + valveName(mission, "clear") + " ( all_nonzero namelist ( " +
         valveName(mission, "swept") + " ) )\n)\n";
}

}  // namespace campaign
