// The projectile registry, the shooter's side of a launch and the
// anti-missile search and engagement over the registry.
#include <gtest/gtest.h>

#include <vector>

#include "Projectile.h"
#include "game_weapon_support.h"

namespace {

using gameweapontest::clockValue;
using gameweapontest::GameWeaponWorld;

// Fills the projectile registry by hand and searches it with a CQAntiMissile, then launches real
// projectiles to see which of them enter it. The path is register, FindIncomingProjectile, Engage:
// the search chooses a target, and an engagement that is due sets the target's state from 1 to 0,
// uses a round and forgets the target. The registry and the weapon clock are shared by the tests,
// so the Registry fixture resets both before and after each one.
QWepProjectile at(float x, float z, float y = 0.0f) {
  QWepProjectile p{};
  p.position = QVec3{x, y, z};
  p.state = 1;
  return p;
}

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearProjectileRegistry();
    clockValue() = 0.0f;
    WeaponSetClock(gameweapontest::testClock);
  }
  // The registry keeps pointers to projectiles that are locals of the test, so it has to be
  // emptied before the next test searches it.
  void TearDown() override {
    ClearProjectileRegistry();
    WeaponSetClock(nullptr);
  }
};

TEST_F(Registry, SearchByGroundDistanceAndSide) {
  const struct {
    const char* label;
    float x, z, y;
    int hostile;
    // 1 finds hostile projectiles, 0 finds friendly ones, and the row with 2 finds a hostile one
    // without regard to side.
    int side;
    bool found;
  } cases[] = {
      {"149 in x and z combined", 100, 49, 0, 1, 1, true},
      {"exactly 150", 100, 50, 0, 1, 1, false},
      {"height is ignored", 10, 10, 500, 1, 1, true},
      {"negative offsets count by size", -100, -49, 0, 1, 1, true},
      {"side 1 skips friendly shots", 10, 10, 0, 0, 1, false},
      {"side 0 skips hostile shots", 10, 10, 0, 1, 0, false},
      {"side 0 takes friendly shots", 10, 10, 0, 0, 0, true},
      {"any other side takes either", 10, 10, 0, 1, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The projectile of the previous row has gone out of scope, so its entry must go too.
    ClearProjectileRegistry();
    QWepProjectile p = at(c.x, c.z, c.y);
    EXPECT_EQ(RegisterProjectile(&p, c.hostile), 1);
    CQAntiMissile ams;
    ams.Init(150.0f, 0.6f, 100);
    const QVec3 origin{0, 0, 0};
    // Distance is the sum of the x and z offsets by size, not the straight line: 100 + 49 = 149 is
    // inside 150, while 100 + 50 = 150 is not, although the straight line would be about 112.
    EXPECT_EQ(ams.FindIncomingProjectile(c.side, &origin), c.found);
    // The addresses are compared: the result points at the projectile's own position, so it
    // follows the projectile as it moves.
    EXPECT_EQ(ams.GetTargetPosition(), c.found ? &p.position : nullptr);
  }
}

TEST_F(Registry, NearestWinsAndTiesGoToTheFirstRegistered) {
  // By summed offsets these are 90, 40, 40 and 40 away. The farthest is registered first, so being
  // first is not enough to win.
  QWepProjectile far = at(90, 0), first = at(30, 10), second = at(10, 30), behind = at(-20, -20);
  RegisterHostileProjectile(&far);
  RegisterHostileProjectile(&first);
  RegisterHostileProjectile(&second);
  // The return value is the number of entries after adding, here the fourth.
  EXPECT_EQ(RegisterProjectile(&behind, 1), 4);
  CQAntiMissile ams;
  ams.Init(150.0f, 0.6f, 100);
  const QVec3 origin{0, 0, 0};
  ASSERT_TRUE(ams.FindIncomingProjectile(1, &origin));
  EXPECT_EQ(ams.target, &first) << "40, 40 and 40: the first of the tie";
}

TEST_F(Registry, RoundsEngagementIntervalAndAFreshSearch) {
  QWepProjectile p = at(10, 10), q = at(20, 20);
  RegisterHostileProjectile(&p);
  CQAntiMissile ams;
  ams.Init(150.0f, 0.6f, 2);
  const QVec3 origin{0, 0, 0};
  // Two anti-missile units: every 0.3 s.
  ASSERT_TRUE(ams.FindIncomingProjectile(1, &origin));
  // The 0.6 s interval is divided by the 2 units, so after a shot at time 0 the next is allowed at
  // 0.3.
  ams.Engage(2.0f);
  EXPECT_EQ(p.state, 0) << "struck";
  EXPECT_EQ(ams.rounds, 1);
  EXPECT_FLOAT_EQ(ams.nextAllowedTime, 0.3f);
  EXPECT_EQ(ams.target, nullptr) << "forgotten after the engagement";

  ClearProjectileRegistry();
  RegisterHostileProjectile(&q);
  clockValue() = 0.29f;
  ASSERT_TRUE(ams.FindIncomingProjectile(1, &origin));
  // The clock is at 0.29, so the engagement does nothing: the projectile keeps its state and no
  // round is used.
  ams.Engage(2.0f);
  EXPECT_EQ(q.state, 1) << "not due yet";
  EXPECT_EQ(ams.rounds, 1);

  // The next frame's registry is empty: the last frame's find does not carry over.
  ClearProjectileRegistry();
  clockValue() = 0.3f;
  // A search that finds nothing also clears the target. Without that, this engagement, now due at
  // 0.3, would strike q through the pointer found at 0.29.
  EXPECT_FALSE(ams.FindIncomingProjectile(1, &origin));
  ams.Engage(2.0f);
  EXPECT_EQ(q.state, 1) << "a projectile of an earlier frame is never struck";

  RegisterHostileProjectile(&q);
  ASSERT_TRUE(ams.FindIncomingProjectile(1, &origin));
  // The clock still reads exactly 0.3, so reaching the allowed time is enough.
  ams.Engage(2.0f);
  EXPECT_EQ(q.state, 0);
  EXPECT_EQ(ams.rounds, 0);
  RegisterHostileProjectile(&p);
  EXPECT_FALSE(ams.FindIncomingProjectile(1, &origin)) << "no rounds left";
}

class Launches : public GameWeaponWorld {};

TEST_F(Launches, RadarTypesEnterTheRegistryEachFrameWithTheirSide) {
  ASSERT_EQ(loadGame("(VERSION 2) (BALLISTICS (R ((RANGE 400.0) (VELOCITY 20.0) (FIRE_RATE 1.0) (SHOW_ON_RADAR (1))) "
                     "Q ((RANGE 400.0) (VELOCITY 20.0)) N ((RANGE 400.0) (VELOCITY 20.0) (SHOW_ON_RADAR (1)))))"),
            0);
  // N asks for the radar in its text but loses its type info here. It still launches below, yet
  // must stay out of the registry.
  FreeWeaponTypeInfo(qWepFindType("N"));  // as when its allocation failed
  gwNode* node = CreateProjectileRegistryNode();
  ASSERT_NE(node, nullptr);
  const QVec3 from{50, 5, -50}, dir{0, 0, -1}, still{0, 0, 0};
  // The last argument is the side: true registers the projectile as hostile, false as friendly.
  QWepProjectile* hostile = LaunchProjectile(qWepFindType("R"), nullptr, nullptr, &from, &dir, &still, 0, nullptr, true);
  QWepProjectile* friendly =
      LaunchProjectile(qWepFindType("R"), nullptr, nullptr, &from, &dir, &still, 0, nullptr, false);
  ASSERT_NE(LaunchProjectile(qWepFindType("Q"), nullptr, nullptr, &from, &dir, &still, 0, nullptr, true), nullptr);
  ASSERT_NE(LaunchProjectile(qWepFindType("N"), nullptr, nullptr, &from, &dir, &still, 0, nullptr, true), nullptr);
  ASSERT_NE(hostile, nullptr);
  ASSERT_NE(friendly, nullptr);
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    // The tick comes first and empties the registry for the projectile pass in frame() to fill.
    // Without it the two entries would pile up to 4 and 6 over the three frames.
    ProjectileRegistryTick(node);  // the registry node's action, before the projectile pass
    frame();
    const auto& entries = ProjectileRegistry();
    ASSERT_EQ(entries.size(), 2u) << "each radar projectile once per frame";
    // Entries are matched by pointer, so the test does not depend on their order.
    for (const auto& e : entries) EXPECT_EQ(e.hostile, e.projectile == hostile ? 1 : 0);
  }
  FreeProjectileRegistryNode();
  EXPECT_TRUE(ProjectileRegistry().empty());
}

}  // namespace
