// Span fillers: texel order and wrapping, keys, the single-pixel and pair
// blends in both formats, opacity thresholds and the fog span.
#include <gtest/gtest.h>

#include <vector>

#include "rndr_fixture.h"

using namespace rndrtest;

namespace {

constexpr int32_t kOne = 1 << 20;  // one texel in 12.20

// The arguments are field values, not 8-bit components: red and blue 0 to 31, green 0 to 63 here
// and 0 to 31 in rgb555. Nothing is masked, so a larger value would spill into the next field.
uint16_t rgb565(int r, int g, int b) { return static_cast<uint16_t>(r << 11 | g << 5 | b); }
uint16_t rgb555(int r, int g, int b) { return static_cast<uint16_t>(r << 10 | g << 5 | b); }

class Fillers : public ::testing::Test {
 protected:
  void SetUp() override {
    use565();
    qRndrInit();
    dest.assign(16, 0);
    tex.assign(64 * 64, 0);
    // Every texel gets its own value, 0x1000 to 0x1FFF, so a wrong column or row shows up in the
    // result. None is 0, so the key matches only where a test writes a 0 itself.
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) tex[y * 64 + x] = static_cast<uint16_t>(0x1000 + y * 64 + x);
    qRndrSpan = QRndrSpanState{};
    qRndrSpan.texels = tex.data();
    qRndrSpan.dest = dest.data();
    // 14 is 20 fraction bits less 6 for a width of 64: shifting the masked v right by 14 gives row
    // * 64 directly. Row 2 is 2 << 20, which becomes 128.
    qRndrSpan.widthShift = 14;
    qRndrSpan.uMask = 63;
    qRndrSpan.vMask = 63 << 20;
  }
  void TearDown() override { qRndrShutdown(); }

  uint16_t texel(int x, int y) const { return tex[y * 64 + x]; }

  std::vector<uint16_t> dest;
  std::vector<uint16_t> tex;
};

// The filler runs from pixel count - 1 down to 0 while u moves forward, so the texels land in
// reverse order. Callers have to pass the coordinates of the span's right end.
TEST_F(Fillers, BackwardFillerWritesTheStartTexelIntoTheLastPixel) {
  qRndrSpan.du = kOne;
  qRndrSpanTex16[4](0, 0, 4);  // width 64
  EXPECT_EQ(dest[3], texel(0, 0));
  EXPECT_EQ(dest[2], texel(1, 0));
  EXPECT_EQ(dest[1], texel(2, 0));
  EXPECT_EQ(dest[0], texel(3, 0));
  EXPECT_EQ(dest[4], 0);
}

// The whole part is masked with 63, which also wraps negatives: 65 gives 1, -1 gives 63 and 66
// gives 2. 0x80000000 is texel -2048, a multiple of 64, so adding 5 gives column 5. The fraction
// is dropped, so half a texel stays in column 0.
TEST_F(Fillers, CoordinatesWrapWithTheTexture) {
  const struct {
    int32_t u, v;
    int col, row;
  } cases[] = {
      {65 * kOne, 0, 1, 0},
      {-kOne, 0, 63, 0},
      {3 * kOne, 66 * kOne, 3, 2},
      {kOne / 2, -kOne, 0, 63},
      {static_cast<int32_t>(0x80000000u) + 5 * kOne, 0, 5, 0},
  };
  for (const auto& c : cases) {
    qRndrSpanTex16[4](c.u, c.v, 1);
    EXPECT_EQ(dest[0], texel(c.col, c.row)) << c.u << " " << c.v;
  }
}

TEST_F(Fillers, PaletteAndFogLevelFillers) {
  // Every texel is index 7 and only entry 7 of each 256-entry level is filled, so the colour read
  // back names the level that was used.
  std::vector<uint8_t> idx(64 * 64, 7);
  std::vector<uint16_t> pal(256 * 32);
  for (int level = 0; level < 32; ++level) pal[level * 256 + 7] = static_cast<uint16_t>(0x100 + level);
  qRndrSpan.texels = idx.data();
  qRndrSpan.palette = pal.data();
  qRndrSpanTex8[4](0, 0, 2);
  EXPECT_EQ(dest[0], 0x100);
  // 8 fog units per level: 16.0 is level 2, and each pixel adds a level.
  qRndrSpan.fogAcc = 16 << 16;
  qRndrSpan.fogStep = 8 << 16;
  // Fog is 16.16 and is read before it is stepped: 16, 24 and 32 select levels 2, 3 and 4. The
  // step after the last pixel leaves 40.
  qRndrSpanTex8Fog[4](0, 0, 3);
  EXPECT_EQ(dest[2], 0x102) << "first computed pixel is the last one";
  EXPECT_EQ(dest[1], 0x103);
  EXPECT_EQ(dest[0], 0x104);
  EXPECT_EQ(qRndrSpan.fogAcc, 40 << 16) << "left advanced";
}

TEST_F(Fillers, KeyedFillersSkipZeroAndUnknownWidths) {
  tex[1] = 0;
  dest.assign(16, 0xAAAA);
  qRndrSpan.du = kOne;
  qRndrSpanKeyed16(0, 0, 3, 14);
  EXPECT_EQ(dest[2], texel(0, 0));
  EXPECT_EQ(dest[1], 0xAAAA);
  EXPECT_EQ(dest[0], texel(2, 0));
  dest.assign(16, 0xAAAA);
  // By the same 20 - shift rule these would be widths 4 and 2048. Neither is supported, and such a
  // call must return without touching the destination.
  qRndrSpanKeyed16(0, 0, 3, 18);
  qRndrSpanKeyed16(0, 0, 3, 9);
  EXPECT_EQ(dest[0], 0xAAAA);
  EXPECT_EQ(dest[2], 0xAAAA);

  std::vector<uint8_t> idx = {0, 5, 0, 5, 0, 5, 0, 5};
  std::vector<uint16_t> pal(256, 0);
  pal[5] = 0x1234;
  qRndrSpan.texels = idx.data();
  qRndrSpan.palette = pal.data();
  // The texture is a single row of 8 indices, so v is masked to row 0 to keep reads inside it.
  qRndrSpan.vMask = 0;
  dest.assign(16, 0xAAAA);
  qRndrSpanKeyed8(0, 0, 4, 17);  // width 8
  EXPECT_EQ(dest[3], 0xAAAA);
  EXPECT_EQ(dest[2], 0x1234);
  EXPECT_EQ(dest[1], 0xAAAA);
  EXPECT_EQ(dest[0], 0x1234);
}

TEST_F(Fillers, AlphaFillerSharesOneTexelPerAlignedPair) {
  std::vector<uint8_t> alpha(64 * 64, 255);
  qRndrSpan.alpha = alpha.data();
  qRndrSpan.du = kOne;
  // Unlike the backward fillers, this one writes from the first pixel on. Two pixels sharing an
  // aligned 32-bit word are written together from the first one's texel, so texels 1 and 3 are
  // never shown.
  qRndrSpanAlpha16_565(0, 0, 4, 14);
  EXPECT_EQ(dest[0], texel(0, 0));
  EXPECT_EQ(dest[1], texel(0, 0));
  EXPECT_EQ(dest[2], texel(2, 0));
  EXPECT_EQ(dest[3], texel(2, 0));
  EXPECT_EQ(qRndrSpan.du, 2 * kOne) << "the doubled step stays";

  // From an odd pixel: one alone, then pairs, then the last alone.
  dest.assign(16, 0);
  // The previous call left du doubled, so it must be set again before every call to an alpha
  // filler.
  qRndrSpan.du = kOne;
  qRndrSpan.dest = dest.data() + 1;
  qRndrSpanAlpha16_565(0, 0, 4, 14);
  EXPECT_EQ(dest[1], texel(0, 0));
  EXPECT_EQ(dest[2], texel(1, 0));
  EXPECT_EQ(dest[3], texel(1, 0));
  EXPECT_EQ(dest[4], texel(3, 0));
}

struct BlendCase {
  bool is555;
  int32_t alpha;
  uint16_t expected;  // white over black, every pixel
};

// Alpha 7 must draw nothing, though 63 * 7 / 256 would give green 1. Alpha 248 must give the full
// texel, though a weight of 31/32 would turn 31 into 30. At 64, a quarter of 31 and 63 is 7 and 15
// by either path.
TEST_F(Fillers, AlphaBlendOfWhiteOverBlackBothFormats) {
  const BlendCase cases[] = {
      {false, 128, rgb565(15, 31, 15)},  // single: floor of half; pair: 5-bit weight 16
      {false, 7, 0},
      {false, 248, 0xFFFF},
      {false, 64, rgb565(7, 15, 7)},
      {true, 128, rgb555(15, 15, 15)},
      {true, 248, 0x7FFF},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.is555 << " alpha " << c.alpha);
    std::fill(tex.begin(), tex.end(), c.is555 ? 0x7FFF : 0xFFFF);
    std::vector<uint8_t> alpha(64 * 64, static_cast<uint8_t>(c.alpha));
    qRndrSpan.alpha = alpha.data();
    // Five pixels from an even start are two pairs and a single; from an odd start, a single and
    // two pairs. Both paths therefore have to give the same colour for these alphas.
    for (int start : {0, 1}) {  // aligned, and from an odd pixel
      dest.assign(16, 0);
      qRndrSpan.dest = dest.data() + start;
      qRndrSpan.du = kOne;
      (c.is555 ? qRndrSpanAlpha16_555 : qRndrSpanAlpha16_565)(0, 0, 5, 14);
      for (int i = 0; i < 5; ++i) EXPECT_EQ(dest[start + i], c.expected) << "pixel " << i;
    }
  }
}

TEST_F(Fillers, PairBlendUsesFiveBitWeights) {
  // Alpha 100: single 100/256 of the way, pair 12/32 of the way; white over black.
  std::fill(tex.begin(), tex.end(), 0xFFFF);
  std::vector<uint8_t> alpha(64 * 64, 100);
  qRndrSpan.alpha = alpha.data();
  qRndrSpanAlpha16_565(0, 0, 3, 14);
  // 100 >> 3 = 12, so the pair gets 11, 23, 11. The lone third pixel uses all eight bits and gets
  // 12, 24, 12.
  EXPECT_EQ(dest[0], rgb565(31 * 12 / 32, 63 * 12 / 32, 31 * 12 / 32));
  EXPECT_EQ(dest[1], dest[0]);
  EXPECT_EQ(dest[2], rgb565(31 * 100 / 256, 63 * 100 / 256, 31 * 100 / 256));
}

TEST_F(Fillers, TranslucentAndAlphaOpacityCoverage) {
  std::fill(tex.begin(), tex.end(), 0xFFFF);
  // The translucent filler takes its opacity as an integer out of 256, the alpha-and-opacity
  // filler below as a float factor, so each call needs its own member set.
  qRndrSpan.opacity.i = 128;
  qRndrSpanTranslucent16_565(0, 0, 3, 14);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dest[i], rgb565(15, 31, 15)) << i;
  // Alpha plane 255 times opacity 0.5 rounds to 128.
  dest.assign(16, 0);
  std::vector<uint8_t> alpha(64 * 64, 255);
  qRndrSpan.alpha = alpha.data();
  // The rounding matters: 127 would give a pair weight of 127 >> 3 = 15 and red 14 instead of 15.
  qRndrSpan.opacity.f = 0.5f;
  qRndrSpanAlphaOpacity16_565(0, 0, 3, 14);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dest[i], rgb565(15, 31, 15)) << i;
}

TEST_F(Fillers, KeyedOpacityThresholdsAndTheGreenStep) {
  std::fill(tex.begin(), tex.end(), 0xFFFF);
  tex[1] = 0;
  // Set once for all the calls below: this filler must leave du alone, unlike the alpha fillers,
  // or pixel 1 would no longer meet the key at texel 1.
  qRndrSpan.du = kOne;
  const struct {
    int32_t opacity;
    // Green moves in steps of two here: half of 63 comes out as 30, not 31, and in 5-5-5 half of
    // 31 comes out as 14, not 15. Opacity 252 already gives the full texel.
    uint16_t expected;
  } cases[] = {{3, 0}, {4, rgb565(0, 0, 0)}, {252, 0xFFFF}, {128, rgb565(15, 30, 15)}};
  for (const auto& c : cases) {
    dest.assign(16, 0);
    qRndrSpan.opacity.i = c.opacity;
    qRndrSpanKeyedOpacity16_565(0, 0, 3, 14);
    EXPECT_EQ(dest[0], c.expected) << c.opacity;
    EXPECT_EQ(dest[1], 0) << "key";
    EXPECT_EQ(dest[2], c.expected) << c.opacity;
  }
  dest.assign(16, 0);
  qRndrSpan.opacity.i = 128;
  qRndrSpanKeyedOpacity16_555(0, 0, 1, 14);
  EXPECT_EQ(dest[0], rgb555(15, 14, 15)) << "the same green step in 5-5-5";
}

// The pixel weight is k = (256 - fog) >> 3 and the colour weight 31 - k, both out of 32. They add
// up to 31/32, so even fog 255 falls short of the colour, and only 256 writes it exactly. Below 8
// the pixel is left alone.
TEST_F(Fillers, FogSpanWeightsAndPairs) {
  float white[3] = {1, 1, 1};
  qRndrSetFogColor(white);
  qRndrSelectFogShade();
  const struct {
    int32_t fog;
    uint16_t expected;  // over black
  } cases[] = {
      {0, 0},
      {7 << 16, 0},
      {256 << 16, 0xFFFF},
      {128 << 16, rgb565(31 * 15 / 32, 63 * 15 / 32, 31 * 15 / 32)},  // k = 16
      {255 << 16, rgb565(31 * 31 / 32, 63 * 31 / 32, 31 * 31 / 32)},  // k = 0
      {8 << 16, 0},  // k = 31: the pixel keeps 31/32 of itself
  };
  for (const auto& c : cases) {
    dest.assign(16, 0);
    qRndrSpanFog565(dest.data(), 4, c.fog, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dest[i], c.expected) << c.fog << " pixel " << i;
  }
  // Odd count: the first pixel alone; then both pixels of a pair take the
  // weight of the pair's first.
  dest.assign(16, 0);
  // Fog is 0 for the first pixel and 128 for the second. The third would reach 256 and turn white
  // on its own, but takes the pair's 128: 31 * 15 / 32 = 14 and 63 * 15 / 32 = 29.
  qRndrSpanFog565(dest.data(), 3, 0, 128 << 16);
  EXPECT_EQ(dest[0], 0);
  EXPECT_EQ(dest[1], rgb565(14, 29, 14));
  EXPECT_EQ(dest[2], rgb565(14, 29, 14));
  // A grey pixel: the weights apply to its own fields.
  dest.assign(16, rgb565(16, 32, 16));
  qRndrSpanFog565(dest.data(), 2, 128 << 16, 0);
  EXPECT_EQ(dest[0], rgb565((16 * 16 + 31 * 15) / 32, (32 * 16 + 63 * 15) / 32, (16 * 16 + 31 * 15) / 32));
}

// Long spans whose fog crosses every band (untouched, weighted, all fog),
// rising and falling, odd and even: each pixel as the per-pixel rule gives
// it, where the first pixel of an odd span stands alone and a pair shares
// its first pixel's value.
TEST_F(Fillers, FogSpanLongRunsMatchThePerPixelRule) {
  float grey[3] = {0.5f, 0.75f, 0.25f};
  qRndrSetFogColor(grey);
  qRndrSelectFogShade();
  const QRndrShadeSet& set = qRndrCurrentShade;
  auto expected = [&](uint16_t p, int32_t fv) -> uint16_t {
    if (fv >= (256 << 16)) return set.pixel;
    if (fv < (8 << 16)) return p;
    // The shift of 19 drops the 16 fraction bits and divides by 8. Fog 128 gives k = 16, and the
    // two tests above keep k within 0 to 31.
    const uint32_t k = static_cast<uint32_t>(((256 << 16) - fv) >> 19);
    // Green moves to the upper half while red and blue stay below, which leaves at least five free
    // bits above each field. One multiplication by up to 31 then scales all three without carrying
    // into a neighbour.
    const uint32_t wide = (p | static_cast<uint32_t>(p) << 16) & 0x07E0F81Fu;
    const uint32_t v = ((wide * k + set.spread[k]) >> 5) & 0x07E0F81Fu;
    // Folds green back down between red and blue; the cast drops the upper copy.
    return static_cast<uint16_t>(v | v >> 16);
  };
  const struct {
    // Fog and step are 16.16 and the step is per pixel. With 3 << 14, or 0.75, a pair advances
    // 1.5, so one weight lasts five or six pairs.
    int32_t count, fog, step;
  } cases[] = {
      {301, 0, 1 << 16},           // rising through every band
      {300, 300 << 16, -(1 << 16)},  // falling from beyond all fog
      {97, 120 << 16, 3 << 14},     // short runs of one weight
      {64, 64 << 16, 0},           // one weight throughout
      {1, 200 << 16, 5 << 16},
      {255, -(20 << 16), 2 << 16},  // starting below the untouched band
  };
  for (const auto& c : cases) {
    std::vector<uint16_t> before(static_cast<size_t>(c.count));
    // The unsigned product wraps and scatters the bits, giving varied but repeatable pixels.
    for (int32_t i = 0; i < c.count; ++i) before[static_cast<size_t>(i)] = static_cast<uint16_t>(i * 2654435761u >> 7);
    // The assignment can move dest's storage, so the span is given dest.data() afresh instead of
    // relying on qRndrSpan.dest.
    dest = before;
    qRndrSpanFog565(dest.data(), c.count, c.fog, c.step);
    // Accumulated unsigned so that negative steps wrap with defined results, then cast back to
    // signed, because fog below zero must compare as under the untouched limit.
    uint32_t f = static_cast<uint32_t>(c.fog);
    int32_t i = 0;
    if (c.count & 1) {
      EXPECT_EQ(dest[0], expected(before[0], static_cast<int32_t>(f))) << c.count << " first";
      f += static_cast<uint32_t>(c.step);
      i = 1;
    }
    for (; i < c.count; i += 2, f += static_cast<uint32_t>(c.step) * 2) {
      for (int32_t j = i; j < i + 2; ++j)
        ASSERT_EQ(dest[static_cast<size_t>(j)], expected(before[static_cast<size_t>(j)], static_cast<int32_t>(f)))
            << "count " << c.count << " pixel " << j;
    }
  }
}

TEST_F(Fillers, FogSpanIn555) {
  use555();
  float white[3] = {1, 1, 1};
  // The sets were built for 5-6-5 in SetUp. Running qRndrInit after the format change rebuilds
  // them before white is set and selected.
  qRndrInit();
  qRndrSetFogColor(white);
  qRndrSelectFogShade();
  dest.assign(4, 0);
  qRndrSpanFog555(dest.data(), 2, 128 << 16, 0);
  EXPECT_EQ(dest[0], rgb555(14, 14, 14));
  // Reuses the pixel blended above; at full fog its old value must not matter.
  qRndrSpanFog555(dest.data(), 1, 256 << 16, 0);
  EXPECT_EQ(dest[0], 0x7FFF);
}

// In 5-6-5 green again lands on even values: halfway up from 0 to 63 is 30 (0x03C0), halfway down
// is 32 (0x0400). Alpha 252 already returns the colour itself.
TEST_F(Fillers, FlatBlendThresholdsAndExamples) {
  const struct {
    bool is555;
    uint16_t colour, pixel;
    int32_t alpha;
    uint16_t expected;
  } cases[] = {
      {false, 0xF800, 0x001F, 128, 0x780F}, {false, 0x07E0, 0x0000, 128, 0x03C0},
      {false, 0x0000, 0x07E0, 128, 0x0400}, {false, 0x1234, 0x0000, 252, 0x1234},
      {false, 0xFFFF, 0x0000, 3, 0x0000},   {false, 0xFFFF, 0x0000, 4, 0x0000},
      {true, 0x7FFF, 0x0000, 7, 0x0000},    {true, 0x7FFF, 0x0000, 128, rgb555(15, 15, 15)},
      {true, 0x1234, 0x0000, 252, 0x1234},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.colour << " over " << c.pixel << " alpha " << std::dec
                                    << c.alpha);
    // The single-pixel function and the span share one expected value, so the two have to round
    // alike.
    EXPECT_EQ((c.is555 ? qRndrBlendPixel555 : qRndrBlendPixel565)(c.pixel, c.colour, c.alpha), c.expected);
    dest.assign(16, c.pixel);
    // Starting one pixel in leaves dest[0] and dest[4] as guards on both sides of the three
    // blended pixels.
    qRndrSpan.dest = dest.data() + 1;
    (c.is555 ? qRndrBlendSpan555 : qRndrBlendSpan565)(c.colour, c.alpha, 3);
    EXPECT_EQ(dest[0], c.pixel);
    EXPECT_EQ(dest[1], c.expected);
    EXPECT_EQ(dest[3], c.expected);
    EXPECT_EQ(dest[4], c.pixel);
  }
}

TEST_F(Fillers, FillSpanWritesCountPixels) {
  // The odd start and odd count put both ends of the fill off a pair boundary, where writing whole
  // pairs would overrun into dest[0] or dest[6].
  qRndrSpan.dest = dest.data() + 1;
  qRndrFillSpan(0xBEEF, 5);
  EXPECT_EQ(dest[0], 0);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(dest[i], 0xBEEF);
  EXPECT_EQ(dest[6], 0);
}

}  // namespace
