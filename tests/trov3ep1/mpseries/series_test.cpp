// Multiplayer series between whole game processes on 127.0.0.1 over links
// that lose 5 % of their datagrams and deliver 80 +- 40 ms late, on the
// multiplayer map mp1 of c1: from the main menu (MULTIPLAYER, the pilot
// typed in, ACCEPT) through the connection panel into the lobby, the rules
// locked, teams, ready and START; the briefing's LAUNCH; the round played
// to its time limit; back through the Multi-Exit State and the main menu to
// the lobby's scores; the next round; the end of the series and the main
// menu again.
//
// Each game process is this test program run again (SeriesPart.Plays, told
// its part through MPSERIES_* variables): the game whole over a copy of the
// staged tree, its clock a manual one run fast (a tenth of a second of game
// time a frame) so that a round of five minutes takes seconds. The menu,
// pilot screen and briefing are driven by input scripts, the connection
// panel and the lobby by their commands. It prints the lines the run reads:
//   ready ADDRESS        the host's session is open
//   lobby                this player reached the lobby
//   locked               the host locked the rules and made the teams
//   team NAME            this player joined that team
//   ready                this player declared ready
//   start                the host started the round
//   launched N           round N was launched
//   mission N            round N's mission runs (the Core State)
//   status S             the round state it heard at the round's end
//   scores TEXT          the lobby's score lines after a round, joined by " | "
//   menu                 the series over, it is back at the main menu
//   state NAME           the state on top changed to NAME
//   log TEXT             the game's own log on failure
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "FrontEndStates.h"
#include "Mission.h"
#include "MissionLoad.h"
#include "MpConnectDialog.h"
#include "MpHostDialog.h"
#include "MpLobby.h"
#include "MultiplayerGame.h"
#include "MultiplayerState.h"
#include "PilotState.h"
#include "game_support.h"
#include "lobby_series.h"
#include "plat_net.h"
#include "plat_test.h"
#include "qnet.h"

namespace {

namespace fs = std::filesystem;
using Panel = CQMultiplayerConnectDialog;
using Lobby = CQMultiplayerHostDialog;

std::string envText(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The game sends its standard output to its log file: the run's lines go to
// the stream the process started with.
// Each line also goes to the run's folder, where a failed run shows them all.
int gOut = -1;
// There each line carries the real time since the process started and the
// game's clock, for telling a slow machine from a stuck game.
void say(const std::string& line) {
  const std::string text = line + "\n";
  static const auto started = std::chrono::steady_clock::now();
  const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  std::ofstream(envText("MPSERIES_DIR") + "/" + envText("MPSERIES_NAME") + ".lines", std::ios::app)
      << "[" << real.count() << " ms, clock " << platClockTickMs() << "] " << text;
  if (gOut >= 0 && ::write(gOut, text.data(), text.size()) < 0) return;
}

// Scan codes of the letters a pilot's name is typed with.
int scanOf(char c) {
  static const int kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                   0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  return c >= 'a' && c <= 'z' ? kLetters[c - 'a'] : 0x39;
}

// An input script that clicks the point (x, y) of the screen: the pointer
// into the top left corner, then moved by the point over 1.3 (the menus'
// pointer speed).
std::string click(int x, int y) {
  return "0 mouse -2000 -2000 0 0\n50 mouse " + std::to_string(static_cast<int>(x / 1.3)) + " " +
         std::to_string(static_cast<int>(y / 1.3)) + " 0 0\n100 mouse 0 0 0 1\n150 mouse 0 0 0 0\n";
}
std::string typed(const std::string& name) {
  std::string s;
  int at = 0;
  for (char c : name) {
    s += std::to_string(at) + " key " + std::to_string(scanOf(c)) + " down\n" + std::to_string(at + 50) + " key " +
         std::to_string(scanOf(c)) + " up\n";
    at += 100;
  }
  return s + std::to_string(at) + " key 28 down\n" + std::to_string(at + 50) + " key 28 up\n";
}

// ---- one game process ----

class SeriesPart : public gametest::GameRunTest {
 protected:
  void SetUp() override {
    part = envText("MPSERIES_PART");
    if (part.empty()) GTEST_SKIP() << "a part of the series run, started by it";
    gametest::GameRunTest::SetUp();
  }

  // One look at the game before a pass: acts on the state on top.
  void drive();
  void connect(CQMultiplayerState* state);
  void inLobby(Lobby* lobby);
  void script(const std::string& text, uint32_t waitMs = 600) {
    std::string error;
    EXPECT_TRUE(platTestPlayInputScript(text, &error)) << error;
    busyUntil = platClockTickMs() + waitMs;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    if (MpLobby().game)
      for (const auto& p : MpLobby().game->players)
        if (!p->departed) out.push_back(p->name);
    return out;
  }
  bool everyoneHasTeam() const {
    if (!MpLobby().game) return false;
    for (const auto& p : MpLobby().game->players)
      if (!p->departed && (p->teamId == 0 || (p->playerId != qNetGetLocalPlayer() && p->readyState != kMpStateReady)))
        return false;
    return true;
  }
  // Every player's lobby runs (each says so by a file in the run's folder).
  bool everyoneInLobby() const {
    int in = 0;
    const std::string mark = ".lobby" + std::to_string(scoresShown);
    for (const auto& e : fs::directory_iterator(envText("MPSERIES_DIR")))
      if (e.path().extension() == mark) ++in;
    return in >= players;
  }
  DPID teamNamed(const std::string& name) const {
    if (MpLobby().game)
      for (const auto& t : MpLobby().game->teams)
        if (t->name == name) return t->teamId;
    return 0;
  }

  std::string part, name;
  int players = 0, rounds = 2, round = 0;
  uint32_t busyUntil = 0, settleUntil = 0;
  bool connected = false, reachedLobby = false, lockAsked = false, locked = false, teamed = false, readied = false, started = false,
       inMission = false, done = false;
  int scoresShown = 0, inLobbyOf = -1;
};

void SeriesPart::connect(CQMultiplayerState* state) {
  Panel* panel = state->ConnectPanel();
  if (!panel || !panel->Loaded() || connected) return;
  for (int i = 0; i < panel->connectionList.Count(); ++i)
    if (qNetGetConnections()[static_cast<size_t>(panel->connectionList.items[static_cast<size_t>(i)].value)].name ==
        "Internet")
      panel->connectionList.Select(i);
  panel->playerName.SetText(name.c_str());
  panel->Connect(true);
  ASSERT_NE(panel->Connection(), nullptr);
  if (part == "host") {
    panel->sessionName.SetText("Ombrel Ford");
    panel->OnCommand(Panel::kHost, 1, 0);
    ASSERT_TRUE(qNetIsHost());
    say("ready " + platTestNetAddress(qNetGetDirectPlay()));
    connected = true;
    return;
  }
  panel->connectInfo.SetText(envText("MPSERIES_ADDRESS").c_str());
  panel->OnCommand(Panel::kFindGame, 1, 0);
  // The state polls the sessions on its frames; joined once one is listed.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (panel->sessionList.Count() < 1 && std::chrono::steady_clock::now() < until) {
    panel->Poll(0.05f);
    platTestAdvanceClock(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(panel->sessionList.Count(), 1);
  panel->sessionList.Select(0);
  panel->OnCommand(Panel::kSessions, 10, 0);
  panel->OnCommand(Panel::kJoin, 1, 0);
  ASSERT_NE(qNetGetLocalPlayer(), 0u) << "joined";
  connected = true;
}

void SeriesPart::inLobby(Lobby* lobby) {
  if (part == "host") {
    if (!locked) {
      // Everybody in: the rules of the series, locked, and the two teams.
      // Everybody's lobby has published its state: its handlers hear the rules.
      if (static_cast<int>(names().size()) < players || !everyoneInLobby()) return;
      // A moment for the last one's lobby to hear the session.
      if (!settleUntil) settleUntil = platClockTickMs() + 3000;
      if (platClockTickMs() < settleUntil) return;
      MpSettings& s = MpLobby().lists;
      s.mapValue = 256;  // c1, mp1
      s.gameKind = 3;    // attack and defend one base: time up gives the round to the defenders
      s.rounds = rounds;
      s.timeLimit = 5;
      s.scoreLimit = 1000;
      s.flags |= kMpSetRespawn;  // attack and defend games respawn
      if (!lockAsked) {
        lobby->ShowOptions();
        // The lock asks first in the game's own box, whose loop serves no
        // link: Enter, held as the box opens, answers it at its first frame
        // (left standing, the box would run on until the others' links to
        // this game gave up).
        script("0 key 28 down\n100 key 28 up\n", 0);
        lobby->OnCommand(Lobby::kLock, 1, 0);
        lockAsked = true;
      }
      // The lock takes effect at the lobby's next update.
      if (!MpLobby().optionsLocked) return;
      ASSERT_NE(MpLobbyCreateTeam("Ashen Wolves", 1, true, 3), 0u);
      ASSERT_NE(MpLobbyCreateTeam("Salt Lanterns", 2, false, 2), 0u);
      say("locked");
      locked = true;
      return;
    }
    if (!readied) {
      if (!everyoneHasTeam() || !lobby->ready.enabled) return;
      lobby->ready.SetChecked(true);
      lobby->OnCommand(Lobby::kReady, 1, 0);
      readied = true;
      return;
    }
    if (!started && static_cast<int>(names().size()) == players && everyoneInLobby() && everyoneHasTeam() &&
        lobby->EveryoneReady() &&
        lobby->startButton.enabled) {
      lobby->OnCommand(Lobby::kStart, 1, 0);
      say("start");
      started = true;
    }
    return;
  }
  if (!teamed) {
    const DPID team = teamNamed(envText("MPSERIES_TEAM"));
    if (!MpLobby().optionsLocked || !team) return;
    MpLobbyJoinTeam(team);
    say("team " + envText("MPSERIES_TEAM"));
    teamed = true;
    return;
  }
  const CQMpPlayer* me = MpLobby().game ? MpLobby().game->FindPlayer(qNetGetLocalPlayer()) : nullptr;
  if (!readied && me && me->teamId != 0 && lobby->ready.enabled) {
    lobby->ready.SetChecked(true);
    lobby->OnCommand(Lobby::kReady, 1, 0);
    say("ready");
    readied = true;
  }
}

void SeriesPart::drive() {
  if (done) return;
  CQState* top = theTrovApp().CurrentState();
  const std::string state = top && top->Name() ? top->Name() : "";
  static std::string last;
  if (state != last) {
    say("state " + state);
    last = state;
  }
  // The round is followed on every pass; the screens wait for the last input.
  if (state != "Core State" && platClockTickMs() < busyUntil) return;
  if (state == "Main State") {
    if (inMission || round == 0 || scoresShown == round) {
      if (scoresShown == rounds) {
        // The series is over and the lobby left: the main menu again.
        say("menu");
        done = true;
        return;
      }
      // MULTIPLAYER; after a round the menu clicks it by itself.
      if (round == 0) script(click(320, 220), 1500);
    }
    return;
  }
  if (state == "Pilot State") {
    auto* pilots = dynamic_cast<CQPilotState*>(top);
    CQPilotDialog* d = pilots ? pilots->Screen() : nullptr;
    if (!d || !d->Loaded()) return;
    // A new pilot is typed in; then ACCEPT.
    script(d->SelectedPilot() ? click(550, 433) : typed(name), 1200);
    return;
  }
  if (state == "Multiplayer State") {
    auto* mp = dynamic_cast<CQMultiplayerState*>(top);
    if (!mp) return;
    if (mp->ShownPanel() == CQMultiplayerState::kConnectPanel) {
      connect(mp);
      return;
    }
    auto* lobby = mp->ShownPanel() == CQMultiplayerState::kLobbyPanel ? dynamic_cast<Lobby*>(mp->LobbyPanel()) : nullptr;
    if (!lobby) return;
    if (!reachedLobby) {
      say("lobby");
      reachedLobby = true;
    }
    if (inMission) {
      // Back after a round: the lobby shows the scores.
      inMission = false;
      std::string lines;
      for (const auto& item : lobby->scoresList.items) lines += (lines.empty() ? "" : " | ") + item.text;
      say("scores " + lines);
      scoresShown = round;
      readied = started = false;
      if (round == rounds) {
        // The series is over: the lobby's CANCEL leaves for the main menu,
        // the host last so that nobody loses the session first.
        if (part == "host") {
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while (!fs::exists(envText("MPSERIES_DIR") + "/leave") && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        lobby->OnCommand(Lobby::kCancel, 1, 0);
      }
      return;
    }
    // Each lobby says by a file in the run's folder that it runs, once a round.
    if (inLobbyOf != scoresShown) {
      std::ofstream(envText("MPSERIES_DIR") + "/" + name + ".lobby" + std::to_string(scoresShown)) << "in\n";
      inLobbyOf = scoresShown;
    }
    if (scoresShown < rounds) inLobby(lobby);
    return;
  }
  if (state == "Load State") {
    // The briefing, when it waits: LAUNCH once the mission has loaded.
    if (!gUnload.LoaderWorking() && gUnload.LoadSucceeded()) script(click(570, 457), 1500);
    return;
  }
  if (state == "Core State" && !gUnload.LoaderWorking()) {
    if (!inMission) {
      ++round;
      say("launched " + std::to_string(round));
      say("mission " + std::to_string(round));
      inMission = true;
    }
    static int told = 0;
    if (CQMultiplayerGame* game = MpCurrentGame(); game && game->roundOver && told < round) {
      say("status " + std::to_string(game->roundState));
      told = round;
    }
  }
}

TEST_F(SeriesPart, Plays) {
  gOut = ::dup(1);
  name = envText("MPSERIES_NAME");
  players = std::atoi(envText("MPSERIES_PLAYERS").c_str());
  rounds = std::atoi(envText("MPSERIES_ROUNDS").c_str());
  const fs::path runtime = tree.root() / "run";
  fs::create_directories(runtime);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  char arg0[] = "trov3ep1", arg1[] = "-nofmv";
  char* argv[] = {arg0, arg1, nullptr};
  platSysSetCommandLine(2, argv);
  bool ended = false;
  {
    gametest::TestApp app;
    ASSERT_TRUE(app.InitInstance());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(envText("MPSERIES_SECONDS").c_str()));
    int code = 0;
    while (!done && std::chrono::steady_clock::now() < until) {
      drive();
      if (HasFatalFailure()) break;
      // The clock stands while a mission loads; a round's frames are long.
      const bool round = theTrovApp().CurrentState() && theTrovApp().CurrentState()->Name() &&
                         std::string(theTrovApp().CurrentState()->Name()) == "Core State";
      if (!gUnload.LoaderWorking()) platTestAdvanceClock(round ? 100 : 33);
      if (!app.RunPass(&code)) {
        ended = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!ended) {
      app.ReplaceState(app.GetState(kStateExit), 0);
      for (int i = 0; i < 100 && app.RunPass(&code); ++i) platTestAdvanceClock(33);
    }
  }
  EXPECT_TRUE(done) << "the series did not reach the main menu";
  if (!done) {
    const std::string log = trovtest::readFile(tree.game() / "trov3.out");
    std::string tail = log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    std::replace(tail.begin(), tail.end(), '\n', '/');
    say("log " + tail);
    // The refusals the game's error log gives.
    for (const auto& e : fs::directory_iterator(tree.game()))
      if (e.path().extension() == ".err") {
        std::ifstream in(e.path());
        std::string line;
        int shown = 0;
        while (std::getline(in, line) && shown < 12)
          if (line.find("refused") != std::string::npos || line.find("message") != std::string::npos) {
            say("err " + line);
            ++shown;
          }
      }
  }
}

// ---- the run ----

// Generous: other builds share the machine, and under the sanitizers a game
// runs several times slower. A player gives up after kPartSeconds.
constexpr int kWaitMs = 300000;
constexpr int kPartSeconds = 1200;

class SeriesRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!envText("MPSERIES_PART").empty()) GTEST_SKIP() << "inside a player's process";
    dir = fs::temp_directory_path() / ("mpseries-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::unique_ptr<lobbyrun::Process> start(const std::string& part, const std::string& name, int players, int rounds,
                                           int seed,
                                           const std::string& address = "", const std::string& team = "") {
    return std::make_unique<lobbyrun::Process>(
        lobbyrun::ownProgram(), std::vector<std::string>{"--gtest_filter=SeriesPart.Plays"},
        lobbyrun::Process::Env{{"MPSERIES_PART", part},
                               {"MPSERIES_NAME", name},
                               {"MPSERIES_PLAYERS", std::to_string(players)},
                               {"MPSERIES_ROUNDS", std::to_string(rounds)},
                               {"MPSERIES_ADDRESS", address},
                               {"MPSERIES_TEAM", team},
                               {"MPSERIES_DIR", dir.string()},
                               {"MPSERIES_SECONDS", std::to_string(kPartSeconds)},
                               {"TROV_HEADLESS", "1"},
                               {"TROV_NET_IMPAIR", "5,80,40," + std::to_string(seed)}});
  }
  void touch(const char* file) { std::ofstream(dir / file) << "go\n"; }
  // The host (orvel, on the attackers) and the joins, each named with its
  // team, play the series from the main menu and back to it; scores checks
  // the lobby's score lines after each round.
  void play(const std::vector<std::pair<std::string, std::string>>& joins, int rounds,
            const std::function<void(int, const std::string&)>& scores) {
    const int players = static_cast<int>(joins.size()) + 1;
    auto host = start("host", "orvel", players, rounds, 31);
    std::string address;
    ASSERT_TRUE(host->expect("ready ", kWaitMs, &address)) << host->transcript();
    std::vector<std::unique_ptr<lobbyrun::Process>> joined;
    for (const auto& [name, team] : joins)
      joined.push_back(start("join", name, players, rounds, 32 + static_cast<int>(joined.size()), address, team));
    std::vector<lobbyrun::Process*> all{host.get()};
    for (const auto& p : joined) all.push_back(p.get());
    for (auto* p : all) ASSERT_TRUE(p->expect("lobby", kWaitMs)) << transcripts();
    for (int round = 1; round <= rounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      const std::string n = std::to_string(round);
      std::string seen;
      for (auto* p : all) {
        ASSERT_TRUE(p->expect("launched " + n, kWaitMs)) << transcripts();
        ASSERT_TRUE(p->expect("mission " + n, kWaitMs)) << transcripts();
      }
      // Ended by the time limit, which in a one-base attack gives the round
      // to the defenders: every game hears it from the host.
      for (auto* p : all) {
        ASSERT_TRUE(p->expect("status ", kWaitMs, &seen)) << transcripts();
        EXPECT_EQ(seen, "3") << transcripts();
      }
      for (auto* p : all) {
        ASSERT_TRUE(p->expect("scores ", kWaitMs, &seen)) << transcripts();
        EXPECT_EQ(seen.rfind("End of Round " + n + " of " + std::to_string(rounds), 0), 0u) << seen;
        scores(round, seen);
      }
    }
    // The joins leave first; then the host.
    for (const auto& p : joined) EXPECT_TRUE(p->expect("menu", kWaitMs)) << transcripts();
    touch("leave");
    EXPECT_TRUE(host->expect("menu", kWaitMs)) << transcripts();
    for (auto* p : all) EXPECT_EQ(p->finish(kWaitMs), 0) << transcripts();
  }
  // Every process's lines, for a failure's message.
  std::string transcripts() const {
    std::string out;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".lines") out += "---- " + e.path().stem().string() + "\n" + trovtest::readFile(e.path());
    return out;
  }
  fs::path dir;
};

TEST_F(SeriesRun, ThreeGamesPlayATwoRoundSeriesOnTheFirstMapFromTheMainMenuAndBack) {
  play({{"ysolde", "Salt Lanterns"}, {"tamsk", "Ashen Wolves"}}, 2, [](int round, const std::string& seen) {
    if (round == 1) {
      // The defenders (Salt Lanterns) took the round; nobody scored.
      EXPECT_NE(seen.find("Salt Lanterns (Rounds Won: 1) |   ysolde "), std::string::npos) << seen;
      EXPECT_NE(seen.find("Ashen Wolves (Rounds Won: 0) |   "), std::string::npos) << seen;
      return;
    }
    // The series is over and its teams gone: the players' lines, the
    // defender with both rounds first.
    EXPECT_TRUE(std::regex_search(seen, std::regex(R"(^End of Round 2 of 2 \| ysolde +2 +0 +0 \| )"))) << seen;
    EXPECT_EQ(seen.find("Rounds Won"), std::string::npos) << seen;
  });
}

// The smallest match: a host and one join, a single round to the lobby's
// scores and back to the main menu.
TEST_F(SeriesRun, TwoGamesPlayARoundOnTheFirstMapFromTheMainMenuToTheScores) {
  play({{"ysolde", "Salt Lanterns"}}, 1, [](int, const std::string& seen) {
    EXPECT_TRUE(std::regex_search(seen, std::regex(R"(^End of Round 1 of 1 \| ysolde +1 +0 +0 \| orvel +0 +0 +0$)")))
        << seen;
  });
}

}  // namespace
