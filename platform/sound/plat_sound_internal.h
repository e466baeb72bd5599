// Shared between the sound files of the platform; nothing outside platform/
// includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace platsound {

// One thing the mixer plays: a sound buffer, or the CD stream.
struct Source {
  const uint8_t* pcm = nullptr;
  uint32_t frames = 0;
  uint16_t channels = 1;
  uint16_t bits = 16;
  uint64_t pos = 0;   // frames, 32 fractional bits
  uint64_t step = 0;  // source frames per output frame, same form
  bool playing = false;
  bool loop = false;
  int32_t gainL = 32768;  // 32768 = unity
  int32_t gainR = 32768;
  // Called under the mixer lock when an unlooped source has played to its end
  // (it is then stopped at position 0); it may start the source again.
  void (*onEnd)(Source* source, void* user) = nullptr;
  void* user = nullptr;
};

// The one lock of the mixer, its sources and the CD state.
std::recursive_mutex& lock();
void addSource(Source* source);
void removeSource(Source* source);
void setRate(Source* source, uint32_t hz);
// Gain for hundredths of a decibel (-10000 and below: silence).
int32_t gainOf(int32_t hundredthsDb);

// The output runs while it has a user (an open sound device or open CD audio).
void addUser();
void removeUser();

// Mixes frames of every playing source into out (interleaved stereo);
// the caller holds the lock.
void mixLocked(int16_t* out, size_t frames);

// Back ends: the SDL audio device (plat_sound_sdl.cpp) and the clocked
// mixer writing nowhere or into a WAVE file (plat_sound_headless.cpp).
bool sdlOpen();  // false when no device opens
void sdlClose();
void headlessStart(bool realTime);  // realTime: a thread mixes on the wall clock
void headlessStop();
void headlessAdvance(uint32_t ms);  // the test clock moved
void headlessReset();

}  // namespace platsound
