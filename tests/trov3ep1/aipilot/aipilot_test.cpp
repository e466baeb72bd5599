// The AI pilot's think step, its reaction to hits and its squad commands.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AiTrovPilot.h"
#include "pilot_support.h"

namespace {

using pilottest::CountingDef;
using pilottest::OneStateProgram;
using pilottest::TalkingPilot;

// SetClock is given the plain function readClock, so the time it reads has to live outside the
// fixture. Change it through Clock(), which also sets world.clock; setting one alone would leave
// threat memory and the pilot's world on different times.
float testClock = 0.0f;
float readClock() { return testClock; }

// Self and ally share team bit 1 and enemy has bit 2. A test starts with one pilot on self holding
// a single order, whose state is the counting one, so an order count of 2 means that something was
// started on top of it.
struct Think : ::testing::Test {
  aitest::World world;
  aitest::Controls controls;
  objtest::Vehicle self, enemy, ally;
  CountingDef base;
  OneStateProgram program{&base};
  std::unique_ptr<TalkingPilot> pilot;

  // Some tests call this again by hand to start a new case. It replaces the pilot and resets the
  // clock, the state counts and the active count, but leaves self.contacts, controls.resets and
  // the vehicles' default programs as they were.
  void SetUp() override {
    CQThreatMemory::SetClock(readClock);
    Clock(0.0f);
    for (objtest::Vehicle* v : {&self, &ally}) {
      v->teamMask = 1u << 1;
      v->friendMask = 1u << 1;
      v->enemyMask = 1u << 2;
    }
    enemy.teamMask = 1u << 2;
    enemy.friendMask = 1u << 2;
    enemy.enemyMask = 1u << 1;
    pilot = std::make_unique<TalkingPilot>(&self, &controls);
    pilot->SetProgram(&program);
    // Clearing first drops whatever order SetProgram may have begun, so the push below leaves
    // exactly one. The counts are reset last, so nothing the setup itself triggers is counted;
    // that also puts accepts and interruptible back to true.
    pilot->ClearOrders();
    pilot->PushState(&program, &base);
    base.counts = {};
    AiThinkEnable();
    AiActiveVehicleCountReset();
  }
  void TearDown() override {
    // The pilot goes before the programs deleted below, because its orders can still point at
    // them: an attack order's Program() is the target's own default program.
    pilot.reset();
    // The attack programs the pilots asked for; the mission purge frees them in play.
    for (objtest::Vehicle* v : {&self, &enemy, &ally}) {
      delete v->defaultProgram;
      v->defaultProgram = nullptr;
    }
    AiThinkDisable();
    CQThreatMemory::SetClock(nullptr);
  }
  void Clock(float t) {
    testClock = t;
    world.clock = t;
  }
  // A reference to target as the contact lists hold them.
  static CQTargetRef* Ref(CQVehicle* target) {
    auto* ref = new CQTargetRef();
    ref->target = ref->targetEntity = target;
    return ref;
  }
  // A contact of self on target at a distance.
  CQTargetRef* See(CQVehicle* target, float distance) {
    CQTargetRef* ref = Ref(target);
    // Contacts carry the squared distance, so ranges are compared without a square root: 400
    // becomes 160000, which is inside the activation range of 500 * 500 = 250000, and 600 becomes
    // 360000, which is outside.
    ref->distanceSquared = distance * distance;
    self.contacts.push_back(ref);
    return ref;
  }
};

TEST_F(Think, WithTheThinkFlagClearTheControlsRestAndNothingRuns) {
  AiThinkDisable();
  // Permission to leave and an enemy at 50 would normally send the pilot off to attack, so an
  // order count still at 1 shows that the cleared flag stops this too. Think still returns true.
  pilot->block.mayLeaveNet = 1;
  See(&enemy, 50.0f);
  EXPECT_TRUE(pilot->Think(0.1f));
  EXPECT_EQ(controls.resets, 1);
  EXPECT_EQ(base.counts.ticks, 0);
  EXPECT_EQ(pilot->OrderCount(), 1u);
  EXPECT_EQ(AiActiveVehicleCount(), 0);
}

TEST_F(Think, DormancyFollowsTheActivationRange) {
  const struct {
    const char* what;
    float distance;  // < 0: no contact
    float enemySensorRange;
    bool result;
    int ticks;
    int resets;
  } cases[] = {
      {"no contact thinks", -1.0f, 1000.0f, true, 1, 0},
      {"an enemy at 400 wakes it", 400.0f, 1000.0f, true, 1, 0},
      {"an enemy at 600 that cannot see it", 600.0f, 10.0f, false, 0, 0},
      {"an enemy at 600 that sees it holds it still", 600.0f, 1000.0f, true, 0, 1},
  };
  // The rows at 400 and 600 are chosen to lie on either side of this default, so the test stops
  // here if it changes.
  ASSERT_EQ(pilot->block.activationRange, 500.0f * 500.0f);
  for (const auto& c : cases) {
    SetUp();
    if (c.distance >= 0.0f) See(&enemy, c.distance);
    enemy.SetEffectiveSensorRange(c.enemySensorRange);
    EXPECT_EQ(pilot->Think(0.1f), c.result) << c.what;
    EXPECT_EQ(base.counts.ticks, c.ticks) << c.what;
    EXPECT_EQ(controls.resets, c.resets) << c.what;
    // A pilot counts as active when its state ticks. Both the sleeping one and the one held still
    // with its controls reset leave the count at 0.
    EXPECT_EQ(AiActiveVehicleCount(), c.ticks) << c.what;
    // SetUp leaves the contacts and the reset count alone, so they are cleared here; otherwise the
    // enemy of one row would still be seen in the next.
    for (CQTargetRef* r : self.contacts) delete r;
    self.contacts.clear();
    controls.resets = 0;
    base.counts = {};
  }
}

TEST_F(Think, TheCanLeaveSwitchLetsItAttackAnEnemyInsideTheLeaveRange) {
  See(&enemy, 80.0f);
  for (int i = 0; i < 3; ++i) pilot->Think(0.1f);
  EXPECT_EQ(pilot->OrderCount(), 1u);  // held on its net
  // A pending time for regaining the permission is pointless once the permission is given, so
  // SetMayLeaveNet(1) is expected to push it out to FLT_MAX.
  pilot->autoLeaveTime = 50.0f;
  pilot->SetMayLeaveNet(1);
  EXPECT_EQ(pilot->autoLeaveTime, FLT_MAX);
  pilot->Think(0.1f);
  ASSERT_EQ(pilot->OrderCount(), 2u);
  // The attack program is kept on the target, not on the attacker, which is why TearDown looks for
  // it on the vehicles.
  CQAiProgram* attack = enemy.GetDefaultProgram();
  ASSERT_NE(attack, nullptr);
  EXPECT_EQ(pilot->TopOrder()->Program(), attack);
  EXPECT_EQ(pilot->nextScanTime, FLT_MAX);
}

TEST_F(Think, AnEnemyBeyondTheLeaveRangeOrALeaveConditionKeepsItHome) {
  pilot->SetMayLeaveNet(1);
  See(&enemy, 120.0f);
  pilot->Think(0.1f);
  EXPECT_EQ(pilot->OrderCount(), 1u);
  // The same contact moves from 120 to 80, the distance at which the previous test attacks. Range
  // no longer holds the pilot back, so the leave condition set next must be what keeps it home.
  self.contacts.front()->distanceSquared = 80.0f * 80.0f;
  pilot->block.flags[0] |= kAiLeaveAfterDeadline;
  // The clock is also 0 here, so a deadline equal to the current time already counts as reached.
  pilot->leaveDeadline = 0.0f;
  pilot->Think(0.1f);
  EXPECT_EQ(pilot->OrderCount(), 1u);
  EXPECT_EQ(pilot->ShouldLeave(&self), 1);
}

TEST_F(Think, TheLeavePermissionComesBackByTimeOnlyWhenAsked) {
  pilot->autoLeaveTime = 5.0f;
  Clock(6.0f);
  pilot->Think(0.1f);
  EXPECT_EQ(pilot->block.mayLeaveNet, 0);
  // The clock stays at 6, past the leave time of 5, so this switch is the one difference between
  // the two thinks. The time then goes to FLT_MAX, so the permission is not granted a second time
  // by the clock.
  pilot->block.p6Value3 = 1;
  pilot->Think(0.1f);
  EXPECT_EQ(pilot->block.mayLeaveNet, 1);
  EXPECT_EQ(pilot->autoLeaveTime, FLT_MAX);
}

TEST_F(Think, PeriodicScansStartBetweenTheTwoDelaysAndNotWhileBusy) {
  pilot->block.scanOnTime = 1;
  pilot->block.scanDelayMin = 2.0f;
  pilot->block.scanDelayMax = 6.0f;
  // Seeding twice with the same value lets the test draw the number the pilot will draw. The delay
  // is min + r * (max - min) / 32767, so r = 0 gives 2 s and r = 32767 gives 6 s. It works only
  // while the pilot's first rand() call in Think is the one for this delay.
  std::srand(11);
  const float r = static_cast<float>(std::rand() & 0x7fff);
  const float due = 2.0f + r * 4.0f / 32767.0f;
  std::srand(11);
  pilot->Think(0.1f);
  EXPECT_FLOAT_EQ(pilot->nextScanTime, due);
  // The first think merely set the time, at clock 0, so the delay is also the due time. The clock
  // is now put a hundredth of a second before it and then after it, to pin down the moment the
  // scan starts.
  Clock(due - 0.01f);
  pilot->Think(0.1f);
  EXPECT_EQ(pilot->OrderCount(), 1u);
  Clock(due + 0.01f);
  pilot->Think(0.1f);
  EXPECT_EQ(pilot->OrderCount(), 2u);  // the face-threat scan
  EXPECT_EQ(pilot->scanMarker, 1);
  EXPECT_EQ(pilot->nextScanTime, FLT_MAX);

  SetUp();
  pilot->block.scanOnTime = 1;
  pilot->busy = 1;
  for (int i = 0; i < 5; ++i) {
    Clock(10.0f * i);
    pilot->Think(0.1f);
  }
  // A busy pilot does not even pick a time, so no overdue scan is waiting when it becomes free.
  EXPECT_EQ(pilot->nextScanTime, FLT_MAX);
  EXPECT_EQ(pilot->OrderCount(), 1u);
}

TEST_F(Think, AHitStartsAScanOncePerIntervalWhileTheStateAllowsIt) {
  pilot->block.scanOnHit = 1;
  pilot->block.hitScanInterval = 4.0f;
  Clock(1.0f);
  pilot->OnHit(0, 0, 1.0f, &enemy);
  pilot->Think(0.1f);
  EXPECT_EQ(pilot->OrderCount(), 2u);
  // The hit at 1 s plus the interval of 4 s gives 5 s. The hit at 2 s falls before that and starts
  // nothing.
  EXPECT_FLOAT_EQ(pilot->nextHitScanTime, 5.0f);
  // Removing the scan's order brings the count back to 1, so a second scan would show up as 2.
  pilot->PopOrder();
  Clock(2.0f);
  pilot->OnHit(0, 0, 1.0f, &enemy);
  pilot->Think(0.1f);
  EXPECT_EQ(pilot->OrderCount(), 1u);
  // At 6 s the interval has run out, so the state's refusal to be interrupted is all that prevents
  // a scan here.
  Clock(6.0f);
  base.counts.interruptible = false;
  pilot->OnHit(0, 0, 1.0f, &enemy);
  pilot->Think(0.1f);
  EXPECT_EQ(pilot->OrderCount(), 1u);
}

// Both duration and damage are needed. The first row deals 41 damage over 3.5 s and turns the
// Trovs; the second deals 60 but within 1 s, and the third lasts 3.5 s but adds up to 6. SetUp
// makes a new pilot for each row, so no damage carries over.
TEST_F(Think, SustainedFriendlyFireFromThePlayerTurnsEveryoneOnThePlayer) {
  const struct {
    const char* what;
    std::vector<std::pair<float, float>> hits;  // time, damage
    bool hostile;
  } cases[] = {
      {"sustained over more than 3 s", {{0.0f, 20.0f}, {2.5f, 20.0f}, {3.5f, 1.0f}}, true},
      {"one burst inside 3 s", {{0.0f, 20.0f}, {0.5f, 20.0f}, {1.0f, 20.0f}}, false},
      {"too little damage", {{0.0f, 2.0f}, {2.5f, 2.0f}, {3.5f, 2.0f}}, false},
  };
  for (const auto& c : cases) {
    SetUp();
    objtest::Vehicle player;
    player.teamMask = 1u << 1;
    player.friendMask = 1u << 1;
    world.player = &player;
    for (const auto& [t, damage] : c.hits) {
      Clock(t);
      pilot->OnHit(0, 0, damage, &player);
    }
    EXPECT_EQ((player.friendMask & (1u << kTeamTurnedTrovs)) != 0, c.hostile) << c.what;
    // The pilot complains at every hit from the player, including those that do not turn anyone
    // hostile.
    EXPECT_EQ(pilot->lines.size(), c.hits.size()) << c.what;
    for (const std::string& line : pilot->lines) EXPECT_EQ(line, "friendly_fire") << c.what;
    // The world outlives this loop's player, so the pointer is cleared before the vehicle goes out
    // of scope.
    world.player = nullptr;
  }
}

TEST_F(Think, OtherAttackersAreNotFriendlyFire) {
  objtest::Vehicle player;
  world.player = &player;
  Clock(0.0f);
  // These hits add up to 60 damage, yet produce neither a line nor a change of sides, because the
  // ally is not the world's player vehicle.
  for (int i = 0; i < 3; ++i) pilot->OnHit(0, 0, 20.0f, &ally);  // an ally, not the player
  See(&enemy, 30.0f);  // 900 > 500: help is called
  pilot->OnHit(0, 0, 5.0f, &enemy);
  pilot->OnHit(0, 0, 5.0f, &self);  // its own fire says nothing
  EXPECT_EQ(pilot->lines, (std::vector<std::string>{"call_help"}));
  EXPECT_EQ(player.friendMask & (1u << kTeamTurnedTrovs), 0u);
  world.player = nullptr;
}

using Entry = void (CQAiPilot::*)(CQTargetRef*);

// Eleven commands, two reasons to refuse and two kinds of target make 44 combinations. The pilot's
// switch and the top state must both agree, so each is turned off in turn while the other stays
// on.
TEST_F(Think, RefusedCommandsAnswerDisregardOrderAndChangeNothing) {
  const struct {
    const char* what;
    Entry entry;
  } entries[] = {
      {"follow", &CQAiPilot::CommandFollow},
      {"follow again", &CQAiPilot::CommandFollowAgain},
      {"stop", &CQAiPilot::CommandStop},
      {"engage unless ally", &CQAiPilot::CommandEngageUnlessAlly},
      {"run if ally", &CQAiPilot::CommandRunIfAlly},
      {"run target program", &CQAiPilot::CommandRunTargetProgram},
      {"null order", &CQAiPilot::CommandNull},
      {"deploy", &CQAiPilot::CommandDeployFieldBase},
      {"cancel", &CQAiPilot::CommandCancel},
      {"engage enemy", &CQAiPilot::CommandEngageEnemy},
      {"run if ally again", &CQAiPilot::CommandRunIfAllyAgain},
  };
  const struct {
    const char* why;
    bool accepts;       // the pilot's switch
    bool stateAccepts;  // the top state's answer
  } refusals[] = {{"commands switched off", false, true}, {"the state refuses", true, false}};
  std::unique_ptr<CQTargetRef> allyRef(Ref(&ally)), enemyRef(Ref(&enemy));
  CQTargetRef* toAlly = allyRef.get();
  CQTargetRef* toEnemy = enemyRef.get();
  for (const auto& r : refusals)
    for (const auto& e : entries)
      for (CQTargetRef* target : {toAlly, toEnemy}) {
        pilot->block.flags[2] = r.accepts ? kAiAcceptsCommands : 0;
        base.counts.accepts = r.stateAccepts;
        pilot->lines.clear();
        (pilot.get()->*e.entry)(target);
        EXPECT_EQ(pilot->lines, (std::vector<std::string>{"disregard_order"})) << r.why << ", " << e.what;
        EXPECT_EQ(pilot->OrderCount(), 1u) << r.why << ", " << e.what;
      }
}

TEST_F(Think, AcceptedCommandsAnswerTheirOwnLine) {
  pilot->block.flags[2] = kAiAcceptsCommands;
  std::unique_ptr<CQTargetRef> allyRef(Ref(&ally)), enemyRef(Ref(&enemy)), selfRef(Ref(&self));
  CQTargetRef* toAlly = allyRef.get();
  CQTargetRef* toEnemy = enemyRef.get();
  CQTargetRef* toSelf = selfRef.get();
  const struct {
    const char* what;
    Entry entry;
    CQTargetRef* target;
    const char* line;
    // This count includes the base order: 2 means the command pushed an order of its own, 1 that
    // it was refused or had nothing to push.
    size_t orders;
  } cases[] = {
      {"stop", &CQAiPilot::CommandStop, toEnemy, "stop", 2},
      {"follow an ally", &CQAiPilot::CommandFollow, toAlly, "follow", 2},
      {"follow itself", &CQAiPilot::CommandFollow, toSelf, "disregard_order", 1},
      {"engage an enemy", &CQAiPilot::CommandEngageEnemy, toEnemy, "confirm_order", 2},
      {"engage an ally", &CQAiPilot::CommandEngageUnlessAlly, toAlly, "disregard_order", 1},
      {"run if ally on an enemy", &CQAiPilot::CommandRunIfAlly, toEnemy, "disregard_order", 1},
      {"null order", &CQAiPilot::CommandNull, toEnemy, "disregard_order", 1},
      {"cancel", &CQAiPilot::CommandCancel, toEnemy, "disengages_order", 1},
  };
  for (const auto& c : cases) {
    pilot->lines.clear();
    (pilot.get()->*c.entry)(c.target);
    EXPECT_EQ(pilot->lines, (std::vector<std::string>{c.line})) << c.what;
    EXPECT_EQ(pilot->OrderCount(), c.orders) << c.what;
    // Drops the order the command pushed, so the next row starts from the base order again.
    pilot->CancelCommands();
  }
  pilot->CommandStop(toEnemy);
  EXPECT_EQ(pilot->TopOrder()->Program(), AiStopProgram());
  pilot->CommandEngageEnemy(toEnemy);  // a new command replaces the stop
  // The count is 2 and not 3 because the stop order is removed before the attack goes on; command
  // orders do not pile up.
  EXPECT_EQ(pilot->OrderCount(), 2u);
  EXPECT_EQ(pilot->TopOrder()->Program(), enemy.GetDefaultProgram());
}

TEST(TurretDecay, HalvesEveryEighthOfASecondAndStaysWithinZeroAndOne) {
  const struct {
    float dt;
    // The factor is 0.5 to the power dt / 0.125, so 0.25 s is two halvings and gives 0.25. A
    // negative step counts as zero and gives 1. At 20 s there are 160 halvings, too small for a
    // float, so the result is 0.
    float factor;
  } cases[] = {{0.125f, 0.5f}, {0.25f, 0.25f}, {0.0f, 1.0f}, {-1.0f, 1.0f}, {20.0f, 0.0f}, {1.0e9f, 0.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(AiTurretDecay(c.dt), c.factor) << c.dt;
  // The sweep runs to 320 halvings, well past the point where the result underflows, to catch a
  // value outside the range anywhere on the way.
  for (float dt = 0.0f; dt < 40.0f; dt += 0.01f) {
    const float f = AiTurretDecay(dt);
    EXPECT_GE(f, 0.0f) << dt;
    EXPECT_LE(f, 1.0f) << dt;
  }
}

}  // namespace

namespace {

TEST_F(Think, AimScansStartOncePerIntervalAndOnlyWhenSwitchedOn) {
  CQAiTrovPilot trov(&self, nullptr, nullptr);
  trov.ClearOrders();
  trov.PushState(&program, &base);
  EXPECT_EQ(trov.OnAimedAt(), 0);  // scanOnAim is 0 by default
  EXPECT_EQ(trov.OrderCount(), 1u);
  trov.block.scanOnAim = 1;
  trov.block.aimScanInterval = 3.0f;
  Clock(1.0f);
  // Started at 1 s with an interval of 3 s, so the next scan may come at 4 s and the call at 2 s
  // is turned down.
  EXPECT_EQ(trov.OnAimedAt(), 1);
  Clock(2.0f);
  EXPECT_EQ(trov.OnAimedAt(), 0);
  EXPECT_EQ(trov.OrderCount(), 2u);
  trov.busy = 1;
  EXPECT_EQ(trov.OnAimedAt(), 1);  // busy answers 1 and starts nothing
  EXPECT_EQ(trov.OrderCount(), 2u);
}

TEST(AiPath, TheSteeredPointSlidesToTheDestinationAndTheVehicleArrives) {
  CQAiPath path;
  path.Aim({0, 0, 0}, {0, 0, -100}, 20.0f, nullptr);
  EXPECT_FLOAT_EQ(path.Lead(), 100.0f);
  EXPECT_FLOAT_EQ(path.Travel().z, -1.0f);
  const struct {
    float dt;
    // The point moves at 20 units a second from a lead of 100: 0.5 s takes 10 off and leaves 90,
    // then 2 s takes 40 and leaves 50. Zero and negative steps change nothing, and 10 s would
    // overshoot by 150 but stops at 0.
    float lead;
  } frames[] = {{0.5f, 90.0f}, {0.0f, 90.0f}, {-1.0f, 90.0f}, {2.0f, 50.0f}, {10.0f, 0.0f}};
  for (const auto& f : frames) {
    path.Frame(f.dt, nullptr);
    EXPECT_FLOAT_EQ(path.Lead(), f.lead) << f.dt;
  }
  const struct {
    QVec3 at;
    QVec3 forward;
    bool arrived;
    bool fullThrottle;
    int turnSign;  // 0 straight, else a turn
  } cases[] = {
      {{0, 0, 0}, {0, 0, -1}, false, true, 0},
      {{0, 0, -99}, {0, 0, -1}, true, false, 0},
      {{0, 0, 0}, {1, 0, 0}, false, false, 1},
      {{0, 0, 0}, {-1, 0, 0}, false, false, -1},
  };
  for (const auto& c : cases) {
    // The arrival radius is 2, so standing at z = -99, one unit short of the goal, counts as
    // arrived. The sideways rows must turn and may not use full throttle.
    const CQAiPathStep step = path.Step(c.at, c.forward, 2.0f);
    EXPECT_EQ(step.arrived, c.arrived);
    EXPECT_EQ(step.throttle == 1.0f, c.fullThrottle);
    // The row check covers only whether there is a turn; that the two sides turn opposite ways is
    // checked after the loop by the sign of their product.
    EXPECT_EQ(step.turn != 0.0f, c.turnSign != 0);
    if (c.arrived) {
      EXPECT_EQ(step.throttle, 0.0f);
    }
  }
  // Turning to face the goal from either side turns opposite ways.
  const float right = path.Step({0, 0, 0}, {1, 0, 0}, 2.0f).turn;
  const float left = path.Step({0, 0, 0}, {-1, 0, 0}, 2.0f).turn;
  EXPECT_LT(right * left, 0.0f);
  path.Stop();
  EXPECT_EQ(path.Lead(), 0.0f);
  EXPECT_TRUE(path.Arrived({0, 0, -100}, 0.5f));
}

TEST_F(Think, TheStopCommandHoldsTheControlsAtRestEveryTick) {
  pilot->block.flags[2] = kAiAcceptsCommands;
  std::unique_ptr<CQTargetRef> ref(Ref(&enemy));
  ASSERT_EQ(pilot->StopCommand(ref.get()), 1);
  controls.throttle = 1.0f;
  // Self has no contacts here, so the resets come from the stop program's ticks and not from the
  // branch that holds a dormant pilot still. Reset() in the test controls just counts, hence the
  // check on the counter rather than on the throttle.
  for (int i = 0; i < 3; ++i) pilot->Think(0.1f);
  EXPECT_EQ(controls.resets, 3);
  EXPECT_EQ(pilot->TopOrder()->Program(), AiStopProgram());
}

}  // namespace

namespace {

TEST_F(Think, AMissionPilotRunsTheProgramOfItsNetOrTheStandProgram) {
  CQAiParams record;
  record.block.team = 3;
  record.SetPilotName("Orrin Vale");
  const struct {
    const char* what;
    int32_t netId;
    CQAiNetwork* given;
    CQAiProgram* runs;
  } cases[] = {
      {"the net of its record", program.GetId(), nullptr, &program},
      {"the net it is given", 0, &program, &program},
      {"no such net", 29999, nullptr, AiStandProgram()},
  };
  for (const auto& c : cases) {
    record.block.netId = c.netId;
    // The constructor alone must start the order, as nothing is pushed by hand. A net passed in is
    // used even though the record's id is 0, and an id that matches no net falls back to the stand
    // program.
    CQAiPilot p(c.given, &record, &self);
    ASSERT_EQ(p.OrderCount(), 1u) << c.what;
    EXPECT_EQ(p.TopOrder()->Program(), c.runs) << c.what;
    EXPECT_EQ(p.Vehicle(), &self) << c.what;
    EXPECT_EQ(AiPilotTeam(&p), 3) << c.what;
    EXPECT_STREQ(AiPilotGetName(&p), "Orrin Vale") << c.what;
    EXPECT_EQ(p.radio, nullptr) << c.what;  // no sound tag, no radio
  }
}

}  // namespace

namespace {

// A region that holds any point, so position can't decide whether a trigger applies.
struct Anywhere : CQAiNetwork {
  Anywhere() : CQAiNetwork(20003) {}
  bool Contains(const QVec3&) override { return true; }
};

TEST(AiTrovEject, AnAllyHandsItsRegionTriggersToThePlayerAndAnEnemyDoesNot) {
  CQPlayerTrovController* player = CQPlayerTrovController::Get(0);
  ASSERT_NE(player, nullptr);
  CQAiParams playerParams;
  playerParams.block.team = 1;
  player->SetParameters(&playerParams);
  ASSERT_NE(player->GetParameters(), nullptr);
  Anywhere region;
  const struct {
    const char* what;
    int team;
    int handed;
  } cases[] = {{"an ally", 1, 1}, {"an enemy", 2, 0}};
  for (const auto& c : cases) {
    CQAiParams record;
    record.block.team = c.team;
    CQAiTrigger withRegion;
    withRegion.region = &region;
    withRegion.regionBits = CQAiTrigger::kInside;
    record.triggers.Add(withRegion);
    // This second trigger has no region and must stay behind, which is why an ally hands over 1
    // and not 2.
    record.triggers.Add(CQAiTrigger());
    CQAiTrovPilot pilot(nullptr, nullptr, &record);
    // The player keeps what earlier rows handed over, so the difference is compared and not the
    // total.
    const int32_t before = player->GetParameters()->triggers.Count();
    pilot.OnVehicleDestroyed();
    EXPECT_EQ(player->GetParameters()->triggers.Count() - before, c.handed) << c.what;
  }
  for (const CQAiTrigger& t : player->GetParameters()->triggers.items) EXPECT_EQ(t.region, &region);
  // The triggers handed over point at the local region, so the player's controller is destroyed
  // while that region still exists.
  CQPlayerTrovController::Destroy();
}

}  // namespace

namespace {

// The pilot's flag byte says whether its vehicle counts as the player's
// lancemate.
TEST_F(Think, TheFlagByteDecidesWhetherTheVehicleIsALancemate) {
  struct Case {
    uint8_t flags;
    bool lancemate;
  } cases[] = {{0x00, false}, {kAiPilotAlwaysLancemate, true}, {kAiPilotLancemateWhenFriendlyTrov, false}};
  for (const Case& c : cases) {
    AiPilotSetFlags(pilot.get(), c.flags);
    EXPECT_EQ(AiPilotGetFlags(pilot.get()), c.flags);
    // The whole byte is replaced, not merged: the third row must read back without the bit set by
    // the second.
    EXPECT_EQ(pilot->block.flags[0], c.flags);
    // UpdateLancemateTeams is given just the vehicles, so it can reach the pilot's flags only
    // through this link.
    self.controller = pilot.get();
    UpdateLancemateTeams(&self, &ally);
    // Not a Trov: "a lancemate when a friendly Trov" does not apply.
    EXPECT_EQ((self.targetFlags & kTargetLancemate) != 0, c.lancemate) << int(c.flags);
  }
  EXPECT_EQ(AiPilotGetFlags(nullptr), 0);
  AiPilotSetFlags(nullptr, 0xFF);  // nothing to change, nothing breaks
  // TearDown frees the pilot while self still exists, so the link is cut first.
  self.controller = nullptr;
}

}  // namespace
