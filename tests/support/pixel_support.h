// Pixel formats and 16-bit images for the drawing tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "qimg.h"
#include "qvid.h"

namespace trovtest {

inline void use565() { qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F); }
inline void use555() { qVidSetPixelFormat(5, 5, 5, 0x7C00, 0x03E0, 0x001F); }

// A 16-bit image owning its pixels, filled by fn(x, y).
template <typename Fn>
QImage* image16(int w, int h, Fn fn) {
  QImage* image = qImgNew();
  qImgSetSize(image, w, h);
  auto* px = static_cast<uint16_t*>(std::malloc(static_cast<size_t>(w) * h * 2 + 2));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * w + x] = static_cast<uint16_t>(fn(x, y));
  qImgSetFlags(image, kQImgFlag16Bit | kQImgFlagOwnsPixels);
  qImgSetPixels(image, px, nullptr);
  return image;
}

// An image stream file read back with the engine's reader; null when it
// cannot be opened or read.
inline QImage* readImageStream(const std::filesystem::path& p) {
  FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return nullptr;
  QImage* image = qImgRead(f);
  std::fclose(f);
  return image;
}

}  // namespace trovtest
