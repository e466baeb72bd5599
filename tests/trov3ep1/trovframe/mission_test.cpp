// The headless mission: the player's Trov walks up to the enemy and opens fire.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "WeaponGroups.h"
#include "golden.h"
#include "qrndr.h"
#include "mission_support.h"

namespace {

class HeadlessMission : public missiontest::MissionTest {};

TEST_F(HeadlessMission, PlayerWalksToTheEnemyAndFires) {
  build();
  ASSERT_NE(player, nullptr);
  ASSERT_NE(enemy, nullptr);
  player->detailFlags |= kTrovDetailGait;
  run(1);
  const float start = script->distance;
  ASSERT_GT(start, 100.0f);
  bool walked = false;
  for (int i = 0; i < 30 * 60 && !script->firing; ++i) {
    run(1);
    walked = walked || player->state >= 5;
  }
  EXPECT_TRUE(walked);
  EXPECT_TRUE(script->firing);
  EXPECT_LT(script->distance, script->fireRange);
  EXPECT_EQ(player->triggerByte, 1);
  // Feet stay on the ground on the way.
  QVec3 at{0, 0, 0};
  TrovGetPosition(player, &at);
  EXPECT_NEAR(at.y, 0.0f, 0.5f);
}

}  // namespace

namespace {

// Armed this time: once in range the player's weapons aim at the enemy's
// middle and keep firing until the enemy dies.
class HeadlessBattle : public missiontest::ArmedMissionTest {
 protected:
  // One frame of both Trovs and the weapon engine; the player aims at the
  // enemy's body.
  void frame() {
    QVec3 there{0, 0, 0};
    TrovGetPosition(enemy, &there);
    there.y += 0.5f * enemy->height;
    player->weaponGroups->SetAimPoint(&there);
    player->Update(1.0f / 30.0f);
    enemy->Update(1.0f / 30.0f);
    // As the entity frame does: vehicles answer box queries while shots fly.
    enemy->PreUpdate(0);
    walkertest::weaponFrame();
    enemy->PostUpdate(0);
  }
};

// The battle seen from behind the player's shoulder, drawn by the software
// renderer into a small picture.
class BattleCamera {
 public:
  static constexpr int kW = 128, kH = 96;
  static constexpr uint16_t kSky = 0x867D;
  explicit BattleCamera(gwNode* world) : pixels(static_cast<size_t>(kW * kH), kSky) {
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    qRndrInit();
    qRndrBindFlags(nullptr, -1);
    QVidRect rect{0, 0, kW, kH};
    qRndrSetTarget(pixels.data(), &rect, 16, kW * 2);
    qRndrOpen();
    qRndrHseOpen(kH);
    sun = gwLightNew();
    gwLightSetDirectedSource(sun);
    gwLightSetOrientation(sun, -0.9f, 0.6f, 0);
    gwLightSetColor(sun, 1.0f, 0.95f, 0.85f);
    gwLightSetAmbient(sun, 0.35f);
    gwLightSetDiffuse(sun, 0.65f);
    gwWorldAddLight(world, sun);
    window = gwWindowNew();
    gwWindowSetResolution(window, kW, kH);
    camera = gwCameraNew();
    gwCameraSetWorld(camera, world);
    gwCameraSetWindow(camera, window);
    gwCameraSetFOV(camera, 1.0f, 1.0f * static_cast<float>(kH) / static_cast<float>(kW));
    gwCameraSetNearFarClip(camera, 1.0f, 500.0f);
    gwCameraSetLODMultiplier(camera, 1.0f);
    this->world = world;
  }
  ~BattleCamera() {
    qRndrHseClose();
    qRndrShutdown();
  }
  // Behind and above `from`, looking along the line to `to`.
  void Shoot(const QVec3& from, const QVec3& to) {
    std::fill(pixels.begin(), pixels.end(), kSky);
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float len = std::sqrt(dx * dx + dz * dz);
    const float ux = len > 0 ? dx / len : 0.0f, uz = len > 0 ? dz / len : -1.0f;
    gwCameraSetTranslate(camera, from.x - ux * 18.0f + uz * 6.0f, from.y + 12.0f, from.z - uz * 18.0f - ux * 6.0f);
    gwCameraSetRotate(camera, -0.22f, std::atan2(-ux, -uz), 0.0f);
    gwSceneUpdate();
    gwWorldUpdate(world);
    gwSceneRunActions();
    gwCameraRender(camera, 0, 1);
  }
  std::vector<uint16_t> pixels;

 private:
  gwNode* world = nullptr;
  gwNode* sun = nullptr;
  gwNode* window = nullptr;
  gwNode* camera = nullptr;
};

TEST_F(HeadlessBattle, PlayerWalksUpToTheEnemyAndDestroysIt) {
  build();
  ASSERT_NE(player, nullptr);
  ASSERT_NE(enemy, nullptr);
  ASSERT_EQ(player->weaponsMounted, 2);
  player->detailFlags |= kTrovDetailGait;
  script->pulse = true;
  BattleCamera view(world);
  const float healthBefore = enemy->GetHealthRatio();
  int frames = 0, firingFrames = 0;
  bool shot = false;
  for (; frames < 30 * 240 && TrovIsAlive(enemy); ++frames) {
    frame();
    firingFrames += script->firing ? 1 : 0;
    // One frame of the fight once the enemy has lost its first limb.
    if (!shot && enemy->leftArm && enemy->rightArm && (enemy->leftArm->IsDestroyed() || enemy->rightArm->IsDestroyed())) {
      shot = true;
      QVec3 from{0, 0, 0}, to{0, 0, 0};
      TrovGetPosition(player, &from);
      TrovGetPosition(enemy, &to);
      view.Shoot(from, to);
    }
  }
  EXPECT_GT(firingFrames, 0) << "walked into range and fired";
  EXPECT_FALSE(TrovIsAlive(enemy)) << "after " << frames / 30 << " s the enemy keeps "
                                   << enemy->GetHealthRatio() << " of " << healthBefore;
  EXPECT_TRUE(TrovIsAlive(player));
  // The shots carried their shooter: the kill is the player's.
  EXPECT_EQ(enemy->lastAttacker, static_cast<CQTargetable*>(player));
  EXPECT_EQ(player->kills[0], 1);
  ASSERT_TRUE(shot);
  EXPECT_EQ(trovtest::compareGolden(std::string(TROV_FRAME_GOLDEN_DIR) + "/battle.trg", view.pixels, BattleCamera::kW,
                                    BattleCamera::kH),
            0);
}

}  // namespace
