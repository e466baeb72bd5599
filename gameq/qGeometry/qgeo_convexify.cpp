// Convex pieces and triangulations of the clipper's output.
#include "qgeo_convexify.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Copies the elements bytewise into a malloc block that the caller releases with free, so T must
// be trivially copyable. An empty vector gives null, as does a failed allocation.
template <typename T>
T* copyOut(const std::vector<T>& v) {
  if (v.empty()) return nullptr;
  T* out = static_cast<T*>(std::malloc(v.size() * sizeof(T)));
  if (out) std::memcpy(out, v.data(), v.size() * sizeof(T));
  return out;
}

const float* pt(const float* points, int32_t index) { return points + 3 * index; }

// Appends the triangulation of the polygon (vertex indices into points);
// false when a split failed.
bool triangulate(const float* points, const std::vector<int32_t>& poly, std::vector<int32_t>& out, int depth) {
  int verts = static_cast<int>(poly.size());
  if (verts <= 2) {
    std::fprintf(stderr, "Error in TRIANGULATE: only %d verts received\n", verts);
    return false;
  }
  if (verts == 3) {
    out.insert(out.end(), poly.begin(), poly.end());
    return true;
  }
  // Picks the leftmost vertex, the lower y winning a tie. No part of the polygon lies further
  // left, so this corner cannot be reflex.
  int qi = 0;
  for (int i = 1; i < verts; ++i) {
    const float* v = pt(points, poly[i]);
    const float* q = pt(points, poly[qi]);
    if (v[0] < q[0] || (v[0] == q[0] && v[1] < q[1])) qi = i;
  }
  // Neighbours wrap around the ends: with 5 vertices and qi 0, ai is 4 and bi is 1.
  int ai = (qi + verts - 1) % verts;
  int bi = (qi + 1) % verts;
  const float* q = pt(points, poly[qi]);
  const float* a = pt(points, poly[ai]);
  const float* b = pt(points, poly[bi]);
  // A cheap box around the corner triangle a, q, b: a vertex outside this y range, or not left of
  // the neighbour with the larger x, is passed over before the exact test.
  float ymin = std::fmin(q[1], std::fmin(a[1], b[1]));
  float ymax = std::fmax(q[1], std::fmax(a[1], b[1]));
  const float* s = a[0] <= b[0] ? b : a;
  int chosen = -1;
  float best = 10000000.0f;
  for (int i = 0; i < verts; ++i) {
    if (i == qi) continue;
    const float* v = pt(points, poly[i]);
    if (v[1] < ymin || v[1] > ymax || v[0] >= s[0]) continue;
    float d1x = q[0] - v[0], d1y = q[1] - v[1];
    float d2x = b[0] - v[0], d2y = b[1] - v[1];
    float d3x = a[0] - v[0], d3y = a[1] - v[1];
    // Three cross products ask whether v lies inside a, q, b, taking the polygon as
    // counter-clockwise with y up. With q (0,0), b (4,0) and a (0,4), the point (1,1) gives -3 <
    // 1, 1 <= 9 and -3 < 1 and is inside. A point on the line ab still counts. The neighbours a
    // and b need no skip of their own, because their zero difference fails a strict test.
    if (d2x * d1y < d2y * d1x && d3x * d2y <= d3y * d2x && d3y * d1x < d3x * d1y) {
      float dist = d1x * d1x + d1y * d1y;
      if (dist < best) {
        best = dist;
        chosen = i;
      }
    }
  }
  // With a vertex inside the corner, the cut runs from q to the nearest such vertex; with none, it
  // runs from a to b and cuts the corner off as a triangle.
  int i = chosen >= 0 ? qi : ai;
  int j = chosen >= 0 ? chosen : bi;
  if (i > j) std::swap(i, j);
  // Both halves keep both ends of the cut, so their sizes add up to verts + 2. With 5 vertices and
  // a cut from 1 to 4, the halves are 1, 2, 3, 4 and 4, 0, 1.
  std::vector<int32_t> first(poly.begin() + i, poly.begin() + j + 1);
  std::vector<int32_t> second(poly.begin() + j, poly.end());
  second.insert(second.end(), poly.begin(), poly.begin() + i + 1);
  // Each split shortens both halves, so the depth stays below the count.
  if (depth > verts + 64) return false;
  bool t1 = first.size() == 3, t2 = second.size() == 3;
  if (t1 && t2) {
    out.insert(out.end(), first.begin(), first.end());
    out.insert(out.end(), second.begin(), second.end());
  } else if (t1) {
    out.insert(out.end(), first.begin(), first.end());
    if (!triangulate(points, second, out, depth + 1)) {
      std::fprintf(stderr, "Error in recursive triangulate 1\n");
      return false;
    }
  } else if (t2) {
    out.insert(out.end(), second.begin(), second.end());
    if (!triangulate(points, first, out, depth + 1)) {
      std::fprintf(stderr, "Error in recursive triangulate 2\n");
      return false;
    }
  } else {
    if (!triangulate(points, first, out, depth + 1)) {
      std::fprintf(stderr, "Error in recursive triangulate 3\n");
      return false;
    }
    if (!triangulate(points, second, out, depth + 1)) {
      std::fprintf(stderr, "Error in recursive triangulate 4\n");
      return false;
    }
  }
  return true;
}

// True when p, q, r turn clockwise with y up, which is a reflex corner in a counter-clockwise
// polygon; three points in line give 0 and do not count.
bool reflex(const float* p, const float* q, const float* r) {
  return (q[1] - p[1]) * (r[0] - p[0]) - (r[1] - p[1]) * (q[0] - p[0]) > 0;
}

// Collects pieces that each own a copy of their corners. An entry's offset counts floats, not
// points, and is taken before the corners are appended: after one four-cornered piece the next
// starts at 12.
struct Builder {
  std::vector<QGeoPolyEntry> entries;
  std::vector<float> points;
  void add(const float* base, std::initializer_list<int32_t> corners) {
    entries.push_back({static_cast<int32_t>(corners.size()), static_cast<int32_t>(points.size())});
    for (int32_t c : corners) points.insert(points.end(), base + 3 * c, base + 3 * c + 3);
  }
};

// Strict crossing of the segments pq and rs (not parallel, inside both).
bool crosses(const float* p, const float* q, const float* r, const float* s) {
  float d1x = q[0] - p[0], d1y = q[1] - p[1];
  float d2x = s[0] - r[0], d2y = s[1] - r[1];
  float den = d1x * d2y - d1y * d2x;
  if (den == 0) return false;
  // Solves p + t * d1 = r + u * d2. For (0,0)-(2,2) against (0,2)-(2,0), den is -8 and both t and
  // u are 0.5. Segments that only touch at an end give 0 or 1 and do not cross.
  float t = ((r[0] - p[0]) * d2y - (r[1] - p[1]) * d2x) / den;
  float u = ((r[0] - p[0]) * d1y - (r[1] - p[1]) * d1x) / den;
  return t > 0 && t < 1 && u > 0 && u < 1;
}

}  // namespace

// The indices name the points in polygon order, and null means 0 to verts - 1. A failed split
// discards the triangles found so far and gives null; a result is released with triangulate_free.
QGeoTriangles* TRIANGULATE(int verts, const float* points, const int32_t* indices) {
  if (verts <= 2 || !points) {
    std::fprintf(stderr, "Error in TRIANGULATE: only %d verts received\n", verts);
    return nullptr;
  }
  std::vector<int32_t> poly(verts);
  for (int i = 0; i < verts; ++i) poly[i] = indices ? indices[i] : i;
  std::vector<int32_t> out;
  if (!triangulate(points, poly, out, 0)) return nullptr;
  auto* t = static_cast<QGeoTriangles*>(std::calloc(1, sizeof(QGeoTriangles)));
  if (!t) return nullptr;
  t->count = static_cast<int32_t>(out.size() / 3);
  // Corners are handed out as float offsets, so point 5 becomes 15.
  for (int32_t& c : out) c *= 3;
  t->corners = copyOut(out);
  return t;
}

void triangulate_free(QGeoTriangles* t) {
  if (!t) return;
  std::free(t->corners);
  std::free(t);
}

// Triangles pass through, a convex quadrilateral stays whole, a reflex one is split in two, and a
// piece with more corners becomes triangles even when it is convex. Unusable pieces are left out
// without failing the rest.
QGeoConvexResult* convexify(const QGeoPolyList* pieces, int n, const float* points) {
  if (n <= 0 || !points || !pieces) {
    std::fprintf(stderr, "convexify(): One or more inputs are null\n");
    return nullptr;
  }
  Builder out;
  for (int32_t k = 0; k < pieces->count; ++k) {
    const QGeoPolyEntry& e = pieces->entries[k];
    // Entries beyond the point array are not ours to read.
    if (e.count < 3 || e.offset < 0 || e.offset % 3 || e.offset / 3 + e.count > n) continue;
    // Corner numbers below are local to the piece. The offset counts floats: with n at 10, a
    // four-cornered piece may start at 18 (point 6), but not at 21, which would need an eleventh
    // point.
    const float* base = points + e.offset;
    if (e.count == 3) {
      out.add(base, {0, 1, 2});
    } else if (e.count == 4) {
      int corner = -1;
      for (int c : {1, 2, 3, 0}) {
        if (reflex(base + 3 * ((c + 3) % 4), base + 3 * c, base + 3 * ((c + 1) % 4))) {
          corner = c;
          break;
        }
      }
      // The diagonal has to start at the reflex corner, or it would run outside the piece: corners
      // 1 and 3 take the cut 1-3, corners 0 and 2 the cut 0-2.
      if (corner == 1 || corner == 3) {
        out.add(base, {0, 1, 3});
        out.add(base, {1, 2, 3});
      } else if (corner == 2 || corner == 0) {
        out.add(base, {0, 1, 2});
        out.add(base, {0, 2, 3});
      } else {
        out.add(base, {0, 1, 2, 3});
      }
    } else {
      QGeoTriangles* t = TRIANGULATE(e.count, base, nullptr);
      if (!t) continue;
      // TRIANGULATE returns float offsets, while add expects corner numbers, hence the division by
      // 3.
      for (int32_t i = 0; i < t->count; ++i)
        out.add(base, {t->corners[3 * i] / 3, t->corners[3 * i + 1] / 3, t->corners[3 * i + 2] / 3});
      triangulate_free(t);
    }
  }
  auto* r = static_cast<QGeoConvexResult*>(std::calloc(1, sizeof(QGeoConvexResult)));
  if (!r) return nullptr;
  r->count = static_cast<uint32_t>(out.entries.size());
  r->entries = copyOut(out.entries);
  r->pointCount = static_cast<int32_t>(out.points.size() / 3);
  r->points = copyOut(out.points);
  return r;
}

void convexify_free(QGeoConvexResult* r) {
  if (!r) return;
  std::free(r->entries);
  std::free(r->points);
  std::free(r);
}

// Triangulates the ring between a polygon and a hole inside it. The hole's heights are first
// overwritten in the caller's array to lie on the polygon's plane; then connecting edges are added
// and closed into triangles. Points 0 to n - 1 are the polygon's, and the hole's follow from n.
QGeoHoleTriangles* triangulateHole(int n, float* polygon, int m, float* hole) {
  // The per-point edge lists hold 32 edges: no point may join more.
  if (n < 3 || m < 3 || !polygon || !hole || n + 2 > kQGeoHoleMaxEdgesAtPoint ||
      m + 2 > kQGeoHoleMaxEdgesAtPoint) {
    std::fprintf(stderr, "triangulateHole(): %d points around a hole of %d is beyond its limits\n", n, m);
    return nullptr;
  }
  int total = n + m;
  std::vector<float> pts(3 * static_cast<size_t>(total));
  std::memcpy(pts.data(), polygon, 3 * sizeof(float) * n);
  // Newell's plane of the polygon; the hole's points take its heights.
  double a = 0, b = 0, c = 0, mx = 0, my = 0, mh = 0;
  for (int i = 0; i < n; ++i) {
    const float* p = polygon + 3 * i;
    const float* q = polygon + 3 * ((i + 1) % n);
    a += double(p[1] - q[1]) * (p[2] + q[2]);
    b += double(p[2] - q[2]) * (p[0] + q[0]);
    c += double(p[1] + q[1]) * (p[0] - q[0]);
    mx += p[0];
    my += p[1];
    mh += p[2];
  }
  double len = std::sqrt(a * a + b * b + c * c);
  // With c at 0 the plane stands upright and gives no height for an x and y, so the hole keeps its
  // own. For a flat counter-clockwise polygon at height 5, c is 1 and d is -5, and each hole point
  // gets 5.
  if (len > 0 && c != 0) {
    a /= len;
    b /= len;
    c /= len;
    double d = -(a * mx / n + b * my / n + c * mh / n);
    for (int k = 0; k < m; ++k) hole[3 * k + 2] = static_cast<float>(-(a * hole[3 * k] + b * hole[3 * k + 1] + d) / c);
  }
  std::memcpy(pts.data() + 3 * n, hole, 3 * sizeof(float) * m);

  // uses counts the triangles an edge may still border: 1 for an outline edge, which has the ring
  // on one side only, and 2 for a connecting edge.
  struct Edge {
    int p, q, uses;
  };
  std::vector<Edge> edges;
  edges.reserve(static_cast<size_t>(total) * total);
  auto boundary = [&](int first, int count) {
    // The closing edge goes in first: four points from 0 give 0-3, 0-1, 1-2 and 2-3.
    edges.push_back({first, first + count - 1, 1});
    for (int i = 1; i < count; ++i) edges.push_back({first + i - 1, first + i, 1});
  };
  boundary(0, n);
  boundary(n, m);
  auto joins = [](const Edge& e, int p, int q) { return (e.p == p && e.q == q) || (e.p == q && e.q == p); };
  // A connection is kept if it crosses no edge accepted so far, so the order of j and k decides
  // which of two crossing ones survives. Edges sharing an end point are exempt from the crossing
  // test.
  for (int j = 0; j < n; ++j) {
    for (int k = n; k < total; ++k) {
      bool skip = false;
      for (const Edge& e : edges) {
        if (joins(e, j, k)) {
          skip = true;
          break;
        }
        if (e.p == j || e.q == j || e.p == k || e.q == k) continue;
        if (crosses(&pts[3 * j], &pts[3 * k], &pts[3 * e.p], &pts[3 * e.q])) {
          skip = true;
          break;
        }
      }
      if (!skip) {
        if (edges.size() >= static_cast<size_t>(total) * total) return nullptr;
        edges.push_back({j, k, 2});
      }
    }
  }
  std::vector<int> tris;
  for (int p = 0; p < total; ++p) {
    int at[kQGeoHoleMaxEdgesAtPoint];
    int count = 0;
    for (size_t e = 0; e < edges.size(); ++e) {
      if (edges[e].uses > 0 && (edges[e].p == p || edges[e].q == p)) {
        if (count == kQGeoHoleMaxEdgesAtPoint) {
          std::fprintf(stderr, "triangulateHole(): more than %d edges at point %d\n", count, p);
          return nullptr;
        }
        at[count++] = static_cast<int>(e);
      }
    }
    for (int x = 0; x < count; ++x) {
      for (int y = 0; y < count; ++y) {
        if (x == y) continue;
        Edge& e1 = edges[at[x]];
        Edge& e2 = edges[at[y]];
        // The list was gathered before any triangle at p was made, so an edge in it may have been
        // used up since.
        if (e1.uses <= 0 || e2.uses <= 0) continue;
        int bpt = e1.p == p ? e1.q : e1.p;
        int cpt = e2.p == p ? e2.q : e2.p;
        if (bpt == cpt) continue;
        int lo = std::min({p, bpt, cpt}), hi = std::max({p, bpt, cpt});
        // Three distinct points from 0 to 2 are the polygon's first three; when n is 3 they are
        // its whole outline, which would cover the hole.
        if (lo == 0 && hi == 2) continue;
        for (Edge& e3 : edges) {
          if (!joins(e3, bpt, cpt)) continue;
          if (e3.uses > 0) {
            if (static_cast<int>(tris.size()) / 3 >= kQGeoHoleMaxTriangles) {
              std::fprintf(stderr, "triangulateHole(): more than %d triangles\n", kQGeoHoleMaxTriangles);
              return nullptr;
            }
            tris.insert(tris.end(), {bpt, cpt, p});
            // Each triangle takes one use from all three of its edges, which keeps it from being
            // found again through an edge that is used up.
            --e1.uses;
            --e2.uses;
            --e3.uses;
          }
          break;
        }
      }
    }
  }
  auto* r = static_cast<QGeoHoleTriangles*>(std::calloc(1, sizeof(QGeoHoleTriangles)));
  if (!r) return nullptr;
  r->count = static_cast<int32_t>(tris.size() / 3);
  std::vector<float> out;
  out.reserve(tris.size() * 3);
  // Corners are written out as full points, nine floats to a triangle, with no sharing between
  // triangles.
  for (int t : tris) out.insert(out.end(), &pts[3 * t], &pts[3 * t] + 3);
  r->points = copyOut(out);
  return r;
}

void triangulate_hole_free(QGeoHoleTriangles* t) {
  if (!t) return;
  std::free(t->points);
  std::free(t);
}

// Judges the direction by the turn at the second point alone, a positive cross product being
// counter-clockwise with y up. The result is 1 when the points already run that way or have been
// reversed, and 0 when reorder is off or the input is too small.
int qGeoOrient(int count, float* points, int reorder) {
  if (count < 3 || !points) return 0;
  const float* p0 = points;
  const float* p1 = points + 3;
  const float* p2 = points + 6;
  float a = (p1[0] - p0[0]) * (p2[1] - p1[1]) - (p1[1] - p0[1]) * (p2[0] - p1[0]);
  if (a > 0) return 1;
  if (!reorder) return 0;
  // The first point stays in place and the rest are reversed: 0, 1, 2, 3 becomes 0, 3, 2, 1.
  for (int i = 1, j = count - 1; i < j; ++i, --j)
    for (int k = 0; k < 3; ++k) std::swap(points[3 * i + k], points[3 * j + k]);
  return 1;
}
