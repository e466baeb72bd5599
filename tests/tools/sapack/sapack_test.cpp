// The standalone packer: every source file compiled into the archive and read
// back as the text reads; the staged first mission found by the game's list
// and opened with its sections; bad arguments rejected with the old archive
// left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../trov3ep1/game/game_support.h"
#include "StandaloneGame.h"
#include "trov_test.h"

namespace {

namespace fs = std::filesystem;

// The staged tree, its path set by the build. The test below only reads it, copying the archive it
// needs into its own game folder.
const fs::path kStage = TROV_STAGE_DIR;

// A source the packer accepts: a string db_name, an integer order, and the objectives, briefing
// and environment sections. The failing cases further down each break one of these or leave it
// out.
const char* const kInfo =
    "db_name \"MSG_PIRATE_BASE\"\n"
    "db_verbose \"MSG_C1SA1_DESC\"\n"
    "order 7\n"
    "objectives ( primary ( time_limit ( 60.0 ) ) )\n"
    "briefing ( MAP \"c1ia1\" )\n"
    "environment ( fog ( range ( 10.0 20.0 ) ) )\n"
    "salvage ( weapons ( ( \"ERLaser_Medium\" \"clan\" ) ) )\n";

TEST(StandalonePacker, EverySourceReadsBackAsItsTextAndTheBytesRepeat) {
  trovtest::TempDir dir;
  dir.write("src/sainfo.qrd", kInfo);
  dir.write("src/extra.qrd", "; a mission's own file\nvalves ( ( \"gate\" 1 ) ( \"pump\" 0.5 ) )\n");
  // The extension decides what is packed: the count of 2 entries below holds only if this file
  // stays out.
  dir.write("src/notes.txt", "not a reader file: left out\n");
  fs::create_directories(dir.path() / "qbd" / "c2");
  const trovtest::ToolRun r = trovtest::runTool("sapack", "src qbd/c2/readersa3.qbd", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  for (const char* entry : {"sainfo.qrd", "extra.qrd"}) {
    SCOPED_TRACE(entry);
    // Both dumps come from the same tool, so layout and comments in the source drop out and what
    // is compared is the values each form holds.
    const trovtest::ToolRun packed = trovtest::runTool("qrdrc", std::string("dump qbd/c2/readersa3.qbd ") + entry, dir);
    const trovtest::ToolRun text = trovtest::runTool("qrdrc", std::string("dump src/") + entry, dir);
    ASSERT_EQ(packed.status, 0) << packed.err;
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(packed.out, text.out);
  }
  const trovtest::ToolRun listed = trovtest::runTool("qbdtool", "list qbd/c2/readersa3.qbd", dir);
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("2 entries"), std::string::npos) << listed.out;
  const std::string first = trovtest::readFile(dir.path() / "qbd/c2/readersa3.qbd");
  // The second run writes over the archive of the first, whose bytes were read before it, so
  // replacing an existing file is covered as well.
  ASSERT_EQ(trovtest::runTool("sapack", "src qbd/c2/readersa3.qbd", dir).status, 0);
  EXPECT_EQ(trovtest::readFile(dir.path() / "qbd/c2/readersa3.qbd"), first) << "the same sources, the same bytes";
}

TEST(StandalonePacker, BadArgumentsAndSourcesLeaveTheOldArchive) {
  struct Case {
    const char* name;
    const char* info;  // sainfo.qrd of the sources, or null for none
    const char* args;
    // A wrong command line, which includes a badly named archive, gives 2; sources that are
    // missing or do not hold what a mission needs give 1.
    int status;
    // A fragment looked for in the error output, not the whole message.
    const char* message;
  } cases[] = {
      {"no arguments", kInfo, "", 2, "usage: sapack SOURCES ARCHIVE"},
      {"one argument", kInfo, "src", 2, "usage"},
      {"sources not a folder", kInfo, "src/sainfo.qrd qbd/c1/readersa1.qbd", 1, "is not a folder"},
      {"sources missing", kInfo, "nowhere qbd/c1/readersa1.qbd", 1, "nowhere is not a folder"},
      {"not a standalone name", kInfo, "src qbd/c1/reader1.qbd", 2, "must be named readersa<M>.qbd"},
      {"mission 0", kInfo, "src qbd/c1/readersa0.qbd", 2, "must be named readersa<M>.qbd"},
      {"no number", kInfo, "src qbd/c1/readersa.qbd", 2, "must be named readersa<M>.qbd"},
      {"folder 5", kInfo, "src qbd/c5/readersa1.qbd", 2, "in a database folder c1 to c4"},
      {"no folder", kInfo, "src readersa1.qbd", 2, "in a database folder c1 to c4"},
      {"no sainfo.qrd", nullptr, "src qbd/c1/readersa1.qbd", 1, "holds no sainfo.qrd"},
      {"no title", "order 1 objectives ( ) briefing ( ) environment ( )\n", "src qbd/c1/readersa1.qbd", 1,
       "no db_name"},
      {"title not a string", "db_name 5 objectives ( ) briefing ( ) environment ( )\n", "src qbd/c1/readersa1.qbd",
       1, "no db_name"},
      {"no environment", "db_name \"T\" objectives ( ) briefing ( )\n", "src qbd/c1/readersa1.qbd", 1,
       "no environment section"},
      {"briefing not a section", "db_name \"T\" objectives ( ) briefing \"b\" environment ( )\n",
       "src qbd/c1/readersa1.qbd", 1, "no briefing section"},
      {"order not an integer", "db_name \"T\" order \"ten\" objectives ( ) briefing ( ) environment ( )\n",
       "src qbd/c1/readersa1.qbd", 1, "order is not an integer"},
      {"unbalanced", "db_name \"T\" objectives (\n", "src qbd/c1/readersa1.qbd", 1, "sainfo.qrd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trovtest::TempDir dir;
    // The folder exists even when sainfo.qrd is left out, so that case fails for the missing file
    // and not for a missing folder.
    fs::create_directories(dir.path() / "src");
    if (c.info) dir.write("src/sainfo.qrd", c.info);
    // Stands where most cases would write. Its text is no archive, so any rewrite shows in the
    // comparison below.
    dir.write("qbd/c1/readersa1.qbd", "old archive");
    const trovtest::ToolRun r = trovtest::runTool("sapack", c.args, dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(trovtest::readFile(dir.path() / "qbd/c1/readersa1.qbd"), "old archive");
    int files = 0;
    // The old archive must be the one file here. The count catches a temporary file left behind,
    // and also an archive written under a refused name such as reader1.qbd or readersa0.qbd.
    for (const auto& e : fs::directory_iterator(dir.path() / "qbd" / "c1")) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1) << "nothing left beside the archive";
  }
  // A broken second file stops the pack after sainfo.qrd was read well.
  trovtest::TempDir dir;
  dir.write("src/sainfo.qrd", kInfo);
  // Neither the string nor the bracket is closed. The error must name this file, not the sound
  // sainfo.qrd beside it.
  dir.write("src/zzz.qrd", "a ( \"unclosed\n");
  dir.write("qbd/c1/readersa1.qbd", "old archive");
  const trovtest::ToolRun r = trovtest::runTool("sapack", "src qbd/c1/readersa1.qbd", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("zzz.qrd"), std::string::npos) << r.err;
  EXPECT_EQ(trovtest::readFile(dir.path() / "qbd/c1/readersa1.qbd"), "old archive");
}

// The staged tree's first standalone mission, through the game's scan: the
// list the pilot screen shows, and the sections the mission opens with.
class StagedStandalone : public gametest::GameFiles {};

TEST_F(StagedStandalone, TheGameListsTheFirstMissionAndOpensItsSections) {
  fs::create_directories(tree.game() / "qbd" / "c1");
  fs::copy_file(kStage / "game" / "qbd" / "c1" / "readersa1.qbd", tree.game() / "qbd" / "c1" / "readersa1.qbd");
  // The scan fills the list, so it comes first, and the count must be exactly 1 before entry 0 is
  // used.
  ASSERT_EQ(StandaloneMissionScan(), 1);
  // A reference into the list, so it is not used after StandaloneMissionFree below.
  const StandaloneMission& m = *StandaloneMissionList()[0];
  // The list holds the path relative to the game folder and with backslashes, unlike the path the
  // file was copied to.
  EXPECT_EQ(m.path, "qbd\\c1\\readersa1.qbd");
  EXPECT_EQ(m.title, "Raider Base");
  EXPECT_NE(m.description.find("Skarnhold shore"), std::string::npos) << m.description;
  EXPECT_EQ(m.folder, 1);
  EXPECT_EQ(m.mission, 1);
  EXPECT_STREQ(m.DatabaseName(), "c1");

  CQPilot pilot("Ace");
  pilot.dirty = 0;
  CQStandaloneGame& sa = *pilot.standalone;
  // Nothing here picks a mission: a new pilot's standalone game already stands at mission 1 of c1.
  EXPECT_STREQ(sa.GetMissionName(), "sa1");
  EXPECT_STREQ(sa.GetDatabaseName(), "c1");
  // The three section lookups below read from this archive, so the test stops if it does not open.
  ASSERT_TRUE(sa.OpenMissionArchive());
  EXPECT_NE(sa.GetObjectivesNode(), nullptr);
  EXPECT_NE(sa.GetBriefingNode(), nullptr);
  EXPECT_NE(sa.GetEnvironmentNode(), nullptr);
  // Taken down in the reverse order of setting up: the mission, then the archives, then the list
  // the scan made.
  sa.OnMissionUnload();
  qRdrCloseArchives(1);
  StandaloneMissionFree();

  // Its vehicle records and nets beside the battle's, made from the same layout.
  const fs::path aipath = kStage / "data" / "c1" / "qrdr" / "aipath";
  // Asserted before the comparison, so that the files compared are known to exist on the
  // standalone side.
  ASSERT_TRUE(fs::exists(aipath / "sa1" / "aiv.qrd"));
  EXPECT_EQ(trovtest::readFile(aipath / "sa1" / "aiv.qrd"), trovtest::readFile(aipath / "ia1" / "aiv.qrd"));
  EXPECT_TRUE(fs::exists(aipath / "sa1" / "net_01.qrd"));
}

}  // namespace
