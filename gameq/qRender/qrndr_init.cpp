// The software renderer's module state: flags binding, drawing target,
// perspective settings, texture set-up and the routine tables chosen for the
// pixel format.
#include <cmath>

#include "qimg.h"
#include "qrndr.h"
#include "qrndr_2d.h"
#include "qrndr_internal.h"
#include "qutl_sys.h"
#include "qvid.h"

// Holds the state the rasterisers share and fills the tables of span routines they call through.
// qRndrInit puts in defaults and binds the flags word, qRndrSetTarget records the pixel memory and
// its depth, and qRndrSelectRoutines turns flags, colour bits and depth into table entries. Order
// matters: the tables are filled only while the target has two bytes per pixel, so the target has
// to be set before qRndrOpen, or qRndrSelectRoutines called again afterwards. The perspective
// settings keep one sub-span length in several forms that must change together.
QRndrTarget qRndrTarget = {nullptr, 0, 0, 0, 1, 1, {0, 0, 0, 0}};
QRndrPerspective qRndrPerspective = {};

float qRndrDepthOffset = 0.0f;
float qRndrDepthScale = 1.0f;
int32_t qRndrWinding = 1;
int32_t qRndrPerspectiveTexture = 1;
int32_t qRndrMipMapping = 1;

QRndrSpanFillers qRndrSpanFillers = {};
QRndrTexFiller qRndrTexFillers[kQRndrTexSlotCount] = {};
QRndrLineRoutines qRndrLineRoutines = {};

namespace {

// -1 has all bits set, so until a setting is bound each flag reads as on.
int32_t gOwnFlags = -1;
int32_t* gFlags = &gOwnFlags;

void setPerspectiveDefaults() {
  QRndrPerspective& p = qRndrPerspective;
  p.requestedSubdivision = 32;
  p.subdivision = 32;
  p.subdivisionShift = 5;
  p.subdivisionF = 32.0f;
  // 32 pixels at one byte each, the depth qRndrInit has just put back; qRndrSetTarget works it out
  // again, giving 64 for a 16-bit target.
  p.subdivisionBytes = 32;
  // Zero makes subSpanLength use the fixed length; qRndrSelectRoutines later puts in a nonzero
  // minimum, which turns the adaptive length on.
  p.adaptiveMin = 0;
  p.adaptiveMax = 0;
  p.adaptiveFactor = 0.0f;
  p.invFarZ = 0.00333f;
  qRndrSetPerspectiveInverseZTolerance(0.0001f);
}

// Counts halvings down to 1, so 100 gives 6; zero and negative values give 0.
int log2Floor(int32_t v) {
  int n = 0;
  while (v > 1) {
    v >>= 1;
    ++n;
  }
  return n;
}

}  // namespace

// ---- flags ------------------------------------------------------------------------

void qRndrBindFlags(const char* name, int32_t fallback) {
  QSetting* s = name ? qSysFindSetting(name) : nullptr;
  // Only a 32-bit value can stand for the flags word.
  if (s && (s->type == kQSettingDword || s->type == kQSettingBinary32)) {
    // Points into the setting itself, so later changes to it are seen at the next read, and the
    // bit cleared in qRndrSelectRoutines is cleared in the setting too. The setting must stay in
    // place while bound.
    gFlags = &s->value.i32;
    return;
  }
  gOwnFlags = fallback;
  gFlags = &gOwnFlags;
}

int32_t qRndrGetFlags() { return *gFlags; }

// ---- life cycle ----------------------------------------------------------------------

int qRndrInit() {
  qRndrTarget = QRndrTarget{nullptr, 0, 0, 0, 1, 1, {0, 0, 0, 0}};
  setPerspectiveDefaults();
  qRndrDepthOffset = 0.0f;
  qRndrDepthScale = 1.0f;
  qRndrWinding = 1;
  qRndrPerspectiveTexture = 1;
  qRndrMipMapping = 1;
  qRndrResetDrawLists();
  qRndrClearTint();
  qrndr::resetShades();
  qRndrBlitRoutine = qRndrBlitImageSoftware;
  qRndrBindFlags("GfxFlags_SW", -1);
  return 0;
}

int qRndrOpen() {
  qRndrAllocScreenEffects();
  qRndrSelectRoutines();
  return 0;
}

int qRndrShutdown() {
  qRndrFreeScreenEffects();
  return 0;
}

void qRndrSelectRoutines() {
  int r = 0, g = 0, b = 0;
  qVidGetColorBits(&r, &g, &b);
  // Five green bits mean 555; anything else, zero included, is handled as 565.
  const bool is555 = g == 5;
  *gFlags &= ~kQRndrFlagMmx;
  QRndrPerspective& p = qRndrPerspective;
  // The flag picks shorter sub-spans, which means more divisions and less bending of the texture
  // between them.
  if (*gFlags & kQRndrFlagPerspective) {
    p.adaptiveMin = 16;
    p.adaptiveMax = 64;
  } else {
    p.adaptiveMin = 64;
    p.adaptiveMax = 512;
  }
  // A sub-span lasts until w has changed by a tenth of its smallest vertex value. With w 0.01 and
  // a step of 0.00001 that is 100 pixels, cut to 64 when the flag is on.
  p.adaptiveFactor = 0.1f;
  if (qRndrTarget.bytesPerPixel != 2) return;

  // Sets built before the display format was known are rebuilt in it.
  qrndr::rebuildShades();

  QRndrSpanFillers& f = qRndrSpanFillers;
  f.flatFill = qRndrFillSpan;
  f.flatBlend = is555 ? qRndrBlendSpan555 : qRndrBlendSpan565;
  // The index follows from the width shift, 20 - log2(width): 16-bit textures use shift - 8,
  // palettised ones the shift, fogged ones shift + 8. A width of 256 has shift 12 and so uses
  // entries 4, 12 and 20; i = 0 is width 1024 and i = 7 is width 8.
  for (int i = 0; i < 8; ++i) {
    f.textured[2 + i] = qRndrSpanTex16[i];
    f.textured[10 + i] = qRndrSpanTex8[i];
    f.textured[18 + i] = qRndrSpanTex8Fog[i];
  }
  qRndrLineRoutines.fogSpan = is555 ? qRndrSpanFog555 : qRndrSpanFog565;

  QRndrTexFiller* t = qRndrTexFillers;
  // The 1 marks fillers that run backward: runCoords then starts them at the last pixel with
  // negated steps.
  const QRndrTexFiller keyed16{qRndrSpanKeyed16, 1}, keyed8{qRndrSpanKeyed8, 1};
  t[kQRndrSlotCurrent16] = keyed16;
  t[kQRndrSlotKeyed16] = keyed16;
  t[kQRndrSlotKeyed8] = keyed8;
  if (!(*gFlags & kQRndrFlagTransparency)) {
    t[kQRndrSlotAlpha16] = t[kQRndrSlotAlphaOpacity16] = t[kQRndrSlotKeyedOpacity16] = keyed16;
    t[kQRndrSlotAlpha8] = t[kQRndrSlotAlphaOpacity8] = t[kQRndrSlotKeyedOpacity8] = keyed8;
    // Without transparency translucent textures degrade like the other
    // see-through kinds instead of leaving their slots empty.
    t[kQRndrSlotTranslucent16] = keyed16;
    t[kQRndrSlotTranslucent8] = keyed8;
    return;
  }
  // The 0 makes runCoords start at the first pixel; it must match the direction the filler writes
  // in.
  auto forward = [](QRndrTexSlotFn fn) { return QRndrTexFiller{fn, 0}; };
  if (is555) {
    t[kQRndrSlotAlpha16] = forward(qRndrSpanAlpha16_555);
    t[kQRndrSlotAlpha8] = forward(qRndrSpanAlpha8_555);
    t[kQRndrSlotTranslucent16] = forward(qRndrSpanTranslucent16_555);
    t[kQRndrSlotTranslucent8] = forward(qRndrSpanTranslucent8_555);
    t[kQRndrSlotAlphaOpacity16] = forward(qRndrSpanAlphaOpacity16_555);
    t[kQRndrSlotAlphaOpacity8] = forward(qRndrSpanAlphaOpacity8_555);
    t[kQRndrSlotKeyedOpacity16] = forward(qRndrSpanKeyedOpacity16_555);
    t[kQRndrSlotKeyedOpacity8] = forward(qRndrSpanKeyedOpacity8_555);
  } else {
    t[kQRndrSlotAlpha16] = forward(qRndrSpanAlpha16_565);
    t[kQRndrSlotAlpha8] = forward(qRndrSpanAlpha8_565);
    t[kQRndrSlotTranslucent16] = forward(qRndrSpanTranslucent16_565);
    t[kQRndrSlotTranslucent8] = forward(qRndrSpanTranslucent8_565);
    t[kQRndrSlotAlphaOpacity16] = forward(qRndrSpanAlphaOpacity16_565);
    t[kQRndrSlotAlphaOpacity8] = forward(qRndrSpanAlphaOpacity8_565);
    t[kQRndrSlotKeyedOpacity16] = forward(qRndrSpanKeyedOpacity16_565);
    t[kQRndrSlotKeyedOpacity8] = forward(qRndrSpanKeyedOpacity8_565);
  }
}

// ---- target -------------------------------------------------------------------------

int32_t qRndrSetTarget(uint16_t* pixels, const QVidRect* clip, int32_t bits, int32_t pitch) {
  QRndrTarget& t = qRndrTarget;
  t.pixels = pixels;
  t.pitch = pitch;
  // Without a rectangle the previous clip size stays. Right and bottom are exclusive: 0 to 640 is
  // 640 columns.
  if (clip) {
    t.clipWidth = clip->right - clip->left;
    t.clipHeight = clip->bottom - clip->top;
    t.clipRect[0] = clip->left;
    t.clipRect[1] = clip->top;
    t.clipRect[2] = clip->right;
    t.clipRect[3] = clip->bottom;
  }
  // Whole bytes: 16 gives 2 but 15 gives 1, which targetReady refuses, so a 15-bit format has to
  // be passed as 16.
  if (bits != 0) t.bytesPerPixel = bits / 8;
  qRndrPerspective.subdivisionBytes = qRndrPerspective.subdivision * t.bytesPerPixel;
  return pitch;
}

void qRndrSetClipRect(const QVidRect* rect) {
  if (!rect) return;
  qRndrTarget.clipWidth = rect->right - rect->left;
  qRndrTarget.clipHeight = rect->bottom - rect->top;
}

uint16_t* qRndrGetTarget(int32_t* width, int32_t* height, int32_t* bits, int32_t* pitch) {
  const QRndrTarget& t = qRndrTarget;
  if (width) *width = t.clipWidth;
  if (height) *height = t.clipHeight;
  if (bits) *bits = t.bytesPerPixel * 8;
  if (pitch) *pitch = t.pitch;
  return t.pixels;
}

void qRndrSetTargetOffset(int32_t offset) { qRndrTarget.lineOffset = offset; }

// ---- perspective settings --------------------------------------------------------------

int32_t qRndrSetSubdivision(int32_t length) {
  QRndrPerspective& p = qRndrPerspective;
  p.requestedSubdivision = length;
  // Rounds down to a power of two, at least 8: a request of 50 gives shift 5 and length 32, while
  // qRndrGetSubdivision still answers 50.
  int shift = log2Floor(length < 8 ? 8 : length);
  p.subdivisionShift = shift;
  p.subdivision = 1 << shift;
  p.subdivisionF = static_cast<float>(p.subdivision);
  p.subdivisionBytes = p.subdivision * qRndrTarget.bytesPerPixel;
  return p.subdivision;
}

int32_t qRndrGetSubdivision() { return qRndrPerspective.requestedSubdivision; }

// A minimum of 0 returns to the fixed length. qRndrSelectRoutines overwrites these values, so call
// this after it.
int32_t qRndrSetAdaptiveCorrection(int32_t minimum, int32_t maximum, float factor) {
  qRndrPerspective.adaptiveMin = minimum;
  qRndrPerspective.adaptiveMax = maximum;
  qRndrPerspective.adaptiveFactor = factor;
  return minimum;
}

void qRndrSetPerspectiveFarZ(float farZ) {
  if (farZ == 0.0f) return;
  qRndrPerspective.invFarZ = 1.0f / farZ;
}

void qRndrSetPerspectiveInverseZTolerance(float tolerance) {
  QRndrPerspective& p = qRndrPerspective;
  p.invZTolerance = tolerance;
  p.onePlusTolerance = 1.0f + tolerance;
  // A tolerance of -1 would divide by zero; the reciprocal becomes 0 instead.
  p.invOnePlusTolerance = p.onePlusTolerance == 0.0f ? 0.0f : 1.0f / p.onePlusTolerance;
}

// ---- textures and small state -------------------------------------------------------------

void qRndrSetTextureMetrics(QImage* image) {
  if (!image) return;
  const int lw = log2Floor(image->width), lh = log2Floor(image->height);
  image->log2Width = static_cast<uint8_t>(lw);
  image->log2Height = static_cast<uint8_t>(lh);
  image->texScale = 1.0f;
  // textureReady compares these words with the image size and refuses to draw on a mismatch, so
  // run this again whenever the size changes. 256 by 64 gives shift 12, u mask 255 and v mask
  // 0x3F00000.
  image->texWords[kQRndrTexWidthShift] = 20 - lw;
  image->texWords[kQRndrTexUMask] = (1 << lw) - 1;
  image->texWords[kQRndrTexVMask] = static_cast<int32_t>((static_cast<uint32_t>(1) << lh << 20) - 0x100000u);
}

float* qRndrGetColorScale(float* scale) {
  if (scale) *scale = 255.0f;
  return scale;
}

void qRndrSetMipMapping(int32_t on) { qRndrMipMapping = on; }

int32_t qRndrToggleMipMapping() {
  qRndrMipMapping = qRndrMipMapping ? 0 : 1;
  return qRndrMipMapping;
}
