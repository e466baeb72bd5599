// A Trov's commands on the generated walker: the active pass, what still
// works while inactive, the sensor-range cycle and the controller's hook.
#include <gtest/gtest.h>

#include <vector>

#include "../trovbody/walker_support.h"
#include "Mission.h"
#include "TrovController.h"
#include "Waynet.h"

namespace {

// Sends numeric command ids through HandleCommand and reads the result back from the Trov's
// fields, its controller or the mission's waynet. CommandTest plugs in a controller that records
// the ids it is handed, so what arrived can be compared with what was sent. ViewCommandTest uses a
// CQTrovController for the view modes and a waynet on the stack for the nav points. Several tests
// first write flag, which switches the Trov between active and inactive.
class RecordingController : public walkertest::HeldController {
 public:
  void OnCommand(int command) override { seen.push_back(command); }
  std::vector<int> seen;
};

class CommandTest : public walkertest::WalkerTest {
 protected:
  // Returns null when no Trov could be built, so callers assert on it. The Trov and recorder keep
  // plain pointers; the fixture's controllers list takes ownership and keeps the object alive
  // after this returns.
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
  // Starting from 500, the range first grows to 1000, then wraps to 500 with the alternate mode
  // on. The next command only drops the alternate mode, and the one after that starts the growth
  // again.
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
  // The loop left the range at 1000 in normal mode, where the second step wrapped to 500. With the
  // computer fitted the same command goes on to 2000 instead.
  t->HandleCommand(113);
  EXPECT_FLOAT_EQ(t->sensorRange, 2000.0f);
}

TEST_F(CommandTest, InactiveTrovOnlyTakesTheSecondPass) {
  CQTrov* t = withRecorder();
  ASSERT_NE(t, nullptr);
  // Heat starts above zero so that a flush by command 66 would show.
  t->heat = 1.0f;
  t->flag = 0;
  const int commands[] = {66, 58, 113, 81, 22};
  for (int c : commands) t->HandleCommand(c);
  EXPECT_FLOAT_EQ(t->heat, 1.0f);  // no coolant flush
  EXPECT_EQ(t->amsActive, 0);
  EXPECT_EQ(t->radarAlternate, 0);
  // Every id still reaches the controller, in order.
  EXPECT_EQ(recorder->seen, std::vector<int>(std::begin(commands), std::end(commands)));
  // The same two commands now act, which shows that only the inactive state held them back before.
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
  // The Trov is running at this point, so a refused command shows as IsShutDown staying false.
  t->heatModel.heatShutdown = true;
  t->HandleCommand(64);
  EXPECT_FALSE(t->IsShutDown());
}

TEST_F(CommandTest, AimedZoneNeedsATargetingComputerAndATrovTarget) {
  CQTrov* t = withRecorder();
  ASSERT_NE(t, nullptr);
  t->HandleCommand(97);
  EXPECT_EQ(t->aimedZone, -1);  // no target, no computer
  // Fitting the computer removes one of the two obstacles; the missing target alone must still
  // keep the zone at -1.
  t->equipment[14] = 1;
  t->HandleCommand(97);
  EXPECT_EQ(t->aimedZone, -1);  // still no target
}

}  // namespace

namespace {

class ViewCommandTest : public walkertest::WalkerTest {};

TEST_F(ViewCommandTest, ViewModeAndFreeLookTogglesWorkInEitherState) {
  // The plain mode functions are checked first, then the same transitions through commands 22 and
  // 23 on a controller.
  EXPECT_EQ(TrovViewModeAfterToggle(0), 2);
  EXPECT_EQ(TrovViewModeAfterToggle(1), 2);
  EXPECT_EQ(TrovViewModeAfterToggle(2), 0);
  EXPECT_EQ(TrovViewModeAfterToggle(3), 0);
  EXPECT_EQ(TrovViewModeAfterFreeLook(0), 1);
  EXPECT_EQ(TrovViewModeAfterFreeLook(1), 0);
  EXPECT_EQ(TrovViewModeAfterFreeLook(2), 2);
  struct Case {
    int command;
    int from, to;
  } const cases[] = {{22, 0, 2}, {22, 1, 2}, {22, 2, 0}, {22, 3, 0},
                     // Without a free-look camera following it the controller takes view 2 instead of 1.
                     {23, 0, 2}, {23, 1, 0}, {23, 2, 2}, {23, 3, 3}};
  for (const bool active : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.command << " from " << c.from << " active " << active);
      trovs.clear();
      CQTrov* t = standing();
      ASSERT_NE(t, nullptr);
      CQTrovController tc;
      t->controller = &tc;
      t->flag = active ? 1 : 0;
      tc.viewMode = c.from;
      t->HandleCommand(c.command);
      EXPECT_EQ(tc.viewMode, c.to);
      // The controller is a local of this loop pass and the Trov outlives it, so the pointer must
      // be cleared before the pass ends.
      t->controller = nullptr;
    }
  }
}

TEST_F(ViewCommandTest, NavPointCommandsStepTheMissionsWaynet) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  t->flag = 1;
  CQWaynet route("ridge route", 1);
  const float x = kCentreX, z = kCentreZ;
  // Index 1 is the point closest to the centre, at a distance of 5 against 300 and 200.
  const QVec3 at[3] = {{x + 300, 0, z}, {x + 5, 0, z}, {x - 200, 0, z}};
  for (int i = 0; i < 3; ++i)
    route.AddNav(new CQNavPoint("nav", "Nav", &at[i], nullptr, 0, false, true, false, false, false, false));
  route.SelectNav(0);
  MissionSetWaynet(&route);
  struct Step {
    int command;
    int current;
  } const steps[] = {{54, 1}, {54, 2}, {54, 0}, {55, 2}, {56, 1}};
  // Command 54 steps forward and wraps from 2 to 0, 55 steps back and wraps from 0 to 2, and 56
  // lands on the close point at index 1.
  for (const Step& s : steps) {
    t->HandleCommand(s.command);
    EXPECT_EQ(route.current, s.current) << s.command;
  }
  // An inactive Trov steps nothing.
  t->flag = 0;
  // A step would have moved the selection from 1 to 2.
  t->HandleCommand(54);
  EXPECT_EQ(route.current, 1);
  // The route lives on this test's stack, so the mission must let go of it before the test
  // returns.
  MissionSetWaynet(nullptr);
}

TEST_F(ViewCommandTest, HudAndLookCommandsWithoutHudOrCameraDoNothing) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  t->flag = 1;
  const float range = t->sensorRange;
  for (int c : {20, 21, 68, 80, 106, 107, 108, 109, 110, 111, 112, 115, 124, 125, 173}) t->HandleCommand(c);
  EXPECT_EQ(t->currentTarget, nullptr);
  EXPECT_FLOAT_EQ(t->sensorRange, range);
}

}  // namespace
