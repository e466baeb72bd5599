// Inventories: merging, removal, unlimited items, supply checks, the reader
// sections, the binary form (with damaged input refused) and salvage.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Inventory.h"
#include "TrovConfig.h"
#include "TrovLib.h"
#include "qrdr.h"
#include "qutl_misc.h"
#include "qutl_qar.h"
#include "trov_test.h"

namespace {

// Checks how inventories hold, merge, remove, supply, print, read and store their items. Items are
// matched by kind, index and, for weapons and equipment, variant: 1 is clan, 2 is sphere, and 3 on
// equipment stands for either. A CQTrovConfig can be used as an inventory too, but keeps equal
// weapons apart. The key helpers build items on the stack that serve only for lookups, and the
// InventoryFiles tests send the binary form through real files in a game tree.
CQWeaponItem weaponKey(int index, int variant) {
  CQWeaponItem k;
  k.weapon = index;
  k.variant = variant;
  return k;
}

// Variants 1 and 2 look for one exact tech, while 3 would match equipment of either.
CQEquipmentItem equipmentKey(int type, int variant) {
  CQEquipmentItem k;
  k.type = type;
  k.variant = variant;
  return k;
}

TEST(Inventory, EqualWeaponsMergeButAConfigurationKeepsThemApart) {
  CQInventory inv;
  inv.AddWeapon(2, 2);
  inv.AddWeapon(2, 2);
  inv.AddWeapon(2, 1);
  // Two entries: the equal pair with a count of 2, and the clan variant on its own.
  ASSERT_EQ(inv.Count(), 2);
  EXPECT_EQ(inv.Item(0)->count, 2);
  CQTrovConfig config(0, "x");
  config.AddWeapon(2, 2);
  config.AddWeapon(2, 2);
  // In a configuration each weapon has its own group and fire point, which a merged entry could
  // not hold.
  EXPECT_EQ(config.Count(), 2);
}

TEST(Inventory, AddItemMergesAndResetsThePosition) {
  CQInventory inv;
  CQWeaponItem w = weaponKey(5, 2);
  w.assignment = 3;
  // The inventory keeps its own copy of the key. The assignment is carried over, but the position
  // of a new entry starts at -1.
  CQInventoryItem* item = inv.AddItem(&w, 2);
  EXPECT_EQ(item->assignment, 3);
  EXPECT_EQ(item->position, -1);
  item->position = 7;
  inv.AddItem(&w, 1);
  EXPECT_EQ(item->count, 3);
  EXPECT_EQ(item->position, 0);  // weapons go back to 0
  CQEquipmentItem e = equipmentKey(0, 2);
  CQInventoryItem* ams = inv.AddItem(&e, 1);
  ams->position = 4;
  // One minus five would be -4, so the count stops at 0. AddItem leaves the empty entry in place,
  // unlike RemoveItem, which deletes it.
  inv.AddItem(&e, -5);
  EXPECT_EQ(ams->count, 0);  // clamped
  EXPECT_EQ(ams->position, -1);
}

TEST(Inventory, AddAmmoAndEquipmentKeepPositionAndArmourIsAnyVariant) {
  CQInventory inv;
  CQInventoryItem* ammo = inv.AddAmmo(3, 20);
  ammo->position = 5;
  // AddAmmo also merges (20 + 10 = 30) but leaves the position alone, where AddItem would reset
  // it.
  inv.AddAmmo(3, 10);
  EXPECT_EQ(ammo->count, 30);
  EXPECT_EQ(ammo->position, 5);
  // Type 1 is armour. Whatever variant is asked for, 3 is stored, so the later call with variant 2
  // lands on the same entry and makes 4 + 2 = 6.
  CQInventoryItem* armour = inv.AddEquipment(1, 1, 4);
  EXPECT_EQ(armour->GetVariant(), 3);
  inv.AddEquipment(1, 2, 2);
  EXPECT_EQ(armour->count, 6);
  EXPECT_EQ(inv.Count(), 2);
}

TEST(Inventory, EqualityRules) {
  // Variant 3 works as a wildcard for equipment, from either side of the comparison, but not for
  // weapons, where variants must be identical. Items of different kinds differ even with the same
  // index.
  struct Case {
    int kindA, indexA, variantA, kindB, indexB, variantB;
    bool equal;
  } cases[] = {
      {kItemWeapon, 2, 1, kItemWeapon, 2, 1, true},   {kItemWeapon, 2, 1, kItemWeapon, 2, 2, false},
      {kItemWeapon, 2, 3, kItemWeapon, 2, 1, false},  {kItemEquipment, 4, 3, kItemEquipment, 4, 1, true},
      {kItemEquipment, 4, 2, kItemEquipment, 4, 3, true}, {kItemEquipment, 4, 2, kItemEquipment, 4, 1, false},
      {kItemAmmo, 2, 0, kItemAmmo, 2, 0, true},       {kItemAmmo, 2, 0, kItemWeapon, 2, 0, false},
      {kItemChassis, 3, 0, kItemChassis, 3, 0, true}, {kItemChassis, 3, 0, kItemChassis, 4, 0, false},
  };
  for (const Case& c : cases) {
    CQInventoryItem* a = CQInventoryItem::Make(c.kindA);
    CQInventoryItem* b = CQInventoryItem::Make(c.kindB);
    a->SetIndex(c.indexA);
    a->SetVariant(c.variantA);
    b->SetIndex(c.indexB);
    b->SetVariant(c.variantB);
    EXPECT_EQ(a->Equals(b), c.equal) << c.kindA << "/" << c.indexA << "/" << c.variantA;
    delete a;
    delete b;
  }
  // A kind without a class gives null, so code that takes the kind from outside must check the
  // result.
  EXPECT_EQ(CQInventoryItem::Make(4), nullptr);
}

TEST(Inventory, RemovalDeletesAtZeroAndRefusesUnlimitedItems) {
  CQInventory inv;
  inv.AddWeapon(2, 2);
  inv.AddWeapon(2, 2);
  CQWeaponItem k = weaponKey(2, 2);
  // Asking for more than is held still succeeds: both weapons go and the entry is deleted, with no
  // negative count left behind.
  EXPECT_TRUE(inv.RemoveItem(&k, 3));
  EXPECT_EQ(inv.Count(), 0);
  EXPECT_FALSE(inv.RemoveItem(&k, 1));  // not held
  inv.AddWeapon(2, 2);
  // An amount of 0 is refused even though the weapon is held.
  EXPECT_FALSE(inv.RemoveItem(&k, 0));
  EXPECT_FALSE(inv.RemoveItem(nullptr, 1));

  CQInventory all;
  all.FillWithEverything();
  int before = all.Count();
  // False here means that nothing was taken; the entry and its count of 1 stay as they were.
  EXPECT_FALSE(all.RemoveItem(&k, 1));
  EXPECT_EQ(all.Count(), before);
  EXPECT_EQ(all.Find(&k)->count, 1);
}

TEST(Inventory, FillWithEverythingHoldsEachItemOnceUnlimited) {
  CQInventory all;
  all.FillWithEverything();
  EXPECT_TRUE(all.Unlimited());
  int weapons = 0, ammo = 0;
  for (int w = 0; w < kTrovWeaponCount; ++w) {
    // One entry for each variant that exists, plus one ammunition entry for each weapon that uses
    // it.
    weapons += TrovLibWeaponHasVariant(w, 1) + TrovLibWeaponHasVariant(w, 2);
    ammo += TrovLibWeaponUsesAmmo(w);
  }
  // Starts at 1 for armour, which has a single entry for either variant and is therefore skipped
  // in the loop.
  int equipment = 1;
  for (int t = 0; t < kTrovEquipmentCount; ++t)
    if (t != 1) equipment += TrovLibEquipmentHasVariant(t, 1) + TrovLibEquipmentHasVariant(t, 2);
  // The 25 is one entry for each chassis, 0 to 24.
  EXPECT_EQ(all.Count(), 25 + weapons + ammo + equipment);
  for (int i = 0; i < all.Count(); ++i) {
    EXPECT_EQ(all.Item(i)->count, 1);
    EXPECT_EQ(all.Item(i)->unlimited, 1);
  }
  CQTrovConfig config(0, "x");
  config.AddWeapon(2, 2);
  EXPECT_TRUE(all.CanSupply(0, nullptr, &config));
  EXPECT_TRUE(all.AddTrov(0, &config));
  // RemoveTrov reports success on unlimited stock, although RemoveItem refuses to take such an
  // item.
  EXPECT_TRUE(all.RemoveTrov(0, &config));
}

TEST(Inventory, CanSupplyCountsBothInventories) {
  CQTrovConfig config(4, "x");
  config.AddWeapon(2, 2);
  config.AddWeapon(2, 2);
  config.AddAmmo(2, 10);
  CQInventory stock, spare;
  stock.AddWeapon(2, 2);
  stock.AddAmmo(2, 10);
  // A chassis of -1 and a null configuration ask for nothing, so they can be supplied.
  EXPECT_TRUE(stock.CanSupply(-1, nullptr, nullptr));
  // The second argument is a further inventory whose items count as well. Passing the
  // configuration itself covers all its needs, as when its own items would be returned to stock.
  EXPECT_TRUE(stock.CanSupply(-1, &config, &config));
  // The configuration needs two weapons and the stock has one.
  EXPECT_FALSE(stock.CanSupply(-1, nullptr, &config));
  spare.AddWeapon(2, 2);
  // One weapon from each inventory makes the two required.
  EXPECT_TRUE(stock.CanSupply(-1, &spare, &config));
  EXPECT_FALSE(stock.CanSupply(4, &spare, &config));  // no chassis
  stock.AddChassis(4);
  EXPECT_TRUE(stock.CanSupply(4, &spare, &config));
}

TEST(Inventory, TrovsComeAndGoWithTheirItems) {
  CQTrovConfig config(4, "x");
  config.AddWeapon(2, 2);
  config.AddEquipment(0, 2, 1);
  CQInventory inv;
  EXPECT_TRUE(inv.AddTrov(4, &config));
  EXPECT_EQ(inv.CountChassis(), 1);
  // The chassis, the weapon and the equipment each have an entry.
  EXPECT_EQ(inv.Count(), 3);
  EXPECT_EQ(inv.AddChassis(-1), nullptr);
  // Valid chassis run from 0 to 24; numbers on either side add nothing and return null.
  EXPECT_EQ(inv.AddChassis(25), nullptr);
  EXPECT_TRUE(inv.RemoveTrov(4, &config));
  EXPECT_EQ(inv.Count(), 0);
  EXPECT_FALSE(inv.AddTrovByName(4, "x"));  // no definition of the chassis
}

TEST(Inventory, LabelsAreBoundedToTheCallersBuffer) {
  CQInventory inv;
  CQInventoryItem* w = inv.AddWeapon(2, 1);
  char buf[128];
  w->GetLabel(buf, sizeof buf);
  EXPECT_NE(std::strstr(buf, " (CLAN)"), nullptr);
  // A count of 1 is not printed.
  EXPECT_EQ(std::strstr(buf, "(1)"), nullptr);
  inv.AddWeapon(2, 1);
  // The second weapon merges into the first entry, so w is still valid and now shows the new
  // count.
  EXPECT_NE(std::strstr(w->GetLabel(buf, sizeof buf), " (2)"), nullptr);
  CQInventoryItem* armour = inv.AddEquipment(1, 3, 5);
  // Armour is counted in half units, so 5 is printed as 2.5.
  EXPECT_NE(std::strstr(armour->GetLabel(buf, sizeof buf), "(2.5 "), nullptr);
  CQInventoryItem* ams = inv.AddEquipment(0, 2, 1);
  EXPECT_EQ(std::strchr(ams->GetLabel(buf, sizeof buf), '('), nullptr);
  char tiny[4];
  // The label is cut to at most three characters plus the terminator.
  w->GetLabel(tiny, sizeof tiny);
  EXPECT_LT(std::strlen(tiny), sizeof tiny);
  CQInventoryItem base;
  EXPECT_STREQ(base.GetName(buf, sizeof buf), "salvage");
}

TEST(Inventory, ReaderSectionsAddKnownItems) {
  // Each section mixes usable entries with ones to skip: unknown names, a trov with an unknown
  // configuration, and ammunition with an amount of 0.
  std::string text =
      "trovs (graveholt bogus graveholt (graveholt nosuchconfig)) "
      "equipment ((ams clan) (ecm sphere) (nothing clan) (ams)) "
      "weapons ((AC10 sphere) (ERPPC clan) (Nope clan)) "
      "ammo ((AC10 40) (LRM5 0) (SRM2 12))";
  QRdrNode* root = qRdrParseMemory("inv.qrd", text.data(), text.size());
  ASSERT_NE(root, nullptr);
  CQInventory* inv = CQInventory::Create(root);
  ASSERT_NE(inv, nullptr);
  EXPECT_EQ(inv->CountChassis(), 2);
  CQEquipmentItem ams = equipmentKey(0, 1);
  // The second ams has no tech word and is skipped. In a configuration the chassis would supply
  // the tech, but here there is no chassis to ask.
  EXPECT_EQ(inv->CountOf(&ams), 1);
  CQEquipmentItem ecm = equipmentKey(8, 2);
  EXPECT_EQ(inv->CountOf(&ecm), 1);
  CQWeaponItem erppc = weaponKey(9, 1);
  EXPECT_EQ(inv->CountOf(&erppc), 1);
  CQAmmoItem ac10;
  ac10.weapon = 2;
  EXPECT_EQ(inv->CountOf(&ac10), 40);
  CQAmmoItem lrm;
  lrm.weapon = 23;
  EXPECT_EQ(inv->Find(&lrm), nullptr);
  // One chassis entry with a count of 2, then two entries each for equipment, weapons and
  // ammunition.
  EXPECT_EQ(inv->Count(), 1 + 2 + 2 + 2);
  delete inv;
  std::string none = "trovs (bogus)";
  QRdrNode* empty = qRdrParseMemory("e.qrd", none.data(), none.size());
  // When no entry is usable, Create returns null and not an empty inventory. The caller still
  // frees the reader tree in both cases.
  EXPECT_EQ(CQInventory::Create(empty), nullptr);
  qRdrFree(empty);
  qRdrFree(root);
}

class InventoryFiles : public trovtest::HeadlessTest {
 protected:
  // Writes bytes to a file of the game folder and opens it for reading.
  PlatFile openBytes(const std::string& bytes) {
    tree.write("game/in.bin", bytes);
    return platFileOpenRead("in.bin");
  }
  // Builds file contents from 32-bit words, low byte first, so the bytes do not depend on the
  // machine.
  static std::string words(std::initializer_list<int32_t> ws) {
    std::string s;
    for (int32_t w : ws) {
      uint8_t b[4];
      qUtlPutLE32(b, static_cast<uint32_t>(w));
      s.append(reinterpret_cast<char*>(b), 4);
    }
    return s;
  }
};

TEST_F(InventoryFiles, BinaryFormRoundTrips) {
  CQInventory inv;
  inv.AddChassis(3);
  inv.AddWeapon(7, 1)->assignment = 2;
  inv.AddAmmo(7, 30)->position = 4;
  inv.AddEquipment(1, 2, 6);
  inv.AddEquipment(10, 1, 2);
  PlatFile f = platFileOpen("inv.bin", PlatAccess::Write, PlatDisposition::CreateAlways);
  ASSERT_TRUE(inv.WriteBinary(f));
  platFileClose(f);
  // A 4-byte count, then 20 bytes for each of five items, and 4 more for the variant of the weapon
  // and the two pieces of equipment: 116 bytes.
  EXPECT_EQ(trovtest::readFile(tree.game() / "inv.bin").size(), 4u + 20 * 5 + 4 * 3);
  f = platFileOpenRead("inv.bin");
  CQInventory back;
  ASSERT_TRUE(back.ReadBinary(f));
  platFileClose(f);
  ASSERT_EQ(back.Count(), inv.Count());
  for (int i = 0; i < inv.Count(); ++i) {
    const CQInventoryItem* a = inv.Item(i);
    const CQInventoryItem* b = back.Item(i);
    EXPECT_EQ(a->GetKind(), b->GetKind());
    EXPECT_EQ(a->GetIndex(), b->GetIndex());
    EXPECT_EQ(a->GetVariant(), b->GetVariant());
    EXPECT_EQ(a->count, b->count);
    EXPECT_EQ(a->position, b->position);
    EXPECT_EQ(a->assignment, b->assignment);
  }
  CQInventory all;
  all.FillWithEverything();
  f = platFileOpen("all.bin", PlatAccess::Write, PlatDisposition::CreateAlways);
  ASSERT_TRUE(all.WriteBinary(f));
  platFileClose(f);
  // An unlimited inventory is written as a count of 0 with no items, so its contents do not come
  // back from the file.
  EXPECT_EQ(trovtest::readFile(tree.game() / "all.bin"), words({0}));
}

TEST_F(InventoryFiles, DamagedInputIsRefused) {
  // A record is kind, count, index and two more words, with a variant word for weapons and
  // equipment. The count is first checked against 20 bytes per record: two records need 40, so 28
  // bytes are refused before anything is read. The "cut short" case has exactly 40 and passes that
  // check, then fails on the weapon's missing variant after the chassis has been added.
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    int items;
  } cases[] = {
      {"one chassis", words({1, 0, 1, 3, -1, 0}), true, 1},
      {"armour forced to any variant", words({1, 3, 4, 1, -1, 0, 2}), true, 1},
      {"unknown kind ends the read", words({2, 7, 1, 1, -1, 0, 0, 1, 3, -1, 0}), false, 0},
      {"count beyond the bytes", words({1000000, 0, 1, 3, -1, 0}), false, 0},
      {"negative count", words({-1}), false, 0},
      {"count beyond whole records", words({2, 0, 1, 3, -1, 0, 1, 1}), false, 0},
      {"cut short", words({2, 0, 1, 3, -1, 0, 1, 1, 2, -1, 0}), false, 1},
      {"weapon without variant", words({1, 1, 1, 2, -1, 0}), false, 0},
  };
  for (const Case& c : cases) {
    PlatFile f = openBytes(c.bytes);
    CQInventory inv;
    EXPECT_EQ(inv.ReadBinary(f), c.ok) << c.what;
    // A failed read keeps the items read before the error, so callers must look at the result and
    // not at the count.
    EXPECT_EQ(inv.Count(), c.items) << c.what;
    if (c.ok && c.items && inv.Item(0)->GetKind() == kItemEquipment) {
      EXPECT_EQ(inv.Item(0)->GetVariant(), 3);
    }
    platFileClose(f);
  }
}

TEST(InventorySalvage, ChassisWithADestroyedLegFollowsTheEnginesGenerator) {
  qUtlSeedRand(1234);
  std::vector<int> expected;
  // The lowest bit of each draw decides whether the chassis is salvaged.
  for (int i = 0; i < 16; ++i) expected.push_back(qUtlRand() & 1);
  // Seeding again replays the same draws. Each call with a destroyed leg must take exactly one, or
  // later results would no longer line up.
  qUtlSeedRand(1234);
  CQInventory inv;
  int wanted = 0;
  for (int i = 0; i < 16; ++i) {
    inv.AddSalvageChassis(5, true);
    wanted += expected[static_cast<size_t>(i)];
    EXPECT_EQ(inv.CountChassis(), wanted) << i;
  }
  // Makes sure that the seed gives both outcomes, so the loop has tested each of them.
  EXPECT_GT(wanted, 0);
  EXPECT_LT(wanted, 16);
  // With the leg intact the chassis is added without depending on a draw.
  inv.AddSalvageChassis(5, false);
  EXPECT_EQ(inv.CountChassis(), wanted + 1);
  inv.AddSalvageChassis(11, false);  // the 10-ton chassis is never salvaged
  EXPECT_EQ(inv.CountChassis(), wanted + 1);
}

}  // namespace
