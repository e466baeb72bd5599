#include "Debrief.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "GameState.h"
#include "qloc.h"

namespace {
constexpr int kGameStandalone = 5;
constexpr int64_t kRankMajorFrom = 47000, kRankColonelFrom = 1000000;
constexpr int32_t kRankMessages[5] = {472, 473, 474, 475, 476};
}  // namespace

int64_t DebriefWavePoints(int32_t waves, int32_t startWave, bool succeeded, int32_t* rank) {
  const int64_t w = std::max<int64_t>(0, succeeded ? waves : static_cast<int64_t>(waves) - 1);
  const int64_t s = startWave;
  int64_t points = 1000 * w;
  for (int64_t i = 0; i < w; ++i) points += 100 * s - 100 * i;
  if (rank) *rank = static_cast<int32_t>(w / 5);
  return points;
}

int32_t DebriefCampaignRank(int64_t total) {
  if (total < kRankMajorFrom) return 2;
  if (total < kRankColonelFrom) return 3;
  return 4;
}

int32_t DebriefStandaloneRank(int32_t progress, bool failed) {
  const int32_t p = failed ? progress - 1 : progress;
  if (p >= 2 && p <= 4) return 1;
  if (p >= 5 && p <= 10) return 4;
  return 0;
}

int32_t DebriefShownRank(int32_t rank, bool* hidden) {
  if (hidden) *hidden = rank == -1;
  if (rank == -1) return 0;
  return std::clamp(rank, 0, 4);
}

int32_t DebriefRankMessage(int32_t shownRank) { return kRankMessages[std::clamp(shownRank, 0, 4)]; }

std::string DebriefTime(float seconds) {
  const int64_t total = seconds > 0.0f ? static_cast<int64_t>(seconds) : 0;
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
  return text;
}

int32_t DebriefGoOnCaption(int type, bool fullSuccess, bool complete) {
  if (type == kGameInstantAction) return kMsgWinReplayMission;
  if ((type == kGameCampaign || type == kGameStandalone) && complete) return kMsgWinPlayWinMovie;
  return fullSuccess ? kMsgWinNextMission : kMsgWinReplayMission;
}

int32_t DebriefResultCaption(int type, bool failed) {
  if (type == kGameInstantAction) return kMsgWinMissionResult;
  return failed ? kMsgWinMissionFailed : kMsgWinMissionSuccess;
}

int32_t DebriefLancemateEntry(int type, int panel, bool player, const char* pilotName) {
  if (type != kGameCampaign) return panel;
  if (player) return 0;
  for (int i = 0; i < 3; ++i) {
    const char* name = qLocText(kMsgLancemateNames[i]);
    if (name && pilotName && std::strcmp(name, pilotName) == 0) return i + 1;
  }
  return -1;
}
