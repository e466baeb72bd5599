// CD audio through the sound module: track lists, play modes kept going by
// the notifications, pause and resume, the setting and the volume.
#include "plat_cd.h"
#include "sound_support.h"

namespace {

// Drives CD playback on a simulated disc and clock, so the play modes can be checked without real
// time passing. writeDisc has to come before openWithTracks, because the module looks for the disc
// when it opens. After that, run moves the clock and passes the CD notifications back to the
// module, which is what makes repeat and round-the-disc play go on. The tests then compare the
// track and position reported by the platform layer with the mode the module keeps.
class CdTest : public sndtest::SoundTest {
 protected:
  // Five audio tracks of half a second each.
  void writeDisc() {
    trovtest::WaveSpec spec;
    spec.rate = 44100;
    std::string list = "# test disc\n";
    for (int t = 1; t <= 5; ++t) {
      const std::string name = "t" + std::to_string(t) + ".wav";
      // 22050 samples at 44100 per second make the half second that the run times in the tests are
      // built on.
      tree.write("data/cd/" + name, trovtest::makeWave(spec, trovtest::constantSamples(spec, 22050, 100 * t)));
      list += std::to_string(t) + " audio " + name + "\n";
    }
    tree.write("data/cd/tracks.lst", list);
  }
  void openWithTracks() {
    open("CD_TRACKS ((menu (2 3 4)) (mission 3) (broken \"x\"))\n");
  }
  // Advances the clock by frames, handing every CD notification to the module.
  void run(uint32_t ms) {
    // The queue is emptied after every 50 ms step, so a follow-up track starts within one step of
    // the last one's end. A time that is not a multiple of 50 is rounded up.
    for (uint32_t t = 0; t < ms; t += 50) {
      platTestAdvanceClock(50);
      PlatMsg m;
      while (platMsgPeek(&m, true))
        if (m.id == kPlatMsgCdNotify) qSndCdOnNotify(static_cast<int>(m.wparam), static_cast<int>(m.lparam));
    }
  }
  int playingTrack() {
    PlatCdPos at{};
    platCdPosition(&at);
    return platCdIsPlaying() ? at.track : 0;
  }
};

TEST_F(CdTest, NoDiscLeavesCdClosedQuietlyAndSoundOpen) {
  testing::internal::CaptureStderr();
  openWithTracks();
  EXPECT_EQ(qSndCdIsOpen(), 0);
  EXPECT_EQ(qSndCdPlay(2, kQSndCdOnce), 0);
  EXPECT_EQ(qSndCdStop(), 0);
  EXPECT_EQ(qSndCdTrackCount(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("MCIError"), std::string::npos);
}

TEST_F(CdTest, FailedOpenIsNotMarkedOpen) {
  // The list names track 1 twice and neither wave file exists, so there is a disc but it cannot be
  // opened. Unlike a missing disc, this is reported.
  tree.write("data/cd/tracks.lst", "1 audio a.wav\n1 audio b.wav\n");
  testing::internal::CaptureStderr();
  openWithTracks();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(qSndCdIsOpen(), 0);
  EXPECT_NE(err.find("MCIError"), std::string::npos);
  EXPECT_EQ(qSndCdPlay(1, kQSndCdOnce), 0);
  EXPECT_EQ(platCdIsOpen(), false);
}

TEST_F(CdTest, NamedListsPickTheirTracksByExactName) {
  writeDisc();
  openWithTracks();
  ASSERT_EQ(qSndCdIsOpen(), 1);
  EXPECT_EQ(qSndCdTrackCount(), 5);
  EXPECT_EQ(qSndCdPickTrack("mission"), 3);
  for (int i = 0; i < 20; ++i) {
    // The pick may differ from call to call, so only its range is checked, over 20 tries.
    const int t = qSndCdPickTrack("menu");
    EXPECT_TRUE(t >= 2 && t <= 4) << t;
  }
  EXPECT_EQ(qSndCdPickTrack("Menu"), 0);
  EXPECT_EQ(qSndCdPickTrack("broken"), 0);
}

TEST_F(CdTest, SameTrackIsLeftAloneUnlessARestartIsAsked) {
  writeDisc();
  openWithTracks();
  ASSERT_EQ(qSndCdPlay(4, kQSndCdOnce), 1);
  run(200);
  PlatCdPos before{};
  platCdPosition(&before);
  EXPECT_EQ(qSndCdPlay(4, kQSndCdOnce), 1);
  PlatCdPos after{};
  platCdPosition(&after);
  EXPECT_EQ(after.frame, before.frame) << "not restarted";
  EXPECT_EQ(qSndCdPlay(4, kQSndCdRestart), 1);
  platCdPosition(&after);
  EXPECT_EQ(after.frame, 0);
}

TEST_F(CdTest, OnceStopsAtTheTrackEndAndOnTheLastTrackAtTheDiscEnd) {
  writeDisc();
  openWithTracks();
  ASSERT_EQ(qSndCdPlay(2, kQSndCdOnce), 1);
  // 400 ms is still inside the 500 ms track; the next 200 pass its end, and track 3 must not
  // follow.
  run(400);
  EXPECT_EQ(playingTrack(), 2);
  run(200);
  EXPECT_EQ(playingTrack(), 0) << "one track only";
  ASSERT_EQ(qSndCdPlay(5, kQSndCdOnce), 1);
  run(600);
  EXPECT_EQ(playingTrack(), 0);
  EXPECT_EQ(qSndCdMode(), kQSndCdOnce) << "the end notification changes nothing";
}

TEST_F(CdTest, RepeatStartsTheSameTrackAgain) {
  writeDisc();
  openWithTracks();
  ASSERT_EQ(qSndCdPlay(3, kQSndCdRepeat), 1);
  // At 700 ms the second round is 200 ms in, and the 500 more below reach the third. The module's
  // own replay leaves the mode at restart, and the repeating must still go on.
  run(700);
  EXPECT_EQ(playingTrack(), 3);
  EXPECT_EQ(qSndCdMode(), kQSndCdRestart);
  run(500);
  EXPECT_EQ(playingTrack(), 3);
}

TEST_F(CdTest, ToEndOfDiscGoesRoundFromTrackOne) {
  writeDisc();
  openWithTracks();
  ASSERT_EQ(qSndCdPlay(4, kQSndCdToEndOfDisc), 1);
  // Track 4 ends at 500 ms, 5 at 1000 and 1 at 1500, so the checks at 600, 1100 and 1600 each fall
  // 100 ms into the next track.
  run(600);
  EXPECT_EQ(playingTrack(), 5);
  run(500);
  EXPECT_EQ(playingTrack(), 1);
  run(500);
  EXPECT_EQ(playingTrack(), 2);
  // Another track asked for in the same mode: the aborted play does not send it back to track 1.
  ASSERT_EQ(qSndCdPlay(4, kQSndCdToEndOfDisc), 1);
  run(100);
  EXPECT_EQ(playingTrack(), 4);
}

TEST_F(CdTest, SettingOffRefusesPlayButNotStopPauseOrResume) {
  writeDisc();
  openWithTracks();
  ASSERT_EQ(qSndCdPlay(2, kQSndCdOnce), 1);
  cdAudio->value.i32 = 0;
  EXPECT_EQ(qSndCdPlay(3, kQSndCdOnce), 0);
  EXPECT_EQ(qSndCdPause(), 1);
  EXPECT_EQ(qSndCdResume(kQSndCdOnce), 1);
  EXPECT_EQ(qSndCdStop(), 1);
  EXPECT_EQ(qSndCdMode(), kQSndCdStopped);
}

TEST_F(CdTest, PauseKeepsThePlaceAndResumeGoesOnToTheEndTrack) {
  writeDisc();
  openWithTracks();
  ASSERT_EQ(qSndCdStop(), 1);
  EXPECT_EQ(qSndCdPause(), 0) << "stopped";
  ASSERT_EQ(qSndCdPlay(2, kQSndCdOnce), 1);
  run(300);
  ASSERT_EQ(qSndCdPause(), 1);
  EXPECT_EQ(qSndCdMode(), kQSndCdPaused);
  EXPECT_EQ(qSndCdPause(), 0);
  // The clock runs on while paused, but the place is kept: 200 ms of track 2 remain, which the 600
  // ms after the resume use up.
  run(1000);
  EXPECT_EQ(playingTrack(), 0);
  ASSERT_EQ(qSndCdResume(kQSndCdOnce), 1);
  EXPECT_EQ(playingTrack(), 2);
  run(600);
  EXPECT_EQ(playingTrack(), 0) << "stopped at the end track";
  EXPECT_EQ(qSndCdResume(kQSndCdOnce), 0) << "not paused";
}

TEST_F(CdTest, VolumeIsSetPerSideAndPutBackAtClose) {
  writeDisc();
  openWithTracks();
  ASSERT_EQ(qSndCdSetVolume(1000, 2000), 1);
  uint16_t l = 0, r = 0;
  platCdGetVolume(&l, &r);
  EXPECT_EQ(l, 1000);
  EXPECT_EQ(r, 2000);
  ASSERT_EQ(qSndCdClose(), 1);
  EXPECT_EQ(qSndCdIsOpen(), 0);
  // Opened through the platform layer, past the module, to read the level that the module's close
  // left behind.
  ASSERT_EQ(platCdOpen(nullptr, nullptr), PlatStatus::Ok);
  platCdGetVolume(&l, &r);
  EXPECT_EQ(l, 65535);
  EXPECT_EQ(r, 65535);
  platCdClose();
  EXPECT_EQ(qSndCdSetVolume(1, 1), 0);
}

}  // namespace
