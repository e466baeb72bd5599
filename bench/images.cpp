// Full-screen image blits (plain, keyed, alpha plane, palettised) and the
// screen tint and blur on a 640 x 480 target: the 2D work of every frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "qimg.h"
#include "qrndr.h"
#include "qrndr_2d.h"
#include "qvid.h"

namespace {

constexpr int kW = 640, kH = 480;

struct Screen {
  // Initialised before the constructor body runs, so the renderer is given the address of finished
  // storage. The vector must not be resized while it is the target.
  std::vector<uint16_t> pixels = std::vector<uint16_t>(kW * kH, 0x1234);
  Screen() {
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    qRndrInit();
    QVidRect clip{0, 0, kW, kH};
    qRndrSetTarget(pixels.data(), &clip, 16, kW * 2);
    qRndrAllocScreenEffects();
    qRndrSetEffectTarget(pixels.data(), kW, kH, kW * 2);
  }
  // The renderer lets go of the buffer here, since the vector is freed as soon as this body ends.
  ~Screen() {
    qRndrFreeScreenEffects();
    qRndrSetTarget(nullptr, nullptr, 0, 0);
  }
};

// kind 0 plain, 1 keyed, 2 alpha plane, 3 palettised.
QImage* picture(int kind) {
  // The caller frees the result with qImgFree. The buffers come from malloc and the owning flags
  // hand them to the image.
  QImage* image = qImgNew();
  qImgSetSize(image, kW, kH);
  const size_t n = static_cast<size_t>(kW) * kH;
  int flags = kQImgFlag16Bit | kQImgFlagOwnsPixels;
  if (kind == 3) {
    auto* idx = static_cast<uint8_t*>(std::malloc(n));
    auto* pal = static_cast<uint16_t*>(std::malloc(512));
    // The index wraps at 256: pixel 37 gives 259, stored as 3. As 7 is odd, any 256 neighbouring
    // pixels use the whole palette.
    for (size_t i = 0; i < n; ++i) idx[i] = static_cast<uint8_t>(i * 7);
    // Times 257 repeats the byte in both halves, so 255 becomes 65535.
    for (int i = 0; i < 256; ++i) pal[i] = static_cast<uint16_t>(i * 257);
    image->paletteCount = 256;
    image->palette = pal;
    flags |= kQImgFlagOwnsPalette;
    qImgSetPixels(image, idx, nullptr);
  } else {
    auto* px = static_cast<uint16_t*>(std::malloc(n * 2));
    // Every fifth pixel is zero in all three 16-bit kinds, so they differ only in flags and alpha
    // plane.
    for (size_t i = 0; i < n; ++i) px[i] = static_cast<uint16_t>(i % 5 == 0 ? 0 : i * 31);
    qImgSetPixels(image, px, nullptr);
  }
  if (kind == 1) flags |= kQImgFlagAlpha;
  qImgSetFlags(image, flags);
  if (kind == 2) {
    auto* a = static_cast<uint8_t*>(std::malloc(n));
    for (size_t i = 0; i < n; ++i) a[i] = static_cast<uint8_t>(i);
    image->alpha = a;
    // Added to the flags already set. Kind 1 has the alpha flag without a plane; kind 2 has both.
    image->flags |= kQImgFlagAlpha | kQImgFlagOwnsAlpha;
  }
  return image;
}

void BM_Blit(benchmark::State& state) {
  Screen screen;
  QImage* image = picture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    qRndrBlitImage(image, 0, 0, 0, nullptr);
    benchmark::DoNotOptimize(screen.pixels.data());
  }
  // One blit is 307,200 pixels, or 0.3072 Mpix; kIsRate divides the total by the elapsed time.
  state.counters["Mpix/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kW * kH / 1e6, benchmark::Counter::kIsRate);
  qImgFree(image);
}
BENCHMARK(BM_Blit)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->ArgName("kind");

void BM_Tint(benchmark::State& state) {
  Screen screen;
  // Set once outside the timing. Each pass then tints the result of the one before.
  qRndrSetTint(0xF800, 0.5, nullptr);
  for (auto _ : state) {
    qRndrApplyTint();
    benchmark::DoNotOptimize(screen.pixels.data());
  }
  qRndrClearTint();
}
BENCHMARK(BM_Tint);

void BM_Blur(benchmark::State& state) {
  Screen screen;
  for (auto _ : state) {
    qRndrBlur(nullptr, 3);
    benchmark::DoNotOptimize(screen.pixels.data());
  }
}
BENCHMARK(BM_Blur);

}  // namespace
