// Trov tests on the generated walker: its vehicle library, definition and
// gaits in a headless game tree, a world of flat or sloped ground, and a
// Trov made from them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "../../gameq/qClass/scene_support.h"
#include "../trov/motion_support.h"
#include "../trov/type_data_support.h"
#include "Detail.h"
#include "GameState.h"
#include "Mission.h"
#include "Trov.h"
#include "TrovConfig.h"
#include "TrovData.h"
#include "TrovLib.h"
#include "TrovParts.h"
#include "TrovSkis.h"
#include "Vehicle.h"
#include "WeaponType.h"
#include "gmod.h"
#include "qrdr.h"
#include "qutl_clock.h"
#include "qutl_misc.h"
#include "qutl_sys.h"
#include "qvid.h"
#include "qwep.h"
#include "walker.h"

namespace walkertest {

constexpr int kChassis = 5;
constexpr float kGravity = 30.0f;

inline gwNode*& testWorld() {
  static gwNode* world = nullptr;
  return world;
}
inline gwNode* worldOfTest() { return testWorld(); }
inline float gravityOfTest() { return kGravity; }

// A controller that keeps the throttle and turn it is given.
class HeldController : public CQController {
 public:
  float GetThrottle() override { return throttle; }
  void SetThrottle(float v) override { throttle = v; }
  float GetTurn() override { return turn; }
  void SetTurn(float v) override { turn = v; }
  float throttle = 0.0f, turn = 0.0f;
};

// The fixture's weapon types under a "weapons" node of the world, with extra
// types added to its ballistics list.
inline void loadFixtureWeapons(gwNode* world, const std::string& extra = "") {
  std::ifstream in(std::string(TROV_FIXTURES_DIR) + "/weapons/weapons.qrd");
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  if (!extra.empty()) text.insert(text.rfind("))"), extra);
  gwNode* parent = gwObject3DNew();
  gwNodeSetName(parent, "weapons");
  gwNodeSetActive(parent, 1);
  ASSERT_EQ(gwNodeAddChild(world, parent), 0);
  qWepInit();
  QRdrNode* t = qRdrParseMemory("weapons.qrd", text.data(), text.size());
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(qWepLoadTypesFromTree(parent, t, CreateWeaponTypeInfo), 0);
}

// Releases what loadFixtureWeapons made.
inline void unloadFixtureWeapons() {
  qWepClearAllProjectiles();
  qWepUnloadTypes(FreeWeaponTypeInfo);
  qWepResetHitRecords();
}

// One frame of the weapon engine on the manual clock.
inline void weaponFrame(uint32_t ms = 33) {
  platTestAdvanceClock(ms);
  qUtlClockTick();
  weapon_tick(qWepTickNode());
  gwSceneUpdate();
  ++qVidFrameCount;
}

class WalkerTest : public scenetest::StoredSceneTest {
 protected:
  void SetUp() override {
    StoredSceneTest::SetUp();
    qSysSetRegistryPath("Halcyra", "Trovlancer 3 EP1", "1.0");
    ASSERT_EQ(DetailInit(nullptr), 1);
    name = TrovLibGetChassisName(kChassis);
    std::filesystem::create_directories(tree.game() / "anims");
    motiontest::writeScripts(tree, name);
    qSIScriptPaths = qUtlPathListNew("anims");
    library();
    typedatatest::defineChassis(kChassis, trovgen::WalkerDefinition(name));
    CQTrov::worldSource = worldOfTest;
    CQTrov::gravitySource = gravityOfTest;
    CQTrov::LoadClassResources();
    qUtlSeedRand(7);
  }
  void TearDown() override {
    trovs.clear();
    CQTrov::worldSource = MissionGetWorld;
    CQTrov::gravitySource = GameWorldGravity;
    testWorld() = nullptr;
    CQTrovData::FreeAll();
    TrovLibUnload();
    if (qSIScriptPaths) qSIScriptPaths = qUtlPathListFree(qSIScriptPaths);
    qSysFreeSettings();
    qRdrShutdownPaths();
    qUtlPathListFreeDefault();
    StoredSceneTest::TearDown();
  }

  // The walker's two levels as the chassis's vehicle library, and its skins.
  void library() {
    freshScene();
    trovgen::BuildWalkerWorld(name);
    ASSERT_EQ(gClsWriteArchive("scene.qbd"), 0);
    typedatatest::makeVehicleLibrary(tree);
    freshScene();
    typedatatest::makeSkinArchives(tree);
    ASSERT_TRUE(TrovLibLoad());
  }

  // A world (x 0..256, z -256..0) whose ground rises toward -z at the angle
  // (degrees) through height 0 at its centre line z = -128.
  static constexpr float kCentreX = 128.0f, kCentreZ = -128.0f;
  gwNode* ground(float degrees) {
    gwNode* w = gwWorldNew();
    gwWorldSetExtents(w, 256, -256);
    gwWorldSetPartition(w, 64, -64);
    const float rise = std::tan(degrees * 3.14159265f / 180.0f);
    const float h = 128.0f * rise;
    const QVec3 corners[4] = {{0.0f, h, -256.0f}, {0.0f, -h, 0.0f}, {256.0f, -h, 0.0f}, {256.0f, h, -256.0f}};
    addSurface(w, "ground", corners, 0);
    testWorld() = w;
    slope = rise;
    return w;
  }
  // A level world of 10 m quads over x0..x1, z0..z1 at height 0 whose ground
  // craters can cut (the Trovs walk on it).
  static gwNode* gridGround(float x0, float z0, float x1, float z1) {
    gwNode* w = gwWorldNew();
    gwWorldSetExtents(w, 256, -256);
    gwWorldSetPartition(w, 64, -64);
    QModel3D* m = gModNewModel();
    QMaterial t{};
    gModMaterialDefaults(&t);
    QMaterial* mat = gModInternMaterial(&t);
    for (float x = x0; x < x1; x += 10) {
      for (float z = z0; z < z1; z += 10) {
        const QVec3 pos[4] = {{x, 0, z}, {x, 0, z + 10}, {x + 10, 0, z + 10}, {x + 10, 0, z}};
        QIdSet zone{0, {kQIdAny, kQIdAny, kQIdAny}};
        EXPECT_EQ(gModAddPolygon(m, 4, pos, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 0, 0, &zone, nullptr), 0);
      }
    }
    gwNode* n = gwObject3DNew();
    gwNodeSetName(n, "ground");
    gwNodeSetModel(n, m);
    gwNodeSetCanModify(n, 1);
    gwNodeSetActive(n, 1);
    EXPECT_EQ(gwNodeAddChild(w, n), 0);
    gwSceneUpdate();
    testWorld() = w;
    return w;
  }
  // A level square at height y over x0..x1, z0..z1 of the given surface type.
  static void addFloor(gwNode* w, float x0, float z0, float x1, float z1, float y, int surfaceType) {
    const QVec3 corners[4] = {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
    addSurface(w, "floor", corners, surfaceType);
  }
  // A four-cornered surface facing up, filed in the world.
  static void addSurface(gwNode* w, const char* surfaceName, const QVec3 corners[4], int surfaceType) {
    QModel3D* m = gModNewModel();
    QMaterial t{};
    gModMaterialDefaults(&t);
    t.surfaceType = surfaceType;
    QMaterial* mat = gModInternMaterial(&t);
    QIdSet zone{0, {kQIdAny, kQIdAny, kQIdAny}};
    EXPECT_EQ(gModAddPolygon(m, 4, corners, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 0, 0, &zone, nullptr), 0);
    gwNode* n = gwObject3DNew();
    gwNodeSetName(n, surfaceName);
    gwNodeSetModel(n, m);
    gwSceneUpdate();
    EXPECT_EQ(gwNodeAddChild(w, n), 0);
    gwSceneUpdate();
  }
  // The ground's height under (x, z).
  float groundAt(float, float z) const { return -slope * (z - kCentreZ); }

  CQTrovData* data() { return typedatatest::acquireQuiet(kChassis); }

  // A Trov settled for a few frames at the centre of level ground.
  CQTrov* standing() {
    ground(0.0f);
    CQTrov* t = make();
    if (!t) return nullptr;
    const QVec3 at{kCentreX, 0.0f, kCentreZ};
    t->SetPlacement(&at, 0.0f);
    settle(t, 3);
    return t;
  }

  // A Trov of the walker; owned by the test.
  CQTrov* make(const char* trovName = "walker01") {
    CQTrovData* d = data();
    EXPECT_NE(d, nullptr);
    if (!d) return nullptr;
    CQTrovConfig* config = d->GetConfiguration(0);
    EXPECT_NE(config, nullptr);
    auto controller = std::make_unique<HeldController>();
    CQTrov* t = CQTrov::Create(d, controller.get(), config, trovName);
    d->Release();
    if (!t) return nullptr;
    controllers.push_back(std::move(controller));
    trovs.emplace_back(t);
    return t;
  }

  // Frames of the body at 30 per second.
  static void settle(CQTrov* t, int frames, float dt = 1.0f / 30.0f) {
    for (int i = 0; i < frames; ++i) t->UpdateBody(dt);
  }

  static QVec3 worldOf(gwNode* n) {
    gwNodeUpdateSubtree(gwNodeGetRoot(n));
    QVec3 p{0, 0, 0};
    gwNodeGetWorldPosition(n, &p);
    return p;
  }

  std::string name;
  float slope = 0.0f;
  std::vector<std::unique_ptr<CQController>> controllers;
  std::vector<std::unique_ptr<CQTrov>> trovs;
};

}  // namespace walkertest
