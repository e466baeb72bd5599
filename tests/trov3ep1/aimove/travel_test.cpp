// Movers and the travel state: the stopped-throttle value, the mover's
// throttle, the legs a travel plans and the travel machine in the band.
#include <gtest/gtest.h>

#include <cmath>

#include "move_support.h"

using namespace movetest;

// With f the decay factor, the value is (1 - f) / f, which would divide by zero at f = 0. So a
// huge rate has to be held: the last row expects the value for 80, not for 1e30. A vehicle that is
// no trov gets 0.1 at the same rate of 8.
TEST(Mover, StoppedThrottleComesFromTheTrovsAccelerationRate) {
  struct Case {
    bool trov;
    float rate;
    float value;
  } cases[] = {
      {true, 8.0f, 1.5685393f},
      {true, 0.0f, 0.0f},
      {false, 8.0f, 0.1f},
      // Type data out of range: a negative rate counts as 0, a huge one is held.
      {true, -5.0f, 0.0f},
      {true, 1.0e30f, (1.0f - FastDecayFactor(80.0f)) / FastDecayFactor(80.0f)},
  };
  for (const Case& c : cases) {
    MoveWorld world;
    Driver d(world);
    d.motion().trov = c.trov;
    d.motion().throttleRate = c.rate;
    EXPECT_FLOAT_EQ(AiStoppedThrottle(&d.vehicle), c.value) << c.rate;
    CQAiOrder order(&d.pilot);
    // Constructing the mover is enough to store the value on the track; no Steer or throttle call
    // comes first.
    CQAiMover mover(&order);
    EXPECT_FLOAT_EQ(d.pilot.track.stoppedThrottle, c.value) << "the mover sets it on the track";
  }
}

// Along error counts as (along - 1) / 19 and lateral as (lateral - 1) / 79, and the two are added.
// An along error of 2 gives 1/19, about 0.053, which is raised to 0.1; 40 gives 39/19, which is
// held to the cruise speed. When the vehicle isn't facing the wanted way, the errors drop out and
// the throttle works fully against the roll, with 0.05 already counted as stopped.
TEST(Mover, ThrottleFollowsTheErrorsWhenFacingAndBrakesOtherwise) {
  struct Case {
    const char* what;
    float along, lateral;
    QVec3 wanted;
    float current;  // the smoothed throttle now
    uint8_t reversing;
    float throttle;
  } cases[] = {
      {"large error: the cruise speed", 40, 0, {0, 0, -1}, 0, 0, 0.5f},
      {"small error: the least throttle", 2, 0, {0, 0, -1}, 0, 0, 0.1f},
      {"lateral and along: 79/79 + 9/19, held to the cruise", 10, 80, {0, 0, -1}, 0, 0, 0.5f},
      {"lateral only: 39/79", 0, 40, {0, 0, -1}, 0, 0, 39.0f / 79.0f},
      {"in the dead bands", 1, 1, {0, 0, -1}, 0, 0, 0.0f},
      {"backing up", 2, 0, {0, 0, -1}, 0, 1, -0.1f},
      {"not facing, rolling forward", 40, 0, {1, 0, 0}, 0.5f, 0, -1.0f},
      {"not facing, rolling back", 40, 0, {1, 0, 0}, -0.5f, 0, 1.0f},
      {"not facing, stopped", 40, 0, {1, 0, 0}, 0.05f, 0, 0.0f},
  };
  for (const Case& c : cases) {
    MoveWorld world;
    Driver d(world);
    // A cruise of 0.5 sits just above 39/79, about 0.494, so the lateral-only row still shows the
    // unclamped value.
    d.pilot.cruiseSpeed = 0.5f;
    d.controls.current = c.current;
    CQAiOrder order(&d.pilot);
    CQAiMover m(&order);
    m.alongError = c.along;
    m.lateralError = c.lateral;
    m.wanted = c.wanted;
    m.reversing = c.reversing;
    m.Steer();
    m.ComputeThrottle();
    EXPECT_NEAR(m.throttle, c.throttle, 1e-5f) << c.what;
  }
}

TEST(Mover, FaceAndBrakeStopsFirstThenTurnsToTheGoal) {
  MoveWorld world;
  Driver d(world);
  d.body().forward = {0, 0, -1};
  d.pilot.track.goal = {100, 0, 0};
  CQAiOrder order(&d.pilot);
  d.controls.current = 0.6f;
  CQAiMover rolling(&order);
  rolling.FaceAndBrake();
  EXPECT_EQ(rolling.throttle, -1.0f);
  EXPECT_EQ(rolling.turn, 0.0f);
  // The turn stays 0 until the roll is gone. Right is the negative turn: forward is -z and the
  // goal lies on +x.
  d.controls.current = 0.0f;
  CQAiMover stopped(&order);
  stopped.FaceAndBrake();
  EXPECT_EQ(stopped.throttle, 0.0f);
  EXPECT_EQ(stopped.turn, -1.0f) << "the goal lies to the right, 90 degrees off";
}

namespace {

// A travel toward a fixed point with far 100 and near 50 (mid 75).
struct Travel {
  explicit Travel(MoveWorld& world) : d(world), order(&d.pilot), state(&order) {
    // Both distances must be set before BeginTravel, which leaves the mid distance halfway between
    // them: (100 + 50) / 2 = 75.
    SetRole(d.pilot, CQAiParamRole::FarTravelDistance, 100.0f);
    SetRole(d.pilot, CQAiParamRole::NearTravelDistance, 50.0f);
    d.body().position = {0, 0, 0};
    d.body().forward = {0, 0, -1};
  }
  // Builds the frame's mover toward target and readies it as the machine does.
  CQAiApproachMover Mover(const QVec3& target) {
    CQAiApproachMover m(&order, &state, &target);
    // Callers read inBand straight from the returned mover, so the target has to be updated here.
    // UpdateErrors is left to the tests that plan a leg by hand.
    m.UpdateTarget();
    return m;
  }
  // Members are built in declaration order and each is handed the address of the one before, or of
  // a part of it, so these three must keep their order.
  Driver d;
  CQAiOrder order;
  CQAiTravelState state;
};

}  // namespace

// At 120, between mid 75 and the cap 200, the leg ends on the target but the least along of 75
// halts the rabbit at z = -45. At 30, inside mid, the leg runs away from the target: 100 back from
// z = -30 is z = 70.
TEST(TravelPlan, CutsLongLegsStopsExactLegsMidShortAndBacksOffInsideMid) {
  struct Case {
    const char* what;
    float distance;
    QVec3 goal;
    float length, minimumAlong;
  } cases[] = {
      {"500: a 200-unit leg", 500, {0, 0, -200}, 200, 0},
      {"120: to the target, stopping 75 short", 120, {0, 0, -120}, 120, 75},
      {"30: back to 100 from the target", 30, {0, 0, 70}, 70, 0},
  };
  for (const Case& c : cases) {
    MoveWorld world;
    Travel t(world);
    CQAiApproachMover m = t.Mover({0, 0, -c.distance});
    t.state.BeginTravel(m);
    EXPECT_EQ(t.state.midDistance, 75.0f);
    EXPECT_EQ(t.state.legCap, 200.0f);
    m.UpdateErrors();
    t.state.PlanLeg(m);
    const CQAiTrack& track = t.d.pilot.track;
    EXPECT_NEAR(track.goal.x, c.goal.x, 1e-4f) << c.what;
    EXPECT_NEAR(track.goal.z, c.goal.z, 1e-4f) << c.what;
    EXPECT_NEAR(track.length, c.length, 1e-3f) << c.what;
    EXPECT_EQ(track.minimumAlong, c.minimumAlong) << c.what;
    EXPECT_EQ(t.state.holdUntil, 10.0f) << c.what;
    EXPECT_EQ(t.state.replanTime, 1.0f) << c.what;
    EXPECT_EQ(t.d.pilot.lastStart.z, 0.0f) << c.what;
  }
}

TEST(TravelPlan, ALegBeyondTheRabbitsStartBeginsAtTheLastStart) {
  MoveWorld world;
  Travel t(world);
  CQAiApproachMover m = t.Mover({0, 0, -120});
  t.state.BeginTravel(m);
  t.d.pilot.lastStart = {0, 0, 10};
  // An along of 6 on a track of length 5 puts the rabbit 1 unit before the start. The new leg then
  // runs from z = 10 to z = -120, 130 units, where one from the vehicle would be 120.
  t.d.pilot.track.length = 5.0f;
  t.d.pilot.track.along = 6.0f;
  m.UpdateErrors();
  t.state.PlanLeg(m);
  EXPECT_EQ(t.d.pilot.lastStart.z, 10.0f);
  EXPECT_NEAR(t.d.pilot.track.length, 130.0f, 1e-3f);
}

TEST(TravelRun, InTheBandBrakesAndFacesTheTargetEveryFrame) {
  MoveWorld world;
  Travel t(world);
  t.d.body().forward = {1, 0, 0};
  // Beyond mid, so the leg ends at the target itself.
  const QVec3 target{0, 0, -80};
  {
    CQAiApproachMover m = t.Mover(target);
    t.state.BeginTravel(m);
  }
  // The state lasts across frames while the mover is rebuilt for each, so the step must stay 1 and
  // the same controls must come out again.
  for (int frame = 0; frame < 3; ++frame) {
    CQAiApproachMover m = t.Mover(target);
    ASSERT_TRUE(m.inBand);
    t.state.RunTravel(m);
    EXPECT_EQ(t.state.Step(), 1) << frame;
    EXPECT_EQ(t.d.controls.throttle, 0.0f) << frame;
    EXPECT_EQ(t.d.controls.turn, 1.0f) << "the target lies 90 degrees to the left";
    world.clock += 0.1f;
  }
  // Rolling: brake before turning.
  t.d.controls.current = 0.8f;
  CQAiApproachMover m = t.Mover(target);
  t.state.RunTravel(m);
  EXPECT_EQ(t.d.controls.throttle, -1.0f);
  EXPECT_EQ(t.d.controls.turn, 0.0f);
}

TEST(TravelRun, OutOfTheBandFollowsTheLegAndWithoutATargetEnds) {
  MoveWorld world;
  Travel t(world);
  const QVec3 target{0, 0, -500};
  {
    CQAiApproachMover m = t.Mover(target);
    t.state.BeginTravel(m);
  }
  {
    CQAiApproachMover m = t.Mover(target);
    t.state.RunTravel(m);
  }
  EXPECT_EQ(t.state.Step(), 2);
  EXPECT_EQ(t.d.pilot.track.length, 200.0f) << "a capped leg";
  // A second on, the rabbit runs 10 ahead: follow it at 9/19.
  t.d.pilot.track.Tick(1.0f, &t.d.vehicle);
  {
    CQAiApproachMover m = t.Mover(target);
    t.state.RunTravel(m);
  }
  EXPECT_EQ(t.state.Step(), 2);
  EXPECT_NEAR(t.d.controls.throttle, 9.0f / 19.0f, 1e-5f);
  EXPECT_EQ(t.d.controls.turn, 0.0f);
  // The target gone: the approach ends and leaves its rabbit as the next start.
  CQAiApproachMover none(&t.order, &t.state, nullptr);
  none.UpdateTarget();
  // Step 1 is the in-band step, so the ending is tested from there rather than from following the
  // leg.
  t.state.SetStep(1);
  t.state.RunTravel(none);
  EXPECT_EQ(t.state.Step(), 10);
  const QVec3 rabbit = t.d.pilot.track.RabbitPoint();
  EXPECT_EQ(t.d.pilot.lastStart.z, rabbit.z);
}
