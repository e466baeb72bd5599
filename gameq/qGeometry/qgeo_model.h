// Model patches: a horizontal outline cut out of the terrain models of one
// partition cell, the pieces keeping texture coordinates, colours and normals
// interpolated from the polygons they came from; feature nodes and their
// polygons; materials of a given or random colour.
#pragma once

#include <cstdint>

#include "gcls.h"
#include "gmod.h"
#include "qgeo_weiler.h"

// Plane form of a world point (x, y, z) is (x, -z, y).
void qGeoToPlane(int n, float* points);
void qGeoFromPlane(int n, float* points);

// Plane box {min first, min second, max first, max second}.
void qGeoOutlineBounds(float* box, const float* points, int n);
// Overlap with a margin of 1.0 on every side.
bool qGeoBoxesOverlap(const float* a, const float* b);

struct QGeoOutline {
  QWeilerState* clipper;
  float* points;  // plane form, owned
  int32_t count;
  float box[4];
  int32_t changed;  // the clipper has not seen the points yet
};

QGeoOutline* qGeoOutlineNew(int n, const float* worldPoints);
void qGeoOutlineFree(QGeoOutline* outline);

struct QGeoPatchPair {
  gwNode* node;
  QModel3D* model;
};

struct QGeoPatchCell {
  int32_t pairCount;
  QGeoPatchPair* pairs;
  gwPartitionCell* cell;
};

struct QGeoPatch {
  uint32_t outlineCount;
  float* outline;  // world form, owned by the patch's owner
  int32_t cellCount;
  QGeoPatchCell* cells;
};

// The world whose direct children a patch looks at besides the cell's nodes.
void qGeoSetWorld(gwNode* world);

// Number of terrain nodes that got a new model; 0 when nothing was clipped
// or a step failed; -1 for a null cell or null points.
int ClipPatch(int n, const float* points, gwPartitionCell* cell, QGeoPatch* patch);
int qGeoCommitPatch(QGeoPatch* patch);
QGeoPatch* qGeoPatchNew();
void qGeoPatchFree(QGeoPatch* patch);

QModel3D* qGeoNewFeatureNode(QGeoPatchCell* firstCell, gwNode* world, gwNode** nodeOut);
int qGeoAddPolygon(QModel3D* model, int n, const float* vertices, int layers, QMaterial** materials, float** uvs,
                   const float* normals, const float* colours);

// The steps of a clip, for callers and tests.
bool qGeoSnapOutline(QGeoOutline* outline, gwNode* node);
int qGeoClipNode(QGeoOutline* outline, gwNode* node, QGeoPatchPair* pair);
int qGeoFeatureOverlaps(QGeoOutline* outline, QModel3D* model);
int qGeoClipModel(QGeoOutline* outline, QModel3D* model, QModel3D** modelOut);
bool qGeoOutlineInsertPoints(QGeoOutline* outline, int n, const float* points);
int qGeoAddChildPolygon(QModel3D* model, int n, const float* vertices, QModel3D* source, const QPolygon* polygon);
void qGeoPlaneGradient(const float* pa, const float* pb, const float* pc, float a, float b, float c, float* gx,
                       float* gz);
int qGeoCopyPolygon(QModel3D* model, QModel3D* source, const QPolygon* polygon);

// Vertex-colour cache.
constexpr int kQGeoColorCacheSize = 63;
void qGeoColorCacheReset(float x, float y, float z, float radius);
void qGeoColorCacheAdd(const float* point, const float* normal, const float* colour);
int qGeoColorCacheLookup(const float* point, const float* unused, float* colourOut);
int qGeoColorCacheCount();

QMaterial* qGeoMaterialFromColor(float r, float g, float b);
QMaterial* qGeoRandomMaterial();
