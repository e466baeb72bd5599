// The lobby in a session on the loopback hub: this program's layer is one
// machine, scripted platform peers speak the lobby's records as the others.
// Host-only messages, the launch, chat, kicks, teams and the rosters.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "MissionLoad.h"
#include "MpLobby.h"
#include "MultiplayerGame.h"
#include "lobby_bytes.h"
#include "net_support.h"
#include "plat_test.h"
#include "qloc.h"
#include "qnet.h"

namespace {

using lobbytest::Bytes;
using namespace nettest;

// Plays this program's lobby and network layer against scripted peers on a loopback hub. A test
// first calls hostWithPeer or joinPeerHost to settle who hosts, then calls lobby functions or
// delivers raw bytes, and pumps until the effect is visible. Results are read from the fixture's
// game, from the shared MpLobby() state, from gUnload's round clock, or from what a peer received.
// Because network changes arrive only while pumping, nearly every check on them sits behind a
// wait. The lobby's handlers are registered by joinPeerHost, whereas tests that host register them
// when they need them.
const MpSettings kLocked{kMpSetOptionsLocked | kMpSetRespawn | kMpSetRadar, 513, 20, 10, 65, 1, 3, 2};

class MpLobbySession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qLocLoadLibrary("trov3Msg.dll"), 1);
    ASSERT_EQ(qNetInit(&kTestApp), 0);
    // While a peer waits for something, this program's layer has to be pumped as well or it would
    // never answer. The test on the waiting net keeps the layer from being pumped again out of its
    // own wait.
    mesh.alsoPump = [](PlatNet* waiting) {
      if (waiting != qNetGetDirectPlay()) qNetPump(-1, 0);
    };
    // The hub is named after the running test, so sessions of different tests do not meet on one
    // hub.
    hub = std::string("hub-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The lobby gets a pointer to the fixture's game here, and the fields below are then set by
    // hand so that a test begins with default lists, no lock and outside a series.
    MpLobbyEnter(&game);
    MpLobby().lists = MpSettings{};
    MpLobby().optionsLocked = MpLobby().betweenRounds = false;
    MpLobby().roundsPlayed = 0;
  }
  void TearDown() override {
    // Handlers and the game pointer go first, since the lobby must not reach the fixture's game
    // once the fixture is destroyed. The connection is deleted before the network layer shuts
    // down; in a test that never connected it is null, which delete accepts.
    MpLobbyRemoveHandlers();
    MpLobbyEnter(nullptr);
    delete connection;
    qNetShutdown();
    qLocFreeLibrary();
  }

  void connect() {
    for (const QNetConnectionInfo& c : qNetGetConnections())
      if (c.name == "Loopback") info = c;
    // Deleting the old connection first lets connect be called more than once without leaking; the
    // fixture owns the pointer.
    delete connection;
    connection = qNetCreateConnection(&info);
    connection->SetAddress(hub.c_str());
    ASSERT_TRUE(connection->Connect(false));
  }
  // This program hosts; a peer joins.
  Peer& hostWithPeer(const char* peerName) {
    // ASSERT_ macros can only return from void functions, so this helper, which returns a Peer,
    // uses EXPECT_ and carries on after a failure.
    connect();
    QNetSessionInfo s = MpLobbySessionInfo("Quarry Run", 8);
    EXPECT_EQ(qNetHostSession(&s), 0);
    EXPECT_NE(qNetCreateLocalPlayer("Ilsa"), 0u);
    Peer& p = mesh.add();
    EXPECT_EQ(mesh.joinFirst(p, peerName), kPlatNetOk);
    // Joining at the platform is not enough: the peer counts as present once this program's own
    // player list shows it.
    EXPECT_TRUE(until([&] { return qNetFindPlayer(p.id) != nullptr; }));
    return p;
  }
  // A peer hosts and announces itself; this program joins; a second peer too.
  void joinPeerHost() {
    h = &mesh.host("Ana");
    connect();
    int32_t count = 0;
    // Enumeration needs the host's side to be pumped between tries, so it is repeated, at most 200
    // times, until a session shows up.
    for (int i = 0; i < 200 && count == 0; ++i) {
      qNetEnumSessions(&count, connection);
      mesh.pump();
    }
    ASSERT_EQ(count, 1);
    // A zeroed info has index 0, the first session found, and the check above made sure there is
    // exactly one.
    QNetSessionInfo s{};
    ASSERT_EQ(qNetJoinSession(&s), 0);
    ASSERT_NE(qNetCreateLocalPlayer("Bo"), 0u);
    other = &mesh.add();
    ASSERT_EQ(mesh.joinFirst(*other, "Cy"), kPlatNetOk);
    ASSERT_TRUE(until([&] { return qNetFindPlayer(other->id) != nullptr && qNetFindPlayer(h->id) != nullptr; }));
    // A bare 4-byte header sent to id 0, meaning everyone. Until it has been pumped, qNetGetHostId
    // need not name this peer, and the host-only tests would have no host to compare a sender
    // with.
    const NetMessageHeader announce{kQNetMsgHost, 4};
    ASSERT_EQ(platNetSend(h->net, 0, &announce, 4, kPlatNetGuaranteed, nullptr), kPlatNetOk);
    ASSERT_TRUE(until([&] { return qNetGetHostId() == h->id; }));
    MpLobbyRegisterHandlers();
  }
  // Sends raw bytes from a peer to this program and waits until they were pumped.
  void deliver(Peer& from, const std::vector<uint8_t>& bytes) {
    const DPID me = qNetGetLocalPlayer();
    ASSERT_EQ(platNetSend(from.net, me, bytes.data(), uint32_t(bytes.size()), kPlatNetGuaranteed, nullptr),
              kPlatNetOk);
    // A marker behind it: once the marker arrived, so did the message.
    static const uint8_t marker[] = {99, 0, 4, 0};
    bool seen = false;
    gMarkerSeen = &seen;
    // The handler writes through a pointer to a local variable, so it must be removed before
    // deliver returns, even when the wait fails. That is why the removal comes before the final
    // assertion.
    qNetAddHandler(99, onMarker, 2);
    platNetSend(from.net, me, marker, 4, kPlatNetGuaranteed, nullptr);
    until([&] { return seen; });
    qNetRemoveHandler(99, onMarker);
    ASSERT_TRUE(seen);
  }
  static void onMarker(DPID, const NetMessageHeader*) { *gMarkerSeen = true; }
  static inline bool* gMarkerSeen = nullptr;

  // Wraps the mesh's own wait so that this program's layer is pumped before each look at the
  // condition; without that, handlers would not run and the condition could not change.
  bool until(const std::function<bool()>& done) {
    return mesh.until([&] {
      qNetPump(-1, 0);
      return done();
    });
  }
  // Gives the game records for all three machines, with this program's player first, so it has
  // index 1. It needs h and other, hence joinPeerHost before it.
  void addRecords() {
    game.AddPlayer(qNetGetLocalPlayer(), "Bo");
    game.AddPlayer(h->id, "Ana");
    game.AddPlayer(other->id, "Cy");
  }

  // Members are destroyed in reverse order, so the platform scope, declared first, outlives the
  // mesh and its peers.
  trovtest::PlatformScope scope;
  Mesh mesh{PlatNetProvider::Loopback};
  std::string hub;
  QNetConnectionInfo info;
  CQNetConnection* connection = nullptr;
  CQMultiplayerGame game{nullptr};
  // Set by joinPeerHost and null in tests where this program hosts.
  Peer* h = nullptr;
  Peer* other = nullptr;
};

// ---- the host's messages --------------------------------------------------------------

TEST_F(MpLobbySession, SettingsAreTakenFromTheHostAloneAndOnlyWithListValues) {
  joinPeerHost();
  MpSettings bad = kLocked;
  // The low byte of the map value is the database and the high byte the mission, so 265 is mission
  // 1 with database 9, where only 0 to 3 are offered.
  bad.mapValue = 256 + 9;  // a database byte that names no database
  deliver(*h, MpWriteSettings(bad));
  deliver(*other, MpWriteSettings(kLocked));  // a peer that is not the host
  std::vector<uint8_t> shortMsg = MpWriteSettings(kLocked);
  shortMsg.pop_back();
  // The low byte of the size word is corrected to 23, so header and buffer agree and the refusal
  // has to come from the fixed settings size.
  shortMsg[2] = 23;
  deliver(*h, shortMsg);
  EXPECT_FALSE(MpLobby().optionsLocked);
  // 256 is the default map value from SetUp, so neither of the three messages before left a trace.
  EXPECT_EQ(MpLobby().lists.mapValue, 256);
  EXPECT_FALSE(game.IsTeamGame());

  // Cleared so that the check after the good message shows that this very message marked the
  // rosters for rebuilding.
  MpLobby().rostersDirty = false;
  deliver(*h, MpWriteSettings(kLocked));
  const MpLobbyState& l = MpLobby();
  EXPECT_TRUE(l.optionsLocked);
  EXPECT_TRUE(l.rostersDirty);
  EXPECT_EQ(l.lists.mapValue, 513);
  EXPECT_EQ(l.lists.rounds, 3);
  EXPECT_TRUE(game.IsTeamGame()) << "locked in a kind other than 0";
  EXPECT_TRUE(l.teamChatShown);
  // On receipt the game takes the raw list values; the decoded ones, such as databaseId and
  // missionIndex, are checked after a launch in the next test.
  EXPECT_EQ(game.settings, kMpSetOptionsLocked | kMpSetRespawn | kMpSetRadar);
  EXPECT_EQ(game.mapValue, 513);
  EXPECT_EQ(game.scoreLimitValue, 20);
  EXPECT_EQ(game.timeLimitValue, 10);
  EXPECT_EQ(game.tonnageValue, 65);
}

TEST_F(MpLobbySession, AClientLaunchesAtItsNextUpdateAfterTheHostsRoster) {
  joinPeerHost();
  addRecords();
  const DPID me = qNetGetLocalPlayer();
  MpSettings s = kLocked;
  // 1000 stands for no limit in both lists: after the launch the score limit is INT_MAX and the
  // clock counts up from zero.
  s.timeLimit = 1000;
  s.scoreLimit = 1000;
  deliver(*h, MpWriteSettings(s));
  // From a non-host, or with a count that lies: nothing.
  deliver(*other, MpWriteRoster({{me, 3, 0}}));
  std::vector<uint8_t> lying = MpWriteRoster({{me, 3, 0}});
  // Byte 4 is the low byte of the entry count, so the message now claims two entries while its
  // size has room for one.
  lying[4] = 2;
  deliver(*h, lying);
  EXPECT_FALSE(MpLobby().launchDue);
  EXPECT_EQ(game.FindPlayer(me)->index, 1);

  // 77 is a marker value: as long as the round clock still shows it, the launch has not run.
  gUnload.SetRoundClock(77.0f, true);
  // One entry of each sort: a valid one, index 9 which is out of range, an id without a record,
  // and another valid one after it, which shows that reading goes on past the two odd entries.
  deliver(*h, MpWriteRoster({{me, 3, 0}, {h->id, 9, 0}, {0xDEAD, 4, 0}, {other->id, 2, 1}}));
  EXPECT_TRUE(MpLobby().launchDue);
  EXPECT_TRUE(MpLobby().rosterDistributed);
  EXPECT_EQ(game.FindPlayer(me)->index, 3);
  EXPECT_EQ(game.FindPlayer(h->id)->index, 0) << "an index outside 1 .. 8 is none";
  EXPECT_EQ(game.FindPlayer(other->id)->index, 2);
  EXPECT_EQ(game.players.size(), 3u) << "an unknown id is skipped";
  EXPECT_EQ(gUnload.RoundTimeLeft(), 77.0f) << "nothing launches inside the pump";

  // The roster handler only sets launchDue; the launch itself runs here, outside the pump, and
  // takes the flag down.
  MpLobbyUpdate(0.0f);
  EXPECT_FALSE(MpLobby().launchDue);
  EXPECT_EQ(game.scoreLimit, INT_MAX);
  EXPECT_EQ(gUnload.RoundTimeLeft(), 0.0f);
  EXPECT_FALSE(gUnload.RoundClockCountsDown()) << "no time limit: the clock counts up";
  // Map value 513 is 2 * 256 + 1, so the database is 1 and the mission 2.
  EXPECT_EQ(game.databaseId, 1);
  EXPECT_EQ(game.missionIndex, 2);
  EXPECT_EQ(game.tonnageLimit, 65);
  EXPECT_EQ(game.rounds, 3);
  EXPECT_EQ(game.gameKind, 1);
  EXPECT_EQ(game.salvageAward, 2);
  // The four options come from single bits of the flags: kLocked sets respawn and radar, and
  // leaves the other two off.
  EXPECT_TRUE(game.respawn);
  EXPECT_TRUE(game.radar);
  EXPECT_FALSE(game.jumpJets);
  EXPECT_FALSE(game.stock);
  // The handlers are gone: a later chat adds nothing.
  const size_t lines = MpLobby().chat.size();
  // deliver installs its own marker handler, so it still works here although the launch has
  // removed the lobby's handlers.
  deliver(*h, MpWriteChat("late", false));
  EXPECT_EQ(MpLobby().chat.size(), lines);
}

TEST_F(MpLobbySession, ATimeLimitMakesTheRoundClockCountDown) {
  joinPeerHost();
  MpLobby().lists = kLocked;
  MpLobbyLaunch();
  // The list value is in minutes and the clock in seconds: 10 * 60 = 600. The game's own timeLimit
  // stays in minutes.
  EXPECT_EQ(gUnload.RoundTimeLeft(), 600.0f);
  EXPECT_TRUE(gUnload.RoundClockCountsDown());
  EXPECT_EQ(game.timeLimit, 10.0f);
  EXPECT_EQ(game.scoreLimit, 20);
}

TEST_F(MpLobbySession, ScoresAreTakenFromTheHostAloneWithACheckedCount) {
  joinPeerHost();
  addRecords();
  const DPID me = qNetGetLocalPlayer();
  deliver(*other, MpWriteLobbyScores({{me, 9, 0}}));
  std::vector<uint8_t> lying = MpWriteLobbyScores({{me, 9, 0}});
  // The size word still fits one entry, so the count of 64 contradicts it and the message is
  // refused before any score is stored.
  lying[4] = 0x40;  // a count of 64 for one entry
  deliver(*h, lying);
  EXPECT_EQ(game.GetKills(me), 0);
  EXPECT_FALSE(MpLobby().scoresChanged);
  // The last entry names an id without a record; the two known players still get their scores.
  deliver(*h, MpWriteLobbyScores({{me, 4, 1}, {other->id, 2, 0}, {0xBEEF, 7, 7}}));
  EXPECT_EQ(game.GetKills(me), 4);
  EXPECT_EQ(game.GetSuicides(me), 1);
  EXPECT_EQ(game.GetKills(other->id), 2);
  EXPECT_TRUE(MpLobby().scoresChanged);
}

// ---- chat ---------------------------------------------------------------------------------

TEST_F(MpLobbySession, ChatEntersTheListAsTextWithItsSendersLine) {
  joinPeerHost();
  MpLobby().chat.clear();
  // The percent signs must come out unchanged, which they would not if the text were ever used as
  // a format string.
  deliver(*other, MpWriteChat("%s%n%x take the %1 ridge", false));
  deliver(*h, MpWriteChat("with me", true));
  const std::vector<std::string> expected = {"< Cy to all >", "%s%n%x take the %1 ridge", "< Ana to team >",
                                             "with me"};
  EXPECT_EQ(MpLobby().chat, expected);
  // Unterminated text ends with the message.
  MpLobby().chat.clear();
  deliver(*other, Bytes().u16(31).u16(10).u32(0).u8('o').u8('k').b);
  // A message adds two lines, the sender's line and the text, so the text of the first one after a
  // clear is at index 1.
  ASSERT_EQ(MpLobby().chat.size(), 2u);
  EXPECT_EQ(MpLobby().chat[1], "ok");
  // The history keeps the newest hundred lines.
  for (int i = 0; i < 60; ++i) MpLobbyOnChat(other->id, reinterpret_cast<const NetMessageHeader*>(
                                                              MpWriteChat(std::to_string(i), false).data()));
  // The 60 calls add 120 lines to the 2 already there, so 22 must have fallen off the front, while
  // the last line is still the text of the final call.
  EXPECT_EQ(MpLobby().chat.size(), kMpChatHistory);
  EXPECT_EQ(MpLobby().chat.back(), "59");
}

TEST_F(MpLobbySession, SendingChatTrimsItAndTeamChatWithoutATeamReachesNobody) {
  joinPeerHost();
  MpLobby().chat.clear();
  other->clear();
  EXPECT_FALSE(MpLobbySendChat("   \t ", false));
  EXPECT_TRUE(MpLobby().chat.empty()) << "blanks send nothing";
  // The result is false because nothing was sent, yet the sender still sees the trimmed line in
  // its own list.
  EXPECT_FALSE(MpLobbySendChat("  regroup  ", true));  // no team
  ASSERT_EQ(MpLobby().chat.size(), 2u);
  EXPECT_EQ(MpLobby().chat[0], "< Bo to team >");
  EXPECT_EQ(MpLobby().chat[1], "regroup");
  EXPECT_TRUE(MpLobbySendChat(" push ", false));
  const std::vector<uint8_t> push = MpWriteChat("push", false);
  // The open message was sent after the team one, so waiting for it gives the team text time to
  // arrive before its absence is checked.
  ASSERT_TRUE(mesh.until([&] {
    qNetPump(-1, 0);
    for (const Got& g : other->msgs)
      if (g.bytes == push) return true;
    return false;
  }));
  for (const Got& g : other->msgs) EXPECT_NE(g.bytes, MpWriteChat("regroup", true)) << "team chat left the machine";
}

TEST_F(MpLobbySession, ALongSenderNameStillFitsItsLine) {
  joinPeerHost();
  Peer& longName = mesh.add();
  const std::string name(70, 'q');
  ASSERT_EQ(mesh.joinFirst(longName, name.c_str()), kPlatNetOk);
  ASSERT_TRUE(until([&] { return qNetFindPlayer(longName.id) != nullptr; }));
  MpLobby().chat.clear();
  deliver(longName, MpWriteChat("hi", false));
  ASSERT_EQ(MpLobby().chat.size(), 2u);
  // The name of 70 characters is cut so that the line, with its closing zero, fits
  // kMpChatHeaderWidth.
  EXPECT_EQ(MpLobby().chat[0].size(), size_t(kMpChatHeaderWidth - 1));
  // rfind with position 0 tests only the start of the string, so 0 means the line begins with this
  // prefix.
  EXPECT_EQ(MpLobby().chat[0].rfind("< qqq", 0), 0u);
}

// ---- kicks ---------------------------------------------------------------------------------

TEST_F(MpLobbySession, AKickedPlayerSeesTheBoxAndCancelsAtTheNextUpdate) {
  joinPeerHost();
  // The box log may already hold entries, so the checks compare against this count instead of
  // against zero.
  const size_t boxes = platTestBoxLog().size();
  // A peer sending the layer's own kick report kicks nobody.
  deliver(*other, Bytes().u16(kQNetMsgLocalDestroyed).u16(4).b);
  deliver(*h, Bytes().u16(kQNetMsgLocalDestroyed).u16(4).b);
  EXPECT_FALSE(MpLobby().kicked);
  EXPECT_EQ(platTestBoxLog().size(), boxes);
  // A real kick destroys the player at the platform, and the layer then makes the report itself.
  // Bytes with the same message type sent by a peer, even by the host, did not count above.
  ASSERT_EQ(platNetDestroyPlayer(h->net, qNetGetLocalPlayer()), kPlatNetOk);
  ASSERT_TRUE(until([&] { return MpLobby().kicked; }));
  ASSERT_EQ(platTestBoxLog().size(), boxes + 1);
  EXPECT_EQ(platTestBoxLog().back().text, "You have been removed from the game by the host.");
  // The handler only raises the flag and shows the box; the update acts on it and clears it, like
  // the launch flag.
  MpLobbyUpdate(1.0f);
  EXPECT_FALSE(MpLobby().kicked);
}

TEST_F(MpLobbySession, TheHostCannotKickItselfButRemovesOthers) {
  Peer& p = hostWithPeer("Cy");
  const size_t boxes = platTestBoxLog().size();
  EXPECT_FALSE(MpLobbyKick(qNetGetLocalPlayer()));
  ASSERT_EQ(platTestBoxLog().size(), boxes + 1);
  EXPECT_EQ(platTestBoxLog().back().text, "You cannot kick yourself out of the game.");
  EXPECT_NE(qNetFindPlayer(qNetGetLocalPlayer()), nullptr);
  // The call only starts the removal, and the player leaves this program's list during later
  // pumping, so the result is waited for.
  EXPECT_TRUE(MpLobbyKick(p.id));
  EXPECT_TRUE(until([&] { return qNetFindPlayer(p.id) == nullptr; }));
}

// ---- the host: status, publishing, teams, rosters ---------------------------------------------

TEST_F(MpLobbySession, TheHostWritesTheStatusWordAndPublishesItsRecord) {
  Peer& p = hostWithPeer("Cy");
  PlatSessionDesc d;
  // The description is read through the peer's net, so the check covers what the host really
  // published to others and not its local copy.
  ASSERT_EQ(platNetGetSession(p.net, &d), kPlatNetOk);
  EXPECT_EQ(d.name, "Quarry Run");
  EXPECT_EQ(d.user[0], 0u);
  EXPECT_EQ(d.user[2], 0u);
  EXPECT_EQ(d.user[3], kMpSessionOpen);
  ASSERT_TRUE(MpLobbySetSessionStatus(kMpSessionLocked));
  ASSERT_TRUE(until([&] { return platNetGetSession(p.net, &d) == kPlatNetOk && d.user[3] == kMpSessionLocked; }));
  EXPECT_EQ(d.user[1], MpLobbyVersionNumber());

  // The arguments are skin, rounds won and rank. Skin 0 means none chosen, and as no team holds a
  // skin, the first one, 1, is published.
  ASSERT_TRUE(MpLobbyPublish(0, 2, 3));  // no teams: the first skin
  EXPECT_TRUE(MpLobbySetState(kMpStateReady));
  const std::vector<uint8_t> expected = Bytes().i32(1).i32(1).i32(5).i32(0).i32(2).i32(3).i32(0).b;
  std::vector<uint8_t> got(64);
  ASSERT_TRUE(until([&] {
    uint32_t size = 64;
    // A finished try shrinks the buffer to the size received, so it is widened again before each
    // read to match the capacity passed in size.
    got.resize(64);
    if (platNetGetData(p.net, qNetGetLocalPlayer(), got.data(), &size) != kPlatNetOk) return false;
    got.resize(size);
    return got == expected;
  }));
  EXPECT_TRUE(MpLobbySetSkin(7));
  EXPECT_EQ(MpLobby().local.skin, 7);
  EXPECT_FALSE(MpLobbySetSkin(9));
}

TEST_F(MpLobbySession, RostersAreRebuiltFromCheckedPlayerAndGroupData) {
  Peer& p = hostWithPeer("Cy");
  game.teamGame = 1;
  MpLobbyRegisterHandlers();
  const DPID me = qNetGetLocalPlayer();
  const DPID team = MpLobbyCreateTeam("Ember Wardens", 3, true, 1);
  ASSERT_NE(team, 0u);
  ASSERT_TRUE(until([&] { return qNetFindPlayer(me)->group == team; }));
  // Creating a team changes only the session; the game has no player record until the rosters are
  // rebuilt.
  EXPECT_EQ(game.FindPlayer(me), nullptr);
  // The peer's own team with group data out of range, and a record with a skin of 12.
  PlatNetId theirs = 0;
  ASSERT_EQ(platNetCreateGroup(p.net, "Salt Lanterns", &theirs), kPlatNetOk);
  const std::vector<uint8_t> bad = Bytes().i32(0).i32(12).i32(9).i32(2).i32(0).b;
  ASSERT_EQ(platNetSetData(p.net, theirs, bad.data(), uint32_t(bad.size())), kPlatNetOk);
  const std::vector<uint8_t> rec = Bytes().i32(1).i32(12).i32(5).i32(0).i32(1).i32(1).i32(0).b;
  ASSERT_EQ(platNetSetData(p.net, p.id, rec.data(), uint32_t(rec.size())), kPlatNetOk);
  ASSERT_EQ(platNetAddToGroup(p.net, theirs, p.id), kPlatNetOk);
  MpLobby().rostersDirty = false;
  // Waits for the membership and for both data blocks, 20 bytes for a group and 28 for a kind-1
  // record; a rebuild before that would read missing data and pass or fail by chance.
  ASSERT_TRUE(until([&] { return qNetFindPlayer(p.id) && qNetFindPlayer(p.id)->group == theirs &&
                                 qNetGetPlayerDataSize(theirs) == 20 && qNetGetPlayerDataSize(p.id) == 28; }));
  EXPECT_TRUE(MpLobby().rostersDirty);

  MpLobbyRebuildRosters();
  ASSERT_EQ(game.players.size(), 2u);
  const CQMpPlayer* mine = game.FindPlayer(me);
  const CQMpPlayer* peer = game.FindPlayer(p.id);
  ASSERT_TRUE(mine && peer);
  EXPECT_EQ(mine->index, 1);
  EXPECT_EQ(peer->index, 2);
  EXPECT_EQ(mine->host, 1);
  // The host has published no record in this test, so skin 1 and the not-ready state are the
  // values used when there is no data. That differs from the peer, whose record exists but has a
  // bad skin, which becomes 0.
  EXPECT_EQ(mine->skin, 1) << "no data: skin 1";
  EXPECT_EQ(mine->readyState, kMpStateNotReady);
  EXPECT_EQ(peer->skin, 0) << "skin 12 is none";
  EXPECT_EQ(peer->readyState, kMpStateReady);
  // The peer's record claims one round won, but a player's rounds count only within a series. The
  // team's rounds, checked below, are taken as they are.
  EXPECT_EQ(peer->roundsWon, 0) << "outside a series";
  EXPECT_EQ(peer->teamId, theirs);
  ASSERT_EQ(game.teams.size(), 2u);
  const CQMpTeam* ours = game.FindTeam(team);
  const CQMpTeam* salt = game.FindTeam(theirs);
  ASSERT_TRUE(ours && salt);
  EXPECT_EQ(ours->skin, 3);
  EXPECT_EQ(ours->side, 1);
  EXPECT_EQ(salt->skin, 0);
  EXPECT_EQ(salt->side, 0);
  EXPECT_EQ(salt->roundsWon, 2);

  // Between rounds the host writes rounds won at offset 12.
  game.FindTeam(team)->roundsWon = 4;
  MpLobbyWriteTeamRounds();
  std::vector<uint8_t> data(20);
  uint32_t size = 20;
  ASSERT_TRUE(until([&] {
    // Group data is five 32-bit values: 0, skin, side, rounds won, 0. The low byte of the rounds
    // is therefore at offset 12, and the comparison after the wait shows that skin and side were
    // kept.
    size = 20;
    return platNetGetData(p.net, team, data.data(), &size) == kPlatNetOk && data[12] == 4;
  }));
  EXPECT_EQ(data, (Bytes().i32(0).i32(3).i32(1).i32(4).i32(0).b));

  // The host's group refresh at most every 5 s.
  EXPECT_TRUE(MpLobbyRefreshHostGroup(10.0f));
  ASSERT_TRUE(until([&] { return qNetFindPlayer(me)->group == team; }));
  EXPECT_FALSE(MpLobbyRefreshHostGroup(14.9f));
  EXPECT_TRUE(MpLobbyRefreshHostGroup(15.0f));
  ASSERT_TRUE(until([&] { return qNetFindPlayer(me)->group == team; }));

  // The series over: every group emptied and destroyed.
  MpLobbyDestroyTeams();
  std::vector<PlatNetGroupInfo> left;
  ASSERT_TRUE(until([&] { return platNetGroups(p.net, &left) == kPlatNetOk && left.empty(); }));
  EXPECT_EQ(qNetFindPlayer(me)->group, 0u);
}

TEST_F(MpLobbySession, APlayerWhoLeavesIsMarkedAndLosesItsKillsAndRounds) {
  Peer& p = hostWithPeer("Cy");
  MpLobbyRegisterHandlers();
  // The pointer is used again after the player has gone, which works because the record is marked
  // departed and not erased.
  CQMpPlayer* rec = game.AddPlayer(p.id, "Cy");
  rec->kills = 5;
  rec->roundsWon = 2;
  mesh.remove(p);
  ASSERT_TRUE(until([&] { return rec->departed == 1; }));
  EXPECT_EQ(rec->kills, 0);
  EXPECT_EQ(rec->roundsWon, 0);
  EXPECT_TRUE(MpLobby().rostersDirty);
}

TEST_F(MpLobbySession, ANewHostBecomesTheStatusSenderAndOpensTheSession) {
  joinPeerHost();
  const DPID me = qNetGetLocalPlayer();
  ASSERT_LT(me, other->id);  // the oldest remaining player takes over
  MpLobby().rostersDirty = false;
  mesh.remove(*h);
  ASSERT_TRUE(until([&] { return qNetIsHost(); }));
  // Being host and having reacted to it are separate steps, so the lobby's handler gets its own
  // wait before its results are read.
  ASSERT_TRUE(until([&] { return game.statusSender == me; }));
  EXPECT_TRUE(MpLobby().rostersDirty);
  QNetSessionInfo s{};
  s.index = -1;
  ASSERT_TRUE(qNetGetSessionSettings(&s));
  EXPECT_EQ(s.user[3], kMpSessionOpen);
  // Between rounds the status stays as it is.
  MpLobby().betweenRounds = true;
  ASSERT_TRUE(MpLobbySetSessionStatus(kMpSessionLocked));
  // The handler is called directly with a null message, as if the host had changed again, and must
  // leave the locked status alone during a series.
  MpLobbyOnHostChanged(me, nullptr);
  ASSERT_TRUE(qNetGetSessionSettings(&s));
  EXPECT_EQ(s.user[3], kMpSessionLocked);
}

TEST_F(MpLobbySession, TeamChatGoesToTheTeamGroupOnly) {
  Peer& mate = hostWithPeer("Cy");
  Peer& rival = mesh.add();
  ASSERT_EQ(mesh.joinFirst(rival, "Dag"), kPlatNetOk);
  ASSERT_TRUE(until([&] { return qNetFindPlayer(rival.id) != nullptr; }));
  game.teamGame = 1;
  const DPID team = MpLobbyCreateTeam("Ember Wardens", 2, true, 0);
  ASSERT_NE(team, 0u);
  // The mate is put into the group by the host, while the rival stays outside, so group membership
  // is the only thing that tells the two apart.
  ASSERT_EQ(qNetAddPlayerToGroup(team, mate.id), 1);
  ASSERT_TRUE(until([&] { return qNetFindPlayer(qNetGetLocalPlayer())->group == team; }));
  mate.clear(), rival.clear();
  ASSERT_TRUE(MpLobbySendChat("flank left", true));
  const std::vector<uint8_t> sent = MpWriteChat("flank left", true);
  auto got = [&](const Peer& p) {
    for (const Got& g : p.msgs)
      if (g.bytes == sent) return true;
    return false;
  };
  ASSERT_TRUE(mesh.until([&] { return got(mate); }));
  // Absence can be checked only once traffic still on its way has landed, so the mesh is settled
  // before the rival's messages are searched.
  mesh.settle();
  EXPECT_FALSE(got(rival));
}

TEST_F(MpLobbySession, TheHostSendsItsSettingsAndLaunchesWithTheRoster) {
  Peer& p = hostWithPeer("Cy");
  const DPID me = qNetGetLocalPlayer();
  MpLobby().lists = kLocked;
  // Only known bits leave the machine: 0x40 is dropped, and the lock bit is added from
  // optionsLocked although the list flags lack it.
  MpLobby().lists.flags = kMpSetRespawn | 0x40;  // an unknown bit and no lock: the lobby's own lock decides
  MpLobby().optionsLocked = true;
  ASSERT_TRUE(MpLobbySendSettings());
  const std::vector<uint8_t> settings =
      Bytes().u16(32).u16(24).u32(kMpSetRespawn | kMpSetOptionsLocked).i16(513).i16(20).i16(10).i16(65).i16(1).i16(3).i32(2).b;
  auto got = [&](const std::vector<uint8_t>& bytes) {
    for (const Got& g : p.msgs)
      if (g.from == me && g.bytes == bytes) return true;
    return false;
  };
  ASSERT_TRUE(mesh.until([&] { return got(settings); }));

  game.AddPlayer(me, "Ilsa");
  game.AddPlayer(p.id, "Cy");
  // The item list is filled first so that finding it empty after the launch proves it was reset.
  game.items.FillWithEverything();
  MpLobby().roundsPlayed = 0;
  MpLobbyLaunch();
  EXPECT_TRUE(MpLobby().rosterDistributed);
  const std::vector<uint8_t> roster = Bytes().u16(30).u16(32).i32(2).u32(me).i32(1).i32(1).u32(p.id).i32(2).i32(2).b;
  ASSERT_TRUE(mesh.until([&] { return got(roster); }));
  // A new series of three rounds starts from a fresh item list and the whole tonnage.
  EXPECT_EQ(game.items.Count(), 0);
  // The credit equals the tonnage list value in kLocked, 65, since no round of the series has been
  // played.
  EXPECT_EQ(game.tonnageCredit, 65.0f);
}

TEST_F(MpLobbySession, PublishingTakesTheFirstSkinNoTeamUses) {
  hostWithPeer("Cy");
  // Teams hold skins 1, 2 and 4, which makes 3 the lowest free one; a wish for 6 is valid and is
  // kept as it is.
  for (int skin : {1, 2, 4}) game.AddTeam(DPID(500 + skin), "Dust")->skin = skin;
  ASSERT_TRUE(MpLobbyPublish(0, 0, 0));
  EXPECT_EQ(MpLobby().local.skin, 3);
  ASSERT_TRUE(MpLobbyPublish(6, 0, 0));
  EXPECT_EQ(MpLobby().local.skin, 6);
  ASSERT_TRUE(MpLobbyPublish(40, 0, 0));
  EXPECT_EQ(MpLobby().local.skin, 3) << "a skin outside 1 .. 8 counts as none";
}

TEST_F(MpLobbySession, PlayersJoinTeamsAndTheHostRemovesThem) {
  hostWithPeer("Cy");
  game.teamGame = 1;
  const DPID me = qNetGetLocalPlayer();
  game.AddPlayer(me, "Ilsa");
  const DPID first = MpLobbyCreateTeam("Ember Wardens", 2, false, 0);
  const DPID second = MpLobbyCreateTeam("Salt Lanterns", 5, false, 1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(qNetFindPlayer(me)->group, 0u) << "created without joining";
  ASSERT_TRUE(MpLobbyJoinTeam(first));
  // The game's record changes at once, whereas the session's group membership follows only after
  // pumping, hence the wait after it.
  EXPECT_EQ(game.FindPlayer(me)->teamId, first);
  ASSERT_TRUE(until([&] { return qNetFindPlayer(me)->group == first; }));
  ASSERT_TRUE(MpLobbyJoinTeam(second));  // leaves the first on the way
  ASSERT_TRUE(until([&] { return qNetFindPlayer(me)->group == second; }));
  EXPECT_EQ(game.FindPlayer(me)->teamId, second);
  ASSERT_TRUE(MpLobbySetSkin(7));
  std::vector<uint8_t> data(20);
  ASSERT_TRUE(qNetGetGroupData(second, data.data(), 20));
  // For a player in a team the new skin goes into the group data: 5 becomes 7, and side 1 is
  // preserved.
  EXPECT_EQ(data, (Bytes().i32(0).i32(7).i32(1).i32(0).i32(0).b));
  ASSERT_TRUE(MpLobbyRemoveTeam(second));
  ASSERT_TRUE(until([&] { return qNetFindPlayer(me)->group == 0; }));
  EXPECT_FALSE(qNetGroupNameExists("Salt Lanterns"));
  EXPECT_TRUE(qNetGroupNameExists("Ember Wardens"));
}


// The series ends after a member of a team has left: the host takes only the
// players still in their groups out of them, and no error text comes of the
// one who left (its game already dropped it from the group).
TEST_F(MpLobbySession, TheSeriesEndAfterAMemberLeftTakesOutOnlyThoseStillInTheirGroups) {
  Peer& p = hostWithPeer("Cy");
  MpLobbyRegisterHandlers();
  game.teamGame = 1;
  const DPID me = qNetGetLocalPlayer();
  game.AddPlayer(me, "Ilsa");
  game.AddPlayer(p.id, "Cy");
  const DPID ours = MpLobbyCreateTeam("Ember Wardens", 2, true, 1);
  const DPID theirs = MpLobbyCreateTeam("Salt Lanterns", 5, false, 2);
  ASSERT_TRUE(ours && theirs);
  ASSERT_NE(qNetAddPlayerToGroup(theirs, p.id), 0);
  ASSERT_TRUE(until([&] { return qNetFindPlayer(p.id) && qNetFindPlayer(p.id)->group == theirs; }));
  // The team ids are entered by hand because this test never rebuilds the rosters from the
  // session.
  game.FindPlayer(me)->teamId = ours;
  game.FindPlayer(p.id)->teamId = theirs;
  mesh.remove(p);
  ASSERT_TRUE(until([&] { return game.FindPlayer(p.id)->departed == 1; }));
  // Static, because the handler is a lambda without captures and can reach only static storage; it
  // is cleared so that a repeated run starts empty.
  static std::vector<std::string> texts;
  texts.clear();
  qNetAddHandler(kQNetMsgText, [](DPID, const NetMessageHeader* m) {
    // The text starts after the 4-byte header; size - 5 leaves out that header and the closing
    // zero.
    texts.emplace_back(reinterpret_cast<const char*>(m) + 4, m->size - 5);
  }, 2);
  game.rounds = 1;
  ASSERT_NE(game.FindTeam(ours), nullptr);
  game.FindTeam(ours)->roundsWon = 1;  // no tie: no further round
  game.FormatScoreboard(21, 7);
  // One round is played out of one and a single team leads, so the series ends here. DestroyTeams
  // below then works on groups that this step already took down.
  EXPECT_TRUE(game.ControlSeries(1, true).over);
  // The lobby then empties the session's teams from the engine's list, which
  // has not yet heard that they are gone: nothing is destroyed twice.
  MpLobbyDestroyTeams();
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(texts.empty()) << texts.front();
  EXPECT_EQ(qNetFindPlayer(me)->group, 0u);
  EXPECT_TRUE(until([] { return !qNetGroupNameExists("Ember Wardens") && !qNetGroupNameExists("Salt Lanterns"); }));
}

}  // namespace
