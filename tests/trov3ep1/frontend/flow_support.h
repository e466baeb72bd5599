// What the mission-flow screen tests share: their fixture dialog files, a
// campaign record of the first database's mission m1 whose type a test
// chooses, and the screen test with that record as the mission's game type.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "CampaignGame.h"
#include "GameState.h"
#include "MissionLoad.h"
#include "entry_support.h"

namespace flowtest {

inline std::string flowFixture(const std::string& name) {
  return trovtest::readFile(std::string(TROV_FIXTURES_DIR) + "/flow/" + name);
}

class FlowGame : public CQCampaignGame {
 public:
  FlowGame() : CQCampaignGame(nullptr, 1) {}
  int GetType() override { return type; }
  int GetDatabase() override { return 0; }
  const char* GetMissionName() override { return "m1"; }
  int type = kGameCampaign;
};

class FlowHost : public CQMissionHost {
 public:
  CQGameType* GameType() override { return game; }
  CQGameType* game = nullptr;
};

class FlowTest : public entrytest::EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    host.game = &game;
    previous = MissionHostInstall(&host);
  }
  void TearDown() override {
    MissionHostInstall(previous);
    EntryTest::TearDown();
  }
  FlowGame game;
  FlowHost host;
  CQMissionHost* previous = nullptr;
};

}  // namespace flowtest
