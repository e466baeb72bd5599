// A small 16-bit target with the span buffer open, and hand-made textures.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pixel_support.h"
#include "qimg.h"
#include "qrndr.h"
#include "qvid.h"

namespace rndrtest {

using trovtest::use555;
using trovtest::use565;

// The renderer opened on a width x height target in the chosen format, with
// the given flags (all bits set unless a test says otherwise).
class Target : public ::testing::Test {
 protected:
  void open(int width, int height, bool is555 = false, int32_t flags = -1) {
    if (is555) use555();
    else use565();
    qRndrInit();
    qRndrBindFlags(nullptr, flags);
    w = width;
    h = height;
    pixels.assign(static_cast<size_t>(w) * h, 0);
    QVidRect rect{0, 0, w, h};
    qRndrSetTarget(pixels.data(), &rect, 16, w * 2);
    qRndrOpen();
    ASSERT_EQ(qRndrHseOpen(h), 0);
  }
  void SetUp() override { open(16, 16); }
  void TearDown() override {
    qRndrHseClose();
    qRndrShutdown();
  }

  uint16_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * w + x]; }
  void clear(uint16_t v = 0) { std::fill(pixels.begin(), pixels.end(), v); }
  // Rows as strings: '.' for `background`, '#' for anything else.
  std::vector<std::string> picture(uint16_t background = 0) {
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
      std::string r;
      for (int x = 0; x < w; ++x) r += at(x, y) == background ? '.' : '#';
      rows.push_back(r);
    }
    return rows;
  }

  int w = 0, h = 0;
  std::vector<uint16_t> pixels;
};

// Plane points of a polygon at one inverse depth everywhere.
inline std::vector<QVec3> flatPlane(float depth) {
  return {{0, 0, depth}, {1, 0, depth}, {0, 1, depth}};
}

// A texture of width x height texels, 16-bit or palettised.
struct TestTexture {
  QImage image{};
  QTextureEntry entry{};
  std::vector<uint16_t> texels;
  std::vector<uint8_t> indices;
  std::vector<uint16_t> palette;
  std::vector<uint8_t> alpha;

  TestTexture(int width, int height, bool palettised = false) {
    image.width = static_cast<int16_t>(width);
    image.height = static_cast<int16_t>(height);
    image.pixelCount = width * height;
    image.pitch = width;
    if (palettised) {
      indices.assign(static_cast<size_t>(width) * height, 0);
      palette.assign(256 * 40, 0);
      image.paletteCount = 256;
      image.pixels = indices.data();
      image.palette = palette.data();
      image.paletteEntries = static_cast<int32_t>(palette.size());
    } else {
      texels.assign(static_cast<size_t>(width) * height, 0);
      image.flags = kQImgFlag16Bit;
      image.pixels = texels.data();
    }
    qRndrSetTextureMetrics(&image);
    entry.image = &image;
  }
  TestTexture(const TestTexture&) = delete;
  TestTexture& operator=(const TestTexture&) = delete;
  void withAlpha(uint8_t value) {
    alpha.assign(static_cast<size_t>(image.width) * image.height, value);
    image.alpha = alpha.data();
    image.flags |= kQImgFlagAlpha;
  }
  uint16_t& texel(int x, int y) { return texels[static_cast<size_t>(y) * image.width + x]; }
  uint8_t& index(int x, int y) { return indices[static_cast<size_t>(y) * image.width + x]; }
  // Texel (x, y) holds a colour that names it.
  void numbered() {
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) texel(x, y) = static_cast<uint16_t>(0x1000 + y * 64 + x);
  }
};

// The spans of one line of the span buffer as (x0, x1) pairs.
inline std::vector<std::pair<int, int>> lineSpans(int line) {
  std::vector<std::pair<int, int>> out;
  for (const QHseSpan* s = qRndrHseLine(line); s; s = s->next) out.emplace_back(s->x0, s->x1);
  return out;
}

}  // namespace rndrtest
