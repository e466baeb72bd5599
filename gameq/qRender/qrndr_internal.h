// What the software renderer's own files share beyond its header.
#pragma once

#include <cstdint>

namespace qrndr {

// qRndrInit's shade state: fog colour (0.04, 0.04, 0.04) copied into the
// light and current sets, the ambient set zero, no palette shading.
void resetShades();
// Rebuilds every shade set from its colour in the current pixel format.
void rebuildShades();

// Lines the span buffer holds (0 while it is closed).
int32_t hseLines();

// Colour fields of the two 16-bit formats.
struct Format565 {
  static constexpr uint32_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F;
  static constexpr uint32_t kRedLow = 0x07FF;  // bits below the red field
  static constexpr uint32_t kSpread = 0x07E0F81F;  // red, blue of one pixel, green of the other
  static constexpr uint32_t kSpreadShifted = 0x07C0F83F;
  static constexpr uint32_t kSpreadBack = 0xF81F07E0;
  static constexpr int32_t kBlendLeave = 3;  // flat blend: alpha at or below leaves the pixel
};
struct Format555 {
  static constexpr uint32_t kRed = 0x7C00, kGreen = 0x03E0, kBlue = 0x001F;
  static constexpr uint32_t kRedLow = 0x03FF;
  static constexpr uint32_t kSpread = 0x03E07C1F;
  static constexpr uint32_t kSpreadShifted = 0x03E0F81F;
  static constexpr uint32_t kSpreadBack = 0x7C1F03E0;
  static constexpr int32_t kBlendLeave = 7;
};

// A pixel's fields spread for blending: green in the high half, red and blue
// in the low half, each with room for a factor up to 31.
template <class F>
inline uint32_t spread(uint32_t pixel) {
  return (pixel | pixel << 16) & F::kSpread;
}
template <class F>
inline uint16_t unspread(uint32_t v) {
  v &= F::kSpread;
  return static_cast<uint16_t>(v | v >> 16);
}

}  // namespace qrndr
