// The lab's lists and panels driven through the dialog: adding from the
// loadout list into the selected zone, taking items out through the
// critical-slot list, zone headers and steps, armour mode with its toggles,
// the data panels' values and fonts, and the configuration list's rows.
#include <gtest/gtest.h>

#include "lab_support.h"

namespace {

using namespace labtest;

class LabLists : public Lab {
 protected:
  // The loadout row of an item kind and index, -1 for none.
  int loadoutRow(int kind, int index) {
    CQLabLoadoutList& list = dialog().loadout;
    for (int i = 0; i < list.RowCount(); ++i)
      if (list.ItemAt(i)->GetKind() == kind && list.ItemAt(i)->GetIndex() == index) return i;
    return -1;
  }
  int criticalRow(const CQInventoryItem* item) {
    CQLabCriticalList& list = dialog().critical;
    for (int i = 0; i < list.RowCount(); ++i)
      if (list.rows[static_cast<size_t>(i)].item == item) return i;
    return -1;
  }
  int jets() {
    CQEquipmentItem key;
    key.type = 11;
    key.variant = 2;
    return inventory.CountOf(&key);
  }
};

TEST_F(LabLists, AddingGoesIntoTheSelectedZoneUnderTheRules) {
  start({kSphere});
  CQTrovConfig* K = LabCurrentConfig();
  ASSERT_NE(K, nullptr);
  K->user = 1;
  dialog().OnCommand(3, 1, 0);
  dialog().OnCommand(24, 1, 0);  // equipment
  EXPECT_TRUE(dialog().loadout.selectEquip.checked);
  EXPECT_FALSE(dialog().engineTable.IsHidden());  // equipment mode leaves room for the engine
  dialog().OnCommand(18, 1, 4);                    // left leg
  EXPECT_EQ(dialog().critical.SelectedZone(), 4);
  EXPECT_TRUE(dialog().partButtons[4].checked);
  const int row = loadoutRow(kItemEquipment, 11);
  ASSERT_GE(row, 0);
  const int before = jets();
  EXPECT_TRUE(dialog().loadout.CanAdd(row));
  dialog().loadout.OnRowActivated(row);
  EXPECT_EQ(K->CountJumpJets(), 1);
  EXPECT_EQ(jets(), before - 1);
  EXPECT_TRUE(K->modified);
  EXPECT_NE(secondLabel().find("(modified)"), std::string::npos);
  // Jump jets never go into the head: the row is greyed and activation does nothing.
  dialog().OnCommand(18, 1, 6);
  const int again = loadoutRow(kItemEquipment, 11);
  EXPECT_FALSE(dialog().loadout.CanAdd(again));
  dialog().loadout.OnRowActivated(again);
  EXPECT_EQ(K->CountJumpJets(), 1);

  // Out again through the critical-slot list: the whole item goes back.
  dialog().OnCommand(18, 1, 4);
  CQInventoryItem* jet = nullptr;
  for (int i = 0; i < K->Count(); ++i)
    if (K->Item(i)->GetKind() == kItemEquipment && K->Item(i)->GetIndex() == 11) jet = K->Item(i);
  ASSERT_NE(jet, nullptr);
  const int jetRow = criticalRow(jet);
  ASSERT_GE(jetRow, 0);
  EXPECT_TRUE(dialog().critical.IsRowEnabled(jetRow));
  dialog().critical.OnRowActivated(jetRow);
  EXPECT_EQ(K->CountJumpJets(), 0);
  EXPECT_EQ(jets(), before);
}

TEST_F(LabLists, ZoneHeadersAndSteps) {
  start({kSphere});
  dialog().OnCommand(3, 1, 0);
  CQLabCriticalList& list = dialog().critical;
  EXPECT_EQ(list.SelectedZone(), 6);  // the head at start
  list.StepZone(-1);
  EXPECT_EQ(list.SelectedZone(), 6);
  list.StepZone(+1);
  EXPECT_EQ(list.SelectedZone(), 1);
  EXPECT_TRUE(dialog().partButtons[1].checked);
  EXPECT_FALSE(dialog().partButtons[0].checked);
  for (int i = 0; i < 10; ++i) list.StepZone(+1);
  EXPECT_EQ(list.SelectedZone(), 5);
  // A header row selects its zone; fixed rows do nothing.
  const int header = list.HeaderOf(2);
  ASSERT_GE(header, 0);
  list.OnRowActivated(header);
  EXPECT_EQ(list.SelectedZone(), 2);
  EXPECT_EQ(list.rows[static_cast<size_t>(header + 1)].kind, kLabFixedRow);
  EXPECT_FALSE(list.IsRowEnabled(header + 1));
  EXPECT_TRUE(list.IsItemRow(header + 1));
  EXPECT_FALSE(list.IsItemRow(header));
  list.OnRowActivated(header + 1);
  EXPECT_EQ(list.SelectedZone(), 2);
  // A stock configuration's items are not offered for removal.
  LabCurrentConfig()->user = 0;
  LabCurrentConfig()->AddEquipment(10, 2, 1)->SetPosition(7);
  list.Rebuild();
  const CQInventoryItem* sink = LabCurrentConfig()->Item(LabCurrentConfig()->Count() - 1);
  const int sinkRow = criticalRow(sink);
  ASSERT_GE(sinkRow, 0);
  EXPECT_FALSE(list.IsRowEnabled(sinkRow));
  EXPECT_EQ(list.rows[static_cast<size_t>(sinkRow)].value, 3);  // the slots it takes
}

TEST_F(LabLists, ArmourModeAndToggles) {
  start({kSphere});
  CQTrovConfig* K = LabCurrentConfig();
  ASSERT_NE(K, nullptr);
  dialog().OnCommand(3, 1, 0);
  dialog().OnCommand(26, 1, 0);
  EXPECT_TRUE(dialog().loadout.armourMode);
  EXPECT_TRUE(dialog().critical.IsHidden());
  EXPECT_FALSE(dialog().armour.IsHidden());
  EXPECT_TRUE(dialog().partButtons[0].IsHidden());
  EXPECT_TRUE(dialog().engineTable.IsHidden());
  // Labels: type, points, unassigned; distribute enabled while they differ.
  EXPECT_STREQ(dialog().armour.Label(3)->GetText(), "Standard");
  EXPECT_STREQ(dialog().armour.Label(4)->GetText(), "64 pts");
  EXPECT_STREQ(dialog().armour.Label(6)->GetText(), "64 pts");
  EXPECT_TRUE(dialog().armour.distribute.enabled);
  // The head's toggle (first in the layout) steps up, down, and at 0 marks nothing.
  CQLabArmorToggle& head = dialog().armour.toggles[0];
  ASSERT_EQ(head.location, 6);
  K->modified = 0;
  head.Step(+1);
  EXPECT_EQ(K->armour[6], 1);
  EXPECT_TRUE(K->modified);
  head.Step(-1);
  K->modified = 0;
  head.Step(-1);
  EXPECT_EQ(K->armour[6], 0);
  EXPECT_FALSE(K->modified);
  // Distribute, then take half a ton off.
  dialog().armour.Distribute();
  EXPECT_EQ(LabArmourAssigned(K), 64);
  EXPECT_FALSE(dialog().armour.distribute.enabled);
  dialog().armour.Remove();
  EXPECT_FLOAT_EQ(K->armourTons, 3.5f);
  EXPECT_EQ(LabArmourAssigned(K), 56);
  EXPECT_STREQ(dialog().armour.Label(4)->GetText(), "56 pts");
  // Back to the item lists.
  dialog().OnCommand(25, 1, 0);
  EXPECT_FALSE(dialog().critical.IsHidden());
  EXPECT_TRUE(dialog().armour.IsHidden());
}

TEST_F(LabLists, DataPanels) {
  start({kSphere});
  CQTrovConfig* K = LabCurrentConfig();
  ASSERT_NE(K, nullptr);
  K->engine.SetByRating(20);
  dialog().Refresh();
  EXPECT_STREQ(dialog().trovData.Value(0), " 18.0");
  EXPECT_STREQ(dialog().trovData.Value(1), " 13.5");
  EXPECT_STREQ(dialog().trovData.Value(3), " 50.0");
  EXPECT_STREQ(dialog().chassisData.Value(9), " 50.0");
  EXPECT_STREQ(dialog().chassisData.Value(4), " 4.0");
  EXPECT_STREQ(dialog().engineTable.Value(0), "20");
  EXPECT_STREQ(dialog().engineTable.Value(2), "Standard");
  EXPECT_EQ(dialog().trovData.endoSteel.Current(), 0);
  // Rows 8 and 9 of the chassis panel stand one and a half spacings, then one, below row 7.
  const CQLabChassisDataPanel& c = dialog().chassisData;
  EXPECT_EQ(c.rows[8]->label.GetY() - c.rows[7]->label.GetY(), c.spacingY * 3 / 2);
  EXPECT_EQ(c.rows[9]->label.GetY() - c.rows[8]->label.GetY(), c.spacingY);
}

TEST_F(LabLists, ConfigurationRowsShowWhatTheInventoryCannotSupply) {
  auto* big = new CQTrovConfig(kSphere, "Longreach");
  big->engine.SetByRating(200);
  big->AddEquipment(12, 2, 1);  // MASC, which the inventory lacks
  big->modified = 0;
  store(kSphere)->Add(big);
  start({kSphere});
  EXPECT_EQ(configRows(), (std::vector<std::string>{"Warden", "Longreach  (incomplete)"}));
  LabStateObject()->Exit();
  entered = false;
  CQInventory everything(true);
  everything.FillWithEverything();
  inventory.Clear();
  inventory.AddAll(&everything);
  record.reset();
  // An unlimited inventory supplies everything.
  record = std::make_unique<TestRecord>(pilot.get(), std::vector<int>{kSphere}, kGameCampaign);
  pilot->current = record.get();
  ASSERT_TRUE(CQLabState::Push(pilot.get(), &everything, false));
  ASSERT_EQ(LabStateObject()->Enter(), 1);
  entered = true;
  EXPECT_EQ(configRows(), (std::vector<std::string>{"Warden", "Longreach"}));
  // Choosing another row while modified asks; Cancel keeps the slot's configuration.
  LabCurrentConfig()->modified = 1;
  platTestAnswerBoxes({2});
  dialog().configList.SendCommand(10, 1);
  EXPECT_EQ(LabCurrentConfig()->name, "Warden");
  platTestAnswerBoxes({1});
  dialog().configList.SendCommand(10, 1);
  EXPECT_EQ(LabCurrentConfig()->name, "Longreach");
  EXPECT_EQ(dialog().configList.Selected(), 1);
}

TEST_F(LabLists, ChassisRowsShowTheirTonnage) {
  start({kSphere});
  CQLabChassisList& list = dialog().chassisList;
  list.Layout();
  int shown = 0;
  std::vector<CQScrollListRow*> rows = list.Rows();
  rows.push_back(&list.selectedRow);  // the selected item's own row
  ASSERT_EQ(list.tonnage.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    CQScrollListRow* row = rows[i];
    CQTwoDFlashText& label = *list.tonnage[i];
    const int chassis = list.ChassisAt(row->item);
    if (row->IsHidden() || chassis < 0) {
      EXPECT_TRUE(label.IsHidden());
      continue;
    }
    ++shown;
    char expected[16];
    std::snprintf(expected, sizeof expected, "%.1f", static_cast<double>(TrovLibGetTonnage(chassis)));
    EXPECT_STREQ(label.text, expected);
    EXPECT_EQ(label.GetX(), row->GetX() + CQLabChassisList::kTonnageOffset);
    EXPECT_EQ(label.GetY(), row->GetY());
  }
  EXPECT_EQ(shown, 2);  // lanterjack and shrikeveil
  // Hidden with the page.
  dialog().OnCommand(3, 1, 0);
  for (const auto& label : list.tonnage) EXPECT_TRUE(label->IsHidden());
}

}  // namespace
