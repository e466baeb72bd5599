// Sound sets (defined, used and released by name), the WAVE sample reader and
// the device buffer of each sound.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qerr.h"
#include "qrdr.h"
#include "qsnd_internal.h"
#include "qutl_path.h"
#include "qutl_qar.h"

namespace {

// The index is the detail level, so the order must match the values of the level setting.
constexpr const char* kArchives[3] = {"soundsH.qbd", "soundsM.qbd", "soundsL.qbd"};
// Keeps sizes well inside the 32 bits that fileLength holds.
constexpr int64_t kMaxSampleBytes = int64_t{1} << 30;

// Allocated with malloc because qSndFreeSample releases it with free. Null when memory runs out.
char* copyText(const char* s) {
  const size_t n = std::strlen(s) + 1;
  char* out = static_cast<char*>(std::malloc(n));
  if (out) std::memcpy(out, s, n);
  return out;
}

// Walks the image with the platform's bounded RIFF walk.
QSndSample* sampleOf(const char* name, uint8_t* image, int64_t size) {
  // Takes over the image: it is freed here on failure and by qSndFreeSample later, so callers must
  // not free it after this call. The zeroed record already reads as not loaded.
  auto* s = static_cast<QSndSample*>(std::calloc(1, sizeof(QSndSample)));
  if (!s) {
    std::free(image);
    return nullptr;
  }
  s->path = copyText(name ? name : "");
  s->image = image;
  s->fileLength = static_cast<int32_t>(size);
  PlatWaveChunks c;
  // An image that does not parse still gives a sample, with loaded at 0. Callers have to test that
  // field, not just the pointer.
  if (!platWaveParse(image, static_cast<size_t>(size), &c)) return s;
  if (c.truncated)
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Sound file (%s) has a chunk past its end", s->path);
  if (c.cueCount < c.cueCountStated)
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Sound file (%s) claims %u cue points, holds %u", s->path,
                c.cueCountStated, c.cueCount);
  s->format = c.format;
  s->data = c.data;
  s->dataSize = c.data ? c.dataBytes : 0;
  s->cues = c.cues;
  s->cueCount = c.cueCount;
  s->loaded = c.hasFormat && c.data ? 1 : 0;
  return s;
}

// Controls are fixed when the buffer is created, so pan and frequency can be set later only for
// sounds with the matching flag. Purgeable wins over hardware when both are set.
int32_t controlsOf(const QSndSound* snd) {
  unsigned c = kPlatSoundCtrlVolume;
  if (snd->flags & kQSnd3D) c |= kPlatSoundCtrlPan;
  if (snd->flags & kQSndFrequency) c |= kPlatSoundCtrlFrequency;
  if (snd->flags & kQSndPurgeable) c |= kPlatSoundSoftware;
  else if (snd->flags & kQSndHardware) c |= kPlatSoundHardware;
  return static_cast<int32_t>(c);
}

// Turns cue points into seconds and byte offsets, with one more entry for the end of the data. In
// 16-bit stereo at 44100 Hz, a cue at sample 22050 gives 0.5 s and byte 88200. Without cues the
// tables stay empty, the end entry included.
void buildTiming(QSndSound* snd, const QSndSample* sample) {
  const uint32_t n = sample->cueCount;
  snd->pointCount = 0;
  snd->times.clear();
  snd->byteOffsets.clear();
  snd->absoluteTimes.clear();
  if (n == 0) return;
  const PlatWaveFormat& f = sample->format;
  snd->times.resize(n + 1);
  snd->byteOffsets.resize(n + 1);
  snd->absoluteTimes.assign(n + 1, 0.0);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t position = qSndSampleCuePosition(sample, i);
    snd->times[i] = static_cast<float>(position) / static_cast<float>(f.rate);
    // Widened before multiplying, so a late cue does not overflow 32 bits.
    snd->byteOffsets[i] = static_cast<int64_t>(f.channels) * (f.bits / 8) * position;
  }
  snd->times[n] = static_cast<float>(sample->dataSize) / static_cast<float>(f.bytesPerSec);
  snd->byteOffsets[n] = sample->dataSize;
  snd->pointCount = static_cast<int32_t>(n + 1);
}

// The sound's buffer from its sample; the sample is freed.
void createBuffer(QSndSound* snd, QSndSample* sample) {
  QSndState& s = qsndState();
  // An entry or file that could not be read ends here quietly, and the sound stays unloaded for
  // the next source to try.
  if (!sample) return;
  // Stands as the reported reason when the sample was not loaded and creation is never tried.
  PlatStatus status = PlatStatus::BadFormat;
  PlatSoundBuffer* b = nullptr;
  if (sample->loaded)
    b = platSoundBufferCreate(s.device, sample->format, sample->dataSize, static_cast<unsigned>(controlsOf(snd)), &status);
  if (!b) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Error creating sound buffer ( %s )", snd->name);
    qsndReportDevice(status, __FILE__, __LINE__);
    qSndFreeSample(sample);
    return;
  }
  snd->main.buffer = b;
  snd->main.kind = 0;
  // A lost buffer must be restored before it can be written.
  if (platSoundBufferStatus(b) == kPlatSoundLost) platSoundBufferRestore(b);
  platSoundBufferWrite(b, 0, sample->data, sample->dataSize);
  platSoundBufferSetPosition(b, 0);
  snd->baseRate = sample->format.rate;
  buildTiming(snd, sample);
  // Set only once the buffer is filled; loadSounds uses it to skip finished sounds.
  snd->flags |= kQSndLoaded;
  qSndFreeSample(sample);
}

// Every buffer of the sound goes; its voice records stay for whoever holds them.
void unloadSound(QSndSound* snd) {
  QSndState& s = qsndState();
  // The queue, the timed sound and the fades let go of the sound before its buffers are released.
  qsndDropQueuedSound(snd);
  if (s.timedSound == snd) {
    s.timedSound = nullptr;
    s.timedVoice = nullptr;
    s.timedIndex = 0;
  }
  qsndDropFadesOf(snd);
  snd->pointCount = 0;
  snd->times.clear();
  snd->byteOffsets.clear();
  snd->absoluteTimes.clear();
  for (int i = 0; i < snd->duplicateCount; ++i) {
    QSndVoice* d = snd->duplicates[i];
    if (d->buffer) {
      platSoundBufferStop(d->buffer);
      platSoundBufferRelease(d->buffer);
      // The null pointer marks a kept record as silent; the voice functions test it before
      // touching the device.
      d->buffer = nullptr;
    }
  }
  if (snd->main.buffer) {
    platSoundBufferStop(snd->main.buffer);
    platSoundBufferRelease(snd->main.buffer);
    snd->main.buffer = nullptr;
  }
  snd->flags &= ~kQSndLoaded;
}

void loadSet(QSndSet* set, int depth);

void loadSounds(QSndSet* set) {
  QSndState& s = qsndState();
  int level = 0;
  if (s.lodSetting) level = s.lodSetting->value.i32;
  if (level < 0 || level > 2) level = 0;
  int found = -1;
  if (s.useArchives) {
    for (int t = 0; t < 3 && found < 0; ++t) {
      // Starts at the wanted level and wraps round: level 1 tries 1, 2, 0. An archive that can't
      // be found or opened passes the turn to the next.
      const int lvl = (level + t) % 3;
      const char* path = qUtlFileExists(kArchives[lvl]) ? kArchives[lvl] : qUtlPathListFind(s.paths, kArchives[lvl]);
      if (!path) continue;
      CQArchive archive;
      if (!archive.Open(path)) continue;
      for (QSndSound* snd : set->sounds)
        if (!(snd->flags & kQSndLoaded)) createBuffer(snd, qSndReadSampleEntry(&archive, snd->fileName));
      archive.Close();
      // The first archive that opens ends the search, even if it lacks some sounds; those are
      // looked for as loose files below.
      found = lvl;
    }
  }
  // Follows the level of the archive really used, which may differ from the one asked for.
  qsndApplyPrimaryFormat(found >= 0 ? found : level);
  for (QSndSound* snd : set->sounds) {
    if (snd->flags & kQSndLoaded) continue;
    if (const char* path = qUtlPathListFind(s.paths, snd->fileName)) createBuffer(snd, qSndReadSampleFile(path));
  }
}

// Sets may name each other as sub-sets: the depth bounds a loop in the data.
constexpr int kMaxSetDepth = 32;

void loadSet(QSndSet* set, int depth) {
  if (depth > kMaxSetDepth) return;
  // Only the first reference loads the sounds and takes one reference on each sub-set. Loading a
  // set twice gives it a count of 2 while its sub-set stays at 1. Counting before the recursion
  // also turns back a set that is met again.
  if (set->refs++ > 0) return;
  loadSounds(set);
  for (QSndSet* sub : set->subSets) loadSet(sub, depth + 1);
}

// The counterpart of loadSet: the last reference unloads the sounds and gives back the one held on
// each sub-set. Returns 1 only when this call unloaded the set.
int releaseSet(QSndSet* set, int depth) {
  if (depth > kMaxSetDepth || set->refs <= 0) return 0;
  if (--set->refs > 0) return 0;
  for (QSndSound* snd : set->sounds) unloadSound(snd);
  for (QSndSet* sub : set->subSets) releaseSet(sub, depth + 1);
  return 1;
}

}  // namespace

// ---- samples ----

QSndSample* qSndReadSampleMemory(const char* name, const void* bytes, size_t size) {
  // Rejected before anything is allocated. The bytes are copied below, so the caller keeps its
  // own.
  if (size > static_cast<size_t>(kMaxSampleBytes)) return nullptr;
  // One byte is asked for when the size is 0, so a null result means only that memory ran out.
  auto* image = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!image) return nullptr;
  if (size) std::memcpy(image, bytes, size);
  return sampleOf(name, image, static_cast<int64_t>(size));
}

QSndSample* qSndReadSampleFile(const char* path) {
  FILE* f = path ? platFOpen(path, "rb") : nullptr;
  if (!f) return nullptr;
  const int64_t size = qUtlFileSize(f);
  // An empty or oversized file leaves the image null and fails together with a short read; freeing
  // null is harmless.
  uint8_t* image = size > 0 && size <= kMaxSampleBytes ? static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size))) : nullptr;
  const bool ok = image && std::fread(image, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
  std::fclose(f);
  if (!ok) {
    std::free(image);
    return nullptr;
  }
  return sampleOf(path, image, size);
}

QSndSample* qSndReadSampleEntry(CQArchive* archive, const char* entry) {
  const int index = archive && entry ? archive->FindEntry(entry) : -1;
  const QArchiveEntry* e = archive ? archive->Entry(index) : nullptr;
  if (!e || e->size <= 0) return nullptr;
  auto* image = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(e->size)));
  uint32_t size = static_cast<uint32_t>(e->size);
  // sampleOf gets the size as this call leaves it, not the one from the directory entry.
  if (!image || archive->ReadEntry(index, image, &size) != kQArchiveOk) {
    std::free(image);
    return nullptr;
  }
  return sampleOf(entry, image, size);
}

void qSndFreeSample(QSndSample* sample) {
  if (!sample) return;
  std::free(sample->image);
  std::free(sample->path);
  std::free(sample);
}

// Gives 0 for a missing sample or an index past the last cue.
uint32_t qSndSampleCuePosition(const QSndSample* sample, uint32_t i) {
  if (!sample || !sample->cues || i >= sample->cueCount) return 0;
  // Cue records are 24 bytes, with the position in the second four: cue 2 is read at byte 52.
  return qUtlGetLE32(sample->cues + static_cast<size_t>(i) * 24 + 4);
}

// ---- sets ----

QSndSet* qsndFindSet(const char* name) {
  if (!name) return nullptr;
  for (QSndSet* set : qsndState().sets)
    if (strcasecmp(set->name.c_str(), name) == 0) return set;
  return nullptr;
}

// Makes an empty set for an unknown name, so SUB_SET can name a set that is defined further on.
// The name must not be null.
QSndSet* qsndGetSet(const char* name) {
  if (QSndSet* set = qsndFindSet(name)) return set;
  auto* set = new QSndSet;
  set->name = name;
  qsndState().sets.push_back(set);
  return set;
}

void qsndDefineSet(QSndSet* set, QRdrNode* definition) {
  if (!definition || definition->type != kQRdrList) return;
  const int32_t n = qRdrListSize(definition);
  // Accepts one name or a list of them, and is handled apart from the sounds, wherever the key
  // stands.
  QRdrNode* subs = qRdrFindKey(definition, "SUB_SET");
  if (subs && subs->type == kQRdrList) {
    for (int32_t i = 1; i < qRdrListSize(subs); ++i)
      if (subs->value.list[i].type == kQRdrString) set->subSets.push_back(qsndGetSet(subs->value.list[i].value.s));
  } else if (subs && subs->type == kQRdrString) {
    set->subSets.push_back(qsndGetSet(subs->value.s));
  }
  for (int32_t i = 1; i < n; ++i) {
    QRdrNode* item = &definition->value.list[i];
    if (item->type == kQRdrList) {
      qsndReadSoundEntry(set, item);
    } else if (item->type == kQRdrString && std::strcmp(item->value.s, "SUB_SET") == 0) {
      // Skipped, or the loop would read the list of names as a sound entry.
      ++i;  // its list of names
    }
  }
}

void qsndFreeSets(QSndReleaseHook hook) {
  QSndState& s = qsndState();
  // All sounds are unloaded before the first is deleted, because unloading walks shared records
  // that point at voices and sounds.
  for (QSndSet* set : s.sets)
    for (QSndSound* snd : set->sounds) unloadSound(snd);
  for (QSndSet* set : s.sets) {
    for (QSndSound* snd : set->sounds) {
      // The hook runs while the sound still exists, and only for sounds that carry user data.
      if (hook && snd->userData) hook(snd, snd->userData);
      for (int i = 0; i < snd->duplicateCount; ++i) delete snd->duplicates[i];
      delete snd;
    }
    // Sub-sets need no recursion: each is in the state's own list and is deleted in its turn
    // there.
    delete set;
  }
  s.sets.clear();
}

int qSndLoadSet(const char* name) {
  QSndLock lock(qsndState().mutex);
  if (!qsndState().opened || !name) return 0;
  QSndSet* set = qsndFindSet(name);
  if (!set) return 0;
  // Returns 1 for any known set, even when some of its sounds could not be loaded.
  loadSet(set, 0);
  return 1;
}

int qSndReleaseSet(const char* name) {
  QSndLock lock(qsndState().mutex);
  if (!qsndState().opened || !name) return 0;
  QSndSet* set = qsndFindSet(name);
  if (!set) return 0;
  // 0 can also mean that other references still hold the set.
  return releaseSet(set, 0);
}
