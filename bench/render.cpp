// Software renderer speed: the perspective-textured span filler against a
// plain perspective-correct span loop, and whole 640x480 frames of textured
// polygons through the span buffer, in both pixel formats.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "qimg.h"
#include "qrndr.h"
#include "qvid.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kTex = 256;

struct Scene {
  std::vector<uint16_t> target = std::vector<uint16_t>(kWidth * kHeight);
  std::vector<uint16_t> texels = std::vector<uint16_t>(kTex * kTex);
  QImage image{};
  QTextureEntry entry{};

  explicit Scene(bool is555) {
    if (is555) qVidSetPixelFormat(5, 5, 5, 0x7C00, 0x03E0, 0x001F);
    else qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    uint32_t seed = 12345;
    for (uint16_t& t : texels) {
      seed = seed * 1103515245u + 12345u;
      t = static_cast<uint16_t>(seed >> 16);
    }
    image.width = image.height = kTex;
    image.pixelCount = kTex * kTex;
    image.pitch = kTex;
    image.flags = kQImgFlag16Bit;
    image.pixels = texels.data();
    qRndrSetTextureMetrics(&image);
    entry.image = &image;
    qRndrInit();
    QVidRect rect{0, 0, kWidth, kHeight};
    qRndrSetTarget(target.data(), &rect, 16, kWidth * 2);
    qRndrOpen();
    qRndrHseOpen(kHeight);
  }
  ~Scene() {
    qRndrHseClose();
    qRndrShutdown();
  }
};

// A receding floor: 1/z falls from 1 at the bottom of the screen to 0.25 at
// the top and a little across, with u and v tiling the 256-texel texture.
struct Floor {
  float w(float x, float y) const { return 0.25f + 0.75f * y / kHeight - 0.1f * x / kWidth; }
  float uw(float x, float y) const { return (x * 0.8f + 40.0f) * w(x, y); }  // texels x w
  float vw(float x, float y) const { return (y * 1.3f) * w(x, y); }
};

// The plain loop: per line, a divide every 16 pixels, then one texel fetch
// and one 16-bit store per pixel.
void referenceFrame(const uint16_t* tex, uint16_t* target) {
  const Floor f;
  for (int y = 0; y < kHeight; ++y) {
    const float cy = static_cast<float>(y) + 0.5f;
    uint16_t* dst = target + y * kWidth;
    float w = f.w(0.5f, cy), a = f.uw(0.5f, cy), b = f.vw(0.5f, cy);
    const float dw = f.w(16.5f, cy) - w, da = f.uw(16.5f, cy) - a, db = f.vw(16.5f, cy) - b;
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
}

// The same frame through the renderer's 256-wide 16-bit filler, driven the
// same way: the filler gets each 16-pixel run's last coordinates and steps.
void fillerFrame(uint16_t* target) {
  const Floor f;
  const QRndrTexSpanFn filler = qRndrSpanFillers.textured[4];
  for (int y = 0; y < kHeight; ++y) {
    const float cy = static_cast<float>(y) + 0.5f;
    uint16_t* row = target + y * kWidth;
    float w = f.w(0.5f, cy), a = f.uw(0.5f, cy), b = f.vw(0.5f, cy);
    const float dw = f.w(16.5f, cy) - w, da = f.uw(16.5f, cy) - a, db = f.vw(16.5f, cy) - b;
    float rw = 1.0f / w;
    int32_t u = static_cast<int32_t>(a * rw * 1048576.0f), v = static_cast<int32_t>(b * rw * 1048576.0f);
    for (int x = 0; x < kWidth; x += 16) {
      w += dw;
      a += da;
      b += db;
      rw = 1.0f / w;
      const int32_t u1 = static_cast<int32_t>(a * rw * 1048576.0f), v1 = static_cast<int32_t>(b * rw * 1048576.0f);
      const int32_t du = (u1 - u) >> 4, dv = (v1 - v) >> 4;
      qRndrSpan.du = -du;
      qRndrSpan.dv = -dv;
      qRndrSpan.dest = row + x;
      filler(u1 - du, v1 - dv, 16);
      u = u1;
      v = v1;
    }
  }
}

void setFillerState(const Scene& s) {
  qRndrSpan.texels = s.texels.data();
  qRndrSpan.widthShift = s.image.texWords[kQRndrTexWidthShift];
  qRndrSpan.uMask = s.image.texWords[kQRndrTexUMask];
  qRndrSpan.vMask = s.image.texWords[kQRndrTexVMask];
}

void pixelRate(benchmark::State& state, int64_t pixelsPerIteration) {
  state.counters["Mpix"] = benchmark::Counter(static_cast<double>(state.iterations() * pixelsPerIteration) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_ReferenceSpanLoop(benchmark::State& state) {
  Scene s(false);
  for (auto _ : state) {
    referenceFrame(s.texels.data(), s.target.data());
    benchmark::ClobberMemory();
  }
  pixelRate(state, kWidth * kHeight);
}
BENCHMARK(BM_ReferenceSpanLoop)->Unit(benchmark::kMillisecond);

void BM_SpanFiller(benchmark::State& state) {
  Scene s(state.range(0) != 0);
  setFillerState(s);
  for (auto _ : state) {
    fillerFrame(s.target.data());
    benchmark::ClobberMemory();
  }
  pixelRate(state, kWidth * kHeight);
}
BENCHMARK(BM_SpanFiller)->ArgName("555")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Quads of cells x cells pixels covering the screen, each a tilted plane
// with its own texture mapping; layers > 1 adds farther copies drawn after,
// hidden by the first.
void drawFrame(Scene& s, int cell, int layers) {
  qRndrHseReset();
  // About one texel per pixel.
  const float r = static_cast<float>(cell) / kTex;
  const float uv[6] = {0, 0, r, 0, 0, r};
  for (int layer = 0; layer < layers; ++layer) {
    const float depth = 1.0f / static_cast<float>(layer + 1);
    for (int y = 0; y < kHeight; y += cell) {
      for (int x = 0; x < kWidth; x += cell) {
        const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
        const float x1 = x0 + static_cast<float>(cell), y1 = y0 + static_cast<float>(cell);
        const QVec3 quad[4] = {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}};
        // 1/z changes across each quad by about a third: a visible perspective.
        const float tilt = 0.3f * depth * static_cast<float>((x / cell + y / cell) % 3 + 1) / 3.0f;
        const QVec3 plane[3] = {{x0, y0, depth}, {x1, y0, depth * (1.0f - tilt)}, {x0, y1, depth}};
        qRndrTexPoly(&s.entry, quad, nullptr, plane, uv, 4, -1);
      }
    }
  }
}

void BM_Frame(benchmark::State& state) {
  Scene s(state.range(0) != 0);
  const int cell = static_cast<int>(state.range(1)), layers = static_cast<int>(state.range(2));
  for (auto _ : state) {
    drawFrame(s, cell, layers);
    benchmark::ClobberMemory();
  }
  pixelRate(state, kWidth * kHeight);
}
BENCHMARK(BM_Frame)
    ->ArgNames({"555", "cell", "layers"})
    ->Args({0, 80, 1})
    ->Args({1, 80, 1})
    ->Args({0, 40, 1})
    ->Args({0, 80, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace
