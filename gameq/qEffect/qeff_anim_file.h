// The animation file and the in-memory definitions built from it: record
// layouts, the checked reader of the byte image and its writer. The engine's
// loader and the animation writer tool share this code, so what one writes
// the other reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qmath.h"

struct gwNode;
struct QSound;
struct QAnimDef;

constexpr uint32_t kQAnimMagic = 0x08170616;
constexpr uint32_t kQAnimVersion = 50;
constexpr int kQAnimHeaderBytes = 16;
constexpr int kQAnimSkippedBytes = 84;
constexpr int kQAnimTableBytes = 108;
constexpr int kQAnimDefBytes = 268;
constexpr int kQAnimRootPathBytes = 36;
constexpr int kQAnimNodeEntryBytes = 92;
constexpr int kQAnimNodeRefBytes = 44;
constexpr int kQAnimListEntryBytes = 44;
constexpr int kQAnimSoundBytes = 36;
constexpr int kQAnimEffectBytes = 36;
constexpr int kQAnimPrereqBytes = 48;
constexpr int kQAnimChildSlotBytes = 72;
constexpr int kQAnimSequenceBytes = 64;
constexpr int kQAnimTrackBytes = 28;
constexpr int kQAnimTextBytes = 36;
constexpr int kQAnimEventHeadBytes = 12;
constexpr int kQAnimEventCodes = 45;
constexpr int kQAnimNameBytes = 32;

// Definition states.
constexpr uint8_t kQAnimBound = 0;
constexpr uint8_t kQAnimIdle = 1;
constexpr uint8_t kQAnimRunning = 2;
constexpr uint8_t kQAnimStopped = 3;
constexpr uint8_t kQAnimHeld = 4;
constexpr uint8_t ANIM_STATE_INVALID = 5;
constexpr uint8_t kQAnimHeldRunning = 6;

// Definition flags.
constexpr uint32_t kQAnimRangeGated = 0x2;
constexpr uint32_t kQAnimVisibilityGated = 0x4;
constexpr uint32_t kQAnimZoneGated = 0x8;
constexpr uint32_t kQAnimGameEvents = 0x10;
constexpr uint32_t kQAnimAutoReset = 0x20;
constexpr uint32_t kQAnimTransient = 0x40;
constexpr uint32_t kQAnimHasVelocity = 0x80;
constexpr uint32_t kQAnimPlacedRoot = 0x100;
constexpr uint32_t kQAnimKeepRotation = 0x200;
constexpr uint32_t kQAnimForwardDecides = 0x400;
constexpr uint32_t kQAnimForwardOn = 0x800;
constexpr uint32_t kQAnimLocalDecides = 0x1000;
constexpr uint32_t kQAnimLocalOn = 0x2000;
constexpr uint32_t kQAnimReplayed = 0x4000;
constexpr uint32_t kQAnimCopyAtLoad = 0x8000;
constexpr uint32_t kQAnimRestoreNodes = 0x10000;
constexpr uint32_t kQAnimOwnsCopy = 0x20000;
constexpr uint32_t kQAnimNoSaveAtStart = 0x40000;
constexpr uint32_t kQAnimLocalObject = 0x80000;
constexpr uint32_t kQAnimProximity = 0x100000;

// Trigger modes.
constexpr uint8_t kQAnimTriggerWeapon = 0;
constexpr uint8_t kQAnimTriggerCollide = 1;
constexpr uint8_t kQAnimTriggerBoth = 2;
constexpr uint8_t kQAnimTriggerNone = 3;
constexpr uint8_t kQAnimTriggerOnLoad = 4;

// Sequence statuses.
constexpr uint8_t kQSeqRunning = 0;
constexpr uint8_t kQSeqContinuing = 1;
constexpr uint8_t kQSeqFinished = 2;
constexpr uint8_t kQSeqArmed = 3;
constexpr uint8_t kQSeqRetest = 4;

struct QAnimRootPathEntry {
  char name[32];
  uint32_t identity;  // of the first entry, from the file
  gwNode* node;
};

struct QAnimNodeEntry {
  char name[36];
  gwNode* node;
  uint16_t flags;  // 1 saved active, 2 local search, 4 matrix saved
  uint16_t parent;
  float saved[12];  // a 3x4 matrix, or translation, rotation, scale
};

struct QAnimNodeRef {
  uint8_t flags;  // 1 local search
  uint16_t parent;
  char name[36];
  gwNode* node;
};

struct QPuffer;

struct QAnimListEntry {
  char name[36];
  gwNode* object;  // light node or sound node
  int32_t inWorld;
  QPuffer* puffer;  // puffer entries
};

struct QAnimSoundEntry {
  char name[32];
  QSound* sound;
};

struct QAnimEffectEntry {
  char name[32];
  int32_t index;
};

struct QAnimPrerequisite {
  int32_t optional;
  uint8_t kind;  // 1 another animation active, 2 a node's active state, 3 a path step
  char animName[32];  // kind 1
  uint32_t nodeFlags;  // kinds 2 and 3: 1 expected active, 2 local
  char nodeName[28];
  QAnimDef* def;
  gwNode* node;
};

struct QAnimChildSlot {
  char slotName[32];
  char childName[32];
  int32_t stopWithParent;
  QAnimDef* child;
};

struct QAnimSequence {
  char name[32];
  uint8_t status;
  uint8_t initialStatus;
  float clock;
  float sinceLast;
  float loopTime;
  int16_t loopCount;
  uint32_t current;  // offset of the current event in the script
  std::vector<uint8_t> script;  // event records, checked when read
};

struct QAnimTrack {
  uint8_t sizeA, sizeB;
  uint32_t curve;
  std::vector<uint8_t> nameA, nameB, keys;
};

struct QAnimText {
  char name[32];
  int32_t message;
};

using QAnimCallback = void (*)(QAnimDef* instance, void* user, int32_t reason);

// One definition, or one running instance cloned from it.
struct QAnimDef {
  char name[32];
  std::vector<QAnimRootPathEntry> rootPath;
  char rootName[32];
  uint32_t identity;
  gwNode* root;
  char objectName[32];
  gwNode* object;
  gwNode* runner;
  QAnimCallback callback;
  void* callbackData;
  gwNode* target;
  QVec3 targetOffset;
  gwNode* target2;
  QVec3 target2Offset;
  uint32_t flags;
  uint8_t state;
  uint8_t trigger;
  uint8_t priority;
  uint8_t gateCountdown;
  float rangeMin, rangeMax;
  float stopDelay;
  float clock;
  float fullHealth, health;
  float threshold;
  QVec3 velocity;
  bool hasReset, hasDamage;
  QAnimSequence reset, damage;
  std::vector<QAnimSequence> sequences;
  std::vector<QAnimNodeEntry> nodes;
  std::vector<QAnimNodeRef> refs;
  std::vector<QAnimListEntry> lights, puffers, soundNodes;
  std::vector<QAnimSoundEntry> sounds;
  std::vector<QAnimEffectEntry> effects;
  std::vector<QAnimPrerequisite> prereqs;
  uint8_t prereqsRequired;
  std::vector<QAnimChildSlot> children;
  QAnimDef* next;  // instance chain
  int32_t tableIndex;  // of the definition this is or was cloned from
  bool stopTickPending;
};

// The whole file as read: definitions (entry 0 included), tracks and texts.
struct QAnimFileImage {
  int32_t sceneStamp = 0;
  int32_t skippedRecords = 0;
  std::vector<QAnimDef*> defs;
  std::vector<QAnimTrack> tracks;
  std::vector<QAnimText> texts;
  QAnimFileImage() = default;
  QAnimFileImage(const QAnimFileImage&) = delete;
  QAnimFileImage& operator=(const QAnimFileImage&) = delete;
  ~QAnimFileImage();
  void Clear();
};

// A new definition with every field zero and the neutral runtime words.
QAnimDef* qEffAnimNewDef();

// Size of the arguments that a handler of this code reads (the head
// included); 12 for codes without a handler.
int qEffAnimEventMinSize(int code);
// Walks a script: every record at least as long as its code's arguments and
// inside the script. False with the reason.
bool qEffAnimCheckScript(const uint8_t* script, size_t size, std::string* why);

// Reads a whole animation file image; every count, size and name is checked.
// False with the reason, leaving *out empty.
bool qEffAnimParseFile(const uint8_t* data, size_t size, QAnimFileImage* out, std::string* why);
// The byte image of the definitions, tracks and texts (runtime words zero).
void qEffAnimWriteFile(const QAnimFileImage& image, std::vector<uint8_t>* out);
// The 64-byte sequence record as stored (current event as given).
void qEffAnimPutSequence(const QAnimSequence& seq, uint32_t current, uint8_t* out);
// Reads a 64-byte sequence record; the script size in *scriptSize.
void qEffAnimGetSequence(const uint8_t* in, QAnimSequence* seq, uint32_t* current, int32_t* scriptSize);

// Field helpers over event records and other byte records.
inline int16_t qEffGet16(const uint8_t* p, int off) {
  return static_cast<int16_t>(p[off] | (p[off + 1] << 8));
}
inline int32_t qEffGet32(const uint8_t* p, int off) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[off]) | (static_cast<uint32_t>(p[off + 1]) << 8) |
                              (static_cast<uint32_t>(p[off + 2]) << 16) | (static_cast<uint32_t>(p[off + 3]) << 24));
}
float qEffGetF(const uint8_t* p, int off);
QVec3 qEffGetV(const uint8_t* p, int off);
void qEffPut16(uint8_t* p, int off, int32_t v);
void qEffPut32(uint8_t* p, int off, uint32_t v);
void qEffPutF(uint8_t* p, int off, float v);
void qEffPutV(uint8_t* p, int off, const QVec3& v);
// Copies a fixed name field into dst (capacity bytes), always terminated.
void qEffGetName(const uint8_t* p, int off, int width, char* dst, int capacity);
void qEffPutName(uint8_t* p, int off, int width, const char* name);
// Copies a name into a field of capacity bytes, cut and terminated.
void qEffCopyName(char* dst, int capacity, const char* src);
