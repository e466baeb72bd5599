// Whole drives over a small simulated body: a vehicle commanded to follow
// travels to the player's vehicle and stays within its band, and the follow
// state keeps the slot behind a moving owner.
#include <gtest/gtest.h>

#include <cmath>

#include "move_support.h"

using namespace movetest;

TEST(Drive, ACommandedFollowerTravelsToThePlayerAndStaysInItsBand) {
  MoveWorld world;
  objtest::Vehicle player;
  world.player = &player;
  world.body(&player).position = {200, 0, -250};
  world.body(&player).forward = {0, 0, -1};
  {
    Driver d(world, true);
    d.pilot.block.flags[2] |= kAiAcceptsCommands;
    SetRole(d.pilot, CQAiParamRole::FarTravelDistance, 40.0f);
    SetRole(d.pilot, CQAiParamRole::NearTravelDistance, 15.0f);
    d.body().position = {0, 0, 0};
    d.body().forward = {0, 0, -1};
    CQTargetRef toPlayer(nullptr, &player);
    d.pilot.CommandFollow(&toPlayer);
    ASSERT_NE(dynamic_cast<CQAiOwnerTravelState*>(d.pilot.TopOrder()->State()), nullptr);

    Sim sim(world, d);
    const float dt = 0.05f;
    for (int frame = 0; frame < 1200; ++frame) sim.Frame(dt);
    const QVec3 first = world.body(&player).position;
    EXPECT_GT(sim.DistanceTo(first), 15.0f);
    EXPECT_LT(sim.DistanceTo(first), 40.0f);
    // It waits there: a few more seconds change nothing.
    const QVec3 parked = d.body().position;
    for (int frame = 0; frame < 100; ++frame) sim.Frame(dt);
    EXPECT_LT(std::hypot(d.body().position.x - parked.x, d.body().position.z - parked.z), 1.0f);
    // The player moves on; the follower comes after.
    world.body(&player).position = {-100, 0, -300};
    for (int frame = 0; frame < 1200; ++frame) sim.Frame(dt);
    const float after = sim.DistanceTo(world.body(&player).position);
    EXPECT_GT(after, 15.0f);
    EXPECT_LT(after, 40.0f);
    d.pilot.ClearOrders();
  }
  delete player.defaultProgram;
  player.defaultProgram = nullptr;
}

TEST(Drive, TheFollowStateKeepsItsSlotBehindAMovingOwner) {
  MoveWorld world;
  Owner owner(world);
  Driver d(world, true);
  SetRole(d.pilot, CQAiParamRole::StationRadius, 20.0f);
  owner.body().position = {0, 0, -100};
  owner.body().forward = {0, 0, -1};
  d.body().position = {30, 0, 40};
  d.body().forward = {0, 0, -1};
  owner.Run(d, 8);
  Sim sim(world, d);
  const float dt = 0.05f;
  // The owner walks along -z at 3 units a second. The follower drives to its
  // slot, waits there and plans again once the slot has moved 20 units on.
  float worst = 0.0f, nearest = 1e9f;
  for (int frame = 0; frame < 2400; ++frame) {
    owner.body().position.z -= 3.0f * dt;
    sim.Frame(dt);
    if (frame >= 1200) {
      const QVec3 slot = CQAiFollowState::SlotPoint(owner.body().position, owner.body().forward, 20.0f);
      worst = std::max(worst, sim.DistanceTo(slot));
      nearest = std::min(nearest, sim.DistanceTo(owner.body().position));
    }
  }
  EXPECT_LT(worst, 21.0f) << "never more than the replanning drift behind its slot";
  EXPECT_GT(nearest, 18.0f) << "and never closer to the owner than the slot";
}
