// The debriefing's reckoning: eligibility, wave points, ranks and their
// limits, captions per game type, the mission time, lancemate entries, the
// vehicles the panels take and the score lines with their sums.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Debrief.h"
#include "GameState.h"
#include "qloc.h"

namespace {

// The third flag rules out both answers, even when the second is set. The first flag alone leaves
// the mission eligible but takes away full success.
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

// Each wave won gives 1000 plus a bonus that starts at 100 times the starting wave and drops by
// 100 per wave, going below zero. Five waves from wave 1 give 5000 + 100 + 0 - 100 - 200 - 300 =
// 4500. When the last wave was not won it is left out, so 11 fought count as 10: 10000 + 1000 -
// 4500 = 6500.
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
    // No case expects -7, so the rank must be written every time, also when no wave was fought.
    int32_t rank = -7;
    EXPECT_EQ(DebriefWavePoints(c.waves, c.start, c.succeeded, &rank), c.points) << c.waves << " " << c.start;
    EXPECT_EQ(rank, c.rank) << c.waves;
  }
}

// Campaign limits are inclusive: 46999 still gives rank 2 and 47000 gives 3. For standalone
// missions a failure counts as one step less progress: 5 failed ranks like 4, and 11 failed like
// 10. Progress 2 to 4 gives rank 1, 5 to 10 gives 4, and 1 or 11 gives 0.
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
  // Ranks are clamped to 0 through 4 for display, so 9 shows as 4. Of these cases only -1 hides
  // the rank; -5 is clamped to 0 and stays visible.
  for (const Shown& s : shown) {
    bool hidden = false;
    EXPECT_EQ(DebriefShownRank(s.rank, &hidden), s.shown) << s.rank;
    EXPECT_EQ(hidden, s.hidden) << s.rank;
  }
  // Message numbers follow the rank without gaps: 472 + 4 = 476.
  EXPECT_EQ(DebriefRankMessage(0), 472);
  EXPECT_EQ(DebriefRankMessage(4), 476);
}

// The two captions read different flags: the way on depends on full success and completion, the
// result only on failure. So a mission of type 5 that is neither a full success nor failed offers
// a replay under a success caption. Instant action offers the replay even after a full success.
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

// Fractions are cut off, not rounded, so 59.9 stays at 59 seconds. 3725 is 3600 + 2 * 60 + 5.
// Negative times show as zero.
TEST(Debrief, MissionTime) {
  EXPECT_EQ(DebriefTime(0.0f), "00:00:00");
  EXPECT_EQ(DebriefTime(59.9f), "00:00:59");
  EXPECT_EQ(DebriefTime(3725.0f), "01:02:05");
  EXPECT_EQ(DebriefTime(-4.0f), "00:00:00");
}

// Entry 0 belongs to the player, whatever the pilot's name. Lancemates follow in the order of the
// name table, shifted by one, so the name at index 1 gets entry 2. An unknown or null name gives
// -1.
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

// Vehicles as the panels see them: p the player's, t a piloted team
// vehicle, u a team vehicle without a pilot, e a piloted enemy.
std::vector<QDebriefVehicle> vehiclesOf(const std::string& kinds) {
  std::vector<QDebriefVehicle> out;
  for (char k : kinds) {
    QDebriefVehicle v;
    v.player = k == 'p';
    v.teammate = k == 't' || k == 'u';
    // Only u lacks a pilot. An e is piloted but neither player nor teammate, so nothing except the
    // team flag keeps it out of the panels.
    v.piloted = k != 'u';
    out.push_back(v);
  }
  return out;
}

TEST(Debrief, PanelsTakeOwnVehicleFirstThenPilotedTeamUpToFour) {
  struct Case {
    const char* kinds;
    // Indexes into the vehicle list, with -1 for an empty panel. Teammates keep their list order:
    // in "ttttp" the player takes panel 0, vehicles 0 to 2 fill the rest and vehicle 3 is left
    // out.
    std::array<int, kDebriefPanels> panels;
  } cases[] = {
      {"", {-1, -1, -1, -1}},
      {"p", {0, -1, -1, -1}},
      {"tp", {1, 0, -1, -1}},  // found late, the player's vehicle still takes panel 0
      {"eutpe", {3, 2, -1, -1}},  // enemies and the unpiloted get none
      {"ttttp", {4, 0, 1, 2}},  // at most four
      {"tttt", {-1, 0, 1, 2}},  // panel 0 stays the player's
  };
  for (const Case& c : cases) EXPECT_EQ(DebriefChoosePanels(vehiclesOf(c.kinds)), c.panels) << c.kinds;
}

// A sheet is a flat list of positioned texts, so the helpers tell labels from values by their x
// column and find a line by its y.
class DebriefSheet : public ::testing::Test {
 protected:
  // Labels and lancemate names come from this library. A failed ASSERT in SetUp makes the test
  // body be skipped.
  void SetUp() override { ASSERT_EQ(qLocLoadLibrary("trov3Msg.dll"), 1); }
  void TearDown() override { qLocFreeLibrary(); }
  static std::vector<std::string> labels(const QDebriefSheet& sheet) {
    std::vector<std::string> out;
    for (const QDebriefText& t : sheet.texts)
      if (t.x == kDebriefLabelX) out.push_back(t.text);
    return out;
  }
  // The result points into the sheet and lives only as long as it does; null means no value stands
  // on that line.
  static const QDebriefText* valueOn(const QDebriefSheet& sheet, int32_t y) {
    for (const QDebriefText& t : sheet.texts)
      if (t.x == kDebriefNumberX && t.y == y) return &t;
    return nullptr;
  }
  // Kill counts and points are set apart because they feed different results: counts go to the
  // entry totals, points to the sums. A vehicle that is not the player's is made a teammate.
  static QDebriefVehicle scorer(bool player, const char* pilot, int trovKills, int trovPoints, int vehiclePoints,
                                int turretPoints) {
    QDebriefVehicle v;
    v.player = player;
    v.teammate = !player;
    v.piloted = true;
    v.pilot = pilot;
    v.trovKills = trovKills;
    v.trovPoints = trovPoints;
    v.vehiclePoints = vehiclePoints;
    v.turretPoints = turretPoints;
    return v;
  }
};

TEST_F(DebriefSheet, CampaignObjectivesTalliesAndTotals) {
  // Checked before the copy below, since building a std::string from null is undefined.
  ASSERT_NE(qLocText(kMsgLancemateNames[2]), nullptr);
  // Message texts live in rotating buffers: keep a copy.
  const std::string mate = qLocText(kMsgLancemateNames[2]);
  struct Case {
    const char* what;
    bool eligible, full;
    int64_t kills, total, campaign;
    int32_t entry0, entry3;
  } cases[] = {
      // two objectives done (5000), kills 300 + 40 + 20 + 100 + 0 + 0
      {"full success", true, true, 460, 5460, 10000 + 5460, 5 + 2, 1 + 3},
      {"failed: the total stays the record's", true, false, 460, 5460, 10000, 5 + 2, 1 + 3},
      {"assisted: no points from kills", false, false, 0, 5000, 10000, 5 + 2, 1 + 3},
  };
  for (const Case& c : cases) {
    QDebriefScoreInput in;
    in.type = kGameCampaign;
    in.eligible = c.eligible;
    in.fullSuccess = c.full;
    // Only the first objective earns points. The second is shown but failed, and the last two, one
    // with its final flag unset and one without text, get neither a line nor points.
    in.primary = {{"Hold the ridge", true, false, true},
                  {"Guard the convoy", true, true, true},  // decided as failed
                  {"Unseen", true, false, false},
                  {"", true, false, true}};
    in.secondary = {{"Take the depot", true, false, true}};
    // Points add up to 300 + 40 + 20 for the player and 100 for the lancemate, 460 in all. The
    // third pilot matches no name in the table, so the nine kills reach no entry and the pilot
    // gets no line.
    in.vehicles = {scorer(true, "Vessa Kyrn", 2, 300, 40, 20), scorer(false, mate.c_str(), 3, 100, 0, 0),
                   scorer(false, "Anyone Else", 9, 0, 0, 0)};
    in.campaignRecord = true;
    in.recordTotal = 10000;
    // Indexed by entry: 0 is the player and 3 the lancemate whose name has index 2. This mission's
    // kills are added on top, giving 5 + 2 and 1 + 3, even in the assisted case where they earn no
    // points.
    in.recordKills[0] = 5;
    in.recordKills[3] = 1;
    const QDebriefSheet sheet = DebriefScoreSheet(in);
    EXPECT_EQ(sheet.primarySum, 2500) << c.what;
    EXPECT_EQ(sheet.secondarySum, 2500) << c.what;
    EXPECT_EQ(sheet.trovPoints + sheet.vehiclePoints + sheet.turretPoints, c.kills) << c.what;
    EXPECT_EQ(sheet.missionTotal, c.total) << c.what;
    // The mission total of 2500 + 2500 + 460 = 5460 is added to the recorded 10000 only after a
    // full success; otherwise the record's total is shown unchanged.
    EXPECT_EQ(sheet.campaignTotal, c.campaign) << c.what;
    EXPECT_EQ(sheet.entryTotals[0], c.entry0) << c.what;
    EXPECT_EQ(sheet.entryTotals[3], c.entry3) << c.what;
    EXPECT_EQ(sheet.entryTotals[1], 0) << "no vehicle of that lancemate";
    EXPECT_EQ(labels(sheet), (std::vector<std::string>{"Primary Objectives", "Hold the ridge", "Guard the convoy",
                                                        "Secondary Objectives", "Take the depot", "'Trovs Defeated",
                                                        "Vehicles Destroyed", "Turrets Destroyed", "Campaign Total",
                                                        "Mission Total", "Vessa Kyrn", mate}))
        << c.what;
    ASSERT_EQ(sheet.separators.size(), 1u);
    // The lines step down from the top; the failed objective shows "Failed" in red.
    EXPECT_EQ(sheet.texts.front().y, kDebriefLinesTop);
    // The header takes the first line and the first objective the next, so one header step and one
    // entry step lead to the second objective.
    const QDebriefText* failed = valueOn(sheet, kDebriefLinesTop + kDebriefStepHeader + kDebriefStepEntry);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text, "Failed");
    EXPECT_EQ(failed->font, "lab_small_redR");
  }
}

// The type decides which lines appear, not what is summed: the sandbox shows no vehicle line, yet
// its total still holds the 20 vehicle points. The pilot's name, listed in a campaign, is missing
// from all three.
TEST_F(DebriefSheet, LinesPerGameType) {
  struct Case {
    const char* what;
    int type;
    bool waves;
    std::vector<std::string> labels;
    int64_t total;
    size_t separators;
  } cases[] = {
      {"instant action in waves", kGameInstantAction, true,
       {"Primary Objectives", "'Trovs Defeated", "Vehicles Destroyed", "Turrets Destroyed", "Mission Total"},
       3000 + 200 + 100 + 0 + 100 + 20, 1},
      {"instant action, free choice", kGameInstantAction, false,
       {"'Trovs Defeated", "Vehicles Destroyed", "Turrets Destroyed", "Mission Total"}, 100 + 20, 1},
      {"sandbox: the 'Trov tally alone", kGameSandbox, false, {"'Trovs Defeated", "Mission Total"}, 100 + 20, 1},
  };
  for (const Case& c : cases) {
    QDebriefScoreInput in;
    in.type = c.type;
    // This flag alone switches the wave points on; the three wave values below are set in every
    // case. Three waves from wave 2 give 3000 + 200 + 100 + 0, which with 120 for kills makes
    // 3420.
    in.waves = c.waves;
    in.wavesFought = 3;
    in.startWave = 2;
    in.wavesSucceeded = true;
    in.vehicles = {scorer(true, "Vessa Kyrn", 1, 100, 20, 0)};
    const QDebriefSheet sheet = DebriefScoreSheet(in);
    EXPECT_EQ(labels(sheet), c.labels) << c.what;
    EXPECT_EQ(sheet.missionTotal, c.total) << c.what;
    EXPECT_EQ(sheet.separators.size(), c.separators) << c.what;
    // -1 means that no wave rank applies, as distinct from rank 0, which three won waves earn.
    EXPECT_EQ(sheet.waveRank, c.waves ? 0 : -1) << c.what;
  }
  // Without vehicles, objectives or waves there is nothing to add up, so the separator goes as
  // well.
  QDebriefScoreInput nothing;
  nothing.type = kGameInstantAction;
  EXPECT_TRUE(DebriefScoreSheet(nothing).separators.empty()) << "no total line without points";
}

}  // namespace
