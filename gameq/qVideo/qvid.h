// The video front end and its display driver: the render mode, the three
// video buffers and their descriptors, the 16-bit pixel formats and colour
// packers, the mode types, the driver and hook tables through which every
// drawing module reaches the display, the graphics devices and their modes,
// the driver tweaks, screenshots and palettes.
#pragma once

#include <cstdint>

#include "plat_device3d.h"

struct PlatSurface;
struct PlatWindow;
struct QImage;
struct QTextureEntry;
struct QHwTexture;

// ---- status codes -----------------------------------------------------------

constexpr int32_t kQVidOk = 0;
constexpr int32_t kQVidNotOpen = 0x51560000;
constexpr int32_t kQVidAlreadyOpen = 0x51560001;
constexpr int32_t kQVidFailure = 0x5156FFFF;
constexpr int32_t kQVidNoSurfaces = 0x400;  // present without front or back surface
constexpr int32_t kQVidNoPaletteFile = 0x800;

// ---- shared records ---------------------------------------------------------

// Right and bottom are exclusive.
struct QVidRect {
  int32_t left, top, right, bottom;
};

// One video buffer.
struct qVidBufferDesc {
  int32_t width, height;
  int32_t pitch;  // bytes per row
  int32_t lockSeen;  // set by every successful lock, never cleared
  uint16_t* pixels;  // valid while locked; system-memory buffers keep it after the mode set
  int32_t locked;
  int32_t pageLocked;
  int32_t attached;  // the back buffer of a flip chain: released with its front buffer
  PlatSurface* surface;
};
extern qVidBufferDesc qVidRenderBufferDesc;
extern qVidBufferDesc qVidBackBufferDesc;
extern qVidBufferDesc qVidFrontBufferDesc;

// The transformed-and-lit vertex of the polygon hooks (32 bytes).
struct QVidTLVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;  // 0xAARRGGBB; the fog factor in the specular alpha
  float u, v;
};
static_assert(sizeof(QVidTLVertex) == 32, "screen vertices are 32 bytes");

// The text section that Windows-font text is drawn into: 16-bit top-down
// rows in the display format.
struct QVidTextDC {
  uint16_t* pixels;
  int32_t width, height;
  int32_t pitch;  // bytes per row
  uint32_t redMask, greenMask, blueMask;
};

struct QVidPaletteEntry {
  uint8_t red, green, blue, flags;
};

// ---- render mode and modes ------------------------------------------------

// The current render mode, 0 software or 1 Direct3D. The engine reads it
// directly (projection set-up, model set-up, draw-callback choice).
extern int qVidRenderMode;
int qVidSetRenderMode(int mode);

// Mode types 2..10 (2 and 3 render at half size and are stretched).
void qVidSetModeSize(int type);
int32_t qVidChangeMode(int type);
int32_t qVidResetMode(int type);
int qVidGetModeType();
int qVidIsLowRes();
int qVidGetBitsPerPixel();

// ---- the driver and hook tables -------------------------------------------

struct QVidDriverTable {
  int32_t (*open)(int32_t modeType);
  int32_t (*close)();
  int32_t (*present)(const QVidRect* src, const QVidRect* dst, int32_t wait, int32_t variant);
  int32_t (*presentDone)();
  int32_t (*setPaletteEntries)(int32_t first, int32_t count, const QVidPaletteEntry* entries);
  int32_t (*setMode)(int32_t modeType);
  int32_t (*unlock)(qVidBufferDesc* buffer);
  int32_t (*lock)(qVidBufferDesc* buffer);
  int32_t (*clear)(const QVidRect* rect, qVidBufferDesc* buffer);
  int32_t (*clearDepth)(const QVidRect* rect);
};
static_assert(sizeof(QVidDriverTable) == 10 * sizeof(void*), "ten driver operations");
extern QVidDriverTable qVidDriverTable;

struct QVidHookTable {
  int32_t (*copyRenderToBack)(const QVidRect* src, const QVidRect* dst);  // 0
  int32_t (*copyBackToRender)(const QVidRect* src, const QVidRect* dst);  // 1
  int32_t (*blitImage)(QImage* image, int32_t keyed, const QVidRect* src, const QVidRect* dst);  // 2
  QHwTexture* (*createTexture)(QTextureEntry* entry);  // 3
  int32_t (*lockTexture)(QHwTexture* texture, void** pixels, int32_t* pitch);  // 4
  int32_t (*unlockTexture)(QHwTexture* texture);  // 5
  void (*releaseInterface)(void** object);  // 6
  int32_t (*reloadTexture)(QTextureEntry* entry);  // 7
  void (*freeTexture)(QHwTexture* texture);  // 8
  void (*noOperation)();  // 9
  PlatSurface* (*createImageSurface)(QImage* image);  // 10
  PlatSurface* (*releaseImageSurface)(QImage* image);  // 11
  int32_t (*videoMemory)(int32_t device, int32_t* total, int32_t* freeBytes);  // 12
  int32_t (*textureMemory)(int32_t device, int32_t* total, int32_t* freeBytes);  // 13
  int32_t (*isAgpDevice)(int32_t device);  // 14
  int32_t (*textDC)(QImage* image, QVidTextDC** dc);  // 15
  int32_t (*takeTextPixels)(QImage* image);  // 16
  void (*fogEnable)(int32_t on);  // 17
  void (*fogStart)(float start);  // 18
  void (*fogEnd)(float end);  // 19
  void (*setFog)(int32_t ignored, float start, float end);  // 20
  void (*screenMaskPoly)(const float* xyz, int32_t count);  // 21
  void (*lines)(uint32_t colour, int32_t alpha, int32_t count);  // 22
  void (*flatPoly)(uint32_t colour, int32_t alpha, int32_t count, int32_t overwrite);  // 23
  void (*shadedPoly)(const float* xyz, const uint16_t* colours, int32_t alpha, int32_t count,
                     int32_t overwrite);  // 24
  void (*opaquePoly)(int32_t alpha, int32_t count, int32_t overwrite);  // 25
  void (*texturedPoly)(int32_t count, QTextureEntry* entry, float alpha, int32_t overwrite);  // 26
  void (*litPolyA)(int32_t count, QTextureEntry* entry, float alpha, int32_t overwrite);  // 27
  void (*litPolyB)(int32_t count, QTextureEntry* entry, float alpha, int32_t overwrite);  // 28
  void (*litPolyC)(int32_t count, QTextureEntry* entry, float alpha, int32_t overwrite);  // 29
  void (*litPolyD)(int32_t ignored, int32_t count, QTextureEntry* entry, float alpha, int32_t overwrite);  // 30
  void (*drawBatch)(int32_t count, QTextureEntry* entry);  // 31
  void (*indexedTextured)(int32_t indexCount, int32_t vertexCount, QTextureEntry* entry, int32_t shadeMode);  // 32
  void (*indexedUntextured)(int32_t indexCount, int32_t vertexCount, int32_t shadeMode);  // 33
  void (*points)(const float* point, int32_t colourOrCount, int32_t alpha);  // 34
  void (*flushTransparent)();  // 35
  void (*flushOverwrite)();  // 36
  void (*drawTint)();  // 37
  void (*applyFogColour)();  // 38
};
static_assert(sizeof(QVidHookTable) == 39 * sizeof(void*), "thirty-nine hooks");
extern QVidHookTable qVidHookTable;

// Fills both tables for a render mode; also clears the selected device's AGP
// flag, so that the buffers of the device in use never go to AGP memory.
void qVidInstallDriver(int renderMode, int fullScreen);
void qVidNoOp();

// ---- render-interface state -------------------------------------------------

extern float qVidFogColorSetup[3];  // 0..255
extern float qVidFogColorInForce[3];  // 0..255, what the device has
extern float qVidShadeColor[3];  // 0..255
extern int32_t qVidPrimitiveType;  // 6: triangle fan
extern uint32_t qVidDrawFlags;  // 0x18: do not light, do not update extents
extern QVidTLVertex* qVidVertexArray;  // set by the caller before a polygon hook
constexpr int32_t kQVidWorkBufferBytes = 525280;
constexpr int32_t kQVidIndexCount = 16384;
extern uint8_t* qVidWorkBuffer;
extern QVidTLVertex* qVidWorkVertices;  // the work buffer's first 32-byte aligned address
extern uint16_t qVidIndexArray[kQVidIndexCount];
extern int32_t qVidDitherState;
extern float qVidMipLodBias;
extern float qVidHwInvDepthTolerance;
// The presented-frame count: the engine's frame number.
extern int32_t qVidFrameCount;

// ---- pixel formats and colours ----------------------------------------------

void qVidSetPixelFormat(int rBits, int gBits, int bBits, uint32_t rMask, uint32_t gMask, uint32_t bMask);
void qVidSetAlphaPixelFormat(int rBits, int gBits, int bBits, int aBits, uint32_t rMask, uint32_t gMask,
                             uint32_t bMask, uint32_t aMask);
uint16_t qVidPackColor(int r, int g, int b);
uint16_t qVidPackColorVec(const float colour[3]);
uint32_t qVidUnpackColor(uint16_t pixel, int alpha);
uint32_t qVidColorVecToRGB(const float colour[3]);
void qVidGetColorBits(int* r, int* g, int* b);
void qVidGetColorMasks(uint32_t* r, uint32_t* g, uint32_t* b);
// Red and green left shifts and the blue right shift of the packers.
void qVidGetColorShifts(int* r, int* g, int* b);
void qVidGetAlphaPixelFormat(int bits[4], uint32_t masks[4], int shifts[4]);

void qVidSetShadeColor(const float colour[3]);  // 0..1
void qVidSetFogColor(const float colour[3]);  // 0..1
void qVidApplyFogColor();

// ---- buffers ------------------------------------------------------------------

QVidRect* qVidGetScreenRect();
uint16_t* qVidGetRenderBufferPixels();
int32_t qVidGetRenderBufferWidth();
int32_t qVidGetRenderBufferHeight();
int32_t qVidGetRenderBufferPitch();
int32_t qVidIsRenderBufferLocked();
uint16_t* qVidGetBackBufferPixels();
int32_t qVidGetBackBufferWidth();
int32_t qVidGetBackBufferHeight();
int32_t qVidGetBackBufferPitch();
int32_t qVidGetBackBufferState();
int32_t qVidGetFrontBufferWidth();
int32_t qVidGetFrontBufferHeight();

// Locks hand the buffer to the software renderer, the screen effects and the
// 2D overlay as their target.
int32_t qVidLockRenderBuffer();
int32_t qVidLockBackBuffer();
int32_t qVidLockFrontBuffer();
int32_t qVidUnlockRenderBuffer();
int32_t qVidUnlockBackBuffer();
int32_t qVidUnlockFrontBuffer();
int32_t qVidClearRenderBuffer(const QVidRect* rect);
int32_t qVidClearBackBuffer(const QVidRect* rect);
int32_t qVidClearDepth(const QVidRect* rect);
void qVidSetClearColor(uint16_t pixel);
uint16_t qVidGetClearColor();
int qVidSetClearEnable(int on);

// ---- presentation -------------------------------------------------------------

int32_t qVidPresent(const QVidRect* src, const QVidRect* dst, int32_t wait, int32_t variant);
int32_t qVidSuspendPresent(int flag);
int qVidSetBufferSwap(int on);
void qVidBeginScene();
void qVidEndScene();
// The Direct3D viewport: (left, top) to (right, bottom) in pixels.
void qVidSetViewport(float left, float top, float right, float bottom);

// ---- pixel copies -------------------------------------------------------------

// 0 render, 1 back, 2 front: a new image owning a copy of the buffer. The
// front buffer holds the last presented picture in a window as well as in
// full screen.
QImage* qVidCaptureBuffer(int which);
QImage* qVidCaptureRect(int which, const QVidRect* rect, QImage* image);
int32_t qVidBlitImage(QImage* image, int x, int y, const QVidRect* src);
int qVidClampSpan(int32_t* value, int32_t lo, int32_t hi);

// ---- start-up -----------------------------------------------------------------

int qVidInitGlobals();
int qVidFreeWorkBuffer();

// ---- devices --------------------------------------------------------------------

constexpr int kQVidMaxDevices = 4;
constexpr int kQVidMaxDrivers = 4;
constexpr int kQVidMaxModes = 32;

struct QVidDriver3D {
  char name[32];
  char description[96];
  uint8_t* guidPointer;  // the next field, or null
  uint8_t guid[16];
  PlatDevice3DCaps caps;  // as the device reports it, a 0 texture size limit made 256
};

struct QVidMode {
  int32_t width, height, bits;
  int32_t valid;  // 1
  char name[16];  // "%dx%dx%d"
};

struct QVidDevice {
  uint8_t* guidPointer;  // null for the primary display, else the next field
  uint8_t guid[16];
  char name[32];
  char description[96];  // the name the game shows
  int32_t videoTotal, videoFree;  // local video memory, bytes
  int32_t videoFreeBeyondTextures;
  int32_t textureTotal, textureFree;
  int32_t agp;
  int32_t driverCount;
  QVidDriver3D drivers[kQVidMaxDrivers];
  int32_t deviceIndex;
  int32_t modeCount;
  QVidMode modes[kQVidMaxModes];
  int32_t fmt555, fmt565, fmt1555, fmt4444;  // texture formats, set when the 3D device opens
};

int qVidEnumerateDevices();
int qVidGetDeviceCount();
int qVidGetDriverCount();
QVidDevice* qVidGetDevice(int i);  // null outside the table
QVidDevice* qVidGetSelectedDevice();
QVidDriver3D* qVidGetSelectedDriver();
const char* qVidGetDeviceNameAt(int i);
const char* qVidGetDeviceName();
const char* qVidGetDriverName();
int qVidSelectDevice(int i);
void qVidSelectHardwareDevice(int i);
int qVidDeviceHasMode(int device, int type);
int qVidHasCaps(int flags);

// ---- video ----------------------------------------------------------------------

int32_t qVidOpen(PlatWindow* window, int renderMode, int fullScreen, int modeType);
int32_t qVidClose();
int qVidIsOpen();
int qVidUpdateWindowRect();
QVidRect qVidGetWindowRect();
void qVidRestoreIconic();
void qVidFlipToGdi();
void qVidEvictTextures();

// Driver-table operations.
int32_t qVidDriverOpen(int32_t modeType);
int32_t qVidDriverClose();
int32_t qVidPresentBlit(const QVidRect* src, const QVidRect* dst, int32_t wait, int32_t variant);
int32_t qVidPresentFlip(const QVidRect* src, const QVidRect* dst, int32_t wait, int32_t variant);
int32_t qVidIsBlitDone();
int32_t qVidIsFlipDone();
int32_t qVidSetPaletteEntries(int32_t first, int32_t count, const QVidPaletteEntry* entries);
int32_t qVidSetMode(int32_t modeType);
int32_t qVidUnlockSurface(qVidBufferDesc* buffer);
int32_t qVidLockSurface(qVidBufferDesc* buffer);
int32_t qVidClearSurface(const QVidRect* rect, qVidBufferDesc* buffer);
int32_t qVidClearDepthSurface(const QVidRect* rect);

// Hook-table operations of the display driver.
int32_t qVidCopyRenderToBack(const QVidRect* src, const QVidRect* dst);
int32_t qVidCopyBackToRender(const QVidRect* src, const QVidRect* dst);
int32_t qVidBlitImageSurface(QImage* image, int32_t keyed, const QVidRect* src, const QVidRect* dst);
PlatSurface* qVidCreateImageSurfaceHook(QImage* image);
PlatSurface* qVidReleaseImageSurface(QImage* image);
int32_t qVidGetVideoMemory(int32_t device, int32_t* total, int32_t* freeBytes);
int32_t qVidGetTextureMemory(int32_t device, int32_t* total, int32_t* freeBytes);
int32_t qVidIsAgpDevice(int32_t device);
int32_t qVidGetTextDC(QImage* image, QVidTextDC** dc);
int32_t qVidTakeTextPixels(QImage* image);

// Memory kinds of image surfaces.
enum class QVidMemory { System, Video, Agp };
PlatSurface* qVidCreateImageSurface(QImage* image, QVidMemory kind);

// The display driver's parts that the 3D back end shares.
int32_t qVidCreateDirectDraw();
void qVidCloseDirectDraw();
int32_t qVidCreateSurfaces();
int32_t qVidReleaseSurfaces();
int32_t qVidRestoreSurfaces();
extern PlatSurface* qVidZBuffer;

// ---- the 3D back end --------------------------------------------------------------

QHwTexture* qVidCreateTexture(QTextureEntry* entry);
int32_t qVidLockTexture(QHwTexture* texture, void** pixels, int32_t* pitch);
int32_t qVidUnlockTexture(QHwTexture* texture);
void qVidReleaseComObject(void** object);
int32_t qVidReloadTexture(QTextureEntry* entry);
void qVidFreeTexture(QHwTexture* texture);
void qVidSetFogEnable(int32_t on);
void qVidSetFogStart(float start);
void qVidSetFogEnd(float end);
void qVidSetFog(int32_t ignored, float start, float end);
void qVidD3DDrawScreenPoly(const float* xyz, int32_t count);
void qVidD3DDrawLines(uint32_t colour, int32_t alpha, int32_t count);
void qVidD3DQueueFlatPoly(uint32_t colour, int32_t alpha, int32_t count, int32_t overwrite);
void qVidD3DQueueShadedPoly(const float* xyz, const uint16_t* colours, int32_t alpha, int32_t count,
                            int32_t overwrite);
void qVidD3DDrawSolidPoly(int32_t alpha, int32_t count, int32_t overwrite);
void qVidD3DDrawTexturedPoly(int32_t count, QTextureEntry* entry, float alpha, int32_t overwrite);
void qVidD3DDrawLitPolyA(int32_t count, QTextureEntry* entry, float alpha, int32_t overwrite);
void qVidD3DDrawLitPolyB(int32_t count, QTextureEntry* entry, float alpha, int32_t overwrite);
void qVidD3DDrawLitPolyC(int32_t count, QTextureEntry* entry, float alpha, int32_t overwrite);
void qVidD3DDrawLitPolyD(int32_t ignored, int32_t count, QTextureEntry* entry, float alpha, int32_t overwrite);
void qVidD3DDrawBatch(int32_t count, QTextureEntry* entry);
void qVidD3DDrawIndexedTextured(int32_t indexCount, int32_t vertexCount, QTextureEntry* entry, int32_t shadeMode);
void qVidD3DDrawIndexedUntextured(int32_t indexCount, int32_t vertexCount, int32_t shadeMode);
void qVidD3DDrawPoints(const float* point, int32_t colourOrCount, int32_t alpha);
void qVidD3DFlushTransparent();
void qVidD3DFlushOverwrite();
void qVidD3DDrawTint();
void qVidApplyFogColorD3D();
int32_t qVidBeginSceneD3D();
int32_t qVidEndSceneD3D();
// Opens the 3D device on the render buffer during a mode set.
int32_t qVidOpenDevice3D();
// Clears the published capability words.
void qVidD3DClearCaps();
// At video open: the two default textures, and the screen tint disarmed.
void qVidD3DOpenDefaults();
// At video close: frees the two default textures for good.
void qVidD3DFreeDefaults();
// At surface release: the device, its viewport, material and buckets.
void qVidD3DReleaseDevice();

// A texture on the 3D device: the platform texture holds both the CPU copy
// (what locks give) and the copy the device samples.
struct QHwTexture {
  PlatTexture* texture;
  int32_t levels;
  int32_t alphaMode;  // 4 with alpha (blended), 1 without
  int32_t addressU, addressV;  // 3 clamp, 1 wrap
};

// The device the back end draws with (null outside Direct3D mode).
PlatDevice3D* qVidGetDevice3D();
// Published for the model renderer: simultaneous textures and blend stages
// (0 unless the device modulates), and whether qVidHasCaps(3) holds.
extern int32_t qVidMaxSimultaneousTextures;
extern int32_t qVidMaxTextureStages;
extern int32_t qVidLayerCaps;
// The light-map pass: its texture (set by the console) and mode (-1 off);
// the model renderer reads them with the stage and texture counts above.
extern QTextureEntry* qVidLightMapTexture;
extern int32_t qVidLightMapMode;
// Console words: fill mode at once; dither at the next device open; the
// mip-map bias (-1..1) at the next scene.
int32_t qVidSetWireframe(int32_t on);
void qVidSetDither(int32_t value);
void qVidSetMipLodBias(float bias);
// Sends the cull mode when it changed; gives the cached one.
uint32_t qVidSetCullMode(uint32_t mode);
// 1 linear, else point filtering on stage 0.
void qVidSetFiltering(int32_t mode);
void qVidEnumTextureFormats();
// Copies the entry's image and its mip chain into the texture; 0 or -1.
int32_t qVidCopyImageToTexture(PlatTexture* texture, QTextureEntry* entry, int32_t alpha);
// Draws the first 4 vertices of the current vertex array with the entry's texture.
void qVidD3DSetTextureState(QTextureEntry* entry, int32_t ignored);
void qVidD3DSetViewportTint(uint16_t colour, float alpha, const QVidRect* rect);
void qVidSetTintDepth(float depth);
void qVidDumpRenderStates();
// The two textures a refused texture or a screen mask use.
QHwTexture* qVidD3DDefaultTexture();
QHwTexture* qVidD3DClearTexture();
// Queued records in the transparent and overwrite buckets.
int32_t qVidD3DTransparentCount();
int32_t qVidD3DOverwriteCount();
constexpr int32_t kQVidMaxTransparentPolys = 3000;
constexpr int32_t kQVidMaxTransparentVertices = 12000;
constexpr int32_t kQVidMaxOverwritePolys = 3000;
constexpr int32_t kQVidMaxPolyVertices = 64;

// ---- probe, error names, driver tweaks ------------------------------------------

void qVidProbeDirectX(int32_t* version, int32_t* platform);
// 0 for 0; otherwise reports the code's name and gives -1.
int32_t qVidErrorName(int32_t code, const char* source, int line);
const char* qVidErrorText(int32_t code);
void qVidReadDisplayDriverName();
const char* qVidGetDisplayDriverName();
extern float qVidTexelPixelOffset;

// Display result codes.
constexpr int32_t kQVidErrGeneric = static_cast<int32_t>(0x80004005);
constexpr int32_t kQVidErrUnsupported = static_cast<int32_t>(0x80004001);
constexpr int32_t kQVidErrInvalidParams = static_cast<int32_t>(0x80070057);
constexpr int32_t kQVidErrOutOfMemory = static_cast<int32_t>(0x8007000E);
constexpr int32_t kQVidErrOutOfVideoMemory = static_cast<int32_t>(0x8876017C);
constexpr int32_t kQVidErrSurfaceBusy = static_cast<int32_t>(0x887601AE);
constexpr int32_t kQVidErrSurfaceLost = static_cast<int32_t>(0x887601C2);
constexpr int32_t kQVidErrWasStillDrawing = static_cast<int32_t>(0x8876021C);
constexpr int32_t kQVidErrInvalidRect = static_cast<int32_t>(0x88760096);
constexpr int32_t kQVidErrInvalidPixelFormat = static_cast<int32_t>(0x88760091);
constexpr int32_t kQVidErrNotLocked = static_cast<int32_t>(0x88760248);
constexpr int32_t kQVidErrInvalidObject = static_cast<int32_t>(0x88760082);
constexpr int32_t kQVidErrUnsupportedMode = static_cast<int32_t>(0x8876024E);
constexpr int32_t kQVidErrNoDirectDrawHw = static_cast<int32_t>(0x88760233);

// ---- screenshots and palette ----------------------------------------------------

class CQScreenShot {
 public:
  CQScreenShot();
  ~CQScreenShot();
  CQScreenShot(const CQScreenShot&) = delete;
  CQScreenShot& operator=(const CQScreenShot&) = delete;

  int Capture();
  int FromImage(const QImage* image);
  int SwapRows(int a, int b);
  void FlipRows();
  int Write(const char* fileName);

  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  const uint8_t* Rows() const { return m_rows; }

 private:
  int32_t m_width = 0, m_height = 0;
  uint8_t m_fileHeader[14];
  uint8_t m_infoHeader[40];
  uint32_t m_redMask, m_greenMask, m_blueMask;
  int m_redBits, m_greenBits, m_blueBits;
  uint8_t* m_rows = nullptr;
};

int32_t qVidLoadPalette(const char* fileName);
int32_t qVidApplyPalette(const QVidPaletteEntry* entries);
const QVidPaletteEntry* qVidGetPalette();

// The light-map texture the 3D device draws light-mapped polygons with (the
// scene word LightMapTexture).
void qVidSetLightMapTexture(QTextureEntry* texture);

// The light-map texture set by LightMapTexture, or null.
QTextureEntry* qVidGetLightMapTexture();
