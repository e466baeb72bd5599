// Every operation's database with each kind of instant-action mission: the
// staged tree loaded by the game's own mission loader on its loader thread,
// a Trov made for every AI record, then the mission launched and its first
// frames played; and the battle progression of every operation.
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>

#include "battle_fixture.h"
#include "InstantActionGame.h"
#include "Objectives.h"
#include "Pilot.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "gcls.h"
#include "world_shape.h"

namespace {

// The operation (1-4: c1-c4) and the mission kind.
using Mission = std::tuple<int, battle::Mission>;

std::string missionName(const ::testing::TestParamInfo<Mission>& info) {
  return "c" + std::to_string(std::get<0>(info.param)) + "ia" + std::to_string(static_cast<int>(std::get<1>(info.param)));
}

// An instant-action record naming the operation and mission.
class ActionGame : public missionharness::FixtureGame {
 public:
  int GetDatabase() override { return database - 1; }
  const char* GetMissionName() override { return mission.c_str(); }
  int GetMissionIndex() override { return index; }
  // The mission's own objectives, as every record reads them.
  bool ReadObjectives(char** desc, CQObjectiveList** primary, CQObjectiveList** secondary, CQObjectiveList** final,
                      CQObjectiveList** fail) override {
    return CQGameType::ReadObjectives(desc, primary, secondary, final, fail);
  }
  int database = 1, index = 1;
  std::string mission = "ia1";
};

class WorldLoad : public battletest::BattleLoad, public ::testing::WithParamInterface<Mission> {
 protected:
  void SetUp() override {
    BattleLoad::SetUp();
    if (HasFatalFailure()) return;
    const auto [database, kind] = GetParam();
    action.database = database;
    action.index = static_cast<int>(kind);
    action.mission = "ia" + std::to_string(action.index);
    action.typeId = kGameInstantAction;
    // The host reads the player's start from the operation's vehicle file.
    const battle::Point p = battle::PlayerStart(database, kind);
    char line[160];
    std::snprintf(line, sizeof line, "player ( position ( %.1f %.1f %.1f ) heading 0.0 team 1 flags 0 )\n", p.x, p.y,
                  p.z);
    tree.write("data/c" + std::to_string(database) + "/qrdr/vehicles.qrd", line);
    engine.host.game = &action;
  }
  ActionGame action;
};

// The c1 battle's data up, for what reads the game's tables.
class WorldProgression : public battletest::BattleLoad {};

TEST_P(WorldLoad, TheMissionLoadsWithATrovForEveryAiRecordAndPlays) {
  ASSERT_NO_FATAL_FAILURE(loadAndCount());
  ASSERT_NE(gUnload.world, nullptr);
  EXPECT_EQ(gUnload.world, gwListFindByName(kGwListWorlds, "world1"));
  // The operation's own ground, not another's: its hills under a probe.
  gwDIResult ground{};
  ASSERT_EQ(gwDIQueryGround(gUnload.world, 300.0f, 500.0f, -1700.0f, &ground), 0);
  ASSERT_GE(ground.count, 1);
  EXPECT_NEAR(ground.hits[0].point.y, worldshape::height(300.0f, -1700.0f, std::get<0>(GetParam())), 1.0f);
  // The records came from this mission's own folder: its enemies stand where
  // its kind puts them.
  CQAivRecord r;
  const char* name = nullptr;
  ASSERT_EQ(r.LoadByIndex(2 + battle::kAllies, &name), &r);
  ASSERT_EQ(r.block.team, 2) << name;
  const float dx = r.block.startPosition[0] - worldshape::kArenaX, dz = r.block.startPosition[2] - worldshape::kArenaZ;
  switch (std::get<1>(GetParam())) {
    case battle::kBattle:
      EXPECT_LT(dz, -100.0f) << "across the arena";
      break;
    case battle::kAttack:
      EXPECT_LT(std::hypot(dx, dz), 160.0f) << "on the pad";
      break;
    case battle::kDefend:
      EXPECT_GT(std::hypot(dx, dz), 250.0f) << "at the rim";
      break;
  }
  // No objectives of the mission's own: instant action arms one destroy
  // objective per enemy of the chosen roster at launch.
  EXPECT_EQ(gUnload.primary, nullptr);
  ASSERT_TRUE(engine.Launch(&core));
  EXPECT_TRUE(playFrames(30));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, WorldLoad,
    ::testing::Combine(::testing::Range(1, worldshape::kDatabases + 1),
                                       ::testing::Values(battle::kBattle, battle::kAttack, battle::kDefend)),
    missionName);

}  // namespace

namespace {

// The battle progression as the set-up screen reads it with the game's data
// up: every operation has waves, each enemy a chassis of the game with a
// configuration its definition holds.
TEST_F(WorldProgression, EveryOperationHasWavesOfRealChassis) {
  ASSERT_NO_FATAL_FAILURE(loadAndCount());
  CQPilot pilot("Wavecaller");
  pilot.dirty = 0;
  CQInstantActionGame& ia = *pilot.instantAction;
  ia.SetMode(2);
  for (int database = 0; database < worldshape::kDatabases; ++database) {
    SCOPED_TRACE(database);
    ia.SetScenario(database, 1);
    ASSERT_GE(ia.GetLastWaveIndex(), 3) << "a progression of several waves";
    for (int w = 0; w <= ia.GetLastWaveIndex(); ++w) {
      ASSERT_GT(ia.GetWaveSize(w), 0) << "wave " << w;
      for (int e = 0; e < ia.GetWaveSize(w); ++e) {
        const int chassis = ia.GetWaveChassis(w, e);
        ASSERT_GE(chassis, 0) << "wave " << w << " enemy " << e;
        const CQTrovDefinition* definition = TrovLibGetDefinition(chassis);
        ASSERT_TRUE(definition && definition->store) << TrovLibGetChassisName(chassis);
        EXPECT_LT(ia.GetWaveConfig(w, e), definition->store->Count()) << TrovLibGetChassisName(chassis);
      }
    }
  }
}

}  // namespace
