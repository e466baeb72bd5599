// The basic vehicle object: the factory, model set-up defaults, damage and
// knocks, the motion answers the AI reads, and the shared engine sounds.
#include <cmath>
#include <cstring>

#include "Camera.h"
#include "qwep.h"
#include "veh_basic_support.h"

namespace {

using vehtest::ModelSpec;
using vehtest::Tree;
using vehtest::VehicleTest;

// This is the centre of the 512 by 512 floor that SetUp builds, so a vehicle placed here has
// ground under its whole hull.
constexpr float kX = 256.0f, kZ = -256.0f;

class BasicVehicle : public VehicleTest {
 protected:
  // The world has to exist before floor() runs, because floor() files its node under testWorld().
  // The models built later also join that world only when it is already there.
  void SetUp() override {
    VehicleTest::SetUp();
    qWepInit();
    newWorld();
    floor(0, -512, 512, 0, 0.0f);
  }
  void TearDown() override {
    qWepShutdown();
    VehicleTest::TearDown();
  }
  // The mass of 2 is what the knock arithmetic rests on: every push comes out as half the damage
  // times a factor. A heading of 0 leaves the vehicle facing down -z.
  CQBasicVehicle* placed(const char* name, const ModelSpec& spec = {}) {
    CQBasicVehicle* v = vehicle(name, "(mass 2)", spec);
    const QVec3 p{kX, 0.0f, kZ};
    v->SetPlacement(&p, 0.0f);
    return v;
  }
  // A hit from a shooter standing behind the vehicle.
  static int shoot(CQBasicVehicle* v, QWepType* type, float damage) {
    // The hit lies at the vehicle's own position and the shooter stands 10 units further along +z.
    // The shot therefore travels toward -z, the way the vehicle faces, and a knock shows as a
    // negative forward speed.
    gwDIHit hit{};
    hit.node = v->node;
    hit.point = at(v);
    const QVec3 origin{hit.point.x, hit.point.y, hit.point.z + 10.0f};
    return qWepDispatchHit(type, nullptr, &origin, &hit, damage, nullptr);
  }
};

TEST_F(BasicVehicle, FactoryUsesTheNamedNodeOrCopiesTheTypes) {
  model("scout_type");
  model("scout07");
  // A node called scout07 is already in the world, so the vehicle binds to it. No node is called
  // scout08, so the second call has to copy scout_type and rename the copy. The sub-node check on
  // support03 shows that the copy carries the children along.
  CQBasicVehicle* own = CreateBasicVehicle(new vehtest::DriveController, "scout_type", "scout07");
  ASSERT_NE(own, nullptr);
  vehicles.emplace_back(own);
  EXPECT_STREQ(own->node->name, "scout07");
  CQBasicVehicle* copy = CreateBasicVehicle(new vehtest::DriveController, "scout_type", "scout08");
  ASSERT_NE(copy, nullptr);
  vehicles.emplace_back(copy);
  EXPECT_STREQ(copy->node->name, "scout08");
  EXPECT_NE(copy->node, gwListFindByName(kGwListAll, "scout_type"));
  EXPECT_NE(gwNodeFindSubNode(copy->node, "support03"), nullptr);
  // When the type is not found the factory returns null and the controller stays with the caller,
  // which must delete it.
  auto* orphan = new vehtest::DriveController;
  EXPECT_EQ(CreateBasicVehicle(orphan, "no_such_type", "scout09"), nullptr);
  delete orphan;
  // Without a controller the vehicle still gets one.
  vehicles.emplace_back(new CQBasicVehicle(nullptr, nullptr));
  EXPECT_NE(vehicles.back()->controller, nullptr);
  EXPECT_EQ(vehicles.back()->controller->vehicle, vehicles.back().get());
}

TEST_F(BasicVehicle, ModelSetUpGivesDefaultHealthAndFirePoints) {
  // An empty setup string gives a null tree and leads to a direct SetupModel call; the other rows
  // go through ReadSetup. Left is the +x side, both for the markers and for the fallback points
  // used when the markers are absent.
  const struct {
    const char* what;
    ModelSpec spec;
    std::string setup;
    float health;
    QVec3 left, right, direction;
  } cases[] = {
      {"markers and no health key", ModelSpec{}, "(nothing 0)", 100.0f, {0.5f, 0.1f, -3.0f}, {-0.5f, 0.1f, -3.0f},
       {0, 0, -1}},
      {"no side markers", ModelSpec{true, 12, false, true}, "(health 250.0)", 250.0f, {1.51f, 0.396f, -2.46f},
       {-1.51f, 0.396f, -2.46f}, {0, 0, -1}},
      {"no centre marker", ModelSpec{true, 12, false, false}, "", 100.0f, {1.51f, 0.396f, -2.46f},
       {-1.51f, 0.396f, -2.46f}, {0, 0, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The last argument keeps vehicle() from setting up the model, so the values checked below
    // come from the ReadSetup or SetupModel call made in this loop.
    CQBasicVehicle* v = vehicle("gunner", "", c.spec, false);
    Tree setup(c.setup);
    if (setup.root) {
      v->controller->ReadSetup(setup.root);
    } else {
      v->controller->SetupModel();
    }
    const CQBasicVehicleController& b = *v->controller;
    EXPECT_FLOAT_EQ(b.health, c.health);
    EXPECT_FLOAT_EQ(b.maxHealth, c.health);
    EXPECT_FLOAT_EQ(b.fireLeft.x, c.left.x);
    EXPECT_FLOAT_EQ(b.fireLeft.y, c.left.y);
    EXPECT_FLOAT_EQ(b.fireLeft.z, c.left.z);
    EXPECT_FLOAT_EQ(b.fireRight.x, c.right.x);
    EXPECT_FLOAT_EQ(b.gunDirection.z, c.direction.z);
    ASSERT_NE(b.gun, nullptr);
    EXPECT_EQ(gwNodeFindSubNode(b.gun, "fpnt_l"), nullptr) << "side markers leave the gun";
    EXPECT_GT(b.instance, 0);
    vehicles.clear();
  }
}

TEST_F(BasicVehicle, HitsAboveFiveKnockUnlessTheWeaponForbidsOrTheHitKills) {
  // With a mass of 2, the 5.5 hit gives a forward speed of -5.5 / 2 x 1.667 = -4.584 and a pitch
  // of -5.5 / 2 x 0.025 = -0.06875, and leaves 94.5 health. The 250 hit is more than the full 100,
  // and health stops at 0 instead of going negative.
  const struct {
    const char* what;
    uint32_t flags;
    float damage;
    bool knocked, destroyed;
  } cases[] = {
      {"5.0 does not knock", 0, 5.0f, false, false},
      {"just above 5.0 knocks", 0, 5.5f, true, false},
      {"a weapon with flag 0x400000 never knocks", 0x400000u, 50.0f, false, false},
      {"a hit that destroys does not knock", 0, 250.0f, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CQBasicVehicle* v = placed("target");
    QWepType type{};
    type.flags = c.flags;
    shoot(v, &type, c.damage);
    const CQBasicVehicleController& b = *v->controller;
    // The vehicle starts at rest and level, so a value other than zero in either field can only
    // come from the knock.
    const bool knocked = b.forwardSpeed != 0.0f || b.angles.x != 0.0f;
    EXPECT_EQ(knocked, c.knocked);
    if (c.knocked) {
      // Pushed forward, away from the shooter behind: damage / mass x 1.667.
      EXPECT_NEAR(b.forwardSpeed, -c.damage / 2.0f * 1.667f, 1e-3f);
      EXPECT_NEAR(b.angles.x, -c.damage / 2.0f * 0.025f, 1e-4f);
    }
    EXPECT_EQ(b.state == kBasicStateInactive, c.destroyed);
    EXPECT_EQ(v->flag == 0, c.destroyed);
    EXPECT_FLOAT_EQ(b.health, c.destroyed ? 0.0f : 100.0f - c.damage);
    // Each row needs a fresh vehicle, since damage and speed left by one hit would carry over into
    // the next.
    vehicles.clear();
  }
}

TEST_F(BasicVehicle, DamageOutcomes) {
  CQBasicVehicle* v = placed("target");
  auto* b = brain(v);
  // An inactive vehicle takes no damage and only stops being active.
  b->inactive = true;
  EXPECT_EQ(v->ApplyDamage(nullptr, nullptr, 40.0f), 0);
  EXPECT_FLOAT_EQ(b->health, 100.0f);
  EXPECT_EQ(v->flag, 0);
  // Without a weapon, a lethal amount destroys it and answers 1.
  b->inactive = false;
  // The hit on the inactive vehicle cleared the flag, so it is set again by hand before the active
  // cases. The 30 leaves 70 of 100, and the next 70 takes exactly what is left, which already
  // counts as lethal.
  v->flag = 1;
  EXPECT_EQ(v->ApplyDamage(nullptr, nullptr, 30.0f), 0);
  EXPECT_FLOAT_EQ(v->GetHealthRatio(), 0.7f);
  EXPECT_EQ(v->ApplyDamage(nullptr, nullptr, 70.0f), 1);
  EXPECT_EQ(b->state, kBasicStateInactive);
  EXPECT_EQ(v->flag, 0);
  EXPECT_EQ(v->GetHealthRatio(), 0.0f);
}

TEST_F(BasicVehicle, MotionAnswersComeFromTheTuning) {
  // The expected numbers follow from a top speed of 40, a turn rate of 0.5 and an acceleration of
  // 20. Speed 10 takes 10 / 20 = 0.5 s, counted from rest although the throttle stands at -0.5.
  // Five seconds would give 100 / 40 = 2.5, which is held to a throttle of 1.
  CQBasicVehicle* v = vehicle("runner", "(rates (10 40)) (turns (0.6 0.5)) (rate_damping (30 20)) (mass 6)");
  auto* b = brain(v);
  b->throttle = -0.5f;
  EXPECT_FLOAT_EQ(v->GetSpeed(), -20.0f);
  EXPECT_FLOAT_EQ(v->ThrottleToSpeed(0.25f), 10.0f);
  EXPECT_FLOAT_EQ(v->SpeedToThrottle(10.0f), 0.25f);
  EXPECT_FLOAT_EQ(v->TimeToReachSpeed(10.0f), 0.5f);
  EXPECT_FLOAT_EQ(v->TimeToReachThrottle(-0.5f), 1.0f);
  EXPECT_FLOAT_EQ(v->ThrottleReachableIn(1.0f), 0.5f);
  EXPECT_FLOAT_EQ(v->ThrottleReachableIn(5.0f), 1.0f);
  // The radius is speed over turn rate, 10 / 0.5 = 20, and the 0.3 does not scale it. The inverse
  // below runs 40 x 0.5 = 20, which is half of the top speed.
  EXPECT_FLOAT_EQ(v->TurnRadius(10.0f, 0.3f), 20.0f);
  EXPECT_FLOAT_EQ(v->TurnRadiusAtThrottle(1.0f, 1.0f), 80.0f);
  EXPECT_FLOAT_EQ(v->ThrottleForTurnRadius(40.0f, 1.0f), 0.5f);
  EXPECT_FLOAT_EQ(v->GetTonnage(), 6.0f);
  EXPECT_TRUE(b->IsReversed());
  // Ordered comparisons with NaN are false, so IsReversed cannot be a plain test for a throttle
  // below zero.
  b->throttle = std::nanf("1");
  EXPECT_TRUE(b->IsReversed()) << "a throttle that is not a number counts as reversed";
  // A vehicle that cannot turn has a long radius, not a division by zero.
  b->params.turnRate = 0.0f;
  EXPECT_FLOAT_EQ(v->TurnRadius(1.0f, 1.0f), 1.0f / kMinTurnRate);
  b->params.maxSpeed = 0.0f;
  EXPECT_EQ(v->SpeedToThrottle(5.0f), 0.0f);
  EXPECT_EQ(v->ThrottleReachableIn(1.0f), 0.0f);
  // The shared cameras: chase, close and top, the chase one by default.
  EXPECT_EQ(v->GetDefaultCamera(), v->GetCamera(0));
  ASSERT_NE(v->GetCamera(3), nullptr);
  EXPECT_FLOAT_EQ(v->GetCamera(3)->dist, 150.0f);
  // The camera indices have a gap: 2 answers null although 3 has a camera, so a caller must check
  // the pointer.
  EXPECT_EQ(v->GetCamera(2), nullptr);
}

TEST_F(BasicVehicle, TwoVehiclesShareOneEngineSound) {
  // The sound set has to be open before a handle attaches, because Attach looks the name up in it.
  withSounds({"rumble"});
  CQEngineSoundHandle first, second;
  first.Attach("rumble");
  second.Attach("rumble");
  ASSERT_NE(first.Current(), nullptr);
  EXPECT_EQ(first.Current(), second.Current());
  EXPECT_EQ(EngineSounds().entries.size(), 1u);
  const QVec3 here{1, 0, 1}, there{50, 0, 50}, still{0, 0, 0};
  first.Play(&here, &still, 0);
  CQEngineSoundEntry* e = first.Current();
  QSndVoice* voice = e->voice;
  ASSERT_NE(voice, nullptr);
  EXPECT_TRUE(first.Owns());
  // The second waits while the first owns the sound.
  second.Play(&there, &still, 0);
  EXPECT_TRUE(first.Owns());
  EXPECT_FALSE(second.Owns());
  // Silenced, the voice plays on far away for the next owner.
  first.Silence();
  EXPECT_EQ(e->owner, nullptr);
  EXPECT_EQ(e->voice, voice);
  EXPECT_TRUE(qSndIsPlaying(voice));
  second.Play(&there, &still, 0);
  EXPECT_TRUE(second.Owns());
  EXPECT_EQ(e->voice, voice) << "the same voice is moved, not restarted";
  // Mission unload: the handles let go of the emptied list.
  ReleaseAllEngineSounds();
  EXPECT_EQ(first.Current(), nullptr);
  EXPECT_EQ(second.Current(), nullptr);
  // A handle whose entry has been released must take both calls quietly and must not bring an
  // entry back into the list.
  second.Silence();
  second.Play(&here, &still, 0);
  EXPECT_TRUE(EngineSounds().entries.empty());
}

TEST_F(BasicVehicle, TheEngineSoundListHoldsSixtyFourEntries) {
  // A local list keeps the 64 dead entries out of the one shared through EngineSounds().
  CQEngineSoundList list;
  // Sounds that do not exist make entries of their own that never match.
  for (int i = 0; i < CQEngineSoundList::kCapacity; ++i) ASSERT_NE(list.FindOrAdd("missing"), nullptr) << i;
  // The buffer is emptied first, so the message found afterwards can only come from the 65th
  // request.
  qErrBuffer[0] = '\0';
  EXPECT_EQ(list.FindOrAdd("missing"), nullptr);
  EXPECT_STREQ(qErrBuffer, "CQEngineSoundList is too small");
  EXPECT_EQ(list.entries.size(), 64u);
  EXPECT_EQ(list.FindOrAdd(nullptr), nullptr);
}

TEST_F(BasicVehicle, AnInactiveControllerStopsTheVehicle) {
  CQBasicVehicle* v = placed("idler");
  // Full throttle would carry the vehicle along z at this heading, so an unchanged z over ten
  // frames shows that inactivity wins over the throttle.
  brain(v)->throttle = 1.0f;
  brain(v)->inactive = true;
  const QVec3 before = at(v);
  drive(v, 10);
  EXPECT_EQ(v->flag, 0);
  EXPECT_EQ(at(v).z, before.z);
}

}  // namespace
