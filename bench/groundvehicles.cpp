// Ground vehicles on the reference scene's terrain: 32 tracked vehicles drive
// in circles under a steady throttle and turn. One iteration is one frame of
// their simulation (suspension, collision probes, steering and speed laws).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "BasicVehicle.h"
#include "VehicleSim.h"
#include "gcls.h"
#include "refscene.h"

namespace {

constexpr int kVehicles = 32;

// Field sets this before it builds a vehicle and clears it after the last one is gone. It is a
// global because benchWorld is installed as a plain function with no argument to find the scene
// by.
gwNode* gWorld = nullptr;
gwNode* benchWorld() { return gWorld; }
float benchGravity() { return 30.0f; }

// Fixed answers stand in for a pilot: the brain counts as running and the vehicle as active, while
// the commands are the throttle and turn that Field writes once.
class Driver : public CQBasicVehicleController {
 public:
  int Update(float) override { return 1; }
  bool IsBrainRunning() override { return true; }
  bool IsInactive() override { return false; }
};

gwNode* point(gwNode* parent, const char* name, float x, float y, float z) {
  gwNode* n = gwObject3DNew();
  gwNodeSetName(n, name);
  gwObject3DTranslate(n, x, y, z);
  gwObject3DAddChild(parent, n);
  return n;
}

// A tank's model: four supports under the corners, twelve collide points
// round the hull, a gun and a shadow.
gwNode* tankModel(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "tank%02d", i);
  gwNode* root = gwObject3DNew();
  gwNodeSetName(root, name);
  point(root, "shadow", 0, -1, 0);
  point(root, "gun", 0, 1.5f, -1);
  for (int s = 0; s < 4; ++s) {
    std::snprintf(name, sizeof name, "support%02d", s);
    // Bit 0 of s picks the side and bit 1 the end, so s = 2 lands at x -1.5, z 2.5.
    point(root, name, s & 1 ? 1.5f : -1.5f, -1.0f, s & 2 ? 2.5f : -2.5f);
  }
  for (int c = 0; c < 12; ++c) {
    std::snprintf(name, sizeof name, "collide%02d", c);
    const float side = c < 6 ? -1.6f : 1.6f;
    // c % 6 walks z from -2.5 to 2.5 on each side: c = 7 lands at x 1.6, z -1.5.
    point(root, name, side, 0.0f, -2.5f + static_cast<float>(c % 6));
  }
  return root;
}

struct Field {
  refscene::Scene scene;
  std::vector<std::unique_ptr<CQBasicVehicle>> vehicles;

  Field() : scene(makeOptions()) {
    gWorld = scene.world();
    CQBasicVehicle::worldSource = benchWorld;
    CQBasicVehicle::gravitySource = benchGravity;
    VehicleSetFrameTime(1.0f / 30.0f);
    for (int i = 0; i < kVehicles; ++i) {
      gwNode* n = tankModel(i);
      gwNodeAddChild(scene.world(), n);
      gwSceneUpdate();
      auto* c = new Driver;
      auto v = std::make_unique<CQBasicVehicle>(c, n);
      v->ReadDynamics(nullptr, n->name, "tank");
      c->SetupModel();
      c->ResetState();
      // Rows of eight, 40 apart: vehicle 10 stands at x 2080, z -2040.
      const float x = 2000.0f + 40.0f * static_cast<float>(i % 8), z = -2000.0f - 40.0f * static_cast<float>(i / 8);
      // The origin starts two units above the ground, because the supports hang one unit below it.
      const QVec3 at{x, refscene::Scene::groundHeight(x, z) + 2.0f, z};
      v->SetPlacement(&at, 0.2f * static_cast<float>(i));
      c->throttle = 0.8f;
      c->turn = i & 1 ? 0.5f : -0.5f;
      vehicles.push_back(std::move(v));
    }
    gwSceneUpdate();
  }
  ~Field() {
    // The vehicles go while worldSource still answers; only then are the source and the world
    // pointer cleared.
    vehicles.clear();
    CQBasicVehicle::worldSource = nullptr;
    gWorld = nullptr;
  }
  static refscene::Options makeOptions() {
    refscene::Options o;
    o.objects = 64;
    return o;
  }
};

void BM_TrackStep32(benchmark::State& state) {
  Field field;
  for (auto _ : state) {
    for (auto& v : field.vehicles) SimulateStep(v.get());
  }
  int airborne = 0;
  // Read once after the loop, so the counter shows how the last frame ended and is no average over
  // the run.
  for (auto& v : field.vehicles) airborne += v->controller->airborne;
  state.counters["airborne"] = airborne;
}

}  // namespace

BENCHMARK(BM_TrackStep32)->Unit(benchmark::kMicrosecond);
