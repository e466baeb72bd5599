// The Win State and its debriefing: booking by outcome, each command per
// game type, and the IA Dummy State's way back to the set-up screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InstantActionGame.h"
#include "StandaloneGame.h"
#include "WinState.h"
#include "flow_support.h"
#include "shipped_support.h"

namespace {

using flowtest::flowFixture;

class WinScreen : public flowtest::FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    tree.write("game/dlgWin.qrd", flowFixture("dlgWin.qrd"));
  }
  CQWinState* Enter(const QMissionOutcome& outcome) {
    CQWinState* win = WinStateObject();
    win->SetOutcome(outcome);
    stack->PushState(win, 0);
    stack->Step();
    stack->ClearRequests();
    return win;
  }
};

TEST_F(WinScreen, CampaignCommandsByOutcome) {
  struct Case {
    const char* what;
    int mission;
    QMissionOutcome outcome;
    int command;
    std::vector<std::string> requests;
    int32_t goOn;
  } cases[] = {
      {"won: next mission", 3, {false, true, false}, kDebriefContinue, {"Replace:Load State"}, kMsgWinNextMission},
      {"failed: replay", 3, {true, true, false}, kDebriefContinue, {"Replace:Load State"}, kMsgWinReplayMission},
      {"assisted win: replay", 3, {false, true, true}, kDebriefContinue, {"Replace:Load State"},
       kMsgWinReplayMission},
      {"last mission won", 10, {false, true, false}, kDebriefContinue, {"Replace:Win Movie State"},
       kMsgWinPlayWinMovie},
      {"leave", 3, {false, true, false}, kDebriefAbort, {"Replace:Fade State"}, kMsgWinNextMission},
      {"voice again", 3, {false, true, false}, kDebriefReplay, {}, kMsgWinNextMission},
  };
  for (const Case& c : cases) {
    game.type = kGameCampaign;
    game.mission = c.mission;
    CQWinState* win = Enter(c.outcome);
    ASSERT_NE(win->Debrief(), nullptr);
    EXPECT_TRUE(win->Debrief()->Bound()) << c.what;
    EXPECT_EQ(win->Debrief()->GoOnCaption(), c.goOn) << c.what;
    EXPECT_EQ(win->SeriesComplete(), c.mission == 10 && DebriefFullSuccess(c.outcome)) << c.what;
    win->Debrief()->OnCommand(c.command, 0, 0);
    EXPECT_EQ(stack->Described(), c.requests) << c.what;
    stack->Unwind();
  }
}

TEST_F(WinScreen, AFailedCampaignMissionCommitsItsItems) {
  game.type = kGameCampaign;
  game.mission = 3;
  game.missionGains.AddChassis(4);
  Enter({true, true, false});
  EXPECT_EQ(game.missionGains.CountChassis(), 0) << "committed into the campaign";
  stack->Unwind();
}

TEST_F(WinScreen, CampaignRankFollowsTheTotal) {
  struct Case {
    int32_t score;
    int rank;
  } cases[] = {{46999, 2}, {47000, 3}, {999999, 3}, {1000000, 4}};
  for (const Case& c : cases) {
    game.type = kGameCampaign;
    game.mission = 2;
    game.pilotScores[0] = c.score;
    CQWinState* win = Enter({false, true, false});
    EXPECT_EQ(win->Debrief()->ShownRank(), c.rank) << c.score;
    EXPECT_FALSE(win->Debrief()->RankHidden());
    stack->Unwind();
  }
}

TEST_F(WinScreen, LeavingAnInstantActionDebriefingReturnsToItsSetUpScreen) {
  CQInstantActionGame ia(nullptr);
  host.game = &ia;
  CQWinState* win = Enter({false, true, false});
  EXPECT_TRUE(win->Debrief()->RankHidden()) << "no waves: no rank";
  win->Debrief()->OnCommand(kDebriefAbort, 0, 0);
  EXPECT_EQ(stack->Described(), (std::vector<std::string>{"Replace:Fade State"}));
  stack->Unwind();

  stack->SetInstantActionPending(0, 0);
  ia.mode = 3;
  IaDummyStateObject()->Enter();
  EXPECT_EQ(stack->Described(), (std::vector<std::string>{"Replace:Main State"}));
  EXPECT_EQ(stack->InstantActionPending(), 1);
  EXPECT_EQ(stack->InstantActionFollowUp(), 1);
  EXPECT_EQ(ia.attackWins, 1);
  EXPECT_EQ(ia.attackLosses, 0);
}

TEST_F(WinScreen, InstantActionGoesOnFromTheFirstWave) {
  CQInstantActionGame ia(nullptr);
  ia.mode = 1;
  ia.startWave = 4;
  ia.wavesWon = 6;
  host.game = &ia;
  CQWinState* win = Enter({false, true, false});
  EXPECT_EQ(win->Debrief()->ShownRank(), 1) << "six waves won";
  win->Debrief()->OnCommand(kDebriefContinue, 0, 0);
  EXPECT_EQ(stack->Described(), (std::vector<std::string>{"Replace:Load State"}));
  EXPECT_EQ(ia.startWave, 1);
  EXPECT_EQ(ia.wavesWon, 0);
  stack->Unwind();
}

// The shipped debriefing of a won campaign mission with salvage to list.
TEST_F(WinScreen, PictureWithTheShippedFiles) {
  shippedtest::ShippedData shipped(tree);
  ASSERT_TRUE(shipped.fontsLoaded);
  game.type = kGameCampaign;
  game.mission = 3;
  CQWinState* win = Enter({false, true, false});
  ASSERT_NE(win->Debrief(), nullptr);
  EXPECT_TRUE(win->Debrief()->Bound());
  clearBack();
  frame(*win->Debrief());
  frame(*win->Debrief());
  expectGolden("shipped_win");
  stack->Unwind();
}

}  // namespace
