// A playing voice's volume and frequency, and a sound's timed callback.
#include <cmath>

#include "qsnd_internal.h"

int qSndSetVoiceVolume(QSndVoice* voice, float x) {
  QSndLock lock(qsndState().mutex);
  if (!voice || qsndGroupPlayOf(voice)) return 0;
  // The sound's own VOLUME is not applied here, unlike play and fades.
  voice->volume = qSndVolumeToDb(x * qsndMaster());
  return qsndUpdate3DLocked(voice, nullptr, nullptr, 0);
}

int qSndSetFrequency(QSndVoice* voice, float x) {
  QSndLock lock(qsndState().mutex);
  if (!voice || qsndGroupPlayOf(voice)) return -1;
  if (!voice->buffer || !voice->sound) return -1;
  if (std::isnan(x)) x = 0;
  x = std::fmin(std::fmax(x, 0.0f), 1.0f);
  const QSndSound* snd = voice->sound;
  const auto hz = static_cast<uint32_t>(snd->frequencyMin + x * (snd->frequencyMax - snd->frequencyMin));
  return platSoundBufferSetFrequency(voice->buffer, hz) == PlatStatus::Ok ? 1 : 0;
}

void qSndSetCallback(QSound* sound, QSndCallback callback) {
  QSndLock lock(qsndState().mutex);
  if (QSndSound* snd = qsndSoundOf(sound)) snd->callback = callback;
}
