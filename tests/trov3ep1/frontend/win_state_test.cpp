// The Win State and its debriefing: booking by outcome, each command per
// game type, and the IA Dummy State's way back to the set-up screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InstantActionGame.h"
#include "MissionLoad.h"
#include "Objectives.h"
#include "StandaloneGame.h"
#include "WinState.h"
#include "flow_support.h"
#include "shipped_support.h"

namespace {

using flowtest::flowFixture;

// The mission's vehicles as a test stages them.
std::vector<QDebriefVehicle> gStaged;
// Handed to DebriefInstallVehicleSource as a plain function, so the vehicles have to travel
// through the global gStaged. It returns a copy; a test therefore fills gStaged before Enter,
// because the debriefing's panels are checked right after that.
std::vector<QDebriefVehicle> stagedVehicles() { return gStaged; }

// The letter sets the vehicle's side: 'p' is the player, 't' a piloted teammate, 'u' a teammate
// without a pilot, and another letter such as 'e' a piloted vehicle outside the team.
QDebriefVehicle staged(char kind, int chassis, const char* pilot, int trovKills, int vehicleKills, int trovPoints) {
  QDebriefVehicle v;
  v.player = kind == 'p';
  v.lance = kind == 'p';
  v.teammate = kind == 't' || kind == 'u';
  v.piloted = kind != 'u';
  v.chassis = chassis;
  v.pilot = pilot;
  v.trovKills = trovKills;
  v.vehicleKills = vehicleKills;
  v.trovPoints = trovPoints;
  // Derived, not passed in: two vehicle kills give 50 points. Tests that add up a mission total
  // have to count these beside trovPoints.
  v.vehiclePoints = 25 * vehicleKills;
  v.hasDamage = true;
  v.damage.armour[0] = 40.0f;
  v.damage.armour[1] = 20.0f;
  v.damage.armourLeft[1] = 0.5f;
  return v;
}

std::string labelText(const CQVehiclePanel& panel, int index) {
  CQTwoDFlashText* label = panel.Label(index);
  return label ? label->GetText() : "<none>";
}

// Fixture that gives each test its own debriefing dialog file and swaps the source of the
// debriefing's vehicles for the staged list. The source is installed outside the fixture object,
// so it is put back after each test.
class WinScreen : public flowtest::FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    // A ShippedData made later in a test copies with overwrite_existing, so a staged file of the
    // same name takes the place of this one.
    tree.write("game/dlgWin.qrd", flowFixture("dlgWin.qrd"));
    gStaged.clear();
    // Installing returns the source that was there before; it is kept for TearDown.
    previousSource = DebriefInstallVehicleSource(stagedVehicles);
  }
  void TearDown() override {
    DebriefInstallVehicleSource(previousSource);
    gStaged.clear();
    FlowTest::TearDown();
  }
  DebriefVehicleSource previousSource = nullptr;
  // Brings the Win State up as the flow would and returns it with its debriefing ready. The
  // outcome is set before the push, since entering already books the result. Each test ends its
  // use with stack->Unwind().
  CQWinState* Enter(const QMissionOutcome& outcome) {
    CQWinState* win = WinStateObject();
    win->SetOutcome(outcome);
    stack->PushState(win, 0);
    // PushState is followed by a step so that the state is entered before the caller looks at
    // Debrief().
    stack->Step();
    // Drops what was requested up to here, so that Described() later lists just what the tested
    // command asks for.
    stack->ClearRequests();
    return win;
  }
};

// The outcome's first flag marks a failed mission and the third an assisted one; the second is
// true in each row. Failed and assisted lead to the same replay, and a full success goes on to the
// next mission or, after mission 10, to the win movie.
TEST_F(WinScreen, CampaignCommandsByOutcome) {
  struct Case {
    const char* what;
    int mission;
    QMissionOutcome outcome;
    // The caption in goOn follows from mission and outcome, not from this command: "leave" and
    // "voice again" expect the same caption as the plain win. The replay command requests no state
    // change, so its list is empty.
    int command;
    std::vector<std::string> requests;
    int32_t goOn;
  } cases[] = {
      {"won: next mission", 3, {false, true, false}, kDebriefContinue, {"Replace:Load State"}, kMsgWinNextMission},
      {"failed: replay", 3, {true, true, false}, kDebriefContinue, {"Replace:Load State"}, kMsgWinReplayMission},
      {"assisted win: replay", 3, {false, true, true}, kDebriefContinue, {"Replace:Load State"},
       kMsgWinReplayMission},
      {"last mission won", 10, {false, true, false}, kDebriefContinue, {"Replace:Win Movie State"},
       kMsgWinPlayWinMovie},
      {"leave", 3, {false, true, false}, kDebriefAbort, {"Replace:Fade State"}, kMsgWinNextMission},
      {"voice again", 3, {false, true, false}, kDebriefReplay, {}, kMsgWinNextMission},
  };
  for (const Case& c : cases) {
    game.type = kGameCampaign;
    game.mission = c.mission;
    CQWinState* win = Enter(c.outcome);
    ASSERT_NE(win->Debrief(), nullptr);
    EXPECT_TRUE(win->Debrief()->Bound()) << c.what;
    EXPECT_EQ(win->Debrief()->GoOnCaption(), c.goOn) << c.what;
    // Both halves are needed: of these rows just "last mission won" has mission 10 together with a
    // full success.
    EXPECT_EQ(win->SeriesComplete(), c.mission == 10 && DebriefFullSuccess(c.outcome)) << c.what;
    win->Debrief()->OnCommand(c.command, 0, 0);
    EXPECT_EQ(stack->Described(), c.requests) << c.what;
    stack->Unwind();
  }
}

// No command is sent here: entering the Win State is enough to empty missionGains, and a failed
// outcome does not prevent it.
TEST_F(WinScreen, AFailedCampaignMissionCommitsItsItems) {
  game.type = kGameCampaign;
  game.mission = 3;
  game.missionGains.AddChassis(4);
  Enter({true, true, false});
  EXPECT_EQ(game.missionGains.CountChassis(), 0) << "committed into the campaign";
  stack->Unwind();
}

// The scores lie in pairs on both sides of a limit, and the limit itself belongs to the higher
// rank: 46999 is still rank 2, 47000 is rank 3. No vehicles are staged, so the win must add
// nothing that would tip 46999 over.
TEST_F(WinScreen, CampaignRankFollowsTheTotal) {
  struct Case {
    int32_t score;
    int rank;
  } cases[] = {{46999, 2}, {47000, 3}, {999999, 3}, {1000000, 4}};
  for (const Case& c : cases) {
    game.type = kGameCampaign;
    game.mission = 2;
    game.campaignScore = c.score;
    CQWinState* win = Enter({false, true, false});
    EXPECT_EQ(win->Debrief()->ShownRank(), c.rank) << c.score;
    EXPECT_FALSE(win->Debrief()->RankHidden());
    stack->Unwind();
  }
}

TEST_F(WinScreen, LeavingAnInstantActionDebriefingReturnsToItsSetUpScreen) {
  CQInstantActionGame ia(nullptr);
  host.game = &ia;
  CQWinState* win = Enter({false, true, false});
  EXPECT_TRUE(win->Debrief()->RankHidden()) << "no waves: no rank";
  win->Debrief()->OnCommand(kDebriefAbort, 0, 0);
  EXPECT_EQ(stack->Described(), (std::vector<std::string>{"Replace:Fade State"}));
  stack->Unwind();

  // Both values start at 0, so the 1s read below can only come from the dummy state's Enter.
  stack->SetInstantActionPending(0, 0);
  // Set after the debriefing has closed, so it is the dummy state that sees mode 3 and counts the
  // win under attackWins.
  ia.mode = 3;
  IaDummyStateObject()->Enter();
  EXPECT_EQ(stack->Described(), (std::vector<std::string>{"Replace:Main State"}));
  EXPECT_EQ(stack->InstantActionPending(), 1);
  EXPECT_EQ(stack->InstantActionFollowUp(), 1);
  EXPECT_EQ(ia.attackWins, 1);
  EXPECT_EQ(ia.attackLosses, 0);
}

// Going on restarts the series: startWave falls from 4 to 1 and wavesWon from 6 to 0. The rank is
// read before the command because it depends on the waves that the command clears.
TEST_F(WinScreen, InstantActionGoesOnFromTheFirstWave) {
  CQInstantActionGame ia(nullptr);
  ia.mode = 1;
  ia.startWave = 4;
  ia.wavesWon = 6;
  host.game = &ia;
  CQWinState* win = Enter({false, true, false});
  EXPECT_EQ(win->Debrief()->ShownRank(), 1) << "six waves won";
  win->Debrief()->OnCommand(kDebriefContinue, 0, 0);
  EXPECT_EQ(stack->Described(), (std::vector<std::string>{"Replace:Load State"}));
  EXPECT_EQ(ia.startWave, 1);
  EXPECT_EQ(ia.wavesWon, 0);
  stack->Unwind();
}

// The shipped debriefing of a won campaign mission with salvage to list.
TEST_F(WinScreen, PictureWithTheShippedFiles) {
  // Has to come before Enter, so that the dialog is loaded from the staged files and finds the
  // fonts.
  shippedtest::ShippedData shipped(tree);
  ASSERT_TRUE(shipped.fontsLoaded);
  game.type = kGameCampaign;
  game.mission = 3;
  CQWinState* win = Enter({false, true, false});
  ASSERT_NE(win->Debrief(), nullptr);
  EXPECT_TRUE(win->Debrief()->Bound());
  clearBack();
  frame(*win->Debrief());
  frame(*win->Debrief());
  expectGolden("shipped_win");
  stack->Unwind();
}

// Follows four staged vehicles through to the panels, the score sheet and the campaign record.
// Only the player and the piloted teammate get a panel; the enemy and the teammate without a pilot
// are passed over.
TEST_F(WinScreen, PanelsShowTheOwnVehicleFirstAndTheCampaignKeepsTheTotals) {
  // Taken from the message library because the teammate is recognised by name: this first
  // lancemate name is what credits the kill to pilotScores[1] below.
  const std::string mate = qLocText(kMsgLancemateNames[0]);
  gStaged = {staged('e', 5, "Foe", 1, 1, 100), staged('u', 6, "", 0, 0, 0), staged('t', 7, mate.c_str(), 1, 2, 100),
             staged('p', 3, "Vessa Kyrn", 2, 1, 300)};
  game.type = kGameCampaign;
  game.mission = 4;
  // Starting values other than 0 show that the mission is added to the record and does not replace
  // it.
  game.campaignScore = 1000;
  game.pilotScores[0] = 10;
  game.pilotScores[1] = 4;
  CQWinState* win = Enter({false, true, false});
  CQDebriefDialog* d = win->Debrief();
  ASSERT_NE(d, nullptr);
  // The entries are indexes into gStaged, with -1 for an empty panel. The player, staged last at
  // 3, comes first, then the teammate at 2.
  EXPECT_EQ(d->PanelVehicles(), (std::array<int, kDebriefPanels>{3, 2, -1, -1}));
  // Both vehicles have 3 kills in all but split 2 and 1 against 1 and 2, so swapped kill labels
  // would be noticed.
  struct Row {
    int panel;
    bool shown;
    const char* pilot;
    const char* all;
    const char* trovs;
    const char* vehicles;
  } rows[] = {{0, true, "Vessa Kyrn", "3", "2", "1"}, {1, true, mate.c_str(), "3", "1", "2"}, {2, false, "", "", "", ""}, {3, false, "", "", "", ""}};
  for (const Row& r : rows) {
    const CQVehiclePanel& p = d->panels[r.panel];
    EXPECT_EQ(!p.IsHidden(), r.shown) << r.panel;
    if (!r.shown) continue;
    EXPECT_EQ(labelText(p, CQVehiclePanel::kPilotLabel), r.pilot) << r.panel;
    EXPECT_EQ(labelText(p, CQVehiclePanel::kKillsLabel), r.all) << r.panel;
    EXPECT_EQ(labelText(p, CQVehiclePanel::kTrovKillsLabel), r.trovs) << r.panel;
    EXPECT_EQ(labelText(p, CQVehiclePanel::kVehicleKillsLabel), r.vehicles) << r.panel;
    EXPECT_TRUE(p.Label(CQVehiclePanel::kSpareLabel)->IsHidden()) << r.panel;
    EXPECT_FALSE(p.KillsLine().IsHidden()) << r.panel;
  }
  ASSERT_NE(d->panels[0].Diagram(), nullptr) << "the fixture's first panel places a diagram";
  EXPECT_FALSE(d->panels[0].Diagram()->IsHidden());
  EXPECT_EQ(d->panels[0].Diagram()->GetX(), 20 + 60);
  EXPECT_EQ(d->panels[1].Diagram(), nullptr);
  // Kills of the two panels' vehicles: 'Trov points 400, vehicle points 75.
  EXPECT_EQ(d->Sheet().missionTotal, 475);
  EXPECT_EQ(game.campaignScore, 1000 + 475) << "a full success adds the mission";
  // Pilot scores grow by Trov kills alone: the player gains 2 and the teammate 1, although the
  // teammate also has two vehicle kills.
  EXPECT_EQ(game.pilotScores[0], 10 + 2);
  EXPECT_EQ(game.pilotScores[1], 4 + 1);
  EXPECT_EQ(d->ScoreTexts().size(), d->Sheet().texts.size());
  EXPECT_EQ(d->SeparatorCount(), 1u);
  stack->Unwind();
}

// The player's vehicle is worth 325 points and two Trov kills, so booking it would give 1325 and
// 12. Its panel is still shown, which means the vehicle was found and the outcome alone kept the
// record unchanged.
TEST_F(WinScreen, AFailedOrAssistedCampaignMissionKeepsTheRecord) {
  gStaged = {staged('p', 3, "Vessa Kyrn", 2, 1, 300)};
  for (const QMissionOutcome& outcome : {QMissionOutcome{true, true, false}, QMissionOutcome{false, true, true}}) {
    game.type = kGameCampaign;
    game.mission = 4;
    game.campaignScore = 1000;
    game.pilotScores[0] = 10;
    CQWinState* win = Enter(outcome);
    EXPECT_FALSE(win->Debrief()->panels[0].IsHidden());
    EXPECT_EQ(game.campaignScore, 1000);
    EXPECT_EQ(game.pilotScores[0], 10);
    stack->Unwind();
  }
}

// The debriefings of a won campaign mission and of an instant-action battle
// in waves, with their vehicle panels, pictured with the shipped files.
TEST_F(WinScreen, PicturesWithPanelsAndScores) {
  shippedtest::ShippedData shipped(tree);
  ASSERT_TRUE(shipped.fontsLoaded);
  const std::string mate = qLocText(kMsgLancemateNames[1]);
  gStaged = {staged('p', 3, "Vessa Kyrn", 2, 1, 300), staged('t', 7, mate.c_str(), 1, 2, 100),
             staged('t', 12, "Tarn Ubeck", 0, 1, 0)};
  CQObjectiveList primary;
  for (const char* text : {"Break the outer line", "Keep the relay standing"}) {
    auto* o = new CQObjectiveList;
    o->SetText(text);
    o->decided = 1;
    primary.children.push_back(o);
  }
  // Both objectives are decided and the last one failed, so the picture has one of each kind.
  primary.children.back()->failed = 1;
  // Points at a local object, so it must be cleared before the test returns. That happens after
  // the first Unwind, and the instant-action debriefing below then has no objectives.
  gUnload.primary = &primary;
  game.type = kGameCampaign;
  game.mission = 3;
  // Between the limits 47000 and 1000000, and the points of the staged vehicles cannot move it out
  // of rank 3.
  game.campaignScore = 52000;
  game.pendingSalvage.AddChassis(5);
  CQWinState* win = Enter({false, true, false});
  EXPECT_EQ(win->Debrief()->ShownRank(), 3);
  clearBack();
  frame(*win->Debrief());
  frame(*win->Debrief());
  expectGolden("shipped_win_campaign");
  stack->Unwind();
  gUnload.primary = nullptr;

  CQInstantActionGame ia(nullptr);
  ia.mode = 1;
  ia.startWave = 1;
  ia.wavesWon = 5;
  // The host's record decides which game type is debriefed; the outcome and the staged vehicles
  // stay the same as in the first picture.
  host.game = &ia;
  win = Enter({false, true, false});
  EXPECT_EQ(win->Debrief()->ShownRank(), 1);
  clearBack();
  frame(*win->Debrief());
  frame(*win->Debrief());
  expectGolden("shipped_win_instant_action");
  stack->Unwind();
  // Back to the fixture's record before ia goes out of scope.
  host.game = &game;
}

// The lines follow the record that host.game points at. The instant-action row has a failed
// outcome and still expects the neutral "Mission Results", where the campaign says "Mission
// Failed".
TEST_F(WinScreen, TitleLinesPerGameType) {
  CQInstantActionGame ia(nullptr);
  ia.SetScenarioName("Cinder Flats");
  struct Case {
    const char* what;
    CQGameType* record;
    QMissionOutcome outcome;
    std::string result, title;
  } cases[] = {
      {"campaign won", &game, {false, true, false}, "Mission Successful", "Mission 4"},
      {"campaign failed", &game, {true, true, false}, "Mission Failed", "Mission 4"},
      {"instant action", &ia, {true, true, false}, "Mission Results", "Instant Action: Cinder Flats"},
  };
  game.type = kGameCampaign;
  game.mission = 4;
  for (const Case& c : cases) {
    host.game = c.record;
    CQWinState* win = Enter(c.outcome);
    // Labels 1 to 3 are the result, the title and the time; the count is asserted first because
    // they are indexed directly.
    auto& labels = win->Debrief()->title.labels[CQTwoDButton::kNormal];
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(std::string(labels[1]->GetText()), c.result) << c.what;
    EXPECT_EQ(std::string(labels[2]->GetText()), c.title) << c.what;
    EXPECT_EQ(std::string(labels[3]->GetText()), "00:00:00") << c.what;
    stack->Unwind();
  }
  host.game = &game;
}

}  // namespace
