// The inventory list: rows grouped by kind under header rows, the filter and
// type mask, headers never selectable, the selection following its item
// across a refill, and the tonnage line; bound to a dialog, headers drawn in
// STATIC_FONT and the tonnage line under the down arrow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../gameq/qTwoD/twod_support.h"
#include "InventoryList.h"
#include "qimg.h"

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

// The list bound to a dialog whose definition names its fonts and arrow.
class BoundInventoryLists : public InventoryLists {
 protected:
  void SetUp() override {
    InventoryLists::SetUp();
    writeImages({{"arrow", imgtest::solid(10, 10, 0xFFFF)}});
    tree.write("game/fonts.qrd",
               "(WINDOWS_FONTS (rows (face Sans height -12 color (200 200 200))"
               " heads (face Sans height -12 color (90 90 90))))");
    qImgLoadFonts("fonts.qrd");
    rowFont = qImgWinFontList()->Find("rows");
    headFont = qImgWinFontList()->Find("heads");
    ASSERT_NE(rowFont, nullptr);
    ASSERT_NE(headFont, nullptr);
  }
  void bind(const std::string& keys) {
    tree.write("game/w.qrd", "(W (FONTS ((0 \"Sans\" 12 (255 255 255))) BUTTONS (LIST (POSITION (100 100) SIZE 4 " +
                                 keys + " DOWN (POSITION (90 100) BITMAP (\"arrow\"))))))");
    ASSERT_TRUE(dialog.Load("w.qrd", "W", true));
    dialog.Activate(true);
    ASSERT_TRUE(dialog.BindButton(&list, "LIST"));
  }
  // The font of each visible row, top down.
  std::vector<CQWinFont*> rowFonts() {
    std::vector<CQWinFont*> fonts;
    for (CQScrollListRow* row : list.Rows())
      if (!row->IsHidden()) fonts.push_back(row->fontRecord);
    return fonts;
  }
  CQTwoDScreenDialog dialog;
  CQInventoryList list{3, &inv, 4};
  CQWinFont *rowFont = nullptr, *headFont = nullptr;
};

TEST_F(BoundInventoryLists, HeadersTakeTheStaticFontAsTheyScroll) {
  bind("NORMAL_FONT \"rows\" STATIC_FONT \"heads\"");
  EXPECT_EQ(list.staticFont, headFont);
  // Bound and finalised: filled at once, rows 0-3 are header, Trov, header, weapon.
  ASSERT_EQ(list.Count(), 9);
  EXPECT_EQ(rowFonts(), (std::vector<CQWinFont*>{headFont, rowFont, headFont, rowFont}));
  list.Scroll(1);  // Trov, header, weapon, weapon
  EXPECT_EQ(rowFonts(), (std::vector<CQWinFont*>{rowFont, headFont, rowFont, rowFont}));
  list.Scroll(3);  // weapon, header, ammunition, header
  EXPECT_EQ(rowFonts(), (std::vector<CQWinFont*>{rowFont, headFont, rowFont, headFont}));

  // Without STATIC_FONT every row keeps NORMAL_FONT.
  CQInventoryList plain(4, &inv, 4);
  list.Hide();
  tree.write("game/w2.qrd", "(W2 (BUTTONS (PLAIN (POSITION (10 10) SIZE 4 NORMAL_FONT \"rows\"))))");
  CQTwoDScreenDialog other;
  ASSERT_TRUE(other.Load("w2.qrd", "W2", true));
  other.Activate(true);
  ASSERT_TRUE(other.BindButton(&plain, "PLAIN"));
  EXPECT_EQ(plain.staticFont, nullptr);
  for (CQScrollListRow* row : plain.Rows()) EXPECT_EQ(row->fontRecord, rowFont);
}

TEST_F(BoundInventoryLists, TonnageLineSitsUnderTheDownArrowWhileOn) {
  bind("NORMAL_FONT \"rows\"");
  EXPECT_EQ(list.tonnageLine.fontRecord, rowFont);
  EXPECT_EQ(list.tonnageLine.x, 100);
  EXPECT_EQ(list.tonnageLine.y, list.down.y + 12);
  EXPECT_EQ(list.down.y, 200);
  EXPECT_TRUE(list.tonnageLine.IsHidden());
  frame(dialog);
  EXPECT_TRUE(list.tonnageLine.IsHidden()) << "off by default";
  list.showTonnage = true;
  list.Refill();
  frame(dialog);
  EXPECT_FALSE(list.tonnageLine.IsHidden());
  EXPECT_STREQ(list.tonnageLine.GetText(), list.TonnageText().c_str());
  list.Hide();
  EXPECT_TRUE(list.tonnageLine.IsHidden());
  list.Show(-1.0f);
  list.showTonnage = false;
  frame(dialog);
  EXPECT_TRUE(list.tonnageLine.IsHidden());
}

}  // namespace
