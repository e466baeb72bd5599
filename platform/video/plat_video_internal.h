// Shared between the display's own files and the core's picture path; nothing
// outside platform/ includes it.
#pragma once

#include <cstdint>
#include <vector>

#include "plat_video.h"

struct SDL_Window;

namespace platvideo {

// A picture to show: 16-bit pixels in 5-6-5 or 5-5-5.
struct Picture {
  const uint16_t* pixels;
  int width, height, pitch;  // pitch in bytes
  bool format555;
};

// The SDL back end (plat_video_sdl.cpp); only called when not headless.
// Takes the window for a display mode: full-screen desktop, or a window of
// the mode's size with TROV_WINDOWED=1 or when not full screen.
void sdlSetMode(PlatWindow* window, bool fullScreen, int w, int h);
// Uploads the picture to the window's streaming texture and draws it scaled
// to the window, keeping its aspect ratio.
void sdlPresent(SDL_Window* window, const Picture& picture);
// Gives the window back to the desktop and drops its presenter.
void sdlRelease(PlatWindow* window, bool fullScreen);

// The headless back end (plat_video_headless.cpp): keeps the last picture.
void headlessPresent(const Picture& picture);
bool headlessScreen(std::vector<uint16_t>* px, int* w, int* h);
void headlessReset();

// The memory of a surface for the 3D device, which draws into it whether or
// not the engine holds a lock; false for a null surface.
struct SurfaceMemory {
  uint16_t* pixels;
  int width, height, pitch;  // pitch in bytes
  bool format555, lost;
};
bool surfaceMemory(PlatSurface* s, SurfaceMemory* out);

}  // namespace platvideo
