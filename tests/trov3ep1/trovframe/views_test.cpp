// What the rest of the game asks of a Trov and of the world's rules: the
// camera's focus, the HUD's heat noise and weapon list, the cameras' view
// questions, the tracked target velocity, network impacts and the nuke.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "../trovbody/walker_support.h"
#include "mission_support.h"
#include "CameraManager.h"
#include "Hud.h"
#include "HudRoot.h"
#include "Pilot.h"
#include "TrovApp.h"
#include "TrovCollision.h"
#include "TrovInterp.h"
#include "TrovParts.h"
#include "Weapon.h"
#include "WeaponGroups.h"
#include "gcls.h"
#include "qloc.h"

namespace {

TEST(WorldRules, GravityStartsAtThirty) {
  EXPECT_FLOAT_EQ(GameWorldGravity(), 30.0f);
  EXPECT_FLOAT_EQ(gTrovInverseGravity, 1.0f / 30.0f);
}

TEST(NetworkImpactRules, OnlyTheLastFiveFramesCount) {
  struct Case {
    uint32_t at, now;
    bool fresh;
  } const cases[] = {{10, 10, true},  {10, 15, true},         {10, 16, false},
                     {10, 100, false}, {0xFFFFFFFEu, 2, true}, {0xFFFFFFF0u, 2, false}};
  for (const Case& c : cases) EXPECT_EQ(TrovNetworkImpactFresh(c.at, c.now), c.fresh) << c.at << " " << c.now;
}

class TrovViewsTest : public walkertest::WalkerTest {
 protected:
  void SetUp() override {
    WalkerTest::SetUp();
    pilot = std::make_unique<CQPilot>("Oriel Vantry");
    CurrentPilot = pilot.get();
    manager = std::make_unique<CQCameraManager>(gwCameraNew());
  }
  void TearDown() override {
    manager.reset();
    if (hud) {
      for (auto& t : trovs)
        if (t && t->data && t->data->hud == hud.get()) t->data->hud = nullptr;
      hud.reset();
    }
    DetailSetGameIntensity(1);
    CurrentPilot = nullptr;
    pilot->vehicle = nullptr;
    pilot.reset();
    WalkerTest::TearDown();
  }
  // The walker as the pilot's own Trov, its type given a HUD of its own.
  CQTrov* player() {
    CQTrov* t = standing();
    if (!t) return nullptr;
    pilot->vehicle = t;
    hud = std::make_unique<CQHud>(nullptr);
    t->data->hud = hud.get();
    return t;
  }
  float fuzz() const {
    float most = 0.0f;
    for (float f : hud->fuzzLevel) most = std::max(most, f);
    return most;
  }
  std::unique_ptr<CQPilot> pilot;
  std::unique_ptr<CQCameraManager> manager;
  std::unique_ptr<CQHud> hud;
};

TEST_F(TrovViewsTest, WorldRulesFollowThePilotAndTheOptions) {
  EXPECT_STREQ(GamePlayerName(), "Oriel Vantry");
  // Without the game's application the computer pilots run.
  EXPECT_TRUE(GameAiEnabled());
  struct Case {
    int throttleConst, kx2Jets;
  } const cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const Case& c : cases) {
    DetailSetThrottleConst(c.throttleConst);
    DetailSetKX2JJets(c.kx2Jets);
    EXPECT_EQ(GameThrottleConst(), c.throttleConst != 0);
    // Without a game record the option alone decides.
    EXPECT_EQ(GamePlainJumpJets(), c.kx2Jets == 0);
  }
  DetailSetThrottleConst(0);
  DetailSetKX2JJets(0);
  CurrentPilot = nullptr;
  EXPECT_EQ(GamePlayerName(), nullptr);
  CurrentPilot = pilot.get();
}

TEST_F(TrovViewsTest, ThePlayersTrovRestsWhileTheCameraIsElsewhere) {
  CQTrov* t = player();
  ASSERT_NE(t, nullptr);
  CQTrov* other = make("walker02");
  ASSERT_NE(other, nullptr);
  struct Case {
    const char* what;
    int state;      // before the camera leaves
    bool alive;
    int whileAway;  // the state while the camera follows the other Trov
  } const cases[] = {{"standing", 1, true, 14}, {"running", 5, true, 14}, {"dead", 10, false, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t->state = c.state;
    t->alive = c.alive ? 1 : 0;
    manager->SetTarget(t, nullptr);
    EXPECT_EQ(t->state, c.state);
    EXPECT_EQ(hud->vehicle, t);
    manager->SetTarget(other, nullptr);
    EXPECT_EQ(t->state, c.whileAway);
    // Another player's Trov or a computer's keeps running without the camera.
    EXPECT_EQ(other->state, 1);
    manager->SetTarget(t, nullptr);
    EXPECT_EQ(t->state, c.state);
    manager->SetTarget(nullptr, nullptr);
  }
  t->alive = 1;
  // Coming back powered up shows the HUD again; shut down it stays dark.
  t->state = 1;
  manager->SetTarget(t, nullptr);
  manager->SetTarget(other, nullptr);
  EXPECT_EQ(hud->active, 0);
  manager->SetTarget(t, nullptr);
  EXPECT_EQ(hud->active, 1);
  t->shutDown = 1;
  manager->SetTarget(other, nullptr);
  manager->SetTarget(t, nullptr);
  EXPECT_EQ(hud->active, 0);
  t->shutDown = 0;
  manager->SetTarget(nullptr, nullptr);
}

TEST_F(TrovViewsTest, HeatShowsAsHudNoiseFromEightTenths) {
  CQTrov* t = player();
  ASSERT_NE(t, nullptr);
  struct Case {
    float heat;
    bool viewed;
    int intensity;  // 0 low spares the player the noise
    float want;
  } const cases[] = {{0.5f, true, 1, 0.0f},  {0.79f, true, 1, 0.0f}, {1.0f, true, 1, 1.0f},
                     {1.2f, true, 2, 2.0f},  {1.0f, false, 1, 0.0f}, {1.0f, true, 0, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.heat << " " << c.viewed << " " << c.intensity);
    DetailSetGameIntensity(c.intensity);
    manager->SetTarget(c.viewed ? t : nullptr, nullptr);
    hud->vehicle = t;
    for (float& f : hud->fuzzLevel) f = 0.0f;
    t->heat = c.heat;
    t->PulseHudHeat();
    EXPECT_NEAR(fuzz(), c.want, 1e-5f);
  }
  manager->SetTarget(nullptr, nullptr);
}

TEST_F(TrovViewsTest, HitsFuzzTheBoundHudAndItsStateWordIsRead) {
  CQTrov* t = player();
  ASSERT_NE(t, nullptr);
  hud->vehicle = t;
  HudAddFuzz(t, 0.4f, kHudFuzzLists, 1.0f);
  EXPECT_FLOAT_EQ(hud->fuzzLevel[kHudFuzzLists], 0.4f);
  HudAddFuzz(t, 0.3f, kHudFuzzAll, 1.0f);
  EXPECT_FLOAT_EQ(hud->fuzzLevel[kHudFuzzRadar], 0.3f);
  EXPECT_FLOAT_EQ(hud->fuzzLevel[kHudFuzzLists], 0.7f);
  // Nonsense amounts leave it as it is.
  HudAddFuzz(t, -1.0f, kHudFuzzAll, 1.0f);
  HudAddFuzz(t, std::nanf(""), kHudFuzzAll, 1.0f);
  EXPECT_FLOAT_EQ(hud->fuzzLevel[kHudFuzzLists], 0.7f);
  // A HUD bound to another Trov of the type takes nothing from this one.
  hud->vehicle = nullptr;
  HudAddFuzz(t, 0.5f, kHudFuzzRadar, 1.0f);
  EXPECT_FLOAT_EQ(hud->fuzzLevel[kHudFuzzRadar], 0.3f);
  hud->active = 1;
  EXPECT_FALSE(HudStateBit4(t));
  hud->active = 0x11;
  EXPECT_TRUE(HudStateBit4(t));
  EXPECT_FALSE(HudStateBit4(nullptr));
}

TEST_F(TrovViewsTest, CamerasQuestionsAreAnsweredByTheTrov) {
  CQTrov* t = player();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TrovJumpJetCount(t), t->jumpJets);
  EXPECT_EQ(TrovJumpJetCount(nullptr), 0);
  t->heatModel.warning = 2;
  EXPECT_EQ(TrovHeatWarning(t), 2);
  EXPECT_EQ(TrovHeatWarning(nullptr), 0);
  // The head bob rolls with the torso's lean.
  t->lean = 0.12f;
  QVec3 bob{9, 9, 9};
  ASSERT_TRUE(TrovBodyMotion(t, &bob));
  EXPECT_FLOAT_EQ(bob.x, 0.0f);
  EXPECT_FLOAT_EQ(bob.y, 0.0f);
  EXPECT_FLOAT_EQ(bob.z, 0.12f);
  EXPECT_FALSE(TrovBodyMotion(nullptr, &bob));
  // Looking front again forgets the look.
  ASSERT_NE(t->torso, nullptr);
  t->torso->lookTwist = 0.4f;
  t->torso->lookPitch = -0.2f;
  t->torso->look = QQuat{0.9f, 0.0f, 0.43589f, 0.0f};
  TrovTorsoResetAimView(t);
  EXPECT_FLOAT_EQ(t->torso->lookTwist, 0.0f);
  EXPECT_FLOAT_EQ(t->torso->lookPitch, 0.0f);
  EXPECT_FLOAT_EQ(t->torso->look.w, 1.0f);
  // Seen from the side or back the HUD stops steering the torso.
  TrovSetViewedFromOutside(t, true);
  EXPECT_EQ(t->hudAimSuspended, 1);
  TrovSetViewedFromOutside(t, false);
  EXPECT_EQ(t->hudAimSuspended, 0);
  // Only the viewed Trov with a HUD has an aim point.
  QVec3 aim;
  EXPECT_FALSE(TrovHudAimPoint(t, &aim));
  EXPECT_FALSE(TrovHudAimPoint(nullptr, &aim));
}

TEST_F(TrovViewsTest, TheAimTracksTheTargetsVelocityAndForgetsItOnANewTarget) {
  CQTrov* t = player();
  ASSERT_NE(t, nullptr);
  CQTrov* a = make("walker02");
  CQTrov* b = make("walker03");
  ASSERT_TRUE(a && b);
  CQTargetRef ref(t, a);
  t->currentTarget = &ref;
  // In the air a Trov reports its world velocity as it is.
  a->airborne = b->airborne = 1;
  a->velocity = {6.0f, 1.0f, -3.0f};
  QVec3 estimate;
  // Nothing is known of a target before the first frame that tracks it.
  EXPECT_FALSE(TrovVelocityEstimate(t, a, &estimate));
  const float dt = 1.0f / 30.0f;
  t->TrackTargetVelocity(dt);
  ASSERT_TRUE(TrovVelocityEstimate(t, a, &estimate));
  EXPECT_NEAR(estimate.x, 6.0f * 3.0f * dt, 1e-5f);
  EXPECT_NEAR(estimate.y, 1.0f * 0.25f * dt, 1e-5f);
  EXPECT_NEAR(estimate.z, -3.0f * 3.0f * dt, 1e-5f);
  for (int i = 0; i < 90; ++i) t->TrackTargetVelocity(dt);
  ASSERT_TRUE(TrovVelocityEstimate(t, a, &estimate));
  // Within 0.05 it snaps to the goal; the vertical part follows slowly.
  EXPECT_FLOAT_EQ(estimate.x, 6.0f);
  EXPECT_FLOAT_EQ(estimate.z, -3.0f);
  EXPECT_LT(estimate.y, 0.6f);
  // Another target starts from rest; the old one has no estimate any more.
  ref = CQTargetRef(t, b);
  b->velocity = {0, 0, 0};
  t->TrackTargetVelocity(dt);
  EXPECT_FALSE(TrovVelocityEstimate(t, a, &estimate));
  ASSERT_TRUE(TrovVelocityEstimate(t, b, &estimate));
  EXPECT_FLOAT_EQ(estimate.x, 0.0f);
  t->currentTarget = nullptr;
  t->TrackTargetVelocity(dt);
  EXPECT_FALSE(TrovVelocityEstimate(t, b, &estimate));
}

TEST_F(TrovViewsTest, AnImpactFromAnotherPlayerBouncesTheTrovWithinFiveFrames) {
  struct Case {
    int waited;  // frames between the message and the Trov's frame
    bool moved;
  } const cases[] = {{0, true}, {4, true}, {6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waited);
    trovs.clear();
    CQTrov* t = standing();
    ASSERT_NE(t, nullptr);
    t->collision.Frame(t, walkertest::testWorld());
    t->NoteNetworkImpact(3.0f, 0.0f);
    t->frameCount += static_cast<uint32_t>(c.waited);
    t->frameStep = 0.1f;
    const float x0 = t->matrix->m[9], z0 = t->matrix->m[11];
    t->collision.Frame(t, walkertest::testWorld());
    EXPECT_FALSE(t->netImpact.pending);
    // A standing Trov is struck as if it ran in at the reported speed and is
    // put back out of the other vehicle along the push.
    EXPECT_NEAR(t->matrix->m[9] - x0, c.moved ? 2.0f * 3.0f * 0.1f : 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(t->matrix->m[11], z0);
    EXPECT_EQ(t->collision.trovAnswered, c.moved);
  }
}

TEST_F(TrovViewsTest, TheNukeIsKnownByNameAndStripsThePlayersArmourAtDeath) {
  ASSERT_EQ(qLocLoadLibrary("trov3Msg.dll"), 1);
  // Texts come in rotating buffers: the type keeps its own copy of the name.
  ASSERT_NE(qLocText(kMsgNukeWeapon), nullptr);
  const std::string name = qLocText(kMsgNukeWeapon);
  ASSERT_EQ(name, "NUKE");
  QWepType nuke{};
  nuke.name = name.c_str();
  QWepType laser{};
  laser.name = "LASER_MEDIUM";
  QWepType nameless{};
  EXPECT_TRUE(TrovWeaponIsNuke(&nuke));
  EXPECT_FALSE(TrovWeaponIsNuke(&laser));
  EXPECT_FALSE(TrovWeaponIsNuke(&nameless));
  EXPECT_FALSE(TrovWeaponIsNuke(nullptr));

  CQTrov* t = player();
  ASSERT_NE(t, nullptr);
  gwDIHit hit{};
  hit.node = t->torso->node;
  TrovOnWeaponHit(t, &laser, &hit, 0.01f);
  EXPECT_EQ(t->hitByNuke, 0);
  TrovOnWeaponHit(t, &nuke, &hit, 0.01f);
  EXPECT_EQ(t->hitByNuke, 1);
  EXPECT_GT(t->leftLeg->GetArmour(0), 0.0f);
  t->Die();
  EXPECT_FLOAT_EQ(t->leftLeg->GetArmour(0), 0.0f);
  EXPECT_FLOAT_EQ(t->torso->GetArmour(0), 0.0f);
  qLocFreeLibrary();
}

TEST_F(TrovViewsTest, HitsAddTheirWeaponsHeatBeamsByTheFrame) {
  CQTrov* t = player();
  ASSERT_NE(t, nullptr);
  struct Case {
    bool beam;
    bool onTheTrov;  // the hit node is one of the Trov's parts
    float want;
  } const cases[] = {{false, true, 0.3f}, {true, true, 0.3f * 0.05f}, {false, false, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.beam << " " << c.onTheTrov);
    CQWeaponTypeInfo info;
    info.hitHeat = 0.3f;
    QWepType weapon{};
    weapon.name = "TEST_BEAM";
    weapon.flags = c.beam ? kQWepBeam : 0u;
    weapon.extension = &info;
    gwDIHit hit{};
    hit.node = c.onTheTrov ? t->torso->node : nullptr;
    t->frameStep = 0.05f;
    t->pendingHeat = 0.0f;
    TrovOnWeaponHit(t, &weapon, &hit, 0.001f);
    EXPECT_NEAR(t->pendingHeat, c.want, 1e-6f);
  }
}

// The armed walkers of the test mission, the player's Trov followed.
class ArmedViewsTest : public missiontest::ArmedMissionTest {
 protected:
  void TearDown() override {
    manager.reset();
    if (player && player->data && player->data->hud == hud.get()) player->data->hud = nullptr;
    hud.reset();
    ArmedMissionTest::TearDown();
  }
  std::unique_ptr<CQCameraManager> manager;
  std::unique_ptr<CQHud> hud;
};

TEST_F(ArmedViewsTest, TheCockpitViewDropsEveryWeaponLock) {
  build();
  ASSERT_NE(player, nullptr);
  ASSERT_NE(player->weaponGroups, nullptr);
  ASSERT_GT(player->weaponGroups->count, 0u);
  int dummy = 0;
  for (uint32_t i = 0; i < player->weaponGroups->count; ++i) {
    player->weaponGroups->weapons[i]->lockActive = 1;
    player->weaponGroups->weapons[i]->lockedEntity = &dummy;
  }
  TrovClearWeaponGroupLock(player);
  for (uint32_t i = 0; i < player->weaponGroups->count; ++i) {
    EXPECT_EQ(player->weaponGroups->weapons[i]->lockActive, 0);
    EXPECT_EQ(player->weaponGroups->weapons[i]->lockedEntity, nullptr);
  }
  TrovClearWeaponGroupLock(nullptr);
}

TEST_F(ArmedViewsTest, NextWeaponTakesTheOneTheHudListHighlights) {
  build();
  ASSERT_NE(player, nullptr);
  CQWeaponGroups* groups = player->weaponGroups;
  ASSERT_NE(groups, nullptr);
  ASSERT_GE(groups->count, 2u);
  // Without a HUD to read, the command does nothing.
  CQWeapon* before = groups->GetCurrentWeapon();
  player->HandleCommand(39);
  EXPECT_EQ(groups->GetCurrentWeapon(), before);
  manager = std::make_unique<CQCameraManager>(gwCameraNew());
  hud = std::make_unique<CQHud>(nullptr);
  player->data->hud = hud.get();
  manager->SetTarget(player, nullptr);
  hud->ReadLayout(player);
  ASSERT_NE(hud->widgets, nullptr);
  HudRefreshWeaponDisplay(player);
  int group = -1, position = -1;
  ASSERT_TRUE(HudHighlightedWeapon(player, &group, &position));
  ASSERT_GE(group, 0);
  ASSERT_LT(group, kWeaponGroupCount);
  ASSERT_NE(groups->groups[group], nullptr);
  ASSERT_LT(static_cast<uint32_t>(position), groups->groups[group]->count);
  CQWeapon* highlighted = groups->groups[group]->weapons[position];
  player->HandleCommand(39);
  EXPECT_EQ(groups->currentGroup, group);
  EXPECT_EQ(groups->GetCurrentWeapon(), highlighted);
  manager->SetTarget(nullptr, nullptr);
}

}  // namespace

namespace {

TEST_F(ArmedViewsTest, TheViewedTrovsDeathStopsItsWeaponsLightAndHud) {
  build();
  ASSERT_NE(player, nullptr);
  CQWeaponGroups* groups = player->weaponGroups;
  ASSERT_NE(groups, nullptr);
  manager = std::make_unique<CQCameraManager>(gwCameraNew());
  hud = std::make_unique<CQHud>(nullptr);
  player->data->hud = hud.get();
  manager->SetTarget(player, nullptr);
  hud->SetMode(1);
  player->SetHeadlight(true);
  player->Die();
  EXPECT_EQ(player->state, 10);
  EXPECT_EQ(groups->destroyedCount, static_cast<int32_t>(groups->count));
  EXPECT_FALSE(player->IsTorsoLightOn());
  EXPECT_EQ(hud->active, 0);
  // A second death changes nothing.
  player->Die();
  EXPECT_EQ(groups->destroyedCount, static_cast<int32_t>(groups->count));
  manager->SetTarget(nullptr, nullptr);
}

}  // namespace
