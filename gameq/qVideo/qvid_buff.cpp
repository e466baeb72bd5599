// The video front end: render mode, the three buffers and their descriptors,
// pixel formats and colour packers, mode types, the driver and hook tables,
// locks and targets, presentation, captures and clipped image blits.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "plat_core.h"
#include "plat_video.h"
#include "qerr.h"
#include "qimg.h"
#include "qrndr.h"
#include "qtwod.h"
#include "qvid_internal.h"

// Keeps three buffer descriptors and sends locks, clears, mode sets and presents through
// qVidDriverTable, while calls that depend on the back end go through qVidHookTable.
// qVidInitGlobals resets the shared qvid::state() and then calls qVidInstallDriver, which picks
// the present pair by render mode and puts the default hooks back. Drawing code locks a buffer,
// which also points the software renderers at its pixels, and later unlocks and presents it. The
// colour packers work from shifts and masks that qVidSetPixelFormat derives, so the format has to
// be set before a colour is packed or unpacked.
#define QVID_SOURCE "qvid_buff"

qVidBufferDesc qVidRenderBufferDesc = {};
qVidBufferDesc qVidBackBufferDesc = {};
qVidBufferDesc qVidFrontBufferDesc = {};

// A public copy of state().renderMode. qVidSetRenderMode writes both, so change the mode through
// it or the two drift apart.
int qVidRenderMode = 0;
int32_t qVidFrameCount = 0;

// Both fog colours are on a 0 to 255 scale. This one is the request; qVidApplyFogColor moves it
// into qVidFogColorInForce when the two differ.
float qVidFogColorSetup[3] = {};
float qVidFogColorInForce[3] = {};
float qVidShadeColor[3] = {};
int32_t qVidPrimitiveType = 6;
uint32_t qVidDrawFlags = 0x18;
QVidTLVertex* qVidVertexArray = nullptr;
uint8_t* qVidWorkBuffer = nullptr;
// Points into qVidWorkBuffer at its first 32-byte boundary. It is not an allocation of its own and
// must not be freed.
QVidTLVertex* qVidWorkVertices = nullptr;
uint16_t qVidIndexArray[kQVidIndexCount] = {};
// A negative value means that no choice was made: qVidBeginSceneD3D then sends no dither state.
int32_t qVidDitherState = -1;
float qVidMipLodBias = 0.0f;
float qVidHwInvDepthTolerance = 0.02f;

// Both tables start as the software installation, so nothing calls through
// an empty slot before the video module starts.
QVidDriverTable qVidDriverTable = {
    qVidDriverOpen,        qVidDriverClose, qVidPresentBlit,    qVidIsBlitDone,   qVidSetPaletteEntries,
    qVidSetMode,           qVidUnlockSurface, qVidLockSurface,  qVidClearSurface, qVidClearDepthSurface,
};

namespace {
// Every hook's own implementation; installing a driver starts from these.
const QVidHookTable kDefaultHooks = {
    qVidCopyRenderToBack,   qVidCopyBackToRender,      qVidBlitImageSurface,  qVidCreateTexture,
    qVidLockTexture,        qVidUnlockTexture,         qVidReleaseComObject,  qVidReloadTexture,
    qVidFreeTexture,        qVidNoOp,                  qVidCreateImageSurfaceHook, qVidReleaseImageSurface,
    qVidGetVideoMemory,     qVidGetTextureMemory,      qVidIsAgpDevice,       qVidGetTextDC,
    qVidTakeTextPixels,     qVidSetFogEnable,          qVidSetFogStart,       qVidSetFogEnd,
    qVidSetFog,             qVidD3DDrawScreenPoly,     qVidD3DDrawLines,      qVidD3DQueueFlatPoly,
    qVidD3DQueueShadedPoly, qVidD3DDrawSolidPoly,      qVidD3DDrawTexturedPoly, qVidD3DDrawLitPolyA,
    qVidD3DDrawLitPolyB,    qVidD3DDrawLitPolyC,       qVidD3DDrawLitPolyD,   qVidD3DDrawBatch,
    qVidD3DDrawIndexedTextured, qVidD3DDrawIndexedUntextured, qVidD3DDrawPoints, qVidD3DFlushTransparent,
    qVidD3DFlushOverwrite,  qVidD3DDrawTint,           qVidApplyFogColorD3D,
};
}  // namespace

// A working copy that may be changed slot by slot. kDefaultHooks stays as it was, so
// qVidInstallDriver can put the whole set back.
QVidHookTable qVidHookTable = kDefaultHooks;

namespace {

// The render buffer may be smaller than the other two. In the low-resolution rows it has half the
// width and height: 320 x 200 is shown at 640 x 400.
struct ModeSize {
  int renderW, renderH, frontW, frontH, lowRes;
};
// Mode types 2 to 10.
const ModeSize kModeSizes[] = {
    {320, 200, 640, 400, 1},     {320, 240, 640, 480, 1},     {640, 400, 640, 400, 0},
    {640, 480, 640, 480, 0},     {800, 600, 800, 600, 0},     {1024, 768, 1024, 768, 0},
    {1152, 864, 1152, 864, 0},   {1280, 1024, 1280, 1024, 0}, {1600, 1200, 1600, 1200, 0},
};

// A shift by a count that may be negative (a right shift then).
uint32_t shiftLeft(uint32_t v, int s) { return s >= 0 ? v << s : v >> -s; }

// Adds a half and cuts the fraction, so 127.4 gives 127 and 127.5 gives 128. Nothing is clamped
// here, so the range is up to the caller.
int roundComponent(float c) { return static_cast<int>(c + 0.5f); }

// Hands the same pixels and pitch to the renderer, its effects and the 2D overlay, so the three
// draw into one buffer. Call it once the descriptor's pixels are valid.
void setTargets(const qVidBufferDesc& b) {
  qRndrSetTarget(b.pixels, nullptr, 0, b.pitch);
  qRndrSetEffectTarget(b.pixels, b.width, b.height, b.pitch);
  qTwoDOverlaySetTarget(b.pixels, b.width, b.height, b.pitch);
}

// Turns a buffer number from outside into its descriptor. Any other number gives null, which both
// capture functions answer with a null image.
qVidBufferDesc* bufferOf(int which) {
  switch (which) {
    case 0: return &qVidRenderBufferDesc;
    case 1: return &qVidBackBufferDesc;
    case 2: return &qVidFrontBufferDesc;
    default: return nullptr;
  }
}

}  // namespace

// ---- render mode and modes ------------------------------------------------

int qVidSetRenderMode(int mode) {
  // The old mode is returned so that the caller can put it back later.
  int previous = qvid::state().renderMode;
  qvid::state().renderMode = mode;
  qVidRenderMode = mode;
  return previous;
}

// Does the bookkeeping alone and makes no driver call. Type 2 is the first row of the table, hence
// type - 2. A type outside 2 to 10 sets the mode type to 0 and leaves sizes, depth and the
// low-resolution flag as they were.
void qVidSetModeSize(int type) {
  qvid::State& s = qvid::state();
  if (type < 2 || type > 10) {
    s.modeType = 0;
    return;
  }
  const ModeSize& m = kModeSizes[type - 2];
  qVidRenderBufferDesc.width = m.renderW;
  qVidRenderBufferDesc.height = m.renderH;
  qVidBackBufferDesc.width = qVidFrontBufferDesc.width = m.frontW;
  qVidBackBufferDesc.height = qVidFrontBufferDesc.height = m.frontH;
  s.bitsPerPixel = 16;
  s.lowRes = m.lowRes;
  s.modeType = type;
}

int32_t qVidChangeMode(int type) {
  qvid::State& s = qvid::state();
  if (!s.open) return kQVidNotOpen;
  int previous = s.modeType;
  // The sizes are written first, so the descriptors already hold the new mode's sizes while the
  // driver's setMode runs.
  qVidSetModeSize(type);
  int32_t status = qVidDriverTable.setMode(type);
  if (status != 0) {
    // A refused mode is undone in the same order, sizes and then driver. The caller gets the
    // status of the first attempt, not that of the way back.
    qVidSetModeSize(previous);
    qVidDriverTable.setMode(previous);
  }
  return status;
}

int qVidGetModeType() { return qvid::state().modeType; }
int qVidIsLowRes() { return qvid::state().lowRes; }
int qVidGetBitsPerPixel() { return qvid::state().bitsPerPixel; }

// ---- tables -----------------------------------------------------------------

void qVidNoOp() {}

// Any render mode other than 0 gets the flip pair for presenting and asking whether it is done,
// and mode 0 gets the blit pair. The remaining driver slots are the same in both cases.
void qVidInstallDriver(int renderMode, int fullScreen) {
  qvid::State& s = qvid::state();
  qVidSetRenderMode(renderMode);
  s.fullScreen = fullScreen;
  const bool d3d = renderMode != 0;
  qVidDriverTable = QVidDriverTable{
      qVidDriverOpen,    qVidDriverClose,   d3d ? qVidPresentFlip : qVidPresentBlit,
      d3d ? qVidIsFlipDone : qVidIsBlitDone,  qVidSetPaletteEntries, qVidSetMode,
      qVidUnlockSurface, qVidLockSurface,   qVidClearSurface, qVidClearDepthSurface,
  };
  // This drops hooks set earlier, so a caller with hooks of its own has to install them after this
  // call.
  qVidHookTable = kDefaultHooks;
  qVidPrimitiveType = 6;
  qVidDrawFlags = 0x18;
  // The buffers and image surfaces of the device in use never go to AGP
  // memory; its name keeps the mark.
  if (s.selectedDevice) s.selectedDevice->agp = 0;
}

// ---- pixel formats ------------------------------------------------------------

void qVidSetPixelFormat(int rBits, int gBits, int bBits, uint32_t rMask, uint32_t gMask, uint32_t bMask) {
  qvid::State& s = qvid::state();
  s.rBits = rBits;
  s.gBits = gBits;
  s.bBits = bBits;
  s.rMask = rMask;
  s.gMask = gMask;
  s.bMask = bMask;
  // Red and green shift left from an 8-bit value to their place, blue shifts right. For 5-6-5 the
  // results are 8, 3 and 3; for 5-5-5 they are 7, 2 and 3. With few bits a left shift can turn out
  // negative, which shiftLeft handles as a right shift.
  s.rShift = rBits + gBits + bBits - 8;
  s.gShift = gBits + bBits - 8;
  s.bShift = 8 - bBits;
  // Builds the mask of the top n bits of a byte: 5 gives 0xF8 and 6 gives 0xFC. Counts of 0 or
  // less and of 8 or more are answered first, because 8 - n must not become a negative shift.
  auto keep = [](int n) { return n <= 0 ? 0u : n >= 8 ? 0xFFu : ((1u << n) - 1u) << (8 - n); };
  s.rKeep = keep(rBits);
  s.gKeep = keep(gBits);
  s.bKeep = keep(bBits);
}

void qVidSetAlphaPixelFormat(int rBits, int gBits, int bBits, int aBits, uint32_t rMask, uint32_t gMask,
                             uint32_t bMask, uint32_t aMask) {
  qvid::State& s = qvid::state();
  s.aBits[0] = rBits;
  s.aBits[1] = gBits;
  s.aBits[2] = bBits;
  s.aBits[3] = aBits;
  s.aMasks[0] = rMask;
  s.aMasks[1] = gMask;
  s.aMasks[2] = bMask;
  s.aMasks[3] = aMask;
  // The shifts come from the bit counts alone, with alpha above red. Counts of 5, 5, 5 and 1 give
  // 7, 2, 3 and 15. The alpha shift is the place of the lowest alpha bit, while the others start
  // from an 8-bit value.
  s.aShifts[0] = rBits + gBits + bBits - 8;
  s.aShifts[1] = gBits + bBits - 8;
  s.aShifts[2] = 8 - bBits;
  s.aShifts[3] = rBits + gBits + bBits;
}

// The order is red, green, blue, alpha. Each of the three arrays may be null when the caller
// doesn't need it.
void qVidGetAlphaPixelFormat(int bits[4], uint32_t masks[4], int shifts[4]) {
  const qvid::State& s = qvid::state();
  for (int i = 0; i < 4; ++i) {
    if (bits) bits[i] = s.aBits[i];
    if (masks) masks[i] = s.aMasks[i];
    if (shifts) shifts[i] = s.aShifts[i];
  }
}

// In 5-6-5 the colour 255, 128, 64 becomes 0xF800, 0x0400 and 0x0008, together 0xFC08. Components
// have to lie in 0 to 255: blue is shifted without a mask, so a larger value would reach into
// green's bits.
uint16_t qVidPackColor(int r, int g, int b) {
  const qvid::State& s = qvid::state();
  uint32_t v = shiftLeft(static_cast<uint32_t>(r) & s.rKeep, s.rShift) |
               shiftLeft(static_cast<uint32_t>(g) & s.gKeep, s.gShift) |
               shiftLeft(static_cast<uint32_t>(b), -s.bShift);
  return static_cast<uint16_t>(v);
}

// Takes components on the 0 to 255 scale, not 0 to 1, and rounds them to the nearest whole number.
uint16_t qVidPackColorVec(const float colour[3]) {
  return qVidPackColor(roundComponent(colour[0]), roundComponent(colour[1]), roundComponent(colour[2]));
}

// The reverse of qVidPackColor, with the given alpha in the top byte. In 5-6-5, 0xFC08 with alpha
// 255 gives 0xFFF88040. The low bits lost in packing come back as zero, so full white returns as
// F8, FC, F8.
uint32_t qVidUnpackColor(uint16_t pixel, int alpha) {
  const qvid::State& s = qvid::state();
  uint32_t r = shiftLeft(pixel & s.rMask, -s.rShift) & 0xFF;
  uint32_t g = shiftLeft(pixel & s.gMask, -s.gShift) & 0xFF;
  uint32_t b = shiftLeft(pixel & s.bMask, s.bShift) & 0xFF;
  return (static_cast<uint32_t>(alpha) & 0xFF) << 24 | r << 16 | g << 8 | b;
}

// Gives red, green and blue from the high to the low byte, with the top byte zero. The mask cuts
// and does not clamp, so 256 would become 0.
uint32_t qVidColorVecToRGB(const float colour[3]) {
  auto c = [&](int i) { return static_cast<uint32_t>(roundComponent(colour[i])) & 0xFF; };
  return c(0) << 16 | c(1) << 8 | c(2);
}

void qVidGetColorBits(int* r, int* g, int* b) {
  const qvid::State& s = qvid::state();
  if (r) *r = s.rBits;
  if (g) *g = s.gBits;
  if (b) *b = s.bBits;
}

void qVidGetColorMasks(uint32_t* r, uint32_t* g, uint32_t* b) {
  const qvid::State& s = qvid::state();
  if (r) *r = s.rMask;
  if (g) *g = s.gMask;
  if (b) *b = s.bMask;
}

// Mind the direction: the red and green shifts count to the left when packing, the blue one to the
// right.
void qVidGetColorShifts(int* r, int* g, int* b) {
  const qvid::State& s = qvid::state();
  if (r) *r = s.rShift;
  if (g) *g = s.gShift;
  if (b) *b = s.bShift;
}

void qVidSetShadeColor(const float colour[3]) {
  for (int i = 0; i < 3; ++i) qVidShadeColor[i] = colour[i] * 255.0f;
}

// Takes components from 0 to 1 and stores them times 255. Nothing is sent from here; the colour
// waits for qVidApplyFogColor.
void qVidSetFogColor(const float colour[3]) {
  for (int i = 0; i < 3; ++i) qVidFogColorSetup[i] = colour[i] * 255.0f;
}

void qVidApplyFogColor() {
  bool differs = false;
  for (int i = 0; i < 3; ++i) differs = differs || qVidFogColorSetup[i] != qVidFogColorInForce[i];
  if (!differs) return;
  // The copy has to come before the hook, because the Direct3D hook sends the colour it reads from
  // qVidFogColorInForce.
  for (int i = 0; i < 3; ++i) qVidFogColorInForce[i] = qVidFogColorSetup[i];
  qVidHookTable.applyFogColour();
}

// ---- buffers ------------------------------------------------------------------

QVidRect* qVidGetScreenRect() {
  // One shared rectangle, filled again by each call. The caller must not free it, and should copy
  // it to keep the size across a mode change.
  static QVidRect rect;
  rect = QVidRect{0, 0, qVidBackBufferDesc.width, qVidBackBufferDesc.height};
  return &rect;
}

uint16_t* qVidGetRenderBufferPixels() { return qVidRenderBufferDesc.pixels; }
int32_t qVidGetRenderBufferWidth() { return qVidRenderBufferDesc.width; }
int32_t qVidGetRenderBufferHeight() { return qVidRenderBufferDesc.height; }
int32_t qVidGetRenderBufferPitch() { return qVidRenderBufferDesc.pitch; }
int32_t qVidIsRenderBufferLocked() { return qVidRenderBufferDesc.locked; }
uint16_t* qVidGetBackBufferPixels() { return qVidBackBufferDesc.pixels; }
int32_t qVidGetBackBufferWidth() { return qVidBackBufferDesc.width; }
int32_t qVidGetBackBufferHeight() { return qVidBackBufferDesc.height; }
int32_t qVidGetBackBufferPitch() { return qVidBackBufferDesc.pitch; }
int32_t qVidGetBackBufferState() { return qVidBackBufferDesc.lockSeen; }
int32_t qVidGetFrontBufferWidth() { return qVidFrontBufferDesc.width; }
int32_t qVidGetFrontBufferHeight() { return qVidFrontBufferDesc.height; }

// A failed lock is passed on, and the targets are left alone: they would
// otherwise point at pixels nobody holds.
int32_t qVidLockRenderBuffer() {
  int32_t status = qVidDriverTable.lock(&qVidRenderBufferDesc);
  if (status != 0) return status;
  setTargets(qVidRenderBufferDesc);
  return 0;
}

// In the software mode at full resolution no lock is taken and the targets are just set again.
// After a low-resolution call the lock is already given back, so a result of 0 doesn't mean that
// the buffer is held.
int32_t qVidLockBackBuffer() {
  const qvid::State& s = qvid::state();
  // The software path draws through the pixels it got at the mode set.
  if (s.renderMode != 0 || s.lowRes) {
    int32_t status = qVidDriverTable.lock(&qVidBackBufferDesc);
    if (status != 0) return status;
  }
  setTargets(qVidBackBufferDesc);
  if (s.lowRes) qVidDriverTable.unlock(&qVidBackBufferDesc);
  return 0;
}

int32_t qVidLockFrontBuffer() { return qVidDriverTable.lock(&qVidFrontBufferDesc); }
int32_t qVidUnlockRenderBuffer() { return qVidDriverTable.unlock(&qVidRenderBufferDesc); }
int32_t qVidUnlockBackBuffer() { return qVidDriverTable.unlock(&qVidBackBufferDesc); }
int32_t qVidUnlockFrontBuffer() { return qVidDriverTable.unlock(&qVidFrontBufferDesc); }
int32_t qVidClearRenderBuffer(const QVidRect* rect) { return qVidDriverTable.clear(rect, &qVidRenderBufferDesc); }
int32_t qVidClearBackBuffer(const QVidRect* rect) { return qVidDriverTable.clear(rect, &qVidBackBufferDesc); }
int32_t qVidClearDepth(const QVidRect* rect) { return qVidDriverTable.clearDepth(rect); }

void qVidSetClearColor(uint16_t pixel) { qvid::state().clearColor = pixel; }
uint16_t qVidGetClearColor() { return qvid::state().clearColor; }

int qVidSetClearEnable(int on) {
  int previous = qvid::state().clearEnable;
  qvid::state().clearEnable = on;
  return previous;
}

// ---- presentation ---------------------------------------------------------------

int32_t qVidPresent(const QVidRect* src, const QVidRect* dst, int32_t wait, int32_t variant) {
  // While presentation is suspended this returns the suspend count, shows nothing and leaves the
  // frame count alone. Otherwise it returns the count including this frame.
  qvid::State& s = qvid::state();
  if (s.suspend > 0) return s.suspend;
  qVidDriverTable.present(src, dst, wait, variant);
  return ++qVidFrameCount;
}

// 0 suspends, 1 resumes and other values just ask for the count. Suspensions nest: after two calls
// with 0, two calls with 1 are needed before pictures appear again.
int32_t qVidSuspendPresent(int flag) {
  qvid::State& s = qvid::state();
  if (flag == 0) {
    ++s.suspend;
    // The count is raised before the pause, so a present that starts during the pause is already
    // turned away.
    platSleep(100);
  } else if (flag == 1) {
    --s.suspend;
  }
  return s.suspend;
}

int qVidSetBufferSwap(int on) {
  qvid::State& s = qvid::state();
  int previous = s.bufferSwap;
  // Compares as yes or no, so 1 and 5 count as the same setting and cause no second copy.
  if ((on != 0) == (previous != 0)) return previous;
  if (s.lowRes) return 0;
  s.bufferSwap = on != 0;
  // With swapping turned off in the software mode, the render buffer is given the back buffer's
  // contents through the copy hook.
  if (!s.bufferSwap && s.renderMode == 0) qVidHookTable.copyBackToRender(nullptr, nullptr);
  return previous;
}

// Scenes nest, and just the outermost begin reaches the device. The depth goes up whatever the
// device answers, so each begin still needs its end.
void qVidBeginScene() {
  qvid::State& s = qvid::state();
  if (s.sceneDepth <= 0) qVidBeginSceneD3D();
  ++s.sceneDepth;
}

void qVidEndScene() {
  qvid::State& s = qvid::state();
  // An end without a begin is ignored, which keeps the depth from going below zero and later
  // begins in step.
  if (s.sceneDepth <= 0) return;
  if (s.sceneDepth == 1) qVidEndSceneD3D();
  --s.sceneDepth;
}

// ---- pixel copies ---------------------------------------------------------------

QImage* qVidCaptureBuffer(int which) {
  qVidBufferDesc* b = bufferOf(which);
  if (!b) return nullptr;
  // The buffer that is copied is the one locked, and only when it was not
  // locked already (the caller's lock stays as it was). The front buffer
  // holds the last presented picture in a window too, where drawing never
  // locks it; the copy locks it for itself.
  const bool wasLocked = b->locked != 0;
  const bool forCopy = b == &qVidFrontBufferDesc && !qvid::state().fullScreen;
  if (!wasLocked && (forCopy ? qvid::lockForCopy(b) : qVidDriverTable.lock(b)) != 0) return nullptr;
  QImage* image = nullptr;
  if (b->pixels && b->width > 0 && b->height > 0) {
    // Pixels have 16 bits, hence two bytes each. The pitch is in bytes as well: at a width of 640
    // a row takes 1280 bytes, and with a pitch of 1536 the copy goes row by row to leave out the
    // 256 bytes of padding.
    const size_t rowBytes = static_cast<size_t>(b->width) * 2;
    auto* block = static_cast<uint16_t*>(std::malloc(rowBytes * static_cast<size_t>(b->height)));
    image = block ? qImgNew() : nullptr;
    if (image) {
      qImgSetSize(image, b->width, b->height);
      // The ownership flag marks the block as belonging to the image, so nothing here frees it
      // once the image exists.
      qImgSetFlags(image, kQImgFlag16Bit | kQImgFlagOwnsPixels);
      qImgSetPixels(image, block, nullptr);
      if (static_cast<size_t>(b->pitch) == rowBytes) {
        std::memcpy(block, b->pixels, rowBytes * static_cast<size_t>(b->height));
      } else {
        for (int y = 0; y < b->height; ++y)
          std::memcpy(block + static_cast<size_t>(y) * b->width,
                      reinterpret_cast<const uint8_t*>(b->pixels) + static_cast<ptrdiff_t>(y) * b->pitch, rowBytes);
      }
    } else {
      // Reached when either allocation failed. Freeing a null block does nothing, so both cases
      // end here.
      std::free(block);
    }
  }
  if (!wasLocked) forCopy ? qvid::unlockForCopy(b) : qVidDriverTable.unlock(b);
  return image;
}

// Copies into the caller's image and takes no lock, so the buffer's pixels must be valid already.
// The image needs room for the whole rectangle at 16 bits a pixel. Returns null when nothing of
// the rectangle lies inside the buffer.
QImage* qVidCaptureRect(int which, const QVidRect* rect, QImage* image) {
  qVidBufferDesc* b = bufferOf(which);
  if (!b || !rect || !image || !image->pixels || !b->pixels) return nullptr;
  const int32_t left = std::max(rect->left, 0), top = std::max(rect->top, 0);
  const int32_t right = std::min(rect->right, b->width), bottom = std::min(rect->bottom, b->height);
  if (left >= right || top >= bottom) return nullptr;
  // Rows in the image keep the unclipped width, so clipped parts leave their place untouched. For
  // a rectangle from -10 to 90 a row is 100 pixels long and the copy starts at its column 10.
  const int32_t rowLength = rect->right - rect->left;
  auto* to = static_cast<uint16_t*>(image->pixels);
  for (int32_t y = top; y < bottom; ++y) {
    const uint16_t* from = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(b->pixels) +
                                                             static_cast<ptrdiff_t>(y) * b->pitch) + left;
    std::memcpy(to + static_cast<ptrdiff_t>(y - rect->top) * rowLength + (left - rect->left), from,
                static_cast<size_t>(right - left) * 2);
  }
  return image;
}

// Returns the signed distance that was cut: -5 against a low of 0 gives -5, and 650 against a high
// of 640 gives 10. 0 means the value was in range.
int qVidClampSpan(int32_t* value, int32_t lo, int32_t hi) {
  if (*value < lo) {
    int d = *value - lo;
    *value = lo;
    return d;
  }
  if (*value > hi) {
    int d = *value - hi;
    *value = hi;
    return d;
  }
  return 0;
}

int32_t qvid::clippedBlit(qVidBufferDesc* target, QImage* image, int x, int y, const QVidRect* src,
                          const QVidRect* dst, int keyed) {
  // What is cut from a target edge is cut from the source one for one, which fits rectangles of
  // equal size. A 32-wide image at x = -5 gets target 0 to 27 and source 5 to 32.
  QVidRect s = src ? *src : QVidRect{0, 0, image->width, image->height};
  QVidRect d = dst ? *dst : QVidRect{x, y, x + (s.right - s.left), y + (s.bottom - s.top)};
  int d1 = qVidClampSpan(&d.left, 0, target->width - 1);
  // The image starts beyond the right edge, so nothing is drawn. The distance is returned, which
  // means a result other than 0 can also say that the image was off the target.
  if (d1 > 0) return d1;
  if (d1 < 0) s.left -= d1;
  d1 = qVidClampSpan(&d.right, 0, target->width);
  if (d1 < 0) return d1;
  if (d1 > 0) s.right -= d1;
  d1 = qVidClampSpan(&d.top, 0, target->height - 1);
  if (d1 > 0) return d1;
  if (d1 < 0) s.top -= d1;
  d1 = qVidClampSpan(&d.bottom, 0, target->height);
  if (d1 < 0) return d1;
  if (d1 > 0) s.bottom -= d1;
  // Clipped away entirely: nothing to draw, and nothing went wrong.
  if (d.left >= d.right || d.top >= d.bottom || s.left >= s.right || s.top >= s.bottom) return 0;

  const bool wasLocked = target->locked != 0;
  // The blit runs without the target's pixel lock, which is taken again afterwards so that the
  // caller finds the buffer locked as before.
  if (wasLocked) qVidDriverTable.unlock(target);
  PlatRect pd{d.left, d.top, d.right, d.bottom}, ps{s.left, s.top, s.right, s.bottom};
  unsigned flags = kPlatBlitWait | kPlatBlitAsync | (keyed ? kPlatBlitKey : 0u);
  PlatStatus st = platSurfaceBlit(target->surface, &pd, image->surface, &ps, flags);
  // A lost surface is restored and the blit repeated up to four times, five attempts in all. Both
  // surfaces are restored because the status doesn't tell which one was lost.
  for (int tries = 0; st == PlatStatus::Lost && tries < 4; ++tries) {
    platSurfaceRestore(target->surface);
    platSurfaceRestore(image->surface);
    st = platSurfaceBlit(target->surface, &pd, image->surface, &ps, flags);
  }
  if (wasLocked) qVidDriverTable.lock(target);
  return QVID_REPORT(st);
}

int32_t qVidBlitImage(QImage* image, int x, int y, const QVidRect* src) {
  if (!image) return 0;
  // Without a back surface there is nowhere to draw: that is not a success.
  if (!qVidBackBufferDesc.surface) return kQVidNotOpen;
  // An image with the alpha flag is blitted with its colour key, others are copied whole.
  return qvid::clippedBlit(&qVidBackBufferDesc, image, x, y, src, nullptr, image->flags & kQImgFlagAlpha);
}

// ---- start-up -------------------------------------------------------------------

int qVidInitGlobals() {
  // The reset has to come first, because the driver installation below writes the render mode and
  // full-screen flag into the same state.
  qvid::resetState();
  qVidRenderBufferDesc = qVidBackBufferDesc = qVidFrontBufferDesc = qVidBufferDesc{};
  qVidFrameCount = 0;
  for (int i = 0; i < 3; ++i) qVidFogColorSetup[i] = qVidFogColorInForce[i] = qVidShadeColor[i] = 0.0f;
  qVidVertexArray = nullptr;
  std::memset(qVidIndexArray, 0, sizeof qVidIndexArray);
  qVidDitherState = -1;
  qVidMipLodBias = 0.0f;
  qVidHwInvDepthTolerance = 0.02f;
  qVidTexelPixelOffset = -0.5f;
  qVidZBuffer = nullptr;
  qVidSetAlphaPixelFormat(4, 4, 4, 4, 0xF000, 0x0F00, 0x00F0, 0x000F);
  qVidInstallDriver(0, 1);
  qVidEnumerateDevices();
  // Frees the block of an earlier start, so calling this twice loses no memory.
  qVidFreeWorkBuffer();
  qVidWorkBuffer = static_cast<uint8_t*>(std::calloc(1, kQVidWorkBufferBytes));
  if (qVidWorkBuffer) {
    // Rounds up to a multiple of 32: an address ending in 0x1008 becomes 0x1020. If the allocation
    // failed, the vertex pointer stays null and workCapacity in the Direct3D part reports room for
    // 0 vertices.
    uintptr_t a = (reinterpret_cast<uintptr_t>(qVidWorkBuffer) + 31) & ~static_cast<uintptr_t>(31);
    qVidWorkVertices = reinterpret_cast<QVidTLVertex*>(a);
  }
  return 0;
}

// Frees the address calloc gave, not the aligned one. Both pointers become null, so a second call
// is harmless.
int qVidFreeWorkBuffer() {
  std::free(qVidWorkBuffer);
  qVidWorkBuffer = nullptr;
  qVidWorkVertices = nullptr;
  return 0;
}
