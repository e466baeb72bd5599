// The terrain-feature client: craters and quicksand cut into the loaded
// world's terrain at run time, logged so that a saved game can rebuild them.
#pragma once

#include <cstdint>

#include "gcls.h"

// Materials are named by their index in the material store (gModMaterialIndex);
// this stands for none.
constexpr int32_t kQDecNoMaterial = -1;

// Stored byte for byte (little-endian) in the feature log and saved games.
struct QDecCraterSettings {
  uint32_t flags;  // textured when any of 0x1008 is set
  int32_t points;  // rim point count
  int32_t material;  // index of the struck terrain polygon's material
  float slope;
  float depth;
  float radius;
  float x, y, z;
  uint32_t user;
};
static_assert(sizeof(QDecCraterSettings) == 40);

struct QDecQuickSandSettings {
  uint32_t flags;
  int32_t points;
  int32_t surfaceMaterial;  // indices, or kQDecNoMaterial
  int32_t bowlMaterial;
  float slope;
  float depth;
  float radius;
  float x, y, z;
  uint32_t user;
};
static_assert(sizeof(QDecQuickSandSettings) == 44);

constexpr uint32_t kQDecTextured = 0x1008;
constexpr uint32_t kQDecCrater = 1;
constexpr uint32_t kQDecQuickSand = 3;
constexpr int kQDecEntryBytes = 52;
constexpr int kQDecCraterBytes = 40;
constexpr int kQDecQuickSandBytes = 44;
// Rim point counts a feature accepts: enough for a round rim, few enough for
// the hole triangulation around it.
constexpr int32_t kQDecMinRimPoints = 3;
constexpr int32_t kQDecMaxRimPoints = 30;

// One record of the feature log.
struct QDecFeatureEntry {
  uint32_t type;  // 1 crater, 3 quicksand, 0 in the reset entry
  uint8_t settings[44];  // a crater's 40 bytes are followed by a zero word
  uint32_t reset;  // 1 in the reset entry "Dummy"
};

// The 52 stored bytes of an entry, and back (false for another size).
void qDecEncodeEntry(const QDecFeatureEntry* entry, uint8_t* out);
bool qDecDecodeEntry(const void* data, int32_t size, QDecFeatureEntry* entry);
void qDecEncodeCrater(const QDecCraterSettings* s, uint8_t* out);
void qDecDecodeCrater(const uint8_t* in, QDecCraterSettings* s);
void qDecEncodeQuickSand(const QDecQuickSandSettings* s, uint8_t* out);
void qDecDecodeQuickSand(const uint8_t* in, QDecQuickSandSettings* s);

int qDecInit(gwNode* world);
int qDecShutdown();
void qDecSetSaving(int on);
int qDecGetCraterDefaults(QDecCraterSettings* out);
int qDecGetQuickSandDefaults(QDecQuickSandSettings* out);
int qDecCreateCrater(const QDecCraterSettings* settings);
int qDecInstanceCrater(const QDecCraterSettings* settings, int withAnimation);
int qDecCreateQuickSand(const QDecQuickSandSettings* settings);
void qDecEnumFeatures(void (*craterFn)(const QDecCraterSettings*), void (*quickSandFn)(const QDecQuickSandSettings*));
int qDecRemoveAllFeatures();

// Nonzero allows; null allows everything. The crater veto works on a copy of
// the settings and may change them: the crater made is the one it allowed.
extern int (*qDecCraterVeto)(QDecCraterSettings* settings);
extern int (*qDecQuickSandVeto)(const QDecQuickSandSettings* settings);

struct QSaveContext;
int qDecSaveFeatures(QSaveContext* context, int32_t user);
int qDecLoadFeature(QSaveContext* context, const char* name, const void* data, int32_t size, int32_t user);

// What the log holds, for the game and tests.
int32_t qDecFeatureCount();
const QDecFeatureEntry* qDecFeatureAt(int32_t index);
int32_t qDecPatchedNodeCount();
