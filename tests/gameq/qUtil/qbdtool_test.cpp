// The archive tool: create, list and extract, and its refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "trov_test.h"

namespace fs = std::filesystem;

namespace {

class QbdTool : public ::testing::Test {
 protected:
  // Runs the tool in the temporary folder; out and err hold what it printed.
  int run(const std::string& args) {
    trovtest::ToolRun r = trovtest::runTool("qbdtool", args, dir);
    out = r.out;
    err = r.err;
    return r.status;
  }
  trovtest::TempDir dir;
  std::string out, err;
};

TEST_F(QbdTool, CreateListExtractRoundTrip) {
  dir.write("in/alpha.txt", "first entry");
  dir.write("in/beta.bin", std::string("\0\1\2\3", 4));
  ASSERT_EQ(run("create pack.qbd in/alpha.txt Renamed.qrd=in/beta.bin"), 0) << err;
  ASSERT_EQ(run("list pack.qbd"), 0) << err;
  EXPECT_NE(out.find("alpha.txt"), std::string::npos) << out;
  EXPECT_NE(out.find("Renamed.qrd"), std::string::npos) << out;
  EXPECT_NE(out.find(" 11  "), std::string::npos) << out;  // sizes
  EXPECT_NE(out.find("2 entries"), std::string::npos) << out;
  EXPECT_NE(out.find(" ok"), std::string::npos) << out;
  ASSERT_EQ(run("extract pack.qbd outdir"), 0) << err;
  EXPECT_EQ(trovtest::readFile(dir.path() / "outdir" / "alpha.txt"), "first entry");
  EXPECT_EQ(trovtest::readFile(dir.path() / "outdir" / "Renamed.qrd"), std::string("\0\1\2\3", 4));
}

TEST_F(QbdTool, BadInputGivesAMessageAndFailure) {
  dir.write("a.txt", "a");
  struct Case {
    const char* args;
    int code;
    const char* message;
  } cases[] = {
      {"create x.qbd missing.txt", 1, "cannot read missing.txt"},
      {"create x.qbd a.txt A.TXT=a.txt", 1, "given twice"},
      {"create x.qbd " "0123456789012345678901234567890123456789012345678901234567890123456789=a.txt", 1,
       "must have 1 to 64 characters"},
      {"list a.txt", 1, "is not a readable archive"},
      {"list none.qbd", 1, "is not a readable archive"},
      {"frobnicate x", 2, "usage"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.args), c.code) << c.args;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "x.qbd"));
}

TEST_F(QbdTool, DamagedArchiveAndHostileNames) {
  dir.write("a.txt", "payload");
  ASSERT_EQ(run("create good.qbd a.txt"), 0) << err;
  std::string bytes = trovtest::readFile(dir.path() / "good.qbd");
  bytes[0] ^= 1;
  dir.write("flipped.qbd", bytes);
  EXPECT_EQ(run("list flipped.qbd"), 1);
  EXPECT_NE(out.find("BAD"), std::string::npos) << out;
  EXPECT_NE(err.find("do not match the checksum"), std::string::npos) << err;

  // An entry whose name climbs out of the target folder is not written.
  ASSERT_EQ(run("create hostile.qbd ../escape.txt=a.txt"), 0) << err;
  EXPECT_EQ(run("extract hostile.qbd inside"), 1);
  EXPECT_NE(err.find("not a plain file name"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir.path() / "escape.txt"));
}

}  // namespace
