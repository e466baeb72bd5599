// System-font text through FreeType, drawn monochrome into 16-bit pixels.
#include "plat_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

#include "plat_files.h"

// Turns a font description into a FreeType face and uses it to measure text or draw it as
// one-colour pixels in a 16-bit target. makeFont picks a file, derives the em size and fixes the
// metrics. After that, measuring and drawing both run layout, which splits the text into byte
// ranges whose widths come from advance, so a measured box agrees with what is drawn. Loading a
// glyph overwrites the one glyph slot of its face, so creating, releasing, measuring and drawing
// hold gLock throughout. The FreeType library is shared by all fonts and goes away with the last
// of them.
struct PlatFont {
  PlatFontDesc desc;
  FT_Face face;
  std::string file;
  // Pixels per em as given to FreeType; the cell height in metrics is worked out separately from
  // the font's own ascent and descent.
  int em;
  bool shear;
  PlatFontMetrics metrics;
  int underlineRow, underlineSize;  // below the baseline
  int strikeRow, strikeSize;  // above the baseline
};

namespace {

// Not recursive: the helpers in this namespace expect it to be held already and must not call the
// public functions that take it.
std::mutex gLock;
FT_Library gLibrary = nullptr;
// Fonts made and not yet released; platFontRelease closes the library when this returns to 0.
int gFonts = 0;

const char* const kSystemFolder = "/usr/share/fonts/truetype/dejavu/";

// The face names data may give and the installed family (fonts-dejavu-core)
// that stands in for each. Names not listed fall back on the description's
// pitch and family bits, then on the sans face.
enum class Family { Sans, Serif, Mono };
struct FaceMapping {
  const char* name;
  Family family;
};
const FaceMapping kFaceTable[] = {
    {"arial", Family::Sans},          {"helvetica", Family::Sans},       {"ms sans serif", Family::Sans},
    {"tahoma", Family::Sans},         {"verdana", Family::Sans},         {"sans", Family::Sans},
    {"times", Family::Serif},         {"times new roman", Family::Serif}, {"georgia", Family::Serif},
    {"garamond", Family::Serif},      {"book antiqua", Family::Serif},   {"palatino", Family::Serif},
    {"serif", Family::Serif},         {"courier", Family::Mono},         {"courier new", Family::Mono},
    {"lucida console", Family::Mono}, {"fixedsys", Family::Mono},        {"terminal", Family::Mono},
    {"system", Family::Mono},         {"mono", Family::Mono},
};
// Indexed by the numeric value of Family, so the order here must follow the enum.
const char* const kFamilyFiles[] = {"DejaVuSans", "DejaVuSerif", "DejaVuSansMono"};

bool fileExists(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Ignores case but needs the whole name to match; null sends systemFace to the pitch and family
// bits.
const FaceMapping* mappedFace(const char* face) {
  for (const FaceMapping& m : kFaceTable)
    if (strcasecmp(face, m.name) == 0) return &m;
  return nullptr;
}

// The game's own face file of that name, or "".
std::string dataFace(const char* face) {
  // Without this an empty name would probe for a file called just ".ttf".
  if (!face[0]) return "";
  for (const char* ext : {".ttf", ".otf", ".TTF"}) {
    std::string p = std::string("..\\data\\fonts\\") + face + ext;
    if (platPathExists(p.c_str())) return platPathResolve(p.c_str());
  }
  return "";
}

// The system file for the description, and whether it still needs a shear.
std::string systemFace(const PlatFontDesc& d, bool* shear) {
  // A name found in the table wins over the pitch and family bits, which count only for unlisted
  // names.
  const FaceMapping* mapped = mappedFace(d.face);
  const bool mono = mapped ? mapped->family == Family::Mono
                           : (d.pitchAndFamily & 3) == 1 || (d.pitchAndFamily & 0xF0) == 0x30;
  const bool serif = !mono && (mapped ? mapped->family == Family::Serif : (d.pitchAndFamily & 0xF0) == 0x10);
  const bool bold = d.weight >= 600, italic = d.italic != 0;
  const char* base = kFamilyFiles[static_cast<int>(mono ? Family::Mono : serif ? Family::Serif : Family::Sans)];
  const char* slant = serif ? "Italic" : "Oblique";
  std::string style = bold && italic ? std::string("-Bold") + slant : bold ? "-Bold" : italic ? std::string("-") + slant : "";
  std::string path = std::string(kSystemFolder) + base + style + ".ttf";
  *shear = false;
  // Tries the exact style first, then the upright file of the same weight with a shear for italic,
  // then the regular file. Bold italic serif goes DejaVuSerif-BoldItalic, DejaVuSerif-Bold,
  // DejaVuSerif; at the last step the bold is lost but the shear stays. An empty result makes
  // makeFont fail.
  if (fileExists(path)) return path;
  *shear = italic;
  path = std::string(kSystemFolder) + base + (bold ? "-Bold" : "") + ".ttf";
  if (fileExists(path)) return path;
  path = std::string(kSystemFolder) + base + ".ttf";
  return fileExists(path) ? path : "";
}

// Converts font units to whole pixels, rounded to nearest: 1901 units at em 16 with 2048 units per
// em is 14.85, so 15.
int scaled(long units, int em, int upem) {
  return static_cast<int>(std::lround(static_cast<double>(units) * em / (upem > 0 ? upem : 1)));
}

// Caller holds gLock. On failure it returns null with the face closed and gFonts unchanged; a
// library already started stays open for the next attempt.
PlatFont* makeFont(const PlatFontDesc& d) {
  if (!gLibrary && FT_Init_FreeType(&gLibrary) != 0) {
    gLibrary = nullptr;
    return nullptr;
  }
  bool shear = false;
  // A data file is looked up by name alone, with no separate italic file, so italic is made by
  // shearing. A system file needs that only when systemFace found no slanted one.
  std::string file = dataFace(d.face);
  if (file.empty())
    file = systemFace(d, &shear);
  else
    shear = d.italic != 0;
  if (file.empty()) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(gLibrary, file.c_str(), 0, &face) != 0) return nullptr;
  const int upem = face->units_per_EM > 0 ? face->units_per_EM : 2048;
  const TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const TT_HoriHeader* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  // The Windows ascent and descent define the cell; without an OS/2 table the face's own values
  // serve, the descender negated because it is negative below the baseline.
  const long winA = os2 ? os2->usWinAscent : face->ascender;
  const long winD = os2 ? os2->usWinDescent : -face->descender;
  const long cellUnits = std::max<long>(1, winA + winD);
  int em = 0;
  // A negative height is the em size itself, a positive one the full cell height, and 0 counts as
  // a cell of 16. With 2048 units per em and a cell of 2400 units, height 12 gives 12 * 2048 /
  // 2400 = 10.24, so em 10, while -12 gives em 12.
  if (d.height < 0)
    em = -d.height;
  else
    em = static_cast<int>(std::lround(static_cast<double>(d.height > 0 ? d.height : 16) * upem / cellUnits));
  em = std::clamp(em, 1, 1000);
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  if (shear) {
    // Moves each point right by 0x3800/0x10000 = 0.21875 of its height. The transform stays set on
    // the face, so every later glyph load applies it.
    FT_Matrix m{0x10000, 0x3800, 0, 0x10000};  // about 12 degrees
    FT_Set_Transform(face, &m, nullptr);
  }
  auto* f = new PlatFont{};
  f->desc = d;
  f->face = face;
  f->file = file;
  f->em = em;
  f->shear = shear;
  PlatFontMetrics& m = f->metrics;
  m.ascent = scaled(winA, em, upem);
  m.descent = scaled(winD, em, upem);
  m.height = m.ascent + m.descent;
  // The part of the cell beyond the em; it can be negative when the cell is smaller than the em.
  m.internalLeading = m.height - em;
  m.externalLeading = hhea ? scaled(hhea->Line_Gap, em, upem) : 0;
  m.aveWidth = os2 ? scaled(os2->xAvgCharWidth, em, upem) : em / 2;
  m.maxWidth = scaled(face->max_advance_width, em, upem);
  // The font gives this position as negative below the baseline, so the sign is turned. At least 1
  // keeps the line off the baseline row.
  f->underlineRow = std::max(1, scaled(-face->underline_position, em, upem));
  f->underlineSize = std::max(1, scaled(face->underline_thickness, em, upem));
  f->strikeRow = os2 ? scaled(os2->yStrikeoutPosition, em, upem) : m.ascent / 3;
  f->strikeSize = std::max(1, os2 ? scaled(os2->yStrikeoutSize, em, upem) : 1);
  ++gFonts;
  return f;
}

// Text bytes are code page 1252.
uint32_t toUnicode(unsigned char c) {
  static const uint16_t k80[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  return c >= 0x80 && c < 0xA0 ? k80[c - 0x80] : c;
}

// Leaves the rendered bitmap and advance in the face's glyph slot, valid until the next load on
// that face. A character the font lacks has index 0 and loads its missing-glyph shape.
bool loadGlyph(PlatFont* f, unsigned char c) {
  FT_UInt index = FT_Get_Char_Index(f->face, toUnicode(c));
  return FT_Load_Glyph(f->face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) == 0;
}

int advance(PlatFont* f, unsigned char c) {
  if (c == '\r' || c == '\n') return 0;
  if (!loadGlyph(f, c)) return 0;
  // The advance is in 64ths of a pixel, and adding 32 rounds it to nearest: 480 (7.5 pixels) gives
  // 512 >> 6 = 8. platTextDraw moves its pen by the same formula, and the two must stay alike or
  // backgrounds and underlines no longer fit the text.
  return static_cast<int>((f->face->glyph->advance.x + 32) >> 6);
}

// A range of byte offsets into the text, end exclusive, and its width in pixels.
struct Line {
  int start, end, width;
};

int widthOf(PlatFont* f, const char* t, int a, int b) {
  int w = 0;
  for (int i = a; i < b; ++i) w += advance(f, static_cast<unsigned char>(t[i]));
  return w;
}

// Lines at LF (a CR before it dropped); with word breaking, at blanks to fit
// the width, a word longer than the line broken where the line ends.
std::vector<Line> layout(PlatFont* f, const char* t, int len, unsigned flags, int maxWidth) {
  std::vector<Line> lines;
  // Line breaks stay inside the single range; they have no width and are skipped when drawing.
  if (flags & kPlatTextSingleLine) {
    int w = 0;
    for (int i = 0; i < len; ++i) w += advance(f, static_cast<unsigned char>(t[i]));
    lines.push_back(Line{0, len, w});
    return lines;
  }
  int p = 0;
  // Using <= lets a trailing LF produce a last empty line: "a\n" gives two lines. Empty text still
  // gives one.
  while (p <= len) {
    int e = p;
    while (e < len && t[e] != '\n') ++e;
    int pe = e;
    if (pe > p && t[pe - 1] == '\r') --pe;
    if (!(flags & kPlatTextWordBreak)) {
      lines.push_back(Line{p, pe, widthOf(f, t, p, pe)});
    } else {
      int s = p;
      // Runs at least once, so an empty paragraph keeps its line.
      do {
        int lineEnd = s, lineWidth = 0, i = s;
        while (i < pe) {
          // Each step takes a word with the blanks before it, so those blanks count towards the
          // width.
          int ws = i;
          while (ws < pe && t[ws] == ' ') ++ws;
          int we = ws;
          while (we < pe && t[we] != ' ') ++we;
          int w = widthOf(f, t, i, we);
          // At 10 pixels a character and a width of 30, "aa bb" takes "aa" (20); " bb" would make
          // 50, so the line ends there. lineEnd == s means the line is still empty, and then the
          // word is taken even if it must be cut.
          if (lineWidth + w <= maxWidth || lineEnd == s) {
            if (lineWidth + w > maxWidth) {
              // A word alone wider than the line: cut it where the line ends.
              int k = i, acc = lineWidth;
              while (k < we) {
                int a = advance(f, static_cast<unsigned char>(t[k]));
                // k > s puts at least one character on each line, however narrow, so the loop
                // moves on. Five characters of 10 pixels in a width of 25 become lines of 2, 2 and
                // 1.
                if (acc + a > maxWidth && k > s) break;
                acc += a;
                ++k;
              }
              lineEnd = k;
              lineWidth = acc;
              i = k;
              break;
            }
            lineWidth += w;
            lineEnd = we;
            i = we;
          } else {
            break;
          }
        }
        lines.push_back(Line{s, lineEnd, lineWidth});
        // Blanks at a wrap are dropped from the next line; those opening a paragraph are kept.
        s = i;
        while (s < pe && t[s] == ' ') ++s;
      } while (s < pe);
    }
    if (e >= len) break;
    p = e + 1;
  }
  return lines;
}

// The colour holds red in its low byte, then green, then blue. Each channel keeps its top bits:
// red 0xFF under the mask 0xF800 is 0xFF >> 3 = 0x1F, shifted by 11 to 0xF800. Bits outside the
// three masks stay 0.
uint16_t pack(const PlatPixelFormat& fmt, uint32_t colour) {
  const uint32_t rgb[3] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
  const uint32_t masks[3] = {fmt.r, fmt.g, fmt.b};
  uint32_t v = 0;
  for (int i = 0; i < 3; ++i) {
    // An empty mask would give a shift of 32, which is undefined for a 32-bit value.
    if (!masks[i]) continue;
    const int shift = std::countr_zero(masks[i]), bits = std::popcount(masks[i]);
    v |= ((rgb[i] >> (8 - std::min(bits, 8))) << shift) & masks[i];
  }
  return static_cast<uint16_t>(v);
}

struct Clip {
  int left, top, right, bottom;  // exclusive right and bottom
  bool has(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The rectangle is cut to the clip first; if nothing is left the loops do not run.
void fill(const PlatTextTarget& t, const Clip& c, int l, int top, int r, int b, uint16_t px) {
  l = std::max(l, c.left);
  top = std::max(top, c.top);
  r = std::min(r, c.right);
  b = std::min(b, c.bottom);
  for (int y = top; y < b; ++y) {
    // The pitch counts bytes, so the row is found through a byte pointer before being used as
    // 16-bit pixels.
    auto* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(t.pixels) + static_cast<ptrdiff_t>(y) * t.pitch);
    for (int x = l; x < r; ++x) row[x] = px;
  }
}

}  // namespace

PlatFont* platFontCreate(const PlatFontDesc& desc) {
  std::lock_guard<std::mutex> lock(gLock);
  PlatFontDesc d = desc;
  // The name is later read as a C string, so an unterminated one is cut at the last byte.
  d.face[sizeof d.face - 1] = '\0';
  return makeFont(d);
}

PlatFont* platFontStockFixed() {
  PlatFontDesc d{};
  d.height = 12;
  d.weight = 400;
  // The face name is empty, so these bits decide: 0x31 & 3 is 1, which selects the monospaced
  // family.
  d.pitchAndFamily = 0x31;
  return platFontCreate(d);
}

void platFontRelease(PlatFont* font) {
  if (!font) return;
  std::lock_guard<std::mutex> lock(gLock);
  // The face must be closed before the library it came from.
  FT_Done_Face(font->face);
  delete font;
  if (--gFonts == 0 && gLibrary) {
    FT_Done_FreeType(gLibrary);
    gLibrary = nullptr;
  }
}

int platFontCount() {
  std::lock_guard<std::mutex> lock(gLock);
  return gFonts;
}

void platFontDescribe(PlatFont* font, PlatFontDesc* out) {
  if (font && out) *out = font->desc;
}

PlatFontMetrics platFontMetrics(PlatFont* font) { return font ? font->metrics : PlatFontMetrics{}; }

// The string belongs to the font and lasts until its release.
const char* platFontFile(PlatFont* font) { return font ? font->file.c_str() : ""; }

bool platTextExtent(PlatFont* font, const char* text, int len, int* w, int* h) {
  if (!font || !text) return false;
  std::lock_guard<std::mutex> lock(gLock);
  if (len < 0) len = static_cast<int>(std::strlen(text));
  // Treats the text as one line: line breaks add no width and the height is that of one line.
  if (w) *w = widthOf(font, text, 0, len);
  if (h) *h = font->metrics.height;
  return true;
}

bool platTextMeasure(PlatFont* font, const char* text, int len, PlatRect* rect, unsigned flags) {
  if (!font || !text || !rect) return false;
  std::lock_guard<std::mutex> lock(gLock);
  if (len < 0) len = static_cast<int>(std::strlen(text));
  // The incoming width of rect is the wrapping width; afterwards only right and bottom change, to
  // the widest line and the total height.
  std::vector<Line> lines = layout(font, text, len, flags, rect->right - rect->left);
  int widest = 0;
  for (const Line& l : lines) widest = std::max(widest, l.width);
  rect->right = rect->left + widest;
  rect->bottom = rect->top + static_cast<int>(lines.size()) * font->metrics.height;
  return true;
}

bool platTextDraw(PlatFont* font, const PlatTextTarget& target, const char* text, int len, const PlatRect& rect,
                  unsigned flags, uint32_t colour, int backMode, uint32_t backColour) {
  if (!font || !text || !target.pixels) return false;
  std::lock_guard<std::mutex> lock(gLock);
  if (len < 0) len = static_cast<int>(std::strlen(text));
  // Starts as the whole target and is only ever narrowed, so even with kPlatTextNoClip no pixel
  // outside the target is written.
  Clip clip{0, 0, target.width, target.height};
  if (!(flags & kPlatTextNoClip)) {
    clip.left = std::max(clip.left, rect.left);
    clip.top = std::max(clip.top, rect.top);
    clip.right = std::min(clip.right, rect.right);
    clip.bottom = std::min(clip.bottom, rect.bottom);
  }
  const uint16_t ink = pack(target.format, colour), back = pack(target.format, backColour);
  const PlatFontMetrics& m = font->metrics;
  std::vector<Line> lines = layout(font, text, len, flags, rect.right - rect.left);
  int y = rect.top;
  // Vertical placement applies to single-line text only; other text starts at the top. A line
  // taller than rect and centred starts above it.
  if (flags & kPlatTextSingleLine) {
    if (flags & kPlatTextVCenter) y = rect.top + (rect.bottom - rect.top - m.height) / 2;
    else if (flags & kPlatTextBottom) y = rect.bottom - m.height;
  }
  for (const Line& line : lines) {
    int x = rect.left;
    if (flags & kPlatTextCenter) x = rect.left + (rect.right - rect.left - line.width) / 2;
    else if (flags & kPlatTextRight) x = rect.right - line.width;
    // Painted before the glyphs of this line, which would otherwise be covered.
    if (backMode == kPlatTextOpaque) fill(target, clip, x, y, x + line.width, y + m.height, back);
    const int baseline = y + m.ascent;
    int pen = x;
    for (int i = line.start; i < line.end; ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      // These characters also have no width in advance, so the pen stays in step with line.width.
      if (c == '\r' || c == '\n' || !loadGlyph(font, c)) continue;
      const FT_GlyphSlot g = font->face->glyph;
      const FT_Bitmap& bm = g->bitmap;
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        for (unsigned r = 0; r < bm.rows; ++r) {
          // bitmap_top is the distance from the baseline up to the first bitmap row, while y grows
          // downwards.
          const int py = baseline - g->bitmap_top + static_cast<int>(r);
          const unsigned char* bits = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
          for (unsigned col = 0; col < bm.width; ++col) {
            // Eight pixels to a byte, leftmost in the high bit: column 10 is byte 1, mask 0x80 >>
            // 2 = 0x20.
            if (!(bits[col >> 3] & (0x80 >> (col & 7)))) continue;
            const int px = pen + g->bitmap_left + static_cast<int>(col);
            if (!clip.has(px, py)) continue;
            reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(target.pixels) +
                                        static_cast<ptrdiff_t>(py) * target.pitch)[px] = ink;
          }
        }
      }
      pen += static_cast<int>((g->advance.x + 32) >> 6);
    }
    // Drawn over the whole line width after the glyphs, so blanks are underlined too.
    if (font->desc.underline)
      fill(target, clip, x, baseline + font->underlineRow, x + line.width,
           baseline + font->underlineRow + font->underlineSize, ink);
    if (font->desc.strikeOut)
      fill(target, clip, x, baseline - font->strikeRow, x + line.width, baseline - font->strikeRow + font->strikeSize,
           ink);
    y += m.height;
  }
  return true;
}
