// Shade sets (fog, ambient, light and the current copy) with their packed
// forms for 16-bit blending, and the palette shade indices.
#include <cmath>

#include "qrndr.h"
#include "qrndr_internal.h"
#include "qvid.h"

// Keeps three shade colours and a fourth, current copy, each as floats from 0 to 1 together with
// packed forms in the display's 16-bit layout. A setter clamps its colour, stops if the stored one
// is nearly equal, tells the video layer when the render mode is not 0, and then packs the colour
// again. Selecting copies one of the three sets into the current one, which the pixel and span
// blends read. The packed forms depend on the display's shifts and masks, so after a format change
// they have to be rebuilt from the stored floats.
QRndrShadeSet qRndrFogSet = {};
QRndrShadeSet qRndrAmbientSet = {};
QRndrShadeSet qRndrLightSet = {};
QRndrShadeSet qRndrCurrentShade = {};
int32_t qRndrFogShadeIndex = -1;
int32_t qRndrLightShadeSet = -1;

namespace {

bool is555() {
  int r = 0, g = 0, b = 0;
  qVidGetColorBits(&r, &g, &b);
  return g == 5;
}

// A shift that may come out negative while no display format is set.
int32_t shiftLeft(int32_t v, int s) { return s >= 0 ? v << s : v >> -s; }

// Writes into the caller's array, so the colour passed to a setter comes back clamped.
void clampColour(float c[3]) {
  for (int i = 0; i < 3; ++i) {
    if (!(c[i] >= 0.0f)) c[i] = 0.0f;  // a NaN lands here too
    else if (c[i] > 1.0f) c[i] = 1.0f;
  }
}

// The test is negated so that a NaN counts as different and leads to a rebuild.
bool sameColour(const float a[3], const float b[3]) {
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(a[i] - b[i]) < 0.01f)) return false;
  return true;
}

void buildFromColour(QRndrShadeSet* set, const float c[3]) {
  for (int i = 0; i < 3; ++i) set->colour[i] = c[i];
  int rs = 0, gs = 0, bs = 0;
  uint32_t rm = 0, gm = 0, bm = 0;
  qVidGetColorShifts(&rs, &gs, &bs);
  qVidGetColorMasks(&rm, &gm, &bm);
  int32_t v[3];
  // Rounds to the nearest 0..255 step: 0.5 gives 127.5 + 0.5 = 128.
  for (int i = 0; i < 3; ++i) v[i] = static_cast<int32_t>(c[i] * 255.0f + 0.5f);
  // Red and green are cut to their masks after shifting. Blue is shifted down to bit 0, which
  // drops its low bits by itself: with a shift of 3, 255 becomes 31.
  qRndrBuildShadeSet(set, shiftLeft(v[0], rs) & static_cast<int32_t>(rm), shiftLeft(v[1], gs) & static_cast<int32_t>(gm),
                     shiftLeft(v[2], -bs));
}

// Copies by value: a later change to the source set reaches the current one only through another
// select.
void select(const QRndrShadeSet& set) {
  if (sameColour(qRndrCurrentShade.colour, set.colour)) return;
  qRndrCurrentShade = set;
}

}  // namespace

void qRndrBuildShadeSet(QRndrShadeSet* set, int32_t red, int32_t green, int32_t blue) {
  if (!set) return;
  set->red = red;
  set->green = green;
  set->blue = blue;
  set->pixel = static_cast<uint16_t>(red | green | blue);
  // One pixel in both halves of a word: 0x1234 becomes 0x12341234.
  set->pixelPair = static_cast<uint32_t>(set->pixel) * 0x10001u;
  const uint32_t c = static_cast<uint32_t>((red | blue) << 11) | static_cast<uint32_t>(green >> 5);
  const uint32_t wide = is555() ? qrndr::spread<qrndr::Format555>(set->pixel) : qrndr::spread<qrndr::Format565>(set->pixel);
  // The index k is the weight left to the pixel, so the colour gets 31 - k: all of its share at 0,
  // nothing at 31.
  for (uint32_t k = 0; k < 32; ++k) {
    set->blend[k] = static_cast<int32_t>((31 - k) * c);
    set->spread[k] = (31 - k) * wide;
  }
}

void qRndrSetFogColor(float colour[3]) {
  clampColour(colour);
  if (sameColour(colour, qRndrFogSet.colour)) return;
  if (qVidRenderMode != 0) {
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
      const float c = colour[i] * 255.0f;
      if (c != qVidFogColorInForce[i]) changed = true;
      qVidFogColorInForce[i] = c;
    }
    // Runs after the loop, so the hook finds all three components already stored.
    if (changed && qVidHookTable.applyFogColour) qVidHookTable.applyFogColour();
  }
  buildFromColour(&qRndrFogSet, colour);
}

void qRndrSetAmbientShade(float colour[3]) {
  clampColour(colour);
  if (sameColour(colour, qRndrAmbientSet.colour)) return;
  if (qVidRenderMode != 0) qVidSetFogColor(colour);
  buildFromColour(&qRndrAmbientSet, colour);
}

void qRndrSetLightShadeColor(float colour[3]) {
  clampColour(colour);
  if (sameColour(colour, qRndrLightSet.colour)) return;
  if (qVidRenderMode != 0) qVidSetShadeColor(colour);
  buildFromColour(&qRndrLightSet, colour);
}

void qRndrSelectFogShade() { select(qRndrFogSet); }
void qRndrSelectAmbientShade() { select(qRndrAmbientSet); }
void qRndrSelectLightShade() { select(qRndrLightSet); }

void qRndrShadePixel(int32_t* pixel, int32_t amount) {
  if (!pixel) return;
  uint32_t rm = 0, gm = 0, bm = 0;
  qVidGetColorMasks(&rm, &gm, &bm);
  const QRndrShadeSet& s = qRndrCurrentShade;
  int32_t p = *pixel;
  // Each field moves by floor((target - field) x amount / 256) in its own
  // units; a negative step stays negative, so it never borrows from or
  // carries into the next field.
  auto move = [&](int32_t target, uint32_t mask) {
    const int32_t m = static_cast<int32_t>(mask);
    // The lowest set bit of the mask is one unit of the field: 0x7E0 gives 0x20. A zero mask gives
    // 0, and the step below is then masked to nothing.
    const int32_t unit = m & -m;
    // For mask 0xF800, target 0xF800, field 0 and amount 128 the product shifts to 0x7C00 and is
    // cut to 0x7800, which is 15 of 31.
    p += ((target - (p & m)) * amount >> 8) & ~(unit - 1);
  };
  move(s.red, rm);
  move(s.green, gm);
  move(s.blue, bm);
  *pixel = p;
}

void qRndrGetFogColor(float colour[3]) {
  if (!colour) return;
  for (int i = 0; i < 3; ++i) colour[i] = qRndrFogSet.colour[i];
}

void qRndrFogChangedHook() {}

void qrndr::resetShades() {
  qRndrAmbientSet = QRndrShadeSet{};
  qRndrFogSet = QRndrShadeSet{};
  // Forces the rebuild however close the previous fog colour was.
  qRndrFogSet.colour[0] = -1.0f;
  float fog[3] = {0.04f, 0.04f, 0.04f};
  qRndrSetFogColor(fog);
  qRndrLightSet = qRndrFogSet;
  qRndrCurrentShade = qRndrFogSet;
  qRndrFogShadeIndex = -1;
  qRndrLightShadeSet = -1;
}

// Calls the packing step directly, because the setters would return early on an unchanged colour.
void qrndr::rebuildShades() {
  QRndrShadeSet* sets[] = {&qRndrFogSet, &qRndrAmbientSet, &qRndrLightSet, &qRndrCurrentShade};
  for (QRndrShadeSet* s : sets) {
    const float c[3] = {s->colour[0], s->colour[1], s->colour[2]};
    buildFromColour(s, c);
  }
}
