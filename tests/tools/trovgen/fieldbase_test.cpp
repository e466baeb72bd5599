// The generated mobile field base: its archive read back by the engine holds
// the model "mobilehq" with every arm and cover node the game binds and no
// world; its arms' script loads through the keyframe-script loader with an
// object for each of them, starts where the model stands (the arms do not
// jump at the first step) and ends elsewhere; a bad command line writes
// nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "../../gameq/qClass/scene_support.h"
#include "fieldbase.h"
#include "gcls.h"
#include "si_script.h"
#include "trov_test.h"

namespace fs = std::filesystem;

namespace {

class FieldBaseTool : public scenetest::SceneTest {};

TEST_F(FieldBaseTool, TheArchiveHoldsTheModelAndTheScriptMovesEveryArmFromItsRestingPlace) {
  trovtest::TempDir dir;
  const fs::path qbd = tree.game() / "mobilehq.qbd", qan = tree.game() / "mobilehq.qan";
  const trovtest::ToolRun r =
      trovtest::runTool("trovgen", "--fieldbase '" + qbd.string() + "' '" + qan.string() + "'", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(tree.game() / "mobilehq.qbd.tmp"));
  EXPECT_FALSE(fs::exists(tree.game() / "mobilehq.qan.tmp"));

  ASSERT_EQ(gClsReadArchive("mobilehq.qbd"), 0);
  gwNode* model = gwListFindByName(kGwListAll, "mobilehq");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->parentCount, 0);  // a template outside any world

  CQSIScript script;
  ASSERT_TRUE(script.LoadText("mobilehq.qan"));
  EXPECT_EQ(script.objectCount, static_cast<uint32_t>(trovgen::kFieldBaseArmNodes));
  script.SetLoopTime(1.0f);
  script.looping = 0;
  for (const char* name : trovgen::kFieldBaseArmNames) {
    SCOPED_TRACE(name);
    gwNode* arm = gwNodeFindSubNode(model, name);
    ASSERT_NE(arm, nullptr);
    EXPECT_NE(arm->model, nullptr);
    CQSIScriptObject* o = script.FindObject(name, true);
    ASSERT_NE(o, nullptr);
    float x = 0, y = 0, z = 0;
    gwObject3DGetTranslate(arm, &x, &y, &z);
    QVec3 folded{}, unfolded{};
    QQuat turnFolded{}, turnUnfolded{};
    o->GetTranslation(0.0f, &folded);
    o->GetRotation(0.0f, &turnFolded);
    EXPECT_NEAR(folded.x, x, 1e-4);
    EXPECT_NEAR(folded.y, y, 1e-4);
    EXPECT_NEAR(folded.z, z, 1e-4);
    EXPECT_NEAR(std::fabs(turnFolded.w), 1.0f, 1e-4);  // no turn at rest
    o->GetTranslation(1.0f, &unfolded);
    o->GetRotation(1.0f, &turnUnfolded);
    // Unfolded, each part has turned or risen.
    const bool turned = std::fabs(std::fabs(turnUnfolded.w) - 1.0f) > 0.01f;
    const bool rose = unfolded.y - folded.y > 0.5f;
    EXPECT_TRUE(turned || rose);
  }
}

TEST(FieldBaseToolArguments, OneFileForBothOutputsIsRefusedAndWritesNothing) {
  trovtest::TempDir dir;
  const trovtest::ToolRun r = trovtest::runTool("trovgen", "--fieldbase same.qbd same.qbd", dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("different files"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.path() / "same.qbd"));
  const trovtest::ToolRun unwritable = trovtest::runTool("trovgen", "--fieldbase no/such/a.qbd a.qan", dir);
  EXPECT_EQ(unwritable.status, 3);
  EXPECT_FALSE(fs::exists(dir.path() / "a.qan"));
  // A folder as the script: refused before the scene is written.
  fs::create_directory(dir.path() / "arms");
  const trovtest::ToolRun folder = trovtest::runTool("trovgen", "--fieldbase base.qbd arms", dir);
  EXPECT_EQ(folder.status, 2);
  EXPECT_NE(folder.err.find("is a folder"), std::string::npos) << folder.err;
  EXPECT_FALSE(fs::exists(dir.path() / "base.qbd"));
}

}  // namespace
