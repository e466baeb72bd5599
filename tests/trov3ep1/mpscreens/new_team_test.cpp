// The new-team box: the free skins, the highest free side, the first free
// team name, the refusals of a blank or taken name, a team created with what
// the box shows, and the skin mode that never creates a team.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "MpLobby.h"
#include "MultiplayerGame.h"
#include "mp_support.h"

namespace {

using mptest::MpScreenTest;
using Box = CQMultiplayerNewTeamDialog;

// Each test drives the box that a real CQMultiplayerState owns, over a session hosted on the
// Loopback connection. SetUp goes from connection to session to local player, then hands the game
// to the lobby and builds the state. After Open and a command, the tests read the outcome in three
// places: the game's teams, the network's groups and the panel the state was asked to show.
class NewTeamBox : public MpScreenTest {
 protected:
  void SetUp() override {
    MpScreenTest::SetUp();
    // This program hosts a session on the hub: groups can be made.
    for (const QNetConnectionInfo& c : qNetGetConnections())
      if (c.name == "Loopback") info = c;
    connection.reset(qNetCreateConnection(&info));
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(connection->Connect(true));
    QNetSessionInfo s = MpLobbySessionInfo("Slate Basin", 8);
    ASSERT_EQ(qNetHostSession(&s), 0);
    me = qNetCreateLocalPlayer("Orvel");
    ASSERT_NE(me, 0u);
    MpLobbyEnter(&game);
    game.AddPlayer(me, "Orvel");
    state = std::make_unique<CQMultiplayerState>();
    box = state->TeamPanel();
    ASSERT_TRUE(box->Loaded());
  }
  // The state owns the box, so box dangles once it is reset. The lobby must let go of game here,
  // because game is a member and dies with the fixture.
  void TearDown() override {
    state.reset();
    MpLobbyEnter(nullptr);
    connection.reset();
    MpScreenTest::TearDown();
  }
  // A team already in the session, with its group.
  void addTeam(const char* name, int skin, int side) {
    // The group's id also becomes the team's id, so a name is taken both on the network and in the
    // game. A failed ASSERT leaves only this helper, not the calling test.
    const DPID id = qNetCreateGroup(name);
    ASSERT_NE(id, 0u);
    CQMpTeam* t = game.AddTeam(id, name);
    t->skin = skin;
    t->side = side;
  }
  std::vector<int> skins() const {
    std::vector<int> out;
    for (const auto& item : box->skinList.items) out.push_back(item.value);
    return out;
  }
  // With no box shown yet this gives an empty text instead of calling back() on an empty log.
  std::string lastBox() const { return platTestBoxLog().empty() ? "" : platTestBoxLog().back().text; }

  QNetConnectionInfo info;
  std::unique_ptr<CQNetConnection> connection;
  DPID me = 0;
  CQMultiplayerGame game{nullptr};
  std::unique_ptr<CQMultiplayerState> state;
  Box* box = nullptr;
};

const MpTeamBoxMode kNewTeam{true, true, true};
// With only the middle flag set, the name field and the join box are hidden while the skin list
// still works.
const MpTeamBoxMode kSkinOnly{false, true, false};

// Skins run from 1 to 8 and sides from 0 to 7. The offered side is the highest one no team has:
// with 0 to 5 and 7 taken it is 6, and with all eight taken it falls back to 0.
TEST_F(NewTeamBox, FreeSkinsSideAndTeamName) {
  struct Case {
    const char* why;
    std::vector<std::pair<int, int>> teams;  // skin, side
    std::vector<int> skins;
    int side;
  } cases[] = {
      {"no teams", {}, {1, 2, 3, 4, 5, 6, 7, 8}, 7},
      {"two teams", {{2, 7}, {5, 6}}, {1, 3, 4, 6, 7, 8}, 5},
      {"seven skins", {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 7}}, {8}, 6},
      {"every skin", {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    int n = 0;
    for (auto [skin, side] : c.teams) addTeam((std::string("Crew ") + std::to_string(++n)).c_str(), skin, side);
    box->Open(kNewTeam);
    EXPECT_EQ(skins(), c.skins);
    EXPECT_EQ(box->NewSide(), c.side);
    // 0 lies outside the skins 1 to 8, so it stands for an empty list.
    EXPECT_EQ(box->SelectedSkin(), c.skins.empty() ? 0 : c.skins.front());
    EXPECT_STREQ(box->nameField.GetText(), qLocText(Box::kMsgFirstTeamName));
    EXPECT_NE(box->Captured(), nullptr);
    EXPECT_EQ(box->nameField.focus, 1);
    EXPECT_FALSE(box->joinBox.IsHidden());
    EXPECT_EQ(box->joinBox.checked, 1);
    box->Cancel();
    EXPECT_EQ(box->Captured(), nullptr);
    // The groups go first, since their ids are read from the teams. Left in place, they would
    // count as taken in the next row.
    for (const auto& t : game.teams) qNetDestroyGroup(t->teamId);
    game.teams.clear();
  }
}

// The default names are consecutive texts starting at kMsgFirstTeamName. With the first two used
// by groups, the third is offered.
TEST_F(NewTeamBox, TheFirstTeamNameNoGroupHas) {
  addTeam(qLocText(Box::kMsgFirstTeamName), 1, 7);
  addTeam(qLocText(Box::kMsgFirstTeamName + 1), 2, 6);
  box->Open(kNewTeam);
  EXPECT_STREQ(box->nameField.GetText(), qLocText(Box::kMsgFirstTeamName + 2));
}

// Four spaces count as blank, and the padded name matches the existing team only once its outer
// spaces are dropped.
TEST_F(NewTeamBox, BlankAndTakenNamesAreRefusedAndTheBoxStays) {
  addTeam("Ashen Wolves", 3, 7);
  struct Case {
    const char* name;
    int32_t message;
  } cases[] = {{"    ", Box::kMsgNeedTeamName}, {"  Ashen Wolves ", Box::kMsgTeamNameTaken}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The team panel is requested first, so that the check below shows a refusal asks for no other
    // panel.
    state->ShowPanel(CQMultiplayerState::kTeamPanel, false);
    box->Open(kNewTeam);
    box->nameField.SetText(c.name);
    box->OnCommand(Box::kAccept, 1, 0);
    EXPECT_EQ(lastBox(), qLocText(c.message));
    EXPECT_EQ(game.teams.size(), 1u);
    EXPECT_EQ(state->RequestedPanel(), CQMultiplayerState::kTeamPanel);
    EXPECT_NE(box->Captured(), nullptr);
  }
}

TEST_F(NewTeamBox, AcceptCreatesTheTeamAsShownAndReturnsToTheLobby) {
  addTeam("Ashen Wolves", 1, 7);
  box->Open(kNewTeam);
  // Skin 1 is taken, so the list starts at 2 and one step selects 3.
  box->skinList.Step(1);
  EXPECT_EQ(box->SelectedSkin(), 3);
  box->nameField.SetText("  Gilded Herons ");
  // Enter in the name field accepts the box; no kAccept command is sent here.
  box->nameField.OnEnter();
  ASSERT_EQ(game.teams.size(), 2u);
  const CQMpTeam& t = *game.teams.back();
  EXPECT_EQ(t.name, "Gilded Herons");
  EXPECT_EQ(t.skin, 3);
  EXPECT_EQ(t.side, 6);
  EXPECT_TRUE(qNetGroupNameExists("Gilded Herons"));
  // The join box was checked: the player is in the new team.
  ASSERT_NE(game.FindPlayer(me), nullptr);
  EXPECT_EQ(game.FindPlayer(me)->teamId, t.teamId);
  EXPECT_EQ(state->RequestedPanel(), CQMultiplayerState::kLobbyPanel);
  EXPECT_FALSE(state->Reentry());
  EXPECT_EQ(box->Captured(), nullptr);
  EXPECT_EQ(box->nameField.focus, 0);
}

TEST_F(NewTeamBox, SkinModeNeverCreatesATeam) {
  ASSERT_TRUE(MpLobbyPublish(0, 0, 0));
  box->Open(kSkinOnly);
  EXPECT_TRUE(box->nameField.IsHidden());
  EXPECT_TRUE(box->joinBox.IsHidden());
  EXPECT_STREQ(box->nameField.GetText(), "");
  // A usable name in the hidden field shows that the mode, not a blank name, keeps the team from
  // being made.
  box->nameField.SetText("Quiet Larks");
  box->skinList.Step(1);
  // Read before accepting, so the published skin is compared with what the box showed.
  const int skin = box->SelectedSkin();
  box->OnCommand(Box::kAccept, 1, 0);
  EXPECT_TRUE(game.teams.empty());
  EXPECT_FALSE(qNetGroupNameExists("Quiet Larks"));
  EXPECT_EQ(MpLobby().local.skin, skin);
  EXPECT_EQ(state->RequestedPanel(), CQMultiplayerState::kLobbyPanel);
}

}  // namespace
