// The jump: its planned profile, who may enter it, the turn before the
// boost, a blocked jump, and a whole flight over a small simulated body.
#include <gtest/gtest.h>

#include <cmath>

#include "AiJump.h"
#include "ai_fixture.h"

using namespace aitest;

namespace {

// With unit factor 38 and gravity 30, full thrust nets +8 and minimum thrust -29.62.
void jumpWorld(World& world) {
  // Both accelerations used in these tests follow from the two numbers here: 38 - 30 = 8 at full
  // thrust, and 38 * 0.01 - 30 = -29.62 with a hundredth of it.
  world.gravity = 30.0f;
  world.unitFactor = 38.0f;
  world.topSpeed = 10.0f;
}

}  // namespace

// The clearance counts from the higher end. Ten up with clearance 5 gives a rise of 10 + 5 = 15
// and a drop of 5; ten down gives the same two numbers swapped.
TEST(JumpProfile, PlansBoostCoastFallAndBrake) {
  struct Case {
    const char* what;
    QVec3 to;
    float clearance;
    float rise, drop, heightStep;
  } cases[] = {
      {"level", {0, 0, 100}, 20, 20, 20, 0},
      {"ten up", {0, 10, 100}, 5, 15, 5, 10},
      {"ten down", {0, -10, 100}, 5, 5, 15, 10},
  };
  for (const Case& c : cases) {
    CQAiJumpProfile p;
    p.Plan(QVec3{0, 0, 0}, c.to, 8.0f, -29.62f, c.clearance, 1.0f);
    EXPECT_FLOAT_EQ(p.rise, c.rise) << c.what;
    EXPECT_FLOAT_EQ(p.drop, c.drop) << c.what;
    EXPECT_FLOAT_EQ(p.heightStep, c.heightStep) << c.what;
    // The start lies at height 0, so the height of the top and the rise are the same number here.
    EXPECT_FLOAT_EQ(p.top, c.rise) << c.what;
    EXPECT_FLOAT_EQ(p.distance, 100.0f) << c.what;
    // These two depend on the accelerations alone, so the three cases share them: 8 / -29.62 =
    // -0.2701, and 2 / (8 * 1.2701) = 0.1968.
    EXPECT_NEAR(p.ratio, -0.2701f, 1e-4f);
    EXPECT_NEAR(p.timeFactor, 0.1968f, 1e-4f);
    // Boost then coast reaches the top at rest; fall then brake lands at rest.
    EXPECT_NEAR(0.5f * 8.0f * p.boostTime * p.boostTime + 8.0f * p.boostTime * p.coastTime -
                    0.5f * 29.62f * p.coastTime * p.coastTime,
                c.rise, 1e-3f);
    // The speed won in the boost has to equal the speed lost in the coast, and the same holds for
    // fall and brake. With 20 to climb both sides are about 15.87.
    EXPECT_NEAR(8.0f * p.boostTime, 29.62f * p.coastTime, 1e-3f);
    EXPECT_NEAR(29.62f * p.fallTime, 8.0f * p.brakeTime, 1e-3f);
  }
  CQAiJumpProfile p;
  p.Plan(QVec3{0, 0, 0}, QVec3{0, 0, 100}, 8.0f, -29.62f, 20.0f, 1.0f);
  // The boost lasts sqrt(0.1968 * 20) = 1.984 seconds and the coast 1.984 * 0.2701 = 0.536. Rise
  // and drop are equal on level ground, so brake and fall repeat these times.
  EXPECT_NEAR(p.boostTime, 1.984f, 1e-3f);
  EXPECT_NEAR(p.coastTime, 0.536f, 1e-3f);
  EXPECT_NEAR(p.brakeTime, 1.984f, 1e-3f);
  EXPECT_NEAR(p.fallTime, 0.536f, 1e-3f);
  EXPECT_NEAR(p.totalTime, 2 * (1.984f + 0.536f), 2e-3f);
  EXPECT_NEAR(p.neededSpeed, 100.0f / p.totalTime, 1e-3f);
}

TEST(JumpProfile, SpeedIsCappedAtTheNeededSpeedAndSlowerOnesWait) {
  CQAiJumpProfile p;
  p.Plan(QVec3{0, 0, 0}, QVec3{0, 0, 100}, 8.0f, -29.62f, 20.0f, 0.0f);
  const float needed = p.neededSpeed;
  struct Case {
    float asked, flown, wait;
  } cases[] = {
      {needed * 2, needed, 0},
      {needed, needed, 100.0f / needed - p.totalTime},
      {10.0f, 10.0f, 10.0f - p.totalTime},
      {0.0f, 0.0f, 0},
      {-3.0f, -3.0f, 0},
  };
  // At speed 10 the 100 units take 10 seconds but the flight only 5.04, which leaves a wait of
  // 4.96. Zero and negative speeds come back unchanged with no wait.
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(p.SetSpeed(c.asked), c.flown) << c.asked;
    EXPECT_FLOAT_EQ(p.horizontalSpeed, c.flown);
    EXPECT_NEAR(p.wait, c.wait, 1e-4f) << c.asked;
  }
  // Same start and end with no clearance leaves a total time of zero. The needed speed is then the
  // largest finite float, not the result of 0 / 0.
  CQAiJumpProfile still;
  still.Plan(QVec3{0, 0, 0}, QVec3{0, 0, 0}, 8.0f, -29.62f, 0.0f, 5.0f);
  EXPECT_EQ(still.neededSpeed, 3.4028235e38f) << "no flight time";
}

TEST(JumpState, OnlyATrovWithJumpJetsEnters) {
  World world;
  Driver d(world);
  auto target = Branch(0, -50);
  CQAiJumpStateDef jump(10.0f);
  Join(&jump, target.get());
  for (int jets : {0, 1, 4}) {
    d.body().jets = jets;
    // Entry and score must agree: without jets the state is refused and also scores nothing, so it
    // can't be picked and then rejected.
    EXPECT_EQ(jump.CanEnter(&d.pilot, nullptr), jets > 0);
    EXPECT_EQ(jump.Score(&d.pilot, AiNullStateDef()) > 0, jets > 0);
  }
  // This pilot is made without a Driver, so it has no body whose jets could be counted.
  CQAiPilot noVehicle;
  EXPECT_FALSE(jump.CanEnter(&noVehicle, nullptr));
}

TEST(JumpState, FacesTheTargetFirstUnlessWithinADegree) {
  World world;
  jumpWorld(world);
  Borrowed program(930, nullptr, 0);
  struct Case {
    const char* what;
    QVec3 target;
    int32_t phase;
  } cases[] = {
      {"straight ahead boosts at once", {0, 0, -100}, 2},
      {"half a degree off boosts at once", {std::sin(0.0087f) * 100, 0, -std::cos(0.0087f) * 100}, 2},
      {"two degrees off turns first", {std::sin(0.035f) * 100, 0, -std::cos(0.035f) * 100}, 1},
      {"behind turns first", {0, 0, 100}, 1},
  };
  // The offsets are angles in radians, 0.0087 being half a degree and 0.035 two degrees, one on
  // each side of the limit. Straight ahead is -z, hence the negated cosine.
  for (const Case& c : cases) {
    Driver d(world);
    d.body().jets = 2;
    d.pilot.cruiseSpeed = 0.5f;
    auto target = Branch(c.target.x, c.target.z);
    CQAiJumpStateDef jump(20.0f);
    Join(&jump, target.get());
    d.pilot.PushState(&program, &jump);
    d.pilot.Update(0.05f);
    auto* state = static_cast<CQAiJumpState*>(d.pilot.TopOrder()->State());
    EXPECT_EQ(state->Phase(), c.phase) << c.what;
    EXPECT_FALSE(state->AllowsEngage());
    EXPECT_FALSE(state->AcceptsCommands());
    EXPECT_EQ(d.body().fuel, 1.0f) << "the fuel is held full";
    // During the turn the body gets no forward throttle, so it doesn't drift off the start point.
    // Once boosting, the cruise speed of 0.5 appears as the throttle.
    if (c.phase == 1) {
      EXPECT_EQ(d.controls.throttle, 0.0f) << c.what;
      EXPECT_NE(d.controls.turn, 0.0f) << c.what;
    } else {
      EXPECT_EQ(d.controls.throttle, 0.5f) << c.what;
      EXPECT_EQ(d.controls.jump, 1.0f) << c.what;
    }
    // The pilot's order refers to jump and target, which are destroyed before the Driver at the
    // end of the iteration, so the orders have to go first.
    d.pilot.ClearOrders();
  }
}

TEST(JumpState, ABlockedJumpFallsThroughToLanding) {
  World world;
  jumpWorld(world);
  Borrowed program(931, nullptr, 0);
  Driver d(world);
  d.body().jets = 1;
  auto target = Branch(0, -100);
  CQAiJumpStateDef jump(20.0f);
  Join(&jump, target.get());
  d.pilot.PushState(&program, &jump);
  d.pilot.Update(0.05f);
  ASSERT_EQ(d.pilot.TopOrder()->State()->Definition(), &jump);
  // The boost runs out without the body leaving the ground.
  world.clock += 3.0f;
  // The height stays 0 although 3 seconds exceed the 1.984 a boost to 20 needs. The shifted x lets
  // lastStart show that it is taken where the body stands now.
  d.body().position = {1, 0, -2};
  d.pilot.Update(0.05f);
  EXPECT_EQ(d.pilot.TopOrder()->State()->Definition(), target.get());
  EXPECT_EQ(d.pilot.lastStart.x, 1.0f);
  EXPECT_EQ(d.controls.jump, 0.0f);
  d.pilot.ClearOrders();
}

TEST(JumpState, FliesTheArcAndLandsNearTheTarget) {
  World world;
  jumpWorld(world);
  Borrowed program(932, nullptr, 0);
  Driver d(world);
  d.body().jets = 2;
  d.pilot.cruiseSpeed = 1.0f;
  auto target = Branch(0, -60);
  CQAiJumpStateDef jump(20.0f);
  Join(&jump, target.get());
  d.pilot.PushState(&program, &jump);
  Flight flight(world, d);
  int32_t lastPhase = 0;
  uint32_t visited = 0;
  bool phaseWentBack = false, landed = false;
  // The limit is 2000 * 0.02 = 40 seconds, far above the planned flight of about 5, so a jump that
  // never lands fails the test instead of hanging it.
  for (int frame = 0; frame < 2000 && !landed; ++frame) {
    d.pilot.Update(0.02f);
    CQAiState* state = d.pilot.TopOrder()->State();
    if (state->Definition() != &jump) {
      landed = true;
      break;
    }
    // The cast is valid only because the definition was compared just above; after landing the top
    // state belongs to the target.
    const int32_t phase = static_cast<CQAiJumpState*>(state)->Phase();
    if (phase < lastPhase) phaseWentBack = true;
    visited |= 1u << phase;
    lastPhase = phase;
    flight.Step(0.02f);
  }
  ASSERT_TRUE(landed);
  EXPECT_FALSE(phaseWentBack);
  // The mask 0x3c holds bits 2 to 5. Phase 1, the turn, isn't demanded because the target lies
  // straight ahead.
  EXPECT_EQ(visited & 0x3cu, 0x3cu) << "boost, coast, the top and the fall each ran";
  EXPECT_NEAR(flight.peak, 20.0f, 2.0f) << "the arc tops out at the clearance";
  EXPECT_EQ(d.body().position.y, 0.0f);
  EXPECT_NEAR(d.body().position.z, -60.0f, 12.0f);
  EXPECT_EQ(d.pilot.lastStart.z, d.body().position.z);
  d.pilot.ClearOrders();
}

TEST(JumpFragment, ChainsJumpPointAndReturn) {
  CQAiJumpFragment fragment(15.0f, QVec3{5, 2, -30});
  EXPECT_EQ(fragment.Start()->clearance, 15.0f);
  EXPECT_EQ(fragment.Start()->Next(), fragment.Point());
  EXPECT_EQ(fragment.Point()->LinkCount(), 1);
  EXPECT_EQ(fragment.Point()->Link(0), fragment.End());
  EXPECT_EQ(fragment.Point()->Name(), nullptr);
  // The jump state has no position of its own here; it reports that of the point it leads to.
  EXPECT_EQ(fragment.Start()->PositionOrDefault()->z, -30.0f);
}
