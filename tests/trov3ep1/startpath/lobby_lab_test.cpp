// The vehicle lab opened from a multiplayer lobby before any mission, with
// the game run whole in the test's process: the lobby hosted alone on the
// socket provider (at a free port), its options locked, TROV LAB; the lab
// loads its own database, the lab's floor of lab.gs (database 6), behind its
// screen, and takes it down again when its ACCEPT goes back to the lobby;
// the lobby's CANCEL leaves the session for the menu. Pictures at fixed
// frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GameType.h"
#include "game_support.h"
#include "gcls.h"

namespace {

class LobbyLab : public gametest::GameRunTest {
 protected:
  void SetUp() override {
    // The lobby's session listens at a port of its own, so runs side by side never meet.
    setenv("TROV_NET_PORT", "0", 1);
    GameRunTest::SetUp();
  }
  void TearDown() override {
    GameRunTest::TearDown();
    unsetenv("TROV_NET_PORT");
  }
};

TEST_F(LobbyLab, TheLabOpenedFromTheLobbyLoadsTheLabsFloor) {
  std::vector<std::string> marks;
  int databaseInLab = -1, databaseAfter = -2;
  bool floorInLab = false;
  const auto onMark = noteMarks(&marks, [&](const std::string& mark) {
    if (mark == "shot lobby_lab") {
      databaseInLab = gUnload.CurrentDatabase();
      // The lab's floor, as lab.gs reads it, with the nodes its loader binds.
      floorInLab = gwListFindByName(kGwListWorlds, "world1") && gwListFindByName(kGwListCameras, "camera1") &&
                   gwListFindByName(kGwListWindows, "window1") && gwListFindByName(kGwListDisplays, "display");
    }
    if (mark == "back in the lobby") databaseAfter = gUnload.CurrentDatabase();
  });
  std::string log;
  const trovtest::MenuRunResult r =
      play(trovtest::readFile(std::string(TROV_FIXTURES_DIR) + "/scripts/lobby_lab.txt"), onMark, 16000, &log);
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(r.ended) << "the quit question ends the game\n" << log;
  EXPECT_EQ(r.exitCode, 0);
  const std::vector<std::string> expectedMarks = {"shot lobby_hosted: Multiplayer State",
                                                  "shot lobby_locked: Multiplayer State", "shot lobby_lab: Lab State",
                                                  "back in the lobby: Multiplayer State",
                                                  "shot lobby_left: Main State"};
  EXPECT_EQ(marks, expectedMarks);
  EXPECT_EQ(databaseInLab, kDatabaseLab);
  EXPECT_TRUE(floorInLab);
  EXPECT_EQ(databaseAfter, -1) << "the lab's floor goes with the lab";
  // The menu uncovered again does not log.
  const std::vector<std::string> expected = {"Intro State", "Main State", "Multiplayer State", "Pilot State",
                                             "Lab State", "Exit State"};
  EXPECT_EQ(trovtest::loggedStates(log), expected) << log;
  expectGoldens();
}

}  // namespace
