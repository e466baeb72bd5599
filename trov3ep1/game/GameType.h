// Game-type records: what a pilot plays in each mode (campaign, instant
// action, standalone, training, sandbox, multiplayer), the items owned there,
// the vehicles that go into the mission, and the record's part of the pilot
// file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Inventory.h"

struct QRdrNode;
class CQPilot;
class CQTrov;
class CQTrovConfig;
class CQObjectiveList;

// One vehicle that a record sends into the mission.
class CQTrovSlot {
 public:
  CQTrovSlot(int chassis, CQTrovConfig* config, int value);  // takes the configuration
  virtual ~CQTrovSlot();
  CQTrovSlot(const CQTrovSlot&) = delete;
  CQTrovSlot& operator=(const CQTrovSlot&) = delete;

  // Chassis, mission vehicle, value, has-configuration, configuration.
  virtual bool Write(CQPilot* pilot) const;
  // False only when the pilot file is damaged; a configuration that does not
  // read leaves the slot without one.
  virtual bool Read(CQPilot* pilot);

  CQTrovSlot* Clone() const;
  void CopyFrom(const CQTrovSlot& other);
  // Holds a validated copy of config (null: none). False, with nothing
  // changed, for a configuration of another chassis.
  bool SetConfig(const CQTrovConfig* config, CQInventory* inventory, bool returnOld);
  void SetVehicle(CQTrov* v) { vehicle = v; }
  // Gives the slot a chassis and configuration (config, else its own) from
  // the inventory; with free nothing is drawn from it. False when the slot
  // ends without a chassis. Built with the briefing's lance assignment.
  bool AssignFromInventory(CQInventory* inventory, bool free, const CQTrovConfig* config);

  int32_t chassis;
  CQTrovConfig* config;
  CQTrov* vehicle = nullptr;  // not owned, not saved
  int32_t value;
  int32_t missionVehicle = 0;
};

// An owned list of slots: a campaign lance, one standalone mission's vehicles.
class CQTrovSlotList {
 public:
  CQTrovSlotList() = default;
  ~CQTrovSlotList() { Clear(); }
  CQTrovSlotList(const CQTrovSlotList&) = delete;
  CQTrovSlotList& operator=(const CQTrovSlotList&) = delete;

  bool Write(CQPilot* pilot) const;
  // Appends the stored slots; false when the count is damaged.
  bool Read(CQPilot* pilot);
  void Clear();
  void ResetMissionVehicles();
  void Assign(const CQTrovSlotList& other);

  int Count() const { return static_cast<int>(slots.size()); }
  CQTrovSlot* At(int i) const { return i >= 0 && i < Count() ? slots[static_cast<size_t>(i)] : nullptr; }
  std::vector<CQTrovSlot*> slots;
};

// Mission database ids and their names.
constexpr int kDatabaseC1 = 0;
constexpr int kDatabaseT1 = 5;
constexpr int kDatabaseLab = 6;
constexpr int kDatabaseDev1 = 7;
constexpr int kDatabaseDev2 = 8;

class CQGameType {
 public:
  explicit CQGameType(CQPilot* owner);
  virtual ~CQGameType();
  CQGameType(const CQGameType&) = delete;
  CQGameType& operator=(const CQGameType&) = delete;

  virtual const char* GetModeName() { return nullptr; }
  virtual const char* GetMissionTitle() { return nullptr; }
  virtual const char* GetMissionDescription() { return nullptr; }
  virtual const char* GetSaveFileName() { return nullptr; }
  // The first slot and the items. Reading answers false only for a damaged file.
  virtual bool WriteToFile();
  virtual bool ReadFromFile();
  virtual bool CanContinue() { return true; }
  virtual CQGameType* NextMission(bool advance) { (void)advance; return nullptr; }
  virtual bool RestoreSavedGame() { return true; }
  virtual int GetType() { return -1; }
  virtual bool AnswersYes(int argument) { (void)argument; return true; }
  virtual CQTrovSlot* GetTrovSlot(int index) { return index == 0 ? &firstSlot : nullptr; }
  virtual int GetSlotCount() { return 1; }
  virtual int GetUsedSlotCount() { return GetSlotCount(); }
  virtual bool ReadObjectives(char** desc, CQObjectiveList** primary, CQObjectiveList** secondary,
                              CQObjectiveList** final, CQObjectiveList** fail);
  virtual void ReleaseObjectiveSets() {}
  virtual bool AllowsJumpJetOption();
  virtual int GetMissionIndex() { return 0; }
  virtual void SetDatabase(int id) { (void)id; }
  virtual int GetDatabase() { return -1; }
  virtual const char* GetDatabaseName();
  virtual const char* GetMissionName() { return "default"; }
  virtual int GetFieldBaseUses() { return 3; }
  virtual float GetFieldBaseRepair() { return 0.0f; }
  virtual bool OpenMissionArchive();
  virtual void OnMissionUnload() {}
  virtual QRdrNode* GetBriefingNode() { return nullptr; }
  virtual QRdrNode* GetObjectivesNode() { return nullptr; }
  virtual QRdrNode* GetEnvironmentNode() { return nullptr; }
  // Tons the force may carry into the next mission (multiplayer only).
  virtual float GetTonnageCredit() { return 0.0f; }

  CQPilot* Owner() const { return owner; }

  CQPilot* owner;
  CQInventory items;
  std::string text;
  CQTrovSlot firstSlot;
};

// "qbd\<database>\reader<mission>.qbd" for a record.
std::string GameMissionArchivePath(CQGameType* record);
