// Sound buffers and the mixer, shared by both back ends. The mixer is plain
// integer arithmetic over every playing source, so a given sequence of calls
// always gives the same output (plat_sound_sdl.cpp hands it to the audio
// device, plat_sound_headless.cpp runs it on the platform clock).
#include "plat_sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "plat_sound_internal.h"
#include "plat_sound_test.h"
#include "plat_test.h"

namespace {

// Sample bytes held through a shared_ptr by a buffer and its duplicates, so a write through one is
// heard in the others. The sharers count is kept by hand next to the shared_ptr's own, because the
// duplicate limit is tested against it. Create sets it to 1, duplicate adds one and releaseLocked
// takes one away.
struct SoundData {
  std::vector<uint8_t> bytes;
  int sharers = 0;
};

}  // namespace

// The default primary format is consistent in itself: 2 channels of 16 bits make a 4-byte block,
// and 22050 x 4 = 88200 bytes a second. It is only stored and handed back; nothing in the mixing
// loop reads it.
struct PlatSoundDevice {
  PlatWaveFormat primary{kPlatWavePcm, 2, 22050, 88200, 4, 16};
  bool hasDevice = false;
};

// The mixer's source list points at the source member inside this object, so a buffer must keep
// its address while it is listed. That is why buffers are held by unique_ptr: the vector may grow
// without moving them.
struct PlatSoundBuffer {
  PlatSoundDevice* device = nullptr;
  std::shared_ptr<SoundData> data;
  PlatWaveFormat format{};
  unsigned controls = 0;
  platsound::Source source;
  int32_t volume = 0;
  int32_t pan = 0;
  uint32_t frequency = 0;
  bool lost = false;
};

namespace platsound {
namespace {

// All of this is guarded by the mutex. It is recursive because public calls that already hold it
// go on to call addSource, removeSource and the like, which lock again. sources holds bare
// pointers and owns nothing. acc and walk are scratch space for mixLocked, kept here so their
// storage is reused from one block to the next.
struct MixerState {
  std::recursive_mutex mutex;
  std::vector<Source*> sources;
  std::vector<std::unique_ptr<PlatSoundDevice>> devices;
  std::vector<std::unique_ptr<PlatSoundBuffer>> buffers;
  std::vector<int32_t> acc;
  std::vector<Source*> walk;
  int users = 0;
  bool sdl = false;
  PlatTestSoundOptions options;
};

MixerState& mixer() {
  static MixerState* s = new MixerState;  // never destroyed: static destructors may still release buffers
  return *s;
}

// Source samples widened to 16 bits; 8-bit data is unsigned.
template <int Bits, int Ch>
inline int32_t sampleAt(const uint8_t* p, uint32_t frame, int c) {
  if constexpr (Bits == 16) {
    // The value is put together from single bytes, low byte first, so the data needs no alignment
    // and the host's byte order does not matter.
    const uint8_t* q = p + (static_cast<size_t>(frame) * Ch + c) * 2;
    return static_cast<int16_t>(static_cast<uint16_t>(q[0] | (q[1] << 8)));
  } else {
    // 0x80 is the middle of the range and becomes 0; 0 becomes -32768 and 255 becomes 32512.
    return (static_cast<int32_t>(p[static_cast<size_t>(frame) * Ch + c]) - 128) << 8;
  }
}

// Mixes until the frames are done or the source reaches its end; the frames mixed.
template <int Bits, int Ch>
size_t mixRun(Source& s, int32_t* acc, size_t frames) {
  const uint64_t end = static_cast<uint64_t>(s.frames) << 32;
  const uint32_t last = s.frames - 1;
  const int32_t gl = s.gainL, gr = s.gainR;
  uint64_t pos = s.pos;
  size_t n = 0;
  for (; n < frames && pos < end; ++n) {
    const uint32_t i = static_cast<uint32_t>(pos >> 32);
    // After the last frame a looping source blends towards frame 0, which keeps the seam smooth.
    // One that does not loop holds its last frame instead of reading past the data.
    const uint32_t j = i < last ? i + 1 : (s.loop ? 0 : i);
    const int32_t w = static_cast<int32_t>((pos >> 18) & 0x3FFF);  // 14-bit weight of the next frame
    const int32_t a = sampleAt<Bits, Ch>(s.pcm, i, 0);
    // With a = 1000, a next frame of 2000 and a position halfway between them, w is 8192 and the
    // result is 1500. Fourteen bits of weight keep the product of even a full-scale difference
    // (65535 x 16383) inside 32 bits.
    const int32_t l = a + (((sampleAt<Bits, Ch>(s.pcm, j, 0) - a) * w) >> 14);
    int32_t r = l;
    if constexpr (Ch == 2) {
      const int32_t b = sampleAt<Bits, Ch>(s.pcm, i, 1);
      r = b + (((sampleAt<Bits, Ch>(s.pcm, j, 1) - b) * w) >> 14);
    }
    // Gains have 15 fraction bits, so 32768 passes a sample unchanged.
    acc[2 * n] += (l * gl) >> 15;
    acc[2 * n + 1] += (r * gr) >> 15;
    pos += s.step;
  }
  s.pos = pos;
  return n;
}

// Moves the position as mixRun would without touching the samples, so a muted source still ends or
// loops on time. The steps to the end are rounded up: at frame 9.5 of 10 with a step of one frame,
// one step is left. It needs a step other than 0 and a position before the end, or the subtraction
// would wrap.
size_t advanceSilent(Source& s, size_t frames) {
  const uint64_t end = static_cast<uint64_t>(s.frames) << 32;
  const uint64_t toEnd = (end - s.pos + s.step - 1) / s.step;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(frames, toEnd));
  s.pos += s.step * n;
  return n;
}

// Fills one block from one source, in as many runs as its loops and endings call for.
void mixSource(Source& s, int32_t* acc, size_t frames) {
  size_t done = 0;
  while (done < frames && s.playing) {
    // A source with nothing to play is stopped here without its onEnd call. The test also keeps
    // zero frames and a zero step away from the divisions and the modulo below.
    if (s.frames == 0 || s.step == 0 || !s.pcm) {
      s.playing = false;
      break;
    }
    // Worked out anew on each turn, since the onEnd callback may have given the source other data.
    const uint64_t end = static_cast<uint64_t>(s.frames) << 32;
    size_t n;
    if (s.gainL == 0 && s.gainR == 0)
      n = advanceSilent(s, frames - done);
    else if (s.bits == 16)
      n = s.channels == 2 ? mixRun<16, 2>(s, acc + 2 * done, frames - done)
                          : mixRun<16, 1>(s, acc + 2 * done, frames - done);
    else
      n = s.channels == 2 ? mixRun<8, 2>(s, acc + 2 * done, frames - done)
                          : mixRun<8, 1>(s, acc + 2 * done, frames - done);
    done += n;
    if (s.pos >= end) {
      if (s.loop) {
        // The remainder keeps the overshoot, so the loop does not drift: 4.5 in a 4-frame buffer
        // becomes 0.5. It also holds when one step is longer than the whole buffer.
        s.pos %= end;
      } else {
        // The source is stopped and rewound before the callback runs. A callback that sets playing
        // again is therefore not undone, and the loop goes on filling the same block without a
        // gap.
        s.playing = false;
        s.pos = 0;
        if (s.onEnd) s.onEnd(&s, s.user);
      }
    }
  }
}

// Compares addresses without following the pointer, so a handle that has already been released can
// be passed in and is refused. The caller holds the lock; the same goes for isDevice.
bool isBuffer(PlatSoundBuffer* b) {
  if (!b) return false;
  for (auto& p : mixer().buffers)
    if (p.get() == b) return true;
  return false;
}

bool isDevice(PlatSoundDevice* d) {
  if (!d) return false;
  for (auto& p : mixer().devices)
    if (p.get() == d) return true;
  return false;
}

// Pan only ever lowers the far side: a positive pan is taken off the left, a negative one off the
// right. Volume -600 with pan 1000 gives -1600 on the left and -600 on the right. Sums below the
// minimum come out as silence in gainOf. Call this after every change of volume or pan, since the
// mixer reads only the gains.
void applyGains(PlatSoundBuffer* b) {
  const int32_t pan = (b->controls & kPlatSoundCtrlPan) ? b->pan : 0;
  b->source.gainL = gainOf(b->volume - std::max(pan, 0));
  b->source.gainR = gainOf(b->volume + std::min(pan, 0));
}

// The source leaves the mixer's list before the buffer is destroyed, or the list would keep a
// dangling pointer. The sample bytes go only when the last buffer sharing them does. The caller
// holds the lock and has checked that the buffer is listed.
void releaseLocked(PlatSoundBuffer* b) {
  removeSource(&b->source);
  b->data->sharers--;
  auto& all = mixer().buffers;
  all.erase(std::remove_if(all.begin(), all.end(), [b](auto& p) { return p.get() == b; }), all.end());
}

// A test run always takes the headless back end, even where an audio device could be opened. The
// sdl flag records the choice, so that stopOutput shuts down the same back end.
void startOutput() {
  MixerState& m = mixer();
  if (platTestActive()) {
    headlessStart(false);
  } else if (!platIsHeadless() && sdlOpen()) {
    m.sdl = true;
  } else {
    headlessStart(true);
  }
}

void stopOutput() {
  MixerState& m = mixer();
  if (m.sdl) sdlClose();
  else headlessStop();
  m.sdl = false;
}

// Drops whatever an earlier run left behind. Devices are erased directly and not through
// platSoundClose, so the user count has to be set to 0 by hand after the output is stopped.
void testBegin(const PlatTestOptions&) {
  MixerState& m = mixer();
  std::lock_guard<std::recursive_mutex> guard(m.mutex);
  while (!m.buffers.empty()) releaseLocked(m.buffers.back().get());
  m.devices.clear();
  m.options = PlatTestSoundOptions{};
  if (m.users > 0) stopOutput();
  m.users = 0;
  headlessReset();
}

int testEnd() {
  MixerState& m = mixer();
  std::lock_guard<std::recursive_mutex> guard(m.mutex);
  // Counted before the clean-up, so the result is the number of buffers and devices the test left
  // open.
  const int open = static_cast<int>(m.buffers.size() + m.devices.size());
  while (!m.buffers.empty()) releaseLocked(m.buffers.back().get());
  m.devices.clear();
  if (m.users > 0) stopOutput();
  m.users = 0;
  // Sources added directly through addSource belong to no buffer, so releasing the buffers does
  // not take them off the list.
  m.sources.clear();
  headlessReset();
  return open;
}

void clockAdvanced(uint32_t ms) { headlessAdvance(ms); }

// The initializer exists for its side effect: the hooks are registered during static
// initialization.
[[maybe_unused]] const bool gHooksRegistered = platTestRegisterHooks({testBegin, testEnd, clockAdvanced});

}  // namespace

std::recursive_mutex& lock() { return mixer().mutex; }

// The mixer does not own the source, which must be removed before it is destroyed. Adding it twice
// has no effect; a second entry would mix it twice per block.
void addSource(Source* source) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  auto& all = mixer().sources;
  if (std::find(all.begin(), all.end(), source) == all.end()) all.push_back(source);
}

void removeSource(Source* source) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  auto& all = mixer().sources;
  all.erase(std::remove(all.begin(), all.end(), source), all.end());
}

// The step is the number of source frames per output frame in 32.32 fixed point: 44100 Hz gives
// exactly 1.0, 22050 Hz gives 0.5 (0x80000000). No lock is taken here.
void setRate(Source* source, uint32_t hz) {
  source->step = (static_cast<uint64_t>(hz) << 32) / kPlatSoundMixRate;
}

// Turns hundredths of a decibel into a linear gain with 15 fraction bits. A factor of ten in
// amplitude is 20 dB, hence the 2000: -600 gives 16423, about half. The minimum is cut to a true
// 0, which lets mixSource take the silent path.
int32_t gainOf(int32_t hundredthsDb) {
  if (hundredthsDb <= kPlatSoundVolumeMin) return 0;
  if (hundredthsDb >= 0) return 32768;
  return static_cast<int32_t>(std::lround(32768.0 * std::pow(10.0, hundredthsDb / 2000.0)));
}

// Output runs while at least one user is counted: the first starts it and the last one to leave
// stops it.
void addUser() {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  if (mixer().users++ == 0) startOutput();
}

void removeUser() {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  // The test for a count above 0 keeps a late call from driving it negative, for instance after
  // testBegin has set it to 0.
  if (mixer().users > 0 && --mixer().users == 0) stopOutput();
}

// Writes frames x 2 interleaved samples, left first. The caller holds the lock, and the sources in
// the copied list must stay alive until the pass is over.
void mixLocked(int16_t* out, size_t frames) {
  MixerState& m = mixer();
  m.acc.assign(frames * 2, 0);
  // A source's end may start or stop others (the CD's next track): walk a copy.
  m.walk = m.sources;
  for (Source* s : m.walk)
    if (s->playing) mixSource(*s, m.acc.data(), frames);
  // Clamping comes only after everything is summed in 32 bits, so the order of the sources does
  // not matter and loud sums clip instead of wrapping: 30000 + 10000 gives 32767.
  for (size_t i = 0; i < frames * 2; ++i)
    out[i] = static_cast<int16_t>(std::clamp<int32_t>(m.acc[i], -32768, 32767));
}

}  // namespace platsound

using platsound::mixer;

// ---- device -------------------------------------------------------------

PlatSoundDevice* platSoundOpen() {
  auto d = std::make_unique<PlatSoundDevice>();
  PlatSoundDevice* raw = d.get();
  {
    std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
    mixer().devices.push_back(std::move(d));
  }
  platsound::addUser();
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  // Read only after addUser, because starting the output is what sets the sdl flag.
  raw->hasDevice = platTestActive() ? mixer().options.soundDevice : mixer().sdl;
  return raw;
}

// An unknown or already closed device returns before removeUser, so closing twice does not take
// away another user's count.
void platSoundClose(PlatSoundDevice* device) {
  {
    std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
    if (!platsound::isDevice(device)) return;
    // Collected first, because releaseLocked erases from the very vector being walked.
    std::vector<PlatSoundBuffer*> mine;
    for (auto& b : mixer().buffers)
      if (b->device == device) mine.push_back(b.get());
    for (PlatSoundBuffer* b : mine) platsound::releaseLocked(b);
    auto& all = mixer().devices;
    all.erase(std::remove_if(all.begin(), all.end(), [device](auto& p) { return p.get() == device; }), all.end());
  }
  platsound::removeUser();
}

bool platSoundHasDevice(PlatSoundDevice* device) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  return platsound::isDevice(device) && device->hasDevice;
}

bool platSound16Bit(PlatSoundDevice* device) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  return platsound::isDevice(device);
}

// Block alignment and bytes per second are stored as given, without the consistency check that
// buffers get. A refused format leaves the old one in place.
PlatStatus platSoundSetFormat(PlatSoundDevice* device, const PlatWaveFormat& format) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  if (!platsound::isDevice(device)) return PlatStatus::InvalidArg;
  if (format.tag != kPlatWavePcm || (format.channels != 1 && format.channels != 2) ||
      (format.bits != 8 && format.bits != 16) || format.rate < kPlatSoundFrequencyMin ||
      format.rate > kPlatSoundFrequencyMax)
    return PlatStatus::BadFormat;
  device->primary = format;
  return PlatStatus::Ok;
}

void platSoundGetFormat(PlatSoundDevice* device, PlatWaveFormat* out) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  if (platsound::isDevice(device) && out) *out = device->primary;
}

// ---- buffers ------------------------------------------------------------

bool platWaveFormatPlayable(const PlatWaveFormat& f) {
  if (f.tag != kPlatWavePcm || (f.channels != 1 && f.channels != 2) || (f.bits != 8 && f.bits != 16)) return false;
  if (f.rate < kPlatSoundFrequencyMin || f.rate > kPlatSoundFrequencyMax) return false;
  // 16-bit stereo at 22050 Hz needs a block of 4 and 88200 bytes a second. As this check guards
  // creation, a buffer's blockAlign is never 0 and can be divided by.
  return f.blockAlign == f.channels * f.bits / 8 && f.bytesPerSec == f.rate * f.blockAlign;
}

PlatSoundBuffer* platSoundBufferCreate(PlatSoundDevice* device, const PlatWaveFormat& format, uint32_t bytes,
                                       unsigned controls, PlatStatus* status) {
  auto fail = [status](PlatStatus s) -> PlatSoundBuffer* {
    if (status) *status = s;
    return nullptr;
  };
  if (!platWaveFormatPlayable(format)) return fail(PlatStatus::BadFormat);
  if (bytes == 0 || bytes > (1u << 30)) return fail(PlatStatus::InvalidArg);
  // The data is made before the lock is taken, so the audio thread never waits on it.
  auto b = std::make_unique<PlatSoundBuffer>();
  b->data = std::make_shared<SoundData>();
  // Unsigned 8-bit silence is 0x80; zeros there would be the most negative level.
  b->data->bytes.assign(bytes, format.bits == 8 ? 0x80 : 0);
  b->data->sharers = 1;
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  if (!platsound::isDevice(device)) return fail(PlatStatus::InvalidArg);
  b->device = device;
  b->format = format;
  b->controls = controls;
  b->frequency = format.rate;
  // This pointer stays good because the vector is never resized after this; writes only copy into
  // it.
  b->source.pcm = b->data->bytes.data();
  // Bytes left over after the last whole frame are never played: 10 bytes in blocks of 4 give 2
  // frames.
  b->source.frames = bytes / format.blockAlign;
  b->source.channels = format.channels;
  b->source.bits = format.bits;
  platsound::setRate(&b->source, format.rate);
  platsound::applyGains(b.get());
  PlatSoundBuffer* raw = b.get();
  mixer().buffers.push_back(std::move(b));
  platsound::addSource(&raw->source);
  if (status) *status = PlatStatus::Ok;
  return raw;
}

PlatStatus platSoundBufferWrite(PlatSoundBuffer* buffer, uint32_t offset, const void* data, uint32_t bytes) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  if (!platsound::isBuffer(buffer) || (!data && bytes)) return PlatStatus::InvalidArg;
  if (buffer->lost) return PlatStatus::Lost;
  std::vector<uint8_t>& dst = buffer->data->bytes;
  // Written as a subtraction because offset + bytes could wrap in 32 bits. The first test makes
  // sure the subtraction itself cannot.
  if (offset > dst.size() || bytes > dst.size() - offset) return PlatStatus::InvalidArg;
  if (bytes) std::memcpy(dst.data() + offset, data, bytes);
  return PlatStatus::Ok;
}

// The copy starts stopped at position 0, at full volume, centred and at the format's own rate,
// whatever the original is set to at the time. Only the data, format and controls carry over.
PlatSoundBuffer* platSoundBufferDuplicate(PlatSoundBuffer* buffer) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  // sharers counts the original too, so 4 duplicates make it 5 and the next request is refused.
  if (!platsound::isBuffer(buffer) || buffer->data->sharers > kPlatSoundMaxDuplicates) return nullptr;
  auto b = std::make_unique<PlatSoundBuffer>();
  b->device = buffer->device;
  b->data = buffer->data;
  b->data->sharers++;
  b->format = buffer->format;
  b->controls = buffer->controls;
  b->frequency = buffer->format.rate;
  b->source = platsound::Source{};
  b->source.pcm = b->data->bytes.data();
  b->source.frames = buffer->source.frames;
  b->source.channels = buffer->source.channels;
  b->source.bits = buffer->source.bits;
  platsound::setRate(&b->source, b->frequency);
  platsound::applyGains(b.get());
  PlatSoundBuffer* raw = b.get();
  mixer().buffers.push_back(std::move(b));
  platsound::addSource(&raw->source);
  return raw;
}

void platSoundBufferRelease(PlatSoundBuffer* buffer) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  if (platsound::isBuffer(buffer)) platsound::releaseLocked(buffer);
}

// Sets flags only. A source that ran out was put back to 0, so playing it again starts from the
// beginning, while a stopped one resumes where it was. On a buffer already playing, only the loop
// setting changes.
PlatStatus platSoundBufferPlay(PlatSoundBuffer* buffer, bool loop) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  if (!platsound::isBuffer(buffer)) return PlatStatus::InvalidArg;
  if (buffer->lost) return PlatStatus::Lost;
  buffer->source.loop = loop;
  buffer->source.playing = true;
  return PlatStatus::Ok;
}

PlatStatus platSoundBufferStop(PlatSoundBuffer* buffer) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  if (!platsound::isBuffer(buffer)) return PlatStatus::InvalidArg;
  buffer->source.playing = false;
  return PlatStatus::Ok;
}

PlatStatus platSoundBufferSetPosition(PlatSoundBuffer* buffer, uint32_t byte) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  if (!platsound::isBuffer(buffer)) return PlatStatus::InvalidArg;
  if (buffer->lost) return PlatStatus::Lost;
  // Rounds down to a whole frame: byte 10 in blocks of 4 is frame 2.
  const uint32_t frame = byte / buffer->format.blockAlign;
  if (frame > buffer->source.frames) return PlatStatus::InvalidArg;
  // The exact end becomes the start, which keeps the position below the end as advanceSilent
  // needs. Any fraction of a frame is dropped.
  buffer->source.pos = frame == buffer->source.frames ? 0 : static_cast<uint64_t>(frame) << 32;
  return PlatStatus::Ok;
}

uint32_t platSoundBufferPosition(PlatSoundBuffer* buffer) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  if (!platsound::isBuffer(buffer)) return 0;
  return static_cast<uint32_t>(buffer->source.pos >> 32) * buffer->format.blockAlign;
}

// A lost buffer reports that bit alone, and looping shows only while the buffer plays.
unsigned platSoundBufferStatus(PlatSoundBuffer* buffer) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  if (!platsound::isBuffer(buffer)) return 0;
  if (buffer->lost) return kPlatSoundLost;
  unsigned s = 0;
  if (buffer->source.playing) s |= kPlatSoundPlaying | (buffer->source.loop ? kPlatSoundLooping : 0);
  return s;
}

// Clears the mark and no more: the buffer stays stopped until it is played again.
PlatStatus platSoundBufferRestore(PlatSoundBuffer* buffer) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  if (!platsound::isBuffer(buffer)) return PlatStatus::InvalidArg;
  buffer->lost = false;
  return PlatStatus::Ok;
}

PlatStatus platSoundBufferSetVolume(PlatSoundBuffer* buffer, int32_t hundredthsDb) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  if (!platsound::isBuffer(buffer) || hundredthsDb < kPlatSoundVolumeMin || hundredthsDb > kPlatSoundVolumeMax)
    return PlatStatus::InvalidArg;
  buffer->volume = hundredthsDb;
  platsound::applyGains(buffer);
  return PlatStatus::Ok;
}

int32_t platSoundBufferVolume(PlatSoundBuffer* buffer) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  return platsound::isBuffer(buffer) ? buffer->volume : 0;
}

// The range is checked before the control, so a bad value is refused even on a buffer without pan.
// Such a buffer does not store the value and goes on reporting 0.
PlatStatus platSoundBufferSetPan(PlatSoundBuffer* buffer, int32_t pan) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  if (!platsound::isBuffer(buffer) || pan < kPlatSoundPanLeft || pan > kPlatSoundPanRight)
    return PlatStatus::InvalidArg;
  // A buffer made without pan takes the call and keeps playing centred.
  if (!(buffer->controls & kPlatSoundCtrlPan)) return PlatStatus::Ok;
  buffer->pan = pan;
  platsound::applyGains(buffer);
  return PlatStatus::Ok;
}

int32_t platSoundBufferPan(PlatSoundBuffer* buffer) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  return platsound::isBuffer(buffer) ? buffer->pan : 0;
}

// The control is checked before the range here. Only the step changes, so a playing buffer carries
// on from the same spot at the new speed.
PlatStatus platSoundBufferSetFrequency(PlatSoundBuffer* buffer, uint32_t hz) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  if (!platsound::isBuffer(buffer)) return PlatStatus::InvalidArg;
  if (!(buffer->controls & kPlatSoundCtrlFrequency)) return PlatStatus::NoControl;
  if (hz < kPlatSoundFrequencyMin || hz > kPlatSoundFrequencyMax) return PlatStatus::InvalidArg;
  buffer->frequency = hz;
  platsound::setRate(&buffer->source, hz);
  return PlatStatus::Ok;
}

uint32_t platSoundBufferFrequency(PlatSoundBuffer* buffer) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  return platsound::isBuffer(buffer) ? buffer->frequency : 0;
}

uint32_t platSoundBufferBytes(PlatSoundBuffer* buffer) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  return platsound::isBuffer(buffer) ? static_cast<uint32_t>(buffer->data->bytes.size()) : 0;
}

// ---- WAVE files ---------------------------------------------------------

namespace {
uint32_t le32(const uint8_t* p) {
  // Each byte is widened before its shift, since the top byte shifted by 24 could overflow a
  // signed int.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
constexpr uint32_t kCueRecordBytes = 24;
}  // namespace

// True means only that the RIFF/WAVE header is there, so callers must still check hasFormat and
// data. The data and cue pointers lead into the image, which has to outlive them.
bool platWaveParse(const void* image, size_t size, PlatWaveChunks* out) {
  *out = PlatWaveChunks{};
  const auto* p = static_cast<const uint8_t*>(image);
  if (!p || size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return false;
  out->riff = true;
  // The walk ends at the RIFF size or the image's end, whichever comes first.
  const uint64_t limit = std::min<uint64_t>(static_cast<uint64_t>(le32(p + 4)) + 8, size);
  bool haveData = false, haveCue = false;
  uint64_t at = 12;
  while (at + 8 <= limit) {
    const uint8_t* head = p + at;
    const uint64_t bytes = le32(head + 4);
    const uint64_t body = at + 8;
    if (bytes > limit - body) {
      out->truncated = true;
      break;
    }
    const uint8_t* d = p + body;
    if (std::memcmp(head, "fmt ", 4) == 0 && !out->hasFormat) {
      // A format chunk that is too short ends the walk, so chunks after it are not found, and
      // truncated stays false.
      if (bytes < 14) break;
      out->hasFormat = true;
      out->formatBytes = static_cast<uint32_t>(bytes);
      out->format.tag = le16(d);
      out->format.channels = le16(d + 2);
      out->format.rate = le32(d + 4);
      out->format.bytesPerSec = le32(d + 8);
      out->format.blockAlign = le16(d + 12);
      // The 14-byte form has no bits field; the 0 makes platWaveFormatPlayable refuse it.
      out->format.bits = bytes >= 16 ? le16(d + 14) : 0;
    } else if (std::memcmp(head, "data", 4) == 0 && !haveData) {
      haveData = true;
      out->data = d;
      out->dataBytes = static_cast<uint32_t>(bytes);
    } else if (std::memcmp(head, "cue ", 4) == 0 && !haveCue) {
      haveCue = true;
      if (bytes >= 4) {
        out->cueCountStated = le32(d);
        // After a 4-byte count come the records: a 52-byte chunk that claims 5 points has room for
        // (52 - 4) / 24 = 2.
        out->cueCount = static_cast<uint32_t>(std::min<uint64_t>(out->cueCountStated, (bytes - 4) / kCueRecordBytes));
        out->cues = d + 4;
      }
    }
    // Chunks start on even offsets, so a body of 5 bytes is followed by one byte of padding.
    at = body + bytes + (bytes & 1);
  }
  return true;
}

// Returns 0 for an index out of range, which looks the same as a cue point at 0; check cueCount to
// tell them apart.
uint32_t platWaveCuePosition(const PlatWaveChunks& chunks, uint32_t i) {
  if (i >= chunks.cueCount || !chunks.cues) return 0;
  return le32(chunks.cues + static_cast<size_t>(i) * kCueRecordBytes + 4);
}

// ---- test hooks ---------------------------------------------------------

void platTestSetSoundOptions(const PlatTestSoundOptions& options) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  mixer().options = options;
  for (auto& d : mixer().devices) d->hasDevice = options.soundDevice;
}

// Samples and positions are left as they are. Until a restore, write, play and set position all
// return Lost.
void platTestLoseSoundBuffers() {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  for (auto& b : mixer().buffers) {
    b->lost = true;
    b->source.playing = false;
  }
}

int platTestSoundBufferCount() {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  return static_cast<int>(mixer().buffers.size());
}

// Runs a real pass over the live sources: positions move on and end callbacks may fire, just as
// for normal output. out needs room for frames x 2 samples.
void platSoundMixForBench(int16_t* out, size_t frames) {
  std::lock_guard<std::recursive_mutex> guard(mixer().mutex);
  platsound::mixLocked(out, frames);
}
