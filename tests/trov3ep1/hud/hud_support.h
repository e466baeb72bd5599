// The HUD on a headless display in software mode: the image library with the
// HUD's pictures, the message library, and the display-mode setting.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../gameq/qTwoD/twod_support.h"
#include "Detail.h"
#include "HudMfd.h"
#include "HudPanels.h"
#include "HudRoot.h"
#include "golden.h"
#include "qloc.h"
#include "qutl_sys.h"

namespace hudtest {

// Provides the fixture that HUD tests draw on, along with a few 16-bit RGB565 colours. SetUp runs
// the base fixture first, then sets the detail mode, loads the message library, writes one image
// archive and clears the back buffer. A test then draws and hands a rectangle of the back buffer
// to the golden comparison, where the tests expect 0. Pictures taken through image() gather in one
// list, which TearDown releases before the base fixture goes down.
constexpr uint16_t kWhite = 0xFFFF, kGrey = 0x8410, kCyan = 0x07FF, kOrange = 0xFC00, kBlue = 0x001F;

class HudTest : public twodtest::TwoDTest {
 protected:
  void SetUp() override {
    TwoDTest::SetUp();
    qSysSetRegistryPath("Halcyra", "Trovlancer 3 EP1", "1.0");
    ASSERT_EQ(DetailInit(nullptr), 1);
    DetailSetVMode(5);
    ASSERT_EQ(qLocLoadLibrary("trov3Msg.dll"), 1);
    std::vector<imgtest::Item> images = {{"hud_light_green", imgtest::solid(6, 6, 0x07E0)},
                 {"hud_light_yellow", imgtest::solid(6, 6, 0xFFE0)},
                 {"hud_light_red", imgtest::solid(6, 6, 0xF800)},
                 {"hud_compass", imgtest::image16(1700, 8, [](int x, int) { return x % 50 == 0 ? kWhite : kGrey; })},
                 {"hud_compass_frame", imgtest::solid(150, 24, kBlue)},
                 {"icon_ally", imgtest::solid(5, 5, 0x001F)},
                 {"icon_enemy", imgtest::solid(5, 5, 0xF800)},
                 {"icon_other", imgtest::solid(5, 5, 0x07E0)},
                 {"nav0", imgtest::solid(7, 3, kCyan)},
                 {"nav1", imgtest::solid(3, 7, kCyan)},
                 {"map_large", imgtest::image16(200, 160, [](int x, int y) {
                    // A checkerboard of 20-pixel squares: at (25, 5) the sum 1 + 0 is odd and
                    // gives 0x2104, at (5, 5) it is 0 and gives 0x4208.
                    return static_cast<uint16_t>(((x / 20 + y / 20) % 2) ? 0x2104 : 0x4208);
                  })},
                 {"map_small", imgtest::solid(100, 80, 0x2104)}};
    // The archive is written once, so a derived fixture's pictures have to join the list before
    // writeImages.
    for (imgtest::Item& i : moreImages()) images.push_back(i);
    writeImages(std::move(images));
    clearBack();
  }
  // Pictures a test group adds to the archive.
  virtual std::vector<imgtest::Item> moreImages() { return {}; }
  void TearDown() override {
    HudFreeDamageImages();
    HudFreeListLooks();
    HudResetRememberedModes();
    for (QImage* im : acquired) qImgRelease(im);
    acquired.clear();
    qLocFreeLibrary();
    TwoDTest::TearDown();
  }
  QImage* image(const char* name) {
    QImage* im = qImgAcquire(name);
    // A null result goes back to the caller but stays out of the list, so TearDown releases only
    // pictures that were acquired.
    if (im) acquired.push_back(im);
    return im;
  }
  // The back buffer's w x h pixels from (left, top).
  std::vector<uint16_t> region(int w, int h, int left = 0, int top = 0) {
    std::vector<uint16_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = back(left + x, top + y);
    return px;
  }
  int golden(const std::string& name, int w, int h) { return goldenAt(name, 0, 0, w, h); }
  int goldenAt(const std::string& name, int left, int top, int w, int h) {
    return trovtest::compareGolden(std::string(TROV_SOURCE_DIR) + "/tests/trov3ep1/hud/golden/" + name + ".trg",
                                   region(w, h, left, top), w, h);
  }
  std::vector<QImage*> acquired;
};

}  // namespace hudtest
