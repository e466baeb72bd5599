// Positioning by hand (distance to attenuation, the sideways part to pan,
// silence beyond the range), the listener, and volume fades.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "qrndr_2d.h"
#include "qsnd_internal.h"

namespace {

// At this rate a fade across 5000 units takes two seconds, whatever the distance between start and
// target does to how it sounds.
constexpr float kFadeRate = 2500.0f;  // hundredths of a decibel a second
constexpr float kPanScale = 1600.0f;
// Added for each further rangeMin of distance: nothing at rangeMin itself, -600 at twice that
// distance, -1200 at three times.
constexpr float kAttenuationPerRange = -600.0f;

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Scales the base rate by one minus the speed of separation over the speed of sound. A 22050 Hz
// sound receding at a tenth of the speed of sound is set to 19845 Hz; an approaching one goes up.
// d points from listener to voice, and inverse is one over its length.
void applyDoppler(QSndVoice* voice, const float* d, float inverse) {
  QSndState& s = qsndState();
  const QSndSound* snd = voice->sound;
  if (!snd || !(snd->flags & kQSndFrequency) || snd->baseRate == 0) return;
  const float rel[3] = {voice->velocity[0] - s.listenerVelocity[0], voice->velocity[1] - s.listenerVelocity[1],
                        voice->velocity[2] - s.listenerVelocity[2]};
  const float factor = 1.0f - dot(rel, d) * inverse * s.speedInverse;
  const float hz = std::clamp(static_cast<float>(snd->baseRate) * factor, static_cast<float>(kPlatSoundFrequencyMin),
                              static_cast<float>(kPlatSoundFrequencyMax));
  // std::clamp lets a NaN through, and converting one to an integer is undefined, so the old
  // frequency is kept instead.
  if (!std::isnan(hz)) platSoundBufferSetFrequency(voice->buffer, static_cast<uint32_t>(hz));
}

}  // namespace

// The caller holds the mutex; qSndUpdate3D is the entry that takes it. Returns 1 when the voice
// was set, 0 when it lies beyond its range, and -1 for a null voice, a group play or a voice
// without a buffer. A null position or velocity keeps the one stored in the voice.
int qsndUpdate3DLocked(QSndVoice* voice, const float* position, const float* velocity, int doppler) {
  QSndState& s = qsndState();
  if (!voice || qsndGroupPlayOf(voice)) return -1;
  const QSndSound* snd = voice->sound;
  // Moving a sound made without 3D counts as done, and its pan is left alone.
  if (position && snd && !(snd->flags & kQSnd3D)) return 1;
  if (!voice->buffer) return -1;
  // The muted level passes through the distance step below unchanged, because that step holds the
  // result at the same minimum.
  int32_t v = s.muted > 0 ? kPlatSoundVolumeMin : voice->volume;
  // With no listener yet, or a voice that never had a position, the sound plays centred at its
  // plain volume.
  if (!s.listenerSet || !(voice->positioned || position)) {
    platSoundBufferSetPan(voice->buffer, 0);
    const PlatStatus status = platSoundBufferSetVolume(voice->buffer, v);
    return status == PlatStatus::Ok ? 1 : qsndReportDevice(status, __FILE__, __LINE__);
  }
  if (position) {
    std::memcpy(voice->position, position, sizeof voice->position);
    voice->positioned = 1;
  }
  if (velocity) std::memcpy(voice->velocity, velocity, sizeof voice->velocity);
  const float rangeMin = snd ? snd->rangeMin : 50.0f;
  const float rangeMax = snd ? snd->rangeMax : 400.0f;
  // Elements 9 to 11 of the listener matrix are its place; elements 0 to 2 are the sideways axis
  // used for the pan.
  const float d[3] = {voice->position[0] - s.listener[9], voice->position[1] - s.listener[10],
                      voice->position[2] - s.listener[11]};
  const float sq = dot(d, d);
  float distance, inverse;
  int32_t pan = 0;
  // A voice exactly at the listener has no direction: the pan stays 0, and the division by a zero
  // distance is avoided.
  if (sq == 0.0f) {
    distance = rangeMin;
    inverse = 1.0f / rangeMin;
  } else {
    distance = qRndrApproxSqrt(sq);
    inverse = 1.0f / distance;
    // The cosine of the angle to the sideways axis, scaled: with a unit axis, 1600 straight along
    // it, about 1131 at 45 degrees, 0 ahead. The clamp absorbs the error of the approximate root.
    pan = static_cast<int32_t>(std::clamp(dot(d, &s.listener[0]) * inverse * kPanScale, -kPanScale, kPanScale));
  }
  // Written as a negation so that a NaN distance is silenced too. The buffer keeps running, so the
  // voice is heard again once a later update finds it in range.
  if (!(distance <= rangeMax)) {
    platSoundBufferSetVolume(voice->buffer, kPlatSoundVolumeMin);
    return 0;
  }
  if (distance >= rangeMin) {
    // With rangeMin 50 and distance 125 the drop is (2.5 - 1) * -600 = -900. The floor is applied
    // before the conversion so that a huge ratio still fits an integer.
    const float drop = std::max((distance / rangeMin - 1.0f) * kAttenuationPerRange, -10000.0f);
    v = std::max(v + static_cast<int32_t>(drop), kPlatSoundVolumeMin);
  }
  platSoundBufferSetPan(voice->buffer, pan);
  if (doppler) applyDoppler(voice, d, inverse);
  const PlatStatus status = platSoundBufferSetVolume(voice->buffer, v);
  return status == PlatStatus::Ok ? 1 : qsndReportDevice(status, __FILE__, __LINE__);
}

// A null argument keeps the stored value, but the listener counts as set either way. Voices are
// not moved here; they follow at their next update.
int qSndSetListener(const float* matrix, const float* velocity) {
  QSndState& s = qsndState();
  QSndLock lock(s.mutex);
  if (matrix) std::memcpy(s.listener, matrix, sizeof s.listener);
  if (velocity) std::memcpy(s.listenerVelocity, velocity, sizeof s.listenerVelocity);
  s.listenerSet = 1;
  return 1;
}

int qSndUpdate3D(QSndVoice* voice, const float* position, const float* velocity, int doppler) {
  QSndLock lock(qsndState().mutex);
  return qsndUpdate3DLocked(voice, position, velocity, doppler);
}

float qSndSpeedOfSound() {
  QSndLock lock(qsndState().mutex);
  return qsndState().speedOfSound;
}

void qSndSetSpeedOfSound(float v) {
  QSndLock lock(qsndState().mutex);
  qsndState().speedOfSound = v;
  // Kept beside the speed so that the Doppler step multiplies instead of dividing; the two must
  // change together.
  qsndState().speedInverse = 1.0f / v;
}

// ---- fades ----

QSndVoice* qSndFade(QSndVoice* voice, float target, int stopAtEnd) {
  QSndState& s = qsndState();
  QSndLock lock(s.mutex);
  if (!voice) return nullptr;
  if (!qsndGroupPlayOf(voice) && voice->buffer && voice->sound) {
    QSndFadeRecord* f;
    if (!s.freeFades.empty()) {
      f = s.freeFades.back();
      s.freeFades.pop_back();
    } else {
      f = new QSndFadeRecord;
    }
    f->target = static_cast<float>(qSndVolumeToDb(voice->sound->volume * qsndMaster() * target));
    // Starts from what the buffer plays now, so the first step continues from the audible level
    // without a jump.
    f->current = static_cast<float>(platSoundBufferVolume(voice->buffer));
    f->voice = voice;
    f->stop = stopAtEnd;
    s.fades.push_back(f);
  }
  // A voice that will be stopped is not handed back, so the caller has nothing to hold on to.
  return stopAtEnd ? nullptr : voice;
}

// A target of -1, or one equal to the starting volume, means no fade. Unlike qSndFade, this
// returns the voice even when it is to stop at the end. qSndFade locks the mutex again, so the
// mutex has to be recursive.
QSndVoice* qSndPlayFaded(QSound* sound, float volume, const float* position, const float* velocity, float target,
                         int stopAtEnd) {
  QSndLock lock(qsndState().mutex);
  QSndVoice* voice = qsndPlayAtLocked(sound, volume, position, velocity);
  if (voice && !qsndGroupPlayOf(voice) && target != -1.0f && target != volume) qSndFade(voice, target, stopAtEnd);
  return voice;
}

void qsndStepFades(float dt) {
  QSndState& s = qsndState();
  const float step = kFadeRate * dt;
  for (size_t i = 0; i < s.fades.size();) {
    QSndFadeRecord* f = s.fades[i];
    // Limiting the step at the target makes the equality test below exact. From -1000 to 0 with a
    // step of 250, the fade ends on the fourth call.
    if (f->current < f->target) f->current = std::min(f->current + step, f->target);
    else if (f->current > f->target) f->current = std::max(f->current - step, f->target);
    f->current = std::clamp(f->current, static_cast<float>(kPlatSoundVolumeMin), 0.0f);
    if (f->voice->buffer) platSoundBufferSetVolume(f->voice->buffer, static_cast<int32_t>(f->current));
    if (f->current == f->target) {
      if (f->stop && f->voice->buffer) platSoundBufferStop(f->voice->buffer);
      // The next record slides into slot i, so the index moves on only when nothing was erased.
      s.fades.erase(s.fades.begin() + static_cast<std::ptrdiff_t>(i));
      s.freeFades.push_back(f);
    } else {
      ++i;
    }
  }
}

// Fade records point at voices, so they must go before the voices of the sound are deleted. The
// buffers are not stopped here; unloadSound does that.
void qsndDropFadesOf(QSndSound* snd) {
  QSndState& s = qsndState();
  for (size_t i = 0; i < s.fades.size();) {
    QSndFadeRecord* f = s.fades[i];
    if (f->voice->sound == snd) {
      s.fades.erase(s.fades.begin() + static_cast<std::ptrdiff_t>(i));
      s.freeFades.push_back(f);
    } else {
      ++i;
    }
  }
}

// Stops the voices in mid-fade, those fading in as well, without taking them to their target.
void qsndStopFades() {
  QSndState& s = qsndState();
  for (QSndFadeRecord* f : s.fades) {
    if (f->voice->buffer) platSoundBufferStop(f->voice->buffer);
    s.freeFades.push_back(f);
  }
  s.fades.clear();
}
