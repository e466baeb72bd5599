// A game started by a lobby file (TROV_LOBBY): it goes on from the start to
// the Multiplayer State's lobby as host or joiner under the lobby's name, with
// a pilot of that name, reports its results to the file the lobby named, and
// leaves for the Exit State. A file that cannot be used gets a box and the
// ordinary start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FrontEndStates.h"
#include "MpHostDialog.h"
#include "MpLobby.h"
#include "MultiplayerGame.h"
#include "MultiplayerStates.h"
#include "Pilot.h"
#include "TrovStates.h"
#include "mp_support.h"
#include "plat_net.h"

namespace {

using mptest::MpScreenTest;

class LobbyLaunch : public MpScreenTest {
 protected:
  void SetUp() override {
    MpScreenTest::SetUp();
    // The lobby launch brings up the layer itself.
    qNetShutdown();
    pilots.reset(static_cast<CQPilotState*>(CreatePilotState()));
    state = std::make_unique<CQMultiplayerState>();
  }
  void TearDown() override {
    unsetenv("TROV_LOBBY");
    MpLobbyRemoveHandlers();
    stack->Unwind();
    if (auto* lobby = dynamic_cast<CQMultiplayerHostDialog*>(state->LobbyPanel())) lobby->SetPilot(nullptr, nullptr);
    state.reset();
    MpLobbyEnter(nullptr);
    pilots.reset();
    MpScreenTest::TearDown();
  }
  // Starts as a lobby would, with this file text (none: a file that is not there).
  int start(const std::string* text) {
    const std::filesystem::path file = tree.game() / "lobby.txt";
    if (text) tree.write("game/lobby.txt", *text);
    setenv("TROV_LOBBY", file.c_str(), 1);
    const int r = stack->StartFromLobby();
    unsetenv("TROV_LOBBY");
    return r;
  }
  // The main menu, finding the network connected, opens the Multiplayer
  // State; the pilot screen answers at once; the lobby comes up at the next update.
  void enterMultiplayer() {
    ASSERT_TRUE(qNetIsConnected());
    stack->PushState(state.get(), 0);
    for (int i = 0; i < 8 && stack->Step(); ++i) {
    }
    state->Update();
  }
  std::string results() const { return trovtest::readFile(tree.game() / "results.txt"); }

  std::unique_ptr<CQPilotState> pilots;
  std::unique_ptr<CQMultiplayerState> state;
};

TEST_F(LobbyLaunch, ALobbyFileLeadsIntoTheLobbyUnderItsNameAndRole) {
  struct Case {
    const char* what;
    bool host;
    const char* lobbyName;
    const char* pilotName;
  };
  const Case cases[] = {
      {"hosting", true, "Kesta Vorn", "Kesta Vorn"},
      // The name becomes a pilot file's: characters a path could use are dropped.
      {"joining", false, "..\\Dren/Oaks:", "..DrenOaks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nettest::Peer* peer = nullptr;
    if (!c.host) {
      // Someone the lobby started first hosts the session at the hub.
      peer = &mesh->add(kQNetGameApplication);
      PlatSessionDesc s;
      s.flags = kPlatSessionKeepAlive | kPlatSessionMigrateHost;
      s.application = kQNetGameApplication;
      s.maxPlayers = 8;
      s.user[1] = MpLobbyVersionNumber();
      s.name = "Cinder Flats";
      ASSERT_EQ(platNetHost(peer->net, s), kPlatNetOk);
      ASSERT_EQ(platNetCreatePlayer(peer->net, "Ysolde", &peer->id), kPlatNetOk);
    }
    const std::string file = std::string("create ") + (c.host ? "1" : "0") + "\nprovider loopback\naddress " + hub() +
                             "\nsession Cinder Flats\nplayer " + c.lobbyName + "\nresults results.txt\n";
    ASSERT_EQ(start(&file), CQTrovApp::kLobbyJoined);
    EXPECT_EQ(stack->LobbyLaunched(), 1);
    EXPECT_EQ(stack->LaunchIntoGame(), 1);
    EXPECT_EQ(stack->NextState(), stack->GetState(kStateMain));
    EXPECT_TRUE(platTestBoxLog().empty());

    enterMultiplayer();
    ASSERT_NE(CurrentPilot, nullptr);
    EXPECT_STREQ(CurrentPilot->Name(), c.pilotName);
    EXPECT_TRUE(std::filesystem::exists(tree.game() / "pilots" / (std::string(c.pilotName) + ".kx3")));
    EXPECT_EQ(stack->NetworkOn(), 1);
    ASSERT_NE(qNetGetLocalPlayer(), 0u);
    EXPECT_STREQ(qNetGetPlayerName(qNetGetLocalPlayer()), c.lobbyName);
    EXPECT_EQ(qNetIsHost(), c.host);
    EXPECT_EQ(state->ShownPanel(), CQMultiplayerState::kLobbyPanel);
    ASSERT_EQ(state->Dialog(), state->LobbyPanel());
    // Its first lobby follows no round: none is counted, shown or reported.
    EXPECT_EQ(MpLobby().roundsPlayed, 0);
    EXPECT_FALSE(MpLobby().betweenRounds);
    EXPECT_FALSE(std::filesystem::exists(tree.game() / "results.txt")) << results();
    if (peer) {
      // The joiner sees the host in its roster.
      ASSERT_TRUE(mesh->until([&] {
        qNetPump(-1, 0);
        MpLobbyPanelTick(state->LobbyPanel());
        return MpLobby().game && MpLobby().game->players.size() == 2;
      }));
    }

    // The lobby's player leaves: the game ends instead of showing the menu.
    stack->ClearRequests();
    state->Leave();
    EXPECT_EQ(stack->Described(), std::vector<std::string>{"Replace:Exit State"});
    EXPECT_EQ(stack->LobbyLaunched(), 0);
    EXPECT_EQ(stack->NetworkOn(), 0);
    stack->Unwind();
    MpLobbyRemoveHandlers();
    if (peer) mesh->remove(*peer);
    CurrentPilot = nullptr;
  }
}

TEST_F(LobbyLaunch, EachReportOfTheSeriesIsAddedToTheResultsFile) {
  const std::string file = "create 1\nprovider loopback\naddress " + hub() + "\nplayer Kesta Vorn\nresults results.txt\n";
  ASSERT_EQ(start(&file), CQTrovApp::kLobbyJoined);
  enterMultiplayer();
  auto* lobby = dynamic_cast<CQMultiplayerHostDialog*>(state->LobbyPanel());
  ASSERT_NE(lobby, nullptr);
  ASSERT_NE(MpLobby().game, nullptr);
  ASSERT_EQ(MpLobby().game->players.size(), 1u);
  // No round played: nothing to report.
  lobby->ShowScores(true);
  EXPECT_FALSE(std::filesystem::exists(tree.game() / "results.txt")) << results();

  MpLobby().roundsPlayed = 1;
  MpLobby().game->players[0]->roundsWon = 1;
  lobby->ShowScores(true);
  MpLobby().roundsPlayed = 2;
  MpLobby().game->players[0]->roundsWon = 2;
  lobby->ShowScores(true);
  const std::string text = results();
  const size_t first = text.find("player 0 1.000 0 2 Kesta Vorn\n"), second = text.find("player 0 2.000 0 2 Kesta Vorn\n");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_LT(first, second);
  EXPECT_EQ(text.rfind("report ", 0), 0u);
  // Written beside and renamed: nothing is left next to it.
  EXPECT_FALSE(std::filesystem::exists(tree.game() / "results.txt.new"));
}

TEST_F(LobbyLaunch, AFileThatCannotBeUsedLeavesTheOrdinaryStartWithABox) {
  static const char kZeroByte[] = "address hub\nplayer Ke\0sta\n";
  struct Case {
    const char* what;
    bool present;  // false: the named file is not there
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"missing", false, "", "cannot be read"},
      {"unknown key", true, "address hub\nplayer Kesta\ncolour red\n", "line 3: unknown key 'colour'"},
      {"no player", true, "create 1\naddress hub\n", "no player"},
      {"bad role", true, "create 2\naddress hub\nplayer Kesta\n", "line 1: create is 0 or 1"},
      {"results outside the game", true, "address hub\nplayer Kesta\nresults ..\\..\\x\n", "results path outside"},
      {"a zero byte", true, std::string(kZeroByte, sizeof kZeroByte - 1), "line 2: holds a zero byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(tree.game() / "lobby.txt");
    const size_t boxes = platTestBoxLog().size();
    const CQState* before = stack->NextState();
    EXPECT_EQ(start(c.present ? &c.text : nullptr), CQTrovApp::kNoLobby);
    EXPECT_EQ(stack->LobbyLaunched(), 0);
    EXPECT_EQ(stack->LaunchIntoGame(), 0);
    EXPECT_EQ(stack->NextState(), before);
    EXPECT_FALSE(qNetIsConnected());
    ASSERT_EQ(platTestBoxLog().size(), boxes + 1);
    const std::string& box = platTestBoxLog().back().text;
    EXPECT_NE(box.find("lobby.txt: "), std::string::npos) << box;
    EXPECT_NE(box.find(c.reason), std::string::npos) << box;
    EXPECT_NE(box.find("main menu"), std::string::npos) << box;
  }
  // Without TROV_LOBBY there is nothing to say.
  const size_t boxes = platTestBoxLog().size();
  EXPECT_EQ(stack->StartFromLobby(), CQTrovApp::kNoLobby);
  EXPECT_EQ(platTestBoxLog().size(), boxes);
}

}  // namespace
