// Craters and quicksand cut into a flat terrain, saved and restored.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "../qClass/scene_support.h"
#include "../qGeometry/terrain_support.h"
#include "qdec.h"
#include "qutl_qar.h"
#include "qutl_save.h"

namespace {

using scenetest::SceneTest;
using namespace terraintest;

// Each test asks the qDec calls for a crater or quicksand in one flat square of terrain and then
// checks what changed: the area left in the ground model, the QDEC_FEATURE nodes, the cell's count
// and the feature log. A refused request has to leave all of these as they were. The save tests
// write the log to a file, rebuild the scene uncut and let the restore make the features again.
// The module is started after the world, its grid and the terrain are in place, and shut down
// before they are freed. QuickSand is the same scene with a settings file added.
class Craters : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    qSaveInit();
    buildScene();
  }
  void TearDown() override {
    qDecShutdown();
    // The veto is a global, so one left behind would refuse craters in later tests.
    qDecCraterVeto = nullptr;
    qSaveShutdown();
    SceneTest::TearDown();
  }
  // A world of 2 x 2 cells of 50 m with terrain over its first cell.
  void buildScene() {
    // Assertions in this helper leave only the helper, so a failure here does not stop the test
    // that called it.
    world = gwWorldNew();
    gwWorldSetExtents(world, 100, -100);
    ASSERT_EQ(gwWorldSetPartition(world, 50, -50), 0);
    ground = gwObject3DNew();
    gwNodeSetName(ground, "ground");
    // The terrain covers x 0 to 50 and z -50 to 0, exactly cell 0, 0; the other three cells have
    // no ground.
    gwNodeSetModel(ground, flatTerrain(0, -50, 50, 0));
    gwNodeSetCanModify(ground, 1);
    gwNodeSetActive(ground, 1);
    ASSERT_EQ(gwNodeAddChild(world, ground), 0);
    gwSceneUpdate();
    ASSERT_EQ(qDecInit(world), 0);
  }
  QDecCraterSettings crater(float x, float z, float radius) {
    QDecCraterSettings s;
    qDecGetCraterDefaults(&s);
    s.x = x;
    s.z = z;
    s.radius = radius;
    s.flags = 0;  // plain colours: no texture is loaded here
    return s;
  }
  static int featureNodes() {
    int n = 0;
    // Entries marked removed can still be linked in the list, so they are skipped.
    for (gwListEntry* e = gwListFirst(kGwListAll); e; e = e->next)
      if (e->node && !e->removed && std::strcmp(e->node->name, "QDEC_FEATURE") == 0) ++n;
    return n;
  }
  gwPartitionCell* cell() { return gwWorldGetCell(world, 0, 0); }
  gwNode* world = nullptr;
  gwNode* ground = nullptr;
};

TEST_F(Craters, CraterCutsTheTerrainAndSinksABowlIntoTheHole) {
  QDecCraterSettings s = crater(25, -25, 8);
  ASSERT_EQ(qDecCreateCrater(&s), 0);
  gwSceneUpdate();
  EXPECT_EQ(featureNodes(), 1);
  gwNode* bowl = gwListFindByName(kGwListAll, "QDEC_FEATURE");
  ASSERT_NE(bowl, nullptr);
  ASSERT_NE(bowl->model, nullptr);
  EXPECT_GE(bowl->model->polygonCount, 2 * 7) << "a ring of quads and a fan";
  EXPECT_LT(bowl->modelBox[1], -4.0f) << "the bowl lies below the ground";
  // The square measures 50 * 50 = 2500. A full circle of radius 8 would remove about 201, and a
  // rim of straight edges inside it removes a little less.
  const double hole = 2500.0 - areaXZ(ground->model);
  EXPECT_GT(hole, 150.0);
  EXPECT_LT(hole, 3.1416 * 64);
  // The cell's count, the log and the list of patched nodes are kept separately and must agree.
  EXPECT_EQ(cell()->featureCount, 1);
  EXPECT_EQ(qDecFeatureCount(), 1);
  EXPECT_EQ(qDecPatchedNodeCount(), 1);
}

TEST_F(Craters, ACraterOverTheCellsEdgeIsMovedInside) {
  // The rim would reach 48 + 8 = 56 in a cell 50 wide. The shift is 48 + 8 - 50 + 1 = 7, which
  // puts the centre at 41 and the rim at 49. The half metre of slack allows for a rim without a
  // point due east.
  QDecCraterSettings s = crater(48, -25, 8);
  ASSERT_EQ(qDecCreateCrater(&s), 0);
  gwNode* bowl = gwListFindByName(kGwListAll, "QDEC_FEATURE");
  ASSERT_NE(bowl, nullptr);
  EXPECT_LE(bowl->modelBox[3], 50.0f);
  EXPECT_NEAR(bowl->modelBox[3], 41 + 8, 0.5) << "moved by dx + r - width + 1";
}

TEST_F(Craters, CrowdedOrFullCellsRefuseFeatures) {
  gwWorldSetPartitionMaxDECFeatureCount(world, 2);
  // The first crater covers x 7 to 13 and the near one 16 to 22, a gap of 3. The other two are 24
  // or more from their neighbours, so the last one is refused for the count alone.
  QDecCraterSettings a = crater(10, -10, 3), near = crater(19, -10, 3), b = crater(40, -40, 3), c = crater(10, -40, 3);
  ASSERT_EQ(qDecCreateCrater(&a), 0);
  gwSceneUpdate();
  EXPECT_EQ(qDecCreateCrater(&near), -1) << "rim boxes within 5 m";
  ASSERT_EQ(qDecCreateCrater(&b), 0);
  gwSceneUpdate();
  EXPECT_EQ(qDecCreateCrater(&c), -1) << "the cell holds its maximum";
  EXPECT_EQ(qDecFeatureCount(), 2);
}

TEST_F(Craters, NoTerrainUnderTheRimChangesNothing) {
  // This point is inside the world but in a cell without terrain.
  QDecCraterSettings s = crater(75, -75, 5);
  EXPECT_EQ(qDecCreateCrater(&s), -1);
  EXPECT_EQ(featureNodes(), 0);
  EXPECT_EQ(qDecFeatureCount(), 0);
}

TEST_F(Craters, AVetoKeepsTheLogUntouched) {
  qDecCraterVeto = [](QDecCraterSettings*) { return 0; };
  QDecCraterSettings s = crater(25, -25, 5);
  EXPECT_EQ(qDecCreateCrater(&s), -1);
  EXPECT_EQ(qDecFeatureCount(), 0);
  EXPECT_EQ(ground->model->polygonCount, 25);
}

TEST_F(Craters, RimCountsAndSizesFromOutsideAreChecked) {
  // NaN makes every ordered comparison false, so a test written as radius <= 0 would let it
  // through.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Bad {
    int32_t points;
    float radius;
  } cases[] = {{2, 5}, {-7, 5}, {0, 5}, {100000000, 5}, {kQDecMaxRimPoints + 1, 5}, {7, nan}, {7, -3}, {7, 0}};
  for (const Bad& b : cases) {
    QDecCraterSettings s = crater(25, -25, b.radius);
    s.points = b.points;
    // The instancing call is used directly, so these values have to be refused there and not just
    // in qDecCreateCrater.
    EXPECT_EQ(qDecInstanceCrater(&s, 0), -1) << b.points << " points, radius " << b.radius;
  }
  EXPECT_EQ(qDecFeatureCount(), 0);
  EXPECT_EQ(ground->model->polygonCount, 25);
}

TEST_F(Craters, ASavedCraterNamesItsMaterialByIndexAndComesBack) {
  QDecCraterSettings s = crater(25, -25, 6);
  // The file holds the material's index, because a pointer would mean nothing in the rebuilt
  // scene.
  s.material = gModMaterialIndex(gModPolyMaterial(&ground->model->polygons[0]));
  s.user = 77;
  ASSERT_EQ(qDecCreateCrater(&s), 0);
  const double cut = areaXZ(ground->model);
  ASSERT_EQ(qSaveGame("craters.sav", 3), 1);

  CQArchive ar;
  ASSERT_EQ(ar.Open("craters.sav"), 1);
  ASSERT_GE(ar.FindEntry("qDEClient/Dummy"), 0);
  const int i = ar.FindEntry("qDEClient/Crater0");
  ASSERT_GE(i, 0);
  // Four bytes of type come before 48 bytes of settings. That is why the checks add 4 to the
  // offsets of the material, 8, and the user value, 36.
  ASSERT_EQ(ar.Entry(i)->size, 52u);
  uint8_t bytes[52];
  uint32_t size = sizeof bytes;
  ar.ReadEntry(i, bytes, &size);
  ar.Close();
  EXPECT_EQ(qUtlGetLE32(bytes), 1u);
  EXPECT_EQ(static_cast<int32_t>(qUtlGetLE32(bytes + 4 + 8)), s.material);
  EXPECT_EQ(qUtlGetLE32(bytes + 4 + 36), 77u);

  // A fresh mission: the same terrain, uncut, then the saved game.
  qDecShutdown();
  // The save manager from SetUp keeps running; only the scene is replaced, and buildScene starts
  // the crater module again.
  gClsSceneFree();
  gClsInit();
  buildScene();
  EXPECT_EQ(featureNodes(), 0);
  ASSERT_EQ(qSaveRestore("craters.sav", 3), 1);
  EXPECT_EQ(featureNodes(), 1);
  ASSERT_EQ(qDecFeatureCount(), 1);
  QDecCraterSettings back{};
  qDecDecodeCrater(qDecFeatureAt(0)->settings, &back);
  EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
  // Equal area shows that the restore cut the new terrain again and did not just bring back the
  // bowl and the log.
  EXPECT_NEAR(areaXZ(ground->model), cut, 1e-3);
}

TEST_F(Craters, BadSavedEntriesAreRefused) {
  uint8_t bytes[52] = {};
  // Here 0 means refused. The entry is one byte short of 52.
  EXPECT_EQ(qDecLoadFeature(nullptr, "x", bytes, 51, 0), 0);
  qUtlPutLE32(bytes, 1);
  qUtlPutLE32(bytes + 8, 0xFFFFFFF0u);  // a rim of -16 points
  EXPECT_EQ(qDecLoadFeature(nullptr, "x", bytes, 52, 0), 0);
  qUtlPutLE32(bytes, 3);
  EXPECT_EQ(qDecLoadFeature(nullptr, "x", bytes, 52, 0), 0);
  EXPECT_EQ(qDecFeatureCount(), 0);
  EXPECT_EQ(featureNodes(), 0);
}

TEST_F(Craters, SavingWithAnEmptyLogWritesOnlyTheResetEntry) {
  ASSERT_EQ(qSaveGame("empty.sav", 3), 1);
  CQArchive ar;
  ASSERT_EQ(ar.Open("empty.sav"), 1);
  EXPECT_GE(ar.FindEntry("qDEClient/Dummy"), 0);
  // A missing entry gives a negative index, so 0 counts as found.
  EXPECT_LT(ar.FindEntry("qDEClient/Crater0"), 0);
  ar.Close();
}

class QuickSand : public Craters {
 protected:
  void SetUp() override {
    // The file is written before the base SetUp, because the module starts in there and takes its
    // quicksand settings from it.
    tree.write("game/declient.qrd", "(QUICK_SAND (POINTS 8 RADIUS 6.0 DEPTH 2.0))");
    Craters::SetUp();
  }
};

TEST_F(QuickSand, BowlAndSurfaceAreBuiltCompactedAndBound) {
  QDecQuickSandSettings q;
  qDecGetQuickSandDefaults(&q);
  EXPECT_EQ(q.points, 8);
  EXPECT_FLOAT_EQ(q.radius, 6.0f);
  q.x = 25;
  q.z = -25;
  ASSERT_EQ(qDecCreateQuickSand(&q), 0);
  gwSceneUpdate();
  // Quicksand makes two nodes, the bowl and its surface, but only one entry in the log.
  EXPECT_EQ(featureNodes(), 2);
  for (gwListEntry* e = gwListFirst(kGwListAll); e; e = e->next) {
    if (!e->node || e->removed || std::strcmp(e->node->name, "QDEC_FEATURE") != 0) continue;
    QModel3D* m = e->node->model;
    ASSERT_NE(m, nullptr);
    EXPECT_GT(m->polygonCount, 0);
    EXPECT_GT(m->groupCount, 0) << "material groups made by the compaction";
    EXPECT_TRUE(e->node->flags & kGwNodeHasModelBox);
    // A radius of 6 spans about 12; the limit of 10 leaves room for a rim with eight corners.
    EXPECT_GT(e->node->modelBox[3] - e->node->modelBox[0], 10.0f) << "the box of its polygons";
  }
  EXPECT_EQ(qDecFeatureCount(), 1);
  EXPECT_EQ(qDecFeatureAt(0)->type, kQDecQuickSand);
}

TEST_F(Craters, QuickSandIsOffWithoutItsSection) {
  QDecQuickSandSettings q;
  qDecGetQuickSandDefaults(&q);
  // The plain fixture writes no settings file. The defaults can still be asked for, but creating
  // is refused.
  q.x = 25;
  q.z = -25;
  EXPECT_EQ(qDecCreateQuickSand(&q), -1);
}

}  // namespace
