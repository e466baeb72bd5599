// A walker's mounted beam and cannon fire at a target standing ahead of their
// fire point in a small world, and the target's hit callback receives both.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "WeaponGroups.h"
#include "WeaponType.h"
#include "qrdr.h"
#include "qutl_clock.h"
#include "qvid.h"
#include "qwep.h"
#include "walker_weapons.h"

namespace {

struct Hit {
  QWepType* weapon;
  gwNode* node;
  float damage;
};

std::vector<Hit>& hits() {
  static std::vector<Hit> h;
  return h;
}

int onHit(void*, QWepType* weapon, gwDIHit* hit, float damage) {
  hits().push_back(Hit{weapon, hit->node, damage});
  return 0;
}

class TrovWeapons : public walkertest::WalkerWeaponsTest {
 protected:
  void SetUp() override {
    WalkerWeaponsTest::SetUp();
    hits().clear();
  }
};

TEST_F(TrovWeapons, BeamAndCannonHitATargetAhead) {
  gwNode* world = ground(0.0f);
  loadWeapons(world);
  CQTrov* trov = make();
  ASSERT_NE(trov, nullptr);
  const QVec3 at{kCentreX, 0.0f, kCentreZ};
  trov->SetPlacement(&at, 0.0f);
  settle(trov, 3);
  CQWeaponGroups* groups = trov->weaponGroups;
  ASSERT_NE(groups, nullptr);
  groups->RemoveAllWeapons();
  CQWeapon* laser = groups->AddConfiguredWeapon(TrovLibFindWeapon("ERLaser_Medium"), 0, 0);
  CQWeapon* cannon = groups->AddConfiguredWeapon(TrovLibFindWeapon("AC20"), 0, 1);
  ASSERT_NE(laser, nullptr);
  ASSERT_NE(cannon, nullptr);
  ASSERT_NE(laser->firePoint, nullptr) << "the fire point record of the chassis";
  ASSERT_NE(laser->part, nullptr) << laser->firePoint->name << " zone " << laser->firePoint->zone << " fixed " << int(laser->firePoint->fixed);
  WeaponAddAmmo(cannon, 5);
  gwNodeUpdateSubtree(gwNodeGetRoot(trov->GetNode()));

  // A box on the fire point's forward axis, 40 m out.
  QVec3 muzzle, dir;
  float raw = 0, cosine = 0;
  ASSERT_TRUE(laser->ComputeAim(nullptr, &muzzle, &dir, &raw, &cosine));
  const QVec3 aim{muzzle.x + dir.x * 40.0f, muzzle.y + dir.y * 40.0f, muzzle.z + dir.z * 40.0f};
  gwNode* target = boxNode("target", -3, -3, -3, 3, 3, 3, aim.x, aim.y, aim.z);
  gwNodeSetIntersectBBOX(target, 1);
  gwNodeSetActive(target, 1);
  ASSERT_EQ(gwNodeAddChild(world, target), 0);
  gwSceneUpdate();
  qWepSetHitCallback(nullptr, target, 1, onHit);

  groups->SetAimPoint(&aim);
  ASSERT_TRUE(laser->Pull());
  ASSERT_TRUE(cannon->AimAndFire(&aim, false));
  EXPECT_EQ(cannon->GetAmmoCount(), 4);
  for (int i = 0; i < 60; ++i) {
    tick();
    groups->Update(1.0f / 30.0f);
  }
  bool beamHit = false, shellHit = false;
  for (const Hit& h : hits()) {
    EXPECT_EQ(h.node, target);
    beamHit = beamHit || h.weapon == laser->type;
    shellHit = shellHit || h.weapon == cannon->type;
  }
  EXPECT_TRUE(beamHit);
  EXPECT_TRUE(shellHit);
}

// Each ammunition bin of the configuration fills the counter of the first
// mounted weapon of its type; a bin for a weapon not mounted fills nothing.
TEST_F(TrovWeapons, MountedAmmunitionFillsTheFirstWeaponOfItsType) {
  gwNode* world = ground(0.0f);
  // The walker's loadout carries an AC10 with a bin of 20 rounds.
  loadWeapons(world, "  AC10 ((DAMAGE 10.0) (RANGE 450.0) (VELOCITY 200.0) (FIRE_RATE 0.4) (MASS (sphere (12.0 7) ammo 10)))\n");
  CQTrov* trov = make();
  ASSERT_NE(trov, nullptr);
  CQTrovConfig* config = trov->config;
  int weapon = -1, rounds = 0;
  for (int i = 0; i < config->Count(); ++i) {
    const CQInventoryItem* item = config->Item(i);
    if (item->GetKind() == kItemWeapon && weapon < 0 && TrovLibWeaponUsesAmmo(item->GetIndex()) &&
        trov->weaponGroups->FindWeapon(item->GetIndex(), 0))
      weapon = item->GetIndex();
  }
  ASSERT_EQ(weapon, TrovLibFindWeapon("AC10")) << "the walker mounts its AC10";
  for (int i = 0; i < config->Count(); ++i)
    if (config->Item(i)->GetKind() == kItemAmmo && config->Item(i)->GetIndex() == weapon) rounds += config->Item(i)->count;
  EXPECT_GT(rounds, 0);
  EXPECT_EQ(trov->weaponGroups->FindWeapon(weapon, 0)->GetAmmoCount(), rounds);
}

}  // namespace
