// The training ground, the lab's floor and the developers' grounds from the
// staged tree through the game's own loader: each database's scene gives
// the world, camera, window and display the loader wraps, on its own
// ground; t1's mission starts the animation of the lesson chosen and reads
// the lesson's steps; dev1's and dev2's free games read their objective.
#include <string>

#include "battle_fixture.h"
#include "Pilot.h"
#include "SandboxGame.h"
#include "TrainingGame.h"
#include "TrovCommands.h"
#include "gcls.h"
#include "qeff.h"
#include "qin.h"
#include "world_shape.h"

namespace {

// The host of a test: remembers the start animation the loader started.
class StartHost : public missionharness::FixtureHost {
 public:
  bool StartAnimation(const char* name) override {
    const bool started = CQMissionHost::StartAnimation(name);
    if (started) this->started = name;
    return started;
  }
  std::string started;
};

class DatabaseLoad : public battletest::BattleLoad {
 protected:
  void SetUp() override {
    BattleLoad::SetUp();
    if (HasFatalFailure()) return;
    host.game = &game;
    previous = MissionHostInstall(&host);
    // The lessons' steps name commands by their default keys.
    ASSERT_NE(qInCmdMapCreate(kCommandCount, "DefaultCmdMap"), nullptr);
    CommandMapDefine();
  }
  void TearDown() override {
    // Unloaded while the record that owns the objectives is still current.
    gUnload.UnloadMission(true);
    CurrentPilot = nullptr;
    MissionHostInstall(previous);
    CommandMapClear();
    qInCmdMapDestroyAll();
    BattleLoad::TearDown();
  }
  // The database's scene is the one its script read, on its own ground.
  void expectScene(const char* db) {
    ASSERT_NE(gUnload.world, nullptr) << "no world wrapper";
    EXPECT_EQ(gUnload.world, gwListFindByName(kGwListWorlds, "world1"));
    EXPECT_NE(gUnload.camera, nullptr);
    EXPECT_NE(gwListFindByName(kGwListWindows, "window1"), nullptr);
    EXPECT_NE(gwListFindByName(kGwListDisplays, "display"), nullptr);
    EXPECT_NE(gwListFindByName(kGwListAll, "sunlight"), nullptr);
    const int ground = worldshape::databaseOfName(db);
    EXPECT_EQ(gUnload.CurrentDatabase(), worldshape::gameDatabaseId(ground));
    gwDIResult hit{};
    ASSERT_EQ(gwDIQueryGround(gUnload.world, 300.0f, 500.0f, -1700.0f, &hit), 0);
    ASSERT_GE(hit.count, 1);
    EXPECT_NEAR(hit.hits[0].point.y, worldshape::height(300.0f, -1700.0f, ground), 1.0f);
  }
  StartHost host;
  CQMissionHost* previous = nullptr;
  // The pilot's records: the training record owns its lesson's sets.
  CQPilot pilot{"Trainee"};
  CQTrainingGame& training = *pilot.training;
  CQSandboxGame& sandbox = *pilot.GetSandboxGame();
};

class TrainingLoad : public DatabaseLoad, public ::testing::WithParamInterface<int> {};

TEST_P(TrainingLoad, TheLessonStartsItsOwnAnimationAndReadsItsSteps) {
  pilot.dirty = 0;
  CurrentPilot = &pilot;
  host.game = pilot.SetGameType(4);
  ASSERT_EQ(host.game, &training);
  training.lesson = GetParam();
  ASSERT_TRUE(engine.LoadOnLoaderThread());
  ASSERT_NO_FATAL_FAILURE(expectScene("t1"));
  EXPECT_EQ(host.started, "start_training_m" + std::to_string(GetParam()));
  // Every lesson's start is there, each one apart from the others.
  for (int lesson = 1; lesson <= kTrainingLessons; ++lesson) {
    const std::string name = "start_training_m" + std::to_string(lesson);
    const QAnimDef* d = qEffAnimFindByName(name.c_str());
    ASSERT_NE(d, nullptr) << name;
    EXPECT_EQ(d->state == kQAnimRunning, lesson == GetParam()) << name;
  }
  // The first of the three steps is current; winning it hands over.
  ASSERT_NE(gUnload.primary, nullptr);
  char* text = nullptr;
  CQObjectiveList *p = nullptr, *s = nullptr, *f = nullptr, *x = nullptr;
  EXPECT_TRUE(training.NextObjectiveSet(&text, &p, &s, &f, &x));
  EXPECT_NE(p, nullptr);
  EXPECT_TRUE(training.NextObjectiveSet(&text, &p, &s, &f, &x));
  EXPECT_FALSE(training.NextObjectiveSet(&text, &p, &s, &f, &x)) << "three steps";
}

INSTANTIATE_TEST_SUITE_P(Lessons, TrainingLoad, ::testing::Values(1, 4),
                         [](const ::testing::TestParamInfo<int>& i) { return "Lesson" + std::to_string(i.param); });

class SandboxLoad : public DatabaseLoad, public ::testing::WithParamInterface<const char*> {};

TEST_P(SandboxLoad, TheFreeGameLoadsWithItsObjective) {
  sandbox.SetDatabase(worldshape::gameDatabaseId(worldshape::databaseOfName(GetParam())));
  pilot.dirty = 0;
  CurrentPilot = &pilot;
  host.game = pilot.SetGameType(0);
  ASSERT_EQ(host.game, &sandbox);
  ASSERT_TRUE(engine.LoadOnLoaderThread());
  ASSERT_NO_FATAL_FAILURE(expectScene(GetParam()));
  EXPECT_EQ(host.started, "start_single_player");
  EXPECT_NE(gUnload.primary, nullptr) << "the free game's objective";
}

INSTANTIATE_TEST_SUITE_P(Developers, SandboxLoad, ::testing::Values("dev1", "dev2"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// The lab loads its database alone, as the lab screen does.
TEST_F(DatabaseLoad, TheLabFloorLoadsAsTheLabLoadsIt) {
  gUnload.SetReaderPath("lab");
  ASSERT_TRUE(gUnload.LoadDatabase(kDatabaseLab));
  ASSERT_NO_FATAL_FAILURE(expectScene("lab"));
  gUnload.UnloadDatabase();
}

}  // namespace
