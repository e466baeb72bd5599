// Standalone missions: single missions delivered as archives beside the
// campaign databases, found by a scan at start-up and played in order.
#pragma once

#include <string>
#include <vector>

#include "GameType.h"

class CQArchive;

struct StandaloneMission {
  ~StandaloneMission() { Close(); }
  // Opens the archive and reads its "sainfo.qrd"; answers true.
  bool Open();
  void Close();
  QRdrNode* GetObjectivesNode();
  QRdrNode* GetBriefingNode();
  QRdrNode* GetEnvironmentNode();
  // The database name of the mission's folder (folder N is database N - 1).
  const char* DatabaseName() const;

  std::string path;
  std::string title;
  std::string description;
  CQArchive* archive = nullptr;
  QRdrNode* info = nullptr;
  int32_t order = 0;
  int32_t folder = 0;
  int32_t mission = 0;
};

// Scans "qbd\c1" .. "qbd\c7" for standalone missions, replacing the list;
// answers how many were found.
int StandaloneMissionScan();
std::vector<StandaloneMission*>& StandaloneMissionList();
void StandaloneMissionFree();

class CQStandaloneGame : public CQGameType {
 public:
  explicit CQStandaloneGame(CQPilot* pilot);
  ~CQStandaloneGame() override;

  const char* GetMissionTitle() override;
  const char* GetMissionDescription() override;
  bool WriteToFile() override;
  bool ReadFromFile() override;
  int GetType() override { return 5; }
  CQTrovSlot* GetTrovSlot(int index) override;
  int GetSlotCount() override;
  int GetMissionIndex() override { return Entry() ? Entry()->mission : 0; }
  int GetDatabase() override { return Entry() ? Entry()->folder - 1 : -1; }
  const char* GetMissionName() override;
  bool OpenMissionArchive() override;
  void OnMissionUnload() override;
  QRdrNode* GetBriefingNode() override { return Entry() ? Entry()->GetBriefingNode() : nullptr; }
  QRdrNode* GetObjectivesNode() override { return Entry() ? Entry()->GetObjectivesNode() : nullptr; }
  QRdrNode* GetEnvironmentNode() override { return Entry() ? Entry()->GetEnvironmentNode() : nullptr; }

  // True when the index had to be corrected.
  bool SelectMission(int index);
  int GetAvailableCount() const;
  bool CompleteMission();
  void SetLancemateCount(int n) { lancemateCount = n; }
  void ClearEntryFlags();
  void SetSlotConfig(int index, CQTrovSlot* slot, const CQTrovConfig* config);

  // The selected mission's entry, looked up in the list each time so that a
  // new scan never leaves the record holding a freed entry.
  StandaloneMission* Entry() const;

  int32_t selected = 0;
  int32_t bestReached = 0;
  CQTrovSlotList* slots = nullptr;
  int32_t lancemateCount = 0;
  std::vector<CQTrovSlotList*> missionSlots;

 private:
  void ClearMissionSlots();
};
