// The span fillers: textured, keyed, blended and fogged pixels of one piece
// of a scanline. Coordinates step in unsigned arithmetic so that texture
// repeats wrap instead of overflowing; the masks keep only the texel bits.
#include <algorithm>
#include <cstring>

#include "qrndr.h"
#include "qrndr_internal.h"

// Writes the pixels of one horizontal span, reading textures, steps, palette and destination from
// one shared record that the caller fills before each call. The fixed-width and keyed fillers run
// backward from the last pixel, while the opacity, alpha and translucent ones run forward from the
// first. Templates carry the texture width or the pixel format, so the inner loops hold no such
// tests, and the plain functions and tables at the end give each instance a callable name. Fog is
// a separate pass over pixels already drawn and takes its colour from the current shade set.
QRndrSpanState qRndrSpan = {};

namespace {

using qrndr::Format555;
using qrndr::Format565;

// The width shift is 20 minus the base-2 logarithm of the width, so a larger shift means a
// narrower texture.
constexpr int kMinShift = 10;  // width 1024
constexpr int kMaxShift = 17;  // width 8

// Both coordinates are 12.20 fixed point. The whole part of u is wrapped by its mask; v keeps its
// whole part in place, and the shift turns it into row times width. With width 64 (shift 14), u =
// 70.5 and v = 3 this gives 6 + 192 = 198. The v mask also has to clear the fraction, or its bits
// would leak into the column. Width and height must be powers of two for the masks to wrap.
inline uint32_t texelIndex(uint32_t u, uint32_t v, uint32_t uMask, uint32_t vMask, int shift) {
  return ((u >> 20) & uMask) + ((v & vMask) >> shift);
}

// ---- fixed-width backward fillers ----------------------------------------------------

template <int kLog2W>
void tex16(int32_t u, int32_t v, int32_t count) {
  // Mask and shift come from the template width, so the record's own uMask and widthShift are not
  // read here and must agree with the routine chosen.
  constexpr uint32_t kMask = (1u << kLog2W) - 1;
  constexpr int kShift = 20 - kLog2W;
  const QRndrSpanState& s = qRndrSpan;
  const uint16_t* t = static_cast<const uint16_t*>(s.texels);
  const uint32_t vm = static_cast<uint32_t>(s.vMask), du = static_cast<uint32_t>(s.du),
                 dv = static_cast<uint32_t>(s.dv);
  uint32_t uu = static_cast<uint32_t>(u), vv = static_cast<uint32_t>(v);
  // Starts one past the end and steps back before each write, because u and v belong to the last
  // pixel. A count of 0 writes nothing.
  uint16_t* d = s.dest + count;
  for (int32_t i = 0; i < count; ++i) {
    *--d = t[texelIndex(uu, vv, kMask, vm, kShift)];
    uu += du;
    vv += dv;
  }
}

// As the 16-bit filler, but each texel is an index that goes through the 256-colour palette.
template <int kLog2W>
void tex8(int32_t u, int32_t v, int32_t count) {
  constexpr uint32_t kMask = (1u << kLog2W) - 1;
  constexpr int kShift = 20 - kLog2W;
  const QRndrSpanState& s = qRndrSpan;
  const uint8_t* t = static_cast<const uint8_t*>(s.texels);
  const uint16_t* pal = s.palette;
  const uint32_t vm = static_cast<uint32_t>(s.vMask), du = static_cast<uint32_t>(s.du),
                 dv = static_cast<uint32_t>(s.dv);
  uint32_t uu = static_cast<uint32_t>(u), vv = static_cast<uint32_t>(v);
  uint16_t* d = s.dest + count;
  for (int32_t i = 0; i < count; ++i) {
    *--d = pal[t[texelIndex(uu, vv, kMask, vm, kShift)]];
    uu += du;
    vv += dv;
  }
}

// The palette pointer must lead to 32 palettes of 256 colours in a row, 8192 entries. Fog is
// 16.16, so a shift by 19 drops the fraction and divides by 8: a fog of 100 gives level 12, whose
// colours start at entry 3072.
template <int kLog2W>
void tex8Fog(int32_t u, int32_t v, int32_t count) {
  constexpr uint32_t kMask = (1u << kLog2W) - 1;
  constexpr int kShift = 20 - kLog2W;
  QRndrSpanState& s = qRndrSpan;
  const uint8_t* t = static_cast<const uint8_t*>(s.texels);
  const uint16_t* pal = s.palette;
  const uint32_t vm = static_cast<uint32_t>(s.vMask), du = static_cast<uint32_t>(s.du),
                 dv = static_cast<uint32_t>(s.dv), step = static_cast<uint32_t>(s.fogStep);
  uint32_t uu = static_cast<uint32_t>(u), vv = static_cast<uint32_t>(v), fog = static_cast<uint32_t>(s.fogAcc);
  uint16_t* d = s.dest + count;
  for (int32_t i = 0; i < count; ++i) {
    // One of 32 palette levels, one level per 8 units of fog.
    const uint32_t level = (fog >> 19) & 31;
    *--d = pal[t[texelIndex(uu, vv, kMask, vm, kShift)] + level * 256];
    uu += du;
    vv += dv;
    fog += step;
  }
  // Stored back so that the next piece of the scanline can go on from the fog value reached here.
  s.fogAcc = static_cast<int32_t>(fog);
}

// The pointer steps back even where the pixel is left alone, so a transparent texel still uses up
// its place in the span.
template <int kLog2W, bool k8>
void keyed(int32_t u, int32_t v, int32_t count) {
  constexpr uint32_t kMask = (1u << kLog2W) - 1;
  constexpr int kShift = 20 - kLog2W;
  const QRndrSpanState& s = qRndrSpan;
  const uint32_t vm = static_cast<uint32_t>(s.vMask), du = static_cast<uint32_t>(s.du),
                 dv = static_cast<uint32_t>(s.dv);
  uint32_t uu = static_cast<uint32_t>(u), vv = static_cast<uint32_t>(v);
  uint16_t* d = s.dest + count;
  for (int32_t i = 0; i < count; ++i) {
    --d;
    const uint32_t idx = texelIndex(uu, vv, kMask, vm, kShift);
    // With a palette the key is index 0, not the colour: another index whose palette colour is 0
    // is still drawn.
    if constexpr (k8) {
      const uint8_t index = static_cast<const uint8_t*>(s.texels)[idx];
      if (index != 0) *d = s.palette[index];
    } else {
      const uint16_t texel = static_cast<const uint16_t*>(s.texels)[idx];
      if (texel != 0) *d = texel;
    }
    uu += du;
    vv += dv;
  }
}

// Turns the run-time shift into a template width: shift 14 picks 20 - 14 = 6, a width of 64.
template <bool k8>
void keyedByShift(int32_t u, int32_t v, int32_t count, int32_t shift) {
  switch (shift) {
    case 10: keyed<10, k8>(u, v, count); break;
    case 11: keyed<9, k8>(u, v, count); break;
    case 12: keyed<8, k8>(u, v, count); break;
    case 13: keyed<7, k8>(u, v, count); break;
    case 14: keyed<6, k8>(u, v, count); break;
    case 15: keyed<5, k8>(u, v, count); break;
    case 16: keyed<4, k8>(u, v, count); break;
    case 17: keyed<3, k8>(u, v, count); break;
    default: break;  // no routine for that width
  }
}

// ---- blends ------------------------------------------------------------------------------

// c_D + floor((c_S - c_D) x a / 256) per field.
template <class F>
uint16_t blendSingle(uint32_t dst, uint32_t src, int32_t a) {
  int32_t p = static_cast<int32_t>(dst);
  const int32_t r = static_cast<int32_t>(F::kRed), g = static_cast<int32_t>(F::kGreen);
  const int32_t s = static_cast<int32_t>(src);
  // The right shift rounds down for negative steps too, and the mask then drops what lies below
  // the field. In the blue field, going from 10 to 31 at a = 100 adds 2100 >> 8 = 8 and gives 18;
  // going from 10 to 0 adds -1000 >> 8 = -4 and gives 6.
  p += (((s & r) - (p & r)) * a >> 8) & ~static_cast<int32_t>(F::kRedLow);
  p += (((s & g) - (p & g)) * a >> 8) & ~0x1F;
  p += ((s & 0x1F) - (p & 0x1F)) * a >> 8;
  return static_cast<uint16_t>(p);
}

// Both pixels of a word toward one colour with 5-bit weights.
template <class F>
uint32_t blendPair(uint32_t dst, uint32_t srcPair, uint32_t a5) {
  // The weight must not exceed 31, or this would wrap to a huge value.
  const uint32_t keep = 31 - a5;
  const uint32_t x = (srcPair & F::kSpread) * a5 + (dst & F::kSpread) * keep;
  // These fields are shifted down by 5 first, and the multiplication by a 5-bit weight brings them
  // back into place. That is why only x is shifted afterwards.
  const uint32_t y = ((srcPair >> 5) & F::kSpreadShifted) * a5 + ((dst >> 5) & F::kSpreadShifted) * keep;
  return ((x >> 5) & F::kSpread) | (y & F::kSpreadBack);
}

// The terms of the flat blend of one pixel (alpha strictly between the
// thresholds): red and green in place, green's lowest bit made to follow the
// sign, blue from the red-updated pixel.
template <class F>
uint16_t flatBlendTerms(uint32_t dst, uint32_t src, int32_t a, bool greenBit) {
  const int32_t d = static_cast<int32_t>(dst), s = static_cast<int32_t>(src);
  const int32_t r = static_cast<int32_t>(F::kRed), g = static_cast<int32_t>(F::kGreen);
  const int32_t red = (((s & r) - (d & r)) * a >> 8) & ~static_cast<int32_t>(F::kRedLow);
  int32_t green = (((s & g) - (d & g)) * a >> 8) & ~0x1F;
  // Brings the step to the next value toward zero with that bit fixed: 0x60 becomes 0x40, and
  // -0x40 becomes -0x20.
  if (greenBit) green = green < 0 ? (green | 0x20) : (green & ~0x20);
  const int32_t d1 = d + red;
  const int32_t blue = ((s & 0x1F) - (d1 & 0x1F)) * a >> 8;
  return static_cast<uint16_t>(d1 + green + blue);
}

// Goes through memcpy because reading two 16-bit pixels through a 32-bit pointer would break the
// language's aliasing rules.
inline uint32_t load32(const uint16_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store32(uint16_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// ---- forward fillers ------------------------------------------------------------------------

enum class Cover { Alpha, Opacity, AlphaOpacity };

// Draws at most one pixel to reach a 4-byte boundary, then pairs, then a possible last pixel. Both
// pixels of a pair take the colour and opacity of the first one's texel, which halves the texture
// reads. The steps in the shared record are left doubled, so they must be set again before the
// next call.
template <class F, bool k8, Cover kCover>
void pairFiller(int32_t u, int32_t v, int32_t count, int32_t shift) {
  // Without the count test, an empty span at an odd pixel address would still draw its alignment
  // pixel.
  if (shift < kMinShift || shift > kMaxShift || count <= 0) return;
  QRndrSpanState& s = qRndrSpan;
  const uint32_t um = static_cast<uint32_t>(s.uMask), vm = static_cast<uint32_t>(s.vMask);
  uint32_t uu = static_cast<uint32_t>(u), vv = static_cast<uint32_t>(v);
  uint16_t* d = s.dest;
  auto fetch = [&](uint32_t& colour, int32_t& a) {
    const uint32_t idx = texelIndex(uu, vv, um, vm, shift);
    if constexpr (k8) colour = s.palette[static_cast<const uint8_t*>(s.texels)[idx]];
    else colour = static_cast<const uint16_t*>(s.texels)[idx];
    // The opacity union must hold the member that matches the cover: the integer for Opacity, the
    // float for AlphaOpacity. In the combined case an alpha of 200 at 0.5 gives 100.5, cut to 100.
    if constexpr (kCover == Cover::Alpha) a = s.alpha[idx];
    else if constexpr (kCover == Cover::Opacity) a = s.opacity.i;
    else a = static_cast<int32_t>(static_cast<float>(s.alpha[idx]) * s.opacity.f + 0.5f);
  };
  auto single = [&](uint16_t* p) {
    uint32_t colour;
    int32_t a;
    fetch(colour, a);
    // Opacity below 8 leaves the pixel and 248 or more copies the texel, so neither end needs a
    // blend.
    if (a < 8) return;
    *p = a >= 248 ? static_cast<uint16_t>(colour) : blendSingle<F>(*p, colour, a);
  };
  // This pixel has to move by the single step, so it comes before the steps are doubled.
  if (reinterpret_cast<uintptr_t>(d) & 3) {
    single(d++);
    uu += static_cast<uint32_t>(s.du);
    vv += static_cast<uint32_t>(s.dv);
    --count;
  }
  // Callers set the steps before every call; the doubled ones stay.
  s.du = static_cast<int32_t>(static_cast<uint32_t>(s.du) * 2);
  s.dv = static_cast<int32_t>(static_cast<uint32_t>(s.dv) * 2);
  const uint32_t du = static_cast<uint32_t>(s.du), dv = static_cast<uint32_t>(s.dv);
  for (; count >= 2; count -= 2, d += 2) {
    uint32_t colour;
    int32_t a;
    fetch(colour, a);
    uu += du;
    vv += dv;
    // Comes after the coordinates have moved on, so a skipped pair does not hold up the texture.
    if (a < 8) continue;
    const uint32_t pair = colour * 0x10001u;
    // Here the opacity lies in 8..247, so the 5-bit weight is 1..30.
    store32(d, a >= 248 ? pair : blendPair<F>(load32(d), pair, static_cast<uint32_t>(a) >> 3));
  }
  // The coordinates already point at this pixel, since the alignment pixel and each pair moved
  // them on.
  if (count == 1) single(d);
}

// Runs forward one pixel at a time and leaves the steps in the record as they were. One opacity
// holds for the whole span, so 3 or less returns before any texel is read.
template <class F, bool k8>
void keyedOpacity(int32_t u, int32_t v, int32_t count, int32_t shift) {
  if (shift < kMinShift || shift > kMaxShift) return;
  const QRndrSpanState& s = qRndrSpan;
  const int32_t a = s.opacity.i;
  if (a <= 3) return;
  const uint32_t um = static_cast<uint32_t>(s.uMask), vm = static_cast<uint32_t>(s.vMask);
  const uint32_t du = static_cast<uint32_t>(s.du), dv = static_cast<uint32_t>(s.dv);
  uint32_t uu = static_cast<uint32_t>(u), vv = static_cast<uint32_t>(v);
  uint16_t* d = s.dest;
  // The stepping sits in the loop header so that the continue on a transparent texel still moves
  // pixel and coordinates on.
  for (int32_t i = 0; i < count; ++i, ++d, uu += du, vv += dv) {
    const uint32_t idx = texelIndex(uu, vv, um, vm, shift);
    uint32_t colour;
    if constexpr (k8) {
      const uint8_t index = static_cast<const uint8_t*>(s.texels)[idx];
      if (index == 0) continue;
      colour = s.palette[index];
    } else {
      colour = static_cast<const uint16_t*>(s.texels)[idx];
      if (colour == 0) continue;
    }
    *d = a >= 252 ? static_cast<uint16_t>(colour) : flatBlendTerms<F>(*d, colour, a, true);
  }
}

// Finds runs of pixels with the same fog weight and blends each run at once toward the current
// shade colour.
template <class F>
void fogSpan(uint16_t* d, int32_t count, int32_t fog, int32_t step) {
  if (!d || count <= 0) return;
  const QRndrShadeSet& s = qRndrCurrentShade;
  static constexpr int32_t kFull = 256 << 16, kLeave = 8 << 16;
  static constexpr int32_t kAllFog = -1, kUntouched = 32;
  uint32_t f = static_cast<uint32_t>(fog);
  // A fog value's weight: all fog, untouched, or k 32nds of the pixel.
  auto weight = [](uint32_t value) {
    const int32_t fv = static_cast<int32_t>(value);
    if (fv >= kFull) return kAllFog;
    if (fv < kLeave) return kUntouched;
    // The share left to the pixel in steps of 8: a fog of 100 gives 156 / 8 = 19. With the two
    // limits above it stays within 0..31, the range of the spread table.
    return static_cast<int32_t>((kFull - fv) >> 19);
  };
  // n pixels of one weight. The fog value moves slowly along a span, so the
  // runs are long and this loop is the one that counts.
  auto apply = [&](uint16_t* p, int32_t n, int32_t w) {
    if (w == kAllFog) {
      std::fill_n(p, n, s.pixel);
    } else if (w != kUntouched) {
      // The table already holds the colour times 31 - k, so each pixel costs one multiplication
      // for all its fields.
      const uint32_t k = static_cast<uint32_t>(w), add = s.spread[k];
      for (int32_t i = 0; i < n; ++i) p[i] = qrndr::unspread<F>((qrndr::spread<F>(p[i]) * k + add) >> 5);
    }
  };
  // Takes an odd pixel first so that the rest divides into pairs: 7 pixels become 1 and 3 pairs.
  if (count & 1) {
    apply(d++, 1, weight(f));
    f += static_cast<uint32_t>(step);
    --count;
  }
  // The rest in pairs, each pair one fog value.
  const uint32_t step2 = static_cast<uint32_t>(step) * 2;
  while (count > 0) {
    const int32_t w = weight(f);
    int32_t n = 2;
    f += step2;
    // At this test f already holds the fog of the next pair, so when the run ends it stands at the
    // start of the following run. Both n and count are even, so n cannot pass count.
    while (n < count && weight(f) == w) {
      n += 2;
      f += step2;
    }
    apply(d, n, w);
    d += n;
    count -= n;
  }
}

// One colour and one alpha for the whole span, so both thresholds are tested once, before the
// loop. The flag tells the blend whether to adjust green's lowest bit, which the 565 callers ask
// for and the 555 callers do not.
template <class F>
void blendSpan(uint16_t colour, int32_t alpha, int32_t count, bool greenBit) {
  uint16_t* d = qRndrSpan.dest;
  if (!d || count <= 0 || alpha <= F::kBlendLeave) return;
  if (alpha >= 252) {
    std::fill_n(d, count, colour);
    return;
  }
  for (int32_t i = 0; i < count; ++i) d[i] = flatBlendTerms<F>(d[i], colour, alpha, greenBit);
}

}  // namespace

// ---- tables of the fixed-width families -----------------------------------------------------------

const QRndrTexSpanFn qRndrSpanTex16[8] = {tex16<10>, tex16<9>, tex16<8>, tex16<7>,
                                          tex16<6>,  tex16<5>, tex16<4>, tex16<3>};
// Entry i serves width shift 10 + i in all three tables: shift 14, width 64, is entry 4.
// Reordering one would pair a texture with the wrong row length.
const QRndrTexSpanFn qRndrSpanTex8[8] = {tex8<10>, tex8<9>, tex8<8>, tex8<7>, tex8<6>, tex8<5>, tex8<4>, tex8<3>};
const QRndrTexSpanFn qRndrSpanTex8Fog[8] = {tex8Fog<10>, tex8Fog<9>, tex8Fog<8>, tex8Fog<7>,
                                            tex8Fog<6>,  tex8Fog<5>, tex8Fog<4>, tex8Fog<3>};

void qRndrSpanKeyed16(int32_t u, int32_t v, int32_t count, int32_t shift) { keyedByShift<false>(u, v, count, shift); }
void qRndrSpanKeyed8(int32_t u, int32_t v, int32_t count, int32_t shift) { keyedByShift<true>(u, v, count, shift); }

// The four keyed variants read the integer opacity and ignore the alpha plane.
void qRndrSpanKeyedOpacity16_565(int32_t u, int32_t v, int32_t count, int32_t shift) {
  keyedOpacity<Format565, false>(u, v, count, shift);
}
void qRndrSpanKeyedOpacity16_555(int32_t u, int32_t v, int32_t count, int32_t shift) {
  keyedOpacity<Format555, false>(u, v, count, shift);
}
void qRndrSpanKeyedOpacity8_565(int32_t u, int32_t v, int32_t count, int32_t shift) {
  keyedOpacity<Format565, true>(u, v, count, shift);
}
void qRndrSpanKeyedOpacity8_555(int32_t u, int32_t v, int32_t count, int32_t shift) {
  keyedOpacity<Format555, true>(u, v, count, shift);
}

// The Alpha variants take their opacity from the alpha plane, indexed like the texels, and ignore
// the opacity union.
void qRndrSpanAlpha16_565(int32_t u, int32_t v, int32_t count, int32_t shift) {
  pairFiller<Format565, false, Cover::Alpha>(u, v, count, shift);
}
void qRndrSpanAlpha16_555(int32_t u, int32_t v, int32_t count, int32_t shift) {
  pairFiller<Format555, false, Cover::Alpha>(u, v, count, shift);
}
void qRndrSpanAlpha8_565(int32_t u, int32_t v, int32_t count, int32_t shift) {
  pairFiller<Format565, true, Cover::Alpha>(u, v, count, shift);
}
void qRndrSpanAlpha8_555(int32_t u, int32_t v, int32_t count, int32_t shift) {
  pairFiller<Format555, true, Cover::Alpha>(u, v, count, shift);
}
// The Translucent variants read the integer opacity and need no alpha plane.
void qRndrSpanTranslucent16_565(int32_t u, int32_t v, int32_t count, int32_t shift) {
  pairFiller<Format565, false, Cover::Opacity>(u, v, count, shift);
}
void qRndrSpanTranslucent16_555(int32_t u, int32_t v, int32_t count, int32_t shift) {
  pairFiller<Format555, false, Cover::Opacity>(u, v, count, shift);
}
void qRndrSpanTranslucent8_565(int32_t u, int32_t v, int32_t count, int32_t shift) {
  pairFiller<Format565, true, Cover::Opacity>(u, v, count, shift);
}
void qRndrSpanTranslucent8_555(int32_t u, int32_t v, int32_t count, int32_t shift) {
  pairFiller<Format555, true, Cover::Opacity>(u, v, count, shift);
}
// The AlphaOpacity variants need both the alpha plane and the float opacity.
void qRndrSpanAlphaOpacity16_565(int32_t u, int32_t v, int32_t count, int32_t shift) {
  pairFiller<Format565, false, Cover::AlphaOpacity>(u, v, count, shift);
}
void qRndrSpanAlphaOpacity16_555(int32_t u, int32_t v, int32_t count, int32_t shift) {
  pairFiller<Format555, false, Cover::AlphaOpacity>(u, v, count, shift);
}
void qRndrSpanAlphaOpacity8_565(int32_t u, int32_t v, int32_t count, int32_t shift) {
  pairFiller<Format565, true, Cover::AlphaOpacity>(u, v, count, shift);
}
void qRndrSpanAlphaOpacity8_555(int32_t u, int32_t v, int32_t count, int32_t shift) {
  pairFiller<Format555, true, Cover::AlphaOpacity>(u, v, count, shift);
}

// Works on the destination it is given, not on the shared record. The wanted shade must have been
// selected before the call.
void qRndrSpanFog565(uint16_t* dest, int32_t count, int32_t fog, int32_t step) {
  fogSpan<Format565>(dest, count, fog, step);
}
void qRndrSpanFog555(uint16_t* dest, int32_t count, int32_t fog, int32_t step) {
  fogSpan<Format555>(dest, count, fog, step);
}

void qRndrFillSpan(uint16_t colour, int32_t count) {
  if (!qRndrSpan.dest || count <= 0) return;
  std::fill_n(qRndrSpan.dest, count, colour);
}

void qRndrBlendSpan565(uint16_t colour, int32_t alpha, int32_t count) {
  blendSpan<Format565>(colour, alpha, count, true);
}
void qRndrBlendSpan555(uint16_t colour, int32_t alpha, int32_t count) {
  blendSpan<Format555>(colour, alpha, count, false);
}

// Uses the same thresholds and terms as the 565 span blend, so a single pixel comes out the same
// as one inside a span.
uint16_t qRndrBlendPixel565(uint16_t pixel, uint16_t colour, int32_t alpha) {
  if (alpha <= Format565::kBlendLeave) return pixel;
  if (alpha >= 252) return colour;
  return flatBlendTerms<Format565>(pixel, colour, alpha, true);
}

// The 555 counterpart, with green left unadjusted as in its span blend.
uint16_t qRndrBlendPixel555(uint16_t pixel, uint16_t colour, int32_t alpha) {
  if (alpha <= Format555::kBlendLeave) return pixel;
  if (alpha >= 252) return colour;
  return flatBlendTerms<Format555>(pixel, colour, alpha, false);
}
