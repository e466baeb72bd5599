// The vehicle library's archive: trees and models found by chassis name,
// looked up in texture group 3 with the caller's group restored.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../gameq/qClass/scene_support.h"
#include "TrovLib.h"
#include "gcls.h"
#include "qimg.h"

namespace {

// Builds a small scene, writes it as an archive and has the qnodelib tool turn it into the library
// file that TrovLibLoad reads. Models are then looked up by chassis and variant, by tree name, and
// as copies. The library must be unloaded before the scene underneath it is torn down, which is
// why TearDown calls TrovLibUnload first.
class VehicleLibrary : public scenetest::StoredSceneTest {
 protected:
  void TearDown() override {
    TrovLibUnload();
    StoredSceneTest::TearDown();
  }
};

TEST_F(VehicleLibrary, ModelsByChassisAndVariant) {
  gwNode* world = gwWorldNew();
  gwNodeSetName(world, "field");
  gwWorldSetExtents(world, 100, -100);
  gwWorldSetPartition(world, 50, -50);
  gwWorldAddChild(world, boxNode("trov_graveholt.flt", 0, 0, 0, 1, 1, 1));
  gwWorldAddChild(world, boxNode("trov_graveholt_2.flt", 0, 0, 0, 1, 2, 1));
  gwWorldAddChild(world, boxNode("trov_graveholt_hud.flt", 0, 0, 0, 2, 1, 1));
  gwSceneUpdate();
  ASSERT_EQ(gClsWriteArchive("scene.qbd"), 0);
  trovtest::TempDir work;
  std::filesystem::create_directories(tree.game() / "qbd");
  trovtest::ToolRun r = trovtest::runTool(
      "qnodelib", (tree.game() / "scene.qbd").string() + " " + (tree.game() / "qbd" / "trovlib.qbd").string(), work);
  ASSERT_EQ(r.status, 0) << r.err;
  // Starts from an empty scene, so that the models found below come from the library file.
  freshScene();
  ASSERT_TRUE(TrovLibLoad());
  // Any group other than 3 would do; it shows whether the lookups put the caller's group back.
  qImgSetTextureGroup(1);
  testing::internal::CaptureStderr();
  gwNode* model = TrovLibGetModel(0, 0);
  gwNode* second = TrovLibGetModel(0, 2);
  gwNode* hud = TrovLibGetHudModel(0);
  testing::internal::GetCapturedStderr();
  ASSERT_NE(model, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_NE(hud, nullptr);
  EXPECT_NE(model, second);
  // The archive has no variant 1 and no second chassis, and a missing model gives null.
  EXPECT_EQ(TrovLibGetModel(0, 1), nullptr);
  EXPECT_EQ(TrovLibGetModel(1, 0), nullptr);
  EXPECT_EQ(qImgGetTextureGroup(), 1);
  EXPECT_EQ(TrovLibFindTree("trov_graveholt.flt"), model);
  gwNode* copy = TrovLibCopyTree("trov_graveholt.flt", 1, 0);
  EXPECT_NE(copy, nullptr);
  EXPECT_NE(copy, model);
  EXPECT_TRUE(TrovLibUnload());
  EXPECT_EQ(TrovLibFindTree("trov_graveholt.flt"), nullptr);
}

}  // namespace
