// Sessions between peers of one process: hosting, enumeration, joining,
// messages, replicated data, kicks, departures and a change of host. Every
// test runs over the loopback hub and over ENet on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <numeric>
#include <thread>

#include "net_support.h"
#include "plat_core.h"

namespace {

using namespace nettest;

class NetSession : public ::testing::TestWithParam<PlatNetProvider> {
 protected:
  trovtest::PlatformScope scope;
  Mesh mesh{GetParam()};
};

TEST_P(NetSession, HostJoinSendKickAndMigrate) {
  Peer& host = mesh.host("Ana");
  std::vector<PlatSessionDesc> found;
  Peer& peer = mesh.add();
  EXPECT_EQ(platNetEnumSessions(peer.net, false, &found), kPlatNetConnecting);  // the first call starts the query
  ASSERT_TRUE(mesh.until([&] {
    return platNetEnumSessions(peer.net, false, &found) == kPlatNetOk && found.size() == 1;
  }));
  EXPECT_EQ(found[0].user[1], 0x10000u);
  EXPECT_EQ(found[0].name, "Arena");
  EXPECT_EQ(found[0].currentPlayers, 1u);
  std::vector<PlatNetPlayerInfo> before;  // readable before joining
  ASSERT_EQ(platNetSessionPlayers(peer.net, found[0].instance, &before), kPlatNetOk);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].shortName, "Ana");

  ASSERT_EQ(mesh.join(peer, found[0].instance, "Bo"), kPlatNetOk);
  PlatNetId p = peer.id;
  ASSERT_TRUE(mesh.until([&] { return host.sawSys(PlatNetSysKind::CreatePlayerOrGroup, p); }));
  EXPECT_TRUE(peer.sawSys(PlatNetSysKind::CreatePlayerOrGroup, host.id));  // the roster replayed to the joiner
  EXPECT_TRUE(platNetIsHost(peer.net, host.id));

  for (uint32_t i = 0; i < 100; ++i) host.sendCounter(0, i, true);
  ASSERT_TRUE(mesh.until([&] { return peer.counters(host.id).size() == 100; }));
  std::vector<uint32_t> want(100);
  std::iota(want.begin(), want.end(), 0u);
  EXPECT_EQ(peer.counters(host.id), want);

  ASSERT_EQ(platNetDestroyPlayer(host.net, p), kPlatNetOk);  // kick
  ASSERT_TRUE(mesh.until([&] { return peer.sawSys(PlatNetSysKind::DestroyPlayerOrGroup, p); }));
  ASSERT_TRUE(mesh.until([&] { return platTestNetLinkCount(peer.net) == 0; }));

  // A third peer joins, then the host leaves: the lowest remaining id takes over.
  Peer& third = mesh.add();
  ASSERT_EQ(mesh.joinFirst(third, "Cy"), kPlatNetOk);
  mesh.remove(host);
  ASSERT_TRUE(mesh.until([&] { return third.sawSys(PlatNetSysKind::Host, third.id); }));
  EXPECT_TRUE(platNetIsHost(third.net, third.id));
}

TEST_P(NetSession, ReplicatedDataGroupsAndTargetedSends) {
  Peer& host = mesh.host("Ana");
  const char data[] = "ana-data";
  ASSERT_EQ(platNetSetData(host.net, host.id, data, sizeof data), kPlatNetOk);
  PlatNetId team = 0;
  ASSERT_EQ(platNetCreateGroup(host.net, "Red Kestrels", &team), kPlatNetOk);
  ASSERT_EQ(platNetAddToGroup(host.net, team, host.id), kPlatNetOk);
  Peer& b = mesh.add();
  ASSERT_EQ(mesh.joinFirst(b, "Bo"), kPlatNetOk);
  Peer& c = mesh.add();
  ASSERT_EQ(mesh.joinFirst(c, "Cy"), kPlatNetOk);
  mesh.settle();

  // What was set before the join reached the joiner.
  char got[32] = {};
  uint32_t size = 2;
  EXPECT_EQ(platNetGetData(c.net, host.id, got, &size), kPlatNetBufferTooSmall);
  EXPECT_EQ(size, sizeof data);
  ASSERT_EQ(platNetGetData(c.net, host.id, got, &size), kPlatNetOk);
  EXPECT_STREQ(got, data);
  std::vector<PlatNetGroupInfo> groups;
  ASSERT_EQ(platNetGroups(c.net, &groups), kPlatNetOk);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].name, "Red Kestrels");
  EXPECT_EQ(groups[0].members, std::vector<PlatNetId>{host.id});

  // A peer's change reaches every other peer through the host.
  ASSERT_EQ(platNetAddToGroup(b.net, team, b.id), kPlatNetOk);
  ASSERT_EQ(platNetSetData(b.net, team, "x", 1), kPlatNetOk);
  ASSERT_TRUE(mesh.until([&] { return c.sawSys(PlatNetSysKind::SetData, team); }));
  EXPECT_TRUE(c.sawSys(PlatNetSysKind::AddToGroup, b.id));
  // Its own change is reported once, when made; the host's echo is not.
  EXPECT_EQ(std::count_if(b.sys.begin(), b.sys.end(),
                          [&](const PlatNetSysMsg& m) { return m.kind == PlatNetSysKind::AddToGroup && m.id == b.id; }),
            1);
  // Only a group's members (not the sender) get what is sent to it.
  c.clear();
  host.clear();
  b.sendCounter(team, 7, true);
  b.sendCounter(c.id, 8, false);
  ASSERT_TRUE(mesh.until([&] { return host.counters(b.id).size() == 1 && c.counters(b.id).size() == 1; }));
  EXPECT_EQ(host.counters(b.id), std::vector<uint32_t>{7});
  EXPECT_EQ(c.counters(b.id), std::vector<uint32_t>{8});
  EXPECT_EQ(b.counters(b.id).size(), 0u);

  // Another peer's group id comes from its own block; a peer cannot set
  // another player's data.
  PlatNetId own = 0;
  ASSERT_EQ(platNetCreateGroup(b.net, "Blue Herons", &own), kPlatNetOk);
  EXPECT_GT(own, b.id);
  ASSERT_TRUE(mesh.until([&] { return c.sawSys(PlatNetSysKind::CreatePlayerOrGroup, own); }));
  EXPECT_EQ(platNetSetData(b.net, c.id, "y", 1), kPlatNetAccessDenied);
  // Only the host changes the session.
  PlatSessionDesc s;
  ASSERT_EQ(platNetGetSession(b.net, &s), kPlatNetOk);
  EXPECT_EQ(s.currentPlayers, 3u);
  EXPECT_EQ(platNetSetSession(b.net, s), kPlatNetAccessDenied);
  s.user[0] = 42;
  ASSERT_EQ(platNetSetSession(host.net, s), kPlatNetOk);
  ASSERT_TRUE(mesh.until([&] { return c.sessionSeen.user[0] == 42; }));
}

TEST_P(NetSession, AsyncSendsReportCompletion) {
  Peer& host = mesh.host("Ana");
  Peer& b = mesh.add();
  ASSERT_EQ(mesh.joinFirst(b, "Bo"), kPlatNetOk);
  uint32_t id = 0;
  uint32_t v = 5;
  ASSERT_EQ(platNetSend(host.net, 0, &v, 4, kPlatNetGuaranteed | kPlatNetAsync, &id), kPlatNetPending);
  EXPECT_NE(id, 0u);
  ASSERT_TRUE(mesh.until([&] { return host.completed(id); }));
  uint32_t second = 0;
  ASSERT_EQ(platNetSend(host.net, b.id, &v, 4, kPlatNetAsync, &second), kPlatNetPending);
  EXPECT_NE(second, id);
}

TEST_P(NetSession, WithoutMigrateHostTheHostsDepartureLosesTheSession) {
  Peer& host = mesh.host("Ana", kPlatSessionKeepAlive);
  Peer& b = mesh.add();
  ASSERT_EQ(mesh.joinFirst(b, "Bo"), kPlatNetOk);
  mesh.remove(host);
  ASSERT_TRUE(mesh.until([&] { return b.sawSys(PlatNetSysKind::SessionLost, 0); }));
  EXPECT_FALSE(b.sawSys(PlatNetSysKind::Host, b.id));
  uint32_t v = 1;
  EXPECT_EQ(platNetSend(b.net, 0, &v, 4, kPlatNetGuaranteed, nullptr), kPlatNetSessionLost);
}

TEST_P(NetSession, EnumeratedSessionsAgeOutAndStopEndsTheQuery) {
  Peer& host = mesh.host("Ana");
  Peer& b = mesh.add();
  std::vector<PlatSessionDesc> found;
  ASSERT_TRUE(mesh.until([&] {
    return platNetEnumSessions(b.net, false, &found) == kPlatNetOk && found.size() == 1;
  }));
  mesh.remove(host);
  mesh.advance(kPlatNetEnumAgeMs + 100);
  ASSERT_TRUE(mesh.until([&] { return platNetEnumSessions(b.net, false, &found) == kPlatNetOk && found.empty(); }));
  EXPECT_EQ(platNetEnumSessions(b.net, true, nullptr), kPlatNetOk);
}

TEST_P(NetSession, MigrationKeepsTheRosterContinuesIdsAndKeepsEachSendersOrder) {
  Peer& host = mesh.host("Ana");
  PlatNetId team = 0;
  ASSERT_EQ(platNetCreateGroup(host.net, "Amber Rooks", &team), kPlatNetOk);
  Peer& b = mesh.add();
  ASSERT_EQ(mesh.joinFirst(b, "Bo"), kPlatNetOk);
  Peer& c = mesh.add();
  ASSERT_EQ(mesh.joinFirst(c, "Cy"), kPlatNetOk);
  ASSERT_EQ(platNetAddToGroup(c.net, team, c.id), kPlatNetOk);
  mesh.settle();
  ASSERT_LT(b.id, c.id);
  for (uint32_t i = 0; i < 50; ++i) c.sendCounter(b.id, i, true);
  mesh.remove(host);  // goes while the messages are under way
  for (uint32_t i = 50; i < 100; ++i) c.sendCounter(b.id, i, true);
  ASSERT_TRUE(mesh.until([&] { return b.counters(c.id).size() == 100; }));
  std::vector<uint32_t> want(100);
  std::iota(want.begin(), want.end(), 0u);
  EXPECT_EQ(b.counters(c.id), want);
  ASSERT_TRUE(mesh.until([&] { return b.sawSys(PlatNetSysKind::Host, b.id); }));
  EXPECT_FALSE(c.sawSys(PlatNetSysKind::Host, c.id));
  EXPECT_TRUE(platNetIsHost(c.net, b.id));
  EXPECT_TRUE(c.sawSys(PlatNetSysKind::DestroyPlayerOrGroup, host.id));
  std::vector<PlatNetGroupInfo> groups;
  ASSERT_EQ(platNetGroups(b.net, &groups), kPlatNetOk);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].members, std::vector<PlatNetId>{c.id});
  // The new host hands out ids above every one seen.
  mesh.retarget(b);
  Peer& d = mesh.add();
  ASSERT_EQ(mesh.joinFirst(d, "Di"), kPlatNetOk);
  EXPECT_GT(d.id, std::max({c.id, team, host.id}));
  ASSERT_TRUE(mesh.until([&] { return c.sawSys(PlatNetSysKind::CreatePlayerOrGroup, d.id); }));
}

TEST_P(NetSession, AJoinerThatCannotLinkToEveryPeerFailsCleanly) {
  if (GetParam() != PlatNetProvider::Loopback) GTEST_SKIP() << "refusing links is a loopback hook";
  Peer& host = mesh.host("Ana");
  Peer& b = mesh.add();
  ASSERT_EQ(mesh.joinFirst(b, "Bo"), kPlatNetOk);
  platTestNetRefuseLinks(b.net, true);
  Peer& c = mesh.add();
  PlatNetResult r = mesh.joinFirst(c, "Cy");
  EXPECT_EQ(r, kPlatNetNoConnection);
  EXPECT_EQ(platTestNetLinkCount(c.net), 0);
  mesh.settle();
  std::vector<PlatNetPlayerInfo> players;
  ASSERT_EQ(platNetPlayers(host.net, &players), kPlatNetOk);
  EXPECT_EQ(players.size(), 2u);
  EXPECT_EQ(platTestNetLinkCount(host.net), 1);
}

TEST_P(NetSession, APeerWhoseLinksAllFallSilentLosesTheSession) {
  if (GetParam() != PlatNetProvider::Loopback) GTEST_SKIP() << "a silent cut is a loopback hook";
  Peer& host = mesh.host("Ana");
  Peer& b = mesh.add();
  ASSERT_EQ(mesh.joinFirst(b, "Bo"), kPlatNetOk);
  Peer& c = mesh.add();
  ASSERT_EQ(mesh.joinFirst(c, "Cy"), kPlatNetOk);
  mesh.settle();
  platTestNetCut(c.net, host.net);
  platTestNetCut(c.net, b.net);
  mesh.advance(kPlatNetDropMs + 100);
  ASSERT_TRUE(mesh.until([&] { return c.sawSys(PlatNetSysKind::SessionLost, 0); }));
  ASSERT_TRUE(mesh.until([&] { return b.sawSys(PlatNetSysKind::DestroyPlayerOrGroup, c.id); }));
  EXPECT_FALSE(b.sawSys(PlatNetSysKind::SessionLost, 0));
}

TEST_P(NetSession, AHostInAModalBoxKeepsItsLinksPastTheDropTime) {
  // The loopback hub drops only links a test cut; real links time out on
  // the transport's own clock, so this one runs over 127.0.0.1 in real time.
  if (GetParam() != PlatNetProvider::Internet) GTEST_SKIP() << "link time-outs are the transport's";
  Peer& host = mesh.host("Ana");
  Peer& b = mesh.add();
  ASSERT_EQ(mesh.joinFirst(b, "Bo"), kPlatNetOk);
  mesh.settle();
  b.sendCounter(host.id, 7, true);
  // The host stands in a modal box for longer than a silent link lasts: its
  // queue is not read, only the box's service runs, while the joiner's game
  // goes on as usual.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPlatNetDropMs + 2000);
  while (std::chrono::steady_clock::now() < end) {
    b.drain();
    platNetServiceAll();
    platTestAdvanceClock(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  mesh.settle();
  EXPECT_FALSE(b.sawSys(PlatNetSysKind::SessionLost, 0));
  EXPECT_FALSE(b.sawSys(PlatNetSysKind::DestroyPlayerOrGroup, host.id));
  EXPECT_FALSE(host.sawSys(PlatNetSysKind::DestroyPlayerOrGroup, b.id));
  std::vector<PlatNetPlayerInfo> players;
  ASSERT_EQ(platNetPlayers(b.net, &players), kPlatNetOk);
  EXPECT_EQ(players.size(), 2u);
  // What arrived meanwhile waited in the host's queue.
  ASSERT_TRUE(mesh.until([&] { return host.counters(b.id) == std::vector<uint32_t>{7}; }));
}

TEST_P(NetSession, AFullSessionRefusesNewPeers) {
  Peer& host = mesh.host("Ana", kPlatSessionKeepAlive | kPlatSessionMigrateHost, 2);
  (void)host;
  Peer& b = mesh.add();
  ASSERT_EQ(mesh.joinFirst(b, "Bo"), kPlatNetOk);
  Peer& c = mesh.add();
  EXPECT_EQ(mesh.joinFirst(c, "Cy"), kPlatNetNoNewPlayers);
}

TEST_P(NetSession, PeersJoiningAtTheSameTimeLinkToEachOther) {
  Peer& host = mesh.host("Ana");
  Peer& b = mesh.add();
  Peer& c = mesh.add();
  std::vector<PlatSessionDesc> found;
  ASSERT_TRUE(mesh.until([&] { return platNetEnumSessions(b.net, false, &found) == kPlatNetOk && !found.empty(); }));
  PlatGuid instance = found[0].instance;
  ASSERT_TRUE(mesh.until([&] { return platNetEnumSessions(c.net, false, &found) == kPlatNetOk && !found.empty(); }));
  // Both ask before either is announced.
  EXPECT_EQ(platNetJoin(b.net, instance), kPlatNetConnecting);
  EXPECT_EQ(platNetJoin(c.net, instance), kPlatNetConnecting);
  PlatNetResult rb = kPlatNetConnecting, rc = kPlatNetConnecting;
  ASSERT_TRUE(mesh.until([&] {
    if (rb == kPlatNetConnecting) rb = platNetJoin(b.net, instance);
    if (rc == kPlatNetConnecting) rc = platNetJoin(c.net, instance);
    return rb != kPlatNetConnecting && rc != kPlatNetConnecting;
  }));
  ASSERT_EQ(rb, kPlatNetOk);
  ASSERT_EQ(rc, kPlatNetOk);
  ASSERT_EQ(platNetCreatePlayer(b.net, "Bo", &b.id), kPlatNetOk);
  ASSERT_EQ(platNetCreatePlayer(c.net, "Cy", &c.id), kPlatNetOk);
  ASSERT_TRUE(mesh.until([&] { return platTestNetLinkCount(b.net) == 2 && platTestNetLinkCount(c.net) == 2; }));
  ASSERT_TRUE(mesh.until([&] { return c.sawSys(PlatNetSysKind::CreatePlayerOrGroup, b.id); }));
  ASSERT_TRUE(mesh.until([&] { return b.sawSys(PlatNetSysKind::CreatePlayerOrGroup, c.id); }));
  for (uint32_t i = 0; i < 20; ++i) b.sendCounter(0, i, true);
  ASSERT_TRUE(mesh.until([&] { return c.counters(b.id).size() == 20 && host.counters(b.id).size() == 20; }));
}

INSTANTIATE_TEST_SUITE_P(Providers, NetSession,
                         ::testing::Values(PlatNetProvider::Loopback, PlatNetProvider::Internet),
                         [](const auto& info) {
                           return info.param == PlatNetProvider::Loopback ? "Loopback" : "Internet";
                         });

}  // namespace

namespace {

using namespace nettest;

struct BadRecord {
  const char* what;
  int channel;
  std::vector<uint8_t> bytes;
};

// Each malformed or lying record costs its sender its link; the session and
// the other peers lose nothing.
TEST(NetRecords, AMalformedRecordDropsItsSenderAndNothingElse) {
  // A well-formed link hello (role 2, node 16) sent again over a link in use.
  std::vector<uint8_t> hello = {1, 1, 38, 0, 2};
  hello.resize(4 + 1 + 32, 0);
  hello.insert(hello.end(), {16, 0, 0, 0, 0});
  const std::vector<BadRecord> cases = {
      {"shorter than a header", 0, {1, 7}},
      {"unknown version", 0, {2, 7, 4, 0, 0, 0, 0, 0, 1, 2, 3, 4}},
      {"unknown kind", 0, {1, 99, 0, 0}},
      {"length word too long", 0, {1, 8, 5, 0}},
      {"message size word lies", 0, {1, 7, 10, 0, 0, 0, 0, 0, 1, 2, 3, 4}},
      {"message shorter than its size", 1, {1, 7, 4, 0, 0, 0, 0, 0, 1, 2}},
      {"roster change from a peer that is not host", 0, {1, 5, 9, 0, 9, 1, 0, 0, 0, 1, 0, 0, 0}},
      {"truncated request", 0, {1, 6, 3, 0, 1, 0, 0}},
      {"request of an unknown change", 0, {1, 6, 5, 0, 77, 0, 0, 0, 0}},
      {"unasked join answer", 0, {1, 3, 0, 0}},
      {"unasked query answer", 0, {1, 2, 0, 0}},
      {"unasked link acknowledgement", 0, {1, 8, 0, 0}},
      {"hello over an open link", 0, hello},
      {"layer record on the unguaranteed channel", 1, {1, 9, 0, 0}},
  };
  for (const BadRecord& c : cases) {
    SCOPED_TRACE(c.what);
    trovtest::PlatformScope scope;
    Mesh mesh(PlatNetProvider::Loopback);
    Peer& host = mesh.host("Ana");
    Peer& good = mesh.add();
    ASSERT_EQ(mesh.joinFirst(good, "Bo"), kPlatNetOk);
    Peer& bad = mesh.add();
    ASSERT_EQ(mesh.joinFirst(bad, "Cy"), kPlatNetOk);
    mesh.settle();
    for (uint32_t i = 0; i < 10; ++i) good.sendCounter(host.id, i, true);
    ASSERT_TRUE(platTestNetInject(bad.net, host.net, c.channel, c.bytes.data(), c.bytes.size()));
    for (uint32_t i = 10; i < 20; ++i) good.sendCounter(host.id, i, true);
    ASSERT_TRUE(mesh.until([&] { return good.sawSys(PlatNetSysKind::DestroyPlayerOrGroup, bad.id); }));
    EXPECT_TRUE(host.sawSys(PlatNetSysKind::DestroyPlayerOrGroup, bad.id));
    ASSERT_TRUE(mesh.until([&] { return host.counters(good.id).size() == 20; }));
    std::vector<uint32_t> want(20);
    std::iota(want.begin(), want.end(), 0u);
    EXPECT_EQ(host.counters(good.id), want);
    EXPECT_EQ(platTestNetLinkCount(host.net), 1);
    EXPECT_EQ(platTestNetLinkCount(good.net), 1);
  }
}

}  // namespace

namespace {

// A peer that announces itself host while the host is there is not believed,
// and the session goes on.
TEST(NetRecords, ALyingHostAnnouncementNeverTakesOver) {
  trovtest::PlatformScope scope;
  Mesh mesh(PlatNetProvider::Loopback);
  Peer& host = mesh.host("Ana");
  Peer& liar = mesh.add();
  ASSERT_EQ(mesh.joinFirst(liar, "Bo"), kPlatNetOk);
  Peer& good = mesh.add();
  ASSERT_EQ(mesh.joinFirst(good, "Cy"), kPlatNetOk);
  mesh.settle();
  ASSERT_LT(liar.id, good.id);
  std::vector<uint8_t> rec = {1, 5, 13, 0, 11};
  for (uint32_t v : {liar.id, liar.id, liar.id + 0x1000}) {
    for (int i = 0; i < 4; ++i) rec.push_back(uint8_t(v >> (8 * i)));
  }
  ASSERT_TRUE(platTestNetInject(liar.net, good.net, 0, rec.data(), rec.size()));
  mesh.settle();
  EXPECT_TRUE(platNetIsHost(good.net, host.id));
  EXPECT_FALSE(good.sawSys(PlatNetSysKind::DestroyPlayerOrGroup, host.id));
  for (uint32_t i = 0; i < 5; ++i) good.sendCounter(host.id, i, true);
  ASSERT_TRUE(mesh.until([&] { return host.counters(good.id).size() == 5; }));
}

}  // namespace

namespace {

// Two peers lose their link while both still reach the host: what one sends
// the other arrives whole and in order, through the host once the link is
// given up, and neither leaves the session.
TEST(NetMesh, ABrokenLinkBetweenTwoPeersLosesAndReordersNothing) {
  trovtest::PlatformScope scope;
  Mesh mesh(PlatNetProvider::Loopback);
  Peer& host = mesh.host("Ana");
  Peer& b = mesh.add();
  ASSERT_EQ(mesh.joinFirst(b, "Bo"), kPlatNetOk);
  Peer& c = mesh.add();
  ASSERT_EQ(mesh.joinFirst(c, "Cy"), kPlatNetOk);
  mesh.settle();
  uint32_t next = 0;
  for (; next < 50; ++next) b.sendCounter(c.id, next, true);
  mesh.settle(2);
  platTestNetCut(b.net, c.net);
  for (; next < 100; ++next) b.sendCounter(0, next, true);  // on the broken link, unanswered
  for (uint32_t i = 0; i < 10; ++i) c.sendCounter(b.id, i, true);
  mesh.advance(kPlatNetDropMs + 200);  // both give the link up
  for (; next < 150; ++next) b.sendCounter(0, next, true);  // through the host
  ASSERT_TRUE(mesh.until([&] { return c.counters(b.id).size() >= 150 && b.counters(c.id).size() >= 10; }));
  mesh.settle();
  std::vector<uint32_t> want(150);
  std::iota(want.begin(), want.end(), 0u);
  EXPECT_EQ(c.counters(b.id), want);
  std::vector<uint32_t> back(10);
  std::iota(back.begin(), back.end(), 0u);
  EXPECT_EQ(b.counters(c.id), back);
  EXPECT_EQ(host.counters(b.id).size(), 100u);  // what went to everyone reached the host once
  EXPECT_FALSE(c.sawSys(PlatNetSysKind::DestroyPlayerOrGroup, b.id));
  EXPECT_FALSE(b.sawSys(PlatNetSysKind::DestroyPlayerOrGroup, c.id));
  EXPECT_EQ(platTestNetLinkCount(b.net), 1);
}

// Impaired delivery: guaranteed messages all arrive, in order; unguaranteed
// ones may be lost but never arrive out of order.
TEST(NetMesh, ImpairedLinksKeepGuaranteedOrderAndDropLateUnguaranteed) {
  trovtest::PlatformScope scope;
  Mesh mesh(PlatNetProvider::Loopback);
  Peer& host = mesh.host("Ana");
  Peer& b = mesh.add();
  ASSERT_EQ(mesh.joinFirst(b, "Bo"), kPlatNetOk);
  mesh.settle();
  platTestNetImpair(30, 50, 40, 99);
  for (uint32_t i = 0; i < 200; ++i) {
    b.sendCounter(host.id, i, true);
    b.sendCounter(host.id, 1000 + i, false);
    mesh.pump();
  }
  ASSERT_TRUE(mesh.until([&] {
    size_t g = 0;
    for (uint32_t v : host.counters(b.id)) g += v < 1000;
    return g == 200;
  }));
  mesh.settle(20);
  std::vector<uint32_t> guaranteed, unguaranteed;
  for (uint32_t v : host.counters(b.id)) (v < 1000 ? guaranteed : unguaranteed).push_back(v);
  std::vector<uint32_t> want(200);
  std::iota(want.begin(), want.end(), 0u);
  EXPECT_EQ(guaranteed, want);
  EXPECT_LT(unguaranteed.size(), 200u);
  EXPECT_GT(unguaranteed.size(), 0u);
  EXPECT_TRUE(std::is_sorted(unguaranteed.begin(), unguaranteed.end()));
  platTestNetImpair(0, 0, 0, 1);
}

}  // namespace

namespace {

// The next host speaks before a peer noticed the old host go: what it says
// waits, in order, until the peer sees the host's link fail too.
TEST(NetMesh, TheNextHostsEarlyWordWaitsUntilTheOldHostIsSeenToGo) {
  trovtest::PlatformScope scope;
  Mesh mesh(PlatNetProvider::Loopback);
  Peer& host = mesh.host("Ana");
  Peer& b = mesh.add();
  ASSERT_EQ(mesh.joinFirst(b, "Bo"), kPlatNetOk);
  Peer& c = mesh.add();
  ASSERT_EQ(mesh.joinFirst(c, "Cy"), kPlatNetOk);
  mesh.settle();
  ASSERT_LT(b.id, c.id);
  platTestNetCut(host.net, b.net);
  mesh.advance(3000);
  platTestNetCut(host.net, c.net);
  // b gives the host up first and takes over; c still has its host link.
  ASSERT_TRUE(mesh.until([&] { return b.sawSys(PlatNetSysKind::Host, b.id); }, 1000));
  EXPECT_FALSE(c.sawSys(PlatNetSysKind::DestroyPlayerOrGroup, host.id));
  for (uint32_t i = 0; i < 20; ++i) b.sendCounter(0, i, true);
  mesh.settle(20);
  EXPECT_TRUE(c.counters(b.id).empty());  // held behind the announcement
  EXPECT_TRUE(platNetIsHost(c.net, host.id));
  ASSERT_TRUE(mesh.until([&] { return c.counters(b.id).size() == 20; }));
  std::vector<uint32_t> want(20);
  std::iota(want.begin(), want.end(), 0u);
  EXPECT_EQ(c.counters(b.id), want);
  EXPECT_TRUE(platNetIsHost(c.net, b.id));
  EXPECT_TRUE(c.sawSys(PlatNetSysKind::DestroyPlayerOrGroup, host.id));
  EXPECT_FALSE(c.sawSys(PlatNetSysKind::Host, c.id));
}

}  // namespace

namespace {

// A newer peer whose link to an older one cannot be made: both reach each
// other through the host, in order.
class NetRelay : public ::testing::TestWithParam<PlatNetProvider> {
 protected:
  trovtest::PlatformScope scope;
  Mesh mesh{GetParam()};
};

TEST_P(NetRelay, PeersThatCannotLinkReachEachOtherThroughTheHost) {
  Peer& host = mesh.host("Ana");
  (void)host;
  Peer& b = mesh.add();
  Peer& c = mesh.add();
  std::vector<PlatSessionDesc> found;
  ASSERT_TRUE(mesh.until([&] { return platNetEnumSessions(b.net, false, &found) == kPlatNetOk && !found.empty(); }));
  PlatGuid instance = found[0].instance;
  ASSERT_TRUE(mesh.until([&] { return platNetEnumSessions(c.net, false, &found) == kPlatNetOk && !found.empty(); }));
  EXPECT_EQ(platNetJoin(b.net, instance), kPlatNetConnecting);
  EXPECT_EQ(platNetJoin(c.net, instance), kPlatNetConnecting);
  platTestNetRefuseLinks(b.net, true);  // c's later link to b fails
  PlatNetResult rb = kPlatNetConnecting, rc = kPlatNetConnecting;
  ASSERT_TRUE(mesh.until([&] {
    if (rb == kPlatNetConnecting) rb = platNetJoin(b.net, instance);
    if (rc == kPlatNetConnecting) rc = platNetJoin(c.net, instance);
    return rb != kPlatNetConnecting && rc != kPlatNetConnecting;
  }));
  ASSERT_EQ(rb, kPlatNetOk);
  ASSERT_EQ(rc, kPlatNetOk);
  ASSERT_EQ(platNetCreatePlayer(b.net, "Bo", &b.id), kPlatNetOk);
  ASSERT_EQ(platNetCreatePlayer(c.net, "Cy", &c.id), kPlatNetOk);
  ASSERT_TRUE(mesh.until([&] {
    return c.sawSys(PlatNetSysKind::CreatePlayerOrGroup, b.id) && b.sawSys(PlatNetSysKind::CreatePlayerOrGroup, c.id);
  }));
  for (uint32_t i = 0; i < 30; ++i) {
    b.sendCounter(0, i, true);
    c.sendCounter(0, i, true);
  }
  ASSERT_TRUE(mesh.until([&] { return c.counters(b.id).size() == 30 && b.counters(c.id).size() == 30; }))
      << platTestNetDescribe(b.net) << platTestNetDescribe(c.net);
  std::vector<uint32_t> want(30);
  std::iota(want.begin(), want.end(), 0u);
  EXPECT_EQ(c.counters(b.id), want);
  EXPECT_EQ(b.counters(c.id), want);
}

INSTANTIATE_TEST_SUITE_P(Providers, NetRelay, ::testing::Values(PlatNetProvider::Loopback, PlatNetProvider::Internet),
                         [](const auto& info) {
                           return info.param == PlatNetProvider::Loopback ? "Loopback" : "Internet";
                         });

}  // namespace
