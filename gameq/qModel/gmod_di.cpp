// Polygon-level intersection tests behind the scene queries: vertical lines
// (ground height) and segments against models, polygons and box faces, the
// convex view-footprint region, and the colour nearness test of the merger.
#include <cmath>
#include <cstring>

#include "gcls.h"
#include "gmod.h"

namespace {

// Slightly negative so that a point exactly on an edge, where the edge value is 0, still counts as
// inside. The value is a cross product, not a distance, so it scales with edge length: an edge 10
// units long admits points about 0.00001 outside it.
constexpr float kEdgeTolerance = -0.0001f;
constexpr int kRegionMax = 64;

// Scratch for the model's vertices: morphed in model space, or in world space.
QVec3 gMorphed[kQModMaxVertices];
// An alias of the shared transform buffer, not storage of its own. World vertices stay valid only
// until something else writes that buffer, so finish with one model before transforming the next.
QVec3* gWorld = gModXformVertices;

// Ground outline held between gModDIPointInPolygonInit and the later queries. normals[i] belongs
// to the edge leaving points[i]. A count of 0 bounds nothing, so every point then passes.
struct Region {
  int32_t count;
  QVec3 points[kRegionMax];
  QVec3 normals[kRegionMax];
};
Region gRegion{};

QVec3 sub(const QVec3& a, const QVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const QVec3& a, const QVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
QVec3 cross(const QVec3& a, const QVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The model's vertices with the morph applied, in model space; null when the
// model has more than the scratch holds.
const QVec3* morphedVertices(const QModel3D* m) {
  if (m->vertexCount > kQModMaxVertices || !m->vertices) return nullptr;
  // Weight 0 or an absent morph table leaves a plain copy of the vertices. Otherwise each offset
  // is scaled and added: weight 0.5 with an x offset of 4 moves the vertex by 2. Vertices past
  // morphCount keep their base position.
  const bool morph = (m->flags & kQModMorph) && m->morphWeight != 0 && m->morphs && m->morphCount > 0;
  for (int32_t i = 0; i < m->vertexCount; ++i) {
    gMorphed[i] = m->vertices[i];
    if (morph && i < m->morphCount) {
      gMorphed[i].x += m->morphWeight * m->morphs[i].x;
      gMorphed[i].y += m->morphWeight * m->morphs[i].y;
      gMorphed[i].z += m->morphWeight * m->morphs[i].z;
    }
  }
  return gMorphed;
}

// The same carried into world space by the top of the matrix stack.
const QVec3* worldVertices(const QModel3D* m) {
  const QVec3* v = morphedVertices(m);
  if (!v) return nullptr;
  gModTransformPoints(v, gWorld, m->vertexCount);
  return gWorld;
}

// Calls fn (vertices, count, entry positions) for the polygon, or for each
// triangle of a strip; stops and answers true when fn does.
template <typename Fn>
bool eachPiece(const QPolygon* p, const QVec3* verts, Fn fn) {
  const int32_t n = gModPolyVertexCount(p);
  const int32_t* vi = p->vertexIndices;
  QVec3 buffer[kQModMaxStripVertices];
  int32_t at[kQModMaxStripVertices];
  // A plain polygon goes to fn whole, and one too large for the buffer is skipped as a miss.
  // Strips need no such check, since they only ever use three slots.
  if (!(p->flags & kQPolyStrip)) {
    if (n > kQModMaxStripVertices) return false;
    for (int32_t k = 0; k < n; ++k) {
      buffer[k] = verts[vi[k]];
      at[k] = k;
    }
    return fn(buffer, n, at);
  }
  for (int32_t j = 2; j < n; ++j) {
    // Swaps two corners of every odd triangle so that the whole strip keeps one winding: j = 2
    // gives entries 0, 1, 2 and j = 3 gives 1, 3, 2. Without this, every second triangle would
    // face the other way and fail the one-sided tests.
    const int32_t a = j - 2, b = (j - 1) | 1, c = j & ~1;
    // Repeated indices make a triangle with no area, as used to stitch strips together. Its normal
    // would be zero, so it is left out.
    if (vi[a] == vi[b] || vi[b] == vi[c] || vi[a] == vi[c]) continue;
    buffer[0] = verts[vi[a]];
    buffer[1] = verts[vi[b]];
    buffer[2] = verts[vi[c]];
    // Entry positions are passed beside the vertices because texture coordinates are indexed by
    // place in the polygon, not by vertex index.
    at[0] = a;
    at[1] = b;
    at[2] = c;
    if (fn(buffer, 3, at)) return true;
  }
  return false;
}

// The last-hit polygon first, then all others in order.
template <typename Fn>
void eachPolygon(QModel3D* m, Fn fn) {
  // lastHit is only a hint for queries that tend to strike the same polygon again. An out-of-range
  // value becomes -1, which turns the shortcut off and leaves the plain walk from 0.
  const int32_t first = m->lastHit >= 0 && m->lastHit < m->polygonCount ? m->lastHit : -1;
  if (first >= 0 && fn(first)) return;
  for (int32_t i = 0; i < m->polygonCount; ++i) {
    // Skipping the polygon already tried keeps the multi-query callers from recording the same hit
    // twice.
    if (i != first && fn(i)) return;
  }
}

// The vertical-line edge test in x and z, every edge walked from the last.
bool insideXZ(float x, float z, const QVec3* v, int32_t n) {
  for (int32_t i = n - 1, j = 0; j < n; i = j++) {
    const QVec3& prev = v[i];
    const QVec3& next = v[j];
    // Positive on the inner side for polygons that face up. For the edge from (0,0) to (0,1) in x,
    // z the value is simply x, so points with positive x are inside. A polygon facing down has the
    // signs reversed and rejects its interior.
    if ((next.z - prev.z) * (x - prev.x) + (prev.x - next.x) * (z - prev.z) <= kEdgeTolerance) return false;
  }
  return true;
}

// Projection dropping the axis of the largest normal component (the earlier
// axis on a tie); s, t are ordered so that s x t points along that axis.
struct Projection {
  // The sign is that of the dropped normal component. Multiplying the edge value by it lets one
  // inside test serve polygons facing either way along the axis.
  int axis;
  float sign;
  void operator()(const QVec3& p, float* s, float* t) const {
    switch (axis) {
      case 0: *s = p.y, *t = p.z; break;
      case 1: *s = p.z, *t = p.x; break;
      default: *s = p.x, *t = p.y; break;
    }
  }
};

// Dropping the largest component gives the projection with the most area, so a polygon cannot
// collapse to a line unless its normal is zero. A normal of (0, -1, 0) yields axis 1 and sign -1.
Projection projectionFor(const QVec3& n) {
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  if (ax >= ay && ax >= az) return {0, n.x < 0 ? -1.0f : 1.0f};
  if (ay >= az) return {1, n.y < 0 ? -1.0f : 1.0f};
  return {2, n.z < 0 ? -1.0f : 1.0f};
}

bool insideProjected(const QVec3& point, const QVec3* v, int32_t n, const Projection& proj) {
  float ps, pt;
  proj(point, &ps, &pt);
  for (int32_t i = n - 1, j = 0; j < n; i = j++) {
    float s0, t0, s1, t1;
    proj(v[i], &s0, &t0);
    proj(v[j], &s1, &t1);
    const float c = (s1 - s0) * (pt - t0) - (t1 - t0) * (ps - s0);
    if (proj.sign * c <= kEdgeTolerance) return false;
  }
  return true;
}

// The plane crossing of one segment: the crossing point, or false.
bool crosses(const QVec3& start, const QVec3& end, const QVec3& a, const QVec3& n, bool twoSided, QVec3* point) {
  // Signed distances scaled by the length of n, which need not be a unit vector because the scale
  // cancels in t. One-sided polygons demand an end point strictly behind the plane, so only
  // segments going from front to back count.
  const float de = dot(sub(end, a), n);
  if (!(de < 0) && !twoSided) return false;
  const float ds = dot(sub(start, a), n);
  // Comparing sign bits makes +0 count as the front side: a segment that starts on the plane and
  // ends behind it crosses at t = 0.
  if (std::signbit(ds) == std::signbit(de)) return false;
  // With ds = 3 and de = -1, t is 0.75, three quarters of the way from start to end.
  const float t = ds / (ds - de);
  *point = QVec3{start.x + t * (end.x - start.x), start.y + t * (end.y - start.y), start.z + t * (end.z - start.z)};
  return true;
}

QVec3 unit(QVec3 n) {
  qVecNormalize(&n);
  return n;
}

// Texture coordinates at a point of the triangle of the first three
// vertices, on the projection plane.
void interpolateUV(const QVec3& point, const QVec3* v, const QTexCoord* c, const Projection& proj, float* uv) {
  float s[3], t[3], ps, pt;
  for (int k = 0; k < 3; ++k) proj(v[k], &s[k], &t[k]);
  proj(point, &ps, &pt);
  float gx, gy;
  qMathGradient2D(s[1], t[1], s[0], t[0], s[2], t[2], c[1].u, c[0].u, c[2].u, &gx, &gy);
  // Extends the gradient from vertex 0, so the result depends on the first three vertices alone,
  // even when the polygon has more.
  uv[0] = c[0].u + gx * (ps - s[0]) + gy * (pt - t[0]);
  qMathGradient2D(s[1], t[1], s[0], t[0], s[2], t[2], c[1].v, c[0].v, c[2].v, &gx, &gy);
  uv[1] = c[0].v + gx * (ps - s[0]) + gy * (pt - t[0]);
}

// Callers must see true here before using firstLayerCoords, which reads layer 0 without checking
// the pointers.
bool writableUV(const QPolygon* p) {
  const QMaterial* m = gModPolyMaterial(p);
  return m && (m->flags & kQMatWritable) && p->layerCoords && p->layerCoords[0];
}

// Null when the list is full. The slot is not reserved: it joins the results only when the caller
// raises count, so a half-filled slot can be dropped and reused.
gwDIHit* nextHit(gwDIResult* r) { return r->count < kGwDIMaxHits ? &r->hits[r->count] : nullptr; }

// The segment tests of several pairs against one polygon; uvCoords (of the
// first three vertices) selects the texture-coordinate variant.
int polySegments(gwNode* node, gwDIResult* results, const QVec3* seg, const int32_t* active, int32_t pairs,
                 const QVec3* v, int32_t n, const QTexCoord* uvCoords, float* outUV, const QPolygon* poly,
                 int* done) {
  *done = 1;
  if (n < 3) {
    *done = 0;
    return 0;
  }
  const QVec3 normal = cross(sub(v[1], v[0]), sub(v[2], v[0]));
  const bool twoSided = poly && (poly->flags & kQPolyTwoSided);
  QVec3 points[kGwDIMaxHits];
  bool crossing[kGwDIMaxHits] = {};
  bool any = false;
  // The local arrays hold kGwDIMaxHits entries, so the number of pairs tested is held to that.
  const int32_t count = pairs < kGwDIMaxHits ? pairs : kGwDIMaxHits;
  for (int32_t i = 0; i < count; ++i) {
    if (!active[i]) continue;
    crossing[i] = crosses(seg[2 * i], seg[2 * i + 1], v[0], normal, twoSided, &points[i]);
    if (crossing[i]) any = true;
    else *done = 0;
  }
  // Crossings are found for all pairs first, so that the projection and the square root of the
  // unit normal are spent only on a plane that some segment crosses.
  if (!any) return 0;
  const Projection proj = projectionFor(normal);
  const QVec3 hitNormal = unit(normal);
  int added = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!crossing[i]) continue;
    gwDIHit* hit = nextHit(&results[i]);
    if (!insideProjected(points[i], v, n, proj) || !hit) {
      *done = 0;
      continue;
    }
    hit->normal = hitNormal;
    hit->point = points[i];
    hit->node = node;
    hit->owner = gwDIHitOwner(node);
    hit->material = poly ? gModPolyMaterial(poly) : nullptr;
    ++results[i].count;
    ++added;
    // Stamp coordinates are a single shared value, as is outUV: when several pairs hit, the last
    // one processed is what remains.
    if (uvCoords && gModIsWriteTextureOn()) {
      float uv[2];
      interpolateUV(points[i], v, uvCoords, proj, uv);
      if (outUV) {
        outUV[0] = uv[0];
        outUV[1] = uv[1];
      }
      gModSetStampCoords(uv[0], uv[1]);
    }
  }
  return added;
}

// The coordinates of the first layer at three entries of a polygon.
void firstLayerCoords(const QPolygon* p, const int32_t* at, QTexCoord* out) {
  for (int k = 0; k < 3; ++k) out[k] = p->layerCoords[0][at[k]];
}

// Neighbouring faces run along their shared edge in opposite directions (0 to 4 in the first, 4 to
// 0 in the second), so the normals all point outward or all inward. The one-sided segment test
// relies on this; reordering one face would flip it against the rest.
const int kBoxFaces[6][4] = {{0, 4, 7, 3}, {0, 1, 5, 4}, {5, 1, 2, 6}, {7, 6, 2, 3}, {0, 3, 2, 1}, {4, 5, 6, 7}};

}  // namespace

// ---- single polygons ----------------------------------------------------------------

int gModDIPolyPoint(gwDIHit* hit, float x, float z, const QVec3* v, int32_t n) {
  if (n < 3 || !insideXZ(x, z, v, n)) return 0;
  const QVec3 normal = unit(cross(sub(v[1], v[0]), sub(v[2], v[0])));
  hit->normal = normal;
  // Solves the plane equation for y at the given x and z. With v[0] = (0, 2, 0), normal.x /
  // normal.y = -1 and x = 3, the height is 5. A vertical polygon has no single height, so v[0].y
  // stands in and the division by zero is avoided. Only y of the point is written.
  hit->point.y = normal.y == 0 ? v[0].y
                               : v[0].y - (normal.x / normal.y) * (x - v[0].x) - (normal.z / normal.y) * (z - v[0].z);
  return 1;
}

int gModDIPolySegment(gwDIHit* hit, const QVec3* start, const QVec3* end, const QVec3* v, int32_t n, int twoSided) {
  if (n < 3) return 0;
  const QVec3 normal = cross(sub(v[1], v[0]), sub(v[2], v[0]));
  // The hit is used as working storage: normal and point are written before the inside test, so
  // after a return of 0 they may hold values from a rejected polygon. Only a return of 1 makes
  // them meaningful, with the normal at unit length.
  hit->normal = normal;
  QVec3 point;
  if (!crosses(*start, *end, v[0], normal, twoSided != 0, &point)) return 0;
  hit->point = point;
  if (!insideProjected(point, v, n, projectionFor(normal))) return 0;
  hit->normal = unit(normal);
  return 1;
}

int gModDIPolySegmentUV(gwDIHit* hit, const QVec3* start, const QVec3* end, const QVec3* v, const QTexCoord* coords,
                        float* outUV, int32_t n, int twoSided) {
  if (!gModDIPolySegment(hit, start, end, v, n, twoSided)) return 0;
  float uv[2];
  interpolateUV(hit->point, v, coords, projectionFor(hit->normal), uv);
  if (outUV) {
    outUV[0] = uv[0];
    outUV[1] = uv[1];
  }
  gModSetStampCoords(uv[0], uv[1]);
  return 1;
}

int gModDIPolyPoints(gwNode* node, gwDIResult* results, const QVec3* points, const int32_t* active, int32_t count,
                     float heightLimit, const QVec3* v, int32_t n, const QPolygon* poly) {
  if (n < 3) return 0;
  const QVec3 normal = unit(cross(sub(v[1], v[0]), sub(v[2], v[0])));
  // Keeps only polygons facing up, and also guarantees a nonzero divisor for the height below.
  if (!(normal.y > 0)) return 0;
  bool all = true, anyInside = false;
  for (int32_t i = 0; i < count; ++i) {
    if (!active[i]) continue;
    if (!insideXZ(points[i].x, points[i].z, v, n)) {
      all = false;
      continue;
    }
    anyInside = true;
    gwDIHit* hit = nextHit(&results[i]);
    if (!hit) {
      all = false;
      continue;
    }
    const float height = v[0].y - (normal.x / normal.y) * (points[i].x - v[0].x) -
                         (normal.z / normal.y) * (points[i].z - v[0].z);
    hit->point.y = height;
    // A surface above the limit is dropped by not raising count; the height already written is
    // overwritten by the next candidate.
    if (height > heightLimit) {
      all = false;
      continue;
    }
    hit->normal = normal;
    hit->node = node;
    hit->owner = gwDIHitOwner(node);
    hit->zone = poly ? poly->idSet : QIdSet{0, {kQIdAny, kQIdAny, kQIdAny}};
    hit->material = poly ? gModPolyMaterial(poly) : nullptr;
    ++results[i].count;
  }
  // Answers 1 only if every active point gained a hit here, which lets the model walk stop. Unlike
  // the segment version, no active points gives 0.
  return anyInside && all ? 1 : 0;
}

int gModDIPolySegments(gwNode* node, gwDIResult* results, const QVec3* seg, const int32_t* active, int32_t pairs,
                       const QVec3* v, int32_t n, const QPolygon* poly, int* done) {
  int ignored;
  return polySegments(node, results, seg, active, pairs, v, n, nullptr, nullptr, poly, done ? done : &ignored);
}

int gModDIPolySegmentsUV(gwNode* node, gwDIResult* results, const QVec3* seg, const int32_t* active, int32_t pairs,
                         const QVec3* v, int32_t n, const QTexCoord* coords, float* outUV, const QPolygon* poly,
                         int* done) {
  int ignored;
  return polySegments(node, results, seg, active, pairs, v, n, coords, outUV, poly, done ? done : &ignored);
}

// ---- models ---------------------------------------------------------------------------

int gModDIModelPoint(QModel3D* m, gwDIHit* hit, const QVec3* point) {
  if (!m || !hit || !point || m->polygonCount <= 0) return 0;
  const QVec3* verts = worldVertices(m);
  if (!verts) return 0;
  int found = 0;
  eachPolygon(m, [&](int32_t i) {
    const QPolygon* p = &m->polygons[i];
    const bool hitHere = eachPiece(p, verts, [&](const QVec3* v, int32_t n, const int32_t*) {
      // A surface above the query point is refused and the walk goes on. The first polygon at or
      // below the point wins, in walk order rather than by height.
      return gModDIPolyPoint(hit, point->x, point->z, v, n) && !(hit->point.y > point->y);
    });
    if (!hitHere) return false;
    hit->zone = p->idSet;
    hit->material = gModPolyMaterial(p);
    m->lastHit = i;
    found = 1;
    return true;
  });
  return found;
}

void gModDIModelPoints(gwNode* node, QModel3D* m, const QVec3* points, const int32_t* active, int32_t count,
                       float heightLimit, gwDIResult* results) {
  if (!m || !points || !active || !results || m->polygonCount <= 0) return;
  const QVec3* verts = worldVertices(m);
  if (!verts) return;
  eachPolygon(m, [&](int32_t i) {
    const QPolygon* p = &m->polygons[i];
    const bool served = eachPiece(p, verts, [&](const QVec3* v, int32_t n, const int32_t*) {
      // A strip triangle must serve all active points by itself to stop the walk. Otherwise hits
      // keep accumulating from later pieces, and one point may collect several.
      return gModDIPolyPoints(node, results, points, active, count, heightLimit, v, n, p) != 0;
    });
    if (served) m->lastHit = i;
    return served;
  });
}

int gModDIModelSegment(QModel3D* m, gwDIHit* hit, const QVec3* start, const QVec3* end) {
  if (!m || !hit || !start || !end || m->polygonCount <= 0) return 0;
  const QVec3* verts = morphedVertices(m);
  if (!verts) return 0;
  // The segment goes into model space rather than every vertex into the world.
  const QMatrix* top = qMtxGetTop();
  const bool moved = top && !qMtxIsIdentity();
  QVec3 s = *start, e = *end;
  if (moved) {
    QMatrix inverse;
    // A matrix that cannot be inverted has no model space to carry the segment into, so the query
    // reports a miss.
    if (!qMtxInvert(top, &inverse, 1)) return 0;
    const float* r = inverse.m;
    // Elements 0 to 8 hold the images of the three axes, three floats each, and 9 to 11 the
    // translation.
    auto apply = [r](const QVec3& p) {
      return QVec3{p.x * r[0] + p.y * r[3] + p.z * r[6] + r[9], p.x * r[1] + p.y * r[4] + p.z * r[7] + r[10],
                   p.x * r[2] + p.y * r[5] + p.z * r[8] + r[11]};
    };
    s = apply(*start);
    e = apply(*end);
  }
  int found = 0;
  eachPolygon(m, [&](int32_t i) {
    const QPolygon* p = &m->polygons[i];
    const bool uv = writableUV(p);
    const int twoSided = (p->flags & kQPolyTwoSided) ? 1 : 0;
    const bool hitHere = eachPiece(p, verts, [&](const QVec3* v, int32_t n, const int32_t* at) {
      if (!uv) return gModDIPolySegment(hit, &s, &e, v, n, twoSided) != 0;
      QTexCoord c[3];
      firstLayerCoords(p, at, c);
      return gModDIPolySegmentUV(hit, &s, &e, v, c, nullptr, n, twoSided) != 0;
    });
    if (!hitHere) return false;
    hit->material = gModPolyMaterial(p);
    m->lastHit = i;
    found = 1;
    return true;
  });
  // The hit was found in model space and must go back through the forward matrix. The normal is a
  // direction, so it skips the translation, and it is normalised again because the matrix may
  // scale.
  if (found && moved) {
    const float* t = top->m;
    const QVec3 p = hit->point, n = hit->normal;
    hit->point = QVec3{p.x * t[0] + p.y * t[3] + p.z * t[6] + t[9], p.x * t[1] + p.y * t[4] + p.z * t[7] + t[10],
                       p.x * t[2] + p.y * t[5] + p.z * t[8] + t[11]};
    hit->normal = unit(QVec3{n.x * t[0] + n.y * t[3] + n.z * t[6], n.x * t[1] + n.y * t[4] + n.z * t[7],
                             n.x * t[2] + n.y * t[5] + n.z * t[8]});
  }
  return found;
}

void gModDIModelSegments(gwNode* node, QModel3D* m, const QVec3* seg, const int32_t* active, int32_t pairs,
                         gwDIResult* results) {
  if (!m || !seg || !active || !results || m->polygonCount <= 0) return;
  const QVec3* verts = worldVertices(m);
  if (!verts) return;
  eachPolygon(m, [&](int32_t i) {
    const QPolygon* p = &m->polygons[i];
    const bool uv = writableUV(p);
    const bool served = eachPiece(p, verts, [&](const QVec3* v, int32_t n, const int32_t* at) {
      int done = 0;
      if (uv) {
        QTexCoord c[3];
        firstLayerCoords(p, at, c);
        // The return value is ignored because it counts hits, while the walk may stop only when
        // done says that every active pair was served by this piece.
        polySegments(node, results, seg, active, pairs, v, n, c, nullptr, p, &done);
      } else {
        polySegments(node, results, seg, active, pairs, v, n, nullptr, nullptr, p, &done);
      }
      return done != 0;
    });
    if (served) m->lastHit = i;
    return served;
  });
}

// ---- boxes ------------------------------------------------------------------------------

int gModDIBoxSegment(const QVec3* c, gwDIHit* hit, const QVec3* start, const QVec3* end) {
  if (!c || !hit) return 0;
  for (const auto& face : kBoxFaces) {
    const QVec3 v[4] = {c[face[0]], c[face[1]], c[face[2]], c[face[3]]};
    // Tested one-sided, so a segment is reported only on a face it crosses from front to back, and
    // the first such face in table order ends the search.
    if (gModDIPolySegment(hit, start, end, v, 4, 0)) {
      hit->material = nullptr;
      return 1;
    }
  }
  return 0;
}

int gModDIBoxSegments(gwNode* node, gwDIResult* results, const QVec3* seg, const int32_t* active, int32_t pairs,
                      const QVec3* c) {
  if (!c || !results || !seg || !active) return 0;
  int any = 0;
  for (const auto& face : kBoxFaces) {
    const QVec3 v[4] = {c[face[0]], c[face[1]], c[face[2]], c[face[3]]};
    int done = 0;
    if (polySegments(node, results, seg, active, pairs, v, 4, nullptr, nullptr, nullptr, &done) > 0) any = 1;
    // Once one face has served all active pairs the others are not tried, so a lone segment
    // through a shared edge is not recorded twice. Pairs striking different faces run through all
    // six.
    if (done) break;
  }
  return any;
}

// ---- convex region and colour nearness -----------------------------------------------------

int gModDIPointInPolygonInit(const QVec3* points, int32_t count) {
  // Cleared first, so a refused outline of more than kRegionMax points leaves an empty region, not
  // the previous one. An empty region accepts every point.
  gRegion.count = 0;
  if (count > kRegionMax) return 0;
  if (count <= 0 || !points) return 1;
  for (int32_t i = 0; i < count; ++i) {
    const QVec3& a = points[i];
    const QVec3& b = points[(i + 1) % count];
    gRegion.points[i] = a;
    // Perpendicular to the edge in the ground plane, pointing inward for the winding insideXZ
    // expects: the edge from (0,0) to (0,1) in x, z gives (1, 0, 0). Unit length makes the later
    // dot product a true distance.
    gRegion.normals[i] = unit(QVec3{b.z - a.z, 0, a.x - b.x});
  }
  gRegion.count = count;
  return 1;
}

int gModDIPointInPolygon(const QVec3* p, float tolerance) {
  for (int32_t i = 0; i < gRegion.count; ++i) {
    const QVec3& a = gRegion.points[i];
    const QVec3& n = gRegion.normals[i];
    // The signed distance to the edge, positive inside; height is ignored. A negative tolerance
    // widens the region: with -2, a point 1.5 outside still passes. A positive one demands that
    // much inset.
    if ((p->x - a.x) * n.x + (p->z - a.z) * n.z < tolerance) return 0;
  }
  return 1;
}

int gModDITriplesNear(const float* a, const float* b) {
  for (int i = 0; i < 3; ++i) {
    // Each component is judged alone, so differences of 2, 2 and 2 are still near while a single
    // 2.5 is not. The negated comparison makes a NaN count as not near.
    if (!(std::fabs(a[i] - b[i]) <= 2.0f)) return 0;
  }
  return 1;
}

int gModDITriplesApart(const float* a, const float* b) { return !gModDITriplesNear(a, b); }
