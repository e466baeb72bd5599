// The 3D device: transformed-and-lit vertices drawn into a render surface and
// its depth surface, with the old device's state numbers and values, and
// textures that keep a CPU copy per level beside the copy the device samples.
//
// The only device is the reference rasteriser (platform/video/refdev/): it
// draws straight into the render surface's memory, so a 2D lock of that
// surface sees the 3D picture. Drawing is deterministic: the same calls give
// the same pixels on every machine.
//
// Threads: drawing, states and scenes belong to the main thread. Texture
// create, lock, unlock, upload and release may be called from any thread;
// they take the device lock, and a draw sees a texture either wholly before
// or wholly after an upload.
#pragma once

#include <cstdint>

#include "plat_core.h"

struct PlatDisplay;
struct PlatSurface;
struct PlatPixelFormat;
struct PlatLock;
struct PlatDevice3D;  // opaque
struct PlatTexture;  // opaque

// What a 3D driver can do, as the engine asks it when it enumerates devices
// and when it chooses a texture format.
struct PlatDevice3DCaps {
  bool hardware;  // draws through a device of its own (a driver without it is skipped)
  bool rgb;  // RGB colour model
  int depthBits;  // depth-buffer precision it offers (16 for every driver here)
  int maxTexW, maxTexH;  // 0 means "no limit given"
  bool powerOfTwo, squareOnly;  // texture size rules
  bool clampAddress;  // clamp texture addressing
  bool blendZero, blendSrcColour;  // source factor zero, destination factor source colour
  bool modulate;  // texture colour times vertex colour
  int maxStages, maxTextures;  // texture blend stages, simultaneous textures
  bool fmt565, fmt555, fmt1555, fmt4444;  // 16-bit texture formats
  char name[32], description[96];
};

// The reference device: the 3D driver every display lists first.
PlatDevice3DCaps platDevice3DReferenceCaps();

// Screen x, y; z = depth (larger is nearer, 0..1); rhw = 1/w; diffuse
// 0xAARRGGBB; specular with the fog factor in its alpha (0xFF: no fog).
struct PlatTLVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
// The two-coordinate form (layered passes).
struct PlatTLVertex2 {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u0, v0, u1, v1;
};
enum class PlatVertexKind { TL, TL2 };

// Primitive types.
constexpr uint32_t kPlatPointList = 1, kPlatLineList = 2, kPlatLineStrip = 3, kPlatTriangleList = 4,
                   kPlatTriangleStrip = 5, kPlatTriangleFan = 6;

// Render-state numbers (the dump prints them) and their values.
constexpr uint32_t kPlatRsPerspective = 4, kPlatRsZEnable = 7, kPlatRsFillMode = 8, kPlatRsShadeMode = 9,
                   kPlatRsZWrite = 14, kPlatRsSrcBlend = 19, kPlatRsDestBlend = 20, kPlatRsCullMode = 22,
                   kPlatRsZFunc = 23, kPlatRsDither = 26, kPlatRsAlphaBlend = 27, kPlatRsFogEnable = 28,
                   kPlatRsSpecular = 29, kPlatRsFogColour = 34, kPlatRsFogTableMode = 35, kPlatRsFogStart = 36,
                   kPlatRsFogEnd = 37, kPlatRsFogVertexMode = 140;
constexpr uint32_t kPlatRsCount = 256;  // states 0..255 are kept and read back
constexpr uint32_t kPlatFillPoint = 1, kPlatFillWireframe = 2, kPlatFillSolid = 3;
constexpr uint32_t kPlatShadeFlat = 1, kPlatShadeGouraud = 2;
constexpr uint32_t kPlatCullNone = 1, kPlatCullCW = 2, kPlatCullCCW = 3;
constexpr uint32_t kPlatCmpNever = 1, kPlatCmpLess = 2, kPlatCmpEqual = 3, kPlatCmpLessEqual = 4,
                   kPlatCmpGreater = 5, kPlatCmpNotEqual = 6, kPlatCmpGreaterEqual = 7, kPlatCmpAlways = 8;
constexpr uint32_t kPlatBlendZero = 1, kPlatBlendOne = 2, kPlatBlendSrcColour = 3, kPlatBlendInvSrcColour = 4,
                   kPlatBlendSrcAlpha = 5, kPlatBlendInvSrcAlpha = 6, kPlatBlendDestAlpha = 7,
                   kPlatBlendInvDestAlpha = 8, kPlatBlendDestColour = 9, kPlatBlendInvDestColour = 10,
                   kPlatBlendSrcAlphaSat = 11;
constexpr uint32_t kPlatFogNone = 0, kPlatFogLinear = 3;

// Texture-stage state numbers and their values.
constexpr int kPlatStages = 8;
constexpr uint32_t kPlatTssColourOp = 1, kPlatTssColourArg1 = 2, kPlatTssColourArg2 = 3, kPlatTssAlphaOp = 4,
                   kPlatTssAlphaArg1 = 5, kPlatTssAlphaArg2 = 6, kPlatTssTexCoordIndex = 11,
                   kPlatTssAddress = 12, kPlatTssAddressU = 13, kPlatTssAddressV = 14, kPlatTssMagFilter = 16,
                   kPlatTssMinFilter = 17, kPlatTssMipFilter = 18, kPlatTssMipLodBias = 19;
constexpr uint32_t kPlatTssCount = 32;  // stage states 0..31 are kept and read back
constexpr uint32_t kPlatOpDisable = 1, kPlatOpSelectArg1 = 2, kPlatOpSelectArg2 = 3, kPlatOpModulate = 4;
constexpr uint32_t kPlatArgDiffuse = 0, kPlatArgCurrent = 1, kPlatArgTexture = 2;
constexpr uint32_t kPlatAddressWrap = 1, kPlatAddressClamp = 3;
constexpr uint32_t kPlatFilterPoint = 1, kPlatFilterLinear = 2;  // magnification and minification
constexpr uint32_t kPlatMipNone = 1, kPlatMipPoint = 2, kPlatMipLinear = 3;

// Limits of one draw.
constexpr int kPlatMaxDrawVertices = 65535;
constexpr int kPlatMaxIndexedVertices = 16415, kPlatMaxIndices = 16384;

// A device drawing into target (its depth surface attached); null when the
// target is not a 3D-capable surface or has no depth surface.
PlatDevice3D* platDevice3DCreate(PlatDisplay* display, PlatSurface* target);
void platDevice3DRelease(PlatDevice3D* device);
// "reference": the key of the driver tweaks.
const char* platDevice3DDriverName(PlatDevice3D* device);
// Lost when the target has been lost (restore it, then begin again).
PlatStatus platDevice3DBeginScene(PlatDevice3D* device);
PlatStatus platDevice3DEndScene(PlatDevice3D* device);
// Drawing is cut to this rectangle and to the target.
void platDevice3DViewport(PlatDevice3D* device, int x, int y, int w, int h, float minZ, float maxZ);
void platDevice3DSetState(PlatDevice3D* device, uint32_t state, uint32_t value);
uint32_t platDevice3DGetState(PlatDevice3D* device, uint32_t state);
void platDevice3DSetStage(PlatDevice3D* device, int stage, uint32_t state, uint32_t value);
uint32_t platDevice3DGetStage(PlatDevice3D* device, int stage, uint32_t state);
void platDevice3DSetTexture(PlatDevice3D* device, int stage, PlatTexture* texture);  // null = none
PlatTexture* platDevice3DGetTexture(PlatDevice3D* device, int stage);
// Failed outside a scene; InvalidArg for a bad primitive, kind or count.
PlatStatus platDevice3DDraw(PlatDevice3D* device, uint32_t primitive, PlatVertexKind kind, const void* v, int count);
// Every index must name one of the vcount vertices (InvalidArg otherwise,
// and nothing is drawn); at most kPlatMaxIndices over kPlatMaxIndexedVertices.
PlatStatus platDevice3DDrawIndexed(PlatDevice3D* device, uint32_t primitive, PlatVertexKind kind, const void* v,
                                   int vcount, const uint16_t* idx, int icount);

// A texture of w x h (powers of two up to 2048) with levels mip levels (each
// half the one before, at least 1 x 1), in one of the formats 5-6-5, 5-5-5,
// 1-5-5-5 or 4-4-4-4 (given by their masks). The stage is recorded only.
// Any thread. Null for a size, level count or format it cannot hold.
PlatTexture* platTextureCreate(PlatDevice3D* device, int w, int h, int levels, const PlatPixelFormat& format,
                               int stage);
// The CPU copy of one level; Busy when that level is already locked.
PlatStatus platTextureLock(PlatTexture* t, int level, PlatLock* out);
PlatStatus platTextureUnlock(PlatTexture* t, int level);
// The device copy takes the CPU copy of every level. Until the first upload
// the device copy is that of the cleared CPU copy (black).
PlatStatus platTextureUpload(PlatTexture* t);
// Also takes the texture off every stage it is set on.
void platTextureRelease(PlatTexture* t);
int platTextureLevels(PlatTexture* t);
