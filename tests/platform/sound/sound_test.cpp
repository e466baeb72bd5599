// The mixer on the headless back end: levels, pan, looping, frequency,
// duplicates, lost buffers and the bounded WAVE walk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "plat_sound.h"
#include "plat_sound_test.h"
#include "trov_test.h"
#include "wave_support.h"

namespace {

// Plays small buffers of known samples through the headless mixer and compares the 16-bit stereo
// output with values worked out by hand; the last tests feed the WAVE parser well-made and damaged
// images. The PlatSound fixture opens one device per test, buffer16() creates and fills a buffer
// on it, and mix() advances time and returns the output. That output is interleaved at 44,100 Hz,
// so frame n has its left sample at 2n and its right at 2n + 1. Buffer sizes and positions are in
// bytes.
PlatWaveFormat pcm(uint16_t channels, uint16_t bits, uint32_t rate) {
  // Bytes per frame, from which the byte rate follows: 16-bit stereo at 44,100 Hz gives 4 and
  // 176,400. Creation refuses formats where these disagree.
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  return PlatWaveFormat{kPlatWavePcm, channels, rate, rate * align, align, bits};
}

class PlatSound : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    device = platSoundOpen();
  }
  // Reverse order of SetUp: the device closes while the headless platform still stands, which also
  // releases buffers a test left behind.
  void TearDown() override {
    platSoundClose(device);
    HeadlessTest::TearDown();
  }
  // A 16-bit buffer holding the samples (interleaved for stereo).
  PlatSoundBuffer* buffer16(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples,
                            unsigned controls = kPlatSoundCtrlVolume) {
    PlatStatus status;
    PlatSoundBuffer* b = platSoundBufferCreate(device, pcm(channels, 16, rate),
                                               static_cast<uint32_t>(samples.size() * 2), controls, &status);
    EXPECT_EQ(status, PlatStatus::Ok);
    // The status check above does not stop the test, so a failed creation skips the write and
    // returns null to the caller.
    if (b) {
      EXPECT_EQ(platSoundBufferWrite(b, 0, samples.data(), static_cast<uint32_t>(samples.size() * 2)), PlatStatus::Ok);
    }
    return b;
  }
  std::vector<int16_t> mix(uint32_t ms) { return trovtest::mixedOver(ms); }
  PlatSoundDevice* device = nullptr;
};

TEST_F(PlatSound, DeviceReportsItsPrimaryFormatAndRefusesOthers) {
  EXPECT_TRUE(platSoundHasDevice(device));
  EXPECT_TRUE(platSound16Bit(device));
  ASSERT_EQ(platSoundSetFormat(device, pcm(1, 8, 11025)), PlatStatus::Ok);
  PlatWaveFormat f{};
  platSoundGetFormat(device, &f);
  EXPECT_EQ(f.rate, 11025u);
  EXPECT_EQ(f.bits, 8);
  EXPECT_EQ(platSoundSetFormat(device, pcm(1, 24, 11025)), PlatStatus::BadFormat);
  PlatTestSoundOptions none;
  none.soundDevice = false;
  // Takes effect on a device that is already open.
  platTestSetSoundOptions(none);
  EXPECT_FALSE(platSoundHasDevice(device));
}

TEST_F(PlatSound, CreateRefusesWhatTheMixerCannotPlay) {
  // Each entry breaks one rule and keeps the rest consistent. The non-PCM one has matching sizes,
  // 22050 * 4 = 88200, so only its format tag can be refused; the alignment case gives 2 bytes
  // where 16-bit stereo needs 4.
  struct Case {
    const char* what;
    PlatWaveFormat format;
  } cases[] = {
      {"24-bit", pcm(1, 24, 22050)},
      {"three channels", pcm(3, 16, 22050)},
      {"rate too low", pcm(1, 16, 50)},
      {"not PCM", PlatWaveFormat{3, 1, 22050, 88200, 4, 32}},
      {"block alignment disagrees", PlatWaveFormat{1, 2, 22050, 88200, 2, 16}},
      {"bytes per second disagree", PlatWaveFormat{1, 1, 22050, 0, 2, 16}},
  };
  for (const Case& c : cases) {
    PlatStatus status = PlatStatus::Ok;
    EXPECT_EQ(platSoundBufferCreate(device, c.format, 100, kPlatSoundCtrlVolume, &status), nullptr) << c.what;
    EXPECT_EQ(status, PlatStatus::BadFormat) << c.what;
  }
  // With a valid format, a length of zero bytes is a bad argument and not a bad format.
  PlatStatus status;
  EXPECT_EQ(platSoundBufferCreate(device, pcm(1, 16, 22050), 0, 0, &status), nullptr);
  EXPECT_EQ(status, PlatStatus::InvalidArg);
}

TEST_F(PlatSound, VolumeScalesTheLevelByHundredthsOfADecibel) {
  PlatSoundBuffer* b = buffer16(1, 44100, std::vector<int16_t>(44100, 16384));
  ASSERT_NE(b, nullptr);
  // The gain is 10^(volume / 2000): -600 is -6 dB, a factor of 0.501 and a level near 8211, and
  // -2000 is a factor of 0.1. At -10000 the result is below the tolerance of 2.
  const struct {
    int32_t volume;
    double expected;
  } cases[] = {{0, 16384}, {-600, 16384 * std::pow(10.0, -0.3)}, {-2000, 1638.4}, {-10000, 0}};
  for (const auto& c : cases) {
    ASSERT_EQ(platSoundBufferSetVolume(b, c.volume), PlatStatus::Ok);
    // Rewinds because the same buffer is still looping from the previous case.
    ASSERT_EQ(platSoundBufferSetPosition(b, 0), PlatStatus::Ok);
    ASSERT_EQ(platSoundBufferPlay(b, true), PlatStatus::Ok);
    std::vector<int16_t> out = mix(10);
    ASSERT_EQ(out.size(), 441u * 2);
    EXPECT_NEAR(out[100], c.expected, 2.0) << c.volume;
    EXPECT_EQ(out[100], out[101]) << "mono reaches both sides";
  }
  // Volume only attenuates: the accepted range is -10000 to 0, and both neighbours are refused.
  EXPECT_EQ(platSoundBufferSetVolume(b, 1), PlatStatus::InvalidArg);
  EXPECT_EQ(platSoundBufferSetVolume(b, -10001), PlatStatus::InvalidArg);
  platSoundBufferRelease(b);
}

TEST_F(PlatSound, PanAttenuatesTheFarSideOnlyOnBuffersWithPan) {
  PlatSoundBuffer* panned = buffer16(1, 44100, std::vector<int16_t>(4410, 10000), kPlatSoundCtrlVolume | kPlatSoundCtrlPan);
  PlatSoundBuffer* plain = buffer16(1, 44100, std::vector<int16_t>(4410, 10000));
  // A positive pan moves the sound right by lowering the left: 20 dB takes 10000 to 1000 while the
  // right side stays at full level.
  ASSERT_EQ(platSoundBufferSetPan(panned, 2000), PlatStatus::Ok);  // 20 dB off the left
  ASSERT_EQ(platSoundBufferPlay(panned, false), PlatStatus::Ok);
  std::vector<int16_t> out = mix(10);
  EXPECT_NEAR(out[20], 1000, 1);
  EXPECT_EQ(out[21], 10000);
  // Silences this buffer so that the next mix holds the plain one alone.
  platSoundBufferStop(panned);
  ASSERT_EQ(platSoundBufferSetPan(plain, -10000), PlatStatus::Ok);  // taken and ignored
  ASSERT_EQ(platSoundBufferPlay(plain, false), PlatStatus::Ok);
  out = mix(10);
  EXPECT_EQ(out[20], 10000);
  EXPECT_EQ(out[21], 10000);
  EXPECT_EQ(platSoundBufferSetPan(panned, 10001), PlatStatus::InvalidArg);
  platSoundBufferRelease(panned);
  platSoundBufferRelease(plain);
}

TEST_F(PlatSound, PlayingSumsAndClampsToSixteenBits) {
  // 4410 frames last 100 ms, so this buffer still sounds through all three 10 ms mixes.
  PlatSoundBuffer* a = buffer16(1, 44100, std::vector<int16_t>(4410, 20000));
  // Stereo needs 8820 samples for the same 4410 frames.
  PlatSoundBuffer* b = buffer16(2, 44100, std::vector<int16_t>(8820, -30000));
  platSoundBufferPlay(a, false);
  std::vector<int16_t> out = mix(10);
  EXPECT_EQ(out[0], 20000);
  PlatSoundBuffer* c = buffer16(1, 44100, std::vector<int16_t>(4410, 20000));
  platSoundBufferPlay(c, false);
  out = mix(10);
  // 20000 + 20000 = 40000 is limited to the largest 16-bit value.
  EXPECT_EQ(out[0], 32767);
  platSoundBufferPlay(b, false);
  out = mix(10);
  // The full sum is 40000 - 30000 = 10000; carrying on from the clamped 32767 would give 2767.
  EXPECT_EQ(out[0], 10000);
  platSoundBufferRelease(a);
  platSoundBufferRelease(b);
  platSoundBufferRelease(c);
}

TEST_F(PlatSound, UnloopedBufferEndsAtItsLastFrameLoopedOneWraps) {
  // 100 frames of 1000 at the mix rate: exactly 100 output frames.
  PlatSoundBuffer* once = buffer16(1, 44100, std::vector<int16_t>(100, 1000));
  PlatSoundBuffer* loop = buffer16(1, 44100, std::vector<int16_t>(100, 1000));
  platSoundBufferPlay(once, false);
  platSoundBufferPlay(loop, true);
  EXPECT_EQ(platSoundBufferStatus(loop), kPlatSoundPlaying | kPlatSoundLooping);
  std::vector<int16_t> out = mix(10);  // 441 frames
  // Frame 99 is the last that both buffers fill, 1000 + 1000; from frame 100 only the looped one
  // is heard.
  EXPECT_EQ(out[2 * 99], 2000);
  EXPECT_EQ(out[2 * 100], 1000);
  EXPECT_EQ(out[2 * 440], 1000);
  EXPECT_EQ(platSoundBufferStatus(once), 0u);
  // Running off the end rewinds to 0, whereas an explicit stop keeps the position.
  EXPECT_EQ(platSoundBufferPosition(once), 0u);
  // 441 frames are four full rounds and 41 frames, at 2 bytes each: 82.
  EXPECT_EQ(platSoundBufferPosition(loop), (441u % 100u) * 2);
  platSoundBufferRelease(once);
  platSoundBufferRelease(loop);
}

TEST_F(PlatSound, StopKeepsThePositionAndPlayResumesFromIt) {
  std::vector<int16_t> ramp(4410);
  // Each sample equals its own frame number, so an output value shows which frame was played.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i);
  PlatSoundBuffer* b = buffer16(1, 44100, ramp);
  platSoundBufferPlay(b, false);
  mix(1);  // 44 frames
  ASSERT_EQ(platSoundBufferStop(b), PlatStatus::Ok);
  EXPECT_EQ(platSoundBufferPosition(b), 44u * 2);
  // A stopped buffer gives silence and must not move on meanwhile, or the resumed play would start
  // after 44.
  EXPECT_EQ(mix(1)[0], 0);
  platSoundBufferPlay(b, false);
  std::vector<int16_t> out = mix(1);
  EXPECT_EQ(out[0], 44);
  EXPECT_EQ(out[2], 45);
  platSoundBufferRelease(b);
}

TEST_F(PlatSound, FrequencyResamplesByLinearInterpolation) {
  std::vector<int16_t> ramp(2000);
  // Steps of 8 leave room for whole-number results halfway (4) and a quarter of the way (2)
  // between source frames.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i * 8);
  // Made at 22,050 Hz: every source frame lasts two output frames.
  PlatSoundBuffer* b = buffer16(1, 22050, ramp, kPlatSoundCtrlVolume | kPlatSoundCtrlFrequency);
  platSoundBufferPlay(b, false);
  std::vector<int16_t> out = mix(1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[2], 4);
  EXPECT_EQ(out[4], 8);
  EXPECT_EQ(out[6], 12);
  // A quarter of the mix rate: output frame 1 lies a quarter of the way to source frame 1, giving
  // 2, and output frame 4 reaches it, giving 8.
  ASSERT_EQ(platSoundBufferSetFrequency(b, 11025), PlatStatus::Ok);
  EXPECT_EQ(platSoundBufferFrequency(b), 11025u);
  platSoundBufferSetPosition(b, 0);
  out = mix(1);
  EXPECT_EQ(out[2], 2);
  EXPECT_EQ(out[8], 8);
  // Twice the mix rate skips every other source frame, so output frame 1 is source frame 2, value
  // 16.
  ASSERT_EQ(platSoundBufferSetFrequency(b, 88200), PlatStatus::Ok);
  platSoundBufferSetPosition(b, 0);
  out = mix(1);
  EXPECT_EQ(out[2], 16);
  EXPECT_EQ(platSoundBufferSetFrequency(b, 99), PlatStatus::InvalidArg);
  PlatSoundBuffer* fixed = buffer16(1, 22050, ramp);
  // Unlike pan, setting the frequency of a buffer made without that control is refused.
  EXPECT_EQ(platSoundBufferSetFrequency(fixed, 11025), PlatStatus::NoControl);
  platSoundBufferRelease(b);
  platSoundBufferRelease(fixed);
}

TEST_F(PlatSound, EightBitStereoIsCentredAndKeepsItsSides) {
  PlatStatus status;
  PlatSoundBuffer* b = platSoundBufferCreate(device, pcm(2, 8, 44100), 200, kPlatSoundCtrlVolume, &status);
  ASSERT_NE(b, nullptr);
  std::vector<uint8_t> data(200);
  // 8-bit samples are unsigned with silence at 128, so 192 is +64 and 64 is -64; shifting by 8
  // scales them to 16 bits.
  for (size_t i = 0; i < data.size(); i += 2) {
    data[i] = 192;     // left +64
    data[i + 1] = 64;  // right -64
  }
  platSoundBufferWrite(b, 0, data.data(), 200);
  platSoundBufferPlay(b, false);
  std::vector<int16_t> out = mix(1);
  EXPECT_EQ(out[0], 64 << 8);
  EXPECT_EQ(out[1], -64 << 8);
  // 150 + 51 = 201 passes the 200-byte end by one, and the write is refused instead of wrapping.
  EXPECT_EQ(platSoundBufferWrite(b, 150, data.data(), 51), PlatStatus::InvalidArg);
  platSoundBufferRelease(b);
}

TEST_F(PlatSound, UpToFourDuplicatesShareTheDataAndOutliveTheOriginal) {
  PlatSoundBuffer* b = buffer16(1, 44100, std::vector<int16_t>(441, 1000), kPlatSoundCtrlVolume | kPlatSoundCtrlPan);
  std::vector<PlatSoundBuffer*> dups;
  for (int i = 0; i < 4; ++i) {
    dups.push_back(platSoundBufferDuplicate(b));
    ASSERT_NE(dups.back(), nullptr);
  }
  // The limit belongs to the shared data: the original and four duplicates fill it, so duplicating
  // a duplicate fails too.
  EXPECT_EQ(platSoundBufferDuplicate(b), nullptr);
  EXPECT_EQ(platSoundBufferDuplicate(dups[0]), nullptr);
  platSoundBufferRelease(b);
  std::vector<int16_t> two(441, 3000);
  // Written through one duplicate and heard through two others, after the original has gone.
  ASSERT_EQ(platSoundBufferWrite(dups[0], 0, two.data(), 882), PlatStatus::Ok);
  ASSERT_EQ(platSoundBufferSetVolume(dups[1], -2000), PlatStatus::Ok);
  platSoundBufferPlay(dups[1], false);
  platSoundBufferPlay(dups[2], false);
  std::vector<int16_t> out = mix(1);
  EXPECT_EQ(out[0], 3000 + 300);  // one shared block, own volumes
  // This fifth sharer is not kept in dups, so it is the one buffer still counted after the loop
  // below.
  EXPECT_NE(platSoundBufferDuplicate(dups[3]), nullptr) << "a released sharer frees a place";
  EXPECT_EQ(platTestSoundBufferCount(), 5);
  for (PlatSoundBuffer* d : dups) platSoundBufferRelease(d);
  EXPECT_EQ(platTestSoundBufferCount(), 1);  // closing the device releases the rest
}

TEST_F(PlatSound, LostBuffersStopAndPlayAgainOnlyAfterARestore) {
  PlatSoundBuffer* b = buffer16(1, 44100, std::vector<int16_t>(441, 1000));
  platSoundBufferPlay(b, true);
  platTestLoseSoundBuffers();
  // The comparison is exact: losing the buffer also clears the playing and looping bits.
  EXPECT_EQ(platSoundBufferStatus(b), kPlatSoundLost);
  EXPECT_EQ(platSoundBufferPlay(b, true), PlatStatus::Lost);
  EXPECT_EQ(mix(1)[0], 0);
  // Restoring makes the buffer playable but does not start it; a separate play must follow.
  ASSERT_EQ(platSoundBufferRestore(b), PlatStatus::Ok);
  ASSERT_EQ(platSoundBufferPlay(b, true), PlatStatus::Ok);
  EXPECT_EQ(mix(1)[0], 1000);
  platSoundBufferRelease(b);
}

TEST_F(PlatSound, ClosingTheDeviceReleasesItsBuffers) {
  PlatSoundDevice* other = platSoundOpen();
  // Belongs to the fixture's device, so it must survive the closing of the other one and goes in
  // TearDown.
  buffer16(1, 44100, std::vector<int16_t>(441, 1000));
  PlatStatus status;
  platSoundBufferCreate(other, pcm(1, 16, 44100), 10, 0, &status);
  EXPECT_EQ(platTestSoundBufferCount(), 2);
  platSoundClose(other);
  EXPECT_EQ(platTestSoundBufferCount(), 1);
}

TEST(PlatSoundCapture, OutputGoesIntoTheNamedWaveFile) {
  trovtest::TempDir dir;
  const std::string file = (dir.path() / "out.wav").string();
  // Set before the platform scope opens; the file is read only after the scope has ended.
  setenv("TROV_SOUND_CAPTURE", file.c_str(), 1);
  {
    trovtest::PlatformScope scope;
    PlatSoundDevice* device = platSoundOpen();
    PlatStatus status;
    PlatSoundBuffer* b = platSoundBufferCreate(device, pcm(1, 16, 44100), 882, kPlatSoundCtrlVolume, &status);
    std::vector<int16_t> level(441, 1234);
    platSoundBufferWrite(b, 0, level.data(), 882);
    // 882 bytes are 441 frames, or 10 ms, so the loop is needed to fill the 100 ms captured.
    platSoundBufferPlay(b, true);
    platTestAdvanceClock(100);
    platSoundClose(device);
  }
  unsetenv("TROV_SOUND_CAPTURE");
  const std::string bytes = trovtest::readFile(file);
  // A 44-byte header, then 4410 frames of 4 bytes each.
  ASSERT_EQ(bytes.size(), 44u + 4410u * 4u);
  PlatWaveChunks c;
  ASSERT_TRUE(platWaveParse(bytes.data(), bytes.size(), &c));
  EXPECT_EQ(c.format.rate, kPlatSoundMixRate);
  EXPECT_EQ(c.format.channels, 2);
  EXPECT_EQ(c.dataBytes, 4410u * 4u);
  int16_t first;
  // Copies the bytes because the data pointer lies inside a string and need not be aligned for
  // int16_t.
  std::memcpy(&first, c.data, 2);
  EXPECT_EQ(first, 1234);
}

// ---- WAVE walk ----

TEST(PlatWave, ReadsFormatDataAndCuesOfAWellMadeFile) {
  trovtest::WaveSpec spec;
  spec.cues = {11025, 22050};
  std::string wave = trovtest::makeWave(spec, std::vector<int32_t>(44100, 7));
  PlatWaveChunks c;
  ASSERT_TRUE(platWaveParse(wave.data(), wave.size(), &c));
  ASSERT_TRUE(c.hasFormat);
  EXPECT_EQ(c.formatBytes, 16u);
  EXPECT_EQ(c.format.rate, 22050u);
  EXPECT_EQ(c.format.bits, 16);
  EXPECT_EQ(c.dataBytes, 88200u);
  ASSERT_EQ(c.cueCount, 2u);
  // Cue indices start at 0, so 1 is the second point.
  EXPECT_EQ(platWaveCuePosition(c, 1), 22050u);
  EXPECT_TRUE(platWaveFormatPlayable(c.format));
}

TEST(PlatWave, MalformedFilesAreWalkedInsideTheirBounds) {
  trovtest::WaveSpec spec;
  const std::string fmt = trovtest::waveFmt(spec);
  const std::string data = trovtest::waveChunk("data", std::string(100, 'x'));
  // Skips the 8-byte chunk header and keeps 12 bytes of the body, fewer than the 16 a format
  // needs.
  std::string shortFmt = trovtest::waveChunk("fmt ", fmt.substr(8, 12));
  std::string bigCue = "cue ";
  // 28 bytes hold the 4-byte count and one 24-byte point, so the walk may report (28 - 4) / 24 = 1
  // cue whatever the count says.
  trovtest::waveLE32(&bigCue, 28);
  trovtest::waveLE32(&bigCue, 1000000);  // a million points claimed, one present
  bigCue += std::string(24, '\0');
  std::string hugeData = "data";
  // A bare header claiming nearly 4 GB; adding such a size to an offset in 32 bits would wrap
  // round.
  trovtest::waveLE32(&hugeData, 0xFFFFFFF0u);
  std::string lyingRiff = trovtest::waveRiff(fmt + data);
  trovtest::waveLE32(&lyingRiff, 0);  // padding the string; the size field follows
  // Bytes 4 to 7 are the RIFF size, low byte first: 0x7FFFFFF0.
  lyingRiff[4] = '\xF0', lyingRiff[5] = '\xFF', lyingRiff[6] = '\xFF', lyingRiff[7] = '\x7F';
  struct Case {
    const char* what;
    std::string image;
    bool riff, format, hasData, truncated;
    uint32_t cues;
  } cases[] = {
      {"too short", "RIFF", false, false, false, false, 0},
      {"not WAVE", "RIFF\4\0\0\0AVI ", false, false, false, false, 0},
      {"12-byte fmt stops the walk", trovtest::waveRiff(shortFmt + data), true, false, false, false, 0},
      {"cue count limited to its chunk", trovtest::waveRiff(fmt + bigCue + data), true, true, true, false, 1},
      {"data larger than the file", trovtest::waveRiff(fmt + hugeData), true, true, false, true, 0},
      {"RIFF size beyond the file", lyingRiff, true, true, true, false, 0},
      {"file cut inside the format chunk", trovtest::waveRiff(fmt).substr(0, 30), true, false, false, true, 0},
  };
  for (const Case& c : cases) {
    PlatWaveChunks out;
    // The return value speaks only for the RIFF/WAVE header: it is true even when no format or
    // data was found.
    EXPECT_EQ(platWaveParse(c.image.data(), c.image.size(), &out), c.riff) << c.what;
    EXPECT_EQ(out.hasFormat, c.format) << c.what;
    EXPECT_EQ(out.data != nullptr, c.hasData) << c.what;
    EXPECT_EQ(out.truncated, c.truncated) << c.what;
    EXPECT_EQ(out.cueCount, c.cues) << c.what;
    if (out.data) {
      // The end of the reported data must not pass the end of the image, whatever sizes the chunks
      // claim.
      EXPECT_LE(out.data + out.dataBytes, reinterpret_cast<const uint8_t*>(c.image.data()) + c.image.size());
    }
  }
}

TEST(PlatWave, SixteenByteFormatChunkIsTakenAsItStands) {
  trovtest::WaveSpec spec;
  spec.fmtBytes = 16;
  std::string wave = trovtest::makeWave(spec, {1, 2});
  PlatWaveChunks c;
  ASSERT_TRUE(platWaveParse(wave.data(), wave.size(), &c));
  EXPECT_EQ(c.formatBytes, 16u);
  EXPECT_EQ(c.dataBytes, 4u) << "the data chunk follows right after 16 bytes";
  spec.fmtBytes = 18;
  // Two extra format bytes move the data chunk along; a walk with a fixed size of 16 or 18 would
  // miss it in one of the two files.
  wave = trovtest::makeWave(spec, {1, 2});
  ASSERT_TRUE(platWaveParse(wave.data(), wave.size(), &c));
  EXPECT_EQ(c.formatBytes, 18u);
  EXPECT_EQ(c.dataBytes, 4u);
}

}  // namespace
