// Shade sets: clamping, the 0.01 change threshold, packed forms, selection
// and the shade of one pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rndr_fixture.h"

using namespace rndrtest;

namespace {

class Shades : public ::testing::Test {
 protected:
  // The pixel format must be in place before qRndrInit, because the packed fields are computed
  // from it as the sets are built.
  void SetUp() override {
    use565();
    qRndrInit();
  }
  void TearDown() override { qRndrShutdown(); }
};

// 0.04 * 255 is 10.2, taken as 10. Five-bit red and blue keep 10 >> 3 = 1 and six-bit green keeps
// 10 >> 2 = 2, hence 0x0800, 0x0001 and 0x0040.
TEST_F(Shades, InitSetsTheDarkFogColourIntoFogLightAndCurrent) {
  const QRndrShadeSet& f = qRndrFogSet;
  EXPECT_FLOAT_EQ(f.colour[0], 0.04f);
  EXPECT_EQ(f.red, 0x0800);
  EXPECT_EQ(f.green, 0x0040);
  EXPECT_EQ(f.blue, 0x0001);
  EXPECT_EQ(f.pixel, 0x0841);
  EXPECT_EQ(f.pixelPair, 0x08410841u);
  EXPECT_EQ(qRndrLightSet.pixel, 0x0841);
  EXPECT_EQ(qRndrCurrentShade.pixel, 0x0841);
  EXPECT_EQ(qRndrAmbientSet.pixel, 0);
  EXPECT_EQ(qRndrFogShadeIndex, -1);
  EXPECT_EQ(qRndrLightShadeSet, -1);
}

TEST_F(Shades, BlendTableIsTheColourWeightedByThirtyOneMinusK) {
  // C = ((red | blue) << 11) | (green >> 5) for 0x0800, 0x0040, 0x0001.
  const uint32_t c = (0x0801u << 11) | (0x0040u >> 5);
  for (uint32_t k = 0; k < 32; ++k) EXPECT_EQ(static_cast<uint32_t>(qRndrFogSet.blend[k]), (31 - k) * c) << k;
}

TEST_F(Shades, FogColourIsClampedAndWrittenBack) {
  float c[3] = {1.2f, -0.5f, 0.5f};
  qRndrSetFogColor(c);
  EXPECT_FLOAT_EQ(c[0], 1.0f);
  EXPECT_FLOAT_EQ(c[1], 0.0f);
  EXPECT_FLOAT_EQ(c[2], 0.5f);
  EXPECT_FLOAT_EQ(qRndrFogSet.colour[0], 1.0f);
  // 0.5 * 255 = 127.5 rounds up to 128; truncating to 127 would give blue 15 instead of 16.
  EXPECT_EQ(qRndrFogSet.pixel, 0xF800 | (128 >> 3));
  // Ordered comparisons with NaN are false, so the clamp has to send it to 0 rather than let it
  // through.
  float nan[3] = {std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f};
  qRndrSetFogColor(nan);
  EXPECT_FLOAT_EQ(nan[0], 0.0f);
}

// The threshold applies per component: three changes of 0.009 do not add up to one, while 0.01 in
// green alone is enough to replace the set.
TEST_F(Shades, ChangesBelowOneHundredthAreIgnored) {
  float a[3] = {0.0f, 0.0f, 0.0f};
  qRndrSetFogColor(a);
  float small[3] = {0.009f, 0.009f, 0.009f};
  qRndrSetFogColor(small);
  EXPECT_FLOAT_EQ(qRndrFogSet.colour[0], 0.0f);
  float one[3] = {0.0f, 0.01f, 0.0f};
  qRndrSetFogColor(one);
  EXPECT_FLOAT_EQ(qRndrFogSet.colour[1], 0.01f);
}

TEST_F(Shades, SelectionCopiesASetIntoTheCurrentOne) {
  float red[3] = {1.0f, 0.0f, 0.0f};
  qRndrSetFogColor(red);
  EXPECT_EQ(qRndrCurrentShade.pixel, 0x0841) << "not selected yet";
  qRndrSelectFogShade();
  EXPECT_EQ(qRndrCurrentShade.pixel, 0xF800);
  float green[3] = {0.0f, 1.0f, 0.0f};
  qRndrSetLightShadeColor(green);
  qRndrSelectLightShade();
  EXPECT_EQ(qRndrCurrentShade.pixel, 0x07E0);
  qRndrSelectAmbientShade();
  EXPECT_EQ(qRndrCurrentShade.pixel, 0x0000);
}

TEST_F(Shades, ShadePixelMovesTowardTheCurrentColour) {
  float white[3] = {1.0f, 1.0f, 1.0f};
  qRndrSetFogColor(white);
  qRndrSelectFogShade();
  int32_t p = 0x1234;
  qRndrShadePixel(&p, 0);
  EXPECT_EQ(p & 0xFFFF, 0x1234);
  for (int32_t start : {0x0000, 0x1234, 0xF81F, 0xFFFF}) {
    p = start;
    qRndrShadePixel(&p, 256);
    EXPECT_EQ(p & 0xFFFF, 0xFFFF) << start;
  }
  float black[3] = {0.0f, 0.0f, 0.0f};
  qRndrSetFogColor(black);
  qRndrSelectFogShade();
  p = 0xFFFF;
  qRndrShadePixel(&p, 256);
  EXPECT_EQ(p & 0xFFFF, 0x0000);
  // Half way from white to black: red 31 -> 15.5 truncated toward the
  // colour with the arithmetic shift: 31 - 16 = 15.
  p = 0xFFFF;
  // Green follows the same rule: -63 * 128 >> 8 is -31.5 floored to -32, so 63 becomes 31.
  qRndrShadePixel(&p, 128);
  EXPECT_EQ(p & 0xFFFF, (15 << 11) | (31 << 5) | 15);
}

TEST_F(Shades, SetsBuiltBeforeTheDisplayFormatAreRebuiltAtOpen) {
  // With an all-zero format the packed fields come out 0. qRndrOpen must then rebuild them, and
  // the current set too, without another qRndrInit.
  qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
  qRndrInit();
  EXPECT_EQ(qRndrFogSet.pixel, 0);
  use555();
  uint16_t px[4];
  QVidRect r{0, 0, 2, 2};
  qRndrSetTarget(px, &r, 16, 4);
  qRndrOpen();
  // 10 in each component: 5-5-5 fields 0x0400, 0x0020, 0x0001.
  EXPECT_EQ(qRndrFogSet.pixel, 0x0421);
  EXPECT_EQ(qRndrCurrentShade.pixel, 0x0421);
}

TEST_F(Shades, FogColourIsHandedToTheDirect3DPathInThatMode) {
  // Static storage lets the captureless lambda count calls; the reset below keeps repeated runs in
  // one process independent.
  static int calls = 0;
  calls = 0;
  // The hook table and render mode outlive the test, so both are put back at the end. The checks
  // are EXPECT rather than ASSERT, so a failed one does not skip that.
  const QVidHookTable saved = qVidHookTable;
  qVidHookTable.applyFogColour = [] { ++calls; };
  const int previous = qVidSetRenderMode(1);
  float c[3] = {0.2f, 0.4f, 0.6f};
  qRndrSetFogColor(c);
  EXPECT_EQ(calls, 1);
  EXPECT_FLOAT_EQ(qVidFogColorInForce[1], 0.4f * 255.0f);
  qRndrSetFogColor(c);  // unchanged: nothing sent
  EXPECT_EQ(calls, 1);
  qVidSetRenderMode(previous);
  qVidHookTable = saved;
}

}  // namespace
