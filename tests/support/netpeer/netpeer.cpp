// netpeer: one peer of a multiplayer test, in its own process. It hosts or
// joins a session over 127.0.0.1 through the engine's network layer, sends
// numbered guaranteed messages to everyone and checks what arrives; or,
// hostile, it joins through the platform directly and sends malformed mission
// messages, layer records, lying and truncated messages and random datagrams.
//
//   netpeer host  [--players N] [--count N] [--after N] [--seconds S]
//   netpeer join  ADDRESS [same options]
//   netpeer hostile ADDRESS [--seconds S] [--seed N]
//
// It prints one line per event (and flushes): "ready <address>", "id <id>",
// "phase1 ok", "becamehost", "msg13 <from>", "phase2 ok", "dropped", or
// "error <what>". Phase 1: once N players are in, send --count messages and
// receive as many from every other player, in order. Phase 2 starts when the
// host leaves: send --after more and receive as many from each survivor.
// TROV_NET_IMPAIR impairs it. Exit 0 when its phases passed, 1 on an error,
// 2 for a bad argument.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "plat_core.h"
#include "plat_net.h"
#include "qnet.h"

namespace {

constexpr uint16_t kCounterType = 100;

struct Options {
  std::string mode, address;
  int players = 3, count = 2000, after = 200;
  int seconds = 60;
  uint64_t seed = 1;
};

struct Counter {
  NetMessageHeader header;
  uint32_t seq;
};

std::map<DPID, uint32_t> gNext;  // the next number expected from each sender
bool gError = false;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void fail(const std::string& what) {
  if (!gError) {
    say("error " + what);
    if (PlatNet* dp = qNetGetDirectPlay()) std::fprintf(stderr, "%s", platTestNetDescribe(dp).c_str());
  }
  gError = true;
}

void onCounter(DPID sender, const NetMessageHeader* m) {
  if (m->size != sizeof(Counter)) {
    fail("bad counter size");
    return;
  }
  uint32_t seq;
  std::memcpy(&seq, reinterpret_cast<const uint8_t*>(m) + 4, 4);
  uint32_t& want = gNext[sender];
  if (seq != want) fail("from " + std::to_string(sender) + " got " + std::to_string(seq) + " wanted " + std::to_string(want));
  want = seq + 1;
}

void onHost(DPID sender, const NetMessageHeader*) {
  if (sender != qNetGetLocalPlayer()) say("msg13 " + std::to_string(sender));
}

// The hostile peer ("Mallet") is never waited for or counted.
constexpr const char* kHostileName = "Mallet";
int gCounted = 0;
int countPlayers() {
  gCounted = 0;
  qNetForEachPlayer([](DPID, DPID, int, const char* name) { gCounted += std::strcmp(name, kHostileName) != 0; });
  return gCounted;
}

bool timeUp(std::chrono::steady_clock::time_point end) { return std::chrono::steady_clock::now() > end; }

void pumpFor(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!timeUp(end)) {
    qNetPump(-1, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Everyone but this peer, still in the session, sent at least n.
bool receivedFromAll(uint32_t n, const std::set<DPID>& from) {
  for (DPID id : from)
    if (gNext[id] < n && qNetFindPlayer(id)) return false;
  return true;
}

std::string receivedText(const std::set<DPID>& from) {
  std::string got;
  for (DPID id : from) got += " " + std::to_string(id) + ":" + std::to_string(gNext[id]);
  return got;
}

std::set<DPID> others() {
  std::set<DPID> out;
  static std::set<DPID>* collect = nullptr;
  collect = &out;
  qNetForEachPlayer([](DPID id, DPID, int, const char* name) {
    if (id != qNetGetLocalPlayer() && std::strcmp(name, kHostileName) != 0) collect->insert(id);
  });
  return out;
}

int runPeer(const Options& o) {
  // The layer stops however this ends.
  struct Stop {
    ~Stop() { qNetShutdown(); }
  } stop;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(o.seconds);
  if (qNetInit(&kQNetGameApplication) != 0) {
    fail("the layer did not start");
    return 1;
  }
  qNetAddHandler(kCounterType, onCounter, 2);
  qNetAddHandler(kQNetMsgHost, onHost, 2);
  QNetConnectionInfo info;
  for (const QNetConnectionInfo& c : qNetGetConnections())
    if (c.name == "Internet") info = c;
  std::unique_ptr<CQNetConnection> owned(qNetCreateConnection(&info));
  CQNetConnection* conn = owned.get();
  conn->SetAddress(o.mode == "host" ? "127.0.0.1" : o.address.c_str());
  if (!conn->Connect(false)) {
    fail("no connection");
    return 1;
  }
  if (o.mode == "host") {
    QNetSessionInfo s{};
    s.maxPlayers = 16;
    std::snprintf(s.name, sizeof s.name, "Proving Ground");
    if (qNetHostSession(&s) != 0) {
      fail("cannot host");
      return 1;
    }
    say("ready " + platTestNetAddress(qNetGetDirectPlay()));
  } else {
    int32_t count = 0;
    while (count == 0 && !timeUp(end)) {
      qNetEnumSessions(&count, conn);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    conn->StopEnumSessions();
    QNetSessionInfo s{};
    s.index = 0;
    if (count == 0 || qNetJoinSession(&s) != 0) {
      fail("cannot join");
      return 1;
    }
  }
  DPID me = qNetCreateLocalPlayer(o.mode == "host" ? "Host" : "Peer");
  if (!me) {
    fail("no player");
    return 1;
  }
  say("id " + std::to_string(me));
  while (countPlayers() < o.players && !timeUp(end)) pumpFor(5);
  if (countPlayers() < o.players) {
    fail("only " + std::to_string(countPlayers()) + " players, links " +
         std::to_string(platTestNetLinkCount(qNetGetDirectPlay())));
    return 1;
  }
  std::set<DPID> from = others();
  Counter c{{kCounterType, sizeof(Counter)}, 0};
  for (int i = 0; i < o.count; ++i) {
    c.seq = uint32_t(i);
    if (!qNetSend(&c, sizeof c, 1, 0)) fail("send failed");
    if (i % 50 == 0) qNetPump(-1, 0);
  }
  while (!receivedFromAll(uint32_t(o.count), from) && !timeUp(end) && !gError) pumpFor(5);
  if (gError || timeUp(end)) {
    fail("phase 1 incomplete, players " + std::to_string(countPlayers()) + ", links " +
         std::to_string(platTestNetLinkCount(qNetGetDirectPlay())) + ", received" + receivedText(from));
    return 1;
  }
  say("phase1 ok");
  if (std::getenv("NETPEER_DUMP")) std::fprintf(stderr, "%s", platTestNetDescribe(qNetGetDirectPlay()).c_str());
  if (o.after <= 0) {
    pumpFor(500);
    return gError ? 1 : 0;
  }
  // Phase 2: the host goes (the test kills it); the rest carry on.
  DPID oldHost = qNetGetHostId();
  while (qNetFindPlayer(oldHost) && !timeUp(end)) pumpFor(5);
  while ((qNetGetHostId() == oldHost || qNetGetHostId() == 0) && !timeUp(end)) pumpFor(5);
  if (qNetIsHost()) say("becamehost");
  from = others();
  for (int i = 0; i < o.after; ++i) {
    c.seq = uint32_t(o.count + i);
    if (!qNetSend(&c, sizeof c, 1, 0)) fail("send failed");
  }
  while (!receivedFromAll(uint32_t(o.count + o.after), from) && !timeUp(end) && !gError) pumpFor(5);
  if (gError || timeUp(end)) {
    fail("phase 2 incomplete, players " + std::to_string(countPlayers()) + ", received" + receivedText(from));
    return 1;
  }
  say("phase2 ok");
  pumpFor(300);
  return gError ? 1 : 0;
}

// Joins through the platform and misbehaves until it is thrown out.
int runHostile(const Options& o) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(o.seconds);
  std::mt19937_64 rng(o.seed);
  PlatNet* net = platNetCreate(kQNetGameApplication);
  if (platNetConnect(net, PlatNetProvider::Internet, o.address.c_str()) != kPlatNetOk) {
    fail("no connection");
    return 1;
  }
  std::vector<PlatSessionDesc> found;
  while (found.empty() && !timeUp(end)) platNetEnumSessions(net, false, &found);
  PlatNetResult r = kPlatNetNoSessions;
  if (!found.empty())
    while ((r = platNetJoin(net, found[0].instance)) == kPlatNetConnecting && !timeUp(end)) {
    }
  PlatNetId me = 0;
  if (r != kPlatNetOk || platNetCreatePlayer(net, kHostileName, &me) != kPlatNetOk) {
    fail("cannot join");
    return 1;
  }
  say("id " + std::to_string(me));
  auto drain = [&] {
    std::vector<uint8_t> buf(70000);
    PlatNetId from, to;
    uint32_t size = uint32_t(buf.size());
    while (platNetReceive(net, &from, &to, buf.data(), &size) == kPlatNetOk) size = uint32_t(buf.size());
  };
  // Messages the layer carries but the engine must refuse: short, lying
  // size words, a host announcement from a peer that is not host, oversized.
  std::vector<std::vector<uint8_t>> lies = {
      {100, 0},
      {100, 0, 200, 0, 1, 2, 3, 4},
      {100, 0, 4, 0, 9, 9, 9, 9},
      {13, 0, 4, 0},
      std::vector<uint8_t>(65535, 0xEE),
  };
  // Every message of a running mission, malformed: a bare header, a size
  // word that lies, a body one byte short, and counts, lengths and values
  // that run past what the body holds.
  const uint16_t mission[] = {15, 16, 17, 18, 19, 20, 23, 24, 25, 26, 29, 31, 33};
  const uint16_t sizes[] = {60, 20, 12, 16, 12, 18, 8, 16, 28, 60, 8, 16, 16};
  for (size_t k = 0; k < std::size(mission); ++k) {
    const uint16_t t = mission[k], n = sizes[k];
    std::vector<uint8_t> body(n, 0xFF);
    body[0] = uint8_t(t), body[1] = 0, body[2] = uint8_t(n), body[3] = uint8_t(n >> 8);
    lies.push_back(body);  // every field all ones: counts, indexes and floats out of range
    lies.push_back({uint8_t(t), 0, 4, 0});
    lies.push_back({uint8_t(t), 0, uint8_t(n), uint8_t(n >> 8), 1, 2, 3, 4});
    std::vector<uint8_t> shortBody(body.begin(), body.end() - 1);
    shortBody[2] = uint8_t(n - 1);
    lies.push_back(shortBody);
  }
  for (int round = 0; round < 20; ++round)
    for (auto& m : lies) {
      platNetSend(net, 0, m.data(), uint32_t(m.size()), kPlatNetGuaranteed, nullptr);
      drain();
    }
  // Random datagrams at the session's port.
  std::string address = o.address;
  size_t colon = address.rfind(':');
  int sock = socket(AF_INET, SOCK_DGRAM, 0);
  if (sock >= 0 && colon != std::string::npos) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(std::atoi(address.c_str() + colon + 1)));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    for (int i = 0; i < 200; ++i) {
      uint8_t junk[64];
      for (uint8_t& b : junk) b = uint8_t(rng());
      sendto(sock, junk, 1 + rng() % sizeof junk, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    close(sock);
  }
  // Malformed and lying layer records; the first costs this peer its links.
  std::vector<std::vector<uint8_t>> records = {
      {1, 6, 40, 0, 1, 0, 0, 0, 0},  // a request whose length word lies
      {1, 5, 9, 0, 11, 1, 0, 0, 0, 1, 0, 0, 0},  // a roster change from a peer that is not host
      {9, 9},
  };
  for (int i = 0; i < 50; ++i) {
    std::vector<uint8_t> junk(1 + rng() % 40);
    for (uint8_t& b : junk) b = uint8_t(rng());
    records.push_back(junk);
  }
  for (auto& rec : records) {
    platTestNetSendRaw(net, int(rng() % 2), rec.data(), rec.size());
    drain();
  }
  while (platTestNetLinkCount(net) > 0 && !timeUp(end)) {
    drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (platTestNetLinkCount(net) > 0) {
    fail("never dropped");
    return 1;
  }
  say("dropped");
  platNetDestroy(net);
  return 0;
}

bool number(const char* text, long lo, long hi, long* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!end || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  platSysSetCommandLine(argc, argv);
  setenv("TROV_NET_PORT", "0", 1);  // a free port on 127.0.0.1
  Options o;
  if (argc < 2) {
    std::fprintf(stderr, "usage: netpeer host|join ADDRESS|hostile ADDRESS [options]\n");
    return 2;
  }
  o.mode = argv[1];
  int i = 2;
  if (o.mode == "join" || o.mode == "hostile") {
    if (argc < 3) {
      std::fprintf(stderr, "netpeer: %s needs an address\n", o.mode.c_str());
      return 2;
    }
    o.address = argv[i++];
    if (o.address.rfind("127.", 0) != 0) {
      std::fprintf(stderr, "netpeer: only addresses on this machine (127.x.x.x)\n");
      return 2;
    }
  } else if (o.mode != "host") {
    std::fprintf(stderr, "netpeer: unknown mode '%s'\n", o.mode.c_str());
    return 2;
  }
  for (; i < argc; i += 2) {  // every option takes a value
    std::string a = argv[i];
    long v = 0;
    bool ok = i + 1 < argc;
    if (ok && a == "--players" && (ok = number(argv[i + 1], 1, 16, &v))) o.players = int(v);
    else if (ok && a == "--count" && (ok = number(argv[i + 1], 0, 1000000, &v))) o.count = int(v);
    else if (ok && a == "--after" && (ok = number(argv[i + 1], 0, 1000000, &v))) o.after = int(v);
    else if (ok && a == "--seconds" && (ok = number(argv[i + 1], 1, 600, &v))) o.seconds = int(v);
    else if (ok && a == "--seed" && (ok = number(argv[i + 1], 0, 1L << 30, &v))) o.seed = uint64_t(v);
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "netpeer: bad option '%s'\n", a.c_str());
      return 2;
    }
  }
  return o.mode == "hostile" ? runHostile(o) : runPeer(o);
}
