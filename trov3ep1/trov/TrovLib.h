// The vehicle library: the archive of vehicle models and the catalogue of
// what a Trov is made of (chassis, weapons, equipment, internal structure,
// engine ratings, body zones), with the sounds played for its items.
#pragma once

#include <cstdint>

#include "plat_files.h"

struct gwNode;
class CQTrovDefinition;
struct QSndVoice;

constexpr int kTrovChassisCount = 25;
constexpr int kTrovWeaponCount = 56;
constexpr int kTrovEquipmentCount = 15;
constexpr int kTrovEngineRows = 79;

struct ChassisInfo {
  char name[32];
  int32_t message;
  int32_t id;
  float tons;
  int32_t weightClass;
  int32_t techBase;  // 1 clan, 2 sphere
  CQTrovDefinition* definition;
};

struct WeaponInfo {
  const char* name;
  int32_t message;
  int32_t sound;
  int32_t index;
  int32_t techMask;  // bit 1 clan, bit 2 sphere
  uint8_t usesAmmo;
};

struct EquipmentInfo {
  int32_t type;
  const char* name;
  int32_t sound;
  int32_t message;
  int32_t techMask;
};

struct EngineInfo {
  int32_t rating;
  int32_t message;
  float mass;
};

// The catalogue's tables, made at build time from data/catalogue.txt by the
// catalogue tool (build/catalogue/TrovCatalogue.cpp).
extern ChassisInfo g_trovChassis[kTrovChassisCount];
extern const WeaponInfo g_trovWeapons[kTrovWeaponCount];
extern const EquipmentInfo g_trovEquipment[kTrovEquipmentCount];
extern const EngineInfo g_trovEngines[kTrovEngineRows];
extern const int32_t g_trovEngineRowCount;
extern const int32_t g_trovStructure[19][4];  // centre torso, side torso, arm, leg
extern const char* const g_trovEquipmentSounds[16];
extern const char* const g_trovWeaponSounds[15];

// True when "qbd\reader.qbd" opens and the checksum of its entries matches
// its trailer.
bool TrovLibHasReaderArchive();

bool TrovLibLoad();
bool TrovLibUnload();
gwNode* TrovLibFindTree(const char* name);
gwNode* TrovLibCopyTree(const char* name, int copyModels, int copyMode);
gwNode* TrovLibGetModel(int chassis, int variant);
gwNode* TrovLibGetHudModel(int chassis);

int TrovLibFindChassis(const char* name);
const char* TrovLibGetChassisName(int chassis);
const char* TrovLibGetChassisDisplayName(int chassis);
CQTrovDefinition* TrovLibGetDefinition(int chassis);
float TrovLibGetTonnage(int chassis);
int TrovLibGetWeightClass(int chassis);
int TrovLibGetTechBase(int chassis);

int TrovLibFindWeapon(const char* name);
const char* TrovLibGetWeaponName(int index);
const char* TrovLibGetWeaponDisplayName(int index);
bool TrovLibWeaponHasVariant(int index, int mask);
bool TrovLibWeaponUsesAmmo(int index);
float TrovLibGetWeaponMass(int index, int techBase);
float TrovLibGetAmmoMass(int index);
int TrovLibGetWeaponSlots(int index, int flag, int techBase);
QSndVoice* TrovLibPlayWeaponSound(int index);

const char* TrovLibGetEquipmentName(int type);
int TrovLibFindEquipment(const char* name);
bool TrovLibEquipmentHasVariant(int type, int mask);
int TrovLibGetEquipmentSlots(int type, int techBase);
float TrovLibGetEquipmentMass(int type, int techBase);
QSndVoice* TrovLibPlayEquipmentSound(int sound);
QSndVoice* TrovLibPlayEquipmentTypeSound(int type);

const char* TrovLibGetZoneName(int zone);
const char* TrovLibGetZoneDisplayName(int zone);
int TrovLibFindZone(const char* name);
int TrovLibParseTechBase(const char* word);
const char* TrovLibGetDatabaseName(int id);

int TrovLibGetInternalCenterTorso(int chassis);
int TrovLibGetInternalSideTorso(int chassis);
int TrovLibGetInternalArm(int chassis);
int TrovLibGetInternalLeg(int chassis);

// A message's text; empty while the message library has none.
const char* TrovLibText(int message);

int TrovLibConvertOldChassis(int id);
int TrovLibConvertOldWeapon(int index);

// A configuration's engine: a row of the engine table and the XL flag.
class CQTrovEngine {
 public:
  CQTrovEngine() = default;
  void SetByRating(int rating);
  void StepUp();
  void StepDown();
  int GetRating() const;
  // The texts are formatted into buffers of the caller's; both return buf.
  const char* GetMakerName(char* buf, int size) const;
  const char* GetDisplayName(char* buf, int size) const;
  float GetMass() const;
  int GetSlots(int techBase) const;
  float GetTopSpeed(float tonnage, bool masc) const;
  float GetTopSpeedMetres(float tonnage, bool masc) const;
  int Write(PlatFile file) const;  // bytes written (5), -1 on failure
  bool Read(PlatFile file);        // false (unchanged) on a short read or a row out of range

  int32_t row = 0;
  uint8_t xl = 0;
};
