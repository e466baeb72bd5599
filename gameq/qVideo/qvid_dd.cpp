// The display driver behind the driver table and the display entries of the
// hook table: graphics devices and their modes, video open and close, the
// mode set and the three surface configurations, locks, clears, presents,
// copies between buffers, image surfaces, the text section and the memory
// queries.
#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "gmod.h"
#include "plat_video.h"
#include "qerr.h"
#include "qimg.h"
#include "qutl_sys.h"
#include "qvid_internal.h"

// Runs the platform display through one shared state record and three buffer descriptors: render,
// back and front. Enumeration opens each display in turn to measure memory and collect usable
// drivers, and the later device selection decides which display an open uses. qVidOpen installs
// the driver table, opens the display and sets the mode, which releases the old surfaces, creates
// new ones and locks each buffer once. Clears, copies and presents then work on whatever surfaces
// the descriptors hold, so a swap of descriptors redirects them. When a surface is lost, these
// calls restore it and try again a limited number of times.
#define QVID_SOURCE "qvid_dd"

// Null means there is no depth buffer, and the depth clears then do nothing. It is released
// together with the three buffers in qVidReleaseSurfaces.
PlatSurface* qVidZBuffer = nullptr;

namespace {

// Counts across enumerations, like the lines it numbers in the log.
int gRunningNumber = 0;
// Lost surfaces are restored and the call repeated; a surface that keeps
// getting lost ends the call after this many tries.
constexpr int kRetries = 8;

// Declared separately because the format attribute, which makes the compiler check arguments
// against the format string, cannot follow the parameter list of a definition.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
}

// Cuts a long text to fit and still ends it with a zero byte; a null source gives an empty string.
void copyText(char* to, size_t size, const char* from) { std::snprintf(to, size, "%s", from ? from : ""); }

// Reverses the byte split done during enumeration: guid bytes 2, 1, 0, 0 give 2 + 256 = 258. A
// device without a guid pointer is display 0, which enumeration deliberately leaves without one.
int platformIndexOf(const QVidDevice* d) {
  if (!d || !d->guidPointer) return 0;
  return d->guid[0] | d->guid[1] << 8 | d->guid[2] << 16 | d->guid[3] << 24;
}

// The result points into tmp, so tmp has to live until the platform call returns. A null rectangle
// stays null.
const PlatRect* platRect(const QVidRect* r, PlatRect* tmp) {
  if (!r) return nullptr;
  *tmp = PlatRect{r->left, r->top, r->right, r->bottom};
  return tmp;
}

PlatPlacement placementOf(QVidMemory kind) {
  switch (kind) {
    case QVidMemory::Video: return PlatPlacement::Video;
    case QVidMemory::Agp: return PlatPlacement::Agp;
    default: return PlatPlacement::System;
  }
}

bool selectedIsAgp() {
  const QVidDevice* d = qvid::state().selectedDevice;
  return d && d->agp;
}

// Off-screen buffers go to video memory when the graphics flags ask for it
// ("all video buffer"), else to AGP memory on an AGP device, else to system memory.
PlatPlacement offScreenPlacement() {
  // Hardware and software rendering each have their own flags setting. A setting that is not found
  // counts as the bit being clear.
  QSetting* flags = qSysFindSetting(qvid::state().renderMode ? "GfxFlags_HW" : "GfxFlags_SW");
  if (flags && (flags->value.i32 & 0x10000)) return PlatPlacement::Video;
  return selectedIsAgp() ? PlatPlacement::Agp : PlatPlacement::System;
}

int32_t restoreAll() { return qVidRestoreSurfaces(); }

// Keeps only hardware drivers with RGB colour and exactly 16 depth bits. The device's count starts
// again at zero, while the count in the state keeps adding up over all devices of one enumeration.
void enumerateDrivers(QVidDevice& d, const PlatDisplayInfo& info) {
  qvid::State& s = qvid::state();
  logLine("\nENUMERATE DRIVERS (%s)...\n", d.name);
  d.driverCount = 0;
  for (int k = 0; k < info.driverCount; ++k) {
    const PlatDevice3DCaps& c = info.drivers[k];
    logLine("DRIVER:%s - %s\n", c.name, c.description);
    if (!c.hardware) {
      logLine("-----SKIPPED - Does not interface with hardware\n");
      continue;
    }
    if (!c.rgb) {
      logLine("-----SKIPPED - Does not support RGB color\n");
      continue;
    }
    if (c.depthBits != 16) {
      logLine("-----SKIPPED - Does not support 16-bit Z buffer\n");
      continue;
    }
    // Tested after the filters, so skipped drivers never use up a slot or trigger the message.
    if (d.driverCount == kQVidMaxDrivers) {
      qErrReportf(kQErrLevel, "gameq\\qVideo\\qvid_dd", __LINE__, "Maximum number of Direct3D drivers exceeded");
      break;
    }
    QVidDriver3D& r = d.drivers[d.driverCount];
    r = QVidDriver3D{};
    copyText(r.name, sizeof r.name, c.name);
    copyText(r.description, sizeof r.description, c.description);
    // The pointer refers to the record's own bytes, so a copied record would still point at the
    // original.
    r.guidPointer = r.guid;
    // Stores the platform's index, not the slot: if driver 0 is skipped and driver 1 is accepted,
    // slot 0 holds 1.
    r.guid[0] = static_cast<uint8_t>(k);
    r.caps = c;
    // A driver that reports no texture limit gets 256. Only the stored copy changes, not the
    // caller's info.
    if (r.caps.maxTexW == 0) r.caps.maxTexW = 256;
    if (r.caps.maxTexH == 0) r.caps.maxTexH = 256;
    logLine("+++++OK\n");
    ++d.driverCount;
    ++s.driverCount;
  }
  if (d.driverCount == 0) logLine("No useable drivers\n");
}

// Needs videoFreeBeyondTextures to be filled in already, because every mode is checked against it.
void enumerateModes(QVidDevice& d, int platformIndex) {
  d.modeCount = 0;
  for (int m = 0, n = platDisplayModeCount(platformIndex); m < n; ++m) {
    int w, h, bits;
    if (!platDisplayModeAt(platformIndex, m, &w, &h, &bits)) continue;
    // Three buffers of two bytes per pixel: 640x480 needs 1,843,200 bytes and 1600x1200 needs
    // 11,520,000. Starting with 3LL keeps the whole product in 64 bits.
    int64_t need = 3LL * w * h * 2;
    if (bits != 16 || w < 640 || d.videoFreeBeyondTextures <= 0 || d.videoFreeBeyondTextures < need) continue;
    if (d.modeCount == kQVidMaxModes) break;
    QVidMode& mode = d.modes[d.modeCount++];
    mode.width = w;
    mode.height = h;
    mode.bits = 16;
    mode.valid = 1;
    std::snprintf(mode.name, sizeof mode.name, "%dx%dx%d", w, h, 16);
  }
}

// Holds the addresses of the descriptors, not of surfaces, so the list stays right when a present
// swaps the contents of two descriptors.
qVidBufferDesc* const kBuffers[] = {&qVidRenderBufferDesc, &qVidBackBufferDesc, &qVidFrontBufferDesc};

// The section only grows until it is freed, and it covers at least the front buffer. With a
// 640x480 screen and section, a 700x100 image makes it 700x480.
void ensureTextSection(int w, int h) {
  qvid::State& s = qvid::state();
  w = std::max({w, qVidFrontBufferDesc.width, s.textDC.width, 1});
  h = std::max({h, qVidFrontBufferDesc.height, s.textDC.height, 1});
  // An unchanged size keeps the buffer, its contents and the colour masks recorded when it was
  // made.
  if (!s.text.empty() && w == s.textDC.width && h == s.textDC.height) return;
  s.text.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  // The pitch is in bytes, two per pixel. The masks are copied here, so the pixel format has to be
  // set before the section is built.
  s.textDC = QVidTextDC{s.text.data(), w, h, w * 2, s.rMask, s.gMask, s.bMask};
}

}  // namespace

qvid::State& qvid::state() {
  // Created on first use and never deleted, so it can still be reached while other static objects
  // are being destroyed at exit.
  static State* s = new State;
  return *s;
}

void qvid::resetState() {
  State& s = state();
  // The display has to be closed before the record is overwritten, because the record holds the
  // only handle used to close it.
  if (s.display) platDisplayClose(s.display);
  s = State{};
}

void qvid::freeTextSection() {
  State& s = state();
  s.text.clear();
  s.text.shrink_to_fit();
  // Zeroing the size matters as well: ensureTextSection takes the maximum with it, so the old size
  // would otherwise carry over into the next mode.
  s.textDC = QVidTextDC{};
}

// ---- devices --------------------------------------------------------------------

int qVidEnumerateDevices() {
  qvid::State& s = qvid::state();
  qVidD3DClearCaps();
  logLine("\nENUMERATE GRAPHICS DEVICES...\n");
  s.deviceCount = 0;
  s.driverCount = 0;
  for (int i = 0, n = platDisplayCount(); i < n; ++i) {
    PlatDisplayInfo info{};
    bool capsKnown = platDisplayInfo(i, &info);
    logLine("\n%d: Device [%s] - %s\n", ++gRunningNumber, info.name, info.description);
    if (s.deviceCount == kQVidMaxDevices) {
      logLine("\nCan't handle this many devices - IGNORING THE REST");
      break;
    }
    // The slot is claimed only when the count goes up further down, so a display without usable
    // drivers is overwritten by the next one.
    QVidDevice& d = s.devices[s.deviceCount];
    d = QVidDevice{};
    // Display 0 keeps a null guid pointer. Other displays store their index in the guid, lowest
    // byte first.
    if (i != 0) {
      d.guidPointer = d.guid;
      for (int b = 0; b < 4; ++b) d.guid[b] = static_cast<uint8_t>(static_cast<uint32_t>(i) >> (8 * b));
    }
    copyText(d.name, sizeof d.name, info.name);
    copyText(d.description, sizeof d.description, info.description);
    // qVidCreateDirectDraw opens the display named by selectedDevice, so the candidate has to be
    // selected before the call.
    s.selectedDevice = &d;
    // A display that does not open ends the whole enumeration, unlike one with unknown
    // capabilities, which is passed over.
    if (qVidCreateDirectDraw() != 0) break;
    if (!capsKnown) {
      QVID_REPORT(PlatStatus::Failed);
      qVidCloseDirectDraw();
      continue;
    }
    if (info.nonLocalMemory) {
      d.agp = 1;
      // A long name gives up its tail so the mark always fits.
      size_t keep = std::min(std::strlen(d.name), sizeof d.name - 1 - 5);
      d.name[keep] = '\0';
      std::strcat(d.name, "[AGP]");
    }
    uint32_t total = 0, free = 0;
    // A failed query counts as no memory, so values from an earlier query cannot slip into the
    // record.
    if (!platDisplayMemory(s.display, PlatMemKind::Video, &total, &free)) total = free = 0;
    d.videoTotal = static_cast<int32_t>(total);
    d.videoFree = static_cast<int32_t>(free);
    if (!platDisplayMemory(s.display, PlatMemKind::Texture, &total, &free)) total = free = 0;
    d.textureTotal = static_cast<int32_t>(total);
    d.textureFree = static_cast<int32_t>(free);
    d.videoFreeBeyondTextures = d.videoFree - d.textureFree;
    // When both queries report the same free amount, the difference is 0 and all free video memory
    // is used instead. With 8,000,000 free and 6,000,000 of it for textures, 2,000,000 remains for
    // the buffers.
    if (d.videoFreeBeyondTextures < 1) d.videoFreeBeyondTextures = d.videoFree;
    enumerateDrivers(d, info);
    if (d.driverCount > 0) {
      d.deviceIndex = s.deviceCount;
      enumerateModes(d, i);
      ++s.deviceCount;
    }
    qVidCloseDirectDraw();
  }
  // The loop moved the selection along as it went, so it is put back to the first record with no
  // 3D driver, even if no device was counted.
  s.selectedDriver = nullptr;
  s.selectedDevice = &s.devices[0];
  return 1;
}

int qVidGetDeviceCount() { return qvid::state().deviceCount; }
int qVidGetDriverCount() { return qvid::state().driverCount; }

QVidDevice* qVidGetDevice(int i) {
  qvid::State& s = qvid::state();
  // The limit is the table size, not the number of devices found, so a slot past the count still
  // gives a record.
  return i >= 0 && i < kQVidMaxDevices ? &s.devices[i] : nullptr;
}

QVidDevice* qVidGetSelectedDevice() { return qvid::state().selectedDevice; }
QVidDriver3D* qVidGetSelectedDriver() { return qvid::state().selectedDriver; }

const char* qVidGetDeviceNameAt(int i) {
  qvid::State& s = qvid::state();
  if (i < 0 || i >= kQVidMaxDevices) return "";
  // Gives the longer description text, not the name field, as the two getters below do.
  return s.devices[i].description;
}

const char* qVidGetDeviceName() {
  const QVidDevice* d = qvid::state().selectedDevice;
  return d ? d->description : "Default";
}

const char* qVidGetDriverName() {
  const QVidDriver3D* d = qvid::state().selectedDriver;
  return d ? d->description : "GameQ";
}

// Returns 1 when hardware rendering was chosen and 0 for software, which -1 asks for.
int qVidSelectDevice(int i) {
  qvid::State& s = qvid::state();
  // The index comes from the settings store: one that names no device record
  // falls back to software rendering.
  if (i != -1 && (i < 0 || i >= s.deviceCount)) {
    qErrReportf(kQErrLevel, "gameq\\qVideo\\qvid_dd", __LINE__, "No graphics device %d: software rendering", i);
    i = -1;
  }
  // Software mode still selects the first device record, because the display is opened through it,
  // but leaves the driver null.
  if (i == -1) {
    qVidInstallDriver(0, 1);
    s.selectedDevice = &s.devices[0];
    s.selectedDriver = nullptr;
    return 0;
  }
  qVidSelectHardwareDevice(i);
  return 1;
}

void qVidSelectHardwareDevice(int i) {
  qvid::State& s = qvid::state();
  // A bad index changes neither the installed driver table nor the current selection.
  if (i < 0 || i >= s.deviceCount) {
    qErrReportf(kQErrLevel, "gameq\\qVideo\\qvid_dd", __LINE__, "No graphics device %d", i);
    return;
  }
  qVidInstallDriver(1, 1);
  s.selectedDevice = &s.devices[i];
  // The first accepted driver of the device is taken.
  s.selectedDriver = s.devices[i].driverCount > 0 ? &s.devices[i].drivers[0] : nullptr;
}

// Types 5 to 10 index the size table from its start, so type 7 is 1024x768. Device -1 asks about
// the first record.
int qVidDeviceHasMode(int device, int type) {
  static const int kSizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1200}};
  qvid::State& s = qvid::state();
  if (device == -1) device = 0;
  if (device < 0 || device >= s.deviceCount || device >= kQVidMaxDevices) return 0;
  if (type >= 32 || type < 5 || type > 10) return 0;
  const QVidDevice& d = s.devices[device];
  for (int m = 0; m < d.modeCount && m < kQVidMaxModes; ++m)
    if (d.modes[m].width == kSizes[type - 5][0] && d.modes[m].height == kSizes[type - 5][1]) return 1;
  return 0;
}

int qVidHasCaps(int flags) {
  const qvid::State& s = qvid::state();
  // Software rendering supports everything asked for. In hardware mode bit 1 needs the blend
  // factors, bit 2 needs clamped addressing, and other bits are ignored.
  if (s.renderMode == 0) return 1;
  if (!s.selectedDevice || !s.selectedDriver) return 0;
  const PlatDevice3DCaps& c = s.selectedDriver->caps;
  if ((flags & 1) && (!c.hardware || !c.blendZero || !c.blendSrcColour)) return 0;
  if ((flags & 2) && (!c.hardware || !c.clampAddress)) return 0;
  return 1;
}

// ---- video open and close -----------------------------------------------------------

int32_t qVidOpen(PlatWindow* window, int renderMode, int fullScreen, int modeType) {
  qvid::State& s = qvid::state();
  if (s.open) return kQVidAlreadyOpen;
  qVidFrameCount = 0;
  s.window = window;
  // The table has to be installed before the open, because the open itself goes through it.
  qVidInstallDriver(renderMode, fullScreen);
  int32_t status = qVidDriverTable.open(modeType);
  if (status != 0) {
    qErrReportf(kQErrLevel, "gameq\\qVideo\\qvid_dd", __LINE__, "Failed to open video mode");
    return status;
  }
  platCursorShow(false);
  // Set before the mode, since both qVidResetMode and the qVidClose on failure refuse to work
  // while this is zero.
  s.open = 1;
  status = qVidResetMode(modeType);
  if (status != 0) {
    qErrReportf(kQErrLevel, "gameq\\qVideo\\qvid_dd", __LINE__, "Failed to set video mode");
    qVidClose();
    // The caller gets the status of the failed mode set, not the result of the close.
    return status;
  }
  if (s.renderMode) qVidD3DOpenDefaults();
  qVidUpdateWindowRect();
  // Dropped first so that the new section is sized for this mode alone and takes its colour masks
  // from the pixel format just set.
  qvid::freeTextSection();
  ensureTextSection(qVidFrontBufferDesc.width, qVidFrontBufferDesc.height);
  if (s.renderMode) {
    qVidDriverTable.clear(nullptr, &qVidRenderBufferDesc);
    gModSetMergeEnable(1);
  } else {
    gModSetMergeEnable(0);
  }
  return 0;
}

int32_t qVidClose() {
  qvid::State& s = qvid::state();
  if (!s.open) return kQVidNotOpen;
  // Cleared before the driver closes. From here on qVidReleaseImageSurface only forgets an image's
  // surface and leaves the release to the display.
  s.open = 0;
  qVidDriverTable.close();
  platCursorShow(true);
  return 0;
}

int qVidIsOpen() { return qvid::state().open; }

int32_t qVidResetMode(int type) {
  if (!qvid::state().open) return kQVidNotOpen;
  // The size has to be set before the mode: qVidSetMode ignores its argument and reads the front
  // descriptor's width and height.
  qVidSetModeSize(type);
  return qVidDriverTable.setMode(type);
}

int qVidUpdateWindowRect() {
  qvid::State& s = qvid::state();
  // Without a window the last known rectangle is kept.
  if (s.window) {
    PlatRect r = platWindowClientOnScreen(s.window);
    s.windowRect = QVidRect{r.left, r.top, r.right, r.bottom};
  }
  return 0;
}

QVidRect qVidGetWindowRect() { return qvid::state().windowRect; }

void qVidRestoreIconic() {
  const qvid::State& s = qvid::state();
  if (s.open && s.fullScreen && s.window && platWindowIsMinimised(s.window)) platWindowShow(s.window, PlatShow::Restore);
}

void qVidFlipToGdi() {
  const qvid::State& s = qvid::state();
  // Only matters when a flip chain exists, as it does in the low-resolution and hardware
  // configurations.
  if (s.display && s.flipChain) platDisplayShowDesktop(s.display);
}

// The 3D device keeps its textures in memory of its own: nothing to evict.
void qVidEvictTextures() {}

int32_t qVidCreateDirectDraw() {
  qvid::State& s = qvid::state();
  // A display still held is closed first, so at most one is open through the state.
  if (s.display) platDisplayClose(s.display);
  s.display = platDisplayOpen(s.window, platformIndexOf(s.selectedDevice), s.fullScreen != 0);
  if (!s.display) return QVID_REPORT(PlatStatus::NoDevice);
  return 0;
}

void qVidCloseDirectDraw() {
  qvid::State& s = qvid::state();
  // Teardown goes from the dependents to their owner: the 3D defaults, then the 3D device and
  // surfaces, then the display.
  qVidD3DFreeDefaults();
  // Released whether full screen or not: a windowed close would otherwise
  // leave the descriptors holding surfaces that die with the display.
  qVidReleaseSurfaces();
  if (s.display) platDisplayClose(s.display);
  s.display = nullptr;
}

int32_t qVidDriverOpen(int32_t) {
  // The display takes the window over when the mode is set.
  return qVidCreateDirectDraw();
}

int32_t qVidDriverClose() {
  qvid::freeTextSection();
  qVidCloseDirectDraw();
  return 0;
}

// ---- mode set and surfaces ------------------------------------------------------------

int32_t qVidSetMode(int32_t) {
  qvid::State& s = qvid::state();
  qVidEvictTextures();
  // The result is not checked because these surfaces are released in the next step anyway.
  qVidRestoreSurfaces();
  if (qVidReleaseSurfaces() != 0) return 1;
  // Has to come between releasing the old surfaces and creating the new ones, which are made for
  // the mode set here.
  PlatStatus st = platDisplaySetMode(s.display, qVidFrontBufferDesc.width, qVidFrontBufferDesc.height, s.bitsPerPixel);
  if (st != PlatStatus::Ok) {
    QVID_REPORT(st);
    return 1;
  }
  if (qVidCreateSurfaces() != 0) return 1;
  // The 3D device comes after the surfaces, since it draws into the render buffer.
  if (s.renderMode && qVidOpenDevice3D() != 0) return 1;
  if (qVidRestoreSurfaces() != 0) return 1;
  // A trial lock proves each buffer usable and lets lockDesc fill in its real size and pitch. In a
  // window the front buffer is skipped and counts as success.
  for (qVidBufferDesc* b : kBuffers) {
    if (qVidDriverTable.lock(b) != 0) return 1;
    if (qVidDriverTable.unlock(b) != 0) return 1;
  }
  return 0;
}

int32_t qVidCreateSurfaces() {
  qvid::State& s = qvid::state();
  const int fw = qVidFrontBufferDesc.width, fh = qVidFrontBufferDesc.height;
  PlatSurface* front = nullptr;
  // The low-resolution chain is front and back, with a separate render buffer. The hardware chain
  // is front and render, with a separate back buffer. Plain software has no chain and two separate
  // buffers. If a step fails, the surfaces stored so far stay in the descriptors for
  // qVidReleaseSurfaces to free.
  if (s.lowRes) {
    front = platSurfaceCreatePrimary(s.display, 1, false);
    if (!front) return QVID_REPORT(PlatStatus::NoMemory);
    qVidFrontBufferDesc.surface = front;
    qVidBackBufferDesc.surface = platSurfaceBackBuffer(front);
    // An attached buffer belongs to the front surface's chain and must not be released by itself.
    qVidBackBufferDesc.attached = 1;
    s.flipChain = 1;
    // Uses the render descriptor's own size, which in this configuration need not match the front
    // buffer.
    qVidRenderBufferDesc.surface = platSurfaceCreate(s.display, qVidRenderBufferDesc.width,
                                                     qVidRenderBufferDesc.height, offScreenPlacement(), false);
    if (!qVidRenderBufferDesc.surface) return QVID_REPORT(PlatStatus::NoMemory);
  } else if (s.renderMode) {
    front = platSurfaceCreatePrimary(s.display, 1, true);
    if (!front) return QVID_REPORT(PlatStatus::NoMemory);
    qVidFrontBufferDesc.surface = front;
    qVidRenderBufferDesc.surface = platSurfaceBackBuffer(front);
    qVidRenderBufferDesc.attached = 1;
    s.flipChain = 1;
    // The graphics flags are not consulted here: the back buffer goes to AGP or system memory,
    // never video memory.
    qVidBackBufferDesc.surface =
        platSurfaceCreate(s.display, fw, fh, selectedIsAgp() ? PlatPlacement::Agp : PlatPlacement::System, false);
    if (!qVidBackBufferDesc.surface) return QVID_REPORT(PlatStatus::NoMemory);
  } else {
    front = platSurfaceCreatePrimary(s.display, 0, false);
    if (!front) return QVID_REPORT(PlatStatus::NoMemory);
    // A front surface that cannot be locked is made again as a plain one.
    PlatLock probe;
    if (platSurfaceLock(front, &probe) != PlatStatus::Ok) {
      // This surface is not in a descriptor yet, so nothing else would release it.
      platSurfaceRelease(front);
      front = platSurfaceCreatePrimary(s.display, 0, false);
      if (!front) return QVID_REPORT(PlatStatus::NoMemory);
    } else {
      platSurfaceUnlock(front);
    }
    qVidFrontBufferDesc.surface = front;
    s.flipChain = 0;
    PlatPlacement placement = offScreenPlacement();
    qVidBackBufferDesc.surface = platSurfaceCreate(s.display, fw, fh, placement, false);
    if (!qVidBackBufferDesc.surface) return QVID_REPORT(PlatStatus::NoMemory);
    qVidRenderBufferDesc.surface = platSurfaceCreate(s.display, fw, fh, placement, false);
    if (!qVidRenderBufferDesc.surface) return QVID_REPORT(PlatStatus::NoMemory);
  }
  PlatPixelFormat f = platSurfaceFormat(front);
  // The green mask tells the layouts apart: 0x7E0 has six bits and means 5-6-5, 0x3E0 has five and
  // means 5-5-5. The eight-bit mask 0xFF00 is also handled as 5-6-5, with the surface's real masks
  // passed along.
  if (f.g == 0x7E0 || f.g == 0xFF00) {
    qVidSetPixelFormat(5, 6, 5, f.r, f.g, f.b);
  } else if (f.g == 0x3E0) {
    qVidSetPixelFormat(5, 5, 5, f.r, f.g, f.b);
  } else {
    // An unknown format closes the display completely, so the caller is left without surfaces and
    // without a display.
    qVidCloseDirectDraw();
    qErrReportf(kQErrLevel, "gameq\\qVideo\\qvid_dd", __LINE__, "Unrecognized pixel format");
    return kQVidFailure;
  }
  return 0;
}

int32_t qVidReleaseSurfaces() {
  // Goes first because the 3D device uses the render and depth surfaces released below.
  qVidD3DReleaseDevice();
  if (qVidZBuffer) platSurfaceRelease(qVidZBuffer);
  qVidZBuffer = nullptr;
  for (qVidBufferDesc* b : kBuffers) {
    // Attached buffers go away with the front surface. Every pointer is cleared, so a second call
    // releases nothing twice.
    if (b->surface && !b->attached) platSurfaceRelease(b->surface);
    b->surface = nullptr;
    b->attached = 0;
    b->locked = 0;
    b->pageLocked = 0;
    b->pixels = nullptr;
  }
  qvid::state().flipChain = 0;
  return 0;
}

int32_t qVidRestoreSurfaces() {
  // The front buffer comes first because an attached buffer is part of its chain. The depth buffer
  // is not in this list; qVidClearDepthSurface restores it itself.
  for (qVidBufferDesc* b : {&qVidFrontBufferDesc, &qVidBackBufferDesc, &qVidRenderBufferDesc}) {
    if (!b->surface) continue;
    PlatStatus st = platSurfaceRestore(b->surface);
    if (st != PlatStatus::Ok) {
      QVID_REPORT(st);
      return kQVidFailure;
    }
  }
  return 0;
}

// ---- locks and clears --------------------------------------------------------------------

namespace {

// Drawing never locks the front buffer in a window: the picture goes there
// only by the present's blit.
bool windowFront(const qVidBufferDesc* b) { return b == &qVidFrontBufferDesc && !qvid::state().fullScreen; }

// Tries the lock once and then up to kRetries more times, restoring before each retry. The
// descriptor is changed only after a lock succeeds.
int32_t lockDesc(qVidBufferDesc* b) {
  PlatLock l{};
  PlatStatus st = platSurfaceLock(b->surface, &l);
  for (int tries = 0; st == PlatStatus::Lost && tries < kRetries; ++tries) {
    PlatStatus r = platSurfaceRestore(b->surface);
    if (r != PlatStatus::Ok) {
      QVID_REPORT(r);
      return kQVidFailure;
    }
    st = platSurfaceLock(b->surface, &l);
  }
  if (st != PlatStatus::Ok) {
    QVID_REPORT(st);
    return kQVidFailure;
  }
  // Size, pitch and address are taken from the lock, so callers must step through rows with this
  // pitch and not assume it equals the width.
  b->width = l.width;
  b->height = l.height;
  b->pitch = l.pitch;
  b->pixels = l.pixels;
  b->lockSeen = 1;
  b->locked = 1;
  return 0;
}

int32_t unlockDesc(qVidBufferDesc* b) {
  // Cleared before the platform call, so the descriptor counts as unlocked even if that call
  // fails. The pixels pointer keeps its old value and must not be used until the next lock.
  b->locked = 0;
  PlatStatus st = platSurfaceUnlock(b->surface);
  if (st != PlatStatus::Ok) {
    QVID_REPORT(st);
    return kQVidFailure;
  }
  return 0;
}

}  // namespace

int32_t qVidLockSurface(qVidBufferDesc* b) {
  // Returning 0 does not prove that there are pixels: null and the windowed front buffer also give
  // 0. Locks are not counted, so one unlock ends any number of locks.
  if (!b || windowFront(b) || b->locked) return 0;
  return lockDesc(b);
}

int32_t qVidUnlockSurface(qVidBufferDesc* b) {
  if (!b || windowFront(b) || !b->locked) return 0;
  return unlockDesc(b);
}

int32_t qvid::lockForCopy(qVidBufferDesc* b) {
  // Stricter than qVidLockSurface: a missing buffer is a failure here, and the front buffer is
  // really locked even in a window, because a copy needs its pixels.
  if (!b || !b->surface) return kQVidFailure;
  if (b->locked) return 0;
  return lockDesc(b);
}

int32_t qvid::unlockForCopy(qVidBufferDesc* b) {
  // Ends whatever lock is held, including one taken before lockForCopy was called.
  if (!b || !b->locked) return 0;
  return unlockDesc(b);
}

int32_t qVidClearSurface(const QVidRect* rect, qVidBufferDesc* b) {
  const qvid::State& s = qvid::state();
  if (!b) return 0;
  PlatRect tmp;
  // Switching clearing off skips only the colour fill; the depth buffer is still cleared along
  // with the render buffer.
  if (s.clearEnable) {
    PlatStatus st = platSurfaceFill(b->surface, platRect(rect, &tmp), s.clearColor);
    for (int tries = 0; st == PlatStatus::Lost && tries < kRetries; ++tries) {
      if (restoreAll() != 0) return kQVidFailure;
      st = platSurfaceFill(b->surface, platRect(rect, &tmp), s.clearColor);
    }
    if (st != PlatStatus::Ok) return QVID_REPORT(st);
  }
  if (qVidZBuffer && b == &qVidRenderBufferDesc) return qVidClearDepthSurface(rect);
  return 0;
}

int32_t qVidClearDepthSurface(const QVidRect* rect) {
  if (!qVidZBuffer) return 0;
  PlatRect tmp;
  PlatStatus st = platSurfaceFillDepth(qVidZBuffer, platRect(rect, &tmp), 0);
  for (int tries = 0; st == PlatStatus::Lost && tries < kRetries; ++tries) {
    // The restore result is not looked at: if it did not help, the next fill reports the surface
    // as lost again, until the tries run out.
    platSurfaceRestore(qVidZBuffer);
    st = platSurfaceFillDepth(qVidZBuffer, platRect(rect, &tmp), 0);
  }
  return QVID_REPORT(st);
}

// ---- presentation ----------------------------------------------------------------------

int32_t qVidPresentBlit(const QVidRect* src, const QVidRect* dst, int32_t wait, int32_t variant) {
  qvid::State& s = qvid::state();
  if (!qVidFrontBufferDesc.surface || !qVidBackBufferDesc.surface) return kQVidNoSurfaces;
  // Both forms wait to get the blit started. Without wait the asynchronous flag is added, and
  // qVidIsBlitDone can then be polled for its end.
  const unsigned flags = wait ? kPlatBlitWait : kPlatBlitWait | kPlatBlitAsync;
  PlatRect sr, dr;
  for (int tries = 0; tries < kRetries; ++tries) {
    PlatStatus st = platSurfaceBlit(qVidFrontBufferDesc.surface, platRect(dst, &dr), qVidBackBufferDesc.surface,
                                    platRect(src, &sr), flags);
    if (st == PlatStatus::Lost) {
      // Either surface may be the lost one: all three are restored.
      if (restoreAll() != 0) return kQVidFailure;
      continue;
    }
    if (st != PlatStatus::Ok) {
      QVID_REPORT(st);
      return kQVidFailure;
    }
    // The renderer draws the next frame into the other buffer while this one is shown.
    if (!s.lowRes && s.bufferSwap && !variant) std::swap(qVidRenderBufferDesc, qVidBackBufferDesc);
    return 0;
  }
  // Reached only when every try found a surface lost.
  QVID_REPORT(PlatStatus::Lost);
  return kQVidFailure;
}

int32_t qVidPresentFlip(const QVidRect*, const QVidRect*, int32_t wait, int32_t variant) {
  // The rectangles are ignored, since a flip always shows a whole buffer. With variant set, the
  // back buffer is first copied into the render buffer, and each retry repeats that copy.
  if (!qVidFrontBufferDesc.surface) return kQVidNoSurfaces;
  for (int tries = 0; tries < kRetries; ++tries) {
    PlatStatus st = PlatStatus::Ok;
    if (variant)
      st = platSurfaceBlit(qVidRenderBufferDesc.surface, nullptr, qVidBackBufferDesc.surface, nullptr,
                           wait ? kPlatBlitWait : 0u);
    if (st == PlatStatus::Ok) st = platSurfaceFlip(qVidFrontBufferDesc.surface, wait != 0);
    // A busy chain uses up a try as well, but nothing has to be restored for it.
    if (st == PlatStatus::Busy) continue;
    if (st == PlatStatus::Lost) {
      if (restoreAll() != 0) return kQVidFailure;
      continue;
    }
    if (st != PlatStatus::Ok) {
      QVID_REPORT(st);
      return kQVidFailure;
    }
    return 0;
  }
  QVID_REPORT(PlatStatus::Lost);
  return kQVidFailure;
}

// Blits and flips both end in the front surface, so the same question answers both.
int32_t qVidIsBlitDone() { return platSurfaceDone(qVidFrontBufferDesc.surface) ? 1 : 0; }
int32_t qVidIsFlipDone() { return platSurfaceDone(qVidFrontBufferDesc.surface) ? 1 : 0; }

// No mode type has 8 bits per pixel, so no palette reaches the display.
int32_t qVidSetPaletteEntries(int32_t, int32_t, const QVidPaletteEntry*) { return 0; }

// ---- copies between buffers ---------------------------------------------------------------

static int32_t copyBuffer(qVidBufferDesc* to, qVidBufferDesc* from, const QVidRect* src, const QVidRect* dst) {
  PlatRect sr, dr;
  // The platform takes the destination first. These copies always wait, so the target can be used
  // as soon as the call returns.
  PlatStatus st = platSurfaceBlit(to->surface, platRect(dst, &dr), from->surface, platRect(src, &sr), kPlatBlitWait);
  for (int tries = 0; st == PlatStatus::Lost && tries < kRetries; ++tries) {
    if (restoreAll() != 0) return kQVidFailure;
    st = platSurfaceBlit(to->surface, platRect(dst, &dr), from->surface, platRect(src, &sr), kPlatBlitWait);
  }
  return QVID_REPORT(st);
}

int32_t qVidCopyRenderToBack(const QVidRect* src, const QVidRect* dst) {
  return copyBuffer(&qVidBackBufferDesc, &qVidRenderBufferDesc, src, dst);
}

int32_t qVidCopyBackToRender(const QVidRect* src, const QVidRect* dst) {
  return copyBuffer(&qVidRenderBufferDesc, &qVidBackBufferDesc, src, dst);
}

// ---- image surfaces ----------------------------------------------------------------------

PlatSurface* qVidCreateImageSurface(QImage* image, QVidMemory kind) {
  const qvid::State& s = qvid::state();
  if (!image) return nullptr;
  // Returning null leaves the image unchanged, and its pixels stay where they are.
  if (image->alpha && s.selectedDevice && s.selectedDevice->fmt4444) return nullptr;
  // An image that already has a surface is refused, so its surface is never replaced and leaked.
  if (!image->pixels || image->width <= 0 || image->height <= 0 || image->surface) return nullptr;
  // Only direct 16-bit pixels can move into a display surface.
  if (!(image->flags & kQImgFlag16Bit) || image->paletteCount != 0) return nullptr;
  PlatSurface* surface = platSurfaceCreate(s.display, image->width, image->height, placementOf(kind), false);
  if (!surface) {
    QVID_REPORT(PlatStatus::NoMemory);
    return nullptr;
  }
  platSurfaceSetKey(surface, 0, 0);  // black is transparent in keyed blits
  PlatLock l{};
  PlatStatus st = platSurfaceLock(surface, &l);
  for (int tries = 0; st == PlatStatus::Lost && tries < kRetries; ++tries) {
    platSurfaceRestore(surface);
    st = platSurfaceLock(surface, &l);
  }
  if (st != PlatStatus::Ok) {
    QVID_REPORT(st);
    // Up to this point the image is untouched, so dropping the new surface is all the undoing
    // needed.
    platSurfaceRelease(surface);
    return nullptr;
  }
  // The image's pitch counts pixels, with zero or less meaning the width, while the lock's pitch
  // counts bytes. Row 2 starts at pixel 400 for an image pitch of 200 and at byte 1024 for a
  // surface pitch of 512.
  const int32_t srcPitch = image->pitch > 0 ? image->pitch : image->width;
  const auto* from = static_cast<const uint16_t*>(image->pixels);
  for (int y = 0; y < image->height; ++y)
    std::memcpy(reinterpret_cast<uint8_t*>(l.pixels) + static_cast<ptrdiff_t>(y) * l.pitch,
                from + static_cast<ptrdiff_t>(y) * srcPitch, static_cast<size_t>(image->width) * 2);
  if (image->flags & kQImgFlagOwnsPixels) std::free(image->pixels);
  // From here the pixels belong to the surface, and a flag left set would let a later owner pass
  // surface memory to free.
  image->flags &= static_cast<uint8_t>(~kQImgFlagOwnsPixels);
  image->pixels = l.pixels;
  // Turns bytes back into 16-bit pixels: 512 becomes 256.
  image->pitch = l.pitch / 2;
  image->surface = surface;
  platSurfaceUnlock(surface);
  return surface;
}

PlatSurface* qVidCreateImageSurfaceHook(QImage* image) {
  const qvid::State& s = qvid::state();
  // An AGP device gets AGP memory even in low resolution; otherwise low resolution uses video
  // memory. In other cases the image keeps its own pixels.
  if (s.lowRes || selectedIsAgp()) return qVidCreateImageSurface(image, selectedIsAgp() ? QVidMemory::Agp : QVidMemory::Video);
  return nullptr;
}

PlatSurface* qVidReleaseImageSurface(QImage* image) {
  if (!image) return nullptr;
  PlatSurface* old = image->surface;
  // A closed display already took its surfaces with it.
  if (qvid::state().open && old) platSurfaceRelease(old);
  // The pixels pointer goes too, because it pointed into the surface. The returned pointer shows
  // only that there was one and must not be used as a surface.
  image->surface = nullptr;
  image->pixels = nullptr;
  return old;
}

int32_t qVidBlitImageSurface(QImage* image, int32_t keyed, const QVidRect* src, const QVidRect* dst) {
  const qvid::State& s = qvid::state();
  // Hardware rendering draws into the render buffer, software into the back buffer.
  qVidBufferDesc* target = s.renderMode ? &qVidRenderBufferDesc : &qVidBackBufferDesc;
  if (!image) return 0;
  if (!target->surface) return kQVidNotOpen;
  // The surface is made on the first blit and reused afterwards. An image that cannot have one is
  // not drawn, and the call still returns 0.
  if (!image->surface && !qVidCreateImageSurface(image, selectedIsAgp() ? QVidMemory::Agp : QVidMemory::System))
    return 0;
  return qvid::clippedBlit(target, image, 0, 0, src, dst, keyed);
}

// ---- memory queries -------------------------------------------------------------------------

int32_t qVidGetVideoMemory(int32_t device, int32_t* total, int32_t* freeBytes) {
  const qvid::State& s = qvid::state();
  int32_t t = 0, f = 0, result = 0;
  // Software rendering reports zeros and returns 0. Device -1 asks the open display; an index
  // reads the values stored by enumeration.
  if (s.renderMode != 0) {
    if (device == -1) {
      uint32_t ut = 0, uf = 0;
      if (platDisplayMemory(s.display, PlatMemKind::Video, &ut, &uf)) {
        t = static_cast<int32_t>(ut);
        f = static_cast<int32_t>(uf) - (s.selectedDevice ? s.selectedDevice->textureTotal : 0);
      }
      // Returned even if the query failed, with both amounts left at zero.
      result = 1;
    } else if (device >= 0 && device < kQVidMaxDevices) {
      const QVidDevice& d = s.devices[device];
      t = d.videoTotal;
      // Normally the texture total is taken off: 16,000,000 free less 12,000,000 leaves 4,000,000.
      // Equal totals are taken as one shared pool, where only a fixed 2,048,000 is subtracted.
      f = d.videoTotal == d.textureTotal ? d.videoFree - 2048000 : d.videoFree - d.textureTotal;
      result = 1;
    }
  }
  if (total) *total = t;
  if (freeBytes) *freeBytes = f;
  return result;
}

int32_t qVidGetTextureMemory(int32_t device, int32_t* total, int32_t* freeBytes) {
  const qvid::State& s = qvid::state();
  int32_t t = 0, f = 0, result = 0;
  // Depends on an open display, even for the stored values, and not on the render mode.
  if (s.display) {
    if (device == -1) {
      uint32_t ut = 0, uf = 0;
      if (platDisplayMemory(s.display, PlatMemKind::Texture, &ut, &uf)) {
        t = static_cast<int32_t>(ut);
        f = static_cast<int32_t>(uf);
      }
      result = 1;
    } else if (device >= 0 && device < kQVidMaxDevices) {
      t = s.devices[device].textureTotal;
      f = s.devices[device].textureFree;
      result = 1;
    }
  }
  if (total) *total = t;
  if (freeBytes) *freeBytes = f;
  return result;
}

int32_t qVidIsAgpDevice(int32_t device) {
  const qvid::State& s = qvid::state();
  if (device == -1) return selectedIsAgp() ? 1 : 0;
  if (device < 0 || device >= kQVidMaxDevices) return 0;
  return s.devices[device].agp;
}

// ---- text section -------------------------------------------------------------------------

int32_t qVidGetTextDC(QImage* image, QVidTextDC** dc) {
  if (!image || !dc) return 0;
  qvid::State& s = qvid::state();
  const int w = std::max<int>(image->width, 0), h = std::max<int>(image->height, 0);
  // A text image larger than the screen grows the section rather than
  // running past its end.
  ensureTextSection(w, h);
  // Only the image's own area is cleared, since zero is what qVidTakeTextPixels treats as no text.
  // All images share this section, so text has to be taken out before the next call here.
  for (int y = 0; y < h; ++y) std::fill_n(&s.text[static_cast<size_t>(y) * s.textDC.width], w, uint16_t{0});
  *dc = &s.textDC;
  return 1;
}

int32_t qVidTakeTextPixels(QImage* image) {
  qvid::State& s = qvid::state();
  if (!image || !image->pixels || s.text.empty()) return 0;
  // Clips to the smaller of image and section, so neither is read or written past its edge.
  const int w = std::min<int>(image->width, s.textDC.width), h = std::min<int>(image->height, s.textDC.height);
  const int32_t pitch = image->pitch > 0 ? image->pitch : image->width;
  auto* to = static_cast<uint16_t*>(image->pixels);
  for (int y = 0; y < h; ++y) {
    const uint16_t* from = &s.text[static_cast<size_t>(y) * s.textDC.width];
    // Zero pixels are passed over so the picture shows through around the letters; text drawn in
    // pure black therefore leaves no mark.
    for (int x = 0; x < w; ++x)
      if (from[x] != 0) to[static_cast<ptrdiff_t>(y) * pitch + x] = from[x];
  }
  return 1;
}
