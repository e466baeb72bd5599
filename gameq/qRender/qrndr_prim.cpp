// 2D primitives on the drawing target: lines (plain, dashed, clipped),
// pixels, circles, scattered lines and circles, the fading thick line list of
// the screen-effect target, and the point sprites of the draw lists.
#include <algorithm>
#include <cstddef>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "qrndr_2d.h"
#include "qrndr_span.h"
#include "qvid.h"

namespace {

// Every scatter in the noisy circle and the jittered line draws from this one state, so their
// pixels depend on the seed and on how many draws came before. Adding, dropping or reordering a
// draw changes all later ones.
uint32_t gRandState = 1;

using BlendFn = uint16_t (*)(uint16_t, uint16_t, int32_t);

// Six green bits mean 565; anything else is handled as 555.
bool is565() {
  int r = 0, g = 0, b = 0;
  qVidGetColorBits(&r, &g, &b);
  return g == 6;
}

BlendFn blendFn() { return is565() ? qRndrBlendPixel565 : qRndrBlendPixel555; }

// The pitch counts bytes, so the row step is taken on a byte pointer and only x moves in 16-bit
// pixels. There is no range check here: callers clip first or pass points already in range.
inline uint16_t* at(uint16_t* pixels, int32_t pitch, int32_t x, int32_t y) {
  return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch) + x;
}

// The line walk: major + 1 pixels, the error term starting at major / 2.
template <class Fn>
void walk(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Fn&& fn) {
  // From (0,0) to (4,2) the error starts at 2 and runs 4, 6 (less 4 is 2), 4, 6 (less 4 is 2),
  // giving (0,0), (1,0), (2,1), (3,1), (4,2). Two equal ends take the second branch and give one
  // pixel.
  const int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int32_t sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
  int32_t x = x0, y = y0;
  if (dx > dy) {
    int32_t err = dx / 2;
    for (int32_t i = 0; i <= dx; ++i) {
      fn(x, y);
      err += dy;
      x += sx;
      if (err > dx) {
        err -= dx;
        y += sy;
      }
    }
  } else {
    int32_t err = dy / 2;
    for (int32_t i = 0; i <= dy; ++i) {
      fn(x, y);
      err += dx;
      y += sy;
      if (err > dy) {
        err -= dy;
        x += sx;
      }
    }
  }
}

// Zero means inside, with all four edges inclusive. For two ends, a non-zero AND means both lie
// beyond the same edge, so the line cannot cross the rectangle; a zero OR means both are inside.
int32_t outcode(int32_t x, int32_t y, const QRndrRect& r) {
  int32_t c = 0;
  if (x < r.left) c |= 1;
  else if (x > r.right) c |= 2;
  if (y < r.top) c |= 4;
  else if (y > r.bottom) c |= 8;
  return c;
}

// A null rectangle means no limit at all.
bool inside(int32_t x, int32_t y, const QRndrRect* r) {
  return !r || (x >= r->left && x <= r->right && y >= r->top && y <= r->bottom);
}

// Maps a draw of 0 to -amplitude and 32767 to +amplitude, using one random number per call.
float scatter(float amplitude) {
  return (static_cast<float>(qRndrRand()) / 32767.0f * 2.0f - 1.0f) * amplitude;
}

uint16_t* target() { return qRndrTarget.pixels; }

}  // namespace

// The unsigned multiply and add wrap modulo 2^32, and bits 16 to 30 are returned, giving 0 to
// 32767. From state 1 the new state is 2745024, which returns 41.
int32_t qRndrRand() {
  gRandState = gRandState * 214013u + 2531011u;
  return static_cast<int32_t>((gRandState >> 16) & 0x7FFF);
}

void qRndrSeedRand(uint32_t seed) { gRandState = seed; }

// Shifting the float's bits right halves its exponent, and the constant puts back the half of the
// bias lost by that. 4.0 gives exactly 2.0, 2.0 gives 1.5, and 0 gives a tiny positive number
// rather than 0. Meant for values that are not negative.
float qRndrApproxSqrt(float v) {
  return std::bit_cast<float>((std::bit_cast<uint32_t>(v) >> 1) + 0x1FC00000u);
}

// ---- line routines --------------------------------------------------------------------

void qRndrLineRoutinePlain(uint16_t* pixels, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           uint16_t colour, int32_t, const QRndrRect*) {
  // The rectangle parameter is ignored, so both ends must already lie on the surface.
  if (!pixels) return;
  walk(x0, y0, x1, y1, [&](int32_t x, int32_t y) { *at(pixels, pitch, x, y) = colour; });
}

void qRndrLineRoutineDashed(uint16_t* pixels, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                            uint16_t colour, int32_t dashes, const QRndrRect*) {
  if (!pixels) return;
  const int32_t major = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  // A stretch lasts run + 1 pixels, since k counts from 0 through run before it flips. The dash
  // count covers drawn and blank stretches together: 10 pixels with 2 dashes give run 5, so 6
  // pixels are drawn and 4 left. The floor of 1 keeps the division from failing on zero.
  const int32_t run = (major + 1) / std::max(dashes, 1);
  int32_t k = 0;
  bool on = true;
  walk(x0, y0, x1, y1, [&](int32_t x, int32_t y) {
    if (on) *at(pixels, pitch, x, y) = colour;
    if (k < run) {
      ++k;
    } else {
      k = 0;
      on = !on;
    }
  });
}

void qRndrLineRoutineClipped(uint16_t* pixels, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             uint16_t colour, int32_t, const QRndrRect* clip) {
  if (!pixels || !clip) return;
  const QRndrRect& r = *clip;
  const int32_t c0 = outcode(x0, y0, r), c1 = outcode(x1, y1, r);
  if (c0 & c1) return;
  if (c0 | c1) {
    // Both slopes come from the original ends, before anything moves, so clipping one end does not
    // bend the line for the other. A vertical or horizontal line gets 0 in place of a division by
    // zero.
    const float s = x1 != x0 ? static_cast<float>(y1 - y0) / static_cast<float>(x1 - x0) : 0.0f;
    const float t = y1 != y0 ? static_cast<float>(x1 - x0) / static_cast<float>(y1 - y0) : 0.0f;
    auto clipX = [&](int32_t& x, int32_t& y) {
      // With slope 0.5, left edge 0 and x = -10, y moves by 5 and x becomes 0. The cast truncates
      // toward zero, so a moved end can be a fraction of a pixel off the true line.
      if (x < r.left) {
        y += static_cast<int32_t>(s * static_cast<float>(r.left - x));
        x = r.left;
      } else if (x > r.right) {
        y += static_cast<int32_t>(s * static_cast<float>(r.right - x));
        x = r.right;
      }
    };
    clipX(x0, y0);
    clipX(x1, y1);
    // Moving the ends in x may have left both above or both below the rectangle, as when a line
    // passes outside a corner, so that is tested again here.
    if (y0 < r.top) {
      if (y1 < r.top) return;
      x0 += static_cast<int32_t>(static_cast<float>(r.top - y0) * t);
      y0 = r.top;
    } else if (y0 > r.bottom) {
      if (y1 > r.bottom) return;
      x0 += static_cast<int32_t>(static_cast<float>(r.bottom - y0) * t);
      y0 = r.bottom;
    }
    // The first end is within the rows by now, so the two can no longer share an outside edge and
    // no further rejection is needed.
    if (y1 < r.top) {
      x1 += static_cast<int32_t>(static_cast<float>(r.top - y1) * t);
      y1 = r.top;
    } else if (y1 > r.bottom) {
      x1 += static_cast<int32_t>(static_cast<float>(r.bottom - y1) * t);
      y1 = r.bottom;
    }
  }
  // The walk restarts its error term at the new ends, so the pixels may differ slightly from those
  // of the same line drawn unclipped.
  qRndrLineRoutinePlain(pixels, pitch, x0, y0, x1, y1, colour, 0, nullptr);
}

// ---- primitives ----------------------------------------------------------------------

void qRndrLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour) {
  qRndrLineRoutinePlain(target(), qRndrTarget.pitch, x0, y0, x1, y1, colour, 0, nullptr);
}

void qRndrLine2(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour) {
  qRndrLine(x0, y0, x1, y1, colour);
}

void qRndrDashedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour, int32_t dashes) {
  qRndrLineRoutineDashed(target(), qRndrTarget.pitch, x0, y0, x1, y1, colour, dashes, nullptr);
}

void qRndrPolyline(const int32_t* points, int32_t count, const QRndrRect* rect, uint16_t colour) {
  if (!points || !rect) return;
  // The count is of segments, not points: 3 segments read 4 points, or 8 integers. Inner points
  // are drawn by both neighbouring segments.
  for (int32_t i = 0; i < count; ++i)
    qRndrLineRoutineClipped(target(), qRndrTarget.pitch, points[2 * i], points[2 * i + 1], points[2 * i + 2],
                            points[2 * i + 3], colour, 0, rect);
}

// The point is not clipped; x and y must already be on the target.
void qRndrPlot(int32_t x, int32_t y, uint16_t colour) {
  if (target()) *at(target(), qRndrTarget.pitch, x, y) = colour;
}

// The midpoint circle: the eight symmetric points of each step, in a fixed
// order (the noisy circle's scatter depends on it).
template <typename Plot>
static void walkCircle(int32_t cx, int32_t cy, int32_t radius, Plot plot) {
  // For radius 3 the state (x, y, d) goes (3,0,-2), (3,1,1), (2,2,2), then x falls below y and the
  // walk stops. Steps with y = 0 or x = y plot points twice, which does no harm to an opaque
  // colour but still uses up random draws in the noisy circle.
  int32_t x = radius, y = 0, d = 1 - radius;
  while (x >= y) {
    plot(cx + x, cy + y);
    plot(cx - x, cy + y);
    plot(cx + x, cy - y);
    plot(cx - x, cy - y);
    plot(cx + y, cy + x);
    plot(cx - y, cy + x);
    plot(cx + y, cy - x);
    plot(cx - y, cy - x);
    if (d >= 0) {
      d += 2 * (y - x) + 5;
      --x;
    } else {
      d += 2 * y + 3;
    }
    ++y;
  }
}

void qRndrCircle(int32_t cx, int32_t cy, int32_t radius, uint16_t colour, const QRndrRect* rect) {
  if (radius < 1 || !target()) return;
  auto plot = [&](int32_t px, int32_t py) {
    if (inside(px, py, rect)) *at(target(), qRndrTarget.pitch, px, py) = colour;
  };
  walkCircle(cx, cy, radius, plot);
}

void qRndrNoisyCircle(int32_t cx, int32_t cy, int32_t radius, uint16_t colour, float noise, const QRndrRect* rect) {
  if (radius <= 0 || !target()) return;
  // The reach is a tenth of the radius times the noise: radius 50 with noise 1 scatters by up to 5
  // pixels on each axis.
  const float amp = static_cast<float>(radius) * noise * 0.1f;
  auto plot = [&](int32_t px, int32_t py) {
    // Both draws are made, x before y, ahead of the rectangle test, so clipping never shifts the
    // random sequence for later points.
    const int32_t sx = static_cast<int32_t>(static_cast<float>(px) + scatter(amp));
    const int32_t sy = static_cast<int32_t>(static_cast<float>(py) + scatter(amp));
    if (inside(sx, sy, rect)) *at(target(), qRndrTarget.pitch, sx, sy) = colour;
  };
  walkCircle(cx, cy, radius, plot);
}

void qRndrLineJitter(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour, float noise,
                     const QRndrRect* rect) {
  if (!target()) return;
  const float dx = static_cast<float>(x1 - x0), dy = static_cast<float>(y1 - y0);
  // The approximate root is enough for a scatter width: a 3 by 4 line counts as 5.125 long instead
  // of 5.
  const float amp = qRndrApproxSqrt(dx * dx + dy * dy) * noise * 0.1f;
  walk(x0, y0, x1, y1, [&](int32_t x, int32_t y) {
    const int32_t sx = static_cast<int32_t>(static_cast<float>(x) + scatter(amp));
    const int32_t sy = static_cast<int32_t>(static_cast<float>(y) + scatter(amp));
    if (inside(sx, sy, rect)) *at(target(), qRndrTarget.pitch, sx, sy) = colour;
  });
}

void qRndrLine8(uint8_t* pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value) {
  if (!pixels) return;
  // This buffer holds one byte per pixel but is stepped with the drawing target's byte pitch, so
  // its rows must be laid out with that same pitch.
  const int32_t pitch = qRndrTarget.pitch;
  const int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int32_t sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
  // The error starts at 0 here, not at half the major length, so the pixels can differ from those
  // of the 16-bit lines between the same ends.
  int32_t x = x0, y = y0, err = 0;
  if (dx > dy) {
    for (int32_t i = 0; i <= dx; ++i) {
      pixels[static_cast<ptrdiff_t>(y) * pitch + x] = value;
      err += dy;
      x += sx;
      if (err > dx) {
        err -= dx;
        y += sy;
      }
    }
  } else {
    for (int32_t i = 0; i <= dy; ++i) {
      pixels[static_cast<ptrdiff_t>(y) * pitch + x] = value;
      err += dx;
      y += sy;
      if (err > 0) {
        err -= dy;
        x += sx;
      }
    }
  }
}

// ---- the fading thick line list ---------------------------------------------------------

void qRndrDrawLineList(const QRndrLineRecord* lines, int32_t count, const QRndrRect* rect) {
  const QRndrEffectTarget& t = qRndrEffect;
  if (!lines || !t.pixels || t.width <= 0 || t.height <= 0) return;
  QRndrRect area = rect ? *rect : QRndrRect{0, 0, t.width - 1, t.height - 1};
  // The caller's rectangle is cut down to the effect target because the pixel loop below writes
  // without a test of its own.
  area.left = std::max(area.left, 0);
  area.top = std::max(area.top, 0);
  area.right = std::min(area.right, t.width - 1);
  area.bottom = std::min(area.bottom, t.height - 1);
  const BlendFn blend = blendFn();
  for (int32_t n = 0; n < count; ++n) {
    const QRndrLineRecord& rec = lines[n];
    const int32_t th = rec.thickness;
    // The thick copies sit up to thickness - 1 pixels beside the walked line, on either side
    // depending on its direction. Keeping the centre walk this far from every edge keeps the
    // copies inside too; a record whose inset area is empty is skipped.
    const QRndrRect in{area.left + th, area.top + th, area.right - th, area.bottom - th};
    if (in.left > in.right || in.top > in.bottom) continue;
    // The walk starts at the offset end and finishes at the record's own position, so
    // startIntensity belongs to the offset end.
    int32_t x0 = rec.x + rec.dx, y0 = rec.y + rec.dy, x1 = rec.x, y1 = rec.y;
    if (outcode(x0, y0, in) & outcode(x1, y1, in)) continue;
    // Each end clipped in turn along the line, the slope taken afresh from
    // the current ends.
    auto clipXEnd = [&](int32_t& x, int32_t& y, int32_t ox, int32_t oy) {
      const int32_t edge = x < in.left ? in.left : x > in.right ? in.right : x;
      if (edge == x) return;
      if (ox != x) y += static_cast<int32_t>(static_cast<float>(oy - y) / static_cast<float>(ox - x) *
                                             static_cast<float>(edge - x));
      x = edge;
    };
    auto clipYEnd = [&](int32_t& x, int32_t& y, int32_t ox, int32_t oy) {
      const int32_t edge = y < in.top ? in.top : y > in.bottom ? in.bottom : y;
      if (edge == y) return;
      if (oy != y) x += static_cast<int32_t>(static_cast<float>(ox - x) / static_cast<float>(oy - y) *
                                             static_cast<float>(edge - y));
      y = edge;
    };
    clipXEnd(x0, y0, x1, y1);
    clipXEnd(x1, y1, x0, y0);
    // Moving the ends in x changes their y, so a line that looked possible before may now lie
    // wholly above or below.
    if (outcode(x0, y0, in) & outcode(x1, y1, in)) continue;
    clipYEnd(x0, y0, x1, y1);
    clipYEnd(x1, y1, x0, y0);
    if (outcode(x0, y0, in) & outcode(x1, y1, in)) continue;
    // What rounding left outside the inset area is not drawn.
    if (outcode(x0, y0, in) | outcode(x1, y1, in)) continue;
    const int32_t major = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    const bool xMajor = std::abs(x1 - x0) > std::abs(y1 - y0);
    // Copies are stacked along the minor axis, toward the side the line is heading. Each major
    // step has its own column or row, so one line never blends the same pixel twice.
    const int32_t side = xMajor ? (y1 < y0 ? -1 : 1) : (x1 < x0 ? -1 : 1);
    // Intensity is kept as 16.16 fixed point, with the 0 to 255 alpha in the upper half: 0.5
    // becomes 127 * 65536.
    int32_t intensity = static_cast<int32_t>(rec.startIntensity * 255.0f) * 65536;
    // The length is taken after clipping, so the whole fade is spread over the visible part. Going
    // from 1 to 0 over 256 pixels gives a step of -65535, about one alpha level per pixel.
    const int32_t step = static_cast<int32_t>((rec.endIntensity - rec.startIntensity) /
                                              static_cast<float>(major + 1) * static_cast<float>(0xFFFFFF));
    const uint16_t colour = static_cast<uint16_t>(rec.colour);
    walk(x0, y0, x1, y1, [&](int32_t x, int32_t y) {
      const int32_t alpha = intensity >> 16;
      for (int32_t k = 0; k < th; ++k) {
        const int32_t px = xMajor ? x : x + side * k, py = xMajor ? y + side * k : y;
        // This target's pitch counts pixels, unlike the byte pitch of the drawing target.
        uint16_t* p = t.pixels + static_cast<ptrdiff_t>(py) * t.pitchPixels + px;
        *p = blend(*p, colour, alpha);
      }
      intensity += step;
    });
  }
}

// ---- point sprites --------------------------------------------------------------------

int32_t qRndrPointVisible(const QVec3* point) {
  // The point is tested as a span one pixel wide, written into the shared next span before the
  // call; whatever that span held is overwritten. With no point or no span available the answer is
  // visible.
  QHseSpan* s = qRndrHseNext;
  if (!point || !s) return 1;
  s->x0 = s->x1 = static_cast<int32_t>(point->x);
  s->z0 = s->z1 = point->z;
  s->dz = 0.0f;
  int32_t visible = 0;
  qRndrHseSpanVisible(static_cast<int32_t>(point->y), &visible);
  return visible > 0 ? 1 : 0;
}

void qRndrDrawPointSprite(const QRndrSprite* sprite, float scale, int32_t rowOffset) {
  if (!sprite || !qRndrTarget.pixels) return;
  // A fading sprite whose alpha is at or below this limit leaves the pixel untouched. Sprites that
  // are not fading ignore it.
  const int32_t leave = is565() ? 3 : 7;
  bool fade = false;
  int32_t alpha = 255;
  const QRndrHalo* h = sprite->halo;
  if (h && h->fadeFar != 0.0f) {
    // Depth is stored as a reciprocal, so zero has no finite distance and is dropped before the
    // division.
    if (sprite->depth == 0.0f) return;
    const float d = 1.0f / sprite->depth;
    if (d >= h->fadeFar) return;
    if (d > h->fadeStart) {
      fade = true;
      // With fadeStart 100, fadeFar 200 and fadeScale 2.55, a distance of 150 gives alpha 127. For
      // the fade to begin at full strength the scale has to be 255 / (fadeFar - fadeStart).
      alpha = static_cast<int32_t>((h->fadeFar - d) * h->fadeScale);
    }
  }
  // The cast truncates toward zero, so a scaled position of -0.5 lands in column 0 and is kept.
  // The row offset is added after truncation and is not scaled.
  const int32_t col = static_cast<int32_t>(scale * sprite->x);
  const int32_t row = static_cast<int32_t>(scale * sprite->y) + rowOffset;
  // Width and height are exclusive limits here, whereas the rectangles used above include their
  // right and bottom edges.
  if (col < 0 || col >= qRndrTarget.clipWidth || row < 0 || row >= qRndrTarget.clipHeight) return;
  const BlendFn blend = blendFn();
  uint16_t colour = static_cast<uint16_t>(sprite->colour);
  // The tint goes into the sprite's own colour before the distance fade, so the pixel behind it is
  // never tinted.
  if (qRndrTintState.armed)
    colour = blend(colour, qRndrTintState.colour, static_cast<int32_t>(qRndrTintState.intensity * 255.0));
  uint16_t* p = at(qRndrTarget.pixels, qRndrTarget.pitch, col, row);
  if (!fade) {
    *p = colour;
  } else if (alpha > leave) {
    *p = blend(*p, colour, alpha);
  }
}
