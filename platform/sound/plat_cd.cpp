// CD audio over a folder of WAVE tracks (see plat_cd.h). The stream is one
// source of the sound mixer, so its state lives under the mixer's lock and a
// track's end is seen where the mixer reaches it: on the SDL audio thread, or
// on the manual clock under a test.
#include "plat_cd.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plat_files.h"
#include "plat_sound.h"
#include "plat_sound_internal.h"
#include "plat_test.h"

namespace {

// Plays the audio tracks of a listed disc through one mixer source, with all state in a single
// CdState. platCdOpen reads the list and the files and adds the source; platCdPlay stops what is
// playing, answers its pending notification and points the source at a track. At the end of a
// track the mixer calls trackEnded, which starts the next playable one or ends the play. Public
// calls that touch the state hold the mixer's lock, which is recursive, so they can call one
// another. A play that asked for a notification gets at most one message.
constexpr uint64_t kMaxTrackBytes = uint64_t{1} << 30;

struct Track {
  bool audio = false;
  bool readable = false;
  std::string file;
  // chunks is parsed from this buffer, so it has to stay unchanged while the track can play.
  std::vector<uint8_t> image;
  PlatWaveChunks chunks;
  // frames and rate stay 0 until the track is loaded, so readable is tested before rate divides.
  uint32_t frames = 0;
  uint32_t rate = 0;
};

struct CdState {
  bool open = false;
  PlatWindow* window = nullptr;
  uint32_t deviceId = 0;
  uint32_t nextDeviceId = 1;
  std::vector<Track> tracks;  // index 0 is track 1
  uint16_t left = 65535, right = 65535;
  platsound::Source source;
  int current = 0;  // the track the source plays or stopped in (1-based; 0 none)
  int endTrack = 0;  // play stops at the start of this track (past the last: end of disc)
  bool notifyPending = false;
};

CdState& cd() {
  static CdState* s = new CdState;
  return *s;
}

void post(uintptr_t flags) {
  platMsgPost(cd().window, kPlatMsgCdNotify, flags, static_cast<intptr_t>(cd().deviceId));
}

// A pending notification is answered once, with the reason it ended.
void endPending(uintptr_t flags) {
  if (!cd().notifyPending) return;
  cd().notifyPending = false;
  post(flags);
}

void applyVolume() {
  CdState& s = cd();
  // 65535 becomes a gain of 32768 and 32767 becomes 16383; the largest product, 2147450880, still
  // fits 32 bits.
  s.source.gainL = static_cast<int32_t>((static_cast<uint32_t>(s.left) * 32768u) / 65535u);
  s.source.gainR = static_cast<int32_t>((static_cast<uint32_t>(s.right) * 32768u) / 65535u);
}

bool readWhole(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = platFOpen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && static_cast<uint64_t>(size) <= kMaxTrackBytes && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    ok = size == 0 || std::fread(out->data(), 1, out->size(), f) == out->size();
  }
  std::fclose(f);
  return ok;
}

// A track that fails here stays in the list with readable false and keeps its number: platCdPlay
// then answers Failed and trackEnded passes over it. The disc still opens.
void loadTrack(Track* t) {
  if (!readWhole("D:\\" + t->file, &t->image)) {
    std::fprintf(stderr, "platform: CD track %s cannot be read\n", t->file.c_str());
    return;
  }
  if (!platWaveParse(t->image.data(), t->image.size(), &t->chunks) || !t->chunks.hasFormat || !t->chunks.data ||
      !platWaveFormatPlayable(t->chunks.format)) {
    std::fprintf(stderr, "platform: CD track %s is not a PCM WAVE file\n", t->file.c_str());
    t->image.clear();
    return;
  }
  t->readable = true;
  t->rate = t->chunks.format.rate;
  t->frames = t->chunks.dataBytes / t->chunks.format.blockAlign;
}

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// The track list; NoDevice without one (or with no tracks), BadFormat for a broken one.
PlatStatus readTrackList(std::vector<Track>* tracks) {
  std::vector<uint8_t> bytes;
  if (!platPathExists("D:\\tracks.lst") || !readWhole("D:\\tracks.lst", &bytes)) return PlatStatus::NoDevice;
  std::string text(bytes.begin(), bytes.end());
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    const std::string line = trim(text.substr(at, nl - at));
    at = nl + 1;
    if (line.empty() || line[0] == '#') continue;
    int number = 0;
    char kind[8] = {};
    int used = 0;
    // %n is not counted, so 2 is a full match, and it leaves used at the first character of the
    // file name: 8 for "2 audio My Song.wav". Numbers must run from 1 without gaps, because a
    // track's index is its number minus 1.
    if (std::sscanf(line.c_str(), "%d %7s %n", &number, kind, &used) < 2 ||
        number != static_cast<int>(tracks->size()) + 1 || number > kPlatCdMaxTracks) {
      std::fprintf(stderr, "platform: tracks.lst: bad line \"%s\"\n", line.c_str());
      return PlatStatus::BadFormat;
    }
    Track t;
    // An audio line needs a file name and a data line must have none; "2 audio" alone ends in
    // BadFormat.
    if (std::strcmp(kind, "audio") == 0 && used > 0 && static_cast<size_t>(used) < line.size()) {
      t.audio = true;
      t.file = trim(line.substr(static_cast<size_t>(used)));
    } else if (std::strcmp(kind, "data") != 0 || (used > 0 && static_cast<size_t>(used) < line.size())) {
      std::fprintf(stderr, "platform: tracks.lst: bad line \"%s\"\n", line.c_str());
      return PlatStatus::BadFormat;
    }
    tracks->push_back(std::move(t));
  }
  return tracks->empty() ? PlatStatus::NoDevice : PlatStatus::Ok;
}

// The caller has checked that the track is audio and readable. False means there is nothing to
// play from frame on, as in an empty track; current and the source have changed even so.
bool startTrack(int track, uint32_t frame) {
  CdState& s = cd();
  Track& t = s.tracks[static_cast<size_t>(track - 1)];
  s.current = track;
  s.source.pcm = t.chunks.data;
  s.source.frames = t.frames;
  s.source.channels = t.chunks.format.channels;
  s.source.bits = t.chunks.format.bits;
  platsound::setRate(&s.source, t.rate);
  s.source.pos = static_cast<uint64_t>(frame) << 32;
  s.source.loop = false;
  s.source.playing = frame < t.frames;
  return s.source.playing;
}

// Mixer lock held: the next audio track of the play, or its end.
void trackEnded(platsound::Source*, void*) {
  CdState& s = cd();
  // endTrack itself is not played: with 4 the last track is 3, and with count + 1 it is the final
  // one.
  const int last = std::min<int>(s.endTrack - 1, static_cast<int>(s.tracks.size()));
  for (int next = s.current + 1; next <= last; ++next) {
    const Track& t = s.tracks[static_cast<size_t>(next - 1)];
    if (t.audio && t.readable && startTrack(next, 0)) return;
  }
  // Stopped at the end of the track it played last.
  s.source.pos = static_cast<uint64_t>(s.source.frames) << 32;
  endPending(kPlatCdNotifySuccessful);
}

// The caller holds the lock. A pending notification is dropped without a message, and removeUser
// undoes the addUser of platCdOpen.
void closeLocked() {
  CdState& s = cd();
  if (!s.open) return;
  s.source.playing = false;
  // The source goes first, since it plays from the tracks cleared below.
  platsound::removeSource(&s.source);
  s.notifyPending = false;
  s.tracks.clear();
  s.open = false;
  s.window = nullptr;
  s.current = 0;
  platsound::removeUser();
}

void testBegin(const PlatTestOptions&) {
  std::lock_guard<std::recursive_mutex> guard(platsound::lock());
  closeLocked();
  cd().left = cd().right = 65535;
  cd().nextDeviceId = 1;
}

int testEnd() {
  std::lock_guard<std::recursive_mutex> guard(platsound::lock());
  // Noted before the close, so that a device the test left open is reported as 1.
  const int open = cd().open ? 1 : 0;
  closeLocked();
  cd().left = cd().right = 65535;
  return open;
}

[[maybe_unused]] const bool gHooksRegistered = platTestRegisterHooks({testBegin, testEnd});

}  // namespace

PlatStatus platCdOpen(PlatWindow* notify, uint32_t* deviceId) {
  if (platCdIsOpen()) return PlatStatus::Busy;
  // The files are read before the lock is taken, so the audio thread never waits on them.
  std::vector<Track> tracks;
  PlatStatus status = readTrackList(&tracks);
  if (status != PlatStatus::Ok) return status;
  for (Track& t : tracks)
    if (t.audio) loadTrack(&t);
  std::lock_guard<std::recursive_mutex> guard(platsound::lock());
  CdState& s = cd();
  // Asked again because the lock was free while the files loaded, and another thread may have
  // opened the device meanwhile.
  if (s.open) return PlatStatus::Busy;
  s.tracks = std::move(tracks);
  s.open = true;
  s.window = notify;
  // post sends this id along, so a message from an earlier open can be told apart.
  s.deviceId = s.nextDeviceId++;
  s.current = 0;
  s.endTrack = 0;
  s.notifyPending = false;
  s.source = platsound::Source{};
  s.source.onEnd = trackEnded;
  // The new Source knows nothing of the volume, which may date from an earlier open.
  applyVolume();
  platsound::addSource(&s.source);
  platsound::addUser();
  if (deviceId) *deviceId = s.deviceId;
  return PlatStatus::Ok;
}

void platCdClose() {
  std::lock_guard<std::recursive_mutex> guard(platsound::lock());
  closeLocked();
}

bool platCdIsOpen() {
  std::lock_guard<std::recursive_mutex> guard(platsound::lock());
  return cd().open;
}

bool platCdMediaPresent() { return platCdIsOpen(); }

int platCdTrackCount() {
  std::lock_guard<std::recursive_mutex> guard(platsound::lock());
  return cd().open ? static_cast<int>(cd().tracks.size()) : 0;
}

// Track 0 asks for the whole disc; data and unreadable tracks add nothing. 66150 frames at a rate
// of 44100 give 1500 ms.
uint32_t platCdLengthMs(int track) {
  std::lock_guard<std::recursive_mutex> guard(platsound::lock());
  CdState& s = cd();
  if (!s.open || track < 0 || track > static_cast<int>(s.tracks.size())) return 0;
  uint64_t total = 0;
  for (int i = 1; i <= static_cast<int>(s.tracks.size()); ++i) {
    const Track& t = s.tracks[static_cast<size_t>(i - 1)];
    if ((track == 0 || track == i) && t.readable) total += uint64_t{t.frames} * 1000u / t.rate;
  }
  return static_cast<uint32_t>(total);
}

bool platCdIsAudioTrack(int track) {
  std::lock_guard<std::recursive_mutex> guard(platsound::lock());
  CdState& s = cd();
  return s.open && track >= 1 && track <= static_cast<int>(s.tracks.size()) &&
         s.tracks[static_cast<size_t>(track - 1)].audio;
}

PlatStatus platCdSeek(int track) {
  std::lock_guard<std::recursive_mutex> guard(platsound::lock());
  CdState& s = cd();
  if (!s.open) return PlatStatus::NoDevice;
  if (track < 1 || track > static_cast<int>(s.tracks.size())) return PlatStatus::NotFound;
  s.source.playing = false;
  endPending(kPlatCdNotifyAborted);
  // Only the place changes. The source keeps the samples of the track before until startTrack
  // replaces them, so it has to stay stopped.
  s.current = track;
  s.source.pos = 0;
  return PlatStatus::Ok;
}

// Arguments refused before playing is cleared leave the running play alone; a data or unreadable
// track is refused after it, when the old play has already been stopped and answered.
PlatStatus platCdPlay(const PlatCdPos& from, int toTrack, bool notify) {
  std::lock_guard<std::recursive_mutex> guard(platsound::lock());
  CdState& s = cd();
  if (!s.open) return PlatStatus::NoDevice;
  const int count = static_cast<int>(s.tracks.size());
  if (from.track < 1 || from.track > count || from.minute < 0 || from.second < 0 || from.frame < 0)
    return PlatStatus::NotFound;
  if (toTrack > 0 && toTrack <= from.track) return PlatStatus::InvalidArg;
  s.source.playing = false;
  endPending(kPlatCdNotifySuperseded);
  s.current = from.track;
  s.source.pos = 0;
  const Track& t = s.tracks[static_cast<size_t>(from.track - 1)];
  PlatStatus failed = !t.audio ? PlatStatus::Unsupported : !t.readable ? PlatStatus::Failed : PlatStatus::Ok;
  if (failed != PlatStatus::Ok) {
    if (notify) post(kPlatCdNotifyFailure);
    return failed;
  }
  // With 5 tracks, 4 stays 4, while 0 or 9 becomes 6 and play runs to the end of the disc.
  s.endTrack = toTrack > 0 && toTrack <= count ? toTrack : count + 1;
  // Set before the start, because trackEnded may answer it at once below.
  s.notifyPending = notify;
  // With 75 frames a second, 1:02 and 15 frames make 62200 ms, which at 44100 is sample frame
  // 2743020.
  const uint64_t ms = (static_cast<uint64_t>(from.minute) * 60u + static_cast<uint64_t>(from.second)) * 1000u +
                      static_cast<uint64_t>(from.frame) * 1000u / kPlatCdFramesPerSecond;
  const uint64_t frame = ms * t.rate / 1000u;
  // A start past the track's end moves on to the next playable track, or ends the play as
  // successful within this call.
  if (frame >= t.frames || !startTrack(from.track, static_cast<uint32_t>(frame))) trackEnded(&s.source, nullptr);
  return PlatStatus::Ok;
}

// current and pos stay as they are, so platCdPosition still tells where play halted and the caller
// can play on from there.
PlatStatus platCdStop() {
  std::lock_guard<std::recursive_mutex> guard(platsound::lock());
  if (!cd().open) return PlatStatus::NoDevice;
  cd().source.playing = false;
  endPending(kPlatCdNotifyAborted);
  return PlatStatus::Ok;
}

PlatStatus platCdPause() { return platCdStop(); }

bool platCdIsPlaying() {
  std::lock_guard<std::recursive_mutex> guard(platsound::lock());
  return cd().open && cd().source.playing;
}

PlatStatus platCdPosition(PlatCdPos* out) {
  std::lock_guard<std::recursive_mutex> guard(platsound::lock());
  CdState& s = cd();
  if (!s.open) return PlatStatus::NoDevice;
  if (!out) return PlatStatus::InvalidArg;
  *out = PlatCdPos{s.current > 0 ? s.current : 1, 0, 0, 0};
  if (s.current <= 0) return PlatStatus::Ok;
  const Track& t = s.tracks[static_cast<size_t>(s.current - 1)];
  // After a seek to a data track rate is 0, so the division below is not reached and the answer is
  // the track's start.
  if (!t.readable || t.rate == 0) return PlatStatus::Ok;
  const uint64_t frames = s.source.pos >> 32;
  // The reverse of the sum in platCdPlay: 2743020 at 44100 gives 4665, which splits into 1:02 and
  // 15 frames.
  const uint64_t cdFrames = frames * kPlatCdFramesPerSecond / t.rate;
  out->frame = static_cast<int>(cdFrames % kPlatCdFramesPerSecond);
  out->second = static_cast<int>((cdFrames / kPlatCdFramesPerSecond) % 60);
  out->minute = static_cast<int>(cdFrames / kPlatCdFramesPerSecond / 60);
  return PlatStatus::Ok;
}

PlatStatus platCdGetVolume(uint16_t* left, uint16_t* right) {
  std::lock_guard<std::recursive_mutex> guard(platsound::lock());
  if (!cd().open) return PlatStatus::NoDevice;
  if (left) *left = cd().left;
  if (right) *right = cd().right;
  return PlatStatus::Ok;
}

PlatStatus platCdSetVolume(uint16_t left, uint16_t right) {
  std::lock_guard<std::recursive_mutex> guard(platsound::lock());
  if (!cd().open) return PlatStatus::NoDevice;
  cd().left = left;
  cd().right = right;
  applyVolume();
  return PlatStatus::Ok;
}

const char* platCdErrorText(PlatStatus status) {
  switch (status) {
    case PlatStatus::Ok: return "The specified command was carried out.";
    case PlatStatus::NoDevice: return "There is no disc in the CD audio device.";
    case PlatStatus::NotFound: return "The specified track is not on the disc.";
    case PlatStatus::Unsupported: return "The specified track is a data track and cannot be played.";
    case PlatStatus::Failed: return "The track's audio file cannot be read.";
    case PlatStatus::Busy: return "The CD audio device is already open.";
    case PlatStatus::BadFormat: return "The disc's track list is damaged.";
    case PlatStatus::InvalidArg: return "A parameter of the command is out of range.";
    default: return "The CD audio device failed.";
  }
}
