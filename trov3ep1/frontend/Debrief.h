// The debriefing's reckoning: whether a result counts, the points of the
// instant-action waves, the ranks and the captions per game type.
#pragma once

#include <cstdint>
#include <string>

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
// The named lancemates of the campaign, entries 1 to 3.
constexpr int32_t kMsgLancemateNames[3] = {3604, 3605, 3585};

// The go-on button's caption for a game type.
int32_t DebriefGoOnCaption(int type, bool fullSuccess, bool seriesComplete);
// The result line (label 1) for a game type.
int32_t DebriefResultCaption(int type, bool failed);

// The lancemate entry of a panel's vehicle: in a campaign the player is 0
// and the named lancemates 1..3 (-1 for anyone else); elsewhere the panel.
int32_t DebriefLancemateEntry(int type, int panel, bool player, const char* pilotName);
