// What the image module's files share among themselves.
#pragma once

#include <cstdint>
#include <mutex>

struct QImage;

namespace qimg {

// What the mission loader and the main thread share while a mission loads:
// the archive pools (their files, directories, palettes and the current
// list), the image library and the palette shades.
std::recursive_mutex& sharedLock();

// A grown shared palette moved: images that pointed at the old block are
// pointed at the new one, which holds `entries` colours.
void repointLibraryPalettes(const uint16_t* from, uint16_t* to, int32_t entries);
void repointFontPalettes(const uint16_t* from, uint16_t* to, int32_t entries);
// Entries of a palette of count colours extended by every shade record there
// is now.
int32_t shadedPaletteEntries(int32_t count);
// The directory's own state at module start.
void resetTextureState();

}  // namespace qimg
