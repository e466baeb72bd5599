// Reference 3D device speed: 640x480 screens covered by triangles of about
// 1,000 pixels each, through four pipelines, beside a plain span loop that
// writes the same number of 16-bit pixels (one texel fetch and one store per
// pixel, a divide every 16) in the same run.
//
// Figures on one core of the shared 32-core machine (AVX-512 BW and VL
// there): the Gouraud point-sampled depth-tested pipeline's rate over the
// span loop's, as the ratio of their medians over 30 repetitions each,
// interleaved at random in one run (--benchmark_enable_random_interleaving):
//                                   quiet machine   others building
//   span by span eight-lane loop:   0.21            0.18 to 0.21
//   masked rows loop (now):         0.35 to 0.36    0.32
// (single runs without interleaving spread some 15% either way). In Mpix/s
// in one run of all four pipelines (flat, point-sampled, bilinear fogged,
// additive): before 571, 133, 81, 89 beside a span loop of 798; after 580,
// 224, 128, 91 beside 637. The reference scene at 640x480 (bench_refscene):
// the device's frame went from 2.9-3.0 to 2.5-2.7 times the software one's.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "plat_test.h"
#include "plat_video.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kCols = 14, kRows = 11;  // 308 triangles of about 997 pixels
constexpr int kTex = 256;

void pixelRate(benchmark::State& state, int64_t pixelsPerIteration) {
  state.counters["Mpix"] = benchmark::Counter(static_cast<double>(state.iterations() * pixelsPerIteration) / 1e6,
                                                benchmark::Counter::kIsRate);
}

std::vector<uint16_t> noise(int n) {
  std::vector<uint16_t> t(static_cast<size_t>(n));
  uint32_t seed = 12345;
  for (uint16_t& p : t) {
    seed = seed * 1103515245u + 12345u;
    p = static_cast<uint16_t>(seed >> 16);
  }
  return t;
}

// The plain loop over the same screen: a receding plane, rows of 16-pixel
// runs with a divide at each run's end.
void BM_ReferenceSpanLoop(benchmark::State& state) {
  std::vector<uint16_t> tex = noise(kTex * kTex), target(kWidth * kHeight);
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) {
      uint16_t* dst = target.data() + y * kWidth;
      float w = 0.25f + 0.75f * y / kHeight, a = 40.0f * w, b = 1.3f * y * w;
      const float dw = -0.1f * 16 / kWidth, da = 0.8f * 16 * w, db = 0.0f;
      float rw = 1.0f / w;
      int32_t u = static_cast<int32_t>(a * rw * 65536.0f), v = static_cast<int32_t>(b * rw * 65536.0f);
      for (int x = 0; x < kWidth; x += 16) {
        w += dw;
        a += da;
        b += db;
        rw = 1.0f / w;
        const int32_t u1 = static_cast<int32_t>(a * rw * 65536.0f), v1 = static_cast<int32_t>(b * rw * 65536.0f);
        const int32_t du = (u1 - u) >> 4, dv = (v1 - v) >> 4;
        for (int i = 0; i < 16; ++i) {
          *dst++ = tex[((static_cast<uint32_t>(v) >> 16) & 255) * 256 + ((static_cast<uint32_t>(u) >> 16) & 255)];
          u += du;
          v += dv;
        }
        u = u1;
        v = v1;
      }
    }
    benchmark::ClobberMemory();
  }
  pixelRate(state, kWidth * kHeight);
}
BENCHMARK(BM_ReferenceSpanLoop)->Unit(benchmark::kMillisecond);

enum Pipeline { kFlat, kTexturedDepth, kBilinearFog, kAdditive };

struct Screen {
  PlatDisplay* display = nullptr;
  PlatSurface *target = nullptr, *depth = nullptr;
  PlatDevice3D* dev = nullptr;
  PlatTexture* tex = nullptr;
  std::vector<PlatTLVertex> tris;

  explicit Screen(Pipeline p) {
    platTestBegin(PlatTestOptions{});
    display = platDisplayOpen(nullptr, 0, false);
    target = platSurfaceCreate(display, kWidth, kHeight, PlatPlacement::System, true);
    depth = platSurfaceCreateDepth(display, kWidth, kHeight);
    platSurfaceAttachDepth(target, depth);
    dev = platDevice3DCreate(display, target);
    PlatPixelFormat f565{16, 0xF800, 0x07E0, 0x001F, 0};
    tex = platTextureCreate(dev, kTex, kTex, 1, f565, 0);
    PlatLock l;
    platTextureLock(tex, 0, &l);
    std::vector<uint16_t> t = noise(kTex * kTex);
    std::memcpy(l.pixels, t.data(), t.size() * 2);
    platTextureUnlock(tex, 0);
    platTextureUpload(tex);

    platDevice3DSetState(dev, kPlatRsCullMode, kPlatCullNone);
    platDevice3DSetState(dev, kPlatRsZFunc, kPlatCmpGreaterEqual);
    platDevice3DSetStage(dev, 0, kPlatTssColourArg2, kPlatArgDiffuse);
    platDevice3DSetStage(dev, 0, kPlatTssAlphaOp, kPlatOpModulate);
    platDevice3DSetStage(dev, 0, kPlatTssAlphaArg2, kPlatArgDiffuse);
    platDevice3DSetState(dev, kPlatRsShadeMode, p == kFlat ? kPlatShadeFlat : kPlatShadeGouraud);
    platDevice3DSetState(dev, kPlatRsZEnable, p == kFlat ? 0 : 1);
    platDevice3DSetState(dev, kPlatRsZWrite, p == kAdditive ? 0 : 1);
    if (p != kFlat) platDevice3DSetTexture(dev, 0, tex);
    if (p == kBilinearFog) {
      platDevice3DSetStage(dev, 0, kPlatTssMagFilter, kPlatFilterLinear);
      platDevice3DSetStage(dev, 0, kPlatTssMinFilter, kPlatFilterLinear);
      platDevice3DSetState(dev, kPlatRsFogEnable, 1);
      platDevice3DSetState(dev, kPlatRsFogColour, 0x00604830);
    }
    if (p == kAdditive) {
      platDevice3DSetState(dev, kPlatRsAlphaBlend, 1);
      platDevice3DSetState(dev, kPlatRsSrcBlend, kPlatBlendSrcAlpha);
      platDevice3DSetState(dev, kPlatRsDestBlend, kPlatBlendOne);
    }
    // A grid of cells, each two triangles; depth and rhw fall across the
    // screen so texturing is perspective-correct and the depth test works.
    const float cw = static_cast<float>(kWidth) / kCols, ch = static_cast<float>(kHeight) / kRows;
    auto vertex = [&](int i, int j) {
      float x = i * cw - 0.5f, y = j * ch - 0.5f;
      float rhw = 1.0f - 0.5f * x / kWidth;
      uint32_t c = 0x80000000u | (static_cast<uint32_t>(i * 17) & 255) << 16 | (static_cast<uint32_t>(j * 23) & 255) << 8 | 0xA0;
      uint32_t fog = static_cast<uint32_t>(255 - (i * 9 + j * 7) % 256) << 24;
      return PlatTLVertex{x, y, 0.25f + 0.5f * rhw, rhw, c, fog, i * 0.37f * rhw, j * 0.41f * rhw};
    };
    for (int j = 0; j < kRows; ++j)
      for (int i = 0; i < kCols; ++i) {
        PlatTLVertex a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1), d = vertex(i, j + 1);
        for (const PlatTLVertex& v : {a, b, c, a, c, d}) tris.push_back(v);
      }
    // u, v above were given times rhw for the grid's look; the device wants them plain.
    for (PlatTLVertex& v : tris) {
      v.u /= v.rhw;
      v.v /= v.rhw;
    }
  }
  ~Screen() {
    platTextureRelease(tex);
    platDevice3DRelease(dev);
    platDisplayClose(display);
    platTestEnd();
  }
  void draw() {
    platSurfaceFillDepth(depth, nullptr, 0);
    platDevice3DBeginScene(dev);
    platDevice3DDraw(dev, kPlatTriangleList, PlatVertexKind::TL, tris.data(), static_cast<int>(tris.size()));
    platDevice3DEndScene(dev);
  }
};

void BM_Device3D(benchmark::State& state) {
  Screen s(static_cast<Pipeline>(state.range(0)));
  for (auto _ : state) {
    s.draw();
    benchmark::ClobberMemory();
  }
  pixelRate(state, kWidth * kHeight);
}
BENCHMARK(BM_Device3D)
    ->ArgName("pipeline")  // 0 flat, 1 Gouraud point-sampled textured with depth, 2 bilinear and fogged, 3 additive
    ->Arg(kFlat)
    ->Arg(kTexturedDepth)
    ->Arg(kBilinearFog)
    ->Arg(kAdditive)
    ->Unit(benchmark::kMillisecond);

}  // namespace
