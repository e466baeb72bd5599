// The sound module: the definition file "sounds.qrd", sound sets loaded by
// detail level from archives or loose WAVE files, groups, voices with
// priorities and queues, positioning by hand, fades, snapshots and CD audio.
// Sounds and voices are opaque handles. Every call may come from the main
// thread or the mission loader thread: the module locks inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plat_sound.h"

struct PlatWindow;
struct QRdrNode;
class CQArchive;

// Sounds by name and playing voices (opaque to callers). A QSound is a sound
// or a sound group; a QSndVoice is a voice or a group play.
struct QSound;
struct QSndVoice;
struct QSndSnapshot;
struct QSndGroupPlays;  // a detached list of active group plays

// The flag word of a sound.
constexpr int32_t kQSndLooped = 0x1;
constexpr int32_t kQSndPurgeable = 0x2;
constexpr int32_t kQSnd3D = 0x4;
constexpr int32_t kQSndLoaded = 0x8;
constexpr int32_t kQSndVoice = 0x10;
constexpr int32_t kQSndFrequency = 0x20;
constexpr int32_t kQSndHardware = 0x40;
constexpr int32_t kQSndQueue = 0x200;
constexpr int32_t kQSndPriorityMask = 0x1C00;
constexpr int kQSndPriorityShift = 10;

constexpr int kQSndMaxDuplicates = 4;

// Called for each sound (with its entry) and each group (with its EXTRA
// element) while "sounds.qrd" is read; the result is its user data.
using QSndOpenHook = void* (*)(QSound* sound, QRdrNode* entry);
// Called at shutdown for each sound and group that has user data.
using QSndReleaseHook = void (*)(QSound* sound, void* userData);
// A timed sound's cue points, by index; the last index is the sound's end.
using QSndCallback = void (*)(int point);

// ---- life cycle (qsnd_init) ----
int qSndInit(PlatWindow* window);
void qSndSetDistanceUnit(float unit);
void qSndUseArchives(int flag);
int qSndOpen(PlatWindow* window, const char* file, QSndOpenHook hook);
void qSndUpdate(int skipCommit, int processQueue);
int qSndShutdown(QSndReleaseHook hook);
int qSndClose();
int qSndIsMuted();
// The master volume ("SoundVolume", 0..1): writes the setting when it exists; returns x.
float qSndSetVolume(float x);
float qSndMasterVolume();
// 0..1 to hundredths of a decibel: 1 or more gives 0, 1/1024 or less -10000,
// otherwise 1000 x log2(v) - 0.5 truncated towards zero.
int32_t qSndVolumeToDb(float v);

// ---- sets and samples (qsnd_create) ----
int qSndLoadSet(const char* name);
int qSndReleaseSet(const char* name);

// A WAVE image read whole (from a file, an archive entry or memory) and
// walked with bounds: the format, the data and the cue points.
struct QSndSample {
  int32_t loaded;  // a format and data were found
  char* path;
  int32_t fileLength;
  uint8_t* image;
  uint32_t dataSize;
  PlatWaveFormat format;
  uint32_t cueCount;
  const uint8_t* cues;  // 24-byte records inside the image
  const uint8_t* data;  // inside the image
};
QSndSample* qSndReadSampleFile(const char* path);
QSndSample* qSndReadSampleEntry(CQArchive* archive, const char* entry);
QSndSample* qSndReadSampleMemory(const char* name, const void* bytes, size_t size);
void qSndFreeSample(QSndSample* sample);
uint32_t qSndSampleCuePosition(const QSndSample* sample, uint32_t i);

// ---- playing (qsnd_play) ----
// The loaded sound (or group) of that name; null when none or sound is off.
QSound* qSndFind(const char* name);
const char* qSndGetName(QSound* sound);
void* qSndGetUserData(QSound* sound);
int32_t qSndGetFlags(QSound* sound);
// Null when sound is off or the sound was queued instead of played.
QSndVoice* qSndPlay(QSound* sound, float volume);
// position and velocity are three floats; either may be null.
QSndVoice* qSndPlayAt(QSound* sound, float volume, const float* position, const float* velocity);
// -1 when sound is off or the voice is null.
int qSndStop(QSndVoice* voice);
int qSndIsPlaying(QSndVoice* voice);
// 1 when the voice was free and is now held by the caller, else 0.
int qSndHoldVoice(QSndVoice* voice);
// 1 when the voice was held.
int qSndReleaseVoice(QSndVoice* voice);
void qSndClearQueue(int stopCurrent);
QSndSnapshot* qSndSnapshotPlaying();
int qSndStopSnapshot(QSndSnapshot* snapshot);
int qSndResumeSnapshot(QSndSnapshot* snapshot);
int qSndFreeSnapshot(QSndSnapshot* snapshot);
void qSndStopGroups();
// The voice's device buffer (null for a group play or a voice whose set was
// released), for the tests and tools that look at what it plays.
PlatSoundBuffer* qSndVoiceBuffer(QSndVoice* voice);
QSound* qSndVoiceSound(QSndVoice* voice);
// The record of voices started: while on, the name of every sound whose
// voice starts is kept in order (group members by their own names). Turning
// it on empties it; it outlives the module's shutdown, so a run can be read
// after its sets are gone.
void qSndRecordStarts(int on);
std::vector<std::string> qSndStartedSounds();

// ---- parameters (qsnd_parm) ----
int qSndSetVoiceVolume(QSndVoice* voice, float x);
int qSndSetFrequency(QSndVoice* voice, float x);
void qSndSetCallback(QSound* sound, QSndCallback callback);

// ---- 3D and fades (qsnd_3d) ----
// The listener: its 3x4 world matrix (twelve floats: right, up and forward
// axes, then the position) and velocity (three floats), either may be null. 1.
int qSndSetListener(const float* matrix, const float* velocity);
// 1 applied, 0 out of range (silenced) or refused by the device, -1 for a
// group play or a voice without a buffer.
int qSndUpdate3D(QSndVoice* voice, const float* position, const float* velocity, int doppler = 0);
// The current speed of sound in world units per second.
float qSndSpeedOfSound();
void qSndSetSpeedOfSound(float v);
QSndVoice* qSndFade(QSndVoice* voice, float target, int stopAtEnd);
QSndVoice* qSndPlayFaded(QSound* sound, float volume, const float* position, const float* velocity, float target,
                         int stopAtEnd);

// ---- groups (qsnd_grp) ----
QSndGroupPlays* qSndGroupsTakeActive();
int qSndGroupsPutActive(QSndGroupPlays* list);
int qSndGroupsFreeActive(QSndGroupPlays* list);

// ---- CD audio (qsnd_cd) ----
// Play modes.
constexpr int kQSndCdStopped = 0;
constexpr int kQSndCdPaused = 1;
constexpr int kQSndCdOnce = 2;
constexpr int kQSndCdToEndOfDisc = 3;
constexpr int kQSndCdRepeat = 5;
constexpr int kQSndCdRestart = 6;

int qSndCdInit(QRdrNode* tracks);
int qSndCdClose();
int qSndCdPickTrack(const char* name);
int qSndCdPlay(int track, int mode);
int qSndCdStop();
int qSndCdPause();
int qSndCdResume(int mode);
void qSndCdOnNotify(int flags, int device);
int qSndCdSetVolume(int left, int right);
int qSndCdTrackCount();
int qSndCdMode();
int qSndCdCurrentTrack();
int qSndCdIsOpen();
