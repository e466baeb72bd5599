// The lobby between game processes on 127.0.0.1 over links that lose 5 % of
// their datagrams and deliver 80 +- 40 ms late: a host and two players who
// join, form teams, lock, declare ready and start; a player the host kicks;
// joins refused for a taken name and for another version; a hostile peer in
// the session that changes nothing.
//
// Each game process is this test program run again (LobbyPart.Plays, told
// its part through MPLOBBY_* variables): the connection panel and the lobby
// panel of the Multiplayer State on the Internet provider, frames on its own
// manual clock. It prints the lines the run reads:
//   ready ADDRESS        the host's session is open
//   joined               this player is in the session
//   refused WHY          the join was refused: name (taken), version, other: TEXT
//   players NAMES        the host saw these players (sorted)
//   kicked NAME          the host removed that player
//   gone                 this player was kicked and left the lobby
//   locked               the host locked the rules and made the teams
//   team NAME            this player joined that team
//   ready                this player declared ready
//   start                the host started
//   launched TEXT        the round was launched with these rules and players
//   lobby ROLE PILOT     a game started by a lobby file reached the lobby as
//                        host or join, with this pilot
//   left STATE           that game left the lobby for this state
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FrontEndStates.h"
#include "MpHostDialog.h"
#include "MpLobby.h"
#include "MultiplayerGame.h"
#include "lobby_series.h"
#include "mp_support.h"
#include "plat_net.h"

namespace {

using Panel = CQMultiplayerConnectDialog;
using Lobby = CQMultiplayerHostDialog;

// The name netpeer's hostile mode joins under.
constexpr const char* kHostilePeerName = "Mallet";

std::string envText(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// ---- one game process ----

class LobbyPart : public mptest::MpScreenTest {
 protected:
  void SetUp() override {
    part = envText("MPLOBBY_PART");
    if (part.empty()) GTEST_SKIP() << "a part of the lobby run, started by it";
    MpScreenTest::SetUp();
    // The game's own application identifier, as every game process (and netpeer) uses.
    qNetShutdown();
    // A game a lobby file starts brings up the network itself.
    if (part.rfind("file", 0) == 0) return;
    ASSERT_EQ(qNetInit(&kQNetGameApplication), 0);
    pilot = PilotCreate(envText("MPLOBBY_NAME").c_str());
    ASSERT_NE(pilot, nullptr);
    MpLobby().lists = MpSettings{};
    state = std::make_unique<CQMultiplayerState>();
    panel = state->ConnectPanel();
    ASSERT_TRUE(panel->Loaded());
    panel->SetPilot(pilot);
    for (int i = 0; i < panel->connectionList.Count(); ++i)
      if (qNetGetConnections()[static_cast<size_t>(panel->connectionList.items[static_cast<size_t>(i)].value)].name ==
          "Internet")
        panel->connectionList.Select(i);
    panel->playerName.SetText(envText("MPLOBBY_NAME").c_str());
  }
  void TearDown() override {
    if (part.empty()) return;
    unsetenv("TROV_LOBBY");
    MpLobbyRemoveHandlers();
    stack->Unwind();
    if (lobby) lobby->SetPilot(nullptr, nullptr);
    state.reset();
    pilots.reset();
    MpLobbyEnter(nullptr);
    MpScreenTest::TearDown();
  }

  // One frame: the layer's messages, the lobby's update, 50 ms of game time.
  void frame() {
    qNetPump(-1, 0);
    if (lobby) lobby->Tick();
    platTestAdvanceClock(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bool until(const std::function<bool()>& done, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      frame();
    }
    return true;
  }
  void enterLobby() {
    ASSERT_EQ(state->RequestedPanel(), CQMultiplayerState::kLobbyPanel);
    lobby = dynamic_cast<Lobby*>(state->LobbyPanel());
    ASSERT_NE(lobby, nullptr);
    lobby->SetPilot(pilot, &game);
    lobby->Enter(false);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& p : game.players)
      if (!p->departed) out.push_back(p->name);
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& n : v) s += (s.empty() ? "" : ",") + n;
    return s;
  }
  bool launched() const {
    for (const std::string& r : stack->Described())
      if (r.rfind("Replace:", 0) == 0) return true;
    return false;
  }
  void sayLaunched() {
    const MpSettings& s = MpLobby().lists;
    say("launched kind=" + std::to_string(game.gameKind) + " rounds=" + std::to_string(game.rounds) +
        " tons=" + std::to_string(game.tonnageLimit) + " minutes=" + std::to_string(s.timeLimit) +
        " teams=" + std::to_string(game.teams.size()) + " players=" + joined(names()));
  }
  std::string roster() const {
    std::string out;
    for (const auto& p : game.players)
      out += p->name + " state " + std::to_string(p->readyState) + " team " + std::to_string(p->teamId) + "; ";
    return out;
  }
  DPID teamNamed(const std::string& name) const {
    for (const auto& t : game.teams)
      if (t->name == name) return t->teamId;
    return 0;
  }

  void host();
  void join();
  void launchedByLobbyFile();

  std::string part;
  std::unique_ptr<CQPilotState> pilots;
  CQPilot* pilot = nullptr;
  std::unique_ptr<CQMultiplayerState> state;
  Panel* panel = nullptr;
  Lobby* lobby = nullptr;
  CQMultiplayerGame game{nullptr};
};

void LobbyPart::host() {
  panel->Connect(true);
  ASSERT_NE(panel->Connection(), nullptr);
  if (part == "oldhost") {
    // A build of another version: its session carries that version.
    QNetSessionInfo info = MpLobbySessionInfo("Old Quarry", 8);
    info.user[1] += 1;
    ASSERT_TRUE(panel->Connection()->Connect(true));
    ASSERT_EQ(qNetHostSession(&info), 0);
    ASSERT_NE(qNetCreateLocalPlayer(envText("MPLOBBY_NAME").c_str()), 0u);
    say("ready " + platTestNetAddress(qNetGetDirectPlay()));
    until([] { return std::filesystem::exists(envText("MPLOBBY_DIR") + "/stop"); }, 60);
    return;
  }
  panel->sessionName.SetText("Quarry Run");
  panel->OnCommand(Panel::kHost, 1, 0);
  ASSERT_TRUE(qNetIsHost());
  say("ready " + platTestNetAddress(qNetGetDirectPlay()));
  enterLobby();
  const std::vector<std::string> everyone{"Brannoc", "Orvel", "Tamsk", "Ysolde"};
  ASSERT_TRUE(until([&] { return names() == everyone; })) << joined(names());
  say("players " + joined(names()));
  DPID brannoc = 0;
  for (const auto& p : game.players)
    if (p->name == "Brannoc") brannoc = p->playerId;
  MpLobbyKick(brannoc);
  ASSERT_TRUE(until([&] { return game.FindPlayer(brannoc) == nullptr || game.FindPlayer(brannoc)->departed; }));
  say("kicked Brannoc");
  // The run says when the refused joins and the hostile peer are done.
  ASSERT_TRUE(until([] { return std::filesystem::exists(envText("MPLOBBY_DIR") + "/lock"); }, 90));
  ASSERT_TRUE(until([&] { return names() == std::vector<std::string>{"Orvel", "Tamsk", "Ysolde"}; }))
      << joined(names());
  MpSettings& s = MpLobby().lists;
  s.gameKind = 1;
  s.rounds = 2;
  s.timeLimit = 5;
  s.scoreLimit = 5;
  lobby->ShowOptions();
  platTestAnswerBoxes({1});
  lobby->OnCommand(Lobby::kLock, 1, 0);
  lobby->Tick();
  ASSERT_TRUE(MpLobby().optionsLocked);
  ASSERT_NE(MpLobbyCreateTeam("Ashen Wolves", 1, true, 7), 0u);
  ASSERT_NE(MpLobbyCreateTeam("Salt Lanterns", 2, false, 6), 0u);
  say("locked");
  ASSERT_TRUE(until([&] {
    return std::all_of(game.players.begin(), game.players.end(), [&](const auto& p) {
      return p->playerId == qNetGetLocalPlayer() || (p->readyState == kMpStateReady && p->teamId != 0);
    });
  })) << roster();
  lobby->ready.SetChecked(true);
  lobby->OnCommand(Lobby::kReady, 1, 0);
  ASSERT_TRUE(until([&] { return lobby->EveryoneReady() && lobby->startButton.enabled; }));
  lobby->OnCommand(Lobby::kStart, 1, 0);
  say("start");
  ASSERT_TRUE(until([&] { return launched(); }, 10));
  sayLaunched();
  // Stay a little for the clients' launch: the host's departure ends the session.
  until([] { return std::filesystem::exists(envText("MPLOBBY_DIR") + "/stop"); }, 60);
}

void LobbyPart::join() {
  panel->Connect(true);
  ASSERT_NE(panel->Connection(), nullptr);
  panel->connectInfo.SetText(envText("MPLOBBY_ADDRESS").c_str());
  panel->OnCommand(Panel::kFindGame, 1, 0);
  ASSERT_TRUE(until([&] {
    panel->Poll(0.05f);
    return panel->sessionList.Count() >= 1;
  }));
  panel->sessionList.Select(0);
  panel->OnCommand(Panel::kSessions, 10, 0);
  const size_t boxes = platTestBoxLog().size();
  panel->OnCommand(Panel::kJoin, 1, 0);
  if (qNetGetLocalPlayer() == 0) {
    const std::string text = platTestBoxLog().size() > boxes ? platTestBoxLog().back().text : std::string();
    say(std::string("refused ") + (text == qLocText(Panel::kMsgNameInUse)     ? "name"
                                   : text == qLocText(Panel::kMsgVersionNew) ? "version"
                                                                             : "other: " + text));
    return;
  }
  say("joined");
  enterLobby();
  if (part == "kicked") {
    ASSERT_TRUE(until([&] {
      for (const std::string& r : stack->Described())
        if (r.rfind("Pop:", 0) == 0) return true;
      return false;
    }));
    say("gone");
    return;
  }
  const std::string team = envText("MPLOBBY_TEAM");
  ASSERT_TRUE(until([&] { return MpLobby().optionsLocked && teamNamed(team) != 0; }, 120));
  MpLobbyJoinTeam(teamNamed(team));
  ASSERT_TRUE(until([&] {
    const CQMpPlayer* me = game.FindPlayer(qNetGetLocalPlayer());
    return me && me->teamId == teamNamed(team) && lobby->ready.enabled;
  }));
  say("team " + team);
  // The hostile peer left without a word: each game drops it when its own
  // link to it falls silent, which on a loaded machine can come after the
  // host's (which waits for the same before it locks). The launch's roster
  // is compared after that.
  ASSERT_TRUE(until([&] {
    const std::vector<std::string> n = names();
    return std::find(n.begin(), n.end(), kHostilePeerName) == n.end();
  })) << joined(names());
  lobby->ready.SetChecked(true);
  lobby->OnCommand(Lobby::kReady, 1, 0);
  say("ready");
  ASSERT_TRUE(until([&] { return launched(); }));
  sayLaunched();
}

void LobbyPart::launchedByLobbyFile() {
  const bool hosting = part == "filehost";
  const std::string file = std::string("create ") + (hosting ? "1" : "0") + "\nprovider internet\naddress " +
                           (hosting ? "127.0.0.1" : envText("MPLOBBY_ADDRESS")) + "\nsession Cinder Flats\nplayer " +
                           envText("MPLOBBY_NAME") + "\nresults results.txt\n";
  setenv("TROV_LOBBY", tree.write("game/lobby.txt", file).c_str(), 1);
  ASSERT_EQ(stack->StartFromLobby(), CQTrovApp::kLobbyJoined);
  unsetenv("TROV_LOBBY");
  if (hosting) say("ready " + platTestNetAddress(qNetGetDirectPlay()));
  // From the main menu (connected, it opens the Multiplayer State), through
  // the pilot screen, into the lobby.
  pilots.reset(static_cast<CQPilotState*>(CreatePilotState()));
  state = std::make_unique<CQMultiplayerState>();
  stack->PushState(state.get(), 0);
  for (int i = 0; i < 8 && stack->Step(); ++i) {
  }
  state->Update();
  lobby = dynamic_cast<Lobby*>(state->Dialog());
  ASSERT_NE(lobby, nullptr);
  ASSERT_NE(CurrentPilot, nullptr);
  say(std::string("lobby ") + (qNetIsHost() ? "host " : "join ") + CurrentPilot->Name());
  auto lobbyNames = [] {
    std::vector<std::string> out;
    if (MpLobby().game)
      for (const auto& p : MpLobby().game->players)
        if (!p->departed) out.push_back(p->name);
    std::sort(out.begin(), out.end());
    return out;
  };
  ASSERT_TRUE(until([&] { return lobbyNames().size() == 2; })) << joined(lobbyNames());
  say("players " + joined(lobbyNames()));
  until([] { return std::filesystem::exists(envText("MPLOBBY_DIR") + "/stop"); }, 60);
  stack->ClearRequests();
  state->Leave();
  say("left " + (stack->Described().empty() ? std::string("nowhere") : stack->Described().front()));
}

TEST_F(LobbyPart, Plays) {
  if (part.rfind("file", 0) == 0)
    launchedByLobbyFile();
  else if (part == "host" || part == "oldhost")
    host();
  else
    join();
}

// ---- the run ----

constexpr int kWaitMs = 90000;  // generous: other builds share the machine

class LobbyRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("lobbyrun-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // A game process playing part as player name; seed makes its links' losses.
  std::unique_ptr<lobbyrun::Process> start(const std::string& part, const std::string& name, int seed,
                                           const std::string& address = "", const std::string& team = "") {
    return std::make_unique<lobbyrun::Process>(
        lobbyrun::ownProgram(), std::vector<std::string>{"--gtest_filter=LobbyPart.Plays"},
        lobbyrun::Process::Env{{"MPLOBBY_PART", part},
                               {"MPLOBBY_NAME", name},
                               {"MPLOBBY_ADDRESS", address},
                               {"MPLOBBY_TEAM", team},
                               {"MPLOBBY_DIR", dir.string()},
                               {"TROV_HEADLESS", "1"},
                               {"TROV_NET_IMPAIR", "5,80,40," + std::to_string(seed)}});
  }
  void touch(const char* name) { std::ofstream(dir / name) << "go\n"; }

  std::filesystem::path dir;
};

TEST_F(LobbyRun, ThreeGamesFormTeamsAndStartWhileRefusedKickedAndHostilePeersChangeNothing) {
  auto host = start("host", "Orvel", 11);
  std::string address;
  ASSERT_TRUE(host->expect("ready ", kWaitMs, &address)) << host->transcript();
  // A hostile peer in the session for a few seconds: malformed records, lying
  // messages, random datagrams.
  lobbyrun::Process hostile(std::string(TROV_BIN_DIR) + "/netpeer",
                            {"hostile", address, "--seconds", "6", "--seed", "7"}, {});
  auto ysolde = start("join", "Ysolde", 12, address, "Salt Lanterns");
  auto tamsk = start("join", "Tamsk", 13, address, "Ashen Wolves");
  auto brannoc = start("kicked", "Brannoc", 14, address);
  for (auto* p : {ysolde.get(), tamsk.get(), brannoc.get()}) ASSERT_TRUE(p->expect("joined", kWaitMs)) << p->transcript();
  ASSERT_TRUE(host->expect("players Brannoc,Orvel,Tamsk,Ysolde", kWaitMs)) << host->transcript();
  ASSERT_TRUE(host->expect("kicked Brannoc", kWaitMs)) << host->transcript();
  EXPECT_TRUE(brannoc->expect("gone", kWaitMs)) << brannoc->transcript();
  EXPECT_EQ(brannoc->finish(kWaitMs), 0) << brannoc->transcript();

  // A second "Ysolde" is refused by name; a build of another version by its version.
  auto twin = start("join", "Ysolde", 15, address);
  EXPECT_TRUE(twin->expect("refused name", kWaitMs)) << twin->transcript();
  EXPECT_EQ(twin->finish(kWaitMs), 0) << twin->transcript();
  auto old = start("oldhost", "Kessa", 16);
  std::string oldAddress;
  ASSERT_TRUE(old->expect("ready ", kWaitMs, &oldAddress)) << old->transcript();
  auto stranger = start("join", "Pell", 17, oldAddress);
  EXPECT_TRUE(stranger->expect("refused version", kWaitMs)) << stranger->transcript();
  EXPECT_EQ(stranger->finish(kWaitMs), 0) << stranger->transcript();
  EXPECT_TRUE(hostile.expect("id ", kWaitMs)) << "the hostile peer never got into the session";
  hostile.finish(kWaitMs);

  // Teams, lock, ready and start: every game launches the same round.
  touch("lock");
  ASSERT_TRUE(host->expect("locked", kWaitMs)) << host->transcript();
  EXPECT_TRUE(ysolde->expect("team Salt Lanterns", kWaitMs)) << ysolde->transcript();
  EXPECT_TRUE(tamsk->expect("team Ashen Wolves", kWaitMs)) << tamsk->transcript();
  ASSERT_TRUE(host->expect("start", kWaitMs)) << host->transcript() << ysolde->transcript() << tamsk->transcript();
  const std::string round = "kind=1 rounds=2 tons=55 minutes=5 teams=2 players=Orvel,Tamsk,Ysolde";
  std::string seen;
  for (auto* p : {host.get(), ysolde.get(), tamsk.get()}) {
    ASSERT_TRUE(p->expect("launched ", kWaitMs, &seen)) << p->transcript();
    EXPECT_EQ(seen, round) << p->transcript();
  }
  touch("stop");
  for (auto* p : {ysolde.get(), tamsk.get(), host.get(), old.get()}) EXPECT_EQ(p->finish(kWaitMs), 0) << p->transcript();
}

TEST_F(LobbyRun, GamesStartedByLobbyFilesMeetInTheLobbyAndLeaveForTheExit) {
  auto host = start("filehost", "Kesta Vorn", 21);
  std::string address;
  ASSERT_TRUE(host->expect("ready ", kWaitMs, &address)) << host->transcript();
  auto joiner = start("filejoin", "Dren Oaks", 22, address);
  EXPECT_TRUE(host->expect("lobby host Kesta Vorn", kWaitMs)) << host->transcript();
  EXPECT_TRUE(joiner->expect("lobby join Dren Oaks", kWaitMs)) << joiner->transcript();
  for (auto* p : {host.get(), joiner.get()})
    EXPECT_TRUE(p->expect("players Dren Oaks,Kesta Vorn", kWaitMs)) << p->transcript();
  touch("stop");
  for (auto* p : {joiner.get(), host.get()}) {
    EXPECT_TRUE(p->expect("left Replace:Exit State", kWaitMs)) << p->transcript();
    EXPECT_EQ(p->finish(kWaitMs), 0) << p->transcript();
  }
}

}  // namespace
