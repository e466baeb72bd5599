// The engagement state (the chase, the hand-over to the attack movement, the
// way home and the leave rules) and the attack movements Zig Zag, Random
// Move, Strafe and Ram.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "AiParams.h"
#include "combat_support.h"

using namespace combattest;

namespace {

// Runs the pilot until the engagement order handed over or frames ran out;
// answers the top state.
CQAiState* chase(Fighter& f, CombatWorld& world, int frames) {
  // The clock moves before the orders run, so a deadline compared with world.clock sees the new
  // time in the same frame. Fifty frames at 0.1 s give a chase at most five seconds.
  for (int i = 0; i < frames; ++i) {
    world.clock += 0.1f;
    f.pilot.Queue().RunOrders(0.1f);
    // The cast also yields null for a null state, so losing the top order ends the loop too and
    // the caller gets that null back.
    if (!dynamic_cast<CQAiEngageState*>(f.State())) break;
  }
  return f.State();
}

}  // namespace

// Strategies 1 to 7 map onto places 2 to 9, with places 1 and 5 left out of the mapping. Strategy
// 0 and the values outside the range, here 8, 200 and -1, fall back to place 0.
TEST(AttackStrategy, SelectsTheElementOfItsMovement) {
  const struct {
    int32_t strategy;
    int32_t place;
  } cases[] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 6}, {5, 7}, {6, 8}, {7, 9}, {8, 0}, {200, 0}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(AiAttackElementOfStrategy(c.strategy), c.place) << c.strategy;
}

// The chase helper advances time and runs orders but moves no body, so the target has to stand
// inside the travel band from the start for the hand-over to happen. Strategy 8 checks that the
// fallback to place 0 is also a real movement to hand over to.
TEST(Engage, HandsOverToTheMovementOfTheStrategyOnceTheChaseArrives) {
  const struct {
    int32_t strategy;
    int32_t place;
  } cases[] = {{1, 2}, {5, 7}, {7, 9}, {8, 0}};
  for (const auto& c : cases) {
    CombatWorld world;
    Fighter f(world);
    Target t(world);
    f.body().position = {0, 0, 0};
    t.body().position = {0, 0, -36};  // inside the travel band
    f.pilot.block.attackStrategy = c.strategy;
    t.Run(f, 1);
    ASSERT_NE(f.As<CQAiEngageState>(), nullptr);
    CQAiState* s = chase(f, world, 50);
    EXPECT_EQ(s->Definition(), t.Element(c.place)) << c.strategy;
    // The three orders are the one the fighter starts with, the engagement above it and the
    // movement on top. The engagement order has to stay below, so that it can take over again when
    // the movement finishes.
    EXPECT_EQ(f.pilot.OrderCount(), 3u) << "the movement runs over the engagement order";
  }
}

// Both limits are fixed from the values at entry. The deadline is the clock plus p2Value7, 10 + 12
// = 22, and the second leave health is the current health less p9Value5, 0.8 - 0.25 = 0.55.
TEST(Engage, SetsTheLeaveDeadlineSecondHealthAndHomeOnEntry) {
  // Home: the vehicle's position when the engagement is the only order, else
  // the nearest node of the program below.
  for (bool below : {false, true}) {
    CombatWorld world;
    Fighter f(world);
    Target t(world);
    auto node = aitest::Branch(30, 40);
    CQAiStateDef* defs[] = {node.get()};
    aitest::Borrowed net(defs, 1);
    // The fighter comes with an order of its own. It has to go first, or the engagement could not
    // be the sole order in the case without a program below.
    f.pilot.ClearOrders();
    if (below) f.pilot.PushProgramAt(&net, node.get());
    world.clock = 10.0f;
    f.vehicle.health = 0.8f;
    f.pilot.block.p9Value5 = 0.25f;
    f.pilot.block.p2Value7 = 12.0f;
    f.body().position = {5, 0, 7};
    t.body().position = {0, 0, -400};
    t.Run(f, 1);
    f.pilot.Queue().RunOrders(0.1f);
    EXPECT_NEAR(f.pilot.secondLeaveHealth, 0.55f, 1e-6f);
    EXPECT_NEAR(f.pilot.leaveDeadline, 22.0f, 1e-5f);
    ASSERT_NE(f.pilot.homePoint, nullptr);
    EXPECT_EQ(f.pilot.homePoint->x, below ? 30.0f : 5.0f);
    EXPECT_EQ(f.pilot.homePoint->z, below ? 40.0f : 7.0f);
    // Clearing here matters for the locals as well: net is declared after f and so is destroyed
    // before it, and the pilot must not still hold an order running on that net by then.
    f.pilot.ClearOrders();
    EXPECT_EQ(f.pilot.homePoint, nullptr) << "no pointer into a destroyed state";
  }
}

// The deadline lies 20 s after entry, so 30 s is past it and 5 s is not. With full health at entry
// the health limit is 1.0 - 0.2 = 0.8, which 0.6 falls below and 0.9 does not. The last row meets
// both conditions with neither leave bit in effect, and the chase goes on.
TEST(Engage, LeaveBitsEndTheChaseByDeadlineOrHealthLoss) {
  const struct {
    const char* what;
    uint8_t bits;
    float later;   // seconds after entry
    float health;  // health ratio after entry
    bool leaves;
  } cases[] = {
      {"deadline bit, past the deadline", kAiLeaveAfterDeadline, 30.0f, 1.0f, true},
      {"deadline bit, before it", kAiLeaveAfterDeadline, 5.0f, 1.0f, false},
      {"health bit, lost more than allowed", kAiLeaveBelowSecondHealth, 1.0f, 0.6f, true},
      {"health bit, lost less", kAiLeaveBelowSecondHealth, 1.0f, 0.9f, false},
      {"default bits, both", 0xc1, 30.0f, 0.6f, false},
  };
  for (const auto& c : cases) {
    CombatWorld world;
    Fighter f(world);
    Target t(world);
    f.pilot.block.flags[0] = c.bits;
    // A range no distance can exceed keeps the leash out of the result, so that the leave bits
    // alone decide, although the target stands 500 units away.
    f.pilot.block.leashRange = FLT_MAX;
    f.pilot.block.p2Value7 = 20.0f;
    f.pilot.block.p9Value5 = 0.2f;
    t.body().position = {0, 0, -500};
    t.Run(f, 1);
    f.pilot.Queue().RunOrders(0.1f);
    CQAiEngageState* s = f.As<CQAiEngageState>();
    ASSERT_NE(s, nullptr) << c.what;
    // Phase 1 is the chase. The far target keeps it there after the first frame, so a later change
    // of phase can be put down to the new clock or health.
    ASSERT_EQ(s->Phase(), 1) << c.what;
    world.clock += c.later;
    f.vehicle.health = c.health;
    f.pilot.Queue().RunOrders(0.1f);
    EXPECT_EQ(s->Phase() != 1, c.leaves) << c.what;
    // Giving up clears mayLeaveNet in the same frame that changes the phase, which keeps the pilot
    // from engaging again at once.
    EXPECT_EQ(f.pilot.block.mayLeaveNet == 0, c.leaves) << c.what;
  }
}

// With p6Value3 and p6Value4 both zero, the pilot may leave again as soon as the engagement order
// pops. Either of them set keeps mayLeaveNet at 0, and p6Value3 also sets autoLeaveTime to the
// time of arrival plus p6Value2.
TEST(Engage, WaitsTheAutoLeaveTimeAtHomeOnlyWhenAsked) {
  const struct {
    int32_t p6Value3, p6Value4;
    bool mayLeaveAtOnce;
  } cases[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}};
  for (const auto& c : cases) {
    CombatWorld world;
    Fighter f(world);
    Target t(world);
    f.pilot.block.p6Value2 = 15.0f;
    f.pilot.block.p6Value3 = c.p6Value3;
    f.pilot.block.p6Value4 = c.p6Value4;
    f.pilot.block.flags[0] = kAiLeaveAfterDeadline;
    f.pilot.block.p2Value7 = 1.0f;
    t.body().position = {0, 0, -500};
    t.Run(f, 1);
    f.pilot.Queue().RunOrders(0.1f);
    world.clock = 5.0f;  // past the deadline: the chase gives up and turns home
    // The vehicle was not moved, so it already stands at home and the order pops after a few
    // frames. Their 0.1 s steps are why autoLeaveTime is compared with 5 + 15 = 20 at a tolerance
    // of half a second.
    for (int i = 0; i < 40 && f.pilot.OrderCount() > 1; ++i) {
      f.pilot.Queue().RunOrders(0.1f);
      world.clock += 0.1f;
    }
    EXPECT_EQ(f.pilot.OrderCount(), 1u) << "the engagement order popped";
    EXPECT_EQ(f.pilot.block.mayLeaveNet == 1, c.mayLeaveAtOnce) << c.p6Value3 << c.p6Value4;
    if (c.p6Value3) {
      EXPECT_NEAR(f.pilot.autoLeaveTime, 5.0f + 15.0f, 0.5f);
    }
    // The end of the engagement also resets what its entry had set: the deadline goes back to a
    // time that is not reached, and the home pointer is dropped.
    EXPECT_EQ(f.pilot.leaveDeadline, FLT_MAX);
    EXPECT_EQ(f.pilot.homePoint, nullptr);
  }
}

// The strafe point is found by mirroring the vehicle through the target and stepping sideways by
// twice the minimum range. From (30, 40) through (-60, 10) the mirror point is (-150, -20), and
// the result lies 2 x 42 = 84 units from it.
TEST(Strafe, PassesTheTargetTwiceMinRangeToOneSide) {
  const struct {
    QVec3 from, to;
    int side;
  } cases[] = {
      {{0, 0, 0}, {0, 0, -100}, 0},
      {{0, 0, 0}, {0, 0, -100}, 1},
      {{30, 0, 40}, {-60, 0, 10}, 0},
  };
  for (const auto& c : cases) {
    const QVec3 p = CQAiStrafeState::StrafePoint(c.from, c.to, 42.0f, c.side);
    // 84 units off the line through vehicle and target, level with the mirror point.
    const QVec3 mirror{2 * c.to.x - c.from.x, 0, 2 * c.to.z - c.from.z};
    EXPECT_NEAR(HorizontalDistance(p, mirror), 84.0f, 1e-3f);
    const float lx = c.to.x - c.from.x, lz = c.to.z - c.from.z;
    // The dot product of the sideways step with the line of approach is zero when the two are
    // square to each other. It is scaled by the length of that line, about 100 units, hence the
    // wider tolerance.
    const float along = ((p.x - mirror.x) * lx + (p.z - mirror.z) * lz);
    EXPECT_NEAR(along, 0.0f, 1e-2f);
  }
  EXPECT_NE(CQAiStrafeState::StrafePoint({0, 0, 0}, {0, 0, -100}, 42.0f, 0).x,
            CQAiStrafeState::StrafePoint({0, 0, 0}, {0, 0, -100}, 42.0f, 1).x);
}

TEST(Strafe, AimsAtTheStrafePointAndFinishesOnALostTarget) {
  CombatWorld world;
  Fighter f(world);
  Target t(world);
  f.pilot.block.minRange = 42.0f;
  t.body().position = {0, 0, -100};
  t.Run(f, 7);
  f.pilot.Queue().RunOrders(0.1f);
  ASSERT_NE(f.As<CQAiStrafeState>(), nullptr);
  const QVec3 dest = f.pilot.path.Destination();
  EXPECT_NEAR(dest.z, -200.0f, 1e-3f);
  // The side is not fixed by this test, so the sign of x is left open. The mirror point of a
  // target 100 units ahead is at z = -200.
  EXPECT_NEAR(std::fabs(dest.x), 84.0f, 1e-3f);
  EXPECT_EQ(f.As<CQAiStrafeState>()->phase, 2);
  // Clearing the flag makes the target count as lost. The movement needs one run to notice it and
  // another to finish, after which the fighter's first order is left.
  t.vehicle.flag = 0;
  f.pilot.Queue().RunOrders(0.1f);  // lost: phase 3
  f.pilot.Queue().RunOrders(0.1f);  // then the order finishes
  EXPECT_EQ(f.pilot.OrderCount(), 1u);
}

TEST(Ram, OnlyATrovBacksOffAfterAContact) {
  for (bool trov : {true, false}) {
    CombatWorld world;
    Fighter f(world, trov);
    Target t(world);
    f.pilot.block.attackRadius = 100.0f;
    t.body().position = {0, 0, -20};
    t.Run(f, 9);
    f.pilot.Queue().RunOrders(0.1f);
    CQAiRamState* s = f.As<CQAiRamState>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->phase, 2);
    // Close in: the vehicle drives straight at the target.
    EXPECT_GT(f.controls.throttle, 0.0f);
    // Being in the marked set is what the ram reads as a contact on its next run. A Trov then goes
    // to phase 3 and heads for a point 90 units from the target, while other vehicles stay in
    // phase 2 with the target itself as destination.
    world.marked.insert(&f.vehicle);
    f.pilot.Queue().RunOrders(0.1f);
    if (trov) {
      EXPECT_EQ(s->phase, 3);
      EXPECT_NEAR(HorizontalDistance(f.pilot.path.Destination(), t.body().position), 90.0f, 1e-3f);
    } else {
      EXPECT_EQ(s->phase, 2);
      EXPECT_NEAR(HorizontalDistance(f.pilot.path.Destination(), t.body().position), 0.0f, 1e-3f);
    }
  }
}

// Vehicles face -z here, so z = -20 is ahead and z = +20 is behind. The throttle equals
// speedFactor in all three cases, even while turning. The target at (10, -20) is about 27 degrees
// off and needs some turn, whichever way it is signed.
TEST(Ram, DrivesStraightAtANearTargetAndTurnsFullyWhenItIsBehind) {
  const struct {
    QVec3 target;
    float turnSign;  // 0: straight ahead
    bool full;
  } cases[] = {{{0, 0, -20}, 0.0f, false}, {{0, 0, 20}, 1.0f, true}, {{10, 0, -20}, 1.0f, false}};
  for (const auto& c : cases) {
    CombatWorld world;
    Fighter f(world);
    Target t(world);
    f.pilot.block.attackRadius = 100.0f;
    f.pilot.speedFactor = 0.75f;
    t.body().position = c.target;
    t.Run(f, 9);
    f.pilot.Queue().RunOrders(0.1f);
    EXPECT_EQ(f.controls.throttle, 0.75f);
    if (c.turnSign == 0.0f) {
      EXPECT_EQ(f.controls.turn, 0.0f);
    } else if (c.full) {
      EXPECT_EQ(std::fabs(f.controls.turn), 1.0f);
    } else {
      EXPECT_GT(std::fabs(f.controls.turn), 0.0f);
    }
  }
}

TEST(RandomMove, PicksPointsInsideTheBandAroundTheTarget) {
  CombatWorld world;
  Fighter f(world);
  Target t(world);
  f.pilot.block.minRange = 40.0f;
  f.pilot.block.attackRadius = 120.0f;
  t.body().position = {0, 0, -100};
  t.Run(f, 6);
  for (int i = 0; i < 20; ++i) {
    f.pilot.Queue().RunOrders(0.1f);
    CQAiRandomMoveState* s = f.As<CQAiRandomMoveState>();
    ASSERT_NE(s, nullptr);
    // The destination is compared in phase 2 alone, the phase in which the state is driving to a
    // point it picked. Such a point lies beyond the minimum range of 40 and within 120 x 1.3 = 156
    // of the target.
    if (s->phase != 2) continue;
    const float d = HorizontalDistance(f.pilot.path.Destination(), t.body().position);
    EXPECT_GT(d, 40.0f);
    EXPECT_LT(d, 120.0f * 1.3f);
  }
  t.vehicle.flag = 0;
  f.pilot.Queue().RunOrders(0.1f);
  f.pilot.Queue().RunOrders(0.1f);
  EXPECT_EQ(f.pilot.OrderCount(), 1u);
}

// The side flips when the vehicle is further than p2Value6, here 10 units, out on the current
// side, and then holds until it is that far out on the other. So x = -9 keeps side 0, -11 switches
// to 1, 0 keeps 1 and 11 switches back. The steps build on each other and must stay in this order.
TEST(ZigZag, SwitchesSidesBeyondTheWeaveWidth) {
  CombatWorld world;
  Fighter f(world);
  Target t(world);
  f.pilot.block.attackRadius = 50.0f;
  f.pilot.block.p2Value6 = 10.0f;
  f.pilot.block.p4Value4 = 0.8f;
  t.body().position = {0, 0, -100};
  t.Run(f, 2);
  CQAiZigZagState* s = f.As<CQAiZigZagState>();
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->AllowsEngage());
  // The side axis is the approach axis turned a quarter: (r.z, 0, -r.x) = (-1, 0, 0).
  const struct {
    float x;  // vehicle's x; the target straight ahead
    uint8_t side;
  } steps[] = {{0, 0}, {-9, 0}, {-11, 1}, {0, 1}, {11, 0}};
  for (const auto& c : steps) {
    f.body().position = {c.x, 0, 0};
    f.pilot.Queue().RunOrders(0.1f);
    EXPECT_EQ(s->side, c.side) << c.x;
  }
}

TEST(Engage, AChaseThatGivesUpDrivesBackHome) {
  CombatWorld world;
  Fighter f(world);
  Target t(world);
  f.pilot.block.flags[0] = kAiLeaveAfterDeadline;
  f.pilot.block.p2Value7 = 1.0f;
  f.pilot.block.p6Value3 = 1;
  t.body().position = {0, 0, -500};
  t.Run(f, 1);
  f.pilot.Queue().RunOrders(0.1f);  // home is the start, the origin
  // Home was captured on entry and does not follow the vehicle. Moving the body 200 units away
  // gives the way back some length, so that three frames later the state is still in phase 3
  // instead of already popped.
  f.body().position = {0, 0, -200};  // the chase went far
  world.clock = 5.0f;
  for (int i = 0; i < 3; ++i) f.pilot.Queue().RunOrders(0.1f);
  CQAiEngageState* s = f.As<CQAiEngageState>();
  ASSERT_NE(s, nullptr) << "still on its way";
  EXPECT_EQ(s->Phase(), 3);
  EXPECT_EQ(f.pilot.block.mayLeaveNet, 0);
  // Allowed to leave again, it chases once more.
  f.pilot.block.mayLeaveNet = 1;
  f.pilot.Queue().RunOrders(0.1f);
  EXPECT_EQ(s->Phase(), 1);
}

// Zig Zag, place 2, is the one that refuses engaging and hit reactions while it runs. All five
// places listed accept commands.
TEST(AttackStates, AnswerTheirStateQueries) {
  const struct {
    int place;
    bool engage, interrupt, commands;
  } cases[] = {{1, true, true, true}, {2, false, false, true}, {6, true, true, true}, {7, true, true, true},
               {9, true, true, true}};
  for (const auto& c : cases) {
    CombatWorld world;
    Fighter f(world);
    Target t(world);
    t.body().position = {0, 0, -100};
    t.Run(f, c.place);
    CQAiState* s = f.State();
    ASSERT_NE(s, nullptr) << c.place;
    EXPECT_EQ(s->Definition(), t.Element(c.place));
    EXPECT_EQ(s->AllowsEngage(), c.engage) << c.place;
    EXPECT_EQ(s->AllowsHitReaction(), c.interrupt) << c.place;
    EXPECT_EQ(s->AcceptsCommands(), c.commands) << c.place;
  }
}
