// The AI data checker: what it lists for each kind of file, its exit codes,
// and its refusals of bad command lines.
#include <gtest/gtest.h>

#include <string>

#include "trov_test.h"

namespace {

TEST(AiCheck, ListsEveryReportOfEveryFileAndFailsWhenThereAreAny) {
  trovtest::TempDir dir;
  // The aiv file earns two reports: params has 2 values where 9 are needed, and the p5 group ends
  // in 2, where the file that passes in CleanFilesPass ends in 1.
  dir.write("aiv.qrd", "(player (1 (0 0 0) 0) grunt (1 (0 0 0) 0 2 p5 (1 2 3 1 2) params (1 2)))");
  // Six reports come from here. Three are for gate, whose ghost has no record in aiv.qrd while
  // grunt has one; l has all_zero but no namelist, the second l2 disagrees with the first, and n
  // has a namelist without all_zero or any_zero.
  dir.write("valves.qrd",
            "(gate (scan_aim (grunt 1 4) canleave (ghost 0 1) missioncomplete 2 missionreset 1) l (all_zero) "
            "l2 (any_zero namelist (a)) l2 (any_zero namelist (b)) n (namelist (a)))");
  // health_below is read in threes: v 1 50 is a good entry, while 7 2 3 starts with a number
  // instead of a valve name and is reported as entry 2.
  dir.write("pits.qrd", "(pit (health x health_below (v 1 50 7 2 3)))");
  // The aiv files come first, the rest in the order given.
  const trovtest::ToolRun r = trovtest::runTool("aicheck", "valves.qrd aiv.qrd traps=pits.qrd", dir);
  EXPECT_EQ(r.status, 1) << r.err;
  // The whole output is compared, so order and wording are both fixed: 2 aiv, 6 valve and 2 trap
  // reports make the 10.
  const std::string expected =
      "aiv.qrd: record \"grunt\": tag params needs 9 values, has 2\n"
      "aiv.qrd: grunt: p3: setting both scan and jump is not allowed, ignoring jump\n"
      "valves.qrd: Failed to create mission reset for valve \"gate\"\n"
      "valves.qrd: valve \"gate\": missioncomplete does not complete the mission\n"
      "valves.qrd: valve \"gate\": canleave: no aiv record \"ghost\"\n"
      "valves.qrd: Expected non empty namelist for valve \"l\"\n"
      "valves.qrd: Conflicting definition for valve \"l2\"\n"
      "valves.qrd: Expected no namelist for valve \"n\"\n"
      "pits.qrd: pit: health is not a number\n"
      "pits.qrd: pit: health_below: entry 2 is not a valve name, an integer and a number\n"
      "10 reports\n";
  EXPECT_EQ(r.out, expected);
}

TEST(AiCheck, CleanFilesPass) {
  trovtest::TempDir dir;
  dir.write("aiv.qrd", "(player (1 (0 0 0) 0) grunt (1 (0 0 0) 0 2 p5 (1 2 3 1 1)))");
  dir.write("targets.qrd", "(depot (2 health 300 radar on))");
  // Both references resolve: grunt is in aiv.qrd, and alarm's namelist names the gate valve of
  // this same file.
  dir.write("valves.qrd", "(gate (value 1 scan_aim (grunt 1 4)) alarm (all_zero namelist (gate)))");
  const trovtest::ToolRun r = trovtest::runTool("aicheck", "aiv.qrd targets.qrd valves.qrd", dir);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "0 reports\n");
}

TEST(AiCheck, BadCommandLinesAndUnreadableFilesAreRefused) {
  trovtest::TempDir dir;
  dir.write("misc.qrd", "(a (1))");
  // The closing parenthesis is left out so that the reader fails; misc.qrd is well formed and is
  // refused for its name or kind alone.
  dir.write("broken.qrd", "(a (1)");
  struct Case {
    const char* args;
    int status;
    const char* message;
  } cases[] = {
      {"", 2, "usage: aicheck"},
      {"misc.qrd", 2, "cannot tell the kind from the name"},
      {"nets=misc.qrd", 2, "unknown kind \"nets\""},
      {"aiv=missing.qrd", 1, "missing.qrd"},
      {"aiv=broken.qrd", 1, "broken.qrd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const trovtest::ToolRun r = trovtest::runTool("aicheck", c.args, dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Status 1 also stands for reports found, so the empty output, without even a count line,
    // tells a file that could not be read from one with reports.
    EXPECT_EQ(r.out, "");
  }
}

TEST(AiCheck, NetsListTheirHeaderAndNodeReports) {
  trovtest::TempDir dir;
  // One fault for each report: the name is not net_03, node_00 has 4 connections, fast stands
  // where a number belongs, and node_02 has a position of two numbers.
  dir.write("net_03.qrd",
            "(version (105) name (bridge) node_00 (12 (0 0 0) (1 2 3 4)) node_01 ((0) speed (1 fast)) "
            "node_02 (12 (1 2) (0)))");
  // The name does not show that this is a net, so the command line says net= for it.
  dir.write("hills.qrd", "(version (107) node_00 ((1) jump (on 2.5)))");
  const trovtest::ToolRun r = trovtest::runTool("aicheck", "net_03.qrd net=hills.qrd", dir);
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string expected =
      "net_03.qrd: net_03.qrd: name field (\"bridge\") must be \"net_03\" for this net version (105)\n"
      "net_03.qrd: net 3 node_00 has too many connections for a FM style net: 4 > 3\n"
      "net_03.qrd: node_01: tag speed: value 2 has the wrong type\n"
      "net_03.qrd: node_02: the record is neither a positioned node nor a link list\n"
      "hills.qrd: hills.qrd: name field must be present for this net version (107)\n"
      "5 reports\n";
  EXPECT_EQ(r.out, expected);

  // Version 105 again, now with "trov3" beside it, and here a name other than net_04 passes.
  dir.write("net_04.qrd", "(version (105 \"trov3\") name (any) node_00 ((1) speed (1 2.0)))");
  const trovtest::ToolRun clean = trovtest::runTool("aicheck", "net_04.qrd", dir);
  EXPECT_EQ(clean.status, 0) << clean.out;
  EXPECT_EQ(clean.out, "0 reports\n");
}

}  // namespace
