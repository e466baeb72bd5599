// Model records: the block store with its free list, construction polygon by
// polygon (welding, colinear vertices, non-planar and long polygons, texture
// coordinate fitting), material groups, copying, bounds, the per-model
// setters, and the models section of the scene archive.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "gmod.h"
#include "gcls.h"
#include "gmod_internal.h"
#include "plat_core.h"
#include "qerr.h"
#include "qvid.h"

namespace {

constexpr const char* kSource = "gameq\\qModel\\gmod_const";
constexpr int kSplitAbove = 48;  // planar polygons with more vertices go in pieces
// A long planar polygon is cut into a fan around vertex 0. Neighbouring pieces share one edge to
// vertex 0, so a piece of 4 vertices uses up 2 new outline vertices and the cutting loop steps by
// kPieceSize - 2.
constexpr int kPieceSize = 4;

// Records live in fixed-size blocks that stay where they were allocated, so a QModel3D pointer
// remains valid while the store grows; growth moves only the vector of block pointers. Unused
// records are chained through their link field from freeHead, and -1 ends the chain. isFree
// repeats that state per record, so a double free can be refused without walking the chain.
// capacity counts records, not blocks, and is a multiple of kQModBlockSize.
struct ModelStore {
  std::vector<QModel3D*> blocks;
  std::vector<uint8_t> isFree;  // per record index
  int32_t capacity = 0;
  int32_t inUse = 0;
  int32_t freeHead = -1;
};
ModelStore gModels;
// A negative value means no limit. gModTestLimitModelBlocks sets it, so that running out of
// records can be provoked.
int32_t gBlockLimit = -1;

// The three tolerances are global and are read while a polygon is being added; changing one leaves
// polygons already in a model as they are. This one is a distance per axis, so welding tests a
// small box around a vertex, not a sphere.
float gWeldTolerance = 0.001f;
double gCoplanarTolerance = 0.005;
// Compared with the length of a cross product of two edges, which is twice the area of the
// triangle they span. It is therefore neither a distance nor an angle.
double gColinearTolerance = 0.001;

// The index is not checked here: callers must keep it in 0 to capacity - 1. The quotient picks the
// block and the remainder the record in it, so with a block size of B, index B + 3 is record 3 of
// the second block.
QModel3D* recordAt(int32_t index) { return gModels.blocks[index / kQModBlockSize] + index % kQModBlockSize; }

// Adds one zeroed block and puts its records in front of the free list. Returns false and leaves
// the store as it was when the test limit, the int32 index range or memory forbids it.
bool growModels() {
  if (gBlockLimit >= 0 && static_cast<int32_t>(gModels.blocks.size()) >= gBlockLimit) return false;
  if (gModels.capacity > INT32_MAX - kQModBlockSize) return false;
  auto* block = static_cast<QModel3D*>(std::calloc(kQModBlockSize, sizeof(QModel3D)));
  if (!block) return false;
  const int32_t base = gModels.capacity;
  gModels.blocks.push_back(block);
  // Each record points to the next one and the last to the former head, so the new block is handed
  // out in ascending order before older free records. With capacity N before the call, the chain
  // runs N, N + 1 and so on to the block's end.
  for (int32_t i = 0; i < kQModBlockSize; ++i) block[i].link = i == kQModBlockSize - 1 ? gModels.freeHead : base + i + 1;
  gModels.freeHead = base;
  gModels.capacity += kQModBlockSize;
  gModels.isFree.resize(static_cast<size_t>(gModels.capacity), 1);
  return true;
}

// The store cannot grow: the program ends here, through the abort box, with a
// failure exit code.
[[noreturn]] void modelStoreAbort() {
  // The same abort as the node pool's, with the model store's own text.
  gwFatalAbort("GameQ model resource failure: restarting your game usually solves this.\n");
}

// The line argument is the caller's, so the message points to the place where the count was found
// too high and not to this helper.
void warnCount(const char* what, int32_t count, int line) {
  qErrReportf(kQErrLevel, kSource, line, "%s: Line %d: WARNING: %s = %d\n         Approaching max allowable: %d\n",
              kSource, line, what, count, kQModMaxVertices);
}

// ---- vertex, normal and morph interning ---------------------------------------

int32_t addVertex(QModel3D* m, const QVec3& p) {
  for (int32_t i = 0; i < m->vertexCount; ++i) {
    const QVec3& v = m->vertices[i];
    if (std::fabs(v.x - p.x) <= gWeldTolerance && std::fabs(v.y - p.y) <= gWeldTolerance &&
        std::fabs(v.z - p.z) <= gWeldTolerance) {
      return i;
    }
  }
  // The test comes before the append, so a vertex may still be added while the count equals the
  // limit. appendPolygon checks the total again once all corners are in and takes such a polygon
  // back out.
  if (m->vertexCount > kQModVertexLimit) {
    warnCount("Model vertex count", m->vertexCount, __LINE__);
    return -1;
  }
  QVec3* grown = gModGrow(m->vertices, m->vertexCount + 1);
  if (!grown) return -1;
  m->vertices = grown;
  m->vertices[m->vertexCount] = p;
  return m->vertexCount++;
}

// Uses a fixed tolerance instead of the weld tolerance. The limit is tested after the append, so
// on -1 the extra normal is still in the array; the caller has to roll the count back, as
// appendPolygon does.
int32_t addNormal(QModel3D* m, const QVec3& n) {
  for (int32_t i = 0; i < m->normalCount; ++i) {
    const QVec3& v = m->normals[i];
    if (std::fabs(v.x - n.x) < 0.0001f && std::fabs(v.y - n.y) < 0.0001f && std::fabs(v.z - n.z) < 0.0001f) return i;
  }
  QVec3* grown = gModGrow(m->normals, m->normalCount + 1);
  if (!grown) return -1;
  m->normals = grown;
  m->normals[m->normalCount] = n;
  const int32_t index = m->normalCount++;
  if (m->normalCount > kQModVertexLimit) {
    warnCount("Model normal count", m->normalCount, __LINE__);
    return -1;
  }
  return index;
}

// Stores the target as a displacement from the position. Position and displacement must both match
// exactly for a vertex to be shared: two corners at the same place that move to different targets
// have to stay separate vertices. Stored vertices without a displacement count as having zero. On
// -1 for the limit the new vertex is already counted, so the caller must roll back.
int32_t addMorphVertex(QModel3D* m, const QVec3& p, const QVec3& target) {
  const QVec3 d{target.x - p.x, target.y - p.y, target.z - p.z};
  for (int32_t i = 0; i < m->vertexCount; ++i) {
    const QVec3& v = m->vertices[i];
    const QVec3 e = i < m->morphCount ? m->morphs[i] : QVec3{0, 0, 0};
    if (v.x == p.x && v.y == p.y && v.z == p.z && e.x == d.x && e.y == d.y && e.z == d.z) return i;
  }
  QVec3* verts = gModGrow(m->vertices, m->vertexCount + 1);
  if (!verts) return -1;
  m->vertices = verts;
  QVec3* morphs = gModGrow(m->morphs, m->vertexCount + 1);
  if (!morphs) return -1;
  m->morphs = morphs;
  // Vertices added earlier through addVertex have no displacement entry. They get zero ones here,
  // because morphs is indexed by vertex number and would otherwise hold unset values below the new
  // entry.
  for (int32_t i = m->morphCount; i < m->vertexCount; ++i) m->morphs[i] = QVec3{0, 0, 0};
  m->vertices[m->vertexCount] = p;
  m->morphs[m->vertexCount] = d;
  const int32_t index = m->vertexCount++;
  m->morphCount = m->vertexCount;
  if (m->vertexCount > kQModVertexLimit) {
    warnCount("Model vertex count", m->vertexCount, __LINE__);
    return -1;
  }
  return index;
}

// ---- polygon construction --------------------------------------------------------

// The polygon being added, as parallel per-vertex arrays that vertex removal
// and cutting into pieces keep in step.
struct WorkPolygon {
  std::vector<QVec3> pos;
  std::vector<QVec3> normals;  // empty when none were given
  std::vector<std::vector<QTexCoord>> coords;  // per layer; a layer given none is empty
  bool hasCoords = false;
  bool morph = false;
  std::vector<QVec3> morphPos;
  std::vector<QVec3> colors;  // empty when none were given
  int32_t layerCount = 0;
  QMaterial* const* materials = nullptr;
  int32_t priority = 0;
  bool twoSided = false, property = false;
  QIdSet idSet{};

  int32_t size() const { return static_cast<int32_t>(pos.size()); }

  // Drops corner i from every array that holds data. An empty array means the attribute was not
  // given and has to stay empty, since appendPolygon and select test for just that.
  void erase(int32_t i) {
    pos.erase(pos.begin() + i);
    if (!normals.empty()) normals.erase(normals.begin() + i);
    for (auto& layer : coords) {
      if (!layer.empty()) layer.erase(layer.begin() + i);
    }
    if (!morphPos.empty()) morphPos.erase(morphPos.begin() + i);
    if (!colors.empty()) colors.erase(colors.begin() + i);
  }

  // Builds a polygon from the listed corners, in the order of the list, with the same materials,
  // flags and id set. The layer vectors are sized even when they stay empty, because appendPolygon
  // indexes coords by layer. The material array is only pointed to, so it must outlive the piece.
  WorkPolygon select(const std::vector<int32_t>& which) const {
    WorkPolygon w;
    w.hasCoords = hasCoords;
    w.morph = morph;
    w.layerCount = layerCount;
    w.materials = materials;
    w.priority = priority;
    w.twoSided = twoSided;
    w.property = property;
    w.idSet = idSet;
    w.coords.resize(coords.size());
    for (int32_t i : which) {
      w.pos.push_back(pos[i]);
      if (!normals.empty()) w.normals.push_back(normals[i]);
      for (size_t l = 0; l < coords.size(); ++l) {
        if (!coords[l].empty()) w.coords[l].push_back(coords[l][i]);
      }
      if (!morphPos.empty()) w.morphPos.push_back(morphPos[i]);
      if (!colors.empty()) w.colors.push_back(colors[i]);
    }
    return w;
  }
};

// Outcomes inside construction; the public result folds the two refusals.
enum class Added { Whole, Pieces, Degenerate, NoRoom };

// The model's counts at one moment. Construction only appends to the arrays, so restoring the
// counts is enough to forget everything added since.
struct Snapshot {
  int32_t polygons, vertices, normals, morphs;
};
Snapshot snapshot(const QModel3D* m) { return {m->polygonCount, m->vertexCount, m->normalCount, m->morphCount}; }

// Releases the polygons added since the snapshot and cuts the counts back. The arrays keep their
// grown size. Earlier polygons are unaffected, as their indices all lie below the restored counts.
// Material groups must not be rebuilt between snapshot and roll back, since that reorders the
// polygons.
void rollBack(QModel3D* m, const Snapshot& s) {
  for (int32_t i = s.polygons; i < m->polygonCount; ++i) gModReleasePolygon(&m->polygons[i]);
  m->polygonCount = s.polygons;
  m->vertexCount = s.vertices;
  m->normalCount = s.normals;
  m->morphCount = s.morphs;
}

// Removes vertices that lie on the line through their neighbours; vertex 0
// always stays.
void removeColinear(WorkPolygon& w) {
  const double tol = gColinearTolerance;
  bool removed = true;
  // One removal per pass, then a fresh start: erasing shifts the indices and gives the neighbours
  // new edges. With 2 vertices left both neighbours are the same point and the product is zero, so
  // a fully colinear triangle such as x = 0, 1, 2 shrinks to 1 vertex, which addWork then
  // discards.
  while (removed && w.size() > 1) {
    removed = false;
    const int32_t n = w.size();
    for (int32_t i = 1; i < n; ++i) {
      const QVec3& t = w.pos[i];
      const QVec3& nx = w.pos[(i + 1) % n];
      const QVec3& pv = w.pos[i - 1];
      const double ax = nx.x - t.x, ay = nx.y - t.y, az = nx.z - t.z;
      const double bx = pv.x - t.x, by = pv.y - t.y, bz = pv.z - t.z;
      const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
      double len = 0;
      // Below the tolerance in all three components the length stays 0 and the vertex goes. The
      // measure grows with the edges: edges of 1 and 1 at a right angle give 1 and stay, while
      // edges of 0.03 and 0.03 give 0.0009 and count as colinear with the default tolerance.
      if (std::fabs(cx) > tol || std::fabs(cy) > tol || std::fabs(cz) > tol) len = std::sqrt(cx * cx + cy * cy + cz * cz);
      bool drop = len <= tol;
      if (!drop && std::fabs(cx / len) < tol && std::fabs(cy / len) < tol && std::fabs(cz / len) < tol) drop = true;
      if (drop) {
        w.erase(i);
        removed = true;
        break;
      }
    }
  }
}

// Sums the normal over all edges (Newell's method), so no single corner decides it, and then
// measures each vertex against the plane through the average point. For a unit square with one
// corner raised by 0.1, the corners lie about 0.025 off that plane, which is above the default
// 0.005, so the polygon is not planar.
bool isPlanar(const WorkPolygon& w) {
  const int32_t n = w.size();
  double nx = 0, ny = 0, nz = 0, cx = 0, cy = 0, cz = 0;
  for (int32_t i = 0; i < n; ++i) {
    const QVec3& a = w.pos[i];
    const QVec3& b = w.pos[(i + 1) % n];
    nx += (static_cast<double>(a.y) - b.y) * (static_cast<double>(a.z) + b.z);
    ny += (static_cast<double>(a.z) - b.z) * (static_cast<double>(a.x) + b.x);
    nz += (static_cast<double>(a.x) - b.x) * (static_cast<double>(a.y) + b.y);
    cx += a.x;
    cy += a.y;
    cz += a.z;
  }
  const double len = (nx == 0 && ny == 0 && nz == 0) ? 0 : std::sqrt(nx * nx + ny * ny + nz * nz);
  // A zero normal gives no plane to measure against. Such a polygon passes as planar, which also
  // avoids the division by zero below.
  if (len == 0) return true;
  cx /= n;
  cy /= n;
  cz /= n;
  for (const QVec3& p : w.pos) {
    const double d = ((p.x - cx) * nx + (p.y - cy) * ny + (p.z - cz) * nz) / len;
    if (std::fabs(d) > gCoplanarTolerance) return false;
  }
  return true;
}

// Only layers whose material has the textured flag get their coordinates fitted and put on the
// grid; a layer without a material counts as untextured.
bool layerTextured(const QPolygon* p, int32_t layer) {
  const QMaterial* m = p->layerMaterials ? p->layerMaterials[layer] : nullptr;
  return m && (m->flags & kQMatTextured);
}

// The affine map from the projected triangle 0, 1, 2 to one coordinate.
void solveGradient(const float s[3], const float t[3], const float h[3], float* gs, float* gt) {
  // Twice the signed area of the projected triangle, used as the divisor of Cramer's rule. For s =
  // 0, 1, 0, t = 0, 0, 1 and h = 0, 2, 3 it is 1 and the gradients come out as gs = 2 and gt = 3:
  // h grows by 2 along s and by 3 along t.
  const float d = (s[0] - s[2]) * (t[1] - t[2]) - (s[1] - s[2]) * (t[0] - t[2]);
  // A triangle without projected area has no gradient. With both set to 0, the later vertices
  // simply take the coordinate of vertex 0.
  if (d == 0) {
    *gs = *gt = 0;
    return;
  }
  *gs = ((h[0] - h[2]) * (t[1] - t[2]) - (h[1] - h[2]) * (t[0] - t[2])) / d;
  *gt = ((s[0] - s[2]) * (h[1] - h[2]) - (s[1] - s[2]) * (h[0] - h[2])) / d;
}

// Makes the coordinates of vertices 3 and on lie on the plane the first three
// define, so a textured polygon maps without shear.
void fitPlanarUVs(const QModel3D* m, QPolygon* p) {
  // Three vertices always define such a map exactly, so only vertices from the fourth on can need
  // a correction. The positions come from the model's welded vertices, so this may run only after
  // vertexIndices is filled.
  const int32_t n = gModPolyVertexCount(p);
  if (n <= 3 || !p->layerCoords) return;
  const QVec3* v = m->vertices;
  const int32_t* vi = p->vertexIndices;
  QVec3 normal;
  qVecPlaneNormal(&v[vi[0]], &v[vi[1]], &v[vi[2]], &normal);
  const float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
  // Drops the axis along which the normal is largest. The projection then keeps as much of the
  // polygon's area as possible and the divisor in solveGradient stays away from 0. The first three
  // vertices and the later ones must go through the same choice, which holds because it depends on
  // the normal alone.
  auto project = [&](const QVec3& q, float* s, float* t) {
    if (ax >= ay && ax >= az) {
      *s = q.y;
      *t = q.z;
    } else if (ay >= az) {
      *s = q.z;
      *t = q.x;
    } else {
      *s = q.x;
      *t = q.y;
    }
  };
  float s[3], t[3];
  for (int k = 0; k < 3; ++k) project(v[vi[k]], &s[k], &t[k]);
  for (int32_t l = 0; l < p->layerCount; ++l) {
    QTexCoord* c = p->layerCoords[l];
    if (!layerTextured(p, l) || !c) continue;
    const float u[3] = {c[0].u, c[1].u, c[2].u};
    const float w[3] = {c[0].v, c[1].v, c[2].v};
    float gus, gut, gvs, gvt;
    solveGradient(s, t, u, &gus, &gut);
    solveGradient(s, t, w, &gvs, &gvt);
    for (int32_t k = 3; k < n; ++k) {
      float sk, tk;
      project(v[vi[k]], &sk, &tk);
      c[k].u = c[0].u + gus * (sk - s[0]) + gut * (tk - t[0]);
      c[k].v = c[0].v + gvs * (sk - s[0]) + gvt * (tk - t[0]);
    }
  }
}

// Subtracts whole units, so that the smallest u and v land in 0 up to 1 while a repeating texture
// looks the same. Values 2.25 and 3.25 become 0.25 and 1.25; larger ones may stay above 1. n must
// be at least 1, since the first entry is read unconditionally.
void shiftToUnit(QTexCoord* c, int32_t n) {
  float minU = c[0].u, minV = c[0].v;
  for (int32_t k = 1; k < n; ++k) {
    minU = std::min(minU, c[k].u);
    minV = std::min(minV, c[k].v);
  }
  const float du = std::floor(minU), dv = std::floor(minV);
  for (int32_t k = 0; k < n; ++k) {
    c[k].u -= du;
    c[k].v -= dv;
  }
}

// Coordinates on the 1/256 grid the texture mapper steps in.
void quantizeUVs(QTexCoord* c, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    // Half a grid step is added before cutting off the fraction, which rounds values from 0 up to
    // the nearest step: 0.3 becomes 77.3 steps, then 77, and is stored as 0.30078125.
    c[k].u = std::trunc((c[k].u + 1.0f / 512.0f) * 256.0f) / 256.0f;
    c[k].v = std::trunc((c[k].v + 1.0f / 512.0f) * 256.0f) / 256.0f;
  }
  // Fitting and rounding can move the smallest coordinate out of the unit range, so the shift done
  // before them has to be repeated.
  shiftToUnit(c, n);
}

// Appends and finishes the polygon record; on any refusal nothing of it
// stays in the model.
Added appendPolygon(QModel3D* m, const WorkPolygon& w) {
  const int32_t n = w.size();
  const Snapshot before = snapshot(m);
  QPolygon* grown = gModGrow(m->polygons, m->polygonCount + 1);
  if (!grown) {
    qErrReportf(kQErrLevel, kSource, __LINE__,
                "Error adding poly to model3d, qrealloc() could not allocate space for polygon");
    return Added::NoRoom;
  }
  m->polygons = grown;
  QPolygon* p = &m->polygons[m->polygonCount];
  // The grown slot holds arbitrary bytes. It must be zero before the first possible failure,
  // because the failure path frees whatever pointers it finds in it.
  std::memset(static_cast<void*>(p), 0, sizeof *p);
  // The record is not counted in polygonCount yet, so rollBack alone would miss it and its arrays
  // have to be released first. rollBack then forgets the vertices, normals and displacements the
  // corners added.
  auto fail = [&]() {
    gModReleasePolygon(p);
    rollBack(m, before);
    return Added::NoRoom;
  };

  const bool withNormals = !w.normals.empty();
  // The vertex count shares the word with the flag bits and sits in the low ones, where
  // gModPolyVertexCount reads it back.
  p->flags = static_cast<uint32_t>(n) | (w.twoSided ? kQPolyTwoSided : 0) | (w.property ? kQPolyProperty : 0) |
             (withNormals ? kQPolyNormals : 0);
  p->priority = w.priority;
  p->layerCount = w.layerCount;
  if (w.layerCount > 0) {
    p->layerMaterials = gModAllocZero<QMaterial*>(w.layerCount);
    if (!p->layerMaterials) return fail();
    for (int32_t l = 0; l < w.layerCount; ++l) p->layerMaterials[l] = w.materials ? w.materials[l] : nullptr;
  }
  if (w.hasCoords && w.layerCount > 0) {
    p->layerCoords = gModAllocZero<QTexCoord*>(w.layerCount);
    if (!p->layerCoords) return fail();
    for (int32_t l = 0; l < w.layerCount; ++l) {
      p->layerCoords[l] = gModAllocZero<QTexCoord>(n);
      if (!p->layerCoords[l]) return fail();
      // A layer given no coordinates keeps its zeroed array, so once layerCoords exists each layer
      // below layerCount has one entry per corner.
      if (!w.coords[l].empty()) std::memcpy(p->layerCoords[l], w.coords[l].data(), sizeof(QTexCoord) * n);
    }
  }
  p->vertexIndices = gModAllocZero<int32_t>(n);
  if (!p->vertexIndices) return fail();
  if (withNormals) {
    p->normalIndices = gModAllocZero<int32_t>(n);
    if (!p->normalIndices) return fail();
  }
  for (int32_t k = 0; k < n; ++k) {
    // Interning happens corner by corner, and two corners closer than the weld tolerance can end
    // up with the same vertex index. The corner count n does not change for that.
    const int32_t vi = w.morph ? addMorphVertex(m, w.pos[k], w.morphPos[k]) : addVertex(m, w.pos[k]);
    if (vi < 0) return fail();
    p->vertexIndices[k] = vi;
    if (withNormals) {
      const int32_t ni = addNormal(m, w.normals[k]);
      if (ni < 0) return fail();
      p->normalIndices[k] = ni;
    }
  }
  // addVertex lets the count pass the limit by one, so the totals are checked again after the last
  // corner. Both counts are tested before failing, so that both warnings appear.
  bool over = false;
  if (m->vertexCount > kQModVertexLimit) {
    warnCount("Model vertex count", m->vertexCount, __LINE__);
    over = true;
  }
  if (m->normalCount > kQModVertexLimit) {
    warnCount("Model normal count", m->normalCount, __LINE__);
    over = true;
  }
  if (over) return fail();

  if (p->layerCoords) {
    for (int32_t l = 0; l < p->layerCount; ++l) shiftToUnit(p->layerCoords[l], n);
  }
  p->colors = gModAllocZero<QVec3>(n);
  p->scratch = gModAllocZero<uint32_t>(n);
  if (!p->colors || !p->scratch) return fail();
  // Corners without a given colour are white on the 0 to 255 scale.
  for (int32_t k = 0; k < n; ++k) p->colors[k] = w.colors.empty() ? QVec3{255, 255, 255} : w.colors[k];
  // The order matters: coordinates are first shifted to the unit range, then the later corners are
  // fitted to the first three, and last of all everything is rounded to the grid. Rounding first
  // would let the fit put corners back off the grid.
  fitPlanarUVs(m, p);
  if (p->layerCoords) {
    for (int32_t l = 0; l < p->layerCount; ++l) {
      if (layerTextured(p, l)) quantizeUVs(p->layerCoords[l], n);
    }
  }
  p->idSet = w.idSet;
  // Counting the record comes last. Up to this point a failure leaves the model with its former
  // polygons.
  ++m->polygonCount;
  return Added::Whole;
}

Added addWork(QModel3D* m, WorkPolygon& w);

// Adds the pieces as polygons of their own. A piece refused for want of room
// takes the whole polygon back out; a degenerate piece is only skipped.
Added addPieces(QModel3D* m, const WorkPolygon& w, const std::vector<std::vector<int32_t>>& pieces) {
  const Snapshot before = snapshot(m);
  bool any = false;
  for (const auto& which : pieces) {
    WorkPolygon piece = w.select(which);
    const Added r = addWork(m, piece);
    if (r == Added::NoRoom) {
      rollBack(m, before);
      return Added::NoRoom;
    }
    if (r == Added::Whole || r == Added::Pieces) any = true;
  }
  return any ? Added::Pieces : Added::Degenerate;
}

// Decides how a polygon enters the model: refuse it, clean it, cut it or append it. Colinear
// vertices go first, because they would produce triangles without area in a fan. Only a polygon
// that is planar and within kSplitAbove is appended as it is. The work polygon is changed in
// place.
Added addWork(QModel3D* m, WorkPolygon& w) {
  const int32_t given = w.size();
  if (given < 3) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "ERROR: You're trying to add a Polygon with only (%d) verts", given);
    return Added::Degenerate;
  }
  if (given > kQModMaxPolyVertices) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "Poly vertex count approaching limit (%d / %d)", given, 64);
    return Added::Degenerate;
  }
  removeColinear(w);
  const int32_t n = w.size();
  if (n != given && n < 3) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "Discarding Polygon: (%d of %d) verts after 'check_colinearity()'", n,
                given);
    return Added::Degenerate;
  }
  if (n > 3 && !isPlanar(w)) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "Attempting to add non-planar polygon (%d verts), triangulating...", n);
    std::vector<std::vector<int32_t>> fan;
    // Triangles around vertex 0: five vertices give 0 1 2, 0 2 3 and 0 3 4. A triangle is always
    // planar, so these pieces are not cut again.
    for (int32_t i = 1; i <= n - 2; ++i) fan.push_back({0, i, i + 1});
    return addPieces(m, w, fan);
  }
  if (n > kSplitAbove) {
    std::vector<std::vector<int32_t>> pieces;
    // Each piece is vertex 0 plus up to 3 consecutive vertices, and the next one starts on the
    // last vertex of this one. With 50 vertices the pieces run 0 1 2 3, 0 3 4 5 up to 0 47 48 49;
    // with 49 the last one is the triangle 0 47 48.
    for (int32_t l = 1; l < n - 1; l += kPieceSize - 2) {
      std::vector<int32_t> piece{0};
      for (int32_t k = l; k < l + kPieceSize - 1 && k < n; ++k) piece.push_back(k);
      if (piece.size() < 3) {
        qErrReportf(kQErrLevel, kSource, __LINE__, "Attempting to add polygon with only %d verts",
                    static_cast<int>(piece.size()));
      }
      pieces.push_back(piece);
    }
    return addPieces(m, w, pieces);
  }
  return appendPolygon(m, w);
}

// ---- records -----------------------------------------------------------------------

void releaseHalos(QModel3D* m) {
  for (int32_t i = 0; m->halos && i < m->haloCount; ++i) qModFree(m->halos[i].points);
  qModFree(m->halos);
}

// True for a material that has no state of its own: neither writable nor running through a texture
// cycle. gModCopyModel leaves these with the original when asked to copy only instance materials.
bool sharedMaterial(const QMaterial* mat) {
  return !(mat->flags & (kQMatWritable | kQMatCycled)) && !mat->cycle;
}

}  // namespace

// ---- allocation helpers -------------------------------------------------------------

void* qModRealloc(void* block, int64_t bytes) {
  if (bytes <= 0) {
    if (block) qfree(block);
    return nullptr;
  }
  if (bytes > INT32_MAX) return nullptr;
  return qrealloc(block, static_cast<int32_t>(bytes));
}

void qModFree(void* block) { qfree(block); }

// Frees the arrays the polygon owns, but only the list of material pointers, not the materials.
// layerCount must still be right at this point, as it bounds the loop over the coordinate arrays.
// The record is zeroed afterwards, so releasing it a second time finds nothing left to free.
void gModReleasePolygon(QPolygon* p) {
  if (!p) return;
  qModFree(p->vertexIndices);
  qModFree(p->normalIndices);
  if (p->layerCoords) {
    for (int32_t l = 0; l < p->layerCount; ++l) qModFree(p->layerCoords[l]);
    qModFree(p->layerCoords);
  }
  qModFree(p->layerMaterials);
  qModFree(p->colors);
  qModFree(p->scratch);
  std::memset(static_cast<void*>(p), 0, sizeof *p);
}

// Also works on a half-built record whose counts are set while its arrays are still null, which
// the archive reader relies on. The link survives the clearing because it belongs to the store and
// not to the model's data. The record itself stays allocated and its free state is untouched.
void gModReleaseModelArrays(QModel3D* m) {
  for (int32_t i = 0; m->polygons && i < m->polygonCount; ++i) gModReleasePolygon(&m->polygons[i]);
  qModFree(m->polygons);
  qModFree(m->vertices);
  qModFree(m->normals);
  qModFree(m->morphs);
  releaseHalos(m);
  qModFree(m->groups);
  const int32_t link = m->link;
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  m->link = link;
}

// ---- the store -------------------------------------------------------------------------

int gModModelIsFree(int32_t index) {
  if (index < 0 || index >= gModels.capacity) return -1;
  return gModels.isFree[index];
}

void gModTestLimitModelBlocks(int32_t blocks) { gBlockLimit = blocks; }

// Takes the head of the free list, growing the store when the list is empty. Null is returned only
// when the model system is not started; running out of records ends the program instead. The new
// model has no uses, so the caller must count itself in with gModAddUse if it wants to keep
// gModFreeModel from taking it.
QModel3D* gModNewModel() {
  if (!gModIsStarted()) return nullptr;
  if (gModels.freeHead < 0) growModels();
  if (gModels.freeHead < 0) modelStoreAbort();
  const int32_t index = gModels.freeHead;
  QModel3D* m = recordAt(index);
  gModels.freeHead = m->link;
  gModels.isFree[index] = 0;
  ++gModels.inUse;
  const int32_t link = m->link;
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  m->link = link;
  m->flags = kQModDynamicLight | kQModFogged;
  return m;
}

// Returns 0 when freed, 5 for null, and 1 when the model is still in use, is already free or does
// not belong to the store. The record goes to the front of the free list, so the next gModNewModel
// hands out the same address again and old pointers then refer to another model.
int gModFreeModel(QModel3D* m) {
  if (!m) return 5;
  if (m->useCount != 0) return 1;
  const int32_t index = gModModelIndex(m);
  if (index < 0 || gModels.isFree[index]) return 1;
  gModReleaseModelArrays(m);
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  m->link = gModels.freeHead;
  gModels.freeHead = index;
  gModels.isFree[index] = 1;
  --gModels.inUse;
  return 0;
}

// Frees everything regardless of use counts, so all model pointers are invalid afterwards. The
// blocks came from calloc and go back through free, while the arrays inside go through qModFree.
// The test limit is kept.
void gModFreeModelStore() {
  for (int32_t i = 0; i < gModels.capacity; ++i) {
    if (!gModels.isFree[i]) gModReleaseModelArrays(recordAt(i));
  }
  for (QModel3D* b : gModels.blocks) std::free(b);
  gModels = ModelStore{};
}

int gModAddUse(QModel3D* m) {
  if (!m) return 5;
  ++m->useCount;
  return 0;
}

int gModDropUse(QModel3D* m) {
  if (!m) return 5;
  --m->useCount;
  return 0;
}

int32_t gModGetUseCount(QModel3D* m) { return m ? m->useCount : 0; }
int32_t gModGetUsedModelCount() { return gModels.inUse; }
int32_t gModGetModelCount() { return gModels.capacity; }
int gModSetModelArraySize(int32_t) { return 0; }

// Searches block by block, since the blocks lie at unrelated addresses. A pointer outside all of
// them gives -1, which is how gModFreeModel recognises a foreign record.
int32_t gModModelIndex(const QModel3D* m) {
  if (!m) return -1;
  for (size_t b = 0; b < gModels.blocks.size(); ++b) {
    const QModel3D* first = gModels.blocks[b];
    if (m >= first && m < first + kQModBlockSize) return static_cast<int32_t>(b) * kQModBlockSize + static_cast<int32_t>(m - first);
  }
  return -1;
}

// Only the range is checked. A free record is returned as well, so callers that need a live model
// have to ask gModModelIsFree.
QModel3D* gModModelAt(int32_t index) {
  if (index < 0 || index >= gModels.capacity) return nullptr;
  return recordAt(index);
}

// ---- tolerances ----------------------------------------------------------------------------

float gModGetWeldTolerance() { return gWeldTolerance; }
float gModSetWeldTolerance(float value) { return gWeldTolerance = value; }
double gModSetCoplanarTolerance(double value) { return gCoplanarTolerance = value; }
double gModGetCoplanarTolerance() { return gCoplanarTolerance; }
double gModSetColinearTolerance(double value) { return gColinearTolerance = value; }

// ---- construction ---------------------------------------------------------------------------

int gModAddPolygon(QModel3D* model, int32_t vertexCount, const QVec3* positions, const QVec3* normals,
                   const QTexCoord* const* layerCoords, int morphFlag, const QVec3* morphPositions,
                   int32_t layerCount, QMaterial* const* layerMaterials, int32_t priority, int twoSided,
                   int propertyBit, const QIdSet* idSet, const QVec3* colors) {
  if (!model || !positions || vertexCount < 0 || layerCount < 0) return 1;
  if (vertexCount < 3) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "ERROR: You're trying to add a Polygon with only (%d) verts", vertexCount);
    return 1;
  }
  if (vertexCount > kQModMaxPolyVertices) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "Poly vertex count approaching limit (%d / %d)", vertexCount, 64);
    return 1;
  }
  // The input is copied because removing vertices changes the arrays, and the caller's must stay
  // as they are. Only the material list is used in place, and it is needed no longer than this
  // call.
  WorkPolygon w;
  w.pos.assign(positions, positions + vertexCount);
  if (normals) w.normals.assign(normals, normals + vertexCount);
  w.layerCount = layerCount;
  w.materials = layerMaterials;
  w.coords.resize(static_cast<size_t>(layerCount));
  if (layerCoords) {
    w.hasCoords = true;
    for (int32_t l = 0; l < layerCount; ++l) {
      if (layerCoords[l]) w.coords[l].assign(layerCoords[l], layerCoords[l] + vertexCount);
    }
  }
  // Morphing needs both the flag and the target positions. With one of them missing the vertices
  // go through normal welding.
  if (morphFlag && morphPositions) {
    w.morph = true;
    w.morphPos.assign(morphPositions, morphPositions + vertexCount);
  }
  if (colors) w.colors.assign(colors, colors + vertexCount);
  w.priority = priority;
  w.twoSided = twoSided != 0;
  w.property = propertyBit != 0;
  if (idSet) w.idSet = *idSet;
  else gModIdSetReset(&w.idSet);
  // The caller sees 0 for one polygon, 2 for several pieces and 1 for a refusal. After 2 the
  // number of polygons has grown by however many pieces survived, so it has to be read from the
  // model.
  switch (addWork(model, w)) {
    case Added::Whole: return 0;
    case Added::Pieces: return 2;
    default: return 1;
  }
}

// Sorts the polygons by their first material and rebuilds the groups over them. For materials A,
// C, B, A with C cycled, the order becomes C, A, A, B with groups of 1, 2 and 1. Polygon indices
// change, and the groups point into the polygon array, so this has to run again after polygons or
// their materials change. Returns the number of groups.
int32_t gModCompactMaterials(QModel3D* m) {
  if (!m) return 0;
  std::vector<QMaterial*> distinct;
  std::unordered_map<QMaterial*, size_t> slot;
  int32_t cycled = 0;
  for (int32_t i = 0; i < m->polygonCount; ++i) {
    QMaterial* mat = gModPolyMaterial(&m->polygons[i]);
    if (mat && (mat->flags & kQMatCycled)) {
      ++cycled;
    } else if (slot.emplace(mat, distinct.size()).second) {
      distinct.push_back(mat);
    }
  }
  const int32_t count = cycled + static_cast<int32_t>(distinct.size());
  if (count == 0) {
    qModFree(m->groups);
    m->groups = nullptr;
    m->groupCount = 0;
    return 0;
  }
  QModelMaterialGroup* groups = gModGrow(m->groups, count);
  // When the group list cannot grow, the polygons have not been moved yet, so the old groups and
  // the old order still belong together.
  if (!groups) return m->groupCount;
  m->groups = groups;
  m->groupCount = count;
  if (count == 1) {
    groups[0] = {gModPolyMaterial(&m->polygons[0]), static_cast<uint32_t>(m->polygonCount), m->polygons};
    return 1;
  }
  // Cycled polygons first, one group each; then one group per material in
  // order of first appearance.
  std::vector<QPolygon> order;
  // The records are moved as raw bytes. That keeps ownership intact only because each polygon
  // enters this list exactly once: a missing one would leak its arrays, and a double one would
  // free them twice.
  order.reserve(static_cast<size_t>(m->polygonCount));
  std::vector<std::vector<int32_t>> byMaterial(distinct.size());
  for (int32_t i = 0; i < m->polygonCount; ++i) {
    QMaterial* mat = gModPolyMaterial(&m->polygons[i]);
    if (mat && (mat->flags & kQMatCycled)) order.push_back(m->polygons[i]);
    else byMaterial[slot[mat]].push_back(i);
  }
  for (const auto& list : byMaterial) {
    for (int32_t i : list) order.push_back(m->polygons[i]);
  }
  std::memcpy(static_cast<void*>(m->polygons), order.data(), sizeof(QPolygon) * order.size());
  int32_t g = 0, first = 0;
  // Cycled polygons get a group each, even when two of them share one material.
  for (; g < cycled; ++g, ++first) groups[g] = {gModPolyMaterial(&m->polygons[first]), 1, &m->polygons[first]};
  for (size_t k = 0; k < distinct.size(); ++k, ++g) {
    const int32_t n = static_cast<int32_t>(byMaterial[k].size());
    groups[g] = {distinct[k], static_cast<uint32_t>(n), &m->polygons[first]};
    first += n;
  }
  return count;
}

// ---- copying ---------------------------------------------------------------------------------

QModel3D* gModCopyModel(const QModel3D* s, int copyMaterials, int onlyInstanceMaterials) {
  if (!s) return nullptr;
  QModel3D* m = gModNewModel();
  if (!m) return nullptr;
  // gModFreeModel accepts the partial copy because its use count is still 0. Counts are raised
  // together with the arrays so that the release finds what was made so far.
  auto fail = [&]() -> QModel3D* {
    gModFreeModel(m);
    return nullptr;
  };
  m->kind = s->kind;
  m->facadeMode = s->facadeMode;
  m->flags = s->flags & 0x1F;
  m->morphWeight = s->morphWeight;
  m->uScrollSpeed = s->uScrollSpeed;
  m->vScrollSpeed = s->vScrollSpeed;
  m->scrollStamp = s->scrollStamp;

  auto copyArray = [](const auto* src, int32_t n, auto** dst) {
    using T = std::remove_const_t<std::remove_pointer_t<decltype(src)>>;
    *dst = nullptr;
    // An empty or missing source succeeds with a null result, so callers derive the copied count
    // from the pointer and not from the source count.
    if (n <= 0 || !src) return true;
    *dst = gModGrow<T>(nullptr, n);
    if (!*dst) return false;
    std::memcpy(static_cast<void*>(*dst), src, sizeof(T) * static_cast<size_t>(n));
    return true;
  };
  if (s->haloCount > 0 && s->halos) {
    m->halos = gModAllocZero<QModelHalo>(s->haloCount);
    if (!m->halos) return fail();
    m->haloCount = s->haloCount;
    for (int32_t i = 0; i < s->haloCount; ++i) {
      m->halos[i] = s->halos[i];
      m->halos[i].points = nullptr;
      if (!copyArray(s->halos[i].points, s->halos[i].pointCount, &m->halos[i].points)) return fail();
    }
  }
  if (!copyArray(s->morphs, s->morphCount, &m->morphs)) return fail();
  m->morphCount = m->morphs ? s->morphCount : 0;
  if (!copyArray(s->vertices, s->vertexCount, &m->vertices)) return fail();
  m->vertexCount = m->vertices ? s->vertexCount : 0;
  if (!copyArray(s->normals, s->normalCount, &m->normals)) return fail();
  m->normalCount = m->normals ? s->normalCount : 0;

  std::unordered_map<QMaterial*, QMaterial*> copies;
  // Each material is copied at most once and the copy is reused, so polygons that shared a
  // material in the source share one in the copy too. If the copy cannot be made, the original is
  // used and remembered instead.
  auto materialFor = [&](QMaterial* mat) -> QMaterial* {
    if (!copyMaterials || !mat) return mat;
    if (onlyInstanceMaterials && sharedMaterial(mat)) return mat;
    auto it = copies.find(mat);
    if (it != copies.end()) return it->second;
    QMaterial* c = gModAddMaterial(mat);
    if (!c) c = mat;
    copies.emplace(mat, c);
    return c;
  };
  if (s->polygonCount > 0) {
    m->polygons = gModAllocZero<QPolygon>(s->polygonCount);
    if (!m->polygons) return fail();
    for (int32_t i = 0; i < s->polygonCount; ++i) {
      const QPolygon* sp = &s->polygons[i];
      QPolygon* p = &m->polygons[i];
      const int32_t n = gModPolyVertexCount(sp);
      // Counted before it is filled: the array is zeroed, so if a later allocation fails the
      // release can walk a partly filled polygon.
      ++m->polygonCount;
      p->priority = sp->priority;
      p->flags = (sp->flags & (kQPolyTwoSided | kQPolyNormals | kQPolyStrip)) | static_cast<uint32_t>(n);
      p->idSet = sp->idSet;
      p->layerCount = sp->layerCount;
      if (!copyArray(sp->vertexIndices, n, &p->vertexIndices)) return fail();
      if (!copyArray(sp->normalIndices, n, &p->normalIndices)) return fail();
      if (sp->layerCount > 0 && sp->layerMaterials) {
        p->layerMaterials = gModAllocZero<QMaterial*>(sp->layerCount);
        if (!p->layerMaterials) return fail();
        for (int32_t l = 0; l < sp->layerCount; ++l) p->layerMaterials[l] = materialFor(sp->layerMaterials[l]);
      }
      if (sp->layerCount > 0 && sp->layerCoords) {
        p->layerCoords = gModAllocZero<QTexCoord*>(sp->layerCount);
        if (!p->layerCoords) return fail();
        for (int32_t l = 0; l < sp->layerCount; ++l) {
          if (!copyArray(sp->layerCoords[l], n, &p->layerCoords[l])) return fail();
        }
      }
      if (!copyArray(sp->colors, n, &p->colors)) return fail();
      p->scratch = gModAllocZero<uint32_t>(n);
      if (n > 0 && !p->scratch) return fail();
    }
  }
  if (s->groupCount > 0 && s->groups) {
    m->groups = gModAllocZero<QModelMaterialGroup>(s->groupCount);
    if (!m->groups) return fail();
    m->groupCount = s->groupCount;
    for (int32_t g = 0; g < s->groupCount; ++g) {
      // The group points into the source's polygon array, so its offset is taken and applied to
      // the copy's array: a group starting at source polygon 5 starts at polygon 5 of the copy.
      // The material is read from the copied polygon, because it may be a fresh copy.
      const ptrdiff_t at = s->groups[g].first ? s->groups[g].first - s->polygons : 0;
      QPolygon* first = at >= 0 && at < m->polygonCount ? &m->polygons[at] : nullptr;
      m->groups[g] = {first ? gModPolyMaterial(first) : nullptr, s->groups[g].polygonCount, first};
    }
  }
  return m;
}

// ---- bounds ----------------------------------------------------------------------------------

void gModComputeBounds(QModel3D* m, float* box) {
  if (!m || !box) return;
  if (m->kind == kQModKindOrdinary || m->kind == kQModKindFacade) {
    bool started = false;
    auto take = [&](const QVec3& p) {
      if (!started) {
        box[0] = box[3] = p.x;
        box[1] = box[4] = p.y;
        box[2] = box[5] = p.z;
        started = true;
        return;
      }
      box[0] = std::min(box[0], p.x);
      box[1] = std::min(box[1], p.y);
      box[2] = std::min(box[2], p.z);
      box[3] = std::max(box[3], p.x);
      box[4] = std::max(box[4], p.y);
      box[5] = std::max(box[5], p.z);
    };
    for (int32_t i = 0; i < m->vertexCount; ++i) take(m->vertices[i]);
    for (int32_t h = 0; m->halos && h < m->haloCount; ++h) {
      for (int32_t i = 0; m->halos[h].points && i < m->halos[h].pointCount; ++i) take(m->halos[h].points[i]);
    }
    // The fully displaced positions count too, so the box covers both ends of the morph. Vertices
    // without a displacement entry were already taken above.
    for (int32_t i = 0; m->morphs && i < m->morphCount && i < m->vertexCount; ++i) {
      const QVec3& v = m->vertices[i];
      const QVec3& d = m->morphs[i];
      take(QVec3{v.x + d.x, v.y + d.y, v.z + d.z});
    }
    if (m->kind == kQModKindFacade) {
      // A facade's box is made symmetric around the origin, using the farthest reach on each axis.
      // With facadeMode 0, x and z share the larger reach and y keeps its own: x from -2 to 1 and
      // z from -1 to 3 both become -3 to 3. Other modes use the largest reach for all three axes.
      const float ex = std::max(std::fabs(box[0]), box[3]);
      const float ey = std::max(std::fabs(box[1]), box[4]);
      const float ez = std::max(std::fabs(box[2]), box[5]);
      if (m->facadeMode != 0) {
        const float e = std::max(ex, std::max(ey, ez));
        box[0] = box[1] = box[2] = -e;
        box[3] = box[4] = box[5] = e;
      } else {
        const float exz = std::max(ex, ez);
        box[0] = box[2] = -exz;
        box[3] = box[5] = exz;
        box[1] = -ey;
        box[4] = ey;
      }
    }
  }
  const float hx = (box[3] - box[0]) * 0.5f, hy = (box[4] - box[1]) * 0.5f, hz = (box[5] - box[2]) * 0.5f;
  m->centre = QVec3{box[0] + hx, box[1] + hy, box[2] + hz};
  // Half the box diagonal, so the sphere reaches the box's corners and not just its faces.
  m->radius = qMathFastSqrt(hx * hx + hy * hy + hz * hz);
}

// ---- per-model setters --------------------------------------------------------------------------

int gModSetPriority(QModel3D* m, int32_t value) {
  if (!m) return 0;
  for (int32_t i = 0; i < m->polygonCount; ++i) m->polygons[i].priority = value;
  return 0;
}

int32_t gModSetShowBackFace(QModel3D* m, int on) {
  if (!m) return 0;
  for (int32_t i = 0; i < m->polygonCount; ++i) {
    if (on) m->polygons[i].flags |= kQPolyTwoSided;
    else m->polygons[i].flags &= ~kQPolyTwoSided;
  }
  return m->polygonCount;
}

namespace {
// Gives the polygon white colours when it has none, so a setter that changes some or all of them
// starts from defined values. False means the allocation failed and the polygon is unchanged.
bool ensureColors(QPolygon* p) {
  if (p->colors) return true;
  const int32_t n = gModPolyVertexCount(p);
  p->colors = gModAllocZero<QVec3>(n);
  for (int32_t k = 0; p->colors && k < n; ++k) p->colors[k] = QVec3{255, 255, 255};
  return p->colors != nullptr;
}
}  // namespace

int gModSetPolygonColor(QModel3D* m, int32_t polygon, const QVec3* colors, int32_t count) {
  if (!m || !colors || count <= 0 || polygon < 0 || polygon >= m->polygonCount) return 0;
  QPolygon* p = &m->polygons[polygon];
  if (!ensureColors(p)) return 0;
  // The last colour is repeated when there are fewer colours than corners: two colours on four
  // corners give the first once and the second three times.
  for (int32_t k = 0; k < gModPolyVertexCount(p); ++k) p->colors[k] = colors[std::min(k, count - 1)];
  return 0;
}

int gModSetPolygonColors(QModel3D* m, int32_t first, int32_t last, const QVec3* colors, int32_t count) {
  if (!m || !colors || count <= 0) return 0;
  if (first < 0) first = 0;
  // A negative or too large last means up to the final polygon. In a model without polygons last
  // becomes -1 and the loop does not run.
  if (last < 0 || last >= m->polygonCount) last = m->polygonCount - 1;
  for (int32_t i = first; i <= last; ++i) {
    QPolygon* p = &m->polygons[i];
    if (!ensureColors(p)) continue;
    // One colour per polygon, counted from first after clamping; polygons beyond the list take its
    // last colour.
    const QVec3& c = colors[std::min(i - first, count - 1)];
    for (int32_t k = 0; k < gModPolyVertexCount(p); ++k) p->colors[k] = c;
  }
  return 0;
}

// Returns the complete former flag word, not just the lighting bit, so a caller that wants the old
// setting must mask it.
uint32_t gModSetLightingFlag(QModel3D* m, int on) {
  if (!m) return 0;
  const uint32_t former = m->flags;
  if (on) m->flags |= kQModDynamicLight;
  else m->flags &= ~kQModDynamicLight;
  return former;
}

int gModSetModelKind(QModel3D* m, uint32_t kind) {
  if (!m) return 0;
  m->kind = kind;
  return 0;
}

// Gives vertices a displacement of height along y, except those on the keep list and those used by
// fewer than minUses polygon corners, which stay in place. With minUses 3, a vertex used by 2
// corners stays put. minUses of 0 or less turns that test off. Existing displacements are
// overwritten.
int gModSetMorphVertices(QModel3D* m, float height, const int32_t* keepList, int32_t keepCount, int32_t minUses) {
  if (!m) return 0;
  std::vector<int32_t> uses(static_cast<size_t>(m->vertexCount), 0);
  for (int32_t i = 0; i < m->polygonCount; ++i) {
    const QPolygon* p = &m->polygons[i];
    for (int32_t k = 0; k < gModPolyVertexCount(p); ++k) {
      const int32_t v = p->vertexIndices[k];
      if (v >= 0 && v < m->vertexCount) ++uses[v];
    }
  }
  QVec3* morphs = gModGrow(m->morphs, m->vertexCount);
  // A model without vertices needs no array, so null is a failure only when there is something to
  // store.
  if (m->vertexCount > 0 && !morphs) return 0;
  m->morphs = morphs;
  for (int32_t v = 0; v < m->vertexCount; ++v) {
    bool keep = minUses > 0 && uses[v] < minUses;
    for (int32_t k = 0; !keep && keepList && k < keepCount; ++k) keep = keepList[k] == v;
    m->morphs[v] = keep ? QVec3{0, 0, 0} : QVec3{0, height, 0};
  }
  m->flags |= kQModMorph;
  m->morphWeight = 1.0f;
  m->morphCount = m->vertexCount;
  return 0;
}

int gModSetModelTint(QModel3D* m, float value) {
  if (!m) return 0;
  // The tinted materials are the model's own: an interned material is shared
  // with other models and must not change colour under them.
  std::unordered_map<QMaterial*, QMaterial*> tinted;
  for (int32_t i = 0; i < m->polygonCount; ++i) {
    QPolygon* p = &m->polygons[i];
    QMaterial* mat = gModPolyMaterial(p);
    // Only polygons without texture coordinates are tinted; textured ones keep their material.
    if (p->layerCoords || !mat) continue;
    auto it = tinted.find(mat);
    if (it == tinted.end()) {
      QMaterial t = *mat;
      t.color[0] = value;
      t.color[1] = t.color[2] = 0;
      // Puts the value's low byte into the upper byte of the packed colour and keeps the lower
      // one: 200 is C8 in hex, so 12FF becomes C8FF.
      t.packedColor = static_cast<uint16_t>((t.packedColor & 0x00FF) | ((static_cast<uint32_t>(static_cast<int32_t>(value)) & 0xFF) << 8));
      t.params[0] = 1.0f;
      QMaterial* own = gModAddMaterial(&t);
      // If the new material cannot be made, the polygon keeps its old one. That outcome is
      // remembered as well, so the attempt is not repeated for each polygon.
      it = tinted.emplace(mat, own ? own : mat).first;
    }
    p->layerMaterials[0] = it->second;
  }
  // Giving polygons other materials leaves the groups outdated, so they are rebuilt before
  // returning.
  gModCompactMaterials(m);
  return 0;
}

// Replaces the materials of all layers with ones newly obtained from gModAddMaterial. Without
// separate, one replacement serves every use of the same material in the model; with it, each
// layer of each polygon asks for its own. A layer whose replacement fails keeps its old material.
int gModRelinkMaterials(QModel3D* m, int separate) {
  if (!m) return 0;
  std::unordered_map<QMaterial*, QMaterial*> copies;
  for (int32_t i = 0; i < m->polygonCount; ++i) {
    QPolygon* p = &m->polygons[i];
    for (int32_t l = 0; p->layerMaterials && l < p->layerCount; ++l) {
      QMaterial* mat = p->layerMaterials[l];
      if (!mat) continue;
      QMaterial* c = nullptr;
      if (!separate) {
        auto it = copies.find(mat);
        if (it != copies.end()) c = it->second;
      }
      if (!c) {
        c = gModAddMaterial(mat);
        if (!c) continue;
        if (!separate) copies.emplace(mat, c);
      }
      p->layerMaterials[l] = c;
    }
  }
  gModCompactMaterials(m);
  return 0;
}

// Reports whether two users of this model could disturb each other, through a model flag or
// through a material that can change. The material test is the opposite of sharedMaterial and has
// to stay in step with it.
int gModHasInstanceState(const QModel3D* m) {
  if (!m) return 0;
  if (m->flags & (kQModWorldTextures | kQModMorph | kQModScroll)) return 1;
  for (int32_t i = 0; i < m->polygonCount; ++i) {
    const QPolygon* p = &m->polygons[i];
    for (int32_t l = 0; p->layerMaterials && l < p->layerCount; ++l) {
      const QMaterial* mat = p->layerMaterials[l];
      if (mat && ((mat->flags & (kQMatWritable | kQMatCycled)) || mat->cycle)) return 1;
    }
  }
  return 0;
}

// ---- texture cycles through a model -------------------------------------------------------------

namespace {
QMaterial* firstMaterial(QModel3D* m) { return m && m->polygonCount > 0 ? gModPolyMaterial(&m->polygons[0]) : nullptr; }
}  // namespace

int gModSetCycleTexture(QModel3D* m, int32_t frames) {
  if (!m) {
    std::fprintf(stderr, "%s(%d): ERROR setting model cycle texture. Model 3D pointer is NULL.\n", "gmod_const", __LINE__);
    return -1;
  }
  gModMakeCycledMaterial(firstMaterial(m), frames);
  // A cycled material needs one group per polygon, so the grouping made before the change no
  // longer fits.
  gModCompactMaterials(m);
  return 0;
}

int gModSetCycleLoop(QModel3D* m, uint32_t loop) { return m ? SetCycleTextureLoop(firstMaterial(m), loop) : 0; }

int gModAddCycleTexture(QModel3D* m, QTextureEntry* texture) {
  return m ? gModAddCycleFrame(firstMaterial(m), texture) : 0;
}

int gModSetCycleSpeed(QModel3D* m, float speed) {
  if (!m) return 0;
  QMaterial* previous = nullptr;
  for (int32_t i = 0; i < m->polygonCount; ++i) {
    QMaterial* mat = gModPolyMaterial(&m->polygons[i]);
    // Polygons with the same material normally lie together after gModCompactMaterials, so
    // comparing with the previous one avoids most repeated work. The check on i is needed because
    // previous starts as null, which may also be the first polygon's material.
    if (i > 0 && mat == previous) continue;
    previous = mat;
    SetCycleTextureSpeed(mat, speed);
  }
  return 1;
}

int32_t gModStepCycles(QModel3D* m, int32_t frame) {
  if (!m) return 0;
  QMaterial* previous = nullptr;
  for (int32_t i = 0; i < m->polygonCount; ++i) {
    QMaterial* mat = gModPolyMaterial(&m->polygons[i]);
    if (i > 0 && mat == previous) continue;
    previous = mat;
    if (!mat || !mat->cycle || mat->cycle->frameCount <= 0) continue;
    QMaterialCycle* c = mat->cycle;
    frame %= c->frameCount;
    // The remainder keeps the sign of a negative frame: -1 % 4 is -1, which is set to 0 here
    // rather than wrapped to the last frame.
    if (frame < 0) frame = 0;
    if (c->frames) mat->texture = c->frames[frame];
    c->position = static_cast<float>(frame);
  }
  return frame;
}

int gModResetCycles(QModel3D* m) {
  if (!m || m->polygonCount == 0) return 0;
  QPolygon* p = &m->polygons[0];
  for (int32_t l = 0; p->layerMaterials && l < p->layerCount; ++l) {
    QMaterial* mat = p->layerMaterials[l];
    if (!mat || !mat->cycle) continue;
    mat->cycle->position = 0;
    if (mat->cycle->frames && mat->cycle->frameCount > 0) mat->texture = mat->cycle->frames[0];
  }
  return 0;
}

// ---- the archive section --------------------------------------------------------------------------

namespace {

// Sizes of the stored records in bytes, fixed by the file format and not by the structs in memory.
// writeRecord emits 26 words of 4 bytes, which makes the 104; gModReadModel depends on that to
// seek to a record by index.
constexpr int32_t kStoredModelSize = 104;
constexpr int32_t kStoredHaloSize = 76;
constexpr int32_t kStoredPolygonSize = 40;
constexpr int32_t kStoredGroupSize = 12;

// Words that hold no stored value are written as zeros to keep the record's size. link is passed
// in because its meaning depends on the record: the next free index for a free record, or the file
// position of the data for one that has any. Field order must match readRecord.
void writeRecord(QModWriter& w, const QModel3D* m, int32_t link) {
  w.u32(m->kind);
  w.u32(m->facadeMode);
  w.u32(m->flags);
  w.i32(m->useCount);
  w.i32(m->polygonCount);
  w.i32(m->vertexCount);
  w.i32(m->normalCount);
  w.i32(m->morphCount);
  w.i32(m->haloCount);
  w.f32(m->morphWeight);
  w.f32(m->uScrollSpeed);
  w.f32(m->vScrollSpeed);
  w.u32(m->scrollStamp);
  for (int k = 0; k < 5; ++k) w.u32(0);
  w.vec(m->centre);
  w.f32(m->radius);
  w.i32(m->lastHit);
  w.i32(m->groupCount);
  w.u32(0);
  w.i32(link);
}

// The stored record; pointer words are skipped.
void readRecord(QModReader& r, QModel3D* m) {
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  m->kind = r.u32();
  m->facadeMode = r.u32();
  m->flags = r.u32();
  m->useCount = r.i32();
  m->polygonCount = r.i32();
  m->vertexCount = r.i32();
  m->normalCount = r.i32();
  m->morphCount = r.i32();
  m->haloCount = r.i32();
  m->morphWeight = r.f32();
  m->uScrollSpeed = r.f32();
  m->vScrollSpeed = r.f32();
  m->scrollStamp = r.u32();
  for (int k = 0; k < 5; ++k) r.u32();
  m->centre = r.vec();
  m->radius = r.f32();
  m->lastHit = r.i32();
  m->groupCount = r.i32();
  r.u32();
  m->link = r.i32();
}

// Tells whether writeData produces anything for the record. Writer and readers both use it, so
// that a record with all counts at zero has no data block in the file.
bool hasData(const QModel3D* m) {
  return m->polygonCount || m->vertexCount || m->normalCount || m->morphCount || m->haloCount || m->groupCount;
}

// Counts the drawing code can take: vertex and normal arrays within its
// buffers, morph displacements for stored vertices only, groups for stored
// polygons only.
bool countsSound(const QModel3D* m) {
  return m->polygonCount >= 0 && m->vertexCount >= 0 && m->vertexCount <= kQModMaxVertices && m->normalCount >= 0 &&
         m->normalCount <= kQModMaxVertices && m->morphCount >= 0 && m->morphCount <= m->vertexCount &&
         m->haloCount >= 0 && m->groupCount >= 0 && m->groupCount <= m->polygonCount;
}

// Writes vertices, normals, morphs, halo records, halo points, polygon records, the polygons'
// arrays and the groups, in that order. readData consumes exactly this sequence without markers in
// between, so a change here needs the same change there.
bool writeData(QModWriter& w, QModel3D* m) {
  for (int32_t i = 0; i < m->vertexCount; ++i) w.vec(m->vertices[i]);
  for (int32_t i = 0; i < m->normalCount; ++i) w.vec(m->normals[i]);
  for (int32_t i = 0; i < m->morphCount; ++i) w.vec(m->morphs[i]);
  for (int32_t h = 0; h < m->haloCount; ++h) {
    const QModelHalo& o = m->halos[h];
    w.u32(o.kind);
    for (uint32_t x : o.words1) w.u32(x);
    w.i32(o.pointCount);
    for (uint32_t x : o.words4) w.u32(x);
    w.f32(o.red);
    w.f32(o.green);
    w.f32(o.blue);
    w.u32(o.packedColor);
    w.u32(0);
    for (uint32_t x : o.words12) w.u32(x);
  }
  for (int32_t h = 0; h < m->haloCount; ++h) {
    for (int32_t i = 0; i < m->halos[h].pointCount; ++i) w.vec(m->halos[h].points[i]);
  }
  for (int32_t i = 0; i < m->polygonCount; ++i) {
    const QPolygon* p = &m->polygons[i];
    w.u32(p->flags);
    w.i32(p->priority);
    w.u32(0);
    w.u32(0);
    w.i32(p->layerCount);
    w.u32(0);
    // Only this word tells the reader whether coordinate arrays follow for the polygon, as the
    // pointer itself has no meaning in a file.
    w.u32(p->layerCoords ? 1 : 0);
    w.u32(0);
    w.u32(0);
    w.raw(&p->idSet, sizeof p->idSet);
  }
  for (int32_t i = 0; i < m->polygonCount; ++i) {
    const QPolygon* p = &m->polygons[i];
    const int32_t n = gModPolyVertexCount(p);
    for (int32_t k = 0; k < n; ++k) w.i32(p->vertexIndices[k]);
    if (p->flags & kQPolyNormals) {
      for (int32_t k = 0; k < n; ++k) w.i32(p->normalIndices ? p->normalIndices[k] : 0);
    }
    // Materials are stored as indices; -1 stands for none when the polygon has no material list.
    for (int32_t l = 0; l < p->layerCount; ++l) w.i32(p->layerMaterials ? gModMaterialIndex(p->layerMaterials[l]) : -1);
    if (p->layerCoords) {
      for (int32_t l = 0; l < p->layerCount; ++l) {
        for (int32_t k = 0; k < n; ++k) {
          const QTexCoord c = p->layerCoords[l] ? p->layerCoords[l][k] : QTexCoord{0, 0};
          w.f32(c.u);
          w.f32(c.v);
        }
      }
    }
    for (int32_t k = 0; k < n; ++k) w.vec(p->colors ? p->colors[k] : QVec3{255, 255, 255});
  }
  for (int32_t g = 0; g < m->groupCount; ++g) {
    w.i32(gModMaterialIndex(m->groups[g].material));
    w.u32(m->groups[g].polygonCount);
    w.u32(0);
  }
  return w.ok();
}

// Turns a stored material index into a pointer, shifted by the slot where the file's materials
// were placed: index 7 with base 100 is slot 107. A negative index means no material and is valid.
// An index beyond the array or on a free slot clears ok and returns null, so callers have to test
// ok and not the pointer. The sum is made in 64 bits so that it cannot overflow.
QMaterial* storedMaterial(int32_t index, int32_t base, bool* ok) {
  if (index < 0) return nullptr;
  const int64_t i = static_cast<int64_t>(index) + base;
  QMaterial* mat = i < gModGetMaterialArraySize() ? gModMarkMaterial(static_cast<int32_t>(i)) : nullptr;
  if (!mat || (mat->flags & kQMatFree)) {
    *ok = false;
    return nullptr;
  }
  return mat;
}

// Reads the arrays of a record whose counts are set; every count, index and
// size is checked against the record and the file before it is used.
bool readData(QModReader& r, QModel3D* m, int32_t materialBase) {
  if (!countsSound(m)) return false;
  auto readVecs = [&](int32_t n, QVec3** out) {
    *out = nullptr;
    if (n == 0) return true;
    // The file must still hold 12 bytes per vector before memory is reserved, so a damaged count
    // cannot cause a huge allocation.
    if (!r.fits(n, 12)) return false;
    *out = gModAllocZero<QVec3>(n);
    if (!*out) return false;
    for (int32_t i = 0; i < n; ++i) (*out)[i] = r.vec();
    return r.ok();
  };
  const int32_t polygons = m->polygonCount, halos = m->haloCount, groups = m->groupCount;
  const int32_t vertices = m->vertexCount, normals = m->normalCount, morphs = m->morphCount;
  // Counts become live only with their arrays, so a failed read releases
  // exactly what was made.
  m->polygonCount = m->vertexCount = m->normalCount = m->morphCount = m->haloCount = m->groupCount = 0;
  if (!readVecs(vertices, &m->vertices)) return false;
  m->vertexCount = vertices;
  if (!readVecs(normals, &m->normals)) return false;
  m->normalCount = normals;
  if (!readVecs(morphs, &m->morphs)) return false;
  m->morphCount = morphs;

  if (halos > 0) {
    if (!r.fits(halos, kStoredHaloSize)) return false;
    m->halos = gModAllocZero<QModelHalo>(halos);
    if (!m->halos) return false;
    m->haloCount = halos;
    for (int32_t h = 0; h < halos; ++h) {
      QModelHalo& o = m->halos[h];
      o.kind = r.u32();
      for (uint32_t& x : o.words1) x = r.u32();
      o.pointCount = r.i32();
      for (uint32_t& x : o.words4) x = r.u32();
      o.red = r.f32();
      o.green = r.f32();
      o.blue = r.f32();
      o.packedColor = r.u32();
      r.u32();
      for (uint32_t& x : o.words12) x = r.u32();
      // Any negative count is refused in the loop below; the refusal waits until all halo records
      // are read.
      if (o.pointCount < 0) o.pointCount = -1;
    }
    for (int32_t h = 0; h < halos; ++h) {
      QModelHalo& o = m->halos[h];
      const int32_t n = o.pointCount;
      o.pointCount = 0;
      if (n < 0 || !readVecs(n, &o.points)) return false;
      o.pointCount = n;
      // Colours come from the file: clamped before they are rounded (a NaN
      // counts as 0), since a float past the int range has no conversion.
      auto level = [](float v) { return v > 0.0f ? (v < 255.0f ? static_cast<int>(v + 0.5f) : 255) : 0; };
      // The packed colour read from the file is replaced by one made from the three float levels,
      // so both agree: 254.7 becomes 255 and -3 becomes 0.
      o.packedColor = qVidPackColor(level(o.red), level(o.green), level(o.blue));
    }
  }

  if (polygons > 0) {
    if (!r.fits(polygons, kStoredPolygonSize)) return false;
    m->polygons = gModAllocZero<QPolygon>(polygons);
    if (!m->polygons) return false;
    // The file holds all polygon records first and the arrays of all polygons after them, so the
    // records are kept aside until their arrays come up.
    std::vector<uint8_t> coordWord(static_cast<size_t>(polygons));
    std::vector<QPolygon> stored(static_cast<size_t>(polygons));
    for (int32_t i = 0; i < polygons; ++i) {
      QPolygon& p = stored[i];
      p.flags = r.u32();
      p.priority = r.i32();
      r.u32();
      r.u32();
      p.layerCount = r.i32();
      r.u32();
      coordWord[i] = r.u32() != 0;
      r.u32();
      r.u32();
      r.raw(&p.idSet, sizeof p.idSet);
    }
    if (!r.ok()) return false;
    for (int32_t i = 0; i < polygons; ++i) {
      QPolygon* p = &m->polygons[i];
      *p = stored[i];
      // Counting the polygon before its arrays exist lets a failure part way release what it
      // already has.
      ++m->polygonCount;
      const int32_t n = gModPolyVertexCount(p);
      const int32_t layers = p->layerCount;
      // Held at 0 until the layer list is allocated, so that the record never claims layers it has
      // no arrays for. The vertex count, in contrast, comes out of the stored flags and is checked
      // in the next line; the upper limit is that of strips, since merged models are stored too.
      p->layerCount = 0;
      if (n < 3 || n > kQModMaxStripVertices || layers < 0 || layers > kQModMaxLayers) return false;
      if (!r.fits(n, 4)) return false;
      p->vertexIndices = gModAllocZero<int32_t>(n);
      if (!p->vertexIndices) return false;
      for (int32_t k = 0; k < n; ++k) {
        p->vertexIndices[k] = r.i32();
        if (p->vertexIndices[k] < 0 || p->vertexIndices[k] >= vertices) return false;
      }
      if (p->flags & kQPolyNormals) {
        if (!r.fits(n, 4)) return false;
        p->normalIndices = gModAllocZero<int32_t>(n);
        if (!p->normalIndices) return false;
        for (int32_t k = 0; k < n; ++k) {
          p->normalIndices[k] = r.i32();
          if (p->normalIndices[k] < 0 || p->normalIndices[k] >= normals) return false;
        }
      }
      if (layers > 0) {
        if (!r.fits(layers, 4)) return false;
        p->layerMaterials = gModAllocZero<QMaterial*>(layers);
        if (!p->layerMaterials) return false;
        p->layerCount = layers;
        bool ok = true;
        for (int32_t l = 0; l < layers; ++l) p->layerMaterials[l] = storedMaterial(r.i32(), materialBase, &ok);
        if (!ok || !r.ok()) return false;
        if (coordWord[i]) {
          // Two floats per corner and layer. The product is made in 64 bits, so large counts
          // cannot wrap to a small size that would pass.
          if (!r.fits(static_cast<int64_t>(layers) * n, 8)) return false;
          p->layerCoords = gModAllocZero<QTexCoord*>(layers);
          if (!p->layerCoords) return false;
          for (int32_t l = 0; l < layers; ++l) {
            p->layerCoords[l] = gModAllocZero<QTexCoord>(n);
            if (!p->layerCoords[l]) return false;
            for (int32_t k = 0; k < n; ++k) {
              p->layerCoords[l][k].u = r.f32();
              p->layerCoords[l][k].v = r.f32();
            }
          }
        }
      }
      if (!readVecs(n, &p->colors)) return false;
      p->scratch = gModAllocZero<uint32_t>(n);
      if (!p->scratch) return false;
    }
  }

  if (groups > 0) {
    if (!r.fits(groups, kStoredGroupSize)) return false;
    m->groups = gModAllocZero<QModelMaterialGroup>(groups);
    if (!m->groups) return false;
    m->groupCount = groups;
    int64_t first = 0;
    for (int32_t g = 0; g < groups; ++g) {
      bool ok = true;
      QMaterial* mat = storedMaterial(r.i32(), materialBase, &ok);
      const uint32_t count = r.u32();
      r.u32();
      // first is 64 bits wide, so the sum cannot wrap even for the largest stored count. Groups
      // follow each other without gaps, which is why their starting polygons need not be stored.
      if (!ok || !r.ok() || first + count > polygons) return false;
      m->groups[g] = {mat, count, m->polygons ? m->polygons + first : nullptr};
      first += count;
    }
  }
  return r.ok();
}

// Brings a loaded model in line with the present merge setting: the file may have been written
// with strips while merging is now off, or the other way round. A model already in the wanted form
// is left alone.
void mergeBySwitch(QModel3D* m) {
  if (gModGetMergeEnable() && !(m->flags & kQModMerged)) gModMergePolygons(m, 0x7FFFFFFF, 0x7FFFFFFF);
  else if (!gModGetMergeEnable() && (m->flags & kQModMerged)) gModExpandStrips(m);
}

}  // namespace

// Writes the section in two passes: records with provisional links, then the data, then the
// records again at the same place with the data's file positions. Returns the number of records,
// or 0 both for an empty store and on failure. The file must allow seeking, and the section has to
// be the last thing in it while it is written.
int32_t gModWriteModels(FILE* file) {
  QModWriter w(file);
  auto failed = [] {
    qErrReportf(kQErrLevel, kSource, __LINE__, "Error writing model3d buffer.");
    return 0;
  };
  w.i32(gModels.capacity);
  w.i32(gModels.inUse);
  w.i32(gModels.freeHead);
  if (!w.ok()) return failed();
  if (gModels.capacity == 0) return 0;
  for (int32_t i = 0; i < gModels.capacity; ++i) {
    // Grouping reorders polygons and changes groupCount, so it has to be finished before the first
    // record is written.
    if (!gModels.isFree[i]) gModCompactMaterials(recordAt(i));
  }
  const long recordsAt = std::ftell(file);
  std::vector<int32_t> links(static_cast<size_t>(gModels.capacity));
  for (int32_t i = 0; i < gModels.capacity; ++i) {
    links[i] = recordAt(i)->link;
    writeRecord(w, recordAt(i), links[i]);
  }
  for (int32_t i = 0; i < gModels.capacity; ++i) {
    QModel3D* m = recordAt(i);
    if (gModels.isFree[i] || !hasData(m)) continue;
    const long at = std::ftell(file);
    if (at < 0 || at > INT32_MAX) return failed();
    if (!writeData(w, m)) return failed();
    // The position counts from the start of the file, not of the section, which is what
    // gModReadModel seeks to. Free records and those without data keep their own link, so the free
    // list survives in the file.
    links[i] = static_cast<int32_t>(at);
  }
  if (!w.ok() || recordsAt < 0 || std::fseek(file, recordsAt, SEEK_SET) != 0) return failed();
  for (int32_t i = 0; i < gModels.capacity; ++i) writeRecord(w, recordAt(i), links[i]);
  // The second pass leaves the file position behind the records, in front of the data. Moving to
  // the end lets the next section follow the models.
  if (!w.ok() || std::fseek(file, 0, SEEK_END) != 0) return failed();
  return gModels.capacity;
}

// Appends the file's models to the store and returns the index of the first one, to be added to
// stored model indices; -1 means failure. When 10 models' worth of records already exist, stored
// index 3 becomes 13. materialBase does the same for material indices. The data blocks are read in
// sequence, without using the stored positions.
int32_t gModReadModels(FILE* file, int32_t materialBase) {
  const int32_t base = gModels.capacity;
  QModReader r(file);
  const int32_t capacity = r.i32();
  const int32_t inUse = r.i32();
  const int32_t freeHead = r.i32();
  auto bad = [](const char* why) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "Error reading GameQ Model3D buffer data.%s%s", why ? " " : "",
                why ? why : "");
    return -1;
  };
  if (!r.ok()) return bad(nullptr);
  if (capacity == 0) return base;
  if (!gModIsStarted()) return bad("The model store is not started.");
  if (capacity < 0 || !r.fits(capacity, kStoredModelSize)) return bad("Bad record count.");
  const int32_t blocks = (capacity + kQModBlockSize - 1) / kQModBlockSize;
  // base is a multiple of the block size, so record i of the file lands at base + i in newly added
  // blocks and shares none with older models.
  if (base > INT32_MAX - blocks * kQModBlockSize) return bad("Bad record count.");

  // The records are built apart and join the store only when all is sound.
  std::vector<QModel3D> records(static_cast<size_t>(capacity));
  // Releases all arrays read so far on any early return. Records not reached yet are included,
  // which works because their pointers are still null.
  struct Release {
    std::vector<QModel3D>& list;
    bool armed = true;
    ~Release() {
      if (!armed) return;
      for (QModel3D& m : list) gModReleaseModelArrays(&m);
    }
  } release{records};
  for (QModel3D& m : records) readRecord(r, &m);
  if (!r.ok()) return bad(nullptr);

  const bool wasEmpty = base == 0;
  std::vector<uint8_t> isFree(static_cast<size_t>(capacity), 0);
  if (wasEmpty) {
    // The file's free list: in range, no loops, only records without data,
    // as long as the in-use count leaves room for.
    int32_t count = 0;
    // isFree doubles as the visited mark, so a chain that loops back is caught at the first
    // repeated record.
    for (int32_t i = freeHead; i != -1; i = records[i].link) {
      if (i < 0 || i >= capacity || isFree[i] || hasData(&records[i])) return bad("Bad free list.");
      isFree[i] = 1;
      ++count;
    }
    if (inUse != capacity - count) return bad("Bad in-use count.");
  } else {
    // The file's chain uses indices that start at 0 and would not fit behind existing records.
    // Freedom is therefore judged from the record itself: no uses and no data.
    for (int32_t i = 0; i < capacity; ++i) isFree[i] = records[i].useCount == 0 && !hasData(&records[i]);
  }
  for (int32_t i = 0; i < capacity; ++i) {
    QModel3D& m = records[i];
    const int32_t link = m.link;
    if (isFree[i]) continue;
    if (!readData(r, &m, materialBase)) return bad("Bad model data.");
    m.link = link;
  }

  // All blocks are allocated before the store is touched, so running out of memory here leaves it
  // as it was.
  std::vector<QModel3D*> fresh;
  for (int32_t b = 0; b < blocks; ++b) {
    auto* block = static_cast<QModel3D*>(std::calloc(kQModBlockSize, sizeof(QModel3D)));
    if (!block) {
      for (QModel3D* f : fresh) std::free(f);
      return bad("Out of memory.");
    }
    fresh.push_back(block);
  }
  // From here on the store owns the arrays. Releasing them through the temporary list as well
  // would free them twice.
  release.armed = false;
  for (QModel3D* b : fresh) gModels.blocks.push_back(b);
  gModels.capacity += blocks * kQModBlockSize;
  // New entries start as free; those covering the file's records are set from isFree just below.
  gModels.isFree.resize(static_cast<size_t>(gModels.capacity), 1);
  for (int32_t i = 0; i < capacity; ++i) {
    *recordAt(base + i) = records[i];
    gModels.isFree[base + i] = isFree[i];
  }
  auto pushFree = [](int32_t index) {
    QModel3D* m = recordAt(index);
    std::memset(static_cast<void*>(m), 0, sizeof *m);
    m->link = gModels.freeHead;
    gModels.freeHead = index;
    gModels.isFree[index] = 1;
  };
  if (wasEmpty) {
    // With an empty store the file's indices are valid as they stand, so its in-use count and free
    // chain are taken over. The free records are cleared except for the links that form the chain.
    gModels.inUse = inUse;
    gModels.freeHead = freeHead;
    for (int32_t i = 0; i < capacity; ++i) {
      if (isFree[i]) {
        const int32_t link = recordAt(i)->link;
        std::memset(static_cast<void*>(recordAt(i)), 0, sizeof(QModel3D));
        recordAt(i)->link = link;
      }
    }
  } else {
    for (int32_t i = 0; i < capacity; ++i) {
      if (isFree[i]) pushFree(base + i);
      else ++gModels.inUse;
    }
  }
  // The blocks may be larger than the file's record count; the rest of the last block joins the
  // free list.
  for (int32_t i = base + capacity; i < gModels.capacity; ++i) pushFree(i);
  for (int32_t i = base; i < base + capacity; ++i) {
    if (!gModels.isFree[i]) mergeBySwitch(recordAt(i));
  }
  return base;
}

// Reads a single model out of a section that starts at the current file position. It jumps to the
// record by its index and from there to the data by the stored position. Returns null when the
// index is out of range or the data is bad, and the store then has no additional model in use.
QModel3D* gModReadModel(FILE* file, int32_t index, int32_t materialBase) {
  QModReader r(file);
  const int64_t start = r.position();
  const int32_t capacity = r.i32();
  r.i32();
  r.i32();
  if (!r.ok() || capacity <= 0 || index < 0 || index >= capacity) return nullptr;
  // The 12 bytes are the three header words in front of the records.
  if (!r.seek(start + 12 + static_cast<int64_t>(index) * kStoredModelSize)) return nullptr;
  QModel3D stored;
  readRecord(r, &stored);
  if (!r.ok() || !countsSound(&stored)) return nullptr;
  QModel3D* m = gModNewModel();
  if (!m) return nullptr;
  const int32_t link = m->link;
  *m = stored;
  // A fresh record belongs to its reader; the nodes that bind it count
  // themselves in.
  m->useCount = 0;
  m->link = link;
  // The link read from the file is the position of the data, so it is taken from the stored copy;
  // the new record's own link belongs to the store. On failure gModFreeModel takes the record back
  // because its use count was set to 0 above.
  if (hasData(&stored) && (!r.seek(stored.link) || !readData(r, m, materialBase))) {
    gModReleaseModelArrays(m);
    gModFreeModel(m);
    qErrReportf(kQErrLevel, kSource, __LINE__, "Error reading GameQ Model3D buffer data. Bad model data.");
    return nullptr;
  }
  m->link = link;
  mergeBySwitch(m);
  if (gModGetMergeEnable()) gModMergePolygons(m, 0x7FFFFFFF, 4);
  return m;
}
