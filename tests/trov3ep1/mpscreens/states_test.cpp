// The Multiplayer State's panels (switched at the next update, Escape doing
// nothing, the pilot screen's answers) and the Multi-Exit State.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MainState.h"
#include "MpConnectDialog.h"
#include "MpHostDialog.h"
#include "MpLobby.h"
#include "MultiplayerGame.h"
#include "MultiplayerStates.h"
#include "TrovStates.h"
#include "qutl_clock.h"
#include "mp_support.h"

namespace {

using mptest::MpScreenTest;

// Each test puts a fresh CQMultiplayerState on the game's state stack and steps it by hand. Step
// enters the state, which only requests a panel; Update then makes that panel the shown one. What
// the state asks of the stack is read from its request list, so tests clear that list before the
// action they check.
class MultiplayerStates : public MpScreenTest {
 protected:
  void SetUp() override {
    MpScreenTest::SetUp();
    state = std::make_unique<CQMultiplayerState>();
  }
  void TearDown() override {
    // The stack holds only a raw pointer to the state, so it has to be unwound before the state is
    // destroyed.
    stack->Unwind();
    state.reset();
    MpScreenTest::TearDown();
  }
  std::unique_ptr<CQMultiplayerState> state;
};

// After Step the connection panel is requested but none is shown; the first Update shows it.
TEST_F(MultiplayerStates, EnterShowsTheConnectionPanelWithoutAConnection) {
  stack->PushState(state.get(), 0);
  stack->Step();
  EXPECT_EQ(state->RequestedPanel(), CQMultiplayerState::kConnectPanel);
  EXPECT_EQ(state->ShownPanel(), CQMultiplayerState::kNoPanel);
  EXPECT_TRUE(state->Reentry());
  // A kind other than -1 is set before the update, so the -1 read afterwards must come from the
  // re-entry itself.
  MpSetConnectionKind(2);
  state->Update();
  EXPECT_EQ(state->ShownPanel(), CQMultiplayerState::kConnectPanel);
  EXPECT_EQ(state->Dialog(), state->ConnectPanel());
  // Re-entry: a poll at the next frame and no connection kind yet.
  EXPECT_EQ(MpConnectionKind(), -1);
}

TEST_F(MultiplayerStates, ConnectedEntryShowsTheLobbyAfterTheRound) {
  // This program hosts a session: the state is entered as after a round.
  QNetConnectionInfo info;
  for (const QNetConnectionInfo& c : qNetGetConnections())
    if (c.name == "Loopback") info = c;
  std::unique_ptr<CQNetConnection> connection(qNetCreateConnection(&info));
  ASSERT_TRUE(connection->Connect(true));
  QNetSessionInfo s = MpLobbySessionInfo("Slate Basin", 8);
  ASSERT_EQ(qNetHostSession(&s), 0);
  ASSERT_NE(qNetCreateLocalPlayer("Orvel"), 0u);
  ASSERT_TRUE(qNetIsConnected());
  CQMultiplayerGame game{nullptr};
  // The panel gets its game before the push, because the lobby's entry works on that game.
  MpLobbyPanelSetPilot(state->LobbyPanel(), nullptr, &game);
  stack->PushState(state.get(), 0);
  stack->Step();
  EXPECT_EQ(state->RequestedPanel(), CQMultiplayerState::kLobbyPanel);
  state->Update();
  EXPECT_EQ(state->ShownPanel(), CQMultiplayerState::kLobbyPanel);
  ASSERT_EQ(state->Dialog(), state->LobbyPanel());
  auto* lobby = dynamic_cast<CQMultiplayerHostDialog*>(state->LobbyPanel());
  ASSERT_NE(lobby, nullptr);
  // The lobby ran its entry: the player is listed, the round counted.
  EXPECT_EQ(MpLobby().game, &game);
  // The test never adds a player to game, so this one line comes from the lobby's entry, which
  // picked up the local player of the session.
  EXPECT_EQ(lobby->RosterLines(false).size(), 1u);
  EXPECT_FALSE(lobby->ScoreLines().empty());
  // game and connection are locals that end with this test, so the stack, the message handlers and
  // the lobby have to drop them first.
  stack->Unwind();
  MpLobbyRemoveHandlers();
  MpLobbyEnter(nullptr);
}

TEST_F(MultiplayerStates, PanelsSwitchAtTheNextUpdate) {
  stack->PushState(state.get(), 0);
  stack->Step();
  state->Update();
  // The connection panel is shown at the start, and each entry differs from the one before it. The
  // check that the panel is not yet shown relies on that.
  const int order[] = {CQMultiplayerState::kTeamPanel, CQMultiplayerState::kConnectPanel,
                       CQMultiplayerState::kTeamPanel};
  for (int panel : order) {
    SCOPED_TRACE(panel);
    CQTwoDScreenDialog* before = state->Dialog();
    state->ShowPanel(panel, false);
    EXPECT_EQ(state->Dialog(), before);
    EXPECT_NE(state->ShownPanel(), panel);
    state->Update();
    EXPECT_EQ(state->ShownPanel(), panel);
    // The casts give both branches the common base type, which the conditional operator needs for
    // two different dialog classes.
    EXPECT_EQ(state->Dialog(), panel == CQMultiplayerState::kTeamPanel
                                   ? static_cast<CQTwoDScreenDialog*>(state->TeamPanel())
                                   : static_cast<CQTwoDScreenDialog*>(state->ConnectPanel()));
  }
}

// Find Game sets the poll timer to kFirstPoll, and an update then takes the frame's time off it: a
// frame of 0.1 s leaves 0.4 s.
TEST_F(MultiplayerStates, TheConnectionPanelPollsOnTheFrameTime) {
  stack->PushState(state.get(), 0);
  stack->Step();
  state->Update();
  CQMultiplayerConnectDialog* panel = state->ConnectPanel();
  panel->SetPilot(nullptr);
  chooseLoopback(panel->connectionList);
  panel->Connect(true);
  panel->OnCommand(CQMultiplayerConnectDialog::kFindGame, 1, 0);
  ASSERT_FLOAT_EQ(panel->PollTimer(), CQMultiplayerConnectDialog::kFirstPoll);
  // A frame of 0.1 s on the manual clock.
  qUtlClockTick();
  // The tick before this one sets the starting point, so the next tick measures these 100 ms and
  // nothing that passed earlier.
  platTestAdvanceClock(100);
  qUtlClockTick();
  ASSERT_NEAR(qUtlFrameDelta(), 0.1f, 1e-4f);
  state->Update();
  EXPECT_NEAR(panel->PollTimer(), 0.4f, 1e-4f);
}

TEST_F(MultiplayerStates, EscapeDoesNothingOnAnyPanel) {
  stack->PushState(state.get(), 0);
  stack->Step();
  for (int panel : {CQMultiplayerState::kConnectPanel, CQMultiplayerState::kTeamPanel}) {
    state->ShowPanel(panel, false);
    state->Update();
    // Requests left by entering the state or switching the panel are dropped, so any that remain
    // below come from the key.
    stack->ClearRequests();
    platTestInjectKey(1, true);
    state->Update();
    // The release gets an update of its own, so neither the press nor the release may cause a
    // request.
    platTestInjectKey(1, false);
    state->Update();
    EXPECT_TRUE(stack->Described().empty()) << panel;
    EXPECT_EQ(state->ShownPanel(), panel);
  }
}

// Resume stands in for the pilot screen's return, with its answer as the argument. Leaving asks
// for a single pop and keeps the network off.
TEST_F(MultiplayerStates, LeavingThePilotScreenLeavesMultiplayer) {
  stack->PushState(state.get(), 0);
  stack->Step();
  stack->ClearRequests();
  state->Resume(CQMultiplayerState::kPilotLeft);
  EXPECT_EQ(stack->Described(), std::vector<std::string>{"Pop:1"});
  EXPECT_EQ(stack->NetworkOn(), 0);
}

// Resume switches the network on, gives the pilot a current game of the multiplayer type and
// copies the pilot's name into the connection panel.
TEST_F(MultiplayerStates, AChosenPilotPlaysTheMultiplayerGameType) {
  CurrentPilot = PilotCreate("Orvel");
  ASSERT_NE(CurrentPilot, nullptr);
  stack->PushState(state.get(), 0);
  stack->Step();
  state->Resume(CQMultiplayerState::kPilotChosen);
  EXPECT_EQ(stack->NetworkOn(), 1);
  ASSERT_NE(CurrentPilot->GetCurrent(), nullptr);
  EXPECT_EQ(CurrentPilot->GetCurrent()->GetType(), kPilotModeMultiplayer);
  EXPECT_STREQ(state->ConnectPanel()->playerName.GetText(), "Orvel");
  // Resume left the network on, so the test switches it off again before the teardown.
  stack->EnableNetwork(0);
}

// The comparison also fixes the order of the two requests: the pop comes before the replacement.
TEST_F(MultiplayerStates, LaunchGivesWayToTheLoadState) {
  stack->PushState(state.get(), 0);
  stack->Step();
  stack->ClearRequests();
  MultiplayerStateLoad();
  EXPECT_EQ(stack->Described(), (std::vector<std::string>{"Pop:0", "Replace:Load State"}));
}

// Enter is called directly, without a push. It must leave exactly one request, a replacement by
// the very object the stack has registered as the main state.
TEST_F(MultiplayerStates, MultiExitReturnsToTheMainState) {
  CQState* exit = MultiExitStateObject();
  ASSERT_NE(exit, nullptr);
  EXPECT_STREQ(exit->Name(), "Multi-Exit State");
  stack->ClearRequests();
  EXPECT_EQ(exit->Enter(), 1);
  ASSERT_EQ(stack->Requests().size(), 1u);
  EXPECT_EQ(stack->Requests().front().kind, CQGameApp::kRequestReplace);
  EXPECT_EQ(stack->Requests().front().state, stack->GetState(kStateMain));
}

}  // namespace
