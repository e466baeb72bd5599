// Node hierarchy: linking and the single-parent mark, boxes and their
// transforms, matrices up to the root, world accessors, update order and the
// per-frame run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scene_support.h"

namespace {

using scenetest::childNames;
using scenetest::SceneTest;
using Names = std::vector<std::string>;

// Builds small node trees and checks what linking, updating and reading them yields: parent marks,
// child order, world positions, boxes and the order of node callbacks. Translations and links
// change the nodes first; gwSceneUpdate then carries them into boxes and matrices, so most tests
// call it before they read. Refusals are checked by return code together with the state left
// behind. The frame run test passes its results through globals, because its callbacks receive
// only their own node.
constexpr float kHalfPi = 1.57079632679f;

void expectVec(const QVec3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-4f);
  EXPECT_NEAR(v.y, y, 1e-4f);
  EXPECT_NEAR(v.z, z, 1e-4f);
}

// The box is laid out as minimum x, y, z, then maximum x, y, z. The index has already moved on
// when the message is built, hence i - 1.
void expectBox(const float* box, std::initializer_list<float> want) {
  int i = 0;
  for (float w : want) EXPECT_NEAR(box[i++], w, 1e-4f) << "box[" << i - 1 << "]";
}

class Linking : public SceneTest {};

// Each refusal must leave both sides unlinked. Sequences take children only through
// gwSequenceAddChild, a node without a class takes none, and no node may be its own child. A null
// parent gives 5 where the others give 1.
TEST_F(Linking, SequencesAndUnknownClassesRefusePlainChildren) {
  gwNode* seq = gwSequenceNew();
  gwNode* child = group("child");
  EXPECT_EQ(gwNodeAddChild(seq, child), 1);
  EXPECT_EQ(seq->childCount, 0);
  EXPECT_EQ(child->parentCount, 0);
  EXPECT_EQ(gwNodeAddChild(gwNodeNew(), child), 1);
  EXPECT_EQ(gwNodeAddChild(child, child), 1);
  EXPECT_EQ(gwNodeAddChild(nullptr, child), 5);
  EXPECT_EQ(gwNodeRemoveChild(group("stranger"), child), 1);
}

// The mark speaks for the whole chain above a node. g has one parent throughout, yet loses the
// mark as soon as c gets a second parent, and regains it when that link is removed.
TEST_F(Linking, TheSingleParentMarkFollowsTheParentCount) {
  gwNode* a = group("a");
  gwNode* b = group("b");
  gwNode* c = group("c");
  gwNode* g = group("g");
  gwNodeAddChild(c, g);
  gwNodeAddChild(a, c);
  EXPECT_TRUE(g->flags & kGwNodeSingleParent);
  gwNodeAddChild(b, c);
  EXPECT_FALSE(c->flags & kGwNodeSingleParent);
  EXPECT_FALSE(g->flags & kGwNodeSingleParent);
  gwNodeRemoveChild(b, c);
  EXPECT_TRUE(c->flags & kGwNodeSingleParent);
  EXPECT_TRUE(g->flags & kGwNodeSingleParent);
}

// Removal does not keep the order: the last child fills the gap, so first, second, third becomes
// third, second. A loop that removes while walking by index must look at the same slot again.
TEST_F(Linking, RemovalMovesTheLastChildIntoThePlace) {
  gwNode* p = group("p");
  for (const char* name : {"first", "second", "third"}) gwNodeAddChild(p, group(name));
  gwNode* first = p->children[0];
  ASSERT_EQ(gwNodeRemoveChild(p, first), 0);
  EXPECT_EQ(childNames(p), (Names{"third", "second"}));
  EXPECT_EQ(first->parentCount, 0);
  EXPECT_EQ(gwNodeRemoveChild(p, first), 1) << "no longer a child";
}

class Matrices : public SceneTest {};

TEST_F(Matrices, AMultipleParentAncestorRefusesTheChainAndTheAccessorsSaySo) {
  gwNode* left = group("left");
  gwNode* right = group("right");
  gwNode* shared = group("shared");
  gwNode* n = group("n");
  // An offset other than zero makes a partly multiplied chain show up in the identity check below.
  gwObject3DTranslate(n, 1, 2, 3);
  gwNodeAddChild(left, shared);
  gwNodeAddChild(right, shared);
  gwNodeAddChild(shared, n);
  gwSceneUpdate();

  QMatrix level;
  // The check runs on a matrix level of its own, which is popped again to keep the stack balanced.
  qMtxPush(&level);
  qMtxLoadIdentity();
  EXPECT_EQ(gwNodeBuildNodeToAncestorMatrix(n, 1), 1);
  EXPECT_TRUE(qMtxIsIdentity()) << "nothing multiplied";
  qMtxPop();
  EXPECT_EQ(gwNodeGetRoot(n), nullptr);

  // Filled with nines, so that the zeros afterwards prove the failing call wrote to it.
  QVec3 p{9, 9, 9};
  EXPECT_EQ(gwNodeGetWorldPosition(n, &p), 1);
  expectVec(p, 0, 0, 0);
  QVec3 local{1, 0, 0};
  EXPECT_NE(gwNodeLocalToWorld(n, &local), 0);
  QMatrix m;
  EXPECT_NE(gwNodeGetWorldMatrix(n, &m), 0);
}

// Every link moves 1 along x, so the last of 15 nodes stands at x = 15. One node more and the call
// fails instead of giving a position from part of the chain.
TEST_F(Matrices, ChainsBeyondFifteenNodesAreRefused) {
  for (int length : {15, 16}) {
    SCOPED_TRACE(length);
    gwNode* parent = nullptr;
    gwNode* last = nullptr;
    for (int i = 0; i < length; ++i) {
      gwNode* n = group("link");
      gwObject3DTranslate(n, 1, 0, 0);
      if (parent) gwNodeAddChild(parent, n);
      parent = last = n;
    }
    gwSceneUpdate();
    QVec3 p{};
    const int r = gwNodeGetWorldPosition(last, &p);
    if (length == 15) {
      EXPECT_EQ(r, 0);
      expectVec(p, 15, 0, 0);
    } else {
      EXPECT_EQ(r, 1);
    }
    // The second round starts from an empty scene.
    gClsSceneFree();
  }
}

// The sequence between the two groups counts as identity: (1, 2, 3) plus (10, 0, 0) gives (11, 2,
// 3).
TEST_F(Matrices, SequencesOnTheChainAddNothing) {
  gwNode* top = group("top");
  gwObject3DTranslate(top, 1, 2, 3);
  gwNode* seq = gwSequenceNew();
  gwNode* child = group("child");
  gwObject3DTranslate(child, 10, 0, 0);
  gwNodeAddChild(top, seq);
  gwSequenceAddChild(seq, child, 0, 1.0f);
  gwSceneUpdate();
  QVec3 p{};
  ASSERT_EQ(gwNodeGetWorldPosition(child, &p), 0);
  expectVec(p, 11, 2, 3);
}

TEST_F(Matrices, LocalPointsGoThroughTheWholeChain) {
  gwNode* base = group("base");
  gwObject3DTranslate(base, 5, 0, 0);
  gwObject3DRotate(base, 0, kHalfPi, 0);  // local x now points along world -z
  gwNode* arm = group("arm");
  gwObject3DTranslate(arm, 0, 2, 0);
  gwNodeAddChild(base, arm);
  gwSceneUpdate();
  // The points are converted in place. The local origin must land where gwNodeGetWorldPosition
  // puts the node.
  QVec3 origin{0, 0, 0};
  QVec3 position{};
  ASSERT_EQ(gwNodeLocalToWorld(arm, &origin), 0);
  ASSERT_EQ(gwNodeGetWorldPosition(arm, &position), 0);
  expectVec(origin, 5, 2, 0);
  expectVec(position, 5, 2, 0);
  // Base turns local x to -z, so the tip lies 1 along -z from the arm's position (5, 2, 0).
  QVec3 tip{1, 0, 0};
  ASSERT_EQ(gwNodeLocalToWorld(arm, &tip), 0);
  expectVec(tip, 5, 2, -1);

  QVec3 point{0, 0, 0}, angles{};
  ASSERT_EQ(gwNodeGetWorldPointAndAngles(arm, &point, &angles), 0);
  expectVec(point, 5, 2, 0);
  EXPECT_NEAR(angles.y, kHalfPi, 1e-4f) << "the forward axis -z turned to -x";
  EXPECT_NEAR(angles.x, 0, 1e-4f);
}

TEST_F(Matrices, CachedWorldMatricesFollowAMovedAncestor) {
  gwNode* parent = group("parent");
  gwObject3DTranslate(parent, 1, 0, 0);
  gwNode* child = group("child");
  gwObject3DTranslate(child, 0, 2, 0);
  gwNodeAddChild(parent, child);
  gwSceneUpdate();
  QVec3 p{};
  gwNodeGetWorldPosition(child, &p);
  expectVec(p, 1, 2, 0);
  EXPECT_FALSE(static_cast<gwObject3DData*>(child->classData)->flags & kGwObjCacheStale);
  // Translate sets the position and does not add to it, so the child ends at x = 5, not 6.
  gwObject3DTranslate(parent, 5, 0, 0);  // not yet updated: the read brings it up to date
  gwNodeGetWorldPosition(child, &p);
  expectVec(p, 5, 2, 0);
}

class Boxes : public SceneTest {};

// The comparisons are of addresses: box points at modelBox while the node is alone and at ownBox
// once a child counts. The turret covers x 3 to 4, so the union runs from 0 to 4.
TEST_F(Boxes, ModelBoxAloneElseTheUnionWithTheChildren) {
  gwNode* n = boxNode("hull", 0, 0, 0, 1, 1, 1);
  EXPECT_EQ(n->box, n->modelBox);
  gwNode* child = boxNode("turret", 0, 0, 0, 1, 1, 1, 3, 0, 0);
  gwNodeAddChild(n, child);
  gwSceneUpdate();
  EXPECT_EQ(n->box, n->ownBox);
  expectBox(n->box, {0, 0, 0, 4, 1, 1});
}

// Factor 2 widens x to -2..2, while 0.5 does not shrink z. The second update must start again from
// the child's box; scaling the previous result would give -4..4.
TEST_F(Boxes, LodScaleFactorsAboveOneWidenTheBoxOnce) {
  gwNode* lod = gwLODNew();
  auto* data = static_cast<gwLODData*>(lod->classData);
  data->boundsScale[0] = 2;
  data->boundsScale[1] = 1;
  data->boundsScale[2] = 0.5f;
  gwNodeAddChild(lod, boxNode("kid", -1, -1, -1, 1, 1, 1));
  gwSceneUpdate();
  expectBox(lod->box, {-2, -1, -1, 2, 1, 1});
  gwNodeUpdateBounds(lod);
  expectBox(lod->box, {-2, -1, -1, 2, 1, 1});
}

TEST_F(Boxes, TransformsApplyTheLocalMatrixThenTheStackTop) {
  gwNode* n = boxNode("crate", 0, 0, 0, 1, 1, 2, 10, 0, 0);
  float box[6];
  ASSERT_EQ(gwNodeGetTransformedBox(n, box), 0);
  expectBox(box, {10, 0, 0, 11, 1, 2});

  QMatrix level;
  qMtxPush(&level);
  qMtxLoadIdentity();
  // Only the stack top carries this shift, so corners at y 5 and 6 show that it was applied after
  // the node's own x offset of 10.
  qMtxTranslate(0, 5, 0);
  float corners[24];
  ASSERT_EQ(gwNodeGetBoxCorners(n, corners), 0);
  qMtxPop();
  const float first[3] = {10, 5, 2};  // (min x, min y, max z)
  const float seventh[3] = {10, 6, 0};  // (min x, max y, min z)
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(corners[i], first[i], 1e-4f);
    // Offset 21 is the last of eight corners with three floats each.
    EXPECT_NEAR(corners[21 + i], seventh[i], 1e-4f);
  }
  float footprint[16];
  ASSERT_EQ(gwNodeGetBoxFootprint(n, footprint), 0);
  EXPECT_NEAR(footprint[0], 10, 1e-4f);
  // The second value is z, not height: the crate reaches z 2 but only y 1.
  EXPECT_NEAR(footprint[1], 2, 1e-4f);

  gwNode* bare = group("bare");
  // The failures differ: a group without a model gives 1, a window 3, and a node without a class
  // 5.
  EXPECT_EQ(gwNodeGetTransformedBox(bare, box), 1);
  gwNode* window = gwWindowNew();
  EXPECT_EQ(gwNodeGetTransformedBox(window, box), 3);
  EXPECT_EQ(gwNodeGetBox(gwNodeNew(), box), 5);
}

class FrameRun : public SceneTest {};

std::vector<std::string> gOrder;
// Set by the test before the callbacks run; it points into that test's scene and must not be used
// after it.
gwNode* gMover = nullptr;
QVec3 gSeen{};

void moveIt(gwNode* self) {
  gOrder.push_back(self->name);
  gwObject3DTranslate(gMover, 7, 0, 0);
}

void look(gwNode* self) {
  gOrder.push_back(self->name);
  // The scene was brought up to date after the earlier priority.
  EXPECT_FALSE(gMover->flags & kGwNodeChanged);
  gwNodeGetWorldPosition(gMover, &gSeen);
}

void sleepy(gwNode* self) { gOrder.push_back(self->name); }

// The watcher is created and registered first but has priority 3, so seeing "first" ahead of it
// proves the sorting by priority. The local mover is the node that acts, while gMover is the one
// being moved.
TEST_F(FrameRun, PrioritiesRunInOrderAndLaterOnesSeeTheUpdatedScene) {
  gOrder.clear();
  gMover = group("mover");
  gwNode* watcher = group("watcher");
  gwNode* mover = group("first");
  gwNode* idle = group("idle");
  gwNodeSetActionPriority(watcher, 3);
  gwNodeSetActionPriority(mover, 0);
  gwNodeSetActionCallback(watcher, look);
  gwNodeSetActionCallback(mover, moveIt);
  gwNodeSetActionCallback(idle, sleepy);
  gwNodeSetActive(idle, 0);
  // Clears the changes from the setup, so the flag tested in look concerns only the move made by
  // moveIt.
  gwSceneUpdate();
  gwSceneRunActions();
  EXPECT_EQ(gOrder, (Names{"first", "watcher"})) << "inactive nodes are not called";
  expectVec(gSeen, 7, 0, 0);
}

// The update reports 3 because the class has none, yet the node must lose its changed flag and its
// list entry, or it would stay queued in later frames.
TEST_F(FrameRun, AClassWithoutAnUpdateStillLeavesTheQueue) {
  gwNode* sw = gwNodeNew();
  sw->classType = kGwClassSwitch;
  sw->classData = std::calloc(1, sizeof(gwSwitchData));
  gwNodeQueueUpdate(sw, 0);
  EXPECT_EQ(gwNodeUpdate(sw), 3);
  gwNodeQueueUpdate(sw, 0);
  gwSceneUpdate();
  EXPECT_FALSE(sw->flags & kGwNodeChanged);
  EXPECT_EQ(gwListCount(kGwListUpdate), 0);
}

}  // namespace
