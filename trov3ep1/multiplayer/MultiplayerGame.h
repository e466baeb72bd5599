// The multiplayer record: the lobby's rules, the rosters of players and teams
// of the running series with their score lines, the state of the current
// round, what a series carries from round to round, and the career counters
// that the pilot file keeps. The host decides scores and rounds; the other
// machines take them from its messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GameType.h"
#include "Inventory.h"
#include "qnet.h"

struct QRdrNode;

// One line of the scoreboard: a player's (kind 1) or a team's (kind 2).
class CQMpScoreLine {
 public:
  std::string text;
  int32_t score = 0;
  int32_t rank = 0;
  uint32_t sortKey = 0;
  int32_t kind = 1;
};

class CQMpPlayer {
 public:
  DPID playerId = 0;
  DPID teamId = 0;  // the team's group; 0 without teams
  uint8_t host = 0;
  uint8_t eliminated = 0;
  std::string name;
  int32_t readyState = 4;  // 5 ready, 4 not ready
  uint8_t departed = 0;
  int32_t skin = 0;   // 1 .. 8 from the player's published data
  int32_t index = 0;  // 1-based player number; the side without teams
  int32_t kills = 0;
  int32_t suicides = 0;  // never more than the kills
  int32_t roundsWon = 0;
  int32_t rank = 0;
  CQMpScoreLine* scoreLine = nullptr;  // owned by the record's line vector
};

class CQMpTeam {
 public:
  // The side as the rules use it: one outside 0 .. 7 (a peer's group data) counts as 0.
  int Side() const { return side >= 0 && side <= 7 ? side : 0; }
  DPID teamId = 0;
  std::string name;
  int32_t skin = 0;  // 1 .. 8
  int32_t side = 0;  // 0 .. 7; bit 0 set attacks, clear defends
  int32_t kills = 0;  // the members' kills, summed with the scores
  int32_t roundsWon = 0;
  int32_t rank = 0;
  CQMpScoreLine* scoreLine = nullptr;
};

// Round states.
enum : int32_t {
  kMpRoundRunning = 0,
  kMpRoundOvertime = 1,
  kMpRoundWonInOvertime = 2,
  kMpRoundTimeUp = 3,
  kMpRoundScoreLimit = 4,
  kMpRoundNoEnemies = 5,
  kMpRoundBaseDestroyed = 6,
};

// Bits of the settings word.
enum : uint32_t {
  kMpSetRespawn = 0x1,
  kMpSetMobileFieldBases = 0x2,
  kMpSetStock = 0x4,
  kMpSetUnlimitedAmmo = 0x8,
  kMpSetExternalCameras = 0x10,
  kMpSetOptionsLocked = 0x20,
  kMpSetJumpJets = 0x80,
  kMpSetRadar = 0x100,
};

// The lines the lobby shows after a round when the series changed length.
inline constexpr char kMpTextRoundsExtended[] = " Rounds extended due to tie.";
inline constexpr char kMpTextNoOneElseCanWin[] = " Game over: No one else can win.";

// What the series control decided after a round.
struct MpSeriesStep {
  bool extended = false;    // a tie at the end: one more round
  bool endedEarly = false;  // nobody else can catch up any more
  bool over = false;        // no round remains: the round counter starts again
  int32_t shownRounds = 0;  // the number of rounds to show (before an early end)
};

class CQMultiplayerGame : public CQGameType {
 public:
  explicit CQMultiplayerGame(CQPilot* pilot);
  ~CQMultiplayerGame() override;

  const char* GetModeName() override;
  const char* GetMissionTitle() override;
  const char* GetMissionDescription() override { return rosterText.c_str(); }
  bool WriteToFile() override;
  bool ReadFromFile() override;
  bool CanContinue() override { return true; }
  CQGameType* NextMission(bool) override { return nullptr; }
  int GetType() override { return 3; }
  int GetSlotCount() override { return 1; }
  bool AllowsJumpJetOption() override { return jumpJets != 0; }
  int GetMissionIndex() override { return missionIndex; }
  int GetDatabase() override { return databaseId; }
  const char* GetMissionName() override;
  float GetTonnageCredit() override { return tonnageCredit; }

  // ---- the lobby's list values ----
  // Map value: low byte the database id (0 .. 3), next byte the mission index
  // (1 or 2). False, with nothing changed, for any other value (the host's
  // settings carry it).
  bool SetMapValue(int value);
  // Score-limit value: 1000 or more means unlimited (INT_MAX); below 0 counts as 0.
  void SetScoreLimitValue(int value);

  // ---- rosters ----
  bool IsTeamGame() const { return teamGame != 0; }
  // A new player or team record with its score line; an id already known
  // answers its existing record.
  CQMpPlayer* AddPlayer(DPID id, const char* name);
  CQMpTeam* AddTeam(DPID id, const char* name);
  CQMpPlayer* FindPlayer(DPID id) const;
  CQMpTeam* FindTeam(DPID id) const;
  // The team of a player; null without one.
  CQMpTeam* TeamOf(const CQMpPlayer* player) const;
  void ClearPlayers();
  void ClearTeams();

  // ---- lookups and changes by player ----
  int GetSide(DPID player) const;
  int GetSkin(DPID player) const;
  int GetRoundsWon(DPID player) const;
  int GetRank(DPID player) const;
  int GetKills(DPID player) const;
  int GetSuicides(DPID player) const;
  int AddKills(DPID player, int n);
  int SetKills(DPID player, int n);
  int AddSuicide(DPID player, int n);
  int SetSuicides(DPID player, int n);
  int GetScore(DPID player);
  int CountOpponents(DPID player) const;
  int AwardRoundToPlayerSide(DPID player);
  bool IsEliminated(DPID player) const;
  bool SetEliminated(DPID player);
  void ResetEliminations();

  // ---- scoring and rounds ----
  bool IsRoundDecided() { return DecideRound(false); }
  // The state a running round takes when its time is up: time up (3) when
  // the round is decided as it stands at time up, else overtime (1). Asked
  // with the state already at time up, so that the defenders' rule of the
  // one-base game can match.
  int32_t TimeUpState();
  bool DecideRound(bool apply);
  void AwardRoundToSide(int side);
  void UpdateScores(bool withRounds);
  void SortLines();
  void RankScores();
  void FormatScoreboard(int nameWidth, int numberWidth);
  // Scores recomputed with rounds, then every line formatted, in sorted order
  // (the objectives page uses widths 20 and 12).
  std::vector<std::string> ScoreboardLines(int nameWidth, int numberWidth);
  int SecondBestRounds() const;
  void SetRosterText(const std::vector<std::string>& lines);
  bool IsBaseTarget(int baseSide) const;
  int GetSpawnBase(DPID player) const;
  // How many spawn records a respawn chooses among.
  int SpawnRecordCount() const { return gameKind == 0 || gameKind == 1 ? 16 : 8; }
  void ResetForNewSeries(bool keep);
  void ApplyRoundBonus(int rank, int round);
  // As above with the round table read from the given tree (null: defaults).
  void ApplyRoundBonusFrom(QRdrNode* tree, int rank, int round);
  // After a round, with the rounds played in the series (the lobby's entry).
  MpSeriesStep ControlSeries(int roundsPlayed, bool isHost);
  // The round fields that every mission start clears.
  void ResetRoundState();

  // ---- the host's bookkeeping ----
  // A kill (victim == killer: a suicide) at game time now while the round
  // runs; enemiesRemain is asked only when elimination can end the round.
  // False, with nothing changed, outside states 0 and 1.
  bool RecordKill(DPID victim, DPID killer, float now, bool (*enemiesRemain)());
  // A destroyed base at game time now; true when it ended the round.
  bool OnBaseDestroyed(int baseSide, float now);

  // Fields, as the lobby, the in-mission layer and the pilot file use them.
  std::vector<std::unique_ptr<CQMpScoreLine>> scoreLines;  // sorted by key, highest first
  std::vector<std::unique_ptr<CQMpPlayer>> players;
  std::vector<std::unique_ptr<CQMpTeam>> teams;
  uint32_t settings = 0;
  int16_t mapValue = 256;
  int16_t scoreLimitValue = 0;
  int16_t timeLimitValue = 0;
  int16_t tonnageValue = 0;
  int32_t salvageAward = 0;  // -6 .. 6; the award factor is half of it
  int32_t rounds = 0;
  int32_t scoreLimit = 0;  // INT_MAX: unlimited
  float timeLimit = 10.0f;  // minutes; 1000 unlimited
  int32_t tonnageLimit = 90;
  float stateTime = 0.0f;
  float roundEndTime = 0.0f;
  int32_t destroyedBase = 0;
  int32_t roundState = kMpRoundRunning;
  uint8_t roundOver = 0;
  int32_t gameKind = 0;  // 0 deathmatch, 1 team deathmatch, 3 and 4 attack/defend with one or two bases
  DPID statusSender = 0;
  uint8_t respawn = 1;
  uint8_t unlimitedAmmo = 0;
  uint8_t externalCameras = 0;
  uint8_t jumpJets = 1;
  uint8_t radar = 1;
  uint8_t stock = 1;
  uint8_t overtimeAnnounced = 0;
  int32_t databaseId = 0;
  int32_t missionIndex = 1;
  int32_t careerKills = 0;
  int32_t careerSuicides = 0;
  int32_t bestScore = 0;
  int32_t bestCount = 0;
  uint8_t mobileFieldBases = 0;
  std::string rosterText;
  int32_t shotsFired = 0;
  float tonnageCredit = 0.0f;
  CQInventory salvagePool;
  uint8_t teamGame = 0;  // the lobby's team flag: set when the options lock in a game kind other than 0

 private:
  CQMpScoreLine* newLine(int kind);
  void dropLine(CQMpScoreLine* line);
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
// The state the round takes at time up (3 decided, 1 overtime).
int MpGameTimeUpState(CQMultiplayerGame* game);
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
