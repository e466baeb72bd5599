// The reference 3D device: a software rasteriser drawing transformed-and-lit
// triangles, lines and points into a render surface and its depth surface.
//
// Rules it keeps so pictures match across machines and the engine's
// half-texel offsets map texels to pixels exactly:
// - positions are snapped to 1/256 pixel and edges are walked in exact
//   integer arithmetic; pixel centres lie on integer coordinates and the
//   top-left rule decides pixels on an edge (a span covers ceil(left) up to
//   ceil(right) - 1, a triangle the rows ceil(top) up to ceil(bottom) - 1),
//   so triangles sharing an edge neither leave a gap nor touch a pixel twice;
// - every row is computed from its own start, never from the row before, so
//   splitting rows across threads later gives the same pixels;
// - colour arithmetic is 8 bits per channel with (a * b + 127) / 255.
#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#include <immintrin.h>
#define TROV_REFDEV_AVX2 1
#endif
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "plat_device3d.h"
#include "plat_test.h"
#include "plat_video.h"
#include "plat_video_internal.h"

namespace {

enum class TexFormat { R565, R555, A1555, A4444 };

struct Level {
  int w = 0, h = 0;
  std::vector<uint16_t> cpu;  // what locks hand out
  std::vector<uint32_t> argb;  // what draws sample: 0xAARRGGBB
  bool locked = false;
};

}  // namespace

struct PlatTexture {
  TexFormat format = TexFormat::R565;
  int stage = 0;
  std::vector<Level> levels;
};

struct PlatDevice3D {
  PlatSurface* target = nullptr;
  uint32_t rs[kPlatRsCount] = {};
  uint32_t tss[kPlatStages][kPlatTssCount] = {};
  PlatTexture* tex[kPlatStages] = {};
  int vx = 0, vy = 0, vw = 0, vh = 0;
  bool inScene = false;
};

namespace {

// The device lock: textures are made and uploaded from any thread, and a draw
// holds it so that it never samples a texture half uploaded.
struct RefState {
  std::mutex mutex;
  std::vector<PlatDevice3D*> devices;
  std::vector<PlatTexture*> textures;
  bool warned = false;
};

RefState& ref() {
  static RefState* s = new RefState;  // never destroyed: released late by static destructors
  return *s;
}

uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

float bitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

void setDefaults(PlatDevice3D* d) {
  std::fill(std::begin(d->rs), std::end(d->rs), 0u);
  d->rs[kPlatRsPerspective] = 1;
  d->rs[kPlatRsZEnable] = 1;
  d->rs[kPlatRsFillMode] = kPlatFillSolid;
  d->rs[kPlatRsShadeMode] = kPlatShadeGouraud;
  d->rs[kPlatRsZWrite] = 1;
  d->rs[kPlatRsSrcBlend] = kPlatBlendOne;
  d->rs[kPlatRsDestBlend] = kPlatBlendZero;
  d->rs[kPlatRsCullMode] = kPlatCullCCW;
  d->rs[kPlatRsZFunc] = kPlatCmpLessEqual;
  d->rs[kPlatRsFogEnd] = floatBits(1.0f);
  for (int s = 0; s < kPlatStages; ++s) {
    uint32_t* t = d->tss[s];
    std::fill(t, t + kPlatTssCount, 0u);
    t[kPlatTssColourOp] = s == 0 ? kPlatOpModulate : kPlatOpDisable;
    t[kPlatTssColourArg1] = kPlatArgTexture;
    t[kPlatTssColourArg2] = kPlatArgCurrent;
    t[kPlatTssAlphaOp] = s == 0 ? kPlatOpSelectArg1 : kPlatOpDisable;
    t[kPlatTssAlphaArg1] = kPlatArgTexture;
    t[kPlatTssAlphaArg2] = kPlatArgCurrent;
    t[kPlatTssTexCoordIndex] = static_cast<uint32_t>(s);
    t[kPlatTssAddress] = t[kPlatTssAddressU] = t[kPlatTssAddressV] = kPlatAddressWrap;
    t[kPlatTssMagFilter] = t[kPlatTssMinFilter] = kPlatFilterPoint;
    t[kPlatTssMipFilter] = kPlatMipNone;
  }
}

// ---- texels -------------------------------------------------------------------

uint32_t expand5(uint32_t c) { return (c << 3) | (c >> 2); }
uint32_t expand6(uint32_t c) { return (c << 2) | (c >> 4); }

uint32_t toArgb(TexFormat f, uint16_t p) {
  uint32_t a, r, g, b;
  switch (f) {
    case TexFormat::R565:
      a = 255, r = expand5(p >> 11), g = expand6((p >> 5) & 63), b = expand5(p & 31);
      break;
    case TexFormat::R555:
      a = 255, r = expand5((p >> 10) & 31), g = expand5((p >> 5) & 31), b = expand5(p & 31);
      break;
    case TexFormat::A1555:
      a = (p & 0x8000) ? 255 : 0, r = expand5((p >> 10) & 31), g = expand5((p >> 5) & 31), b = expand5(p & 31);
      break;
    default:
      a = (p >> 12) * 17, r = ((p >> 8) & 15) * 17, g = ((p >> 4) & 15) * 17, b = (p & 15) * 17;
      break;
  }
  return (a << 24) | (r << 16) | (g << 8) | b;
}

bool formatOf(const PlatPixelFormat& f, TexFormat* out) {
  if (f.bits != 16) return false;
  if (f.r == 0xF800 && f.g == 0x07E0 && f.b == 0x001F && f.a == 0) *out = TexFormat::R565;
  else if (f.r == 0x7C00 && f.g == 0x03E0 && f.b == 0x001F && f.a == 0) *out = TexFormat::R555;
  else if (f.r == 0x7C00 && f.g == 0x03E0 && f.b == 0x001F && f.a == 0x8000) *out = TexFormat::A1555;
  else if (f.r == 0x0F00 && f.g == 0x00F0 && f.b == 0x000F && f.a == 0xF000) *out = TexFormat::A4444;
  else return false;
  return true;
}

void uploadLevel(TexFormat f, Level& l) {
  for (size_t i = 0; i < l.cpu.size(); ++i) l.argb[i] = toArgb(f, l.cpu[i]);
}

bool isPow2(int v) { return v > 0 && (v & (v - 1)) == 0; }

// ---- the draw's fixed set-up ------------------------------------------------------

// One vertex as the rasteriser sees it, whichever kind came in.
struct Vtx {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u[2], v[2];
};

struct Rgba {
  int r, g, b, a;
};

Rgba unpack(uint32_t c) {
  return Rgba{static_cast<int>((c >> 16) & 255), static_cast<int>((c >> 8) & 255), static_cast<int>(c & 255),
              static_cast<int>(c >> 24)};
}

int mul255(int a, int b) { return (a * b + 127) / 255; }

struct StageSetup {
  uint32_t cop, ca1, ca2, aop, aa1, aa2;
  const PlatTexture* tex;
  int coord;  // 0 or 1
  bool clampU, clampV;
  uint32_t mag, min, mip;
  float bias;
  bool sampled;  // an argument reads the texture
  bool lod;  // the level or the filter depends on the footprint
};

// Per-pixel inputs.
struct Frag {
  Rgba c;
  int fog;  // 0..255, 255: none
  float z;
  float u[2], v[2];
  // Texel footprint per coordinate set: du/dx, dv/dx, du/dy, dv/dy.
  float d[2][4];
};

struct Ctx {
  platvideo::SurfaceMemory colour{}, depth{};
  bool hasDepth = false;
  int clipL = 0, clipT = 0, clipR = 0, clipB = 0;  // right and bottom exclusive
  bool zTest = false, zWrite = false;
  uint32_t zFunc = kPlatCmpAlways;
  bool gouraud = true, perspective = true;
  bool blend = false;
  uint32_t srcBlend = kPlatBlendOne, dstBlend = kPlatBlendZero;
  bool fog = false;
  Rgba fogColour{0, 0, 0, 0};
  bool dither = false;
  uint32_t fill = kPlatFillSolid, cull = kPlatCullNone;
  StageSetup st[3] = {};
  int stages = 0;
  bool needUv[2] = {false, false};
  bool needLod = false;
  // The common case of at most one point-sampled stage without dither takes
  // a lean span loop; it computes exactly what the general one does.
  enum Source { kWhite, kDiffuse, kTexel, kTexelTimesDiffuse };
  bool fast = false;
  Source colourFrom = kDiffuse, alphaFrom = kDiffuse;
  const Level* level0 = nullptr;
  bool clampU = false, clampV = false, bilinear = false;
  int texShift = 0;  // log2 of level 0's width, set once per draw rather than per span
  // Every source is a product of a texel channel (or 255) and a diffuse
  // channel (or 255): 255 x c / 255 rounds back to c.
  bool colourT = false, colourD = true, alphaT = false, alphaD = true;
  // Source alpha with destination one or inverse source alpha: the engine's pairs.
  bool srcAlphaBlend = false;
  // Opaque spans eight pixels at a time (AVX2); the same pixels either way.
  bool wide8 = false;
  // And a triangle's rows in one loop with masked lanes (AVX-512 BW and VL).
  bool masked8 = false;
};

// Whether the processor runs the eight-pixel loops; tests can turn them off
// to hold them against the four-pixel ones.
bool wideVectors() {
#if defined(TROV_REFDEV_AVX2)
  static const bool has = [] {
    __builtin_cpu_init();  // this may run before the library's own start-up
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has && (!platTestActive() || platTestOptions().deviceWideVectors);
#else
  return false;
#endif
}

// Whether the processor masks 16-bit lanes of 128- and 256-bit registers
// (AVX-512 BW and VL), which lets a triangle's rows go through one loop with
// no branch on a span's length; tests can turn it off to hold that loop
// against the span by span one.
bool maskedVectors() {
#if defined(TROV_REFDEV_AVX2)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vl") != 0;
  }();
  return has && (!platTestActive() || platTestOptions().deviceMaskedVectors);
#else
  return false;
#endif
}

constexpr int kMaxUsedStages = 3;

// What one argument of stage 0 gives: the texel (white without a texture)
// or the diffuse colour (which is also the current one at stage 0).
Ctx::Source argSource(uint32_t arg, bool sampled) {
  if (arg == kPlatArgTexture) return sampled ? Ctx::kTexel : Ctx::kWhite;
  return Ctx::kDiffuse;
}

bool opSource(uint32_t op, uint32_t a1, uint32_t a2, bool sampled, Ctx::Source* out) {
  Ctx::Source s1 = argSource(a1, sampled), s2 = argSource(a2, sampled);
  if (op == kPlatOpSelectArg1) *out = s1;
  else if (op == kPlatOpSelectArg2) *out = s2;
  else if (op == kPlatOpModulate) {
    if (s1 == Ctx::kWhite) *out = s2;  // 255 x c / 255 = c
    else if (s2 == Ctx::kWhite) *out = s1;
    else if (s1 != s2) *out = Ctx::kTexelTimesDiffuse;
    else return false;
  } else {
    return false;
  }
  return true;
}

void setSources(Ctx& c) {
  c.colourT = c.colourFrom == Ctx::kTexel || c.colourFrom == Ctx::kTexelTimesDiffuse;
  c.colourD = c.colourFrom == Ctx::kDiffuse || c.colourFrom == Ctx::kTexelTimesDiffuse;
  c.alphaT = c.alphaFrom == Ctx::kTexel || c.alphaFrom == Ctx::kTexelTimesDiffuse;
  c.alphaD = c.alphaFrom == Ctx::kDiffuse || c.alphaFrom == Ctx::kTexelTimesDiffuse;
  c.srcAlphaBlend = c.srcBlend == kPlatBlendSrcAlpha &&
                    (c.dstBlend == kPlatBlendOne || c.dstBlend == kPlatBlendInvSrcAlpha);
}

void chooseFast(Ctx& c) {
  c.fast = false;
  c.wide8 = wideVectors();
  c.masked8 = false;
  if (c.dither || c.stages > 1) return;
  if (c.stages == 0) {
    c.colourFrom = c.alphaFrom = Ctx::kDiffuse;
    setSources(c);
    c.fast = true;
    c.masked8 = c.wide8 && !c.blend && maskedVectors();
    return;
  }
  const StageSetup& g = c.st[0];
  if (g.sampled && (g.lod || g.coord != 0)) return;
  if (!opSource(g.cop, g.ca1, g.ca2, g.sampled, &c.colourFrom)) return;
  if (g.aop == kPlatOpDisable) c.alphaFrom = Ctx::kDiffuse;
  else if (!opSource(g.aop, g.aa1, g.aa2, g.sampled, &c.alphaFrom)) return;
  c.level0 = g.sampled ? &g.tex->levels[0] : nullptr;
  c.bilinear = g.mag >= kPlatFilterLinear;  // without a footprint rule both filters agree
  c.clampU = g.clampU;
  c.clampV = g.clampV;
  c.texShift = 0;
  if (c.level0)
    while ((1 << c.texShift) < c.level0->w) ++c.texShift;
  setSources(c);
  c.fast = true;
  c.masked8 = c.wide8 && !c.blend && maskedVectors();
}

void prepare(PlatDevice3D* d, Ctx& c) {
  platvideo::surfaceMemory(d->target, &c.colour);
  PlatSurface* depth = platSurfaceDepth(d->target);
  c.hasDepth = depth && platvideo::surfaceMemory(depth, &c.depth) && c.depth.width == c.colour.width &&
               c.depth.height == c.colour.height;
  c.clipL = std::max(0, d->vx);
  c.clipT = std::max(0, d->vy);
  c.clipR = std::min(c.colour.width, d->vx + d->vw);
  c.clipB = std::min(c.colour.height, d->vy + d->vh);
  const uint32_t* rs = d->rs;
  c.zTest = c.hasDepth && rs[kPlatRsZEnable] != 0;
  c.zWrite = c.zTest && rs[kPlatRsZWrite] != 0;
  c.zFunc = rs[kPlatRsZFunc];
  c.gouraud = rs[kPlatRsShadeMode] != kPlatShadeFlat;
  c.perspective = rs[kPlatRsPerspective] != 0;
  c.blend = rs[kPlatRsAlphaBlend] != 0;
  c.srcBlend = rs[kPlatRsSrcBlend];
  c.dstBlend = rs[kPlatRsDestBlend];
  c.fog = rs[kPlatRsFogEnable] != 0;
  c.fogColour = unpack(rs[kPlatRsFogColour] | 0xFF000000u);
  c.dither = rs[kPlatRsDither] != 0;
  c.fill = rs[kPlatRsFillMode];
  c.cull = rs[kPlatRsCullMode];
  c.stages = 0;
  c.needUv[0] = c.needUv[1] = false;
  c.needLod = false;
  for (int s = 0; s < kMaxUsedStages; ++s) {
    const uint32_t* t = d->tss[s];
    if (t[kPlatTssColourOp] == kPlatOpDisable) break;
    StageSetup& g = c.st[s];
    g.cop = t[kPlatTssColourOp];
    g.ca1 = t[kPlatTssColourArg1] & 15;
    g.ca2 = t[kPlatTssColourArg2] & 15;
    g.aop = t[kPlatTssAlphaOp];
    g.aa1 = t[kPlatTssAlphaArg1] & 15;
    g.aa2 = t[kPlatTssAlphaArg2] & 15;
    g.tex = d->tex[s];
    g.coord = (t[kPlatTssTexCoordIndex] & 7) ? 1 : 0;
    g.clampU = t[kPlatTssAddressU] == kPlatAddressClamp;
    g.clampV = t[kPlatTssAddressV] == kPlatAddressClamp;
    g.mag = t[kPlatTssMagFilter];
    g.min = t[kPlatTssMinFilter];
    g.mip = t[kPlatTssMipFilter];
    g.bias = std::clamp(bitsFloat(t[kPlatTssMipLodBias]), -16.0f, 16.0f);
    if (!std::isfinite(g.bias)) g.bias = 0;
    auto reads = [](uint32_t op, uint32_t a1, uint32_t a2) {
      return (op != kPlatOpSelectArg2 && a1 == kPlatArgTexture) ||
             (op != kPlatOpSelectArg1 && op != kPlatOpDisable && a2 == kPlatArgTexture);
    };
    g.sampled = g.tex && (reads(g.cop, g.ca1, g.ca2) || reads(g.aop, g.aa1, g.aa2));
    bool linearMag = g.mag >= kPlatFilterLinear, linearMin = g.min >= kPlatFilterLinear;
    g.lod = g.sampled && ((g.tex->levels.size() > 1 && g.mip != kPlatMipNone) || linearMag != linearMin);
    if (g.sampled) c.needUv[g.coord] = true;
    if (g.lod) c.needLod = true;
    ++c.stages;
  }
  chooseFast(c);
}

// ---- sampling ---------------------------------------------------------------------

int floorInt(float f) {
  if (!(f > -1e9f)) return -1000000000;  // also NaN
  if (f > 1e9f) return 1000000000;
  int i = static_cast<int>(f);
  return (f < static_cast<float>(i)) ? i - 1 : i;
}

int address(int i, int n, bool clamp) { return clamp ? std::clamp(i, 0, n - 1) : (i & (n - 1)); }

uint32_t texel(const Level& l, int x, int y, bool clampU, bool clampV) {
  return l.argb[static_cast<size_t>(address(y, l.h, clampV)) * l.w + address(x, l.w, clampU)];
}

// Per channel (ca (256 - w) + cb w + 128) >> 8, two channels at a time (no
// channel's sum reaches the next one's bits).
uint32_t lerpArgb(uint32_t a, uint32_t b, int w) {  // w 0..256
  const uint32_t iw = static_cast<uint32_t>(256 - w), uw = static_cast<uint32_t>(w);
  uint32_t even = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * uw + 0x00800080u) >> 8) & 0x00FF00FFu;
  uint32_t odd = ((((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * uw + 0x00800080u) >> 8) & 0x00FF00FFu;
  return even | (odd << 8);
}

uint32_t sampleLevel(const Level& l, float u, float v, bool linear, bool clampU, bool clampV) {
  if (!linear) return texel(l, floorInt(u * l.w), floorInt(v * l.h), clampU, clampV);
  float fu = u * l.w - 0.5f, fv = v * l.h - 0.5f;
  int x0 = floorInt(fu), y0 = floorInt(fv);
  int wx = std::clamp(static_cast<int>((fu - static_cast<float>(x0)) * 256.0f), 0, 256);
  int wy = std::clamp(static_cast<int>((fv - static_cast<float>(y0)) * 256.0f), 0, 256);
  uint32_t top = lerpArgb(texel(l, x0, y0, clampU, clampV), texel(l, x0 + 1, y0, clampU, clampV), wx);
  uint32_t bottom = lerpArgb(texel(l, x0, y0 + 1, clampU, clampV), texel(l, x0 + 1, y0 + 1, clampU, clampV), wx);
  return lerpArgb(top, bottom, wy);
}

uint32_t sample(const StageSetup& g, const Frag& f) {
  const PlatTexture& t = *g.tex;
  float u = f.u[g.coord], v = f.v[g.coord];
  if (!g.lod) return sampleLevel(t.levels[0], u, v, g.mag >= kPlatFilterLinear, g.clampU, g.clampV);
  const Level& top = t.levels[0];
  const float* d = f.d[g.coord];
  float ax = d[0] * top.w, ay = d[1] * top.h, bx = d[2] * top.w, by = d[3] * top.h;
  float rho2 = std::max(ax * ax + ay * ay, bx * bx + by * by);
  float lod = (rho2 > 0 ? 0.5f * std::log2(rho2) : -64.0f) + g.bias;
  if (!(lod > 0)) return sampleLevel(top, u, v, g.mag >= kPlatFilterLinear, g.clampU, g.clampV);
  bool linear = g.min >= kPlatFilterLinear;
  int last = static_cast<int>(t.levels.size()) - 1;
  if (g.mip == kPlatMipNone || last == 0) return sampleLevel(top, u, v, linear, g.clampU, g.clampV);
  if (g.mip == kPlatMipPoint) {
    int l = std::min(last, floorInt(lod + 0.5f));
    return sampleLevel(t.levels[l], u, v, linear, g.clampU, g.clampV);
  }
  int l = floorInt(lod);
  if (l >= last) return sampleLevel(t.levels[last], u, v, linear, g.clampU, g.clampV);
  int w = std::clamp(static_cast<int>((lod - static_cast<float>(l)) * 256.0f), 0, 256);
  return lerpArgb(sampleLevel(t.levels[l], u, v, linear, g.clampU, g.clampV),
                  sampleLevel(t.levels[l + 1], u, v, linear, g.clampU, g.clampV), w);
}

// ---- the pixel pipeline -------------------------------------------------------

bool depthPasses(uint32_t func, uint16_t in, uint16_t stored) {
  switch (func) {
    case kPlatCmpNever: return false;
    case kPlatCmpLess: return in < stored;
    case kPlatCmpEqual: return in == stored;
    case kPlatCmpLessEqual: return in <= stored;
    case kPlatCmpGreater: return in > stored;
    case kPlatCmpNotEqual: return in != stored;
    case kPlatCmpGreaterEqual: return in >= stored;
    default: return true;
  }
}

uint16_t depthOf(float z) {
  if (!(z > 0)) return 0;
  if (z >= 1) return 65535;
  return static_cast<uint16_t>(z * 65535.0f + 0.5f);
}

int combine(uint32_t op, int a1, int a2) {
  switch (op) {
    case kPlatOpSelectArg1: return a1;
    case kPlatOpSelectArg2: return a2;
    default: return mul255(a1, a2);
  }
}

Rgba blendFactor(uint32_t f, const Rgba& s, const Rgba& d) {
  switch (f) {
    case kPlatBlendZero: return {0, 0, 0, 0};
    case kPlatBlendSrcColour: return s;
    case kPlatBlendInvSrcColour: return {255 - s.r, 255 - s.g, 255 - s.b, 255 - s.a};
    case kPlatBlendSrcAlpha: return {s.a, s.a, s.a, s.a};
    case kPlatBlendInvSrcAlpha: return {255 - s.a, 255 - s.a, 255 - s.a, 255 - s.a};
    case kPlatBlendDestAlpha: return {d.a, d.a, d.a, d.a};
    case kPlatBlendInvDestAlpha: return {255 - d.a, 255 - d.a, 255 - d.a, 255 - d.a};
    case kPlatBlendDestColour: return d;
    case kPlatBlendInvDestColour: return {255 - d.r, 255 - d.g, 255 - d.b, 255 - d.a};
    case kPlatBlendSrcAlphaSat: {
      int k = std::min(s.a, 255 - d.a);
      return {k, k, k, 255};
    }
    default: return {255, 255, 255, 255};  // one
  }
}

// 4 x 4 ordered dither thresholds 0..15.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

uint16_t pack(const Ctx& c, Rgba p, int x, int y) {
  if (c.dither) {
    int t = kBayer[y & 3][x & 3];
    int t5 = t >> 1, t6 = c.colour.format555 ? t5 : t >> 2;
    p.r = std::min(255, p.r + t5);
    p.g = std::min(255, p.g + t6);
    p.b = std::min(255, p.b + t5);
  }
  if (c.colour.format555) return static_cast<uint16_t>(((p.r >> 3) << 10) | ((p.g >> 3) << 5) | (p.b >> 3));
  return static_cast<uint16_t>(((p.r >> 3) << 11) | ((p.g >> 2) << 5) | (p.b >> 3));
}

Rgba unpackPixel(const Ctx& c, uint16_t p) {
  if (c.colour.format555)
    return {static_cast<int>(expand5((p >> 10) & 31)), static_cast<int>(expand5((p >> 5) & 31)),
            static_cast<int>(expand5(p & 31)), 255};
  return {static_cast<int>(expand5(p >> 11)), static_cast<int>(expand6((p >> 5) & 63)),
          static_cast<int>(expand5(p & 31)), 255};
}

uint16_t* colourAt(const Ctx& c, int x, int y) {
  return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(c.colour.pixels) +
                                     static_cast<ptrdiff_t>(y) * c.colour.pitch) + x;
}

uint16_t* depthAt(const Ctx& c, int x, int y) {
  return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(c.depth.pixels) +
                                     static_cast<ptrdiff_t>(y) * c.depth.pitch) + x;
}

// Depth test, stages, fog, blend, dither and the writes of one pixel inside
// the clip rectangle.
void shade(const Ctx& c, int x, int y, const Frag& f) {
  uint16_t* zp = nullptr;
  uint16_t z = 0;
  if (c.zTest) {
    zp = depthAt(c, x, y);
    z = depthOf(f.z);
    if (!depthPasses(c.zFunc, z, *zp)) return;
  }
  Rgba cur = f.c;
  for (int s = 0; s < c.stages; ++s) {
    const StageSetup& g = c.st[s];
    Rgba t{255, 255, 255, 255};
    if (g.sampled) t = unpack(sample(g, f));
    auto arg = [&](uint32_t a) -> const Rgba& { return a == kPlatArgTexture ? t : a == kPlatArgDiffuse ? f.c : cur; };
    const Rgba &c1 = arg(g.ca1), &c2 = arg(g.ca2);
    Rgba out{combine(g.cop, c1.r, c2.r), combine(g.cop, c1.g, c2.g), combine(g.cop, c1.b, c2.b), cur.a};
    if (g.aop != kPlatOpDisable) out.a = combine(g.aop, arg(g.aa1).a, arg(g.aa2).a);
    cur = out;
  }
  if (c.fog && f.fog < 255) {
    int k = f.fog, j = 255 - k;
    cur.r = (k * cur.r + j * c.fogColour.r + 127) / 255;
    cur.g = (k * cur.g + j * c.fogColour.g + 127) / 255;
    cur.b = (k * cur.b + j * c.fogColour.b + 127) / 255;
  }
  uint16_t* cp = colourAt(c, x, y);
  if (c.blend) {
    Rgba d = unpackPixel(c, *cp);
    Rgba fs = blendFactor(c.srcBlend, cur, d), fd = blendFactor(c.dstBlend, cur, d);
    cur.r = std::min(255, (cur.r * fs.r + d.r * fd.r + 127) / 255);
    cur.g = std::min(255, (cur.g * fs.g + d.g * fd.g + 127) / 255);
    cur.b = std::min(255, (cur.b * fs.b + d.b * fd.b + 127) / 255);
  }
  *cp = pack(c, cur, x, y);
  if (c.zWrite) *zp = z;
}

// ---- triangles ------------------------------------------------------------------

constexpr float kMaxCoord = 32768.0f;  // beyond it a primitive is dropped (snapping would overflow)

bool usable(const Vtx& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::fabs(v.x) < kMaxCoord && std::fabs(v.y) < kMaxCoord &&
         std::isfinite(v.z) && std::isfinite(v.rhw);
}

// floor of a double below 2^62 in size, without a library call.
int64_t floorWhole(double d) {
  const int64_t i = static_cast<int64_t>(d);
  return static_cast<double>(i) > d ? i - 1 : i;
}

int64_t snap(float f) { return floorWhole(static_cast<double>(f) * 256.0 + 0.5); }  // |f| < kMaxCoord

int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

// Attributes interpolated across a triangle, as planes a0 + dx (x - x0) + dy (y - y0).
enum Attr { kR, kG, kB, kA, kFog, kZ, kQ, kU0, kV0, kU1, kV1, kAttrs };

struct Plane {
  double a0, dx, dy;
};

// One row of a triangle from x0 up to x1 (exclusive): at and step hold the
// float attributes from kZ on, fc and fstep the colours and fog in 16.16.
// What the four-pixel loop needs of a triangle's steps along a row, made
// once per triangle rather than once per row.
struct RowSteps {
#if defined(__SSE2__)
  __m128 dz, dq, duq, dvq;  // per-pixel steps of z, q, u q, v q
  __m128i lane[5];  // 0, 1, 2, 3 times the 16.16 steps of r, g, b, a, fog
  __m128i four[5];  // four times them
#endif
  float s[4];  // the steps of z, q, u q, v q
  uint32_t f[5];  // the 16.16 steps of r, g, b, a, fog
  alignas(32) int32_t lane8[4][8];  // 0 to 7 times the steps of r, g, b and fog
  void set(const float* step, const int32_t* fstep) {
    for (int k = 0; k < 4; ++k) s[k] = step[k];
    for (int k = 0; k < 5; ++k) f[k] = static_cast<uint32_t>(fstep[k]);
#if defined(__SSE2__)
    dz = _mm_set1_ps(step[kZ - kZ]);
    dq = _mm_set1_ps(step[kQ - kZ]);
    duq = _mm_set1_ps(step[kU0 - kZ]);
    dvq = _mm_set1_ps(step[kV0 - kZ]);
    for (int k = 0; k < 5; ++k) {
      const uint32_t f = static_cast<uint32_t>(fstep[k]);  // wrapping as the one-pixel loop's sums do
      lane[k] = _mm_setr_epi32(0, static_cast<int32_t>(f), static_cast<int32_t>(f * 2u), static_cast<int32_t>(f * 3u));
      four[k] = _mm_set1_epi32(static_cast<int32_t>(f * 4u));
      if (k == 3) continue;  // the eight-pixel loop has no alpha
      int32_t* row = lane8[k == 4 ? 3 : k];
      _mm_store_si128(reinterpret_cast<__m128i*>(row), lane[k]);
      _mm_store_si128(reinterpret_cast<__m128i*>(row + 4), _mm_add_epi32(lane[k], four[k]));
    }
#else
    (void)step;
    (void)fstep;
#endif
  }
};

using SpanFn = void (*)(const Ctx&, int x0, int x1, int y, float* at, const float* step, int32_t* fc,
                        const int32_t* fstep, const RowSteps& rs);

int fixedChannel(int32_t v) { return std::clamp((v + 32768) >> 16, 0, 255); }

#if defined(__SSE2__)
// One to three pixels of a span's last group, without a library call.
inline void copyFew(const uint16_t* from, uint16_t* to, int n) {
  to[0] = from[0];
  if (n > 1) to[1] = from[1];
  if (n > 2) to[2] = from[2];
}

// Where a 16-bit pixel's r and g come from, for r and g side by side in
// 16-bit words: (r >> 3) << 11 is (r & 0xF8) x 256, (g >> 2) << 5 is
// (g & 0xFC) x 8, and so on for 555, so one mask and one product place both
// channels at any vector width; b is then b >> 3 below them.
struct PackRule {
  short keepR, keepG, scaleR, scaleG;
};
inline PackRule packRule(bool format555) {
  return {0xF8, static_cast<short>(format555 ? 0xF8 : 0xFC), static_cast<short>(format555 ? 128 : 256),
          static_cast<short>(format555 ? 4 : 8)};
}

// The blending the four-pixel loop does: none, or source alpha with
// destination one (additive) or inverse source alpha (translucent).
enum WideBlend { kWideOpaque, kWideAdd, kWideOver };

// Four pixels at a time for one point-sampled or bilinear stage without
// dither. Every value is computed with the same operations as the one-pixel
// loop, so the pixels are the same; gives the number of pixels done (all of
// them).
template <bool kTextured, bool kDepth, bool kBilinear, bool kFog, int kBlend>
int wideSpan(const Ctx& c, int x0, int x1, int y, const float* at, const int32_t* fc,
             const RowSteps& rs, bool colourT, bool colourD, bool alphaT, bool alphaD) {
  const int n = x1 - x0;
  if (n <= 0) return 0;
  uint16_t* cp = colourAt(c, x0, y);
  uint16_t* zp = kDepth ? depthAt(c, x0, y) : nullptr;
  const uint32_t zFunc = c.zFunc;
  const bool zWrite = c.zWrite, format555 = c.colour.format555;
  constexpr bool kAlpha = kBlend != kWideOpaque;
  const bool fetchTexel = colourT || (kAlpha && alphaT);
  const __m128 lane = _mm_setr_ps(0, 1, 2, 3);
  const __m128 z0 = _mm_set1_ps(at[kZ - kZ]), dz = rs.dz;
  const __m128 q0 = _mm_set1_ps(at[kQ - kZ]), dq = rs.dq;
  const __m128 uq0 = _mm_set1_ps(at[kU0 - kZ]), duq = rs.duq;
  const __m128 vq0 = _mm_set1_ps(at[kV0 - kZ]), dvq = rs.dvq;
  auto lanes = [&](int k) { return _mm_add_epi32(_mm_set1_epi32(fc[k]), rs.lane[k]); };  // fc[k] + lane x fstep[k]
  __m128i rv = lanes(0), gv = lanes(1), bv = lanes(2), fv = kFog ? lanes(4) : _mm_setzero_si128();
  __m128i av = kAlpha ? lanes(3) : _mm_setzero_si128();
  const __m128i a4 = rs.four[3];
  // With blending the second register carries alpha in its upper half:
  // [b0..b3 a0..a3]; these pick 255 for a half its source leaves out.
  const __m128i lowHalf = _mm_setr_epi32(-1, -1, 0, 0);
  const __m128i keepT = _mm_or_si128(colourT ? lowHalf : _mm_setzero_si128(),
                                     alphaT ? _mm_andnot_si128(lowHalf, _mm_set1_epi32(-1)) : _mm_setzero_si128());
  const __m128i keepD = _mm_or_si128(colourD ? lowHalf : _mm_setzero_si128(),
                                     alphaD ? _mm_andnot_si128(lowHalf, _mm_set1_epi32(-1)) : _mm_setzero_si128());
  __m128i f4 = _mm_setzero_si128(), fogRG = f4, fogBB = f4;
  if constexpr (kFog) {
    f4 = rs.four[4];
    fogRG = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(c.fogColour.r)),
                               _mm_set1_epi16(static_cast<short>(c.fogColour.g)));
    fogBB = _mm_set1_epi16(static_cast<short>(c.fogColour.b));
  }
  const __m128i r4 = rs.four[0], g4 = rs.four[1], b4 = rs.four[2];
  // The pixels' r and g in [r0..r3 g0..g3]: the rule's mask and product per half.
  const PackRule pr = packRule(c.colour.format555);
  const __m128i packKeep =
      _mm_setr_epi16(pr.keepR, pr.keepR, pr.keepR, pr.keepR, pr.keepG, pr.keepG, pr.keepG, pr.keepG);
  const __m128i packScale =
      _mm_setr_epi16(pr.scaleR, pr.scaleR, pr.scaleR, pr.scaleR, pr.scaleG, pr.scaleG, pr.scaleG, pr.scaleG);
  const __m128i half = _mm_set1_epi32(32768), zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255);
  const __m128i bias16 = _mm_set1_epi32(32768), flip16 = _mm_set1_epi16(static_cast<short>(0x8000));
  const Level* l = c.level0;
  int shiftW = 0, wMask = 0, hMask = 0;
  float tw = 0, th = 0;
  if constexpr (kTextured) {
    shiftW = c.texShift;
    wMask = l->w - 1;
    hMask = l->h - 1;
    tw = static_cast<float>(l->w);
    th = static_cast<float>(l->h);
  }
  const __m128 vtw = _mm_set1_ps(tw), vth = _mm_set1_ps(th), one = _mm_set1_ps(1.0f), zeroF = _mm_setzero_ps();
  const __m128 lo = _mm_set1_ps(-1e9f), hi = _mm_set1_ps(1e9f);
  const __m128i wM = _mm_set1_epi32(wMask), hM = _mm_set1_epi32(hMask);
  const bool clampU = c.clampU, clampV = c.clampV;
  auto floorI = [&](__m128 f) {
    f = _mm_min_ps(_mm_max_ps(f, lo), hi);  // NaN takes the low bound, as one pixel does
    __m128i i = _mm_cvttps_epi32(f);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(f, _mm_cvtepi32_ps(i))));
  };
  auto address = [&](__m128i i, __m128i mask, bool clamp) {
    if (!clamp) return _mm_and_si128(i, mask);
    i = _mm_andnot_si128(_mm_cmplt_epi32(i, zero), i);
    __m128i over = _mm_cmpgt_epi32(i, mask);
    return _mm_or_si128(_mm_and_si128(over, mask), _mm_andnot_si128(over, i));
  };
  alignas(16) uint32_t idx[4];  // unsigned: no widening before the loads
  const uint32_t* texels = kTextured ? l->argb.data() : nullptr;
  // The last group of fewer than four works on copies, so nothing past the
  // span is read or written.
  uint16_t tailColour[4] = {}, tailDepth[4] = {};
  for (int i = 0; i < n; i += 4, cp += 4) {
    const int valid = std::min(4, n - i);
    uint16_t* cq = cp;
    uint16_t* zq = kDepth ? zp + i : nullptr;
    if (valid < 4) {
      copyFew(cp, tailColour, valid);
      cq = tailColour;
      if constexpr (kDepth) {
        copyFew(zq, tailDepth, valid);
        zq = tailDepth;
      }
    }
    const __m128 fi = _mm_add_ps(_mm_set1_ps(static_cast<float>(i)), lane);
    __m128i passMask = _mm_set1_epi32(-1), zNew = zero, zOld = zero;
    if constexpr (kDepth) {
      __m128 z = _mm_add_ps(z0, _mm_mul_ps(fi, dz));
      __m128 t = _mm_add_ps(_mm_mul_ps(z, _mm_set1_ps(65535.0f)), _mm_set1_ps(0.5f));
      t = _mm_min_ps(_mm_max_ps(t, zeroF), _mm_set1_ps(65535.0f));
      zNew = _mm_cvttps_epi32(t);
      zOld = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(zq)), zero);
      const __m128i all = _mm_set1_epi32(-1);
      switch (zFunc) {
        case kPlatCmpNever: passMask = zero; break;
        case kPlatCmpLess: passMask = _mm_cmplt_epi32(zNew, zOld); break;
        case kPlatCmpEqual: passMask = _mm_cmpeq_epi32(zNew, zOld); break;
        case kPlatCmpLessEqual: passMask = _mm_xor_si128(_mm_cmpgt_epi32(zNew, zOld), all); break;
        case kPlatCmpGreater: passMask = _mm_cmpgt_epi32(zNew, zOld); break;
        case kPlatCmpNotEqual: passMask = _mm_xor_si128(_mm_cmpeq_epi32(zNew, zOld), all); break;
        case kPlatCmpGreaterEqual: passMask = _mm_xor_si128(_mm_cmplt_epi32(zNew, zOld), all); break;
        default: break;
      }
    }
    // Diffuse channels, clamped to 0..255, as 16-bit lanes: [r0..r3 g0..g3], [b0..b3 b0..b3].
    __m128i dr = _mm_srai_epi32(_mm_add_epi32(rv, half), 16), dg = _mm_srai_epi32(_mm_add_epi32(gv, half), 16);
    __m128i db = _mm_srai_epi32(_mm_add_epi32(bv, half), 16);
    __m128i drg = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(dr, dg), zero), c255);
    __m128i dbb;
    if constexpr (kAlpha) {
      __m128i da = _mm_srai_epi32(_mm_add_epi32(av, half), 16);
      dbb = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(db, da), zero), c255);
      dbb = _mm_or_si128(_mm_and_si128(keepD, dbb), _mm_andnot_si128(keepD, c255));
      if (!colourD) drg = c255;
    } else {
      dbb = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(db, db), zero), c255);
      if (!colourD) drg = dbb = c255;
    }
    __m128i trg = c255, tbb = c255;
    if constexpr (kTextured) {
      if (fetchTexel) {
        __m128 q = _mm_add_ps(q0, _mm_mul_ps(fi, dq));
        __m128 rq = _mm_and_ps(_mm_div_ps(one, q), _mm_cmpneq_ps(q, zeroF));
        __m128 u = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(uq0, _mm_mul_ps(fi, duq)), rq), vtw);
        __m128 v = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(vq0, _mm_mul_ps(fi, dvq)), rq), vth);
        // Texels as 16-bit lanes: [r0..r3 g0..g3], [b0..b3 b0..b3].
        auto fetch = [&](__m128i index, __m128i* rg, __m128i* bb) {
          _mm_store_si128(reinterpret_cast<__m128i*>(idx), index);
          __m128i t = _mm_setr_epi32(static_cast<int32_t>(texels[idx[0]]), static_cast<int32_t>(texels[idx[1]]),
                                     static_cast<int32_t>(texels[idx[2]]), static_cast<int32_t>(texels[idx[3]]));
          const __m128i m8 = _mm_set1_epi32(255);
          __m128i tr = _mm_and_si128(_mm_srli_epi32(t, 16), m8), tg = _mm_and_si128(_mm_srli_epi32(t, 8), m8);
          __m128i tb = _mm_and_si128(t, m8);
          *rg = _mm_packs_epi32(tr, tg);
          *bb = _mm_packs_epi32(tb, kAlpha ? _mm_srli_epi32(t, 24) : tb);
        };
        if constexpr (kBilinear) {
          // As sampleLevel: the four texels round (u w - 1/2, v h - 1/2),
          // weights in 1/256, rows mixed first.
          const __m128 halfF = _mm_set1_ps(0.5f), s256 = _mm_set1_ps(256.0f);
          const __m128i i256 = _mm_set1_epi32(256), oneI = _mm_set1_epi32(1);
          __m128 fu = _mm_sub_ps(u, halfF), fv = _mm_sub_ps(v, halfF);
          __m128i xa = floorI(fu), ya = floorI(fv);
          auto weight = [&](__m128 f, __m128i i) {
            __m128i w = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(f, _mm_cvtepi32_ps(i)), s256));
            w = _mm_andnot_si128(_mm_cmplt_epi32(w, zero), w);
            __m128i over = _mm_cmpgt_epi32(w, i256);
            w = _mm_or_si128(_mm_and_si128(over, i256), _mm_andnot_si128(over, w));
            return _mm_packs_epi32(w, w);
          };
          const __m128i wx = weight(fu, xa), wy = weight(fv, ya);
          const __m128i x0a = address(xa, wM, clampU), x1a = address(_mm_add_epi32(xa, oneI), wM, clampU);
          const __m128i y0a = _mm_slli_epi32(address(ya, hM, clampV), shiftW);
          const __m128i y1a = _mm_slli_epi32(address(_mm_add_epi32(ya, oneI), hM, clampV), shiftW);
          __m128i rg00, bb00, rg10, bb10, rg01, bb01, rg11, bb11;
          fetch(_mm_add_epi32(y0a, x0a), &rg00, &bb00);
          fetch(_mm_add_epi32(y0a, x1a), &rg10, &bb10);
          fetch(_mm_add_epi32(y1a, x0a), &rg01, &bb01);
          fetch(_mm_add_epi32(y1a, x1a), &rg11, &bb11);
          // (a (256 - w) + b w + 128) >> 8 per channel; no lane passes 65408.
          const __m128i c256 = _mm_set1_epi16(256), c128 = _mm_set1_epi16(128);
          auto lerp = [&](__m128i a, __m128i b, __m128i w) {
            __m128i s = _mm_add_epi16(_mm_mullo_epi16(a, _mm_sub_epi16(c256, w)), _mm_mullo_epi16(b, w));
            return _mm_srli_epi16(_mm_add_epi16(s, c128), 8);
          };
          trg = lerp(lerp(rg00, rg10, wx), lerp(rg01, rg11, wx), wy);
          tbb = lerp(lerp(bb00, bb10, wx), lerp(bb01, bb11, wx), wy);
        } else {
          __m128i ix = address(floorI(u), wM, clampU), iy = address(floorI(v), hM, clampV);
          fetch(_mm_add_epi32(_mm_slli_epi32(iy, shiftW), ix), &trg, &tbb);
        }
        if constexpr (kAlpha) {
          if (!colourT) trg = c255;
          tbb = _mm_or_si128(_mm_and_si128(keepT, tbb), _mm_andnot_si128(keepT, c255));
        }
      }
    }
    // (t x d + 127) / 255 for t, d in 0..255.
    auto mul255x = [](__m128i a, __m128i b) {
      __m128i x = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
      return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    };
    __m128i rg = mul255x(trg, drg), bb = mul255x(tbb, dbb);
    if constexpr (kFog) {
      // (k c + (255 - k) fog + 127) / 255, which leaves c alone when k is 255.
      __m128i k = _mm_srai_epi32(_mm_add_epi32(fv, half), 16);
      k = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(k, k), zero), c255);
      const __m128i j = _mm_sub_epi16(c255, k), c127 = _mm_set1_epi16(127), m = _mm_set1_epi16(static_cast<short>(0x8081));
      auto mix = [&](__m128i col, __m128i fog) {
        __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(k, col), _mm_mullo_epi16(j, fog)), c127);
        return _mm_srli_epi16(_mm_mulhi_epu16(s, m), 7);  // s / 255 for every 16-bit s
      };
      rg = mix(rg, fogRG);
      bb = _mm_or_si128(_mm_and_si128(lowHalf, mix(bb, fogBB)), _mm_andnot_si128(lowHalf, bb));  // alpha stays
    }
    if constexpr (kAlpha) {
      // The pixel under it, widened as unpackPixel does.
      __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cq));
      p = _mm_unpacklo_epi64(p, p);
      const __m128i m5 = _mm_set1_epi16(31), m6 = _mm_set1_epi16(63);
      auto expand5x = [](__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 3), _mm_srli_epi16(v, 2)); };
      __m128i pr, pg;
      if (format555) {
        pr = expand5x(_mm_and_si128(_mm_srli_epi16(p, 10), m5));
        pg = expand5x(_mm_and_si128(_mm_srli_epi16(p, 5), m5));
      } else {
        pr = expand5x(_mm_srli_epi16(p, 11));
        __m128i g6 = _mm_and_si128(_mm_srli_epi16(p, 5), m6);
        pg = _mm_or_si128(_mm_slli_epi16(g6, 2), _mm_srli_epi16(g6, 4));
      }
      const __m128i prg = _mm_unpacklo_epi64(pr, pg), pbb = expand5x(_mm_and_si128(p, m5));
      const __m128i a = _mm_unpackhi_epi64(bb, bb);
      if constexpr (kBlend == kWideAdd) {
        // (c a + d 255 + 127) / 255 is d + (c a + 127) / 255.
        rg = _mm_min_epi16(_mm_add_epi16(prg, mul255x(rg, a)), c255);
        bb = _mm_min_epi16(_mm_add_epi16(pbb, mul255x(bb, a)), c255);
      } else {
        const __m128i ia = _mm_sub_epi16(c255, a), c127 = _mm_set1_epi16(127);
        const __m128i m = _mm_set1_epi16(static_cast<short>(0x8081));
        auto over = [&](__m128i col, __m128i dst) {
          __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(col, a), _mm_mullo_epi16(dst, ia)), c127);
          return _mm_srli_epi16(_mm_mulhi_epu16(s, m), 7);
        };
        rg = over(rg, prg);
        bb = over(bb, pbb);
      }
    }
    // The low half's pixels; the high half is never stored.
    const __m128i placed = _mm_mullo_epi16(_mm_and_si128(rg, packKeep), packScale);
    __m128i px = _mm_or_si128(_mm_or_si128(placed, _mm_srli_si128(placed, 8)), _mm_srli_epi16(bb, 3));
    if constexpr (kDepth) {
      const __m128i m16 = _mm_packs_epi32(passMask, passMask);
      __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cq));
      px = _mm_or_si128(_mm_and_si128(m16, px), _mm_andnot_si128(m16, old));
      if (zWrite) {
        __m128i zv = _mm_or_si128(_mm_and_si128(passMask, zNew), _mm_andnot_si128(passMask, zOld));
        zv = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(zv, bias16), _mm_sub_epi32(zv, bias16)), flip16);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(zq), zv);
      }
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cq), px);
    if (valid < 4) {
      copyFew(tailColour, cp, valid);
      if constexpr (kDepth) copyFew(tailDepth, zp + i, valid);
    }
    rv = _mm_add_epi32(rv, r4);
    gv = _mm_add_epi32(gv, g4);
    bv = _mm_add_epi32(bv, b4);
    if constexpr (kFog) fv = _mm_add_epi32(fv, f4);
    if constexpr (kAlpha) av = _mm_add_epi32(av, a4);
  }
  return n;
}

#if defined(TROV_REFDEV_AVX2)
#define TROV_AVX2_HELPER __attribute__((target("avx2"), always_inline)) inline
// base + lane x step for lanes 0..7, wrapping as the one-pixel loop's sums do.
TROV_AVX2_HELPER __m256i lanes8(int32_t base, const int32_t* steps) {
  return _mm256_add_epi32(_mm256_set1_epi32(base), _mm256_load_si256(reinterpret_cast<const __m256i*>(steps)));
}
// One to seven 16-bit values, without a library call.
TROV_AVX2_HELPER void copyShort(const uint16_t* from, uint16_t* to, int n) {
  if (n & 4) {
    std::memcpy(to, from, 8);
    from += 4, to += 4;
  }
  if (n & 2) {
    std::memcpy(to, from, 4);
    from += 2, to += 2;
  }
  if (n & 1) *to = *from;
}
// floorInt of eight values; NaN takes the low bound, as one pixel does.
TROV_AVX2_HELPER __m256i floor8(__m256 f) {
  f = _mm256_min_ps(_mm256_max_ps(f, _mm256_set1_ps(-1e9f)), _mm256_set1_ps(1e9f));
  const __m256i i = _mm256_cvttps_epi32(f);
  return _mm256_add_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(f, _mm256_cvtepi32_ps(i), _CMP_LT_OS)));
}
TROV_AVX2_HELPER __m256i address8(__m256i i, __m256i mask, bool clamp) {
  if (!clamp) return _mm256_and_si256(i, mask);
  return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), mask);
}
// Eight 32-bit lanes holding 16-bit values to eight 16-bit values in order.
TROV_AVX2_HELPER __m128i narrow8(__m256i v) {
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0x08));
}
// The colour work runs in 16-bit lanes as the four-pixel loop's does, each
// half of the register holding four pixels as [r0..r3 g0..g3] and
// [b0..b3 b0..b3], so every operation is that loop's.
//
// (t x d + 127) / 255 for t, d in 0..255.
TROV_AVX2_HELPER __m256i mul255x16(__m256i a, __m256i b) {
  const __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}
// Two 16.16 diffuse channels rounded, side by side and clamped to 0..255.
TROV_AVX2_HELPER __m256i channels16(__m256i a, __m256i b) {
  const __m256i half = _mm256_set1_epi32(32768);
  const __m256i pair = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(a, half), 16),
                                          _mm256_srai_epi32(_mm256_add_epi32(b, half), 16));
  return _mm256_min_epi16(_mm256_max_epi16(pair, _mm256_setzero_si256()), _mm256_set1_epi16(255));
}
// Eight texels (0xAARRGGBB) as [r g] and [b b] lanes.
TROV_AVX2_HELPER void texels16(__m256i t, __m256i* rg, __m256i* bb) {
  const __m256i pickRG = _mm256_setr_epi8(2, -1, 6, -1, 10, -1, 14, -1, 1, -1, 5, -1, 9, -1, 13, -1,
                                          2, -1, 6, -1, 10, -1, 14, -1, 1, -1, 5, -1, 9, -1, 13, -1);
  const __m256i pickBB = _mm256_setr_epi8(0, -1, 4, -1, 8, -1, 12, -1, 0, -1, 4, -1, 8, -1, 12, -1,
                                          0, -1, 4, -1, 8, -1, 12, -1, 0, -1, 4, -1, 8, -1, 12, -1);
  *rg = _mm256_shuffle_epi8(t, pickRG);
  *bb = _mm256_shuffle_epi8(t, pickBB);
}
// The bilinear weight of a coordinate past its texel, 0..256 in 1/256, as
// 16-bit lanes for both halves of a pair.
TROV_AVX2_HELPER __m256i weight16(__m256 f, __m256i i) {
  __m256i w = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(f, _mm256_cvtepi32_ps(i)), _mm256_set1_ps(256.0f)));
  w = _mm256_min_epi32(_mm256_max_epi32(w, _mm256_setzero_si256()), _mm256_set1_epi32(256));
  return _mm256_packs_epi32(w, w);
}
// (a (256 - w) + b w + 128) >> 8 per channel; no lane passes 65408.
TROV_AVX2_HELPER __m256i lerp16(__m256i a, __m256i b, __m256i w) {
  const __m256i s = _mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_sub_epi16(_mm256_set1_epi16(256), w)),
                                     _mm256_mullo_epi16(b, w));
  return _mm256_srli_epi16(_mm256_add_epi16(s, _mm256_set1_epi16(128)), 8);
}
// (k c + (255 - k) fog + 127) / 255, exact for every such 16-bit sum.
TROV_AVX2_HELPER __m256i fogMix16(__m256i k, __m256i col, __m256i fog) {
  const __m256i j = _mm256_sub_epi16(_mm256_set1_epi16(255), k);
  const __m256i s = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(k, col), _mm256_mullo_epi16(j, fog)),
                                     _mm256_set1_epi16(127));
  return _mm256_srli_epi16(_mm256_mulhi_epu16(s, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

// What the eight-pixel loops hold for a whole span or triangle: the steps
// along a row eight times over and the draw's own constants.
struct Wide8 {
  __m256 dz, dq, duq, dvq, tw, th;
  __m256i r8, g8, b8, f8, fogRG, fogBB, wMask, hMask;
  __m256i diffuseFloor;  // 255 where the diffuse colour is left out (white), else 0
  __m256i packKeep, packScale;  // the bits of r and g the surface keeps, and where they go
  const int* texels;
  int shiftW;
  uint32_t zFunc;
  bool zWrite, clampU, clampV, fetchTexel;
};

template <bool kTextured>
TROV_AVX2_HELPER void setWide8(Wide8& w, const Ctx& c, const RowSteps& rs, bool colourT, bool colourD) {
  w.dz = _mm256_set1_ps(rs.s[0]);
  w.dq = _mm256_set1_ps(rs.s[1]);
  w.duq = _mm256_set1_ps(rs.s[2]);
  w.dvq = _mm256_set1_ps(rs.s[3]);
  w.r8 = _mm256_set1_epi32(static_cast<int32_t>(rs.f[0] * 8u));
  w.g8 = _mm256_set1_epi32(static_cast<int32_t>(rs.f[1] * 8u));
  w.b8 = _mm256_set1_epi32(static_cast<int32_t>(rs.f[2] * 8u));
  w.f8 = _mm256_set1_epi32(static_cast<int32_t>(rs.f[4] * 8u));
  const short fr = static_cast<short>(c.fogColour.r), fg = static_cast<short>(c.fogColour.g);
  w.fogRG = _mm256_setr_epi16(fr, fr, fr, fr, fg, fg, fg, fg, fr, fr, fr, fr, fg, fg, fg, fg);
  w.fogBB = _mm256_set1_epi16(static_cast<short>(c.fogColour.b));
  const Level* l = c.level0;
  w.texels = kTextured ? reinterpret_cast<const int*>(l->argb.data()) : nullptr;
  w.shiftW = kTextured ? c.texShift : 0;
  w.wMask = _mm256_set1_epi32(kTextured ? l->w - 1 : 0);
  w.hMask = _mm256_set1_epi32(kTextured ? l->h - 1 : 0);
  w.tw = _mm256_set1_ps(kTextured ? static_cast<float>(l->w) : 0.0f);
  w.th = _mm256_set1_ps(kTextured ? static_cast<float>(l->h) : 0.0f);
  w.zFunc = c.zFunc;
  w.zWrite = c.zWrite;
  w.clampU = c.clampU;
  w.clampV = c.clampV;
  w.fetchTexel = kTextured && colourT;
  w.diffuseFloor = _mm256_set1_epi16(colourD ? 0 : 255);
  // Each 128-bit half as the four-pixel loop has it: [r0..r3 g0..g3].
  const PackRule pr = packRule(c.colour.format555);
  w.packKeep = _mm256_setr_epi16(pr.keepR, pr.keepR, pr.keepR, pr.keepR, pr.keepG, pr.keepG, pr.keepG, pr.keepG,
                                 pr.keepR, pr.keepR, pr.keepR, pr.keepR, pr.keepG, pr.keepG, pr.keepG, pr.keepG);
  w.packScale = _mm256_setr_epi16(pr.scaleR, pr.scaleR, pr.scaleR, pr.scaleR, pr.scaleG, pr.scaleG, pr.scaleG,
                                  pr.scaleG, pr.scaleR, pr.scaleR, pr.scaleR, pr.scaleR, pr.scaleG, pr.scaleG,
                                  pr.scaleG, pr.scaleG);
}

// A row's start values (z, q, u q, v q) in every lane.
struct Row8 {
  __m256 z0, q0, uq0, vq0;
};

TROV_AVX2_HELPER Row8 row8(const float* at) {
  return Row8{_mm256_set1_ps(at[kZ - kZ]), _mm256_set1_ps(at[kQ - kZ]), _mm256_set1_ps(at[kU0 - kZ]),
              _mm256_set1_ps(at[kV0 - kZ])};
}

// The texel coordinates of eight pixels at columns fi of a row, in texels.
TROV_AVX2_HELPER void texelCoords8(const Wide8& w, const Row8& r, __m256 fi, __m256* u, __m256* v) {
  const __m256 q = _mm256_add_ps(r.q0, _mm256_mul_ps(fi, w.dq));
  const __m256 rq = _mm256_and_ps(_mm256_div_ps(_mm256_set1_ps(1.0f), q), _mm256_cmp_ps(q, _mm256_setzero_ps(), _CMP_NEQ_UQ));
  *u = _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(r.uq0, _mm256_mul_ps(fi, w.duq)), rq), w.tw);
  *v = _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(r.vq0, _mm256_mul_ps(fi, w.dvq)), rq), w.th);
}

// Where in level 0 the point-sampled texels of those pixels are.
TROV_AVX2_HELPER __m256i texelIndex8(const Wide8& w, const Row8& r, __m256 fi) {
  __m256 u, v;
  texelCoords8(w, r, fi, &u, &v);
  const __m256i ix = address8(floor8(u), w.wMask, w.clampU), iy = address8(floor8(v), w.hMask, w.clampV);
  return _mm256_add_epi32(_mm256_slli_epi32(iy, w.shiftW), ix);
}

// Eight pixels at columns fi of a row: the colours to write (the old ones
// where the depth test fails) and the depths to write. The operations are
// those of the four-pixel loop, each on eight lanes, and no fused
// multiply-add is allowed where this is used, so the pixels are the same.
//
// Where the caller's stores can skip the failing pixels themselves (kMerge
// false), it gets the new colours and depths as they are and the test's
// outcome (0xFFFF where a pixel passes) in passOut instead.
template <bool kTextured, bool kDepth, bool kBilinear, bool kFog, bool kMerge = true>
TROV_AVX2_HELPER void pixels8(const Wide8& w, const Row8& r, __m256 fi, __m256i rv, __m256i gv, __m256i bv,
                              __m256i fv, __m128i oldDepth, __m128i oldColour, __m128i* colourOut,
                              __m128i* depthOut, const int32_t* givenIndex = nullptr, __m128i* passOut = nullptr) {
  const __m256i zero = _mm256_setzero_si256(), all = _mm256_set1_epi32(-1);
  const __m256 zeroF = _mm256_setzero_ps();
  __m256i passMask = all, zNew = zero, zOld = zero;
  if constexpr (kDepth) {
    __m256 z = _mm256_add_ps(r.z0, _mm256_mul_ps(fi, w.dz));
    __m256 t = _mm256_add_ps(_mm256_mul_ps(z, _mm256_set1_ps(65535.0f)), _mm256_set1_ps(0.5f));
    t = _mm256_min_ps(_mm256_max_ps(t, zeroF), _mm256_set1_ps(65535.0f));
    zNew = _mm256_cvttps_epi32(t);
    zOld = _mm256_cvtepu16_epi32(oldDepth);
    switch (w.zFunc) {
      case kPlatCmpNever: passMask = zero; break;
      case kPlatCmpLess: passMask = _mm256_cmpgt_epi32(zOld, zNew); break;
      case kPlatCmpEqual: passMask = _mm256_cmpeq_epi32(zNew, zOld); break;
      case kPlatCmpLessEqual: passMask = _mm256_xor_si256(_mm256_cmpgt_epi32(zNew, zOld), all); break;
      case kPlatCmpGreater: passMask = _mm256_cmpgt_epi32(zNew, zOld); break;
      case kPlatCmpNotEqual: passMask = _mm256_xor_si256(_mm256_cmpeq_epi32(zNew, zOld), all); break;
      case kPlatCmpGreaterEqual: passMask = _mm256_xor_si256(_mm256_cmpgt_epi32(zOld, zNew), all); break;
      default: break;
    }
  }
  const __m256i c255x16 = _mm256_set1_epi16(255);
  // The diffuse colour, or white where it is left out (no channel passes 255).
  const __m256i drg = _mm256_max_epi16(channels16(rv, gv), w.diffuseFloor);
  const __m256i dbb = _mm256_max_epi16(channels16(bv, bv), w.diffuseFloor);
  __m256i trg = c255x16, tbb = c255x16;
  if constexpr (kTextured) {
    if (w.fetchTexel) {
      if constexpr (kBilinear) {
        __m256 u, v;
        texelCoords8(w, r, fi, &u, &v);
        // As sampleLevel: the four texels round (u w - 1/2, v h - 1/2),
        // weights in 1/256, rows mixed first.
        const __m256 halfF = _mm256_set1_ps(0.5f);
        const __m256 fu = _mm256_sub_ps(u, halfF), fv2 = _mm256_sub_ps(v, halfF);
        const __m256i xa = floor8(fu), ya = floor8(fv2), oneI = _mm256_set1_epi32(1);
        const __m256i wx = weight16(fu, xa), wy = weight16(fv2, ya);
        const __m256i x0a = address8(xa, w.wMask, w.clampU);
        const __m256i x1a = address8(_mm256_add_epi32(xa, oneI), w.wMask, w.clampU);
        const __m256i y0a = _mm256_slli_epi32(address8(ya, w.hMask, w.clampV), w.shiftW);
        const __m256i y1a = _mm256_slli_epi32(address8(_mm256_add_epi32(ya, oneI), w.hMask, w.clampV), w.shiftW);
        __m256i rg00, bb00, rg10, bb10, rg01, bb01, rg11, bb11;
        texels16(_mm256_i32gather_epi32(w.texels, _mm256_add_epi32(y0a, x0a), 4), &rg00, &bb00);
        texels16(_mm256_i32gather_epi32(w.texels, _mm256_add_epi32(y0a, x1a), 4), &rg10, &bb10);
        texels16(_mm256_i32gather_epi32(w.texels, _mm256_add_epi32(y1a, x0a), 4), &rg01, &bb01);
        texels16(_mm256_i32gather_epi32(w.texels, _mm256_add_epi32(y1a, x1a), 4), &rg11, &bb11);
        trg = lerp16(lerp16(rg00, rg10, wx), lerp16(rg01, rg11, wx), wy);
        tbb = lerp16(lerp16(bb00, bb10, wx), lerp16(bb01, bb11, wx), wy);
      } else {
        const __m256i index = givenIndex ? _mm256_load_si256(reinterpret_cast<const __m256i*>(givenIndex))
                                         : texelIndex8(w, r, fi);
        texels16(_mm256_i32gather_epi32(w.texels, index, 4), &trg, &tbb);
      }
    }
  }
  __m256i rg = mul255x16(trg, drg), bb = mul255x16(tbb, dbb);
  if constexpr (kFog) {
    // Leaves the colour alone where the fog factor is 255.
    const __m256i k = channels16(fv, fv);
    rg = fogMix16(k, rg, w.fogRG);
    bb = fogMix16(k, bb, w.fogBB);
  }
  // Each half's pixels in its low eight bytes, then the halves together.
  const __m256i placed = _mm256_mullo_epi16(_mm256_and_si256(rg, w.packKeep), w.packScale);
  const __m256i px = _mm256_or_si256(_mm256_or_si256(placed, _mm256_bsrli_epi128(placed, 8)), _mm256_srli_epi16(bb, 3));
  __m128i out = _mm256_castsi256_si128(_mm256_permute4x64_epi64(px, 0x08));
  if constexpr (kDepth) {
    const __m128i m16 = narrow8(_mm256_srli_epi32(passMask, 16));  // 0xFFFF where the pixel passes
    if constexpr (kMerge) {
      out = _mm_or_si128(_mm_and_si128(m16, out), _mm_andnot_si128(m16, oldColour));
      *depthOut = _mm_or_si128(_mm_and_si128(m16, narrow8(zNew)), _mm_andnot_si128(m16, oldDepth));
    } else {
      *depthOut = narrow8(zNew);
      *passOut = m16;
    }
  }
  *colourOut = out;
}

// Eight pixels at a time with AVX2 for the opaque draws (the most common
// ones), where the processor has it; the pixels are those of the four-pixel
// loop.
template <bool kTextured, bool kDepth, bool kBilinear, bool kFog>
__attribute__((target("avx2"))) int wideSpan8(const Ctx& c, int x0, int x1, int y, const float* at, const int32_t* fc,
                                              const RowSteps& rs, bool colourT, bool colourD) {
  const int n = x1 - x0;
  if (n <= 0) return 0;
  uint16_t* cp = colourAt(c, x0, y);
  uint16_t* zp = kDepth ? depthAt(c, x0, y) : nullptr;
  Wide8 w;
  setWide8<kTextured>(w, c, rs, colourT, colourD);
  const Row8 r = row8(at);
  const __m256 lane = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i rv = lanes8(fc[0], rs.lane8[0]), gv = lanes8(fc[1], rs.lane8[1]), bv = lanes8(fc[2], rs.lane8[2]);
  __m256i fv = kFog ? lanes8(fc[4], rs.lane8[3]) : _mm256_setzero_si256();
  uint16_t tailColour[8] = {}, tailDepth[8] = {};
  for (int i = 0; i < n; i += 8, cp += 8) {
    int valid = std::min(8, n - i);
    if (valid < 8 && n >= 8) {
      // The last group of a longer span is the span's last eight pixels,
      // some of them done already: an opaque write of the same value after
      // the same depth test leaves each of them as it was, whatever the
      // compare, and it saves copying through the spare group.
      const int back = 8 - valid;
      i -= back;
      cp -= back;
      valid = 8;
      const uint32_t at = static_cast<uint32_t>(i);
      rv = lanes8(static_cast<int32_t>(static_cast<uint32_t>(fc[0]) + at * rs.f[0]), rs.lane8[0]);
      gv = lanes8(static_cast<int32_t>(static_cast<uint32_t>(fc[1]) + at * rs.f[1]), rs.lane8[1]);
      bv = lanes8(static_cast<int32_t>(static_cast<uint32_t>(fc[2]) + at * rs.f[2]), rs.lane8[2]);
      if constexpr (kFog) fv = lanes8(static_cast<int32_t>(static_cast<uint32_t>(fc[4]) + at * rs.f[4]), rs.lane8[3]);
    }
    uint16_t* cq = cp;
    uint16_t* zq = kDepth ? zp + i : nullptr;
    if (valid < 8) {
      copyShort(cp, tailColour, valid);
      cq = tailColour;
      if constexpr (kDepth) {
        copyShort(zq, tailDepth, valid);
        zq = tailDepth;
      }
    }
    const __m256 fi = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(i)), lane);
    __m128i oldDepth = _mm_setzero_si128(), oldColour = oldDepth, out, depthOut = oldDepth;
    if constexpr (kDepth) {
      oldDepth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zq));
      oldColour = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cq));
    }
    pixels8<kTextured, kDepth, kBilinear, kFog>(w, r, fi, rv, gv, bv, fv, oldDepth, oldColour, &out, &depthOut);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cq), out);
    if (kDepth && w.zWrite) _mm_storeu_si128(reinterpret_cast<__m128i*>(zq), depthOut);
    if (valid < 8) {
      copyShort(tailColour, cp, valid);
      if constexpr (kDepth) copyShort(tailDepth, zp + i, valid);
    }
    rv = _mm256_add_epi32(rv, w.r8);
    gv = _mm256_add_epi32(gv, w.g8);
    bv = _mm256_add_epi32(bv, w.b8);
    if constexpr (kFog) fv = _mm256_add_epi32(fv, w.f8);
  }
  return n;
}

#if defined(__clang__)
#define TROV_NO_FMA_CONTRACTION  // clang fuses only within one expression
#else
#define TROV_NO_FMA_CONTRACTION , optimize("fp-contract=off")  // these targets have fused multiply-add
#endif

// A triangle's rows for the masked loop: where each starts and its start values.
struct MaskedRow {
  uint16_t* colour;
  uint16_t* depth;
  int32_t n;
  float at[4];  // z, q, u q, v q
  int32_t fc[5];  // 16.16 r, g, b, a, fog
};

// The next group of eight after column i of row r: the row's next, or the
// next row's first, chosen without a branch (spans' lengths are anybody's guess).
inline void nextGroup(const MaskedRow* rows, int* r, int* i) {
  const int next = *i + 8, rowDone = next >= rows[*r].n ? 1 : 0;
  *r += rowDone;
  *i = next & (rowDone - 1);
}

// The opaque pipelines over all groups of a triangle's rows in one loop: the
// last group of a row has its pixels picked by a lane mask, so the loop's
// only branch is its end, and groups of neighbouring rows overlap in the
// processor. The pixels are those of wideSpan8.
template <bool kTextured, bool kDepth, bool kBilinear, bool kFog>
__attribute__((target("avx2,avx512bw,avx512vl") TROV_NO_FMA_CONTRACTION)) void maskedRows8(
    const Ctx& c, const MaskedRow* rows, int rowCount, const RowSteps& rs) {
  Wide8 w;
  setWide8<kTextured>(w, c, rs, c.colourT, c.colourD);
  const __m256 lane = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
  // Point-sampled texels are found for a run of groups first and fetched
  // after: the fetches then wait on nothing but memory, and many are under
  // way at once.
  constexpr int kRun = 64;
  const bool indexFirst = kTextured && !kBilinear && w.fetchTexel;
  const __mmask8 depthWrites = w.zWrite ? 0xFF : 0;
  alignas(32) int32_t index[kRun][8];
  int r = 0, i = 0;
  while (r < rowCount) {
    if (indexFirst) {
      int ri = r, ii = i;
      for (int k = 0; k < kRun && ri < rowCount; ++k, nextGroup(rows, &ri, &ii)) {
        const __m256 fi = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(ii)), lane);
        const __m256i at = texelIndex8(w, row8(rows[ri].at), fi);
        _mm256_store_si256(reinterpret_cast<__m256i*>(index[k]), at);
        // The first and last texels of the group, which mostly cover its lines.
        _mm_prefetch(reinterpret_cast<const char*>(w.texels + _mm256_cvtsi256_si32(at)), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(w.texels + _mm256_extract_epi32(at, 7)), _MM_HINT_T0);
      }
    }
    for (int k = 0; k < kRun && r < rowCount; ++k, nextGroup(rows, &r, &i)) {
      const MaskedRow& row = rows[r];
      const __mmask8 valid = static_cast<__mmask8>(0xFFu >> (8 - std::min(8, row.n - i)));
      const uint32_t ui = static_cast<uint32_t>(i);
      // Each channel's 16.16 value at column i (wrapping as the one-pixel
      // loop's sums do), plus the lanes' steps.
      const __m256i rv = lanes8(static_cast<int32_t>(static_cast<uint32_t>(row.fc[0]) + ui * rs.f[0]), rs.lane8[0]);
      const __m256i gv = lanes8(static_cast<int32_t>(static_cast<uint32_t>(row.fc[1]) + ui * rs.f[1]), rs.lane8[1]);
      const __m256i bv = lanes8(static_cast<int32_t>(static_cast<uint32_t>(row.fc[2]) + ui * rs.f[2]), rs.lane8[2]);
      const __m256i fv = kFog ? lanes8(static_cast<int32_t>(static_cast<uint32_t>(row.fc[4]) + ui * rs.f[4]), rs.lane8[3])
                              : _mm256_setzero_si256();
      const __m256 fi = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(i)), lane);
      uint16_t* const cp = row.colour + i;
      uint16_t* const zp = kDepth ? row.depth + i : nullptr;
      // The stores write only the pixels that pass, so the colours under
      // them are never read.
      __m128i oldDepth = _mm_setzero_si128(), out, depthOut = oldDepth, pass = oldDepth;
      if constexpr (kDepth) oldDepth = _mm_maskz_loadu_epi16(valid, zp);
      pixels8<kTextured, kDepth, kBilinear, kFog, false>(w, row8(row.at), fi, rv, gv, bv, fv, oldDepth, oldDepth,
                                                         &out, &depthOut, indexFirst ? index[k] : nullptr, &pass);
      if constexpr (kDepth) {
        const __mmask8 passing = valid & _mm_movepi16_mask(pass);
        _mm_mask_storeu_epi16(cp, passing, out);
        _mm_mask_storeu_epi16(zp, passing & depthWrites, depthOut);
      } else {
        _mm_mask_storeu_epi16(cp, valid, out);
      }
    }
  }
}

template <bool kTextured, bool kDepth>
void maskedRowsFor(const Ctx& c, const MaskedRow* rows, int rowCount, const RowSteps& rs) {
  if (kTextured && c.bilinear)
    return c.fog ? maskedRows8<kTextured, kDepth, kTextured, true>(c, rows, rowCount, rs)
                 : maskedRows8<kTextured, kDepth, kTextured, false>(c, rows, rowCount, rs);
  return c.fog ? maskedRows8<kTextured, kDepth, false, true>(c, rows, rowCount, rs)
               : maskedRows8<kTextured, kDepth, false, false>(c, rows, rowCount, rs);
}

using MaskedRowsFn = void (*)(const Ctx&, const MaskedRow*, int, const RowSteps&);

MaskedRowsFn pickMaskedRows(const Ctx& c) {
  static const MaskedRowsFn table[4] = {maskedRowsFor<false, false>, maskedRowsFor<false, true>,
                                        maskedRowsFor<true, false>, maskedRowsFor<true, true>};
  return table[(c.level0 ? 2 : 0) | (c.zTest ? 1 : 0)];
}

#endif

template <bool kTextured, bool kDepth, int kBlend>
int wideSpanFor(const Ctx& c, int x0, int x1, int y, const float* at, const int32_t* fc,
                const RowSteps& rs, bool colourT, bool colourD, bool alphaT, bool alphaD) {
#if defined(TROV_REFDEV_AVX2)
  if (kBlend == kWideOpaque && c.wide8) {
    if (kTextured && c.bilinear)
      return c.fog ? wideSpan8<kTextured, kDepth, kTextured, true>(c, x0, x1, y, at, fc, rs, colourT, colourD)
                   : wideSpan8<kTextured, kDepth, kTextured, false>(c, x0, x1, y, at, fc, rs, colourT, colourD);
    return c.fog ? wideSpan8<kTextured, kDepth, false, true>(c, x0, x1, y, at, fc, rs, colourT, colourD)
                 : wideSpan8<kTextured, kDepth, false, false>(c, x0, x1, y, at, fc, rs, colourT, colourD);
  }
#endif
  if (c.fog) {
    if (kTextured && c.bilinear)
      return wideSpan<kTextured, kDepth, kTextured, true, kBlend>(c, x0, x1, y, at, fc, rs, colourT, colourD, alphaT, alphaD);
    return wideSpan<kTextured, kDepth, false, true, kBlend>(c, x0, x1, y, at, fc, rs, colourT, colourD, alphaT, alphaD);
  }
  if (kTextured && c.bilinear)
    return wideSpan<kTextured, kDepth, kTextured, false, kBlend>(c, x0, x1, y, at, fc, rs, colourT, colourD, alphaT, alphaD);
  return wideSpan<kTextured, kDepth, false, false, kBlend>(c, x0, x1, y, at, fc, rs, colourT, colourD, alphaT, alphaD);
}
#endif

template <bool kTextured, bool kDepth, bool kBlend>
void fastSpanOf(const Ctx& c, int x0, int x1, int y, float* at, const float* step, int32_t* fc,
                const int32_t* fstep, const RowSteps& rs) {
  int done = 0;
#if defined(__SSE2__)
  // The wide loops first: they do the whole span, and most spans go there,
  // so nothing of the one-pixel loop is set up for them.
  if constexpr (!kBlend) {
    done = wideSpanFor<kTextured, kDepth, kWideOpaque>(c, x0, x1, y, at, fc, rs, c.colourT, c.colourD, c.alphaT,
                                                       c.alphaD);
  } else if (c.srcAlphaBlend) {
    done = c.dstBlend == kPlatBlendOne
               ? wideSpanFor<kTextured, kDepth, kWideAdd>(c, x0, x1, y, at, fc, rs, c.colourT, c.colourD, c.alphaT,
                                                          c.alphaD)
               : wideSpanFor<kTextured, kDepth, kWideOver>(c, x0, x1, y, at, fc, rs, c.colourT, c.colourD, c.alphaT,
                                                           c.alphaD);
  }
  if (done >= x1 - x0) return;
#endif
  uint16_t* cp = colourAt(c, x0, y);
  uint16_t* zp = kDepth ? depthAt(c, x0, y) : nullptr;
  const Level* l = c.level0;
  const float tw = kTextured ? static_cast<float>(l->w) : 0, th = kTextured ? static_cast<float>(l->h) : 0;
  const int wMask = kTextured ? l->w - 1 : 0, hMask = kTextured ? l->h - 1 : 0;
  const uint32_t* texels = kTextured ? l->argb.data() : nullptr;
  const bool clampU = c.clampU, clampV = c.clampV, bilinear = c.bilinear;
  const bool colourT = c.colourT, colourD = c.colourD, alphaT = c.alphaT, alphaD = c.alphaD;
  const bool fogOn = c.fog, zWrite = c.zWrite, format555 = c.colour.format555;  // no dither here
  const bool srcAlphaBlend = c.srcAlphaBlend;
  const bool dstOne = c.dstBlend == kPlatBlendOne;
  const uint32_t zFunc = c.zFunc;
  const float z0 = at[kZ - kZ], q0 = at[kQ - kZ], uq0 = at[kU0 - kZ], vq0 = at[kV0 - kZ];
  const float dz = step[kZ - kZ], dq = step[kQ - kZ], duq = step[kU0 - kZ], dvq = step[kV0 - kZ];
  int32_t r = fc[0], g = fc[1], b = fc[2], a = fc[3], fog = fc[4];
  int start = x0;
  {
    if (done > 0) {
      start += done;
      cp += done;
      if constexpr (kDepth) zp += done;
      const uint32_t k = static_cast<uint32_t>(done);
      r = static_cast<int32_t>(static_cast<uint32_t>(r) + k * static_cast<uint32_t>(fstep[0]));
      g = static_cast<int32_t>(static_cast<uint32_t>(g) + k * static_cast<uint32_t>(fstep[1]));
      b = static_cast<int32_t>(static_cast<uint32_t>(b) + k * static_cast<uint32_t>(fstep[2]));
      a = static_cast<int32_t>(static_cast<uint32_t>(a) + k * static_cast<uint32_t>(fstep[3]));
      fog = static_cast<int32_t>(static_cast<uint32_t>(fog) + k * static_cast<uint32_t>(fstep[4]));
    }
  }
  for (int x = start; x < x1; ++x, ++cp) {
    const float fi = static_cast<float>(x - x0);
    const float z = z0 + fi * dz, q = q0 + fi * dq, uq = uq0 + fi * duq, vq = vq0 + fi * dvq;
    uint16_t zv = 0;
    bool pass = true;
    if constexpr (kDepth) {
      zv = depthOf(z);
      pass = zFunc == kPlatCmpGreaterEqual ? zv >= *zp : depthPasses(zFunc, zv, *zp);
    }
    if (pass) {
      Rgba t{255, 255, 255, 255};
      if constexpr (kTextured) {
        float rq = q != 0 ? 1.0f / q : 0.0f;
        if (bilinear) {
          t = unpack(sampleLevel(*l, uq * rq, vq * rq, true, clampU, clampV));
        } else {
          int ix = floorInt(uq * rq * tw), iy = floorInt(vq * rq * th);
          ix = clampU ? std::clamp(ix, 0, wMask) : (ix & wMask);
          iy = clampV ? std::clamp(iy, 0, hMask) : (iy & hMask);
          t = unpack(texels[iy * (wMask + 1) + ix]);
        }
      }
      Rgba out{mul255(colourT ? t.r : 255, colourD ? fixedChannel(r) : 255),
               mul255(colourT ? t.g : 255, colourD ? fixedChannel(g) : 255),
               mul255(colourT ? t.b : 255, colourD ? fixedChannel(b) : 255),
               mul255(alphaT ? t.a : 255, alphaD ? fixedChannel(a) : 255)};
      if (fogOn) {
        int k = fixedChannel(fog);
        if (k < 255) {
          int j = 255 - k;
          out.r = (k * out.r + j * c.fogColour.r + 127) / 255;
          out.g = (k * out.g + j * c.fogColour.g + 127) / 255;
          out.b = (k * out.b + j * c.fogColour.b + 127) / 255;
        }
      }
      if constexpr (kBlend) {
        Rgba dst = unpackPixel(c, *cp);
        Rgba fs, fd;
        if (srcAlphaBlend) {
          // The engine's two pairs without the general factor switch.
          const int k = dstOne ? 255 : 255 - out.a;
          fs = Rgba{out.a, out.a, out.a, out.a};
          fd = Rgba{k, k, k, k};
        } else {
          fs = blendFactor(c.srcBlend, out, dst);
          fd = blendFactor(c.dstBlend, out, dst);
        }
        out.r = std::min(255, (out.r * fs.r + dst.r * fd.r + 127) / 255);
        out.g = std::min(255, (out.g * fs.g + dst.g * fd.g + 127) / 255);
        out.b = std::min(255, (out.b * fs.b + dst.b * fd.b + 127) / 255);
      }
      *cp = format555 ? static_cast<uint16_t>(((out.r >> 3) << 10) | ((out.g >> 3) << 5) | (out.b >> 3))
                      : static_cast<uint16_t>(((out.r >> 3) << 11) | ((out.g >> 2) << 5) | (out.b >> 3));
      if constexpr (kDepth)
        if (zWrite) *zp = zv;
    }
    if constexpr (kDepth) ++zp;
    r += fstep[0], g += fstep[1], b += fstep[2], a += fstep[3], fog += fstep[4];
  }
}

SpanFn pickFastSpan(const Ctx& c) {
  static const SpanFn table[8] = {fastSpanOf<false, false, false>, fastSpanOf<false, false, true>,
                                  fastSpanOf<false, true, false>,  fastSpanOf<false, true, true>,
                                  fastSpanOf<true, false, false>,  fastSpanOf<true, false, true>,
                                  fastSpanOf<true, true, false>,   fastSpanOf<true, true, true>};
  return table[(c.level0 ? 4 : 0) | (c.zTest ? 2 : 0) | (c.blend ? 1 : 0)];
}

// The first pixel column at or right of an edge at row y (edge ordered top to
// bottom, positions in 1/256 pixel).
// Walked row by row in exact integers: the edge's x at row y is num / den,
// kept as a whole part and a remainder, so no row needs a division.
struct EdgeWalk {
  int64_t whole = 0, rem = 0, den = 1, stepWhole = 0, stepRem = 0;
  // floor(num / den) and its remainder for den > 0: the quotient of the
  // doubles (both exact, below 2^53) is within one of the true one, and the
  // remainder puts it right; cheaper than two integer divisions a triangle edge.
  static void divide(int64_t num, int64_t den, int64_t* q, int64_t* r) {
    int64_t w = floorWhole(static_cast<double>(num) / static_cast<double>(den));
    int64_t m = num - w * den;
    if (m < 0) {
      --w;
      m += den;
    } else if (m >= den) {
      ++w;
      m -= den;
    }
    *q = w;
    *r = m;
  }
  void start(int64_t xa, int64_t ya, int64_t xb, int64_t yb, int64_t y) {
    den = (yb - ya) * 256;
    const int64_t num = xa * (yb - ya) + (y * 256 - ya) * (xb - xa);
    divide(num, den, &whole, &rem);
    divide(256 * (xb - xa), den, &stepWhole, &stepRem);
  }
  int64_t column() const { return whole + (rem > 0 ? 1 : 0); }
  void next() {
    whole += stepWhole;
    rem += stepRem;
    if (rem >= den) {
      rem -= den;
      ++whole;
    }
  }
};

// 16.16 fixed point, rounded half up.
int32_t toFixed(double v) {
  double t = std::clamp(v * 65536.0 + 0.5, -2147483648.0, 2147483647.0);
  int64_t i = static_cast<int64_t>(t);
  return static_cast<int32_t>(static_cast<double>(i) > t ? i - 1 : i);
}

#if defined(__SSE2__)
// The planes in pairs, so that a row's start values are found two at a time
// with the same double operations as a0 + dx ox + dy oy one at a time.
struct PlaneRows {
  alignas(16) double a0[kAttrs + 1], dx[kAttrs + 1], dy[kAttrs + 1];
  void set(const Plane* pl) {
    for (int k = 0; k < kAttrs; ++k) a0[k] = pl[k].a0, dx[k] = pl[k].dx, dy[k] = pl[k].dy;
    a0[kAttrs] = dx[kAttrs] = dy[kAttrs] = 0;
  }
  __m128d at(int k, __m128d ox, __m128d oy) const {  // attributes k and k + 1 (k even)
    return _mm_add_pd(_mm_add_pd(_mm_load_pd(a0 + k), _mm_mul_pd(_mm_load_pd(dx + k), ox)),
                      _mm_mul_pd(_mm_load_pd(dy + k), oy));
  }
};

// toFixed of two values (finite: planes of 8-bit values over a triangle of
// non-zero area), the second in the upper half.
void toFixed2(__m128d v, int32_t* out) {
  __m128d t = _mm_add_pd(_mm_mul_pd(v, _mm_set1_pd(65536.0)), _mm_set1_pd(0.5));
  t = _mm_min_pd(_mm_max_pd(t, _mm_set1_pd(-2147483648.0)), _mm_set1_pd(2147483647.0));
  __m128i i = _mm_cvttpd_epi32(t);  // exact in this range
  __m128i over = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(i), t)), 0x08);
  i = _mm_add_epi32(i, over);  // floor: one less where truncation went up
  alignas(16) int32_t r[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(r), i);
  out[0] = r[0];
  out[1] = r[1];
}

void rowStarts(const PlaneRows& p, int firstFixed, int lastAttr, double ox, double oy, int32_t* fc, float* at) {
  const __m128d vox = _mm_set1_pd(ox), voy = _mm_set1_pd(oy);
  alignas(16) int32_t fixed[6];
  if (firstFixed == 0) {
    toFixed2(p.at(kR, vox, voy), fixed + kR);
    toFixed2(p.at(kB, vox, voy), fixed + kB);
    fc[kR] = fixed[kR], fc[kG] = fixed[kG], fc[kB] = fixed[kB], fc[kA] = fixed[kA];
  }
  const __m128d fz = p.at(kFog, vox, voy);  // fog and z
  toFixed2(fz, fixed + kFog);
  fc[kFog] = fixed[kFog];
  alignas(16) float f[4];
  _mm_store_ps(f, _mm_cvtpd_ps(fz));
  at[kZ] = f[1];
  for (int k = kQ; k <= lastAttr; k += 2) {
    _mm_store_ps(f, _mm_cvtpd_ps(p.at(k, vox, voy)));
    at[k] = f[0];
    if (k + 1 <= lastAttr) at[k + 1] = f[1];
  }
}
#endif

#if defined(TROV_REFDEV_AVX2)
// Asks for the cache lines of n 16-bit values: all of them up to 64 values
// (longer runs the processor's own prefetching finds), without a loop.
void prefetchRun(const uint16_t* p, int n) {
  _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(p + n / 2), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(p + n - 1), _MM_HINT_T0);
}

// A row's start values for the masked loop, with the same operations as
// rowStarts: the colours and fog in 16.16 (the colours only when they vary)
// and z, q, u q, v q packed in one store, so the loop's loads of them wait
// on no narrower stores.
void maskedRowStarts(const PlaneRows& p, bool gouraud, double ox, double oy, int32_t* fc, float* at4) {
  const __m128d vox = _mm_set1_pd(ox), voy = _mm_set1_pd(oy);
  alignas(16) int32_t fixed[6];
  if (gouraud) {
    toFixed2(p.at(kR, vox, voy), fixed + kR);
    toFixed2(p.at(kB, vox, voy), fixed + kB);
    fc[kR] = fixed[kR], fc[kG] = fixed[kG], fc[kB] = fixed[kB], fc[kA] = fixed[kA];
  }
  const __m128d fz = p.at(kFog, vox, voy);  // fog and z
  toFixed2(fz, fixed + kFog);
  fc[kFog] = fixed[kFog];
  const __m128 fogZ = _mm_cvtpd_ps(fz), qUq = _mm_cvtpd_ps(p.at(kQ, vox, voy)), vq = _mm_cvtpd_ps(p.at(kV0, vox, voy));
  const __m128 fogZQUq = _mm_movelh_ps(fogZ, qUq);  // fog, z, q, u q
  const __m128 uqVq = _mm_shuffle_ps(qUq, vq, _MM_SHUFFLE(0, 0, 1, 1));  // u q, u q, v q, v q
  _mm_storeu_ps(at4, _mm_shuffle_ps(fogZQUq, uqVq, _MM_SHUFFLE(2, 0, 2, 1)));
}
#endif

void triangle(const Ctx& c, const Vtx& a, const Vtx& b, const Vtx& d, const Vtx& flat) {
  const Vtx* p[3] = {&a, &b, &d};
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = snap(p[i]->x);
    Y[i] = snap(p[i]->y);
  }
  // Cull and skip degenerate triangles on the snapped positions (y grows
  // downwards, so a positive area is clockwise on the screen).
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return;
  if ((c.cull == kPlatCullCW && area > 0) || (c.cull == kPlatCullCCW && area < 0)) return;

  // Sort by y (then x) for the edge walk.
  // No two corners coincide (the area is not zero), so the order is strict.
  int o[3] = {0, 1, 2};
  auto before = [&](int i, int j) { return Y[i] != Y[j] ? Y[i] < Y[j] : X[i] < X[j]; };
  if (before(o[1], o[0])) std::swap(o[0], o[1]);
  if (before(o[2], o[1])) std::swap(o[1], o[2]);
  if (before(o[1], o[0])) std::swap(o[0], o[1]);
  int64_t xt = X[o[0]], yt = Y[o[0]], xm = X[o[1]], ym = Y[o[1]], xbm = X[o[2]], ybm = Y[o[2]];
  bool midRight = (xm - xt) * (ybm - yt) - (xbm - xt) * (ym - yt) > 0;

  // Small and distant triangles often cover no pixel centre, or none inside
  // the clip: they are known from the corners alone, before any plane is
  // made. A row's pixels lie between the ceilings of its two edges, so
  // between the ceilings of the leftmost and rightmost corners.
  int64_t rowFirst = std::max<int64_t>(ceilDiv(yt, 256), c.clipT);
  int64_t rowEnd = std::min<int64_t>(ceilDiv(ybm, 256), c.clipB);
  if (rowFirst >= rowEnd) return;
  const int64_t colFirst = std::max<int64_t>(ceilDiv(std::min({X[0], X[1], X[2]}), 256), c.clipL);
  const int64_t colEnd = std::min<int64_t>(ceilDiv(std::max({X[0], X[1], X[2]}), 256), c.clipR);
  if (colFirst >= colEnd) return;
  Frag f{};
  f.fog = 255;
  const SpanFn fastSpan = c.fast ? pickFastSpan(c) : nullptr;

  // Planes from the snapped positions.
  double x0 = X[0] / 256.0, y0 = Y[0] / 256.0;
  double d1x = (X[1] - X[0]) / 256.0, d1y = (Y[1] - Y[0]) / 256.0;
  double d2x = (X[2] - X[0]) / 256.0, d2y = (Y[2] - Y[0]) / 256.0;
  double inv = 1.0 / (d1x * d2y - d2x * d1y);
  // Only the attributes this draw reads get planes; the rest stay zero.
  const bool anyUv = c.needUv[0] || c.needUv[1];
  const int lastAttr = anyUv ? (c.needUv[1] ? kV1 : kV0) : kZ;
  double val[3][kAttrs];
  for (int i = 0; i < 3; ++i) {
    const Vtx& s = c.gouraud ? *p[i] : flat;
    Rgba col = unpack(s.diffuse);
    val[i][kR] = col.r;
    val[i][kG] = col.g;
    val[i][kB] = col.b;
    val[i][kA] = col.a;
    val[i][kFog] = p[i]->specular >> 24;
    val[i][kZ] = p[i]->z;
    double q = c.perspective ? p[i]->rhw : 1.0;
    val[i][kQ] = q;
    val[i][kU0] = p[i]->u[0] * q;
    val[i][kV0] = p[i]->v[0] * q;
    val[i][kU1] = p[i]->u[1] * q;
    val[i][kV1] = p[i]->v[1] * q;
  }
  Plane pl[kAttrs];
  for (int k = 0; k <= lastAttr; ++k) {
    double e1 = val[1][k] - val[0][k], e2 = val[2][k] - val[0][k];
    pl[k] = Plane{val[0][k], (e1 * d2y - e2 * d1y) * inv, (e2 * d1x - e1 * d2x) * inv};
  }
  for (int k = lastAttr + 1; k < kAttrs; ++k) pl[k] = Plane{0, 0, 0};

  // Steps along a row are the same for every row.
  float at[kAttrs], step[kAttrs];
  int32_t fc[5], fstep[5];
  for (int k = 0; k < kAttrs; ++k) step[k] = static_cast<float>(pl[k].dx);
  for (int k = 0; k < 5; ++k) fstep[k] = toFixed(pl[k].dx);
  RowSteps rowSteps;
  if (fastSpan) rowSteps.set(step + kZ, fstep);
#if defined(__SSE2__)
  PlaneRows planes;
  planes.set(pl);
#endif
  // Only what this draw reads is set up per row.
  const int firstFixed = c.gouraud ? 0 : kFog;
  for (int k = 0; k < firstFixed; ++k) fc[k] = toFixed(pl[k].a0);
  for (int k = lastAttr + 1; k < kAttrs; ++k) at[k] = 0;
#if defined(TROV_REFDEV_AVX2)
  // The masked loop takes the triangle's rows all at once, after the walk.
  const MaskedRowsFn maskedRows = fastSpan && c.masked8 ? pickMaskedRows(c) : nullptr;
  thread_local std::vector<MaskedRow> rowStore;
  MaskedRow* rows = nullptr;
  int rowCount = 0;
  if (maskedRows) {
    if (rowStore.size() < static_cast<size_t>(rowEnd - rowFirst)) rowStore.resize(static_cast<size_t>(rowEnd - rowFirst));
    rows = rowStore.data();
  }
#endif
  EdgeWalk longEdge, shortEdge;
  longEdge.start(xt, yt, xbm, ybm, rowFirst);
  bool upper = rowFirst * 256 < ym;
  if (upper) shortEdge.start(xt, yt, xm, ym, rowFirst);
  else shortEdge.start(xm, ym, xbm, ybm, rowFirst);
  for (int64_t y = rowFirst; y < rowEnd; ++y, longEdge.next(), shortEdge.next()) {
    if (upper && y * 256 >= ym) {
      upper = false;
      shortEdge.start(xm, ym, xbm, ybm, y);
    }
    int64_t longX = longEdge.column(), shortX = shortEdge.column();
    int64_t xl = midRight ? longX : shortX, xr = midRight ? shortX : longX;
    xl = std::max<int64_t>(xl, c.clipL);
    xr = std::min<int64_t>(xr, c.clipR);
    if (xl >= xr) continue;
    // Row start values (each row from its own start); stepping along the row only.
    double ox = static_cast<double>(xl) - x0, oy = static_cast<double>(y) - y0;
#if defined(TROV_REFDEV_AVX2)
    if (maskedRows) {
      const int n = static_cast<int>(xr - xl);
      MaskedRow& m = rows[rowCount++];
      m.colour = colourAt(c, static_cast<int>(xl), static_cast<int>(y));
      m.depth = c.zTest ? depthAt(c, static_cast<int>(xl), static_cast<int>(y)) : nullptr;
      m.n = n;
      // The rows' pixels and depths are seldom in cache (rows lie a pitch
      // apart); asking for them now lets them arrive while the rows before
      // are drawn.
      prefetchRun(m.colour, n);
      if (m.depth) prefetchRun(m.depth, n);
      if (!c.gouraud) std::copy(fc, fc + 4, m.fc);
      maskedRowStarts(planes, c.gouraud, ox, oy, m.fc, m.at);
      continue;
    }
#endif
#if defined(__SSE2__)
    rowStarts(planes, firstFixed, lastAttr, ox, oy, fc, at);
#else
    for (int k = firstFixed; k < 5; ++k) fc[k] = toFixed(pl[k].a0 + pl[k].dx * ox + pl[k].dy * oy);
    for (int k = kZ; k <= lastAttr; ++k) at[k] = static_cast<float>(pl[k].a0 + pl[k].dx * ox + pl[k].dy * oy);
#endif
    if (fastSpan) {
      fastSpan(c, static_cast<int>(xl), static_cast<int>(xr), static_cast<int>(y), at + kZ, step + kZ, fc, fstep, rowSteps);
      continue;
    }
    for (int64_t x = xl; x < xr; ++x) {
      f.c.r = std::clamp((fc[0] + 32768) >> 16, 0, 255);
      f.c.g = std::clamp((fc[1] + 32768) >> 16, 0, 255);
      f.c.b = std::clamp((fc[2] + 32768) >> 16, 0, 255);
      f.c.a = std::clamp((fc[3] + 32768) >> 16, 0, 255);
      f.fog = std::clamp((fc[4] + 32768) >> 16, 0, 255);
      // Each pixel from the row start (at + i step), as the wide loop computes it.
      const float fi = static_cast<float>(x - xl);
      float cur[kAttrs];
      for (int k = kZ; k <= lastAttr; ++k) cur[k] = at[k] + fi * step[k];
      f.z = cur[kZ];
      if (anyUv) {
        float q = cur[kQ];
        float rq = q != 0 ? 1.0f / q : 0.0f;
        for (int s = 0; s < 2; ++s) {
          if (!c.needUv[s]) continue;
          float u = cur[kU0 + 2 * s] * rq, v = cur[kV0 + 2 * s] * rq;
          f.u[s] = u;
          f.v[s] = v;
          if (c.needLod) {
            f.d[s][0] = (step[kU0 + 2 * s] - u * step[kQ]) * rq;
            f.d[s][1] = (step[kV0 + 2 * s] - v * step[kQ]) * rq;
            f.d[s][2] = static_cast<float>(pl[kU0 + 2 * s].dy - u * pl[kQ].dy) * rq;
            f.d[s][3] = static_cast<float>(pl[kV0 + 2 * s].dy - v * pl[kQ].dy) * rq;
          }
        }
      }
      shade(c, static_cast<int>(x), static_cast<int>(y), f);
      for (int k = 0; k < 5; ++k) fc[k] += fstep[k];
    }
  }
#if defined(TROV_REFDEV_AVX2)
  if (rowCount > 0) maskedRows(c, rows, rowCount, rowSteps);
#endif
}

// ---- lines and points -------------------------------------------------------------

bool inClip(const Ctx& c, int x, int y) { return x >= c.clipL && x < c.clipR && y >= c.clipT && y < c.clipB; }

Frag fragAt(const Ctx& c, const Vtx& a, const Vtx& b, float t, const Vtx& flat) {
  Frag f{};
  Rgba ca = unpack(c.gouraud ? a.diffuse : flat.diffuse), cb = unpack(c.gouraud ? b.diffuse : flat.diffuse);
  auto mix = [t](float p, float q) { return p + (q - p) * t; };
  auto mixi = [&](int p, int q) { return std::clamp(static_cast<int>(std::lround(mix(static_cast<float>(p), static_cast<float>(q)))), 0, 255); };
  f.c = Rgba{mixi(ca.r, cb.r), mixi(ca.g, cb.g), mixi(ca.b, cb.b), mixi(ca.a, cb.a)};
  f.fog = mixi(static_cast<int>(a.specular >> 24), static_cast<int>(b.specular >> 24));
  f.z = mix(a.z, b.z);
  float qa = c.perspective ? a.rhw : 1.0f, qb = c.perspective ? b.rhw : 1.0f;
  float q = mix(qa, qb), rq = q != 0 ? 1.0f / q : 0.0f;
  for (int s = 0; s < 2; ++s) {
    f.u[s] = mix(a.u[s] * qa, b.u[s] * qb) * rq;
    f.v[s] = mix(a.v[s] * qa, b.v[s] * qb) * rq;
  }
  return f;
}

// Pixels whose centres the line passes along its longer axis, from the start
// up to but not including the last (so closed outlines touch every corner once).
void line(const Ctx& c, const Vtx& a, const Vtx& b, const Vtx& flat) {
  if (!usable(a) || !usable(b)) return;
  float dx = b.x - a.x, dy = b.y - a.y;
  bool xMajor = std::fabs(dx) >= std::fabs(dy);
  float s0 = xMajor ? a.x : a.y, s1 = xMajor ? b.x : b.y, len = s1 - s0;
  int i0 = floorInt(s0 + 0.5f), i1 = floorInt(s1 + 0.5f);
  if (i0 == i1) return;
  int dir = i1 > i0 ? 1 : -1;
  for (int i = i0; i != i1; i += dir) {
    float t = std::clamp((static_cast<float>(i) - s0) / len, 0.0f, 1.0f);
    float minor = xMajor ? a.y + dy * t : a.x + dx * t;
    int j = floorInt(minor + 0.5f);
    int x = xMajor ? i : j, y = xMajor ? j : i;
    if (inClip(c, x, y)) shade(c, x, y, fragAt(c, a, b, t, flat));
  }
}

void point(const Ctx& c, const Vtx& a) {
  if (!usable(a)) return;
  int x = floorInt(a.x + 0.5f), y = floorInt(a.y + 0.5f);
  if (inClip(c, x, y)) shade(c, x, y, fragAt(c, a, a, 0, a));
}

// One triangle as the fill mode asks.
void fillTriangle(const Ctx& c, const Vtx& a, const Vtx& b, const Vtx& d) {
  if (!usable(a) || !usable(b) || !usable(d)) return;
  if (c.fill == kPlatFillSolid) {
    triangle(c, a, b, d, a);
    return;
  }
  // Outlines and corners are culled like the filled triangle.
  int64_t area = (snap(b.x) - snap(a.x)) * (snap(d.y) - snap(a.y)) - (snap(d.x) - snap(a.x)) * (snap(b.y) - snap(a.y));
  if ((c.cull == kPlatCullCW && area > 0) || (c.cull == kPlatCullCCW && area < 0)) return;
  if (c.fill == kPlatFillWireframe) {
    line(c, a, b, a);
    line(c, b, d, a);
    line(c, d, a, a);
  } else {
    point(c, a);
    point(c, b);
    point(c, d);
  }
}

void drawPrimitive(const Ctx& c, uint32_t primitive, const std::vector<Vtx>& v) {
  const int n = static_cast<int>(v.size());
  switch (primitive) {
    case kPlatPointList:
      for (int i = 0; i < n; ++i) point(c, v[i]);
      break;
    case kPlatLineList:
      for (int i = 0; i + 1 < n; i += 2) line(c, v[i], v[i + 1], v[i]);
      break;
    case kPlatLineStrip:
      for (int i = 0; i + 1 < n; ++i) line(c, v[i], v[i + 1], v[i]);
      break;
    case kPlatTriangleList:
      for (int i = 0; i + 2 < n; i += 3) fillTriangle(c, v[i], v[i + 1], v[i + 2]);
      break;
    case kPlatTriangleStrip:
      // Odd triangles are turned round so that the whole strip keeps the
      // first one's winding; each takes its flat colour from vertex i.
      for (int i = 0; i + 2 < n; ++i) {
        if (i & 1) {
          if (c.fill == kPlatFillSolid) {
            if (usable(v[i]) && usable(v[i + 1]) && usable(v[i + 2])) triangle(c, v[i + 1], v[i], v[i + 2], v[i]);
          } else {
            fillTriangle(c, v[i + 1], v[i], v[i + 2]);
          }
        } else {
          fillTriangle(c, v[i], v[i + 1], v[i + 2]);
        }
      }
      break;
    case kPlatTriangleFan:
      for (int i = 1; i + 1 < n; ++i) fillTriangle(c, v[0], v[i], v[i + 1]);
      break;
    default:
      break;
  }
}

bool validPrimitive(uint32_t p) { return p >= kPlatPointList && p <= kPlatTriangleFan; }

Vtx fromVertex(PlatVertexKind kind, const void* base, int i) {
  Vtx o{};
  if (kind == PlatVertexKind::TL) {
    const PlatTLVertex& s = static_cast<const PlatTLVertex*>(base)[i];
    o = Vtx{s.x, s.y, s.z, s.rhw, s.diffuse, s.specular, {s.u, s.u}, {s.v, s.v}};
  } else {
    const PlatTLVertex2& s = static_cast<const PlatTLVertex2*>(base)[i];
    o = Vtx{s.x, s.y, s.z, s.rhw, s.diffuse, s.specular, {s.u0, s.u1}, {s.v0, s.v1}};
  }
  return o;
}

// The vertices of one draw, kept per thread so that a draw allocates nothing
// once the largest has been seen.
std::vector<Vtx>& drawScratch(int count) {
  thread_local std::vector<Vtx> scratch;
  scratch.resize(static_cast<size_t>(count));
  return scratch;
}

PlatStatus drawChecked(PlatDevice3D* d, uint32_t primitive, const std::vector<Vtx>& v) {
  Ctx c;
  prepare(d, c);
  if (c.colour.lost || (c.hasDepth && c.depth.lost)) return PlatStatus::Lost;
  if (c.clipL < c.clipR && c.clipT < c.clipB) drawPrimitive(c, primitive, v);
  return PlatStatus::Ok;
}

bool knownDevice(PlatDevice3D* d) {
  auto& all = ref().devices;
  return d && std::find(all.begin(), all.end(), d) != all.end();
}

bool knownTexture(PlatTexture* t) {
  auto& all = ref().textures;
  return t && std::find(all.begin(), all.end(), t) != all.end();
}

void releaseTextureLocked(PlatTexture* t) {
  RefState& r = ref();
  for (PlatDevice3D* d : r.devices)
    for (auto& slot : d->tex)
      if (slot == t) slot = nullptr;
  r.textures.erase(std::remove(r.textures.begin(), r.textures.end(), t), r.textures.end());
  delete t;
}

void testBegin(const PlatTestOptions&) {
  RefState& r = ref();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (PlatTexture* t : r.textures) delete t;
  for (PlatDevice3D* d : r.devices) delete d;
  r.textures.clear();
  r.devices.clear();
  r.warned = false;
}

int testEnd() {
  RefState& r = ref();
  std::lock_guard<std::mutex> lock(r.mutex);
  int open = static_cast<int>(r.textures.size() + r.devices.size());
  for (PlatTexture* t : r.textures) delete t;
  for (PlatDevice3D* d : r.devices) delete d;
  r.textures.clear();
  r.devices.clear();
  return open;
}

[[maybe_unused]] const bool gHooksRegistered = platTestRegisterHooks({testBegin, testEnd});

}  // namespace

// ---- the device ---------------------------------------------------------------------

PlatDevice3D* platDevice3DCreate(PlatDisplay*, PlatSurface* target) {
  platvideo::SurfaceMemory m;
  PlatSurface* depth = platSurfaceDepth(target);
  if (!platvideo::surfaceMemory(target, &m) || !depth) return nullptr;
  RefState& r = ref();
  std::lock_guard<std::mutex> lock(r.mutex);
  const char* want = std::getenv("TROV_DEVICE3D");
  if (want && *want && std::strcmp(want, "reference") != 0 && !r.warned) {
    std::fprintf(stderr, "platform: 3D device \"%s\" is not available, using the reference device\n", want);
    r.warned = true;
  }
  auto* d = new PlatDevice3D;
  d->target = target;
  setDefaults(d);
  d->vw = m.width;
  d->vh = m.height;
  r.devices.push_back(d);
  return d;
}

void platDevice3DRelease(PlatDevice3D* d) {
  RefState& r = ref();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!knownDevice(d)) return;
  r.devices.erase(std::remove(r.devices.begin(), r.devices.end(), d), r.devices.end());
  delete d;
}

const char* platDevice3DDriverName(PlatDevice3D*) { return "reference"; }

PlatStatus platDevice3DBeginScene(PlatDevice3D* d) {
  if (!d) return PlatStatus::InvalidArg;
  platvideo::SurfaceMemory m;
  platvideo::surfaceMemory(d->target, &m);
  if (m.lost) return PlatStatus::Lost;
  d->inScene = true;
  return PlatStatus::Ok;
}

PlatStatus platDevice3DEndScene(PlatDevice3D* d) {
  if (!d) return PlatStatus::InvalidArg;
  bool was = d->inScene;
  d->inScene = false;
  platvideo::SurfaceMemory m;
  platvideo::surfaceMemory(d->target, &m);
  if (m.lost) return PlatStatus::Lost;
  return was ? PlatStatus::Ok : PlatStatus::Failed;
}

void platDevice3DViewport(PlatDevice3D* d, int x, int y, int w, int h, float, float) {
  if (!d) return;
  d->vx = x;
  d->vy = y;
  d->vw = std::max(0, w);
  d->vh = std::max(0, h);
}

void platDevice3DSetState(PlatDevice3D* d, uint32_t state, uint32_t value) {
  if (d && state < kPlatRsCount) d->rs[state] = value;
}

uint32_t platDevice3DGetState(PlatDevice3D* d, uint32_t state) {
  return (d && state < kPlatRsCount) ? d->rs[state] : 0;
}

void platDevice3DSetStage(PlatDevice3D* d, int stage, uint32_t state, uint32_t value) {
  if (!d || stage < 0 || stage >= kPlatStages || state >= kPlatTssCount) return;
  d->tss[stage][state] = value;
  if (state == kPlatTssAddress) d->tss[stage][kPlatTssAddressU] = d->tss[stage][kPlatTssAddressV] = value;
}

uint32_t platDevice3DGetStage(PlatDevice3D* d, int stage, uint32_t state) {
  if (!d || stage < 0 || stage >= kPlatStages || state >= kPlatTssCount) return 0;
  return d->tss[stage][state];
}

void platDevice3DSetTexture(PlatDevice3D* d, int stage, PlatTexture* t) {
  if (!d || stage < 0 || stage >= kPlatStages) return;
  std::lock_guard<std::mutex> lock(ref().mutex);
  d->tex[stage] = knownTexture(t) ? t : nullptr;
}

PlatTexture* platDevice3DGetTexture(PlatDevice3D* d, int stage) {
  if (!d || stage < 0 || stage >= kPlatStages) return nullptr;
  std::lock_guard<std::mutex> lock(ref().mutex);
  return d->tex[stage];
}

PlatStatus platDevice3DDraw(PlatDevice3D* d, uint32_t primitive, PlatVertexKind kind, const void* v, int count) {
  if (!d || !v || !validPrimitive(primitive) || count < 0 || count > kPlatMaxDrawVertices) return PlatStatus::InvalidArg;
  if (!d->inScene) return PlatStatus::Failed;
  std::vector<Vtx>& vs = drawScratch(count);
  for (int i = 0; i < count; ++i) vs[i] = fromVertex(kind, v, i);
  std::lock_guard<std::mutex> lock(ref().mutex);
  return drawChecked(d, primitive, vs);
}

PlatStatus platDevice3DDrawIndexed(PlatDevice3D* d, uint32_t primitive, PlatVertexKind kind, const void* v,
                                   int vcount, const uint16_t* idx, int icount) {
  if (!d || !v || !idx || !validPrimitive(primitive) || vcount < 0 || vcount > kPlatMaxIndexedVertices ||
      icount < 0 || icount > kPlatMaxIndices)
    return PlatStatus::InvalidArg;
  for (int i = 0; i < icount; ++i)
    if (idx[i] >= vcount) return PlatStatus::InvalidArg;
  if (!d->inScene) return PlatStatus::Failed;
  std::vector<Vtx>& vs = drawScratch(icount);
  for (int i = 0; i < icount; ++i) vs[i] = fromVertex(kind, v, idx[i]);
  std::lock_guard<std::mutex> lock(ref().mutex);
  return drawChecked(d, primitive, vs);
}

// ---- textures -------------------------------------------------------------------------

PlatTexture* platTextureCreate(PlatDevice3D*, int w, int h, int levels, const PlatPixelFormat& format, int stage) {
  TexFormat f;
  if (!formatOf(format, &f) || !isPow2(w) || !isPow2(h) || w > 2048 || h > 2048 || levels < 1) return nullptr;
  int most = 1;
  for (int s = std::max(w, h); s > 1; s >>= 1) ++most;
  if (levels > most) return nullptr;
  auto t = std::make_unique<PlatTexture>();
  t->format = f;
  t->stage = stage;
  t->levels.resize(static_cast<size_t>(levels));
  for (int l = 0; l < levels; ++l) {
    Level& lv = t->levels[l];
    lv.w = std::max(1, w >> l);
    lv.h = std::max(1, h >> l);
    lv.cpu.assign(static_cast<size_t>(lv.w) * lv.h, 0);
    lv.argb.assign(lv.cpu.size(), 0);
    uploadLevel(f, lv);
  }
  std::lock_guard<std::mutex> lock(ref().mutex);
  ref().textures.push_back(t.get());
  return t.release();
}

PlatStatus platTextureLock(PlatTexture* t, int level, PlatLock* out) {
  if (!out) return PlatStatus::InvalidArg;
  std::lock_guard<std::mutex> lock(ref().mutex);
  if (!knownTexture(t) || level < 0 || level >= static_cast<int>(t->levels.size())) return PlatStatus::InvalidArg;
  Level& l = t->levels[level];
  if (l.locked) return PlatStatus::Busy;
  l.locked = true;
  *out = PlatLock{l.cpu.data(), l.w * 2, l.w, l.h};
  return PlatStatus::Ok;
}

PlatStatus platTextureUnlock(PlatTexture* t, int level) {
  std::lock_guard<std::mutex> lock(ref().mutex);
  if (!knownTexture(t) || level < 0 || level >= static_cast<int>(t->levels.size())) return PlatStatus::InvalidArg;
  Level& l = t->levels[level];
  if (!l.locked) return PlatStatus::Failed;
  l.locked = false;
  return PlatStatus::Ok;
}

PlatStatus platTextureUpload(PlatTexture* t) {
  std::lock_guard<std::mutex> lock(ref().mutex);
  if (!knownTexture(t)) return PlatStatus::InvalidArg;
  for (Level& l : t->levels) {
    if (l.locked) return PlatStatus::Busy;
  }
  for (Level& l : t->levels) uploadLevel(t->format, l);
  return PlatStatus::Ok;
}

void platTextureRelease(PlatTexture* t) {
  std::lock_guard<std::mutex> lock(ref().mutex);
  if (knownTexture(t)) releaseTextureLocked(t);
}

int platTextureLevels(PlatTexture* t) {
  std::lock_guard<std::mutex> lock(ref().mutex);
  return knownTexture(t) ? static_cast<int>(t->levels.size()) : 0;
}
