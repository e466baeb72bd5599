// The node parameter states: one-frame hand-overs, waits, valve and gate
// gating, the field-base wait node, the combat switches and facing the
// successor.
#include <gtest/gtest.h>

#include "AiNodeStates.h"
#include "AiRoute.h"
#include "ai_fixture.h"

using namespace aitest;

namespace {

// Each case builds its own Runner, so pilot, controls and body start fresh while the World, with
// its clock and list of sounds, is shared by reference. The world must therefore outlive the
// runner.
struct Runner {
  explicit Runner(World& world) : d(world) {}
  // Starts an order of program at def.
  void Start(CQAiProgram* program, CQAiStateDef* def) { d.pilot.PushState(program, def); }
  // Dereferences the top order unchecked, so it may only be called after Start and before
  // ClearOrders.
  CQAiStateDef* Now() { return d.pilot.TopOrder()->State()->Definition(); }
  Driver d;
};

}  // namespace

TEST(NodeStates, SpeedThenSoundThenTargetOneFrameEach) {
  World world;
  Runner run(world);
  auto target = Branch(0, 50);
  CQAiSpeedStateDef speed(0.6f);
  // The address of world stands in as a sound handle. Nothing may dereference it, as there is no
  // QSound behind it.
  auto* fakeSound = reinterpret_cast<QSound*>(&world);  // only compared
  CQAiSoundStateDef sound(fakeSound);
  Join(&speed, &sound);
  Join(&sound, target.get());
  Borrowed program(920, nullptr, 0);
  run.d.body().position = {3, 0, 4};
  run.Start(&program, &speed);

  // Frame one applies the speed and moves on to the sound state. That state is entered but has not
  // run yet, which is why no sound is recorded until the second update.
  run.d.pilot.Update(0.1f);
  EXPECT_EQ(run.d.pilot.cruiseSpeed, 0.6f);
  EXPECT_EQ(run.Now(), &sound);
  EXPECT_TRUE(world.sounds.empty());
  run.d.pilot.Update(0.1f);
  ASSERT_EQ(world.sounds.size(), 1u);
  EXPECT_EQ(world.sounds[0].sound, fakeSound);
  EXPECT_EQ(world.sounds[0].at.x, 3.0f);
  EXPECT_EQ(run.Now(), target.get());
  // The branch state drives: it sets a throttle in its first frame.
  run.d.controls.throttle = 99.0f;
  run.d.pilot.Update(0.1f);
  EXPECT_NE(run.d.controls.throttle, 99.0f) << "the target's state runs in the third frame";
  // Update has run three times, yet Advanced() reads 1, so the two hand-over frames have not added
  // to it.
  EXPECT_EQ(run.d.pilot.Advanced(), 1);
  // run is declared before the definitions and the program, so it is destroyed after them.
  // Clearing here drops the order while everything it points to still exists.
  run.d.pilot.ClearOrders();
}

TEST(NodeStates, WaitsLeaveStrictlyAfterTheirTime) {
  World world;
  // Both waits lead to this one target, so a single comparison tells for either of them whether
  // the pilot has left.
  auto target = Branch(0, 0);
  CQAiWaitIntervalStateDef interval(2.0f);
  CQAiWaitTimeStateDef until(12.0f);
  Join(&interval, target.get());
  Join(&until, target.get());
  Borrowed program(921, nullptr, 0);
  struct Case {
    CQAiStateDef* def;
    float clock;
    bool left;
  } cases[] = {
      {&interval, 11.9f, false}, {&interval, 12.0f, false}, {&interval, 12.01f, true},
      {&until, 11.5f, false},    {&until, 12.0f, false},    {&until, 12.5f, true},
  };
  for (const Case& c : cases) {
    Runner run(world);
    // The clock must read 10 before Start because the interval counts from entry: 10 + 2 = 12. The
    // other state waits for the absolute time 12, so both have the same limit. At 12.0 exactly
    // they still wait; at 12.01 the interval is over.
    world.clock = 10.0f;
    run.Start(&program, c.def);
    EXPECT_EQ(run.d.controls.resets, 1) << "the wait resets the controls once on entry";
    world.clock = c.clock;
    run.d.pilot.Update(0.1f);
    EXPECT_EQ(run.Now() == target.get(), c.left) << c.clock;
    // Still 1 after the update, whether the pilot stayed or left: neither waiting nor leaving
    // resets the controls again.
    EXPECT_EQ(run.d.controls.resets, 1);
    run.d.pilot.ClearOrders();
  }
}

TEST(NodeStates, ValvesGateEntryAndCutTheScore) {
  World world;
  ValveScope scope;
  Driver d(world);
  CQValve* valve = CQValve::GetOrCreate("bridge_up");
  CQValve* other = CQValve::GetOrCreate("gate_shut");
  // The target scores 1.7, so an expected 1.0 proves that the valve state answers with its own
  // score and does not pass on its successor's.
  Scored target(0, 50, 1.7f);
  struct Case {
    const char* what;
    int32_t valveValue, expected;
    bool useValve;
    float score;
  } cases[] = {
      {"valve at the expected value", 1, 1, true, 1.0f},
      {"valve elsewhere", 0, 1, true, 0.0f},
      {"no valve", 1, 1, false, 0.0f},
  };
  for (const Case& c : cases) {
    valve->SetValue(c.valveValue);
    // A state built without a valve stays closed, even though the row's value and expected number
    // are both 1.
    CQAiValveStateDef def(c.useValve ? valve : nullptr, c.expected);
    Join(&def, &target);
    // The expected score doubles as the expected entry answer: a state that may not be entered
    // scores exactly 0.
    EXPECT_EQ(def.CanEnter(&d.pilot, nullptr), c.score > 0) << c.what;
    EXPECT_EQ(def.Score(&d.pilot, AiNullStateDef()), c.score) << c.what;
  }

  struct UnionCase {
    std::vector<CQValveCondition> conditions;
    bool enters;
  } unions[] = {
      {{}, false},
      {{{valve, 5}, {other, 2}}, false},
      {{{valve, 5}, {other, 0}}, true},
      {{{nullptr, 0}}, false},
  };
  // With valve at 3, the condition {valve, 5} fails in both rows that use it. The third row
  // therefore enters through {other, 0} alone, so one condition that holds is enough. An empty
  // list and a condition without a valve do not open the state.
  valve->SetValue(3);
  for (const UnionCase& u : unions) {
    CQAiValveUnionStateDef def(u.conditions);
    Join(&def, &target);
    EXPECT_EQ(def.CanEnter(&d.pilot, nullptr), u.enters);
    EXPECT_EQ(def.Score(&d.pilot, AiNullStateDef()), u.enters ? 1.0f : 0.0f);
  }
}

TEST(NodeStates, ARouteCannotPassAClosedValve) {
  World world;
  ValveScope scope;
  Driver d(world);
  CQValve* valve = CQValve::GetOrCreate("door");
  auto s = Branch(0, 0), t = Branch(100, 0);
  // The gate is the sole link between s and t. The new valve has not been set to 1 yet, so the
  // first search finds no way through.
  CQAiValveStateDef gate(valve, 1);
  Join(s.get(), &gate);
  Join(&gate, t.get());
  CQAiStateDef* defs[] = {s.get(), &gate, t.get()};
  Borrowed program(922, defs, 3);
  CQAiRouteSearch search;
  EXPECT_FALSE(search.Plan(&d.pilot, &program, s.get(), t.get()));
  // Only the valve changes between the two calls. The same search object can plan again after a
  // failed attempt, and the program accepts a second search.
  valve->SetValue(1);
  EXPECT_TRUE(search.Plan(&d.pilot, &program, s.get(), t.get()));
}

TEST(NodeStates, GateAdmitsOnlyItsNamedVehicle) {
  World world;
  Driver d(world);
  auto target = Branch(0, 10);
  // The names must match exactly: case counts, a longer name with the same beginning is refused,
  // and a null on either side refuses too.
  struct Case {
    const char* gate;
    const char* node;
    bool enters;
  } cases[] = {
      {"abc", "abc", true}, {"abc", "ABC", false}, {"abc", "abcd", false},
      {"abc", nullptr, false}, {nullptr, "abc", false},
  };
  for (const Case& c : cases) {
    CQAiGateStateDef gate(c.gate);
    Join(&gate, target.get());
    // The name belongs to the body and is read when the gate is asked, so one driver can serve all
    // the rows.
    d.body().nodeName = c.node;
    EXPECT_EQ(gate.CanEnter(&d.pilot, nullptr), c.enters) << (c.gate ? c.gate : "-") << " / " << (c.node ? c.node : "-");
    EXPECT_EQ(gate.Score(&d.pilot, AiNullStateDef()) > 0, c.enters);
  }
}

TEST(NodeStates, FieldBaseWaitTakesTheLinkOfWhatHappensFirst) {
  World world;
  ValveScope scope;
  CQValve* valve = CQValve::GetOrCreate("mcb_ready");
  auto onTime = Branch(0, 10), onValve = Branch(10, 0);
  struct Case {
    const char* what;
    float clock;
    int32_t valveValue;
    int linkCount;
    CQAiStateDef* expected;  // null: stays
  } cases[] = {
      {"valve reaches the number before time", 20, 4, 2, onValve.get()},
      {"time runs out first", 31, 0, 2, onTime.get()},
      {"time runs out even with the valve set", 31, 4, 2, onTime.get()},
      {"neither", 20, 0, 2, nullptr},
      {"one link: the valve way is the null state", 20, 4, 1, AiNullStateDef()},
  };
  for (const Case& c : cases) {
    CQAiStateDef* defs[] = {onTime.get(), onValve.get()};
    Borrowed program(923, defs, 2);
    // These are element indexes, not places in defs. Element 0 is the nearest-start definition
    // that a program puts in front, so 1 is onTime and 2 is onValve.
    const int32_t links[] = {1, 2};
    // The 4 is the valve number waited for and 30 a point on the world clock, not a span: at clock
    // 31 only 21 have passed since the start at 10, and the wait is over.
    CQAiMcbWaitStateDef wait("wait", QVec3{0, 0, 0}, links, c.linkCount, valve, 4, 30.0f);
    // Turns the link indexes into definitions, and has to happen before the state runs, or there
    // would be no successor to take.
    wait.Resolve(&program);
    Runner run(world);
    world.clock = 10;
    // The valve is shared by all the rows and the previous one may have left it at 4, so it is put
    // back before the state is entered.
    valve->SetValue(0);
    run.Start(&program, &wait);
    // Clock and valve both change before the single update. In the third row both conditions thus
    // hold in the same frame, and the time link wins.
    world.clock = c.clock;
    valve->SetValue(c.valveValue);
    run.d.pilot.Update(0.1f);
    EXPECT_EQ(run.Now(), c.expected ? c.expected : &wait) << c.what;
    run.d.pilot.ClearOrders();
  }
}

TEST(NodeStates, SwitchStatesSetThePilotsSwitchesInOrder) {
  World world;
  auto target = Branch(0, 0);
  Borrowed program(924, nullptr, 0);
  struct Case {
    const char* what;
    std::vector<AiPilotAction> actions;
    // A 7 means that the actions must leave the switch alone.
    uint8_t aim, hit, time, canLeave;
    bool reenableCancelled;
  } cases[] = {
      {"scan aim on, scan hit off; scan time kept", {AiSetScanAimOn, AiSetScanHitOff}, 1, 0, 7, 7, false},
      {"scan time on then off: the last wins", {AiSetScanTimeOn, AiSetScanTimeOff}, 7, 7, 0, 7, false},
      {"can leave on", {AiSetCanLeaveOn}, 7, 7, 7, 1, true},
      {"can leave off cancels the re-enable", {AiSetCanLeaveOff}, 7, 7, 7, 0, true},
      {"all on", {AiSetScanAimOn, AiSetScanHitOn, AiSetScanTimeOn}, 1, 1, 1, 7, false},
  };
  for (const Case& c : cases) {
    // The constructor takes the number of actions, which matches the AddAction calls that follow.
    // They are carried out in the order added, so a later one overrides an earlier one on the same
    // switch.
    CQAiSwitchStateDef def(static_cast<int32_t>(c.actions.size()));
    for (AiPilotAction a : c.actions) def.AddAction(a);
    Join(&def, target.get());
    Runner run(world);
    CQAiPilot& p = run.d.pilot;
    // 7 is neither on (1) nor off (0), so an untouched switch can be told from one that was
    // written.
    p.scanAim = p.scanHit = p.scanTime = p.canLeave = 7;
    p.canLeaveReenableTime = 5.0f;
    run.Start(&program, &def);
    p.Update(0.1f);
    EXPECT_EQ(p.scanAim, c.aim) << c.what;
    EXPECT_EQ(p.scanHit, c.hit) << c.what;
    EXPECT_EQ(p.scanTime, c.time) << c.what;
    EXPECT_EQ(p.canLeave, c.canLeave) << c.what;
    // Both can-leave actions, on as well as off, replace the time 5 with the largest finite float,
    // a moment the clock does not reach.
    EXPECT_EQ(p.canLeaveReenableTime, c.reenableCancelled ? 3.4028235e38f : 5.0f) << c.what;
    EXPECT_EQ(run.Now(), target.get()) << c.what;
    p.ClearOrders();
  }
}

TEST(NodeStates, AssignmentSetsTheValveAndShuntLetsARouteTakeOver) {
  World world;
  ValveScope scope;
  CQValve* valve = CQValve::GetOrCreate("lights");
  auto plain = Branch(0, 40);
  CQAiValveAssignStateDef assign(valve, 9);
  CQAiShuntStateDef shunt;
  Join(&assign, plain.get());
  Join(&shunt, plain.get());
  CQAiStateDef* defs[] = {&assign, &shunt, plain.get()};
  Borrowed program(925, defs, 3);

  Runner run(world);
  run.Start(&program, &assign);
  run.d.pilot.Update(0.1f);
  EXPECT_EQ(valve->GetValue(), 9);
  EXPECT_EQ(run.Now(), plain.get());

  // Passing the shunt consults the active route: its last step is taken and the route let go.
  run.d.pilot.ClearOrders();
  run.d.body().position = {0, 0, -100};
  run.Start(&program, &shunt);
  // GoToState works only while the top order runs the same program, so the shunt has to be started
  // first.
  ASSERT_TRUE(run.d.pilot.GoToState(&program, plain.get()));
  // Without this check the later null would prove nothing, as there might never have been a route
  // to let go.
  ASSERT_NE(run.d.pilot.Route(), nullptr);
  run.d.pilot.Update(0.1f);
  EXPECT_EQ(run.Now(), plain.get());
  EXPECT_EQ(run.d.pilot.Route(), nullptr);
  run.d.pilot.ClearOrders();
}

TEST(NodeStates, FaceTurnsOnTheSpotThenGoesOn) {
  World world;
  Borrowed program(926, nullptr, 0);
  auto ahead = Branch(0, -50), right = Branch(50, 0);
  struct Case {
    const char* what;
    CQAiStateDef* target;
    float localZ;
    bool passes;
    float turn;
  } cases[] = {
      {"facing the successor", ahead.get(), 0, true, 0},
      {"successor to the side: stop and turn", right.get(), 0, false, -1},
      {"still walking forward: stop first", right.get(), -3, false, 0},
  };
  for (const Case& c : cases) {
    CQAiFaceStateDef face;
    Join(&face, c.target);
    Runner run(world);
    run.d.body().forward = {0, 0, -1};
    // Negative local z is forward motion here, matching the forward vector along -z.
    run.d.body().localVelocity = {0, 0, c.localZ};
    // Starts above zero, so the expected 0 shows that the state itself took the throttle away.
    run.d.controls.throttle = 0.5f;
    run.Start(&program, &face);
    run.d.pilot.Update(0.1f);
    EXPECT_EQ(run.Now() == c.target, c.passes) << c.what;
    if (!c.passes) {
      EXPECT_EQ(run.d.controls.throttle, 0.0f) << c.what;
      // The turn waits for the standstill. At local z -3 the throttle is cut but the turn stays 0;
      // at 0 the same successor gives the full turn of -1.
      EXPECT_EQ(run.d.controls.turn, c.turn) << c.what;
    }
    run.d.pilot.ClearOrders();
  }
}
