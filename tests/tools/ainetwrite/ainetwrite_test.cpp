// The AI net writer: the whole file it writes, versions it writes as, nets
// it refuses to write, and bad command lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "trov_test.h"

namespace {

// Fourteen spaces, the indentation expected before each item that follows a node's links and
// before the bracket closing such a node. A node with no such items, like node_02, closes on the
// line it began on.
const std::string kIndent(14, ' ');

TEST(AiNetWrite, WritesTheWholeNetInTheGamesForm) {
  trovtest::TempDir dir;
  // The input differs from the expected text on purpose: version 105 comes out as 106 with no
  // --version given, the links 1 -1 2 come out as 1 2 because the negative entry is dropped, and
  // 2.5 seconds of spelling freedom in numbers becomes fixed decimals. node_01 starts straight
  // with its links, without the leading number and position.
  dir.write("net_05.qrd",
            "(version (105 \"trov3\") name (net_05)\n"
            " node_00 (12 (1 0 2.5) (1 -1 2) speed (1 2.5) terminus)\n"
            " node_01 ((0) visible (0) via (\"east_fence\" 2 3.0))\n"
            " node_02 (12 (4 0 4) (0)))");
  const trovtest::ToolRun r = trovtest::runTool("ainetwrite", "net_05.qrd out.qrd", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string expected =
      "(\n"
      "  version ( 106 )    ;;reader file version\n"
      "  name ( net_05 )\n"
      "  node_00 ( 12 (    1.0    0.0    2.5 ) (   1  2 )\n" +
      kIndent + "speed ( 1  2.500 )\n" + kIndent + "terminus\n" + kIndent +
      " )\n"
      "  node_01 ( (   0 )\n" +
      kIndent + "visible ( 0 )\n" + kIndent + "via ( \"east_fence\" 2  3.000 )\n" + kIndent +
      " )\n"
      "  node_02 ( 12 (    4.0    0.0    4.0 ) (   0 ) )\n"
      ")\n";
  EXPECT_EQ(trovtest::readFile(dir.path() / "out.qrd"), expected);

  // Written again, the output gives the same text.
  const trovtest::ToolRun again = trovtest::runTool("ainetwrite", "--id 5 out.qrd out2.qrd", dir);
  // The output carries its own name, so --id 5 must leave no trace in the second text.
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(trovtest::readFile(dir.path() / "out2.qrd"), expected);
}

TEST(AiNetWrite, VersionsAndOldNetsWithTooManyLinks) {
  trovtest::TempDir dir;
  // This net has no version and no name, and node_00 has four links where a 105 net may have
  // three.
  dir.write("ring.qrd", "(node_00 (12 (0 0 0) (1 2 3 4) speed (1 2.0)) node_01 ((0)))");
  // An output that already exists shows that a refusal leaves the old contents alone, rather than
  // merely creating nothing.
  dir.write("old.qrd", "previous contents");
  const trovtest::ToolRun refused = trovtest::runTool("ainetwrite", "--version 105 ring.qrd old.qrd", dir);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("net 0 node_00 has too many connections for a FM style net: 4 > 3"), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("node_00"), std::string::npos);
  EXPECT_EQ(trovtest::readFile(dir.path() / "old.qrd"), "previous contents");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "old.qrd.part"));

  // Version 108 accepts the same four links. The name comes from the output, zone, not from the
  // input or --id 7. The 71 characters compared are 2 + 43 + 16 + 10, ending just after node_00.
  const trovtest::ToolRun region = trovtest::runTool("ainetwrite", "--version 108 --id 7 ring.qrd zone.qrd", dir);
  ASSERT_EQ(region.status, 0) << region.err;
  // No name in the net: a 108 net takes the file's base name.
  EXPECT_EQ(trovtest::readFile(dir.path() / "zone.qrd").substr(0, 71),
            "(\n  version ( 108 )    ;;reader file version\n  name ( zone )\n  node_00 ");
  // A missing version is only reported: the status is still 0 and the file is written.
  EXPECT_NE(region.err.find("ring.qrd: ring has no version"), std::string::npos) << region.err;
}

TEST(AiNetWrite, BadCommandLinesAreRefusedAndNothingIsWritten) {
  trovtest::TempDir dir;
  dir.write("net_01.qrd", "(version (106) node_00 ((1)))");
  dir.write("broken.qrd", "(version (106)");
  // Status 2 stands for a bad command line, 1 for an input that cannot be read and 3 for an output
  // that cannot be written.
  struct Case {
    const char* args;
    int status;
    const char* message;
  } cases[] = {
      {"", 2, "needs one input and one output"},
      {"net_01.qrd", 2, "needs one input and one output"},
      {"net_01.qrd a.qrd b.qrd", 2, "needs one input and one output"},
      {"--version 104 net_01.qrd a.qrd", 2, "--version needs"},
      {"--version net_01.qrd a.qrd", 2, "--version needs"},
      {"--id x net_01.qrd a.qrd", 2, "--id needs"},
      {"--name \"two words\" net_01.qrd a.qrd", 2, "--name needs"},
      {"--frobnicate net_01.qrd a.qrd", 2, "unknown option --frobnicate"},
      {"net_01.qrd net_01.qrd", 2, "must not be the input"},
      {"missing.qrd a.qrd", 1, "missing.qrd"},
      {"broken.qrd a.qrd", 1, "broken.qrd"},
      {"net_01.qrd nofolder/a.qrd", 3, "cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const trovtest::ToolRun r = trovtest::runTool("ainetwrite", c.args, dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The cases share one folder, so an output left by one of them would fail the later ones too.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.qrd"));
  }
}

}  // namespace
