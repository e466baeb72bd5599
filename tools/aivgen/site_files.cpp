/*
 * Builds mission file texts as strings and writes nothing to disk: each text function returns one
 * whole file. Node names and places come from kTurretParts, kPowerHouse, kBases and kStationSites,
 * while the battle helpers format numbers, positions and the net's name. The functions share no
 * changing state, so they can be called in any order. The text functions do not consult the two
 * mission checks, so choosing the missions is left to the caller.
 */
#include "site_files.h"

#include <cstdio>

#include "battle_layout.h"
#include "mission_sites.h"
#include "world_shape.h"

namespace sites {

using namespace worldshape;

// Both bounds count: 3 and 9 give true, 2 and 10 give false. The four missions of
// StationIsSecondary lie inside this range.
bool MissionHasDefences(int mission) { return mission >= 3 && mission <= 9; }

// One mission of each operation: 5 on c1, 8 on c2, 6 on c3, 9 on c4.
bool StationIsSecondary(int mission) { return mission == 5 || mission == 6 || mission == 8 || mission == 9; }

// Health grows with the mission number: 110 for mission 3, 170 for mission 9.
std::string TurretsText(int mission) {
  // Later missions' guns hit harder and last longer.
  const int toughness = 80 + 10 * mission;
  std::string s = "; Campaign mission " + std::to_string(mission) +
                  ": the two gun emplacements south of the arena,\n; each firing missile salvos at walkers in "
                  "range in bursts.\nGENERIC_DESTROY_ANIM \"turret_destroy\"\nTURRET (\n  turret_ (\n    PARTS (";
  for (const char* part : kTurretParts) s.append(" \"").append(part).append("\"");
  s += " )\n    HEALTH " + battle::Number(toughness) +
       "\n    LIMITS ( YAW ( -160.0 160.0 ) )\n    WEAPON ( NAME \"SRM4\" AMMO 40 DETECTION_RANGE 260.0 "
       "FIRE_RATE 1.5 FIRE_LIMITS ( 4.0 3.0 ) )\n    TURRET_HEIGHT 5.0\n  )\n)\n";
  return s;
}

std::string CampaignTargetsText(int mission) {
  // For mission 5 this is m5_power. The heading and the health_below entry both take it from here,
  // so they cannot differ.
  const std::string valve = "m" + std::to_string(mission) + "_power";
  return "; Campaign mission " + std::to_string(mission) +
         ": the power station, on radar and displays; its fall sets " + valve + ".\n(\n  " +
         std::string(kPowerHouse.node) + " ( 2 name \"MSG_TGT_POWERSTATION\" destroy_anim \"" + kPowerHouse.node +
         "_destroy\" health 300.0 radar 1 display 1\n    health_below ( \"" + valve + "\" 1 0.5 ) )\n)\n";
}

std::string BaseTargetsText(int map) {
  std::string s = "; The multiplayer map mp" + std::to_string(map) +
                  ": the bases of sides 1 and 2, the targets of the\n; base rounds; neither takes damage from "
                  "walkers running into it.\n(\n";
  // Sides count from 1 in the file but from 0 in kBases. The map number reaches only the heading,
  // so the rows are the same for every map.
  for (int side = 1; side <= 2; ++side) {
    const std::string node = kBases[side - 1].node;
    s += "  " + node + " ( name \"MSG_BRF_BASE\" destroy_anim \"" + node + "_destroy\" health 900.0 radar 1 "
         "display 1 mpoption " + std::to_string(side) + " )\n";
  }
  return s + ")\n";
}

std::string StationNetText(int database) {
  std::string s = "(version (" + std::to_string(battle::kNetVersion) + ") name (" + battle::NetName(kStationNet) + ")\n";
  // Each node links to the next and the modulo closes the ring: the last one links back to node 0.
  for (int i = 0; i < kStations; ++i) {
    const Site& st = kStationSites[i];
    char name[32];
    std::snprintf(name, sizeof name, "node_%02d", i);
    s.append("  ").append(name).append(" (").append(std::to_string(i)).append(" ");
    s += battle::Position(battle::OnGround(st.x, st.z, database)) + " (" + std::to_string((i + 1) % kStations) +
         ") arrangenodes (1.0) name (\"" + st.node + "\") visible (1) fixed (1))\n";
  }
  return s + ")\n";
}

}  // namespace sites
