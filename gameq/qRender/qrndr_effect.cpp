// Screen effects on the finished 16-bit picture: tint, static, blurs, ripple,
// green filter and a few more, on the screen-effect target.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qrndr_2d.h"
#include "qvid.h"

// Changes a 16-bit picture in place through the pointer, size and pitch held in qRndrEffect.
// qRndrAllocScreenEffects makes the random table and the scratch picture and also clears the
// target, so qRndrSetEffectTarget has to follow it before the software effects do anything. Noise
// takes its bytes from the table; blur and ripple build new pixels in the scratch picture, since
// they read neighbours of the pixels they replace. The tint takes two steps, qRndrSetTint storing
// it and qRndrApplyTint blending it in, except in render mode 1, where it goes straight to the
// device.
QRndrEffectTarget qRndrEffect = {};
QRndrTint qRndrTintState = {};

namespace {

uint8_t* gRandom = nullptr;
uint16_t* gScratch = nullptr;

struct Masks {
  uint32_t r, g, b;
  bool is565;
};

// Six green bits select the 5-6-5 layout; any other count is treated as 5-5-5.
Masks masks() {
  int rb = 0, gb = 0, bb = 0;
  qVidGetColorBits(&rb, &gb, &bb);
  return gb == 6 ? Masks{0xF800, 0x07E0, 0x001F, true} : Masks{0x7C00, 0x03E0, 0x001F, false};
}

// The step is in pixels, not bytes, and y is not checked: callers clamp it first.
inline uint16_t* row(int32_t y) { return qRndrEffect.pixels + static_cast<ptrdiff_t>(y) * qRndrEffect.pitchPixels; }

bool ready() { return qRndrEffect.pixels && qRndrEffect.width > 0 && qRndrEffect.height > 0; }

// Scratch rows are packed at the target's width, not its pitch, so a target within both limits
// fits the allocation.
bool scratchFits() {
  return gScratch && qRndrEffect.width <= kQRndrScratchWidth && qRndrEffect.height <= kQRndrScratchHeight;
}

// Bounds of the effects that count right and bottom exclusively: a given
// rectangle is held to the target.
struct Area {
  int32_t left, top, right, bottom;
};
// A rectangle wholly outside the target comes back with right below left or bottom below top, so
// callers test the column count before using it.
Area exclusiveArea(const int32_t* rect) {
  const int32_t w = qRndrEffect.width, h = qRndrEffect.height;
  Area a = rect ? Area{rect[0], rect[1], rect[2], rect[3]} : Area{0, 0, w - 1, h - 1};
  a.left = std::max(a.left, 0);
  a.top = std::max(a.top, 0);
  a.right = std::min(a.right, w);
  a.bottom = std::min(a.bottom, h);
  return a;
}

// Picks where in the random table a row starts, so that rows do not repeat one pattern. The
// product is formed in 64 bits to keep a large table from overflowing it.
int32_t randomStart(int32_t columns) {
  // One byte past the walked ones is read too, so the walk ends a byte early.
  const int32_t room = std::max(kQRndrRandomTableSize - 1 - columns, 0);
  return static_cast<int32_t>(static_cast<int64_t>(qRndrRand()) * room / 32767);
}

// Weighs three pixels 1-2-1 and divides by 4. Red and blue share one sum because the green gap
// between them takes blue's two carry bits; green is summed apart. The final masks drop the
// fraction bits shifted into a neighbouring field. Blues of 10, 20 and 31 give (10 + 40 + 31) >> 2
// = 20.
uint16_t blur3(uint32_t a, uint32_t p, uint32_t b, uint32_t rb, uint32_t g) {
  const uint32_t x = (((a & rb) + 2 * (p & rb) + (b & rb)) >> 2) & rb;
  const uint32_t y = (((a & g) + 2 * (p & g) + (b & g)) >> 2) & g;
  return static_cast<uint16_t>(x | y);
}

}  // namespace

const uint8_t* qRndrRandomTable() { return gRandom; }

// May be called again: existing buffers are kept, while the table is refilled and the target
// cleared. A failed allocation leaves a null pointer, which the effects that need that buffer test
// for.
void qRndrAllocScreenEffects() {
  if (!gRandom) gRandom = static_cast<uint8_t*>(std::malloc(kQRndrRandomTableSize));
  if (gRandom)
    for (int32_t i = 0; i < kQRndrRandomTableSize; ++i) gRandom[i] = static_cast<uint8_t>(qRndrRand());
  if (!gScratch)
    gScratch = static_cast<uint16_t*>(std::malloc(size_t{kQRndrScratchWidth} * kQRndrScratchHeight * 2));
  qRndrEffect = QRndrEffectTarget{};
}

// Clearing the pointers lets a later qRndrAllocScreenEffects allocate afresh and makes a second
// call harmless. The target's pixels are not freed, as they belong to the caller.
void qRndrFreeScreenEffects() {
  std::free(gRandom);
  std::free(gScratch);
  gRandom = nullptr;
  gScratch = nullptr;
}

// The pitch comes in bytes; half of it is the step in 16-bit pixels that row() uses.
void qRndrSetEffectTarget(uint16_t* pixels, int32_t width, int32_t height, int32_t pitch) {
  qRndrEffect = QRndrEffectTarget{pixels, width, height, pitch, pitch / 2};
}

// ---- tint ------------------------------------------------------------------------------

void qRndrSetTint(uint16_t colour, double intensity, const int32_t* rect) {
  // The 3D device tints through a quad over the viewport, the intensity as
  // its alpha.
  if (qVidRenderMode == 1) {
    const QVidRect* screen = qVidGetScreenRect();
    if (!rect && !screen) return;
    const QVidRect r = rect ? QVidRect{rect[0], rect[1], rect[2], rect[3]} : *screen;
    qVidD3DSetViewportTint(colour, static_cast<float>(intensity), &r);
    return;
  }
  QRndrTint& t = qRndrTintState;
  if (rect) {
    t.left = rect[0];
    t.top = rect[1];
    t.right = rect[2];
    t.bottom = rect[3];
  } else {
    // Matches the loops of qRndrApplyTint, which count the right column inclusively and the bottom
    // row exclusively.
    t.left = 0;
    t.top = 0;
    t.right = qRndrEffect.width - 1;
    t.bottom = qRndrEffect.height;
  }
  t.colour = colour;
  t.intensity = intensity;
  t.armed = 1;
}

void qRndrClearTint() { qRndrTintState.armed = 0; }

void qRndrApplyTint() {
  const QRndrTint& t = qRndrTintState;
  if (!t.armed || !ready()) return;
  const Masks m = masks();
  // Both weights are cut down to 32nds, so they may add up to 31: an intensity of 0.3 gives 9 and
  // 22, which darkens the picture slightly.
  const int32_t g = static_cast<int32_t>(t.intensity * 32.0), k = static_cast<int32_t>((1.0 - t.intensity) * 32.0);
  const uint32_t fields[3] = {m.r, m.g, m.b};
  uint32_t add = 0;
  // The tint's share is the same for the whole picture, so it is worked out once, field by field.
  // At intensity 0.5 a blue of 31 adds 31 * 16 / 32 = 15.
  for (uint32_t f : fields) add |= (static_cast<uint32_t>(t.colour & f) * static_cast<uint32_t>(g) / 32) & f;
  // Clamped again here because the target may have changed since the tint was stored.
  const int32_t x0 = std::max(t.left, 0), x1 = std::min(t.right, qRndrEffect.width - 1);
  const int32_t y0 = std::max(t.top, 0), y1 = std::min(t.bottom, qRndrEffect.height);
  for (int32_t y = y0; y < y1; ++y) {
    uint16_t* p = row(y);
    for (int32_t x = x0; x <= x1; ++x) {
      uint32_t v = 0;
      for (uint32_t f : fields) v |= (static_cast<uint32_t>(p[x] & f) * static_cast<uint32_t>(k) / 32) & f;
      // A plain sum does not carry between fields as long as the intensity lies in 0 to 1, since
      // the weights then total at most 32. With the 15 above, a blue of 20 becomes 10 + 15 = 25.
      p[x] = static_cast<uint16_t>(v + add);
    }
  }
}

// ---- static and noise ---------------------------------------------------------------------

void qRndrStaticNoise(double density, const int32_t* rect, uint16_t c0, uint16_t c1, uint16_t c2) {
  if (!ready() || !gRandom) return;
  const int32_t threshold = static_cast<int32_t>(density * 256.0);
  const Area a = exclusiveArea(rect);
  const int32_t columns = a.right - a.left;
  if (columns <= 0) return;
  for (int32_t y = a.top; y < a.bottom; ++y) {
    const uint8_t* r = gRandom + randomStart(columns);
    uint16_t* p = row(y);
    for (int32_t x = 0; x < columns; ++x) {
      const uint8_t b = r[x];
      // The next byte decides whether the pixel is hit and the current one picks among three
      // nearly equal colour ranges, so a low density does not favour c0. A density of 0.25 gives a
      // threshold of 64, which bytes 0 to 63 pass.
      if (r[x + 1] < threshold) p[a.left + x] = b < 85 ? c0 : b < 171 ? c1 : c2;
    }
  }
}

void qRndrGreyNoise(double density, const int32_t* rect) {
  // Below 1/256 the threshold would be 0 and no byte could pass.
  if (!ready() || !gRandom || density < 1.0 / 256.0) return;
  const Masks m = masks();
  const int32_t threshold = static_cast<int32_t>(density * 256.0);
  const Area a = exclusiveArea(rect);
  const int32_t columns = a.right - a.left;
  if (columns <= 0) return;
  for (int32_t y = a.top; y < a.bottom; ++y) {
    const uint8_t* r = gRandom + randomStart(columns);
    uint16_t* p = row(y);
    for (int32_t x = 0; x < columns; ++x) {
      if (r[x] >= threshold) continue;
      // The byte that passed the threshold also gives the grey, so low densities yield dark
      // specks: 1/16 gives a threshold of 16 and greys 0 to 15. In 5-6-5 the green is doubled to
      // fill its sixth bit.
      const uint32_t v = r[x] & 31;
      p[a.left + x] = static_cast<uint16_t>(m.is565 ? (v << 11 | (v << 1) << 5 | v) : (v << 10 | v << 5 | v));
    }
  }
}

// ---- blurs ----------------------------------------------------------------------------------

void qRndrBlur(const int32_t* rect, int32_t mode) {
  // Mode 1 blurs along rows, mode 2 along columns, and any other value does both. The rectangle's
  // right and bottom are inclusive here, unlike in exclusiveArea.
  if (!ready() || !scratchFits()) return;
  const Masks m = masks();
  const uint32_t rb = m.r | m.b;
  const int32_t w = qRndrEffect.width, h = qRndrEffect.height;
  const int32_t left = rect ? rect[0] : 0, top = rect ? rect[1] : 0;
  const int32_t right = rect ? rect[2] : w - 1, bottom = rect ? rect[3] : h - 1;
  auto scratch = [&](int32_t y) { return gScratch + static_cast<ptrdiff_t>(y) * w; };
  if (mode == 1) {
    const int32_t y0 = std::max(top, 0), y1 = std::min(bottom, h - 1);
    // Columns 0 and w - 1 lack a neighbour on one side and stay as they are.
    const int32_t x0 = std::max(left, 1), x1 = std::min(right, w - 1) - 1;
    if (x1 < x0) return;
    for (int32_t y = y0; y <= y1; ++y) {
      const uint16_t* p = row(y);
      uint16_t* s = scratch(y);
      for (int32_t x = x0; x <= x1; ++x) s[x] = blur3(p[x - 1], p[x], p[x + 1], rb, m.g);
      // A row can go back at once, because the horizontal blur of the next row does not read it.
      std::memcpy(row(y) + x0, s + x0, static_cast<size_t>(x1 - x0 + 1) * 2);
    }
  } else if (mode == 2) {
    const int32_t y0 = std::max(top, 1), y1 = std::min(bottom, h - 1) - 1;
    const int32_t x0 = std::max(left, 0), x1 = std::min(right, w - 1);
    if (x1 < x0 || y1 < y0) return;
    for (int32_t y = y0; y <= y1; ++y) {
      const uint16_t *up = row(y - 1), *p = row(y), *down = row(y + 1);
      uint16_t* s = scratch(y);
      for (int32_t x = x0; x <= x1; ++x) s[x] = blur3(up[x], p[x], down[x], rb, m.g);
    }
    // Copied back only after all rows are done: row y + 1 still needs the unblurred row y as its
    // upper neighbour.
    for (int32_t y = y0; y <= y1; ++y)
      std::memcpy(row(y) + x0, scratch(y) + x0, static_cast<size_t>(x1 - x0 + 1) * 2);
  } else {
    const int32_t y0 = std::max(top, 1), y1 = std::min(bottom, h - 1) - 1;
    const int32_t x0 = std::max(left, 0), x1 = std::min(right, w - 1);
    if (x1 < x0 || y1 + 1 < y0 - 1) return;
    const size_t span = static_cast<size_t>(x1 - x0 + 1) * 2;
    // The border rows have no vertical blur but enter the scratch unchanged, because the
    // horizontal pass below reads its whole input from there.
    std::memcpy(scratch(y0 - 1) + x0, row(y0 - 1) + x0, span);
    for (int32_t y = y0; y <= y1; ++y) {
      const uint16_t *up = row(y - 1), *p = row(y), *down = row(y + 1);
      uint16_t* s = scratch(y);
      for (int32_t x = x0; x <= x1; ++x) s[x] = blur3(up[x], p[x], down[x], rb, m.g);
    }
    // Skipped when both border rows are the same one, as in a picture one row high: y0 is 1, y1 is
    // -1, and row 0 is already copied.
    if (y1 + 1 > y0 - 1) std::memcpy(scratch(y1 + 1) + x0, row(y1 + 1) + x0, span);
    for (int32_t y = y0 - 1; y <= y1 + 1; ++y) {
      const uint16_t* s = scratch(y);
      uint16_t* p = row(y);
      // The end columns get just the vertical blur, having no neighbour within the span on one
      // side.
      p[x0] = s[x0];
      for (int32_t x = x0 + 1; x < x1; ++x) p[x] = blur3(s[x - 1], s[x], s[x + 1], rb, m.g);
      p[x1] = s[x1];
    }
  }
}

// ---- ripple ------------------------------------------------------------------------------------

void qRndrRipple(int32_t cx, int32_t cy, int32_t inner, int32_t outer, int32_t amplitude, float wavelength,
                 float phase, const int32_t* rect) {
  if (!ready() || !scratchFits()) return;
  // An outer radius below 1 becomes 0, which the test against inner then rejects.
  const int32_t R = outer < 1 ? 0 : outer;
  inner = std::max(inner, 0);
  if (inner >= R) return;
  const int32_t w = qRndrEffect.width, h = qRndrEffect.height;
  // The bounds never reach past the target.
  int32_t bl = rect ? rect[0] : 0, bt = rect ? rect[1] : 0;
  int32_t br = rect ? rect[2] : w - 1, bb = rect ? rect[3] : h - 1;
  bl = std::max(bl, 0);
  bt = std::max(bt, 0);
  br = std::min(br, w);
  bb = std::min(bb, h);
  const int32_t half = R + std::abs(amplitude);
  if (cx + half < bl || cx - half > br || cy + half < bt || cy - half > bb) return;
  // When the disc widened by the amplitude lies inside the bounds, the tests per pixel are left
  // out.
  const bool check = !(cx - half >= bl && cx + half < br && cy - half >= bt && cy + half < bb);
  auto in = [&](int32_t x, int32_t y) { return x >= bl && x < br && y >= bt && y < bb; };
  // Every radius gets its entry: the square-root estimate may land below the
  // inner ring's index.
  std::vector<float> A(static_cast<size_t>(R) + 1), B(static_cast<size_t>(R) + 1);
  A[0] = std::sin(phase) * static_cast<float>(amplitude);
  // Set by hand, since 1 / 0 would not be finite and the square-root estimate may truncate to 0.
  B[0] = 1.0f;
  for (int32_t k = 1; k <= R; ++k) {
    A[static_cast<size_t>(k)] = std::sin(static_cast<float>(k) / wavelength + phase) * static_cast<float>(amplitude);
    B[static_cast<size_t>(k)] = 1.0f / static_cast<float>(k);
  }
  const int32_t in2 = inner * inner, out2 = R * R;
  for (int32_t dy = -R; dy <= R; ++dy)
    for (int32_t dx = -R; dx <= R; ++dx) {
      const int32_t tx = cx + dx, ty = cy + dy;
      if (check && !in(tx, ty)) continue;
      const int32_t d2 = dx * dx + dy * dy;
      int32_t sx = tx, sy = ty;
      if (d2 > in2 && d2 < out2) {
        const int32_t k = std::min(static_cast<int32_t>(qRndrApproxSqrt(static_cast<float>(d2))), R);
        // Dividing by the radius turns (dx, dy) into a unit direction, so the source moves along
        // the radius by the wave's height. For dx 30, dy 40, index 50 and height 5, s is 0.1 and
        // the source lies 3 right and 4 down.
        const float s = A[static_cast<size_t>(k)] * B[static_cast<size_t>(k)];
        sx = tx + static_cast<int32_t>(static_cast<float>(dx) * s);
        sy = ty + static_cast<int32_t>(static_cast<float>(dy) * s);
        // A source outside the bounds falls back to the pixel itself.
        if (check && !in(sx, sy)) {
          sx = tx;
          sy = ty;
        }
      }
      // Goes to the scratch so that later pixels still read the undisturbed picture.
      gScratch[static_cast<ptrdiff_t>(ty) * w + tx] = row(sy)[sx];
    }
  // Stops one short of R on both axes without loss: at dx or dy equal to R the distance is not
  // below the outer radius, so those pixels were copied unchanged.
  for (int32_t dy = -R; dy < R; ++dy)
    for (int32_t dx = -R; dx < R; ++dx) {
      const int32_t tx = cx + dx, ty = cy + dy;
      if (check && !in(tx, ty)) continue;
      row(ty)[tx] = gScratch[static_cast<ptrdiff_t>(ty) * w + tx];
    }
}

// ---- filters ------------------------------------------------------------------------------------

namespace {

// Rows top..bottom - 1 and the columns left..right in pairs (an odd last
// column left out).
template <class Fn>
void pairs(const int32_t* rect, Fn&& fn) {
  const Area a = exclusiveArea(rect);
  // Here right is inclusive, so it is held to the last column. Left 10 and right 20 count 11
  // columns, cut to 10.
  const int32_t right = std::min(a.right, qRndrEffect.width - 1);
  int32_t count = right - a.left + 1;
  if (count <= 0) return;
  count &= ~1;
  for (int32_t y = a.top; y < a.bottom; ++y) {
    uint16_t* p = row(y) + a.left;
    for (int32_t x = 0; x < count; ++x) p[x] = fn(p[x]);
  }
}

}  // namespace

void qRndrGreenFilter(const int32_t* rect) {
  // The Direct3D path filters through the viewport tint; nothing here.
  if (qVidRenderMode == 1 || !ready()) return;
  const Masks m = masks();
  pairs(rect, [&](uint16_t p) { return static_cast<uint16_t>(p & m.g); });
}

void qRndrDimRedGreen(const int32_t* rect) {
  if (qVidRenderMode == 1 || !ready()) return;
  const Masks m = masks();
  pairs(rect, [&](uint16_t p) {
    // Halves red and green. Masking after the shift keeps red's lowest bit out of green and
    // green's out of blue.
    return static_cast<uint16_t>(((p & m.r) >> 1 & m.r) | ((p & m.g) >> 1 & m.g) | (p & m.b));
  });
}

void qRndrWaveColumns(int32_t amplitude, int32_t period, int32_t phase, const int32_t* rect) {
  if (period < 1 || !ready()) return;
  const Area a = exclusiveArea(rect);
  const int32_t height = a.bottom - a.top;
  for (int32_t i = 0; i < period; ++i) {
    const int32_t offset = static_cast<int32_t>(
        amplitude * std::sin(static_cast<double>(i) / period + static_cast<double>(phase)));
    // The rows that have a source inside the area; the others keep their pixels. With height 100
    // and offset 3, rows 0 to 96 take rows 3 to 99.
    const int32_t n = height - std::abs(offset);
    if (n <= 0) continue;
    for (int32_t x = a.left + i; x < a.right; x += period) {
      // The copy runs in place, so its direction matters: a positive offset reads from below and
      // goes downwards, a negative one reads from above and goes upwards. The reverse order would
      // smear pixels already written.
      if (offset >= 0) {
        for (int32_t r = 0; r < n; ++r) row(a.top + r)[x] = row(a.top + r + offset)[x];
      } else {
        for (int32_t r = height - 1; r >= height - n; --r) row(a.top + r)[x] = row(a.top + r + offset)[x];
      }
    }
  }
}

void qRndrWaveRows(int32_t amplitude, int32_t period, int32_t phase, const int32_t* rect) {
  if (period < 1 || !ready()) return;
  const Area a = exclusiveArea(rect);
  const int32_t width = a.right - a.left;
  for (int32_t i = 0; i < period; ++i) {
    const int32_t offset = static_cast<int32_t>(
        amplitude * std::sin(static_cast<double>(i) / period + static_cast<double>(phase)));
    const int32_t n = width - std::abs(offset);
    if (n <= 0) continue;
    for (int32_t y = a.top + i; y < a.bottom; y += period) {
      uint16_t* p = row(y) + a.left;
      // A positive offset moves the row right, so it is copied from its right end: with width 100
      // and offset 3, columns 99 down to 3 take 96 down to 0. A negative offset runs the other way
      // for the same reason.
      if (offset >= 0) {
        for (int32_t c = width - 1; c >= width - n; --c) p[c] = p[c - offset];
      } else {
        for (int32_t c = 0; c < n; ++c) p[c] = p[c - offset];
      }
    }
  }
}

// Keeps the even columns of the upper half of the rows; rows are not skipped. A null dest writes
// into the picture itself and ignores the pitch passed in.
void qRndrHalfWidthCopy(uint16_t* dest, int32_t destPitchPixels) {
  if (!ready()) return;
  if (!dest) {
    dest = qRndrEffect.pixels;
    destPitchPixels = qRndrEffect.pitchPixels;
  }
  for (int32_t y = 0; y < qRndrEffect.height / 2; ++y) {
    const uint16_t* s = row(y);
    uint16_t* d = dest + static_cast<ptrdiff_t>(y) * destPitchPixels;
    // In place this reads at 2 * x, never behind the write at x, so no source pixel is lost before
    // it is read.
    for (int32_t x = 0; x < qRndrEffect.width / 2; ++x) d[x] = s[2 * x];
  }
}
