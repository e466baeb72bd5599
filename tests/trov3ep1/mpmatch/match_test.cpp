// Multiplayer matches between game processes on 127.0.0.1 over lossy,
// delayed links: a deathmatch played to its score limit, a host killed in
// the middle of a round, a latecomer who finds the craters already dug, and
// a hostile peer whose malformed messages change nothing.
//
// Each player is this test program run again as a process of its own
// (MatchPlayer.PlaysItsPart, told its part through MPMATCH_* variables): the
// walker arena with the spawn records of tests/fixtures/mp, its own Trov
// driven toward the first other player's Trov and firing, frames on its own
// manual clock (MPMATCH_FIGHT=0 keeps it from fighting, MPMATCH_AFTER_LEAVING=ID
// until that player has left). It prints what the match tests read:
//   ready ADDRESS     the host's session is open
//   id ID             its player id
//   sees ID           the other player's Trov stands in its world
//   remotes N         the other players' Trovs in its world (at every change)
//   craters N         the craters in its world (at every change)
//   status ID         the sender of the round status it last heard (at every change)
//   becamehost        it took the session over
//   scores ID:K:S...  every player's kills and suicides, by id, at the end
//   round STATE       the round's state at the end
//   player ID K S D   a player's kills, suicides and departed flag at the end
//   career K          the career kills read back from its pilot file
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../trovframe/mission_support.h"
#include "AivFile.h"
#include "CameraManager.h"
#include "MissionLoad.h"
#include "MpMessages.h"
#include "MpRemote.h"
#include "MpRemoteTrov.h"
#include "MpScores.h"
#include "MultiplayerGame.h"
#include "MultiplayerStates.h"
#include "Pilot.h"
#include "TrovApp.h"
#include "TrovDead.h"
#include "WeaponGroups.h"
#include "mp_match.h"
#include "qdec.h"
#include "qloc.h"
#include "qnet.h"
#include "qrdr.h"
#include "trov_test.h"

namespace {

// ---- one player's process ----

// The walker's loadout, hard-hitting so that a round is short; the cannon's
// shells dig craters.
const char* const kMatchLoadout =
    "  PPC ((DAMAGE 2000.0) (RANGE 540.0) (VELOCITY 300.0) (FIRE_RATE 0.3)"
    " (CRATER (points (7 7) radius (2.5 3.0) depth (1.0 1.0))))\n"
    "  AC10 ((DAMAGE 2000.0) (RANGE 450.0) (VELOCITY 200.0) (FIRE_RATE 0.4) (MASS (sphere (12.0 7) ammo 10)))\n";

constexpr const char* kHostileName = "Mallet";  // netpeer's hostile player: never in a roster

std::string envText(const char* name, const char* fallback = "") {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}
int envNumber(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}

// Mission seconds to a second of real time.
constexpr int64_t kPace = 4;

int64_t msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Pumps the session while the manual clock keeps pace with real time (the
// links' delays are measured on it).
void pumpFor(int ms) {
  for (int i = 0; i < ms / 5; ++i) {
    platTestAdvanceClock(5);
    qNetPump(-1, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::vector<DPID> gRoster;
void collectPlayer(DPID id, DPID, int, const char* name) {
  if (std::strcmp(name ? name : "", kHostileName) != 0) gRoster.push_back(id);
}
std::vector<DPID> roster() {
  gRoster.clear();
  qNetForEachPlayer(collectPlayer);
  std::sort(gRoster.begin(), gRoster.end());
  return gRoster;
}

class MatchPlayer : public missiontest::MissionTest {
 protected:
  void TearDown() override {
    if (played) {
      MpStop();
      qNetShutdown();
      connection.reset();
      if (pilot) pilot->SetVehicle(nullptr);
      CurrentPilot = nullptr;
      pilot.reset();
      qDecShutdown();
      AivFile().Unload();
      cameras.reset();
      if (world && own && own->node) gwWorldRemoveChild(world, own->node);
      trovs.clear();
      walkertest::unloadFixtureWeapons();
      app.reset();
    }
    walkertest::WalkerTest::TearDown();
  }
  // Joins or hosts the session; the connection stays for the layer's life.
  bool connect(const std::string& role, const std::string& address, const std::string& name) {
    if (qNetInit(&kQNetGameApplication) != 0) return false;
    QNetConnectionInfo info;
    for (const QNetConnectionInfo& c : qNetGetConnections())
      if (c.name == "Internet") info = c;
    connection.reset(qNetCreateConnection(&info));
    connection->SetAddress(role == "host" ? "127.0.0.1" : address.c_str());
    if (!connection->Connect(false)) return false;
    if (role == "host") {
      QNetSessionInfo s{};
      s.maxPlayers = 16;
      std::snprintf(s.name, sizeof s.name, "Saltmarsh Ring");
      if (qNetHostSession(&s) != 0) return false;
      say("ready " + platTestNetAddress(qNetGetDirectPlay()));
    } else {
      int32_t count = 0;
      for (int i = 0; i < 2000 && count == 0; ++i) {
        qNetEnumSessions(&count, connection.get());
        pumpFor(5);
      }
      connection->StopEnumSessions();
      QNetSessionInfo s{};
      s.index = 0;
      if (count == 0 || qNetJoinSession(&s) != 0) return false;
    }
    const DPID me = qNetCreateLocalPlayer(name.c_str());
    if (!me) return false;
    say("id " + std::to_string(me));
    return true;
  }
  // The first other player's Trov: the one this player goes after.
  static CQRemoteTrov* foe() { return MpRemoteCount() > 0 ? MpRemoteAt(0) : nullptr; }
  // One frame of the mission on the manual clock.
  void frame(bool fight) {
    qNetPump(-1, 0);
    CQRemoteTrov* enemy = fight ? foe() : nullptr;
    // Standing still for the first shots; then after the enemy.
    script->goal = warningShots > 0 ? nullptr : enemy;
    if (enemy && own->weaponGroups) {
      QVec3 there{0, 0, 0};
      TrovGetPosition(enemy, &there);
      if (warningShots > 0) {
        // The first shots go into the ground halfway: a crater to share.
        QVec3 here{0, 0, 0};
        TrovGetPosition(own, &here);
        there = {(here.x + there.x) * 0.5f, 0.0f, (here.z + there.z) * 0.5f};
        --warningShots;
        own->triggerByte = warningShots % 8 == 0 ? 1 : 0;
      } else {
        // At the legs: a leg shot away ends the Trov, with its guns still on.
        there.y += 0.2f * enemy->height;
      }
      own->weaponGroups->SetAimPoint(&there);
    }
    const float dt = 1.0f / 30.0f;
    own->Update(dt);
    for (int i = 0; i < MpRemoteCount(); ++i)
      if (CQRemoteTrov* r = MpRemoteAt(i)) r->Update(dt);
    for (int i = 0; i < MpRemoteCount(); ++i)
      if (CQRemoteTrov* r = MpRemoteAt(i)) r->PreUpdate(0);
    own->PreUpdate(0);
    walkertest::weaponFrame();
    own->PostUpdate(0);
    for (int i = 0; i < MpRemoteCount(); ++i)
      if (CQRemoteTrov* r = MpRemoteAt(i)) r->PostUpdate(0);
    DeadTrovUpdateAll(dt);
    gUnload.Update(dt);
  }

  std::unique_ptr<CQTrovApp> app;
  std::unique_ptr<CQCameraManager> cameras;
  std::unique_ptr<CQPilot> pilot;
  std::unique_ptr<CQNetConnection> connection;
  CQTrov* own = nullptr;
  int warningShots = 0;
  bool played = false;  // this process plays a part (else the test skips)
};

TEST_F(MatchPlayer, PlaysItsPart) {
  const std::string role = envText("MPMATCH_ROLE");
  if (role.empty()) GTEST_SKIP() << "a match test runs this as one player's process";
  const std::string address = envText("MPMATCH_ADDRESS");
  const int players = envNumber("MPMATCH_PLAYERS", 2);
  const int scoreLimit = envNumber("MPMATCH_SCORE_LIMIT", 1);
  const int seconds = envNumber("MPMATCH_SECONDS", 120);
  // A latecomer only watches; a player told to wait for another's departure
  // holds its fire until that player has left the session.
  const bool fighter = role != "late" && envNumber("MPMATCH_FIGHT", 1) != 0;
  const DPID waitFor = static_cast<DPID>(std::strtoul(envText("MPMATCH_AFTER_LEAVING", "0").c_str(), nullptr, 10));
  const std::string name = role == "host" ? "Brannoc Vell" : role == "join" ? "Ilse Marrow" : "Tamsin Quill";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  auto timeLeft = [&] { return std::chrono::steady_clock::now() < end; };
  played = true;

  // The round's end asks the application for the next state; it brings the
  // message library.
  app = std::make_unique<CQTrovApp>();
  // The arena: level ground the shells can dig, the weapons, the spawn records.
  world = gridGround(kCentreX - 80, kCentreZ - 80, kCentreX + 80, kCentreZ + 80);
  walkertest::loadFixtureWeapons(world, kMatchLoadout);
  qDecSetSaving(0);
  ASSERT_EQ(qDecInit(world), 0);
  const std::string spawns = trovtest::readFile(std::string(TROV_FIXTURES_DIR) + "/mp/aiv.qrd");
  QRdrNode* records = qRdrParseMemory("aiv.qrd", spawns.data(), spawns.size());
  ASSERT_NE(records, nullptr);
  AivFile().AdoptTree(records);

  pilot = std::make_unique<CQPilot>(name.c_str());
  pilot->SetGameType(kGameMultiplayer);
  CurrentPilot = pilot.get();
  CQMultiplayerGame* game = MpCurrentGame();
  ASSERT_NE(game, nullptr);
  game->gameKind = 0;
  game->respawn = 1;
  game->scoreLimit = scoreLimit;
  game->unlimitedAmmo = 1;

  own = make("own");
  ASSERT_NE(own, nullptr);
  auto c = std::make_unique<missiontest::ScriptedController>();
  script = c.get();
  script->own = own;
  script->pulse = true;
  own->controller = c.get();
  controllers.push_back(std::move(c));
  own->detailFlags |= kTrovDetailGait;
  pilot->SetVehicle(own);
  gwWorldAddChild(world, own->node);
  // The player's camera follows its own Trov, as in play: the others then
  // take its movements and shots from its state messages.
  gwNode* eye = gwCameraNew();
  gwCameraSetWorld(eye, world);
  cameras = std::make_unique<CQCameraManager>(eye);
  cameras->vehicle = own;

  ASSERT_TRUE(connect(role, address, name));
  while (static_cast<int>(roster().size()) < players && timeLeft()) pumpFor(10);
  const std::vector<DPID> ids = roster();
  ASSERT_EQ(static_cast<int>(ids.size()), players);
  // The roster the lobby would send: player numbers in id order.
  for (size_t i = 0; i < ids.size(); ++i) {
    const char* playerName = qNetGetPlayerName(ids[i]);
    CQMpPlayer* p = game->AddPlayer(ids[i], playerName ? playerName : "");
    ASSERT_NE(p, nullptr);
    p->index = static_cast<int>(i) + 1;
  }
  MpStart();
  ASSERT_TRUE(MpEnterMission(pilot.get()));
  settle(own, 3);

  DPID seen = 0, status = 0;
  int64_t frames = 0;
  const auto started = std::chrono::steady_clock::now();
  int craters = 0, remotes = 0;
  bool wasHost = qNetIsHost();
  while (MpIsActive() && timeLeft()) {
    const bool fight = fighter && (waitFor == 0 || !qNetFindPlayer(waitFor));
    frame(fight);
    if (fight && !seen && foe()) {
      seen = foe()->owner;
      warningShots = 24;
      say("sees " + std::to_string(seen));
    }
    if (MpRemoteCount() != remotes) {
      remotes = MpRemoteCount();
      say("remotes " + std::to_string(remotes));
    }
    if (qDecFeatureCount() != craters) {
      craters = qDecFeatureCount();
      say("craters " + std::to_string(craters));
    }
    if (game->statusSender != status) {
      status = game->statusSender;
      say("status " + std::to_string(status));
    }
    if (qNetIsHost() && !wasHost) say("becamehost");
    wasHost = qNetIsHost();
    // The mission runs a few times faster than real time, every process at
    // the same pace, so that the links' real-time resends keep up.
    ++frames;
    while (frames * 1000 / 30 > kPace * msSince(started) && timeLeft()) {
      qNetPump(-1, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // What the round left.
  std::string scores;
  for (const auto& p : game->players) {
    scores += " " + std::to_string(p->playerId) + ":" + std::to_string(p->kills) + ":" + std::to_string(p->suicides);
    say("player " + std::to_string(p->playerId) + " " + std::to_string(p->kills) + " " + std::to_string(p->suicides) + " " +
        std::to_string(p->departed));
  }
  say("scores" + scores);
  say("round " + std::to_string(game->roundState));
  // The pilot file as the round's end wrote it.
  CQPilot readBack(name.c_str());
  ASSERT_TRUE(readBack.OpenFile() && readBack.ReadBody());
  readBack.CloseFile();
  CQMultiplayerGame* stored = readBack.GetMultiplayerGame(true);
  say("career " + std::to_string(stored ? stored->careerKills : -1));
  // The others end their rounds too before this player leaves the session.
  pumpFor(3000);
}

// ---- the match tests ----

using mpmatch::Child;
using mpmatch::Env;

// 5 % of the datagrams lost, 80 +- 40 ms of delay.
constexpr const char* kImpairment = "5,80,40,";

class Match : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("MPMATCH_ROLE")) GTEST_SKIP() << "inside a player's process";
  }
  // A player's process: this program, running only its player's part.
  std::unique_ptr<Child> player(const std::string& role, const std::string& address, int scoreLimit, int players,
                                int seed, const Env& extra = {}) {
    Env env{{"MPMATCH_ROLE", role},
            {"MPMATCH_ADDRESS", address},
            {"MPMATCH_PLAYERS", std::to_string(players)},
            {"MPMATCH_SCORE_LIMIT", std::to_string(scoreLimit)},
            {"TROV_NET_PORT", "0"},
            {"TROV_NET_IMPAIR", std::string(kImpairment) + std::to_string(seed)},
            {"TROV_HEADLESS", "1"}};
    env.insert(env.end(), extra.begin(), extra.end());
    const std::string err = (logs.path() / (role + std::to_string(seed) + ".err")).string();
    return std::make_unique<Child>(mpmatch::selfProgram(),
                                   std::vector<std::string>{"--gtest_filter=MatchPlayer.PlaysItsPart"}, env, err);
  }
  // The stderr of every process, shown when a test fails.
  void TearDown() override {
    if (!HasFailure()) return;
    for (const auto& e : std::filesystem::directory_iterator(logs.path())) {
      const std::string text = trovtest::readFile(e.path());
      if (!text.empty())
        std::fprintf(stderr, "---- %s ----\n%s\n", e.path().filename().c_str(),
                     text.substr(text.size() > 4000 ? text.size() - 4000 : 0).c_str());
    }
  }
  static std::map<std::string, std::string> scoresOf(const std::string& line) {
    std::map<std::string, std::string> out;
    std::istringstream in(line);
    std::string entry;
    while (in >> entry) out[entry.substr(0, entry.find(':'))] = entry;
    return out;
  }
  static int kills(const std::string& entry) { return std::atoi(entry.substr(entry.find(':') + 1).c_str()); }

  trovtest::TempDir logs;
  static constexpr int kStartMs = 30000, kRoundMs = 90000;
};

TEST_F(Match, TwoProcessesPlayADeathmatchToItsScoreLimitWhileAHostilePeerIsIgnored) {
  auto host = player("host", "", 1, 2, 11);
  std::string address, hostId, clientId;
  ASSERT_TRUE(host->waitFor("ready", &address, kStartMs));
  ASSERT_TRUE(host->waitFor("id", &hostId, kStartMs));
  auto client = player("join", address, 1, 2, 12);
  ASSERT_TRUE(client->waitFor("id", &clientId, kStartMs));
  ASSERT_TRUE(host->waitFor("sees", nullptr, kStartMs));
  ASSERT_TRUE(client->waitFor("sees", nullptr, kStartMs));
  // A peer that sends every mission message malformed, and worse.
  Child hostile(std::string(TROV_BIN_DIR) + "/netpeer", {"hostile", address, "--seconds", "30"},
                {{"TROV_NET_PORT", "0"}, {"TROV_HEADLESS", "1"}});
  std::string hostileId;
  EXPECT_TRUE(hostile.waitFor("id", &hostileId, kStartMs)) << "the hostile peer joined the match";
  EXPECT_EQ(host->wait(kRoundMs), 0);
  EXPECT_EQ(client->wait(kRoundMs), 0);
  hostile.wait(kStartMs);

  // The same end and the same scores on both: one kill, booked once.
  EXPECT_EQ(host->last("round"), "4");
  EXPECT_EQ(client->last("round"), "4");
  EXPECT_EQ(host->last("scores"), client->last("scores"));
  const auto scores = scoresOf(host->last("scores"));
  ASSERT_EQ(scores.size(), 2u) << host->last("scores");
  ASSERT_EQ(scores.count(hostId), 1u);
  ASSERT_EQ(scores.count(clientId), 1u);
  EXPECT_EQ(kills(scores.at(hostId)) + kills(scores.at(clientId)), 1);
  // Each pilot file carries its own kills.
  EXPECT_EQ(host->last("career"), std::to_string(kills(scores.at(hostId))));
  EXPECT_EQ(client->last("career"), std::to_string(kills(scores.at(clientId))));
}

TEST_F(Match, ALatecomerFindsTheCratersAlreadyDug) {
  // Nobody wins this round: it lasts until the latecomer has seen the craters.
  auto host = player("host", "", 1000, 2, 21);
  std::string address, dug;
  ASSERT_TRUE(host->waitFor("ready", &address, kStartMs));
  auto client = player("join", address, 1000, 2, 22);
  ASSERT_TRUE(host->waitFor("craters", &dug, kRoundMs));
  ASSERT_GE(std::atoi(dug.c_str()), 1);
  auto late = player("late", address, 1000, 3, 23);
  std::string seen;
  ASSERT_TRUE(late->waitFor("craters", &seen, kRoundMs));
  EXPECT_GE(std::atoi(seen.c_str()), 1);

}

TEST_F(Match, WhenTheHostIsKilledTheLowestIdTakesOverBooksItOnceAndEndsTheRound) {
  // The host only watches; the two others fight once it is gone, so that the
  // new host books the kill that ends the round.
  auto host = player("host", "", 1, 3, 31, {{"MPMATCH_FIGHT", "0"}});
  std::string address, hostId;
  ASSERT_TRUE(host->waitFor("ready", &address, kStartMs));
  ASSERT_TRUE(host->waitFor("id", &hostId, kStartMs));
  const Env afterHost{{"MPMATCH_AFTER_LEAVING", hostId}};
  auto first = player("join", address, 1, 3, 32, afterHost);
  std::string firstId, secondId, from;
  ASSERT_TRUE(first->waitFor("id", &firstId, kStartMs));
  auto second = player("join", address, 1, 3, 33, afterHost);
  ASSERT_TRUE(second->waitFor("id", &secondId, kStartMs));
  // Both have heard the host's round status and see each other: the host dies.
  ASSERT_TRUE(first->waitFor("status", &from, kRoundMs));
  EXPECT_EQ(from, hostId);
  ASSERT_TRUE(second->waitFor("status", &from, kRoundMs));
  for (Child* c : {first.get(), second.get()}) {
    if (c->last("remotes") != "2") {
      ASSERT_TRUE(c->waitFor("remotes 2", nullptr, kRoundMs));
    }
  }
  host->kill();
  EXPECT_EQ(first->wait(kRoundMs), 0);
  EXPECT_EQ(second->wait(kRoundMs), 0);

  // The lower id took over, and both ended the round by the score limit alike.
  Child* lower = std::stoul(firstId) < std::stoul(secondId) ? first.get() : second.get();
  Child* higher = lower == first.get() ? second.get() : first.get();
  auto said = [](Child* c, const std::string& line) {
    return std::find(c->lines().begin(), c->lines().end(), line) != c->lines().end();
  };
  EXPECT_TRUE(said(lower, "becamehost"));
  EXPECT_FALSE(said(higher, "becamehost"));
  EXPECT_EQ(lower->last("round"), "4");
  EXPECT_EQ(higher->last("round"), "4");
  EXPECT_EQ(lower->last("scores"), higher->last("scores"));
  const auto scores = scoresOf(lower->last("scores"));
  ASSERT_EQ(scores.size(), 3u) << lower->last("scores");
  EXPECT_EQ(kills(scores.at(firstId)) + kills(scores.at(secondId)), 1);
  // The old host is booked as departed, once: no kill, no suicide.
  for (Child* c : {lower, higher}) EXPECT_TRUE(said(c, "player " + hostId + " 0 0 1"));
}

}  // namespace
