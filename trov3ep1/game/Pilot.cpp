// Pilots, the pilot list and the pilot file.
#include "Pilot.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "CampaignGame.h"
#include "GameState.h"
#include "InstantActionGame.h"
#include "MultiplayerGame.h"
#include "SandboxGame.h"
#include "StandaloneGame.h"
#include "TrainingGame.h"
#include "TrovUtil.h"
#include "CameraManager.h"
#include "Detail.h"
#include "DevTools.h"
#include "Hud.h"
#include "Trov.h"
#include "Vehicle.h"
#include "Weapon.h"
#include "qeff.h"
#include "qutl_qar.h"

namespace {
constexpr int kMsgGameName = 5;
constexpr int kMsgReplaceSavedGame = 4019;
// The smallest campaign record: the base form (a slot without configuration
// and an empty item list), its fixed fields, four empty item lists, an empty
// lance and no persistent names.
constexpr int64_t kCampaignRecordMinBytes = 20 + 33 + 16 + 4 + 4;

// Owns its pilots: PilotLoad and PilotCreate add them, PilotDelete and PilotFreeAll take them out
// and delete them.
std::vector<CQPilot*> gPilots;

std::string pilotFileName(const char* name) {
  // A full name needs 7 + 63 + 4 characters and the terminator, 75 bytes, so the 95 here leave
  // room. A longer name would be cut, not overrun the buffer.
  char path[kPilotNameMax + 32];
  std::snprintf(path, sizeof path, "pilots\\%s.kx3", name ? name : "");
  return path;
}

// The header of the file at path, when it has one.
bool readHeader(const char* path, int32_t words[3]) {
  PlatFile f = platFileOpenRead(path);
  if (f == kPlatFileInvalid) return false;
  uint8_t b[12];
  uint32_t got = 0;
  // A file shorter than the 12 header bytes counts as having no header, and words is then left
  // untouched.
  bool ok = platFileRead(f, b, sizeof b, &got) && got == sizeof b;
  platFileClose(f);
  for (int i = 0; ok && i < 3; ++i) words[i] = static_cast<int32_t>(qUtlGetLE32(b + 4 * i));
  return ok;
}
}  // namespace

CQPilot* CurrentPilot = nullptr;

std::vector<CQPilot*>& PilotList() { return gPilots; }

// ---- the file-record base ----

CQPilotFile::~CQPilotFile() {
  // CQPilot::CloseFile sets the handle back to invalid, so a pilot that closed its file is not
  // closed a second time here.
  if (file != kPlatFileInvalid) platFileClose(file);
}

// ---- CQPilot ----

CQPilot::CQPilot(const char* pilotName) {
  std::snprintf(name, sizeof name, "%s", pilotName ? pilotName : "");
  // A pilot has a campaign record from the start; SetGameType and PilotForCampaignMission call
  // campaigns.back() without testing for an empty list.
  campaigns.push_back(new CQCampaignGame(this, 1));
  current = campaigns[0];
  instantAction = std::make_unique<CQInstantActionGame>(this);
  multiplayer = std::make_unique<CQMultiplayerGame>(this);
  training = std::make_unique<CQTrainingGame>(this);
  standalone = std::make_unique<CQStandaloneGame>(this);
  sandbox = std::make_unique<CQSandboxGame>(this);
}

// The save must come first, while the records it writes still exist. Code that must leave the disk
// alone clears dirty before deleting, as PilotLoad and DeleteFiles do.
CQPilot::~CQPilot() {
  if (dirty) Save();
  CloseFile();
  for (CQCampaignGame* record : campaigns) delete record;
}

// The text lives in one buffer shared by all pilots and is overwritten by the next call, so
// callers copy it into their own string before asking again.
const char* CQPilot::GetFileName() const {
  static std::string shared;
  shared = pilotFileName(name);
  return shared.c_str();
}

void CQPilot::CloseFile() {
  if (file != kPlatFileInvalid) platFileClose(file);
  file = kPlatFileInvalid;
  reader_.reset();
  ended_ = false;
}

// On success the file stays open with the reader just past the header, where ReadBody goes on. The
// third header word must be present, but its value is not checked.
bool CQPilot::OpenFile() {
  if (file != kPlatFileInvalid) return false;
  const std::string path = GetFileName();
  file = platFileOpen(path.c_str(), PlatAccess::ReadWrite, PlatDisposition::OpenExisting);
  if (file == kPlatFileInvalid) return false;
  damaged_ = false;
  ended_ = false;
  int32_t words[3] = {0, 0, 0};
  bool read = Get32(&words[0]) && Get32(&words[1]) && Get32(&words[2]);
  if (read && words[0] == format && words[1] == version) return true;
  // Another version's file is left exactly as it is.
  std::fprintf(stderr, "%s: not a pilot file of format %d version %d; it is left as it is\n", path.c_str(),
               static_cast<int>(format), static_cast<int>(version));
  CloseFile();
  return false;
}

bool CQPilot::WriteHeader() {
  if (file == kPlatFileInvalid || platFileSeek(file, 0, PlatSeek::Begin) != 0) return false;
  return Put32(format) && Put32(version) && Put32(reserved);
}

bool CQPilot::Save() {
  if (file != kPlatFileInvalid) return false;
  platMakeFolder("pilots");
  const std::string path = GetFileName();
  int32_t words[3];
  // A file there with an unreadable or foreign header blocks the save. The pilot stays dirty, so
  // its changes still count as unsaved.
  if (platPathExists(path.c_str()) && (!readHeader(path.c_str(), words) || words[0] != format || words[1] != version)) {
    std::fprintf(stderr, "%s: not a pilot file of this version; pilot \"%s\" is not saved over it\n", path.c_str(),
                 name);
    dirty = 1;
    return false;
  }
  // The old file stays whole until the new one is complete; a failure at any step before the
  // replacement costs only the temporary file.
  const std::string temp = path + ".new";
  file = platFileOpen(temp.c_str(), PlatAccess::ReadWrite, PlatDisposition::CreateAlways);
  if (file == kPlatFileInvalid) {
    std::fprintf(stderr, "%s: cannot be written; pilot \"%s\" is not saved\n", temp.c_str(), name);
    dirty = 1;
    return false;
  }
  // The failure flag is sticky and would make every Put of this save fail if an earlier save had
  // set it.
  writeFailed_ = false;
  bool ok = WriteHeader() && WriteBody();
  // Closed before the swap, so this pilot holds no handle on the temporary file while it is being
  // renamed.
  CloseFile();
  if (ok && platReplaceFile(temp.c_str(), path.c_str()) == PlatStatus::Ok) return true;
  platDeleteFile(temp.c_str());
  // WriteBody clears dirty once the records are written, so a failed replacement has to set it
  // again.
  dirty = 1;
  std::fprintf(stderr, "%s: writing failed; the file there is kept\n", path.c_str());
  return false;
}

// The records carry no tags here, so this order must match the one in WriteBody exactly.
bool CQPilot::ReadBody() {
  damaged_ = false;
  CQGameType* const ordered[] = {training.get(), multiplayer.get(), instantAction.get(), sandbox.get(),
                                 standalone.get()};
  for (CQGameType* record : ordered)
    if (!record->ReadFromFile()) return false;
  int32_t n = 0;
  // A file that ends before the count is still good: the pilot keeps the campaign its constructor
  // made. A count too large for the rest is damage: with 200 bytes left, 200 / 77 allows 2
  // records, and 3 are refused.
  if (!GetCount(&n, kCampaignRecordMinBytes, "campaign record count")) return !damaged_;
  if (n <= 0) return true;
  // The first record replaces the constructor's one and is kept without asking CanContinue, so the
  // list never becomes empty. Later records that cannot continue are dropped.
  CQCampaignGame* first = new CQCampaignGame(this);
  delete campaigns[0];
  campaigns[0] = first;
  // current pointed at the record just deleted, so it has to move to the replacement.
  current = first;
  for (int32_t i = 1; i < n && !damaged_; ++i) {
    CQCampaignGame* record = new CQCampaignGame(this);
    if (!damaged_ && record->CanContinue())
      campaigns.push_back(record);
    else
      delete record;
  }
  return !damaged_;
}

bool CQPilot::WriteBody() {
  CQGameType* const ordered[] = {training.get(), multiplayer.get(), instantAction.get(), sandbox.get(),
                                 standalone.get()};
  bool ok = true;
  for (CQGameType* record : ordered) ok = ok && record->WriteToFile();
  ok = ok && Put32(CampaignCount());
  for (CQCampaignGame* record : campaigns) ok = ok && record->WriteToFile();
  // Catches failures that NoteWrite or a Put recorded but a record's own return value did not pass
  // on.
  ok = ok && !writeFailed_;
  if (ok) dirty = 0;
  return ok;
}

bool CQPilot::DeleteFiles() {
  // The campaigns' separate save files go first, then the pilot file. Clearing dirty keeps the
  // destructor from writing the pilot back.
  for (CQCampaignGame* record : campaigns) {
    const std::string saved = record->GetSaveFileName();
    platDeleteFile(saved.c_str());
  }
  dirty = 0;
  const std::string path = GetFileName();
  return platDeleteFile(path.c_str()) == PlatStatus::Ok;
}

bool CQPilot::Rename(const char* newName) {
  const std::string clean = PilotCleanName(newName);
  if (clean.empty()) {
    std::fprintf(stderr, "pilot \"%s\": \"%s\" is not a name a pilot file can have\n", name, newName ? newName : "");
    return false;
  }
  if (clean == name) return true;
  CQPilot* other = PilotFind(clean.c_str());
  // The file layer finds names in any letter case: a name that differs only
  // in case is this pilot's own file.
  const bool ownFile = strcasecmp(clean.c_str(), name) == 0;
  bool taken = other && other != this;
  // Going from "Ace" to "ACE" would find this pilot's own files on disk and refuse, so only the
  // pilot list is checked then. For other names each campaign's save file must be free as well.
  if (!ownFile) {
    taken = taken || platPathExists(pilotFileName(clean.c_str()).c_str());
    for (CQCampaignGame* record : campaigns) {
      const std::string target = record->FormatSaveFileName(clean.c_str());
      taken = taken || platPathExists(target.c_str());
    }
  }
  if (taken) {
    std::fprintf(stderr, "pilot \"%s\": the name \"%s\" belongs to another pilot or file\n", name, clean.c_str());
    return false;
  }
  // Copied before name changes, because GetFileName builds its answer from the current name.
  const std::string oldFile = GetFileName();
  for (CQCampaignGame* record : campaigns) {
    const std::string from = record->FormatSaveFileName(name);
    const std::string to = record->FormatSaveFileName(clean.c_str());
    if (platPathExists(from.c_str())) platMoveFile(from.c_str(), to.c_str());
  }
  std::snprintf(name, sizeof name, "%s", clean.c_str());
  const std::string newFile = GetFileName();
  if (platPathExists(oldFile.c_str())) platMoveFile(oldFile.c_str(), newFile.c_str());
  Save();
  return true;
}

// An unknown selector answers null and leaves the current record as it was. Selector 1 takes the
// newest campaign; SelectCampaign reaches the others.
CQGameType* CQPilot::SetGameType(int selector) {
  CQGameType* record = nullptr;
  switch (selector) {
    case 0: record = sandbox.get(); break;
    case 1: record = campaigns.back(); break;
    case 2: record = instantAction.get(); break;
    case 3: record = multiplayer.get(); break;
    case 4: record = training.get(); break;
    case 5: record = standalone.get(); break;
    default: return nullptr;
  }
  current = record;
  return record;
}

bool CQPilot::SelectCampaign(int index) {
  if (index < 0 || index >= CampaignCount()) return false;
  current = campaigns[static_cast<size_t>(index)];
  return true;
}

// Answers true only when the campaign has no next mission. Whatever the mode, the pilot is saved.
bool CQPilot::SaveCampaign(bool advance) {
  if (!current || current->GetType() != 1) {
    Save();
    return false;
  }
  CQGameType* next = current->NextMission(advance);
  // NextMission may answer the current record itself, and then there is nothing to add. A
  // different record becomes this pilot's to keep or delete.
  if (next && next != current) {
    CQCampaignGame* record = static_cast<CQCampaignGame*>(next);
    // The list holds one record for a mission index, so a second one must replace the first or be
    // discarded.
    auto found = std::find_if(campaigns.begin(), campaigns.end(), [record](CQCampaignGame* c) {
      return c->GetMissionIndex() == record->GetMissionIndex();
    });
    if (found == campaigns.end()) {
      campaigns.push_back(record);
      current = record;
    } else if (GameMessageBox(kPlatBoxYesNo, kMsgGameName, kMsgReplaceSavedGame) == kPlatIdYes) {
      // The replaced record may be the one current points to, so current is set again right after.
      delete *found;
      *found = record;
      current = record;
    } else {
      delete record;
      current = *found;
    }
  }
  Save();
  return next == nullptr;
}

// This is the record's GetDatabase value, not its GetMissionIndex; -1 means there is no current
// record.
int CQPilot::GetCurrentMissionIndex() { return current ? current->GetDatabase() : -1; }

CQInventory* CQPilot::GetCurrentInventory() { return current ? &current->items : nullptr; }

// The cast rests on type 1 belonging to campaign records alone.
CQCampaignGame* CQPilot::GetCampaignGame() {
  return current && current->GetType() == 1 ? static_cast<CQCampaignGame*>(current) : nullptr;
}

// With own set, the record is given whatever mode is being played; without it, only while its mode
// is current. The multiplayer, training and standalone getters follow the same rule.
CQInstantActionGame* CQPilot::GetInstantActionGame(bool own) {
  if (own) return instantAction.get();
  return current && current->GetType() == 2 ? instantAction.get() : nullptr;
}

CQMultiplayerGame* CQPilot::GetMultiplayerGame(bool own) {
  if (own) return multiplayer.get();
  return current && current->GetType() == 3 ? multiplayer.get() : nullptr;
}

CQTrainingGame* CQPilot::GetTrainingGame(bool own) {
  if (own) return training.get();
  return current && current->GetType() == 4 ? training.get() : nullptr;
}

CQStandaloneGame* CQPilot::GetStandaloneGame(bool own) {
  if (own) return standalone.get();
  return current && current->GetType() == 5 ? standalone.get() : nullptr;
}

// ---- the vehicle ----

void CQPilot::SetVehicle(CQTrov* v) {
  // Only clearing saves the fire mode, and it must happen while the old vehicle is still
  // reachable. PlaceVehicle restores it on the next one.
  if (!v && vehicle)
    if (CQWeaponGroups* groups = TrovWeaponGroups(vehicle)) WeaponGroupsSaveFireMode(groups);
  vehicle = v;
}

// Answers 1 in every case, also without a vehicle, so the result does not tell whether anything
// was placed.
int CQPilot::PlaceVehicle(const QVec3& position, float heading) {
  if (!vehicle) return 1;
  TrovSnapToGround(vehicle, &position, heading);
  TrovSetInvincible(vehicle, DevMenuInvincible() || DetailGetInvincible());
  // One settling step with the first control flag off.
  TrovSetControlFlags(vehicle, 1u, false);
  TrovUpdate(vehicle, 1.0f / 30.0f);
  // The flag goes back on before the shutdown mark, so it is off for the single 1/30 second update
  // only.
  TrovSetControlFlags(vehicle, 1u, true);
  TrovMarkShutDown(vehicle, 1, true);
  if (CQWeaponGroups* groups = TrovWeaponGroups(vehicle)) WeaponGroupsRestoreFireMode(groups);
  return 1;
}

CQWeaponGroups* CQPilot::AttachVehicle(const CQTrovConfig* configuration) {
  if (!vehicle) return nullptr;
  const int camera = CameraManagerExists() ? CameraCurrentIndex() : 1;
  // The camera must not point at the vehicle while it is rebuilt.
  VehicleTakeCamera(ObserverVehicle());
  QVec3 position{0.0f, 0.0f, 0.0f};
  // These defaults stand when the vehicle gives no direction: forward (0, 0, -1) yields atan2(0,
  // 1) = 0. Facing (-1, 0, 0) yields atan2(1, 0), a quarter turn.
  QVec3 forward{0.0f, 0.0f, -1.0f};
  TrovWorldPosition(vehicle, &position);
  TrovForward(vehicle, &forward);
  // The heading the Trov is placed with turns -z toward -x.
  const float heading = std::atan2(-forward.x, -forward.z);
  CQVehicle* asVehicle = TrovAsVehicle(vehicle);
  const uint32_t team = asVehicle ? asVehicle->teamMask : 1u;
  // Position, heading, team and fire mode are all taken before the rebuild and put back after it.
  if (CQWeaponGroups* groups = TrovWeaponGroups(vehicle)) WeaponGroupsSaveFireMode(groups);
  TrovRebuild(vehicle, configuration);
  TrovSnapToGround(vehicle, &position, heading);
  if (asVehicle) {
    asVehicle->teamMask = team;
    // Bit 0 is kept out of both masks. Team 4 gets friends 4 and enemies 0xFFFFFFFA; team 1 gets
    // no friends and enemies 0xFFFFFFFE.
    asVehicle->friendMask = team & ~1u;
    asVehicle->enemyMask = ~team & ~1u;
  }
  // The masks were just rewritten, so relations worked out from the old ones no longer count as
  // current.
  teamRelationsCurrent = false;
  TrovTakeCamera(vehicle);
  if (CameraManagerExists()) {
    // Taking the camera may change the selection, so the index remembered at the start is selected
    // again.
    CameraCurrentDetach();
    CameraSelect(camera);
  }
  TrovSetLightMode(vehicle, -1);
  if (asVehicle && CameraFollowedVehicle() == asVehicle && TrovTypeHasHud(vehicle)) HudResetLayout(asVehicle);
  TrovMarkShutDown(vehicle, 1, false);
  TrovSetShutdown(vehicle, 0);
  // Asked for again after the rebuild instead of reusing the earlier pointer, which belonged to
  // the vehicle as it was.
  CQWeaponGroups* groups = TrovWeaponGroups(vehicle);
  if (groups) WeaponGroupsRestoreFireMode(groups);
  return groups;
}

void CQPilot::UpdateViewPoint() {
  QVec3 position;
  if (vehicle && TrovWorldPosition(vehicle, &position)) qEffAnimSetViewPoint(&position);
}

// ---- the open file ----

CQInvReader* CQPilot::Reader() {
  // Made on the first read and shared by all later ones, so they continue from one position.
  // CloseFile drops it, and the next file gets a new one.
  if (!reader_ && file != kPlatFileInvalid) reader_ = std::make_unique<CQInvReader>(file);
  return reader_.get();
}

bool CQPilot::NoteWrite(bool ok) {
  if (!ok) writeFailed_ = true;
  return !writeFailed_;
}

bool CQPilot::Put32(int32_t v) {
  uint8_t b[4];
  qUtlPutLE32(b, static_cast<uint32_t>(v));
  return PutBytes(b, 4);
}

bool CQPilot::Put8(uint8_t v) { return PutBytes(&v, 1); }

// The float's bit pattern is stored as a 32-bit word, so the value comes back exactly.
bool CQPilot::PutFloat(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return Put32(static_cast<int32_t>(bits));
}

bool CQPilot::PutString(const std::string& s) {
  // The length goes first and no terminator follows: "Ace" takes 4 + 3 = 7 bytes.
  return Put32(static_cast<int32_t>(s.size())) && PutBytes(s.data(), static_cast<uint32_t>(s.size()));
}

bool CQPilot::PutBytes(const void* p, uint32_t n) {
  if (writeFailed_ || file == kPlatFileInvalid) return false;
  uint32_t put = 0;
  // Zero bytes count as written without touching the file, which lets PutString store an empty
  // text.
  if (n > 0 && (!platFileWrite(file, p, n, &put) || put != n)) writeFailed_ = true;
  return !writeFailed_;
}

bool CQPilot::GetBytes(void* p, uint32_t n) {
  if (damaged_ || ended_) return false;
  CQInvReader* in = Reader();
  if (!in) return false;
  // Once a read does not fit, all later ones fail too. With 2 bytes left a Get32 fails, and a Get8
  // after it fails as well, so later fields are not filled from misplaced bytes.
  if (in->Left() < static_cast<int64_t>(n) || !in->Bytes(p, n)) {
    ended_ = true;
    return false;
  }
  return true;
}

bool CQPilot::Get32(int32_t* v) {
  uint8_t b[4];
  if (!GetBytes(b, 4)) return false;
  *v = static_cast<int32_t>(qUtlGetLE32(b));
  return true;
}

bool CQPilot::Get8(uint8_t* v) { return GetBytes(v, 1); }

bool CQPilot::GetFloat(float* v) {
  int32_t bits = 0;
  if (!Get32(&bits)) return false;
  std::memcpy(v, &bits, 4);
  return true;
}

bool CQPilot::GetString(std::string* out) {
  int32_t n = 0;
  // At least one byte per character is required, which bounds the length before memory is set
  // aside for it. On failure the caller's string is unchanged.
  if (!GetCount(&n, 1, "a text runs past the end of the file")) return false;
  std::string s(static_cast<size_t>(n), '\0');
  if (n > 0 && !GetBytes(s.data(), static_cast<uint32_t>(n))) return false;
  *out = std::move(s);
  return true;
}

bool CQPilot::GetCount(int32_t* n, int64_t minBytes, const char* what) {
  int32_t v = 0;
  if (!Get32(&v)) return false;
  CQInvReader* in = Reader();
  const int64_t left = in ? in->Left() : 0;
  // The bytes left are measured after the count itself. With 50 left and entries of 8, 50 / 8 = 6
  // passes and 7 marks the file damaged. Dividing avoids an overflowing product.
  if (v < 0 || (minBytes > 0 && static_cast<int64_t>(v) > left / minBytes)) {
    MarkDamaged(what);
    return false;
  }
  *n = v;
  return true;
}

void CQPilot::MarkDamaged(const char* what) {
  // Only the first cause is logged; what fails afterwards usually follows from it.
  if (!damaged_)
    std::fprintf(stderr, "%s: %s; the file is damaged and is not read\n", pilotFileName(name).c_str(),
                 what ? what : "bad data");
  damaged_ = true;
}

// ---- the pilot list ----

std::string PilotCleanName(const char* name) {
  if (!name) return std::string();
  // strnlen stops at 63 characters, so a name from a fixed field without a terminator is not read
  // further.
  std::string s(name, strnlen(name, kPilotNameMax));
  if (s.empty() || s == "." || s == "..") return std::string();
  // Control characters and the characters Windows bars from file names reject the whole name. The
  // unsigned cast keeps bytes from 0x80 up acceptable.
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("\\/:*?\"<>|", c)) return std::string();
  return s;
}

void PilotScanFolder() {
  platMakeFolder("pilots");
  platMakeFolder("pilots\\games");
  std::vector<std::string> names;
  PlatFindData found;
  if (PlatFind* find = platFindFirst("pilots\\*.kx3", &found)) {
    do {
      if (found.folder) continue;
      std::string n = found.name;
      // The name must be longer than the extension alone: "Ace.kx3" gives "Ace", while ".kx3" is
      // passed over.
      if (n.size() > 4 && strcasecmp(n.c_str() + n.size() - 4, ".kx3") == 0) names.push_back(n.substr(0, n.size() - 4));
    } while (platFindNext(find, &found));
    platFindClose(find);
  }
  // Sorting makes the list order independent of the order in which the folder search answers.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) PilotLoad(n.c_str());
}

CQPilot* PilotLoad(const char* name) {
  if (!name) return nullptr;
  if (CQPilot* listed = PilotFind(name)) return listed;
  // Cleaning must change nothing. A name of 70 characters would be cut to 63 and so point to
  // another file, which is why it is refused.
  if (PilotCleanName(name) != name) {
    std::fprintf(stderr, "pilot \"%s\": not a name a pilot file can have; not loaded\n", name);
    return nullptr;
  }
  CQPilot* pilot = new CQPilot(name);
  bool ok = pilot->OpenFile() && pilot->ReadBody();
  pilot->CloseFile();
  if (!ok) {
    pilot->dirty = 0;  // the file stays as it is
    delete pilot;
    return nullptr;
  }
  gPilots.push_back(pilot);
  return pilot;
}

CQPilot* PilotCreate(const char* name) {
  const std::string clean = PilotCleanName(name);
  if (clean.empty()) return nullptr;
  if (CQPilot* listed = PilotFind(clean.c_str())) return listed;
  if (platPathExists(pilotFileName(clean.c_str()).c_str())) {
    std::fprintf(stderr, "pilot \"%s\": a pilot file of that name exists and is not loaded; it is kept\n",
                 clean.c_str());
    return nullptr;
  }
  CQPilot* pilot = new CQPilot(clean.c_str());
  // The pilot is listed even if this save fails; it then stays dirty and its destructor tries
  // again.
  pilot->Save();
  gPilots.push_back(pilot);
  return pilot;
}

CQPilot* PilotFind(const char* name) {
  if (!name) return nullptr;
  // Comparing 64 characters includes the terminator of a full name. Letter case counts here,
  // unlike in the file layer.
  for (CQPilot* pilot : gPilots)
    if (std::strncmp(pilot->name, name, kPilotNameMax + 1) == 0) return pilot;
  return nullptr;
}

bool PilotDelete(const char* name) {
  CQPilot* pilot = PilotFind(name);
  if (!pilot) return true;
  // The list and CurrentPilot let go of the pilot before it is deleted, so neither is left
  // pointing at freed memory.
  gPilots.erase(std::remove(gPilots.begin(), gPilots.end(), pilot), gPilots.end());
  if (CurrentPilot == pilot) CurrentPilot = nullptr;
  pilot->DeleteFiles();
  delete pilot;
  return true;
}

void PilotFreeAll() {
  // The current pilot stays usable, also when it is the default one.
  CQPilot* fallback = PilotFind(kDefaultPilotName);
  // The default pilot loses its files too, not just its memory, unless it is the one playing.
  if (fallback && fallback != CurrentPilot) PilotDelete(kDefaultPilotName);
  std::vector<CQPilot*> kept;
  std::vector<CQPilot*> doomed;
  for (CQPilot* pilot : gPilots) {
    if (pilot == CurrentPilot)
      kept.push_back(pilot);
    else if (std::find(doomed.begin(), doomed.end(), pilot) == doomed.end())
      doomed.push_back(pilot);
  }
  gPilots = kept;
  // Deleting a dirty pilot saves it through its destructor, so these pilots keep their files.
  for (CQPilot* pilot : doomed) delete pilot;
}

int CampaignClampMission(int mission) {
  // Holds the number within 1 to CampaignMissionCount: 0 becomes 1, and anything above the count
  // becomes the count.
  return mission > CampaignMissionCount ? CampaignMissionCount : mission < 1 ? 1 : mission;
}

CQPilot* PilotForCampaignMission(int mission) {
  const int m = CampaignClampMission(mission);
  CQPilot* pilot = PilotLoad(kDefaultPilotName);
  // Creation also answers null when the default pilot's file exists but could not be loaded; the
  // caller then gets no pilot.
  if (!pilot) pilot = PilotCreate(kDefaultPilotName);
  if (!pilot) return nullptr;
  CQCampaignGame* record = pilot->campaigns.back();
  pilot->current = record;
  // Overwrites the mission number of the newest campaign instead of adding a record. CurrentPilot
  // is left for the caller to set.
  record->mission = m;
  return pilot;
}

CQVehicle* GamePlayerVehicle() { return CurrentPilot ? TrovAsVehicle(CurrentPilot->vehicle) : nullptr; }

// 0 also stands for no current pilot or no current record.
int GameTypeId() { return CurrentPilot && CurrentPilot->current ? CurrentPilot->current->GetType() : 0; }
