// Golden images: "TRG1", width and height (16-bit), then the 565 pixels row
// by row, all little-endian. Set TROV_UPDATE_GOLDEN=1 to write them anew.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace trovtest {

inline std::vector<uint16_t> readGolden(const std::string& path, int w, int h, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  *ok = b.size() == static_cast<size_t>(8 + w * h * 2) && b[0] == 'T' && b[1] == 'R' && b[2] == 'G' && b[3] == '1' &&
        (b[4] | b[5] << 8) == w && (b[6] | b[7] << 8) == h;
  std::vector<uint16_t> px;
  if (!*ok) return px;
  for (size_t i = 8; i + 1 < b.size(); i += 2) px.push_back(static_cast<uint16_t>(b[i] | b[i + 1] << 8));
  return px;
}

inline void writeGolden(const std::string& path, const std::vector<uint16_t>& px, int w, int h) {
  std::ofstream out(path, std::ios::binary);
  const char head[8] = {'T', 'R', 'G', '1', static_cast<char>(w & 255), static_cast<char>(w >> 8),
                        static_cast<char>(h & 255), static_cast<char>(h >> 8)};
  out.write(head, 8);
  for (uint16_t p : px) {
    const char two[2] = {static_cast<char>(p & 255), static_cast<char>(p >> 8)};
    out.write(two, 2);
  }
}

// The number of pixels that differ from the golden image at path (or, when
// updating, writes it and gives 0).
inline int compareGolden(const std::string& path, const std::vector<uint16_t>& pixels, int w, int h) {
  if (std::getenv("TROV_UPDATE_GOLDEN") != nullptr) {
    writeGolden(path, pixels, w, h);
    return 0;
  }
  bool ok = false;
  const std::vector<uint16_t> want = readGolden(path, w, h, &ok);
  if (!ok || want.size() != pixels.size()) {
    ADD_FAILURE() << "missing or bad golden image " << path;
    return -1;
  }
  int differ = 0;
  for (size_t i = 0; i < want.size(); ++i) differ += want[i] != pixels[i];
  return differ;
}

}  // namespace trovtest
