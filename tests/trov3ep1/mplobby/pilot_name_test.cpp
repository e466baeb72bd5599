// A lobby-launched game's pilot: the lobby's player name names a pilot file
// only once it is a plain name, and the file stays in the pilots folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../game/game_support.h"
#include "MpLobby.h"
#include "Pilot.h"

namespace {

class MpLobbyPilotFiles : public gametest::GameFiles {};

TEST_F(MpLobbyPilotFiles, ALobbyNameFindsOrCreatesAPilotInsideThePilotsFolder) {
  struct Case {
    const char* lobbyName;
    const char* pilot;  // null: none
  };
  const std::vector<Case> cases = {
      {"Vessa Korlin", "Vessa Korlin"},
      {"..\\..\\Vessa", "....Vessa"},
      {"../../../outside", "......outside"},
      {"Grell*?", "Grell"},
      {"..", nullptr},
      {"  ", nullptr},
  };
  for (const Case& c : cases) {
    CQPilot* pilot = MpLobbyPilot(c.lobbyName);
    if (!c.pilot) {
      EXPECT_EQ(pilot, nullptr) << c.lobbyName;
      continue;
    }
    ASSERT_NE(pilot, nullptr) << c.lobbyName;
    EXPECT_STREQ(pilot->Name(), c.pilot);
    EXPECT_TRUE(std::filesystem::exists(pilotPath(c.pilot))) << c.lobbyName;
  }
  // The same name again finds the pilot made before.
  EXPECT_EQ(MpLobbyPilot("Vessa Korlin"), PilotFind("Vessa Korlin"));
  // Nothing was written beside the game folder.
  for (const auto& e : std::filesystem::directory_iterator(tree.root()))
    EXPECT_TRUE(e.path().filename() == "game" || e.path().filename() == "data" || e.path().filename() == "config")
        << e.path();
}

}  // namespace
