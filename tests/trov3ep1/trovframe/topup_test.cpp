// The field base's ammunition top-up: how many rounds a bin gets, from where.
#include <gtest/gtest.h>

#include "Inventory.h"
#include "TrovHeat.h"
#include "TrovLib.h"
#include "Weapon.h"
#include "WeaponGroups.h"
#include "mission_support.h"

namespace {

TEST(AmmoTopUp, AmountsByGameAndStock) {
  constexpr int kNone = -1, kUnlimited = -2;
  struct Case {
    int missing;
    bool campaign;
    int stock;  // rounds in stock, or kNone / kUnlimited
    int added;
    int left;  // rounds left in stock (0 when the item went)
  } const cases[] = {
      {7, false, kNone, 7, 0},       // free outside a campaign
      {0, false, kNone, 0, 0},       // a full bin
      {-3, true, 10, 0, 10},         // a bin over its capacity takes nothing
      {7, true, kNone, 0, 0},        // no such ammunition in stock
      {7, true, kUnlimited, 7, -2},  // an unlimited item stays
      {7, true, 10, 7, 3},
      {7, true, 4, 4, 0},            // what the stock has, and the item goes
      {7, true, 7, 7, 0},
  };
  constexpr int kWeaponIndex = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.missing << " " << c.campaign << " " << c.stock);
    CQInventory stock;
    if (c.stock != kNone) {
      CQInventoryItem* item = stock.AddAmmo(kWeaponIndex, c.stock == kUnlimited ? 1 : c.stock);
      ASSERT_NE(item, nullptr);
      if (c.stock == kUnlimited) item->unlimited = 1;
    }
    EXPECT_EQ(TrovAmmoTopUp(c.missing, c.campaign, &stock, kWeaponIndex), c.added);
    CQAmmoItem key;
    key.weapon = kWeaponIndex;
    const CQInventoryItem* item = stock.Locate(&key);
    if (c.left == -2) {
      ASSERT_NE(item, nullptr);
      EXPECT_TRUE(item->unlimited);
    } else {
      EXPECT_EQ(item ? item->count : 0, c.left);
    }
  }
  // Another weapon's ammunition pays for nothing.
  CQInventory other;
  other.AddAmmo(kWeaponIndex + 1, 50);
  EXPECT_EQ(TrovAmmoTopUp(5, true, &other, kWeaponIndex), 0);
  EXPECT_EQ(TrovAmmoTopUp(5, true, nullptr, kWeaponIndex), 0);
}

// The walker's loadout carries a bin for its autocannon.
class TopUpTest : public missiontest::ArmedMissionTest {
 protected:
  // The first weapon with a bin of limited rounds.
  static CQWeapon* binned(CQTrov* t) {
    if (!t || !t->weaponGroups) return nullptr;
    for (uint32_t i = 0; i < t->weaponGroups->count && i < kWeaponsMax; ++i) {
      CQWeapon* w = t->weaponGroups->weapons[i];
      if (w && w->counter && !w->counter->unlimited && w->counter->capacity > 0 &&
          TrovLibWeaponUsesAmmo(w->weaponIndex))
        return w;
    }
    return nullptr;
  }
};

TEST_F(TopUpTest, RepairFillsTheBinFreeOrFromTheCampaignStock) {
  build();
  CQWeapon* w = binned(player);
  ASSERT_NE(w, nullptr);
  const int capacity = w->counter->capacity;
  ASSERT_GT(capacity, 3);
  w->counter->SetCount(1);
  player->RepairAndRearmFrom(false, nullptr);
  EXPECT_EQ(w->counter->count, capacity);

  w->counter->SetCount(1);
  CQInventory stock;
  stock.AddAmmo(w->weaponIndex, 2);
  player->RepairAndRearmFrom(true, &stock);
  EXPECT_EQ(w->counter->count, 3);
  CQAmmoItem key;
  key.weapon = w->weaponIndex;
  EXPECT_EQ(stock.Locate(&key), nullptr);
}

}  // namespace
