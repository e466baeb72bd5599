// The instant-action record: set-up choices, extra vehicle slots, the
// progression table and the battle counters.
#include "InstantActionGame.h"

#include <cstdio>

#include "GameState.h"
#include "Pilot.h"
#include "Vehicle.h"
#include "TrovConfig.h"
#include "TrovLib.h"
#include "qent.h"
#include "qloc.h"
#include "qrdr.h"

namespace {
constexpr int kMsgModeName = 268;
}  // namespace

// The extra slots are allocated once and live as long as the record. Chassis -1 marks them empty,
// and AddSlot refills them in place instead of replacing the pointers.
CQInstantActionGame::CQInstantActionGame(CQPilot* pilot) : CQGameType(pilot) {
  items.FillWithEverything();
  for (CQTrovSlot*& slot : extraSlots) slot = new CQTrovSlot(-1, nullptr, 0);
}

CQInstantActionGame::~CQInstantActionGame() {
  for (CQTrovSlot* slot : extraSlots) delete slot;
}

const char* CQInstantActionGame::GetModeName() { return qLocText(kMsgModeName); }

// ReadFromFile takes the values in this same order. The mode, the wave, the scenario and the extra
// slots are not stored.
bool CQInstantActionGame::WriteToFile() {
  CQPilot* p = owner;
  const int32_t counters[] = {playerKills, lancemateKills, enemyKills, attackWins,
                              attackLosses, defendWins,     defendLosses, bestWave};
  bool ok = CQGameType::WriteToFile();
  for (int32_t v : counters) ok = ok && p->Put32(v);
  ok = ok && p->Put32(selection1) && p->Put32(selection2) && p->Put32(startWave);
  for (int32_t v : allyChoices) ok = ok && p->Put32(v);
  for (int32_t v : enemyChassis) ok = ok && p->Put32(v);
  for (int32_t v : enemyConfigs) ok = ok && p->Put32(v);
  return ok;
}

bool CQInstantActionGame::ReadFromFile() {
  CQPilot* p = owner;
  if (!CQGameType::ReadFromFile()) return false;
  int32_t* const fields[] = {&playerKills, &lancemateKills, &enemyKills, &attackWins, &attackLosses,
                             &defendWins,  &defendLosses,   &bestWave,   &selection1, &selection2,
                             &startWave};
  // Single reads are not checked; only the damage mark at the end decides the answer.
  for (int32_t* f : fields) p->Get32(f);
  for (int32_t& v : allyChoices) p->Get32(&v);
  for (int32_t& v : enemyChassis) p->Get32(&v);
  for (int32_t& v : enemyConfigs) p->Get32(&v);
  return !p->Damaged();
}

CQTrovSlot* CQInstantActionGame::GetTrovSlot(int index) {
  if (index == 0) return &firstSlot;
  if (index >= 1 && index <= kInstantActionExtraSlots) return extraSlots[index - 1];
  return nullptr;
}

// Counts the first slot and the allied extras directly after it, stopping at the first one that is
// not allied. With a slot count of 4 and allied flags 1, 0, 1 the answer is 2, so the third extra
// is left out until RemoveUnusedSlots closes the gap.
int CQInstantActionGame::GetUsedSlotCount() {
  int n = GetSlotCount();
  for (int i = 0; i < n - 1 && i < kInstantActionExtraSlots; ++i)
    if (!allied[i]) return 1 + i;
  return n;
}

// The static buffer is overwritten by the next call, for any record.
const char* CQInstantActionGame::GetMissionName() {
  static char name[32];
  std::snprintf(name, sizeof name, "ia%d", static_cast<int>(mission));
  return name;
}

void CQInstantActionGame::SetDatabase(int id) {
  database = id;
  // The progression table is chosen by database name, so a change of database in mode 2 needs a
  // reload. SetMode and SetScenario reload for the same reason.
  if (mode == 2) LoadProgression();
}

void CQInstantActionGame::SetMode(int m) {
  mode = m;
  if (mode == 2) LoadProgression();
}

void CQInstantActionGame::SetScenario(int databaseId, int missionNumber) {
  database = databaseId;
  mission = missionNumber;
  if (mode == 2) LoadProgression();
}

// Clamps the count and leaves the slots and their allied flags as they are.
void CQInstantActionGame::SetExtraSlotCount(int n) {
  extraSlotCount = n < 0 ? 0 : n > kInstantActionExtraSlots ? kInstantActionExtraSlots : n;
}

// Fills the next free slot and returns it, still owned by the record; null when all are taken.
CQTrovSlot* CQInstantActionGame::AddSlot(int chassis, bool isAllied, const CQTrovConfig* config, int value) {
  if (extraSlotCount >= kInstantActionExtraSlots) return nullptr;
  CQTrovSlot* slot = extraSlots[extraSlotCount];
  slot->vehicle = nullptr;
  // Set before SetConfig, which compares the configuration's chassis with the slot's.
  slot->chassis = chassis;
  slot->SetConfig(config, nullptr, false);
  slot->value = value;
  allied[extraSlotCount] = isAllied ? 1 : 0;
  ++extraSlotCount;
  return slot;
}

bool CQInstantActionGame::IsSlotUsed(int index) const {
  if (index == 0) return true;
  if (index >= 1 && index <= kInstantActionExtraSlots) return allied[index - 1] != 0;
  return false;
}

// Drops the extras that are not allied and closes the gaps in order. Going from the back, each
// shift moves only slots already kept. Flags 1, 0, 1 become 1, 1 with a count of 2.
void CQInstantActionGame::RemoveUnusedSlots() {
  for (int i = extraSlotCount - 1; i >= 0; --i) {
    if (allied[i]) continue;
    for (int j = i; j + 1 < extraSlotCount; ++j) {
      // CopyFrom clears the vehicle pointer, so a slot that moves down loses its link to a
      // vehicle.
      extraSlots[j]->CopyFrom(*extraSlots[j + 1]);
      allied[j] = allied[j + 1];
    }
    --extraSlotCount;
    // The vacated slot goes back to the empty state the constructor gave it, ready for AddSlot.
    CQTrovSlot* last = extraSlots[extraSlotCount];
    last->SetConfig(nullptr, nullptr, false);
    last->chassis = -1;
    last->value = 0;
    last->missionVehicle = 0;
    last->vehicle = nullptr;
    allied[extraSlotCount] = 0;
  }
}

// An unknown wave has size 0, and GetWaveChassis and GetWaveConfig rely on that to reject a bad
// wave number along with a bad entry.
int CQInstantActionGame::GetWaveSize(int w) const {
  return w >= 0 && w < static_cast<int>(waves.size()) ? static_cast<int>(waves[static_cast<size_t>(w)].size()) : 0;
}

int CQInstantActionGame::GetWaveChassis(int w, int entry) const {
  if (entry < 0 || entry >= GetWaveSize(w)) return -1;
  return waves[static_cast<size_t>(w)][static_cast<size_t>(entry)].chassis;
}

int CQInstantActionGame::GetWaveConfig(int w, int entry) const {
  if (entry < 0 || entry >= GetWaveSize(w)) return 0;
  return waves[static_cast<size_t>(w)][static_cast<size_t>(entry)].config;
}

int CQInstantActionGame::GetWaveLimit() const {
  int last = GetLastWaveIndex();
  return last < bestWave ? last : bestWave;
}

// The wave is compared one lower than its number: with a last index of 4, wave 5 still goes on and
// wave 6 is over.
bool CQInstantActionGame::IsProgressionOver() const { return mode == 2 && GetLastWaveIndex() < wave - 1; }

// If the file is missing, or has a list neither for the database nor under "default", the waves
// loaded before stay in place.
void CQInstantActionGame::LoadProgression() {
  QRdrNode* tree = qRdrReadFile("ia_progression.qrd", nullptr);
  if (!tree) return;
  QRdrNode* list = qRdrFindKey(tree, GetDatabaseName());
  if (!list || list->type != kQRdrList) list = qRdrFindKey(tree, "default");
  if (list && list->type == kQRdrList) {
    // Element 0 of a list is not data, hence the - 1 here and the + 1 on each index. A size of 4
    // means 3 waves, at elements 1 to 3.
    const int nWaves = qRdrListSize(list) - 1;
    waves.assign(static_cast<size_t>(nWaves), {});
    for (int w = 0; w < nWaves; ++w) {
      QRdrNode* waveNode = &list->value.list[w + 1];
      // A malformed wave stays empty but keeps its place, so the later waves keep their numbers.
      if (waveNode->type != kQRdrList) continue;
      const int nEntries = qRdrListSize(waveNode) - 1;
      std::vector<WaveEntry>& entries = waves[static_cast<size_t>(w)];
      // Entries start as chassis -1, so one that is not readable still counts in the wave's size.
      entries.assign(static_cast<size_t>(nEntries), WaveEntry{-1, 0});
      for (int e = 0; e < nEntries; ++e) {
        QRdrNode* entry = &waveNode->value.list[e + 1];
        if (entry->type != kQRdrList || qRdrListSize(entry) < 3) continue;
        const char* name = nullptr;
        if (qRdrNodeString(&entry->value.list[1], &name) && name)
          entries[static_cast<size_t>(e)].chassis = TrovLibFindChassis(name);
        qRdrNodeInt(&entry->value.list[2], &entries[static_cast<size_t>(e)].config);
      }
    }
  }
  qRdrFree(tree);
}

// Moves the count into one total and zeroes it, so booking the same vehicle again adds nothing.
// The player is tested first because the player's vehicle normally passes the lancemate test too.
void CQInstantActionGame::BookKills(int chassis, int32_t* kills, bool player, bool lancemate) {
  if (!kills || chassis == -1 || *kills == 0) return;
  if (player)
    playerKills += *kills;
  else if (lancemate)
    lancemateKills += *kills;
  else
    enemyKills += *kills;
  *kills = 0;
}

void CQInstantActionGame::BookKill(CQVehicle* vehicle) {
  if (!vehicle) return;
  CQVehicle* player = GamePlayerVehicle();
  // One shared team bit is enough: masks 3 and 1 match. Without a player vehicle all kills go to
  // the enemy total.
  const bool lancemate = player && (vehicle->teamMask & player->teamMask) != 0;
  BookKills(VehicleChassisId(vehicle), VehicleKillCount(vehicle), vehicle == player, lancemate);
}

// Books the vehicles still in the entity list; those already booked one by one have a count of 0
// and add only what they scored since.
void CQInstantActionGame::BookStandingKills() {
  for (CQEntity* e : qEntList().Entities())
    if (auto* target = dynamic_cast<CQTargetable*>(e))
      if (CQVehicle* vehicle = target->AsVehicle()) BookKill(vehicle);
}
