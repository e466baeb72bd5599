// Text on the 2D layer: bitmap-font text drawn straight onto the target, and
// system-font text rendered into a private 16-bit image (shadow, vertical
// gradient, word wrap) that is drawn like any other image and rendered again
// only when the text, the font or the colours change.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "plat_text.h"
#include "qerr.h"
#include "qimg.h"
#include "qloc.h"
#include "qrdr.h"
#include "qrndr.h"
#include "qtwod.h"
#include "qtwod_internal.h"
#include "qvid.h"

namespace {

// Every render takes it: the mission loader builds HUD texts while the main
// thread draws others, and they share the text section.
std::mutex& renderLock() {
  // The mutex is never deleted, so a text used while static objects are torn down can still lock
  // it. It is not recursive: code that holds it must not call Render, MeasurePrefix or
  // FitTextRect.
  static std::mutex* m = new std::mutex;
  return *m;
}

// The stock fixed font that texts without a font of their own use; made on
// first need and kept for the life of the process. Called under renderLock.
PlatFont* stockFont() {
  static PlatFont* font = nullptr;
  // If the font cannot be made, the next call tries again.
  if (!font) font = platFontStockFixed();
  return font;
}

constexpr int32_t kNoFontError = 2;  // the face could not be found or loaded
constexpr int kMaxImageSide = 32767;

void copyText(char* to, const char* from) {
  // The target must hold kQTwoDTextMax bytes. Longer text is cut and still ends in a zero, and
  // null becomes an empty string.
  std::snprintf(to, kQTwoDTextMax, "%s", from ? from : "");
}

uint32_t blend(uint32_t a, uint32_t b, float f) {
  // Render passes values below 0 and above 1 for rows outside the gradient, and these two lines
  // turn them into the plain end colours. In between, black and white at 0.5 give 0x7F7F7F.
  if (f < 0.001f) return a;
  if (f > 0.999f) return b;
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const float ca = static_cast<float>((a >> shift) & 0xFF), cb = static_cast<float>((b >> shift) & 0xFF);
    out |= (static_cast<uint32_t>(f * cb + (1.0f - f) * ca) & 0xFF) << shift;
  }
  return out;
}

void freeTextImage(QImage*& image) {
  if (!image) return;
  // The tiles hang on the image, so they go first. The caller's pointer is cleared, which makes
  // the next Render allocate a new image.
  if (image->twoD) qTwoDFreeImageTiles(image);
  qImgFree(image);
  image = nullptr;
}

}  // namespace

// ---- bitmap-font text ---------------------------------------------------------------

CQTwoDBitmapText::CQTwoDBitmapText(const char* t, int px, int py, int32_t f) : CQTwoDObject(px, py), bitmapFont(f) {
  copyText(text, t);
  Invalidate();
}

void CQTwoDBitmapText::CentreInBox() {
  int32_t w = 0, h = 0;
  qImgGetTextExtent(text, bitmapFont, &w, &h);
  // A text 60 wide in a box from 100 to 300 starts at 170. One wider than the box sticks out on
  // both sides.
  x = boxLeft + (boxRight - boxLeft - w) / 2;
  if (background) clip = QVidRect{x, y, x + w, y + h};
}

void CQTwoDBitmapText::SetTextF(const char* format, ...) {
  if (!format) {
    text[0] = '\0';
  } else {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, kQTwoDTextMax, format, args);
    va_end(args);
  }
  // Centring depends on the new text's width, so it comes after the formatting.
  if (centreInBox) CentreInBox();
  Invalidate();
}

void CQTwoDBitmapText::Draw() {
  RestoreBackground();
  if (!text[0]) return;
  int32_t w = 0, h = 0;
  qImgGetTextExtent(text, bitmapFont, &w, &h);
  // The shift is applied to a local copy, so x stays the anchor: the left edge, the middle for
  // alignment 1 or the right edge for 2.
  int dx = x;
  if (alignment == 2) dx -= w;
  else if (alignment == 1) dx -= w / 2;
  qRndrDrawText(text, dx, y, bitmapFont);
}

void CQTwoDBitmapText::SetBackground(QImage* img, const QVidRect* rect) {
  CQTwoDObject::SetBackground(img, rect);
  Invalidate();
}

bool CQTwoDBitmapText::HitTest(int px, int py) {
  if (flags & kQTwoDHidden) return false;
  if (px < x || py < y) return false;
  int32_t w = 0, h = 0;
  qImgGetTextExtent(text, bitmapFont, &w, &h);
  return px <= x + w && py <= y + h;
}

// ---- system-font text ------------------------------------------------------------------

CQTwoDText::CQTwoDText(const char* t, int px, int py) : CQTwoDBitmapText(t, px, py, 0) {}

CQTwoDText::~CQTwoDText() {
  freeTextImage(image);
  ReleaseFont();
}

// Takes over everything but the image, and sets dirty so the copy renders its own. The target must
// hold no font at this point, because the handle is simply overwritten; operator= releases the old
// one first.
void CQTwoDText::CopyFrom(const CQTwoDText& o) {
  std::memcpy(text, o.text, sizeof text);
  std::memcpy(previous, o.previous, sizeof previous);
  bitmapFont = o.bitmapFont;
  centreInBox = o.centreInBox;
  boxLeft = o.boxLeft;
  boxRight = o.boxRight;
  alignment = o.alignment;
  colour = o.colour;
  colour2 = o.colour2;
  shadowColour = o.shadowColour;
  copiedWord = o.copiedWord;
  // A font from a record is shared and its use count raised. A private font is made again from its
  // description, so each text releases its own.
  if (o.fontRecord) {
    fontRecord = o.fontRecord;
    ++fontRecord->useCount;
    font = fontRecord->handle;
  } else if (o.font) {
    PlatFontDesc d{};
    platFontDescribe(o.font, &d);
    font = platFontCreate(d);
  }
  width = o.width;
  height = o.height;
  shadow = o.shadow;
  backMode = o.backMode;
  backColour = o.backColour;
  externalLeading = o.externalLeading;
  wordWrap = o.wordWrap;
  wrapBox = o.wrapBox;
  renderRect = o.renderRect;
  shadowX = o.shadowX;
  shadowY = o.shadowY;
  maxWidth = o.maxWidth;
  measuredWidth = o.measuredWidth;
  measuredHeight = o.measuredHeight;
  dirty = 1;
}

CQTwoDText::CQTwoDText(const CQTwoDText& other) : CQTwoDBitmapText(other) { CopyFrom(other); }

CQTwoDText& CQTwoDText::operator=(const CQTwoDText& other) {
  // Without this check, assigning a text to itself would release its font and then copy from it.
  if (this == &other) return *this;
  CQTwoDObject::operator=(other);
  freeTextImage(image);
  ReleaseFont();
  CopyFrom(other);
  return *this;
}

void CQTwoDText::ReleaseFont() {
  // With a record, font is just a copy of the record's handle and the record gives it up. Only a
  // private font is released directly.
  if (fontRecord) {
    fontRecord->Release();
    fontRecord = nullptr;
  } else if (font) {
    platFontRelease(font);
  }
  font = nullptr;
}

PlatFont* CQTwoDText::GetFontHandle() { return font; }

int32_t CQTwoDText::CreateFont(const char* face, int h, int weight, int w, int italic, int charset,
                               int pitchAndFamily) {
  ReleaseFont();
  PlatFontDesc d{};
  // Callers pass a positive height. The negative value follows the Windows convention for
  // character height without internal leading.
  d.height = -h;
  d.width = w;
  d.weight = weight;
  d.italic = static_cast<uint8_t>(italic);
  d.charset = static_cast<uint8_t>(charset);
  d.outPrecision = 4;  // TrueType outlines
  d.clipPrecision = 0;
  d.quality = 1;  // draft: no smoothing
  d.pitchAndFamily = static_cast<uint8_t>(pitchAndFamily);
  std::snprintf(d.face, sizeof d.face, "%s", face ? face : "");
  font = platFontCreate(d);
  dirty = 1;
  // The old font is already gone by now, so after a failure the text is drawn in the stock font.
  if (!font) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Cannot get requested font (WinErrCode: 0x%08X)",
                static_cast<unsigned>(kNoFontError));
    return kNoFontError;
  }
  return 0;
}

int32_t CQTwoDText::CopyFont(PlatFont* from) {
  // The text's own font goes before from is described, so from must not be the private font this
  // text holds.
  ReleaseFont();
  dirty = 1;
  if (from) {
    PlatFontDesc d{};
    platFontDescribe(from, &d);
    font = platFontCreate(d);
  }
  if (!font) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Cannot get requested font (WinErrCode: 0x%08X)",
                static_cast<unsigned>(kNoFontError));
    return kNoFontError;
  }
  return 0;
}

bool CQTwoDText::SetFont(CQWinFont* record, bool force) {
  // Without force, setting the record already in use changes nothing and keeps colours that were
  // set since.
  if (!force && record == fontRecord) return false;
  ReleaseFont();
  if (record) {
    ++record->useCount;
    fontRecord = record;
    font = record->handle;
    // The record's colours, shadow and alignment replace those of the text, so individual settings
    // must come after SetFont. A null record drops the font but leaves them alone.
    SetColours(record->colour, record->gradient);
    shadowX = shadowY = 1;
    shadow = record->shadow;
    alignment = record->align;
  }
  dirty = 1;
  return true;
}

void CQTwoDText::SetFontRecord(CQWinFont* record) { SetFont(record, true); }

void CQTwoDText::SetColours(uint32_t first, uint32_t second) {
  // Setting the same colours again costs no new render, so callers may do it each frame.
  if (first != colour || second != colour2) dirty = 1;
  colour = first;
  colour2 = second;
}

void CQTwoDText::ApplyDialogFont(CQTwoDDialog* dialog, int32_t index) {
  // The index comes from a dialog file: only a valid slot of the table counts.
  const QTwoDDialogFont* f = dialog ? dialog->Font(index) : nullptr;
  if (!f) return;
  alignment = f->alignment;
  CreateFont(f->face, f->height, f->weight, 0, 0, 0, 2);
  // Both colours are the same, so dialog text gets no gradient.
  SetColours(f->colour, f->colour);
  shadow = f->shadow;
  shadowX = shadowY = 1;
  backMode = f->colourCount;
  backColour = f->backColour;
}

void CQTwoDText::SetText(const char* t) {
  if (!t) {
    text[0] = '\0';
    dirty = 1;
    return;
  }
  copyText(text, t);
  // Comparing after the copy means that two long strings cut to the same text count as equal. An
  // unchanged text returns here without a new render.
  if (std::strcmp(text, previous) == 0) return;
  if (centreInBox) CentreInBox();
  Invalidate();
  dirty = 1;
  std::memcpy(previous, text, sizeof previous);
}

void CQTwoDText::SetTextV(const char* format, va_list arguments) {
  if (!format) {
    SetText(nullptr);
    return;
  }
  // Formatting goes through a separate buffer, so the arguments may point at this object's current
  // text.
  char buffer[kQTwoDTextMax];
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  SetText(buffer);
}

void CQTwoDText::SetTextF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  SetTextV(format, args);
  va_end(args);
}

void CQTwoDText::SetMessage(int32_t id) { SetText(qLocText(id)); }

void CQTwoDText::SetMessageV(int32_t id, va_list arguments) {
  char buffer[kQTwoDTextMax];
  // When the message yields nothing, the old text stays.
  if (qLocFormatV(buffer, sizeof buffer, id, arguments) > 0) SetText(buffer);
}

void CQTwoDText::SetMessageF(int32_t id, ...) {
  va_list args;
  va_start(args, id);
  SetMessageV(id, args);
  va_end(args);
}

const char* CQTwoDText::GetText() {
  if (dirty) Render();
  return text;
}

int CQTwoDText::GetHeight() {
  // The height is known only after a render, so a pending one is done first. Render takes the
  // lock, so this must not be called while holding it.
  if (dirty) Render();
  return height - externalLeading;
}

bool CQTwoDText::MeasurePrefix(int n, QVidRect* rect) {
  if (!rect) return false;
  std::lock_guard<std::mutex> lock(renderLock());
  PlatFont* f = font ? font : stockFont();
  if (!f) return false;
  // An empty prefix still needs a height, so a W is measured and the width set to zero. The caller
  // supplies left and top, and only right and bottom are written.
  if (n < 1) {
    PlatRect r{rect->left, rect->top, rect->left, rect->top};
    if (!platTextMeasure(f, "W", 1, &r, kPlatTextNoPrefix | kPlatTextCalcRect)) return false;
    rect->right = rect->left;
    rect->bottom = r.bottom;
    return true;
  }
  if (static_cast<int>(std::strlen(text)) < n) return false;
  PlatRect r{rect->left, rect->top, rect->left, rect->top};
  if (!platTextMeasure(f, text, n, &r, kPlatTextNoPrefix | kPlatTextCalcRect)) return false;
  rect->right = r.right;
  rect->bottom = r.bottom;
  return true;
}

void CQTwoDText::SetPosition(int px, int py) {
  // Moving leaves dirty alone, since the rendered image does not depend on the position.
  x = px;
  y = py;
}

void CQTwoDText::SetBackground(QImage* img, const QVidRect* rect) {
  CQTwoDObject::SetBackground(img, rect);
  Invalidate();
}

void CQTwoDText::Invalidate() {
  dirty = 1;
  CQTwoDObject::Invalidate();
}

bool CQTwoDText::HitTest(int px, int py) {
  if (flags & kQTwoDHidden) return false;
  if (px < x || py < y) return false;
  // Misses to the left or above return before this, so they cause no render.
  if (dirty) Render();
  return px < x + width && py < y + height - externalLeading;
}

void CQTwoDText::SetArea(const QVidRect* area) {
  if (!area) return;
  // The box is copied, and wrapping stays on from here; a null area is ignored and does not turn
  // it off.
  wordWrap = 1;
  wrapBox = *area;
  dirty = 1;
}

void CQTwoDText::GetExtent(QVidRect* out) {
  if (dirty) Render();
  if (out) *out = QVidRect{x, y, x + width, y + height - externalLeading};
}

void CQTwoDText::FitTextRect() {
  if (wordWrap) {
    // The right and bottom of the wrap box serve as width and height here: a box of (0, 0, 200,
    // 50) at (10, 20) gives (10, 20, 210, 70).
    clip = QVidRect{x, y, x + wrapBox.right, y + wrapBox.bottom};
    return;
  }
  int w = 0, h = 0;
  {
    // The lock covers just the measurement, as the font may be shared with a render on another
    // thread.
    std::lock_guard<std::mutex> lock(renderLock());
    platTextExtent(font ? font : stockFont(), text, -1, &w, &h);
  }
  int left = clip.left;
  // The text is placed within the old clip: for a clip from 100 to 300 and a width of 60, centring
  // gives 170 and right alignment 240.
  if (alignment == 1) left = clip.left + (clip.right - clip.left) / 2 - w / 2;
  else if (alignment == 2) left = clip.right - w;
  clip = QVidRect{left, clip.top, left + w, clip.top + h};
  if (shadow) {
    clip.right += std::abs(shadowX);
    clip.bottom += std::abs(shadowY);
  }
}

bool CQTwoDText::ReadDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  if (!node) return false;
  QRdrNode* t = qRdrFindKey(node, "TEXT");
  const char* name = nullptr;
  if (t && qRdrNodeString(t, &name) && name) SetText(qLocTextByName(name));
  int32_t wrap[2];
  // The two numbers are the width and height of a box that starts at 0.
  if (qRdrKeyInt2(node, "WORDWRAP", wrap)) {
    const QVidRect area{0, 0, wrap[0], wrap[1]};
    SetArea(&area);
  }
  const char* fontName = qRdrGetString(node, "font");
  // FONT may be a record's name or an index into the dialog's fonts. A name that is not found
  // leaves the font as it is, and no index is tried.
  if (!fontName) {
    QRdrNode* f = qRdrFindKey(node, "FONT");
    if (f && f->type == kQRdrString) fontName = f->value.s;
  }
  if (fontName) {
    if (CQWinFont* record = qImgWinFontFind(fontName)) SetFontRecord(record);
  } else {
    int32_t index = -1;
    QRdrNode* f = qRdrFindKey(node, "FONT");
    if (f && qRdrNodeInt(f, &index)) ApplyDialogFont(dialog, index);
  }
  return CQTwoDObject::ReadDefinition(node, dialog);
}

void CQTwoDText::Render() {
  std::lock_guard<std::mutex> lock(renderLock());
  // Empty text gets zero sizes but keeps its image for later reuse. Draw then only restores the
  // background.
  if (!text[0]) {
    renderRect = QVidRect{0, 0, 0, 0};
    width = height = 0;
    dirty = 0;
    return;
  }
  PlatFont* f = font ? font : stockFont();
  PlatRect r{0, 0, 0, 0};
  const bool measured = f && platTextMeasure(f, text, -1, &r, kPlatTextNoPrefix | kPlatTextCalcRect);
  unsigned format = 0;
  if (measured) {
    r.right += 3;
    measuredWidth = r.right - r.left;
    measuredHeight = r.bottom - r.top;
  }
  if (wordWrap) {
    // Wrapped text takes the box as its size, whatever was measured, and goes on even if the
    // measurement failed.
    r = PlatRect{wrapBox.left, wrapBox.top, wrapBox.right, wrapBox.bottom};
    format = kPlatTextWordBreak;
  } else if (!measured) {
    // A failed measurement keeps the old image and sizes.
    dirty = 0;
    return;
  }
  if (shadow) {
    r.right += std::abs(shadowX);
    r.bottom += std::abs(shadowY);
  }
  width = std::clamp(r.right - r.left, 0, kMaxImageSide);
  // The limit applies after the shadow was added, so the shadow counts towards maxWidth.
  if (maxWidth > 0 && maxWidth < width) width = maxWidth;
  r.right = r.left + width;
  height = std::clamp(r.bottom - r.top, 0, kMaxImageSide);
  r.bottom = r.top + height;
  renderRect = QVidRect{r.left, r.top, r.right, r.bottom};

  // The far edges are used and not the width and height, because text is drawn at its box's place
  // inside the image: a box from 10 to 110 is 100 wide but needs 110 columns. At least one pixel
  // is kept each way.
  const int iw = std::max(renderRect.right, 1), ih = std::max(renderRect.bottom, 1);
  // A large enough image is reused, and its tiles are marked because the pixels are about to
  // change. It does not shrink when the text gets shorter.
  if (image && image->width >= iw && image->height >= ih && image->pixels) {
    qTwoDMarkImageTiles(image);
  } else {
    freeTextImage(image);
    auto* block = static_cast<uint16_t*>(std::calloc(static_cast<size_t>(iw) * static_cast<size_t>(ih), 2));
    image = block ? qImgNew() : nullptr;
    if (!image) {
      // The image takes over the block only through the flag set further down, so here it must be
      // freed by hand.
      std::free(block);
      width = height = 0;
      renderRect = QVidRect{0, 0, 0, 0};
      dirty = 0;
      return;
    }
    qImgSetSize(image, iw, ih);
    qImgSetFlags(image, kQImgFlag16Bit | kQImgFlagOwnsPixels | kQImgFlagAlpha);
    qImgSetPixels(image, block, nullptr);
  }
  auto* pixels = static_cast<uint16_t*>(image->pixels);
  const int pitch = image->pitch > 0 ? image->pitch : image->width;
  // The whole image is cleared, not just the new text's area, or a reused one would still show the
  // old text.
  std::fill_n(pixels, static_cast<size_t>(pitch) * image->height, uint16_t{0});

  QVidTextDC* dc = nullptr;
  int mainShiftY = 0;
  if (qVidGetTextDC(image, &dc) && dc && dc->pixels) {
    // Drawing stays inside both the section and the image, whichever is smaller.
    const PlatTextTarget target{dc->pixels, std::min<int>(dc->width, image->width),
                                std::min<int>(dc->height, image->height), dc->pitch,
                                PlatPixelFormat{16, dc->redMask, dc->greenMask, dc->blueMask, 0}};
    PlatRect main = r;
    if (shadow) {
      PlatRect shade = r;
      if (shadowX > 0) {
        shade.left += shadowX;
        shade.right += shadowX;
      } else {
        // A negative offset moves the main text the other way and leaves the shadow in place, so
        // neither starts before the image's edge. For -1 the text moves right by 1.
        main.left -= shadowX;
        main.right -= shadowX;
      }
      if (shadowY > 0) {
        shade.top += shadowY;
        shade.bottom += shadowY;
      } else {
        main.top -= shadowY;
        main.bottom -= shadowY;
        mainShiftY = -shadowY;
      }
      // The shadow goes first so that the text covers it.
      platTextDraw(f, target, text, -1, shade, format | kPlatTextNoPrefix, shadowColour, backMode, 0x000020);
    }
    // For a gradient the text is drawn in white as a marker, and the pass below recolours just the
    // pixels that are exactly white. This relies on unsmoothed glyphs, since blended edge pixels
    // would not match.
    const uint32_t ink = colour != colour2 ? 0xFFFFFF : colour;
    platTextDraw(f, target, text, -1, main, format | kPlatTextNoPrefix, ink, backMode, backColour);
    // The gradient works on the image's own pixels, so they must be taken over before it runs.
    qVidTakeTextPixels(image);
  }

  const PlatFontMetrics m = platFontMetrics(f);
  externalLeading = m.externalLeading;
  if (colour != colour2) {
    const uint16_t white = qVidPackColor(255, 255, 255);
    const int lineStep = std::max(m.height + m.externalLeading, 1);
    const float span = static_cast<float>(std::max(m.ascent - m.internalLeading, 1));
    for (int i = 0; i < height && i < image->height; ++i) {
      const int row = i - mainShiftY;
      // The gradient starts again on each line of text, and the double modulo keeps rows above a
      // shifted text positive: row -1 with a step of 16 counts as 15. With internal leading 3 and
      // span 10, row 8 gives t 5 and an even mix.
      const int t = ((row % lineStep) + lineStep) % lineStep - m.internalLeading;
      const uint16_t rowColour = qtwod::packColour(blend(colour, colour2, static_cast<float>(t) / span));
      uint16_t* line = pixels + static_cast<ptrdiff_t>(i) * pitch;
      for (int c = 0; c < image->width; ++c)
        if (line[c] == white) line[c] = rowColour;
    }
  }
  dirty = 0;
}

void CQTwoDText::Draw() {
  if (dirty) Render();
  if (!image) return;
  if (!text[0]) {
    // The background is restored even without text, so that the previous text disappears.
    RestoreBackground();
    return;
  }
  if (alignment == 0) {
    RestoreBackground();
    qTwoDDrawImage(image, x, y, 0, &renderRect);
    return;
  }
  // For alignment 1 both widths are halved. With x 320, width 100 and a clip 120 wide, the
  // background is restored at 260 and the text drawn at 270.
  int w = width, c = clip.right - clip.left;
  if (alignment == 1) {
    w /= 2;
    c /= 2;
  }
  const int keep = x;
  // RestoreBackground works from the object's position, so x is moved to the left edge of the clip
  // for that call and then put back.
  x -= c;
  RestoreBackground();
  x = keep;
  qTwoDDrawImage(image, x - w, y, 0, &renderRect);
}

// ---- flashing text -----------------------------------------------------------------------

CQTwoDFlashText::CQTwoDFlashText() : CQTwoDText("", 0, 0) {}

CQTwoDFlashText::CQTwoDFlashText(const char* t, int px, int py, CQWinFont* f) : CQTwoDText(t, 0, 0) {
  SetFontRecord(f);
  SetPosition(px, py);
}

CQTwoDFlashText::CQTwoDFlashText(const CQTwoDFlashText& o) : CQTwoDText(o) { CopyFlash(o); }

CQTwoDFlashText& CQTwoDFlashText::operator=(const CQTwoDFlashText& o) {
  if (this == &o) return *this;
  CQTwoDText::operator=(o);
  CopyFlash(o);
  return *this;
}

void CQTwoDFlashText::CopyFlash(const CQTwoDFlashText& o) {
  // The phase and the flash colours must travel together: in phase -1 they are swapped with the
  // text colours, which the base copy has already taken over.
  flashTimer = o.flashTimer;
  halfPeriod = o.halfPeriod;
  flashColour = o.flashColour;
  flashColour2 = o.flashColour2;
  flashing = o.flashing;
  mode = o.mode;
  phase = o.phase;
}

void CQTwoDFlashText::SetFlashRate(float seconds) {
  flashing = 1;
  if (seconds > 0.0f) {
    // The rate is a full cycle, so 1 second gives two halves of 0.5. A rate of zero or less turns
    // flashing on with the old timing.
    halfPeriod = seconds / 2.0f;
    flashTimer = halfPeriod;
    phase = 1;
  }
}

void CQTwoDFlashText::SetFlashColour(uint32_t c, float seconds) {
  // A colour flash that is already running is left alone, so repeated calls do not restart it.
  if (mode == 2) return;
  SetFlashRate(seconds);
  mode = 2;
  flashColour = flashColour2 = c;
}

void CQTwoDFlashText::StopFlash() {
  if (mode == 0) return;
  // In phase -1 the text is showing the flash colours, so they are swapped back before the flash
  // ends.
  if (mode >= 2 && phase == -1) {
    std::swap(colour, flashColour);
    std::swap(colour2, flashColour2);
    dirty = 1;
  }
  mode = 0;
  flashing = 0;
}

void CQTwoDFlashText::Update(float seconds) {
  if (flags & kQTwoDHidden) return;
  if (flags & kQTwoDTimed) {
    // The display time is counted down here, because this method does not call the base Update.
    displayTime -= seconds;
    if (displayTime <= 0.0f) {
      Hide();
      return;
    }
  }
  if (flashing) {
    flashTimer -= seconds;
    if (mode == 1) {
      if (flashTimer < 0.0f) {
        phase = -phase;
        dirty = 1;
        // Adding the half period keeps the overshoot: at -0.1 with halves of 0.5, the next one
        // lasts 0.4. The colour modes below start a full half period again.
        flashTimer += halfPeriod;
      }
      // In this mode the text is left undrawn for half of each cycle.
      if (phase == -1) return;
    } else if (mode == 2 || mode == 3) {
      if (flashTimer < 0.0f) {
        phase = -phase;
        flashTimer = halfPeriod;
        // Swapping keeps the resting colours in flashColour and flashColour2 until the next
        // change. The text must be rendered again, as its colours are part of the image.
        std::swap(colour, flashColour);
        std::swap(colour2, flashColour2);
        dirty = 1;
      }
    }
  }
  Draw();
}

bool CQTwoDFlashText::ReadDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  if (!node) return false;
  QRdrNode* flash = qRdrFindKey(node, "FLASH");
  float rate = 0.0f;
  if (flash && qRdrKeyFloat(flash, "RATE", &rate)) {
    QRdrNode* c = qRdrFindKey(flash, "COLOR");
    // With a colour list the text alternates between two colours. Without one only the timing is
    // set and mode stays as it was.
    if (qtwod::isList(c)) {
      SetFlashColour(qtwod::rgbOf(c), rate);
    } else {
      SetFlashRate(rate);
    }
  }
  return CQTwoDText::ReadDefinition(node, dialog);
}
