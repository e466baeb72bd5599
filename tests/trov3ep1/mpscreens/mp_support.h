// What the multiplayer screen tests share: the entry screens' fixture with
// the message library, the network layer on the loopback hub, the panels'
// fixture sections, and scripted peers that host sessions.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MpConnectDialog.h"
#include "MultiplayerState.h"
#include "PilotState.h"
#include "entry_support.h"
#include "net_support.h"
#include "plat_test.h"
#include "qloc.h"
#include "qnet.h"

namespace mptest {

// The connection panel and the new-team box on the fixture pictures; every
// field carries a caption as its second label.
inline const char* kSections = R"(
MULTIPLAYER_DIALOG (
  FONTS ((0 "Sans" 12 (255 255 255)) (1 "Sans" 12 (120 120 120)))
  PRIMITIVES (
    BACKGROUND (BITMAP ("fe_back") POSITION (0 0))
    LINES1 (BITMAP ("fe_lines") POSITION (20 40))
    LINES2 (BITMAP ("fe_lines") POSITION (20 400))
    INFO_TEXT1 (TEXT "MSG_NONE" FONT 0 POSITION (340 320))
    INFO_TEXT2 (TEXT "MSG_NONE" FONT 0 POSITION (340 340)))
  BUTTONS (
    CANCEL_BUTTON (POSITION (40 440) BITMAP ("fe_btn") RADIUS 20.0 LABEL ("MSG_CANCEL" 0 0 0))
    JOIN_BUTTON (POSITION (560 440) BITMAP ("fe_btn") RADIUS 20.0 LABEL ("MSG_MP_JOIN" 0 0 0))
    HOST_BUTTON (POSITION (400 440) BITMAP ("fe_btn") RADIUS 20.0 LABEL ("MSG_MP_HOST" 0 0 0))
    ANSWER_BUTTON (POSITION (240 440) BITMAP ("fe_btn") RADIUS 20.0 LABEL ("MSG_ANSWER" 0 0 0))
    DIAL_BUTTON (POSITION (340 370) BITMAP ("fe_btn") LABEL ("MSG_DIAL" 0 0 0))
    FIND_GAME_BUTTON (POSITION (480 370) BITMAP ("fe_btn") LABEL ("MSG_FIND_GAME" 0 0 0))
    SESSION_LIST (POSITION (340 80) SIZE 8 SPACING (0 20)
                  BAR (BITMAP ("fe_bar") OFFSET (-2 0))
                  UP (POSITION (260 -20) BITMAP ("fe_arrow"))
                  DOWN (POSITION (260 180) BITMAP ("fe_arrow")))
    CONNECT_CHECKBOX (POSITION (40 100) BITMAP ("fe_arrow") LABEL ("MSG_CONNECT" 16 0 0))
    CALL_BUTTON (POSITION (200 100) BITMAP ("fe_arrow"))
    CONNECTION_LIST (POSITION (40 70) LABEL ("MSG_NONE" 0 0 0)
                     TOGGLE_LEFT (POSITION (-16 0) BITMAP ("fe_arrow"))
                     TOGGLE_RIGHT (POSITION (200 0) BITMAP ("fe_arrow")))
    PLAYER_NAME (POSITION (40 160) BITMAP ("fe_field") LABEL (("MSG_NONE" 4 2 0) ("MSG_PLAYER_NAME" 0 -16 0)))
    NEW_SESSION_NAME (POSITION (40 210) BITMAP ("fe_field")
                      LABEL (("MSG_NONE" 4 2 0) ("MSG_NEW_SESSION_NAME" 0 -16 0)))
    MAX_PLAYERS_LIST (POSITION (40 250) LABEL ("MSG_NONE" 0 0 0)
                      TOGGLE_LEFT (POSITION (-16 0) BITMAP ("fe_arrow"))
                      TOGGLE_RIGHT (POSITION (200 0) BITMAP ("fe_arrow")))
    CONNECT_INFO_EDIT (POSITION (40 320) BITMAP ("fe_field") LABEL (("MSG_NONE" 4 2 0) ("MSG_NONE" 0 -16 0)))
  ))
MULTIPLAYER_NEW_TEAM_DIALOG (
  FONTS ((0 "Sans" 12 (255 255 255)))
  PRIMITIVES (
    BOX (BITMAP ("fe_box") POSITION (170 170))
    SKIN_TEXTURES (BITMAP ("popup_box0") POSITION (180 180)))
  BUTTONS (
    CANCEL_BUTTON (POSITION (180 280) BITMAP ("fe_btn") LABEL ("MSG_CANCEL" 0 0 0))
    OK_BUTTON (POSITION (400 280) BITMAP ("fe_btn") LABEL ("MSG_OK" 0 0 0))
    NEW_TEAM_NAME_EDIT (POSITION (180 250) BITMAP ("fe_field") LABEL ("MSG_NONE" 4 2 0))
    JOIN_TEAM_CHECKBOX (POSITION (300 180) BITMAP ("fe_arrow") LABEL ("MSG_JOIN_TEAM" 16 0 0))
    SKIN_LIST (POSITION (320 210) LABEL ("MSG_NONE" 0 0 0)
               TOGGLE_LEFT (POSITION (-16 0) BITMAP ("fe_arrow"))
               TOGGLE_RIGHT (POSITION (120 0) BITMAP ("fe_arrow")))
  ))
MULTIPLAYER_HOST_DIALOG (
  FONTS ((0 "Sans" 12 (255 255 255)))
  PRIMITIVES (
    BACKGROUND (BITMAP ("fe_back") POSITION (0 0))
    LINES1 (BITMAP ("fe_lines") POSITION (20 40))
    SESSION_NAME (TEXT "MSG_NONE" FONT 0 POSITION (20 10))
    PLAYER_NAME (TEXT "MSG_NONE" FONT 0 POSITION (400 10)))
  BUTTONS (
    START_BUTTON (POSITION (560 440) BITMAP ("fe_btn") RADIUS 20.0)
    CANCEL_BUTTON (POSITION (40 440) BITMAP ("fe_btn") RADIUS 20.0)
    TROVLAB_BUTTON (POSITION (140 440) BITMAP ("fe_btn") RADIUS 20.0)
    SALVAGE_BUTTON (POSITION (240 440) BITMAP ("fe_btn") RADIUS 20.0)
    OPTIONS_BUTTON (POSITION (340 440) BITMAP ("fe_btn") RADIUS 20.0)
    LOCK_OPTIONS_BUTTON (POSITION (440 440) BITMAP ("fe_btn") RADIUS 20.0)
    GAME_TYPE (POSITION (40 50) LABEL ("MSG_NONE" 0 0 0) TOGGLE_LEFT (POSITION (-16 0) BITMAP ("fe_arrow"))
               TOGGLE_RIGHT (POSITION (160 0) BITMAP ("fe_arrow")))
    DATABASE_LIST (POSITION (40 70) LABEL ("MSG_NONE" 0 0 0) TOGGLE_LEFT (POSITION (-16 0) BITMAP ("fe_arrow"))
                   TOGGLE_RIGHT (POSITION (160 0) BITMAP ("fe_arrow")))
    SALVAGE_AWARD (POSITION (40 90) LABEL ("MSG_NONE" 0 0 0) TOGGLE_LEFT (POSITION (-16 0) BITMAP ("fe_arrow"))
                   TOGGLE_RIGHT (POSITION (160 0) BITMAP ("fe_arrow")))
    ROUNDS_LIST (POSITION (40 110) LABEL ("MSG_NONE" 0 0 0) TOGGLE_LEFT (POSITION (-16 0) BITMAP ("fe_arrow"))
                 TOGGLE_RIGHT (POSITION (160 0) BITMAP ("fe_arrow")))
    KILLS_LIST (POSITION (40 130) LABEL ("MSG_NONE" 0 0 0) TOGGLE_LEFT (POSITION (-16 0) BITMAP ("fe_arrow"))
                TOGGLE_RIGHT (POSITION (160 0) BITMAP ("fe_arrow")))
    TIME_LIST (POSITION (40 150) LABEL ("MSG_NONE" 0 0 0) TOGGLE_LEFT (POSITION (-16 0) BITMAP ("fe_arrow"))
               TOGGLE_RIGHT (POSITION (160 0) BITMAP ("fe_arrow")))
    WEIGHT_LIST (POSITION (40 170) LABEL ("MSG_NONE" 0 0 0) TOGGLE_LEFT (POSITION (-16 0) BITMAP ("fe_arrow"))
                 TOGGLE_RIGHT (POSITION (160 0) BITMAP ("fe_arrow")))
    REGEN_CHECKBOX (POSITION (40 200) BITMAP ("fe_arrow"))
    MOBILE_CHECKBOX (POSITION (40 220) BITMAP ("fe_arrow"))
    STOCK_CHECKBOX (POSITION (40 240) BITMAP ("fe_arrow"))
    AMMO_CHECKBOX (POSITION (40 260) BITMAP ("fe_arrow"))
    SELECT_CHECKBOX (POSITION (40 280) BITMAP ("fe_arrow"))
    JETS_CHECKBOX (POSITION (40 300) BITMAP ("fe_arrow"))
    RADAR_CHECKBOX (POSITION (40 320) BITMAP ("fe_arrow"))
    READY_CHECKBOX (POSITION (40 350) BITMAP ("fe_arrow"))
    JOIN_TEAM_BUTTON (POSITION (250 320) BITMAP ("fe_arrow"))
    REMOVE_TEAM_BUTTON (POSITION (250 340) BITMAP ("fe_arrow"))
    KICK_PLAYER_BUTTON (POSITION (250 360) BITMAP ("fe_arrow"))
    NEW_TEAM_BUTTON (POSITION (250 380) BITMAP ("fe_arrow"))
    PICK_SKIN_BUTTON (POSITION (250 400) BITMAP ("fe_arrow"))
    KICK_PLAYER2_BUTTON (POSITION (250 420) BITMAP ("fe_arrow"))
    TP_LIST (POSITION (250 50) SIZE 6 SPACING (0 18))
    PLAYERS_LIST (POSITION (250 180) SIZE 6 SPACING (0 18))
    SCORES_LIST (POSITION (420 50) SIZE 8 SPACING (0 16))
    CHAT_ENTER_EDIT (POSITION (420 370) BITMAP ("fe_field") LABEL ("MSG_NONE" 4 2 0))
    CHAT_TEAM_CHECKBOX (POSITION (420 400) BITMAP ("fe_arrow"))
    CHAT_REC_LIST (POSITION (420 190) SIZE 14 SPACING (0 12))
    CHAT_UP (POSITION (600 186) BITMAP ("fe_arrow"))
    CHAT_DOWN (POSITION (600 350) BITMAP ("fe_arrow"))
  ))
)";

// Base fixture for tests that need the network layer and scripted peers in one process. SetUp
// builds on EntryTest's tree in a fixed order (messages, dialog file, network layer, mesh) and
// TearDown takes it apart again. A derived fixture calls this SetUp first and this TearDown last,
// as LobbyLaunch does, so that its own objects go while the layer and the mesh still exist.
class MpScreenTest : public entrytest::EntryTest {
 protected:
  // The ASSERT lines return from this function only. A derived SetUp that calls it still runs on
  // after a failure here, and TearDown runs too, possibly with mesh still null.
  void SetUp() override {
    EntryTest::SetUp();
    // Success is 1 for this call but 0 for qNetInit below, so the two expected values must not be
    // made alike.
    ASSERT_EQ(qLocLoadLibrary("trov3Msg.dll"), 1);
    std::string file = entrytest::fixture("dialog.qrd");
    // The panels' sections are appended to the entry screens' fixture, so a single dialog.qrd
    // serves both. kSections begins with a line break, which keeps its first section on a line of
    // its own even if the fixture text ends without one.
    tree.write("game/dialog.qrd", file + kSections);
    // The layer starts with the same application id that hostSession gives its sessions. A test
    // that needs another id has to shut the layer down and bring it up itself, and its peers must
    // then host under that id.
    ASSERT_EQ(qNetInit(&nettest::kTestApp), 0);
    mesh = std::make_unique<nettest::Mesh>(PlatNetProvider::Loopback);
    // Gives the layer under test its turn while the mesh runs the peers, since both sides share
    // the test's process. The lambda captures nothing, so it holds no pointer to the fixture.
    mesh->alsoPump = [](PlatNet* waiting) {
      // When the waiting interface is the layer's own, pumping it here would handle its messages
      // in the middle of its own wait, so it is skipped.
      if (waiting != qNetGetDirectPlay()) qNetPump(-1, 0);
    };
    // The kind is set through a free function and not kept in this fixture, so it is put back to
    // -1 for each test, whatever an earlier one chose.
    MpSetConnectionKind(-1);
  }
  void TearDown() override {
    // Also reached when the layer is already down, for instance after a derived SetUp has shut it
    // and the test never brought it up again.
    qNetShutdown();
    // The peers close before the platform checks its handles.
    mesh.reset();
    qLocFreeLibrary();
    EntryTest::TearDown();
  }

  // A scripted peer hosting a session with the given name, status (user
  // word 4) and version (user word 2), with one player.
  nettest::Peer& hostSession(const char* session, const char* player, uint32_t status, uint32_t version,
                             uint32_t maxPlayers = 8) {
    // The mesh owns the peer. The returned reference holds until the peer is removed from the mesh
    // or TearDown resets it.
    nettest::Peer& p = mesh->add();
    PlatSessionDesc s;
    s.flags = kPlatSessionKeepAlive | kPlatSessionMigrateHost;
    s.application = nettest::kTestApp;
    s.maxPlayers = maxPlayers;
    // The array counts from zero while the words are numbered from one: word 2 is user[1] and word
    // 4 is user[3].
    s.user[1] = version;
    s.user[3] = status;
    s.name = session;
    // EXPECT and not ASSERT, because a fatal assertion cannot return from a function with a
    // result. After a failure the caller still gets the peer, with the test marked as failed.
    EXPECT_EQ(platNetHost(p.net, s), kPlatNetOk);
    // The session has to be hosted first, as the player is created in it. The new player's id is
    // stored in the peer for the test to use.
    EXPECT_EQ(platNetCreatePlayer(p.net, player, &p.id), kPlatNetOk);
    return p;
  }

  // The loopback hub of the test's peers (an address of at most 25
  // characters for test names of at most 21).
  static std::string hub() {
    // Null when no test is running, which gives "hub-test". Otherwise the prefix adds 4 characters
    // to the test's name, so 21 become 25. The suite is not part of it: tests of the same name in
    // two suites get the same address.
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("hub-") + (t ? t->name() : "test");
  }
  // Selects the loopback hub among the offered connections.
  static void chooseLoopback(CQCycleButton& list) {
    // An item's value, not its row, is the index into qNetGetConnections(). If row 1 holds value
    // 0, connection 0 is checked and row 1 is selected. The values are used unchecked, so each
    // must be a valid index. With no match the selection stays as it was; with several the last
    // one wins.
    for (int i = 0; i < list.Count(); ++i)
      if (qNetGetConnections()[static_cast<size_t>(list.items[static_cast<size_t>(i)].value)].name == "Loopback")
        list.Select(i);
  }

  // Held by pointer so that TearDown can close the peers at a chosen moment, before the base class
  // finishes, and not when the fixture is destroyed.
  std::unique_ptr<nettest::Mesh> mesh;
};

}  // namespace mptest
