// The archive tool: create, list and extract, and its refusals; and the exit
// codes all the data tools share.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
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
  ASSERT_EQ(run("list good.qbd"), 0) << err;
  std::string stored = out.substr(out.find("checksum ") + 9, 8);
  EXPECT_EQ(run("list flipped.qbd"), 1);
  // The stored checksum is shown as stored, beside the one the data gives.
  EXPECT_NE(out.find("checksum stored " + stored + ", computed "), std::string::npos) << out;
  EXPECT_EQ(out.find("computed " + stored), std::string::npos) << out;
  EXPECT_NE(out.find("BAD"), std::string::npos) << out;
  EXPECT_NE(err.find("do not match the checksum"), std::string::npos) << err;

  // An entry whose name climbs out of the target folder is not written.
  ASSERT_EQ(run("create hostile.qbd ../escape.txt=a.txt"), 0) << err;
  EXPECT_EQ(run("extract hostile.qbd inside"), 1);
  EXPECT_NE(err.find("not a plain file name"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir.path() / "escape.txt"));
}

// Everything in the folder, by name relative to it.
std::set<std::string> listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    names.insert(e.path().lexically_relative(folder).string());
  return names;
}

TEST_F(QbdTool, CreateReadsEveryInputBeforeItWritesAndNeverPacksItself) {
  dir.write("x", "precious");
  dir.write("a.txt", "a");
  fs::create_directory(dir.path() / "folder");
  ASSERT_EQ(run("create good.qbd a.txt"), 0) << err;
  const std::string good = trovtest::readFile(dir.path() / "good.qbd");
  struct Case {
    const char* args;
    int code;
    const char* message;
  } cases[] = {
      {"create x x", 1, "x is the archive being created"},
      {"create good.qbd a.txt good.qbd", 1, "good.qbd is the archive being created"},
      {"create good.qbd *", 1, "is the archive being created"},  // a second run over the same folder
      {"create good.qbd a.txt missing.txt", 1, "cannot read missing.txt"},
      {"create good.qbd folder", 1, "cannot read folder: is a folder"},
      {"create good.qbd", 2, "usage"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.args), c.code) << c.args;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
    EXPECT_EQ(trovtest::readFile(dir.path() / "x"), "precious") << c.args;
    EXPECT_EQ(trovtest::readFile(dir.path() / "good.qbd"), good) << c.args;
  }
  // Nothing half-written is left beside the archive.
  EXPECT_EQ(listing(dir.path()),
            (std::set<std::string>{"a.txt", "err.txt", "folder", "good.qbd", "out.txt", "x"}));
  // A first run over the folder packs what was there before the archive.
  fs::remove(dir.path() / "folder");
  ASSERT_EQ(run("create all.qbd *"), 0) << err;
  ASSERT_EQ(run("list all.qbd"), 0) << err;
  EXPECT_EQ(out.find("all.qbd"), std::string::npos) << out;
}

TEST_F(QbdTool, ExtractWritesSectionEntriesIntoSubfoldersOfTheTarget) {
  dir.write("a.txt", "pilot record");
  dir.write("b.txt", "world record");
  ASSERT_EQ(run("create save.qbd qSaveHeader=a.txt pilots/Rook=a.txt world/zone/state=b.txt"), 0) << err;
  ASSERT_EQ(run("extract save.qbd out"), 0) << err;
  EXPECT_EQ(trovtest::readFile(dir.path() / "out" / "pilots" / "Rook"), "pilot record");
  EXPECT_EQ(trovtest::readFile(dir.path() / "out" / "world" / "zone" / "state"), "world record");
  EXPECT_EQ(trovtest::readFile(dir.path() / "out" / "qSaveHeader"), "pilot record");

  // Names that would leave the target folder are skipped, each with a message.
  fs::create_directories(dir.path() / "outside");
  fs::create_directories(dir.path() / "into");
  fs::create_directory_symlink(dir.path() / "outside", dir.path() / "into" / "link");
  ASSERT_EQ(run("create hostile.qbd pilots/../../up=a.txt /abs=a.txt a//b=a.txt link/x=a.txt ok=b.txt"), 0)
      << err;
  EXPECT_EQ(run("extract hostile.qbd into"), 1);
  EXPECT_NE(err.find("would leave into"), std::string::npos) << err;
  EXPECT_EQ(listing(dir.path() / "into"), (std::set<std::string>{"link", "ok"}));
  EXPECT_TRUE(fs::is_empty(dir.path() / "outside"));
  EXPECT_FALSE(fs::exists(dir.path() / "up"));
}

// The data tools share their exit codes: 1 bad input, 2 usage, 3 failed
// write, each with a message, never an abort, and nothing left behind.
TEST(ToolExitCodes, EveryToolGivesTheSameCodeForTheSameKindOfFault) {
  trovtest::TempDir dir;
  dir.write("a.txt", "a");
  dir.write("a.qrd", "(a 1)\n");
  dir.write("a.ppm", std::string("P6 1 1 255\n\x01\x02\x03", 14));
  fs::create_directory(dir.path() / "folder");
  struct Case {
    const char* tool;
    const char* args;
    int code;
  } cases[] = {
      // The command line is not understood.
      {"qbdtool", "create x.qbd", 2},
      {"qbdtool", "list", 2},
      {"qrdrc", "dump", 2},
      {"qrdrc", "compile a.qrd", 2},
      {"qimgtool", "list", 2},
      {"qimgtool", "stream --bogus a.ppm x.qis", 2},
      {"mksettings", "x.reg", 2},
      {"mksettings", "x.reg K A=dword:-1", 2},
      // A folder where a file is wanted, or a file that is not there.
      {"qbdtool", "create x.qbd folder", 1},
      {"qbdtool", "list folder", 1},
      {"qbdtool", "extract folder", 1},
      {"qrdrc", "dump folder", 1},
      {"qrdrc", "compile folder x.bin", 1},
      {"qrdrc", "dump folder a.qrd", 1},
      {"qrdrc", "dump missing.qrd", 1},
      {"qimgtool", "stream folder x.qis", 1},
      {"qimgtool", "stream --alpha folder a.ppm x.qis", 1},
      {"qimgtool", "archive x.qbd folder", 1},
      {"qimgtool", "list folder", 1},
      // The output cannot be written.
      {"qbdtool", "create nowhere/x.qbd a.txt", 3},
      {"qbdtool", "create folder a.txt", 3},
      {"qrdrc", "compile a.qrd nowhere/x.bin", 3},
      {"qrdrc", "compile a.qrd folder", 3},
      {"qimgtool", "stream a.ppm nowhere/x.qis", 3},
      {"qimgtool", "archive folder a.ppm", 3},
      {"mksettings", "nowhere/x.reg K A=dword:1", 3},
      {"mksettings", "folder K A=dword:1", 3},
  };
  const std::set<std::string> before = {"a.txt", "a.qrd", "a.ppm", "folder"};
  for (const Case& c : cases) {
    trovtest::ToolRun r = trovtest::runTool(c.tool, c.args, dir);
    EXPECT_EQ(r.status, c.code) << c.tool << " " << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.tool), std::string::npos) << c.tool << " " << c.args << ": " << r.err;
    std::set<std::string> now = listing(dir.path());
    now.erase("out.txt");
    now.erase("err.txt");
    EXPECT_EQ(now, before) << c.tool << " " << c.args;
  }
}

}  // namespace
