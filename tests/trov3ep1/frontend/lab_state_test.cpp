// The vehicle lab pushed headless with a pilot, a small game record and a
// small inventory over a fixture lab dialog: pushing and refusing, slot
// switching and accepting with the inventory's chassis counts, the page
// controls, the labels of the current configuration, the accept icon, the
// engine commands, the stock-only flag, naming and storing configurations,
// export and import through the chooser, the item list's auto-repeat, and
// the model's turn and tints.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lab_support.h"
#include "qvid.h"

namespace {

using namespace labtest;

TEST_F(Lab, PushNeedsPilotAndInventory) {
  EXPECT_FALSE(CQLabState::Push(nullptr, &inventory, false));
  EXPECT_FALSE(CQLabState::Push(pilot.get(), nullptr, false));
  EXPECT_TRUE(app->Requests().empty());
  EXPECT_EQ(LabStateObject()->Enter(), 0);  // nothing stored
  start({kSphere});
  EXPECT_EQ(app->Described(), (std::vector<std::string>{"Push:Lab State"}));
  EXPECT_STREQ(LabStateObject()->Name(), "Lab State");
  EXPECT_TRUE(dialog().Loaded());
  EXPECT_EQ(dialog().Page(), kLabPageChassis);
}

TEST_F(Lab, SlotSwitchingAndAcceptingKeepTheChassisCounts) {
  const int sphere = chassisCount(kSphere), clan = chassisCount(kClan);
  start({kSphere, kClan});
  // The edited slot's chassis is in the inventory while it is edited.
  EXPECT_EQ(chassisCount(kSphere), sphere + 1);
  dialog().OnCommand(9, 1, 0);
  EXPECT_EQ(LabStateObject()->CurrentSlot(), 1);
  EXPECT_EQ(chassisCount(kSphere), sphere);
  EXPECT_EQ(chassisCount(kClan), clan + 1);
  dialog().OnCommand(9, 1, 0);  // the same slot again
  EXPECT_EQ(chassisCount(kClan), clan + 1);
  dialog().OnCommand(11, 1, 0);  // no fourth slot
  EXPECT_EQ(LabStateObject()->CurrentSlot(), 1);
  dialog().OnCommand(8, 1, 0);
  dialog().OnCommand(9, 1, 0);
  dialog().OnCommand(8, 1, 0);
  EXPECT_EQ(chassisCount(kSphere), sphere + 1);
  EXPECT_EQ(chassisCount(kClan), clan);
  dialog().OnCommand(9, 1, 0);
  app->ClearRequests();
  ASSERT_TRUE(dialog().pageIcons[6].enabled);
  dialog().OnCommand(6, 1, 0);  // accept while slot 1 is edited: its chassis is in use
  EXPECT_EQ(chassisCount(kSphere), sphere);
  EXPECT_EQ(chassisCount(kClan), clan);
  EXPECT_EQ(app->Described(), (std::vector<std::string>{"Pop:4"}));
}

TEST_F(Lab, SlotIconsFollowTheSlotCount) {
  for (int slots : {1, 2, 4}) {
    SCOPED_TRACE(slots);
    std::vector<int> chassis(static_cast<size_t>(slots), kSphere);
    start(chassis);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dialog().slotIcons[static_cast<size_t>(i)].IsHidden(), i >= slots) << i;
    EXPECT_EQ(dialog().slotIcons[0].Chassis(), kSphere);
    EXPECT_TRUE(dialog().slotIcons[0].Selected());
    LabStateObject()->Exit();
    entered = false;
  }
}

// The lab paints its floor on black and gives the mission behind it its own
// clear colour back, so the battle launched afterwards keeps its sky.
TEST_F(Lab, LeavingGivesBackTheClearColour) {
  constexpr uint16_t kSky = 0x655F;
  qVidSetClearColor(kSky);
  start({kSphere});
  EXPECT_EQ(qVidGetClearColor(), 0);
  LabStateObject()->Exit();
  entered = false;
  EXPECT_EQ(qVidGetClearColor(), kSky);
}

TEST_F(Lab, PagesShowTheirControls) {
  start({kSphere});
  EXPECT_FALSE(dialog().chassisList.IsHidden());
  EXPECT_FALSE(dialog().configList.IsHidden());
  EXPECT_TRUE(dialog().critical.IsHidden());
  EXPECT_EQ(dialog().panelLeft.style, 2);
  EXPECT_STREQ(dialog().currentChassis.labels[0][0]->GetText(), "Current Chassis");
  dialog().OnCommand(3, 1, 0);
  EXPECT_TRUE(dialog().chassisList.IsHidden());
  EXPECT_FALSE(dialog().critical.IsHidden());
  EXPECT_FALSE(dialog().loadout.IsHidden());
  EXPECT_EQ(dialog().panelLeft.style, 1);
  EXPECT_STREQ(dialog().currentChassis.labels[0][0]->GetText(), "'Trov Loadout");
  dialog().OnCommand(4, 1, 0);
  EXPECT_TRUE(dialog().critical.IsHidden());
  EXPECT_FALSE(dialog().grouped.IsHidden());
  EXPECT_STREQ(dialog().currentChassis.labels[0][0]->GetText(), "Weapon Grouping");
  // Five group headers, one selected.
  EXPECT_EQ(dialog().grouped.Count(), 5);
  EXPECT_EQ(dialog().grouped.Selected(), 0);
  for (size_t i : {1u, 2u, 5u}) EXPECT_TRUE(dialog().pageIcons[i].IsHidden());
}

TEST_F(Lab, LabelsAndTheAcceptIcon) {
  start({kSphere, kLight});
  // The slot got the first buildable configuration; the hidden one is not listed.
  ASSERT_NE(LabCurrentConfig(), nullptr);
  EXPECT_EQ(configRows(), (std::vector<std::string>{"Warden"}));
  EXPECT_EQ(dialog().configList.Selected(), 0);
  EXPECT_EQ(secondLabel(), "Lanterjack: Warden");
  LabCurrentConfig()->modified = 1;
  dialog().Refresh();
  EXPECT_EQ(secondLabel(), "Lanterjack: Warden (modified)");
  EXPECT_EQ(dialog().configList.Selected(), -1);
  EXPECT_TRUE(dialog().pageIcons[6].enabled);
  // Over the tonnage by more than 0.1 tons: no way out.
  LabCurrentConfig()->engine.SetByRating(400);
  dialog().Refresh();
  EXPECT_FALSE(dialog().pageIcons[6].enabled);
  // Choosing "No 'Trov" for the lancemate slot empties it.
  dialog().OnCommand(9, 1, 0);
  ASSERT_GT(dialog().chassisList.Count(), 0);
  EXPECT_EQ(dialog().chassisList.items[0].text, "No 'Trov");
  EXPECT_EQ(dialog().chassisList.ChassisAt(0), -1);
  LabCurrentConfig()->modified = 0;
  dialog().chassisList.SendCommand(10, 0);
  EXPECT_EQ(LabCurrentSlot()->chassis, -1);
  dialog().Refresh();
  EXPECT_EQ(secondLabel(), "None Selected");
  EXPECT_FALSE(dialog().pageIcons[3].enabled);
  EXPECT_FALSE(dialog().pageIcons[6].enabled);  // slot 0 is still over its tonnage
}

TEST_F(Lab, ChangingAModifiedChassisAsksFirst) {
  start({kSphere});
  LabCurrentConfig()->modified = 1;
  const int light = [&] {
    for (int i = 0; i < dialog().chassisList.Count(); ++i)
      if (dialog().chassisList.ChassisAt(i) == kLight) return i;
    return -1;
  }();
  ASSERT_GE(light, 0);
  platTestAnswerBoxes({2});  // Cancel
  dialog().chassisList.SendCommand(10, light);
  EXPECT_EQ(LabCurrentSlot()->chassis, kSphere);
  ASSERT_NE(LabCurrentConfig(), nullptr);
  platTestAnswerBoxes({1});
  dialog().chassisList.SendCommand(10, light);
  EXPECT_EQ(LabCurrentSlot()->chassis, kLight);
  EXPECT_EQ(LabStateObject()->PendingChassis(), kLight);
}

TEST_F(Lab, ChassisSortByNameOrTonnage) {
  inventory.AddChassis(kClan);
  start({kSphere});
  auto order = [&] {
    std::vector<int> out;
    for (int i = 0; i < dialog().chassisList.Count(); ++i) out.push_back(dialog().chassisList.ChassisAt(i));
    return out;
  };
  EXPECT_EQ(order(), (std::vector<int>{kClan, kSphere, kLight}));
  dialog().OnCommand(32, 1, 0);
  EXPECT_EQ(order(), (std::vector<int>{kLight, kClan, kSphere}));  // 40, then 50 and 50 by id
  dialog().OnCommand(31, 1, 0);
  EXPECT_EQ(order(), (std::vector<int>{kClan, kSphere, kLight}));
}

TEST_F(Lab, EngineCommandsAndTheStockOnlyFlag) {
  start({kSphere});
  CQTrovConfig* K = LabCurrentConfig();
  ASSERT_NE(K, nullptr);
  const int rating = K->engine.GetRating();
  dialog().OnCommand(19, 1, 0);
  EXPECT_EQ(K->engine.GetRating(), rating + 5);
  EXPECT_TRUE(K->modified);
  dialog().OnCommand(20, 1, 0);
  EXPECT_EQ(K->engine.GetRating(), rating);
  dialog().OnCommand(21, 1, 0);
  EXPECT_EQ(K->engine.xl, 1);
  dialog().OnCommand(22, 1, 0);
  EXPECT_EQ(K->engine.xl, 0);
  LabStateObject()->Exit();
  entered = false;

  // Stock only: no engine changes, no user configurations listed.
  auto* mine = new CQTrovConfig(kSphere, "Mine");
  mine->user = 1;
  store(kSphere)->Add(mine);
  start({kSphere}, kGameCampaign, true);
  K = LabCurrentConfig();
  ASSERT_NE(K, nullptr);
  const int before = K->engine.GetRating();
  for (int id : {19, 20, 21, 22}) dialog().OnCommand(id, 1, 0);
  EXPECT_EQ(K->engine.GetRating(), before);
  EXPECT_EQ(K->engine.xl, 0);
  EXPECT_EQ(configRows(), (std::vector<std::string>{"Warden"}));
  EXPECT_FALSE(dialog().configList.saveButton.enabled);
}

TEST_F(Lab, NameCommits) {
  auto* mine = new CQTrovConfig(kSphere, "Bramble");
  mine->user = 1;
  store(kSphere)->Add(mine);
  start({kSphere});
  CQLabNameEdit& edit = dialog().nameEdit;
  // Save under an existing name: a copy is appended and named in new-name mode.
  dialog().OnCommand(16, 1, 0);
  ASSERT_TRUE(edit.Open());
  EXPECT_EQ(edit.mode, CQLabNameEdit::kNewName);
  EXPECT_EQ(store(kSphere)->Count(), 4);
  // A stock name: refused with its message, the editor stays open, the command is dropped.
  edit.SetText("Warden");
  dialog().OnCommand(3, 1, 0);
  EXPECT_TRUE(edit.Open());
  EXPECT_EQ(dialog().Page(), kLabPageChassis);
  EXPECT_STREQ(dialog().messageArea.GetText(), "Can't overwrite non-user configuration");
  // A user name: asked; Cancel keeps the editor open.
  edit.SetText("Bramble");
  platTestAnswerBoxes({2});
  EXPECT_FALSE(edit.Commit(false));
  EXPECT_TRUE(edit.Open());
  // OK: the other "Bramble" goes, the copy takes the name, the store is written.
  platTestAnswerBoxes({1});
  EXPECT_TRUE(edit.Commit(false));
  EXPECT_FALSE(edit.Open());
  EXPECT_EQ(store(kSphere)->Count(), 3);
  EXPECT_EQ(LabCurrentConfig()->name, "Bramble");
  CQTrovConfigStore reread(kSphere, 0);
  ASSERT_TRUE(reread.Load());
  ASSERT_NE(reread.FindByName("Bramble"), nullptr);
  EXPECT_EQ(configRows(), (std::vector<std::string>{"Warden", "Bramble"}));
  EXPECT_EQ(dialog().configList.Selected(), 1);

  // Saving then giving an empty name removes the new copy.
  dialog().OnCommand(16, 1, 0);
  ASSERT_TRUE(edit.Open());
  edit.SetText("");
  EXPECT_TRUE(edit.Commit(false));
  EXPECT_EQ(store(kSphere)->Count(), 3);

  // Rename a user configuration; then delete it: no row stays marked.
  dialog().configList.SendCommand(10, 1);
  EXPECT_EQ(LabCurrentConfig()->name, "Bramble");
  dialog().OnCommand(14, 1, 0);
  ASSERT_TRUE(edit.Open());
  edit.SetText("Thistle");
  EXPECT_TRUE(edit.Commit(false));
  EXPECT_NE(store(kSphere)->FindByName("Thistle"), nullptr);
  EXPECT_EQ(LabCurrentConfig()->name, "Thistle");
  // The slot's copy is renamed with the stored one; delete the stored one.
  dialog().OnCommand(15, 1, 0);
  EXPECT_EQ(store(kSphere)->FindByName("Thistle"), nullptr);
  EXPECT_EQ(configRows(), (std::vector<std::string>{"Warden"}));
  EXPECT_EQ(dialog().configList.Selected(), -1);  // "Warden" is not the slot's configuration
}

TEST_F(Lab, ExportAndImportThroughTheChooser) {
  start({kSphere});
  ASSERT_NE(LabCurrentConfig(), nullptr);
  // Ctrl+X: the chooser offers chassis_configuration; a typed name replaces it.
  chooserScript().push_back([](CQLoadSaveDialog* d) {
    EXPECT_STREQ(d->field.GetText(), "lanterjack_Warden");
    d->field.SetText("Harbour");
    d->OnCommand(0, 1, 0);
  });
  platTestInjectKey(0x1D, true);
  platTestInjectKey(0x2D, true);
  LabStateObject()->Update();
  platTestInjectKey(0x2D, false);
  platTestInjectKey(0x1D, false);
  LabStateObject()->Update();
  ASSERT_TRUE(std::filesystem::exists(tree.game() / "configs" / "Harbour.t3c"));
  // Ctrl+I: the file comes back; "Warden" is taken, so it is renamed.
  chooserScript().push_back([](CQLoadSaveDialog* d) {
    EXPECT_EQ(d->files.Count(), 1);
    EXPECT_STREQ(d->field.GetText(), "Harbour");
    d->OnCommand(0, 1, 0);
  });
  const int before = store(kSphere)->Count();
  platTestInjectKey(0x1D, true);
  platTestInjectKey(0x17, true);
  LabStateObject()->Update();
  platTestInjectKey(0x17, false);
  platTestInjectKey(0x1D, false);
  LabStateObject()->Update();
  ASSERT_EQ(store(kSphere)->Count(), before + 1);
  const std::string name = store(kSphere)->At(before)->name;
  EXPECT_EQ(name.rfind("Warden", 0), 0u);
  EXPECT_NE(name, "Warden");
  EXPECT_TRUE(chooserScript().empty());
}

TEST_F(Lab, ItemListArrowsRepeatWhileHeld) {
  start({kSphere});
  dialog().OnCommand(3, 1, 0);
  dialog().OnCommand(24, 1, 0);  // equipment: armour is not listed there
  CQLabLoadoutList& list = dialog().loadout;
  for (int i = 0; i < 20; ++i) list.AddRow("Row", i);
  list.Layout();
  const int made = list.widgetsMade;  // once per list size; scrolling makes none
  const int visible = list.last - list.first;
  ASSERT_GT(visible, 0);
  ASSERT_TRUE(list.hasDown);
  const int ax = list.down.GetX() + 2, ay = list.down.GetY() + 2;
  // (frame seconds, first row after it): click, 0.5 s delay, then every 0.15 s.
  twodtest::mouseScript().clear();
  twodtest::queueMouse({twodtest::mouseAt(ax, ay, kQTwoDButtonPressed)});
  frame(dialog(), 0.0f);
  list.ClickArrow(2);  // the click itself
  EXPECT_EQ(list.first, 1);
  struct Step {
    float seconds;
    int first;
  };
  for (const Step s : {Step{0.3f, 1}, Step{0.25f, 1}, Step{0.02f, 2}, Step{0.1f, 2}, Step{0.06f, 3}, Step{0.16f, 4}}) {
    twodtest::queueMouse({twodtest::mouseAt(ax, ay, kQTwoDButtonHeld)});
    frame(dialog(), s.seconds);
    EXPECT_EQ(list.first, s.first) << s.seconds;
  }
  // Released (a frame without time lets the release reach the list): the
  // timer starts over.
  twodtest::queueMouse({twodtest::mouseAt(ax, ay, 0), twodtest::mouseAt(ax, ay, 0)});
  frame(dialog(), 0.0f);
  frame(dialog(), 0.6f);
  EXPECT_EQ(list.first, 4);
  EXPECT_FLOAT_EQ(list.repeatTimer, CQLabItemList::kRepeatDelay);
  // Scroll is clamped to 0 .. the row count.
  list.Scroll(-100);
  EXPECT_EQ(list.first, 0);
  list.Scroll(1000);
  EXPECT_EQ(list.first, list.RowCount());
  EXPECT_EQ(list.widgetsMade, made);
}

TEST(LabWorld, TurnStaysWithinAHalfTurnEitherWay) {
  float angle = 0.0f;
  for (int i = 0; i < 100000; ++i) {
    angle = LabTurn(angle, 0.05f);
    ASSERT_LE(angle, 3.1415927f);
    ASSERT_GE(angle, -3.1415927f);
  }
  EXPECT_NEAR(LabTurn(3.1f, 0.1f), 3.1f + 0.08f - 6.2831855f, 1e-5);
  EXPECT_NEAR(LabTurn(0.0f, 1.0f), 0.8f, 1e-6);
}

TEST(LabWorld, TintsByZone) {
  struct Case {
    int zone;
    std::vector<std::pair<std::string, float>> tints;
  };
  const std::vector<Case> cases = {
      {1, {{"torso", 0.3f}, {"head", 0.3f}, {"larm", 0.0f}, {"rarm", 0.0f}}},
      {7, {{"torso", 0.3f}, {"head", 0.3f}, {"larm", 0.0f}, {"rarm", 0.0f}}},
      {2, {{"larm", 0.3f}}},
      {3, {{"rarm", 0.3f}}},
      {4, {{"lthigh", 0.3f}, {"lfoot", 0.3f}}},
      {5, {{"rthigh", 0.3f}, {"rfoot", 0.3f}}},
      {6, {}},
      {-1, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, float>> got;
    for (const LabTint& t : LabHighlightTable(c.zone)) got.emplace_back(t.node, t.factor);
    EXPECT_EQ(got, c.tints) << c.zone;
  }
}

}  // namespace
