// Force-feedback projects on the headless back end: the project file's
// parser, loading onto a fake joystick, effects by name, and the log of
// gains, directions, starts and stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat_force.h"
#include "plat_input.h"
#include "plat_test.h"
#include "trov_test.h"

namespace {

// Feeds project text straight to the parser in the first tests; the fixture then takes the longer
// way. It writes the text as a file into a game folder, starts the platform with one fake joystick
// and loads the file by name. Effects are created from the loaded project, and the calls made on
// them are compared with the platform's log. The joystick has to be open before the load and
// closed before the platform goes.
bool parses(const std::string& text, std::vector<PlatForceSpec>* specs = nullptr, std::string* error = nullptr) {
  std::vector<PlatForceSpec> local;
  // The size goes along with the pointer, so a NUL inside the text reaches the parser instead of
  // ending it.
  return platForceParseProject(text.data(), text.size(), specs ? specs : &local, error);
}

TEST(PlatForceParse, ReadsEveryFieldAndSkipsCommentsAndBlankLines) {
  std::vector<PlatForceSpec> specs;
  // The text mixes LF and CRLF endings, indents the second effect and leaves its last line without
  // a line end.
  ASSERT_TRUE(parses("# shapes\n\neffect \"laser buzz\" sine duration=250 magnitude=5000 period=25 attack=5 "
                     "fade=100 direction=9000\r\n  effect \"Spring\" spring duration=inf magnitude=7000",
                     &specs));
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_EQ(specs[0].name, "laser buzz");
  EXPECT_EQ(specs[0].type, PlatForceType::Sine);
  EXPECT_EQ(specs[0].durationMs, 250);
  EXPECT_EQ(specs[0].magnitude, 5000);
  EXPECT_EQ(specs[0].periodMs, 25);
  EXPECT_EQ(specs[0].attackMs, 5);
  EXPECT_EQ(specs[0].fadeMs, 100);
  EXPECT_EQ(specs[0].direction, 9000);
  EXPECT_EQ(specs[1].durationMs, kPlatForceInfinite);
  EXPECT_EQ(specs[1].type, PlatForceType::Spring);
  EXPECT_TRUE(parses(""));
}

TEST(PlatForceParse, MalformedFilesLoadNothing) {
  const char* const bad[] = {
      "effect Recoil constant duration=1 magnitude=1",          // unquoted name
      "effect \"Recoil constant duration=1 magnitude=1",        // unterminated
      "effect \"\" constant duration=1 magnitude=1",            // empty name
      "effect \"Recoil\" bang duration=1 magnitude=1",          // unknown type
      "effect \"Recoil\" constant magnitude=1",                 // no duration
      "effect \"Recoil\" constant duration=1",                  // no magnitude
      "effect \"Recoil\" constant duration=1 magnitude=10001",  // past the gain range
      "effect \"Recoil\" constant duration=-1 magnitude=1",
      "effect \"Recoil\" constant duration=1 magnitude=1 direction=36000",
      "effect \"Recoil\" constant duration=1 magnitude=1 period=0",
      "effect \"Recoil\" constant duration=1 magnitude=1 magnitude=2",  // twice
      "effect \"Recoil\" constant duration=1 magnitude=1 colour=3",
      "effect \"Recoil\" constant duration=1x magnitude=1",
      "effect \"Recoil\" constant duration=99999999999999999999 magnitude=1",
      "sound \"Recoil\" constant duration=1 magnitude=1",
  };
  for (const char* text : bad) {
    std::vector<PlatForceSpec> specs(1);
    std::string error;
    EXPECT_FALSE(parses(std::string("effect \"ok\" sine duration=5 magnitude=5 period=5\n") + text, &specs, &error))
        << text;
    EXPECT_TRUE(specs.empty()) << text;
    // rfind with position 0 matches only at the start, so this tests for a prefix.
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
  }
  std::string many;
  // The inclusive bound writes kPlatForceEffectsMax + 1 effects.
  for (size_t i = 0; i <= kPlatForceEffectsMax; ++i) many += "effect \"x\" sine duration=1 magnitude=1\n";
  EXPECT_FALSE(parses(many));
  // The explicit length 40 covers the whole literal; without it the string would end at the NUL,
  // after 9 characters.
  EXPECT_FALSE(parses(std::string("effect \"a\0b\" sine duration=1 magnitude=1", 40)));
}

class PlatForce : public ::testing::Test {
 protected:
  void start(bool force, const std::string& project) {
    tree.write("game/force_eff.ifr", project);
    // The path lives in a member so that the characters behind c_str() last as long as the
    // platform scope.
    game = tree.game().string();
    PlatTestOptions o{.joysticks = 1, .joystickForce = force};
    o.gameFolder = game.c_str();
    platform = std::make_unique<trovtest::PlatformScope>(o);
    joystick = platJoystickOpen(0);
    ASSERT_NE(joystick, nullptr);
  }
  void TearDown() override {
    // The pointer is null when the open failed, because the ASSERT in start() returns from start()
    // alone.
    if (joystick) platJoystickClose(joystick);
    platform.reset();
  }
  trovtest::GameTree tree;
  std::string game;
  std::unique_ptr<trovtest::PlatformScope> platform;
  PlatJoystick* joystick = nullptr;
};

constexpr char kProject[] =
    "effect \"dead dance\" sine duration=inf magnitude=4000 period=180\n"
    "effect \"Recoil\" constant duration=120 magnitude=9000\n"
    "effect \"dead dance\" triangle duration=inf magnitude=2500 period=310 direction=4500\n"
    "effect \"dead dance\" rumble duration=inf magnitude=2000\n";

TEST_F(PlatForce, EffectsOfANameAreCreatedTogetherAndLogged) {
  start(true, kProject);
  PlatForceProject* project = platForceLoadProject("force_eff.ifr", joystick);
  ASSERT_NE(project, nullptr);
  PlatForceEffect* effects[4] = {};
  // The three matches come back in file order as 0, 1 and 2, although "Recoil" stands between
  // them.
  EXPECT_EQ(platForceCreateEffects(project, "dead dance", effects, 4), 3);
  // The result counts the matching effects even when there is no array to fill.
  EXPECT_EQ(platForceCreateEffects(project, "Recoil", nullptr, 0), 1);
  // Names are matched with their case.
  EXPECT_EQ(platForceCreateEffects(project, "recoil", effects + 3, 1), 0);
  EXPECT_EQ(platForceGain(effects[1], 12000), PlatStatus::Ok);
  EXPECT_EQ(platForceDirection(effects[2], 27000), PlatStatus::Ok);
  EXPECT_EQ(platForceStart(effects[0], 1), PlatStatus::Ok);
  EXPECT_EQ(platForceStop(effects[2]), PlatStatus::Ok);
  // The number after the name is the effect's place among those sharing it. The gain of 12000 is
  // logged as 10000, the top of the range.
  const std::vector<PlatTestForceEvent> expected = {{"dead dance", 1, "gain", 10000},
                                                    {"dead dance", 2, "direction", 27000},
                                                    {"dead dance", 0, "start", 1},
                                                    {"dead dance", 2, "stop", 0}};
  EXPECT_EQ(platTestForceLog(), expected);
  platForceReleaseEffects(project, "dead dance");
  EXPECT_EQ(platForceStart(effects[0], 1), PlatStatus::InvalidArg);  // released
  EXPECT_EQ(platForceStart(nullptr, 1), PlatStatus::InvalidArg);
  platForceReleaseProject(project);
}

TEST_F(PlatForce, NoProjectWithoutForceOrWithABadFile) {
  start(false, kProject);
  EXPECT_FALSE(platForceDevicePresent(joystick));
  EXPECT_EQ(platForceLoadProject("force_eff.ifr", joystick), nullptr);
  // TearDown runs again after the test body, so start() must follow to open a new joystick.
  TearDown();
  // kProject ends with a newline, so the broken effect is a line of its own, and it spoils the
  // good ones before it.
  start(true, std::string(kProject) + "effect \"broken\"\n");
  EXPECT_EQ(platForceLoadProject("force_eff.ifr", joystick), nullptr);
  EXPECT_EQ(platForceLoadProject("absent.ifr", joystick), nullptr);
  EXPECT_EQ(platForceLoadProject("force_eff.ifr", nullptr), nullptr);
  EXPECT_EQ(platForceCreateEffects(nullptr, "Recoil", nullptr, 0), 0);
}

}  // namespace
