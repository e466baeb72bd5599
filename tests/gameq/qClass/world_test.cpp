// World nodes: the partition grid and its arithmetic, filing and refiling
// children (also in wrapping worlds), cell updates, fog hand-over, light and
// sound lists and the "GWWorld" save section.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "qutl_qar.h"
#include "qutl_save.h"
#include "scene_support.h"

namespace {

using scenetest::SceneTest;

// These tests drive world nodes through their public calls and then look straight into the world's
// data to see where things ended up. A child is held either in the entries of one grid cell or in
// the world's children array, and inCell and inChildren tell the two apart while range shows the
// cells the node was filed under. The movement tests change a transform, run gwSceneUpdate and
// only then check the filing. Fog passes from the world's fields to the global gModFog in
// gwWorldUpdate. WorldSave adds the save manager on top of the same helpers.
class World : public SceneTest {
 protected:
  // 1000 by 1000 from the origin toward -z, cells of 64.
  gwNode* makeWorld(float width = 1000, float depth = -1000, float cell = 64) {
    // The extents go in before the partition because the grid's counts come from both: 1000 / 64
    // is 15.6, which makes 16 columns. Depth and cell depth are both negative, since rows run
    // toward -z and a positive pair is refused.
    gwNode* w = gwWorldNew();
    gwWorldSetExtents(w, width, depth);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(gwWorldSetPartition(w, cell, -cell), 0);
    return w;
  }
  // The cast is unchecked, so pass only nodes made by gwWorldNew.
  static gwWorldData* data(gwNode* w) { return static_cast<gwWorldData*>(w->classData); }
  // The order is first column, first row, last column, last row. A vector makes gtest print all
  // four numbers when a comparison fails.
  static std::vector<int> range(const gwNode* n) {
    return {n->cellRange[0], n->cellRange[1], n->cellRange[2], n->cellRange[3]};
  }
  static bool inCell(gwNode* w, int column, int row, const gwNode* n) {
    // A column or row off the grid gives a null cell, which ends the loop before it starts, so the
    // answer is false.
    gwPartitionCell* c = gwWorldGetCell(w, column, row);
    for (int i = 0; c && i < c->entryCount; ++i)
      if (c->entries[i].node == n) return true;
    return false;
  }
  static bool inChildren(const gwNode* w, const gwNode* n) {
    for (int i = 0; i < w->childCount; ++i)
      if (w->children[i] == n) return true;
    return false;
  }
};

TEST_F(World, GridCellsAndTheirBoxes) {
  gwNode* w = makeWorld();
  EXPECT_EQ(data(w)->columns, 16);
  EXPECT_EQ(data(w)->rows, 16);
  // The tolerance set along with the grid is an eighth of the cell, 64 / 8. The filing cases below
  // depend on it.
  EXPECT_FLOAT_EQ(data(w)->toleranceX, 8);
  EXPECT_FLOAT_EQ(data(w)->toleranceZ, 8);
  // Column 2 starts at 2 * 64 = 128 and row 1 at z -64. The box holds the minimum corner and then
  // the maximum, so the far edge, -128, is box[2] and the near edge is box[5].
  gwPartitionCell* c = gwWorldGetCell(w, 2, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_FLOAT_EQ(c->x, 128);
  EXPECT_FLOAT_EQ(c->z, -64);
  EXPECT_FLOAT_EQ(c->box[0], 128);
  EXPECT_FLOAT_EQ(c->box[3], 192);
  EXPECT_FLOAT_EQ(c->box[2], -128);
  EXPECT_FLOAT_EQ(c->box[5], -64);
  EXPECT_EQ(c->visibilityMask, -1);
  EXPECT_TRUE(c->flags & kGwCellHasBox);
  // The last index is 15, so 16 is the first one outside. Lookups off the grid return null and are
  // not clamped to an edge cell.
  EXPECT_EQ(gwWorldGetCell(w, 16, 0), nullptr);
  EXPECT_EQ(gwWorldGetCell(w, 0, -1), nullptr);
  EXPECT_EQ(gwWorldGetCell(nullptr, 0, 0), nullptr);
}

// Nodes looked up by name may be of any class: a world operation on another
// class's node is refused and writes nothing into that node's data.
TEST_F(World, OperationsRefuseANodeOfAnotherClass) {
  gwNode* obj = gwObject3DNew();
  gwNode* w = makeWorld();
  gwObject3DSetOpacity(obj, 0.5f);
  // The raw bytes are kept after the opacity is set, so the later comparison catches a stray write
  // to any field without naming the fields.
  const size_t bytes = sizeof(gwObject3DData);
  std::vector<uint8_t> before(bytes);
  std::memcpy(before.data(), obj->classData, bytes);
  int32_t i = 0;
  float a = 0, b = 0, c = 0;
  int16_t cells[4];
  const float box[6] = {1, 0, -2, 2, 1, -1};
  // The lambdas capture by reference and run only in the loop below. When one fails, the traced
  // number is its position in this list, counted from 0.
  const std::function<int()> ops[] = {
      [&] { return gwWorldSetFogState(obj, 2); },
      [&] { return gwWorldSetFogColor(obj, 1, 1, 1); },
      [&] { return gwWorldSetFogRange(obj, 10, 20); },
      [&] { return gwWorldSetFogAltitude(obj, 1, 2); },
      [&] { return gwWorldSetFogDensity(obj, 0.5f); },
      [&] { return gwWorldGetFogState(obj, &i); },
      [&] { return gwWorldGetFogColor(obj, &a, &b, &c); },
      [&] { return gwWorldSetOrigin(obj, 5, 5); },
      [&] { return gwWorldSetExtents(obj, 100, -100); },
      [&] { return gwWorldSetPartition(obj, 10, -10); },
      [&] { return gwWorldSetPartitionInclusionTolerance(obj, 1, -1); },
      [&] { return gwWorldSetPartitionMaxDECFeatureCount(obj, 9); },
      [&] { return gwWorldSetVirtualPartition(obj, 1); },
      [&] { return gwWorldSetVirtualPartitionMapSize(obj, 2, 2); },
      [&] { return gwWorldInitVirtualPartitions(obj); },
      [&] { return gwWorldCellRange(obj, box, cells); },
      [&] { return gwWorldAddLight(obj, gwLightNew()); },
      [&] { return gwWorldUpdate(obj); },
      [&] { return gwWorldAddChild(obj, w); },
  };
  for (size_t k = 0; k < std::size(ops); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(ops[k](), kGwWrongClass);
  }
  // A lookup returns a pointer and has no room for kGwWrongClass, so null is its refusal.
  EXPECT_EQ(gwWorldGetCell(obj, 0, 0), nullptr);
  EXPECT_EQ(std::memcmp(before.data(), obj->classData, bytes), 0) << "the object's data was written as a world's";
  // Freeing is tried last, so that the comparison above still reads live data whatever this call
  // does.
  EXPECT_EQ(gwWorldFree(obj), kGwWrongClass);
}

TEST_F(World, GridsTooLargeOrTurnedTheWrongWayAreRefused) {
  gwNode* w = gwWorldNew();
  // Cells of 1 would make 1000000 columns by 10 rows, ten million cells. The refusal must leave
  // the grid null, not half built.
  gwWorldSetExtents(w, 1000000, -10);
  EXPECT_EQ(gwWorldSetPartition(w, 1, -1), 1);
  EXPECT_EQ(data(w)->grid, nullptr);
  // The depth and the cell depth agree in sign here, yet the call is refused because both point
  // toward +z.
  gwWorldSetExtents(w, 100, 100);
  EXPECT_EQ(gwWorldSetPartition(w, 10, 10), 1);
  EXPECT_EQ(data(w)->grid, nullptr);
  // Without a grid every child waits in the children array.
  gwNode* n = boxNode("early", 0, 0, -2, 1, 1, -1);
  EXPECT_EQ(gwNodeAddChild(w, n), 0);
  EXPECT_TRUE(inChildren(w, n));
  // Too large a count is accepted and clamped to 255. Plain truncation to a byte would have left
  // 44.
  EXPECT_EQ(gwWorldSetPartitionMaxDECFeatureCount(w, 300), 0);
  EXPECT_EQ(data(w)->maxDECFeatures, 255);
}

TEST_F(World, ChildrenAreFiledByTheirBoxes) {
  // The box is the minimum corner followed by the maximum. The flag single says whether the node
  // belongs in a cell's entries or in the children array.
  struct Case {
    const char* what;
    float box[6];
    bool landmark;
    bool single;
    std::vector<int> range;
  };
  // With cells of 64, x 130 to 150 lies in column 2 and z -80 to -100 in row 1. An end at 196 is 4
  // past the edge at 192, within the tolerance of 8, so that node keeps one cell, while 230
  // reaches column 3. Parts outside the grid count as column or row -1. A landmark gets -1 to 16
  // on both axes, one step beyond the grid on each side, however small its box.
  const Case cases[] = {
      {"inside one cell", {130, 0, -100, 150, 5, -80}, false, true, {2, 1, 2, 1}},
      {"a sixteenth into the next cell", {130, 0, -100, 196, 5, -80}, false, true, {2, 1, 2, 1}},
      {"across two cells", {130, 0, -100, 230, 5, -80}, false, false, {2, 1, 3, 1}},
      {"out past the x bounds", {-10, 0, -100, 5, 5, -80}, false, false, {-1, 1, 0, 1}},
      {"out past the near z bound", {10, 0, -20, 20, 5, 9}, false, false, {0, -1, 0, 0}},
      {"a landmark", {130, 0, -100, 150, 5, -80}, true, false, {-1, -1, 16, 16}},
  };
  gwNode* w = makeWorld();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gwNode* n = boxNode(c.what, c.box[0], c.box[1], c.box[2], c.box[3], c.box[4], c.box[5]);
    // The mark is set before the node is added, so that it already counts when the node is filed.
    if (c.landmark) gwNodeSetLandmark(n, 1);
    ASSERT_EQ(gwNodeAddChild(w, n), 0);
    EXPECT_EQ(range(n), c.range);
    // The two holding places exclude each other: a node in a cell must not be in the children
    // array as well.
    EXPECT_EQ(inChildren(w, n), !c.single);
    if (c.single) {
      EXPECT_TRUE(inCell(w, c.range[0], c.range[1], n));
    }
    ASSERT_EQ(n->parentCount, 1);
    EXPECT_EQ(n->parents[0], w);
  }
}

TEST_F(World, RemovingACellNodeMovesTheLastEntryIntoItsPlace) {
  gwNode* w = makeWorld();
  gwNode* a = boxNode("a", 1, 0, -9, 2, 1, -8);
  gwNode* b = boxNode("b", 3, 0, -9, 4, 1, -8);
  gwNode* c = boxNode("c", 5, 0, -9, 6, 1, -8);
  for (gwNode* n : {a, b, c}) gwNodeAddChild(w, n);
  // Removal fills the gap with the last entry, so a, b, c becomes c, b. The order of a cell's
  // entries therefore means nothing, and an index into them does not survive a removal.
  ASSERT_EQ(gwNodeRemoveChild(w, a), 0);
  gwPartitionCell* cell = gwWorldGetCell(w, 0, 0);
  ASSERT_EQ(cell->entryCount, 2);
  EXPECT_EQ(cell->entries[0].node, c);
  EXPECT_EQ(cell->entries[1].node, b);
  // A removed node goes back to the widest range, the same one a landmark has.
  EXPECT_EQ(range(a), (std::vector<int>{-1, -1, 16, 16}));
  EXPECT_EQ(a->parentCount, 0);
  EXPECT_EQ(gwNodeRemoveChild(w, a), 1) << "no longer in the world";
}

TEST_F(World, MovingNodesAreRefiled) {
  gwNode* w = makeWorld();
  gwNode* n = boxNode("rover", -2, 0, -2, 2, 3, 2, 32, 0, -32);
  gwNodeAddChild(w, n);
  ASSERT_TRUE(inCell(w, 0, 0, n));

  // The box is relative to the node, so this move puts it at x 198 to 202, which is column 3. The
  // old cell must lose its entry too.
  gwObject3DTranslate(n, 200, 0, -32);
  gwSceneUpdate();
  EXPECT_TRUE(inCell(w, 3, 0, n));
  EXPECT_EQ(gwWorldGetCell(w, 0, 0)->entryCount, 0);
  EXPECT_EQ(range(n), (std::vector<int>{3, 0, 3, 0}));

  // The cell range stays the same here, so an update that stopped at an unchanged range would miss
  // the new height. Both the entry and the cell's box have to follow, from 10 up to 10 + 3 = 13.
  gwObject3DTranslate(n, 200, 10, -32);  // the same cell, higher up
  gwSceneUpdate();
  gwPartitionCell* cell = gwWorldGetCell(w, 3, 0);
  EXPECT_FLOAT_EQ(cell->entries[0].minY, 10);
  EXPECT_FLOAT_EQ(cell->box[1], 10);
  EXPECT_FLOAT_EQ(cell->box[4], 13);

  // The world ends at x 1000. The cell pointer taken above is read again after the move, so
  // refiling has to leave the cells where they are in memory.
  gwObject3DTranslate(n, 2000, 0, -32);  // out of the world
  gwSceneUpdate();
  EXPECT_TRUE(inChildren(w, n));
  EXPECT_EQ(cell->entryCount, 0);
  EXPECT_FALSE(cell->flags & kGwCellHasBox) << "an empty cell has no extent";

  // Coming back, the node covers 94 to 98 on both axes, column 1 and row 1. It passes from the
  // children array to a cell and must keep a single parent link.
  gwObject3DTranslate(n, 96, 0, -96);
  gwSceneUpdate();
  EXPECT_FALSE(inChildren(w, n));
  EXPECT_TRUE(inCell(w, 1, 1, n));
  ASSERT_EQ(n->parentCount, 1) << "never linked twice";
  EXPECT_EQ(gwListCount(kGwListUpdate), 0);
}

TEST_F(World, CellExtentsComeFromTheNodesTheyHold) {
  gwNode* w = makeWorld();
  gwNodeAddChild(w, boxNode("low", 10, 0, -20, 20, 5, -10));
  gwNodeAddChild(w, boxNode("high", 30, 2, -20, 40, 9, -10));
  gwSceneUpdate();
  gwPartitionCell* c = gwWorldGetCell(w, 0, 0);
  EXPECT_TRUE(c->flags & kGwCellHasBox);
  // The height runs from the lowest bottom to the highest top of the two nodes, 0 to 9, so the
  // centre is at 4.5. The radius is half the box's diagonal: halves of 32, 4.5 and 32 give about
  // 45.48.
  EXPECT_FLOAT_EQ(c->box[1], 0);
  EXPECT_FLOAT_EQ(c->box[4], 9);
  EXPECT_FLOAT_EQ(c->centre.y, 4.5f);
  EXPECT_FLOAT_EQ(c->radius, qMathFastSqrt(32 * 32 + 4.5f * 4.5f + 32 * 32));
  // The world's count of dirty cells and the flag on the cell have to be cleared together, or they
  // would disagree at the next update.
  EXPECT_EQ(data(w)->dirtyCount, 0);
  EXPECT_FALSE(c->flags & kGwCellDirty);
}

// A full cell refuses the node outright: it is neither in a cell nor a
// child, and it does not name the world as a parent.
TEST_F(World, AFullCellLeavesTheRefusedNodeUnlinked) {
  gwNode* w = makeWorld();
  // These nodes are given no box or position and all land in cell 0, 0, which is what fills it.
  for (int i = 0; i < kGwCellMaxEntries; ++i) ASSERT_EQ(gwWorldAddChild(w, gwObject3DNew()), 0);
  ASSERT_EQ(gwWorldGetCell(w, 0, 0)->entryCount, kGwCellMaxEntries);
  gwNode* extra = gwObject3DNew();
  EXPECT_EQ(gwWorldAddChild(w, extra), 1);
  EXPECT_EQ(extra->parentCount, 0);
  EXPECT_FALSE(inChildren(w, extra));
  // This is not the -1, -1, 16, 16 of a removed node, so a refused node can be told from one that
  // was taken out.
  EXPECT_EQ(range(extra), (std::vector<int>{-1, -1, 0, 0}));
}

// A new grid files the held nodes again instead of leaving them with a
// parent that no longer holds them.
TEST_F(World, RebuildingTheGridRefilesItsNodes) {
  gwNode* w = makeWorld();
  gwNode* n = boxNode("hut", 40, 0, -50, 50, 4, -40);
  gwNodeAddChild(w, n);
  ASSERT_TRUE(inCell(w, 0, 0, n));
  // The smaller cells give 1000 / 32 = 31.25, so 32 columns. The hut at x 40 to 50 moves from
  // column 0 to column 1, and likewise for its row.
  ASSERT_EQ(gwWorldSetPartition(w, 32, -32), 0);
  EXPECT_EQ(data(w)->columns, 32);
  EXPECT_TRUE(inCell(w, 1, 1, n));
  EXPECT_EQ(range(n), (std::vector<int>{1, 1, 1, 1}));
  ASSERT_EQ(n->parentCount, 1);
  EXPECT_EQ(n->parents[0], w);
  // Removal has to find the node in the new grid, which works only if its range was refreshed
  // along with the cells.
  ASSERT_EQ(gwNodeRemoveChild(w, n), 0);
  EXPECT_EQ(n->parentCount, 0);
}

// ---- wrapping worlds ----

TEST_F(World, WrappedCellsRepeatThePattern) {
  // The grid is 10 by 10 and the map size 4, so the trailing block starts at 10 - 4 = 6. Cells
  // before the grid repeat columns 0 to 3, so -5 becomes -5 + 8 = 3. Cells past the end repeat
  // columns 6 to 9, so 13 becomes 6 + 3 = 9 and 14 starts again at 6. Indices inside the grid are
  // unchanged.
  gwNode* w = makeWorld(100, -100, 10);
  gwWorldSetVirtualPartitionMapSize(w, 4, 4);
  EXPECT_EQ(data(w)->trailColumn, 6);
  struct Case {
    int in, out, inside;
  };
  for (const Case& c : {Case{-1, 3, 0}, Case{-5, 3, 0}, Case{10, 6, 0}, Case{13, 9, 0}, Case{14, 6, 0}, Case{5, 5, 1}}) {
    SCOPED_TRACE(c.in);
    // The starting value -99 is no possible result, so an output that was never written shows up.
    int32_t column = -99, row = -99, inside = -99;
    gwWorldWrapCell(w, c.in, c.in, &column, &row, &inside);
    EXPECT_EQ(column, c.out);
    EXPECT_EQ(row, c.out);
    EXPECT_EQ(inside, c.inside);
  }
  int32_t col, row, wcol, wrow, inside;
  // The x of -5 rounds down to column -1, not toward 0, and wraps to 3, while z -5 is in row 0.
  // One axis outside is enough for inside to be 0.
  gwWorldCellOfPoint(w, -5, -5, &col, &row, &wcol, &wrow, &inside);
  EXPECT_EQ(col, -1);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(wcol, 3);
  EXPECT_EQ(wrow, 0);
  EXPECT_EQ(inside, 0);
  // Clamping does not wrap: points beyond an edge get the nearest edge cell, 0 or 9.
  gwWorldClampCellOfPoint(w, -50, 50, &col, &row);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(row, 0);
  gwWorldClampCellOfPoint(w, 500, -500, &col, &row);
  EXPECT_EQ(col, 9);
  EXPECT_EQ(row, 9);
}

TEST_F(World, VirtualPartitionsMarkTheHeldNodesAndKeepFilingThem) {
  // Without a partition there are no cells to mark, and the call answers 5.
  gwNode* bare = gwWorldNew();
  EXPECT_EQ(gwWorldInitVirtualPartitions(bare), 5);

  gwNode* w = makeWorld(100, -100, 10);
  // The rock fits in one cell and the ridge is as wide as the world, so one goes into a cell and
  // the other into the children array. Both are added before wrapping is switched on, so the
  // switch has to mark nodes already held.
  gwNode* rock = boxNode("rock", 1, 0, -2, 2, 1, -1);
  gwNode* ridge = boxNode("ridge", 0, 0, -50, 100, 1, 0);
  gwNodeAddChild(w, rock);
  gwNodeAddChild(w, ridge);
  gwWorldSetVirtualPartitionMapSize(w, 5, 5);
  ASSERT_EQ(gwWorldSetVirtualPartition(w, 1), 0);
  EXPECT_TRUE(rock->flags & kGwNodeWrapped);
  EXPECT_FALSE(ridge->flags & kGwNodeWrapped) << "spans cells: not held in one";
  EXPECT_EQ(data(w)->trailColumn, 5);

  gwObject3DTranslate(rock, 55, 0, -55);
  gwSceneUpdate();
  EXPECT_TRUE(inCell(w, 5, 5, rock));
  EXPECT_TRUE(rock->flags & kGwNodeWrapped);
  // The rock is now at x -29 to -28. Even in a wrapping world a node's own position is not wrapped
  // into the grid.
  gwObject3DTranslate(rock, -30, 0, -55);
  gwSceneUpdate();
  EXPECT_TRUE(inChildren(w, rock)) << "outside the grid it is one of the world's children";
}

// ---- fog ----

TEST_F(World, UpdateHandsTheFogToTheModelsAndClampsTheColour) {
  gwNode* w = makeWorld();
  gwWorldSetFogState(w, 1);
  // The blue of 2.0 is out of range on purpose. The update clamps it both in gModFog and in the
  // world's own colour, and clears the world's change flags.
  gwWorldSetFogColor(w, 0.5f, 0.25f, 2.0f);
  gwWorldSetFogRange(w, 10, 100);
  gwWorldSetFogAltitude(w, 5, 50);
  gwWorldSetFogDensity(w, 0.3f);
  ASSERT_EQ(gwWorldUpdate(w), 0);
  EXPECT_EQ(gModFog.state, 1);
  EXPECT_EQ(gModFog.linear, 1);
  EXPECT_FLOAT_EQ(gModFog.color[2], 1.0f);
  EXPECT_FLOAT_EQ(gModFog.nearDist, 10);
  EXPECT_FLOAT_EQ(gModFog.farDist, 100);
  EXPECT_FLOAT_EQ(gModFog.altHigh, 50);
  EXPECT_FLOAT_EQ(gModFog.altLow, 5);
  EXPECT_FLOAT_EQ(gModFog.density, 0.3f);
  float r, g, b;
  gwWorldGetFogColor(w, &r, &g, &b);
  EXPECT_FLOAT_EQ(b, 1.0f) << "the renderer clamps the world's own colour";
  EXPECT_EQ(data(w)->flags, 0u);

  // Switching the fog off also hands over a density of 0, although the world was given 0.3.
  gwWorldSetFogState(w, 0);
  gwWorldUpdate(w);
  EXPECT_EQ(gModFog.state, 0);
  EXPECT_EQ(gModFog.linear, 0);
  EXPECT_FLOAT_EQ(gModFog.density, 0);

  // The 77 is a marker written over the shared fog. It survives an update without changes, but
  // once a second world exists the update writes everything, because gModFog may hold the other
  // world's fog.
  gModFog.nearDist = 77;
  gwWorldUpdate(w);
  EXPECT_FLOAT_EQ(gModFog.nearDist, 77) << "one world: nothing changed, nothing handed over";
  gwNode* other = gwWorldNew();
  gwWorldUpdate(other);
  gwWorldUpdate(w);
  EXPECT_FLOAT_EQ(gModFog.nearDist, 10) << "two worlds: each update hands over all of its fog";
}

TEST_F(World, DynamicLodTarget) {
  // The target is one over the second argument: 1 / 25 = 0.04 and 1 / 50 = 0.02. It is set even
  // with the switch at 0, and an argument of 0 gives the same target as 25 instead of dividing by
  // zero.
  gwCameraSetDynamicLOD(1, 25);
  EXPECT_EQ(gwCameraDynamicLOD, 1);
  EXPECT_FLOAT_EQ(gwCameraDynamicLODTarget, 0.04f);
  gwCameraSetDynamicLOD(0, 50);
  EXPECT_FLOAT_EQ(gwCameraDynamicLODTarget, 0.02f);
  gwCameraSetDynamicLOD(0, 0);
  EXPECT_FLOAT_EQ(gwCameraDynamicLODTarget, 0.04f);
}

// ---- lights and sounds ----

TEST_F(World, LightListsKeepTheirOrderBothWays) {
  gwNode* w = makeWorld();
  gwNode* l1 = gwLightNew();
  gwNode* l2 = gwLightNew();
  gwNode* l3 = gwLightNew();
  for (gwNode* l : {l1, l2, l3}) ASSERT_EQ(gwWorldAddLight(w, l), 0);
  EXPECT_EQ(gwWorldAddLight(w, gwObject3DNew()), 3);
  // Lights close up in order after a removal, unlike cell entries. The node and data arrays run in
  // parallel, so both must shift together.
  ASSERT_EQ(gwWorldRemoveLight(w, l1), 0);
  ASSERT_EQ(data(w)->lightCount, 2);
  EXPECT_EQ(data(w)->lightNodes[0], l2);
  EXPECT_EQ(data(w)->lightNodes[1], l3);
  EXPECT_EQ(data(w)->lightData[0], l2->classData);
  EXPECT_EQ(static_cast<gwLightData*>(l1->classData)->worldCount, 0);
  EXPECT_EQ(gwWorldRemoveLight(w, l1), 5);
  // A light cannot be freed while a world lists it; l1 can, since its worldCount is back to 0.
  EXPECT_EQ(gwLightFree(l2), 1) << "still in a world";
  EXPECT_EQ(gwLightFree(l1), 0);
}

TEST_F(World, FreeingAWorldDetachesItsLightsAndSounds) {
  // This world has no grid and no children, so nothing stands in the way of freeing it.
  gwNode* w = gwWorldNew();
  gwNode* light = gwLightNew();
  gwNode* sound = gwSoundNew();
  gwWorldAddLight(w, light);
  gwWorldAddSound(w, sound);
  EXPECT_EQ(gwSoundFree(sound), 1);
  EXPECT_EQ(gwWorldFree(w), 0);
  EXPECT_EQ(static_cast<gwLightData*>(light->classData)->worldCount, 0);
  EXPECT_EQ(gwLightFree(light), 0);
  EXPECT_EQ(gwSoundFree(sound), 0);

  gwNode* held = makeWorld();
  gwNodeAddChild(held, boxNode("tent", 1, 0, -2, 2, 1, -1));
  // The refusal must come before anything is released, which is why the grid is checked
  // afterwards.
  EXPECT_EQ(gwWorldFree(held), 1) << "nodes in its cells still name it";
  EXPECT_NE(data(held)->grid, nullptr);
}

// ---- the save section ----

class WorldSave : public World {
 protected:
  // The save manager is started before gClsSceneInit, and TearDown shuts it down before the scene
  // it saves goes away.
  void SetUp() override {
    World::SetUp();
    qSaveInit();
    gClsSceneInit();
  }
  void TearDown() override {
    qSaveShutdown();
    World::TearDown();
  }
  // Only state, red and density vary between worlds. All the fractions are exact in binary, so
  // they come back from the file without rounding.
  static void fog(gwNode* w, int32_t state, float r, float density) {
    gwWorldSetFogState(w, state);
    gwWorldSetFogColor(w, r, 0.5f, 0.25f);
    gwWorldSetFogRange(w, 20, 400);
    gwWorldSetFogAltitude(w, 1, 90);
    gwWorldSetFogDensity(w, density);
  }
};

TEST_F(WorldSave, RoundTripRestoresEveryWorldsFog) {
  gwNode* dunes = gwWorldNew();
  gwNodeSetName(dunes, "Dunes");
  gwNode* marsh = gwWorldNew();
  gwNodeSetName(marsh, "Marsh");
  fog(dunes, 2, 0.75f, 0.125f);
  fog(marsh, 1, 0.5f, 0.0625f);
  ASSERT_EQ(qSaveGame("scene.sav", 7), 1);

  CQArchive ar;
  ASSERT_EQ(ar.Open("scene.sav"), 1);
  // Entries are keyed by the section and the node's name, so a world needs a name of its own to be
  // found again.
  const int i = ar.FindEntry("GWWorld/Dunes");
  ASSERT_GE(i, 0);
  // Nine values of four bytes: the state, three colour parts, two range ends, two altitudes and
  // the density, which therefore starts at byte 32.
  ASSERT_EQ(ar.Entry(i)->size, 36);
  uint8_t record[36];
  uint32_t size = sizeof record;
  ar.ReadEntry(i, record, &size);
  ar.Close();
  EXPECT_EQ(qUtlGetLE32(record), 2u);
  float density;
  const uint32_t bits = qUtlGetLE32(record + 32);
  std::memcpy(&density, &bits, 4);
  EXPECT_FLOAT_EQ(density, 0.125f);

  // Both worlds are cleared first, so the values checked below can only come from the file.
  fog(dunes, 0, 0, 0);
  fog(marsh, 0, 0, 0);
  ASSERT_EQ(qSaveRestore("scene.sav", 7), 1);
  int32_t state;
  float r, g, b, nearDist, farDist, low, high;
  gwWorldGetFogState(dunes, &state);
  gwWorldGetFogColor(dunes, &r, &g, &b);
  gwWorldGetFogRange(dunes, &nearDist, &farDist);
  gwWorldGetFogAltitude(dunes, &low, &high);
  gwWorldGetFogDensity(dunes, &density);
  EXPECT_EQ(state, 2);
  EXPECT_FLOAT_EQ(r, 0.75f);
  EXPECT_FLOAT_EQ(g, 0.5f);
  EXPECT_FLOAT_EQ(b, 0.25f);
  EXPECT_FLOAT_EQ(nearDist, 20);
  EXPECT_FLOAT_EQ(farDist, 400);
  EXPECT_FLOAT_EQ(low, 1);
  EXPECT_FLOAT_EQ(high, 90);
  EXPECT_FLOAT_EQ(density, 0.125f);
  gwWorldGetFogState(marsh, &state);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(static_cast<gwWorldData*>(dunes->classData)->flags & kGwWorldAllFog, kGwWorldAllFog)
      << "the next update hands the restored fog over";
}

TEST_F(WorldSave, ARecordOfTheWrongSizeIsNotRead) {
  gwNode* dunes = gwWorldNew();
  gwNodeSetName(dunes, "Dunes");
  fog(dunes, 1, 0.5f, 0.25f);
  {
    // The inner block closes and destroys the archive before the restore opens the same file.
    CQArchive ar;
    ASSERT_EQ(ar.Create("bad.sav"), 1);
    uint8_t header[8];
    qUtlPutLE32(header, 8);
    // The same 7 is passed to qSaveRestore below.
    qUtlPutLE32(header + 4, 7);
    ar.AddEntry("qSaveHeader", header, 8);
    const uint8_t shortRecord[10] = {2, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0};
    ar.AddEntry("GWWorld/Dunes", shortRecord, sizeof shortRecord);
    ar.AddEntry("GWWorld/Nowhere", shortRecord, sizeof shortRecord);
    ASSERT_EQ(ar.Close(), 1);
  }
  // A short record and one for a world that does not exist are both passed over without failing
  // the restore, and the dunes keep their state of 1.
  ASSERT_EQ(qSaveRestore("bad.sav", 7), 1);
  int32_t state;
  float density;
  gwWorldGetFogState(dunes, &state);
  gwWorldGetFogDensity(dunes, &density);
  EXPECT_EQ(state, 1);
  EXPECT_FLOAT_EQ(density, 0.25f);
}

// ---- clutter ----

TEST_F(World, ClutterWidensTheCellAndGetsATreeWhenCrowded) {
  gwNode* w = makeWorld();
  // The bush is never added to the world; it serves only as the model that clutter instances refer
  // to.
  gwNode* bush = boxNode("bush", -1, 0, -1, 1, 2, 1);
  gwNodeAddChild(w, boxNode("ground", 1, 0, -60, 60, 1, -1));
  ClutterInstance inst{};
  inst.node = bush;
  inst.fadeStartSq = 100;
  inst.fadeEndSq = 400;
  // Nine rotation values come first and the position last. Raised by 5, the bush of height 0 to 2
  // covers 5 to 7, well above the ground's top at 1.
  inst.placement = QMatrix{{1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 5, -10}};
  inst.flags = kClutterChanged;
  ASSERT_EQ(gwWorldAddCellClutter(w, &inst, 0, 0), 0);
  gwSceneUpdate();
  gwPartitionCell* c = gwWorldGetCell(w, 0, 0);
  EXPECT_FLOAT_EQ(c->clutterMinY, 5);
  EXPECT_FLOAT_EQ(c->clutterMaxY, 7);
  EXPECT_FLOAT_EQ(c->box[4], 7) << "the cell's extent covers its clutter";
  EXPECT_EQ(gwWorldBuildClutterTree(w, c), 1) << "twenty or fewer need no tree";

  // The 40 copies go evenly to the four corners of the cell, and with the first one make 41. The
  // root splits once into children 1 to 4, hence five tree nodes, and takes the largest fade
  // distance, 400 + 39. The child counts must add up to 41, so no instance is lost or counted
  // twice.
  for (int i = 0; i < 40; ++i) {
    inst.placement.m[9] = (i % 2) ? 50.0f : 5.0f;
    inst.placement.m[11] = (i % 4 < 2) ? -50.0f : -5.0f;
    inst.fadeEndSq = 400.0f + static_cast<float>(i);
    gwWorldAddCellClutter(w, &inst, 0, 0);
  }
  ASSERT_EQ(gwWorldBuildClutterTree(w, c), 0);
  ASSERT_EQ(c->clutterTreeSize, 5);
  EXPECT_EQ(c->clutterTree[0].firstChild, 1);
  EXPECT_FLOAT_EQ(c->clutterTree[0].fadeEndSq, 439);
  int total = 0;
  for (int k = 1; k <= 4; ++k) total += c->clutterTree[k].count;
  EXPECT_EQ(total, 41);
}

TEST_F(World, ClutterPiledOnOneSpotStillBuildsATree) {
  gwNode* w = makeWorld();
  ClutterInstance inst{};
  inst.node = boxNode("stone", 0, 0, 0, 1, 1, 1);
  inst.placement = QMatrix{{1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, -10}};
  // All 30 share one position, so no split can part them; the build has to stop by itself. Only
  // the size is checked, not the tree's shape.
  for (int i = 0; i < 30; ++i) gwWorldAddCellClutter(w, &inst, 0, 0);
  gwPartitionCell* c = gwWorldGetCell(w, 0, 0);
  ASSERT_EQ(gwWorldBuildClutterTree(w, c), 0);
  EXPECT_GT(c->clutterTreeSize, 1);
}

}  // namespace
