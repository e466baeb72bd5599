// The database's contents after its scene (effects, animations, terrain
// features, weapons, clutter, HUD text) and their release, the "player"
// record of the mission's vehicle file, and the vehicle lab's database.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <string>
#include <vector>

#include "AiReport.h"
#include "AivFile.h"
#include "Detail.h"
#include "Mission.h"
#include "MissionContent.h"
#include "gcls_clutter.h"
#include "mission_harness.h"
#include "mission_support.h"
#include "player_trov.h"
#include "qeff.h"
#include "qnodenet.h"
#include "qwep.h"

namespace {

using missionharness::MissionRun;
using missionharness::PlayerTrovRun;
using missiontest::FakeHost;
using missiontest::MissionObjectTest;
using missiontest::TestGame;

using QC = QMissionContent;
constexpr uint32_t kAllContents = (1u << kMissionContentKinds) - 1;

// ---- the order of the parts and their release, on a host that counts ----

class Contents : public MissionObjectTest {
 protected:
  void SetUp() override {
    MissionObjectTest::SetUp();
    host.game = &game;
  }
  bool load() { return gUnload.Prepare() && gUnload.LoadMission(); }
  bool nothingHeld() const {
    for (int n : host.contentHeld)
      if (n != 0) return false;
    return gUnload.ContentsHeld() == 0;
  }
  TestGame game{kGameCampaign, 0, "c1", "m1"};
};

TEST_F(Contents, LoadInOrderStayWithTheDatabaseAndGoOnceWithIt) {
  ASSERT_TRUE(load());
  const std::vector<QC> order = {QC::Effects, QC::Animations, QC::TerrainFeatures, QC::Weapons, QC::Clutter, QC::Hud};
  EXPECT_EQ(host.contentLoads, order);
  EXPECT_EQ(gUnload.ContentsHeld(), kAllContents);

  // A second mission of the same database keeps them.
  ASSERT_TRUE(gUnload.UnloadMission(false));
  EXPECT_TRUE(host.contentFrees.empty());
  ASSERT_TRUE(load());
  EXPECT_EQ(host.contentLoads.size(), order.size());

  ASSERT_TRUE(gUnload.UnloadMission(true));
  // Clutter before the vehicle library goes, the rest after it.
  EXPECT_EQ(host.contentFrees,
            (std::vector<QC>{QC::Clutter, QC::Effects, QC::Animations, QC::TerrainFeatures, QC::Weapons, QC::Hud}));
  EXPECT_TRUE(nothingHeld());
  gUnload.UnloadDatabase();  // again: nothing more is freed
  EXPECT_EQ(host.contentFrees.size(), order.size());
}

// A part that is not there (its file missing) does not stop the database,
// and is still freed with it: the engine keeps what a failed load left.
TEST_F(Contents, AMissingPartLoadsOnAndIsFreedAllTheSame) {
  for (QC missing : {QC::Effects, QC::Animations, QC::TerrainFeatures, QC::Weapons, QC::Clutter}) {
    SCOPED_TRACE(static_cast<int>(missing));
    host.missingContent = MissionContentBit(missing);
    host.contentLoads.clear();
    host.contentFrees.clear();
    ASSERT_TRUE(load());
    EXPECT_EQ(gUnload.CurrentDatabase(), 0);
    EXPECT_EQ(host.contentLoads.size(), static_cast<size_t>(kMissionContentKinds));
    ASSERT_TRUE(gUnload.UnloadMission(true));
    EXPECT_EQ(host.contentFrees.size(), static_cast<size_t>(kMissionContentKinds));
    EXPECT_TRUE(nothingHeld());
  }
}

TEST_F(Contents, NoClutterSkipsItsLoadItsLineAndItsRelease) {
  DetailSetNoClutter(1);
  const bool loaded = load();
  DetailSetNoClutter(0);
  ASSERT_TRUE(loaded);
  for (const std::string& line : gUnload.Progress().lines) EXPECT_NE(line, "Loading Clutter");
  for (QC c : host.contentLoads) EXPECT_NE(c, QC::Clutter);
  EXPECT_EQ(gUnload.ContentsHeld() & MissionContentBit(QC::Clutter), 0u);
  ASSERT_TRUE(gUnload.UnloadMission(true));
  for (QC c : host.contentFrees) EXPECT_NE(c, QC::Clutter);
  EXPECT_TRUE(nothingHeld());
}

// A failing database script builds none of the parts.
TEST_F(Contents, AFailedDatabaseHoldsNoParts) {
  host.failScript = true;
  EXPECT_FALSE(load());
  EXPECT_TRUE(host.contentLoads.empty());
  EXPECT_TRUE(nothingHeld());
}

// A host whose database load waits in its texture start until released.
class HeldLoadHost : public FakeHost {
 public:
  void StartTextures(const QTextureBudget&, bool) override {
    inside = true;
    while (!release) std::this_thread::yield();
  }
  std::atomic<bool> inside{false}, release{false};
};

// The lab opened over the briefing while the loader builds the database
// leaves the engine's scene to the loader.
TEST_F(Contents, TheLabLoadsNothingWhileTheLoaderWorks) {
  HeldLoadHost held;
  held.game = &game;
  MissionHostInstall(&held);
  // Whatever fails below, the loader ends and the counting host comes back.
  struct Restore {
    HeldLoadHost& held;
    CQMissionHost* host;
    ~Restore() {
      held.release = true;
      while (gUnload.LoaderWorking()) std::this_thread::yield();
      gUnload.UnloadMission(true);
      gUnload.ReleaseSoundSets();
      MissionHostInstall(host);
    }
  } restore{held, &host};
  ASSERT_TRUE(gUnload.Prepare());
  ASSERT_TRUE(gUnload.StartLoaderThread());
  while (!held.inside) std::this_thread::yield();
  EXPECT_TRUE(gUnload.LoaderWorking());
  EXPECT_FALSE(MissionLoadDatabase(kDatabaseLab));
  held.release = true;
  while (!gUnload.IsLoaded()) std::this_thread::yield();
  EXPECT_TRUE(gUnload.LoadSucceeded());
  EXPECT_FALSE(gUnload.LoaderWorking());
  for (const std::string& script : held.scripts) EXPECT_NE(script, "lab.gs");
  EXPECT_EQ(gUnload.CurrentDatabase(), 0);
  EXPECT_TRUE(gUnload.UnloadMission(true));
}

// ---- the "player" record of the mission's vehicle file ----

class PlayerRecord : public ::testing::Test {
 protected:
  void SetUp() override { AiDataSetReportSink(&collect, this); }
  void TearDown() override {
    AiDataSetReportSink(nullptr, nullptr);
    AivFile().Unload();
  }
  static void collect(const char* text, void* user) { static_cast<PlayerRecord*>(user)->reports.push_back(text); }
  // The vehicle file made of these records; the read takes it and lets it go.
  void install(const std::string& records) {
    AivFile().AdoptTree(qRdrParseMemory("aiv", records.data(), records.size()));
  }
  std::vector<std::string> reports;
};

TEST_F(PlayerRecord, IsRefusedWhenMissingOrMalformed) {
  const struct {
    const char* name;
    const char* records;  // null: no vehicle file at all
  } cases[] = {
      {"no file", nullptr},
      {"no player record", "(someone_else ( 0 ( 1 2 3 ) 0 2 ))"},
      {"a record that is no list", "(player 7)"},
      {"an empty list", "(player ( ))"},
      {"no position", "(player ( 0 ))"},
      {"a position of two numbers", "(player ( 0 ( 1 2 ) 0 1 ))"},
      {"a position of four numbers", "(player ( 0 ( 1 2 3 4 ) 0 1 ))"},
      {"a word in the position", "(player ( 0 ( 1 north 3 ) 0 1 ))"},
      {"a position that is one number", "(player ( 0 5 0 1 ))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    if (c.records) install(c.records);
    QMissionPlayerRecord out;
    out.team = -9;
    EXPECT_FALSE(MissionReadPlayerRecord(&out));
    EXPECT_EQ(out.team, -9);  // untouched
    EXPECT_FALSE(AivFile().IsLoaded());  // the read let the file go
    if (c.records) {
      EXPECT_FALSE(reports.empty());
    }
  }
}

TEST_F(PlayerRecord, GivesPlaceHeadingTeamAndStartFlags) {
  const struct {
    const char* name;
    const char* record;
    float position[3];
    float headingDegrees;
    int32_t team;
    uint32_t startFlags;
  } cases[] = {
      {"position only: the player's team", "( 4 ( 10 -2 30.5 ) )", {10, -2, 30.5f}, 0, 1, 0},
      {"heading and team", "( 0 ( 200 0 -170 ) 90 3 )", {200, 0, -170}, 90, 3, 0},
      {"team numbers above 31 stay", "( 0 ( 0 0 0 ) 0 37 )", {0, 0, 0}, 0, 37, 0},
      {"a chassis tag that starts powered down", "( 0 ( 1 2 3 ) 180 1 p12 ( unknown_frame 0 1 ) )", {1, 2, 3},
       180, 1, kPlayerStartsPoweredDown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    install(std::string("(player ") + c.record + ")");
    QMissionPlayerRecord out;
    ASSERT_TRUE(MissionReadPlayerRecord(&out));
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(out.position[k], c.position[k]);
    EXPECT_NEAR(out.heading, c.headingDegrees * 3.14159265f / 180.0f, 1e-5f);
    EXPECT_EQ(out.team, c.team);
    EXPECT_EQ(out.startFlags & kPlayerStartsPoweredDown, c.startFlags);
    EXPECT_FALSE(AivFile().IsLoaded());
  }
}

// The parameter editor's edit of the record counts over the file's.
TEST_F(PlayerRecord, AnEditedRecordWinsOverTheFile) {
  install("(player ( 0 ( 1 2 3 ) 0 1 ))");
  CQAivFile& file = AivFile();
  ASSERT_EQ(file.Acquire(), 0);  // held by the test while it edits
  CQAivRecord edit;
  ASSERT_NE(edit.LoadByName("player"), nullptr);
  edit.block.startPosition[0] = 55.0f;
  ASSERT_TRUE(AivFileStoreRecord("player", &edit));
  QMissionPlayerRecord out;
  ASSERT_TRUE(MissionReadPlayerRecord(&out));
  EXPECT_FLOAT_EQ(out.position[0], 55.0f);
  file.Release();
}

// ---- through the fixture database, the engine's own modules ----

// The fixture with one effect on its marker, one weapon type and one clutter
// kind: each is there after the load and gone after the unload.
TEST_F(MissionRun, DatabasePartsAreLoadedAndLeaveNothingBehind) {
  tree.write("data/common/qrdr/effects.qrd", "EFFECTS ( (\"marker\" NAME \"glint\") )\n");
  tree.write("data/c1/qrdr/weapons.qrd", "(VERSION 2) (BALLISTICS (fixture_bolt ((DAMAGE 3))))\n");
  tree.write("data/common/qrdr/templates.qrd", "( ( node \"pebble\" ) )\n");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(LoadOnLoaderThread());
    EXPECT_EQ(gUnload.ContentsHeld(), kAllContents);
    EXPECT_GE(qEffFindEffect("glint"), 0);
    EXPECT_EQ(qWepTypeCount(), 1);
    ASSERT_NE(qWepFindType("fixture_bolt"), nullptr);
    EXPECT_EQ(ClutterParamsList().size(), 1u);
    EXPECT_EQ(qEffAnimIsLoaded(), 1);  // tried, though the fixture has no animation file
    ASSERT_TRUE(gUnload.UnloadMission(true));
    EXPECT_EQ(gUnload.ContentsHeld(), 0u);
    EXPECT_EQ(qEffFindEffect("glint"), -1);
    EXPECT_EQ(qWepTypeCount(), 0);
    EXPECT_TRUE(ClutterParamsList().empty());
    EXPECT_EQ(qEffAnimIsLoaded(), 0);
    EXPECT_EQ(gwListCount(kGwListAll), 0);
  }
}

// The AI nets and programs of the running mission (persistent ones excluded).
int missionNetworks() {
  int n = 0;
  for (CQNodeNetwork* net : NodeNetworkRegistry().Networks())
    if (net && net->GetId() < kNodeNetPersistentIdStart) ++n;
  return n;
}

// The launch reads the record from the mission's own vehicle file and refuses
// a record it cannot place; the unload takes the AI programs the launch made
// for the player's squad.
TEST_F(MissionRun, LaunchPlacesThePlayerFromTheVehicleFileOrRefuses) {
  const struct {
    const char* records;
    bool launches;
  } cases[] = {
      {"player ( 0 ( 120 0 -90 ) 0 1 )\n", true},
      {"player ( 0 ( 120 0 ) 0 1 )\n", false},
      {"player 12\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    tree.write(missionharness::kFixtureVehicleFile, c.records);
    const int before = host.vehiclesMade;
    ASSERT_TRUE(LoadOnLoaderThread());
    EXPECT_EQ(gUnload.Launch(), c.launches);
    EXPECT_EQ(host.vehiclesMade, before + (c.launches ? 1 : 0));
    if (c.launches) {
      EXPECT_EQ(host.launchedAt[0], 120.0f);
    }
    ASSERT_TRUE(gUnload.UnloadMission(true));
    EXPECT_EQ(missionNetworks(), 0);
  }
}

// The player's real Trov gets its squad's default program at the launch; the
// unload takes it with the mission's other AI programs.
TEST_F(PlayerTrovRun, UnloadTakesTheAiProgramsTheLaunchMade) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(LoadOnLoaderThread());
    ASSERT_TRUE(gUnload.Launch());
    ASSERT_NE(Player(), nullptr);
    EXPECT_GT(missionNetworks(), 0);
    ASSERT_TRUE(gUnload.UnloadMission(true));
    EXPECT_EQ(missionNetworks(), 0);
    EXPECT_EQ(gUnload.Progress().lines.back(), "Deleting AI Nets");
  }
}

// ---- the vehicle lab's database ----

TEST_F(MissionRun, TheLabLoadsItsDatabaseOnlyWithoutAScene) {
  tree.write("game/lab.gs", missionharness::fixtureScene("lab"));
  ASSERT_TRUE(MissionLoadDatabase(kDatabaseLab));
  EXPECT_EQ(gUnload.CurrentDatabase(), kDatabaseLab);
  EXPECT_NE(gUnload.world, nullptr);
  EXPECT_EQ(gUnload.ContentsHeld(), kAllContents);
  // The scene is there now: a second visit (or the salvage screen) reuses it.
  EXPECT_FALSE(MissionLoadDatabase(kDatabaseLab));
  // A lab visit loads no sound sets.
  EXPECT_EQ(host.setBalance, 0);
  // The mission's own database replaces it.
  ASSERT_TRUE(LoadOnLoaderThread());
  EXPECT_EQ(gUnload.CurrentDatabase(), 0);
  ASSERT_TRUE(gUnload.UnloadMission(true));
  EXPECT_EQ(gwListCount(kGwListAll), 0);
  EXPECT_EQ(gUnload.ContentsHeld(), 0u);
}

TEST_F(MissionRun, TheLabWithoutItsSceneScriptLoadsNothing) {
  EXPECT_FALSE(MissionLoadDatabase(kDatabaseLab));  // no "lab.gs"
  EXPECT_EQ(gUnload.CurrentDatabase(), -1);
  EXPECT_EQ(gUnload.world, nullptr);
  EXPECT_EQ(gUnload.ContentsHeld(), 0u);
  EXPECT_EQ(gClsIsSceneReady(), 0);
}

}  // namespace
