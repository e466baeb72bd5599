// Damage decals: where the hole lands, how its mask blends the underskin
// into the skin in both pixel formats, and what is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gmod.h"
#include "pixel_support.h"
#include "qimg.h"
#include "qvid.h"

namespace {

using trovtest::use555;
using trovtest::use565;

// A direct-colour 16-bit image of one colour, with room around its pixels
// that no stamp may touch.
struct Image16 {
  // The guards are 64 pixels of 0xDEAD before and after the image, so they show a stray write that
  // lands up to 64 pixels off either end.
  static constexpr size_t kGuard = 64;
  QImage image{};
  std::vector<uint16_t> store;
  Image16(int w, int h, uint16_t colour) {
    image.width = static_cast<int16_t>(w);
    image.height = static_cast<int16_t>(h);
    image.pixelCount = w * h;
    image.pitch = w;
    image.flags = kQImgFlag16Bit;
    // The whole store gets the guard value first and the colour is then laid over the middle, so
    // the order of these two calls matters. image.pixels points into store, which must not be
    // resized afterwards.
    store.assign(kGuard + static_cast<size_t>(w * h) + kGuard, 0xDEAD);
    std::fill_n(store.begin() + kGuard, w * h, colour);
    image.pixels = store.data() + kGuard;
  }
  // A copy would own a new store while its image.pixels still pointed into the old one, so copying
  // is ruled out.
  Image16(const Image16&) = delete;
  Image16& operator=(const Image16&) = delete;
  // Reads go through store rather than image.pixels, and nothing checks the range: x equal to the
  // width reads the first pixel of the next row.
  uint16_t at(int x, int y) const { return store[kGuard + static_cast<size_t>(y * image.width + x)]; }
  // One index walks both guards, the front one forwards and the back one from the end of store
  // backwards.
  bool guardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (store[i] != 0xDEAD || store[store.size() - 1 - i] != 0xDEAD) return false;
    }
    return true;
  }
};

// A hole of w x h mask bytes, all of one value.
struct Hole {
  QImage image{};
  std::vector<uint8_t> mask;
  // Only the alpha pointer is set, as the hole is a mask without colours of its own. It points
  // into this object's vector, so a Hole has to outlive every call that uses its image.
  Hole(int w, int h, uint8_t value) {
    image.width = static_cast<int16_t>(w);
    image.height = static_cast<int16_t>(h);
    image.pixelCount = w * h;
    mask.assign(static_cast<size_t>(w * h), value);
    image.alpha = mask.data();
  }
};

// Pixel format and stamp coordinates are global state that outlives a test. The fixture starts
// each test in 565 and puts both back afterwards, which matters because the blending test ends in
// 555.
class Decals : public ::testing::Test {
 protected:
  void SetUp() override { use565(); }
  void TearDown() override {
    use565();
    gModSetStampCoords(0, 0);
  }

  // The skin as a texture entry.
  QTextureEntry entryOf(Image16& skin) {
    // The entry keeps a pointer to the skin's image, not a copy, so the skin must live as long as
    // the entry is used.
    QTextureEntry e{};
    e.image = &skin.image;
    std::strcpy(e.name, "hull");
    return e;
  }
};

TEST_F(Decals, TheHoleIsHeldOnTheTexture) {
  // A hit at u = 1.0 on a 256-wide skin centres an 8-wide hole at column
  // 252: columns 248 to 255.
  Image16 skin(256, 16, 0x0000), under(256, 16, 0xFFFF);
  Hole hole(8, 8, 255);
  QTextureEntry e = entryOf(skin);
  gModSetStampCoords(1.0f, 0.5f);
  // Only the low byte of the result is compared here.
  EXPECT_EQ(gModApplyCookie(&e, &under.image, &hole.image, nullptr) & 0xFF, 1);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 256; ++x) {
      // Down the skin, v = 0.5 gives row 8 of 16, and half the hole's height above that is row 4,
      // so rows 4 to 11 are covered. ASSERT stops at the first wrong pixel instead of reporting up
      // to 4096 of them.
      const bool inHole = x >= 248 && y >= 4 && y < 12;
      ASSERT_EQ(skin.at(x, y), inHole ? 0xFFFF : 0x0000) << x << "," << y;
    }
  EXPECT_TRUE(skin.guardsIntact());
}

TEST_F(Decals, MaskValuesBlendByFormat) {
  struct Case {
    const char* name;
    bool is555;
    uint16_t skin, under;
    uint8_t mask;
    uint16_t expected;
  };
  // Mask values near either end copy or leave the pixel whole; those between move each channel by
  // its difference times mask / 256, rounded down. In 555 green has five bits like the others, so
  // a mask of 16 gives 31 x 16 / 256 = 1 in all three channels, and 128 gives 15.
  const Case cases[] = {
      {"565 copies from 252", false, 0x0000, 0xFFFF, 252, 0xFFFF},
      {"565 leaves up to 3", false, 0x0000, 0xFFFF, 3, 0x0000},
      // 31 x 16 / 256 = 1, 63 x 16 / 256 = 3.
      {"565 a sixteenth", false, 0x0000, 0xFFFF, 16, 1 << 11 | 3 << 5 | 1},
      {"565 half way up", false, 0x0000, 0xFFFF, 128, 15 << 11 | 31 << 5 | 15},
      // Down: 31 + floor(-15.5) = 15, 63 + floor(-31.5) = 31.
      {"565 half way down", false, 0xFFFF, 0x0000, 128, 15 << 11 | 31 << 5 | 15},
      {"555 copies from 252", true, 0x0000, 0x7FFF, 252, 0x7FFF},
      {"555 leaves up to 7", true, 0x0000, 0x7FFF, 7, 0x0000},
      {"555 a sixteenth", true, 0x0000, 0x7FFF, 16, 1 << 10 | 1 << 5 | 1},
      {"555 half way", true, 0x0000, 0x7FFF, 128, 15 << 10 | 15 << 5 | 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The format must be chosen before the stamp, because it decides how the same 16 bits split
    // into channels.
    if (c.is555) use555();
    else use565();
    Image16 skin(4, 4, c.skin), under(4, 4, c.under);
    Hole hole(2, 2, c.mask);
    QTextureEntry e = entryOf(skin);
    // 0.5 x 4 less half of the 2-wide hole gives 1, so the hole covers columns and rows 1 and 2.
    // The checks read its two opposite corners and one pixel outside it.
    gModSetStampCoords(0.5f, 0.5f);
    EXPECT_EQ(gModApplyCookie(&e, &under.image, &hole.image, nullptr), 1);
    EXPECT_EQ(skin.at(1, 1), c.expected);
    EXPECT_EQ(skin.at(2, 2), c.expected);
    EXPECT_EQ(skin.at(0, 0), c.skin) << "outside the hole";
  }
}

TEST_F(Decals, RefusedInputsLeaveTheSkinAlone) {
  // The skin's 0x1111 differs from every underskin colour used here, so a pixel blended by mistake
  // would show.
  Image16 skin(8, 8, 0x1111), under(8, 8, 0xFFFF), narrow(4, 8, 0xFFFF), noPixels(8, 8, 0);
  noPixels.image.pixels = nullptr;
  Image16 eightBit(8, 8, 0xFFFF);
  eightBit.image.flags = 0;
  // This image keeps its 16-bit flag, so the palette alone has to get it refused.
  Image16 palettised(8, 8, 0xFFFF);
  std::vector<uint16_t> palette(256, 0);
  palettised.image.paletteCount = 256;
  palettised.image.palette = palette.data();
  Hole hole(2, 2, 255), noMask(2, 2, 255);
  noMask.image.alpha = nullptr;
  QTextureEntry e = entryOf(skin), empty{};
  struct Case {
    const char* name;
    QTextureEntry* entry;
    QImage* under;
    QImage* hole;
  };
  const Case cases[] = {
      {"no texture", nullptr, &under.image, &hole.image},
      {"texture without an image", &empty, &under.image, &hole.image},
      {"no underskin", &e, nullptr, &hole.image},
      {"underskin without pixels", &e, &noPixels.image, &hole.image},
      {"no hole", &e, &under.image, nullptr},
      {"hole without a mask", &e, &under.image, &noMask.image},
      {"sizes differ", &e, &narrow.image, &hole.image},
      {"palette underskin", &e, &palettised.image, &hole.image},
      {"8-bit underskin", &e, &eightBit.image, &hole.image},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one skin, and every pixel is compared after each call, so the trace names
    // the case that first changed it.
    EXPECT_EQ(gModApplyCookie(c.entry, c.under, c.hole, nullptr), 0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(skin.at(x, y), 0x1111);
  }
  // A palette skin is refused as well.
  QTextureEntry p = entryOf(palettised);
  // The underskin and the hole are both usable here, which leaves the skin's palette as the only
  // ground for refusal.
  EXPECT_EQ(gModApplyCookie(&p, &under.image, &hole.image, nullptr), 0);
  EXPECT_EQ(palettised.at(4, 4), 0xFFFF);
}

TEST_F(Decals, HolesLargerThanTheSkinStayOnIt) {
  struct Case {
    const char* name;
    int skinW, skinH, holeW, holeH;
    float u, v;
  };
  const Case cases[] = {
      {"wider and taller than the skin", 4, 4, 8, 8, 0.9f, 0.1f},
      {"odd width at the right edge", 16, 16, 5, 5, 1.0f, 1.0f},
      {"taller only", 16, 2, 2, 6, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image16 skin(c.skinW, c.skinH, 0x0000), under(c.skinW, c.skinH, 0xFFFF);
    Hole hole(c.holeW, c.holeH, 255);
    QTextureEntry e = entryOf(skin);
    gModSetStampCoords(c.u, c.v);
    // An oversized hole is still stamped and reported as 1; it is clipped, not refused.
    EXPECT_EQ(gModApplyCookie(&e, &under.image, &hole.image, nullptr), 1);
    EXPECT_TRUE(skin.guardsIntact()) << "a write left the image";
  }
  // The whole of a small skin under a big hole shows the underskin.
  Image16 skin(4, 4, 0x0000), under(4, 4, 0xFFFF);
  Hole hole(8, 8, 255);
  QTextureEntry e = entryOf(skin);
  // The stamp coordinates are still 0.5, 0.5 from the last case. The hole is twice the skin's size
  // each way, so it covers all 16 pixels.
  gModApplyCookie(&e, &under.image, &hole.image, nullptr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(skin.at(x, y), 0xFFFF) << x << "," << y;
}

TEST_F(Decals, StampCoordinatesWrapIntoTheTexture) {
  Image16 skin(16, 16, 0x0000), under(16, 16, 0xFFFF);
  Hole hole(2, 2, 255);
  QTextureEntry e = entryOf(skin);
  // Both values wrap to 0.5: 1.5 loses a whole turn and -0.5 gains one. On 16 pixels that is 8,
  // less half the hole, so columns and rows 7 and 8 are stamped.
  gModSetStampCoords(1.5f, -0.5f);
  EXPECT_EQ(gModApplyCookie(&e, &under.image, &hole.image, nullptr), 1);
  float u = 0, v = 0;
  gModGetStampCoords(&u, &v);
  // The coordinates read back after the stamp are the wrapped ones. Exact comparison works because
  // 1.5, -0.5 and 0.5 have exact binary forms.
  EXPECT_EQ(u, 0.5f);
  EXPECT_EQ(v, 0.5f);
  EXPECT_EQ(skin.at(7, 7), 0xFFFF);
  EXPECT_EQ(skin.at(8, 8), 0xFFFF);
  EXPECT_EQ(skin.at(6, 6), 0x0000);
}

}  // namespace
