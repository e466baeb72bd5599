// Displays and surfaces, shared by both back ends: every surface is a block
// of system memory, so locks, fills and blits are the same everywhere; only
// showing the front surface differs (plat_video_sdl.cpp, plat_video_headless.cpp).
#include "plat_video.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "plat_core_internal.h"
#include "plat_test.h"
#include "plat_video_internal.h"
#include "plat_video_test.h"

// Keeps displays and their 16-bit surfaces in one global state and moves pixels between surfaces
// in plain memory. A caller opens a display, sets a mode, then makes a front surface, whose size
// comes from that mode. Fills, blits and flips check the lost and locked flags, change the pixels,
// and present the picture when a front surface was changed. The state owns displays and surfaces,
// so the pointers between them are plain links that have to be cleared when something is dropped.
// One mutex guards the two lists and the test options; it is not recursive, which decides where
// functions may call each other.
struct PlatDisplay {
  int device = 0;
  PlatWindow* window = nullptr;
  bool fullScreen = false;
  int w = 0, h = 0, bits = 0;
  PlatSurface* primary = nullptr;
};

// A surface with its own zero-filled pixel block. The display, chain and depth pointers own
// nothing; ownership lies in the surface list of VideoState. The lost and locked flags gate fills,
// blits and new locks, and the key range counts only once keyed is set.
struct PlatSurface {
  enum class Kind { Plain, Front, Back, Depth };
  PlatDisplay* display = nullptr;
  Kind kind = Kind::Plain;
  int w = 0, h = 0;
  int32_t pitch = 0;
  std::unique_ptr<uint8_t[]> memory;
  PlatPlacement placement = PlatPlacement::System;
  bool for3D = false;
  PlatSurface* chain = nullptr;  // a front surface's back buffer, or a back buffer's front
  PlatSurface* depth = nullptr;
  bool locked = false;
  bool lost = false;
  bool keyed = false;
  uint16_t keyLow = 0, keyHigh = 0;
};

namespace {

// Limits of one surface side; the largest display mode is 1600 x 1200.
constexpr int kMaxSide = 8192;

// Holds what the whole module shares. The mutex covers the options and both lists; presents is
// atomic because it is raised and read without that mutex.
struct VideoState {
  std::mutex mutex;
  PlatTestVideoOptions options;
  std::vector<std::unique_ptr<PlatDisplay>> displays;
  std::vector<std::unique_ptr<PlatSurface>> surfaces;
  std::atomic<uint32_t> presents{0};
  // Set and called on the main thread only.
  void (*presentHook)(void*) = nullptr;
  void* presentHookUser = nullptr;
};

VideoState& video() {
  static VideoState* s = new VideoState;  // never destroyed: static destructors may still close video
  return *s;
}

// The 16-bit modes a display lists when a test gives none.
const int kModes[][2] = {{320, 200}, {320, 240}, {640, 400}, {640, 480}, {800, 600},
                         {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1200}};

// Green masks tell the two layouts apart: five green bits give 0x03E0 (5-5-5), and other option
// values give 0x07E0 (5-6-5). Other functions here test for g == 0x03E0 to recognise 5-5-5.
PlatPixelFormat displayFormat() {
  if (video().options.displayGreenBits == 5) return PlatPixelFormat{16, 0x7C00, 0x03E0, 0x001F, 0};
  return PlatPixelFormat{16, 0xF800, 0x07E0, 0x001F, 0};
}

// Compares addresses without following d, so null or a closed display simply gives false. The
// caller must hold the mutex, since the list is walked.
bool isDisplay(PlatDisplay* d) {
  for (auto& p : video().displays)
    if (p.get() == d) return true;
  return false;
}

// Shared maker of all surface kinds; the caller holds the mutex. It returns null for a missing
// display, a side outside 1 to kMaxSide, or when the pixel memory cannot be had, and then nothing
// has been added to the list.
PlatSurface* newSurface(PlatDisplay* d, int w, int h, PlatSurface::Kind kind) {
  if (!d || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return nullptr;
  auto s = std::make_unique<PlatSurface>();
  s->display = d;
  s->kind = kind;
  s->w = w;
  s->h = h;
  int pad = std::max(0, video().options.pitchPadBytes);
  // Two bytes a pixel plus the test's padding rounded up to an even number, so that rows stay
  // aligned for 16-bit access. A width of 640 with a pad of 3 gives 1280 + 4 = 1284 bytes. Code
  // walking rows must therefore step by pitch and not by width.
  s->pitch = w * 2 + (pad + 1) / 2 * 2;
  size_t bytes = static_cast<size_t>(s->pitch) * static_cast<size_t>(h);
  // The trailing parentheses zero the block, so a new surface starts out as all zero pixels.
  s->memory.reset(new (std::nothrow) uint8_t[bytes]());
  if (!s->memory) return nullptr;
  PlatSurface* raw = s.get();
  video().surfaces.push_back(std::move(s));
  return raw;
}

// Clears the links other objects hold to s, as a depth attachment or as the display's primary,
// before the erase frees it. It follows s->display, so the display must still exist. The chain
// link is left to the caller.
void dropSurface(PlatSurface* s) {
  auto& all = video().surfaces;
  for (auto& other : all)
    if (other->depth == s) other->depth = nullptr;
  if (s->display && s->display->primary == s) s->display->primary = nullptr;
  all.erase(std::remove_if(all.begin(), all.end(), [s](const auto& p) { return p.get() == s; }),
            all.end());
}

void releaseLocked(PlatSurface* s) {
  if (s->kind == PlatSurface::Kind::Back && s->chain) return;  // owned by its front surface
  if (s->kind == PlatSurface::Kind::Front && s->chain) {
    // The back buffer goes first, while s still leads to it. Erasing it from the list moves only
    // the owning pointers, so s itself stays valid for the second drop.
    s->chain->chain = nullptr;
    dropSurface(s->chain);
  }
  dropSurface(s);
}

// The pitch is in bytes, so the offset is worked out on the byte pointer before the cast to
// pixels. No range check is made on y.
uint16_t* rowOf(PlatSurface* s, int y) {
  return reinterpret_cast<uint16_t*>(s->memory.get() + static_cast<ptrdiff_t>(y) * s->pitch);
}

// The whole surface for null; false when the rectangle is empty or leaves it.
bool rectIn(const PlatSurface* s, const PlatRect* r, PlatRect* out) {
  if (!r) {
    *out = PlatRect{0, 0, s->w, s->h};
    return true;
  }
  // Right and bottom are exclusive: on a 640 x 480 surface {0, 0, 640, 480} passes, while a right
  // of 641 or a left equal to right is refused. Nothing is clipped to fit.
  if (r->left < 0 || r->top < 0 || r->right > s->w || r->bottom > s->h || r->left >= r->right ||
      r->top >= r->bottom)
    return false;
  *out = *r;
  return true;
}

// Sends the front surface to the back end in use. With count false the picture is shown again
// without raising the present count or calling the hook. A display with no window draws nothing
// but is still counted.
void show(PlatDisplay* d, bool count) {
  PlatSurface* front = d ? d->primary : nullptr;
  if (!front) return;
  PlatPixelFormat f = displayFormat();
  platvideo::Picture pic{rowOf(front, 0), front->w, front->h, front->pitch, f.g == 0x03E0};
  if (platIsHeadless()) {
    platvideo::headlessPresent(pic);
  } else if (d->window && d->window->sdl) {
    platvideo::sdlPresent(d->window->sdl, pic);
  }
  if (count) {
    ++video().presents;
    VideoState& v = video();
    // The callers reach this point without holding the mutex, so a hook may itself call functions
    // that take it.
    if (v.presentHook && platTestActive() && platIsMainThread()) v.presentHook(v.presentHookUser);
  }
}

void shownIfFront(PlatSurface* s) {
  if (s->kind == PlatSurface::Kind::Front) show(s->display, true);
}

// Common gate for locks and fills. Loss is tested before the lock flag, so a surface that is both
// reports Lost.
PlatStatus usable(PlatSurface* s) {
  if (!s) return PlatStatus::InvalidArg;
  if (s->lost) return PlatStatus::Lost;
  if (s->locked) return PlatStatus::Busy;
  return PlatStatus::Ok;
}

// Starts a test from an empty state: the lists, options, present count, hook and headless screen
// are all reset, so nothing carries over from an earlier test.
void testBegin(const PlatTestOptions&) {
  VideoState& v = video();
  std::lock_guard<std::mutex> lock(v.mutex);
  v.surfaces.clear();
  v.displays.clear();
  v.options = PlatTestVideoOptions{};
  v.presents = 0;
  v.presentHook = nullptr;
  v.presentHookUser = nullptr;
  platvideo::headlessReset();
}

// Returns how many displays and surfaces were still open, then frees them. A back buffer in a
// chain is not counted, as its front releases it: one open display with a front and back buffer
// gives 2. The present count and hook stay until the next testBegin.
int testEnd() {
  VideoState& v = video();
  std::lock_guard<std::mutex> lock(v.mutex);
  int open = static_cast<int>(v.displays.size());
  for (auto& s : v.surfaces)
    if (!(s->kind == PlatSurface::Kind::Back && s->chain)) ++open;
  v.surfaces.clear();
  v.displays.clear();
  v.options = PlatTestVideoOptions{};
  platvideo::headlessReset();
  return open;
}

// The initialiser does the work: it registers the two functions as a pair while static objects are
// being set up.
[[maybe_unused]] const bool gHooksRegistered = platTestRegisterHooks({testBegin, testEnd});

}  // namespace

// Starts from a zeroed structure, so a capability not assigned here reads as false or zero.
PlatDevice3DCaps platDevice3DReferenceCaps() {
  PlatDevice3DCaps c{};
  c.hardware = true;
  c.rgb = true;
  c.depthBits = 16;
  c.maxTexW = 256;
  c.maxTexH = 256;
  c.powerOfTwo = true;
  c.squareOnly = false;
  c.clampAddress = true;
  c.blendZero = true;
  c.blendSrcColour = true;
  c.modulate = true;
  c.maxStages = 3;
  c.maxTextures = 2;
  c.fmt565 = c.fmt555 = c.fmt1555 = c.fmt4444 = true;
  std::snprintf(c.name, sizeof c.name, "%s", "reference");
  std::snprintf(c.description, sizeof c.description, "%s", "Reference 3D device");
  return c;
}

// ---- displays ---------------------------------------------------------------

int platDisplayCount() {
  std::lock_guard<std::mutex> lock(video().mutex);
  return static_cast<int>(video().options.displays.size());
}

bool platDisplayInfo(int i, PlatDisplayInfo* out) {
  std::lock_guard<std::mutex> lock(video().mutex);
  const auto& all = video().options.displays;
  if (!out || i < 0 || i >= static_cast<int>(all.size())) return false;
  const PlatTestDisplay& t = all[i];
  *out = PlatDisplayInfo{};
  // Name and description are written before infoFails is looked at, so a caller still gets them
  // when the result is false. Text too long for its array is cut short and stays terminated.
  std::snprintf(out->name, sizeof out->name, "%s", t.name.c_str());
  std::snprintf(out->description, sizeof out->description, "%s", t.description.c_str());
  if (t.infoFails) return false;
  out->nonLocalMemory = t.nonLocalMemory;
  // The driver list is capped at the size of the fixed array in PlatDisplayInfo; further drivers
  // are dropped.
  out->driverCount = static_cast<int>(std::min<size_t>(t.drivers.size(), kPlatMaxDrivers3D));
  for (int k = 0; k < out->driverCount; ++k) out->drivers[k] = t.drivers[k];
  return true;
}

int platDisplayModeCount(int i) {
  std::lock_guard<std::mutex> lock(video().mutex);
  const auto& all = video().options.displays;
  if (i < 0 || i >= static_cast<int>(all.size())) return 0;
  if (!all[i].modes.empty()) return static_cast<int>(all[i].modes.size());
  return static_cast<int>(std::size(kModes));
}

bool platDisplayModeAt(int i, int m, int* w, int* h, int* bits) {
  std::lock_guard<std::mutex> lock(video().mutex);
  const auto& all = video().options.displays;
  if (i < 0 || i >= static_cast<int>(all.size()) || m < 0) return false;
  int mw, mh, mb;
  if (!all[i].modes.empty()) {
    // A test's mode entry needs three numbers: width, height and bits. A shorter entry is refused
    // here although platDisplayModeCount still counts it, so a loop over modes has to go on after
    // a false.
    if (m >= static_cast<int>(all[i].modes.size()) || all[i].modes[m].size() < 3) return false;
    mw = all[i].modes[m][0];
    mh = all[i].modes[m][1];
    mb = all[i].modes[m][2];
  } else {
    if (m >= static_cast<int>(std::size(kModes))) return false;
    mw = kModes[m][0];
    mh = kModes[m][1];
    mb = 16;
  }
  if (w) *w = mw;
  if (h) *h = mh;
  if (bits) *bits = mb;
  return true;
}

PlatDisplay* platDisplayOpen(PlatWindow* window, int device, bool fullScreen) {
  // platDisplayCount takes the mutex itself, so it has to be called before the lock below; the
  // other order would deadlock.
  if (device < 0 || device >= platDisplayCount()) return nullptr;
  std::lock_guard<std::mutex> lock(video().mutex);
  auto d = std::make_unique<PlatDisplay>();
  d->device = device;
  d->window = window;
  d->fullScreen = fullScreen;
  PlatDisplay* raw = d.get();
  video().displays.push_back(std::move(d));
  return raw;
}

// Accepts a size only if the display's mode list holds it at 16 bits. No lock is held here,
// because the two mode functions called in the loop each take the mutex. The size is recorded in
// headless runs too, and platSurfaceCreatePrimary depends on it.
PlatStatus platDisplaySetMode(PlatDisplay* d, int w, int h, int bits) {
  if (!d) return PlatStatus::InvalidArg;
  if (bits != 16) return PlatStatus::Unsupported;
  bool listed = false;
  for (int m = 0, n = platDisplayModeCount(d->device); m < n && !listed; ++m) {
    int mw, mh, mb;
    listed = platDisplayModeAt(d->device, m, &mw, &mh, &mb) && mw == w && mh == h && mb == bits;
  }
  if (!listed) return PlatStatus::Unsupported;
  d->w = w;
  d->h = h;
  d->bits = bits;
  if (!platIsHeadless() && d->window && d->window->sdl) platvideo::sdlSetMode(d->window, d->fullScreen, w, h);
  return PlatStatus::Ok;
}

// Does nothing for a display that is not open, so a second close is harmless while the address is
// not in use again.
void platDisplayClose(PlatDisplay* d) {
  VideoState& v = video();
  std::lock_guard<std::mutex> lock(v.mutex);
  if (!isDisplay(d)) return;
  // Like the old interface, closing the display releases what was made on it.
  std::vector<PlatSurface*> mine;
  // The surfaces are gathered first because dropSurface erases from the list, which would upset a
  // loop running over it. They must also go before the display is erased below, since dropSurface
  // reads s->display.
  for (auto& s : v.surfaces)
    if (s->display == d) mine.push_back(s.get());
  for (PlatSurface* s : mine) {
    s->chain = nullptr;
    dropSurface(s);
  }
  // A width above zero means a mode was set, which is when the window was taken over; without one
  // there is nothing to give back.
  if (!platIsHeadless() && d->window && d->window->sdl && d->w > 0) platvideo::sdlRelease(d->window, d->fullScreen);
  v.displays.erase(std::remove_if(v.displays.begin(), v.displays.end(),
                                  [d](const auto& p) { return p.get() == d; }),
                   v.displays.end());
}

void platDisplayShowDesktop(PlatDisplay* d) {
  if (d) show(d, false);
}

bool platDisplayMemory(PlatDisplay* d, PlatMemKind kind, uint32_t* total, uint32_t* freeBytes) {
  VideoState& v = video();
  std::lock_guard<std::mutex> lock(v.mutex);
  uint32_t t = 0, f = 0;
  bool ok = isDisplay(d) && d->device < static_cast<int>(v.options.displays.size());
  if (ok) {
    const PlatTestDisplay& td = v.options.displays[d->device];
    // The options hold kilobytes and the caller gets bytes: 4096 becomes 4194304.
    t = (kind == PlatMemKind::Video ? td.videoTotalKB : td.textureTotalKB) * 1024u;
    f = (kind == PlatMemKind::Video ? td.videoFreeKB : td.textureFreeKB) * 1024u;
  }
  if (total) *total = t;
  if (freeBytes) *freeBytes = f;
  return ok;
}

// The display is ignored and the pointer leads into the current options, so it must not be kept
// across a change of options or the start or end of a test.
const char* platDisplayDriverName(PlatDisplay*) { return video().options.driverName.c_str(); }

void platVideoProbe(uint32_t* version, int* systemKind) {
  if (version) *version = 0x700;
  if (systemKind) *systemKind = 2;
}

// ---- surfaces -------------------------------------------------------------

PlatSurface* platSurfaceCreatePrimary(PlatDisplay* d, int backBuffers, bool for3D) {
  VideoState& v = video();
  std::lock_guard<std::mutex> lock(v.mutex);
  // One front surface per display, and only after a mode has given it a size.
  if (!isDisplay(d) || d->w <= 0 || d->primary || backBuffers < 0 || backBuffers > 1) return nullptr;
  PlatSurface* front = newSurface(d, d->w, d->h, PlatSurface::Kind::Front);
  if (!front) return nullptr;
  front->for3D = for3D;
  if (backBuffers == 1) {
    PlatSurface* back = newSurface(d, d->w, d->h, PlatSurface::Kind::Back);
    if (!back) {
      // The front is already in the list, so it is dropped again; a failed call leaves no
      // half-built chain behind.
      dropSurface(front);
      return nullptr;
    }
    back->for3D = for3D;
    // The two surfaces point at each other. releaseLocked relies on the back buffer's link to tell
    // that its front owns it.
    front->chain = back;
    back->chain = front;
  }
  // Set last, so the display gets a primary only when all its parts exist.
  d->primary = front;
  return front;
}

PlatSurface* platSurfaceBackBuffer(PlatSurface* primary) {
  if (!primary || primary->kind != PlatSurface::Kind::Front) return nullptr;
  return primary->chain;
}

PlatSurface* platSurfaceCreate(PlatDisplay* d, int w, int h, PlatPlacement placement, bool for3D) {
  std::lock_guard<std::mutex> lock(video().mutex);
  if (!isDisplay(d)) return nullptr;
  PlatSurface* s = newSurface(d, w, h, PlatSurface::Kind::Plain);
  if (s) {
    s->placement = placement;
    s->for3D = for3D;
  }
  return s;
}

PlatSurface* platSurfaceCreateDepth(PlatDisplay* d, int w, int h) {
  std::lock_guard<std::mutex> lock(video().mutex);
  if (!isDisplay(d)) return nullptr;
  PlatSurface* s = newSurface(d, w, h, PlatSurface::Kind::Depth);
  if (s) s->placement = PlatPlacement::Video;
  return s;
}

// The sizes must match exactly. The surface does not own the depth surface: attaching another
// replaces the link, and releasing the depth surface clears it.
PlatStatus platSurfaceAttachDepth(PlatSurface* s, PlatSurface* depth) {
  if (!s || !depth || depth->kind != PlatSurface::Kind::Depth || s->kind == PlatSurface::Kind::Depth)
    return PlatStatus::InvalidArg;
  if (depth->w != s->w || depth->h != s->h) return PlatStatus::InvalidArg;
  s->depth = depth;
  return PlatStatus::Ok;
}

PlatSurface* platSurfaceDepth(PlatSurface* s) { return s ? s->depth : nullptr; }

// Looks s up by address before using it, so a pointer that is not in the list is ignored.
void platSurfaceRelease(PlatSurface* s) {
  if (!s) return;
  std::lock_guard<std::mutex> lock(video().mutex);
  for (auto& p : video().surfaces)
    if (p.get() == s) {
      releaseLocked(s);
      // Must leave at once, because releaseLocked has erased from the vector this loop is walking.
      return;
    }
}

PlatPixelFormat platSurfaceFormat(PlatSurface* s) {
  if (!s) return PlatPixelFormat{0, 0, 0, 0, 0};
  // Depth values have no colour parts, so just the bit count is given and the masks are zero.
  if (s->kind == PlatSurface::Kind::Depth) return PlatPixelFormat{16, 0, 0, 0, 0};
  return displayFormat();
}

PlatPlacement platSurfacePlacement(PlatSurface* s) { return s ? s->placement : PlatPlacement::System; }

PlatStatus platSurfaceLock(PlatSurface* s, PlatLock* out) {
  if (!out) return PlatStatus::InvalidArg;
  PlatStatus st = usable(s);
  if (st != PlatStatus::Ok) return st;
  // Locking is a flag and not a count: a second lock gets Busy, and one unlock ends it. On failure
  // *out is left untouched.
  s->locked = true;
  *out = PlatLock{rowOf(s, 0), s->pitch, s->w, s->h};
  return PlatStatus::Ok;
}

// Does not check for loss, so a surface lost while locked can still be unlocked. Unlocking a front
// surface does not present it; pixels written under the lock appear with a later fill, blit, flip
// or platDisplayShowDesktop.
PlatStatus platSurfaceUnlock(PlatSurface* s) {
  if (!s) return PlatStatus::InvalidArg;
  if (!s->locked) return PlatStatus::Failed;
  s->locked = false;
  return PlatStatus::Ok;
}

// One row of a fill: a byte fill when both bytes agree, else four pixels a
// store (a frame's clears of colour and depth are a good part of its time).
static void fillRow(uint16_t* p, int n, uint16_t value) {
  // memset can repeat a single byte only, so this fits values such as 0x0000, 0xFFFF or 0x7C7C.
  if ((value & 0xFF) == (value >> 8)) {
    std::memset(p, value & 0xFF, static_cast<size_t>(n) * 2);
    return;
  }
  // The multiplication copies the value into four 16-bit lanes: 0x1234 becomes 0x1234123412341234.
  // A value fits its lane, so nothing carries over.
  const uint64_t four = value * 0x0001000100010001ull;
  int i = 0;
  // memcpy is used because p + i may not be aligned for a 64-bit store. With n = 7 one store
  // covers pixels 0 to 3 and the loop below writes the other three.
  for (; i + 4 <= n; i += 4) std::memcpy(p + i, &four, sizeof four);
  for (; i < n; ++i) p[i] = value;
}

// Shared by colour and depth fills, which check the surface kind themselves. It presents nothing,
// and null is turned away by usable.
static PlatStatus fill(PlatSurface* s, const PlatRect* r, uint16_t value) {
  PlatStatus st = usable(s);
  if (st != PlatStatus::Ok) return st;
  PlatRect a;
  if (!rectIn(s, r, &a)) return PlatStatus::InvalidArg;
  for (int y = a.top; y < a.bottom; ++y) fillRow(rowOf(s, y) + a.left, a.right - a.left, value);
  return PlatStatus::Ok;
}

PlatStatus platSurfaceFill(PlatSurface* s, const PlatRect* r, uint16_t pixel) {
  if (s && s->kind == PlatSurface::Kind::Depth) return PlatStatus::InvalidArg;
  PlatStatus st = fill(s, r, pixel);
  // Presents after the pixels are written, and only if the fill succeeded.
  if (st == PlatStatus::Ok) shownIfFront(s);
  return st;
}

PlatStatus platSurfaceFillDepth(PlatSurface* depth, const PlatRect* r, uint16_t value) {
  if (depth && depth->kind != PlatSurface::Kind::Depth) return PlatStatus::InvalidArg;
  return fill(depth, r, value);
}

void platSurfaceSetKey(PlatSurface* s, uint16_t low, uint16_t high) {
  if (!s) return;
  s->keyed = true;
  s->keyLow = low;
  s->keyHigh = high;
}

PlatStatus platSurfaceBlit(PlatSurface* dst, const PlatRect* dr, PlatSurface* src, const PlatRect* sr,
                           unsigned flags) {
  if (!dst || !src || dst->kind == PlatSurface::Kind::Depth || src->kind == PlatSurface::Kind::Depth)
    return PlatStatus::InvalidArg;
  if (dst->lost || src->lost) return PlatStatus::Lost;
  if (dst->locked || src->locked) return PlatStatus::Busy;
  PlatRect d, s;
  if (!rectIn(dst, dr, &d) || !rectIn(src, sr, &s)) return PlatStatus::InvalidArg;
  const int dw = d.right - d.left, dh = d.bottom - d.top;
  const int sw = s.right - s.left, sh = s.bottom - s.top;
  // The key belongs to the source. If the flag is given but no key was ever set, the blit is a
  // plain copy. The other flags are not looked at.
  const bool keyed = (flags & kPlatBlitKey) && src->keyed;

  // The source is copied out first, so a blit within one surface may overlap.
  std::vector<uint16_t> copy(static_cast<size_t>(sw) * static_cast<size_t>(sh));
  for (int y = 0; y < sh; ++y)
    std::memcpy(&copy[static_cast<size_t>(y) * sw], rowOf(src, s.top + y) + s.left, static_cast<size_t>(sw) * 2);

  for (int y = 0; y < dh; ++y) {
    // Picks the nearest source row by integer division: 2 rows stretched to 4 read rows 0, 0, 1,
    // 1. As y is below dh, the result stays below sh. The 64-bit product avoids overflow.
    const uint16_t* from = &copy[static_cast<size_t>(static_cast<int64_t>(y) * sh / dh) * sw];
    uint16_t* to = rowOf(dst, d.top + y) + d.left;
    // Equal widths without a key allow whole-row copies, even when the heights differ.
    if (!keyed && dw == sw) {
      std::memcpy(to, from, static_cast<size_t>(dw) * 2);
      continue;
    }
    for (int x = 0; x < dw; ++x) {
      uint16_t p = from[dw == sw ? x : static_cast<int>(static_cast<int64_t>(x) * sw / dw)];
      // Both ends of the key range are transparent, and the destination pixel keeps its old value.
      if (keyed && p >= src->keyLow && p <= src->keyHigh) continue;
      to[x] = p;
    }
  }
  shownIfFront(dst);
  return PlatStatus::Ok;
}

// Needs a front surface with a back buffer, neither of them lost or locked. The wait argument has
// no effect, as the copy is finished on return.
PlatStatus platSurfaceFlip(PlatSurface* primary, bool) {
  if (!primary || primary->kind != PlatSurface::Kind::Front || !primary->chain) return PlatStatus::InvalidArg;
  PlatSurface* back = primary->chain;
  if (primary->lost || back->lost) return PlatStatus::Lost;
  if (primary->locked || back->locked) return PlatStatus::Busy;
  // The back buffer is copied rather than exchanged, so that neither surface's
  // memory ever moves under a kept pointer.
  for (int y = 0; y < primary->h; ++y) std::memcpy(rowOf(primary, y), rowOf(back, y), static_cast<size_t>(primary->w) * 2);
  show(primary->display, true);
  return PlatStatus::Ok;
}

bool platSurfaceDone(PlatSurface*) { return true; }

bool platSurfaceIsLost(PlatSurface* s) { return s && s->lost; }

// Clears the flag and leaves the pixels alone. An attached depth surface has its own flag and
// needs its own restore.
PlatStatus platSurfaceRestore(PlatSurface* s) {
  if (!s) return PlatStatus::InvalidArg;
  s->lost = false;
  if (s->chain) s->chain->lost = false;  // a flip chain is restored whole
  return PlatStatus::Ok;
}

// Ignores the locked flag and hands out the memory of a lost surface too, passing the lost state
// on for the caller to act on.
bool platvideo::surfaceMemory(PlatSurface* s, SurfaceMemory* out) {
  if (!s || !out) return false;
  *out = SurfaceMemory{rowOf(s, 0), s->w, s->h, s->pitch, displayFormat().g == 0x03E0, s->lost};
  return true;
}

// ---- test hooks -------------------------------------------------------------

void platTestSetVideoOptions(const PlatTestVideoOptions& options) {
  std::lock_guard<std::mutex> lock(video().mutex);
  // Replaces the options as a whole. Existing surfaces keep their pitch; new padding applies to
  // surfaces made afterwards.
  video().options = options;
}

bool platTestFrontBuffer(std::vector<uint16_t>* px, int* w, int* h) {
  return platvideo::headlessScreen(px, w, h);
}

uint32_t platTestPresentCount() { return video().presents; }

void platTestSetPresentHook(void (*hook)(void* user), void* user) {
  video().presentHook = hook;
  video().presentHookUser = user;
}

// Simulates loss by setting flags on the surfaces that exist now. Their memory and pixels stay,
// and platSurfaceRestore makes them usable again.
void platTestLoseSurfaces() {
  std::lock_guard<std::mutex> lock(video().mutex);
  for (auto& s : video().surfaces) s->lost = true;
}

// Counts a flip chain as one surface, the same rule testEnd uses, but leaves displays out.
int platTestSurfaceCount() {
  std::lock_guard<std::mutex> lock(video().mutex);
  int n = 0;
  for (auto& s : video().surfaces)
    if (!(s->kind == PlatSurface::Kind::Back && s->chain)) ++n;
  return n;
}
