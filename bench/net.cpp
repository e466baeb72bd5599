// Sessions of 8 peers in one process, over the loopback hub and over ENet on
// 127.0.0.1. One iteration is one game tick: every peer sends one 60-byte
// unguaranteed message to everyone (the game sends 7 a second), and every
// peer receives what arrived. A second benchmark sends bursts of 20
// guaranteed messages. Counters: wire bytes a second per player at 7 ticks a
// second, layer bytes per message beyond the payload, the time from a send
// to its receipt, and the bytes an idle link costs a second (ENet's
// keep-alive).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "plat_core.h"
#include "plat_net.h"
#include "plat_test.h"

namespace {

constexpr int kPeers = 8;
constexpr PlatGuid kBenchApp = {{0x62, 0x65, 0x6e, 0x63, 0x68, 0x6e, 0x65, 0x74, 0, 0, 0, 0, 0, 0, 0, 8}};

struct Session {
  std::vector<PlatNet*> nets;
  std::vector<PlatNetId> ids;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(70000);
  bool internet;
  uint64_t received = 0;
  double latencyTotalUs = 0;
  uint64_t latencyCount = 0;

  explicit Session(bool overInternet) : internet(overInternet) {
    platTestNetOnWait(
        [](PlatNet* waiting, void* arg) {
          Session* s = static_cast<Session*>(arg);
          for (PlatNet* n : s->nets)
            if (n != waiting) s->drain(n);
        },
        this);
    std::string address = "bench-hub";
    for (int i = 0; i < kPeers; ++i) {
      PlatNet* n = platNetCreate(kBenchApp);
      std::string where = internet ? (i == 0 ? std::string("127.0.0.1") : address) : address;
      platNetConnect(n, internet ? PlatNetProvider::Internet : PlatNetProvider::Loopback, where.c_str());
      nets.push_back(n);
      ids.push_back(0);
      if (i == 0) {
        if (internet) address = platTestNetAddress(n);
        PlatSessionDesc d;
        d.flags = kPlatSessionKeepAlive | kPlatSessionMigrateHost;
        d.maxPlayers = kPeers;
        d.name = "Bench";
        platNetHost(n, d);
      } else {
        std::vector<PlatSessionDesc> found;
        for (int t = 0; t < 2000 && found.empty(); ++t) {
          platNetEnumSessions(n, false, &found);
          pumpAll();
        }
        if (found.empty()) std::abort();
        PlatNetResult r;
        while ((r = platNetJoin(n, found[0].instance)) == kPlatNetConnecting) pumpAll();
        if (r != kPlatNetOk) std::abort();
      }
      platNetCreatePlayer(n, "P", &ids[size_t(i)]);
    }
    // Everyone knows everyone.
    for (int t = 0; t < 3000; ++t) {
      pumpAll();
      bool all = true;
      for (PlatNet* n : nets) {
        std::vector<PlatNetPlayerInfo> p;
        platNetPlayers(n, &p);
        all = all && p.size() == size_t(kPeers);
      }
      if (all) break;
    }
  }
  ~Session() {
    platTestNetOnWait(nullptr, nullptr);
    for (PlatNet* n : nets) platNetDestroy(n);
  }
  void drain(PlatNet* n) {
    for (;;) {
      PlatNetId from = 0, to = 0;
      uint32_t size = uint32_t(buffer.size());
      if (platNetReceive(n, &from, &to, buffer.data(), &size) != kPlatNetOk) return;
      if (from && size >= 12) {
        uint64_t sentUs;
        std::memcpy(&sentUs, buffer.data() + 4, 8);
        latencyTotalUs += double(nowUs() - sentUs);
        ++latencyCount;
        ++received;
      }
    }
  }
  void pumpAll() {
    for (PlatNet* n : nets) drain(n);
    if (internet) std::this_thread::sleep_for(std::chrono::microseconds(200));
    platTestAdvanceClock(1);
  }
  static uint64_t nowUs() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  }
  uint64_t wire() const {
    uint64_t w = 0;
    for (PlatNet* n : nets) w += platTestNetWireBytes(n);
    return w;
  }
  // Sends one message from every peer, then pumps until all arrived.
  void tick(uint32_t size, unsigned flags, int burst) {
    uint8_t msg[256] = {};
    uint64_t want = received + uint64_t(kPeers) * (kPeers - 1) * uint64_t(burst);
    for (PlatNet* n : nets)
      for (int b = 0; b < burst; ++b) {
        uint64_t t = nowUs();
        std::memcpy(msg + 4, &t, 8);
        platNetSend(n, 0, msg, size, flags, nullptr);
      }
    for (int t = 0; t < 20000 && received < want; ++t) pumpAll();
  }
};

void run(benchmark::State& state, bool internet, unsigned flags, int burst) {
  platTestBegin({});
  {
    Session s(internet);
    s.tick(60, flags, burst);  // warm up: buffers and queues at their size
    uint64_t wire0 = s.wire();
    s.latencyTotalUs = 0;
    s.latencyCount = 0;
    int ticks = 0;
    for (auto _ : state) {
      s.tick(60, flags, burst);
      ++ticks;
    }
    double wirePerTick = double(s.wire() - wire0) / std::max(ticks, 1);
    // Each peer's share: what it sent and received in one tick, 7 ticks a second.
    state.counters["wire_B_per_s_per_player"] = wirePerTick / kPeers * 7 / burst;
    // Each message is counted once sent and once received; beyond its 60 bytes:
    // the layer's own over the loopback hub, the layer's and ENet's over UDP.
    double perMessage = wirePerTick / (2.0 * kPeers * (kPeers - 1) * burst);
    state.counters[internet ? "layer_and_enet_B_per_msg" : "layer_B_per_msg"] = perMessage - 60;
    state.counters["send_to_receive_us"] = s.latencyCount ? s.latencyTotalUs / double(s.latencyCount) : 0;
  }
  platTestEnd();
}

void BM_LoopbackTick(benchmark::State& state) { run(state, false, 0, 1); }
void BM_InternetTick(benchmark::State& state) { run(state, true, 0, 1); }
void BM_LoopbackGuaranteedBurst(benchmark::State& state) { run(state, false, kPlatNetGuaranteed, 20); }
void BM_InternetGuaranteedBurst(benchmark::State& state) { run(state, true, kPlatNetGuaranteed, 20); }

// Two peers over ENet doing nothing for a second: what keeps the link alive.
void BM_InternetIdleLink(benchmark::State& state) {
  platTestBegin({});
  {
    double perSecond = 0;
    for (auto _ : state) {
      PlatNet* a = platNetCreate(kBenchApp);
      PlatNet* b = platNetCreate(kBenchApp);
      platNetConnect(a, PlatNetProvider::Internet, "127.0.0.1");
      PlatSessionDesc d;
      d.flags = kPlatSessionKeepAlive | kPlatSessionMigrateHost;
      d.name = "Idle";
      platNetHost(a, d);
      platNetConnect(b, PlatNetProvider::Internet, platTestNetAddress(a).c_str());
      std::vector<PlatSessionDesc> found;
      uint8_t buf[512];
      auto service = [&] {
        PlatNetId f, t;
        uint32_t size = sizeof buf;
        while (platNetReceive(a, &f, &t, buf, &size) == kPlatNetOk) size = sizeof buf;
        size = sizeof buf;
        while (platNetReceive(b, &f, &t, buf, &size) == kPlatNetOk) size = sizeof buf;
      };
      for (int i = 0; i < 2000 && found.empty(); ++i) {
        platNetEnumSessions(b, false, &found);
        service();
      }
      PlatNetResult r = kPlatNetNoSessions;
      if (!found.empty())
        while ((r = platNetJoin(b, found[0].instance)) == kPlatNetConnecting) service();
      uint64_t start = platTestNetWireBytes(b);
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (std::chrono::steady_clock::now() < until) {
        service();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      perSecond = double(platTestNetWireBytes(b) - start) / 2;
      platNetDestroy(b);
      platNetDestroy(a);
    }
    state.counters["idle_B_per_s"] = perSecond;
  }
  platTestEnd();
}

}  // namespace

BENCHMARK(BM_LoopbackTick);
BENCHMARK(BM_InternetTick);
BENCHMARK(BM_LoopbackGuaranteedBurst);
BENCHMARK(BM_InternetGuaranteedBurst);
BENCHMARK(BM_InternetIdleLink)->Iterations(1)->Unit(benchmark::kMillisecond);
