// Ground-vehicle tests: a world of level or stepped ground built in the test,
// a vehicle model with its support, collide, gun and fire-point nodes, a
// controller that drives whenever asked, and the engine sounds when wanted.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../../gameq/qClass/scene_support.h"
#include "BasicVehicle.h"
#include "GameState.h"
#include "Mission.h"
#include "VehicleSim.h"
#include "gmod.h"
#include "qerr.h"
#include "qrdr.h"
#include "qsnd_internal.h"
#include "qutl_sys.h"
#include "sound_set.h"

namespace vehtest {

constexpr float kGravity = 30.0f;
constexpr float kDt = 1.0f / 30.0f;

inline gwNode*& testWorld() {
  static gwNode* world = nullptr;
  return world;
}
inline gwNode* worldOfTest() { return testWorld(); }
inline float gravityOfTest() { return kGravity; }

// A brain that always thinks and lets the simulation run.
class DriveController : public CQBasicVehicleController {
 public:
  int Update(float) override { return 1; }
  bool IsBrainRunning() override { return true; }
  bool IsInactive() override { return inactive; }
  bool inactive = false;
};

// A reader tree from text; freed by the holder.
struct Tree {
  explicit Tree(const std::string& text)
      : root(text.empty() ? nullptr : qRdrParseMemory("dynamics", text.data(), text.size())) {}
  ~Tree() { qRdrFree(root); }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  QRdrNode* root;
};

// The vehicle model's points: four supports under the corners, twelve collide
// points round the hull, each collide node at a place that names its number.
inline QVec3 supportAt(int i) { return {i & 1 ? 1.5f : -1.5f, -1.0f, i & 2 ? 2.5f : -2.5f}; }
inline QVec3 collideAt(int n) { return {static_cast<float>(n) * 0.1f, 0.5f, -3.0f + static_cast<float>(n) * 0.5f}; }

struct ModelSpec {
  bool supports = true;
  int collides = 12;  // nodes 00 up to this number less one
  bool sideFirePoints = true;
  bool centreFirePoint = true;
};

class VehicleTest : public scenetest::StoredSceneTest {
 protected:
  void SetUp() override {
    StoredSceneTest::SetUp();
    CQBasicVehicle::worldSource = worldOfTest;
    CQBasicVehicle::gravitySource = gravityOfTest;
    VehicleSetFrameTime(kDt);
  }
  void TearDown() override {
    vehicles.clear();
    ReleaseAllEngineSounds();
    FreeBasicVehicleCameras();
    if (sounds) qsndTestForget();
    CQBasicVehicle::worldSource = MissionGetWorld;
    CQBasicVehicle::gravitySource = GameWorldGravity;
    testWorld() = nullptr;
    qSysFreeSettings();
    qRdrShutdownPaths();
    StoredSceneTest::TearDown();
  }

  gwNode* newWorld() {
    gwNode* w = gwWorldNew();
    gwWorldSetExtents(w, 512, -512);
    gwWorldSetPartition(w, 64, -64);
    testWorld() = w;
    return w;
  }
  // A level square at height y over x0..x1, z0..z1 of a surface class. Plain
  // ground is class 6: a material of class 0 would take the class of the
  // first like material with one.
  static void floor(float x0, float z0, float x1, float z1, float y, int surfaceType = 6) {
    const QVec3 corners[4] = {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
    surface(corners, surfaceType);
  }
  // A four-cornered surface facing up, filed in the test world.
  static void surface(const QVec3 corners[4], int surfaceType) {
    QModel3D* m = gModNewModel();
    QMaterial t{};
    gModMaterialDefaults(&t);
    t.surfaceType = surfaceType;
    QMaterial* mat = gModInternMaterial(&t);
    QIdSet zone{0, {kQIdAny, kQIdAny, kQIdAny}};
    EXPECT_EQ(gModAddPolygon(m, 4, corners, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 0, 0, &zone, nullptr), 0);
    gwNode* n = gwObject3DNew();
    gwNodeSetName(n, "ground");
    gwNodeSetModel(n, m);
    gwSceneUpdate();
    EXPECT_EQ(gwNodeAddChild(testWorld(), n), 0);
    gwSceneUpdate();
  }

  static gwNode* child(gwNode* parent, const char* name, const QVec3& at) {
    gwNode* n = gwObject3DNew();
    gwNodeSetName(n, name);
    gwObject3DTranslate(n, at.x, at.y, at.z);
    gwObject3DAddChild(parent, n);
    return n;
  }

  // The vehicle's model, filed in the world when there is one.
  static gwNode* model(const char* name, const ModelSpec& spec = {}) {
    gwNode* root = gwObject3DNew();
    gwNodeSetName(root, name);
    child(root, "body", {0, 0, 0});
    child(root, "turret", {0, 1, 0});
    child(root, "shadow", {0, -1, 0});
    gwNode* gun = child(root, "gun", {0.0f, 1.5f, -1.0f});
    if (spec.centreFirePoint) child(gun, "fpnt_c", {0.0f, 0.0f, -4.0f});
    if (spec.sideFirePoints) {
      child(gun, "fpnt_l", {0.5f, 0.1f, -3.0f});
      child(gun, "fpnt_r", {-0.5f, 0.1f, -3.0f});
    }
    char n[24];
    for (int i = 0; spec.supports && i < 4; ++i) {
      std::snprintf(n, sizeof n, "support%02d", i);
      child(root, n, supportAt(i));
    }
    for (int i = 0; i < spec.collides; ++i) {
      std::snprintf(n, sizeof n, "collide%02d", i);
      child(root, n, collideAt(i));
    }
    if (testWorld()) gwNodeAddChild(testWorld(), root);
    gwSceneUpdate();
    return root;
  }

  // A vehicle on a new model under a driving controller, its type keys read
  // from the text and (unless setUp is false) its model set up; owned by the test.
  CQBasicVehicle* vehicle(const char* name, const std::string& keys = "", const ModelSpec& spec = {},
                          bool setUp = true) {
    auto* c = new DriveController;
    auto* v = new CQBasicVehicle(c, model(name, spec));
    vehicles.emplace_back(v);
    Tree t(keys);
    EXPECT_TRUE(v->ReadDynamics(t.root, name, "tank"));
    if (setUp) c->SetupModel();
    c->ResetState();
    return v;
  }
  static DriveController* brain(CQBasicVehicle* v) { return static_cast<DriveController*>(v->controller); }

  // Frames of the vehicle's own update.
  static void drive(CQBasicVehicle* v, int frames) {
    for (int i = 0; i < frames; ++i) v->Update(kDt);
  }
  static QVec3 at(CQBasicVehicle* v) {
    const float* p = v->Position();
    return {p[0], p[1], p[2]};
  }

  void withSounds(const std::vector<std::string>& names) {
    sounds = true;
    trovtest::openSoundSet(tree, names);
  }

  std::vector<std::unique_ptr<CQBasicVehicle>> vehicles;
  bool sounds = false;
};

}  // namespace vehtest
