// The mixer without an audio device: under a test it runs on the manual
// clock, each advance mixing that many frames into the test's capture;
// otherwise a thread mixes on the wall clock. Either way the output may go
// into the WAVE file named by TROV_SOUND_CAPTURE.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "plat_sound.h"
#include "plat_sound_internal.h"
#include "plat_sound_test.h"

namespace platsound {
namespace {

constexpr size_t kChunkFrames = 4096;
constexpr size_t kCaptureKeepSamples = size_t{kPlatSoundMixRate} * 2 * 60;  // one minute of stereo

struct HeadlessState {
  bool running = false;
  bool clocked = false;  // mixes on the test clock
  uint64_t clockMs = 0;  // the test clock's advances since start
  std::vector<int16_t> capture;
  std::vector<int16_t> chunk;
  FILE* file = nullptr;
  uint32_t fileBytes = 0;
  std::thread thread;
  std::atomic<bool> quit{false};
};

HeadlessState& state() {
  static HeadlessState* s = new HeadlessState;
  return *s;
}

void putLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void writeHeader(FILE* f, uint32_t dataBytes) {
  uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0};
  putLE32(h + 4, 36 + dataBytes);
  putLE32(h + 24, kPlatSoundMixRate);
  putLE32(h + 28, kPlatSoundMixRate * 4);
  h[32] = 4;
  h[34] = 16;
  h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
  putLE32(h + 40, dataBytes);
  std::fseek(f, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, f);
  std::fseek(f, 0, SEEK_END);
}

void openCaptureFile() {
  HeadlessState& s = state();
  const char* name = std::getenv("TROV_SOUND_CAPTURE");
  if (!name || !*name) return;
  s.file = std::fopen(name, "wb");
  if (!s.file) {
    std::fprintf(stderr, "platform: cannot write the sound capture %s\n", name);
    return;
  }
  s.fileBytes = 0;
  writeHeader(s.file, 0);
}

void closeCaptureFile() {
  HeadlessState& s = state();
  if (!s.file) return;
  writeHeader(s.file, s.fileBytes);
  std::fclose(s.file);
  s.file = nullptr;
}

// Caller holds the mixer lock.
void mixFrames(size_t frames, bool keep) {
  HeadlessState& s = state();
  while (frames > 0) {
    const size_t n = std::min(frames, kChunkFrames);
    s.chunk.resize(n * 2);
    mixLocked(s.chunk.data(), n);
    if (keep) {
      s.capture.insert(s.capture.end(), s.chunk.begin(), s.chunk.end());
      if (s.capture.size() > 2 * kCaptureKeepSamples)
        s.capture.erase(s.capture.begin(), s.capture.end() - static_cast<std::ptrdiff_t>(kCaptureKeepSamples));
    }
    if (s.file && s.fileBytes < 0x7FFF0000u) {
      std::fwrite(s.chunk.data(), sizeof(int16_t), n * 2, s.file);
      s.fileBytes += static_cast<uint32_t>(n * 4);
    }
    frames -= n;
  }
}

void wallClockLoop() {
  HeadlessState& s = state();
  using clock = std::chrono::steady_clock;
  const clock::time_point start = clock::now();
  uint64_t mixed = 0;
  while (!s.quit.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - start).count();
    const uint64_t due = static_cast<uint64_t>(us) * kPlatSoundMixRate / 1000000u;
    // Never waits for the lock, so a stop may join this thread while holding
    // it; a missed round is caught up on the next.
    std::unique_lock<std::recursive_mutex> guard(lock(), std::try_to_lock);
    if (!guard.owns_lock()) continue;
    if (due > mixed) mixFrames(static_cast<size_t>(due - mixed), false);
    mixed = due;
  }
}

}  // namespace

void headlessStart(bool realTime) {
  HeadlessState& s = state();
  if (s.running) return;
  s.running = true;
  s.clocked = !realTime;
  s.clockMs = 0;
  openCaptureFile();
  if (realTime) {
    s.quit = false;
    s.thread = std::thread(wallClockLoop);
  }
}

void headlessStop() {
  HeadlessState& s = state();
  if (!s.running) return;
  if (s.thread.joinable()) {
    s.quit = true;
    s.thread.join();
  }
  closeCaptureFile();
  s.running = false;
  s.clocked = false;
}

void headlessAdvance(uint32_t ms) {
  std::lock_guard<std::recursive_mutex> guard(lock());
  HeadlessState& s = state();
  if (!s.running || !s.clocked) return;
  const uint64_t before = s.clockMs * kPlatSoundMixRate / 1000u;
  s.clockMs += ms;
  const uint64_t after = s.clockMs * kPlatSoundMixRate / 1000u;
  mixFrames(static_cast<size_t>(after - before), true);
}

void headlessReset() {
  HeadlessState& s = state();
  s.capture.clear();
  s.clockMs = 0;
}

}  // namespace platsound

size_t platTestCapturedSound(std::vector<int16_t>* out) {
  std::lock_guard<std::recursive_mutex> guard(platsound::lock());
  auto& capture = platsound::state().capture;
  const size_t frames = capture.size() / 2;
  if (out) out->swap(capture);
  capture.clear();
  return frames;
}
