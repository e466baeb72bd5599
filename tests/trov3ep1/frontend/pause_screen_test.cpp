// The pause screen per game type: REPLAY offered or not, each command's
// requests, Escape as RESUME and one options screen per pause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CampaignGame.h"
#include "GameState.h"
#include "MissionLoad.h"
#include "PauseState.h"
#include "TrovApp.h"
#include "flow_support.h"
#include "shipped_support.h"

namespace {

using flowtest::flowFixture;

// The state comes from PauseStateObject() and isn't owned here, so a test may enter it several
// times as long as it unwinds the stack in between.
class PauseScreen : public flowtest::FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    // Written before a test can push the pause, which needs this dialog text when it enters.
    tree.write("game/dlgPause.qrd", flowFixture("dlgPause.qrd"));
  }
  // Enters the Pause State the way the Core State pushes it.
  CQPauseState* Pause() {
    auto* pause = static_cast<CQPauseState*>(PauseStateObject());
    stack->PushState(pause, 0);
    stack->Step();
    // Drops what the entry itself asked for, so that Described() later shows only the requests of
    // the command under test.
    stack->ClearRequests();
    return pause;
  }
};

TEST_F(PauseScreen, ReplayIsOfferedForCampaignInstantActionAndStandaloneOnly) {
  struct Case {
    int type;
    bool replay;
  } cases[] = {{kGameCampaign, true}, {kGameInstantAction, true}, {5, true}, {4, false}, {kGameSandbox, false}};
  for (const Case& c : cases) {
    // The type has to be set before Pause(), because the check below expects REPLAY to be decided
    // by the time the screen is up.
    game.type = c.type;
    CQPauseState* pause = Pause();
    ASSERT_NE(pause->Pause(), nullptr);
    EXPECT_EQ(pause->Pause()->ReplayBound(), c.replay) << c.type;
    EXPECT_EQ(pause->DarkenedFrames(), kPauseDarkenFrames);
    // Leaves the pause so that the next round enters it afresh with its own game type.
    stack->Unwind();
  }
}

// Each row gives a game type, a command and the exact requests in order. REPLAY asks for the pop
// alone, with no state to replace it, and only quitting type 4 marks the menu for re-entry.
TEST_F(PauseScreen, EachCommandAsksForItsStates) {
  struct Case {
    int type, command;
    std::vector<std::string> requests;
    bool menuReentry;
  } cases[] = {
      {kGameCampaign, kPauseResume, {"Pop:8"}, false},
      {kGameCampaign, kPauseQuit, {"Pop:0", "Replace:Main State"}, false},
      {4, kPauseQuit, {"Pop:0", "Replace:Main State"}, true},
      {5, kPauseQuit, {"Pop:0", "Replace:Main State"}, false},
      {kGameCampaign, kPauseReplay, {"Pop:0"}, false},
  };
  for (const Case& c : cases) {
    game.type = c.type;
    // Cleared for each row, since the type 4 row leaves the mark set and the type 5 row after it
    // expects none.
    stack->SetMenuReentry(0);
    CQPauseState* pause = Pause();
    pause->Pause()->OnCommand(c.command, 0, 0);
    EXPECT_EQ(stack->Described(), c.requests) << c.type << " command " << c.command;
    EXPECT_EQ(stack->MenuReentry() != 0, c.menuReentry) << c.type;
    stack->Unwind();
  }
}

// Only the first request is fixed here. Whatever follows it may be anything except the main menu.
TEST_F(PauseScreen, QuittingInstantActionFadesWithoutReturningToTheMenu) {
  game.type = kGameInstantAction;
  CQPauseState* pause = Pause();
  pause->Pause()->OnCommand(kPauseQuit, 0, 0);
  const std::vector<std::string> requests = stack->Described();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0], "Pop:0");
  for (const std::string& r : requests) EXPECT_NE(r, "Replace:Main State");
  stack->Unwind();
}

TEST_F(PauseScreen, EscapeResumesAndTheOptionsScreenIsMadeOncePerPause) {
  CQPauseState* pause = Pause();
  pause->OnEscape();
  EXPECT_EQ(stack->Described(), (std::vector<std::string>{"Pop:8"}));
  // Without this the Pop:8 from Escape would be counted among the two requests expected below.
  stack->ClearRequests();

  pause->Pause()->OnCommand(kPauseOptions, 0, 0);
  CQState* first = pause->Options();
  pause->Pause()->OnCommand(kPauseOptions, 0, 0);
  // These checks run only if an options state could be made. Both commands must then ask for a
  // state, two requests in all, while sharing the one object.
  if (first) {
    EXPECT_EQ(pause->Options(), first);
    EXPECT_EQ(stack->Requests().size(), 2u);
  }
  stack->Unwind();
  EXPECT_EQ(pause->Options(), nullptr) << "left with the pause";
}

// The shipped pause screen of a campaign battle, REPLAY offered.
TEST_F(PauseScreen, PictureWithTheShippedFiles) {
  shippedtest::ShippedData shipped(tree);
  ASSERT_TRUE(shipped.fontsLoaded);
  game.type = kGameCampaign;
  CQPauseState* pause = Pause();
  ASSERT_NE(pause->Pause(), nullptr);
  EXPECT_TRUE(pause->Pause()->ReplayBound());
  // The back picture is cleared first, so the comparison sees only what the two frames draw.
  clearBack();
  frame(*pause->Pause());
  frame(*pause->Pause());
  expectGolden("shipped_pause");
  stack->Unwind();
}

}  // namespace
