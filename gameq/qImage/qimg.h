// Images, textures and fonts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "plat_text.h"
#include "qvid.h"

struct PlatSurface;
struct QList;
struct QRdrNode;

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
  // 16-bit entries the palette block holds: 256 base entries, then 256 for
  // each shade level it was extended by (0: the base entries only). The
  // renderer never picks a shade level the block does not hold.
  int32_t paletteEntries;
};

// Texture flags of an image.
constexpr int16_t kQImgTexClampU = 0x01;
constexpr int16_t kQImgTexClampV = 0x02;
constexpr int16_t kQImgTexAdditive = 0x04;

// ---- the module -------------------------------------------------------------

// Binds the texture-memory setting, registers the image pool when asked and
// loads the font file when one is named.
int qImgInit(const char* fontFile, int textureMemory);
int qImgShutdown();
// Opens the texture pool for a mission (1).
int qImgStartTextures(int flag);
// Frees the texture directory, its palettes and pools, and the search path (1).
int qImgFreeTextures();
// Adds the existing folders of a ';'-separated text to the image search path.
int qImgAddSearchPath(const char* folders);
QList* qImgGetSearchPath();
// The texture-memory setting's value in use (0 when none exists).
int32_t qImgGetTextureMemorySetting();

// ---- one image ----------------------------------------------------------------

QImage* qImgNew();
void qImgSetSize(QImage* image, int width, int height);
void qImgSetFlags(QImage* image, int flags);
// Keeps the low byte as the header byte.
void qImgSetStoredWord(QImage* image, int value);
void qImgSetPixels(QImage* image, void* pixels, uint8_t* alpha);
int qImgGetBytesPerPixel(const QImage* image);
// The pixel count for a palettised image, else pixel count x bytes per pixel.
int32_t qImgGetPixelBytes(const QImage* image);
int32_t qImgGetDataSize(const QImage* image, int bytesPerPixel);
// Frees the blocks the image owns and clears their pointers and flags.
void qImgFreeData(QImage* image);
int qImgFree(QImage* image);
// qImgFree except for the built-in default image; always null.
QImage* qImgFreeUnlessDefault(QImage* image);
// Nearest-neighbour copy to n x n (alpha plane too).
void qImgResampleSquare(QImage* image, int n);
// The built-in 8 x 8 checkerboard that stands in for missing textures.
QImage* qImgGetDefaultImage();

// ---- the image stream ---------------------------------------------------------

constexpr int kQImgStreamHeaderBytes = 16;
// 0, or -1 for a null argument, a short read or a negative size or palette count.
int qImgReadHeader(FILE* file, QImage* image);
// Reads pixels (into the caller's block), alpha plane and palette; 0 or -1.
int qImgReadData(FILE* file, QImage* image, int wanted);
// A new image from the stream, or null when it is bad or cut short.
QImage* qImgRead(FILE* file);
// Writes the stream form of a 16-bit (5-6-5) or palettised image; 1 or 0.
// A palettised image with flag 0x10 writes no palette.
int qImgWrite(FILE* file, const QImage* image);

// ---- the image library ----------------------------------------------------------

// A shared image by its exact name, loaded on first use; null when not found.
QImage* qImgAcquire(const char* name);
// Drops one use; at none the image is freed. Always null.
QImage* qImgRelease(QImage* image);
void qImgLibraryFree();
// Use count of a library image, 0 when it is not in the library.
int32_t qImgLibraryUseCount(const QImage* image);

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

constexpr int kQImgMaxTextures = 4096;
constexpr int kQImgTextureNameBytes = 20;
constexpr int32_t kQTexFree = 0;
constexpr int32_t kQTexLoaded = 1;
constexpr int32_t kQTexPending = 2;
constexpr int32_t kQTexUnloaded = 3;

// The entry of that name (extension and folder ignored), else a new pending
// entry of the current group; the default entry when the directory is full.
QTextureEntry* qImgGetTexture(const char* name);
// A new entry of that group, loaded at once (the default entry when full).
QTextureEntry* qImgLoadTexture(const char* name, int32_t group, int freePixels);
// The first free entry among those in use, else a new one; null when full.
QTextureEntry* qImgNewTextureEntry();
// The used entry whose name equals the name's base name, ignoring case.
QTextureEntry* qImgFindTexture(const char* name);
int32_t qImgGetTextureCount();
QTextureEntry* qImgTextureFromIndex(int32_t index);
void qImgSetTextureGroup(int32_t group);
// The soil texture, designated by the game; forgotten when textures are freed.
QTextureEntry* qImgGetSoilTexture();
void qImgSetSoilTexture(QTextureEntry* entry);
int32_t qImgGetTextureGroup();
// Loads a pending or unloaded entry (image, mip chain, hardware texture).
int qImgLoadTextureEntry(QTextureEntry* entry, int ignored, int freePixels);
int qImgLoadMipChain(QTextureEntry* entry);
// Loads every entry of the group (-1: all groups).
int qImgLoadTextureGroup(int32_t group);
void qImgFreeTextureEntry(QTextureEntry* entry);
void qImgUnloadMipChain(QTextureEntry* entry);
void qImgFreeTextureDirectory();
// Drops the entries from count on (their images and hardware textures too),
// as a failed scene read takes back the entries it added.
void qImgTruncateTextureDirectory(int32_t count);
// The scene archive's texture section: 44 bytes an entry.
constexpr int kQImgDirectoryEntryBytes = 44;
int32_t qImgWriteTextureDirectory(FILE* file);
int32_t qImgReadTextureDirectory(int32_t count, FILE* file);

// ---- texture and image archives -------------------------------------------------

constexpr int kQImgArchiveHeaderBytes = 24;
constexpr int kQImgArchiveEntryBytes = 40;
constexpr int kQImgArchiveNameBytes = 32;
constexpr int32_t kQImgArchiveVersion = 1;

void qImgAddTexturePool(const char* baseName, int32_t level, int32_t rFlag);
void qImgAddImagePool(const char* baseName, int32_t level, int32_t rFlag);
int qImgOpenImagePool(int flag);
int qImgOpenTexturePool(int flag);
void qImgEnableArchives(int on);
// An image from the archives of the current pool list (then the other list,
// unless thisListOnly); null when none holds it.
QImage* qImgLoad(const char* name, int thisListOnly);
void qImgClosePools();
// The file a pool resolved to ("" before it was resolved or when it failed);
// index into the texture (list 0) or image (list 1) pools.
const char* qImgPoolFileName(int list, int index);

// Replaces the extension (the part after the first '.' following the first
// separator) or, with null, cuts it off. size is the buffer's size.
void qImgSetExtension(char* path, size_t size, const char* extension);
// The name from its last separator on (kept) without extension.
void qImgSetBaseName(const char* name, char* out, size_t size);

// One archive to write: its images by lower-case base name, and its shared
// 256-colour palettes (5-6-5). An image with flag 0x10 names its palette.
struct QImgArchiveItem {
  const char* name;
  const QImage* image;
  int32_t paletteIndex;  // -1: none shared
};
// Writes a texture archive (entries sorted by name); 1, or 0 on failure.
int qImgWriteArchive(FILE* file, const QImgArchiveItem* items, int32_t count, const uint16_t* const* palettes,
                     int32_t paletteCount);

// ---- palette shades ---------------------------------------------------------------

// Colour A and colour B (0..1) and their weights.
struct QImgShadeRecord {
  float a[3];
  float b[3];
  float weightA, weightB;
};
constexpr int kQImgShadeLevels = 32;
int qImgAddPaletteShade(const QImgShadeRecord* record);
int qImgFindPaletteShade(const QImgShadeRecord* record);
int qImgFindPaletteShadeByColor(const float colour[3]);
int qImgGetPaletteShadeCount();
// Grows a malloc'd palette to 256 + 32 x 256 entries a record and computes
// every level; the palette itself while there are no records.
uint16_t* qImgExtendPalette(uint16_t* palette, int32_t count);
void qImgShadePalette(const QImgShadeRecord* record, const uint16_t* palette, int32_t count, int32_t level,
                      uint16_t* out);

// ---- bitmap fonts -------------------------------------------------------------------

constexpr int kQImgMaxFonts = 20;
constexpr int kQImgFontGlyphs = 95;  // '!' onwards; the last box stays empty

struct QBitmapFont {
  QImage* strip;  // 16-bit, key colour 0
  int32_t spaceWidth;
  QVidRect boxes[kQImgFontGlyphs];
};

int qImgLoadFonts(const char* fileName);
int qImgFreeFonts();
QBitmapFont* qImgGetFont(int32_t id);
// Finds the glyph boxes of a strip; 1 + the boxes found (95 for a full strip).
int32_t qImgScanFontStrip(QBitmapFont* font, QImage* strip);
// Leaves the outputs alone for a missing font.
void qImgGetTextExtent(const char* text, int32_t fontId, int32_t* width, int32_t* height);
// Draws on the software renderer's target.
void qRndrDrawText(const char* text, int32_t x, int32_t y, int32_t fontId);

// ---- Windows fonts --------------------------------------------------------------------

constexpr int32_t kQWinFontAlignLeft = 0;
constexpr int32_t kQWinFontAlignCenter = 1;
constexpr int32_t kQWinFontAlignRight = 2;

class CQWinFont {
 public:
  CQWinFont() = default;
  ~CQWinFont();
  CQWinFont(const CQWinFont&) = delete;
  CQWinFont& operator=(const CQWinFont&) = delete;
  void Release();

  char* name = nullptr;
  PlatFontDesc desc{};
  int32_t useCount = 0;
  PlatFont* handle = nullptr;
  uint32_t colour = 0;  // 0x00BBGGRR
  uint32_t gradient = 0;
  int32_t align = kQWinFontAlignLeft;
  uint8_t shadow = 0;
};

class CQWinFontList {
 public:
  CQWinFontList() = default;
  ~CQWinFontList();
  CQWinFontList(const CQWinFontList&) = delete;
  CQWinFontList& operator=(const CQWinFontList&) = delete;
  // By exact name; with null, the first description without a handle.
  CQWinFont* Find(const char* name);

  QRdrNode* tree = nullptr;
  QList* fonts = nullptr;
  int32_t count = 0;
};

CQWinFontList* qImgWinFontList();  // null until loaded
int qImgWinFontsLoad(QRdrNode* list);
void qImgWinFontsFree();
// Finds the description, counts the use and creates its handle when missing.
CQWinFont* qImgWinFontFind(const char* name);
// A description from a string node followed by a list node; null otherwise.
CQWinFont* qImgWinFontCreate(QRdrNode* node);
