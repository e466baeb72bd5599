// Projectiles fired in a small world on a manual clock: flight paths, hits
// and their callbacks, guidance, mines, the pool over many shots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "weapon_support.h"

namespace {

using weapontest::seenHits;
using weapontest::WeaponWorld;

// Fires weapons parsed from this table into a small world, steps the clock by hand, and checks
// flight, hits and the pool. The fixture loads the table before each test; a test then looks a
// weapon up by name, launches it from a fixed point and calls frame() with a time in milliseconds.
// Hits come back through recordHit into seenHits(), while stats() gives the pool size, the free
// records and the live ones, in that order. A lock or damage scale has to be set before the launch
// that takes it up. Loops that wait for an event carry a frame limit, so a shot that never arrives
// fails a check instead of hanging the run.
const char* const kFile = R"(
(VERSION 2)
(BALLISTICS (
  CANNON ((VELOCITY 100) (RANGE 200) (DAMAGE 3) (FIRE_RATE 10))
  SHELL ((VELOCITY 100) (RANGE 100) (GRAVITY 9.8) (DAMAGE 5) (FIRE_RATE 1)
         (CRATER (points (8 8) radius (6 6) depth (2 2))))
  MISSILE ((VELOCITY 40) (RANGE 400) (DAMAGE 7) (LOCK_ON 0.5) (TURN_RATE 2.0) (FIRE_RATE 2))
  TETHER ((VELOCITY 40) (RANGE 30) (DAMAGE 1) (LOCK_ON 0.5) (TETHER_GUIDED 1) (FIRE_RATE 4))
  MINE ((VELOCITY 10) (RANGE 20) (DAMAGE 4) (MINE 1) (IMPACT_PROXIMITY 6) (FIRE_RATE 1))
  RAIL ((VELOCITY 100) (RANGE 80) (DAMAGE 9) (INSTANT 1) (FIRE_RATE 1))
  WOBBLER ((VELOCITY 20) (RANGE 200) (DAMAGE 1) (RANDOM_DEVIATION 1) (FIRE_RATE 1))
  BOOSTER ((VELOCITY 50) (RANGE 500) (DAMAGE 1) (ACCELERATION 10) (FIRE_RATE 1))
  PROXIMITY ((VELOCITY 30) (RANGE 300) (DAMAGE 2) (LOCK_ON 0.1) (TURN_RATE 3) (DETONATION_DISTANCE 6)
             (IMPACT_PROXIMITY 8) (FIRE_RATE 1))
  SAFE ((VELOCITY 100) (RANGE 200) (DAMAGE 6) (RANGE_MINIMUM (30 0)) (FIRE_RATE 1))
  LEADER ((VELOCITY 40) (RANGE 300) (DAMAGE 1) (LOCK_ON 0.01) (TURN_RATE 100) (LOCK_ON_LEAD (0 0)) (FIRE_RATE 1))
  WIRE ((VELOCITY 20) (RANGE 300) (DAMAGE 1) (LOCK_ON 0.01) (TETHER_GUIDED 1) (FIRE_RATE 1))
  HALF ((VELOCITY 100) (RANGE 200) (DAMAGE 6) (RANGE_MINIMUM (30 0.5)) (FIRE_RATE 1))
))
)";

class Fire : public WeaponWorld {
 protected:
  void SetUp() override {
    WeaponWorld::SetUp();
    // A fatal failure here keeps the test body from running, so no test launches from a table that
    // did not load.
    ASSERT_EQ(load(kFile), 0);
  }
  QWepType* type(const char* name) {
    QWepType* t = qWepFindType(name);
    // An ASSERT cannot be used in a function that returns a value, so a missing name is reported
    // here and the null pointer still goes back to the caller.
    EXPECT_NE(t, nullptr) << name;
    return t;
  }
  // The node's world position along x.
  static float xOf(gwNode* node) {
    float x = 0, y = 0, z = 0;
    gwObject3DGetTranslate(node, &x, &y, &z);
    return x;
  }
};

TEST_F(Fire, AStraightShotCreepsInItsLaunchFrameThenFliesAtItsSpeedAndHitsTheTarget) {
  // The box reaches 2 m either side of its centre, so its near face is at x = 58. The shot flies
  // along the same z and meets it square on.
  gwNode* t = target("tank", 60, -50);
  ASSERT_EQ(qWepSetHitCallback(&seenHits(), t, 1, weapontest::recordHit), 1);
  const QVec3 from{10, 2, -50}, dir{1, 0, 0};
  QWepProjectile* p = qWepLaunch(type("CANNON"), nullptr, nullptr, &from, &dir, nullptr, 0, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->precomputed, 1) << "an unguided shot without gravity queries its path once";
  frame(50);
  // The launch step is 100 * 0.000001 = 0.0001 m, so x should be 10.0001 whatever time the frame
  // took.
  EXPECT_NEAR(p->position.x, 10 + 100 * 0.000001f, 1e-5) << "the launch frame moves a millionth of a second";
  const float x1 = p->position.x;
  frame(50);
  EXPECT_NEAR(p->position.x - x1, 5.0f, 1e-3) << "then velocity times the frame time";
  // From about x = 15 the face at 58 is 43 m off, or nine steps of 5 m; the limit of 20 leaves
  // room to spare.
  for (int i = 0; i < 20 && seenHits().empty(); ++i) frame(50);
  ASSERT_EQ(seenHits().size(), 1u);
  EXPECT_EQ(seenHits()[0].node, t);
  EXPECT_EQ(seenHits()[0].weapon, type("CANNON"));
  EXPECT_FLOAT_EQ(seenHits()[0].damage, 3.0f);
  EXPECT_NEAR(seenHits()[0].point.x, 58.0f, 0.01f) << "the near face of the box";
  EXPECT_LT(seenHits()[0].origin.x, 58.0f) << "the callback learns where the shot came from";
  frame();
  frame();
  EXPECT_EQ(stats()[2], 0) << "spent, then retired a frame later";
  EXPECT_EQ(stats()[1], stats()[0]);
}

TEST_F(Fire, TheTickNodeFliesTheShotsWithTheScenesActions) {
  ASSERT_NE(qWepTickNode(), nullptr);
  EXPECT_EQ(qWepTickNode()->actionPriority, 3);
  const QVec3 from{10, 2, -20}, dir{1, 0, 0};
  QWepProjectile* p = qWepLaunch(type("CANNON"), nullptr, nullptr, &from, &dir, nullptr, 0, nullptr);
  // The clock, the tick and the scene actions are driven separately here in place of frame(), so
  // the movement has to come from the scene's own pass. The frame count goes up by hand before the
  // second pass, which then covers 100 * 0.05 = 5 m.
  platTestAdvanceClock(50);
  qUtlClockTick();
  gwSceneRunActions();
  EXPECT_NEAR(p->position.x, 10.0f, 1e-3) << "the launch frame";
  ++qVidFrameCount;
  platTestAdvanceClock(50);
  qUtlClockTick();
  gwSceneRunActions();
  EXPECT_NEAR(p->position.x, 15.0f, 1e-3);
}

TEST_F(Fire, AShotThatMissesExpiresQuietlyAtItsRange) {
  const QVec3 from{10, 2, -20}, dir{1, 0, 0};
  QWepProjectile* p = qWepLaunch(type("CANNON"), nullptr, nullptr, &from, &dir, nullptr, 0, nullptr);
  ASSERT_NE(p, nullptr);
  int frames = 0;
  while (stats()[2] > 0 && frames < 200) {
    frame(50);
    ++frames;
  }
  EXPECT_EQ(stats()[2], 0);
  // At 5 m a frame the 200 m range takes 40 frames; with the launch frame and the one that retires
  // the shot that makes 42, and the tolerance accepts 40 to 44.
  EXPECT_NEAR(frames, 200 / 5 + 2, 2) << "range / (speed x frame time) frames, and one to retire";
  EXPECT_TRUE(seenHits().empty());
}

TEST_F(Fire, AShellFallsUnderGravityAndDigsACraterOfTheRadiusGiven) {
  QWepType* shell = type("SHELL");
  // The height a shot fired straight up reaches, v squared over 2g: 10000 / 19.6 is about 510 m.
  EXPECT_NEAR(shell->peakHeight, 100 * 100 / (2 * 9.8f), 0.01f);
  const QVec3 from{10, 5, -50};
  QVec3 dir{1, 0.15f, 0};
  qVecNormalize(&dir);
  QWepProjectile* p = qWepLaunch(shell, nullptr, nullptr, &from, &dir, nullptr, 0, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->precomputed, 0) << "a falling shell queries step by step";
  float top = 0;
  // The height is sampled after each frame because the rise has to be seen during the flight; by
  // the end the shell is back on the ground.
  for (int i = 0; i < 200 && stats()[2] > 0; ++i) {
    frame(20);
    top = std::max(top, p->position.y);
  }
  EXPECT_GT(top, 5.5f) << "it rose";
  // Stops the test when no crater was dug, since the lines below read feature 0.
  ASSERT_EQ(qDecFeatureCount(), 1) << "and came down on the terrain";
  QDecCraterSettings c;
  qDecDecodeCrater(qDecFeatureAt(0)->settings, &c);
  EXPECT_FLOAT_EQ(c.radius, 6.0f) << "equal minimum and maximum dig that radius";
  EXPECT_FLOAT_EQ(c.depth, 2.0f);
  EXPECT_EQ(c.points, 8);
  // The crater has to lie more than 40 m ahead of the muzzle at x = 10, which rules out a shell
  // that dropped at once.
  EXPECT_GT(c.x, 50.0f);
  EXPECT_LT(c.x, 100.0f);
}

TEST_F(Fire, AnInstantShotResolvesInItsLaunchFrame) {
  gwNode* t = target("post", 50, -50);
  qWepSetHitCallback(nullptr, t, 1, weapontest::recordHit);
  const QVec3 from{10, 2, -50}, dir{1, 0, 0};
  QWepProjectile* p = qWepLaunch(type("RAIL"), nullptr, nullptr, &from, &dir, nullptr, 0, nullptr);
  ASSERT_NE(p, nullptr);
  // One frame has to cover the 38 m to the near face at x = 48. An ordinary shot would move only a
  // fraction of a millimetre in its launch frame.
  frame();
  ASSERT_EQ(seenHits().size(), 1u);
  EXPECT_FLOAT_EQ(seenHits()[0].damage, 9.0f);
  EXPECT_EQ(stats()[2], 0) << "spent in its launch frame, retired at once";
}

TEST_F(Fire, AGuidedMissileTurnsTowardAMovingTargetAndHitsIt) {
  gwNode* t = target("runner", 70, -30, 2, 6);
  qWepSetHitCallback(nullptr, t, 1, weapontest::recordHit);
  QVec3 where{70, 3, -30}, velocity{0, 0, -4};
  const int32_t count = 1;
  // The lock is given the addresses of where and velocity, not just the node. The loop below
  // therefore moves where and the node together, 4 * 0.05 = 0.2 m a frame.
  const QWepLockTarget lock{t, &where, &velocity};
  qWepSetNextShotLock(&count, &lock);
  const QVec3 from{10, 3, -80}, dir{0, 0, 1};  // fired away from it
  QWepProjectile* p = qWepLaunch(type("MISSILE"), nullptr, nullptr, &from, &dir, nullptr, 0, nullptr);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->target, t);
  float lastTurn = 0;
  for (int i = 0; i < 200 && seenHits().empty(); ++i) {
    // Copied before the frame, because the tick changes the projectile's direction in place.
    const QVec3 before = p->direction;
    frame(50);
    where.z += velocity.z * 0.05f;
    // The node follows the aim point, and the scene update comes before the next frame so that the
    // hit test meets the box where the missile is being steered.
    gwObject3DTranslate(t, where.x, 0.001f, where.z);
    gwSceneUpdate();
    // The turn is measured only while the shot is in flight and moving, so the frame that ends the
    // flight is not compared.
    if (p->state == 1 && p->speed > 0) {
      // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN,
      // hence the clamp. The limit is 2.0 * 0.05 = 0.1 radian a frame; the extra 0.001 covers acos
      // being very sensitive to rounding near 1.
      const float turn = std::acos(std::clamp(before.x * p->direction.x + before.y * p->direction.y +
                                                  before.z * p->direction.z,
                                              -1.0f, 1.0f));
      EXPECT_LE(turn, 2.0f * 0.05f + 1e-3f) << "never more than the turn rate allows";
      lastTurn = turn;
    }
  }
  (void)lastTurn;
  ASSERT_EQ(seenHits().size(), 1u) << "it came round and caught the target";
  EXPECT_EQ(seenHits()[0].node, t);
  EXPECT_FLOAT_EQ(seenHits()[0].damage, 7.0f);
}

TEST_F(Fire, ClearingATargetLeavesTheMissileFlyingStraight) {
  gwNode* t = target("decoy", 70, -30);
  QVec3 where{70, 3, -30};
  const int32_t count = 1;
  const QWepLockTarget lock{t, &where, nullptr};
  qWepSetNextShotLock(&count, &lock);
  const QVec3 from{10, 3, -80}, dir{0, 0, 1};
  QWepProjectile* p = qWepLaunch(type("MISSILE"), nullptr, nullptr, &from, &dir, nullptr, 0, nullptr);
  // The target is cleared by node, before the first frame. The direction must then stay along +z,
  // although reaching the decoy at x = 70 would need a swing toward +x.
  EXPECT_EQ(qWepClearProjectileTarget(t), 1);
  EXPECT_EQ(p->target, nullptr);
  frame();
  frame();
  EXPECT_NEAR(p->direction.z, 1.0f, 1e-6);
}

TEST_F(Fire, RetiredTetherGuidedShotsGoBackToThePool) {
  QWepType* tether = type("TETHER");
  const int32_t size = stats()[0];
  ASSERT_GT(size, 0);
  // One shot leaves every 0.1 s and lives about 30 / 40 = 0.75 s, so only a few are in the air
  // together. Firing five times the pool size can succeed only if retired records are used again.
  for (int round = 0; round < 5 * size; ++round) {
    const QVec3 from{50, 10, -50}, dir{1, 0, 0};
    EXPECT_NE(qWepLaunch(tether, nullptr, nullptr, &from, &dir, nullptr, 0, nullptr), nullptr) << round;
    frame(100);
  }
  // Four more seconds let the last shots run out, after which the whole pool must be free.
  for (int i = 0; i < 40; ++i) frame(100);
  EXPECT_EQ(stats()[1], size);
  EXPECT_EQ(stats()[2], 0);
}

TEST_F(Fire, AMineBouncesComesToRestAndGoesOffWhenSomethingComesNear) {
  QWepType* mine = type("MINE");
  // The owner stands about 56 m from the mine, far outside its proximity of 6, so it cannot set
  // the mine off.
  gwNode* layer = target("layer", 10, -10);
  const QVec3 from{50, 1, -50};
  QVec3 dir{0.2f, -1, 0};
  qVecNormalize(&dir);
  QWepProjectile* p = qWepLaunch(mine, layer, nullptr, &from, &dir, nullptr, 0, nullptr);
  ASSERT_NE(p, nullptr);
  int contacts = 0;
  float lastSpeed = p->speed;
  for (int i = 0; i < 100 && p->speed != 0; ++i) {
    frame(50);
    // Contacts are counted as changes of speed: each bounce leaves a quarter of it, and the last
    // contact sets it to 0.
    if (p->speed != lastSpeed) ++contacts;
    lastSpeed = p->speed;
  }
  EXPECT_EQ(p->speed, 0.0f);
  EXPECT_EQ(p->state == 1 || p->state == 2, true);
  EXPECT_EQ(contacts, 4) << "10 -> 2.5 -> 0.625 -> 0.15625, which rests at the next contact";
  EXPECT_NEAR(p->position.y, 0.0f, 0.05f);
  // With nothing in reach the mine has to stay live, so the later hit can only be due to the
  // walker.
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(stats()[2], 1) << "it waits";
  // The walker's centre is 6 m away and its half size is 1, so its near face is 5 m off, inside
  // the proximity of 6. Under the usual fall-off with distance it would take less than the full 4.
  gwNode* walker = target("walker", p->position.x + 6, p->position.z, 1, 2);
  qWepSetHitCallback(nullptr, walker, 1, weapontest::recordHit);
  frame();
  frame();
  ASSERT_FALSE(seenHits().empty());
  EXPECT_EQ(seenHits()[0].node, walker);
  EXPECT_FLOAT_EQ(seenHits()[0].damage, 4.0f) << "a mine does full damage anywhere in its radius";
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(stats()[2], 0);
}

TEST_F(Fire, AMineThatMeetsNothingExpiresAfterTwiceItsRange) {
  QWepType* mine = type("MINE");
  const QVec3 from{10, 30, -50}, dir{1, 0, 0};  // level, high above the ground, range 20 at speed 10
  ASSERT_NE(qWepLaunch(mine, nullptr, nullptr, &from, &dir, nullptr, 0, nullptr), nullptr);
  int frames = 0;
  // Each frame moves the mine 10 * 0.1 = 1 m but adds only 0.5 to the distance counted, so a range
  // of 20 lasts 40 frames. MINE has no GRAVITY entry, so it stays level and meets no ground.
  while (stats()[2] > 0 && frames < 400) {
    frame(100);
    ++frames;
  }
  EXPECT_EQ(stats()[2], 0) << "the travelled distance reaches the range";
  EXPECT_NEAR(frames, 40 + 2, 2) << "a mine counts half of each 1 m step";
}

TEST_F(Fire, RemoteDetonationTakesOnlyTheOwnersRestingMines) {
  QWepType* mine = type("MINE");
  // The table entry does not ask for remote detonation, so the flag is set on the type directly.
  mine->flags |= kQWepRemoteDetonate;
  gwNode* a = group("a");
  gwNode* b = group("b");
  const QVec3 down{0, -1, 0};
  // Both start 5 cm above the ground and point down, so they touch it almost at once. They lie
  // about 85 m apart, far beyond the proximity of 6, so one blast cannot set off the other.
  const QVec3 p1{20, 0.05f, -20}, p2{80, 0.05f, -80};
  QWepProjectile* m1 = qWepLaunch(mine, a, nullptr, &p1, &down, nullptr, 0, nullptr);
  QWepProjectile* m2 = qWepLaunch(mine, b, nullptr, &p2, &down, nullptr, 0, nullptr);
  // Both mines must be at rest before the call, because only resting ones are taken; otherwise the
  // survival of m2 would say nothing about ownership.
  for (int i = 0; i < 40 && (m1->speed != 0 || m2->speed != 0); ++i) frame();
  ASSERT_EQ(m1->speed, 0.0f);
  ASSERT_EQ(m2->speed, 0.0f);
  EXPECT_EQ(qWepRemoteDetonate(mine, nullptr, a), 1) << "one went off on the ground";
  EXPECT_EQ(stats()[2], 1);
  // With a single shot left, the head of the type's live list has to be the other owner's mine.
  EXPECT_EQ(static_cast<QWepProjectile*>(mine->live), m2);
}

TEST_F(Fire, ThePoolNeverLeaksOverThousandsOfShots) {
  gwNode* wall = target("wall", 60, -50, 3, 10);
  qWepSetHitCallback(nullptr, wall, 1, weapontest::recordHit);
  QWepType* cannon = type("CANNON");
  QWepType* rail = type("RAIL");
  const int32_t size = stats()[0];
  int fired = 0, refused = 0;
  for (int i = 0; i < 3000; ++i) {
    // The wall's near face is at x = 57 and spans z from -53 to -47. Starts run from -52 to -48,
    // and a slope of 0.02 over 47 m adds at most 0.94, so the outermost shots land at -52.94 and
    // -47.06, just on the wall. A wider spread would break the count of hits at the end.
    const float z = -52 + static_cast<float>(i % 5);
    const QVec3 from{10, 2, z};
    const QVec3 dir{1, 0, 0.02f * static_cast<float>(i % 3 - 1)};
    QVec3 d = dir;
    qVecNormalize(&d);
    // Every seventh shot is instant, so records that are spent in one frame mix with cannon shots
    // that stay up for about 24 frames of 2 m.
    QWepType* t = (i % 7 == 0) ? rail : cannon;
    if (qWepLaunch(t, nullptr, nullptr, &from, &d, nullptr, 0, nullptr))
      ++fired;
    else
      ++refused;
    frame(20);
    const auto s = stats();
    // Checked after every shot, so a lost or doubly counted record shows up at the shot that
    // caused it and not only at the end.
    ASSERT_EQ(s[1] + s[2], size) << "every record is either free or live, shot " << i;
  }
  for (int i = 0; i < 200; ++i) frame(50);
  EXPECT_EQ(stats()[1], size);
  EXPECT_EQ(fired + refused, 3000);
  EXPECT_EQ(fired, 3000) << "the pool is sized for the shots in flight";
  EXPECT_EQ(seenHits().size(), static_cast<size_t>(fired)) << "every shot reached the wall";
}

TEST_F(Fire, AWobblingShotStraysAFewMetresAndComesBack) {
  const QVec3 from{10, 20, -50}, dir{1, 0, 0};
  QWepProjectile* p = qWepLaunch(type("WOBBLER"), nullptr, nullptr, &from, &dir, nullptr, 0, nullptr);
  float most = 0;
  for (int i = 0; i < 80; ++i) {
    frame(50);
    // Only y and z are compared, since x is the line of flight; the value kept is the largest
    // stray on either axis over four seconds.
    most = std::max({most, std::fabs(p->position.z + 50), std::fabs(p->position.y - 20)});
  }
  EXPECT_GT(most, 0.05f) << "it wobbles";
  EXPECT_LT(most, 5.0f) << "but is pulled back";
}

TEST_F(Fire, AnAcceleratingShotGainsSpeedUpToItsMaximum) {
  const QVec3 from{10, 20, -50}, dir{1, 0, 0};
  QWepProjectile* p = qWepLaunch(type("BOOSTER"), nullptr, nullptr, &from, &dir, nullptr, 0, nullptr);
  // An accelerating shot starts almost at rest: its VELOCITY of 50 is the cap, not the launch
  // speed.
  EXPECT_NEAR(p->speed, 0.0001f, 1e-6);
  // Twenty frames of 0.05 s at 10 m/s2 give 10, so the launch frame has to add its full 0.5 even
  // though it hardly moves the shot.
  for (int i = 0; i < 20; ++i) frame(50);
  EXPECT_NEAR(p->speed, 10.0f, 1e-3) << "one second at 10 m/s2";
  // Six more seconds would bring the speed to 70 without the cap.
  for (int i = 0; i < 120; ++i) frame(50);
  EXPECT_FLOAT_EQ(p->speed, 50.0f);
}

TEST_F(Fire, AProximityFuzeGoesOffNearItsTargetAndSplashesIt) {
  gwNode* t = target("plane", 60, -50, 1, 40);
  qWepSetHitCallback(nullptr, t, 1, weapontest::recordHit);
  // Raised so that the 40 m tall box spans y from 10 to 50 and its centre is the aim point at y =
  // 30, level with the shot.
  gwObject3DTranslate(t, 60, 10, -50);
  gwSceneUpdate();
  QVec3 where{60, 30, -50};
  const int32_t count = 1;
  const QWepLockTarget lock{t, &where, nullptr};
  qWepSetNextShotLock(&count, &lock);
  const QVec3 from{10, 30, -50}, dir{1, 0, 0};
  QWepProjectile* p = qWepLaunch(type("PROXIMITY"), nullptr, nullptr, &from, &dir, nullptr, 0, nullptr);
  for (int i = 0; i < 60 && seenHits().empty(); ++i) frame(50);
  ASSERT_EQ(seenHits().size(), 1u);
  EXPECT_LT(p->position.x, 59.0f) << "it went off short of the target's face";
  // The distance is squared: 6 * 6 = 36, with 0.5 for rounding. A step is 1.5 m, so the last
  // position before the limit is still outside it and the next one well within.
  EXPECT_LE(qVecDistSq(&p->position, &where), 36.5f) << "within the detonation distance";
}

TEST_F(Fire, AHitInsideTheMinimumRangeIsScaledOrDefused) {
  // The near face at x = 28 is 18 m from the muzzle, inside the minimum range of 30 that both
  // weapons have.
  gwNode* t = target("close", 30, -50);
  qWepSetHitCallback(nullptr, t, 1, weapontest::recordHit);
  const QVec3 from{10, 2, -50}, dir{1, 0, 0};
  qWepLaunch(type("SAFE"), nullptr, nullptr, &from, &dir, nullptr, 0, nullptr);
  for (int i = 0; i < 10; ++i) frame(50);
  EXPECT_TRUE(seenHits().empty()) << "a factor of 0 defuses the shot";
  // The first shot must be gone before the second is fired, so that the single hit below belongs
  // to HALF: 6 * 0.5 = 3.
  EXPECT_EQ(stats()[2], 0);
  qWepLaunch(type("HALF"), nullptr, nullptr, &from, &dir, nullptr, 0, nullptr);
  for (int i = 0; i < 10; ++i) frame(50);
  ASSERT_EQ(seenHits().size(), 1u);
  EXPECT_FLOAT_EQ(seenHits()[0].damage, 3.0f);
}

TEST_F(Fire, ALeadingMissileSteersForTheInterceptPoint) {
  // The target crosses at 20, half the missile's speed of 40, so an intercept exists. The turn
  // rate of 100 allows 5 radians in a 50 ms frame, more than a half turn, so the missile can face
  // its aim in one step.
  QVec3 where{60, 10, -80}, velocity{0, 0, 20};
  const int32_t count = 1;
  const QWepLockTarget lock{ground, &where, &velocity};
  qWepSetNextShotLock(&count, &lock);
  const QVec3 from{10, 10, -50}, dir{1, 0, 0};
  QWepProjectile* p = qWepLaunch(type("LEADER"), nullptr, nullptr, &from, &dir, nullptr, 0, nullptr);
  frame(50);
  QVec3 expected, direct;
  // Worked out between the two frames, from the position and speed the second frame will steer by;
  // calculated after it, the expected direction would be for the wrong place.
  ASSERT_EQ(qVecInterceptDir(&p->position, p->speed, &where, &velocity, &expected), 1);
  qVecDirection(&p->position, &where, &direct);
  frame(50);
  EXPECT_NEAR(p->direction.x, expected.x, 1e-3);
  EXPECT_NEAR(p->direction.z, expected.z, 1e-3);
  // Straight at the target z is about -0.51, while the intercept, some 1.26 s ahead, gives about
  // -0.10. The gap is wide enough to tell leading from chasing.
  EXPECT_GT(p->direction.z, direct.z + 0.1f) << "ahead of the target, not at it";
}

TEST_F(Fire, ATetheredMissileStaysUnderItsCeiling) {
  // Muzzle and aim point are both at y = 50, so steering gives no reason to descend. Six frames at
  // 20 m/s cover at most 6 m, so the 20 m drop has to come from the ceiling.
  QVec3 where{90, 50, -50};
  const int32_t count = 1;
  const QWepLockTarget lock{ground, &where, nullptr};
  qWepSetNextShotLock(&count, &lock);
  const QVec3 from{10, 50, -50}, dir{1, 0, 0};
  QWepProjectile* p = qWepLaunch(type("WIRE"), nullptr, nullptr, &from, &dir, nullptr, 0, nullptr);
  for (int i = 0; i < 6; ++i) frame(50);
  EXPECT_LE(p->position.y, 30.0f + 1e-3f) << "the step keeps it at the terrain-follow ceiling";
  EXPECT_GT(p->position.x, 10.0f);
}

TEST_F(Fire, AnEmptyPoolRefusesTheShot) {
  QWepType* cannon = type("CANNON");
  const int32_t size = stats()[0];
  const QVec3 from{10, 2, -50}, dir{1, 0, 0};
  // No frame runs between the launches, so nothing can be retired and each shot uses up one
  // record.
  for (int i = 0; i < size; ++i)
    ASSERT_NE(qWepLaunch(cannon, nullptr, nullptr, &from, &dir, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(qWepLaunch(cannon, nullptr, nullptr, &from, &dir, nullptr, 0, nullptr), nullptr);
}

TEST_F(Fire, AimingPitchFollowsDistanceWithinRange) {
  QWepType* shell = type("SHELL");
  const QVec3 from{0, 0, 0};
  const QVec3 near{0, 0, -64};  // an even power of two: the fast root is exact
  float d = 0;
  const float pitch = qWepAimPitchForTarget(shell, &from, 0, &near, &d);
  EXPECT_FLOAT_EQ(d, 64.0f);
  // The pitch grows with distance as a share of the range: 64 / 100 * 0.24 = 0.1536.
  EXPECT_NEAR(pitch, 64.0f / 100 * 0.24f, 1e-6);
  const QVec3 above{0, 16, -64};
  EXPECT_GT(qWepAimPitchForTarget(shell, &from, 0, &above, &d), pitch) << "a higher target takes a steeper shot";
  const QVec3 beyond{0, 0, -128};
  // 128 m is beyond the range of 100. The answer is then -1, which a caller must tell apart from a
  // real pitch.
  EXPECT_EQ(qWepAimPitchForTarget(shell, &from, 0, &beyond, &d), -1.0f);
  EXPECT_EQ(qWepAimPitchForTarget(type("CANNON"), &from, 0, &near, &d), -1.0f) << "no gravity";
}

TEST_F(Fire, OneShotSettingsAreTakenByTheNextLaunchOnly) {
  QWepType* cannon = type("CANNON");
  // The type has no such animation to choose, so the call returns 0 and the earlier choice stands.
  EXPECT_EQ(qWepTypeSelectMuzzleAnim(cannon, 2), 0);
  EXPECT_EQ(cannon->fire.muzzleChoice, 0);
  EXPECT_EQ(qWepTypeSelectFireSound(cannon, 0), 0) << "no fire sounds";
  qWepSetNextShotDamageScale(2.0f);
  const QVec3 from{10, 2, -50}, dir{1, 0, 0};
  QWepProjectile* a = qWepLaunch(cannon, nullptr, nullptr, &from, &dir, nullptr, 0, nullptr);
  // Launched straight after the first with nothing set in between, so it shows that the scale of 2
  // was used up and went back to 1.
  QWepProjectile* b = qWepLaunch(cannon, nullptr, nullptr, &from, &dir, nullptr, 0, nullptr);
  EXPECT_FLOAT_EQ(a->damageScale, 2.0f);
  EXPECT_FLOAT_EQ(b->damageScale, 1.0f);
}

}  // namespace
