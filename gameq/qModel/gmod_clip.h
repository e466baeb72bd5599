// Polygon clippers of the model drawing: the near plane in camera space and
// the viewport's edges in screen space, carrying the per-vertex attributes
// through the cut; the frustum outcodes that reject whole models and
// polygons; and the smallest polygon area still drawn.
#pragma once

#include <cstdint>

#include "gmod.h"
#include "qmath.h"
#include "qvid.h"

struct QHwTexture;

// A clipped polygon has at most this many vertices: the size of the clippers'
// scratch and of the software drawing's per-polygon arrays. Clippers refuse a
// polygon that has more, or that would grow past it.
constexpr int kQClipMaxVertices = 64;
constexpr int kQClipMaxLayers = 7;

// Per-vertex attribute words. Software drawing: word 0 the shadow value, word
// 3 the fog or light level 0..255. Direct3D drawing: words 0-2 the vertex
// colour, word 4 the blend amount toward the fog colour, words 5-7 the
// polygon's stored vertex colour (0..255) of textured polygons.
struct QClipAttr {
  float word[8];
};
constexpr int kQClipWordShadow = 0;
constexpr int kQClipWordRed = 0;
constexpr int kQClipWordLevel = 3;
constexpr int kQClipWordBlend = 4;
constexpr int kQClipWordStored = 5;

// Layer kinds of a Direct3D polygon's extra texture layers.
constexpr int32_t kQClipLayerMaterial = 0;
constexpr int32_t kQClipLayerShadow = 1;
constexpr int32_t kQClipLayerLightMap = 2;  // carries a colour triple per vertex

// The extra texture layers of a Direct3D polygon.
struct QClipLayers {
  int32_t count;  // at most kQClipMaxLayers
  QHwTexture* textures[kQClipMaxLayers];
  int32_t kinds[kQClipMaxLayers];
  float colors[kQClipMaxLayers][kQClipMaxVertices][3];
  uint32_t alphas[kQClipMaxLayers];
  QTexCoord coords[kQClipMaxLayers][kQClipMaxVertices];
};

// Record flags the clippers read.
constexpr uint32_t kQClipFlagBlend = 0x8;  // attribute word 4 is in use

// The polygon work record the draw callbacks fill and hand to every clipper.
struct QClipPolygon {
  QPolygon* polygon;
  QVec3* positions;  // camera space
  QVec3* faceNormal;
  QVec3* normals;  // per vertex, or null
  QClipAttr* attributes;
  QVidTLVertex* hwVertices;  // Direct3D drawing
  QClipLayers* layers;  // or null
  uint32_t flags;
  int32_t vertexCount;
  int32_t firstHwVertex;  // index in the hardware vertex buffer
  float lightColor[3];
  uint32_t clipCode;  // OR of the vertices' frustum outcodes
};

// Attribute mask bits: what a clipper carries through the cut.
constexpr uint32_t kQClipCarryLevel = 0x01;  // word 3
constexpr uint32_t kQClipCarryShadow = 0x02;  // word 0
constexpr uint32_t kQClipCarryBlend = 0x04;  // word 4
constexpr uint32_t kQClipCarryUV = 0x08;  // in the hardware vertices with 0x40, else gModSoftTexCoords
constexpr uint32_t kQClipCarryStored = 0x10;  // words 5-7
constexpr uint32_t kQClipCarryLayers = 0x20;
constexpr uint32_t kQClipHardware = 0x40;  // the vertices are hardware vertices
constexpr uint32_t kQClipCarryColor = 0x80;  // words 0-2
constexpr uint32_t kQClipCarryAttrs =
    kQClipCarryLevel | kQClipCarryShadow | kQClipCarryBlend | kQClipCarryStored | kQClipCarryColor;

// ---- the drawing's arrays the clippers work on --------------------------------------
// These belong with the drawing code; they are declared here until it exists.

// The software drawing's work record for the polygon being drawn, its
// projected points (screen x, y, 1/z) and its texture coordinates.
extern QClipPolygon gModSoftPolygon;
extern QVec3 gModSoftScreenPoints[kQClipMaxVertices];
extern QTexCoord gModSoftTexCoords[kQClipMaxVertices];

// Fill cursors of the current Direct3D batch: a polygon that grows while
// clipped moves to them, and a polygon that does not fit before the ends is
// refused. nextVertex is the hardware vertex index the next one takes.
struct QClipBatch {
  QVec3* positions;
  QVec3* positionsEnd;
  QVidTLVertex* vertices;
  QVidTLVertex* verticesEnd;
  QClipAttr* attributes;
  QClipAttr* attributesEnd;
  int32_t nextVertex;
};
extern QClipBatch gModClipBatch;

// ---- shadow and light-map layers ------------------------------------------------------
// Extra texture layers of a material group's records, for the Direct3D drawing
// to call when the group takes them. A record without layers takes a fresh
// layer record at the batch's layer cursor; none is added once the cursor is
// at its end, and no record holds more than kQClipMaxLayers.
struct QClipLayerCursor {
  QClipLayers* next;
  QClipLayers* end;
};
extern QClipLayerCursor gModLayerCursor;

// The shadows of the camera's list that fall on each record (kind 1).
void gModAddShadowLayers(QClipPolygon* records, int32_t count);
// The pools of the light-map point lights that reach the model on each record
// flagged 0x400 (kind 2); textured: the pool's colour is taken times the
// vertices' stored colours.
void gModAddLightMapLayers(QClipPolygon* records, int32_t count, int textured);

// The Direct3D drawing's frustum outcode per model vertex, which
// gModVertexOutcodes fills and gModPolygonOutcodes reads.
extern uint32_t gModVertexCodes[kQModMaxVertices];

// ---- clippers ----------------------------------------------------------------------
// Each takes the work record and the address of its vertex count. 1: at least
// 3 vertices remain, the arrays and the count rewritten. 0: the polygon is
// dropped, the count set to 0 (its arrays may hold partial results).

// Near plane (z = the near distance), software drawing.
int gModClipNear(QClipPolygon* polygon, int32_t* count);
int gModClipNearLevel(QClipPolygon* polygon, int32_t* count);
int gModClipNearUV(QClipPolygon* polygon, int32_t* count);
int gModClipNearUVLevel(QClipPolygon* polygon, int32_t* count);  // blend amount too with flag 0x8
// Near plane, Direct3D drawing; a polygon that grows moves to the batch cursors.
int gModClipNearHW(QClipPolygon* polygon, int32_t* count);
int gModClipNearHWColour(QClipPolygon* polygon, int32_t* count);  // blend amount too with flag 0x8
int gModClipNearHWTextured(QClipPolygon* polygon, int32_t* count);  // blend amount too with flag 0x8
int gModClipNearHWTexturedColour(QClipPolygon* polygon, int32_t* count);
int gModClipNearHWLayers(QClipPolygon* polygon, int32_t* count);
int gModClipNearHWLayersColour(QClipPolygon* polygon, int32_t* count);

// Viewport edges, software drawing: on gModSoftScreenPoints.
int gModClipScreen(QClipPolygon* polygon, int32_t* count);
int gModClipScreenLevel(QClipPolygon* polygon, int32_t* count);
// Viewport edges, Direct3D drawing: on the hardware vertices, against the
// edges in the record's clip code.
int gModClipScreenHW(QClipPolygon* polygon, int32_t* count);
int gModClipScreenHWColour(QClipPolygon* polygon, int32_t* count);
int gModClipScreenHWTextured(QClipPolygon* polygon, int32_t* count);
int gModClipScreenHWTexturedColour(QClipPolygon* polygon, int32_t* count);
int gModClipScreenHWLayers(QClipPolygon* polygon, int32_t* count);

// ---- outcodes and settings --------------------------------------------------------

// Clears n codes, then for each plane of the current clip flags
// (gModView.clipFlags) sets its bit in the code of every camera-space point
// outside it (a point on a side plane is outside). 0 when every point lies
// outside one plane, else 1.
int gModVertexOutcodes(const QVec3* points, int32_t n, uint32_t* codes);
// *code = the OR of gModVertexCodes over the listed vertices. 0 when all n
// share an outside bit (or n <= 0), else 1.
int gModPolygonOutcodes(int32_t n, const int32_t* indices, uint32_t* code);

// Polygons whose projected area is below this are not drawn.
float gModSetSmallPolygonReject(float area);
float gModGetSmallPolygonReject();
