// The mission-flow screens pictured with the files the game ships: the
// salvage screen between a campaign's missions and the briefing of c1's
// instant action with every marker group shown, loading and loaded.
#include <gtest/gtest.h>

#include "BriefingDialog.h"
#include "BriefingLocators.h"
#include "CampaignGame.h"
#include "GameState.h"
#include "Inventory.h"
#include "MissionLoad.h"
#include "MissionMap.h"
#include "SalvageState.h"
#include "Waynet.h"
#include "flow_support.h"
#include "gcls.h"
#include "qrndr.h"
#include "qvid.h"
#include "shipped_support.h"

namespace {

// The record of c1's instant-action mission, which has its own briefing.
class IaGame : public flowtest::FlowGame {
 public:
  const char* GetMissionName() override { return "ia1"; }
};

// Each picture from the loose files, then from the reader archive alone.
class ShippedFlow : public flowtest::FlowTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    // Locators draw as they update: into this test's back buffer.
    qRndrSetTarget(qVidGetBackBufferPixels(), qVidGetScreenRect(), qVidGetBitsPerPixel(), qVidGetBackBufferPitch());
  }
};

TEST_P(ShippedFlow, SalvagePicture) {
  shippedtest::ShippedData shipped(tree, GetParam());
  ASSERT_TRUE(shipped.fontsLoaded);
  ASSERT_EQ(shipped.archiveOpened, GetParam());
  game.type = kGameCampaign;
  game.items.AddChassis(3);
  game.items.AddChassis(7);
  game.pendingSalvage.AddChassis(5);
  CQSalvageDialog dialog;
  ASSERT_TRUE(dialog.bound);
  clearBack();
  frame(dialog);
  frame(dialog);
  expectGolden("shipped_salvage");
}

TEST_P(ShippedFlow, BriefingPictureWithEveryMarkerGroup) {
  shippedtest::ShippedData shipped(tree, GetParam());
  ASSERT_TRUE(shipped.fontsLoaded);
  ASSERT_EQ(shipped.archiveOpened, GetParam());
  // The loose briefing file is read from the reader's folder.
  if (!GetParam()) tree.write("data/common/qrdr/briefing.qrd", trovtest::readFile(tree.game() / "briefing.qrd"));
  ASSERT_TRUE(MapLoadAll("maps.qrd"));
  IaGame ia;
  ia.type = kGameInstantAction;
  host.game = &ia;
  // The mission's waynet as its net file places the nav point the waypoint
  // stands on, and the scene that lets the waypoint move and draw.
  CQWaynet waynet("waynet_ia1", 0);
  const QVec3 bravo{496.0f, 0.0f, -680.0f};
  waynet.AddNav(new CQNavPoint("Bravo", "Bravo", &bravo, nullptr, 0, false, true, false, false, false, false));
  gUnload.SetWaynet(&waynet);
  gClsSceneInit();
  auto* briefing = new CQBriefingDialog("brief_c1ia1");
  briefing->Script().Start();
  ASSERT_TRUE(briefing->ButtonsBound());
  EXPECT_FALSE(briefing->mapView.IsHidden()) << "c1ia1's map";
  // Every marker group is made: voice, four cue steps with their shows
  // (four groups of 4, 2, 3 and 2 locators) and the closing cue.
  EXPECT_EQ(briefing->Locators().size(), 11u);
  clearBack();
  for (int i = 0; i < 40; ++i) briefing->Run(0.05f);
  expectGolden("shipped_briefing");
  // Loaded: the plates of instant action come on, the loading plate goes.
  // (The briefing's own frame asks the mission whether it has loaded; no
  // loader runs here, so the dialog's frames are drawn directly.)
  briefing->SetLoaded(true);
  for (int i = 0; i < 2; ++i) {
    qTwoDBeginDraw();
    briefing->CQTwoDScreenDialog::Run(0.05f);
    qTwoDEndDraw();
  }
  expectGolden("shipped_briefing_loaded");
  delete briefing;
  gClsSceneFree();
  gUnload.SetWaynet(nullptr);
  host.game = &game;
  MapFreeAll();
}

INSTANTIATE_TEST_SUITE_P(LooseAndArchived, ShippedFlow, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "ReaderArchive" : "LooseFiles"; });

}  // namespace
