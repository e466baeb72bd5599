// A small world for the weapon tests: flat terrain of 100 x 100 m at height
// 0 in one partition cell, a weapon parent under the world, the feature client for
// craters, the save manager, and a manual clock stepped one frame at a time.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../qClass/scene_support.h"
#include "../qGeometry/terrain_support.h"
#include "qdec.h"
#include "qrdr.h"
#include "qutl_clock.h"
#include "qutl_misc.h"
#include "qutl_save.h"
#include "qvid.h"
#include "qwep.h"

namespace weapontest {

// One hit a callback saw.
struct SeenHit {
  void* user;
  void* weapon;
  gwNode* node;
  QVec3 point;
  float damage;
  QVec3 origin;
};

inline std::vector<SeenHit>& seenHits() {
  static std::vector<SeenHit> hits;
  return hits;
}

inline int recordHit(void* user, QWepType* weapon, gwDIHit* hit, float damage) {
  seenHits().push_back(SeenHit{user, weapon, hit->node, hit->point, damage, qWepGetHitPosition()[0]});
  return 0;
}

class WeaponWorld : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    tree.write("game/declient.qrd", "(QUICK_SAND (POINTS 8 RADIUS 6.0 DEPTH 2.0))");
    SceneTest::SetUp();
    qSaveInit();
    qUtlSeedRand(7);
    seenHits().clear();
    world = gwWorldNew();
    gwWorldSetExtents(world, 100, -100);
    ASSERT_EQ(gwWorldSetPartition(world, 100, -100), 0);
    ground = gwObject3DNew();
    gwNodeSetName(ground, "ground");
    gwNodeSetModel(ground, terraintest::flatTerrain(0, -100, 100, 0));
    gwNodeSetCanModify(ground, 1);
    gwNodeSetActive(ground, 1);
    ASSERT_EQ(gwNodeAddChild(world, ground), 0);
    parent = group("weapons");
    gwNodeSetActive(parent, 1);
    ASSERT_EQ(gwNodeAddChild(world, parent), 0);
    gwSceneUpdate();
    ASSERT_EQ(qDecInit(world), 0);
    qWepInit();
  }
  void TearDown() override {
    qWepClearAllProjectiles();
    qWepUnloadTypes(nullptr);
    qWepResetHitRecords();
    qDecShutdown();
    qSaveShutdown();
    SceneTest::TearDown();
  }

  // Loads a weapon file given as reader text; its result.
  int load(const std::string& text) {
    QRdrNode* tree = qRdrParseMemory("weapons.qrd", text.data(), text.size());
    EXPECT_NE(tree, nullptr) << qRdrLastError();
    return qWepLoadTypesFromTree(parent, tree, nullptr);
  }

  // One frame of ms milliseconds: the clock, the weapons and the scene
  // update, then the next frame number (shots launched before a call belong
  // to the frame it runs).
  void frame(uint32_t ms = 50) {
    platTestAdvanceClock(ms);
    qUtlClockTick();
    weapon_tick(qWepTickNode());
    gwSceneUpdate();
    ++qVidFrameCount;
  }

  // A target: an object3d hit by its box, standing on the ground at (x, z).
  gwNode* target(const char* name, float x, float z, float half = 2.0f, float height = 4.0f) {
    gwNode* n = boxNode(name, -half, 0, -half, half, height, half, x, 0.001f, z);
    gwNodeSetIntersectBBOX(n, 1);
    gwNodeSetActive(n, 1);
    EXPECT_EQ(gwNodeAddChild(world, n), 0);
    gwSceneUpdate();
    return n;
  }

  static std::vector<int32_t> stats() {
    std::vector<int32_t> s(4);
    qWepGetStats(s.data());
    return s;
  }

  gwNode* world = nullptr;
  gwNode* ground = nullptr;
  gwNode* parent = nullptr;
};

}  // namespace weapontest
