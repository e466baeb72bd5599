// The instant-action battle started from the main menu and left through the
// debriefing, with the game run whole in the test's process: the pilot typed
// in, the set-up screen's ACCEPT, the briefing's LAUNCH, command 121, the
// debriefing's exit button and back at the set-up screen with the last
// choices and the pilot's kills saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ActionState.h"
#include "GameState.h"
#include "GameType.h"
#include "HudObjectives.h"
#include "InstantActionGame.h"
#include "Mission.h"
#include "MissionLoad.h"
#include "Pilot.h"
#include "Trov.h"
#include "game_support.h"
#include "qent.h"
#include "qsnd.h"

namespace {

using MenuPath = gametest::GameRunTest;

using gametest::destroyEnemies;
using gametest::fixtureScript;

// What the set-up screen on top shows chosen: operation, scenario, allies,
// enemies with their set-ups, and the wave.
std::string setupChoices() {
  auto* state = dynamic_cast<CQActionState*>(theTrovApp().CurrentState());
  CQActionDialog* d = state ? state->Screen() : nullptr;
  if (!d) return "(no set-up screen)";
  auto value = [](const CQOptionCycle& c) { return c.Count() > 0 ? std::to_string(c.CurrentValue()) : "-"; };
  std::string out = value(d->databaseList) + " " + value(d->scenarioList) + " allies";
  for (const CQOptionCycle& c : d->allies) out += " " + value(c);
  out += " enemies";
  for (int i = 0; i < CQActionDialog::kEnemies; ++i) out += " " + value(d->enemies[i]) + "/" + value(d->enemyConfigs[i]);
  return out + " wave " + value(d->enemyWave);
}

// The pilot as its file holds it now.
int32_t savedPlayerKills(const char* name) {
  CQPilot saved(name);
  const bool read = saved.OpenFile() && saved.ReadBody();
  saved.CloseFile();
  saved.dirty = 0;
  CQInstantActionGame* ia = saved.GetInstantActionGame(true);
  return read && ia ? ia->playerKills : -1;
}

TEST_F(MenuPath, InstantActionFromTheMainMenuAndBackToTheSetUpScreen) {
  int destroyed = 0;
  int32_t killsAfter = -1;
  std::vector<std::string> marks;  // each mark with the state on top then
  std::string choicesBefore, choicesAfter;
  const auto onMark = noteMarks(
      &marks,
      [&](const std::string& mark) {
        if (mark == "shot setup") {
          choicesBefore = setupChoices();
        } else if (mark == "destroy enemies") {
          destroyed = destroyEnemies();
        } else if (mark == "setup again") {
          choicesAfter = setupChoices();
          killsAfter = savedPlayerKills("hale");
        }
      },
      "start_");
  std::string log;
  const trovtest::MenuRunResult r = play(fixtureScript("start_path.txt"), onMark, 30000, &log);
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(r.ended) << "the quit question ends the game\n" << log;
  EXPECT_EQ(r.exitCode, 0);
  const std::vector<std::string> expectedMarks = {
      "shot pilot_made: Pilot State", "shot setup: Action State", "briefing: Load State",
      "destroy enemies: Core State",  "ending: Core State",       "shot debriefing: Win State",
      "setup again: Action State"};
  EXPECT_EQ(marks, expectedMarks);
  EXPECT_GT(destroyed, 0) << "the battle has enemies";
  EXPECT_EQ(killsAfter, destroyed) << "the saved pilot counts the player's kills";
  EXPECT_EQ(choicesAfter, choicesBefore) << "the set-up screen shows the last choices";
  // The set-up screen asks for the pilot screen over it as it enters; it
  // enters again, on its own, after the debriefing.
  const std::vector<std::string> expected = {"Intro State", "Main State",     "Action State", "Pilot State",
                                             "Load State",  "Core State",     "Win State",    "IA Dummy State",
                                             "Main State",  "Action State",   "Exit State"};
  EXPECT_EQ(trovtest::loggedStates(log), expected) << log;
  expectGoldens();
}

// The smoke run: from the main menu into c1's battle, the battle won (every
// enemy down to the player's credit, the objectives closed with the
// commander's success voice), the debriefing, back to the menu and out;
// once on the loose files and once on the reader archive's copies alone.
class SmokeRun : public gametest::GameRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SmokeRun, AWonBattleFromTheMenuAndBackToTheMenu) {
  if (GetParam()) keepOnlyReaderArchive();
  qSndRecordStarts(1);
  int destroyed = 0;
  bool won = false;
  auto onMark = [&](const std::string& mark) {
    if (mark == "destroy enemies") destroyed = destroyEnemies();
    if (mark == "ending") won = gUnload.ObjectivesClosed();
  };
  std::string log;
  const trovtest::MenuRunResult r = play(fixtureScript("start_path.txt"), onMark, 30000, &log);
  const std::vector<std::string> started = qSndStartedSounds();
  qSndRecordStarts(0);
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(r.ended) << log;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_GT(destroyed, 0);
  EXPECT_TRUE(won) << "the objectives closed before the mission ended";
  EXPECT_NE(std::find(started.begin(), started.end(), "com_success"), started.end());
  EXPECT_EQ(savedPlayerKills("hale"), destroyed);
  const std::vector<std::string> states = trovtest::loggedStates(log);
  const std::vector<std::string> tail = {"Core State", "Win State", "IA Dummy State", "Main State"};
  EXPECT_NE(std::search(states.begin(), states.end(), tail.begin(), tail.end()), states.end()) << log;
  EXPECT_EQ(states.empty() ? "" : states.back(), "Exit State");
}

INSTANTIATE_TEST_SUITE_P(LooseAndArchived, SmokeRun, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "ReaderArchive" : "LooseFiles"; });

// Operation 2's attack scenario chosen on the set-up screen and played from
// the main menu to its result, a lost battle (the player's Trov destroyed),
// through the debriefing and back, with a picture of the set-up, the
// briefing, the battle's world and the debriefing.
TEST_F(MenuPath, AttackOnOperationTwoFromTheMainMenuToItsDebriefing) {
  std::string mission;
  bool failed = false;
  std::vector<std::string> marks;
  const auto onMark = noteMarks(&marks, [&](const std::string& mark) {
    if (mark == "shot c2_attack_briefing") {
      CQGameType* game = MissionHost().GameType();
      const char* db = game ? game->GetDatabaseName() : nullptr;
      const char* name = game ? game->GetMissionName() : nullptr;
      mission = std::string(db ? db : "?") + " " + (name ? name : "?");
      if (!gUnload.LoadSucceeded()) marks.back() += " (not loaded)";
    }
    if (mark == "player falls") {
      CQVehicle* player = GamePlayerVehicle();
      CQTrov* own = player ? player->AsTrov() : nullptr;
      if (own) own->DestroyAll();
    }
    if (mark == "ending") {
      HudObjectivesSource page;
      failed = MissionObjectivesPage(&page) && page.missionFailed && gUnload.Ending();
    }
  });
  std::string log;
  const trovtest::MenuRunResult r = play(fixtureScript("c2_attack.txt"), onMark, 40000, &log);
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(r.ended) << log;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(mission, "c2 ia2");
  const std::vector<std::string> expectedMarks = {
      "shot c2_attack_setup: Action State", "shot c2_attack_briefing: Load State",
      "shot c2_attack_battle: Core State",  "player falls: Core State",
      "ending: Core State",                 "shot c2_attack_debriefing: Win State",
      "setup again: Action State"};
  EXPECT_EQ(marks, expectedMarks);
  EXPECT_TRUE(failed) << "the mission ends lost";
  const std::vector<std::string> expected = {"Intro State", "Main State",     "Action State", "Pilot State",
                                             "Load State",  "Core State",     "Win State",    "IA Dummy State",
                                             "Main State",  "Action State",   "Exit State"};
  EXPECT_EQ(trovtest::loggedStates(log), expected) << log;
  expectGoldens();
}

// A tree without operation 2's data (its missions, database script and
// scene archives): its load fails on the briefing and LAUNCH falls back to
// the main menu instead of launching nothing.
TEST_F(MenuPath, OperationWithoutDataFallsBackToTheMainMenu) {
  std::filesystem::remove_all(tree.data() / "c2");
  std::filesystem::remove_all(tree.game() / "qbd" / "c2");
  std::filesystem::remove(tree.game() / "c2.gs");
  std::vector<std::string> marks;
  const auto onMark = noteMarks(&marks, [&](const std::string& mark) {
    if (mark == "operation chosen") {
      keepPicture("fallback_operation2");
    } else if (mark == "load failed") {
      if (gUnload.LoaderWorking() || gUnload.LoadSucceeded()) marks.back() += " (loading or loaded)";
    } else if (mark == "menu") {
      if (gUnload.Loaded()) marks.back() += " (still loaded)";
    }
  });
  std::string log;
  const trovtest::MenuRunResult r = play(fixtureScript("fallback.txt"), onMark, 20000, &log);
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(r.ended) << log;
  const std::vector<std::string> expectedMarks = {"operation chosen: Action State", "load failed: Load State",
                                                  "menu: Main State"};
  EXPECT_EQ(marks, expectedMarks);
  const std::vector<std::string> expected = {"Intro State", "Main State", "Action State", "Pilot State",
                                             "Load State",  "Main State", "Exit State"};
  EXPECT_EQ(trovtest::loggedStates(log), expected) << log;
  expectGoldens();
}

}  // namespace
