// Polygon set-up and the rasterisers: the top-left edge walk, depth and
// texture planes, the span buffer hand-over and the filler calls per visible
// piece, with perspective subdivision and fog.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "qerr.h"
#include "qimg.h"
#include "qmath.h"
#include "qrndr.h"
#include "qrndr_internal.h"

namespace {

constexpr const char* kSource = "gameq\\qRender\\qrndr_poly";

// Round to nearest (ties to even) and keep the low 32 bits: texture
// coordinates wrap with the texture instead of overflowing.
inline int32_t roundFix(double v) {
  const double d = v + 6755399441055744.0;  // 1.5 x 2^52
  return static_cast<int32_t>(static_cast<uint32_t>(std::bit_cast<uint64_t>(d)));
}
inline int32_t fix16(float v) { return roundFix(static_cast<double>(v) * 65536.0); }
inline int32_t fix20(float v) { return roundFix(static_cast<double>(v) * 1048576.0); }
inline int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapMul(int32_t a, int32_t k) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(k));
}

// The scan line whose centre is the first at or below y.
inline int32_t lineAtOrBelow(float y) { return static_cast<int32_t>((static_cast<int64_t>(fix16(y)) + 0x7FFF) >> 16); }

// ---- edges ------------------------------------------------------------------------------

struct Edge {
  int32_t first;  // the line from which the record applies; INT32_MAX ends the boundary
  int32_t step;  // x per line, 16.16
  int32_t x;  // 16.16 at the centre of the first line
};
constexpr int kEdgeSlots = kQRndrMaxPolyVertices + 1;

void buildBoundary(const QVec3* v, int32_t n, int32_t top, int32_t bottom, int32_t dir, Edge* rec) {
  int32_t a = top;
  int32_t line = lineAtOrBelow(v[a].y);
  float s = static_cast<float>(line) + 0.5f;
  int k = 0;
  while (a != bottom) {
    int32_t b = a + dir;
    if (b < 0) b += n;
    else if (b >= n) b -= n;
    // An edge that ends above the next line centre gets no record.
    if (!(s > v[b].y)) {
      Edge& r = rec[k++];
      r.first = line;
      if (v[b].y == v[a].y) {
        r.step = 0;
        r.x = fix16(v[a].x);
      } else {
        const float step = (v[b].x - v[a].x) / (v[b].y - v[a].y);
        r.step = fix16(step);
        r.x = fix16(step * (s - v[a].y) + v[a].x);
      }
      line = lineAtOrBelow(v[b].y);
      s = static_cast<float>(line) + 0.5f;
    }
    a = b;
  }
  rec[k].first = INT32_MAX;
}

// Calls span(line, left, right) for every line of the polygon with a pixel:
// centres on or right of the left boundary and strictly left of the right
// one, on lines whose centre is on or below the top and strictly above the
// bottom. Lines stay in [0, lines); with width > 0 columns stay in
// [0, width), which changes nothing for a polygon inside the target.
template <class Fn>
void walk(const QVec3* v, int32_t n, int32_t lines, int32_t width, Fn&& span) {
  int32_t top = 0, bottom = 0;
  for (int32_t i = n - 1; i >= 1; --i) {
    if (v[i].y < v[top].y) top = i;
    else if (v[i].y > v[bottom].y) bottom = i;
  }
  Edge following[kEdgeSlots], preceding[kEdgeSlots];
  buildBoundary(v, n, top, bottom, 1, following);
  buildBoundary(v, n, top, bottom, -1, preceding);
  const Edge* le = qRndrWinding ? following : preceding;
  const Edge* re = qRndrWinding ? preceding : following;
  const int32_t first = std::max(lineAtOrBelow(v[top].y), 0);
  const int32_t last = std::min(static_cast<int32_t>((static_cast<int64_t>(fix16(v[bottom].y)) - 0x8041) >> 16),
                                lines - 1);
  int64_t xl = 0, xr = 0;
  int32_t sl = 0, sr = 0;
  for (int32_t j = first; j <= last; ++j) {
    // A record whose first line was passed (a vertex on a line centre, or a
    // polygon starting above line 0) starts at its x on this line.
    for (; le->first <= j; ++le) {
      xl = le->x + static_cast<int64_t>(j - le->first) * le->step;
      sl = le->step;
    }
    for (; re->first <= j; ++re) {
      xr = re->x + static_cast<int64_t>(j - re->first) * re->step;
      sr = re->step;
    }
    int64_t left = (xl + 0x7FFF) >> 16, right = (xr - 0x8001) >> 16;
    xl += sl;
    xr += sr;
    if (width > 0) {
      left = std::max<int64_t>(left, 0);
      right = std::min<int64_t>(right, width - 1);
    }
    if (left <= right) span(j, static_cast<int32_t>(left), static_cast<int32_t>(right));
  }
}

// ---- planes -------------------------------------------------------------------------------

// A value over the screen, evaluated at pixel centres.
struct Plane {
  float ref, dx, dy, x0, y0;
  float at(int32_t x, int32_t y) const {
    return ref + (static_cast<float>(x) + 0.5f - x0) * dx + (static_cast<float>(y) + 0.5f - y0) * dy;
  }
  float atPoint(float x, float y) const { return ref + (x - x0) * dx + (y - y0) * dy; }
  void scale(float k) {
    ref *= k;
    dx *= k;
    dy *= k;
  }
};

// The plane through three screen points with values v0, v1, v2; a
// degenerate triangle gives the reference value everywhere.
Plane planeThrough(const QVec3* p, float v0, float v1, float v2) {
  const float a = p[0].x - p[1].x, b = p[2].x - p[1].x, c = p[0].y - p[1].y, d = p[2].y - p[1].y;
  const float det = a * d - b * c;
  Plane pl{v0, 0.0f, 0.0f, p[0].x, p[0].y};
  if (det != 0.0f) {
    pl.dx = (d * (v0 - v1) - c * (v2 - v1)) / det;
    pl.dy = (a * (v2 - v1) - b * (v0 - v1)) / det;
  }
  return pl;
}

Plane depthPlane(const QVec3* plane) { return planeThrough(plane, plane[0].z, plane[1].z, plane[2].z); }

// w = 1/z, A = u w and B = v w in texels.
struct TexPlanes {
  Plane w, a, b;
};

TexPlanes texPlanes(const QVec3* plane, const QVec3* camera, const float* uv, float width, float height) {
  TexPlanes t;
  if (camera && (camera[0].z < 10.0f || camera[1].z < 10.0f || camera[2].z < 10.0f)) {
    // Near the eye the screen-space set-up loses precision: work from the
    // camera-space triangle, referred to the projection centre.
    float dInvZ[2], invZ, dUZ[2], uZ, dVZ[2], vZ;
    qMathTrianglePlaneGradients(camera, uv, dInvZ, &invZ, dUZ, &uZ, dVZ, &vZ);
    const float cx = qProjection.centreX, cy = qProjection.centreY;
    t.w = Plane{invZ, dInvZ[0], dInvZ[1], cx, cy};
    t.a = Plane{uZ, dUZ[0], dUZ[1], cx, cy};
    t.b = Plane{vZ, dVZ[0], dVZ[1], cx, cy};
  } else {
    t.w = depthPlane(plane);
    t.a = planeThrough(plane, uv[0] * plane[0].z, uv[2] * plane[1].z, uv[4] * plane[2].z);
    t.b = planeThrough(plane, uv[1] * plane[0].z, uv[3] * plane[1].z, uv[5] * plane[2].z);
  }
  t.a.scale(width);
  t.b.scale(height);
  return t;
}

float clampFog(float f) {
  if (!(f >= 0.0f)) return 0.0f;
  return f > 255.0f ? 255.0f : f;
}

// ---- shared checks and state -------------------------------------------------------------

QHseSpan* gPieces[kQHseMaxPieces];
TexPlanes gFan = {};  // kept from a fan's first triangle for the rest

bool polygonOk(const QVec3* v, int32_t n) {
  if (!v || n < 3) return false;
  if (n > kQRndrMaxPolyVertices) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "Polygon of %d vertices refused: at most %d\n", n,
                kQRndrMaxPolyVertices);
    return false;
  }
  return true;
}

bool targetReady() {
  const QRndrTarget& t = qRndrTarget;
  return t.pixels && t.bytesPerPixel == 2 && t.clipWidth > 0 && t.clipHeight > 0;
}

bool depthReady(const QVec3* plane) { return plane && qRndrHseNext && targetReady(); }

inline uint16_t* rowOf(int32_t j) {
  return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(qRndrTarget.pixels) +
                                     static_cast<std::ptrdiff_t>(j) * qRndrTarget.pitch);
}

// Offers the span [left, right] of line j to a span buffer operation; the
// visible pieces land in gPieces.
int32_t offer(QHseOperation op, int32_t j, int32_t left, int32_t right, const Plane& w) {
  QHseSpan* s = qRndrHseNext;
  s->x0 = left;
  s->x1 = right;
  s->z0 = w.at(left, j) * qRndrDepthScale + qRndrDepthOffset;
  s->z1 = w.at(right, j) * qRndrDepthScale + qRndrDepthOffset;
  // The step follows the scaled ends, so that a cut span keeps its depths.
  s->dz = w.dx * qRndrDepthScale;
  int32_t count = 0;
  op(gPieces, j, &count);
  return count;
}

struct Texture {
  const QImage* image;
  bool palettised;
  int32_t shift;
};

int log2Exact(int32_t v) { return std::countr_zero(static_cast<uint32_t>(v)); }

// Textures come from archive data: only power-of-two sizes the fillers can
// address (widths 8 to 1024), set up for that size, are drawn.
bool textureReady(const QTextureEntry* entry, Texture& out) {
  if (!entry || !entry->image) return false;
  const QImage* im = entry->image;
  const int32_t w = im->width, h = im->height;
  if (!im->pixels || w < 8 || w > 1024 || !std::has_single_bit(static_cast<uint32_t>(w))) return false;
  if (h < 1 || h > 2048 || !std::has_single_bit(static_cast<uint32_t>(h))) return false;
  const int lw = log2Exact(w), lh = log2Exact(h);
  if (im->texWords[kQRndrTexWidthShift] != 20 - lw || im->texWords[kQRndrTexUMask] != w - 1 ||
      static_cast<uint32_t>(im->texWords[kQRndrTexVMask]) != (static_cast<uint32_t>(1) << lh << 20) - 0x100000u)
    return false;
  if (im->paletteCount != 0) {
    if (!im->palette) return false;
    out.palettised = true;
  } else {
    if (!(im->flags & kQImgFlag16Bit)) return false;
    out.palettised = false;
  }
  out.image = im;
  out.shift = 20 - lw;
  return true;
}

void setTextureState(const Texture& t, const uint16_t* palette) {
  QRndrSpanState& s = qRndrSpan;
  s.texels = t.image->pixels;
  s.palette = palette;
  s.widthShift = t.shift;
  s.uMask = t.image->texWords[kQRndrTexUMask];
  s.vMask = t.image->texWords[kQRndrTexVMask];
}

// Shade levels of 256 colours the image's palette holds after its base
// entries. Palettes come from data: one that was never extended (one-byte
// entries, an image made outside the texture directory) holds none.
int32_t paletteLevels(const QImage* im) { return im->paletteEntries > 256 ? (im->paletteEntries - 256) / 256 : 0; }

// The palette of a shade level; a level the palette does not hold draws
// unshaded rather than reading past it.
const uint16_t* shadedPalette(const QImage* im, int32_t shade) {
  return shade >= 0 && shade < paletteLevels(im) ? im->palette + (static_cast<std::ptrdiff_t>(shade) + 1) * 256
                                                 : im->palette;
}

// The sub-span length: fixed, or as long as it takes w to change by a
// fraction of its smallest value at the vertices.
int32_t subSpanLength(const Plane& w, const QVec3* v, int32_t n) {
  const QRndrPerspective& p = qRndrPerspective;
  if (p.adaptiveMin == 0) return std::max(p.subdivision, 1);
  const int32_t hi = std::max(p.adaptiveMax, 1), lo = std::max(p.adaptiveMin, 1);
  if (w.dx == 0.0f) return hi;
  float wmin = 1000.0f;
  for (int32_t i = 0; i < n; ++i) {
    const float wv = w.atPoint(v[i].x, v[i].y);
    if (wv > 0.0f && wv < wmin) wmin = wv;
  }
  float len = std::fabs(p.adaptiveFactor * wmin / w.dx);
  if (!(len <= static_cast<float>(hi))) return hi;  // NaN too
  len = std::nearbyint(len);
  return len < static_cast<float>(lo) ? lo : static_cast<int32_t>(len);
}

// Coordinates of one run of m pixels from x, between the node c0 at x and
// the node c1 `interval` pixels further (interval m: c1 belongs to the next
// run; m - 1: to this run's last pixel). Every pixel gets the linear value
// at its own centre.
struct Run {
  int32_t u, v, du, dv;  // for the filler's direction
};

Run runCoords(bool backward, bool integerSteps, int32_t m, int32_t interval, float u0, float v0, float u1, float v1) {
  const int32_t fu0 = fix20(u0), fv0 = fix20(v0);
  int32_t du = 0, dv = 0;
  if (interval > 0) {
    if (integerSteps) {
      du = static_cast<int32_t>(static_cast<int64_t>(wrapAdd(fix20(u1), -fu0)) / interval);
      dv = static_cast<int32_t>(static_cast<int64_t>(wrapAdd(fix20(v1), -fv0)) / interval);
    } else {
      const double k = 1048576.0 / interval;
      du = roundFix(static_cast<double>(u1 - u0) * k);
      dv = roundFix(static_cast<double>(v1 - v0) * k);
    }
  }
  if (!backward) return Run{fu0, fv0, du, dv};
  return Run{wrapAdd(fu0, wrapMul(du, m - 1)), wrapAdd(fv0, wrapMul(dv, m - 1)), -du, -dv};
}

// Fog over a run the same way, 16.16: forward start and step.
struct FogRun {
  int32_t start, step;
};
FogRun fogCoords(int32_t interval, float f0, float f1) {
  const int32_t s = fix16(f0);
  return FogRun{s, interval > 0 ? roundFix(static_cast<double>(f1 - f0) * 65536.0 / interval) : 0};
}

// ---- the textured rasterisers ----------------------------------------------------------------

enum class TexKind { Opaque, Fog, Translucent };

struct TexCall {
  TexKind kind;
  QTextureEntry* texture;
  const QVec3* v;
  const QVec3* camera;
  const QVec3* plane;
  const float* uv;
  const float* fog;
  int32_t n, fan, alpha, shade;
};

void perspectiveTextured(const TexCall& c) {
  if (!polygonOk(c.v, c.n) || !depthReady(c.plane) || !c.uv) return;
  if (c.kind == TexKind::Fog && !c.fog) return;
  Texture tex;
  if (!textureReady(c.texture, tex)) return;
  const QImage* im = tex.image;

  QRndrTexSpanFn pushFiller = nullptr;
  QRndrTexFiller slot{nullptr, 0};
  bool perPixelFog = false;
  const uint16_t* palette = nullptr;
  if (tex.palettised) palette = shadedPalette(im, c.shade);
  if (c.kind == TexKind::Translucent) {
    slot = qRndrTexFillers[tex.palettised ? kQRndrSlotTranslucent8 : kQRndrSlotTranslucent16];
    qRndrTexFillers[tex.palettised ? kQRndrSlotCurrent8 : kQRndrSlotCurrent16] = slot;
    qRndrSpan.opacity.i = c.alpha;
    if (!slot.fn) return;
  } else {
    int32_t entry = tex.palettised ? tex.shift : tex.shift - 8;
    if (c.kind == TexKind::Fog && tex.palettised && c.shade < 0) {
      // The light shade set, or when none is current the one registered for
      // the current shade colour.
      const int32_t set =
          qRndrLightShadeSet >= 0 ? qRndrLightShadeSet : qImgFindPaletteShadeByColor(qRndrCurrentShade.colour);
      if (set >= 0 && (set + 1) * kQImgShadeLevels <= paletteLevels(im)) {
        entry = tex.shift + 8;
        palette = im->palette + static_cast<std::ptrdiff_t>(set) * 8192 + 256;
        perPixelFog = true;
      }
    }
    pushFiller = qRndrSpanFillers.textured[entry];
    if (!pushFiller) return;
  }
  const QRndrFogSpanFn fogSpan = qRndrLineRoutines.fogSpan;
  if (c.kind == TexKind::Fog && !perPixelFog && !fogSpan) return;
  setTextureState(tex, palette);
  qRndrSpan.alpha = nullptr;

  TexPlanes tp;
  if (c.kind == TexKind::Fog && c.fan > 0) {
    tp = gFan;
  } else {
    tp = texPlanes(c.plane, c.camera, c.uv, static_cast<float>(im->width), static_cast<float>(im->height));
    if (c.kind == TexKind::Fog) gFan = tp;
  }
  const Plane fogPlane = c.kind == TexKind::Fog ? planeThrough(c.v, c.fog[0], c.fog[1], c.fog[2]) : Plane{};
  const int32_t sub = subSpanLength(tp.w, c.v, c.n);
  const float stepW = tp.w.dx * static_cast<float>(sub), stepA = tp.a.dx * static_cast<float>(sub),
              stepB = tp.b.dx * static_cast<float>(sub);
  const QHseOperation op = c.kind == TexKind::Translucent ? qRndrHseClipFn : qRndrHseInsertFn;
  const bool backward = c.kind != TexKind::Translucent || slot.backward;

  auto run = [&](uint16_t* row, int32_t x, int32_t m, int32_t interval, float u0, float v0, float u1, float v1,
                 float f0, float f1) {
    const Run r = runCoords(backward, false, m, interval, u0, v0, u1, v1);
    qRndrSpan.dest = row + x;
    qRndrSpan.du = r.du;
    qRndrSpan.dv = r.dv;
    if (c.kind == TexKind::Translucent) {
      slot.fn(r.u, r.v, m, tex.shift);
      return;
    }
    if (c.kind == TexKind::Fog) {
      const FogRun fr = fogCoords(interval, f0, f1);
      if (perPixelFog) {
        // The fog-level filler runs backward from the last pixel too.
        qRndrSpan.fogAcc = wrapAdd(fr.start, wrapMul(fr.step, m - 1));
        qRndrSpan.fogStep = -fr.step;
        pushFiller(r.u, r.v, m);
        return;
      }
      pushFiller(r.u, r.v, m);
      fogSpan(row + x, m, fr.start, fr.step);
      return;
    }
    pushFiller(r.u, r.v, m);
  };

  walk(c.v, c.n, qRndrTarget.clipHeight, qRndrTarget.clipWidth, [&](int32_t j, int32_t left, int32_t right) {
    const int32_t pieces = offer(op, j, left, right, tp.w);
    uint16_t* row = rowOf(j);
    for (int32_t i = 0; i < pieces; ++i) {
      const int32_t x0 = gPieces[i]->x0, x1 = gPieces[i]->x1;
      int32_t x = x0, k = x1 - x0 + 1;
      float w = tp.w.at(x0, j), a = tp.a.at(x0, j), b = tp.b.at(x0, j);
      float rw = 1.0f / w;
      float u0 = a * rw, v0 = b * rw;
      float f0 = c.kind == TexKind::Fog ? clampFog(fogPlane.at(x0, j)) : 0.0f;
      while (k > sub) {
        w += stepW;
        a += stepA;
        b += stepB;
        rw = 1.0f / w;
        const float u1 = a * rw, v1 = b * rw;
        const float f1 = c.kind == TexKind::Fog ? clampFog(fogPlane.at(x + sub, j)) : 0.0f;
        run(row, x, sub, sub, u0, v0, u1, v1, f0, f1);
        u0 = u1;
        v0 = v1;
        f0 = f1;
        x += sub;
        k -= sub;
      }
      const float w1 = tp.w.at(x1, j);
      rw = 1.0f / w1;
      const float f1 = c.kind == TexKind::Fog ? clampFog(fogPlane.at(x1, j)) : 0.0f;
      run(row, x, k, k - 1, u0, v0, tp.a.at(x1, j) * rw, tp.b.at(x1, j) * rw, f0, f1);
    }
  });
}

// Keyed and alpha-plane textures: perspective-correct at each piece's ends,
// linear between them.
void keyedTextured(QTextureEntry* texture, const QVec3* v, const QVec3* plane, const float* uv, int32_t n,
                   bool withOpacity, float opacity, int32_t shade) {
  if (!polygonOk(v, n) || !depthReady(plane) || !uv) return;
  Texture tex;
  if (!textureReady(texture, tex)) return;
  const QImage* im = tex.image;
  const bool alphaPlane = im->alpha != nullptr;
  QRndrTexSlot which;
  if (withOpacity) {
    which = alphaPlane ? (tex.palettised ? kQRndrSlotAlphaOpacity8 : kQRndrSlotAlphaOpacity16)
                       : (tex.palettised ? kQRndrSlotKeyedOpacity8 : kQRndrSlotKeyedOpacity16);
    if (alphaPlane) qRndrSpan.opacity.f = opacity;
    else qRndrSpan.opacity.i = roundFix(static_cast<double>(opacity) * 255.0);
  } else {
    which = alphaPlane ? (tex.palettised ? kQRndrSlotAlpha8 : kQRndrSlotAlpha16)
                       : (tex.palettised ? kQRndrSlotKeyed8 : kQRndrSlotKeyed16);
  }
  const QRndrTexFiller slot = qRndrTexFillers[which];
  qRndrTexFillers[tex.palettised ? kQRndrSlotCurrent8 : kQRndrSlotCurrent16] = slot;
  if (!slot.fn) return;
  setTextureState(tex, tex.palettised ? shadedPalette(im, shade) : nullptr);
  qRndrSpan.alpha = alphaPlane ? im->alpha : nullptr;

  const TexPlanes tp = texPlanes(plane, nullptr, uv, static_cast<float>(im->width), static_cast<float>(im->height));
  walk(v, n, qRndrTarget.clipHeight, qRndrTarget.clipWidth, [&](int32_t j, int32_t left, int32_t right) {
    const int32_t pieces = offer(qRndrHseClipFn, j, left, right, tp.w);
    uint16_t* row = rowOf(j);
    for (int32_t i = 0; i < pieces; ++i) {
      const int32_t x0 = gPieces[i]->x0, x1 = gPieces[i]->x1, k = x1 - x0 + 1;
      const float r0 = 1.0f / tp.w.at(x0, j), r1 = 1.0f / tp.w.at(x1, j);
      const Run r = runCoords(slot.backward != 0, withOpacity, k, k - 1, tp.a.at(x0, j) * r0, tp.b.at(x0, j) * r0,
                              tp.a.at(x1, j) * r1, tp.b.at(x1, j) * r1);
      qRndrSpan.dest = row + x0;
      qRndrSpan.du = r.du;
      qRndrSpan.dv = r.dv;
      slot.fn(r.u, r.v, k, tex.shift);
    }
  });
}

// Flat colour through a span buffer operation: fill, blend or fill and fog.
enum class FlatKind { Opaque, Alpha, Fog };

void flat(FlatKind kind, const QVec3* v, const QVec3* plane, int32_t n, uint16_t colour, int32_t alpha,
          const float* fog, int32_t fan) {
  if (!polygonOk(v, n) || !depthReady(plane)) return;
  const QRndrFillSpanFn fill = qRndrSpanFillers.flatFill;
  const QRndrBlendSpanFn blend = qRndrSpanFillers.flatBlend;
  const QRndrFogSpanFn fogSpan = qRndrLineRoutines.fogSpan;
  if (kind == FlatKind::Alpha ? !blend : !fill) return;
  if (kind == FlatKind::Fog && (!fogSpan || !fog)) return;
  Plane w;
  if (kind == FlatKind::Fog && fan > 0) {
    w = gFan.w;
  } else {
    w = depthPlane(plane);
    if (kind == FlatKind::Fog) gFan.w = w;
  }
  const Plane fogPlane = kind == FlatKind::Fog ? planeThrough(v, fog[0], fog[1], fog[2]) : Plane{};
  const QHseOperation op = kind == FlatKind::Alpha ? qRndrHseClipFn : qRndrHseInsertFn;
  walk(v, n, qRndrTarget.clipHeight, qRndrTarget.clipWidth, [&](int32_t j, int32_t left, int32_t right) {
    const int32_t pieces = offer(op, j, left, right, w);
    uint16_t* row = rowOf(j);
    for (int32_t i = 0; i < pieces; ++i) {
      const int32_t x0 = gPieces[i]->x0, x1 = gPieces[i]->x1, k = x1 - x0 + 1;
      qRndrSpan.dest = row + x0;
      if (kind == FlatKind::Alpha) {
        blend(colour, alpha, k);
        continue;
      }
      fill(colour, k);
      if (kind == FlatKind::Fog) {
        const FogRun fr = fogCoords(k - 1, clampFog(fogPlane.at(x0, j)), clampFog(fogPlane.at(x1, j)));
        fogSpan(row + x0, k, fr.start, fr.step);
      }
    }
  });
}

}  // namespace

void qRndrFlatPoly(const QVec3* vertices, const QVec3* plane, int32_t n, uint16_t colour) {
  flat(FlatKind::Opaque, vertices, plane, n, colour, 255, nullptr, 0);
}

void qRndrFlatAlphaPoly(const QVec3* vertices, const QVec3* plane, int32_t n, int32_t alpha, uint16_t colour) {
  flat(FlatKind::Alpha, vertices, plane, n, colour, alpha, nullptr, 0);
}

void qRndrFlatFogTriangle(const QVec3* vertices, const QVec3* plane, const float fog[3], int32_t n, uint16_t colour,
                          int32_t fan) {
  flat(FlatKind::Fog, vertices, plane, n, colour, 255, fog, fan);
}

void qRndrTexPoly(QTextureEntry* texture, const QVec3* vertices, const QVec3* camera, const QVec3* plane,
                  const float* uv, int32_t n, int32_t shade) {
  perspectiveTextured(TexCall{TexKind::Opaque, texture, vertices, camera, plane, uv, nullptr, n, 0, 255, shade});
}

void qRndrTexFogTriangle(QTextureEntry* texture, const QVec3* vertices, const QVec3* camera, const QVec3* plane,
                         const float* uv, const float fog[3], int32_t n, int32_t fan, int32_t shade) {
  perspectiveTextured(TexCall{TexKind::Fog, texture, vertices, camera, plane, uv, fog, n, fan, 255, shade});
}

void qRndrTranslucentTexPoly(QTextureEntry* texture, const QVec3* vertices, const QVec3* camera,
                             const QVec3* plane, const float* uv, int32_t n, int32_t alpha, int32_t shade) {
  perspectiveTextured(
      TexCall{TexKind::Translucent, texture, vertices, camera, plane, uv, nullptr, n, 0, alpha, shade});
}

void qRndrKeyedTexPoly(QTextureEntry* texture, const QVec3* vertices, const QVec3* plane, const float* uv,
                       int32_t n, int32_t shade) {
  keyedTextured(texture, vertices, plane, uv, n, false, 1.0f, shade);
}

void qRndrKeyedTexAlphaPoly(QTextureEntry* texture, const QVec3* vertices, const QVec3* plane, const float* uv,
                            int32_t n, float opacity, int32_t shade) {
  keyedTextured(texture, vertices, plane, uv, n, true, opacity, shade);
}

void qRndrOccluderSpans(const QVec3* vertices, int32_t n) {
  if (!polygonOk(vertices, n) || !qRndrHseNext) return;
  const float z = vertices[0].z;
  walk(vertices, n, qrndr::hseLines(), 0, [&](int32_t j, int32_t left, int32_t right) {
    QHseSpan* s = qRndrHseNext;
    s->x0 = left;
    s->x1 = right;
    s->z0 = s->z1 = z;
    s->dz = 0.0f;
    int32_t count = 0;
    qRndrHseInsertFn(gPieces, j, &count);
  });
}

void qRndrFlatFill(const QVec3* vertices, int32_t n, uint16_t colour) {
  if (!polygonOk(vertices, n) || !targetReady()) return;
  const QRndrFillSpanFn fill = qRndrSpanFillers.flatFill;
  if (!fill) return;
  walk(vertices, n, qRndrTarget.clipHeight, qRndrTarget.clipWidth, [&](int32_t j, int32_t left, int32_t right) {
    qRndrSpan.dest = rowOf(j) + left;
    fill(colour, right - left + 1);
  });
}

void qRndrShadowTriangle(const QVec3* points, int32_t count, uint16_t value) {
  if (!polygonOk(points, count) || !targetReady()) return;
  // Either turning direction fills: the boundary sides follow the area's sign.
  double area = 0;
  for (int32_t i = 0; i < count; ++i) {
    const QVec3& a = points[i];
    const QVec3& b = points[(i + 1) % count];
    area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  const int32_t savedWinding = qRndrWinding;
  qRndrWinding = area < 0 ? 1 : 0;
  walk(points, count, qRndrTarget.clipHeight, qRndrTarget.clipWidth, [&](int32_t j, int32_t left, int32_t right) {
    uint16_t* row = rowOf(j);
    std::fill(row + left, row + right + 1, value);
  });
  qRndrWinding = savedWinding;
}
