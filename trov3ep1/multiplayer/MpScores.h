// The rules of a multiplayer match outside the record: sort keys, side
// masks, the round table file, spawn points, and what the mission calls on
// the current pilot's record (kills, bases, enemies left).
#pragma once

#include <vector>

#include "MultiplayerGame.h"
#include "MultiplayerStates.h"
#include "qmath.h"

// Sort-key pieces of a line.
uint32_t MpPlayerKey(int indexOrSide, int score, int teamScore, int roundsWon);
uint32_t MpTeamKey(int side, int score, int roundsWon);

// The three team masks of a vehicle of side s (0 .. 8; any other side counts as 0).
struct MpSideMasks {
  uint32_t team;
  uint32_t friends;
  uint32_t enemies;
};
MpSideMasks MpMasksForSide(int side);

// The bonus table of the round table file: eight weights by rank bucket.
struct MpRoundTable {
  float table[8] = {70.0f, 50.0f, 40.0f, 35.0f, 30.0f, 25.0f, 20.0f, 15.0f};
  QRdrNode* salvage = nullptr;  // the "salvage" item list inside the tree read; null none
};
// The section "round<n>" of the tree, else "default"; defaults for what is
// missing or malformed.
MpRoundTable MpReadRoundTable(QRdrNode* tree, int round);

// Spawn points. The index offset moves a spawn position by the player's index.
void MpSpawnIndexOffset(int index, float* x, float* z);
// Among the spawn records that exist (exists[i] false: no such record), the
// one whose nearest remote vehicle (horizontal distance) is farthest, a later
// one only when strictly farther; with no remote vehicle the first. When a
// remote vehicle stands on every record the first that exists still serves;
// -1 when none exists.
int MpChooseFarthestSpawn(const std::vector<bool>& exists, const std::vector<QVec3>& records,
                          const std::vector<QVec3>& remotes);

// The player's spawn point from the aiv records "remote_%d": at mission start
// the record base + index - 1, at a respawn the farthest of the side's
// records from the remote vehicles; moved by the player's index offset.
// False, with nothing written, when no such record exists.
bool MpFindSpawnPoint(const CQMultiplayerGame& game, DPID player, bool respawn, const std::vector<QVec3>& remotes,
                      QVec3* position, float* heading);

// The current pilot's multiplayer record when it is the current game; null otherwise.
CQMultiplayerGame* MpCurrentGame();

// Kill bookkeeping of the host (nothing elsewhere): books the kill, then
// sends the scores to every player and rebuilds the objectives page.
void MpRecordKill(DPID victim, DPID killer);
// A destroyed mission target that carries a base side.
void MpOnBaseDestroyed(int baseSide);
// Whether two different sides still have a player who is not eliminated.
bool MpEnemiesRemain();

// The remote list's decision, with the local player's state given.
bool MpEnemiesRemainAmong(const CQMultiplayerGame& game, const std::vector<MpRemoteView>& remotes,
                          bool localAlive, uint32_t localTeamMask);
