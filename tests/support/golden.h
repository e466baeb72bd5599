// Golden images: "TRG1", width and height (16-bit), then the 5-6-5 pixels,
// all little-endian. Set TROV_UPDATE_GOLDEN=1 to write them anew.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trovtest {

// The number of pixels that differ from the golden image at path (a test
// failure and -1 when it is missing or of another size); when updating,
// writes it and gives 0.
int compareGolden(const std::string& path, const std::vector<uint16_t>& pixels, int width, int height);

}  // namespace trovtest
