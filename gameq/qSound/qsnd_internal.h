// The sound module's records and state, shared by its files.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "plat_cd.h"
#include "plat_sound.h"
#include "qlist.h"
#include "qsnd.h"
#include "qutl_sys.h"

struct QRdrNode;

// A sound or a group: both start with their kind.
constexpr int32_t kQSndKindSound = 0;
constexpr int32_t kQSndKindGroup = 1;

struct QSound {
  int32_t kind;
  const char* name;  // held by the definition tree
  void* userData;
};

// A voice, or (kind 1) a group play.
struct QSndVoice {
  int32_t hold = 0;
  int32_t kind = 0;
  PlatSoundBuffer* buffer = nullptr;
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  int32_t volume = 0;  // hundredths of a decibel before positioning
  int32_t positioned = 0;
  struct QSndSound* sound = nullptr;
};

// A sound's formats for the archive builder.
struct QSndFormat {
  const char* name = nullptr;
  int32_t rate = 0;
  int32_t bits = 0;
  int32_t channels = 0;
};

struct QSndSet;

struct QSndSound : QSound {
  const char* fileName = nullptr;
  int32_t flags = 0;
  float queueTime = 5.0f;
  float volume = 1.0f;
  float rangeMin = 50.0f;
  float rangeMax = 400.0f;
  float frequencyMax = 90000.0f;
  float frequencyMin = 20000.0f;
  float a3dScale = 1.0f;
  uint32_t baseRate = 0;  // the sample's own rate (Doppler shifts from it)
  QSndCallback callback = nullptr;
  float callbackOffset = 0;
  int32_t pointCount = 0;  // cue points + 1 (the end), 0 without timing
  std::vector<float> times;
  std::vector<double> absoluteTimes;
  std::vector<int64_t> byteOffsets;
  QSndVoice main;
  // Voice records live until shutdown, so a handle kept by a scene node, a
  // fade or a snapshot never dangles after a set release (the voice only
  // loses its buffer).
  int32_t duplicateCount = 0;
  QSndVoice* duplicates[kQSndMaxDuplicates] = {};
  QSndFormat formats[3];
  QSndSet* set = nullptr;
};

struct QSndSet {
  std::string name;
  std::vector<QSndSound*> sounds;  // owned
  int32_t refs = 0;
  std::vector<QSndSet*> subSets;
};

struct QSndQueueEntry {
  QSndSound* sound;
  float volume;
  int32_t hasPosition;
  float position[3];
  int32_t hasVelocity;
  float velocity[3];
  float startOffset;
  float expiry;
};

struct QSndFadeRecord {
  float target;
  float current;
  QSndVoice* voice;
  int32_t stop;
};

// ---- groups ----
struct QSndMember {
  int16_t playCount = -1;
  int16_t remaining = -1;
  float delay = 0;
  float weight = 0;
  int32_t solo = 0;
  const char* soundName = nullptr;
  QSound* cached = nullptr;
  int32_t looked = 0;  // the name was looked up
  QSndMember* next = nullptr;  // owned
};

struct QSndGroup : QSound {
  int32_t dynamicWeights = 0;
  int32_t solo = 0;
  float dynamicFactor = 0;
  int16_t repeatCount = 0;
  float repeatDelay = 0;
  float terminationDelay = 0;
  std::vector<QSndMember*> members;  // owned, with their chains
};

struct QSndGroupPlay : QSndVoice {
  int32_t hasPosition = 0;
  float playVolume = 1.0f;
  float timer = 0;
  int32_t repeatsDone = 0;
  QSndMember* current = nullptr;
  int32_t lastSolo = 0;
  std::vector<QSndVoice*> voices;
  int32_t state = 0;
  QSndGroup* group = nullptr;
};

struct QSndGroupPlays {
  std::vector<QSndGroupPlay*> plays;
};

struct QSndSnapshotRecord {
  QSndVoice* voice;
  QSndSound* sound;
  int32_t volume;
  int32_t positioned;
  float position[3];
  float velocity[3];
};

struct QSndSnapshot {
  float masterVolume;
  uint32_t generation;  // the open the voices belong to
  std::vector<QSndSnapshotRecord> records;
};

struct QSndTrackList {
  std::string name;
  std::vector<int32_t> tracks;
};

struct QSndState {
  int32_t initialised = 0;
  int32_t opened = 0;
  PlatWindow* window = nullptr;
  int32_t backend = 0;  // 0: the platform's buffers (the only one built)
  PlatSoundDevice* device = nullptr;
  PlatWaveFormat primary{};
  QSndFormat playback[3];
  int32_t havePlayback[3] = {0, 0, 0};
  int32_t lastChosen = -1;
  QSndFormat compile[3];
  QList* paths = nullptr;
  QRdrNode* tree = nullptr;
  int32_t defaultPriority = 0;
  float distanceUnit = 1.0f;
  float speedOfSound = 345.0f;
  float speedInverse = 1.0f / 345.0f;
  QSetting* lodSetting = nullptr;
  QSetting* volumeSetting = nullptr;
  int32_t muted = 0;
  int32_t useArchives = 0;
  QSndOpenHook hook = nullptr;
  uint32_t generation = 0;

  std::vector<QSndSet*> sets;

  std::vector<QSndQueueEntry> queue;
  int32_t queueCreated = 0;
  float queueClock = 0;
  QSndVoice* queuedVoice = nullptr;
  float nextQueueStart = 0;

  QSndSound* timedSound = nullptr;
  QSndVoice* timedVoice = nullptr;
  int32_t timedIndex = 0;

  float listener[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  float listenerVelocity[3] = {0, 0, 0};
  int32_t listenerSet = 0;

  std::vector<QSndFadeRecord*> fades;
  std::vector<QSndFadeRecord*> freeFades;

  std::vector<QSndGroup*> groups;
  QSndGroupPlays* active = nullptr;
  std::vector<QSndGroupPlay*> freePlays;
  QSndGroupPlay* finished = nullptr;

  // CD audio.
  int32_t cdOpen = 0;
  uint32_t cdDevice = 0;
  int32_t cdTracks = 0;
  uint16_t cdFoundLeft = 0, cdFoundRight = 0;
  uint16_t cdLeft = 0, cdRight = 0;
  int32_t cdMode = 2;
  int32_t cdCurrent = 0, cdStart = 0, cdStartMinute = 0, cdStartSecond = 0, cdEnd = 0;
  QSetting* cdSetting = nullptr;
  std::vector<QSndTrackList> cdLists;

  // The mission loader thread loads and releases sets while the main thread plays.
  std::recursive_mutex mutex;
};

QSndState& qsndState();
using QSndLock = std::lock_guard<std::recursive_mutex>;

inline bool qsndReady() { return qsndState().initialised && qsndState().opened; }
inline QSndSound* qsndSoundOf(QSound* s) {
  return s && s->kind == kQSndKindSound ? static_cast<QSndSound*>(s) : nullptr;
}
inline QSndGroup* qsndGroupOf(QSound* s) {
  return s && s->kind == kQSndKindGroup ? static_cast<QSndGroup*>(s) : nullptr;
}
inline QSndGroupPlay* qsndGroupPlayOf(QSndVoice* v) {
  return v && v->kind == kQSndKindGroup ? static_cast<QSndGroupPlay*>(v) : nullptr;
}

// Device errors go to the trace hook as "DirectSound Error [name]"; 0.
int qsndReportDevice(PlatStatus status, const char* source, int line);
float qsndMaster();

// Closes the module and forgets its start (the settings it found), so a test
// can begin again with qSndInit; the program never does this.
void qsndTestForget();

// qsnd_init: the definition file's sound entries and the primary format.
void qsndApplyPrimaryFormat(int level);
void qsndReadSoundEntry(QSndSet* set, QRdrNode* entry);

// qsnd_create
QSndSet* qsndGetSet(const char* name);  // got or created
void qsndDefineSet(QSndSet* set, QRdrNode* definition);
void qsndFreeSets(QSndReleaseHook hook);
QSndSet* qsndFindSet(const char* name);

// qsnd_play
QSndVoice* qsndStartNow(QSndSound* sound, float v, const float* position, const float* velocity);
int qsndIsPlayingLocked(QSndVoice* voice);
int qsndStopLocked(QSndVoice* voice);
QSndVoice* qsndPlayAtLocked(QSound* sound, float volume, const float* position, const float* velocity);
void qsndDropQueuedSound(QSndSound* sound);
void qsndStepQueue(float dt);
void qsndStepTimed();
void qsndFreeQueue();

// qsnd_3d
void qsndStepFades(float dt);
void qsndDropFadesOf(QSndSound* sound);  // stops nothing: the caller stops the voices
void qsndStopFades();
int qsndUpdate3DLocked(QSndVoice* voice, const float* position, const float* velocity, int doppler);

// qsnd_grp
QSndGroup* qsndDefineGroup(QRdrNode* definition);
QSndGroup* qsndFindGroup(const char* name);
QSndGroupPlay* qsndStartGroup(QSndGroup* group, float volume, const float* position, const float* velocity);
int qsndStopGroupPlay(QSndGroupPlay* play);
int qsndGroupPlayActive(QSndGroupPlay* play);
void qsndStepGroups(float dt);
void qsndStopAllGroups();
void qsndFreeGroups(QSndReleaseHook hook);
