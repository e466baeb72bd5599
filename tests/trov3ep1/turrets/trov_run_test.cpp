// A turret by the road fires at the player's Trov walking past, and the
// Trov's cannon destroys it: the generated walker on level ground, the weapon
// engine and the animation module running, 30 frames a second on the manual
// clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "../trovbody/walker_support.h"
#include "turret_support.h"
#include "Projectile.h"
#include "Turret.h"
#include "WeaponGroups.h"
#include "WeaponType.h"
#include "qanim_text.h"
#include "qeff.h"
#include "qrdr.h"
#include "qutl_clock.h"
#include "qvid.h"
#include "qwep.h"

namespace {

// The walker drives when asked every frame.
class DrivingController : public walkertest::HeldController {
 public:
  int Update(float) override { return 1; }
  float GetThrottleTarget() override { return throttle; }
};

class TurretAndTrov : public walkertest::WalkerTest {
 protected:
  void TearDown() override {
    UnloadTurretsForMission();
    TurretsSetWorld(nullptr);
    trovs.clear();
    qWepClearAllProjectiles();
    qWepUnloadTypes(FreeWeaponTypeInfo);
    qWepResetHitRecords();
    ClearProjectileRegistry();
    qEffShutdown();
    WalkerTest::TearDown();
  }
  // The fixture's weapon types (the walker's loadout) and the turret's own cannon.
  void loadWeapons(gwNode* world) {
    std::ifstream in(std::string(TROV_FIXTURES_DIR) + "/weapons/weapons.qrd");
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    text.insert(text.rfind("))"), " Spitter ((DAMAGE 2.0) (RANGE 150.0) (VELOCITY 300.0) (FIRE_RATE 0.4))\n");
    gwNode* parent = gwObject3DNew();
    gwNodeSetName(parent, "weapons");
    gwNodeSetActive(parent, 1);
    ASSERT_EQ(gwNodeAddChild(world, parent), 0);
    qWepInit();
    QRdrNode* t = qRdrParseMemory("weapons.qrd", text.data(), text.size());
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(qWepLoadTypesFromTree(parent, t, CreateWeaponTypeInfo), 0);
  }
  // An emplacement of our own: a box 4 wide and 6 high with its parts.
  gwNode* emplacement(gwNode* world, const char* name, float x, float z) {
    gwNode* n = boxNode(name, -2, 0, -2, 2, 6, 2, x, 0, z);
    gwNodeSetIntersectBBOX(n, 1);
    gwNodeSetActive(n, 1);
    EXPECT_EQ(gwNodeAddChild(world, n), 0);
    auto part = [](const char* partName, gwNode* parent, float px, float py, float pz) {
      gwNode* p = gwObject3DNew();
      gwNodeSetName(p, partName);
      gwObject3DTranslate(p, px, py, pz);
      gwNodeSetActive(p, 1);
      gwNodeAddChild(parent, p);
      return p;
    };
    part("healthy", n, 0, 0, 0);
    gwNode* gun = part("gun", part("base", n, 0, 0, 0), 0, 4, 0);
    part("fp1", gun, -0.5f, 0, -2.5f);
    part("fp2", gun, 0.5f, 0, -2.5f);
    gwSceneUpdate();
    return n;
  }
  // One frame: the clock, the Trov, the turret, the weapons and the scene.
  void frame(CQTrov* trov) {
    constexpr float dt = 1.0f / 30.0f;
    platTestAdvanceClock(33);
    qUtlClockTick();
    trov->Update(dt);
    // The entity list's pass (the player is within the turrets' range throughout).
    for (CQTurret* t : Turrets()) t->Update(dt);
    weapon_tick(qWepTickNode());
    gwSceneUpdate();
    ++qVidFrameCount;
  }
};

TEST_F(TurretAndTrov, ATurretFiresAtATrovWalkingPastAndIsDestroyed) {
  gwNode* world = ground(0.0f);
  loadWeapons(world);
  qEffInit();
  qEffAnimSetWorld(world);
  TurretsSetWorld(world);
  gwNode* post = emplacement(world, "roadpost1", kCentreX + 25.0f, kCentreZ);
  ASSERT_EQ(turrettest::loadAnimationText(tree, R"(ANIMATIONS ( ( NAME "roadpost_wreck" ROOT "roadpost1" OBJECT "roadpost1"
      SEQUENCES ( (NAME "fall" EVENTS ( (6 1 0.0 (i32 12 0) (i16 16 -100)) )) ) ) ))"),
            0);
  const char* file = "GENERIC_DESTROY_ANIM roadpost_wreck TURRET ( roadpost ( PARTS (base gun fp1 fp2) HEALTH 30"
                     " WEAPON (NAME Spitter FIRE_RATE 0.4 DETECTION_RANGE 120) ) )";
  ASSERT_TRUE(LoadTurretsFromTree(qRdrParseMemory("aiTurrets.qrd", file, std::strlen(file)), nullptr));
  ASSERT_EQ(Turrets().size(), 1u);
  CQTurret* turret = Turrets()[0];
  ASSERT_EQ(turret->GetNode(), post);

  // The player's Trov starts 60 m down the road and walks toward -z, past the post.
  CQTrov* trov = make("player");
  ASSERT_NE(trov, nullptr);
  trov->SetTeams(kTeamPlayerSide);
  auto driver = std::make_unique<DrivingController>();
  trov->controller = driver.get();
  controllers.push_back(std::move(driver));
  const QVec3 start{kCentreX, 0.0f, kCentreZ + 60.0f};
  trov->SetPlacement(&start, 0.0f);
  settle(trov, 3);
  static_cast<DrivingController*>(trov->controller)->throttle = 0.6f;
  // What the contact pass gives the turret each frame: its reference to the Trov.
  CQTargetRef ref(turret, trov);
  turret->SetTarget(&ref, true);

  int turretShots = 0;
  float nearest = 1e9f, closestShell = 1e9f;
  for (int i = 0; i < 30 * 8; ++i) {
    const float due = turret->nextFireTime;
    ref = CQTargetRef(turret, trov);
    frame(trov);
    if (turret->nextFireTime != due) ++turretShots;
    const float* p = trov->GetWorldPosition();
    ASSERT_NE(p, nullptr);
    nearest = std::min(nearest, std::fabs(p[2] - kCentreZ));
    // How close the turret's shells come to the Trov's target point.
    const float* aimed = trov->GetTargetPosition();
    for (auto* s = static_cast<QWepProjectile*>(qWepFindType("Spitter")->live); s && aimed; s = s->link) {
      if (s->state == 0) continue;
      const QVec3 d{s->position.x - aimed[0], s->position.y - aimed[1], s->position.z - aimed[2]};
      closestShell = std::min(closestShell, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    }
  }
  EXPECT_LT(nearest, 10.0f) << "the Trov walked past the post";
  EXPECT_GE(turretShots, 5);
  EXPECT_LT(closestShell, 6.0f) << "the turret's shells reached the Trov";
  EXPECT_EQ(turret->lockTarget.node, trov->GetNode());
  EXPECT_EQ(turret->flag, 1);

  // The Trov stops, turns to the post (heading -pi/2 faces +x) and answers
  // with its cannon until the post goes.
  static_cast<DrivingController*>(trov->controller)->throttle = 0.0f;
  const QVec3 here{kCentreX, 0.0f, kCentreZ};
  trov->SetPlacement(&here, -1.5707963f);
  settle(trov, 3);
  CQWeaponGroups* groups = trov->weaponGroups;
  ASSERT_NE(groups, nullptr);
  groups->RemoveAllWeapons();
  CQWeapon* cannon = groups->AddConfiguredWeapon(TrovLibFindWeapon("AC20"), 0, 0);
  ASSERT_NE(cannon, nullptr);
  WeaponAddAmmo(cannon, 10);
  const QVec3 aim{kCentreX + 25.0f, 3.0f, kCentreZ};
  for (int i = 0; i < 30 * 10 && turret->flag; ++i) {
    groups->SetAimPoint(&aim);
    cannon->AimAndFire(&aim, true);
    groups->Update(1.0f / 30.0f);
    ref = CQTargetRef(turret, trov);
    frame(trov);
  }
  EXPECT_EQ(turret->flag, 0) << "the post was destroyed";
  EXPECT_LE(turret->healthFraction, 0.0f);
  EXPECT_FALSE(qWepNodeHasHitRecord(post));
  EXPECT_EQ(turret->destroyAnim->state, kQAnimRunning);
  // A destroyed turret fires no more.
  const float due = turret->nextFireTime;
  for (int i = 0; i < 30; ++i) frame(trov);
  EXPECT_FLOAT_EQ(turret->nextFireTime, due);
}

}  // namespace
