// The salvage screen's moves: amounts per item kind, the armour steps, the
// spare-chassis limit and the capacity (reached exactly is allowed).
#include <gtest/gtest.h>

#include "CampaignGame.h"
#include "GameState.h"
#include "Inventory.h"
#include "SalvageState.h"

namespace {

CQEquipmentItem armour(int count) {
  CQEquipmentItem e;
  e.type = 1;
  e.variant = 0;
  e.count = count;
  return e;
}

TEST(Salvage, ArmourStepsByHalfTons) {
  struct Case {
    int count, step;
  } cases[] = {{1, 1}, {19, 1}, {20, 2}, {25, 2}, {39, 2}, {40, 10}, {99, 10}, {100, 20},
               {399, 20}, {400, 40}, {999, 40}, {1000, 100}};
  for (const Case& c : cases) EXPECT_EQ(SalvageArmourStep(c.count), c.step) << c.count;
}

TEST(Salvage, MovingToTheSalvage) {
  struct Case {
    const char* what;
    int heldChassis;
    bool multiplayer;
    bool moved;
  } cases[] = {
      {"a chassis", 2, false, true},
      {"the last chassis in multiplayer", 1, true, false},
      {"one of two chassis in multiplayer", 2, true, true},
      {"the last chassis elsewhere", 1, false, true},
  };
  for (const Case& c : cases) {
    CQInventory holdings, salvage;
    for (int i = 0; i < c.heldChassis; ++i) holdings.AddChassis(3);
    CQChassisItem key;
    key.chassis = 3;
    EXPECT_EQ(SalvageMoveToSalvage(&holdings, &salvage, holdings.Find(&key), c.multiplayer), c.moved) << c.what;
    EXPECT_EQ(salvage.CountChassis(), c.moved ? 1 : 0) << c.what;
    EXPECT_EQ(holdings.CountChassis(), c.heldChassis - (c.moved ? 1 : 0)) << c.what;
  }
  // 25 units of armour move 2 at a time.
  CQInventory holdings, salvage;
  CQEquipmentItem a = armour(1);
  holdings.AddItem(&a, 25);
  ASSERT_TRUE(SalvageMoveToSalvage(&holdings, &salvage, holdings.Find(&a), false));
  EXPECT_EQ(salvage.CountOf(&a), 2);
  EXPECT_EQ(holdings.CountOf(&a), 23);
  EXPECT_FALSE(SalvageMoveToSalvage(&holdings, &salvage, nullptr, false));
}

TEST(Salvage, TakingFromTheSalvageWithinTheCapacity) {
  // The chassis limit: 2 units hold at most 4 spare chassis.
  QSalvageCapacity two;
  two.units = 2;
  two.tons = 600.0f;
  CQInventory holdings, salvage;
  for (int i = 0; i < 4; ++i) holdings.AddChassis(3);
  salvage.AddChassis(5);
  CQChassisItem key;
  key.chassis = 5;
  EXPECT_FALSE(SalvageTakeFromSalvage(&holdings, &salvage, salvage.Find(&key), two));
  CQChassisItem three;
  three.chassis = 3;
  ASSERT_TRUE(SalvageMoveToSalvage(&holdings, &salvage, holdings.Find(&three), false));
  EXPECT_TRUE(SalvageTakeFromSalvage(&holdings, &salvage, salvage.Find(&key), two));
  EXPECT_EQ(holdings.CountChassis(), 4);

  // Armour: the whole tons free in half-ton steps, and exact capacity allowed.
  struct Case {
    float capacity;
    int inSalvage, taken;
  } cases[] = {
      {7.6f, 30, 14},  // 7 whole tons free: 14 half tons
      {7.0f, 30, 14},  // reaching the capacity exactly
      {0.4f, 30, 0},  // no whole ton free
      {20.0f, 6, 6},  // all of it
  };
  for (const Case& c : cases) {
    QSalvageCapacity cap;
    cap.tons = c.capacity;
    CQInventory held, pool;
    CQEquipmentItem a = armour(1);
    pool.AddItem(&a, c.inSalvage);
    const bool moved = SalvageTakeFromSalvage(&held, &pool, pool.Find(&a), cap);
    EXPECT_EQ(moved, c.taken > 0) << c.capacity;
    EXPECT_EQ(held.CountOf(&a), c.taken) << c.capacity;
    EXPECT_LE(held.GetTotalTonnage(), c.capacity);
  }
}

TEST(Salvage, CapacityOfTheGameType) {
  CQCampaignGame campaign(nullptr, 1);
  campaign.fieldBaseUses = 3;
  const QSalvageCapacity c = SalvageCapacityOf(&campaign);
  EXPECT_FLOAT_EQ(c.tons, 900.0f);
  EXPECT_EQ(c.ChassisLimit(), 6);
  CQGameType other(nullptr);
  EXPECT_FLOAT_EQ(SalvageCapacityOf(&other).tons, 0.0f);
  EXPECT_EQ(SalvageCapacityOf(&other).units, 3);
}

}  // namespace
