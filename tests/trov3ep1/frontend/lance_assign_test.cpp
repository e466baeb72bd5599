// Filling the lance's slots from the force's items and the split of a
// campaign's items between holdings and pending salvage.
#include <gtest/gtest.h>

#include "CampaignGame.h"
#include "GameState.h"
#include "GameType.h"
#include "Inventory.h"
#include "LanceAssign.h"
#include "TrovConfig.h"

namespace {

// A piece of equipment of some mass, as a key (the weapon tables are not
// loaded in these tests; the equipment masses are built in).
CQEquipmentItem weaponKey(int type) {
  CQEquipmentItem e;
  e.type = type;
  e.variant = 0;
  return e;
}

// The first equipment type whose single mass is at least minTons.
int weaponOfMass(float minTons, float* tons) {
  for (int id = 0; id < 16; ++id) {
    CQEquipmentItem e = weaponKey(id);
    if (e.GetMass(1) >= minTons) {
      *tons = e.GetMass(1);
      return id;
    }
  }
  return -1;
}

int weaponCount(const CQInventory& inv, int type) {
  CQEquipmentItem e = weaponKey(type);
  return inv.CountOf(&e);
}

TEST(LanceSplit, HoldingsStayWithinTonnageAndChassisOfTheUnits) {
  float tons = 0.0f;
  const int weapon = weaponOfMass(5.0f, &tons);
  ASSERT_GE(weapon, 0);
  struct Case {
    const char* what;
    int units;
    int heldWeapons, pendingWeapons;  // counts of the weapon
    int heldChassis, pendingChassis;
  } cases[] = {
      {"all fits", 3, 10, 0, 2, 0},
      {"holdings over the tonnage", 3, static_cast<int>(950.0f / tons) + 1, 0, 0, 0},
      {"a fifth spare chassis with 2 units", 2, 0, 0, 5, 0},
      {"pending salvage stays pending", 3, 1, 4, 0, 3},
  };
  for (const Case& c : cases) {
    CQInventory holdings, pending, overflow, all;
    CQEquipmentItem w = weaponKey(weapon);
    if (c.heldWeapons) holdings.AddItem(&w, c.heldWeapons);
    if (c.pendingWeapons) pending.AddItem(&w, c.pendingWeapons);
    for (int i = 0; i < c.heldChassis; ++i) holdings.AddChassis(3);
    for (int i = 0; i < c.pendingChassis; ++i) pending.AddChassis(4);
    all.AddAll(&holdings);
    all.AddAll(&pending);
    const float totalBefore = all.GetTotalTonnage();
    const int chassisBefore = all.CountChassis();

    SplitByCapacity(c.units, &all, &holdings, &pending, &overflow);

    const float capacity = 300.0f * static_cast<float>(c.units);
    EXPECT_LE(holdings.GetTotalTonnage(), capacity) << c.what;
    EXPECT_LE(holdings.CountChassis(), 2 * c.units) << c.what;
    // Nothing is lost or made up.
    EXPECT_FLOAT_EQ(holdings.GetTotalTonnage() + pending.GetTotalTonnage(), totalBefore) << c.what;
    EXPECT_EQ(holdings.CountChassis() + pending.CountChassis(), chassisBefore) << c.what;
    // Every pending item stays pending; overflow lists only what newly failed.
    EXPECT_GE(weaponCount(pending, weapon), c.pendingWeapons) << c.what;
    EXPECT_EQ(weaponCount(overflow, weapon), std::max(0, weaponCount(pending, weapon) - c.pendingWeapons)) << c.what;
  }
}

TEST(LanceSplit, WithoutUnitsTheHeldItemsAreNotLimited) {
  // Zero tonnage and zero chassis mean no limit for what is already held;
  // what arrives from elsewhere finds no room.
  CQInventory holdings, pending, overflow, all;
  holdings.AddChassis(3);
  all.AddChassis(3);
  all.AddChassis(6);
  SplitByCapacity(0, &all, &holdings, &pending, &overflow);
  EXPECT_EQ(holdings.CountChassis(), 1);
  EXPECT_EQ(pending.CountChassis(), 1);
  EXPECT_EQ(overflow.CountChassis(), 1);
}

TEST(LanceSplit, CapacityReachedExactlyIsKept) {
  float tons = 0.0f;
  const int weapon = weaponOfMass(1.0f, &tons);
  ASSERT_GE(weapon, 0);
  CQInventory from, source, destination;
  CQEquipmentItem w = weaponKey(weapon);
  from.AddItem(&w, 10);
  source.AddItem(&w, 10);
  TakeWithinCapacity(&from, &source, &destination, w.GetMass(4), 0);
  EXPECT_EQ(weaponCount(destination, weapon), 4);
  EXPECT_EQ(weaponCount(from, weapon), 6);
  // Without limits everything that appears in source moves.
  TakeWithinCapacity(&from, &source, &destination, 0.0f, 0);
  EXPECT_EQ(weaponCount(destination, weapon), 10);
  EXPECT_EQ(from.Count(), 0);
}

TEST(LanceFindChassis, TakesTheNextHeldIdAndEndsWhenEveryIdWasTried) {
  struct Case {
    std::vector<int> held;
    int wanted, found;
  } cases[] = {
      {{7}, 7, 7},  {{9}, 7, 9},  {{2}, 20, 2},  // wraps past the last id
      {{}, 7, -1},  // none held: back at the start, no endless search
      {{}, 40, -1},  // an id outside the table ends too
      {{5}, 40, 5},  {{}, -3, -1},
  };
  for (const Case& c : cases) {
    CQInventory inv;
    for (int id : c.held) inv.AddChassis(id);
    EXPECT_EQ(LanceFindChassis(&inv, c.wanted), c.found) << c.wanted;
  }
}

TEST(LanceAssign, ASlotWithoutAChassisToTakeIsEmptied) {
  struct Case {
    const char* what;
    int slotChassis, configChassis;  // configChassis -1: no configuration
  } cases[] = {
      {"own chassis missing", 4, -1},
      {"configuration of another chassis, slot id -1", -1, 4},
      {"configuration of another chassis, slot id out of range", 77, 4},
  };
  for (const Case& c : cases) {
    CQTrovSlot slot(c.slotChassis, nullptr, 0);
    if (c.configChassis >= 0) slot.config = new CQTrovConfig(c.configChassis, "fixture");
    CQInventory empty;
    EXPECT_FALSE(slot.AssignFromInventory(&empty, false, nullptr)) << c.what;
    EXPECT_EQ(slot.chassis, -1) << c.what;
    EXPECT_EQ(slot.config, nullptr) << c.what;
  }
  CQTrovSlot none(-1, nullptr, 0);
  EXPECT_FALSE(none.AssignFromInventory(nullptr, true, nullptr));
}

TEST(LanceAssign, MultiplayerAssignsNothingAndOtherTypesClearTheOverflow) {
  struct TypedGame : CQGameType {
    explicit TypedGame(int t) : CQGameType(nullptr), type(t) {}
    int GetType() override { return type; }
    int type;
  };
  TypedGame multiplayer(kGameMultiplayer);
  multiplayer.firstSlot.chassis = 4;
  CQInventory available, overflow;
  overflow.AddChassis(1);
  AssignLance(&multiplayer, &available, &overflow);
  EXPECT_EQ(multiplayer.firstSlot.chassis, 4);
  EXPECT_EQ(overflow.CountChassis(), 1);

  TypedGame action(kGameInstantAction);
  SplitCampaignItems(&action, &available, &overflow);
  EXPECT_EQ(overflow.Count(), 0);
  // Other game types draw on their own items, not a copy.
  EXPECT_EQ(GatherAvailableItems(&action, &available), &action.items);
}

TEST(LanceAssign, CampaignGathersHoldingsAndPendingSalvage) {
  CQCampaignGame game(nullptr, 1);
  game.items.AddChassis(3);
  game.pendingSalvage.AddChassis(5);
  CQInventory available;
  available.AddChassis(9);  // stale: cleared first
  EXPECT_EQ(GatherAvailableItems(&game, &available), &available);
  EXPECT_EQ(available.CountChassis(), 2);
  EXPECT_EQ(LanceFindChassis(&available, 9), 3);
}

}  // namespace
