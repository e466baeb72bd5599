// The track follower: where a track starts its rabbit, how the rabbit runs,
// keeps up with the vehicle and steps aside to pass, and the drive that
// steers toward it.
#include <gtest/gtest.h>

#include <cmath>

#include "move_support.h"

using namespace movetest;

namespace {

constexpr float kEps = 1e-4f;

// A still track from the origin to (0, 0, -100), begun with the vehicle at `at`.
CQAiTrack& straightTrack(Driver& d, const QVec3& at) {
  d.body().position = at;
  d.pilot.track.Begin({0, 0, 0}, {0, 0, -100}, 0.0f, &d.vehicle);
  return d.pilot.track;
}

}  // namespace

TEST(TrackBegin, StartsTheRabbitLevelWithTheVehicleOnlyWhenItIsNearTheTrack) {
  struct Case {
    const char* what;
    QVec3 vehicle;
    QVec3 forward;
    QVec3 from, goal;
    float direction[2];
    float length, along, lateral;
  } cases[] = {
      {"on the track, 30 units on", {0, 0, -30}, {0, 0, -1}, {0, 0, 0}, {0, 0, -100}, {0, 1}, 100, 70, 0},
      {"beside the track within 50", {20, 0, -50}, {0, 0, -1}, {0, 0, 0}, {0, 0, -100}, {0, 1}, 100, 50, 20},
      {"60 units beside the track", {60, 0, -50}, {0, 0, -1}, {0, 0, 0}, {0, 0, -100}, {0, 1}, 100, 100, 0},
      {"past the goal within 50", {0, 0, -140}, {0, 0, -1}, {0, 0, 0}, {0, 0, -100}, {0, 1}, 100, -40, 0},
      {"from on the goal faces the vehicle's way", {5, 0, 5}, {1, 0, 0}, {5, 0, 5}, {5, 0, 5}, {-1, 0}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    MoveWorld world;
    Driver d(world);
    d.body().position = c.vehicle;
    d.body().forward = c.forward;
    CQAiTrack& t = d.pilot.track;
    t.Begin(c.from, c.goal, 5.0f, &d.vehicle);
    EXPECT_EQ(t.tracksBegun, 1) << c.what;
    EXPECT_NEAR(t.direction[0], c.direction[0], kEps) << c.what;
    EXPECT_NEAR(t.direction[1], c.direction[1], kEps) << c.what;
    EXPECT_NEAR(t.length, c.length, kEps) << c.what;
    EXPECT_NEAR(t.along, c.along, kEps) << c.what;
    EXPECT_NEAR(t.lateral, c.lateral, kEps) << c.what;
    EXPECT_EQ(t.minimumAlong, 0.0f) << c.what;
  }
}

TEST(TrackBegin, ALaterTrackStartsFromTheOldRabbitElseFromTheVehicle) {
  MoveWorld world;
  Driver d(world);
  d.body().position = {0, 0, 0};
  CQAiTrack& t = d.pilot.track;
  t.Begin({0, 0, 0}, {0, 0, -100}, 5.0f, &d.vehicle);
  t.along = 60;  // the rabbit at (0, 0, -40)
  // The old rabbit lies on the new track: it carries over.
  t.Begin({0, 0, 0}, {0, 0, -200}, 5.0f, &d.vehicle);
  EXPECT_NEAR(t.along, 160.0f, kEps);
  // A track far from the old rabbit but near the vehicle starts level with the vehicle.
  d.body().position = {300, 0, -10};
  t.Begin({300, 0, 0}, {300, 0, -100}, 5.0f, &d.vehicle);
  EXPECT_NEAR(t.along, 90.0f, kEps);
  EXPECT_EQ(t.tracksBegun, 3);
}

TEST(TrackTick, RunsTheRabbitAtItsSpeedAndStopsItAtTheMinimumAlong) {
  MoveWorld world;
  Driver d(world);
  d.body().position = {0, 0, -2};
  d.body().airborne = true;  // no keep-up: only the run is seen
  CQAiTrack& t = d.pilot.track;
  t.Begin({0, 0, 0}, {0, 0, -10}, 5.0f, &d.vehicle);
  t.along = 8.0f;
  t.minimumAlong = 7.7f;
  t.Tick(0.1f, &d.vehicle);
  EXPECT_NEAR(t.along, 7.7f, kEps) << "0.5 toward the goal, held at the minimum along";
  t.minimumAlong = 0.0f;
  t.Tick(0.1f, &d.vehicle);
  EXPECT_NEAR(t.along, 7.2f, kEps);
  EXPECT_FALSE(t.RabbitArrived());
  t.along = 0.0f;
  EXPECT_TRUE(t.RabbitArrived());
}

TEST(TrackTick, EasesTheLateralOffsetAndSnapsItWhenClose) {
  MoveWorld world;
  Driver d(world);
  d.body().airborne = true;
  CQAiTrack& t = d.pilot.track;
  t.Begin({0, 0, 0}, {0, 0, -100}, 0.0f, &d.vehicle);
  t.wantedLateral = 4.0f;
  t.Tick(0.1f, &d.vehicle);
  EXPECT_NEAR(t.lateral, 0.8f, kEps) << "rate 2 per second over 0.1 s";
  t.lateral = 3.96f;
  t.Tick(0.001f, &d.vehicle);
  EXPECT_EQ(t.lateral, 4.0f);
}

TEST(TrackTick, KeepsTheRabbitWithinReachOfTheVehicle) {
  struct Case {
    const char* what;
    QVec3 vehicle;
    float along;  // where the rabbit was put
    float wantAlong, wantAlongError;
  } cases[] = {
      // The vehicle 20 off the track: reach 30 - 2 x 20 < 0, the rabbit jumps level.
      {"far beside", {20, 0, -50}, 10, 50, 0},
      // On the track 50 behind the rabbit: the rabbit waits 30 ahead.
      {"far behind", {0, 0, -10}, 40, 60, 30},
      // Within reach: unchanged.
      {"within reach", {0, 0, -30}, 50, 50, 20},
  };
  for (const Case& c : cases) {
    MoveWorld world;
    Driver d(world);
    CQAiTrack& t = straightTrack(d, {0, 0, 0});
    t.passSwitch = 0;
    t.along = c.along;
    d.body().position = c.vehicle;
    t.Tick(0.0f, &d.vehicle);
    EXPECT_NEAR(t.along, c.wantAlong, kEps) << c.what;
    EXPECT_NEAR(t.alongError, c.wantAlongError, kEps) << c.what;
  }
}

TEST(TrackPassing, ShiftsTheRabbitToTheVehiclesSideWithinTheOffTrackLimit) {
  struct Case {
    const char* what;
    QVec3 other;
    float shift;
  } cases[] = {
      // Straight on the track 10 ahead of the rabbit: 15 wanted, held to 10.
      {"ahead on the track", {0, 0, -60}, 10.0f},
      // 12 to the left of the track level with the rabbit: the rabbit moves
      // 15 away from it (the vehicle's side of it is the right).
      {"beside the rabbit", {-12, 0, -50}, 3.0f},
      // Far ahead, out of the pass window: nothing.
      {"out of the window", {0, 0, -95}, 0.0f},
  };
  for (const Case& c : cases) {
    MoveWorld world;
    Driver d(world);
    CQAiTrack& t = straightTrack(d, {0, 0, -50});
    ASSERT_NEAR(t.along, 50.0f, kEps);
    EXPECT_NEAR(t.PassShift(c.other), c.shift, kEps) << c.what;
  }
}

TEST(TrackPassing, TickShiftsPastAContactVehicle) {
  MoveWorld world;
  Driver d(world);
  objtest::Vehicle other;
  world.body(&other).position = {0, 0, -60};
  CQAiTrack& t = straightTrack(d, {0, 0, -50});
  auto* ref = new CQTargetRef(nullptr, &other);
  ref->distanceSquared = 100.0f;
  d.vehicle.contacts.push_back(ref);  // the vehicle frees its contacts
  t.Tick(0.0f, &d.vehicle);
  EXPECT_NEAR(t.lateral, 10.0f, kEps);
  EXPECT_NEAR(t.lateralError, -10.0f, kEps);
  // Contacts beyond the pass radius are left alone.
  t.lateral = 0.0f;
  ref->distanceSquared = 1.0e6f;
  t.Tick(0.0f, &d.vehicle);
  EXPECT_EQ(t.lateral, 0.0f);
}

TEST(TrackNear, IsNearUnlessSlackIsAllowedAndTheVehicleIsOffTheTrack) {
  struct Case {
    const char* what;
    QVec3 vehicle;
    bool near;
  } cases[] = {
      {"on the track", {0, 0, -50}, true},
      {"9 beside", {9, 0, -50}, true},
      {"past the goal by 11", {0, 0, -111}, false},
  };
  for (const Case& c : cases) {
    MoveWorld world;
    Driver d(world);
    CQAiTrack& t = straightTrack(d, {0, 0, -50});
    t.along = 0.0f;
    t.Errors(c.vehicle, &t.alongError, &t.lateralError);
    EXPECT_EQ(t.IsNearTrack(), c.near) << c.what;
  }
  // 25 beside: off the track, but a state that allows no slack keeps it near.
  MoveWorld world;
  Driver d(world);
  CQAiTrack& t = d.pilot.track;
  t.Begin({0, 0, 0}, {0, 0, -100}, 0.0f, &d.vehicle);
  t.lateralError = 25.0f;
  t.alongError = 0.0f;
  EXPECT_FALSE(t.IsNearTrack());
  CQAiViaProgram via(kAiProgramIdFirst + 90);
  d.pilot.PushProgram(&via);
  EXPECT_TRUE(t.IsNearTrack());
}

TEST(DriveOnTrack, DrivesTowardTheRabbitAndBacksUpWhenAheadOfIt) {
  struct Case {
    const char* what;
    QVec3 vehicle, forward;
    float rabbitAlong;
    float turn, throttle;
  } cases[] = {
      // 10 behind the rabbit, facing the goal: 0.05 x 4 x 9.96, held to the cruise 1.0.
      {"behind", {0, 0, -40}, {0, 0, -1}, 50, 0.0f, 1.0f},
      // 2 behind: 0.05 x 4 x 1.96.
      {"slightly behind", {0, 0, -48}, {0, 0, -1}, 50, 0.0f, 0.392f},
      // 2 ahead of the rabbit, facing the goal: backs up.
      {"ahead", {0, 0, -52}, {0, 0, -1}, 50, 0.0f, -0.392f},
      // Facing sideways: turns, no throttle.
      {"sideways", {0, 0, -40}, {1, 0, 0}, 50, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    MoveWorld world;
    Driver d(world);
    d.body().position = c.vehicle;
    d.body().forward = c.forward;
    CQAiTrack& t = d.pilot.track;
    t.Begin({0, 0, 0}, {0, 0, -100}, 0.0f, &d.vehicle);
    t.along = c.rabbitAlong;
    t.lateral = 0.0f;
    t.Errors(c.vehicle, &t.alongError, &t.lateralError);
    CQAiDriveContext context;
    CQAiOrder order(&d.pilot);
    ASSERT_TRUE(context.Init(&order));
    const AiDriveError e = AiDriveErrors(context);
    float turn = 9, throttle = 9;
    AiDriveOnTrack(e, e.sum, 5.0f, context, &turn, &throttle, 0.05f, 0.04f, 0.04f);
    EXPECT_NEAR(std::fabs(turn), c.turn, kEps) << c.what;
    EXPECT_NEAR(throttle, c.throttle, 1e-3f) << c.what;
  }
}
