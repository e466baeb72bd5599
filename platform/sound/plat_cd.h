// CD audio. The "disc" is the folder D:\ (data/cd) holding tracks.lst:
// "# comment" lines, then "<track> audio <file>" or "<track> data", tracks
// numbered 1..99 without gaps. Audio tracks are PCM WAVE files; their lengths
// come from the files. Play streams a track through the sound mixer at the CD
// volume; a play with notify posts kPlatMsgCdNotify (0x03B9) to the window
// given at open, with the flags below and the device id as its parameters.
// Main thread only (notifications may be posted from the mixer).
#pragma once

#include <cstdint>

#include "plat_core.h"

// Tracks, minutes, seconds and frames (75 a second).
struct PlatCdPos {
  int track, minute, second, frame;
};
constexpr int kPlatCdFramesPerSecond = 75;
constexpr int kPlatCdMaxTracks = 99;

// Notification flags (the message's first parameter).
constexpr uintptr_t kPlatCdNotifySuccessful = 1;
constexpr uintptr_t kPlatCdNotifySuperseded = 2;
constexpr uintptr_t kPlatCdNotifyAborted = 4;
constexpr uintptr_t kPlatCdNotifyFailure = 8;

// NoDevice when there is no track list, or an empty one (no disc); Busy when
// already open; BadFormat for a list that breaks the rules above.
PlatStatus platCdOpen(PlatWindow* notify, uint32_t* deviceId);
void platCdClose();
bool platCdIsOpen();
bool platCdMediaPresent();
int platCdTrackCount();
uint32_t platCdLengthMs(int track /* 0 = the whole disc */);
bool platCdIsAudioTrack(int track);
// Stops at the start of the track; aborts a pending notification.
PlatStatus platCdSeek(int track);
// From a position to the start of toTrack (0, or past the last track: to the
// end of the disc). NotFound for a track not on the disc, Unsupported when it
// starts on a data track (a notify then reports failure), Failed when the
// track's file cannot be read (likewise).
PlatStatus platCdPlay(const PlatCdPos& from, int toTrack, bool notify);
PlatStatus platCdStop();   // the position stays; aborts a pending notification
PlatStatus platCdPause();  // likewise
bool platCdIsPlaying();
PlatStatus platCdPosition(PlatCdPos* out);
// Left and right 0..65535, linear; 65535 until set. The value lives on
// between opens, as a system mixer's would.
PlatStatus platCdGetVolume(uint16_t* left, uint16_t* right);
PlatStatus platCdSetVolume(uint16_t left, uint16_t right);
const char* platCdErrorText(PlatStatus status);
