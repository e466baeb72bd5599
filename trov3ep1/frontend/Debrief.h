// The debriefing's reckoning: whether a result counts, the points of the
// instant-action waves, the ranks and the captions per game type.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "HudDamage.h"

class CQVehicle;

// How the mission ended.
struct QMissionOutcome {
  bool failed = false;  // the player died or asked for a replay
  bool ended = false;  // the mission reached an end
  bool assisted = false;  // cheats or heat management off during the game
};
// A result counts when the game was not assisted.
inline bool DebriefEligible(const QMissionOutcome& o) { return !o.assisted; }
inline bool DebriefFullSuccess(const QMissionOutcome& o) { return !o.failed && !o.assisted; }

// Points of one completed objective.
constexpr int32_t kDebriefObjectivePoints = 2500;

// Instant action in waves: waves fought w (one less unless the mission
// ended with success), starting wave s: 1000 w + sum over i < w of
// (100 s - 100 i). rank (may be null) = floor(w / 5).
int64_t DebriefWavePoints(int32_t waves, int32_t startWave, bool succeeded, int32_t* rank);

// Ranks 0..4 (sergeant .. colonel); -1 means no rank shown.
int32_t DebriefCampaignRank(int64_t campaignTotal);
int32_t DebriefStandaloneRank(int32_t progress, bool failed);
// The rank the icon shows (clamped to 0..4) and whether the icon is hidden.
int32_t DebriefShownRank(int32_t rank, bool* hidden);
// The message of a rank's name.
int32_t DebriefRankMessage(int32_t shownRank);

// "hh:mm:ss" of a mission's elapsed seconds.
std::string DebriefTime(float seconds);

// Messages of the debriefing.
constexpr int32_t kMsgWinReplayMission = 371;
constexpr int32_t kMsgWinNextMission = 372;
constexpr int32_t kMsgWinPlayWinMovie = 4024;
constexpr int32_t kMsgWinMissionFailed = 384;
constexpr int32_t kMsgWinMissionSuccess = 385;
constexpr int32_t kMsgWinMissionResult = 374;
constexpr int32_t kMsgWinExitToIa = 3519;
constexpr int32_t kMsgWinPrimaryObjectives = 365;
constexpr int32_t kMsgWinSecondaryObjectives = 366;
constexpr int32_t kMsgWinMissionTotal = 368;
constexpr int32_t kMsgWinCampaignTotal = 369;
constexpr int32_t kMsgWinFailed = 387;
constexpr int32_t kMsgTrovsDefeated = 4011;
constexpr int32_t kMsgVehiclesDestroyed = 4012;
constexpr int32_t kMsgTurretsDestroyed = 4013;
// The named lancemates of the campaign, entries 1 to 3.
constexpr int32_t kMsgLancemateNames[3] = {3604, 3605, 3585};

// The go-on button's caption for a game type.
int32_t DebriefGoOnCaption(int type, bool fullSuccess, bool seriesComplete);
// The result line (label 1) for a game type.
int32_t DebriefResultCaption(int type, bool failed);

// The lancemate entry of a panel's vehicle: in a campaign the player is 0
// and the named lancemates 1..3 (-1 for anyone else); elsewhere the panel.
int32_t DebriefLancemateEntry(int type, int panel, bool player, const char* pilotName);

// ---- the vehicles of the mission --------------------------------------------------------

// One vehicle of the mission as the debriefing reads it.
struct QDebriefVehicle {
  CQVehicle* vehicle = nullptr;  // the mission's object; null in a list made by hand
  int32_t chassis = -1;
  std::string pilot;  // the pilot's name
  bool piloted = false;
  bool player = false;  // the player's own vehicle
  bool lance = false;  // one of the record's vehicle slots (the player's force)
  bool teammate = false;  // on the player's team
  int32_t trovKills = 0, vehicleKills = 0;
  int32_t trovPoints = 0, vehiclePoints = 0, turretPoints = 0;
  bool hasDamage = false;
  HudDamageState damage;
};

constexpr int kDebriefPanels = 4;
// The vehicle each panel shows (an index into vehicles, -1 for none): the
// player's own vehicle takes panel 0, the piloted vehicles of the player's
// team the next free panels in list order.
std::array<int, kDebriefPanels> DebriefChoosePanels(const std::vector<QDebriefVehicle>& vehicles);

// ---- the score lines ----------------------------------------------------------------------

constexpr int kDebriefLinesTop = 115;
constexpr int kDebriefLabelX = 225;
constexpr int kDebriefNumberX = kDebriefLabelX + 189;
// Line steps: entries, tallies, headers and totals.
constexpr int kDebriefStepEntry = 14, kDebriefStepTally = 15, kDebriefStepHeader = 16;

struct QDebriefObjective {
  std::string description;
  bool completed = false;
  bool failed = false;
  bool visible = true;
};

// What the score lines are made of.
struct QDebriefScoreInput {
  int type = -1;
  bool eligible = true;
  bool fullSuccess = false;
  std::vector<QDebriefObjective> primary, secondary;
  bool waves = false;  // instant action in battle waves or progression
  int32_t wavesFought = 0, startWave = 0;
  bool wavesSucceeded = false;
  std::vector<QDebriefVehicle> vehicles;  // the panels' vehicles
  // The campaign record: its total and its kill total per lancemate entry.
  bool campaignRecord = false;
  int64_t recordTotal = 0;
  int32_t recordKills[kDebriefPanels] = {};
};

struct QDebriefText {
  std::string text;
  std::string font;
  int32_t x = 0, y = 0;
};

struct QDebriefSheet {
  std::vector<QDebriefText> texts;
  std::vector<int32_t> separators;  // y of each separator line
  int64_t wavePoints = 0, trovPoints = 0, vehiclePoints = 0, turretPoints = 0;
  int64_t primarySum = 0, secondarySum = 0;
  int64_t missionTotal = 0;
  int64_t campaignTotal = 0;
  int32_t waveRank = -1;  // -1 outside the waves modes
  // The new kill total of each lancemate entry (the record's plus this
  // mission's 'Trov kills); the record's own value for an unnamed entry.
  int32_t entryTotals[kDebriefPanels] = {};
};

// The lines, sums and totals of a debriefing.
QDebriefSheet DebriefScoreSheet(const QDebriefScoreInput& input);
