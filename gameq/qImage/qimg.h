// Images, textures and fonts.
#pragma once

#include <cstdint>

struct PlatSurface;

// Image flags.
constexpr uint8_t kQImgFlag16Bit = 0x01;  // pixels are 16-bit (else 8-bit)
constexpr uint8_t kQImgFlagAlpha = 0x02;  // draw with transparency
constexpr uint8_t kQImgFlagStreamAlpha = 0x08;  // the stream carries an alpha plane
constexpr uint8_t kQImgFlagSharedPalette = 0x10;  // palette shared from an archive, not owned
constexpr uint8_t kQImgFlagOwnsPixels = 0x20;
constexpr uint8_t kQImgFlagOwnsAlpha = 0x40;
constexpr uint8_t kQImgFlagOwnsPalette = 0x80;

// A picture in the display's 16-bit format (or 8-bit palette indices). Owned
// pixel blocks, alpha planes and palettes are malloc'd blocks.
struct QImage {
  int32_t pixelCount;  // width x height
  int16_t width, height;
  uint8_t headerByte;
  uint8_t flags;
  uint8_t log2Width, log2Height;
  int16_t textureFlags;  // 0x01 clamp u, 0x02 clamp v, 0x04 additive when translucent
  int16_t paletteCount;  // 0 for a direct-colour image
  void* pixels;
  uint8_t* alpha;
  uint16_t* palette;
  float texScale;  // the software renderer's texture set-up
  int32_t texWords[4];
  PlatSurface* surface;  // the image's own display surface; its pixels then live there
  int32_t pitch;  // pixels per row
  void* twoD;  // the 2D layer's object for the image
};

int qImgInit(const char* fontFile, int textureMemory);
int qImgShutdown();

QImage* qImgNew();
void qImgSetSize(QImage* image, int width, int height);
void qImgSetFlags(QImage* image, int flags);
void qImgSetPixels(QImage* image, void* pixels, uint8_t* alpha);
int qImgFree(QImage* image);

// ---- the texture directory --------------------------------------------------

struct QVidRect;
struct QHwTexture;

// One texture directory entry. Entries never move while the directory
// exists, so models and materials keep pointers to them.
struct QTextureEntry {
  QImage* image;  // null until loaded
  QVidRect* source;  // the part of the image that is the texture; null: all of it
  QHwTexture* hwTexture;  // null while the texture lives only in memory
  char name[20];
  int32_t state;  // 0 free, 1 loaded, 2 pending, 3 unloaded
  int32_t group;
  QTextureEntry* nextMip;
};

QTextureEntry* qImgGetDefaultTexture();
int qImgLoadPendingTextures();
// The form scene archives store: the entry's directory index, -1 for null.
int32_t qImgTextureToIndex(const QTextureEntry* entry);
