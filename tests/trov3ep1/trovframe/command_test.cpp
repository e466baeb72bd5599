// A Trov's commands on the generated walker: the active pass, what still
// works while inactive, the sensor-range cycle and the controller's hook.
#include <gtest/gtest.h>

#include <vector>

#include "../trovbody/walker_support.h"

namespace {

class RecordingController : public walkertest::HeldController {
 public:
  void OnCommand(int command) override { seen.push_back(command); }
  std::vector<int> seen;
};

class CommandTest : public walkertest::WalkerTest {
 protected:
  CQTrov* withRecorder() {
    CQTrov* t = standing();
    if (!t) return nullptr;
    auto c = std::make_unique<RecordingController>();
    recorder = c.get();
    t->controller = c.get();
    controllers.push_back(std::move(c));
    return t;
  }
  RecordingController* recorder = nullptr;
};

TEST_F(CommandTest, SensorRangeCyclesThroughTheAlternateMode) {
  CQTrov* t = withRecorder();
  ASSERT_NE(t, nullptr);
  t->SetSensorRange(500.0f);
  struct Step {
    float range;
    bool alternate;
  } steps[] = {{1000.0f, false}, {500.0f, true}, {500.0f, false}, {1000.0f, false}};
  for (const Step& s : steps) {
    t->HandleCommand(113);
    EXPECT_FLOAT_EQ(t->sensorRange, s.range);
    EXPECT_EQ(t->radarAlternate != 0, s.alternate);
    EXPECT_EQ(TrovRadarAlertMode(t), s.alternate);
  }
  // A command computer lets it grow to 2000.
  t->equipment[6] = 1;
  t->HandleCommand(113);
  EXPECT_FLOAT_EQ(t->sensorRange, 2000.0f);
}

TEST_F(CommandTest, InactiveTrovOnlyTakesTheSecondPass) {
  CQTrov* t = withRecorder();
  ASSERT_NE(t, nullptr);
  t->heat = 1.0f;
  t->flag = 0;
  const int commands[] = {66, 58, 113, 81, 22};
  for (int c : commands) t->HandleCommand(c);
  EXPECT_FLOAT_EQ(t->heat, 1.0f);  // no coolant flush
  EXPECT_EQ(t->amsActive, 0);
  EXPECT_EQ(t->radarAlternate, 0);
  // Every id still reaches the controller, in order.
  EXPECT_EQ(recorder->seen, std::vector<int>(std::begin(commands), std::end(commands)));
  t->flag = 1;
  t->HandleCommand(66);
  EXPECT_FLOAT_EQ(t->heat, 0.0f);
  t->HandleCommand(58);
  EXPECT_EQ(t->amsActive, 1);
}

TEST_F(CommandTest, ShutdownTogglesAndIsRefusedDuringAHeatShutdown) {
  CQTrov* t = withRecorder();
  ASSERT_NE(t, nullptr);
  t->HandleCommand(64);
  EXPECT_TRUE(t->IsShutDown());
  t->HandleCommand(64);
  EXPECT_FALSE(t->IsShutDown());
  t->heatModel.heatShutdown = true;
  t->HandleCommand(64);
  EXPECT_FALSE(t->IsShutDown());
}

TEST_F(CommandTest, AimedZoneNeedsATargetingComputerAndATrovTarget) {
  CQTrov* t = withRecorder();
  ASSERT_NE(t, nullptr);
  t->HandleCommand(97);
  EXPECT_EQ(t->aimedZone, -1);  // no target, no computer
  t->equipment[14] = 1;
  t->HandleCommand(97);
  EXPECT_EQ(t->aimedZone, -1);  // still no target
}

}  // namespace
