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
#include "LabState.h"
#include "TrovConfig.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "mp_support.h"

namespace {

using mptest::MpScreenTest;
using Lobby = CQMultiplayerHostDialog;

// Answers for the scripted message boxes; the values are those of IDOK and IDCANCEL on Windows.
constexpr int kOk = 1, kCancel = 2;

// Builds the lobby panel on top of the process-wide MpLobby() data and a game record of its own. A
// test becomes the host through host(), or calls connect(), joins a peer's session and then calls
// enter(). Several commands only leave a request behind, which the next Tick carries out.
class HostDialog : public MpScreenTest {
 protected:
  void SetUp() override {
    MpScreenTest::SetUp();
    pilot = PilotCreate("Orvel");
    ASSERT_NE(pilot, nullptr);
    // MpLobby() outlives each test, so the rules, the lock and the round count left by an earlier
    // test are wiped before the panels are built.
    MpLobby().lists = MpSettings{};
    MpLobby().optionsLocked = MpLobby().betweenRounds = false;
    MpLobby().roundsPlayed = 0;
    state = std::make_unique<CQMultiplayerState>();
    // LobbyPanel() returns a more general type; a null result from the cast means that the state
    // made some other panel.
    lobby = dynamic_cast<Lobby*>(state->LobbyPanel());
    ASSERT_NE(lobby, nullptr);
    ASSERT_TRUE(lobby->Loaded());
  }
  void TearDown() override {
    // The order matters: the handlers go first, then the panels, and the connection only after
    // both. The shared lobby outlives this fixture's game record, so MpLobbyEnter is given nullptr
    // before the members are destroyed.
    MpLobbyRemoveHandlers();
    state.reset();
    MpLobbyEnter(nullptr);
    connection.reset();
    MpScreenTest::TearDown();
  }
  void connect(const char* address) {
    // The matching entry is copied into a member, so the pointer passed on below stays valid for
    // the whole test.
    for (const QNetConnectionInfo& c : qNetGetConnections())
      if (c.name == "Loopback") info = c;
    connection.reset(qNetCreateConnection(&info));
    ASSERT_NE(connection, nullptr);
    connection->SetAddress(address);
    ASSERT_TRUE(connection->Connect(false));
  }
  // This program hosts the session and enters its lobby.
  void host() {
    // A host has no address to look up, so it connects with an empty one. The session must exist
    // before the local player is created, and the player before the lobby is entered.
    connect("");
    QNetSessionInfo s = MpLobbySessionInfo("Slate Basin", 8);
    ASSERT_EQ(qNetHostSession(&s), 0);
    ASSERT_NE(qNetCreateLocalPlayer("Orvel"), 0u);
    enter();
  }
  // The Tick at the end carries out whatever entering left pending, so tests start from a settled
  // panel.
  void enter(bool afterRound = false) {
    lobby->SetPilot(pilot, &game);
    lobby->Enter(afterRound);
    lobby->Tick();
  }
  // Writes the rules straight into the shared settings and then lets ShowOptions bring the
  // controls into line, so no list has to be clicked. A limit of 1000 stands for unlimited. Only
  // the respawn bit of the flags is touched.
  void setRules(int kind, int score, int time, bool respawn) {
    MpSettings& s = MpLobby().lists;
    s.gameKind = static_cast<int16_t>(kind);
    s.scoreLimit = static_cast<int16_t>(score);
    s.timeLimit = static_cast<int16_t>(time);
    s.flags = respawn ? (s.flags | kMpSetRespawn) : (s.flags & ~kMpSetRespawn);
    lobby->ShowOptions();
  }
  // Returns only the boxes logged since the index from, which callers take from the log's size
  // before the step they check.
  std::vector<std::string> boxTexts(size_t from) const {
    std::vector<std::string> out;
    for (size_t i = from; i < platTestBoxLog().size(); ++i) out.push_back(platTestBoxLog()[i].text);
    return out;
  }
  // The answers of the next boxes (at most two here).
  static void answer(const std::vector<int>& a) {
    // A braced list has its length fixed at compile time, so each possible number of answers is
    // written out. A third answer would be dropped.
    if (a.empty())
      platTestAnswerBoxes({});
    else if (a.size() == 1)
      platTestAnswerBoxes({a[0]});
    else
      platTestAnswerBoxes({a[0], a[1]});
  }
  // A failure here ends only this helper, and the loop that calls it goes on.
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
    // Answers in the order in which the boxes appear. A cancelled first box ends the attempt, so
    // "no end refused" never reaches the question whether to lock.
    std::vector<int> answers;
    std::vector<std::string> boxes;
    bool locked;
    // The rules after the attempt, since a refusal may also correct them. Two bases with a score
    // limit of 5 end at 1000 and 1000, and attack and defend without respawn gets respawn back
    // while its limits of 5 and 10 stay. Neither is locked; the host has to ask again.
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
    // A case that was locked leaves both the lock and the team game behind, so they are undone
    // before the next rules are shown.
    MpLobby().optionsLocked = false;
    game.teamGame = 0;
    setRules(c.kind, c.score, c.time, c.respawn);
    answer(c.answers);
    // Taken after the answers are set and before the command, so the comparison below sees just
    // the boxes of this case.
    const size_t before = platTestBoxLog().size();
    lobby->OnCommand(Lobby::kLock, 1, 0);
    // The command only marks the lock as wanted. The checks, the boxes and the lock itself belong
    // to the next Tick.
    EXPECT_TRUE(lobby->LockPending());
    lobby->Tick();
    EXPECT_EQ(boxTexts(before), c.boxes);
    EXPECT_EQ(MpLobby().optionsLocked, c.locked);
    EXPECT_EQ(MpLobby().lists.scoreLimit, c.scoreAfter);
    EXPECT_EQ(MpLobby().lists.timeLimit, c.timeAfter);
    EXPECT_EQ((MpLobby().lists.flags & kMpSetRespawn) != 0, c.respawnAfter);
    // The check box has to follow a respawn flag that the lock rules switched back on, not just
    // the stored setting.
    EXPECT_EQ(lobby->regen.checked != 0, c.respawnAfter);
    if (c.locked) {
      QNetSessionInfo s{};
      ASSERT_TRUE(qNetGetSessionSettings(&s));
      // The status is published with the session, where other programs read it when they list or
      // join the session.
      EXPECT_EQ(s.user[3], kMpSessionLocked);
      // Kind 0 is the one that plays without teams; locking is what settles this in the game
      // record.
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
  // Enumeration is asynchronous, so the network is pumped and the count asked for again until the
  // peer's session has answered.
  ASSERT_TRUE(mesh->until([&] {
    qNetPump(-1, 0);
    qNetEnumSessions(&count, connection.get());
    return count == 1;
  }));
  // The zeroed record has index 0, which picks the single session counted above.
  QNetSessionInfo s{};
  ASSERT_EQ(qNetJoinSession(&s), 0);
  ASSERT_NE(qNetCreateLocalPlayer("Orvel"), 0u);
  // Makes sure that the disabled controls below come from being a client. The same controls are
  // checked on the host's side in other tests.
  ASSERT_FALSE(qNetIsHost());
  enter();
  for (CQTwoDButton* b : std::initializer_list<CQTwoDButton*>{
           &lobby->gameType, &lobby->database, &lobby->award, &lobby->rounds, &lobby->kills, &lobby->time,
           &lobby->weight, &lobby->regen, &lobby->mobile, &lobby->stock, &lobby->ammo, &lobby->select, &lobby->jets,
           &lobby->radar, &lobby->lockButton, &lobby->startButton, &lobby->newTeamButton})
    EXPECT_EQ(b->enabled, 0);
  // A client asking to lock changes nothing.
  lobby->OnCommand(Lobby::kLock, 1, 0);
  // Without this Tick the check below would prove nothing, because a lock request is only dealt
  // with here.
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
    // The first kind leaves the rules locked, so the lock is lifted before the second kind is
    // tried.
    MpLobby().optionsLocked = false;
    platTestAnswerBoxes({kOk});
    lobby->OnCommand(Lobby::kLock, 1, 0);
    lobby->Tick();
    ASSERT_TRUE(game.IsTeamGame());
    // The button must be enabled before each team up to the limit and disabled once the last one
    // exists. Every team gets a skin and a side of its own: the first has skin 1 and side 7, the
    // second skin 2 and side 6.
    for (int n = 0; n < c.limit; ++n) {
      lobby->RefreshEnabled();
      EXPECT_EQ(lobby->newTeamButton.enabled, 1) << n;
      addTeam((std::string("Crew ") + std::to_string(n)).c_str(), n + 1, 7 - n);
    }
    lobby->RefreshEnabled();
    EXPECT_EQ(lobby->newTeamButton.enabled, 0);
    // The teams are removed from the session and from the game record, so the second kind starts
    // counting from none.
    MpLobbyDestroyTeams();
    game.ClearTeams();
  }
}

TEST_F(HostDialog, EnteringKeepsTheRules) {
  // Refilling the lists on entry is no choice of the host's: the rules stay.
  MpSettings& s = MpLobby().lists;
  s.tonnage = 70;
  s.scoreLimit = 20;
  s.timeLimit = 30;
  s.rounds = 3;
  // The rules were set before this call on purpose: entering the lobby fills the option lists, and
  // doing so must not write a default back over them.
  host();
  EXPECT_EQ(s.tonnage, 70);
  EXPECT_EQ(s.scoreLimit, 20);
  EXPECT_EQ(s.timeLimit, 30);
  EXPECT_EQ(s.rounds, 3);
  // The controls must show the kept values too, or they would disagree with the rules.
  EXPECT_EQ(lobby->weight.CurrentValue(), 70);
  EXPECT_EQ(lobby->kills.CurrentValue(), 20);
}

TEST_F(HostDialog, RosterLines) {
  host();
  // Without teams: the player with its skin, the host marked, and the local
  // player's own chassis.
  const std::string own = TrovLibGetChassisDisplayName(game.firstSlot.chassis);
  // An empty chassis name would make the roster comparisons below match lines that lack it.
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(MpHostDialogRosterLines(false), std::vector<std::string>{"Orvel++  {desert} " + own});
  // A team game: the team with its skin, then its members.
  setRules(1, 5, 10, true);
  // One answer is enough: with limits of 5 and 10 only the question whether to lock comes up.
  platTestAnswerBoxes({kOk});
  lobby->OnCommand(Lobby::kLock, 1, 0);
  lobby->Tick();
  const DPID team = MpLobbyCreateTeam("Ashen Wolves", 2, true, 6);
  ASSERT_NE(team, 0u);
  // The state is set before the rosters are rebuilt, because the lines are made from it at that
  // moment.
  MpLobbySetState(kMpStateReady);
  lobby->RebuildRosters();
  EXPECT_EQ(MpHostDialogRosterLines(true),
            (std::vector<std::string>{"Ashen Wolves  {forest} ",
                                      "   Orvel++ " + std::string(qLocText(Lobby::kMsgReady)) + " " + own}));
  // The only player now belongs to a team, so nobody is left for the list of players without one.
  EXPECT_TRUE(MpHostDialogRosterLines(false).empty());
  EXPECT_TRUE(lobby->EveryoneReady());
}

TEST_F(HostDialog, ReadyClearsTheListSelections) {
  host();
  setRules(1, 5, 10, true);
  platTestAnswerBoxes({kOk});
  lobby->OnCommand(Lobby::kLock, 1, 0);
  lobby->Tick();
  ASSERT_NE(MpLobbyCreateTeam("Ashen Wolves", 2, true, 6), 0u);
  lobby->RebuildRosters();
  lobby->RefreshEnabled();
  // Confirms the starting point: unless the ready box can be used and a row is selected, the
  // cleared selections below would say nothing.
  ASSERT_EQ(lobby->ready.enabled, 1);
  lobby->teamList.Select(0);
  ASSERT_EQ(lobby->teamList.Selected(), 0);
  // The selection's own report of the cleared row must not clear it again and again.
  lobby->ready.SetChecked(true);
  // Setting the box does not tell the panel by itself, so the command is sent as well. Being ready
  // takes away joining a team and the lab along with the selections.
  lobby->OnCommand(Lobby::kReady, 1, 0);
  EXPECT_EQ(lobby->teamList.Selected(), -1);
  EXPECT_EQ(lobby->playerList.Selected(), -1);
  EXPECT_EQ(lobby->joinTeamButton.enabled, 0);
  EXPECT_EQ(lobby->labButton.enabled, 0);
  EXPECT_EQ(MpLobby().local.state, kMpStateReady);
}

TEST_F(HostDialog, ScoresOfASeries) {
  host();
  EXPECT_EQ(lobby->ScoreLines(), std::vector<std::string>{qLocText(Lobby::kMsgNoScores)});
  game.rounds = 3;
  // Calls Enter directly instead of the fixture's enter(), which would also run a Tick. The state
  // between rounds has to be looked at before that Tick ends the series.
  lobby->Enter(true);
  ASSERT_FALSE(lobby->ScoreLines().empty());
  EXPECT_EQ(lobby->ScoreLines().front(), "End of Round 1 of 3");
  EXPECT_TRUE(MpLobby().betweenRounds);
  EXPECT_TRUE(MpLobby().optionsLocked);
  // Nobody else is left in the session: the series ends at once.
  const size_t before = platTestBoxLog().size();
  lobby->Tick();
  EXPECT_EQ(boxTexts(before), std::vector<std::string>{"Game over: No enemies left"});
  // The series is cut down to the round already played, which turns the header from "1 of 3" into
  // "1 of 1".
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
  // Each line is announced before and after it is stored. The window is told the size as it was
  // and then as it is, together with whether the oldest line was dropped, since that moves every
  // index down by one.
  auto add = [&](int n) {
    for (int i = 0; i < n; ++i) {
      w.BeforeAdd(history.size(), kMpChatHistory);
      history.push_back(next++);
      // The history holds one line too many for a moment; the oldest is erased before AfterAdd
      // sees the size.
      const bool dropped = history.size() > kMpChatHistory;
      if (dropped) history.erase(history.begin());
      w.AfterAdd(history.size(), dropped);
    }
  };
  // Returns the line's number and not its index, because the same line has a smaller index once
  // older ones are dropped.
  auto firstShown = [&] { return history[static_cast<size_t>(w.First())]; };
  // Up to 14 lines the window shows them all from the first.
  add(13);
  EXPECT_EQ(w.First(), 0);
  // Then it follows the newest.
  add(6);
  // With 20 lines stored and 14 in the window, the first one shown is at index 6.
  EXPECT_EQ(w.First(), static_cast<int>(history.size()) - CQMpChatWindow::kLines);
  // Scrolled back, it stays on the lines the player looks at.
  for (int i = 0; i < 3; ++i) w.Up();
  // Three steps up from index 6 lead to the line at index 3. Five more lines arrive, and the
  // window must still begin with that line.
  const int looked = firstShown();
  add(5);
  EXPECT_EQ(firstShown(), looked);
  // Down to the newest again: it follows once more.
  for (int i = 0; i < 20; ++i) w.Down(history.size());
  // Twenty steps down are more than the distance to the end, so this also shows that Down stops
  // there.
  EXPECT_EQ(w.First() + CQMpChatWindow::kLines, static_cast<int>(history.size()));
  add(1);
  EXPECT_EQ(history[static_cast<size_t>(w.First()) + CQMpChatWindow::kLines - 1], next - 1);
  // At the oldest of a full history, the line that goes is not kept in view.
  add(static_cast<int>(kMpChatHistory));
  while (w.First() > 0) w.Up();
  // Adding a line to the full history drops the oldest, so the second oldest moves to the front
  // and becomes the first line shown.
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
    // One code for each player. In these cases a sole winner gets 2, players sharing the best
    // result 8, the others 4, and a departed player 256, even one with more rounds won.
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
      // Teams are numbered from 101 and players from 1, so the two sets of ids never overlap. A
      // player on team 1 refers to id 101, and 0 means no team.
      CQMpTeam* team = game.AddTeam(static_cast<DPID>(100 + t + 1), ("Crew " + std::to_string(t + 1)).c_str());
      // In a team game the rounds of the team decide. In the last case the first two players both
      // win on their team's 3 rounds, although neither has any round of his own.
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
      // The index is the line's position counted from 0, not the record's own index, which starts
      // at 1 here. The lines keep the order in which the players were added and are not sorted by
      // result.
      EXPECT_EQ(lines[i].index, static_cast<int32_t>(i));
      EXPECT_EQ(lines[i].name, c.players[i].name);
    }
  }
}

TEST_F(HostDialog, ChatListShowsPeerTextAsData) {
  host();
  EXPECT_EQ(lobby->ChatLines(), std::vector<std::string>{"   "});
  // The percent signs would be taken for conversions if the text were ever used as a format
  // string. It has to come out unchanged apart from the blanks trimmed at both ends.
  ASSERT_TRUE(MpLobbySendChat("  aim for %s%n the ridge  ", false));
  const std::vector<std::string> shown = lobby->ChatLines();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.back(), "aim for %s%n the ridge");
  lobby->OnCommand(Lobby::kChatUp, 1, 0);
  EXPECT_EQ(lobby->ChatLines(), shown);  // everything fits: nothing to scroll
}

TEST_F(HostDialog, CancelLeavesMultiplayer) {
  host();
  // Clears the requests made so far, so that the comparison sees only what the cancel command asks
  // for.
  stack->ClearRequests();
  lobby->OnCommand(Lobby::kCancel, 1, 0);
  EXPECT_EQ(stack->Described(), std::vector<std::string>{"Pop:1"});
  EXPECT_TRUE(game.players.empty());
}

// Chassis of the catalogue the vehicle checks use: 50, 55 and 90 tons (the
// 55 and 90 ton ones first of their weight in chassis order), and 80 tons.
constexpr int kFifty = 4, kFiftyFive = 5, kNinety = 21, kEighty = 3;

// Definitions whose stores hold one predefined configuration each ("Stock <id>").
class LabVehicle : public HostDialog {
 protected:
  // Gives four chassis a definition with a store of its own, so that tests know exactly which
  // predefined configurations can be found: "Stock 4" for chassis 4, and so on.
  void SetUp() override {
    HostDialog::SetUp();
    for (int c : kInstalled) {
      auto* def = new CQTrovDefinition(c);
      def->store = new CQTrovConfigStore(c, 0);
      auto* stock = new CQTrovConfig(c, ("Stock " + std::to_string(c)).c_str());
      stock->engine.SetByRating(200);
      // Reset after the engine is set, so whatever that step did to the flag does not remain on a
      // predefined configuration.
      stock->modified = 0;
      def->store->Add(stock);
      g_trovChassis[c].definition = def;
    }
  }
  void TearDown() override {
    // The slot's configuration goes before the definitions of its chassis are deleted.
    game.firstSlot.SetConfig(nullptr, nullptr, false);
    for (int c : kInstalled) {
      delete g_trovChassis[c].definition;
      // The table is global, so the pointer is cleared to keep a later test from finding a deleted
      // definition.
      g_trovChassis[c].definition = nullptr;
    }
    HostDialog::TearDown();
  }
  // The slot holds chassis with a copy of its predefined configuration, or a
  // user-made one, or none.
  enum class Config { None, Predefined, User };
  void fillSlot(int chassis, Config config) {
    // Starts from an empty slot, so nothing of the previous case carries over. The chassis is set
    // before the configuration made for it.
    game.firstSlot.SetConfig(nullptr, nullptr, false);
    game.firstSlot.chassis = chassis;
    if (config == Config::None) return;
    CQTrovConfig made(chassis, config == Config::User ? "Ridge Runner" : ("Stock " + std::to_string(chassis)).c_str());
    made.engine.SetByRating(200);
    ASSERT_TRUE(game.firstSlot.SetConfig(&made, nullptr, false));
  }
  // An empty string stands for a slot without a configuration, which lets the case tables compare
  // plain text.
  std::string slotConfig() const { return game.firstSlot.config ? game.firstSlot.config->Name() : ""; }
  int chassisCount(int chassis) const {
    // A key with nothing but its chassis set is enough to count the chassis of that kind.
    CQChassisItem key;
    key.chassis = chassis;
    return game.items.CountOf(&key);
  }

  static constexpr int kInstalled[] = {kFifty, kFiftyFive, kNinety, kEighty};
};

TEST_F(LabVehicle, SlotFollowsTonnageAndStockRules) {
  struct Case {
    const char* why;
    // The heaviest tonnage allowed. With 55, a slot holding the 80 ton chassis changes to chassis
    // 5 and its "Stock 5", and the player's own configuration is given up with the old chassis.
    int limit;
    bool stock;
    int chassis;
    Config config;
    int wantChassis;
    const char* wantConfig;
  } cases[] = {
      {"no chassis: the heaviest allowed", 90, false, -1, Config::None, kNinety, "Stock 21"},
      {"too heavy: the first of the heaviest", 55, false, kEighty, Config::User, kFiftyFive, "Stock 5"},
      {"fits, own configuration kept", 55, false, kFifty, Config::User, kFifty, "Ridge Runner"},
      {"stock only: own configuration replaced", 55, true, kFifty, Config::User, kFifty, "Stock 4"},
      {"stock only: predefined configuration kept", 55, true, kFifty, Config::Predefined, kFifty, "Stock 4"},
      {"stock only: a slot without configuration stays so", 55, true, kFifty, Config::None, kFifty, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fillSlot(c.chassis, c.config);
    // The return value is the chassis left in the slot, so it has to agree with the slot itself on
    // the next line.
    EXPECT_EQ(MpCheckLabVehicle(&game, c.limit, c.stock), c.wantChassis);
    EXPECT_EQ(game.firstSlot.chassis, c.wantChassis);
    EXPECT_EQ(slotConfig(), c.wantConfig);
    // Every item, but only the chassis within the limit.
    for (int chassis = 0; chassis < kTrovChassisCount; ++chassis)
      EXPECT_EQ(chassisCount(chassis), TrovLibGetTonnage(chassis) <= static_cast<float>(c.limit) ? 1 : 0) << chassis;
    // One weapon stands for the items that the tonnage limit must leave alone: it is there once
    // under each limit.
    CQWeaponItem laser;
    laser.weapon = 4;
    laser.variant = 2;
    EXPECT_EQ(game.items.CountOf(&laser), 1);
  }
}

TEST_F(LabVehicle, LockChecksTheSlotButNotBetweenRounds) {
  host();
  fillSlot(kEighty, Config::User);
  // The weight limit is set before the lock, because locking is what compares the slot's vehicle
  // with it.
  MpLobby().lists.tonnage = 55;
  setRules(1, 5, 10, true);
  platTestAnswerBoxes({kOk});
  lobby->OnCommand(Lobby::kLock, 1, 0);
  lobby->Tick();
  ASSERT_TRUE(MpLobby().optionsLocked);
  // Both the vehicle check and the lock happened in the same Tick: the 80 ton chassis gave way to
  // the first one of 55 tons.
  EXPECT_EQ(game.firstSlot.chassis, kFiftyFive);
  // Between the rounds of a series the vehicle the player took stays.
  fillSlot(kEighty, Config::User);
  MpLobby().betweenRounds = true;
  MpLobby().roundsPlayed = 1;
  // Called directly, since the rules are already locked. The limit is still 55, so only the series
  // keeps the 80 ton chassis in the slot.
  MpHostDialogCheckLabVehicle();
  EXPECT_EQ(game.firstSlot.chassis, kEighty);
  MpLobby().betweenRounds = false;
  MpLobby().roundsPlayed = 0;
}

TEST_F(LabVehicle, LabOpensAndReturnsNotReady) {
  host();
  // Makes this record the pilot's current game, as the lab is expected to work on its items.
  pilot->current = &game;
  stack->ClearRequests();
  lobby->OnCommand(Lobby::kLab, 1, 0);
  EXPECT_EQ(MpLobby().local.state, kMpStateInLab);
  // The chat line gives up the focus while the lab is open and takes it back on return.
  EXPECT_FALSE(lobby->chatEntry.focus);
  EXPECT_EQ(stack->Described(), std::vector<std::string>{"Push:Lab State"});
  EXPECT_EQ(LabInventory(), &game.items);
  lobby->ReturnFromLab();
  // Coming back never restores an earlier ready state; the player has to declare it again.
  EXPECT_EQ(MpLobby().local.state, kMpStateNotReady);
  EXPECT_TRUE(lobby->chatEntry.focus);
  // The game record is a member of the fixture, so the pilot must not keep pointing at it after
  // the test.
  pilot->current = nullptr;
}

TEST_F(LabVehicle, SalvageTradesTheSlotsVehicle) {
  host();
  struct Case {
    const char* why;
    bool tradedAway;  // the slot's chassis left the items in salvage
    int picked;       // a vehicle picked into the slot in salvage, or -1
    int wantChassis;
    const char* wantConfig;
  } cases[] = {
      {"kept", false, -1, kFiftyFive, "Ridge Runner"},
      {"traded away: the next chassis held", true, -1, kNinety, "Stock 21"},
      {"picked in salvage", false, kFifty, kFifty, "Stock 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Leaves exactly two chassis among the items, neither of them the slot's, so each count below
    // can be traced to a single step.
    game.items.Clear();
    game.items.AddChassis(kNinety);
    game.items.AddChassis(kFifty);
    CQTrovConfig made(kFiftyFive, "Ridge Runner");
    made.engine.SetByRating(200);
    // The 4 is the number of pieces, which the count of this item after entering salvage must
    // equal.
    made.AddEquipment(1, 3, 4);
    game.firstSlot.chassis = kFiftyFive;
    ASSERT_TRUE(game.firstSlot.SetConfig(&made, nullptr, false));
    stack->ClearRequests();
    lobby->OnCommand(Lobby::kSalvage, 1, 0);
    EXPECT_EQ(stack->Described(), std::vector<std::string>{"Push:Salvage State"});
    EXPECT_EQ(MpLobby().local.state, kMpStateInSalvage);
    // The slot's vehicle and its items wait among the record's items.
    EXPECT_EQ(game.firstSlot.chassis, -1);
    EXPECT_EQ(game.firstSlot.config, nullptr);
    EXPECT_EQ(chassisCount(kFiftyFive), 1);
    // The local configuration still describes the item, although the slot has already given up its
    // own.
    EXPECT_EQ(game.items.CountOf(made.Item(0)), 4);
    // Plays the part of the salvage screen: it either takes the slot's chassis from the items or
    // puts another chassis into the slot, without a configuration.
    if (c.tradedAway) game.items.RemoveChassis(kFiftyFive);
    if (c.picked >= 0) game.firstSlot.chassis = c.picked;
    // Refills the slot and takes that vehicle out of the items. A kept chassis gets "Ridge Runner"
    // back, although the slot held no configuration in between; a different one gets its
    // predefined configuration, "Stock 21" for chassis 21.
    lobby->ReturnFromSalvage();
    EXPECT_EQ(MpLobby().local.state, kMpStateNotReady);
    EXPECT_EQ(game.firstSlot.chassis, c.wantChassis);
    EXPECT_EQ(slotConfig(), c.wantConfig);
    // The vehicle in the slot is no longer among the items.
    EXPECT_EQ(chassisCount(c.wantChassis), 0);
  }
}

}  // namespace
