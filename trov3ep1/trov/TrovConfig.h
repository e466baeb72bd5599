// Trov configurations (loadouts): what is mounted on one chassis, with the
// mass, critical-slot and armour rules, the binary form kept in per-chassis
// stores and export files, and the compact network record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Inventory.h"
#include "TrovLib.h"

constexpr int kTrovConfigVersion = 16;
constexpr int kTrovArmourLocations = 11;
constexpr int kTrovCriticalTotal = 78;
constexpr int kTrovFixedCriticals = 21;
constexpr int kTrovNetHeaderBytes = 52;
constexpr int kTrovNetItemBytes = 12;
// Longest configuration name a file or record may hold; longer ones are refused.
constexpr int32_t kTrovConfigNameMax = 1024;
// Longest export file name (without folder and extension); longer ones are cut.
constexpr int kTrovExportNameMax = 200;

// Critical slots of a critical location (1-8; -1 the whole vehicle).
int TrovCriticalSlotsAt(int location);
// Internal structure points of an armour location (0-10) for the chassis.
int TrovLibGetInternalStructure(int chassis, int location);
float ArmourPointsFromTons(int armourTech, float tons, bool ferro);

class CQTrovConfig : public CQInventory {
 public:
  CQTrovConfig(int chassis, const char* name);
  explicit CQTrovConfig(const CQTrovConfig& source);
  ~CQTrovConfig() override = default;
  CQTrovConfig& operator=(const CQTrovConfig&) = delete;

  static CQTrovConfig* CreateFromFile(const char* name, CQInvReader& in);

  CQInventoryItem* AddItem(const CQInventoryItem* key, int n) override;
  CQInventoryItem* AddAmmo(int weapon, int n) override;
  // AddAmmo with the weapon's tons per unit given: the units go into the
  // first bin of that weapon that stays within one ton with them, else into
  // a new bin of n units.
  CQInventoryItem* AddAmmoBins(int weapon, int n, float tonsPerUnit);
  CQInventoryItem* AddEquipment(int type, int variant, int n) override;
  CQInventoryItem* AddWeapon(int weapon, int variant) override;
  bool RemoveItem(const CQInventoryItem* key, int n) override;
  bool RemoveEquipment(int type, int variant) override;
  void ClearEquipmentAssignments();

  float GetTonnage(int category) const;
  int CountWeapons() const;
  int CountHeatSinks() const;
  int CountJumpJets() const;
  int GetJumpJetLimit() const;
  int CountEquipment(int type, int variant) const;

  int GetFerroSlots() const;
  int GetEndoSteelSlots() const;
  int GetEngineSlots() const;
  int UpdateCriticals();
  int GetFreeCriticals() const;
  int GetFreeCriticalsAt(int location) const;
  int GetUsedCriticalsAt(int location) const;

  int GetArmourPoints(int location) const;
  void SetArmourPoints(int location, int points);
  void DistributeArmour(int chassis);

  bool IsValid(bool checkChecksum) const;
  static CQTrovConfig* Validate(const char* name, const CQTrovConfig* source, CQInventory* inventory,
                                bool remove);

  int Write(PlatFile file);  // bytes written, -1 when a write failed
  bool Read(PlatFile file);
  bool Read(CQInvReader& in);
  uint32_t ComputeChecksum() const;
  std::vector<uint8_t> BuildNetRecord() const;
  // Null when the record is shorter than its size word, its size is not a
  // header plus whole item records, or its chassis is unknown.
  static CQTrovConfig* CreateFromNetRecord(const uint8_t* record, size_t length);

  bool WriteExport(PlatFile file);
  static CQTrovConfig* ReadExport(PlatFile file);
  // "configs\<name>.t3c", written beside and renamed into place; false for a
  // name that is empty, holds a separator or "..", or when writing fails.
  bool SaveExportFile(const char* name);
  static CQTrovConfig* ImportFile(const char* name);
  // Through the load/save dialog in "configs": false or null when cancelled or failing.
  bool Export();
  static CQTrovConfig* Import();

  const char* Name() const { return name.c_str(); }

  int32_t chassis = -1;
  std::string name;
  uint8_t user = 0;
  uint8_t flags[2] = {0, 0};  // flags[0]: hidden from the lab's list
  uint8_t modified = 0;
  uint8_t endoSteel = 0;
  CQTrovEngine engine;
  float armourTons = 0.0f;
  int32_t armourTech = 3;
  uint8_t ferro = 0;
  int32_t armour[kTrovArmourLocations] = {};
  int32_t sinkTech = 2;
  int32_t sinkCount = 10;
  uint8_t sinkDouble = 0;
  float handling[6] = {0.0f, 1.2566368f, 0.0f, 0.5f, 1.3f, 3.0f};
  uint32_t checksum = 0;
  int32_t freeTotal = 0;
  int32_t freeAt[9] = {};

 private:
  void RecomputeArmour(const CQInventoryItem* item);
  bool ReadBody(CQInvReader& in, bool oldForm);
};

class CQTrovConfigStore {
 public:
  CQTrovConfigStore(int chassis, int reserve);
  ~CQTrovConfigStore();
  CQTrovConfigStore(const CQTrovConfigStore&) = delete;
  CQTrovConfigStore& operator=(const CQTrovConfigStore&) = delete;

  bool Load();
  // Writes "configs\<chassis>.kx3" beside and renames it into place.
  bool Save();
  CQTrovConfig* FindByName(const char* name) const;
  int IndexOf(const CQTrovConfig* config) const;
  bool Add(CQTrovConfig* config);
  bool Remove(CQTrovConfig* config);
  void Clear();
  static bool ClampRange(CQTrovEngine* engine, int low, int high);

  int Count() const { return static_cast<int>(configs_.size()); }
  CQTrovConfig* At(int i) const { return i >= 0 && i < Count() ? configs_[static_cast<size_t>(i)] : nullptr; }
  int Reserved() const { return reserve_; }

 private:
  int32_t reserve_;
  int32_t chassis_;
  std::vector<CQTrovConfig*> configs_;
};
