// CD audio: named track lists, play modes (once, to the end of the disc and
// round again, one track repeated), pause and resume, the CD volume, and the
// notifications that keep the modes going.
#include <cstdio>
#include <cstring>

#include "qrdr.h"
#include "qrndr_2d.h"
#include "qsnd_internal.h"

namespace {

// The caller passes its own line, so the message points at the failed call and not at this helper.
void mciError(PlatStatus status, int line) {
  std::fprintf(stderr, "%s(%d): MCIError [%s]\n", __FILE__, line, platCdErrorText(status));
}

// Without the setting CD music is allowed. It is read at each play request, so a change takes
// effect at the next one.
bool cdAllowed() {
  const QSetting* s = qsndState().cdSetting;
  return !s || s->value.i32 != 0;
}

// Track 0 stands for none, so after this a request for any real track differs from the current
// one. The mode is left as it was.
void clearPlayState() {
  QSndState& s = qsndState();
  s.cdCurrent = s.cdStart = s.cdStartMinute = s.cdStartSecond = s.cdEnd = 0;
}

void readTrackLists(QRdrNode* tracks) {
  QSndState& s = qsndState();
  if (!tracks || tracks->type != kQRdrList) return;
  // Valid elements run from 1 to size - 1. An entry holds its name at 1 and, at 2, either one
  // track number or a list of them; anything else is skipped.
  for (int32_t i = 1; i < qRdrListSize(tracks); ++i) {
    QRdrNode* e = &tracks->value.list[i];
    if (e->type != kQRdrList || qRdrListSize(e) < 3 || e->value.list[1].type != kQRdrString) continue;
    QSndTrackList list;
    list.name = e->value.list[1].value.s;
    QRdrNode* t = &e->value.list[2];
    if (t->type == kQRdrInt) {
      list.tracks.push_back(t->value.i);
    } else if (t->type == kQRdrList) {
      for (int32_t k = 1; k < qRdrListSize(t); ++k)
        if (t->value.list[k].type == kQRdrInt) list.tracks.push_back(t->value.list[k].value.i);
    }
    // Lists without a track are dropped, because qSndCdPickTrack indexes the list it finds without
    // checking for an empty one.
    if (!list.tracks.empty()) s.cdLists.push_back(std::move(list));
  }
}

// Plays from the start track (and the paused minute and second) in a mode.
int playInMode(int mode) {
  QSndState& s = qsndState();
  // The end is the first track not played. On a disc of 12 tracks, track 4 once gives 5, and
  // playing to the end of the disc gives 13.
  s.cdEnd = (mode == kQSndCdOnce || mode == kQSndCdRepeat || mode == kQSndCdRestart) ? s.cdStart + 1 : s.cdTracks + 1;
  const PlatCdPos from{s.cdStart, s.cdStartMinute, s.cdStartSecond, 0};
  // An end past the last track is passed as 0, since no such track exists; this also covers the
  // last track played once.
  const PlatStatus status = platCdPlay(from, s.cdEnd <= s.cdTracks ? s.cdEnd : 0, true);
  if (status != PlatStatus::Ok) {
    mciError(status, __LINE__);
    return 0;
  }
  // Set only after the device accepted the play, so a failure leaves the previous mode standing.
  s.cdMode = mode;
  return 1;
}

int cdPlayLocked(int track, int mode) {
  QSndState& s = qsndState();
  if (!s.cdOpen || !cdAllowed()) return 0;
  // Asking for the current track succeeds without touching the play or its mode. Restart skips
  // this test, otherwise a repeated track would never begin again.
  if (mode != kQSndCdRestart && track == s.cdCurrent) return 1;
  // Seeking comes first, so a track the device refuses leaves the recorded state intact.
  const PlatStatus status = platCdSeek(track);
  if (status != PlatStatus::Ok) {
    mciError(status, __LINE__);
    return 0;
  }
  // Also clears the minute and second left by a pause, so the track plays from its beginning.
  clearPlayState();
  s.cdStart = s.cdEnd = s.cdCurrent = track;
  return playInMode(mode);
}

}  // namespace

int qSndCdInit(QRdrNode* tracks) {
  QSndState& s = qsndState();
  QSndLock lock(s.mutex);
  // A second call keeps the open device and the lists already read; the new definition is ignored.
  if (s.cdOpen) return 1;
  s.cdSetting = qSysFindSetting("CDAudio");
  uint32_t device = 0;
  const PlatStatus status = platCdOpen(s.window, &device);
  if (status != PlatStatus::Ok) {
    // No disc is not an error worth a line; a device that fails to open is,
    // and it is not marked open either way.
    if (status != PlatStatus::NoDevice) mciError(status, __LINE__);
    return 0;
  }
  if (!platCdMediaPresent()) {
    platCdClose();
    return 0;
  }
  s.cdDevice = device;
  s.cdTracks = platCdTrackCount();
  platCdLengthMs(0);  // the disc's length: read, as the device offers it, and not used
  // Full volume is assumed when the device can't tell its own.
  uint16_t left = 65535, right = 65535;
  if (platCdGetVolume(&left, &right) != PlatStatus::Ok) mciError(PlatStatus::Failed, __LINE__);
  // The found levels are kept apart from the current ones, so qSndCdClose can put back what was
  // set before.
  s.cdFoundLeft = s.cdLeft = left;
  s.cdFoundRight = s.cdRight = right;
  clearPlayState();
  s.cdLists.clear();
  readTrackLists(tracks);
  // Marked open last: the failing paths above leave it at 0, and a later call can try again.
  s.cdOpen = 1;
  return 1;
}

int qSndCdClose() {
  QSndState& s = qsndState();
  QSndLock lock(s.mutex);
  if (s.cdOpen) {
    platCdStop();
    platCdSetVolume(s.cdFoundLeft, s.cdFoundRight);
    platCdClose();
  }
  // The state is reset even when nothing was open, so closing twice does no harm.
  s.cdOpen = 0;
  s.cdMode = kQSndCdStopped;
  clearPlayState();
  s.cdLists.clear();
  return 1;
}

// Returns 0 when no list has the name. Names are compared with case, and the first match wins.
int qSndCdPickTrack(const char* name) {
  QSndLock lock(qsndState().mutex);
  if (!name) return 0;
  for (const QSndTrackList& l : qsndState().cdLists) {
    if (l.name != name) continue;
    if (l.tracks.size() == 1) return l.tracks[0];
    // Scales a random number below 32768 to an index: with three tracks, 20000 gives 60000 / 32768
    // = 1, the second track.
    const size_t i = static_cast<size_t>(qRndrRand()) * l.tracks.size() / 32768u;
    return l.tracks[i];
  }
  return 0;
}

int qSndCdPlay(int track, int mode) {
  QSndLock lock(qsndState().mutex);
  return cdPlayLocked(track, mode);
}

int qSndCdStop() {
  QSndState& s = qsndState();
  QSndLock lock(s.mutex);
  if (!s.cdOpen) return 0;
  const PlatStatus status = platCdStop();
  if (status != PlatStatus::Ok) {
    mciError(status, __LINE__);
    return 0;
  }
  // With the mode at stopped, a notification that arrives later starts nothing again.
  s.cdMode = kQSndCdStopped;
  clearPlayState();
  return 1;
}

int qSndCdPause() {
  QSndState& s = qsndState();
  QSndLock lock(s.mutex);
  // Relies on the order of the mode values: stopped and paused have to lie below the playing ones.
  if (!s.cdOpen || s.cdMode <= kQSndCdPaused) return 0;
  PlatStatus status = platCdPause();
  PlatCdPos at{};
  // Read after the pause, when the position no longer moves.
  if (status == PlatStatus::Ok) status = platCdPosition(&at);
  if (status != PlatStatus::Ok) {
    mciError(status, __LINE__);
    return 0;
  }
  // The disc may have run on into a later track than the one first asked for, so the start moves
  // there. cdEnd stays for qSndCdResume.
  s.cdStart = s.cdCurrent = at.track;
  s.cdStartMinute = at.minute;
  s.cdStartSecond = at.second;
  s.cdMode = kQSndCdPaused;
  return 1;
}

// Pausing overwrote the mode, so the caller supplies the one to go on with. The end track is still
// that of the interrupted play.
int qSndCdResume(int mode) {
  QSndState& s = qsndState();
  QSndLock lock(s.mutex);
  if (!s.cdOpen || s.cdMode != kQSndCdPaused) return 0;
  const PlatCdPos from{s.cdStart, s.cdStartMinute, s.cdStartSecond, 0};
  const PlatStatus status = platCdPlay(from, s.cdEnd >= 1 && s.cdEnd <= s.cdTracks ? s.cdEnd : 0, true);
  if (status != PlatStatus::Ok) {
    mciError(status, __LINE__);
    return 0;
  }
  s.cdMode = mode;
  return 1;
}

void qSndCdOnNotify(int flags, int device) {
  QSndState& s = qsndState();
  QSndLock lock(s.mutex);
  if (!s.cdOpen) return;
  const bool success = flags == static_cast<int>(kPlatCdNotifySuccessful) && device == static_cast<int>(s.cdDevice);
  if (s.cdMode == kQSndCdToEndOfDisc) {
    // Only the end of the disc starts it again: an aborted or superseded play
    // (a new track asked for) must not throw the music back to track 1.
    if (success) {
      // Without this, a play that began at track 1 would still have it as current, and
      // cdPlayLocked would return without starting it.
      clearPlayState();
      cdPlayLocked(1, kQSndCdToEndOfDisc);
    }
  } else if (s.cdMode == kQSndCdRepeat || s.cdMode == kQSndCdRestart) {
    // Restart gets past the test for the same track. After a pause and resume the whole track is
    // played again, not just the part from the pause on. A track played once matches no branch and
    // simply ends.
    if (success) cdPlayLocked(s.cdStart, kQSndCdRestart);
  }
}

// Out of range levels are limited, so 70000 becomes 65535 and -5 becomes 0. The new levels are
// recorded only once the device took them.
int qSndCdSetVolume(int left, int right) {
  QSndState& s = qsndState();
  QSndLock lock(s.mutex);
  if (!s.cdOpen) return 0;
  const auto l = static_cast<uint16_t>(left < 0 ? 0 : left > 65535 ? 65535 : left);
  const auto r = static_cast<uint16_t>(right < 0 ? 0 : right > 65535 ? 65535 : right);
  const PlatStatus status = platCdSetVolume(l, r);
  if (status != PlatStatus::Ok) {
    mciError(status, __LINE__);
    return 0;
  }
  s.cdLeft = l;
  s.cdRight = r;
  return 1;
}

// The count was read when the disc was opened, and reads as 0 while closed.
int qSndCdTrackCount() {
  QSndLock lock(qsndState().mutex);
  return qsndState().cdOpen ? qsndState().cdTracks : 0;
}

int qSndCdMode() {
  QSndLock lock(qsndState().mutex);
  return qsndState().cdMode;
}

int qSndCdCurrentTrack() {
  QSndLock lock(qsndState().mutex);
  return qsndState().cdCurrent;
}

int qSndCdIsOpen() {
  QSndLock lock(qsndState().mutex);
  return qsndState().cdOpen;
}
