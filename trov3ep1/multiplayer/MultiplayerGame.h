// The multiplayer record: the lobby's rules and the career counters that the
// pilot file keeps. The series, rosters and scoring join it with the lobby.
#pragma once

#include <string>

#include "GameType.h"

class CQMultiplayerGame : public CQGameType {
 public:
  explicit CQMultiplayerGame(CQPilot* pilot);
  ~CQMultiplayerGame() override = default;

  const char* GetModeName() override;
  const char* GetMissionTitle() override;
  const char* GetMissionDescription() override { return rosterText.c_str(); }
  bool WriteToFile() override;
  bool ReadFromFile() override;
  int GetType() override { return 3; }
  int GetSlotCount() override { return 1; }
  bool AllowsJumpJetOption() override { return jumpJets != 0; }
  int GetMissionIndex() override { return missionIndex; }
  int GetDatabase() override { return databaseId; }
  const char* GetMissionName() override;

  int32_t careerKills = 0;
  int32_t careerSuicides = 0;
  int32_t scoreLimit = 0;
  int32_t gameKind = 0;
  int32_t salvageAward = 0;
  int32_t rounds = 0;
  float timeLimit = 10.0f;
  uint8_t respawn = 1;
  uint8_t unlimitedAmmo = 0;
  uint8_t externalCameras = 0;
  uint8_t jumpJets = 1;
  uint8_t radar = 1;
  uint8_t mobileFieldBases = 0;
  int32_t databaseId = 0;
  int32_t missionIndex = 1;
  uint8_t stock = 1;
  int32_t tonnageLimit = 90;
  int32_t shotsFired = 0;
  std::string rosterText;
};
