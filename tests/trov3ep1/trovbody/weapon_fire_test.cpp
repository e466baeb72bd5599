// A walker's mounted beam and cannon fire at a target standing ahead of their
// fire point in a small world, and the target's hit callback receives both.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "HudState.h"
#include "TrovController.h"
#include "TrovDefinition.h"
#include "TrovParts.h"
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
  // Two walkers at the centre, the second the distance ahead (toward -z),
  // settled for some frames; null where one could not be made.
  std::pair<CQTrov*, CQTrov*> facing(const char* first, const char* second, float distance, int frames) {
    CQTrov* a = make(first);
    CQTrov* b = make(second);
    if (!a || !b) return {nullptr, nullptr};
    const QVec3 at{kCentreX, 0.0f, kCentreZ}, ahead{kCentreX, 0.0f, kCentreZ - distance};
    a->SetPlacement(&at, 0.0f);
    b->SetPlacement(&ahead, 0.0f);
    settle(a, frames);
    settle(b, frames);
    return {a, b};
  }
  // A walker settled at the centre of a world with the fixture's weapons,
  // its groups emptied; null when it could not be made.
  CQTrov* bareWalker(gwNode** world) {
    *world = ground(0.0f);
    loadWeapons(*world);
    CQTrov* trov = make();
    if (!trov || !trov->weaponGroups) return nullptr;
    const QVec3 at{kCentreX, 0.0f, kCentreZ};
    trov->SetPlacement(&at, 0.0f);
    settle(trov, 3);
    trov->weaponGroups->RemoveAllWeapons();
    return trov;
  }
};

TEST_F(TrovWeapons, BeamAndCannonHitATargetAhead) {
  gwNode* world = nullptr;
  CQTrov* trov = bareWalker(&world);
  ASSERT_NE(trov, nullptr);
  CQWeaponGroups* groups = trov->weaponGroups;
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

// The first Trov of a chassis binds the definition's fire points to its
// parts: the muzzle sits at the fire-point node, not at the part's origin,
// and the firing window is the fire point's own widened by the torso's (and
// an arm's) limits, so a point ahead is in the arc and one behind is not.
TEST_F(TrovWeapons, FirePointsAreBoundToTheirPartAndOpenTheirFiringWindow) {
  gwNode* world = nullptr;
  CQTrov* trov = bareWalker(&world);
  ASSERT_NE(trov, nullptr);
  CQWeaponGroups* groups = trov->weaponGroups;
  CQWeapon* laser = groups->AddConfiguredWeapon(TrovLibFindWeapon("ERLaser_Medium"), 0, 0);
  ASSERT_NE(laser, nullptr);
  ASSERT_NE(laser->firePoint, nullptr);
  const CQTrovFirePoint& fp = *laser->firePoint;
  EXPECT_EQ(fp.fixed, 1);
  ASSERT_NE(fp.zone, -1) << fp.name;
  ASSERT_NE(laser->part, nullptr);
  EXPECT_EQ(laser->part->zone, fp.zone);
  EXPECT_GT(std::fabs(fp.translation[0]) + std::fabs(fp.translation[1]) + std::fabs(fp.translation[2]), 0.0f);
  const CQTrovTorsoPart* torso = trov->torso;
  // At least the torso's widening (an arm's point is widened by the arm too).
  EXPECT_LE(fp.window.minPitch, fp.minPitch + torso->minPitch + 1e-5f);
  EXPECT_GE(fp.window.maxPitch, fp.maxPitch + torso->maxPitch - 1e-5f);
  EXPECT_LE(fp.window.minYaw, fp.minYaw - torso->twistLimit + 1e-5f);
  EXPECT_GE(fp.window.maxYaw, fp.maxYaw + torso->twistLimit - 1e-5f);
  EXPECT_LT(fp.window.minPitch, fp.window.maxPitch);
  gwNodeUpdateSubtree(gwNodeGetRoot(trov->GetNode()));

  QVec3 muzzle, dir, origin;
  float raw = 0, cosine = 0;
  ASSERT_TRUE(laser->ComputeAim(nullptr, &muzzle, &dir, &raw, &cosine));
  ASSERT_EQ(gwNodeGetWorldPosition(laser->part->node, &origin), 0);
  EXPECT_GT(std::hypot(muzzle.x - origin.x, muzzle.y - origin.y, muzzle.z - origin.z), 0.01f);
  const QVec3 ahead{muzzle.x + dir.x * 60.0f, muzzle.y + dir.y * 60.0f, muzzle.z + dir.z * 60.0f};
  const QVec3 behind{muzzle.x - dir.x * 60.0f, muzzle.y, muzzle.z - dir.z * 60.0f};
  EXPECT_TRUE(laser->InFiringArc(&ahead));
  EXPECT_FALSE(laser->InFiringArc(&behind));
}

// A shell that strikes another Trov names its shooter: the struck Trov's last
// attacker, who is credited with the kill.
TEST_F(TrovWeapons, AShellNamesItsShooterToTheTrovItStrikes) {
  gwNode* world = ground(0.0f);
  loadWeapons(world);
  auto [shooter, struck] = facing("shooter", "struck", 40.0f, 3);
  ASSERT_NE(shooter, nullptr);
  ASSERT_NE(struck, nullptr);
  gwWorldAddChild(world, shooter->GetNode());
  gwWorldAddChild(world, struck->GetNode());
  CQWeaponGroups* groups = shooter->weaponGroups;
  ASSERT_NE(groups, nullptr);
  groups->RemoveAllWeapons();
  CQWeapon* cannon = groups->AddConfiguredWeapon(TrovLibFindWeapon("AC20"), 0, 1);
  ASSERT_NE(cannon, nullptr);
  WeaponAddAmmo(cannon, 5);
  gwSceneUpdate();
  QVec3 aim{0, 0, 0};
  TrovGetPosition(struck, &aim);
  aim.y += 0.5f * struck->height;
  groups->SetAimPoint(&aim);
  EXPECT_EQ(struck->lastAttacker, nullptr);
  ASSERT_TRUE(cannon->AimAndFire(&aim, false));
  for (int i = 0; i < 60 && !struck->lastAttacker; ++i) {
    struck->PreUpdate(0);
    tick();
    struck->PostUpdate(0);
    groups->Update(1.0f / 30.0f);
  }
  EXPECT_EQ(struck->lastAttacker, static_cast<CQTargetable*>(shooter));
  EXPECT_LT(struck->GetHealthRatio(), 1.0f);
  gwWorldRemoveChild(world, shooter->GetNode());
  gwWorldRemoveChild(world, struck->GetNode());
}

// Only a hit that knocks the struck Trov back shakes its torso: a shell with
// an impact force does; a beam, which has none and touches the Trov on every
// frame it lasts, does not, or the torso would be wrenched a little further
// on every frame.
TEST_F(TrovWeapons, AShellShakesTheStruckTorsoAndABeamDoesNot) {
  struct Case {
    const char* weapon;
    bool shakes;
  } const cases[] = {{"AC20", true}, {"ERLaser_Medium", false}};
  gwNode* world = ground(0.0f);
  loadWeapons(world);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weapon);
    CQTrov* struck = make(c.weapon);
    ASSERT_NE(struck, nullptr);
    const QVec3 at{kCentreX, 0.0f, kCentreZ};
    struck->SetPlacement(&at, 0.0f);
    settle(struck, 3);
    QWepType* type = qWepFindType(c.weapon);
    ASSERT_NE(type, nullptr);
    gwDIHit hit{};
    hit.node = struck->torso->node;
    ASSERT_EQ(gwNodeGetWorldPosition(hit.node, &hit.point), 0);
    const QVec3 from{hit.point.x, hit.point.y, hit.point.z - 40.0f};
    qWepDispatchHit(type, nullptr, &from, &hit, 1.0f, nullptr);
    const QVec3 v = struck->torso->shakeVelocity;
    EXPECT_EQ(v.x != 0.0f || v.y != 0.0f || v.z != 0.0f, c.shakes);
    EXPECT_EQ(struck->knockbackSize > 0.0f, c.shakes);
  }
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

// What the HUD reads of a Trov each frame: its weapon groups line by line,
// its damage diagram, and its target with the target's own diagram.
TEST_F(TrovWeapons, HudRecordListsGroupsDamageAndTarget) {
  gwNode* world = ground(0.0f);
  loadWeapons(world);
  auto [trov, prey] = facing("hunter", "quarry", 60.0f, 2);
  ASSERT_NE(trov, nullptr);
  ASSERT_NE(prey, nullptr);
  CQWeaponGroups* groups = trov->weaponGroups;
  groups->RemoveAllWeapons();
  CQWeapon* laser = groups->AddConfiguredWeapon(TrovLibFindWeapon("ERLaser_Medium"), 0, 0);
  CQWeapon* cannon = groups->AddConfiguredWeapon(TrovLibFindWeapon("AC20"), 0, 2);
  ASSERT_NE(laser, nullptr);
  ASSERT_NE(cannon, nullptr);
  WeaponAddAmmo(cannon, 5);
  ASSERT_NE(trov->leftArm, nullptr);
  trov->leftArm->internal = 0.25f;
  prey->rightLeg->internal = 0.5f;

  CQTargetRef ref(trov, prey);
  trov->currentTarget = &ref;
  HudVehicleState s;
  ASSERT_TRUE(TrovHudState(trov, &s));
  trov->currentTarget = nullptr;

  ASSERT_EQ(s.groups[0].weapons.size(), 1u);
  EXPECT_EQ(s.groups[0].weapons[0].index, laser->weaponIndex);
  EXPECT_FALSE(s.groups[0].weapons[0].name.empty());
  EXPECT_EQ(s.groups[0].weapons[0].ammo, laser->GetAmmoCount());
  EXPECT_TRUE(s.groups[1].weapons.empty());
  ASSERT_EQ(s.groups[2].weapons.size(), 1u);
  EXPECT_EQ(s.groups[2].weapons[0].ammo, 5);
  EXPECT_FLOAT_EQ(s.groups[2].weapons[0].recycle, 1.0f);
  EXPECT_FLOAT_EQ(s.damage.zones[4], 0.25f);  // left arm
  EXPECT_FLOAT_EQ(s.damage.zones[5], trov->rightArm->internal);
  EXPECT_EQ(s.node, trov->GetNode());
  EXPECT_EQ(s.world, world);

  EXPECT_TRUE(s.target.present);
  EXPECT_TRUE(s.target.trov);
  EXPECT_FALSE(s.target.dead);
  EXPECT_NE(s.target.serial, 0u);
  EXPECT_EQ(s.target.chassisId, prey->Chassis());
  EXPECT_NEAR(s.target.distance, 60.0f, 1.0f);
  EXPECT_FLOAT_EQ(s.target.damage.zones[7], 0.5f);  // right leg
  EXPECT_EQ(s.target.node, prey->GetBoundNode());

  // Without a target the record says so.
  HudVehicleState none;
  ASSERT_TRUE(TrovHudState(trov, &none));
  EXPECT_FALSE(none.target.present);
}

}  // namespace

// In free look, only the weapons on the side the pilot looks toward stay
// usable once the look is more than 35 degrees off the torso's aim.
TEST_F(TrovWeapons, FreeLookBeyondThirtyFiveDegreesPicksTheSideLookedAt) {
  ground(0.0f);
  CQTrovData* d = data();
  ASSERT_NE(d, nullptr);
  CQTrovController controller;
  std::unique_ptr<CQTrov> t(CQTrov::Create(d, &controller, d->GetConfiguration(0), "looker"));
  d->Release();
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->torso, nullptr);
  const QVec3 at{kCentreX, 0.0f, kCentreZ};
  t->SetPlacement(&at, 0.0f);
  settle(t.get(), 2);
  struct Case {
    int viewMode;
    float lookDegrees;  // positive: to the left
    int zone;
  };
  const Case cases[] = {
      {1, 0.0f, -1}, {1, 30.0f, -1}, {1, 40.0f, kZoneLeftArm}, {1, -40.0f, kZoneRightArm},
      {1, 170.0f, kZoneLeftArm}, {2, 60.0f, -1}, {0, -60.0f, -1},
  };
  const QVec3 up{0, 1, 0};
  for (const Case& c : cases) {
    controller.viewMode = c.viewMode;
    t->torso->aim = QQuat{1, 0, 0, 0};
    qQuatFromAxisAngle(&up, c.lookDegrees * 3.14159265f / 180.0f, &t->torso->look);
    EXPECT_EQ(CQWeaponGroups::FreeLookZone(t.get()), c.zone) << c.viewMode << " " << c.lookDegrees;
  }
  EXPECT_EQ(CQWeaponGroups::FreeLookZone(nullptr), -1);
}
