// The fixture mission end to end, headless: loaded on the loader thread,
// launched, played and unloaded, twice in a row.
#include <gtest/gtest.h>

#include "golden.h"
#include "CameraManager.h"
#include "Hud.h"
#include "HudRoot.h"
#include "frame_shots.h"
#include "mission_harness.h"
#include "player_trov.h"
#include "plat_video_test.h"

namespace {

using missionharness::MissionRun;
using missionharness::PlayerTrovRun;

TEST_F(PlayerTrovRun, LoadsLaunchesPlaysAndUnloadsTwice) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(LoadOnLoaderThread());
    EXPECT_EQ(gUnload.CurrentDatabase(), 0);
    ASSERT_NE(gUnload.world, nullptr);
    ASSERT_NE(gUnload.camera, nullptr);
    EXPECT_EQ(gJetCeiling, 160.0f);
    EXPECT_EQ(gUnload.Environment().fogPresent, 1);
    EXPECT_EQ(gAmbientTemperature, 25.0f);
    ASSERT_TRUE(LaunchAndPlay(300, 33));
    EXPECT_EQ(host.vehiclesMade, round + 1);
    EXPECT_EQ(host.launchedAt[2], -170.0f);
    ASSERT_NE(Player(), nullptr);
    EXPECT_NEAR(gUnload.Clock(), 300 * 0.033f, 0.05f);
    // Faded in well before the end of ten seconds.
    EXPECT_EQ(MissionFadeOverlay().done, 1);
    EXPECT_EQ(MissionFadeOverlay().progress, 0.0);
    core.Exit();
    ASSERT_TRUE(gUnload.UnloadMission(true));
    EXPECT_EQ(gUnload.CurrentDatabase(), -1);
    EXPECT_EQ(gUnload.world, nullptr);
    EXPECT_EQ(gwListCount(kGwListAll), 0);
    EXPECT_EQ(host.vehiclesDeleted, host.vehiclesMade);
    EXPECT_EQ(Player(), nullptr);
    EXPECT_EQ(host.setBalance, 0);
  }
}

// The fixture world seen from the player's Trov: half faded in, then fully.
TEST_F(PlayerTrovRun, SoftwareFramesFadeInFromBlack) {
  ASSERT_TRUE(LoadOnLoaderThread());
  ASSERT_TRUE(LaunchAndPlay(0, 33));
  missiontest::expectFrameShots(core, {{50, "fade_mid.trg"}, {100, "fade_done.trg"}});
  EXPECT_EQ(MissionFadeOverlay().done, 1);
}

// Pixel doubling (in-game video mode 3) runs no fade step: the first frame
// already shows the world.
TEST_F(PlayerTrovRun, PixelDoublingShowsTheFirstFrameWithoutAFade) {
  ASSERT_TRUE(LoadOnLoaderThread());
  const int savedMode = DetailGetInGameVMode();
  DetailSetInGameVMode(3);
  ASSERT_TRUE(LaunchAndPlay(1, 33));
  ASSERT_NE(core.Renderer(), nullptr);
  EXPECT_EQ(core.Renderer()->Kind(), 1);
  std::vector<uint16_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(platTestFrontBuffer(&px, &w, &h));
  EXPECT_EQ(trovtest::compareGolden(std::string(TROV_MISSION_GOLDEN_DIR) + "/doubled_first.trg", px, w, h), 0);
  core.Exit();
  DetailSetInGameVMode(savedMode);
}

// A multiplayer game on the software renderer at object detail 2 drops the
// headquarters and crew trees, the vehicle templates' models and the clutter.
TEST_F(MissionRun, LowDetailMultiplayerCullsTheScene) {
  tree.write("game/c1.gs", missionharness::fixtureScene("c1") +
                               "NewObject3D mobilehq\nNewObject3D hq_part\nFindNode mobilehq\nAddChild hq_part\n"
                               "NewObject3D the_dude03\nNewObject3D tiny_rock.flt\nNewObject3D large_rock.flt\n"
                               "NewObject3D apc\nNewObject3D apc_body\nFindNode apc\nAddChild apc_body\n");
  const int savedDetail = DetailGetObjectLOD();
  DetailSetObjectLOD(2);
  engine.game.typeId = kGameMultiplayer;
  ASSERT_TRUE(LoadOnLoaderThread());
  for (const char* gone : {"mobilehq", "the_dude03", "tiny_rock.flt"})
    EXPECT_EQ(gwListFindByName(kGwListAll, gone), nullptr) << gone;
  gwNode* apc = gwListFindByName(kGwListAll, "apc");
  ASSERT_NE(apc, nullptr);
  EXPECT_EQ(apc->childCount, 0);
  EXPECT_NE(gwListFindByName(kGwListAll, "large_rock.flt"), nullptr);
  EXPECT_NE(gwListFindByName(kGwListAll, "marker"), nullptr);
  EXPECT_EQ(host.vehiclesMade, 0);
  DetailSetObjectLOD(savedDetail);
}

TEST_F(MissionRun, LaunchWithoutThePlayerRecordFails) {
  tree.write(missionharness::kFixtureVehicleFile, "someone_else ( 0 ( 0 0 0 ) 0 2 )\n");
  ASSERT_TRUE(LoadOnLoaderThread());
  EXPECT_FALSE(gUnload.Launch());
  EXPECT_EQ(host.vehiclesMade, 0);
}

TEST_F(MissionRun, ABrokenSceneScriptFailsTheLoadAndLeavesNoWorld) {
  tree.write("game/c1.gs", "NewWorld world1\nNoSuchWord at all\n");
  EXPECT_FALSE(LoadOnLoaderThread());
  EXPECT_EQ(gUnload.CurrentDatabase(), -1);
  EXPECT_EQ(gUnload.world, nullptr);
  EXPECT_EQ(host.setBalance, 0);
  // The briefing refuses the launch and unloads: the loader's handles close.
  EXPECT_FALSE(gUnload.UnloadMission(true));
  EXPECT_FALSE(gUnload.LoadSucceeded());
}

}  // namespace

namespace {

// The launch makes the player's Trov of the first slot's chassis, stands it on
// the fixture's ground at the record's place, shut down until the Core State
// powers it up, with the camera following it and the type's HUD bound to it.
TEST_F(PlayerTrovRun, TheLaunchedMissionHoldsTheRealPlayerTrov) {
  ASSERT_TRUE(LoadOnLoaderThread());
  ASSERT_TRUE(gUnload.Launch());
  CQTrov* trov = Player();
  ASSERT_NE(trov, nullptr);
  EXPECT_EQ(TrovChassisId(trov), 5);
  EXPECT_STREQ(trov->name, "player");
  EXPECT_EQ(trov->controller, static_cast<CQController*>(CQPlayerTrovController::Instance()));
  EXPECT_EQ(GamePlayerVehicle(), static_cast<CQVehicle*>(trov));
  EXPECT_EQ(CameraFollowedVehicle(), static_cast<CQVehicle*>(trov));
  EXPECT_EQ(TrovGetHud(trov), trov->data->GetHud());
  if (CQHud* hud = TrovGetHud(trov)) {
    EXPECT_EQ(hud->vehicle, trov);
  }
  ASSERT_NE(trov->node, nullptr);
  EXPECT_EQ(gwNodeGetRoot(trov->node), gUnload.world);
  QVec3 p{0, 0, 0};
  ASSERT_TRUE(TrovWorldPosition(trov, &p));
  // The launch runs the Trov's first update, which settles its stance.
  EXPECT_NEAR(p.x, 200.0f, 0.5f);
  EXPECT_NEAR(p.y, 0.0f, 0.05f);
  EXPECT_NEAR(p.z, -170.0f, 0.5f);
  EXPECT_TRUE(TrovIsShutDown(trov));
  EXPECT_EQ(trov->controlFlags & 1u, 1u);
  EXPECT_EQ(trov->teamMask, TeamMaskOfSpec(1));
}

// The frame draws the zoom window's magnified view over the world once the
// player opens it, around the reticle at the centre of the screen.
TEST_F(PlayerTrovRun, AnOpenZoomWindowShowsItsViewInTheFrame) {
  ASSERT_TRUE(LoadOnLoaderThread());
  ASSERT_TRUE(LaunchAndPlay(110, 33));
  CQTrov* trov = Player();
  ASSERT_NE(trov, nullptr);
  ASSERT_NE(TrovGetHud(trov), nullptr);
  // The mission starts the Trov shut down, its HUD dark: power it up first.
  trov->SetShutdown(false);
  for (int i = 0; i < 90; ++i) {
    platTestAdvanceClock(33);
    qUtlClockTick();
    ASSERT_FALSE(core.Frame());
  }
  ASSERT_FALSE(TrovIsShutDown(trov));
  auto zoomCorner = [] {
    std::vector<uint16_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(platTestFrontBuffer(&px, &w, &h));
    std::vector<uint16_t> corner;
    for (int y = 200; y < 280 && y < h; ++y)
      for (int x = 280; x < 360 && x < w; ++x) corner.push_back(px[static_cast<size_t>(y) * w + x]);
    return corner;
  };
  const std::vector<uint16_t> closed = zoomCorner();
  // The player's controller follows the zoom key, which no key map binds
  // here: a plain controller leaves the window as the HUD is told.
  CQController* playerController = trov->controller;
  CQController still;
  trov->controller = &still;
  HudZoomShow(trov, true);
  for (int i = 0; i < 15; ++i) {
    platTestAdvanceClock(33);
    qUtlClockTick();
    ASSERT_FALSE(core.Frame());
  }
  EXPECT_TRUE(HudZoomShown(trov));
  const std::vector<uint16_t> open = zoomCorner();
  size_t changed = 0;
  for (size_t i = 0; i < open.size(); ++i) changed += open[i] != closed[i];
  EXPECT_GT(changed, open.size() / 8) << "the magnified view fills the window";
  trov->controller = playerController;
  core.Exit();
}

}  // namespace
