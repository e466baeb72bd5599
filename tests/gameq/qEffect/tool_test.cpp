// qanimtool: animation files built from their description, dumped back to a
// description that builds the same bytes, and its refusals with their exit codes.
#include <gtest/gtest.h>

#include <filesystem>

#include "toolkit.h"
#include "trov_test.h"

namespace {

const char* kDoor = R"(ANIMATIONS (
  ( NAME "door" ROOT "Door" OBJECT "Door" NODES ( ("Door" 0 0) )
    SEQUENCES ( (NAME "open" EVENTS ( (7 1 0.5 (u8 12 1) (f 16 1.0 0.0 0.0) (i16 28 -100)) (34 2 1.0) )) ) ) )
TEXTS ("MSG_DOOR"))";

// Compares the two built files instead of the two texts, so the dump may differ in layout from the
// source as long as it carries everything the build needs.
TEST(QAnimTool, BuildsAndDumpsTheSameFile) {
  trovtest::TempDir dir;
  dir.write("door.qrd", kDoor);
  trovtest::ToolRun r = trovtest::runTool("qanimtool", "build door.qrd door.anm", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  r = trovtest::runTool("qanimtool", "dump door.anm", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"open\""), std::string::npos);
  dir.write("again.qrd", r.out);
  ASSERT_EQ(trovtest::runTool("qanimtool", "build again.qrd again.anm", dir).status, 0);
  const std::string a = trovtest::readFile(dir.path() / "door.anm");
  // Guards the comparison below, which two empty results would satisfy.
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, trovtest::readFile(dir.path() / "again.anm"));
}

// Each refusal has to come before the output is touched, so old.anm is checked after every run,
// including those that name it as output.
TEST(QAnimTool, RefusalsKeepTheOldFile) {
  trovtest::TempDir dir;
  dir.write("old.anm", "old");
  dir.write("bad.qrd", "ANIMATIONS ( ( NAME \"a\" SEQUENCES ( (NAME \"s\" EVENTS ( (6 1 0.0 (size 4)) )) ) ) )");
  dir.write("broken.qrd", "ANIMATIONS ( ( NAME \"a\" ");
  dir.write("junk.anm", "not an animation file");
  // Arguments are checked before any file is read: "build bad.qrd" lacks an output and ends with
  // the usage code, while the same input with an output gives the bad input code. Naming one file
  // as both input and output also counts as usage.
  const struct {
    const char* args;
    int status;
  } cases[] = {
      {"", toolkit::kExitUsage},
      {"build bad.qrd", toolkit::kExitUsage},
      {"frobnicate x y", toolkit::kExitUsage},
      {"build old.anm old.anm", toolkit::kExitUsage},
      {"build missing.qrd old.anm", toolkit::kExitBadInput},
      {"build bad.qrd old.anm", toolkit::kExitBadInput},
      {"build broken.qrd old.anm", toolkit::kExitBadInput},
      {"build . old.anm", toolkit::kExitBadInput},
      {"dump junk.anm", toolkit::kExitBadInput},
      {"dump missing.anm", toolkit::kExitBadInput},
  };
  for (const auto& c : cases) {
    trovtest::ToolRun r = trovtest::runTool("qanimtool", c.args, dir);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    if (c.status != 0) {
      EXPECT_FALSE(r.err.empty()) << c.args;
    }
    EXPECT_EQ(trovtest::readFile(dir.path() / "old.anm"), "old") << c.args;
  }
  // An output that cannot be written.
  dir.write("door.qrd", kDoor);
  // The input is valid and the output's directory does not exist, so the failure can come from
  // writing alone and must have its own exit code.
  EXPECT_EQ(trovtest::runTool("qanimtool", "build door.qrd nowhere/x/door.anm", dir).status, toolkit::kExitWriteFailed);
}

}  // namespace
