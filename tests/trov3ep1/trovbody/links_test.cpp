// What the pilot, the mission, the HUD and the AI ask of a real walker Trov
// through the free functions, and their neutral answers without one.
#include <cmath>

#include "GameType.h"
#include "HudRadar.h"
#include "HudRoot.h"
#include "HudState.h"
#include "TrovController.h"
#include "qsnd.h"
#include "walker_support.h"

namespace walkertest {
namespace {

constexpr float kPi = 3.14159265f;

class TrovLinksTest : public WalkerTest {};

// Heading in, the pose the pilot reads back: position on the ground and a
// forward vector whose heading is the one placed.
TEST_F(TrovLinksTest, PoseAnswersFollowThePlacement) {
  struct Case {
    float degrees;  // slope of the ground
    float x, z, heading;
  };
  const Case cases[] = {
      {0.0f, kCentreX, kCentreZ, 0.0f},
      {0.0f, 100.0f, -90.0f, kPi * 0.5f},
      {0.0f, 150.0f, -160.0f, -kPi * 0.25f},
      {10.0f, kCentreX, -140.0f, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    ground(c.degrees);
    CQTrov* t = make();
    ASSERT_NE(t, nullptr);
    const QVec3 at{c.x, 50.0f, c.z};
    TrovSnapToGround(t, &at, c.heading);
    QVec3 p{0, 0, 0}, f{0, 0, 0};
    ASSERT_TRUE(TrovWorldPosition(t, &p));
    ASSERT_TRUE(TrovForward(t, &f));
    EXPECT_NEAR(p.x, c.x, 1e-3f);
    EXPECT_NEAR(p.z, c.z, 1e-3f);
    EXPECT_NEAR(p.y, groundAt(c.x, c.z), 0.05f);
    EXPECT_NEAR(f.y, 0.0f, 1e-5f);
    // The pilot turns the forward vector back into the heading it places with.
    EXPECT_NEAR(std::remainder(std::atan2(-f.x, -f.z) - c.heading, 2.0f * kPi), 0.0f, 1e-4f);
    EXPECT_EQ(TrovAsVehicle(t), static_cast<CQVehicle*>(t));
    EXPECT_EQ(TrovWeaponGroups(t), t->weaponGroups);
    EXPECT_EQ(TrovChassisId(t), kChassis);
    trovs.clear();
  }
}

TEST_F(TrovLinksTest, EveryAnswerIsNeutralWithoutATrov) {
  QVec3 v{1, 2, 3};
  EXPECT_FALSE(TrovWorldPosition(nullptr, &v));
  EXPECT_FALSE(TrovForward(nullptr, &v));
  EXPECT_EQ(TrovAsVehicle(nullptr), nullptr);
  EXPECT_EQ(TrovWeaponGroups(nullptr), nullptr);
  EXPECT_EQ(TrovChassisId(nullptr), -1);
  EXPECT_EQ(TrovGetHud(nullptr), nullptr);
  EXPECT_FALSE(TrovTypeHasHud(nullptr));
  EXPECT_FLOAT_EQ(TrovHealthRatio(nullptr), 1.0f);
  EXPECT_FLOAT_EQ(TrovSpeedOfFraction(nullptr, 1.0f), 0.0f);
  EXPECT_FALSE(TrovCueRunning(nullptr, 0));
  HudRadarScene radar;
  HudVehicleState state;
  QTrovDevInfo info;
  EXPECT_FALSE(TrovRadarScene(nullptr, &radar));
  EXPECT_FALSE(TrovHudState(nullptr, &state));
  EXPECT_FALSE(TrovGetDevInfo(nullptr, &info));
  // The commands do nothing at all.
  TrovSnapToGround(nullptr, &v, 0.0f);
  TrovSetInvincible(nullptr, true);
  TrovSetControlFlags(nullptr, 1u, true);
  TrovMarkShutDown(nullptr, 1, true);
  TrovSetShutdown(nullptr, 1);
  TrovRebuild(nullptr, nullptr);
  TrovChangeChassis(nullptr, kChassis);
  TrovTakeCamera(nullptr);
  TrovSetLightMode(nullptr, 1);
  TrovSetJumpJetFuel(nullptr, 0.5f);
  TrovStopCue(nullptr, 0);
  TrovDelete(nullptr);
  const float at[3] = {0, 0, 0};
  TrovPlace(nullptr, at, 0.0f);
  EXPECT_EQ(TrovCreatePlayer(nullptr, nullptr, "player"), nullptr);
}

// Power-down and power-up as the launch and the rebuild drive them, and the
// cases in which a request is refused.
TEST_F(TrovLinksTest, ShutDownFlagsFollowTheRequests) {
  struct Case {
    const char* what;
    bool airborne, heatLock;
    int request;  // -1: mark shut down with HUD state 3, else SetShutdown(request)
    bool startShutDown;
    uint8_t shutDown, requested;
  };
  const Case cases[] = {
      {"power down", false, false, 1, false, 0, 1},
      {"power down in the air", true, false, 1, false, 0, 0},
      {"power down under heat lock", false, true, 1, false, 0, 0},
      {"power up", false, false, 0, true, 0, 0},
      {"power up under heat lock", false, true, 0, true, 1, 0},
      {"mark shut down", false, false, -1, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQTrov* t = standing();
    ASSERT_NE(t, nullptr);
    t->airborne = c.airborne;
    t->heatLock = c.heatLock;
    if (c.startShutDown) TrovMarkShutDown(t, 2, true);
    if (c.request < 0) {
      t->shutdownRequested = 1;
      TrovMarkShutDown(t, 3, true);
      EXPECT_EQ(t->hudBeforeShutdown, 3);
    } else {
      TrovSetShutdown(t, c.request);
    }
    EXPECT_EQ(t->shutDown, c.shutDown);
    EXPECT_EQ(t->shutdownRequested, c.requested);
    EXPECT_EQ(TrovIsShutDown(t), c.shutDown || c.requested);
    trovs.clear();
  }
}

TEST_F(TrovLinksTest, ControlFlagsAndInvincibilitySetAndClear) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  struct Step {
    unsigned bits;
    bool on;
    uint32_t word;
  };
  const Step steps[] = {{1u, true, 1u}, {6u, true, 7u}, {1u, false, 6u}, {4u, false, 2u}, {2u, false, 0u}};
  for (const Step& s : steps) {
    TrovSetControlFlags(t, s.bits, s.on);
    EXPECT_EQ(t->controlFlags, s.word);
  }
  TrovSetInvincible(t, true);
  EXPECT_EQ(t->invincible, 1);
  TrovSetInvincible(t, false);
  EXPECT_EQ(t->invincible, 0);
}

// A rebuild keeps the Trov at its address with its name, controller and the
// configuration it is given; a chassis that cannot be had changes nothing.
TEST_F(TrovLinksTest, RebuildAndChassisChangeKeepTheTrov) {
  struct Case {
    const char* what;
    bool ownConfig;  // rebuild with a configuration of the chassis
    int chassis;     // else change to this chassis
  };
  const Case cases[] = {
      {"rebuild without configuration", false, -2},
      {"rebuild with a configuration", true, -2},
      {"change to its own chassis", false, kChassis},
      {"change to a chassis that does not exist", false, 97},
      {"change to a negative chassis", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQTrov* t = standing();
    ASSERT_NE(t, nullptr);
    CQController* controller = t->controller;
    CQTrovData* d = data();
    ASSERT_NE(d, nullptr);
    CQTrovConfig* given = d->GetConfiguration(0);
    const int uses = d->useCount;
    const QVec3 at{100.0f, 10.0f, -100.0f};
    if (c.chassis == -2) {
      TrovRebuild(t, c.ownConfig ? given : nullptr);
    } else {
      TrovChangeChassis(t, c.chassis);
    }
    TrovSnapToGround(t, &at, 0.0f);
    EXPECT_EQ(TrovChassisId(t), kChassis);
    EXPECT_STREQ(t->name, "walker01");
    EXPECT_EQ(t->controller, controller);
    EXPECT_EQ(controller->vehicle, static_cast<CQVehicle*>(t));
    EXPECT_NE(t->torso, nullptr);
    if (c.ownConfig) {
      EXPECT_EQ(t->config, given);
    }
    EXPECT_EQ(d->useCount, uses);  // no use gained or lost
    QVec3 p{0, 0, 0};
    ASSERT_TRUE(TrovWorldPosition(t, &p));
    EXPECT_NEAR(p.x, 100.0f, 1e-3f);
    d->Release();
    trovs.clear();
  }
}

// Health weighs each part's lost structure; a dead Trov has none left and an
// invincible one keeps it whole.
TEST_F(TrovLinksTest, HealthRatioWeighsThePartsLosses) {
  struct Case {
    const char* what;
    int zone, section;
    float internal, expected;
    bool invincible;
  };
  const Case cases[] = {
      {"untouched", kZoneHead, 0, 1.0f, 1.0f, false},
      {"half a head", kZoneHead, 0, 0.5f, 0.5f, false},
      {"half a leg", kZoneLeftLeg, 0, 0.5f, 0.75f, false},
      {"half an arm", kZoneRightArm, 0, 0.5f, 0.9f, false},
      {"half the centre torso", kZoneTorso, 0, 0.5f, 0.5f, false},
      {"half a side torso", kZoneTorso, 1, 0.5f, 0.75f, false},
      {"invincible", kZoneHead, 0, 0.5f, 1.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQTrov* t = standing();
    ASSERT_NE(t, nullptr);
    ASSERT_FLOAT_EQ(TrovHealthRatio(t), 1.0f);
    CQTrovPart* part = t->GetPart(c.zone);
    ASSERT_NE(part, nullptr);
    part->SetInternal(c.internal, c.section);
    TrovSetInvincible(t, c.invincible);
    EXPECT_NEAR(TrovHealthRatio(t), c.expected, 1e-5f);
    t->alive = 0;
    t->healthDirty = true;  // as a death marks it
    EXPECT_FLOAT_EQ(TrovHealthRatio(t), 0.0f);
    trovs.clear();
  }
}

TEST_F(TrovLinksTest, HudRadarAndDeveloperAnswersDescribeTheTrov) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  t->SetTeams(2);
  t->jetFuel = 0.25f;
  t->heat = 0.4f;
  TrovMarkShutDown(t, 1, true);

  HudRadarScene radar;
  ASSERT_TRUE(TrovRadarScene(t, &radar));
  EXPECT_NEAR(radar.position.x, kCentreX, 1e-3f);
  EXPECT_NEAR(radar.position.z, kCentreZ, 1e-3f);
  EXPECT_EQ(radar.allyMask, t->friendMask);
  EXPECT_EQ(radar.enemyMask, t->enemyMask);

  HudVehicleState state;
  ASSERT_TRUE(TrovHudState(t, &state));
  EXPECT_EQ(state.chassisId, kChassis);
  EXPECT_EQ(state.enemyMask, t->enemyMask);
  EXPECT_FLOAT_EQ(state.fuel, 0.25f);
  EXPECT_FLOAT_EQ(state.heat, 0.4f);
  EXPECT_TRUE(state.shutDown);
  EXPECT_EQ(state.weaponCount, t->weaponsMounted);
  EXPECT_EQ(state.hasWeapons, t->weaponsMounted > 0);

  QTrovDevInfo info;
  ASSERT_TRUE(TrovGetDevInfo(t, &info));
  EXPECT_STREQ(info.name, "walker01");
  EXPECT_EQ(info.position[0], static_cast<int>(kCentreX));
  EXPECT_EQ(info.position[2], static_cast<int>(kCentreZ));
  EXPECT_FALSE(info.jumping);
  EXPECT_FLOAT_EQ(info.legs[0], 1.0f);

  // The type builds its HUD on first request, once.
  CQHud* hud = TrovGetHud(t);
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(TrovGetHud(t), hud);
  EXPECT_TRUE(TrovTypeHasHud(t));
}

// A type with a HUD: the Trov answers it, and taking the camera binds it.
TEST_F(TrovLinksTest, TakingTheCameraBindsTheTypesHud) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  CQHud* hud = new CQHud(nullptr);
  t->data->hud = hud;
  EXPECT_EQ(TrovGetHud(t), hud);
  EXPECT_TRUE(TrovTypeHasHud(t));
  EXPECT_EQ(hud->vehicle, nullptr);
  TrovTakeCamera(t);
  EXPECT_EQ(hud->vehicle, t);
  t->data->hud = nullptr;
  delete hud;
}

TEST_F(TrovLinksTest, AiAnswersAndFuelStayInRange) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  struct Case {
    float fuel, kept;
  };
  for (const Case& c : {Case{0.5f, 0.5f}, Case{1.0f, 1.0f}, Case{1.7f, 1.0f}, Case{-0.3f, 0.0f}}) {
    TrovSetJumpJetFuel(t, c.fuel);
    EXPECT_FLOAT_EQ(t->jetFuel, c.kept);
  }
  ASSERT_GT(t->maxSpeed, 0.0f);
  for (float f : {0.0f, 0.5f, 1.0f, -0.5f}) EXPECT_FLOAT_EQ(TrovSpeedOfFraction(t, f), f * t->maxSpeed);
  // Cues outside the type's table are refused; none is playing.
  for (int cue : {-1, 0, 12, 24, 25, 1000}) {
    TrovStopCue(t, cue);
    EXPECT_FALSE(TrovCueRunning(t, cue));
  }
}

// The mission's player Trov: the player controller drives it, the type data's
// use the caller acquired passes to the Trov, and deleting it gives the use back.
TEST_F(TrovLinksTest, PlayerTrovIsMadeWithThePlayerController) {
  ground(0.0f);
  CQTrovData* keep = data();  // held so the type data outlives the Trov
  ASSERT_NE(keep, nullptr);
  const int uses = keep->useCount;
  CQTrovSlot slot(kChassis, nullptr, 0);
  CQTrov* t = TrovCreatePlayer(data(), &slot, "player");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(keep->useCount, uses + 1);
  EXPECT_STREQ(t->name, "player");
  EXPECT_EQ(t->config, keep->GetConfiguration(0));
  ASSERT_NE(CQPlayerTrovController::Instance(), nullptr);
  EXPECT_EQ(t->controller, static_cast<CQController*>(CQPlayerTrovController::Instance()));
  EXPECT_EQ(CQPlayerTrovController::Instance()->vehicle, static_cast<CQVehicle*>(t));
  const float at[3] = {kCentreX, 20.0f, kCentreZ};
  TrovPlace(t, at, kPi);
  QVec3 p{0, 0, 0};
  ASSERT_TRUE(TrovWorldPosition(t, &p));
  EXPECT_NEAR(p.y, 0.0f, 0.05f);
  TrovDelete(t);
  EXPECT_EQ(keep->useCount, uses);
  EXPECT_EQ(CQPlayerTrovController::Instance()->vehicle, nullptr);
  CQPlayerTrovController::Destroy();
  keep->Release();
}

}  // namespace
}  // namespace walkertest
