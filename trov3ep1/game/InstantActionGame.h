// Instant action: a quick battle set up on its screen, with waves and a
// progression table, kill and battle counters kept in the pilot file.
#pragma once

#include <string>
#include <vector>

#include "GameType.h"

class CQVehicle;

constexpr int kInstantActionExtraSlots = 10;

class CQInstantActionGame : public CQGameType {
 public:
  explicit CQInstantActionGame(CQPilot* pilot);
  ~CQInstantActionGame() override;

  const char* GetModeName() override;
  const char* GetMissionTitle() override { return scenarioName.c_str(); }
  const char* GetMissionDescription() override { return scenarioText.c_str(); }
  bool WriteToFile() override;
  bool ReadFromFile() override;
  int GetType() override { return 2; }
  CQTrovSlot* GetTrovSlot(int index) override;
  int GetSlotCount() override { return extraSlotCount + 1; }
  int GetUsedSlotCount() override;
  int GetMissionIndex() override { return mission; }
  void SetDatabase(int id) override;
  int GetDatabase() override { return database; }
  const char* GetMissionName() override;

  void SetMode(int m);
  void SetScenario(int databaseId, int missionNumber);
  void SetScenarioName(const char* s) { scenarioName = s ? s : ""; }
  void SetScenarioText(const char* s) { scenarioText = s ? s : ""; }
  void SetExtraSlotCount(int n);
  CQTrovSlot* AddSlot(int chassis, bool allied, const CQTrovConfig* config, int value);
  bool IsSlotUsed(int index) const;
  void RemoveUnusedSlots();
  int GetLastWaveIndex() const { return static_cast<int>(waves.size()) - 1; }
  int GetWaveSize(int wave) const;
  int GetWaveChassis(int wave, int entry) const;
  int GetWaveConfig(int wave, int entry) const;
  int GetWaveLimit() const;
  bool IsProgressionOver() const;
  // Adds a vehicle's kills to the counter of its side and zeroes them.
  void BookKill(CQVehicle* vehicle);
  // The same for a vehicle described directly: its chassis, its kill count
  // (zeroed), whether it is the player's and whether its team is the player's.
  void BookKills(int chassis, int32_t* kills, bool player, bool lancemate);
  // Books the kills of every vehicle still in the world, wrecks included:
  // the battle ends before the survivors' own wrecks would book theirs.
  void BookStandingKills();
  // Reloads the progression table (mode 2) from "ia_progression.qrd".
  void LoadProgression();

  struct WaveEntry {
    int32_t chassis;
    int32_t config;
  };

  int32_t selection1 = 0;
  int32_t selection2 = 0;
  int32_t allyChoices[5] = {-1, -1, -1, -1, -1};
  int32_t enemyChassis[6] = {-1, -1, -1, -1, -1, -1};
  int32_t enemyConfigs[6] = {0, 0, 0, 0, 0, 0};
  int32_t startWave = 0;
  std::vector<std::vector<WaveEntry>> waves;
  std::string scenarioName;
  std::string scenarioText;
  int32_t mode = 0;
  int32_t fieldBase = 0;
  int32_t playerKills = 0;
  int32_t lancemateKills = 0;
  int32_t enemyKills = 0;
  int32_t attackWins = 0;
  int32_t attackLosses = 0;
  int32_t defendWins = 0;
  int32_t defendLosses = 0;
  int32_t bestWave = 0;
  int32_t wave = 1;
  int32_t wavesWon = 0;
  int32_t database = -1;
  int32_t mission = 0;
  int32_t extraSlotCount = 0;
  CQTrovSlot* extraSlots[kInstantActionExtraSlots];
  uint8_t allied[kInstantActionExtraSlots] = {};
};
