// Node owners: the kind each object marks its subtree with, the lookups, and
// clearing by the node's own marks.
#include <gtest/gtest.h>

#include "../../gameq/qClass/scene_support.h"
#include <functional>

#include "NodeOwner.h"
#include "objects_support.h"

namespace {

using objtest::Named;
using objtest::newNode;
using objtest::Thing;
using objtest::Turret;
using objtest::Vehicle;

class Owners : public scenetest::SceneTest {
 protected:
  void TearDown() override {
    FreeAllNamedTargets();
    scenetest::SceneTest::TearDown();
  }
  // root with a child and a grandchild.
  static gwNode* tree(const char* name) {
    gwNode* root = newNode(name);
    gwNode* child = newNode("child");
    EXPECT_EQ(gwNodeAddChild(root, child), 0);
    EXPECT_EQ(gwNodeAddChild(child, newNode("leaf")), 0);
    return root;
  }
  static void eachNode(gwNode* n, const std::function<void(gwNode*)>& f) {
    f(n);
    for (int i = 0; i < n->childCount; ++i) eachNode(n->children[i], f);
  }
};

TEST_F(Owners, EachKindMarksItsWholeSubtreeAndAnswersItsLookups) {
  Thing entity;
  Turret turret;
  Vehicle vehicle(0), trov(0, true), basic(0, false, true);
  Named named(Named::kPlain), target(Named::kTarget), trap(Named::kTrap);
  struct Case {
    const char* name;
    CQTargetable* object;
    uint32_t kind;
    // Expected non-null lookups: trov, basic, vehicle, turret, target, trap, named.
    bool trov, basic, vehicle, turret, target, trap, named;
  } cases[] = {
      {"entity", &entity, kOwnerEntity, false, false, false, false, false, false, false},
      {"turret", &turret, kOwnerTurret, false, false, false, true, false, false, false},
      {"vehicle", &vehicle, kOwnerVehicle, false, false, true, false, false, false, false},
      {"trov", &trov, kOwnerTrov, true, false, true, false, false, false, false},
      {"basic vehicle", &basic, kOwnerBasicVehicle, false, true, true, false, false, false, false},
      {"named target", &named, kOwnerNamedTarget, false, false, false, false, false, false, true},
      {"target", &target, kOwnerTarget, false, false, false, false, true, false, true},
      // The trap is tested before the target: only the trap bit is written.
      {"trap", &trap, kOwnerTrap, false, false, false, false, false, true, true},
  };
  for (const Case& c : cases) {
    gwNode* root = tree(c.name);
    CQNodeOwner(root).SetOwner(c.object);
    eachNode(root, [&](gwNode* n) {
      CQNodeOwner o(n);
      EXPECT_EQ(static_cast<uint32_t>(n->ownerKind), c.kind) << c.name;
      EXPECT_EQ(o.GetEntity(), c.object) << c.name;
      EXPECT_EQ(o.GetTrovPart(), nullptr) << c.name;
      EXPECT_EQ(o.GetTrov() != nullptr, c.trov) << c.name;
      EXPECT_EQ(o.GetBasicVehicle() != nullptr, c.basic) << c.name;
      EXPECT_EQ(o.GetVehicle() != nullptr, c.vehicle) << c.name;
      EXPECT_EQ(o.GetTurret() != nullptr, c.turret) << c.name;
      EXPECT_EQ(o.GetTarget() != nullptr, c.target) << c.name;
      EXPECT_EQ(o.GetTrap() != nullptr, c.trap) << c.name;
      EXPECT_EQ(o.GetNamedTarget() != nullptr, c.named) << c.name;
      if (c.vehicle) {
        EXPECT_EQ(static_cast<CQTargetable*>(o.GetVehicle()), c.object) << c.name;
      }
    });
    CQNodeOwner(root).ClearOwner(c.object);
    eachNode(root, [&](gwNode* n) {
      EXPECT_EQ(n->ownerKind, 0) << c.name;
      EXPECT_EQ(n->owner, nullptr) << c.name;
    });
  }
}

TEST_F(Owners, NullAndUnmarkedNodesGiveNothing) {
  for (gwNode* n : {static_cast<gwNode*>(nullptr), newNode("bare")}) {
    CQNodeOwner o(n);
    EXPECT_EQ(o.GetEntity(), nullptr);
    EXPECT_EQ(o.GetVehicle(), nullptr);
    EXPECT_EQ(o.GetNamedTarget(), nullptr);
    EXPECT_EQ(o.GetTrovPart(), nullptr);
    EXPECT_EQ(o.GetTrov(), nullptr);
    o.ClearOwner(nullptr);
  }
}

TEST_F(Owners, RemarkingReplacesAndClearingSparesOtherOwners) {
  Vehicle first(0), second(0);
  Turret turret;
  gwNode* root = tree("root");
  gwNode* child = root->children[0];
  CQNodeOwner(root).SetOwner(&first);
  // A part of the subtree is taken over by another object.
  CQNodeOwner(child).SetOwner(&turret);
  EXPECT_EQ(CQNodeOwner(child).GetTurret(), turret.AsTurret());
  EXPECT_EQ(CQNodeOwner(child->children[0]).GetVehicle(), nullptr);
  EXPECT_EQ(CQNodeOwner(root).GetVehicle(), &first);
  // Clearing the vehicle leaves the turret's nodes marked.
  CQNodeOwner(root).ClearOwner(&second);
  EXPECT_EQ(root->owner, nullptr);
  EXPECT_EQ(CQNodeOwner(child).GetTurret(), turret.AsTurret());
  // A plain entity's marks are removed only for the object given.
  Thing a, b;
  CQNodeOwner(root).SetOwner(&a);
  CQNodeOwner(root).ClearOwner(&b);
  EXPECT_EQ(CQNodeOwner(root).GetEntity(), &a);
  CQNodeOwner(root).ClearOwner(&a);
  EXPECT_EQ(CQNodeOwner(root).GetEntity(), nullptr);
}

TEST_F(Owners, BindingMarksAndRebindingMovesTheMarks) {
  gwNode* one = newNode("one");
  gwNode* two = newNode("two");
  {
    Vehicle v(0);
    v.SetNode(one);
    EXPECT_EQ(CQNodeOwner(one).GetVehicle(), &v);
    // The helper nodes the binding made are marked too.
    EXPECT_EQ(CQNodeOwner(v.GetCentroidNode()).GetEntity(), &v);
    v.SetNode(two);
    EXPECT_EQ(CQNodeOwner(one).GetEntity(), nullptr);
    EXPECT_EQ(CQNodeOwner(two).GetEntity(), &v);
  }
  EXPECT_EQ(CQNodeOwner(two).GetEntity(), nullptr);
  // A named target bound at construction by its derived class is marked by its kind.
  auto* trap = new Named(Named::kTrap, newNode("trap"));
  EXPECT_EQ(CQNodeOwner(trap->node).GetTrap(), trap->AsTrap());
  EXPECT_EQ(CQNodeOwner(trap->node).GetTarget(), nullptr);
}

}  // namespace
