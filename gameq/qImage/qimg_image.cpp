// One image record: made, sized, given its pixels and freed; the packed
// stream form that archives hold; the built-in default image.
#include <cstdint>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "qimg.h"
#include "qimg_internal.h"
#include "qtwod.h"
#include "qvid.h"

namespace {

// 8 x 8 two-pixel red and green cells whose phase moves two pixels a row.
struct DefaultImage {
  uint16_t pixels[64];
  QImage image;
  DefaultImage() : pixels{}, image{} {
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) pixels[y * 8 + x] = ((x / 2 + y) % 2 == 0) ? 0xF800 : 0x03E0;
    image.width = 8;
    image.height = 8;
    image.pixelCount = 64;
    image.pitch = 8;
    image.flags = kQImgFlag16Bit;
    image.pixels = pixels;
  }
};

DefaultImage& defaultImage() {
  // Built on the first call and kept at one address, which is what lets the free functions
  // recognise the default image by comparing pointers.
  static DefaultImage d;
  return d;
}

// Stream words are low byte first; building them from bytes gives the same value on a host of
// either byte order.
uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool readAll(FILE* file, void* buffer, size_t n) { return n == 0 || std::fread(buffer, 1, n, file) == n; }

// Bytes left in the file from here, or -1 when it cannot be told.
int64_t bytesLeft(FILE* file) {
  // Measures by seeking to the end and back, so the caller's read position is kept.
  long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(file);
  std::fseek(file, here, SEEK_SET);
  return end < here ? 0 : static_cast<int64_t>(end - here);
}

// Sizes from a stream are outside input: a block that the rest of the file
// cannot fill is refused before anything is allocated.
bool fits(FILE* file, int64_t bytes) {
  // The int32 limit comes first, then the remaining length. A length that cannot be told (-1)
  // passes, and a short stream is then caught by readAll.
  if (bytes < 0 || bytes > std::numeric_limits<int32_t>::max()) return false;
  int64_t left = bytesLeft(file);
  return left < 0 || bytes <= left;
}

void to555(uint16_t* p, int64_t n) {
  // Turns 5-6-5 colours into 5-5-5 in place by dropping green's lowest bit: 0xF800 becomes 0x7C00,
  // 0x07E0 becomes 0x03E0, and blue stays where it is.
  for (int64_t i = 0; i < n; ++i) p[i] = static_cast<uint16_t>(((p[i] >> 1) & 0x7FE0) | (p[i] & 0x1F));
}

bool put(FILE* file, const void* data, size_t n) { return n == 0 || std::fwrite(data, 1, n, file) == n; }

}  // namespace

QImage* qImgGetDefaultImage() { return &defaultImage().image; }

// Zeroed memory means null pointers and no ownership flags, so a record can go to qImgFree at
// whatever stage its filling stops.
QImage* qImgNew() { return static_cast<QImage*>(std::calloc(1, sizeof(QImage))); }

// Sets the numbers only; the pixel block is neither allocated nor resized. The pitch counts
// pixels, not bytes, and starts out equal to the width.
void qImgSetSize(QImage* image, int width, int height) {
  image->width = static_cast<int16_t>(width);
  image->height = static_cast<int16_t>(height);
  image->pixelCount = width * height;
  image->pitch = width;
}

// Replaces the whole byte, ownership bits included, so this also decides what qImgFreeData will
// free later.
void qImgSetFlags(QImage* image, int flags) { image->flags = static_cast<uint8_t>(flags); }

void qImgSetStoredWord(QImage* image, int value) { image->headerByte = static_cast<uint8_t>(value); }

// Attaches the blocks without freeing earlier ones and without taking ownership; a caller that
// hands its blocks over must set the ownership flags itself.
void qImgSetPixels(QImage* image, void* pixels, uint8_t* alpha) {
  image->pixels = pixels;
  image->alpha = alpha;
  if (alpha) image->flags |= kQImgFlagAlpha;
}

int qImgGetBytesPerPixel(const QImage* image) { return (image->flags & kQImgFlag16Bit) ? 2 : 1; }

int32_t qImgGetDataSize(const QImage* image, int bytesPerPixel) {
  // A palettised image stores one index byte per pixel whatever bytesPerPixel says, because its
  // 16-bit flag describes the palette entries. A 64 x 64 image with a palette takes 4096 bytes, a
  // plain 16-bit one 8192.
  return image->paletteCount != 0 ? image->pixelCount : image->pixelCount * bytesPerPixel;
}

int32_t qImgGetPixelBytes(const QImage* image) { return qImgGetDataSize(image, qImgGetBytesPerPixel(image)); }

void qImgFreeData(QImage* image) {
  if (!image) return;
  // Each block is freed only under its own flag, and pointer and flag are cleared together, so a
  // second call finds nothing left to free.
  if (image->flags & kQImgFlagOwnsPixels) {
    std::free(image->pixels);
    image->pixels = nullptr;
    image->flags &= static_cast<uint8_t>(~kQImgFlagOwnsPixels);
  }
  if (image->flags & kQImgFlagOwnsAlpha) {
    std::free(image->alpha);
    image->alpha = nullptr;
    image->flags &= static_cast<uint8_t>(~kQImgFlagOwnsAlpha);
  }
  // A palette marked shared belongs to an archive pool and serves other images too, so it is left
  // alone here.
  if ((image->flags & kQImgFlagOwnsPalette) && !(image->flags & kQImgFlagSharedPalette)) {
    std::free(image->palette);
    image->palette = nullptr;
    image->paletteEntries = 0;
    image->flags &= static_cast<uint8_t>(~kQImgFlagOwnsPalette);
  }
}

int qImgFree(QImage* image) {
  // The default image is static: whoever holds it never frees it.
  if (!image || image == qImgGetDefaultImage()) return 0;
  // The surface and tiles are let go while the record is still whole, because both calls are
  // handed the image itself.
  if (image->surface && qVidHookTable.releaseImageSurface) qVidHookTable.releaseImageSurface(image);
  if (image->twoD) qTwoDFreeImageTiles(image);
  qImgFreeData(image);
  std::memset(image, 0, sizeof *image);
  std::free(image);
  return 0;
}

QImage* qImgFreeUnlessDefault(QImage* image) {
  if (image != qImgGetDefaultImage()) qImgFree(image);
  return nullptr;
}

// Nearest-neighbour scaling to n x n. Palette indices are copied unchanged, so the palette still
// fits. Both new blocks are allocated before the image is touched, and a failed allocation leaves
// it as it was.
void qImgResampleSquare(QImage* image, int n) {
  if (!image || n < 1 || !image->pixels) return;
  const int bpp = image->paletteCount != 0 ? 1 : qImgGetBytesPerPixel(image);
  const float fy = static_cast<float>(image->height) / static_cast<float>(n);
  const float fx = static_cast<float>(image->width) / static_cast<float>(n);
  const size_t count = static_cast<size_t>(n) * static_cast<size_t>(n);
  auto* pixels = static_cast<uint8_t*>(std::malloc(count * bpp));
  uint8_t* alpha = image->alpha ? static_cast<uint8_t*>(std::malloc(count)) : nullptr;
  if (!pixels || (image->alpha && !alpha)) {
    std::free(pixels);
    std::free(alpha);
    return;
  }
  const auto* from = static_cast<const uint8_t*>(image->pixels);
  const int32_t pitch = image->pitch > 0 ? image->pitch : image->width;
  for (int i = 0; i < n; ++i) {
    const int sy = static_cast<int>(static_cast<float>(i) * fy);
    for (int j = 0; j < n; ++j) {
      // Truncation keeps the source inside the row: going from 48 columns to 64, fx is 0.75 and
      // the last column, j = 63, reads source column 47.
      const int sx = static_cast<int>(static_cast<float>(j) * fx);
      const size_t s = static_cast<size_t>(sy) * pitch + sx, d = static_cast<size_t>(i) * n + j;
      std::memcpy(pixels + d * bpp, from + s * bpp, bpp);
      // The alpha plane's rows are the width long, whatever the pixels' pitch.
      if (alpha) alpha[d] = image->alpha[static_cast<size_t>(sy) * image->width + sx];
    }
  }
  // The old blocks are freed only if the image owned them, and only now, after the last read from
  // them.
  if (image->flags & kQImgFlagOwnsPixels) std::free(image->pixels);
  if (image->flags & kQImgFlagOwnsAlpha) std::free(image->alpha);
  // Pixels living in a display surface go with it: the new block is the
  // image's own, and a surface of the new size is made again when needed
  // (releasing the surface later would otherwise drop the new block).
  if (image->surface && qVidHookTable.releaseImageSurface) qVidHookTable.releaseImageSurface(image);
  image->surface = nullptr;
  image->pixels = pixels;
  image->flags |= kQImgFlagOwnsPixels;
  if (alpha) {
    image->alpha = alpha;
    image->flags |= kQImgFlagOwnsAlpha;
  }
  image->width = static_cast<int16_t>(n);
  image->height = static_cast<int16_t>(n);
  image->pixelCount = n * n;
  image->pitch = n;
}

// ---- the stream -------------------------------------------------------------------

int qImgReadHeader(FILE* file, QImage* image) {
  if (!file || !image) return -1;
  uint8_t h[kQImgStreamHeaderBytes];
  if (!readAll(file, h, sizeof h)) return -1;
  // Fixed places in the header: flags at byte 0, width at 4, height at 6, the stored byte at 8,
  // the palette count at 12 and the texture flags at 14. qImgWrite must use the same ones.
  const int16_t width = static_cast<int16_t>(read16(h + 4)), height = static_cast<int16_t>(read16(h + 6));
  const int16_t paletteCount = static_cast<int16_t>(read16(h + 12));
  // With both sides between 0 and 32767 the pixel count is at most 1,073,676,289, which still fits
  // an int32. The image has not been changed yet when this fails.
  if (width < 0 || height < 0 || paletteCount < 0) return -1;
  qImgSetSize(image, width, height);
  // Ownership is never taken from a file.
  image->flags = static_cast<uint8_t>(h[0] & ~(kQImgFlagOwnsPixels | kQImgFlagOwnsAlpha | kQImgFlagOwnsPalette));
  image->headerByte = h[8];
  image->paletteCount = paletteCount;
  image->textureFlags = static_cast<int16_t>(read16(h + 14));
  return 0;
}

// The caller supplies image->pixels, large enough for the header's size; the alpha plane and the
// palette are allocated here. The stream holds pixels, then alpha, then palette, and must be read
// in that order.
int qImgReadData(FILE* file, QImage* image, int wanted) {
  if (!file || !image || !image->pixels) return -1;
  const int b = qImgGetBytesPerPixel(image);
  if (wanted != 0 && wanted != b) return b > wanted ? -1 : 0;
  const int64_t pixelBytes = image->paletteCount != 0 ? int64_t{image->pixelCount} : int64_t{image->pixelCount} * b;
  if (!fits(file, pixelBytes) || !readAll(file, image->pixels, static_cast<size_t>(pixelBytes))) return -1;
  if (image->flags & kQImgFlagStreamAlpha) {
    if (!fits(file, image->pixelCount)) return -1;
    auto* alpha = static_cast<uint8_t*>(std::malloc(image->pixelCount > 0 ? image->pixelCount : 1));
    if (!alpha) return -1;
    // Attached and marked as owned before it is filled, so that a failed read leaves the block for
    // qImgFree to find. The palette below is handled the same way.
    image->alpha = alpha;
    image->flags |= kQImgFlagOwnsAlpha;
    if (!readAll(file, alpha, static_cast<size_t>(image->pixelCount))) return -1;
  }
  const bool ownPalette = image->paletteCount != 0 && !(image->flags & kQImgFlagSharedPalette);
  if (ownPalette) {
    const int64_t bytes = int64_t{image->paletteCount} * b;
    if (!fits(file, bytes)) return -1;
    // The 8-bit indices reach 256 entries whatever the count says; the
    // entries past the count stay black.
    const size_t entries = image->paletteCount < 256 ? 256 : static_cast<size_t>(image->paletteCount);
    auto* palette = static_cast<uint16_t*>(std::calloc(entries, 2));
    if (!palette) return -1;
    image->palette = palette;
    image->paletteEntries = static_cast<int32_t>(entries);
    image->flags |= kQImgFlagOwnsPalette;
    if (!readAll(file, palette, static_cast<size_t>(bytes))) return -1;
    // The words are put into host order first, because the 5-5-5 conversion and the shading below
    // work on their values.
    if (b == 2)
      for (int32_t i = 0; i < image->paletteCount; ++i) palette[i] = read16(reinterpret_cast<uint8_t*>(palette + i));
  }
  // With a shared palette there is nothing to convert here: the pixels are indices, and the
  // archive's colours were converted when its directory was read.
  if (b == 2 && !(image->flags & kQImgFlagSharedPalette)) {
    if (image->paletteCount == 0) {
      auto* px = static_cast<uint16_t*>(image->pixels);
      for (int32_t i = 0; i < image->pixelCount; ++i) px[i] = read16(reinterpret_cast<uint8_t*>(px + i));
    }
    int r = 0, g = 0, bl = 0;
    qVidGetColorBits(&r, &g, &bl);
    if (g == 5) {
      if (image->paletteCount != 0)
        to555(image->palette, image->paletteCount);
      else
        to555(static_cast<uint16_t*>(image->pixels), image->pixelCount);
    }
  }
  if (ownPalette && b == 2) {
    // Done last, since the shades are computed from the converted colours. On failure the old
    // block is still the image's own and goes with it. On success the old pointer may be dead, so
    // the new one replaces it at once.
    uint16_t* grown = qImgExtendPalette(image->palette, image->paletteCount);
    if (!grown) return -1;
    image->palette = grown;
    image->paletteEntries = qimg::shadedPaletteEntries(image->paletteEntries);
  }
  return 0;
}

QImage* qImgRead(FILE* file) {
  QImage* image = qImgNew();
  if (!image) return nullptr;
  if (qImgReadHeader(file, image) != 0) {
    qImgFree(image);
    return nullptr;
  }
  // Computed in 64 bits and compared with the rest of the file before the allocation, so a false
  // size in the header cannot ask for a huge block.
  const int64_t bytes = image->paletteCount != 0 ? int64_t{image->pixelCount}
                                                 : int64_t{image->pixelCount} * qImgGetBytesPerPixel(image);
  if (!fits(file, bytes)) {
    qImgFree(image);
    return nullptr;
  }
  // malloc(0) may return null, which would look like a failure, so an empty image gets one byte.
  image->pixels = std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1);
  if (!image->pixels) {
    qImgFree(image);
    return nullptr;
  }
  // Set before the data is read, so the failure path frees the block through qImgFree.
  image->flags |= kQImgFlagOwnsPixels;
  // A stream cut short is a failed load, not a half-filled image.
  if (qImgReadData(file, image, 0) != 0) {
    qImgFree(image);
    return nullptr;
  }
  return image;
}

int qImgWrite(FILE* file, const QImage* image) {
  if (!file || !image || image->width < 0 || image->height < 0) return 0;
  const bool palettised = image->paletteCount != 0;
  const int b = qImgGetBytesPerPixel(image);
  const int rowBytes = palettised ? image->width : image->width * b;
  uint8_t flags = static_cast<uint8_t>(image->flags & 0x1F);
  // The stream-alpha bit follows the alpha pointer, not the old flag, because a reader uses it to
  // decide whether a plane comes after the pixels.
  if (image->alpha) flags |= kQImgFlagStreamAlpha | kQImgFlagAlpha;
  else flags &= static_cast<uint8_t>(~kQImgFlagStreamAlpha);
  uint8_t h[kQImgStreamHeaderBytes] = {};
  h[0] = flags;
  h[4] = static_cast<uint8_t>(image->width);
  h[5] = static_cast<uint8_t>(image->width >> 8);
  h[6] = static_cast<uint8_t>(image->height);
  h[7] = static_cast<uint8_t>(image->height >> 8);
  h[8] = image->headerByte;
  h[12] = static_cast<uint8_t>(image->paletteCount);
  h[13] = static_cast<uint8_t>(image->paletteCount >> 8);
  h[14] = static_cast<uint8_t>(image->textureFlags);
  h[15] = static_cast<uint8_t>(image->textureFlags >> 8);
  if (!put(file, h, sizeof h)) return 0;
  // Rows are written without the padding a wider pitch leaves in memory, so a reader can take the
  // pitch to be the width.
  const int32_t pitch = image->pitch > 0 ? image->pitch : image->width;
  const auto* px = static_cast<const uint8_t*>(image->pixels);
  if (rowBytes > 0 && image->height > 0 && !px) return 0;
  for (int y = 0; y < image->height; ++y) {
    const uint8_t* row = px + static_cast<size_t>(y) * pitch * (palettised ? 1 : b);
    if (!palettised && b == 2) {
      for (int x = 0; x < image->width; ++x) {
        uint16_t v = reinterpret_cast<const uint16_t*>(row)[x];
        uint8_t le[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        if (!put(file, le, 2)) return 0;
      }
    } else if (!put(file, row, static_cast<size_t>(rowBytes))) {
      return 0;
    }
  }
  if (image->alpha)
    for (int y = 0; y < image->height; ++y)
      if (!put(file, image->alpha + static_cast<size_t>(y) * image->width, static_cast<size_t>(image->width))) return 0;
  // A shared palette stays in its archive and is not repeated here. Only the first paletteCount
  // colours are written; the shade levels behind them are computed again on reading.
  if (palettised && !(flags & kQImgFlagSharedPalette)) {
    if (!image->palette) return 0;
    for (int32_t i = 0; i < image->paletteCount; ++i) {
      if (b == 2) {
        uint8_t le[2] = {static_cast<uint8_t>(image->palette[i]), static_cast<uint8_t>(image->palette[i] >> 8)};
        if (!put(file, le, 2)) return 0;
      } else {
        uint8_t v = static_cast<uint8_t>(image->palette[i]);
        if (!put(file, &v, 1)) return 0;
      }
    }
  }
  return 1;
}
