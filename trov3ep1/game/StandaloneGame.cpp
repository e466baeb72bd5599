// The standalone mission list and the standalone record.
#include "StandaloneGame.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Pilot.h"
#include "TrovConfig.h"
#include "TrovLib.h"
#include "qloc.h"
#include "qrdr.h"

namespace {
constexpr int kMsgPrimaryConfig = 3872;
// Folder numbers run from 1; database numbers are one lower, which is why DatabaseName takes
// folder - 1.
constexpr int kStandaloneFolders = 7;
// A slot list takes at least its count word.
constexpr int64_t kSlotListBytes = 4;

// Owns its entries: StandaloneMissionFree deletes them, so a pointer taken from this list dies at
// the next scan. The record therefore stores an index and looks the entry up through Entry().
std::vector<StandaloneMission*> gMissions;

// The mission number of "readersa<M>.qbd" (0 when there is none).
int missionNumberOf(const char* fileName) {
  // p ends up behind the last slash of either kind, so a name with or without folders is accepted.
  const char* p = fileName;
  for (const char* q = fileName; *q; ++q)
    if (*q == '\\' || *q == '/') p = q + 1;
  if (strncasecmp(p, "readersa", 8) != 0) return 0;
  p += 8;
  // "readersa12.qbd" gives 12. A character other than a digit before the dot gives 0, and so does
  // a further digit once m has passed 100000, which keeps m * 10 far from overflowing.
  int m = 0;
  for (; *p && *p != '.'; ++p) {
    if (*p < '0' || *p > '9' || m > 100000) return 0;
    m = m * 10 + (*p - '0');
  }
  return m;
}
}  // namespace

// ---- the mission list ----

const char* StandaloneMission::DatabaseName() const { return TrovLibGetDatabaseName(folder - 1); }

// The result is true even when nothing could be read; a failed read shows as a null info, so test
// info before using it, as the node getters do.
bool StandaloneMission::Open() {
  Close();
  archive = qRdrOpenArchive(path.c_str(), 0);
  // The AI paths lie under the database's own data folder.
  char extra[256];
  std::snprintf(extra, sizeof extra, "..\\data\\%s\\qrdr\\aipath\\sa%d", DatabaseName(), static_cast<int>(mission));
  info = qRdrReadFile("sainfo.qrd", extra);
  return true;
}

void StandaloneMission::Close() {
  info = qRdrFree(info);
  archive = nullptr;
}

QRdrNode* StandaloneMission::GetObjectivesNode() { return info ? qRdrFindKey(info, "objectives") : nullptr; }
QRdrNode* StandaloneMission::GetBriefingNode() { return info ? qRdrFindKey(info, "briefing") : nullptr; }
QRdrNode* StandaloneMission::GetEnvironmentNode() { return info ? qRdrFindKey(info, "environment") : nullptr; }

std::vector<StandaloneMission*>& StandaloneMissionList() { return gMissions; }

void StandaloneMissionFree() {
  for (StandaloneMission* m : gMissions) delete m;
  gMissions.clear();
}

// Works folder by folder: collects the mission numbers, sorts them, then reads each archive's
// sainfo.qrd. Entries from before the call are deleted first.
int StandaloneMissionScan() {
  StandaloneMissionFree();
  for (int n = 1; n <= kStandaloneFolders; ++n) {
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "qbd\\c%d\\readersa*.qbd", n);
    std::vector<int> numbers;
    PlatFindData found;
    if (PlatFind* find = platFindFirst(pattern, &found)) {
      do {
        // A name without a usable number goes in as 0 and is dropped by the m <= 0 test below.
        if (!found.folder) numbers.push_back(missionNumberOf(found.name));
      } while (platFindNext(find, &found));
      platFindClose(find);
    }
    // Sorting the numbers puts mission 2 before mission 10, whatever order the file search
    // delivers.
    std::sort(numbers.begin(), numbers.end());
    for (int m : numbers) {
      if (m <= 0) continue;
      char path[64];
      std::snprintf(path, sizeof path, "qbd\\c%d\\readersa%d.qbd", n, m);
      CQArchive* archive = qRdrOpenArchive(path, 0);
      if (!archive) continue;
      QRdrNode* tree = qRdrReadFile("sainfo.qrd", nullptr);
      const char* name = tree ? qRdrGetString(tree, "db_name") : nullptr;
      // An archive without a db_name is left out of the list. Both db_name and db_verbose hold
      // text names, not texts; when the lookup finds nothing the entry gets an empty string.
      if (name) {
        StandaloneMission* entry = new StandaloneMission;
        entry->path = path;
        const char* title = qLocTextByName(name);
        entry->title = title ? title : "";
        const char* verbose = qRdrGetString(tree, "db_verbose");
        const char* description = verbose ? qLocTextByName(verbose) : nullptr;
        entry->description = description ? description : "";
        qRdrGetInt(tree, "order", &entry->order);
        entry->folder = n;
        entry->mission = m;
        gMissions.push_back(entry);
      }
      // The tree goes only now, because name and verbose were taken from it.
      qRdrFree(tree);
      qRdrCloseArchive(archive);
    }
  }
  // Being stable, the sort keeps the folder and number sequence among missions that share the same
  // order value.
  std::stable_sort(gMissions.begin(), gMissions.end(),
                   [](const StandaloneMission* a, const StandaloneMission* b) { return a->order < b->order; });
  return static_cast<int>(gMissions.size());
}

// ---- the record ----

CQStandaloneGame::CQStandaloneGame(CQPilot* pilot) : CQGameType(pilot) {
  SelectMission(0);
  firstSlot.SetConfig(firstSlot.config, nullptr, false);
}

CQStandaloneGame::~CQStandaloneGame() { ClearMissionSlots(); }

// slots points at one of the deleted lists, so it must be cleared with them. Until
// OpenMissionArchive sets it again, GetTrovSlot falls back to the base class.
void CQStandaloneGame::ClearMissionSlots() {
  for (CQTrovSlotList* list : missionSlots) delete list;
  missionSlots.clear();
  slots = nullptr;
}

// Null for an empty list and for a selection beyond its end, which a loaded record can hold, so
// callers have to test the result.
StandaloneMission* CQStandaloneGame::Entry() const {
  return selected >= 0 && selected < static_cast<int>(gMissions.size()) ? gMissions[static_cast<size_t>(selected)]
                                                                        : nullptr;
}

const char* CQStandaloneGame::GetMissionTitle() { return Entry() ? Entry()->title.c_str() : nullptr; }
const char* CQStandaloneGame::GetMissionDescription() { return Entry() ? Entry()->description.c_str() : nullptr; }

// The sequence of writes is the file format, and ReadFromFile must take the values in the same
// order. The first failed write stops the rest.
bool CQStandaloneGame::WriteToFile() {
  CQPilot* p = owner;
  bool ok = CQGameType::WriteToFile() && p->Put32(selected) && p->Put32(bestReached) &&
            p->Put32(static_cast<int32_t>(missionSlots.size()));
  for (size_t i = 0; ok && i < missionSlots.size(); ++i) ok = missionSlots[i]->Write(p);
  return ok;
}

bool CQStandaloneGame::ReadFromFile() {
  CQPilot* p = owner;
  if (!CQGameType::ReadFromFile()) return false;
  int32_t n = 0;
  if (p->Get32(&selected) && p->Get32(&bestReached) && p->GetCount(&n, kSlotListBytes, "mission slot list count")) {
    // The old lists are dropped only after the count has been read.
    ClearMissionSlots();
    for (int32_t i = 0; i < n; ++i) {
      CQTrovSlotList* list = new CQTrovSlotList;
      // Stored before it is read, so the record owns the list even when Read fails.
      missionSlots.push_back(list);
      if (!list->Read(p)) break;
    }
  }
  // The selection is kept as stored: the mission list may not be scanned yet.
  return !p->Damaged();
}

// With five missions, index 7 selects 4 and answers true, -2 selects 0 and answers true, and 3 is
// taken as it is and answers false. An empty list resets the selection to 0 and answers false.
bool CQStandaloneGame::SelectMission(int index) {
  const int count = static_cast<int>(gMissions.size());
  if (count == 0) {
    selected = 0;
    return false;
  }
  bool corrected = false;
  if (index > count - 1) {
    index = count - 1;
    corrected = true;
  } else if (index < 0) {
    index = 0;
    corrected = true;
  }
  selected = index;
  return corrected;
}

// bestReached is an index, so 2 means three available missions. The list size caps it, since a
// stored record may reach further than the present list.
int CQStandaloneGame::GetAvailableCount() const {
  const int count = static_cast<int>(gMissions.size());
  return bestReached + 1 < count ? bestReached + 1 : count;
}

bool CQStandaloneGame::CompleteMission() {
  // Must come before the selection moves, as Entry() then gives the next mission.
  if (StandaloneMission* e = Entry()) e->Close();
  // On the last listed mission the index is pulled back to the same mission, and the true result
  // tells the caller that none follows.
  bool corrected = SelectMission(selected + 1);
  if (selected > bestReached) bestReached = selected;
  if (owner) owner->Save();
  return corrected;
}

const char* CQStandaloneGame::GetMissionName() {
  // One buffer serves all records, and the next call overwrites it.
  static char name[32];
  std::snprintf(name, sizeof name, "sa%d", GetMissionIndex());
  return name;
}

CQTrovSlot* CQStandaloneGame::GetTrovSlot(int index) {
  if (!slots) return CQGameType::GetTrovSlot(index);
  if (slots->Count() == 0) slots->slots.push_back(new CQTrovSlot(-1, nullptr, 0));
  if (index < 0) return nullptr;
  // Index 0 is served even without lancemates; a lancemateCount of 2 allows 0 to 2, as far as the
  // list has them.
  return index < slots->Count() && index <= lancemateCount ? slots->At(index) : nullptr;
}

int CQStandaloneGame::GetSlotCount() {
  if (!slots) return 1;
  return slots->Count() < lancemateCount + 1 ? slots->Count() : lancemateCount + 1;
}

bool CQStandaloneGame::OpenMissionArchive() {
  if (gMissions.empty()) return false;
  // A stored selection may lie outside the present list. Correcting it here is what makes the
  // unguarded Entry() calls below valid.
  SelectMission(selected);
  Entry()->Open();
  items.Clear();
  QRdrNode* salvage = Entry()->info ? qRdrFindKey(Entry()->info, "salvage") : nullptr;
  if (salvage) {
    items.ReadFromReader(salvage);
  } else {
    const char* primary = qLocText(kMsgPrimaryConfig);
    items.AddTrovByName(16, primary ? primary : "");
  }
  while (static_cast<int>(missionSlots.size()) <= selected) missionSlots.push_back(new CQTrovSlotList);
  // The loop above has grown missionSlots far enough for this index. slots only borrows the list;
  // missionSlots keeps owning it.
  slots = missionSlots[static_cast<size_t>(selected)];
  // Equipment already in configured slots comes out of the stock filled above, so it is not
  // counted twice. This needs slots to be set first, because GetTrovSlot reads from it.
  for (int i = 0; i < GetUsedSlotCount(); ++i) {
    CQTrovSlot* slot = GetTrovSlot(i);
    if (!slot || !slot->config) continue;
    items.RemoveAll(slot->config);
    items.RemoveChassis(slot->config->chassis);
  }
  return true;
}

void CQStandaloneGame::OnMissionUnload() {
  if (StandaloneMission* e = Entry()) e->Close();
}

void CQStandaloneGame::ClearEntryFlags() {
  if (slots) slots->ResetMissionVehicles();
}

// Takes ownership of slot on every path: it is either appended or deleted. Index 0 means list
// place 1, so with one slot in the list index 0 appends. Where the place is taken, the existing
// slot takes over missionVehicle, and the configuration only if it had none.
void CQStandaloneGame::SetSlotConfig(int index, CQTrovSlot* slot, const CQTrovConfig* config) {
  if (!slot || !slots) {
    delete slot;
    return;
  }
  if (slots->Count() == index + 1) {
    slot->SetConfig(config, &items, true);
    if (config) items.RemoveChassis(config->chassis);
    slots->slots.push_back(slot);
    return;
  }
  if (CQTrovSlot* existing = slots->At(index + 1)) {
    existing->missionVehicle = slot->missionVehicle;
    if (!existing->config) existing->SetConfig(config, &items, true);
  }
  delete slot;
}
