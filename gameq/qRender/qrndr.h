// The software renderer.
#pragma once

int qRndrInit();
int qRndrShutdown();

#include <cstdint>

struct QVidRect;

// The software rasteriser's target: pixels, clip rectangle (null keeps the
// clip size), bits per pixel (0 keeps the bytes per pixel), pitch in bytes.
int32_t qRndrSetTarget(uint16_t* pixels, const QVidRect* clip, int32_t bits, int32_t pitch);
// The screen effects' target.
void qRndrSetEffectTarget(uint16_t* pixels, int32_t width, int32_t height, int32_t pitch);
// Takes the fog colour (each component clamped to 0..1 in place) for the
// software fog tables.
void qRndrSetFogColor(float colour[3]);

// ---- module state ---------------------------------------------------------------

#include "qmath.h"
#include "qrndr_span.h"

struct QImage;
struct QTextureEntry;

// Bits of the renderer flags word (the "GfxFlags_SW" / "GfxFlags_HW" setting).
constexpr int32_t kQRndrFlagLighting = 0x1;
constexpr int32_t kQRndrFlagTransparency = 0x2;
constexpr int32_t kQRndrFlagMmx = 0x4;
constexpr int32_t kQRndrFlagPerspective = 0x8;
constexpr int32_t kQRndrFlagGlobalLight = 0x10;
constexpr int32_t kQRndrFlagAllVideoBuffer = 0x10000;

// Reads the flags through the named setting's value, or through a word of
// the renderer's own holding fallback when there is no name or no such
// 32-bit setting.
void qRndrBindFlags(const char* name, int32_t fallback);
int32_t qRndrGetFlags();
// After video is open: screen-effect buffers and the routine tables.
int qRndrOpen();
void qRndrSelectRoutines();

// The drawing target. Drawing always addresses it from its first pixel; only
// the clip width and height bound it.
struct QRndrTarget {
  uint16_t* pixels;
  int32_t clipWidth, clipHeight;
  int32_t pitch;  // bytes
  int32_t bytesPerPixel;
  int32_t lineOffset;
  int32_t clipRect[4];  // as last passed to qRndrSetTarget
};
extern QRndrTarget qRndrTarget;

void qRndrSetClipRect(const QVidRect* rect);
// Writes clip width, clip height, bits per pixel and pitch (any may be null).
uint16_t* qRndrGetTarget(int32_t* width, int32_t* height, int32_t* bits, int32_t* pitch);
void qRndrSetTargetOffset(int32_t offset);

// Perspective correction and the span buffer's depth tolerances.
struct QRndrPerspective {
  int32_t requestedSubdivision;
  int32_t subdivision;  // power of two, at least 8
  int32_t subdivisionShift;
  float subdivisionF;
  int32_t subdivisionBytes;
  int32_t adaptiveMin;  // 0: adaptive correction off
  int32_t adaptiveMax;
  float adaptiveFactor;
  float invFarZ;
  float invZTolerance;
  float onePlusTolerance;
  float invOnePlusTolerance;
};
extern QRndrPerspective qRndrPerspective;

int32_t qRndrSetSubdivision(int32_t length);
int32_t qRndrGetSubdivision();
int32_t qRndrSetAdaptiveCorrection(int32_t minimum, int32_t maximum, float factor);
void qRndrSetPerspectiveFarZ(float farZ);
void qRndrSetPerspectiveInverseZTolerance(float tolerance);

// Texture set-up of an image: log2 sizes, scale 1.0 and the three words the
// fillers read, at these indices of QImage::texWords.
constexpr int kQRndrTexWidthShift = 0;
constexpr int kQRndrTexUMask = 1;
constexpr int kQRndrTexVMask = 2;
void qRndrSetTextureMetrics(QImage* image);

float* qRndrGetColorScale(float* scale);
void qRndrSetMipMapping(int32_t on);
int32_t qRndrToggleMipMapping();

// Per-polygon state; callers write it directly before a rasteriser call.
extern float qRndrDepthOffset;  // added to every span depth
extern float qRndrDepthScale;  // multiplies every span depth
extern int32_t qRndrWinding;  // 1: the vertices after the top one form the left boundary
extern int32_t qRndrPerspectiveTexture;
extern int32_t qRndrMipMapping;

// Screen effects; the renderer's open and shutdown run them.
void qRndrAllocScreenEffects();
void qRndrFreeScreenEffects();
void qRndrClearTint();

// ---- shade and fog tables --------------------------------------------------------

struct QRndrShadeSet {
  float colour[3];  // 0..1
  int32_t red, green, blue;  // the components in their pixel fields
  uint16_t pixel;
  uint32_t pixelPair;
  int32_t blend[32];  // (31 - k) x (((red | blue) << 11) | (green >> 5))
  // The fog span's form: (31 - k) x the colour spread over a pixel pair's
  // fields (green of one pixel beside red and blue of the other).
  uint32_t spread[32];
};
extern QRndrShadeSet qRndrFogSet;
extern QRndrShadeSet qRndrAmbientSet;
extern QRndrShadeSet qRndrLightSet;
extern QRndrShadeSet qRndrCurrentShade;  // a copy of the set selected last

// Palette shading, -1 for none: 32 x palette shade record + level, and the
// record used by the per-pixel fog fillers.
// Pre-shaded palettes: the fog shade index (32 x record + level, -1 none)
// and the light shade set (a registered record, -1 none).
struct QImgShadeRecord;
void qRndrSetFogShade(const QImgShadeRecord* record, float fog);
void qRndrSetFogShadeColor(const float colour[3], float fog);
void qRndrSetLightShade(const QImgShadeRecord* record);
// The same two for a shade set already registered (its index from
// qImgAddPaletteShade), for callers that reuse one record many times.
void qRndrSetFogShadeSet(int32_t set, float fog);
void qRndrSetLightShadeSet(int32_t set);
void qRndrSetSkyShade(const float colour[3]);
extern int32_t qRndrFogShadeIndex;
extern int32_t qRndrLightShadeSet;

// Each clamps the components to 0..1 in place (qRndrSetFogColor too); a
// change below 0.01 in every component is ignored.
void qRndrSetAmbientShade(float colour[3]);
void qRndrSetLightShadeColor(float colour[3]);
void qRndrSelectFogShade();
void qRndrSelectAmbientShade();
void qRndrSelectLightShade();
// Moves the pixel toward the current shade colour by amount / 256 (0..256).
void qRndrShadePixel(int32_t* pixel, int32_t amount);
void qRndrBuildShadeSet(QRndrShadeSet* set, int32_t red, int32_t green, int32_t blue);
void qRndrGetFogColor(float colour[3]);
void qRndrFogChangedHook();

// ---- the span buffer ---------------------------------------------------------------

// One drawn span of a scanline; depths are inverse depths (larger is nearer).
struct QHseSpan {
  QHseSpan* next;
  int32_t x0, x1;  // inclusive
  float z0, z1;
  float dz;  // per pixel to the right
};

constexpr int kQHseMaxClipPolys = 7;
constexpr int kQHseMaxClipVertices = 8;
struct QHseClipPoly {
  QVec3 vertices[kQHseMaxClipVertices];  // screen x, y, inverse depth
  int32_t count;
};

// Room a caller gives for the pieces of one insertion. Spans wider than
// twice this are refused: no supported screen is that wide.
constexpr int kQHseMaxPieces = 1024;

// (pieces, line, piece count): the pending span is qRndrHseNext.
using QHseOperation = void (*)(QHseSpan** pieces, int32_t line, int32_t* count);
extern QHseSpan* qRndrHseNext;
extern QHseOperation qRndrHseInsertFn;
extern QHseOperation qRndrHseClipFn;

int32_t qRndrHseOpen(int32_t lines);
int32_t qRndrHseSetLines(int32_t lines);
void qRndrHseReset();
void qRndrHseClearExtraLine();
void qRndrHseClearClipPolys();
void qRndrHseAddClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t halve, float depth);
void qRndrHseAddClipPoly(const float* vertices, int32_t count);
int32_t qRndrHseClose();
int32_t qRndrHseSpanInFront(const QHseSpan* a, const QHseSpan* b);
void qRndrHseInsertOpaque(QHseSpan** pieces, int32_t line, int32_t* count);
void qRndrHseInsertOverwrite(QHseSpan** pieces, int32_t line, int32_t* count);
void qRndrHseClipSpan(QHseSpan** pieces, int32_t line, int32_t* count);
void qRndrHseSpanUntested(QHseSpan** pieces, int32_t line, int32_t* count);
void qRndrHseSpanVisible(int32_t line, int32_t* visible);
void qRndrHseDepthAt(int32_t x, int32_t line, float* depth);
int32_t qRndrHseDistanceAt(int32_t x, int32_t line, float* distance);
// The first span of a line (null when empty or out of range), for queries.
const QHseSpan* qRndrHseLine(int32_t line);

// ---- polygon rasterisers ---------------------------------------------------------

// Polygons are convex, in screen pixels, already clipped to the target, with
// 3 to kQRndrMaxPolyVertices vertices; others are refused. Plane points are
// (x, y, w = 1/z); texture coordinates are three (u, v) pairs in texture
// repeats; camera points (or null) choose the near-polygon gradients; fog
// values are 0..255 per vertex.
constexpr int32_t kQRndrMaxPolyVertices = 64;

void qRndrFlatPoly(const QVec3* vertices, const QVec3* plane, int32_t n, uint16_t colour);
void qRndrFlatAlphaPoly(const QVec3* vertices, const QVec3* plane, int32_t n, int32_t alpha, uint16_t colour);
void qRndrFlatFogTriangle(const QVec3* vertices, const QVec3* plane, const float fog[3], int32_t n, uint16_t colour,
                          int32_t fan);
void qRndrTexPoly(QTextureEntry* texture, const QVec3* vertices, const QVec3* camera, const QVec3* plane,
                  const float* uv, int32_t n, int32_t shade);
void qRndrTexFogTriangle(QTextureEntry* texture, const QVec3* vertices, const QVec3* camera, const QVec3* plane,
                         const float* uv, const float fog[3], int32_t n, int32_t fan, int32_t shade);
void qRndrKeyedTexPoly(QTextureEntry* texture, const QVec3* vertices, const QVec3* plane, const float* uv,
                       int32_t n, int32_t shade);
void qRndrKeyedTexAlphaPoly(QTextureEntry* texture, const QVec3* vertices, const QVec3* plane, const float* uv,
                            int32_t n, float opacity, int32_t shade);
void qRndrTranslucentTexPoly(QTextureEntry* texture, const QVec3* vertices, const QVec3* camera,
                             const QVec3* plane, const float* uv, int32_t n, int32_t alpha, int32_t shade);
void qRndrOccluderSpans(const QVec3* vertices, int32_t n);
void qRndrFlatFill(const QVec3* vertices, int32_t n, uint16_t colour);
