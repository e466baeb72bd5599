// World nodes: fog settings, the grid of area partitions with its cell
// arithmetic (including wrapping worlds), filing children into cells, the
// per-update step, clutter extents and trees, light and sound lists, and
// the "GWWorld" save section.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gcls_internal.h"
#include "gmod.h"
#include "qrndr.h"
#include "qutl_save.h"

// Nodes that fit one cell of a world's grid are held in that cell's entry list, and the rest go on
// the world's own children list; the node's cellRange records which, and removal relies on it.
// Filing, removal and clutter changes don't recompute anything: they mark the cell dirty and queue
// the world. The fog setters just store a value and raise a flag. gwWorldUpdate later sends the
// flagged fog to the renderer, rebuilds the height range and sphere of the dirty cells, and clears
// both. Origin and extents must be set before gwWorldSetPartition, which derives the grid from
// them, and the wrap pattern after it.
int32_t gwCameraDynamicLOD = 0;
// Seconds per frame, not frames per second: 0.04 stands for 25 frames a second. A frame that takes
// longer than this lowers the detail multiplier in the render walk, and a shorter one raises it.
float gwCameraDynamicLODTarget = 0.04f;

namespace {

// Every world operation refuses a node of another class: scripts look nodes
// up by name, and another class's data is not a world record.
gwWorldData* worldData(gwNode* world, int* status) {
  return gclsClassData<gwWorldData>(world, kGwClassWorld, status);
}

// Declares status_ and w in the calling function and returns from it when the node is refused. It
// therefore fits once per scope, in functions that return an int status; gwWorldGetCell returns a
// pointer and calls worldData itself.
#define WORLD_OR_RETURN(world)            \
  int status_ = 0;                        \
  gwWorldData* w = worldData(world, &status_); \
  if (!w) return status_

// Depth is negative, so farZ lies below originZ, while the tolerances are normally positive and
// push all four bounds outwards. With origin 0, width 100, depth -100 and tolerances of 1.25, the
// x bounds are -1.25 and 101.25 and the z bounds are 1.25 and -101.25. Must run after each change
// to origin, extents or tolerance.
void recomputeBounds(gwWorldData* w) {
  w->farX = w->originX + w->width;
  w->farZ = w->originZ + w->depth;
  w->boundMinX = w->originX - w->toleranceX;
  w->boundNearZ = w->originZ + w->toleranceZ;
  w->boundMaxX = w->farX + w->toleranceX;
  w->boundFarZ = w->farZ - w->toleranceZ;
}

// floor for cell indices; far-away or broken coordinates must not overflow
// the conversion.
int32_t cellIndex(float v) {
  const double d = std::floor(static_cast<double>(v));
  // The negated test is also true for NaN, so a broken coordinate ends up as a far negative index
  // and never reaches the cast.
  if (!(d > -1e9)) return -1000000000;
  if (d > 1e9) return 1000000000;
  return static_cast<int32_t>(d);
}

int16_t toRange(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

bool singleCell(const int16_t* r) { return r[0] == r[2] && r[1] == r[3]; }

// The grid is indexed row first. Null comes back for a world without a grid as well as for an
// index outside it, so callers needn't check the two apart.
gwPartitionCell* cellAt(gwWorldData* w, int32_t column, int32_t row) {
  if (!w->grid || column < 0 || row < 0 || column >= w->columns || row >= w->rows) return nullptr;
  return &w->grid[row][column];
}

// Starts at -1 and ends at the cell count, so singleCell is false for it even when there is no
// grid (-1 to 0). That sends a node to the world's children list, and it also serves as the range
// of a node just taken out of its cell.
void wholeGrid(gwWorldData* w, int16_t* range) {
  range[0] = range[1] = -1;
  range[2] = toRange(w->columns);
  range[3] = toRange(w->rows);
}

// The sphere goes around the whole box, its radius being half the box diagonal: a box of 6 by 0 by
// 8 has halves 3, 0 and 4 and so a radius of 5.
void cellSphere(gwPartitionCell& c) {
  float half[3];
  float sum = 0;
  for (int i = 0; i < 3; ++i) {
    half[i] = (c.box[i + 3] - c.box[i]) / 2;
    sum += half[i] * half[i];
  }
  c.centre = QVec3{c.box[0] + half[0], c.box[1] + half[1], c.box[2] + half[2]};
  c.radius = qMathFastSqrt(sum);
}

// Every tree node may own an index array; inner nodes have a null one, which free accepts. With
// the pointer null and the size 0, the render walk draws the clutter instance by instance until a
// new tree is built.
void releaseClutterTree(gwPartitionCell& c) {
  for (int32_t i = 0; i < c.clutterTreeSize; ++i) std::free(c.clutterTree[i].indices);
  std::free(c.clutterTree);
  c.clutterTree = nullptr;
  c.clutterTreeSize = 0;
}

// Frees the cells' arrays but not the nodes named in them, so nodes must be taken out first or
// they keep a parent that no longer lists them. When gridNotOwned is set, the rows and the row
// table are left alone, though what hangs from the cells is still freed. Columns and rows are
// zeroed last because the loops need them.
void releaseGrid(gwWorldData* w) {
  if (w->grid) {
    for (int32_t r = 0; r < w->rows; ++r) {
      for (int32_t col = 0; col < w->columns; ++col) {
        gwPartitionCell& c = w->grid[r][col];
        std::free(c.entries);
        for (int32_t i = 0; i < c.clutterCount; ++i) std::free(c.clutter[i].own);
        std::free(c.clutter);
        releaseClutterTree(c);
      }
      if (!w->gridNotOwned) std::free(w->grid[r]);
    }
    if (!w->gridNotOwned) std::free(w->grid);
  }
  w->grid = nullptr;
  w->cellWidth = w->cellDepth = 0;
  w->columns = w->rows = 0;
  // The dirty list named cells of the released grid.
  w->dirtyCount = 0;
}

// The range a node would be filed with, and its box in the world's space.
void rangeFor(gwNode* world, gwNode* node, float* box, int16_t* range) {
  // Landmarks, and all nodes while there is no grid, get the whole-grid range and so land on the
  // world's children list instead of in a cell.
  gwWorldData* w = gclsWorld(world);
  gclsBoxInParent(node, box);
  if ((node->flags & kGwNodeLandmark) || !w->grid)
    wholeGrid(w, range);
  else
    gwWorldCellRange(world, box, range);
}

// From the back: the entries filed last are the ones most often taken out
// again (moving nodes, and the mass deletion, which goes newest first).
int findEntry(const gwPartitionCell& c, const gwNode* node) {
  for (int i = c.entryCount - 1; i >= 0; --i)
    if (c.entries[i].node == node) return i;
  return -1;
}

// Closes the gap by shifting, so the order of the rest is kept, and moves the parallel data array
// in step when there is one. Just the first match goes: a node listed twice is still there once
// afterwards. Returns 1 if the node isn't listed.
int removeFrom(gwNode** nodes, void** data, int32_t* count, const gwNode* node) {
  for (int32_t i = 0; i < *count; ++i) {
    if (nodes[i] != node) continue;
    for (int32_t j = i + 1; j < *count; ++j) {
      nodes[j - 1] = nodes[j];
      if (data) data[j - 1] = data[j];
    }
    --*count;
    return 0;
  }
  return 1;
}

// The count passed in is the number of elements the array already has room for. Memory comes from
// qrealloc and is given back with qfree, whereas the cells' own arrays use the standard realloc
// and free; the two must not be mixed.
template <typename T>
T* growBy1(T* array, int32_t count) {
  auto* grown = static_cast<T*>(qrealloc(array, static_cast<int32_t>(sizeof(T) * (count + 1))));
  if (!grown) gwFatalAbort("GameQ node resource failure: restarting your game usually solves this.");
  return grown;
}

// ---- clutter tree ----

constexpr int kClutterTreeDepth = 12;  // instances piled on one spot stop the split here

// Grows a running box by the eight transformed corners of one instance. The box isn't read while
// has is false, so callers may pass an uninitialised one. Disabled instances and nodes without a
// box leave both untouched.
void clutterCorners(const ClutterInstance& inst, float* box, bool* has) {
  if ((inst.flags & kClutterDisabled) || !inst.node || !(inst.node->flags & kGwNodeHasBox)) return;
  QVec3 corners[8];
  qMtxTransformBox(&inst.placement, inst.node->box, corners);
  for (const QVec3& p : corners) {
    const float v[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
      // has is still false for all three axes of the first corner, which therefore sets both
      // minimum and maximum; it turns true after that corner is complete.
      if (!*has || v[i] < box[i]) box[i] = v[i];
      if (!*has || v[i] > box[i + 3]) box[i + 3] = v[i];
    }
    *has = true;
  }
}

struct TreeBuild {
  std::vector<gwClutterTreeNode> nodes;
  std::vector<bool> hasBox;
  const ClutterInstance* clutter;
};

// The node's fade range covers all its instances: the smallest start and the largest end.
// Instances fading over 100 to 400 and 225 to 900 (squared distances) give 100 to 900, so skipping
// a whole quad by distance doesn't lose an instance that would still show. The tests for count 0
// must come before the count is raised.
void addInstance(gwClutterTreeNode& n, int32_t index, const ClutterInstance& inst) {
  if (n.count == 0 || inst.fadeStartSq < n.fadeStartSq) n.fadeStartSq = inst.fadeStartSq;
  if (n.count == 0 || inst.fadeEndSq > n.fadeEndSq) n.fadeEndSq = inst.fadeEndSq;
  n.indices = static_cast<int32_t*>(std::realloc(n.indices, sizeof(int32_t) * (n.count + 1)));
  if (!n.indices) gwFatalAbort("GameQ node resource failure: restarting your game usually solves this.");
  n.indices[n.count++] = index;
}

// Splits a node into four quarters until it holds no more than kGwClutterTreeLeaf instances or the
// depth limit is reached. The four children are appended together, so firstChild alone is enough
// to find them. Nodes are named by index here because the recursion grows the vector.
void splitNode(TreeBuild& b, int32_t at, float x0, float z0, float x1, float z1, int depth) {
  if (b.nodes[at].count <= kGwClutterTreeLeaf || depth >= kClutterTreeDepth) return;
  const float cx = x0 + (x1 - x0) / 2, cz = z0 + (z1 - z0) / 2;
  const auto first = static_cast<int32_t>(b.nodes.size());
  for (int k = 0; k < 4; ++k) {
    gwClutterTreeNode child{};
    child.firstChild = -1;
    b.nodes.push_back(child);
  }
  // Taken after the four push_backs, since those may move the vector's storage. addInstance
  // doesn't grow the vector, so the reference holds through the loop.
  gwClutterTreeNode& parent = b.nodes[at];
  parent.firstChild = first;
  for (int32_t i = 0; i < parent.count; ++i) {
    const int32_t index = parent.indices[i];
    const QMatrix& m = b.clutter[index].placement;
    // Bit 0 picks the upper half in x and bit 1 the upper half in z; a position exactly on a
    // dividing line goes to the lower half. In a square from (0, -100) to (100, 0) the centre is
    // (50, -50), and an instance at (70, -20) gets 1 + 2 = 3. The order must match the corner
    // arguments of the four recursive calls below.
    const int k = (m.m[9] > cx ? 1 : 0) + 2 * (m.m[11] > cz ? 1 : 0);
    addInstance(b.nodes[first + k], index, b.clutter[index]);
  }
  // The children now hold the indices, so the parent drops its array. Its count and fade range
  // stay, and the fade range is still used to skip the whole quarter.
  std::free(b.nodes[at].indices);
  b.nodes[at].indices = nullptr;
  splitNode(b, first + 0, x0, z0, cx, cz, depth + 1);
  splitNode(b, first + 1, cx, z0, x1, cz, depth + 1);
  splitNode(b, first + 2, x0, cz, cx, z1, depth + 1);
  splitNode(b, first + 3, cx, cz, x1, z1, depth + 1);
}

// Boxes bottom-up; returns whether the node has one.
bool finishNode(TreeBuild& b, int32_t at) {
  bool has = false;
  float box[6] = {0, 0, 0, 0, 0, 0};
  if (b.nodes[at].firstChild < 0) {
    for (int32_t i = 0; i < b.nodes[at].count; ++i) clutterCorners(b.clutter[b.nodes[at].indices[i]], box, &has);
  } else {
    for (int k = 0; k < 4; ++k) {
      const int32_t child = b.nodes[at].firstChild + k;
      // A child without a box is left out of the union: its zero box would otherwise stretch the
      // parent to the origin.
      if (!finishNode(b, child)) continue;
      if (has)
        gclsBoxUnion(box, b.nodes[child].box, box);
      else
        std::memcpy(box, b.nodes[child].box, sizeof box);
      has = true;
    }
  }
  gwClutterTreeNode& n = b.nodes[at];
  std::memcpy(n.box, box, sizeof box);
  float half[3], sum = 0;
  for (int i = 0; i < 3; ++i) {
    half[i] = (box[i + 3] - box[i]) / 2;
    sum += half[i] * half[i];
  }
  n.centre = QVec3{box[0] + half[0], box[1] + half[1], box[2] + half[2]};
  n.radius = qMathFastSqrt(sum);
  // An empty child has a start and an end of 0, and equal limits give the same span of zero, so
  // the division is guarded. For 100 to 900 the factor is 1/800.
  const float span = n.fadeEndSq - n.fadeStartSq;
  n.inverseFadeSpan = span != 0 ? 1 / span : 0;
  return has;
}

// Recomputes just the height part of the cell's box; x and z stay as gwWorldSetPartition laid them
// out. The box flag is dropped first and comes back when an entry's node has a box. Without it,
// the render walk culls by the cell's flat square, so a cell holding nothing but clutter is culled
// that way.
void updateCell(gwPartitionCell& c) {
  c.flags &= ~kGwCellHasBox;
  if (c.entryCount == 0 && c.clutterCount == 0) return;
  for (int i = 0; i < c.entryCount; ++i) {
    const gwCellEntry& e = c.entries[i];
    if (!(e.node->flags & kGwNodeHasBox)) continue;
    if (!(c.flags & kGwCellHasBox)) {
      c.box[1] = e.minY;
      c.box[4] = e.maxY;
      c.flags |= kGwCellHasBox;
    } else {
      c.box[1] = std::min(c.box[1], e.minY);
      c.box[4] = std::max(c.box[4], e.maxY);
    }
  }
  // Changes noted on single instances are gathered into the cell's flag, so that one changed
  // instance redoes the clutter extents once for the whole cell.
  for (int32_t i = 0; i < c.clutterCount; ++i) {
    if (c.clutter[i].flags & kClutterChanged) {
      c.clutter[i].flags &= ~kClutterChanged;
      c.flags |= kGwCellClutterChanged;
    }
  }
  // The clutter's height range is kept in the cell, so a change to its nodes alone doesn't
  // transform the box corners of all instances again.
  if (c.flags & kGwCellClutterChanged) {
    bool any = false;
    for (int32_t i = 0; i < c.clutterCount; ++i) {
      float box[6];
      bool has = false;
      clutterCorners(c.clutter[i], box, &has);
      if (!has) continue;
      c.clutterMinY = any ? std::min(c.clutterMinY, box[1]) : box[1];
      c.clutterMaxY = any ? std::max(c.clutterMaxY, box[4]) : box[4];
      any = true;
    }
    if (!any) c.clutterMinY = c.clutterMaxY = 0;
    // The tree's boxes and fade ranges come from the old instances. The render walk builds a new
    // one when it next draws the cell, at no more than one tree per walk.
    releaseClutterTree(c);
    c.flags &= ~kGwCellClutterChanged;
  }
  if (c.clutterCount > 0 && (c.flags & kGwCellHasBox)) {
    c.box[1] = std::min(c.box[1], c.clutterMinY);
    c.box[4] = std::max(c.box[4], c.clutterMaxY);
  }
  if (c.flags & kGwCellHasBox) cellSphere(c);
}

// The 36-byte save record.
void putLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t getLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// Copies the bit pattern instead of converting the number, so getFloat gives back exactly the
// value that was saved.
void putFloat(uint8_t* p, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  putLE32(p, v);
}
float getFloat(const uint8_t* p) {
  const uint32_t v = getLE32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

}  // namespace

// ---- creation and release -----------------------------------------------------------------

gwNode* gwWorldNew() {
  gwNode* node = gwNodeNew();
  auto* w = static_cast<gwWorldData*>(gclsAllocData(sizeof(gwWorldData)));
  // Raised from the start so that the first gwWorldUpdate sends the fog state even if no setter
  // was called.
  w->flags = kGwWorldFogState;
  w->maxDECFeatures = 16;
  w->wrapColumns = w->wrapRows = 1;
  w->unused[0] = w->unused[1] = w->unused[2] = 1.0f;
  node->classType = kGwClassWorld;
  node->classData = w;
  gwListPushFront(kGwListWorlds, node);
  return node;
}

// Frees the world's arrays without touching the nodes, lights or sounds they name, nor the links
// these hold back to the world. gwWorldFree undoes the light and sound links before calling it.
void gclsWorldReleaseData(gwWorldData* w) {
  releaseGrid(w);
  qfree(w->lightNodes);
  qfree(w->lightData);
  qfree(w->soundNodes);
  qfree(w->soundData);
  qfree(w->dirtyCells);
  w->lightNodes = nullptr;
  w->lightData = nullptr;
  w->soundNodes = nullptr;
  w->soundData = nullptr;
  w->dirtyCells = nullptr;
  w->lightCount = w->soundCount = 0;
  w->dirtyCapacity = 0;
}

int gwWorldFree(gwNode* world) {
  WORLD_OR_RETURN(world);
  // Nodes in the cells point back at the world; freeing it under them
  // would leave them with a dangling parent.
  bool held = world->parentCount > 0 || world->childCount > 0 || world->model;
  for (int32_t r = 0; !held && w->grid && r < w->rows; ++r)
    for (int32_t c = 0; !held && c < w->columns; ++c) held = w->grid[r][c].entryCount > 0;
  if (held) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "ERROR deleting world %s; it still holds nodes.", world->name);
    return 1;
  }
  // Lights and sounds keep a list of their worlds: they forget this one.
  while (w->lightCount > 0) gwWorldRemoveLight(world, w->lightNodes[0]);
  while (w->soundCount > 0) gwWorldRemoveSound(world, w->soundNodes[0]);
  // Has to follow the two loops above, which read the light and sound lists that this releases.
  gclsWorldReleaseData(w);
  return gwNodeDelete(world);
}

// ---- fog ------------------------------------------------------------------------------------

int gwWorldSetFogState(gwNode* world, int32_t state) {
  // As with the other fog setters, the value just waits in the world record until gwWorldUpdate
  // sees the flag. State 0 turns fog off, 1 is linear fog, and other values turn it on without the
  // linear mode.
  WORLD_OR_RETURN(world);
  w->fogState = state;
  w->flags |= kGwWorldFogState;
  return 0;
}

int gwWorldSetFogColor(gwNode* world, float r, float g, float b) {
  WORLD_OR_RETURN(world);
  w->fogColor[0] = r;
  w->fogColor[1] = g;
  w->fogColor[2] = b;
  w->flags |= kGwWorldFogColor;
  return 0;
}

int gwWorldSetFogRange(gwNode* world, float nearDist, float farDist) {
  WORLD_OR_RETURN(world);
  w->fogNear = nearDist;
  w->fogFar = farDist;
  w->flags |= kGwWorldFogRange;
  return 0;
}

int gwWorldSetFogAltitude(gwNode* world, float low, float high) {
  WORLD_OR_RETURN(world);
  w->fogAltitudeLow = low;
  w->fogAltitudeHigh = high;
  w->flags |= kGwWorldFogAltitude;
  return 0;
}

int gwWorldSetFogDensity(gwNode* world, float density) {
  WORLD_OR_RETURN(world);
  w->fogDensity = density;
  w->flags |= kGwWorldFogDensity;
  return 0;
}

int gwWorldGetFogState(gwNode* world, int32_t* state) {
  // The getters read the world's stored settings, which may not have reached the renderer yet. If
  // the node is refused, the outputs are left as they were.
  WORLD_OR_RETURN(world);
  *state = w->fogState;
  return 0;
}

int gwWorldGetFogColor(gwNode* world, float* r, float* g, float* b) {
  WORLD_OR_RETURN(world);
  *r = w->fogColor[0];
  *g = w->fogColor[1];
  *b = w->fogColor[2];
  return 0;
}

int gwWorldGetFogRange(gwNode* world, float* nearDist, float* farDist) {
  WORLD_OR_RETURN(world);
  *nearDist = w->fogNear;
  *farDist = w->fogFar;
  return 0;
}

int gwWorldGetFogAltitude(gwNode* world, float* low, float* high) {
  WORLD_OR_RETURN(world);
  *low = w->fogAltitudeLow;
  *high = w->fogAltitudeHigh;
  return 0;
}

int gwWorldGetFogDensity(gwNode* world, float* density) {
  WORLD_OR_RETURN(world);
  *density = w->fogDensity;
  return 0;
}

// ---- area -------------------------------------------------------------------------------------

int gwWorldSetOrigin(gwNode* world, float x, float z) {
  // Moves the bounds but not the cells, whose positions and boxes are fixed when the grid is made.
  // The same goes for gwWorldSetExtents and the number of cells, so gwWorldSetPartition has to
  // follow either of them.
  WORLD_OR_RETURN(world);
  w->originX = x;
  w->originZ = z;
  recomputeBounds(w);
  return 0;
}

int gwWorldSetExtents(gwNode* world, float width, float depth) {
  WORLD_OR_RETURN(world);
  w->width = width;
  w->depth = depth;
  recomputeBounds(w);
  return 0;
}

// gwWorldSetPartition overwrites both tolerances with an eighth of the cell size, so custom values
// must be set after it. Nodes already filed keep their ranges until they are filed again.
int gwWorldSetPartitionInclusionTolerance(gwNode* world, float tx, float tz) {
  WORLD_OR_RETURN(world);
  w->toleranceX = tx;
  w->toleranceZ = tz;
  recomputeBounds(w);
  return 0;
}

int gwWorldSetPartitionMaxDECFeatureCount(gwNode* world, int32_t n) {
  WORLD_OR_RETURN(world);
  // A larger value is reported and stored as 255, and the call still returns 0.
  if (n < 256) {
    w->maxDECFeatures = n;
  } else {
    qErrReportf(kQErrLevel, __FILE__, __LINE__,
                "ERROR setting Partition Max DEC Feature count to %d:\noverflow limit at 255.\n", n);
    w->maxDECFeatures = 255;
  }
  return 0;
}

// Builds a new grid and files the nodes of the old cells into it. If the sizes are refused, the
// world is left without a grid, the return value is 1, and the same nodes go to the world's
// children list through rangeFor.
int gwWorldSetPartition(gwNode* world, float cellWidth, float cellDepth) {
  WORLD_OR_RETURN(world);
  // Nodes held in the old cells are taken out first and filed again in the
  // new grid, so none keeps the world as a parent without being in it.
  gwNode** held = nullptr;
  int32_t heldCount = 0;
  gclsWorldTakeNodes(world, &held, &heldCount);
  releaseGrid(w);

  w->cellWidth = cellWidth;
  w->cellDepth = cellDepth;
  w->toleranceX = cellWidth * 0.125f;
  // The cell depth is negative, so the negative factor makes the tolerance positive: cells of 10
  // by -10 get 1.25 both ways.
  w->toleranceZ = cellDepth * -0.125f;
  recomputeBounds(w);
  w->halfCellWidth = cellWidth / 2;
  w->halfCellDepth = cellDepth / 2;
  w->inverseCellWidth = cellWidth != 0 ? 1 / cellWidth : 0;
  w->inverseCellDepth = cellDepth != 0 ? 1 / cellDepth : 0;
  // Stored negative; the render walk negates it to get the radius of a cell without a box. Cells
  // of 30 by -40 give -25.
  w->negHalfDiagonal = -0.5f * qMathFastSqrt(cellWidth * cellWidth + cellDepth * cellDepth);

  // The size checks below are written as negated comparisons so that a NaN size is refused too,
  // not just one of the wrong sign.
  int result = 0;
  // The rows run toward -z: a cell depth must be negative, a width positive.
  if (!(cellWidth > 0) || !(cellDepth < 0) || !(w->width > 0) || !(w->depth < 0)) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__,
                "Error: world area partitions need a positive width and a negative depth: %g %g (%g %g).\n",
                static_cast<double>(cellWidth), static_cast<double>(cellDepth), static_cast<double>(w->width),
                static_cast<double>(w->depth));
    result = 1;
  } else {
    // The quotients are checked as doubles before the cast, because a tiny cell size could give a
    // number that doesn't fit an int32_t. The exact limit is checked again once the counts are
    // rounded up.
    const double qc = static_cast<double>(w->width) / cellWidth;
    const double qr = static_cast<double>(w->depth) / cellDepth;
    if (qc > kGwMaxPartitions + 1.0 || qr > kGwMaxPartitions + 1.0) {
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "Error: too many world area partitions: %.0f %.0f.\n", qc, qr);
      result = 1;
    } else {
      // The cast cuts off the fraction, and a remainder adds one more cell that sticks out past
      // the edge. Width 95 with cells of 10 gives 9, and as 95 > 90, 10 columns; depth -95 with
      // cells of -10 gives 10 rows, with the comparison turned round for the negative sign.
      int32_t columns = static_cast<int32_t>(qc);
      if (w->width > columns * cellWidth) ++columns;
      int32_t rows = static_cast<int32_t>(qr);
      if (w->depth < rows * cellDepth) ++rows;
      if (columns > kGwMaxPartitions || rows > kGwMaxPartitions) {
        qErrReportf(kQErrLevel, __FILE__, __LINE__, "Error: too many world area partitions: %d %d.\n", columns, rows);
        result = 1;
      } else {
        w->gridNotOwned = 0;
        w->grid = static_cast<gwPartitionCell**>(std::calloc(static_cast<size_t>(rows), sizeof(gwPartitionCell*)));
        if (!w->grid) gwFatalAbort("GameQ node resource failure: restarting your game usually solves this.");
        w->columns = columns;
        w->rows = rows;
        for (int32_t r = 0; r < rows; ++r) {
          w->grid[r] = static_cast<gwPartitionCell*>(std::calloc(static_cast<size_t>(columns), sizeof(gwPartitionCell)));
          if (!w->grid[r]) gwFatalAbort("GameQ node resource failure: restarting your game usually solves this.");
          for (int32_t c = 0; c < columns; ++c) {
            gwPartitionCell& cell = w->grid[r][c];
            // The cell starts with a flat box at height 0, since calloc cleared the y values. It
            // gets real heights once something is filed in it and the world is updated.
            cell.flags = kGwCellHasBox;
            cell.visibilityMask = -1;
            cell.x = w->originX + c * cellWidth;
            cell.z = w->originZ + r * cellDepth;
            cell.box[0] = cell.x;
            cell.box[3] = cell.x + cellWidth;
            // cell.z is the larger z edge, so the minimum of the box is reached by adding the
            // negative depth.
            cell.box[2] = cell.z + cellDepth;
            cell.box[5] = cell.z;
            cellSphere(cell);
          }
        }
      }
    }
  }
  // rangeFor looks at the grid as it is now, so this must come after the new grid is complete,
  // with columns and rows set.
  for (int32_t i = 0; i < heldCount; ++i) gwWorldAddChild(world, held[i]);
  std::free(held);
  return result;
}

// Empties the cells and hands over their nodes in a malloc'ed array that the caller must free;
// with no nodes the array is null and the count 0. The nodes lose this world as a parent and get
// the whole-grid range, so nothing still points them at a cell. Nodes on the world's children list
// aren't included.
void gclsWorldTakeNodes(gwNode* world, gwNode*** nodes, int32_t* count) {
  gwWorldData* w = gclsWorld(world);
  std::vector<gwNode*> taken;
  for (int32_t r = 0; w->grid && r < w->rows; ++r) {
    for (int32_t c = 0; c < w->columns; ++c) {
      gwPartitionCell& cell = w->grid[r][c];
      for (int i = 0; i < cell.entryCount; ++i) {
        gwNode* node = cell.entries[i].node;
        gclsDropParent(node, world);
        wholeGrid(w, node->cellRange);
        taken.push_back(node);
      }
      cell.entryCount = 0;
    }
  }
  *count = static_cast<int32_t>(taken.size());
  *nodes = nullptr;
  if (taken.empty()) return;
  *nodes = static_cast<gwNode**>(std::malloc(sizeof(gwNode*) * taken.size()));
  if (!*nodes) gwFatalAbort("GameQ node resource failure: restarting your game usually solves this.");
  std::copy(taken.begin(), taken.end(), *nodes);
}

int gwWorldSetVirtualPartition(gwNode* world, int on) {
  WORLD_OR_RETURN(world);
  w->virtualPartitions = on;
  if (on) {
    gwWorldInitVirtualPartitions(world);
    gwWorldSetVirtualPartitionMapSize(world, w->wrapColumns, w->wrapRows);
  }
  return 0;
}

// The pattern is the block of cells that repeats beyond each edge. On the far side it is taken
// from the last cells: 20 columns with a pattern of 4 repeat from column 16. This reads the
// current grid size, so it belongs after gwWorldSetPartition.
int gwWorldSetVirtualPartitionMapSize(gwNode* world, int32_t columns, int32_t rows) {
  WORLD_OR_RETURN(world);
  w->wrapColumns = columns;
  w->wrapRows = rows;
  w->trailColumn = w->columns - columns;
  w->trailRow = w->rows - rows;
  return 0;
}

int gwWorldInitVirtualPartitions(gwNode* world) {
  WORLD_OR_RETURN(world);
  if (!w->grid) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__,
                "%s: Line %d: ERROR initializing virtual area partition; NULL area partitions encountered.\n",
                __FILE__, __LINE__);
    return 5;
  }
  gwListFlushUpdates();
  // The render walk skips nodes without this flag when it draws a wrapped cell. Just the nodes in
  // cells now are marked; filing a node later doesn't set it.
  for (int32_t r = 0; r < w->rows; ++r)
    for (int32_t c = 0; c < w->columns; ++c)
      for (int i = 0; i < w->grid[r][c].entryCount; ++i) w->grid[r][c].entries[i].node->flags |= kGwNodeWrapped;
  return 0;
}

// ---- cells ---------------------------------------------------------------------------------------

gwPartitionCell* gwWorldGetCell(gwNode* world, int32_t column, int32_t row) {
  int status = 0;
  gwWorldData* w = worldData(world, &status);
  if (!w) return nullptr;
  return cellAt(w, column, row);
}

// The box is shrunk by the tolerance on each side first, so a node may overhang its cell a little
// and still count as inside. With origin 0, cells of 10 by -10 and a tolerance of 1.25, a box from
// x 9 to 15 gives 10.25 and 13.75, both column 1. Rows grow toward -z, so the first row comes from
// maxZ. The result is first column, first row, last column, last row.
int gwWorldCellRange(gwNode* world, const float* box, int16_t* range) {
  WORLD_OR_RETURN(world);
  const float minX = box[0], minZ = box[2], maxX = box[3], maxZ = box[5];
  int32_t c0 = cellIndex((minX + w->toleranceX - w->originX) * w->inverseCellWidth);
  int32_t c1 = cellIndex((maxX - w->toleranceX - w->originX) * w->inverseCellWidth);
  int32_t r0 = cellIndex((maxZ - w->toleranceZ - w->originZ) * w->inverseCellDepth);
  int32_t r1 = cellIndex((minZ + w->toleranceZ - w->originZ) * w->inverseCellDepth);
  // A box narrower than twice the tolerance can turn inside out when shrunk: x 9.5 to 10.5 becomes
  // 10.75 to 9.25, columns 1 and 0. The lower index is then used for both.
  if (c1 < c0) c0 = c1;
  if (r1 < r0) r0 = r1;
  // Within the tolerated bounds the indices are clamped to the grid, so a small node just over the
  // edge goes into the border cell. Outside them a one-cell range is widened by one, -3 to -3
  // becoming -3 to -2, so that the node goes on the world's children list instead of being filed
  // in a cell that doesn't exist.
  if (minX >= w->boundMinX && maxX < w->boundMaxX) {
    if (maxZ > w->boundNearZ || !(minZ > w->boundFarZ)) {
      if (r0 == r1) r1 = r0 + 1;
    } else {
      c0 = std::clamp(c0, 0, std::max(w->columns - 1, 0));
      c1 = std::clamp(c1, 0, std::max(w->columns - 1, 0));
      r0 = std::clamp(r0, 0, std::max(w->rows - 1, 0));
      r1 = std::clamp(r1, 0, std::max(w->rows - 1, 0));
    }
  } else if (c0 == c1) {
    c1 = c0 + 1;
  }
  range[0] = toRange(c0);
  range[1] = toRange(r0);
  range[2] = toRange(c1);
  range[3] = toRange(r1);
  return 0;
}

int gwWorldWrapCell(gwNode* world, int32_t column, int32_t row, int32_t* outColumn, int32_t* outRow,
                    int32_t* inside) {
  WORLD_OR_RETURN(world);
  // A pattern of no cells would divide by zero: it repeats every cell instead.
  const int32_t wc = std::max(w->wrapColumns, 1), wr = std::max(w->wrapRows, 1);
  int32_t in = 1;
  if (column < 0) {
    // Negative indices need their own formula because % rounds toward zero in C++. With a pattern
    // of 4, column -1 maps to 3, -4 to 0 and -5 to 3 again.
    column = wc - 1 - ((-column - 1) % wc);
    in = 0;
  } else if (column >= w->columns) {
    // Past the far edge the last columns repeat: with 20 columns and a pattern of 4, column 20
    // maps to 16, 23 to 19 and 24 to 16.
    column = (column - w->columns) % wc + (w->columns - wc);
    in = 0;
  }
  if (row < 0) {
    row = wr - 1 - ((-row - 1) % wr);
    in = 0;
  } else if (row >= w->rows) {
    row = (row - w->rows) % wr + (w->rows - wr);
    in = 0;
  }
  if (outColumn) *outColumn = column;
  if (outRow) *outRow = row;
  if (inside) *inside = in;
  return 0;
}

// column and row are the raw cell, which may lie outside the grid; wrappedColumn and wrappedRow
// are the grid cell that stands in for it, and inside is 1 when no wrapping was needed. Outputs
// that aren't wanted may be null.
int gwWorldCellOfPoint(gwNode* world, float x, float z, int32_t* column, int32_t* row, int32_t* wrappedColumn,
                       int32_t* wrappedRow, int32_t* inside) {
  WORLD_OR_RETURN(world);
  const int32_t c = cellIndex((x - w->originX) * w->inverseCellWidth);
  const int32_t r = cellIndex((z - w->originZ) * w->inverseCellDepth);
  if (column) *column = c;
  if (row) *row = r;
  return gwWorldWrapCell(world, c, r, wrappedColumn, wrappedRow, inside);
}

int gwWorldClampCellOfPoint(gwNode* world, float x, float z, int32_t* column, int32_t* row) {
  WORLD_OR_RETURN(world);
  // Pulls the point 0.1 inside the edges, so one on the far edge falls in the last cell and not
  // one past it: x 100 in a world 100 wide becomes 99.9, column 9 with cells of 10. As the offset
  // is then positive, the plain cast below rounds down as wanted.
  x = std::min(std::max(x, w->originX + 0.1f), w->farX - 0.1f);
  z = std::max(std::min(z, w->originZ - 0.1f), w->farZ + 0.1f);
  if (column) *column = static_cast<int32_t>((x - w->originX) * w->inverseCellWidth);
  if (row) *row = static_cast<int32_t>((z - w->originZ) * w->inverseCellDepth);
  return 0;
}

// ---- children ---------------------------------------------------------------------------------------

int gwWorldFileChild(gwNode* world, gwNode* node, const float* box, const int16_t* range) {
  WORLD_OR_RETURN(world);
  if (!node) return GCLS_NULL_NODE();
  if (node->parentCount == INT16_MAX) return 1;
  if (singleCell(range)) {
    gwPartitionCell* cell = cellAt(w, range[0], range[1]);
    if (!cell) {
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "ERROR filing node %s: cell %d %d is outside world %s.",
                  node->name, range[0], range[1], world->name);
      return 1;
    }
    // A refused node is left unfiled and unlinked, not half-linked.
    if (cell->entryCount >= kGwCellMaxEntries) {
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "ERROR filing node %s: cell %d %d of world %s is full.",
                  node->name, range[0], range[1], world->name);
      return 1;
    }
    auto* grown = static_cast<gwCellEntry*>(std::realloc(cell->entries, sizeof(gwCellEntry) * (cell->entryCount + 1)));
    if (!grown) gwFatalAbort("GameQ node resource failure: restarting your game usually solves this.");
    cell->entries = grown;
    // The entry keeps its own copy of the box's height limits, which updateCell reads. A node that
    // changes height within its cell must therefore go through gwWorldUpdateCellEntry.
    cell->entries[cell->entryCount++] = gwCellEntry{node, box[1], box[4]};
    gwWorldMarkCellDirty(world, cell);
  } else {
    if (world->childCount == INT16_MAX) {
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "ERROR filing node %s: world %s holds too many children.",
                  node->name, world->name);
      return 1;
    }
    world->children = growBy1(world->children, world->childCount);
    world->children[world->childCount++] = node;
  }
  // gwWorldRemoveChild finds the node by this range, so it must match the place where the node was
  // just filed.
  std::memcpy(node->cellRange, range, sizeof node->cellRange);
  gclsAppendParent(node, world);
  return 0;
}

int gwWorldAddChild(gwNode* world, gwNode* node) {
  WORLD_OR_RETURN(world);
  if (!node) return GCLS_NULL_NODE();
  if (node == world) return 1;
  float box[6];
  int16_t range[4];
  rangeFor(world, node, box, range);
  return gwWorldFileChild(world, node, box, range);
}

int gwWorldRemoveChild(gwNode* world, gwNode* node) {
  WORLD_OR_RETURN(world);
  if (!node) return GCLS_NULL_NODE();
  // The stored range, not the node's present position, tells where it was filed. A node that has
  // moved is still found as long as nothing else rewrites cellRange.
  if (!singleCell(node->cellRange)) return gwNodeUnlinkChild(world, node);
  gwPartitionCell* cell = cellAt(w, node->cellRange[0], node->cellRange[1]);
  const int i = cell ? findEntry(*cell, node) : -1;
  if (i < 0) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "ERROR deleting child node %s from parent node %s", node->name,
                world->name);
    return 1;
  }
  // The last entry fills the hole, so the order of a cell's entries isn't kept.
  cell->entries[i] = cell->entries[cell->entryCount - 1];
  --cell->entryCount;
  wholeGrid(w, node->cellRange);
  gclsDropParent(node, world);
  gwWorldMarkCellDirty(world, cell);
  return 0;
}

// For a node that stays in its cell but whose height range changed. Returns 1 without a report if
// the cell doesn't hold it.
int gwWorldUpdateCellEntry(gwNode* world, gwNode* node, const float* box) {
  WORLD_OR_RETURN(world);
  if (!node) return GCLS_NULL_NODE();
  gwPartitionCell* cell = cellAt(w, node->cellRange[0], node->cellRange[1]);
  const int i = cell ? findEntry(*cell, node) : -1;
  if (i < 0) return 1;
  cell->entries[i].minY = box[1];
  cell->entries[i].maxY = box[4];
  gwWorldMarkCellDirty(world, cell);
  return 0;
}

int gwWorldMarkCellDirty(gwNode* world, gwPartitionCell* cell) {
  WORLD_OR_RETURN(world);
  if (!cell) return 1;
  // The flag keeps a cell from being listed twice. The list holds pointers into the grid rows,
  // which is why releaseGrid empties it. gwWorldUpdate resets the count but not the capacity, so
  // the array is reused.
  if (!(cell->flags & kGwCellDirty)) {
    if (w->dirtyCount == w->dirtyCapacity) {
      w->dirtyCells = growBy1(w->dirtyCells, w->dirtyCapacity);
      ++w->dirtyCapacity;
    }
    w->dirtyCells[w->dirtyCount++] = cell;
    cell->flags |= kGwCellDirty;
  }
  gclsQueueUpdateBack(world, 0);
  // Without this flag gwWorldUpdate could find no flags set and return before it reaches the dirty
  // cells.
  w->flags |= kGwWorldCellsDirty;
  return 0;
}

// Files a moved or resized node again in all its worlds. They are copied to a list first because
// removing and filing change the node's parents. A node has a single cellRange, so the range
// worked out from the first world serves all of them, and worlds that share a node need matching
// grids.
void gclsWorldRefile(gwNode* node) {
  std::vector<gwNode*> worlds;
  for (int i = 0; i < node->parentCount; ++i)
    if (gclsIsWorld(node->parents[i]) && node->parents[i]->classData) worlds.push_back(node->parents[i]);
  if (worlds.empty()) return;
  float box[6];
  int16_t range[4];
  rangeFor(worlds[0], node, box, range);
  int16_t old[4];
  std::memcpy(old, node->cellRange, sizeof old);
  const bool changed = std::memcmp(old, range, sizeof old) != 0;
  for (gwNode* world : worlds) {
    if (changed) {
      // Each removal and filing overwrites cellRange, so the old range is put back before the next
      // world looks for the node.
      std::memcpy(node->cellRange, old, sizeof old);
      if (gwWorldRemoveChild(world, node) == 0 && gwWorldFileChild(world, node, box, range) != 0)
        qErrReportf(kQErrLevel, __FILE__, __LINE__, "Node %s moved out of world %s: it could not be filed again.",
                    node->name, world->name);
    } else if (singleCell(range)) {
      // In the same cell just the stored heights can be out of date. A node on the children list
      // has no entry to refresh.
      gwWorldUpdateCellEntry(world, node, box);
    }
  }
}

// ---- clutter ---------------------------------------------------------------------------------------------

int gwWorldAddCellClutter(gwNode* world, const ClutterInstance* instance, int32_t column, int32_t row) {
  WORLD_OR_RETURN(world);
  gwPartitionCell* cell = cellAt(w, column, row);
  if (!cell || !instance) return 1;
  auto* grown =
      static_cast<ClutterInstance*>(std::realloc(cell->clutter, sizeof(ClutterInstance) * (cell->clutterCount + 1)));
  if (!grown) gwFatalAbort("GameQ node resource failure: restarting your game usually solves this.");
  cell->clutter = grown;
  // The realloc above may move the array, so pointers to a cell's instances don't survive adding
  // another.
  ClutterInstance& copy = cell->clutter[cell->clutterCount++];
  copy = *instance;
  // The cell frees each instance's own data when the grid is released, so the copy must not share
  // the caller's pointer.
  copy.own = nullptr;
  cell->flags |= kGwCellClutterChanged;
  gwWorldMarkCellDirty(world, cell);
  return 0;
}

// Returns 1 and builds nothing for a cell with kGwClutterTreeLeaf instances or fewer, which are
// drawn one by one. The leaves hold indices into the cell's clutter array, so the tree is valid
// just as long as that array is unchanged.
int gwWorldBuildClutterTree(gwNode* world, gwPartitionCell* cell) {
  WORLD_OR_RETURN(world);
  if (!cell || cell->clutterCount <= kGwClutterTreeLeaf) return 1;
  releaseClutterTree(*cell);
  TreeBuild b;
  b.clutter = cell->clutter;
  gwClutterTreeNode root{};
  root.firstChild = -1;
  b.nodes.push_back(root);
  for (int32_t i = 0; i < cell->clutterCount; ++i) addInstance(b.nodes[0], i, cell->clutter[i]);
  // The x and z limits of the box are set when the grid is made and hold even while the cell has
  // no box flag. Heights play no part in the split.
  splitNode(b, 0, cell->box[0], cell->box[2], cell->box[3], cell->box[5], 0);
  finishNode(b, 0);
  cell->clutterTree = static_cast<gwClutterTreeNode*>(std::malloc(sizeof(gwClutterTreeNode) * b.nodes.size()));
  if (!cell->clutterTree) gwFatalAbort("GameQ node resource failure: restarting your game usually solves this.");
  // The index arrays change hands here: the copied nodes carry the same pointers, and the vector
  // doesn't free them when it goes. From now on releaseClutterTree is responsible for them. The
  // root stays at index 0, where drawQuad starts.
  std::copy(b.nodes.begin(), b.nodes.end(), cell->clutterTree);
  cell->clutterTreeSize = static_cast<int32_t>(b.nodes.size());
  return 0;
}

// ---- lights and sounds --------------------------------------------------------------------------------------

int gwWorldAddLight(gwNode* world, gwNode* light) {
  WORLD_OR_RETURN(world);
  if (!light) return GCLS_NULL_NODE();
  if (light->classType != kGwClassLight) return GCLS_BAD_CLASS(kGwClassLight, light->classType);
  if (!light->classData) return GCLS_NULL_DATA();
  gwLightData* data = gclsLight(light);
  w->lightNodes = growBy1(w->lightNodes, w->lightCount);
  w->lightData = growBy1(w->lightData, w->lightCount);
  w->lightNodes[w->lightCount] = light;
  w->lightData[w->lightCount] = data;
  ++w->lightCount;
  data->worlds = growBy1(data->worlds, data->worldCount);
  data->worlds[data->worldCount++] = world;
  return 0;
}

int gwWorldRemoveLight(gwNode* world, gwNode* light) {
  WORLD_OR_RETURN(world);
  if (!light || !light->classData ||
      removeFrom(w->lightNodes, reinterpret_cast<void**>(w->lightData), &w->lightCount, light) != 0) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__,
                "%s: Line %d: ERROR deleting light; not found in world list.\n        world_ptr = %p; light_ptr = %p\n",
                __FILE__, __LINE__, static_cast<void*>(world), static_cast<void*>(light));
    return 5;
  }
  gwLightData* data = gclsLight(light);
  // The light's side of the link. By now the world has already dropped the light, so an error here
  // still leaves the world's own list shorter.
  if (removeFrom(data->worlds, nullptr, &data->worldCount, world) != 0) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__,
                "World not found in light's world list (world_ptr=%p; light_ptr = %p)", static_cast<void*>(world),
                static_cast<void*>(light));
    return 5;
  }
  return 0;
}

int gwWorldAddSound(gwNode* world, gwNode* sound) {
  WORLD_OR_RETURN(world);
  if (!sound) return GCLS_NULL_NODE();
  if (sound->classType != kGwClassSound) return GCLS_BAD_CLASS(kGwClassSound, sound->classType);
  if (!sound->classData) return GCLS_NULL_DATA();
  gwSoundData* data = gclsSound(sound);
  w->soundNodes = growBy1(w->soundNodes, w->soundCount);
  w->soundData = growBy1(w->soundData, w->soundCount);
  w->soundNodes[w->soundCount] = sound;
  w->soundData[w->soundCount] = data;
  ++w->soundCount;
  data->worlds = growBy1(data->worlds, data->worldCount);
  data->worlds[data->worldCount++] = world;
  return 0;
}

// Like gwWorldRemoveLight: first the world's two parallel arrays, then the sound's list of worlds,
// with 5 returned if either side lacks the other.
int gwWorldRemoveSound(gwNode* world, gwNode* sound) {
  WORLD_OR_RETURN(world);
  if (!sound || !sound->classData ||
      removeFrom(w->soundNodes, reinterpret_cast<void**>(w->soundData), &w->soundCount, sound) != 0) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__,
                "%s: Line %d: ERROR deleting sound; not found in world list.\n        world_ptr = %p; sound_ptr = %p\n",
                __FILE__, __LINE__, static_cast<void*>(world), static_cast<void*>(sound));
    return 5;
  }
  gwSoundData* data = gclsSound(sound);
  if (removeFrom(data->worlds, nullptr, &data->worldCount, world) != 0) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__,
                "%s: Line %d: ERROR deleting sound; world not found in sound's world list.\n        world_ptr = %p; "
                "sound_ptr = %p\n",
                __FILE__, __LINE__, static_cast<void*>(world), static_cast<void*>(sound));
    return 5;
  }
  return 0;
}

int gwWorldSetRenderLights(gwNode* world, int noLights) {
  WORLD_OR_RETURN(world);
  // A count of 0 draws the world without its lights while the world's own list stays as it is.
  gModCollectLights(w->lightNodes, w->lightData, noLights ? 0 : w->lightCount);
  return 0;
}

int gwWorldUpdateLights(gwNode* world) {
  WORLD_OR_RETURN(world);
  for (int32_t i = 0; i < w->lightCount; ++i) gwLightUpdate(w->lightNodes[i]);
  return 0;
}

int gwWorldUpdateSounds(gwNode* world) {
  WORLD_OR_RETURN(world);
  for (int32_t i = 0; i < w->soundCount; ++i) gwSoundUpdate(w->soundNodes[i]);
  return 0;
}

// ---- the per-update step --------------------------------------------------------------------------------------

int gwWorldUpdate(gwNode* world) {
  WORLD_OR_RETURN(world);
  // The fog lives in shared renderer state, so with more than one world each update sends all of
  // this world's settings again; otherwise the fog of the world updated before it would remain.
  if (gwListCount(kGwListWorlds) > 1) w->flags |= kGwWorldAllFog;
  if (!w->flags) return 0;
  const uint32_t flags = w->flags;
  if (flags & kGwWorldFogState) {
    if (w->fogState != 0) {
      gModSetFogState(1);
      gModSetFogLinear(w->fogState == 1);
    } else {
      // Turning fog off also zeroes the renderer's density. The density step comes later, so a
      // density flagged in the same update still takes effect.
      gModSetFogState(0);
      gModSetFogLinear(0);
      gModSetFogDensity(0);
    }
  }
  if (flags & kGwWorldFogColor) {
    qRndrSetFogColor(w->fogColor);
    gModSetFogColor(w->fogColor);
  }
  if (flags & kGwWorldFogRange) {
    gModSetFogNear(w->fogNear);
    gModSetFogFar(w->fogFar);
  }
  if (flags & kGwWorldFogAltitude) {
    gModSetFogAltitudeHigh(w->fogAltitudeHigh);
    gModSetFogAltitudeLow(w->fogAltitudeLow);
  }
  if (flags & kGwWorldFogDensity) {
    gModSetFogDensity(w->fogDensity);
    qRndrFogChangedHook();
    gModApplyFogColor();
  } else if (flags & (kGwWorldFogState | kGwWorldFogColor | kGwWorldFogRange | kGwWorldFogAltitude)) {
    qRndrFogChangedHook();
    gModApplyFogColor();
  }
  for (int32_t i = 0; i < w->dirtyCount; ++i) {
    updateCell(*w->dirtyCells[i]);
    // Cleared so that the next change can list the cell again.
    w->dirtyCells[i]->flags &= ~kGwCellDirty;
  }
  w->dirtyCount = 0;
  w->flags = 0;
  return 0;
}

int gwCameraSetDynamicLOD(int on, float frameRate) {
  gwCameraDynamicLOD = on;
  // Turns a frame rate into seconds: 50 gives 0.02. A rate of 0 falls back to 0.04 instead of
  // dividing by zero.
  gwCameraDynamicLODTarget = frameRate != 0 ? 1 / frameRate : 0.04f;
  return 0;
}

// ---- the "GWWorld" save section ---------------------------------------------------------------------------------

int gclsWorldSave(QSaveContext* context, int32_t) {
  // Writes one entry per world under its name, and loading looks the world up by that name. Nine
  // 4-byte values make up the 36 bytes, so a change to the layout here needs the same change in
  // gclsWorldLoad.
  for (gwListEntry* e = gwListFirst(kGwListWorlds); e; e = e->next) {
    gwNode* world = e->node;
    if (!world || !world->classData) continue;
    const gwWorldData* w = gclsWorld(world);
    uint8_t record[kGwWorldSaveBytes];
    putLE32(record, static_cast<uint32_t>(w->fogState));
    putFloat(record + 4, w->fogColor[0]);
    putFloat(record + 8, w->fogColor[1]);
    putFloat(record + 12, w->fogColor[2]);
    putFloat(record + 16, w->fogNear);
    putFloat(record + 20, w->fogFar);
    putFloat(record + 24, w->fogAltitudeHigh);
    putFloat(record + 28, w->fogAltitudeLow);
    putFloat(record + 32, w->fogDensity);
    qSaveWriteEntry(context, world->name, record, kGwWorldSaveBytes);
  }
  return 0;
}

int gclsWorldLoad(QSaveContext*, const char* name, const void* data, int32_t size, int32_t) {
  // A saved game is outside input: a record of another size is not read.
  if (size != kGwWorldSaveBytes || !data || !name) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "GWWorld save entry %s has %d bytes, not %d; skipped.",
                name ? name : "", size, kGwWorldSaveBytes);
    return 0;
  }
  gwNode* world = gwListFindByName(kGwListWorlds, name);
  // An entry for a world that doesn't exist now is passed over without an error.
  if (!world || !world->classData) return 0;
  const auto* p = static_cast<const uint8_t*>(data);
  const float density = getFloat(p + 32);
  gwWorldSetFogDensity(world, density);
  gwWorldSetFogState(world, static_cast<int32_t>(getLE32(p)));
  gwWorldSetFogColor(world, getFloat(p + 4), getFloat(p + 8), getFloat(p + 12));
  gwWorldSetFogRange(world, getFloat(p + 16), getFloat(p + 20));
  // The record holds the high altitude at 24 and the low one at 28, while the setter takes low
  // first, hence the reversed offsets. Going through the setters raises the flags that carry the
  // loaded fog to the renderer at the next update.
  gwWorldSetFogAltitude(world, getFloat(p + 28), getFloat(p + 24));
  gwWorldSetFogDensity(world, density);
  return 0;
}
