// The campaign record, its mission chain and the saved games that carry a
// world into the next mission.
#include "CampaignGame.h"

#include <cstdio>
#include <string>

#include "CampaignStart.h"
#include "Mission.h"
#include "Pilot.h"
#include "TrovConfig.h"
#include "qloc.h"
#include "qutl_path.h"
#include "qutl_save.h"

namespace {
constexpr int kMsgMission = 541;
constexpr int kMsgPrimaryConfig = 3872;
// What one persistent name takes at least: its length word.
constexpr int64_t kNameBytes = 4;
// A full stock of 3 uses is worth 3 * 300 = 900.
constexpr float kFieldBaseUnitValue = 300.0f;
}  // namespace

// Only mission 1 fills its own inventory; the record of a later mission gets its items from
// NextMission.
CQCampaignGame::CQCampaignGame(CQPilot* pilot, int missionNumber) : CQGameType(pilot), mission(missionNumber) {
  if (mission == 1) AddStartingInventory();
}

// Mission 1 is just a placeholder until ReadFromFile sets the stored number, so no starting items
// are added here.
CQCampaignGame::CQCampaignGame(CQPilot* pilot) : CQGameType(pilot), mission(1) { ReadFromFile(); }

void CQCampaignGame::AddStartingInventory() {
  // A copy: the message's text lives in a rotating buffer that loading a
  // chassis's definition overwrites, and the later chassis were looked up
  // under another message's text.
  const char* text = qLocText(kMsgPrimaryConfig);
  const std::string primary = text ? text : "";
  for (int chassis : kCampaignStartingChassis) items.AddTrovByName(chassis, primary.c_str());
  for (int i = 0; i < 4; ++i) items.AddWeapon(31, 2);
  for (int i = 0; i < 2; ++i) items.AddWeapon(5, 2);
  for (int i = 0; i < 4; ++i) items.AddEquipment(10, 2, 1);
  items.AddAmmo(31, 1000);
  items.AddAmmo(23, 500);
  items.AddAmmo(24, 1000);
  items.AddAmmo(21, 100);
}

const char* CQCampaignGame::GetMissionTitle() {
  char buf[256] = "";
  qLocFormat(buf, sizeof buf, kMsgMission, static_cast<int>(mission));
  // The returned pointer is into text, which FormatSaveFileName also writes, so the next call of
  // either replaces the string.
  text = buf;
  return text.c_str();
}

const char* CQCampaignGame::FormatSaveFileName(const char* pilotName) {
  char buf[256];
  // Mission 4 of a pilot called Ace gives pilots\games\Ace04.kx3.
  std::snprintf(buf, sizeof buf, "pilots\\games\\%s%02d.kx3", pilotName ? pilotName : "", static_cast<int>(mission));
  text = buf;
  return text.c_str();
}

const char* CQCampaignGame::GetSaveFileName() { return FormatSaveFileName(owner ? owner->Name() : ""); }

// ReadFromFile reads the fields in this same order, so a change here needs its match there. The
// worldLoaded mark and lancemateCount are not stored.
bool CQCampaignGame::WriteToFile() {
  CQPilot* p = owner;
  bool ok = CQGameType::WriteToFile() && p->Put32(mission) && p->Put8(flag) && p->Put32(fieldBaseUses) &&
            p->Put32(fieldBaseUsesAtStart) && p->Put32(campaignScore);
  for (int i = 0; ok && i < 4; ++i) ok = p->Put32(pilotScores[i]);
  ok = ok && pendingSalvage.WriteBinaryFor(this) && carriedSalvage.WriteBinaryFor(this) &&
       lanceAtLaunch.WriteBinaryFor(this) && missionGains.WriteBinaryFor(this) && lancemates.Write(p) &&
       p->Put32(static_cast<int32_t>(persistentNames.size()));
  for (size_t i = 0; ok && i < persistentNames.size(); ++i) ok = p->PutString(persistentNames[i]);
  return ok;
}

bool CQCampaignGame::ReadFromFile() {
  CQPilot* p = owner;
  bool ok = CQGameType::ReadFromFile();
  // A read that stops early skips the fields after it but still reaches the commit below. The
  // answer comes from Damaged() alone, so a record that merely ends early is accepted.
  if (ok && p->Get32(&mission) && p->Get8(&flag) && p->Get32(&fieldBaseUses) && p->Get32(&fieldBaseUsesAtStart) &&
      p->Get32(&campaignScore)) {
    for (int i = 0; i < 4; ++i) p->Get32(&pilotScores[i]);
    ok = pendingSalvage.ReadBinaryFor(this) && carriedSalvage.ReadBinaryFor(this) &&
         lanceAtLaunch.ReadBinaryFor(this) && missionGains.ReadBinaryFor(this) && lancemates.Read(p);
    int32_t n = 0;
    if (ok && p->GetCount(&n, kNameBytes, "persistent name count")) {
      for (int32_t i = 0; i < n; ++i) {
        std::string name;
        if (!p->GetString(&name)) break;
        persistentNames.push_back(name);
      }
    }
  }
  // A record saved during a mission comes back as it stood at launch: the lance's parts return to
  // the items and the field base uses go back. Launched with 3 uses and saved with 1, it loads
  // with 3.
  CommitMissionItems();
  return !p->Damaged();
}

// True for a mission that does not go on in its predecessor's world. Missions 2, 4, 7 and 10 do go
// on in it, so NextMission saves a game for them, and each has its predecessor's database in
// DatabaseForMission.
bool CQCampaignGame::UnloadFlagForMission(int m) {
  return m == 1 || m == 3 || m == 5 || m == 6 || m == 8 || m == 9;
}

int CQCampaignGame::DatabaseForMission(int m) {
  switch (m) {
    case 1: case 2: case 5: return 0;
    case 3: case 4: case 8: return 1;
    case 6: case 7: return 2;
    case 9: case 10: return 3;
    default: return -1;
  }
}

int CQCampaignGame::GetDatabase() { return DatabaseForMission(mission); }

// The buffer is shared by all records, so the name must be used or copied before the next call.
const char* CQCampaignGame::GetMissionName() {
  static char name[32];
  std::snprintf(name, sizeof name, "m%d", static_cast<int>(mission));
  return name;
}

float CQCampaignGame::GetFieldBaseRepair() { return static_cast<float>(fieldBaseUses) * kFieldBaseUnitValue; }

// A mission that goes on in an earlier world can be continued only while its saved game exists.
bool CQCampaignGame::CanContinue() {
  return UnloadFlagForMission(mission) || qUtlFileExists(GetSaveFileName());
}

// False also means that nothing was restored because this record's world is already loaded, not
// only that the file is missing or failed.
bool CQCampaignGame::RestoreSavedGame() {
  if (worldLoaded) return false;
  std::string path = GetSaveFileName();
  if (!qUtlFileExists(path.c_str())) return false;
  return qSaveRestore(path.c_str(), kCampaignSaveVersion) != 0;
}

// Lancemate i sits at index i + 1. The index is checked against the stored lancemates, not against
// lancemateCount as in GetSlotCount.
CQTrovSlot* CQCampaignGame::GetTrovSlot(int index) {
  if (index == 0) return &firstSlot;
  if (index >= 1 && index <= lancemates.Count()) return lancemates.At(index - 1);
  return nullptr;
}

// With 3 stored lancemates and a lancemateCount of 2 this gives 3, the pilot's own slot included.
int CQCampaignGame::GetSlotCount() {
  return 1 + (lancemates.Count() < lancemateCount ? lancemates.Count() : lancemateCount);
}

// Takes ownership of slot. Here index counts lancemates from 0, unlike GetTrovSlot. Only an index
// equal to the count keeps the object; otherwise at most its missionVehicle is taken over and the
// object is deleted, so the caller must not use it afterwards.
void CQCampaignGame::SetSlot(int index, CQTrovSlot* slot) {
  if (!slot) return;
  if (index == lancemates.Count()) {
    lancemates.slots.push_back(slot);
    return;
  }
  if (CQTrovSlot* existing = lancemates.At(index)) existing->missionVehicle = slot->missionVehicle;
  delete slot;
}

bool CQCampaignGame::IsNameListed(const char* name) const {
  if (!name) return false;
  for (const std::string& n : persistentNames)
    if (n == name) return true;
  return false;
}

void CQCampaignGame::AddPersistentName(const char* name) {
  if (name) persistentNames.emplace_back(name);
}

// The lists are cleared once they are added, so a second call adds nothing twice.
void CQCampaignGame::CommitMissionItems() {
  items.AddAll(&lanceAtLaunch);
  items.AddAll(&missionGains);
  fieldBaseUses = fieldBaseUsesAtStart;
  lanceAtLaunch.Clear();
  carriedSalvage.Clear();
  missionGains.Clear();
}

// With advance, builds the next mission's record and closes this one; after mission 10 the answer
// is null. Without it, notes the state at launch and returns this same record.
CQGameType* CQCampaignGame::NextMission(bool advance) {
  const int next = mission + 1;
  const bool over = next > CampaignMissionCount;
  if (advance) {
    CQCampaignGame* record = nullptr;
    if (!over) {
      record = new CQCampaignGame(owner, next);
      record->items.Assign(&items);
      // Must come before CommitMissionItems, which clears carriedSalvage and resets the field base
      // uses that are copied below.
      record->items.AddAll(&carriedSalvage);
      for (int i = 0; i < 4; ++i) record->pilotScores[i] = pilotScores[i];
      if (CQInventory* salvage = MissionGetSalvage()) record->pendingSalvage.Assign(salvage);
      record->firstSlot.CopyFrom(firstSlot);
      record->fieldBaseUses = fieldBaseUses;
      record->campaignScore = campaignScore;
      record->lancemates.Assign(lancemates);
      if (!UnloadFlagForMission(next)) {
        // The next mission goes on in this world: keep it under the next mission's name.
        platMakeFolder("pilots");
        platMakeFolder("pilots\\games");
        std::string path = record->GetSaveFileName();
        qSaveGame(path.c_str(), kCampaignSaveVersion);
      }
      // The loaded world passes to the new record, whose RestoreSavedGame then reads no file until
      // NextMission(false) clears the mark.
      worldLoaded = 0;
      record->worldLoaded = 1;
    }
    CommitMissionItems();
    return record;
  }
  // The launch list is rebuilt from the slots each time, so launching again does not pile up
  // parts.
  carriedSalvage.Clear();
  lanceAtLaunch.Clear();
  for (int i = 0; i < GetUsedSlotCount(); ++i) {
    CQTrovSlot* slot = GetTrovSlot(i);
    if (!slot || slot->chassis == -1) continue;
    lanceAtLaunch.AddChassis(slot->chassis);
    if (slot->config) lanceAtLaunch.AddConfigItems(slot->config);
  }
  fieldBaseUsesAtStart = fieldBaseUses;
  missionGains.Clear();
  worldLoaded = 0;
  return this;
}
