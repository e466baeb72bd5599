// AI ground-vehicle tests: a level world, path nets read from text, AI
// vehicles on them, a manual clock and a stand-in for the player's vehicle.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../veh_basic/veh_basic_support.h"
#include "AiPathNet.h"
#include "AiVehicleController.h"

namespace aivehtest {

using vehtest::kDt;

inline float& clock() {
  static float now = 0.0f;
  return now;
}
inline CQVehicle*& target() {
  static CQVehicle* vehicle = nullptr;
  return vehicle;
}
inline float clockOfTest() { return clock(); }
inline CQVehicle* targetOfTest() { return target(); }

inline float distance2D(const QVec3& a, const QVec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

class AiVehicleTest : public vehtest::VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    newWorld();
    floor(0, -512, 512, 0, 0.0f);
    clock() = 0.0f;
    target() = nullptr;
    CQAiVehicleController::clockSource = clockOfTest;
    CQAiVehicleController::targetSource = targetOfTest;
  }
  void TearDown() override {
    // The vehicles let go of their temporary nodes before the nets go.
    vehicles.clear();
    AiPathNetsFreeAll();
    CQAiVehicleController::clockSource = MissionGetTime;
    CQAiVehicleController::targetSource = GamePlayerVehicle;
    target() = nullptr;
    VehicleTest::TearDown();
  }

  // A path net of that number from the keys inside its outer list.
  static CQAiPathNet* net(int32_t number, const std::string& keys) {
    vehtest::Tree t("( " + keys + " )");
    EXPECT_NE(t.root, nullptr) << keys;
    return static_cast<CQAiPathNet*>(AiPathNetRead(number, t.root, "course"));
  }

  // An AI vehicle for net number, placed at `at` heading along -z, then its
  // set-up keys read (which binds it to its net).
  CQBasicVehicle* aiVehicle(const char* name, int32_t number, const std::string& setup = "",
                            const QVec3& at = {256.0f, 0.0f, -256.0f}, float heading = 0.0f) {
    auto* c = new CQAiVehicleController(nullptr, number);
    auto* v = new CQBasicVehicle(c, model(name));
    vehicles.emplace_back(v);
    vehtest::Tree dynamics("");
    EXPECT_TRUE(v->ReadDynamics(dynamics.root, name, "tank"));
    v->SetPlacement(&at, heading);
    vehtest::Tree keys(setup.empty() ? "" : "( " + setup + " )");
    c->ReadSetup(keys.root);
    c->ResetState();
    return v;
  }
  static CQAiVehicleController* ai(CQBasicVehicle* v) { return v->controller->AsAiVehicleController(); }
};

}  // namespace aivehtest
