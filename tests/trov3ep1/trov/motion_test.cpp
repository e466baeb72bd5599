// Trov motions over generated gait scripts: loading and refusal, stride and
// rate, planted feet at any nominal speed, alignment, mirroring, blends that
// keep their phase, one-shots at either end, and step markers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "TrovAnim.h"
#include "motion_support.h"

namespace {

using motiontest::MotionTest;

// Every body motion in this file is resampled to this many keys, however many its script has. The
// loop time is kept, so only the spacing of the keys changes.
constexpr uint32_t kFrames = 60;

// Position in the loop as a fraction in [0, 1). A motion's clock is not scaled by its rate, so the
// place reached is currentTime times Rate(). With a time of 0.8, a rate of 4 and a loop of 2
// seconds, q is 1.6 and the phase 0.6. The loop time must not be zero.
float phaseOf(const CQTrovMotion& m) {
  const float q = m.currentTime * m.Rate() / m.loopTime;
  return q - std::floor(q);
}

TEST_F(MotionTest, FactoriesLoadPrepareAndRefuse) {
  std::unique_ptr<CQTrovBodyMotion> walk(CreateBodyMotion("pacer_walk", 12.0f, kFrames));
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(walk->frameCount, kFrames);
  const gaitgen::GaitShape shape = MotionTest::shape("walk");
  // Gait scripts are keyed at 30 per second, so a script of 30 frames would loop in one second
  // even after it becomes 60 keys.
  EXPECT_NEAR(walk->loopTime, shape.frames / 30.0f, 1e-5) << "resampling keeps the loop time";
  EXPECT_NEAR(walk->Stride(), shape.stride, 1e-4);
  EXPECT_NE(walk->hip->third, nullptr) << "a moving gait has its hip delta track";
  EXPECT_EQ(CreateBodyMotion("pacer_nothing", 12.0f, kFrames), nullptr);
  EXPECT_EQ(CreateOneShotMotion("pacer_nothing", 20), nullptr);
  EXPECT_EQ(CreateMotionBlend(walk.get(), nullptr), nullptr);

  // A body script without its torso is refused; a one-shot needs no body objects.
  tree.write("game/anims/pacer_headless.qan",
             "Frame 0\nObject lfoot Translation 0 0 0\nObject rfoot Translation 0 0 0\nObject hip Translation 0 5 0\n"
             "Frame 1\nObject lfoot Translation 0 0 1\nObject rfoot Translation 0 0 1\nObject hip Translation 0 5 1\n");
  // The script above has both feet and the hip but no torso, and it loads as a one-shot just
  // below. That shows the refusal comes from the missing object and not from the file.
  EXPECT_EQ(CreateBodyMotion("pacer_headless", 12.0f, kFrames), nullptr);
  std::unique_ptr<CQTrovOneShotMotion> shot(CreateOneShotMotion("pacer_headless", 20));
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->frameCount, 20u);
  EXPECT_NEAR(shot->loopTime, 2.0f / 15.0f, 1e-5) << "two keys at 15 per second";
  EXPECT_EQ(shot->Stride(), 0.0f);
}

TEST_F(MotionTest, StrideSetsTheRateFactor) {
  // Above a stride of 1 the factor is nominal * loop / stride, which for the last row is 6 * 1.5 /
  // 4 = 2.25. At 1 or below it is plainly 1.
  struct Case {
    float stride, nominal, loop;
    float factor;
  } cases[] = {
      {-1.0f, 10.0f, 2.0f, 1.0f},  // not measured
      {0.5f, 10.0f, 2.0f, 1.0f},
      {1.0f, 10.0f, 2.0f, 1.0f},   // exactly 1 is still too short to match
      {1.01f, 10.0f, 2.0f, 10.0f * 2.0f / 1.01f},
      {4.0f, 6.0f, 1.5f, 6.0f * 1.5f / 4.0f},
  };
  std::unique_ptr<CQTrovBodyMotion> m(CreateBodyMotion("pacer_walk", 0.0f, kFrames));
  ASSERT_NE(m, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stride);
    // Writing valueB replaces the measured stride, so no script with exactly that stride is
    // needed.
    m->valueB = c.stride;
    m->SetLoopTime(c.loop);
    m->SetNominalSpeed(c.nominal);
    EXPECT_NEAR(m->RateFactor(), c.factor, 1e-5);
    // The field holds the rate with the factor already in it, so 1 here puts the position at 0.8 *
    // 1 = 0.8. In the last row SetSpeed(0.5) makes the rate 0.5 * 2.25 = 1.125, and the time has
    // to become 0.8 / 1.125, about 0.711, to stay at that position.
    m->speed = 1.0f;
    m->currentTime = 0.8f;
    m->SetSpeed(0.5f);
    EXPECT_NEAR(m->Rate(), 0.5f * c.factor, 1e-5);
    EXPECT_NEAR(m->currentTime * m->Rate(), 0.8f, 1e-5) << "the position stays";
    // A zero rate cannot be divided by, so the time must stay as the previous speed left it. The
    // check multiplies by 0.5 * factor itself because Rate() now returns 0.
    m->SetSpeed(0.0f);
    EXPECT_EQ(m->Rate(), 0.0f);
    EXPECT_NEAR(m->currentTime * 0.5f * c.factor, 0.8f, 1e-5) << "SetSpeed(0) leaves the time alone";
  }
}

// At full throttle the chassis moves at the nominal speed; a planted foot
// (sole on the ground) must then keep its place on the ground.
TEST_F(MotionTest, PlantedFeetKeepTheirPlaceAtTheNominalSpeed) {
  for (float nominal : {4.0f, 13.0f, 27.5f}) {
    SCOPED_TRACE(nominal);
    std::unique_ptr<CQTrovBodyMotion> walk(CreateBodyMotion("pacer_walk", nominal, kFrames));
    ASSERT_NE(walk, nullptr);
    walk->SetSpeed(1.0f);
    // 480 steps of this length make two seconds of walking. At a nominal speed of 4 the foot
    // should slide 4 / 240, about 0.0167, in each planted step.
    const float dt = 1.0f / 240.0f;
    int planted = 0;
    QVec3 before{};
    // The first step needs an earlier sample to measure its slide from.
    walk->GetFoot(0, &before, nullptr);
    for (int i = 0; i < 480; ++i) {
      walk->Advance(dt);
      QVec3 after{};
      walk->GetFoot(0, &after, nullptr);
      // The root moved forward (-z) by nominal x dt: the ground slid back by that.
      if (before.y < 1e-4f && after.y < 1e-4f && std::fabs(after.z - before.z) < 0.5f * nominal * dt * 4) {
        // Only steps with the sole down at both samples get here, and only if the foot moved less
        // than twice the expected distance. Larger jumps are left out of the comparison; the
        // others must agree within 2 percent.
        EXPECT_NEAR(after.z - before.z, nominal * dt, nominal * dt * 0.02f) << "slip at step " << i;
        ++planted;
      }
      before = after;
    }
    // Without this count the test would pass even if no step had met the condition above.
    EXPECT_GT(planted, 100) << "the foot is planted for most of the walk";
  }
}

TEST_F(MotionTest, PrepareStartsEveryGaitWithTheLeftFootForward) {
  for (const char* name : {"pacer_walk", "pacer_run", "pacer_limp"}) {
    SCOPED_TRACE(name);
    // Built directly and not through the factory, so that the keys can be rotated before Prepare
    // has aligned them.
    CQTrovBodyMotion raw(name);
    ASSERT_TRUE(raw.loaded);
    raw.RotateFrames(7);  // as if the script began elsewhere in its step
    raw.Prepare(10.0f, kFrames);
    // Forward is -z, so the left foot is furthest forward at key 0 when no other key has a smaller
    // z. The small tolerance lets keys tie.
    for (uint32_t i = 1; i < raw.frameCount; ++i)
      EXPECT_GE(raw.lfoot->translation[i].z, raw.lfoot->translation[0].z - 1e-4f) << i;
  }
}

TEST_F(MotionTest, MirroringSwapsSidesAndTwiceRestores) {
  std::unique_ptr<CQTrovBodyMotion> plain(CreateBodyMotion("pacer_limp", 13.0f, kFrames));
  std::unique_ptr<CQTrovBodyMotion> once(CreateBodyMotion("pacer_limp", 13.0f, kFrames));
  std::unique_ptr<CQTrovBodyMotion> twice(CreateBodyMotion("pacer_limp", 13.0f, kFrames));
  ASSERT_TRUE(plain && once && twice);
  // Mirror takes the same nominal speed and key count that the motion was created with.
  once->Mirror(13.0f, kFrames);
  twice->Mirror(13.0f, kFrames);
  twice->Mirror(13.0f, kFrames);
  // The sides trade paths but not names: the left track is still found as lfoot.
  EXPECT_EQ(once->lfoot->name, "lfoot");
  // The mirrored left foot walks where the right foot was, on the other side.
  QVec3 l{};
  once->GetFoot(0, &l, nullptr);
  EXPECT_LT(l.x, 0.0f);
  // Both need the same rate, or one value given to SetTime would put them at different places in
  // the loop.
  for (CQTrovBodyMotion* m : {plain.get(), twice.get()}) m->SetSpeed(1.0f);
  for (int step = 0; step < 40; ++step) {
    const float t = step * plain->loopTime / 40.0f;
    plain->SetTime(t);
    twice->SetTime(t);
    for (int foot = 0; foot < 2; ++foot) {
      QVec3 a{}, b{};
      QQuat qa{}, qb{};
      plain->GetFoot(foot, &a, &qa);
      twice->GetFoot(foot, &b, &qb);
      EXPECT_NEAR(a.x, b.x, 1e-3) << "foot " << foot << " at " << t;
      EXPECT_NEAR(a.y, b.y, 1e-3) << "foot " << foot << " at " << t;
      EXPECT_NEAR(a.z, b.z, 1e-3) << "foot " << foot << " at " << t;
      // A quaternion and its negative are the same rotation, so the absolute dot product is
      // compared with 1.
      EXPECT_NEAR(std::fabs(qa.w * qb.w + qa.x * qb.x + qa.y * qb.y + qa.z * qb.z), 1.0f, 2e-3);
    }
  }
  // The limp favours one leg; mirrored it favours the other.
  auto plantedShare = [](CQTrovBodyMotion* m, int foot) {
    int down = 0;
    for (int i = 0; i < 100; ++i) {
      // Dividing by the rate cancels the scaling of the clock, so i = 50 lands at half the loop at
      // any speed. The rate must not be zero here.
      m->SetTime(i * m->loopTime / 100.0f / m->Rate());
      QVec3 p{};
      m->GetFoot(foot, &p, nullptr);
      // The comparison adds 0 or 1, so the result is the percentage of the loop with the foot
      // down.
      down += p.y < 1e-4f;
    }
    return down;
  };
  once->SetSpeed(1.0f);
  EXPECT_GT(plantedShare(plain.get(), 0), plantedShare(plain.get(), 1));
  EXPECT_GT(plantedShare(once.get(), 1), plantedShare(once.get(), 0));
}

TEST_F(MotionTest, ABlendChangeKeepsPositionAndPhase) {
  std::unique_ptr<CQTrovBodyMotion> walk(CreateBodyMotion("pacer_walk", 20.0f, kFrames));
  std::unique_ptr<CQTrovBodyMotion> run(CreateBodyMotion("pacer_run", 20.0f, kFrames));
  ASSERT_TRUE(walk && run);
  // Declared after its two sources, the blend is destroyed before them.
  std::unique_ptr<CQTrovMotionBlend> blend(CreateMotionBlend(walk.get(), run.get()));
  ASSERT_NE(blend, nullptr);
  EXPECT_EQ(blend->frameCount, kFrames);
  // A new blend starts at weight 0, all walk.
  EXPECT_FLOAT_EQ(blend->loopTime, walk->loopTime);
  blend->SetSpeed(0.6f);
  blend->Advance(0.37f);
  // The weights rise to all run and then drop sharply, so that the phase is tested in both
  // directions.
  for (float w : {0.25f, 0.5f, 0.9f, 1.0f, 0.1f}) {
    SCOPED_TRACE(w);
    const float phase = phaseOf(*blend);
    blend->SetBlend(w);
    EXPECT_NEAR(phaseOf(*blend), phase, 1e-4);
    EXPECT_NEAR(blend->loopTime, walk->loopTime + (run->loopTime - walk->loopTime) * w, 1e-5);
    EXPECT_NEAR(blend->Stride(), walk->Stride() + (run->Stride() - walk->Stride()) * w, 1e-4);
    // Moving on between changes gives the next weight a different phase to keep.
    blend->Advance(0.05f);
  }
  // Blended sampling mixes the two sources at the blend's phase.
  blend->SetBlend(0.5f);
  const float phase = phaseOf(*blend);
  // Each source has its own loop time and rate, so the shared phase has to be turned into a
  // separate time for each.
  for (CQTrovBodyMotion* m : {walk.get(), run.get()}) m->SetTime(phase * m->loopTime / m->Rate());
  QVec3 mixed{}, a{}, b{};
  blend->GetFoot(0, &mixed, nullptr);
  walk->GetFoot(0, &a, nullptr);
  run->GetFoot(0, &b, nullptr);
  EXPECT_NEAR(mixed.y, (a.y + b.y) * 0.5f, 1e-3);
  EXPECT_NEAR(mixed.z, (a.z + b.z) * 0.5f, 1e-3);
  // Starting from ones shows that the zeros checked below were written by the call.
  QVec3 delta{1, 1, 1};
  blend->GetHipDelta(&delta);
  EXPECT_EQ(delta.x, 0.0f);
  EXPECT_EQ(delta.y, 0.0f);
  EXPECT_LT(delta.z, 0.0f) << "the hip travels forward";
  EXPECT_FALSE(blend->GetToeRotation(0, 0, nullptr)) << "no toes in either source";
  QQuat arm{};
  EXPECT_TRUE(blend->GetArm(1, nullptr, &arm));
}

TEST_F(MotionTest, OneShotsStopAtEitherEnd) {
  std::unique_ptr<CQTrovOneShotMotion> loaded(CreateOneShotMotion("pacer_fallf", 20));
  ASSERT_NE(loaded, nullptr);
  // Twenty keys at 20 per second last one second, which is the end time the cases below assume.
  loaded->SetFrameRate(20.0f);
  EXPECT_NEAR(loaded->loopTime, 1.0f, 1e-6);
  // Steps add up until an end is reached: 0.6 + 0.6 stops at 1.0, and 0.5 - 0.4 - 0.4 stops at 0.
  // A finished motion still counts as playing until Rewind.
  struct Case {
    const char* what;
    bool reverse;
    float start;
    float steps[3];
    float time;
    bool finished, playing;
  } cases[] = {
      {"forward inside", false, 0.0f, {0.2f, 0.3f, 0.0f}, 0.5f, false, true},
      {"forward past the end", false, 0.0f, {0.6f, 0.6f, 0.6f}, 1.0f, true, true},
      {"reverse inside", true, 1.0f, {0.25f, 0.25f, 0.0f}, 0.5f, false, true},
      {"reverse past the start", true, 0.5f, {0.4f, 0.4f, 0.4f}, 0.0f, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQTrovOneShotMotion m(*loaded);
    EXPECT_FALSE(m.IsPlaying()) << "a copy starts rewound";
    m.SetTime(c.start);
    if (c.reverse) m.PlayReverse();
    // The steps are positive in both directions; PlayReverse alone decides which way they count.
    for (float dt : c.steps) m.Advance(dt);
    EXPECT_NEAR(m.currentTime, c.time, 1e-6);
    EXPECT_EQ(m.finished, c.finished);
    EXPECT_EQ(m.IsPlaying(), c.playing);
    m.Rewind();
    EXPECT_FALSE(m.IsPlaying());
  }
  // At its end a fall holds its last pose (the hip low), not the first.
  CQTrovOneShotMotion m(*loaded);
  // Thirty steps of 0.05 make 1.5 seconds, well past the one-second end.
  for (int i = 0; i < 30; ++i) m.Advance(0.05f);
  QVec3 hip{};
  m.GetHip(&hip, nullptr);
  EXPECT_LT(hip.y, gaitgen::LegGeometry{}.hipHeight * 0.5f);
  QVec3 thigh{};
  m.GetThigh(0, &thigh, nullptr);
  EXPECT_LT(thigh.x, 0.0f);
}

TEST_F(MotionTest, StepMarkersFallWhereTheFeetPassWithTheRightFootUp) {
  for (float nominal : {0.0f, 15.0f}) {
    SCOPED_TRACE(nominal);
    std::unique_ptr<CQTrovBodyMotion> walk(CreateBodyMotion("pacer_walk", nominal, kFrames));
    ASSERT_NE(walk, nullptr);
    const float best = walk->FindStepMarkers();
    EXPECT_LT(best, 0.2f);
    const float half = walk->loopTime * 0.5f;
    const float* k = walk->stepMarkers;
    EXPECT_NEAR(std::fabs(k[1] - k[0]), half, 1e-5);
    // The third marker lies a quarter loop after the earlier of the other two. With a loop of 1
    // and markers at 0.7 and 0.2 it is 0.2 + 0.25 = 0.45.
    EXPECT_NEAR(k[2], std::min(k[0], k[1]) + half * 0.5f, 1e-5);
    // At marker 0 the right foot is at the top of its swing.
    float highest = -1.0f;
    for (int i = 0; i <= 200; ++i) {
      QVec3 r{};
      walk->SetTime(i * walk->loopTime / 200.0f);
      walk->GetFoot(1, &r, nullptr);
      highest = std::max(highest, r.y);
    }
    // An index of -1 stands for no marker and sends the motion back to time 0.
    walk->SetTimeToMarker(-1);
    EXPECT_EQ(walk->currentTime, 0.0f);
    walk->SetTime(k[0]);
    QVec3 l{}, r{};
    walk->GetFoot(0, &l, nullptr);
    walk->GetFoot(1, &r, nullptr);
    EXPECT_NEAR(r.y, highest, highest * 0.02f);
    // Equal distances from the origin along z would also fit feet at opposite ends of a stride, so
    // this check is of use only together with the height check before it.
    EXPECT_LT(std::fabs(std::fabs(l.z) - std::fabs(r.z)), 0.2f);
  }
}

TEST_F(MotionTest, CopiesAndPhaseMatching) {
  std::unique_ptr<CQTrovBodyMotion> walk(CreateBodyMotion("pacer_walk", 15.0f, kFrames));
  std::unique_ptr<CQTrovBodyMotion> trot(CreateBodyMotion("pacer_trot", 15.0f, kFrames));
  ASSERT_TRUE(walk && trot);
  walk->FindStepMarkers();
  walk->SetSpeed(0.7f);
  walk->Advance(0.41f);
  CQTrovBodyMotion copy(*walk);
  EXPECT_EQ(copy.currentTime, walk->currentTime);
  EXPECT_EQ(copy.nominalSpeed, 15.0f);
  EXPECT_EQ(copy.stepMarkers[2], walk->stepMarkers[2]);
  ASSERT_NE(copy.lfoot, nullptr);
  // The copy has a left foot track object of its own, with the same content as the next lines
  // show.
  EXPECT_NE(copy.lfoot, walk->lfoot);
  QVec3 a{}, b{};
  copy.GetFoot(0, &a, nullptr);
  walk->GetFoot(0, &b, nullptr);
  EXPECT_FLOAT_EQ(a.z, b.z);
  trot->SetSpeed(0.7f);
  // The two gaits have their own loop times and rates, so equal phases generally mean different
  // clock times.
  trot->MatchPhase(*walk);
  EXPECT_NEAR(phaseOf(*trot), phaseOf(*walk), 1e-4);
}

}  // namespace
