// Placeholders until the sound module is built. qSndInit reports success (1)
// as the module does; CD audio is not enabled, so a stop returns 0.
#include "qsnd.h"

int qSndInit(PlatWindow*) { return 1; }
int qSndClose() { return 1; }
void qSndCdOnNotify(int, int) {}
int qSndCdStop() { return 0; }
QSound* qSndFind(const char*) { return nullptr; }
QSndVoice* qSndPlay(QSound*, float) { return nullptr; }
QSndVoice* qSndPlayAt(QSound*, float, const float*, const float*) { return nullptr; }
void qSndUpdate3D(QSndVoice*, const float*, const float*) {}
int qSndHoldVoice(QSndVoice*) { return 0; }
int qSndReleaseVoice(QSndVoice*) { return 0; }
int qSndStop(QSndVoice*) { return -1; }
int qSndSetListener(const float*, const float*) { return -1; }
float qSndSpeedOfSound() { return 0.0f; }
int qSndCdPickTrack(const char*) { return 0; }
int qSndCdPlay(int, int) { return 0; }
int qSndLoadSet(const char*) { return 0; }
QList* qSndSnapshotPlaying() { return nullptr; }
int qSndStopSnapshot(QList*) { return 1; }
int qSndFreeSnapshot(QList*) { return 1; }
