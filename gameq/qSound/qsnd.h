// Sound output and CD audio.
#pragma once

struct PlatWindow;

int qSndInit(PlatWindow* window);
int qSndClose();
void qSndCdOnNotify(int flags, int device);
int qSndCdStop();

// Sounds by name and playing voices (opaque to callers).
struct QSound;
struct QSndVoice;

// The loaded sound (or group) of that name; null when none or sound is off.
QSound* qSndFind(const char* name);
// Null when sound is off or the sound was queued instead of played.
QSndVoice* qSndPlay(QSound* sound, float volume);
// position and velocity are three floats; velocity may be null.
QSndVoice* qSndPlayAt(QSound* sound, float volume, const float* position, const float* velocity);
void qSndUpdate3D(QSndVoice* voice, const float* position, const float* velocity);
// 1 when the voice was free and is now held by the caller, else 0.
int qSndHoldVoice(QSndVoice* voice);
// 1 when the voice was held.
int qSndReleaseVoice(QSndVoice* voice);
// -1 when sound is off.
int qSndStop(QSndVoice* voice);

// The 3D listener: its 3x4 world matrix (twelve floats) and velocity (three
// floats), either may be null. 1, or -1 when there is no 3D listener.
int qSndSetListener(const float* matrix, const float* velocity);
// The current speed of sound in world units per second.
float qSndSpeedOfSound();

// CD track lists (until the sound module lands): the track of a named list,
// 0 when none has the name; play a track in a mode (1 on success).
int qSndCdPickTrack(const char* name);
int qSndCdPlay(int track, int mode);

// Sound sets by name: one more use of the set (loading it on the first), 1
// when the set exists.
int qSndLoadSet(const char* name);
// Snapshots of the voices playing now; the caller frees them.
struct QList;
QList* qSndSnapshotPlaying();
int qSndStopSnapshot(QList* snapshot);
int qSndFreeSnapshot(QList* snapshot);
