// The multiplayer screens pictured with the files the game ships: the
// connection panel listing an open and a locked session of scripted peers,
// and the new-team box over the captured screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MpLobby.h"
#include "MultiplayerGame.h"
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

}  // namespace
