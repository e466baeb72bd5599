/*
 * Runs the network code against fuzz input inside one process, over loopback peers. Session owns
 * the peers and moves them by hand: a pump round drains each one, gives the engine's layer a turn
 * if it takes part, then advances the test clock. Joining can wait on other peers, so the onWait
 * hook is installed before peers are added and removed before the Session it points to goes away.
 * Two bodies walk the input with a cursor, while the lobby one only parses text.
 */
#include "net_fuzz_inputs.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plat_core.h"
#include "plat_files.h"
#include "plat_net.h"
#include "plat_test.h"
#include "qnet.h"

namespace {

const PlatGuid kFuzzApp = {{0x66, 0x75, 0x7a, 0x7a, 0x6e, 0x65, 0x74, 0x01, 0, 0, 0, 0, 0, 0, 0, 1}};

// Aborts in every build, unlike assert, so a broken rule always ends the run as a crash.
void check(bool ok) {
  if (!ok) std::abort();
}

// A few peers on one hub, pumped together.
struct Session {
  // The three vectors run in parallel: index i is the same peer in each. An id stays 0 until that
  // peer has created its player.
  std::vector<PlatNet*> nets;
  std::vector<PlatNetId> ids;
  std::vector<std::vector<std::pair<PlatNetId, std::vector<uint8_t>>>> got;
  bool withQNet = false;  // the engine's layer is a peer too

  ~Session() {
    for (PlatNet* n : nets)
      if (n) platNetDestroy(n);
  }
  void drain(size_t i) {
    if (!nets[i]) return;
    std::vector<uint8_t> buf(70000);
    for (;;) {
      PlatNetId from = 0, to = 0;
      // Set afresh on each turn, because the call takes the buffer's capacity here and puts the
      // message's length in its place.
      uint32_t size = uint32_t(buf.size());
      if (platNetReceive(nets[i], &from, &to, buf.data(), &size) != kPlatNetOk) return;
      // Messages with sender id 0 are taken off the queue but not kept.
      if (from) got[i].push_back({from, std::vector<uint8_t>(buf.begin(), buf.begin() + size)});
    }
  }
  void pump(int rounds) {
    for (int r = 0; r < rounds; ++r) {
      for (size_t i = 0; i < nets.size(); ++i) drain(i);
      if (withQNet) qNetPump(-1, 0);
      platTestAdvanceClock(10);
    }
  }
  PlatNet* add(const char* hub) {
    PlatNet* n = platNetCreate(kFuzzApp);
    check(platNetConnect(n, PlatNetProvider::Loopback, hub) == kPlatNetOk);
    nets.push_back(n);
    ids.push_back(0);
    got.emplace_back();
    return n;
  }
  // Works on the peer added last, so it must follow its add before another peer is added. Both the
  // search and the join give up after a bounded number of rounds and return false.
  bool joinLast(const char* name) {
    PlatNet* n = nets.back();
    std::vector<PlatSessionDesc> found;
    for (int i = 0; i < 50 && found.empty(); ++i) {
      platNetEnumSessions(n, false, &found);
      pump(1);
    }
    if (found.empty()) return false;
    PlatNetResult r;
    int rounds = 0;
    while ((r = platNetJoin(n, found[0].instance)) == kPlatNetConnecting && rounds++ < 100) pump(1);
    if (r != kPlatNetOk) return false;
    return platNetCreatePlayer(n, name, &ids.back()) == kPlatNetOk;
  }
};

// Called while one peer waits inside a call. Everything shares this thread, so the others are
// drained here to let them answer; the waiting peer is skipped so that it is not entered again.
void onWait(PlatNet* waiting, void* arg) {
  Session* s = static_cast<Session*>(arg);
  for (size_t i = 0; i < s->nets.size(); ++i)
    if (s->nets[i] != waiting) s->drain(i);
  if (s->withQNet && waiting != qNetGetDirectPlay()) qNetPump(-1, 0);
}

// Needs at least four bytes; the caller tests the size first.
uint32_t counter(const std::vector<uint8_t>& b) {
  uint32_t v = 0;
  std::memcpy(&v, b.data(), 4);
  return v;
}

}  // namespace

void fuzzNetRecords(const uint8_t* data, size_t size) {
  Session s;
  platTestNetOnWait(onWait, &s);
  PlatNet* host = s.add("fuzz-records");
  PlatSessionDesc d;
  d.flags = kPlatSessionKeepAlive | kPlatSessionMigrateHost;
  d.maxPlayers = 8;
  d.name = "Fuzz";
  check(platNetHost(host, d) == kPlatNetOk);
  check(platNetCreatePlayer(host, "H", &s.ids[0]) == kPlatNetOk);
  PlatNet* bad = s.add("fuzz-records");
  check(s.joinLast("B"));
  PlatNet* good = s.add("fuzz-records");
  check(s.joinLast("C"));
  s.pump(3);
  // The records, each to the host or to the third peer.
  size_t at = 0;
  int sent = 0;
  // A record needs its three header bytes, and the cap of 64 bounds the work one input can cause.
  while (at + 3 <= size && sent < 64) {
    uint8_t route = data[at];
    size_t len = size_t(data[at + 1] | data[at + 2] << 8);
    at += 3;
    // A length running past the input is cut to what is left. Bytes 05 10 00 AA ask for 16 bytes
    // and send 1, to the third peer, with a pump afterwards.
    len = std::min(len, size - at);
    platTestNetInject(bad, route & 1 ? good : host, (route >> 1) & 1, data + at, len);
    at += len;
    ++sent;
    // Without this bit, records pile up and the receiver meets several in one drain.
    if (route & 4) s.pump(1);
  }
  s.pump(3);
  // The good peers lost nothing.
  for (uint32_t i = 0; i < 5; ++i) platNetSend(good, s.ids[0], &i, 4, kPlatNetGuaranteed, nullptr);
  s.pump(20);
  // The list must match exactly, so a lost, repeated or reordered message fails, and so does an
  // extra four-byte one credited to the third peer.
  std::vector<uint32_t> seen;
  for (auto& [from, bytes] : s.got[0])
    if (from == s.ids[2] && bytes.size() == 4) seen.push_back(counter(bytes));
  check(seen == std::vector<uint32_t>({0, 1, 2, 3, 4}));
  platTestNetOnWait(nullptr, nullptr);
}

void fuzzNetLobby(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  PlatLobbySettings s;
  std::string error;
  if (!platNetLobbyParse(text, &s, &error)) {
    // A refusal must come with an error text.
    check(!error.empty());
    return;
  }
  check(size <= kPlatLobbyMostFile);
  check(s.playerName.size() <= 79 && !s.playerName.empty());
  check(s.session.name.size() <= 79 && s.address.size() <= 255);
  check(s.resultsPath.empty() || !platPathResolve(s.resultsPath.c_str()).empty());
}

namespace {
// The handler signature has no room for a context pointer, so the running body leaves its list
// here and resets it to null at the end.
std::vector<uint8_t>* gHandled = nullptr;
void onAny(DPID, const NetMessageHeader* m) {
  // Internal messages are the layer's own; what came from the peer holds its
  // size word as its length, which the handler may trust.
  gHandled->push_back(uint8_t(m->type));
  const uint8_t* b = reinterpret_cast<const uint8_t*>(m);
  // Touches the last byte the size word claims, so a memory checker stops on a size larger than
  // the buffer. The volatile keeps the read from being optimised away.
  volatile uint8_t last = b[m->size - 1];
  (void)last;
}
}  // namespace

void fuzzNetPump(const uint8_t* data, size_t size) {
  std::vector<uint8_t> handled;
  gHandled = &handled;
  Session s;
  s.withQNet = true;
  platTestNetOnWait(onWait, &s);
  check(qNetInit(&kFuzzApp) == 0);
  for (uint16_t t = 0; t < 64; ++t) qNetAddHandler(t, onAny, 2);
  QNetConnectionInfo info;
  for (const QNetConnectionInfo& c : qNetGetConnections())
    if (c.name == "Loopback") info = c;
  CQNetConnection* conn = qNetCreateConnection(&info);
  conn->SetAddress("fuzz-pump");
  check(conn->Connect(false));
  QNetSessionInfo si{};
  si.maxPlayers = 8;
  check(qNetHostSession(&si) == 0);
  check(qNetCreateLocalPlayer("Q") != 0);
  PlatNet* peer = s.add("fuzz-pump");
  bool joined = s.joinLast("P");
  DPID me = qNetGetLocalPlayer();
  size_t at = 0;
  // If the peer could not join, the input is skipped but the shutdown below still runs.
  while (joined && at < size) {
    uint8_t op = data[at++];
    // Only a peek: the message cases step over these two bytes, while the others leave them to be
    // read again as the next ops.
    uint16_t len = at + 2 <= size ? uint16_t(data[at] | data[at + 1] << 8) : 0;
    switch (op % 8) {
      case 0:
      case 1: {  // a message of any length and content
        at += 2;
        // The step of 2 can carry the cursor past the end, so it is capped before the subtraction,
        // which would otherwise wrap to a huge size.
        size_t n = std::min<size_t>(len % 600, size - std::min(at, size));
        // The higher op bits choose the delivery: op 24 is case 0 with bits 8 and 16 set, so it
        // goes to id 0, guaranteed.
        if (n) platNetSend(peer, op & 8 ? 0 : me, data + at, uint32_t(n), op & 16 ? kPlatNetGuaranteed : 0, nullptr);
        at += n;
        break;
      }
      case 2: {
        PlatNetId g = 0;
        platNetCreateGroup(peer, "G", &g);
        // The scripted peer is the only one in this Session, so index 0 is the peer itself and not
        // the host.
        if (g) platNetAddToGroup(peer, g, s.ids[0]);
        break;
      }
      case 3: {
        std::vector<PlatNetGroupInfo> groups;
        platNetGroups(peer, &groups);
        // The modulo keeps the index inside the list: op 11 with two groups destroys the second.
        if (!groups.empty()) platNetDestroyGroup(peer, groups[op % groups.size()].id);
        break;
      }
      case 4:
        if (at < size) platNetSetData(peer, s.ids[0], data + at, uint32_t(std::min<size_t>(len % 64, size - at)));
        break;
      case 5:
        // Op 53 lands here and pumps with 3 and 1.
        qNetPump(op >> 4, op & 1);
        break;
      case 6:
        qNetPostText("text");
        break;
      default:
        s.pump(1);
        break;
    }
    s.pump(1);
    qNetPump(-1, 0);
  }
  s.pump(3);
  qNetPump(-1, 1);
  // After the final pump the receive buffer must be down to 0, whatever the peer sent.
  check(qNetReceiveBufferSize() == 0);
  delete conn;
  qNetShutdown();
  platTestNetOnWait(nullptr, nullptr);
  gHandled = nullptr;
}
