// Beams: growth toward their range, reflection off walls, timed and single
// damage, designators and the launcher's life cycle.
#include <gtest/gtest.h>

#include <cmath>

#include "weapon_support.h"

namespace {

using weapontest::seenHits;
using weapontest::WeaponWorld;

// LASER deals damage over time and PULSE one hit per start. DAMAGE_AT_MAX_RANGE 1 switches the
// falloff off, so the damage tests need not account for length. A TIME_TO_MAX_RANGE of 0 gives the
// full length without growth.
const char* const kFile = R"(
(VERSION 2)
(BALLISTICS (
  LASER ((RANGE 100) (DAMAGE 10) (BEAM (TIME_TO_MAX_RANGE 0.5 DAMAGE_AT_MAX_RANGE 1)))
  PULSE ((RANGE 100) (DAMAGE 10) (BEAM (TIME_TO_MAX_RANGE 0 TIMED_DAMAGE 0 DAMAGE_AT_MAX_RANGE 1)))
  MIRROR ((RANGE 300) (DAMAGE 1) (BEAM (TIME_TO_MAX_RANGE 0 BOUNCES 1)))
  SPOTTER ((RANGE 100) (DAMAGE 8) (BEAM (TIME_TO_MAX_RANGE 0)) (IMPACT (DESIGNATE (1 2 255 0 0 0.5))))
  ARC ((RANGE 100) (DAMAGE 5) (LOCK_ON 1) (MULTI_TARGET 1) (BEAM (TIME_TO_MAX_RANGE 0 DAMAGE_AT_MAX_RANGE 1)))
))
)";

class Beams : public WeaponWorld {
 protected:
  void SetUp() override {
    WeaponWorld::SetUp();
    ASSERT_EQ(load(kFile), 0);
    owner = group("owner");
  }
  void TearDown() override {
    // Launchers are freed while the world they act in still exists, and so before the base class
    // takes it down.
    for (QWepLauncher* l : launchers) qWepFreeLauncher(l);
    WeaponWorld::TearDown();
  }
  // The launcher gets the addresses of muzzle and aim, so a test can redirect it by assigning to
  // those fields after creation. It is also recorded for TearDown; a test that frees its launcher
  // itself must call qWepCreateLauncher directly, or it would be freed twice.
  QWepLauncher* launcher(const char* type, int barrels) {
    QWepLauncher* l = qWepCreateLauncher(qWepFindType(type), owner, nullptr, 0, &muzzle, &aim, barrels);
    launchers.push_back(l);
    return l;
  }
  QVec3 muzzle{10, 2, -50};
  QVec3 aim{1, 0, 0};
  gwNode* owner = nullptr;
  std::vector<QWepLauncher*> launchers;
};

TEST_F(Beams, ABeamGrowsTowardItsRangeAndSnapsWithinATenth) {
  QWepLauncher* l = launcher("LASER", 1);
  muzzle = QVec3{10, 50, -50};  // above everything
  qWepBeamStart(l);
  frame(50);
  // A frame adds the missing length times delta / time: 100 x 0.05 / 0.5 = 10, and then 90 x 0.1 =
  // 9, which makes 19.
  EXPECT_NEAR(l->length, 100 * 2 * 0.05f, 1e-4);
  frame(50);
  EXPECT_NEAR(l->length, 10 + 90 * 2 * 0.05f, 1e-4);
  // The gap shrinks by a tenth per frame (100, 90, 81), so the formula alone only approaches the
  // range and the exact 100 below needs the snap. The cap of 200 frames keeps a failure from
  // looping forever.
  for (int i = 0; i < 200 && l->length < 100; ++i) frame(50);
  EXPECT_FLOAT_EQ(l->length, 100.0f);
  EXPECT_EQ(l->used, 1);
  EXPECT_TRUE(l->segments[0].node->flags & kGwNodeActive);
  qWepBeamStop(l);
  EXPECT_FALSE(l->segments[0].node->flags & kGwNodeActive);
  EXPECT_EQ(qWepFindType("LASER")->live, nullptr);
}

TEST_F(Beams, AReflectingBeamBetweenTwoWallsDrawsAtMostItsBarrels) {
  // Two walls along x: faces at z = -41 and z = -59.
  gwNode* a = boxNode("wallA", -40, 0, -1, 40, 20, 1, 50, 0, -40);
  gwNode* b = boxNode("wallB", -40, 0, -1, 40, 20, 1, 50, 0, -60);
  for (gwNode* w : {a, b}) {
    gwNodeSetIntersectBBOX(w, 1);
    gwNodeAddChild(world, w);
  }
  gwSceneUpdate();
  muzzle = QVec3{20, 5, -50};
  aim = QVec3{0.6f, 0, 0.8f};
  QWepLauncher* l = launcher("MIRROR", 3);
  qWepBeamStart(l);
  frame();
  // BOUNCES 1 does not mean a single bounce: the beam reflects twice here and stops because its
  // three barrels are used up, well short of the range of 300.
  EXPECT_EQ(l->used, 3);
  // The wall is 9 units away in z and the aim has a z part of 0.8, so the path is 9 / 0.8 = 11.25
  // long; the full gap of 18 gives 22.5.
  EXPECT_NEAR(l->segments[0].length, 9 / 0.8f, 0.01f) << "to the wall at z = -41";
  EXPECT_NEAR(l->segments[1].direction.z, -0.8f, 1e-4) << "reflected";
  EXPECT_NEAR(l->segments[1].length, 18 / 0.8f, 0.01f) << "across to z = -59";
  EXPECT_NEAR(l->segments[2].direction.z, 0.8f, 1e-4);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(l->segments[i].node->flags & kGwNodeActive) << i;
}

TEST_F(Beams, TimedDamageFollowsTheFrameTimeAndSingleDamageComesOncePerStart) {
  gwNode* t = target("victim", 60, -50);
  qWepSetHitCallback(nullptr, t, 1, weapontest::recordHit);
  QWepLauncher* laser = launcher("LASER", 1);
  qWepBeamStart(laser);
  // Forty frames are ample: the beam has to cover 48 units to the target, which it passes in the
  // seventh frame.
  for (int i = 0; i < 40; ++i) frame(50);
  ASSERT_FALSE(seenHits().empty());
  EXPECT_FLOAT_EQ(seenHits().back().damage, 10 * 0.05f);
  const size_t before = seenHits().size();
  frame(20);
  ASSERT_EQ(seenHits().size(), before + 1);
  // Damage is a rate times the frame time, 10 x 0.05 = 0.5 and now 10 x 0.02 = 0.2, so the total
  // per second does not depend on the frame rate.
  EXPECT_FLOAT_EQ(seenHits().back().damage, 10 * 0.02f);
  EXPECT_NEAR(seenHits().back().point.x, 58, 0.01f);
  EXPECT_NEAR(laser->length, 48, 0.01f) << "the beam ends at the target";
  qWepBeamStop(laser);
  seenHits().clear();
  QWepLauncher* pulse = launcher("PULSE", 1);
  qWepBeamStart(pulse);
  for (int i = 0; i < 10; ++i) frame(50);
  ASSERT_EQ(seenHits().size(), 1u);
  EXPECT_FLOAT_EQ(seenHits()[0].damage, 10.0f);
  qWepBeamStop(pulse);
  qWepBeamStart(pulse);
  frame(50);
  EXPECT_EQ(seenHits().size(), 2u) << "a new start deals its hit again";
}

TEST_F(Beams, DamageFallsTowardItsFloorWithLength) {
  ASSERT_EQ(load("(VERSION 2) (BALLISTICS (FADE ((RANGE 100) (DAMAGE 10) (BEAM (DAMAGE_AT_MAX_RANGE 0.25)))))"), 0);
  QWepLauncher* l = qWepCreateLauncher(qWepFindType("FADE"), owner, nullptr, 0, &muzzle, &aim, 1);
  // The scale applies to the next shot, so it has to be set before the beam starts.
  qWepSetNextShotDamageScale(2.0f);
  qWepBeamStart(l);
  frame(100);
  // The length is set by hand to leave growth out of the sum. At half range the factor is 1 - 50 /
  // 100 = 0.5; at full range it would be 0, and the floor of 0.25 takes over.
  l->length = 50;
  EXPECT_FLOAT_EQ(qWepBeamDamage(l), 2 * 10 * 0.5f * qUtlFrameDelta());
  l->length = 100;
  EXPECT_FLOAT_EQ(qWepBeamDamage(l), 2 * 10 * 0.25f * qUtlFrameDelta());
  qWepFreeLauncher(l);
}

TEST_F(Beams, ADesignatorHeldOnATargetDeliversOneImpactPerDesignationTime) {
  gwNode* t = target("marked", 60, -50);
  qWepSetHitCallback(nullptr, t, 1, weapontest::recordHit);
  QWepLauncher* l = launcher("SPOTTER", 4);
  EXPECT_EQ(l->capacity, 1) << "a designator has one segment";
  qWepBeamStart(l);
  EXPECT_NE(l->glow, nullptr);
  int impacts = 0, marks = 0;
  for (int i = 0; i < 24; ++i) {  // 1.2 s at 0.05
    // Clearing before the frame means a hit is counted once. Hits without damage are the marks,
    // and those with damage are the impacts.
    seenHits().clear();
    frame(50);
    for (const auto& h : seenHits()) (h.damage > 0 ? impacts : marks) += 1;
  }
  EXPECT_EQ(impacts, 2) << "at 0.5 s and 1.0 s";
  EXPECT_GT(marks, 15) << "the target learns it is designated";
  EXPECT_TRUE(l->glow->flags & kGwNodeActive);
}

TEST_F(Beams, AMultiTargetArcReachesEachLockedTarget) {
  gwNode* a = target("first", 40, -40, 1, 6);
  gwNode* b = target("second", 70, -60, 1, 6);
  for (gwNode* n : {a, b}) qWepSetHitCallback(nullptr, n, 1, weapontest::recordHit);
  QVec3 pa{40, 2, -40}, pb{70, 2, -60};
  const QWepLockTarget locks[2] = {{a, &pa, nullptr}, {b, &pb, nullptr}};
  const int32_t count = 2;
  // The locks must be set before qWepBeamStart, which takes them over for this shot; lockCount
  // shows that both arrived.
  qWepSetNextShotLock(&count, locks);
  aim = QVec3{1, 0, 0};
  muzzle = QVec3{10, 2, -50};
  QWepLauncher* l = launcher("ARC", 8);
  qWepBeamStart(l);
  EXPECT_EQ(l->lockCount, 2);
  frame();
  ASSERT_FALSE(seenHits().empty());
  EXPECT_EQ(seenHits()[0].node, a) << "the nearer target along the aim first";
  EXPECT_GE(l->used, 2);
}

TEST_F(Beams, FreeingALauncherWithItsBeamOnStopsTheBeamFirst) {
  // Created without the helper, because this test frees the launcher itself.
  QWepLauncher* l = qWepCreateLauncher(qWepFindType("LASER"), owner, nullptr, 0, &muzzle, &aim, 2);
  qWepBeamStart(l);
  frame();
  EXPECT_EQ(qWepFreeLauncher(l), nullptr);
  EXPECT_EQ(qWepFindType("LASER")->live, nullptr);
  // One more frame after the free shows that nothing still steps the freed beam.
  frame();
}

}  // namespace
