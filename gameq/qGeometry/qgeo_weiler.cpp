// The Weiler-Atherton clipper. Both boundaries are held twice (a forward
// list and a copy for the other side), split at every contact, relinked at
// the crossings, and each resulting contour is classified by the polygons
// its edges came from. Degenerate contacts are resolved by fixed tolerances
// and the tables below.
#include "qgeo_weiler.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "qerr.h"

namespace {

constexpr const char* kSource = "qgeo_weiler.cpp";
// These bits are ORed along a finished contour to tell what it is. Forward edges start as 1
// (region) or 2 (subject), copies of either as 4. Region and subject forward edges together give
// 3, the overlap; subject forward edges closed by region copies give 2 | 4 = 6, the outside;
// region forward edges closed by subject copies give 1 | 4 = 5, region only.
constexpr uint32_t kRegion = 1, kSubject = 2, kCopy = 4;

void trace(const char* text) { qTrace(1, kSource, 0, text); }

}  // namespace

// One edge of a boundary list.
struct QWeilerNode {
  // After the relinking, prev and next need not mirror each other: two nodes may name each other
  // as next when one of them runs the other way. The orienting walk in step() repairs that, so
  // nothing before it may rely on next->prev being the node itself.
  QWeilerNode* prev;
  QWeilerNode* next;
  uint32_t flags;
  // The end points are borrowed pointers into the region copy, the caller's subject array or a
  // crossing record. None of these may move or be resized while the lists are in use. Code that
  // tests whether two edges meet compares these pointers, not the coordinates.
  float* start;
  float* end;
  // Set whenever an end point is moved; boxOf() recomputes the box on the next use. Moving start
  // or end without setting it would let the box test in weilerIntersect() drop a pair that does
  // meet.
  uint32_t boxStale;
  float box[4];
  QWeilerCrossing* xStart;
  QWeilerCrossing* xEnd;
  // Set only on the node that heads a contour. A contour record is live while its first node
  // points back at it.
  struct WContour* contour;
  // Bookkeeping of our own: which polygon and which list the node belongs
  // to, its twin in the other list of that polygon, and its original index.
  uint8_t subject;
  uint8_t copy;
  // The twin has the same end points in the other list. A freshly inserted node has none until
  // segForward() or pairTwins() sets it.
  QWeilerNode* twin;
  // Row number in the side tables; -1 for a piece made by a split, which has no row.
  int32_t index;
};

struct WContour {
  // The OR of the flags of the edges walked, filled in by classifyContours(); gatherContours()
  // sorts the contours by it.
  uint32_t state;
  // Null once a walk from another head has passed through this node and taken the ring over.
  QWeilerNode* first;
  int32_t count;
};

namespace {

// A growable store whose elements never move while a clip uses them.
template <typename T>
class Store {
 public:
  T* take() {
    // A new block is added only when all existing ones are full, so after reset() the old blocks
    // are filled again first. With 128 elements to a block, element 130 is slot 2 of block 1.
    // Growing the outer vector moves the block pointers, not the elements, so pointers already
    // handed out stay valid.
    if (used_ == blocks_.size() * kBlock) blocks_.emplace_back(new T[kBlock]);
    T* t = &blocks_[used_ / kBlock][used_ % kBlock];
    ++used_;
    *t = T{};
    return t;
  }
  // Keeps the blocks, but pointers from the clip before now name records that take() will clear
  // and hand out again.
  void reset() { used_ = 0; }
  size_t size() const { return used_; }
  T& at(size_t i) { return blocks_[i / kBlock][i % kBlock]; }

 private:
  static constexpr size_t kBlock = 128;
  std::vector<std::unique_ptr<T[]>> blocks_;
  size_t used_ = 0;
};

// Twice the signed area of a, b, x. It is negative to the left of a->b and positive to the right:
// for a = (0,0), b = (1,0), x = (0,1) it gives 0*0 - 1*1 = -1. On a counter-clockwise boundary
// negative therefore means the inner side. The value grows with the edge length, so it is not a
// distance.
float side(const float* a, const float* b, const float* x) {
  return (x[0] - a[0]) * (b[1] - a[1]) - (x[1] - a[1]) * (b[0] - a[0]);
}

// The tolerance applies to each axis on its own, and the third component, the height, is not
// compared.
bool near2(const float* a, const float* b, float tol) {
  return std::fabs(a[0] - b[0]) <= tol && std::fabs(a[1] - b[1]) <= tol;
}

}  // namespace

struct QWeilerState {
  int mode = 0;
  // 0 leaves points as they are, 1 exchanges the first and third components, 2 the second and
  // third; see swapPlane().
  int plane = 0;
  QWeilerResult* result = nullptr;
  std::vector<float> region;  // owned copy
  int regionCount = 0;
  // The caller's array, not a copy. It is changed in place for the length of a clip, and finish()
  // or fail() puts it back.
  float* subject = nullptr;
  int subjectCount = 0;
  Store<QWeilerNode> nodes;
  Store<WContour> contours;
  Store<QWeilerCrossing> crossings;
  std::vector<QGeoPolyEntry> outInside, outOutside, outRegion;
  // Flat triples for the three output lists together. A QGeoPolyEntry refers to it by float index,
  // so a contour that begins at the fifth point has offset 12.
  std::vector<float> outPoints;
  std::vector<float> sideSR;  // subject points x (region points + 1)
  std::vector<float> sideRS;  // region points x (subject points + 1)
  float origin[2] = {0, 0};
  bool hasOrigin = false;
  // True when no contour of the last classification has both region and subject bits, which means
  // that the boundaries touch at most.
  bool noMixed = false;
  QWeilerNode* regionHead = nullptr;
  QWeilerNode* regionCopyHead = nullptr;
  QWeilerNode* subjectHead = nullptr;
  QWeilerNode* subjectCopyHead = nullptr;
  bool failed = false;
};

namespace {

// ---- lists ----------------------------------------------------------------------------

void refreshBox(QWeilerNode* n) {
  n->box[0] = std::fmin(n->start[0], n->end[0]);
  n->box[1] = std::fmin(n->start[1], n->end[1]);
  n->box[2] = std::fmax(n->start[0], n->end[0]);
  n->box[3] = std::fmax(n->start[1], n->end[1]);
  n->boxStale = 0;
}

const float* boxOf(QWeilerNode* n) {
  if (n->boxStale) refreshBox(n);
  return n->box;
}

// Overwrites the head's back pointer, so a record that pointed at this node before stops being
// live.
WContour* newContour(QWeilerState* s, QWeilerNode* head) {
  WContour* c = s->contours.take();
  c->first = head;
  head->contour = c;
  return c;
}

// Builds the forward list and its copy over n points; returns the forward head.
QWeilerNode* weilerInit(QWeilerState* s, float* points, int n, uint32_t flags, bool subject) {
  // Index tables for wiring both rings, since each node needs neighbours and a twin that must
  // exist first. The copy runs the same way round as the forward list and shares its points.
  std::vector<QWeilerNode*> fwd(n), cpy(n);
  for (int i = 0; i < n; ++i) fwd[i] = s->nodes.take();
  for (int i = 0; i < n; ++i) cpy[i] = s->nodes.take();
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 2; ++k) {
      QWeilerNode* node = k ? cpy[i] : fwd[i];
      std::vector<QWeilerNode*>& list = k ? cpy : fwd;
      node->prev = list[(i + n - 1) % n];
      node->next = list[(i + 1) % n];
      // Copies get only the copy bit, not the bit of their polygon; the states 5 and 6 depend on
      // this.
      node->flags = k ? kCopy : flags;
      node->start = points + 3 * i;
      // The last edge closes the ring: with n = 4, edge 3 runs from point 3 to point 0.
      node->end = points + 3 * ((i + 1) % n);
      node->subject = subject;
      node->copy = static_cast<uint8_t>(k);
      node->twin = k ? fwd[i] : cpy[i];
      node->index = i;
      refreshBox(node);
    }
  }
  newContour(s, fwd[0]);
  newContour(s, cpy[0]);
  if (subject) {
    s->subjectHead = fwd[0];
    s->subjectCopyHead = cpy[0];
  } else {
    s->regionHead = fwd[0];
    s->regionCopyHead = cpy[0];
  }
  return fwd[0];
}

// Inserts a node from p to x's old end after x.
QWeilerNode* insertAfter(QWeilerState* s, QWeilerNode* x, float* p) {
  QWeilerNode* n = s->nodes.take();
  n->prev = x;
  n->next = x->next;
  // The old successor must be hooked up before x->next is overwritten, or it could no longer be
  // reached from x.
  x->next->prev = n;
  x->next = n;
  n->flags = x->flags;
  n->start = p;
  // Both x and the new node end at the old end for now. The caller has to move x's end to p
  // afterwards, which is why x's box is marked stale here.
  n->end = x->end;
  // The crossing at the old end now ends the new piece.
  n->xEnd = x->xEnd;
  x->xEnd = nullptr;
  n->subject = x->subject;
  n->copy = x->copy;
  n->index = -1;
  n->boxStale = 1;
  x->boxStale = 1;
  return n;
}

// Split of x and its copy at p (x keeps its end; the caller moves it).
void segForward(QWeilerState* s, QWeilerNode* x, float* p, uint32_t extraFwd = 0, uint32_t extraCopy = 0) {
  // Splitting both lists at the same point keeps the twins equal in shape. The extra flags go to
  // the new pieces alone, not to x.
  QWeilerNode* a = insertAfter(s, x, p);
  QWeilerNode* b = insertAfter(s, x->twin, p);
  a->twin = b;
  b->twin = a;
  a->flags |= extraFwd;
  b->flags |= extraCopy;
}

// Moves the edge and its twin together; moving one alone would let the forward list and the copy
// describe different boundaries.
void setEnd(QWeilerNode* x, float* p) {
  x->end = p;
  x->twin->end = p;
  x->boxStale = x->twin->boxStale = 1;
}
void setStart(QWeilerNode* x, float* p) {
  x->start = p;
  x->twin->start = p;
  x->boxStale = x->twin->boxStale = 1;
}

// Takes x out of its ring but leaves x's own links as they were. If x headed a contour, the
// contour and the stored subject head pass to the next node. The ring must hold another node,
// because a lone node would become its own successor again. Region heads are not updated here, so
// this is for subject nodes.
void unlink(QWeilerState* s, QWeilerNode* x) {
  x->prev->next = x->next;
  x->next->prev = x->prev;
  if (x->contour) {
    WContour* c = x->contour;
    c->first = x->next;
    x->next->contour = c;
    x->contour = nullptr;
    if (x == s->subjectHead) s->subjectHead = x->next;
    if (x == s->subjectCopyHead) s->subjectCopyHead = x->next;
  }
}

// ---- point in polygon -------------------------------------------------------------------

// +1 inside, -1 outside, 0 on an edge or a vertex.
int pointInPolygon(const float* p, const float* poly, int n) {
  // Even-odd test: a ray towards larger first coordinates flips the state at each edge it meets.
  // The boundary test comes first, because a point on an edge would otherwise fall to either side
  // by rounding.
  bool inside = false;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const float* a = poly + 3 * j;
    const float* b = poly + 3 * i;
    if (side(a, b, p) == 0.0f && p[0] >= std::fmin(a[0], b[0]) && p[0] <= std::fmax(a[0], b[0]) &&
        p[1] >= std::fmin(a[1], b[1]) && p[1] <= std::fmax(a[1], b[1]))
      return 0;
    // The half-open comparison counts a vertex at the height of the ray for just one of two edges
    // passing through it. It also shuts out edges level with the ray, so the division below has no
    // zero divisor.
    if ((a[1] > p[1]) != (b[1] > p[1])) {
      float x = a[0] + (p[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
      if (x > p[0]) inside = !inside;
    }
  }
  return inside ? 1 : -1;
}

// ---- weeding of coincident edges ----------------------------------------------------------

bool between(const float* x, const float* a, const float* b) {
  // Expects x to lie on the line of a and b already and compares a single coordinate: the second
  // when the edge is upright to within 0.00001, otherwise the first.
  if (std::fabs(a[0] - b[0]) < 0.00001f) return x[1] >= std::fmin(a[1], b[1]) && x[1] <= std::fmax(a[1], b[1]);
  return x[0] >= std::fmin(a[0], b[0]) && x[0] <= std::fmax(a[0], b[0]);
}

// Says which end points lie within the other edge: 8 for r0, 4 for r1, 2 for s0, 1 for s1. With r
// from 0 to 6 and s from 3 to 10 on one line, r1 lies in s and s0 in r, giving 4 + 2 = 6. Ends
// count as within, so edges that merely touch also get a code.
int betweenCode(const float* r0, const float* r1, const float* s0, const float* s1) {
  return (between(r0, s0, s1) ? 8 : 0) | (between(r1, s0, s1) ? 4 : 0) | (between(s0, r0, r1) ? 2 : 0) |
         (between(s1, r0, r1) ? 1 : 0);
}

// For two edges on one line. A coordinate that does not change along an edge agrees with both
// directions, so upright and level edges are decided by the other coordinate.
bool sameWay(const float* r0, const float* r1, const float* s0, const float* s1) {
  bool x = (r1[0] >= r0[0] && s1[0] >= s0[0]) || (r1[0] <= r0[0] && s1[0] <= s0[0]);
  bool y = (r1[1] >= r0[1] && s1[1] >= s0[1]) || (r1[1] <= r0[1] && s1[1] <= s0[1]);
  return x && y;
}

bool apart(const float* a, const float* b) {
  return std::fabs(a[0] - b[0]) > 0.001f || std::fabs(a[1] - b[1]) > 0.001f;
}

// The side value of a point against an edge, from the tables while both are original.
float sideOf(QWeilerState* s, QWeilerNode* edge, const float* point, int pointIndex, bool pointIsRegion) {
  // A table value is used only while the edge still has its original index and start pointer and
  // the point is an original vertex. Split pieces have index -1 and moved starts point elsewhere;
  // those cases are computed directly below.
  if (edge->index >= 0 && pointIndex >= 0 && edge->start == (edge->subject ? s->subject : s->region.data()) + 3 * edge->index) {
    if (pointIsRegion && edge->subject)
      return s->sideSR[edge->index * (s->regionCount + 1) + pointIndex];
    if (!pointIsRegion && !edge->subject)
      return s->sideRS[edge->index * (s->subjectCount + 1) + pointIndex];
  }
  return side(edge->start, edge->end, point);
}

// Recognises a vertex by its address, not its position. A crossing point, or a point borrowed from
// the other polygon when an edge was shortened, gives -1.
int pointIndexOf(QWeilerState* s, const float* p, bool region) {
  const float* base = region ? s->region.data() : s->subject;
  int n = region ? s->regionCount : s->subjectCount;
  if (p < base || p >= base + 3 * n) return -1;
  return static_cast<int>((p - base) / 3);
}

// Compares each region edge with the subject ring and makes sure a shared stretch is kept by one
// polygon only, with the flags of both. The other polygon is shortened, split or loses the edge,
// leaving a gap that the kept edge bridges. This has to run before weilerIntersect(), which
// expects at most touching ends between edges on one line.
bool weedOutCoincident(QWeilerState* s) {
  QWeilerNode* r = s->regionHead;
  do {
    QWeilerNode* sn = s->subjectHead;
    QWeilerNode* stop = sn;
    bool first = true;
    while (first || sn != stop) {
      first = false;
      // Read before the edge is split or unlinked, so the walk goes on with the old neighbour. A
      // piece split off sn is not compared with this region edge again, whereas one split off r is
      // reached later by r->next.
      QWeilerNode* nextS = sn->next;
      float* r0 = r->start;
      float* r1 = r->end;
      float* s0 = sn->start;
      float* s1 = sn->end;
      float a = sideOf(s, sn, r0, pointIndexOf(s, r0, true), true);
      float b = sideOf(s, sn, r1, pointIndexOf(s, r1, true), true);
      float c = sideOf(s, r, s0, pointIndexOf(s, s0, false), false);
      float d = sideOf(s, r, s1, pointIndexOf(s, s1, false), false);
      // The four values together say that both edges lie on one line. They scale with edge length,
      // so the same offset counts for more on a long edge than on a short one.
      if (std::fabs(a) < 0.00001f && std::fabs(b) < 0.00001f && std::fabs(c) < 0.00001f && std::fabs(d) < 0.00001f) {
        int code = betweenCode(r0, r1, s0, s1);
        bool same = sameWay(r0, r1, s0, s1);
        QWeilerNode* R = r;
        QWeilerNode* C = r->twin;
        QWeilerNode* S = sn;
        QWeilerNode* T = sn->twin;
        switch (code) {
          // The subject edge lies inside the region edge. With r 0->10 and s 3->6, r becomes 0->3,
          // a new piece runs 6->10, and s keeps 3->6 with flags 2 | 1 = 3. If s runs 6->3 it takes
          // the region copy's flags instead, 2 | 4 = 6, and its twin gets 4 | 1 = 5.
          case 3:
            if (same) {
              segForward(s, R, s1);
              setEnd(R, s0);
              S->flags |= R->flags;
              T->flags |= C->flags;
            } else {
              segForward(s, R, s0);
              setEnd(R, s1);
              S->flags |= C->flags;
              T->flags |= R->flags;
            }
            break;
          // A partial overlap running opposite ways, kept by the region. With r 0->6 and s 10->3,
          // r becomes 0->3, the new piece 3->6 takes the subject copy's flags, giving 1 | 4 = 5,
          // and s becomes 10->6. Edges that only touch at their ends are left to
          // weilerIntersect().
          case 5:
            if (apart(r1, s1)) {
              segForward(s, R, s1, T->flags, S->flags);
              setEnd(R, s1);
              setEnd(S, r1);
            }
            break;
          // A partial overlap running the same way, kept by the subject. With r 0->6 and s 3->10,
          // s is split at 6, r shrinks to 0->3, and s 3->6 collects flags 3.
          case 6:
            if (apart(r1, s0)) {
              segForward(s, S, r1);
              setEnd(S, r1);
              setEnd(R, s0);
              S->flags |= R->flags;
              T->flags |= C->flags;
            }
            break;
          case 7:
            // The subject edge lies within the region edge and shares its
            // end: as code 3 without the split (with the branches the other
            // way round, an edge running the same way kept the overlap twice
            // and gave it the far side's flags).
            if (same) {
              setEnd(R, s0);
              S->flags |= R->flags;
              T->flags |= C->flags;
            } else {
              setEnd(R, s1);
              S->flags |= C->flags;
              T->flags |= R->flags;
            }
            break;
          // The same-way overlap from the other end, kept by the region. With r 3->10 and s 0->6,
          // r is split at 6, s shrinks to 0->3, and r 3->6 collects flags 3.
          case 9:
            if (apart(r0, s1)) {
              segForward(s, R, s1);
              setEnd(R, s1);
              setEnd(S, r0);
              R->flags |= S->flags;
              C->flags |= T->flags;
            }
            break;
          // Opposite ways with both starts inside the overlap. With r 3->10 and s 6->0, r is split
          // at 6, s now starts at 3, and r 3->6 takes the subject copy's flags.
          case 10:
            if (apart(r0, s0)) {
              segForward(s, R, s0);
              setEnd(R, s0);
              setStart(S, r0);
              R->flags |= T->flags;
              C->flags |= S->flags;
            }
            break;
          case 11:
            if (same) {
              setStart(R, s1);
              S->flags |= R->flags;
              T->flags |= C->flags;
            } else {
              setStart(R, s0);
              S->flags |= C->flags;
              T->flags |= R->flags;
            }
            break;
          case 12:
            if (same) {
              segForward(s, S, r1);
              setEnd(S, r0);
            } else {
              segForward(s, S, r0);
              setEnd(S, r1);
            }
            R->flags |= S->flags;
            C->flags |= T->flags;
            break;
          case 13:
            if (same) {
              setEnd(S, r0);
              R->flags |= S->flags;
              C->flags |= T->flags;
            } else {
              setEnd(S, r1);
              R->flags |= T->flags;
              C->flags |= S->flags;
            }
            break;
          case 14:
            if (same) {
              setStart(S, r1);
              R->flags |= S->flags;
              C->flags |= T->flags;
            } else {
              setStart(S, r0);
              R->flags |= T->flags;
              C->flags |= S->flags;
            }
            break;
          // The edges coincide, so the region edge stays with both sets of flags and the subject
          // edge leaves its ring in both lists.
          case 15:
            if (same) {
              R->flags |= S->flags;
              C->flags |= T->flags;
            } else {
              R->flags |= T->flags;
              C->flags |= S->flags;
            }
            // The last subject edge cannot be taken out, since the ring would have no head left;
            // the caller treats this as a failed clip.
            if (S->next == S) {
              trace("WeedOut Error: B_COMPLETELY_INSIDE_A");
              return false;
            }
            if (sn == stop) stop = nextS;
            unlink(s, S);
            unlink(s, T);
            break;
          default:
            break;
        }
      }
      sn = nextS;
    }
    // Also visits a piece that was split off r just now, because it was inserted right behind r.
    r = r->next;
  } while (r != s->regionHead);
  return true;
}

// ---- crossings ------------------------------------------------------------------------------

// Contact table, index 27 c(g) + 9 c(o) + 3 c(t) + c(v).
constexpr uint8_t kContact[81] = {
    0, 0,  0, 0,  2, 0,  0, 0,  0,  //
    0, 2,  2, 14, 2, 2,  8, 23, 2,  //
    0, 2,  2, 13, 2, 2,  5, 22, 0,  //
    0, 18, 6, 2,  2, 15, 2, 2,  0,  //
    0, 2,  2, 2,  3, 2,  2, 2,  0,  //
    0, 2,  2, 12, 2, 2,  7, 21, 0,  //
    0, 19, 4, 2,  2, 16, 2, 2,  0,  //
    2, 20, 9, 2,  2, 17, 2, 2,  0,  //
    0, 0,  0, 0,  2, 0,  0, 0,  0,  //
};

// Compares with exact zero and has no tolerance, so the contact table tells a vertex on a line
// from a near miss.
int cls(float v) { return v < 0 ? 0 : (v == 0 ? 1 : 2); }

enum Link { RI, CI, RO, CO, SI, TI, SO, TO };
constexpr uint32_t bit(Link l) { return 1u << l; }
constexpr uint32_t kAll = 0xFF;

struct Contact {
  int type;
  float point[3];
};

Contact intersect2d(QWeilerState* s, QWeilerNode* r, QWeilerNode* sn) {
  const float* R0 = r->start;
  const float* R1 = r->end;
  const float* S0 = sn->start;
  const float* S1 = sn->end;
  Contact c{0, {0, 0, 0}};
  // g and o place the region edge's ends against the subject edge, t and v the subject edge's ends
  // against the region edge. If either pair is strictly on one side, the edges cannot meet.
  float g = side(S0, S1, R0), o = side(S0, S1, R1), t = side(R0, R1, S0), v = side(R0, R1, S1);
  if ((g < 0 && o < 0) || (g > 0 && o > 0) || (t < 0 && v < 0) || (t > 0 && v > 0)) return c;
  // Two zeros mean that one end of each edge lies on the other edge's line, normally a shared
  // vertex. Rounding can then give a side that disagrees with the region, so a point just off the
  // shared end on the subject edge is tested. A positive side should be outside; if the test
  // contradicts that, the signs are mirrored before the lookup.
  int zeros = (g == 0) + (o == 0) + (t == 0) + (v == 0);
  if (zeros == 2) {
    float probe[2];
    float f = t != 0 ? 0.99999f : 0.00001f;
    probe[0] = S0[0] + f * (S1[0] - S0[0]);
    probe[1] = S0[1] + f * (S1[1] - S0[1]);
    float* w = t != 0 ? &t : &v;
    if (*w != 0) {
      int pip = pointInPolygon(probe, s->region.data(), s->regionCount);
      if ((*w > 0 && pip > 0) || (*w < 0 && pip < 0)) {
        g = -g;
        o = -o;
        *w = -*w;
      }
    }
  }
  // Region edge (0,0)->(2,0) and subject edge (1,1)->(1,-1) give g = 2, o = -2, t = -2, v = 2. The
  // classes 2, 0, 0, 2 make index 54 + 0 + 0 + 2 = 56, which is type 4: the subject leaves a
  // counter-clockwise region. Its entry, with the signs reversed, is index 24 and type 5.
  c.type = kContact[27 * cls(g) + 9 * cls(o) + 3 * cls(t) + cls(v)];
  switch (c.type) {
    case 4:
    case 5: {
      float den = (S0[1] - S1[1]) * (R1[0] - R0[0]) - (R1[1] - R0[1]) * (S0[0] - S1[0]);
      if (den == 0) {
        c.type = 0;
        break;
      }
      // The fraction along the region edge. For (0,0)->(2,0) and (1,1)->(1,-1), den is 4 and the
      // numerator 2, so u = 0.5 and the point is (1,0).
      float u = ((S0[0] - R0[0]) * (S0[1] - S1[1]) - (S0[1] - R0[1]) * (S0[0] - S1[0])) / den;
      c.point[0] = R0[0] + u * (R1[0] - R0[0]);
      c.point[1] = R0[1] + u * (R1[1] - R0[1]);
      float k;
      // The height is interpolated along the subject edge, using the first coordinate unless that
      // edge does not change in it, so that the divisor is not zero.
      if (S0[0] != S1[0])
        k = (c.point[0] - S0[0]) / (S1[0] - S0[0]);
      else
        k = S0[1] != S1[1] ? (c.point[1] - S0[1]) / (S1[1] - S0[1]) : 0.0f;
      c.point[2] = S0[2] + k * (S1[2] - S0[2]);
      break;
    }
    case 6:
    case 7:
      std::memcpy(c.point, R0, sizeof c.point);
      break;
    case 8:
    case 9:
      std::memcpy(c.point, R1, sizeof c.point);
      break;
    default:
      // Types 12 to 17 have the contact at the subject edge's start, 18 to 23 at its end. Types 6
      // to 9 above use the region edge's ends in the same way.
      if (c.type >= 12 && c.type <= 17) std::memcpy(c.point, S0, sizeof c.point);
      if (c.type >= 18 && c.type <= 23) std::memcpy(c.point, S1, sizeof c.point);
      break;
  }
  return c;
}

// Splits x (and returns the nodes ending and starting at p).
struct Split {
  QWeilerNode* ending;
  QWeilerNode* starting;
};
Split divideEdge(QWeilerState* s, QWeilerNode* x, QWeilerCrossing* xing, bool link) {
  // The new end points refer to the coordinates inside the crossing record, which works because
  // records in the store never move.
  float* p = &xing->x;
  Split sp{x, nullptr};
  // A contact within 0.001 of the end makes no new piece, since that would be an edge of almost no
  // length; the next edge in the ring is taken as the one starting there.
  if (near2(p, x->end, 0.001f)) {
    sp.starting = x->next;
  } else {
    QWeilerNode* n = insertAfter(s, x, p);
    x->end = p;
    sp.starting = n;
  }
  // Only a linked list is tied to the crossing here. The other list is still split, so that both
  // keep the same pieces, and may be linked later by an outcome table.
  if (link) {
    sp.ending->xEnd = xing;
    sp.starting->xStart = xing;
  } else {
    sp.starting->xStart = nullptr;
  }
  return sp;
}

// Twins for the split pieces of a pair split separately (each list's own split).
void pairTwins(Split a, Split b) {
  // Only pieces without a twin are paired. When a list was not split, starting is an older node
  // that keeps the twin it has.
  if (a.starting && b.starting && a.starting->twin == nullptr && b.starting->twin == nullptr) {
    a.starting->twin = b.starting;
    b.starting->twin = a.starting;
  }
}

// Corner test of vertex V reached from in and left by out against line a->b.
int cornerTest(QWeilerNode* in, QWeilerNode* out, const float* a, const float* b) {
  // A pointer test: after the weeding two neighbours in a ring may have a gap between them,
  // bridged by an edge of the other polygon. There is no corner to judge then, and 0 keeps the raw
  // contact type in the outcome tables.
  if (in->end != out->start) return 0;
  const float* P = in->start;
  const float* V = out->start;
  const float* E = out->end;
  float sp = side(a, b, P), se = side(a, b, E);
  // A touch: 1 for a reflex corner (the vertex lies left of the chord P->E
  // on counter-clockwise boundaries), 2 for a convex one. The other way
  // round, a convex corner touching an edge from inside joined the inside
  // piece to an outside one.
  if ((sp >= 0 && se >= 0) || (sp <= 0 && se <= 0)) return side(P, E, V) > 0 ? 2 : 1;
  // The neighbours lie strictly on opposite sides of the line, so the boundary really passes
  // through; the tables turn this into a crossing of type 4 or 5.
  return 7;
}

// Tells whether X lies in the inner angle of the corner A, V, D on a counter-clockwise boundary.
// At a convex corner X must be left of both edges; at a reflex one, left of either is enough. A
// point exactly on a line does not count as left of it.
bool inWedge(const float* A, const float* V, const float* D, const float* X) {
  bool second = side(V, D, X) < 0;
  bool reflex = side(A, V, D) > 0;
  if (side(A, V, X) >= 0) return second && reflex;
  return second || reflex;
}

int wedgeTest(QWeilerNode* rIn, QWeilerNode* rOut, QWeilerNode* sIn, QWeilerNode* sOut) {
  if (rIn->end != rOut->start || sIn->end != sOut->start) return 0;
  const float* A = rIn->start;
  const float* V = rOut->start;
  const float* D = rOut->end;
  const float* B = sIn->start;
  const float* F = sOut->end;
  // Tests where the subject comes from and where it goes. From inside to outside is 9, from
  // outside to inside is 8, and the tables make these crossings of type 4 and 5. If both
  // neighbours are on the same side the vertex is only touched, and the test against the subject's
  // own edges tells 3 from 4 or 5 from 6.
  bool bi = inWedge(A, V, D, B), fi = inWedge(A, V, D, F);
  if (bi && !fi) return 9;
  if (!bi && fi) return 8;
  const float* W = sOut->start;
  bool cond = side(B, W, A) < 0 && side(W, F, A) < 0 && side(B, W, D) < 0 && side(W, F, D) < 0;
  if (!bi) return cond ? 6 : 5;
  return cond ? 4 : 3;
}

// One table row: a corner or wedge result, the final contact type, and a mask of the Link slots
// that are to be tied to the crossing.
struct Outcome {
  int from;
  int type;
  uint32_t links;
};

// The nodes around the contact, by list.
struct Around {
  QWeilerNode* n[8];
};

// An incoming edge meets the crossing at its end, an outgoing one at its start. Slots with no node
// are passed over.
void applyLinks(QWeilerCrossing* x, const Around& a, uint32_t links) {
  for (int l = 0; l < 8; ++l) {
    if (!(links & (1u << l)) || !a.n[l]) continue;
    if (l == RI || l == CI || l == SI || l == TI)
      a.n[l]->xEnd = x;
    else
      a.n[l]->xStart = x;
  }
}

// On a result with no row, type and links stay untouched, so the caller goes on with the raw type.
bool resolve(int outcome, const Outcome* table, int count, int* type, uint32_t* links) {
  for (int i = 0; i < count; ++i) {
    if (table[i].from == outcome) {
      *type = table[i].type;
      *links = table[i].links;
      return true;
    }
  }
  return false;
}

constexpr uint32_t kRR = bit(RI) | bit(RO), kCC = bit(CI) | bit(CO), kSS = bit(SI) | bit(SO), kTT = bit(TI) | bit(TO);

// Resolves a touch; false when a node could not be had.
void resolveTouch(QWeilerState* s, QWeilerCrossing* x, QWeilerNode* r, QWeilerNode* sn, int raw) {
  QWeilerNode* c = r->twin;
  QWeilerNode* t = sn->twin;
  Around a{};
  int outcome = 0;
  int type = raw;
  uint32_t links = 0;
  bool known = false;
  switch (raw) {
    case 6:
    case 7:
    case 8:
    case 9: {
      // A region vertex lies within a subject edge. Both subject lists are split, but only one is
      // linked: the forward list for types 6 and 8, the copy for 7 and 9. The rows below add the
      // remaining links, so a full crossing in the first table lists R, C and T because S is tied
      // already.
      bool linkS = raw == 6 || raw == 8;
      Split ss = divideEdge(s, sn, x, linkS);
      Split ts = divideEdge(s, t, x, !linkS);
      pairTwins(ss, ts);
      a.n[SI] = ss.ending;
      a.n[SO] = ss.starting;
      a.n[TI] = ts.ending;
      a.n[TO] = ts.starting;
      bool atR0 = raw <= 7;
      QWeilerNode* rin = atR0 ? r->prev : r;
      QWeilerNode* rout = atR0 ? r : r->next;
      a.n[RI] = rin;
      a.n[RO] = rout;
      a.n[CI] = rin->twin;
      a.n[CO] = rout->twin;
      QWeilerNode* line = linkS ? ss.ending : ts.ending;
      outcome = cornerTest(rin, rout, line->start, ss.starting ? ss.starting->end : line->end);
      // Result 0 keeps the raw type, 1 and 2 are one-sided touches that tie either the forward
      // region edges or their copies, and 7 is a full crossing. The types chosen must find their
      // slots filled, or validateXing() fails the clip.
      static const Outcome k6[] = {{0, 6, bit(RO) | bit(CO)}, {1, 10, kRR}, {2, 10, kCC},
                                   {7, 4, kRR | kCC | kTT}};
      static const Outcome k7[] = {{0, 7, bit(RO) | bit(CO)}, {1, 11, kRR | kTT}, {2, 11, kCC | kTT},
                                   {7, 5, kRR | kCC | kSS}};
      static const Outcome k8[] = {{0, 8, bit(RI) | bit(CI)}, {1, 10, kRR}, {2, 10, kCC},
                                   {7, 5, kRR | kCC | kTT}};
      static const Outcome k9[] = {{0, 9, bit(RI) | bit(CI)}, {1, 11, kRR | kTT}, {2, 11, kCC | kTT},
                                   {7, 4, kRR | kCC | kSS}};
      const Outcome* table = raw == 6 ? k6 : raw == 7 ? k7 : raw == 8 ? k8 : k9;
      known = resolve(outcome, table, 4, &type, &links);
      // Adds both polygon bits to the forward region edges at the corner, so a contour that walks
      // them counts as mixed in classifyContours().
      if ((raw == 6 || raw == 8) && (outcome == 1 || outcome == 2)) {
        rin->flags |= 3;
        rout->flags |= 3;
      }
      break;
    }
    case 13:
    case 16:
    case 19:
    case 22: {
      // The mirrored case, a subject vertex within a region edge: here the region lists are split,
      // the forward one linked for types 13 and 19 and the copy for 16 and 22. The subject's
      // corner is then judged against the divided region edge.
      bool linkR = raw == 13 || raw == 19;
      Split rs = divideEdge(s, r, x, linkR);
      Split cs = divideEdge(s, c, x, !linkR);
      pairTwins(rs, cs);
      a.n[RI] = rs.ending;
      a.n[RO] = rs.starting;
      a.n[CI] = cs.ending;
      a.n[CO] = cs.starting;
      bool atS0 = raw <= 16;
      QWeilerNode* sin = atS0 ? sn->prev : sn;
      QWeilerNode* sout = atS0 ? sn : sn->next;
      a.n[SI] = sin;
      a.n[SO] = sout;
      a.n[TI] = sin->twin;
      a.n[TO] = sout->twin;
      QWeilerNode* line = raw == 19 ? rs.ending : cs.ending;
      const float* lineEnd = (raw == 19 ? rs.starting : cs.starting)->end;
      outcome = cornerTest(sin, sout, line->start, lineEnd);
      static const Outcome k13[] = {{0, 13, bit(SO) | bit(TO)}, {1, 24, kRR | kSS}, {2, 24, kRR | kTT},
                                    {7, 5, kCC | kSS | kTT}};
      static const Outcome k16[] = {{0, 16, bit(SO) | bit(TO)}, {1, 25, kCC | kSS}, {2, 25, kCC | kTT},
                                    {7, 4, kRR | kSS | kTT}};
      static const Outcome k19[] = {{0, 19, bit(SI) | bit(TI)}, {1, 24, kRR | kSS}, {2, 24, kRR | kTT},
                                    {7, 4, kCC | kSS | kTT}};
      static const Outcome k22[] = {{0, 22, bit(SI) | bit(TI)}, {1, 25, kCC | kSS}, {2, 25, kCC | kTT},
                                    {7, 5, kRR | kSS | kTT}};
      const Outcome* table = raw == 13 ? k13 : raw == 16 ? k16 : raw == 19 ? k19 : k22;
      known = resolve(outcome, table, 4, &type, &links);
      break;
    }
    default: {
      // Shared vertices: no split, a wedge test at the shared point.
      bool atR0 = raw == 12 || raw == 15 || raw == 18 || raw == 21;
      // Types 12 and 15 join both starts, 14 and 17 the region's end to the subject's start, 18
      // and 21 the region's start to the subject's end, 20 and 23 both ends. The edges before and
      // after the shared vertex follow from that.
      bool atS0 = raw >= 12 && raw <= 17;
      QWeilerNode* rin;
      QWeilerNode* rout;
      if (raw == 12) {
        rin = r->prev;
        rout = r;
      } else if (atR0) {
        rin = c->prev;
        rout = c;
      } else {
        rin = c;
        rout = c->next;
      }
      QWeilerNode* sin = atS0 ? sn->prev : sn;
      QWeilerNode* sout = atS0 ? sn : sn->next;
      QWeilerNode* fr_in = atR0 ? r->prev : r;
      QWeilerNode* fr_out = atR0 ? r : r->next;
      a.n[RI] = fr_in;
      a.n[RO] = fr_out;
      a.n[CI] = fr_in->twin;
      a.n[CO] = fr_out->twin;
      a.n[SI] = sin;
      a.n[SO] = sout;
      a.n[TI] = sin->twin;
      a.n[TO] = sout->twin;
      outcome = wedgeTest(rin, rout, sin, sout);
      // Nothing has been linked by a split here, so each row must list its slots in full; results
      // 8 and 9 are full crossings and tie all eight edges.
      static const Outcome kStd12[] = {{0, 12, bit(RO) | bit(TO)}, {3, 24, kRR | kTT}, {4, 24, kRR | kSS},
                                       {8, 5, kAll}, {9, 4, kAll}};
      static const Outcome kStd14[] = {{0, 14, bit(RI) | bit(SO)}, {3, 24, kRR | kTT}, {4, 24, kRR | kSS},
                                       {8, 5, kAll}, {9, 4, kAll}};
      static const Outcome kStd18[] = {{0, 18, bit(RO) | bit(SI)}, {3, 24, kRR | kTT}, {4, 24, kRR | kSS},
                                       {8, 5, kAll}, {9, 4, kAll}};
      static const Outcome kStd20[] = {{0, 20, bit(RI) | bit(TI)}, {3, 24, kRR | kTT}, {4, 24, kRR | kSS},
                                       {8, 5, kAll}, {9, 4, kAll}};
      static const Outcome kStd21[] = {{0, 21, bit(CO) | bit(TI)}, {3, 24, kRR | kTT}, {4, 24, kRR | kSS},
                                       {8, 5, kAll}, {9, 4, kAll}};
      static const Outcome k15[] = {{0, 15, bit(CO) | bit(SO)}, {5, 25, kCC | kTT}, {6, 10, kCC | kSS},
                                    {8, 5, kAll}, {9, 4, kAll}};
      static const Outcome k17[] = {{0, 17, bit(CI) | bit(TO)}, {5, 25, kCC | kTT}, {6, 25, kCC | kTT},
                                    {8, 5, kAll}, {9, 4, kAll}};
      static const Outcome k23[] = {{0, 23, bit(CI) | bit(SI)}, {5, 25, kCC | kTT}, {6, 10, kCC | kSS},
                                    {8, 5, kAll}, {9, 4, kAll}};
      const Outcome* table = nullptr;
      switch (raw) {
        case 12: table = kStd12; break;
        case 14: table = kStd14; break;
        case 15: table = k15; break;
        case 17: table = k17; break;
        case 18: table = kStd18; break;
        case 20: table = kStd20; break;
        case 21: table = kStd21; break;
        case 23: table = k23; break;
        default: break;
      }
      if (table) known = resolve(outcome, table, 5, &type, &links);
      if ((raw == 15 || raw == 23) && outcome == 6) {
        fr_in->flags |= 2;
        fr_out->flags |= 2;
      }
      break;
    }
  }
  x->type = static_cast<uint32_t>(type);
  if (known) applyLinks(x, a, links);
}

// Pairs already tied to one crossing are skipped. After a split the pieces still touch at that
// point and would otherwise be recorded as a new contact.
bool shareCrossing(QWeilerNode* r, QWeilerNode* sn) {
  QWeilerCrossing* a[4] = {r->xStart, r->xEnd, r->twin->xStart, r->twin->xEnd};
  QWeilerCrossing* b[4] = {sn->xStart, sn->xEnd, sn->twin->xStart, sn->twin->xEnd};
  for (QWeilerCrossing* p : a)
    for (QWeilerCrossing* q : b)
      if (p && p == q) return true;
  return false;
}

// Touching boxes count as meeting, so contacts at a shared vertex are not lost.
bool boxesMeet(const float* a, const float* b) {
  return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

// A guard against endless walks over a broken graph.
size_t walkLimit(QWeilerState* s) { return s->nodes.size() + 8; }

// Turns the node-to-crossing pointers round into the crossing's eight slots. A subject copy that
// ends at the crossing goes to SI + 1 = TI, one that starts there to SI + 2 + 1 = TO.
void fillLinks(QWeilerState* s) {
  for (size_t i = 0; i < s->nodes.size(); ++i) {
    QWeilerNode* n = &s->nodes.at(i);
    int base = n->subject ? SI : RI;
    if (n->xEnd) n->xEnd->links[base + n->copy] = n;
    if (n->xStart) n->xStart->links[base + 2 + n->copy] = n;
  }
}

// The OR of every contact type found; -1 when a record could not be had.
int weilerIntersect(QWeilerState* s) {
  int found = 0;
  QWeilerNode* r = s->regionHead;
  size_t guard = 0;
  do {
    QWeilerNode* sn = s->subjectHead;
    do {
      // Taken before sn can be split. The piece behind the split starts on r already and need not
      // be tested against it again; later region edges will meet it.
      QWeilerNode* nextS = sn->next;
      if (!boxesMeet(boxOf(r), boxOf(sn)) || shareCrossing(r, sn)) {
        sn = nextS;
        continue;
      }
      Contact ct = intersect2d(s, r, sn);
      // The raw type is collected before it is resolved, and type 2 counts although it makes no
      // record. Zero therefore means that the boundaries had no contact at all.
      found |= ct.type;
      if (ct.type == 0 || ct.type == 2) {
        sn = nextS;
        continue;
      }
      QWeilerCrossing* x = s->crossings.take();
      std::memcpy(&x->x, ct.point, sizeof ct.point);
      x->type = static_cast<uint32_t>(ct.type);
      // All four side values are exactly zero, so the edges lie on one line. The cases below are
      // partial overlap codes, which after the weeding stand for edges meeting end to end; no edge
      // is split, the lists are just tied at the shared point.
      if (ct.type == 3) {
        const float* R0 = r->start;
        const float* R1 = r->end;
        const float* S0 = sn->start;
        const float* S1 = sn->end;
        int code = betweenCode(R0, R1, S0, S1);
        QWeilerNode* c = r->twin;
        QWeilerNode* t = sn->twin;
        if (code == 5) {
          std::memcpy(&x->x, R1, 3 * sizeof(float));
          if (near2(sn->next->start, S1, 0.001f)) {
            x->type = 20;
            t->xEnd = x;
            r->xEnd = x;
          } else {
            x->type = 23;
            sn->xEnd = x;
            c->xEnd = x;
          }
        } else if (code == 6) {
          std::memcpy(&x->x, R1, 3 * sizeof(float));
          if (side(R0, R1, sn->prev->start) > 0) {
            // The subject comes onto the shared stretch from outside: the
            // region leads into it.
            x->type = 14;
            r->xEnd = x;
            sn->xStart = x;
          } else {
            x->type = 17;
            t->xStart = x;
            c->xEnd = x;
          }
        } else if (code == 9) {
          std::memcpy(&x->x, S1, 3 * sizeof(float));
          if (side(R0, R1, sn->next->end) > 0) {
            // The subject turns away outside where the shared stretch ends:
            // the region carries on from it.
            x->type = 18;
            r->xStart = x;
            sn->xEnd = x;
          } else {
            x->type = 21;
            t->xEnd = x;
            c->xStart = x;
          }
        } else if (code == 10) {
          std::memcpy(&x->x, R0, 3 * sizeof(float));
          if (near2(sn->prev->end, S0, 0.001f)) {
            x->type = 12;
            t->xStart = x;
            r->xStart = x;
          } else {
            x->type = 15;
            sn->xStart = x;
            c->xStart = x;
          }
        } else {
          // The record stays in the store, but type 0 passes validation and is ignored when the
          // contours are merged.
          x->type = 0;
        }
      } else if (ct.type == 4 || ct.type == 5) {
        // A true crossing divides all four lists at the same point and ties them, which fills the
        // eight slots that types 4 and 5 require.
        Split rs = divideEdge(s, r, x, true);
        Split cs = divideEdge(s, r->twin, x, true);
        pairTwins(rs, cs);
        Split ss = divideEdge(s, sn, x, true);
        Split ts = divideEdge(s, sn->twin, x, true);
        pairTwins(ss, ts);
      } else {
        resolveTouch(s, x, r, sn, ct.type);
      }
      // Counts the contacts processed; beyond 100000 the clip is given up instead of splitting on.
      if (++guard > 100000) return -1;
      sn = nextS;
    } while (sn != s->subjectHead);
    r = r->next;
  } while (r != s->regionHead);
  // Has to wait until the splitting is over, as the slots must name the final pieces on either
  // side of each crossing.
  fillLinks(s);
  return found;
}

// ---- validation and merging ------------------------------------------------------------------

bool has(const QWeilerCrossing* x, Link l) { return x->links[l] != nullptr; }

// Checks that the slots a type needs are filled before anything is relinked. relink() skips an
// empty slot without a word, so a gap missed here would leave a ring half joined.
bool validateXing(const QWeilerCrossing* x) {
  auto all = [&](std::initializer_list<Link> ls) {
    for (Link l : ls)
      if (!has(x, l)) return false;
    return true;
  };
  switch (x->type) {
    case 4:
    case 5: return all({RI, CI, RO, CO, SI, TI, SO, TO});
    case 6: return all({CO, SI, SO});
    case 7: return all({RO, CO, TI, TO});
    case 8: return all({RI, CI, SI, SO});
    case 9: return all({RI, CI, TI, TO});
    case 10: return all({SI, SO}) && (has(x, CI) ? has(x, CO) : all({RI, RO}));
    case 11: return all({TI, TO}) && (has(x, CI) ? has(x, CO) : all({RI, RO}));
    case 12: return all({RO, TO});
    case 13: return all({RI, RO, SO, TO});
    case 14: return all({RI, SO});
    case 15: return all({CO, SO});
    case 16: return all({CI, CO, SO, TO});
    case 17: return all({CI, TO});
    case 18: return all({RO, SI});
    case 19: return all({RI, RO, SI, TI});
    case 20: return all({RI, TI});
    case 21: return all({CO, TI});
    case 22: return all({CI, CO, SI, TI});
    case 23: return all({CI, SI});
    case 24: return all({RI, RO}) && (has(x, TI) || all({SI, SO}));
    case 25: return all({CI, CO}) && (has(x, TI) || all({SI, SO}));
    default: return true;
  }
}

struct Relink {
  Link a;
  bool forward;  // a -> b sets a's next, a <- b sets a's prev
  Link b;
};

void relink(QWeilerCrossing* x, std::initializer_list<Relink> steps) {
  for (const Relink& r : steps) {
    // The nodes come from the crossing's slots, not from the links being rewritten, so the order
    // of the steps in a list does not matter.
    QWeilerNode* a = x->links[r.a];
    QWeilerNode* b = x->links[r.b];
    if (!a || !b) continue;
    if (r.forward)
      a->next = b;
    else
      a->prev = b;
  }
}

constexpr bool F = true, B = false;

bool mergeContours(QWeilerState* s) {
  for (size_t i = 0; i < s->crossings.size(); ++i) {
    QWeilerCrossing* x = &s->crossings.at(i);
    Link heads[2] = {RI, RI};
    int nh = 0;
    switch (x->type) {
      // The subject leaves the region. SI goes on into RO, which gives an overlap contour with
      // flags 3. SO and CO name each other as prev, so the outside piece later walks the region
      // copy backwards and gets 2 | 4 = 6. RI and TI are joined likewise for the region-only
      // piece, 1 | 4 = 5.
      case 4:
        relink(x, {{RI, F, TI}, {CI, F, TO}, {RO, B, SI}, {CO, B, SO}, {SI, F, RO}, {TI, F, RI}, {SO, B, CO}, {TO, B, CI}});
        nh = 2, heads[0] = SI, heads[1] = SO;
        break;
      // The subject enters. RI goes on into SO for the overlap, SI is joined end to end with CI
      // for the outside piece, and RO start to start with TO for the region-only piece.
      case 5:
        relink(x, {{RI, F, SO}, {CI, F, SI}, {RO, B, TO}, {CO, B, TI}, {SI, F, CI}, {TI, F, CO}, {SO, B, RI}, {TO, B, RO}});
        nh = 2, heads[0] = SI, heads[1] = SO;
        break;
      case 6:
        relink(x, {{RO, B, SI}, {CO, B, SO}, {SI, F, RO}, {SO, B, CO}});
        nh = 2, heads[0] = SI, heads[1] = SO;
        break;
      case 7:
        relink(x, {{RO, B, TO}, {CO, B, TI}, {TI, F, CO}, {TO, B, RO}});
        nh = 2, heads[0] = TI, heads[1] = SO;
        break;
      case 8:
        relink(x, {{RI, F, SO}, {CI, F, SI}, {SI, F, CI}, {SO, B, RI}});
        nh = 2, heads[0] = SI, heads[1] = SO;
        break;
      case 9:
        relink(x, {{RI, F, TI}, {CI, F, TO}, {TI, F, RI}, {TO, B, CI}});
        nh = 2, heads[0] = RI, heads[1] = TO;
        break;
      case 10:
        // A one-sided touch was tied either to the region copy or to its forward list; whichever
        // is present is joined with the subject's two edges.
        if (has(x, CI)) {
          relink(x, {{CI, F, SI}, {CO, B, SO}, {SI, F, CI}, {SO, B, CO}});
          nh = 2, heads[0] = CI, heads[1] = CO;
        } else {
          relink(x, {{RI, F, SO}, {RO, B, SI}, {SI, F, RO}, {SO, B, RI}});
          nh = 2, heads[0] = RI, heads[1] = RO;
        }
        break;
      case 11:
        if (has(x, CI)) {
          relink(x, {{CI, F, TO}, {TO, B, CI}, {CO, B, TI}, {TI, F, CO}});
          nh = 2, heads[0] = CI, heads[1] = CO;
        } else {
          relink(x, {{RI, F, TO}, {TO, B, RI}, {RO, B, TI}, {TI, F, RO}});
          nh = 2, heads[0] = RI, heads[1] = RO;
        }
        break;
      case 12:
        relink(x, {{RO, B, TO}, {TO, B, RO}});
        nh = 1, heads[0] = RO;
        break;
      case 13:
        relink(x, {{RI, F, SO}, {RO, B, TO}, {SO, B, RI}, {TO, B, RO}});
        nh = 2, heads[0] = RI, heads[1] = RO;
        break;
      case 14:
        relink(x, {{RI, F, SO}, {SO, B, RI}});
        nh = 1, heads[0] = RI;
        break;
      case 15:
        relink(x, {{CO, B, SO}, {SO, B, CO}});
        nh = 1, heads[0] = SO;
        break;
      case 16:
        relink(x, {{CI, F, TO}, {CO, B, SO}, {SO, B, CO}, {TO, B, CI}});
        nh = 2, heads[0] = CI, heads[1] = SO;
        break;
      case 17:
        relink(x, {{CI, F, TO}, {TO, B, CI}});
        nh = 1, heads[0] = CI;
        break;
      case 18:
        relink(x, {{RO, B, SI}, {SI, F, RO}});
        nh = 1, heads[0] = RO;
        break;
      case 19:
        relink(x, {{RI, F, TI}, {RO, B, SI}, {SI, F, RO}, {TI, F, RI}});
        nh = 2, heads[0] = RI, heads[1] = RO;
        break;
      case 20:
        relink(x, {{RI, F, TI}, {TI, F, RI}});
        nh = 1, heads[0] = RI;
        break;
      case 21:
        relink(x, {{CO, B, TI}, {TI, F, CO}});
        nh = 1, heads[0] = CO;
        break;
      case 22:
        relink(x, {{CI, F, SI}, {CO, B, TI}, {SI, F, CI}, {TI, F, CO}});
        nh = 2, heads[0] = SI, heads[1] = TO;
        break;
      case 23:
        relink(x, {{CI, F, SI}, {SI, F, CI}});
        nh = 1, heads[0] = SI;
        break;
      case 24:
        if (has(x, TI)) {
          relink(x, {{RI, F, TI}, {RO, B, TO}, {TI, F, RI}, {TO, B, RO}});
          nh = 2, heads[0] = TI, heads[1] = TO;
        } else {
          relink(x, {{RI, F, SO}, {RO, B, SI}, {SI, F, RO}, {SO, B, RI}});
          nh = 2, heads[0] = SI, heads[1] = SO;
        }
        break;
      case 25:
        if (has(x, TI)) {
          relink(x, {{TI, F, CO}, {CO, B, TI}, {TO, B, CI}, {CI, F, TO}});
          nh = 2, heads[0] = TI, heads[1] = TO;
        } else {
          relink(x, {{SI, F, CO}, {CO, B, SI}, {SO, B, CI}, {CI, F, SO}});
          nh = 2, heads[0] = SI, heads[1] = SO;
        }
        break;
      default:
        break;
    }
    // Relinking can cut one ring into several, so the edges at the crossing become heads of
    // possible new contours. Several heads may end up in one ring; classifyContours() reduces them
    // to one.
    for (int k = 0; k < nh; ++k) {
      Link l = heads[k];
      QWeilerNode* n = x->links[l];
      if (n && !n->contour) newContour(s, n);
    }
  }
  return true;
}

// Reverses a single edge: its neighbours and its end points change places, while box and flags
// stay valid.
void swapNode(QWeilerNode* n) {
  std::swap(n->prev, n->next);
  std::swap(n->start, n->end);
}

// One step of the orienting walk from a.
QWeilerNode* step(QWeilerNode* a) {
  QWeilerNode* b = a->next;
  // If b names a as its next, b was joined end to end and runs against the walk, so it is turned
  // before moving on. Without this the walk would step straight back to a.
  if (b->next == a && b != a) swapNode(b);
  return b;
}

bool classifyContours(QWeilerState* s) {
  bool anyMixed = false;
  size_t limit = walkLimit(s);
  for (size_t i = 0; i < s->contours.size(); ++i) {
    WContour* c = &s->contours.at(i);
    QWeilerNode* head = c->first;
    // Skips records whose head was unlinked, given a new record, or absorbed by an earlier walk.
    if (!head || head->contour != c) continue;
    if (head->flags == 6) std::swap(head->prev, head->next);
    bool restarted = false;
    for (;;) {
      c->state = head->flags;
      c->count = 1;
      bool restart = false;
      QWeilerNode* n = head;
      size_t guard = 0;
      while ((n = step(n)) != head) {
        // A ring that has not come back to its head after more steps than there are nodes is
        // broken, and the clip fails.
        if (++guard > limit) return false;
        // Forward edges set the direction of a contour. If the walk began on a pure copy edge and
        // reaches a region or subject edge, the head is turned and the walk starts over with state
        // and count reset. The restarted flag allows this once, so it cannot repeat forever.
        if (!restarted && !(head->flags & 3) && (n->flags & 3)) {
          swapNode(head);
          restart = true;
          break;
        }
        c->state |= n->flags;
        ++c->count;
        // Another head in the same ring: its record is emptied so that the ring is output once and
        // not once per head.
        if (n->contour && n->contour != c) {
          n->contour->first = nullptr;
          n->contour = nullptr;
        }
      }
      if (!restart) break;
      restarted = true;
    }
    if ((c->state & 3) == 3) anyMixed = true;
  }
  s->noMixed = !anyMixed;
  return true;
}

// ---- output ------------------------------------------------------------------------------------

void outputPoint(QWeilerState* s, const float* p) { s->outPoints.insert(s->outPoints.end(), p, p + 3); }

bool outputContour(QWeilerState* s, std::vector<QGeoPolyEntry>& list, WContour* c) {
  QGeoPolyEntry e{c->count, static_cast<int32_t>(s->outPoints.size())};
  QWeilerNode* head = c->first;
  // A ring of count edges has count points: the start of the head, then the end of each edge but
  // the last, whose end is the start again.
  outputPoint(s, head->start);
  QWeilerNode* n = head;
  for (int i = 1; i < c->count; ++i) {
    outputPoint(s, n->end);
    n = n->next;
    // Back at the head before count edges were passed, so the ring is shorter than the walk
    // recorded. The entry is added only after the loop, so a failed contour is not listed.
    if (n == head) return false;
  }
  list.push_back(e);
  return true;
}

bool gatherContours(QWeilerState* s) {
  for (size_t i = 0; i < s->contours.size(); ++i) {
    WContour* c = &s->contours.at(i);
    if (!c->first || c->first->contour != c) continue;
    // State 3 is the overlap, 2 and 6 are subject pieces outside the region, 1 and 5 region pieces
    // outside the subject. Other states, such as 4 for a ring made of copies alone, are not
    // output.
    if ((s->mode & kWeilerInside) && c->state == 3) {
      if (!outputContour(s, s->outInside, c)) {
        trace("Failed to output contours");
        return false;
      }
    } else if ((s->mode & kWeilerOutside) && (c->state == 2 || c->state == 6)) {
      if (!outputContour(s, s->outOutside, c)) {
        trace("Failed to output contours");
        return false;
      }
    } else if ((s->mode & kWeilerRegionOnly) && (c->state == 1 || c->state == 5)) {
      if (!outputContour(s, s->outRegion, c)) {
        trace("Found to output contours");
        return false;
      }
    }
  }
  return true;
}

void outputWhole(QWeilerState* s, const float* points, int n) {
  QGeoPolyEntry e{n, static_cast<int32_t>(s->outPoints.size())};
  for (int i = 0; i < n; ++i) outputPoint(s, points + 3 * i);
  s->outInside.push_back(e);
}

// Orders points by the first coordinate and, when those differ by no more than 0.00001, by the
// second.
bool greaterCorner(const float* a, const float* best) {
  if (std::fabs(a[0] - best[0]) <= 0.00001f) return a[1] > best[1];
  return a[0] > best[0];
}

// The subject with the region as a hole, joined by a cut from the subject's
// rightmost point to a region point it can see.
void genOutsideResults(QWeilerState* s) {
  const float* R = s->region.data();
  int m = s->regionCount;
  int n = s->subjectCount;
  int b = 0;
  for (int i = 1; i < m; ++i)
    if (greaterCorner(R + 3 * i, R + 3 * b)) b = i;
  int c = 0;
  for (int i = 1; i < n; ++i)
    if (greaterCorner(s->subject + 3 * i, s->subject + 3 * c)) c = i;
  const float* C = s->subject + 3 * c;
  // Starts from the region's own rightmost point. While the line of some region edge separates it
  // from C, the end point moves to an end of that edge. The passes are capped at m * m + 4, so the
  // choice cannot circle endlessly.
  for (int guard = 0; guard < m * m + 4; ++guard) {
    bool moved = false;
    for (int q = 0; q < m; ++q) {
      int p = (q + m - 1) % m;
      float sc = side(R + 3 * p, R + 3 * q, C);
      float sb = side(R + 3 * p, R + 3 * q, R + 3 * b);
      if ((sc < 0 && sb > 0) || (sc > 0 && sb < 0)) {
        int nb = C[0] <= R[3 * q] ? q : p;
        if (nb != b) {
          b = nb;
          moved = true;
          break;
        }
      }
    }
    if (!moved) break;
  }
  // The contour is one closed outline: the subject from C all the way round, C again, the region
  // backwards from b, then b again. Two squares give 4 + 4 + 2 = 10 points. The two repeated
  // points make the cut that is walked in both directions, and the reversed order makes the region
  // a hole.
  QGeoPolyEntry e{n + m + 2, static_cast<int32_t>(s->outPoints.size())};
  for (int i = 0; i < n; ++i) outputPoint(s, s->subject + 3 * ((c + i) % n));
  outputPoint(s, C);
  for (int i = 0; i < m; ++i) outputPoint(s, R + 3 * ((b - i + m) % m));
  outputPoint(s, R + 3 * b);
  s->outOutside.push_back(e);
}

// Exchanging two components undoes itself, so the same call converts points both ways.
void swapPlane(float* p, int n, int plane) {
  if (plane == 0) return;
  for (int i = 0; i < n; ++i) std::swap(p[3 * i + plane - 1], p[3 * i + 2]);
}

// Moves the two plane coordinates only; the height keeps its value. A sign of -1 goes to the local
// origin, 1 goes back.
void shift(float* p, int n, const float* origin, float sign) {
  for (int i = 0; i < n; ++i) {
    p[3 * i] += sign * origin[0];
    p[3 * i + 1] += sign * origin[1];
  }
}

template <typename T>
T* copyOut(const std::vector<T>& v) {
  if (v.empty()) return nullptr;
  // Allocated with malloc because weiler_free_result() releases the arrays with free(). An empty
  // list gives a null pointer.
  T* out = static_cast<T*>(std::malloc(v.size() * sizeof(T)));
  if (!out) return nullptr;
  std::memcpy(out, v.data(), v.size() * sizeof(T));
  return out;
}

// Heights of the output points on the subject's plane, origin back, plane back.
void finish(QWeilerState* s, int code) {
  int n = s->subjectCount;
  int points = static_cast<int>(s->outPoints.size() / 3);
  // Subject and output are moved back together, so the height formula below works with both in the
  // same frame.
  if (s->hasOrigin) {
    shift(s->subject, n, s->origin, 1.0f);
    shift(s->outPoints.data(), points, s->origin, 1.0f);
  }
  if (code >= 2 && n >= 3) {
    // The plane through the subject's first three points. For (0,0,0), (1,0,1), (0,1,0) the normal
    // is nx = -1, ny = 0, nh = 1, so a point at 0.5 gets height 0 - (-1 * 0.5) / 1 = 0.5. This
    // replaces heights taken from the region's points. If the three points lie on one line in the
    // plane, nh is 0 and the collected heights stay.
    const float* p0 = s->subject;
    const float* p1 = s->subject + 3;
    const float* p2 = s->subject + 6;
    float ax = p1[0] - p0[0], ay = p1[1] - p0[1], ah = p1[2] - p0[2];
    float bx = p2[0] - p0[0], by = p2[1] - p0[1], bh = p2[2] - p0[2];
    float nx = ay * bh - ah * by, ny = ah * bx - ax * bh, nh = ax * by - ay * bx;
    if (nh != 0) {
      for (int i = 0; i < points; ++i) {
        float* q = s->outPoints.data() + 3 * i;
        q[2] = p0[2] - (nx * (q[0] - p0[0]) + ny * (q[1] - p0[1])) / nh;
      }
    }
  }
  // Comes last, since the height sits in the third component only until the components are
  // exchanged back.
  swapPlane(s->subject, n, s->plane);
  swapPlane(s->outPoints.data(), points, s->plane);
  QWeilerResult* r = s->result;
  r->insideCount = static_cast<int32_t>(s->outInside.size());
  r->inside = copyOut(s->outInside);
  r->outsideCount = static_cast<uint32_t>(s->outOutside.size());
  r->outside = copyOut(s->outOutside);
  r->regionOnlyCount = static_cast<uint32_t>(s->outRegion.size());
  r->regionOnly = copyOut(s->outRegion);
  r->pointCount = static_cast<uint32_t>(points);
  r->points = copyOut(s->outPoints);
}

int fail(QWeilerState* s, bool restoreSubject) {
  // Undoes weiler_clip()'s changes in reverse order, first the shift and then the exchange of
  // components, so the caller gets its points back on failure too. The result is emptied as well.
  if (restoreSubject) {
    if (s->hasOrigin) shift(s->subject, s->subjectCount, s->origin, 1.0f);
    swapPlane(s->subject, s->subjectCount, s->plane);
  }
  weiler_free_result(s->result);
  return kWeilerError;
}

void pointsBox(const float* p, int n, float* box) {
  box[0] = box[2] = p[0];
  box[1] = box[3] = p[1];
  for (int i = 1; i < n; ++i) {
    box[0] = std::fmin(box[0], p[3 * i]);
    box[1] = std::fmin(box[1], p[3 * i + 1]);
    box[2] = std::fmax(box[2], p[3 * i]);
    box[3] = std::fmax(box[3], p[3 * i + 1]);
  }
}

// 1 disjoint, 4 identical, 2 region inside, 3 subject inside, 0 general.
int classifyBoxes(QWeilerState* s) {
  const float* R = s->region.data();
  const float* S = s->subject;
  int m = s->regionCount, n = s->subjectCount;
  float rb[4], sb[4];
  pointsBox(R, m, rb);
  pointsBox(S, n, sb);
  // Boxes that only share a border count as disjoint.
  if (sb[0] >= rb[2] || sb[2] <= rb[0] || sb[1] >= rb[3] || sb[3] <= rb[1]) return 1;
  if (rb[0] >= sb[0] && rb[2] <= sb[2] && rb[1] >= sb[1] && rb[3] <= sb[3]) {
    // With equal counts, each subject point must have a region point within 0.001 on both axes.
    // The order and starting point do not matter.
    if (m == n) {
      bool same = true;
      for (int i = 0; i < n && same; ++i) {
        bool any = false;
        for (int j = 0; j < m && !any; ++j) any = near2(S + 3 * i, R + 3 * j, 0.001f);
        same = any;
      }
      if (same) return 4;
    }
    // A point on the boundary does not count as outside. With polygons that are not convex, edges
    // can still cross although all vertices are inside, so codes 2 and 3 are only a first guess
    // that weiler_clip() checks against the contacts found.
    for (int j = 0; j < m; ++j)
      if (pointInPolygon(R + 3 * j, S, n) < 0) return 0;
    return 2;
  }
  if (sb[0] >= rb[0] && sb[2] <= rb[2] && sb[1] >= rb[1] && sb[3] <= rb[3]) {
    for (int i = 0; i < n; ++i)
      if (pointInPolygon(S + 3 * i, R, m) < 0) return 0;
    return 3;
  }
  return 0;
}

void fillSideTables(QWeilerState* s) {
  int m = s->regionCount, n = s->subjectCount;
  const float* R = s->region.data();
  const float* S = s->subject;
  // One row per edge, one column per point of the other polygon, and a spare column that stays 0.
  // With four region points a row is 5 wide, so subject edge 2 against region point 3 is entry 2 *
  // 5 + 3 = 13.
  s->sideSR.assign(static_cast<size_t>(n) * (m + 1), 0.0f);
  s->sideRS.assign(static_cast<size_t>(m) * (n + 1), 0.0f);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) s->sideSR[i * (m + 1) + j] = side(S + 3 * i, S + 3 * ((i + 1) % n), R + 3 * j);
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) s->sideRS[j * (n + 1) + i] = side(R + 3 * j, R + 3 * ((j + 1) % m), S + 3 * i);
}

}  // namespace

QWeilerState* weiler_init(const float* region, int n, int plane) {
  if (!region || n <= 0 || plane < 0 || plane > 2) {
    trace("Bad clip region passed to Weiler Clip.");
    return nullptr;
  }
  std::vector<float> pts(region, region + 3 * static_cast<size_t>(n));
  swapPlane(pts.data(), n, plane);
  bool dropped = true;
  // Removes neighbours closer than 0.01 on both axes, the last and first point included. The scan
  // starts again after each removal, because indices and neighbours have changed.
  while (dropped && n > 1) {
    dropped = false;
    for (int i = 0; i < n; ++i) {
      int j = (i + 1) % n;
      if (near2(&pts[3 * i], &pts[3 * j], 0.01f)) {
        pts.erase(pts.begin() + 3 * j, pts.begin() + 3 * j + 3);
        --n;
        dropped = true;
        break;
      }
    }
  }
  // Fewer than three points enclose nothing to clip with.
  if (n < 3) {
    trace("Bad clip region passed to Weiler Clip.");
    return nullptr;
  }
  auto* s = new QWeilerState;
  s->plane = plane;
  // From here on the vector must not be resized, since the list nodes point into it.
  s->region = std::move(pts);
  s->regionCount = n;
  // From 65536 upwards neighbouring float values are 1/128, about 0.008, apart, coarser than the
  // 0.001 used to match points. Coordinates are therefore taken relative to the first region
  // point, and weiler_clip() shifts each subject by the same origin.
  if (std::fabs(s->region[0]) >= 65536.0f || std::fabs(s->region[1]) >= 65536.0f) {
    s->hasOrigin = true;
    // The origin has to be saved before the shift, which turns the first point into (0, 0).
    s->origin[0] = s->region[0];
    s->origin[1] = s->region[1];
    shift(s->region.data(), n, s->origin, -1.0f);
  }
  weilerInit(s, s->region.data(), n, kRegion, false);
  return s;
}

int weiler_region_count(const QWeilerState* state) { return state ? state->regionCount : 0; }

// Clips one subject against the stored region; the state can be used for one subject after
// another, but not by two clips at once. The result is overwritten without being released, so a
// result already in use must go through weiler_free_result() first.
int weiler_clip(QWeilerState* s, int mode, float* subject, int n, QWeilerResult* result) {
  if (!s || s->regionCount <= 0 || n < 3 || !subject || !result) {
    std::fprintf(stderr, "%s %d: Bad parameter(s) passed to Weiler Clip.\n", kSource, __LINE__);
    return kWeilerError;
  }
  *result = QWeilerResult{};
  s->mode = mode;
  s->subject = subject;
  s->subjectCount = n;
  s->result = result;
  // The subject is changed in place from here, so each way out below passes through finish() or
  // fail(), which undo it.
  swapPlane(subject, n, s->plane);
  if (s->hasOrigin) shift(subject, n, s->origin, -1.0f);
  s->outInside.clear();
  s->outOutside.clear();
  s->outRegion.clear();
  s->outPoints.clear();

  int box = classifyBoxes(s);
  if (box == 1) {
    finish(s, kWeilerNoOverlap);
    return kWeilerNoOverlap;
  }
  if (box == 4) {
    if (mode & kWeilerInside) outputWhole(s, subject, n);
    finish(s, kWeilerSubjectInside);
    return kWeilerSubjectInside;
  }
  int m = s->regionCount;
  // A size limit on the side tables: 10 subject points against 4 region points need 10 * 5 = 50
  // and 4 * 11 = 44 entries. Larger pairs are refused before any list is built.
  if (static_cast<long>(n) * (m + 1) > kWeilerSideTableSize || static_cast<long>(m) * (n + 1) > kWeilerSideTableSize) {
    std::fprintf(stderr, "%s %d: Polygons of %d and %d points exceed the side tables.\n", kSource, __LINE__, m, n);
    return fail(s, true);
  }
  // The region's list is rebuilt for each clip, because the one before split and relinked it.
  s->nodes.reset();
  s->contours.reset();
  s->crossings.reset();
  weilerInit(s, s->region.data(), m, kRegion, false);
  weilerInit(s, subject, n, kSubject, true);
  // Needs the subject in its shifted form and must come before the weeding, which reads the
  // tables.
  fillSideTables(s);
  if (!weedOutCoincident(s)) {
    std::fprintf(stderr, "%s %d: _weed_out_coincident call to segForward failed.\n", kSource, __LINE__);
    return fail(s, true);
  }
  int contact = weilerIntersect(s);
  if (contact < 0) {
    trace("weilerIntersect Error: buffer");
    return fail(s, true);
  }
  if (contact != 0) {
    // All crossings are checked before the first one is relinked, as merging rewires the rings and
    // cannot be undone.
    for (size_t i = 0; i < s->crossings.size(); ++i) {
      QWeilerCrossing* x = &s->crossings.at(i);
      if (!validateXing(x)) {
        char text[96];
        std::snprintf(text, sizeof text, "validateXing failed (xing %zu) (type = %u)", i, x->type);
        trace(text);
        trace("contourMerge:  Failed validation\n");
        return fail(s, true);
      }
    }
    mergeContours(s);
    if (!classifyContours(s)) return fail(s, true);
    // Without a mixed contour the boundaries only touched, so the polygons are apart or one holds
    // the other, and the box result below gives the answer. A region inside the subject that
    // touches its boundary still takes its pieces from the contours.
    if (!s->noMixed || box == 2) {
      if (!gatherContours(s)) {
        std::fprintf(stderr, "%s %d: weiler_clip call to gatherContours failed.\n", kSource, __LINE__);
        return fail(s, true);
      }
      finish(s, kWeilerCrossed);
      return kWeilerCrossed;
    }
    s->outInside.clear();
    s->outOutside.clear();
    s->outRegion.clear();
    s->outPoints.clear();
  }
  // No usable contact was found, so the region lies wholly within the subject: the outside part is
  // the subject with a hole, the inside part the region itself, which finish() lifts onto the
  // subject's plane.
  if (box == 2) {
    if (mode & kWeilerOutside) genOutsideResults(s);
    if (mode & kWeilerInside) outputWhole(s, s->region.data(), m);
    finish(s, kWeilerRegionInside);
    return kWeilerRegionInside;
  }
  if (box == 3) {
    if (mode & kWeilerInside) outputWhole(s, subject, n);
    finish(s, kWeilerSubjectInside);
    return kWeilerSubjectInside;
  }
  finish(s, kWeilerNoOverlap);
  return kWeilerNoOverlap;
}

// Results stay valid after this, since they are copies of their own; a null state is accepted.
void weiler_free(QWeilerState* state) { delete state; }

// The result is cleared after its arrays are freed, so a second call finds null pointers and does
// nothing. fail() uses this as well.
void weiler_free_result(QWeilerResult* r) {
  if (!r) return;
  std::free(r->inside);
  std::free(r->outside);
  std::free(r->regionOnly);
  std::free(r->points);
  *r = QWeilerResult{};
}
