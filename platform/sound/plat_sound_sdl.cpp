// The mixer feeding an SDL audio device: SDL's audio thread asks for frames
// and the mixer fills them under its lock.
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "plat_sound.h"
#include "plat_sound_internal.h"

namespace platsound {
namespace {

SDL_AudioDeviceID gDevice = 0;
std::atomic<bool> gClosing{false};

// The device is closed by a thread that holds the mixer lock, and closing
// waits for a running callback: so the callback never blocks on the lock
// once a close has begun.
void SDLCALL fill(void*, Uint8* stream, int len) {
  std::unique_lock<std::recursive_mutex> guard(lock(), std::defer_lock);
  while (!guard.try_lock()) {
    if (gClosing.load()) {
      std::memset(stream, 0, static_cast<size_t>(len));
      return;
    }
    std::this_thread::yield();
  }
  mixLocked(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / 4);
}

}  // namespace

bool sdlOpen() {
  if (gDevice) return true;
  gClosing = false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "platform: no audio (%s), sound is silent\n", SDL_GetError());
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kPlatSoundMixRate);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = fill;
  SDL_AudioSpec have{};
  gDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts to what the device takes
  if (!gDevice) {
    std::fprintf(stderr, "platform: no audio device (%s), sound is silent\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(gDevice, 0);
  return true;
}

void sdlClose() {
  if (!gDevice) return;
  gClosing = true;
  SDL_AudioDeviceID device = gDevice;
  gDevice = 0;
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace platsound
