// The mission object: loading on the loader thread, the database kept across
// missions, a failing database script, the texture budget, team masks,
// launch, the end decisions and the announcer, and a clean unload.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "Inventory.h"
#include "Mission.h"
#include "MissionLaunch.h"
#include "PhaseListener.h"
#include "TrovStates.h"
#include "TrovUtil.h"
#include "Valve.h"
#include "mission_support.h"
#include "plat_core.h"

namespace {

using namespace missiontest;

// Each callback is logged under a number of its own together with the thread it ran on. The tests
// only declare one as a local and never register it by hand. In a full load and unload the numbers
// arrive as 1, 2, 3, 6, 5.
class PhaseLog : public CQPhaseListener {
 public:
  int OnDatabaseLoaded() override { return note(1); }
  int OnMissionEnvironmentLoaded() override { return note(2); }
  int OnMissionLoaded() override { return note(3); }
  int OnMissionStart() override { return note(4); }
  int OnDatabaseUnload() override { return note(5); }
  int OnMissionUnload() override { return note(6); }
  std::vector<std::pair<int, std::thread::id>> heard;

 private:
  int note(int p) {
    heard.push_back({p, std::this_thread::get_id()});
    return 1;
  }
};

class Missions : public MissionObjectTest {
 protected:
  void SetUp() override {
    MissionObjectTest::SetUp();
    // The host keeps a bare pointer to the game. A test that puts a local game here has to unload
    // its mission before that local goes out of scope.
    host.game = &game;
    // FindSound gives null for names outside this table. The tests recognise the success sound as
    // fakeSound(1) and the failure sound as fakeSound(2).
    host.sounds = {{"com_success", fakeSound(1)}, {"com_failed", fakeSound(2)}, {"obj_primary", fakeSound(3)}};
  }
  // Prepares and loads on this thread.
  bool load() { return gUnload.Prepare() && gUnload.LoadMission(); }
  TestGame game{kGameCampaign, 0, "c1", "m1"};
};

TEST_F(Missions, LoaderThreadSignalsWhenDoneAndTellsPhasesThere) {
  PhaseLog phases;
  ASSERT_TRUE(gUnload.Prepare());
  EXPECT_FALSE(gUnload.IsLoaded());
  ASSERT_TRUE(gUnload.StartLoaderThread());
  while (!gUnload.IsLoaded()) std::this_thread::yield();
  EXPECT_TRUE(gUnload.LoadSucceeded());
  // Fatal, because the loop below indexes three entries. The log has no lock, so it is read only
  // after IsLoaded has reported that the loader is done.
  ASSERT_EQ(phases.heard.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(phases.heard[i].first, i + 1);
    EXPECT_NE(phases.heard[i].second, std::this_thread::get_id());
  }
  // The whole list is compared in order, so adding, dropping or moving a progress line in the
  // loader means changing this list too. The version text is asked for at run time and needs no
  // upkeep here.
  const std::vector<std::string> expected = {std::string("Trovlancer3 (PRODUCTION) (") + GetVersionText() + ")",
                                             "Loading [ c1 ]", "Loading Textures (0/17) PAL NOHOLES", "Loading Effects",
                                             "Loading Animations", "Loading DEClient", "Loading Weapons", "Loading Clutter", "Loading HUD",
                                             "Database Loaded", "Loading Environment", "CQUnload::LoadMission()",
                                             "Creating Stealth", "Creating Enemies", "Creating Objectives",
                                             "Post Vehicle Fixup", "Ready To Launch"};
  QMissionProgress p = gUnload.Progress();
  EXPECT_EQ(p.lines, expected);
  EXPECT_EQ(p.fraction, 1.0f);
  // The single-player start animation: the mission's own first, then the plain one.
  EXPECT_EQ(host.animationsTried, (std::vector<std::string>{"start_single_player_m3", "start_single_player"}));
  ASSERT_TRUE(gUnload.Launch());
  EXPECT_FALSE(gUnload.IsLoaded());  // the launch closed the event
  ASSERT_TRUE(gUnload.UnloadMission(true));
  // Five entries and not six, because Launch reports no phase and 4 is never heard. The mission
  // goes first (6) and its database after it (5).
  ASSERT_EQ(phases.heard.size(), 5u);
  EXPECT_EQ(phases.heard[3].first, 6);
  EXPECT_EQ(phases.heard[4].first, 5);
}

// Both c1 missions use database 0, so the second load reuses the scene and the sets "common" and
// "c1". Only the set named after database and mission together is exchanged, c1m1 for c1m2.
TEST_F(Missions, OneDatabaseServesTwoMissionsAndIsReplacedForAnother) {
  ASSERT_TRUE(load());
  ASSERT_TRUE(gUnload.UnloadMission(false));
  game.missionName = "m2";
  ASSERT_TRUE(load());
  EXPECT_EQ(std::count(host.scripts.begin(), host.scripts.end(), "c1.gs"), 1);
  EXPECT_EQ(host.setLoads["common"], 1);
  EXPECT_EQ(host.setLoads["c1"], 1);
  EXPECT_EQ(host.setLoads["c1m1"], 1);
  EXPECT_EQ(host.setReleases["c1m1"], 1);
  EXPECT_EQ(host.setLoads["c1m2"], 1);
  EXPECT_EQ(host.scenesFreed, 0);
  ASSERT_TRUE(gUnload.UnloadMission(false));

  // A different database number is what forces the replacement. UnloadMission(false) has kept
  // database 0, so it is this next load that frees the old scene and releases its sets.
  TestGame other(kGameCampaign, 1, "c2", "m7");
  host.game = &other;
  ASSERT_TRUE(load());
  EXPECT_EQ(host.scenesFreed, 1);
  EXPECT_EQ(std::count(host.scripts.begin(), host.scripts.end(), "c2.gs"), 1);
  EXPECT_EQ(host.setReleases["c1"], 1);
  EXPECT_EQ(host.setLoads["c2"], 1);
  // The common set is tied to the database and not to the program: it is released with c1 and
  // loaded a second time for c2.
  EXPECT_EQ(host.setLoads["common"], 2);
  EXPECT_EQ(gUnload.CurrentDatabase(), 1);
  // Passing true drops the database along with the mission, where false above kept it. This must
  // happen while the local game still exists.
  ASSERT_TRUE(gUnload.UnloadMission(true));
  EXPECT_EQ(gUnload.CurrentDatabase(), -1);
  EXPECT_TRUE(host.setsBalanced());
}

TEST_F(Missions, VehicleLabAndMultiplayerLoadOnlyTheirSets) {
  TestGame lab(kGameCampaign, kDatabaseLab, "lab", "m1");
  host.game = &lab;
  ASSERT_TRUE(gUnload.Prepare());
  EXPECT_TRUE(host.setLoads.empty());
  TestGame mp(kGameMultiplayer, 0, "c1", "m1");
  host.game = &mp;
  ASSERT_TRUE(load());
  // Looked up with count, because operator[] would insert an entry for the missing name and upset
  // the size comparison in setsBalanced.
  EXPECT_EQ(host.setLoads.count("vorsalin"), 0u);
  ASSERT_TRUE(gUnload.UnloadMission(true));
  EXPECT_EQ(host.setReleases.count("vorsalin"), 0u);
  EXPECT_TRUE(host.setsBalanced());
}

// IsLoaded has to turn true after a failure as well, or the wait below would never end. It says
// only that the loader has finished; LoadSucceeded tells how, and Loaded whether a mission is
// there.
TEST_F(Missions, AFailingDatabaseScriptLeavesNothingAndAReadableFailure) {
  host.failScript = true;
  ASSERT_TRUE(gUnload.Prepare());
  ASSERT_TRUE(gUnload.StartLoaderThread());
  while (!gUnload.IsLoaded()) std::this_thread::yield();
  EXPECT_FALSE(gUnload.LoadSucceeded());
  EXPECT_EQ(gUnload.CurrentDatabase(), -1);
  EXPECT_FALSE(gUnload.Loaded());
  // The script fails after the scene was started, so the half-built scene must still be freed
  // once.
  EXPECT_EQ(host.scenesFreed, 1);
  EXPECT_TRUE(host.setsBalanced());
  // The briefing's unload finds nothing left to do.
  EXPECT_FALSE(gUnload.UnloadMission(true));
  host.failScript = false;
  ASSERT_TRUE(load());  // the next attempt builds the database again
  // The host records a script before refusing it, so the failed attempt counts as the first of the
  // two.
  EXPECT_EQ(std::count(host.scripts.begin(), host.scripts.end(), "c1.gs"), 2);
}

// The load itself does not need the player's record. Launch reads it and must give up before
// making a vehicle, so the count stays 0.
TEST_F(Missions, LaunchWithoutAPlayerRecordFails) {
  ASSERT_TRUE(load());
  host.hasPlayer = false;
  EXPECT_FALSE(gUnload.Launch());
  EXPECT_EQ(host.vehicles, 0);
}

TEST_F(Missions, LaunchReadsStartFlagsAndTeam) {
  ASSERT_TRUE(load());
  host.player.team = 33;
  host.player.startFlags = kPlayerStartsPoweredDown;
  ASSERT_TRUE(gUnload.Launch());
  EXPECT_TRUE(gUnload.StartsPoweredDown());
  EXPECT_EQ(gUnload.PlayerMasks().team, 1u << 1);  // 33: bit 1, and 1 again from the next group
  ASSERT_TRUE(gUnload.UnloadMission(true));
  EXPECT_EQ(host.vehicles, 0);
}

// Rows with a setting from 1 to 6 take their megabytes from the setting and not from the card: 16
// MB at setting 4 gives 6, and AGP at setting 2 gives 8. At 0 or 7 the card's own amount stands.
TEST(MissionTables, TextureBudget) {
  struct Case {
    bool hw, agp;
    int mb, setting;
    // In these rows an install value of 2 or 4 lowers the vehicle level from 17 to 0. Holes need
    // more than the 4: they are on with 32 MB but off with no memory.
    uint32_t install;
    QTextureBudget want;
  } cases[] = {
      {true, false, 2, 6, 0, {2, 2, 17, false}},  // a 2 MB card, setting 6
      {false, false, 0, 6, 0, {2, 1, 17, false}},
      {true, false, 16, 4, 0, {6, 3, 17, false}},
      {true, false, 16, 4, 2, {6, 3, 0, false}},
      {true, false, 32, 0, 0, {32, 0, 17, false}},
      {true, false, 32, 0, 4, {32, 0, 0, true}},
      {false, false, 0, 0, 4, {0, 0, 0, false}},
      {true, true, 32, 0, 0, {0, 0, 17, false}},  // AGP memory counts as none
      {true, true, 32, 2, 0, {8, 0, 17, false}},
      {true, false, -1, 0, 0, {1, 2, 17, false}},  // unknown memory counts as 1
      {true, false, 3, 7, 0, {3, 2, 17, false}},  // settings above 6 leave m
  };
  for (const Case& c : cases) {
    QTextureBudget b = MissionTextureBudget(c.hw, c.agp, c.mb, c.setting, c.install);
    SCOPED_TRACE(testing::Message() << c.hw << c.agp << " " << c.mb << " " << c.setting << " " << c.install);
    EXPECT_EQ(b.megabytes, c.want.megabytes);
    EXPECT_EQ(b.textureLevel, c.want.textureLevel);
    EXPECT_EQ(b.vehicleLevel, c.want.vehicleLevel);
    EXPECT_EQ(b.holes, c.want.holes);
  }
}

// The number is read five bits at a time from the low end, and each group sets the bit of its
// value. 32 has a low group of 0 and a next group of 1, giving bits 0 and 1. Zero still yields bit
// 0, and all ones give six groups of 31 and a last one of 3.
TEST(MissionTables, TeamMasksTakeEveryFiveBitGroup) {
  struct Case {
    uint32_t t, team;
  } cases[] = {
      {0, 1u << 0},
      {3, 1u << 3},
      {31, 1u << 31},
      {32, (1u << 0) | (1u << 1)},
      {2 + (5u << 5), (1u << 2) | (1u << 5)},
      {1 + (2u << 5) + (7u << 10), (1u << 1) | (1u << 2) | (1u << 7)},
      {0xFFFFFFFFu, 0x80000000u | (1u << 31) | (1u << 3)},
  };
  for (const Case& c : cases) {
    QTeamMasks m = MissionTeamMasks(c.t);
    EXPECT_EQ(m.team, c.team) << c.t;
    // Bit 0 is kept in the team mask but belongs to neither side. For 3 the ally mask is 8 and the
    // enemy mask 0xFFFFFFF6, which is everything except bits 0 and 3.
    EXPECT_EQ(m.ally, c.team & ~1u) << c.t;
    EXPECT_EQ(m.enemy, ~(c.team & ~1u) & ~1u) << c.t;
  }
}

// ---- the end of a mission -------------------------------------------------------

class Ending : public Missions {
 protected:
  // Each test starts in a launched mission with nothing decided, as the switches are false. A
  // failed ASSERT here makes gtest skip the test body.
  void SetUp() override {
    Missions::SetUp();
    ASSERT_TRUE(load());
    ASSERT_TRUE(gUnload.Launch());
  }
  // The loaded objectives point at these flags, so a changed flag counts at the next Update. The
  // has... flags are different: they are looked at only when the objectives are read.
  GroupSwitches& sw() { return game.switches; }
};

TEST_F(Ending, FailingTwiceInOneFrameStartsOneCountdown) {
  sw().fail = true;
  gUnload.Update(0.1f);
  gUnload.OnPlayerDestroyed();  // the vehicle died in the same frame
  EXPECT_TRUE(gUnload.Ending());
  // Still the full 8 seconds: the Update that notices the failure starts the countdown without
  // taking its own 0.1 off, and the second failure does not restart it.
  EXPECT_FLOAT_EQ(gUnload.EndCountdown(), 8.0f);
  EXPECT_EQ(std::count(host.played.begin(), host.played.end(), fakeSound(2)), 1);
  // 79 steps of 0.1 use up 7.9 of the 8 seconds. The 0.15 that follows passes zero with room for
  // rounding in the float sum.
  for (int i = 0; i < 79; ++i) gUnload.Update(0.1f);
  EXPECT_TRUE(host.fades.empty());
  gUnload.Update(0.15f);
  ASSERT_EQ(host.fades.size(), 1u);
  EXPECT_EQ(host.fades[0], TrovStateTable(kStateWin)) << "the debriefing";
  // Further updates after the countdown has run out must not ask for the fade again.
  gUnload.Update(0.1f);
  EXPECT_EQ(host.fades.size(), 1u);
}

TEST_F(Ending, SuccessWaitsForTheCompleteCommand) {
  sw().primary = true;
  gUnload.Update(0.1f);
  EXPECT_TRUE(gUnload.ObjectivesClosed());
  EXPECT_FALSE(gUnload.Ending());
  // Twenty seconds, far beyond the failure countdown, to show that success has no timer and the
  // player may stay in the mission.
  for (int i = 0; i < 200; ++i) gUnload.Update(0.1f);
  EXPECT_TRUE(host.fades.empty());
  EXPECT_EQ(std::count(host.played.begin(), host.played.end(), fakeSound(1)), 1);
  gUnload.OnCommand(kCmdMissionCommand122);
  EXPECT_TRUE(host.fades.empty());
  gUnload.OnCommand(kCmdMissionComplete);
  ASSERT_EQ(host.fades.size(), 1u);
  EXPECT_EQ(host.fades[0], TrovStateTable(kStateWin)) << "the debriefing";
}

TEST_F(Ending, CompleteCommandCutsAFailureCountdownShort) {
  gUnload.OnCommand(kCmdMissionComplete);  // nothing decided yet
  EXPECT_TRUE(host.fades.empty());
  gUnload.OnPlayerDestroyed();
  // One second leaves about seven on the countdown, so the fade below can only come from the
  // command.
  gUnload.Update(1.0f);
  gUnload.OnCommand(kCmdMissionComplete);
  EXPECT_EQ(host.fades.size(), 1u);
}

TEST_F(Ending, AValveAbortTakesTheFailurePathOnce) {
  MissionValveAbort();
  MissionValveAbort();  // a second abort in the same frame
  EXPECT_TRUE(gUnload.Ending());
  EXPECT_FLOAT_EQ(gUnload.EndCountdown(), 8.0f);
  MissionValveComplete();
  EXPECT_TRUE(host.fades.empty()) << "completion by valve decides nothing";
}

TEST_F(Ending, FinalGroupMustHoldAfterThePrimary) {
  sw().hasFinal = true;
  // The mission was loaded without a final group, and hasFinal matters only while objectives are
  // read. Hence the reload; false keeps the database.
  gUnload.UnloadMission(false);
  ASSERT_TRUE(load());
  ASSERT_TRUE(gUnload.Launch());
  sw().primary = true;
  gUnload.Update(0.1f);
  EXPECT_FALSE(gUnload.ObjectivesClosed());
  EXPECT_EQ(host.pagesShown, 1);  // the primary group just completed
  gUnload.Update(0.1f);
  // The page count stays at 1, since a primary group that remains complete must not bring the page
  // up in each frame.
  EXPECT_EQ(host.pagesShown, 1);
  sw().finalGroup = true;
  gUnload.Update(0.1f);
  EXPECT_TRUE(gUnload.ObjectivesClosed());
}

TEST_F(Ending, ReloadingObjectivesReopensTheMission) {
  sw().primary = true;
  gUnload.Update(0.1f);
  ASSERT_TRUE(gUnload.ObjectivesClosed());
  // Cleared before the reload, because the new switches look at the same flag and would succeed
  // again at the next Update.
  sw().primary = false;
  gUnload.ReloadObjectives();
  // One read came from the load and one from ReloadObjectives.
  EXPECT_EQ(sw().reads, 2);
  EXPECT_FALSE(gUnload.ObjectivesClosed());
  EXPECT_FALSE(gUnload.Ending());
  gUnload.Update(0.1f);
  EXPECT_FALSE(gUnload.ObjectivesClosed());
}

TEST_F(Ending, TrainingEndsInTheDummyStateAndMultiplayerHasNoEndScreen) {
  struct Case {
    int type;
    CQState* target;
  } cases[] = {{kGameCampaign, TrovStateTable(kStateWin)},
               {kGameInstantAction, TrovStateTable(kStateWin)},
               {5, TrovStateTable(kStateWin)},
               {4, &gTrDummyState}, {kGameMultiplayer, nullptr}};
  for (const Case& c : cases) {
    host.fades.clear();
    // The type is changed under a launched mission, which works because EndMission asks the game
    // for it at each call. Clearing the fades keeps the cases apart.
    game.typeId = c.type;
    gUnload.EndMission();
    if (c.target) {
      ASSERT_EQ(host.fades.size(), 1u) << c.type;
      EXPECT_EQ(host.fades[0], c.target) << c.type;
    } else {
      EXPECT_TRUE(host.fades.empty()) << c.type;
    }
  }
}

TEST_F(Ending, MultiplayerFailureDestroysTheTorsoAndIgnoresReplay) {
  game.typeId = kGameMultiplayer;
  gUnload.OnPlayerDestroyed();
  EXPECT_EQ(host.torsos, 1);
  EXPECT_FALSE(gUnload.Ending());
  gUnload.Replay();
  EXPECT_FALSE(gUnload.Ending());
  game.typeId = kGameCampaign;
  gUnload.Replay();
  EXPECT_TRUE(gUnload.Ending());
  // Replay also sets Ending, but without the eight seconds: the fade comes with the first short
  // Update.
  gUnload.Update(0.01f);
  EXPECT_EQ(host.fades.size(), 1u);
}

TEST_F(Ending, AnnouncerKeepsTheGreaterVoice) {
  struct Case {
    const char* name;
    float playing;  // < 0: nothing playing
    float queued;
    bool replaces;
  } cases[] = {
      {"nothing playing", -1.0f, 0.0f, true},
      {"lower is dropped", 2.0f, 1.0f, false},
      {"equal interrupts", 2.0f, 2.0f, true},
      {"higher interrupts", 1.0f, 2.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.played.clear();
    host.stops = 0;
    // Fake voices never finish by themselves. Marking the voice silent lets the next step drop it,
    // so that the last case's priority does not carry over into this one.
    if (QSndVoice* v = gUnload.AnnouncerVoice()) host.playing[v] = false;
    gUnload.StepAnnouncer();  // forgets the stopped voice
    if (c.playing >= 0.0f) {
      gUnload.QueueAnnouncerSound(fakeSound(10), c.playing);
      gUnload.StepAnnouncer();
    }
    gUnload.QueueAnnouncerSound(fakeSound(11), c.queued);
    gUnload.StepAnnouncer();
    const bool took = !host.played.empty() && host.played.back() == fakeSound(11);
    EXPECT_EQ(took, c.replaces);
    // A stop is expected only where a playing voice was really replaced. With nothing playing, the
    // new sound starts without one.
    EXPECT_EQ(host.stops, c.replaces && c.playing >= 0.0f ? 1 : 0);
  }
  // A null sound is the current objective sound at priority 0; none, nothing.
  host.played.clear();
  gUnload.QueueAnnouncerSound(nullptr, 5.0f);
  gUnload.StepAnnouncer();
  EXPECT_TRUE(host.played.empty());
  // Of two queued in one frame the later one of at least equal priority wins.
  host.playing[gUnload.AnnouncerVoice()] = false;
  gUnload.QueueAnnouncerSound(fakeSound(12), 3.0f);
  // Priority 1 does not displace the 3 already queued, so sound 12 is the one played although 13
  // came later.
  gUnload.QueueAnnouncerSound(fakeSound(13), 1.0f);
  gUnload.StepAnnouncer();
  ASSERT_FALSE(host.played.empty());
  EXPECT_EQ(host.played.back(), fakeSound(12));
}

TEST_F(Missions, InstantActionWaveAdvancesAndTheMissionRuns) {
  TestWaveGame ia;
  ia.mode = 1;
  host.game = &ia;
  ASSERT_TRUE(load());
  ASSERT_TRUE(gUnload.Launch());
  ia.switches.primary = true;
  gUnload.Update(0.1f);
  EXPECT_EQ(ia.wave, 2);
  EXPECT_EQ(ia.wavesWon, 1);
  // Winning the wave reads the objectives again for the next one, after the first read at load.
  // The mission stays open and the success sound is not played.
  EXPECT_EQ(ia.switches.reads, 2);
  EXPECT_FALSE(gUnload.ObjectivesClosed());
  EXPECT_EQ(host.pageRebuilds, 1);
  EXPECT_TRUE(std::find(host.played.begin(), host.played.end(), fakeSound(1)) == host.played.end());
  // Left true, the flag would also win the new wave at the next Update.
  ia.switches.primary = false;
  gUnload.Update(0.1f);
  EXPECT_FALSE(gUnload.ObjectivesClosed());
  ASSERT_TRUE(gUnload.UnloadMission(true));  // while its game type lives
  host.game = &game;
}

TEST_F(Missions, UnloadLeavesNothingBehind) {
  PhaseLog phases;
  ASSERT_TRUE(load());
  ASSERT_TRUE(gUnload.Launch());
  // A valve made during play, which the unload has to delete.
  CQValve::GetOrCreate("mission_door");
  gUnload.Update(0.5f);
  // Shows that the clock has moved, so that the zero after the unload proves a reset.
  EXPECT_GT(gUnload.Clock(), 0.0f);
  ASSERT_TRUE(gUnload.UnloadMission(true));
  EXPECT_FALSE(gUnload.UnloadMission(true));
  EXPECT_EQ(host.vehicles, 0);
  EXPECT_EQ(host.scenesBound, host.scenesFreed);
  EXPECT_TRUE(host.setsBalanced());
  EXPECT_TRUE(ValveList().empty());
  EXPECT_EQ(gUnload.Clock(), 0.0f);
  EXPECT_EQ(gUnload.primary, nullptr);
  EXPECT_EQ(gUnload.fail, nullptr);
  EXPECT_EQ(gUnload.CurrentDatabase(), -1);
  EXPECT_EQ(MissionGetWaynet(), nullptr);
}

TEST_F(Missions, SalvageCollectsDuringTheMissionAndLaunchStartsItEmpty) {
  EXPECT_EQ(MissionGetSalvage(), nullptr);  // no mission
  ASSERT_TRUE(load());
  CQInventory found;
  found.AddAmmo(2, 5);
  MissionAddSalvage(&found);
  ASSERT_NE(MissionGetSalvage(), nullptr);
  EXPECT_GT(MissionGetSalvage()->Count(), 0);
  ASSERT_TRUE(gUnload.Launch());
  EXPECT_EQ(MissionGetSalvage()->Count(), 0);
  // The same inventory is added a second time and must count again, so adding may not empty its
  // source. The null after it has to be ignored.
  MissionAddSalvage(&found);
  MissionAddSalvage(nullptr);
  EXPECT_GT(MissionGetSalvage()->Count(), 0);
}

TEST_F(Missions, StartListenerSetsTheValve) {
  PhaseFireMissionStart();
  CQValve* v = CQValve::Find("on_mission_start");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetValue(), 1);
  // No mission was loaded here whose unload would delete the valve, so the test does it to keep it
  // from later tests.
  ValveDeleteAll();
}

}  // namespace
