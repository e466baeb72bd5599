// The engine's network layer over the loopback hub: the registry and its
// walk, the pump's rules, hosting and joining, system messages as internal
// messages, message 13, connections, the lobby file and error texts. The
// other peers are platform peers of the same process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net_support.h"
#include "plat_core.h"
#include "qloc.h"
#include "qnet.h"

namespace {

using namespace nettest;

// What the handlers saw.
struct Seen {
  uint16_t type;
  DPID sender;
  // A copy, so a test can still compare the message after the pump has reused or freed its receive
  // buffer.
  std::vector<uint8_t> bytes;
  // Read inside the handler rather than afterwards, which lets the kick test show what the local
  // id was at the moment message 7 was delivered.
  DPID localAtCall;
  DPID groupAtCall;  // of the watched player, when the message came
};
// Filled by record and emptied in SetUp. Tests also clear it midway, so that a later count covers
// only what follows.
std::vector<Seen> gSeen;
// A test sets this before the event it wants to observe; record then samples that player's group
// as each message arrives.
DPID gWatched = 0;

// The one handler the fixture registers for all the types it listens to. It notes the layer's
// state at the time of the call along with the message itself.
void record(DPID sender, const NetMessageHeader* m) {
  size_t size = m->size;
  // For these two types only the 4 header bytes are copied, whatever the size word says. A test
  // can still read that size from bytes[2], its low byte.
  if (m->type == kQNetMsgRemovedFromGroup || m->type == kQNetMsgSendComplete) size = 4;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(m);
  qNetPlayerRecord* w = qNetFindPlayer(gWatched);
  // With no record for the watched player the group is noted as 0, the same value as for a player
  // who is in no group.
  gSeen.push_back(Seen{m->type, sender, std::vector<uint8_t>(b, b + size), qNetGetLocalPlayer(), w ? w->group : 0});
}

// Counts entries since the last clear that match both type and sender. Tests compare it with an
// exact number, so a message delivered twice fails them as surely as a missing one.
int countOf(uint16_t type, DPID sender) {
  int n = 0;
  for (const Seen& s : gSeen) n += s.type == type && s.sender == sender;
  return n;
}

// A session whose host is this program's layer (or a platform peer), with
// platform peers around it on the test's hub.
class QNet : public ::testing::Test {
 protected:
  // The text library is loaded before the layer starts, and TearDown undoes the two in the
  // opposite order.
  void SetUp() override {
    gSeen.clear();
    gWatched = 0;
    ASSERT_EQ(qLocLoadLibrary("trov3Msg.dll"), 1);
    ASSERT_EQ(qNetInit(&kTestApp), 0);
    // Covers the layer's own messages as well as type 20, which the tests use for messages of
    // their own.
    for (uint16_t t = 2; t <= 20; ++t) qNetAddHandler(t, record, 2);
    // While a platform peer waits, the layer has to be pumped too, or it would not answer. It is
    // left alone when the one waiting is the layer's own handle, which would mean pumping it from
    // inside its own wait.
    mesh.alsoPump = [](PlatNet* waiting) {
      if (waiting != qNetGetDirectPlay()) qNetPump(-1, 0);
    };
    // A hub named after the running test keeps the sessions of one test out of another's
    // enumeration within the same process.
    hub = std::string("hub-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    delete connection;
    qNetShutdown();
    qLocFreeLibrary();
  }

  // Picks the loopback entry by name and opens it on this test's hub. A failed ASSERT returns only
  // from this helper, so the calling test would carry on; the same holds for host().
  void connect() {
    const std::vector<QNetConnectionInfo>& list = qNetGetConnections();
    const QNetConnectionInfo* loop = nullptr;
    for (const QNetConnectionInfo& c : list)
      if (c.name == "Loopback") loop = &c;
    ASSERT_NE(loop, nullptr);
    info = *loop;
    // Allows a second call in one test: JoiningReadsTheSessionAndOnlyTheHostChangesSettings
    // connects by itself and then again through join().
    delete connection;
    connection = qNetCreateConnection(&info);
    connection->SetAddress(hub.c_str());
    ASSERT_TRUE(connection->Connect(false));
  }
  void host(const char* name = "Ana") {
    connect();
    QNetSessionInfo s{};
    s.maxPlayers = 8;
    s.user[2] = 7;
    std::snprintf(s.name, sizeof s.name, "Arena");
    ASSERT_EQ(qNetHostSession(&s), 0);
    ASSERT_NE(qNetCreateLocalPlayer(name), 0u);
  }
  // Enumerates until a session is listed, then joins the first.
  int32_t join(const char* name = "Bo") {
    // Results: 0 when joined, -1 when no session was listed, the layer's own error when joining
    // failed, and -2 when the host did not learn of the new player in time.
    connect();
    int32_t count = 0;
    // An enumeration is not answered within the call that asks. Each round asks again and then
    // lets the peers run, and the limit of 200 turns a missing host into -1 instead of an endless
    // loop.
    for (int i = 0; i < 200 && count == 0; ++i) {
      qNetEnumSessions(&count, connection);
      mesh.pump();
    }
    if (count == 0) return -1;
    QNetSessionInfo s{};
    s.index = 0;
    int32_t r = qNetJoinSession(&s);
    if (r != 0) return r;
    DPID me = qNetCreateLocalPlayer(name);
    // Done when the session's host knows the new player.
    if (!until([&] { return hostKnows(me); })) return -2;
    return 0;
  }
  // Must be set before join() is called: with a null peer hostKnows() answers false, and join()
  // would end with -2.
  PlatNet* hostPeer = nullptr;
  // Asks the host peer's roster and not the layer's own, so a true answer means that the join has
  // reached the other side.
  bool hostKnows(DPID id) {
    std::vector<PlatNetPlayerInfo> players;
    if (!hostPeer || platNetPlayers(hostPeer, &players) != kPlatNetOk) return false;
    for (const PlatNetPlayerInfo& p : players)
      if (p.id == id) return true;
    return false;
  }
  // The layer is pumped before the condition is tested, so the condition sees what that pump
  // dispatched, while the mesh keeps the other peers running between tries.
  bool until(const std::function<bool()>& done) {
    return mesh.until([&] {
      qNetPump(-1, 0);
      return done();
    });
  }

  // Declared before the mesh because members are destroyed in reverse order: the peers go first,
  // while the platform is still up.
  trovtest::PlatformScope scope;
  Mesh mesh{PlatNetProvider::Loopback};
  std::string hub;
  // A member rather than a local of connect(), because the connection is created from its address.
  QNetConnectionInfo info;
  CQNetConnection* connection = nullptr;
};

// ---- the registry ----------------------------------------------------------------

int gOrder[8];
// The next free slot in gOrder, set to 0 before each dispatch. The longest walk below fills three
// of the eight slots.
int gCalls = 0;
void first(DPID, const NetMessageHeader*) { gOrder[gCalls++] = 1; }
void second(DPID, const NetMessageHeader*) { gOrder[gCalls++] = 2; }
void third(DPID, const NetMessageHeader*) { gOrder[gCalls++] = 3; }
// Takes out the entry being run. A walk that loses its place here would skip the entry after it.
void removesItself(DPID, const NetMessageHeader*) {
  gOrder[gCalls++] = 4;
  qNetRemoveHandler(20, removesItself);
}
// One of the two has already run in this walk and the other is still to come; the later one must
// then not be called.
void removesFirstAndThird(DPID, const NetMessageHeader*) {
  gOrder[gCalls++] = 5;
  qNetRemoveHandler(20, first);
  qNetRemoveHandler(20, third);
}
// Adds to the end of the list being walked, so a walk that looked at the growing list would reach
// the new entry at once.
void addsSecond(DPID, const NetMessageHeader*) {
  gOrder[gCalls++] = 6;
  qNetAddHandler(20, second, 2);
}

TEST_F(QNet, TheRegistryCallsEveryMatchingEntryInOrderAndItsWalkSurvivesChanges) {
  struct Case {
    const char* what;
    std::vector<QNetHandlerFunc> add;
    std::vector<QNetHandlerFunc> removeBefore;
    // What two dispatches in a row call. The second shows the registry as the first left it: with
    // first, removesItself and second added, the walks give 1, 4, 2 and then 1, 2.
    std::vector<int> firstCall, secondCall;
  };
  const std::vector<Case> cases = {
      {"two handlers, in the order added", {first, second}, {}, {1, 2}, {1, 2}},
      {"removing one leaves the other", {first, second}, {first}, {2}, {2}},
      {"a pair added twice and removed once is gone", {first, second, first}, {first}, {2}, {2}},
      {"a handler removing its own entry", {first, removesItself, second}, {}, {1, 4, 2}, {1, 2}},
      {"a handler removing an earlier and a later entry", {first, removesFirstAndThird, third}, {}, {1, 5},
       {5}},
      {"an entry added during a walk waits", {addsSecond}, {}, {6}, {6, 2}},
  };
  NetMessageHeader m{20, 4};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Handlers outlive a case, so all six are taken out first. The fixture's record stays
    // registered for type 20, but it does not write to gOrder.
    for (QNetHandlerFunc f : {first, second, third, removesItself, removesFirstAndThird, addsSecond})
      qNetRemoveHandler(20, f);
    for (QNetHandlerFunc f : c.add) qNetAddHandler(20, f, 2);
    for (QNetHandlerFunc f : c.removeBefore) qNetRemoveHandler(20, f);
    gCalls = 0;
    qNetDispatch(1, &m);
    EXPECT_EQ(std::vector<int>(gOrder, gOrder + gCalls), c.firstCall);
    gCalls = 0;
    // In the last case this walk adds the same pair once more, and 2 is still called a single
    // time.
    qNetDispatch(1, &m);
    EXPECT_EQ(std::vector<int>(gOrder, gOrder + gCalls), c.secondCall);
  }
}

// ---- the pump ----------------------------------------------------------------------------

TEST_F(QNet, ThePumpGrowsItsBufferToAMessageAndDropsShortOrLyingMessages) {
  host();
  Peer& p = mesh.add();
  ASSERT_EQ(mesh.joinFirst(p, "Bo"), kPlatNetOk);
  DPID me = qNetGetLocalPlayer();
  ASSERT_TRUE(until([&] { return countOf(kQNetMsgCreated, p.id) == 1; }));
  qNetPump(0, 1);  // frees the buffer
  EXPECT_EQ(qNetReceiveBufferSize(), 0u);
  // Drops what the join produced, so that only the messages sent below are counted.
  gSeen.clear();
  struct Msg {
    std::vector<uint8_t> bytes;
    bool handedOn;
  };
  // The first four bytes are two 16-bit words, low byte first: 20, 0, 6, 0 is type 20 with size 6,
  // header included.
  const std::vector<Msg> msgs = {
      {{20, 0, 3}, false},                       // under 4 bytes
      {{20, 0, 9, 0, 1, 2, 3, 4}, false},        // its size word says 9, 8 arrived
      {{20, 0, 6, 0, 1, 2}, true},               // exactly its size
      {{20, 0, 4, 0}, true},
      {{13, 0, 4, 0}, false},                    // a host announcement from a peer that is not host
  };
  mesh.alsoPump = nullptr;  // the layer pumps below, by hand
  for (const Msg& m : msgs) platNetSend(p.net, me, m.bytes.data(), uint32_t(m.bytes.size()), kPlatNetGuaranteed, nullptr);
  mesh.settle(5);
  EXPECT_EQ(qNetPump(1, 0), 1);  // goes past the dropped ones to one it hands on
  // The 8 comes from the second message: its 8 bytes had to be received before its size word of 9
  // could be found wrong. The 6-byte message after it fits without growth.
  EXPECT_EQ(qNetReceiveBufferSize(), 8u);  // grown to exactly the largest it was asked for so far
  // Two messages are left, the 4-byte one and the host announcement, but the count is 1 because a
  // dropped message is not counted.
  EXPECT_EQ(qNetPump(0, 0), 1);  // n = 0 drains like -1
  ASSERT_EQ(gSeen.size(), 2u);
  EXPECT_EQ(gSeen[0].bytes, (std::vector<uint8_t>{20, 0, 6, 0, 1, 2}));
  EXPECT_EQ(gSeen[1].bytes, (std::vector<uint8_t>{20, 0, 4, 0}));
  // Had the announcement been believed, the peer would now be taken for the host.
  EXPECT_TRUE(qNetIsHost());
  EXPECT_EQ(qNetGetHostId(), me);
}

TEST_F(QNet, SendAlwaysAnswersAnIdAndZeroForAFailure) {
  NetMessageHeader m{20, 4};
  EXPECT_EQ(qNetSend(&m, 4, 1, 0), 0u);  // no local player yet
  host();
  // Zero is kept for failure, so the two ids must be nonzero as well as different from each other.
  uint32_t a = qNetSend(&m, 4, 1, 0), b = qNetSend(&m, 4, 0, 0);
  EXPECT_NE(a, 0u);
  // Every send completes (the host's announcement of itself too): message 14,
  // from the local player.
  ASSERT_TRUE(until([&] { return countOf(kQNetMsgSendComplete, qNetGetLocalPlayer()) >= 2; }));
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(qNetSend(&m, 4, 1, 0x7777), 0u);  // no such player
}

// Not on the fixture, whose SetUp requires qNetInit to succeed. After the failure the layer must
// still answer questions, with false and null.
TEST(QNetStart, InitFailsWhenTheSocketLayerCannotStart) {
  trovtest::PlatformScope scope({.socketLayerVersion = 0});
  EXPECT_EQ(qNetInit(&kTestApp), kQNetFail);
  EXPECT_FALSE(qNetIsConnected());
  EXPECT_EQ(qNetGetDirectPlay(), nullptr);
}

// ---- hosting, joining, settings ---------------------------------------------------------------

TEST_F(QNet, HostingCutsTheNameAndUsesKeepAliveAndMigrateHost) {
  connect();
  QNetSessionInfo s{};
  s.maxPlayers = 4;
  std::string longName(91, 'k');
  // 92 bytes are the 91 letters and their terminator. The 79 letters expected below fill 80 bytes
  // with theirs.
  std::memcpy(s.name, longName.c_str(), 92);
  ASSERT_EQ(qNetHostSession(&s), 0);
  EXPECT_EQ(std::string(qNetGetSessionNameBuffer()), longName.substr(0, 79));
  // Index -1 gives the name of the current session, not of an entry in the enumerated list.
  EXPECT_EQ(std::string(qNetGetSessionName(-1)), longName.substr(0, 79));
  PlatSessionDesc d;
  ASSERT_EQ(platNetGetSession(qNetGetDirectPlay(), &d), kPlatNetOk);
  // The two flags in the test's name, one bit each: 0x40 and 0x04.
  EXPECT_EQ(d.flags, 0x44u);
  EXPECT_EQ(d.name.size(), 79u);
}

TEST_F(QNet, JoiningReadsTheSessionAndOnlyTheHostChangesSettings) {
  Peer& h = mesh.host("Ana");
  hostPeer = h.net;
  QNetSessionInfo bad{};
  bad.index = 3;
  connect();
  EXPECT_EQ(qNetJoinSession(&bad), kQNetFail);  // no such entry
  ASSERT_EQ(join("Bo"), 0);
  QNetSessionInfo s{};
  ASSERT_TRUE(qNetGetSessionSettings(&s));
  // The structure was zeroed and this test sets neither value, so both must have come from the
  // host's session.
  EXPECT_EQ(s.user[1], 0x10000u);
  EXPECT_EQ(s.maxPlayers, 8u);
  // The host's layer announces itself; a peer the session names host is believed.
  NetMessageHeader announce{kQNetMsgHost, 4};
  ASSERT_EQ(platNetSend(h.net, 0, &announce, 4, kPlatNetGuaranteed, nullptr), kPlatNetOk);
  ASSERT_TRUE(until([&] { return qNetGetHostId() == h.id; }));
  EXPECT_FALSE(qNetIsHost());
  s.user[0] = 99;
  EXPECT_FALSE(qNetSetSessionSettings(&s));
  // Read again into a fresh structure, since s itself now holds the refused 99.
  QNetSessionInfo after{};
  ASSERT_TRUE(qNetGetSessionSettings(&after));
  EXPECT_EQ(after.user[0], 0u);
  // The host changes them; the client's descriptor follows.
  PlatSessionDesc d;
  // The whole descriptor is read, changed in one place and written back, so the other settings
  // keep their values.
  ASSERT_EQ(platNetGetSession(h.net, &d), kPlatNetOk);
  d.user[0] = 5;
  ASSERT_EQ(platNetSetSession(h.net, d), kPlatNetOk);
  ASSERT_TRUE(until([&] { return qNetGetSessionSettings(&after) && after.user[0] == 5; }));
}

TEST_F(QNet, AFailedEnumerationLeavesThePreviousSessionsVisible) {
  Peer& h = mesh.host("Ana");
  (void)h;
  connect();
  int32_t count = 0;
  for (int i = 0; i < 200 && count == 0; ++i) {
    qNetEnumSessions(&count, connection);
    mesh.pump();
  }
  ASSERT_EQ(count, 1);
  // Ends the running query, so the next call starts a new one that has no answer yet.
  ASSERT_TRUE(connection->StopEnumSessions());
  EXPECT_EQ(qNetEnumSessions(&count, connection), kPlatNetConnecting);  // a fresh query is not answered yet
  QNetSessionInfo s{};
  ASSERT_TRUE(qNetGetSessionInfo(0, &s));
  EXPECT_STREQ(s.name, "Arena");
  uint32_t cur = 0, max = 0;
  qNetGetSessionPlayerCounts(0, &cur, &max);
  EXPECT_EQ(cur, 1u);
  EXPECT_EQ(max, 8u);
  // One past the end of the list: the lookup fails, and the name is an empty string rather than
  // null.
  EXPECT_FALSE(qNetGetSessionInfo(1, &s));
  EXPECT_STREQ(qNetGetSessionName(1), "");
}

// ---- system messages ------------------------------------------------------------------------------

TEST_F(QNet, PlayersAndGroupsBecomeRecordsAndInternalMessages) {
  host();
  Peer& p = mesh.add();
  ASSERT_EQ(mesh.joinFirst(p, "Bo"), kPlatNetOk);
  ASSERT_TRUE(until([&] { return countOf(kQNetMsgNewPlayer, p.id) == 1; }));
  // A player who arrives while the layer is in the session produces both messages. One who was
  // there before it joined produces only this one, as AKickedLocalPlayerSeesMessage7AndKeepsItsId
  // shows.
  EXPECT_EQ(countOf(kQNetMsgCreated, p.id), 1);
  EXPECT_STREQ(qNetGetPlayerName(p.id), "Bo");
  EXPECT_TRUE(qNetPlayerNameExists("Bo"));
  // Names are compared with their case.
  EXPECT_FALSE(qNetPlayerNameExists("bo"));
  // The newcomer alone hears who hosts.
  ASSERT_TRUE(mesh.until([&] {
    for (const Got& g : p.msgs)
      if (g.bytes == std::vector<uint8_t>{13, 0, 4, 0}) return true;
    return false;
  }));

  DPID team = qNetCreateGroup("Slate Harriers");
  ASSERT_NE(team, 0u);
  EXPECT_TRUE(qNetGroupNameExists("Slate Harriers"));
  ASSERT_EQ(qNetAddPlayerToGroup(team, p.id), 1);
  ASSERT_TRUE(until([&] { return qNetFindPlayer(p.id)->group == team; }));
  // Out and in again: message 2 carries the system message (size 8).
  ASSERT_TRUE(qNetRemovePlayerFromGroup(team, p.id));
  // Checked without pumping: a removal clears the group in the record at once, whereas the test
  // waits for an added player's group to appear.
  EXPECT_EQ(qNetFindPlayer(p.id)->group, 0u);
  ASSERT_TRUE(until([&] { return countOf(kQNetMsgRemovedFromGroup, p.id) == 1; }));
  for (const Seen& s : gSeen) {
    if (s.type == kQNetMsgRemovedFromGroup) {
      EXPECT_EQ(s.bytes[2], 8);
    }
  }
  ASSERT_EQ(qNetAddPlayerToGroup(team, p.id), 1);
  ASSERT_TRUE(until([&] { return qNetFindPlayer(p.id)->group == team; }));
  const char data[] = "team-data";
  // sizeof counts the terminator, so the data read back can be compared as a string.
  ASSERT_TRUE(qNetSetGroupData(team, data, sizeof data));
  char got[16] = {};
  ASSERT_TRUE(qNetGetGroupData(team, got, sizeof got));
  EXPECT_STREQ(got, data);
  // Destroyed with a member: the member's group is 0 before message 8 arrives.
  gWatched = p.id;
  ASSERT_TRUE(qNetDestroyGroup(team));
  ASSERT_TRUE(until([&] { return countOf(kQNetMsgGroupDestroyed, team) == 1; }));
  for (const Seen& s : gSeen)
    if (s.type == kQNetMsgGroupDestroyed) {
      EXPECT_EQ(s.groupAtCall, 0u);
    }
  EXPECT_EQ(qNetFindPlayer(p.id)->group, 0u);

  // The peer's data and its departure.
  ASSERT_EQ(platNetSetData(p.net, p.id, "pd", 2), kPlatNetOk);
  ASSERT_TRUE(until([&] { return countOf(kQNetMsgPlayerData, p.id) == 1; }));
  EXPECT_EQ(qNetGetPlayerDataSize(p.id), 2u);
  // With no callback the walk simply returns the number of players, here the local one and Bo.
  EXPECT_EQ(qNetForEachPlayer(nullptr), 2);
  mesh.remove(p);
  ASSERT_TRUE(until([&] { return countOf(kQNetMsgPlayerLeft, p.id) == 1; }));
  EXPECT_EQ(qNetFindPlayer(p.id), nullptr);
}

TEST_F(QNet, AKickedLocalPlayerSeesMessage7AndKeepsItsId) {
  Peer& h = mesh.host("Ana");
  hostPeer = h.net;
  ASSERT_EQ(join("Bo"), 0);
  DPID me = qNetGetLocalPlayer();
  ASSERT_NE(me, 0u);
  // The host was known from the roster read before creation: message 4, not 3.
  EXPECT_EQ(countOf(kQNetMsgCreated, h.id), 1);
  EXPECT_EQ(countOf(kQNetMsgNewPlayer, h.id), 0);  // already known from the roster read before creation
  // The removal is made on the host peer, so the layer learns of it from a system message and not
  // from a call of its own.
  ASSERT_EQ(platNetDestroyPlayer(h.net, me), kPlatNetOk);
  ASSERT_TRUE(until([&] { return countOf(kQNetMsgLocalDestroyed, me) == 1; }));
  for (const Seen& s : gSeen)
    if (s.type == kQNetMsgLocalDestroyed) {
      EXPECT_EQ(s.localAtCall, me);
    }
  EXPECT_EQ(qNetGetLocalPlayer(), me);
}

TEST_F(QNet, OnAChangeOfHostTheNewHostAnnouncesItself) {
  Peer& h = mesh.host("Ana");
  hostPeer = h.net;
  ASSERT_EQ(join("Bo"), 0);
  DPID me = qNetGetLocalPlayer();
  Peer& c = mesh.add();
  ASSERT_EQ(mesh.joinFirst(c, "Cy"), kPlatNetOk);
  // The layer must know the third player before the host goes, since it has to announce itself to
  // that player.
  ASSERT_TRUE(until([&] { return qNetFindPlayer(c.id) != nullptr; }));
  // A precondition of the test: this side is expected to take over as the holder of the lower id.
  ASSERT_LT(me, c.id);
  c.clear();
  gSeen.clear();
  mesh.remove(h);
  ASSERT_TRUE(until([&] { return qNetIsHost(); }));
  EXPECT_EQ(countOf(kQNetMsgHost, me), 1);  // dispatched here with its own id
  EXPECT_EQ(countOf(kQNetMsgPlayerLeft, h.id), 1);
  ASSERT_TRUE(mesh.until([&] {
    for (const Got& g : c.msgs)
      if (g.from == me && g.bytes == std::vector<uint8_t>{13, 0, 4, 0}) return true;
    return false;
  }));
}

// With only the keep-alive flag the session does not pass to another player, so the host's
// departure ends it. The sessions made with mesh.host's default flags move to a new host instead.
TEST_F(QNet, ALostSessionPostsItsText) {
  Peer& h = mesh.host("Ana", kPlatSessionKeepAlive);
  hostPeer = h.net;
  ASSERT_EQ(join("Bo"), 0);
  gSeen.clear();
  mesh.remove(h);
  ASSERT_TRUE(until([&] { return countOf(kQNetMsgText, qNetGetLocalPlayer()) == 1; }));
  for (const Seen& s : gSeen)
    if (s.type == kQNetMsgText) {
      // The text starts after the 4-byte header.
      EXPECT_STREQ(reinterpret_cast<const char*>(s.bytes.data() + 4), "Session Lost");
    }
}

// ---- texts and errors ---------------------------------------------------------------------------------

TEST_F(QNet, PostTextHandsOnATerminatedTextWithItsSize) {
  // Dispatched within the call: the message is already recorded although nothing has been pumped.
  qNetPostText("0123456789");
  ASSERT_EQ(gSeen.size(), 1u);
  EXPECT_EQ(gSeen[0].type, kQNetMsgText);
  // 4 header bytes, 10 characters and the terminator make 15, so the terminator is at index 14.
  EXPECT_EQ(gSeen[0].bytes.size(), 15u);
  EXPECT_EQ(gSeen[0].bytes[14], 0);
  // Sender 0 stands for no player, as the text comes from the layer itself.
  EXPECT_EQ(gSeen[0].sender, 0u);
}

TEST_F(QNet, ErrorTextsFollowTheTable) {
  struct Case {
    uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {0, "DP_OK"},
      {0x80004005u, "Generic Error"},
      {0x8877000Au, "Access to Group Players Denied"},
      {0x88770136u, "Session Lost"},
      {0x88770168u, "Network Connection Lost"},
      {0x8877042Eu, "DPERR_NOTLOBBIED"},
      {0x8000000Au, "DPERR_PENDING"},
      {0x8877015Eu, "DPERR_CONNECTING"},
      {0x88770820u, "DPERR_LOGONDENIED"},
      {0x12345678u, "Unknown Error"},
  };
  // The failure codes have their top bit set and become negative as int32_t, so the table must
  // match them by bit pattern.
  for (const Case& c : cases) EXPECT_STREQ(qNetErrorText(int32_t(c.code)), c.text) << std::hex << c.code;
  EXPECT_TRUE(qNetReportError(0, "here", 1));
  EXPECT_FALSE(qNetReportError(int32_t(0x80004005u), "here", 1));
  // Without the library, a text that is looked up there falls back to the name of its message,
  // while those built into the layer stay the same.
  qLocFreeLibrary();
  EXPECT_STREQ(qNetErrorText(0), "DP_OK");
  EXPECT_STREQ(qNetErrorText(int32_t(0x80004005u)), "MSG_DPERR_GENERIC");
  EXPECT_STREQ(qNetErrorText(int32_t(0x8877042Eu)), "DPERR_NOTLOBBIED");
  // Loaded again because TearDown frees it.
  ASSERT_EQ(qLocLoadLibrary("trov3Msg.dll"), 1);
}

// ---- connections ----------------------------------------------------------------------------------------

TEST_F(QNet, ConnectionsOfferTheSocketProviderAndOnlyItConnects) {
  const std::vector<QNetConnectionInfo>& list = qNetGetConnections();
  ASSERT_EQ(list.size(), 2u);  // Internet, and loopback under the test hooks
  for (const QNetConnectionInfo& c : list) {
    EXPECT_EQ(c.kind, 2);
    EXPECT_EQ(c.text, "TCP/IP Connection");
  }
  QNetConnectionInfo tcp = list[0];
  std::unique_ptr<CQNetConnection> c(qNetCreateConnection(&tcp));
  EXPECT_EQ(c->EnumFlags(), 0x90u);
  EXPECT_FALSE(c->Connect(false));  // no host address
  EXPECT_EQ(c->GetAddressElementCount(), 2);
  c->SetAddress("127.0.0.1:1");
  ASSERT_TRUE(c->Connect(false));
  EXPECT_EQ(c->BuiltAddress(), "127.0.0.1:1");
  EXPECT_TRUE(qNetIsConnected());
  EXPECT_TRUE(c->Disconnect());
  EXPECT_FALSE(qNetIsConnected());

  struct Kind {
    int kind;
    uint32_t flags;
  };
  // These two kinds can be created and report their flags, but they refuse to connect even with a
  // modem name set.
  for (Kind k : {Kind{1, 0x90u}, Kind{0, 0x82u}}) {
    QNetConnectionInfo other = tcp;
    other.kind = k.kind;
    std::unique_ptr<CQNetConnection> o(qNetCreateConnection(&other));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->EnumFlags(), k.flags);
    o->SetModemName("Modem 1");
    EXPECT_FALSE(o->Connect(true));
  }
  QNetConnectionInfo odd = tcp;
  // Outside the kinds 0, 1 and 2 used above, so no object is made at all.
  odd.kind = 5;
  EXPECT_EQ(qNetCreateConnection(&odd), nullptr);
  EXPECT_EQ(qNetCreateConnection(nullptr), nullptr);
  // Starts at 7 to show that a failed call still sets the count to 0.
  int32_t count = 7;
  EXPECT_EQ(qNetEnumSessions(&count, nullptr), kQNetFail);
  EXPECT_EQ(count, 0);
}

// ---- lobby --------------------------------------------------------------------------------------------------

TEST(QNetLobbyFile, BadLinesAreRefusedWithTheirLine) {
  trovtest::PlatformScope scope;
  struct Case {
    const char* what;
    std::string text;
    bool ok;
  };
  // Most of the bad texts do have an address and a player, the two required keys, so that a single
  // fault explains the refusal. 4294967296 is 2^32, one more than 32 bits can hold.
  const std::vector<Case> cases = {
      {"a good file", "# from the lobby\ncreate 1\nprovider loopback\naddress hub\nsession Arena\nplayer Ana\n"
                      "maxplayers 6\nuser2 65536\nresults results.txt\n",
       true},
      {"no address", "player Ana\n", false},
      {"no player", "address hub\n", false},
      {"unknown key", "address hub\nplayer Ana\ncolour red\n", false},
      {"bad create", "create yes\naddress hub\nplayer Ana\n", false},
      {"number too large", "address hub\nplayer Ana\nuser1 4294967296\n", false},
      {"negative count", "address hub\nplayer Ana\nmaxplayers -1\n", false},
      {"a line too long", "address hub\nplayer " + std::string(600, 'a') + "\n", false},
      {"results outside the game", "address hub\nplayer Ana\nresults ..\\..\\etc\\passwd\n", false},
      {"results at an absolute path", "address hub\nplayer Ana\nresults /tmp/x\n", false},
      {"a file too long", std::string(kPlatLobbyMostFile + 1, '#'), false},
  };
  for (const Case& c : cases) {
    PlatLobbySettings s;
    std::string error;
    EXPECT_EQ(platNetLobbyParse(c.text, &s, &error), c.ok) << c.what << ": " << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.what;
    }
  }
  PlatLobbySettings s;
  ASSERT_TRUE(platNetLobbyParse(cases[0].text, &s, nullptr));
  EXPECT_TRUE(s.createSession);
  EXPECT_EQ(s.provider, PlatNetProvider::Loopback);
  EXPECT_EQ(s.session.maxPlayers, 6u);
  // The keys count from 1 and the array from 0, so user2 is user[1].
  EXPECT_EQ(s.session.user[1], 65536u);
  EXPECT_EQ(s.playerName, "Ana");
}

TEST(QNetLobby, ALobbyFileConnectsAtOnceAndResultsAreAppended) {
  trovtest::TempDir dir;
  // Kept in a named string because the scope is given a pointer to its characters. With this
  // folder as the game's, the relative results path ends up inside the temporary directory.
  std::string game = dir.str();
  trovtest::PlatformScope scope({.gameFolder = game.c_str()});
  ASSERT_EQ(qLocLoadLibrary("trov3Msg.dll"), 1);
  auto file = dir.write("lobby.txt",
                        "create 1\nprovider loopback\naddress lobbyhub\nsession Arena\nplayer Ana\nresults "
                        "results.txt\n");
  setenv("TROV_LOBBY", file.c_str(), 1);
  ASSERT_TRUE(qNetDetectLobby());
  ASSERT_TRUE(qNetConnectLobby(&kTestApp));
  // The variable belongs to the whole process, so it is removed before a later test could find it.
  unsetenv("TROV_LOBBY");
  EXPECT_TRUE(qNetIsConnected());
  EXPECT_STREQ(qNetGetLobbyConnection(), "Ana");
  ASSERT_NE(qNetCreateLocalPlayer(qNetGetLobbyConnection()), 0u);
  EXPECT_TRUE(qNetIsHost());
  EXPECT_TRUE(platTestBoxLog().empty());

  EXPECT_FALSE(qNetResultsAddPlayer(QNetResultRecord{0, "Ana", 3.0, 0, 2}));  // nothing begun
  ASSERT_TRUE(qNetResultsBegin(&kQNetLobbyResultGame, 2, 0, 1));
  ASSERT_TRUE(qNetResultsAddPlayer(QNetResultRecord{0, "Ana", 3.0, 0, 2}));
  // The line break in the name must come out as a space. Written as it stands, the rest of the
  // name would begin a line of its own in the report.
  ASSERT_TRUE(qNetResultsAddPlayer(QNetResultRecord{1, "Bo\nfake line", 1.5, 0, 256}));
  EXPECT_TRUE(qNetResultsSubmit());
  EXPECT_FALSE(qNetResultsSubmit());  // the report is gone
  std::string text = trovtest::readFile(dir.path() / "results.txt");
  EXPECT_NE(text.find(" 2 0 1\n"), std::string::npos);
  EXPECT_NE(text.find("player 0 3.000 0 2 Ana\n"), std::string::npos);
  EXPECT_NE(text.find("player 1 1.500 0 256 Bo fake line\n"), std::string::npos);
  // There is no fixture here to do the cleaning up.
  qNetShutdown();
  qLocFreeLibrary();
}

TEST(QNetLobby, AResultsFileIsReplacedWholeOrNotAtAll) {
  trovtest::TempDir dir;
  std::string game = dir.str();
  trovtest::PlatformScope scope({.gameFolder = game.c_str()});
  PlatLobbySettings settings;
  ASSERT_TRUE(platNetLobbyParse("address hub\nplayer Ana\nresults results.txt\n", &settings, nullptr));
  PlatLobbyReport report{kQNetLobbyResultGame, 1, {0, 0}, {{0, "Ana", 2.0, 0, 2}}};
  const std::string earlier = "report from an earlier round\n";
  dir.write("results.txt", earlier);

  ASSERT_TRUE(platNetLobbyResults(settings, report));
  const std::string once = trovtest::readFile(dir.path() / "results.txt");
  // rfind from position 0 can match only at the very start, so the earlier report must still be
  // first, with the new one after it.
  EXPECT_EQ(once.rfind(earlier, 0), 0u) << once;
  EXPECT_NE(once.find("player 0 2.000 0 2 Ana\n"), std::string::npos) << once;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "results.txt.new"));

  // The new file cannot be made beside it: the old one stays as it was.
  std::filesystem::create_directories(dir.path() / "results.txt.new" / "held");
  EXPECT_FALSE(platNetLobbyResults(settings, report));
  EXPECT_EQ(trovtest::readFile(dir.path() / "results.txt"), once);
  // Nor does a results path that is a folder take a report.
  std::filesystem::remove_all(dir.path() / "results.txt.new");
  ASSERT_TRUE(platNetLobbyParse("address hub\nplayer Ana\nresults held\n", &settings, nullptr));
  std::filesystem::create_directories(dir.path() / "held");
  EXPECT_FALSE(platNetLobbyResults(settings, report));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "held"));
  // The refused report leaves no temporary file behind either.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "held.new"));
}

TEST(QNetLobby, AFailedLobbyConnectionShowsItsBox) {
  trovtest::TempDir dir;
  trovtest::PlatformScope scope;
  // create 0 asks to join, and the hub has no session to join.
  auto file = dir.write("lobby.txt", "create 0\nprovider loopback\naddress emptyhub\nplayer Bo\n");
  setenv("TROV_LOBBY", file.c_str(), 1);
  // Detection succeeds because the settings themselves are good; the failure comes only when
  // connecting.
  EXPECT_TRUE(qNetDetectLobby());
  EXPECT_FALSE(qNetConnectLobby(&kTestApp));  // nobody hosts there
  unsetenv("TROV_LOBBY");
  ASSERT_EQ(platTestBoxLog().size(), 1u);
  EXPECT_EQ(platTestBoxLog()[0].caption, "Network Error");
  EXPECT_EQ(platTestBoxLog()[0].text, "Failed to connect to the lobby.");
  qNetShutdown();
}

}  // namespace
