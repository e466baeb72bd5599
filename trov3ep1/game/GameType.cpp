// The game-type base record, vehicle slots and slot lists.
#include "GameType.h"

#include <cstdio>

#include "Detail.h"
#include "Objectives.h"
#include "Pilot.h"
#include "TrovConfig.h"
#include "TrovLib.h"
#include "qrdr.h"

namespace {
// Chassis, mission vehicle, value and the has-configuration word.
constexpr int64_t kSlotBytes = 16;
}  // namespace

// ---- CQTrovSlot ----

CQTrovSlot::CQTrovSlot(int chassisId, CQTrovConfig* configuration, int slotValue)
    : chassis(chassisId), config(configuration), value(slotValue) {}

CQTrovSlot::~CQTrovSlot() { delete config; }

// The last word of the fixed part tells Read whether a configuration follows.
bool CQTrovSlot::Write(CQPilot* pilot) const {
  if (!pilot) return false;
  bool ok = pilot->Put32(chassis) && pilot->Put32(missionVehicle) && pilot->Put32(value) &&
            pilot->Put32(config ? 1 : 0);
  if (ok && config) ok = pilot->NoteWrite(config->Write(pilot->file) >= 0);
  return ok;
}

bool CQTrovSlot::Read(CQPilot* pilot) {
  if (!pilot) return false;
  int32_t hasConfig = 0;
  // Running out of data is an error only if the pilot file is marked damaged; otherwise the slot
  // counts as read.
  if (!pilot->Get32(&chassis) || !pilot->Get32(&missionVehicle) || !pilot->Get32(&value) ||
      !pilot->Get32(&hasConfig))
    return !pilot->Damaged();
  if (hasConfig == 0) return true;
  CQInvReader* in = pilot->Reader();
  // A file that ends after the fixed part leaves the slot with the configuration it had.
  if (!in || in->Left() == 0) return true;
  delete config;
  config = CQTrovConfig::CreateFromFile("temp", *in);
  return true;
}

CQTrovSlot* CQTrovSlot::Clone() const {
  CQTrovSlot* slot = new CQTrovSlot(-1, nullptr, 0);
  slot->CopyFrom(*this);
  return slot;
}

void CQTrovSlot::CopyFrom(const CQTrovSlot& other) {
  if (&other == this) return;
  // The chassis has to be set before SetConfig, which refuses a configuration of another chassis.
  chassis = other.chassis;
  value = other.value;
  missionVehicle = other.missionVehicle;
  // The vehicle belongs to the source slot's place in the mission, so a copy starts without one.
  vehicle = nullptr;
  SetConfig(other.config, nullptr, false);
  // SetConfig stores a validated copy, not the source itself, so a nonzero flags[0] is carried
  // over by hand and the criticals are updated to suit.
  if (config && other.config && other.config->flags[0]) {
    config->flags[0] = other.config->flags[0];
    config->UpdateCriticals();
  }
}

bool CQTrovSlot::SetConfig(const CQTrovConfig* newConfig, CQInventory* inventory, bool returnOld) {
  // Going on with the slot's own configuration would delete it and then copy from freed memory.
  if (newConfig && newConfig == config) return true;
  if (newConfig && newConfig->chassis != chassis) return false;
  // The old configuration goes back before it is deleted, and before Validate is handed the same
  // inventory for the new one.
  if (config && inventory && !inventory->Unlimited() && returnOld) inventory->AddTrov(config->chassis, config);
  delete config;
  config = nullptr;
  if (newConfig) config = CQTrovConfig::Validate(newConfig->Name(), newConfig, inventory, returnOld);
  return true;
}

// ---- slot lists ----

bool CQTrovSlotList::Write(CQPilot* pilot) const {
  if (!pilot || !pilot->Put32(Count())) return false;
  for (const CQTrovSlot* slot : slots)
    if (!slot->Write(pilot)) return false;
  return true;
}

bool CQTrovSlotList::Read(CQPilot* pilot) {
  int32_t n = 0;
  if (!pilot || !pilot->GetCount(&n, kSlotBytes, "vehicle slot count")) return pilot && !pilot->Damaged();
  for (int32_t i = 0; i < n; ++i) {
    CQTrovSlot* slot = new CQTrovSlot(-1, nullptr, 0);
    // The list owns the slot before it is read, so a failed read leaks nothing: Clear deletes it
    // with the others.
    slots.push_back(slot);
    if (!slot->Read(pilot)) return false;
  }
  return true;
}

void CQTrovSlotList::Clear() {
  for (CQTrovSlot* slot : slots) delete slot;
  slots.clear();
}

void CQTrovSlotList::ResetMissionVehicles() {
  for (CQTrovSlot* slot : slots) slot->missionVehicle = 0;
}

void CQTrovSlotList::Assign(const CQTrovSlotList& other) {
  // Assigning a list to itself would delete the slots about to be cloned.
  if (&other == this) return;
  Clear();
  for (const CQTrovSlot* slot : other.slots) slots.push_back(slot->Clone());
}

// ---- CQGameType ----

CQGameType::CQGameType(CQPilot* pilot) : owner(pilot), items(false), firstSlot(5, nullptr, 0) {}

CQGameType::~CQGameType() = default;

bool CQGameType::WriteToFile() { return firstSlot.Write(owner) && items.WriteBinaryFor(this); }

bool CQGameType::ReadFromFile() { return firstSlot.Read(owner) && items.ReadBinaryFor(this); }

bool CQGameType::AllowsJumpJetOption() { return !DetailGetKX2JJets(); }

const char* CQGameType::GetDatabaseName() { return TrovLibGetDatabaseName(GetDatabase()); }

// A record's own objectives node comes first; without one the mission's name is looked up in
// objectives.qrd. False means that neither source gave objectives.
bool CQGameType::ReadObjectives(char** desc, CQObjectiveList** primary, CQObjectiveList** secondary,
                                CQObjectiveList** final, CQObjectiveList** fail) {
  QRdrNode* node = GetObjectivesNode();
  QRdrNode* tree = nullptr;
  if (!node) {
    tree = qRdrReadFile("objectives.qrd", nullptr);
    if (tree) node = qRdrFindKey(tree, GetMissionName());
  }
  bool any = node && ObjectivesRead(node, desc, primary, secondary, final, fail);
  // Freed only after ObjectivesRead, because node may point into this tree. A node supplied by the
  // record is not freed here.
  qRdrFree(tree);
  return any;
}

// For campaign mission 4 the file is readerm4.qbd in the database's folder. A null record gives an
// empty path.
std::string GameMissionArchivePath(CQGameType* record) {
  if (!record) return std::string();
  char path[512];
  std::snprintf(path, sizeof path, "qbd\\%s\\reader%s.qbd", record->GetDatabaseName(), record->GetMissionName());
  return path;
}

bool CQGameType::OpenMissionArchive() {
  // A missing archive leaves the reader with the loose files.
  qRdrOpenArchive(GameMissionArchivePath(this).c_str(), 0);
  return true;
}
