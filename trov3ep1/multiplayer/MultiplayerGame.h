// The multiplayer record: the lobby's rules and the career counters that the
// pilot file keeps. The series, rosters and scoring join it with the lobby.
#pragma once

#include <string>

#include "GameType.h"

class CQMultiplayerGame : public CQGameType {
 public:
  explicit CQMultiplayerGame(CQPilot* pilot);
  ~CQMultiplayerGame() override = default;

  const char* GetModeName() override;
  const char* GetMissionTitle() override;
  const char* GetMissionDescription() override { return rosterText.c_str(); }
  bool WriteToFile() override;
  bool ReadFromFile() override;
  int GetType() override { return 3; }
  int GetSlotCount() override { return 1; }
  bool AllowsJumpJetOption() override { return jumpJets != 0; }
  int GetMissionIndex() override { return missionIndex; }
  int GetDatabase() override { return databaseId; }
  const char* GetMissionName() override;

  int32_t careerKills = 0;
  int32_t careerSuicides = 0;
  int32_t scoreLimit = 0;
  int32_t gameKind = 0;
  int32_t salvageAward = 0;
  int32_t rounds = 0;
  float timeLimit = 10.0f;
  uint8_t respawn = 1;
  uint8_t unlimitedAmmo = 0;
  uint8_t externalCameras = 0;
  uint8_t jumpJets = 1;
  uint8_t radar = 1;
  uint8_t mobileFieldBases = 0;
  int32_t databaseId = 0;
  int32_t missionIndex = 1;
  uint8_t stock = 1;
  int32_t tonnageLimit = 90;
  int32_t shotsFired = 0;
  std::string rosterText;
};

// ---- what the in-mission messages ask of the game record ----
using DPID = uint32_t;
// The current pilot's record when it is a multiplayer record; null otherwise.
CQMultiplayerGame* MpCurrentGame();
// The number of player records; the session's connection kind (0 modem,
// 1 IPX, 2 the socket provider).
int MpGamePlayerCount(CQMultiplayerGame* game);
int MpGameConnectionKind(CQMultiplayerGame* game);
// The round: its state (0-6), the time of its next status message, the time
// left while its clock counts down (false for an untimed round), whether it
// is decided, and whether it is over with the time it ends.
int MpGameRoundState(CQMultiplayerGame* game);
void MpGameSetRoundState(CQMultiplayerGame* game, int state);
float MpGameStateTime(CQMultiplayerGame* game);
void MpGameSetStateTime(CQMultiplayerGame* game, float time);
bool MpGameTimeLeft(CQMultiplayerGame* game, float* seconds);
bool MpGameIsRoundDecided(CQMultiplayerGame* game);
bool MpGameRoundOver(CQMultiplayerGame* game, float* endTime);
// A player's name in the record; null without a record of that player.
const char* MpGamePlayerName(CQMultiplayerGame* game, DPID player);
// The team group of a player; 0 without a team.
DPID MpGameTeamGroup(CQMultiplayerGame* game, DPID player);
// False for a player without a record.
bool MpGameSetKills(CQMultiplayerGame* game, DPID player, int kills);
bool MpGameSetSuicides(CQMultiplayerGame* game, DPID player, int suicides);
void MpGameUpdateScores(CQMultiplayerGame* game, bool withRounds);
// Marks a player's record departed and clears its rounds won.
void MpGameMarkDeparted(CQMultiplayerGame* game, DPID player);
// The sender of the last host status the record saw (the host as it knew it).
DPID MpGameStatusSender(CQMultiplayerGame* game);
// Hands out the round (and, applying, books it).
void MpGameDecideRound(CQMultiplayerGame* game, bool apply);
// Host only: books a kill (a suicide when victim and killer are the same).
void MpRecordKill(DPID victim, DPID killer);
bool MpEnemiesRemain();
