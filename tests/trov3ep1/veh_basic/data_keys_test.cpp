// The ground vehicle's type keys: defaults, the friction rule, mode words,
// the collide node order and the fallback point lists with their bounds.
#include <cstring>

#include "veh_basic_support.h"

namespace {

using vehtest::ModelSpec;
using vehtest::Tree;
using vehtest::VehicleTest;

// Each test passes its keys as text to read, which builds the model, parses the text and calls
// ReadDynamicsBlock. The results come back in the caller's block, in the optional count and as
// report text in qErrBuffer, which reported searches.
class DataKeys : public VehicleTest {
 protected:
  // Reads the keys for a model of that shape (no model at all with null).
  bool read(const std::string& keys, const ModelSpec* spec, CQDynamicsBlock* b, int32_t* count) {
    // A null spec means the reader gets no node at all. The friction and mode tests use that,
    // since those keys are read without any model.
    gwNode* node = spec ? model("tank01", *spec) : nullptr;
    Tree t(keys);
    // Cleared after the parse and just before the call, so reported can only match text from this
    // read and not from an earlier one.
    qErrBuffer[0] = '\0';
    return ReadDynamicsBlock(b, node, t.root, "tank01", "tank", count);
  }
  // The last report (the destroy animation's comes after the others).
  bool reported(const char* text) const { return std::strstr(qErrBuffer, text) != nullptr; }
};

TEST_F(DataKeys, AbsentKeysTakeTheirDefaults) {
  CQDynamicsBlock b;
  // Hover is set beforehand so that the track expected below proves the reader wrote the default
  // and did not just leave the field alone. The count's -1 serves the opposite purpose: it must
  // survive the call.
  b.mode = kDynModeHover;
  int32_t count = -1;
  const ModelSpec full;
  ASSERT_TRUE(read("(nothing 0)", &full, &b, &count));
  EXPECT_EQ(count, -1) << "twelve collide nodes leave the count alone";
  EXPECT_EQ(b.supportCount, 4);
  EXPECT_FLOAT_EQ(b.accel, 10.0f);
  EXPECT_FLOAT_EQ(b.maxSpeed, 30.0f);
  EXPECT_FLOAT_EQ(b.staticFriction, 10000.0f);
  EXPECT_FLOAT_EQ(b.slideFriction, 10.0f);
  EXPECT_FLOAT_EQ(b.stopping, 8.0f);
  EXPECT_FLOAT_EQ(b.quicksandFactor, 0.9f);
  EXPECT_FLOAT_EQ(b.lavaFactor, 0.8f);
  EXPECT_FLOAT_EQ(b.turnAccel, 0.6f);
  EXPECT_FLOAT_EQ(b.turnRate, 2.0f);
  EXPECT_FLOAT_EQ(b.turnDamping, 30.0f);
  EXPECT_FLOAT_EQ(b.sideDamping, 30.0f);
  EXPECT_FLOAT_EQ(b.speedDamping, 30.0f);
  EXPECT_FLOAT_EQ(b.tiltDamping, 8.0f);
  EXPECT_FLOAT_EQ(b.mass, 1.0f);
  EXPECT_FLOAT_EQ(b.inverseMass, 1.0f);
  EXPECT_FLOAT_EQ(b.gunPitchMin, -0.2588f);
  EXPECT_FLOAT_EQ(b.gunPitchMax, 0.5f);
  EXPECT_EQ(b.mode, kDynModeTrack) << "without the key the mode is track";
  EXPECT_FLOAT_EQ(b.rideHeight, 2.0f);
  EXPECT_FLOAT_EQ(b.bounceKeep, 0.5f);
  EXPECT_FLOAT_EQ(b.bounceSpin, 0.15f);
  EXPECT_EQ(b.destroyAnim, nullptr);
  EXPECT_TRUE(reported("No destroy animation for (tank01) or (tank)")) << qErrBuffer;
  // The support nodes are read and no longer drawn.
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(b.support[i].x, vehtest::supportAt(i).x);
    EXPECT_FLOAT_EQ(b.support[i].z, vehtest::supportAt(i).z);
  }
}

// Besides plain copying, this covers values that are derived. A mass of 4 gives an inverse mass of
// 1/4 = 0.25, and the minus signs of chas_smooth (-2.0) and of the third chas_pitch value (-3) are
// dropped. Whole numbers such as (mode_alt 3) must be accepted where a float is stored.
TEST_F(DataKeys, KeysAreReadAndIntegersCount) {
  CQDynamicsBlock b;
  const ModelSpec full;
  // The count pointer may be null here, because a model with all twelve collide nodes never has a
  // count written.
  ASSERT_TRUE(read("(rates (12 40.5)) (turns (1.5 3)) (mass 4) (mode_alt 3) (gun_pitch (-0.1 0.7))"
                   "(rate_damping (5 6)) (a_damping 2.5) (collision_d (0.25 0.3)) (chas_smooth -2.0)"
                   "(chas_pitch (1 2 -3)) (hover_wave (1 2 3 4 5 6 7)) (sub_wave (7 6 5 4 3 2 1))",
                   &full, &b, nullptr));
  EXPECT_FLOAT_EQ(b.accel, 12.0f);
  EXPECT_FLOAT_EQ(b.maxSpeed, 40.5f);
  EXPECT_FLOAT_EQ(b.turnAccel, 1.5f);
  EXPECT_FLOAT_EQ(b.turnRate, 3.0f);
  EXPECT_FLOAT_EQ(b.mass, 4.0f);
  EXPECT_FLOAT_EQ(b.inverseMass, 0.25f);
  EXPECT_FLOAT_EQ(b.rideHeight, 3.0f);
  EXPECT_FLOAT_EQ(b.gunPitchMin, -0.1f);
  EXPECT_FLOAT_EQ(b.gunPitchMax, 0.7f);
  EXPECT_FLOAT_EQ(b.sideDamping, 5.0f);
  EXPECT_FLOAT_EQ(b.speedDamping, 6.0f);
  EXPECT_FLOAT_EQ(b.tiltDamping, 2.5f);
  EXPECT_FLOAT_EQ(b.bounceKeep, 0.25f);
  EXPECT_FLOAT_EQ(b.bounceSpin, 0.3f);
  EXPECT_FLOAT_EQ(b.chassisSmooth, 2.0f);
  EXPECT_FLOAT_EQ(b.chassisPitch[0], 1.0f);
  EXPECT_FLOAT_EQ(b.chassisPitch[1], 2.0f);
  EXPECT_FLOAT_EQ(b.chassisPitch[2], 3.0f);
  for (float r : b.chassisRoll) EXPECT_EQ(r, 0.0f) << "no chas_roll";
  // The wave keys share one set of values: the later key's stay.
  EXPECT_FLOAT_EQ(b.wave[0], 7.0f);
  EXPECT_FLOAT_EQ(b.wave[6], 1.0f);
}

// A sliding value above the standing one is replaced by nine tenths of the standing value: 5 and 8
// give 4.5. Equal values are left as they are, so 6 and 6 stay 6 and do not become 5.4. One bad
// element discards the whole key, so even the valid 6.0 in front of it is not used.
TEST_F(DataKeys, FrictionSlidingNeverGripsHarderThanStanding) {
  const struct {
    const char* keys;
    float standing, sliding;
  } cases[] = {
      {"(nothing 0)", 10000.0f, 10.0f},
      {"(friction (5.0 8.0 1.0))", 5.0f, 4.5f},
      {"(friction (20.0 8.0 0.0))", 20.0f, 8.0f},
      {"(friction (6.0 6.0 0.0))", 6.0f, 6.0f},
      {"(friction (6.0 bad 0.0))", 10000.0f, 10.0f},  // a malformed key is absent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    CQDynamicsBlock b;
    // The return value is not checked, because without a model these rows are only about the two
    // friction numbers.
    read(c.keys, nullptr, &b, nullptr);
    EXPECT_FLOAT_EQ(b.staticFriction, c.standing);
    EXPECT_FLOAT_EQ(b.slideFriction, c.sliding);
  }
}

// The word trundle counts as track because both begin with "tr". An unknown word, a single letter
// or a number leaves the mode as it was, whereas a missing key sets track. In the rows that expect
// a change the starting mode differs from the result. In the rows that expect none it is not
// track, so falling back to the default would be noticed.
TEST_F(DataKeys, ModeWordsCountByTheirFirstTwoLetters) {
  const struct {
    const char* keys;
    int32_t before, mode;
  } cases[] = {
      {"(mode basic)", kDynModeTrack, kDynModeBasic},    {"(mode fly)", kDynModeTrack, kDynModeFly},
      {"(mode sub)", kDynModeTrack, kDynModeSub},        {"(mode track)", kDynModeBasic, kDynModeTrack},
      {"(mode trundle)", kDynModeBasic, kDynModeTrack},  {"(mode hover)", kDynModeTrack, kDynModeHover},
      {"(mode amphib)", kDynModeTrack, kDynModeAmphib},  {"(mode wheels)", kDynModeHover, kDynModeHover},
      {"(mode t)", kDynModeSub, kDynModeSub},            {"(mode 3)", kDynModeFly, kDynModeFly},
      {"(nothing 0)", kDynModeHover, kDynModeTrack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    CQDynamicsBlock b;
    b.mode = c.before;
    read(c.keys, nullptr, &b, nullptr);
    EXPECT_EQ(b.mode, c.mode);
  }
}

TEST_F(DataKeys, CollideNodesAreStoredSideBySide) {
  CQDynamicsBlock b;
  const ModelSpec full;
  ASSERT_TRUE(read("", &full, &b, nullptr));
  // The entry at k is the node stored in slot k. The middle two groups of three change places:
  // slots 3 to 5 hold nodes 6 to 8, and slots 6 to 8 hold nodes 3 to 5. Code that indexes the
  // collision array must use this order and not the node numbers.
  const int order[12] = {0, 1, 2, 6, 7, 8, 3, 4, 5, 9, 10, 11};
  for (int k = 0; k < 12; ++k) {
    EXPECT_FLOAT_EQ(b.collision[k].x, vehtest::collideAt(order[k]).x) << k;
    EXPECT_FLOAT_EQ(b.collision[k].z, vehtest::collideAt(order[k]).z) << k;
  }
}

// The lists count only when the model's own nodes are incomplete. One missing collide node is
// enough: with eleven of twelve, the two listed points are used and the count becomes 2. Both
// lists here are one point longer than the array they fill, 5 against 4 and 13 against 12, and the
// surplus must be dropped without making the type unusable.
TEST_F(DataKeys, MissingNodesFallBackToBoundedLists) {
  const std::string five = "(platform ((1 0 1) (2 0 2) (3 0 3) (4 0 4) (5 0 5)))";
  const std::string thirteen =
      "(collision ((0 0 0) (1 0 0) (2 0 0) (3 0 0) (4 0 0) (5 0 0) (6 0 0) (7 0 0) (8 0 0) (9 0 0) (10 0 0) "
      "(11 0 0) (12 0 0)))";
  const struct {
    const char* what;
    ModelSpec spec;
    std::string keys;
    bool usable;
    int supports;   // the support count
    int32_t count;  // the collision count written, -1 for none
  } cases[] = {
      {"collide node 11 missing", {true, 11, true, true}, "(collision ((1 2 3) (4 5 6)))", true, 4, 2},
      {"five platform points", {false, 12, true, true}, five, true, 4, -1},
      {"thirteen collision points", {true, 0, true, true}, thirteen, true, 4, 12},
      {"a bad point ends the list", {false, 12, true, true}, "(platform ((1 0 1) (2 x 2) (3 0 3)))", true, 1, -1},
      {"neither support nodes nor platform", {false, 12, true, true}, "", false, 0, -1},
      {"neither collide nodes nor collision", {true, 3, true, true}, "(collision ())", false, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshScene();
    CQDynamicsBlock b;
    // Reset for every row, since -1 afterwards means the reader did not touch the count. That
    // differs from the 0 it writes when the collision list is empty.
    int32_t count = -1;
    const bool usable = read(c.keys, &c.spec, &b, &count);
    EXPECT_EQ(usable, c.usable);
    EXPECT_EQ(b.supportCount, c.supports);
    EXPECT_EQ(count, c.count);
  }
}

TEST_F(DataKeys, ListPointsAreTakenInOrder) {
  CQDynamicsBlock b;
  int32_t count = -1;
  const ModelSpec bare{false, 0, true, true};
  ASSERT_TRUE(read("(platform ((1 0 1) (2 0 2) (3 0 3) (4 0 4) (5 0 5))) (collision ((7 8 9)))", &bare, &b, &count));
  EXPECT_EQ(b.supportCount, 4);
  // The fourth slot holds the fourth listed point, so it is the fifth that was dropped and not an
  // earlier one.
  EXPECT_FLOAT_EQ(b.support[3].x, 4.0f);
  for (float f : b.supportExtra) EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(count, 1);
  // The height of a listed point is kept as well: (7 8 9) gives y = 8.
  EXPECT_FLOAT_EQ(b.collision[0].y, 8.0f);
}

// This goes through the vehicle's own ReadDynamics and not the block reader. The model has all its
// collide nodes but no support nodes, and the keys have no platform list, so a valid rates key
// does not save the type.
TEST_F(DataKeys, AVehicleTypeThatCannotStandIsRefused) {
  newWorld();
  auto* c = new vehtest::DriveController;
  vehicles.emplace_back(new CQBasicVehicle(c, model("tank02", ModelSpec{false, 12, true, true})));
  Tree t("(rates (1 2))");
  EXPECT_FALSE(vehicles.back()->ReadDynamics(t.root, "tank02", "tank"));
}

}  // namespace
