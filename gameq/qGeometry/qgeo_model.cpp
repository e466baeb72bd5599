// Model patches: terrain models cut along an outline cell by cell, the cut
// points merged into the outline so that a feature's rim meets the terrain.
#include "qgeo_model.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qerr.h"
#include "qgeo_convexify.h"
#include "qutl_misc.h"
#include "qvid.h"

namespace {

constexpr const char* kSource = "qgeo_model.cpp";
void trace(const char* text) { qTrace(1, kSource, 0, text); }

// Set by qGeoSetWorld and read by ClipPatch, which adds this node's direct children to the nodes
// it considers. While it is null, only the cell's own entries take part.
gwNode* gWorld = nullptr;

// The point is in world form, and lookups compare only its x and z.
struct CacheEntry {
  float point[3];
  float colour[3];
};
// One shared cache covering a square window around x and z, with half its side in half. Only the
// first count entries hold data, so a reset just sets count back to zero.
struct ColorCache {
  CacheEntry entries[kQGeoColorCacheSize];
  int count = 0;
  float x = 0, z = 0, half = 0;
} gCache;

// World (x, y, z) becomes (x, -z, y): two plane coordinates followed by the height, so (2, 5, 7)
// gives (2, -7, 5). This is the mapping of qGeoToPlane, and the two must stay in step because the
// clipper compares these points with the outline's.
std::vector<float> planePoints(const QModel3D* m, const QPolygon* p) {
  int n = gModPolyVertexCount(p);
  std::vector<float> out(3 * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const QVec3& v = m->vertices[p->vertexIndices[i]];
    out[3 * i] = v.x;
    out[3 * i + 1] = -v.z;
    out[3 * i + 2] = v.y;
  }
  return out;
}

// The plane box of a node's model box (x and z, z negated into the plane).
void nodePlaneBox(const gwNode* node, float* box) {
  // Box order is low x, low y, high x, high y in the plane. Negating z swaps its ends, so the high
  // z supplies the low bound: z from 10 to 20 becomes -20 to -10.
  box[0] = node->modelBox[0];
  box[1] = -node->modelBox[5];
  box[2] = node->modelBox[3];
  box[3] = -node->modelBox[2];
}

// A node without a model box never counts as a miss; its polygons are then tested one by one.
bool nodeMisses(const QGeoOutline* o, const gwNode* node) {
  if (!(node->flags & kGwNodeHasModelBox)) return false;
  float box[4];
  nodePlaneBox(node, box);
  return !qGeoBoxesOverlap(box, o->box);
}

// The first two values must stay apart: qGeoClipModel leaves a skipped polygon out of the new
// model but copies one that is merely apart from the outline.
enum class Near { kSkipped, kApart, kNear };

// A polygon's points in plane form and whether its box comes near the
// outline's; polygons of fewer than three vertices are skipped.
Near polygonNear(const QGeoOutline* o, const QModel3D* m, const QPolygon* poly, std::vector<float>* pts) {
  const int n = gModPolyVertexCount(poly);
  if (n < 3) {
    trace("Skipping clip of polygon with too few verts");
    return Near::kSkipped;
  }
  *pts = planePoints(m, poly);
  float box[4];
  qGeoOutlineBounds(box, pts->data(), n);
  return qGeoBoxesOverlap(box, o->box) ? Near::kNear : Near::kApart;
}

// Builds the clipper anew from the present outline points and clears changed. Code that edits the
// points must set changed, since the clipping loops call this only when it is set and would
// otherwise go on with a clipper built for the earlier outline.
bool restartClipper(QGeoOutline* o) {
  weiler_free(o->clipper);
  o->clipper = weiler_init(o->points, o->count, 0);
  o->changed = 0;
  return o->clipper != nullptr;
}

// Inserts p behind point number after. With four points and after = 1, points 2 and 3 move to 3
// and 4 and p lands in slot 2; after = count - 1 moves nothing and appends, which splits the
// closing edge. The realloc can move the array, so p must not point into it and earlier pointers
// to outline points go stale. If it fails, the outline stays as it was.
void insertOutlinePoint(QGeoOutline* o, int after, const float* p) {
  auto* grown = static_cast<float*>(std::realloc(o->points, sizeof(float) * 3 * (o->count + 1)));
  if (!grown) return;
  o->points = grown;
  std::memmove(o->points + 3 * (after + 2), o->points + 3 * (after + 1), sizeof(float) * 3 * (o->count - after - 1));
  std::memcpy(o->points + 3 * (after + 1), p, sizeof(float) * 3);
  ++o->count;
}

// The value at p of what is a, b and c at the first three vertices.
float interpolate(const QVec3* v, float a, float b, float c, const float* p) {
  float gx, gz;
  // Only x and z enter here, so the height of p has no effect. Points outside the first three
  // vertices are extrapolated along the same slope, which lets three corners serve a larger
  // polygon. If the corners lie in one line seen from above, the gradient is zero and the result
  // is b.
  qGeoPlaneGradient(&v[0].x, &v[1].x, &v[2].x, a, b, c, &gx, &gz);
  return b + gx * (p[0] - v[1].x) + gz * (p[2] - v[1].z);
}

}  // namespace

// ---- plane form and boxes --------------------------------------------------------------------------

void qGeoToPlane(int n, float* p) {
  for (int i = 0; i < n; ++i) {
    // Both values are read before either slot is written, because the two slots trade places.
    float y = p[3 * i + 1], z = p[3 * i + 2];
    p[3 * i + 1] = -z;
    p[3 * i + 2] = y;
  }
}

// Exact inverse of qGeoToPlane: (2, -7, 5) becomes (2, 5, 7) again.
void qGeoFromPlane(int n, float* p) {
  for (int i = 0; i < n; ++i) {
    float q = p[3 * i + 1], h = p[3 * i + 2];
    p[3 * i + 1] = h;
    p[3 * i + 2] = -q;
  }
}

// Heights are ignored. With no points the box collapses to the origin.
void qGeoOutlineBounds(float* box, const float* p, int n) {
  box[0] = box[2] = n > 0 ? p[0] : 0;
  box[1] = box[3] = n > 0 ? p[1] : 0;
  for (int i = 1; i < n; ++i) {
    box[0] = std::fmin(box[0], p[3 * i]);
    box[1] = std::fmin(box[1], p[3 * i + 1]);
    box[2] = std::fmax(box[2], p[3 * i]);
    box[3] = std::fmax(box[3], p[3 * i + 1]);
  }
}

// The boxes count as overlapping when they come within one unit of each other, bounds included:
// one ending at 10 meets one starting at 11 but not one starting at 11.5. The slack keeps polygons
// that only nearly touch the outline in play for snapping and clipping.
bool qGeoBoxesOverlap(const float* a, const float* b) {
  return b[2] + 1.0f >= a[0] && b[0] - 1.0f <= a[2] && b[3] + 1.0f >= a[1] && b[1] - 1.0f <= a[3];
}

// Copies the world points and keeps them in plane form; the result is released with
// qGeoOutlineFree. Gives null for no points or when memory runs out.
QGeoOutline* qGeoOutlineNew(int n, const float* worldPoints) {
  if (n <= 0 || !worldPoints) return nullptr;
  auto* o = static_cast<QGeoOutline*>(std::calloc(1, sizeof(QGeoOutline)));
  if (!o) return nullptr;
  o->points = static_cast<float*>(std::malloc(sizeof(float) * 3 * n));
  if (!o->points) {
    std::free(o);
    return nullptr;
  }
  std::memcpy(o->points, worldPoints, sizeof(float) * 3 * n);
  o->count = n;
  qGeoToPlane(n, o->points);
  qGeoOutlineBounds(o->box, o->points, n);
  // The clipper is still null from calloc, so changed starts set to have it built before the first
  // clip.
  o->changed = 1;
  return o;
}

void qGeoOutlineFree(QGeoOutline* o) {
  if (!o) return;
  weiler_free(o->clipper);
  std::free(o->points);
  std::free(o);
}

// ---- snapping and merging the outline ----------------------------------------------------------------

bool qGeoSnapOutline(QGeoOutline* o, gwNode* node) {
  // Pulls outline points onto nearby corners and edges of the node's polygons, so that tiny gaps
  // don't turn into sliver pieces when cutting. It returns whether a point moved; the outline's
  // box is not refreshed here, so the caller has to do that.
  if (!o || !node || !node->model || nodeMisses(o, node)) return false;
  QModel3D* m = node->model;
  bool moved = false;
  for (int32_t k = 0; k < m->polygonCount; ++k) {
    const QPolygon* poly = &m->polygons[k];
    const int n = gModPolyVertexCount(poly);
    std::vector<float> v;
    if (polygonNear(o, m, poly, &v) != Near::kNear) continue;
    for (int i = 0; i < n; ++i) {
      const float* vi = &v[3 * i];
      const float* vj = &v[3 * ((i + 1) % n)];
      float dx = vj[0] - vi[0], dy = vj[1] - vi[1];
      for (int j = 0; j < o->count; ++j) {
        float* op = o->points + 3 * j;
        // Corners are tested before edges. A corner hit takes over the terrain height as well,
        // while the edge cases below leave the point's height alone.
        if (std::fabs(op[0] - vi[0]) <= 0.1f && std::fabs(op[1] - vi[1]) <= 0.1f) {
          if (op[0] != vi[0] || op[1] != vi[1] || op[2] != vi[2]) moved = true;
          std::memcpy(op, vi, sizeof(float) * 3);
        } else if (std::fabs(dx) < 0.1f) {
          // For an edge running almost straight along the second axis, t is the share of the edge
          // passed at the point. Only points strictly between the ends move, since the ends belong
          // to the corner test.
          float t = (op[1] - vi[1]) / dy;
          if (std::fabs(op[0] - vi[0]) <= 0.1f && t > 0 && t < 1 && op[0] != vi[0]) {
            op[0] = vi[0];
            moved = true;
          }
        } else if (std::fabs(dy) < 0.1f) {
          float t = (op[0] - vi[0]) / dx;
          if (std::fabs(op[1] - vi[1]) <= 0.1f && t > 0 && t < 1 && op[1] != vi[1]) {
            op[1] = vi[1];
            moved = true;
          }
        } else {
          float l = (op[0] - vi[0]) / dx, mm = (op[1] - vi[1]) / dy;
          float px = vi[0] + dx * l, py = vi[1] + dy * mm;
          if (std::fabs(l - mm) < 0.1f && l > 0 && l < 1 && mm > 0 && mm < 1 && std::fabs(px - op[0]) <= 0.1f &&
              std::fabs(py - op[1]) <= 0.1f && (op[0] != px || op[1] != py)) {
            op[0] = px;
            op[1] = py;
            moved = true;
          }
        }
      }
    }
  }
  // The flag is only ever set here, not cleared, so that an earlier change still waiting for a
  // clipper rebuild is not lost.
  if (moved) o->changed = 1;
  return moved;
}

// Merges cut points into the outline in two passes for each point: first it looks for an outline
// point within 0.01 in the plane and overwrites that, height included; failing that, it splits the
// edge the point lies on. A point that fits neither is dropped. Points go in one at a time, so (3,
// 0) and (7, 0) both find their place on the edge from (0, 0) to (10, 0): the first splits it and
// the second then lies on the part from 3 to 10.
bool qGeoOutlineInsertPoints(QGeoOutline* o, int n, const float* points) {
  bool changed = false;
  for (int k = 0; k < n; ++k) {
    const float* p = points + 3 * k;
    bool done = false;
    for (int i = 0; i < o->count && !done; ++i) {
      float* a = o->points + 3 * i;
      if (std::fabs(a[0] - p[0]) <= 0.01f && std::fabs(a[1] - p[1]) <= 0.01f) {
        // The comparison keeps a point that is already identical from forcing a needless clipper
        // rebuild.
        if (std::memcmp(a, p, sizeof(float) * 3) != 0) changed = true;
        std::memcpy(a, p, sizeof(float) * 3);
        done = true;
      }
    }
    for (int i = 0; i < o->count && !done; ++i) {
      const float* a = o->points + 3 * i;
      const float* b = o->points + 3 * ((i + 1) % o->count);
      float dx = b[0] - a[0], dy = b[1] - a[1];
      bool on = false;
      if (std::fabs(dx) >= 0.01f && std::fabs(dy) >= 0.01f) {
        // l and m are the shares of the edge covered on each axis, and they agree for a point on
        // the line. On an edge from (0, 0) to (10, 20), the point (5, 10) gives 0.5 and 0.5, while
        // (5, 14) gives 0.5 and 0.7 and is rejected. Edges almost parallel to an axis go to the
        // branches below, which avoid dividing by the tiny side.
        float l = (p[0] - a[0]) / dx, m = (p[1] - a[1]) / dy;
        on = std::fabs(l - m) < 0.01f && l > 0 && l < 1 && m > 0 && m < 1 &&
             std::fabs(a[0] + dx * l - p[0]) <= 0.01f && std::fabs(a[1] + dy * m - p[1]) <= 0.01f;
      } else if (std::fabs(dx) < 0.01f && std::fabs(dy) >= 0.01f) {
        float m = (p[1] - a[1]) / dy;
        on = std::fabs(a[0] - p[0]) <= 0.01f && m > 0 && m < 1;
      } else if (std::fabs(dy) < 0.01f && std::fabs(dx) >= 0.01f) {
        float l = (p[0] - a[0]) / dx;
        on = std::fabs(p[1] - a[1]) <= 0.01f && l > 0 && l < 1;
      }
      if (on) {
        insertOutlinePoint(o, i, p);
        changed = true;
        done = true;
      }
    }
  }
  if (changed) {
    qGeoOutlineBounds(o->box, o->points, o->count);
    o->changed = 1;
  }
  return changed;
}

// ---- polygons ----------------------------------------------------------------------------------

void qGeoPlaneGradient(const float* pa, const float* pb, const float* pc, float a, float b, float c, float* gx,
                       float* gz) {
  // Solves for the slopes of a value that is linear in x and z, using the two edges that leave pb.
  // With pa at x 2, z 0, pb at the origin, pc at x 0, z 4 and values 6, 2 and 10, det is 8 and
  // both slopes come out as 2.
  float dx1 = pa[0] - pb[0], dz1 = pa[2] - pb[2];
  float dx2 = pc[0] - pb[0], dz2 = pc[2] - pb[2];
  float det = dx1 * dz2 - dx2 * dz1;
  // Zero means the three points are in line seen from above, as on a vertical polygon; flat slopes
  // then replace a division by zero.
  if (det == 0) {
    *gx = *gz = 0;
    return;
  }
  *gx = ((a - b) * dz2 - (c - b) * dz1) / det;
  *gz = (dx1 * (c - b) - (a - b) * dx2) / det;
}

// Takes world-form vertices and returns what gModAddPolygon returns, or -1 for too few vertices.
int qGeoAddPolygon(QModel3D* model, int n, const float* vertices, int layers, QMaterial** materials, float** uvs,
                   const float* normals, const float* colours) {
  if (n < 3 || !vertices) {
    trace("Attempting to generate polygon with too few vertices");
    return -1;
  }
  if (layers < 1) layers = 1;
  if (layers > kQModMaxLayers) layers = kQModMaxLayers;
  QMaterial* random[kQModMaxLayers];
  // With neither materials nor coordinates, one random colour stands in. Only the first slot of
  // the array is filled, so layers has to drop to 1 with it.
  if (!materials && !uvs) {
    random[0] = qGeoRandomMaterial();
    materials = random;
    layers = 1;
  }
  QIdSet ids;
  gModIdSetReset(&ids);
  return gModAddPolygon(model, n, reinterpret_cast<const QVec3*>(vertices), reinterpret_cast<const QVec3*>(normals),
                        reinterpret_cast<const QTexCoord* const*>(uvs), 0, nullptr, layers, materials, 0, 0, 0, &ids,
                        reinterpret_cast<const QVec3*>(colours));
}

// Adds a piece cut from poly, carrying over its texture coordinates, colours and normals by
// interpolating the values at poly's first three corners. The vertices must be in world form, as
// the interpolation works on x and z of the source model.
int qGeoAddChildPolygon(QModel3D* model, int n, const float* vertices, QModel3D* source, const QPolygon* poly) {
  if (n < 3 || !vertices || !source || !poly) {
    trace("Attempting to add child polygon with too few vertices");
    return -1;
  }
  const int sn = gModPolyVertexCount(poly);
  int layers = poly->layerCount > 0 ? poly->layerCount : 1;
  if (layers > kQModMaxLayers) layers = kQModMaxLayers;
  std::vector<std::vector<QTexCoord>> uv;
  std::vector<const QTexCoord*> uvPtr;
  std::vector<QVec3> colours, normals;
  std::vector<QMaterial*> materials(layers);
  // Colours and normals are carried over only on this path; without layer coordinates the piece
  // gets random materials and neither of them.
  bool textured = poly->layerCount > 0 && poly->layerCoords && sn >= 3;
  if (textured) {
    QVec3 v[3];
    for (int i = 0; i < 3; ++i) v[i] = source->vertices[poly->vertexIndices[i]];
    // Sized once before the loop, so the data pointers collected in uvPtr stay good until
    // gModAddPolygon has run.
    uv.resize(layers);
    for (int l = 0; l < layers; ++l) {
      materials[l] = poly->layerMaterials ? poly->layerMaterials[l] : nullptr;
      const QTexCoord* src = poly->layerCoords[l];
      uv[l].resize(n);
      for (int i = 0; i < n; ++i) {
        const float* p = vertices + 3 * i;
        uv[l][i].u = src ? interpolate(v, src[0].u, src[1].u, src[2].u, p) : 0;
        uv[l][i].v = src ? interpolate(v, src[0].v, src[1].v, src[2].v, p) : 0;
      }
      uvPtr.push_back(uv[l].data());
    }
    if (poly->colors) {
      const QVec3* c = poly->colors;
      colours.resize(n);
      for (int i = 0; i < n; ++i) {
        const float* p = vertices + 3 * i;
        colours[i] = QVec3{interpolate(v, c[0].x, c[1].x, c[2].x, p), interpolate(v, c[0].y, c[1].y, c[2].y, p),
                           interpolate(v, c[0].z, c[1].z, c[2].z, p)};
      }
    }
    if ((poly->flags & kQPolyNormals) && poly->normalIndices && source->normals) {
      QVec3 s[3];
      for (int i = 0; i < 3; ++i) s[i] = source->normals[poly->normalIndices[i]];
      normals.resize(n);
      for (int i = 0; i < n; ++i) {
        const float* p = vertices + 3 * i;
        normals[i] = QVec3{interpolate(v, s[0].x, s[1].x, s[2].x, p), interpolate(v, s[0].y, s[1].y, s[2].y, p),
                           interpolate(v, s[0].z, s[1].z, s[2].z, p)};
        // Blending unit vectors shortens them, so the length has to be restored.
        qVecNormalize(&normals[i]);
      }
    }
    // Offers the new corner colours to the cache, where qGeoColorCacheLookup can find them for
    // points close by.
    for (int i = 0; i < static_cast<int>(colours.size()); ++i) qGeoColorCacheAdd(vertices + 3 * i, nullptr, &colours[i].x);
  } else {
    for (int l = 0; l < layers; ++l) materials[l] = qGeoRandomMaterial();
  }
  return gModAddPolygon(model, n, reinterpret_cast<const QVec3*>(vertices), normals.empty() ? nullptr : normals.data(),
                        textured ? uvPtr.data() : nullptr, 0, nullptr, layers, materials.data(), poly->priority,
                        (poly->flags & kQPolyTwoSided) ? 1 : 0, (poly->flags & kQPolyProperty) ? 1 : 0, &poly->idSet,
                        colours.empty() ? nullptr : colours.data());
}

// Carries a polygon over unchanged, for those the outline doesn't reach. Indexed positions and
// normals are gathered into arrays in corner order, the form gModAddPolygon is given; coordinates,
// materials and colours are passed as they stand.
int qGeoCopyPolygon(QModel3D* model, QModel3D* source, const QPolygon* poly) {
  const int n = gModPolyVertexCount(poly);
  std::vector<QVec3> pos(n), normals;
  for (int i = 0; i < n; ++i) pos[i] = source->vertices[poly->vertexIndices[i]];
  if ((poly->flags & kQPolyNormals) && poly->normalIndices && source->normals) {
    normals.resize(n);
    for (int i = 0; i < n; ++i) normals[i] = source->normals[poly->normalIndices[i]];
  }
  std::vector<const QTexCoord*> uv;
  if (poly->layerCoords)
    for (int l = 0; l < poly->layerCount; ++l) uv.push_back(poly->layerCoords[l]);
  return gModAddPolygon(model, n, pos.data(), normals.empty() ? nullptr : normals.data(),
                        uv.empty() ? nullptr : uv.data(), 0, nullptr, poly->layerCount, poly->layerMaterials,
                        poly->priority, (poly->flags & kQPolyTwoSided) ? 1 : 0, (poly->flags & kQPolyProperty) ? 1 : 0,
                        &poly->idSet, poly->colors);
}

// ---- clipping ------------------------------------------------------------------------------------

int qGeoFeatureOverlaps(QGeoOutline* o, QModel3D* m) {
  // The result reads the other way round from the name: 1 means that no polygon of the model
  // overlaps the outline and cutting may go on, 0 that one does or that the clipper failed.
  gModExpandStrips(m);
  for (int32_t k = 0; k < m->polygonCount; ++k) {
    const QPolygon* poly = &m->polygons[k];
    const int n = gModPolyVertexCount(poly);
    std::vector<float> pts;
    if (polygonNear(o, m, poly, &pts) != Near::kNear) continue;
    if (o->changed && !restartClipper(o)) return 0;
    QWeilerResult r{};
    int code = weiler_clip(o->clipper, kWeilerRegionOnly, pts.data(), n, &r);
    // Taken before the result is freed, as the check below still needs it.
    uint32_t regionPieces = r.regionOnlyCount;
    weiler_free_result(&r);
    if (code == kWeilerNoOverlap) continue;
    if (code == kWeilerError) trace("Weiler algorithm clip error occurred.");
    if (code == kWeilerCrossed && regionPieces == 0) trace("Intersection found, no polygons...");
    return 0;
  }
  return 1;
}

int qGeoClipModel(QGeoOutline* o, QModel3D* m, QModel3D** modelOut) {
  *modelOut = nullptr;
  // The new model is built polygon by polygon, and m keeps its polygons apart from having its
  // strips expanded. A return of 0 is a failure; 1 with a null modelOut means that nothing had to
  // be cut; otherwise the caller owns the new model.
  QModel3D* out = gModNewModel();
  if (!out) return 0;
  gModSetModelKind(out, kQModKindOrdinary);
  gModExpandStrips(m);
  bool changed = false;
  // Drops the half-built model and yields the failure value; modelOut is still null at that point.
  auto failed = [&]() {
    gModFreeModel(out);
    return 0;
  };
  for (int32_t k = 0; k < m->polygonCount; ++k) {
    const QPolygon* poly = &m->polygons[k];
    const int n = gModPolyVertexCount(poly);
    std::vector<float> pts;
    const Near near = polygonNear(o, m, poly, &pts);
    if (near == Near::kSkipped) continue;
    // A polygon apart from the outline keeps this code and is copied without a call to the
    // clipper.
    int code = kWeilerNoOverlap;
    QWeilerResult r{};
    if (near == Near::kNear) {
      if (o->changed && !restartClipper(o)) return failed();
      code = weiler_clip(o->clipper, kWeilerInside | kWeilerOutside, pts.data(), n, &r);
      if (code > kWeilerRegionInside) {
        weiler_free_result(&r);
        continue;
      }
    }
    switch (code) {
      case kWeilerError:
        return failed();
      case kWeilerNoOverlap:
        qGeoCopyPolygon(out, m, poly);
        break;
      case kWeilerSubjectInside:
        // The polygon lies wholly within the outline and is left out. That alone makes the new
        // model differ, so it has to count as a change.
        changed = true;
        break;
      case kWeilerRegionInside: {
        if (r.outsideCount == 0) {
          trace("\nWEILER_CLIP_IN_SUBJ\n\tclip.outside.num_polys = 0\n");
          weiler_free_result(&r);
          return failed();
        }
        // Saved because the insertion further down works on the outline itself, while the triangle
        // check needs the number of points the hole was triangulated with.
        const int holeCount = o->count;
        // A copy, because triangulateHole writes terrain heights into the hole it gets.
        std::vector<float> hole(o->points, o->points + 3 * holeCount);
        QGeoHoleTriangles* t = triangulateHole(n, pts.data(), holeCount, hole.data());
        if (!t) {
          weiler_free_result(&r);
          return failed();
        }
        // Each copied point finds its outline point by position and passes on its new height, so
        // the rim lies on the terrain polygon. If heights did change, the clipper is rebuilt
        // before the next polygon.
        qGeoOutlineInsertPoints(o, holeCount, hole.data());
        // A polygon of n corners around a hole of m corners splits into n + m triangles: a square
        // around a five-sided hole gives 9. Fewer would leave part of the ground uncovered.
        if (t->count < n + holeCount) {
          triangulate_hole_free(t);
          weiler_free_result(&r);
          return failed();
        }
        for (int i = 0; i < t->count; ++i) {
          float tri[9];
          std::memcpy(tri, t->points + 9 * i, sizeof tri);
          // The turn is judged in the plane, so this must come before the conversion to world
          // form.
          qGeoOrient(3, tri, 1);
          qGeoFromPlane(3, tri);
          qGeoAddChildPolygon(out, 3, tri, m, poly);
        }
        triangulate_hole_free(t);
        changed = true;
        break;
      }
      case kWeilerCrossed: {
        // The corners of the inside piece include the places where the outline crosses the
        // polygon's edges. Adding them gives the rim a vertex at each such place, so that feature
        // and terrain share it. The offset counts floats, not points.
        if (r.insideCount > 0) qGeoOutlineInsertPoints(o, r.inside[0].count, r.points + r.inside[0].offset);
        QGeoPolyList list{static_cast<int32_t>(r.outsideCount), r.outside};
        QGeoConvexResult* cv = r.outsideCount > 0 ? convexify(&list, static_cast<int>(r.pointCount), r.points) : nullptr;
        if (cv) {
          for (uint32_t i = 0; i < cv->count; ++i) {
            const QGeoPolyEntry& e = cv->entries[i];
            if (e.count < 3) continue;
            // The offset is in floats and the count in points, hence the factor of three on the
            // count only.
            std::vector<float> piece(cv->points + e.offset, cv->points + e.offset + 3 * e.count);
            qGeoFromPlane(e.count, piece.data());
            qGeoAddChildPolygon(out, e.count, piece.data(), m, poly);
          }
          convexify_free(cv);
        }
        changed = true;
        break;
      }
      default:
        break;
    }
    weiler_free_result(&r);
  }
  // The outline touched nothing, so the copy is dropped and the node can keep its model.
  if (!changed) {
    gModFreeModel(out);
    return 1;
  }
  *modelOut = out;
  return 1;
}

// Returns 1 when ClipPatch may go on and 0 when it must stop. A node out of reach, or without a
// model, gives 1 and leaves pair untouched, so the caller has to clear it beforehand.
int qGeoClipNode(QGeoOutline* o, gwNode* node, QGeoPatchPair* pair) {
  if (!node || !node->model || nodeMisses(o, node)) return 1;
  // This flag wins over kGwNodeCanModify: a node with both is only tested for overlap and gets no
  // new model.
  if (node->flags & kGwNodeClipTo) {
    if (pair) pair->model = nullptr;
    return qGeoFeatureOverlaps(o, node->model);
  }
  if (!(node->flags & kGwNodeCanModify)) return 1;
  QModel3D* out = nullptr;
  if (!qGeoClipModel(o, node->model, &out)) return 0;
  if (pair) {
    pair->node = node;
    pair->model = out;
  }
  if (static_cast<uint32_t>(qVidFrameCount) >= node->moveStamp) gwNodeResetTimestamps(node);
  return 1;
}

// ---- patches -----------------------------------------------------------------------------------

void qGeoSetWorld(gwNode* world) { gWorld = world; }

// The zeroed memory matters: ClipPatch grows the cell array with realloc from a null pointer and a
// count of zero.
QGeoPatch* qGeoPatchNew() { return static_cast<QGeoPatch*>(std::calloc(1, sizeof(QGeoPatch))); }

void qGeoPatchFree(QGeoPatch* patch) {
  if (!patch) return;
  // After qGeoCommitPatch the pairs are null, which free accepts, so a committed patch can be
  // released the same way.
  for (int32_t i = 0; i < patch->cellCount; ++i) std::free(patch->cells[i].pairs);
  std::free(patch->cells);
  std::free(patch);
}

// Cuts one cell's terrain along the world-form outline and records the new models in patch; the
// nodes keep their old ones until qGeoCommitPatch. Returns the number of new models, -1 for a null
// cell or outline, and 0 when nothing was cut, a feature is in the way or a step failed. Order
// matters: the outline is first snapped to the terrain, then tested against the features, and only
// then used to cut, gaining points as it goes.
int ClipPatch(int n, const float* points, gwPartitionCell* cell, QGeoPatch* patch) {
  if (!cell || !points) {
    trace("Null Area Partition or null Outline passed to ClipPatch");
    return -1;
  }
  if (!patch || n < 3) return 0;
  QGeoOutline* o = qGeoOutlineNew(n, points);
  if (!o) return 0;
  std::vector<gwNode*> features, terrain;
  // Inactive nodes are passed over. A node with both flags enters both lists.
  auto consider = [&](gwNode* node) {
    if (!node || !(node->flags & kGwNodeActive)) return;
    if (node->flags & kGwNodeClipTo) features.push_back(node);
    if (node->flags & kGwNodeCanModify) terrain.push_back(node);
  };
  if (gWorld)
    for (int i = 0; i < gWorld->childCount; ++i) consider(gWorld->children[i]);
  for (int i = 0; i < cell->entryCount; ++i) consider(cell->entries[i].node);

  auto* cells = static_cast<QGeoPatchCell*>(std::realloc(patch->cells, sizeof(QGeoPatchCell) * (patch->cellCount + 1)));
  if (!cells) {
    qGeoOutlineFree(o);
    return 0;
  }
  patch->cells = cells;
  QGeoPatchCell& pc = patch->cells[patch->cellCount++];
  pc.cell = cell;
  pc.pairCount = 0;
  // At least one slot is requested, so a null pointer can only mean that memory ran out.
  pc.pairs = static_cast<QGeoPatchPair*>(std::calloc(terrain.empty() ? 1 : terrain.size(), sizeof(QGeoPatchPair)));

  // The box is refreshed after each snap, as the next node's reach test relies on it.
  for (gwNode* t : terrain)
    if (qGeoSnapOutline(o, t)) qGeoOutlineBounds(o->box, o->points, o->count);
  bool stopped = !pc.pairs || !restartClipper(o);
  // Features come before terrain, so a blocked outline stops here before a single model has been
  // built.
  for (size_t i = 0; i < features.size() && !stopped; ++i)
    if (!qGeoClipNode(o, features[i], nullptr)) stopped = true;
  int count = 0;
  for (size_t i = 0; i < terrain.size() && !stopped; ++i) {
    QGeoPatchPair& pair = pc.pairs[count];
    // Cleared each time because qGeoClipNode may return without filling it, and a null model is
    // how an uncut node is recognised.
    pair = QGeoPatchPair{};
    if (!qGeoClipNode(o, terrain[i], &pair)) {
      stopped = true;
      break;
    }
    // The slot is reused unless a model was made, which keeps the pairs packed: of three nodes
    // with the middle one uncut, the first and third end up in slots 0 and 1.
    if (pair.model) ++count;
  }
  if (!stopped && count > 0) {
    pc.pairCount = count;
    // The patch gets its own world-form copy, taken after cutting so that it holds the inserted
    // rim points. If this allocation fails, control falls through to the clean-up below.
    float* outline = static_cast<float*>(std::malloc(sizeof(float) * 3 * o->count));
    if (outline) {
      std::memcpy(outline, o->points, sizeof(float) * 3 * o->count);
      qGeoFromPlane(o->count, outline);
      patch->outline = outline;
      patch->outlineCount = static_cast<uint32_t>(o->count);
      qGeoOutlineFree(o);
      return count;
    }
  }
  // Nothing of this cell stays: its new models go and its entry is removed.
  for (int i = 0; i < count; ++i) gModFreeModel(pc.pairs[i].model);
  std::free(pc.pairs);
  // This call's entry is the last in the array, so lowering the count removes it and leaves
  // earlier cells alone.
  if (--patch->cellCount == 0) {
    std::free(patch->cells);
    patch->cells = nullptr;
  }
  qGeoOutlineFree(o);
  return 0;
}

// Puts the new models into their nodes and frees the old ones. The return value is 0 in every case
// and carries no result.
int qGeoCommitPatch(QGeoPatch* patch) {
  if (!patch) return 0;
  for (int32_t c = 0; c < patch->cellCount; ++c) {
    QGeoPatchCell& pc = patch->cells[c];
    for (int32_t i = 0; i < pc.pairCount; ++i) {
      gwNode* node = pc.pairs[i].node;
      QModel3D* model = pc.pairs[i].model;
      if (!node || !model) continue;
      gModCompactMaterials(model);
      QModel3D* old = node->model;
      // The node gets its new model before the old one is freed, so it isn't left holding a freed
      // pointer.
      gwNodeSetModel(node, model);
      if (old) gModFreeModel(old);
      node->lightingStamp = 0;
      node->moveStamp = 0;
    }
    // The count stops at 255 instead of going beyond it.
    if (pc.cell && pc.cell->featureCount < 255) ++pc.cell->featureCount;
    std::free(pc.pairs);
    // With pairs and count cleared, committing again swaps no models and frees nothing twice.
    pc.pairs = nullptr;
    pc.pairCount = 0;
  }
  return 0;
}

// Creates a node with an empty model for the feature and returns the model. Call it before
// qGeoCommitPatch, which empties the pairs that the zone is read from.
QModel3D* qGeoNewFeatureNode(QGeoPatchCell* first, gwNode* world, gwNode** nodeOut) {
  if (nodeOut) *nodeOut = nullptr;
  if (!first) return nullptr;
  gwNode* node = gwObject3DNew();
  if (!node) return nullptr;
  node->flags |= kGwNodeWrapped;
  // 255 stands for no particular zone: the first modifiable node with another zone supplies the
  // mask, and if there is none it stays 255.
  int mask = 255;
  for (int32_t i = 0; i < first->pairCount; ++i) {
    gwNode* p = first->pairs[i].node;
    if (p && (p->flags & kGwNodeCanModify) && p->zoneId != 255) {
      mask = p->zoneId;
      break;
    }
  }
  gwNodeSetMask(node, mask);
  gwNodeSetUserFlag(node, 1);
  QModel3D* model = gModNewModel();
  if (!model) {
    // The node isn't attached to the world yet, so freeing it is all the undoing needed.
    gwNodeFreeClass(node);
    return nullptr;
  }
  if (world) gwNodeAddChild(world, node);
  gwNodeSetModel(node, model);
  if (nodeOut) *nodeOut = node;
  return model;
}

// ---- colours ---------------------------------------------------------------------------------------

void qGeoColorCacheReset(float x, float, float z, float radius) {
  gCache.count = 0;
  gCache.x = x;
  gCache.z = z;
  // The window reaches 4 units beyond the radius: a radius of 10 accepts points up to 14 away on
  // each axis.
  gCache.half = radius + 4.0f;
}

// Points outside the window, or arriving once the cache is full, are dropped silently. For the
// same x and z the first colour stays, whatever the heights.
void qGeoColorCacheAdd(const float* p, const float*, const float* colour) {
  if (!p || !colour) return;
  if (p[0] < gCache.x - gCache.half || p[0] > gCache.x + gCache.half || p[2] < gCache.z - gCache.half ||
      p[2] > gCache.z + gCache.half)
    return;
  if (gCache.count >= kQGeoColorCacheSize) return;
  for (int i = 0; i < gCache.count; ++i)
    if (gCache.entries[i].point[0] == p[0] && gCache.entries[i].point[2] == p[2]) return;
  CacheEntry& e = gCache.entries[gCache.count++];
  std::memcpy(e.point, p, sizeof e.point);
  std::memcpy(e.colour, colour, sizeof e.colour);
}

int qGeoColorCacheLookup(const float* p, const float*, float* out) {
  if (gCache.count == 0) return 0;
  // Falls back to the oldest entry when no point is near, so a filled cache always supplies some
  // colour; 0 comes back only from an empty one, with out untouched.
  const CacheEntry* hit = &gCache.entries[0];
  for (int i = 0; i < gCache.count; ++i) {
    const CacheEntry& e = gCache.entries[i];
    // Takes the first entry within half a unit on both axes, which need not be the nearest.
    if (std::fabs(e.point[0] - p[0]) < 0.5f && std::fabs(e.point[2] - p[2]) < 0.5f) {
      hit = &e;
      break;
    }
  }
  std::memcpy(out, hit->colour, sizeof hit->colour);
  return 1;
}

int qGeoColorCacheCount() { return gCache.count; }

QMaterial* qGeoMaterialFromColor(float r, float g, float b) {
  QMaterial t{};
  gModMaterialDefaults(&t);
  t.color[0] = r;
  t.color[1] = g;
  t.color[2] = b;
  // The colour's 0..255 channels packed into the pixel format's bits (scaled,
  // so that a red of 128 keeps half of the red bits).
  auto channel = [](float v) { return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<int>(v); };
  // Only the packed form is clamped and cut to whole numbers (300 gives 255, -5 gives 0, 127.9
  // gives 127); the float colour keeps the values as passed.
  t.packedColor = qVidPackColor(channel(r), channel(g), channel(b));
  return gModInternMaterial(&t);
}

QMaterial* qGeoRandomMaterial() {
  // The draws run green, red, blue; another order would give other colours for the same random
  // sequence.
  float g = static_cast<float>(qUtlRand()) * 0.00778222f;
  float r = static_cast<float>(qUtlRand()) * 0.00778222f;
  float b = static_cast<float>(qUtlRand()) * 0.00778222f;
  return qGeoMaterialFromColor(r, g, b);
}
