// The briefing screen over a small fixture dialog file: the buttons per game
// type before and after loading, the script built from the mission section,
// keys ignored while loading, ABORT and LAUNCH and their requests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BriefingDialog.h"
#include "BriefingLocators.h"
#include "CampaignGame.h"
#include "GameState.h"
#include "MissionLoad.h"
#include "MissionMap.h"
#include "Waynet.h"
#include "gcls.h"
#include "TrovStates.h"
#include "flow_support.h"
#include "plat_test.h"
#include "qin.h"
#include "qrndr.h"
#include "qvid.h"

namespace {

using flowtest::flowFixture;

// Drives a briefing dialog directly. SetUp puts the fixture dialog file in place and points
// drawing at the back buffer; a test then sets game.type if it matters, calls Build, steps the
// dialog with Run or OnCommand, and reads the state requests collected in stack. The dialog hangs
// on a raw pointer, so a test that builds more than one deletes the old one and nulls the pointer
// before the next Build.
class BriefingScreen : public flowtest::FlowTest {
 protected:
  void SetUp() override {
    // The base goes first: the lines below use its file tree and the back buffer.
    FlowTest::SetUp();
    tree.write("data/common/qrdr/briefing.qrd", flowFixture("briefing.qrd"));
    // Locators draw as they update: into this test's back buffer.
    qRndrSetTarget(qVidGetBackBufferPixels(), qVidGetScreenRect(), qVidGetBitsPerPixel(), qVidGetBackBufferPitch());
  }
  void TearDown() override {
    // Tests that delete the dialog themselves leave null here, and deleting null does nothing. The
    // dialog goes before the base takes down what it was built on.
    delete briefing;
    briefing = nullptr;
    FlowTest::TearDown();
  }
  // Construction sets up the script's steps, Start begins running them; no step is taken until a
  // test calls Run. An earlier dialog is overwritten, not freed, so it has to be deleted before a
  // second call.
  void Build() {
    briefing = new CQBriefingDialog("brief_c1m1");
    briefing->Script().Start();
  }
  bool Enabled(int button) { return briefing->Button(button)->enabled != 0; }
  bool Hidden(int button) { return briefing->Button(button)->IsHidden(); }

  CQBriefingDialog* briefing = nullptr;
};

// Looks at the dialog as Build leaves it, before any frame has run.
TEST_F(BriefingScreen, StartsLoadingWithEveryButtonOffAndTheProgressAttached) {
  Build();
  ASSERT_TRUE(briefing->ButtonsBound());
  // The loop stops short of kBriefLoading, which is the loading indicator rather than a button to
  // press and has the opposite expectation below.
  for (int i = kBriefAbort; i < kBriefLoading; ++i) EXPECT_FALSE(Enabled(i)) << i;
  EXPECT_FALSE(Hidden(kBriefLoading));
  EXPECT_FALSE(briefing->Loaded());
  // Compares addresses: what the loader reports through the free functions has to land in this
  // dialog's own progress object.
  EXPECT_EQ(BriefingCurrentProgress(), &briefing->Progress());
  // Voice, per marker a cue step and a show step for each locator made (a
  // kind in the wrong case and a text without its place make none), the
  // closing cue.
  ASSERT_EQ(briefing->Script().Count(), 6u);
  // With two locators the six steps add up as one voice, two cues, two shows and the closing cue.
  EXPECT_EQ(briefing->Locators().size(), 2u);
  // Deleting has to detach the progress as well, or the global pointer would outlive the object it
  // points to.
  delete briefing;
  briefing = nullptr;
  EXPECT_EQ(BriefingCurrentProgress(), nullptr) << "no progress reaches a deleted briefing";
}

// The voice step finds no voice and sets the cue counter to kBriefingCueAll, which satisfies each
// marker's cue step at once. The script still takes a single step per Run, so the markers appear
// over several frames.
TEST_F(BriefingScreen, AMissingVoiceLetsTheScriptRunThroughItsMarkers) {
  Build();
  // Three frames finish steps 0, 1 and 2, which leaves the script at step 3.
  for (int i = 0; i < 3; ++i) briefing->Run(0.02f);
  EXPECT_EQ(BriefingCueCounter(), kBriefingCueAll);
  EXPECT_EQ(briefing->Script().Current(), 3u) << "one step a frame";
  // Two more frames finish steps 3 and 4; just the closing cue, step 5, is left, so both locators
  // must be visible by now.
  for (int i = 0; i < 2; ++i) briefing->Run(0.02f);
  for (CQTwoDObject* l : briefing->Locators()) EXPECT_FALSE(l->IsHidden());
}

TEST_F(BriefingScreen, ButtonsFollowTheGameTypeOnceLoaded) {
  struct Case {
    int type;
    std::vector<int> hidden;
  } cases[] = {{kGameCampaign, {}},
               {kGameInstantAction, {kBriefReplay, kBriefSalvage}},
               {4, {kBriefTrovLab, kBriefReplay, kBriefSalvage}}};
  // Multiplayer is left out of the table because it launches by itself as soon as SetLoaded is
  // called; AMissionThatDidNotLoadNeverLaunches covers it.
  for (const Case& c : cases) {
    game.type = c.type;
    Build();
    briefing->SetLoaded(true);
    EXPECT_TRUE(Hidden(kBriefLoading)) << c.type;
    // The enabled flags are compared with BriefingButtonsFor, so this test shows that the dialog
    // applies that table; the table's own contents are checked in the BriefingButtons test. The
    // hidden buttons are spelled out in the cases.
    const QBriefingButtons want = BriefingButtonsFor(c.type, true);
    for (int i = kBriefAbort; i < kBriefLoading; ++i) {
      EXPECT_EQ(Enabled(i), want.enabled[i]) << c.type << " button " << i;
      const bool hidden = std::find(c.hidden.begin(), c.hidden.end(), i) != c.hidden.end();
      EXPECT_EQ(Hidden(i), hidden) << c.type << " button " << i;
    }
    delete briefing;
    briefing = nullptr;
  }
}

// Until SetLoaded is called, the launch and lab keys must raise no request, and ABORT may stop the
// script but must not leave the screen.
TEST_F(BriefingScreen, KeysAndAbortWhileLoadingOnlySilence) {
  Build();
  // Both keys go down before the one poll, so a single Run sees them together.
  platTestInjectKey(kBriefKeyLaunch, true);
  platTestInjectKey(kBriefKeyLab, true);
  qInPoll(0);
  briefing->Run(0.02f);
  // Releasing and polling again keeps the held keys out of the ABORT part of the test.
  platTestInjectKey(kBriefKeyLaunch, false);
  platTestInjectKey(kBriefKeyLab, false);
  qInPoll(0);
  EXPECT_TRUE(stack->Requests().empty()) << "L and M do nothing while loading";

  // While loading, ABORT stops the voice-over script and leaves aborted false; the same command
  // after SetLoaded sets it and requests the main menu, as the next test shows.
  briefing->OnCommand(kBriefAbort, 0, 0);
  EXPECT_FALSE(briefing->Script().Running());
  EXPECT_FALSE(briefing->aborted);
  EXPECT_TRUE(stack->Requests().empty()) << "the mission keeps loading";
  briefing->FinishAbort();  // nothing to save or unload
}

TEST_F(BriefingScreen, AbortOnceLoadedGoesToTheMainMenu) {
  game.type = kGameInstantAction;
  Build();
  briefing->SetLoaded(true);
  briefing->OnCommand(kBriefAbort, 0, 0);
  EXPECT_TRUE(briefing->aborted);
  EXPECT_EQ(stack->Described(), (std::vector<std::string>{"Replace:Main State"}));
}

// No mission is loaded in this fixture, so each way of launching must end either at the main menu
// or, when the player cancels the salvage question, with no request at all.
TEST_F(BriefingScreen, AMissionThatDidNotLoadNeverLaunches) {
  struct Case {
    int type;
    std::vector<int> answers;
    std::vector<std::string> requests;
  } cases[] = {
      {kGameInstantAction, {}, {"Replace:Main State"}},
      {kGameCampaign, {2}, {}},  // salvage question cancelled: the screen stays
      {kGameCampaign, {1}, {"Replace:Main State"}},
      {kGameMultiplayer, {}, {"Replace:Main State"}},  // launches by itself once loaded
  };
  for (const Case& c : cases) {
    game.type = c.type;
    // The game object is shared by the cases, so salvage from the case before has to be emptied
    // first.
    game.pendingSalvage.Clear();
    // One chassis left over is what makes the campaign ask its salvage question; answer 1 goes on
    // with the launch and 2 cancels it.
    if (c.type == kGameCampaign) game.pendingSalvage.AddChassis(3);
    Build();
    // The answer is queued before the command, because the box is raised and answered while
    // OnCommand runs.
    if (!c.answers.empty()) platTestAnswerBoxes({c.answers[0]});
    // Multiplayer needs no button press: SetLoaded itself starts the launch, the launchAtOnce flag
    // of BriefingButtonsFor.
    if (c.type == kGameMultiplayer)
      briefing->SetLoaded(true);
    else
      briefing->OnCommand(kBriefLaunch, 0, 0);
    EXPECT_EQ(stack->Described(), c.requests) << c.type;
    // Requests pile up in stack, so they are cleared to let the next case compare just its own.
    stack->ClearRequests();
    delete briefing;
    briefing = nullptr;
  }
}

TEST_F(BriefingScreen, VisitingTheSalvageScreenSuppressesTheSalvageQuestion) {
  game.pendingSalvage.AddChassis(3);
  Build();
  briefing->SetLoaded(true);
  briefing->OnCommand(kBriefSalvage, 0, 0);
  EXPECT_TRUE(briefing->salvageVisited);
  // The box log grows through the whole test; the launch is judged by whether this count has
  // changed.
  const size_t asked = platTestBoxLog().size();
  briefing->OnCommand(kBriefLaunch, 0, 0);
  EXPECT_EQ(platTestBoxLog().size(), asked);
}

// The target drops from 0.5 to 0.1 halfway. The bar climbs 0.005 a frame, so after 25 frames it
// stands at 0.125, already above the new target, and has to stay there for the other 25.
TEST_F(BriefingScreen, TheBarCreepsWithTheLoaderAndNeverMovesBack) {
  Build();
  float last = briefing->BarValue();
  for (int frame = 0; frame < 50; ++frame) {
    BriefingSetProgress(frame < 25 ? 0.5f : 0.1f);
    briefing->Run(0.02f);
    // The assertion is made on each frame, so a bar that dips and recovers would still be caught.
    ASSERT_GE(briefing->BarValue(), last);
    last = briefing->BarValue();
  }
  // 25 steps towards 0.5, then held while the target is below the bar.
  EXPECT_FLOAT_EQ(last, 25 * CQBriefingProgress::kStep);
  EXPECT_LT(last, 1.0f) << "full only once the loader's event is set";
}

// ---- locators ----

QRdrNode* parse(const std::string& text) { return qRdrParseMemory("locator", text.data(), text.size()); }

// Each row gives a locator kind, its parameters, whether CreateLocator makes an object, and
// whether that object is visible straight away. The kinds that print game or scenario data start
// visible; the markers start hidden and wait for a show step of the script.
TEST_F(BriefingScreen, EachLocatorKindWithItsDefaultsAndFailures) {
  struct Case {
    const char* kind;
    const char* parameters;
    bool made, visible;
  } cases[] = {
      {"circle", "( )", true, false},
      {"text", "( at ( 10 10 ) string \"MSG_NONE\" )", true, false},
      {"text", "( string \"MSG_NONE\" )", false, false},  // no place
      {"game_type", "( at ( 10 30 ) )", true, true},
      {"db_name", "( at ( 10 50 ) )", true, true},
      {"scenario_name", "( at ( 10 70 ) )", true, true},
      {"scenario_desc", "( at ( 10 90 ) )", true, true},
      {"bitmap", "( at ( 0 0 ) image \"fe_btn\" )", true, false},
      {"bitmap", "( image \"fe_btn\" )", false, false},
      {"triangle", "( )", true, false},
      {"line", "( points ( ( 1 1 ) ( 2 2 ) ) )", true, false},
      {"line", "( color ( 1 2 3 ) )", false, false},
      {"waypoint", "( label \"nav1\" )", false, false},  // no waynet
      {"waypoint", "( )", false, false},
      {"Circle", "( )", false, false},  // kinds are compared exactly
      {"cloud", "( )", false, false},
  };
  for (const Case& c : cases) {
    QRdrNode* tree = parse(c.parameters);
    ASSERT_NE(tree, nullptr) << c.parameters;
    // The parameters are passed from slot 1 of the parsed list on, also for the empty list. A null
    // result means the kind is unknown or something it needs is absent.
    CQTwoDObject* made = CreateLocator(c.kind, &tree->value.list[1]);
    EXPECT_EQ(made != nullptr, c.made) << c.kind << " " << c.parameters;
    if (made) {
      EXPECT_EQ(!made->IsHidden(), c.visible) << c.kind;
    }
    // The test owns both the locator and the tree. Rows that expect no locator reach this with
    // null, which delete ignores.
    delete made;
    qRdrFree(tree);
  }
  // The circle's defaults: at 320 240, radius 10 shrinking to 3.
  QRdrNode* tree = parse("( )");
  // The cast gives access to the circle's own fields; empty parameters leave them at their
  // defaults.
  auto* circle = static_cast<CQBriefingCircle*>(CreateLocator("circle", &tree->value.list[1]));
  EXPECT_EQ(circle->x, 320);
  EXPECT_EQ(circle->y, 240);
  EXPECT_EQ(circle->radius, 10);
  EXPECT_EQ(circle->finalRadius, 3);
  delete circle;
  qRdrFree(tree);
}

// The radius moves at 20 pixels a second but by at least one pixel a frame. From 40 to 3 is 37
// pixels: at 0.05 s that is one pixel and 37 frames, at 0.1 s two pixels and 19 frames with the
// last step cut short, and at 0.001 s still 37 frames. A start below the final radius, 2 to 6,
// lands on it in a single frame.
TEST_F(BriefingScreen, ACircleShrinksAPixelAFrameAtTwentyFramesASecond) {
  struct Case {
    int start, final;
    float seconds;
    int frames;  // until the final radius
  } cases[] = {{40, 3, 0.05f, 37}, {40, 3, 0.1f, 19}, {40, 3, 0.001f, 37}, {2, 6, 0.05f, 1}};
  for (const Case& c : cases) {
    CQBriefingCircle circle(100, 100, c.start, c.final, 0xFFFF);
    circle.Update(c.seconds);
    EXPECT_EQ(circle.radius, c.start) << "a hidden circle does not shrink";
    circle.Show(-1.0f);
    int frames = 0;
    // The limit of 100 turns a circle that does not reach its final radius into a failed count
    // instead of an endless loop.
    while (circle.radius != c.final && frames < 100) {
      circle.Update(c.seconds);
      ++frames;
      // radiusSquared is stored beside radius, so the two have to change together on each
      // shrinking step.
      ASSERT_EQ(circle.radiusSquared, circle.radius * circle.radius);
    }
    EXPECT_EQ(frames, c.frames) << c.start << " " << c.seconds;
    // Shown again (a replay) it stays at the final radius.
    circle.Hide();
    circle.Show(-1.0f);
    circle.Update(c.seconds);
    EXPECT_EQ(circle.radius, c.final);
  }
}

// Malformed elements are skipped and surplus pairs dropped. An empty points list still makes a
// line, with no points, whereas leaving points out altogether makes none, as the kinds test shows.
TEST_F(BriefingScreen, ALineKeepsItsReadablePairsUpToItsLimit) {
  struct Case {
    std::string points;
    int expected;
  } cases[] = {
      {"( 1 1 ) ( 2 2 ) bad ( 3 3 )", 3},
      {"", 0},
  };
  // Thirty pairs reach the limit, so the count has to stop at kBriefingLinePoints.
  std::string many;
  for (int i = 0; i < 30; ++i) many += "( " + std::to_string(i) + " 7 ) ";
  for (const Case& c : {cases[0], cases[1], Case{many, kBriefingLinePoints}}) {
    QRdrNode* tree = parse("( points ( " + c.points + " ) )");
    ASSERT_NE(tree, nullptr);
    auto* line = static_cast<CQBriefingLine*>(CreateLocator("line", &tree->value.list[1]));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->pointCount, c.expected);
    if (c.expected == 3) {
      // The pair ( 3 3 ) is the fourth element in the text but the third one kept, so it belongs
      // at index 2.
      EXPECT_EQ(line->points[2][0], 3) << "no gap for the malformed element";
    }
    delete line;
    qRdrFree(tree);
  }
}

// A waynet with one nav point and a map whose pixel is 2 m, at 400 0 400.
class BriefingWaypoint : public BriefingScreen {
 protected:
  void SetUp() override {
    BriefingScreen::SetUp();
    const QVec3 at{200.0f, 0.0f, 300.0f};
    // Kept in nav so that a test can move the point after a waypoint has been made from it.
    nav = new CQNavPoint("Ridge Post", "ridge", &at, nullptr, 0, false, true, false, false, false, false);
    waynet.AddNav(nav);
    // Waypoints find their nav point through this global; without a waynet CreateLocator makes
    // none, as the kinds test shows.
    gUnload.SetWaynet(&waynet);
    // The offset is the world position of pixel 0 0 and coordinates fall as pixels rise: pixel =
    // (offset - position) / mpp, so the nav point at 200 0 300 comes out at 100 50.
    QRdrNode* maps = parse("maps ( ( name \"t1\" bitmap \"fe_back\" offset ( 400.0 0.0 400.0 ) mpp 2.0 ) )");
    ASSERT_TRUE(MapLoadTree(maps));
    qRdrFree(maps);
    MapLoadImages("t1");
    ASSERT_NE(BriefingMissionMap(), nullptr);
  }
  // The scene, the maps and the waynet pointer are globals that outlast the test. The waynet is a
  // member of this fixture, so gUnload has to let go of it before the fixture is destroyed.
  void TearDown() override {
    gClsSceneFree();
    MapFreeAll();
    gUnload.SetWaynet(nullptr);
    BriefingScreen::TearDown();
  }
  // Answers null when the text does not parse or no waypoint can be made; otherwise the caller
  // owns the result. The tree is freed before returning, so the waypoint must work without it.
  CQBriefingWaypoint* Make(const std::string& parameters) {
    QRdrNode* tree = parse(parameters);
    CQTwoDObject* made = tree ? CreateLocator("waypoint", &tree->value.list[1]) : nullptr;
    qRdrFree(tree);
    return static_cast<CQBriefingWaypoint*>(made);
  }
  CQWaynet waynet{"waynet_m1", 0};
  CQNavPoint* nav = nullptr;
};

TEST_F(BriefingWaypoint, SitsOnItsNavPointWithItsLabel) {
  struct Case {
    const char* parameters;
    bool made;
    int radius, final;
  } cases[] = {
      {"( label \"ridge\" )", true, 10, 3},
      {"( label \"RIDGE\" radius ( 16 5 ) )", true, 16, 5},  // nav names match in any case
      {"( label \"pass\" )", false, 0, 0},  // no such nav point
  };
  for (const Case& c : cases) {
    std::unique_ptr<CQBriefingWaypoint> w(Make(c.parameters));
    ASSERT_EQ(w != nullptr, c.made) << c.parameters;
    // Rows that expect no waypoint end here, before the pointer is used.
    if (!w) continue;
    EXPECT_TRUE(w->IsHidden());
    EXPECT_EQ(w->radius, c.radius);
    EXPECT_EQ(w->finalRadius, c.final);
    // (400 - 200) / 2 and (400 - 300) / 2.
    EXPECT_EQ(w->x, 100);
    EXPECT_EQ(w->y, 50);
    EXPECT_EQ(std::string(w->label.GetText()), "OP: " + w->NavLabel());
    // The label begins at the circle's right edge: 100 + 10 with the default radius, 100 + 16 for
    // the second row.
    EXPECT_EQ(w->label.GetX(), 100 + c.radius);
  }
}

// Three updates on the same waypoint: without a scene, with scene and map, and with the map gone.
// Position and radius may change in the second one alone.
TEST_F(BriefingWaypoint, MovesOnlyWhileTheMapAndTheSceneAreThere) {
  std::unique_ptr<CQBriefingWaypoint> w(Make("( label \"ridge\" radius ( 12 4 ) )"));
  ASSERT_NE(w, nullptr);
  w->Show(-1.0f);
  // On the map this is (400 - 100) / 2 = 150 in both directions, far enough from 100 50 to show
  // whether the waypoint followed.
  nav->position = QVec3{100.0f, 0.0f, 100.0f};
  w->Update(0.05f);
  EXPECT_EQ(w->x, 100) << "no scene: neither moved";
  EXPECT_EQ(w->radius, 12) << "nor drawn";
  gClsSceneInit();
  w->Update(0.05f);
  EXPECT_EQ(w->x, 150);
  EXPECT_EQ(w->y, 150);
  // One frame of 0.05 s takes a single pixel off the 12, and the label below moves with both the
  // new centre and the new radius.
  EXPECT_EQ(w->radius, 11);
  EXPECT_EQ(w->label.GetX(), 150 + 11);
  MapFreeAll();
  // This position would map to pixel 200 200, so an x that stays at 150 shows that the update did
  // not move it.
  nav->position = QVec3{0.0f, 0.0f, 0.0f};
  w->Update(0.05f);
  EXPECT_EQ(w->x, 150) << "no map: not moved";
  EXPECT_EQ(w->radius, 11);
}

}  // namespace
