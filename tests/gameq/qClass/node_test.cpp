// Scene nodes: the pool, creation and destruction, names, model binding,
// action callbacks, the active switch and the plain flags.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scene_support.h"

namespace {

using scenetest::SceneTest;

class NodePool : public SceneTest {};

// The flag word 0x0108001C has bits 0x4, 0x8 and 0x10 in its low byte, so a fresh node starts with
// the altitude and intersect flags on. Setting those two again proves nothing; it takes a clear to
// show that their setters work.
TEST_F(NodePool, NewNodeCarriesItsDefaultsAndIsOnTheAllNodesList) {
  gwNode* n = gwNodeNew();
  EXPECT_EQ(n->flags, 0x0108001Cu);
  EXPECT_EQ(n->actionPriority, 1);
  EXPECT_EQ(n->cellRange[0], -1);
  EXPECT_EQ(n->cellRange[1], -1);
  EXPECT_EQ(n->cellRange[2], 0);
  EXPECT_EQ(n->cellRange[3], 0);
  EXPECT_EQ(n->zoneId, 255);
  EXPECT_STREQ(n->name, "Default_node_name");
  EXPECT_EQ(n->box, n->ownBox);
  EXPECT_EQ(n->classType, kGwClassNone);
  EXPECT_EQ(gwListFirst(kGwListAll)->node, n);
  EXPECT_EQ(gwNodeGetLiveCount(), 1);
  EXPECT_EQ(gwNodeGetPoolCapacity(), 2500);
}

// The pool grows by blocks of 2500 and keeps its free slots as a chain. Taking 2500 nodes empties
// the chain, so its head reads -1. Node 2501 adds a block, gets index 2500 and leaves 2501 at the
// head.
TEST_F(NodePool, GrowsByWholeBlocksAndHandsOutTheLastFreedSlotFirst) {
  std::vector<gwNode*> nodes;
  for (int i = 0; i < 2500; ++i) nodes.push_back(gwNodeNew());
  EXPECT_EQ(gwNodeGetPoolCapacity(), 2500);
  EXPECT_EQ(gwNodeGetPoolFreeHead(), -1);
  gwNode* first = nodes[0];
  gwNode* n2501 = gwNodeNew();
  EXPECT_EQ(gwNodeGetPoolCapacity(), 5000);
  EXPECT_EQ(gwNodeGetPoolFreeHead(), 2501);
  EXPECT_EQ(gwNodeGetPoolIndex(n2501), 2500);
  EXPECT_EQ(gwNodeFromPoolIndex(2500), n2501);
  // Callers hold plain gwNode pointers, so growth has to add a block beside the old one. Moving
  // the existing nodes into a larger array would leave those pointers dangling.
  EXPECT_EQ(first, gwNodeFromPoolIndex(0)) << "nodes never move when the pool grows";

  // A freed slot goes to the head of the chain, so deleting node 17 makes 17 the next index handed
  // out. The new node then has the victim's address, and an old pointer kept to a deleted node
  // would silently name another one.
  gwNode* victim = nodes[17];
  ASSERT_EQ(gwNodeDelete(victim), 0);
  EXPECT_EQ(gwNodeGetLiveCount(), 2500);
  EXPECT_EQ(gwNodeGetPoolFreeHead(), 17);
  EXPECT_EQ(gwNodeNew(), victim);
}

TEST_F(NodePool, PoolIndicesFromOutsideAreBoundsChecked) {
  gwNode* n = gwNodeNew();
  EXPECT_EQ(gwNodeFromPoolIndex(0), n);
  // Only one node has been made, yet index 2499 gives a pointer: the lookup tests an index against
  // the pool's capacity and not against what is in use. The valid range here is 0 to 2499, and
  // 2500 is the first index refused.
  EXPECT_NE(gwNodeFromPoolIndex(2499), nullptr);
  EXPECT_EQ(gwNodeFromPoolIndex(-1), nullptr);
  EXPECT_EQ(gwNodeFromPoolIndex(2500), nullptr);
  EXPECT_EQ(gwNodeFromPoolIndex(0x7FFFFFFF), nullptr);
  EXPECT_EQ(gwNodeGetPoolIndex(nullptr), -1);
  // A node on the stack belongs to no pool block, so it has no index and gets the same -1 as a
  // null pointer.
  gwNode outside{};
  EXPECT_EQ(gwNodeGetPoolIndex(&outside), -1);
}

// Both nodes have a pool index, but the archive index is reported only for the one marked by
// gwNodeSetFromArchive. For the other, -1 means that it has no place in an archive.
TEST_F(NodePool, ArchiveIndexOnlyForNodesReadFromAnArchive) {
  gwNode* made = gwNodeNew();
  gwNode* read = gwNodeNew();
  ASSERT_EQ(gwNodeSetFromArchive(read, 1), 0);
  EXPECT_EQ(gwNodeGetArchiveIndex(made), -1);
  EXPECT_EQ(gwNodeGetArchiveIndex(read), gwNodeGetPoolIndex(read));
}

// 3000 nodes need two blocks. After the scene is freed, the next node gets index 0 in a pool of
// 2500, which shows that neither the old blocks nor their free chain were carried over.
TEST_F(NodePool, SceneFreeReleasesTheBlocksAndTheNextNodeStartsAFreshOne) {
  for (int i = 0; i < 3000; ++i) gwNodeNew();
  gClsSceneFree();
  EXPECT_EQ(gwNodeGetPoolCapacity(), 0);
  EXPECT_EQ(gwNodeGetLiveCount(), 0);
  EXPECT_EQ(gwNodeGetPoolFreeHead(), -1);
  gwNode* n = gwNodeNew();
  EXPECT_EQ(gwNodeGetPoolCapacity(), 2500);
  EXPECT_EQ(gwNodeGetPoolIndex(n), 0);
}

class NodeLife : public SceneTest {};

// A bound model makes the destroy return 1. Setting the model to null first gives its use back,
// after which the same call returns 0.
TEST_F(NodeLife, DestroyRefusesANodeWithAModelUntilItIsUnbound) {
  gwNode* n = boxNode("crate", 0, 0, 0, 1, 1, 1);
  EXPECT_EQ(gwNodeDestroy(n), 1);
  ASSERT_EQ(gwNodeSetModel(n, nullptr), 0);
  EXPECT_EQ(gwNodeDestroy(n), 0);
}

// A delete the destroy would refuse is refused before the node leaves its
// lists, so it is neither lost in its slot nor half taken apart.
TEST_F(NodeLife, RefusedDeleteKeepsTheNodeLiveAndListed) {
  struct Case {
    const char* what;
    // Picks the one condition that blocks the delete: 0 gives the node a child, 1 gives it a
    // parent and 2 binds a model.
    int setup;
  };
  for (const Case& c : {Case{"child", 0}, Case{"parent", 1}, Case{"model", 2}}) {
    SCOPED_TRACE(c.what);
    gwNode* n = gwObject3DNew();
    gwNodeSetName(n, "kept");
    gwNode* other = gwObject3DNew();
    if (c.setup == 0) gwNodeAddChild(n, other);
    if (c.setup == 1) gwNodeAddChild(other, n);
    if (c.setup == 2) gwNodeSetModel(n, boxModel(0, 0, 0, 1, 1, 1));
    // Counted after the setup, because the second node is live as well and the refused delete must
    // leave the total as it stands here.
    const int live = gwNodeGetLiveCount();
    EXPECT_EQ(gwNodeDelete(n), 1);
    EXPECT_EQ(gwNodeGetLiveCount(), live);
    EXPECT_TRUE(onList(kGwListAll, n));
    EXPECT_STREQ(n->name, "kept");
    EXPECT_EQ(n->classType, kGwClassObject3D);
    // The refused delete leaves linked nodes or a bound model behind, so the whole scene is freed
    // before the next case builds its own.
    gClsSceneFree();
  }
}

// The result tells the reasons apart: 1 for a node that still has a parent or whose class has
// nothing to free, 5 for a null node. Once unlinked from its parent, the same child is freed with
// 0.
TEST_F(NodeLife, FreeClassRefusesNodesWithParentsAndUnknownClasses) {
  gwNode* parent = gwObject3DNew();
  gwNode* child = gwObject3DNew();
  gwNodeAddChild(parent, child);
  EXPECT_EQ(gwNodeFreeClass(child), 1);
  EXPECT_EQ(gwNodeFreeClass(gwNodeNew()), 1);
  EXPECT_EQ(gwNodeFreeClass(nullptr), 5);
  gwNodeRemoveChild(parent, child);
  EXPECT_EQ(gwNodeFreeClass(child), 0);
}

TEST_F(NodeLife, NamesAreCutTo35CharactersAndFoundDepthFirst) {
  gwNode* n = gwNodeNew();
  const std::string forty(40, 'k');
  ASSERT_EQ(gwNodeSetName(n, forty.c_str()), 0);
  EXPECT_EQ(std::string(n->name), std::string(35, 'k'));
  // 26 capitals and 9 small letters make exactly 35 characters, the longest name that is kept
  // whole. The 40 letters above lose their last five.
  const std::string thirtyFive = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghi";
  ASSERT_EQ(gwNodeSetName(n, thirtyFive.c_str()), 0);
  EXPECT_EQ(std::string(n->name), thirtyFive);
  EXPECT_EQ(gwNodeSetName(n, nullptr), 1);
  EXPECT_EQ(gwNodeSetName(nullptr, "x"), 5);

  gwNode* root = group("root");
  gwNode* a = group("a");
  gwNode* b = group("b");
  gwNode* deep = group("twin");
  gwNode* late = group("twin");
  gwNodeAddChild(root, a);
  gwNodeAddChild(root, b);
  gwNodeAddChild(a, deep);
  gwNodeAddChild(b, late);
  // The search tests the starting node itself, then goes through the first child's subtree before
  // the second's: root, a, deep, b, late. Of the two nodes named "twin", the one under a is
  // therefore found.
  EXPECT_EQ(gwNodeFindDescendant(root, "twin"), deep);
  EXPECT_EQ(gwNodeFindDescendant(root, "root"), root);
  EXPECT_EQ(gwNodeFindDescendant(root, "Twin"), nullptr) << "names compare exactly";
  EXPECT_EQ(gwNodeFindDescendant(nullptr, "a"), nullptr);
}

TEST_F(NodeLife, BindingAModelCountsAUseAndGivesTheNodeItsBox) {
  QModel3D* m = boxModel(-1, 0, -2, 3, 4, 5);
  gwNode* n = gwObject3DNew();
  gwNode* n2 = gwObject3DNew();
  ASSERT_EQ(gwNodeSetModel(n, m), 0);
  gwNodeSetModel(n2, m);
  EXPECT_EQ(gModGetUseCount(m), 2);
  EXPECT_TRUE(n->flags & kGwNodeHasModelBox);
  EXPECT_TRUE(n->flags & kGwNodeChanged);
  EXPECT_TRUE(n->flags2 & kGwNode2ModelChanged);
  // Binding sets the flags at once, but the box is read only after a scene update. By then the
  // node's box pointer leads to modelBox, where a new node's leads to ownBox.
  gwSceneUpdate();
  float box[6];
  ASSERT_EQ(gwNodeGetBox(n, box), 0);
  const float want[6] = {-1, 0, -2, 3, 4, 5};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(box[i], want[i]);
  EXPECT_EQ(n->box, n->modelBox);
  QModel3D* got = nullptr;
  gwNodeGetModel(n, &got);
  EXPECT_EQ(got, m);
  gwNodeSetModel(n2, nullptr);
  EXPECT_EQ(gModGetUseCount(m), 1);
  EXPECT_FALSE(n2->flags & kGwNodeHasModelBox);
}

class NodeCallbacks : public SceneTest {};

void noop(gwNode*) {}
// A second function with its own address, so that a replaced callback can be told from one that
// was kept.
void other(gwNode*) {}

TEST_F(NodeCallbacks, AnOutOfRangePriorityRefusesTheCallback) {
  gwNode* n = gwNodeNew();
  // Priority 7 lies outside the six action lists, 0 to 5. The refusal comes when the callback is
  // set, and the node must not have been filed in any of the lists by then.
  gwNodeSetActionPriority(n, 7);
  EXPECT_EQ(gwNodeSetActionCallback(n, noop), 1);
  for (int p = 0; p < 6; ++p) EXPECT_EQ(gwListCount(p), 0);
}

// Setting another callback swaps the function in the node's existing entry in list 1, the default
// priority. A null callback takes the entry out, and the count is read after gwListFlushDeletes so
// that a pending removal has been carried out.
TEST_F(NodeCallbacks, OneEntryPerNodeWhateverTheCallback) {
  gwNode* n = gwNodeNew();
  ASSERT_EQ(gwNodeSetActionCallback(n, noop), 0);
  ASSERT_EQ(gwNodeSetActionCallback(n, other), 0);
  EXPECT_EQ(gwListCount(1), 1);
  EXPECT_EQ(n->action, other);
  ASSERT_EQ(gwNodeSetActionCallback(n, nullptr), 0);
  gwListFlushDeletes();
  EXPECT_EQ(gwListCount(1), 0);
}

// gwNodeSetActionCallback files at the front, so a and then b gives b, a; the Last form puts c
// behind them. Changing a's priority moves its entry from list 1 to list 4, with the callback
// still set.
TEST_F(NodeCallbacks, LastGoesBehindAndPriorityMovesTheNode) {
  gwNode* a = gwNodeNew();
  gwNode* b = gwNodeNew();
  gwNode* c = gwNodeNew();
  gwNodeSetName(a, "a");
  gwNodeSetName(b, "b");
  gwNodeSetName(c, "c");
  gwNodeSetActionCallback(a, noop);
  gwNodeSetActionCallback(b, noop);
  gwNodeSetActionCallbackLast(c, noop);
  EXPECT_EQ(names(1), (std::vector<std::string>{"b", "a", "c"}));
  gwNodeSetActionPriority(a, 4);
  gwListFlushDeletes();
  EXPECT_EQ(names(1), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(names(4), (std::vector<std::string>{"a"}));
  EXPECT_EQ(a->actionPriority, 4);
}

class NodeActive : public SceneTest {};

TEST_F(NodeActive, DependsOnTheClass) {
  gwNode* sw = gwNodeNew();
  // Only the class type is overwritten on a plain node, so the refusal with 3 has to rest on that
  // type and not on a switch's class data.
  sw->classType = kGwClassSwitch;
  EXPECT_EQ(gwNodeSetActive(sw, 1), 3);
  EXPECT_EQ(gwNodeSetActive(gwSequenceNew(), 1), 3);

  gwNode* obj = gwObject3DNew();
  EXPECT_EQ(gwNodeSetActive(obj, 2), 0);
  EXPECT_TRUE(obj->flags & kGwNodeActive) << "2 changes nothing";
  EXPECT_EQ(gwNodeSetActive(obj, 0), 0);
  EXPECT_FALSE(obj->flags & kGwNodeActive);
  EXPECT_EQ(gwNodeSetActive(obj, 1), 0);
  EXPECT_TRUE(obj->flags & kGwNodeActive);
}

TEST_F(NodeActive, SwitchingABakedLightMarksTheLightingChanged) {
  gwNode* light = gwLightNew();
  // These three settings together make the light a baked one: not saturated, no light map, static.
  // The assertion below confirms it before the stamp is tested.
  gwLightSetSaturated(light, 0);
  gwLightSetLightMap(light, 0);
  gwLightSetStatic(light, 1);
  ASSERT_TRUE(static_cast<gwLightData*>(light->classData)->flags & kGwLightBaked);
  // A real change is stamped with the frame after the current one, 2000 + 1 = 2001. Switching on a
  // light that is already on must leave the stamp alone, or lighting would count as changed for
  // nothing.
  qVidFrameCount = 2000;
  gwNodeSetActive(light, 1);
  EXPECT_NE(gwLightGetChangeStamp(), 2001) << "already on: nothing changed";
  gwNodeSetActive(light, 0);
  EXPECT_EQ(gwLightGetChangeStamp(), 2001);
  EXPECT_FALSE(light->flags & kGwNodeActive);
}

class NodeFlags : public SceneTest {};

TEST_F(NodeFlags, SettersAndGettersOfTheFlagWord) {
  struct Row {
    const char* name;
    int (*set)(gwNode*, int);
    int (*get)(gwNode*, int*);
    uint32_t bit;
  };
  const Row rows[] = {
      {"altitude", gwNodeSetAltitudeSurface, gwNodeGetAltitudeSurface, 0x8},
      {"intersect", gwNodeSetIntersectSurface, gwNodeGetIntersectSurface, 0x10},
      {"box", gwNodeSetIntersectBBOX, gwNodeGetIntersectBBOX, 0x20},
      {"proximity", gwNodeSetProximity, nullptr, 0x40},
      {"landmark", gwNodeSetLandmark, nullptr, 0x80},
      {"modify", gwNodeSetCanModify, nullptr, 0x10000},
      {"user", gwNodeSetUserFlag, nullptr, 0x20000},
      {"overwrite", gwNodeSetOverwrite, nullptr, 0x800000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    gwNode* n = gwNodeNew();
    EXPECT_EQ(r.set(n, 5), 0);
    EXPECT_TRUE(n->flags & r.bit);
    // Starts at -1, which neither state can produce, so a getter that writes nothing would fail.
    // The 5 passed to the setter reads back as 1.
    int on = -1;
    if (r.get) {
      r.get(n, &on);
      EXPECT_EQ(on, 1);
    }
    r.set(n, 0);
    EXPECT_FALSE(n->flags & r.bit);
    if (r.get) {
      r.get(n, &on);
      EXPECT_EQ(on, 0);
      EXPECT_EQ(r.get(nullptr, &on), 5);
    }
    EXPECT_EQ(r.set(nullptr, 1), 5);
  }
}

// The argument is the wanted state and not an order to clear: 1 leaves the zone check on, 0 takes
// it off.
TEST_F(NodeFlags, MaskTestIsOnlyCleared) {
  gwNode* n = gwNodeNew();
  gwNodeClearMaskTest(n, 1);
  EXPECT_TRUE(n->flags & kGwNodeZoneCheck);
  gwNodeClearMaskTest(n, 0);
  EXPECT_FALSE(n->flags & kGwNodeZoneCheck);
}

// Values are cut to the width of their field: 0x1234 to 0x34, 0x1AB to 0xAB, and the user bits 7
// to 3. The user bits sit at bits 3 and 4 of flags2, so 3 is stored as 0x18. The switches look at
// the lowest bit alone, so 3 means on and 2 means off.
TEST_F(NodeFlags, ValueSettersKeepTheirLowBits) {
  gwNode* n = gwNodeNew();
  gwNodeSetMask(n, 0x1234);
  int mask = 0;
  gwNodeGetMask(n, &mask);
  EXPECT_EQ(mask, 0x34);
  gwNodeSetUserBits(n, 7);
  EXPECT_EQ(gwNodeGetUserBits(n), 3);
  EXPECT_EQ(n->flags2, 0x18u);
  gwNodeSetOverrideAmbientValue(n, 0x1AB);
  gwNodeSetOverrideDiffuseValue(n, 0x2CD);
  EXPECT_EQ(gwNodeGetOverrideAmbientValue(n), 0xAB);
  EXPECT_EQ(gwNodeGetOverrideDiffuseValue(n), 0xCD);
  EXPECT_EQ(gwNodeGetUserBits(n), 3) << "neighbouring bits are kept";
  gwNodeSetOverrideAmbient(n, 3);
  gwNodeSetOverrideDiffuse(n, 2);
  EXPECT_EQ(gwNodeGetOverrideAmbient(n), 1);
  EXPECT_EQ(gwNodeGetOverrideDiffuse(n), 0);
  gwNodeSetPreRenderHook(n, 1);
  gwNodeSetPostRenderHook(n, 2);
  EXPECT_TRUE(n->flags2 & kGwNode2PreRender);
  EXPECT_FALSE(n->flags2 & kGwNode2PostRender);
  EXPECT_EQ(gwNodeGetUserBits(nullptr), 0);
}

TEST(NodeFatalDeathTest, AbortBoxEndsTheProgramWithAFailureCode) {
  // The threadsafe style runs the test program anew for the child, so the child inherits no state
  // from earlier tests. That is why the statement below starts the platform itself before it
  // aborts.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Both must hold: the exit code, and the text on stderr matching the pattern, in which the
  // brackets and full stops are escaped to be taken literally.
  EXPECT_EXIT(
      {
        platTestBegin(PlatTestOptions{});
        gwFatalAbort("GameQ node resource failure: restarting your game usually solves this.");
      },
      ::testing::ExitedWithCode(kGwFatalExitCode),
      "\\[This program must Abort\\.\\] GameQ node resource failure.*ABORT\\.  Shutting down\\.\\.\\.");
}

}  // namespace
