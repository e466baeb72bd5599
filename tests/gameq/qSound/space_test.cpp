// Positioning against the formulas, the listener, and fades on the manual clock.
#include <cmath>

#include "qrndr_2d.h"
#include "sound_support.h"

namespace {

// Places voices around a listener and compares buffer volume, pan and frequency with formulas the
// tests work out themselves, then steps fades frame by frame. A listener has to be set before a
// play that is to be positioned; until then a position given to qSndPlayAt has no effect. Later
// positions go in through qSndUpdate3D, and the effect is read from the voice's platform buffer.
// Running fades sit in the module's fades list and move with frame().
class SpaceTest : public sndtest::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    writeSound("tone.wav", constantWave(1.0, 16000));
    open(R"(
      SOUND_PATH "sounds"
      SPEED_OF_SOUND 300
      SETS ("S" (
        ("pos" "tone.wav" 3D)
        ("posloop" "tone.wav" RANGE (50 400) LOOPED)
        ("flat" "tone.wav")
        ("flatloop" "tone.wav" LOOPED)
        ("fading" "tone.wav" VOLUME 0.5)
      ))
    )");
    ASSERT_EQ(qSndLoadSet("S"), 1);
  }
  // The listener at the origin looking down +z, its right axis +x.
  void listenAtOrigin() {
    // Three rows for the right, up and forward axes, then the listener's position.
    const float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(qSndSetListener(m, nullptr), 1);
  }
  // Full volume up to 50, the default minimum distance, then 6 dB less for each further 50, down
  // to the floor. The approximate root has to be used here too: 100 units measure as 103.0625,
  // which gives -636 where the true root would give -600.
  static int32_t expectedVolume(float sq, int32_t v) {
    const float d = qRndrApproxSqrt(sq);
    if (d < 50) return v;
    return std::max(v + static_cast<int32_t>((d / 50 - 1) * -600), -10000);
  }
};

TEST_F(SpaceTest, SpeedOfSoundComesFromTheFile) {
  EXPECT_FLOAT_EQ(qSndSpeedOfSound(), 300.0f);
  qSndSetSpeedOfSound(345.0f);
  EXPECT_FLOAT_EQ(qSndSpeedOfSound(), 345.0f);
}

TEST_F(SpaceTest, ApproximateRootIsExactForPowersOfFour) {
  EXPECT_FLOAT_EQ(qRndrApproxSqrt(16), 4.0f);
  EXPECT_FLOAT_EQ(qRndrApproxSqrt(2), 1.5f);
  // The results match halving exponent and fraction together: 10000 is 2^13 x 1.2207, half of
  // 13.2207 is 6.6104, and 2^6 x 1.6104 is 103.06 instead of 100.
  EXPECT_FLOAT_EQ(qRndrApproxSqrt(10000), 103.0625f);
}

TEST_F(SpaceTest, DistanceAttenuatesAndTheSideBecomesPan) {
  listenAtOrigin();
  QSound* s = qSndFind("pos");
  const struct {
    float x, y, z;
    int32_t pan;
  } cases[] = {
      {0, 16, 0, 0},     // inside the minimum: full volume; straight up: no pan
      {64, 0, 0, 1600},  // on the right axis
      {-40, 0, 30, 0},   // pan computed below
      {0, 0, 256, 0},
      {0, 0, 100, 0},
  };
  for (const auto& c : cases) {
    const float p[3] = {c.x, c.y, c.z};
    QSndVoice* v = qSndPlayAt(s, 1.0f, p, nullptr);
    ASSERT_NE(v, nullptr);
    const float sq = c.x * c.x + c.y * c.y + c.z * c.z;
    EXPECT_EQ(platSoundBufferVolume(qSndVoiceBuffer(v)), expectedVolume(sq, 0)) << c.x << " " << c.y << " " << c.z;
    // The offset along the right axis over the distance, times 1600. For (-40, 0, 30) the
    // approximate distance is 51.53, not 50, so the pan is -1241.
    const int32_t pan = c.x == 0 ? 0 : static_cast<int32_t>(c.x / qRndrApproxSqrt(sq) * 1600);
    EXPECT_EQ(platSoundBufferPan(qSndVoiceBuffer(v)), pan);
    EXPECT_EQ(v->positioned, 1);
    qSndStop(v);
  }
  EXPECT_EQ(expectedVolume(65536, 0), -2472) << "256 units: (256 / 50 - 1) x -600";
  const float far[3] = {0, 0, 1024};
  EXPECT_EQ(qSndPlayAt(s, 1.0f, far, nullptr), nullptr) << "beyond the range, unlooped";
  // An unlooped sound out of range gets no voice, while a looped one runs at the floor, and a
  // later update can bring it back in.
  QSndVoice* loop = qSndPlayAt(qSndFind("posloop"), 1.0f, far, nullptr);
  ASSERT_NE(loop, nullptr) << "looped: plays silent";
  EXPECT_EQ(qSndIsPlaying(loop), 1);
  EXPECT_EQ(platSoundBufferVolume(qSndVoiceBuffer(loop)), -10000);
  const float near[3] = {0, 0, 64};
  EXPECT_EQ(qSndUpdate3D(loop, near, nullptr), 1);
  EXPECT_EQ(platSoundBufferVolume(qSndVoiceBuffer(loop)), expectedVolume(4096, 0));
  EXPECT_EQ(qSndUpdate3D(loop, far, nullptr), 0);
}

TEST_F(SpaceTest, PanReachesTheMixer) {
  listenAtOrigin();
  const float right[3] = {1, 0, 0};
  QSndVoice* v = qSndPlayAt(qSndFind("pos"), 1.0f, right, nullptr);
  ASSERT_EQ(platSoundBufferPan(qSndVoiceBuffer(v)), 1600);
  std::vector<int16_t> out = mixed(10);
  EXPECT_EQ(out[201], 16000);
  // A pan of 1600 lowers the left channel by 16 dB, to about 2536, and leaves the right one alone.
  EXPECT_NEAR(out[200], 16000 * std::pow(10.0, -0.8), 2);
}

TEST_F(SpaceTest, ListenerMovesWithItsMatrix) {
  const float m[12] = {0, 0, -1, 0, 1, 0, 1, 0, 0, 100, 0, 0};  // turned a quarter, standing at x = 100
  qSndSetListener(m, nullptr);
  // 64 units along the turned right axis (0, 0, -1), so fully to the right although x is the
  // listener's own.
  const float p[3] = {100, 0, -64};
  QSndVoice* v = qSndPlayAt(qSndFind("pos"), 1.0f, p, nullptr);
  EXPECT_EQ(platSoundBufferPan(qSndVoiceBuffer(v)), 1600);
  EXPECT_EQ(platSoundBufferVolume(qSndVoiceBuffer(v)), expectedVolume(4096, 0));
}

TEST_F(SpaceTest, BeforeTheListenerAVoicePlaysFlatAndUnpositioned) {
  const float p[3] = {64, 0, 0};
  QSndVoice* v = qSndPlayAt(qSndFind("pos"), 0.5f, p, nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->positioned, 0);
  EXPECT_EQ(platSoundBufferPan(qSndVoiceBuffer(v)), 0);
  EXPECT_EQ(platSoundBufferVolume(qSndVoiceBuffer(v)), -1000);
  listenAtOrigin();
  EXPECT_EQ(qSndUpdate3D(v, nullptr, nullptr), 1);
  EXPECT_EQ(v->positioned, 0) << "only a given position positions it";
  EXPECT_EQ(qSndUpdate3D(v, p, nullptr), 1);
  EXPECT_EQ(v->positioned, 1);
  EXPECT_EQ(platSoundBufferPan(qSndVoiceBuffer(v)), 1600);
  EXPECT_EQ(platSoundBufferVolume(qSndVoiceBuffer(v)), expectedVolume(4096, -1000));
  // A position for a sound that is not 3D changes nothing.
  QSndVoice* flat = qSndPlay(qSndFind("flat"), 1.0f);
  EXPECT_EQ(qSndUpdate3D(flat, p, nullptr), 1);
  EXPECT_EQ(flat->positioned, 0);
}

TEST_F(SpaceTest, DopplerShiftsAFrequencySoundByItsClosingSpeed) {
  writeSound("fq.wav", constantWave(1.0));
  // A second open is refused while the module is open, so the fixture's file is closed first.
  qSndClose();
  open("SOUND_PATH \"sounds\"\nSETS (\"D\" ((\"fq\" \"fq.wav\" 3D FREQUENCY)))\n");
  ASSERT_EQ(qSndLoadSet("D"), 1);
  qSndSetSpeedOfSound(300);
  listenAtOrigin();
  const float p[3] = {0, 0, 64};
  const float closing[3] = {0, 0, -30};  // towards the listener at a tenth of the speed of sound
  QSndVoice* v = qSndPlayAt(qSndFind("fq"), 1.0f, p, closing);
  EXPECT_EQ(qSndUpdate3D(v, p, closing, 1), 1);
  // 30 of 300 is a tenth, and approaching raises the pitch: 22050 x 1.1 = 24255 Hz.
  EXPECT_EQ(platSoundBufferFrequency(qSndVoiceBuffer(v)), static_cast<uint32_t>(22050 * 1.1f));
}

TEST_F(SpaceTest, FadeMovesTwentyFiveDecibelsASecondThenStops) {
  QSndVoice* v = qSndPlay(qSndFind("flatloop"), 0.125f);
  ASSERT_EQ(platSoundBufferVolume(qSndVoiceBuffer(v)), -3000);
  EXPECT_EQ(qSndFade(v, 0.0f, 1), nullptr) << "the caller drops a voice it lets stop";
  // 250 units a frame: 27 frames take -3000 to -9750, and the 28th reaches -10000 and stops the
  // voice. The sound is looped, so it does not end by itself first.
  for (int i = 0; i < 27; ++i) {
    frame(100);
    ASSERT_EQ(qSndIsPlaying(v), 1) << i;
  }
  EXPECT_EQ(platSoundBufferVolume(qSndVoiceBuffer(v)), -9750);
  frame(100);
  EXPECT_EQ(qSndIsPlaying(v), 0);
  EXPECT_TRUE(qsndState().fades.empty());
}

TEST_F(SpaceTest, FadeToTheSameVolumeEndsAtOnceAndTargetsScale) {
  volume->value.f = 0.5f;
  QSndVoice* v = qSndPlay(qSndFind("fading"), 1.0f);  // 0.5 x 0.5: -2000
  ASSERT_EQ(platSoundBufferVolume(qSndVoiceBuffer(v)), -2000);
  // The target is scaled by VOLUME and the master volume as at the start, so 1.0 means the present
  // -2000 and 0.5 means 0.125, or -3000.
  EXPECT_EQ(qSndFade(v, 1.0f, 0), v);
  frame(100);
  EXPECT_TRUE(qsndState().fades.empty());
  EXPECT_EQ(qSndIsPlaying(v), 1);
  EXPECT_EQ(qSndFade(v, 0.5f, 0), v);  // to -3000
  frame(100);
  frame(100);
  EXPECT_EQ(platSoundBufferVolume(qSndVoiceBuffer(v)), -2500);
  frame(100);
  frame(100);
  EXPECT_EQ(platSoundBufferVolume(qSndVoiceBuffer(v)), -3000);
  EXPECT_EQ(qSndFade(nullptr, 0.5f, 0), nullptr);
}

TEST_F(SpaceTest, PlayFadedFadesOnlyToARealTarget) {
  // Neither a negative target nor one equal to the starting volume creates a fade.
  QSndVoice* v = qSndPlayFaded(qSndFind("flat"), 1.0f, nullptr, nullptr, -1.0f, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(qsndState().fades.empty());
  v = qSndPlayFaded(qSndFind("flat"), 1.0f, nullptr, nullptr, 1.0f, 0);
  EXPECT_TRUE(qsndState().fades.empty());
  // Unlike qSndFade, this returns the voice even when it is to stop at the end of the fade.
  v = qSndPlayFaded(qSndFind("flat"), 1.0f, nullptr, nullptr, 0.5f, 1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(qsndState().fades.size(), 1u);
  qSndClose();
  EXPECT_TRUE(qsndState().fades.empty());
}

}  // namespace
