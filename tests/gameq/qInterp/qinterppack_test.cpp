// The script package tool: a package the interpreter then prefers, and the
// refusals that leave an existing package untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "interp_support.h"
#include "trov_test.h"

using interptest::RecordingInterp;

namespace {

// run() returns the tool's exit status and keeps its error text in err, where the checks and
// failure messages read it.
class PackTool : public trovtest::HeadlessTest {
 protected:
  int run(const std::string& args) {
    trovtest::ToolRun r = trovtest::runTool("qinterppack", args, work);
    err = r.err;
    return r.status;
  }
  std::string package() const { return (tree.game() / "qbd" / "interp.qbd").string(); }
  trovtest::TempDir work;
  std::string err;
};

TEST_F(PackTool, PackageRunsInPlaceOfTheLooseScripts) {
  // The empty file is there to make the qbd folder exist before the tool writes into it.
  tree.write("game/qbd/keep", "");
  tree.write("game/scripts/world.gs", "rec world %W%  # comment\nsource scripts\\part.gs\n");
  tree.write("game/scripts/part.gs", "rec part\n");
  // The single quotes keep a shell from eating the backslashes in the script names.
  ASSERT_EQ(run("-C " + tree.game().string() + " " + package() + " 'scripts\\world.gs' 'scripts\\part.gs'"), 0) << err;
  EXPECT_FALSE(std::filesystem::exists(package() + ".new"));
  RecordingInterp in;
  // The macro is set only after packing, so the expected "rec world one" shows that %W% was stored
  // unexpanded.
  in.SetMacro("W", "one");
  ASSERT_TRUE(in.Source("scripts\\world.gs"));
  EXPECT_EQ(in.ran, (std::vector<std::string>{"rec world one", "rec part"}));
  EXPECT_EQ(in.looseFilesOpened, 0);
  EXPECT_NE(in.packageFile, nullptr);
}

TEST_F(PackTool, BadArgumentsAndInputsLeaveThePackage) {
  tree.write("game/qbd/interp.qbd", "old");
  tree.write("game/good.gs", "rec good\n");
  tree.write("game/long.gs", "rec ok\n" + std::string(1100, 'x') + "\n");
  tree.write("game/wordy.gs", "a b c d e f g h i j k l m n o p q\n");
  const std::string c = "-C " + tree.game().string() + " " + package();
  struct Case {
    std::string args;
    int status;
    const char* message;
  } cases[] = {
      {"", 2, "usage"},
      {"-C", 2, "-C needs a folder"},
      {package(), 2, "usage"},
      {"-x good.gs", 2, "bad package name"},
      {c + " good.gs missing.gs", 1, "cannot read"},
      {c + " good.gs long.gs", 1, "long.gs:2:"},
      {c + " wordy.gs", 1, "wordy.gs:1:"},
      {c + " good.gs GOOD.GS", 1, "named twice"},
      {c + " " + std::string(130, 'n'), 1, "longer than 119"},
      {"-C " + tree.game().string() + " " + (tree.game() / "good.gs").string() + " good.gs", 2, "would replace the script"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(run(k.args), k.status) << k.args;
    EXPECT_NE(err.find(k.message), std::string::npos) << k.args << ": " << err;
    // Checked after every case, since even a run that had accepted good.gs first must not have
    // touched the old package.
    EXPECT_EQ(trovtest::readFile(package()), "old") << k.args;
  }
}

}  // namespace
