// Seven other players' Trovs (the generated walker) fed a recorded stream of
// state messages: each message read and applied through the dispatcher as it
// comes (every fourth frame, a seventh of a second at 30 frames a second),
// and every remote Trov eased toward its received position each frame. One
// iteration is one frame of all seven. Goal: under 0.1 ms per frame on one core.
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "MpMessages.h"
#include "MpRemote.h"
#include "MpRemoteTrov.h"
#include "walker_bench.h"

namespace {

constexpr int kRemotes = 7;
constexpr int kRecordedFrames = 120;
constexpr int kFramesPerState = 4;

std::map<DPID, std::vector<uint8_t>>& published() {
  static std::map<DPID, std::vector<uint8_t>> data;
  return data;
}
bool dataOf(DPID player, std::vector<uint8_t>* out) {
  auto it = published().find(player);
  if (it == published().end()) return false;
  *out = it->second;
  return true;
}
const char* nameOf(DPID) { return "Marrow Quist"; }
uint32_t swallow(const void*, uint32_t, uint8_t, DPID) { return 1; }
bool publishData(DPID player, const void* data, uint32_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  published()[player].assign(p, p + size);
  return true;
}

// A message in storage aligned for its header.
struct Recorded {
  alignas(NetMessageHeader) uint8_t bytes[kMpStateMostBytes];
  const NetMessageHeader* header() const { return reinterpret_cast<const NetMessageHeader*>(bytes); }
};

// A walk in a circle: position, velocity and heading change every message;
// every eighth message carries two zone records.
std::vector<Recorded> recordStream(int player) {
  std::vector<Recorded> out;
  const uint8_t zones[8] = {2, 250, 200, 255, 7, 255, 180, 240};
  for (int f = 0; f < kRecordedFrames; f += kFramesPerState) {
    const float a = 0.02f * static_cast<float>(f) + static_cast<float>(player);
    MpStateMessage m;
    m.position[0] = 300.0f + 30.0f * std::cos(a);
    m.position[2] = -300.0f + 30.0f * std::sin(a);
    m.velocity[0] = static_cast<int16_t>(-127.0f * 18.0f * std::sin(a));
    m.velocity[2] = static_cast<int16_t>(127.0f * 18.0f * std::cos(a));
    m.heading = a * 0.5f;
    m.torso[0] = 0.05f;
    m.torso[1] = 0.2f * std::sin(a);
    m.throttle = 80;
    m.turn = 20;
    m.aim[0] = m.position[0];
    m.aim[2] = m.position[2] - 100.0f;
    m.flags = 5u << kMpStateStateShift;
    if ((f / kFramesPerState) % 8 == 0) {
      m.zones = zones;
      m.zoneCount = 2;
    }
    Recorded r;
    if (MpWriteState(m, r.bytes, sizeof r.bytes) > 0) out.push_back(r);
  }
  return out;
}

void BM_SevenRemoteTrovsFedStateMessages(benchmark::State& state) {
  walkerbench::withWalkers(
      state, "mp-remote", [] { return std::make_unique<CQController>(); },
      [&state](walkerbench::Trovs&) {
        const MpPlayerSource source{dataOf, nameOf, publishData};
        MpSetPlayerSource(&source);
        const MpNetHooks hooks{swallow, [] { return DPID(1); }, [] { return DPID(1); }};
        MpSetNetHooks(&hooks);
        CQTrovData* data = CQTrovData::Acquire(walkerbench::kChassis, true);
        const std::vector<uint8_t> record = data ? data->GetConfiguration(0)->BuildNetRecord() : std::vector<uint8_t>{};
        if (data) data->Release();
        std::vector<std::vector<Recorded>> streams;
        for (int i = 0; i < kRemotes; ++i) {
          const DPID player = DPID(100 + i);
          published()[player] = MpWriteConfigData(0, walkerbench::kChassis, record.data(), record.size());
          streams.push_back(recordStream(i));
          MpDispatch(player, streams.back()[0].header());
        }
        if (MpRemoteCount() != kRemotes) {
          state.SkipWithError("the remote Trovs could not be made");
        } else {
          int frame = 0;
          const QVec3 first = MpRemoteAt(0)->shown;
          for (auto _ : state) {
            if (frame % kFramesPerState == 0) {
              const size_t at = static_cast<size_t>(frame / kFramesPerState);
              for (int i = 0; i < kRemotes; ++i) {
                const std::vector<Recorded>& s = streams[static_cast<size_t>(i)];
                MpDispatch(DPID(100 + i), s[at % s.size()].header());
              }
            }
            for (int i = 0; i < kRemotes; ++i) MpRemoteNetworkTick(MpRemoteAt(i), 1.0f / 30.0f);
            ++frame;
          }
          // How far the first one walked: the stream did move it.
          const QVec3 last = MpRemoteAt(0)->shown;
          state.counters["walked"] = std::hypot(last.x - first.x, last.z - first.z);
        }
        MpReleaseReceivedConfigs(nullptr);
        MpSetNetHooks(nullptr);
        MpSetPlayerSource(nullptr);
      });
}
BENCHMARK(BM_SevenRemoteTrovsFedStateMessages)->Unit(benchmark::kMicrosecond);

}  // namespace
