// The headless back end of the display: the screen is a copy of the front
// surface as last shown, for tests to look at.
#include <cstring>
#include <mutex>
#include <vector>

#include "plat_video_internal.h"

namespace {
struct Screen {
  std::mutex mutex;
  std::vector<uint16_t> pixels;
  int w = 0, h = 0;
};
Screen& screen() {
  static Screen* s = new Screen;
  return *s;
}
}  // namespace

void platvideo::headlessPresent(const Picture& picture) {
  Screen& s = screen();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.w = picture.width;
  s.h = picture.height;
  s.pixels.resize(static_cast<size_t>(s.w) * static_cast<size_t>(s.h));
  for (int y = 0; y < s.h; ++y)
    std::memcpy(&s.pixels[static_cast<size_t>(y) * s.w],
                reinterpret_cast<const uint8_t*>(picture.pixels) + static_cast<ptrdiff_t>(y) * picture.pitch,
                static_cast<size_t>(s.w) * 2);
}

bool platvideo::headlessScreen(std::vector<uint16_t>* px, int* w, int* h) {
  Screen& s = screen();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.w <= 0) return false;
  if (px) *px = s.pixels;
  if (w) *w = s.w;
  if (h) *h = s.h;
  return true;
}

void platvideo::headlessReset() {
  Screen& s = screen();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.pixels.clear();
  s.w = s.h = 0;
}
