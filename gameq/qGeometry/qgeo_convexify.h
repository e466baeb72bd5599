// Convex pieces for the model builder: quads split at their reflex corner,
// larger polygons triangulated by diagonal splits, and a polygon with one
// hole triangulated around it.
#pragma once

#include <cstdint>

#include "qgeo_weiler.h"

// A list of polygons over a shared point array (three floats a point).
struct QGeoPolyList {
  int32_t count;
  const QGeoPolyEntry* entries;
};

// The convex pieces; free with convexify_free.
struct QGeoConvexResult {
  uint32_t count;
  QGeoPolyEntry* entries;
  int32_t pointCount;
  float* points;
};

// Null when n <= 0 or the points are null.
QGeoConvexResult* convexify(const QGeoPolyList* pieces, int n, const float* points);
void convexify_free(QGeoConvexResult* result);

// Triangles as point offsets (vertex index x 3), three a triangle.
struct QGeoTriangles {
  int32_t count;
  int32_t* corners;
};
// indices: the polygon's vertices among points, or null for 0 .. verts - 1.
// Null for fewer than three vertices or a failed split.
QGeoTriangles* TRIANGULATE(int verts, const float* points, const int32_t* indices);
void triangulate_free(QGeoTriangles* triangles);

// A polygon with a hole in it, as triangles of three points each.
struct QGeoHoleTriangles {
  int32_t count;
  float* points;  // 9 floats a triangle
};
// The hole's points get heights on the polygon's plane, written back into
// hole. Null beyond the limits below.
QGeoHoleTriangles* triangulateHole(int n, float* polygon, int m, float* hole);
void triangulate_hole_free(QGeoHoleTriangles* triangles);

constexpr int kQGeoHoleMaxTriangles = 1024;
constexpr int kQGeoHoleMaxEdgesAtPoint = 32;

// 1 when the first three points turn positively in the plane, or after the
// points after the first were reversed (reorder on); 0 otherwise.
int qGeoOrient(int count, float* points, int reorder);
