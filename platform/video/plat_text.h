// System-font text: fonts made from a font description, measured and drawn
// into 16-bit pixel blocks. Faces come from the game's data\fonts folder
// first, then the system's DejaVu fonts. Glyphs are drawn without smoothing,
// so every ink pixel is exactly the text colour.
//
// Any thread: one lock guards the font engine.
#pragma once

#include <cstdint>

#include "plat_core.h"
#include "plat_video.h"

struct PlatFont;  // opaque

// The font description, field for field as the data gives it. A negative
// height is the character height in pixels, a positive one the cell height;
// 0 takes a default size.
struct PlatFontDesc {
  int32_t height, width, escapement, orientation, weight;
  uint8_t italic, underline, strikeOut, charset, outPrecision, clipPrecision, quality, pitchAndFamily;
  char face[32];
};

struct PlatFontMetrics {
  int height, ascent, descent, internalLeading, externalLeading, aveWidth, maxWidth;
};

struct PlatTextTarget {
  uint16_t* pixels;
  int width, height;
  int pitch;  // bytes per row
  PlatPixelFormat format;
};

// Layout flags (the old text-drawing values).
constexpr unsigned kPlatTextLeft = 0x0;
constexpr unsigned kPlatTextCenter = 0x1;
constexpr unsigned kPlatTextRight = 0x2;
constexpr unsigned kPlatTextVCenter = 0x4;
constexpr unsigned kPlatTextBottom = 0x8;
constexpr unsigned kPlatTextWordBreak = 0x10;
constexpr unsigned kPlatTextSingleLine = 0x20;
constexpr unsigned kPlatTextNoClip = 0x100;
constexpr unsigned kPlatTextCalcRect = 0x400;
constexpr unsigned kPlatTextNoPrefix = 0x800;

constexpr int kPlatTextTransparent = 1;
constexpr int kPlatTextOpaque = 2;

// Null when no face can be loaded.
PlatFont* platFontCreate(const PlatFontDesc& desc);
PlatFont* platFontStockFixed();
void platFontRelease(PlatFont* font);
void platFontDescribe(PlatFont* font, PlatFontDesc* out);
PlatFontMetrics platFontMetrics(PlatFont* font);
// The file the font's face was loaded from.
const char* platFontFile(PlatFont* font);
// One line: the sum of the advances and the font height.
bool platTextExtent(PlatFont* font, const char* text, int len, int* w, int* h);
// Fills right and bottom of the rectangle with the laid-out text's extent;
// with kPlatTextWordBreak lines are broken to the rectangle's width.
bool platTextMeasure(PlatFont* font, const char* text, int len, PlatRect* rect, unsigned flags);
// Draws into the target within the rectangle (unless kPlatTextNoClip).
// colour and backColour are 0x00BBGGRR; backMode 2 fills the text's cells.
bool platTextDraw(PlatFont* font, const PlatTextTarget& target, const char* text, int len, const PlatRect& rect,
                  unsigned flags, uint32_t colour, int backMode, uint32_t backColour);
// Fonts made and not yet released (for leak checks).
int platFontCount();
