// The multiplayer screens pictured with the files the game ships: the
// connection panel listing an open and a locked session of scripted peers,
// the new-team box over the captured screen, and the lobby of a team game
// with a scripted peer's team and chat.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MpHostDialog.h"
#include "MpLobby.h"
#include "MultiplayerGame.h"
#include "TrovLib.h"
#include "golden.h"
#include "mp_support.h"
#include "shipped_support.h"

namespace {

using Panel = CQMultiplayerConnectDialog;

class Pictures : public mptest::MpScreenTest {
 protected:
  void SetUp() override {
    MpScreenTest::SetUp();
    shipped = std::make_unique<shippedtest::ShippedData>(tree);
    ASSERT_TRUE(shipped->fontsLoaded);
    pilot = PilotCreate("Orvel");
    ASSERT_NE(pilot, nullptr);
    state = std::make_unique<CQMultiplayerState>();
    ASSERT_TRUE(state->ConnectPanel()->Loaded());
    ASSERT_TRUE(state->TeamPanel()->Loaded());
    panel = state->ConnectPanel();
    panel->SetPilot(pilot);
    chooseLoopback(panel->connectionList);
  }
  void TearDown() override {
    state.reset();
    MpLobbyEnter(nullptr);
    shipped.reset();
    MpScreenTest::TearDown();
  }
  void frames(CQTwoDScreenDialog& d, int n = 2) {
    for (int i = 0; i < n; ++i) frame(d);
  }
  // The back buffer at half size against golden/<name>.trg.
  void expectPicture(const std::string& name) {
    constexpr int kW = 320, kH = 240;
    std::vector<uint16_t> pixels(kW * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) pixels[y * kW + x] = back(2 * x, 2 * y);
    EXPECT_EQ(trovtest::compareGolden(
                  std::string(TROV_SOURCE_DIR) + "/tests/trov3ep1/mpscreens/golden/" + name + ".trg", pixels, kW, kH),
              0);
  }

  std::unique_ptr<shippedtest::ShippedData> shipped;
  CQPilot* pilot = nullptr;
  std::unique_ptr<CQMultiplayerState> state;
  Panel* panel = nullptr;
};

TEST_F(Pictures, Sessions) {
  const uint32_t v = MpLobbyVersionNumber();
  hostSession("Basalt Flats", "Ysolde", kMpSessionOpen, v, 6);
  panel->Connect(true);
  panel->connectInfo.SetText(hub().c_str());
  panel->OnCommand(Panel::kFindGame, 1, 0);
  // Sessions are listed in the order of their instance identifiers, which
  // depends on what ran before: the locked one is hosted anew until it is
  // listed second, so the picture is the same whatever the order of tests
  // (polled without frames, so the backdrop does not move meanwhile).
  bool ordered = false;
  for (int attempt = 0; attempt < 20 && !ordered; ++attempt) {
    nettest::Peer& locked = hostSession("Cinder Rim", "Tamsk", kMpSessionLocked, v);
    ASSERT_TRUE(mesh->until([&] {
      qNetPump(-1, 0);
      panel->Poll(Panel::kPollInterval);
      return panel->sessionList.Count() == 2;
    }));
    ordered = panel->sessionList.items.front().text.rfind("Basalt Flats", 0) == 0;
    if (!ordered) {
      mesh->remove(locked);
      ASSERT_TRUE(mesh->until([&] {
        qNetPump(-1, 0);
        panel->Poll(Panel::kPollInterval);
        return panel->sessionList.Count() == 1;
      }));
    }
  }
  ASSERT_TRUE(ordered);
  const int open = panel->sessionList.SelectByText("Basalt Flats <Player Count: 1 of 6>");
  ASSERT_GE(open, 0);
  panel->OnCommand(Panel::kSessions, 10, open);
  panel->InvalidateAll();
  clearBack();
  frames(*panel);
  expectPicture("mp_sessions");
}

TEST_F(Pictures, NewTeamBox) {
  // This program hosts, with one team already made.
  panel->Connect(true);
  panel->OnCommand(Panel::kHost, 1, 0);
  ASSERT_TRUE(qNetIsHost());
  CQMultiplayerGame game{nullptr};
  MpLobbyEnter(&game);
  game.AddPlayer(qNetGetLocalPlayer(), "Orvel");
  ASSERT_NE(MpLobbyCreateTeam("Ashen Wolves", 1, false, 7), 0u);
  clearBack(0x18E3);
  qTwoDPresent();
  CQMultiplayerNewTeamDialog* box = state->TeamPanel();
  box->Open(MpTeamBoxMode{true, true, true});
  box->InvalidateAll();
  frames(*box);
  expectPicture("mp_new_team");
  box->Cancel();
}

TEST_F(Pictures, TeamLobbyWithChat) {
  // This program hosts on the test's hub; a scripted peer joins.
  QNetConnectionInfo info;
  for (const QNetConnectionInfo& c : qNetGetConnections())
    if (c.name == "Loopback") info = c;
  std::unique_ptr<CQNetConnection> connection(qNetCreateConnection(&info));
  ASSERT_NE(connection, nullptr);
  connection->SetAddress(hub().c_str());
  ASSERT_TRUE(connection->Connect(false));
  QNetSessionInfo session = MpLobbySessionInfo("Slate Basin", 8);
  ASSERT_EQ(qNetHostSession(&session), 0);
  ASSERT_NE(qNetCreateLocalPlayer("Orvel"), 0u);
  nettest::Peer& peer = mesh->add();
  ASSERT_EQ(mesh->joinFirst(peer, "Ysolde"), kPlatNetOk);
  auto until = [&](const std::function<bool()>& done) {
    return mesh->until([&] {
      qNetPump(-1, 0);
      return done();
    });
  };
  ASSERT_TRUE(until([&] { return qNetFindPlayer(peer.id) != nullptr; }));

  // The lobby: a team deathmatch, locked.
  MpLobby().lists = MpSettings{};
  MpLobby().roundsPlayed = 0;
  auto* lobby = dynamic_cast<CQMultiplayerHostDialog*>(state->LobbyPanel());
  ASSERT_NE(lobby, nullptr);
  ASSERT_TRUE(lobby->Loaded());
  CQMultiplayerGame game{nullptr};
  lobby->SetPilot(pilot, &game);
  lobby->Enter(false);
  lobby->Tick();
  // Locked as the lock command leaves it (its confirmation box would wait for
  // the player over the shipped box dialog).
  MpLobby().lists.gameKind = 1;
  MpLobby().lists.flags |= kMpSetRespawn;
  MpLobby().optionsLocked = true;
  game.teamGame = 1;
  MpLobbySetSessionStatus(kMpSessionLocked);
  MpLobbySendSettings();
  lobby->ShowOptions();
  lobby->chatTeam.Show(-1.0f);
  lobby->CheckLabVehicle();
  MpLobby().rostersDirty = true;
  ASSERT_NE(MpLobbyCreateTeam("Ashen Wolves", 1, true, 7), 0u);

  // The peer's own team, its record (ready) and its chat, as a lobby speaks them.
  PlatNetId theirs = 0;
  ASSERT_EQ(platNetCreateGroup(peer.net, "Salt Lanterns", &theirs), kPlatNetOk);
  const std::vector<uint8_t> team = MpWriteTeamData(MpTeamData{3, 6, 0});
  ASSERT_EQ(platNetSetData(peer.net, theirs, team.data(), uint32_t(team.size())), kPlatNetOk);
  MpLobbyRecord record;
  record.skin = 3;
  record.state = kMpStateReady;
  const std::vector<uint8_t> data = MpWriteLobbyRecord(record);
  ASSERT_EQ(platNetSetData(peer.net, peer.id, data.data(), uint32_t(data.size())), kPlatNetOk);
  ASSERT_EQ(platNetAddToGroup(peer.net, theirs, peer.id), kPlatNetOk);
  ASSERT_TRUE(MpLobbySendChat("Hold the north gate until dusk", false));
  const std::vector<uint8_t> chat = MpWriteChat("Moving up the ravine, on my mark", false);
  ASSERT_EQ(platNetSend(peer.net, 0, chat.data(), uint32_t(chat.size()), kPlatNetGuaranteed, nullptr), kPlatNetOk);
  ASSERT_TRUE(until([&] {
    lobby->Tick();
    return lobby->RosterLines(true).size() == 4 && lobby->ChatLines().size() == 5;
  }));
  EXPECT_EQ(lobby->RosterLines(true),
            (std::vector<std::string>{"Salt Lanterns  {arctic} ", "   Ysolde " + std::string(qLocText(704)),
                                      "Ashen Wolves  {desert} ",
                                      "   Orvel++ " + std::string(TrovLibGetChassisDisplayName(5))}));

  lobby->InvalidateAll();
  clearBack();
  frames(*lobby);
  expectPicture("mp_team_lobby");
  MpLobbyRemoveHandlers();
  lobby->SetPilot(nullptr, nullptr);
  MpLobbyEnter(nullptr);
}

}  // namespace
