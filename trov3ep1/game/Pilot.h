// The player's pilots and their files: one record per game mode, kept in
// "pilots\<name>.kx3" (a 12-byte header, then the records in a fixed order).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Inventory.h"
#include "plat_files.h"
#include "qmath.h"

class CQGameType;
class CQCampaignGame;
class CQInstantActionGame;
class CQMultiplayerGame;
class CQTrainingGame;
class CQStandaloneGame;
class CQSandboxGame;
class CQTrov;
class CQTrovConfig;
class CQWeaponGroups;

constexpr int32_t kPilotFileFormat = 1;
constexpr int32_t kPilotFileVersion = 62;
// Characters of a name; the name field holds one more for the terminator.
constexpr int kPilotNameMax = 63;
constexpr const char* kDefaultPilotName = "DefaultPlayer";

// The file-record base: the header words and the open file.
class CQPilotFile {
 public:
  CQPilotFile() = default;
  virtual ~CQPilotFile();
  CQPilotFile(const CQPilotFile&) = delete;
  CQPilotFile& operator=(const CQPilotFile&) = delete;
  virtual bool ReadBody() { return true; }
  virtual bool WriteBody() { return true; }

  int32_t format = kPilotFileFormat;
  int32_t version = kPilotFileVersion;
  int32_t reserved = 0;
  PlatFile file = kPlatFileInvalid;
};

class CQPilot : public CQPilotFile {
 public:
  explicit CQPilot(const char* name);
  ~CQPilot() override;  // saves a dirty pilot

  const char* GetFileName() const;
  // Opens the existing file and checks its header; false (logged) for a
  // missing file, another format or version, or while a file is open.
  bool OpenFile();
  void CloseFile();
  bool WriteHeader();
  // Writes the whole file beside the old one and renames it into place;
  // false when writing failed or the file there is another version's.
  bool Save();
  // False when the file is damaged (a count or length beyond the bytes left).
  bool ReadBody() override;
  bool WriteBody() override;
  bool DeleteFiles();
  // False when the name is not a plain file name, or another pilot or file has it.
  bool Rename(const char* newName);
  CQGameType* SetGameType(int selector);
  bool SelectCampaign(int index);
  bool SaveCampaign(bool advance);
  int GetCurrentMissionIndex();
  CQInventory* GetCurrentInventory();
  CQCampaignGame* GetCampaignGame();
  CQInstantActionGame* GetInstantActionGame(bool own);
  CQMultiplayerGame* GetMultiplayerGame(bool own);
  CQTrainingGame* GetTrainingGame(bool own);
  CQStandaloneGame* GetStandaloneGame(bool own);
  CQSandboxGame* GetSandboxGame() { return sandbox.get(); }
  CQGameType* GetCurrent() const { return current; }
  // The vehicle driven in the running mission (null outside one); clearing it
  // keeps its weapon groups' fire mode for the next vehicle.
  void SetVehicle(CQTrov* v);
  CQTrov* GetVehicle() const { return vehicle; }
  // Puts the vehicle on the ground at the mission start, settled and shut down.
  int PlaceVehicle(const QVec3& position, float heading);
  // Rebuilds the vehicle in place from a configuration, keeping its camera,
  // teams and fire mode; answers its weapon groups.
  CQWeaponGroups* AttachVehicle(const CQTrovConfig* configuration);
  // Hands the vehicle's position to the effects as the viewing point.
  void UpdateViewPoint();
  // The player takes the place of a mission vehicle record: its valve
  // triggers pass to the player's AI parameters (built with the population).
  void AssumeDuties(class CQAivRecord* record, const char* name);
  const char* Name() const { return name; }
  int CampaignCount() const { return static_cast<int>(campaigns.size()); }
  CQCampaignGame* Campaign(int i) const {
    return i >= 0 && i < CampaignCount() ? campaigns[static_cast<size_t>(i)] : nullptr;
  }

  // ---- the open file, for the records' own parts ----
  // Writes fail (and keep failing) once one failed.
  bool Put32(int32_t v);
  bool Put8(uint8_t v);
  bool PutFloat(float v);
  bool PutString(const std::string& s);
  // Records a write done on the file directly; answers whether all writes held.
  bool NoteWrite(bool ok);
  // Reads stop quietly at the end of the file: fields not reached keep their
  // values. A count or length beyond the bytes left marks the file damaged.
  bool Get32(int32_t* v);
  bool Get8(uint8_t* v);
  bool GetFloat(float* v);
  bool GetString(std::string* out);
  // A count of entries of at least minBytes each; false at the end of the file
  // or (marking the file damaged) when negative or beyond the bytes left.
  bool GetCount(int32_t* n, int64_t minBytes, const char* what);
  void MarkDamaged(const char* what);
  bool Damaged() const { return damaged_; }
  // The reader over the rest of the file (null when no file is open).
  CQInvReader* Reader();

  CQTrov* vehicle = nullptr;
  char name[kPilotNameMax + 1] = {};
  uint8_t dirty = 1;
  uint8_t startShutDown = 0;
  std::vector<CQCampaignGame*> campaigns;
  CQGameType* current = nullptr;
  std::unique_ptr<CQInstantActionGame> instantAction;
  std::unique_ptr<CQMultiplayerGame> multiplayer;
  std::unique_ptr<CQTrainingGame> training;
  std::unique_ptr<CQStandaloneGame> standalone;
  std::unique_ptr<CQSandboxGame> sandbox;

 private:
  bool PutBytes(const void* p, uint32_t n);
  bool GetBytes(void* p, uint32_t n);

  std::unique_ptr<CQInvReader> reader_;
  bool damaged_ = false;
  bool ended_ = false;
  bool writeFailed_ = false;
};

// The listed pilots, in load order, and the one that plays.
std::vector<CQPilot*>& PilotList();
extern CQPilot* CurrentPilot;

// A name as a screen or a peer gives it, cut to 63 characters; "" when what is
// left is not a plain file name (empty, a separator, a wildcard, "." or "..").
std::string PilotCleanName(const char* name);
void PilotScanFolder();
CQPilot* PilotLoad(const char* name);
// Null for a bad name, or when a file of that name exists but is not listed
// (it is never overwritten).
CQPilot* PilotCreate(const char* name);
CQPilot* PilotFind(const char* name);
// Removes the pilot of that name and its files; true always.
bool PilotDelete(const char* name);
void PilotFreeAll();
int CampaignClampMission(int mission);
CQPilot* PilotForCampaignMission(int mission);
