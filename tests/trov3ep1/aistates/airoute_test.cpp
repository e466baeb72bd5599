// Route search through a program, the route's next steps and re-plans, and
// the steering law.
#include <gtest/gtest.h>

#include <cmath>

#include "AiRoute.h"
#include "ai_fixture.h"

using namespace aitest;

namespace {

// S at the origin; two ways to T at (100, 0): over A or over B.
struct Diamond {
  // S is joined to A before B, and this order settles ties between the two ways. The program
  // numbers S, A, B and T as elements 1 to 4.
  Diamond(float ax, float az, float bx, float bz)
      : s(Branch(0, 0)), a(std::make_unique<Gate>(ax, az)), b(std::make_unique<Gate>(bx, bz)), t(Branch(100, 0)) {
    Join(s.get(), a.get());
    Join(s.get(), b.get());
    Join(a.get(), t.get());
    Join(b.get(), t.get());
    CQAiStateDef* defs[] = {s.get(), a.get(), b.get(), t.get()};
    program = std::make_unique<Borrowed>(910, defs, 4);
  }
  // Members are destroyed in reverse order, so program, declared last, goes before the definitions
  // it lists.
  std::unique_ptr<CQAiBranchStateDef> s;
  std::unique_ptr<Gate> a, b;
  std::unique_ptr<CQAiBranchStateDef> t;
  std::unique_ptr<Borrowed> program;
};

// Copies the route, so the result can be compared even after the pilot has released it. The
// pointer must not be null.
std::vector<CQAiStateDef*> routeOf(const CQAiRouteSearch* r) { return {r->Route().begin(), r->Route().end()}; }

}  // namespace

TEST(RouteSearch, FindsTheCheapestRouteAndKeepsTheFirstOfEqualOnes) {
  World world;
  // Lengths over A and over B: about 116.6 for both in the first row, 156.2 against 102.0 in the
  // second, 100.5 against 128.1 in the third.
  struct Case {
    const char* what;
    float ax, az, bx, bz;
    bool viaA;
  } cases[] = {
      {"equal cost keeps the first found", 50, 30, 50, -30, true},
      {"a strictly cheaper later route wins", 50, 60, 50, -10, false},
      {"the first is cheaper", 50, 5, 50, -40, true},
  };
  for (const Case& c : cases) {
    Diamond net(c.ax, c.az, c.bx, c.bz);
    Driver d(world);
    CQAiRouteSearch search;
    ASSERT_TRUE(search.Plan(&d.pilot, net.program.get(), net.s.get(), net.t.get())) << c.what;
    CQAiStateDef* middle = c.viaA ? static_cast<CQAiStateDef*>(net.a.get()) : net.b.get();
    // The stored route runs from the start to the last definition before the goal; the goal itself
    // is not in the list.
    EXPECT_EQ(routeOf(&search), (std::vector<CQAiStateDef*>{net.s.get(), middle})) << c.what;
    const QVec3* m = middle->Position();
    // The cost is the length of the legs on the ground plane, S to the middle and the middle to T
    // at (100, 0).
    EXPECT_NEAR(search.BestCost(), std::hypot(m->x, m->z) + std::hypot(100 - m->x, m->z), 1e-3f) << c.what;
    // The flag must be off again after a search, or the program would refuse the next one.
    EXPECT_FALSE(net.program->IsSearching());
    for (CQAiStateDef* def : {net.s.get(), net.t.get()}) EXPECT_FALSE(def->IsMarked());
  }
}

TEST(RouteSearch, WithinTenUnitsTheRouteIsTheStartAlone) {
  World world;
  Diamond net(50, 30, 50, -30);
  Driver d(world);
  // 9 units from T at x 100, so inside the limit, although the order itself still stands at S.
  d.body().position = {91, 0, 0};
  ASSERT_TRUE(d.pilot.PushState(net.program.get(), net.s.get()));
  ASSERT_TRUE(d.pilot.GoToState(net.program.get(), net.t.get()));
  EXPECT_EQ(routeOf(d.pilot.Route()), std::vector<CQAiStateDef*>{net.s.get()});
  // With only the start stored, the very first step already yields the goal, bypassing both A and
  // B.
  EXPECT_EQ(AiRouteNext(&d.pilot, net.s.get()), net.t.get());
  EXPECT_EQ(d.pilot.Route(), nullptr) << "the route is released on its last step";
  d.pilot.ClearOrders();
}

TEST(RouteSearch, RefusesWhileASearchRunsAndWithoutAPosition) {
  World world;
  Diamond net(50, 30, 50, -30);
  Driver d(world);
  CQAiRouteSearch search;
  // Imitates a search in progress by another caller. Plan must refuse and leave its result empty.
  net.program->SetSearching(true);
  EXPECT_FALSE(search.Plan(&d.pilot, net.program.get(), net.s.get(), net.t.get()));
  EXPECT_FALSE(search.Found());
  EXPECT_TRUE(search.Route().empty());
  // Has to be turned off again, or the next refusal would come from the flag and not from the
  // missing position.
  net.program->SetSearching(false);
  d.body().hasPosition = false;
  EXPECT_FALSE(search.Plan(&d.pilot, net.program.get(), net.s.get(), net.t.get()));
  d.body().hasPosition = true;
  net.a->open = net.b->open = false;
  EXPECT_FALSE(search.Plan(&d.pilot, net.program.get(), net.s.get(), net.t.get())) << "no way in";
}

TEST(RouteSearch, StepsAlongAndReplansWhenAStepCloses) {
  World world;
  // Over A the way is about 100.5 long, over B about 128.1, so the first plan goes over A.
  Diamond net(50, 5, 50, -40);
  Driver d(world);
  d.pilot.PushState(net.program.get(), net.s.get());
  ASSERT_TRUE(d.pilot.GoToState(net.program.get(), net.t.get()));
  EXPECT_EQ(routeOf(d.pilot.Route()), (std::vector<CQAiStateDef*>{net.s.get(), net.a.get()}));

  // A closes before the pilot leaves S: the route is planned again over B.
  net.a->open = false;
  // A step is checked for entry when it is asked for, not just when it was planned. That is how
  // the closed gate leads to a new plan here.
  EXPECT_EQ(AiRouteNext(&d.pilot, net.s.get()), net.b.get());
  ASSERT_NE(d.pilot.Route(), nullptr);
  EXPECT_EQ(AiRouteNext(&d.pilot, net.b.get()), net.t.get());
  EXPECT_EQ(d.pilot.Route(), nullptr);

  // Every way closed: the re-plan fails, the route goes, the caller chooses.
  net.a->open = true;
  // AiRouteNext only answers and does not switch the state, so the order still stands at S and a
  // new route can be planned from there.
  ASSERT_TRUE(d.pilot.GoToState(net.program.get(), net.t.get()));
  net.a->open = net.b->open = false;
  EXPECT_EQ(AiRouteNext(&d.pilot, net.s.get()), nullptr);
  EXPECT_EQ(d.pilot.Route(), nullptr);
  // Without a route the answer is null as well, so a caller treats a lost route and no route
  // alike.
  EXPECT_EQ(AiRouteNext(&d.pilot, net.s.get()), nullptr);
  d.pilot.ClearOrders();
}

TEST(RouteSearch, ChooseNextFollowsAnActiveRoute) {
  World world;
  Diamond net(50, 30, 50, -30);
  Driver d(world);
  d.pilot.PushState(net.program.get(), net.s.get());
  ASSERT_TRUE(d.pilot.GoToState(net.program.get(), net.t.get()));
  // Without a route the choice would be a weighted random one that favours B for this heading.
  // Repeating it makes a lucky pass over A very unlikely.
  for (int i = 0; i < 20; ++i) {
    // Heading toward B, yet the route leads over A.
    EXPECT_EQ(net.s->ChooseNext(&d.pilot, QVec3{0.8f, 0, -0.6f}), net.a.get());
    // ChooseNext uses up a step of the route, so each round needs a new one.
    ASSERT_TRUE(d.pilot.GoToState(net.program.get(), net.t.get()));
  }
  d.pilot.ClearOrders();
}

TEST(RouteSearch, GoToStateNeedsTheTopOrderToRunTheProgram) {
  World world;
  Diamond net(50, 30, 50, -30);
  Borrowed other(911, nullptr, 0);
  Driver d(world);
  EXPECT_FALSE(d.pilot.GoToState(net.program.get(), net.t.get())) << "no order";
  // An order exists now, but it runs another program. The call is refused and leaves no route
  // behind.
  d.pilot.PushState(&other, AiIdleStateDef());
  EXPECT_FALSE(d.pilot.GoToState(net.program.get(), net.t.get()));
  EXPECT_EQ(d.pilot.Route(), nullptr);
  d.pilot.ClearOrders();
}

TEST(Steering, TurnLimitsRecords) {
  const float d2r = 3.14159265f / 180.0f;
  struct Case {
    const AiTurnLimits* limits;
    // Tolerance is in degrees while the records hold its sine and cosine. The jump record's
    // cosBehind of 0 is the cosine of 90 degrees; the others use 175.
    float tolerance, minimum, cosBehind;
  } cases[] = {
      {&AiTurnLimitsNormal, 5, 0.1f, std::cos(175 * d2r)},
      {&AiTurnLimitsJump, 1, 0.1f, 0.0f},
      {&AiTurnLimitsFine, 2, 0.1f, std::cos(175 * d2r)},
      {&AiTurnLimitsVehicle, 5, 0.0f, std::cos(175 * d2r)},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.limits->cosTolerance, std::cos(c.tolerance * d2r), 1e-6f);
    EXPECT_NEAR(c.limits->sinTolerance, std::sin(c.tolerance * d2r), 1e-6f);
    EXPECT_EQ(c.limits->gain, 1.2f);
    EXPECT_EQ(c.limits->minimumTurn, c.minimum);
    EXPECT_NEAR(c.limits->cosBehind, c.cosBehind, 1e-6f);
  }
}

TEST(Steering, BandsAndBehind) {
  const AiTurnLimits& n = AiTurnLimitsNormal;
  const float s = n.sinTolerance;
  const float d2r = 3.14159265f / 180.0f;
  const QVec3 forward{0, 0, 1};  // cross is then wanted.x, dot wanted.z
  auto at = [&](float degrees) { return QVec3{std::sin(degrees * d2r), 0, std::cos(degrees * d2r)}; };
  // Past the tolerance the turn is (cross - s) times the gain 1.2: an excess of 0.05 gives 0.06,
  // raised to the minimum 0.1; 0.5 gives 0.6; 1 gives 1.2, cut to 1. With the goal behind, the
  // turn is full toward its side. Within 5 degrees of straight behind the previous turn is kept,
  // so the pilot does not waver between sides; a previous turn of 0 becomes a right turn.
  struct Case {
    const char* what;
    QVec3 wanted;
    float previous, turn;
  } cases[] = {
      {"straight ahead", {0, 0, 1}, 0, 0},
      {"exactly at the tolerance", {s, 0, n.cosTolerance}, 0, 0},
      {"just past the band: the minimum turn", {s + 0.05f, 0, std::sqrt(1 - (s + 0.05f) * (s + 0.05f))}, 0, 0.1f},
      {"just past the band, left", {-(s + 0.05f), 0, std::sqrt(1 - (s + 0.05f) * (s + 0.05f))}, 0, -0.1f},
      {"proportional", {s + 0.5f, 0, 0.5f}, 0, 0.6f},
      {"saturated", {s + 1, 0, 0.5f}, 0, 1},
      {"saturated left", {-(s + 1), 0, 0.5f}, 0, -1},
      {"behind on the right", at(120), 0, 1},
      {"behind on the left", at(-120), 1, -1},
      {"straight behind keeps turning right", at(178), 0, 1},
      {"straight behind keeps the previous turn", at(178), -1, -1},
      {"straight behind from the other side", at(-178), 0.4f, 0.4f},
  };
  for (const Case& c : cases) {
    float dot = 0, cross = 0;
    // The wanted vectors with s + 0.5 and s + 1 are not of unit length. They feed chosen cross
    // values into the law, which does not normalise them.
    EXPECT_NEAR(AiSteer(forward, c.wanted, &dot, &cross, c.previous, n), c.turn, 1e-5f) << c.what;
    EXPECT_NEAR(dot, c.wanted.z, 1e-6f) << c.what;
  }
}

TEST(Steering, ReverseBeyondHundredThirtyFiveDegrees) {
  const float d2r = 3.14159265f / 180.0f;
  const QVec3 forward{0, 0, 1};
  const float s = AiTurnLimitsNormal.sinTolerance;
  struct Case {
    float degrees;
    bool reverse;
    float turn;
  } cases[] = {
      {0, false, 0},
      {90, false, 1},
      {134, false, 1},
      {180, true, 0},
      {150, true, -1.2f * (0.5f - s)},  // the tail swings toward the goal
      {-150, true, 1.2f * (0.5f - s)},
  };
  for (const Case& c : cases) {
    const QVec3 wanted{std::sin(c.degrees * d2r), 0, std::cos(c.degrees * d2r)};
    // Seeded with the opposite of the expected answer, so a call that never writes the flag fails.
    bool reverse = !c.reverse;
    float dot = 0;
    // When reversing, the wanted direction is negated before steering. At 150 degrees (0.5, -0.87)
    // becomes (-0.5, 0.87), giving -1.2 * (0.5 - s), about -0.5. The null shows that the cross
    // output is optional.
    EXPECT_NEAR(AiSteerOrReverse(forward, wanted, &dot, nullptr, 0, &reverse, AiTurnLimitsNormal), c.turn, 1e-5f)
        << c.degrees;
    EXPECT_EQ(reverse, c.reverse) << c.degrees;
    if (c.reverse) {
      EXPECT_GT(dot, 0.0f) << "the dot out is negated when reversing";
    }
  }
  // A cross of exactly 0 with the goal behind still needs a side, and right is taken. With the
  // goal in front, 0.3 gives (0.3 - 0.1) * 1.2 = 0.24.
  EXPECT_EQ(AiTurnFromCross(0.0f, 0.1f, 1.2f, 0.1f, -0.5f), 1.0f);
  EXPECT_EQ(AiTurnFromCross(-0.2f, 0.1f, 1.2f, 0.1f, -0.5f), -1.0f);
  EXPECT_NEAR(AiTurnFromCross(0.3f, 0.1f, 1.2f, 0.1f, 0.5f), 0.24f, 1e-6f);
}

TEST(Steering, DirectionRecord) {
  AiDirection d;
  // Height is ignored: the offset (3, -12, 4) counts as (3, 4), so the distance is 5 and the
  // direction (0.6, 0.8).
  d.Set(QVec3{1, 5, 1}, QVec3{4, -7, 5});
  EXPECT_FLOAT_EQ(d.distance, 5.0f);
  EXPECT_FLOAT_EQ(d.direction.x, 0.6f);
  EXPECT_EQ(d.direction.y, 0.0f);
  EXPECT_FLOAT_EQ(d.direction.z, 0.8f);
}
