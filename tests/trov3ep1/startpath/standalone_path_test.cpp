// The first standalone mission started from the main menu and left through
// the debriefing, with the game run whole in the test's process: STANDALONE,
// a new pilot whose mission list offers the shipped mission, ACCEPT, the
// briefing, the lab for the player's Trov (a new pilot has none for the
// mission), LAUNCH, the battle on the mission's own records, the enemies
// down, command 121, the debriefing and back at the main menu, the saved
// pilot holding the won mission.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Pilot.h"
#include "StandaloneGame.h"
#include "Trov.h"
#include "battle_driver.h"
#include "game_support.h"

namespace {

using StandalonePath = gametest::GameRunTest;

// What the saved pilot's standalone record says of the first mission.
struct SavedStandalone {
  bool read = false;
  int bestReached = -1;
  int selected = -1;
};

SavedStandalone savedStandalone(const char* name) {
  SavedStandalone out;
  CQPilot saved(name);
  out.read = saved.OpenFile() && saved.ReadBody();
  saved.CloseFile();
  saved.dirty = 0;
  if (CQStandaloneGame* s = saved.GetStandaloneGame(true)) {
    out.bestReached = s->bestReached;
    out.selected = s->selected;
  }
  return out;
}

TEST_F(StandalonePath, FirstMissionFromTheMainMenuToTheDebriefing) {
  std::vector<std::string> marks;  // each mark with the state on top then
  std::string missionName, missionTitle;
  int enemies = -1, gameType = -1;
  const auto onMark = noteMarks(
      &marks,
      [&](const std::string& mark) {
        if (mark != "destroy enemies") return;
        CQVehicle* player = GamePlayerVehicle();
        if (CurrentPilot && CurrentPilot->GetCurrent()) {
          gameType = CurrentPilot->GetCurrent()->GetType();
          const char* name = CurrentPilot->GetCurrent()->GetMissionName();
          const char* title = CurrentPilot->GetCurrent()->GetMissionTitle();
          missionName = name ? name : "";
          missionTitle = title ? title : "";
        }
        const std::vector<CQVehicle*> left =
            player ? battletest::BattleDriver::Enemies(player) : std::vector<CQVehicle*>{};
        enemies = static_cast<int>(left.size());
        for (CQVehicle* v : left)
          if (CQTrov* t = TrovFromVehicle(v)) {
            t->lastAttacker = player;
            t->Die();
          }
      },
      "standalone_");
  std::string log;
  const trovtest::MenuRunResult r =
      play(trovtest::readFile(std::string(TROV_FIXTURES_DIR) + "/scripts/standalone_path.txt"), onMark, 30000, &log);
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(r.ended) << "the quit question ends the game\n" << log;
  EXPECT_EQ(r.exitCode, 0);
  const std::vector<std::string> expectedMarks = {"menu: Main State",
                                                  "shot pilot_made: Pilot State",
                                                  "shot briefing: Load State",
                                                  "shot lab: Lab State",
                                                  "shot lab_chosen: Lab State",
                                                  "shot briefing_again: Load State",
                                                  "shot battle: Core State",
                                                  "destroy enemies: Core State",
                                                  "ending: Core State",
                                                  "shot debriefing: Win State",
                                                  "shot after: Main State"};
  EXPECT_EQ(marks, expectedMarks) << log << "---- trov3.err\n" << trovtest::readFile(tree.game() / "trov3.err");
  EXPECT_EQ(gameType, 5);
  EXPECT_EQ(missionName, "sa1");
  EXPECT_FALSE(missionTitle.empty());
  EXPECT_GT(enemies, 0) << "the mission has enemies";
  const SavedStandalone saved = savedStandalone("rook");
  EXPECT_TRUE(saved.read);
  // Winning the only mission keeps it selected and the best reached.
  EXPECT_EQ(saved.bestReached, 0);
  EXPECT_EQ(saved.selected, 0);
  expectGoldens();
}

}  // namespace
