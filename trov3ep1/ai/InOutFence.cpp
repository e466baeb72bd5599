/*
 * Keeps ground routes on the allowed side of closed fences drawn as coloured polygons. A fence is
 * built once from its vertices into corners pushed off the drawn line, with edge directions,
 * normals and running lengths, and then joins a group that owns it. A route query resets the
 * group's shared query record, lets Analyse pick the fence that matters, and has Decide turn that
 * record into a point to steer for. That order matters, because Decide reads what Analyse stored
 * and rewrites parts of it. Via links bound to edges beforehand offer shortcuts, and animation
 * events switch fences of a given name on or off by colour.
 */
#include "InOutFence.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "AiNetEdit.h"
#include "qerr.h"

namespace {

QVec3 sub(const QVec3& a, const QVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
QVec3 add(const QVec3& a, const QVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
QVec3 scaled(const QVec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
// Horizontal products and lengths: fences live on the ground plane.
float dot2(const QVec3& a, const QVec3& b) { return a.x * b.x + a.z * b.z; }
// The sign tells on which side of a the vector b lies: x axis against z axis gives +1, the reverse
// order gives -1.
float cross2(const QVec3& a, const QVec3& b) { return a.x * b.z - a.z * b.x; }
float len2(const QVec3& a) { return std::sqrt(a.x * a.x + a.z * a.z); }

bool sameColour(const float* rgb, float r, float g, float b) { return rgb[0] == r && rgb[1] == g && rgb[2] == b; }

// Whether segments a-b and p-e cross properly on the ground plane.
bool segmentsCross(const QVec3& a, const QVec3& b, const QVec3& p, const QVec3& e) {
  const QVec3 ab = sub(b, a), pe = sub(e, p);
  const float s1 = cross2(ab, sub(p, a)), s2 = cross2(ab, sub(e, a));
  // A zero counts as the positive side, so an end that just touches the line counts as a crossing
  // only if the other end is on the negative side. Collinear segments give four zeros and do not
  // cross.
  if ((s1 < 0.0f) == (s2 < 0.0f)) return false;
  const float s3 = cross2(pe, sub(a, p)), s4 = cross2(pe, sub(b, p));
  return (s3 < 0.0f) != (s4 < 0.0f);
}

// The horizontal distance from x to edge i (from its point to the next
// corner's point), with the along coordinate and the signed distance.
float edgeDistance(const CQInOutFence& fence, int32_t i, const QVec3& x, float* along, float* side) {
  const CQInOutEdge& e = fence.corners[static_cast<size_t>(i)];
  const QVec3 v = sub(x, e.point);
  *side = dot2(v, e.normal);
  *along = dot2(v, e.direction);
  // Beyond either end the perpendicular distance would be too short, so the distance to the corner
  // point is used. The signed side is still that of the endless line.
  if (*along < 0.0f) return len2(v);
  if (*along > e.length) return len2(sub(x, fence.corners[static_cast<size_t>(fence.Next(i))].point));
  return std::fabs(*side);
}

}  // namespace

int32_t CQInOutFence::IndexOf(const CQInOutEdge* edge) const {
  // Works by address, so the edge must be an element of this fence's own corner array; null or a
  // pointer outside that array gives -1.
  if (corners.empty() || edge < corners.data() || edge >= corners.data() + corners.size()) return -1;
  return static_cast<int32_t>(edge - corners.data());
}

// Compares exactly, on a scale of 0 to 255. A colour that matches none of the four, or no colour
// at all, ends up as red.
int32_t InOutColourClass(const float* rgb) {
  if (!rgb) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Net without color");
    return kInOutRed;
  }
  if (sameColour(rgb, 0, 0, 255)) return kInOutBlue;
  if (sameColour(rgb, 0, 255, 255)) return kInOutCyan;
  if (sameColour(rgb, 255, 0, 0)) return kInOutRed;
  if (sameColour(rgb, 255, 255, 0)) return kInOutYellow;
  return kInOutRed;
}

std::string InOutFenceName(const char* nodeName) {
  if (!nodeName) return {};
  // Only the first five letters are compared, ignoring case, but seven characters are dropped:
  // "inoutm_gate" becomes "gate". A name of exactly seven characters is kept whole, so the result
  // is empty only for an empty or null name.
  if (std::strlen(nodeName) > 7 && !strncasecmp(nodeName, "inout", 5)) return nodeName + 7;
  return nodeName;
}

// Returns a new fence that the caller must own or hand to a group, or null for fewer than three
// vertices. The passes run in a fixed order: the margin has to be known before corners are moved,
// the directions of both neighbouring edges before a corner's mitre, and the moved points before
// lengths and bounds.
CQInOutFence* InOutFenceBuild(const QVec3* vertices, int32_t count, const float* rgb, const char* nodeName) {
  if (!vertices || count < 3) return nullptr;
  auto* fence = new CQInOutFence;
  fence->colourClass = InOutColourClass(rgb);
  // Blue and cyan forbid the outside instead of the inside. Walking their vertices backwards flips
  // every normal, so the same step against the normal moves points to the opposite side of the
  // line.
  const bool reversed = fence->colourClass == kInOutBlue || fence->colourClass == kInOutCyan;
  fence->parity = reversed ? 1 : 0;
  // Yellow and cyan fences start switched off and take part only after an animation event picks
  // their colour.
  fence->active = fence->colourClass == kInOutRed || fence->colourClass == kInOutBlue;
  fence->name = InOutFenceName(nodeName);

  const int32_t n = count;
  fence->corners.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    CQInOutEdge& c = fence->corners[static_cast<size_t>(i)];
    c.vertex = c.point = vertices[reversed ? n - 1 - i : i];
  }
  float perimeter = 0.0f;
  for (int32_t i = 0; i < n; ++i)
    perimeter += len2(sub(fence->corners[static_cast<size_t>(fence->Next(i))].vertex,
                          fence->corners[static_cast<size_t>(i)].vertex));
  // Measured on the drawn vertices, since the moved points depend on the margin chosen here. A
  // perimeter of 25000 gets a route limit of 3500, one of 40000 gets 10000; at 20000 or less the
  // fence keeps its default values.
  if (perimeter > 20000.0f) {
    fence->margin = 12.0f;
    fence->routeLimit = perimeter > 35000.0f ? 10000.0f : 3500.0f;
    fence->farDistance = 500.0f;
    fence->nearDistance = 4.0f;
  }
  for (int32_t i = 0; i < n; ++i) {
    CQInOutEdge& c = fence->corners[static_cast<size_t>(i)];
    QVec3 d = sub(fence->corners[static_cast<size_t>(fence->Next(i))].vertex, c.vertex);
    d.y = 0.0f;
    const float length = len2(d);
    // Two equal vertices in a row give an edge without direction; zero vectors avoid a division by
    // zero.
    c.direction = length > 0.0f ? QVec3{d.x / length, 0.0f, d.z / length} : QVec3{0.0f, 0.0f, 0.0f};
    // The direction turned by a quarter: an edge running along +x has its normal along -z. Later
    // offsets go against this normal.
    c.normal = {c.direction.z, 0.0f, -c.direction.x};
  }
  for (int32_t i = 0; i < n; ++i) {
    CQInOutEdge& c = fence->corners[static_cast<size_t>(i)];
    const CQInOutEdge& p = fence->corners[static_cast<size_t>(fence->Previous(i))];
    const float cosine = dot2(p.direction, c.direction);
    // A corner that turns straight back has no mitre; drawn data may hold one.
    float k = 1.0f + cosine > 1e-6f ? std::sqrt(std::max(0.0f, (1.0f - cosine) / (1.0f + cosine))) : 0.0f;
    // k is the tangent of half the turning angle, and its sign follows the side to which the fence
    // turns. With edges along +x and then +z, the cosine is 0 and k becomes -1, so m is (1, -1) in
    // x and z, the sum of both normals. A margin of 12 then moves the corner 12 units off both
    // lines, about 17 from the vertex.
    if (k > 0.0f && dot2(p.normal, c.direction) < 0.0f) k = -k;
    const QVec3 m = add(c.normal, scaled(c.direction, k));
    c.point = sub(c.vertex, scaled(m, fence->margin));
    // Half a unit farther out than the point, so a way to this corner does not run on the fence
    // line that Crosses tests.
    c.outerPoint = sub(c.vertex, scaled(m, fence->margin + 0.5f));
  }
  float start = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    CQInOutEdge& c = fence->corners[static_cast<size_t>(i)];
    c.start = start;
    // Lengths and starts follow the moved points, not the drawn vertices, so the stored perimeter
    // can differ from the one used for the size limits above.
    c.length = len2(sub(fence->corners[static_cast<size_t>(fence->Next(i))].point, c.point));
    start += c.length;
    fence->bounds[0] = {std::min(fence->bounds[0].x, c.point.x), std::min(fence->bounds[0].y, c.point.y),
                        std::min(fence->bounds[0].z, c.point.z)};
    fence->bounds[1] = {std::max(fence->bounds[1].x, c.point.x), std::max(fence->bounds[1].y, c.point.y),
                        std::max(fence->bounds[1].z, c.point.z)};
  }
  fence->perimeter = start;
  return fence;
}

CQInOutNearest InOutNearestEdge(const CQInOutFence& fence, const QVec3& x) {
  CQInOutNearest best;
  const int32_t n = fence.Count();
  for (int32_t k = 0; k < n; ++k) {
    // Starts with the closing edge, then goes on from edge 0. As only a strictly smaller distance
    // replaces the best, a point nearest to a shared corner goes to the edge visited first: at
    // corner 0 that is the closing edge.
    const int32_t i = k == 0 ? n - 1 : k - 1;
    float a, s;
    const float distance = edgeDistance(fence, i, x, &a, &s);
    if (distance < best.distance) best = {i, distance, a, s};
  }
  return best;
}

// A point on the edge, moved half a unit against the normal to the allowed side. The along value
// is held within the edge: on one of length 40, 55 becomes 40 and -3 becomes 0. An index out of
// range gives the origin, so callers check the edge first.
QVec3 InOutEdgePoint(const CQInOutFence& fence, int32_t edge, float along) {
  if (edge < 0 || edge >= fence.Count()) return {0.0f, 0.0f, 0.0f};
  const CQInOutEdge& e = fence.corners[static_cast<size_t>(edge)];
  const float a = std::min(along, e.length);
  const QVec3 p = a > 0.0f ? add(e.point, scaled(e.direction, a)) : e.point;
  return add(p, scaled(e.normal, -0.5f));
}

// ---- groups ----

CQInOutGroup::~CQInOutGroup() {
  for (CQInOutFence* fence : fences) delete fence;
}

// The group takes ownership and deletes the fence in its destructor. Its bounds only grow.
void CQInOutGroup::Add(CQInOutFence* fence) {
  if (!fence) return;
  fences.push_back(fence);
  bounds[0] = {std::min(bounds[0].x, fence->bounds[0].x), std::min(bounds[0].y, fence->bounds[0].y),
               std::min(bounds[0].z, fence->bounds[0].z)};
  bounds[1] = {std::max(bounds[1].x, fence->bounds[1].x), std::max(bounds[1].y, fence->bounds[1].y),
               std::max(bounds[1].z, fence->bounds[1].z)};
}

// Must precede the first Analyse of a query, since crossings and ray counts add up from fence to
// fence and Decide changes the start point.
void CQInOutGroup::Reset(const QVec3& from, const QVec3& to, uint8_t mode) {
  query = CQInOutQuery{};
  query.from = from;
  query.to = to;
  query.mode = mode;
  query.result = to;
  const float length = len2(sub(to, from));
  // A tenth of a unit expressed as a fraction of the way, for stepping back just before a
  // crossing.
  query.stepFraction = length > 0.0f ? 0.1f / length : 0.0f;
}

// Intersects the endless line through the way with the fence and counts hits ahead of the start
// and behind the end. An odd count means that the end in question is inside the polygon. The fence
// is recorded in the query only if it is entered earlier than the one held so far, or if both ends
// are forbidden without a crossing.
void CQInOutGroup::Analyse(CQInOutFence* fence) {
  if (!fence || !fence->active || fence->Count() < 3) return;
  CQInOutQuery& q = query;
  QVec3 w = sub(q.to, q.from);
  w.y = 0.0f;
  // A way of no length still needs a ray to tell inside from outside.
  const bool degenerate = len2(w) < 1e-6f;
  if (degenerate) w = {1.0f, 0.0f, 0.0f};

  // A way wholly beside a fence whose inside is forbidden cannot cross it
  // nor start or end on its forbidden side.
  if (fence->parity == 0 && (std::max(q.from.x, q.to.x) < fence->bounds[0].x ||
                             std::min(q.from.x, q.to.x) > fence->bounds[1].x ||
                             std::max(q.from.z, q.to.z) < fence->bounds[0].z ||
                             std::min(q.from.z, q.to.z) > fence->bounds[1].z))
    return;
  int32_t edgeA = -1, edgeB = -1, forward = 0, backward = 0, crossings = 0;
  float tA = kInOutFar, tB = 0.0f;
  const int32_t n = fence->Count();
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = k == 0 ? n - 1 : k - 1;
    const QVec3& p = fence->corners[static_cast<size_t>(i)].point;
    const QVec3& e = fence->corners[static_cast<size_t>(fence->Next(i))].point;
    const float sp = cross2(w, sub(p, q.from)), se = cross2(w, sub(e, q.from));
    // Zero belongs to the positive side, so a line through a corner from one side of the fence to
    // the other counts one of the two edges there, not both. This keeps the odd and even counts
    // right.
    if ((sp < 0.0f) == (se < 0.0f)) continue;
    const QVec3 pe = sub(e, p);
    const float denominator = cross2(w, pe);
    if (denominator == 0.0f) continue;
    const float t = cross2(sub(p, q.from), pe) / denominator;
    if (t > 0.0f) ++forward;
    // For a real way this is the ray from its end back past its start, hence t below 1. Without
    // length both ends are the same point, so the ray simply runs the other way from t = 0.
    if (t < (degenerate ? 0.0f : 1.0f)) ++backward;
    if (!degenerate && t > 0.0f && t < 1.0f) {
      ++crossings;
      if (t < tA) {
        tA = t;
        edgeA = i;
      }
      if (t > tB) {
        tB = t;
        edgeB = i;
      }
    }
  }
  // A way that only clips a corner does not count.
  if (edgeA >= 0 && edgeB >= 0 && edgeA != edgeB) {
    const CQInOutEdge& a = fence->corners[static_cast<size_t>(edgeA)];
    // Looks a tenth of a unit before the entry. If that lies within one unit of the corner shared
    // with the exit edge, or past it, the fence is left out altogether, its ray counts included.
    const QVec3 before = add(q.from, scaled(w, tA - q.stepFraction));
    const float along = dot2(sub(before, a.point), a.direction);
    if ((edgeB == fence->Next(edgeA) && along > a.length - 1.0f) || (edgeB == fence->Previous(edgeA) && along < 1.0f))
      return;
  }
  // With parity 0 an odd count is forbidden, with parity 1 an even one. A start inside a red
  // square has one hit ahead, and 1 differs from 0, so it is forbidden; for a blue square the same
  // start is allowed.
  const bool fromForbidden = (forward & 1) != fence->parity;
  const bool toForbidden = (backward & 1) != fence->parity;
  if ((edgeA >= 0 && tA < q.tA) || (edgeA < 0 && fromForbidden && toForbidden)) {
    q.fence = fence;
    q.edgeA = edgeA;
    // A fence without a crossing stores the far value, so a fence analysed later that really is
    // crossed can still replace it.
    q.tA = edgeA >= 0 ? tA : kInOutFar;
    q.edgeB = edgeB;
    q.tB = tB;
    q.hasPointA = q.hasPointB = false;
    q.nearest = InOutNearestEdge(*fence, q.from);
    q.fromForbidden = fromForbidden;
    q.toForbidden = toForbidden;
  }
  // These totals include fences that did not become the recorded one; Decide uses the crossing
  // total to tell whether the way is clear.
  q.crossings += crossings;
  q.forwardRays += forward;
  q.backwardRays += backward;
}

// Tests the straight line against active fences only, with their moved points. Boxes are compared
// first, by fence and then by edge, so the exact test runs on few edges.
bool CQInOutGroup::Crosses(const QVec3& a, const QVec3& b) const {
  const float lo[2] = {std::min(a.x, b.x), std::min(a.z, b.z)};
  const float hi[2] = {std::max(a.x, b.x), std::max(a.z, b.z)};
  for (const CQInOutFence* fence : fences) {
    if (!fence->active) continue;
    if (hi[0] < fence->bounds[0].x || lo[0] > fence->bounds[1].x || hi[1] < fence->bounds[0].z ||
        lo[1] > fence->bounds[1].z)
      continue;
    const int32_t n = fence->Count();
    for (int32_t i = 0; i < n; ++i) {
      const QVec3& p = fence->corners[static_cast<size_t>(i)].point;
      const QVec3& e = fence->corners[static_cast<size_t>(fence->Next(i))].point;
      if ((p.x < lo[0] && e.x < lo[0]) || (p.x > hi[0] && e.x > hi[0]) || (p.z < lo[1] && e.z < lo[1]) ||
          (p.z > hi[1] && e.z > hi[1]))
        continue;
      if (segmentsCross(a, b, p, e)) return true;
    }
  }
  return false;
}

// The shorter way round between the starts of two edges: with a perimeter of 1000, starts at 100
// and 900 are 200 apart, not 800. Needs a recorded fence; a bad index gives the far value, which
// makes a via too costly to choose.
float CQInOutGroup::AlongFence(int32_t a, int32_t b) const {
  const CQInOutFence& f = *query.fence;
  if (a < 0 || b < 0 || a >= f.Count() || b >= f.Count()) return kInOutFar;
  const float d = std::fabs(f.corners[static_cast<size_t>(a)].start - f.corners[static_cast<size_t>(b)].start);
  return std::min(d, f.perimeter - d);
}

// Goes one edge on from fromEdge, in the shorter direction toward toEdge, and aims at the middle
// of that neighbour's outer side. If a fence blocks the view, it aims at the corner between the
// two edges instead. It adds to the status set by the caller: 1 or 2 forwards, 3 or 4 backwards,
// the higher number for the corner.
void CQInOutGroup::NextCorner(int32_t fromEdge, int32_t toEdge, QVec3* out) {
  const CQInOutFence& f = *query.fence;
  float forward = f.corners[static_cast<size_t>(toEdge)].start - f.corners[static_cast<size_t>(fromEdge)].start;
  if (forward < 0.0f) forward += f.perimeter;
  const bool forwards = forward <= f.perimeter - forward;
  const int32_t neighbour = forwards ? f.Next(fromEdge) : f.Previous(fromEdge);
  const int32_t corner = forwards ? f.Next(fromEdge) : fromEdge;
  query.status += forwards ? 1 : 3;
  const CQInOutEdge& e = f.corners[static_cast<size_t>(neighbour)];
  QVec3 target = add(e.outerPoint, scaled(e.direction, e.length * 0.5f));
  if (Crosses(query.from, target)) {
    query.status += 1;
    target = f.corners[static_cast<size_t>(corner)].outerPoint;
  }
  *out = target;
}

// Looks for a via linked to this edge that beats walking round. The cost is the fence length from
// the entry edge to the via, the straight line to its target, and the fence length from there to
// the exit edge. Decide must therefore have set both edges and the route length. On failure
// neither status nor out is changed.
bool CQInOutGroup::ViaNear(int32_t edge, bool viasAllowed, QVec3* out) {
  CQInOutFence& f = *query.fence;
  if (!viasAllowed || edge < 0 || edge >= f.Count()) return false;
  std::vector<CQInOutViaLink>& links = f.corners[static_cast<size_t>(edge)].viaLinks;
  CQInOutViaLink* best = nullptr;
  // A via has to be strictly cheaper than the walk and also stay below the route limit.
  float bestCost = std::min(query.routeLength, f.routeLimit);
  for (CQInOutViaLink& link : links) {
    if (!link.via) continue;
    const QVec3* at = link.via->Position();
    CQAiStateDef* targetState = link.via->Target();
    const QVec3* goal = targetState ? targetState->Position() : nullptr;
    if (!at) continue;
    const float cost = AlongFence(query.edgeA, link.viaEdge) + (goal ? len2(sub(*goal, *at)) : 0.0f) +
                       AlongFence(link.targetEdge, query.edgeB);
    if (cost < bestCost) {
      bestCost = cost;
      best = &link;
    }
  }
  if (!best) return false;
  // Points into the edge's link list, so it holds only until links are added to that list or
  // cleared.
  query.via = best;
  if (best->viaEdge == edge) {
    query.status += 5;
    query.atVia = true;
    *out = *best->via->Position();
  } else {
    NextCorner(edge, best->viaEdge, out);
  }
  return true;
}

// Turns the recorded fence into one steering point and a status that tells which rule chose it.
// Cases are tried from simple to costly: clear way, way out of forbidden ground, far fence, short
// way round, long way round. It rewrites the query's start, edges and crossings, so another
// decision needs a fresh Reset and Analyse.
int32_t CQInOutGroup::Decide(bool viasAllowed, QVec3* out) {
  CQInOutQuery& q = query;
  *out = q.to;
  q.status = kInOutStatusClear;
  q.via = nullptr;
  q.atVia = false;
  q.result = q.to;
  CQInOutFence* f = q.fence;
  if (!f) return q.status;
  const QVec3 wayFrom = q.from;
  QVec3 w = sub(q.to, wayFrom);
  w.y = 0.0f;
  const float wayLength = len2(w);

  // A start only slightly on the forbidden side is treated as standing at the fence. It is moved
  // to the allowed side of the nearest edge, which becomes the entry, and later sight tests begin
  // there. With a near distance of 4, a start 3 units in goes on to a normal route instead of the
  // way out.
  if (q.fromForbidden && q.nearest.edge >= 0 && q.nearest.distance < f->nearDistance) {
    q.edgeA = q.nearest.edge;
    q.pointA = InOutEdgePoint(*f, q.edgeA, std::max(q.nearest.along, 0.0f));
    q.hasPointA = true;
    q.tA = 0.0f;
    q.from = q.pointA;
    ++q.crossings;
    q.fromForbidden = false;
  }
  // A forbidden goal cannot be reached, so the route leads to the allowed side of the edge nearest
  // to it.
  if (q.toForbidden) {
    const CQInOutNearest b = InOutNearestEdge(*f, q.to);
    if (b.edge >= 0) {
      q.edgeB = b.edge;
      q.pointB = InOutEdgePoint(*f, b.edge, std::max(b.along, 0.0f));
      q.hasPointB = true;
      ++q.crossings;
    }
  }
  if (q.crossings == 0 && !(q.fromForbidden && q.toForbidden)) return q.status;
  if (q.fromForbidden) {
    q.status = kInOutStatusWayOut;
    q.result = InOutEdgePoint(*f, q.nearest.edge, std::max(q.nearest.along, 0.0f));
    *out = q.result;
    return q.status;
  }
  if (q.edgeA < 0 || q.edgeB < 0) return q.status;

  q.status = kInOutStatusAround;
  const CQInOutEdge& a = f->corners[static_cast<size_t>(q.edgeA)];
  const CQInOutEdge& b = f->corners[static_cast<size_t>(q.edgeB)];
  // Uses the original start, because tA and tB are fractions of the original way, even if the
  // query's start was moved above.
  if (!q.hasPointA) q.pointA = add(add(wayFrom, scaled(w, q.tA)), scaled(a.normal, -0.5f));
  if (!q.hasPointB) q.pointB = add(add(wayFrom, scaled(w, q.tB)), scaled(b.normal, -0.5f));
  q.hasPointA = q.hasPointB = true;
  const int32_t a1 = f->Next(q.edgeA);
  const CQInOutEdge& aNext = f->corners[static_cast<size_t>(a1)];
  // The forward length from entry to exit: the rest of the entry edge, the edges between, and the
  // part of the exit edge. With starts of 700 and 300 and end pieces of 20 and 30 it is 450. With
  // 100 and 300 it is -150, which becomes 850 on a perimeter of 1000, so going backwards takes
  // 150.
  float c = b.start - aNext.start + len2(sub(q.pointA, aNext.point)) + len2(sub(q.pointB, b.point));
  if (c < 0.0f) c += f->perimeter;
  const bool forwards = c < f->perimeter - c;
  q.routeLength = forwards ? c : f->perimeter - c;

  QVec3 target = q.pointA;
  // Still far from the fence, so heading for the entry point is enough; corners and vias are
  // weighed once it is nearer.
  if (q.nearest.distance > f->farDistance) {
    q.status = kInOutStatusFar;
  } else if (q.routeLength <= f->routeLimit) {
    // Set before the call because ViaNear adds its own part to the status.
    q.status = kInOutStatusVia;
    if (!ViaNear(q.edgeA, viasAllowed, &target)) {
      q.status = kInOutStatusCorner;
      target = q.pointA;
      // The farthest corner along the way that from sees: walked back from
      // the exit toward the entry.
      const int32_t n = f->Count();
      // Forwards the exit edge is reached at its first corner, backwards at its last, which is the
      // next edge's corner. If no corner is seen, the entry point remains the target.
      int32_t corner = forwards ? q.edgeB : f->Next(q.edgeB);
      const int32_t last = forwards ? a1 : q.edgeA;
      for (int32_t step = 0; step < n; ++step) {
        const QVec3& outer = f->corners[static_cast<size_t>(corner)].outerPoint;
        if (!Crosses(q.from, outer)) {
          target = outer;
          break;
        }
        if (corner == last) break;
        corner = forwards ? f->Previous(corner) : f->Next(corner);
      }
    }
  } else {
    q.status = kInOutStatusLong;
    bool found = ViaNear(q.nearest.edge, viasAllowed, &target);
    // The entry edge's vias count only if the entry is less than the far distance ahead.
    if (!found && q.tA * wayLength < f->farDistance) found = ViaNear(q.edgeA, viasAllowed, &target);
    if (!found) {
      // The edge nearest to `to` among those within the route limit behind A.
      int32_t toward = -1;
      float best = kInOutFar;
      const int32_t n = f->Count();
      for (int32_t i = 0; i < n; ++i) {
        // Measured against the fence direction and wrapped at the start: on a perimeter of 30000,
        // an edge starting at 29000 lies 1500 behind an entry edge starting at 500. The entry edge
        // itself lies 0 behind and so takes part.
        float behind = a.start - f->corners[static_cast<size_t>(i)].start;
        if (behind < 0.0f) behind += f->perimeter;
        if (!(behind < f->routeLimit)) continue;
        float along, side;
        const float distance = edgeDistance(*f, i, q.to, &along, &side);
        if (distance < best) {
          best = distance;
          toward = i;
        }
      }
      if (toward < 0 || toward == q.edgeA) {
        q.status = kInOutStatusOwnEdge;
        target = add(a.outerPoint, scaled(a.direction, a.length * 0.5f));
      } else {
        q.status = kInOutStatusTowardEdge;
        int32_t fromEdge = q.edgeA;
        // Someone already walking along the fence stands at an edge other than the entry. Stepping
        // on from that edge is right only if it leads the same way round and is closer to the goal
        // edge; otherwise the step starts at the entry edge.
        if (q.nearest.edge >= 0 && q.nearest.distance < 1.5f && q.nearest.edge != q.edgeA) {
          auto way = [&](int32_t from, bool* fwd) {
            float d = f->corners[static_cast<size_t>(toward)].start - f->corners[static_cast<size_t>(from)].start;
            if (d < 0.0f) d += f->perimeter;
            *fwd = d <= f->perimeter - d;
            return *fwd ? d : f->perimeter - d;
          };
          bool fromA = false, fromNearest = false;
          const float lengthA = way(q.edgeA, &fromA);
          const float lengthNearest = way(q.nearest.edge, &fromNearest);
          if (fromA == fromNearest && lengthNearest < lengthA) fromEdge = q.nearest.edge;
        }
        NextCorner(fromEdge, toward, &target);
      }
    }
  }
  q.result = target;
  *out = target;
  return q.status;
}

// ---- selector ----

CQInOutSelector InOutSelectorFor(int32_t gameType, int32_t missionIndex) {
  CQInOutSelector s;
  s.gameType = gameType;
  const char* suffix = nullptr;
  switch (gameType) {
    case 1:
      suffix = "m";
      s.numbered = true;
      s.groupCount = 10;
      s.selected = missionIndex - 1;
      break;
    case 2:
      suffix = "ia";
      s.groupCount = 1;
      break;
    case 4:
      suffix = "t";
      s.groupCount = 1;
      break;
    case 5:
      suffix = "sa";
      s.numbered = true;
      s.groupCount = 10;
      s.selected = missionIndex - 1;
      break;
    default:
      return s;
  }
  std::snprintf(s.prefix, sizeof s.prefix, "%s%s", "inout", suffix);
  s.prefixLength = static_cast<int32_t>(std::strlen(s.prefix));
  s.enabled = true;
  return s;
}

// Ignores case. Unnumbered selectors need the whole name to match; numbered ones need the prefix
// and then digits alone. With the prefix "inoutm", "inoutm3" and "inoutm03" give 2, while
// "inoutm11" and "inoutm3b" give -1.
int32_t InOutSelectorGroupOf(const CQInOutSelector& s, const char* childName) {
  if (!s.enabled || !childName) return -1;
  if (!s.numbered) return strcasecmp(childName, s.prefix) == 0 ? 0 : -1;
  if (strncasecmp(childName, s.prefix, static_cast<size_t>(s.prefixLength)) != 0) return -1;
  const char* digits = childName + s.prefixLength;
  // Six digits at most keep the number from overflowing.
  if (!*digits || std::strlen(digits) > 6) return -1;
  int32_t number = 0;
  for (const char* c = digits; *c; ++c) {
    if (!std::isdigit(static_cast<unsigned char>(*c))) return -1;
    number = number * 10 + (*c - '0');
  }
  return number >= 1 && number <= s.groupCount ? number - 1 : -1;
}

// ---- whole queries ----

bool InOutGroupRoute(CQInOutGroup* group, CQInOutRoute* route, const QVec3& from, const QVec3& to, QVec3* out,
                     uint8_t mode, bool viasAllowed, uint32_t frame, const QVec3& vehiclePosition) {
  if (route) {
    // Clears the last result but leaves the fence, which is still needed below as the one followed
    // in the previous query.
    route->fromForbidden = route->toForbidden = route->detour = 0;
    route->status = 0;
    route->viaLink = nullptr;
    route->atVia = 0;
    route->from = route->target = {0.0f, 0.0f, 0.0f};
    route->queryFrame = frame;
  }
  QVec3 target = to;
  if (!group) {
    if (route) {
      route->fence = nullptr;
      route->nearestEdge = nullptr;
    }
    if (out) *out = to;
    return false;
  }
  CQInOutFence* last = route ? route->fence : nullptr;
  // The remembered pointer is only compared until it is found in this group, so a fence of another
  // group is never read.
  if (last && std::find(group->fences.begin(), group->fences.end(), last) == group->fences.end()) last = nullptr;
  group->Reset(from, to, mode);
  // The fence followed last is asked alone first, so a detour around it goes on even where another
  // fence would be crossed earlier.
  if (last && last->active) {
    group->Analyse(last);
    group->Decide(viasAllowed, &target);
  }
  // Decide copies the goal unchanged when nothing is in the way, so exact comparison is enough.
  // The new Reset is needed because the first decision changed the query.
  if (target.x == to.x && target.y == to.y && target.z == to.z) {
    group->Reset(from, to, mode);
    for (CQInOutFence* fence : group->fences)
      if (fence != last) group->Analyse(fence);
    group->Decide(viasAllowed, &target);
  }
  const CQInOutQuery& q = group->query;
  const bool detour = !(target.x == to.x && target.y == to.y && target.z == to.z);
  // Fence points carry heights of their own; the target given out takes the goal's height.
  target.y = to.y;
  if (route) {
    route->from = from;
    route->target = target;
    route->resultPoint = q.result;
    route->fromForbidden = q.fromForbidden;
    route->toForbidden = q.toForbidden;
    route->detour = detour;
    route->fence = q.fence;
    route->nearestEdge = q.fence && q.nearest.edge >= 0 ? &q.fence->corners[static_cast<size_t>(q.nearest.edge)] : nullptr;
    route->edgeDistance = q.nearest.distance;
    route->status = q.status;
    route->viaLink = q.via;
    route->atVia = q.atVia;
    // While the start is forbidden, the earlier allowed position and its frame stay as they were.
    if (!q.fromForbidden) {
      route->allowedPosition = vehiclePosition;
      route->positionRecorded = 1;
      route->allowedFrame = frame;
    }
  }
  if (out) *out = target;
  return detour;
}

// Links a via to every fence that passes within 100 units of it, active or not, and reports an
// error if there is none. The stored pointers are not owned, so program and via must live until
// the links are cleared.
bool InOutGroupBindVia(CQInOutGroup* group, CQAiProgram* program, CQAiViaStateDef* via, const char* programName) {
  if (!group || !via || !via->Position()) return false;
  const QVec3 at = *via->Position();
  CQAiStateDef* targetState = via->Target();
  const QVec3* goal = targetState ? targetState->Position() : nullptr;
  bool taken = false;
  for (CQInOutFence* fence : group->fences) {
    const CQInOutNearest nearest = InOutNearestEdge(*fence, at);
    if (nearest.edge < 0 || !(nearest.distance < 100.0f)) continue;
    CQInOutViaLink link;
    link.program = program;
    link.via = via;
    link.viaEdge = nearest.edge;
    // Without a target position the via's own edge stands in, so the last part of the cost is
    // counted from there.
    link.targetEdge = goal ? InOutNearestEdge(*fence, *goal).edge : nearest.edge;
    fence->viaLinks.push_back(link);
    const float origin = fence->corners[static_cast<size_t>(nearest.edge)].start;
    for (CQInOutEdge& edge : fence->corners) {
      const float d = std::fabs(edge.start - origin);
      // Compares edge starts along the fence, the shorter way round. The nearest edge is 0 from
      // itself and so passes.
      if (std::min(d, fence->perimeter - d) > 100.0f) continue;
      // An edge keeps one link for the same program and target, the first one bound; two vias
      // without a target count as the same.
      const bool held = std::any_of(edge.viaLinks.begin(), edge.viaLinks.end(), [&](const CQInOutViaLink& l) {
        return l.program == program && l.via && l.via->Target() == targetState;
      });
      if (!held) edge.viaLinks.push_back(link);
    }
    taken = true;
  }
  if (!taken)
    qErrReportf(kQErrLevel, __FILE__, __LINE__,
                "net \"%s\" containing via node at position (%g, %g, %g) for fence \"%s\" was not associated with any "
                "fences",
                programName ? programName : "", static_cast<double>(at.x), static_cast<double>(at.y),
                static_cast<double>(at.z), via->FenceName());
  return taken;
}

// Drops the links but leaves fences and their active state alone. Link pointers kept from earlier
// queries end here.
void InOutGroupRewind(CQInOutGroup* group) {
  if (!group) return;
  for (CQInOutFence* fence : group->fences) {
    fence->viaLinks.clear();
    for (CQInOutEdge& edge : fence->corners) edge.viaLinks.clear();
  }
}

void InOutGroupAnimEvent(CQInOutGroup* group, const char* name, int32_t code) {
  if (!group || !name) return;
  // Among fences of that name only those of the picked colour stay active: code 57 turns the
  // yellow ones on and the red, blue and cyan ones off. Fences with other names keep their state.
  const int32_t picked = code == 57 ? kInOutYellow : code == 59 ? kInOutCyan : code == 60 ? kInOutBlue : kInOutRed;
  for (CQInOutFence* fence : group->fences)
    if (fence->name == name) fence->active = fence->colourClass == picked;
}
