// The catalogue table and its tool: the game's tables are the table's rows,
// the chassis and maker names stand in the message library, the generators'
// chassis listing reads back, broken tables are refused with their line, and
// the tool keeps the tool rules (clear refusals, nothing written on failure).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "TrovLib.h"
#include "catalogue_table.h"
#include "datagen.h"
#include "trov_test.h"

namespace {

// Both paths point into the source tree, so the tests read the table and the message library that
// are edited by hand, wherever the test is started from. The build's own products are reached
// through TROV_BIN_DIR instead.
const std::string kTablePath = std::string(TROV_SOURCE_DIR) + "/data/catalogue.txt";
const std::string kMessagesPath = std::string(TROV_SOURCE_DIR) + "/trov3Msg/trov3msg_texts.inc";

std::string tableText() { return trovtest::readFile(kTablePath); }

// The parse is checked with EXPECT because gtest's fatal assertions cannot stand in a function
// that returns a value. A failed parse is reported here and the caller runs on with whatever c
// holds.
catalogue::Catalogue shipped() {
  catalogue::Catalogue c;
  std::string why;
  EXPECT_TRUE(catalogue::parse(tableText(), &c, &why)) << why;
  return c;
}

// text with the first occurrence of from replaced (the test fails when absent).
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  // Without this check a case whose fragment no longer stands in the file would test the unchanged
  // text. The match is literal, so the column spacing of a fragment counts too.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(CatalogueTable, TheGameLinksTheTablesOfTheOneTable) {
  const catalogue::Catalogue c = shipped();
  // Each table's row count is asserted before its loop, since the loop indexes the game's array
  // and the parsed rows with the same i. A difference in length must stop the test before either
  // is read past its end.
  ASSERT_EQ(c.chassis.size(), size_t{kTrovChassisCount});
  for (int i = 0; i < kTrovChassisCount; ++i) {
    SCOPED_TRACE(i);
    const ChassisInfo& g = g_trovChassis[i];
    EXPECT_STREQ(g.name, c.chassis[i].name.c_str());
    EXPECT_EQ(g.message, c.chassis[i].message);
    EXPECT_EQ(g.id, c.chassis[i].id);
    EXPECT_EQ(g.tons, c.chassis[i].tons);
    EXPECT_EQ(g.weightClass, c.chassis[i].weightClass);
    EXPECT_EQ(g.techBase, c.chassis[i].tech);
  }
  ASSERT_EQ(c.weapons.size(), size_t{kTrovWeaponCount});
  for (int i = 0; i < kTrovWeaponCount; ++i) {
    SCOPED_TRACE(i);
    const WeaponInfo& g = g_trovWeapons[i];
    EXPECT_STREQ(g.name, c.weapons[i].name.c_str());
    EXPECT_EQ(g.message, c.weapons[i].message);
    EXPECT_EQ(g.sound, c.weapons[i].sound);
    EXPECT_EQ(g.index, c.weapons[i].index);
    EXPECT_EQ(g.techMask, c.weapons[i].tech);
    EXPECT_EQ(g.usesAmmo != 0, c.weapons[i].ammo);
  }
  ASSERT_EQ(c.equipment.size(), size_t{kTrovEquipmentCount});
  for (int i = 0; i < kTrovEquipmentCount; ++i) {
    SCOPED_TRACE(i);
    const EquipmentInfo& g = g_trovEquipment[i];
    EXPECT_EQ(g.type, c.equipment[i].type);
    EXPECT_STREQ(g.name, c.equipment[i].name.c_str());
    EXPECT_EQ(g.sound, c.equipment[i].sound);
    EXPECT_EQ(g.message, c.equipment[i].message);
    EXPECT_EQ(g.techMask, c.equipment[i].tech);
  }
  // A row of g_trovStructure is four bare numbers in the order centre, side, arm, leg. The tonnage
  // is not among them, so s.tons only labels a failure and the row's position has to match the
  // table's.
  ASSERT_EQ(c.structure.size(), 19u);
  for (size_t i = 0; i < c.structure.size(); ++i) {
    const catalogue::Structure& s = c.structure[i];
    EXPECT_EQ(std::vector<int32_t>(g_trovStructure[i], g_trovStructure[i] + 4),
              (std::vector<int32_t>{s.centre, s.side, s.arm, s.leg}))
        << s.tons;
  }
  ASSERT_EQ(c.engines.size(), size_t{kTrovEngineRows});
  for (int i = 0; i < kTrovEngineRows; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_trovEngines[i].rating, c.engines[i].rating);
    EXPECT_EQ(g_trovEngines[i].message, c.engines[i].maker);
    EXPECT_EQ(g_trovEngines[i].mass, c.engines[i].mass);
  }
  // The table writes a missing sound as an empty string where the game holds a null pointer.
  // EXPECT_STREQ takes null and "" as different, so the empty entries need a branch of their own.
  // The loop is bounded by the table alone, which is why both lengths are asserted before the
  // calls.
  auto sameSounds = [](const char* const* game, const std::vector<std::string>& table) {
    for (size_t i = 0; i < table.size(); ++i) {
      if (table[i].empty())
        EXPECT_EQ(game[i], nullptr) << i;
      else
        EXPECT_STREQ(game[i], table[i].c_str()) << i;
    }
  };
  ASSERT_EQ(c.weaponSounds.size(), 15u);
  ASSERT_EQ(c.equipmentSounds.size(), 16u);
  sameSounds(g_trovWeaponSounds, c.weaponSounds);
  sameSounds(g_trovEquipmentSounds, c.equipmentSounds);
}

// Every number of the game's tables is fixed (saved configurations and
// network records refer to them); a change to one shows here.
TEST(CatalogueTable, TheNumbersStayAsTheyAre) {
  const catalogue::Catalogue c = shipped();
  uint64_t h = 1469598103934665603ull;
  // Doubling keeps half tons apart: 52.5 goes in as 105, where a plain cast would cut it to 52 and
  // make it equal to 52.0. Anything finer than a half is lost. The cast goes through int64_t
  // because turning a negative double straight into an unsigned type is undefined.
  auto mix = [&h](double v) {
    h ^= static_cast<uint64_t>(static_cast<int64_t>(v * 2.0));
    // Multiplying after each xor makes the order count as well as the values, so two differing
    // rows that change places alter h. Mixing in another field, or visiting the tables in another
    // order, also changes h with the table untouched, and the expected number must then be
    // renewed.
    h *= 1099511628211ull;
  };
  for (const auto& x : c.chassis) {
    mix(x.message);
    mix(x.tons);
    mix(x.weightClass);
    mix(x.tech);
  }
  for (const auto& x : c.weapons) {
    mix(x.message);
    mix(x.sound);
    mix(x.tech);
    mix(x.ammo);
  }
  for (const auto& x : c.equipment) {
    mix(x.sound);
    mix(x.message);
    mix(x.tech);
  }
  for (const auto& x : c.structure) {
    mix(x.centre);
    mix(x.side);
    mix(x.arm);
    mix(x.leg);
  }
  for (const auto& x : c.engines) {
    mix(x.maker);
    mix(x.mass);
  }
  // A mismatch tells only that some mixed value or its place changed, not which one. The direct
  // checks after it pin a few single rows by index and fail with readable values.
  EXPECT_EQ(h, 7807995254741512754ull);
  EXPECT_EQ(c.weapons[21].message, 230);  // LB10XAC
  EXPECT_EQ(c.weapons[44].tech, 0);       // TAG exists in no tech base
  EXPECT_EQ(c.engines[78].mass, 52.5f);
  EXPECT_EQ(c.chassis[11].tons, 10.0f);
}

TEST(CatalogueTable, NamesStandInTheMessageLibrary) {
  const catalogue::Catalogue c = shipped();
  const std::vector<catalogue::MessageRow> rows = catalogue::messageRows(c);
  // The two addends are the two kinds of name, chassis and makers, 38 rows in all. The first and
  // last numbers pin the ends of the list.
  ASSERT_EQ(rows.size(), 25u + 13u);
  EXPECT_EQ(rows.front().number, 528);
  EXPECT_EQ(rows.back().number, 4080);
  const std::string messages = trovtest::readFile(kMessagesPath);
  std::string why;
  EXPECT_TRUE(catalogue::checkMessageRows(rows, messages, &why)) << why;
  // Each made row is the library's own line, character for character.
  const std::string made = catalogue::formatMessageRows(rows);
  // The piece searched for includes its newline, so a library line with anything more after the
  // made row does not match. For "ab\ncd\n" the loop takes "ab\n" from 0 and "cd\n" from 3, then
  // finds no newline from 6 and stops.
  for (size_t start = 0, end; (end = made.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_NE(messages.find(made.substr(start, end - start + 1)), std::string::npos) << made.substr(start, end - start);

  // The made rows stay as they are and one spot of the library is changed for each case; named is
  // what the reason must mention. The MSG_TROV_BELSARROW case shows that a row with an empty text
  // is compared too. Renumbering 4080 to 4081 leaves row 4080 without a line, hence "missing".
  struct Case {
    const char* from;
    const char* to;
    const char* named;
  } cases[] = {
      {"\"Graveholt\")", "\"Gravehold\")", "3458"},                           // text
      {"MSG_ENGINE_OMNI,", "MSG_ENGINE_OMNY,", "528"},                       // name
      {"MSG_TROV_BELSARROW,                              \"\",", "MSG_TROV_BELSARROW,                              \"s\",", "3476"},
      {"TROV_MSG( 4080,", "TROV_MSG( 4081,", "missing"},                      // gone
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.from);
    std::string reason;
    EXPECT_FALSE(catalogue::checkMessageRows(rows, replaced(messages, k.from, k.to), &reason));
    EXPECT_NE(reason.find(k.named), std::string::npos) << reason;
  }
  std::string reason;
  EXPECT_FALSE(catalogue::checkMessageRows(rows, "TROV_MSG( 12, MSG_X, \"\")\n", &reason));
  EXPECT_NE(reason.find("line 1"), std::string::npos) << reason;
}

TEST(CatalogueTable, BrokenTablesAreRefusedWithTheirLine) {
  const std::string good = tableText();
  // Each case makes one edit to the good table, so the refusal can come only from that edit.
  // Dropping "Tallowick" leaves 11 of 12 fields, the overlong name has 35 characters against a
  // limit of 31, and commenting out the 100 ton row leaves 18 structure rows of 19. GRAVEHOLT in
  // capitals still counts as listed twice, so letter case does not make a name new.
  struct Case {
    const char* from;
    const char* to;
    const char* reason;
  } cases[] = {
      {"5   tallowick     55 ", "5   tallowick     55.5.5 ", "is not a number"},
      {"5   tallowick     55 ", "5   tallowick     105 ", "tons 105 is outside"},
      {"\"Tallowick\"", "", "the row has 11 fields; its section takes 12"},
      {"1   oldbastion", "1   GRAVEHOLT", "listed twice"},
      {"1   oldbastion", "2   oldbastion", "out of order"},
      {"1   oldbastion", "1   oldbastion_with_a_name_far_too_long", "1 to 31"},
      {"4075    MSG_TROV_OLDBASTION", "3458    MSG_TROV_OLDBASTION", "message 3458 is named twice"},
      {"4075    MSG_TROV_OLDBASTION", "4075    TROV_OLDBASTION", "message name"},
      {"\"Graveholt\"", "\"Graveholt", "not closed"},
      {"\"Graveholt\"", "\"Grave%holt\"", "without"},
      {"\"Graveholt\"", "\"Grave\"holt", "runs into"},
      {"3   harrowdane    80    3     sphere", "3   harrowdane    80    3     both", "clan or sphere"},
      {"0      AC2                727     snd_wep_ac ", "0      AC2                727     snd_wep_axe ",
       "not in [weapon-sounds]"},
      {"sphere yes", "sphere maybe", "yes or no"},
      {"10      528 ", "10      527 ", "maker 527 is not in [makers]"},
      {"15      529 ", "20      529 ", "rating 20 is out of order"},
      {"0      -", "0      snd_none", "always none"},
      {"100   31 ", "# 100   31 ", "[structure] has 18 rows"},
      {"[makers]", "[maker]", "unknown section [maker]"},
      {"[equipment]", "[equipment] x", "alone"},
      {"[weapons]", "[chassis]", "appears twice"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.to);
    catalogue::Catalogue c;
    std::string why;
    EXPECT_FALSE(catalogue::parse(replaced(good, k.from, k.to), &c, &why));
    // Only a part of the reason is looked for, which leaves room for the line number and other
    // words around it.
    EXPECT_NE(why.find(k.reason), std::string::npos) << why;
  }
  // A row error names its line.
  catalogue::Catalogue c;
  std::string why;
  ASSERT_FALSE(catalogue::parse("# top\n\n[chassis]\n0 a\n", &c, &why));
  EXPECT_EQ(why.rfind("line 4: ", 0), 0u) << why;
  ASSERT_FALSE(catalogue::parse("0 a\n", &c, &why));
  EXPECT_NE(why.find("before the first section"), std::string::npos) << why;
  // An empty text is refused for its missing sections; it does not pass as a catalogue without
  // rows.
  ASSERT_FALSE(catalogue::parse("", &c, &why));
  EXPECT_NE(why.find("is missing"), std::string::npos) << why;
}

TEST(CatalogueTable, ChassisListingReadsBack) {
  const catalogue::Catalogue c = shipped();
  std::vector<catalogue::ListedChassis> listed;
  std::string why;
  // The listing is written and parsed back in memory, so a column added to one side only, or put
  // in another order, fails here before a generator meets it.
  ASSERT_TRUE(catalogue::parseChassisListing(catalogue::chassisListing(c), &listed, &why)) << why;
  ASSERT_EQ(listed.size(), c.chassis.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(listed[i].id, c.chassis[i].id);
    EXPECT_EQ(listed[i].name, c.chassis[i].name);
    EXPECT_EQ(listed[i].tons, c.chassis[i].tons);
    EXPECT_EQ(listed[i].weightClass, c.chassis[i].weightClass);
    EXPECT_EQ(listed[i].tech, c.chassis[i].tech);
    EXPECT_EQ(listed[i].thigh, c.chassis[i].thigh);
    EXPECT_EQ(listed[i].calf, c.chassis[i].calf);
    EXPECT_EQ(listed[i].foot, c.chassis[i].foot);
    EXPECT_EQ(listed[i].hip, c.chassis[i].hip);
  }
  EXPECT_EQ(listed[11].name, "skitterling");
  EXPECT_EQ(listed[11].tons, 10.0f);
  // A good row has nine fields, as in "0 a 50 1 clan 1 1 1 1". The cases drop the last field,
  // start the ids at 1, give a tech that is neither clan nor sphere, and set the last measure to
  // zero.
  for (const char* bad : {"0 a 50 1 clan 1 1 1\n", "1 a 50 1 clan 1 1 1 1\n", "0 a 50 1 both 1 1 1 1\n",
                          "0 a 50 1 clan 1 1 1 0\n"}) {
    EXPECT_FALSE(catalogue::parseChassisListing(bad, &listed, &why)) << bad;
    EXPECT_EQ(why.rfind("line 1: ", 0), 0u) << why;
  }
}

TEST(CatalogueTool, MakesEveryOutputFromTheTable) {
  trovtest::TempDir dir;
  // The output names are relative and land in dir, where they are read back. The two source paths
  // are quoted so that they may hold spaces. The file after --check-messages is an input that is
  // only compared with the table.
  const trovtest::ToolRun r =
      trovtest::runTool("catalogue",
                        "'" + kTablePath + "' --tables t.cpp --messages m.inc --chassis c.txt --check-messages '" +
                            kMessagesPath + "'",
                        dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const catalogue::Catalogue c = shipped();
  // The expected texts come from the same library functions called here, so this covers the tool's
  // options and writing; the contents themselves are checked by the CatalogueTable tests.
  EXPECT_EQ(trovtest::readFile(dir.path() / "t.cpp"), catalogue::tablesSource(c));
  EXPECT_EQ(trovtest::readFile(dir.path() / "m.inc"), catalogue::formatMessageRows(catalogue::messageRows(c)));
  EXPECT_EQ(trovtest::readFile(dir.path() / "c.txt"), catalogue::chassisListing(c));
  // The build's copy is the same table's.
  EXPECT_EQ(trovtest::readFile(std::string(TROV_BIN_DIR) + "/../catalogue/TrovCatalogue.cpp"),
            catalogue::tablesSource(c));
}

TEST(CatalogueTool, GeneratorsReadTheBuildsChassisListing) {
  std::vector<catalogue::ListedChassis> listed;
  std::string why;
  // This is the file the build wrote, read through the function the generators use. A few fields
  // are enough, as the round trip above compares them all.
  ASSERT_TRUE(datagen::readChassisListing(std::string(TROV_BIN_DIR) + "/../catalogue/chassis.txt", &listed, &why))
      << why;
  const catalogue::Catalogue c = shipped();
  ASSERT_EQ(listed.size(), c.chassis.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].name, c.chassis[i].name);
    EXPECT_EQ(listed[i].tons, c.chassis[i].tons);
    EXPECT_EQ(listed[i].thigh, c.chassis[i].thigh);
  }
  trovtest::TempDir dir;
  EXPECT_FALSE(datagen::readChassisListing((dir.path() / "none.txt").string(), &listed, &why));
  EXPECT_NE(why.find("No such file"), std::string::npos) << why;
  const std::string bad = dir.write("bad.txt", "0 a 50 1 clan 1 1 1\n").string();
  // The row lacks its ninth field. The reader must put the file's name before the parser's line
  // number, since the parser sees only text.
  EXPECT_FALSE(datagen::readChassisListing(bad, &listed, &why));
  EXPECT_NE(why.find("bad.txt: line 1"), std::string::npos) << why;
}

TEST(CatalogueTool, RefusesClearlyAndWritesNothing) {
  trovtest::TempDir dir;
  // Taking away the closing quote makes a table that does not parse, while texts.inc is a readable
  // library that disagrees with the table on message 3458.
  dir.write("broken.txt", replaced(tableText(), "\"Graveholt\"", "\"Graveholt"));
  dir.write("texts.inc", replaced(trovtest::readFile(kMessagesPath), "\"Graveholt\")", "\"Gravehold\")"));
  dir.write("keep.cpp", "kept");
  const std::string table = "'" + kTablePath + "'";
  // The status tells the kind of refusal: 2 for a wrong command line, 1 for an input that cannot
  // be read or is refused, 3 for an output that cannot be written. "./keep.cpp" must be recognised
  // as keep.cpp under another spelling, and a table named as its own output must be turned down
  // before it is overwritten.
  struct Case {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"", 2, "usage"},
      {"--tables keep.cpp", 2, "first argument is the table"},
      {table, 2, "nothing to make"},
      {table + " --tables", 2, "needs a file name"},
      {table + " --tables keep.cpp --tables x.cpp", 2, "given twice"},
      {table + " --frobnicate keep.cpp", 2, "unknown argument"},
      {table + " --tables " + table, 2, "is one of the inputs"},
      {table + " --tables keep.cpp --chassis ./keep.cpp", 2, "two outputs"},
      {"missing.txt --tables keep.cpp", 1, "cannot read missing.txt"},
      {"broken.txt --tables keep.cpp", 1, "broken.txt: line"},
      {table + " --tables keep.cpp --check-messages texts.inc", 1, "3458"},
      {table + " --tables keep.cpp --check-messages missing.inc", 1, "cannot read missing.inc"},
      {table + " --tables nofolder/x.cpp --chassis keep.cpp", 3, "cannot write nofolder/x.cpp"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args);
    const trovtest::ToolRun r = trovtest::runTool("catalogue", k.args, dir);
    EXPECT_EQ(r.status, k.status) << r.err;
    EXPECT_NE(r.err.find(k.says), std::string::npos) << r.err;
    // Almost every case names keep.cpp as an output, so its old text shows that the refusal came
    // before any writing. In the last case the other output is the one that fails, and keep.cpp
    // must still be untouched. All cases share dir, so one overwrite would also fail the cases
    // after it.
    EXPECT_EQ(trovtest::readFile(dir.path() / "keep.cpp"), "kept");
  }
}

}  // namespace
