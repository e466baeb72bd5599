// The sound module's life cycle, its settings, the output device and its
// primary format, and the definition file "sounds.qrd".
#include <cmath>
#include <cstring>

#include "qerr.h"
#include "qrdr.h"
#include "qsnd_internal.h"
#include "qutl_clock.h"
#include "qutl_path.h"

namespace {

// An index into this table is also the level in the playback, compile and per-sound format arrays,
// so the order HIGH, MED, LOW must match the choice made in qsndApplyPrimaryFormat.
constexpr const char* kLevelNames[3] = {"HIGH", "MED", "LOW"};

// A null node or a number simply fails to match, so callers can pass a looked-up element without
// testing it first. Case matters.
bool isString(const QRdrNode* n, const char* text) {
  return n && n->type == kQRdrString && std::strcmp(n->value.s, text) == 0;
}

// A format: a name, or a list of at least three numbers (rate, bits, channels).
bool readFormat(QRdrNode* node, QSndFormat* out) {
  // On every failure *out is left untouched, so a caller can preset a default and ignore the
  // result, as qsndReadSoundEntry does.
  if (!node) return false;
  // The name points into the definition tree and the three numbers become 0, so the format must
  // not outlive the tree.
  if (node->type == kQRdrString) {
    *out = QSndFormat{node->value.s, 0, 0, 0};
    return true;
  }
  // Element 0 of a list is not data here: a size of 4 is that head plus rate, bits and channels.
  if (node->type != kQRdrList || qRdrListSize(node) < 4) return false;
  float v[3];
  // All three numbers are converted before *out is written, so a list with one bad number cannot
  // leave a half-filled format.
  for (int i = 0; i < 3; ++i)
    if (!qRdrNodeFloat(&node->value.list[i + 1], &v[i])) return false;
  *out = QSndFormat{nullptr, static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2])};
  return true;
}

// HIGH, MED and LOW formats: by key when the list names them, else in order.
void readFormats(QRdrNode* list, QSndFormat out[3], int32_t found[3]) {
  if (!list || list->type != kQRdrList) return;
  const int32_t n = qRdrListSize(list);
  bool keyed = false;
  for (int i = 0; i < 3; ++i) {
    if (QRdrNode* v = qRdrFindKeyAt(list, kLevelNames[i], 1)) {
      keyed = true;
      if (readFormat(v, &out[i]) && found) found[i] = 1;
    }
  }
  // A single level name makes the whole list keyed, even if its format could not be read. Levels
  // that were not named then keep what they had.
  if (keyed) return;
  // A short list fills the levels from HIGH down: with a size of 3 (head and two formats), i = 0
  // and 1 pass and LOW stays as it was.
  for (int i = 0; i < 3 && i + 1 < n; ++i)
    if (readFormat(&list->value.list[i + 1], &out[i]) && found) found[i] = 1;
}

// The element after a key among an entry's own elements (from start on).
QRdrNode* valueAfter(QRdrNode* entry, const char* key, int start) {
  // The scan moves one element at a time, not in pairs, because flags without a value, such as
  // LOOPED, may stand between keys with values. A key in last place has no value and gives null.
  const int32_t n = qRdrListSize(entry);
  for (int32_t i = start; i + 1 < n; ++i)
    if (isString(&entry->value.list[i], key)) return &entry->value.list[i + 1];
  return nullptr;
}

// Unlike valueAfter this looks at the last element too, so a bare flag that ends an entry is
// found.
bool hasKey(QRdrNode* entry, const char* key, int start) {
  const int32_t n = qRdrListSize(entry);
  for (int32_t i = start; i < n; ++i)
    if (isString(&entry->value.list[i], key)) return true;
  return false;
}

bool setUpDevice() {
  QSndState& s = qsndState();
  s.device = platSoundOpen();
  platSoundGetFormat(s.device, &s.primary);
  return s.device != nullptr;
}

// Order matters: COMPILE_FORMAT and DEFAULT_QUEUE_PRIORITY are read before SETS because
// qsndReadSoundEntry copies both into each sound it makes.
void processDefinitions(QRdrNode* tree) {
  QSndState& s = qsndState();
  // CD audio is opened even without track lists.
  qSndCdInit(qRdrFindKey(tree, "CD_TRACKS"));
  const char* paths = qRdrGetString(tree, "SOUND_PATH");
  if (paths) {
    if (!s.paths) s.paths = qUtlPathListNew(paths);
    else qUtlPathListAdd(s.paths, paths);
  }
  readFormats(qRdrFindKey(tree, "COMPILE_FORMAT"), s.compile, nullptr);
  int32_t priority = 0;
  if (qRdrNodeInt(qRdrFindKey(tree, "DEFAULT_QUEUE_PRIORITY"), &priority)) s.defaultPriority = priority;
  float speed = 0;
  // Zero and negative speeds are refused. The state also holds the inverse of the speed, which
  // zero would not have.
  if (qRdrNodeFloat(qRdrFindKey(tree, "SPEED_OF_SOUND"), &speed) && speed > 0) qSndSetSpeedOfSound(speed);
  readFormats(qRdrFindKey(tree, "PLAYBACK_FORMAT"), s.playback, s.havePlayback);
  QRdrNode* include = qRdrFindKey(tree, "INCLUDE_SETS");
  // An INCLUDE_SETS that is no list, or holds nothing after its head, counts as absent, so every
  // set is defined instead of none.
  if (include && (include->type != kQRdrList || qRdrListSize(include) <= 1)) include = nullptr;
  QRdrNode* sets = qRdrFindKey(tree, "SETS");
  if (sets && sets->type == kQRdrList) {
    const int32_t n = qRdrListSize(sets);
    // SETS holds a name and a definition in turn, starting after the head. The i + 1 < n test
    // drops a last name that has no definition.
    for (int32_t i = 1; i + 1 < n; i += 2) {
      const char* name = nullptr;
      if (!qRdrNodeString(&sets->value.list[i], &name) || sets->value.list[i].type != kQRdrString) continue;
      if (include) {
        bool named = false;
        for (int32_t k = 1; k < qRdrListSize(include) && !named; ++k)
          named = isString(&include->value.list[k], name);
        if (!named) continue;
      }
      // qsndGetSet returns an existing set of that name, so two definitions under one name go to
      // the same set.
      qsndDefineSet(qsndGetSet(name), &sets->value.list[i + 1]);
    }
  }
  QRdrNode* groups = qRdrFindKey(tree, "SOUND_GROUPS");
  if (groups && groups->type == kQRdrList)
    for (int32_t i = 1; i < qRdrListSize(groups); ++i)
      if (groups->value.list[i].type == kQRdrList) qsndDefineGroup(&groups->value.list[i]);
}

const char* deviceErrorName(PlatStatus status) {
  switch (status) {
    case PlatStatus::Busy: return "DSERR_ALLOCATED";
    case PlatStatus::Exists: return "DSERR_ALREADYINITIALIZED";
    case PlatStatus::BadFormat: return "DSERR_BADFORMAT";
    case PlatStatus::Lost: return "DSERR_BUFFERLOST";
    case PlatStatus::NoControl: return "DSERR_CONTROLUNAVAIL";
    case PlatStatus::Failed: return "DSERR_GENERIC";
    case PlatStatus::Unsupported: return "DSERR_UNSUPPORTED";
    case PlatStatus::InvalidArg: return "DSERR_INVALIDPARAM";
    case PlatStatus::NoDevice: return "DSERR_NODRIVER";
    case PlatStatus::AccessDenied: return "DSERR_OTHERAPPHASPRIO";
    case PlatStatus::NoMemory: return "DSERR_OUTOFMEMORY";
    default: return "UNKNOWN";
  }
}

}  // namespace

QSndState& qsndState() {
  static QSndState* s = new QSndState;  // never destroyed: static destructors may still stop voices
  return *s;
}

int qsndReportDevice(PlatStatus status, const char* source, int line) {
  qErrReportf(kQErrLevel, source, line, "DirectSound Error [%s]", deviceErrorName(status));
  return 0;
}

// The setting is read afresh on each call, so a changed master volume counts from the next volume
// computed. Without the setting, sounds play at full volume.
float qsndMaster() {
  const QSetting* v = qsndState().volumeSetting;
  if (!v) return 1.0f;
  const float x = v->value.f;
  // NaN needs its own test: fmax(NaN, 0) yields 0, so the clamp alone would turn a bad setting
  // into silence.
  return std::isnan(x) ? 1.0f : std::fmin(std::fmax(x, 0.0f), 1.0f);
}

// The result is in hundredths of a decibel, and each halving of v costs 1000 (10 dB). For 0.5 the
// sum is -1000.5, which the cast cuts to -1000; subtracting 0.5 makes that cut round negative
// values to the nearest. At 1/1024 the curve reaches -10000, and from there down the device
// minimum is used.
int32_t qSndVolumeToDb(float v) {
  if (std::isnan(v) || v <= 1.0f / 1024.0f) return kPlatSoundVolumeMin;
  if (v >= 1.0f) return 0;
  return static_cast<int32_t>(1000.0f * std::log2(v) - 0.5f);
}

int qSndInit(PlatWindow* window) {
  QSndState& s = qsndState();
  QSndLock lock(s.mutex);
  // A second call returns 0 and changes nothing. qSndClose leaves this flag set, so the module can
  // be opened again without another qSndInit.
  if (s.initialised) return 0;
  s.window = window;
  s.initialised = 1;
  s.opened = 0;
  s.device = nullptr;
  s.queueClock = 0;
  s.paths = nullptr;
  s.cdOpen = 0;
  s.cdMode = kQSndCdOnce;
  s.lodSetting = qSysFindSetting("SoundLOD");
  const QSetting* mute = qSysFindSetting("MuteSound");
  // The mute value is copied once, so later changes to the setting are not seen here, whereas the
  // volume setting is kept as a pointer and read live.
  s.muted = mute ? mute->value.i32 : 0;
  s.volumeSetting = qSysFindSetting("SoundVolume");
  s.timedSound = nullptr;
  s.timedVoice = nullptr;
  s.timedIndex = 0;
  s.queue.clear();
  s.queueCreated = 1;
  s.distanceUnit = 1.0f;
  return 1;
}

// Call this after qSndInit, which resets the unit to 1, and before qSndOpen: ranges are scaled
// once, while the sound entries are read.
void qSndSetDistanceUnit(float unit) {
  QSndLock lock(qsndState().mutex);
  qsndState().distanceUnit = unit;
}

void qSndUseArchives(int flag) {
  QSndLock lock(qsndState().mutex);
  qsndState().useArchives = flag;
}

int qSndOpen(PlatWindow* window, const char* file, QSndOpenHook hook) {
  QSndState& s = qsndState();
  QSndLock lock(s.mutex);
  // Fails with 0 before qSndInit has run and also while the module is already open.
  if (s.opened || !s.initialised) return 0;
  if (window) s.window = window;
  if (!setUpDevice()) return 0;
  QRdrNode* tree = file ? qRdrReadFile(file, nullptr) : nullptr;
  if (!tree) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Failed to find menu sounds (%s)", file ? file : "");
    // Without definitions the module stays closed, so a later open can succeed.
    platSoundClose(s.device);
    s.device = nullptr;
    return 0;
  }
  s.opened = 1;
  // Snapshots carry this number, so one taken before a reopen no longer matches and its voice
  // pointers are not followed.
  ++s.generation;
  s.tree = tree;
  // The hook is set only while the definitions are processed. A sound entry read at another time
  // gets no user data from it.
  s.hook = hook;
  processDefinitions(tree);
  s.hook = nullptr;
  return 1;
}

void qSndUpdate(int, int processQueue) {
  QSndState& s = qsndState();
  QSndLock lock(s.mutex);
  if (!qsndReady()) return;
  const float dt = qUtlFrameDelta();
  qsndStepFades(dt);
  qsndStepTimed();
  // The queue clock advances only inside this step. While the caller holds the queue back, waiting
  // sounds do not age towards their expiry.
  if (processQueue) qsndStepQueue(dt);
  qsndStepGroups(dt);
}

// Releases the voices, groups, sets and device but keeps the definition tree, which qSndClose
// frees. Returns 0 if the module is not open.
int qSndShutdown(QSndReleaseHook hook) {
  QSndState& s = qsndState();
  QSndLock lock(s.mutex);
  if (!qsndReady()) return 0;
  qSndCdClose();
  // Nothing may point at a voice once the sets are gone.
  qsndStopFades();
  s.timedSound = nullptr;
  s.timedVoice = nullptr;
  s.queuedVoice = nullptr;
  s.queue.clear();
  qsndFreeGroups(hook);
  qsndFreeSets(hook);
  platSoundClose(s.device);
  s.device = nullptr;
  // Cleared after the releases, because from here qsndReady is false and calls such as
  // qsndStopLocked refuse to work.
  s.opened = 0;
  return 1;
}

int qSndClose() {
  QSndState& s = qsndState();
  QSndLock lock(s.mutex);
  s.queue.clear();
  s.queuedVoice = nullptr;
  // Taking the lock again inside is fine, as the mutex is recursive. If the module is not open
  // this does nothing, which is why the queue and the fades are also cleared here.
  qSndShutdown(nullptr);
  qsndStopFades();
  for (QSndFadeRecord* f : s.freeFades) delete f;
  s.freeFades.clear();
  // Freed only after the sets and groups, since the names of sounds and groups are pointers into
  // this tree.
  s.tree = qRdrFree(s.tree);
  if (s.paths) s.paths = qUtlPathListFree(s.paths);
  for (int i = 0; i < 3; ++i) {
    s.playback[i] = QSndFormat{};
    s.compile[i] = QSndFormat{};
    s.havePlayback[i] = 0;
  }
  s.lastChosen = -1;
  s.defaultPriority = 0;
  return 1;
}

void qsndTestForget() {
  QSndState& s = qsndState();
  QSndLock lock(s.mutex);
  // Must come before initialised is cleared: qSndShutdown tests qsndReady and would otherwise
  // release nothing.
  qSndClose();
  s.initialised = 0;
  s.lodSetting = s.volumeSetting = s.cdSetting = nullptr;
  s.muted = 0;
  s.listenerSet = 0;
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::memcpy(s.listener, identity, sizeof s.listener);
  s.speedOfSound = 345.0f;
  s.speedInverse = 1.0f / 345.0f;
  s.queueClock = s.nextQueueStart = 0;
  s.useArchives = 0;
  s.window = nullptr;
}

// Only a value above 0 mutes, and before qSndInit the answer is 0.
int qSndIsMuted() {
  QSndState& s = qsndState();
  return s.initialised && s.muted > 0 ? 1 : 0;
}

// Stores x unclamped, as qsndMaster limits it on reading. Voices already playing are not touched
// here, and x is returned even when there is no setting to hold it.
float qSndSetVolume(float x) {
  QSndLock lock(qsndState().mutex);
  if (QSetting* v = qsndState().volumeSetting) v->value.f = x;
  return x;
}

float qSndMasterVolume() {
  QSndLock lock(qsndState().mutex);
  return qsndMaster();
}

void qsndApplyPrimaryFormat(int level) {
  QSndState& s = qsndState();
  // Level 1 is MED and 2 is LOW; any other value falls back to HIGH.
  const int pick = level == 1 ? 1 : level == 2 ? 2 : 0;
  s.lastChosen = pick;
  PlatWaveFormat f{};
  f.tag = kPlatWavePcm;
  if (s.havePlayback[pick]) {
    f.channels = static_cast<uint16_t>(s.playback[pick].channels);
    f.bits = static_cast<uint16_t>(s.playback[pick].bits);
    f.rate = static_cast<uint32_t>(s.playback[pick].rate);
  } else {
    // Without a PLAYBACK_FORMAT for this level the choice is mono at 22050, with 16 bits where the
    // device can do it.
    f.channels = 1;
    f.bits = platSound16Bit(s.device) ? 16 : 8;
    f.rate = 22050;
  }
  // Bytes per sample times channels: 16 bits in stereo give 16 / 8 * 2 = 4, and at a rate of 22050
  // that makes 88200 bytes per second.
  f.blockAlign = static_cast<uint16_t>(f.bits / 8 * f.channels);
  f.bytesPerSec = f.blockAlign * f.rate;
  const PlatStatus status = platSoundSetFormat(s.device, f);
  if (status != PlatStatus::Ok) {
    qsndReportDevice(status, __FILE__, __LINE__);
    return;
  }
  // Read back from the device instead of copied from f, so primary holds what the device reports.
  // After a refusal the earlier value stays.
  platSoundGetFormat(s.device, &s.primary);
}

void qsndReadSoundEntry(QSndSet* set, QRdrNode* entry) {
  QSndState& s = qsndState();
  // A size of 3 is the head, the name and the file; options are optional.
  if (qRdrListSize(entry) < 3 || entry->value.list[1].type != kQRdrString ||
      entry->value.list[2].type != kQRdrString) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Sound entry without a name and a file in set (%s)",
                set->name.c_str());
    return;
  }
  auto* snd = new QSndSound;
  snd->kind = kQSndKindSound;
  snd->userData = nullptr;
  // Name and file name are borrowed from the definition tree, so the sound is valid only as long
  // as the tree is.
  snd->name = entry->value.list[1].value.s;
  snd->fileName = entry->value.list[2].value.s;
  snd->rangeMin = 50.0f * s.distanceUnit;
  snd->rangeMax = 400.0f * s.distanceUnit;
  for (int i = 0; i < 3; ++i) snd->formats[i] = s.compile[i];
  // Options are searched from element 3 on, so a sound whose name or file reads like a key is not
  // mistaken for an option.
  constexpr int kFirst = 3;
  const struct {
    const char* key;
    int32_t flag;
  } flagKeys[] = {{"3D", kQSnd3D},           {"LOOPED", kQSndLooped},   {"FREQUENCY", kQSndFrequency},
                  {"HARDWARE", kQSndHardware}, {"PURGEABLE", kQSndPurgeable}, {"VOICE", kQSndVoice}};
  for (const auto& k : flagKeys)
    if (hasKey(entry, k.key, kFirst)) snd->flags |= k.flag;
  if (hasKey(entry, "QUEUE", kFirst)) {
    snd->flags |= kQSndQueue;
    float t;
    // QUEUE may stand without a number; queueTime then keeps its default of 5.
    if (qRdrNodeFloat(valueAfter(entry, "QUEUE", kFirst), &t)) snd->queueTime = t;
  }
  if (QRdrNode* p = valueAfter(entry, "QPRIORITY", kFirst)) {
    int32_t priority = 0;
    // An empty list as the value asks for DEFAULT_QUEUE_PRIORITY. A value that is no number
    // becomes -1, which the range test below rejects, leaving the priority bits alone.
    if (p->type == kQRdrList && qRdrListSize(p) <= 1) priority = s.defaultPriority;
    else if (!qRdrNodeInt(p, &priority)) priority = -1;
    if (priority >= 0 && priority <= 7)
      snd->flags = (snd->flags & ~kQSndPriorityMask) | (priority << kQSndPriorityShift);
  }
  float v;
  if (qRdrNodeFloat(valueAfter(entry, "VOLUME", kFirst), &v)) snd->volume = std::isnan(v) ? 1.0f : std::fmin(std::fmax(v, 0.0f), 1.0f);
  if (qRdrNodeFloat(valueAfter(entry, "A3DDIST", kFirst), &v)) snd->a3dScale = v;
  float range[2];
  if (qRdrNodeFloat2(valueAfter(entry, "RANGE", kFirst), range)) {
    // The attenuation divides by the minimum: a range must start above 0.
    if (range[0] > 0 && range[1] >= range[0]) {
      snd->rangeMin = range[0] * s.distanceUnit;
      snd->rangeMax = range[1] * s.distanceUnit;
    } else {
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "Bad RANGE for sound (%s)", snd->name);
    }
    // A RANGE makes the sound 3D even without the 3D key, also when its numbers were refused and
    // the default range stands.
    snd->flags |= kQSnd3D;
  }
  // A level given in the entry replaces the format copied from COMPILE_FORMAT; the others keep
  // that copy.
  for (int i = 0; i < 3; ++i) readFormat(valueAfter(entry, kLevelNames[i], kFirst), &snd->formats[i]);
  snd->set = set;
  // The hook sees a fully read sound that already knows its set but is not yet in the set's list.
  // The set owns it from the next line on.
  if (s.hook) snd->userData = s.hook(snd, entry);
  set->sounds.push_back(snd);
}
