// The campaign, training and standalone states from the main menu through
// the pilot screen to the Load State request: accept and cancel from each,
// Escape, the campaign's opening slide show, and the menu's way into
// training (its button and the re-entry after a lesson).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CampaignGame.h"
#include "FrontEndStates.h"
#include "MainState.h"
#include "ModeStates.h"
#include "PilotState.h"
#include "TrovStates.h"
#include "entry_support.h"
#include "plat_test.h"

namespace {

class Probe : public CQState {
 public:
  Probe() { m_name = "Probe"; }
};
CQState* makeProbe() { return new Probe(); }

struct Mode {
  int command;
  const char* name;
  int mode;
};
const Mode kModes[] = {
    {kMenuNewCampaign, "Campaign State", kPilotModeCampaign},
    {kMenuTraining, "Training State", kPilotModeTraining},
    {kMenuStandalone, "Standalone State", kPilotModeStandalone},
};

class ModeStates : public entrytest::EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    // The option and credits screens stay out of these tests.
    CQMainState::SetSubStateCreator(5, makeProbe);
    CQMainState::SetSubStateCreator(7, makeProbe);
  }
  void TearDown() override {
    stack->Unwind();
    for (int i = 0; i < 8; ++i) CQMainState::SetSubStateCreator(i, nullptr);
    EntryTest::TearDown();
  }
  CQMainState* enterMenu() {
    auto* main = static_cast<CQMainState*>(MainStateObject());
    stack->PushState(main, 0);
    stack->Step();
    return main;
  }
  // From the menu command to the pilot screen on top.
  CQPilotDialog* openPilotScreen(int command) {
    static_cast<CQMainState*>(MainStateObject())->Command(command);
    stack->Step();  // the mode state enters and asks for the pilot screen
    EXPECT_EQ(stack->Described(), std::vector<std::string>{"Push:Pilot State"});
    stack->Step();
    EXPECT_EQ(stack->CurrentState(), gPilotState);
    return PilotStateObject() ? PilotStateObject()->Screen() : nullptr;
  }
  bool loadRequested() const {
    for (const auto& r : stack->Requests())
      if (r.kind == CQGameApp::kRequestReplace && r.state == stack->GetState(kStateLoad)) return true;
    return false;
  }
};

TEST_F(ModeStates, AcceptHandsOverToTheLoadStateWithTheModesGameType) {
  makePilotFile("Hale");
  enterMenu();
  for (const Mode& m : kModes) {
    SCOPED_TRACE(m.name);
    CQPilotDialog* d = openPilotScreen(m.command);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->RequestedMode(), m.mode);
    d->pilotList.SelectByText("Hale");
    d->OnCommand(CQPilotDialog::kAccept, 1, 0);
    EXPECT_EQ(stack->Described(), std::vector<std::string>{"Pop:2"});
    stack->Step();
    ASSERT_NE(stack->CurrentState(), nullptr);
    EXPECT_STREQ(stack->CurrentState()->Name(), m.name);
    if (m.mode == kPilotModeCampaign) {
      // No slide show file: the hand-over comes with the next update.
      EXPECT_TRUE(stack->Described().empty());
      stack->CurrentState()->Update();
    }
    EXPECT_EQ(stack->Described(), (std::vector<std::string>{"Pop:0", "Replace:Load State"}));
    EXPECT_TRUE(loadRequested());
    ASSERT_NE(CurrentPilot, nullptr);
    ASSERT_NE(CurrentPilot->GetCurrent(), nullptr);
    EXPECT_EQ(CurrentPilot->GetCurrent()->GetType(), m.mode);
    stack->Step();  // back to the menu; the Load State is not part of the program yet
    stack->ClearRequests();
    EXPECT_EQ(stack->CurrentState(), MainStateObject());
  }
}

TEST_F(ModeStates, CancelReturnsToTheMenuWithoutAPilot) {
  makePilotFile("Hale");
  enterMenu();
  for (const Mode& m : kModes) {
    SCOPED_TRACE(m.name);
    CQPilotDialog* d = openPilotScreen(m.command);
    ASSERT_NE(d, nullptr);
    d->OnCommand(CQPilotDialog::kCancel, 1, 0);
    stack->Step();
    EXPECT_EQ(stack->Described(), std::vector<std::string>{"Pop:1"});
    stack->Step();
    EXPECT_EQ(stack->CurrentState(), MainStateObject());
    EXPECT_EQ(CurrentPilot, nullptr);
  }
}

TEST_F(ModeStates, EscapeLeavesTrainingAndStandaloneButNotTheCampaign) {
  enterMenu();
  const struct {
    CQState* state;
    std::vector<std::string> requests;
  } cases[] = {{gCampaignState, {}}, {gTrainingState, {"Pop:1"}}, {gStandaloneState, {"Pop:1"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state->Name());
    stack->ClearRequests();
    static_cast<CQDialogState*>(c.state)->OnEscape();
    EXPECT_EQ(stack->Described(), c.requests);
  }
}

TEST_F(ModeStates, CampaignShowPlaysOnlyAtTheFirstMissionAndWithSlideShowsOn) {
  tree.write("game/fmv.qrd", "(campaign ((WAIT 1.0)))\n");
  makePilotFile("Hale");
  enterMenu();
  struct Case {
    int mission;
    bool slideShows;
    bool plays;
  } cases[] = {{1, true, true}, {2, true, false}, {1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mission << c.slideShows);
    stack->SetPlaySlideShows(c.slideShows);
    CQPilotDialog* d = openPilotScreen(kMenuNewCampaign);
    ASSERT_NE(d, nullptr);
    d->pilotList.SelectByText("Hale");
    CQPilot* pilot = d->SelectedPilot();
    ASSERT_NE(pilot, nullptr);
    pilot->Campaign(pilot->CampaignCount() - 1)->mission = c.mission;
    d->OnCommand(CQPilotDialog::kAccept, 1, 0);
    stack->Step();
    auto* campaign = static_cast<CQCampaignState*>(gCampaignState);
    EXPECT_EQ(campaign->SlideShow() != nullptr, c.plays);
    // While the show runs nothing else happens; it takes its second.
    int frames = 0;
    while (campaign->SlideShow() && frames < 100) {
      EXPECT_TRUE(stack->Described().empty());
      campaign->Update();
      platTestAdvanceClock(100);
      ++frames;
    }
    if (c.plays)
      EXPECT_GE(frames, 10);
    else
      EXPECT_EQ(frames, 0);
    if (!c.plays) campaign->Update();
    EXPECT_EQ(campaign->SlideShow(), nullptr);
    EXPECT_EQ(stack->Described(), (std::vector<std::string>{"Pop:0", "Replace:Load State"}));
    stack->Step();
    stack->ClearRequests();
  }
}

TEST_F(ModeStates, TrainingButtonAndALessonsEndOpenTheTrainingPilotScreen) {
  CQMainState* main = enterMenu();
  CQMainMenuButton* training = main->Menu()->Button(kMenuTraining);
  ASSERT_NE(training, nullptr);
  EXPECT_NE(training->ownerDialog, nullptr);  // bound from the file
  // A click on the button.
  twodtest::mouseScript().clear();
  twodtest::queueMouse({twodtest::mouseAt(120, 230, kQTwoDButtonReleased), twodtest::mouseAt(120, 230)});
  frame(*main->Menu());
  EXPECT_EQ(stack->Described(), std::vector<std::string>{"Push:Training State"});
  stack->Step();
  EXPECT_EQ(PilotStateObject()->RequestedMode(), kPilotModeTraining);
  stack->Unwind();

  // The menu entered again after a lesson.
  stack->SetMenuReentry(1);
  enterMenu();
  EXPECT_EQ(stack->MenuReentry(), 0);
  EXPECT_EQ(stack->Described(), std::vector<std::string>{"Push:Training State"});
  stack->Step();
  EXPECT_EQ(stack->Described(), std::vector<std::string>{"Push:Pilot State"});
  stack->Step();
  EXPECT_EQ(PilotStateObject()->Screen()->RequestedMode(), kPilotModeTraining);
}

}  // namespace
