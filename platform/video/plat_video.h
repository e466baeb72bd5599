// Display devices, display modes and 16-bit surfaces.
//
// Every surface lives in system memory whatever placement is asked for (the
// placement is only recorded), so a lock hands out the same pixels and pitch
// for the surface's whole life. The front (primary) surface's memory is the
// picture: after a blit, fill or flip that reaches it, the SDL back end shows
// it in the window, scaled to the window; the headless back end keeps it and
// counts it as presented. Blits run at once.
//
// Main thread only, except platDisplayMemory, platDisplayCount,
// platDisplayInfo and the mode list, which any thread may call.
#pragma once

#include <cstdint>

#include "plat_core.h"
#include "plat_device3d.h"

struct PlatDisplay;  // opaque
struct PlatSurface;  // opaque

struct PlatPixelFormat {
  int bits;
  uint32_t r, g, b, a;  // masks
};

struct PlatLock {
  uint16_t* pixels;
  int32_t pitch, width, height;  // pitch in bytes
};

constexpr int kPlatMaxDrivers3D = 4;
struct PlatDisplayInfo {
  char name[32], description[96];
  bool nonLocalMemory;  // AGP memory
  int driverCount;
  PlatDevice3DCaps drivers[kPlatMaxDrivers3D];
};

enum class PlatPlacement { System, Video, Agp };
enum class PlatMemKind { Video, Texture };

// Blit flags.
constexpr unsigned kPlatBlitKey = 1;  // skip source pixels inside the source's colour key
constexpr unsigned kPlatBlitWait = 2;
constexpr unsigned kPlatBlitAsync = 4;

// ---- displays -------------------------------------------------------------

int platDisplayCount();
// False when there is no display i, or when it cannot say what it can do (its
// name and description are filled all the same).
bool platDisplayInfo(int i, PlatDisplayInfo* out);
int platDisplayModeCount(int i);
bool platDisplayModeAt(int i, int m, int* w, int* h, int* bits);

// Opens display i for a window (null: only to ask it things). Null when there
// is no such display.
PlatDisplay* platDisplayOpen(PlatWindow* window, int device, bool fullScreen);
// 16 bits and a listed size only; sets the size of the picture the window shows.
PlatStatus platDisplaySetMode(PlatDisplay* d, int w, int h, int bits);
// Releases every surface still made on the display and gives the desktop back.
void platDisplayClose(PlatDisplay* d);
// Before message boxes and dialogs: what the front shows stays visible.
void platDisplayShowDesktop(PlatDisplay* d);
// Fixed sizes; false (and zeros) without a display.
bool platDisplayMemory(PlatDisplay* d, PlatMemKind kind, uint32_t* total, uint32_t* freeBytes);
// The name the display's driver gives itself ("reference"), the key of the
// driver tweaks.
const char* platDisplayDriverName(PlatDisplay* d);
// The graphics interface level this platform offers, as the old probe
// reports it (0x700), and the kind of system (2).
void platVideoProbe(uint32_t* version, int* systemKind);

// ---- surfaces -------------------------------------------------------------

// The front surface, of the display mode's size; with one back buffer it is a
// flip chain whose back buffer platSurfaceBackBuffer gives. Null before a
// mode is set or when a front surface already exists.
PlatSurface* platSurfaceCreatePrimary(PlatDisplay* d, int backBuffers /*0|1*/, bool for3D);
PlatSurface* platSurfaceBackBuffer(PlatSurface* primary);
// An off-screen surface in the display format.
PlatSurface* platSurfaceCreate(PlatDisplay* d, int w, int h, PlatPlacement placement, bool for3D);
PlatSurface* platSurfaceCreateDepth(PlatDisplay* d, int w, int h);
PlatStatus platSurfaceAttachDepth(PlatSurface* s, PlatSurface* depth);
PlatSurface* platSurfaceDepth(PlatSurface* s);
// Releasing a front surface releases its back buffer; releasing the back
// buffer of a flip chain alone does nothing.
void platSurfaceRelease(PlatSurface* s);
PlatPixelFormat platSurfaceFormat(PlatSurface* s);
PlatPlacement platSurfacePlacement(PlatSurface* s);
PlatStatus platSurfaceLock(PlatSurface* s, PlatLock* out);  // Busy when already locked
PlatStatus platSurfaceUnlock(PlatSurface* s);
// Colour fill of a rectangle (null: all); Busy while the surface is locked.
PlatStatus platSurfaceFill(PlatSurface* s, const PlatRect* r, uint16_t pixel);
PlatStatus platSurfaceFillDepth(PlatSurface* depth, const PlatRect* r, uint16_t value);
// Source colour key: pixels from low to high are transparent in keyed blits.
void platSurfaceSetKey(PlatSurface* s, uint16_t low, uint16_t high);
// Copies src's rectangle (null: all) into dst's (null: all), stretching
// (nearest pixel) when their sizes differ. Rectangles must lie inside their
// surfaces (InvalidArg otherwise). Lost when either surface is lost; Busy
// while either is locked.
PlatStatus platSurfaceBlit(PlatSurface* dst, const PlatRect* dr, PlatSurface* src, const PlatRect* sr,
                           unsigned flags);
// Shows the back buffer of a flip chain; the back buffer keeps its pixels
// (and its address).
PlatStatus platSurfaceFlip(PlatSurface* primary, bool wait);
bool platSurfaceDone(PlatSurface* s);  // the last blit or flip has finished: always
bool platSurfaceIsLost(PlatSurface* s);
PlatStatus platSurfaceRestore(PlatSurface* s);  // contents kept
