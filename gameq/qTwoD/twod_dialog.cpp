// The 2D object system: the module's drawing bracket, the object base,
// bitmaps, buttons, check boxes, sliders, groups with their mouse dispatch,
// the cursor, dialogs read from dialog files, and the screen classes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qerr.h"
#include "qimg.h"
#include "qin.h"
#include "qloc.h"
#include "qrdr.h"
#include "qrndr.h"
#include "qrndr_2d.h"
#include "qsnd.h"
#include "qtwod.h"
#include "qvid.h"

namespace {

int32_t gRedrawMask = 12;
uint8_t gHardware = 0;
uint8_t gInitialised = 0;
QTwoDMouseSource gMouseSource = nullptr;
int (*gFastMenu)() = nullptr;

// The textured-tile path of the 3D device is not built yet: until it is, 2D
// drawing in Direct3D video mode goes to the locked render buffer, as with
// the hardware switch off.
constexpr bool kTilePath = false;

constexpr int kMaxLabelsPerKey = 64;

bool isList(const QRdrNode* n) { return n && n->type == kQRdrList && n->value.list; }
int32_t itemCount(const QRdrNode* list) { return isList(list) ? qRdrListSize(list) - 1 : 0; }
// Element i (1-based) of a list, or null when there is none.
QRdrNode* item(QRdrNode* list, int i) {
  if (!isList(list) || i < 1 || i > itemCount(list)) return nullptr;
  return &list->value.list[i];
}
bool intItem(QRdrNode* list, int i, int32_t* out) {
  QRdrNode* n = item(list, i);
  if (!n || n->type != kQRdrInt) return false;
  *out = n->value.i;
  return true;
}
bool floatItem(QRdrNode* list, int i, float* out) {
  QRdrNode* n = item(list, i);
  if (!n) return false;
  if (n->type == kQRdrFloat) *out = n->value.f;
  else if (n->type == kQRdrInt) *out = static_cast<float>(n->value.i);
  else return false;
  return true;
}
const char* stringItem(QRdrNode* list, int i) {
  QRdrNode* n = item(list, i);
  return n && n->type == kQRdrString ? n->value.s : nullptr;
}
// A string value given bare or as element 1 of a list.
const char* stringValue(QRdrNode* value) {
  if (!value) return nullptr;
  if (value->type == kQRdrString) return value->value.s;
  return stringItem(value, 1);
}
uint32_t rgbOf(QRdrNode* list) {
  int32_t c[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) intItem(list, i + 1, &c[i]);
  return (static_cast<uint32_t>(c[0]) & 0xFF) | (static_cast<uint32_t>(c[1]) & 0xFF) << 8 |
         (static_cast<uint32_t>(c[2]) & 0xFF) << 16;
}

int imageWidth(const QImage* image) { return image ? image->width : 0; }
int imageHeight(const QImage* image) { return image ? image->height : 0; }

void releaseLibraryImage(QImage*& image) {
  if (image) qImgRelease(image);
  image = nullptr;
}
void freeCapture(QImage*& image) {
  if (image) qImgFree(image);
  image = nullptr;
}

}  // namespace

// ---- the module ------------------------------------------------------------------

int qTwoD_Init() {
  gInitialised = 1;
  gHardware = 1;
  return 1;
}

bool qTwoDIsHardware() { return kTilePath && qVidRenderMode == 1 && gHardware != 0; }

bool qTwoDSetHardware(bool on) {
  const bool previous = gHardware != 0;
  gHardware = on ? 1 : 0;
  return previous;
}

void qTwoDSetDoubleBuffered(bool on) { gRedrawMask = on ? 12 : 4; }
int32_t qTwoDGetRedrawMask() { return gRedrawMask; }

void qTwoDBeginDraw() {
  if (qTwoDIsHardware()) {
    qVidBeginScene();
    qVidSetViewport(0.0f, 0.0f, static_cast<float>(qVidGetFrontBufferWidth()),
                    static_cast<float>(qVidGetFrontBufferHeight()));
  } else if (qVidRenderMode == 1) {
    qVidLockRenderBuffer();
  } else {
    qVidLockBackBuffer();
  }
}

void qTwoDEndDraw() {
  if (qTwoDIsHardware()) {
    qVidD3DFlushTransparent();
    qVidD3DFlushOverwrite();
    qVidEndScene();
    return;
  }
  qRndrDrawDeferred();
  qRndrDrawOverwriteList();
  if (qVidRenderMode == 1)
    qVidUnlockRenderBuffer();
  else
    qVidUnlockBackBuffer();
}

void qTwoDPresent() {
  const int32_t soft = qTwoDIsHardware() ? 0 : 1;
  qVidPresent(nullptr, nullptr, soft, soft);
}

int qTwoDDrawImage(QImage* image, int x, int y, int key, const QVidRect* source) {
  if (!image) return 0;
  qRndrBlitImage(image, x, y, key, source);
  return 0;
}

void qTwoDFreeImageTiles(QImage* image) {
  // No tile set is ever attached while the tile path is not built.
  if (image) image->twoD = nullptr;
}

void qTwoDMarkImageTiles(QImage*) {}

int qTwoDFloorPow2(int n) {
  if (n <= 1) return 1;
  int p = 2;
  while (p < n && p < (1 << 30)) p *= 2;
  return p == n ? n : p / 2;
}

namespace {

constexpr int kTileMax = 256, kTileMin = 16, kTileAspect = 8;

bool isPow2(int n) { return n > 0 && (n & (n - 1)) == 0; }

QVidRect intersect(const QVidRect& a, const QVidRect& b) {
  QVidRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// inside: the part of r that the tile stands for. An enlarged tile still
// stands only for the piece it was enlarged from, so no pixel is covered twice.
void splitTiles(QVidRect r, QVidRect inside, std::vector<QTwoDTileRect>* out) {
  const int w = std::abs(r.right - r.left), h = std::abs(r.bottom - r.top);
  if (w == 0 || h == 0) return;
  if (w < kTileMin || h < kTileMin) {
    if (w < kTileMin) r.right = r.left + kTileMin;
    if (h < kTileMin) r.bottom = r.top + kTileMin;
    splitTiles(r, inside, out);
    return;
  }
  auto split = [&](const QVidRect& a, const QVidRect& b) {
    splitTiles(a, intersect(a, inside), out);
    splitTiles(b, intersect(b, inside), out);
  };
  auto cutLeft = [&](int width) {
    split(QVidRect{r.left, r.top, r.left + width, r.bottom}, QVidRect{r.left + width, r.top, r.right, r.bottom});
  };
  auto cutTop = [&](int height) {
    split(QVidRect{r.left, r.top, r.right, r.top + height}, QVidRect{r.left, r.top + height, r.right, r.bottom});
  };
  if (w > 2 * kTileMax || h > 2 * kTileMax) {
    if (h < w) cutLeft(kTileMax);
    else cutTop(kTileMax);
    return;
  }
  if (w > kTileMax || h > kTileMax) {
    if (h < w) cutLeft(std::min(qTwoDFloorPow2(w), kTileMax));
    else cutTop(std::min(qTwoDFloorPow2(h), kTileMax));
    return;
  }
  if (kTileAspect * h < w) cutLeft((r.left + r.right) / 2 - r.left);
  else if (kTileAspect * w < h) cutTop((r.top + r.bottom) / 2 - r.top);
  else if (w < h && !isPow2(h)) cutTop(qTwoDFloorPow2(h));
  else if (!isPow2(w)) cutLeft(qTwoDFloorPow2(w));
  else if (!isPow2(h)) cutTop(qTwoDFloorPow2(h));
  else if (inside.right > inside.left && inside.bottom > inside.top) out->push_back(QTwoDTileRect{r, inside});
}

}  // namespace

void qTwoDSplitTiles(const QVidRect& rect, std::vector<QTwoDTileRect>* tiles) {
  if (!tiles) return;
  // Rectangles are taken by their absolute sides from their top left.
  const int w = std::abs(rect.right - rect.left), h = std::abs(rect.bottom - rect.top);
  const int left = std::min(rect.left, rect.right), top = std::min(rect.top, rect.bottom);
  const QVidRect whole{left, top, left + w, top + h};
  splitTiles(whole, whole, tiles);
}

QTwoDMouseSource qTwoDSetMouseSource(QTwoDMouseSource source) {
  QTwoDMouseSource previous = gMouseSource ? gMouseSource : qInCopyMouseState;
  gMouseSource = source;
  return previous;
}

void qTwoDSetFastMenuSource(int (*source)()) { gFastMenu = source; }

// ---- the object base -----------------------------------------------------------------

CQTwoDObject::CQTwoDObject(int x0, int y0) : x(x0), y(y0) {}

// A copy is in no group: next and owner stay clear.
CQTwoDObject::CQTwoDObject(const CQTwoDObject& other) { *this = other; }

CQTwoDObject& CQTwoDObject::operator=(const CQTwoDObject& other) {
  if (this == &other) return *this;
  if (owner) owner->RemoveObject(this);
  next = nullptr;
  owner = nullptr;
  flags = other.flags;
  displayTime = other.displayTime;
  x = other.x;
  y = other.y;
  background = other.background;
  clip = other.clip;
  inputState = other.inputState;
  return *this;
}

CQTwoDObject::~CQTwoDObject() {
  if (owner) owner->RemoveObject(this);
}

void CQTwoDObject::Draw() { RestoreBackground(); }

void CQTwoDObject::RestoreBackground() {
  if (background) qRndrBlitImage(background, x, y, 0, &clip);
}

void CQTwoDObject::SetPosition(int nx, int ny) {
  x = nx;
  y = ny;
  Invalidate();
}

void CQTwoDObject::SetX(int nx) {
  x = nx;
  Invalidate();
}

void CQTwoDObject::SetY(int ny) {
  y = ny;
  Invalidate();
}

void CQTwoDObject::SetBackground(QImage* image, const QVidRect* rect) {
  background = image;
  SetClipRect(rect);
}

void CQTwoDObject::SetClipRect(const QVidRect* rect) {
  if (rect) clip = *rect;
}

void CQTwoDObject::Invalidate() { flags |= static_cast<uint32_t>(gRedrawMask); }

void CQTwoDObject::Update(float seconds) {
  if (!(flags & kQTwoDHidden)) {
    if (!(flags & kQTwoDOnDemand)) {
      Draw();
    } else if (flags & kQTwoDDirtyNow) {
      Draw();
      flags &= ~kQTwoDDirtyNow;
    } else if (flags & kQTwoDDirtyOther) {
      Draw();
      flags &= ~kQTwoDDirtyOther;
    }
    if (flags & kQTwoDTimed) {
      displayTime -= seconds;
      if (displayTime <= 0.0f) Hide();
    }
    return;
  }
  if (!(flags & kQTwoDOnDemand)) return;
  if (flags & kQTwoDDirtyNow) {
    RestoreBackground();
    flags &= ~kQTwoDDirtyNow;
  } else if (flags & kQTwoDDirtyOther) {
    RestoreBackground();
    flags &= ~kQTwoDDirtyOther;
  }
}

void CQTwoDObject::OnNotify(int) {}
const QVidRect* CQTwoDObject::GetBounds() { return nullptr; }
void CQTwoDObject::OnClick() {}
void CQTwoDObject::OnRightClick() {}
void CQTwoDObject::OnHover() {}
void CQTwoDObject::OnMouseEnter() {}
void CQTwoDObject::OnMouseLeave() {}
void CQTwoDObject::OnPress() {}
void CQTwoDObject::OnCancel() {}
void CQTwoDObject::OnDrag(int, int) {}
void CQTwoDObject::OnRelease() {}
bool CQTwoDObject::AcceptsInput(CQTwoDInputGroup*, bool) { return true; }
void CQTwoDObject::AfterInput(CQTwoDInputGroup*, bool) {}

bool CQTwoDObject::HitTest(int px, int py) {
  if (flags & kQTwoDHidden) return false;
  const QVidRect* r = GetBounds();
  return r && r->left <= px && px <= r->right && r->top <= py && py <= r->bottom;
}

void CQTwoDObject::Show(float seconds) {
  if (flags & kQTwoDHidden) Invalidate();
  flags &= ~kQTwoDHidden;
  if (seconds >= 0.0f) {
    flags |= kQTwoDTimed;
    displayTime = seconds;
  }
}

void CQTwoDObject::Hide() { flags |= kQTwoDHidden; }
int CQTwoDObject::GetX() { return x; }
int CQTwoDObject::GetY() { return y; }
void CQTwoDObject::SetArea(const QVidRect*) {}

void CQTwoDObject::GetExtent(QVidRect* out) {
  if (out) *out = QVidRect{GetX(), GetY(), GetX(), GetY()};
}

bool CQTwoDObject::ReadDefinition(QRdrNode* node, CQTwoDDialog*) {
  if (!node) return false;
  int32_t p[2];
  QRdrNode* pos = qRdrFindKey(node, "POSITION");
  if (intItem(pos, 1, &p[0]) && intItem(pos, 2, &p[1])) SetPosition(p[0], p[1]);
  return true;
}

void CQTwoDObject::SetDisplayTime(float seconds) {
  displayTime = seconds;
  if (seconds >= 0.0f) {
    flags |= kQTwoDTimed;
  } else {
    flags &= ~kQTwoDTimed;
    flags |= kQTwoDHidden;
  }
}

// ---- bitmaps --------------------------------------------------------------------------

CQTwoDBitmap::CQTwoDBitmap(bool c) : centred(c ? 1 : 0) {}

CQTwoDBitmap::CQTwoDBitmap(const char* imageName, int px, int py, bool c) : centred(c ? 1 : 0) {
  LoadImage(imageName);
  SetPosition(px, py);
}

CQTwoDBitmap::CQTwoDBitmap(QImage* img, int px, int py, bool c) : centred(c ? 1 : 0) {
  SetImage(img);
  SetPosition(px, py);
}

CQTwoDBitmap::~CQTwoDBitmap() { ReleaseImage(); }

QImage* CQTwoDBitmap::LoadImage(const char* name) {
  if (!name) return image;
  ReleaseImage();
  image = qImgAcquire(name);
  owned = image ? 1 : 0;
  Invalidate();
  return image;
}

QImage* CQTwoDBitmap::SetImage(QImage* img) {
  owned = 0;
  image = img;
  Invalidate();
  return img;
}

void CQTwoDBitmap::ReleaseImage() {
  if (owned && image) {
    qImgRelease(image);
    image = nullptr;
  }
  owned = 0;
}

void CQTwoDBitmap::SetPosition(int px, int py) {
  if (centred && image) {
    x = px - image->width / 2;
    y = py - image->height / 2;
  } else {
    x = px;
    y = py;
  }
  Invalidate();
}

int CQTwoDBitmap::GetX() { return centred && image ? x + image->width / 2 : x; }
int CQTwoDBitmap::GetY() { return centred && image ? y + image->height / 2 : y; }

void CQTwoDBitmap::FitClipRect() { clip = QVidRect{x, y, x + imageWidth(image), y + imageHeight(image)}; }

bool CQTwoDBitmap::ReadDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  if (!node) return false;
  const char* name = stringValue(qRdrFindKey(node, "BITMAP"));
  int32_t c = 0;
  if (qRdrKeyBool(node, "CENTER", &c)) centred = c;
  LoadImage(name);
  return CQTwoDObject::ReadDefinition(node, dialog);
}

void CQTwoDBitmap::Draw() {
  if (!image) return;
  if (queued <= 0) {
    RestoreBackground();
    qTwoDDrawImage(image, x, y, 0, source);
    return;
  }
  for (QueuedDraw& q : queue) {
    if (q.framesLeft <= 0) continue;
    qTwoDDrawImage(image, q.x, q.y, 0, &q.source);
    if (--q.framesLeft == 0) --queued;
  }
}

void CQTwoDFlashBitmap::Update(float seconds) {
  if (flags & kQTwoDHidden) return;
  if (!flashing) {
    Draw();
    return;
  }
  timer -= seconds;
  auto step = [this]() {
    if (timer >= 0.0f) return false;
    phase = -phase;
    timer += halfPeriod;
    if (timer < 0.0f) timer = halfPeriod;
    return true;
  };
  switch (mode) {
    case 1:
      if (step()) Invalidate();
      if (phase == 1) Draw();
      break;
    case 2:
      if (step()) {
        std::swap(image, alternate);
        Invalidate();
      }
      Draw();
      break;
    default:
      Draw();
      break;
  }
}

// ---- buttons ----------------------------------------------------------------------------

CQTwoDButton::CQTwoDButton() : CQTwoDBitmap(false) {
  marker = 1;
  Invalidate();
  flags = kQTwoDOnDemand;
}

void CQTwoDButton::DeleteLabel(CQTwoDFlashText* label) {
  if (!label) return;
  if (label->owner) label->owner->RemoveObject(label);
  delete label;
}

void CQTwoDButton::ReleaseLook(QImage* img) {
  if (img) qImgRelease(img);
}

void CQTwoDButton::ReplaceLook(QImage** slot, QImage* img) {
  if (*slot) {
    // The image on show may be the one whose use is dropped.
    if (image == *slot && !owned) image = nullptr;
    qImgRelease(*slot);
  }
  *slot = img;
}

CQTwoDButton::~CQTwoDButton() {
  // The labels are linked into the dialog's group: out of it before they go.
  for (auto& list : labels) {
    for (CQTwoDFlashText* label : list) DeleteLabel(label);
    list.clear();
  }
  // Each look slot holds its own use; the current image is one of them,
  // or one handed in with SetImage, which the button then holds.
  QImage* const looks[] = {normalImage, pressedImage, rolloverImage, disabledImage};
  const bool currentIsLook = image && std::find(std::begin(looks), std::end(looks), image) != std::end(looks);
  for (QImage* img : looks) ReleaseLook(img);
  if (image && !owned && !currentIsLook) qImgRelease(image);
  if (!owned) image = nullptr;
  normalImage = pressedImage = rolloverImage = disabledImage = nullptr;
}

void CQTwoDButton::ShowList(LabelList list, bool show) {
  for (CQTwoDFlashText* label : labels[list]) {
    if (show)
      label->Show(-1.0f);
    else
      label->Hide();
  }
}

void CQTwoDButton::Invalidate() {
  CQTwoDObject::Invalidate();
  for (CQTwoDFlashText* label : labels[kNormal]) label->Invalidate();
}

void CQTwoDButton::RefreshState() {
  if (flags & kQTwoDHidden) return;
  ShowList(kRollover, false);
  ShowList(kActivate, false);
  if (enabled) {
    ShowList(kNormal, true);
    ShowList(kDisable, false);
    SetImage(normalImage);
  } else {
    ShowList(kNormal, false);
    ShowList(kDisable, true);
    SetImage(disabledImage);
  }
  Invalidate();
}

void CQTwoDButton::Show(float seconds) {
  CQTwoDObject::Show(seconds);
  RefreshState();
}

void CQTwoDButton::Hide() {
  CQTwoDObject::Hide();
  for (int i = 0; i < 4; ++i) ShowList(static_cast<LabelList>(i), false);
}

void CQTwoDButton::OnMouseEnter() {
  if (!enabled) return;
  if (rolloverImage) {
    if (!normalImage) {
      // The image shown until now becomes the normal look, and the slot holds its use.
      normalImage = image;
      owned = 0;
    }
    SetImage(rolloverImage);
  }
  if (rolloverSound) rolloverVoice = qSndPlay(rolloverSound, rolloverVolume);
  if (!labels[kRollover].empty()) {
    ShowList(kNormal, false);
    ShowList(kActivate, false);
    ShowList(kRollover, true);
  } else {
    ShowList(kNormal, true);
    ShowList(kActivate, false);
  }
}

void CQTwoDButton::OnMouseLeave() {
  if (!enabled) return;
  SetImage(normalImage);
  rolloverVoice = nullptr;
  ShowList(kRollover, false);
  ShowList(kActivate, false);
  ShowList(kNormal, true);
}

void CQTwoDButton::OnClick() {
  if (!enabled) return;
  qInFlush();
  if (pressedImage) SetImage(pressedImage);
  if (rolloverVoice) {
    qSndStop(rolloverVoice);
    rolloverVoice = nullptr;
  }
  if (activateSound) activateVoice = qSndPlay(activateSound, activateVolume);
  ShowList(kRollover, false);
  if (!labels[kActivate].empty()) {
    ShowList(kActivate, true);
    ShowList(kNormal, false);
  } else {
    ShowList(kNormal, true);
  }
}

void CQTwoDButton::LabelSpan(CQTwoDFlashText* label, int* left, int* right) {
  const int gx = label->GetX();
  label->GetHeight();  // renders when dirty, so the width is current
  const int w = label->width;
  switch (label->alignment) {
    case 1:
      *left = gx - w / 2;
      *right = gx + w / 2;
      break;
    case 2:
      *left = gx - w;
      *right = gx;
      break;
    default:
      *left = gx;
      *right = gx + w;
      break;
  }
}

bool CQTwoDButton::HitTest(int px, int py) {
  if (flags & kQTwoDHidden) return false;
  if (image && px >= x && px <= x + image->width && py >= y && py <= y + image->height) return true;
  for (CQTwoDFlashText* label : labels[kNormal]) {
    int l = 0, r = 0;
    LabelSpan(label, &l, &r);
    const int top = label->GetY(), bottom = top + label->GetHeight();
    if (py >= top && py <= bottom && px >= l && px <= r) return true;
  }
  return false;
}

const QVidRect* CQTwoDButton::GetBounds() {
  if (!enabled) return nullptr;
  std::vector<CQTwoDFlashText*>& normal = labels[kNormal];
  if (image) {
    bounds = QVidRect{x, y, x + image->width, y + image->height};
  } else {
    if (normal.empty()) return nullptr;
    int l = 0, r = 0;
    LabelSpan(normal[0], &l, &r);
    bounds = QVidRect{l, 0, l, 0};
  }
  if (!normal.empty()) {
    const int firstHeight = normal[0]->GetHeight();
    if (bounds.top == 0) bounds.top = normal[0]->GetY();
    if (bounds.bottom == 0) bounds.bottom = bounds.top + firstHeight;
    for (CQTwoDFlashText* label : normal) {
      int l = 0, r = 0;
      LabelSpan(label, &l, &r);
      bounds.bottom += label->GetHeight();
      bounds.left = std::min(bounds.left, l);
      bounds.right = std::max(bounds.right, r);
    }
    bounds.bottom -= firstHeight;
  }
  return &bounds;
}

void CQTwoDButton::Finalize() {}

void CQTwoDButton::ReadLabels(QRdrNode* value, CQTwoDDialog* dialog, std::vector<CQTwoDFlashText*>* out,
                              bool hidden) {
  if (!isList(value)) return;
  int made = 0;
  auto one = [&](QRdrNode* entry) {
    if (!isList(entry) || made >= kMaxLabelsPerKey) return;
    auto* label = new CQTwoDFlashText();
    label->SetFlags(kQTwoDOnDemand);
    const char* name = stringItem(entry, 1);
    label->SetText(name ? qLocTextByName(name) : "");
    int32_t dx = 0, dy = 0;
    if (!(intItem(entry, 2, &dx) && intItem(entry, 3, &dy))) {
      dx = dy = 0;
      QRdrNode* offset = qRdrFindKey(entry, "offset");
      if (!(intItem(offset, 1, &dx) && intItem(offset, 2, &dy))) dx = dy = 0;
    }
    label->SetPosition(baseX + dx, baseY + dy);
    int32_t index = -1;
    if (const char* fontName = stringValue(qRdrFindKey(entry, "font"))) {
      if (CQWinFont* font = qImgWinFontFind(fontName)) label->SetFontRecord(font);
    } else if (intItem(entry, 4, &index)) {
      label->ApplyDialogFont(dialog, index);
    }
    if (hidden) label->Hide();
    if (dialog) dialog->AddObject(label);
    out->push_back(label);
    ++made;
  };
  if (isList(item(value, 1))) {
    for (int i = 1; i <= itemCount(value); ++i) one(item(value, i));
  } else {
    one(value);
  }
}

namespace {

void applyFlash(QRdrNode* flash, std::vector<CQTwoDFlashText*>& list) {
  if (!isList(flash)) return;
  float rate = 0.0f;
  qRdrKeyFloat(flash, "RATE", &rate);
  if (rate == 0.0f) return;
  const uint32_t colour = rgbOf(qRdrFindKey(flash, "COLOR"));
  for (CQTwoDFlashText* label : list) label->SetFlashColour(colour, rate);
}

// ("sound" volume): the sound by name and its volume (1.0 by default).
void readSound(QRdrNode* value, QSound** sound, float* volume) {
  const char* name = stringValue(value);
  if (!name) return;
  *sound = qSndFind(name);
  *volume = 1.0f;
  floatItem(value, 2, volume);
}

// ("image" offset (dx dy)): a new use of the image and its offset.
QImage* readBitmap(QRdrNode* value, int32_t* dx, int32_t* dy) {
  const char* name = stringValue(value);
  QRdrNode* offset = isList(value) ? qRdrFindKey(value, "offset") : nullptr;
  if (!(intItem(offset, 1, dx) && intItem(offset, 2, dy))) *dx = *dy = 0;
  return name ? qImgAcquire(name) : nullptr;
}

}  // namespace

void CQTwoDButton::ReadSection(QRdrNode* section, CQTwoDDialog* dialog, QImage** look, QSound** sound,
                               float* volume, LabelList list, bool moves) {
  if (!isList(section)) return;
  if (QRdrNode* bitmap = qRdrFindKey(section, "BITMAP")) {
    int32_t dx = 0, dy = 0;
    ReplaceLook(look, readBitmap(bitmap, &dx, &dy));
    if (moves) SetPosition(baseX + dx, baseY + dy);
  }
  if (QRdrNode* s = qRdrFindKey(section, "SOUND")) readSound(s, sound, volume);
  if (QRdrNode* l = qRdrFindKey(section, "LABEL")) ReadLabels(l, dialog, &labels[list], true);
  applyFlash(qRdrFindKey(section, "FLASH"), labels[list]);
}

int CQTwoDButton::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  ownerDialog = dialog;
  Show(-1.0f);
  if (dialog) dialog->AddObject(this);
  const int32_t ox = dialog ? dialog->originX : 0, oy = dialog ? dialog->originY : 0;
  int32_t p[2] = {0, 0};
  QRdrNode* pos = qRdrFindKey(node, "POSITION");
  if (!(intItem(pos, 1, &p[0]) && intItem(pos, 2, &p[1]))) p[0] = p[1] = 0;
  baseX = ox + p[0];
  baseY = oy + p[1];
  if (QRdrNode* bitmap = qRdrFindKey(node, "BITMAP")) {
    int32_t dx = 0, dy = 0;
    const char* name = stringValue(bitmap);
    QRdrNode* offset = isList(bitmap) ? qRdrFindKey(bitmap, "offset") : nullptr;
    if (!(intItem(offset, 1, &dx) && intItem(offset, 2, &dy))) dx = dy = 0;
    if (name) {
      ReplaceLook(&normalImage, nullptr);
      LoadImage(name);
      // The normal slot holds the loaded image's use from here on.
      normalImage = image;
      owned = 0;
    }
    SetPosition(baseX + dx, baseY + dy);
  }
  if (dialog && dialog->composed)
    if (const QVidRect* b = GetBounds()) SetBackground(dialog->composed, b);
  ReadSection(qRdrFindKey(node, "ROLLOVER"), dialog, &rolloverImage, &rolloverSound, &rolloverVolume, kRollover,
              true);
  ReadSection(qRdrFindKey(node, "DISABLE"), dialog, &disabledImage, &disableSound, &disableVolume, kDisable, false);
  ReadSection(qRdrFindKey(node, "ACTIVATE"), dialog, &pressedImage, &activateSound, &activateVolume, kActivate,
              false);
  ReadLabels(qRdrFindKey(node, "LABEL"), dialog, &labels[kNormal], false);
  applyFlash(qRdrFindKey(node, "FLASH"), labels[kNormal]);
  return 1;
}

// ---- check boxes --------------------------------------------------------------------------

CQTwoDCheckBox::~CQTwoDCheckBox() {
  for (CQTwoDFlashText* label : checkLabels) DeleteLabel(label);
  checkLabels.clear();
  checkText = nullptr;
  for (QImage** look : {&checkedImage, &disabledCheckedImage, &disabledUncheckedImage}) {
    if (*look == image && !owned) image = nullptr;
    releaseLibraryImage(*look);
  }
}

bool CQTwoDCheckBox::SetChecked(bool on) {
  const bool previous = checked != 0;
  checked = on ? 1 : 0;
  if (!on) {
    if (uncheckedImage) SetImage(uncheckedImage);
    if (checkText) checkText->Hide();
  } else {
    if (checkedImage) SetImage(checkedImage);
    if (checkText) checkText->Show(-1.0f);
  }
  Invalidate();
  return previous;
}

void CQTwoDCheckBox::RefreshState() {
  if (flags & kQTwoDHidden) return;
  ShowList(kRollover, false);
  ShowList(kActivate, false);
  QImage* look = nullptr;
  if (enabled) {
    ShowList(kNormal, true);
    ShowList(kDisable, false);
    look = checked ? checkedImage : uncheckedImage;
  } else {
    ShowList(kNormal, false);
    ShowList(kDisable, true);
    look = checked ? disabledCheckedImage : disabledUncheckedImage;
  }
  if (look) SetImage(look);
  Invalidate();
}

void CQTwoDCheckBox::OnClick() {
  if (!enabled) return;
  SetChecked(!checked);
  CQTwoDButton::OnClick();
}

void CQTwoDCheckBox::OnMouseEnter() {
  if (enabled && !checked) CQTwoDButton::OnMouseEnter();
}

void CQTwoDCheckBox::OnMouseLeave() {
  if (!enabled || checked) return;
  if (rolloverVoice) qSndStop(rolloverVoice);
  CQTwoDButton::OnMouseLeave();
}

void CQTwoDCheckBox::Show(float seconds) {
  CQTwoDButton::Show(seconds);
  SetChecked(checked != 0);
}

void CQTwoDCheckBox::Hide() {
  CQTwoDButton::Hide();
  if (checkText) checkText->Hide();
}

const QVidRect* CQTwoDCheckBox::GetBounds() { return &bounds; }

int CQTwoDCheckBox::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  CQTwoDButton::ReadButtonDefinition(node, dialog);
  uncheckedImage = image;
  auto readLook = [&](const char* key, QImage** look, bool labelsToo) {
    QRdrNode* section = qRdrFindKey(node, key);
    if (!isList(section)) return false;
    if (QRdrNode* bitmap = qRdrFindKey(section, "BITMAP")) {
      int32_t dx = 0, dy = 0;
      ReplaceLook(look, readBitmap(bitmap, &dx, &dy));
    }
    if (labelsToo) {
      const size_t before = checkLabels.size();
      ReadLabels(qRdrFindKey(section, "TEXT"), dialog, &checkLabels, true);
      if (checkLabels.size() > before) checkText = checkLabels[before];
    }
    return true;
  };
  readLook("CHECKED", &checkedImage, true);
  if (readLook("DISABLE_UNSEL", &disabledUncheckedImage, true))
    ReadLabels(qRdrFindKey(node, "LABEL"), dialog, &labels[kDisable], true);
  readLook("DISABLE_SEL", &disabledCheckedImage, true);
  if (uncheckedImage) {
    bounds = QVidRect{x, y, x + uncheckedImage->width, y + uncheckedImage->height};
  } else if (!labels[kNormal].empty()) {
    CQTwoDFlashText* first = labels[kNormal][0];
    bounds.left = first->GetX();
    bounds.top = first->GetY();
    bounds.bottom = bounds.top;
    bounds.right = bounds.left;
    for (CQTwoDFlashText* label : labels[kNormal]) {
      bounds.bottom += label->GetHeight();
      bounds.right = std::max(bounds.right, bounds.left + label->width);
    }
  }
  return 1;
}

// ---- sliders ------------------------------------------------------------------------------

CQTwoDSlider::~CQTwoDSlider() {
  if (fillImage == image && !owned) image = nullptr;
  releaseLibraryImage(fillImage);
  fullImage = nullptr;
}

void CQTwoDSlider::Draw() {
  if (!fullImage || !fillImage) return;
  RestoreBackground();
  if (fillRect.right > fillRect.left && fillRect.bottom > fillRect.top)
    qTwoDDrawImage(fillImage, x + fillX, y + fillY, 0, &fillRect);
  if (restRect.right > restRect.left && restRect.bottom > restRect.top)
    qTwoDDrawImage(fullImage, x + restX, y + restY, 0, &restRect);
}

int CQTwoDSlider::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  CQTwoDButton::ReadButtonDefinition(node, dialog);
  QRdrNode* fill = qRdrFindKey(node, "FILLBITMAP");
  if (const char* name = stringValue(fill)) {
    releaseLibraryImage(fillImage);
    fillImage = qImgAcquire(name);
    Invalidate();
    int32_t dx = 0, dy = 0;
    if (intItem(fill, 2, &dx) && intItem(fill, 3, &dy))
      SetPosition(baseX + dx, baseY + dy);
    else
      SetPosition(baseX, baseY);
    fullImage = image;
    Invalidate();
  }
  SetValue(0.0f);
  return 1;
}

void CQTwoDSlider::SetValue(float v) {
  value = v;
  Invalidate();
}

void CQTwoDSliderBar::SetValue(float v) {
  if (!(v >= 0.0f)) v = 0.0f;
  if (v > 1.0f) v = 1.0f;
  value = v;
  Invalidate();
  const int fw = imageWidth(fillImage), fh = imageHeight(fillImage);
  const int cut = static_cast<int>(static_cast<float>(fw) * v);
  if (fillImage) {
    fillRect = QVidRect{0, 0, cut, fh};
    fillX = fillY = 0;
  }
  if (fullImage) {
    restRect = QVidRect{cut, 0, fullImage->width, fh};
    restX = cut;
    restY = 0;
  }
}

void CQTwoDSliderBar::OnClick() {
  if (!enabled) return;
  const int w = imageWidth(image);
  if (ownerDialog && w > 0)
    SetValue(static_cast<float>(ownerDialog->mouse.x - GetX()) / static_cast<float>(w));
  CQTwoDButton::OnClick();
}

// ---- groups -------------------------------------------------------------------------------

CQTwoDObjectGroup::~CQTwoDObjectGroup() {
  CQTwoDObject* o = first;
  while (o) {
    CQTwoDObject* n = o->next;
    o->next = nullptr;
    o->owner = nullptr;
    o = n;
  }
  first = last = nullptr;
}

int CQTwoDObjectGroup::AddObject(CQTwoDObject* object) {
  // An object links through its own next field: a second membership would
  // corrupt the list it is already in.
  if (!object || object->owner || object == last || FindObject(object, nullptr)) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "AddObject: the object is already in a group");
    return 0;
  }
  object->next = nullptr;
  object->owner = this;
  if (last)
    last->next = object;
  else
    first = object;
  last = object;
  return 1;
}

bool CQTwoDObjectGroup::FindObject(CQTwoDObject* object, CQTwoDObject** previous) {
  CQTwoDObject* prev = nullptr;
  for (CQTwoDObject* o = first; o; prev = o, o = o->next) {
    if (o == object) {
      if (previous) *previous = prev;
      return true;
    }
  }
  return false;
}

bool CQTwoDObjectGroup::RemoveObject(CQTwoDObject* object) {
  CQTwoDObject* prev = nullptr;
  if (!object || !FindObject(object, &prev)) return false;
  if (prev)
    prev->next = object->next;
  else
    first = object->next;
  if (last == object) last = prev;
  object->next = nullptr;
  object->owner = nullptr;
  return true;
}

void CQTwoDObjectGroup::SetAllFlags(uint32_t value) {
  for (CQTwoDObject* o = first; o; o = o->next) o->SetFlags(value);
}

int CQTwoDObjectGroup::Count() const {
  int n = 0;
  for (CQTwoDObject* o = first; o; o = o->next) ++n;
  return n;
}

void CQTwoDObjectGroup::UpdateAll(float seconds) {
  if (!active) return;
  for (CQTwoDObject* o = first; o;) {
    CQTwoDObject* n = o->next;
    o->Update(seconds);
    o = n;
  }
}

void CQTwoDObjectGroup::Broadcast(int value) {
  if (!active) return;
  for (CQTwoDObject* o = first; o;) {
    CQTwoDObject* n = o->next;
    o->OnNotify(value);
    o = n;
  }
}

void CQTwoDObjectGroup::SetActive(int value) { active = value; }

CQTwoDInputGroup::CQTwoDInputGroup(int32_t press, int32_t cancel) : pressMask(press), cancelMask(cancel) {}

void CQTwoDInputGroup::UpdateAll(float seconds) { Run(seconds); }
void CQTwoDInputGroup::SetActive(int value) { active = value; }

int CQTwoDInputGroup::Run(float seconds) {
  if (!active) return 0;
  QInMouseState state{};
  (gMouseSource ? gMouseSource : qInCopyMouseState)(&state);
  mouse = QTwoDMouse{state.x, state.y, state.left, state.right};
  const int32_t mx = mouse.x, my = mouse.y, l = mouse.left, r = mouse.right;
  for (CQTwoDObject* o = first; o;) {
    CQTwoDObject* n = o->next;
    const bool hit = o->HitTest(mx, my);
    if (o->AcceptsInput(this, hit)) {
      if ((r & kQTwoDButtonReleased) && (o->inputState & kQTwoDPressed)) {
        o->inputState &= ~kQTwoDPressed;
        o->OnCancel();
      }
      if (hit) {
        if (o->inputState & kQTwoDInside) {
          o->OnHover();
        } else {
          o->inputState |= kQTwoDInside;
          o->OnMouseEnter();
        }
        if ((l & pressMask) && !(o->inputState & kQTwoDPressed)) {
          o->inputState |= kQTwoDPressed;
          o->OnPress();
        }
        if (l & kQTwoDButtonReleased) o->OnClick();
        if (r & kQTwoDButtonReleased) o->OnRightClick();
        if (l & (kQTwoDButtonPressed | kQTwoDButtonHeld)) o->OnDrag(mx, my);
        if ((l & kQTwoDButtonReleased) && (o->inputState & kQTwoDPressed)) o->OnRelease();
      } else {
        if ((l & cancelMask) && (o->inputState & kQTwoDPressed)) {
          o->inputState &= ~kQTwoDPressed;
          o->OnCancel();
        }
        if ((l & (kQTwoDButtonPressed | kQTwoDButtonHeld)) && (o->inputState & kQTwoDPressed)) o->OnDrag(mx, my);
        if (o->inputState & kQTwoDInside) {
          o->inputState &= ~kQTwoDInside;
          o->OnMouseLeave();
        }
      }
    }
    o->AfterInput(this, hit);
    o = n;
  }
  if (cursor) cursor->RestoreBackground();
  CQTwoDObjectGroup::UpdateAll(seconds);
  if (cursor) {
    cursor->SetPosition(mx, my);
    cursor->Update(seconds);
  }
  return 1;
}

// ---- the cursor ----------------------------------------------------------------------------

CQTwoDCursor::CQTwoDCursor(const char* imageName, bool on) : CQTwoDBitmap(false), capture(on ? 1 : 0) {
  if (imageName) LoadImageCaptured(imageName);
}

CQTwoDCursor::~CQTwoDCursor() { FreeSaved(); }

void CQTwoDCursor::FreeSaved() {
  if (background == saved) background = nullptr;
  freeCapture(saved);
}

void CQTwoDCursor::SaveUnder() {
  if (!capture || !image) return;
  FreeSaved();
  const int w = image->width, h = image->height;
  auto* block = w > 0 && h > 0 ? static_cast<uint16_t*>(std::calloc(static_cast<size_t>(w) * h, 2)) : nullptr;
  if (block) {
    saved = qImgNew();
    if (saved) {
      qImgSetSize(saved, w, h);
      qImgSetFlags(saved, kQImgFlag16Bit | kQImgFlagOwnsPixels);
      qImgSetPixels(saved, block, nullptr);
    } else {
      std::free(block);
    }
  }
  const QVidRect rect{x, y, x + w, y + h};
  if (saved && qVidCaptureRect(buffer, &rect, saved)) {
    background = saved;
    const int bw = buffer == 1 ? qVidGetBackBufferWidth() : qVidGetRenderBufferWidth();
    const int bh = buffer == 1 ? qVidGetBackBufferHeight() : qVidGetRenderBufferHeight();
    clip = QVidRect{std::max(x, 0) - x, std::max(y, 0) - y, std::min(x + w, bw) - x, std::min(y + h, bh) - y};
  } else {
    FreeSaved();
    background = nullptr;
    clip = QVidRect{0, 0, 0, 0};
  }
}

void CQTwoDCursor::LoadImageCaptured(const char* name) {
  LoadImage(name);
  if (image) SaveUnder();
}

void CQTwoDCursor::SetImageCaptured(QImage* img) {
  SetImage(img);
  if (img) SaveUnder();
}

void CQTwoDCursor::SetCapture(bool on) {
  capture = on ? 1 : 0;
  if (!on) {
    FreeSaved();
    background = nullptr;
  } else if (!saved) {
    SaveUnder();
  }
}

void CQTwoDCursor::SetPosition(int px, int py) {
  CQTwoDBitmap::SetPosition(px, py);
  SaveUnder();
}

void CQTwoDCursor::Draw() {
  if (image) qTwoDDrawImage(image, std::max(x, 0), std::max(y, 0), 0, &clip);
}

void CQTwoDCursor::RestoreBackground() {
  if (!qTwoDIsHardware() && saved && background == saved)
    qRndrBlitImage(saved, std::max(x, 0), std::max(y, 0), 0, &clip);
}

// ---- screen classes -------------------------------------------------------------------------

uint8_t CQTwoDScreenDialog::SetFlag(uint8_t value) {
  const uint8_t previous = flag;
  flag = value;
  return previous;
}

CQTwoDScreenButton::CQTwoDScreenButton(int32_t id) : commandId(id) {}

CQTwoDScreenButton::~CQTwoDScreenButton() {
  if (sharedImages) {
    // The screen owns these images.
    image = nullptr;
    owned = 0;
    normalImage = pressedImage = disabledImage = rolloverImage = nullptr;
  }
}

void CQTwoDScreenButton::OnClick() {
  if (!enabled) return;
  CQTwoDButton::OnClick();
  SendCommand(1, 0);
}

bool CQTwoDScreenButton::AcceptsInput(CQTwoDInputGroup*, bool) {
  auto* screen = dynamic_cast<CQTwoDScreenDialog*>(ownerDialog);
  return !ownerDialog || !screen || screen->GetFlag() == 0;
}

const QVidRect* CQTwoDScreenButton::GetBounds() {
  if (reading && gFastMenu && gFastMenu()) return nullptr;
  return CQTwoDButton::GetBounds();
}

int CQTwoDScreenButton::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  reading = 1;
  const int r = CQTwoDButton::ReadButtonDefinition(node, dialog);
  reading = 0;
  return r;
}

void CQTwoDScreenButton::SendCommand(int a, int b) {
  if (auto* screen = dynamic_cast<CQTwoDScreenDialog*>(ownerDialog)) screen->OnCommand(commandId, a, b);
}

bool CQTwoDShowAction::Start() {
  if (object_) {
    object_->Show(-1.0f);
    object_->Invalidate();
  }
  return true;
}

void CQTwoDShowAction::Stop() {
  if (object_) object_->Hide();
}

// ---- dialogs ----------------------------------------------------------------------------------

CQTwoDDialog::CQTwoDDialog() : CQTwoDInputGroup(1, 1) {}

CQTwoDDialog::~CQTwoDDialog() {
  freeCapture(captured);
  freeCapture(composed);
  for (CQTwoDFlashText*& text : texts) {
    delete text;  // leaves the group on its way out
    text = nullptr;
  }
  if (cursor == &dialogCursor) cursor = nullptr;
  // A tree the dialog read itself goes with it, bound or not.
  FreeDefinition();
}

const QTwoDDialogFont* CQTwoDDialog::Font(int32_t index) const {
  if (index < 0 || index >= kQTwoDDialogFonts || !fonts[index].valid) return nullptr;
  return &fonts[index];
}

bool CQTwoDDialog::Load(const char* fileName, const char* dialogName, bool keepBackground) {
  FreeDefinition();
  if (!fileName) return false;
  fileTree = qRdrReadFile(fileName, nullptr);
  if (!fileTree) return false;
  const bool ok = LoadNamed(fileTree, dialogName, keepBackground);
  if (!ok) FreeDefinition();
  return ok;
}

bool CQTwoDDialog::LoadNamed(QRdrNode* tree, const char* dialogName, bool keepBackground) {
  if (!tree || !dialogName) return false;
  return ReadDefinition(tree, qRdrFindKey(tree, dialogName), keepBackground);
}

void CQTwoDDialog::FreeDefinition() {
  if (fileTree) qRdrFree(fileTree);
  fileTree = nullptr;
  definition = nullptr;
}

void CQTwoDDialog::DrawBackground() {
  if (captured) qRndrBlitImage(captured, 0, 0, 0, nullptr);
}

void CQTwoDDialog::InvalidateAll() {
  for (CQTwoDObject* o = first; o; o = o->next) o->Invalidate();
}

void CQTwoDDialog::SetBackgroundImage(QImage* img) {
  freeCapture(composed);
  composed = img;
}

int CQTwoDDialog::Activate(bool on) {
  const int previous = active;
  if (on && !active) {
    StartSounds(firstSound);
    InvalidateAll();
    active = 1;
  } else if (!on && active) {
    StopSounds(false);
    active = 0;
  }
  return previous;
}

void CQTwoDDialog::StopSounds(bool stopCd) {
  for (QTwoDDialogSound& s : sounds) {
    if (s.voice) qSndStop(s.voice);
    s.voice = nullptr;
  }
  if (stopCd) qSndCdStop();
}

void CQTwoDDialog::StartSounds(int firstIndex) {
  if (soundsOff) return;
  bool cd = false;
  const int end = std::min(soundCount, kQTwoDDialogSounds);
  for (int i = std::max(firstIndex, 0); i < end; ++i) {
    QTwoDDialogSound& s = sounds[i];
    if (s.isCd && s.track) {
      qSndCdPlay(s.track, 5);
      cd = true;
      break;
    }
    if (!s.isCd && s.sound) {
      s.voice = qSndPlay(s.sound, s.volume);
      break;
    }
  }
  if (!cd) qSndCdStop();
}

namespace {

// (index "face" height colour [shadow [weight [alignment]]])
void readFontEntry(QRdrNode* entry, QTwoDDialogFont* table) {
  int32_t index = -1, height = 0;
  const char* face = stringItem(entry, 2);
  if (!intItem(entry, 1, &index) || index < 0 || index >= kQTwoDDialogFonts || !face || !intItem(entry, 3, &height))
    return;
  QTwoDDialogFont& f = table[index];
  f.valid = 1;
  std::snprintf(f.face, sizeof f.face, "%s", face);
  f.height = height;
  if (QRdrNode* colour = item(entry, 4); isList(colour)) {
    if (isList(item(colour, 1))) {
      f.colour = rgbOf(item(colour, 1));
      f.backColour = rgbOf(item(colour, 2));
      f.colourCount = 2;
    } else {
      f.colour = rgbOf(colour);
      f.backColour = 0;
      f.colourCount = 1;
    }
  }
  intItem(entry, 5, &f.shadow);
  intItem(entry, 6, &f.weight);
  if (const char* align = stringItem(entry, 7)) {
    if (std::strcmp(align, "LEFT") == 0) f.alignment = 0;
    else if (std::strcmp(align, "RIGHT") == 0) f.alignment = 2;
    else if (std::strcmp(align, "CENTER") == 0) f.alignment = 1;
  }
}

}  // namespace

bool CQTwoDDialog::ReadDefinition(QRdrNode* tree, QRdrNode* node, bool keepBackground) {
  if (!tree || !isList(node)) return false;
  definition = node;
  qVidLockBackBuffer();
  if (!keepBackground) {
    freeCapture(captured);
    captured = qVidCaptureBuffer(1);
  }
  if (const char* shared = stringValue(qRdrFindKey(tree, "SHARED_IMAGE_PATH"))) qImgAddSearchPath(shared);
  if (const char* path = stringValue(qRdrFindKey(node, "IMAGE_PATH"))) qImgAddSearchPath(path);

  QRdrNode* fontList = qRdrFindKey(node, "FONTS");
  for (int i = 1; i <= std::min(itemCount(fontList), kQTwoDDialogFonts - 1); ++i)
    readFontEntry(item(fontList, i), fonts);

  QRdrNode* imageList = qRdrFindKey(node, "BACKGROUND_IMAGES");
  for (int k = 0; k < std::min(itemCount(imageList), kQTwoDDialogImages - 1); ++k) {
    QRdrNode* entry = item(imageList, k + 1);
    CQTwoDBitmap& bitmap = images[k];
    bitmap.LoadImage(stringValue(entry));
    int32_t px = 0, py = 0;
    if (intItem(entry, 2, &px) && intItem(entry, 3, &py)) bitmap.SetPosition(originX + px, originY + py);
    bitmap.SetFlags(kQTwoDOnDemand);
    bitmap.Show(-1.0f);
    bitmap.Invalidate();
    if (!bitmap.owner) AddObject(&bitmap);
  }

  QRdrNode* textList = qRdrFindKey(node, "BACKGROUND_TEXT");
  for (int k = 0; k < std::min(itemCount(textList), kQTwoDDialogTexts - 1); ++k) {
    QRdrNode* entry = item(textList, k + 1);
    const char* name = stringItem(entry, 1);
    int32_t px = 0, py = 0, font = 0;
    if (!name || !intItem(entry, 2, &px) || !intItem(entry, 3, &py) || !intItem(entry, 4, &font)) continue;
    if (!texts[k]) texts[k] = new CQTwoDFlashText();
    CQTwoDFlashText* text = texts[k];
    text->SetText(qLocTextByName(name));
    text->SetPosition(px + originX, py + originY);
    text->ApplyDialogFont(this, font);
    text->Show(-1.0f);
    if (!text->owner) AddObject(text);
  }

  if (QRdrNode* soundList = qRdrFindKey(node, "BACKGROUND_SOUNDS"); isList(soundList)) {
    soundCount = std::min(qRdrListSize(soundList), kQTwoDDialogSounds);
    firstSound = 0;
    soundsOff = 0;
    for (int e = 1; e < soundCount; ++e) {
      QRdrNode* entry = item(soundList, e);
      QTwoDDialogSound& slot = sounds[e - 1];
      slot = QTwoDDialogSound{};
      const char* name = stringValue(entry);
      if (!name) continue;
      floatItem(entry, 2, &slot.volume);
      if (const int track = qSndCdPickTrack(name)) {
        slot.isCd = 1;
        slot.track = track;
      } else {
        slot.sound = qSndFind(name);
      }
    }
  }

  if (!keepBackground) {
    const int32_t off = soundsOff;
    soundsOff = 1;
    Activate(true);
    if (qVidRenderMode == 0) CQTwoDInputGroup::Run(0.0f);
    freeCapture(composed);
    composed = qVidCaptureBuffer(1);
    Activate(false);
    DrawBackground();
    soundsOff = off;
  }

  if (QRdrNode* c = qRdrFindKey(node, "CURSOR"); isList(c)) {
    if (const char* name = stringValue(qRdrFindKey(c, "BITMAP"))) {
      dialogCursor.LoadImageCaptured(name);
      SetCursor(&dialogCursor);
    }
    int32_t flag = 0;
    if (qRdrKeyBool(c, "CENTER", &flag)) dialogCursor.centred = flag;
    flag = 1;
    QRdrNode* cap = qRdrFindKey(c, "CAPTURE");
    if (cap) qRdrNodeBool(cap, &flag);
    dialogCursor.SetCapture(flag != 0);
  }
  qVidUnlockBackBuffer();
  return true;
}

bool BindButton(CQTwoDDialog* dialog, QRdrNode* node, CQTwoDButton* button, const char* name) {
  QRdrNode* p = node && name ? qRdrFindKey(qRdrFindKey(node, "BUTTONS"), name) : nullptr;
  if (!p || !button) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "BindButton( %s ) failed", name ? name : "");
    return false;
  }
  button->ReadButtonDefinition(p, dialog);
  button->Finalize();
  return true;
}

bool CQTwoDDialog::BindButton(CQTwoDButton* button, const char* name) {
  return ::BindButton(this, definition, button, name);
}

bool CQTwoDDialog::BindPrimitive(CQTwoDObject* object, const char* name) {
  if (!definition || !object) return false;
  QRdrNode* p = name ? qRdrFindKey(qRdrFindKey(definition, "PRIMITIVES"), name) : nullptr;
  if (!p) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "BindPrimitive( %s ) failed", name ? name : "");
    return false;
  }
  if (!object->owner) AddObject(object);
  const bool result = object->ReadDefinition(p, this);
  QRdrNode* trap = qRdrFindKey(p, "MOUSETRAP");
  int32_t r[4];
  if (intItem(trap, 1, &r[0]) && intItem(trap, 2, &r[1]) && intItem(trap, 3, &r[2]) && intItem(trap, 4, &r[3]))
    mouseTrap = QVidRect{r[0] + originX, r[1] + originY, r[2] + originX, r[3] + originY};
  const QVidRect at{object->GetX(), object->GetY(), object->GetX(), object->GetY()};
  object->SetBackground(composed, &at);
  object->SetFlags(kQTwoDOnDemand);
  return result;
}
