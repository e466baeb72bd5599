// The ten campaign missions on the operations' maps: who stands where, what
// wins and what loses each one. Every mission holds the player's and the
// observer's start, the squad the player fits out (records of the player's
// team that the player may configure), a squad mate the lance must bring
// home, the enemy force on its patrol nets and an outlying scout. The
// objectives: destroy the force (primary, which also opens the way home),
// the scout (secondary), the way home open (final), the squad mate lost
// (fail). All of it stands inside the flat arena of the mission's map.
#pragma once

#include <string>
#include <vector>

#include "battle_layout.h"
#include "catalogue_table.h"

namespace campaign {

constexpr int kMissions = 10;
constexpr int kSquad = 2;
// The configuration of every walker's definition that carries jump jets.
constexpr int kJumpConfig = 1;

// The operation (1-4: c1-c4) a mission is fought on; 0 outside 1..10.
int DatabaseOfMission(int mission);

// Missions 2 and 5 ask for jump jets on the squad's walkers (in mission 5
// on those above 50 tons): the squad goes out on its jumping configuration.
bool NeedsJumpJets(int mission);

// The mission of a name "m1".."m10"; 0 for any other.
int MissionOfName(const char* name);

struct Mission {
  battle::Layout layout;
  std::vector<std::string> force;  // the enemies the primary objective names
  std::string scout, mate;         // the secondary's and the fail group's records
};

// Where the player starts a mission (1-10).
battle::Point PlayerStart(int mission);

// The mission's layout for the game's chassis listing; false with the
// reason when the listing lacks a chassis the mission needs.
bool MakeMission(const std::vector<catalogue::ListedChassis>& chassis, int mission, Mission* out, std::string* why);

// "aiv.qrd", "objectives.qrd" and "valves.qrd" of a mission.
std::string AivText(const Mission& m, int mission);
std::string ObjectivesText(const Mission& m, int mission);
std::string ValvesText(int mission);

}  // namespace campaign
