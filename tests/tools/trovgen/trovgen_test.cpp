// The walker generator: the tree it builds (every zone node by its default
// name, outline, fire points, shadows, toes, "butt", feet beside the thighs
// under the hip), its definition, and the command line's outputs and refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../../gameq/qClass/scene_support.h"
#include "trov_test.h"
#include "walker.h"

namespace {

class Walker : public scenetest::SceneTest {};

TEST_F(Walker, EveryNodeTheTrovLooksForIsThere) {
  for (int level : {0, 1}) {
    gwNode* root = trovgen::BuildWalker("strider", level);
    EXPECT_STREQ(root->name, level == 0 ? "trov_strider.flt" : "trov_strider_1.flt");
    ASSERT_EQ(root->childCount, 1);
    gwNode* vehicle = root->children[0];
    ASSERT_EQ(vehicle->childCount, 1);
    gwNode* body = vehicle->children[0];
    for (const char* n : {"torso", "larm", "rarm", "lthigh", "rthigh", "head", "ltorso", "rtorso", "lhand", "rhand",
                          "lcalf", "rcalf", "lfoot", "rfoot", "hip", "torso_polys", "firepoint00", "firepoint01",
                          "lshadow", "rshadow", "ltoe", "rtoe", "butt"})
      EXPECT_NE(gwNodeFindSubNode(body, n), nullptr) << n << " at level " << level;
    // The feet hang from the hip beside the thighs; the calves from the thighs.
    gwNode* hip = gwNodeFindSubNode(body, "hip");
    for (const char* n : {"lfoot", "rfoot", "lthigh", "rthigh", "torso"}) {
      gwNode* child = gwNodeFindSubNode(body, n);
      ASSERT_GT(child->parentCount, 0);
      EXPECT_EQ(child->parents[0], hip) << n;
    }
    EXPECT_EQ(gwNodeFindSubNode(body, "lcalf")->parents[0], gwNodeFindSubNode(body, "lthigh"));
    gwNodeDeleteTree(root);
  }
}

TEST(WalkerTool, WritesTheSceneAndTheDefinition) {
  trovtest::TempDir dir;
  const trovtest::ToolRun r = trovtest::runTool("trovgen", "strider scene.qbd dfn_strider.qrd", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GT(std::filesystem::file_size(dir.path() / "scene.qbd"), 1000u);
  std::ifstream in(dir.path() / "dfn_strider.qrd");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), trovgen::WalkerDefinition("strider") + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "scene.qbd.tmp"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "dfn_strider.qrd.tmp"));
}

TEST(WalkerTool, BadCommandLinesAreRefusedAndWriteNothing) {
  struct Case {
    const char* args;
    int status;
    const char* says;
  } cases[] = {{"", 2, "usage"},
               {"strider scene.qbd", 2, "usage"},
               {"Strider! scene.qbd dfn.qrd", 2, "usage"},
               {"strider same.qrd same.qrd", 2, "different files"},
               {"strider missing/scene.qbd dfn.qrd", 3, "cannot write"}};
  for (const Case& c : cases) {
    trovtest::TempDir dir;
    const trovtest::ToolRun r = trovtest::runTool("trovgen", c.args, dir);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    for (const char* f : {"scene.qbd", "dfn.qrd", "same.qrd", "scene.qbd.tmp", "dfn.qrd.tmp"})
      EXPECT_FALSE(std::filesystem::exists(dir.path() / f)) << c.args << ": " << f;
  }
}

}  // namespace
