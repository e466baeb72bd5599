// Torso and arm aim on the generated walker: view modes, rate and position
// steering with the look limits loaded between updates, shake substeps,
// recoil from both arms, arm yaw windows and relaxing, the aim matrix.
#include <cmath>

#include "walker_support.h"

namespace {

using walkertest::WalkerTest;

// Radians per degree, so 100.0f * kDeg is about 1.745.
constexpr float kDeg = 3.14159265f / 180.0f;

// These limits differ from the torso's own 100, 20 and -12 degrees (about 1.745, 0.349 and
// -0.209), so a test can tell which set is loaded.
bool lookLimitsOfTest(CQTrov*, float* left, float* down, float* up) {
  *left = 0.5f;
  *down = -0.1f;
  *up = 0.2f;
  return true;
}
bool notSlow(CQTrov*) { return false; }

// The hook receives only the Trov and an output pointer, so tests feed it through these two
// globals. SetUp clears the flag but not the point; set the point before raising the flag.
QVec3 gAimPoint{0, 0, 0};
bool gHasAim = false;
bool aimPointOfTest(CQTrov*, QVec3* out) {
  *out = gAimPoint;
  return gHasAim;
}

// The three hooks are static members shared by every Trov in the process, so the fixture swaps
// them for each test and puts the old ones back afterwards.
class Aim : public WalkerTest {
 protected:
  void SetUp() override {
    WalkerTest::SetUp();
    CQTrovTorsoPart::lookLimits = lookLimitsOfTest;
    CQTrovTorsoPart::slowAim = notSlow;
    CQTrovArmPart::aimPointOf = aimPointOfTest;
    gHasAim = false;
  }
  void TearDown() override {
    // Empties the list while the test hooks are still installed and before the base class tears
    // down.
    trovs.clear();
    CQTrovTorsoPart::lookLimits = savedLimits;
    CQTrovTorsoPart::slowAim = savedSlow;
    CQTrovArmPart::aimPointOf = savedAim;
    WalkerTest::TearDown();
  }
  // These initialisers run when the fixture is constructed, before SetUp, so they hold the hooks
  // from before the swap.
  decltype(CQTrovTorsoPart::lookLimits) savedLimits = CQTrovTorsoPart::lookLimits;
  decltype(CQTrovTorsoPart::slowAim) savedSlow = CQTrovTorsoPart::slowAim;
  decltype(CQTrovArmPart::aimPointOf) savedAim = CQTrovArmPart::aimPointOf;
};

TEST_F(Aim, OnlyThePlayersTorsoTakesAPlayerViewMode) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  for (int mode : {0, 1, 2}) {
    t->torso->SetViewMode(mode);
    EXPECT_EQ(t->torso->viewMode, 0) << mode;
  }
}

TEST_F(Aim, RateModeStopsAtTheLimitsAndLeavesTheLookLimitsLoaded) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  CQTrovTorsoPart& torso = *t->torso;
  // Written directly because SetViewMode leaves this walker at mode 0.
  torso.viewMode = 1;
  struct Case {
    float twistRate, pitchRate;
    float twist, pitch;
  } cases[] = {{2.0f, 1.0f, 100.0f * kDeg, 20.0f * kDeg}, {-2.0f, -1.0f, -100.0f * kDeg, -12.0f * kDeg}};
  for (const Case& c : cases) {
    torso.SetTwistRate(c.twistRate, 0.0f);
    torso.SetPitchRate(c.pitchRate, 0.0f);
    // Three seconds of steering. The torso is not reset between cases, so the second must sweep
    // back across centre to the opposite limits.
    for (int i = 0; i < 90; ++i) torso.Update(1.0f / 30.0f);
    EXPECT_NEAR(torso.twist, c.twist, 1e-5f);
    EXPECT_NEAR(torso.pitch, c.pitch, 1e-5f);
    // Between updates the cockpit camera's look limits are loaded.
    EXPECT_FLOAT_EQ(torso.twistLimit, 0.5f);
    EXPECT_FLOAT_EQ(torso.minPitch, -0.1f);
    EXPECT_FLOAT_EQ(torso.maxPitch, 0.2f);
    EXPECT_FLOAT_EQ(torso.GetTwistRate(), c.twistRate);  // compared with the look limits
    // A zero-length step adds no motion, yet the twist of about 1.745 lies outside the loaded
    // limit of 0.5, so clamping is still reported.
    const bool clamped = torso.IntegrateAim(0.0f, &torso.twist, &torso.pitch, &torso.twistRate, &torso.pitchRate);
    EXPECT_TRUE(clamped);
  }
}

TEST_F(Aim, PositionModeReturnsToCentreAndFullDeflectionReachesTheLimit) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  CQTrovTorsoPart& torso = *t->torso;
  torso.viewMode = 1;
  torso.autoReturn = true;
  torso.SetTwistRate(1.0f, 0.0f);
  torso.SetPitchRate(-1.0f, 0.0f);
  for (int i = 0; i < 300; ++i) torso.Update(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(torso.twist, 100.0f * kDeg);
  EXPECT_FLOAT_EQ(torso.pitch, -12.0f * kDeg);
  torso.SetTwistRate(0.0f, 0.0f);
  torso.SetPitchRate(0.0f, 0.0f);
  const float before = torso.twist;
  torso.Update(0.1f);
  // The return is one linear step of 1.75 per second: 0.1 s removes 17.5 percent, taking 1.745 to
  // about 1.440. An exponential would give about 1.465 and fail the tolerance.
  EXPECT_NEAR(torso.twist, before - before * 1.75f * 0.1f, 1e-5f);
  for (int i = 0; i < 300; ++i) torso.Update(1.0f / 30.0f);
  // Decay at that rate alone would leave about 2e-8 after 300 updates, which EXPECT_FLOAT_EQ
  // rejects against zero, so the angle has to land on zero itself.
  EXPECT_FLOAT_EQ(torso.twist, 0.0f);
  EXPECT_FLOAT_EQ(torso.pitch, 0.0f);
}

TEST_F(Aim, AnAimPointTurnsTheTorsoAgainstItsYaw) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  CQTrovTorsoPart& torso = *t->torso;
  // Forward is -z and +x is to the right, so this points half a radian right. The matching twist
  // is -0.5.
  const QVec3 right{std::sin(0.5f), 0.0f, -std::cos(0.5f)};
  EXPECT_TRUE(torso.AimAt(&right, false));
  for (int i = 0; i < 300; ++i) torso.Update(1.0f / 30.0f);
  EXPECT_NEAR(torso.twist, -0.5f, 1e-3f);
  EXPECT_NEAR(torso.GetAimAlignment(), 1.0f, 1e-3f);
  // Beyond the twist limit the aim is clamped and reported so.
  const QVec3 behind{0.0f, 0.0f, 1.0f};
  QVec3 d;
  EXPECT_FALSE(torso.SetAimPoint(&behind, &d, false));
  // Straight behind is equally far both ways round; the clamped direction is expected on the +x
  // side.
  EXPECT_NEAR(std::atan2(d.x, -d.z), 100.0f * kDeg, 1e-4f);
  // With auto-centre pitch the angles hold while the point moves.
  torso.SetAutoCentrePitch(true);
  const float twist = torso.twist;
  torso.Update(0.5f);
  EXPECT_FLOAT_EQ(torso.twist, twist);
}

TEST_F(Aim, TheShakeSpringRunsInFifteenthsOfASecond) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  CQTrovTorsoPart& torso = *t->torso;
  torso.shakeVelocity = {1.0f, 0.0f, 0.0f};
  torso.shakePosition = {0.0f, 0.0f, 0.0f};
  float p = 0.0f, v = 1.0f;
  const float f = torso.shakeFreq, g = torso.shakeDamp;
  // Repeats the spring by hand: 0.2 s splits into two steps of 1/15 and the remainder. The order
  // matters: position moves with the old velocity, the spring pulls from the new position, and
  // damping comes last.
  for (float h : {1.0f / 15.0f, 1.0f / 15.0f, 0.2f - 2.0f / 15.0f}) {
    p += h * v;
    v -= f * f * h * p;
    v *= 1.0f - h * g;
  }
  torso.Update(0.2f);
  EXPECT_NEAR(torso.shakePosition.x, p, 1e-5f);
  EXPECT_NEAR(torso.shakeVelocity.x, v, 1e-4f);
}

TEST_F(Aim, AShakeReplacesTheTiltAndAVerticalOneOnlyClearsIt) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  CQTrovTorsoPart& torso = *t->torso;
  const QVec3 side{1.0f, 0.0f, 0.0f};
  torso.Shake(&side, 0.5f);
  const QVec3 first = torso.tiltImpulse;
  torso.Shake(&side, 0.5f);
  EXPECT_FLOAT_EQ(torso.tiltImpulse.x, first.x);
  EXPECT_FLOAT_EQ(torso.tiltImpulse.z, first.z);
  // Without this, the two equalities above would also pass if Shake did nothing.
  EXPECT_NE(first.x * first.x + first.z * first.z, 0.0f);
  const QVec3 down{0.0f, -1.0f, 0.0f};
  torso.Shake(&down, 1.0f);
  EXPECT_FLOAT_EQ(torso.tiltImpulse.x, 0.0f);
  EXPECT_FLOAT_EQ(torso.tiltImpulse.z, 0.0f);
}

TEST_F(Aim, ArmRecoilTwistsTheTorsoAndBothArmsCancel) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  CQTrovTorsoPart& torso = *t->torso;
  t->leftArm->Recoil(0.5f);
  EXPECT_GT(torso.recoilTwist, 0.0f);
  EXPECT_FLOAT_EQ(t->leftArm->recoil[0], 0.5f);
  // No update runs between the two kicks, so nothing decays and equal amounts cancel exactly.
  t->rightArm->Recoil(0.5f);
  EXPECT_FLOAT_EQ(torso.recoilTwist, 0.0f);
  // Kicks are held: the amount within 0..1, the twist within the recoil twist.
  for (int i = 0; i < 5; ++i) t->leftArm->Recoil(1.0f);
  EXPECT_FLOAT_EQ(t->leftArm->recoil[0], 1.0f);
  EXPECT_FLOAT_EQ(torso.recoilTwist, t->leftArm->recoilTwistLimit);
  // The kick decays and the arm comes back to rest.
  for (int i = 0; i < 120; ++i) t->leftArm->Update(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(t->leftArm->recoil[0], 0.0f);
}

TEST_F(Aim, ArmYawWindowsAreMirroredAndRelaxWithoutAnAim) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  struct Case {
    CQTrovArmPart* arm;
    float lo, hi;
  } cases[] = {{t->leftArm, -30.0f * kDeg, 60.0f * kDeg}, {t->rightArm, -60.0f * kDeg, 30.0f * kDeg}};
  for (const Case& c : cases) {
    float lo, hi;
    c.arm->YawRange(&lo, &hi);
    EXPECT_NEAR(lo, c.lo, 1e-5f);
    EXPECT_NEAR(hi, c.hi, 1e-5f);
  }
  gwNodeUpdateSubtree(t->node);
  const QVec3 torsoAt = worldOf(t->torso->node);
  for (float side : {-1.0f, 1.0f}) {
    gHasAim = true;
    // 200 units sideways and 1 ahead is nearly 90 degrees off, beyond both windows, so each arm
    // must run to its edge.
    gAimPoint = {torsoAt.x + side * 200.0f, torsoAt.y, torsoAt.z - 1.0f};
    for (const Case& c : cases) {
      for (int i = 0; i < 120; ++i) c.arm->UpdateAim(1.0f / 30.0f);
      EXPECT_GE(c.arm->aimYaw, c.lo - 1e-5f);
      EXPECT_LE(c.arm->aimYaw, c.hi + 1e-5f);
      // Aiming right drives yaw negative: the left arm stops at 30 degrees, the right at 60.
      // Aiming left swaps the two.
      EXPECT_NEAR(std::fabs(c.arm->aimYaw), side > 0 ? std::fabs(c.lo) : std::fabs(c.hi), 1e-3f);
    }
  }
  gHasAim = false;
  CQTrovArmPart& arm = *t->leftArm;
  // The last pass aimed right, so the left arm starts near -30 degrees and its relaxing is
  // visible.
  const float yaw = arm.aimYaw, pitch = arm.aimPitch;
  arm.UpdateAim(0.1f);
  // Relaxing uses half the aim frequency; a frequency of 10 would keep exp(-0.5), about 0.61, of
  // each angle.
  const float s = std::exp(-0.1f * arm.aimFreq * 0.5f);
  EXPECT_NEAR(arm.aimYaw, yaw * s, 1e-5f);
  EXPECT_NEAR(arm.aimPitch, pitch * s, 1e-5f);
}

TEST_F(Aim, EachAimMatrixIsItsOwnValue) {
  ground(0.0f);
  CQTrov* a = make("one");
  CQTrov* b = make("two");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  a->torso->twist = 0.4f;
  a->torso->viewMode = 1;
  // A zero-length update carries the new twist into the aim matrix without steering.
  a->torso->Update(0.0f);
  const QQuat qa = a->torso->GetAimMatrix();
  const QQuat qb = b->torso->GetAimMatrix();
  // A quaternion stores the sine of half the angle, so a twist of 0.4 gives sin(0.2), about 0.199.
  EXPECT_NEAR(qa.y, std::sin(0.2f), 1e-5f);
  EXPECT_FLOAT_EQ(qb.w, 1.0f);
  QQuat viaTrov;
  ASSERT_TRUE(TrovTorsoAimMatrix(a, &viaTrov));
  EXPECT_FLOAT_EQ(viaTrov.y, qa.y);
  // Read again after the other Trov's matrix was fetched, which would expose a shared result.
  EXPECT_FLOAT_EQ(qa.y, a->torso->GetAimMatrix().y);
}

TEST_F(Aim, TheTrovAnswersWhetherItsTorsoCanAimThere) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  // 1.5 radians is about 86 degrees, inside the 100-degree twist limit. Pitching up 0.5 is about
  // 29 degrees, over the 20-degree limit.
  struct Case {
    QVec3 direction;
    bool within;
  } cases[] = {{{0, 0, -1}, true},
               {{std::sin(1.5f), 0, -std::cos(1.5f)}, true},
               {{0, 0, 1}, false},
               {{0, std::sin(0.5f), -std::cos(0.5f)}, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(t->InDirectionRange(&c.direction), c.within);
    QVec3 out;
    EXPECT_EQ(t->ClampToDirectionRange(&c.direction, &out), c.within);
    if (c.within) {
      EXPECT_FLOAT_EQ(out.x, c.direction.x);
      EXPECT_FLOAT_EQ(out.z, c.direction.z);
    } else {
      // A clamped direction must still have unit length.
      EXPECT_NEAR(out.x * out.x + out.y * out.y + out.z * out.z, 1.0f, 1e-5f);
    }
  }
  EXPECT_TRUE(t->InDirectionRangeWorld(&cases[0].direction));
  // Not the player's vehicle: HUD aiming stays suspended.
  t->SetAimSuspended(0);
  EXPECT_EQ(t->hudAimSuspended, 1);
}

}  // namespace
