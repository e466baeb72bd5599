// The span buffer ("HSE"): per scanline, the spans already drawn with their
// inverse depths. Insertions trim whatever the line hides and hand back the
// visible pieces; every record comes from one pool that a frame's reset
// rewinds.
#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "qrndr.h"
#include "qrndr_internal.h"
#include "qvid.h"

QHseSpan* qRndrHseNext = nullptr;
QHseOperation qRndrHseInsertFn = qRndrHseInsertOpaque;
QHseOperation qRndrHseClipFn = qRndrHseClipSpan;

namespace {

// Records kept free beyond the limit, so that an insertion that has started
// never runs out: enough for a 640-pixel span crossing 640 list spans.
constexpr std::ptrdiff_t kSpareRecords = 641;
constexpr int32_t kRecordsPerLine = 256;

struct Hse {
  int32_t lines = 0;  // in use
  int32_t opened = 0;  // lines allocated, without the extra one
  QHseSpan** heads = nullptr;
  QHseSpan* pool = nullptr;
  std::ptrdiff_t poolSize = 0;
  std::ptrdiff_t limit = -1;  // index of the last record at which an operation may start
  QHseSpan* lastPlaced = nullptr;
  QHseClipPoly clips[kQHseMaxClipPolys] = {};
  int32_t clipCount = 0;
};
Hse g;

bool hasRoom(const QHseSpan* n) {
  if (!g.pool || !n || n < g.pool) return false;
  return n - g.pool <= g.limit;
}

// Room for one insertion of the pending span: at most one record per pixel
// plus a split, and a piece array of kQHseMaxPieces (pieces never touch, so
// there are at most half as many as pixels, plus one).
bool canInsert(int32_t line, const QHseSpan* n) {
  if (line < 0 || line >= g.lines || !hasRoom(n) || n->x1 < n->x0) return false;
  const int64_t width = static_cast<int64_t>(n->x1) - n->x0 + 1;
  if (width > 2 * (kQHseMaxPieces - 1)) return false;
  return g.poolSize - (n - g.pool) >= width + 2;
}

float depthAt(const QHseSpan* s, int32_t x) {
  if (x == s->x0) return s->z0;
  if (x == s->x1) return s->z1;
  return s->z0 + static_cast<float>(x - s->x0) * s->dz;
}

// Is the pending span n in front of list span e where they overlap? Equal
// depths keep the list span in front.
bool pendingInFront(const QHseSpan* n, const QHseSpan* e) {
  const float k = qRndrPerspective.onePlusTolerance;
  if (std::min(e->z0, e->z1) * k >= std::max(n->z0, n->z1)) return false;
  if (std::min(n->z0, n->z1) * k >= std::max(e->z0, e->z1)) return true;
  return qRndrHseSpanInFront(n, e) != 0;
}

void recomputeZ1(QHseSpan* s) { s->z1 = s->z0 + static_cast<float>(s->x1 - s->x0) * s->dz; }
void recomputeZ0(QHseSpan* s) { s->z0 = s->z1 - static_cast<float>(s->x1 - s->x0) * s->dz; }

// The right part [from, n->x1] of n in the record after it.
QHseSpan* splitOff(QHseSpan* n, int32_t from) {
  QHseSpan* r = n + 1;
  r->next = nullptr;
  r->x0 = from;
  r->x1 = n->x1;
  r->z0 = n->z0 + static_cast<float>(from - n->x0) * n->dz;
  r->z1 = n->z1;
  r->dz = n->dz;
  return r;
}

// Hands back one visible piece. Its record is consumed; a piece that
// continues the last one is absorbed into it (its record drops out of the
// line). Returns the span that now holds the piece.
struct Pieces {
  QHseSpan** out;
  int32_t* count;
  QHseSpan* place(QHseSpan* p) {
    qRndrHseNext = p + 1;
    if (*count > 0) {
      QHseSpan* last = out[*count - 1];
      if (p->x0 == last->x1 + 1) {
        last->x1 = p->x1;
        last->z1 = p->z1;
        last->next = p->next;
        g.lastPlaced = last;
        return last;
      }
    }
    out[(*count)++] = p;
    g.lastPlaced = p;
    return p;
  }
};

// The walk shared by the opaque, overwrite and clip operations. kRecord:
// the line's list takes the visible pieces (else the list is only read);
// kOverwrite: the pending span wins every overlap.
template <bool kRecord, bool kOverwrite>
void insertSpan(QHseSpan** pieces, int32_t line, int32_t* count) {
  *count = 0;
  QHseSpan* n = qRndrHseNext;
  if (!pieces || !canInsert(line, n)) return;
  if constexpr (kOverwrite) n->z0 = n->z1 = FLT_MAX;
  Pieces out{pieces, count};
  n->next = nullptr;
  QHseSpan** link = &g.heads[line];  // the link that holds the list span e
  for (;;) {
    QHseSpan* e = *link;
    while (e && e->x1 < n->x0) {
      link = &e->next;
      e = *link;
    }
    if (!e || n->x1 < e->x0) {  // the end of the list, or a gap before e
      if constexpr (kRecord) {
        n->next = e;
        *link = n;
      }
      out.place(n);
      return;
    }
    if (!kOverwrite && !pendingInFront(n, e)) {
      if (e->x0 <= n->x0) {
        if (e->x1 >= n->x1) return;  // hidden
        n->x0 = e->x1 + 1;  // loses its left part
        recomputeZ0(n);
        link = &e->next;
        continue;
      }
      if (e->x1 >= n->x1) {  // ends before e
        n->x1 = e->x0 - 1;
        recomputeZ1(n);
        if constexpr (kRecord) {
          n->next = e;
          *link = n;
        }
        out.place(n);
        return;
      }
      // e lies inside n: the left part now, the right part pending.
      QHseSpan* r = splitOff(n, e->x1 + 1);
      n->x1 = e->x0 - 1;
      recomputeZ1(n);
      if constexpr (kRecord) {
        n->next = e;
        *link = n;
      }
      out.place(n);
      n = r;
      link = &e->next;
      continue;
    }
    // n in front of e.
    if (e->x1 <= n->x1 && e->x0 < n->x0) {  // e loses its right part
      if constexpr (kRecord) {
        e->x1 = n->x0 - 1;
        recomputeZ1(e);
      }
      link = &e->next;
      continue;
    }
    if (e->x1 == n->x1) {  // n takes e's place
      if constexpr (kRecord) {
        n->next = e->next;
        *link = n;
      }
      out.place(n);
      return;
    }
    if (e->x1 < n->x1) {  // e lies inside n: n takes its place up to e's end
      QHseSpan* r = splitOff(n, e->x1 + 1);
      n->x1 = e->x1;
      recomputeZ1(n);
      if constexpr (kRecord) {
        n->next = e->next;
        *link = n;
        link = &out.place(n)->next;
      } else {
        out.place(n);
        link = &e->next;
      }
      n = r;
      continue;
    }
    if (e->x0 >= n->x0) {  // e loses its left part
      if constexpr (kRecord) {
        e->x0 = n->x1 + 1;
        recomputeZ0(e);
        n->next = e;
        *link = n;
      }
      out.place(n);
      return;
    }
    // n lies inside e: e splits around it.
    if constexpr (kRecord) {
      const int32_t oldX1 = e->x1;
      const float oldZ1 = e->z1;
      e->x1 = n->x0 - 1;
      recomputeZ1(e);
      QHseSpan* t = n + 1;
      t->x0 = n->x1 + 1;
      t->x1 = oldX1;
      t->z0 = oldZ1 + static_cast<float>(n->x1 + 1 - oldX1) * e->dz;
      t->z1 = oldZ1;
      t->dz = e->dz;
      t->next = e->next;
      n->next = t;
      e->next = n;
      out.place(n);
      qRndrHseNext = t + 1;  // the right part is not a piece
    } else {
      out.place(n);
    }
    return;
  }
}

}  // namespace

// ---- life cycle --------------------------------------------------------------------------

int32_t qRndrHseOpen(int32_t lines) {
  qRndrHseClose();
  if (lines < 0) return -1;
  const size_t lineSlots = static_cast<size_t>(lines) + 1;
  g.heads = static_cast<QHseSpan**>(std::calloc(lineSlots, sizeof(QHseSpan*)));
  g.pool = static_cast<QHseSpan*>(std::calloc(lineSlots * kRecordsPerLine, sizeof(QHseSpan)));
  if (!g.heads || !g.pool) {
    qRndrHseClose();
    return -1;
  }
  g.lines = g.opened = lines;
  g.poolSize = static_cast<std::ptrdiff_t>(lineSlots * kRecordsPerLine);
  g.limit = g.poolSize - kSpareRecords;
  qRndrHseNext = g.pool;
  g.lastPlaced = nullptr;
  for (int32_t i = 0; i < g.clipCount; ++i) qRndrOccluderSpans(g.clips[i].vertices, g.clips[i].count);
  g.clipCount = 0;
  qRndrHseInsertFn = qRndrHseInsertOpaque;
  qRndrHseClipFn = qRndrHseClipSpan;
  return 0;
}

int32_t qRndrHseClose() {
  std::free(g.heads);
  std::free(g.pool);
  g.heads = nullptr;
  g.pool = nullptr;
  g.poolSize = 0;
  g.limit = -1;
  g.lines = g.opened = 0;
  g.lastPlaced = nullptr;
  qRndrHseNext = nullptr;
  return 0;
}

int32_t qRndrHseSetLines(int32_t lines) {
  // Only as many lines as were opened have heads.
  if (lines >= 0 && lines <= g.opened) g.lines = lines;
  return g.lines + 1;
}

void qRndrHseReset() {
  if (!g.pool) return;
  std::fill_n(g.heads, g.lines, nullptr);
  qRndrHseNext = g.pool;
  g.lastPlaced = nullptr;
  for (int32_t i = 0; i < g.clipCount; ++i) qRndrOccluderSpans(g.clips[i].vertices, g.clips[i].count);
}

void qRndrHseClearExtraLine() {
  if (g.heads) g.heads[g.opened] = nullptr;
}

// ---- clip polygons -------------------------------------------------------------------------

void qRndrHseClearClipPolys() { g.clipCount = 0; }

void qRndrHseAddClipPoly(const float* vertices, int32_t count) {
  if (g.clipCount >= kQHseMaxClipPolys || !vertices) return;
  QHseClipPoly& c = g.clips[g.clipCount++];
  c.count = std::clamp(count, 0, kQHseMaxClipVertices);
  for (int32_t i = 0; i < c.count; ++i)
    c.vertices[i] = QVec3{vertices[i * 3], vertices[i * 3 + 1], vertices[i * 3 + 2]};
}

void qRndrHseAddClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t halve, float depth) {
  const float k = halve ? 0.5f : 1.0f;
  const float l = static_cast<float>(left) * k, t = static_cast<float>(top) * k;
  const float r = static_cast<float>(right) * k, b = static_cast<float>(bottom) * k;
  const float v[12] = {l, t, depth, l, b, depth, r, b, depth, r, t, depth};
  qRndrHseAddClipPoly(v, 4);
}

// ---- depth order ---------------------------------------------------------------------------

int32_t qRndrHseSpanInFront(const QHseSpan* a, const QHseSpan* b) {
  const QRndrPerspective& p = qRndrPerspective;
  if (b->x0 == b->x1) {
    const float za = a->x0 == a->x1 ? a->z0 : a->z0 + static_cast<float>(b->x1 - a->x0) * a->dz;
    return za * p.onePlusTolerance >= b->z0 ? 1 : 0;
  }
  if (a->x0 == a->x1) {
    const float zb = b->z0 + static_cast<float>(a->x1 - b->x0) * b->dz;
    return a->z0 >= zb * p.invOnePlusTolerance ? 1 : 0;
  }
  const float t = p.invZTolerance;
  // wa times how far each end of b lies in front of a's line.
  const float wa = static_cast<float>(a->x1 - a->x0), da = a->z0 - a->z1;
  const float s1 = (b->z0 - a->z0) * wa + static_cast<float>(b->x0 - a->x0) * da;
  const float s2 = (b->z1 - a->z0) * wa + static_cast<float>(b->x1 - a->x0) * da;
  if (s1 >= -t && s2 >= -t) return 0;
  if (s1 <= t && s2 <= t) return 1;
  const float wb = static_cast<float>(b->x1 - b->x0), db = b->z0 - b->z1;
  const float t1 = (a->z0 - b->z0) * wb + static_cast<float>(a->x0 - b->x0) * db;
  const float t2 = (a->z1 - b->z0) * wb + static_cast<float>(a->x1 - b->x0) * db;
  if (t1 >= -t && t2 >= -t) return 1;
  if (t1 <= t && t2 <= t) return 0;
  // They cross: compare the sums over the overlap's two ends.
  const int32_t lo = std::max(a->x0, b->x0), hi = std::min(a->x1, b->x1);
  const float sa = depthAt(a, lo) + depthAt(a, hi);
  const float sb = depthAt(b, lo) + depthAt(b, hi);
  return sa >= sb ? 1 : 0;
}

// ---- operations ------------------------------------------------------------------------------

void qRndrHseInsertOpaque(QHseSpan** pieces, int32_t line, int32_t* count) {
  insertSpan<true, false>(pieces, line, count);
}

void qRndrHseInsertOverwrite(QHseSpan** pieces, int32_t line, int32_t* count) {
  insertSpan<true, true>(pieces, line, count);
}

void qRndrHseClipSpan(QHseSpan** pieces, int32_t line, int32_t* count) {
  insertSpan<false, false>(pieces, line, count);
}

void qRndrHseSpanUntested(QHseSpan** pieces, int32_t line, int32_t* count) {
  *count = 0;
  QHseSpan* n = qRndrHseNext;
  if (!pieces || !canInsert(line, n)) return;
  n->next = nullptr;
  pieces[0] = n;
  *count = 1;
  qRndrHseNext = n + 1;
}

void qRndrHseSpanVisible(int32_t line, int32_t* visible) {
  *visible = 0;
  QHseSpan* n = qRndrHseNext;
  if (line < 0 || line >= g.lines || !hasRoom(n)) return;
  for (const QHseSpan* e = g.heads[line];;) {
    while (e && e->x1 < n->x0) e = e->next;
    if (!e || n->x1 < e->x0 || pendingInFront(n, e)) {
      *visible = 1;
      return;
    }
    if (e->x0 > n->x0) {  // the part before e shows
      *visible = 1;
      return;
    }
    if (e->x1 >= n->x1) return;  // covered
    n->x0 = e->x1 + 1;
    e = e->next;
  }
}

void qRndrHseDepthAt(int32_t x, int32_t line, float* depth) {
  *depth = 2.0f * qRndrPerspective.invFarZ;
  if (qVidRenderMode != 0 || line < 0 || line >= g.lines) return;
  for (const QHseSpan* s = g.heads[line]; s; s = s->next) {
    if (x < s->x0) return;
    if (x <= s->x1) {
      *depth = depthAt(s, x);
      return;
    }
  }
}

int32_t qRndrHseDistanceAt(int32_t x, int32_t line, float* distance) {
  if (line < 0 || line >= g.lines) return 0;
  for (const QHseSpan* s = g.heads[line]; s; s = s->next) {
    if (x < s->x0) return 0;
    if (x <= s->x1) {
      const float z = depthAt(s, x);
      *distance = z > 0.0f ? 1.0f / z : 0.0f;
      return 1;
    }
  }
  return 0;
}

const QHseSpan* qRndrHseLine(int32_t line) {
  if (line < 0 || line >= g.lines) return nullptr;
  return g.heads[line];
}

int32_t qrndr::hseLines() { return g.lines; }
