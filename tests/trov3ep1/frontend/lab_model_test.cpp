// The lab's 3D models over a small vehicle library: one model copy per
// chassis and visit, kept while switching slots; the part tints by zone;
// no model and no tint for a slot without chassis; the turn applied while
// drawing.
#include <gtest/gtest.h>

#include "../trov/type_data_support.h"
#include "gcls.h"
#include "gmod.h"
#include "lab_support.h"

namespace {

using namespace labtest;

const char* const kParts[8] = {"torso", "head", "larm", "rarm", "lthigh", "lfoot", "rthigh", "rfoot"};

class LabModels : public Lab {
 protected:
  void SetUp() override {
    Lab::SetUp();
    gClsSceneFree();  // a scene of this test's own
    // A library holding the lanterjack's model with its eight part nodes.
    gwNode* field = gwWorldNew();
    gwNodeSetName(field, "field");
    gwWorldSetExtents(field, 100, -100);
    gwWorldSetPartition(field, 50, -50);
    gwNode* model = gwObject3DNew();
    gwNodeSetName(model, "trov_lanterjack.flt");
    for (const char* part : kParts) {
      gwNode* n = gwObject3DNew();
      gwNodeSetName(n, part);
      gwObject3DAddChild(model, n);
    }
    gwWorldAddChild(field, model);
    gwSceneUpdate();
    ASSERT_EQ(gClsWriteArchive("scene.qbd"), 0);
    typedatatest::makeVehicleLibrary(tree);
    gClsSceneFree();
    gModStop();
    ASSERT_EQ(gModStart(), 0);
    ASSERT_TRUE(TrovLibLoad());
  }
  void TearDown() override {
    if (entered) LabStateObject()->Exit();
    entered = false;
    TrovLibUnload();
    gClsSceneFree();
    Lab::TearDown();
  }
  static const gwObject3DData* data(gwNode* model, const char* part) {
    gwNode* n = gwNodeFindDescendant(model, part);
    return n ? static_cast<const gwObject3DData*>(n->classData) : nullptr;
  }
};

TEST_F(LabModels, OneCopyPerChassisAndVisit) {
  start({kSphere, kLight, kSphere});
  CQLabState* lab = LabStateObject();
  lab->TakePendingChassis();
  ASSERT_NE(lab->CurrentEntry(), nullptr);
  gwNode* model = lab->CurrentEntry()->model;
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(lab->CurrentEntry()->loads, 1);
  dialog().OnCommand(9, 1, 0);  // a chassis without a model: none drawn
  lab->TakePendingChassis();
  EXPECT_EQ(lab->CurrentEntry()->model, nullptr);
  lab->HighlightPart(2);  // ignored
  dialog().OnCommand(10, 1, 0);
  lab->TakePendingChassis();
  EXPECT_EQ(lab->CurrentEntry()->model, model);  // the same copy again
  EXPECT_EQ(lab->Entry(kSphere)->loads, 1);
  // The model turns while drawn.
  lab->DrawModel(0.5f);
  EXPECT_NEAR(lab->TurnAngle(), 0.4f, 1e-5);
  lab->DrawModel(0.5f);
  EXPECT_NEAR(lab->TurnAngle(), 0.8f, 1e-5);
}

TEST_F(LabModels, TintsFollowTheSelectedZone) {
  start({kSphere});
  CQLabState* lab = LabStateObject();
  lab->TakePendingChassis();
  gwNode* model = lab->CurrentEntry() ? lab->CurrentEntry()->model : nullptr;
  ASSERT_NE(model, nullptr);
  struct Case {
    int zone;
    std::vector<std::pair<const char*, float>> on;  // tinted nodes and factors; the rest off
  };
  const std::vector<Case> cases = {
      {7, {{"torso", 0.3f}, {"head", 0.3f}, {"larm", 0.0f}, {"rarm", 0.0f}}},
      {3, {{"rarm", 0.3f}}},
      {4, {{"lthigh", 0.3f}, {"lfoot", 0.3f}}},
      {6, {}},
      {-1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    lab->HighlightPart(c.zone);
    for (const char* part : kParts) {
      const gwObject3DData* d = data(model, part);
      ASSERT_NE(d, nullptr);
      float factor = -1.0f;
      for (auto [name, f] : c.on)
        if (std::string(name) == part) factor = f;
      EXPECT_EQ((d->flags & kGwObjTint) != 0, factor >= 0.0f) << part;
      if (factor >= 0.0f) {
        EXPECT_FLOAT_EQ(d->tintFactor, factor) << part;
        EXPECT_FLOAT_EQ(d->tintColor[1], 1.0f) << part;
      }
    }
  }
}

}  // namespace
