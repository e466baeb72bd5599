/*
 * Runs several network peers in one process and moves them forward together on the manual clock.
 * Mesh::pump() empties each live peer's receive queue into that peer's own lists and then steps
 * the clock; until(), settle(), advance() and join() are loops around it. Tests act through the
 * peers and read those lists afterwards. With the Internet provider, host() has to run before
 * add() is called for a joining peer, because add() connects to the address that host() stored.
 */
#include "net_support.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "plat_core.h"
#include "plat_test.h"

namespace nettest {

const PlatGuid kTestApp = {{0x7e, 0x51, 0x0a, 0x33, 0x2b, 0x4c, 0x11, 0xe9, 0x9a, 0x01, 0x5f, 0x1e, 0x7a, 0xc0, 0x44, 0x02}};

void Peer::drain() {
  if (!net) return;
  for (;;) {
    PlatNetId from = 0, to = 0;
    uint32_t size = uint32_t(buffer.size());
    PlatNetResult r = platNetReceive(net, &from, &to, buffer.data(), &size);
    // The buffer starts at 16 bytes, so longer messages land here first; size then holds the
    // length needed, and the same receive is tried again.
    if (r == kPlatNetBufferTooSmall) {
      buffer.resize(size);
      continue;
    }
    if (r != kPlatNetOk) return;
    if (from == 0) {
      PlatNetSysMsg m;
      std::memcpy(&m, buffer.data(), sizeof m);
      // The session description is copied out and the pointer cleared, so entries kept in sys
      // carry no pointer that could go stale.
      if (m.kind == PlatNetSysKind::SetSession && m.session) sessionSeen = *m.session;
      m.session = nullptr;
      sys.push_back(m);
    } else {
      msgs.push_back(Got{from, to, std::vector<uint8_t>(buffer.begin(), buffer.begin() + size)});
    }
  }
}

bool Peer::sawSys(PlatNetSysKind kind, PlatNetId id) const {
  for (const PlatNetSysMsg& m : sys)
    if (m.kind == kind && m.id == id) return true;
  return false;
}

bool Peer::completed(uint32_t sendId) const {
  for (const PlatNetSysMsg& m : sys)
    if (m.kind == PlatNetSysKind::SendComplete && m.sendId == sendId) return true;
  return false;
}

std::vector<uint32_t> Peer::counters(PlatNetId from) const {
  std::vector<uint32_t> out;
  for (const Got& g : msgs)
    if (g.from == from && g.bytes.size() == 4) {
      uint32_t v;
      std::memcpy(&v, g.bytes.data(), 4);
      out.push_back(v);
    }
  return out;
}

void Peer::sendCounter(PlatNetId to, uint32_t value, bool guaranteed) {
  platNetSend(net, to, &value, 4, guaranteed ? kPlatNetGuaranteed : 0, nullptr);
}

Mesh::Mesh(PlatNetProvider provider) : provider_(provider) {
  // A peer waiting in a join or a query lets the others run meanwhile.
  platTestNetOnWait(
      [](PlatNet* waiting, void* arg) {
        Mesh* m = static_cast<Mesh*>(arg);
        // The waiting peer is in the middle of its own platform call, so only the others are
        // drained.
        for (auto& p : m->peers_)
          if (p->net != waiting) p->drain();
        if (m->alsoPump) m->alsoPump(waiting);
      },
      this);
  if (provider == PlatNetProvider::Loopback) {
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    address_ = std::string("hub-") + (t ? t->name() : "test");
  }
}

Mesh::~Mesh() {
  // The wait callback holds a pointer to this mesh, so it is unhooked before the peers go.
  platTestNetOnWait(nullptr, nullptr);
  for (auto& p : peers_)
    if (p->net) platNetDestroy(p->net);
}

Peer& Mesh::host(const char* name, uint32_t flags, uint32_t maxPlayers) {
  Peer& p = add();
  if (provider_ == PlatNetProvider::Internet) address_ = platTestNetAddress(p.net);
  PlatSessionDesc s;
  s.flags = flags;
  s.application = kTestApp;
  s.maxPlayers = maxPlayers;
  s.user[1] = 0x10000;
  s.user[3] = 1;
  s.name = "Arena";
  EXPECT_EQ(platNetHost(p.net, s), kPlatNetOk);
  EXPECT_EQ(platNetCreatePlayer(p.net, name, &p.id), kPlatNetOk);
  return p;
}

Peer& Mesh::add(const PlatGuid& application) {
  // Peers are held by pointer, so a returned Peer& stays valid when the vector grows.
  peers_.push_back(std::make_unique<Peer>());
  Peer& p = *peers_.back();
  p.net = platNetCreate(application);
  std::string where = provider_ == PlatNetProvider::Internet && address_.empty() ? "127.0.0.1" : address_;
  EXPECT_EQ(platNetConnect(p.net, provider_, where.c_str()), kPlatNetOk);
  return p;
}

PlatNetResult Mesh::join(Peer& p, const PlatGuid& instance, const char* name) {
  PlatNetResult r;
  int rounds = 0;
  while ((r = platNetJoin(p.net, instance)) == kPlatNetConnecting && rounds++ < 3000) pump();
  if (r == kPlatNetOk) {
    EXPECT_EQ(platNetCreatePlayer(p.net, name, &p.id), kPlatNetOk);
    // Done when every peer knows the new player.
    EXPECT_TRUE(until([&] {
      for (auto& other : peers_) {
        std::vector<PlatNetPlayerInfo> players;
        // Removed peers, and those that cannot list players, have no say in whether the join is
        // done.
        if (!other->net || platNetPlayers(other->net, &players) != kPlatNetOk) continue;
        if (std::none_of(players.begin(), players.end(), [&](const PlatNetPlayerInfo& i) { return i.id == p.id; }))
          return false;
      }
      return true;
    }));
  }
  return r;
}

PlatNetResult Mesh::joinFirst(Peer& p, const char* name) {
  std::vector<PlatSessionDesc> found;
  if (!until([&] { return platNetEnumSessions(p.net, false, &found) == kPlatNetOk && !found.empty(); }))
    return kPlatNetNoSessions;
  platNetEnumSessions(p.net, true, nullptr);
  return join(p, found[0].instance, name);
}

void Mesh::retarget(Peer& host) {
  if (provider_ == PlatNetProvider::Internet) address_ = platTestNetAddress(host.net);
}

void Mesh::remove(Peer& p) {
  platNetDestroy(p.net);
  // The Peer stays in the mesh with its received messages; the null net makes drain() and the
  // destructor pass over it.
  p.net = nullptr;
}

void Mesh::pump() {
  for (auto& p : peers_) p->drain();
  if (alsoPump) alsoPump(nullptr);
  platTestAdvanceClock(10);
  // The manual clock lets no real time pass, so this provider is given some.
  if (provider_ == PlatNetProvider::Internet) std::this_thread::sleep_for(std::chrono::microseconds(500));
}

bool Mesh::until(const std::function<bool()>& done, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    // Pumps before testing, so done() sees at least one round of delivery.
    pump();
    if (done()) return true;
  }
  return false;
}

void Mesh::settle(int rounds) {
  for (int i = 0; i < rounds; ++i) pump();
}

void Mesh::advance(uint32_t ms) {
  // Rounds up to whole steps of 10 ms: advance(25) pumps at 0, 10 and 20 and moves the clock 30
  // ms.
  for (uint32_t t = 0; t < ms; t += 10) pump();
}

}  // namespace nettest
