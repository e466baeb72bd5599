// The multiplayer maps mp1 and mp2 of the battle maps c1-c4: the spawn
// records "remote_0".."remote_39" on the arena's ground and the maps'
// objectives. The game picks a player's record from a base by the game kind
// and side: 0 and 8 the two bases of the attack and defend games (mp2 swaps
// them), 16 the attackers of the one-base game, 24 the deathmatch ring of
// sixteen. Each record a player takes is moved by up to 10 m for its player
// number, so records stand 24 m apart.
#pragma once

#include <string>
#include <vector>

#include "battle_layout.h"

namespace mpmap {

constexpr int kRecords = 40;
constexpr int kBaseSize = 8;
constexpr int kRingBase = 24, kRingSize = 16;
constexpr float kSpacing = 24.0f;

// The map of a name "mp1" or "mp2" (1 or 2); 0 for any other.
int MapOfName(const char* name);

// The player's and the observer's starts, then the spawn records remote_0
// to remote_39, of a database (1-4) and map (1-2), on the database's ground.
std::vector<battle::Unit> Spawns(int database, int map);

// The aiv file's text: one top-level list of records.
std::string AivText(const std::vector<battle::Unit>& units, int database, int map);

// The objectives file's text: the map's section "mp<N>".
std::string ObjectivesText(int map);

}  // namespace mpmap
