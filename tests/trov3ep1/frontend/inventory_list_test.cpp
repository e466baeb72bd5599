// The inventory list: rows grouped by kind under header rows, the filter and
// type mask, headers never selectable, the selection following its item
// across a refill, and the tonnage line.
#include <gtest/gtest.h>

#include "../../gameq/qTwoD/twod_support.h"
#include "InventoryList.h"

namespace {

class InventoryLists : public twodtest::TwoDTest {
 protected:
  void SetUp() override {
    TwoDTest::SetUp();
    inv.AddChassis(3);
    clanLaser = inv.AddWeapon(5, 1);
    sphereAc = inv.AddWeapon(2, 2);
    ammo = inv.AddAmmo(2, 40);
    ams = inv.AddEquipment(0, 2, 1);
  }
  CQInventory inv;
  CQInventoryItem *clanLaser = nullptr, *sphereAc = nullptr, *ammo = nullptr, *ams = nullptr;
};

TEST_F(InventoryLists, GroupsByKindUnderHeaders) {
  CQInventoryList list(3, &inv, 4);
  list.Refill();
  ASSERT_EQ(list.Count(), 4 + 5);
  struct Row {
    int index;
    CQInventoryItem* item;
  } rows[] = {{0, nullptr}, {2, nullptr}, {3, clanLaser}, {4, sphereAc}, {5, nullptr}, {6, ammo}, {7, nullptr}, {8, ams}};
  for (const Row& r : rows) {
    EXPECT_EQ(list.ItemAt(r.index), r.item) << r.index;
    EXPECT_EQ(list.IsSelectable(r.index), r.item != nullptr) << r.index;
  }
  EXPECT_EQ(list.ItemAt(1)->GetKind(), kItemChassis);

  CQInventoryList weapons(3, &inv, 1);
  weapons.headers = false;
  weapons.typeMask = 2;  // sphere only
  weapons.Refill();
  ASSERT_EQ(weapons.Count(), 1);
  EXPECT_EQ(weapons.ItemAt(0), sphereAc);
  weapons.ClearKinds();
  weapons.ShowKind(2);
  weapons.filter = [](const CQInventoryItem* item) { return item->count > 100; };
  weapons.Refill();
  EXPECT_EQ(weapons.Count(), 0);
  EXPECT_EQ(weapons.GetSelectedItem(), nullptr);
}

TEST_F(InventoryLists, SelectionFollowsItsItemAndTonnageShowsWhenOn) {
  CQInventoryList list(3, &inv, 4);
  list.showTonnage = true;
  list.Refill();
  list.Select(4);
  ASSERT_EQ(list.GetSelectedItem(), sphereAc);
  // An item before it goes: the selection moves with the item.
  CQWeaponItem key;
  key.weapon = 5;
  key.variant = 1;
  ASSERT_TRUE(inv.RemoveItem(&key, 1));
  list.Refill();
  EXPECT_EQ(list.GetSelectedItem(), sphereAc);
  EXPECT_EQ(list.Selected(), 3);
  // The selected item itself goes: the old index stays.
  CQWeaponItem ac;
  ac.weapon = 2;
  ac.variant = 2;
  ASSERT_TRUE(inv.RemoveItem(&ac, 1));
  list.Refill();
  EXPECT_EQ(list.Selected(), 3);
  EXPECT_EQ(list.IsSelectable(3), false);  // now the ammunition header
  list.SetInventory(nullptr);
  list.Refill();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.TonnageText().empty());
}

}  // namespace
