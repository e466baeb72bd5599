// Polygon clippers of the model drawing, frustum outcodes and the smallest
// drawn polygon area.
//
// Every entry point is one instance of a clipper template over its attribute
// mask, so that the inner loops carry only what the polygon has. Output goes
// to one process-wide scratch of kQClipMaxVertices vertices; a polygon that
// has more vertices, or that would grow past that while clipped, is dropped
// rather than written past the scratch (archives may carry polygons of up to
// 1023 vertices).
#include "gmod_clip.h"

#include <algorithm>
#include <utility>

#include "gmod_cull.h"

// Clipping takes two steps that share the state below: a near clip on camera-space points, then a
// screen clip on the projected points, with projection in between done by the caller. Software
// polygons are clipped in the soft arrays, while a hardware polygon that gains vertices takes new
// room from gModClipBatch. The view limits come from gModView, so that must be set up before any
// call.
QClipPolygon gModSoftPolygon{};
QVec3 gModSoftScreenPoints[kQClipMaxVertices];
QTexCoord gModSoftTexCoords[kQClipMaxVertices];
QClipBatch gModClipBatch{};
// Looked up by model vertex index in gModPolygonOutcodes, so the codes of the vertices a polygon
// uses must be in place before that polygon is tested.
uint32_t gModVertexCodes[kQModMaxVertices];

namespace {

constexpr int kMax = kQClipMaxVertices;

// Clipped vertices: the near clipper's output, and the two sets the screen
// clippers alternate between.
struct Scratch {
  // The near clipper and the screen clippers both start writing at set 0. That works because each
  // call copies its result back to the polygon before it returns, so nothing in here has to
  // survive from one call to the next.
  QVec3 positions[2][kMax];  // camera space, or software screen points
  QClipAttr attrs[2][kMax];
  QTexCoord coords[kMax];
  QVidTLVertex hw[2][kMax];
  QTexCoord layerCoords[2][kQClipMaxLayers][kMax];
  float layerColors[2][kQClipMaxLayers][kMax][3];
};
// Shared by all template instances, so two clips must not run at the same time.
Scratch gScratch;

// Common exit for a rejected polygon: the count becomes 0 along with the return value, so a caller
// that checks only one of them still draws nothing.
int drop(int32_t* count) {
  *count = 0;
  return 0;
}

// The attribute words a mask carries, one bit per word.
constexpr uint32_t carriedWords(uint32_t mask) {
  // The colour mask 0x07 already includes the shadow word 0x01, so the bits are ORed and carrying
  // both is the same as carrying colour alone.
  uint32_t w = 0;
  if (mask & kQClipCarryShadow) w |= 0x01;
  if (mask & kQClipCarryColor) w |= 0x07;
  if (mask & kQClipCarryLevel) w |= 0x08;
  if (mask & kQClipCarryBlend) w |= 0x10;
  if (mask & kQClipCarryStored) w |= 0xE0;
  return w;
}

// Words outside the mask are left untouched in dst. After a move to the batch they hold whatever
// the new slot held, so later code may rely only on the words its mask carries.
template <uint32_t M>
void copyWords(QClipAttr& dst, const QClipAttr& src) {
  constexpr uint32_t kWords = carriedWords(M);
  for (int k = 0; k < 8; ++k) {
    if (kWords >> k & 1) dst.word[k] = src.word[k];
  }
}

// A + (B - A) t: the near clipper's linear interpolation.
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

template <uint32_t M>
void lerpWords(QClipAttr& dst, const QClipAttr& p, const QClipAttr& q, float t) {
  constexpr uint32_t kWords = carriedWords(M);
  for (int k = 0; k < 8; ++k) {
    if (kWords >> k & 1) dst.word[k] = lerp(p.word[k], q.word[k], t);
  }
}

// a A_P + b A_Q: the screen clippers' perspective-correct weights.
template <uint32_t M>
void weighWords(QClipAttr& dst, const QClipAttr& p, const QClipAttr& q, float a, float b) {
  constexpr uint32_t kWords = carriedWords(M);
  for (int k = 0; k < 8; ++k) {
    if (kWords >> k & 1) dst.word[k] = a * p.word[k] + b * q.word[k];
  }
}

// A null pointer gives 0 and the count is clamped, so the layer loops stay within the scratch and
// never dereference a null layers pointer.
int32_t layerCountOf(const QClipLayers* layers) {
  return layers ? std::clamp(layers->count, 0, kQClipMaxLayers) : 0;
}

// Moves a grown Direct3D polygon to the batch's fill cursors (the old entries
// are abandoned). False, with nothing moved, when the batch has no room.
template <uint32_t M>
bool moveToBatch(QClipPolygon* poly, int32_t count, bool withPositions) {
  QClipBatch& b = gModClipBatch;
  // A null cursor or end counts as no room. An exact fit is accepted: 5 free entries take a
  // polygon of 5.
  auto fits = [count](auto* cursor, auto* end) { return cursor && end && end - cursor >= count; };
  // All the room checks come before the first cursor is advanced. Mixing the two would leave the
  // arrays out of step when a later check fails.
  if (withPositions && !fits(b.positions, b.positionsEnd)) return false;
  if (!fits(b.vertices, b.verticesEnd)) return false;
  if constexpr ((M & kQClipCarryAttrs) != 0) {
    if (!fits(b.attributes, b.attributesEnd)) return false;
  }
  if (withPositions) {
    poly->positions = b.positions;
    b.positions += count;
  }
  poly->hwVertices = b.vertices;
  b.vertices += count;
  // nextVertex advances by the same count as the vertex cursor, so firstHwVertex stays the index
  // of the entry hwVertices points to.
  poly->firstHwVertex = b.nextVertex;
  b.nextVertex += count;
  if constexpr ((M & kQClipCarryAttrs) != 0) {
    poly->attributes = b.attributes;
    b.attributes += count;
  }
  return true;
}

// ---- near plane ----------------------------------------------------------------------------

template <uint32_t M, bool kMoves>
int clipNear(QClipPolygon* poly, int32_t* count) {
  constexpr bool kHw = (M & kQClipHardware) != 0;
  constexpr bool kAttrs = (M & kQClipCarryAttrs) != 0;
  constexpr bool kUV = (M & kQClipCarryUV) != 0;
  constexpr bool kLayers = (M & kQClipCarryLayers) != 0;
  const int32_t n = *count;
  // Fewer than three vertices enclose no area, and more than kMax would not fit the scratch even
  // if nothing were cut.
  if (n < 3 || n > kMax) return drop(count);
  const float nearZ = gModView.nearDist;
  const QVec3* pos = poly->positions;
  const QClipAttr* attr = poly->attributes;
  const QVidTLVertex* hw = poly->hwVertices;
  QClipLayers* layers = kLayers ? poly->layers : nullptr;
  const int32_t layerCount = layerCountOf(layers);
  Scratch& s = gScratch;
  QVec3* outPos = s.positions[0];
  QClipAttr* outAttr = s.attrs[0];

  // Hardware polygons keep their base texture coordinates inside the vertices; software ones use
  // the global array, indexed in parallel with poly->positions.
  auto uvOf = [&](int32_t i) {
    if constexpr (kHw) return QTexCoord{hw[i].u, hw[i].v};
    else return gModSoftTexCoords[i];
  };

  int32_t out = 0;
  // Walks the edges p to q, starting with the closing edge from the last vertex to the first. For
  // each edge the crossing is written before q, which keeps the winding. With near 4 and depths 2,
  // 10, 10, the output is crossing, crossing, vertex 1, vertex 2: a triangle becomes a quad.
  for (int32_t ip = n - 1, iq = 0; iq < n; ip = iq++) {
    const QVec3& p = pos[ip];
    const QVec3& q = pos[iq];
    const bool pIn = p.z >= nearZ, qIn = q.z >= nearZ;
    if (pIn != qIn) {
      if (out == kMax) return drop(count);
      // The end points lie on different sides, so their depths differ and the divisor is not zero.
      // With near 4, p.z 2 and q.z 10, t is 2 / 8 = 0.25. A point exactly on the plane is inside,
      // so an edge going out from it gives t = 0 and repeats that point.
      const float t = (nearZ - p.z) / (q.z - p.z);
      // The depth is set to nearZ itself rather than interpolated, so rounding cannot put the new
      // point in front of the plane.
      outPos[out] = QVec3{lerp(p.x, q.x, t), lerp(p.y, q.y, t), nearZ};
      if constexpr (kAttrs) lerpWords<M>(outAttr[out], attr[ip], attr[iq], t);
      if constexpr (kUV) {
        const QTexCoord a = uvOf(ip), b = uvOf(iq);
        s.coords[out] = QTexCoord{lerp(a.u, b.u, t), lerp(a.v, b.v, t)};
      }
      for (int32_t l = 0; l < layerCount; ++l) {
        const QTexCoord& a = layers->coords[l][ip];
        const QTexCoord& b = layers->coords[l][iq];
        s.layerCoords[0][l][out] = QTexCoord{lerp(a.u, b.u, t), lerp(a.v, b.v, t)};
        if (layers->kinds[l] == kQClipLayerLightMap) {
          for (int c = 0; c < 3; ++c)
            s.layerColors[0][l][out][c] = lerp(layers->colors[l][ip][c], layers->colors[l][iq][c], t);
        }
      }
      ++out;
    }
    if (qIn) {
      if (out == kMax) return drop(count);
      outPos[out] = q;
      if constexpr (kAttrs) copyWords<M>(outAttr[out], attr[iq]);
      if constexpr (kUV) s.coords[out] = uvOf(iq);
      for (int32_t l = 0; l < layerCount; ++l) {
        s.layerCoords[0][l][out] = layers->coords[l][iq];
        if (layers->kinds[l] == kQClipLayerLightMap) {
          for (int c = 0; c < 3; ++c) s.layerColors[0][l][out][c] = layers->colors[l][iq][c];
        }
      }
      ++out;
    }
  }

  if constexpr (kMoves) {
    // Only a grown polygon moves; otherwise the result fits where the input was. This must come
    // before the copies below, which write through the pointers that moveToBatch replaces. Growth
    // implies at least four vertices, so the check for fewer than three cannot discard a polygon
    // that has just taken batch room.
    if (out > n && !moveToBatch<M>(poly, out, true)) return drop(count);
  }
  if (out < 3) return drop(count);
  *count = out;
  // The write-back waits until all edges are done, since writing in place during the loop would
  // overwrite input vertices still to be read. Software instances do not move, so their arrays
  // need room for the extra vertices.
  std::copy_n(outPos, out, poly->positions);
  for (int32_t i = 0; i < out; ++i) {
    if constexpr (kAttrs) copyWords<M>(poly->attributes[i], outAttr[i]);
    if constexpr (kUV) {
      if constexpr (kHw) {
        // Only the texture coordinates of the hardware vertex are written here. The screen
        // position has to be filled in from the clipped camera positions before the screen clip.
        poly->hwVertices[i].u = s.coords[i].u;
        poly->hwVertices[i].v = s.coords[i].v;
      } else {
        gModSoftTexCoords[i] = s.coords[i];
      }
    }
  }
  // Layer arrays are not part of the batch and are rewritten in place even when the polygon has
  // moved.
  for (int32_t l = 0; l < layerCount; ++l) {
    std::copy_n(s.layerCoords[0][l], out, layers->coords[l]);
    if (layers->kinds[l] == kQClipLayerLightMap) {
      for (int32_t i = 0; i < out; ++i) {
        for (int c = 0; c < 3; ++c) layers->colors[l][i][c] = s.layerColors[0][l][i][c];
      }
    }
  }
  return 1;
}

// ---- screen edges ------------------------------------------------------------------------

// One set of vertices a screen stage reads or writes: software screen points
// (x, y, 1/z) or hardware vertices (x, y, near/z), with their attributes and
// the extra layers' coordinates and colours.
template <class V>
struct VertexSet {
  // Passed by value and swapped between stages: only the pointers change hands, not the vertices.
  V* v;
  QClipAttr* a;
  QTexCoord (*lc)[kMax];
  float (*lcol)[kMax][3];
};

// One edge: keeps the part on the inside of the line coordinate `axis` =
// edge (at or above it with kKeepAbove, else below it). Returns the output
// count, or -1 when the output would not fit the scratch.
template <uint32_t M, class V, int kAxis, bool kKeepAbove>
int32_t edgeStage(const VertexSet<V>& in, const VertexSet<V>& out, int32_t n, float edge,
                  const QClipLayers* layers, int32_t layerCount) {
  constexpr bool kAttrs = (M & kQClipCarryAttrs) != 0;
  // Software points have no u and v members, so texture coordinates are handled here only for
  // hardware vertices.
  constexpr bool kUV = (M & kQClipCarryUV) != 0 && (M & kQClipHardware) != 0;
  auto coord = [](const V& v) { return kAxis == 0 ? v.x : v.y; };
  auto inside = [&](const V& v) { return kKeepAbove ? coord(v) >= edge : coord(v) < edge; };
  int32_t m = 0;
  for (int32_t ip = n - 1, iq = 0; iq < n; ip = iq++) {
    const V& p = in.v[ip];
    const V& q = in.v[iq];
    const bool pIn = inside(p), qIn = inside(q);
    if (pIn != qIn) {
      if (m == kMax) return -1;
      // The inside test differs for p and q, so their coordinates differ too and the division is
      // defined. The new point lies exactly on the edge, even on the right and bottom, where the
      // inside test itself excludes that value.
      const float t = (edge - coord(p)) / (coord(q) - coord(p));
      V& o = out.v[m];
      if constexpr (kAxis == 0) {
        o.x = edge;
        o.y = lerp(p.y, q.y, t);
      } else {
        o.x = lerp(p.x, q.x, t);
        o.y = edge;
      }
      const float w = lerp(p.z, q.z, t);
      o.z = w;
      // Attributes follow the depth: linear in 1/z, not in screen distance.
      const float sw = t / w;
      const float a = (1.0f / w - sw) * p.z;
      const float b = sw * q.z;
      if constexpr (kAttrs) weighWords<M>(out.a[m], in.a[ip], in.a[iq], a, b);
      if constexpr (kUV) {
        o.u = a * p.u + b * q.u;
        o.v = a * p.v + b * q.v;
      }
      for (int32_t l = 0; l < layerCount; ++l) {
        const QTexCoord& cp = in.lc[l][ip];
        const QTexCoord& cq = in.lc[l][iq];
        out.lc[l][m] = QTexCoord{a * cp.u + b * cq.u, a * cp.v + b * cq.v};
        if (layers->kinds[l] == kQClipLayerLightMap) {
          for (int c = 0; c < 3; ++c) out.lcol[l][m][c] = a * in.lcol[l][ip][c] + b * in.lcol[l][iq][c];
        }
      }
      ++m;
    }
    if (qIn) {
      if (m == kMax) return -1;
      V& o = out.v[m];
      o.x = q.x;
      o.y = q.y;
      o.z = q.z;
      if constexpr (kAttrs) copyWords<M>(out.a[m], in.a[iq]);
      if constexpr (kUV) {
        o.u = q.u;
        o.v = q.v;
      }
      for (int32_t l = 0; l < layerCount; ++l) {
        out.lc[l][m] = in.lc[l][iq];
        if (layers->kinds[l] == kQClipLayerLightMap) {
          for (int c = 0; c < 3; ++c) out.lcol[l][m][c] = in.lcol[l][iq][c];
        }
      }
      ++m;
    }
  }
  return m;
}

// Runs the stages of the edges in `code` (left, right, top, bottom), each
// reading `cur` and writing `next` before the two swap. The count follows
// every stage. False when the polygon is dropped.
template <uint32_t M, class V>
bool runEdges(uint32_t code, VertexSet<V>& cur, VertexSet<V>& next, int32_t* count, const QClipLayers* layers,
              int32_t layerCount) {
  const QModViewState& view = gModView;
  auto stage = [&](auto fn, float edge) {
    const int32_t m = fn(cur, next, *count, edge, layers, layerCount);
    // Also catches the -1 that edgeStage returns when the scratch is full, so overflow and a
    // vanished polygon end the same way.
    if (m < 3) {
      drop(count);
      return false;
    }
    *count = m;
    std::swap(cur, next);
    return true;
  };
  // New points lie between old ones, so the code gathered before the first stage still names the
  // edges that need work.
  if ((code & kQModClipLeft) && !stage(edgeStage<M, V, 0, true>, view.viewLeft)) return false;
  if ((code & kQModClipRight) && !stage(edgeStage<M, V, 0, false>, view.lastColumn)) return false;
  if ((code & kQModClipTop) && !stage(edgeStage<M, V, 1, true>, view.viewTop)) return false;
  if ((code & kQModClipBottom) && !stage(edgeStage<M, V, 1, false>, view.lastRow)) return false;
  return true;
}

template <uint32_t M>
int clipScreenSoftware(QClipPolygon* poly, int32_t* count) {
  constexpr bool kAttrs = (M & kQClipCarryAttrs) != 0;
  const int32_t n = *count;
  if (n < 3 || n > kMax) return drop(count);
  const QModViewState& view = gModView;
  // The union over all vertices: an edge gets a stage as soon as one vertex is beyond it. The
  // tests mirror edgeStage, where a point on the left or top edge is inside and one on lastColumn
  // or lastRow is outside.
  uint32_t code = 0;
  for (int32_t i = 0; i < n; ++i) {
    const QVec3& p = gModSoftScreenPoints[i];
    if (p.x < view.viewLeft) code |= kQModClipLeft;
    else if (p.x >= view.lastColumn) code |= kQModClipRight;
    if (p.y < view.viewTop) code |= kQModClipTop;
    else if (p.y >= view.lastRow) code |= kQModClipBottom;
  }
  if (!code) return 1;

  // The software arrays hold kMax vertices, so stages alternate between them
  // and the scratch.
  VertexSet<QVec3> own{gModSoftScreenPoints, poly->attributes, nullptr, nullptr};
  VertexSet<QVec3> cur = own;
  VertexSet<QVec3> next{gScratch.positions[0], gScratch.attrs[0], nullptr, nullptr};
  if (!runEdges<M>(code, cur, next, count, nullptr, 0)) return 0;
  // An odd number of stages ends in the scratch and needs copying back; an even number, such as
  // left then top, has already ended in the polygon's own arrays.
  if (cur.v != own.v) {
    std::copy_n(cur.v, *count, own.v);
    if constexpr (kAttrs) {
      for (int32_t i = 0; i < *count; ++i) copyWords<M>(own.a[i], cur.a[i]);
    }
  }
  return 1;
}

template <uint32_t M>
int clipScreenHardware(QClipPolygon* poly, int32_t* count) {
  constexpr bool kAttrs = (M & kQClipCarryAttrs) != 0;
  constexpr bool kUV = (M & kQClipCarryUV) != 0;
  constexpr bool kLayers = (M & kQClipCarryLayers) != 0;
  const int32_t n = *count;
  if (n < 3 || n > kMax) return drop(count);
  // Unlike the software path, the edges are taken from clipCode and not measured again, so it must
  // already describe the projected vertices.
  const uint32_t code = poly->clipCode & kQModClipEdges;
  if (!code) return 1;

  QClipLayers* layers = kLayers ? poly->layers : nullptr;
  const int32_t layerCount = layerCountOf(layers);
  Scratch& s = gScratch;
  // The polygon's own arrays are only read during the stages. A batch move reserves exactly the
  // vertices needed, so writing a grown result there could run into the entries that follow.
  VertexSet<QVidTLVertex> cur{poly->hwVertices, poly->attributes, layers ? layers->coords : nullptr,
                              layers ? layers->colors : nullptr};
  VertexSet<QVidTLVertex> next{s.hw[0], s.attrs[0], s.layerCoords[0], s.layerColors[0]};
  VertexSet<QVidTLVertex> other{s.hw[1], s.attrs[1], s.layerCoords[1], s.layerColors[1]};
  // The first stage leaves the polygon's own arrays; later ones alternate
  // between the two scratch sets.
  auto stage = [&](auto fn, float edge) {
    const int32_t m = fn(cur, next, *count, edge, layers, layerCount);
    if (m < 3) {
      drop(count);
      return false;
    }
    *count = m;
    // After the swap, next is the set that cur does not use, so a stage never writes over its own
    // input.
    cur = next;
    std::swap(next, other);
    return true;
  };
  const QModViewState& view = gModView;
  if ((code & kQModClipLeft) && !stage(edgeStage<M, QVidTLVertex, 0, true>, view.viewLeft)) return 0;
  if ((code & kQModClipRight) && !stage(edgeStage<M, QVidTLVertex, 0, false>, view.lastColumn)) return 0;
  if ((code & kQModClipTop) && !stage(edgeStage<M, QVidTLVertex, 1, true>, view.viewTop)) return 0;
  if ((code & kQModClipBottom) && !stage(edgeStage<M, QVidTLVertex, 1, false>, view.lastRow)) return 0;

  const int32_t m = *count;
  // Camera positions stay behind because the screen clip does not recompute them. From here on
  // poly->positions no longer matches the vertex count.
  if (m > n && !moveToBatch<M>(poly, m, false)) return drop(count);
  for (int32_t i = 0; i < m; ++i) {
    QVidTLVertex& d = poly->hwVertices[i];
    const QVidTLVertex& src = cur.v[i];
    d.x = src.x;
    d.y = src.y;
    d.z = src.z;
    if constexpr (kUV) {
      d.u = src.u;
      d.v = src.v;
    }
    if constexpr (kAttrs) copyWords<M>(poly->attributes[i], cur.a[i]);
  }
  for (int32_t l = 0; l < layerCount; ++l) {
    std::copy_n(cur.lc[l], m, layers->coords[l]);
    if (layers->kinds[l] == kQClipLayerLightMap) {
      for (int32_t i = 0; i < m; ++i) {
        for (int c = 0; c < 3; ++c) layers->colors[l][i][c] = cur.lcol[l][i][c];
      }
    }
  }
  return 1;
}

bool blends(const QClipPolygon* poly) { return (poly->flags & kQClipFlagBlend) != 0; }

}  // namespace

// ---- entry points ------------------------------------------------------------------------

int gModClipNear(QClipPolygon* p, int32_t* n) { return clipNear<0x00, false>(p, n); }
int gModClipNearLevel(QClipPolygon* p, int32_t* n) { return clipNear<0x01, false>(p, n); }
int gModClipNearUV(QClipPolygon* p, int32_t* n) { return clipNear<0x08, false>(p, n); }
int gModClipNearUVLevel(QClipPolygon* p, int32_t* n) {
  // The blend flag is tested once per polygon to pick an instance, which keeps the test out of the
  // vertex loops.
  return blends(p) ? clipNear<0x0D, false>(p, n) : clipNear<0x09, false>(p, n);
}
int gModClipNearHW(QClipPolygon* p, int32_t* n) { return clipNear<0x40, true>(p, n); }
int gModClipNearHWColour(QClipPolygon* p, int32_t* n) {
  return blends(p) ? clipNear<0xC4, true>(p, n) : clipNear<0xC0, true>(p, n);
}
int gModClipNearHWTextured(QClipPolygon* p, int32_t* n) {
  return blends(p) ? clipNear<0x5C, true>(p, n) : clipNear<0x58, true>(p, n);
}
int gModClipNearHWTexturedColour(QClipPolygon* p, int32_t* n) { return clipNear<0xDC, true>(p, n); }
int gModClipNearHWLayers(QClipPolygon* p, int32_t* n) { return clipNear<0x78, true>(p, n); }
int gModClipNearHWLayersColour(QClipPolygon* p, int32_t* n) { return clipNear<0xFC, true>(p, n); }

// The screen instances have fixed masks and do not look at the blend flag. They expect projected
// vertices whose z grows as the point comes nearer.
int gModClipScreen(QClipPolygon* p, int32_t* n) { return clipScreenSoftware<0x00>(p, n); }
int gModClipScreenLevel(QClipPolygon* p, int32_t* n) { return clipScreenSoftware<0x01>(p, n); }
int gModClipScreenHW(QClipPolygon* p, int32_t* n) { return clipScreenHardware<0x40>(p, n); }
int gModClipScreenHWColour(QClipPolygon* p, int32_t* n) { return clipScreenHardware<0xC4>(p, n); }
int gModClipScreenHWTextured(QClipPolygon* p, int32_t* n) { return clipScreenHardware<0x5C>(p, n); }
int gModClipScreenHWTexturedColour(QClipPolygon* p, int32_t* n) { return clipScreenHardware<0xDC>(p, n); }
int gModClipScreenHWLayers(QClipPolygon* p, int32_t* n) { return clipScreenHardware<0xFC>(p, n); }

// ---- outcodes --------------------------------------------------------------------------------

int gModVertexOutcodes(const QVec3* points, int32_t n, uint32_t* codes) {
  for (int32_t i = 0; i < n; ++i) codes[i] = 0;
  const uint32_t active = gModView.clipFlags;
  const float fx = qProjection.factorX, fy = qProjection.factorY;
  const float nearZ = gModView.nearDist, farZ = gModView.farDist;
  auto outside = [&](uint32_t plane, const QVec3& p) {
    switch (plane) {
      // Compares without dividing by z, so points behind the eye are handled too. With fx 2, the
      // point x 3, z 5 gives 6 >= 5 and is outside on the right. At x 0, z -1, the test 0 >= -1
      // puts the point outside both left and right.
      case kQModClipLeft: return -fx * p.x >= p.z;
      case kQModClipRight: return fx * p.x >= p.z;
      case kQModClipTop: return -fy * p.y >= p.z;
      case kQModClipBottom: return fy * p.y >= p.z;
      // Agrees with clipNear: a depth equal to nearZ is inside. On the far plane, equality counts
      // as outside.
      case kQModClipNear: return p.z < nearZ;
      default: return p.z >= farZ;
    }
  };
  static constexpr uint32_t kOrder[6] = {kQModClipNear, kQModClipBottom, kQModClipLeft,
                                         kQModClipRight, kQModClipTop,    kQModClipFar};
  for (uint32_t plane : kOrder) {
    if (!(active & plane)) continue;
    int32_t inside = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (outside(plane, points[i])) codes[i] |= plane;
      else ++inside;
    }
    // All points beyond one plane means nothing is visible. The planes after it are then not
    // tested, so on a 0 return the codes are incomplete. With n = 0 any active plane leads here.
    if (inside == 0) return 0;
  }
  return 1;
}

int gModPolygonOutcodes(int32_t n, const int32_t* indices, uint32_t* code) {
  *code = 0;
  if (n <= 0) return 0;
  int32_t perBit[6] = {};
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t c = gModVertexCodes[indices[i]];
    *code |= c;
    // Counts the vertices beyond each plane. Codes 1, 1 and 3 give the union 3, and bit 0 reaches
    // the count of 3, so the polygon is rejected. Codes 1, 2 and 0 share no plane, so it is kept
    // with union 3 for the clippers.
    for (int b = 0; b < 6; ++b) perBit[b] += static_cast<int32_t>(c >> b & 1);
  }
  for (int32_t k : perBit) {
    if (k == n) return 0;
  }
  return 1;
}

// ---- settings --------------------------------------------------------------------------------

float gModSetSmallPolygonReject(float area) {
  // Kept doubled, so an area of 1.5 is stored as 3.0 and the getter halves it again. The return
  // value is the area just passed in, not the previous setting.
  gModView.minDoubledArea = 2.0f * area;
  return area;
}

float gModGetSmallPolygonReject() { return gModView.minDoubledArea / 2.0f; }
