// Voices on the headless mixer: levels, duplicates, holds, the priority
// queue, cue callbacks, snapshots, voice volume and frequency.
#include <cmath>

#include "sound_support.h"

namespace {

// Starts voices with qSndPlay and checks what arrives at the headless mixer: volume, position,
// status and frequency of the platform buffer, or the mixed samples themselves. SetUp writes the
// waves and loads one set of sounds that the tests share. mixed() runs the mixer alone, while
// frame() also ticks the clock and updates the module, so the tests of the queue and of the cue
// callbacks step with frame().
class PlayTest : public sndtest::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    writeSound("tone.wav", constantWave(1.0, 16000));
    writeSound("short.wav", constantWave(0.2, 8000));
    writeSound("long.wav", constantWave(1.0, 8000));
    // At 22,050 samples a second the cue points lie at 2205 / 22050 = 0.1 s and 11025 / 22050 =
    // 0.5 s.
    writeSound("cue.wav", constantWave(1.0, 100, {2205, 11025}));
    open(R"(
      SOUND_PATH "sounds"
      SETS ("S" (
        ("tone" "tone.wav" FREQUENCY)
        ("half" "tone.wav" VOLUME 0.5)
        ("loop" "short.wav" LOOPED)
        ("low" "short.wav" QUEUE 5 QPRIORITY (3))
        ("high" "long.wav" QUEUE 5 QPRIORITY (1))
        ("cue" "cue.wav")
      ))
    )");
    ASSERT_EQ(qSndLoadSet("S"), 1);
  }
};

// Halving the volume takes off 10 dB, which is 1000 units: 0.25 is two halvings and gives -2000,
// and 1/1024 is ten and reaches the floor of -10000. Values above 1 count as 1, and NaN counts as
// silence.
TEST_F(PlayTest, VolumeReachesTheMixerInHundredthsOfADecibel) {
  EXPECT_EQ(qSndVolumeToDb(0.5f), -1000);
  EXPECT_EQ(qSndVolumeToDb(0.25f), -2000);
  EXPECT_EQ(qSndVolumeToDb(1.5f), 0);
  EXPECT_EQ(qSndVolumeToDb(1.0f / 1024), -10000);
  EXPECT_EQ(qSndVolumeToDb(NAN), -10000);
  QSndVoice* v = qSndPlay(qSndFind("tone"), 0.5f);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(platSoundBufferVolume(qSndVoiceBuffer(v)), -1000);
  std::vector<int16_t> out = mixed(10);
  // -1000 units scale a sample by 10^(-1000/2000), so 16000 comes out near 5060. Samples alternate
  // left and right, so 200 and 201 are one pair.
  EXPECT_NEAR(out[200], 16000 * std::pow(10.0, -0.5), 2);
  EXPECT_EQ(out[200], out[201]);
  qSndStop(v);
  // The sound's VOLUME and the master volume multiply in.
  volume->value.f = 0.5f;
  QSndVoice* h = qSndPlay(qSndFind("half"), 1.0f);
  EXPECT_EQ(platSoundBufferVolume(qSndVoiceBuffer(h)), -2000);
  mute->value.i32 = 1;  // read at start only
  EXPECT_EQ(qSndIsMuted(), 0);
}

TEST_F(PlayTest, MutedModulePlaysSilently) {
  // The mute setting is read by qSndInit, which refuses a second call, so the module is forgotten
  // first. The definitions go with it and must be opened again.
  qsndTestForget();
  mute->value.i32 = 1;
  ASSERT_EQ(qSndInit(nullptr), 1);
  EXPECT_EQ(qSndIsMuted(), 1);
  open("SOUND_PATH \"sounds\"\nSETS (\"S\" ((\"tone\" \"tone.wav\")))\n");
  ASSERT_EQ(qSndLoadSet("S"), 1);
  QSndVoice* v = qSndPlay(qSndFind("tone"), 1.0f);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(qSndIsPlaying(v), 1);
  EXPECT_EQ(mixed(10)[100], 0);
}

TEST_F(PlayTest, SixQuickPlaysTakeFiveVoicesThenRestartTheFirst) {
  QSound* s = qSndFind("tone");
  std::vector<QSndVoice*> voices;
  for (int i = 0; i < 5; ++i) voices.push_back(qSndPlay(s, 1.0f));
  for (int i = 0; i < 5; ++i)
    for (int j = i + 1; j < 5; ++j) EXPECT_NE(voices[static_cast<size_t>(i)], voices[static_cast<size_t>(j)]);
  // Moves the first voice off position 0; without it the restart could not be told from a voice
  // that had not yet advanced.
  mixed(100);
  EXPECT_GT(platSoundBufferPosition(qSndVoiceBuffer(voices[0])), 0u);
  QSndVoice* sixth = qSndPlay(s, 1.0f);
  EXPECT_EQ(sixth, voices[0]);
  EXPECT_EQ(platSoundBufferPosition(qSndVoiceBuffer(sixth)), 0u) << "restarted from the beginning";
  for (QSndVoice* v : voices) EXPECT_EQ(qSndIsPlaying(v), 1);
}

TEST_F(PlayTest, HeldMainVoiceIsSkippedWhileADuplicateIsFree) {
  QSndVoice* main = qSndPlay(qSndFind("loop"), 1.0f);
  ASSERT_EQ(qSndHoldVoice(main), 1);
  EXPECT_EQ(qSndHoldVoice(main), 0);
  qSndStop(main);
  QSndVoice* other = qSndPlay(qSndFind("loop"), 1.0f);
  EXPECT_NE(other, main) << "held, though silent";
  ASSERT_EQ(qSndReleaseVoice(main), 1);
  EXPECT_EQ(qSndReleaseVoice(main), 0);
  EXPECT_EQ(qSndPlay(qSndFind("loop"), 1.0f), main);
  // When every voice plays, the main voice is taken anyway, held or not.
  qSndHoldVoice(main);
  // The main voice and other already play, so three more make all five busy. The sound is looped,
  // which keeps them from ending.
  for (int i = 0; i < 3; ++i) qSndPlay(qSndFind("loop"), 1.0f);
  EXPECT_EQ(qSndPlay(qSndFind("loop"), 1.0f), main);
}

TEST_F(PlayTest, LoopedVoiceKeepsPlayingUnloopedOneEnds) {
  QSndVoice* loop = qSndPlay(qSndFind("loop"), 1.0f);
  QSndVoice* once = qSndPlay(qSndFind("tone"), 1.0f);
  mixed(1500);
  EXPECT_EQ(qSndIsPlaying(loop), 1);
  EXPECT_EQ(qSndIsPlaying(once), 0);
  EXPECT_EQ(qSndStop(loop), 0);
  EXPECT_EQ(qSndIsPlaying(loop), 0);
  EXPECT_EQ(qSndStop(nullptr), -1);
  EXPECT_EQ(qSndIsPlaying(nullptr), -1);
}

TEST_F(PlayTest, LostBufferIsRestoredBeforeItIsAskedOrStopped) {
  QSndVoice* v = qSndPlay(qSndFind("loop"), 1.0f);
  platTestLoseSoundBuffers();
  // Asking restores the lost buffer as a side effect. It comes back stopped, so the next play can
  // take the same voice.
  EXPECT_EQ(qSndIsPlaying(v), 0);
  EXPECT_EQ(platSoundBufferStatus(qSndVoiceBuffer(v)), 0u) << "restored";
  EXPECT_EQ(qSndPlay(qSndFind("loop"), 1.0f), v);
  EXPECT_EQ(qSndIsPlaying(v), 1);
}

TEST_F(PlayTest, QueuePlaysByPriorityOneAtATimeAndDropsWhatExpired) {
  // A queued sound has no voice yet, so the call returns null; the voice appears in queuedVoice
  // once an update starts it.
  EXPECT_EQ(qSndPlay(qSndFind("low"), 1.0f), nullptr);
  EXPECT_EQ(qSndPlay(qSndFind("high"), 1.0f), nullptr);
  // Priority 1 goes ahead of 3, though low was queued first.
  frame(100);
  QSndVoice* first = qsndState().queuedVoice;
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(qSndGetName(qSndVoiceSound(first)), "high");
  // "high" lasts 1 s; "low" starts 0.5 s after it ends.
  for (int i = 0; i < 10; ++i) frame(100);
  EXPECT_EQ(qsndState().queuedVoice, nullptr);
  for (int i = 0; i < 4; ++i) frame(100);
  EXPECT_EQ(qsndState().queuedVoice, nullptr);
  frame(100);
  frame(100);
  ASSERT_NE(qsndState().queuedVoice, nullptr);
  EXPECT_STREQ(qSndGetName(qSndVoiceSound(qsndState().queuedVoice)), "low");
  qSndClearQueue(1);
  EXPECT_EQ(qsndState().queuedVoice, nullptr);
  // Queued behind a long wait, an entry expires after its queue time.
  qSndPlay(qSndFind("high"), 1.0f);
  qSndPlay(qSndFind("low"), 1.0f);
  // low cannot start before the 1 s of high and the 0.5 s wait are over, so an expiry 1 s ahead on
  // the queue's clock passes first.
  qsndState().queue.back().expiry = qsndState().queueClock + 1.0f;
  for (int i = 0; i < 30; ++i) frame(100);
  EXPECT_TRUE(qsndState().queue.empty());
  EXPECT_EQ(qsndState().queuedVoice, nullptr) << "high played; low expired unplayed";
  // Without queue processing nothing starts.
  qSndPlay(qSndFind("low"), 1.0f);
  frame(100, 0);
  EXPECT_EQ(qsndState().queuedVoice, nullptr);
  EXPECT_EQ(qsndState().queue.size(), 1u);
  qSndStopGroups();
  EXPECT_TRUE(qsndState().queue.empty());
}

// The callback receives nothing but the point's index, so the captureless lambdas collect into
// this global, which a test must clear before use.
std::vector<int> gPoints;

TEST_F(PlayTest, CueCallbackGetsEachPointOnceAtItsTime) {
  gPoints.clear();
  qSndSetCallback(qSndFind("cue"), [](int p) { gPoints.push_back(p); });
  ASSERT_NE(qSndPlay(qSndFind("cue"), 1.0f), nullptr);
  frame(50);  // 0.05 s
  EXPECT_TRUE(gPoints.empty());
  frame(60);  // 0.11 s: the first point at 0.1 s
  EXPECT_EQ(gPoints, std::vector<int>{0});
  frame(400);  // 0.51 s: the second at 0.5
  frame(100);
  EXPECT_EQ(gPoints, (std::vector<int>{0, 1}));
  // 0.61 s plus six frames is 1.21 s, past the end at 1 s, which counts as the point after the
  // last cue.
  for (int i = 0; i < 6; ++i) frame(100);
  EXPECT_EQ(gPoints, (std::vector<int>{0, 1, 2})) << "the end of the sound, once";
  frame(100);
  EXPECT_EQ(gPoints.size(), 3u);
}

TEST_F(PlayTest, StoppingTheTimedVoiceEndsItsSequence) {
  gPoints.clear();
  qSndSetCallback(qSndFind("cue"), [](int p) { gPoints.push_back(p); });
  QSndVoice* v = qSndPlay(qSndFind("cue"), 1.0f);
  qSndStop(v);
  for (int i = 0; i < 12; ++i) frame(100);
  EXPECT_TRUE(gPoints.empty());
}

TEST_F(PlayTest, SnapshotResumesWhereItStoppedWithTheMasterVolumeChangeClamped) {
  QSndVoice* loud = qSndPlay(qSndFind("loop"), 1.0f);
  QSndVoice* quiet = qSndPlay(qSndFind("tone"), 0.02f);
  ASSERT_EQ(platSoundBufferVolume(qSndVoiceBuffer(quiet)), qSndVolumeToDb(0.02f));
  // The master change below takes off 5000, so only a start under -5000 runs into the floor of
  // -10000.
  ASSERT_LT(qSndVolumeToDb(0.02f), -5000);
  mixed(100);
  QSndSnapshot* shot = qSndSnapshotPlaying();
  ASSERT_EQ(shot->records.size(), 2u);
  EXPECT_EQ(qSndStopSnapshot(shot), 1);
  const uint32_t at = platSoundBufferPosition(qSndVoiceBuffer(quiet));
  EXPECT_EQ(qSndIsPlaying(quiet), 0);
  mixed(100);
  volume->value.f = 0.5f;
  EXPECT_EQ(qSndResumeSnapshot(shot), 1);
  EXPECT_EQ(qSndIsPlaying(loud), 1);
  EXPECT_EQ(qSndIsPlaying(quiet), 1);
  EXPECT_EQ(platSoundBufferPosition(qSndVoiceBuffer(quiet)), at);
  // On resuming, the master volume's change comes out as a straight difference, (0.5 - 1.0) x
  // 10000 = -5000, not as the -1000 that qSndVolumeToDb gives for 0.5.
  EXPECT_EQ(platSoundBufferVolume(qSndVoiceBuffer(loud)), -5000);
  EXPECT_EQ(platSoundBufferVolume(qSndVoiceBuffer(quiet)), -10000) << "never below the device's range";
  EXPECT_EQ(platSoundBufferStatus(qSndVoiceBuffer(loud)), kPlatSoundPlaying | kPlatSoundLooping);
  EXPECT_EQ(qSndFreeSnapshot(shot), 1);
  EXPECT_EQ(qSndFreeSnapshot(nullptr), 1);
}

TEST_F(PlayTest, VoiceVolumeAndFrequency) {
  QSndVoice* v = qSndPlay(qSndFind("tone"), 1.0f);
  EXPECT_EQ(qSndSetVoiceVolume(v, 0.25f), 1);
  EXPECT_EQ(platSoundBufferVolume(qSndVoiceBuffer(v)), -2000);
  EXPECT_EQ(qSndSetFrequency(v, 0.5f), 1);
  // 0 to 1 spans 20000 to 90000 Hz in a straight line: 20000 + 0.5 x 70000 = 55000. NaN falls to
  // the bottom and 7 is cut to the top.
  EXPECT_EQ(platSoundBufferFrequency(qSndVoiceBuffer(v)), 55000u);
  EXPECT_EQ(qSndSetFrequency(v, NAN), 1);
  EXPECT_EQ(platSoundBufferFrequency(qSndVoiceBuffer(v)), 20000u);
  EXPECT_EQ(qSndSetFrequency(v, 7.0f), 1);
  EXPECT_EQ(platSoundBufferFrequency(qSndVoiceBuffer(v)), 90000u);
  QSndVoice* fixed = qSndPlay(qSndFind("loop"), 1.0f);
  EXPECT_EQ(qSndSetFrequency(fixed, 0.5f), 0) << "made without frequency control";
  EXPECT_EQ(qSndSetFrequency(nullptr, 0.5f), -1);
}

TEST_F(PlayTest, NothingPlaysWhenClosedOrNotLoaded) {
  QSound* s = qSndFind("tone");
  EXPECT_EQ(qSndPlay(nullptr, 1.0f), nullptr);
  ASSERT_EQ(qSndReleaseSet("S"), 1);
  EXPECT_EQ(qSndPlay(s, 1.0f), nullptr) << "not loaded";
  qSndClose();
  EXPECT_EQ(qSndFind("tone"), nullptr);
  // 1 is no real address, so the closed module has to answer before it reads the voice.
  EXPECT_EQ(qSndStop(reinterpret_cast<QSndVoice*>(1)), -1);
}

}  // namespace
