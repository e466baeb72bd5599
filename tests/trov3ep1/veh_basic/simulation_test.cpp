// The ground-vehicle simulation: speed, turn and heading laws alone, then
// vehicles on test ground (basic ride height, hover standing still, the
// track suspension settling, driving off a ledge, quicksand and lava).
#include <cmath>

#include "veh_basic_support.h"

namespace {

using vehtest::kDt;
using vehtest::DriveController;
using vehtest::VehicleTest;

// The middle of the test floor, which spans x from 0 to 512 and z from -512 to 0. A vehicle placed
// here at heading 0 has 256 units of ground ahead of it, toward -z.
constexpr float kX = 256.0f, kZ = -256.0f;

// The wanted values rest on a fresh block already holding the defaults: acceleration 10, top speed
// 30 and damping 30. Forward speed is negative when driving ahead. In the reversing row the old 6
// first decays to 6 / e = 2.21, and then the throttle's 0.33 is taken off, which leaves about
// 1.87.
TEST(SpeedLaw, ThrottleDrivesDampsAndReverses) {
  // Speed decays as exp(-30 t), which reaches one half at t = ln 2 / 30.
  const float halfLife = std::log(2.0f) / 30.0f;  // 0.023 s with the default damping
  const struct {
    const char* what;
    float throttle, forward, side, dt, wantForward, wantSide;
  } cases[] = {
      {"throttle 0 halves the speed in ln 2 / damping", 0.0f, -10.0f, 0.0f, halfLife, -5.0f, 0.0f},
      {"full throttle from rest drives forward (negative)", 1.0f, 0.0f, 0.0f, kDt, -10.0f * kDt, 0.0f},
      {"reversing damps the old motion first", 1.0f, 6.0f, 0.0f, kDt, 6.0f * std::exp(-1.0f) - 10.0f * kDt, 0.0f},
      {"reverse throttle backs up", -1.0f, 0.0f, 0.0f, kDt, 10.0f * kDt, 0.0f},
      {"half throttle is held to half the top speed", 0.5f, -14.9f, 0.0f, kDt, -15.0f, 0.0f},
      {"a small side speed dies out", 0.0f, 0.0f, 0.011f, kDt, 0.0f, 0.0f},
      {"a side speed decays", 0.0f, 0.0f, 3.0f, kDt, 0.0f, 3.0f * std::exp(-1.0f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CQDynamicsBlock p;
    CQVehicleSimRecord r;
    // The law reads the current limit from the record and not from the block, so a test that calls
    // it alone must fill it in. Half throttle then allows 0.5 * 30 = 15, and -14.9 plus one
    // frame's gain stops at -15.
    r.maxSpeedNow = p.maxSpeed;
    r.throttle = c.throttle;
    r.forwardSpeed = c.forward;
    r.sideSpeed = c.side;
    ApplySpeedLaw(r, p, c.dt);
    // The exponential comes from a table: a few hundredths.
    EXPECT_NEAR(r.forwardSpeed, c.wantForward, 0.06f);
    EXPECT_NEAR(r.sideSpeed, c.wantSide, 0.03f);
  }
}

// One frame of full input adds 0.6 / 30 = 0.02. Input against the present rate discards that rate
// first, so 1.5 goes straight to -0.02 and is not merely reduced. At 1.99 the gain would lead past
// 2, where the limit holds it.
TEST(Steering, TurnRateGrowsDampsAndHoldsItsLimit) {
  const struct {
    const char* what;
    float turn, rate, want;
  } cases[] = {
      {"no input damps the rate", 0.0f, 1.0f, std::exp(-1.0f)},
      {"input grows the rate", 1.0f, 0.0f, 0.6f * kDt},
      {"input against the rate starts from 0", -1.0f, 1.5f, -0.6f * kDt},
      {"the rate stays within the limit", 1.0f, 1.99f, 2.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CQDynamicsBlock p;
    CQVehicleSimRecord r;
    r.maxTurnNow = p.turnRate;
    r.turn = c.turn;
    r.turnRateState = c.rate;
    SteerTurnRate(r, p, kDt);
    EXPECT_NEAR(r.turnRateState, c.want, 0.01f);
  }
}

// Only whole turns of 6.2832 are removed and the sign is kept, so results lie between minus one
// and plus one turn: -12 becomes -5.7168 and not a positive angle. Code that compares headings
// must allow for two values of the same direction.
TEST(Steering, HeadingWrapsWithinTwoTurns) {
  const struct {
    float in, out;
  } cases[] = {{6.3f, 0.0168f}, {-6.3f, -0.0168f}, {1.0f, 1.0f}, {6.28f, 6.28f}, {-12.0f, -5.7168f}};
  for (const auto& c : cases) EXPECT_NEAR(WrapHeading(c.in), c.out, 1e-4f) << c.in;
}

// Every test starts with a flat floor at height 0 under the whole area. Tests that need other
// ground either lay more floor over it or call freshScene and newWorld to begin without it.
class Simulation : public VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    newWorld();
    floor(0, -512, 512, 0, 0.0f);
  }
  // The keys are read before the vehicle is placed, so the placement already works with the
  // vehicle's own data.
  CQBasicVehicle* placed(const char* name, const std::string& keys, float heading = 0.0f) {
    CQBasicVehicle* v = vehicle(name, keys);
    const QVec3 at{kX, 0.0f, kZ};
    v->SetPlacement(&at, heading);
    return v;
  }
};

TEST_F(Simulation, HoverAndOtherUnsimulatedModesStandStill) {
  for (const char* mode : {"hover", "amphib", "sub", "fly"}) {
    SCOPED_TRACE(mode);
    CQBasicVehicle* v = placed(mode, std::string("(mode ") + mode + ")");
    const QVec3 before = at(v);
    // Full throttle and turn are applied so that standing still is the mode's doing and not a lack
    // of input. The comparisons below are exact for the same reason: not even a small drift is
    // accepted.
    brain(v)->throttle = 1.0f;
    brain(v)->turn = 1.0f;
    drive(v, 30);
    const QVec3 after = at(v);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.z, before.z);
    EXPECT_EQ(brain(v)->angles.y, 0.0f);
  }
}

TEST_F(Simulation, BasicModeRidesAboveTheHighestSupportPoint) {
  // A kerb under the right-hand points only.
  floor(kX, -512, 512, 0, 0.75f);
  CQBasicVehicle* v = placed("car", "(mode basic) (mode_alt 3)");
  brain(v)->throttle = 1.0f;
  drive(v, 15);
  // The right-hand points stand on 0.75 and the left-hand ones on 0. The highest counts, so the
  // height is 0.75 + 3 = 3.75, where an average would give 3.375. The body stays level in spite of
  // the kerb.
  EXPECT_NEAR(at(v).y, 3.75f, 1e-4f);
  EXPECT_LT(at(v).z, kZ - 1.0f) << "forward is -z";
  EXPECT_NEAR(at(v).x, kX, 1e-3f);
  EXPECT_EQ(brain(v)->angles.x, 0.0f);
  EXPECT_EQ(brain(v)->angles.z, 0.0f);
  EXPECT_FLOAT_EQ(brain(v)->maxTurnNow, 2.0f);
}

TEST_F(Simulation, TrackVehicleSettlesLevelOnFlatGround) {
  CQBasicVehicle* v = placed("tank", "");
  // The suspension needs time to come to rest, so the level attitude and the height are checked
  // only after 60 frames without input.
  drive(v, 60);
  DriveController* c = brain(v);
  EXPECT_EQ(c->airborne, 0);
  EXPECT_NEAR(c->angles.x, 0.0f, 1e-3f);
  EXPECT_NEAR(c->angles.z, 0.0f, 1e-3f);
  // The supports hang one unit below the origin.
  EXPECT_NEAR(at(v).y, 1.0f, 0.05f);
  brain(v)->throttle = 1.0f;
  drive(v, 30);
  EXPECT_LT(at(v).z, kZ - 3.0f);
  EXPECT_NEAR(at(v).y, 1.0f, 0.05f);
}

TEST_F(Simulation, AHeadingRequestTurnsAndSnapsOntoTheDirection) {
  CQBasicVehicle* v = placed("tank", "");
  DriveController* c = brain(v);
  // The arguments are the x and z of the wanted direction. Heading 0 looks along -z and positive
  // angles turn left, so facing -x is a heading of pi / 2.
  HeadingRequest(*c, -1.0f, 0.0f);  // a quarter turn to the left
  int frames = 0;
  // The frame cap ends the loop if the request is never completed; the check after it then fails
  // and the test does not hang.
  while (c->headingRequested && frames < 120) {
    drive(v, 1);
    ++frames;
  }
  EXPECT_EQ(c->headingRequested, 0);
  EXPECT_GT(frames, 5) << "the turn takes time";
  EXPECT_NEAR(c->angles.y, 1.5707964f, 1e-4f);
  // Reaching the direction must also clear the input and the turn rate, or the vehicle would keep
  // turning past the angle it has just snapped to.
  EXPECT_EQ(c->turn, 0.0f);
  EXPECT_EQ(c->turnRateState, 0.0f);
  // The driver's own input drops a request.
  HeadingRequest(*c, 0.0f, 1.0f);
  c->turn = -0.5f;
  drive(v, 1);
  EXPECT_EQ(c->headingRequested, 0);
}

// The slowdown needs two support points on the surface; one is not enough. The top speed is then
// multiplied by the type's factor, 30 * 0.9 = 27 on quicksand and 30 * 0.8 = 24 on lava, and the
// turn limit shrinks in the same ratio, to 1.8 and 1.6.
TEST_F(Simulation, QuicksandAndLavaSlowATrackVehicleOnTwoPoints) {
  const struct {
    const char* what;
    float x1;  // the surface ahead of the vehicle reaches from x = 0 to here
    int surface;
    float speed;
  } cases[] = {
      {"two points on quicksand", 512.0f, 3, 27.0f},
      {"one point on quicksand", kX, 3, 30.0f},
      {"two points on lava", 512.0f, 4, 24.0f},
      {"two points on another class", 512.0f, 2, 30.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshScene();
    newWorld();
    // Ahead of the vehicle's middle (its front points) the surface of the
    // case over x < x1, plain ground elsewhere.
    floor(0, -512, c.x1, kZ - 1.0f, 0.0f, c.surface);
    if (c.x1 < 512.0f) floor(c.x1, -512, 512, kZ - 1.0f, 0.0f);
    floor(0, kZ - 1.0f, 512, 0, 0.0f);
    CQBasicVehicle* v = placed("tank", "");
    drive(v, 2);
    EXPECT_FLOAT_EQ(brain(v)->maxSpeedNow, c.speed);
    EXPECT_FLOAT_EQ(brain(v)->maxTurnNow, 2.0f * c.speed / 30.0f);
    // The vehicles must go before the next row's freshScene, since their nodes belong to the scene
    // it replaces.
    vehicles.clear();
  }
}

TEST_F(Simulation, ATrackVehicleOffALedgeFallsNoseDownWithinThirtyDegrees) {
  // The flat floor from SetUp is dropped, so that the plateau and the low ground are the only
  // surfaces.
  freshScene();
  newWorld();
  // A plateau at 10 ending at z = -240; the low ground at 0 beyond it.
  floor(0, -240, 512, 0, 10.0f);
  floor(0, -512, 512, -240, 0.0f);
  // Acceleration is doubled and the top speed lowered to 20. From 15 units before the edge the
  // vehicle leaves the plateau after a little over a second, which leaves most of the 150 frames
  // for the fall and the landing.
  CQBasicVehicle* v = vehicle("tank", "(rates (20 20))");
  const QVec3 start{kX, 10.0f, -225.0f};
  v->SetPlacement(&start, 0.0f);
  DriveController* c = brain(v);
  drive(v, 5);
  ASSERT_EQ(c->airborne, 0);
  c->throttle = 1.0f;
  bool wasAirborne = false, shadowHidden = false, nosedDown = false;
  int airborneFrames = 0;
  for (int i = 0; i < 150; ++i) {
    drive(v, 1);
    if (c->airborne) {
      wasAirborne = true;
      ++airborneFrames;
      // 0.5236 is pi / 6, or thirty degrees. A negative pitch is nose down, and the small margin
      // only absorbs rounding.
      EXPECT_GE(c->angles.x, -0.5236f - 1e-5f) << i;
      EXPECT_LE(std::fabs(c->angles.z), 0.5236f + 1e-5f) << i;
      if (c->tiltRates[0] < 0.0f) nosedDown = true;
      // The shadow is looked at from the second airborne frame on, so it need not vanish in the
      // very frame the vehicle leaves the ground.
      if (airborneFrames >= 2 && !(c->shadow->flags & kGwNodeActive)) shadowHidden = true;
    }
  }
  EXPECT_TRUE(wasAirborne);
  EXPECT_TRUE(nosedDown);
  EXPECT_TRUE(shadowHidden);
  // Down on the low ground again, shadow shown.
  EXPECT_EQ(c->airborne, 0);
  EXPECT_LT(at(v).y, 2.0f);
  EXPECT_TRUE(c->shadow->flags & kGwNodeActive);
}

TEST_F(Simulation, AWallStopsATrackVehicleAndThrowsItBack) {
  // A wall across the way, 15 ahead, facing the vehicle.
  const float wallZ = kZ - 15.0f;
  const QVec3 wall[4] = {{kX - 20, 0, wallZ}, {kX + 20, 0, wallZ}, {kX + 20, 12, wallZ}, {kX - 20, 12, wallZ}};
  surface(wall, 6);
  CQBasicVehicle* v = placed("tank", "");
  DriveController* c = brain(v);
  drive(v, 5);
  c->throttle = 1.0f;
  bool thrownBack = false;
  for (int i = 0; i < 90; ++i) {
    drive(v, 1);
    // The hull's front (3 ahead of the origin) never passes the wall.
    ASSERT_GT(at(v).z - 3.0f, wallZ - 0.5f) << i;
    // Driving ahead is negative, so a positive forward speed means the vehicle is moving backward.
    if (c->forwardSpeed > 0.0f) thrownBack = true;
  }
  EXPECT_TRUE(thrownBack) << "the bounce sends it backward for a moment";
  EXPECT_NEAR(at(v).x, kX, 0.5f) << "met square on, it does not slide along";
}

TEST_F(Simulation, AFrozenVehicleIsNotSimulated) {
  CQBasicVehicle* v = placed("tank", "");
  brain(v)->frozen = 1;
  // The throttle is on, so only the frozen flag can keep the vehicle in place.
  brain(v)->throttle = 1.0f;
  const QVec3 before = at(v);
  drive(v, 10);
  EXPECT_EQ(at(v).z, before.z);
}

TEST_F(Simulation, AnImpulsePushesAwayFromTheShooterInTheVehiclesFrame) {
  CQBasicVehicle* v = placed("tank", "", 1.5707964f);  // facing -x
  DriveController* c = brain(v);
  // The direction points at the shooter: here behind the vehicle.
  const QVec3 towardShooter{1.0f, 0.0f, 0.0f};
  ApplyImpulse(v, &towardShooter, 0.1f, 2.0f);
  EXPECT_NEAR(c->forwardSpeed, -2.0f, 1e-4f) << "pushed forward, away from the shot";
  EXPECT_NEAR(c->angles.x, -0.1f, 1e-4f);
  EXPECT_NEAR(c->sideSpeed, 0.0f, 1e-4f);
  // A vehicle facing -x has -z on its right. A shot from there pushes it to the left, which is a
  // negative side speed, and rolls it by the given angle. Side speed and roll were still zero
  // after the first impulse, so these values come from the second alone.
  const QVec3 fromTheRight{0.0f, 0.0f, -1.0f};
  ApplyImpulse(v, &fromTheRight, 0.1f, 2.0f);
  EXPECT_NEAR(c->sideSpeed, -2.0f, 1e-4f);
  EXPECT_NEAR(c->angles.z, 0.1f, 1e-4f);
}

}  // namespace
