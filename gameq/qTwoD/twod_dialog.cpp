// The 2D object system: the module's drawing bracket, the object base,
// groups with their mouse dispatch, the cursor, dialogs read from dialog
// files, and the screen classes.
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
#include "qtwod_internal.h"
#include "qvid.h"

using namespace qtwod;

namespace {

// ORed into an object's flags by Invalidate(). 12 sets two bits and 4 sets one, and Update() uses
// up one dirty flag per call, so with double buffering a change is drawn in two successive
// updates, one for each buffer.
int32_t gRedrawMask = 12;
uint8_t gHardware = 0;
uint8_t gInitialised = 0;
QTwoDMouseSource gMouseSource = nullptr;
int (*gFastMenu)() = nullptr;

// With the tile path off, 2D drawing in Direct3D video mode goes to the
// locked render buffer, as with the hardware switch off.
constexpr bool kTilePath = true;

// Depth of the 2D layer's quads: in front of everything the 3D scene drew.
constexpr float kTwoDDepth = 0.9999f;


}  // namespace

// ---- the module ------------------------------------------------------------------

int qTwoD_Init() {
  gInitialised = 1;
  gHardware = 1;
  return 1;
}

// Asked again on every draw and at both ends of the drawing bracket, so the hardware switch and
// the video mode must not change between qTwoDBeginDraw() and qTwoDEndDraw(); otherwise a scene
// would be begun and a buffer unlocked, or the reverse.
bool qTwoDIsHardware() { return kTilePath && qVidRenderMode == 1 && gHardware != 0; }

// Returns the earlier setting so that a caller can switch for a while and put it back.
bool qTwoDSetHardware(bool on) {
  const bool previous = gHardware != 0;
  gHardware = on ? 1 : 0;
  return previous;
}

void qTwoDSetDoubleBuffered(bool on) { gRedrawMask = on ? 12 : 4; }
int32_t qTwoDGetRedrawMask() { return gRedrawMask; }

// Opens one of three targets: a 3D scene with filtering off, the locked render buffer, or the
// locked back buffer. qTwoDEndDraw() makes the same choice to close it, so the two calls must be
// paired.
void qTwoDBeginDraw() {
  if (qTwoDIsHardware()) {
    qVidBeginScene();
    qVidSetFiltering(0);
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
    qVidSetFiltering(1);
    qVidEndScene();
    return;
  }
  // Both deferred lists have to be drawn while the buffer is still locked, so they come before the
  // unlock.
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

namespace {

QVidRect intersect(const QVidRect& a, const QVidRect& b);

// One power-of-two piece of an image as a texture of the 3D device.
struct QTwoDTile {
  QVidRect rect;  // in image pixels, sides powers of two
  QVidRect inside;  // the part of it inside the image
  // Its source field points at rect in this same tile, so a tile must keep its address for life.
  // That is why a set holds pointers: tiles stored by value would move when the vector grows.
  QTextureEntry entry;  // the texture: the image's pixels within rect
  float u0, v0, u1, v1;  // of the inside part
};

// An image's tiles, made on its first draw by the 3D device.
struct QTwoDTileSet {
  uint8_t rebuild;  // the pixels changed: upload every tile again
  QImage* image;
  std::vector<QTwoDTile*> tiles;
};

QTwoDTileSet* tilesOf(const QImage* image) { return static_cast<QTwoDTileSet*>(image->twoD); }

// Leaves image->twoD alone. A caller freeing an attached set must clear that pointer itself, as
// qTwoDFreeImageTiles() does.
void freeTileSet(QTwoDTileSet* set) {
  for (QTwoDTile* t : set->tiles) {
    qVidFreeTexture(t->entry.hwTexture);
    delete t;
  }
  delete set;
}

QTwoDTileSet* buildTileSet(QImage* image) {
  std::vector<QTwoDTileRect> rects;
  qTwoDSplitTiles(QVidRect{0, 0, image->width, image->height}, &rects);
  auto* set = new QTwoDTileSet{0, image, {}};
  for (const QTwoDTileRect& r : rects) {
    auto* t = new QTwoDTile{};
    t->rect = r.tile;
    t->inside = intersect(r.tile, QVidRect{0, 0, image->width, image->height});
    const float w = static_cast<float>(r.tile.right - r.tile.left), h = static_cast<float>(r.tile.bottom - r.tile.top);
    // Coordinates are fractions of the tile, not of the image. A 20 by 16 image gets a second tile
    // spanning columns 16 to 32, of which the image fills 16 to 20, so u1 = (20 - 16) / 16 = 0.25.
    t->u0 = static_cast<float>(t->inside.left - r.tile.left) / w;
    t->v0 = static_cast<float>(t->inside.top - r.tile.top) / h;
    t->u1 = static_cast<float>(t->inside.right - r.tile.left) / w;
    t->v1 = static_cast<float>(t->inside.bottom - r.tile.top) / h;
    t->entry.image = image;
    t->entry.source = &t->rect;
    std::snprintf(t->entry.name, sizeof t->entry.name, "%s", "2dbitmap");
    t->entry.hwTexture = qVidCreateTexture(&t->entry);
    set->tiles.push_back(t);
  }
  // An image with no width or height yields no tiles. Nothing is attached to it then, and the
  // caller draws nothing.
  if (set->tiles.empty()) {
    freeTileSet(set);
    return nullptr;
  }
  image->twoD = set;
  return set;
}

// Rectangles that touch on an edge meet (bounds inclusive).
bool meets(const QVidRect& a, const QVidRect& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// One tile's quad: the part of its inside within the source (or all of it),
// placed with the source's top left at (x, y).
void drawTile(QTwoDTile& t, int x, int y, const QVidRect* source) {
  QVidRect part = t.inside;
  int ox = x, oy = y;
  float u0 = t.u0, v0 = t.v0, u1 = t.u1, v1 = t.v1;
  if (source) {
    part = intersect(t.inside, *source);
    // Shifts image coordinates so that the source's corner lands on (x, y). With x = 100 and
    // source->left = 10, ox is 90, and image column 10 is drawn at 90 + 10 = 100.
    ox = x - source->left;
    oy = y - source->top;
    const float w = static_cast<float>(t.rect.right - t.rect.left), h = static_cast<float>(t.rect.bottom - t.rect.top);
    u0 = static_cast<float>(part.left - t.rect.left) / w;
    v0 = static_cast<float>(part.top - t.rect.top) / h;
    u1 = static_cast<float>(part.right - t.rect.left) / w;
    v1 = static_cast<float>(part.bottom - t.rect.top) / h;
  }
  // Added to all four corners alike, so the quad moves but keeps its size.
  const float off = qVidTexelPixelOffset;
  const float l = static_cast<float>(part.left + ox) + off, r = static_cast<float>(part.right + ox) + off;
  const float tp = static_cast<float>(part.top + oy) + off, b = static_cast<float>(part.bottom + oy) + off;
  QVidTLVertex quad[4] = {{l, tp, kTwoDDepth, kTwoDDepth, 0xFFFFFFFFu, 0xFF000000u, u0, v0},
                          {r, tp, kTwoDDepth, kTwoDDepth, 0xFFFFFFFFu, 0xFF000000u, u1, v0},
                          {r, b, kTwoDDepth, kTwoDDepth, 0xFFFFFFFFu, 0xFF000000u, u1, v1},
                          {l, b, kTwoDDepth, kTwoDDepth, 0xFFFFFFFFu, 0xFF000000u, u0, v1}};
  // The vertex array pointer is global and quad lives on this stack frame, so the old pointer must
  // be back in place before the function returns.
  QVidTLVertex* const saved = qVidVertexArray;
  qVidVertexArray = quad;
  qVidPrimitiveType = 6;
  qVidD3DSetTextureState(&t.entry, 0);
  qVidVertexArray = saved;
}

}  // namespace

// The software path hands everything to the blitter. The hardware path builds the tiles on the
// first draw, uploads them again if they were marked, and then draws each tile that meets the
// source. key is used by the software path only, and the result is 0 in every case.
int qTwoDDrawImage(QImage* image, int x, int y, int key, const QVidRect* source) {
  if (!image) return 0;
  if (!qTwoDIsHardware()) {
    qRndrBlitImage(image, x, y, key, source);
    return 0;
  }
  QTwoDTileSet* set = tilesOf(image);
  if (!set && !(set = buildTileSet(image))) return 0;
  if (set->rebuild) {
    for (QTwoDTile* t : set->tiles) qVidReloadTexture(&t->entry);
    set->rebuild = 0;
  }
  for (QTwoDTile* t : set->tiles) {
    // meets() counts a shared edge, so a tile that only touches the source still passes.
    // intersect() then gives it a part of no width or height, and its quad covers nothing.
    if (source && !meets(t->inside, *source)) continue;
    drawTile(*t, x, y, source);
  }
  return 0;
}

void qTwoDFreeImageTiles(QImage* image) {
  if (!image) return;
  if (QTwoDTileSet* set = tilesOf(image)) freeTileSet(set);
  image->twoD = nullptr;
}

// Only sets a flag. The upload waits for the next hardware draw, so several pixel changes between
// two draws cost one upload. An image without tiles needs no mark, since its first draw builds
// them.
void qTwoDMarkImageTiles(QImage* image) {
  if (image && image->twoD) tilesOf(image)->rebuild = 1;
}

int qTwoDFloorPow2(int n) {
  if (n <= 1) return 1;
  // Climbs to the first power of two not below n and steps back one if it overshot: 100 stops at
  // 128 and gives 64, while 64 stops at 64 and gives 64. Values of 1 and below give 1.
  int p = 2;
  while (p < n && p < (1 << 30)) p *= 2;
  return p == n ? n : p / 2;
}

namespace {

constexpr int kTileMax = 256, kTileMin = 16, kTileAspect = 8;

bool isPow2(int n) { return n > 0 && (n & (n - 1)) == 0; }

QVidRect intersect(const QVidRect& a, const QVidRect& b) {
  QVidRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Rectangles that do not overlap would come out with negative sides. They are clamped to an
  // empty rectangle, so callers can subtract sides without checking the sign.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// inside: the part of r that the tile stands for. An enlarged tile still
// stands only for the piece it was enlarged from, so no pixel is covered twice.
void splitTiles(QVidRect r, QVidRect inside, std::vector<QTwoDTileRect>* out) {
  const int w = std::abs(r.right - r.left), h = std::abs(r.bottom - r.top);
  if (w == 0 || h == 0) return;
  // A side below the minimum grows to the right or downwards while inside stays as it was, so the
  // tile may reach past the image. The recursion then goes on with the enlarged rectangle.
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
  // Oversized pieces lose 256 from their longer side at each step, and the remainder comes back
  // through splitTiles(). On equal sides the cut is made from the top.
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
  // Long strips are halved before the power-of-two cuts: 256 by 16 fails because 8 * 16 = 128 is
  // less than 256, and becomes two of 128 by 16, which pass. After that the longer side is cut
  // first, and a piece that needs no cut is stored.
  if (kTileAspect * h < w) cutLeft((r.left + r.right) / 2 - r.left);
  else if (kTileAspect * w < h) cutTop((r.top + r.bottom) / 2 - r.top);
  else if (w < h && !isPow2(h)) cutTop(qTwoDFloorPow2(h));
  else if (!isPow2(w)) cutLeft(qTwoDFloorPow2(w));
  else if (!isPow2(h)) cutTop(qTwoDFloorPow2(h));
  else if (inside.right > inside.left && inside.bottom > inside.top) out->push_back(QTwoDTileRect{r, inside});
}

}  // namespace

// Appends to tiles without clearing it, so a caller that reuses a vector must empty it first.
void qTwoDSplitTiles(const QVidRect& rect, std::vector<QTwoDTileRect>* tiles) {
  if (!tiles) return;
  // Rectangles are taken by their absolute sides from their top left.
  const int w = std::abs(rect.right - rect.left), h = std::abs(rect.bottom - rect.top);
  const int left = std::min(rect.left, rect.right), top = std::min(rect.top, rect.bottom);
  const QVidRect whole{left, top, left + w, top + h};
  splitTiles(whole, whole, tiles);
}

// Returns the device reader when no source was set, so the result can always be passed back to
// restore the earlier state. Passing null also goes back to the device reader.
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

// Assignment takes this object out of its own group first, because membership belongs to the
// object and not to its contents. Assigning an object to itself returns early and keeps it in its
// group. The background pointer is copied, so both objects then refer to the same image.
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

// Leaving the group here keeps the list from holding a pointer to a dead object. Objects may
// therefore be destroyed at any time outside a walk over the list.
CQTwoDObject::~CQTwoDObject() {
  if (owner) owner->RemoveObject(this);
}

void CQTwoDObject::Draw() { RestoreBackground(); }

void CQTwoDObject::RestoreBackground() {
  // clip goes in as the source rectangle, so it selects which part of the background image is put
  // back at the object's position.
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
  // Null keeps the clip rectangle already in place; it does not reset it.
  if (rect) clip = *rect;
}

void CQTwoDObject::Invalidate() { flags |= static_cast<uint32_t>(gRedrawMask); }

// An object without the on-demand flag is drawn at each update. An on-demand one is drawn only
// while a dirty flag is set, and each call clears just one of the two, so the second buffer gets
// its turn on the following update.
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
    // The time runs down only while the object is shown, and after the drawing, so even an object
    // with a time of 0 is handled once before it hides.
    if (flags & kQTwoDTimed) {
      displayTime -= seconds;
      if (displayTime <= 0.0f) Hide();
    }
    return;
  }
  // A hidden on-demand object with dirty flags pending has its background put back instead of
  // being drawn, again once per flag so that both buffers are covered.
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
// Run() asks this for each object before any mouse handler, passing whether the pointer is over
// it. Returning false skips all the handlers for that pass except AfterInput().
bool CQTwoDObject::AcceptsInput(CQTwoDInputGroup*, bool) { return true; }
void CQTwoDObject::AfterInput(CQTwoDInputGroup*, bool) {}

bool CQTwoDObject::HitTest(int px, int py) {
  if (flags & kQTwoDHidden) return false;
  const QVidRect* r = GetBounds();
  // Edges count as inside on all four sides. An object without bounds, as in this base class, is
  // never hit.
  return r && r->left <= px && px <= r->right && r->top <= py && py <= r->bottom;
}

void CQTwoDObject::Show(float seconds) {
  // Only a change from hidden to shown marks the object dirty. A negative time leaves the timer
  // untouched: it neither starts one nor stops one that is running.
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
  // The base class knows no size, so the extent is a single point at the position.
  if (out) *out = QVidRect{GetX(), GetY(), GetX(), GetY()};
}

bool CQTwoDObject::ReadDefinition(QRdrNode* node, CQTwoDDialog*) {
  if (!node) return false;
  int32_t p[2];
  QRdrNode* pos = qRdrFindKey(node, "POSITION");
  // Moves the object only if both numbers are there. A definition without a POSITION still counts
  // as read, and the result is false only for a null node.
  if (intItem(pos, 1, &p[0]) && intItem(pos, 2, &p[1])) SetPosition(p[0], p[1]);
  return true;
}

// Unlike Show(), a negative time here stops the timer and hides the object. A time of zero or more
// sets the timer but does not show a hidden object.
void CQTwoDObject::SetDisplayTime(float seconds) {
  displayTime = seconds;
  if (seconds >= 0.0f) {
    flags |= kQTwoDTimed;
  } else {
    flags &= ~kQTwoDTimed;
    flags |= kQTwoDHidden;
  }
}

// ---- groups -------------------------------------------------------------------------------

CQTwoDObjectGroup::~CQTwoDObjectGroup() {
  // The group does not own its objects, it only unlinks them. Clearing owner matters: an object
  // destroyed later would otherwise call RemoveObject() on a group that is gone.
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
  // New objects go to the end. Updates and mouse dispatch walk the list from the front, so an
  // object added later is drawn over an earlier one.
  if (last)
    last->next = object;
  else
    first = object;
  last = object;
  return 1;
}

// On success *previous is null when the object is the first in the list. On failure *previous is
// not written.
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
  // When the only object is removed, prev is null, so first and last both end up null.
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
    // The next link is read before the call, because Update() may take o out of the group or
    // delete it. The object after it must stay in the list during the call, or the walk goes
    // wrong.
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

// Run() draws through the base class's UpdateAll(), named in full there. An unqualified call would
// come back here and never end.
void CQTwoDInputGroup::UpdateAll(float seconds) { Run(seconds); }
void CQTwoDInputGroup::SetActive(int value) { active = value; }

// One frame of the group: read the mouse once, pass it to each object in list order, then draw the
// objects and finally the cursor. Returns 0 if the group is inactive and 1 otherwise.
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
      // Releasing the right button cancels a pending press wherever the pointer is. The pressed
      // bit is cleared before OnCancel(), so the handler already sees the new state.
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
        // pressMask says which left button states count as a press. The pressed bit keeps
        // OnPress() from repeating while such a state lasts.
        if ((l & pressMask) && !(o->inputState & kQTwoDPressed)) {
          o->inputState |= kQTwoDPressed;
          o->OnPress();
        }
        // On a left release OnClick() comes before OnRelease(), and OnRelease() also needs the
        // pressed bit to be still set after the click handler has run.
        if (l & kQTwoDButtonReleased) o->OnClick();
        if (r & kQTwoDButtonReleased) o->OnRightClick();
        if (l & (kQTwoDButtonPressed | kQTwoDButtonHeld)) o->OnDrag(mx, my);
        if ((l & kQTwoDButtonReleased) && (o->inputState & kQTwoDPressed)) o->OnRelease();
      } else {
        // Outside the object, a left button state in cancelMask ends the press. If the state is
        // not in the mask the press survives, and the object goes on receiving OnDrag() with the
        // pointer away from it.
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
  // The order matters in software drawing. The old cursor is erased before the objects draw, and
  // the cursor takes its new copy of the screen only after they have drawn. Otherwise the erase
  // would wipe out fresh drawing, or the copy would contain the old cursor.
  if (cursor) cursor->RestoreBackground();
  // The device's target is cleared before every frame and keeps nothing of
  // the last one, so objects drawn only on demand are drawn again each frame.
  if (qTwoDIsHardware())
    for (CQTwoDObject* o = first; o; o = o->next) o->Invalidate();
  // A handler may have deactivated the group during the dispatch above. UpdateAll() checks active
  // again and then draws nothing.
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
  // Cleared first, while the two pointers can still be compared, so that background never refers
  // to a released capture.
  if (background == saved) background = nullptr;
  freeCapture(saved);
}

void CQTwoDCursor::SaveUnder() {
  if (!capture || !image) return;
  FreeSaved();
  const int w = image->width, h = image->height;
  // Two bytes for each 16 bit pixel: a 32 by 32 cursor takes 2048 bytes. A cursor image without
  // width or height gets no block.
  auto* block = w > 0 && h > 0 ? static_cast<uint16_t*>(std::calloc(static_cast<size_t>(w) * h, 2)) : nullptr;
  if (block) {
    saved = qImgNew();
    if (saved) {
      qImgSetSize(saved, w, h);
      // With this flag the image owns the block, so freeing the image frees the pixels too. The
      // block is freed by hand only when no image could be made for it.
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
    // The part of the cursor that lies on the screen, in the cursor's own coordinates. At x = -5
    // and w = 32 the left side is 0 + 5 = 5; at x = 630 on a 640 wide buffer the right side is 640
    // - 630 = 10.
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

// Takes a new copy of the screen at each move, so the old cursor must already be erased when this
// is called, as Run() sees to.
void CQTwoDCursor::SetPosition(int px, int py) {
  CQTwoDBitmap::SetPosition(px, py);
  SaveUnder();
}

void CQTwoDCursor::Draw() {
  // Clamping the position goes with the clip set by SaveUnder(): at x = -5 the drawing starts at
  // screen column 0 with image column 5.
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
    // Cleared before the base class destructor runs, so that it finds no images to release.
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
  // Input is refused only when the owner is a screen dialog whose flag is not zero. In another
  // kind of dialog, or in none, the button always accepts it.
  return !ownerDialog || !screen || screen->GetFlag() == 0;
}

const QVidRect* CQTwoDScreenButton::GetBounds() {
  // Only while ReadButtonDefinition() is running, and only if the source set by
  // qTwoDSetFastMenuSource() reports non-zero, does the button have no bounds.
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
  // Does nothing if the button's owner is not a screen dialog: the cast then gives null.
  if (auto* screen = dynamic_cast<CQTwoDScreenDialog*>(ownerDialog)) screen->OnCommand(commandId, a, b);
}

bool CQTwoDShowAction::Start() {
  if (object_) {
    object_->Show(-1.0f);
    // Show() marks the object dirty only if it was hidden, so this makes sure that one already
    // visible is drawn again too.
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
    // This has to happen here, while the group part of the dialog still exists, because each text
    // removes itself from the list as it is destroyed.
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
  // On success the tree stays loaded, because definition points into it and BindButton() and
  // BindPrimitive() look up their entries there later. On failure it is freed at once.
  const bool ok = LoadNamed(fileTree, dialogName, keepBackground);
  if (!ok) FreeDefinition();
  return ok;
}

bool CQTwoDDialog::LoadNamed(QRdrNode* tree, const char* dialogName, bool keepBackground) {
  if (!tree || !dialogName) return false;
  // The tree stays the caller's here. It must outlive any later binding, since only a pointer into
  // it is kept.
  return ReadDefinition(tree, qRdrFindKey(tree, dialogName), keepBackground);
}

void CQTwoDDialog::FreeDefinition() {
  if (fileTree) qRdrFree(fileTree);
  fileTree = nullptr;
  // Has to be cleared together with the tree, as it may point into it. After this a primitive can
  // no longer be bound until another definition is read.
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
  // The dialog takes over the image and releases it in its destructor or when another one replaces
  // it.
  composed = img;
}

int CQTwoDDialog::Activate(bool on) {
  const int previous = active;
  // Only a real change does anything, so activating an active dialog does not restart its sounds.
  // Deactivating stops the voices but lets a CD track play on.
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

// Starts at most one entry: the first from firstIndex on that has a track or a sound. If that is
// not a CD track, or nothing is playable, the CD is stopped. With soundsOff set, nothing is
// touched, not even the CD.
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
  // An entry lacking a valid index, a face or a height is skipped whole, and its slot in the table
  // stays as it was.
  if (!intItem(entry, 1, &index) || index < 0 || index >= kQTwoDDialogFonts || !face || !intItem(entry, 3, &height))
    return;
  QTwoDDialogFont& f = table[index];
  f.valid = 1;
  std::snprintf(f.face, sizeof f.face, "%s", face);
  f.height = height;
  if (QRdrNode* colour = item(entry, 4); isList(colour)) {
    // A colour whose first element is itself a list holds two colours, front and back. Otherwise
    // the list is one colour and the back colour becomes 0.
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
    // Stored as 0 for left, 1 for centre and 2 for right. The words must match exactly, and any
    // other leaves the alignment as it was.
    if (std::strcmp(align, "LEFT") == 0) f.alignment = 0;
    else if (std::strcmp(align, "RIGHT") == 0) f.alignment = 2;
    else if (std::strcmp(align, "CENTER") == 0) f.alignment = 1;
  }
}

}  // namespace

bool CQTwoDDialog::ReadDefinition(QRdrNode* tree, QRdrNode* node, bool keepBackground) {
  if (!tree || !isList(node)) return false;
  definition = node;
  // Held until just before the return at the end, because the captures and the trial drawing below
  // work on this buffer. A new early return in between would have to unlock it.
  qVidLockBackBuffer();
  if (!keepBackground) {
    freeCapture(captured);
    // The screen as it was before the dialog. It serves as the background of the videos and is put
    // back by DrawBackground().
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
    // The bitmaps belong to the dialog and are used again when a second definition is read. They
    // are then already in the group, and AddObject() would refuse them and report an error.
    if (!bitmap.owner) AddObject(&bitmap);
  }

  QRdrNode* videoList = qRdrFindKey(node, "BACKGROUND_VIDEOS");
  for (int k = 0; k < std::min(itemCount(videoList), kQTwoDDialogVideos - 1); ++k) {
    QRdrNode* entry = item(videoList, k + 1);
    CQTwoDVideo& video = videos[k];
    video.Open(stringValue(entry));
    int32_t px = 0, py = 0;
    if (intItem(entry, 2, &px) && intItem(entry, 3, &py)) video.SetPosition(originX + px, originY + py);
    if (QRdrNode* colour = item(entry, 4); isList(colour)) video.SetKeyColour(packColour(rgbOf(colour)));
    video.Show(-1.0f);
    video.Invalidate();
    video.SetBackground(captured, nullptr);
    video.FitClipRect();
    if (!video.owner) AddObject(&video);
  }

  QRdrNode* textList = qRdrFindKey(node, "BACKGROUND_TEXT");
  for (int k = 0; k < std::min(itemCount(textList), kQTwoDDialogTexts - 1); ++k) {
    QRdrNode* entry = item(textList, k + 1);
    const char* name = stringItem(entry, 1);
    int32_t px = 0, py = 0, font = 0;
    // An entry without a name, position or font is passed over. Its slot stays unused by this
    // definition, and later entries do not move up.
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
    // Item 0 is not a sound, so entry e fills slot e - 1: a list of size 3 fills sounds[0] and
    // sounds[1].
    for (int e = 1; e < soundCount; ++e) {
      QRdrNode* entry = item(soundList, e);
      QTwoDDialogSound& slot = sounds[e - 1];
      slot = QTwoDDialogSound{};
      const char* name = stringValue(entry);
      if (!name) continue;
      floatItem(entry, 2, &slot.volume);
      // A name is tried as a CD track first, and only when that gives 0 is it looked up as an
      // ordinary sound.
      if (const int track = qSndCdPickTrack(name)) {
        slot.isCd = 1;
        slot.track = track;
      } else {
        slot.sound = qSndFind(name);
      }
    }
  }

  if (!keepBackground) {
    // Takes a picture of the screen with the dialog's background objects on it. The dialog is
    // activated without sound, drawn once in video mode 0 with no time passing, captured into
    // composed and deactivated. The old screen is then put back and soundsOff restored.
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

  // Comes after the capture above, so that the cursor read here is not drawn into the composed
  // picture.
  if (QRdrNode* c = qRdrFindKey(node, "CURSOR"); isList(c)) {
    if (const char* name = stringValue(qRdrFindKey(c, "BITMAP"))) {
      dialogCursor.LoadImageCaptured(name);
      SetCursor(&dialogCursor);
    }
    int32_t flag = 0;
    if (qRdrKeyBool(c, "CENTER", &flag)) dialogCursor.centred = flag;
    // Capture is on unless a CAPTURE entry turns it off.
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
  // The definition must be read before Finalize(). The reader's result is not passed on: true here
  // means that the entry was found, not that all of it was understood.
  button->ReadButtonDefinition(p, dialog);
  button->Finalize();
  return true;
}

bool CQTwoDDialog::BindButton(CQTwoDButton* button, const char* name) {
  // The leading :: is needed, because inside the class the plain name finds only this member
  // function.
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
  // Read before the background is set below, since reading may move the object and the rectangle
  // there is taken from its final position.
  const bool result = object->ReadDefinition(p, this);
  QRdrNode* trap = qRdrFindKey(p, "MOUSETRAP");
  int32_t r[4];
  if (intItem(trap, 1, &r[0]) && intItem(trap, 2, &r[1]) && intItem(trap, 3, &r[2]) && intItem(trap, 4, &r[3]))
    mouseTrap = QVidRect{r[0] + originX, r[1] + originY, r[2] + originX, r[3] + originY};
  const QVidRect at{object->GetX(), object->GetY(), object->GetX(), object->GetY()};
  // composed and not captured: erasing the object must bring back the dialog's own images and
  // texts, not the bare screen behind the dialog.
  object->SetBackground(composed, &at);
  object->SetFlags(kQTwoDOnDemand);
  return result;
}
