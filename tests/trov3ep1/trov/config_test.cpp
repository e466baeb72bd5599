// Configurations: the mass, slot and armour rules, validity, Validate, the
// binary form (new and old), the network record, stores and export files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TrovConfig.h"
#include "plat_test.h"
#include "qutl_qar.h"
#include "trov_test.h"

namespace {

// A 50-ton clan chassis with a 200 engine, 4 tons of armour and a few items.
std::unique_ptr<CQTrovConfig> sample(const char* name = "Ironside") {
  auto c = std::make_unique<CQTrovConfig>(4, name);
  c->engine.SetByRating(200);
  // A position of -1 counts as placed: this configuration passes IsValid, whereas an item that was
  // given no position fails it.
  c->AddWeapon(5, 1)->SetPosition(-1);
  c->AddAmmo(2, 20)->SetPosition(7);
  // Eight units of half a ton make 4 tons, worth 64 points at 16 a ton.
  c->AddEquipment(1, 3, 8);
  c->AddEquipment(0, 1, 1)->SetPosition(1);
  // These add up to exactly 64, so the armour is fully spent. One point more would break the rule
  // that points stay within the tons.
  int points[11] = {10, 8, 8, 4, 3, 3, 9, 6, 6, 4, 3};
  for (int i = 0; i < 11; ++i) c->SetArmourPoints(i, points[i]);
  c->handling[0] = 0.25f;
  // The Add calls above set the flag, so it is cleared to start from an unmodified configuration.
  c->modified = 0;
  c->user = 1;  // what stores and exports hold: the checksum covers the user bit
  return c;
}

// The first argument is the tech base, which matters for ferro-fibrous armour: the same 4 tons
// give 76 points for base 1 and 71 for base 2. The result comes back as a float but holds whole
// points.
TEST(TrovConfig, ArmourPointsFromTons) {
  EXPECT_EQ(ArmourPointsFromTons(3, 4.0f, false), 64.0f);
  EXPECT_EQ(ArmourPointsFromTons(1, 4.0f, true), 76.0f);
  EXPECT_EQ(ArmourPointsFromTons(2, 4.0f, true), 71.0f);
  EXPECT_EQ(ArmourPointsFromTons(3, 0.0f, false), 0.0f);
}

TEST(TrovConfig, TonnageByCategory) {
  CQTrovConfig c(4, "x");  // 50 tons
  c.endoSteel = 1;
  // Category 3 is the structure: a tenth of the chassis tonnage, or half of that with endo steel.
  EXPECT_FLOAT_EQ(c.GetTonnage(3), 2.5f);
  CQTrovConfig d(5, "x");  // 55 tons
  EXPECT_FLOAT_EQ(d.GetTonnage(3), 5.5f);
  d.endoSteel = 1;
  // Half of 5.5 is 2.75, which is rounded up to the next half ton.
  EXPECT_FLOAT_EQ(d.GetTonnage(3), 3.0f);
  d.engine.SetByRating(200);
  EXPECT_FLOAT_EQ(d.GetTonnage(0), 8.5f);
  EXPECT_FLOAT_EQ(d.GetTonnage(8), 5.0f);  // 3 + ceil(1.99998)
  CQTrovConfig tiny(11, "x");
  tiny.engine.SetByRating(200);
  // Category 8 depends on the chassis as well as the engine: the same 200 engine gives 5, 3 and
  // 4.5 tons on the three chassis.
  EXPECT_FLOAT_EQ(tiny.GetTonnage(8), 3.0f);
  CQTrovConfig thirteen(13, "x");
  thirteen.engine.SetByRating(200);
  EXPECT_FLOAT_EQ(thirteen.GetTonnage(8), 4.5f);
  d.AddEquipment(9, 2, 2);
  // Ten heat sinks are counted before any are added. Category 1 weighs just the added ones, hence
  // 2 tons for a count of 12.
  EXPECT_EQ(d.sinkCount, 12);
  EXPECT_FLOAT_EQ(d.GetTonnage(1), 2.0f);
  d.AddEquipment(11, 2, 1);
  d.AddEquipment(1, 3, 5);
  EXPECT_FLOAT_EQ(d.GetTonnage(2), 0.5f);
  EXPECT_FLOAT_EQ(d.GetTonnage(4), 2.5f);
  // Category 9 is the chassis's own tonnage and not a load, so the total for -1 sums categories 0
  // to 8 and leaves it out.
  EXPECT_FLOAT_EQ(d.GetTonnage(9), 55.0f);
  float sum = 0.0f;
  for (int k = 0; k <= 8; ++k) sum += d.GetTonnage(k);
  EXPECT_FLOAT_EQ(d.GetTonnage(-1), sum);
}

TEST(TrovConfig, ArmourAndHeatSinkItems) {
  CQTrovConfig c(4, "x");
  CQInventoryItem* ff = c.AddEquipment(2, 1, 6);
  // Armour of the same type merges into the existing item, so ff grows from 6 to 8 and no second
  // item appears.
  c.AddEquipment(2, 1, 2);
  EXPECT_EQ(ff->count, 8);
  EXPECT_FLOAT_EQ(c.armourTons, 4.0f);
  EXPECT_EQ(c.ferro, 1);
  EXPECT_EQ(c.armourTech, 1);
  EXPECT_TRUE(c.modified);
  // RemoveItem returns true only when the item is used up. Taking 3 of 8 leaves 5 units, or 2.5
  // tons; the next call takes the rest, and ff is not used after it.
  EXPECT_FALSE(c.RemoveItem(ff, 3));
  EXPECT_FLOAT_EQ(c.armourTons, 2.5f);
  EXPECT_TRUE(c.RemoveItem(ff, 5));
  EXPECT_FLOAT_EQ(c.armourTons, 0.0f);
  // With the last armour unit gone, the ferro flag has to be cleared as well.
  EXPECT_EQ(c.ferro, 0);
  c.AddEquipment(10, 1, 3);
  EXPECT_EQ(c.CountHeatSinks(), 3);
  EXPECT_EQ(c.sinkCount, 13);
  EXPECT_EQ(c.sinkDouble, 1);
  // Unlike armour, heat sinks are kept as separate items: adding three gives three list entries.
  // CountHeatSinks sees these three, while sinkCount includes the ten that come first.
  EXPECT_EQ(c.Count(), 3);
  EXPECT_TRUE(c.RemoveEquipment(10, 1));
  EXPECT_EQ(c.sinkCount, 12);
}

// Ammunition goes into the first bin of its weapon that stays within one ton
// with it, else into a new bin. The tons per unit are given here: the weapon
// types' own figures are not in the catalogue.
TEST(TrovConfig, AmmunitionBinsHoldUpToOneTon) {
  struct Case {
    float perUnit;
    // In the first case 15 opens a bin and 5 fills it to 20, which is one ton. The next 1 needs a
    // new bin, 19 fills that one too, and 3 opens a third.
    std::vector<int> adds;
    std::vector<int> bins;  // the counts of the weapon's bins afterwards, in list order
  } cases[] = {
      {0.05f, {15, 5, 1, 19, 3}, {20, 20, 3}},  // 20 units fill a bin exactly
      {0.05f, {20, 5, 10}, {20, 15}},          // a later bin with room takes them
      {0.05f, {30, 1}, {30, 1}},               // a new bin takes what it is given
      {0.1f, {5, 5, 1}, {10, 1}},              // ten times 0.1 is a ton despite rounding
      {1.0f / 3.0f, {1, 1, 1, 1}, {3, 1}},
      {0.0f, {40, 60, 500}, {600}},  // no known mass: one bin
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.perUnit);
    CQTrovConfig c(4, "Binwright");
    // This bin comes first in the list and has plenty of room, so a search that ignored the weapon
    // would wrongly pick it.
    CQInventoryItem* other = c.AddAmmoBins(3, 1, k.perUnit);
    for (int n : k.adds) {
      // Cleared before each add, to show that topping up an existing bin marks the configuration
      // as modified just as a new bin does.
      c.modified = 0;
      CQInventoryItem* bin = c.AddAmmoBins(2, n, k.perUnit);
      ASSERT_NE(bin, nullptr);
      EXPECT_EQ(bin->GetKind(), kItemAmmo);
      EXPECT_EQ(bin->GetIndex(), 2);
      EXPECT_EQ(c.modified, 1);
    }
    std::vector<int> bins;
    for (int i = 0; i < c.Count(); ++i)
      if (c.Item(i)->GetKind() == kItemAmmo && c.Item(i)->GetIndex() == 2) bins.push_back(c.Item(i)->count);
    EXPECT_EQ(bins, k.bins);
    EXPECT_EQ(other->count, 1) << "another weapon's bin is never used";
  }
  // AddAmmo takes the weapon's own tons per unit.
  CQTrovConfig a(4, "Binwright"), b(4, "Binwright");
  // Both configurations get the same amounts, so equal counts in list order mean that both calls
  // fill the bins alike.
  for (int n : {15, 10, 30}) {
    a.AddAmmo(2, n);
    b.AddAmmoBins(2, n, TrovLibGetAmmoMass(2));
  }
  ASSERT_EQ(a.Count(), b.Count());
  for (int i = 0; i < a.Count(); ++i) EXPECT_EQ(a.Item(i)->count, b.Item(i)->count);
}

// The copy must reproduce the items in order and also the values that adding items derives, such
// as armour tons and sink count.
TEST(TrovConfig, CopyKeepsItemsPositionsAndAssignments) {
  CQTrovConfig c(4, "x");
  c.AddEquipment(2, 1, 4)->assignment = 7;  // ferro-fibrous slots
  CQInventoryItem* w = c.AddWeapon(5, 1);
  w->SetPosition(2);
  w->assignment = 3;
  c.AddEquipment(0, 1, 1)->SetPosition(1);
  c.AddEquipment(9, 1, 2);
  c.engine.SetByRating(220);
  c.flags[1] = 1;
  CQTrovConfig copy(c);
  ASSERT_EQ(copy.Count(), c.Count());
  // The ferro-fibrous item reports its assignment as its slot count, so a copy that lost the
  // assignment would need a different number of slots.
  EXPECT_EQ(copy.Item(0)->GetCriticalSlots(), 7);
  EXPECT_EQ(copy.Item(1)->position, 2);
  EXPECT_EQ(copy.Item(1)->assignment, 3);
  EXPECT_EQ(copy.Item(2)->position, 1);
  EXPECT_EQ(copy.sinkCount, 12);
  EXPECT_FLOAT_EQ(copy.armourTons, 2.0f);
  EXPECT_EQ(copy.ferro, 1);
  EXPECT_EQ(copy.engine.GetRating(), 220);
  EXPECT_EQ(copy.flags[1], 1);
  // The source's user flag is not set in this test, and its Add calls left it modified; the copy
  // still comes out as a user configuration with no changes pending.
  EXPECT_EQ(copy.user, 1);
  EXPECT_EQ(copy.modified, 0);
}

TEST(TrovConfig, CriticalSlots) {
  EXPECT_EQ(TrovCriticalSlotsAt(1), 12);
  EXPECT_EQ(TrovCriticalSlotsAt(6), 6);
  // An argument of -1 asks for the whole chassis, and an unknown location such as 9 has no slots.
  EXPECT_EQ(TrovCriticalSlotsAt(-1), 78);
  EXPECT_EQ(TrovCriticalSlotsAt(9), 0);
  CQTrovConfig c(4, "x");  // clan
  // UpdateCriticals returns the free slots: of 78, 21 are taken on any chassis tested here and 6
  // by a standard engine, leaving 51.
  EXPECT_EQ(c.UpdateCriticals(), 78 - 21 - 6);
  EXPECT_EQ(c.GetUsedCriticalsAt(1), 10);
  EXPECT_EQ(c.GetFreeCriticalsAt(6), 1);
  c.engine.xl = 1;
  c.endoSteel = 1;
  c.AddEquipment(2, 1, 2);
  c.AddEquipment(8, 1, 1)->SetPosition(7);  // ECM, one clan slot
  // Taken off in turn: 21 as before, 1 for the ECM, 10 for a clan XL engine, and 7 each for endo
  // steel and ferro-fibrous armour. That leaves 32.
  EXPECT_EQ(c.UpdateCriticals(), 78 - 21 - 1 - 10 - 7 - 7);
  // A clan XL engine needs four slots more than a standard one, two in each of locations 7 and 8.
  // The ECM takes one more here.
  EXPECT_EQ(c.GetFreeCriticalsAt(7), 12 - 2 - 1);
  EXPECT_EQ(c.GetFreeCriticalsAt(8), 12 - 2);
  CQTrovConfig s(5, "x");  // sphere
  s.engine.xl = 1;
  s.endoSteel = 1;
  // xl and endoSteel are plain fields, and setting them recounts nothing, so the update has to
  // come before the getters.
  s.UpdateCriticals();
  // The sphere XL engine takes 12 slots, so each side holds three of them, and endo steel costs 14
  // instead of 7.
  EXPECT_EQ(s.GetFreeCriticalsAt(8), 12 - 3);
  EXPECT_EQ(s.GetFreeCriticals(), 78 - 21 - 12 - 14);
}

TEST(TrovConfig, EachValidityRule) {
  struct Case {
    const char* rule;
    // Each change is applied to a fresh copy that has just passed, so the failure can come only
    // from that change.
    void (*change)(CQTrovConfig&);
  } cases[] = {
      {"overweight", [](CQTrovConfig& c) { c.AddEquipment(1, 3, 80); }},
      {"item without position", [](CQTrovConfig& c) { c.AddEquipment(0, 1, 1); }},
      {"too many jump jets",
       [](CQTrovConfig& c) {
         // The limit for 50 tons is three jump jets, so the fourth one breaks the rule; three are
         // shown to pass at the end.
         for (int i = 0; i < 4; ++i) c.AddEquipment(11, 1, 1)->SetPosition(4);
       }},
      {"out of slots",
       [](CQTrovConfig& c) {
         // An empty configuration of this chassis has 51 free slots and each AMS takes one, so 52
         // cannot fit whatever else is mounted.
         for (int i = 0; i < 52; ++i) c.AddEquipment(0, 1, 1)->SetPosition(1);
       }},
      {"armour beyond its tons", [](CQTrovConfig& c) { c.SetArmourPoints(0, 200); }},
  };
  auto base = sample();
  ASSERT_TRUE(base->IsValid(false));
  // With true, IsValid also compares the stored checksum, so being off by one is enough to fail.
  // With false, the checksum plays no part.
  base->checksum = base->ComputeChecksum() + 1;
  EXPECT_FALSE(base->IsValid(true));
  for (const Case& c : cases) {
    CQTrovConfig copy(*sample());
    ASSERT_TRUE(copy.IsValid(false)) << c.rule;
    c.change(copy);
    EXPECT_FALSE(copy.IsValid(false)) << c.rule;
  }
  CQTrovConfig three(*sample());
  for (int i = 0; i < 3; ++i) three.AddEquipment(11, 1, 1)->SetPosition(4);
  EXPECT_TRUE(three.IsValid(false));  // 3 for 50 tons
}

// The point total must always match the tons, while every location stays within its limit.
TEST(TrovConfig, DistributeArmour) {
  CQTrovConfig c(4, "x");
  c.AddEquipment(1, 3, 8);  // 64 points
  int points[11] = {10, 8, 8, 4, 3, 3, 9, 6, 6, 4, 3};
  for (int i = 0; i < 11; ++i) c.SetArmourPoints(i, points[i]);
  auto sum = [&] {
    int s = 0;
    for (int i = 0; i < 11; ++i) s += c.GetArmourPoints(i);
    return s;
  };
  ASSERT_EQ(sum(), 64);
  c.DistributeArmour(4);  // the tons give the present sum: nothing moves
  for (int i = 0; i < 11; ++i) EXPECT_EQ(c.GetArmourPoints(i), points[i]);
  // The same configuration is reused, so each step starts from the previous spread. The totals go
  // 160, 32, 8 and 104, which exercises both adding and taking away.
  for (float tons : {10.0f, 2.0f, 0.5f, 6.5f}) {
    c.armourTons = tons;
    c.DistributeArmour(4);
    EXPECT_EQ(sum(), static_cast<int>(ArmourPointsFromTons(3, tons, false))) << tons;
    // Location 6 has a fixed limit of 9, which is why the general limit of twice the internal
    // structure skips it below.
    EXPECT_LE(c.GetArmourPoints(6), 9) << tons;
    for (int i = 0; i < 11; ++i) {
      int is = TrovLibGetInternalStructure(4, i);
      EXPECT_GE(c.GetArmourPoints(i), 0);
      if (i != 6) {
        EXPECT_LE(c.GetArmourPoints(i), 2 * is) << tons << " at " << i;
      }
    }
    // Locations 0 to 2 share one limit with 3 to 5, index by index. Checking each alone would miss
    // a pair whose sum is too high.
    for (int i = 0; i < 3; ++i)
      EXPECT_LE(c.GetArmourPoints(i) + c.GetArmourPoints(i + 3), 2 * TrovLibGetInternalStructure(4, i));
  }
  c.armourTons = 0.0f;
  c.DistributeArmour(4);
  EXPECT_EQ(sum(), 0);
}

// Moves configurations through real files in the test's game folder, so that tests can take the
// stored bytes, alter them and read them back.
class ConfigFiles : public trovtest::HeadlessTest {
 protected:
  std::string bytesOf(CQTrovConfig& c) {
    PlatFile f = platFileOpen("c.bin", PlatAccess::Write, PlatDisposition::CreateAlways);
    // Write returns the number of bytes written; every use of this helper also checks that against
    // the file's size.
    int n = c.Write(f);
    platFileClose(f);
    std::string b = trovtest::readFile(tree.game() / "c.bin");
    EXPECT_EQ(n, static_cast<int>(b.size()));
    return b;
  }
  // Returns the object even when reading failed, so callers must look at ok before relying on its
  // contents. It starts as chassis -1 without a name, so nothing correct can be left over from
  // construction.
  std::unique_ptr<CQTrovConfig> readBytes(const std::string& bytes, bool* ok) {
    // The tree's paths start above the game folder and the platform's inside it, so both names
    // mean the same file.
    tree.write("game/r.bin", bytes);
    PlatFile f = platFileOpenRead("r.bin");
    auto c = std::make_unique<CQTrovConfig>(-1, "");
    *ok = c->Read(f);
    platFileClose(f);
    return c;
  }
};

TEST_F(ConfigFiles, BinaryFormRoundTripsAndAChangedHandlingValueFails) {
  auto c = sample();
  std::string bytes = bytesOf(*c);
  bool ok = false;
  auto back = readBytes(bytes, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(back->name, "Ironside");
  EXPECT_EQ(back->chassis, 4);
  EXPECT_EQ(back->Count(), c->Count());
  EXPECT_EQ(back->engine.GetRating(), 200);
  EXPECT_FLOAT_EQ(back->armourTons, 4.0f);
  // sample sets handling values and the user bit without updating the checksum, so this match
  // shows that Write fills it in before storing.
  EXPECT_EQ(back->checksum, c->checksum);
  EXPECT_EQ(back->checksum, back->ComputeChecksum());
  EXPECT_EQ(back->user, 1);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(back->GetArmourPoints(i), c->GetArmourPoints(i));
  EXPECT_FLOAT_EQ(back->handling[0], 0.25f);
  // The handling values follow the chassis id, after the items.
  size_t handlingAt = bytes.size() - (4 * 6 + 1 + 4 + 1 + 1 + 4 + 4 + 1 + 44 + 5 + 4 + 4 + 1);
  for (int h = 0; h < 6; ++h) {
    std::string changed = bytes;
    // Flips one bit in the third byte of each four-byte float. Even a value that was zero changes,
    // and the checksum has to notice.
    changed[handlingAt + 4 * static_cast<size_t>(h) + 2] ^= 0x10;
    readBytes(changed, &ok);
    EXPECT_FALSE(ok) << "handling value " << h;
  }
}

TEST_F(ConfigFiles, DamagedFormsAreRefused) {
  std::string bytes = bytesOf(*sample());
  // The form begins with a four-byte marker, the version at byte 4 and the name length at byte 8.
  // It ends with the engine's five bytes and nine more, so size - 14 is where the engine row
  // starts; 90 is beyond the last row, 78. The huge length must be refused by comparing it with
  // the data, not by trying to read that much.
  struct Case {
    const char* what;
    std::string data;
  } cases[] = {
      {"wrong version", [&] { std::string b = bytes; b[4] = 15; return b; }()},
      {"huge name length", [&] { std::string b = bytes; b[8] = '\xff'; b[9] = '\xff'; b[10] = '\xff'; b[11] = 0x7f; return b; }()},
      {"name past the end", [&] { std::string b = bytes.substr(0, 16); b[8] = 100; return b; }()},
      {"cut short", bytes.substr(0, bytes.size() - 1)},
      {"engine row out of range", [&] { std::string b = bytes; b[b.size() - 14] = 90; return b; }()},
      {"empty", std::string()},
  };
  for (const Case& c : cases) {
    bool ok = true;
    readBytes(c.data, &ok);
    EXPECT_FALSE(ok) << c.what;
  }
}

TEST_F(ConfigFiles, OldFormIsConverted) {
  CQTrovConfig c(3, "Oldtimer");  // old chassis 3 is today's 5
  c.user = 1;
  c.AddWeapon(6, 2)->SetPosition(-1);  // old weapon 6 is today's 7
  c.AddAmmo(6, 10)->SetPosition(7);
  // Without the first eight bytes the data starts at the name length, and that is how an old file
  // looks.
  std::string bytes = bytesOf(c).substr(8);  // no marker and version
  bool ok = false;
  auto back = readBytes(bytes, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(back->chassis, 5);
  EXPECT_EQ(back->Item(0)->GetIndex(), 7);
  EXPECT_EQ(back->Item(1)->GetIndex(), 7);
  // The checksum covers the chassis and item numbers, which conversion has just changed, so it
  // must be computed again for the new ones.
  EXPECT_EQ(back->checksum, back->ComputeChecksum());
  // An old chassis id without a new one is refused.
  CQTrovConfig lost(20, "Lost");
  lost.user = 1;
  readBytes(bytesOf(lost).substr(8), &ok);
  EXPECT_FALSE(ok);
}

// The record must rebuild the same configuration apart from its name, and the reader must check
// every size before using it.
TEST(TrovConfigNet, RecordRoundTripsAndBadRecordsAreRefused) {
  auto c = sample();
  std::vector<uint8_t> rec = c->BuildNetRecord();
  ASSERT_EQ(rec.size(), 100u);  // weapon, ammunition, armour and AMS
  // The low half of the first word is the record's size in bytes. The chassis follows at byte 2,
  // which the bad records below make use of.
  EXPECT_EQ(qUtlGetLE32(rec.data()) & 0xFFFF, 100u);
  rec = [] {
    CQTrovConfig t(4, "three");
    t.AddWeapon(5, 1);
    t.AddAmmo(2, 20);
    t.AddEquipment(0, 1, 1);
    return t.BuildNetRecord();
  }();
  // One item fewer is 12 bytes fewer, so the header is 100 - 4 * 12 = 52 bytes.
  EXPECT_EQ(rec.size(), 88u);
  EXPECT_EQ(qUtlGetLE32(rec.data()) & 0xFFFF, 88u);
  std::vector<uint8_t> full = c->BuildNetRecord();
  std::unique_ptr<CQTrovConfig> back(CQTrovConfig::CreateFromNetRecord(full.data(), full.size()));
  ASSERT_NE(back, nullptr);
  // The name is not part of the record, so the receiver gives the configuration this one.
  EXPECT_EQ(back->name, "remote config");
  EXPECT_EQ(back->chassis, 4);
  EXPECT_EQ(back->engine.row, c->engine.row);
  EXPECT_FLOAT_EQ(back->armourTons, 4.0f);
  EXPECT_EQ(back->Count(), c->Count());
  for (int i = 0; i < 11; ++i) EXPECT_EQ(back->GetArmourPoints(i), c->GetArmourPoints(i));
  EXPECT_EQ(back->Item(3)->position, 1);
  // Building the record again from the result must give identical bytes, which covers the fields
  // not compared one by one.
  EXPECT_EQ(back->BuildNetRecord(), full);

  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    // Kept apart from the data because the bytes received and the size word may disagree. A size
    // of 96 leaves 44 bytes after the header, which is no multiple of 12; a size of 20 would end
    // inside the header.
    size_t length;
  } cases[] = {
      {"shorter than the header", full, 40},
      {"shorter than its size word", full, full.size() - 1},
      {"size not whole records", [&] { auto b = full; b[0] = static_cast<uint8_t>(b[0] - 4); return b; }(), full.size()},
      {"size below the header", [&] { auto b = full; b[0] = 20; return b; }(), full.size()},
      {"unknown chassis", [&] { auto b = full; b[2] = 25; return b; }(), full.size()},
  };
  for (const Case& k : cases) EXPECT_EQ(CQTrovConfig::CreateFromNetRecord(k.data.data(), k.length), nullptr) << k.what;
  EXPECT_EQ(CQTrovConfig::CreateFromNetRecord(nullptr, 100), nullptr);
}

TEST(TrovConfigNet, ChecksumCoversNameRecordAndHandling) {
  auto c = sample();
  // Repeats the sum by hand: one running CRC over the name without a terminator, then the record,
  // then the six handling floats. The order matters, since each call continues from the last
  // value.
  uint32_t base = c->ComputeChecksum();
  std::vector<uint8_t> rec = c->BuildNetRecord();
  uint32_t crc = 0;
  qUtlCrc32(&crc, c->name.data(), static_cast<int32_t>(c->name.size()));
  qUtlCrc32(&crc, rec.data(), static_cast<int32_t>(rec.size()));
  uint8_t h[24];
  for (int i = 0; i < 6; ++i) std::memcpy(h + 4 * i, &c->handling[i], 4);
  qUtlCrc32(&crc, h, 24);
  EXPECT_EQ(base, crc);
  // Location 7 held 6 points. The change reaches the checksum through the record.
  c->SetArmourPoints(7, 5);
  EXPECT_NE(c->ComputeChecksum(), base);
}

// Validate builds a new configuration that the caller owns, limited to what the inventory can
// supply.
TEST(TrovConfigValidate, CutsWhatTheInventoryLacks) {
  trovtest::PlatformScope scope;
  CQTrovConfig source(4, "Pair");
  source.AddWeapon(5, 1);
  source.AddWeapon(5, 1);
  source.AddEquipment(1, 3, 8);
  source.SetArmourPoints(0, 30);
  // 60 of the 64 points are placed. The stock has armour for 2 tons, or 32 points, so Validate
  // must also lower the points and not just the tons.
  source.SetArmourPoints(7, 30);
  CQInventory stock;
  stock.AddWeapon(5, 1);
  stock.AddEquipment(1, 3, 4);
  std::unique_ptr<CQTrovConfig> v(CQTrovConfig::Validate("Cut", &source, &stock, false));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->name, "Cut");
  EXPECT_EQ(v->user, 1);
  EXPECT_EQ(v->modified, 0);
  int weapons = 0;
  for (int i = 0; i < v->Count(); ++i)
    if (v->Item(i)->GetKind() == kItemWeapon) weapons += v->Item(i)->count;
  EXPECT_EQ(weapons, 1);
  EXPECT_FLOAT_EQ(v->armourTons, 2.0f);
  int points = 0;
  for (int i = 0; i < 11; ++i) points += v->GetArmourPoints(i);
  EXPECT_EQ(points, 32);
  std::string out = platTestDebugOutput();
  EXPECT_NE(out.find("Incomplete Configuration ("), std::string::npos) << out;
  // Mounted weapons are single items: the second one finds none left.
  EXPECT_NE(out.find(" have(0) want(1) need(1)"), std::string::npos) << out;
  EXPECT_NE(out.find(" have(4) want(8) need(4)"), std::string::npos) << out;
  EXPECT_EQ(stock.Count(), 2);  // nothing taken without the remove flag
  // v was already cut to the stock, so everything it needs is found, and with the remove flag the
  // inventory ends up empty.
  std::unique_ptr<CQTrovConfig> taken(CQTrovConfig::Validate("Taken", v.get(), &stock, true));
  EXPECT_EQ(stock.Count(), 0);
  EXPECT_EQ(CQTrovConfig::Validate("x", nullptr, &stock, false), nullptr);
}

TEST_F(ConfigFiles, StoreSavesUserConfigurationsAndLoadsThem) {
  CQTrovConfigStore store(4, 4);
  // Stored configurations are allocated on the heap because the store keeps the pointer it is
  // given, as the search for mine below shows.
  CQTrovConfig* builtIn = new CQTrovConfig(*sample("Factory"));
  builtIn->user = 0;
  CQTrovConfig* mine = new CQTrovConfig(*sample("Mine"));
  EXPECT_TRUE(store.Add(builtIn));
  EXPECT_TRUE(store.Add(mine));
  CQTrovConfig other(5, "Other");
  // The store is for chassis 4, so chassis 5 is refused. It has to be, as other lives on the
  // stack.
  EXPECT_FALSE(store.Add(&other));
  EXPECT_EQ(store.FindByName("Mine"), mine);
  EXPECT_EQ(store.FindByName("mine"), nullptr);
  EXPECT_EQ(store.FindByName(nullptr), nullptr);
  EXPECT_EQ(store.IndexOf(mine), 1);
  // A configuration without the user flag cannot be removed.
  EXPECT_FALSE(store.Remove(builtIn));
  ASSERT_TRUE(store.Save());
  EXPECT_TRUE(std::filesystem::exists(tree.game() / "configs" / "kestrune.kx3"));
  EXPECT_FALSE(std::filesystem::exists(tree.game() / "configs" / "kestrune.kx3.new"));

  CQTrovConfigStore loaded(4, 0);
  EXPECT_TRUE(loaded.Load());
  // Only Mine comes back: the built-in one was in the store but is not written to the file.
  ASSERT_EQ(loaded.Count(), 1);
  EXPECT_EQ(loaded.At(0)->name, "Mine");
  EXPECT_EQ(loaded.At(0)->Count(), mine->Count());
  EXPECT_TRUE(store.Remove(mine));
  // Remove only takes the configuration out of the store; deleting it is then up to the caller.
  delete mine;
  CQTrovConfigStore missing(5, 0);
  EXPECT_FALSE(missing.Load());
}

TEST_F(ConfigFiles, StoreSkipsDamagedEntriesAndOtherVersions) {
  {
    CQArchive a;
    // Create fails while the folder is missing, so the folder is made and the call repeated.
    ASSERT_TRUE(a.Create("configs\\kestrune.kx3") || (platMakeFolder("configs"), a.Create("configs\\kestrune.kx3")));
    uint8_t v[4];
    qUtlPutLE32(v, 16);
    a.AddEntry("version", v, 4);
    PlatFile f = platFileOpen("good.bin", PlatAccess::Write, PlatDisposition::CreateAlways);
    auto good = sample("Good");
    good->Write(f);
    platFileClose(f);
    std::string g = trovtest::readFile(tree.game() / "good.bin");
    a.AddEntry("Good", g.data(), static_cast<int32_t>(g.size()));
    std::string cut = g.substr(0, g.size() / 2);
    a.AddEntry("Cut", cut.data(), static_cast<int32_t>(cut.size()));
    a.AddEntry("After", g.data(), static_cast<int32_t>(g.size()));
    a.Close();
  }
  CQTrovConfigStore store(4, 0);
  // One damaged entry does not make loading fail. The entry is skipped and the next one is still
  // read.
  EXPECT_TRUE(store.Load());
  ASSERT_EQ(store.Count(), 2);
  EXPECT_EQ(store.At(0)->name, "Good");
  EXPECT_EQ(store.At(1)->name, "Good");  // the name stored in the entry's record
}

TEST_F(ConfigFiles, ExportFilesStayInTheConfigsFolder) {
  auto c = sample("Scout");
  EXPECT_TRUE(c->SaveExportFile("scout_one"));
  EXPECT_TRUE(std::filesystem::exists(tree.game() / "configs" / "scout_one.t3c"));
  std::unique_ptr<CQTrovConfig> back(CQTrovConfig::ImportFile("scout_one"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->name, "Scout");
  EXPECT_EQ(back->Count(), c->Count());
  // Anything that could lead out of the folder is refused, both for saving and for importing:
  // separators of either kind, "..", a colon and the empty name.
  for (const char* bad : {"../escape", "a/b", "a\\b", "..", "", "c:x"}) {
    EXPECT_FALSE(c->SaveExportFile(bad)) << bad;
    EXPECT_EQ(CQTrovConfig::ImportFile(bad), nullptr) << bad;
  }
  EXPECT_FALSE(c->SaveExportFile(nullptr));
  // A name that is too long is cut to kTrovExportNameMax characters and not refused, so two long
  // names with the same beginning would share one file.
  std::string longName(400, 'n');
  EXPECT_TRUE(c->SaveExportFile(longName.c_str()));
  EXPECT_TRUE(std::filesystem::exists(tree.game() / "configs" / (std::string(kTrovExportNameMax, 'n') + ".t3c")));
  EXPECT_EQ(CQTrovConfig::ImportFile("absent"), nullptr);
  // A damaged export is refused.
  std::string bytes = trovtest::readFile(tree.game() / "configs" / "scout_one.t3c");
  // A single flipped bit near the end is enough for the import to fail.
  bytes[bytes.size() - 2] ^= 1;
  tree.write("game/configs/bad.t3c", bytes);
  EXPECT_EQ(CQTrovConfig::ImportFile("bad"), nullptr);
}

// The return value tells whether the row had to be moved: 50 fits 0 to 78, is lowered to 40, and
// is then raised to 45. Null counts as nothing to change.
TEST(TrovConfigStore, ClampRange) {
  CQTrovEngine e;
  e.row = 50;
  EXPECT_FALSE(CQTrovConfigStore::ClampRange(&e, 0, 78));
  EXPECT_TRUE(CQTrovConfigStore::ClampRange(&e, 0, 40));
  EXPECT_EQ(e.row, 40);
  EXPECT_TRUE(CQTrovConfigStore::ClampRange(&e, 45, 78));
  EXPECT_EQ(e.row, 45);
  EXPECT_FALSE(CQTrovConfigStore::ClampRange(nullptr, 0, 1));
}

}  // namespace

namespace {

// The fuzz seeds written by hand stay in the form the game reads.
TEST_F(ConfigFiles, HandWrittenSeedsAreAccepted) {
  std::filesystem::path seeds = std::filesystem::path(TROV_FIXTURES_DIR) / "fuzz";
  struct Case {
    const char* file;
    bool ok;
    // Compared only for seeds that are accepted, so the 0 in the refused rows has no meaning.
    int chassis;
  } cases[] = {{"trov_config/good.bin", true, 4},         {"trov_config/empty_name.bin", true, 4},
               {"trov_config/endo_xl.bin", true, 4},      {"trov_config/old_form.bin", true, 5},
               {"trov_config/bad_version.bin", false, 0}, {"trov_config/unknown_kind.bin", false, 0}};
  for (const Case& c : cases) {
    bool ok = false;
    auto back = readBytes(trovtest::readFile(seeds / c.file), &ok);
    EXPECT_EQ(ok, c.ok) << c.file;
    if (ok) {
      EXPECT_EQ(back->chassis, c.chassis) << c.file;
    }
  }
  // ImportFile takes a bare name and looks in the configs folder, so the seed is copied there
  // first.
  tree.write("game/configs/seed.t3c", trovtest::readFile(seeds / "trov_export/good.t3c"));
  std::unique_ptr<CQTrovConfig> imported(CQTrovConfig::ImportFile("seed"));
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(imported->name, "Ironside");
  std::string net = trovtest::readFile(seeds / "trov_net/three.bin");
  EXPECT_EQ(net.size(), 88u);
  std::unique_ptr<CQTrovConfig> remote(
      CQTrovConfig::CreateFromNetRecord(reinterpret_cast<const uint8_t*>(net.data()), net.size()));
  ASSERT_NE(remote, nullptr);
  // Three items of 12 bytes after the 52-byte header make up the 88 bytes checked above.
  EXPECT_EQ(remote->Count(), 3);
}

}  // namespace
