// The reader compiler: a compiled file dumps the same as its text, archives
// of compiled files are read by the engine, and bad input is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "trov_test.h"

namespace fs = std::filesystem;

namespace {

// Runs the command-line tools in a temporary directory of the test's own, where input files are
// written and results looked for. run() returns the exit status and keeps the tool's two output
// streams in out and err; each call overwrites both, so text needed later has to be copied first.
class Qrdrc : public ::testing::Test {
 protected:
  int run(const std::string& tool, const std::string& args) {
    trovtest::ToolRun r = trovtest::runTool(tool, args, dir);
    out = r.out;
    err = r.err;
    return r.status;
  }
  trovtest::TempDir dir;
  std::string out, err;
};

TEST_F(Qrdrc, CompiledFileDumpsLikeItsText) {
  dir.write("src/craft.qrd",
            "; a craft\n(name \"Moth Lantern\")\n#include parts.qrd\n(speed 12.5) (crew 3)\n#ifdef X\n(hidden)\n#endif\n");
  dir.write("lib/parts.qrd", "(parts (wing wing tail))\n");
  // parts.qrd lies in lib and not beside craft.qrd, so the include is found through -I lib.
  ASSERT_EQ(run("qrdrc", "compile -I lib src/craft.qrd craft.bin"), 0) << err;
  ASSERT_EQ(run("qrdrc", "dump -I lib src/craft.qrd"), 0) << err;
  std::string text = out;
  // Each line gives the depth, the kind, and then the value or the number of list entries. The
  // outer list has 4 entries: name, parts, speed and crew. (hidden) is missing because X is not
  // defined.
  EXPECT_EQ(text,
            "0 list 4\n1 list 2\n2 string \"name\"\n2 string \"Moth Lantern\"\n1 list 2\n2 string \"parts\"\n"
            "2 list 3\n3 string \"wing\"\n3 string \"wing\"\n3 string \"tail\"\n1 list 2\n2 string \"speed\"\n"
            "2 float 12.5\n1 list 2\n2 string \"crew\"\n2 int 3\n");
  ASSERT_EQ(run("qrdrc", "dump craft.bin"), 0) << err;
  EXPECT_EQ(out, text);
  // Packed into an archive, the entry dumps the same again.
  ASSERT_EQ(run("qbdtool", "create data.qbd craft.qrd=craft.bin"), 0) << err;
  // The entry was stored as craft.qrd, so asking for it in capitals also checks that the lookup
  // ignores case.
  ASSERT_EQ(run("qrdrc", "dump data.qbd CRAFT.QRD"), 0) << err;
  EXPECT_EQ(out, text);
}

TEST_F(Qrdrc, BadInputIsRefusedWithAMessage) {
  dir.write("long.qrd", "(a " + std::string(300, 'z') + ")\n");
  dir.write("open.qrd", "(a)\n(b) \"open\n");
  dir.write("unpaired.qrd", "(a (b)\n");
  // The length is passed because the literal holds zero bytes, at which a plain C string would
  // end. Its last four bytes are the little-endian count 2147483647 that the message must quote.
  dir.write("bad.bin", std::string("\4\0\0\0\xff\xff\xff\x7f", 8));
  struct Case {
    const char* args;
    // 1 when the input is refused, 2 when the command line itself is incomplete.
    int code;
    const char* message;
  } cases[] = {
      {"compile long.qrd long.bin", 1, "long.qrd(1): token["},
      {"dump open.qrd", 1, "open.qrd(2): quoted string without its end"},
      {"dump unpaired.qrd", 1, "unpaired.qrd(1): ( without its )"},
      {"dump bad.bin", 1, "bad.bin(offset 8): list count 2147483647 does not fit the data"},
      {"dump none.qrd", 1, "cannot read none.qrd"},
      {"dump bad.bin x.qrd", 1, "not a readable archive"},
      {"compile only.qrd", 2, "usage"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run("qrdrc", c.args), c.code) << c.args;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "long.bin"));
}

// The search resumes one character after a hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(Qrdrc, ReaderMessagesAppearOnceAndNeverInTheDump) {
  dir.write("open.qrd", "(a)\n(b \"open)\n(c)\n");
  dir.write("long.bin", std::string("\4\0\0\0\xff\xff\xff\x7f", 8));
  for (const char* args : {"dump open.qrd", "compile open.qrd open.bin", "dump long.bin"}) {
    EXPECT_EQ(run("qrdrc", args), 1) << args;
    EXPECT_EQ(out, "") << args;
    // "compile open.qrd open.bin" also contains "bin", so the command has to be looked at as well.
    const std::string message = std::string(args).find("bin") != std::string::npos && std::string(args).find("dump") == 0
                                    ? "long.bin(offset 8)"
                                    : "open.qrd(2): quoted string without its end";
    EXPECT_EQ(countOf(err, message), 1) << args << ": " << err;
  }
  // A compile that fails must not leave a partial output file behind.
  EXPECT_FALSE(fs::exists(dir.path() / "open.bin"));
}

TEST_F(Qrdrc, AnArchiveWithoutAnEntryNameIsAUsageError) {
  dir.write("craft.qrd", "(speed 3)\n");
  ASSERT_EQ(run("qrdrc", "compile craft.qrd craft.bin"), 0) << err;
  ASSERT_EQ(run("qbdtool", "create data.qbd craft.bin"), 0) << err;
  ASSERT_EQ(run("qbdtool", "create packed.bin craft.bin"), 0) << err;  // an archive by content alone
  for (const char* args : {"dump data.qbd", "dump packed.bin"}) {
    EXPECT_EQ(run("qrdrc", args), 2) << args;
    EXPECT_NE(err.find("is an archive: name the entry to dump"), std::string::npos) << args << ": " << err;
    EXPECT_NE(err.find("usage"), std::string::npos) << err;
  }
}

}  // namespace
