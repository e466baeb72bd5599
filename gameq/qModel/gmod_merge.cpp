// The polygon merger of the Direct3D path: overlay polygons fold into extra
// texture layers of their base, then polygons that share an edge or a vertex
// join into triangle strips that keep every polygon's surface, material,
// winding and texture coordinates. The expander turns strips back into
// single triangles for the software path.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "gmod.h"
#include "gmod_internal.h"
#include "qimg.h"

namespace {

// The merger and the expander run whatever this says; here the flag is only stored and reported.
bool gMergeEnable = false;

constexpr int64_t kStripMax = kQModMaxStripVertices;

// ---- pieces: polygons as lists of per-vertex records ---------------------------------

struct VertexData {
  // Everything that belongs to one corner travels in one record, so reordering a polygon cannot
  // part a vertex from its normal, colour or texture coordinates.
  int32_t vi = 0, ni = 0;
  QVec3 color{255, 255, 255};
  uint32_t scratch = 0;
  QTexCoord uv[kQModMaxLayers] = {};
};

struct Piece {
  std::vector<VertexData> v;
  bool plain = false;  // was a plain polygon before it was put in strip order
  bool side = false;  // a four-vertex strip entered at a side
  int32_t index = -1;  // polygon index

  int32_t n() const { return static_cast<int32_t>(v.size()); }
  int32_t vi(int32_t k) const { return v[k].vi; }
  std::pair<int32_t, int32_t> first() const { return {v[0].vi, v[1].vi}; }
  std::pair<int32_t, int32_t> last() const { return {v[n() - 2].vi, v[n() - 1].vi}; }
  void reverse() { std::reverse(v.begin(), v.end()); }
  // Swaps positions (s, s+1), (s+2, s+3), ... while the higher is in range.
  void exchangePairs(int32_t s = 0) {
    // On a plain polygon in strip order this gives the mirrored zigzag: 0 1 4 2 3 becomes 1 0 2 4
    // 3, which covers the same polygon with the winding turned over. On a true strip it would
    // change the triangles, so it is for plain pieces only.
    for (int32_t k = s; k + 1 < n(); k += 2) std::swap(v[k], v[k + 1]);
  }
  // The zigzag order s, s+1, s-1, s+2, s-2, ... of a plain polygon.
  void toStripOrder(int32_t s) {
    // For five vertices and s = 0 the order is 0 1 4 2 3, for four it is 0 1 3 2: the edge from s
    // to s + 1 comes first and the triangles keep the polygon's winding. The size is tested again
    // inside the loop because an even count ends after the forward step.
    const int32_t count = n();
    std::vector<VertexData> out;
    out.reserve(v.size());
    out.push_back(v[s]);
    for (int32_t step = 1; static_cast<int32_t>(out.size()) < count; ++step) {
      out.push_back(v[(s + step) % count]);
      if (static_cast<int32_t>(out.size()) < count) out.push_back(v[((s - step) % count + count) % count]);
    }
    v = std::move(out);
  }
};

// Copies the data, so the model's polygon may be moved or released while the piece lives. Missing
// arrays read as normal 0, white and coordinates 0.
Piece pieceOf(const QPolygon* p, int32_t index) {
  Piece piece;
  piece.index = index;
  piece.plain = !(p->flags & kQPolyStrip);
  const int32_t n = gModPolyVertexCount(p);
  piece.v.resize(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) {
    VertexData& d = piece.v[k];
    d.vi = p->vertexIndices[k];
    d.ni = p->normalIndices ? p->normalIndices[k] : 0;
    if (p->colors) d.color = p->colors[k];
    if (p->scratch) d.scratch = p->scratch[k];
    for (int32_t l = 0; p->layerCoords && l < p->layerCount && l < kQModMaxLayers; ++l) {
      if (p->layerCoords[l]) d.uv[l] = p->layerCoords[l][k];
    }
  }
  return piece;
}

bool samePair(std::pair<int32_t, int32_t> a, std::pair<int32_t, int32_t> b) {
  return (a.first == b.first && a.second == b.second) || (a.first == b.second && a.second == b.first);
}

// ---- polygon records ------------------------------------------------------------------

// A new polygon from per-vertex records, taking layers, priority, id set and
// the property and normal bits of the template.
bool buildPolygon(QPolygon* out, const QPolygon* tmpl, const std::vector<VertexData>& v, int32_t layerFirst,
                  int32_t layerCount, uint32_t extraFlags) {
  // Zeroed first, so that gModReleasePolygon can be given a half-built record when an allocation
  // fails.
  std::memset(static_cast<void*>(out), 0, sizeof *out);
  const int32_t n = static_cast<int32_t>(v.size());
  out->flags = static_cast<uint32_t>(n) | (tmpl->flags & (kQPolyProperty | kQPolyNormals)) | extraFlags;
  out->priority = tmpl->priority;
  out->idSet = tmpl->idSet;
  out->layerCount = layerCount;
  out->vertexIndices = gModAllocZero<int32_t>(n);
  out->colors = gModAllocZero<QVec3>(n);
  out->scratch = gModAllocZero<uint32_t>(n);
  if (tmpl->flags & kQPolyNormals) out->normalIndices = gModAllocZero<int32_t>(n);
  bool ok = out->vertexIndices && out->colors && out->scratch && (!(tmpl->flags & kQPolyNormals) || out->normalIndices);
  if (ok && layerCount > 0) {
    out->layerMaterials = gModAllocZero<QMaterial*>(layerCount);
    ok = out->layerMaterials != nullptr;
    // layerFirst picks a run of the template's layers: the merger takes all of them from 0, the
    // expander one at a time.
    for (int32_t l = 0; ok && l < layerCount; ++l) out->layerMaterials[l] = tmpl->layerMaterials[layerFirst + l];
    if (ok && tmpl->layerCoords) {
      out->layerCoords = gModAllocZero<QTexCoord*>(layerCount);
      ok = out->layerCoords != nullptr;
      for (int32_t l = 0; ok && l < layerCount; ++l) {
        out->layerCoords[l] = gModAllocZero<QTexCoord>(n);
        ok = out->layerCoords[l] != nullptr;
      }
    }
  }
  if (!ok) {
    gModReleasePolygon(out);
    return false;
  }
  for (int32_t k = 0; k < n; ++k) {
    out->vertexIndices[k] = v[k].vi;
    if (out->normalIndices) out->normalIndices[k] = v[k].ni;
    out->colors[k] = v[k].color;
    out->scratch[k] = v[k].scratch;
    for (int32_t l = 0; out->layerCoords && l < layerCount; ++l) out->layerCoords[l][k] = v[k].uv[layerFirst + l];
  }
  return true;
}

// Removes polygon i: frees its arrays and moves the last polygon into its
// place. Returns the index the moved polygon had (i itself when none moved).
int32_t removePolygon(QModel3D* m, int32_t i) {
  gModReleasePolygon(&m->polygons[i]);
  const int32_t last = m->polygonCount - 1;
  if (i != last) {
    m->polygons[i] = m->polygons[last];
    // The moved polygon's arrays must have one owner, so its old slot is wiped.
    std::memset(static_cast<void*>(&m->polygons[last]), 0, sizeof(QPolygon));
  }
  --m->polygonCount;
  return last;
}

// Takes over p's arrays on success; on failure they stay with the caller. Growing may move the
// array, so pointers into m->polygons are stale afterwards.
bool appendPolygon(QModel3D* m, const QPolygon& p) {
  QPolygon* grown = gModGrow(m->polygons, m->polygonCount + 1);
  if (!grown) return false;
  m->polygons = grown;
  m->polygons[m->polygonCount++] = p;
  return true;
}

// ---- folding overlay layers ---------------------------------------------------------------

const QImage* layerImage(const QMaterial* mat) { return mat && mat->texture ? mat->texture->image : nullptr; }

bool hasAlpha(const QImage* image) { return (image->flags & kQImgFlagAlpha) || image->alpha; }

bool levelBelowFull(const QMaterial* mat) { return mat && (mat->flags & kQMatLevelMask) != 0xFF; }

// 0 neither, 1 base, 2 overlay.
int foldRole(const QPolygon* p) {
  // A polygon can fold only if it is plain and all its layers are textured. The first layer then
  // decides: alpha in its image or a level below 0xFF makes an overlay, otherwise the polygon is a
  // base.
  if ((p->flags & kQPolyStrip) || p->layerCount <= 0 || !p->layerMaterials) return 0;
  for (int32_t l = 0; l < p->layerCount; ++l) {
    const QMaterial* mat = p->layerMaterials[l];
    if (!mat || !(mat->flags & kQMatTextured)) return 0;
  }
  const QImage* image = layerImage(p->layerMaterials[0]);
  if (!image) return 0;
  return hasAlpha(image) || levelBelowFull(p->layerMaterials[0]) ? 2 : 1;
}

// The rotation r with overlay vertex (k + r) equal to base vertex k, or -1.
int32_t rotationOf(const QPolygon* base, const QPolygon* overlay) {
  // With base 1 2 3 4 and overlay 3 4 1 2 the result is 2. An overlay wound the other way gives
  // -1. The caller must have checked that the vertex counts are equal.
  const int32_t n = gModPolyVertexCount(base);
  for (int32_t r = 0; r < n; ++r) {
    bool same = true;
    for (int32_t k = 0; same && k < n; ++k) same = overlay->vertexIndices[(k + r) % n] == base->vertexIndices[k];
    if (same) return r;
  }
  return -1;
}

// The new arrays are complete before the old ones are released, so a failure leaves base as it
// was. The overlay is only read; foldLayers removes it afterwards.
bool foldLayerInto(QPolygon* base, const QPolygon* overlay, int32_t rotation) {
  const int32_t n = gModPolyVertexCount(base);
  const int32_t total = base->layerCount + overlay->layerCount;
  QMaterial** mats = gModAllocZero<QMaterial*>(total);
  QTexCoord** coords = gModAllocZero<QTexCoord*>(total);
  bool ok = mats && coords;
  for (int32_t l = 0; ok && l < total; ++l) {
    coords[l] = gModAllocZero<QTexCoord>(n);
    ok = coords[l] != nullptr;
  }
  if (!ok) {
    for (int32_t l = 0; coords && l < total; ++l) qModFree(coords[l]);
    qModFree(coords);
    qModFree(mats);
    return false;
  }
  for (int32_t l = 0; l < base->layerCount; ++l) {
    mats[l] = base->layerMaterials[l];
    if (base->layerCoords && base->layerCoords[l]) std::memcpy(coords[l], base->layerCoords[l], sizeof(QTexCoord) * n);
  }
  for (int32_t l = 0; l < overlay->layerCount; ++l) {
    mats[base->layerCount + l] = overlay->layerMaterials[l];
    for (int32_t k = 0; overlay->layerCoords && overlay->layerCoords[l] && k < n; ++k) {
      // The rotation brings each overlay coordinate to the matching base corner: with rotation 2
      // of 4, base corner 3 takes overlay corner 1.
      coords[base->layerCount + l][k] = overlay->layerCoords[l][(k + rotation) % n];
    }
  }
  for (int32_t l = 0; base->layerCoords && l < base->layerCount; ++l) qModFree(base->layerCoords[l]);
  qModFree(base->layerCoords);
  qModFree(base->layerMaterials);
  base->layerMaterials = mats;
  base->layerCoords = coords;
  base->layerCount = total;
  return true;
}

void foldLayers(QModel3D* m) {
  for (int32_t b = 0; b < m->polygonCount; ++b) {
    for (int32_t o = 0; o < m->polygonCount;) {
      QPolygon* base = &m->polygons[b];
      QPolygon* overlay = &m->polygons[o];
      // A base that has taken an overlay remains a base, since its first layer is unchanged, and
      // can take more until kQModMaxLayers is reached.
      if (o == b || foldRole(base) != 1 || foldRole(overlay) != 2 ||
          gModPolyVertexCount(base) != gModPolyVertexCount(overlay) ||
          (base->flags & kQPolyTwoSided) != (overlay->flags & kQPolyTwoSided) ||
          base->layerCount + overlay->layerCount > kQModMaxLayers) {
        ++o;
        continue;
      }
      const int32_t rotation = rotationOf(base, overlay);
      if (rotation < 0 || !foldLayerInto(base, overlay, rotation)) {
        ++o;
        continue;
      }
      // The last polygon takes the overlay's place and is looked at next.
      const int32_t moved = removePolygon(m, o);
      // The base was the last polygon and has just moved to o: with 6 polygons, b = 5 and o = 2,
      // it is now polygon 2.
      if (moved == b) b = o;
    }
  }
}

// ---- the maps --------------------------------------------------------------------------

struct Entry {
  int32_t polygon;
  int direction;  // 1 when the winding runs from the larger to the smaller index
};
using EdgeKey = std::pair<int32_t, int32_t>;

// Sorted, so both polygons at an edge find the same key whichever way they run along it.
EdgeKey keyOf(int32_t a, int32_t b) { return a < b ? EdgeKey{a, b} : EdgeKey{b, a}; }

// A joinable edge by positions; the winding runs from a to b.
struct JoinEdge {
  int32_t a, b;
};

// A plain polygon can be entered at each edge, a longer strip only at its two ends. The winding
// along the last edge depends on the count: with 5 vertices it runs from 3 to 4, with 4 from 3 to
// 2. A strip of four can also be read as 0 2 1 3, so its sides 2-0 and 1-3 are open as well.
std::vector<JoinEdge> joinableEdges(const QPolygon* p) {
  const int32_t n = gModPolyVertexCount(p);
  std::vector<JoinEdge> out;
  if (!(p->flags & kQPolyStrip)) {
    for (int32_t i = 0; i < n; ++i) out.push_back({i, (i + 1) % n});
    return out;
  }
  out.push_back({0, 1});
  if (n % 2) out.push_back({n - 2, n - 1});
  else out.push_back({n - 1, n - 2});
  if (n == 4) {
    out.push_back({2, 0});
    out.push_back({1, 3});
  }
  return out;
}

int directionOf(const QPolygon* p, const JoinEdge& e) {
  return p->vertexIndices[e.a] > p->vertexIndices[e.b] ? 1 : 0;
}

// The first joinable edge of p that is the edge key, or null.
bool findJoinEdge(const QPolygon* p, const EdgeKey& key, JoinEdge* out) {
  for (const JoinEdge& e : joinableEdges(p)) {
    if (keyOf(p->vertexIndices[e.a], p->vertexIndices[e.b]) == key) {
      *out = e;
      return true;
    }
  }
  return false;
}

// Grows strips by joining pairs. Two maps tell where polygons can meet, one by sorted vertex pair
// and one by single vertex: buildMaps fills them once, the sweeps walk them, and replace updates
// them after each join so that their entries keep naming the right polygon indices.
class Merger {
 public:
  Merger(QModel3D* m, int32_t stripLimit, int32_t polygonLimit)
      : m_(m), stripLimit_(stripLimit), polygonLimit_(polygonLimit) {}

  void run() {
    buildMaps();
    // The level is the number of extra vertices a join may spend, so joins that cost nothing are
    // used up before dearer ones are tried. A level repeats until its sweeps join nothing; each
    // join removes one polygon, so this ends.
    for (level_ = 0; level_ <= 3;) {
      bool joined = edgeSweep();
      if (level_ >= 2 && vertexSweep()) joined = true;
      if (!joined) ++level_;
    }
  }

 private:
  QModel3D* m_;
  int64_t stripLimit_, polygonLimit_;
  int level_ = 0;
  std::map<EdgeKey, std::vector<Entry>> edges_;
  std::map<int32_t, std::vector<int32_t>> vertices_;

  QPolygon* poly(int32_t i) { return &m_->polygons[i]; }

  // The join rules read normals and coordinates without checking for the arrays again, so polygons
  // lacking them stay out. The size limit applies to plain polygons only.
  bool takesPart(const QPolygon* p) const {
    return p->layerCoords && (p->flags & kQPolyNormals) && p->normalIndices &&
           ((p->flags & kQPolyStrip) || gModPolyVertexCount(p) <= polygonLimit_);
  }

  void buildMaps() {
    for (int32_t i = 0; i < m_->polygonCount; ++i) {
      const QPolygon* p = poly(i);
      if (!takesPart(p)) continue;
      const int32_t n = gModPolyVertexCount(p);
      const std::vector<JoinEdge> joinable = joinableEdges(p);
      for (int32_t k = 0; k < n; ++k) {
        const int32_t k1 = (k + 1) % n;
        std::vector<Entry>& list = edges_[keyOf(p->vertexIndices[k], p->vertexIndices[k1])];
        for (const JoinEdge& e : joinable) {
          if ((e.a == k && e.b == k1) || (e.a == k1 && e.b == k)) {
            list.push_back({i, directionOf(p, e)});
            break;
          }
        }
      }
      std::vector<int32_t> seen;
      for (int32_t k = 0; k < n; ++k) {
        const int32_t v = p->vertexIndices[k];
        if (std::find(seen.begin(), seen.end(), v) != seen.end()) continue;
        seen.push_back(v);
        vertices_[v].push_back(i);
      }
    }
  }

  void addStripToMaps(int32_t s) {
    const QPolygon* p = poly(s);
    for (const JoinEdge& e : joinableEdges(p)) {
      edges_[keyOf(p->vertexIndices[e.a], p->vertexIndices[e.b])].push_back({s, directionOf(p, e)});
    }
    const int32_t n = gModPolyVertexCount(p);
    // Only the two ends are entered, since a strip can be joined at a vertex nowhere else.
    vertices_[p->vertexIndices[0]].push_back(s);
    if (p->vertexIndices[n - 1] != p->vertexIndices[0]) vertices_[p->vertexIndices[n - 1]].push_back(s);
  }

  // Puts the joined strip in place of a and b and brings the maps up to date.
  void replace(int32_t a, int32_t b, const QPolygon& strip) {
    // Expects a below b. With 10 polygons, a = 2 and b = 5, the strip goes to 2, polygon 9 moves
    // to 5 and entries naming 9 are renamed. The entries of a and b go first, before their indices
    // change meaning.
    for (auto& [key, list] : edges_) {
      std::erase_if(list, [&](const Entry& e) { return e.polygon == a || e.polygon == b; });
    }
    for (auto& [key, list] : vertices_) {
      std::erase_if(list, [&](int32_t p) { return p == a || p == b; });
    }
    gModReleasePolygon(poly(a));
    gModReleasePolygon(poly(b));
    *poly(a) = strip;
    int32_t at = a;
    const int32_t last = m_->polygonCount - 1;
    if (b != last) {
      *poly(b) = *poly(last);
      if (last == a) {
        at = b;
      } else {
        for (auto& [key, list] : edges_) {
          for (Entry& e : list) {
            if (e.polygon == last) e.polygon = b;
          }
        }
        for (auto& [key, list] : vertices_) {
          for (int32_t& p : list) {
            if (p == last) p = b;
          }
        }
      }
    }
    // The last polygon was either released as b or moved to another slot, so its old record must
    // not keep the pointers.
    std::memset(static_cast<void*>(poly(last)), 0, sizeof(QPolygon));
    --m_->polygonCount;
    addStripToMaps(at);
  }

  // Rules shared by both kinds of join: room, layers, flags, priority, zone.
  bool compatible(const QPolygon* a, const QPolygon* b, int64_t* pairLevel) const {
    const int64_t na = gModPolyVertexCount(a), nb = gModPolyVertexCount(b);
    // Sharing both vertices of an edge gives na + nb - 2 vertices, the least a join can yield.
    // With 5 and 4 vertices and a limit of 8 that is 7, so pairLevel is at most 1 and only one
    // extra vertex can be spent.
    if (na + nb - 2 > kStripMax || na + nb - 2 > stripLimit_) return false;
    *pairLevel = std::min<int64_t>({level_, stripLimit_ + 2 - na - nb, kStripMax + 2 - na - nb});
    if (a->layerCount != b->layerCount || a->layerCount > kQModMaxLayers) return false;
    // Materials are compared by pointer, so equal records that are not shared do not join.
    for (int32_t l = 0; l < a->layerCount; ++l) {
      if (a->layerMaterials[l] != b->layerMaterials[l]) return false;
    }
    if ((a->flags & kQPolyTwoSided) || (b->flags & kQPolyTwoSided)) return false;
    if ((a->flags & kQPolyProperty) != (b->flags & kQPolyProperty)) return false;
    if (a->priority != b->priority) return false;
    return std::memcmp(&a->idSet, &b->idSet, sizeof a->idSet) == 0;
  }

  // ---- joins across an edge ----

  using Offsets = std::array<QTexCoord, kQModMaxLayers>;

  // Whether a layer's coordinates may differ only by nothing at all.
  static bool noWholeOffset(const QMaterial* mat) {
    if (levelBelowFull(mat)) return true;
    const QImage* image = layerImage(mat);
    return image && ((image->flags & kQImgFlag16Bit) || hasAlpha(image));
  }

  // Compares the two polygons' data at one vertex (positions pa and pb).
  bool vertexMatches(const QPolygon* a, int32_t pa, const QPolygon* b, int32_t pb, Offsets* off) const {
    if (a->normalIndices[pa] != b->normalIndices[pb]) return false;
    const QVec3 ca = a->colors ? a->colors[pa] : QVec3{255, 255, 255};
    const QVec3 cb = b->colors ? b->colors[pb] : QVec3{255, 255, 255};
    if (!gModDITriplesNear(&ca.x, &cb.x)) return false;
    for (int32_t l = 0; l < a->layerCount; ++l) {
      const QTexCoord ua = a->layerCoords[l] ? a->layerCoords[l][pa] : QTexCoord{0, 0};
      const QTexCoord ub = b->layerCoords[l] ? b->layerCoords[l][pb] : QTexCoord{0, 0};
      const float du = ua.u - ub.u, dv = ua.v - ub.v;
      // Coordinates may differ by whole texture repeats: 2.01 against 1.00 gives an offset of 1
      // with 0.01 left over and passes, while 1.40 against 1.00 leaves 0.4 and fails. The offset
      // is a minus b, so adding it to b lines the two up.
      const float wu = std::round(du), wv = std::round(dv);
      if (std::fabs(du - wu) > 0.05f || std::fabs(dv - wv) > 0.05f) return false;
      if ((wu != 0 || wv != 0) && noWholeOffset(a->layerMaterials[l])) return false;
      (*off)[l] = QTexCoord{wu, wv};
    }
    return true;
  }

  // x0 and x1 stand for the first and last vertex pair of the order in which joinAcrossEdge lays
  // out the piece, so a join can be judged without building it.
  struct Ends {
    int32_t n;
    bool plain, side;
    EdgeKey x0, x1;  // (first vertex, second vertex), not sorted
    int32_t start;  // plain: the position of E's first vertex in the polygon's own order
    JoinEdge edge;
  };

  static bool endsOf(const QPolygon* p, const EdgeKey& key, Ends* out) {
    JoinEdge e;
    if (!findJoinEdge(p, key, &e)) return false;
    const int32_t n = gModPolyVertexCount(p);
    const int32_t* v = p->vertexIndices;
    out->n = n;
    out->plain = !(p->flags & kQPolyStrip);
    out->side = false;
    out->edge = e;
    out->start = e.a;
    if (out->plain) {
      const int32_t i = e.a, h = n / 2;
      out->x0 = {v[i], v[(i + 1) % n]};
      out->x1 = {v[(i + h) % n], v[(i + h + 1) % n]};
      return true;
    }
    // Entered at a side, 0 1 2 3 is read as 0 2 1 3: the same two triangles, wound the other way,
    // with the pairs 0-2 and 1-3 at the ends.
    if (n == 4 && (samePair({v[0], v[2]}, key) || samePair({v[1], v[3]}, key))) {
      out->side = true;
      out->x0 = {v[0], v[2]};
      out->x1 = {v[1], v[3]};
      return true;
    }
    out->x0 = {v[0], v[1]};
    out->x1 = {v[n - 2], v[n - 1]};
    return true;
  }

  // The position of vertex index vi on the polygon's joinable edge.
  static int32_t positionOn(const QPolygon* p, const JoinEdge& e, int32_t vi) {
    return p->vertexIndices[e.a] == vi ? e.a : e.b;
  }

  struct EdgeJoin {
    bool oneVertex = false;
    int row = 0;  // one-vertex rows 1..5; both-vertex lines 1..4
    int32_t pivot = -1;
    Offsets offsets{};
    Ends a, b;
  };

  // Changes nothing in the model. The row, pivot and offsets left in j select the branch of
  // joinAcrossEdge, so the conditions here and the steps there must change together. j is not to
  // be used when the result is false.
  bool canJoinAcrossEdge(const Entry& ea, const Entry& eb, const EdgeKey& key, EdgeJoin* j) const {
    // Neighbours that face the same way run in opposite directions along their common edge; with
    // equal directions one part of the strip would be turned over.
    if (ea.polygon == eb.polygon || ea.direction == eb.direction) return false;
    const QPolygon* a = &m_->polygons[ea.polygon];
    const QPolygon* b = &m_->polygons[eb.polygon];
    int64_t pairLevel = 0;
    if (!compatible(a, b, &pairLevel)) return false;
    if (!endsOf(a, key, &j->a) || !endsOf(b, key, &j->b) || key.first == key.second) return false;

    // Vertex data at both vertices of the edge.
    const int32_t ev[2] = {key.first, key.second};
    bool pass[2];
    Offsets off[2] = {};
    for (int k = 0; k < 2; ++k) {
      pass[k] = vertexMatches(a, positionOn(a, j->a.edge, ev[k]), b, positionOn(b, j->b.edge, ev[k]), &off[k]);
    }
    if (!pass[0] && !pass[1]) return false;
    bool both = pass[0] && pass[1];
    // One offset is later added to all of b, so a two-vertex join needs the same offset at both
    // ends of the edge.
    for (int32_t l = 0; both && l < a->layerCount; ++l) {
      both = off[0][l].u == off[1][l].u && off[0][l].v == off[1][l].v;
    }
    auto passes = [&](int32_t vi) {
      for (int k = 0; k < 2; ++k) {
        if (ev[k] == vi && pass[k]) return k;
      }
      return -1;
    };

    const Ends& A = j->a;
    const Ends& B = j->b;
    if (A.side && B.side) return false;
    const bool nAeven = A.n % 2 == 0, nBeven = B.n % 2 == 0;
    // The names tell which ends meet: a1b0 is the end of A against the start of B.
    const bool a1b0 = samePair(key, A.x1) && samePair(key, B.x0);
    const bool b1a0 = samePair(key, B.x1) && samePair(key, A.x0);
    const bool a1b1 = samePair(key, A.x1) && samePair(key, B.x1);
    const bool a0b0 = samePair(key, A.x0) && samePair(key, B.x0);

    // In these joins only the pivot is shared. The edge's other vertex appears twice, once with
    // each polygon's data, so only the pivot's data has to match. The price is one more vertex,
    // hence pairLevel 1.
    if (pairLevel >= 1) {
      auto accept = [&](int row, int32_t pivot) {
        const int k = passes(pivot);
        j->oneVertex = true;
        j->row = row;
        j->pivot = pivot;
        j->offsets = off[k];
        return true;
      };
      // The parity tests guard the winding. Strip triangles alternate, so a piece keeps its
      // winding only if it starts at an even position. Reversing an odd count, mirroring a plain
      // piece and entering at a side each turn a piece over, and the start position has to cancel
      // that.
      if (a1b0) {
        const int32_t p = A.x1.second;
        if (passes(p) >= 0 && ((B.x0.first == p && (!A.side || nBeven)) ||
                               (B.x0.second == p && B.plain && (!A.side || !nBeven)))) {
          return accept(1, p);
        }
      }
      if (b1a0) {
        const int32_t p = B.x1.second;
        if (passes(p) >= 0 && ((A.x0.first == p && (!B.side || nAeven)) ||
                               (A.x0.second == p && A.plain && (!B.side || !nAeven)))) {
          return accept(2, p);
        }
      }
      if (a1b1) {
        const int32_t p = A.x1.second;
        if (passes(p) >= 0 && B.x1.second == p) return accept(3, p);
      }
      if (a0b0) {
        const int32_t p = A.x0.second;
        if (passes(p) >= 0 && B.x0.first == p && A.plain && (!nAeven || (!B.side && nBeven))) return accept(4, p);
      }
      if (a0b0) {
        const int32_t p = A.x0.first;
        if (passes(p) >= 0 &&
            ((B.x0.second == p && B.plain && ((!A.side && nAeven) || !nBeven)) ||
             (B.x0.first == p && ((!A.side && nAeven) || (!B.side && nBeven))))) {
          return accept(5, p);
        }
      }
    }

    if (!both) return false;
    j->oneVertex = false;
    j->offsets = off[0];
    if (a1b0) {
      j->row = 1;
      const bool same = A.x1.first == B.x0.first;
      return !A.side ? (same || B.plain) : ((same && nBeven) || (!same && B.plain && !nBeven));
    }
    if (b1a0) {
      j->row = 2;
      const bool same = B.x1.first == A.x0.first;
      return !B.side ? (same || A.plain) : ((same && nAeven) || (!same && A.plain && !nAeven));
    }
    if (a1b1) {
      j->row = 3;
      return A.x1.first != B.x1.first;
    }
    if (a0b0) {
      j->row = 4;
      if (A.x0.first == B.x0.first) {
        return (B.plain && ((!A.side && nAeven) || !nBeven)) || (A.plain && ((!B.side && nBeven) || !nAeven));
      }
      return (!A.side && nAeven) || (!B.side && nBeven) || (A.plain && B.plain);
    }
    return false;
  }

  // Lists first's records, then second's by the link mode.
  static std::vector<VertexData> linked(const Piece& first, const Piece& second, int mode) {
    // The modes drop two, one or no vertices of second, or repeat its first. In mode 1, 1 2 3 and
    // 3 2 4 give 1 2 3 2 4, where the bridge 2 3 2 covers no area. The second piece starts at na -
    // 2, na - 1, na or na + 1, which decides its winding.
    std::vector<VertexData> out = first.v;
    switch (mode) {
      case 0: out.insert(out.end(), second.v.begin() + 2, second.v.end()); break;
      case 1: out.insert(out.end(), second.v.begin() + 1, second.v.end()); break;
      case 2: out.insert(out.end(), second.v.begin(), second.v.end()); break;
      default:
        out.push_back(second.v[0]);
        out.insert(out.end(), second.v.begin(), second.v.end());
        break;
    }
    return out;
  }

  // Appends the strip of two pieces in place of their polygons.
  bool appendStrip(const Piece& first, const Piece& second, int mode) {
    const std::vector<VertexData> v = linked(first, second, mode);
    if (static_cast<int64_t>(v.size()) > kStripMax) return false;
    const QPolygon* tmpl = poly(first.index);
    QPolygon strip;
    if (!buildPolygon(&strip, tmpl, v, 0, tmpl->layerCount, kQPolyStrip)) return false;
    // replace expects the lower index first, whichever piece leads the strip.
    replace(first.index < second.index ? first.index : second.index, first.index < second.index ? second.index : first.index, strip);
    return true;
  }

  bool joinAcrossEdge(int32_t ia, int32_t ib, EdgeJoin& j) {
    // B's coordinates continue A's.
    QPolygon* pb = poly(ib);
    // The shift is made in the model before the pieces are copied, so they carry it. With an
    // offset of 1, b's 0.01 becomes 1.01 and runs on from a's coordinates.
    for (int32_t l = 0; l < pb->layerCount; ++l) {
      for (int32_t k = 0; pb->layerCoords[l] && k < gModPolyVertexCount(pb); ++k) {
        pb->layerCoords[l][k].u += j.offsets[l].u;
        pb->layerCoords[l][k].v += j.offsets[l].v;
      }
    }
    Piece A = pieceOf(poly(ia), ia), B = pieceOf(poly(ib), ib);
    A.side = j.a.side;
    B.side = j.b.side;
    if (A.plain) A.toStripOrder(j.a.start);
    if (B.plain) B.toStripOrder(j.b.start);
    // The order endsOf assumed for a side, with the winding turned over. That is why the branches
    // below put a side-entered piece second, where it starts at an odd position.
    if (A.side) std::swap(A.v[1], A.v[2]);
    if (B.side) std::swap(B.v[1], B.v[2]);
    const bool nAodd = A.n() % 2 != 0, nBodd = B.n() % 2 != 0;
    const int32_t p = j.pivot;

    // Reversing keeps the winding of a piece with an even count, as 0 1 2 3 and 3 2 1 0 hold the
    // same triangles, and turns over one with an odd count. Each branch balances this against
    // mirroring and the start position.
    if (j.oneVertex) {
      switch (j.row) {
        case 1:
          if (B.first().first == p) {
            if (!A.side) return appendStrip(A, B, 1);
            A.reverse();
            B.reverse();
            return appendStrip(B, A, 1);
          }
          // B starts with the edge's other vertex, so it is mirrored to bring the pivot to the
          // front.
          B.exchangePairs();
          return appendStrip(A, B, 1);
        case 2:
          if (A.first().first == p) {
            if (!B.side) return appendStrip(B, A, 1);
            A.reverse();
            B.reverse();
            return appendStrip(A, B, 1);
          }
          A.exchangePairs();
          return appendStrip(B, A, 1);
        case 3:
          if (!A.side) {
            B.reverse();
            return appendStrip(A, B, 1);
          }
          A.reverse();
          return appendStrip(B, A, 1);
        case 4:
          A.exchangePairs();
          // A now starts with the pivot but is turned over; with an odd count, reversing puts the
          // pivot last and restores the winding.
          if (nAodd) {
            A.reverse();
            return appendStrip(A, B, 1);
          }
          B.reverse();
          return appendStrip(B, A, 1);
        default:
          if (B.first().second == p) {
            B.exchangePairs();
            if (A.side || nAodd) {
              B.reverse();
              return appendStrip(B, A, 1);
            }
            A.reverse();
            return appendStrip(A, B, 1);
          }
          if (A.side || nAodd) {
            B.reverse();
            return appendStrip(B, A, 1);
          }
          A.reverse();
          return appendStrip(A, B, 1);
      }
    }

    switch (j.row) {
      case 1: {
        const bool same = A.last().first == B.first().first;
        if (!A.side) {
          // For A of 0 1 2 and a triangle B of 2 1 3, the exchange gives 1 2 3, turned over; in
          // the strip 0 1 2 3 it starts at position 1, which turns it back.
          if (!same) B.exchangePairs();
          return appendStrip(A, B, 0);
        }
        if (!same) B.exchangePairs();
        A.reverse();
        B.reverse();
        return appendStrip(B, A, 0);
      }
      case 2: {
        const bool same = B.last().first == A.first().first;
        if (!B.side) {
          if (!same) A.exchangePairs();
          return appendStrip(B, A, 0);
        }
        if (!same) A.exchangePairs();
        A.reverse();
        B.reverse();
        return appendStrip(A, B, 0);
      }
      case 3:
        if (A.side) {
          A.reverse();
          return appendStrip(B, A, 0);
        }
        B.reverse();
        return appendStrip(A, B, 0);
      default: {
        if (A.first().first == B.first().first) {
          // Both pieces start with the shared pair in the same order, so the one that goes first
          // is reversed and a plain one is mirrored to make the pairs overlap.
          if (!A.side && !nAodd && B.plain) {
            A.reverse();
            B.exchangePairs();
            return appendStrip(A, B, 0);
          }
          if (!B.side && !nBodd && A.plain) {
            B.reverse();
            A.exchangePairs();
            return appendStrip(B, A, 0);
          }
          if (A.plain && nAodd) {
            A.exchangePairs();
            A.reverse();
            return appendStrip(A, B, 0);
          }
          B.exchangePairs();
          B.reverse();
          return appendStrip(B, A, 0);
        }
        if (!A.side && !nAodd) {
          A.reverse();
          return appendStrip(A, B, 0);
        }
        if (!B.side && !nBodd) {
          B.reverse();
          return appendStrip(B, A, 0);
        }
        // What remains is two plain pieces with odd counts. Mirroring and reversing A cancel out,
        // and B is mirrored because it starts at an odd position.
        A.exchangePairs();
        A.reverse();
        B.exchangePairs();
        return appendStrip(A, B, 0);
      }
    }
  }

  bool edgeSweep() {
    bool any = false;
    auto it = edges_.begin();
    while (it != edges_.end()) {
      const EdgeKey key = it->first;
      if (tryEdge(key)) {
        any = true;
        // The same key is tried again, since the new strip may have another partner there. Keys
        // that a join adds below it wait for the next sweep, which run makes whenever something
        // was joined.
        it = edges_.lower_bound(key);
        continue;
      }
      it = edges_.upper_bound(key);
    }
    return any;
  }

  bool tryEdge(const EdgeKey& key) {
    // A copy, because a join rewrites the lists. After one success the copied indices may be
    // stale, so the search returns at once.
    const std::vector<Entry> list = edges_[key];
    for (size_t i = 0; i < list.size(); ++i) {
      for (size_t k = i + 1; k < list.size(); ++k) {
        EdgeJoin j;
        if (canJoinAcrossEdge(list[i], list[k], key, &j) && joinAcrossEdge(list[i].polygon, list[k].polygon, j)) {
          return true;
        }
      }
    }
    return false;
  }

  // ---- joins at a vertex ----

  enum class At { Starts, Ends, Neither };

  static At placeAt(const QPolygon* p, int32_t v) {
    const int32_t n = gModPolyVertexCount(p);
    // A plain polygon can be laid out from whichever vertex is wanted, so it counts as starting at
    // v.
    if (!(p->flags & kQPolyStrip) || p->vertexIndices[0] == v) return At::Starts;
    if (p->vertexIndices[n - 1] == v) return At::Ends;
    return At::Neither;
  }

  // No vertex data is compared at v: both pieces keep their own record of it, so the strip holds v
  // twice, or three times when parity needs one more. The first form costs 2 extra vertices, the
  // second 3.
  bool canJoinAtVertex(int32_t ia, int32_t ib, int32_t v) const {
    if (ia == ib || level_ < 2) return false;
    const QPolygon* a = &m_->polygons[ia];
    const QPolygon* b = &m_->polygons[ib];
    int64_t pairLevel = 0;
    if (!compatible(a, b, &pairLevel)) return false;
    const At pa = placeAt(a, v), pb = placeAt(b, v);
    const bool nAeven = gModPolyVertexCount(a) % 2 == 0, nBeven = gModPolyVertexCount(b) % 2 == 0;
    const bool aPlain = !(a->flags & kQPolyStrip), bPlain = !(b->flags & kQPolyStrip);
    bool two = false, three = false;
    if (pa == At::Starts && pb == At::Starts) {
      // One of two pieces that start at v has to be reversed and put first, which keeps its
      // winding only with an even count.
      two = nAeven || nBeven;
    } else if (pa == At::Starts && pb == At::Ends) {
      two = nBeven || aPlain;
      three = true;
    } else if (pa == At::Ends && pb == At::Starts) {
      two = nAeven || bPlain;
      three = true;
    } else if (pa == At::Ends && pb == At::Ends) {
      // One piece is reversed and put second. With two even counts nothing turns over; with two
      // odd ones the reversed piece is turned over but starts at an odd position, which cancels.
      two = nAeven == nBeven;
      three = true;
    } else {
      return false;
    }
    return (two && pairLevel >= 2) || (three && pairLevel >= 3);
  }

  bool joinAtVertex(int32_t ia, int32_t ib, int32_t v) {
    Piece A = pieceOf(poly(ia), ia), B = pieceOf(poly(ib), ib);
    auto startAtV = [v](Piece& p) {
      if (!p.plain) return;
      for (int32_t k = 0; k < p.n(); ++k) {
        if (p.vi(k) == v) {
          p.toStripOrder(k);
          return;
        }
      }
    };
    startAtV(A);
    startAtV(B);
    auto placeOf = [v](const Piece& p) {
      if (p.plain || p.vi(0) == v) return At::Starts;
      return p.vi(p.n() - 1) == v ? At::Ends : At::Neither;
    };
    const At pa = placeOf(A), pb = placeOf(B);
    const bool nAeven = A.n() % 2 == 0, nBeven = B.n() % 2 == 0;
    if (pa == At::Starts && pb == At::Starts) {
      if (nAeven) {
        A.reverse();
        return appendStrip(A, B, 2);
      }
      B.reverse();
      return appendStrip(B, A, 2);
    }
    if (pa == At::Starts && pb == At::Ends) {
      if (nBeven) return appendStrip(B, A, 2);
      if (A.plain) {
        // Keeps v in front and mirrors the rest, so 0 1 4 2 3 becomes 0 4 1 3 2, to make up for
        // the odd position at which A starts.
        A.exchangePairs(1);
        return appendStrip(B, A, 2);
      }
      // A true strip cannot be mirrored, so a third copy of v moves it to an even position.
      return appendStrip(B, A, 3);
    }
    if (pa == At::Ends && pb == At::Starts) {
      if (nAeven) return appendStrip(A, B, 2);
      if (B.plain) {
        B.exchangePairs(1);
        return appendStrip(A, B, 2);
      }
      return appendStrip(A, B, 3);
    }
    if (nAeven == nBeven) {
      B.reverse();
      return appendStrip(A, B, 2);
    }
    if (!nAeven) {
      A.reverse();
      return appendStrip(B, A, 3);
    }
    B.reverse();
    return appendStrip(A, B, 3);
  }

  bool vertexSweep() {
    bool any = false;
    auto it = vertices_.begin();
    while (it != vertices_.end()) {
      const int32_t v = it->first;
      // A copy, since a join changes the lists while they are being searched.
      const std::vector<int32_t> list = it->second;
      bool joined = false;
      for (size_t i = 0; !joined && i < list.size(); ++i) {
        for (size_t k = i + 1; !joined && k < list.size(); ++k) {
          joined = canJoinAtVertex(list[i], list[k], v) && joinAtVertex(list[i], list[k], v);
        }
      }
      if (joined) {
        any = true;
        it = vertices_.lower_bound(v);
        continue;
      }
      it = vertices_.upper_bound(v);
    }
    return any;
  }
};

}  // namespace

int gModGetMergeEnable() { return gMergeEnable ? 1 : 0; }
void gModSetMergeEnable(int on) { gMergeEnable = on != 0; }

void gModMergePolygons(QModel3D* model, int32_t stripLimit, int32_t polygonLimit) {
  if (!model || model->kind != kQModKindOrdinary || model->polygonCount <= 0) return;
  // Folding and joining look at texture images for alpha and format, so pending textures are
  // loaded first.
  qImgLoadPendingTextures();
  foldLayers(model);
  Merger(model, stripLimit, polygonLimit).run();
  model->flags |= kQModMerged;
  gModCompactMaterials(model);
}

void gModExpandStrips(QModel3D* model) {
  if (!model || model->kind != kQModKindOrdinary) return;
  bool expanded = false;
  // Appended triangles land behind this count and are not strips, so the loop need not visit them.
  const int32_t count = model->polygonCount;
  for (int32_t i = 0; i < count; ++i) {
    if (!(model->polygons[i].flags & kQPolyStrip)) continue;
    model->polygons[i].flags &= ~kQPolyStrip;
    const int32_t n = gModPolyVertexCount(&model->polygons[i]);
    if (n == 3) continue;
    expanded = true;
    // A copy, because appending may move the polygon array; for the same reason the polygon is
    // reached by index each time below.
    const Piece strip = pieceOf(&model->polygons[i], i);
    auto triangle = [&](int32_t k) -> std::vector<VertexData> {
      // Strip triangles alternate, so the odd ones swap their last two vertices: triangle 1 is 1 3
      // 2.
      if (k % 2 == 0) return {strip.v[k], strip.v[k + 1], strip.v[k + 2]};
      return {strip.v[k], strip.v[k + 2], strip.v[k + 1]};
    };
    const int32_t layers = model->polygons[i].layerCount;
    for (int32_t k = n - 3; k >= 0; --k) {
      const std::vector<VertexData> tri = triangle(k);
      // Triangles with a repeated vertex are the bridges between joined pieces and cover no area.
      if (tri[0].vi == tri[1].vi || tri[1].vi == tri[2].vi || tri[0].vi == tri[2].vi) continue;
      // Each layer becomes a polygon of its own: a strip of 5 without bridges and with 2 layers
      // gives 6, of which 5 are appended and one takes the strip's place. A strip without layers
      // still gets one pass.
      for (int32_t l = 0; l < std::max(layers, 1); ++l) {
        if (k == 0 && l == 0) continue;
        QPolygon p;
        if (!buildPolygon(&p, &model->polygons[i], tri, l, layers > 0 ? 1 : 0, 0)) continue;
        if (!appendPolygon(model, p)) gModReleasePolygon(&p);
      }
    }
    // The strip itself becomes its first triangle with its first layer.
    QPolygon first;
    // Built before the strip is released, since the strip serves as the template.
    if (buildPolygon(&first, &model->polygons[i], triangle(0), 0, layers > 0 ? 1 : 0, 0)) {
      gModReleasePolygon(&model->polygons[i]);
      model->polygons[i] = first;
    }
  }
  model->flags &= ~kQModMerged;
  if (expanded) gModCompactMaterials(model);
}
