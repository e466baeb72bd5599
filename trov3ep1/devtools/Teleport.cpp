/*
 * Moves the viewed vehicle to a named place, and asks for the spot, team and type of a vehicle to
 * be placed. TeleportCommand joins three sources into one list, the vehicle's own position first,
 * then the nav points, then the location file's entries, and lends it to the dialog, which edits
 * it in place. Combo items carry indices into that list, so a deleted entry is marked and not
 * erased. The placement dialog keeps a team number and a friendly, enemy or neutral choice in step
 * through the player's team masks.
 */
#include "Teleport.h"

#include <cstdio>
#include <cstring>

#include "CameraManager.h"
#include "MissionServices.h"
#include "TrovLib.h"
#include "TrovUtil.h"
#include "Vehicle.h"
#include "Waynet.h"
#include "plat_files.h"
#include "qerr.h"
#include "qin.h"
#include "qrdr.h"

namespace {

constexpr double kRadToDeg = 57.29577951308;
constexpr double kDegToRad = 0.0174532925199;
constexpr const char* kFileName = "location.qrd";
constexpr const char* kBackupName = "location.bak";
constexpr const char* kNewName = "location.qrd.new";
constexpr int kChassisCount = 25;
// Message numbers of the dialog's texts.
constexpr int kMsgTeleport = 477, kMsgProvideLocationName = 478, kMsgDeleteLocation = 479;

// Dialog 132's controls.
enum : int32_t { kEditX = 1009, kEditY = 1010, kEditZ = 1011, kEditYaw = 1012, kComboPlace = 1073, kDelete = 3 };

const ToolControlDef kTeleportLayout[] = {
    {ToolKind::kText, -1, 0, 0, 3, "x"},
    {ToolKind::kFloatEdit, kEditX, 3, 0, 10, nullptr},
    {ToolKind::kText, -1, 0, 1, 3, "y"},
    {ToolKind::kFloatEdit, kEditY, 3, 1, 10, nullptr},
    {ToolKind::kText, -1, 0, 2, 3, "z"},
    {ToolKind::kFloatEdit, kEditZ, 3, 2, 10, nullptr},
    {ToolKind::kText, -1, 0, 3, 3, "yaw"},
    {ToolKind::kFloatEdit, kEditYaw, 3, 3, 10, nullptr, -360.0f, 360.0f},
    {ToolKind::kText, -1, 14, 3, 5, "Deg."},
    {ToolKind::kCombo, kComboPlace, 20, 0, 18, nullptr},
    {ToolKind::kButton, kToolIdOk, 20, 5, 6, "OK"},
    {ToolKind::kButton, kToolIdCancel, 27, 5, 6, "Cancel"},
    {ToolKind::kButton, kDelete, 34, 5, 6, "Delete"},
};

// ---- the world the command reaches ----

bool defaultPosition(CQVehicle* v, QVec3* out) { return MissionServices().VehiclePosition(v, out); }
CQWaynet* defaultWaynet() { return MissionServices().Waynet(); }
void defaultPlace(CQVehicle* v, const QVec3* p, float heading) {
  if (v) v->SetPlacement(p, heading);
}
const TeleportWorld kDefaultWorld{CameraFollowedVehicle, defaultPosition, defaultWaynet, defaultPlace};
TeleportWorld gWorld = kDefaultWorld;

// The value's first element is a list that starts with three numbers.
bool threeNumbers(const QRdrNode* value) {
  // A reader list is indexed from 1 here and its size counts slot 0 too, so size 2 means one
  // element and three numbers need size 4.
  if (!value || value->type != kQRdrList || qRdrListSize(value) < 2) return false;
  const QRdrNode& position = value->value.list[1];
  if (position.type != kQRdrList || qRdrListSize(&position) < 4) return false;
  for (int i = 1; i <= 3; ++i) {
    const int32_t type = position.value.list[i].type;
    if (type != kQRdrInt && type != kQRdrFloat) return false;
  }
  return true;
}

void setName(TeleportLocation* entry, const char* name) {
  std::snprintf(entry->name, sizeof entry->name, "%s", name ? name : "");
}

}  // namespace

TeleportWorld TeleportSetWorld(const TeleportWorld* world) {
  TeleportWorld old = gWorld;
  gWorld = world ? *world : kDefaultWorld;
  return old;
}

// ---- the file ----

bool TeleportNameValid(const char* name) {
  // 59 characters pass and 60 fail, which leaves room for the terminator in
  // TeleportLocation::name.
  if (!name || !*name || std::strlen(name) > kTeleportNameMax) return false;
  // Bytes are read unsigned so that those above 127 are accepted: 233 would be -23 as a signed
  // char and fail the test against 32.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    if (*p == '"' || *p < 32 || *p == 127) return false;
  return true;
}

// A bad entry is skipped and the rest still load, so true means the file had the right outer
// shape, even with no usable entry in it.
bool LocationFileRead(const char* path, std::vector<TeleportLocation>* out) {
  if (!path || !out) return false;
  QRdrNode* tree = qRdrReadFile(path, nullptr);
  if (!tree) return false;
  const QRdrNode* list = nullptr;
  if (tree->type == kQRdrList && qRdrListSize(tree) == 2 && tree->value.list[1].type == kQRdrList)
    list = &tree->value.list[1];
  if (!list) {
    qRdrFree(tree);
    return false;
  }
  // Names and values alternate from slot 1: a size of 7 gives 3 pairs in slots 1-2, 3-4 and 5-6. A
  // name left over without a value is dropped by the division.
  const int32_t pairs = (qRdrListSize(list) - 1) / 2;
  for (int32_t i = 0; i < pairs; ++i) {
    const QRdrNode& key = list->value.list[2 * i + 1];
    QRdrNode* value = &list->value.list[2 * i + 2];
    if (key.type != kQRdrString || !TeleportNameValid(key.value.s)) {
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s: entry %d has no usable name", path, i + 1);
      continue;
    }
    float position[3] = {0, 0, 0};
    if (!threeNumbers(value) || !qRdrNodeFloat3(&value->value.list[1], position)) continue;
    TeleportLocation entry;
    entry.x = position[0];
    entry.y = position[1];
    entry.z = position[2];
    // The yaw is optional; without it the entry keeps 0 degrees.
    if (qRdrListSize(value) > 2) qRdrNodeFloat(&value->value.list[2], &entry.yaw);
    setName(&entry, key.value.s);
    entry.save = 1;
    out->push_back(entry);
  }
  qRdrFree(tree);
  return true;
}

// Writes the shape LocationFileRead accepts, one name and one value per line. Numbers keep one
// decimal, so 123.456 comes back as 123.5 after a write and a read.
std::string LocationFileText(const std::vector<TeleportLocation>& list) {
  std::string text = "(\n  ;; LOCATION.QRD stores teleport data for this mission.\n";
  char line[256];
  std::snprintf(line, sizeof line, "  ;; Last updated %s at %s.\n\n", __DATE__, __TIME__);
  text += line;
  for (const TeleportLocation& e : list) {
    // A name that cannot be written back as it is stays out of the file.
    if (!e.save || e.deleted || !TeleportNameValid(e.name)) continue;
    std::snprintf(line, sizeof line, "\"%s\" ( ( %8.1f %8.1f %8.1f ) %8.1f )  ;; position/yaw\n", e.name,
                  static_cast<double>(e.x), static_cast<double>(e.y), static_cast<double>(e.z),
                  static_cast<double>(e.yaw));
    text += line;
  }
  text += ")\n";
  return text;
}

bool LocationFileWrite(const std::string& folder, const std::vector<TeleportLocation>& list) {
  // The folder keeps its trailing separator, as the path splitter gives it.
  std::string dir = folder;
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  const std::string target = dir + kFileName, backup = dir + kBackupName, fresh = dir + kNewName;
  const std::string text = LocationFileText(list);
  PlatFile out = platFileOpen(fresh.c_str(), PlatAccess::Write, PlatDisposition::CreateAlways);
  uint32_t put = 0;
  // A short write counts as a failure: put must match the full text size, or a cut file would take
  // the place of the good one.
  const bool written = out != kPlatFileInvalid &&
                       platFileWrite(out, text.data(), static_cast<uint32_t>(text.size()), &put) &&
                       put == text.size();
  const bool closed = out != kPlatFileInvalid && platFileClose(out);
  if (!written || !closed) {
    if (out != kPlatFileInvalid) platDeleteFile(fresh.c_str());
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s: cannot be written", fresh.c_str());
    return false;
  }
  const bool hadOld = platPathExists(target.c_str());
  if (hadOld) {
    // The older backup goes first to free the name; one earlier generation is kept.
    platDeleteFile(backup.c_str());
    if (platMoveFile(target.c_str(), backup.c_str()) != PlatStatus::Ok) {
      platDeleteFile(fresh.c_str());
      return false;
    }
  }
  if (platMoveFile(fresh.c_str(), target.c_str()) != PlatStatus::Ok) {
    // Put the old file back, so the next teleport still finds one.
    if (hadOld) platMoveFile(backup.c_str(), target.c_str());
    platDeleteFile(fresh.c_str());
    return false;
  }
  return true;
}

// ---- dialog 132 ----

CQTeleportDialog::CQTeleportDialog(std::vector<TeleportLocation>* list)
    : CQToolDialog(132, kTeleportLayout, static_cast<int>(std::size(kTeleportLayout)), "Teleport", 40, 6),
      list_(list) {}

// The base call fills the edits from px to yawDegrees. Entry 0 is listed although it is marked
// deleted, because that mark is there to keep the current position out of the file.
bool CQTeleportDialog::OnInitDialog() {
  CQToolDialog::OnInitDialog();
  // Each item stores its list index as data, since item and list positions part once an item is
  // deleted: with entries 0 to 3, removing item 1 leaves item 1 pointing at entry 2.
  for (size_t i = 0; i < list_->size(); ++i)
    if (!(*list_)[i].deleted || i == 0) AddItem(kComboPlace, (*list_)[i].name, static_cast<intptr_t>(i));
  SetSelection(kComboPlace, 0);
  return true;
}

void CQTeleportDialog::DoDataExchange(CQToolExchange* dx) {
  dx->Float(kEditX, &px);
  dx->Float(kEditY, &py);
  dx->Float(kEditZ, &pz);
  dx->Float(kEditYaw, &yawDegrees);
}

void CQTeleportDialog::ShowEntry(int index) {
  if (index < 0) return;
  const TeleportLocation& e = (*list_)[static_cast<size_t>(ItemData(kComboPlace, index))];
  px = e.x;
  py = e.y;
  pz = e.z;
  yawDegrees = e.yaw;
  UpdateData(false);
}

// Turns the typed name and the numbers now in the edits into a new list entry. A refused name sets
// typed_ again and takes the focus back, so the check runs again when the combo next loses it.
void CQTeleportDialog::AddTypedName() {
  const std::string name = GetText(kComboPlace);
  if (name.empty()) {
    GameMessageBox(48, kMsgTeleport, kMsgProvideLocationName);
    typed_ = true;
    SetFocus(kComboPlace);
    return;
  }
  if (FindItem(kComboPlace, name.c_str()) >= 0) return;
  if (!TeleportNameValid(name.c_str())) {
    // The file keeps names in quotes: a quote or a control character would break it.
    GameMessageBoxText(48, "Teleport", "A location name may not hold quotes or control characters.");
    typed_ = true;
    SetFocus(kComboPlace);
    return;
  }
  TeleportLocation entry;
  // A separate exchange reads the edits into v, so px to yawDegrees stay as they are until OK or a
  // new selection.
  CQToolExchange dx(this, true);
  float v[4] = {0, 0, 0, 0};
  dx.Float(kEditX, &v[0]);
  dx.Float(kEditY, &v[1]);
  dx.Float(kEditZ, &v[2]);
  dx.Float(kEditYaw, &v[3]);
  entry.x = v[0];
  entry.y = v[1];
  entry.z = v[2];
  entry.yaw = v[3];
  setName(&entry, name.c_str());
  entry.save = 1;
  list_->push_back(entry);
  const int item = AddItem(kComboPlace, entry.name, static_cast<intptr_t>(list_->size() - 1));
  // Typing cleared the selection; setting it here lets Delete find the new entry.
  Control(kComboPlace)->selected = item;
  dirty = true;
}

// Marks the entry, then takes its item away. Erasing from the list would shift later entries and
// break the indices held by the other items.
void CQTeleportDialog::DeleteSelected() {
  const std::string name = GetText(kComboPlace);
  if (GameMessageBox(4, kMsgTeleport, kMsgDeleteLocation, name.c_str()) != 6) return;
  const int item = GetSelection(kComboPlace);
  if (item < 0) return;
  TeleportLocation& e = (*list_)[static_cast<size_t>(ItemData(kComboPlace, item))];
  e.deleted = 1;
  // Only a file entry leaving changes what the file holds.
  if (e.save) dirty = true;
  DeleteItem(kComboPlace, item);
  // DeleteItem leaves the combo's text alone, so the old name is cleared here.
  SetText(kComboPlace, "");
}

void CQTeleportDialog::OnCommand(int32_t id, int32_t code) {
  switch (id) {
    case kComboPlace:
      if (code == kToolSelChange) ShowEntry(GetSelection(kComboPlace));
      if (code == kToolSelChange) typed_ = false;
      if (code == kToolChanged) {
        // The text no longer names the old choice, so the selection goes; otherwise Delete would
        // act on the entry chosen before.
        Control(kComboPlace)->selected = -1;
        typed_ = true;
        dirty = true;
      }
      if (code == kToolKillFocus && typed_) {
        // Cleared before the call, because AddTypedName sets it again when it refuses the name.
        typed_ = false;
        AddTypedName();
      }
      return;
    case kEditX:
    case kEditY:
    case kEditZ:
    case kEditYaw:
      if (code == kToolChanged) dirty = true;
      return;
    case kDelete:
      if (code == kToolClicked) DeleteSelected();
      return;
    default:
      CQToolDialog::OnCommand(id, code);
  }
}

// The dialog works in degrees and the caller in radians: a yaw of 3.14159 shows as about 180. On
// Cancel neither the position, the yaw nor dirty is written, though the list keeps what was added
// or marked in the dialog.
bool TeleportDialogRun(QVec3* position, float* yaw, std::vector<TeleportLocation>* list, bool* dirty) {
  if (!position || !yaw || !list) return false;
  CQTeleportDialog dialog(list);
  dialog.px = position->x;
  dialog.py = position->y;
  dialog.pz = position->z;
  dialog.yawDegrees = static_cast<float>(*yaw * kRadToDeg);
  const int result = dialog.DoModal();
  qInFlush();
  if (result != kToolIdOk) return false;
  position->x = dialog.px;
  position->y = dialog.py;
  position->z = dialog.pz;
  *yaw = static_cast<float>(dialog.yawDegrees * kDegToRad);
  if (dirty) *dirty = dialog.dirty;
  return true;
}

void TeleportCommand() {
  CQVehicle* vehicle = gWorld.viewed ? gWorld.viewed() : nullptr;
  if (!vehicle) return;
  const char* found = qRdrFindFile(kFileName, nullptr);
  const std::string path = found ? found : "";
  std::vector<TeleportLocation> list;
  TeleportLocation current;
  setName(&current, "Current Location");
  current.deleted = 1;
  QVec3 here{0, 0, 0};
  if (gWorld.position) gWorld.position(vehicle, &here);
  current.x = here.x;
  current.y = here.y;
  current.z = here.z;
  list.push_back(current);
  std::vector<TeleportLocation> fromFile;
  if (path.empty() || !LocationFileRead(path.c_str(), &fromFile)) {
    GameMessageBoxf(48, "Teleport", "Cannot find location.qrd!");
    return;
  }
  // Files are only ever written in the folder the read file came from.
  char drive[kPlatMaxDrive] = "", dir[kPlatMaxFolder] = "";
  platPathSplit(path.c_str(), drive, dir, nullptr, nullptr);
  const std::string folder = std::string(drive) + dir;
  if (CQWaynet* net = gWorld.waynet ? gWorld.waynet() : nullptr) {
    for (int i = 0; i < net->Count(); ++i) {
      const CQNavPoint* nav = net->GetNav(i);
      if (!nav) continue;
      TeleportLocation entry;
      entry.x = nav->position.x;
      entry.y = nav->position.y;
      entry.z = nav->position.z;
      // A nav point without a name falls back to its label. Its save stays 0, so it is offered in
      // the dialog but never written to the file.
      setName(&entry, nav->name ? nav->name : nav->label);
      list.push_back(entry);
    }
  }
  list.insert(list.end(), fromFile.begin(), fromFile.end());
  QVec3 position = here;
  float yaw = 0.0f;
  bool dirty = false;
  if (TeleportDialogRun(&position, &yaw, &list, &dirty) && gWorld.place) gWorld.place(vehicle, &position, yaw);
  // dirty is set only after OK, so Cancel drops the edits together with this local list.
  if (dirty) LocationFileWrite(folder, list);
}

// ---- dialog 141 ----

namespace {

enum : int32_t {
  kPlaceX = 1200,
  kPlaceY = 1201,
  kPlaceZ = 1202,
  kPlaceHeading = 1203,
  kPlaceTeam = 1111,
  kFriendly = 1041,
  kEnemy = 1042,
  kNeutral = 1043,
  kPlaceType = 1086,
};

const ToolControlDef kPlacementLayout[] = {
    {ToolKind::kText, -1, 0, 0, 8, "x"},
    {ToolKind::kFloatEdit, kPlaceX, 8, 0, 10, nullptr},
    {ToolKind::kText, -1, 0, 1, 8, "y"},
    {ToolKind::kFloatEdit, kPlaceY, 8, 1, 10, nullptr},
    {ToolKind::kText, -1, 0, 2, 8, "z"},
    {ToolKind::kFloatEdit, kPlaceZ, 8, 2, 10, nullptr},
    {ToolKind::kText, -1, 0, 3, 8, "heading"},
    {ToolKind::kFloatEdit, kPlaceHeading, 8, 3, 10, nullptr, -360.0f, 360.0f},
    {ToolKind::kText, -1, 0, 4, 8, "team"},
    {ToolKind::kIntEdit, kPlaceTeam, 8, 4, 10, nullptr},
    {ToolKind::kRadio, kFriendly, 20, 0, 12, "friendly", 0, 0, 1},
    {ToolKind::kRadio, kEnemy, 20, 1, 12, "enemy", 0, 0, 1},
    {ToolKind::kRadio, kNeutral, 20, 2, 12, "neutral", 0, 0, 1},
    {ToolKind::kCombo, kPlaceType, 20, 4, 18, nullptr},
    {ToolKind::kButton, kToolIdOk, 20, 6, 8, "OK"},
    {ToolKind::kButton, kToolIdCancel, 30, 6, 8, "Cancel"},
};

std::vector<std::string>& typeNames() {
  static std::vector<std::string> names;
  return names;
}
bool gTypeNamesBuilt = false;

// The names are built once and kept until ResetTypeNames. The flag is set before the work, so a
// missing vehicle.qrd is not searched for again and the list then holds just the chassis names.
void buildTypeNames() {
  if (gTypeNamesBuilt) return;
  gTypeNamesBuilt = true;
  auto& names = typeNames();
  for (int c = 0; c < kChassisCount; ++c)
    if (const char* n = TrovLibGetChassisName(c)) names.emplace_back(n);
  const char* found = qRdrFindFile("vehicle.qrd", nullptr);
  QRdrNode* tree = found ? qRdrReadFile(found, nullptr) : nullptr;
  if (tree && tree->type == kQRdrList && qRdrListSize(tree) == 2 && tree->value.list[1].type == kQRdrList) {
    const QRdrNode* list = &tree->value.list[1];
    const int32_t pairs = (qRdrListSize(list) - 1) / 2;
    for (int32_t i = 0; i < pairs; ++i) {
      const QRdrNode& key = list->value.list[2 * i + 1];
      if (key.type == kQRdrString) names.emplace_back(key.value.s);
    }
  }
  if (tree) qRdrFree(tree);
}

int lowestBit(uint32_t mask) {
  for (int t = 0; t < 32; ++t)
    if (mask & (1u << t)) return t;
  return -1;
}

}  // namespace

const std::vector<std::string>& CQPlacementDialog::TypeNames() {
  buildTypeNames();
  return typeNames();
}

void CQPlacementDialog::ResetTypeNames() {
  typeNames().clear();
  gTypeNamesBuilt = false;
}

// The masks must be read before FollowTeam, which derives the radio choice from them. Without a
// player vehicle both stay 0 and each team counts as neutral.
CQPlacementDialog::CQPlacementDialog(int team)
    : CQToolDialog(141, kPlacementLayout, static_cast<int>(std::size(kPlacementLayout)), "Place Vehicle", 40, 7),
      team(team) {
  if (CQVehicle* player = MissionServices().PlayerVehicle()) {
    friendMask = MissionServices().VehicleTeamMask(player);
    enemyMask = MissionServices().VehicleEnemyMask(player);
  }
  FollowTeam();
  buildTypeNames();
}

// Sets the radio choice from the team number, the reverse of ChooseTeam. A team in both masks
// counts as friendly, one outside 0 to 31 as neutral.
void CQPlacementDialog::FollowTeam() {
  // The range test guards the shift: shifting a 32-bit value by a negative count or by 32 and more
  // is undefined.
  const bool inRange = team >= 0 && team < 32;
  if (inRange && (friendMask & (1u << team)))
    teamChoice = 0;
  else if (inRange && (enemyMask & (1u << team)))
    teamChoice = 1;
  else
    teamChoice = 2;
}

// Picks the lowest team of the chosen side. With friendMask 0b0010 and enemyMask 0b0100, friendly
// gives 1, enemy 2 and neutral 0. A side with no team gives -1.
void CQPlacementDialog::ChooseTeam(int choice) {
  teamChoice = choice;
  if (choice == 0)
    team = lowestBit(friendMask);
  else if (choice == 1)
    team = lowestBit(enemyMask);
  else
    team = lowestBit(~(friendMask | enemyMask));
}

bool CQPlacementDialog::OnInitDialog() {
  CQToolDialog::OnInitDialog();
  AddItem(kPlaceType, "None", 0);
  for (const std::string& n : typeNames()) AddItem(kPlaceType, n.c_str(), 1);
  SetSelection(kPlaceType, 0);
  return true;
}

void CQPlacementDialog::DoDataExchange(CQToolExchange* dx) {
  dx->Float(kPlaceX, &px);
  dx->Float(kPlaceY, &py);
  dx->Float(kPlaceZ, &pz);
  dx->Float(kPlaceHeading, &heading);
  dx->Int(kPlaceTeam, &team);
  dx->Radio(kFriendly, &teamChoice);
}

void CQPlacementDialog::OnCommand(int32_t id, int32_t code) {
  if ((id == kFriendly || id == kEnemy || id == kNeutral) && code == kToolClicked) {
    ChooseTeam(id - kFriendly);
    // Only the team field is refreshed; a full UpdateData would overwrite numbers typed in the
    // other edits.
    CQToolExchange dx(this, false);
    dx.Int(kPlaceTeam, &team);
    return;
  }
  if (id == kPlaceTeam && code == kToolKillFocus) {
    CQToolExchange dx(this, true);
    dx.Int(kPlaceTeam, &team);
    // Text that is not a number leaves the team and the radios as they were; OK refuses it later.
    if (!dx.Failed()) {
      FollowTeam();
      CQToolExchange back(this, false);
      back.Radio(kFriendly, &teamChoice);
    }
    return;
  }
  CQToolDialog::OnCommand(id, code);
}

// Runs from DestroyWindow while the controls still hold their state, after OK and Cancel alike.
// The type comes from the selected item, not from the combo's text. The heading turns from degrees
// to radians here, 90 to about 1.571, so it needs degrees again before another run.
void CQPlacementDialog::OnDestroy() {
  const int item = GetSelection(kPlaceType);
  typeName = item > 0 ? Control(kPlaceType)->items[static_cast<size_t>(item)].text : std::string();
  heading = static_cast<float>(heading * kDegToRad);
}

int CQPlacementDialog::Run() {
  const int result = DoModal();
  qInFlush();
  return result;
}
