// The lobby panel: the lock rules and their boxes, the option controls only
// the host may change, the new-team limit, the roster lines and the score
// header of a series.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MpHostDialog.h"
#include "MpLobby.h"
#include "MultiplayerGame.h"
#include "MultiplayerStates.h"
#include "mp_support.h"

namespace {

using mptest::MpScreenTest;
using Lobby = CQMultiplayerHostDialog;

constexpr int kOk = 1, kCancel = 2;

class HostDialog : public MpScreenTest {
 protected:
  void SetUp() override {
    MpScreenTest::SetUp();
    pilot = PilotCreate("Orvel");
    ASSERT_NE(pilot, nullptr);
    MpLobby().lists = MpSettings{};
    MpLobby().optionsLocked = MpLobby().betweenRounds = false;
    MpLobby().roundsPlayed = 0;
    state = std::make_unique<CQMultiplayerState>();
    lobby = dynamic_cast<Lobby*>(state->LobbyPanel());
    ASSERT_NE(lobby, nullptr);
    ASSERT_TRUE(lobby->Loaded());
  }
  void TearDown() override {
    MpLobbyRemoveHandlers();
    state.reset();
    MpLobbyEnter(nullptr);
    connection.reset();
    MpScreenTest::TearDown();
  }
  void connect(const char* address) {
    for (const QNetConnectionInfo& c : qNetGetConnections())
      if (c.name == "Loopback") info = c;
    connection.reset(qNetCreateConnection(&info));
    ASSERT_NE(connection, nullptr);
    connection->SetAddress(address);
    ASSERT_TRUE(connection->Connect(false));
  }
  // This program hosts the session and enters its lobby.
  void host() {
    connect("");
    QNetSessionInfo s = MpLobbySessionInfo("Slate Basin", 8);
    ASSERT_EQ(qNetHostSession(&s), 0);
    ASSERT_NE(qNetCreateLocalPlayer("Orvel"), 0u);
    enter();
  }
  void enter(bool afterRound = false) {
    lobby->SetPilot(pilot, &game);
    lobby->Enter(afterRound);
    lobby->Tick();
  }
  void setRules(int kind, int score, int time, bool respawn) {
    MpSettings& s = MpLobby().lists;
    s.gameKind = static_cast<int16_t>(kind);
    s.scoreLimit = static_cast<int16_t>(score);
    s.timeLimit = static_cast<int16_t>(time);
    s.flags = respawn ? (s.flags | kMpSetRespawn) : (s.flags & ~kMpSetRespawn);
    lobby->ShowOptions();
  }
  std::vector<std::string> boxTexts(size_t from) const {
    std::vector<std::string> out;
    for (size_t i = from; i < platTestBoxLog().size(); ++i) out.push_back(platTestBoxLog()[i].text);
    return out;
  }
  // The answers of the next boxes (at most two here).
  static void answer(const std::vector<int>& a) {
    if (a.empty())
      platTestAnswerBoxes({});
    else if (a.size() == 1)
      platTestAnswerBoxes({a[0]});
    else
      platTestAnswerBoxes({a[0], a[1]});
  }
  void addTeam(const char* name, int skin, int side) {
    ASSERT_NE(MpLobbyCreateTeam(name, skin, false, side), 0u);
  }

  CQPilot* pilot = nullptr;
  QNetConnectionInfo info;
  std::unique_ptr<CQNetConnection> connection;
  CQMultiplayerGame game{nullptr};
  std::unique_ptr<CQMultiplayerState> state;
  Lobby* lobby = nullptr;
};

TEST_F(HostDialog, LockRules) {
  host();
  const std::string noEnd = qLocText(Lobby::kMsgNoEnd), wantLock = qLocText(Lobby::kMsgWantToLock);
  struct Case {
    const char* why;
    int kind, score, time;
    bool respawn;
    std::vector<int> answers;
    std::vector<std::string> boxes;
    bool locked;
    int scoreAfter, timeAfter;
    bool respawnAfter;
  } cases[] = {
      {"one base needs a limit", 3, 1000, 1000, true, {}, {"Attack/Defend with one base requires a time limit or a score limit"},
       false, 1000, 1000, true},
      {"no end refused", 0, 1000, 1000, true, {kCancel}, {noEnd}, false, 1000, 1000, true},
      {"no end accepted", 0, 1000, 1000, true, {kOk, kOk}, {noEnd, wantLock}, true, 1000, 1000, true},
      {"two bases take no limits", 4, 5, 1000, true, {},
       {"Attack/Defend with two bases requires unlimited time and unlimited score."}, false, 1000, 1000, true},
      {"attack and defend respawn", 3, 5, 10, false, {}, {"Attack/Defend games and 'No RESPAWN' are incompatible."},
       false, 5, 10, true},
      {"lock refused", 1, 5, 10, true, {kCancel}, {wantLock}, false, 5, 10, true},
      {"team game locked", 1, 5, 10, true, {kOk}, {wantLock}, true, 5, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MpLobby().optionsLocked = false;
    game.teamGame = 0;
    setRules(c.kind, c.score, c.time, c.respawn);
    answer(c.answers);
    const size_t before = platTestBoxLog().size();
    lobby->OnCommand(Lobby::kLock, 1, 0);
    EXPECT_TRUE(lobby->LockPending());
    lobby->Tick();
    EXPECT_EQ(boxTexts(before), c.boxes);
    EXPECT_EQ(MpLobby().optionsLocked, c.locked);
    EXPECT_EQ(MpLobby().lists.scoreLimit, c.scoreAfter);
    EXPECT_EQ(MpLobby().lists.timeLimit, c.timeAfter);
    EXPECT_EQ((MpLobby().lists.flags & kMpSetRespawn) != 0, c.respawnAfter);
    EXPECT_EQ(lobby->regen.checked != 0, c.respawnAfter);
    if (c.locked) {
      QNetSessionInfo s{};
      ASSERT_TRUE(qNetGetSessionSettings(&s));
      EXPECT_EQ(s.user[3], kMpSessionLocked);
      EXPECT_EQ(game.IsTeamGame(), c.kind != 0);
      // Locked rules cannot change any more.
      EXPECT_EQ(lobby->gameType.enabled, 0);
      EXPECT_EQ(lobby->lockButton.enabled, 0);
    }
  }
}

TEST_F(HostDialog, OnlyTheHostChangesTheRules) {
  // A scripted peer hosts; this program joins it.
  nettest::Peer& peer = hostSession("Quarry Run", "Ysolde", kMpSessionOpen, MpLobbyVersionNumber());
  (void)peer;
  connect(hub().c_str());
  int32_t count = 0;
  ASSERT_TRUE(mesh->until([&] {
    qNetPump(-1, 0);
    qNetEnumSessions(&count, connection.get());
    return count == 1;
  }));
  QNetSessionInfo s{};
  ASSERT_EQ(qNetJoinSession(&s), 0);
  ASSERT_NE(qNetCreateLocalPlayer("Orvel"), 0u);
  ASSERT_FALSE(qNetIsHost());
  enter();
  for (CQTwoDButton* b : std::initializer_list<CQTwoDButton*>{
           &lobby->gameType, &lobby->database, &lobby->award, &lobby->rounds, &lobby->kills, &lobby->time,
           &lobby->weight, &lobby->regen, &lobby->mobile, &lobby->stock, &lobby->ammo, &lobby->select, &lobby->jets,
           &lobby->radar, &lobby->lockButton, &lobby->startButton, &lobby->newTeamButton})
    EXPECT_EQ(b->enabled, 0);
  // A client asking to lock changes nothing.
  lobby->OnCommand(Lobby::kLock, 1, 0);
  lobby->Tick();
  EXPECT_FALSE(MpLobby().optionsLocked);
}

TEST_F(HostDialog, NewTeamsUpToTheLimitOfTheGameKind) {
  host();
  struct Case {
    int kind;
    int limit;
  } cases[] = {{1, Lobby::kMostTeams}, {3, Lobby::kMostAttackDefendTeams}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    setRules(c.kind, 5, 10, true);
    MpLobby().optionsLocked = false;
    platTestAnswerBoxes({kOk});
    lobby->OnCommand(Lobby::kLock, 1, 0);
    lobby->Tick();
    ASSERT_TRUE(game.IsTeamGame());
    for (int n = 0; n < c.limit; ++n) {
      lobby->RefreshEnabled();
      EXPECT_EQ(lobby->newTeamButton.enabled, 1) << n;
      addTeam((std::string("Crew ") + std::to_string(n)).c_str(), n + 1, 7 - n);
    }
    lobby->RefreshEnabled();
    EXPECT_EQ(lobby->newTeamButton.enabled, 0);
    MpLobbyDestroyTeams();
    game.ClearTeams();
  }
}

TEST_F(HostDialog, RosterLines) {
  host();
  // Without teams: the player with its skin, the host marked.
  EXPECT_EQ(MpHostDialogRosterLines(false), std::vector<std::string>{"Orvel++  {desert} "});
  // A team game: the team with its skin, then its members.
  setRules(1, 5, 10, true);
  platTestAnswerBoxes({kOk});
  lobby->OnCommand(Lobby::kLock, 1, 0);
  lobby->Tick();
  const DPID team = MpLobbyCreateTeam("Ashen Wolves", 2, true, 6);
  ASSERT_NE(team, 0u);
  MpLobbySetState(kMpStateReady);
  lobby->RebuildRosters();
  EXPECT_EQ(MpHostDialogRosterLines(true),
            (std::vector<std::string>{"Ashen Wolves  {forest} ", "   Orvel++ " + std::string(qLocText(Lobby::kMsgReady))}));
  EXPECT_TRUE(MpHostDialogRosterLines(false).empty());
  EXPECT_TRUE(lobby->EveryoneReady());
}

TEST_F(HostDialog, ScoresOfASeries) {
  host();
  EXPECT_EQ(lobby->ScoreLines(), std::vector<std::string>{qLocText(Lobby::kMsgNoScores)});
  game.rounds = 3;
  lobby->Enter(true);
  ASSERT_FALSE(lobby->ScoreLines().empty());
  EXPECT_EQ(lobby->ScoreLines().front(), "End of Round 1 of 3");
  EXPECT_TRUE(MpLobby().betweenRounds);
  EXPECT_TRUE(MpLobby().optionsLocked);
  // Nobody else is left in the session: the series ends at once.
  const size_t before = platTestBoxLog().size();
  lobby->Tick();
  EXPECT_EQ(boxTexts(before), std::vector<std::string>{"Game over: No enemies left"});
  EXPECT_EQ(game.rounds, 1);
  EXPECT_FALSE(MpLobby().betweenRounds);
  ASSERT_FALSE(lobby->ScoreLines().empty());
  EXPECT_EQ(lobby->ScoreLines().front(), "End of Round 1 of 1");
}

TEST(ChatWindow, FollowsTheNewestOnlyWhileShowingIt) {
  // A history model beside the window, as the lobby keeps it.
  std::vector<int> history{0};
  int next = 1;
  CQMpChatWindow w;
  auto add = [&](int n) {
    for (int i = 0; i < n; ++i) {
      w.BeforeAdd(history.size(), kMpChatHistory);
      history.push_back(next++);
      const bool dropped = history.size() > kMpChatHistory;
      if (dropped) history.erase(history.begin());
      w.AfterAdd(history.size(), dropped);
    }
  };
  auto firstShown = [&] { return history[static_cast<size_t>(w.First())]; };
  // Up to 14 lines the window shows them all from the first.
  add(13);
  EXPECT_EQ(w.First(), 0);
  // Then it follows the newest.
  add(6);
  EXPECT_EQ(w.First(), static_cast<int>(history.size()) - CQMpChatWindow::kLines);
  // Scrolled back, it stays on the lines the player looks at.
  for (int i = 0; i < 3; ++i) w.Up();
  const int looked = firstShown();
  add(5);
  EXPECT_EQ(firstShown(), looked);
  // Down to the newest again: it follows once more.
  for (int i = 0; i < 20; ++i) w.Down(history.size());
  EXPECT_EQ(w.First() + CQMpChatWindow::kLines, static_cast<int>(history.size()));
  add(1);
  EXPECT_EQ(history[static_cast<size_t>(w.First()) + CQMpChatWindow::kLines - 1], next - 1);
  // At the oldest of a full history, the line that goes is not kept in view.
  add(static_cast<int>(kMpChatHistory));
  while (w.First() > 0) w.Up();
  const int second = history[1];
  add(1);
  EXPECT_EQ(w.First(), 0);
  EXPECT_EQ(firstShown(), second);
  EXPECT_EQ(history.size(), kMpChatHistory);
  // Up stops at the oldest; down at the newest.
  w.Up();
  EXPECT_EQ(w.First(), 0);
}

TEST(LobbyResults, WinnersByRoundsWonNotByKills) {
  struct Player {
    const char* name;
    int roundsWon, kills;
    bool departed;
    int team;  // 0 none, else 1 or 2
  };
  struct Case {
    const char* why;
    std::vector<Player> players;
    std::vector<int> teamRounds;  // empty: no teams
    std::vector<uint32_t> results;
  } cases[] = {
      {"more kills, fewer rounds", {{"Ilsa", 2, 0, false, 0}, {"Brannoc", 1, 9, false, 0}}, {}, {2, 4}},
      {"a shared best", {{"Ilsa", 2, 0, false, 0}, {"Brannoc", 2, 3, false, 0}, {"Tamsk", 0, 8, false, 0}}, {}, {8, 8, 4}},
      {"departed", {{"Ilsa", 1, 0, false, 0}, {"Brannoc", 5, 0, true, 0}}, {}, {2, 256}},
      {"teams", {{"Ilsa", 0, 0, false, 1}, {"Brannoc", 0, 7, false, 1}, {"Tamsk", 0, 9, false, 2}}, {3, 1}, {2, 2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CQMultiplayerGame game{nullptr};
    game.teamGame = c.teamRounds.empty() ? 0 : 1;
    for (size_t t = 0; t < c.teamRounds.size(); ++t) {
      CQMpTeam* team = game.AddTeam(static_cast<DPID>(100 + t + 1), ("Crew " + std::to_string(t + 1)).c_str());
      team->roundsWon = c.teamRounds[t];
      team->side = static_cast<int32_t>(t);
    }
    DPID id = 1;
    for (const Player& p : c.players) {
      CQMpPlayer* rec = game.AddPlayer(id, p.name);
      rec->index = static_cast<int32_t>(id);
      rec->roundsWon = p.roundsWon;
      rec->kills = p.kills;
      rec->departed = p.departed ? 1 : 0;
      rec->teamId = p.team ? static_cast<DPID>(100 + p.team) : 0;
      ++id;
    }
    const std::vector<MpResultLine> lines = MpLobbyResults(game);
    ASSERT_EQ(lines.size(), c.results.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].result, c.results[i]) << lines[i].name;
      EXPECT_EQ(lines[i].index, static_cast<int32_t>(i));
      EXPECT_EQ(lines[i].name, c.players[i].name);
    }
  }
}

TEST_F(HostDialog, ChatListShowsPeerTextAsData) {
  host();
  EXPECT_EQ(lobby->ChatLines(), std::vector<std::string>{"   "});
  ASSERT_TRUE(MpLobbySendChat("  aim for %s%n the ridge  ", false));
  const std::vector<std::string> shown = lobby->ChatLines();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.back(), "aim for %s%n the ridge");
  lobby->OnCommand(Lobby::kChatUp, 1, 0);
  EXPECT_EQ(lobby->ChatLines(), shown);  // everything fits: nothing to scroll
}

TEST_F(HostDialog, CancelLeavesMultiplayer) {
  host();
  stack->ClearRequests();
  lobby->OnCommand(Lobby::kCancel, 1, 0);
  EXPECT_EQ(stack->Described(), std::vector<std::string>{"Pop:1"});
  EXPECT_TRUE(game.players.empty());
}

}  // namespace
