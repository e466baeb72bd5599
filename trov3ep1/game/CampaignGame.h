// The campaign: a chain of ten missions, one record per mission reached.
#pragma once

#include <string>
#include <vector>

#include "GameType.h"

constexpr int CampaignMissionCount = 10;
// Version of the saved game that carries a world into the next mission.
constexpr int kCampaignSaveVersion = 2;

class CQCampaignGame : public CQGameType {
 public:
  // A new record; mission 1 starts with the new campaign's items.
  CQCampaignGame(CQPilot* pilot, int mission);
  // A record read at once from the pilot's open file.
  explicit CQCampaignGame(CQPilot* pilot);
  ~CQCampaignGame() override = default;

  const char* GetMissionTitle() override;
  const char* GetSaveFileName() override;
  bool WriteToFile() override;
  bool ReadFromFile() override;
  bool CanContinue() override;
  CQGameType* NextMission(bool advance) override;
  bool RestoreSavedGame() override;
  int GetType() override { return 1; }
  CQTrovSlot* GetTrovSlot(int index) override;
  int GetSlotCount() override;
  int GetMissionIndex() override { return mission; }
  int GetDatabase() override;
  const char* GetMissionName() override;
  int GetFieldBaseUses() override { return fieldBaseUses; }
  float GetFieldBaseRepair() override;
  virtual bool IsWorldLoaded() { return worldLoaded != 0; }

  // The saved-game name of this mission for another pilot name.
  const char* FormatSaveFileName(const char* pilotName);
  static bool UnloadFlagForMission(int mission);
  static int DatabaseForMission(int mission);
  void SetSlot(int index, CQTrovSlot* slot);
  void SetLancemateCount(int count) { lancemateCount = count; }
  void ResetSlots() { lancemates.ResetMissionVehicles(); }
  bool IsNameListed(const char* name) const;
  void AddPersistentName(const char* name);
  void CommitMissionItems();

  uint8_t flag = 0;
  CQInventory pendingSalvage;
  CQInventory lanceAtLaunch;
  CQInventory carriedSalvage;
  CQInventory missionGains;
  CQTrovSlotList lancemates;
  int32_t lancemateCount = 0;
  int32_t mission;
  int32_t fieldBaseUses = 3;
  int32_t fieldBaseUsesAtStart = 3;
  uint8_t worldLoaded = 0;
  int32_t pilotScores[4] = {0, 0, 0, 0};
  int32_t campaignScore = 0;
  std::vector<std::string> persistentNames;

 private:
  void AddStartingInventory();
};
