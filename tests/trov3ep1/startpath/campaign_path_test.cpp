// The campaign played from the main menu with the game run whole in the
// test's process: a new campaign's first mission won and the second one
// loading the world the first left; the last mission won by a pilot
// prepared at mission 10, then the victory's slide show and the credits.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Briefing.h"
#include "CampaignGame.h"
#include "GameState.h"
#include "Inventory.h"
#include "Pilot.h"
#include "Trov.h"
#include "game_support.h"
#include "qent.h"

namespace {

using CampaignPath = gametest::GameRunTest;

constexpr int kJumpJetEquipment = 11;

using gametest::destroyEnemies;
using gametest::fixtureScript;

bool loadedLine(const char* line) {
  const std::vector<std::string> lines = gUnload.Progress().lines;
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The marks both runs share: the common ones, the enemies destroyed and the
// mission won.
struct Marks {
  explicit Marks(gametest::GameRunTest* test)
      : handler(test->noteMarks(&seen, [this](const std::string& mark) {
          if (mark == "destroy enemies") {
            destroyed = destroyEnemies();
          } else if (mark == "won") {
            if (!gUnload.ObjectivesClosed()) seen.back() += " (objectives open)";
          }
        })) {}
  void operator()(const std::string& mark) { handler(mark); }
  std::vector<std::string> seen;
  int destroyed = 0;
  std::function<void(const std::string&)> handler;
};

TEST_F(CampaignPath, FirstMissionWonAndTheSecondContinuesItsWorld) {
  Marks marks(this);
  bool savedWorld = false, restored = false;
  int secondMission = 0, jumpJets = 0;
  std::vector<int> lance, launchQuestions{-1};
  auto onMark = [&](const std::string& mark) {
    marks(mark);
    if (mark == "shot campaign_m1_briefing") {
      if (CQCampaignGame* c = CurrentPilot ? CurrentPilot->GetCampaignGame() : nullptr)
        for (int i = 0; i < c->GetSlotCount(); ++i)
          if (const CQTrovSlot* slot = c->GetTrovSlot(i)) lance.push_back(slot->chassis);
    }
    if (mark == "shot campaign_m2_briefing") {
      savedWorld = std::filesystem::exists(tree.game() / "pilots" / "games" / "hale02.kx3");
      restored = loadedLine("Saved Game Loaded");
      if (CQCampaignGame* c = CurrentPilot ? CurrentPilot->GetCampaignGame() : nullptr) {
        secondMission = c->mission;
        // With the salvage seen to, the launch asks nothing: the lance's
        // starting walkers carry the jump jets the mission asks for.
        launchQuestions = BriefingLaunchQuestions(c, true);
        for (int i = 0; i < c->pendingSalvage.Count(); ++i)
          if (const CQInventoryItem* it = c->pendingSalvage.Item(i))
            jumpJets += it->GetKind() == kItemEquipment && it->GetIndex() == kJumpJetEquipment;
      }
    }
  };
  std::string log;
  const trovtest::MenuRunResult r = play(fixtureScript("campaign_m1.txt"), onMark, 24000, &log);
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(r.ended) << "the quit question ends the game\n" << log;
  const std::vector<std::string> expectedMarks = {"shot campaign_m1_briefing: Load State", "destroy enemies: Core State",
                                                  "won: Core State", "shot campaign_m1_debriefing: Win State",
                                                  "shot campaign_m2_briefing: Load State"};
  EXPECT_EQ(marks.seen, expectedMarks) << log;
  EXPECT_GE(marks.destroyed, 4) << "the force and its scout";
  // The player's own Trov and the squad's two slots, each given one of the
  // new campaign's three starting walkers.
  const std::vector<int> startingLance = {7, 16, 17};
  EXPECT_EQ(lance, startingLance);
  EXPECT_EQ(secondMission, 2);
  EXPECT_EQ(launchQuestions, std::vector<int>{}) << "mission 2 launches without the jump-jet question";
  EXPECT_GT(jumpJets, 0) << "the first mission's salvage brings the jump jets the second asks for";
  EXPECT_TRUE(savedWorld) << "the first mission's world saved for the second";
  EXPECT_TRUE(restored) << "the second mission's briefing loads the saved world";
  expectGoldens();
}

TEST_F(CampaignPath, LastMissionWonThenTheVictoryAndTheCredits) {
  Marks marks(this);
  std::string log;
  auto onMark = [&](const std::string& mark) {
    if (mark == "prepare pilot") {
      // The pilot written by the game's own pilot code while the main menu
      // is up, its campaign at the last mission.
      CQPilot* prepared = PilotCreate("vesk");
      if (!prepared) return marks(mark + " (not made)");
      prepared->campaigns[0]->mission = CampaignMissionCount;
      prepared->Save();
    }
    marks(mark);
  };
  const trovtest::MenuRunResult r = play(fixtureScript("campaign_m10.txt"), onMark, 31000, &log);
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(r.ended) << "the quit question ends the game\n" << log;
  const std::vector<std::string> expectedMarks = {
      "prepare pilot: Main State", "shot campaign_m10_briefing: Load State", "destroy enemies: Core State", "won: Core State",
      "shot campaign_m10_debriefing: Win State", "shot campaign_c4win: Win Movie State", "shot campaign_credits: Credits State"};
  EXPECT_EQ(marks.seen, expectedMarks) << log;
  EXPECT_GE(marks.destroyed, 4);
  expectGoldens();
}

}  // namespace
