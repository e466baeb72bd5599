// The walker generator: the tree it builds (every zone node by its default
// name, outline, fire points, shadows, toes, "butt", feet beside the thighs
// under the hip), its definition, and the command line's outputs and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../gameq/qClass/scene_support.h"
#include "trov_test.h"
#include "gcls.h"
#include "gmod.h"
#include "qimg.h"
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

// The staged walkers: every chassis shaped from its leg lengths, the tree
// the game walks (root, vehicle, body, hip), four fire points straight
// under the torso and none in the hands, the feet at least 2 m apart, the
// ankles under the hip joints at rest.
TEST_F(Walker, StagedWalkersFollowTheirLegsAndCarryTheirFirePointsOnTheTorso) {
  struct Case {
    float thigh, calf, foot, hip;
  } legs[] = {{3.02f, 3.28f, 1.51f, 1.13f}, {1.40f, 1.52f, 0.70f, 0.53f}, {2.40f, 2.60f, 1.20f, 0.90f}};
  for (const Case& c : legs) {
    SCOPED_TRACE(c.thigh);
    const trovgen::WalkerShape shape = trovgen::ShapeFromLegs(c.thigh, c.calf, c.foot, c.hip);
    EXPECT_NEAR(shape.hipHeight - trovgen::RestAnkleDrop(shape), c.foot * 0.5f, 1e-5);
    EXPECT_NEAR(trovgen::RestAnkleDrop(shape), c.thigh + c.calf, 1e-5);
    gwNode* root = trovgen::BuildWalker("strider", 0, shape);
    ASSERT_EQ(root->childCount, 1);
    ASSERT_GE(root->children[0]->childCount, 1);
    gwNode* body = root->children[0]->children[0];
    ASSERT_GE(body->childCount, 1);
    gwNode* hip = body->children[0];
    EXPECT_STREQ(hip->name, "hip");
    gwNode* torso = gwNodeFindSubNode(hip, "torso");
    ASSERT_NE(torso, nullptr);
    for (int i = 1; i <= 4; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "firepoint%02d", i);
      gwNode* fp = gwNodeFindSubNode(body, name);
      ASSERT_NE(fp, nullptr) << name;
      EXPECT_EQ(fp->parents[0], torso) << name;
    }
    EXPECT_EQ(gwNodeFindSubNode(body, "firepoint00"), nullptr);
    EXPECT_EQ(gwNodeFindSubNode(body, "firepoint05"), nullptr);
    for (const char* pair : {"larm lhand", "rarm rhand", "lthigh lcalf", "rthigh rcalf"}) {
      const std::string p = pair;
      gwNode* upper = gwNodeFindSubNode(hip, p.substr(0, p.find(' ')).c_str());
      gwNode* lower = gwNodeFindSubNode(hip, p.substr(p.find(' ') + 1).c_str());
      ASSERT_NE(upper, nullptr) << pair;
      ASSERT_NE(lower, nullptr) << pair;
      EXPECT_EQ(lower->parents[0], upper) << pair;
    }
    gwNode* lfoot = gwNodeFindSubNode(hip, "lfoot");
    gwNode* rfoot = gwNodeFindSubNode(hip, "rfoot");
    ASSERT_NE(lfoot, nullptr);
    ASSERT_NE(rfoot, nullptr);
    float lx = 0, rx = 0, y = 0, z = 0;
    gwObject3DGetTranslate(lfoot, &lx, &y, &z);
    gwObject3DGetTranslate(rfoot, &rx, &y, &z);
    EXPECT_GE(std::fabs(rx - lx), 2.0f);
    gwNodeDeleteTree(root);
  }
}

// The skins the game repaints: every box of both levels is textured, the
// hull's boxes with the standard skin's hull texture and the arms' and legs'
// with its limb texture (the names the definitions give), and each face's
// coordinates span its size at one texel size: 2 m a repeat across, 2 m
// (hull) or 1 m (limbs) down.
TEST_F(Walker, EveryBoxWearsTheStandardSkinAtOneScale) {
  const std::set<std::string> hull = {"hip", "torso", "torso_polys", "ltorso", "rtorso", "head"};
  for (int level : {0, 1}) {
    SCOPED_TRACE(level);
    gwNode* root = trovgen::BuildWalker("strider", level);
    int boxes = 0;
    std::vector<gwNode*> open{root};
    while (!open.empty()) {
      gwNode* n = open.back();
      open.pop_back();
      for (int i = 0; i < n->childCount; ++i) open.push_back(n->children[i]);
      QModel3D* m = n->model;
      if (!m) continue;
      ++boxes;
      const bool isHull = hull.count(n->name) > 0;
      const std::string want = isHull ? "strider_hull" : "strider_limb";
      const float down = isHull ? 2.0f : 1.0f;
      ASSERT_EQ(m->polygonCount, 6) << n->name;
      for (int32_t k = 0; k < m->polygonCount; ++k) {
        const QPolygon* p = &m->polygons[k];
        const QMaterial* mat = gModPolyMaterial(p);
        ASSERT_NE(mat, nullptr) << n->name;
        EXPECT_TRUE(mat->flags & kQMatTextured) << n->name;
        ASSERT_NE(mat->texture, nullptr) << n->name;
        EXPECT_EQ(std::string(mat->texture->name), want) << n->name;
        ASSERT_NE(p->layerCoords, nullptr) << n->name;
        // The face's extent along each axis against its coordinates' span.
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f}, u0 = 1e9f, u1 = -1e9f, v0 = 1e9f, v1 = -1e9f;
        for (int32_t j = 0; j < gModPolyVertexCount(p); ++j) {
          const QVec3& v = m->vertices[p->vertexIndices[j]];
          const float c[3] = {v.x, v.y, v.z};
          for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
          const QTexCoord& t = p->layerCoords[0][j];
          u0 = std::min(u0, t.u), u1 = std::max(u1, t.u), v0 = std::min(v0, t.v), v1 = std::max(v1, t.v);
        }
        const float x = hi[0] - lo[0], y = hi[1] - lo[1], z = hi[2] - lo[2];
        // Upright faces run across along x or z and down along y; the top
        // and bottom along x and z.
        const float across = y > 0.0f ? (x > 0.0f ? x : z) : x, downward = y > 0.0f ? y : z;
        // The model store keeps coordinates to a 64th.
        EXPECT_NEAR(u1 - u0, across / 2.0f, 1.0f / 64) << n->name << " face " << k;
        EXPECT_NEAR(v1 - v0, downward / down, 1.0f / 64) << n->name << " face " << k;
      }
    }
    EXPECT_EQ(boxes, 18);
    gwNodeDeleteTree(root);
  }
}

TEST(WalkerTool, TheListingFormWritesEveryChassisInOneScene) {
  trovtest::TempDir dir;
  dir.write("chassis.txt", "# id name tons class tech thigh calf foot hip\n"
                           "0 strider 50 1 sphere 2.4 2.6 1.2 0.9\n1 lumberer 90 3 clan 2.9 3.1 1.4 1.1\n");
  const trovtest::ToolRun r = trovtest::runTool("trovgen", "--listing chassis.txt walkers.qbd", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GT(std::filesystem::file_size(dir.path() / "walkers.qbd"), 4000u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "walkers.qbd.tmp"));
  struct Case {
    const char* listing;
    const char* says;
  } bad[] = {{nullptr, "missing.txt"},
             {"0 strider 50 1 sphere 2.4\n", "chassis.txt"},
             {"0 Strider! 50 1 sphere 2.4 2.6 1.2 0.9\n", "chassis.txt"},
             {"0 strider 50 1 sphere 0.05 2.6 1.2 0.9\n", "out of range"},
             {"# nothing\n", "no chassis"}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.says);
    trovtest::TempDir d;
    if (c.listing) d.write("chassis.txt", c.listing);
    const trovtest::ToolRun run =
        trovtest::runTool("trovgen", std::string("--listing ") + (c.listing ? "chassis.txt" : "missing.txt") +
                                         " walkers.qbd", d);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(d.path() / "walkers.qbd"));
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
