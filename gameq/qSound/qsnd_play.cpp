// Finding sounds, choosing and starting voices, stopping them, the priority
// queue, the timed sequence of cue points, holds and snapshots.
#include <algorithm>
#include <cstring>

#include "qerr.h"
#include "qsnd_internal.h"
#include "qutl_clock.h"

namespace {

bool voicePlaying(const QSndVoice* v) {
  return v->buffer && (platSoundBufferStatus(v->buffer) & kPlatSoundPlaying) != 0;
}

int priorityOf(const QSndSound* s) { return (s->flags & kQSndPriorityMask) >> kQSndPriorityShift; }

// Sets can contain each other in a loop; this limit ends the recursion in findIn.
constexpr int kMaxSetDepth = 32;

bool gRecordStarts = false;
std::vector<std::string> gStarted;

QSndSound* findIn(QSndSet* set, const char* name, int depth) {
  if (depth > kMaxSetDepth) return nullptr;
  // A set's own sounds win over those in its sub-sets. Sounds without a main buffer are passed
  // over, so a released sound does not hide a loaded one with the same name.
  for (QSndSound* snd : set->sounds)
    if (snd->main.buffer && std::strcmp(snd->name, name) == 0) return snd;
  for (QSndSet* sub : set->subSets)
    if (QSndSound* snd = findIn(sub, name, depth + 1)) return snd;
  return nullptr;
}

// The voice a new play takes: a free one, a new duplicate, else none.
QSndVoice* pickVoice(QSndSound* snd) {
  // A held voice is not taken even when silent, because whoever holds it still expects it to be
  // theirs.
  if (!snd->main.hold && !voicePlaying(&snd->main)) return &snd->main;
  for (int i = 0; i < snd->duplicateCount; ++i) {
    QSndVoice* d = snd->duplicates[i];
    if (d->hold) continue;
    if (!d->buffer) {
      // Its buffer went with an earlier release of the set.
      d->buffer = platSoundBufferDuplicate(snd->main.buffer);
      // A failed duplicate only rules out this record; a later one may still be free.
      if (!d->buffer) continue;
    }
    if (!voicePlaying(d)) return d;
  }
  if (snd->duplicateCount < kQSndMaxDuplicates) {
    PlatSoundBuffer* b = platSoundBufferDuplicate(snd->main.buffer);
    // Null here makes qsndStartNow fall back on restarting the main voice, so the play still
    // happens.
    if (!b) return nullptr;
    auto* v = new QSndVoice;
    v->buffer = b;
    snd->duplicates[snd->duplicateCount++] = v;
    return v;
  }
  return nullptr;
}

void restoreIfLost(PlatSoundBuffer* b) {
  if (b && platSoundBufferStatus(b) == kPlatSoundLost) platSoundBufferRestore(b);
}

void enqueue(QSndSound* snd, float v, const float* position, const float* velocity) {
  QSndState& s = qsndState();
  QSndQueueEntry e{};
  e.sound = snd;
  e.volume = v;
  // Position and velocity are copied, since the caller's arrays may be gone by the time the sound
  // leaves the queue.
  if (position) {
    e.hasPosition = 1;
    std::memcpy(e.position, position, sizeof e.position);
  }
  if (velocity) {
    e.hasVelocity = 1;
    std::memcpy(e.velocity, velocity, sizeof e.velocity);
  }
  // Measured on the queue's own clock: queued at 12 with a queueTime of 5, the entry is dropped if
  // its turn comes at 17 or later.
  e.expiry = s.queueClock + snd->queueTime;
  // Lower numbers play first, and equal ones keep their order of arrival: a new 3 in a queue of 1,
  // 3, 3, 5 goes in just before the 5.
  auto at = s.queue.begin();
  while (at != s.queue.end() && priorityOf(at->sound) <= priorityOf(snd)) ++at;
  s.queue.insert(at, e);
}

}  // namespace

QSndVoice* qsndStartNow(QSndSound* snd, float v, const float* position, const float* velocity) {
  QSndState& s = qsndState();
  QSndVoice* voice = pickVoice(snd);
  if (!voice) voice = &snd->main;  // restarted from the beginning whatever it did
  voice->kind = 0;
  voice->sound = snd;
  restoreIfLost(voice->buffer);
  // The voice keeps its unmuted volume; muting affects only what is sent to the buffer below.
  voice->volume = qSndVolumeToDb(v);
  if (!position) {
    platSoundBufferSetVolume(voice->buffer, s.muted > 0 ? kPlatSoundVolumeMin : voice->volume);
  } else if (qsndUpdate3DLocked(voice, position, velocity, 0) == 0 && !(snd->flags & kQSndLooped)) {
    return nullptr;  // out of range: a looped sound starts silent instead
  }
  // A stopped buffer would otherwise go on from where it stopped, and a main voice taken while
  // playing would not restart.
  platSoundBufferSetPosition(voice->buffer, 0);
  // Cue times become absolute deadlines on the real clock: a start at 100 with a cue at 2.5 and an
  // offset of 0.5 is due at 102. The state holds one timed sequence, so this start replaces any
  // other still running.
  if (snd->pointCount > 0 && snd->callback) {
    for (int32_t i = 0; i < snd->pointCount; ++i)
      snd->absoluteTimes[static_cast<size_t>(i)] =
          static_cast<double>(qUtlClock.realTotal) + snd->times[static_cast<size_t>(i)] - snd->callbackOffset;
    s.timedSound = snd;
    s.timedVoice = voice;
    s.timedIndex = 0;
  }
  const PlatStatus status = platSoundBufferPlay(voice->buffer, (snd->flags & kQSndLooped) != 0);
  // A failed start is reported, but the voice is still returned, so a non-null result does not
  // prove that it plays.
  if (status != PlatStatus::Ok) qsndReportDevice(status, __FILE__, __LINE__);
  if (gRecordStarts) gStarted.emplace_back(snd->name);
  return voice;
}

void qSndRecordStarts(int on) {
  QSndLock lock(qsndState().mutex);
  gRecordStarts = on != 0;
  // Switching on begins an empty list; switching off leaves the names in place to be read.
  if (gRecordStarts) gStarted.clear();
}

std::vector<std::string> qSndStartedSounds() {
  QSndLock lock(qsndState().mutex);
  return gStarted;
}

QSndVoice* qsndPlayAtLocked(QSound* sound, float volume, const float* position, const float* velocity) {
  if (!qsndReady() || !sound) return nullptr;
  if (QSndGroup* g = qsndGroupOf(sound)) return qsndStartGroup(g, volume, position, velocity);
  QSndSound* snd = qsndSoundOf(sound);
  if (!snd || !(snd->flags & kQSndLoaded)) return nullptr;
  snd->callbackOffset = 0;
  // The three factors multiply, for example 0.8 * 0.5 * 0.5 = 0.2. A queued sound stores this
  // product, so it keeps the master volume from when it was queued.
  const float v = snd->volume * qsndMaster() * volume;
  if (snd->flags & kQSndQueue) {
    if (snd->flags & kQSndLooped)
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s: queued sound is also looped.", snd->name);
    enqueue(snd, v, position, velocity);
    // For a queued sound null is the normal result: no voice is chosen until its turn comes.
    return nullptr;
  }
  return qsndStartNow(snd, v, position, velocity);
}

int qsndStopLocked(QSndVoice* voice) {
  QSndState& s = qsndState();
  if (!qsndReady() || !voice) return -1;
  if (QSndGroupPlay* play = qsndGroupPlayOf(voice)) return qsndStopGroupPlay(play);
  // Done before the buffer test, so the callback sequence ends even if the voice has lost its
  // buffer to a set release.
  if (s.timedSound && voice->sound == s.timedSound) {
    s.timedSound = nullptr;
    s.timedVoice = nullptr;
    s.timedIndex = 0;
  }
  if (!voice->buffer) return -1;
  restoreIfLost(voice->buffer);
  platSoundBufferStop(voice->buffer);
  return 0;
}

// Returns 1 while playing, 0 when silent, and -1 for a null voice or a closed module, so the
// result must not be used as a plain truth value.
int qsndIsPlayingLocked(QSndVoice* voice) {
  if (!qsndReady() || !voice) return -1;
  if (QSndGroupPlay* play = qsndGroupPlayOf(voice)) return qsndGroupPlayActive(play);
  if (!voice->buffer) return 0;
  unsigned status = platSoundBufferStatus(voice->buffer);
  if (status == kPlatSoundLost) {
    platSoundBufferRestore(voice->buffer);
    // The first status describes the lost buffer, so it is read again after the restore.
    status = platSoundBufferStatus(voice->buffer);
  }
  return (status & kPlatSoundPlaying) ? 1 : 0;
}

// Queue entries and queuedVoice hold plain pointers to the sound, so both must let go of it before
// it is released.
void qsndDropQueuedSound(QSndSound* snd) {
  QSndState& s = qsndState();
  if (s.queuedVoice && s.queuedVoice->sound == snd) s.queuedVoice = nullptr;
  std::erase_if(s.queue, [snd](const QSndQueueEntry& e) { return e.sound == snd; });
}

void qsndStepQueue(float dt) {
  QSndState& s = qsndState();
  // The clock runs on while a queued sound plays, so those behind it can expire as they wait.
  s.queueClock += dt;
  if (s.queuedVoice) {
    if (!voicePlaying(s.queuedVoice)) {
      s.queuedVoice = nullptr;
      // Leaves a gap between queued sounds: one found finished at 20 lets the next start at 20.5
      // at the earliest.
      s.nextQueueStart = s.queueClock + 0.5f;
    }
    return;
  }
  if (s.queueClock < s.nextQueueStart) return;
  while (!s.queue.empty()) {
    // Copied before the erase, because the position and velocity pointers passed on below must
    // stay valid.
    const QSndQueueEntry e = s.queue.front();
    s.queue.erase(s.queue.begin());
    if (s.queueClock >= e.expiry) continue;
    QSndVoice* v = qsndStartNow(e.sound, e.volume, e.hasPosition ? e.position : nullptr,
                                e.hasVelocity ? e.velocity : nullptr);
    // A null voice means the sound was out of range. Its entry is already gone, and the loop tries
    // the next one in the same step.
    if (v) {
      s.queuedVoice = v;
      break;
    }
  }
}

void qsndStepTimed() {
  QSndState& s = qsndState();
  QSndSound* snd = s.timedSound;
  if (!snd) return;
  if (snd->pointCount == 0) {
    s.timedSound = nullptr;
    return;
  }
  const int32_t index = s.timedIndex;
  // At most one cue point is delivered per call, so after a long frame the overdue ones follow one
  // by one in later updates.
  if (static_cast<double>(qUtlClock.realTotal) < snd->absoluteTimes[static_cast<size_t>(index)]) return;
  if (snd->callback) snd->callback(index);
  if (s.timedSound != snd) return;  // the callback stopped or replaced it
  // The last index stands for the end of the sound: with two cue points pointCount is 3, and the
  // callback gets 0, 1 and then 2.
  if (index >= snd->pointCount - 1) {
    s.timedSound = nullptr;
    s.timedVoice = nullptr;
    s.timedIndex = 0;
  } else {
    s.timedIndex = index + 1;
  }
}

// ---- the interface ----

QSound* qSndFind(const char* name) {
  QSndState& s = qsndState();
  QSndLock lock(s.mutex);
  if (!s.opened || !name) return nullptr;
  for (QSndSet* set : s.sets)
    if (QSndSound* snd = findIn(set, name, 0)) return snd;
  // Groups are searched last, so a sound hides a group of the same name.
  return qsndFindGroup(name);
}

const char* qSndGetName(QSound* sound) {
  QSndLock lock(qsndState().mutex);
  return sound && (sound->kind == kQSndKindSound || sound->kind == kQSndKindGroup) ? sound->name : nullptr;
}

void* qSndGetUserData(QSound* sound) {
  QSndLock lock(qsndState().mutex);
  return sound && (sound->kind == kQSndKindSound || sound->kind == kQSndKindGroup) ? sound->userData : nullptr;
}

int32_t qSndGetFlags(QSound* sound) {
  QSndLock lock(qsndState().mutex);
  const QSndSound* snd = qsndSoundOf(sound);
  return snd ? snd->flags : 0;
}

QSndVoice* qSndPlay(QSound* sound, float volume) {
  QSndLock lock(qsndState().mutex);
  return qsndPlayAtLocked(sound, volume, nullptr, nullptr);
}

QSndVoice* qSndPlayAt(QSound* sound, float volume, const float* position, const float* velocity) {
  QSndLock lock(qsndState().mutex);
  return qsndPlayAtLocked(sound, volume, position, velocity);
}

int qSndStop(QSndVoice* voice) {
  QSndLock lock(qsndState().mutex);
  return qsndStopLocked(voice);
}

int qSndIsPlaying(QSndVoice* voice) {
  QSndLock lock(qsndState().mutex);
  return qsndIsPlayingLocked(voice);
}

// A hold is a flag, not a count: a second hold returns 0, and one release frees the voice for
// pickVoice again.
int qSndHoldVoice(QSndVoice* voice) {
  QSndLock lock(qsndState().mutex);
  if (!voice || voice->hold) return 0;
  voice->hold = 1;
  return 1;
}

int qSndReleaseVoice(QSndVoice* voice) {
  QSndLock lock(qsndState().mutex);
  if (!voice || !voice->hold) return 0;
  voice->hold = 0;
  return 1;
}

void qSndClearQueue(int stopCurrent) {
  QSndState& s = qsndState();
  QSndLock lock(s.mutex);
  // Without stopCurrent the present sound plays on, but the queue forgets it and no longer waits
  // for it to end.
  if (stopCurrent && s.queuedVoice && voicePlaying(s.queuedVoice)) {
    platSoundBufferStop(s.queuedVoice->buffer);
    s.nextQueueStart = s.queueClock + 0.5f;
  }
  s.queuedVoice = nullptr;
  s.queue.clear();
}

// Records point at live voices and own nothing. The caller gets a snapshot even when nothing plays
// and gives it back through qSndFreeSnapshot.
QSndSnapshot* qSndSnapshotPlaying() {
  QSndState& s = qsndState();
  QSndLock lock(s.mutex);
  auto* shot = new QSndSnapshot;
  shot->masterVolume = qsndMaster();
  shot->generation = s.generation;
  auto record = [shot](QSndVoice* v, QSndSound* snd) {
    if (!voicePlaying(v)) return;
    QSndSnapshotRecord r{};
    r.voice = v;
    r.sound = snd;
    r.volume = v->volume;
    r.positioned = v->positioned;
    if (v->positioned) {
      std::memcpy(r.position, v->position, sizeof r.position);
      std::memcpy(r.velocity, v->velocity, sizeof r.velocity);
    }
    shot->records.push_back(r);
  };
  if (qsndReady())
    for (QSndSet* set : s.sets)
      for (QSndSound* snd : set->sounds) {
        record(&snd->main, snd);
        for (int i = 0; i < snd->duplicateCount; ++i) record(snd->duplicates[i], snd);
      }
  return shot;
}

// A snapshot from an earlier open names voices that are gone.
static bool snapshotUsable(const QSndSnapshot* shot) {
  return shot && qsndReady() && shot->generation == qsndState().generation;
}

int qSndStopSnapshot(QSndSnapshot* snapshot) {
  QSndLock lock(qsndState().mutex);
  if (!snapshotUsable(snapshot)) return 1;
  for (const QSndSnapshotRecord& r : snapshot->records)
    if (voicePlaying(r.voice)) platSoundBufferStop(r.voice->buffer);
  return 1;
}

int qSndResumeSnapshot(QSndSnapshot* snapshot) {
  QSndLock lock(qsndState().mutex);
  if (!snapshotUsable(snapshot)) return 1;
  // A change of the master volume since the snapshot becomes a shift in hundredths of a decibel:
  // from 0.5 to 0.75 it is 2500. With no change the voices keep their volume.
  const int32_t delta = static_cast<int32_t>((qsndMaster() - snapshot->masterVolume) * 10000.0f);
  for (const QSndSnapshotRecord& r : snapshot->records) {
    QSndVoice* v = r.voice;
    if (!v->buffer) continue;  // its set was released since
    if (delta != 0) {
      // Kept inside the device's range whatever the master volume did.
      v->volume = std::clamp(v->volume + delta, kPlatSoundVolumeMin, kPlatSoundVolumeMax);
      qsndUpdate3DLocked(v, nullptr, nullptr, 0);
    }
    // There is no rewind here, unlike in qsndStartNow, so a voice is not sent back to its
    // beginning.
    platSoundBufferPlay(v->buffer, r.sound && (r.sound->flags & kQSndLooped));
  }
  return 1;
}

int qSndFreeSnapshot(QSndSnapshot* snapshot) {
  delete snapshot;
  return 1;
}

void qSndStopGroups() {
  QSndState& s = qsndState();
  QSndLock lock(s.mutex);
  if (!qsndReady()) return;
  // Waiting sounds are dropped along with the groups, but a queued sound already playing is left
  // alone.
  s.queue.clear();
  qsndStopAllGroups();
}

PlatSoundBuffer* qSndVoiceBuffer(QSndVoice* voice) {
  QSndLock lock(qsndState().mutex);
  // A group play has no single buffer or sound of its own to offer, so only voices of kind 0 give
  // one.
  return voice && voice->kind == 0 ? voice->buffer : nullptr;
}

QSound* qSndVoiceSound(QSndVoice* voice) {
  QSndLock lock(qsndState().mutex);
  return voice && voice->kind == 0 ? voice->sound : nullptr;
}
