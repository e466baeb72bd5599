// Intersection queries against small hand-built worlds: flat ground, stacked
// floors, boxes, clutter and a wrapping world; hit order, owners, the
// 32-hit limit, the options and the cell walk along a segment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "scene_support.h"

namespace {

using scenetest::SceneTest;

// A count of 0 with open slots ties a polygon to no zone. Queries that weigh zones treat it as
// less specific than a set such as {1, {7, ...}}.
constexpr QIdSet kAnyZone{0, {kQIdAny, kQIdAny, kQIdAny}};

// The worlds built here run toward positive x and negative z, so rows count up as z goes down.
// Unless a test says otherwise, a query returns 0 when it found something, 1 when it found nothing
// and 5 for a null world, so a 0 is the good case in the assertions.
class Query : public SceneTest {
 protected:
  // These options and the zone state are global and would carry over into the next test. They are
  // put back before the base class takes the scene down.
  void TearDown() override {
    gwDISetFirstHitOnly(0);
    gwDISetSkipFutureNodes(0);
    gwDISetChangedSince(0, 0);
    gwDISetExcludeFlags(0);
    gModZoneSwitching = 0;
    gModIdSetReset(&gModActiveIdSet);
    SceneTest::TearDown();
  }

  // size by -size from the origin, square cells.
  static gwNode* makeWorld(float size = 256, float cell = 64) {
    // The defaults give 256 / 64 = 4 columns and 4 rows. Depth and cell depth are passed as
    // negatives because the world extends toward negative z.
    gwNode* w = gwWorldNew();
    gwWorldSetExtents(w, size, -size);
    EXPECT_EQ(gwWorldSetPartition(w, cell, -cell), 0);
    return w;
  }
  static gwWorldData* data(gwNode* w) { return static_cast<gwWorldData*>(w->classData); }

  static QMaterial* material() {
    QMaterial t{};
    gModMaterialDefaults(&t);
    // The filled-in material is a local, so callers must be given the interned one, which outlives
    // this call.
    return gModInternMaterial(&t);
  }

  // A square facing up at height y over x0..x1 and z0..z1.
  static void addFloor(QModel3D* m, float x0, float z0, float x1, float z1, float y, QIdSet zone = kAnyZone) {
    QMaterial* mat = material();
    // The order of the corners decides which way the floor faces. Going along z first and then
    // along x makes the normal point up; reversed, segments from above would pass through, since
    // the polygon is one-sided.
    const QVec3 pos[4] = {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
    ASSERT_EQ(gModAddPolygon(m, 4, pos, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 0, 0, &zone, nullptr), 0);
  }

  // A closed box with outward faces.
  static QModel3D* cubeModel(float x0, float y0, float z0, float x1, float y1, float z1) {
    QModel3D* m = gModNewModel();
    const float box[6] = {x0, y0, z0, x1, y1, z1};
    QMatrix identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    QVec3 c[8];
    // The identity matrix leaves the box where it is; the call serves only to list the eight
    // corners. The face table below depends on the corner order it produces.
    qMtxTransformBox(&identity, box, c);
    static const int kFaces[6][4] = {{0, 4, 7, 3}, {0, 1, 5, 4}, {5, 1, 2, 6},
                                     {7, 6, 2, 3}, {0, 3, 2, 1}, {4, 5, 6, 7}};
    QMaterial* mat = material();
    for (const auto& f : kFaces) {
      const QVec3 pos[4] = {c[f[0]], c[f[1]], c[f[2]], c[f[3]]};
      QIdSet zone = kAnyZone;
      EXPECT_EQ(gModAddPolygon(m, 4, pos, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 0, 0, &zone, nullptr), 0);
    }
    return m;
  }

  // An object3d carrying model, moved by (x, y, z), filed in world.
  static gwNode* place(gwNode* world, const char* name, QModel3D* model, float x = 0, float y = 0, float z = 0) {
    gwNode* n = gwObject3DNew();
    gwNodeSetName(n, name);
    gwNodeSetModel(n, model);
    if (x != 0 || y != 0 || z != 0) gwObject3DTranslate(n, x, y, z);
    // The node needs an up-to-date box before it is added, because a world files a child by the
    // ground it covers. With a null world the node is left loose, for the caller to put under
    // another parent.
    gwSceneUpdate();
    if (world) {
      EXPECT_EQ(gwNodeAddChild(world, n), 0);
    }
    gwSceneUpdate();
    return n;
  }

  static gwNode* floorNode(gwNode* world, const char* name, float x0, float z0, float x1, float z1, float y,
                           QIdSet zone = kAnyZone) {
    QModel3D* m = gModNewModel();
    addFloor(m, x0, z0, x1, z1, y, zone);
    return place(world, name, m);
  }

  // An empty node at (x, z), filed in the cell there: it tells by its visit
  // mark whether a segment query walked that cell.
  static gwNode* marker(gwNode* world, float x, float z) {
    gwNode* n = gwObject3DNew();
    gwObject3DTranslate(n, x, 0, z);
    gwSceneUpdate();
    EXPECT_EQ(gwNodeAddChild(world, n), 0);
    gwSceneUpdate();
    // Set last, after the updates. A query clears the mark on a node it looks at, so a mark that
    // is still set means the cell was not walked.
    n->flags |= kGwNodeVisit;
    return n;
  }

  // Gives the first entry only, and null both for an empty cell and for one that does not exist.
  static gwNode* inCell(gwNode* world, int column, int row) {
    gwPartitionCell* c = gwWorldGetCell(world, column, row);
    return c && c->entryCount > 0 ? c->entries[0].node : nullptr;
  }
};

// ---- owners --------------------------------------------------------------------------------

TEST_F(Query, HitOwnerComesFromTheNodeOrUpThroughTheAncestorFlag) {
  int ownA = 0, ownB = 0;
  gwNode* top = group("top");
  gwNode* mid = group("mid");
  gwNode* leaf = group("leaf");
  ASSERT_EQ(gwNodeAddChild(top, mid), 0);
  ASSERT_EQ(gwNodeAddChild(mid, leaf), 0);
  top->owner = &ownA;
  struct Case {
    const char* name;
    bool leafFlag, midFlag;
    void* leafOwner;
    void* expected;
  } cases[] = {
      {"own owner wins", true, true, &ownB, &ownB},
      {"flag off stops at the node", false, true, nullptr, nullptr},
      {"flag on all the way up", true, true, nullptr, &ownA},
      {"flag off on the way up stops there", true, false, nullptr, nullptr},
  };
  // The cases reuse the same three nodes, so both flags are written either way each time. In the
  // third, leaf and mid have no owner but pass the question on, so top's owner is the answer. In
  // the fourth, mid has its flag off, and the search ends there with null.
  for (const Case& c : cases) {
    leaf->flags = c.leafFlag ? leaf->flags | kGwNodeOwnerOnAncestor : leaf->flags & ~kGwNodeOwnerOnAncestor;
    mid->flags = c.midFlag ? mid->flags | kGwNodeOwnerOnAncestor : mid->flags & ~kGwNodeOwnerOnAncestor;
    leaf->owner = c.leafOwner;
    EXPECT_EQ(gwDIHitOwner(leaf), c.expected) << c.name;
  }
  EXPECT_EQ(gwDIHitOwner(nullptr), nullptr);
  // The root has no parent to go to.
  top->owner = nullptr;
  top->flags |= kGwNodeOwnerOnAncestor;
  EXPECT_EQ(gwDIHitOwner(top), nullptr);
}

// ---- ground ------------------------------------------------------------------------------------

TEST_F(Query, GroundUnderAPointAndWhereNothingCoversIt) {
  gwNode* w = makeWorld();
  int owner = 0;
  gwNode* tile = floorNode(w, "tile", 64, -128, 128, -64, 5);
  tile->owner = &owner;
  // The tile covers x 64 to 128 and z -64 to -128, which is exactly column 1, row 1 of 64-unit
  // cells.
  ASSERT_EQ(inCell(w, 1, 1), tile);

  gwDIResult r{};
  ASSERT_EQ(gwDIQueryGround(w, 100, 50, -100, &r), 0);
  ASSERT_EQ(r.count, 1);
  EXPECT_FLOAT_EQ(r.hits[0].point.y, 5);
  EXPECT_FLOAT_EQ(r.hits[0].normal.y, 1);
  EXPECT_EQ(r.hits[0].node, tile);
  EXPECT_EQ(r.hits[0].owner, &owner);
  EXPECT_NE(r.hits[0].material, nullptr);
  // Below the floor nothing lies under the point.
  EXPECT_EQ(gwDIQueryGround(w, 100, 4, -100, &r), 1);

  // Beside the floor.
  r.count = 9;
  EXPECT_EQ(gwDIQueryGround(w, 10, 50, -10, &r), 1);
  EXPECT_EQ(r.count, 0);
  const QVec3 p{10, 50, -10};
  // A false zone is planted before the call. gwDIQueryGroundBelow returns 0 even with nothing
  // below the point, so callers must look at the count; the first hit's zone is then reset to the
  // open set and can still be read.
  r.hits[0].zone = QIdSet{2, {3, 4, kQIdAny}};
  EXPECT_EQ(gwDIQueryGroundBelow(w, &p, &r), 0);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.hits[0].zone.count, 0);
  EXPECT_EQ(r.hits[0].zone.ids[0], kQIdAny);
}

TEST_F(Query, GroundBelowKeepsTheHighestFloorAtOrBelowThePoint) {
  gwNode* w = makeWorld();
  floorNode(w, "low", 0, -64, 64, 0, 0);
  gwNode* mid = floorNode(w, "mid", 0, -64, 64, 0, 10);
  floorNode(w, "roof", 0, -64, 64, 0, 50);
  gwDIResult r{};
  // From height 20 the plain query reports the floors at 0 and 10. The Below form narrows them to
  // the higher one, and the roof at 50 takes no part in either.
  ASSERT_EQ(gwDIQueryGround(w, 32, 20, -32, &r), 0);
  EXPECT_EQ(r.count, 2);  // the roof lies above the point
  const QVec3 p{32, 20, -32};
  ASSERT_EQ(gwDIQueryGroundBelow(w, &p, &r), 0);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.hits[0].node, mid);
  EXPECT_FLOAT_EQ(r.hits[0].point.y, 10);
}

TEST_F(Query, GroundBelowPrefersAZonedHitAtTheSameHeight) {
  const QIdSet zoned{1, {7, kQIdAny, kQIdAny}};
  // The zoned floor is filed first in one round and second in the other, so the choice has to come
  // from the zone and not from the order of the hits. Each round builds a world of its own.
  for (bool zonedFirst : {false, true}) {
    gwNode* w = makeWorld();
    gwNode* a = floorNode(w, "a", 0, -64, 64, 0, 3, zonedFirst ? zoned : kAnyZone);
    gwNode* b = floorNode(w, "b", 0, -64, 64, 0, 3, zonedFirst ? kAnyZone : zoned);
    const QVec3 p{32, 20, -32};
    gwDIResult r{};
    ASSERT_EQ(gwDIQueryGroundBelow(w, &p, &r), 0);
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(r.hits[0].node, zonedFirst ? a : b);
    EXPECT_EQ(r.hits[0].zone.count, 1);
    EXPECT_EQ(r.hits[0].zone.ids[0], 7);
  }
}

TEST_F(Query, ThirtyTwoHitsAtMostInTheOrderFound) {
  gwNode* w = makeWorld();
  std::vector<gwNode*> floors;
  // Heights run from 0 to 39 in filing order. The first 32 hits are kept, heights 0 to 31,
  // although the floors left out lie closer to the starting point at 100: hits are not sorted
  // before the limit applies.
  for (int i = 0; i < 40; ++i) floors.push_back(floorNode(w, "f", 0, -64, 64, 0, static_cast<float>(i)));
  gwDIResult r{};
  ASSERT_EQ(gwDIQueryGround(w, 32, 100, -32, &r), 0);
  ASSERT_EQ(r.count, kGwDIMaxHits);
  for (int i = 0; i < kGwDIMaxHits; ++i) {
    EXPECT_EQ(r.hits[i].node, floors[i]) << i;
    EXPECT_FLOAT_EQ(r.hits[i].point.y, static_cast<float>(i)) << i;
  }
  ASSERT_EQ(gwDIQuerySegment(w, 32, 100, -32, 32, -1, -32, &r), 0);
  EXPECT_EQ(r.count, kGwDIMaxHits);
}

TEST_F(Query, NodesSpanningCellsAreQueriedFromAnywhere) {
  gwNode* w = makeWorld();
  // Larger than the world: held in the world's own children.
  gwNode* plain = floorNode(w, "plain", -100, -400, 400, 100, 0);
  ASSERT_EQ(plain->parents[0], w);
  ASSERT_EQ(w->childCount, 1);
  gwDIResult r{};
  EXPECT_EQ(gwDIQueryGround(w, 100, 10, -100, &r), 0);
  EXPECT_EQ(gwDIQueryGround(w, -50, 10, 50, &r), 0);  // off the grid
  EXPECT_EQ(r.hits[0].node, plain);
  // A segment wholly outside the world visits no cell but still meets it.
  gwNode* m = marker(w, 32, -32);
  EXPECT_EQ(gwDIQuerySegment(w, -50, 10, 50, -60, -10, 60, &r), 0);
  EXPECT_EQ(r.hits[0].node, plain);
  // The mark is untouched, so the hit above came from the world's children without a walk through
  // the cells.
  EXPECT_TRUE(m->flags & kGwNodeVisit);
}

TEST_F(Query, BoxlessNodesWithSiblingsAreNeverTested) {
  gwNode* w = makeWorld();
  gwNode* a = floorNode(w, "a", 0, -64, 64, 0, 1);
  // The floor lies under both probes, and only the missing box flag keeps it from being found. A
  // node whose box has not been set yet is out of reach for queries.
  a->flags &= ~kGwNodeHasBox;
  gwDIResult r{};
  EXPECT_EQ(gwDIQueryGround(w, 32, 10, -32, &r), 1);
  EXPECT_EQ(gwDIQuerySegment(w, 32, 10, -32, 32, -10, -32, &r), 1);
}

TEST_F(Query, ZonesGateGroundByTheMaskTestAndSegmentsAlways) {
  gwNode* w = makeWorld();
  gwNode* a = floorNode(w, "a", 0, -64, 64, 0, 1);
  // The node's mask is 5 while only zone 3 is active, so it is shut out. Clearing the mask test
  // opens it to ground queries, but segments still compare the mask. They find the floor only when
  // zone 5 becomes the active one.
  gwNodeSetMask(a, 5);
  gModZoneSwitching = 1;
  gModActiveIdSet = QIdSet{1, {3, kQIdAny, kQIdAny}};
  gwDIResult r{};
  ASSERT_TRUE(a->flags & kGwNodeZoneCheck);
  EXPECT_EQ(gwDIQueryGround(w, 32, 10, -32, &r), 1);
  EXPECT_EQ(gwDIQuerySegment(w, 32, 10, -32, 32, -10, -32, &r), 1);
  gwNodeClearMaskTest(a, 0);
  EXPECT_EQ(gwDIQueryGround(w, 32, 10, -32, &r), 0);
  EXPECT_EQ(gwDIQuerySegment(w, 32, 10, -32, 32, -10, -32, &r), 1);
  gModActiveIdSet = QIdSet{1, {5, kQIdAny, kQIdAny}};
  EXPECT_EQ(gwDIQuerySegment(w, 32, 10, -32, 32, -10, -32, &r), 0);
}

TEST_F(Query, GroundInAWrappingWorldLooksInTheWrappedCell) {
  gwNode* w = makeWorld();
  // A floor over the left half of cell (0, 0) only.
  floorNode(w, "half", 0, -64, 32, 0, 2);
  // Four cells of 64 make the pattern repeat every 256 units. At x 266 the column is 4, which
  // wraps to 0, and the local x is 10, over the floor that ends at 32. At x 306 the local x is 50,
  // beside it.
  ASSERT_EQ(gwWorldSetVirtualPartitionMapSize(w, 4, 4), 0);
  ASSERT_EQ(gwWorldSetVirtualPartition(w, 1), 0);
  gwDIResult r{};
  // Column 4 wraps to column 0, 256 to the right of it.
  EXPECT_EQ(gwDIQueryGround(w, 256 + 10, 10, -10, &r), 0);
  EXPECT_FLOAT_EQ(r.hits[0].point.y, 2);
  EXPECT_EQ(gwDIQueryGround(w, 256 + 50, 10, -10, &r), 1);
  // Without virtual partitions nothing lies off the grid.
  data(w)->virtualPartitions = 0;
  EXPECT_EQ(gwDIQueryGround(w, 256 + 10, 10, -10, &r), 1);
}

TEST_F(Query, GroundPointsServeTwentyFourWithTheirOwnResults) {
  gwNode* w = makeWorld();
  gwNode* a = floorNode(w, "a", 0, -64, 64, 0, 1);
  gwNode* b = floorNode(w, "b", 64, -128, 128, -64, 2);
  floorNode(w, "high", 64, -128, 128, -64, 9);
  // 30 points are passed but only 24 are served. Point 29 stands over the same floors as point 1,
  // yet its result must keep the planted 77.
  std::vector<QVec3> points(30, QVec3{32, 20, -32});
  points[1] = QVec3{100, 20, -100};
  points[2] = QVec3{-30, 20, 30};  // off the grid: takes no part
  points[29] = QVec3{100, 20, -100};
  std::vector<gwDIResult> results(30);
  for (auto& r : results) r.count = 77;
  // The height limit of 5 sorts the floors at point 1: the one at 2 counts, the one at 9 does not.
  EXPECT_EQ(gwDIQueryGroundPoints(w, points.data(), 30, 5.0f, results.data()), 0);
  ASSERT_EQ(results[0].count, 1);
  EXPECT_EQ(results[0].hits[0].node, a);
  EXPECT_FLOAT_EQ(results[0].hits[0].point.y, 1);
  // The floor at 9 lies above the height limit.
  ASSERT_EQ(results[1].count, 1);
  EXPECT_EQ(results[1].hits[0].node, b);
  EXPECT_EQ(results[2].count, 0);
  EXPECT_EQ(results[23].count, 1);
  EXPECT_EQ(results[24].count, 77);  // beyond the 24 served
  EXPECT_EQ(results[29].count, 77);
}

// ---- segments ------------------------------------------------------------------------------------

TEST_F(Query, SegmentHitsTheFrontOfAFloor) {
  gwNode* w = makeWorld();
  int owner = 0;
  gwNode* tile = floorNode(w, "tile", 64, -128, 128, -64, 5);
  tile->owner = &owner;
  gwDIResult r{};
  ASSERT_EQ(gwDIQuerySegment(w, 100, 50, -100, 100, -50, -100, &r), 0);
  ASSERT_EQ(r.count, 1);
  EXPECT_FLOAT_EQ(r.hits[0].point.x, 100);
  EXPECT_FLOAT_EQ(r.hits[0].point.y, 5);
  EXPECT_FLOAT_EQ(r.hits[0].point.z, -100);
  EXPECT_FLOAT_EQ(r.hits[0].normal.y, 1);
  EXPECT_EQ(r.hits[0].node, tile);
  EXPECT_EQ(r.hits[0].owner, &owner);
  // From below a one-sided floor is not hit.
  EXPECT_EQ(gwDIQuerySegment(w, 100, -50, -100, 100, 50, -100, &r), 1);
  EXPECT_EQ(gwDIQuerySegment(nullptr, 0, 0, 0, 1, 1, 1, &r), 5);
}

TEST_F(Query, SegmentWalksTheCellsItCrosses) {
  gwNode* w = makeWorld();
  // One marker stands at the centre of each of the 16 cells, first index column, second index row.
  // They have no model, so the walk can be read from them without producing a hit.
  gwNode* marks[4][4];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) marks[c][r] = marker(w, 64.0f * c + 32, -64.0f * r - 32);
  using Cells = std::set<std::pair<int, int>>;
  // The cells a segment passes close to are walked as well, because a node may overhang the cell
  // it is filed in. Going backward along x, an end at 70 is 6 units from the edge at 64 and brings
  // in column 0; an end at 80 is 16 units away and does not.
  struct Case {
    const char* name;
    QVec3 from, to;
    Cells expected;
  } cases[] = {
      {"along z only", {100, 5, -10}, {100, 5, -250}, {{1, 0}, {1, 1}, {1, 2}, {1, 3}}},
      {"along x only, backward", {250, 5, -140}, {80, 5, -140}, {{3, 2}, {2, 2}, {1, 2}}},
      // Through each corner it passes within the tolerance of the cells beside it.
      {"exactly along cell diagonals",
       {0, 5, 0},
       {192, 5, -192},
       {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 2}, {2, 3}, {3, 3}}},
      {"ending within the tolerance of the next column", {250, 5, -140}, {70, 5, -140},
       {{3, 2}, {2, 2}, {1, 2}, {0, 2}}},
      {"slanted", {10, 5, -10}, {150, 5, -100}, {{0, 0}, {1, 0}, {1, 1}, {2, 1}}},
      {"within one cell", {140, 5, -140}, {150, 5, -150}, {{2, 2}}},
  };
  for (const Case& k : cases) {
    // A walk clears the marks of the cells it visits, so they are all set again for the next
    // segment.
    for (auto& col : marks)
      for (gwNode* m : col) m->flags |= kGwNodeVisit;
    gwDIResult r{};
    EXPECT_EQ(gwDIQuerySegment(w, k.from.x, k.from.y, k.from.z, k.to.x, k.to.y, k.to.z, &r), 1) << k.name;
    // Built from the markers whose flag has been cleared. A set is compared, so the order of the
    // walk is not tested.
    Cells visited;
    for (int c = 0; c < 4; ++c)
      for (int rr = 0; rr < 4; ++rr)
        if (!(marks[c][rr]->flags & kGwNodeVisit)) visited.insert({c, rr});
    EXPECT_EQ(visited, k.expected) << k.name;
  }
}

TEST_F(Query, FirstHitOnlyExcludeFlagsAndTheMoveStampOptions) {
  gwNode* w = makeWorld();
  gwNode* a = floorNode(w, "a", 0, -64, 64, 0, 3);
  gwNode* b = floorNode(w, "b", 0, -64, 64, 0, 1);
  gwDIResult r{};
  ASSERT_EQ(gwDIQuerySegment(w, 32, 10, -32, 32, -10, -32, &r), 0);
  EXPECT_EQ(r.count, 2);
  // Both floors are on the line. The query ends at the first one found, a, which was filed first
  // and is also the first the segment reaches.
  gwDISetFirstHitOnly(1);
  ASSERT_EQ(gwDIQuerySegment(w, 32, 10, -32, 32, -10, -32, &r), 0);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.hits[0].node, a);
  gwDISetFirstHitOnly(0);

  // Exclude flags hold for one query.
  a->flags |= kGwNodeNoTargeting;
  gwDISetExcludeFlags(static_cast<int>(kGwNodeNoTargeting));
  ASSERT_EQ(gwDIQuerySegment(w, 32, 10, -32, 32, -10, -32, &r), 0);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.hits[0].node, b);
  ASSERT_EQ(gwDIQuerySegment(w, 32, 10, -32, 32, -10, -32, &r), 0);
  EXPECT_EQ(r.count, 2);

  // Skip future: a moves on now, b moved long ago.
  qVidFrameCount = 5000;
  // With the current frame at 5000, a's stamp lies kGwMoveFrames ahead and counts as future, while
  // b's 4000 is past. Only a is skipped.
  a->moveStamp = 5000 + kGwMoveFrames;
  b->moveStamp = 4000;
  gwDISetSkipFutureNodes(1);
  ASSERT_EQ(gwDIQuerySegment(w, 32, 10, -32, 32, -10, -32, &r), 0);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.hits[0].node, b);
  gwDISetSkipFutureNodes(0);

  // Changed since: only models whose stamp (signed) is above it.
  gwDISetChangedSince(1, 4500);
  ASSERT_EQ(gwDIQuerySegment(w, 32, 10, -32, 32, -10, -32, &r), 0);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.hits[0].node, a);
  // As a signed number this is -2147483648, which is below the limit of -5, so b is left out and a
  // alone remains.
  b->moveStamp = 0x80000000u;  // negative as a signed stamp
  gwDISetChangedSince(1, -5);
  ASSERT_EQ(gwDIQuerySegment(w, 32, 10, -32, 32, -10, -32, &r), 0);
  EXPECT_EQ(r.count, 1);
  b->moveStamp = 0;
  // With the first argument 0 the limit no longer matters, and b is found again even with a stamp
  // of 0.
  gwDISetChangedSince(0, 4500);
  ASSERT_EQ(gwDIQuerySegment(w, 32, 10, -32, 32, -10, -32, &r), 0);
  EXPECT_EQ(r.count, 2);
}

// After this query the result's count is the index of the nearest hit, and secondCount is the
// number of hits. With a single hit count is therefore 0 although the call succeeded, so it must
// not be used to loop over the hits.
TEST_F(Query, NearestHitIndexAndCount) {
  gwNode* w = makeWorld();
  floorNode(w, "far", 0, -64, 64, 0, 7);
  const QVec3 start{32, 10, -32}, end{32, -10, -32};
  gwDIResult r{};
  ASSERT_EQ(gwDIQuerySegmentNearest(w, &start, &end, &r), 0);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.secondCount, 1);
  floorNode(w, "near1", 0, -64, 64, 0, 8);
  floorNode(w, "near2", 0, -64, 64, 0, 8);
  ASSERT_EQ(gwDIQuerySegmentNearest(w, &start, &end, &r), 0);
  EXPECT_EQ(r.count, 1);  // squared distances 9, 4, 4: the earlier of the two
  EXPECT_EQ(r.secondCount, 3);
  EXPECT_FLOAT_EQ(r.hits[0].distance, 9);
  EXPECT_FLOAT_EQ(r.hits[2].distance, 4);
  const QVec3 beside{-100, 10, 100}, besideEnd{-100, -10, 100};
  EXPECT_EQ(gwDIQuerySegmentNearest(w, &beside, &besideEnd, &r), 1);
}

// With the box flag on, the node answers with its box and the query goes no deeper: no material,
// and no look at the children. With the flag off, the model's face gives the hit at the same
// place, this time with a material.
TEST_F(Query, IntersectBoxNodesAreHitByTheirBoxAlone) {
  gwNode* w = makeWorld();
  gwNode* crate = place(w, "crate", cubeModel(-4, 0, -4, 4, 8, 4), 96, 0, -96);
  gwNode* inner = group("inner");
  ASSERT_EQ(gwNodeAddChild(crate, inner), 0);
  gwSceneUpdate();
  gwNodeSetIntersectBBOX(crate, 1);
  inner->flags |= kGwNodeVisit;
  gwDIResult r{};
  ASSERT_EQ(gwDIQuerySegment(w, 80, 4, -96, 120, 4, -96, &r), 0);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.hits[0].node, crate);
  EXPECT_EQ(r.hits[0].material, nullptr);
  // The cube is 4 units to either side of x 96, so a segment coming from x 80 enters at 92,
  // through the face that looks toward negative x.
  EXPECT_NEAR(r.hits[0].point.x, 92, 1e-4);
  EXPECT_NEAR(r.hits[0].normal.x, -1, 1e-4);
  EXPECT_TRUE(inner->flags & kGwNodeVisit);  // children are not looked at
  // Its model answers once the box flag is off: the face, with its material.
  gwNodeSetIntersectBBOX(crate, 0);
  ASSERT_EQ(gwDIQuerySegment(w, 80, 4, -96, 120, 4, -96, &r), 0);
  EXPECT_NE(r.hits[0].material, nullptr);
  EXPECT_NEAR(r.hits[0].point.x, 92, 1e-4);
}

// A node overhanging the cell it is filed in (by up to an eighth of a cell)
// is met by segments on either side of the cell edge, and by one running
// exactly along it.
TEST_F(Query, SegmentsMeetNodesOverhangingTheirCell) {
  gwNode* w = makeWorld(100, 50);
  // In cells of 50 the crate spans z -54 to -46 and so sticks out 4 units past the edge at -50. An
  // eighth of a cell is 6.25, so it is still filed in a cell and not among the world's children.
  gwNode* crate = place(w, "crate", cubeModel(-4, 0, -4, 4, 8, 4), 25, 0, -50);
  gwNodeSetIntersectBBOX(crate, 1);
  ASSERT_EQ(inCell(w, 0, 0), crate);  // z -54..-46, filed on the near side
  struct Case {
    const char* name;
    QVec3 from, to;
    // The expected return value, so 0 means that the crate is met. The slanted case stays within x
    // 0 to 10 while the crate begins at 21, and the last one runs at z -56, beyond the crate's end
    // at -54.
    int found;
  } cases[] = {
      {"along the edge", {0, 4, -50}, {100, 4, -50}, 0},
      {"along the edge, backward", {100, 4, -50}, {0, 4, -50}, 0},
      {"a metre toward its cell", {0, 4, -49}, {100, 4, -49}, 0},
      {"inside the far cell", {0, 4, -52}, {100, 4, -52}, 0},
      {"down through the overhang", {25, 20, -53}, {25, -5, -53}, 0},
      {"slanted across the edge", {0, 4, -53}, {10, 4, -100}, 1},
      {"clear of it", {0, 4, -56}, {100, 4, -56}, 1},
  };
  for (const Case& k : cases) {
    gwDIResult r{};
    EXPECT_EQ(gwDIQuerySegmentNearest(w, &k.from, &k.to, &r), k.found) << k.name;
    if (k.found == 0) {
      EXPECT_EQ(r.secondCount, 1) << k.name;  // once, though two cells were walked
      EXPECT_EQ(r.hits[0].node, crate) << k.name;
    }
  }
}

TEST_F(Query, SegmentInAWrappingWorldReportsHitsWhereTheSegmentIs) {
  gwNode* w = makeWorld();
  // x 276 falls in column 4, which wraps to column 0 at local x 20, over this tile. The hit must
  // be given back as 276, where the caller's segment is, and not as the 20 at which the tile was
  // tested.
  gwNode* tile = floorNode(w, "tile", 0, -64, 64, 0, 2);
  ASSERT_EQ(gwWorldSetVirtualPartitionMapSize(w, 4, 4), 0);
  ASSERT_EQ(gwWorldSetVirtualPartition(w, 1), 0);
  gwDIResult r{};
  // Column 4 wraps to column 0, 256 to the right of it.
  ASSERT_EQ(gwDIQuerySegment(w, 256 + 20, 10, -20, 256 + 20, -10, -20, &r), 0);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.hits[0].node, tile);
  EXPECT_FLOAT_EQ(r.hits[0].point.x, 276);
  EXPECT_FLOAT_EQ(r.hits[0].point.z, -20);
  // First hit only ends the query at a wrapped hit, also moved back.
  floorNode(w, "second", 0, -64, 64, 0, 1);
  gwDISetFirstHitOnly(1);
  ASSERT_EQ(gwDIQuerySegment(w, 256 + 20, 10, -20, 256 + 20, -10, -20, &r), 0);
  EXPECT_EQ(r.count, 1);
  EXPECT_FLOAT_EQ(r.hits[0].point.x, 276);
}

TEST_F(Query, SeveralSegmentsFillTheirOwnResults) {
  gwNode* w = makeWorld();
  gwNode* a = floorNode(w, "a", 0, -64, 64, 0, 1);
  gwNode* b = floorNode(w, "b", 128, -192, 192, -128, 2);
  // Points are taken two by two as start and end. The 30 make 15 pairs, but the limit of 24 points
  // serves 12, so result 12 keeps its planted 77. The unused pairs lie off the grid and find
  // nothing.
  std::vector<QVec3> points(30, QVec3{500, 5, 500});
  points[0] = QVec3{32, 5, -32};
  points[1] = QVec3{32, -5, -32};
  points[2] = QVec3{150, 5, -150};
  points[3] = QVec3{150, -5, -150};
  points[4] = QVec3{100, 5, -100};  // over nothing
  points[5] = QVec3{100, -5, -100};
  std::vector<gwDIResult> results(15);
  for (auto& r : results) r.count = 77;
  gwDIQuerySegments(w, points.data(), 30, results.data());
  ASSERT_EQ(results[0].count, 1);
  EXPECT_EQ(results[0].hits[0].node, a);
  ASSERT_EQ(results[1].count, 1);
  EXPECT_EQ(results[1].hits[0].node, b);
  EXPECT_FLOAT_EQ(results[1].hits[0].point.y, 2);
  EXPECT_EQ(results[2].count, 0);
  EXPECT_EQ(results[11].count, 0);  // 24 points make 12 pairs
  EXPECT_EQ(results[12].count, 77);

  // Exclude flags hold for one query.
  a->flags |= kGwNodeNoTargeting;
  gwDISetExcludeFlags(static_cast<int>(kGwNodeNoTargeting));
  // Four points are two pairs, and the exclusion covers both: the first loses a, the second still
  // meets b, which does not have the flag. The next call finds a again.
  gwDIQuerySegments(w, points.data(), 4, results.data());
  EXPECT_EQ(results[0].count, 0);
  EXPECT_EQ(results[1].count, 1);
  gwDIQuerySegments(w, points.data(), 4, results.data());
  EXPECT_EQ(results[0].count, 1);

  // A pair that is not a number takes no part and does not stall the walk.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const QVec3 broken[4] = {{nan, 5, -32}, {32, -5, nan}, {32, 5, -32}, {32, -5, -32}};
  gwDIResult two[2]{};
  gwDIQuerySegments(w, broken, 4, two);
  EXPECT_EQ(two[0].count, 0);
  EXPECT_EQ(two[1].count, 1);
}

TEST_F(Query, SegmentWithCoordinatesThatAreNotNumbersEnds) {
  gwNode* w = makeWorld();
  floorNode(w, "a", 0, -64, 64, 0, 1);
  // A wrapping world has no grid edge at which a walk would run out, so a broken segment has to be
  // ended in some other way. The ordinary query afterwards shows that nothing was left disturbed.
  ASSERT_EQ(gwWorldSetVirtualPartition(w, 1), 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  gwDIResult r{};
  EXPECT_EQ(gwDIQuerySegment(w, nan, 5, -32, 32, -5, nan, &r), 1);
  EXPECT_EQ(gwDIQuerySegment(w, 32, 5, -32, 32, -5, -32, &r), 0);
}

// ---- classes -------------------------------------------------------------------------------

TEST_F(Query, EachClassPlacesItsChildrenOrNot) {
  // A wide floor at local height 0 under a parent of each class, moved to
  // (96, 4, -96) where the class can be moved.
  struct Case {
    const char* name;
    gwNode* (*make)();
    // The expected return value: 0 where the floor below the parent is found, 1 where the parent
    // hides it.
    int found;
    float height;
  } cases[] = {
      {"object3d",
       [] {
         gwNode* o = gwObject3DNew();
         gwObject3DTranslate(o, 96, 4, -96);
         return o;
       },
       0, 4},
      {"camera",
       [] {
         gwNode* c = gwCameraNew();
         gwCameraSetTranslate(c, 96, 4, -96);
         return c;
       },
       0, 4},
      {"lod for close viewing", [] { return gwLODNew(); }, 0, 0},
      {"lod for far viewing",
       [] {
         gwNode* l = gwLODNew();
         // A near range above zero puts this LOD out of use for close viewing, so its child is not
         // offered. A new LOD, as in the case before, does offer its child.
         static_cast<gwLODData*>(l->classData)->nearSq = 6;
         return l;
       },
       1, 0},
  };
  for (const Case& c : cases) {
    gwNode* w = makeWorld();
    gwNode* parent = c.make();
    QModel3D* m = gModNewModel();
    // The floor is wide enough to cover the probe at (96, -96) whether the parent's move is
    // applied or not. The height of the hit then tells which it was: 4 with the move, 0 without.
    addFloor(m, -200, -200, 200, 200, 0);
    gwNode* child = place(nullptr, "child", m);
    ASSERT_EQ(gwNodeAddChild(parent, child), 0) << c.name;
    gwSceneUpdate();
    gwNodeSetLandmark(parent, 1);
    ASSERT_EQ(gwNodeAddChild(w, parent), 0) << c.name;
    gwSceneUpdate();
    gwDIResult r{};
    EXPECT_EQ(gwDIQueryGround(w, 96, 10, -96, &r), c.found) << c.name;
    // When no hit is expected there is nothing to read in the result, so the height is compared
    // with itself.
    EXPECT_FLOAT_EQ(c.found == 0 ? r.hits[0].point.y : c.height, c.height) << c.name;
    EXPECT_EQ(gwDIQuerySegment(w, 96, 10, -96, 96, -10, -96, &r), c.found) << c.name;
    EXPECT_FLOAT_EQ(c.found == 0 ? r.hits[0].point.y : c.height, c.height) << c.name;
  }
}

TEST_F(Query, SequencesOfferOnlyTheirCurrentChild) {
  gwNode* w = makeWorld();
  gwNode* seq = gwSequenceNew();
  gwNode* first = place(nullptr, "first", [] {
    QModel3D* m = gModNewModel();
    addFloor(m, 0, -64, 64, 0, 1);
    return m;
  }());
  gwNode* second = place(nullptr, "second", [] {
    QModel3D* m = gModNewModel();
    addFloor(m, 0, -64, 64, 0, 2);
    return m;
  }());
  ASSERT_EQ(gwSequenceAddChild(seq, first, 0, 1.0f), 0);
  // Both floors cover the same ground, at heights 1 and 2, so testing every child would give two
  // hits instead of one.
  ASSERT_EQ(gwSequenceAddChild(seq, second, 1, 1.0f), 0);
  gwSceneUpdate();
  gwNodeSetLandmark(seq, 1);
  ASSERT_EQ(gwNodeAddChild(w, seq), 0);
  gwDIResult r{};
  EXPECT_EQ(gwDIQueryGround(w, 32, 10, -32, &r), 1);  // not running
  gwSequenceSetActive(seq, 1);
  // Written straight into the class data to pick the step without letting time run. Index 1 is the
  // second child.
  static_cast<gwSequenceData*>(seq->classData)->current = 1;
  ASSERT_EQ(gwDIQueryGround(w, 32, 10, -32, &r), 0);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.hits[0].node, second);
  // A current index beyond the steps offers nothing.
  static_cast<gwSequenceData*>(seq->classData)->current = 9;
  EXPECT_EQ(gwDIQueryGround(w, 32, 10, -32, &r), 1);
}

TEST_F(Query, ANodeOfAnotherClassIsPassedOverAndTheQueryGoesOn) {
  gwNode* w = makeWorld();
  // A window with a box, so that it reaches the test of its class.
  gwNode* win = gwWindowNew();
  gwNodeSetModel(win, [] {
    QModel3D* m = gModNewModel();
    // The window's surface at height 2 lies above the floor at 1 and is added first. A single hit
    // at height 1 shows both that the window was not tested and that the loop carried on to the
    // next child.
    addFloor(m, -10, -300, 300, 10, 2);
    return m;
  }());
  gwSceneUpdate();
  gwNodeSetLandmark(win, 1);
  ASSERT_EQ(gwNodeAddChild(w, win), 0);
  floorNode(w, "after", -10, -300, 300, 10, 1);
  ASSERT_EQ(w->childCount, 2);
  gwDIResult r{};
  ASSERT_EQ(gwDIQueryGround(w, 32, 10, -32, &r), 0);
  EXPECT_EQ(r.count, 1);
  EXPECT_FLOAT_EQ(r.hits[0].point.y, 1);
}

// ---- clutter -------------------------------------------------------------------------------------

class Clutter : public Query {
 protected:
  // count instances of one 4 x 4 floor node, in a row along x in cell (0, 0).
  void scatter(gwNode* w, int count) {
    shared_ = gwObject3DNew();
    gwNodeSetModel(shared_, [] {
      QModel3D* m = gModNewModel();
      addFloor(m, -2, -2, 2, 2, 0);
      return m;
    }());
    gwSceneUpdate();
    // Rows hold 24 instances, 2.5 units apart along x and 5 apart along z, and the height equals
    // the index. Instance 25 stands at x 4.5, height 25, z -7. Being 4 units wide, neighbours in a
    // row overlap. The last three matrix values are the position.
    for (int i = 0; i < count; ++i) {
      ClutterInstance inst{};
      inst.node = shared_;
      inst.placement = QMatrix{{1, 0, 0, 0, 1, 0, 0, 0, 1, 2.0f + 2.5f * static_cast<float>(i % 24),
                                static_cast<float>(i), -2.0f - 5.0f * static_cast<float>(i / 24)}};
      inst.zoneId = kQIdAny;
      ASSERT_EQ(gwWorldAddCellClutter(w, &inst, 0, 0), 0);
    }
    gwSceneUpdate();
  }
  gwNode* shared_ = nullptr;
};

TEST_F(Clutter, InstancesAnswerWithThemselvesAsOwner) {
  gwNode* w = makeWorld();
  scatter(w, 3);
  gwPartitionCell* cell = gwWorldGetCell(w, 0, 0);
  gwDIResult r{};
  // Instance 1 stands at x 4.5, height 1; instance 2 at 7, height 2.
  ASSERT_EQ(gwDIQueryGround(w, 5.8f, 10, -2, &r), 0);
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(r.hits[0].owner, &cell->clutter[1]);
  EXPECT_FLOAT_EQ(r.hits[0].point.y, 1);
  EXPECT_EQ(r.hits[1].owner, &cell->clutter[2]);
  EXPECT_EQ(r.hits[1].node, shared_);
  // One node serves the three instances, so the instance is named in the hit and must not be left
  // behind as the node's owner.
  EXPECT_EQ(shared_->owner, nullptr);
  // A disabled instance is not tested.
  cell->clutter[2].flags |= kClutterDisabled;
  ASSERT_EQ(gwDIQuerySegment(w, 5.8f, 10, -2, 5.8f, -10, -2, &r), 0);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.hits[0].owner, &cell->clutter[1]);
}

TEST_F(Clutter, TheQuadtreeFindsWhatTheFullListFinds) {
  gwNode* w = makeWorld();
  scatter(w, 60);
  gwPartitionCell* cell = gwWorldGetCell(w, 0, 0);
  struct Probe {
    // The probes reach the three rows at z -2, -7 and -12; the one at (40, -40) lies past the last
    // of them and must come back empty.
    float x, z;
  } probes[] = {{3, -2}, {30, -7}, {59, -12}, {40, -40}, {11.5f, -2}};
  auto run = [&](std::vector<std::vector<void*>>* out) {
    for (const Probe& p : probes) {
      gwDIResult g{}, s{};
      gwDIQueryGround(w, p.x, 100, p.z, &g);
      gwDIQuerySegment(w, p.x, 100, p.z, p.x, -100, p.z, &s);
      std::vector<void*> owners;
      for (int i = 0; i < g.count; ++i) owners.push_back(g.hits[i].owner);
      // The null marks the border between ground hits and segment hits, so a hit missing from one
      // query cannot be hidden by an extra one in the other.
      owners.push_back(nullptr);
      for (int i = 0; i < s.count; ++i) owners.push_back(s.hits[i].owner);
      out->push_back(owners);
    }
  };
  std::vector<std::vector<void*>> flat, tree;
  // The first run has to come before the tree is built, while the instances are still searched one
  // by one. The lists are compared in order, so the tree must also report the hits in the same
  // sequence.
  run(&flat);
  ASSERT_EQ(gwWorldBuildClutterTree(w, cell), 0);
  // A tree of one element would not have divided anything, and the comparison would then say
  // little.
  ASSERT_GT(cell->clutterTreeSize, 1);
  run(&tree);
  EXPECT_EQ(flat, tree);
  // Two ground hits, the null and two segment hits make five entries. The empty probe has the null
  // alone.
  EXPECT_EQ(flat[0].size(), 5u);  // instances 0 and 1, to both queries
  EXPECT_EQ(flat[3].size(), 1u);  // nothing there
}

// ---- named objects in a radius -----------------------------------------------------------------

class Radius : public Query {
 protected:
  // A proximity object: a 2-unit cube whose centre is at (x, 1, z).
  gwNode* target(gwNode* w, const char* name, float x, float z) {
    // The cube reaches 1 unit from its centre along each axis, so the sphere around its box has
    // the radius sqrt(3), about 1.73. The distance checks below rest on that figure.
    gwNode* n = place(w, name, cubeModel(-1, 0, -1, 1, 2, 1), x, 0, z);
    gwNodeSetProximity(n, 1);
    n->owner = n;
    return n;
  }
};

TEST_F(Radius, PrefixDistanceAndTheNodesBelowOtherNodes) {
  gwNode* w = makeWorld();
  gwNode* tank = target(w, "tank1", 100, -100);
  gwNode* tower = target(w, "tower", 110, -100);
  gwNode* far = target(w, "tank2", 200, -200);
  gwNode* holder = group("holder");
  gwNode* inner = place(nullptr, "tank3", cubeModel(-1, 0, -1, 1, 2, 1), 0, 0, 0);
  gwNodeSetProximity(inner, 1);
  ASSERT_EQ(gwNodeAddChild(holder, inner), 0);
  // The move puts the inner cube at (90, 1, -100), 10 units from the query's centre. Only the
  // inner node has the proximity flag, so the holder leads to it without being reported.
  gwObject3DTranslate(holder, 90, 0, -100);
  gwSceneUpdate();
  ASSERT_EQ(gwNodeAddChild(w, holder), 0);
  gwSceneUpdate();

  const QVec3 c{100, 1, -100};
  gwDIResult r{};
  ASSERT_EQ(gwDIQueryNamedInRadius(w, &c, nullptr, 20, 1, 0, &r), 0);
  std::set<gwNode*> found;
  for (int i = 0; i < r.count; ++i) found.insert(r.hits[i].node);
  // The holder's name has no prefix to match: with none, its child counts.
  EXPECT_EQ(found, (std::set<gwNode*>{tank, tower, inner}));
  for (int i = 0; i < r.count; ++i) {
    EXPECT_EQ(r.hits[i].material, nullptr);
    if (r.hits[i].node == tank) {
      EXPECT_EQ(r.hits[i].owner, tank);
      // The query's centre coincides with the tank's, inside its sphere, and the distance is then
      // 0 and not negative.
      EXPECT_FLOAT_EQ(r.hits[i].distance, 0);
      EXPECT_FLOAT_EQ(r.hits[i].point.x, 100);
      EXPECT_FLOAT_EQ(r.hits[i].point.y, 1);
    }
  }
  // A prefix is matched over its length; the holder does not begin with it.
  ASSERT_EQ(gwDIQueryNamedInRadius(w, &c, "tank", 20, 1, 0, &r), 0);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.hits[0].node, tank);
  // Distance: the sphere around the tower's box reaches within 10 - sqrt(3).
  ASSERT_EQ(gwDIQueryNamedInRadius(w, &c, "tower", 8.3f, 1, 0, &r), 0);
  EXPECT_NEAR(r.hits[0].distance, (10 - std::sqrt(3.0f)) * (10 - std::sqrt(3.0f)), 1e-3);
  EXPECT_EQ(gwDIQueryNamedInRadius(w, &c, "tower", 8.2f, 1, 0, &r), 1);
  // Without distance every one in the cells the radius touches.
  ASSERT_EQ(gwDIQueryNamedInRadius(w, &c, "tank2", 5, 0, 0, &r), 1);
  const QVec3 c2{190, 1, -190};
  // With the distance test off, only the cells decide. Around x 190 a radius of 5 reaches 195,
  // past the edge at 192 and into the last column, where tank2 stands at 200. It is reported
  // although it lies outside the radius.
  ASSERT_EQ(gwDIQueryNamedInRadius(w, &c2, "tank2", 5, 0, 0, &r), 0);
  EXPECT_EQ(r.hits[0].node, far);
  EXPECT_EQ(gwDIQueryNamedInRadius(nullptr, &c, nullptr, 5, 0, 0, &r), 5);
}

TEST_F(Radius, LineOfSightLeavesOutHiddenNodes) {
  gwNode* w = makeWorld();
  gwNode* open = target(w, "open", 100, -120);
  gwNode* behind = target(w, "behind", 120, -100);
  gwNode* unchecked = target(w, "unchecked", 80, -100);
  // Only nodes with this flag are tested for a clear line. Without it a node is reported even with
  // a wall in between, as "unchecked" is.
  open->flags |= kGwNodeLineOfSight;
  behind->flags |= kGwNodeLineOfSight;
  behind->flags &= ~kGwNodeIntersectSurface;  // its own surface stays as it was
  // The wall fills x 109 to 111, between the centre at 100 and the node at 120. The open node lies
  // off along z, so its line passes clear of the wall. The walls have no proximity flag and are
  // not reported themselves.
  place(w, "wall", cubeModel(-1, -5, -10, 1, 10, 10), 110, 0, -100);
  // Something between the centre and an unchecked node does not matter.
  place(w, "wall2", cubeModel(-1, -5, -10, 1, 10, 10), 90, 0, -100);
  const QVec3 c{100, 1, -100};
  gwDIResult r{};
  ASSERT_EQ(gwDIQueryNamedInRadius(w, &c, nullptr, 40, 1, 1, &r), 0);
  std::set<gwNode*> found;
  for (int i = 0; i < r.count; ++i) found.insert(r.hits[i].node);
  EXPECT_EQ(found, (std::set<gwNode*>{open, unchecked}));
  // Each target must leave the query with its surface flag as it entered, off for one and on for
  // the other.
  EXPECT_FALSE(behind->flags & kGwNodeIntersectSurface);
  EXPECT_TRUE(open->flags & kGwNodeIntersectSurface);
  // With the line of sight argument at 0 the walls no longer count, and the hidden node comes back
  // as the third.
  ASSERT_EQ(gwDIQueryNamedInRadius(w, &c, nullptr, 40, 1, 0, &r), 0);
  EXPECT_EQ(r.count, 3);
}

}  // namespace
