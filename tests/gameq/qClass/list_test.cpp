// Node lists: removal marks and compaction, deletion during walks, the
// deferred queue, searches, tree and mass deletion, move stamps and the
// module's life cycle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qutl_save.h"
#include "scene_support.h"

namespace {

using scenetest::SceneTest;
using Names = std::vector<std::string>;

// Drives the node lists and reads them back by position, name and count. Removing an entry leaves
// a gap, which names() shows as "-", until a flush closes it; nodes deleted from an action
// callback are likewise destroyed only once the walk is over. List 1 holds the nodes with an
// action callback, and gwSceneRunActions walks it. The callbacks are plain functions that talk to
// the tests through variables at file level. Later fixtures cover tree and mass deletion, the
// update queue, and starting and freeing the scene module.
class NodeLists : public SceneTest {
 protected:
  gwNode* named(const char* name) {
    gwNode* n = gwNodeNew();
    gwNodeSetName(n, name);
    return n;
  }
};

TEST_F(NodeLists, RemovalMarksTheEntryAndTheFlushCompacts) {
  gwNode* a = named("a");
  gwNode* b = named("b");
  gwNode* c = named("c");
  gwListPushBack(3, a);
  gwListPushFront(3, b);
  gwListPushBack(3, c);
  EXPECT_EQ(names(3), (Names{"b", "a", "c"}));
  EXPECT_EQ(gwListRemove(3, a), 0);
  EXPECT_EQ(names(3), (Names{"b", "-", "c"}));
  EXPECT_EQ(gwListCount(3), 3) << "a removed entry counts until the flush";
  // A node that is not on the list also gives 0, so 0 does not prove that an entry was found; the
  // 1 below comes from the list being empty.
  EXPECT_EQ(gwListRemove(3, named("stranger")), 0);
  EXPECT_EQ(gwListRemove(2, a), 1) << "an empty list";
  ASSERT_EQ(gwListFlushDeletes(), 0);
  EXPECT_EQ(names(3), (Names{"b", "c"}));
  EXPECT_EQ(gwListFindByName(3, "c"), c);
  EXPECT_EQ(gwListFindByName(3, "a"), nullptr);
  EXPECT_EQ(gwListFindByName(3, nullptr), nullptr);
}

// Puts one node on four lists in different ways: creation enters it on the class list and the list
// of all nodes, the callback on list 1, and the queue call on the update list.
TEST_F(NodeLists, RemovingFromAllListsCoversClassQueueActionAndAllNodes) {
  gwNode* light = gwLightNew();
  gwNodeSetActionCallback(light, [](gwNode*) {});
  gwNodeQueueUpdate(light, 0);
  light->flags &= ~kGwNodeChanged;  // the queue keeps a changed node
  ASSERT_TRUE(onList(kGwListLights, light));
  ASSERT_TRUE(onList(kGwListUpdate, light));
  ASSERT_TRUE(onList(1, light));
  gwListRemoveFromAll(light);
  EXPECT_FALSE(onList(kGwListLights, light));
  EXPECT_FALSE(onList(kGwListUpdate, light));
  EXPECT_FALSE(onList(1, light));
  EXPECT_FALSE(onList(kGwListAll, light));
  // The flag must go together with the queue entry, or the node would claim a place in the queue
  // that it no longer has.
  EXPECT_FALSE(light->flags & kGwNodeQueued);
}

// The printed number is the entry's position in the list, gaps included: the removed entry prints
// nothing but still uses up number 1, so third is printed as 2.
TEST_F(NodeLists, PrintNumbersEveryEntry) {
  gwListPushBack(5, named("first"));
  gwNode* gone = named("gone");
  gwListPushBack(5, gone);
  gwListPushBack(5, named("third"));
  gwListRemove(5, gone);
  testing::internal::CaptureStdout();
  gwListPrint(5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Node 0 desc: first\nNode 2 desc: third\n");
}

// Two stars need exactly two digits up to the end of the name: ABCDE1 is too short, ABCDE123 too
// long, and x1 and 9Z each hold a letter.
TEST_F(NodeLists, PatternStarsMatchOneDigitEach) {
  const char* const kNames[] = {"ABCDE12", "ABCDE1", "ABCDE123", "ABCDEx1", "ABCDE9Z", "ABCDE07"};
  for (const char* name : kNames) gwListPushBack(2, named(name));
  // A call with a pattern only starts the search, so its result is not used. Calls with null carry
  // on from there in list 2, whatever list number they pass.
  gwListMatchPattern("ABCDE**", 2);
  Names found;
  while (gwNode* n = gwListMatchPattern(nullptr, 0)) found.push_back(n->name);
  EXPECT_EQ(found, (Names{"ABCDE12", "ABCDE07"}));
}

// A prefix also matches the whole name, so both tanks and tanker are found, while tan is shorter
// than the prefix. The exact search then leaves out tanker and counts 2.
TEST_F(NodeLists, PrefixAndNameIteratorsWalkFromTheFront) {
  for (const char* name : {"tank", "tanker", "truck", "tank", "tan"}) gwListPushBack(2, named(name));
  EXPECT_EQ(gwListMatchPrefix("tank", 2), nullptr) << "a new search returns nothing yet";
  Names found;
  while (gwNode* n = gwListMatchPrefix(nullptr, 0)) found.push_back(n->name);
  EXPECT_EQ(found, (Names{"tank", "tanker", "tank"}));
  gwListMatchName("tank", 2);
  int count = 0;
  while (gwListMatchName(nullptr, 0)) ++count;
  EXPECT_EQ(count, 2);
}

// ---- deletion during walks ----

gwNode* gVictim = nullptr;
std::vector<std::string> gCalls;
// The victim's class, read straight after gwNodeDelete returns while the walk is still running; -1
// means that no callback has stored one.
int gVictimClassDuringWalk = -1;

// Deletes the victim once and then clears the pointer, so further calls only record their names.
// The class is read after the delete on purpose: a node that still has its class has not been
// destroyed yet.
void deleteVictim(gwNode* self) {
  gCalls.push_back(self->name);
  if (gVictim) {
    EXPECT_EQ(gwNodeDelete(gVictim), 0);
    gVictimClassDuringWalk = static_cast<int>(gVictim->classType);
    gVictim = nullptr;
  }
}

void record(gwNode* self) { gCalls.push_back(self->name); }

// Reads its own node after deleting it, which relies on the destruction waiting for the end of the
// walk.
void deleteSelf(gwNode* self) {
  gCalls.push_back(self->name);
  gwNodeDelete(self);
  gVictimClassDuringWalk = static_cast<int>(self->classType);
}

class DeferredDeletion : public SceneTest {
 protected:
  // The variables at file level outlive a test, so each test starts by resetting them.
  void SetUp() override {
    SceneTest::SetUp();
    gCalls.clear();
    gVictim = nullptr;
    gVictimClassDuringWalk = -1;
  }
};

// The callback set last runs first, so first deletes second before the walk gets there. Only first
// is recorded, although second was still on the list when the walk began.
TEST_F(DeferredDeletion, ACallbackDeletingTheNextNodeSkipsItAndTheFlushDestroysIt) {
  gwNode* second = group("second");
  gwNode* first = group("first");
  gwNodeSetActionCallback(second, record);
  gwNodeSetActionCallback(first, deleteVictim);  // in front of second
  gVictim = second;
  const int live = gwNodeGetLiveCount();
  gwSceneRunActions();
  EXPECT_EQ(gCalls, (Names{"first"}));
  EXPECT_EQ(gVictimClassDuringWalk, static_cast<int>(kGwClassObject3D)) << "destroyed only after the walk";
  EXPECT_EQ(gwNodeGetLiveCount(), live - 1);
  // The slot of a destroyed node can still be read and then reports no class.
  EXPECT_EQ(second->classType, kGwClassNone);
  EXPECT_EQ(names(1), (Names{"first"}));
}

// The walk has to get past the entry it is standing on. The node keeps its class until the
// callback returns, and afterwards it is gone from both list 1 and the list of all nodes.
TEST_F(DeferredDeletion, ACallbackDeletingItsOwnNode) {
  gwNode* n = group("self");
  gwNodeSetActionCallback(n, deleteSelf);
  const int live = gwNodeGetLiveCount();
  gwSceneRunActions();
  EXPECT_EQ(gCalls, (Names{"self"}));
  EXPECT_EQ(gVictimClassDuringWalk, static_cast<int>(kGwClassObject3D));
  EXPECT_EQ(gwNodeGetLiveCount(), live - 1);
  EXPECT_EQ(gwListCount(1), 0);
  EXPECT_EQ(gwListFindByName(kGwListAll, "self"), nullptr);
}

gwNode* gRelinkParent = nullptr;
gwNode* gRelinkChild = nullptr;
// The order matters: the delete is accepted while the parent has no children, and the link then
// gives it one before the flush comes to destroy it.
void deleteThenLink(gwNode*) {
  EXPECT_EQ(gwNodeDelete(gRelinkParent), 0);
  gwNodeLinkChild(gRelinkParent, gRelinkChild);
}

// A node deleted during a walk and linked again before the walk's flush
// cannot be destroyed: it goes back on its lists instead of being lost.
TEST_F(DeferredDeletion, ARefusedDeferredDestroyDoesNotLoseTheNode) {
  gRelinkParent = group("relinked");
  gRelinkChild = group("child");
  gwNode* actor = group("actor");
  gwNodeSetActionCallback(actor, deleteThenLink);
  const int live = gwNodeGetLiveCount();
  gwSceneRunActions();
  EXPECT_EQ(gwNodeGetLiveCount(), live);
  EXPECT_EQ(gRelinkParent->classType, kGwClassObject3D);
  EXPECT_TRUE(onList(kGwListAll, gRelinkParent));
  EXPECT_EQ(gRelinkParent->childCount, 1);
}

// With the switch off, the node is destroyed within the call but its list entries stay, so the
// live count drops while the length of the list does not.
TEST_F(DeferredDeletion, SwitchedOffDeletesAtOnceAndLeavesTheEntries) {
  gwNode* n = group("torn");
  const int entries = gwListCount(kGwListAll);
  const int live = gwNodeGetLiveCount();
  gwSetDeferredDelete(0);
  EXPECT_EQ(gwGetDeferredDelete(), 0);
  EXPECT_EQ(gwNodeDelete(n), 0);
  EXPECT_EQ(gwNodeGetLiveCount(), live - 1);
  EXPECT_EQ(gwListCount(kGwListAll), entries);
  // If the slot is reused, the old entry and the new one both lead to the same live node, and the
  // mass deletion below has to cope with meeting it twice.
  boxNode("reused", 0, 0, 0, 1, 1, 1);  // may take the torn node's slot
  gwListDeleteAll();
  for (int list = 0; list < kGwListCount; ++list) EXPECT_EQ(gwListCount(list), 0) << "list " << list;
  EXPECT_EQ(gwNodeGetLiveCount(), 0);
  // The switch belongs to the module and not to a node, so it is put back for the tests that
  // follow.
  gwSetDeferredDelete(1);
}

// ---- trees and the whole scene ----

class TreeDeletion : public SceneTest {};

// Deleting root1 takes own with it but only unlinks shared, which root2 still holds; below stays
// because its parent stays. Of the three models only the one on own is freed, hence models - 1.
TEST_F(TreeDeletion, ASharedChildSurvivesWithItsOtherParent) {
  gwNode* root1 = group("root1");
  gwNode* root2 = group("root2");
  gwNode* shared = boxNode("shared", 0, 0, 0, 1, 1, 1);
  gwNode* below = boxNode("below", 0, 0, 0, 1, 1, 1);
  gwNode* own = boxNode("own", 0, 0, 0, 1, 1, 1);
  gwNodeAddChild(shared, below);
  gwNodeAddChild(root1, shared);
  gwNodeAddChild(root1, own);
  gwNodeAddChild(root2, shared);
  const int models = gModGetUsedModelCount();
  EXPECT_EQ(gwNodeDeleteTree(shared), 1) << "a node with parents";
  EXPECT_EQ(gwNodeDeleteTree(root1), 0);
  EXPECT_EQ(gwListFindByName(kGwListAll, "root1"), nullptr);
  EXPECT_EQ(gwListFindByName(kGwListAll, "own"), nullptr);
  EXPECT_EQ(gModGetUsedModelCount(), models - 1) << "the model no node uses is freed";
  ASSERT_EQ(shared->parentCount, 1);
  EXPECT_EQ(shared->parents[0], root2);
  EXPECT_EQ(below->parents[0], shared);
  EXPECT_STREQ(below->name, "below");
}

// The world, sequence, window and LOD are separate roots with nodes below them, so the mass
// deletion has to undo links of several kinds without a common parent to start from.
TEST_F(TreeDeletion, DeleteAllEmptiesEveryListAndFreesEveryModel) {
  gwNode* world = gwWorldNew();
  gwWorldSetExtents(world, 100, -100);
  gwWorldSetPartition(world, 10, -10);
  gwNode* light = gwLightNew();
  gwWorldAddLight(world, light);
  gwNode* sound = gwSoundNew();
  gwWorldAddSound(world, sound);
  gwNode* tree = boxNode("tree", 0, 0, -2, 1, 1, -1, 20, 0, -20);
  gwNode* leaf = boxNode("leaf", 0, 0, -2, 1, 1, -1);
  gwNodeAddChild(tree, leaf);
  gwNodeAddChild(world, tree);
  gwNodeAddChild(world, boxNode("wide", 0, 0, -50, 50, 1, 0));
  gwNode* seq = gwSequenceNew();
  gwSequenceAddChild(seq, boxNode("frame", 0, 0, 0, 1, 1, 1), 0, 1.0f);
  gwNode* window = gwWindowNew();
  gwNodeAddChild(window, gwDisplayNew());
  gwNode* lod = gwLODNew();
  gwNodeAddChild(lod, boxNode("lodkid", 0, 0, 0, 1, 1, 1));
  gwSceneUpdate();
  // Without models in use here, the zero at the end would prove nothing.
  ASSERT_GT(gModGetUsedModelCount(), 0);
  EXPECT_EQ(gwListDeleteAll(), 0);
  EXPECT_EQ(gwNodeGetLiveCount(), 0);
  for (int list = 0; list < kGwListCount; ++list) EXPECT_EQ(gwListCount(list), 0) << "list " << list;
  EXPECT_EQ(gModGetUsedModelCount(), 0);
}

// Two nodes go, the world and rock. The shared box loses the world as a parent but lives on under
// other.
TEST_F(TreeDeletion, DeletingAWorldTreeTakesTheNodesInItsCells) {
  gwNode* world = gwWorldNew();
  gwWorldSetExtents(world, 100, -100);
  gwWorldSetPartition(world, 10, -10);
  gwNodeAddChild(world, boxNode("rock", 1, 0, -9, 2, 1, -8));
  gwNode* shared = boxNode("shared", 11, 0, -9, 12, 1, -8);
  gwNodeAddChild(world, shared);
  gwNode* other = group("other");
  gwNodeAddChild(other, shared);
  gwSceneUpdate();
  const int live = gwNodeGetLiveCount();
  EXPECT_EQ(gwNodeDeleteTree(world), 0);
  EXPECT_EQ(gwNodeGetLiveCount(), live - 2);
  EXPECT_EQ(gwListFindByName(kGwListAll, "rock"), nullptr);
  ASSERT_EQ(shared->parentCount, 1);
  EXPECT_EQ(shared->parents[0], other);
}

// ---- the update queue ----

class UpdateQueue : public SceneTest {};

// A renewed stamp lies 160 frames ahead: 1160 + 160 = 1320. At frame 1100 the stamp 1160 is still
// ahead, so a move leaves it alone; at frame 1160 it is due, the equal case included.
TEST_F(UpdateQueue, MoveStampsAreRenewedOnlyWhenDue) {
  gwNode* n = group("mover");
  gwNode* child = group("rider");
  gwNodeAddChild(n, child);
  gwSceneUpdate();
  ASSERT_EQ(gwListCount(kGwListUpdate), 0);
  EXPECT_EQ(n->moveStamp, 1160u);
  // Any value but 0 would do: it shows whether a move resets the lighting stamps, which happens
  // only when the move stamp is renewed.
  n->lightingStamp = child->lightingStamp = 7;
  qVidFrameCount = 1100;
  gwObject3DTranslate(n, 1, 0, 0);
  EXPECT_EQ(n->moveStamp, 1160u);
  EXPECT_EQ(n->lightingStamp, 7);
  gwSceneUpdate();
  qVidFrameCount = 1160;
  gwObject3DTranslate(n, 2, 0, 0);
  EXPECT_EQ(n->moveStamp, 1320u);
  EXPECT_EQ(child->moveStamp, 1320u) << "the subtree moves with it";
  EXPECT_EQ(n->lightingStamp, 0);
  EXPECT_EQ(child->lightingStamp, 0);
}

// Moving the leaf by 10 turns its x range 0 to 1 into 10 to 11, and top must show this after a
// single update. A parent handled before its child would work from the child's old box.
TEST_F(UpdateQueue, ChildrenAreUpdatedBeforeTheirParents) {
  gwNode* top = group("top");
  gwNode* mid = group("mid");
  gwNode* leaf = boxNode("leaf", 0, 0, 0, 1, 1, 1);
  gwNodeAddChild(top, mid);
  gwNodeAddChild(mid, leaf);
  gwSceneUpdate();
  gwObject3DTranslate(leaf, 10, 0, 0);
  EXPECT_TRUE(mid->flags & kGwNodeQueued) << "ancestors follow onto the queue";
  EXPECT_TRUE(top->flags & kGwNodeQueued);
  EXPECT_FALSE(top->flags & kGwNodeChanged) << "only the moved node changed so far";
  gwSceneUpdate();
  float box[6];
  ASSERT_EQ(gwNodeGetBox(top, box), 0);
  EXPECT_FLOAT_EQ(box[0], 10);
  EXPECT_FLOAT_EQ(box[3], 11);
  // One update empties the queue and clears both flags, so a later move can queue the same nodes
  // again.
  EXPECT_EQ(gwListCount(kGwListUpdate), 0);
  EXPECT_FALSE(top->flags & (kGwNodeQueued | kGwNodeChanged));
}

// ---- module life cycle ----

class SceneCycle : public SceneTest {
 protected:
  // Undoes the test's qSaveInit before the base fixture takes down the rest.
  void TearDown() override {
    qSaveShutdown();
    SceneTest::TearDown();
  }
  // Looks the section up by name in the save manager's list, so it is called after qSaveInit.
  static bool worldSectionRegistered() {
    for (QSaveSection* s : qSaveManager()->sections)
      if (std::strcmp(s->name, "GWWorld") == 0) return true;
    return false;
  }
};

// Each half sets the switch before gClsSceneInit and looks for the section afterwards. The free in
// between returns the module to not ready, so the second init starts afresh.
TEST_F(SceneCycle, TheWorldSectionIsRegisteredOnlyWhileWorldSavingIsOn) {
  qSaveInit();
  gClsSetWorldSaving(0);
  EXPECT_EQ(gClsSceneInit(), 0);
  EXPECT_EQ(gClsIsSceneReady(), 1);
  EXPECT_FALSE(worldSectionRegistered());
  gClsSceneFree();
  EXPECT_EQ(gClsIsSceneReady(), 0);
  gClsSetWorldSaving(1);
  gClsSceneInit();
  EXPECT_TRUE(worldSectionRegistered());
}

}  // namespace
