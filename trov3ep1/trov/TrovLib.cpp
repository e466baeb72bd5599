/*
 * Answers lookups about chassis, weapons, equipment, zones and engines from fixed tables, checking
 * each index and giving a fallback value when it is out of range. TrovLibLoad opens the model
 * archive and resolves the sounds; until then model lookups return null and the sound functions
 * play nothing. Chassis definitions are read on first request and kept in the chassis table until
 * TrovLibUnload deletes them. Weapon mass and slots come from the weapon system's own types, found
 * by name. CQTrovEngine stores only a table row and an XL flag, and works out its figures from
 * them on demand.
 */
#include "TrovLib.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "GameState.h"
#include "TrovDefinition.h"
#include "Weapon.h"
#include "gcls_nodelib.h"
#include "qimg.h"
#include "qloc.h"
#include "qrdr.h"
#include "qsnd.h"
#include "qutl_qar.h"
#include "qwep.h"

// A message's text; empty while the message library has none.
const char* TrovLibText(int message) {
  const char* text = qLocText(message);
  return text ? text : "";
}

namespace {

CQNodeLibrary* s_library = nullptr;
// Indexed by the sound number in the equipment and weapon tables. Entry 0 is never filled, so
// sound number 0 is silent.
QSound* s_equipmentSounds[16] = {};
QSound* s_weaponSounds[15] = {};

bool validChassis(int id) { return id >= 0 && id < kTrovChassisCount; }
bool validWeapon(int index) { return index >= 0 && index < kTrovWeaponCount; }
bool validEquipment(int type) { return type >= 0 && type < kTrovEquipmentCount; }

// The row of the internal-structure table for the chassis's tonnage; -1 when
// the tonnage has none.
int structureRow(int chassis) {
  // Rows go up in steps of 5 tons from 10: 10 tons gives row 0, 20 gives 2 and 100 gives 18.
  // Fractions are dropped, so 12 tons also uses row 0.
  int row = static_cast<int>(TrovLibGetTonnage(chassis)) / 5 - 2;
  return row >= 0 && row < 19 ? row : -1;
}

int structureAt(int chassis, int column) {
  int row = structureRow(chassis);
  return row < 0 ? 0 : g_trovStructure[row][column];
}

// Texture group 3 is current during the lookup and is loaded only if the tree was found. The
// caller's group is put back on both paths.
gwNode* modelLookup(const char* name) {
  int32_t previous = qImgGetTextureGroup();
  qImgSetTextureGroup(3);
  gwNode* tree = TrovLibFindTree(name);
  if (tree) qImgLoadTextureGroup(3);
  qImgSetTextureGroup(previous);
  return tree;
}

// Null for an index out of range or a name the weapon system doesn't know; the callers turn that
// into 0.
QWepType* weaponType(int index) { return validWeapon(index) ? qWepFindType(g_trovWeapons[index].name) : nullptr; }

const char* const kZoneNames[16] = {nullptr, "torso", "larm", "rarm", "lthigh", "rthigh", "head", "ltorso",
                                    "rtorso", "lhand", "rhand", "lcalf", "rcalf", "lfoot", "rfoot", "hip"};
// Only zones 1 to 8 have messages; zones 9 to 15 take their fixed text from kZoneTexts.
const int32_t kZoneMessages[9] = {0, 404, 407, 408, 409, 410, 403, 406, 405};
const char* const kZoneTexts[16] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    "Left Hand", "Right Hand", "Left Calf", "Right Calf", "Left Foot", "Right Foot",
                                    "Hip"};

}  // namespace

bool TrovLibHasReaderArchive() { return qUtlVerifyArchiveFile("qbd\\reader.qbd") != 0; }

bool TrovLibLoad() {
  if (!s_library) s_library = new CQNodeLibrary();
  // The result tells only whether the archive opened. A sound that isn't found stays null and is
  // skipped when played.
  bool opened = s_library->Open("qbd\\trovlib.qbd");
  for (int i = 1; i < 16; ++i) s_equipmentSounds[i] = qSndFind(g_trovEquipmentSounds[i]);
  for (int i = 1; i < 15; ++i) s_weaponSounds[i] = qSndFind(g_trovWeaponSounds[i]);
  return opened;
}

// Pointers from TrovLibGetDefinition are no longer valid after this. Clearing the table entries
// lets a later request read the definitions again. The sounds are only forgotten, not freed, here.
bool TrovLibUnload() {
  if (s_library) {
    s_library->Close();
    delete s_library;
    s_library = nullptr;
  }
  for (ChassisInfo& c : g_trovChassis) {
    delete c.definition;  // saves the chassis's user configurations
    c.definition = nullptr;
  }
  for (QSound*& s : s_equipmentSounds) s = nullptr;
  for (QSound*& s : s_weaponSounds) s = nullptr;
  return true;
}

gwNode* TrovLibFindTree(const char* name) { return s_library ? s_library->FindTree(name) : nullptr; }

gwNode* TrovLibCopyTree(const char* name, int copyModels, int copyMode) {
  return s_library ? s_library->CopyTree(name, copyModels, copyMode) : nullptr;
}

// Variant 2 of a chassis looks up "trov_<name>_2.flt"; 0 or less looks up the plain model. An
// unknown chassis searches under the name "nottrov".
gwNode* TrovLibGetModel(int chassis, int variant) {
  char name[64];
  if (variant > 0)
    std::snprintf(name, sizeof name, "trov_%s_%d.flt", TrovLibGetChassisName(chassis), variant);
  else
    std::snprintf(name, sizeof name, "trov_%s.flt", TrovLibGetChassisName(chassis));
  return modelLookup(name);
}

gwNode* TrovLibGetHudModel(int chassis) {
  char name[64];
  std::snprintf(name, sizeof name, "trov_%s_hud.flt", TrovLibGetChassisName(chassis));
  return modelLookup(name);
}

int TrovLibFindChassis(const char* name) {
  if (!name) return -1;
  // Ignores case and returns the id stored in the row, or -1 for no match.
  for (const ChassisInfo& c : g_trovChassis)
    if (strcasecmp(c.name, name) == 0) return c.id;
  return -1;
}

const char* TrovLibGetChassisName(int chassis) { return validChassis(chassis) ? g_trovChassis[chassis].name : "nottrov"; }

const char* TrovLibGetChassisDisplayName(int chassis) {
  return validChassis(chassis) ? TrovLibText(g_trovChassis[chassis].message) : "nottrov";
}

// Reads the definition on the first request and returns the same object afterwards. The table owns
// it, so callers must not delete it.
CQTrovDefinition* TrovLibGetDefinition(int chassis) {
  if (!validChassis(chassis)) return nullptr;
  ChassisInfo& c = g_trovChassis[chassis];
  if (c.definition) return c.definition;
  QRdrNode* tree = CQTrovDefinition::ReadTree(chassis);
  if (!tree) return nullptr;
  // Listed before parsing: the configuration checks ask for it by id.
  c.definition = new CQTrovDefinition(chassis);
  // During parsing a nested request gets this same, still incomplete object. A failure clears the
  // entry, so the next request tries again.
  if (!c.definition->Parse(tree)) {
    delete c.definition;
    c.definition = nullptr;
  }
  return c.definition;
}

// An unknown chassis counts as 10 tons, so its structure lookups use row 0 instead of returning 0.
float TrovLibGetTonnage(int chassis) { return validChassis(chassis) ? g_trovChassis[chassis].tons : 10.0f; }
int TrovLibGetWeightClass(int chassis) { return validChassis(chassis) ? g_trovChassis[chassis].weightClass : 0; }
int TrovLibGetTechBase(int chassis) { return validChassis(chassis) ? g_trovChassis[chassis].techBase : 3; }

int TrovLibFindWeapon(const char* name) {
  if (!name || !*name) return -1;
  for (const WeaponInfo& w : g_trovWeapons)
    if (strcasecmp(w.name, name) == 0) return w.index;
  return -1;
}

const char* TrovLibGetWeaponName(int index) { return validWeapon(index) ? g_trovWeapons[index].name : "noweapon"; }

const char* TrovLibGetWeaponDisplayName(int index) {
  return validWeapon(index) ? TrovLibText(g_trovWeapons[index].message) : "noweapon";
}

bool TrovLibWeaponHasVariant(int index, int mask) {
  // One shared bit is enough: with a techMask of 2, a mask of 3 matches and a mask of 1 doesn't.
  return validWeapon(index) && (g_trovWeapons[index].techMask & mask) != 0;
}

bool TrovLibWeaponUsesAmmo(int index) { return validWeapon(index) && g_trovWeapons[index].usesAmmo != 0; }

float TrovLibGetWeaponMass(int index, int techBase) {
  QWepType* type = weaponType(index);
  return type ? WeaponTypeMass(type, techBase) : 0.0f;
}

float TrovLibGetAmmoMass(int index) {
  QWepType* type = weaponType(index);
  return type ? WeaponTypeAmmoMass(type) : 0.0f;
}

int TrovLibGetWeaponSlots(int index, int flag, int techBase) {
  // A nonzero flag makes the weapon take no slots, whatever the weapon is.
  if (flag) return 0;
  QWepType* type = weaponType(index);
  return type ? WeaponTypeSlots(type, techBase) : 0;
}

QSndVoice* TrovLibPlayWeaponSound(int index) {
  if (!validWeapon(index)) return nullptr;
  QSound* sound = s_weaponSounds[g_trovWeapons[index].sound];
  return sound ? VoiceCuePlayAt(sound, 1.0f, nullptr, nullptr, -1.0f) : nullptr;
}

const char* TrovLibGetEquipmentName(int type) {
  return validEquipment(type) ? TrovLibText(g_trovEquipment[type].message) : "none";
}

// Unlike the chassis and weapon searches, this one is case-sensitive.
int TrovLibFindEquipment(const char* name) {
  if (!name) return -1;
  for (const EquipmentInfo& e : g_trovEquipment)
    if (std::strcmp(e.name, name) == 0) return e.type;
  return -1;
}

bool TrovLibEquipmentHasVariant(int type, int mask) {
  return validEquipment(type) && (g_trovEquipment[type].techMask & mask) != 0;
}

// Only tech base 1 gets the clan figures; other values get the second figure. Type 6, for example,
// takes no slots for clan and 5 otherwise. Types 1 and 2 fall to the default and take none.
int TrovLibGetEquipmentSlots(int type, int techBase) {
  bool clan = techBase == 1;
  switch (type) {
    case 0: case 3: case 9: case 11: case 13: case 14: return 1;
    case 4: case 8: return clan ? 1 : 2;
    case 5: case 7: return clan ? 0 : 1;
    case 6: return clan ? 0 : 5;
    case 10: return clan ? 2 : 3;
    case 12: return 3;
    default: return 0;
  }
}

// Mass is separate from slots: types 1 and 2 weigh 0.5 although they take no slots, and type 10
// weighs 1 for both tech bases although its slots differ.
float TrovLibGetEquipmentMass(int type, int techBase) {
  bool clan = techBase == 1;
  switch (type) {
    case 0: case 1: case 2: case 11: return 0.5f;
    case 4: case 8: return clan ? 1.0f : 1.5f;
    case 5: return clan ? 0.0f : 0.5f;
    case 6: return clan ? 0.0f : 5.0f;
    case 7: return clan ? 0.0f : 1.0f;
    case 12: return clan ? 2.0f : 3.0f;
    case 3: case 9: case 10: case 13: case 14: return 1.0f;
    default: return 0.0f;
  }
}

QSndVoice* TrovLibPlayEquipmentSound(int sound) {
  // An empty entry is turned away here, so a sound that failed to load gives null instead of a
  // voice.
  if (sound < 0 || sound >= 16 || !s_equipmentSounds[sound]) return nullptr;
  return VoiceCuePlayAt(s_equipmentSounds[sound], 1.0f, nullptr, nullptr, -1.0f);
}

QSndVoice* TrovLibPlayEquipmentTypeSound(int type) {
  return validEquipment(type) ? TrovLibPlayEquipmentSound(g_trovEquipment[type].sound) : nullptr;
}

const char* TrovLibGetZoneName(int zone) { return zone >= 1 && zone <= 15 ? kZoneNames[zone] : "none"; }

const char* TrovLibGetZoneDisplayName(int zone) {
  if (zone >= 1 && zone <= 8) return TrovLibText(kZoneMessages[zone]);
  if (zone >= 9 && zone <= 15) return kZoneTexts[zone];
  return "none";
}

// Reverses TrovLibGetZoneName and also accepts "lleg" and "rleg" for the thigh zones 4 and 5. The
// match is case-sensitive; unknown names give -1.
int TrovLibFindZone(const char* name) {
  if (!name) return -1;
  static const struct {
    const char* name;
    int zone;
  } kOrder[] = {{"hip", 15},   {"torso", 1},  {"larm", 2},   {"rarm", 3},   {"lhand", 9},  {"rhand", 10},
                {"lthigh", 4}, {"rthigh", 5}, {"lleg", 4},   {"rleg", 5},   {"lcalf", 11}, {"rcalf", 12},
                {"lfoot", 13}, {"rfoot", 14}, {"head", 6},   {"ltorso", 7}, {"rtorso", 8}};
  for (const auto& z : kOrder)
    if (std::strcmp(z.name, name) == 0) return z.zone;
  return -1;
}

// A missing word means sphere (2), while an unrecognised one gives 3, the same value an unknown
// chassis has.
int TrovLibParseTechBase(const char* word) {
  if (!word) return 2;
  if (std::strcmp(word, "clan") == 0) return 1;
  if (std::strcmp(word, "sphere") == 0) return 2;
  return 3;
}

const char* TrovLibGetDatabaseName(int id) {
  static const char* const kNames[] = {"c1", "c2", "c3", "c4", "c4b", "t1", "lab", "dev1", "dev2"};
  return id >= 0 && id < 9 ? kNames[id] : "none";
}

// The column numbers follow g_trovStructure: centre torso, side torso, arm, leg. A tonnage without
// a row gives 0.
int TrovLibGetInternalCenterTorso(int chassis) { return structureAt(chassis, 0); }
int TrovLibGetInternalSideTorso(int chassis) { return structureAt(chassis, 1); }
int TrovLibGetInternalArm(int chassis) { return structureAt(chassis, 2); }
int TrovLibGetInternalLeg(int chassis) { return structureAt(chassis, 3); }

// Maps a chassis id from the old 19-entry numbering to the current one: 3 becomes 5. Ids outside
// the old range give -1.
int TrovLibConvertOldChassis(int id) {
  static const int8_t kMap[19] = {0, 2, 4, 5, 6, 8, 10, 11, 12, 13, 15, 16, 17, 19, 20, 21, 22, 23, 24};
  return id >= 0 && id < 19 ? kMap[id] : -1;
}

// The same for the 37 old weapon indices: 6 becomes 7 and 10 becomes 16.
int TrovLibConvertOldWeapon(int index) {
  static const int8_t kMap[37] = {0,  1,  2,  3,  4,  5,  7,  9,  10, 11, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                  25, 26, 31, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 49, 50, 51, 52};
  return index >= 0 && index < 37 ? kMap[index] : -1;
}

// --- Engines ---

void CQTrovEngine::SetByRating(int rating) {
  if (rating < 10) rating = 10;
  if (rating > 400) rating = 400;
  int found = 0;
  // Takes the last row whose rating does not exceed the request, so a rating between two rows gets
  // the lower one. The loop stops at the first larger rating, so the table must be in ascending
  // order.
  for (int i = 0; i < g_trovEngineRowCount && g_trovEngines[i].rating <= rating; ++i) found = i;
  row = found;
}

void CQTrovEngine::StepUp() {
  // Stepping stops at the last row in use, just as StepDown stops at row 0.
  if (row < g_trovEngineRowCount - 1) ++row;
}

void CQTrovEngine::StepDown() {
  if (row > 0) --row;
}

static const EngineInfo& engineRow(int32_t row) {
  // The row member is public and may hold anything, so a value outside the table reads row 0.
  return g_trovEngines[row >= 0 && row < kTrovEngineRows ? row : 0];
}

int CQTrovEngine::GetRating() const { return engineRow(row).rating; }

const char* CQTrovEngine::GetMakerName(char* buf, int size) const {
  // A size of 0 or less leaves buf untouched, so the caller must not expect a terminated string
  // then.
  if (size > 0) std::snprintf(buf, static_cast<size_t>(size), "%s", TrovLibText(engineRow(row).message));
  return buf;
}

const char* CQTrovEngine::GetDisplayName(char* buf, int size) const {
  char maker[128];
  GetMakerName(maker, sizeof maker);
  // Gives the maker, the rating and, if set, the XL mark, as in "<maker> 300 XL". Text too long
  // for the buffer is cut.
  if (size > 0) std::snprintf(buf, static_cast<size_t>(size), "%s %d%s", maker, GetRating(), xl ? " XL" : "");
  return buf;
}

float CQTrovEngine::GetMass() const {
  float mass = engineRow(row).mass;
  // An XL engine's mass is rounded up to a whole ton before halving: 8.5 becomes 9, then 4.5.
  return xl ? std::ceil(mass) * 0.5f : mass;
}

int CQTrovEngine::GetSlots(int techBase) const {
  // A standard engine takes 6 slots for either tech base; only XL engines differ.
  if (!xl) return 6;
  return techBase == 1 ? 10 : 12;
}

float CQTrovEngine::GetTopSpeed(float tonnage, bool masc) const {
  // A rating of 300 in 75 tons gives 4 * 10.8 = 43.2, or 64.8 with masc. The tonnage must not be
  // 0.
  return static_cast<float>(GetRating()) / tonnage * (masc ? 1.5f : 1.0f) * 10.8f;
}

// Converts kilometres per hour to metres per second: 43.2 becomes about 12.
float CQTrovEngine::GetTopSpeedMetres(float tonnage, bool masc) const { return GetTopSpeed(tonnage, masc) * 0.2778f; }

int CQTrovEngine::Write(PlatFile file) const {
  uint8_t bytes[5];
  // Five bytes: the row in little-endian order, then the XL flag. Read expects the same layout, so
  // the two must change together.
  qUtlPutLE32(bytes, static_cast<uint32_t>(row));
  bytes[4] = xl;
  uint32_t put = 0;
  return platFileWrite(file, bytes, 5, &put) && put == 5 ? 5 : -1;
}

bool CQTrovEngine::Read(PlatFile file) {
  uint8_t bytes[5];
  uint32_t got = 0;
  if (!platFileRead(file, bytes, 5, &got) || got != 5) return false;
  // The row is checked before either member is set, so a failed read leaves the engine as it was.
  // A nonzero flag byte is stored as 1.
  int32_t r = static_cast<int32_t>(qUtlGetLE32(bytes));
  if (r < 0 || r >= kTrovEngineRows) return false;
  row = r;
  xl = bytes[4] ? 1 : 0;
  return true;
}
