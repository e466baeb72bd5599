// Module state: flags binding, target, perspective settings, texture set-up
// and the routine tables chosen for format and flags.
#include <gtest/gtest.h>

#include <cstring>

#include "qutl_sys.h"
#include "rndr_fixture.h"

using namespace rndrtest;

namespace {

// Tests the renderer's module-wide state directly, with no polygon drawn: a test changes the
// flags, target or pixel format, then reads back the global tables and settings. Each test starts
// in 5-6-5 format after a fresh qRndrInit, with no flags setting registered, so a test that wants
// other flags must bind them itself. The routine tables are filled by qRndrOpen or
// qRndrSelectRoutines, not by the setters, so flags and format have to be in place before either
// runs. Because this state is global, teardown unbinds the flags before the settings are freed,
// and only then shuts the renderer down.
class RenderState : public ::testing::Test {
 protected:
  void SetUp() override {
    use565();
    qRndrInit();
  }
  void TearDown() override {
    qRndrBindFlags(nullptr, -1);  // never leave the flags on a freed setting
    qSysFreeSettings();
    qRndrShutdown();
  }
};

TEST_F(RenderState, WithoutTheSettingTheFlagsAreAllSetAndOpenClearsTheMmxBit) {
  EXPECT_EQ(qRndrGetFlags(), -1);
  uint16_t px[4];
  QVidRect r{0, 0, 2, 2};
  qRndrSetTarget(px, &r, 16, 4);
  qRndrOpen();
  EXPECT_EQ(qRndrGetFlags(), ~kQRndrFlagMmx);
  // Transparency and "Perspective" are on: the tight adaptive bounds.
  EXPECT_EQ(qRndrPerspective.adaptiveMin, 16);
  EXPECT_EQ(qRndrPerspective.adaptiveMax, 64);
  EXPECT_FLOAT_EQ(qRndrPerspective.adaptiveFactor, 0.1f);
  EXPECT_EQ(qRndrTexFillers[kQRndrSlotAlpha16].fn, qRndrSpanAlpha16_565);
}

TEST_F(RenderState, FlagsReadThroughTheBoundSetting) {
  QSetting* s = qSysAddSetting("GfxFlags_SW", kQSettingDword, 4, kQScopeUser);
  ASSERT_NE(s, nullptr);
  s->value.i32 = kQRndrFlagMmx | kQRndrFlagLighting;
  // SetUp already ran qRndrInit while this setting did not exist, so a second init is needed for
  // the lookup by name to find it.
  qRndrInit();
  EXPECT_EQ(qRndrGetFlags(), kQRndrFlagMmx | kQRndrFlagLighting);
  // No new bind follows this write: the flags are read from the setting at each call, not copied
  // when bound.
  s->value.i32 = kQRndrFlagTransparency;
  EXPECT_EQ(qRndrGetFlags(), kQRndrFlagTransparency);
  // Without "Perspective" the adaptive bounds are the loose ones, and the
  // open clears bit 4 in the setting itself.
  s->value.i32 = kQRndrFlagMmx;
  qRndrSelectRoutines();
  EXPECT_EQ(s->value.i32, 0);
  EXPECT_EQ(qRndrPerspective.adaptiveMin, 64);
  EXPECT_EQ(qRndrPerspective.adaptiveMax, 512);
}

TEST_F(RenderState, ANameWithoutASettingOrABlockSettingFallsBackToTheGivenValue) {
  qRndrBindFlags("NoSuchFlags", 0x18);
  EXPECT_EQ(qRndrGetFlags(), 0x18);
  // The name exists this time, but a block setting holds no flag value to read, so the fallback 5
  // is used just as for an unknown name.
  ASSERT_NE(qSysAddSetting("GfxFlags_Block", kQSettingBlockFirst, 16, kQScopeUser), nullptr);
  qRndrBindFlags("GfxFlags_Block", 5);
  EXPECT_EQ(qRndrGetFlags(), 5);
}

TEST_F(RenderState, SubdivisionIsThePowerOfTwoBelowTheRequestAndAtLeastEight) {
  const struct {
    int32_t asked, length, shift;
  } cases[] = {{33, 32, 5}, {7, 8, 3}, {100, 64, 6}, {8, 8, 3}, {0, 8, 3}, {-5, 8, 3}, {1024, 1024, 10}};
  // The length is the largest power of two not above the request, with a floor of 8: 33 gives 32
  // with shift 5, 100 gives 64 with shift 6, while 7, 0 and -5 are all raised to 8 with shift 3.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(qRndrSetSubdivision(c.asked), c.length);
    // The getter returns the request itself, not the rounded length: 33 comes back as 33 although
    // 32 is in use.
    EXPECT_EQ(qRndrGetSubdivision(), c.asked);
    EXPECT_EQ(qRndrPerspective.subdivisionShift, c.shift);
    EXPECT_FLOAT_EQ(qRndrPerspective.subdivisionF, static_cast<float>(c.length));
  }
}

TEST_F(RenderState, SubdivisionBytesFollowTheTargetsPixelSize) {
  qRndrSetSubdivision(16);
  uint16_t px[4];
  // The pixel size is still 1 byte when the subdivision is set, so setting the target has to work
  // the byte count out again: 16 pixels of 2 bytes make 32.
  qRndrSetTarget(px, nullptr, 16, 4);
  EXPECT_EQ(qRndrPerspective.subdivisionBytes, 32);
}

TEST_F(RenderState, DefaultsAfterInit) {
  const QRndrPerspective& p = qRndrPerspective;
  EXPECT_EQ(p.subdivision, 32);
  // The adaptive bounds stay 0 until the routines are selected, which picks the tight or loose
  // pair from the flags.
  EXPECT_EQ(p.adaptiveMin, 0);
  EXPECT_FLOAT_EQ(p.invFarZ, 0.00333f);
  EXPECT_FLOAT_EQ(p.invZTolerance, 0.0001f);
  EXPECT_FLOAT_EQ(p.onePlusTolerance, 1.0001f);
  EXPECT_FLOAT_EQ(p.invOnePlusTolerance, 1.0f / 1.0001f);
  EXPECT_EQ(qRndrTarget.bytesPerPixel, 1);
  EXPECT_EQ(qRndrTarget.lineOffset, 1);
  EXPECT_EQ(qRndrWinding, 1);
  EXPECT_FLOAT_EQ(qRndrDepthScale, 1.0f);
  EXPECT_FLOAT_EQ(qRndrDepthOffset, 0.0f);
}

TEST_F(RenderState, FarDepthAndToleranceSetters) {
  qRndrSetPerspectiveFarZ(100.0f);
  EXPECT_FLOAT_EQ(qRndrPerspective.invFarZ, 0.01f);
  qRndrSetPerspectiveFarZ(0.0f);  // ignored
  EXPECT_FLOAT_EQ(qRndrPerspective.invFarZ, 0.01f);
  // A tolerance of -1 makes the sum 1 + (-1) = 0, which has no reciprocal, so the inverse is
  // stored as 0 instead of being divided out.
  qRndrSetPerspectiveInverseZTolerance(-1.0f);
  EXPECT_FLOAT_EQ(qRndrPerspective.onePlusTolerance, 0.0f);
  EXPECT_FLOAT_EQ(qRndrPerspective.invOnePlusTolerance, 0.0f);
  EXPECT_EQ(qRndrSetAdaptiveCorrection(8, 128, 0.5f), 8);
  EXPECT_EQ(qRndrPerspective.adaptiveMax, 128);
}

TEST_F(RenderState, TextureMetrics) {
  const struct {
    int w, h, log2w, log2h, shift, uMask;
    uint32_t vMask;
  } cases[] = {
      {256, 64, 8, 6, 12, 255, 0x3F00000u},
      {8, 1, 3, 0, 17, 7, 0u},
      {1024, 2048, 10, 11, 10, 1023, 0x7FF00000u},
  };
  // The expected words follow from the logarithms: the shift is 20 - log2Width, the u mask is
  // width - 1 and the v mask is (height - 1) << 20. For 256 x 64 that is 20 - 8 = 12, 255 and 63
  // << 20 = 0x3F00000; a height of 1 leaves a v mask of 0.
  for (const auto& c : cases) {
    QImage im{};
    im.width = static_cast<int16_t>(c.w);
    im.height = static_cast<int16_t>(c.h);
    qRndrSetTextureMetrics(&im);
    EXPECT_EQ(im.log2Width, c.log2w);
    EXPECT_EQ(im.log2Height, c.log2h);
    EXPECT_FLOAT_EQ(im.texScale, 1.0f);
    EXPECT_EQ(im.texWords[kQRndrTexWidthShift], c.shift);
    EXPECT_EQ(im.texWords[kQRndrTexUMask], c.uMask);
    EXPECT_EQ(static_cast<uint32_t>(im.texWords[kQRndrTexVMask]), c.vMask);
  }
}

TEST_F(RenderState, TargetWithoutRectangleOrBitsKeepsClipSizeAndPixelSize) {
  uint16_t a[64], b[64];
  QVidRect r{2, 3, 10, 7};
  EXPECT_EQ(qRndrSetTarget(a, &r, 16, 32), 32);
  // Only the pixels and the pitch are replaced here. The null rectangle keeps the clip of 10 - 2 =
  // 8 by 7 - 3 = 4, and 0 bits keeps the depth of 16.
  EXPECT_EQ(qRndrSetTarget(b, nullptr, 0, 48), 48);
  int32_t width = 0, height = 0, bits = 0, pitch = 0;
  EXPECT_EQ(qRndrGetTarget(&width, &height, &bits, &pitch), b);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(height, 4);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(pitch, 48);
  EXPECT_EQ(qRndrTarget.clipRect[0], 2);
  EXPECT_EQ(qRndrTarget.clipRect[3], 7);
  qRndrSetClipRect(nullptr);
  EXPECT_EQ(qRndrTarget.clipWidth, 8);
  QVidRect r2{0, 0, 5, 6};
  qRndrSetClipRect(&r2);
  EXPECT_EQ(qRndrTarget.clipWidth, 5);
  EXPECT_EQ(qRndrTarget.clipHeight, 6);
}

TEST_F(RenderState, AnEightBitTargetLeavesTheTablesAsTheyWere) {
  QRndrSpanFillers before;
  std::memcpy(&before, &qRndrSpanFillers, sizeof before);
  uint8_t px[16];
  QVidRect r{0, 0, 4, 4};
  qRndrSetTarget(reinterpret_cast<uint16_t*>(px), &r, 8, 4);
  // A 5-5-5 display would change entry 1 and the fog span if the tables were filled.
  use555();
  qRndrOpen();
  EXPECT_EQ(std::memcmp(&before, &qRndrSpanFillers, sizeof before), 0);
}

TEST_F(RenderState, TablesFollowThePixelFormat) {
  uint16_t px[4];
  QVidRect r{0, 0, 2, 2};
  qRndrSetTarget(px, &r, 16, 4);
  for (bool is555 : {false, true}) {
    SCOPED_TRACE(is555);
    if (is555) use555();
    else use565();
    qRndrOpen();
    const QRndrSpanFillers& f = qRndrSpanFillers;
    EXPECT_EQ(f.flatFill, qRndrFillSpan);
    EXPECT_EQ(f.flatBlend, is555 ? qRndrBlendSpan555 : qRndrBlendSpan565);
    EXPECT_EQ(qRndrLineRoutines.fogSpan, is555 ? qRndrSpanFog555 : qRndrSpanFog565);
    // Three runs of eight fillers lie back to back from entry 2: 16-bit at 2 to 9, palettised at
    // 10 to 17 and palettised with fog at 18 to 25. They are the same for both formats.
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(f.textured[2 + i], qRndrSpanTex16[i]);
      EXPECT_EQ(f.textured[10 + i], qRndrSpanTex8[i]);
      EXPECT_EQ(f.textured[18 + i], qRndrSpanTex8Fog[i]);
    }
    EXPECT_EQ(qRndrTexFillers[kQRndrSlotTranslucent8].fn,
              is555 ? qRndrSpanTranslucent8_555 : qRndrSpanTranslucent8_565);
    EXPECT_EQ(qRndrTexFillers[kQRndrSlotKeyedOpacity16].fn,
              is555 ? qRndrSpanKeyedOpacity16_555 : qRndrSpanKeyedOpacity16_565);
    EXPECT_EQ(qRndrTexFillers[kQRndrSlotKeyed8].fn, qRndrSpanKeyed8);
    EXPECT_EQ(qRndrTexFillers[kQRndrSlotKeyed16].backward, 1);
    EXPECT_EQ(qRndrTexFillers[kQRndrSlotAlphaOpacity16].backward, 0);
  }
}

TEST_F(RenderState, WithoutTransparencyEverySeeThroughSlotHoldsTheKeyedFiller) {
  // The flags must be cleared before qRndrOpen, since the slots are filled there and a later
  // change would not reach them.
  qRndrBindFlags(nullptr, 0);
  uint16_t px[4];
  QVidRect r{0, 0, 2, 2};
  qRndrSetTarget(px, &r, 16, 4);
  qRndrOpen();
  for (int slot : {kQRndrSlotAlpha16, kQRndrSlotAlphaOpacity16, kQRndrSlotKeyedOpacity16, kQRndrSlotKeyed16,
                   kQRndrSlotTranslucent16}) {
    EXPECT_EQ(qRndrTexFillers[slot].fn, qRndrSpanKeyed16) << slot;
    EXPECT_EQ(qRndrTexFillers[slot].backward, 1) << slot;
  }
  for (int slot : {kQRndrSlotAlpha8, kQRndrSlotAlphaOpacity8, kQRndrSlotKeyedOpacity8, kQRndrSlotKeyed8,
                   kQRndrSlotTranslucent8})
    EXPECT_EQ(qRndrTexFillers[slot].fn, qRndrSpanKeyed8) << slot;
}

TEST_F(RenderState, SmallState) {
  float scale = 0;
  EXPECT_EQ(qRndrGetColorScale(&scale), &scale);
  EXPECT_FLOAT_EQ(scale, 255.0f);
  EXPECT_EQ(qRndrToggleMipMapping(), 0);
  EXPECT_EQ(qRndrToggleMipMapping(), 1);
  qRndrSetMipMapping(0);
  EXPECT_EQ(qRndrMipMapping, 0);
  qRndrSetTargetOffset(7);
  EXPECT_EQ(qRndrTarget.lineOffset, 7);
}

}  // namespace
