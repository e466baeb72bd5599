// Windows-font descriptions from the font file, with font handles made by
// the platform's text on first use and kept until the list is freed.
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <strings.h>

#include "qerr.h"
#include "qimg.h"
#include "qlist.h"
#include "qrdr.h"

namespace {

// Builds a list of font descriptions from a parsed node list and hands fonts out by name.
// qImgWinFontsLoad fills the single global list, using qImgWinFontCreate to turn each name and its
// key list into one font without a handle. qImgWinFontFind then looks a name up, counts the use
// and has the platform make the handle if there is none yet. Loading must come before finding, and
// qImgWinFontsFree deletes the list together with its fonts, so pointers handed out earlier end
// there.
CQWinFontList* gList = nullptr;

char* copyText(const char* s) {
  char* c = static_cast<char*>(std::malloc(std::strlen(s) + 1));
  if (c) std::strcpy(c, s);
  return c;
}

// Integer fields take the data's 16-bit value, sign kept: a negative height
// is a character height.
void int16Field(QRdrNode* keys, const char* key, int32_t* out) {
  // A missing key leaves the output as it was, so a default set before the call survives.
  int16_t v = 0;
  if (qRdrGetInt16(keys, key, &v)) *out = v;
}

void int8Field(QRdrNode* keys, const char* key, uint8_t* out) {
  int8_t v = 0;
  if (qRdrGetInt8(keys, key, &v)) *out = static_cast<uint8_t>(v);
}

// Packs red into the low byte, then green, then blue: {255, 128, 0} becomes 0x0080FF. Masking
// keeps the low 8 bits, so 256 wraps to 0.
uint32_t rgbOf(const int32_t c[3]) {
  return (static_cast<uint32_t>(c[0]) & 0xFF) | (static_cast<uint32_t>(c[1]) & 0xFF) << 8 |
         (static_cast<uint32_t>(c[2]) & 0xFF) << 16;
}

}  // namespace

CQWinFont::~CQWinFont() {
  if (handle) platFontRelease(handle);
  std::free(name);
}

// Dropping to zero frees nothing; handle and font last until the list is deleted. Without a list
// the font is gone too, so the count is left alone.
void CQWinFont::Release() {
  if (gList) --useCount;
}

CQWinFontList::~CQWinFontList() {
  while (CQWinFont* f = static_cast<CQWinFont*>(qListPopFirst(fonts))) delete f;
  qListFree(fonts);
}

// Walks the circular list once, stopping on return to the head. A null name asks for the first
// font that has no handle yet.
CQWinFont* CQWinFontList::Find(const char* name) {
  if (!fonts || !fonts->head) return nullptr;
  QListNode* n = fonts->head;
  do {
    auto* f = static_cast<CQWinFont*>(n->data);
    if (name ? std::strcmp(f->name, name) == 0 : f->handle == nullptr) return f;
    n = n->next;
  } while (n != fonts->head);
  return nullptr;
}

CQWinFontList* qImgWinFontList() { return gList; }

CQWinFont* qImgWinFontCreate(QRdrNode* node) {
  // Reads node[1] as well, so the caller must make sure a second node follows.
  if (!node || node->type != kQRdrString || node[1].type != kQRdrList) return nullptr;
  QRdrNode* keys = &node[1];
  auto* f = new CQWinFont;
  f->name = copyText(node->value.s);
  if (!f->name) {
    delete f;
    return nullptr;
  }
  PlatFontDesc& d = f->desc;
  // A description without a face gets the default face.
  if (const char* face = qRdrGetString(keys, "face")) std::snprintf(d.face, sizeof d.face, "%s", face);
  int16Field(keys, "height", &d.height);
  int16Field(keys, "width", &d.width);
  int16Field(keys, "weight", &d.weight);
  int16Field(keys, "escapement", &d.escapement);
  int16Field(keys, "orientation", &d.orientation);
  int8Field(keys, "italic", &d.italic);
  int8Field(keys, "underline", &d.underline);
  int8Field(keys, "strikeout", &d.strikeOut);
  int8Field(keys, "charset", &d.charset);
  // Set before the read, so that 4 stands unless the data has the key; quality works the same way
  // with 1.
  d.outPrecision = 4;
  int8Field(keys, "precision", &d.outPrecision);
  int8Field(keys, "clip", &d.clipPrecision);
  d.quality = 1;
  int8Field(keys, "quality", &d.quality);
  int8Field(keys, "pitchfamily", &d.pitchAndFamily);
  int32_t c[3] = {0, 0, 0};
  if (qRdrKeyInt3(keys, "color", c)) {
    f->colour = rgbOf(c);
    // Without its own key the gradient equals the colour, giving a flat fill; it is read only when
    // a colour is present.
    f->gradient = f->colour;
    int32_t g[3] = {0, 0, 0};
    if (qRdrKeyInt3(keys, "gradient", g)) f->gradient = rgbOf(g);
  }
  qRdrKeyBool8(keys, "shadow", &f->shadow);
  if (const char* align = qRdrGetString(keys, "align")) {
    if (strcasecmp(align, "right") == 0) f->align = kQWinFontAlignRight;
    else if (strcasecmp(align, "center") == 0) f->align = kQWinFontAlignCenter;
  }
  return f;
}

int qImgWinFontsLoad(QRdrNode* list) {
  if (gList) return 1;
  gList = new CQWinFontList;
  gList->fonts = qListNew();
  if (!list || list->type != kQRdrList) return 1;
  const int32_t n = qRdrListSize(list);
  // Element 0 is skipped and the rest is read as name and list pairs: with n = 5 the pairs are 1,2
  // and 3,4. A node that starts no pair is stepped over singly.
  for (int32_t i = 1; i < n; ++i) {
    QRdrNode* node = &list->value.list[i];
    if (i + 1 >= n || node->type != kQRdrString || node[1].type != kQRdrList) continue;
    if (CQWinFont* f = qImgWinFontCreate(node)) {
      // The list owns the font only once the append succeeds; until then it must be deleted here.
      if (qListAppend(gList->fonts, f) < 0) {
        delete f;
      } else {
        ++gList->count;
      }
    }
    ++i;
  }
  return 1;
}

void qImgWinFontsFree() {
  delete gList;
  gList = nullptr;
}

CQWinFont* qImgWinFontFind(const char* name) {
  if (!gList || !name) return nullptr;
  CQWinFont* f = gList->Find(name);
  if (!f) return nullptr;
  ++f->useCount;
  // A failed creation still returns the font, with a null handle and its use counted, and the next
  // find tries again.
  if (!f->handle) {
    f->handle = platFontCreate(f->desc);
    if (!f->handle) qErrReportf(kQErrLevel, __FILE__, __LINE__, "failed to create desired font (%s)", f->name);
  }
  return f;
}
