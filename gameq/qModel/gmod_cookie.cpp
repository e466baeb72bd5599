// Damage decals: a cookie is an 8-bit mask that punches a hole into a
// vehicle's skin texture where a weapon hit it, letting the underskin, an
// image of the same size, show through.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gcls.h"
#include "gmod.h"
#include "qerr.h"
#include "qimg.h"
#include "qvid.h"

namespace {

constexpr const char* kSource = "gameq\\qModel\\gmod_cookie";
constexpr int kWarningLevel = 0x200;

uint32_t low32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

bool directColour(const QImage* image) {
  return image->paletteCount == 0 && !image->palette && (image->flags & kQImgFlag16Bit);
}

float wrapCoord(float c) {
  // Stepping by one never ends for a value too large to change by it.
  if (!std::isfinite(c)) return 0.0f;
  if (std::fabs(c) > 65536.0f) c = std::fmod(c, 1.0f);
  while (c > 1.01f) c -= 1.0f;
  while (c < -0.01f) c += 1.0f;
  return c;
}

// The hole's centre along one axis: under the hit, held so that the whole
// hole lies on the texture; a hole wider than the texture is centred on it.
int32_t centre(float coord, int32_t size, int32_t hole) {
  const int32_t half = hole / 2;
  const float at = coord * static_cast<float>(size);
  int32_t c = at >= 0.0f ? static_cast<int32_t>(std::min(at, 1.0e9f)) : 0;
  if (half > size - half) return size / 2;
  return std::clamp(c, half, size - half);
}

// One channel of t moved toward u by a / 256 of the difference, rounded down.
inline int32_t toward(int32_t t, int32_t u, int32_t a) { return t + (((u - t) * a) >> 8); }

}  // namespace

int gModApplyCookie(QTextureEntry* texture, QImage* underskin, QImage* hole, const gwDIHit*) {
  QImage* skin = texture ? texture->image : nullptr;
  if (!texture || !underskin || !hole || !underskin->pixels || !skin || !skin->pixels || !hole->alpha) {
    qErrReportf(kWarningLevel, kSource, __LINE__,
                "cookie: texture=(0x%08x,0x%08x), underskin=(0x%08x), hole=(0x%08x,0x%08x)", low32(texture),
                low32(skin), low32(underskin), low32(hole), low32(hole ? hole->alpha : nullptr));
    return 0;
  }
  const int32_t w = skin->width, h = skin->height;
  if (underskin->width != w || underskin->height != h || !directColour(skin) || !directColour(underskin)) {
    qErrReportf(kWarningLevel, kSource, __LINE__, "cookie: texture=(%s,%d x %d), underskin=(%d x %d), hole=(%d x %d)",
                texture->name, w, h, underskin->width, underskin->height, hole->width, hole->height);
    return 0;
  }

  float u = 0, v = 0;
  gModGetStampCoords(&u, &v);
  u = wrapCoord(u);
  v = wrapCoord(v);
  gModSetStampCoords(u, v);

  const int32_t hw = std::max<int32_t>(hole->width, 0), hh = std::max<int32_t>(hole->height, 0);
  const int32_t left = centre(u, w, hw) - hw / 2;
  const int32_t top = centre(v, h, hh) - hh / 2;
  int rBits = 0, gBits = 0, bBits = 0;
  qVidGetColorBits(&rBits, &gBits, &bBits);
  const bool wideGreen = gBits == 6;
  const int32_t leave = wideGreen ? 3 : 7;

  auto* target = static_cast<uint16_t*>(skin->pixels);
  const auto* source = static_cast<const uint16_t*>(underskin->pixels);
  const int32_t tPitch = skin->pitch > 0 ? skin->pitch : w;
  const int32_t sPitch = underskin->pitch > 0 ? underskin->pitch : w;
  // Only the part of the hole that lies on the texture is stamped.
  const int32_t r0 = std::max(0, -top), r1 = std::min(hh, h - top);
  const int32_t c0 = std::max(0, -left), c1 = std::min(hw, w - left);
  for (int32_t r = r0; r < r1; ++r) {
    const uint8_t* mask = hole->alpha + static_cast<ptrdiff_t>(r) * hw;
    uint16_t* trow = target + static_cast<ptrdiff_t>(top + r) * tPitch + left;
    const uint16_t* srow = source + static_cast<ptrdiff_t>(top + r) * sPitch + left;
    for (int32_t c = c0; c < c1; ++c) {
      const int32_t a = mask[c];
      if (a <= leave) continue;
      const int32_t t = trow[c], s = srow[c];
      if (a >= 252) {
        trow[c] = static_cast<uint16_t>(s);
        continue;
      }
      int32_t out;
      if (wideGreen) {
        out = toward(t >> 11, s >> 11, a) << 11 | toward(t >> 5 & 0x3F, s >> 5 & 0x3F, a) << 5 |
              toward(t & 0x1F, s & 0x1F, a);
      } else {
        out = toward(t >> 10 & 0x1F, s >> 10 & 0x1F, a) << 10 | toward(t >> 5 & 0x1F, s >> 5 & 0x1F, a) << 5 |
              toward(t & 0x1F, s & 0x1F, a);
      }
      trow[c] = static_cast<uint16_t>(out);
    }
  }
  return 1;
}
