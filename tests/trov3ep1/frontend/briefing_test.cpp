// The briefing's progress, voice-over script, button table and the
// campaign's questions before a launch.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Briefing.h"
#include "CampaignGame.h"
#include "GameState.h"
#include "TrovConfig.h"
#include "TrovLib.h"
#include "plat_test.h"
#include "qtwod.h"
#include "trov_test.h"

namespace {

// ---- progress ----

class BriefingProgressTest : public ::testing::Test {
 protected:
  // The loader's functions take no progress argument; they write to whichever object is attached,
  // so it has to be attached before a test reports anything.
  void SetUp() override { BriefingAttachProgress(&progress); }
  // The pointer is global while progress dies with the fixture, so it must be detached between
  // tests.
  void TearDown() override { BriefingAttachProgress(nullptr); }
  CQBriefingProgress progress;
};

// Text goes in and comes out character for character; reading it as a format would make the %s and
// %n fetch arguments that were not passed.
TEST_F(BriefingProgressTest, LinesAreKeptAsTextNeverReadAsAFormat) {
  BriefingPrintProgress("Loading %s%n%d of 100%%");
  // Null is recorded as an empty line, not skipped, so two lines are expected below.
  BriefingPrintProgress(nullptr);
  const std::vector<std::string> lines = progress.TakeLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Loading %s%n%d of 100%%");
  EXPECT_EQ(lines[1], "");
  // TakeLines hands the lines over and leaves none behind, so a second call finds nothing.
  EXPECT_TRUE(progress.TakeLines().empty());
}

// With nothing attached both calls are dropped, not stored for later: the object that was attached
// a moment ago keeps no lines and a target of 0.
TEST_F(BriefingProgressTest, WithoutABriefingNothingIsRecorded) {
  BriefingAttachProgress(nullptr);
  BriefingPrintProgress("lost");
  BriefingSetProgress(0.7f);
  EXPECT_TRUE(progress.TakeLines().empty());
  EXPECT_EQ(progress.Target(), 0.0f);
}

// One thread prints while the other drains, so lines are taken in batches of whatever size happens
// to be ready, empty ones included. Joined together they must still be the 2000 lines, unbroken
// and in the order printed.
TEST_F(BriefingProgressTest, LinesFromAnotherThreadArriveWholeAndInOrder) {
  constexpr int kLines = 2000;
  std::thread loader([] {
    for (int i = 0; i < kLines; ++i) BriefingPrintProgress(("line " + std::to_string(i)).c_str());
    BriefingSetProgress(0.9f);
  });
  std::vector<std::string> seen;
  // Counts lines rather than calls, since a single TakeLines may return none or many.
  while (seen.size() < static_cast<size_t>(kLines)) {
    for (std::string& l : progress.TakeLines()) seen.push_back(std::move(l));
  }
  // The target is set after the last line has been printed, so having the lines does not yet mean
  // the target is there; it is read after the join.
  loader.join();
  for (int i = 0; i < kLines; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)], "line " + std::to_string(i));
  EXPECT_FLOAT_EQ(progress.Target(), 0.9f);
}

// NextBarValue works out one frame of the bar from the value shown, the target and the loaded
// flag, with no state of its own. The loop afterwards feeds its result back in, as the screen does
// frame by frame.
TEST(BriefingBar, CreepsTowardsTheTargetNeverBackAndIsFullOnceLoaded) {
  struct Case {
    float shown, target;
    bool loaded;
    float expected;
  } cases[] = {
      {0.0f, 0.5f, false, 0.005f},  // one step towards the target
      {0.5f, 0.2f, false, 0.5f},  // a lower target never moves it back
      {0.3f, 0.3f, false, 0.3f},  // reached: stays
      {0.999f, 1.0f, false, 1.0f},  // clamped to full
      {0.1f, 0.4f, true, 1.0f},  // loaded: full at once
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(CQBriefingProgress::NextBarValue(c.shown, c.target, c.loaded), c.expected)
        << c.shown << " -> " << c.target << " loaded " << c.loaded;
  }
  // Frame after frame the bar is monotonic and only full when loaded.
  float bar = 0.0f;
  // Two hundred steps of 0.005 would add up to 1.0, so the bar gets to about 0.9 after some 180
  // frames and waits there; the drop to 0.4 must then leave it alone.
  for (int frame = 0; frame < 400; ++frame) {
    const float next = CQBriefingProgress::NextBarValue(bar, frame < 200 ? 0.9f : 0.4f, false);
    ASSERT_GE(next, bar);
    bar = next;
  }
  EXPECT_LT(bar, 1.0f);
  EXPECT_EQ(CQBriefingProgress::NextBarValue(bar, 0.4f, true), 1.0f);
}

// ---- the script ----

// The sound module is not open in these tests: every voice counts as
// missing, and the cue hook is called directly as the module would.
class BriefingScriptTest : public ::testing::Test {
 protected:
  // The cue counter is global. It is reset before and after each test so that cues reached in one
  // cannot release steps in another.
  void SetUp() override { BriefingSetCueCounter(kBriefingNoCue); }
  void TearDown() override { BriefingSetCueCounter(kBriefingNoCue); }

  // voice, cue 0, show a, cue 1, show b, show c, cue -1
  void Build() {
    // A cue step holds the script until the counter has reached its number, so a waits for cue 0,
    // while b and c both wait for cue 1. The last step, with kBriefingNoCue, waits for the voice
    // to end instead.
    script.Add(std::make_unique<CQBriefingCueStep>(0));
    script.Add(std::make_unique<CQBriefingShowStep>(&a));
    script.Add(std::make_unique<CQBriefingCueStep>(1));
    script.Add(std::make_unique<CQBriefingShowStep>(&b));
    script.Add(std::make_unique<CQBriefingShowStep>(&c));
    script.Add(std::make_unique<CQBriefingCueStep>(kBriefingNoCue));
    // Hidden after the steps are added, so that whatever Shown reports later was revealed by the
    // script.
    for (CQTwoDObject* o : {&a, &b, &c}) o->Hide();
  }
  // One flag for each marker, in the order a, b, c.
  std::vector<bool> Shown() const { return {!a.IsHidden(), !b.IsHidden(), !c.IsHidden()}; }

  CQBriefingScript script;
  // The show steps are given plain pointers to these members; the script owns its steps but not
  // the markers.
  CQTwoDObject a, b, c;
};

// Follows the seven steps frame by frame: a cue reached lets its step finish, and the marker
// behind it appears one frame later.
TEST_F(BriefingScriptTest, CuePointsRevealTheMarkersInStepOneStepAFrame) {
  Build();
  script.Start();
  script.Advance(0.02f);
  EXPECT_EQ(script.Current(), 0u) << "cue 0 not reached yet";
  BriefingCueCallback(0);
  script.Advance(0.02f);
  EXPECT_EQ(script.Current(), 1u);
  EXPECT_EQ(Shown(), (std::vector<bool>{false, false, false})) << "one step a frame";
  script.Advance(0.02f);
  EXPECT_EQ(Shown(), (std::vector<bool>{true, false, false}));
  // Several frames, to show that time passing does not carry the script beyond an unreached cue.
  for (int i = 0; i < 5; ++i) script.Advance(0.02f);
  EXPECT_EQ(Shown(), (std::vector<bool>{true, false, false})) << "waits for cue 1";
  BriefingCueCallback(1);
  // Three frames for three steps: cue 1, show b, show c.
  for (int i = 0; i < 3; ++i) script.Advance(0.02f);
  EXPECT_EQ(Shown(), (std::vector<bool>{true, true, true}));
  script.Advance(0.02f);  // the final cue: no voice is playing
  EXPECT_TRUE(script.AtEnd());
}

TEST_F(BriefingScriptTest, AMissingVoiceShowsEveryMarker) {
  // Added before Build, so it becomes step 0 and runs ahead of the cue steps it has to release.
  script.Add(std::make_unique<CQBriefingVoiceStep>("no_such_voice"));
  Build();
  script.Start();
  // Ten frames are more than enough for eight steps, the voice and the seven from Build.
  for (int i = 0; i < 10; ++i) script.Advance(0.02f);
  EXPECT_EQ(BriefingCueCounter(), kBriefingCueAll);
  EXPECT_EQ(Shown(), (std::vector<bool>{true, true, true}));
}

// Skip must reveal the markers still waiting, although their cues have not come, and leave the
// script stopped at its end. Replay then has to undo all of that.
TEST_F(BriefingScriptTest, SkipShowsTheRestAndStopsReplayHidesAndStartsOver) {
  Build();
  script.Start();
  BriefingCueCallback(0);
  script.Advance(0.02f);
  script.Advance(0.02f);
  ASSERT_EQ(Shown(), (std::vector<bool>{true, false, false}));
  script.Skip();
  EXPECT_EQ(Shown(), (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(script.Running());
  EXPECT_TRUE(script.AtEnd());
  // Skip also resets the counter; a value left over from this run would let a replay pass its
  // first cues before the voice reaches them.
  EXPECT_EQ(BriefingCueCounter(), kBriefingNoCue);
  EXPECT_EQ(BriefingVoice(), nullptr);

  script.Replay();
  EXPECT_EQ(Shown(), (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(script.Running());
  EXPECT_EQ(script.Current(), 0u);
  // The cue has to be reported afresh before a reappears, which shows that Replay started from a
  // reset counter.
  BriefingCueCallback(0);
  script.Advance(0.02f);
  script.Advance(0.02f);
  EXPECT_EQ(Shown(), (std::vector<bool>{true, false, false}));
}

TEST(BriefingVoiceStep, KeepsAtMostEightyCharactersOfItsName) {
  struct Case {
    size_t length;
    size_t kept;
  } cases[] = {{0, 0}, {80, 80}, {81, 80}, {500, 80}};
  // The limit is tried at 80, which is kept whole, and at 81, which loses one character; 500
  // stands for names far too long.
  for (const Case& c : cases) {
    const std::string name(c.length, 'v');
    CQBriefingVoiceStep step(name.c_str());
    EXPECT_EQ(step.Name().size(), c.kept) << c.length;
  }
  CQBriefingVoiceStep none(nullptr);
  EXPECT_TRUE(none.Name().empty());
}

// ---- buttons ----

TEST(BriefingButtons, EachGameTypeOffersItsButtonsOnceLoaded) {
  // E enabled once loaded, H hidden, - off but shown
  struct Case {
    int type;
    // The position of a letter is the button's number, so "EEEHH" hides buttons 3 and 4, REPLAY
    // and SALVAGE.
    const char* row;  // ABORT LAUNCH TROVLAB REPLAY SALVAGE
    bool clearsSalvage, launchesItself;
  } cases[] = {
      {kGameSandbox, "EEEEE", false, false},     {kGameCampaign, "EEEEE", true, false},
      {kGameInstantAction, "EEEHH", false, false}, {kGameMultiplayer, "HEHHH", false, true},
      {4, "EEHHH", false, false},                {5, "EEEE-", false, false},
  };
  for (const Case& c : cases) {
    // Hidden buttons are hidden in both states; enabling has to wait for loading, so before it no
    // button is on for any type.
    for (bool loaded : {false, true}) {
      const QBriefingButtons b = BriefingButtonsFor(c.type, loaded);
      for (int i = 0; i < kBriefLoading; ++i) {
        const char want = c.row[i];
        EXPECT_EQ(b.hidden[i], want == 'H') << "type " << c.type << " button " << i;
        // A '-' fails both comparisons, with H above and with E here: SALVAGE for type 5 is shown
        // but stays off even once loaded.
        EXPECT_EQ(b.enabled[i], loaded && want == 'E') << "type " << c.type << " button " << i << " loaded "
                                                       << loaded;
      }
      // The two actions are held back until loading has finished too: the campaign forgets an
      // earlier visit to the salvage screen, and multiplayer launches.
      EXPECT_EQ(b.clearSalvageVisited, loaded && c.clearsSalvage) << c.type;
      EXPECT_EQ(b.launchAtOnce, loaded && c.launchesItself) << c.type;
    }
  }
}

// ---- the campaign's questions ----

int chassisWhere(bool heavy) {
  // Finds the lowest chassis id in the wanted weight class, so the tests depend on no particular
  // id. Exactly 50 tons counts as light, ids without a tonnage are skipped, and -1 means that none
  // fits.
  for (int id = 0; id < 25; ++id) {
    const float tons = TrovLibGetTonnage(id);
    if (tons > 0.0f && (heavy ? tons > 50.0f : tons <= 50.0f)) return id;
  }
  return -1;
}

// Makes a configuration with or without the equipment that satisfies the jump-jet questions. The
// tests hand the result to the game's first slot.
CQTrovConfig* configFor(int chassis, bool jumpJets) {
  auto* config = new CQTrovConfig(chassis, "fixture");
  if (jumpJets) config->AddEquipment(11, 3, 1);
  return config;
}

// The answer is the list of messages in the order they are asked, salvage before jump jets.
// Mission 2 wants jets on any chassis, mission 5 just on one over 50 tons, and a slot without a
// configuration is not asked about jets.
TEST(BriefingLaunchQuestions, CampaignAsksWhatIsMissingInOrder) {
  const int light = chassisWhere(false), heavy = chassisWhere(true);
  ASSERT_GE(light, 0);
  ASSERT_GE(heavy, 0);
  struct Case {
    const char* what;
    int mission;
    bool pendingSalvage, visited;
    int chassis;  // -1: the slot has no configuration
    bool jets;
    std::vector<int> asked;
  } cases[] = {
      {"nothing missing", 1, false, false, light, false, {}},
      {"salvage left", 1, true, false, light, false, {kMsgSalvageNotAllocated}},
      {"salvage visited", 1, true, true, light, false, {}},
      {"mission 2 without jets", 2, false, false, light, false, {kMsgJumpJetsRequired}},
      {"mission 2 with jets", 2, false, false, light, true, {}},
      {"mission 2, no configuration", 2, false, false, -1, false, {}},
      {"mission 5, light without jets", 5, false, false, light, false, {}},
      {"mission 5, heavy without jets", 5, true, false, heavy, false,
       {kMsgSalvageNotAllocated, kMsgJumpJetsRequiredOver50}},
  };
  for (const Case& c : cases) {
    CQCampaignGame game(nullptr, c.mission);
    game.mission = c.mission;
    if (c.pendingSalvage) game.pendingSalvage.AddChassis(light);
    // With -1 the slot is left as the game made it, which is the "no configuration" row.
    if (c.chassis >= 0) {
      game.firstSlot.chassis = c.chassis;
      game.firstSlot.config = configFor(c.chassis, c.jets);
    }
    EXPECT_EQ(BriefingLaunchQuestions(&game, c.visited), c.asked) << c.what;
  }
}

// The game stays the same throughout and would ask two questions, salvage and jump jets. A cancel
// at the first must keep the second from being asked, so the number of boxes is checked beside the
// result.
TEST(BriefingLaunchQuestions, EachAnswerDecidesTheLaunch) {
  trovtest::PlatformScope platform;
  const int light = chassisWhere(false);
  CQCampaignGame game(nullptr, 2);
  game.mission = 2;
  game.pendingSalvage.AddChassis(light);
  game.firstSlot.chassis = light;
  game.firstSlot.config = configFor(light, false);
  struct Case {
    std::vector<int> answers;
    bool launches;
    size_t asked;
  } cases[] = {
      {{1, 1}, true, 2},
      {{2}, false, 1},  // cancelled at the salvage question
      {{1, 2}, false, 2},  // cancelled at the jump-jet question
  };
  for (const Case& c : cases) {
    // The answers are queued as a braced list, hence one call for each length. Cancelling at once
    // needs a single answer, since no second box follows.
    if (c.answers.size() == 1)
      platTestAnswerBoxes({c.answers[0]});
    else
      platTestAnswerBoxes({c.answers[0], c.answers[1]});
    // The log is cumulative, so the boxes of this case are the difference.
    const size_t before = platTestBoxLog().size();
    EXPECT_EQ(BriefingConfirmLaunch(&game, false), c.launches);
    EXPECT_EQ(platTestBoxLog().size() - before, c.asked);
  }
  // Other game types never ask.
  CQGameType other(nullptr);
  EXPECT_TRUE(BriefingLaunchQuestions(&other, false).empty());
}

}  // namespace
