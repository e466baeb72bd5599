// The round's end in a multiplayer mission: the announcements by round
// state, overtime once, the end 3 s after the latest ending status, and the
// end sequence that books the totals and stops once.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "HudText.h"
#include "Mission.h"
#include "MissionLoad.h"
#include "MpMessages.h"
#include "MultiplayerGame.h"
#include "MultiplayerStates.h"
#include "mp_support.h"

namespace {

using mptest::MpScreenTest;

// ---- the round's end ---------------------------------------------------------------------

class RoundEnd : public MpScreenTest {
 protected:
  void SetUp() override {
    MpScreenTest::SetUp();
    ASSERT_EQ(HudMessagesCreate(), 1);
    CurrentPilot = PilotCreate("Orvel");
    ASSERT_NE(CurrentPilot, nullptr);
    CurrentPilot->SetGameType(kPilotModeMultiplayer);
    game = MpCurrentGame();
    ASSERT_NE(game, nullptr);
    game->ResetRoundState();
  }
  void TearDown() override {
    MpStop();
    HudMessagesDestroy();
    MpScreenTest::TearDown();
  }
  std::string shown() {
    const char* t = HudMessageWindow()->GetCurrentLineText();
    return t ? t : "";
  }
  void status(uint32_t s, float timeLeft = 60.0f, DPID from = 7) {
    MpRoundStatusMessage m;
    m.status = s;
    m.timeLeft = timeLeft;
    MpOnRoundStatus(from, m);
  }
  CQMultiplayerGame* game = nullptr;
};

TEST_F(RoundEnd, AnnouncementsByRoundState) {
  struct Case {
    uint32_t status;
    const char* text;
    bool ends;
  } cases[] = {
      {2, "Round Over : We FINALLY have a winner", true},
      {3, "Round Over : Timeout", true},
      {4, "Round Over : Score Limit", true},
      {5, "Round Over : No more enemies", true},
      {6, "Round Over : Base Destroyed", true},
      // Higher bits of the status word are not the round state.
      {0x18 | 5, "Round Over : No more enemies", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    game->ResetRoundState();
    HudMessageWindow()->ClearLines();
    status(c.status, 42.0f, 9);
    EXPECT_EQ(game->statusSender, 9u);
    EXPECT_EQ(game->roundState, static_cast<int>(c.status & 7));
    EXPECT_EQ(shown(), c.text);
    EXPECT_EQ(game->roundOver != 0, c.ends);
    EXPECT_FLOAT_EQ(game->roundEndTime, MissionGetTime() + kMpRoundEndDelay);
    EXPECT_FLOAT_EQ(gUnload.RoundTimeLeft(), 42.0f);
    EXPECT_FLOAT_EQ(HudMessageWindow()->timer, kMpAnnounceSeconds);
  }
}

TEST_F(RoundEnd, RunningRoundSaysNothingAndOvertimeIsAnnouncedOnce) {
  HudMessageWindow()->ClearLines();
  status(0);
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(game->roundOver, 0);
  for (int i = 0; i < 3; ++i) status(1);
  EXPECT_EQ(shown(), "No winner yet.\nWe are into Overtime, folks!");
  int overtime = 0;
  for (int i = 0; i < HudMessageWindow()->LineCount(); ++i)
    if (std::string(HudMessageWindow()->Line(i)->GetText()).find("Overtime") != std::string::npos) ++overtime;
  EXPECT_EQ(overtime, 1);
  EXPECT_EQ(game->roundOver, 0);
}

TEST_F(RoundEnd, ASecondEndingStatusMovesTheEndToThreeSecondsAfterIt) {
  status(3);
  ASSERT_EQ(game->roundOver, 1);
  game->roundEndTime = -100.0f;  // as if the first came long ago
  status(3);
  EXPECT_FLOAT_EQ(game->roundEndTime, MissionGetTime() + kMpRoundEndDelay);
}

// The next round's mission starts with every round field cleared: the last
// round's end would otherwise end it at its first frame.
TEST_F(RoundEnd, AMissionStartForgetsTheLastRoundsEnd) {
  status(3);
  status(1);
  game->destroyedBase = 2;
  game->stateTime = 40.0f;
  ASSERT_EQ(game->roundOver, 1);
  MpStart();
  EXPECT_EQ(game->roundState, kMpRoundRunning);
  EXPECT_EQ(game->roundOver, 0);
  EXPECT_EQ(game->overtimeAnnounced, 0);
  EXPECT_EQ(game->destroyedBase, 0);
  EXPECT_FLOAT_EQ(game->stateTime, 0.0f);
  EXPECT_FLOAT_EQ(game->roundEndTime, 0.0f);
  float end = 0.0f;
  EXPECT_FALSE(MpGameRoundOver(game, &end));
}

TEST_F(RoundEnd, EndBooksTheTotalsSavesThePilotAndStopsOnce) {
  // This program hosts a session on the hub, so it has a local player.
  QNetConnectionInfo info;
  for (const QNetConnectionInfo& c : qNetGetConnections())
    if (c.name == "Loopback") info = c;
  std::unique_ptr<CQNetConnection> connection(qNetCreateConnection(&info));
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(connection->Connect(true));
  QNetSessionInfo s{};
  std::snprintf(s.name, sizeof s.name, "Slate Basin");
  s.maxPlayers = 4;
  ASSERT_EQ(qNetHostSession(&s), 0);
  const DPID me = qNetCreateLocalPlayer("Orvel");
  ASSERT_NE(me, 0u);
  game->AddPlayer(me, "Orvel");
  game->SetKills(me, 5);
  game->SetSuicides(me, 2);
  game->careerKills = 10;
  game->careerSuicides = 1;
  MpStart();
  ASSERT_TRUE(MultiplayerInMissionStarted());
  const int roundsBefore = MpRoundsPlayed();
  MpEndRound();
  EXPECT_FALSE(MultiplayerInMissionStarted());
  EXPECT_EQ(MpRoundsPlayed(), roundsBefore + 1);
  // A second call (the next frame) does nothing more.
  MpEndRound();
  EXPECT_EQ(MpRoundsPlayed(), roundsBefore + 1);
  EXPECT_EQ(game->careerKills, 15);
  EXPECT_EQ(game->careerSuicides, 3);
  EXPECT_TRUE(pilotFileExists("Orvel"));
}

}  // namespace
