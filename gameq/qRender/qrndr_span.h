// The span fillers of the software renderer: the routines that write the
// pixels of one horizontal piece of a polygon, their shared input record and
// the tables the rasterisers pick them from.
#pragma once

#include <cstdint>

// The fillers' inputs, set by the rasteriser before each call. Coordinates
// and steps are 12.20 fixed point in texels; fog is 16.16 on a 0..256 scale.
struct QRndrSpanState {
  const void* texels;  // 16-bit colours or 8-bit palette indices
  const uint16_t* palette;  // 256 colours; the fog-level fillers: the first of 32 palettes
  int32_t du, dv;  // per computed pixel
  uint16_t* dest;  // the FIRST pixel of the span
  const uint8_t* alpha;  // one opacity byte per texel
  union {
    int32_t i;  // 0..255: keyed-with-opacity and translucent fillers
    float f;  // 0..1: alpha-plane-with-opacity fillers
  } opacity;
  int32_t fogAcc;  // fog at the first computed pixel; left advanced after a call
  int32_t fogStep;
  int32_t widthShift;  // 20 - log2(texture width)
  int32_t uMask;  // texture width - 1
  int32_t vMask;  // (texture height - 1) << 20
};
extern QRndrSpanState qRndrSpan;

// Fixed-width textured filler: u, v of the span's LAST pixel; the steps in
// qRndrSpan lead back toward the first pixel.
using QRndrTexSpanFn = void (*)(int32_t u, int32_t v, int32_t count);
// Slot filler: as above, or from the FIRST pixel for the forward ones (see
// QRndrTexFiller::backward); any width shift outside 10..17 draws nothing.
using QRndrTexSlotFn = void (*)(int32_t u, int32_t v, int32_t count, int32_t widthShift);
using QRndrFillSpanFn = void (*)(uint16_t colour, int32_t count);
using QRndrBlendSpanFn = void (*)(uint16_t colour, int32_t alpha, int32_t count);
// Blends the current shade colour over count drawn pixels from dest.
using QRndrFogSpanFn = void (*)(uint16_t* dest, int32_t count, int32_t fog, int32_t step);

// The 26-entry filler table. Entries 2-9 hold the 16-bit fillers, 10-17 the
// palette fillers and 18-25 the per-pixel fog fillers, each group ordered by
// width 1024 down to 8, so that a width shift s picks s - 8, s and s + 8.
struct QRndrSpanFillers {
  QRndrFillSpanFn flatFill;  // entry 0
  QRndrBlendSpanFn flatBlend;  // entry 1
  QRndrTexSpanFn textured[26];  // by entry number; 0 and 1 stay empty
};
extern QRndrSpanFillers qRndrSpanFillers;

enum QRndrTexSlot : int32_t {
  kQRndrSlotCurrent16,
  kQRndrSlotCurrent8,
  kQRndrSlotAlpha16,
  kQRndrSlotKeyed16,
  kQRndrSlotAlpha8,
  kQRndrSlotKeyed8,
  kQRndrSlotTranslucent16,
  kQRndrSlotTranslucent8,
  kQRndrSlotAlphaOpacity16,
  kQRndrSlotAlphaOpacity8,
  kQRndrSlotKeyedOpacity16,
  kQRndrSlotKeyedOpacity8,
  kQRndrTexSlotCount
};
struct QRndrTexFiller {
  QRndrTexSlotFn fn;  // null until the routines are chosen
  int32_t backward;  // 1: takes the last pixel's coordinates
};
extern QRndrTexFiller qRndrTexFillers[kQRndrTexSlotCount];

// The fog blend span of the fog rasterisers; the 2D line routines join it
// here when they are built.
struct QRndrLineRoutines {
  QRndrFogSpanFn fogSpan;
};
extern QRndrLineRoutines qRndrLineRoutines;

// ---- the fillers --------------------------------------------------------------

// Families of one routine per texture width 1024, 512, ..., 8.
extern const QRndrTexSpanFn qRndrSpanTex16[8];
extern const QRndrTexSpanFn qRndrSpanTex8[8];
extern const QRndrTexSpanFn qRndrSpanTex8Fog[8];

// Backward, texel 0 (16-bit) or index 0 (8-bit) leaves the pixel.
void qRndrSpanKeyed16(int32_t u, int32_t v, int32_t count, int32_t widthShift);
void qRndrSpanKeyed8(int32_t u, int32_t v, int32_t count, int32_t widthShift);

// Forward, one pixel at a time: keyed, scaled by the integer opacity.
void qRndrSpanKeyedOpacity16_565(int32_t u, int32_t v, int32_t count, int32_t widthShift);
void qRndrSpanKeyedOpacity16_555(int32_t u, int32_t v, int32_t count, int32_t widthShift);
void qRndrSpanKeyedOpacity8_565(int32_t u, int32_t v, int32_t count, int32_t widthShift);
void qRndrSpanKeyedOpacity8_555(int32_t u, int32_t v, int32_t count, int32_t widthShift);

// Forward, aligned pixels in pairs sharing one texel: blended by the alpha
// plane, by the integer opacity, or by the alpha plane times the float
// opacity. They leave du and dv in qRndrSpan doubled.
void qRndrSpanAlpha16_565(int32_t u, int32_t v, int32_t count, int32_t widthShift);
void qRndrSpanAlpha16_555(int32_t u, int32_t v, int32_t count, int32_t widthShift);
void qRndrSpanAlpha8_565(int32_t u, int32_t v, int32_t count, int32_t widthShift);
void qRndrSpanAlpha8_555(int32_t u, int32_t v, int32_t count, int32_t widthShift);
void qRndrSpanTranslucent16_565(int32_t u, int32_t v, int32_t count, int32_t widthShift);
void qRndrSpanTranslucent16_555(int32_t u, int32_t v, int32_t count, int32_t widthShift);
void qRndrSpanTranslucent8_565(int32_t u, int32_t v, int32_t count, int32_t widthShift);
void qRndrSpanTranslucent8_555(int32_t u, int32_t v, int32_t count, int32_t widthShift);
void qRndrSpanAlphaOpacity16_565(int32_t u, int32_t v, int32_t count, int32_t widthShift);
void qRndrSpanAlphaOpacity16_555(int32_t u, int32_t v, int32_t count, int32_t widthShift);
void qRndrSpanAlphaOpacity8_565(int32_t u, int32_t v, int32_t count, int32_t widthShift);
void qRndrSpanAlphaOpacity8_555(int32_t u, int32_t v, int32_t count, int32_t widthShift);

void qRndrSpanFog565(uint16_t* dest, int32_t count, int32_t fog, int32_t step);
void qRndrSpanFog555(uint16_t* dest, int32_t count, int32_t fog, int32_t step);

// Entries 0 and 1: one colour, and one colour blended by an alpha 0..255.
void qRndrFillSpan(uint16_t colour, int32_t count);
void qRndrBlendSpan565(uint16_t colour, int32_t alpha, int32_t count);
void qRndrBlendSpan555(uint16_t colour, int32_t alpha, int32_t count);
// The flat blend of one pixel, shared with the image blit, line list and
// point sprites.
uint16_t qRndrBlendPixel565(uint16_t pixel, uint16_t colour, int32_t alpha);
uint16_t qRndrBlendPixel555(uint16_t pixel, uint16_t colour, int32_t alpha);
