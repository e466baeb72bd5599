// The mixer's cost for one second of output (44,100 stereo frames) with 32
// voices of 22,050 Hz mono playing at once, each with its own volume and pan,
// a quarter of them 8-bit, a quarter at a shifted frequency. The goal is under
// 10 ms of one core for that second.
#include <benchmark/benchmark.h>

#include <vector>

#include "plat_sound.h"
#include "plat_sound_test.h"
#include "plat_test.h"

namespace {

constexpr int kVoices = 32;
constexpr uint32_t kRate = 22050;

void BM_MixOneSecondOf32Voices(benchmark::State& state) {
  platTestBegin(PlatTestOptions{});
  PlatSoundDevice* device = platSoundOpen();
  uint32_t seed = 12345;
  std::vector<PlatSoundBuffer*> buffers;
  for (int v = 0; v < kVoices; ++v) {
    const uint16_t bits = v % 4 == 3 ? 8 : 16;
    const uint16_t align = bits / 8;
    const PlatWaveFormat f{kPlatWavePcm, 1, kRate, kRate * align, align, bits};
    PlatStatus status;
    PlatSoundBuffer* b = platSoundBufferCreate(device, f, kRate * align,
                                               kPlatSoundCtrlVolume | kPlatSoundCtrlPan | kPlatSoundCtrlFrequency, &status);
    std::vector<uint8_t> data(kRate * align);
    for (uint8_t& x : data) {
      seed = seed * 1103515245u + 12345u;
      x = static_cast<uint8_t>(seed >> 16);
    }
    platSoundBufferWrite(b, 0, data.data(), static_cast<uint32_t>(data.size()));
    platSoundBufferSetVolume(b, -100 * v);
    platSoundBufferSetPan(b, (v % 9 - 4) * 400);
    if (v % 4 == 1) platSoundBufferSetFrequency(b, kRate + 1000u * static_cast<uint32_t>(v));
    platSoundBufferPlay(b, true);
    buffers.push_back(b);
  }
  std::vector<int16_t> out(size_t{kPlatSoundMixRate} * 2);
  for (auto _ : state) {
    platSoundMixForBench(out.data(), kPlatSoundMixRate);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["voices"] = kVoices;
  platSoundClose(device);
  platTestEnd();
}
BENCHMARK(BM_MixOneSecondOf32Voices)->Unit(benchmark::kMillisecond);

}  // namespace
