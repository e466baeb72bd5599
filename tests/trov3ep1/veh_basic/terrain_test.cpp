// A tracked vehicle on the reference scene's generated terrain: it drives
// across a raised platform, off its edge and on over the rolling ground; a
// golden image shows one standing tilted on the slope.
// Set TROV_UPDATE_GOLDEN=1 to write the image anew.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "BasicVehicle.h"
#include "Mission.h"
#include "GameState.h"
#include "VehicleSim.h"
#include "gcls.h"
#include "gmod.h"
#include "golden.h"
#include "refscene.h"
#include "trov_test.h"

#ifdef TROV_VEHICLE_GOLDEN_DIR

namespace {

constexpr float kDt = 1.0f / 30.0f;
constexpr float kLimit = 0.5236f;

gwNode* gWorld = nullptr;
gwNode* worldOfScene() { return gWorld; }
float gravity() { return 30.0f; }

class Driver : public CQBasicVehicleController {
 public:
  int Update(float) override { return 1; }
  bool IsBrainRunning() override { return true; }
  bool IsInactive() override { return false; }
};

QMaterial* plainMaterial() {
  QMaterial t{};
  gModMaterialDefaults(&t);
  return gModInternMaterial(&t);
}

// A closed box (six faces facing out).
void addBox(QModel3D* m, float x0, float y0, float z0, float x1, float y1, float z1) {
  const float box[6] = {x0, y0, z0, x1, y1, z1};
  QMatrix identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  QVec3 c[8];
  qMtxTransformBox(&identity, box, c);
  static const int kFaces[6][4] = {{0, 4, 7, 3}, {0, 1, 5, 4}, {5, 1, 2, 6}, {7, 6, 2, 3}, {0, 3, 2, 1}, {4, 5, 6, 7}};
  QMaterial* mat = plainMaterial();
  for (const auto& f : kFaces) {
    const QVec3 pos[4] = {c[f[0]], c[f[1]], c[f[2]], c[f[3]]};
    QIdSet zone{0, {kQIdAny, kQIdAny, kQIdAny}};
    EXPECT_EQ(gModAddPolygon(m, 4, pos, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 0, 0, &zone, nullptr), 0);
  }
}

gwNode* point(gwNode* parent, const char* name, float x, float y, float z, QModel3D* model = nullptr) {
  gwNode* n = gwObject3DNew();
  gwNodeSetName(n, name);
  if (model) gwNodeSetModel(n, model);
  gwObject3DTranslate(n, x, y, z);
  gwObject3DAddChild(parent, n);
  return n;
}

// A tank: a hull and a turret with a long gun to show its tilt, supports
// under the corners and collide points round the hull.
gwNode* tank(const char* name) {
  gwNode* root = gwObject3DNew();
  gwNodeSetName(root, name);
  QModel3D* hull = gModNewModel();
  addBox(hull, -1.6f, -0.6f, -3.0f, 1.6f, 0.6f, 3.0f);
  point(root, "body", 0, 0, 0, hull);
  QModel3D* turret = gModNewModel();
  addBox(turret, -1.0f, 0.0f, -1.2f, 1.0f, 0.8f, 1.2f);
  addBox(turret, -0.15f, 0.3f, -4.5f, 0.15f, 0.5f, -1.2f);
  point(root, "turret", 0, 0.6f, 0, turret);
  point(root, "shadow", 0, -1, 0);
  char n[24];
  for (int s = 0; s < 4; ++s) {
    std::snprintf(n, sizeof n, "support%02d", s);
    point(root, n, s & 1 ? 1.5f : -1.5f, -1.0f, s & 2 ? 2.5f : -2.5f);
  }
  for (int c = 0; c < 12; ++c) {
    std::snprintf(n, sizeof n, "collide%02d", c);
    point(root, n, c < 6 ? -1.7f : 1.7f, 0.0f, -2.5f + static_cast<float>(c % 6));
  }
  return root;
}

class GroundTerrain : public trovtest::HeadlessTest {
 protected:
  void TearDown() override {
    // The vehicles go before the scene that holds their nodes.
    vehicles.clear();
    scene.reset();
    FreeBasicVehicleCameras();
    CQBasicVehicle::worldSource = MissionGetWorld;
    CQBasicVehicle::gravitySource = GameWorldGravity;
    gWorld = nullptr;
    HeadlessTest::TearDown();
  }
  void open(int w, int h) {
    refscene::Options o;
    o.width = w;
    o.height = h;
    o.cells = 4;
    o.objects = 0;
    scene = std::make_unique<refscene::Scene>(o);
    gWorld = scene->world();
    CQBasicVehicle::worldSource = worldOfScene;
    CQBasicVehicle::gravitySource = gravity;
    VehicleSetFrameTime(kDt);
  }
  CQBasicVehicle* vehicle(const char* name, float x, float z, float heading) {
    gwNode* n = tank(name);
    gwNodeAddChild(gWorld, n);
    gwSceneUpdate();
    auto* c = new Driver;
    vehicles.emplace_back(new CQBasicVehicle(c, n));
    CQBasicVehicle* v = vehicles.back().get();
    EXPECT_TRUE(v->ReadDynamics(nullptr, name, "tank"));
    c->SetupModel();
    c->ResetState();
    const QVec3 at{x, 400.0f, z};
    v->SetPlacement(&at, heading);
    return v;
  }
  static QVec3 at(CQBasicVehicle* v) { return {v->Position()[0], v->Position()[1], v->Position()[2]}; }

  std::unique_ptr<refscene::Scene> scene;
  std::vector<std::unique_ptr<CQBasicVehicle>> vehicles;
};

TEST_F(GroundTerrain, ATrackVehicleCrossesAPlatformEdgeAndTheRollingGround) {
  open(64, 48);
  // A platform 8 above the highest terrain under it, reaching to z = -130.
  const float x0 = 150.0f, x1 = 250.0f, z0 = -130.0f, z1 = -60.0f;
  float top = -1e9f;
  for (float x = x0; x <= x1; x += 5.0f)
    for (float z = z0; z <= z1; z += 5.0f) top = std::max(top, refscene::Scene::groundHeight(x, z));
  top += 8.0f;
  QModel3D* deck = gModNewModel();
  const QVec3 corners[4] = {{x0, top, z0}, {x0, top, z1}, {x1, top, z1}, {x1, top, z0}};
  QIdSet zone{0, {kQIdAny, kQIdAny, kQIdAny}};
  QMaterial* mat = plainMaterial();
  ASSERT_EQ(gModAddPolygon(deck, 4, corners, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 0, 0, &zone, nullptr), 0);
  gwNode* platform = gwObject3DNew();
  gwNodeSetName(platform, "platform");
  gwNodeSetModel(platform, deck);
  gwSceneUpdate();
  gwNodeAddChild(gWorld, platform);
  gwSceneUpdate();

  CQBasicVehicle* v = vehicle("crawler", 200.0f, -80.0f, 0.0f);  // heading -z, toward the edge
  CQBasicVehicleController* c = v->controller;
  EXPECT_NEAR(at(v).y, top + 0.1f, 1e-3f) << "placed on the platform";
  for (int i = 0; i < 10; ++i) v->Update(kDt);
  c->throttle = 1.0f;
  bool flew = false, hidShadow = false;
  for (int i = 0; i < 240; ++i) {
    v->Update(kDt);
    if (c->airborne) {
      flew = true;
      EXPECT_GE(c->angles.x, -kLimit - 1e-5f) << i;
      EXPECT_LE(c->angles.x, kLimit + 1e-5f) << i;
      EXPECT_LE(std::fabs(c->angles.z), kLimit + 1e-5f) << i;
      if (!(c->shadow->flags & kGwNodeActive)) hidShadow = true;
    }
  }
  EXPECT_TRUE(flew);
  EXPECT_TRUE(hidShadow);
  // Eight seconds on: far beyond the edge, riding the terrain.
  const QVec3 p = at(v);
  EXPECT_LT(p.z, z0 - 50.0f);
  EXPECT_NEAR(p.x, 200.0f, 0.5f);
  EXPECT_EQ(c->airborne, 0);
  EXPECT_NEAR(p.y, refscene::Scene::groundHeight(p.x, p.z) + 1.0f, 0.6f);
  EXPECT_TRUE(c->shadow->flags & kGwNodeActive);
}

TEST_F(GroundTerrain, AVehicleStandsTiltedOnTheSlope) {
  constexpr int kW = 128, kH = 96;
  open(kW, kH);
  // The steepest place of a coarse search, and the vehicle across it.
  float bestX = 0, bestZ = 0, bestSlope = -1;
  for (float x = 40.0f; x <= 360.0f; x += 8.0f) {
    for (float z = -360.0f; z <= -40.0f; z += 8.0f) {
      const float gx = refscene::Scene::groundHeight(x + 1, z) - refscene::Scene::groundHeight(x - 1, z);
      const float gz = refscene::Scene::groundHeight(x, z + 1) - refscene::Scene::groundHeight(x, z - 1);
      const float s = gx * gx + gz * gz;
      if (s > bestSlope) {
        bestSlope = s;
        bestX = x;
        bestZ = z;
      }
    }
  }
  const float gx = (refscene::Scene::groundHeight(bestX + 1, bestZ) - refscene::Scene::groundHeight(bestX - 1, bestZ)) / 2;
  const float gz = (refscene::Scene::groundHeight(bestX, bestZ + 1) - refscene::Scene::groundHeight(bestX, bestZ - 1)) / 2;
  CQBasicVehicle* v = vehicle("climber", bestX, bestZ, 0.0f);
  CQBasicVehicleController* c = v->controller;
  for (int i = 0; i < 90; ++i) v->Update(kDt);
  EXPECT_EQ(c->airborne, 0);
  // Heading 0 looks along -z: the nose rises where the ground rises toward
  // -z; it rolls positive where the ground rises toward +x.
  EXPECT_NEAR(c->angles.x, std::atan(-gz), 0.03f);
  EXPECT_NEAR(c->angles.z, std::atan(gx), 0.03f);
  EXPECT_GT(std::fabs(c->angles.x) + std::fabs(c->angles.z), 0.05f) << "a visible tilt";

  const QVec3 p = at(v);
  // From the right-hand side, a little above: the hull's pitch shows.
  scene->placeCamera(p.x + 9.0f, p.y + 2.5f, p.z, -0.2f, 1.5707964f);
  scene->render();
  EXPECT_EQ(trovtest::compareGolden(std::string(TROV_VEHICLE_GOLDEN_DIR) + "/tank_on_slope.trg", scene->pixels(), kW,
                                    kH),
            0);
}

}  // namespace

#endif
