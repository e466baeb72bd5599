// Tree copies by class rules, model hand-over, subtree searches and visitors,
// and the sphere helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "scene_support.h"

namespace {

using scenetest::childNames;
using scenetest::SceneTest;

// Builds small node trees, copies them with gwNodeCopyTree and compares the result with the source
// and with node, model and use counts taken just before the call. A table of nine node classes
// drives the parameterised test; the other copy tests build trees by hand to show what is shared,
// duplicated, skipped or given back. The copy call's second argument decides whether models are
// shared (0) or duplicated (1). The last tests leave copying and check name search, visits that
// can stop early, lighting flags and bounding spheres.
class NodeCopy : public SceneTest {};

// One row of the class table: make returns a fresh node, and copies picks the expected outcome,
// either a new node of the same class or null with the live count unchanged.
struct ClassCase {
  const char* name;
  gwNode* (*make)();
  bool copies;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name on failure instead
// of its raw bytes.
void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

class CopyByClass : public NodeCopy, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(CopyByClass, CopiesOrRefusesWithoutLeavingNodes) {
  gwNode* src = GetParam().make();
  gwNodeSetName(src, "src");
  gwSceneUpdate();
  // Counted after the update, so that whatever the update itself does to the count is not charged
  // to the copy.
  const int live = gwNodeGetLiveCount();
  gwNode* copy = gwNodeCopyTree(src, 0, 0);
  if (GetParam().copies) {
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, src);
    EXPECT_EQ(copy->classType, src->classType);
    EXPECT_STREQ(copy->name, "src");
    // The source has no children, so a full copy adds exactly one node.
    EXPECT_EQ(gwNodeGetLiveCount(), live + 1);
  } else {
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(gwNodeGetLiveCount(), live);
  }
}

// The name generator turns each row's name into the test's suffix, so the names must stay unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Classes, CopyByClass,
    ::testing::Values(ClassCase{"camera", gwCameraNew, true}, ClassCase{"object3d", gwObject3DNew, true},
                      ClassCase{"lod", gwLODNew, true}, ClassCase{"world", gwWorldNew, false},
                      ClassCase{"light", gwLightNew, false}, ClassCase{"sound", gwSoundNew, false},
                      ClassCase{"sequence", gwSequenceNew, false}, ClassCase{"window", gwWindowNew, false},
                      ClassCase{"display", gwDisplayNew, false}),
    [](const ::testing::TestParamInfo<ClassCase>& info) { return std::string(info.param.name); });

// Even with model copies asked for, the same pointer comes back. A caller therefore cannot assume
// that the result is a separate node it may change or delete alone.
TEST_F(NodeCopy, SharedRootIsItsOwnCopy) {
  gwNode* root = group("root");
  root->flags |= kGwNodeShared;
  EXPECT_EQ(gwNodeCopyTree(root, 1, 0), root);
}

// The lamp sits between two groups that can copy, which shows that the copy goes on past it and
// keeps the order of the rest.
TEST_F(NodeCopy, Object3DLeavesOutChildrenThatCannotCopy) {
  gwNode* root = group("root");
  gwNode* lamp = gwLightNew();
  gwNodeSetName(lamp, "lamp");
  gwNodeAddChild(root, group("a"));
  gwNodeAddChild(root, lamp);
  gwNodeAddChild(root, group("b"));
  gwNode* copy = gwNodeCopyTree(root, 0, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(childNames(copy), (std::vector<std::string>{"a", "b"}));
}

// Under a camera or LOD a child that cannot copy fails the copy; every node
// made for it goes back, and a shared node linked under the copy is only
// unlinked again.
TEST_F(NodeCopy, FailedCopyGivesBackWhatItMade) {
  for (gwNode* (*make)() : {gwCameraNew, gwLODNew}) {
    gwNode* top = make();
    gwNode* shared = group("shared");
    shared->flags |= kGwNodeShared;
    gwNode* inner = group("inner");
    // The box brings a model into the tree. With the second argument 1 that model would be
    // duplicated, so one left over from the failed copy would show in the model count.
    gwNodeAddChild(inner, boxNode("box", 0, 0, 0, 1, 1, 1));
    gwNodeAddChild(top, shared);
    gwNodeAddChild(top, inner);
    gwNodeAddChild(top, gwLightNew());
    gwSceneUpdate();
    const int live = gwNodeGetLiveCount();
    const int models = gModGetUsedModelCount();
    EXPECT_EQ(gwNodeCopyTree(top, 1, 0), nullptr);
    // Lets pending deletions finish before the counts are compared with the baseline.
    gwListFlushDeletes();
    EXPECT_EQ(gwNodeGetLiveCount(), live);
    EXPECT_EQ(gModGetUsedModelCount(), models);
    // Only top may remain as a parent; a link left by the failed copy would make this 2.
    EXPECT_EQ(shared->parentCount, 1);
  }
}

TEST_F(NodeCopy, BaseDataAndPlacementCarryOver) {
  gwNode* src = group("src");
  // Only the address matters: a non-null owner on the source shows that the copy starts without
  // one, while ownerKind is carried over.
  int ownerMark = 0;
  src->owner = &ownerMark;
  src->ownerKind = 7;
  gwNodeSetProximity(src, 1);
  gwNodeSetMask(src, 4);
  gwNodeSetUserBits(src, 2);
  src->flags |= 0x20000000;
  gwObject3DTranslate(src, 1, 2, 3);
  gwObject3DRotate(src, 0.5f, 0, 0);
  gwObject3DScale(src, 2, 2, 2);
  gwObject3DSetOpacity(src, 0.25f);
  gwObject3DSetOpacityIsSet(src, 1);
  gwNode* copy = gwNodeCopyTree(src, 0, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->owner, nullptr);
  EXPECT_EQ(copy->ownerKind, 7);
  EXPECT_TRUE(copy->flags & kGwNodeProximity);
  EXPECT_TRUE(copy->flags & 0x20000000);
  // The value given to gwNodeSetMask is read back from zoneId.
  EXPECT_EQ(copy->zoneId, 4);
  EXPECT_EQ(gwNodeGetUserBits(copy), 2);
  float x, y, z;
  gwObject3DGetTranslate(copy, &x, &y, &z);
  EXPECT_FLOAT_EQ(x, 1);
  EXPECT_FLOAT_EQ(y, 2);
  EXPECT_FLOAT_EQ(z, 3);
  gwObject3DGetScale(copy, &x, &y, &z);
  EXPECT_FLOAT_EQ(x, 2);
  float opacity = 0;
  gwObject3DGetOpacity(copy, &opacity);
  EXPECT_FLOAT_EQ(opacity, 0.25f);
}

// Follows the model's use count: sharing raises it by one, while a duplicate is a model of its own
// and leaves the original's count at uses + 1.
TEST_F(NodeCopy, ModelsSharedCopiedOrSharedWhenPlain) {
  gwNode* src = boxNode("box", 0, 0, 0, 1, 1, 1);
  QModel3D* model = src->model;
  const int32_t uses = gModGetUseCount(model);
  gwNode* shared = gwNodeCopyTree(src, 0, 0);
  EXPECT_EQ(shared->model, model);
  EXPECT_EQ(gModGetUseCount(model), uses + 1);
  gwNode* copied = gwNodeCopyTree(src, 1, 0);
  ASSERT_NE(copied->model, nullptr);
  EXPECT_NE(copied->model, model);
  EXPECT_EQ(gModGetUseCount(model), uses + 1);
  // Pins the precondition of the next check: the model has no instance state, so the fourth
  // argument 1 keeps it shared although the second asks for copies.
  ASSERT_EQ(gModHasInstanceState(model), 0);
  gwNode* plain = gwNodeCopyTreeEx(src, 1, 0, 1);
  EXPECT_EQ(plain->model, model);
  // The option held only for that copy.
  EXPECT_NE(gwNodeCopyTree(src, 1, 0)->model, model);
}

TEST_F(NodeCopy, FindSubNodeTakesTheLastAddedChild) {
  gwNode* root = group("root");
  gwNode* first = group("twin");
  gwNode* second = group("twin");
  gwNodeAddChild(root, first);
  gwNodeAddChild(root, second);
  EXPECT_EQ(gwNodeFindSubNode(root, "twin"), second);
  // The start node takes part in the search, and a null start gives null.
  EXPECT_EQ(gwNodeFindSubNode(root, "root"), root);
  EXPECT_EQ(gwNodeFindSubNode(root, "none"), nullptr);
  EXPECT_EQ(gwNodeFindSubNode(nullptr, "root"), nullptr);
}

// The visitor is a plain function and cannot capture, so it reports through this list, which the
// test clears before walking.
std::vector<std::string> gVisited;
int visitor(gwNode* n) {
  gVisited.push_back(n->name);
  if (std::string(n->name) == "two") return 2;
  return std::string(n->name) == "stop" ? 1 : 0;
}

// Children are visited newest first: root, then two, then stop. The 2 returned at two does not end
// the walk, the 1 at stop does, and after is not reached.
TEST_F(NodeCopy, VisitUntilStopsOnlyAtOne) {
  gwNode* root = group("root");
  gwNodeAddChild(root, group("after"));
  gwNodeAddChild(root, group("stop"));
  gwNodeAddChild(root, group("two"));
  gVisited.clear();
  EXPECT_EQ(gwNodeVisitUntil(root, visitor), 1);
  EXPECT_EQ(gVisited, (std::vector<std::string>{"root", "two", "stop"}));
}

TEST_F(NodeCopy, BasicModelAndLightingWalkTheTree) {
  gwNode* root = group("root");
  gwNode* box = boxNode("box", 0, 0, 0, 1, 1, 1);
  gwNodeAddChild(root, box);
  EXPECT_EQ(gwNodeVisitUntil(root, gwNodeHasBasicModel), 0);
  box->model->kind = 1;
  box->model->flags = 0;
  EXPECT_EQ(gwNodeVisitUntil(root, gwNodeHasBasicModel), 1);
  // The call returns the dynamic light bit as it was before the change: 0 when switching on here,
  // the bit itself when switching off.
  EXPECT_EQ(gwNodeSetLighting(root, 1), 0u);
  EXPECT_EQ(box->model->flags & kQModDynamicLight, kQModDynamicLight);
  EXPECT_EQ(gwNodeSetLighting(root, 0), kQModDynamicLight);
}

TEST_F(NodeCopy, SpheresOfBoxesAndPoints) {
  const float box[6] = {0, 0, 0, 2, 2, 2};
  QVec3 c{};
  float r = 0;
  // The centre is the middle of the box and the radius half its diagonal: half sizes of 1 give
  // sqrt(3), about 1.732.
  gwBoxSphere(box, &c, &r);
  EXPECT_FLOAT_EQ(c.x, 1);
  EXPECT_FLOAT_EQ(c.y, 1);
  EXPECT_FLOAT_EQ(c.z, 1);
  // The fast square root is never below the root and at most 6.1 % above.
  EXPECT_GE(r, std::sqrt(3.0f));
  EXPECT_LE(r, std::sqrt(3.0f) * 1.062f);
  float points[24];
  // The low three bits of i pick the low or high end of x, y and z, giving all eight corners; i =
  // 5 gives (4, 0, 3).
  for (int i = 0; i < 8; ++i) {
    points[3 * i] = (i & 1) ? 4.0f : -2.0f;
    points[3 * i + 1] = (i & 2) ? 1.0f : 0.0f;
    points[3 * i + 2] = (i & 4) ? 3.0f : 1.0f;
  }
  gwPointsSphere(points, &c, &r);
  EXPECT_FLOAT_EQ(c.x, 1);
  EXPECT_FLOAT_EQ(c.y, 0.5f);
  EXPECT_FLOAT_EQ(c.z, 2);
  // Half sizes 3, 0.5 and 1 give 9 + 0.25 + 1 = 10.25 for the squared radius.
  EXPECT_GE(r, std::sqrt(10.25f));
  EXPECT_LE(r, std::sqrt(10.25f) * 1.062f);
}

}  // namespace
