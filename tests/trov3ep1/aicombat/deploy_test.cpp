// Backup, deploy and terminus nodes, the field base's deployment signals and
// the repair trip to the field base.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AiDeploy.h"
#include "AiNetEdit.h"
#include "AiNetwork.h"
#include "FieldBase.h"
#include "PhaseListener.h"
#include "Valve.h"
#include "combat_support.h"

using namespace combattest;

namespace {

class DeployWorld : public CombatWorld {
 public:
  void PlaceVehicle(CQVehicle* v, const QVec3& p, const QVec3& f) override {
    body(v).position = p;
    body(v).forward = f;
    ++placements;
  }
  void SetTrovShutdown(CQVehicle* v, bool on) override { shutDown[v] = on; }
  bool TrovIsShutDown(CQVehicle* v) override { return shutDown[v]; }
  bool FieldBaseNav(QVec3* out) override {
    if (!hasNav) return false;
    *out = nav;
    return true;
  }

  int placements = 0;
  bool hasNav = false;
  QVec3 nav{0, 0, 0};
  std::map<CQVehicle*, bool> shutDown;
};

// The signals start from a fresh mission load; the valves go with the test.
struct Mission {
  Mission() { PhaseFireMissionLoaded(); }
  ~Mission() {
    ValveDeleteAll();
  }
};

void tick(Fighter& f, DeployWorld& world, int frames = 1, float dt = 0.1f) {
  for (int i = 0; i < frames; ++i) {
    world.clock += dt;
    f.pilot.Queue().RunOrders(dt);
  }
}

// A neighbour appears while the pilot stands on node (at the origin): it
// stays through the first frames and moves on by the later ones.
void retriesAfterFiveSeconds(Fighter& f, DeployWorld& world, CQAiStateDef* node, CQAiStateDef* next, int before,
                             int after) {
  aitest::Join(node, next);
  tick(f, world, before);
  ASSERT_EQ(f.State()->Definition(), node) << "no retry before 5 s";
  tick(f, world, after);
  EXPECT_EQ(f.State()->Definition(), next);
  EXPECT_EQ(f.pilot.lastStart.z, 0.0f) << "the steering origin is the node";
}

}  // namespace

TEST(DeploySignals, AMissionLoadResetsTheValveAndTheStationFlags) {
  Mission mission;
  AiMfbSetStationFlag(0, 1);
  AiMfbSetStationFlag(1, 1);
  AiMcbDeployValve()->SetValue(1);
  PhaseFireMissionLoaded();
  ASSERT_NE(AiMcbDeployValve(), nullptr);
  EXPECT_EQ(AiMcbDeployValve(), CQValve::GetOrCreate("mcbdeploy"));
  EXPECT_EQ(AiMcbDeployValve()->GetValue(), 0);
  EXPECT_EQ(AiMcbDeployAwaited(), 1);
  EXPECT_EQ(AiMfbStationFlag(0), 0);
  EXPECT_EQ(AiMfbStationFlag(1), 0);
  EXPECT_EQ(AiMfbStationFlag(7), 0) << "an index out of range reads 0";
}

// The repair trip waits on the field-base commander itself: its call (the
// bases on their way) and its player-waiting flag (the bases ready, through
// the repair).
TEST(DeploySignals, TheStationFlagsAreTheFieldBaseCommandersCallAndWait) {
  Mission mission;
  gMfbCalled = 1;
  gMfbPlayerWaiting = 0;
  EXPECT_EQ(AiMfbStationFlag(0), 1);
  EXPECT_EQ(AiMfbStationFlag(1), 0);
  AiMfbSetStationFlag(1, 1);
  EXPECT_EQ(gMfbPlayerWaiting, 1);
  PhaseFireMissionLoaded();
  EXPECT_EQ(gMfbCalled, 0);
  EXPECT_EQ(gMfbPlayerWaiting, 0);
}

TEST(Terminus, ReturnsToTheOrderBelowInTheSameFrame) {
  DeployWorld world;
  Mission mission;
  Fighter f(world);
  CQAiTerminusStateDef end(QVec3{0, 0, 0});
  CQAiStateDef* defs[] = {&end};
  aitest::Borrowed program(defs, 1);
  f.pilot.PushProgramAt(&program, &end);
  ASSERT_EQ(f.pilot.OrderCount(), 2u);
  tick(f, world);
  EXPECT_EQ(f.pilot.OrderCount(), 1u);
  EXPECT_EQ(f.pilot.Queue().ActionCount(), 0u);
}

TEST(Backup, ANodeWithoutNeighboursRetriesEveryFiveSeconds) {
  DeployWorld world;
  Mission mission;
  Fighter f(world);
  // The vehicle stands on the node, its rear already toward the way it came.
  f.pilot.lastStart = {0, 0, 50};
  f.body().forward = {0, 0, 1};
  CQAiBackupStateDef backup(QVec3{0, 0, 0});
  auto next = aitest::Branch(0, -60);
  CQAiStateDef* defs[] = {&backup, next.get()};
  aitest::Borrowed program(defs, 2);
  f.pilot.PushProgramAt(&program, &backup);
  // Arrived backing, then the nose turns round toward the direction of travel.
  for (int i = 0; i < 200 && f.As<CQAiBackupState>()->phase < 3; ++i) {
    tick(f, world);
    const float angle = -f.controls.turn * 1.5f * 0.1f;
    const QVec3 d = f.body().forward;
    f.body().forward = {d.x * std::cos(angle) - d.z * std::sin(angle), 0,
                        d.x * std::sin(angle) + d.z * std::cos(angle)};
  }
  CQAiBackupState* s = f.As<CQAiBackupState>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->phase, 3);
  EXPECT_EQ(f.controls.throttle, 0.0f);
  tick(f, world, 10);  // within the 5 s
  ASSERT_EQ(f.State()->Definition(), &backup);
  retriesAfterFiveSeconds(f, world, &backup, next.get(), 30, 20);
}

TEST(ValveAssignNode, DrivesLikeAPlainNodeWithoutEngagingAndRetriesWithoutANeighbour) {
  DeployWorld world;
  Mission mission;
  Fighter f(world);
  f.pilot.lastStart = {0, 0, 40};
  f.body().position = {0, 0, 40};
  f.body().forward = {0, 0, -1};
  CQAiValveAssignNodeDef assign("node_04", QVec3{0, 0, 0}, "bay_door", 3, 1);
  auto next = aitest::Branch(0, -60);
  CQAiStateDef* defs[] = {&assign, next.get()};
  aitest::Borrowed program(defs, 2);
  // Element 0 of the program is its start state: index 2 is the second definition.
  assign.nextIndex = 2;
  assign.Resolve(&program);
  EXPECT_EQ(assign.AsValveAssign(), &assign);
  EXPECT_EQ(assign.next, next.get());
  EXPECT_STREQ(assign.ValveName(), "bay_door");
  EXPECT_EQ(next->AsValveAssign(), nullptr);

  f.pilot.PushProgramAt(&program, &assign);
  auto* s = f.As<CQAiValveAssignNodeState>();
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->AllowsEngage());
  EXPECT_FALSE(s->AllowsHitReaction());
  for (int i = 0; i < 400 && f.As<CQAiValveAssignNodeState>() && f.As<CQAiValveAssignNodeState>()->phase < 2; ++i) {
    tick(f, world);
    f.body().position.z -= f.controls.throttle * 2.0f;
  }
  s = f.As<CQAiValveAssignNodeState>();
  ASSERT_NE(s, nullptr) << "no neighbour: the pilot stands on the node";
  EXPECT_EQ(s->phase, 2);
  EXPECT_EQ(f.controls.throttle, 0.0f);
  // The valve is the link's business, not the node's.
  EXPECT_EQ(CQValve::GetOrCreate("bay_door")->GetValue(), 0);
  retriesAfterFiveSeconds(f, world, &assign, next.get(), 30, 25);
}

TEST(Backup, BacksOntoTheNodeWithTheThrottleNegated) {
  DeployWorld world;
  Mission mission;
  Fighter f(world);
  f.pilot.lastStart = {0, 0, 100};
  f.body().position = {0, 0, 100};
  f.body().forward = {0, 0, 1};  // rear toward the node at the origin
  CQAiBackupStateDef backup(QVec3{0, 0, 0});
  CQAiStateDef* defs[] = {&backup};
  aitest::Borrowed program(defs, 1);
  f.pilot.PushProgramAt(&program, &backup);
  tick(f, world);
  EXPECT_EQ(f.As<CQAiBackupState>()->phase, 1);
  EXPECT_LT(f.controls.throttle, 0.0f);
}

namespace {

// A field base on a deploy node at the origin whose next node lies at z = -50.
struct DeployNode {
  DeployNode(DeployWorld& world, Fighter& f, int32_t bValue)
      : valveA(CQValve::GetOrCreate("gate_a")), valveB(CQValve::GetOrCreate("gate_b")),
        node("dock", QVec3{0, 0, 0}, valveA, 5, valveB, 3, 2), next(aitest::Branch(0, -50)) {
    valveB->SetValue(bValue);
    CQAiStateDef* defs[] = {&node, next.get()};
    program.reset(new aitest::Borrowed(defs, 2));
    aitest::Join(&node, next.get());
    f.pilot.block.p5Value3 = 1;
    f.pilot.lastStart = {0, 0, 30};
    f.body().position = {0.3f, 0, 0.2f};
    f.body().forward = {0, 0, 1};  // already facing away from the next node
    world.motion[&f.vehicle].speed = 0.0f;
    f.pilot.PushProgramAt(program.get(), &node);
  }
  CQValve* valveA;
  CQValve* valveB;
  CQAiDeployStateDef node;
  std::unique_ptr<CQAiBranchStateDef> next;
  std::unique_ptr<aitest::Borrowed> program;
};

}  // namespace

TEST(Deploy, WithValveBHoldingItSlidesOntoTheNodeAndLeavesWithoutTouchingValveA) {
  DeployWorld world;
  Mission mission;
  Fighter f(world);
  DeployNode d(world, f, 3);
  d.valveA->SetValue(0);
  AiMcbDeployValve()->SetValue(1);
  tick(f, world, 30);  // the slide covers 0.05 units a frame
  EXPECT_GT(world.placements, 0);
  EXPECT_NEAR(f.body().position.x, 0.0f, 1e-5f);
  EXPECT_NEAR(f.body().position.z, 0.0f, 1e-5f);
  EXPECT_NEAR(f.body().forward.z, 1.0f, 1e-5f) << "its back to the next node";
  EXPECT_EQ(d.valveA->GetValue(), 0);
  EXPECT_EQ(f.State()->Definition(), d.next.get());
  EXPECT_EQ(f.pilot.block.p5Value3, 1);
}

TEST(Deploy, SetsValveAOnceHoweverLongItWaits) {
  DeployWorld world;
  Mission mission;
  Fighter f(world);
  DeployNode d(world, f, 0);
  AiMcbDeployValve()->SetValue(1);
  tick(f, world, 30);  // the slide covers 0.05 units a frame
  CQAiDeployState* s = f.As<CQAiDeployState>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->phase, 5);
  EXPECT_EQ(d.valveA->GetValue(), 5);
  EXPECT_EQ(f.pilot.block.p5Value3, 0);
  d.valveA->SetValue(0);
  tick(f, world, 50);
  EXPECT_EQ(d.valveA->GetValue(), 0) << "never set a second time";
  // Valve B reaching its value lets the field base go.
  d.valveB->SetValue(3);
  tick(f, world);
  EXPECT_EQ(f.State()->Definition(), d.next.get());
  EXPECT_EQ(f.pilot.block.p5Value3, 1);
}

TEST(FieldBaseTrip, DeployPointLiesFortyUnitsOutOnTheNearestOfThreeBearings) {
  const QVec3 nav{100, 0, 200};
  const struct {
    QVec3 from;
    QVec3 want;
  } cases[] = {
      {{100, 0, -300}, {100, 0, 160}},                // straight in from -z: bearing 0
      {{600, 0, 200}, {100 + 34.641f, 0, 220}},       // from +x: the -120 degree bearing
      {{-400, 0, 200}, {100 - 34.641f, 0, 220}},      // from -x: the +120 degree bearing
      {{100, 0, 900}, {100 + 34.641f, 0, 220}},       // from +z: halfway rounds up to the next bearing
  };
  for (const auto& c : cases) {
    const QVec3 p = CQAiFieldBaseDeployState::DeployPoint(c.from, nav);
    EXPECT_NEAR(p.x, c.want.x, 1e-3f) << c.from.x << "," << c.from.z;
    EXPECT_NEAR(p.z, c.want.z, 1e-3f) << c.from.x << "," << c.from.z;
    EXPECT_NEAR(HorizontalDistance(p, nav), 40.0f, 1e-3f);
  }
}

namespace {

struct Trip {
  Trip(DeployWorld& world, Fighter& f, const QVec3& navAt) : world(world), f(f) {
    world.hasNav = true;
    world.nav = navAt;
  }
  // Moves the vehicle straight to its path's destination each frame until it
  // stops at the station.
  void Drive(int frames) {
    for (int i = 0; i < frames; ++i) {
      auto* s = f.As<CQAiFieldBaseDeployState>();
      if (s && s->phase < 6) f.body().position = f.pilot.path.Destination();
      tick(f, world);
    }
  }
  // From 300 units out to the station, both station flags up: the Trov is
  // powered down for its service.
  bool ToService() {
    f.body().position = {0, 0, -300};
    f.pilot.block.p5Value3 = 1;
    AiMfbSetStationFlag(0, 1);
    AiMfbSetStationFlag(1, 1);
    if (!AiPushFieldBaseDeploy(&f.pilot)) return false;
    Drive(20);
    return true;
  }
  DeployWorld& world;
  Fighter& f;
};

}  // namespace

TEST(FieldBaseTrip, OnlyATrovWithANavPointCanGo) {
  for (bool trov : {false, true})
    for (bool nav : {false, true}) {
      DeployWorld world;
      Mission mission;
      Fighter f(world, trov);
      if (nav) Trip(world, f, {0, 0, 0});
      EXPECT_EQ(CanDeployAt(&f.pilot, f.pilot.TopOrder()), trov && nav) << trov << nav;
      EXPECT_EQ(AiPushFieldBaseDeploy(&f.pilot), trov && nav);
      EXPECT_EQ(f.pilot.OrderCount(), trov && nav ? 2u : 1u);
    }
}

TEST(FieldBaseTrip, ServiceEndsAfterThirtySecondsOrWhenTheTrovMovesAway) {
  const struct {
    const char* what;
    float movedAway;  // distance from the nav point during the service
    int frames;       // frames of 0.1 s to run during the service
    bool finished;
  } cases[] = {
      {"still within the time", 0.0f, 200, false},
      {"past 30 s", 0.0f, 310, true},
      {"moved beyond 6.5 units", 7.0f, 1, true},
      {"moved within 6.5 units", 6.0f, 1, false},
  };
  for (const auto& c : cases) {
    DeployWorld world;
    Mission mission;
    Fighter f(world, true);
    Trip trip(world, f, {0, 0, 0});
    ASSERT_TRUE(trip.ToService());
    CQAiFieldBaseDeployState* s = f.As<CQAiFieldBaseDeployState>();
    ASSERT_NE(s, nullptr) << c.what;
    ASSERT_EQ(s->phase, 7) << c.what;
    EXPECT_TRUE(world.shutDown[&f.vehicle]) << c.what;
    EXPECT_EQ(f.pilot.awakeWhileShutDown, 1) << c.what;
    EXPECT_EQ(f.pilot.block.p5Value3, 0) << c.what;
    f.body().position = {c.movedAway, 0, 0};
    tick(f, world, c.frames);
    EXPECT_EQ(f.pilot.OrderCount() == 1, c.finished) << c.what;
    EXPECT_EQ(world.shutDown[&f.vehicle], !c.finished) << c.what;
    EXPECT_EQ(f.pilot.block.p5Value3, c.finished ? 1 : 0) << c.what;
  }
}

TEST(FieldBaseTrip, CancellingWhilePoweredDownPowersUp) {
  DeployWorld world;
  Mission mission;
  Fighter f(world, true);
  Trip trip(world, f, {0, 0, 0});
  ASSERT_TRUE(trip.ToService());
  ASSERT_TRUE(world.shutDown[&f.vehicle]);
  f.pilot.PopOrder();
  EXPECT_FALSE(world.shutDown[&f.vehicle]);
  EXPECT_EQ(f.pilot.awakeWhileShutDown, 0);
  EXPECT_EQ(f.pilot.block.p5Value3, 1);
}

TEST(FieldBaseTrip, DrivesToThePointOnItsSideThenToTheNavPoint) {
  DeployWorld world;
  Mission mission;
  Fighter f(world, true);
  Trip trip(world, f, {0, 0, 0});
  f.body().position = {0, 0, -300};
  ASSERT_TRUE(AiPushFieldBaseDeploy(&f.pilot));
  tick(f, world);
  EXPECT_NEAR(f.pilot.path.Destination().z, -40.0f, 1e-3f);
  trip.Drive(1);
  EXPECT_NEAR(f.pilot.path.Destination().z, 0.0f, 1e-3f) << "then the nav point itself";
}

// A station's net in a field base's program is the node named like the
// station: base i goes to its link i.
TEST(FieldBaseStations, TheStationNodesLinksAreThePlacesOfTheBases) {
  DeployWorld world;
  Mission mission;
  Fighter f(world);
  auto station = aitest::Branch(0, 0, "bay_east");
  auto first = aitest::Branch(-20, 0, "bay_east_a");
  auto second = aitest::Branch(20, 0, "bay_east_b");
  aitest::Join(station.get(), first.get());
  aitest::Join(station.get(), second.get());
  CQAiStateDef* defs[] = {station.get(), first.get(), second.get()};
  aitest::Borrowed program(defs, 3);
  EXPECT_EQ(AiPilotProgramNetElement(&f.pilot, "bay_east", 0), nullptr) << "the hold program has no stations";
  f.pilot.PushProgramAt(&program, station.get());
  const struct {
    const char* name;
    int index;
    CQAiStateDef* place;
  } cases[] = {{"bay_east", 0, first.get()}, {"bay_east", 1, second.get()}, {"bay_east", 2, nullptr},
               {"bay_east", -1, nullptr},    {"bay_west", 0, nullptr},       {nullptr, 0, nullptr}};
  for (const auto& c : cases)
    EXPECT_EQ(AiPilotProgramNetElement(&f.pilot, c.name, c.index), c.place) << (c.name ? c.name : "null") << c.index;
}

// After a teleport the node steps aim from the element the newest order runs.
TEST(Teleport, TheNewestOrdersElementBecomesTheSteeringOrigin) {
  DeployWorld world;
  Mission mission;
  Fighter f(world);
  auto node = aitest::Branch(35, -70, "node_02");
  CQAiStateDef* defs[] = {node.get()};
  aitest::Borrowed program(defs, 1);
  f.pilot.PushProgramAt(&program, node.get());
  f.pilot.lastStart = {500, 0, 500};
  AiPilotResumeNewestOrder(&f.pilot);
  EXPECT_EQ(f.pilot.lastStart.x, 35.0f);
  EXPECT_EQ(f.pilot.lastStart.z, -70.0f);
  AiPilotResumeNewestOrder(nullptr);  // nothing to resume
}
