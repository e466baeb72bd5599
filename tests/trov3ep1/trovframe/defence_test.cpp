// The anti-missile system's shots at incoming projectiles and the NARC
// beacon, on a manual weapon clock.
#include <gtest/gtest.h>

#include "../trovbody/walker_support.h"
#include "Projectile.h"
#include "TrovParts.h"
#include "WeaponType.h"

namespace {

// Places projectiles around a Trov by hand, runs UpdateAntiMissile and reads a strike from the
// projectile's state falling from 1 to 0 and from the rounds left. Time for the weapons comes from
// this variable through manualClock, so a test lets the system reload by adding to it. The
// fixture's shots list owns the projectiles while the registry is given plain pointers, so the two
// have to be cleared in the right order. The last test covers the NARC beacon's timer.
float g_now = 0.0f;
float manualClock() { return g_now; }

class DefenceTest : public walkertest::WalkerTest {
 protected:
  void SetUp() override {
    WalkerTest::SetUp();
    // Reset for each test, because the variable is shared and one test moves it forward.
    g_now = 10.0f;
    WeaponSetClock(manualClock);
  }
  void TearDown() override {
    // The registry is emptied here, while shots still holds the projectiles its pointers lead to.
    ClearProjectileRegistry();
    WeaponSetClock(nullptr);
    WalkerTest::TearDown();
  }
  // A flying projectile at (dx, dz) from the Trov, in the registry.
  QWepProjectile* incoming(CQTrov* t, float dx, float dz, bool hostile) {
    auto p = std::make_unique<QWepProjectile>();
    const float* at = t->GetWorldPosition();
    p->state = 1;
    p->position = {at[0] + dx, at[1] + 5.0f, at[2] + dz};
    RegisterProjectile(p.get(), hostile ? 1 : 0);
    // Moving the unique_ptr does not move the projectile, so the pointer registered above stays
    // valid.
    shots.push_back(std::move(p));
    return shots.back().get();
  }
  // A Trov with two anti-missile systems switched on and five rounds.
  CQTrov* defended() {
    // Each of the three settings is needed before the system fires;
    // QuietWithoutPlayerSystemSwitchOrRounds takes them away one by one.
    CQTrov* t = standing();
    if (!t) return nullptr;
    t->equipment[kTrovEquipAntiMissile] = 2;
    t->antiMissileRounds = 5;
    t->amsActive = 1;
    return t;
  }
  std::vector<std::unique_ptr<QWepProjectile>> shots;
};

TEST_F(DefenceTest, StrikesTheNearestHostileProjectileWithinRange) {
  // Range is judged by the sum |dx| + |dz|, not the straight line. The second shot is only about
  // 117 away in a straight line, yet its sum of 160 puts it out of reach, while 149 along one axis
  // is struck.
  struct Case {
    float dx, dz;
    bool hostile;
    bool struck;
  } const cases[] = {
      {60.0f, 60.0f, true, true},     // |dx| + |dz| = 120
      {100.0f, 60.0f, true, false},   // 160: out of range
      {-149.0f, 0.0f, true, true},
      {10.0f, 10.0f, false, false},   // the player's own side's shot
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << " " << c.dz << " " << c.hostile);
    trovs.clear();
    ClearProjectileRegistry();
    CQTrov* t = defended();
    ASSERT_NE(t, nullptr);
    CQTrov* player = make("walker02");
    ASSERT_NE(player, nullptr);
    QWepProjectile* p = incoming(t, c.dx, c.dz, c.hostile);
    t->UpdateAntiMissile(player);
    EXPECT_EQ(p->state == 0, c.struck);
    // A strike costs one round, and a projectile left alone costs none.
    EXPECT_EQ(t->antiMissileRounds, c.struck ? 4 : 5);
  }
}

TEST_F(DefenceTest, ShotsComeEveryPointSixOverTheCountWhileRoundsLast) {
  CQTrov* t = defended();
  ASSERT_NE(t, nullptr);
  CQTrov* player = make("walker02");
  ASSERT_NE(player, nullptr);
  // The far projectile is registered first, so hitting the near one shows that distance decides
  // and not the order of registration.
  QWepProjectile* far = incoming(t, 80.0f, 0.0f, true);
  QWepProjectile* near = incoming(t, 20.0f, 0.0f, true);
  t->UpdateAntiMissile(player);
  EXPECT_EQ(near->state, 0) << "the nearest goes first";
  EXPECT_EQ(far->state, 1);
  // Only the far projectile goes back in, leaving the reload time as the one thing that can spare
  // it.
  ClearProjectileRegistry();
  RegisterProjectile(far, 1);
  g_now += 0.29f;  // not yet: 0.6 / 2 = 0.3
  t->UpdateAntiMissile(player);
  EXPECT_EQ(far->state, 1);
  // The total is now 0.31 after the first shot, just past the 0.3 that two systems need.
  g_now += 0.02f;
  t->UpdateAntiMissile(player);
  EXPECT_EQ(far->state, 0);
  EXPECT_EQ(t->antiMissileRounds, 3);
}

TEST_F(DefenceTest, QuietWithoutPlayerSystemSwitchOrRounds) {
  // Each row breaks exactly one condition: no player, no system, switched off, or no rounds.
  struct Case {
    bool player;
    int count;
    bool active;
    int rounds;
  } const cases[] = {{false, 2, true, 5}, {true, 0, true, 5}, {true, 2, false, 5}, {true, 2, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.player << c.count << c.active << c.rounds);
    trovs.clear();
    ClearProjectileRegistry();
    CQTrov* t = defended();
    ASSERT_NE(t, nullptr);
    CQTrov* player = c.player ? make("walker02") : nullptr;
    t->equipment[kTrovEquipAntiMissile] = c.count;
    t->amsActive = c.active ? 1 : 0;
    t->antiMissileRounds = c.rounds;
    // Hostile and only 10 away, this projectile would be struck if the row's missing condition
    // were met.
    QWepProjectile* p = incoming(t, 10.0f, 0.0f, true);
    t->UpdateAntiMissile(player);
    EXPECT_EQ(p->state, 1);
    EXPECT_EQ(t->antiMissileRounds, c.rounds);
  }
}

TEST_F(DefenceTest, NarcBeaconLastsThirtySecondsUnlessTheTrovCarriesEcm) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  // A NARC round plants the beacon and does no harm.
  QWepType narc{};
  CQWeaponTypeInfo info;
  info.isNarc = 1;
  // The weapon type carries its NARC mark in the attached info, which has to stay alive through
  // the hit below.
  narc.extension = &info;
  const float armour = t->torso->GetArmour(0);
  gwDIHit hit{};
  hit.node = t->torso->node;
  // The hit is passed 50 damage on the torso, so the unchanged torso armour shows that the beacon
  // replaces the harm.
  EXPECT_EQ(TrovOnWeaponHit(t, &narc, &hit, 50.0f), 0);
  EXPECT_FLOAT_EQ(t->narcTimer, 30.0f);
  EXPECT_FLOAT_EQ(t->torso->GetArmour(0), armour);
  t->SetNarcBeacon(false);
  EXPECT_FLOAT_EQ(t->narcTimer, 0.0f);
  t->equipment[kTrovEquipEcm] = 1;
  // With ECM aboard, a request to plant the beacon leaves the timer at zero.
  t->SetNarcBeacon(true);
  EXPECT_FLOAT_EQ(t->narcTimer, 0.0f);
  // A lock on a Trov nobody watches plays nothing and harms nothing.
  t->OnMissileLock(nullptr, t);
  EXPECT_EQ(t->cueVoices[kTrovSoundLockWarning], nullptr);
}

}  // namespace
