// The vehicle library's tables: lookups with their case rules, the defaults
// out of range, internal structure, engine rows and the legacy maps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "TrovLib.h"
#include "plat_test.h"
#include "trov_test.h"

namespace {

// Checks the vehicle library's lookup functions and CQTrovEngine against literal values, often as
// a table of cases walked by one loop. A lookup turns a name into an index, with -1 for no match,
// and the getters turn that index into names, masses and slots. An engine holds a row of the
// rating table and an xl flag: SetByRating and the steps move the row, and the mass, slot and
// speed getters derive their results from both. The tests that touch files run inside a temporary
// game folder, where the library has no archive to load.
TEST(Catalogue, TablesHoldTheirRowsInIndexOrder) {
  for (int i = 0; i < kTrovChassisCount; ++i) EXPECT_EQ(g_trovChassis[i].id, i);
  for (int i = 0; i < kTrovWeaponCount; ++i) EXPECT_EQ(g_trovWeapons[i].index, i);
  for (int i = 0; i < kTrovEquipmentCount; ++i) EXPECT_EQ(g_trovEquipment[i].type, i);
  for (int i = 0; i < kTrovEngineRows; ++i) EXPECT_EQ(g_trovEngines[i].rating, 10 + 5 * i);
  EXPECT_EQ(g_trovEngineRowCount, 79);
  EXPECT_EQ(g_trovWeapons[21].message, 230);  // LB10XAC
  EXPECT_FLOAT_EQ(g_trovEngines[78].mass, 52.5f);
}

TEST(Catalogue, LookupsFollowTheirCaseRules) {
  // Each name goes through all four lookups, so a row also shows that the other three tables do
  // not claim it. "AMS" finds nothing although "ams" is equipment 0, while the chassis name
  // matches in either case.
  struct Case {
    const char* name;
    int chassis, weapon, equipment, zone;
  } cases[] = {
      {"graveholt", 0, -1, -1, -1},
      {"GRAVEHOLT", 0, -1, -1, -1},
      {"belsarrow", 24, -1, -1, -1},
      {"ac10", -1, 2, -1, -1},
      {"LB10XAC", -1, 21, -1, -1},
      {"ams", -1, -1, 0, -1},
      {"AMS", -1, -1, -1, -1},
      {"tc", -1, -1, 14, -1},
      {"lleg", -1, -1, -1, 4},
      {"rleg", -1, -1, -1, 5},
      {"lthigh", -1, -1, -1, 4},
      {"hip", -1, -1, -1, 15},
      {"Torso", -1, -1, -1, -1},
      {"lhands", -1, -1, -1, -1},
      {"", -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrovLibFindChassis(c.name), c.chassis) << c.name;
    EXPECT_EQ(TrovLibFindWeapon(c.name), c.weapon) << c.name;
    EXPECT_EQ(TrovLibFindEquipment(c.name), c.equipment) << c.name;
    // Two names may share a zone: "lleg" and "lthigh" both give 4.
    EXPECT_EQ(TrovLibFindZone(c.name), c.zone) << c.name;
  }
  EXPECT_EQ(TrovLibFindChassis(nullptr), -1);
  EXPECT_EQ(TrovLibFindWeapon(nullptr), -1);
  EXPECT_EQ(TrovLibFindEquipment(nullptr), -1);
  EXPECT_EQ(TrovLibFindZone(nullptr), -1);
}

TEST(Catalogue, OutOfRangeGivesTheFixedDefaults) {
  // Chassis 24 is the highest one found by name above, so 25 probes the first id past the end.
  for (int bad : {-1, 25, 1000}) {
    EXPECT_STREQ(TrovLibGetChassisName(bad), "nottrov");
    EXPECT_STREQ(TrovLibGetChassisDisplayName(bad), "nottrov");
    // The definition is the one chassis getter here that returns null, so its callers must test
    // the result; the others give a usable value.
    EXPECT_EQ(TrovLibGetDefinition(bad), nullptr);
    EXPECT_FLOAT_EQ(TrovLibGetTonnage(bad), 10.0f);
    EXPECT_EQ(TrovLibGetWeightClass(bad), 0);
    EXPECT_EQ(TrovLibGetTechBase(bad), 3);
  }
  for (int bad : {-1, 56}) {
    EXPECT_STREQ(TrovLibGetWeaponName(bad), "noweapon");
    EXPECT_STREQ(TrovLibGetWeaponDisplayName(bad), "noweapon");
    EXPECT_FALSE(TrovLibWeaponHasVariant(bad, 3));
    EXPECT_FALSE(TrovLibWeaponUsesAmmo(bad));
    EXPECT_EQ(TrovLibPlayWeaponSound(bad), nullptr);
  }
  // The equipment types run from 0 to 14, so 15 is the first one refused.
  for (int bad : {-1, 15}) {
    EXPECT_STREQ(TrovLibGetEquipmentName(bad), "none");
    EXPECT_FALSE(TrovLibEquipmentHasVariant(bad, 3));
    EXPECT_EQ(TrovLibGetEquipmentSlots(bad, 2), 0);
    EXPECT_FLOAT_EQ(TrovLibGetEquipmentMass(bad, 2), 0.0f);
  }
  // Zone 0 is answered like a zone out of range, and 15 is the last one with a name.
  EXPECT_STREQ(TrovLibGetZoneName(0), "none");
  EXPECT_STREQ(TrovLibGetZoneName(16), "none");
  EXPECT_STREQ(TrovLibGetZoneName(15), "hip");
  EXPECT_STREQ(TrovLibGetZoneDisplayName(9), "Left Hand");
  EXPECT_STREQ(TrovLibGetZoneDisplayName(16), "none");
  EXPECT_STREQ(TrovLibGetDatabaseName(4), "c4b");
  EXPECT_STREQ(TrovLibGetDatabaseName(9), "none");
}

TEST(Catalogue, TechBaseWords) {
  EXPECT_EQ(TrovLibParseTechBase("clan"), 1);
  EXPECT_EQ(TrovLibParseTechBase("sphere"), 2);
  EXPECT_EQ(TrovLibParseTechBase("Clan"), 3);
  EXPECT_EQ(TrovLibParseTechBase(""), 3);
  // Null is not treated like an unknown word: it gives 2, the same as "sphere", while an empty
  // string gives 3.
  EXPECT_EQ(TrovLibParseTechBase(nullptr), 2);
}

TEST(Catalogue, EquipmentSlotsAndMassByTechBase) {
  // Slots and mass depend on the tech base: type 6 takes 5 slots and 5 tons for base 2, but
  // nothing for base 1.
  struct Case {
    int type;
    int clanSlots, sphereSlots;
    float clanMass, sphereMass;
  } cases[] = {
      {0, 1, 1, 0.5f, 0.5f},  {1, 0, 0, 0.5f, 0.5f},  {2, 0, 0, 0.5f, 0.5f},  {3, 1, 1, 1.0f, 1.0f},
      {4, 1, 2, 1.0f, 1.5f},  {5, 0, 1, 0.0f, 0.5f},  {6, 0, 5, 0.0f, 5.0f},  {7, 0, 1, 0.0f, 1.0f},
      {8, 1, 2, 1.0f, 1.5f},  {9, 1, 1, 1.0f, 1.0f},  {10, 2, 3, 1.0f, 1.0f}, {11, 1, 1, 0.5f, 0.5f},
      {12, 3, 3, 2.0f, 3.0f}, {13, 1, 1, 1.0f, 1.0f}, {14, 1, 1, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrovLibGetEquipmentSlots(c.type, 1), c.clanSlots) << c.type;
    EXPECT_EQ(TrovLibGetEquipmentSlots(c.type, 2), c.sphereSlots) << c.type;
    // Base 3 takes the slot counts of base 2, so type 12 and its like need no third column.
    EXPECT_EQ(TrovLibGetEquipmentSlots(c.type, 3), c.sphereSlots) << c.type;
    EXPECT_FLOAT_EQ(TrovLibGetEquipmentMass(c.type, 1), c.clanMass) << c.type;
    EXPECT_FLOAT_EQ(TrovLibGetEquipmentMass(c.type, 2), c.sphereMass) << c.type;
  }
}

TEST(Catalogue, InternalStructureByTonnage) {
  struct Case {
    int chassis;  // tonnage in the comment
    // Side torso and leg agree in four of the five rows; only the 10-ton row, with 3 against 2,
    // would reveal a mix-up of the two getters.
    int centre, side, arm, leg;
  } cases[] = {
      {11, 4, 3, 1, 2},      // 10
      {12, 10, 7, 5, 7},     // 30
      {4, 16, 12, 8, 12},    // 50
      {13, 23, 16, 12, 16},  // 75
      {0, 31, 21, 17, 21},   // 100
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrovLibGetInternalCenterTorso(c.chassis), c.centre) << c.chassis;
    EXPECT_EQ(TrovLibGetInternalSideTorso(c.chassis), c.side) << c.chassis;
    EXPECT_EQ(TrovLibGetInternalArm(c.chassis), c.arm) << c.chassis;
    EXPECT_EQ(TrovLibGetInternalLeg(c.chassis), c.leg) << c.chassis;
  }
}

TEST(Catalogue, EngineRatingSearchAndSteps) {
  struct Case {
    // The search takes the highest row whose rating does not exceed the request, and clamps at
    // both ends. Rows start at 10 and rise by 5, so 203 falls back to 200, which is row (200 - 10)
    // / 5 = 38.
    int rating, row, got;
  } cases[] = {{12, 0, 10}, {5, 0, 10}, {10, 0, 10}, {203, 38, 200}, {400, 78, 400}, {401, 78, 400}};
  for (const Case& c : cases) {
    CQTrovEngine e;
    e.SetByRating(c.rating);
    EXPECT_EQ(e.row, c.row) << c.rating;
    EXPECT_EQ(e.GetRating(), c.got) << c.rating;
  }
  CQTrovEngine e;
  e.StepDown();
  EXPECT_EQ(e.row, 0);
  // Row 78 is the last one, so StepUp must stay there. One StepDown then gives row 77, rated 10 +
  // 5 * 77 = 395.
  e.row = 78;
  e.StepUp();
  EXPECT_EQ(e.row, 78);
  e.StepDown();
  EXPECT_EQ(e.GetRating(), 395);
}

TEST(Catalogue, EngineMassSlotsSpeedAndNames) {
  CQTrovEngine e;
  e.SetByRating(300);  // 19 tons
  EXPECT_FLOAT_EQ(e.GetMass(), 19.0f);
  EXPECT_EQ(e.GetSlots(1), 6);
  // The flag survives later SetByRating calls, so the masses for 245 and 275 below are XL masses
  // too. The table mass is rounded up to a whole ton before halving: 15.5 becomes 16, then 8.
  e.xl = 1;
  EXPECT_FLOAT_EQ(e.GetMass(), 9.5f);
  EXPECT_EQ(e.GetSlots(1), 10);
  EXPECT_EQ(e.GetSlots(2), 12);
  e.SetByRating(245);  // 12 tons: an XL engine weighs ceil(12) / 2
  EXPECT_FLOAT_EQ(e.GetMass(), 6.0f);
  e.SetByRating(275);  // 15.5 tons: XL 8
  EXPECT_FLOAT_EQ(e.GetMass(), 8.0f);
  e.SetByRating(300);
  // Worked through, 300 / 50 * 10.8 is 64.8, and the second argument raises it by half to 97.2.
  EXPECT_FLOAT_EQ(e.GetTopSpeed(50.0f, false), 300.0f / 50.0f * 10.8f);
  EXPECT_FLOAT_EQ(e.GetTopSpeed(50.0f, true), 300.0f / 50.0f * 1.5f * 10.8f);
  EXPECT_NEAR(e.GetTopSpeedMetres(50.0f, false), 300.0f / 50.0f * 10.8f * 0.2778f, 1e-4);
  // Names go into the caller's buffer, cut to its size.
  char small[6];
  // "300 XL" alone needs seven bytes with its terminator, so this buffer forces a cut.
  e.GetDisplayName(small, sizeof small);
  EXPECT_LT(std::strlen(small), sizeof small);
  char full[64];
  EXPECT_NE(std::strstr(e.GetDisplayName(full, sizeof full), "300 XL"), nullptr);
}

// Adds nothing to the headless base; it gives these tests a game folder in which relative file
// names are opened.
class CatalogueFiles : public trovtest::HeadlessTest {};

TEST_F(CatalogueFiles, EngineFiveByteForm) {
  const char* path = "e.bin";
  PlatFile f = platFileOpen(path, PlatAccess::Write, PlatDisposition::CreateAlways);
  ASSERT_NE(f, kPlatFileInvalid);
  CQTrovEngine e;
  e.row = 40;
  e.xl = 1;
  EXPECT_EQ(e.Write(f), 5);
  // A row out of range is refused and leaves the engine alone.
  CQTrovEngine bad;
  bad.row = 200;
  // Write does not check the row. The range check belongs to Read, which is why this record can be
  // produced here at all.
  EXPECT_EQ(bad.Write(f), 5);
  platFileClose(f);
  EXPECT_EQ(trovtest::readFile(tree.game() / "e.bin").size(), 10u);
  f = platFileOpenRead(path);
  CQTrovEngine r;
  EXPECT_TRUE(r.Read(f));
  EXPECT_EQ(r.row, 40);
  EXPECT_EQ(r.xl, 1);
  EXPECT_FALSE(r.Read(f));
  // The refused record must not leave the engine half loaded, so the row from the first read is
  // still there.
  EXPECT_EQ(r.row, 40);
  EXPECT_FALSE(r.Read(f));  // end of file
  platFileClose(f);
}

TEST(Catalogue, LegacyMaps) {
  // The two maps end at different places: old chassis numbers stop at 18, old weapon numbers at
  // 36. Anything outside gives -1, which callers must treat as having no successor.
  struct Case {
    int old, chassis, weapon;
  } cases[] = {{0, 0, 0}, {1, 2, 1}, {6, 10, 7}, {18, 24, 24}, {19, -1, 25}, {36, -1, 52}, {37, -1, -1}, {-1, -1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(TrovLibConvertOldChassis(c.old), c.chassis) << c.old;
    EXPECT_EQ(TrovLibConvertOldWeapon(c.old), c.weapon) << c.old;
  }
}

TEST(Catalogue, WithoutTheArchiveNoTreesOrModels) {
  trovtest::GameTree tree;
  EXPECT_EQ(TrovLibFindTree("trov_graveholt.flt"), nullptr);
  EXPECT_EQ(TrovLibGetModel(0, 0), nullptr);
  EXPECT_EQ(TrovLibCopyTree("x", 1, 0), nullptr);
}

}  // namespace

namespace {

TEST_F(CatalogueFiles, WithoutItsArchiveTheLibraryLoadsNothing) {
  EXPECT_FALSE(TrovLibLoad());
  EXPECT_EQ(TrovLibFindTree("trov_graveholt.flt"), nullptr);
  EXPECT_EQ(TrovLibGetModel(0, 1), nullptr);
  EXPECT_EQ(TrovLibGetHudModel(0), nullptr);
  EXPECT_EQ(TrovLibPlayEquipmentTypeSound(0), nullptr);
  // Weapon 2 is a valid index (ac10), so null here comes from the missing archive and not from the
  // range check.
  EXPECT_EQ(TrovLibPlayWeaponSound(2), nullptr);
  // Unloading succeeds with nothing loaded and may be repeated.
  EXPECT_TRUE(TrovLibUnload());
  EXPECT_TRUE(TrovLibUnload());
}

}  // namespace
