// Every campaign mission from the staged tree: loaded by the game's mission
// loader for a pilot's campaign record, the squad taken into the record's
// slots instead of the world, a Trov for every other AI record, all four
// objective groups read, then launched and its first frames played.
#include <cstdio>
#include <string>

#include "battle_fixture.h"
#include "CampaignGame.h"
#include "Objectives.h"
#include "Pilot.h"
#include "Trov.h"
#include "TrovConfig.h"
#include "campaign_layout.h"

namespace {

class CampaignLoad : public battletest::BattleLoad, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    BattleLoad::SetUp();
    if (HasFatalFailure()) return;
    pilot.dirty = 0;
    record = pilot.GetCampaignGame();
    ASSERT_NE(record, nullptr);
    record->mission = GetParam();
    const int database = campaign::DatabaseOfMission(GetParam());
    const battle::Point p = campaign::PlayerStart(GetParam());
    char line[160];
    std::snprintf(line, sizeof line, "player ( position ( %.1f %.1f %.1f ) heading 0.0 team 1 flags 0 )\n", p.x, p.y,
                  p.z);
    tree.write("data/c" + std::to_string(database) + "/qrdr/vehicles.qrd", line);
    engine.host.game = record;
    // The player set-up asks the current pilot for its record.
    pilot.SetGameType(1);
    CurrentPilot = &pilot;
  }
  void TearDown() override {
    BattleLoad::TearDown();
    CurrentPilot = nullptr;
  }
  CQPilot pilot{"Campaigner"};
  CQCampaignGame* record = nullptr;
};

TEST_P(CampaignLoad, TheMissionLoadsWithItsSquadAndObjectivesAndPlays) {
  ASSERT_TRUE(engine.LoadOnLoaderThread());
  EXPECT_EQ(record->GetDatabaseName(), "c" + std::to_string(campaign::DatabaseOfMission(GetParam())));
  // The squad waits in the record's slots for the player to fit it out; the
  // squad mate, the force and the scout stand in the world.
  EXPECT_EQ(record->lancemateCount, campaign::kSquad);
  EXPECT_EQ(record->GetSlotCount(), 1 + campaign::kSquad);
  CQAivRecord r;
  const int32_t count = AivFile().GetRecordCount();
  int standing = 0, squad = 0, enemies = 0;
  for (int32_t i = 2; i < count; ++i) {
    const char* name = nullptr;
    ASSERT_EQ(r.LoadByIndex(i, &name), &r);
    SCOPED_TRACE(name);
    EXPECT_TRUE(r.block.mayLeaveNet) << "an AI held on its net never comes to fight";
    if (r.block.team == 1 && (r.block.flags[0] & kAiCanConfigure)) {
      ++squad;
      EXPECT_EQ(qEntFindByName(name), nullptr);
      continue;
    }
    if (r.block.team == 2) ++enemies;
    if (qEntFindByName(name)) ++standing;
  }
  EXPECT_EQ(squad, campaign::kSquad);
  EXPECT_GE(enemies, 4) << "the force and its scout";
  EXPECT_EQ(standing, count - 2 - squad);
  for (CQObjectiveList* group : {gUnload.primary, gUnload.secondary, gUnload.finalGroup, gUnload.fail})
    EXPECT_NE(group, nullptr);
  ASSERT_TRUE(engine.Launch(&core));
  // The squad walks out at launch, jumping in every mission: the lance's
  // starting walkers carry jump jets on their first configuration too, and
  // missions 2 and 5 ask for them.
  for (int s = 1; s < record->GetSlotCount(); ++s) {
    CQTrovSlot* slot = record->GetTrovSlot(s);
    ASSERT_NE(slot, nullptr);
    const char* name = nullptr;
    ASSERT_EQ(r.LoadByIndex(slot->missionVehicle, &name), &r);
    SCOPED_TRACE(name);
    auto* trov = dynamic_cast<CQTrov*>(qEntFindByName(name));
    ASSERT_NE(trov, nullptr) << "the squad's walker stands in the world";
    ASSERT_NE(trov->config, nullptr);
    EXPECT_GT(trov->config->CountJumpJets(), 0);
  }
  EXPECT_TRUE(playFrames(30));
  EXPECT_FALSE(gUnload.ObjectivesClosed()) << "nothing won or lost in the first second";
}

INSTANTIATE_TEST_SUITE_P(Missions, CampaignLoad, ::testing::Range(1, campaign::kMissions + 1),
                         [](const ::testing::TestParamInfo<int>& i) { return "m" + std::to_string(i.param); });

}  // namespace
