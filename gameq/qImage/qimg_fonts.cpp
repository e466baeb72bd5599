// Bitmap fonts: image strips of the glyphs '!' to '~', found by their key
// columns, measured and drawn with the image blitter; and the font file that
// lists them beside the Windows-font descriptions.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "qerr.h"
#include "qimg.h"
#include "qimg_internal.h"
#include "qrdr.h"
#include "qrndr.h"
#include "qrndr_2d.h"

namespace {

// Null until the first font list is loaded. gTable points into this block, so it must outlive the
// slots and is freed after they are cleared.
QBitmapFont* gRecords = nullptr;  // one allocation for every font
// Indexed by font id; a null slot is an id without a font.
QBitmapFont* gTable[kQImgMaxFonts] = {};

// A key column: every pixel of it is the key colour 0. Columns outside the
// strip are not key columns.
bool keyColumn(const QImage* s, int x) {
  if (x < 0 || x >= s->width) return false;
  const int32_t pitch = s->pitch > 0 ? s->pitch : s->width;
  // The 16-bit flag gives the pixel width only when there is no palette. A palettised strip holds
  // one-byte indices, so there the key is index 0.
  const bool wide = s->paletteCount == 0 && (s->flags & kQImgFlag16Bit);
  for (int y = 0; y < s->height; ++y) {
    const size_t i = static_cast<size_t>(y) * pitch + x;
    const uint32_t v = wide ? static_cast<const uint16_t*>(s->pixels)[i] : static_cast<const uint8_t*>(s->pixels)[i];
    if (v != 0) return false;
  }
  return true;
}

// 'A' (65) gives 32. Control codes and bytes from 128 up fall back to glyph 0, the box of '!'.
int32_t glyphIndex(unsigned char c) { return c < '!' || c >= 128 ? 0 : c - '!'; }

}  // namespace

void qimg::repointFontPalettes(const uint16_t* from, uint16_t* to, int32_t entries) {
  for (QBitmapFont* f : gTable)
    if (f && f->strip && f->strip->palette == from) {
      f->strip->palette = to;
      f->strip->paletteEntries = entries;
    }
}

int32_t qImgScanFontStrip(QBitmapFont* font, QImage* strip) {
  if (!font || !strip) return 0;
  const int w = strip->width;
  font->strip = strip;
  // The space has no box of its own, so its width is the strip's average share per glyph less one
  // pixel.
  font->spaceWidth = w / kQImgFontGlyphs - 1;
  std::memset(font->boxes, 0, sizeof font->boxes);
  // The result counts the space as found, hence 1 here and 1 + k at the end.
  if (!strip->pixels) return 1;
  int k = 0;
  for (int i = 0; k < kQImgFontGlyphs - 1 && i < w;) {
    int left = i;
    while (left < w && keyColumn(strip, left)) ++left;
    if (left >= w) break;
    // Stops at the first key column after the glyph. With a glyph on columns 3 to 7, a becomes 8
    // and right 9, so the advance right - left is 6: five glyph columns and one of gap.
    int a = left;
    while (a < w && !keyColumn(strip, a)) ++a;
    // A glyph that runs to the strip's right edge has no key column to take.
    const int right = a < w ? a + 1 : w;
    font->boxes[k++] = QVidRect{left, 0, right, strip->height - 1};
    // The next search starts inside the gap: key columns 8 to 11 give c = 12 and i = 10, and the
    // skip at the top of the loop walks on to 12. A glyph on the right edge sets i to w, which
    // ends the scan.
    int c = a + 1;
    while (c < w && keyColumn(strip, c)) ++c;
    i = a < w ? c - (c - a) / 2 : w;
  }
  return 1 + k;
}

int qImgLoadFonts(const char* fileName) {
  QRdrNode* tree = qRdrReadFile(fileName, nullptr);
  if (!tree) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Failed to read %s", fileName ? fileName : "");
    return 0;
  }
  QRdrNode* names = qRdrFindKey(tree, "FONTS");
  if (names && names->type == kQRdrList && qRdrListSize(names) > 1) {
    qImgAddSearchPath("..\\data\\common\\fonts");
    if (!gRecords) gRecords = static_cast<QBitmapFont*>(std::calloc(kQImgMaxFonts, sizeof(QBitmapFont)));
    const int32_t n = qRdrListSize(names) - 1;
    if (n > kQImgMaxFonts)
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "Only %d fonts are kept; %d named", kQImgMaxFonts, n);
    for (int32_t id = 0; gRecords && id < std::min(n, kQImgMaxFonts); ++id) {
      const QRdrNode& node = names->value.list[id + 1];
      // Names start at list entry 1, so id 0 is the first name. A slot filled by an earlier call
      // keeps its font.
      if (node.type != kQRdrString || gTable[id]) continue;
      QImage* strip = qImgLoad(node.value.s, 0);
      // A font whose strip is missing keeps its id empty, so the later fonts
      // keep theirs.
      if (!strip) continue;
      strip->flags |= kQImgFlagAlpha;
      QBitmapFont* font = &gRecords[id];
      const int32_t found = qImgScanFontStrip(font, strip);
      if (found != kQImgFontGlyphs)
        qErrReportf(kQErrLevel, __FILE__, __LINE__, "Only found %d characters in font %s", found, node.value.s);
      gTable[id] = font;
    }
  }
  qImgWinFontsLoad(qRdrFindKey(tree, "WINDOWS_FONTS"));
  qRdrFree(tree);
  return 0;
}

int qImgFreeFonts() {
  // The strips go first because their pointers live in the records freed below.
  for (QBitmapFont*& f : gTable) {
    if (f) qImgFreeUnlessDefault(f->strip);
    f = nullptr;
  }
  std::free(gRecords);
  gRecords = nullptr;
  qImgWinFontsFree();
  return 1;
}

QBitmapFont* qImgGetFont(int32_t id) {
  if (id < 0 || id >= kQImgMaxFonts) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "FontID out of range (%d)", id);
    return nullptr;
  }
  // An id without a font falls back to font 0, which may itself be null, so callers test the
  // result.
  if (!gTable[id]) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "FontID (%d) not found, trying default ", id);
    return gTable[0];
  }
  return gTable[id];
}

void qImgGetTextExtent(const char* text, int32_t fontId, int32_t* width, int32_t* height) {
  const QBitmapFont* f = qImgGetFont(fontId);
  // On this path the outputs keep whatever the caller had in them.
  if (!f || !f->strip || !text) return;
  const int32_t fh = f->strip->height;
  int32_t line = 0, widest = 0, h = fh;
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == ' ') {
      line += f->spaceWidth;
    } else if (c == '\r') {
    } else if (c == '\n') {
      widest = std::max(widest, line);
      line = 0;
      h += fh;
    } else {
      const QVidRect& b = f->boxes[glyphIndex(c)];
      line += b.right - b.left;
    }
  }
  // The last line has no newline to close it, so it is compared here. An empty text measures 0
  // wide and one strip high.
  widest = std::max(widest, line);
  if (width) *width = widest;
  if (height) *height = h;
}

void qRndrDrawText(const char* text, int32_t x, int32_t y, int32_t fontId) {
  const QBitmapFont* f = qImgGetFont(fontId);
  if (!f || !f->strip || !text) return;
  const int32_t fh = f->strip->height;
  // Tested once, with the first line's y. With clipHeight 480 and a 16-pixel strip, y = 463 draws
  // and y = 464 draws nothing.
  if (y + fh >= qRndrTarget.clipHeight) return;
  const int32_t startX = x;
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == ' ') {
      x += f->spaceWidth;
    } else if (c == '\r') {
    } else if (c == '\n') {
      y += fh;
      x = startX;
    } else {
      const QVidRect& box = f->boxes[glyphIndex(c)];
      qRndrBlitImage(f->strip, x, y, 0, &box);
      x += box.right - box.left;
    }
  }
}
