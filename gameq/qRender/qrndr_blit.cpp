// Image blits: every 2D picture reaches the drawing target through here.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "qimg.h"
#include "qrndr_2d.h"
#include "qrndr_span.h"
#include "qvid.h"

// Copies pictures onto the shared qRndrTarget, which must be set first, since null target pixels
// draw nothing. qRndrBlitImage either hands the image to the display or calls through this
// pointer, falling back to the software blit if it is null. The software blit reduces position,
// source rectangle and clip size to one destination pointer, source offset and row and column
// count, then picks a loop by pixel format and by alpha, key or plain copy. Those loops check no
// bounds, so the clipping before them must stay complete. The 8-bit blit stands apart and does its
// own clipping.
QRndrBlitFn qRndrBlitRoutine = qRndrBlitImageSoftware;

namespace {

constexpr int32_t kMaxBlitSize = 2048;

using BlendFn = uint16_t (*)(uint16_t, uint16_t, int32_t);

// Asks the display for its green width on each call: 6 bits selects the 565 blend, anything else
// 555. Callers fetch it once per blit, outside the pixel loops.
BlendFn currentBlend() {
  int r = 0, g = 0, b = 0;
  qVidGetColorBits(&r, &g, &b);
  return g == 6 ? qRndrBlendPixel565 : qRndrBlendPixel555;
}

}  // namespace

void qRndrBlitImage(QImage* image, int32_t x, int32_t y, int32_t key, const QVidRect* source) {
  if (!image) return;
  // The display path receives no key; only the blit routine gets it.
  if (image->surface && qRndrTarget.pixels && qRndrTarget.pixels == qVidGetBackBufferPixels()) {
    qVidBlitImage(image, x, y, source);
    return;
  }
  (qRndrBlitRoutine ? qRndrBlitRoutine : qRndrBlitImageSoftware)(image, x, y, key, source);
}

void qRndrBlitImageSoftware(QImage* image, int32_t x, int32_t y, int32_t key, const QVidRect* source) {
  if (!image || !image->pixels || !qRndrTarget.pixels) return;
  const int32_t w = source ? source->right - source->left : image->width;
  const int32_t h = source ? source->bottom - source->top : image->height;
  // A zero size passes here and is caught later, when the column or row count comes out as 0.
  if (w < 0 || w > kMaxBlitSize || h < 0 || h > kMaxBlitSize) return;
  const int32_t cw = qRndrTarget.clipWidth, ch = qRndrTarget.clipHeight;
  if (x + w <= 0 || x >= cw || y + h <= 0 || y >= ch) return;
  // Edges are inclusive. With x = -10, w = 50 and a clip width of 640, left is 0, right is 39 and
  // cols is 40; sx then becomes 10, skipping the hidden columns.
  const int32_t left = std::max(x, 0), right = std::min(x + w - 1, cw - 1);
  const int32_t top = std::max(y, 0), bottom = std::min(y + h - 1, ch - 1);
  const int32_t cols = right - left + 1, rows = bottom - top + 1;
  if (cols <= 0 || rows <= 0) return;
  int32_t sx = left - x, sy = top - y;
  if (source) {
    sx += source->left;
    sy += source->top;
  }
  // A source rectangle reaching outside the image would read past its pixels.
  if (sx < 0 || sy < 0 || sx + cols > image->width || sy + rows > image->height) return;
  // Pitch is in bytes but dst steps in 16-bit pixels.
  const int32_t dstStep = qRndrTarget.pitch / 2;
  const int32_t srcStep = image->pitch > 0 ? image->pitch : image->width;
  uint16_t* dst = qRndrTarget.pixels + static_cast<ptrdiff_t>(top) * dstStep + left;
  const bool keyed = (image->flags & kQImgFlagAlpha) != 0;
  // The alpha plane keeps rows of the image's width when the pixels move
  // into a surface with longer rows.
  const int32_t alphaStep = image->width;
  const uint8_t* alpha = image->alpha ? image->alpha + static_cast<ptrdiff_t>(sy) * alphaStep + sx : nullptr;
  const ptrdiff_t srcOffset = static_cast<ptrdiff_t>(sy) * srcStep + sx;

  if (image->paletteCount != 0) {
    // Palettes hold at least 256 entries, so any index has a colour.
    const uint16_t* pal = image->palette;
    if (!pal) return;
    const uint8_t* src = static_cast<const uint8_t*>(image->pixels) + srcOffset;
    // Alpha takes precedence: an image with an alpha plane is blended even if it is also flagged
    // as keyed, and the key is ignored.
    if (alpha) {
      const BlendFn blend = currentBlend();
      for (int32_t r = 0; r < rows; ++r, dst += dstStep, src += srcStep, alpha += alphaStep)
        for (int32_t c = 0; c < cols; ++c) dst[c] = blend(dst[c], pal[src[c]], alpha[c]);
    } else if (keyed) {
      // The key is compared with the palette index, not the colour. A key outside 0..255 skips
      // nothing; without the range test, 256 would be cut to 0 and drop index 0.
      for (int32_t r = 0; r < rows; ++r, dst += dstStep, src += srcStep)
        for (int32_t c = 0; c < cols; ++c)
          if (src[c] != static_cast<uint8_t>(key) || key > 0xFF || key < 0) dst[c] = pal[src[c]];
    } else if (left == 0 && cols == dstStep && dstStep == srcStep) {
      // Rows follow each other without gaps in both buffers, so one run covers them all.
      for (int32_t i = 0; i < rows * cols; ++i) dst[i] = pal[src[i]];
    } else {
      for (int32_t r = 0; r < rows; ++r, dst += dstStep, src += srcStep)
        for (int32_t c = 0; c < cols; ++c) dst[c] = pal[src[c]];
    }
    return;
  }

  // Only 16-bit images reach a 16-bit target directly.
  if (!(image->flags & kQImgFlag16Bit)) return;
  const uint16_t* src = static_cast<const uint16_t*>(image->pixels) + srcOffset;
  if (alpha) {
    const BlendFn blend = currentBlend();
    for (int32_t r = 0; r < rows; ++r, dst += dstStep, src += srcStep, alpha += alphaStep)
      for (int32_t c = 0; c < cols; ++c) dst[c] = blend(dst[c], src[c], alpha[c]);
  } else if (keyed) {
    // Here the key is a pixel value and only its low 16 bits count, so -1 skips 0xFFFF.
    const uint16_t k = static_cast<uint16_t>(key);
    for (int32_t r = 0; r < rows; ++r, dst += dstStep, src += srcStep)
      for (int32_t c = 0; c < cols; ++c)
        if (src[c] != k) dst[c] = src[c];
  } else if (left == 0 && cols == dstStep && dstStep == srcStep) {
    std::memcpy(dst, src, static_cast<size_t>(rows) * cols * 2);
  } else {
    // Copying row by row leaves target pixels beyond cols untouched.
    for (int32_t r = 0; r < rows; ++r, dst += dstStep, src += srcStep)
      std::memcpy(dst, src, static_cast<size_t>(cols) * 2);
  }
}

// A negative x or y draws nothing; only the right and bottom edges are clipped. Target pitch is
// used in bytes, unhalved, because each pixel is one byte.
void qRndrBlitImage8(QImage* image, int32_t x, int32_t y, int32_t transparent) {
  if (!image || !image->pixels || !qRndrTarget.pixels || x < 0 || y < 0) return;
  const int32_t cw = qRndrTarget.clipWidth, ch = qRndrTarget.clipHeight;
  if (x >= cw || y >= ch) return;
  const int32_t right = std::min(x + image->width - 1, cw - 1), bottom = std::min(y + image->height - 1, ch - 1);
  const int32_t srcStep = image->pitch > 0 ? image->pitch : image->width;
  auto* base = reinterpret_cast<uint8_t*>(qRndrTarget.pixels);
  const auto* src = static_cast<const uint8_t*>(image->pixels);
  for (int32_t r = y; r <= bottom; ++r) {
    uint8_t* d = base + static_cast<ptrdiff_t>(r) * qRndrTarget.pitch;
    const uint8_t* s = src + static_cast<ptrdiff_t>(r - y) * srcStep;
    for (int32_t c = x; c <= right; ++c) {
      const uint8_t v = s[c - x];
      if (!transparent || v != 0) d[c] = v;
    }
  }
}
