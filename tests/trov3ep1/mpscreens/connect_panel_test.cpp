// The connection panel: its fields and their refused characters, the reset
// and the connection's controls, the enumeration poll on the manual clock,
// the session lines and the kept selection, and joins and hosts against
// scripted peers on the loopback hub.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "MpConnectDialog.h"
#include "MpLobby.h"
#include "mp_support.h"

namespace {

using mptest::MpScreenTest;
using Panel = CQMultiplayerConnectDialog;

// Each test gets a fresh state and borrows its connection panel from it; the panel pointer is
// valid only while state lives. The usual path is search() to connect and start the enumeration,
// listed() to wait for the sessions, then a command sent to the panel as its controls would send
// it.
class ConnectPanel : public MpScreenTest {
 protected:
  // A failed ASSERT here skips the test body but not TearDown, so TearDown has to cope with a
  // state that was never made. The pilot is handed over before any test looks at the name fields,
  // because they are filled from it.
  void SetUp() override {
    MpScreenTest::SetUp();
    pilot = PilotCreate("Orvel");
    ASSERT_NE(pilot, nullptr);
    state = std::make_unique<CQMultiplayerState>();
    panel = state->ConnectPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->Loaded());
    panel->SetPilot(pilot);
    chooseLoopback(panel->connectionList);
  }
  // Resetting an empty state does nothing, so this also works after a SetUp that stopped early.
  // The state goes before the base fixture, in the reverse order of SetUp.
  void TearDown() override {
    state.reset();
    MpScreenTest::TearDown();
  }
  // Sends the text one character at a time through OnChar, so the field's own filter and length
  // limit apply. The cast keeps characters above 127 from arriving as negative numbers.
  static void type(CQTwoDEditBox& field, const char* text) {
    for (const char* c = text; *c; ++c) field.OnChar(static_cast<unsigned char>(*c), 0);
  }
  static void clear(CQTwoDEditBox& field) { field.SetText(""); }
  // Connects with the socket provider and searches at the test's hub.
  void search() {
    // An ASSERT that fails in this helper ends only the helper: the calling test carries on and
    // fails later at its own checks.
    panel->Connect(true);
    ASSERT_EQ(MpConnectionKind(), 2);
    panel->connectInfo.SetText(hub().c_str());
    // Reading the address back catches a hub name that the field did not keep whole. The search
    // would otherwise run against another address and simply find nothing.
    ASSERT_EQ(hub(), panel->connectInfo.GetText());
    panel->OnCommand(Panel::kFindGame, 1, 0);
    ASSERT_FALSE(panel->Idle());
  }
  // Frames until the panel lists count sessions.
  bool listed(int count) {
    // Every pass hands the panel a whole poll interval, so the poll timer runs out without real
    // seconds going by. The count must match exactly; the result is false if that never happens
    // before the mesh gives up.
    return mesh->until([&] {
      qNetPump(-1, 0);
      panel->Update(Panel::kPollInterval);
      return panel->sessionList.Count() == count;
    });
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& item : panel->sessionList.items) out.push_back(item.text);
    return out;
  }
  // Returns the whole log from its beginning, so a test that wants only its own boxes has to note
  // the log's size first.
  std::vector<std::string> boxTexts() const {
    std::vector<std::string> out;
    for (const PlatTestBox& b : platTestBoxLog()) out.push_back(b.text);
    return out;
  }

  CQPilot* pilot = nullptr;
  std::unique_ptr<CQMultiplayerState> state;
  Panel* panel = nullptr;
};

TEST_F(ConnectPanel, FieldsRefuseNameCharactersAndKeepTheirLengths) {
  // In the first case the typed text holds a backslash followed by the letter n, not a line break:
  // the backslash is refused, the n stays, and "Karina" is left. The long cases show the limits:
  // 21 letters typed as a player name leave 16, and 30 characters typed as a session name leave
  // 25.
  struct Case {
    const char* field;
    CQMpConnectField Panel::*member;
    const char* typed;
    const char* kept;
  } cases[] = {
      {"player", &Panel::playerName, "Ka:r|i\\n<>/?\"*a", "Karina"},
      {"player", &Panel::playerName, "Abcdefghijklmnopqrstu", "Abcdefghijklmnop"},
      {"session", &Panel::sessionName, "Dust*Bowl?", "DustBowl"},
      {"session", &Panel::sessionName, "Abcdefghijklmnopqrstuvwxyz0123", "Abcdefghijklmnopqrstuvwxy"},
      // Addresses keep their colons and slashes.
      {"address", &Panel::connectInfo, "10.0.0.7:29470", "10.0.0.7:29470"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    CQMpConnectField& f = panel->*(c.member);
    // The fields already hold the names derived from the pilot, which would otherwise stand in
    // front of the typed text and use up its length.
    clear(f);
    type(f, c.typed);
    EXPECT_STREQ(f.GetText(), c.kept);
  }
}

TEST_F(ConnectPanel, ClickingAFieldEndsEditingInTheOthers) {
  CQMpConnectField* fields[] = {&panel->playerName, &panel->sessionName, &panel->connectInfo};
  for (CQMpConnectField* clicked : fields) {
    clicked->OnClick();
    // All three fields are compared after each click, so a field that kept its focus from the
    // previous round fails here as well as one that did not gain it.
    for (CQMpConnectField* f : fields) EXPECT_EQ(f->focus != 0, f == clicked);
  }
  // The last field clicked still has the focus at this point, so disconnecting has to take it
  // away.
  panel->Connect(false);
  for (CQMpConnectField* f : fields) EXPECT_EQ(f->focus, 0);
}

TEST_F(ConnectPanel, PilotFillsTheFieldsAndOnlyTheSocketProviderIsOffered) {
  EXPECT_STREQ(panel->playerName.GetText(), "Orvel");
  EXPECT_STREQ(panel->sessionName.GetText(), "Orvel's Game");
  ASSERT_EQ(panel->maxPlayersList.Count(), 7);
  EXPECT_EQ(panel->maxPlayersList.items.front().text, "2");
  EXPECT_EQ(panel->maxPlayersList.CurrentValue(), 8);
  // Without this check an empty list would let the loop below pass without comparing anything.
  // Each item's value is an index into the table of qNetGetConnections, not a provider kind.
  ASSERT_GT(panel->connectionList.Count(), 0);
  for (const auto& item : panel->connectionList.items)
    EXPECT_EQ(qNetGetConnections()[static_cast<size_t>(item.value)].kind, 2);
}

TEST_F(ConnectPanel, ResetAndConnectSetTheControls) {
  // After the reset: only the connection can be chosen.
  EXPECT_EQ(panel->connectBox.checked, 0);
  // Adding the two enabled flags checks both arrows at once: 2 means both can be used, 0 means
  // neither.
  EXPECT_EQ(panel->connectionList.leftToggle.enabled + panel->connectionList.rightToggle.enabled, 2);
  for (CQTwoDButton* b : std::initializer_list<CQTwoDButton*>{&panel->hostButton, &panel->answerButton,
                                                               &panel->dialButton, &panel->findButton,
                                                               &panel->joinButton, &panel->connectInfo})
    EXPECT_EQ(b->enabled, 0);
  EXPECT_EQ(panel->InfoText(0), Panel::kMsgPickConnection);
  EXPECT_EQ(panel->InfoText(1), Panel::kMsgCheckConnect);
  EXPECT_EQ(panel->ConnectInfoLabel(), 0);

  panel->Connect(true);
  EXPECT_EQ(MpConnectionKind(), 2);
  EXPECT_NE(panel->Connection(), nullptr);
  EXPECT_EQ(panel->connectBox.checked, 1);
  EXPECT_EQ(panel->connectionList.leftToggle.enabled + panel->connectionList.rightToggle.enabled, 0);
  EXPECT_EQ(panel->hostButton.enabled, 1);
  EXPECT_EQ(panel->findButton.enabled, 1);
  EXPECT_EQ(panel->connectInfo.enabled, 1);
  EXPECT_EQ(panel->joinButton.enabled, 0);
  EXPECT_EQ(panel->dialButton.enabled, 0);
  EXPECT_EQ(panel->ConnectInfoLabel(), Panel::kMsgIpAddress);
  EXPECT_EQ(panel->InfoText(0), Panel::kMsgTcpInfo1);
  EXPECT_EQ(panel->InfoText(1), Panel::kMsgTcpInfo2);
  EXPECT_TRUE(panel->Idle());

  // Unchecking the box disconnects.
  panel->connectBox.OnClick();
  // The click goes through the check box itself, so this covers the way from the box to the
  // disconnect, not just Connect(false).
  EXPECT_EQ(panel->Connection(), nullptr);
  EXPECT_EQ(panel->connectionList.leftToggle.enabled + panel->connectionList.rightToggle.enabled, 2);
}

// Searches at the hub of the test's name: names of at most 21 characters.
TEST_F(ConnectPanel, PollTiming) {
  hostSession("Basalt Flats", "Ysolde", kMpSessionOpen, MpLobbyVersionNumber());
  search();
  EXPECT_FLOAT_EQ(panel->PollTimer(), Panel::kFirstPoll);
  panel->Update(0.4f);
  // 0.5 less 0.4 is not exactly 0.1 in float arithmetic, hence the tolerance.
  EXPECT_NEAR(panel->PollTimer(), 0.1f, 1e-5f);
  // The first enumeration is still connecting: the next frame polls again.
  panel->Update(0.1f);
  EXPECT_FLOAT_EQ(panel->PollTimer(), 0.0f);
  // A frame of no length is enough, because the timer has already run out; what counts is that
  // another Update takes place.
  panel->Update(0.0f);
  // An answer: the next poll is 3 s away, and the session is listed.
  EXPECT_FLOAT_EQ(panel->PollTimer(), Panel::kPollInterval);
  panel->Update(2.5f);
  EXPECT_FLOAT_EQ(panel->PollTimer(), 0.5f);
  // Stopping the search resets the panel.
  panel->OnCommand(Panel::kFindGame, 1, 0);
  // The find command works as a switch: sent while a search runs, it ends the search and drops the
  // connection too.
  EXPECT_EQ(panel->Connection(), nullptr);
  EXPECT_TRUE(panel->Idle());
}

TEST_F(ConnectPanel, SessionLines) {
  const uint32_t v = MpLobbyVersionNumber();
  hostSession("Basalt Flats", "Ysolde", kMpSessionOpen, v, 6);
  hostSession("Cinder Rim", "Tamsk", kMpSessionLocked, v);
  hostSession("Gorse Hollow", "Brannoc", kMpSessionInGame, v);
  search();
  ASSERT_TRUE(listed(3));
  std::vector<std::string> shown = lines();
  // The order in which the sessions answer is not part of the check, so the lines are sorted
  // before they are compared.
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"Basalt Flats <Player Count: 1 of 6>", "Cinder Rim <Game Locked>",
                                             "Gorse Hollow <Game in Progress>"}));
  // Picking the locked session leaves JOIN disabled; an open one enables it.
  const int locked = panel->sessionList.SelectByText("Cinder Rim <Game Locked>");
  // The text is looked up because the row can differ from run to run; a negative result would mean
  // that the line is not in the list.
  ASSERT_GE(locked, 0);
  panel->OnCommand(Panel::kSessions, 10, locked);
  EXPECT_EQ(panel->joinButton.enabled, 0);
  const int open = panel->sessionList.SelectByText("Basalt Flats <Player Count: 1 of 6>");
  panel->OnCommand(Panel::kSessions, 10, open);
  EXPECT_EQ(panel->joinButton.enabled, 1);
  // A refresh keeps the selection by name.
  panel->FillSessions(qNetSessionCount());
  // The refilled list may put the session on another row, so the text of the selected row is
  // compared and not its number.
  ASSERT_GE(panel->sessionList.Selected(), 0);
  EXPECT_EQ(panel->sessionList.items[static_cast<size_t>(panel->sessionList.Selected())].text,
            "Basalt Flats <Player Count: 1 of 6>");
  EXPECT_EQ(panel->joinButton.enabled, 1);
}

TEST_F(ConnectPanel, JoinRefusals) {
  const uint32_t v = MpLobbyVersionNumber();
  struct Case {
    const char* why;
    uint32_t status, version;
    const char* name;
    // Requests expected on the state stack. Empty means that the player stays at the panel;
    // "Pop:1" is the same request that cancelling makes, so a version mismatch leaves multiplayer.
    std::vector<std::string> requests;
    int32_t message;  // 0: no box
  };
  // The versions are unsigned: with v at 0, v - 1 would wrap round to 4294967295 and the host
  // would count as newer, not older.
  std::vector<Case> cases = {
      {"locked", kMpSessionLocked, v, "Orvel", {}, 0},
      {"name taken", kMpSessionOpen, v, "Ysolde", {}, Panel::kMsgNameInUse},
      {"newer host", kMpSessionOpen, v + 1, "Orvel", {"Pop:1"}, Panel::kMsgVersionNew},
  };
  // A build numbered 0 has no older version.
  if (v > 0) cases.push_back({"older host", kMpSessionOpen, v - 1, "Orvel", {"Pop:1"}, Panel::kMsgVersionOld});
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    platTestAnswerBoxes({});
    const size_t boxesBefore = platTestBoxLog().size();
    stack->ClearRequests();
    // Each case hosts under a new name, "Quarry 1", "Quarry 2" and so on, so a line from an
    // earlier case cannot satisfy the wait below. That wait also selects the row it finds, which
    // gives the join command its session.
    const std::string session = std::string("Quarry ") + std::to_string(++n);
    nettest::Peer& host = hostSession(session.c_str(), "Ysolde", c.status, c.version);
    panel->playerName.SetText(c.name);
    search();
    ASSERT_TRUE(mesh->until([&] {
      qNetPump(-1, 0);
      panel->Update(Panel::kPollInterval);
      return panel->sessionList.SelectByText((session + (c.status == kMpSessionLocked ? " <Game Locked>"
                                                                                      : " <Player Count: 1 of 8>"))
                                                 .c_str()) >= 0;
    }));
    // The command is sent directly, even for the locked session whose JOIN button is disabled, so
    // the refusal has to come from the panel's handling of the command.
    panel->OnCommand(Panel::kJoin, 1, 0);
    EXPECT_EQ(qNetGetLocalPlayer(), 0u);
    EXPECT_EQ(stack->Described(), c.requests);
    EXPECT_EQ(state->RequestedPanel(), CQMultiplayerState::kConnectPanel);
    const std::vector<std::string> texts = boxTexts();
    if (c.message) {
      ASSERT_EQ(texts.size(), boxesBefore + 1);
      EXPECT_EQ(texts.back(), qLocText(c.message));
    } else {
      EXPECT_EQ(texts.size(), boxesBefore);
    }
    // The panel lets go of its connection before the host is removed and the network layer is shut
    // down. Starting that layer again gives the next case a clean list of sessions.
    panel->Connect(false);
    mesh->remove(host);
    qNetShutdown();
    ASSERT_EQ(qNetInit(&nettest::kTestApp), 0);
  }
}

TEST_F(ConnectPanel, JoinEntersLobby) {
  hostSession("Basalt Flats", "Ysolde", kMpSessionOpen, MpLobbyVersionNumber(), 5);
  // The blanks around the name must be gone by the time the player is created, as the check
  // against "Orvel" shows.
  panel->playerName.SetText("  Orvel ");
  search();
  ASSERT_TRUE(listed(1));
  panel->sessionList.Select(0);
  panel->OnCommand(Panel::kJoin, 1, 0);
  ASSERT_NE(qNetGetLocalPlayer(), 0u);
  EXPECT_STREQ(qNetGetPlayerName(qNetGetLocalPlayer()), "Orvel");
  EXPECT_EQ(panel->SessionMaximum(), 5u);
  EXPECT_EQ(state->RequestedPanel(), CQMultiplayerState::kLobbyPanel);
  EXPECT_TRUE(state->Reentry());
  // The panel was reset on the way.
  EXPECT_EQ(panel->Connection(), nullptr);
}

TEST_F(ConnectPanel, HostNeedsASessionNameAndCarriesTheVersion) {
  panel->Connect(true);
  // Blanks alone count as no name. Emptying the field matters, because the pilot has already
  // supplied a usable session name.
  panel->sessionName.SetText("   ");
  panel->OnCommand(Panel::kHost, 1, 0);
  ASSERT_FALSE(platTestBoxLog().empty());
  EXPECT_EQ(platTestBoxLog().back().text, qLocText(Panel::kMsgNeedSessionName));
  EXPECT_FALSE(qNetIsHost());

  panel->sessionName.SetText(" Ember Vale ");
  // Selects by value, not by row: with the list starting at 2, the value 4 stands on row 2.
  panel->maxPlayersList.SelectByValue(4);
  panel->OnCommand(Panel::kHost, 1, 0);
  ASSERT_TRUE(qNetIsHost());
  QNetSessionInfo info{};
  info.index = -1;
  ASSERT_TRUE(qNetGetSessionSettings(&info));
  EXPECT_STREQ(qNetGetSessionNameBuffer(), "Ember Vale");
  EXPECT_EQ(info.maxPlayers, 4u);
  // The host publishes its version number in this slot of the session's user data.
  EXPECT_EQ(info.user[1], MpLobbyVersionNumber());
  EXPECT_STREQ(qNetGetPlayerName(qNetGetLocalPlayer()), "Orvel");
  EXPECT_EQ(state->RequestedPanel(), CQMultiplayerState::kLobbyPanel);
}

TEST_F(ConnectPanel, CancelLeavesMultiplayer) {
  panel->Connect(true);
  // Cancelling while connected must do two things: close the connection and ask the state stack to
  // leave multiplayer.
  panel->OnCommand(Panel::kCancel, 1, 0);
  EXPECT_EQ(stack->Described(), std::vector<std::string>{"Pop:1"});
  EXPECT_EQ(panel->Connection(), nullptr);
  EXPECT_EQ(stack->NetworkOn(), 0);
}

}  // namespace
