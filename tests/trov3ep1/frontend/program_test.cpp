// The program started headless in a generated tree with a small main menu:
// the menu's quit hot key ends the game once the question is answered (the
// headless box answers OK). Without the menu's file the key would reach no
// button and the run would time out.
#include <gtest/gtest.h>

#include <string>

#include "game_run.h"
#include "trov_test.h"

namespace {

const char* const kRules = "(VMode ((DEFAULT QVID_640x480x16)) FastMenu ((DEFAULT FALSE)))";
const char* const kMenu =
    "(MAINMENU (FONTS ((0 \"Sans\" 12 (255 255 255)))\n"
    "  BUTTONS (QUIT (POSITION (300 400) LABEL (\"MSG_OK\" 0 0 0)))))\n";

class MenuProgram : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    trovtest::stageProgram(tree);
    tree.write("data/common/qrdr/detail.qrd", kRules);
    ASSERT_TRUE(trovtest::writeReaderArchive(tree, "detail.qrd", kRules));
    // Q now and then, from when the menu is surely up; never Escape.
    std::string script;
    for (int t = 300; t < 20000; t += 500)
      script += std::to_string(t) + " key 0x10 down\n" + std::to_string(t + 40) + " key 0x10 up\n";
    tree.write("script.txt", script);
  }
};

TEST_F(MenuProgram, QuitHotKeyEndsTheGame) {
  tree.write("data/common/qrdr/dialog.qrd", kMenu);
  const trovtest::GameRun r = trovtest::runGame(tree, "");
  EXPECT_EQ(r.status, 0) << r.out;
  const size_t menu = r.out.find("state: Main State\n");
  ASSERT_NE(menu, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("state: Exit State\n", menu), std::string::npos) << r.out;
}

}  // namespace
