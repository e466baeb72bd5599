// Test hooks of the sound mixer. Only tests include this. platTestBegin puts
// every option back to its default; under a test the mixer runs on the
// manual clock (each advance mixes that many frames).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PlatTestSoundOptions {
  bool soundDevice = true;  // false: as a machine without audio (mixing goes on, silently)
};
void platTestSetSoundOptions(const PlatTestSoundOptions& options);
// Mixer output since the last call, 44,100 Hz interleaved stereo; the number
// of frames. At most the last minute is kept.
size_t platTestCapturedSound(std::vector<int16_t>* out);
// Every sound buffer becomes lost, as when another program takes the device.
void platTestLoseSoundBuffers();
// Buffers not yet released.
int platTestSoundBufferCount();

// The mixer without the platform's clock, for benchmarks: mixes frames of
// every playing buffer into out (interleaved stereo).
void platSoundMixForBench(int16_t* out, size_t frames);
