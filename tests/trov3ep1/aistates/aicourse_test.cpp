// An AI Trov runs a four-node net around a course and back to its start:
// a speed tag on the first leg, a wait on the second, a jump on the third.
// The main node states' own driving belongs to the movement states; here a
// small walker stands in for it, so the net's program, its parameter states
// and the jump are what is under test.
#include <gtest/gtest.h>

#include <cmath>

#include "AiJump.h"
#include "ai_fixture.h"
#include "net_fixture.h"

using namespace aitest;

namespace {

// Walks the body to the main state the pilot is in, at the cruise speed,
// then lets the state choose its successor.
bool walkToMainState(Driver& d, World& world, float dt) {
  CQAiOrder* order = d.pilot.TopOrder();
  auto* main = dynamic_cast<CQAiBranchStateDef*>(order->State()->Definition());
  if (!main) return false;
  Body& b = d.body();
  const QVec3 goal = *main->Position();
  const float dx = goal.x - b.position.x, dz = goal.z - b.position.z;
  const float distance = std::sqrt(dx * dx + dz * dz);
  const float step = d.pilot.cruiseSpeed * world.topSpeed * dt;
  if (distance > step) {
    b.forward = {dx / distance, 0, dz / distance};
    b.position.x += b.forward.x * step;
    b.position.z += b.forward.z * step;
  } else {
    b.position.x = goal.x;
    b.position.z = goal.z;
    order->SwitchState(main->ChooseNext(&d.pilot, b.forward));
  }
  world.clock += dt;
  return true;
}

}  // namespace

TEST(Course, AnAiTrovRunsTheNetAroundAndBackToItsStart) {
  NetScope scope;
  World world;
  world.gravity = 30.0f;
  world.unitFactor = 38.0f;
  world.topSpeed = 10.0f;

  CQAiNodeParams start = Node(0, 0, 0, {1});
  start.speedMode = 1;
  start.speed = 0.5f;
  CQAiNodeParams second = Node(1, 0, -60, {2});
  second.waitIntervalMode = 1;
  second.waitInterval = 3.0f;
  CQAiNodeParams third = Node(2, 60, -60, {3});
  third.jump = 1;
  third.jumpValue = 12.0f;
  AddNet("course", 106, {start, second, third, Node(3, 60, 0, {0})});
  std::unique_ptr<CQAiNetEdit> edit(CQAiNetEdit::CreateFromData("course", true));
  CQAiProgram* program = edit->GetProgram();
  ASSERT_NE(program, nullptr);
  ASSERT_EQ(program->GetElementCount(), 7);

  Driver d(world);
  d.body().jets = 2;
  d.body().forward = {0, 0, -1};
  d.body().position = {1, 0, 1};
  d.pilot.SetProgram(program);

  Flight flight(world, d);
  std::vector<CQAiStateDef*> mains;
  CQAiStateDef* last = nullptr;
  float waitStarted = -1, waited = 0, cruiseOnSecondLeg = 0;
  const float dt = 0.02f;
  // Notes each change of state with the clock of the frame it happened in.
  auto observe = [&](float clock) {
    CQAiStateDef* now = d.pilot.TopOrder()->State()->Definition();
    if (now == last) return now;
    if (dynamic_cast<CQAiBranchStateDef*>(now)) mains.push_back(now);
    if (dynamic_cast<CQAiWaitIntervalStateDef*>(now)) waitStarted = clock;
    if (dynamic_cast<CQAiWaitIntervalStateDef*>(last)) waited = clock - waitStarted;
    if (mains.size() == 2 && !cruiseOnSecondLeg) cruiseOnSecondLeg = d.pilot.cruiseSpeed;
    last = now;
    return now;
  };
  for (int frame = 0; frame < 20000 && mains.size() < 6; ++frame) {
    const float clock = world.clock;  // what the states read this frame
    d.pilot.Update(dt);
    if (dynamic_cast<CQAiJumpStateDef*>(observe(clock))) {
      flight.Step(dt);
    } else if (!walkToMainState(d, world, dt)) {
      world.clock += dt;
    }
    observe(clock);
  }
  // The chooser starts at the nearest node, then the loop comes round again.
  ASSERT_GE(mains.size(), 6u);
  // Each node's block: its main state, then the states of its link.
  const int32_t order[] = {0, 2, 4, 6, 0, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(mains[i], AiStateDefOf(program->GetElement(order[i]))) << i;
  EXPECT_EQ(cruiseOnSecondLeg, 0.5f) << "the speed tag set the cruise speed";
  EXPECT_GT(waited, 3.0f) << "the wait held the Trov";
  EXPECT_LT(waited, 3.1f);
  EXPECT_GT(flight.peak, 10.0f) << "the third leg was jumped";
  const QVec3& p = d.body().position;
  EXPECT_NEAR(p.x, 0.0f, 0.5f);
  EXPECT_NEAR(p.z, 0.0f, 0.5f);
  d.pilot.ClearOrders();
}
