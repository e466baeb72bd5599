// Database intersection queries: the ground under one or several points,
// what one or several segments cross, and the named objects within a
// radius. A query visits only the partition cells that can matter (wrapping
// in worlds with virtual partitions), their clutter instances through the
// clutter quadtree when the cell has one, then the world's own children,
// walking each node tree on the matrix stack down to the model tests.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gcls_internal.h"
#include "gmod.h"

namespace {

enum class Family { Ground, Segment, GroundPoints, Segments };

// Options, in force until changed.
int32_t gFirstHitOnly = 0;
int32_t gSkipFuture = 0;
int32_t gChangedSince = -1;  // -1 lets every model through
uint32_t gExcludeFlags = 0;

// The state of the query running now.
struct QueryState {
  Family family = Family::Ground;
  gwDIResult* result = nullptr;  // single forms
  gwDIResult* results = nullptr;  // multi forms, one per point or pair
  QVec3 start{}, end{};  // the ground queries keep their point in start
  float box[6] = {};  // the segment's bounds
  int32_t count = 0;  // points or pairs of the multi forms
  QVec3 points[kGwDIMaxPoints] = {};  // pairs: start and end in turn
  float pairBox[kGwDIMaxPoints / 2][6] = {};
  float heightLimit = 0;
};
QueryState gQ;

const QVec3 kUnitScale{1, 1, 1};

// floor for cell indices; far-away or broken coordinates must not overflow
// the conversion.
int32_t cellIndex(float v) {
  const double d = std::floor(static_cast<double>(v));
  if (!(d > -1e9)) return -1000000000;
  if (d > 1e9) return 1000000000;
  return static_cast<int32_t>(d);
}

bool inGrid(const gwWorldData* w, int32_t column, int32_t row) {
  return w->grid && column >= 0 && row >= 0 && column < w->columns && row < w->rows;
}

// The grid cell a cell position maps to, and the offset from the grid
// cell's place to that position. Null when the position is off the grid
// and the world does not wrap (or its wrap size leads off the grid too).
gwPartitionCell* placeCell(gwNode* world, int32_t column, int32_t row, QVec3* offset, bool* wrapped) {
  gwWorldData* w = gclsWorld(world);
  *offset = QVec3{0, 0, 0};
  *wrapped = false;
  if (inGrid(w, column, row)) return &w->grid[row][column];
  if (!w->virtualPartitions || !w->grid) return nullptr;
  int32_t wc = 0, wr = 0, inside = 0;
  gwWorldWrapCell(world, column, row, &wc, &wr, &inside);
  // The wrap size comes with the scene data.
  if (!inGrid(w, wc, wr)) return nullptr;
  *offset = QVec3{static_cast<float>(column - wc) * w->cellWidth, 0, static_cast<float>(row - wr) * w->cellDepth};
  *wrapped = true;
  return &w->grid[wr][wc];
}

void formBox(const QVec3& a, const QVec3& b, float* box) {
  box[0] = std::min(a.x, b.x);
  box[1] = std::min(a.y, b.y);
  box[2] = std::min(a.z, b.z);
  box[3] = std::max(a.x, b.x);
  box[4] = std::max(a.y, b.y);
  box[5] = std::max(a.z, b.z);
}

void shiftBox(float* box, const QVec3& by) {
  box[0] += by.x;
  box[3] += by.x;
  box[2] += by.z;
  box[5] += by.z;
}

// Strict overlap on all three axes.
bool overlaps(const float* a, const float* b) {
  for (int i = 0; i < 3; ++i)
    if (!(a[i] < b[i + 3] && b[i] < a[i + 3])) return false;
  return true;
}

// Seen from above, inclusive.
bool holdsXZ(const float* box, const QVec3& p) {
  return box[0] <= p.x && p.x <= box[3] && box[2] <= p.z && p.z <= box[5];
}

// The world's area lies (z running from the origin downward) between the
// origin and the far edges; a box wholly outside it touches no cell.
bool outsideWorld(const gwWorldData* w, const float* b) {
  return !(b[0] < w->farX && b[3] >= w->originX && b[2] <= w->originZ && b[5] > w->farZ);
}

bool finite(const QVec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

void flushUpdates() {
  if (gwListFirst(kGwListUpdate)) gwListFlushUpdates();
}

// A level of the matrix stack holding the identity for the walk's top.
class BaseLevel {
 public:
  BaseLevel() {
    qMtxPush(&matrix_);
    ok_ = qMtxGetTop() == &matrix_;
    if (ok_) qMtxLoadIdentity();
  }
  ~BaseLevel() { qMtxPop(); }  // a refused push is popped too
  BaseLevel(const BaseLevel&) = delete;
  BaseLevel& operator=(const BaseLevel&) = delete;
  bool ok() const { return ok_; }

 private:
  QMatrix matrix_;
  bool ok_ = false;
};

void reportFull() { qTrace(kQErrLevel, __FILE__, __LINE__, "Database intersections array is full"); }

int reportClass(gwNode* node) {
  qErrReportf(kQErrLevel, __FILE__, __LINE__, "Unrecognized node class type:  node = %s class_type = %d", node->name,
              static_cast<int>(node->classType));
  return kGwWrongClass;
}

// Composes the node's own matrix onto a new level of the matrix stack for
// its class; *pushed says whether a level was pushed. false when the stack
// had no room left (the subtree is then passed over; the refused level is
// already popped).
bool compose(gwNode* node, QMatrix* storage, bool* pushed) {
  *pushed = false;
  auto taken = [&](QMatrix* m) {
    *pushed = gclsMatrixTaken(m);
    return *pushed;
  };
  auto pushCopy = [&](QMatrix* m) {
    qMtxPushCopy(m);
    return taken(m);
  };
  switch (node->classType) {
    case kGwClassCamera: {
      const gwCameraData* cam = gclsCamera(node);
      if (!pushCopy(storage)) return false;
      if (cam->flags & kGwCameraExplicit)
        qMtxMultiply(&cam->explicitMatrix, 1);
      else
        qMtxFromEuler(&cam->rotation, &cam->position, &kUnitScale);
      return true;
    }
    case kGwClassObject3D: {
      gwObject3DData* o = gclsObject(node);
      if (o->flags & kGwObjIdentity) return true;
      if (!(node->flags & kGwNodeSingleParent)) {
        if (!pushCopy(storage)) return false;
        qMtxMultiply(&o->local, 1);
      } else if (o->flags & kGwObjCacheStale) {
        // Composed into the cached world matrix, which is then current.
        if (!pushCopy(&o->cached)) return false;
        qMtxMultiply(&o->local, 1);
        o->flags &= ~kGwObjCacheStale;
      } else {
        qMtxPush(&o->cached);
        return taken(&o->cached);
      }
      return true;
    }
    case kGwClassAnimate: {
      const gwAnimateData* a = gclsAnimate(node);
      if (!(a->state & kGwAnimRunning)) return true;
      if (!pushCopy(storage)) return false;
      qMtxMultiply(&a->matrix, 1);
      return true;
    }
    case kGwClassLight: {
      const gwLightData* l = gclsLight(node);
      if (!pushCopy(storage)) return false;
      qMtxTranslate(l->position.x, l->position.y, l->position.z);
      qMtxRotateY(l->orientation.y);
      qMtxRotateX(l->orientation.x);
      qMtxRotateZ(l->orientation.z);
      return true;
    }
    default:
      return true;
  }
}

bool composes(uint32_t classType) {
  return classType == kGwClassCamera || classType == kGwClassObject3D || classType == kGwClassAnimate ||
         classType == kGwClassLight;
}

void recordHit(gwDIResult* r, gwNode* node) {
  gwDIHit& hit = r->hits[r->count];
  hit.node = node;
  hit.owner = gwDIHitOwner(node);
  ++r->count;
}

// True when first hit only ends the query now.
bool stopNow() {
  if (!gFirstHitOnly) return false;
  if (gQ.family == Family::Segment) return gQ.result->count > 0;
  if (gQ.family == Family::Segments) return gQ.results[0].count > 0;
  return false;
}

bool groundFamily() { return gQ.family == Family::Ground || gQ.family == Family::GroundPoints; }

// ---- one result: gwDIQueryGround and gwDIQuerySegment ------------------------------

bool gateSingle(const gwNode* node) {
  const uint32_t f = node->flags;
  if (!(f & kGwNodeActive)) return false;
  if (gQ.family == Family::Ground)
    return (f & kGwNodeAltitudeSurface) && !((f & kGwNodeZoneCheck) && !gModIdIsActive(node->zoneId));
  if (!(f & kGwNodeIntersectSurface) || !gModIdIsActive(node->zoneId)) return false;
  if (f & gExcludeFlags) return false;
  if (gFirstHitOnly && gQ.result->count > 0) return false;
  if (gSkipFuture && node->moveStamp > gclsFrame()) return false;
  return true;
}

void testModel(gwNode* node) {
  gwDIResult* r = gQ.result;
  if (!node->model || r->count >= kGwDIMaxHits) return;
  gwDIHit* hit = &r->hits[r->count];
  if (gQ.family == Family::Ground) {
    if (gModDIModelPoint(node->model, hit, &gQ.start)) recordHit(r, node);
    return;
  }
  if (static_cast<int32_t>(node->moveStamp) <= gChangedSince) return;
  if (gModDIModelSegment(node->model, hit, &gQ.start, &gQ.end)) recordHit(r, node);
}

int walk(gwNode* node, int siblings) {
  if (!gateSingle(node)) return 0;
  node->flags &= ~kGwNodeVisit;
  if (gQ.result->count >= kGwDIMaxHits) {
    reportFull();
    return 0;
  }
  if (!node->classData) return GCLS_NULL_DATA();
  const uint32_t cls = node->classType;
  if (cls != kGwClassCamera && cls != kGwClassSound) {
    const bool boxHit = gQ.family == Family::Segment && (node->flags & kGwNodeIntersectBox);
    if (siblings > 1 || boxHit) {
      if (!(node->flags & kGwNodeHasBox)) return 0;
      float box[6];
      if (boxHit) {
        // Hit by its box alone: its model and children are not looked at.
        QVec3 corners[8];
        gwNodeGetBoxCorners(node, &corners[0].x);
        formBox(corners[0], corners[0], box);
        for (const QVec3& c : corners) {
          const float b[6] = {c.x, c.y, c.z, c.x, c.y, c.z};
          gclsBoxUnion(box, b, box);
        }
        if (!overlaps(box, gQ.box)) return 0;
        if (gModDIBoxSegment(corners, &gQ.result->hits[gQ.result->count], &gQ.start, &gQ.end))
          recordHit(gQ.result, node);
        return 0;
      }
      if (gQ.family == Family::Ground) {
        gwNodeGetBoxExtentXZ(node, box);
        if (!holdsXZ(box, gQ.start)) return 0;
      } else {
        gwNodeGetTransformedBox(node, box);
        if (!overlaps(box, gQ.box)) return 0;
      }
    }
  }
  if (composes(cls)) {
    QMatrix storage;
    bool pushed = false;
    if (!compose(node, &storage, &pushed)) return 0;
    testModel(node);
    for (int i = 0; i < node->childCount; ++i) walk(node->children[i], node->childCount);
    if (pushed) qMtxPop();
    return 0;
  }
  switch (cls) {
    case kGwClassLOD:
      // Only the levels meant for close viewing are tested.
      if (gclsLOD(node)->nearSq > 5.0f) return 0;
      for (int i = 0; i < node->childCount; ++i) walk(node->children[i], node->childCount);
      return 0;
    case kGwClassSequence: {
      const gwSequenceData* s = gclsSequence(node);
      if (!s->active || !s->steps || s->current < 0 || s->current >= s->count) return 0;
      if (s->steps[s->current].child) walk(s->steps[s->current].child, node->childCount);
      return 0;
    }
    case kGwClassSound:
      return 0;
    default:
      return reportClass(node);
  }
}

// ---- several points or pairs: gwDIQueryGroundPoints and gwDIQuerySegments ------------

bool gateMulti(const gwNode* node) {
  const uint32_t f = node->flags;
  if (!(f & kGwNodeActive)) return false;
  if (gQ.family == Family::GroundPoints)
    return (f & kGwNodeAltitudeSurface) && !((f & kGwNodeZoneCheck) && !gModIdIsActive(node->zoneId));
  if (!(f & kGwNodeIntersectSurface) || !gModIdIsActive(node->zoneId)) return false;
  if (f & gExcludeFlags) return false;
  if (gFirstHitOnly && gQ.results[0].count > 0) return false;
  return true;
}

// Clears the flags of the points or pairs that the box does not serve;
// false when none is left.
bool keepServed(const float* box, int32_t* active) {
  bool any = false;
  for (int32_t i = 0; i < gQ.count; ++i) {
    if (!active[i]) continue;
    const bool served = gQ.family == Family::GroundPoints ? holdsXZ(box, gQ.points[i]) : overlaps(box, gQ.pairBox[i]);
    if (served)
      any = true;
    else
      active[i] = 0;
  }
  return any;
}

int walkMulti(gwNode* node, int siblings, const int32_t* activeIn) {
  if (!gateMulti(node)) return 0;
  node->flags &= ~kGwNodeVisit;
  if (!node->classData) return GCLS_NULL_DATA();
  int32_t active[kGwDIMaxPoints];
  std::copy(activeIn, activeIn + gQ.count, active);
  const uint32_t cls = node->classType;
  if (cls != kGwClassCamera && cls != kGwClassSound) {
    const bool boxHit = gQ.family == Family::Segments && (node->flags & kGwNodeIntersectBox);
    if (siblings > 1 || boxHit) {
      if (!(node->flags & kGwNodeHasBox)) return 0;
      float box[6];
      QVec3 corners[8];
      if (boxHit) {
        gwNodeGetBoxCorners(node, &corners[0].x);
        formBox(corners[0], corners[0], box);
        for (const QVec3& c : corners) {
          const float b[6] = {c.x, c.y, c.z, c.x, c.y, c.z};
          gclsBoxUnion(box, b, box);
        }
      } else if (gQ.family == Family::GroundPoints) {
        gwNodeGetBoxExtentXZ(node, box);
      } else {
        gwNodeGetTransformedBox(node, box);
      }
      if (!keepServed(box, active)) return 0;
      if (boxHit) {
        gModDIBoxSegments(node, gQ.results, gQ.points, active, gQ.count, corners);
        return 0;
      }
    }
  }
  if (composes(cls)) {
    QMatrix storage;
    bool pushed = false;
    if (!compose(node, &storage, &pushed)) return 0;
    if (node->model) {
      if (gQ.family == Family::GroundPoints)
        gModDIModelPoints(node, node->model, gQ.points, active, gQ.count, gQ.heightLimit, gQ.results);
      else
        gModDIModelSegments(node, node->model, gQ.points, active, gQ.count, gQ.results);
    }
    for (int i = 0; i < node->childCount; ++i) walkMulti(node->children[i], node->childCount, active);
    if (pushed) qMtxPop();
    return 0;
  }
  switch (cls) {
    case kGwClassLOD:
      if (gclsLOD(node)->nearSq > 5.0f) return 0;
      for (int i = 0; i < node->childCount; ++i) walkMulti(node->children[i], node->childCount, active);
      return 0;
    case kGwClassSequence: {
      const gwSequenceData* s = gclsSequence(node);
      if (!s->active || !s->steps || s->current < 0 || s->current >= s->count) return 0;
      if (s->steps[s->current].child) walkMulti(s->steps[s->current].child, node->childCount, active);
      return 0;
    }
    case kGwClassSound:
      return 0;
    default:
      return reportClass(node);
  }
}

// ---- cells and their clutter ------------------------------------------------------------


void tryInstance(ClutterInstance& inst, int siblings, const int32_t* active) {
  gwNode* n = inst.node;
  if ((inst.flags & kClutterDisabled) || !n) return;
  if (!(n->flags & kGwNodeActive) || !(n->flags & kGwNodeIntersectSurface)) return;
  n->zoneId = static_cast<uint8_t>(inst.zoneId);
  if (groundFamily() && (n->flags & kGwNodeZoneCheck) && !gModIdIsActive(n->zoneId)) return;
  gclsPlaceInstance(n, inst.placement);
  // A hit on the shared node reports the instance as its owner.
  void* const owner = n->owner;
  n->owner = &inst;
  if (active)
    walkMulti(n, siblings, active);
  else
    walk(n, siblings);
  n->owner = owner;
}

// The quadtree descent: a quad whose box cannot serve the query ends it.
void descend(gwPartitionCell& cell, int32_t q, int siblings, const int32_t* activeIn) {
  const gwClutterTreeNode& t = cell.clutterTree[q];
  if (t.count <= 0 && t.firstChild < 0) return;
  int32_t active[kGwDIMaxPoints];
  const int32_t* use = activeIn;
  if (activeIn) {
    std::copy(activeIn, activeIn + gQ.count, active);
    if (!keepServed(t.box, active)) return;
    use = active;
  } else if (gQ.family == Family::Ground ? !holdsXZ(t.box, gQ.start) : !overlaps(t.box, gQ.box)) {
    return;
  }
  if (t.firstChild < 0) {
    for (int32_t k = 0; t.indices && k < t.count; ++k) {
      const int32_t index = t.indices[k];
      if (index < 0 || index >= cell.clutterCount) continue;
      tryInstance(cell.clutter[index], siblings, use);
      if (stopNow()) return;
    }
    return;
  }
  // Children come after their parent, four in a row.
  if (t.firstChild <= q || t.firstChild > cell.clutterTreeSize - 4) return;
  for (int k = 0; k < 4; ++k) {
    descend(cell, t.firstChild + k, siblings, use);
    if (stopNow()) return;
  }
}

void walkClutter(gwPartitionCell& cell, const int32_t* active) {
  if (cell.clutterCount <= 0 || !cell.clutter) return;
  const int siblings = cell.clutterCount + 1;
  if (cell.clutterTree && cell.clutterTreeSize > 0) {
    descend(cell, 0, siblings, active);
    return;
  }
  for (int32_t i = 0; i < cell.clutterCount; ++i) {
    tryInstance(cell.clutter[i], siblings, active);
    if (stopNow()) return;
  }
}

// The cell's node entries, then its clutter; false when first hit only
// ended the query.
bool visitCell(gwPartitionCell& cell, const int32_t* active) {
  const int siblings = cell.entryCount + 1;
  for (int i = 0; i < cell.entryCount; ++i) {
    if (active)
      walkMulti(cell.entries[i].node, siblings, active);
    else
      walk(cell.entries[i].node, siblings);
    if (stopNow()) return false;
  }
  walkClutter(cell, active);
  return !stopNow();
}

void walkWorldChildren(gwNode* world, const int32_t* active) {
  const int siblings = world->childCount + 1;
  for (int i = 0; i < world->childCount; ++i) {
    if (active)
      walkMulti(world->children[i], siblings, active);
    else
      walk(world->children[i], siblings);
    if (stopNow()) return;
  }
}

// One cell of the segment walk; a cell seen through the wrap is visited with
// the segment moved into the grid cell, and the hits found there are moved
// back. false when first hit only ended the query.
bool visitSegmentCell(gwNode* world, int32_t column, int32_t row) {
  QVec3 offset;
  bool wrapped = false;
  gwPartitionCell* cell = placeCell(world, column, row, &offset, &wrapped);
  if (!cell) return true;
  gwDIResult* r = gQ.result;
  const int before = r->count;
  const QVec3 start = gQ.start, end = gQ.end;
  float box[6];
  std::memcpy(box, gQ.box, sizeof box);
  if (wrapped) {
    gQ.start = QVec3{start.x - offset.x, start.y, start.z - offset.z};
    gQ.end = QVec3{end.x - offset.x, end.y, end.z - offset.z};
    shiftBox(gQ.box, QVec3{-offset.x, 0, -offset.z});
  }
  const bool go = visitCell(*cell, nullptr);
  if (wrapped) {
    gQ.start = start;
    gQ.end = end;
    std::memcpy(gQ.box, box, sizeof box);
    for (int i = before; i < r->count; ++i) {
      r->hits[i].point.x += offset.x;
      r->hits[i].point.z += offset.z;
    }
  }
  return go;
}

// The cells along the segment, from the start's cell, stepping into the
// next column or row (or both on a diagonal) where the segment leaves the
// cell. A node is filed in one cell while it overhangs that cell by up to
// the world's tolerance, so each stretch of the segment also visits the
// neighbours lying within the tolerance of it (a segment running along a
// cell edge visits both sides). Each cell is visited once: the stretches
// move one way, so a cell seen before was seen by the stretch just before.
// false when first hit only ended the query.
bool segmentCellPass(gwNode* world) {
  const gwWorldData* w = gclsWorld(world);
  const QVec3 s = gQ.start, e = gQ.end;
  // A segment that is not a number lies in no cell.
  if (!finite(s) || !finite(e)) return true;
  const float dx = e.x - s.x, dz = e.z - s.z;
  int32_t column = cellIndex((s.x - w->originX) * w->inverseCellWidth);
  int32_t row = cellIndex((s.z - w->originZ) * w->inverseCellDepth);
  const int32_t endColumn = cellIndex((e.x - w->originX) * w->inverseCellWidth);
  const int32_t endRow = cellIndex((e.z - w->originZ) * w->inverseCellDepth);
  const int stepX = dx == 0 ? 0 : ((dx < 0) == (w->inverseCellWidth < 0) ? 1 : -1);
  const int stepZ = dz == 0 ? 0 : ((dz < 0) == (w->inverseCellDepth < 0) ? 1 : -1);
  constexpr int kMaxNear = 10;
  const float padX = std::fabs(w->toleranceX), padZ = std::fabs(w->toleranceZ);
  // The cells within the tolerance of the stretch from t0 to t1: columns
  // range[0]..range[1], rows range[2]..range[3].
  auto near = [&](float t0, float t1, int32_t* range) {
    const float x0 = s.x + dx * t0, x1 = s.x + dx * t1, z0 = s.z + dz * t0, z1 = s.z + dz * t1;
    const int32_t ca = cellIndex((std::min(x0, x1) - padX - w->originX) * w->inverseCellWidth);
    const int32_t cb = cellIndex((std::max(x0, x1) + padX - w->originX) * w->inverseCellWidth);
    const int32_t ra = cellIndex((std::min(z0, z1) - padZ - w->originZ) * w->inverseCellDepth);
    const int32_t rb = cellIndex((std::max(z0, z1) + padZ - w->originZ) * w->inverseCellDepth);
    range[0] = std::min(ca, cb);
    range[1] = std::max(ca, cb);
    range[2] = std::min(ra, rb);
    range[3] = std::max(ra, rb);
  };
  // Whether the stretch from t0 to t1 comes within the tolerance of the
  // cell (seen from above, edges included).
  auto reaches = [&](int32_t c, int32_t r, float t0, float t1) {
    const float x0 = w->originX + w->cellWidth * static_cast<float>(c);
    const float z0 = w->originZ + w->cellDepth * static_cast<float>(r);
    const float lowX = std::min(x0, x0 + w->cellWidth) - padX, highX = std::max(x0, x0 + w->cellWidth) + padX;
    const float lowZ = std::min(z0, z0 + w->cellDepth) - padZ, highZ = std::max(z0, z0 + w->cellDepth) + padZ;
    auto clip = [&](float from, float d, float low, float high) {
      if (d == 0) return low <= from && from <= high;
      float a = (low - from) / d, b = (high - from) / d;
      if (a > b) std::swap(a, b);
      t0 = std::max(t0, a);
      t1 = std::min(t1, b);
      return t0 <= t1;
    };
    return clip(s.x, dx, lowX, highX) && clip(s.z, dz, lowZ, highZ);
  };
  // The cells the stretch before covered, and this one's.
  struct Seen {
    int32_t cells[kMaxNear][2];
    int count = 0;
    bool holds(int32_t c, int32_t r) const {
      for (int i = 0; i < count; ++i)
        if (cells[i][0] == c && cells[i][1] == r) return true;
      return false;
    }
    void add(int32_t c, int32_t r) {
      if (count < kMaxNear && !holds(c, r)) {
        cells[count][0] = c;
        cells[count][1] = r;
        ++count;
      }
    }
  } before, now;
  float t0 = 0;
  // The segment crosses no more cells than this: rounding at a cell edge
  // cannot keep the walk going.
  const int64_t limit = std::llabs(static_cast<int64_t>(endColumn) - column) +
                        std::llabs(static_cast<int64_t>(endRow) - row) + 2;
  for (int64_t n = 0; n < limit; ++n) {
    const float tx = stepX != 0
                         ? (w->originX + w->cellWidth * static_cast<float>(stepX > 0 ? column + 1 : column) - s.x) / dx
                         : 2.0f;
    const float tz = stepZ != 0
                         ? (w->originZ + w->cellDepth * static_cast<float>(stepZ > 0 ? row + 1 : row) - s.z) / dz
                         : 2.0f;
    const float t1 = std::clamp(std::min(tx, tz), t0, 1.0f);
    int32_t range[4];
    near(t0, t1, range);
    now.count = 0;
    auto visit = [&](int32_t c, int32_t r) {
      if (now.holds(c, r) || !reaches(c, r, t0, t1)) return true;
      now.add(c, r);
      return before.holds(c, r) || visitSegmentCell(world, c, r);
    };
    // The segment's own cell first, then its neighbours in the direction of
    // travel (a stretch within one cell has at most eight).
    if (!visit(column, row)) return false;
    for (int32_t i = 0; i <= std::min(range[3] - range[2], 2); ++i) {
      const int32_t r = stepZ < 0 ? range[3] - i : range[2] + i;
      for (int32_t j = 0; j <= std::min(range[1] - range[0], 2); ++j) {
        const int32_t c = stepX < 0 ? range[1] - j : range[0] + j;
        if (!visit(c, r)) return false;
      }
    }
    before = now;
    t0 = t1;
    if (tx > 1.0f && tz > 1.0f) break;
    const bool advanceX = tx <= tz, advanceZ = tz <= tx;
    if (advanceX) column += stepX;
    if (advanceZ) row += stepZ;
  }
  return true;
}

// One cell of the multi-segment pass, every pair moved alike for a wrapped
// cell. false when first hit only ended the query.
bool visitSegmentsCell(gwNode* world, int32_t column, int32_t row, const int32_t* active) {
  QVec3 offset;
  bool wrapped = false;
  gwPartitionCell* cell = placeCell(world, column, row, &offset, &wrapped);
  if (!cell) return true;
  if (!wrapped) return visitCell(*cell, active);
  uint8_t before[kGwDIMaxPoints / 2];
  QVec3 points[kGwDIMaxPoints];
  std::copy(gQ.points, gQ.points + 2 * gQ.count, points);
  for (int32_t p = 0; p < gQ.count; ++p) {
    before[p] = gQ.results[p].count;
    for (int k = 0; k < 2; ++k) {
      gQ.points[2 * p + k].x -= offset.x;
      gQ.points[2 * p + k].z -= offset.z;
    }
    shiftBox(gQ.pairBox[p], QVec3{-offset.x, 0, -offset.z});
  }
  const bool go = visitCell(*cell, active);
  std::copy(points, points + 2 * gQ.count, gQ.points);
  for (int32_t p = 0; p < gQ.count; ++p) {
    shiftBox(gQ.pairBox[p], offset);
    for (int i = before[p]; i < gQ.results[p].count; ++i) {
      gQ.results[p].hits[i].point.x += offset.x;
      gQ.results[p].hits[i].point.z += offset.z;
    }
  }
  return go;
}

// ---- the radius query -----------------------------------------------------------------

struct RadiusQuery {
  gwNode* world;
  QVec3 centre;
  const char* prefix;
  size_t prefixLength;
  float radius;
  int useDistance;
  int lineOfSight;
  gwDIResult* result;
};

// Whether something hides the node's centre from the query's centre; the
// node itself does not count.
bool hidden(gwNode* node, const RadiusQuery& q, const QVec3& target) {
  const int wasSurface = (node->flags & kGwNodeIntersectSurface) ? 1 : 0;
  gwDISetFirstHitOnly(1);
  gwDISetExcludeFlags(static_cast<int>(kGwNodeNoTargeting));
  gwNodeSetIntersectSurface(node, 0);
  gwDIResult sight;
  const int found = gwDIQuerySegment(q.world, q.centre.x, q.centre.y, q.centre.z, target.x, target.y, target.z, &sight);
  gwNodeSetIntersectSurface(node, wasSurface);
  gwDISetFirstHitOnly(0);
  return found == 0 && sight.count > 0;
}

void testNamed(gwNode* node, const RadiusQuery& q) {
  gwDIResult* r = q.result;
  if (r->count >= kGwDIMaxHits) {
    reportFull();
    return;
  }
  if (!(node->flags & kGwNodeActive) || gModIdIsActive(node->zoneId) != 1) return;
  if (q.prefix && std::strncmp(node->name, q.prefix, q.prefixLength) != 0) return;
  if (!(node->flags & kGwNodeProximity)) {
    // Not a candidate itself: its children may be.
    for (int i = 0; i < node->childCount; ++i) testNamed(node->children[i], q);
    return;
  }
  if (!(node->flags & kGwNodeHasBox)) return;
  QMatrix m;
  if (gclsWorldMatrixOf(node, &m) != 0) return;
  QVec3 corners[8];
  qMtxTransformBox(&m, node->box, corners);
  float box[6];
  formBox(corners[0], corners[0], box);
  for (const QVec3& c : corners) {
    const float b[6] = {c.x, c.y, c.z, c.x, c.y, c.z};
    gclsBoxUnion(box, b, box);
  }
  const QVec3 centre{(box[0] + box[3]) / 2, (box[1] + box[4]) / 2, (box[2] + box[5]) / 2};
  float radiusSq = 0;
  for (const QVec3& c : corners) radiusSq = std::max(radiusSq, qVecDistSq(&centre, &c));
  const float enclosing = std::sqrt(radiusSq);
  float distanceSq = 0;
  if (q.useDistance) {
    const float d = std::sqrt(qVecDistSq(&q.centre, &centre)) - enclosing;
    distanceSq = d > 0 ? d * d : 0;
    if (distanceSq > q.radius * q.radius) return;
  }
  if (q.lineOfSight && (node->flags & kGwNodeLineOfSight) && hidden(node, q, centre)) return;
  gwDIHit& hit = r->hits[r->count++];
  hit.node = node;
  hit.owner = node->owner;
  hit.point = centre;
  hit.distance = distanceSq;
  hit.material = nullptr;
}

}  // namespace

// ---- options ----------------------------------------------------------------------------

void gwDISetFirstHitOnly(int on) { gFirstHitOnly = on; }
void gwDISetSkipFutureNodes(int on) { gSkipFuture = on; }
void gwDISetChangedSince(int on, int stamp) { gChangedSince = on ? stamp : -1; }
void gwDISetExcludeFlags(int bits) { gExcludeFlags = static_cast<uint32_t>(bits); }

void* gwDIHitOwner(gwNode* node) {
  while (node) {
    if (node->owner) return node->owner;
    if (!(node->flags & kGwNodeOwnerOnAncestor) || node->parentCount <= 0 || !node->parents) return nullptr;
    node = node->parents[0];
  }
  return nullptr;
}

// ---- ground ---------------------------------------------------------------------------------

int gwDIQueryGround(gwNode* world, float x, float y, float z, gwDIResult* result) {
  if (!result) return 1;
  result->count = 0;
  // Nothing is found in no world.
  if (!world) {
    GCLS_NULL_NODE();
    return 1;
  }
  if (!world->classData) {
    GCLS_NULL_DATA();
    return 1;
  }
  flushUpdates();
  BaseLevel base;
  if (!base.ok()) return 1;
  gQ.family = Family::Ground;
  gQ.result = result;
  const QVec3 point{x, y, z};
  gQ.start = point;
  const gwWorldData* w = gclsWorld(world);
  if (w->grid) {
    QVec3 offset;
    bool wrapped = false;
    const int32_t column = cellIndex((x - w->originX) * w->inverseCellWidth);
    const int32_t row = cellIndex((z - w->originZ) * w->inverseCellDepth);
    if (gwPartitionCell* cell = placeCell(world, column, row, &offset, &wrapped)) {
      gQ.start = QVec3{x - offset.x, y, z - offset.z};
      visitCell(*cell, nullptr);
      gQ.start = point;
    }
  }
  walkWorldChildren(world, nullptr);
  return result->count > 0 ? 0 : 1;
}

int gwDIQueryGroundBelow(gwNode* world, const QVec3* position, gwDIResult* result) {
  if (!result) return 0;
  result->count = 0;
  if (position) gwDIQueryGround(world, position->x, position->y, position->z, result);
  if (result->count == 0) {
    gModIdSetReset(&result->hits[0].zone);
    return 0;
  }
  const float y = position->y;
  int best = 0;
  for (int i = 1; i < result->count; ++i) {
    const gwDIHit& h = result->hits[i];
    const gwDIHit& b = result->hits[best];
    if (h.point.y > y) continue;
    if (b.point.y > y || h.point.y > b.point.y || (h.point.y == b.point.y && b.zone.count == 0)) best = i;
  }
  if (best != 0) result->hits[0] = result->hits[best];
  result->count = 1;
  return 0;
}

int gwDIQueryGroundPoints(gwNode* world, const QVec3* points, int32_t count, float heightLimit, gwDIResult* results) {
  if (!world || !world->classData || !points || !results || count <= 0) return 0;
  if (count > kGwDIMaxPoints) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "More test pnts than space for: %d", count);
    count = kGwDIMaxPoints;
  }
  for (int32_t i = 0; i < count; ++i) results[i].count = 0;
  flushUpdates();
  BaseLevel base;
  if (!base.ok()) return 0;
  gQ.family = Family::GroundPoints;
  gQ.results = results;
  gQ.count = count;
  gQ.heightLimit = heightLimit;
  std::copy(points, points + count, gQ.points);
  gwWorldData* w = gclsWorld(world);
  int32_t placed[kGwDIMaxPoints] = {};
  gwPartitionCell* cells[kGwDIMaxPoints] = {};
  for (int32_t i = 0; i < count && w->grid; ++i) {
    QVec3 offset;
    bool wrapped = false;
    const int32_t column = cellIndex((points[i].x - w->originX) * w->inverseCellWidth);
    const int32_t row = cellIndex((points[i].z - w->originZ) * w->inverseCellDepth);
    cells[i] = placeCell(world, column, row, &offset, &wrapped);
    if (!cells[i]) continue;
    placed[i] = 1;
    gQ.points[i].x -= offset.x;
    gQ.points[i].z -= offset.z;
  }
  // Each cell once, with the points that lie in it.
  bool visited[kGwDIMaxPoints] = {};
  for (int32_t i = 0; i < count; ++i) {
    if (!placed[i] || visited[i]) continue;
    int32_t active[kGwDIMaxPoints] = {};
    for (int32_t j = i; j < count; ++j) {
      if (!placed[j] || cells[j] != cells[i]) continue;
      active[j] = 1;
      visited[j] = true;
    }
    visitCell(*cells[i], active);
  }
  std::copy(points, points + count, gQ.points);
  walkWorldChildren(world, placed);
  return 0;
}

// ---- segments -------------------------------------------------------------------------------

int gwDIQuerySegment(gwNode* world, float sx, float sy, float sz, float ex, float ey, float ez, gwDIResult* result) {
  if (result) result->count = 0;
  int status = 1;
  if (!world) {
    status = GCLS_NULL_NODE();
  } else if (!world->classData) {
    status = GCLS_NULL_DATA();
  } else if (result) {
    flushUpdates();
    BaseLevel base;
    if (base.ok()) {
      gQ.family = Family::Segment;
      gQ.result = result;
      gQ.start = QVec3{sx, sy, sz};
      gQ.end = QVec3{ex, ey, ez};
      formBox(gQ.start, gQ.end, gQ.box);
      const gwWorldData* w = gclsWorld(world);
      bool go = true;
      if (w->grid && (w->virtualPartitions || !outsideWorld(w, gQ.box))) go = segmentCellPass(world);
      if (go && !stopNow()) walkWorldChildren(world, nullptr);
    }
    status = result->count > 0 ? 0 : 1;
  }
  gExcludeFlags = 0;
  return status;
}

int gwDIQuerySegmentNearest(gwNode* world, const QVec3* start, const QVec3* end, gwDIResult* result) {
  if (!start || !end || !result) return 1;
  if (gwDIQuerySegment(world, start->x, start->y, start->z, end->x, end->y, end->z, result) != 0) return 1;
  const uint8_t hits = result->count;
  result->secondCount = hits;
  uint8_t nearest = 0;
  if (hits > 1) {
    float best = 0;
    for (uint8_t i = 0; i < hits; ++i) {
      const float d = qVecDistSq(start, &result->hits[i].point);
      result->hits[i].distance = d;
      if (i == 0 || d < best) {
        best = d;
        nearest = i;
      }
    }
  }
  result->count = nearest;
  return 0;
}

void gwDIQuerySegments(gwNode* world, const QVec3* points, int32_t count, gwDIResult* results) {
  if (!world || !world->classData || !points || !results || count <= 0) {
    if (!world) GCLS_NULL_NODE();
    gExcludeFlags = 0;
    return;
  }
  if (count > kGwDIMaxPoints) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "More test pnts than space for: %d", count);
    count = kGwDIMaxPoints;
  }
  const int32_t pairs = count / 2;
  flushUpdates();
  const gwWorldData* w = gclsWorld(world);
  gQ.family = Family::Segments;
  gQ.results = results;
  gQ.count = pairs;
  std::copy(points, points + 2 * pairs, gQ.points);
  int32_t active[kGwDIMaxPoints] = {};
  bool any = false;
  int32_t c0 = 0, c1 = -1, r0 = 0, r1 = -1;
  bool spanned = false;
  for (int32_t p = 0; p < pairs; ++p) {
    results[p].count = 0;
    const QVec3& a = points[2 * p];
    const QVec3& b = points[2 * p + 1];
    formBox(a, b, gQ.pairBox[p]);
    // A pair that is not a number cannot be placed in any cell.
    if (!finite(a) || !finite(b)) continue;
    active[p] = (w->virtualPartitions || !outsideWorld(w, gQ.pairBox[p])) ? 1 : 0;
    any = any || active[p];
    const float* box = gQ.pairBox[p];
    const int32_t ca = cellIndex((box[0] - w->originX) * w->inverseCellWidth);
    const int32_t cb = cellIndex((box[3] - w->originX) * w->inverseCellWidth);
    const int32_t ra = cellIndex((box[5] - w->originZ) * w->inverseCellDepth);
    const int32_t rb = cellIndex((box[2] - w->originZ) * w->inverseCellDepth);
    const int32_t lowC = std::min(ca, cb), highC = std::max(ca, cb);
    const int32_t lowR = std::min(ra, rb), highR = std::max(ra, rb);
    c0 = spanned ? std::min(c0, lowC) : lowC;
    c1 = spanned ? std::max(c1, highC) : highC;
    r0 = spanned ? std::min(r0, lowR) : lowR;
    r1 = spanned ? std::max(r1, highR) : highR;
    spanned = true;
  }
  if (any) {
    BaseLevel base;
    if (base.ok()) {
      bool go = true;
      if (w->grid && spanned) {
        if (!w->virtualPartitions) {
          // Cells off the grid are passed over anyway.
          c0 = std::max(c0, 0);
          r0 = std::max(r0, 0);
          c1 = std::min(c1, w->columns - 1);
          r1 = std::min(r1, w->rows - 1);
        }
        for (int32_t r = r0; go && r <= r1; ++r)
          for (int32_t c = c0; go && c <= c1; ++c) go = visitSegmentsCell(world, c, r, active);
      }
      if (go && !stopNow()) walkWorldChildren(world, active);
    }
  }
  gExcludeFlags = 0;
}

// ---- named objects in a radius --------------------------------------------------------------

int gwDIQueryNamedInRadius(gwNode* world, const QVec3* centre, const char* prefix, float radius, int useDistance,
                           int lineOfSight, gwDIResult* result) {
  if (result) result->count = 0;
  if (!world) return GCLS_NULL_NODE();
  if (!world->classData) return GCLS_NULL_DATA();
  if (!centre || !result) return 1;
  // The cell lookup needs numbers to turn into cell indices.
  if (!finite(*centre) || !std::isfinite(radius)) return 1;
  flushUpdates();
  RadiusQuery q{world, *centre, prefix, prefix ? std::strlen(prefix) : 0, radius, useDistance, lineOfSight, result};
  int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
  int status = gwWorldClampCellOfPoint(world, centre->x - radius, centre->z + radius, &c0, &r0);
  if (status == 0) status = gwWorldClampCellOfPoint(world, centre->x + radius, centre->z - radius, &c1, &r1);
  if (status != 0) return status;
  if (c0 > c1) std::swap(c0, c1);
  if (r0 > r1) std::swap(r0, r1);
  gwWorldData* w = gclsWorld(world);
  if (w->grid) {
    c0 = std::max(c0, 0);
    r0 = std::max(r0, 0);
    c1 = std::min(c1, w->columns - 1);
    r1 = std::min(r1, w->rows - 1);
    for (int32_t r = r0; r <= r1; ++r) {
      for (int32_t c = c0; c <= c1; ++c) {
        gwPartitionCell& cell = w->grid[r][c];
        for (int i = 0; i < cell.entryCount; ++i) testNamed(cell.entries[i].node, q);
      }
    }
  }
  for (int i = 0; i < world->childCount; ++i) testNamed(world->children[i], q);
  return result->count > 0 ? 0 : 1;
}

// A clutter instance's node takes its placement for a query or the drawing.
void gclsPlaceInstance(gwNode* n, const QMatrix& placement) {
  n->sphereCentre = QVec3{placement.m[9], placement.m[10], placement.m[11]};
  if (n->classType != kGwClassObject3D || !n->classData) return;
  gwObject3DData* o = gclsObject(n);
  o->local = placement;
  o->cached = placement;
  o->flags &= ~(kGwObjIdentity | kGwObjCacheStale);
  if (!(n->flags & kGwNodeHasBox)) return;
  float b[6];
  qMtxTransformBounds(&placement, n->box, b);
  float half[3], sum = 0;
  for (int i = 0; i < 3; ++i) {
    half[i] = (b[i + 3] - b[i]) / 2;
    sum += half[i] * half[i];
  }
  n->sphereCentre = QVec3{b[0] + half[0], b[1] + half[1], b[2] + half[2]};
  n->sphereRadius = qMathFastSqrt(sum);
}
