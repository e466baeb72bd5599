// One input script walks every front-end screen from the main menu and back,
// the battle on the way, with the game run whole in the test's process: a
// picture of each screen against its golden and the state on top at each,
// the logged states in order; once on the loose files and once on the
// reader archive's compiled copies alone.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game_support.h"

namespace {

// The marks "shot <picture> <state>": the picture kept under prefix +
// picture, and the state on top then next to the one the script names.
std::function<void(const std::string&)> pictureMarks(gametest::GameRunTest* test, const std::string& prefix,
                                                     std::vector<std::string>* wanted, std::vector<std::string>* seen) {
  return [=](const std::string& mark) {
    std::istringstream fields(mark);
    std::string verb, name, state;
    fields >> verb >> name;
    std::getline(fields >> std::ws, state);
    if (verb != "shot") return;
    wanted->push_back(name + ": " + state);
    seen->push_back(name + ": " + gametest::GameRunTest::currentStateName());
    test->keepPicture(prefix + name);
  };
}

class EveryScreen : public gametest::GameRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EveryScreen, ScriptVisitsEachScreenAndComesBack) {
  if (GetParam()) keepOnlyReaderArchive();
  const std::string script = trovtest::readFile(std::string(TROV_FIXTURES_DIR) + "/scripts/every_screen.txt");
  ASSERT_FALSE(script.empty());
  std::vector<std::string> wanted, seen;
  const auto onMark = pictureMarks(this, "", &wanted, &seen);
  std::string log;
  const trovtest::MenuRunResult r = play(script, onMark, 60000, &log);
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(r.ended) << "the quit question ends the game\n" << log;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(seen, wanted);
  // Screens pushed over another log as they enter; a screen uncovered again
  // does not log.
  const std::vector<std::string> expected = {
      "Intro State",        "Main State",         "Action State",       "Pilot State",
      "Campaign State",     "Pilot State",        "Standalone State",   "Pilot State",
      "Training State",     "Pilot State",        "Action State",       "Pilot State",
      "Load State",         "Lab State",          "Core State",         "Pause State",
      "Game Options State", "Pause State",        "Win State",          "IA Dummy State",
      "Main State",         "Action State",       "Game Options State", "Gfx and Audio Options State",
      "Controls Configure State", "Assign Axis Popup State", "Assign Axis Popup State", "Credits State",
      "Exit State"};
  EXPECT_EQ(trovtest::loggedStates(log), expected) << log;
  expectGoldens();
}

// The screens with a 3D view once more on the reference 3D device, which an
// install with the hardware bits chooses: the lab's model and the battle.
class DeviceScreens : public gametest::GameRunTest {
 protected:
  const char* installOptions() const override { return "0x00000007"; }
};

TEST_F(DeviceScreens, LabAndBattleOnTheReferenceDevice) {
  const std::string script = trovtest::readFile(std::string(TROV_FIXTURES_DIR) + "/scripts/device_screens.txt");
  ASSERT_FALSE(script.empty());
  std::vector<std::string> wanted, seen;
  std::string log;
  const trovtest::MenuRunResult r = play(script, pictureMarks(this, "device_", &wanted, &seen), 30000, &log);
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(r.ended) << log;
  EXPECT_EQ(seen, wanted);
  EXPECT_EQ(seen.size(), 2u);
  const std::string settings = trovtest::readFile(tree.config() / "settings.reg");
  EXPECT_NE(settings.find("\"HWCardFlag\"=dword:00000001"), std::string::npos) << "the 3D device drew\n" << settings;
  expectGoldens();
}

INSTANTIATE_TEST_SUITE_P(LooseAndArchived, EveryScreen, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "ReaderArchive" : "LooseFiles"; });

}  // namespace
