// A small 16-bit drawing target with the software renderer, its span buffer
// and screen effects set up on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "pixel_support.h"
#include "qimg.h"
#include "qrndr.h"
#include "qrndr_2d.h"
#include "qvid.h"

namespace drawtest {

constexpr uint16_t kBack = 0x4208;

class DrawTest : public ::testing::Test {
 protected:
  // Rows carry 3 pixels of padding, so that code assuming pitch == width shows.
  void SetUp() override { start(6, 16, 12); }
  void start(int greenBits, int w, int h) {
    if (greenBits == 6)
      qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    else
      qVidSetPixelFormat(5, 5, 5, 0x7C00, 0x03E0, 0x001F);
    qVidRenderMode = 0;
    width = w;
    height = h;
    pitch = w + 3;
    pixels.assign(static_cast<size_t>(pitch) * h, kBack);
    qRndrInit();
    QVidRect clip{0, 0, w, h};
    qRndrSetTarget(pixels.data(), &clip, 16, pitch * 2);
    qRndrOpen();
    qRndrSetEffectTarget(pixels.data(), w, h, pitch * 2);
    qRndrHseOpen(h);
    qRndrHseReset();
    qRndrResetDrawLists();
    qRndrSeedRand(1);
  }
  void TearDown() override {
    qRndrHseClose();
    qRndrShutdown();
    qRndrSetTarget(nullptr, nullptr, 0, 0);
  }
  uint16_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * pitch + x]; }
  void fill(uint16_t c) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) at(x, y) = c;
  }
  // Pixels that differ from the background, as (x, y) pairs in row order.
  std::vector<std::pair<int, int>> drawn() {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (at(x, y) != kBack) out.emplace_back(x, y);
    return out;
  }
  // The padding past each row stays untouched.
  bool paddingClean() {
    for (int y = 0; y < height; ++y)
      for (int x = width; x < pitch; ++x)
        if (at(x, y) != kBack) return false;
    return true;
  }
  int width = 0, height = 0, pitch = 0;
  std::vector<uint16_t> pixels;
};

using trovtest::image16;

}  // namespace drawtest
