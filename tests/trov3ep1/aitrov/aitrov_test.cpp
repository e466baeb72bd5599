// An AI pilot at the controls of a real Trov: its orders steer along a path,
// its Trov controller smooths the throttle, and the test moves the Trov by
// that throttle until a region trigger of the pilot sets its valve.
#include <gtest/gtest.h>

#include "AiNetwork.h"
#include "AiPilot.h"
#include "AiProgram.h"
#include "AiState.h"
#include "AiTrovPilot.h"
#include "Valve.h"
#include "walker_support.h"

namespace {

// Holds every point beyond a line across the Trov's way.
struct Gate : CQAiNetwork {
  Gate(float z) : CQAiNetwork(20001), z(z) {}
  const char* GetName() override { return "reg_inside_gate"; }
  bool Contains(const QVec3& p) override { return p.z < z; }
  float z;
};

// Steers along the pilot's path to its destination.
class DriveState : public CQAiState {
 public:
  using CQAiState::CQAiState;
  void Update(float) override {
    CQAiPilot* pilot = Pilot();
    QVec3 at, forward;
    if (!AiWorld().VehiclePosition(pilot->Vehicle(), &at)) return;
    AiWorld().VehicleForward(pilot->Vehicle(), &forward);
    const CQAiPathStep step = pilot->path.Step(at, forward, 2.0f);
    pilot->Controls()->SetThrottle(step.throttle);
    pilot->Controls()->SetTurn(step.turn);
  }
};

class DriveDef : public CQAiStateDef {
 public:
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override {
    return AiBuildState<DriveState>(buffer, order);
  }
};

class AiTrov : public walkertest::WalkerTest {
 protected:
  void TearDown() override {
    AiThinkDisable();
    ValveDeleteAll();
    WalkerTest::TearDown();
  }
};

TEST_F(AiTrov, DrivesIntoATriggerRegionAndSetsItsValve) {
  ground(0.0f);
  CQAiParams record;
  record.block.alwaysActive = 1;
  auto owned = std::make_unique<CQAiTrovPilot>(nullptr, nullptr, &record);
  CQAiTrovPilot* pilot = owned.get();
  CQTrovData* d = data();
  ASSERT_NE(d, nullptr);
  CQTrov* t = CQTrov::Create(d, pilot, d->GetConfiguration(0), "ai01");
  d->Release();
  ASSERT_NE(t, nullptr);
  controllers.push_back(std::move(owned));
  trovs.emplace_back(t);
  ASSERT_EQ(pilot->Vehicle(), t);

  QVec3 at{kCentreX, 0.0f, kCentreZ + 60.0f};
  t->SetPlacement(&at, 0.0f);
  settle(t, 2);
  QVec3 forward{0, 0, -1};
  t->GetForward(&forward);
  forward.y = 0.0f;
  const float length = std::sqrt(forward.x * forward.x + forward.z * forward.z);
  ASSERT_GT(length, 0.5f);
  forward = {forward.x / length, 0.0f, forward.z / length};
  ASSERT_LT(forward.z, -0.9f) << "the walker faces -z at heading 0";

  Gate gate(kCentreZ + 20.0f);
  CQValve* reached = CQValve::GetOrCreate("gate_reached");
  CQAiTrigger trigger(CQAiTrigger(), reached);
  trigger.flags = CQAiTrigger::kEnabled | CQAiTrigger::kValue;
  trigger.region = &gate;
  trigger.regionBits = CQAiTrigger::kInside;
  pilot->triggers.Add(trigger);

  DriveDef drive;
  pilot->ClearOrders();
  pilot->PushState(AiHoldProgram(), &drive);
  const QVec3 goal{at.x + forward.x * 80.0f, at.y, at.z + forward.z * 80.0f};
  AiPilotTrackBegin(pilot, at, goal, 20.0f);
  AiThinkEnable();

  const float dt = 1.0f / 30.0f, topSpeed = 15.0f;
  int enteredAt = -1;
  float peakThrottle = 0.0f;
  for (int frame = 0; frame < 600 && enteredAt < 0; ++frame) {
    ASSERT_TRUE(pilot->Think(dt));
    peakThrottle = std::max(peakThrottle, pilot->GetThrottle());
    at.x += forward.x * pilot->GetThrottle() * topSpeed * dt;
    at.z += forward.z * pilot->GetThrottle() * topSpeed * dt;
    t->SetPlacement(&at, 0.0f);
    settle(t, 1, dt);
    if (reached->GetValue() == 1) enteredAt = frame;
    if (enteredAt < 0) {
      const float* p = t->GetTargetableWorldPosition();
      ASSERT_NE(p, nullptr);
      // Outside the gate the valve stays clear (the frame's pass ran before the move).
      EXPECT_EQ(reached->GetValue(), 0);
    }
  }
  EXPECT_GT(peakThrottle, 0.5f);
  ASSERT_GE(enteredAt, 0) << "the Trov never reached the gate";
  EXPECT_LT(at.z, gate.z + 1.0f);
  EXPECT_GT(at.z, goal.z - 1.0f);
}

}  // namespace
