/*
 * Counts the pixels in which a picture differs from a stored one, or stores the picture instead
 * when TROV_UPDATE_GOLDEN is set. Reader and writer share one layout: the mark TRG1, width and
 * height, then the pixels, all low byte first.
 */
#include "golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace trovtest {

namespace {

// The exact size is tested first, so a short file is never indexed; a 2 x 1 image needs 8 + 4 = 12
// bytes.
std::vector<uint16_t> readGolden(const std::string& path, int w, int h, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  *ok = b.size() == 8 + static_cast<size_t>(w) * h * 2 && b[0] == 'T' && b[1] == 'R' && b[2] == 'G' &&
        b[3] == '1' && (b[4] | b[5] << 8) == w && (b[6] | b[7] << 8) == h;
  std::vector<uint16_t> px;
  if (!*ok) return px;
  for (size_t i = 8; i + 1 < b.size(); i += 2) px.push_back(static_cast<uint16_t>(b[i] | b[i + 1] << 8));
  return px;
}

void writeGolden(const std::string& path, const std::vector<uint16_t>& px, int w, int h) {
  std::ofstream out(path, std::ios::binary);
  const uint8_t head[8] = {'T', 'R', 'G', '1', static_cast<uint8_t>(w & 255), static_cast<uint8_t>(w >> 8),
                           static_cast<uint8_t>(h & 255), static_cast<uint8_t>(h >> 8)};
  out.write(reinterpret_cast<const char*>(head), 8);
  for (uint16_t p : px) {
    const char two[2] = {static_cast<char>(p & 255), static_cast<char>(p >> 8)};
    out.write(two, 2);
  }
}

}  // namespace

int compareGolden(const std::string& path, const std::vector<uint16_t>& pixels, int width, int height) {
  // Even an empty value counts as set, and the 0 returned reads as a match.
  if (std::getenv("TROV_UPDATE_GOLDEN") != nullptr) {
    writeGolden(path, pixels, width, height);
    return 0;
  }
  bool ok = false;
  const std::vector<uint16_t> want = readGolden(path, width, height, &ok);
  if (!ok || want.size() != pixels.size()) {
    ADD_FAILURE() << "missing or bad golden image " << path;
    // Differs from every real count, which starts at 0.
    return -1;
  }
  int differ = 0;
  for (size_t i = 0; i < want.size(); ++i) differ += want[i] != pixels[i];
  return differ;
}

}  // namespace trovtest
