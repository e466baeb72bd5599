// The lab's vehicle rules over small configurations: what may be added and
// how it is added, the critical-slot rows, armour steps, engine and
// internal-structure changes landing on the tonnage and just past it, the
// speeds shown, the configuration row to mark and imported names.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LabRules.h"
#include "TrovDefinition.h"
#include "qloc.h"
#include "qutl_misc.h"
#include "trov_test.h"

namespace {

// The two chassis stand for the two tech bases, whose slot costs differ in the tests below: an
// extra light engine takes 3 slots in each side torso on the sphere chassis and 2 on the clan one,
// and clan endo-steel needs 7 slots where sphere needs 14.
constexpr int kSphere50 = 7;  // lanterjack: 50 tons, sphere
constexpr int kClan50 = 4;    // kestrune: 50 tons, clan

// Gives the rules tests two chassis with known fire points, a seeded generator and small builders.
// Tests start from config(), use spare() to set the mass limit and fill() to set the slot limit,
// then call one Lab function and check the configuration, the inventory and the outcome.
class LabRules : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The refusal tests compare message texts as well as numbers, so the string library has to be
    // loaded before a rule runs.
    ASSERT_EQ(qLocLoadLibrary("trov3Msg.dll"), 1);
    // Fire points: left arm (2) radius 1 and 2, centre torso (1) one, right
    // torso (8) one; none in the head or the left torso.
    for (int chassis : {kSphere50, kClan50}) {
      auto* def = new CQTrovDefinition(chassis);
      // The order matters, because a mounted weapon's position is an index into this list: the arm
      // owns indices 0, 1 and 4, the centre torso 2 and the right torso 3. The second 2.0 radius
      // at index 4 creates the tie that the launcher test relies on.
      for (auto [zone, radius] : {std::pair{2, 1.0f}, {2, 2.0f}, {1, 1.0f}, {8, 1.5f}, {2, 2.0f}}) {
        CQTrovFirePoint fp;
        fp.fileZone = zone;
        fp.radius = radius;
        def->firePoints.push_back(fp);
      }
      // The chassis table is global, so the definition outlives the test body; TearDown has to
      // delete it.
      g_trovChassis[chassis].definition = def;
    }
    // Laser fire points are drawn at random; a fixed seed makes each test see the same draws on
    // each run.
    qUtlSeedRand(7);
  }
  void TearDown() override {
    for (int chassis : {kSphere50, kClan50}) {
      delete g_trovChassis[chassis].definition;
      // Cleared so that the global table does not keep a dangling pointer into the next test.
      g_trovChassis[chassis].definition = nullptr;
    }
    qLocFreeLibrary();
    HeadlessTest::TearDown();
  }
  // A configuration with a 200 engine and no items.
  static std::unique_ptr<CQTrovConfig> config(int chassis = kSphere50) {
    auto K = std::make_unique<CQTrovConfig>(chassis, "Tessel");
    K->engine.SetByRating(200);
    K->user = 1;
    // Cleared after the engine change so that a later check of modified reports what the rule
    // under test did.
    K->modified = 0;
    K->UpdateCriticals();
    return K;
  }
  // Brings the total mass to the chassis tonnage less spare: unmounted C3
  // computers (5 tons) for the bulk, the armour tonnage for the rest (kept
  // under 10 tons, so armour points stay within the chassis's maximum).
  static void spare(CQTrovConfig& K, float tons) {
    // The armour tonnage is taken out of the total because it is the unknown being solved for.
    // That also lets a test call spare() again on the same configuration. Example: 50 tons, 1.5 to
    // spare and 30 without armour leave 18.5; two computers bring that to 8.5, which becomes the
    // armour.
    auto rest = [&] { return TrovLibGetTonnage(K.chassis) - tons - (K.GetTonnage(-1) - K.armourTons); };
    while (rest() > 10.0f) K.AddEquipment(6, 2, 1)->SetPosition(-1);
    // Total mass is now the chassis tonnage less tons. The mass without armour must not already
    // exceed that, or this would go negative. No armour item or points are added, just weight.
    K.armourTons = rest();
  }
  // Items of one slot and no mass (ammunition without type data) in a zone.
  static void fill(CQTrovConfig& K, int zone, int n) {
    // Each unit is added and placed by itself, so n calls take n slots; one stack of n units would
    // not show the same use.
    for (int i = 0; i < n; ++i) {
      CQAmmoItem key = ammo(3, 1);
      K.AddItem(&key, 1)->SetPosition(zone);
    }
    // Free-slot counts are read right after fill(), for instance when a test spreads items over
    // several zones, so they must be brought up to date here.
    K.UpdateCriticals();
  }
  static CQEquipmentItem equipment(int type, int variant = 2, int count = 1) {
    CQEquipmentItem e;
    e.type = type;
    e.variant = variant;
    e.count = count;
    return e;
  }
  static CQWeaponItem weapon(int index, int count = 1) {
    CQWeaponItem w;
    w.weapon = index;
    w.variant = 2;
    w.count = count;
    return w;
  }
  static CQAmmoItem ammo(int index, int count) {
    CQAmmoItem a;
    a.weapon = index;
    a.count = count;
    return a;
  }
  // Adds n separate items rather than one item with count n, which is what the limits on AMS, ECM
  // and the like are tested with. Note the argument order: zone and n come before variant here,
  // while AddEquipment takes the variant second.
  static void addEquipment(CQTrovConfig& K, int type, int zone, int n = 1, int variant = 2) {
    for (int i = 0; i < n; ++i) K.AddEquipment(type, variant, 1)->SetPosition(zone);
    K.UpdateCriticals();
  }
};

// Each case gets a fresh configuration, is brought to the edge of one rule by its setup, and then
// asks LabCanAdd about one item. Many cases come in pairs, one on the limit and one just past it.
TEST_F(LabRules, CanAddFollowsEveryRule) {
  struct Case {
    const char* what;
    std::function<void(CQTrovConfig&)> setup;
    std::function<CQInventoryItem*()> item;
    // -1 means no zone is selected; the rules about slots, fire points and the like of a zone are
    // then not asked.
    int zone;
    // armourMode restricts the answer to armour items; stockOnly refuses the item even when
    // nothing else stands against it.
    bool armourMode, stockOnly, expected;
  };
  auto eq = [](int type, int variant = 2) {
    // Returns a factory, not an item: each case makes its own object, which the loop below then
    // owns. The type and variant are captured by value because they are gone when the factory
    // runs.
    return [=] { return new CQEquipmentItem(equipment(type, variant)); };
  };
  auto none = [](CQTrovConfig&) {};
  // Free slots to reckon with on the sphere chassis from config(): head 1, centre torso 2, side
  // torsos 12 each, arms 10 each, legs 2 each, 51 together. Mass limits are inclusive: 1.5 tons
  // fit into 1.5 spare but not into 1.4.
  const std::vector<Case> cases = {
      {"stock-only lab", none, eq(8), -1, false, true, false},
      {"ECM landing exactly on the tonnage", [](CQTrovConfig& K) { spare(K, 1.5f); }, eq(8), -1, false, false, true},
      {"ECM just past the tonnage", [](CQTrovConfig& K) { spare(K, 1.4f); }, eq(8), -1, false, false, false},
      {"ammunition weighs a ton", [](CQTrovConfig& K) { spare(K, 1.0f); }, [] { return new CQAmmoItem(ammo(3, 50)); },
       -1, false, false, true},
      {"ammunition past the tonnage", [](CQTrovConfig& K) { spare(K, 0.9f); },
       [] { return new CQAmmoItem(ammo(3, 50)); }, -1, false, false, false},
      {"16th weapon", [](CQTrovConfig& K) { for (int i = 0; i < 15; ++i) K.AddWeapon(17, 2); },
       [] { return new CQWeaponItem(weapon(17)); }, -1, false, false, true},
      {"17th weapon", [](CQTrovConfig& K) { for (int i = 0; i < 16; ++i) K.AddWeapon(17, 2); },
       [] { return new CQWeaponItem(weapon(17)); }, -1, false, false, false},
      {"TAG with 16 weapons", [](CQTrovConfig& K) { for (int i = 0; i < 16; ++i) K.AddWeapon(17, 2); }, eq(13), -1,
       false, false, false},
      {"fifth AMS", [](CQTrovConfig& K) { addEquipment(K, 0, -1, 4); }, eq(0), -1, false, false, true},
      {"sixth AMS", [](CQTrovConfig& K) { addEquipment(K, 0, -1, 5); }, eq(0), -1, false, false, false},
      {"second ECM", [](CQTrovConfig& K) { addEquipment(K, 8, -1); }, eq(8), -1, false, false, false},
      {"second targeting computer", [](CQTrovConfig& K) { addEquipment(K, 14, -1); }, eq(14), -1, false, false,
       false},
      {"C3 slave beside a C3 computer", [](CQTrovConfig& K) { addEquipment(K, 6, -1); }, eq(7), -1, false, false,
       false},
      {"C3 computer beside a C3 slave", [](CQTrovConfig& K) { addEquipment(K, 7, -1); }, eq(6), -1, false, false,
       false},
      {"first C3 slave", none, eq(7), -1, false, false, true},
      {"jump jets in the head", none, eq(11), 6, false, false, false},
      {"jump jets in an arm", none, eq(11), 3, false, false, false},
      {"jump jets in a leg", none, eq(11), 4, false, false, true},
      {"second CASE in a zone", [](CQTrovConfig& K) { addEquipment(K, 5, 7); }, eq(5), 7, false, false, false},
      {"CASE in another zone", [](CQTrovConfig& K) { addEquipment(K, 5, 7); }, eq(5), 8, false, false, true},
      {"double heat sink (3 slots) into the head (1 free)", none, eq(10), 6, false, false, false},
      {"double heat sink into a side torso", none, eq(10), 7, false, false, true},
      {"heat sink into a full zone", [](CQTrovConfig& K) { fill(K, 4, 2); }, eq(9), 4, false, false,
       false},
      {"weapon where the zone has a fire point", none, [] { return new CQWeaponItem(weapon(17)); }, 8, false, false,
       true},
      {"weapon where the zone has none", none, [] { return new CQWeaponItem(weapon(17)); }, 7, false, false, false},
      {"no zone: slots not asked", [](CQTrovConfig& K) { fill(K, 4, 2); }, eq(9), -1, false, false, true},
      {"armour mode lists armour only", none, eq(8), -1, true, false, false},
      {"standard armour", none, eq(1, 3), -1, true, false, true},
      {"same armour at the tonnage", [](CQTrovConfig& K) {
         // Armour is added by the half ton, so 0.4 tons to spare is too little for another step of
         // the type already fitted.
         addEquipment(K, 1, -1, 1, 3);
         spare(K, 0.4f);
       }, eq(1, 3), -1, true, false, false},
      {"other armour at the tonnage (a swap)", [](CQTrovConfig& K) {
         // With nothing to spare a different type is still accepted, because it replaces the
         // fitted armour at the same weight instead of adding to it.
         addEquipment(K, 1, -1, 1, 3);
         spare(K, 0.0f);
       }, eq(2, 2), -1, true, false, true},
      {"armour past the chassis's maximum points", [](CQTrovConfig& K) {
         K.AddEquipment(1, 3, 1);
         int max = 0;
         // The sum starts at 3 because front and rear share one maximum, as with 0 and 3 or 1 and
         // 4; counting from 0 would take such a pair twice.
         for (int loc = 3; loc <= 10; ++loc) max += LabArmourMax(K.chassis, loc);
         // The largest tonnage within the maximum: the next half ton passes it.
         K.armourTons = std::floor(static_cast<float>(max) / 16.0001f * 2.0f) * 0.5f;
       }, eq(1, 3), -1, true, false, false},
      {"ferro-fibrous with 13 slots free", [](CQTrovConfig& K) {
         // 12 + 12 + 10 + 4 = 38 slots used, which leaves 51 - 38 = 13, one short of the 14 that
         // ferro-fibrous armour reserves on a sphere chassis.
         fill(K, 7, 12);
         fill(K, 8, 12);
         fill(K, 2, 10);
         fill(K, 3, 4);
       }, eq(2, 2), -1, true, false, false},
      {"ferro-fibrous with 14 slots free", [](CQTrovConfig& K) {
         // One item fewer than above: 37 used and exactly 14 free, so the reserve fits.
         fill(K, 7, 12);
         fill(K, 8, 12);
         fill(K, 2, 10);
         fill(K, 3, 3);
       }, eq(2, 2), -1, true, false, true},
      {"ferro-fibrous over ferro-fibrous counts its reserve as free", [](CQTrovConfig& K) {
         // The fitted ferro-fibrous already holds the last 14 slots. Counting them as taken would
         // wrongly refuse another half ton of the same armour, which needs no further slots.
         addEquipment(K, 2, -1, 1, 2);
         fill(K, 7, 12);
         fill(K, 8, 12);
         fill(K, 2, 10);
         fill(K, 3, 3);
       }, eq(2, 2), -1, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto K = config();
    c.setup(*K);
    // Some setups add items without a recount, and LabCanAdd must see current slot figures.
    K->UpdateCriticals();
    std::unique_ptr<CQInventoryItem> item(c.item());
    EXPECT_EQ(LabCanAdd(K.get(), item.get(), c.zone, c.armourMode, c.stockOnly), c.expected);
  }
}

// The allowance goes by the stock: above 150 units 100 are taken at once, from 21 to 150 it is 20,
// and at 20 or fewer a single unit. The cases sit on both sides of each boundary.
TEST_F(LabRules, AmmunitionAllowanceWithoutTypeData) {
  struct Case {
    int have;
    bool unlimited;
    int units;
  };
  // The last case holds a stock of 1 but is unlimited, and still hands out the full 100.
  for (const Case c : {Case{200, false, 100}, Case{151, false, 100}, Case{150, false, 20}, Case{21, false, 20},
                       Case{20, false, 1}, Case{5, false, 1}, Case{1, true, 100}}) {
    SCOPED_TRACE(c.have);
    CQInventory inventory(c.unlimited);
    inventory.AddAmmo(3, c.have);
    auto K = config();
    const CQInventoryItem* item = inventory.Item(0);
    EXPECT_EQ(LabUnitsToAdd(&inventory, item), c.units);
    ASSERT_TRUE(LabAddItem(K.get(), &inventory, item, 1, false, false).changed);
    ASSERT_EQ(K->Count(), 1);
    EXPECT_EQ(K->Item(0)->count, c.units);
    EXPECT_EQ(K->Item(0)->GetPosition(K->chassis), 1);
    // An unlimited inventory is left out because its count need not go down; 1 - 100 would make no
    // sense as an expectation.
    if (!c.unlimited) {
      CQAmmoItem key = ammo(3, 0);
      EXPECT_EQ(inventory.CountOf(&key), c.have - c.units);
    }
    EXPECT_TRUE(K->modified);
  }
}

TEST_F(LabRules, ArmourIsAddedByHalfTonsAndSwappedAsFarAsTheInventoryAllows) {
  CQInventory inventory;
  inventory.AddEquipment(1, 3, 4);
  inventory.AddEquipment(2, 2, 3);
  auto K = config();
  CQEquipmentItem standard = equipment(1, 3), ferro = equipment(2, 2);
  for (int i = 1; i <= 2; ++i) {
    // The item is looked up again on each pass because adding changes the inventory. Each add
    // takes one unit, and a unit is half a ton.
    ASSERT_TRUE(LabAddItem(K.get(), &inventory, inventory.Locate(&standard), -1, true, false).changed);
    EXPECT_FLOAT_EQ(K->armourTons, 0.5f * static_cast<float>(i));
  }
  EXPECT_EQ(inventory.CountOf(&standard), 2);
  // Four standard points on a location, then ferro-fibrous: both units of
  // standard armour go back, and the ferro-fibrous units that exist come in.
  K->armour[0] = 16;
  K->armour[6] = 9;
  K->armour[9] = 7;
  // The swap wants as many units as are fitted, which is two. The inventory has three, so the
  // weight stays at 1.0 ton and one unit is left over.
  ASSERT_TRUE(LabAddItem(K.get(), &inventory, inventory.Locate(&ferro), -1, true, false).changed);
  EXPECT_EQ(K->ferro, 1);
  EXPECT_EQ(K->armourTech, 2);
  EXPECT_FLOAT_EQ(K->armourTons, 1.0f);
  EXPECT_EQ(inventory.CountOf(&standard), 4);
  EXPECT_EQ(inventory.CountOf(&ferro), 1);
  // One ton of ferro-fibrous gives 17 points here against 16 for standard. The 32 assigned above
  // are more than either allows, which forces the swap to cut them down.
  EXPECT_EQ(LabArmourPoints(K.get()), 17);
  EXPECT_EQ(LabArmourAssigned(K.get()), 17);  // the 32 points assigned were redistributed

  // Back to standard with only what the inventory holds of it (4 > 2 units).
  ASSERT_TRUE(LabAddItem(K.get(), &inventory, inventory.Locate(&standard), -1, true, false).changed);
  EXPECT_EQ(K->ferro, 0);
  EXPECT_FLOAT_EQ(K->armourTons, 1.0f);
  EXPECT_EQ(inventory.CountOf(&ferro), 3);
  // Going back lowers the points from 17 to 16 a ton, so the assignment has to shrink with them; a
  // swap may never leave more points assigned than the armour provides.
  EXPECT_LE(LabArmourAssigned(K.get()), LabArmourPoints(K.get()));
}

// These two refusals come from LabAddItem as an outcome with a message number and a text, and the
// configuration must be left as it was.
TEST_F(LabRules, HeatSinksAndJumpJetsAreTestedOnActivation) {
  CQInventory inventory(true);
  inventory.FillWithEverything();
  auto K = config();
  // One double heat sink is already mounted, so a single one may not join it, even in another
  // zone.
  addEquipment(*K, 10, 7);
  CQEquipmentItem single = equipment(9, 2);
  const int count = K->Count();
  LabOutcome out = LabAddItem(K.get(), &inventory, inventory.Find(&single), 8, false, false);
  EXPECT_FALSE(out.changed);
  EXPECT_EQ(out.message, 3842);
  EXPECT_EQ(out.text, "Incompatable Heat Sink Type");
  EXPECT_EQ(K->Count(), count);
  CQEquipmentItem dbl = equipment(10, 2);
  EXPECT_TRUE(LabAddItem(K.get(), &inventory, inventory.Find(&dbl), 8, false, false).changed);

  auto J = config();  // 50 tons: three jump jets
  CQEquipmentItem jets = equipment(11, 2);
  // Leg 4 is now full but leg 5 still has a slot free, so the fourth jet below is refused for the
  // chassis limit and not for lack of room.
  for (int zone : {4, 4, 5}) ASSERT_TRUE(LabAddItem(J.get(), &inventory, inventory.Find(&jets), zone, false, false).changed);
  out = LabAddItem(J.get(), &inventory, inventory.Find(&jets), 5, false, false);
  EXPECT_FALSE(out.changed);
  EXPECT_EQ(out.message, 4033);
  EXPECT_EQ(out.text, std::string(TrovLibGetChassisDisplayName(kSphere50)) + " can only carry 3 jump jets");
  EXPECT_EQ(J->CountJumpJets(), 3);
}

TEST_F(LabRules, WeaponsTakeAFirePointOfTheZone) {
  CQInventory inventory;
  inventory.AddWeapon(24, 2);  // a missile launcher
  CQWeaponItem launcher = weapon(24);
  launcher.count = 0;
  // The amount added is the second argument; the count inside the item passed does not add to it.
  inventory.AddItem(&launcher, 5);
  inventory.AddWeapon(17, 2);
  CQWeaponItem laser = weapon(17);
  inventory.AddItem(&laser, 40);
  // The launcher always takes the greatest radius of the arm (the first of the two 2.0 ones).
  for (int i = 0; i < 4; ++i) {
    auto K = config();
    ASSERT_TRUE(LabAddItem(K.get(), &inventory, inventory.Find(&launcher), 2, false, false).changed);
    // position holds the fire point's index, while GetPosition turns it into the zone. Indices 1
    // and 4 both have radius 2.0, and the first one wins.
    EXPECT_EQ(K->Item(0)->position, 1);
    EXPECT_EQ(K->Item(0)->GetPosition(K->chassis), 2);
    // A newly added weapon belongs to no weapon group yet.
    EXPECT_EQ(K->Item(0)->assignment, -1);
  }
  // A laser picks among the arm's three fire points from the seeded generator.
  std::set<int> picked;
  // Each draw uses a new configuration, so no fire point is occupied beforehand. Thirty draws are
  // enough to meet all three indices with the fixed seed.
  for (int i = 0; i < 30; ++i) {
    auto K = config();
    ASSERT_TRUE(LabAddItem(K.get(), &inventory, inventory.Find(&laser), 2, false, false).changed);
    picked.insert(K->Item(0)->position);
  }
  EXPECT_EQ(picked, (std::set<int>{0, 1, 4}));
  // Picks repeat from the same seed.
  std::vector<int> first, second;
  for (std::vector<int>* run : {&first, &second}) {
    qUtlSeedRand(99);
    for (int i = 0; i < 6; ++i) run->push_back(LabPickHardpoint(TrovLibGetDefinition(kSphere50), 2, 17));
  }
  EXPECT_EQ(first, second);
  // A zone without a fire point yields -1, which callers must not use as an index.
  EXPECT_EQ(LabPickHardpoint(TrovLibGetDefinition(kSphere50), 7, 17), -1);
  // One laser came from AddWeapon and 40 from AddItem; thirty were mounted, which leaves 11.
  EXPECT_EQ(inventory.CountOf(&laser), 40 - 30 + 1);
}

// Removal takes the whole stack of 40, not one unit, and returns it to the inventory. An item the
// configuration does not hold, here because it is empty by then, is refused.
TEST_F(LabRules, RemovingAnItemGivesAllOfItBack) {
  CQInventory inventory;
  auto K = config();
  K->AddAmmo(3, 40)->SetPosition(7);
  K->modified = 0;
  ASSERT_TRUE(LabRemoveItem(K.get(), &inventory, K->Item(0)));
  EXPECT_EQ(K->Count(), 0);
  CQAmmoItem key = ammo(3, 0);
  EXPECT_EQ(inventory.CountOf(&key), 40);
  EXPECT_TRUE(K->modified);
  CQAmmoItem stranger = ammo(3, 1);
  EXPECT_FALSE(LabRemoveItem(K.get(), &inventory, &stranger));
}

// The rows of one zone: (kind, value) pairs.
std::vector<std::pair<int, int>> zoneRows(const std::vector<LabCriticalRow>& rows, int zone) {
  // The zone's header is left out and the list order is kept, so expectations can be written as
  // plain sequences.
  std::vector<std::pair<int, int>> out;
  for (const LabCriticalRow& r : rows)
    if (r.zone == zone && r.kind != kLabZoneRow) out.emplace_back(r.kind, r.value);
  return out;
}

// The engine adds one fixed row to each side torso, worth 2 slots on the clan chassis and 3 on the
// sphere one. The rest of the list must be the same for both.
TEST_F(LabRules, CriticalRowsOfAnExtraLightEngineOnBothTechBases) {
  for (auto [chassis, side] : {std::pair{kClan50, 2}, {kSphere50, 3}}) {
    SCOPED_TRACE(chassis);
    auto K = config(chassis);
    K->engine.xl = 1;
    const auto rows = LabCriticalRows(K.get());
    for (int zone : {7, 8}) EXPECT_EQ(zoneRows(rows, zone), (std::vector<std::pair<int, int>>{{kLabFixedRow, side}}));
    EXPECT_EQ(zoneRows(rows, 6), (std::vector<std::pair<int, int>>{{1, 2}, {1, 2}, {1, 1}}));
    // Eight zone headers, then the fixed rows: three in the head, two in the centre torso, one in
    // each side torso, two in each arm and four in each leg.
    ASSERT_EQ(rows.size(), 8u + 3 + 2 + 2 + 4 + 8);
    EXPECT_EQ(rows[0].kind, kLabZoneRow);
    EXPECT_EQ(rows[0].zone, 6);
    // The head's fixed rows take 2 + 2 + 1 slots, which leaves one of its six free.
    EXPECT_EQ(rows[0].used, 5);
    EXPECT_EQ(rows[0].total, 6);
    // Row 0 is the head's header and rows 1 to 3 its contents; row 4 is the centre torso's header,
    // so row 5 is the first thing inside it.
    const LabCriticalRow& engineRow = rows[5];
    EXPECT_EQ(engineRow.zone, 1);
    EXPECT_EQ(engineRow.text.rfind("Engine: ", 0), 0u) << engineRow.text;
    const LabCriticalRow* left = nullptr;
    for (const LabCriticalRow& r : rows)
      if (r.kind == kLabZoneRow && r.zone == 7) left = &r;
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->used, side);
  }
}

// Reserved slots belong to no zone while there is room to spare. They get rows once the free slots
// just equal the reserve, since each remaining slot is then spoken for.
TEST_F(LabRules, ReservedRowsFillTheLastFreeSlotsZoneByZone) {
  auto K = config();  // sphere: ferro-fibrous and endo-steel reserve 14 each
  K->AddEquipment(2, 2, 2);
  K->endoSteel = 1;
  // Free slots outside the reserve: 57 - 6 (engine) = 51; leave 28 spread so
  // that the reserve exactly uses them: head 1, centre torso 2, side torsos
  // 12 + 12, left arm 1.
  fill(*K, 2, 9);
  fill(*K, 3, 10);
  fill(*K, 4, 2);
  fill(*K, 5, 2);
  // The fills take 9 + 10 + 2 + 2 = 23 of 51 slots. The 28 left match the reserve, so nothing is
  // free beyond it.
  ASSERT_EQ(K->UpdateCriticals(), 0);
  const auto rows = LabCriticalRows(K.get());
  std::vector<std::tuple<int, std::string, int>> reserved;
  for (const LabCriticalRow& r : rows)
    if (r.kind == kLabReservedRow) reserved.emplace_back(r.zone, r.text, r.value);
  const std::string ff = "Armor (FF)", endo = "Endo-Steel Internals";
  // Rows follow the list order 6, 1, 7, 8, 2, with ferro-fibrous first: 1 + 2 + 11 = 14.
  // Endo-steel takes over in the middle of zone 7: 1 + 12 + 1 = 14.
  EXPECT_EQ(reserved, (std::vector<std::tuple<int, std::string, int>>{
                          {6, ff, 1}, {1, ff, 2}, {7, ff, 11}, {7, endo, 1}, {8, endo, 12}, {2, endo, 1}}));
  // With one slot free again, no reserved rows.
  K->RemoveItem(K->Item(K->Count() - 1), 1);
  // 29 open slots against a reserve of 28: one is still for the player to use, so the list must
  // not claim any of them.
  for (const LabCriticalRow& r : LabCriticalRows(K.get())) EXPECT_NE(r.kind, kLabReservedRow);
}

// The value shown is 3, the slots of a double heat sink, whatever its assignment is. Two of them
// leave 12 - 6 = 6 slots in the side torso.
TEST_F(LabRules, HeatSinkRowsShowTheSlotsTheyTake) {
  auto K = config();
  for (int assignment : {-1, 0}) {
    CQInventoryItem* sink = K->AddEquipment(10, 2, 1);
    sink->SetPosition(7);
    sink->assignment = assignment;
  }
  const auto rows = zoneRows(LabCriticalRows(K.get()), 7);
  EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{kLabItemRow, 3}, {kLabItemRow, 3}}));
  EXPECT_EQ(K->GetFreeCriticalsAt(7), 6);
}

// The list order is 6, 1, 7, 8, 2, 3, 4, 5. Just the sign of delta counts: -3 from zone 7 goes
// back one place to 1, and 0 acts as a step back, from 5 to 4.
TEST_F(LabRules, ZonesStepInListOrderAndStopAtTheEnds) {
  struct Case {
    int zone, delta, to;
  };
  for (const Case c : {Case{6, -1, 6}, Case{6, 1, 1}, Case{1, 1, 7}, Case{8, 1, 2}, Case{5, 1, 5}, Case{5, 0, 4},
                       Case{7, -3, 1}}) {
    EXPECT_EQ(LabStepZone(c.zone, c.delta), c.to) << c.zone << " " << c.delta;
  }
}

TEST_F(LabRules, ArmourSteps) {
  struct Case {
    const char* what;
    float tons;
    std::vector<std::pair<int, int>> before;
    int location, direction;
    bool changed;
    std::vector<std::pair<int, int>> after;
  };
  // Front and rear of the centre torso share this maximum, so ctMax - 2 in front and 2 behind is
  // already full; a step up then moves a point across and the sum stays.
  const int ctMax = LabArmourMax(kSphere50, 0);
  const std::vector<Case> cases = {
      {"head stops at 9", 10.0f, {{6, 9}}, 6, +1, false, {{6, 9}}},
      {"head below 9", 10.0f, {{6, 8}}, 6, +1, true, {{6, 9}}},
      {"front at the maximum with the rear: a point moves from the rear", 10.0f, {{0, ctMax - 2}, {3, 2}}, 0, +1,
       true, {{0, ctMax - 1}, {3, 1}}},
      {"all points assigned, no pair: nothing, and nothing marked", 0.5f, {{7, 8}}, 7, +1, false, {{7, 8}}},
      {"all points assigned, rear holds points: moves", 0.5f, {{1, 4}, {4, 4}}, 1, +1, true, {{1, 5}, {4, 3}}},
      {"decrease", 1.0f, {{9, 3}}, 9, -1, true, {{9, 2}}},
      {"decrease at 0 changes nothing", 1.0f, {}, 9, -1, false, {{9, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto K = config();
    // The count is in half tons, so 0.5 tons is one unit and 8 points. That is why {7, 8} and {1,
    // 4} with {4, 4} have nothing left to assign.
    K->AddEquipment(1, 3, static_cast<int>(c.tons * 2));
    for (auto [loc, v] : c.before) K->armour[loc] = v;
    K->modified = 0;
    const LabOutcome out = LabArmourStep(K.get(), c.location, c.direction);
    EXPECT_EQ(out.changed, c.changed);
    // A step that changes nothing must not mark the configuration as modified, or the lab would
    // ask about saving for no reason.
    EXPECT_EQ(K->modified != 0, c.changed);
    for (auto [loc, v] : c.after) EXPECT_EQ(K->armour[loc], v) << loc;
  }
}

TEST_F(LabRules, ArmourRemoveAndDistribute) {
  CQInventory inventory;
  auto K = config();
  K->AddEquipment(1, 3, 4);  // 2 tons: 32 points
  int points[11] = {6, 4, 4, 2, 2, 2, 9, 1, 1, 1, 0};
  for (int i = 0; i < 11; ++i) K->armour[i] = points[i];
  // Starting with each of the 32 points assigned means that removing half a ton has to take 8
  // points off the locations as well.
  ASSERT_EQ(LabArmourAssigned(K.get()), 32);
  K->modified = 0;
  ASSERT_TRUE(LabArmourRemove(K.get(), &inventory).changed);
  EXPECT_FLOAT_EQ(K->armourTons, 1.5f);
  CQEquipmentItem key = equipment(1, 3);
  EXPECT_EQ(inventory.CountOf(&key), 1);
  EXPECT_EQ(LabArmourAssigned(K.get()), 24);
  for (int i = 0; i < 11; ++i) EXPECT_LE(K->armour[i], LabArmourMax(K->chassis, i));
  EXPECT_TRUE(K->modified);

  // Emptying one location leaves points unassigned, which gives the distribution something to hand
  // out; it must then use up exactly what the armour provides.
  K->armour[0] = 0;
  K->modified = 0;
  LabArmourDistribute(K.get());
  EXPECT_EQ(LabArmourAssigned(K.get()), LabArmourPoints(K.get()));
  EXPECT_TRUE(K->modified);

  // Without armour there is nothing to take off, so the outcome reports no change.
  auto bare = config();
  EXPECT_FALSE(LabArmourRemove(bare.get(), &inventory).changed);
}

// The test first finds a suitable rating, then sets the spare mass to exactly the cost of the next
// step, and afterwards to slightly less.
TEST_F(LabRules, EngineChangesLandOnTheTonnageButNotPastIt) {
  // A rating whose next step adds at least half a ton.
  auto K = config();
  float step = 0.0f;
  // The step must be at least 0.5 tons so that step - under stays positive in the refusals below.
  // When the loop stops, K still has the engine whose next step costs that much.
  for (int r = 100; r < 390 && step < 0.5f; r += 5) {
    K->engine.SetByRating(r);
    CQTrovEngine next = K->engine;
    next.StepUp();
    K->armourTons = 0;
    const float before = K->GetTonnage(-1);
    // The larger engine is put in, weighed as part of the whole configuration and swapped out
    // again, so step covers any other mass that depends on the engine.
    std::swap(K->engine, next);
    step = K->GetTonnage(-1) - before;
    std::swap(K->engine, next);
  }
  ASSERT_GE(step, 0.5f);
  const int rating = K->engine.GetRating();
  spare(*K, step);
  K->modified = 0;
  EXPECT_TRUE(LabEngineUp(K.get()).changed);
  EXPECT_EQ(K->engine.GetRating(), rating + 5);
  EXPECT_TRUE(K->modified);

  for (auto [under, text] : {std::pair{0.05f, "Need to free up 0.1 tons"}, {0.3f, "Need to free up 0.3 tons"}}) {
    // The accepted change above left the engine 5 higher; each refusal has to start from the same
    // rating for step to apply.
    K->engine.SetByRating(rating);
    spare(*K, step - under);
    K->modified = 0;
    LabOutcome out = LabEngineUp(K.get());
    EXPECT_FALSE(out.changed);
    EXPECT_EQ(out.message, 3534);
    // 0.05 lies on a rounding edge for one decimal, so just the 0.3 text is compared; the message
    // number is checked for both.
    if (under > 0.1f) {
      EXPECT_EQ(out.text, text);
    }
    EXPECT_EQ(K->engine.GetRating(), rating);
    EXPECT_FALSE(K->modified);
  }

  EXPECT_TRUE(LabEngineDown(K.get()).changed);
  EXPECT_EQ(K->engine.GetRating(), rating - 5);
}

TEST_F(LabRules, EngineTypeChanges) {
  // Extra light back to standard: exactly on the tonnage, and 0.5 past it.
  for (auto [over, allowed] : {std::pair{0.0f, true}, {0.5f, false}}) {
    auto K = config();
    K->engine.xl = 1;
    CQTrovEngine standard = K->engine;
    standard.xl = 0;
    // The standard engine is heavier, and the difference is what the change costs. With over at
    // 0.5 the spare mass falls half a ton short, which is the amount named in the message.
    spare(*K, standard.GetMass() - K->engine.GetMass() - over);
    const LabOutcome out = LabEngineToggleType(K.get());
    EXPECT_EQ(out.changed, allowed);
    EXPECT_EQ(K->engine.xl, allowed ? 0 : 1);
    if (!allowed) {
      EXPECT_EQ(out.message, 3534);
      EXPECT_EQ(out.text, "Need to free up 0.5 tons");
    }
  }
  // Standard to extra light needs the side torsos' slots.
  struct Case {
    // leftUsed and rightUsed fill the side torsos of 12 slots, and elsewhere is spread over the
    // other zones. Message 0 means the change is allowed; an empty text is not compared.
    int chassis, leftUsed, rightUsed, elsewhere;
    bool reserves;  // ferro-fibrous armour and endo-steel: 28 slots held outside the zones
    int message;
    const char* text;
  };
  // 3535 is about one side torso: 10 used leaves 2, too few for the sphere's 3 but enough for the
  // clan's 2. 3536 is about the total: 51 - 28 - 18 = 5 is below the 6 needed, while 17 elsewhere
  // leaves exactly 6.
  for (const Case c : {Case{kSphere50, 10, 0, 0, false, 3535, "3 free criticals required on both left and right torso"},
                       Case{kClan50, 10, 10, 0, false, 0, ""}, Case{kClan50, 11, 0, 0, false, 3535, ""},
                       Case{kSphere50, 9, 9, 26, false, 0, ""},
                       Case{kSphere50, 0, 0, 18, true, 3536, "6 free criticals required"},
                       Case{kSphere50, 0, 0, 17, true, 0, ""}, Case{kSphere50, 0, 0, 0, false, 0, ""}}) {
    SCOPED_TRACE(testing::Message() << c.chassis << " " << c.leftUsed << " " << c.rightUsed << " " << c.elsewhere);
    auto K = config(c.chassis);
    if (c.reserves) {
      K->AddEquipment(2, 2, 1);
      K->endoSteel = 1;
    }
    fill(*K, 7, c.leftUsed);
    fill(*K, 8, c.rightUsed);
    int left = c.elsewhere;
    for (int zone : {2, 3, 4, 5, 1, 6}) {
      // Takes no more than the zone can hold and carries the rest on to the next one. The check
      // after the loop makes sure that the wanted number was really placed.
      const int n = std::min(left, K->GetFreeCriticalsAt(zone));
      fill(*K, zone, n);
      left -= n;
    }
    ASSERT_EQ(left, 0);
    const LabOutcome out = LabEngineToggleType(K.get());
    EXPECT_EQ(out.message, c.message);
    EXPECT_EQ(out.changed, c.message == 0);
    if (*c.text) {
      EXPECT_EQ(out.text, c.text);
    }
  }
}

TEST_F(LabRules, InternalStructureChanges) {
  // Back to standard internals: exactly on the tonnage, then past it.
  for (auto [over, allowed] : {std::pair{0.0f, true}, {0.5f, false}}) {
    auto K = config();
    K->endoSteel = 1;
    // Standard internals weigh a tenth of the chassis, 5 tons here, and GetTonnage(3) gives the
    // present endo-steel weight. The difference is what going back costs.
    const float extra = TrovLibGetTonnage(K->chassis) * 0.1f - K->GetTonnage(3);
    spare(*K, extra - over);
    const LabOutcome out = LabSetEndoSteel(K.get(), false);
    EXPECT_EQ(out.changed, allowed);
    EXPECT_EQ(K->endoSteel, allowed ? 0 : 1);
    if (!allowed) {
      EXPECT_EQ(out.message, 3538);
    }
  }
  // A clan chassis with 6 free slots cannot take endo-steel; with 7 it can.
  for (auto [free, allowed] : {std::pair{6, false}, {7, true}}) {
    auto K = config(kClan50);
    // The number of slots to use up so that exactly free remain; the loop spreads it over the
    // zones, and the check after it confirms the count.
    int rest = K->GetFreeCriticals() - free;
    for (int zone : {7, 8, 2, 3, 4, 5, 1, 6}) {
      const int n = std::min(rest, K->GetFreeCriticalsAt(zone));
      fill(*K, zone, n);
      rest -= n;
    }
    ASSERT_EQ(K->GetFreeCriticals(), free);
    const LabOutcome out = LabSetEndoSteel(K.get(), true);
    EXPECT_EQ(out.changed, allowed);
    if (!allowed) {
      EXPECT_EQ(out.message, 3537);
      EXPECT_EQ(out.text, "Not enough criticals free (need 7, have 6)");
    }
  }
}

// A 20 engine in 50 tons works out at 20 / 50 * 10.8 = 4.32 walking and 6.48 running, so the
// floors of 13.5 and 18 apply. A 300 engine gives 64.8 and 97.2, well above them. A null
// configuration shows 0.
TEST_F(LabRules, SpeedsHaveFloors) {
  auto K = config();
  K->engine.SetByRating(20);
  EXPECT_FLOAT_EQ(LabRunSpeed(K.get()), 18.0f);
  EXPECT_FLOAT_EQ(LabWalkSpeed(K.get()), 13.5f);
  K->engine.SetByRating(300);
  EXPECT_NEAR(LabWalkSpeed(K.get()), 300.0f / 50.0f * 10.8f, 1e-3);
  EXPECT_NEAR(LabRunSpeed(K.get()), 300.0f / 50.0f * 10.8f * 1.5f, 1e-3);
  EXPECT_EQ(LabRunSpeed(nullptr), 0.0f);
}

TEST_F(LabRules, ConfigurationRowIsMarkedOnlyByItsName) {
  CQTrovConfig slot(kSphere50, "Brindle");
  const std::vector<std::string> names = {"Alder", "Brindle", "Cask", "Brindle"};
  EXPECT_EQ(LabConfigRowFor(names, &slot), 3);  // the last of equal names
  // After a deletion the old index would mark another configuration: none is marked.
  EXPECT_EQ(LabConfigRowFor({"Alder", "Cask"}, &slot), -1);
  slot.modified = 1;
  // A modified configuration no longer matches the stored one of that name, so no row is marked;
  // the same holds for an empty slot.
  EXPECT_EQ(LabConfigRowFor(names, &slot), -1);
  EXPECT_EQ(LabConfigRowFor(names, nullptr), -1);
}

// A free name is kept as it is. A taken one gets digits appended, and is shortened first when the
// digits would not fit within kTrovConfigNameMax.
TEST_F(LabRules, ImportedNamesStayFreeAndWithinTheNameLimit) {
  CQTrovConfigStore store(kSphere50, 0);
  store.Add(new CQTrovConfig(kSphere50, "Marrow"));
  EXPECT_EQ(LabImportName(&store, "Quill"), "Quill");
  const std::string renamed = LabImportName(&store, "Marrow");
  EXPECT_EQ(renamed.rfind("Marrow", 0), 0u);
  EXPECT_GT(renamed.size(), 6u);
  // Past the six letters of Marrow nothing but digits may follow.
  EXPECT_EQ(renamed.find_first_not_of("0123456789", 6), std::string::npos);
  // This name already has the maximum length, so a number can be added only by cutting letters.
  // The result must fit, differ from the original and not be in the store.
  const std::string longName(kTrovConfigNameMax, 'w');
  store.Add(new CQTrovConfig(kSphere50, longName.c_str()));
  const std::string cut = LabImportName(&store, longName);
  EXPECT_LE(cut.size(), static_cast<size_t>(kTrovConfigNameMax));
  EXPECT_NE(cut, longName);
  EXPECT_EQ(store.FindByName(cut.c_str()), nullptr);
}

}  // namespace
