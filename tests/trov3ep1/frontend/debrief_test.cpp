// The debriefing's reckoning: eligibility, wave points, ranks and their
// limits, captions per game type, the mission time and lancemate entries.
#include <gtest/gtest.h>

#include "Debrief.h"
#include "GameState.h"
#include "qloc.h"

namespace {

TEST(Debrief, EligibilityAndFullSuccess) {
  struct Case {
    QMissionOutcome outcome;
    bool eligible, full;
  } cases[] = {
      {{false, true, false}, true, true},
      {{true, true, false}, true, false},
      {{false, true, true}, false, false},  // an assisted win counts for nothing
      {{true, false, true}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DebriefEligible(c.outcome), c.eligible);
    EXPECT_EQ(DebriefFullSuccess(c.outcome), c.full);
  }
}

TEST(Debrief, WavePointsAndRank) {
  struct Case {
    int waves, start;
    bool succeeded;
    int64_t points;
    int rank;
  } cases[] = {
      {0, 1, false, 0, 0},
      {1, 1, true, 1000 + 100, 0},
      {2, 1, false, 1000 + 100, 0},  // the last wave was not won
      {3, 2, true, 3000 + 200 + 100 + 0, 0},
      {5, 1, true, 5000 + 100 + 0 - 100 - 200 - 300, 1},
      {11, 1, false, 10000 + 100 * 10 - 100 * 45, 2},
  };
  for (const Case& c : cases) {
    int32_t rank = -7;
    EXPECT_EQ(DebriefWavePoints(c.waves, c.start, c.succeeded, &rank), c.points) << c.waves << " " << c.start;
    EXPECT_EQ(rank, c.rank) << c.waves;
  }
}

TEST(Debrief, RankLimits) {
  struct Case {
    int64_t total;
    int rank;
  } campaign[] = {{0, 2}, {46999, 2}, {47000, 3}, {999999, 3}, {1000000, 4}};
  for (const Case& c : campaign) EXPECT_EQ(DebriefCampaignRank(c.total), c.rank) << c.total;

  struct Standalone {
    int progress;
    bool failed;
    int rank;
  } standalone[] = {{1, false, 0}, {2, false, 1}, {4, false, 1}, {5, false, 4}, {5, true, 1},
                    {10, false, 4}, {11, false, 0}, {11, true, 4}, {2, true, 0}};
  for (const Standalone& s : standalone) EXPECT_EQ(DebriefStandaloneRank(s.progress, s.failed), s.rank) << s.progress;

  struct Shown {
    int rank, shown;
    bool hidden;
  } shown[] = {{-1, 0, true}, {0, 0, false}, {3, 3, false}, {9, 4, false}, {-5, 0, false}};
  for (const Shown& s : shown) {
    bool hidden = false;
    EXPECT_EQ(DebriefShownRank(s.rank, &hidden), s.shown) << s.rank;
    EXPECT_EQ(hidden, s.hidden) << s.rank;
  }
  EXPECT_EQ(DebriefRankMessage(0), 472);
  EXPECT_EQ(DebriefRankMessage(4), 476);
}

TEST(Debrief, CaptionsPerGameType) {
  struct Case {
    int type;
    bool full, complete, failed;
    int goOn, result;
  } cases[] = {
      {kGameCampaign, true, false, false, kMsgWinNextMission, kMsgWinMissionSuccess},
      {kGameCampaign, false, false, true, kMsgWinReplayMission, kMsgWinMissionFailed},
      {kGameCampaign, true, true, false, kMsgWinPlayWinMovie, kMsgWinMissionSuccess},
      {kGameInstantAction, true, false, false, kMsgWinReplayMission, kMsgWinMissionResult},
      {5, true, false, false, kMsgWinNextMission, kMsgWinMissionSuccess},
      {5, false, false, false, kMsgWinReplayMission, kMsgWinMissionSuccess},
      {5, true, true, false, kMsgWinPlayWinMovie, kMsgWinMissionSuccess},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DebriefGoOnCaption(c.type, c.full, c.complete), c.goOn) << c.type;
    EXPECT_EQ(DebriefResultCaption(c.type, c.failed), c.result) << c.type;
  }
}

TEST(Debrief, MissionTime) {
  EXPECT_EQ(DebriefTime(0.0f), "00:00:00");
  EXPECT_EQ(DebriefTime(59.9f), "00:00:59");
  EXPECT_EQ(DebriefTime(3725.0f), "01:02:05");
  EXPECT_EQ(DebriefTime(-4.0f), "00:00:00");
}

TEST(Debrief, LancemateEntriesByName) {
  ASSERT_EQ(qLocLoadLibrary("trov3Msg.dll"), 1);
  const char* second = qLocText(kMsgLancemateNames[1]);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(DebriefLancemateEntry(kGameCampaign, 3, true, "anyone"), 0);
  EXPECT_EQ(DebriefLancemateEntry(kGameCampaign, 1, false, second), 2);
  EXPECT_EQ(DebriefLancemateEntry(kGameCampaign, 1, false, "Orla Venhart"), -1);
  EXPECT_EQ(DebriefLancemateEntry(kGameCampaign, 1, false, nullptr), -1);
  EXPECT_EQ(DebriefLancemateEntry(kGameInstantAction, 2, false, second), 2);
  qLocFreeLibrary();
}

}  // namespace
