// The program itself, started headless in a temporary game tree with small
// generated data: its log lines in order, the state flow from the intro to
// the main menu and out, the exit without a valid reader archive, the
// fallback to the archive's rules, and the command line's effect on the
// stored settings.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qrdr.h"
#include "qutl_qar.h"
#include "game_run.h"
#include "trov_test.h"

namespace {

namespace fs = std::filesystem;

const char* const kRules = "(VMode ((DEFAULT QVID_640x480x16)) FastMenu ((DEFAULT FALSE)))";

class Startup : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    trovtest::stageProgram(tree);
    // Escape every half second and Enter between: whenever the main menu
    // comes up (a slow or sanitised build takes longer), the next Escape asks
    // its quit question and the Enter answers it.
    std::string script;
    for (int t = 300; t < 60000; t += 500)
      script += std::to_string(t) + " key 0x01 down\n" + std::to_string(t + 40) + " key 0x01 up\n" +
                std::to_string(t + 250) + " key 0x1C down\n" + std::to_string(t + 290) + " key 0x1C up\n";
    tree.write("script.txt", script);
    fs::create_directories(tree.root() / "run");
  }
  void writeRules() { tree.write("data/common/qrdr/detail.qrd", kRules); }
  // The reader archive with the rules in it; damaged: one byte of its data changed.
  void writeArchive(bool damaged) {
    ASSERT_TRUE(trovtest::writeReaderArchive(tree, "detail.qrd", kRules));
    if (damaged) {
      std::fstream f(tree.game() / "qbd" / "reader.qbd", std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(1);
      f.put('#');
    }
  }
  using Run = trovtest::GameRun;
  Run run(const std::string& args = "") { return trovtest::runGame(tree, args); }
  std::string settings() { return trovtest::readFile(tree.config() / "trov3ep1" / "settings.reg"); }
};

// Each line appears, and after the one before it.
void expectInOrder(const std::string& log, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n--- log ---\n" << log;
    at = found + line.size();
  }
}

TEST_F(Startup, IntroThenMainMenuThenExit) {
  writeRules();
  writeArchive(false);
  const Run r = run();
  EXPECT_EQ(r.status, 0) << r.console << r.err;
  expectInOrder(r.out, {"qEffInit:  PASSED\n", "gClsInit:  PASSED\n", "gModInit:  PASSED\n", "qRndrInit: PASSED\n",
                        "qSndInit:  PASSED\n", "qUtlInit:  PASSED\n", "qWepInit:  PASSED\n",
                        "qTwoD_Init:  PASSED\n", "dshell(void): STARTING\n", "qImgInit:", "qInInit:",
                        "state: Intro State\n", "state: Main State\n", "first menu frame: ",
                        "state: Exit State\n"});
  EXPECT_EQ(r.out.find("Error opening"), std::string::npos);
  // The settings were written back at the end.
  EXPECT_NE(settings().find("\"GameOptions\"=dword:"), std::string::npos);
}

TEST_F(Startup, ClosingTheWindowEndsTheGameCleanly) {
  writeRules();
  writeArchive(false);
  tree.write("script.txt", "300 close\n");
  const Run r = run();
  EXPECT_EQ(r.status, 0) << r.console << r.err;
  expectInOrder(r.out, {"state: Intro State\n"});
  EXPECT_EQ(r.out.find("state: Exit State"), std::string::npos);
  EXPECT_NE(settings().find("\"GameOptions\"=dword:"), std::string::npos);
}

TEST_F(Startup, RulesFromTheArchiveWhenTheFolderLacksThem) {
  writeArchive(false);
  const Run r = run();
  EXPECT_EQ(r.status, 0) << r.console << r.err;
  expectInOrder(r.out, {"state: Intro State\n", "state: Main State\n", "state: Exit State\n"});
}

TEST_F(Startup, WithoutReaderArchiveTheIntroEndsTheGame) {
  struct Case {
    const char* name;
    bool archive, damaged;
  };
  for (const Case c : {Case{"missing", false, false}, Case{"damaged", true, true}}) {
    writeRules();
    fs::remove(tree.game() / "qbd" / "reader.qbd");
    if (c.archive) writeArchive(c.damaged);
    const Run r = run();
    EXPECT_EQ(r.status, 2) << c.name << r.console << r.err;
    expectInOrder(r.out, {"state: Intro State\n", "qbd\\reader.qbd is missing or damaged", "state: Exit State\n"});
    EXPECT_EQ(r.out.find("state: Main State"), std::string::npos) << c.name;
    // The player is told, naming the archive.
    EXPECT_NE(r.err.find("[Trovlancer 3 Skarnhold] Cannot read required data. Please ensure proper installation."
                         "\n\nqbd\\reader.qbd"),
              std::string::npos)
        << c.name << "\n" << r.err;
  }
}

TEST_F(Startup, WithoutAnyRulesTheStartStops) {
  const Run r = run();
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_NE(r.console.find("[Trovlancer 3 Skarnhold] Cannot read required data."), std::string::npos) << r.console;
}

TEST_F(Startup, CommandLineOptionsReachTheSettings) {
  writeRules();
  writeArchive(false);
  Run r = run("-nofmv -seasick -cd3 -verbose");
  ASSERT_EQ(r.status, 0) << r.console << r.err;
  const std::string stored = settings();
  const size_t at = stored.find("\"GameOptions\"=dword:");
  ASSERT_NE(at, std::string::npos);
  const unsigned options = std::stoul(stored.substr(at + 20, 8), nullptr, 16);
  EXPECT_NE(options & 0x200, 0u) << stored.substr(at, 30);  // -seasick: fast menus
}

TEST_F(Startup, RunDirFromTheMachineSettings) {
  writeRules();
  writeArchive(false);
  // An over-long value is not taken (and nothing reads past it).
  tree.write("game/machine.reg",
             "[SOFTWARE\\Halcyra\\Trovlancer 3 EP1\\1.0]\n\"InstallOptions\"=dword:0x0000FF00\n"
             "[Software\\Quavel\\Trovlancer3\\1.0]\n\"RunDir\"=\"" + std::string(200, 'a') + "\"\n");
  Run r = run();
  EXPECT_EQ(r.status, 0) << r.console << r.err;
  // A value that fits is made the working folder: from the data folder the
  // rules are still found, but not the game's reader archive.
  tree.write("game/machine.reg",
             "[SOFTWARE\\Halcyra\\Trovlancer 3 EP1\\1.0]\n\"InstallOptions\"=dword:0x0000FF00\n"
             "[Software\\Quavel\\Trovlancer3\\1.0]\n\"RunDir\"=\"..\\\\data\"\n");
  r = run();
  EXPECT_EQ(r.status, 2) << r.console << r.err;
  EXPECT_TRUE(fs::exists(tree.data() / "trov3.out"));
}

TEST_F(Startup, AStoredDeviceTheMachineLacksFallsBackToSoftware) {
  writeRules();
  writeArchive(false);
  tree.write("game/machine.reg",
             "[SOFTWARE\\Halcyra\\Trovlancer 3 EP1\\1.0]\n\"InstallOptions\"=dword:0x0000FFFF\n");
  tree.write("config/trov3ep1/settings.reg",
             "[SOFTWARE\\Halcyra\\Trovlancer 3 EP1\\1.0]\n\"HWCardFlag\"=dword:00000001\n"
             "\"HWCardDev\"=dword:00000007\n");
  const Run r = run();
  EXPECT_EQ(r.status, 0) << r.console << r.err;
  EXPECT_NE(r.err.find("HWCardDev 7 names no 3D device"), std::string::npos) << r.err;
  expectInOrder(r.out, {"state: Intro State\n", "state: Main State\n", "state: Exit State\n"});
  EXPECT_NE(settings().find("\"HWCardDev\"=dword:ffffffff"), std::string::npos) << settings();
}

}  // namespace
