// The AI vehicle controller: binding to its net, ranges from the net and the
// set-up keys, the net handed over again after a rebuild, and thinking.
#include <string>

#include "AiPilot.h"
#include "aivehicle_support.h"

namespace {

using aivehtest::AiVehicleTest;
using aivehtest::kDt;

// One node near the vehicle's place, one away from it.
const std::string kNodes = " node_00 ( 1 ( 100 0 -100 ) ( 5 ) ) node_05 ( 1 ( 250 0 -250 ) ( 0 ) )";

// Expected path-state values for one case. Members ending in 2 are squared distances, so a key of
// 200 is 40000 here, while the dwells stand as they are read.
struct Ranges {
  float activate2, attack2, attackDwell, near2, far2, notPursuitDwell, return2;
};

// The checks are non-fatal, so one run reports every range that differs, and the label tells which
// table row it came from.
void expectRanges(const CQAiPathState& p, const Ranges& r, const std::string& label) {
  EXPECT_FLOAT_EQ(p.activateRange2, r.activate2) << label;
  EXPECT_FLOAT_EQ(p.attackRadius2, r.attack2) << label;
  EXPECT_FLOAT_EQ(p.attackDwell, r.attackDwell) << label;
  EXPECT_FLOAT_EQ(p.pursuitNear2, r.near2) << label;
  EXPECT_FLOAT_EQ(p.pursuitFar2, r.far2) << label;
  EXPECT_FLOAT_EQ(p.notPursuitDwell, r.notPursuitDwell) << label;
  EXPECT_FLOAT_EQ(p.returnRange2, r.return2) << label;
}

// Binds a tank without set-up keys to each net, so a value can only come from the net or from the
// default. A key the net lacks leaves its default, and the other keys still count.
TEST_F(AiVehicleTest, RangesComeFromTheNetWithDefaultsWhereItLeavesZero) {
  struct Case {
    const char* netKeys;
    Ranges want;
  };
  // The first row is the defaults alone: 102400 is 320 squared, 4624 and 4900 are 68 and 70
  // squared, 62500 is 250 squared. In the last row 90.5 squared gives 8190.25, so fractions
  // survive the reading.
  const Case cases[] = {
      {"", {102400.0f, 1500.0f, 10.0f, 4624.0f, 4900.0f, 3.0f, 62500.0f}},
      {"activate_rad ( 200 ) attack_rad ( 50 ) attack_dwell ( 7 ) pursuit_range ( 30 40 )"
       " not_pursuit_dwell ( 2 ) return_range ( 100 )",
       {40000.0f, 2500.0f, 7.0f, 900.0f, 1600.0f, 2.0f, 10000.0f}},
      {"attack_rad ( 20 ) return_range ( 90.5 )", {102400.0f, 400.0f, 10.0f, 4624.0f, 4900.0f, 3.0f, 8190.25f}},
  };
  for (const Case& c : cases) {
    net(3, c.netKeys + kNodes);
    CQBasicVehicle* v = aiVehicle("tank", 3);
    ASSERT_FALSE(ai(v)->IsInactive()) << c.netKeys;
    expectRanges(ai(v)->path, c.want, c.netKeys);
    EXPECT_EQ(ai(v)->path.dwellEnd, 0.0f);
    // Each case builds net 3 anew, so the old one has to go first, and the vehicles before it
    // because they still hold on to its nodes.
    vehicles.clear();
    AiPathNetsFreeAll();
  }
}

// Checks the order of precedence: the net's own key, then the vehicle's set-up key, then the
// default. The choice is made key by key, so one vehicle can mix all three sources.
TEST_F(AiVehicleTest, SetupKeysFillOnlyWhatTheNetLeftOpenAndNearStaysBelowFar) {
  struct Case {
    const char* netKeys;
    const char* setup;
    Ranges want;
  };
  const Case cases[] = {
      // Near and far read as 80 then 60 under a net without either: swapped.
      {"", "pursuit_range ( 80 60 )", {102400.0f, 1500.0f, 10.0f, 3600.0f, 6400.0f, 3.0f, 62500.0f}},
      {"", "pursuit_range ( 50.0 100 )", {102400.0f, 1500.0f, 10.0f, 2500.0f, 10000.0f, 3.0f, 62500.0f}},
      // The net's own pursuit range wins over the vehicle's.
      {"pursuit_range ( 30 40 )", "pursuit_range ( 80 60 )",
       {102400.0f, 1500.0f, 10.0f, 900.0f, 1600.0f, 3.0f, 62500.0f}},
      {"", "activation ( 150 ) not_pursuit_dwell ( 5 ) return_range ( 120 )",
       {22500.0f, 1500.0f, 10.0f, 4624.0f, 4900.0f, 5.0f, 14400.0f}},
      {"activate_rad ( 200 ) not_pursuit_dwell ( 2 ) return_range ( 100 )",
       "activation ( 150 ) not_pursuit_dwell ( 5 ) return_range ( 120 )",
       {40000.0f, 1500.0f, 10.0f, 4624.0f, 4900.0f, 2.0f, 10000.0f}},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.netKeys) + " / " + c.setup;
    net(3, c.netKeys + kNodes);
    CQBasicVehicle* v = aiVehicle("tank", 3, c.setup);
    ASSERT_FALSE(ai(v)->IsInactive()) << label;
    expectRanges(ai(v)->path, c.want, label);
    vehicles.clear();
    AiPathNetsFreeAll();
  }
}

// Only net 3 is ever built, so numbers 0 and 4 find nothing and the vehicle stays inactive. With a
// net, the type key picks the first path state.
TEST_F(AiVehicleTest, AVehicleComesAliveOnlyOnAnExistingNetInItsTypesStartingState) {
  struct Case {
    int32_t number;
    const char* netKeys;
    bool active;
    int state;
  };
  const Case cases[] = {
      {0, "", false, 0},
      {4, "", false, 0},  // only net 3 exists
      {3, "type ( ST )", true, kAiPathPatrol},
      {3, "type ( HIDE )", true, kAiPathFace},
      {3, "type ( FIRE )", true, kAiPathStandFire},
  };
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.number) + " " + c.netKeys;
    net(3, c.netKeys + kNodes);
    // The pursuit range is passed in every case, so that the zero checked for the inactive ones
    // shows the keys were skipped and not merely absent.
    CQBasicVehicle* v = aiVehicle("tank", c.number, "pursuit_range ( 80 60 )");
    CQAiVehicleController* a = ai(v);
    EXPECT_EQ(a->IsInactive(), !c.active) << label;
    EXPECT_EQ(a->IsBrainRunning(), c.active) << label;
    EXPECT_EQ(a->state, c.active ? kBasicStateActive : kBasicStateInactive) << label;
    if (c.active) {
      EXPECT_EQ(a->GetPathState(), c.state) << label;
      // From (256, -256) node_05 is about 8 away and node_00 about 220. The expected 5 is the
      // number in the node's name, not its place in the list, which would be 1.
      EXPECT_EQ(a->GetPathNodeIndex(), 5) << label << ": the nearest node";
    } else {
      EXPECT_EQ(a->GetPathNodeIndex(), -1) << label;
      EXPECT_EQ(a->path.net, nullptr) << label;
      // No net: the set-up keys are not taken.
      EXPECT_EQ(a->path.pursuitNear2, 0.0f) << label;
      // An inactive vehicle is not simulated and leaves the active ones.
      v->Update(kDt);
      EXPECT_EQ(v->flag, 0) << label;
    }
    vehicles.clear();
    AiPathNetsFreeAll();
  }
}

// The controller made in place of the null one has net number 0, which binds to no net, so it
// exists but does not run.
TEST_F(AiVehicleTest, AVehicleMadeWithoutAControllerGetsAnInactiveAiOne) {
  auto* v = new CQBasicVehicle(nullptr, model("truck"));
  vehicles.emplace_back(v);
  v->controller->SetupModel();
  CQAiVehicleController* a = ai(v);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->netNumber, 0);
  EXPECT_TRUE(a->IsInactive());
  EXPECT_FALSE(a->IsBrainRunning());
}

// Takes the mission's route instead of the fixture's: no controller is given, and
// BasicVehicleSetCommon passes on the net number and the type's keys. Net 8 does not exist, so it
// ends like number 0.
TEST_F(AiVehicleTest, AMissionVehicleWithoutAPilotTakesItsRecordsNetAndItsTypesKeys) {
  struct Case {
    int32_t netId;
    bool active;
  } const cases[] = {{3, true}, {0, false}, {8, false}};
  for (const Case& c : cases) {
    net(3, "type ( ST )" + kNodes);
    auto* v = new CQBasicVehicle(nullptr, model("tank"));
    vehicles.emplace_back(v);
    vehtest::Tree dynamics("");
    ASSERT_TRUE(v->ReadDynamics(dynamics.root, "tank", "tank"));
    const QVec3 at{256.0f, 0.0f, -256.0f};
    v->SetPlacement(&at, 0.0f);
    vehtest::Tree common("( health ( 40 ) pursuit_range ( 80 60 ) )");
    BasicVehicleSetCommon(v, common.root, "tank", c.netId);
    CQAiVehicleController* a = ai(v);
    EXPECT_EQ(a->netNumber, c.netId);
    EXPECT_EQ(a->IsInactive(), !c.active) << c.netId;
    // Health is taken with or without a net, unlike the pursuit range from the same list.
    EXPECT_FLOAT_EQ(a->maxHealth, 40.0f) << c.netId;
    if (c.active) {
      EXPECT_EQ(a->GetPathNodeIndex(), 5);
      EXPECT_FLOAT_EQ(a->path.pursuitNear2, 3600.0f);
      EXPECT_FLOAT_EQ(a->path.pursuitFar2, 6400.0f);
    }
    vehicles.clear();
    AiPathNetsFreeAll();
  }
}

// Follows one vehicle through losing its net, taking a rebuilt one and being destroyed.
// DropProgram has to come before SetProgram, since a vehicle that still runs a net refuses
// another.
TEST_F(AiVehicleTest, ANetHandedOverAfterARebuildBringsTheVehicleBack) {
  CQAiPathNet* old = net(3, "type ( ST )" + kNodes);
  CQAiPathNet* other = net(4, "type ( ST )" + kNodes);
  CQBasicVehicle* v = aiVehicle("tank", 3, "pursuit_range ( 80 60 )");
  CQAiVehicleController* a = ai(v);
  ASSERT_FALSE(a->IsInactive());
  // An unusual health value, so that a reset during the handover would show up below.
  a->health = 55.0f;
  const QVec3 fireLeft = a->fireLeft;

  // Only the net it runs is dropped, and only an inactive vehicle takes one.
  EXPECT_FALSE(a->DropProgram(other));
  EXPECT_FALSE(a->SetProgram(other));
  EXPECT_FALSE(a->SetProgram(static_cast<CQAiProgram*>(nullptr)));
  EXPECT_EQ(a->path.net, old);

  ASSERT_TRUE(a->DropProgram(old));
  EXPECT_TRUE(a->IsInactive());
  EXPECT_EQ(a->path.net, nullptr);
  EXPECT_EQ(a->GetPathNodeIndex(), -1);
  EXPECT_FALSE(a->DropProgram(old));
  v->Update(kDt);
  EXPECT_EQ(v->flag, 0);
  // The controller keeps a plain pointer to its net, so the net is deleted only after DropProgram
  // has cleared path.net.
  delete old;

  // The rebuilt net, of another type and number: the vehicle runs again.
  CQAiPathNet* rebuilt = net(6, "type ( HI ) node_02 ( 1 ( 260 0 -260 ) ( 7 ) ) node_07 ( 1 ( 10 0 -10 ) ( 2 ) )");
  ASSERT_TRUE(a->SetProgram(rebuilt));
  EXPECT_FALSE(a->IsInactive());
  EXPECT_TRUE(a->IsBrainRunning());
  EXPECT_EQ(v->flag, 1);
  EXPECT_EQ(a->netNumber, 6);
  EXPECT_EQ(a->path.net, rebuilt);
  // The start node is searched again in the new net: node_02 at (260, -260) lies closest to the
  // vehicle. The old index 5 does not exist there.
  EXPECT_EQ(a->GetPathNodeIndex(), 2);
  EXPECT_EQ(a->GetPathState(), kAiPathFace);
  // Its set-up keys hold again; its health and fire points are its own still.
  EXPECT_FLOAT_EQ(a->path.pursuitNear2, 3600.0f);
  EXPECT_FLOAT_EQ(a->path.pursuitFar2, 6400.0f);
  EXPECT_FLOAT_EQ(a->health, 55.0f);
  EXPECT_FLOAT_EQ(a->fireLeft.x, fireLeft.x);
  v->Update(kDt);
  EXPECT_EQ(v->flag, 1);

  // A destroyed vehicle lets go of its net and stays dead.
  v->Destroy();
  EXPECT_TRUE(a->IsInactive());
  EXPECT_EQ(a->path.net, nullptr);
  // Being inactive is not enough to take a net: this vehicle is inactive as after DropProgram, yet
  // the same net is now refused.
  EXPECT_FALSE(a->SetProgram(rebuilt));
}

// The controllers are updated directly, without the vehicles' own update. The count takes in the
// idle vehicle too, so it reaches 3 with only two on a net.
TEST_F(AiVehicleTest, ThinkCountsEveryAiVehicleAndLetsOnlyActiveOnesFollowTheirNet) {
  net(3, "type ( ST )" + kNodes);
  CQBasicVehicle* running[] = {aiVehicle("tank_a", 3), aiVehicle("tank_b", 3, "", {300.0f, 0.0f, -300.0f})};
  CQBasicVehicle* idle = aiVehicle("tank_c", 0, "", {200.0f, 0.0f, -300.0f});
  AiActiveVehicleCountReset();
  for (CQBasicVehicle* v : running) EXPECT_EQ(v->controller->Update(kDt), 1);
  EXPECT_EQ(idle->controller->Update(kDt), 1);
  EXPECT_EQ(AiActiveVehicleCount(), 3);
  // Path following set the running ones' inputs toward their node; the idle
  // one's stay at rest.
  for (CQBasicVehicle* v : running) EXPECT_NE(v->controller->throttle + std::fabs(v->controller->turn), 0.0f);
  EXPECT_EQ(idle->controller->throttle, 0.0f);
  EXPECT_EQ(idle->controller->turn, 0.0f);
  AiActiveVehicleCountReset();
  EXPECT_EQ(AiActiveVehicleCount(), 0);
}

// Runs the same turn mirrored. Multiplying the heading's x by the sign lets one check serve both:
// a heading x of -0.5 toward the node at 156 counts as 0.5.
TEST_F(AiVehicleTest, AVehicleSwingsTowardANodeOnEitherSide) {
  // Facing -z from (256, -256), the node it heads for lies to one side.
  struct Case {
    float nodeX;
    float sign;  // of the heading's x after a second
  } const cases[] = {{356.0f, 1.0f}, {156.0f, -1.0f}};
  for (const Case& c : cases) {
    // Node 0 is 6 from the vehicle, so it is the nearest and the starting node. Its only link is
    // node 1, 100 to one side or the other.
    net(3, "node_00 ( 1 ( 256 0 -250 ) ( 1 ) ) node_01 ( 1 ( " + std::to_string(c.nodeX) +
               " 0 -256 ) ( 0 ) )");
    CQBasicVehicle* v = aiVehicle("tank", 3);
    ASSERT_EQ(ai(v)->GetPathNodeIndex(), 0);
    for (int i = 0; i < 30; ++i) {
      // The controller's clock source returns this value, so mission time stands still unless the
      // test moves it.
      aivehtest::clock() += kDt;
      v->Update(kDt);
    }
    EXPECT_GT(ai(v)->headingVector.x * c.sign, 0.2f) << c.nodeX;
    vehicles.clear();
    AiPathNetsFreeAll();
  }
}

}  // namespace
