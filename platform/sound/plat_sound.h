// Sound output: a primary format, sound buffers of 8- or 16-bit PCM (mono or
// stereo, any rate) with volume, pan, frequency, looping and a play position,
// duplicates that share a buffer's data, and our own mixer that sums every
// playing buffer. The mixer feeds the SDL audio device when one opens; on the
// headless back end (and without a device) it mixes on the platform clock into
// nowhere, or into the WAVE file named by TROV_SOUND_CAPTURE.
// Every buffer call may come from any thread: the mixer locks inside.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plat_core.h"

// The 'fmt ' chunk of a WAVE file.
struct PlatWaveFormat {
  uint16_t tag;  // 1 = PCM
  uint16_t channels;
  uint32_t rate;
  uint32_t bytesPerSec;
  uint16_t blockAlign;
  uint16_t bits;
};
constexpr uint16_t kPlatWavePcm = 1;

// What the mixer produces: 44,100 frames a second of 16-bit stereo.
constexpr uint32_t kPlatSoundMixRate = 44100;

// Buffer controls.
constexpr unsigned kPlatSoundCtrlVolume = 0x1;
constexpr unsigned kPlatSoundCtrlPan = 0x2;
constexpr unsigned kPlatSoundCtrlFrequency = 0x4;
constexpr unsigned kPlatSoundHardware = 0x8;  // placement is recorded only
constexpr unsigned kPlatSoundSoftware = 0x10;

// Status bits, with the numbers the engine's checks are written against.
constexpr unsigned kPlatSoundPlaying = 0x1;
constexpr unsigned kPlatSoundLost = 0x2;
constexpr unsigned kPlatSoundLooping = 0x4;

// Volume in hundredths of a decibel; pan likewise, negative to the left.
constexpr int32_t kPlatSoundVolumeMin = -10000;
constexpr int32_t kPlatSoundVolumeMax = 0;
constexpr int32_t kPlatSoundPanLeft = -10000;
constexpr int32_t kPlatSoundPanRight = 10000;
constexpr uint32_t kPlatSoundFrequencyMin = 100;
constexpr uint32_t kPlatSoundFrequencyMax = 100000;
// A buffer holds one sharer and at most this many duplicates of it at once.
constexpr int kPlatSoundMaxDuplicates = 4;

struct PlatSoundDevice;
struct PlatSoundBuffer;

// Never null: without an audio device it mixes to nowhere.
PlatSoundDevice* platSoundOpen();
void platSoundClose(PlatSoundDevice* device);  // releases the buffers still open on it
bool platSoundHasDevice(PlatSoundDevice* device);
bool platSound16Bit(PlatSoundDevice* device);  // the primary buffer takes 16 bits
// The requested primary format is recorded and reported back; the mixer
// always runs at its own rate. BadFormat for anything but 8/16-bit PCM, mono
// or stereo, 100..100,000 Hz.
PlatStatus platSoundSetFormat(PlatSoundDevice* device, const PlatWaveFormat& format);
void platSoundGetFormat(PlatSoundDevice* device, PlatWaveFormat* out);

// 8/16-bit PCM, mono or stereo, 100..100,000 Hz, with a block alignment of
// channels x bits / 8 and bytes per second of rate x block alignment;
// BadFormat for anything else, InvalidArg for 0 bytes. The data starts silent.
PlatSoundBuffer* platSoundBufferCreate(PlatSoundDevice* device, const PlatWaveFormat& format, uint32_t bytes,
                                       unsigned controls, PlatStatus* status);
PlatStatus platSoundBufferWrite(PlatSoundBuffer* buffer, uint32_t offset, const void* data, uint32_t bytes);
// Shares the data; own position, volume, pan, frequency. Null when the
// buffer already has kPlatSoundMaxDuplicates duplicates alive.
PlatSoundBuffer* platSoundBufferDuplicate(PlatSoundBuffer* buffer);
void platSoundBufferRelease(PlatSoundBuffer* buffer);  // data freed with the last sharer
PlatStatus platSoundBufferPlay(PlatSoundBuffer* buffer, bool loop);  // from the current position
PlatStatus platSoundBufferStop(PlatSoundBuffer* buffer);  // the position stays
PlatStatus platSoundBufferSetPosition(PlatSoundBuffer* buffer, uint32_t byte);
uint32_t platSoundBufferPosition(PlatSoundBuffer* buffer);  // in bytes
unsigned platSoundBufferStatus(PlatSoundBuffer* buffer);
PlatStatus platSoundBufferRestore(PlatSoundBuffer* buffer);
// Values outside -10000..0 are refused with InvalidArg; -10000 is silence.
PlatStatus platSoundBufferSetVolume(PlatSoundBuffer* buffer, int32_t hundredthsDb);
int32_t platSoundBufferVolume(PlatSoundBuffer* buffer);
// NoControl without the Pan control; InvalidArg outside -10000..10000.
PlatStatus platSoundBufferSetPan(PlatSoundBuffer* buffer, int32_t pan);
int32_t platSoundBufferPan(PlatSoundBuffer* buffer);
// NoControl without the Frequency control; InvalidArg outside 100..100,000.
PlatStatus platSoundBufferSetFrequency(PlatSoundBuffer* buffer, uint32_t hz);
uint32_t platSoundBufferFrequency(PlatSoundBuffer* buffer);
uint32_t platSoundBufferBytes(PlatSoundBuffer* buffer);

// ---- WAVE files ---------------------------------------------------------

// The chunks of a RIFF/WAVE image found by a bounded walk: every chunk lies
// inside both the RIFF size and the image; the first 'fmt ' of at least 14
// bytes (16 and 18 byte forms alike), the first 'data' and the first 'cue '
// (its point count limited to the records that lie inside the chunk).
struct PlatWaveChunks {
  bool riff = false;  // "RIFF" .... "WAVE" at the start
  bool hasFormat = false;
  PlatWaveFormat format{};
  uint32_t formatBytes = 0;  // the fmt chunk's own size
  const uint8_t* data = nullptr;
  uint32_t dataBytes = 0;
  const uint8_t* cues = nullptr;  // the first cue point record (24 bytes each)
  uint32_t cueCount = 0;
  uint32_t cueCountStated = 0;  // what the chunk claimed
  bool truncated = false;  // a chunk ran past the RIFF size or the image
};
// False when the image is not RIFF/WAVE.
bool platWaveParse(const void* image, size_t size, PlatWaveChunks* out);
// The sample position (second word) of cue point i.
uint32_t platWaveCuePosition(const PlatWaveChunks& chunks, uint32_t i);
// True for what platSoundBufferCreate accepts.
bool platWaveFormatPlayable(const PlatWaveFormat& format);
