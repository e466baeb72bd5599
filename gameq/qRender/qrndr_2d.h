// What the software renderer draws besides the world's opaque polygons: image
// blits, 2D primitives and point sprites, the end-of-frame draw lists (see-
// through and overwrite polygons, points, lens flares, textured screen
// squares) and the screen effects on the finished picture.
#pragma once

#include <cstdint>

#include "qmath.h"
#include "qrndr.h"

struct QImage;
struct QVidRect;
struct QTextureEntry;

// ---- image blits ------------------------------------------------------------------

// (image, x, y, key, source rectangle or null); right and bottom exclusive.
using QRndrBlitFn = void (*)(QImage* image, int32_t x, int32_t y, int32_t key, const QVidRect* source);
// The image blit routine; the software blit unless replaced.
extern QRndrBlitFn qRndrBlitRoutine;
// Draws the image (or the rectangle of it) with its top left at (x, y): by
// the display when the image has a surface and the target is the back
// buffer, else through the blit routine.
void qRndrBlitImage(QImage* image, int32_t x, int32_t y, int32_t key, const QVidRect* source);
// Copies, keys (flag 0x02) or blends (alpha plane) into the target, clipped
// to its clip size; sizes above 2048 draw nothing.
void qRndrBlitImageSoftware(QImage* image, int32_t x, int32_t y, int32_t key, const QVidRect* source);
// 8-bit pixels into an 8-bit target; with the flag, bytes of 0 are skipped.
void qRndrBlitImage8(QImage* image, int32_t x, int32_t y, int32_t transparent);

// ---- 2D primitives ---------------------------------------------------------------

// Rectangles of these operations are inclusive on all four sides.
struct QRndrRect {
  int32_t left, top, right, bottom;
};

// The line routines take the target pixels and pitch explicitly.
using QRndrLineFn = void (*)(uint16_t* pixels, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             uint16_t colour, int32_t arg, const QRndrRect* clip);
void qRndrLineRoutinePlain(uint16_t* pixels, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           uint16_t colour, int32_t arg, const QRndrRect* clip);
void qRndrLineRoutineDashed(uint16_t* pixels, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                            uint16_t colour, int32_t dashes, const QRndrRect* clip);
void qRndrLineRoutineClipped(uint16_t* pixels, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             uint16_t colour, int32_t arg, const QRndrRect* clip);

void qRndrLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour);
void qRndrLine2(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour);
void qRndrDashedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour, int32_t dashes);
// count lines through count + 1 points (x, y pairs), clipped to the rectangle.
void qRndrPolyline(const int32_t* points, int32_t count, const QRndrRect* rect, uint16_t colour);
void qRndrPlot(int32_t x, int32_t y, uint16_t colour);
void qRndrCircle(int32_t cx, int32_t cy, int32_t radius, uint16_t colour, const QRndrRect* rect);
void qRndrNoisyCircle(int32_t cx, int32_t cy, int32_t radius, uint16_t colour, float noise, const QRndrRect* rect);
void qRndrLineJitter(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour, float noise,
                     const QRndrRect* rect);
// Into an 8-bit buffer whose rows are one target pitch apart.
void qRndrLine8(uint8_t* pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value);

// A fading thick line: from (x + dx, y + dy) at the start intensity to
// (x, y) at the end intensity (32 bytes).
struct QRndrLineRecord {
  int32_t x, y, dx, dy;
  uint32_t colour;
  float endIntensity, startIntensity;
  int32_t thickness;
};
static_assert(sizeof(QRndrLineRecord) == 32, "line records are 32 bytes");
// Into the screen-effect target.
void qRndrDrawLineList(const QRndrLineRecord* lines, int32_t count, const QRndrRect* rect);

// The halo record of a queued point: fade start, far distance (0: no
// limit), fade factor, lens-flare flag, a word not read here, and the
// flare's near and far ranges.
struct QRndrHalo {
  float fadeStart, fadeFar, fadeScale;
  int32_t lensFlare;
  int32_t unused;
  float flareNear, flareFar;
};

// The 15-bit generator the noise and static use (0..32767).
int32_t qRndrRand();
void qRndrSeedRand(uint32_t seed);
// The fast square-root estimate of the float's bit pattern.
float qRndrApproxSqrt(float v);

// ---- draw lists -----------------------------------------------------------------

constexpr int32_t MAX_OVERWRITE_POLYS = 350;
constexpr int32_t MAX_TRANSPARENT_POLYS = 350;
constexpr int32_t kQRndrMaxSprites = 650;
constexpr int32_t kQRndrMaxFlares = 64;
constexpr int32_t kQRndrListVertices = 64;

struct QRndrOverwritePoly {
  int32_t kind;  // 0 flat, 1 textured, 2 textured with per-vertex fog
  QVec3 vertices[kQRndrListVertices];
  QVec3 camera[3];
  QVec3 plane[3];
  float alpha;
  int32_t colour;
  int32_t count;
  float uv[6];
  QTextureEntry* texture;
  float fog[kQRndrListVertices];
  int32_t winding;
  int32_t hasCamera;
  float depthOffset;
  float depthScale;
  int32_t shade;
};

struct QRndrTransparentPoly {
  QTextureEntry* texture;
  int32_t count;
  QVec3 vertices[kQRndrListVertices];
  QVec3 camera[3];
  QVec3 plane[3];
  float uv[6];
  int32_t winding;
  int32_t hasCamera;
  float depthOffset;
  float depthScale;
  union {
    int32_t i;
    float f;
  } alpha;
  int32_t colour;
  int32_t shade;
};

struct QRndrSprite {
  QVec3 position;
  float x, y;
  float depth;
  int32_t colour;
  const QRndrHalo* halo;
};

// The vertex light record of the model renderer: only the fog (fourth word)
// is read here.
struct QRndrVertexLight {
  float words[3];
  float fog;
};

void qRndrQueueTransparentPoly(const QVec3* vertices, const QVec3* plane, int32_t colour, int32_t alpha,
                               int32_t count, int32_t overwrite);
void qRndrQueueAlphaPoly(const QVec3* vertices, const QVec3* plane, int32_t colour, int32_t alpha,
                         const QRndrVertexLight* lights, int32_t count, int32_t overwrite);
void qRndrQueueOverwritePoly(const QVec3* vertices, const QVec3* camera, const QVec3* plane, const float* uv,
                             int32_t count, QTextureEntry* texture, float opacity, int32_t overwrite);
void qRndrDrawPoly(const QVec3* vertices, const QVec3* camera, const QVec3* plane, const float* uv,
                   const QRndrVertexLight* lights, int32_t alpha, int32_t count, QTextureEntry* texture,
                   int32_t noShade, int32_t overwrite);
void qRndrDrawDeferred();
void qRndrDrawOverwriteList();
// The same, by the name the model and scene code use.
void qRndrDrawDeferredPoly();
int32_t qRndrGetTransparentCount();
int32_t qRndrGetOverwriteCount();
const QRndrTransparentPoly* qRndrGetTransparent(int32_t index);
const QRndrOverwritePoly* qRndrGetOverwrite(int32_t index);
// Empties every list (the renderer's init).
void qRndrResetDrawLists();

void qRndrQueueSprite(const QVec3* position, QVec3* screen, int32_t colour, const QRndrHalo* halo);
int32_t qRndrGetSpriteCount();
const QRndrSprite* qRndrGetSprite(int32_t index);
void qRndrClearSprites();
void qRndrScalePoints(float factor);
void qRndrCullSprites(int32_t first);
void qRndrCollectFlares(int32_t first);
int32_t qRndrCountFlares(int32_t first);
int32_t qRndrGetFlareCount();
const QRndrSprite* qRndrGetFlare(int32_t index);
void qRndrDrawSprites(float scale, int32_t rowOffset);
void qRndrSetFlareParam(int32_t index, QTextureEntry* texture);
int32_t qRndrFlaresEnabled();
void qRndrDrawFlare(int32_t index);
void qRndrDrawFlares();
void qRndrDrawFlareElements(const QVec3* point, float intensity);
// Fills the convex polygon through the points (x, y; z unused) with the
// value in the current target, without depth: shadow images.
void qRndrShadowTriangle(const QVec3* points, int32_t count, uint16_t value);
// A textured screen square of half size r about the point.
void qRndrDrawSprite(const QVec3* point, float halfSize, QTextureEntry* texture, float alpha, int32_t lit);

// 1 when the point (x, y, inverse depth) is visible in the span buffer.
int32_t qRndrPointVisible(const QVec3* point);
void qRndrDrawPointSprite(const QRndrSprite* sprite, float scale, int32_t rowOffset);

// ---- screen effects -----------------------------------------------------------------

constexpr int32_t kQRndrRandomTableSize = 40000;
constexpr int32_t kQRndrScratchWidth = 1600;
constexpr int32_t kQRndrScratchHeight = 1200;

struct QRndrEffectTarget {
  uint16_t* pixels;
  int32_t width, height;
  int32_t pitch;  // bytes
  int32_t pitchPixels;
};
extern QRndrEffectTarget qRndrEffect;

struct QRndrTint {
  int32_t armed;
  int32_t left, top, right, bottom;
  uint16_t colour;
  double intensity;
};
extern QRndrTint qRndrTintState;

// rect: left, top, right, bottom; how each effect counts its bounds is its own.
void qRndrSetTint(uint16_t colour, double intensity, const int32_t* rect);
void qRndrApplyTint();
void qRndrStaticNoise(double density, const int32_t* rect, uint16_t c0, uint16_t c1, uint16_t c2);
void qRndrBlur(const int32_t* rect, int32_t mode);
void qRndrRipple(int32_t cx, int32_t cy, int32_t inner, int32_t outer, int32_t amplitude, float wavelength,
                 float phase, const int32_t* rect);
void qRndrGreenFilter(const int32_t* rect);
void qRndrWaveColumns(int32_t amplitude, int32_t period, int32_t phase, const int32_t* rect);
void qRndrWaveRows(int32_t amplitude, int32_t period, int32_t phase, const int32_t* rect);
void qRndrGreyNoise(double density, const int32_t* rect);
void qRndrHalfWidthCopy(uint16_t* dest, int32_t destPitchPixels);
void qRndrDimRedGreen(const int32_t* rect);
// The random table (null before the buffers are allocated).
const uint8_t* qRndrRandomTable();
